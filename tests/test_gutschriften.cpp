// Issuing and cancelling Gutschriften through the session on a real SQLite file, with a renderer
// of plain text in place of the PDF: what is stored, the numbers, the amounts, the positions
// locked against every command (the file compared whole before and after), cancelling and issuing
// again, dealers and identifiers changed after issuing, and the stored files written again.

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "testhilfe.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/money.hpp"
#include "vardelo/sitzung/gutschriften.hpp"

using namespace vardelo;
using testhilfe::TempOrdner;
namespace fs = std::filesystem;

namespace {

constexpr const char* DATUM = "2027-01-03";

// A statement line of October 2026.
Position position(const char* anbieter, const char* kennung, const char* art, const char* vorname,
                  const char* name, Cent cent)
{
    return testhilfe::position(anbieter, kennung, art, vorname, name, cent, "2026.10.01-2026.10.31");
}

ImportErgebnis datei(const char* name, char digest, std::initializer_list<Position> positionen)
{
    ImportErgebnis e;
    e.datei = name;
    e.sha256 = std::string(64, digest);
    e.format = "freenet+vodafone";
    e.positionen = positionen;
    return e;
}

Haendler haendler(const char* name, double prozent, const char* steuernummer)
{
    Haendler h{0, name, "", "", "", prozent, true};
    h.telefon = "0361 654321";
    h.email = "info@haendler.de";
    h.strasse = "Bahnhofstraße 7";
    h.plz = "12345";
    h.ort = "Musterstadt";
    h.steuernummer = steuernummer;
    return h;
}

Aussteller betrieb()
{
    Aussteller a;
    a.partei = {"Handy-Eck GmbH", "Marktplatz 3", "99084", "Erfurt", "DE", "0361 123456", "info@handy-eck.de",
                "151/815/08156", "", false};
    a.satz = 19;
    return a;
}

// The PDF's stand-in: the document's texts that matter here, one per line.  The same document
// gives the same bytes.
std::vector<std::string> gezeichnet;
std::vector<Dokument> text_beleg(const GutschriftBeleg& b)
{
    std::string t = "%TEXT\n" + b.ueberschrift() + "\n" + b.bezug() + "\n" + b.leistender.name + "\n" +
                    std::to_string(b.betraege.netto) + " " + std::to_string(b.betraege.umsatzsteuer) + " " +
                    std::to_string(b.betraege.brutto) + "\n" + std::to_string(b.beleg.positionen) + "\n";
    gezeichnet.push_back(t);
    return {{"pdf", "", t}};
}

// Müller (80 %, freenet 111) holds Anna, Max and Ole; Schulze (100 %, Vodafone V9, Kleinunternehmer)
// holds Wera; Ohne (50 %, freenet 222, no self-billing agreement) holds Paul; Lena belongs to
// nobody.  Before issuing: Anna's amount typed (step 1), Max at 90 % (step 2), and step 2 undone.
struct Beispiel {
    TempOrdner tmp;
    fs::path pfad = tmp / "provisionen.db";
    std::int64_t mueller = 0, schulze = 0, ohne = 0, aid = 0, datei_a = 0;
    std::unique_ptr<Abrechnungssitzung> s;

    Beispiel()
    {
        {
            Datenbank db(pfad);
            mueller = db.haendler_speichern(haendler("Müller", 80, "151/815/08156"), {{"freenet", "111"}});
            Haendler klein = haendler("Schulze", 100, "21/815/08150");
            klein.kleinunternehmer = true;
            schulze = db.haendler_speichern(klein, {{"vodafone", "V9"}});
            Haendler o = haendler("Ohne", 50, "");
            o.gutschriftverfahren = false;
            ohne = db.haendler_speichern(o, {{"freenet", "222"}});
            aid = db.abrechnung_neu("Oktober 2026");
            db.leistungszeitraum_setzen(aid, "2026-10-01", "2026-10-31");
            db.importieren(aid, datei("a.csv", 'a',
                                      {position("freenet", "111", "Aktivierung", "Anna", "Müller", 10000),
                                       position("freenet", "111", "Aktivierung", "Max", "Schmidt", 5001),
                                       position("freenet", "111", "", "Ole", "Olsen", 2000),
                                       position("vodafone", "V9", "Neuvertrag", "Wera", "WEBER", 3000),
                                       position("vodafone", "", "Neuvertrag", "Lena", "Groß", 1500),
                                       position("freenet", "222", "Aktivierung", "Paul", "Paulsen", 4000)}));
            datei_a = db.dateien(aid).front().id;
        }
        s = std::make_unique<Abrechnungssitzung>(std::make_unique<Datenbank>(pfad));
        s->oeffnen(aid);
        s->betrag_setzen(pid("Anna"), 7777);
        s->prozent_setzen({pid("Max")}, 90, true);
        s->rueckgaengig();
        s->aktualisieren();
    }

    std::int64_t pid(const char* vorname) const
    {
        for (const PositionsZeile& p : s->positionen())
            if (p.vorname == vorname)
                return p.id;
        throw std::runtime_error(std::string("keine Position ") + vorname);
    }
    const PositionsZeile& pos(const char* vorname) const { return *s->position(pid(vorname)); }

    Ausstellung ausstellen(const std::vector<std::int64_t>& ids)
    {
        Ausstellung a = gutschriften_ausstellen(*s, ids, DATUM, betrieb(), text_beleg);
        s->aktualisieren();
        return a;
    }
};

// Every table of the file, row by row: what "nothing changed" is compared by.
std::string abzug(const fs::path& pfad)
{
    SQLite::Database db(pfad, SQLite::OPEN_READONLY);
    std::string text;
    SQLite::Statement tabellen(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (tabellen.executeStep()) {
        const std::string name = tabellen.getColumn(0).getString();
        text += "## " + name + "\n";
        SQLite::Statement q(db, "SELECT * FROM \"" + name + "\" ORDER BY 1, 2");
        while (q.executeStep()) {
            for (int i = 0; i < q.getColumnCount(); ++i)
                text += (q.getColumn(i).isNull() ? std::string("∅") : q.getColumn(i).getString()) + "|";
            text += "\n";
        }
    }
    return text;
}

std::int64_t zaehlen(const fs::path& pfad, const std::string& sql)
{
    SQLite::Database db(pfad, SQLite::OPEN_READONLY);
    return db.execAndGet(sql).getInt64();
}

} // namespace

TEST(Gutschriften, KandidatenNennenBetraegeUndFehlendes)
{
    Beispiel b;
    Aussteller ohne_anschrift = betrieb();
    ohne_anschrift.partei.strasse.clear();
    ohne_anschrift.partei.plz.clear();
    ohne_anschrift.partei.ort.clear();
    {
        Datenbank& db = b.s->db();
        Haendler m = *db.haendler(b.mueller);
        m.strasse = m.plz = m.ort = "";
        db.haendler_speichern(m, db.kennungen(b.mueller));
    }
    b.s->aktualisieren();
    const std::vector<AusstellKandidat> k = ausstell_kandidaten(*b.s, ohne_anschrift);
    ASSERT_EQ(k.size(), 3u);
    // Müller: 7777 typed + 80 % of 5001 (4001) + 80 % of 2000; 19 % VAT once on the net.
    EXPECT_EQ(k[0].name, "Müller");
    EXPECT_EQ(k[0].positionen, 3);
    EXPECT_EQ(k[0].betraege.netto, 7777 + 4001 + 1600);
    EXPECT_EQ(k[0].betraege.umsatzsteuer, apply_percent(13378, 19));
    EXPECT_EQ(k[0].betraege.brutto, 13378 + apply_percent(13378, 19));
    EXPECT_EQ(k[0].satz, 19);
    EXPECT_EQ(k[0].auffaellige, 0);
    EXPECT_EQ(k[0].fehlt, (std::vector<std::string>{"Für den eigenen Betrieb fehlt die Anschrift.",
                                                    "Für „Müller“ fehlt die Anschrift."}));
    // Ohne invoices himself: no VAT, nothing asked of anybody.
    EXPECT_EQ(k[1].name, "Ohne");
    EXPECT_FALSE(k[1].gutschriftverfahren);
    EXPECT_EQ(k[1].betraege, (Steuerbetraege{2000, 0, 2000}));
    EXPECT_TRUE(k[1].fehlt.empty());
    // Schulze is a Kleinunternehmer.
    EXPECT_EQ(k[2].name, "Schulze");
    EXPECT_EQ(k[2].betraege, (Steuerbetraege{3000, 0, 3000}));
    EXPECT_EQ(k[2].satz, 0);

    // Refused whole: no number taken, nothing stored.
    const std::string vorher = abzug(b.pfad);
    try {
        gutschriften_ausstellen(*b.s, {b.schulze, b.mueller}, DATUM, ohne_anschrift, text_beleg);
        FAIL() << "ausgestellt";
    } catch (const UngueltigerWert& e) {
        EXPECT_EQ(std::string(e.what()), "Für den eigenen Betrieb fehlt die Anschrift.\nFür „Müller“ fehlt die Anschrift.");
    }
    EXPECT_EQ(abzug(b.pfad), vorher);
}

TEST(Gutschriften, AusstellenSpeichertAllesInEinemZug)
{
    Beispiel b;
    gezeichnet.clear();
    const Ausstellung a = b.ausstellen({b.mueller, b.schulze, b.ohne});
    EXPECT_EQ(a.aenderung.art, Aenderung::Art::Alles);
    EXPECT_EQ(a.aenderung.anzahl, 5);
    ASSERT_EQ(a.gutschriften.size(), 3u);
    const GutschriftZeile& m = a.gutschriften[0];
    const GutschriftZeile& k = a.gutschriften[1];
    const GutschriftZeile& o = a.gutschriften[2];
    EXPECT_EQ(m.nummer, "GS-2027-0001");
    EXPECT_EQ(m.art, DokumentArt::Gutschrift);
    EXPECT_EQ(m.ausgestellt, DATUM);
    EXPECT_EQ(m.abrechnung_titel, "Oktober 2026");
    EXPECT_EQ(m.haendler_name, "Müller");
    EXPECT_EQ(m.leistung_von, "2026-10-01");
    EXPECT_EQ(m.leistung_bis, "2026-10-31");
    EXPECT_EQ(m.netto, 13378);
    EXPECT_EQ(m.satz, 19);
    EXPECT_EQ(m.ust, 2542);  // 13378 × 19 % = 2541.82
    EXPECT_EQ(m.brutto, 15920);
    EXPECT_EQ(m.positionen, 3);
    EXPECT_EQ(m.status_text(), "gültig");
    EXPECT_NE(m.aussteller_json.find("\"name\":\"Handy-Eck GmbH\""), std::string::npos);
    EXPECT_NE(m.empfaenger_json.find("\"steuernummer\":\"151/815/08156\""), std::string::npos);
    EXPECT_EQ(k.nummer, "GS-2027-0002");
    EXPECT_EQ((std::vector<Cent>{k.netto, k.ust, k.brutto}), (std::vector<Cent>{3000, 0, 3000}));
    EXPECT_EQ(k.satz, 0);
    EXPECT_EQ(o.art, DokumentArt::Rechnung);
    EXPECT_EQ(o.nummer, "");
    EXPECT_EQ((std::vector<Cent>{o.netto, o.ust, o.brutto}), (std::vector<Cent>{2000, 0, 2000}));
    EXPECT_EQ(b.s->db().nummernkreis().naechste, 3);

    // Each document's file is what was drawn, with the number in it, under the number's name.
    ASSERT_EQ(gezeichnet.size(), 3u);
    const std::vector<Dokument> d = dokumente(*b.s, m.id);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].art, "pdf");
    EXPECT_EQ(d[0].dateiname, "Müller - Oktober 2026 - Gutschrift GS-2027-0001.pdf");
    EXPECT_EQ(d[0].bytes, gezeichnet[0]);
    EXPECT_NE(d[0].bytes.find("Gutschrift GS-2027-0001\n"), std::string::npos);
    EXPECT_EQ(dokumente(*b.s, o.id).at(0).dateiname, "Ohne - Oktober 2026 - Abrechnung.pdf");

    // The positions are settled for their dealer with the payouts stated; Lena stays open.
    for (const char* n : {"Anna", "Max", "Ole"}) {
        EXPECT_EQ(b.pos(n).gutschrift_id, m.id) << n;
        EXPECT_EQ(b.pos(n).haendler_id, b.mueller) << n;
    }
    EXPECT_EQ(b.pos("Wera").gutschrift_id, k.id);
    EXPECT_EQ(b.pos("Paul").gutschrift_id, o.id);
    EXPECT_FALSE(b.pos("Lena").abgerechnet());
    EXPECT_EQ(zaehlen(b.pfad, "SELECT sum(betrag) FROM gutschrift_position WHERE gutschrift_id = " + std::to_string(m.id)),
              13378);
    EXPECT_EQ(zaehlen(b.pfad, "SELECT count(*) FROM position WHERE haendler_abgerechnet = " + std::to_string(b.mueller)), 3);

    // What the window shows.
    const Abrechnungsstand stand = abrechnungsstand(*b.s);
    EXPECT_EQ(stand.nummern_von(b.mueller), "GS-2027-0001");
    EXPECT_EQ(stand.nummern_von(b.ohne), "Abrechnung vom 03.01.2027");
    ASSERT_NE(stand.von(b.pos("Anna")), nullptr);
    EXPECT_EQ(stand.von(b.pos("Anna"))->bezeichnung(), "Gutschrift GS-2027-0001 vom 03.01.2027");
    EXPECT_EQ(stand.von(b.pos("Lena")), nullptr);
    EXPECT_EQ(abrechnung_stati(*b.s).at(b.aid).text(), "abgerechnet");
    EXPECT_TRUE(ausstell_kandidaten(*b.s, betrieb()).empty());

    // A dealer without open positions is refused, and so is a second issue of the same.
    const std::string vorher = abzug(b.pfad);
    EXPECT_THROW(gutschriften_ausstellen(*b.s, {b.mueller}, DATUM, betrieb(), text_beleg), UngueltigerWert);
    EXPECT_EQ(abzug(b.pfad), vorher);
}

TEST(Gutschriften, FehlschlagUnterwegsSpeichertNichts)
{
    // A renderer failing for the second dealer, a date before the series' year, a date that is
    // none: no number taken, nothing stored.
    const struct {
        const char* name;
        const char* datum;
        bool zweiter_scheitert;
    } faelle[] = {{"Zeichnen scheitert", DATUM, true}, {"kein Datum", "3.1.2027", false}, {"Jahr vor der Reihe", "2025-12-31", false}};
    for (const auto& f : faelle) {
        Beispiel b;
        b.s->db().nummernkreis_setzen("GS-{JJJJ}-{NNNN}", 7, 2026);
        const std::string vorher = abzug(b.pfad);
        int aufrufe = 0;
        const DokumentErzeuger erzeuger = [&](const GutschriftBeleg& g) {
            if (++aufrufe == 2 && f.zweiter_scheitert)
                throw std::runtime_error("Drucker kaputt");
            return text_beleg(g);
        };
        EXPECT_ANY_THROW(gutschriften_ausstellen(*b.s, {b.mueller, b.schulze}, f.datum, betrieb(), erzeuger)) << f.name;
        EXPECT_EQ(abzug(b.pfad), vorher) << f.name;
        // The next issue takes the number that was due.
        const Ausstellung a = b.ausstellen({b.mueller});
        EXPECT_EQ(a.gutschriften.at(0).nummer, "GS-2027-0001") << f.name;  // a new year starts at 1
    }
}

// Every command of the session on a settled position is refused naming the Gutschrift, and the
// file is the same afterwards, byte for byte in every table.
TEST(Gutschriften, BefehleAufAbgerechnetenWerdenAbgelehnt)
{
    const std::string gs = "mit der Gutschrift GS-2027-0001 vom 03.01.2027 abgerechnet. Zum Ändern die Gutschrift "
                           "zuerst stornieren.";
    const struct Fall {
        const char* name;
        std::function<void(Beispiel&)> befehl;
        std::string meldung;  // the whole message, or empty when only the Gutschrift's part is checked
    } faelle[] = {
        {"Prozent", [](Beispiel& b) { b.s->prozent_setzen({b.pid("Max")}, 50, true); },
         "Die Position „Max Schmidt“ ist " + gs},
        {"Prozent ohne Überschreiben auf von Hand", [](Beispiel& b) { b.s->prozent_setzen({b.pid("Anna")}, 50, false); },
         "Die Position „Anna Müller“ ist " + gs},
        {"Prozent als Regel", [](Beispiel& b) {
             b.s->prozent_setzen({b.pid("Max")}, 60, false, Regel{b.mueller, "Aktivierung"});
         }, ""},
        {"Auf Regel", [](Beispiel& b) { b.s->auf_regel({b.pid("Anna")}); }, ""},
        {"Nicht auszahlen", [](Beispiel& b) { b.s->null_setzen({b.pid("Ole")}); }, ""},
        {"Betrag", [](Beispiel& b) { b.s->betrag_setzen(b.pid("Max"), 1); }, ""},
        {"Händler fest", [](Beispiel& b) { b.s->haendler_zuweisen({b.pid("Max")}, b.schulze); }, ""},
        {"Kein Händler", [](Beispiel& b) { b.s->haendler_zuweisen({b.pid("Max")}, UNZUGEORDNET); }, ""},
        {"Automatisch", [](Beispiel& b) { b.s->haendler_zuweisen({b.pid("Max")}, std::nullopt); }, ""},
        {"Auswahl mit offenen", [](Beispiel& b) {
             b.s->prozent_setzen({b.pid("Lena"), b.pid("Max"), b.pid("Anna")}, 50, true);
         }, "2 der gewählten Positionen sind " + gs},
        {"Rückgängig", [](Beispiel& b) { b.s->rueckgaengig(); },
         "„Betrag von Hand“ kann nicht rückgängig gemacht werden: eine seiner Positionen ist " + gs},
        {"Wiederholen", [](Beispiel& b) { b.s->wiederholen(); },
         "„Prozent 90 %“ kann nicht wiederholt werden: eine seiner Positionen ist " + gs},
        {"Datei entfernen", [](Beispiel& b) { b.s->db().datei_entfernen(b.datei_a); },
         "Die Datei „a.csv“ kann nicht entfernt werden: 3 ihrer Positionen sind mit der Gutschrift GS-2027-0001 vom "
         "03.01.2027 abgerechnet. Zum Entfernen die Gutschrift zuerst stornieren."},
        {"Händler löschen", [](Beispiel& b) { b.s->db().haendler_loeschen(b.mueller); },
         "Der Händler „Müller“ kann nicht gelöscht werden: an ihn wurde ein Beleg ausgestellt. Er kann nur auf inaktiv "
         "gesetzt werden."},
        {"Abrechnung löschen", [](Beispiel& b) { b.s->db().abrechnung_loeschen(b.aid); },
         "Die Abrechnung „Oktober 2026“ kann nicht gelöscht werden: zu ihr wurde ein Beleg ausgestellt, der aufbewahrt "
         "werden muss."},
        {"Kennung aus der Position", [](Beispiel& b) { abgerechnete_ablehnen(*b.s, {b.pid("Lena"), b.pid("Ole")}); },
         "Die Position „Ole Olsen“ ist " + gs},
    };
    for (const Fall& f : faelle) {
        Beispiel b;
        b.ausstellen({b.mueller});
        const std::string vorher = abzug(b.pfad);
        try {
            f.befehl(b);
            ADD_FAILURE() << f.name << ": nicht abgelehnt";
        } catch (const PositionAbgerechnet& e) {
            if (!f.meldung.empty())
                EXPECT_EQ(std::string(e.what()), f.meldung) << f.name;
            else
                EXPECT_NE(std::string(e.what()).find("GS-2027-0001 vom 03.01.2027"), std::string::npos) << f.name;
        }
        EXPECT_EQ(abzug(b.pfad), vorher) << f.name;
    }
}

// Positions of the same settlement without a Gutschrift stay editable; recomputations pass over
// the settled ones silently; deleting and changing their dealer leaves them and the totals alone.
TEST(Gutschriften, AbgerechneteBehaltenHaendlerUndAuszahlung)
{
    Beispiel b;
    b.ausstellen({b.mueller});
    // Tom comes with a later file: Müller's, open.
    b.s->db().importieren(b.aid, datei("b.csv", 'b', {position("freenet", "111", "Aktivierung", "Tom", "Trapp", 1000)}));
    b.s->aktualisieren();
    EXPECT_EQ(b.s->betrag_setzen(b.pid("Paul"), 1234).art, Aenderung::Art::Auszahlungen);
    EXPECT_EQ(b.pos("Paul").betrag, 1234);
    EXPECT_EQ(abrechnung_stati(*b.s).at(b.aid).text(), "teilweise abgerechnet (0 von 3)");

    const auto summe_muellers = [&] {
        Cent s = 0;
        for (const PositionsZeile& p : b.s->db().positionen(b.aid, false))
            if (p.abgerechnet())
                s += p.betrag;
        return s;
    };
    const Cent vorher = summe_muellers();
    EXPECT_EQ(vorher, 13378);

    // His percentage changed and the settlement recomputed, with the user's decisions too.
    Datenbank& db = b.s->db();
    Haendler m = *db.haendler(b.mueller);
    m.standard_prozent = 50;
    db.haendler_speichern(m, db.kennungen(b.mueller));
    b.s->nach_haendler_aenderung();
    b.s->neu_berechnen(true);
    b.s->aktualisieren();
    EXPECT_EQ(b.pos("Tom").betrag, 500);
    EXPECT_EQ(b.pos("Max").betrag, 4001);
    EXPECT_EQ(summe_muellers(), vorher);

    // His identifier given to Schulze, the capitals rule to Müller, Müller set inactive: the
    // settled positions stay his, the open ones follow.
    db.haendler_speichern(m, {});
    db.haendler_speichern(*db.haendler(b.schulze), {{"vodafone", "V9"}, {"freenet", "111"}});
    m.aktiv = false;
    db.haendler_speichern(m, {{CAPS_ANBIETER, CAPS_WERT}});
    b.s->nach_haendler_aenderung();
    b.s->aktualisieren();
    for (const char* n : {"Anna", "Max", "Ole"})
        EXPECT_EQ(b.pos(n).haendler_id, b.mueller) << n;
    EXPECT_EQ(b.pos("Tom").haendler_id, b.schulze);
    EXPECT_EQ(b.pos("Tom").betrag, 1000);
    EXPECT_EQ(summe_muellers(), vorher);
    // The documents' list and the history name him still.
    EXPECT_EQ(gutschriften(*b.s, {std::nullopt, b.mueller, std::nullopt}).size(), 1u);
    EXPECT_EQ(b.s->db().verlauf(b.pid("Max")).back().haendler_id, b.mueller);

    // Deleted he cannot be; what deleting would touch is named.
    EXPECT_THROW(db.haendler_loeschen(b.mueller), PositionAbgerechnet);
    const HaendlerVerwendung v = haendler_verwendung(*b.s, b.mueller);
    EXPECT_EQ(v.dokumente, 1);
    ASSERT_EQ(v.abrechnungen.size(), 1u);
    EXPECT_EQ(v.abrechnungen[0].titel, "Oktober 2026");
    EXPECT_EQ(v.abrechnungen[0].positionen, 3);
}

TEST(Gutschriften, StornierenUndNeuAusstellen)
{
    Beispiel b;
    const GutschriftZeile erste = b.ausstellen({b.mueller, b.schulze}).gutschriften.at(0);
    gezeichnet.clear();
    EXPECT_THROW(gutschrift_stornieren(*b.s, erste.id, "2027-01-02", text_beleg), UngueltigerWert);  // before it

    const Stornierung st = gutschrift_stornieren(*b.s, erste.id, "2027-01-04", text_beleg);
    b.s->aktualisieren();
    EXPECT_EQ(st.aenderung.art, Aenderung::Art::Alles);
    const GutschriftZeile& s = st.storno;
    EXPECT_EQ(s.nummer, "GS-2027-0003");
    EXPECT_EQ(s.art, DokumentArt::Storno);
    EXPECT_EQ(s.storno_zu, erste.id);
    EXPECT_EQ(s.status_text(), "Storno zu GS-2027-0001");
    EXPECT_EQ((std::vector<Cent>{s.netto, s.ust, s.brutto}), (std::vector<Cent>{-13378, -2542, -15920}));
    EXPECT_EQ(s.satz, 19);
    EXPECT_EQ(s.positionen, 3);
    EXPECT_EQ(s.aussteller_json, erste.aussteller_json);
    ASSERT_EQ(gezeichnet.size(), 1u);
    EXPECT_NE(gezeichnet[0].find("Storno-Gutschrift GS-2027-0003\nStorno zu Gutschrift GS-2027-0001 vom 03.01.2027\n"),
              std::string::npos);
    EXPECT_NE(gezeichnet[0].find("-13378 -2542 -15920"), std::string::npos);
    EXPECT_EQ(dokumente(*b.s, s.id).at(0).dateiname, "Müller - Oktober 2026 - Storno-Gutschrift GS-2027-0003.pdf");
    EXPECT_EQ(b.s->db().gutschrift(erste.id)->status_text(), "storniert durch GS-2027-0003");

    // The positions are open and editable again, with their payouts; the other dealer's stay settled.
    EXPECT_FALSE(b.pos("Max").abgerechnet());
    EXPECT_EQ(b.pos("Max").betrag, 4001);
    EXPECT_TRUE(b.pos("Wera").abgerechnet());
    EXPECT_EQ(abrechnung_stati(*b.s).at(b.aid).text(), "teilweise abgerechnet (1 von 3)");
    b.s->betrag_setzen(b.pid("Max"), 4500);
    EXPECT_EQ(b.pos("Max").betrag, 4500);
    b.s->rueckgaengig();
    // The step before issuing can be undone again now that Anna is open.
    b.s->rueckgaengig();
    b.s->aktualisieren();
    EXPECT_EQ(b.pos("Max").betrag, 4001);
    EXPECT_EQ(b.pos("Anna").betrag, 8000);

    // Cancelled once only; a cancellation is never cancelled.
    const std::string vorher = abzug(b.pfad);
    EXPECT_THROW(gutschrift_stornieren(*b.s, erste.id, "2027-01-05", text_beleg), UngueltigerWert);
    EXPECT_THROW(gutschrift_stornieren(*b.s, s.id, "2027-01-05", text_beleg), UngueltigerWert);
    EXPECT_EQ(abzug(b.pfad), vorher);

    // Issued again: a new number; every document stays with its file.
    const GutschriftZeile neu = b.ausstellen({b.mueller}).gutschriften.at(0);
    EXPECT_EQ(neu.nummer, "GS-2027-0004");
    EXPECT_EQ(neu.netto, 8000 + 4001 + 1600);
    EXPECT_EQ(b.pos("Max").gutschrift_id, neu.id);
    const std::vector<GutschriftZeile> alle = gutschriften(*b.s);
    std::vector<std::string> liste;
    for (const GutschriftZeile& g : alle)
        liste.push_back(g.nummer + " " + g.status_text() + " " + std::to_string(dokumente(*b.s, g.id).size()));
    // Newest issue date first: the cancellation is dated a day after the new Gutschrift.
    EXPECT_EQ(liste, (std::vector<std::string>{"GS-2027-0003 Storno zu GS-2027-0001 1", "GS-2027-0004 gültig 1",
                                               "GS-2027-0002 gültig 1", "GS-2027-0001 storniert durch GS-2027-0003 1"}));
    EXPECT_EQ(gutschriften(*b.s, {b.aid, std::nullopt, 2027}).size(), 4u);
    EXPECT_TRUE(gutschriften(*b.s, {std::nullopt, std::nullopt, 2026}).empty());

    // The documents as built again read as stored.
    const std::optional<GutschriftBeleg> wieder = gutschrift_beleg(*b.s, s.id);
    ASSERT_TRUE(wieder);
    EXPECT_EQ(wieder->bezug(), "Storno zu Gutschrift GS-2027-0001 vom 03.01.2027");
    EXPECT_EQ(wieder->betraege, (Steuerbetraege{-13378, -2542, -15920}));
}

TEST(Gutschriften, RechnungOhneGutschriftverfahrenWirdOhneNummerStorniert)
{
    Beispiel b;
    const GutschriftZeile r = b.ausstellen({b.ohne}).gutschriften.at(0);
    gezeichnet.clear();
    const GutschriftZeile s = gutschrift_stornieren(*b.s, r.id, DATUM, text_beleg).storno;
    EXPECT_EQ(s.nummer, "");
    EXPECT_TRUE(gezeichnet.empty());
    EXPECT_TRUE(dokumente(*b.s, s.id).empty());
    EXPECT_EQ(b.s->db().nummernkreis().naechste, 1);
    EXPECT_EQ(b.s->db().gutschrift(r.id)->status_text(), "storniert");
}

TEST(Gutschriften, GespeicherteDateiWirdByteGleichGeschrieben)
{
    Beispiel b;
    const GutschriftZeile g = b.ausstellen({b.mueller}).gutschriften.at(0);
    Dokument d = dokumente(*b.s, g.id).at(0);
    // Bytes of every value, also those a text conversion would spoil.
    d.bytes.clear();
    for (int i = 0; i < 3 * 256; ++i)
        d.bytes.push_back(static_cast<char>(i));
    const TempOrdner ziel;
    const fs::path datei = ziel / "Ordner" / d.dateiname;
    EXPECT_EQ(dokument_speichern(d, datei), datei);
    testhilfe::schreibe_datei(datei, "alt");
    dokument_speichern(d, datei);
    EXPECT_EQ(testhilfe::lies_datei(datei), d.bytes);
    // The stored one, twice: the same bytes.
    const Dokument gespeichert = dokumente(*b.s, g.id).at(0);
    const fs::path zweimal = ziel / "zweimal.pdf";
    dokument_speichern(gespeichert, zweimal);
    const std::string erstes = testhilfe::lies_datei(zweimal);
    dokument_speichern(dokumente(*b.s, g.id).at(0), zweimal);
    EXPECT_EQ(testhilfe::lies_datei(zweimal), erstes);
    EXPECT_EQ(erstes, gespeichert.bytes);
    // Nothing else left beside them.
    std::set<std::string> namen;
    for (const auto& e : fs::recursive_directory_iterator(ziel.pfad()))
        namen.insert(e.path().filename().string());
    EXPECT_EQ(namen, (std::set<std::string>{"Ordner", d.dateiname, "zweimal.pdf"}));
}
