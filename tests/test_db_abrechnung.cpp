// Settlements, imported files and positions on real SQLite files: numbering, matching, the
// payout operations, removal, nothing half-stored, and a process killed in the middle of an
// import.

#include <chrono>
#include <cmath>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testhilfe.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/money.hpp"

using namespace vardelo;
using testhilfe::lies_datei;
using testhilfe::TempOrdner;
namespace fs = std::filesystem;

namespace {

// A position whose texts are kept in e.
Position position(ImportErgebnis& e, const std::string& anbieter, const std::string& kennung,
                  Cent cent, const std::string& name = "Kunde", const std::string& art = "Neuvertrag")
{
    // The literals live for the whole program and are assigned directly, while the texts that
    // arrive as parameters go through e.text.
    Position p;
    p.anbieter = e.text(anbieter);
    p.zeitraum = "03/2025";
    p.provisionsart = e.text(art);
    p.kennung = e.text(kennung);
    p.datum = Datum{2025, 3, 5};
    p.rufnummer = "0171 1234567";
    p.imei = "350000000000001";
    p.geraet = "Telefon X";
    p.vorname = "Erika";
    p.name = e.text(name);
    p.tarif = "Tarif M";
    p.betrag_cent = cent;
    p.netz = "D2";
    p.dienst = "Sprache";
    p.aktionscode = "AK1";
    p.quelle = "liste.csv";
    // The amount in the raw row is whole euros by integer division, so 1000 and 1001 cents both
    // give "Betrag": 10. The braces with std::int64_t make it an integer value in the JSON.
    p.roh = e.roh(roh_json({{"Händler", kennung}, {"Betrag", std::int64_t{cent / 100}}, {"Datum", Datum{2025, 3, 5}},
                      {"_blatt", std::string("Tabelle1")}}));
    return p;
}

// A statement file of n freenet positions with the identifier "F1" and 10,00 € each.
ImportErgebnis datei(const std::string& name, int n, const std::string& kennung = "F1")
{
    ImportErgebnis e;
    e.datei = name;
    // The checksum is the first letter of the name 64 times, so "a.csv" and "b.csv" count as
    // different contents, and two files whose names start alike count as the same one, whatever
    // their positions are.
    e.sha256 = std::string(64, name.empty() ? '0' : name[0]);
    e.format = "freenet";
    // The amounts rise by one cent per position: n = 3 gives 1000, 1001 and 1002. The expected
    // payouts in the tests rest on these values.
    for (int i = 0; i < n; ++i)
        e.positionen.push_back(position(e, "freenet", kennung, 1000 + i));
    return e;
}

std::vector<std::int64_t> nummern(const std::vector<PositionsZeile>& liste)
{
    // Keeps the order of the list, so a comparison with reihe checks the sorting as well as the
    // numbers.
    std::vector<std::int64_t> aus;
    for (const auto& p : liste)
        aus.push_back(p.reihenfolge);
    return aus;
}

std::vector<std::int64_t> reihe(std::int64_t von, std::int64_t bis)
{
    // Both ends are included: reihe(11, 20) has ten entries.
    std::vector<std::int64_t> aus;
    for (std::int64_t i = von; i <= bis; ++i)
        aus.push_back(i);
    return aus;
}

int zaehle(const fs::path& pfad, const std::string& sql)
{
    // A connection of its own sees only what has been committed, so the count shows what is really
    // stored and not what the Datenbank object holds.
    SQLite::Database db(pfad, SQLite::OPEN_READONLY);
    return db.execAndGet(sql).getInt();
}

void sql(const fs::path& pfad, const std::string& text)
{
    // Changes the file past the Datenbank object, through a second connection that is closed again
    // on return. exec accepts several statements in one text, which the trigger setup needs.
    SQLite::Database db(pfad, SQLite::OPEN_READWRITE);
    db.exec(text);
}

bool frei_zum_schreiben(const fs::path& pfad)
{
    // BEGIN IMMEDIATE asks for the write lock at once and fails while another connection holds it.
    // tryExec returns the error code instead of throwing, so the ROLLBACK does no harm when no
    // transaction was begun.
    SQLite::Database andere(pfad, SQLite::OPEN_READWRITE);
    const bool frei = andere.tryExec("BEGIN IMMEDIATE") == SQLITE_OK;
    andere.tryExec("ROLLBACK");
    return frei;
}

Haendler haendler_namens(const std::string& name, double prozent)
{
    Haendler h;
    h.name = name;
    h.standard_prozent = prozent;
    return h;
}

const PositionsZeile& mit_id(const std::vector<PositionsZeile>& liste, std::int64_t id)
{
    // The result refers into liste and is valid only as long as that list lives; a list passed as
    // a temporary ends with the full expression.
    for (const auto& p : liste)
        if (p.id == id)
            return p;
    // An id that is not there ends the test with an exception instead of comparing against some
    // other row.
    throw std::runtime_error("keine Position " + std::to_string(id));
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder
// and an empty database.
class AbrechnungTest : public ::testing::Test {
protected:
    // The order of the members matters: pfad needs tmp, and db needs pfad. Destruction runs the
    // other way round, so the database is closed before the folder object goes.
    TempOrdner tmp;
    fs::path pfad = tmp / "provisionen.db";
    Datenbank db{pfad};
};

} // namespace

TEST_F(AbrechnungTest, ImportSpeichertAlleFelderUndNumeriertWeiter)
{
    const std::int64_t a = db.haendler_speichern(haendler_namens("A", 80), {{"freenet", "F1"}});
    db.regel_setzen(a, "Bonus", 50);
    const std::int64_t abr = db.abrechnung_neu("März 2025");
    // A stamp far in the past makes the later comparison of geaendert independent of how fast the
    // test runs; without it both stamps could be the same.
    sql(pfad, "UPDATE abrechnung SET geaendert = '2000-01-01 00:00:00'");

    ImportErgebnis erste = datei("a.csv", 2);
    // The second position is changed in a copy and put back with setzen: another commission type,
    // to hit the 50 % rule, and no date.
    Position zweite = erste.positionen[1];
    zweite.provisionsart = "Bonus";
    zweite.datum.reset();
    erste.positionen.setzen(1, zweite);
    // No dealer has this identifier, so the position must stay unassigned although a rule for
    // "Bonus" exists; that rule belongs to dealer A alone.
    erste.positionen.push_back(position(erste, "vodafone", "VO-fremd", 333, "Kunde", "Bonus"));
    EXPECT_EQ(db.importieren(abr, erste), 3);
    EXPECT_EQ(db.importieren(abr, datei("b.csv", 2)), 2);

    const auto liste = db.positionen(abr);
    ASSERT_EQ(liste.size(), 5u);
    EXPECT_EQ(nummern(liste), reihe(1, 5));
    const PositionsZeile& p = liste[0];
    EXPECT_EQ(p.abrechnung_id, abr);
    EXPECT_EQ(p.anbieter, "freenet");
    EXPECT_EQ(p.zeitraum, "03/2025");
    EXPECT_EQ(p.provisionsart, "Neuvertrag");
    EXPECT_EQ(p.kennung, "F1");
    EXPECT_EQ(p.datum, "2025-03-05");
    EXPECT_EQ(p.rufnummer, "0171 1234567");
    EXPECT_EQ(p.imei, "350000000000001");
    EXPECT_EQ(p.geraet, "Telefon X");
    EXPECT_EQ(p.vorname, "Erika");
    EXPECT_EQ(p.name, "Kunde");
    EXPECT_EQ(p.tarif, "Tarif M");
    EXPECT_EQ(p.netz, "D2");
    EXPECT_EQ(p.dienst, "Sprache");
    EXPECT_EQ(p.aktionscode, "AK1");
    EXPECT_EQ(p.quelle, "liste.csv");
    EXPECT_EQ(p.roh, R"({"Händler": "F1", "Betrag": 10, "Datum": "2025-03-05", "_blatt": "Tabelle1"})");
    EXPECT_EQ(p.haendler_fest, std::nullopt);
    EXPECT_FALSE(p.von_hand());
    EXPECT_EQ(p.haendler_id, a);
    // By the dealer's standard percentage, his rule, and 100 % for no dealer.
    EXPECT_EQ(p.betrag_orig, 1000);
    EXPECT_EQ(p.betrag, 800);
    EXPECT_EQ(p.prozent, 80.0);
    // 50 % of 1001 is 500.5 cents. The expected value comes from apply_percent, so the test
    // follows the rounding used there and does not fix one itself.
    EXPECT_EQ(liste[1].betrag, apply_percent(1001, 50));
    EXPECT_EQ(liste[1].prozent, 50.0);
    // A missing date is read back as an empty text, while the column itself holds NULL.
    EXPECT_EQ(liste[1].datum, "");
    EXPECT_EQ(zaehle(pfad, "SELECT count(*) FROM position WHERE datum IS NULL"), 1);
    EXPECT_EQ(liste[2].haendler_id, UNZUGEORDNET);
    EXPECT_EQ(liste[2].betrag, 333);
    EXPECT_EQ(liste[2].prozent, 100.0);

    const auto dateien = db.dateien(abr);
    ASSERT_EQ(dateien.size(), 2u);
    EXPECT_EQ(dateien[0].dateiname, "a.csv");
    EXPECT_EQ(dateien[0].anzahl, 3);
    EXPECT_EQ(dateien[0].sha256, std::string(64, 'a'));
    EXPECT_EQ(dateien[0].format, "freenet");
    EXPECT_EQ(dateien[1].dateiname, "b.csv");
    // Numbers 1 to 3 come from a.csv, so index 4 is the second position of b.csv.
    EXPECT_EQ(liste[4].datei_id, dateien[1].id);

    const auto uebersicht = db.abrechnungen();
    ASSERT_EQ(uebersicht.size(), 1u);
    EXPECT_EQ(uebersicht[0].anzahl, 5);
    EXPECT_EQ(uebersicht[0].titel, "März 2025");
    ASSERT_TRUE(uebersicht[0].dateien);
    // The joined file names are accepted in either order.
    EXPECT_TRUE(*uebersicht[0].dateien == "a.csv, b.csv" || *uebersicht[0].dateien == "b.csv, a.csv");
    EXPECT_NE(uebersicht[0].geaendert, "2000-01-01 00:00:00");
}

TEST_F(AbrechnungTest, NumerierungNachEntfernenEinerDatei)
{
    // A new file continues after the highest number still present, not after the count. Without B,
    // 1 to 10 remain and C gets 11 to 20 again. Without A, 11 to 20 remain and C gets 21 to 30;
    // counting the ten rows would give 11 and collide.
    const struct {
        const char* entfernt;
        std::vector<std::int64_t> erwartet;
    } faelle[] = {
        {"B", [] { auto v = reihe(1, 10); auto c = reihe(11, 20); v.insert(v.end(), c.begin(), c.end()); return v; }()},
        {"A", [] { auto v = reihe(11, 30); return v; }()},
    };
    for (const auto& f : faelle) {
        // Both cases run in the same database, each in a settlement of its own.
        const std::int64_t abr = db.abrechnung_neu(f.entfernt);
        db.importieren(abr, datei("A", 10));
        db.importieren(abr, datei("B", 10));
        const auto dateien = db.dateien(abr);
        db.datei_entfernen(std::string(f.entfernt) == "A" ? dateien[0].id : dateien[1].id);
        db.importieren(abr, datei("C", 10));
        EXPECT_EQ(nummern(db.positionen(abr)), f.erwartet) << "ohne " << f.entfernt;
    }
    // Every settlement numbers on its own.
    const std::int64_t leer = db.abrechnung_neu("leer");
    db.importieren(leer, datei("D", 2));
    EXPECT_EQ(nummern(db.positionen(leer)), reihe(1, 2));
}

TEST_F(AbrechnungTest, DieselbeDateiZweimal)
{
    const std::int64_t abr = db.abrechnung_neu("Januar");
    const std::int64_t andere = db.abrechnung_neu("Februar");
    // A checksum that was never stored gives an empty list, not an error.
    EXPECT_TRUE(db.datei_schon_importiert(std::string(64, 'x')).empty());
    db.importieren(abr, datei("x.csv", 3));
    // The import itself does not refuse a repeated file; datei_schon_importiert only tells the
    // caller about it.
    db.importieren(abr, datei("x.csv", 3));
    EXPECT_EQ(db.dateien(abr).size(), 2u);
    EXPECT_EQ(db.positionen(abr).size(), 6u);
    // There is one title per stored file, not per settlement, so "Januar" appears twice.
    EXPECT_EQ(db.datei_schon_importiert(std::string(64, 'x')),
              (std::vector<std::string>{"Januar", "Januar"}));
    // One position instead of three, but the same checksum: the search goes by the checksum alone
    // and across all settlements.
    db.importieren(andere, datei("x.csv", 1));
    EXPECT_EQ(db.datei_schon_importiert(std::string(64, 'x')).size(), 3u);
    EXPECT_TRUE(db.datei_schon_importiert(std::string(64, 'y')).empty());
}

TEST_F(AbrechnungTest, HaendlerNachDemImportUndNeuBerechnen)
{
    const std::int64_t abr = db.abrechnung_neu("März");
    // No dealer has "F7" yet, so the positions are stored unassigned at 100 %.
    db.importieren(abr, datei("a.csv", 4, "F7"));
    for (const auto& p : db.positionen(abr)) {
        EXPECT_EQ(p.haendler_id, UNZUGEORDNET);
        EXPECT_EQ(p.betrag, p.betrag_orig);
        EXPECT_EQ(p.prozent, 100.0);
    }
    const std::int64_t neu = db.haendler_speichern(haendler_namens("Neu", 75), {{"freenet", "F7"}});
    // The dealer follows from the identifier as soon as it is saved, while amount and percentage
    // are stored values that stay at the state of the import.
    for (const auto& p : db.positionen(abr)) {
        EXPECT_EQ(p.haendler_id, neu);
        EXPECT_EQ(p.betrag, p.betrag_orig);  // the amounts follow only by recalculation
    }
    EXPECT_EQ(db.neu_berechnen(abr), 4);
    for (const auto& p : db.positionen(abr)) {
        EXPECT_EQ(p.betrag, apply_percent(p.betrag_orig, 75));
        EXPECT_EQ(p.prozent, 75.0);
    }
    // Only changed positions are written: a trigger counts the row updates.
    sql(pfad, "CREATE TABLE schreibzaehler (n INTEGER); INSERT INTO schreibzaehler VALUES (0); "
              "CREATE TRIGGER zaehlen AFTER UPDATE ON position "
              "BEGIN UPDATE schreibzaehler SET n = n + 1; END");
    // The return value alone could be 0 although rows were rewritten with the same values; the
    // trigger's counter shows that no UPDATE ran.
    EXPECT_EQ(db.neu_berechnen(abr), 0);
    db.regel_setzen(neu, "Neuvertrag", 75);  // same percentage, same amounts
    EXPECT_EQ(db.neu_berechnen(abr), 0);
    EXPECT_EQ(zaehle(pfad, "SELECT n FROM schreibzaehler"), 0);
    db.regel_setzen(neu, "Neuvertrag", 50);
    EXPECT_EQ(db.neu_berechnen(abr), 4);
    EXPECT_EQ(zaehle(pfad, "SELECT n FROM schreibzaehler"), 4);
    // A stored NULL percentage always counts as different.
    sql(pfad, "UPDATE position SET prozent = NULL WHERE reihenfolge = 1");
    // The amount already matches the 50 % rule here, so it is the missing percentage alone that
    // causes the write.
    EXPECT_EQ(db.neu_berechnen(abr), 1);
}

TEST_F(AbrechnungTest, HandBetraegeUndProzentAnwenden)
{
    const std::int64_t a = db.haendler_speichern(haendler_namens("A", 50), {{"freenet", "F1"}});
    (void)a;
    const std::int64_t abr = db.abrechnung_neu("März");
    db.importieren(abr, datei("a.csv", 3));
    auto liste = db.positionen(abr);
    const std::int64_t hand = liste[0].id;
    // Setting an amount by hand removes the percentage, since the amount no longer comes from one.
    db.betrag_setzen(hand, 12345);
    liste = db.positionen(abr);
    EXPECT_TRUE(liste[0].von_hand());
    EXPECT_EQ(liste[0].betrag, 12345);
    EXPECT_EQ(liste[0].prozent, std::nullopt);

    // Without the flag the hand-set amount survives.
    EXPECT_EQ(db.neu_berechnen(abr), 0);
    EXPECT_EQ(mit_id(db.positionen(abr), hand).betrag, 12345);

    // prozent_anwenden: hand-set skipped without the flag; unknown ids and repeats count once.
    EXPECT_EQ(db.prozent_anwenden({hand, liste[1].id, liste[1].id, 999999}, 0, false), 1);
    liste = db.positionen(abr);
    EXPECT_EQ(liste[0].betrag, 12345);
    EXPECT_EQ(liste[1].betrag, 0);
    EXPECT_EQ(liste[1].prozent, 0.0);
    // The applied percentage is replaced by the rule at the next recalculation.
    EXPECT_EQ(db.neu_berechnen(abr), 1);
    EXPECT_EQ(mit_id(db.positionen(abr), liste[1].id).betrag, apply_percent(1001, 50));

    // Without a third argument hand-set amounts are included: the position takes the percentage
    // and loses its mark.
    EXPECT_EQ(db.prozent_anwenden({hand}, 33.3), 1);
    liste = db.positionen(abr);
    EXPECT_FALSE(liste[0].von_hand());
    EXPECT_EQ(liste[0].betrag, apply_percent(1000, 33.3));

    // With the flag neu_berechnen recomputes a hand-set amount and clears the flag.
    db.betrag_setzen(hand, 1);
    // The other two positions already stand at 50 %, so only the hand-set one is counted.
    EXPECT_EQ(db.neu_berechnen(abr, true), 1);
    const PositionsZeile& p = mit_id(db.positionen(abr), hand);
    EXPECT_FALSE(p.von_hand());
    EXPECT_EQ(p.betrag, 500);
    EXPECT_EQ(p.prozent, 50.0);

    // Even a hand-set amount equal to the rule's counts: it becomes computed again.
    db.betrag_setzen(hand, 500);
    EXPECT_EQ(db.neu_berechnen(abr, true), 1);
    // A percentage that is not a number is refused with an exception before it can reach an
    // amount.
    EXPECT_THROW(db.prozent_anwenden({hand}, std::nan("")), UngueltigerWert);
}

// A zero payout and a percentage the user chose stay through every recomputation that another
// change causes; only an explicit include ends them.
TEST_F(AbrechnungTest, EntscheidungenUeberlebenNeuberechnungen)
{
    const std::int64_t a = db.haendler_speichern(haendler_namens("A", 80), {{"freenet", "F1"}});
    const std::int64_t b = db.haendler_speichern(haendler_namens("B", 60), {});
    const std::int64_t abr = db.abrechnung_neu("März");
    db.importieren(abr, datei("a.csv", 4));
    const auto start = db.positionen(abr);
    // Each of the four positions has one role, with original amounts of 1000, 1001, 1002 and 1003
    // cents: paid at zero, at a chosen 50 %, by the rule, and with an amount set by hand.
    const std::int64_t null = start[0].id, fuenfzig = start[1].id, regel = start[2].id, hand = start[3].id;
    // Manuell::Prozent records the percentage as the user's decision; this mark is what protects
    // it from later recalculations.
    EXPECT_EQ(db.prozent_anwenden({null}, 0, true, Manuell::Prozent), 1);
    EXPECT_EQ(db.prozent_anwenden({fuenfzig}, 50, true, Manuell::Prozent), 1);
    db.betrag_setzen(hand, 4711);

    // The user's four payouts, and that of the rule position for A's percentage p.
    const auto pruefen = [&](double p, const char* schritt) {
        const auto liste = db.positionen(abr);
        EXPECT_EQ(mit_id(liste, null).betrag, 0) << schritt;
        EXPECT_EQ(mit_id(liste, null).prozent, 0.0) << schritt;
        EXPECT_EQ(mit_id(liste, null).manuell, Manuell::Prozent) << schritt;
        EXPECT_EQ(mit_id(liste, fuenfzig).betrag, apply_percent(1001, 50)) << schritt;
        EXPECT_EQ(mit_id(liste, fuenfzig).manuell, Manuell::Prozent) << schritt;
        EXPECT_EQ(mit_id(liste, hand).betrag, 4711) << schritt;
        EXPECT_EQ(mit_id(liste, hand).manuell, Manuell::Betrag) << schritt;
        EXPECT_EQ(mit_id(liste, regel).betrag, apply_percent(1002, p)) << schritt;
        EXPECT_EQ(mit_id(liste, regel).manuell, Manuell::Nein) << schritt;
    };
    pruefen(80, "angewandt");
    EXPECT_EQ(db.neu_berechnen(abr), 0);
    pruefen(80, "neu berechnet");

    // The dealer's percentage changes and the settlement is recomputed, as after the dealer dialog.
    db.haendler_speichern(Haendler{a, "A", "", "", "", 70, true}, {{"freenet", "F1"}});
    EXPECT_EQ(db.neu_berechnen(abr), 1);
    pruefen(70, "Händler geändert");
    // A rule for the commission type, likewise.
    db.regel_setzen(a, "Neuvertrag", 90);
    // The rule for the type goes before the dealer's standard of 70 %, so 1002 cents are now paid
    // at 90 %. Only the rule position changes.
    EXPECT_EQ(db.neu_berechnen(abr), 1);
    pruefen(90, "Regel");
    // Fixed to another dealer and back: the decisions go with the positions.
    db.haendler_zuweisen({null, fuenfzig, hand}, b);
    EXPECT_EQ(mit_id(db.positionen(abr), null).haendler_id, b);
    db.haendler_zuweisen({null, fuenfzig, hand}, std::nullopt);
    pruefen(90, "fest zugewiesen und zurück");
    // A later import leaves the earlier positions alone.
    db.importieren(abr, datei("b.csv", 2));
    pruefen(90, "Import");
    // A percentage applied without the include: the decisions stay, the rule position takes it.
    EXPECT_EQ(db.prozent_anwenden({null, fuenfzig, hand, regel}, 40, false), 1);
    pruefen(40, "Prozent ohne Überschreiben");

    // "Auf Regel zurücksetzen" ends a decision: the rule's percentage, computed again.
    EXPECT_EQ(db.prozent_anwenden({null}, db.prozent_fuer(a, "Neuvertrag"), true), 1);
    EXPECT_EQ(mit_id(db.positionen(abr), null).manuell, Manuell::Nein);
    EXPECT_EQ(mit_id(db.positionen(abr), null).betrag, apply_percent(1000, 90));
    // "Ja, alle" ends the rest.
    EXPECT_EQ(db.neu_berechnen(abr, true), 3);
    for (const PositionsZeile& p : db.positionen(abr)) {
        EXPECT_EQ(p.manuell, Manuell::Nein) << p.id;
        EXPECT_EQ(p.betrag, apply_percent(p.betrag_orig, 90)) << p.id;
    }
}

TEST_F(AbrechnungTest, FesteZuordnungNullUndZurueckZurAutomatik)
{
    const std::int64_t a = db.haendler_speichern(haendler_namens("A", 80), {{"freenet", "F1"}});
    const std::int64_t b = db.haendler_speichern(haendler_namens("B", 60), {});
    db.regel_setzen(b, "Neuvertrag", 40);
    const std::int64_t abr = db.abrechnung_neu("März");
    db.importieren(abr, datei("a.csv", 3));
    auto liste = db.positionen(abr);
    const std::int64_t p0 = liste[0].id, p1 = liste[1].id, p2 = liste[2].id;
    db.betrag_setzen(p2, 77);
    db.prozent_anwenden({p1}, 10);

    // Fixed to no dealer: unassigned despite the identifier, recomputed at 100 %.
    db.haendler_zuweisen({p0, p1, p2, 424242}, 0);
    liste = db.positionen(abr);
    for (const auto& p : liste) {
        EXPECT_EQ(p.haendler_fest, 0);
        EXPECT_EQ(p.haendler_id, UNZUGEORDNET);
    }
    EXPECT_EQ(mit_id(liste, p0).betrag, 1000);
    // The 10 % applied before was not marked as a decision, so the reassignment replaces it.
    EXPECT_EQ(mit_id(liste, p1).betrag, 1001);
    EXPECT_EQ(mit_id(liste, p1).prozent, 100.0);
    EXPECT_EQ(mit_id(liste, p2).betrag, 77);  // hand-set keeps its amount
    EXPECT_TRUE(mit_id(liste, p2).von_hand());

    // Fixed to B: his rule for the commission type.
    db.haendler_zuweisen({p0}, b);
    EXPECT_EQ(mit_id(db.positionen(abr), p0).haendler_id, b);
    // 40 % of 1000 by B's rule; his standard percentage would give 600.
    EXPECT_EQ(mit_id(db.positionen(abr), p0).betrag, 400);

    // Back to automatic: the identifier decides again, amounts by A's percentage.
    db.haendler_zuweisen({p0, p1, p2}, std::nullopt);
    liste = db.positionen(abr);
    for (const auto& p : liste) {
        EXPECT_EQ(p.haendler_fest, std::nullopt);
        EXPECT_EQ(p.haendler_id, a);
    }
    EXPECT_EQ(mit_id(liste, p0).betrag, 800);
    EXPECT_EQ(mit_id(liste, p0).prozent, 80.0);
    EXPECT_EQ(mit_id(liste, p2).betrag, 77);

    // A fixed assignment to a dealer deleted later counts as no dealer.
    db.haendler_zuweisen({p0}, b);
    db.haendler_loeschen(b);
    // Deleting the dealer leaves the stored assignment as it is; only the dealer worked out from
    // it becomes UNZUGEORDNET. The identifier F1 does not step in, although A still has it.
    EXPECT_EQ(mit_id(db.positionen(abr), p0).haendler_fest, b);
    EXPECT_EQ(mit_id(db.positionen(abr), p0).haendler_id, UNZUGEORDNET);
}

TEST_F(AbrechnungTest, DateiEntfernenUndAbrechnungLoeschen)
{
    const std::int64_t abr = db.abrechnung_neu("März");
    const std::int64_t andere = db.abrechnung_neu("April");
    db.importieren(abr, datei("a.csv", 3));
    db.importieren(abr, datei("b.csv", 4));
    db.importieren(andere, datei("c.csv", 5));
    sql(pfad, "UPDATE abrechnung SET geaendert = '2000-01-01 00:00:00'");

    const auto dateien = db.dateien(abr);
    db.datei_entfernen(dateien[0].id);
    // An id that does not exist changes nothing and raises no error.
    db.datei_entfernen(987654);
    const auto liste = db.positionen(abr);
    ASSERT_EQ(liste.size(), 4u);
    for (const auto& p : liste)
        EXPECT_EQ(p.datei_id, dateien[1].id);
    EXPECT_EQ(db.dateien(abr).size(), 1u);
    // Unlike an import, removing a file leaves the settlement's change stamp alone.
    EXPECT_EQ(db.abrechnung(abr)->geaendert, "2000-01-01 00:00:00");

    db.abrechnung_loeschen(abr);
    EXPECT_EQ(db.abrechnung(abr), std::nullopt);
    EXPECT_TRUE(db.positionen(abr).empty());
    EXPECT_TRUE(db.dateien(abr).empty());
    // Counted over the whole table, because rows left behind by the deleted settlement would not
    // show up in a query by settlement. Only April's five positions and its one file may remain.
    EXPECT_EQ(zaehle(pfad, "SELECT count(*) FROM position"), 5);
    EXPECT_EQ(zaehle(pfad, "SELECT count(*) FROM abrechnung_datei"), 1);
    EXPECT_EQ(db.positionen(andere).size(), 5u);
    EXPECT_EQ(db.abrechnungen().size(), 1u);
}

TEST_F(AbrechnungTest, AbrechnungenAnlegenUmbenennenTouchUndReihenfolge)
{
    const std::int64_t a = db.abrechnung_neu("Januar");
    const std::int64_t b = db.abrechnung_neu("Februar");
    const std::int64_t c = db.abrechnung_neu("März");
    const auto zeile = db.abrechnung(a);
    ASSERT_TRUE(zeile);
    EXPECT_EQ(zeile->titel, "Januar");
    EXPECT_EQ(zeile->erstellt, zeile->geaendert);
    EXPECT_EQ(zeile->notiz, "");
    EXPECT_EQ(db.abrechnung(999), std::nullopt);

    // The id becomes the day: 1, 2 and 3 give 2020-01-01 to 2020-01-03. This works for
    // single-digit ids, which a new database hands out first. The list must then come newest
    // first.
    sql(pfad, "UPDATE abrechnung SET geaendert = '2020-01-0' || id || ' 00:00:00'");
    std::vector<std::int64_t> ids;
    for (const auto& z : db.abrechnungen())
        ids.push_back(z.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{c, b, a}));
    EXPECT_EQ(db.abrechnungen()[0].anzahl, 0);
    // A settlement without files has no value here, not an empty text.
    EXPECT_EQ(db.abrechnungen()[0].dateien, std::nullopt);

    db.touch(a);
    EXPECT_EQ(db.abrechnungen()[0].id, a);
    db.abrechnung_umbenennen(b, "Februar (korrigiert)");
    EXPECT_EQ(db.abrechnungen()[0].id, b);
    EXPECT_EQ(db.abrechnung(b)->titel, "Februar (korrigiert)");
    // geaendert stood in 2020 after the UPDATE above, so equal years show that renaming has moved
    // it to the present.
    EXPECT_EQ(db.abrechnung(b)->erstellt.substr(0, 4), db.abrechnung(b)->geaendert.substr(0, 4));
    db.touch(999);  // changes nothing
    EXPECT_EQ(db.abrechnungen().size(), 3u);
}

TEST_F(AbrechnungTest, LeistungszeitraumSetzenUndLesen)
{
    const std::int64_t a = db.abrechnung_neu("November 2026");
    EXPECT_EQ(db.abrechnung(a)->leistung_von, std::nullopt);
    EXPECT_EQ(db.abrechnung(a)->leistung_bis, std::nullopt);
    sql(pfad, "UPDATE abrechnung SET geaendert = '2020-01-01 00:00:00'");
    db.leistungszeitraum_setzen(a, "2026-11-01", "2026-11-30");
    EXPECT_EQ(db.abrechnung(a)->leistung_von, "2026-11-01");
    EXPECT_EQ(db.abrechnung(a)->leistung_bis, "2026-11-30");
    // The overview list carries the period too, not just the single settlement.
    EXPECT_EQ(db.abrechnungen().at(0).leistung_bis, "2026-11-30");
    EXPECT_NE(db.abrechnung(a)->geaendert, "2020-01-01 00:00:00");
    // An end before the start, or no date, is refused and the period stays.
    EXPECT_THROW(db.leistungszeitraum_setzen(a, "2026-11-30", "2026-11-01"), UngueltigerWert);
    EXPECT_THROW(db.leistungszeitraum_setzen(a, "November", std::nullopt), UngueltigerWert);
    EXPECT_EQ(db.abrechnung(a)->leistung_von, "2026-11-01");
    // Two empty values clear a period that was set.
    db.leistungszeitraum_setzen(a, std::nullopt, std::nullopt);
    EXPECT_EQ(db.abrechnung(a)->leistung_von, std::nullopt);
}

TEST_F(AbrechnungTest, NichtsWirdHalbGespeichert)
{
    const std::int64_t abr = db.abrechnung_neu("März");
    db.importieren(abr, datei("a.csv", 3));
    sql(pfad, "UPDATE abrechnung SET geaendert = '2000-01-01 00:00:00'");
    // Comparing the file byte by byte also catches leftovers that no query of the test would look
    // for.
    const std::string vorher = lies_datei(pfad);

    // Into a settlement that does not exist: the foreign key refuses, nothing is stored.
    EXPECT_THROW(db.importieren(abr + 100, datei("b.csv", 5)), SQLite::Exception);
    EXPECT_EQ(lies_datei(pfad), vorher);

    // A failure in the middle of a multi-position write: the trigger refuses the fifth insert.
    sql(pfad, "CREATE TRIGGER abbruch BEFORE INSERT ON position "
              "WHEN (SELECT count(*) FROM position) >= 3 + 4 "
              "BEGIN SELECT RAISE(ABORT, 'Testabbruch'); END");
    // Creating the trigger changes the file itself, so a new copy is needed for the comparison.
    const std::string mit_trigger = lies_datei(pfad);
    // The message is checked as well, so that an error with another cause does not pass for the
    // intended one.
    try {
        db.importieren(abr, datei("b.csv", 50));
        ADD_FAILURE() << "kein Fehler";
    } catch (const SQLite::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Testabbruch"), std::string::npos);
    }
    EXPECT_EQ(lies_datei(pfad), mit_trigger);
    EXPECT_EQ(db.dateien(abr).size(), 1u);
    EXPECT_EQ(db.positionen(abr).size(), 3u);
    EXPECT_EQ(db.abrechnung(abr)->geaendert, "2000-01-01 00:00:00");
    // A transaction left open after the error would keep the write lock and block every other
    // connection.
    EXPECT_TRUE(frei_zum_schreiben(pfad));
    // The trigger must go before the next step, which creates one of the same name.
    sql(pfad, "DROP TRIGGER abbruch");

    // A recalculation failing at its second write changes none of the positions.
    const std::int64_t h = db.haendler_speichern(haendler_namens("A", 50), {{"freenet", "F1"}});
    (void)h;
    // Only the row with the highest id is refused, and only when an UPDATE names the column
    // betrag. Rows written before it must be undone.
    sql(pfad, "CREATE TRIGGER abbruch BEFORE UPDATE OF betrag ON position "
              "WHEN NEW.id = (SELECT max(id) FROM position) "
              "BEGIN SELECT RAISE(ABORT, 'Testabbruch'); END");
    EXPECT_THROW(db.neu_berechnen(abr), SQLite::Exception);
    // The import ran before dealer A existed, so every stored amount still equals the original;
    // one at 50 % would be a leftover of the failed run.
    for (const auto& p : db.positionen(abr))
        EXPECT_EQ(p.betrag, p.betrag_orig);
    EXPECT_THROW(db.prozent_anwenden({1, 2, 3}, 10), SQLite::Exception);
    for (const auto& p : db.positionen(abr))
        EXPECT_EQ(p.prozent, 100.0);

    // haendler_zuweisen: the amounts fail, and the fixed assignments go with them (one
    // transaction: an assignment never stands without its amounts, nor without its undo step).
    EXPECT_THROW(db.haendler_zuweisen({1, 2, 3}, 0), SQLite::Exception);
    for (const auto& p : db.positionen(abr)) {
        EXPECT_EQ(p.haendler_fest, std::nullopt);
        EXPECT_EQ(p.prozent, 100.0);
    }
    EXPECT_TRUE(frei_zum_schreiben(pfad));
}

// A child process imports a large statement and is killed in the middle of the transaction.
// Afterwards the file is intact and holds either the whole file or none of it.
TEST(Absturz, AbgebrochenerImportHinterlaesstAllesOderNichts)
{
    // Large enough that the transaction is still running when the signal arrives.
    constexpr int ANZAHL = 200000;
    // With 0 ms the kill must hit the open transaction; with 150 ms it may come earlier or later
    // than the commit, and both outcomes are accepted.
    for (const int verzoegerung_ms : {0, 150}) {
        TempOrdner tmp;
        const fs::path pfad = tmp / "provisionen.db";
        std::int64_t abr = 0;
        {
            // The block closes the database before fork, because an SQLite connection must not be
            // carried into a child process.
            Datenbank db(pfad);
            db.haendler_speichern(haendler_namens("A", 80), {{"freenet", "F1"}});
            abr = db.abrechnung_neu("Groß");
            db.importieren(abr, datei("vorher.csv", 10));
        }
        // SQLite puts its rollback journal next to the database under this name while a write
        // transaction runs.
        const fs::path journal = tmp / "provisionen.db-journal";

        const pid_t kind = fork();
        ASSERT_GE(kind, 0);
        if (kind == 0) {
            // No exception may leave the child, or it would go on running the test program as a
            // second copy. _exit also skips the exit handlers and output buffers inherited from
            // the parent.
            try {
                Datenbank db(pfad);
                db.importieren(abr, datei("gross.csv", ANZAHL));
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        // The journal appears with the transaction's first write.
        bool gesehen = false;
        // Waits at least 60 seconds in all: 120000 rounds of 500 microseconds.
        for (int i = 0; i < 120000 && !gesehen; ++i) {
            gesehen = fs::exists(journal);
            if (!gesehen)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(verzoegerung_ms));
        // Kill and waitpid come before the assertion, so a failed test leaves no child behind.
        kill(kind, SIGKILL);
        int status = 0;
        waitpid(kind, &status, 0);
        ASSERT_TRUE(gesehen);
        // False when the child had already ended by itself before the signal came.
        const bool mitten_drin = WIFSIGNALED(status);
        if (verzoegerung_ms == 0) {
            EXPECT_TRUE(mitten_drin && fs::exists(journal)) << "nicht mitten in der Transaktion";
        }

        // Opened with write access first, so that SQLite can roll back from a journal left behind;
        // the read-only connection below could not do that.
        Datenbank db(pfad);
        {
            SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
            EXPECT_EQ(roh.execAndGet("PRAGMA integrity_check").getString(), "ok");
        }
        const auto liste = db.positionen(abr);
        const auto dateien = db.dateien(abr);
        // 10 positions are the state before the import, 200010 the state after it; any number
        // between them would be a half-stored file.
        if (liste.size() == 10u) {
            EXPECT_EQ(dateien.size(), 1u);
        } else {
            EXPECT_EQ(liste.size(), 10u + ANZAHL);
            EXPECT_EQ(dateien.size(), 2u);
            // If the child was killed with its journal still there, the transaction was not
            // finished, so the whole file cannot be present.
            EXPECT_FALSE(mitten_drin && verzoegerung_ms == 0);
        }
        // The data store writes again as usual.
        EXPECT_EQ(db.importieren(abr, datei("danach.csv", 2)), 2);
    }
}
