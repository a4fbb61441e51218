// Undo steps and the history of a position on real SQLite files: every kind of command undone
// and redone byte for byte, across a restart, a step whose positions are gone, a failing write
// that leaves neither change nor step, and the history of a position touched five times.

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testhilfe.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/money.hpp"

using namespace vardelo;
using testhilfe::TempOrdner;
namespace fs = std::filesystem;

namespace {

// Builds an import result without a real file. The checksum is the first letter of the name 64
// times, so a.csv, b.csv and c.csv get different ones. The identifiers come as pointers to
// literals because a Position keeps views of its texts, whose characters must outlive the result.
// All rows share the type "Aktivierung", so one rule of a dealer covers all of that dealer's rows.
ImportErgebnis datei(const std::string& name, const std::vector<std::pair<const char*, Cent>>& zeilen)
{
    ImportErgebnis e;
    e.datei = name;
    e.sha256 = std::string(64, name[0]);
    e.format = "freenet";
    for (const auto& [kennung, cent] : zeilen) {
        Position p;
        p.anbieter = "freenet";
        p.kennung = kennung;
        p.provisionsart = "Aktivierung";
        p.vorname = "Erika";
        p.name = "Muster";
        p.betrag_cent = cent;
        e.positionen.push_back(p);
    }
    return e;
}

// Everything a command may change, as one text: the positions' payout columns, the removed
// rows, rules and identifiers.
std::string stand(const fs::path& pfad)
{
    // A connection of its own sees committed data only, so a change still held in an open
    // transaction of the store would not show up here.
    SQLite::Database db(pfad, SQLite::OPEN_READONLY);
    std::string text;
    // Each query that returns rows is sorted, so equal states give equal texts. quote() writes
    // NULL as a word; otherwise it would read like an empty text, and an absent percentage or
    // fixed dealer could be mixed up with another value. The steps are left out on purpose of the
    // comparison: undoing and redoing may change them while the payout data has to match.
    for (const char* sql : {
             "SELECT id, datei_id, reihenfolge, betrag_orig, betrag, quote(prozent), manuell, quote(haendler_fest), roh "
             "FROM position ORDER BY id",
             "SELECT id, dateiname, anzahl FROM abrechnung_datei ORDER BY id",
             "SELECT count(*) FROM position_entfernt", "SELECT count(*) FROM datei_entfernt",
             "SELECT haendler_id, provisionsart, prozent FROM regel ORDER BY 1, 2",
             "SELECT haendler_id, anbieter, wert FROM kennung ORDER BY 1, 2, 3"}) {
        SQLite::Statement q(db, sql);
        while (q.executeStep()) {
            for (int i = 0; i < q.getColumnCount(); ++i)
                text += q.getColumn(i).getString() + '|';
            text += '\n';
        }
        // Separates the queries, so a row that left one table cannot be balanced by the same text
        // in the next.
        text += "--\n";
    }
    return text;
}

// The order of the members matters: pfad is built from tmp and db from pfad, and destruction runs
// backwards, so the store is closed before its folder goes away.
struct SchrittTest : ::testing::Test {
    TempOrdner tmp;
    fs::path pfad = tmp / "provisionen.db";
    std::unique_ptr<Datenbank> db = std::make_unique<Datenbank>(pfad);
    std::int64_t a = 0, b = 0, aid = 0, datei_b = 0;
    std::vector<std::int64_t> ids;

    void SetUp() override
    {
        // Identifier 111 belongs to A at 80 percent and 222 to B at 60 percent. Nobody has 999, so
        // the tests have positions without a dealer.
        a = db->haendler_speichern(Haendler{0, "A", "", "", "", 80, true}, {{"freenet", "111"}});
        b = db->haendler_speichern(Haendler{0, "B", "", "", "", 60, true}, {{"freenet", "222"}});
        aid = db->abrechnung_neu("März");
        // Gives ids[0] to ids[5] used below: 10000 and 5000 for A, 2000 for B and 700 for nobody
        // from a.csv, then 3000 for A and 1500 for nobody from b.csv. The payout of ids[0] is
        // therefore 8000, which is 80 percent of 10000.
        db->importieren(aid, datei("a.csv", {{"111", 10000}, {"111", 5000}, {"222", 2000}, {"999", 700}}));
        db->importieren(aid, datei("b.csv", {{"111", 3000}, {"999", 1500}}));
        // b.csv was imported last, so it is the last in the list.
        datei_b = db->dateien(aid).back().id;
        for (const PositionsZeile& p : db->positionen(aid))
            ids.push_back(p.id);
    }
};

} // namespace

TEST_F(SchrittTest, JederBefehlRueckgaengigUndWiederholt)
{
    // The commands take the fixture as a parameter, so the table needs no captures. The names
    // double as the texts of the steps. Their order matters, because each command works on the
    // result of the one before.
    const struct {
        const char* name;
        std::function<void(SchrittTest&)> befehl;
    } befehle[] = {
        {"Betrag", [](SchrittTest& t) { t.db->betrag_setzen(t.ids[0], 1234); }},
        {"Prozent", [](SchrittTest& t) { t.db->prozent_anwenden({t.ids[0], t.ids[1]}, 50, false, Manuell::Prozent); }},
        {"Prozent mit Regel",
         [](SchrittTest& t) {
             // A rule and the amounts that follow from it are written in one step, so a single
             // undo has to take back both.
             t.db->regel_setzen(t.a, "Aktivierung", 70);
             t.db->prozent_anwenden({t.ids[0], t.ids[1]}, 70, false);
         }},
        {"Null", [](SchrittTest& t) { t.db->prozent_anwenden({t.ids[0], t.ids[2]}, 0, true, Manuell::Prozent); }},
        {"Auf Regel", [](SchrittTest& t) { t.db->prozent_anwenden({t.ids[0]}, t.db->prozent_fuer(t.a, "Aktivierung"), true); }},
        {"Neu berechnen, alle", [](SchrittTest& t) { t.db->neu_berechnen(t.aid, true); }},
        {"Fest", [](SchrittTest& t) { t.db->haendler_zuweisen({t.ids[0], t.ids[3]}, t.b); }},
        {"Fest keinem", [](SchrittTest& t) { t.db->haendler_zuweisen({t.ids[1]}, 0); }},
        {"Automatisch", [](SchrittTest& t) { t.db->haendler_zuweisen({t.ids[0], t.ids[3]}, std::nullopt); }},
        {"Kennung",
         [](SchrittTest& t) {
             t.db->kennung_hinzufuegen(t.b, {"freenet", "999"});
             t.db->neu_berechnen(t.aid);
         }},
    };
    // Each command on a state the ones before left: decisions, fixed dealers, hand-set amounts.
    for (const auto& b : befehle) {
        const std::string vorher = stand(pfad);
        {
            // The recording must exist before the first write and be closed with abschliessen()
            // after the last. The block ends it before the state is read.
            SchrittAufnahme s(*db, aid, SchrittArt::Betrag, b.name);
            b.befehl(*this);
            db->touch(aid);
            s.abschliessen();
        }
        const std::string nachher = stand(pfad);
        // Without a real change the comparisons below would pass even if undoing did nothing.
        ASSERT_NE(vorher, nachher) << b.name;
        ASSERT_TRUE(db->rueckgaengig_schritt(aid)) << b.name;
        // Asking for the next step only looks at it; the step is still there for the call of
        // rueckgaengig() below.
        EXPECT_EQ(db->rueckgaengig_schritt(aid)->text, b.name);

        const SchrittErgebnis r = db->rueckgaengig(aid);
        ASSERT_TRUE(r.schritt) << b.name;
        EXPECT_FALSE(r.uebersprungen) << b.name;
        EXPECT_EQ(stand(pfad), vorher) << b.name;
        EXPECT_EQ(db->wiederholen_schritt(aid)->text, b.name);
        db->wiederholen(aid);
        EXPECT_EQ(stand(pfad), nachher) << b.name;
        // And back and forth once more: the swapped values serve both ways.
        db->rueckgaengig(aid);
        EXPECT_EQ(stand(pfad), vorher) << b.name;
        db->wiederholen(aid);
        EXPECT_EQ(stand(pfad), nachher) << b.name;
    }

    // The removal of a file is a step of its own.
    const std::string vorher = stand(pfad);
    // Needs no SchrittAufnahme around it: the step and its text come from the removal itself. Of
    // six positions the two of b.csv go, which leaves four.
    db->datei_entfernen(datei_b);
    const std::string nachher = stand(pfad);
    EXPECT_EQ(db->positionen(aid).size(), 4U);
    EXPECT_EQ(db->rueckgaengig_schritt(aid)->text, "Datei entfernt: b.csv");
    db->rueckgaengig(aid);
    EXPECT_EQ(stand(pfad), vorher);
    EXPECT_EQ(db->dateien(aid).size(), 2U);
    db->wiederholen(aid);
    EXPECT_EQ(stand(pfad), nachher);
    // A later import does not take the removed file's ids, so undoing still brings it back whole.
    db->importieren(aid, datei("c.csv", {{"111", 100}}));
    db->rueckgaengig(aid);
    // Four positions of a.csv, one of c.csv and the two of b.csv that came back make seven. The
    // import in between did not take the place of the removal as the next step to undo.
    EXPECT_EQ(db->positionen(aid).size(), 7U);
    EXPECT_EQ(db->dateien(aid).size(), 3U);

    // Undoing every step, newest first, gives the state of the import (plus c.csv).
    while (db->rueckgaengig_schritt(aid))
        EXPECT_FALSE(db->rueckgaengig(aid).uebersprungen);
    for (const PositionsZeile& p : db->positionen(aid)) {
        EXPECT_EQ(p.manuell, Manuell::Nein) << p.id;
        EXPECT_FALSE(p.haendler_fest) << p.id;
    }
    // The rule and the identifier 999 were added by commands, so they have to be gone along with
    // the payout changes.
    EXPECT_TRUE(db->regeln(a).empty());
    EXPECT_EQ(db->kennungen(b), (std::vector<Kennung>{{"freenet", "222"}}));
}

TEST_F(SchrittTest, NeuerBefehlBeendetDasWiederholenLeererSchrittZaehltNicht)
{
    {
        // Recorded and undone at once, so that there is something to redo which the commands below
        // could destroy.
        SchrittAufnahme s(*db, aid, SchrittArt::Betrag, "eins");
        db->betrag_setzen(ids[0], 1);
        s.abschliessen();
    }
    db->rueckgaengig(aid);
    ASSERT_TRUE(db->wiederholen_schritt(aid));
    // A command that changes nothing keeps what can be redone and leaves no step: no position,
    // the percentage a position has already, automatic for positions that are automatic.
    for (const auto& nichts : std::vector<std::function<void()>>{
             [&] { EXPECT_EQ(db->prozent_anwenden({424242}, 50), 0); },
             [&] { db->prozent_anwenden({ids[1]}, 80); },
             [&] { db->haendler_zuweisen({ids[1], ids[2]}, std::nullopt); },
         }) {
        // The recording is opened and closed as for a real command; whether a step remains depends
        // on what was changed in between, not on the call of abschliessen().
        SchrittAufnahme s(*db, aid, SchrittArt::Betrag, "nichts");
        nichts();
        s.abschliessen();
    }
    EXPECT_TRUE(db->wiederholen_schritt(aid));
    // "eins" is already undone and the empty commands left nothing, so there is no step to undo.
    EXPECT_FALSE(db->rueckgaengig_schritt(aid));
    // A real one ends it.
    {
        SchrittAufnahme s(*db, aid, SchrittArt::Betrag, "zwei");
        db->betrag_setzen(ids[1], 2);
        s.abschliessen();
    }
    EXPECT_FALSE(db->wiederholen_schritt(aid));
    EXPECT_EQ(db->rueckgaengig_schritt(aid)->text, "zwei");
}

TEST_F(SchrittTest, RueckgaengigNachNeustartUndSicherung)
{
    const std::string vorher = stand(pfad);
    {
        SchrittAufnahme s(*db, aid, SchrittArt::Prozent, "Prozent 50 %");
        db->prozent_anwenden(ids, 50, true, Manuell::Prozent);
        s.abschliessen();
    }
    // Made while the step is still there to undo, so the copy holds the state after the command
    // together with its step.
    db->backup(tmp / "sicherung.db");
    // Closes the store before it is opened again. Assigning the new one directly would construct
    // it while the old connection is still open. After this, the step can only come from the file.
    db.reset();
    db = std::make_unique<Datenbank>(pfad);
    EXPECT_EQ(db->rueckgaengig_schritt(aid)->text, "Prozent 50 %");
    db->rueckgaengig(aid);
    EXPECT_EQ(stand(pfad), vorher);
    // The backup carries the steps as well.
    Datenbank kopie(tmp / "sicherung.db");
    ASSERT_TRUE(kopie.rueckgaengig_schritt(aid));
    kopie.rueckgaengig(aid);
    // Compares the first 300 characters, which begin with the rows of the positions and their
    // payouts.
    EXPECT_EQ(stand(tmp / "sicherung.db").substr(0, 300), vorher.substr(0, 300));
}

TEST_F(SchrittTest, SchrittOhneSeinePositionenWirdUebersprungen)
{
    {
        // Touches ids[0], a position of a.csv that survives, so this step can still be undone
        // after the newer one is skipped.
        SchrittAufnahme s(*db, aid, SchrittArt::Betrag, "älter");
        db->betrag_setzen(ids[0], 111);
        s.abschliessen();
    }
    {
        SchrittAufnahme s(*db, aid, SchrittArt::Prozent, "Prozent 0 %");
        // One position of each file: ids[1] stays and ids[4] disappears with b.csv. This is the
        // case in which applying half a step would be possible.
        db->prozent_anwenden({ids[1], ids[4]}, 0, true, Manuell::Prozent);
        s.abschliessen();
    }
    // An older program on another PC removes b.csv the old way: its positions are simply gone.
    {
        // Deleting through plain SQL passes by the store, so no step is recorded for it.
        SQLite::Database roh(pfad, SQLite::OPEN_READWRITE);
        roh.exec("DELETE FROM position WHERE datei_id = " + std::to_string(datei_b));
    }
    // Taken after the deletion, because the skipped undo must leave exactly this state, including
    // the zero payout of ids[1].
    const std::string vorher = stand(pfad);
    const SchrittErgebnis r = db->rueckgaengig(aid);
    EXPECT_TRUE(r.uebersprungen);
    EXPECT_EQ(r.schritt->text, "Prozent 0 %");
    EXPECT_EQ(stand(pfad), vorher) << "nothing applied halfway";
    // The next one is the step before.
    EXPECT_EQ(db->rueckgaengig_schritt(aid)->text, "älter");
    EXPECT_FALSE(db->rueckgaengig(aid).uebersprungen);
    // Back from 111 to the payout of the import, 80 percent of 10000.
    EXPECT_EQ(db->positionen(aid)[0].betrag, 8000);
}

TEST_F(SchrittTest, FehlschlagHinterlaesstWederAenderungNochSchritt)
{
    const std::string vorher = stand(pfad);
    // Counts through a separate connection, so the number is that of committed steps.
    const auto zaehle_schritte = [&] {
        SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
        return roh.execAndGet("SELECT count(*) FROM schritt").getInt();
    };
    // The step's record fails, then the change itself: both times nothing at all stays.
    for (const char* ausloeser :
         {"CREATE TRIGGER kaputt BEFORE INSERT ON schritt_position BEGIN SELECT RAISE(ABORT, 'kaputt'); END",
          "CREATE TRIGGER kaputt BEFORE UPDATE ON position BEGIN SELECT RAISE(ABORT, 'kaputt'); END"}) {
        {
            // The block closes this connection before the command runs. Both triggers abort with
            // an SQL error, which arrives as SQLite::Exception.
            SQLite::Database roh(pfad, SQLite::OPEN_READWRITE);
            roh.exec(ausloeser);
        }
        // The rule is written first and meets neither trigger, so it shows whether earlier writes
        // of the same step are rolled back too; stand() includes the rules. The exception leaves
        // the block before abschliessen() is reached.
        EXPECT_THROW(
            {
                SchrittAufnahme s(*db, aid, SchrittArt::Prozent, "Prozent 50 %");
                db->regel_setzen(a, "Aktivierung", 50);
                db->prozent_anwenden(ids, 50, true);
                s.abschliessen();
            },
            SQLite::Exception);
        EXPECT_EQ(stand(pfad), vorher) << ausloeser;
        EXPECT_EQ(zaehle_schritte(), 0) << ausloeser;
        // Both rounds create a trigger of the same name, so it has to go before the next one, and
        // before the write after the loop.
        SQLite::Database roh(pfad, SQLite::OPEN_READWRITE);
        roh.exec("DROP TRIGGER kaputt");
    }
    // The store is usable afterwards: no transaction was left open.
    db->betrag_setzen(ids[0], 5);
    EXPECT_EQ(db->positionen(aid)[0].betrag, 5);
}

TEST_F(SchrittTest, VerlaufEinerPositionMitFuenfBefehlen)
{
    const std::int64_t p = ids[0];
    // Each call makes one step of its own, and the text given here is what the history shows as
    // its entry.
    const auto befehl = [&](const char* text, const std::function<void()>& f) {
        SchrittAufnahme s(*db, aid, SchrittArt::Betrag, text);
        f();
        s.abschliessen();
    };
    // The amounts of this position, from 10000 in the file: 8000 on import, 5000 at 50 percent,
    // 1234 by hand, then 0. Fixing dealer B keeps the 0, because that percentage was a decision of
    // the user. Recalculating with true drops the decision but keeps the dealer, which gives B's
    // 60 percent, 6000.
    befehl("Prozent 50 % (Regel gemerkt)", [&] {
        db->regel_setzen(a, "Aktivierung", 50);
        db->prozent_anwenden({p}, 50);
    });
    befehl("Betrag von Hand", [&] { db->betrag_setzen(p, 1234); });
    befehl("0 € – nicht auszahlen", [&] { db->prozent_anwenden({p}, 0, true, Manuell::Prozent); });
    befehl("Händler fest: B", [&] { db->haendler_zuweisen({p}, b); });
    befehl("Neu berechnet", [&] { db->neu_berechnen(aid, true); });
    // A step that did not touch it, and one undone: neither is part of its history.
    befehl("anderer", [&] { db->betrag_setzen(ids[1], 1); });
    befehl("zurückgenommen", [&] { db->betrag_setzen(p, 99); });
    db->rueckgaengig(aid);

    const std::vector<VerlaufZeile> v = db->verlauf(p);
    // The import and five commands. The step for ids[1] and the undone one would make it eight.
    ASSERT_EQ(v.size(), 6U);
    // Each entry's amount before equals the amount after of the entry above it; the import has
    // none before it.
    const struct {
        const char* was;
        std::optional<Cent> vorher;
        Cent nachher;
        std::int64_t haendler;
    } erwartet[] = {
        {"Import", std::nullopt, 8000, a},
        {"Prozent 50 % (Regel gemerkt)", 8000, 5000, a},
        {"Betrag von Hand", 5000, 1234, a},
        {"0 € – nicht auszahlen", 1234, 0, a},
        {"Händler fest: B", 0, 0, b},
        {"Neu berechnet", 0, 6000, b},
    };
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].was, erwartet[i].was) << i;
        EXPECT_EQ(v[i].betrag_vorher, erwartet[i].vorher) << i;
        EXPECT_EQ(v[i].betrag_nachher, erwartet[i].nachher) << i;
        EXPECT_EQ(v[i].haendler_id, erwartet[i].haendler) << i;
        EXPECT_FALSE(v[i].zeit.empty()) << i;
    }
    EXPECT_EQ(v[3].manuell_nachher, Manuell::Prozent);
    EXPECT_EQ(v[2].manuell_nachher, Manuell::Betrag);
    EXPECT_EQ(v[4].haendler_fest_nachher, b);
    // An id that does not exist gives an empty history, not an error.
    EXPECT_TRUE(db->verlauf(424242).empty());
}

namespace vardelo {
// Readable failures for the comparisons of payout states below.
void PrintTo(const SchrittStand& s, std::ostream* os)
{
    *os << "{" << s.position_id << ": " << s.betrag << ", " << (s.prozent ? std::to_string(*s.prozent) : "NULL")
        << ", " << static_cast<int>(s.manuell) << ", " << (s.haendler_fest ? std::to_string(*s.haendler_fest) : "NULL")
        << "}";
}
} // namespace vardelo

namespace {

// Every position's payout state as the store delivers it.
std::map<std::int64_t, SchrittStand> zustaende(Datenbank& db, std::int64_t aid)
{
    // Keyed by id, so two snapshots can be compared with == whatever order the store delivers, and
    // single positions can be looked up.
    std::map<std::int64_t, SchrittStand> z;
    for (const PositionsZeile& p : db.positionen(aid, false))
        z[p.id] = SchrittStand{p.id, p.betrag, p.prozent, p.manuell, p.haendler_fest, p.ursprung_id};
    return z;
}

} // namespace

// Each writing operation, alone and combined, on a settlement that holds decisions of the user
// already: its step holds exactly the positions whose state changed, undoing gives back every
// position's exact state before, redoing the exact state after.
TEST_F(SchrittTest, JedeSchreibendeOperationGenauRueckgaengig)
{
    // The base state: an amount typed by hand, a percentage of the user, a fixed dealer.
    db->betrag_setzen(ids[1], 4321);
    db->prozent_anwenden({ids[2]}, 30, true, Manuell::Prozent);
    db->haendler_zuweisen({ids[4]}, b);
    // The snapshot covers positions only, so rules and identifiers are kept beside it; some of the
    // commands change nothing else but them.
    const std::map<std::int64_t, SchrittStand> basis = zustaende(*db, aid);
    const auto regeln_a = db->regeln(a);
    const auto kennungen_b = db->kennungen(b);

    // Unlike the table of the first test, each command here starts from the same base state, so a
    // case can be added or moved without affecting the others.
    const struct {
        const char* name;
        SchrittArt art;
        std::function<void(SchrittTest&)> befehl;
    } faelle[] = {
        {"Betrag", SchrittArt::Betrag, [](SchrittTest& t) { t.db->betrag_setzen(t.ids[0], 1234); }},
        {"Betrag auf Prozent des Nutzers", SchrittArt::Betrag, [](SchrittTest& t) { t.db->betrag_setzen(t.ids[2], 99); }},
        {"Prozent ohne Entscheidungen", SchrittArt::Prozent,
         [](SchrittTest& t) { t.db->prozent_anwenden(t.ids, 50, false); }},
        {"Null auf alle", SchrittArt::Null,
         [](SchrittTest& t) { t.db->prozent_anwenden(t.ids, 0, true, Manuell::Prozent); }},
        {"Prozent doppelt, eine schon so", SchrittArt::Prozent,
         [](SchrittTest& t) { t.db->prozent_anwenden({t.ids[0], t.ids[0], t.ids[3]}, 80); }},
        {"Fest mit Entscheidung", SchrittArt::Fest,
         [](SchrittTest& t) { t.db->haendler_zuweisen({t.ids[0], t.ids[1], t.ids[3]}, t.b); }},
        {"Automatisch", SchrittArt::Fest,
         [](SchrittTest& t) { t.db->haendler_zuweisen({t.ids[4], t.ids[5]}, std::nullopt); }},
        {"Fest keinem", SchrittArt::Fest, [](SchrittTest& t) { t.db->haendler_zuweisen({t.ids[0]}, 0); }},
        {"Regel und neu berechnen", SchrittArt::Prozent,
         [](SchrittTest& t) {
             t.db->regel_setzen(t.a, "Aktivierung", 55);
             t.db->neu_berechnen(t.aid);
         }},
        {"Neu berechnen, alle", SchrittArt::NeuBerechnen, [](SchrittTest& t) { t.db->neu_berechnen(t.aid, true); }},
        {"Kennung und neu berechnen", SchrittArt::Kennung,
         [](SchrittTest& t) {
             t.db->kennung_hinzufuegen(t.b, {"freenet", "999"});
             t.db->neu_berechnen(t.aid);
         }},
        {"Nur Regel", SchrittArt::Regel, [](SchrittTest& t) { t.db->regel_setzen(t.a, "Aktivierung", 40); }},
        // Two writes of one position in one step: the state before the first is the one kept.
        {"Fest, dann Betrag", SchrittArt::Fest,
         [](SchrittTest& t) {
             t.db->haendler_zuweisen({t.ids[0]}, t.b);
             t.db->betrag_setzen(t.ids[0], 7);
             t.db->prozent_anwenden({t.ids[0]}, 20, true, Manuell::Prozent);
         }},
    };
    // Reads the positions kept for the newest step, which is the one with the highest id. They are
    // sorted because the expected list comes from a map and is in ascending order as well.
    const auto gemerkt = [&] {
        SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
        SQLite::Statement q(roh, "SELECT position_id FROM schritt_position WHERE schritt_id = "
                                 "(SELECT max(id) FROM schritt) ORDER BY 1");
        std::vector<std::int64_t> ids;
        while (q.executeStep())
            ids.push_back(q.getColumn(0).getInt64());
        return ids;
    };
    for (const auto& f : faelle) {
        // Confirms that the case before was taken back completely. An ASSERT, since everything
        // below compares with the base.
        ASSERT_EQ(zustaende(*db, aid), basis) << f.name;
        {
            SchrittAufnahme s(*db, aid, f.art, f.name);
            f.befehl(*this);
            s.abschliessen();
        }
        const std::map<std::int64_t, SchrittStand> nachher = zustaende(*db, aid);
        ASSERT_EQ(db->rueckgaengig_schritt(aid)->text, f.name);
        EXPECT_EQ(db->rueckgaengig_schritt(aid)->art, f.art) << f.name;
        // The expected list is worked out from the two snapshots, not written by hand. Recording a
        // position that was named in the command but did not change fails just like forgetting one
        // that did.
        std::vector<std::int64_t> geaendert;
        for (const auto& [id, z] : nachher)
            if (basis.at(id) != z)
                geaendert.push_back(id);
        EXPECT_EQ(gemerkt(), geaendert) << f.name;

        // Two rounds, because undoing and redoing work on the same stored values: a mistake in
        // what the first round puts back would only show in the second.
        for (int runde = 0; runde < 2; ++runde) {
            const SchrittErgebnis r = db->rueckgaengig(aid);
            ASSERT_TRUE(r.schritt) << f.name;
            EXPECT_FALSE(r.uebersprungen) << f.name;
            EXPECT_EQ(zustaende(*db, aid), basis) << f.name;
            // The result reports the state each position has now, after the undo, and not the one
            // it was taken from. The redo below is held to the same rule.
            for (const SchrittStand& p : r.positionen)
                EXPECT_EQ(p, basis.at(p.position_id)) << f.name;
            EXPECT_EQ(db->regeln(a), regeln_a) << f.name;
            EXPECT_EQ(db->kennungen(b), kennungen_b) << f.name;
            const SchrittErgebnis w = db->wiederholen(aid);
            ASSERT_TRUE(w.schritt) << f.name;
            EXPECT_EQ(zustaende(*db, aid), nachher) << f.name;
            for (const SchrittStand& p : w.positionen)
                EXPECT_EQ(p, nachher.at(p.position_id)) << f.name;
        }
        // The rounds end with a redo, so one more undo returns to the base for the next case.
        db->rueckgaengig(aid);
    }
}

// The kinds are stored under the same keys as ever: files of earlier versions stay readable,
// and a kind of a later version still undoes.
TEST(SchrittArtTest, SchluesselBleibenUndAlteDateienLesen)
{
    // The keys are written out because they are stored in users' files: renaming an enumerator is
    // harmless, changing a key is not.
    const struct {
        SchrittArt art;
        const char* schluessel;
    } arten[] = {
        {SchrittArt::Betrag, "betrag"}, {SchrittArt::Prozent, "prozent"},
        {SchrittArt::Null, "null"},     {SchrittArt::Regel, "regel"},
        {SchrittArt::NeuBerechnen, "neu_berechnen"}, {SchrittArt::Fest, "fest"},
        {SchrittArt::Kennung, "kennung"}, {SchrittArt::Datei, "datei"},
    };
    // Collects the display texts; the size check after the loop fails if two kinds share one.
    std::set<std::string_view> texte;
    for (const auto& f : arten) {
        EXPECT_EQ(schritt_art_schluessel(f.art), f.schluessel);
        EXPECT_EQ(schritt_art_aus(f.schluessel), f.art) << f.schluessel;
        EXPECT_FALSE(schritt_art_text(f.art).empty()) << f.schluessel;
        texte.insert(schritt_art_text(f.art));
    }
    EXPECT_EQ(texte.size(), std::size(arten));
    // The lookup is exact, with upper and lower case told apart, and reports an unknown key as
    // nullopt.
    EXPECT_EQ(schritt_art_aus("Betrag"), std::nullopt);
    EXPECT_EQ(schritt_art_aus(""), std::nullopt);

    TempOrdner tmp;
    const fs::path pfad = tmp / "provisionen.db";
    std::int64_t aid = 0;
    std::int64_t pid = 0;
    {
        Datenbank db(pfad);
        aid = db.abrechnung_neu("März");
        db.importieren(aid, datei("a.csv", {{"999", 1000}, {"999", 2000}}));
        pid = db.positionen(aid)[0].id;
        // What a command writes: the key of its kind.
        for (const auto& f : arten) {
            // The key also serves as the text of the step, so the query below can compare the two
            // columns of a row without a second table.
            SchrittAufnahme s(db, aid, f.art, f.schluessel);
            // The amount differs from round to round, since a command that changes nothing would
            // leave no step and its kind would go unchecked.
            db.betrag_setzen(pid, 100 + static_cast<int>(f.art));
            s.abschliessen();
        }
    }
    {
        SQLite::Database roh(pfad, SQLite::OPEN_READWRITE);
        SQLite::Statement q(roh, "SELECT art, text FROM schritt ORDER BY id");
        while (q.executeStep())
            EXPECT_EQ(q.getColumn(0).getString(), q.getColumn(1).getString());
        // Steps as an earlier version wrote them, the newest of a kind this one does not know.
        roh.exec("DELETE FROM schritt_position");
        // Goes after the rows of schritt_position, which refer to it by schritt_id. With both
        // tables empty, the ids 1 and 2 are free for the rows inserted next.
        roh.exec("DELETE FROM schritt");
        roh.exec(fmt::format("INSERT INTO schritt (id, abrechnung_id, zeit, art, text) VALUES "
                             "(1, {0}, '2025-03-01 10:00:00', 'fest', 'Händler fest: keiner'), "
                             "(2, {0}, '2025-03-01 10:01:00', 'gutschrift', 'Gutschrift')",
                             aid));
        // Each row holds the state from before its step: 1000 at 100 percent for the first, 555
        // with dealer 0 for the second. The update after it sets the position to 7, the state the
        // second step is meant to have left.
        roh.exec(fmt::format("INSERT INTO schritt_position (schritt_id, position_id, betrag, prozent, manuell, haendler_fest) VALUES (1, {0}, 1000, 100.0, 0, NULL), "
                             "(2, {0}, 555, NULL, 1, 0)",
                             pid));
        roh.exec(fmt::format("UPDATE position SET betrag = 7, prozent = NULL, manuell = 1, haendler_fest = 0 "
                             "WHERE id = {}",
                             pid));
    }
    Datenbank db(pfad);
    ASSERT_TRUE(db.rueckgaengig_schritt(aid));
    // The key "gutschrift" is unknown to the lookup, yet the step is listed, under the kind
    // NeuBerechnen, and can be undone.
    EXPECT_EQ(db.rueckgaengig_schritt(aid)->art, SchrittArt::NeuBerechnen);
    db.rueckgaengig(aid);
    // The second step brings back the 555 from its row; undoing the first then gives 1000 at 100
    // percent with no fixed dealer.
    EXPECT_EQ(db.positionen(aid)[0].betrag, 555);
    const std::optional<SchrittZeile> alt = db.rueckgaengig_schritt(aid);
    ASSERT_TRUE(alt);
    EXPECT_EQ(alt->art, SchrittArt::Fest);
    EXPECT_EQ(alt->text, "Händler fest: keiner");
    db.rueckgaengig(aid);
    const PositionsZeile p = db.positionen(aid)[0];
    EXPECT_EQ(p.betrag, 1000);
    EXPECT_EQ(p.prozent, 100.0);
    EXPECT_EQ(p.manuell, Manuell::Nein);
    EXPECT_FALSE(p.haendler_fest);
    // Redoing the first step has to return the 555 that its undo replaced, although the inserted
    // row held just the 1000: the undo stored the replaced state in its place.
    db.wiederholen(aid);
    EXPECT_EQ(db.positionen(aid)[0].betrag, 555);
    // Dealer 0 means fixed to nobody and differs from an empty value, which means the dealer is
    // found automatically.
    EXPECT_EQ(db.positionen(aid)[0].haendler_fest, 0);
}
