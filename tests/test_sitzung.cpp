// The session on a real SQLite file, without widgets: what each payout and assignment command
// does to the store, what it reports back and what the records take over; every command undone
// and redone, also after a restart; another writer and a read-only file; the export's dealers.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "laufwerk.hpp"
#include "testhilfe.hpp"
#include "vardelo/db/speicherfehler.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/money.hpp"
#include "vardelo/sitzung/abrechnungssitzung.hpp"

using namespace vardelo;
using testhilfe::TempOrdner;
namespace fs = std::filesystem;

namespace {

using Art = Aenderung::Art;

using testhilfe::position;

// Müller (80 %, freenet 111) holds Anna, Max and Ole; Schulze (100 %, Vodafone V9) holds Wera;
// Lena and Jürgen belong to nobody.
struct Beispiel {
    TempOrdner tmp;
    fs::path pfad = tmp / "provisionen.db";
    std::int64_t mueller = 0;
    std::int64_t schulze = 0;
    std::int64_t aid = 0;

    Beispiel()
    {
        Datenbank db(pfad);
        mueller = db.haendler_speichern(Haendler{0, "Müller", "", "", "", 80, true}, {{"freenet", "111"}});
        schulze = db.haendler_speichern(Haendler{0, "Schulze", "", "", "", 100, true}, {{"vodafone", "V9"}});
        aid = db.abrechnung_neu("Oktober 2026");
        ImportErgebnis e;
        e.datei = "a.csv";
        e.sha256 = std::string(64, 'a');
        e.format = "freenet+vodafone";
        e.positionen = {
            position("freenet", "111", "Aktivierung", "Anna", "Müller", 10000),
            position("freenet", "111", "Aktivierung", "Max", "Schmidt", 5000),
            position("freenet", "111", "", "Ole", "Olsen", 2000),
            position("vodafone", "V9", "Neuvertrag", "Wera", "WEBER", 3000),
            position("vodafone", "", "Neuvertrag", "Lena", "Groß", 1500),
            position("freenet", "999", "Aktivierung", "Jürgen", "Weiß", -700),
        };
        db.importieren(aid, e);
    }

    // A session on the file with the settlement open.
    std::unique_ptr<Abrechnungssitzung> sitzung() const
    {
        auto s = std::make_unique<Abrechnungssitzung>(std::make_unique<Datenbank>(pfad));
        s->oeffnen(aid);
        return s;
    }
};

std::int64_t pid(const Abrechnungssitzung& s, const char* vorname)
{
    for (const PositionsZeile& p : s.positionen())
        if (p.vorname == vorname)
            return p.id;
    throw std::runtime_error(std::string("keine Position ") + vorname);
}

std::vector<std::int64_t> pids(const Abrechnungssitzung& s, std::initializer_list<const char*> namen)
{
    std::vector<std::int64_t> ids;
    for (const char* n : namen)
        ids.push_back(pid(s, n));
    return ids;
}

// A position's payout as one line: "Anna 5000 50 % P Müller", "Max 1234 - B Müller",
// "Anna 10000 100 % - (keiner) fest".
std::string zeile(const PositionsZeile& p, const std::map<std::int64_t, std::string>& namen)
{
    static const char* const MARKE[] = {"-", "B", "P"};
    const auto name = namen.find(p.haendler_id);
    std::string z = p.vorname + " " + std::to_string(p.betrag) + " " + (p.prozent ? fmt_percent(*p.prozent) : "-") +
                    " " + MARKE[static_cast<int>(p.manuell)] + " " +
                    (name != namen.end() ? name->second : std::string("(keiner)"));
    if (p.haendler_fest)
        z += " fest";
    return z;
}

// The settlement as the store holds it now, a line per position, by position id.
std::map<std::int64_t, std::string> gespeichert(const Abrechnungssitzung& s)
{
    std::map<std::int64_t, std::string> namen;
    for (const Haendler& h : s.db().haendler_liste())
        namen.emplace(h.id, h.name);
    std::map<std::int64_t, std::string> stand;
    for (const PositionsZeile& p : s.db().positionen(*s.aid(), false))
        stand.emplace(p.id, zeile(p, namen));
    return stand;
}

// The same of the session's records.
std::map<std::int64_t, std::string> im_speicher(const Abrechnungssitzung& s)
{
    std::map<std::int64_t, std::string> namen;
    for (const auto& [id, name] : s.haendler_namen())
        namen.emplace(id, name.toStdString());
    std::map<std::int64_t, std::string> stand;
    for (const PositionsZeile& p : s.positionen())
        stand.emplace(p.id, zeile(p, namen));
    return stand;
}

// Everything a command may change besides the positions: rules and identifiers.
std::string stammdaten(const Abrechnungssitzung& s)
{
    std::string text;
    for (const Haendler& h : s.db().haendler_liste()) {
        for (const auto& [art, prozent] : s.db().regeln(h.id))
            text += h.name + ":" + art + "=" + fmt_percent(prozent) + ";";
        for (const Kennung& k : s.db().kennungen(h.id))
            text += h.name + ":" + k.anbieter + "/" + k.wert + ";";
    }
    return text;
}

// The lines that differ between two states.
std::vector<std::string> geaendert(const std::map<std::int64_t, std::string>& vorher,
                                   const std::map<std::int64_t, std::string>& nachher)
{
    std::vector<std::string> liste;
    for (const auto& [id, z] : nachher)
        if (vorher.at(id) != z)
            liste.push_back(z);
    return liste;
}

} // namespace

// Each command on a fresh copy of the example: what it writes, what it reports, the records
// afterwards, its step, and the step undone and redone.
TEST(Sitzung, JederBefehlSchreibtMeldetUndIstEinSchritt)
{
    struct Fall {
        const char* name;
        // Behind the session's back, before it reads.
        std::function<void(Datenbank&, const Beispiel&)> vorher;
        std::function<Aenderung(Abrechnungssitzung&, const Beispiel&)> befehl;
        Art art;
        std::int64_t anzahl;
        std::int64_t behalten;
        const char* schritt;  // the step's text; "" when none is kept
        std::vector<std::string> erwartet;  // the positions it changed, by id
        const char* regeln_danach = nullptr;  // rules and identifiers afterwards, when they change
    };
    const auto betrag_von_hand = [](const char* vorname, Cent cent) {
        return [=](Datenbank& db, const Beispiel& b) {
            for (const PositionsZeile& p : db.positionen(b.aid, false))
                if (p.vorname == vorname)
                    db.betrag_setzen(p.id, cent);
        };
    };
    const Fall faelle[] = {
        {"Prozent ohne Regel", {},
         [](Abrechnungssitzung& s, const Beispiel&) { return s.prozent_setzen(pids(s, {"Anna", "Max"}), 50, false); },
         Art::Auszahlungen, 2, 0, "Prozent 50 %", {"Anna 5000 50 % P Müller", "Max 2500 50 % P Müller"}},
        {"Prozent als Regel, von Hand behalten", betrag_von_hand("Max", 1234),
         [](Abrechnungssitzung& s, const Beispiel& b) {
             return s.prozent_setzen(pids(s, {"Anna", "Max"}), 72.5, false, Regel{b.mueller, "Aktivierung"});
         },
         Art::Auszahlungen, 1, 1, "Prozent 72,5 % (Regel gemerkt)", {"Anna 7250 72,5 % - Müller"},
         "Müller:Aktivierung=72,5 %;Müller:freenet/111;Schulze:vodafone/V9;"},
        {"Prozent überschreibt von Hand", betrag_von_hand("Max", 1234),
         [](Abrechnungssitzung& s, const Beispiel&) { return s.prozent_setzen(pids(s, {"Max"}), 50, true); },
         Art::Auszahlungen, 1, 0, "Prozent 50 %", {"Max 2500 50 % P Müller"}},
        {"Prozent nur auf von Hand", betrag_von_hand("Max", 1234),
         [](Abrechnungssitzung& s, const Beispiel&) { return s.prozent_setzen(pids(s, {"Max"}), 50, false); },
         Art::Auszahlungen, 0, 1, "", {}},
        {"Auf Regel zurück",
         [&](Datenbank& db, const Beispiel& b) {
             db.regel_setzen(b.mueller, "Aktivierung", 60);
             betrag_von_hand("Anna", 1234)(db, b);
             betrag_von_hand("Jürgen", 99)(db, b);
         },
         [](Abrechnungssitzung& s, const Beispiel&) { return s.auf_regel(pids(s, {"Anna", "Jürgen"})); },
         Art::Auszahlungen, 2, 0, "Auf Regel zurückgesetzt",
         {"Anna 6000 60 % - Müller", "Jürgen -700 100 % - (keiner)"}},
        {"Null auch über von Hand", betrag_von_hand("Max", 4444),
         [](Abrechnungssitzung& s, const Beispiel&) { return s.null_setzen(pids(s, {"Anna", "Max"})); },
         Art::Auszahlungen, 2, 0, "0 € – nicht auszahlen", {"Anna 0 0 % P Müller", "Max 0 0 % P Müller"}},
        {"Betrag von Hand", {},
         [](Abrechnungssitzung& s, const Beispiel&) { return s.betrag_setzen(pid(s, "Anna"), 1234); },
         Art::Auszahlungen, 1, 0, "Betrag von Hand", {"Anna 1234 - B Müller"}},
        {"Neu berechnen behält von Hand",
         [&](Datenbank& db, const Beispiel& b) {
             db.regel_setzen(b.mueller, "Aktivierung", 50);
             betrag_von_hand("Max", 1)(db, b);
         },
         [](Abrechnungssitzung& s, const Beispiel&) { return s.neu_berechnen(false); }, Art::Alles, 1, 0,
         "Neu berechnet", {"Anna 5000 50 % - Müller"}},
        {"Neu berechnen auch von Hand",
         [&](Datenbank& db, const Beispiel& b) {
             db.regel_setzen(b.mueller, "Aktivierung", 50);
             betrag_von_hand("Max", 1)(db, b);
             betrag_von_hand("Jürgen", 2)(db, b);
         },
         [](Abrechnungssitzung& s, const Beispiel&) { return s.neu_berechnen(true); }, Art::Alles, 3, 0,
         "Neu berechnet", {"Anna 5000 50 % - Müller", "Max 2500 50 % - Müller", "Jürgen -700 100 % - (keiner)"}},
        {"Neu berechnen ohne Änderung", {},
         [](Abrechnungssitzung& s, const Beispiel&) { return s.neu_berechnen(false); }, Art::Nichts, 0, 0, "", {}},
        {"Fest keinem Händler", {},
         [](Abrechnungssitzung& s, const Beispiel&) { return s.haendler_zuweisen(pids(s, {"Anna", "Max"}), 0); },
         Art::Alles, 2, 0, "Händler fest: keiner (nicht auszahlen)",
         {"Anna 10000 100 % - (keiner) fest", "Max 5000 100 % - (keiner) fest"}},
        {"Fest Schulze", {},
         [](Abrechnungssitzung& s, const Beispiel& b) { return s.haendler_zuweisen(pids(s, {"Anna"}), b.schulze); },
         Art::Alles, 1, 0, "Händler fest: Schulze", {"Anna 10000 100 % - Schulze fest"}},
        {"Automatisch zurück",
         [](Datenbank& db, const Beispiel& b) { db.haendler_zuweisen({db.positionen(b.aid, false).front().id}, b.schulze); },
         [](Abrechnungssitzung& s, const Beispiel&) { return s.haendler_zuweisen(pids(s, {"Anna"}), std::nullopt); },
         Art::Alles, 1, 0, "Automatisch zugeordnet", {"Anna 8000 80 % - Müller"}},
        {"Kennung einem Händler", {},
         [](Abrechnungssitzung& s, const Beispiel& b) { return s.kennung_geben(b.mueller, {"freenet", "999"}); },
         Art::Alles, 1, 0, "Kennung 999 → Müller", {"Jürgen -560 80 % - Müller"},
         "Müller:freenet/111;Müller:freenet/999;Schulze:vodafone/V9;"},
        {"Händlerdaten geändert",
         [](Datenbank& db, const Beispiel& b) {
             db.haendler_speichern(Haendler{b.mueller, "Müller", "", "", "", 70, true}, {{"freenet", "111"}});
         },
         [](Abrechnungssitzung& s, const Beispiel&) { return s.nach_haendler_aenderung(); }, Art::Alles, 3, 0,
         "Neu berechnet (Händlerdaten geändert)",
         {"Anna 7000 70 % - Müller", "Max 3500 70 % - Müller", "Ole 1400 70 % - Müller"}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Beispiel b;
        if (f.vorher) {
            Datenbank db(b.pfad);
            f.vorher(db, b);
        }
        const auto s = b.sitzung();
        const auto vorher = gespeichert(*s);
        const std::string stamm_vorher = stammdaten(*s);
        const std::string geaendert_vorher = s->db().abrechnung(b.aid)->geaendert;
        const std::vector<const PositionsZeile*> adressen = [&] {
            std::vector<const PositionsZeile*> a;
            for (const PositionsZeile& p : s->positionen())
                a.push_back(&p);
            return a;
        }();

        const Aenderung a = f.befehl(*s, b);
        const auto nachher = gespeichert(*s);
        EXPECT_EQ(a.art, f.art);
        EXPECT_EQ(a.anzahl, f.anzahl);
        EXPECT_EQ(a.behalten, f.behalten);
        EXPECT_EQ(geaendert(vorher, nachher), f.erwartet);
        EXPECT_EQ(stammdaten(*s), f.regeln_danach ? std::string(f.regeln_danach) : stamm_vorher);
        if (a.art == Art::Auszahlungen) {
            // Exactly the changed positions, as stored; the records took them over in place.
            std::set<std::int64_t> gemeldet;
            for (const SchrittStand& p : a.positionen)
                gemeldet.insert(p.position_id);
            std::set<std::int64_t> wirklich;
            for (const auto& [id, z] : nachher)
                if (vorher.at(id) != z)
                    wirklich.insert(id);
            EXPECT_EQ(gemeldet, wirklich);
            EXPECT_EQ(im_speicher(*s), nachher);
            for (std::size_t i = 0; i < adressen.size(); ++i)
                EXPECT_EQ(&s->positionen()[i], adressen[i]) << "the records stay where they are";
        } else {
            // Until the caller reads again the records are those of before.
            EXPECT_EQ(im_speicher(*s), vorher);
            s->aktualisieren();
            EXPECT_EQ(im_speicher(*s), nachher);
        }
        // A recomputation (also one an identifier caused) is no change of the settlement.
        const std::string text = f.schritt;
        if (text.rfind("Neu berechnet", 0) == 0 || text.rfind("Kennung", 0) == 0) {
            EXPECT_EQ(s->db().abrechnung(b.aid)->geaendert, geaendert_vorher);
        }
        // Undone, a step that changed only payouts hands them over; one that moved positions to
        // other dealers asks for a fresh read.
        const bool nur_auszahlungen =
            text.rfind("Händler fest", 0) != 0 && text != "Automatisch zugeordnet" && text.rfind("Kennung", 0) != 0;

        const std::optional<SchrittZeile> schritt = s->db().rueckgaengig_schritt(b.aid);
        if (!*f.schritt) {
            EXPECT_FALSE(schritt) << "a command that changed nothing leaves no step";
            continue;
        }
        ASSERT_TRUE(schritt);
        EXPECT_EQ(schritt->text, f.schritt);

        // Undone whole, the records follow; redone likewise.
        const SchrittTausch zurueck = s->rueckgaengig();
        ASSERT_TRUE(zurueck.schritt);
        EXPECT_EQ(zurueck.schritt->text, f.schritt);
        EXPECT_FALSE(zurueck.uebersprungen);
        EXPECT_EQ(gespeichert(*s), vorher);
        EXPECT_EQ(stammdaten(*s), stamm_vorher);
        if (zurueck.aenderung.art == Art::Alles)
            s->aktualisieren();
        EXPECT_EQ(zurueck.aenderung.art, nur_auszahlungen ? Art::Auszahlungen : Art::Alles);
        EXPECT_EQ(im_speicher(*s), vorher);
        const SchrittTausch vor = s->wiederholen();
        ASSERT_TRUE(vor.schritt);
        EXPECT_EQ(gespeichert(*s), nachher);
        if (vor.aenderung.art == Art::Alles)
            s->aktualisieren();
        EXPECT_EQ(im_speicher(*s), nachher);
    }
}

// Remembered as the rule, the percentage pays a later import of the same dealer and type;
// another type is not.
TEST(Sitzung, ProzentAlsRegelGiltFuerSpaeterenImport)
{
    Beispiel b;
    const auto s = b.sitzung();
    s->betrag_setzen(pid(*s, "Max"), 1234);
    s->prozent_setzen(pids(*s, {"Anna", "Max"}), 72.5, false, Regel{b.mueller, "Aktivierung"});
    ImportErgebnis e;
    e.datei = "b.csv";
    e.sha256 = std::string(64, 'b');
    e.format = "freenet";
    e.positionen = {position("freenet", "111", "Aktivierung", "Ute", "Neu", 2000),
                    position("freenet", "111", "Verlängerung", "Udo", "Neu", 2000)};
    s->db().importieren(b.aid, e);
    s->aktualisieren();
    EXPECT_EQ(s->position(pid(*s, "Ute"))->betrag, 1450);
    EXPECT_EQ(s->position(pid(*s, "Udo"))->betrag, 1600);
    EXPECT_EQ(gespeichert(*s), im_speicher(*s));
}

TEST(Sitzung, RueckgaengigUeberDenNeustart)
{
    Beispiel b;
    std::map<std::int64_t, std::string> vorher;
    {
        const auto s = b.sitzung();
        vorher = gespeichert(*s);
        s->prozent_setzen(pids(*s, {"Anna", "Max"}), 50, false);
        s->betrag_setzen(pid(*s, "Ole"), 999);
    }
    const auto s = b.sitzung();
    EXPECT_EQ(s->db().rueckgaengig_schritt(b.aid)->text, "Betrag von Hand");
    EXPECT_EQ(s->rueckgaengig().schritt->text, "Betrag von Hand");
    EXPECT_EQ(s->rueckgaengig().schritt->text, "Prozent 50 %");
    EXPECT_EQ(gespeichert(*s), vorher);
    EXPECT_EQ(im_speicher(*s), vorher);
    // Nothing left: no step, nothing changed.
    const SchrittTausch leer = s->rueckgaengig();
    EXPECT_FALSE(leer.schritt);
    EXPECT_EQ(leer.aenderung.art, Art::Nichts);
}

// Another PC or program writes: the session notices it, and the next command is refused before
// it writes anything, until the session has read again.
TEST(Sitzung, AndererSchreiberWirdBemerktUndNichtUeberschrieben)
{
    Beispiel b;
    const auto s = b.sitzung();
    EXPECT_FALSE(s->fremd_geschrieben());
    const std::int64_t anna = pid(*s, "Anna");
    {
        Datenbank anderer(b.pfad);
        anderer.betrag_setzen(anna, 1111);
    }
    EXPECT_TRUE(s->fremd_geschrieben());
    const struct {
        const char* name;
        std::function<void()> befehl;
    } befehle[] = {
        {"prozent", [&] { s->prozent_setzen({anna}, 50, true); }},
        {"null", [&] { s->null_setzen({anna}); }},
        {"betrag", [&] { s->betrag_setzen(anna, 5); }},
        {"regel", [&] { s->auf_regel({anna}); }},
        {"fest", [&] { s->haendler_zuweisen({anna}, b.schulze); }},
        {"neu", [&] { s->neu_berechnen(true); }},
        {"rueckgaengig", [&] { s->rueckgaengig(); }},
    };
    for (const auto& f : befehle) {
        EXPECT_THROW(f.befehl(), FremdGeaendert) << f.name;
        EXPECT_EQ(s->position(anna)->betrag, 8000) << f.name << ": the records are left alone";
    }
    EXPECT_EQ(s->db().positionen(b.aid, false).front().betrag, 1111);
    s->aktualisieren();
    EXPECT_FALSE(s->fremd_geschrieben());
    EXPECT_EQ(s->position(anna)->betrag, 1111);
    EXPECT_EQ(s->null_setzen({anna}).art, Art::Auszahlungen);
    EXPECT_EQ(s->position(anna)->betrag, 0);
}

// A file on a write-protected medium: everything reads, every command fails with the store's
// error and leaves store and records as they were.
TEST(Sitzung, SchreibgeschuetzteDateiBleibtWieSie)
{
    LAUFWERK_ODER_UEBERSPRINGEN();
    Beispiel b;
    fs::create_directory(b.tmp / "ro");
    fs::rename(b.pfad, b.tmp / "ro" / "provisionen.db");
    b.pfad = b.tmp / "ro" / "provisionen.db";
    const std::string datei_vorher = testhilfe::lies_datei(b.pfad);
    testhilfe::Schreibschutz schutz(b.tmp / "ro");
    const auto s = b.sitzung();
    ASSERT_TRUE(s->db().nur_lesen());
    const auto vorher = gespeichert(*s);
    const std::function<void()> befehle[] = {
        [&] { s->prozent_setzen(pids(*s, {"Anna"}), 50, true); },
        [&] { s->betrag_setzen(pid(*s, "Anna"), 1); },
        [&] { s->haendler_zuweisen(pids(*s, {"Anna"}), b.schulze); },
        [&] { s->abrechnung_neu("November 2026"); },
    };
    for (const auto& befehl : befehle) {
        try {
            befehl();
            ADD_FAILURE() << "Schreiben ohne Fehler";
        } catch (const std::exception& e) {
            const std::optional<Maschinenfehler> m = maschinenfehler(e);
            ASSERT_TRUE(m) << e.what();
            EXPECT_EQ(m->art, Maschinenfehler::Art::Schreibgeschuetzt) << e.what();
        }
        EXPECT_EQ(im_speicher(*s), vorher);
    }
    EXPECT_EQ(s->aid(), b.aid);
    EXPECT_EQ(gespeichert(*s), vorher);
    EXPECT_EQ(s->haendler_mit_positionen().size(), 2U);
    s->db().close();
    EXPECT_EQ(testhilfe::lies_datei(b.pfad), datei_vorher);
}

// A command on no settlement or no positions does nothing.
TEST(Sitzung, OhneAbrechnungOderAuswahlNichts)
{
    Beispiel b;
    Abrechnungssitzung ohne(std::make_unique<Datenbank>(b.pfad));
    ohne.aktualisieren();
    EXPECT_FALSE(ohne.aid());
    EXPECT_TRUE(ohne.positionen().empty());
    EXPECT_EQ(ohne.prozent_setzen({1}, 50, true).art, Art::Nichts);
    EXPECT_EQ(ohne.neu_berechnen(true).art, Art::Nichts);
    EXPECT_FALSE(ohne.rueckgaengig().schritt);
    // Without a settlement an identifier is only stored.
    EXPECT_EQ(ohne.kennung_geben(b.mueller, {"freenet", "999"}).anzahl, 0);
    EXPECT_EQ(ohne.db().kennungen(b.mueller), (std::vector<Kennung>{{"freenet", "111"}, {"freenet", "999"}}));
    EXPECT_FALSE(ohne.db().rueckgaengig_schritt(b.aid));

    const auto s = b.sitzung();
    for (const auto& leer : {s->prozent_setzen({}, 50, true), s->auf_regel({}), s->null_setzen({}),
                             s->haendler_zuweisen({}, 0)})
        EXPECT_EQ(leer.art, Art::Nichts);
    EXPECT_FALSE(s->db().rueckgaengig_schritt(b.aid));

    // The settlement changed last is the one opened; a deleted one is closed by the next read.
    ohne.neueste_oeffnen();
    EXPECT_EQ(ohne.aid(), b.aid);
    ohne.db().abrechnung_loeschen(b.aid);
    ohne.aktualisieren();
    EXPECT_FALSE(ohne.aid());
    EXPECT_FALSE(ohne.abrechnung());
    EXPECT_TRUE(ohne.positionen().empty());
}

TEST(Sitzung, NeueAbrechnungUndGleicherTitel)
{
    Beispiel b;
    const auto s = b.sitzung();
    EXPECT_EQ(s->abrechnung_namens("Oktober 2026")->id, b.aid);
    EXPECT_EQ(s->abrechnung_namens("Oktober 2026")->anzahl, 6);
    EXPECT_FALSE(s->abrechnung_namens("November 2026"));
    const std::int64_t neu = s->abrechnung_neu("November 2026");
    EXPECT_EQ(s->aid(), neu);
    EXPECT_EQ(s->abrechnung()->titel, "November 2026");
    EXPECT_TRUE(s->positionen().empty());
}

// The dealers the export and the print list: only those holding positions, by lower-cased
// name, then id; unknown ones by their id; each with count, sum and his positions in order.
TEST(Sitzung, HaendlerMitPositionenFuerExportUndDruck)
{
    Beispiel b;
    {
        Datenbank db(b.pfad);
        // "anton" sorts before "Müller" without case; "Zander" holds nothing.
        const std::int64_t anton =
            db.haendler_speichern(Haendler{0, "anton", "", "", "", 50, true}, {{"vodafone", "A1"}});
        db.haendler_speichern(Haendler{0, "Zander", "", "", "", 100, true}, {});
        ImportErgebnis e;
        e.datei = "b.csv";
        e.sha256 = std::string(64, 'b');
        e.format = "vodafone";
        e.positionen = {position("vodafone", "A1", "Neuvertrag", "Tim", "T", 4000),
                        position("vodafone", "A1", "Neuvertrag", "Tom", "T", 2000)};
        db.importieren(b.aid, e);
        ASSERT_GT(anton, b.schulze);
    }
    const auto s = b.sitzung();
    const std::vector<ExportHaendler> liste = s->haendler_mit_positionen();
    std::vector<std::string> text;
    for (const ExportHaendler& h : liste)
        text.push_back(h.name.toStdString() + " " + std::to_string(h.anzahl) + " " + std::to_string(h.summe));
    EXPECT_EQ(text, (std::vector<std::string>{"anton 2 3000", "Müller 3 13600", "Schulze 1 3000"}));

    const auto je_id = s->positionen_von({liste[0].id, liste[1].id, 4711});
    ASSERT_EQ(je_id.size(), 3U);
    EXPECT_EQ(je_id.at(liste[0].id).size(), 2U);
    EXPECT_EQ(je_id.at(liste[0].id).front().vorname, "Tim");
    std::vector<std::string> mueller;
    for (const PositionsZeile& p : je_id.at(b.mueller))
        mueller.push_back(p.vorname);
    EXPECT_EQ(mueller, (std::vector<std::string>{"Anna", "Max", "Ole"}));
    EXPECT_TRUE(je_id.at(4711).empty());

    // Fixed to a dealer who is gone counts as no dealer: never listed.
    s->haendler_zuweisen({pid(*s, "Lena")}, 4711);
    s->aktualisieren();
    EXPECT_EQ(s->position(pid(*s, "Lena"))->haendler_id, UNZUGEORDNET);
    EXPECT_EQ(s->haendler_mit_positionen().size(), 3U);
    EXPECT_EQ(s->name_von(4711), QStringLiteral("4711"));

    // Implausible payouts are counted for the export's warning.
    EXPECT_EQ(s->auffaellige(), 0);
    s->betrag_setzen(pid(*s, "Anna"), 12000);
    EXPECT_EQ(s->auffaellige(), 1);
}

// ---- Import ------------------------------------------------------------------------------------

namespace {

fs::path kopie(const TempOrdner& tmp, const char* daten, const char* name)
{
    const fs::path ziel = tmp / name;
    fs::copy_file(testhilfe::testdaten(daten), ziel, fs::copy_options::overwrite_existing);
    return ziel;
}

std::vector<std::string> bericht(const std::vector<BerichtZeile>& zeilen)
{
    std::vector<std::string> text;
    for (const BerichtZeile& z : zeilen)
        text.push_back(z.datei + "|" + z.format + "|" + std::to_string(z.anzahl) + "|" + std::to_string(z.summe) +
                       "|" + z.hinweis);
    return text;
}

} // namespace

// Each file on its own: a good one stored, unreadable ones reported with their reason, the
// whole run reported in the order given; the settlement read again shows what was stored.
TEST(SitzungImport, JedeDateiEinzelnMitGrund)
{
    Beispiel b;
    const auto s = b.sitzung();
    testhilfe::schreibe_datei(b.tmp / "notiz.pdf", "%PDF-1.4");
    const std::vector<fs::path> dateien = {kopie(b.tmp, "csv/freenet_cp1252.csv", "erste.csv"),
                                           kopie(b.tmp, "csv/keine_liste.csv", "keine.csv"), b.tmp / "notiz.pdf",
                                           b.tmp / "weg.csv"};
    const std::optional<std::vector<BerichtZeile>> zeilen = s->importieren(dateien);
    ASSERT_TRUE(zeilen);
    EXPECT_EQ(bericht(*zeilen), (std::vector<std::string>{
                                    "erste.csv|freenet|3|125956|OK",
                                    "keine.csv|–|0|0|In „keine.csv“ wurde keine bekannte Provisionsliste gefunden.",
                                    "notiz.pdf|–|0|0|Dateityp .pdf wird nicht unterstützt.",
                                    "weg.csv|–|0|0|Fehler: Die Datei „weg.csv“ wurde nicht gefunden.",
                                }));
    EXPECT_EQ(s->positionen().size(), 6U) << "read again only when asked";
    s->aktualisieren();
    EXPECT_EQ(s->positionen().size(), 9U);
    EXPECT_EQ(s->db().dateien(b.aid).size(), 2U);
    // Not a step: an import is taken back by removing its file.
    EXPECT_FALSE(s->db().rueckgaengig_schritt(b.aid));
}

// A file imported before: the question names the file and every settlement it went into; no
// (or no one to ask) skips it, yes imports it again.
TEST(SitzungImport, BereitsImportiertNurNachRueckfrage)
{
    Beispiel b;
    const fs::path woche = kopie(b.tmp, "csv/freenet_cp1252.csv", "woche.csv");
    {
        Datenbank db(b.pfad);
        db.importieren(db.abrechnung_neu("September 2026"), lies_datei(woche));
    }
    const auto s = b.sitzung();
    struct Fall {
        const char* name;
        std::optional<bool> antwort;  // none: no question asked
        const char* hinweis;
        std::size_t dateien;
    };
    const Fall faelle[] = {
        {"ohne Rückfrage", std::nullopt, "übersprungen (bereits importiert)", 1},
        {"nein", false, "übersprungen (bereits importiert)", 1},
        {"ja", true, "OK", 3},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        std::vector<std::string> gefragt;
        ImportRueckfragen fragen;
        if (f.antwort)
            fragen.nochmal = [&](const std::string& name, const std::vector<std::string>& titel) {
                gefragt.push_back(name);
                gefragt.insert(gefragt.end(), titel.begin(), titel.end());
                return *f.antwort;
            };
        const auto zeilen = s->importieren({woche, woche}, fragen);
        ASSERT_TRUE(zeilen);
        ASSERT_EQ(zeilen->size(), 2U);
        // Known from the other settlement: asked before the first copy too.
        EXPECT_EQ(zeilen->at(0).hinweis, f.hinweis);
        EXPECT_EQ(zeilen->at(0).format, "freenet") << "read before it was asked about";
        if (f.antwort) {
            ASSERT_GE(gefragt.size(), 2U);
            EXPECT_EQ(gefragt[0], "woche.csv");
            EXPECT_EQ(gefragt[1], "September 2026");
        }
        EXPECT_EQ(s->db().dateien(b.aid).size(), f.dateien);
    }
}

// Progress per file and while reading; a cancel while a file is read still stores it and skips
// the rest; vorbei() stops at once, without a report.
TEST(SitzungImport, FortschrittAbbruchUndEnde)
{
    Beispiel b;
    const fs::path a = kopie(b.tmp, "csv/freenet_utf8.csv", "a.csv");
    // The same rows as a.csv a month later: other contract lines, not repetitions.
    const fs::path c = b.tmp / "c.csv";
    {
        std::string text = testhilfe::lies_datei(testhilfe::testdaten("csv/freenet_cp1252.csv"));
        for (std::size_t p = text.find("2024-03"); p != std::string::npos; p = text.find("2024-03", p))
            text.replace(p, 7, "2024-04");
        testhilfe::schreibe_datei(c, text);
    }
    const fs::path v = kopie(b.tmp, "csv/vodafone.csv", "v.csv");
    const auto s = b.sitzung();

    std::vector<std::string> gesehen;
    ImportRueckfragen fragen;
    bool abbrechen = false;
    fragen.fortschritt = [&](const ImportFortschritt& st) {
        gesehen.push_back(std::to_string(st.datei + 1) + "/" + std::to_string(st.dateien) + " " + st.name +
                          (st.speichern ? " speichern" : st.zeilen ? " lesen" : ""));
        EXPECT_GE(st.anteil, 0.0);
        EXPECT_LT(st.anteil, 1.0);
        // Cancelled while the second file is stored: it is still stored whole.
        if (st.datei == 1 && st.speichern)
            abbrechen = true;
    };
    fragen.abgebrochen = [&] { return abbrechen; };
    const auto zeilen = s->importieren({a, c, v}, fragen);
    ASSERT_TRUE(zeilen);
    EXPECT_EQ(zeilen->at(0).hinweis, "OK");
    EXPECT_EQ(zeilen->at(1).hinweis, "OK");
    EXPECT_EQ(zeilen->at(2).hinweis, "abgebrochen");
    EXPECT_EQ(zeilen->at(2).format, NICHT_GELESEN);
    EXPECT_EQ(gesehen, (std::vector<std::string>{"1/3 a.csv", "1/3 a.csv speichern", "2/3 c.csv", "2/3 c.csv speichern"}));
    EXPECT_EQ(s->db().dateien(b.aid).size(), 3U);

    // The caller goes away while the first file is announced: nothing more is read or stored.
    bool weg = false;
    ImportRueckfragen ende;
    ende.fortschritt = [&](const ImportFortschritt&) { weg = true; };
    ende.vorbei = [&] { return weg; };
    EXPECT_FALSE(s->importieren({v}, ende));
    EXPECT_EQ(s->db().dateien(b.aid).size(), 3U);

    // No settlement open: nothing to import into.
    Abrechnungssitzung ohne(std::make_unique<Datenbank>(b.pfad));
    EXPECT_FALSE(ohne.importieren({v}));
}

TEST(SitzungImport, UnzugeordneteKennungenMitAnzahlUndSumme)
{
    Beispiel b;
    const auto s = b.sitzung();
    std::vector<std::string> text;
    for (const UnzugeordneteKennung& k : s->unzugeordnete_kennungen())
        text.push_back(k.anbieter + "/" + k.kennung + " " + std::to_string(k.anzahl) + " " + std::to_string(k.summe));
    EXPECT_EQ(text, (std::vector<std::string>{"freenet/999 1 -700", "vodafone/ 1 1500"}));
}

// ---- Backup and restore ------------------------------------------------------------------------

// A backup put back: the safety copy first, the file replaced, read and shown; a backup that is
// no database of this program gives way to the safety copy; the safety copy itself can be put
// back (undoing a restore).
TEST(SitzungSicherung, WiederherstellenMitSicherheitskopie)
{
    Beispiel b;
    const auto s = b.sitzung();
    const fs::path sicherung = b.tmp / "sicherung.db";
    s->db().backup(sicherung);
    s->betrag_setzen(pid(*s, "Anna"), 1);
    const auto geaendert = gespeichert(*s);
    testhilfe::schreibe_datei(b.tmp / "notiz.db", "Das ist keine Datenbank.\n");

    int gezeigt = 0;
    const auto zeigen = [&] { ++gezeigt; };
    const Wiederherstellung gut = s->wiederherstellen(sicherung, zeigen);
    EXPECT_FALSE(gut.unlesbar || gut.kopie_fehler || gut.ungueltig);
    EXPECT_EQ(gezeigt, 1);
    EXPECT_EQ(s->aid(), b.aid);
    EXPECT_EQ(s->position(pid(*s, "Anna"))->betrag, 8000);
    EXPECT_EQ(s->sicherheitskopie(), b.tmp / "provisionen.vor-wiederherstellung.db");
    {
        Abrechnungssitzung kopie(std::make_unique<Datenbank>(s->sicherheitskopie()));
        kopie.oeffnen(b.aid);
        EXPECT_EQ(gespeichert(kopie), geaendert) << "the safety copy holds the state before";
    }

    // No database at all: the file is never replaced, the state stays.
    const Wiederherstellung kaputt = s->wiederherstellen(b.tmp / "notiz.db", zeigen);
    ASSERT_TRUE(kaputt.ungueltig);
    EXPECT_EQ(s->position(pid(*s, "Anna"))->betrag, 8000);

    // Undoing the restore: the safety copy (of the restored state now) read from aside.
    s->betrag_setzen(pid(*s, "Anna"), 2);
    s->db().backup(b.tmp / "zwei.db");
    s->wiederherstellen(b.tmp / "zwei.db", zeigen);
    const Wiederherstellung zurueck = s->wiederherstellen(s->sicherheitskopie(), zeigen);
    EXPECT_FALSE(zurueck.unlesbar || zurueck.kopie_fehler || zurueck.ungueltig);
    EXPECT_EQ(s->position(pid(*s, "Anna"))->betrag, 2);

    // What the caller's display throws counts as a file that cannot be read: back to the copy.
    int versuche = 0;
    const Wiederherstellung abgelehnt = s->wiederherstellen(sicherung, [&] {
        if (++versuche == 1)
            throw DatenbankFehler("nicht lesbar");
    });
    EXPECT_EQ(abgelehnt.ungueltig, "nicht lesbar");
    EXPECT_EQ(versuche, 2);
    EXPECT_TRUE(s->db().offen());
    EXPECT_EQ(s->position(pid(*s, "Anna"))->betrag, 2);
}
