// Cancellations that follow their contract, on a real SQLite file through the store and the
// session: which original a cancellation finds, what it is charged, that a recomputation keeps the
// link, that undo and redo give it back exactly, and the names the window shows.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "testhilfe.hpp"
#include "vardelo/db/ursprung.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/money.hpp"
#include "vardelo/sitzung/abrechnungssitzung.hpp"
#include "vardelo/sitzung/gutschriften.hpp"

using namespace vardelo;
using testhilfe::TempOrdner;
namespace fs = std::filesystem;

namespace {

// One statement line.
struct Zeile {
    const char* kennung;
    const char* art;
    const char* vorname;
    const char* name;
    const char* rufnummer;
    Datum datum;
    Cent cent;
    const char* anbieter = "freenet";
};

ImportErgebnis datei(const std::string& name, const std::vector<Zeile>& zeilen)
{
    ImportErgebnis e;
    e.datei = name;
    e.sha256 = std::string(64, name[0]);
    e.format = "freenet";
    for (const Zeile& z : zeilen) {
        Position p;
        p.anbieter = e.text(z.anbieter);
        p.zeitraum = "2026.11";
        p.provisionsart = e.text(z.art);
        p.kennung = e.text(z.kennung);
        p.datum = z.datum;
        p.rufnummer = e.text(z.rufnummer);
        p.vorname = e.text(z.vorname);
        p.name = e.text(z.name);
        p.betrag_cent = z.cent;
        p.quelle = e.text(name);
        e.positionen.push_back(p);
    }
    return e;
}

constexpr Datum NOV_12{2026, 11, 12};
constexpr Datum DEZ_03{2026, 12, 3};
const char* const NUMMER = "0151 2345678";

// The activation of Jürgen Wagner's contract in November.
const Zeile AKTIVIERUNG{"111", "Aktivierung", "Jürgen", "Wagner", NUMMER, NOV_12, 18000};
// Its cancellation in December, of `cent`.
Zeile storno(Cent cent = -18000, const char* art = "Storno Aktivierung", const char* rufnummer = NUMMER)
{
    return Zeile{"111", art, "Jürgen", "Wagner", rufnummer, DEZ_03, cent};
}

// Handy-Eck (82 %, freenet 111) and Funkhaus (70 %, freenet 222); settlements November and
// December 2026 with their service periods; the session over the file.
struct Monate {
    TempOrdner tmp;
    fs::path pfad = tmp / "provisionen.db";
    std::int64_t handy = 0, funk = 0, november = 0, dezember = 0;
    std::unique_ptr<Abrechnungssitzung> s;

    Monate()
    {
        auto db = std::make_unique<Datenbank>(pfad);
        handy = db->haendler_speichern(Haendler{0, "Handy-Eck", "", "", "", 82, true}, {{"freenet", "111"}});
        funk = db->haendler_speichern(Haendler{0, "Funkhaus", "", "", "", 70, true}, {{"freenet", "222"}});
        november = db->abrechnung_neu("November 2026");
        db->leistungszeitraum_setzen(november, "2026-11-01", "2026-11-30");
        dezember = db->abrechnung_neu("Dezember 2026");
        db->leistungszeitraum_setzen(dezember, "2026-12-01", "2026-12-31");
        s = std::make_unique<Abrechnungssitzung>(std::move(db));
    }

    Datenbank& db() { return s->db(); }

    void importieren(std::int64_t aid, const std::string& name, const std::vector<Zeile>& zeilen)
    {
        db().importieren(aid, datei(name, zeilen));
        s->oeffnen(aid);
    }

    // The position of the open settlement with this first name and commission.
    const PositionsZeile& pos(const char* vorname, Cent cent) const
    {
        for (const PositionsZeile& p : s->positionen())
            if (p.vorname == vorname && p.betrag_orig == cent)
                return p;
        throw std::runtime_error(std::string("keine Position ") + vorname);
    }
    std::int64_t pid(const char* vorname, Cent cent) const { return pos(vorname, cent).id; }
};

} // namespace

// ---- What a cancellation is charged ----

TEST(Storno, FolgtDemVertrag)
{
    struct Fall {
        std::string name;
        // What happens in November before the December list comes.
        std::function<void(Monate&)> vorher;
        std::vector<Zeile> dezember;
        Cent erwartet;            // the cancellation's payout
        bool mit_ursprung = true; // it follows the November activation
    };
    const std::vector<Fall> faelle = {
        {"nach 0 €", [](Monate& m) { m.s->null_setzen({m.pid("Jürgen", 18000)}); }, {storno()}, 0},
        {"nach einmaligem Prozentsatz",
         [](Monate& m) { m.s->prozent_setzen({m.pid("Jürgen", 18000)}, 50, true); }, {storno()}, -9000},
        {"nach Betrag von Hand", [](Monate& m) { m.s->betrag_setzen(m.pid("Jürgen", 18000), 10001); }, {storno()},
         -10001},
        {"nach Regeländerung: der Satz von damals",
         [](Monate& m) {
             Haendler h = *m.db().haendler(m.handy);
             h.standard_prozent = 90;
             m.db().haendler_speichern(h, {{"freenet", "111"}});
         },
         {storno()}, -14760},
        // 147,60 € × 60/180 = 49,20 €; 100,00 € × 60/180 = 33,333… €, a share no double holds.
        {"Teilstorno", [](Monate&) {}, {storno(-6000)}, -4920},
        {"Teilstorno eines Betrags von Hand", [](Monate& m) { m.s->betrag_setzen(m.pid("Jürgen", 18000), 10000); },
         {storno(-6000)}, -3333},
        {"Storno größer als der Vertrag", [](Monate& m) { m.s->null_setzen({m.pid("Jürgen", 18000)}); },
         {storno(-36000)}, 0},
        {"Provisionsart mit nachgestelltem Wort", [](Monate& m) { m.s->null_setzen({m.pid("Jürgen", 18000)}); },
         {storno(-18000, "AKTIVIERUNG - Stornierung")}, 0},
        {"gleiche Provisionsart", [](Monate& m) { m.s->null_setzen({m.pid("Jürgen", 18000)}); },
         {storno(-18000, "Aktivierung")}, 0},
        {"Rufnummer anders geschrieben", [](Monate& m) { m.s->null_setzen({m.pid("Jürgen", 18000)}); },
         {storno(-18000, "Storno Aktivierung", "0151/234-56 78")}, 0},
        // Without an original: computed as any position, at today's 82 %.
        {"ohne Ursprung: andere Rufnummer", [](Monate& m) { m.s->null_setzen({m.pid("Jürgen", 18000)}); },
         {storno(-18000, "Storno Aktivierung", "0151 9999999")}, -14760, false},
        {"ohne Ursprung: andere Provisionsart", [](Monate& m) { m.s->null_setzen({m.pid("Jürgen", 18000)}); },
         {storno(-18000, "Storno Verlängerung")}, -14760, false},
        {"ohne Ursprung: ein Wort ohne Trenner", [](Monate& m) { m.s->null_setzen({m.pid("Jürgen", 18000)}); },
         {storno(-18000, "StornoAktivierung")}, -14760, false},
        {"ohne Ursprung: Vertrag eines anderen Händlers",
         [](Monate& m) {
             m.s->null_setzen({m.pid("Jürgen", 18000)});
             m.s->haendler_zuweisen({m.pid("Jürgen", 18000)}, m.funk);
         },
         {storno()}, -14760, false},
        {"ohne Ursprung: ohne Rufnummer", [](Monate& m) { m.s->null_setzen({m.pid("Jürgen", 18000)}); },
         {storno(-18000, "Storno Aktivierung", "")}, -14760, false},
    };
    for (const Fall& f : faelle) {
        Monate m;
        const Zeile ohne_nummer{"111", "Aktivierung", "Jürgen", "Wagner", "", NOV_12, 18000};
        m.importieren(m.november, "nov.csv",
                      {f.name == "ohne Ursprung: ohne Rufnummer" ? ohne_nummer : AKTIVIERUNG});
        f.vorher(m);
        const PositionsZeile original = m.pos("Jürgen", 18000);
        m.importieren(m.dezember, "dez.csv", f.dezember);
        const PositionsZeile& p = m.pos("Jürgen", f.dezember.front().cent);
        EXPECT_EQ(p.betrag, f.erwartet) << f.name;
        EXPECT_EQ(p.manuell, Manuell::Nein) << f.name;
        EXPECT_EQ(p.ursprung_id, f.mit_ursprung ? std::optional(original.id) : std::nullopt) << f.name;
        EXPECT_EQ(storno_ohne_ursprung(p), !f.mit_ursprung) << f.name;
        EXPECT_EQ(m.s->stornos_ohne_ursprung(), f.mit_ursprung ? 0 : 1) << f.name;
        // What was read is what is stored: read again, the same.
        m.s->aktualisieren();
        EXPECT_EQ(m.pos("Jürgen", f.dezember.front().cent).betrag, f.erwartet) << f.name;
    }
}

// The original's payout as its Gutschrift states it counts.  The store never lets the two differ
// (a settled position is locked); made to differ here behind its back, to see which one is read.
TEST(Storno, UnterAusgestellterGutschriftZaehltDieGutschrift)
{
    Monate m;
    {
        Haendler h = *m.db().haendler(m.handy);
        h.strasse = "Bahnhofstraße 7";
        h.plz = "12345";
        h.ort = "Musterstadt";
        h.steuernummer = "151/815/08156";
        h.telefon = "0361 654321";
        h.email = "info@handy-eck.example";
        m.db().haendler_speichern(h, {{"freenet", "111"}});
    }
    m.importieren(m.november, "nov.csv", {AKTIVIERUNG});
    Aussteller betrieb;
    betrieb.partei = {"Shop GmbH", "Marktplatz 3", "99084", "Erfurt", "DE", "", "", "151/815/08157", "", false};
    betrieb.satz = 19;
    const auto text = [](const GutschriftBeleg& b) {
        return std::vector<Dokument>{{"pdf", "", "%TEXT " + std::to_string(b.betraege.netto)}};
    };
    const Ausstellung a = gutschriften_ausstellen(*m.s, {m.handy}, "2026-12-02", betrieb, text);
    ASSERT_EQ(a.gutschriften.size(), 1U);
    EXPECT_EQ(a.gutschriften[0].netto, 14760);
    {
        SQLite::Database roh(m.pfad, SQLite::OPEN_READWRITE);
        roh.exec("UPDATE position SET betrag = 1 WHERE betrag_orig = 18000");
    }
    m.importieren(m.dezember, "dez.csv", {storno()});
    EXPECT_EQ(m.pos("Jürgen", -18000).betrag, -14760);
    const StornoUrsprung* u = m.s->ursprung(m.pid("Jürgen", -18000));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->ausgezahlt, 14760);
}

// Several contracts on one number: the most recent is taken and named, and the text says among
// how many it was chosen.  A later settlement's contract is never an original.
TEST(Storno, VonMehrerenVertraegenDerNeueste)
{
    Monate m;
    const std::int64_t oktober = m.db().abrechnung_neu("Oktober 2026");
    m.db().leistungszeitraum_setzen(oktober, "2026-10-01", "2026-10-31");
    const std::int64_t januar = m.db().abrechnung_neu("Januar 2027");
    m.db().leistungszeitraum_setzen(januar, "2027-01-01", "2027-01-31");
    // October's contract was created after November's settlement, but its period is earlier.
    m.importieren(oktober, "okt.csv", {{"111", "Aktivierung", "Jürgen", "Wagner", NUMMER, {2026, 10, 5}, 18000}});
    m.importieren(m.november, "nov.csv", {AKTIVIERUNG});
    m.s->null_setzen({m.pid("Jürgen", 18000)});
    m.importieren(januar, "jan.csv", {{"111", "Aktivierung", "Jürgen", "Wagner", NUMMER, {2027, 1, 2}, 18000}});
    m.importieren(m.dezember, "dez.csv", {storno()});

    const PositionsZeile& p = m.pos("Jürgen", -18000);
    EXPECT_EQ(p.betrag, 0) << "November's 0 €, not October's 82 % nor January's";
    const StornoUrsprung* u = m.s->ursprung(p.id);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->abrechnung_titel, "November 2026");
    EXPECT_EQ(u->kandidaten, 2);
    EXPECT_EQ(ursprung_text(*u), "Storno zu 12.11.2026 · Jürgen Wagner · ausgezahlt 0,00 € (November 2026)\n"
                                 "Gewählt unter 2 passenden Verträgen: der neueste.");
}

// A settlement without service period counts as earlier only when it was created earlier.
TEST(Storno, FruehereAbrechnungOhneLeistungszeitraumNachAnlage)
{
    Monate m;
    const std::int64_t spaeter = m.db().abrechnung_neu("Nachtrag");
    m.importieren(spaeter, "nachtrag.csv", {AKTIVIERUNG});
    m.importieren(m.dezember, "dez.csv", {storno()});
    EXPECT_FALSE(m.pos("Jürgen", -18000).ursprung_id) << "created after December";

    const std::int64_t danach = m.db().abrechnung_neu("Danach");
    m.importieren(danach, "danach.csv", {storno(-18000, "Storno Aktivierung")});
    EXPECT_EQ(m.pos("Jürgen", -18000).ursprung_id, std::optional(m.db().positionen(spaeter)[0].id));
}

// The original in the same file, before or after its cancellation.
TEST(Storno, UrsprungInDerselbenDatei)
{
    Monate m;
    m.importieren(m.dezember, "dez.csv", {storno(-9000), AKTIVIERUNG});
    EXPECT_EQ(m.pos("Jürgen", -9000).betrag, -7380);
    EXPECT_EQ(m.pos("Jürgen", -9000).ursprung_id, std::optional(m.pid("Jürgen", 18000)));
}

// ---- Recomputation, rules, the user's decisions ----

TEST(Storno, NeuberechnungBehaeltVerknuepfungUndRegel)
{
    Monate m;
    m.importieren(m.november, "nov.csv", {AKTIVIERUNG});
    m.s->null_setzen({m.pid("Jürgen", 18000)});
    m.importieren(m.dezember, "dez.csv", {storno()});
    const std::int64_t storno_id = m.pid("Jürgen", -18000);
    const std::int64_t original = *m.pos("Jürgen", -18000).ursprung_id;

    // The dealer's percentage and a rule for the cancellation's type change; a newer contract on
    // the same number comes in December.
    Haendler h = *m.db().haendler(m.handy);
    h.standard_prozent = 95;
    m.db().haendler_speichern(h, {{"freenet", "111"}});
    m.db().regel_setzen(m.handy, "Storno Aktivierung", 50);
    m.db().importieren(m.dezember, datei("dez2.csv", {{"111", "Aktivierung", "Jürgen", "Wagner", NUMMER,
                                                       {2026, 12, 20}, 18000}}));
    m.s->nach_haendler_aenderung();
    m.s->neu_berechnen(true);
    m.s->aktualisieren();
    const PositionsZeile& p = *m.s->position(storno_id);
    EXPECT_EQ(p.ursprung_id, std::optional(original));
    EXPECT_EQ(p.betrag, 0);
    const StornoUrsprung* u = m.s->ursprung(storno_id);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->kandidaten, 2);
    EXPECT_FALSE(u->neuester);
    EXPECT_EQ(ursprung_text(*u).substr(ursprung_text(*u).find('\n') + 1),
              "Einer von 2 passenden Verträgen, bei der Zuordnung gewählt.");

    // The original paid after all: the next recomputation charges it back.
    m.s->oeffnen(m.november);
    m.s->auf_regel({original});
    EXPECT_EQ(m.db().positionen(m.november)[0].betrag, 17100);
    m.s->oeffnen(m.dezember);
    m.s->neu_berechnen(false);
    m.s->aktualisieren();
    EXPECT_EQ(m.s->position(storno_id)->betrag, -apply_percent(18000, 95));

    // A payout typed by hand stays the user's; "Auf Regel zurücksetzen" gives it back to the
    // contract, also through a rule remembered on it.
    m.s->betrag_setzen(storno_id, -100);
    m.s->neu_berechnen(false);
    m.s->aktualisieren();
    EXPECT_EQ(m.s->position(storno_id)->betrag, -100);
    m.s->auf_regel({storno_id});
    EXPECT_EQ(m.s->position(storno_id)->betrag, -17100);
    m.s->prozent_setzen({storno_id}, 10, true, Regel{m.handy, "Storno Aktivierung"});
    EXPECT_EQ(m.s->position(storno_id)->betrag, -17100);
    EXPECT_EQ(m.s->position(storno_id)->manuell, Manuell::Nein);
}

// ---- Undo and redo ----

// The link comes with the dealer: a cancellation imported without dealer follows its contract
// once its identifier is given, and the step takes the link back and gives it again.
TEST(Storno, ZuordnungDerKennungRueckgaengigUndWiederholt)
{
    Monate m;
    m.importieren(m.november, "nov.csv", {AKTIVIERUNG});
    m.s->null_setzen({m.pid("Jürgen", 18000)});
    const std::int64_t original = m.pid("Jürgen", 18000);
    // December's cancellation comes under another number of the same shop.
    m.importieren(m.dezember, "dez.csv", {{"113", "Storno Aktivierung", "Jürgen", "Wagner", NUMMER, DEZ_03, -18000}});
    const std::int64_t id = m.pid("Jürgen", -18000);
    EXPECT_EQ(m.pos("Jürgen", -18000).betrag, -18000);
    EXPECT_FALSE(m.pos("Jürgen", -18000).ursprung_id);
    EXPECT_EQ(m.s->stornos_ohne_ursprung(), 0) << "without dealer no cancellation of anyone";

    const auto stand = [&] {
        m.s->aktualisieren();
        const PositionsZeile& p = *m.s->position(id);
        return std::pair{p.betrag, p.ursprung_id};
    };
    m.s->kennung_geben(m.handy, {"freenet", "113"});
    const auto verknuepft = std::pair{Cent{0}, std::optional(original)};
    EXPECT_EQ(stand(), verknuepft);
    m.s->rueckgaengig();
    EXPECT_EQ(stand(), (std::pair{Cent{-18000}, std::optional<std::int64_t>()}));
    m.s->wiederholen();
    EXPECT_EQ(stand(), verknuepft);

    // Fixed to another dealer: no original of his; undone, the link is back.
    m.s->haendler_zuweisen({id}, m.funk);
    EXPECT_EQ(stand(), (std::pair{apply_percent(-18000, 70), std::optional<std::int64_t>()}));
    EXPECT_EQ(m.s->stornos_ohne_ursprung(), 1);
    m.s->rueckgaengig();
    EXPECT_EQ(stand(), verknuepft);
    EXPECT_EQ(m.s->stornos_ohne_ursprung(), 0);
}

// The original's file removed: the link names no original, the cancellation is counted without
// one; the removal undone, it follows again.
TEST(Storno, DateiDesUrsprungsEntferntUndZurueck)
{
    Monate m;
    m.importieren(m.dezember, "dez.csv", {AKTIVIERUNG});
    m.importieren(m.dezember, "storno.csv", {storno()});
    const std::int64_t id = m.pid("Jürgen", -18000);
    const std::int64_t datei = m.db().dateien(m.dezember).front().id;
    m.db().datei_entfernen(datei);
    m.s->aktualisieren();
    EXPECT_FALSE(m.s->position(id)->ursprung_id);
    EXPECT_FALSE(m.s->ursprung(id));
    EXPECT_EQ(m.s->stornos_ohne_ursprung(), 1);
    m.s->rueckgaengig();
    m.s->aktualisieren();
    EXPECT_TRUE(m.s->position(id)->ursprung_id);
    EXPECT_TRUE(m.s->ursprung(id));
    EXPECT_EQ(m.s->stornos_ohne_ursprung(), 0);
}

// ---- The words compared ----

TEST(Storno, ProvisionsartenUndRufnummernWieVerglichen)
{
    const struct {
        const char* storno;
        const char* original;
        bool gleich;
    } faelle[] = {
        {"Storno Aktivierung", "Aktivierung", true},
        {"storno aktivierung", "AKTIVIERUNG", true},
        {"  Storno   Aktivierung ", "Aktivierung", true},
        {"Stornierung: Aktivierung", "Aktivierung", true},
        {"Aktivierung Storno", "Aktivierung", true},
        {"Aktivierung_STORNO", "Aktivierung", true},
        {"Storno Verlängerung", "VERLÄNGERUNG", true},
        {"Storno Sonderbonus Aktion", "Sonderbonus Aktion", true},
        {"Aktivierung", "Aktivierung", true},
        {"Stornogebühr", "gebühr", false},
        {"Storno", "", false},
        {"Storno Aktivierung", "Aktivierung Bonus", false},
        {"Red M Storno", "Red M Neuvertrag", false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(art_schluessel(f.storno, true) == art_schluessel(f.original, false), f.gleich)
            << f.storno << " / " << f.original;
    EXPECT_EQ(rufnummer_schluessel("0151 / 234-56 78"), "01512345678");
}

// ---- The file of the previous version ----

// tests/daten/provisionen_v4.db: the issued demo month as version 4 wrote it.  Every row of
// every table reads the same in its columns, the new columns are empty, and a recomputation of
// the month changes nothing, since every position is settled or follows no contract.
TEST(Storno, DateiDerVersion4BehaeltJedenBetrag)
{
    TempOrdner tmp;
    const fs::path pfad = tmp / "provisionen.db";
    fs::copy_file(testhilfe::testdaten("provisionen_v4.db"), pfad);
    // Each table's rows in the columns it had, as text.
    const auto spalten_von = [](SQLite::Database& db, const std::string& tabelle) {
        std::vector<std::string> namen;
        SQLite::Statement s(db, "SELECT name FROM pragma_table_info(?)");
        s.bind(1, tabelle);
        while (s.executeStep())
            namen.push_back(s.getColumn(0).getString());
        return namen;
    };
    const auto inhalt = [](SQLite::Database& db, const std::string& tabelle, const std::vector<std::string>& spalten) {
        std::string liste;
        for (const std::string& s : spalten)
            liste += (liste.empty() ? "quote(" : ", quote(") + s + ")";
        std::string text;
        SQLite::Statement q(db, "SELECT " + liste + " FROM " + tabelle + " ORDER BY 1");
        while (q.executeStep()) {
            for (int i = 0; i < q.getColumnCount(); ++i)
                text += q.getColumn(i).getString() + "|";
            text += "\n";
        }
        return text;
    };
    std::vector<std::string> tabellen;
    std::vector<std::vector<std::string>> alte_spalten;
    std::vector<std::string> vorher;
    Cent summe = 0;
    {
        SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
        ASSERT_EQ(roh.execAndGet("SELECT wert FROM meta WHERE schluessel = 'schema_version'").getString(), "4");
        // The version in meta is the one thing meant to change.
        SQLite::Statement t(roh, "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'meta' ORDER BY name");
        while (t.executeStep())
            tabellen.push_back(t.getColumn(0).getString());
        for (const std::string& name : tabellen) {
            alte_spalten.push_back(spalten_von(roh, name));
            vorher.push_back(inhalt(roh, name, alte_spalten.back()));
        }
        EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM position").getInt(), 270);
        summe = roh.execAndGet("SELECT sum(betrag) FROM position").getInt64();
    }

    auto db = std::make_unique<Datenbank>(pfad);
    {
        SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
        EXPECT_EQ(roh.execAndGet("SELECT wert FROM meta WHERE schluessel = 'schema_version'").getString(),
                  std::to_string(SCHEMA_VERSION));
        for (std::size_t i = 0; i < tabellen.size(); ++i)
            EXPECT_EQ(inhalt(roh, tabellen[i], alte_spalten[i]), vorher[i]) << tabellen[i];
        EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM position WHERE ursprung_id IS NOT NULL").getInt(), 0);
        EXPECT_EQ(roh.execAndGet("PRAGMA integrity_check").getString(), "ok");
        SQLite::Statement verwaist(roh, "PRAGMA foreign_key_check");
        EXPECT_FALSE(verwaist.executeStep());
    }
    Abrechnungssitzung s(std::move(db));
    s.neueste_oeffnen();
    ASSERT_TRUE(s.aid());
    EXPECT_EQ(s.positionen().size(), 270U);
    s.neu_berechnen(false);
    s.aktualisieren();
    Cent nachher = 0;
    for (const PositionsZeile& p : s.positionen())
        nachher += p.betrag;
    EXPECT_EQ(nachher, summe);

    // Opened again, nothing changes.
    s.db().close();
    const std::string einmal = testhilfe::lies_datei(pfad);
    { Datenbank wieder(pfad); }
    EXPECT_EQ(testhilfe::lies_datei(pfad), einmal);
}
