// The same contract line twice: periods that overlap, the contract key, the store finding the
// rows of a read file that stand in it already (a monthly list over its weekly lists), the
// session's question with each answer, and a file of the previous version getting its keys.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "testhilfe.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/importer/formate.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/importer/position_felder.hpp"
#include "vardelo/importer/vertrag.hpp"
#include "vardelo/importer/zeitraum.hpp"
#include "vardelo/sitzung/abrechnungssitzung.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace vardelo;
namespace fs = std::filesystem;
using testhilfe::TempOrdner;

namespace {

constexpr const char* KW49 = "2026.11.30-2026.12.06";
constexpr const char* KW50 = "2026.12.07-2026.12.13";
constexpr const char* DEZEMBER = "2026.12.01-2026.12.31";
constexpr const char* NOVEMBER = "2026.11.01-2026.11.30";

std::optional<Spanne> sp(Datum von, Datum bis)
{
    return Spanne{von, bis};
}

// One row of a freenet list: a contract by its phone number, with type, dealer and amount.
struct Listenzeile {
    std::string rufnummer;
    std::string art = "Aktivierung";
    std::string kennung = "111";
    std::string betrag = "100,00";
};

// A freenet CSV of the period with these rows.
fs::path liste(const TempOrdner& tmp, const std::string& name, const std::string& zeitraum,
               const std::vector<Listenzeile>& zeilen)
{
    std::string text = "Zeitraum;Verguetungsart;Haendlernummer;Unterhaendler;Vertragsnummer;Aktiv;Deaktiv;"
                       "Rufnummer;Kartennummer;IMEI_SN;Geraetename;Kundenvorname;Kundename;Tarif-Kurz;Tarif;"
                       "Prozent;Betrag\r\n";
    for (const Listenzeile& z : zeilen)
        text += zeitraum + ";" + z.art + ";1000;" + z.kennung + ";V" + z.rufnummer + ";01.12.2026;;" + z.rufnummer +
                ";8949;35" + z.rufnummer + ";Phone;Anna;Meier;FN;Allnet Flat;100;" + z.betrag + "\r\n";
    testhilfe::schreibe_datei(tmp / name, text);
    return tmp / name;
}

std::vector<Listenzeile> nummern(std::initializer_list<const char*> liste)
{
    std::vector<Listenzeile> zeilen;
    for (const char* n : liste)
        zeilen.push_back({n});
    return zeilen;
}

// The rows of the result that the store found again, as their phone numbers.
std::vector<std::string> wiederholte(const ImportErgebnis& e, const Wiederholungen& w)
{
    std::vector<std::string> aus;
    for (const Wiederholungen::Zeile& z : w.zeilen)
        aus.emplace_back(e.positionen[z.position].rufnummer);
    return aus;
}

std::vector<std::string> orte(const Wiederholungen& w)
{
    std::vector<std::string> aus;
    for (const Fundort& f : w.fundorte)
        aus.push_back(f.titel + "/" + f.dateiname + "/" + std::to_string(f.anzahl));
    return aus;
}

} // namespace

// ---- Periods --------------------------------------------------------------------------------

TEST(Wiederholung, ZeitraumAlsTage)
{
    const struct {
        const char* text;
        std::optional<Spanne> erwartet;
    } faelle[] = {
        {"2026-12", sp({2026, 12, 1}, {2026, 12, 31})},
        {"02/2028", sp({2028, 2, 1}, {2028, 2, 29})},
        {"Lauf 2026-11", sp({2026, 11, 1}, {2026, 11, 30})},
        {"Dezember 2026", sp({2026, 12, 1}, {2026, 12, 31})},
        {"05.12.2026", sp({2026, 12, 5}, {2026, 12, 5})},
        {KW49, sp({2026, 11, 30}, {2026, 12, 6})},
        // The later date first, and a dash with blanks.
        {"2026.12.13 – 2026.12.07", sp({2026, 12, 7}, {2026, 12, 13})},
        // ISO weeks: week 1 of 2027 begins on 4 January, week 53 of 2026 holds New Year's Eve.
        {"KW 49/2026", sp({2026, 11, 30}, {2026, 12, 6})},
        {"KW49 2026", sp({2026, 11, 30}, {2026, 12, 6})},
        {"kw 1-2027", sp({2027, 1, 4}, {2027, 1, 10})},
        {"53. KW 2026", sp({2026, 12, 28}, {2027, 1, 3})},
        {"KW 53/2027", std::nullopt},
        {"KW 41", std::nullopt},
        {"Lauf 3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(zeitraum_spanne(f.text), f.erwartet) << f.text;
}

TEST(Wiederholung, ZeitraeumeUeberlappen)
{
    const struct {
        const char* a;
        const char* b;
        bool erwartet;
    } faelle[] = {
        {KW49, DEZEMBER, true},     // a week lies in its month
        {KW49, NOVEMBER, true},     // and in the month it began in
        {KW50, NOVEMBER, false},
        {NOVEMBER, DEZEMBER, false},  // a commission paid each month is real
        {"2026-12", DEZEMBER, true},
        {"Lauf 2026-12", "12/2026", true},
        {"KW 50/2026", DEZEMBER, true},
        {"KW 50/2026", KW49, false},
        {" 2026-12", "2026-12 ", true},  // equal texts
        {"Lauf 3", "Lauf 3", true},      // unreadable, but equal
        {"Lauf 3", "Lauf 4", false},
        {"Lauf 3", DEZEMBER, false},     // unreadable overlaps no other text
        {"", "", true},
        {"", DEZEMBER, false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(zeitraeume_ueberlappen(f.a, f.b), f.erwartet) << f.a << " / " << f.b;
        EXPECT_EQ(zeitraeume_ueberlappen(f.b, f.a), f.erwartet) << f.b << " / " << f.a;
    }
}

// ---- Contract key -----------------------------------------------------------------------------

// The key is stored in files other versions and PCs read: its value for a given line never
// changes.  Period and file name are not part of it; every other field is.
TEST(Wiederholung, VertragsschluesselIstStabilUndOhneZeitraumUndDatei)
{
    ImportErgebnis e;
    Position p = testhilfe::position("freenet", "111", "Aktivierung", "Anna", "Meier", 12345, KW49);
    p.rufnummer = "015112345678";
    p.quelle = "woche.csv";
    // The fields' lengths and bytes in words, as computed apart from the program (Python).
    EXPECT_EQ(vertragsschluessel(p), 0x1797aca0d3527739ull);

    Position anders = p;
    anders.zeitraum = DEZEMBER;
    anders.quelle = "monat.csv";
    EXPECT_EQ(vertragsschluessel(anders), vertragsschluessel(p));

    // Each compared field on its own changes the key; shifting text between two neighbours too.
    for (const PositionsFeld& f : POSITIONS_FELDER) {
        if (f.herkunft != Herkunft::Zeile)
            continue;
        Position q = p;
        if (f.art == FeldArt::Text)
            q.*f.gelesen = "x";
        else if (f.art == FeldArt::Datum)
            q.datum = std::nullopt;
        else
            q.betrag_cent += 1;
        EXPECT_NE(vertragsschluessel(q), vertragsschluessel(p)) << f.name;
    }
    Position verschoben = p;
    verschoben.vorname = "AnnaM";
    verschoben.name = "eier";
    EXPECT_NE(vertragsschluessel(verschoben), vertragsschluessel(p));
}

// A read row and the position the store made of it have the same key and compare equal.
TEST(Wiederholung, GespeicherteZeileHatDenSchluesselDerGelesenen)
{
    TempOrdner tmp;
    Datenbank db(tmp / "p.db");
    const ImportErgebnis e = lies_datei(testhilfe::testdaten("csv/freenet_komma.csv"));
    const std::int64_t aid = db.abrechnung_neu("März 2024");
    db.importieren(aid, e);
    const std::vector<PositionsZeile> gespeichert = db.positionen(aid);
    ASSERT_EQ(gespeichert.size(), e.positionen.size());
    SQLite::Database roh((tmp / "p.db").string());
    for (std::size_t i = 0; i < gespeichert.size(); ++i) {
        EXPECT_EQ(vertragsschluessel(gespeichert[i]), vertragsschluessel(e.positionen[i])) << i;
        EXPECT_TRUE(gleicher_vertrag(e.positionen[i], gespeichert[i])) << i;
        SQLite::Statement q(roh, "SELECT vertrag FROM position WHERE id = ?");
        q.bind(1, gespeichert[i].id);
        ASSERT_TRUE(q.executeStep());
        EXPECT_EQ(q.getColumn(0).getInt64(), schluessel_gespeichert(vertragsschluessel(e.positionen[i])));
    }
}

// ---- The store finds repeated rows --------------------------------------------------------------

struct Lager : ::testing::Test {
    TempOrdner tmp;
    Datenbank db{tmp / "provisionen.db"};
    std::int64_t dezember = db.abrechnung_neu("Dezember 2026");

    ImportErgebnis gelesen(const std::string& name, const std::string& zeitraum, const std::vector<Listenzeile>& zeilen)
    {
        return lies_datei(liste(tmp, name, zeitraum, zeilen));
    }
    std::int64_t speichern(std::int64_t aid, const std::string& name, const std::string& zeitraum,
                           const std::vector<Listenzeile>& zeilen)
    {
        db.importieren(aid, gelesen(name, zeitraum, zeilen));
        return db.dateien(aid).back().id;
    }
};

// The monthly list over the two weekly lists: the weeks' rows are found, in both files, the new
// ones are not.
TEST_F(Lager, MonatslisteUeberWochenlisten)
{
    speichern(dezember, "freenet_KW49_2026.csv", KW49, nummern({"0151001", "0151002"}));
    speichern(dezember, "freenet_KW50_2026.csv", KW50, nummern({"0151003"}));
    const ImportErgebnis monat =
        gelesen("freenet_Monatsliste_12-2026.csv", DEZEMBER, nummern({"0151001", "0151009", "0151002", "0151003"}));
    const Wiederholungen w = db.wiederholungen(monat);
    EXPECT_EQ(wiederholte(monat, w), (std::vector<std::string>{"0151001", "0151002", "0151003"}));
    EXPECT_EQ(orte(w), (std::vector<std::string>{"Dezember 2026/freenet_KW49_2026.csv/2",
                                                 "Dezember 2026/freenet_KW50_2026.csv/1"}));
    EXPECT_EQ(w.fundorte.at(w.zeilen.at(2).fundort).dateiname, "freenet_KW50_2026.csv");
}

// Which stored rows count, case by case: the list read is always the December list with one row
// of phone number 0151001 (or as said).
TEST_F(Lager, WelcheGespeichertenZeilenZaehlen)
{
    const struct {
        const char* name;
        const char* zeitraum;       // of the stored list
        std::vector<Listenzeile> gespeichert;
        std::vector<Listenzeile> gelesen;
        bool entfernen;             // the stored file removed again
        std::size_t erwartet;
    } faelle[] = {
        {"gleiche Listenzeile, Woche im Monat", KW49, nummern({"0151001"}), nummern({"0151001"}), false, 1},
        {"Vormonat: jeden Monat bezahlt", NOVEMBER, nummern({"0151001"}), nummern({"0151001"}), false, 0},
        {"anderer Betrag", KW49, {{"0151001", "Aktivierung", "111", "100,01"}}, nummern({"0151001"}), false, 0},
        {"andere Provisionsart", KW49, {{"0151001", "Bonus"}}, nummern({"0151001"}), false, 0},
        {"anderer Händler", KW49, {{"0151001", "Aktivierung", "222"}}, nummern({"0151001"}), false, 0},
        {"entfernte Datei zählt nicht", KW49, nummern({"0151001"}), nummern({"0151001"}), true, 0},
        // Multiset: three equal rows over two stored ones are one new row; two over three, none.
        {"drei gleiche über zwei", KW49, nummern({"0151001", "0151001"}), nummern({"0151001", "0151001", "0151001"}),
         false, 2},
        {"zwei gleiche über drei", KW49, nummern({"0151001", "0151001", "0151001"}), nummern({"0151001", "0151001"}),
         false, 2},
    };
    int nr = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::int64_t aid = db.abrechnung_neu(std::string("Fall ") + std::to_string(++nr));
        const std::int64_t datei = speichern(aid, "gespeichert.csv", f.zeitraum, f.gespeichert);
        if (f.entfernen)
            db.datei_entfernen(datei);
        const ImportErgebnis e = gelesen("gelesen.csv", DEZEMBER, f.gelesen);
        EXPECT_EQ(db.wiederholungen(e).anzahl(), f.erwartet);
        db.abrechnung_loeschen(aid);
    }
}

// Any settlement counts, and each is named with its files; a settlement's own rows of another
// month do not.
TEST_F(Lager, AndereAbrechnungenZaehlenMit)
{
    const std::int64_t november = db.abrechnung_neu("November 2026");
    speichern(november, "freenet_KW49_2026.csv", KW49, nummern({"0151001"}));
    speichern(november, "freenet_November.csv", NOVEMBER, nummern({"0151002"}));
    speichern(dezember, "freenet_KW50_2026.csv", KW50, nummern({"0151003"}));
    const ImportErgebnis monat = gelesen("monat.csv", DEZEMBER, nummern({"0151001", "0151002", "0151003"}));
    const Wiederholungen w = db.wiederholungen(monat);
    EXPECT_EQ(wiederholte(monat, w), (std::vector<std::string>{"0151001", "0151003"}));
    EXPECT_EQ(orte(w), (std::vector<std::string>{"Dezember 2026/freenet_KW50_2026.csv/1",
                                                 "November 2026/freenet_KW49_2026.csv/1"}));
}

// Left out, the repeated rows are not stored and the file's entry keeps the note; taken anyway,
// each says where it stood, in its history too.
TEST_F(Lager, ImportLaesstAusOderMerktWoSieStanden)
{
    speichern(dezember, "freenet_KW49_2026.csv", KW49, nummern({"0151001", "0151002"}));
    const ImportErgebnis monat = gelesen("monat.csv", DEZEMBER, nummern({"0151001", "0151009", "0151002"}));
    for (const Uebernahme::Art art : {Uebernahme::Art::NurNeue, Uebernahme::Art::Alle}) {
        const std::int64_t aid = db.abrechnung_neu("Ziel");
        Uebernahme u{art, db.wiederholungen(monat), "die Wahl"};
        ASSERT_EQ(u.wiederholungen.anzahl(), 2U);
        const bool alle = art == Uebernahme::Art::Alle;
        EXPECT_EQ(db.importieren(aid, monat, u), alle ? 3 : 1);
        const std::vector<DateiZeile> dateien = db.dateien(aid);
        ASSERT_EQ(dateien.size(), 1U);
        EXPECT_EQ(dateien[0].anzahl, alle ? 3 : 1);
        EXPECT_EQ(dateien[0].wiederholung, "die Wahl");
        std::vector<std::string> verlauf;
        for (const PositionsZeile& p : db.positionen(aid))
            verlauf.push_back(p.rufnummer + ": " + db.verlauf(p.id).at(0).was);
        if (alle) {
            EXPECT_EQ(verlauf, (std::vector<std::string>{
                                   "0151001: Import, stand schon in „Dezember 2026“ (aus „freenet_KW49_2026.csv“), "
                                   "trotzdem übernommen",
                                   "0151009: Import",
                                   "0151002: Import, stand schon in „Dezember 2026“ (aus „freenet_KW49_2026.csv“), "
                                   "trotzdem übernommen"}));
        } else {
            EXPECT_EQ(verlauf, (std::vector<std::string>{"0151009: Import"}));
        }
        db.abrechnung_loeschen(aid);
    }
    // Without a choice every row is stored, and the file's entry has no note.
    db.importieren(dezember, monat);
    EXPECT_EQ(db.dateien(dezember).back().anzahl, 3);
    EXPECT_EQ(db.dateien(dezember).back().wiederholung, "");
}

// ---- The session asks once per file ---------------------------------------------------------------

struct SitzungWiederholung : Lager {
    std::unique_ptr<Abrechnungssitzung> sitzung()
    {
        db.close();
        auto s = std::make_unique<Abrechnungssitzung>(std::make_unique<Datenbank>(tmp / "provisionen.db"));
        s->oeffnen(dezember);
        return s;
    }
};

// The monthly list over KW49 and KW50: the question names the count and where they stand, and
// each answer does what it says (no one to ask: only the new rows).
TEST_F(SitzungWiederholung, JedeAntwort)
{
    speichern(dezember, "freenet_KW49_2026.csv", KW49, nummern({"0151001", "0151002"}));
    speichern(dezember, "freenet_KW50_2026.csv", KW50, nummern({"0151003"}));
    const fs::path monat = liste(tmp, "freenet_Monatsliste_12-2026.csv", DEZEMBER,
                                 {{"0151001"}, {"0151002"}, {"0151003"}, {"0151004", "Aktivierung", "111", "7,50"}});
    const auto s = sitzung();
    const std::string orte = "„Dezember 2026“ (aus „freenet_KW49_2026.csv“, „freenet_KW50_2026.csv“)";
    struct Fall {
        const char* name;
        std::optional<WiederholtAntwort> antwort;
        std::int64_t gespeichert;  // positions of the file stored
        Cent summe;
        std::string hinweis;
        std::string vermerk;       // the file's entry; none when nothing is stored
    };
    const Fall faelle[] = {
        {"nur neue", WiederholtAntwort::NurNeue, 1, 750,
         "3 Positionen standen schon in " + orte + " und wurden nicht übernommen",
         "Nur neue übernommen: 3 von 4 Positionen standen schon in " + orte},
        {"alle", WiederholtAntwort::Alle, 4, 30750,
         "3 Positionen standen schon in " + orte + " und wurden trotzdem übernommen",
         "Alle übernommen: 3 von 4 Positionen standen schon in " + orte},
        {"überspringen", WiederholtAntwort::Ueberspringen, 0, 0, "übersprungen: 3 von 4 Positionen stehen schon in " + orte,
         ""},
        {"niemand fragt", std::nullopt, 1, 750, "3 Positionen standen schon in " + orte + " und wurden nicht übernommen",
         "Nur neue übernommen: 3 von 4 Positionen standen schon in " + orte},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        std::vector<std::string> fragen_text;
        ImportRueckfragen fragen;
        fragen.nochmal = [](const std::string&, const std::vector<std::string>&) -> bool {
            ADD_FAILURE() << "the file is not known byte for byte";
            return false;
        };
        if (f.antwort)
            fragen.wiederholt = [&](const WiederholungsFrage& frage) {
                fragen_text.push_back(frage.text());
                return *f.antwort;
            };
        const std::size_t vorher = s->db().dateien(dezember).size();
        const auto zeilen = s->importieren({monat}, fragen);
        ASSERT_TRUE(zeilen);
        ASSERT_EQ(zeilen->size(), 1U);
        EXPECT_EQ(zeilen->at(0).anzahl, f.gespeichert);
        EXPECT_EQ(zeilen->at(0).summe, f.summe);
        EXPECT_EQ(zeilen->at(0).hinweis, f.hinweis);
        if (f.antwort) {
            EXPECT_EQ(fragen_text, (std::vector<std::string>{
                                       "3 von 4 Positionen aus „freenet_Monatsliste_12-2026.csv“ stehen schon in " + orte +
                                       "\n\nDoppelt übernommen würden sie zweimal ausgezahlt."}));
        }
        const std::vector<DateiZeile> dateien = s->db().dateien(dezember);
        if (f.vermerk.empty()) {
            EXPECT_EQ(dateien.size(), vorher);
        } else {
            ASSERT_EQ(dateien.size(), vorher + 1);
            EXPECT_EQ(dateien.back().anzahl, f.gespeichert);
            EXPECT_EQ(dateien.back().wiederholung, f.vermerk);
            s->db().datei_entfernen(dateien.back().id);
        }
    }
}

// A file that is wholly a repetition: "Nur neue übernehmen" stores nothing, not even an empty
// entry; one row alone is told in the singular.
TEST_F(SitzungWiederholung, GanzeDateiWiederholt)
{
    speichern(dezember, "freenet_KW49_2026.csv", KW49, nummern({"0151001"}));
    const fs::path monat = liste(tmp, "monat.csv", DEZEMBER, nummern({"0151001"}));
    const auto s = sitzung();
    std::string gefragt;
    ImportRueckfragen fragen;
    fragen.wiederholt = [&](const WiederholungsFrage& frage) {
        gefragt = frage.text();
        return WiederholtAntwort::NurNeue;
    };
    const auto zeilen = s->importieren({monat}, fragen);
    ASSERT_TRUE(zeilen);
    EXPECT_EQ(gefragt, "1 von 1 Positionen aus „monat.csv“ steht schon in „Dezember 2026“ (aus „freenet_KW49_2026.csv“)"
                       "\n\nDoppelt übernommen würde sie zweimal ausgezahlt.");
    EXPECT_EQ(zeilen->at(0).anzahl, 0);
    EXPECT_EQ(zeilen->at(0).hinweis,
              "übersprungen: 1 von 1 Positionen steht schon in „Dezember 2026“ (aus „freenet_KW49_2026.csv“)");
    EXPECT_EQ(s->db().dateien(dezember).size(), 1U);
}

// A file known byte for byte keeps its own question, the only one asked; imported again, the
// file's entry says so.
TEST_F(SitzungWiederholung, BekannteDateiFragtNurEinmal)
{
    const fs::path woche = liste(tmp, "woche.csv", KW49, nummern({"0151001", "0151002"}));
    db.importieren(dezember, lies_datei(woche));
    const auto s = sitzung();
    int gefragt = 0;
    ImportRueckfragen fragen;
    fragen.nochmal = [&](const std::string&, const std::vector<std::string>&) {
        ++gefragt;
        return true;
    };
    fragen.wiederholt = [&](const WiederholungsFrage&) {
        ++gefragt;
        return WiederholtAntwort::NurNeue;
    };
    const auto zeilen = s->importieren({woche}, fragen);
    ASSERT_TRUE(zeilen);
    EXPECT_EQ(gefragt, 1);
    EXPECT_EQ(zeilen->at(0).anzahl, 2);
    EXPECT_EQ(zeilen->at(0).hinweis, "OK");
    EXPECT_EQ(s->db().dateien(dezember).back().wiederholung, "Noch einmal importiert, bereits in: Dezember 2026");
}

// Where they stand, for several settlements and many weekly files.
TEST(Wiederholung, FundorteText)
{
    const auto ort = [](std::int64_t aid, const char* titel, const char* datei) {
        return Fundort{aid, titel, 0, datei, 1};
    };
    EXPECT_EQ(fundorte_text({ort(1, "November 2026", "a.csv"), ort(2, "Dezember 2026", "b.csv"),
                             ort(2, "Dezember 2026", "c.csv")}),
              "„November 2026“ (aus „a.csv“) und „Dezember 2026“ (aus „b.csv“, „c.csv“)");
    EXPECT_EQ(fundorte_text({ort(1, "A", "1.csv"), ort(2, "B", "2.csv"), ort(3, "C", "3.csv")}),
              "„A“ (aus „1.csv“), „B“ (aus „2.csv“) und „C“ (aus „3.csv“)");
    EXPECT_EQ(fundorte_text({ort(1, "A", "1.csv"), ort(1, "A", "2.csv"), ort(1, "A", "3.csv"), ort(1, "A", "4.csv"),
                             ort(1, "A", "5.csv")}),
              "„A“ (aus „1.csv“, „2.csv“, „3.csv“ und 2 weiteren)");
}

// ---- Migration ------------------------------------------------------------------------------------

// The issued demo month as version 4 wrote it: every row of every table it had reads the same,
// each position (and removed one) gets the key of its fields, and a statement repeating one of
// its positions is recognised.
TEST(Wiederholung, Version4BekommtVertragsschluessel)
{
    TempOrdner tmp;
    const fs::path pfad = tmp / "provisionen.db";
    fs::copy_file(testhilfe::testdaten("provisionen_v4.db"), pfad);
    const auto inhalt = [](SQLite::Database& db, const std::string& tabelle, const std::vector<std::string>& spalten) {
        std::string liste;
        for (const std::string& s : spalten)
            liste += (liste.empty() ? "quote(" : ", quote(") + s + ")";
        std::string text;
        SQLite::Statement q(db, "SELECT " + liste + " FROM " + tabelle + " ORDER BY " + liste);
        while (q.executeStep()) {
            for (int i = 0; i < q.getColumnCount(); ++i)
                text += q.getColumn(i).getString() + "|";
            text += "\n";
        }
        return text;
    };
    std::map<std::string, std::vector<std::string>> spalten;
    std::map<std::string, std::string> vorher;
    {
        SQLite::Database roh(pfad.string(), SQLite::OPEN_READONLY);
        ASSERT_EQ(roh.execAndGet("SELECT wert FROM meta WHERE schluessel = 'schema_version'").getString(), "4");
        ASSERT_EQ(roh.execAndGet("SELECT count(*) FROM position").getInt(), 270);
        // Every table but meta, whose version moves on.
        SQLite::Statement t(roh, "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'meta'");
        while (t.executeStep()) {
            const std::string name = t.getColumn(0).getString();
            SQLite::Statement c(roh, "SELECT name FROM pragma_table_info(?)");
            c.bind(1, name);
            while (c.executeStep())
                spalten[name].push_back(c.getColumn(0).getString());
            vorher[name] = inhalt(roh, name, spalten[name]);
        }
    }
    std::int64_t aid = 0;
    {
        Datenbank db(pfad);
        SQLite::Database roh(pfad.string(), SQLite::OPEN_READONLY);
        EXPECT_EQ(roh.execAndGet("SELECT wert FROM meta WHERE schluessel = 'schema_version'").getString(), std::to_string(SCHEMA_VERSION));
        for (const auto& [tabelle, alte] : spalten)
            EXPECT_EQ(inhalt(roh, tabelle, alte), vorher[tabelle]) << tabelle;
        EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM position WHERE vertrag IS NULL").getInt(), 0);
        EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM position WHERE wiederholung IS NOT NULL").getInt(), 0);
        // Each file names the periods of its rows.
        SQLite::Statement z(roh, "SELECT dateiname, zeitraeume FROM abrechnung_datei ORDER BY id");
        std::vector<std::string> zeitraeume;
        while (z.executeStep())
            zeitraeume.push_back(z.getColumn(0).getString() + " " + z.getColumn(1).getString());
        EXPECT_EQ(zeitraeume, (std::vector<std::string>{"freenet_2026-12.csv [\"2026.12.01-2026.12.31\"]",
                                                        "vodafone_2026-12.xlsx [\"Lauf 2026-12\"]"}));
        EXPECT_EQ(roh.execAndGet("PRAGMA integrity_check").getString(), "ok");

        // The keys are those of the fields as stored.
        std::map<std::int64_t, std::int64_t> schluessel;
        SQLite::Statement q(roh, "SELECT id, vertrag FROM position");
        while (q.executeStep())
            schluessel[q.getColumn(0).getInt64()] = q.getColumn(1).getInt64();
        aid = db.abrechnungen().front().id;
        const std::vector<PositionsZeile> liste = db.positionen(aid);
        ASSERT_FALSE(liste.empty());
        for (const PositionsZeile& p : liste)
            EXPECT_EQ(schluessel.at(p.id), schluessel_gespeichert(vertragsschluessel(p))) << p.id;

        // A statement repeating the first position in its own period is found.
        const PositionsZeile& erste = liste.front();
        ImportErgebnis e;
        Position r;
        r.anbieter = e.text(erste.anbieter);
        r.zeitraum = e.text(erste.zeitraum);
        for (const PositionsFeld& f : POSITIONS_FELDER)
            if (f.art == FeldArt::Text)
                r.*f.gelesen = e.text(erste.*f.gespeichert);
        if (!erste.datum.empty())
            r.datum = _datum(Zellwert(erste.datum));
        r.betrag_cent = erste.betrag_orig;
        e.positionen.push_back(r);
        const Wiederholungen w = db.wiederholungen(e);
        ASSERT_EQ(w.anzahl(), 1U);
        EXPECT_EQ(w.fundorte.at(0).abrechnung_id, erste.abrechnung_id);
    }
    // Opened again, nothing changes.
    const std::string einmal = testhilfe::lies_datei(pfad);
    { Datenbank wieder(pfad); }
    EXPECT_EQ(testhilfe::lies_datei(pfad), einmal);
}
