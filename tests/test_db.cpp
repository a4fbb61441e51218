// The database file (opening, schema, migration, backup, restore, transactions) and the dealer
// operations with the matcher, on real SQLite files in temporary folders.

#include <map>
#include <regex>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "testhilfe.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/db/intern.hpp"
#include "vardelo/db/transaktion.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/money.hpp"

using namespace vardelo;
using testhilfe::lies_datei;
using testhilfe::schreibe_datei;
using testhilfe::TempOrdner;
namespace fs = std::filesystem;

namespace {

// The schema of files written before fixed assignments existed.
constexpr const char* SCHEMA_V1 = R"sql(
CREATE TABLE meta (schluessel TEXT PRIMARY KEY, wert TEXT);
CREATE TABLE haendler (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    ansprechpartner TEXT DEFAULT '', email TEXT DEFAULT '', notiz TEXT DEFAULT '',
    standard_prozent REAL NOT NULL DEFAULT 100, aktiv INTEGER NOT NULL DEFAULT 1);
CREATE TABLE kennung (id INTEGER PRIMARY KEY,
    haendler_id INTEGER NOT NULL REFERENCES haendler(id) ON DELETE CASCADE,
    anbieter TEXT NOT NULL, wert TEXT NOT NULL, UNIQUE (anbieter, wert));
CREATE TABLE regel (id INTEGER PRIMARY KEY,
    haendler_id INTEGER NOT NULL REFERENCES haendler(id) ON DELETE CASCADE,
    provisionsart TEXT NOT NULL, prozent REAL NOT NULL, UNIQUE (haendler_id, provisionsart));
CREATE TABLE abrechnung (id INTEGER PRIMARY KEY, titel TEXT NOT NULL, erstellt TEXT NOT NULL,
    geaendert TEXT NOT NULL, notiz TEXT DEFAULT '');
CREATE TABLE abrechnung_datei (id INTEGER PRIMARY KEY,
    abrechnung_id INTEGER NOT NULL REFERENCES abrechnung(id) ON DELETE CASCADE,
    dateiname TEXT NOT NULL, sha256 TEXT NOT NULL, format TEXT NOT NULL,
    importiert TEXT NOT NULL, anzahl INTEGER NOT NULL);
CREATE TABLE position (id INTEGER PRIMARY KEY,
    abrechnung_id INTEGER NOT NULL REFERENCES abrechnung(id) ON DELETE CASCADE,
    datei_id INTEGER REFERENCES abrechnung_datei(id) ON DELETE CASCADE,
    reihenfolge INTEGER NOT NULL, anbieter TEXT NOT NULL, zeitraum TEXT, provisionsart TEXT,
    kennung TEXT, datum TEXT, rufnummer TEXT, imei TEXT, geraet TEXT, vorname TEXT, name TEXT,
    tarif TEXT, netz TEXT, dienst TEXT, aktionscode TEXT, quelle TEXT,
    betrag_orig INTEGER NOT NULL, betrag INTEGER NOT NULL, prozent REAL,
    manuell INTEGER NOT NULL DEFAULT 0, roh TEXT);
CREATE INDEX ix_position_abr ON position(abrechnung_id);
INSERT INTO meta VALUES ('schema_version', '1');
INSERT INTO abrechnung VALUES (1, 'Januar', '2025-01-31 10:00:00', '2025-01-31 10:00:00', '');
INSERT INTO position (abrechnung_id, reihenfolge, anbieter, betrag_orig, betrag, prozent)
    VALUES (1, 1, 'freenet', 1000, 800, 80), (1, 2, 'vodafone', 500, 500, 100);
)sql";

// The first 24 names are the position columns of SCHEMA_V1 in the same order, haendler_fest is the
// 25th, and the rest came later. The comparison is by vector, so order counts: a new column
// belongs at the end, where ALTER TABLE ADD COLUMN puts it, or fresh and migrated files would no
// longer match the same list.
const std::vector<std::string> POSITION_SPALTEN = {
    "id", "abrechnung_id", "datei_id", "reihenfolge", "anbieter", "zeitraum", "provisionsart",
    "kennung", "datum", "rufnummer", "imei", "geraet", "vorname", "name", "tarif", "netz",
    "dienst", "aktionscode", "quelle", "betrag_orig", "betrag", "prozent", "manuell", "roh",
    "haendler_fest", "gutschrift_id", "haendler_abgerechnet", "vertrag", "wiederholung", "ursprung_id"};

// The first seven names are the columns of SCHEMA_V1, the twelve after them the master data added
// later. As with the positions, fresh and migrated files are held against this one list, so the
// order here is part of the expectation.
const std::vector<std::string> HAENDLER_SPALTEN = {
    "id", "name", "ansprechpartner", "email", "notiz", "standard_prozent", "aktiv", "strasse", "plz", "ort",
    "land", "telefon", "steuernummer", "ust_idnr", "kleinunternehmer", "iban", "bic", "kontoinhaber",
    "gutschriftverfahren"};

std::vector<std::string> spalten(SQLite::Database& db, const std::string& tabelle)
{
    SQLite::Statement q(db, "SELECT name FROM pragma_table_info(?)");
    q.bind(1, tabelle);
    std::vector<std::string> namen;
    while (q.executeStep())
        namen.push_back(q.getColumn(0).getString());
    return namen;
}

// The version is stored as text, so the tests compare it with "9" and not with a number. Without
// the row in meta, execAndGet throws, because there is no result row to read from.
std::string schema_version(SQLite::Database& db)
{
    return db.execAndGet("SELECT wert FROM meta WHERE schluessel = 'schema_version'").getString();
}

// Counts over a read-only connection of its own, so it sees what is committed in the file and not
// what the store under test believes. The table name is joined into the SQL because an identifier
// cannot be bound; callers pass literals.
int zaehle(const fs::path& pfad, const std::string& tabelle)
{
    SQLite::Database db(pfad, SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT count(*) FROM " + tabelle).getInt();
}

// The message of the exception that f throws as E, or "(kein Fehler)".
template <typename E, typename F>
std::string fehler_von(F&& f)
{
    // Catches E alone. An exception of another type leaves the function and fails the calling
    // test, so a match on the message also proves the type that was thrown.
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    // The fixed text contains none of the fragments the callers search for, so a call that
    // unexpectedly succeeds fails their expectation and shows this text in the output.
    return "(kein Fehler)";
}

// True when another connection can take the write lock at once: the data store holds no
// transaction open.
bool frei_zum_schreiben(const fs::path& pfad)
{
    // This connection sets no busy timeout, so a lock held elsewhere is reported at once instead
    // of being waited for.
    SQLite::Database andere(pfad, SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE asks for the write lock right away, where a plain BEGIN would wait for the
    // first write and succeed even beside another writer. tryExec hands back the result code, so a
    // busy file gives false and no exception.
    const bool frei = andere.tryExec("BEGIN IMMEDIATE") == SQLITE_OK;
    // Gives the lock back if it was taken. After a failed BEGIN there is nothing to roll back;
    // tryExec then returns an error code, which is ignored on purpose.
    andere.tryExec("ROLLBACK");
    return frei;
}

// Builds a dealer whose id is left at its default, which haendler_speichern takes as a new dealer.
// To change a stored one, the tests set the id themselves or start from what db.haendler returns.
Haendler haendler_namens(const std::string& name, double prozent = 100.0, bool aktiv = true)
{
    Haendler h;
    h.name = name;
    h.standard_prozent = prozent;
    h.aktiv = aktiv;
    return h;
}

} // namespace

// ---- File, schema, migration ----

TEST(DatenbankDatei, NeueDateiHatDasGanzeSchema)
{
    TempOrdner tmp;
    // None of the three folders exists yet, so the constructor has to create the whole chain
    // before SQLite can create the file.
    const fs::path pfad = tmp / "neu/unter/ordner/provisionen.db";
    {
        Datenbank db(pfad);
        EXPECT_EQ(db.path(), pfad);
    }
    // The store is closed by now, and the checks read the file through plain SQLite. They
    // therefore describe what is on disk and do not depend on the store's own queries.
    SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
    // Seven tables of the data, the undo steps with their positions, the removed files, the
    // issued documents with their positions, files and number series, and the payment runs with
    // their transfers and documents, the search index with its four tables of FTS5, and the
    // dealers' creditor accounts given by hand.
    EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM sqlite_master WHERE type = 'table'").getInt(), 24);
    EXPECT_TRUE(roh.execAndGet("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                               "AND name = 'ix_position_abr' AND tbl_name = 'position'")
                    .getInt() == 1);
    EXPECT_EQ(schema_version(roh), "9");
    EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM meta").getInt(), 1);
    EXPECT_EQ(spalten(roh, "position"), POSITION_SPALTEN);
    // SQLite fixes the page size when the first page is written; a later change needs a VACUUM.
    // The size therefore has to be set before the first table is created, and this check fails if
    // that order is turned round.
    EXPECT_EQ(roh.execAndGet("PRAGMA page_size").getInt(), 16384);
    EXPECT_EQ(spalten(roh, "haendler"), HAENDLER_SPALTEN);
    // Positions of a removed file wait in this table until the removal is undone. The equal column
    // list makes sure that no field of a position lacks a place there, so a column added to
    // position must be added here as well.
    EXPECT_EQ(spalten(roh, "position_entfernt"), POSITION_SPALTEN);
    // The defaults of a dealer inserted with its name alone.
    SQLite::Database rw(pfad, SQLite::OPEN_READWRITE);
    rw.exec("INSERT INTO haendler (name) VALUES ('X')");
    SQLite::Statement q(rw, "SELECT ansprechpartner, email, notiz, standard_prozent, aktiv "
                            "FROM haendler");
    // ASSERT instead of EXPECT: without a row the getColumn calls below would throw and hide the
    // real cause.
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn(0).getString(), "");
    EXPECT_EQ(q.getColumn(3).getDouble(), 100.0);
    EXPECT_EQ(q.getColumn(4).getInt(), 1);
}

TEST(DatenbankDatei, Version1WirdMigriertUndErneutesOeffnenAendertNichts)
{
    TempOrdner tmp;
    const fs::path pfad = tmp / "alt.db";
    {
        SQLite::Database alt(pfad, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The script also inserts one settlement with two positions, so the migration runs over
        // real rows and not just over empty tables.
        alt.exec(SCHEMA_V1);
    }
    { Datenbank db(pfad); }
    {
        SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
        // The same list as for a new file: after the migration, old and new files cannot be told
        // apart by their position columns.
        EXPECT_EQ(spalten(roh, "position"), POSITION_SPALTEN);
        EXPECT_EQ(schema_version(roh), "9");
        EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM position WHERE haendler_fest IS NULL")
                      .getInt(),
                  2);
        // 800 + 500 from the two positions of the script; adding columns must leave the amounts
        // alone.
        EXPECT_EQ(roh.execAndGet("SELECT sum(betrag) FROM position").getInt(), 1300);
        EXPECT_EQ(roh.execAndGet("PRAGMA page_size").getInt(), 4096);  // existing files keep theirs
    }
    // SQLite raises a change counter in the file header with a write transaction. Comparing the
    // bytes therefore also catches a reopening that writes the same values again, which a
    // comparison of the rows would miss.
    const std::string vorher = lies_datei(pfad);
    { Datenbank db(pfad); }
    { Datenbank db(pfad); }
    EXPECT_EQ(lies_datei(pfad), vorher);
}

// A file of version 2: a dealer at 80 % on freenet 111, a settlement with a computed position,
// an amount typed by hand, a zero payout ("nicht auszahlen"), a percentage chosen with F4 and a
// zero commission at 0 % by rule (nothing to decide there).
TEST(DatenbankDatei, Version2WirdMigriertNullAuszahlungenBleibenEntscheidungen)
{
    TempOrdner tmp;
    const fs::path pfad = tmp / "v2.db";
    {
        SQLite::Database alt(pfad, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        alt.exec(SCHEMA_V1);
        // Version 2 is version 1 plus haendler_fest. The dealer's rule is 80 %, so row 1 (1000 to
        // 800) follows it and row 5 (1000 to 500) does not. Rows 3 and 4 hold 0 % on an amount
        // that is not zero, which no rule of this dealer gives, so a person must have decided it.
        // Row 6 also holds 0 %, but on an amount of zero.
        alt.exec("ALTER TABLE position ADD COLUMN haendler_fest INTEGER;"
                 "UPDATE meta SET wert = '2' WHERE schluessel = 'schema_version';"
                 "DELETE FROM position;"
                 "INSERT INTO haendler (id, name, standard_prozent) VALUES (1, 'Müller', 80);"
                 "INSERT INTO kennung (haendler_id, anbieter, wert) VALUES (1, 'freenet', '111');"
                 "INSERT INTO position (id, abrechnung_id, reihenfolge, anbieter, kennung, "
                 "provisionsart, betrag_orig, betrag, prozent, manuell, haendler_fest) VALUES "
                 "(1, 1, 1, 'freenet', '111', 'A', 1000, 800, 80, 0, NULL),"
                 "(2, 1, 2, 'freenet', '111', 'A', 1000, 1234, NULL, 1, NULL),"
                 "(3, 1, 3, 'freenet', '111', 'A', 1000, 0, 0, 0, NULL),"
                 "(4, 1, 4, 'freenet', '111', 'A', -500, 0, 0, 0, 1),"
                 "(5, 1, 5, 'freenet', '111', 'A', 1000, 500, 50, 0, NULL),"
                 "(6, 1, 6, 'freenet', '111', 'A', 0, 0, 0, 0, NULL);");
    }
    Datenbank db(pfad);
    {
        // Read over a second connection while db is still open: the new version must be committed
        // when the constructor returns, not when the store is closed.
        SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
        EXPECT_EQ(schema_version(roh), "9");
    }
    // What the migration must make of each of the six rows, listed in the order of reihenfolge,
    // because the loop below compares by index.
    const struct {
        std::int64_t id;
        std::int64_t betrag;
        Manuell manuell;
    } erwartet[] = {
        {1, 800, Manuell::Nein},     {2, 1234, Manuell::Betrag},
        {3, 0, Manuell::Prozent},    {4, 0, Manuell::Prozent},  // zero payouts: decisions now
        {5, 500, Manuell::Nein},     {6, 0, Manuell::Nein},     // F4 of old cannot be told from a rule
    };
    const std::vector<PositionsZeile> vorher = db.positionen(1);
    // The loop indexes both lists with the same i, so a different length has to end the test here.
    ASSERT_EQ(vorher.size(), std::size(erwartet));
    for (std::size_t i = 0; i < vorher.size(); ++i) {
        EXPECT_EQ(vorher[i].id, erwartet[i].id);
        EXPECT_EQ(vorher[i].betrag, erwartet[i].betrag) << "every amount kept";
        EXPECT_EQ(vorher[i].manuell, erwartet[i].manuell) << vorher[i].id;
    }
    // A recomputation caused by a change elsewhere pays the zeros no more.
    EXPECT_EQ(db.neu_berechnen(1), 2);  // position 5 back to the rule, 6 takes its 80 %
    // The return value 2 above counts changed positions, not changed amounts. Position 5 goes from
    // 500 at 50 % to 1000 × 80 % = 800. Position 6 keeps the amount 0, but its percentage changes
    // from 0 to 80. Positions 3 and 4 are decisions by now and stay at 0.
    const std::vector<PositionsZeile> nachher = db.positionen(1);
    EXPECT_EQ(nachher[2].betrag, 0);
    EXPECT_EQ(nachher[3].betrag, 0);
    EXPECT_EQ(nachher[4].betrag, 800);

    // Opened again: the migration does not run twice over the user's later choices.
    db.prozent_anwenden({3}, 80);
    // Position 3 has just been given 80 %, which is what its dealer's rule says, so it no longer
    // counts as set by hand. Index 2 after reopening is that same position: it must still read
    // Nein and not be turned back into a decision.
    db.close();
    Datenbank wieder(pfad);
    EXPECT_EQ(wieder.positionen(1)[2].manuell, Manuell::Nein);
}

// A file the previous version wrote itself: its demo settlement, then "Auszahlung 0 €" for two
// positions and 50 % without a rule for two more, through that version's own store.
TEST(DatenbankDatei, DateiDerVorigenVersionBehaeltJedenBetrag)
{
    TempOrdner tmp;
    const fs::path pfad = tmp / "provisionen.db";
    // The test works on a copy, since opening the file migrates it and the test data must stay at
    // version 2 for the next run.
    fs::copy_file(testhilfe::testdaten("provisionen_v2.db"), pfad);
    // What the old file says about a position, read before the migration. The field null marks a
    // zero payout on an amount that is not zero.
    struct Vorher {
        std::int64_t betrag;
        int manuell;
        bool null;
    };
    std::map<std::int64_t, Vorher> vorher;
    {
        SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
        EXPECT_EQ(schema_version(roh), "2");
        // The last column is 1 for a zero payout. A typed amount may have no percentage; the
        // comparison with NULL then gives NULL, which getInt reads as 0, so such a row is not
        // taken for a zero payout.
        SQLite::Statement q(roh, "SELECT id, betrag, manuell, prozent = 0 AND betrag_orig <> 0 FROM position");
        while (q.executeStep())
            vorher[q.getColumn(0).getInt64()] = {q.getColumn(1).getInt64(), q.getColumn(2).getInt(),
                                                  q.getColumn(3).getInt() == 1};
    }
    // Guards against a changed data file: with no rows read, the loops below would check nothing
    // and still pass.
    ASSERT_EQ(vorher.size(), 28U);

    Datenbank db(pfad);
    const std::vector<PositionsZeile> liste = db.positionen(1);
    ASSERT_EQ(liste.size(), vorher.size());
    int nullen = 0;
    for (const PositionsZeile& p : liste) {
        // at() throws for an id the old file did not have, so a position that got a new id in the
        // migration fails the test here.
        const Vorher& v = vorher.at(p.id);
        EXPECT_EQ(p.betrag, v.betrag) << p.id;
        // The typed amount is asked for first, since it is the stronger mark: manuell 1 becomes
        // Betrag whatever the percentage says. Then a zero payout becomes Prozent, and what is
        // left follows the rules.
        const Manuell erwartet = v.manuell == 1 ? Manuell::Betrag : v.null ? Manuell::Prozent : Manuell::Nein;
        EXPECT_EQ(p.manuell, erwartet) << p.id;
        nullen += v.null;
    }
    // v.null adds 0 or 1 per position, so this is the number of zero payouts: the two set with
    // "Auszahlung 0 €". Without the count, a file with no such rows would leave the Prozent branch
    // unchecked.
    EXPECT_EQ(nullen, 2);
    // It starts with an empty history: nothing to undo, each position's import alone.
    EXPECT_FALSE(db.rueckgaengig_schritt(1));
    // One entry, the import. The migration itself must not show up in a position's history as a
    // change.
    EXPECT_EQ(db.verlauf(liste.front().id).size(), 1U);
    // The dealers' rules applied again: the zeros stay zeros, the typed amounts stay.
    db.neu_berechnen(1);
    // Just the zero payouts and the typed amounts are compared. The others may move when the rules
    // are applied, such as the two positions that had been set to 50 % without a rule.
    for (const PositionsZeile& p : db.positionen(1)) {
        if (vorher.at(p.id).null || vorher.at(p.id).manuell == 1)
            EXPECT_EQ(p.betrag, vorher.at(p.id).betrag) << p.id;
    }
}

// A file the previous version wrote itself (tests/daten/provisionen_v3.db): three dealers, one
// inactive with the capitals rule, a rule; a settlement with an amount typed by hand, a chosen
// percentage, a zero payout, a fixed dealer, a removed file and an undone step; a second
// settlement.  Every row of every table it had reads the same after the migration.
TEST(DatenbankDatei, Version3BehaeltJedenBetragUndSchrittUndBekommtDieNeuenSpalten)
{
    TempOrdner tmp;
    const fs::path pfad = tmp / "provisionen.db";
    fs::copy_file(testhilfe::testdaten("provisionen_v3.db"), pfad);
    // The tables whose rows must survive unchanged. meta is left out because its version changes
    // on purpose, and tables that version 3 did not have yet are checked further down.
    const std::vector<std::string> TABELLEN = {"haendler", "kennung", "regel", "abrechnung", "abrechnung_datei",
                                               "position", "schritt", "schritt_position", "datei_entfernt",
                                               "position_entfernt"};
    // Each table's rows in the columns it had, as text.
    const auto inhalt = [&](SQLite::Database& db, const std::string& tabelle, const std::vector<std::string>& sp) {
        // quote() writes each value as an SQL literal, so NULL, the empty text and the number 0
        // come out as NULL, '' and 0. Read as plain text, a migration that turned NULL into ''
        // would go unnoticed.
        std::string liste;
        for (const std::string& s : sp)
            liste += (liste.empty() ? "quote(" : ", quote(") + s + ")";
        std::string text;
        // Sorting by the same list that is selected gives a fixed order of the rows. The
        // comparison then does not depend on the order in which SQLite happens to store or visit
        // them.
        SQLite::Statement q(db, "SELECT " + liste + " FROM " + tabelle + " ORDER BY " + liste);
        while (q.executeStep()) {
            for (int i = 0; i < q.getColumnCount(); ++i)
                text += q.getColumn(i).getString() + "|";
            text += "\n";
        }
        return text;
    };
    // The columns have to be noted before the store opens the file. Asked for afterwards, spalten
    // would also return the new ones, and the texts before and after could not be equal.
    std::map<std::string, std::vector<std::string>> alte_spalten;
    std::map<std::string, std::string> vorher;
    {
        SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
        // If the test data had already been migrated, the rest of the test would compare version 9
        // with itself and prove nothing.
        ASSERT_EQ(schema_version(roh), "3");
        for (const std::string& t : TABELLEN) {
            alte_spalten[t] = spalten(roh, t);
            vorher[t] = inhalt(roh, t, alte_spalten[t]);
        }
        // Four positions in the first settlement and three in the second; the two positions of the
        // removed file are not among them but in position_entfernt.
        EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM position").getInt(), 4 + 3);
        EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM position_entfernt").getInt(), 2);
        EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM schritt").getInt(), 6);
        // The four amounts add up to 115243. The figures are written out so that a changed data
        // file fails here, before the migration could be blamed for it.
        EXPECT_EQ(roh.execAndGet("SELECT sum(betrag) FROM position WHERE abrechnung_id = 1").getInt64(),
                  4711 + 111110 - 578 + 0);
    }

    Datenbank db(pfad);
    {
        SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
        EXPECT_EQ(schema_version(roh), "9");
        // Reads with the columns noted before the migration, so added columns do not disturb the
        // comparison while a changed old value does.
        for (const std::string& t : TABELLEN)
            EXPECT_EQ(inhalt(roh, t, alte_spalten[t]), vorher[t]) << t;
        EXPECT_EQ(spalten(roh, "position"), POSITION_SPALTEN);
        EXPECT_EQ(spalten(roh, "position_entfernt"), POSITION_SPALTEN);
        EXPECT_EQ(spalten(roh, "haendler"), HAENDLER_SPALTEN);
        // The new columns hold their defaults: dealers without address, tax or bank data who
        // agreed to self-billing, no service period, nothing settled, no number given yet.
        EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM haendler WHERE strasse = '' AND plz = '' AND ort = '' "
                                 "AND land = 'DE' AND telefon = '' AND steuernummer = '' AND ust_idnr = '' "
                                 "AND kleinunternehmer = 0 AND iban = '' AND bic = '' AND kontoinhaber = '' "
                                 "AND gutschriftverfahren = 1").getInt(),
                  3);
        // Both settlements of the file. NULL and not an invented date: the old file holds nothing
        // from which a service period could be taken.
        EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM abrechnung WHERE leistung_von IS NULL "
                                 "AND leistung_bis IS NULL").getInt(),
                  2);
        // The seven positions again. NULL in both columns means that no document claims them; with
        // any other value they would count as settled by a document that was never issued.
        EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM position WHERE gutschrift_id IS NULL "
                                 "AND haendler_abgerechnet IS NULL").getInt(),
                  4 + 3);
        // quote() is needed around jahr: in SQL, joining with NULL makes the whole result NULL,
        // and the text could not be compared. The series starts at 1 without a year because no
        // number has been given.
        EXPECT_EQ(roh.execAndGet("SELECT format || ' ' || naechste || ' ' || quote(jahr) FROM nummernkreis "
                                 "WHERE kreis = 'gutschrift'").getString(),
                  "GS-{JJJJ}-{NNNN} 1 NULL");
        EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM gutschrift").getInt(), 0);
        SQLite::Statement verwaist(roh, "PRAGMA foreign_key_check");
        EXPECT_FALSE(verwaist.executeStep());
        EXPECT_EQ(roh.execAndGet("PRAGMA integrity_check").getString(), "ok");
    }

    // The dealers as the store reads them; the matcher still sees the inactive capitals holder.
    const std::vector<Haendler> haendler = db.haendler_liste();
    ASSERT_EQ(haendler.size(), 3U);
    // The list is sorted by name, which is what fixes the three indexes used here. The file holds
    // no other dealers.
    EXPECT_EQ(haendler[0].name, "Funkhaus Schäfer");
    // 72.25 is exact as a binary fraction, so comparing the double for equality is sound. A value
    // such as 72.3 would also have to go unchanged through the database to pass.
    EXPECT_EQ(haendler[0].standard_prozent, 72.25);
    EXPECT_EQ(haendler[1].name, "Handy-Eck Müller");
    EXPECT_EQ(haendler[1].notiz, "zahlt bar");
    EXPECT_FALSE(haendler[2].aktiv);
    EXPECT_EQ(db.regeln(haendler[1].id), (std::map<std::string, double>{{"Verlängerung", 60}}));

    // The history goes on where it was: the undone step redone, then undone again, then the
    // removed file back with its two positions (their waiting rows got the new columns).
    const std::vector<PositionsZeile> vorher_pos = db.positionen(1);
    ASSERT_EQ(vorher_pos.size(), 4U);
    // wiederholen_schritt looks up the next step to redo without carrying it out; wiederholen
    // below does the work. The typed amount 999 replaces 111110 at index 1, and the undo
    // afterwards brings 111110 back.
    EXPECT_EQ(db.wiederholen_schritt(1)->text, "Betrag von Hand");
    EXPECT_EQ(db.wiederholen(1).positionen.at(0).betrag, 999);
    EXPECT_EQ(db.positionen(1)[1].betrag, 999);
    db.rueckgaengig(1);
    EXPECT_EQ(db.positionen(1)[1].betrag, 111110);
    // With the redone step undone again, the next one to take back is the removal of the file.
    // Steps are undone strictly backwards, so the file has to return before the four older steps
    // can be reached.
    EXPECT_EQ(db.rueckgaengig_schritt(1)->art, SchrittArt::Datei);
    const SchrittErgebnis zurueck = db.rueckgaengig(1);
    EXPECT_FALSE(zurueck.uebersprungen);
    const std::vector<PositionsZeile> mit_datei = db.positionen(1);
    // The four positions that were left plus the two of the file. ASSERT, because the loop below
    // indexes the new list with the length of the old one.
    ASSERT_EQ(mit_datei.size(), 6U);
    // The positions that never left must keep their place, amount, mark and dealer; the two that
    // come back stand behind them.
    for (std::size_t i = 0; i < vorher_pos.size(); ++i) {
        EXPECT_EQ(mit_datei[i].id, vorher_pos[i].id);
        EXPECT_EQ(mit_datei[i].betrag, vorher_pos[i].betrag);
        EXPECT_EQ(mit_datei[i].manuell, vorher_pos[i].manuell);
        EXPECT_EQ(mit_datei[i].haendler_id, vorher_pos[i].haendler_id);
    }
    // The four steps before it are undone in order, back to the imported amounts.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(db.rueckgaengig(1).uebersprungen);
    // This accounts for the six steps counted in the old file: one that was already undone, the
    // removal of the file and the four undone in the loop. Nothing is left to take back.
    EXPECT_FALSE(db.rueckgaengig_schritt(1));
    // 85 % of 1250 is 1062.5, which falls between two whole amounts. The expectation goes through
    // apply_percent so that the rounding is the one of the money functions and not a second rule
    // written into the test.
    EXPECT_EQ(db.positionen(1)[0].betrag, apply_percent(1250, 85));
    EXPECT_EQ(db.positionen(1)[0].manuell, Manuell::Nein);
    // Closed before the bytes are read, so the text taken below is the finished state of the file.
    db.close();

    // Opened again, nothing changes.
    const std::string einmal = lies_datei(pfad);
    { Datenbank wieder(pfad); }
    EXPECT_EQ(lies_datei(pfad), einmal);
}

// The migration is one transaction: when a step of it fails, the file stays a file of version 3,
// byte for byte.
TEST(DatenbankDatei, ScheiterndeMigrationLaesstDieDateiUnveraendert)
{
    TempOrdner tmp;
    const fs::path pfad = tmp / "provisionen.db";
    fs::copy_file(testhilfe::testdaten("provisionen_v3.db"), pfad);
    {
        // A view where the removed positions wait: indexing it fails after the new columns
        // were added to the other tables.
        SQLite::Database rw(pfad, SQLite::OPEN_READWRITE);
        rw.exec("DROP TABLE position_entfernt; CREATE VIEW position_entfernt AS SELECT * FROM position");
    }
    // Taken after the view was put in, since that change is part of the starting state. The failed
    // migration has to lead back to exactly these bytes.
    const std::string vorher = lies_datei(pfad);
    const std::string meldung = fehler_von<DatenbankFehler>([&] { Datenbank db(pfad); });
    // The text is SQLite's own, carried on inside DatenbankFehler. It also proves that the
    // migration failed at the intended place and not earlier for some other reason.
    EXPECT_NE(meldung.find("views may not be indexed"), std::string::npos) << meldung;
    EXPECT_EQ(lies_datei(pfad), vorher);
    SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
    EXPECT_EQ(schema_version(roh), "3");
    // SQLite's ALTER TABLE and CREATE TABLE belong to the transaction like any other change. So
    // the dealers are back at the seven columns and the positions at the 25 of version 3, although
    // columns had already been added when the step failed.
    EXPECT_EQ(spalten(roh, "haendler").size(), 7U);
    EXPECT_EQ(spalten(roh, "position").size(), 25U);
    EXPECT_FALSE(roh.tableExists("gutschrift"));
}

// What the documents' tables refuse by themselves: a dealer or a settlement with a document
// cannot be deleted, a number is given once, the sums add up, and a document is cancelled once.
TEST(DatenbankDatei, GutschriftTabellenSchuetzenAusgestellteBelege)
{
    TempOrdner tmp;
    const fs::path pfad = tmp / "provisionen.db";
    Datenbank db(pfad);
    const std::int64_t h = db.haendler_speichern(haendler_namens("A"), {{"freenet", "111"}});
    const std::int64_t a = db.abrechnung_neu("Januar");
    // A plain connection goes past the checks of the store, so that what refuses a row below is
    // the table itself.
    SQLite::Database rw(pfad, SQLite::OPEN_READWRITE);
    // SQLite checks foreign keys per connection, and by default it does not. Without this line the
    // raw DELETE near the end would go through.
    rw.exec("PRAGMA foreign_keys = ON");
    // Takes the thirteen values as SQL text and returns SQLite's result code. A refused row is an
    // expected outcome here, so tryExec fits better than an exception for each case.
    const auto beleg = [&](const std::string& werte) {
        return rw.tryExec("INSERT INTO gutschrift (nummer, art, storno_zu, ausgestellt, erstellt, abrechnung_id, "
                          "haendler_id, netto, satz, ust, brutto, aussteller_json, empfaenger_json) VALUES (" +
                          werte + ")");
    };
    // Settlement and dealer stand next to each other in the column list of beleg, in this order,
    // so one piece of text fills both.
    const std::string ah = std::to_string(a) + ", " + std::to_string(h);
    // 19 % of 1000 is 190, and 1000 + 190 = 1190. As the first row of an empty table this document
    // gets the id 1, which the cancellations below name as storno_zu, so the test must stop if it
    // is not stored.
    ASSERT_EQ(beleg("'GS-2027-0001', 'gutschrift', NULL, '2027-01-03', 'x', " + ah + ", 1000, 19, 190, 1190, '{}', '{}'"),
              SQLITE_OK);
    // Each case breaks one rule and keeps the others: the repeated number has sums that add up (5
    // + 1 = 6), and the wrong gross (1191 instead of 1190) has a number that is still free. A case
    // that broke two rules would not show which one refused it.
    const struct {
        const char* werte;
        const char* warum;
    } abgelehnt[] = {
        {"'GS-2027-0001', 'gutschrift', NULL, '2027-01-03', 'x', {}, 5, 19, 1, 6, '{}', '{}'", "number twice"},
        {"'GS-2027-0002', 'gutschrift', NULL, '2027-01-03', 'x', {}, 1000, 19, 190, 1191, '{}', '{}'", "gross off"},
        {"NULL, 'gutschrift', NULL, '2027-01-03', 'x', {}, 0, 19, 0, 0, '{}', '{}'", "Gutschrift without number"},
        {"'GS-2027-0002', 'storno', NULL, '2027-01-03', 'x', {}, 0, 19, 0, 0, '{}', '{}'", "storno of nothing"},
        {"'GS-2027-0002', 'beleg', NULL, '2027-01-03', 'x', {}, 0, 19, 0, 0, '{}', '{}'", "unknown art"},
        {"'GS-2027-0002', 'gutschrift', 1, '2027-01-03', 'x', {}, 0, 19, 0, 0, '{}', '{}'", "storno_zu on a Gutschrift"},
    };
    for (const auto& fall : abgelehnt) {
        // find returns the first {} in the text, which is the placeholder for settlement and
        // dealer. The two '{}' behind it are empty JSON objects and must stay as they are.
        std::string werte = fall.werte;
        werte.replace(werte.find("{}"), 2, ah);
        EXPECT_NE(beleg(werte), SQLITE_OK) << fall.warum;
    }
    // The cancellation mirrors the first document with negative sums: -1000 - 190 = -1190. It uses
    // GS-2027-0002, which is still free because the refused rows above left nothing behind.
    ASSERT_EQ(beleg("'GS-2027-0002', 'storno', 1, '2027-01-04', 'x', " + ah + ", -1000, 19, -190, -1190, '{}', '{}'"),
              SQLITE_OK);
    // The same values under a new number, so the one thing that can refuse this row is that
    // document 1 has already been cancelled.
    EXPECT_NE(beleg("'GS-2027-0003', 'storno', 1, '2027-01-04', 'x', " + ah + ", -1000, 19, -190, -1190, '{}', '{}'"),
              SQLITE_OK)
        << "cancelled twice";
    // A dealer without self-billing: his own statement, no number of ours.
    EXPECT_EQ(beleg("NULL, 'rechnung', NULL, '2027-01-03', 'x', " + ah + ", 1000, 0, 0, 1000, '{}', '{}'"), SQLITE_OK);

    // Refused by the store with a German message before the foreign key would refuse it.
    EXPECT_THROW(db.haendler_loeschen(h), PositionAbgerechnet);
    EXPECT_THROW(db.abrechnung_loeschen(a), PositionAbgerechnet);
    // The same deletion past the store: here the foreign key is the one to refuse, with SQLite's
    // own exception type instead of PositionAbgerechnet.
    EXPECT_THROW(rw.exec("DELETE FROM haendler WHERE id = " + std::to_string(h)), SQLite::Exception);
    EXPECT_TRUE(db.haendler(h));
    EXPECT_TRUE(db.abrechnung(a));
    // The first document, its cancellation and the dealer's own statement without a number. The
    // refused inserts and deletions have changed nothing.
    EXPECT_EQ(rw.execAndGet("SELECT count(*) FROM gutschrift").getInt(), 3);
}

TEST(DatenbankDatei, FehlendeMetaZeileWirdAngelegt)
{
    TempOrdner tmp;
    const fs::path pfad = tmp / "ohne_meta.db";
    { Datenbank db(pfad); }
    {
        SQLite::Database rw(pfad, SQLite::OPEN_READWRITE);
        // Removes just the version row; the tables stay complete. Opening must then neither fail
        // on the missing version nor trip over tables that already exist, and it has to write the
        // row again.
        rw.exec("DELETE FROM meta");
    }
    { Datenbank db(pfad); }
    SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
    EXPECT_EQ(schema_version(roh), "9");
}

TEST(DatenbankDatei, OeffnenScheitertMitKlarerMeldungUndLaesstNichtsZurueck)
{
    TempOrdner tmp;
    // No SQLite file: the file stays as it was.
    const fs::path text = tmp / "notizen.db";
    // Long enough to hold a whole file header, but without SQLite's signature at the start. An
    // empty file would not do, because SQLite accepts that as a new database.
    schreibe_datei(text, std::string(3000, 'x'));
    std::string meldung = fehler_von<DatenbankFehler>([&] { Datenbank db(text); });
    EXPECT_NE(meldung.find("keine SQLite-Datenbank"), std::string::npos) << meldung;
    EXPECT_NE(meldung.find(text.string()), std::string::npos) << meldung;
    EXPECT_EQ(lies_datei(text), std::string(3000, 'x'));
    // A journal left beside the file would show that a write had been started on something that is
    // not a database.
    EXPECT_FALSE(fs::exists(tmp / "notizen.db-journal"));

    // A folder that cannot be created, because a file stands in its way: nothing is created.
    const fs::path sperre = tmp / "datei";
    // A regular file stands where the first folder of the path would have to be, so creating a/b
    // below it must fail on any system.
    schreibe_datei(sperre, "x");
    meldung = fehler_von<DatenbankFehler>([&] { Datenbank db(sperre / "a/b/provisionen.db"); });
    EXPECT_NE(meldung.find("Ordner"), std::string::npos) << meldung;
    EXPECT_NE(meldung.find("provisionen.db"), std::string::npos) << meldung;
    EXPECT_TRUE(fs::is_regular_file(sperre));

    // The path names a folder.
    fs::create_directory(tmp / "ordner.db");
    meldung = fehler_von<DatenbankFehler>([&] { Datenbank db(tmp / "ordner.db"); });
    EXPECT_NE(meldung.find("ordner.db"), std::string::npos) << meldung;
    EXPECT_TRUE(fs::is_directory(tmp / "ordner.db"));
    EXPECT_TRUE(fs::is_empty(tmp / "ordner.db"));
}

TEST(DatenbankDatei, GesperrteDateiGibtNachDerWartezeitEineMeldung)
{
    TempOrdner tmp;
    const fs::path pfad = tmp / "provisionen.db";
    { Datenbank db(pfad); }

    // Another program writing (reserved lock): opening a complete file still works.
    {
        SQLite::Database andere(pfad, SQLite::OPEN_READWRITE);
        // In rollback-journal mode a reserved lock keeps out other writers but still lets readers
        // in. Opening can therefore succeed only if it writes nothing to a complete file.
        andere.exec("BEGIN IMMEDIATE");
        andere.exec("INSERT INTO haendler (name) VALUES ('Fremd')");
        EXPECT_NO_THROW(Datenbank db(pfad));
        andere.exec("ROLLBACK");
    }
    // Another program holding the exclusive lock: after the wait, a clear error.
    const std::string vorher = lies_datei(pfad);
    SQLite::Database andere(pfad, SQLite::OPEN_READWRITE);
    // An exclusive lock keeps out readers too, so the constructor cannot even read the version. It
    // has to give up after its wait and say so.
    andere.exec("BEGIN EXCLUSIVE");
    const std::string meldung = fehler_von<DatenbankFehler>([&] { Datenbank db(pfad); });
    andere.exec("ROLLBACK");
    EXPECT_NE(meldung.find("gesperrt"), std::string::npos) << meldung;
    EXPECT_NE(meldung.find(pfad.string()), std::string::npos) << meldung;
    EXPECT_EQ(lies_datei(pfad), vorher);
}

TEST(DatenbankDatei, GeschlosseneDatenbankMeldetSich)
{
    TempOrdner tmp;
    Datenbank db(tmp / "p.db");
    EXPECT_TRUE(db.offen());
    db.close();
    // The second call is deliberate: closing a closed store must do nothing.
    db.close();
    EXPECT_FALSE(db.offen());
    // Once closed, reading and writing both answer with DatenbankFehler, so a caller can treat
    // this like other database errors instead of running into a connection that is gone.
    EXPECT_THROW(db.haendler_liste(), DatenbankFehler);
    EXPECT_THROW(db.haendler_speichern(haendler_namens("A"), {}), DatenbankFehler);
}

TEST(DatenbankDatei, ZeitstempelFormat)
{
    // The form is like 2027-01-03 09:05:00, with leading zeros and the largest unit first, so that
    // sorting the text also sorts by time. regex_match demands the whole string, which rules out
    // fractions of a second or a time zone at the end.
    const std::string jetzt = Datenbank::_now();
    EXPECT_TRUE(std::regex_match(jetzt, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << jetzt;
}

// ---- Backup and restore ----

TEST(Sicherung, UeberschreibtEineVorhandeneDateiGanz)
{
    TempOrdner tmp;
    Datenbank db(tmp / "provisionen.db");
    db.haendler_speichern(haendler_namens("Meier"), {{"freenet", "123"}});

    const fs::path ziel = tmp / "sicherung.db";
    {
        // The target is a valid database with a table of its own and a haendler table of another
        // shape. A backup that merged or appended would keep traces of both.
        SQLite::Database fremd(ziel, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        fremd.exec("CREATE TABLE fremd (x); INSERT INTO fremd VALUES (1)");
        fremd.exec("CREATE TABLE haendler (name); INSERT INTO haendler VALUES ('Alt'), ('Alt2')");
    }
    db.backup(ziel);
    {
        SQLite::Database kopie(ziel, SQLite::OPEN_READONLY);
        EXPECT_EQ(kopie.execAndGet("PRAGMA integrity_check").getString(), "ok");
        // The foreign table is gone, and haendler holds the store's dealer instead of the two old
        // rows: the backup replaces the whole content of the file.
        EXPECT_FALSE(kopie.tableExists("fremd"));
        EXPECT_EQ(kopie.execAndGet("SELECT name FROM haendler").getString(), "Meier");
    }
    // The copy is also opened as a store of its own. The id 1 belongs to Meier, the first dealer
    // saved in an empty database.
    Datenbank kopie(ziel);
    EXPECT_EQ(kopie.kennungen(1), (std::vector<Kennung>{{"freenet", "123"}}));

    // The open database itself is refused, a folder that does not exist fails clearly.
    EXPECT_THROW(db.backup(tmp / "provisionen.db"), DatenbankFehler);
    EXPECT_THROW(db.backup(tmp / "fehlt/s.db"), DatenbankFehler);
    // Neither refused backup may leave a lock or an open transaction behind on the database that
    // is still in use.
    EXPECT_TRUE(frei_zum_schreiben(tmp / "provisionen.db"));
}

TEST(Wiederherstellung, KopiertDieQuelleByteFuerByte)
{
    TempOrdner tmp;
    const fs::path quelle = tmp / "sicherung.db";
    const fs::path ziel = tmp / "provisionen.db";
    {
        // Both stores live in blocks of their own, so they are closed before restore replaces the
        // target on disk.
        Datenbank q(quelle);
        q.haendler_speichern(haendler_namens("Quelle"), {});
    }
    {
        Datenbank z(ziel);
        z.haendler_speichern(haendler_namens("Ziel"), {});
    }
    Datenbank::restore(quelle, ziel);
    EXPECT_EQ(lies_datei(ziel), lies_datei(quelle));
    // Nothing but the two files is left in the folder.
    int dateien = 0;
    // Counts whatever lies in the folder, so a forgotten temporary file or journal is noticed
    // without knowing its name.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.pfad()))
        ++dateien;
    EXPECT_EQ(dateien, 2);
    Datenbank z(ziel);
    ASSERT_EQ(z.haendler_liste().size(), 1u);
    EXPECT_EQ(z.haendler_liste()[0].name, "Quelle");
}

TEST(Wiederherstellung, UngeeigneteQuelleLaesstDasZielUnveraendert)
{
    TempOrdner tmp;
    const fs::path ziel = tmp / "provisionen.db";
    {
        Datenbank z(ziel);
        z.haendler_speichern(haendler_namens("Ziel"), {});
    }
    // The state that must outlive each of the three failed attempts below.
    const std::string vorher = lies_datei(ziel);

    const fs::path text = tmp / "text.db";
    schreibe_datei(text, "Dies ist keine Datenbank, sondern ein Brief.\n");
    const fs::path fremd = tmp / "fremd.db";
    {
        SQLite::Database f(fremd, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // A healthy SQLite file without the tables of the store. Checking the file format alone
        // would accept it and destroy the target.
        f.exec("CREATE TABLE etwas (x)");
    }
    // Three different reasons to refuse: not a database, a database of something else, and no
    // file. Each message has to name the source, since that is the path the user has to correct.
    for (const fs::path& quelle : {text, fremd, tmp / "fehlt.db"}) {
        const std::string meldung =
            fehler_von<DatenbankFehler>([&] { Datenbank::restore(quelle, ziel); });
        EXPECT_NE(meldung.find(quelle.string()), std::string::npos) << meldung;
        EXPECT_EQ(lies_datei(ziel), vorher) << quelle;
    }
    // Opening a missing file with permission to create it would leave an empty database here. The
    // check makes sure that looking at the source does not bring it into being.
    EXPECT_FALSE(fs::exists(tmp / "fehlt.db"));
    // A target folder that does not exist: a clear error, nothing is created.
    EXPECT_THROW(Datenbank::restore(ziel, tmp / "kein/ordner.db"), DatenbankFehler);
    EXPECT_FALSE(fs::exists(tmp / "kein"));
    // The test connection was closed: the source can be removed and written again.
    EXPECT_TRUE(frei_zum_schreiben(fremd));
}

// ---- Dealers ----

TEST(Haendler, SpeichernLesenAendernLoeschenMitKaskade)
{
    TempOrdner tmp;
    Datenbank db(tmp / "p.db");
    // The values follow the order of the fields: id, name, contact, email, note, percentage,
    // active. The id 0 stands for a dealer not stored yet, and the fields after these keep their
    // defaults.
    Haendler h{0, "Meier", "Frau Meier", "m@example.de", "Notiz", 85.5, true};
    const std::int64_t id = db.haendler_speichern(h, {{"freenet", "  123 "}, {"freenet", ""},
                                                      {"vodafone", "\t "}});
    EXPECT_GT(id, 0);
    // The store returns the new id but does not write it into h, which is const on this path or
    // simply untouched; the test sets it so that the whole record can be compared.
    h.id = id;
    EXPECT_EQ(db.haendler(id), h);
    // Three identifiers went in and one came out: "  123 " is stored without its spaces, while the
    // empty one and the one made of a tab and a space are dropped.
    EXPECT_EQ(db.kennungen(id), (std::vector<Kennung>{{"freenet", "123"}}));
    // An unknown id is no error when reading: the dealer is nullopt, and the identifiers and rules
    // are empty.
    EXPECT_EQ(db.haendler(id + 1), std::nullopt);
    EXPECT_TRUE(db.kennungen(id + 1).empty());
    EXPECT_TRUE(db.regeln(id + 1).empty());

    h.name = "Meier & Söhne";
    h.aktiv = false;
    // A save replaces the whole list of identifiers. freenet 123 is not in the new list and is
    // therefore gone afterwards, while the dealer keeps his id.
    EXPECT_EQ(db.haendler_speichern(h, {{"vodafone", "VO1"}}), id);
    EXPECT_EQ(db.haendler(id), h);
    EXPECT_EQ(db.kennungen(id), (std::vector<Kennung>{{"vodafone", "VO1"}}));

    db.regel_setzen(id, "Sonderbonus", 50);
    EXPECT_EQ(db.regeln(id).size(), 1u);
    db.haendler_loeschen(id);
    EXPECT_EQ(db.haendler(id), std::nullopt);
    // The rows are counted in the file itself, since asking the store for a deleted dealer would
    // give empty lists even if rows had been left behind.
    EXPECT_EQ(zaehle(tmp / "p.db", "kennung"), 0);
    EXPECT_EQ(zaehle(tmp / "p.db", "regel"), 0);

    // Saving a dealer who was deleted meanwhile is an error, not a silent success.
    EXPECT_THROW(db.haendler_speichern(h, {{"freenet", "9"}}), UngueltigerWert);
    // The refused save must not bring the dealer back under his old id, nor leave an identifier
    // that belongs to nobody.
    EXPECT_EQ(zaehle(tmp / "p.db", "haendler"), 0);
    EXPECT_EQ(zaehle(tmp / "p.db", "kennung"), 0);
}

// The Gutschrift's master data of a dealer is stored in its checked form and read back whole;
// a bad field refuses the whole save.
TEST(Haendler, StammdatenFuerDieGutschriftGespeichertUndGeprueft)
{
    TempOrdner tmp;
    Datenbank db(tmp / "p.db");
    Haendler h = haendler_namens("Handy-Eck Müller", 85);
    h.strasse = "Hauptstraße 5";
    h.plz = "10115";
    h.ort = "Berlin";
    // Country, VAT id, IBAN and BIC are entered the way people type them, in small letters or with
    // spaces, so that the stored form differs from the input.
    h.land = "de";
    h.telefon = "030 1234567";
    h.steuernummer = "21/815/08150";
    h.ust_idnr = "de136695976";
    h.kleinunternehmer = true;
    h.iban = "DE89 3704 0044 0532 0130 00";
    h.bic = "cobadeffxxx";
    h.kontoinhaber = "Jürgen Müller";
    h.gutschriftverfahren = false;
    h.id = db.haendler_speichern(h, {{"freenet", "111"}});

    // Just four fields change on the way: capitals for country, VAT id and BIC, and the spaces
    // removed from the IBAN. Phone and tax number come back as they were typed.
    Haendler erwartet = h;
    erwartet.land = "DE";
    erwartet.ust_idnr = "DE136695976";
    erwartet.iban = "DE89370400440532013000";
    erwartet.bic = "COBADEFFXXX";
    EXPECT_EQ(db.haendler(h.id), erwartet);
    EXPECT_EQ(db.haendler_liste().at(0), erwartet);

    // A new dealer with his name alone has the defaults: Germany, self-billing agreed, VAT.
    const Haendler neu = *db.haendler(db.haendler_speichern(haendler_namens("B"), {}));
    EXPECT_EQ(neu.land, "DE");
    EXPECT_TRUE(neu.gutschriftverfahren);
    EXPECT_FALSE(neu.kleinunternehmer);
    EXPECT_EQ(neu.iban, "");
    // With no account holder entered, the dealer's name stands in for him, while the stored field
    // itself stays empty.
    EXPECT_EQ(neu.kontoinhaber_text(), "B");

    // Each bad field is refused with its name, and nothing of the save is kept.
    const struct {
        std::string Haendler::*feld;
        const char* wert;
        const char* name;
    } faelle[] = {
        {&Haendler::iban, "DE89 3704 0044 0532 0130 01", "IBAN"},
        {&Haendler::bic, "COBADEF", "BIC"},
        {&Haendler::ust_idnr, "DE123456789", "USt-IdNr."},
        {&Haendler::steuernummer, "21/815/0815", "Steuernummer"},
        {&Haendler::plz, "1011", "Postleitzahl"},
        {&Haendler::land, "Deutschland", "Land"},
        {&Haendler::telefon, "0800 HANDY", "Telefonnummer"},
    };
    const std::string vorher = lies_datei(tmp / "p.db");
    for (const auto& f : faelle) {
        // Starts from the valid record, so the one field set below is the sole reason for the
        // refusal.
        Haendler falsch = erwartet;
        // A valid change that travels with the bad field. Together with the empty list of
        // identifiers it shows that nothing is stored in part: the town would read Potsdam, or
        // freenet 111 would be gone.
        falsch.ort = "Potsdam";
        falsch.*f.feld = f.wert;
        const std::string meldung = fehler_von<UngueltigerWert>([&] { db.haendler_speichern(falsch, {}); });
        EXPECT_NE(meldung.find(f.name), std::string::npos) << meldung;
        EXPECT_EQ(db.haendler(h.id), erwartet) << f.name;
        EXPECT_EQ(db.kennungen(h.id), (std::vector<Kennung>{{"freenet", "111"}})) << f.name;
        EXPECT_EQ(lies_datei(tmp / "p.db"), vorher) << f.name;
    }
}

TEST(Nummernkreis, VergibtJedeNummerEinmalUndBeginntJedesJahrNeu)
{
    TempOrdner tmp;
    Datenbank db(tmp / "p.db");
    EXPECT_EQ(db.nummernkreis().format, "GS-{JJJJ}-{NNNN}");
    // naechste_nummer shows the number without using it up; the first call of vergeben below still
    // gets 0001.
    EXPECT_EQ(db.nummernkreis().naechste_nummer(2027), "GS-2027-0001");

    // Numbers given in the transaction of their documents; a rolled-back one is given again.
    SQLite::Database roh(tmp / "p.db", SQLite::OPEN_READWRITE);
    // Gives a number inside a transaction. With behalten false the guard leaves its scope without
    // commit and rolls back, and the counter goes back with it. That is why 0002 appears twice
    // below, first discarded and then kept, and the series has no gap.
    const auto vergeben = [&](int jahr, bool behalten) {
        Transaktion t(roh);
        const std::string nummer = nummer_vergeben(roh, jahr);
        if (behalten)
            t.commit();
        return nummer;
    };
    EXPECT_EQ(vergeben(2027, true), "GS-2027-0001");
    EXPECT_EQ(vergeben(2027, false), "GS-2027-0002");
    EXPECT_EQ(vergeben(2027, true), "GS-2027-0002");
    EXPECT_EQ(vergeben(2027, true), "GS-2027-0003");
    // Three numbers were kept (1, 2 and 3); the one rolled back does not count.
    EXPECT_EQ(db.nummernkreis().naechste_fuer(2027), 4);
    // A new year starts again at 1; a document dated back into the last year is refused.
    EXPECT_EQ(db.nummernkreis().naechste_nummer(2028), "GS-2028-0001");
    EXPECT_EQ(vergeben(2028, true), "GS-2028-0001");
    // The series now stands in 2028. Going back to 2027 would have to start that year again at 1
    // and so give GS-2027-0001 a second time.
    EXPECT_THROW(vergeben(2027, true), UngueltigerWert);
}

TEST(Nummernkreis, SetzenPrueftFormatUndVergebeneNummern)
{
    TempOrdner tmp;
    Datenbank db(tmp / "p.db");
    const std::int64_t h = db.haendler_speichern(haendler_namens("A"), {});
    const std::int64_t a = db.abrechnung_neu("Januar");
    {
        SQLite::Database rw(tmp / "p.db", SQLite::OPEN_READWRITE);
        // Written straight into the table to imitate numbers that were already given. In the
        // format string the doubled braces come out as {}, the empty JSON object, while the single
        // ones are filled in.
        for (const char* nummer : {"GS-2027-0011", "GS-2027-0012", "GS-2026-0040", "RE-0007"})
            rw.exec(fmt::format("INSERT INTO gutschrift (nummer, art, ausgestellt, erstellt, abrechnung_id, "
                                "haendler_id, netto, satz, ust, brutto, aussteller_json, empfaenger_json) VALUES "
                                "('{}', 'gutschrift', '2027-01-03', 'x', {}, {}, 0, 19, 0, 0, '{{}}', '{{}}')",
                                nummer, a, h));
    }
    // Carrying on from another program's numbers is allowed; giving one twice is not.
    db.nummernkreis_setzen("GS-{JJJJ}-{NNNN}", 13, 2027);
    // 13 is the smallest start allowed for 2027: the highest number given in this format and year
    // is 12. GS-2026-0040 carries another year and does not raise the limit.
    EXPECT_EQ(db.nummernkreis().naechste_nummer(2027), "GS-2027-0013");
    // Leaving a gap is allowed, and so is going back as long as no given number is reached: the
    // refusal below names 13 as the minimum although the series already stands at 100.
    db.nummernkreis_setzen("GS-{JJJJ}-{NNNN}", 100, 2027);
    EXPECT_EQ(db.nummernkreis().naechste_nummer(2027), "GS-2027-0100");
    const std::string meldung =
        fehler_von<UngueltigerWert>([&] { db.nummernkreis_setzen("GS-{JJJJ}-{NNNN}", 12, 2027); });
    EXPECT_EQ(meldung, "Die Nummer GS-2027-0012 ist bereits vergeben; die nächste Gutschriftnummer muss "
                       "mindestens 13 sein.");
    // Without the year in the format the numbers are compared as they are: RE-0007 exists, so 7 is
    // refused and 8 accepted.
    EXPECT_THROW(db.nummernkreis_setzen("RE-{NNNN}", 7, 2027), UngueltigerWert);
    db.nummernkreis_setzen("RE-{NNNN}", 8, 2027);
    // Without {NNNN} each document of a year would get the same number. The next case refuses 0,
    // because the count starts at 1.
    EXPECT_THROW(db.nummernkreis_setzen("GS-{JJJJ}", 1, 2027), UngueltigerWert);
    EXPECT_THROW(db.nummernkreis_setzen("GS-{JJJJ}-{NNNN}", 0, 2027), UngueltigerWert);
    // Refused settings leave the series as it was.
    EXPECT_EQ(db.nummernkreis().format, "RE-{NNNN}");
    EXPECT_EQ(db.nummernkreis().naechste, 8);
    // In another year the numbers of 2027 do not count.
    db.nummernkreis_setzen("GS-{JJJJ}-{NNNN}", 1, 2028);
    EXPECT_EQ(db.nummernkreis().naechste_nummer(2028), "GS-2028-0001");
}

TEST(Haendler, NamenSindNurBeiAsciiBuchstabenGleich)
{
    TempOrdner tmp;
    Datenbank db(tmp / "p.db");
    db.haendler_speichern(haendler_namens("Meier"), {});
    // The UNIQUE column compares with NOCASE, so "meier" equals "Meier". The clash comes through
    // as SQLite's own exception and not as UngueltigerWert, and a caller has to be ready for both
    // types.
    const std::string meldung = fehler_von<SQLite::Exception>(
        [&] { db.haendler_speichern(haendler_namens("meier"), {{"freenet", "1"}}); });
    EXPECT_NE(meldung.find("UNIQUE"), std::string::npos) << meldung;
    EXPECT_NE(meldung.find("haendler.name"), std::string::npos) << meldung;
    EXPECT_EQ(db.haendler_liste().size(), 1u);
    // The dealer and his identifiers are saved in one transaction, so the refused dealer leaves no
    // identifier behind.
    EXPECT_EQ(zaehle(tmp / "p.db", "kennung"), 0);
    EXPECT_TRUE(frei_zum_schreiben(tmp / "p.db"));

    // NOCASE folds just the letters A to Z. ü and Ü are different to it, so both spellings can
    // stand side by side.
    EXPECT_NO_THROW(db.haendler_speichern(haendler_namens("Müller"), {}));
    EXPECT_NO_THROW(db.haendler_speichern(haendler_namens("MÜLLER"), {}));

    // Renaming onto an existing name fails and keeps the old name.
    const std::int64_t id = db.haendler_speichern(haendler_namens("Schulz"), {});
    // Starts from the stored record, so the id is set and the save is an update and not a second
    // insert.
    Haendler umbenannt = *db.haendler(id);
    umbenannt.name = "MEIER";
    EXPECT_THROW(db.haendler_speichern(umbenannt, {}), SQLite::Exception);
    EXPECT_EQ(db.haendler(id)->name, "Schulz");
}

TEST(Haendler, ListeNachNamenOhneAsciiGrossKlein)
{
    TempOrdner tmp;
    Datenbank db(tmp / "p.db");
    // Mixed capitals and an umlaut, saved out of order. Zander alone is inactive, which the second
    // list below depends on.
    for (const char* name : {"bauer", "Ärger", "Zander", "adler", "Conrad"})
        db.haendler_speichern(haendler_namens(name, 100, std::string(name) != "Zander"), {});
    std::vector<std::string> namen;
    for (const Haendler& h : db.haendler_liste())
        namen.push_back(h.name);
    // Sorted by bytes alone, Conrad and Zander would come before adler. NOCASE puts them among the
    // small letters, but Ä starts with a byte above the ASCII range in UTF-8 and so ends up behind
    // Z.
    EXPECT_EQ(namen, (std::vector<std::string>{"adler", "bauer", "Conrad", "Zander", "Ärger"}));
    namen.clear();
    // The argument true leaves out the inactive dealers; the order of the others stays the same.
    for (const Haendler& h : db.haendler_liste(true))
        namen.push_back(h.name);
    EXPECT_EQ(namen, (std::vector<std::string>{"adler", "bauer", "Conrad", "Ärger"}));
}

TEST(Haendler, KennungskonflikteMitGenauerMeldungUndVollemRueckbau)
{
    TempOrdner tmp;
    Datenbank db(tmp / "p.db");
    const std::int64_t a = db.haendler_speichern(
        haendler_namens("A"), {{"freenet", "123"}, {CAPS_ANBIETER, CAPS_WERT}});
    Haendler b = haendler_namens("B", 70);
    b.id = db.haendler_speichern(b, {{"vodafone", "VO9"}});

    // One attempt to save that must fail. The second case also changes name, percentage and active
    // flag and puts a free identifier before the taken one, so a conflict found late has much to
    // take back. In the third, "7" and "7 " become the same pair once the spaces are cut off, so
    // the dealer collides with himself.
    struct Fall {
        const char* wozu;
        Haendler haendler;
        std::vector<Kennung> kennungen;
        std::string meldung;
    } faelle[] = {
        {"neuer Händler, fremde Kennung", haendler_namens("C"), {{"freenet", " 123 "}},
         "Die Kennung 123 (freenet) ist bereits dem Händler „A“ zugeordnet."},
        {"bestehender Händler, fremde Kennung", Haendler{b.id, "B neu", "", "", "", 10, false},
         {{"vodafone", "VO10"}, {"freenet", "123"}},
         "Die Kennung 123 (freenet) ist bereits dem Händler „A“ zugeordnet."},
        {"dasselbe Paar zweimal", haendler_namens("D"), {{"vodafone", "7"}, {"vodafone", "7 "}},
         "Die Kennung 7 (vodafone) ist bereits dem Händler „D“ zugeordnet."},
        {"zweite Großbuchstaben-Regel", Haendler{b.id, "B", "", "", "", 70, true},
         {{CAPS_ANBIETER, CAPS_WERT}},
         "Die Regel „Vodafone-Kundenname in GROSSBUCHSTABEN“ ist bereits dem Händler „A“ "
         "zugeordnet – sie kann nur einen Händler haben."},
    };
    // One state for all cases: since each of them must change nothing, the bytes are read once,
    // before the loop.
    const std::string vorher = lies_datei(tmp / "p.db");
    for (const Fall& f : faelle) {
        EXPECT_EQ(fehler_von<UngueltigerWert>(
                      [&] { db.haendler_speichern(f.haendler, f.kennungen); }),
                  f.meldung)
            << f.wozu;
        EXPECT_EQ(db.haendler_liste().size(), 2u) << f.wozu;
        // Checks B in particular, because two of the cases try to overwrite him and not to create
        // someone new.
        EXPECT_EQ(db.haendler(b.id), b) << f.wozu;
        EXPECT_EQ(db.kennungen(b.id), (std::vector<Kennung>{{"vodafone", "VO9"}})) << f.wozu;
        EXPECT_TRUE(frei_zum_schreiben(tmp / "p.db")) << f.wozu;
        EXPECT_EQ(lies_datei(tmp / "p.db"), vorher) << f.wozu;
    }
    // Keeping one's own identifiers is no conflict.
    EXPECT_NO_THROW(db.haendler_speichern(*db.haendler(a),
                                          {{"freenet", "123"}, {CAPS_ANBIETER, CAPS_WERT}}));
}

TEST(Haendler, KennungenSortiertUndKennungMapNurAktive)
{
    TempOrdner tmp;
    Datenbank db(tmp / "p.db");
    const std::int64_t a = db.haendler_speichern(
        haendler_namens("A"), {{"vodafone", "1"}, {"freenet", "9"}, {"freenet", "10"}});
    const std::int64_t b = db.haendler_speichern(haendler_namens("B", 100, false),
                                                 {{"freenet", "11"}, {CAPS_ANBIETER, CAPS_WERT}});
    // Sorted by provider and then by value as text, which puts "10" before "9".
    EXPECT_EQ(db.kennungen(a),
              (std::vector<Kennung>{{"freenet", "10"}, {"freenet", "9"}, {"vodafone", "1"}}));
    EXPECT_EQ(db.kennungen(b), (std::vector<Kennung>{{"freenet", "11"}, {"vodafone_caps", "*"}}));
    const std::map<Kennung, std::int64_t> erwartet = {
        {{"freenet", "10"}, a}, {{"freenet", "9"}, a}, {{"vodafone", "1"}, a}};
    // B is inactive, so his pairs are missing from the map although kennungen still returns them.
    // Identifiers of inactive dealers stay reserved but assign nothing.
    EXPECT_EQ(db.kennung_map(), erwartet);
    // Activated, B's pairs including the capitals rule appear.
    Haendler hb = *db.haendler(b);
    hb.aktiv = true;
    // The identifiers are read and passed in again, because a save replaces the list; an empty one
    // would delete them.
    db.haendler_speichern(hb, db.kennungen(b));
    // The three pairs of A plus the two of B.
    EXPECT_EQ(db.kennung_map().size(), 5u);
    EXPECT_EQ(db.kennung_map().at({CAPS_ANBIETER, CAPS_WERT}), b);
}

TEST(Grossbuchstaben, Tabelle)
{
    // A name counts when it has at least two capital letters and no small one. Digits, signs and ß
    // count as neither: STRAßE passes, Xß has just one capital and fails. Scripts without case,
    // like 東京, have no capitals at all. The literal "A\xFF" "B" is split because the B would
    // otherwise be read as part of the hex escape; the invalid byte is skipped.
    const struct {
        const char* name;
        bool gross;
    } faelle[] = {
        {"MÜLLER", true},        {"O'NEILL", true},  {"MAX MUSTERMANN", true},
        {"STRAßE", true},        {"AB12", true},     {"ÉLODIE ÇA", true},
        {"ΑΘΗΝΑ", true},         {"Müller", false},  {"MÜLLER GmbH", false},
        {"X", false},            {"12", false},      {"", false},
        {"ß", false},            {"Xß", false},      {"ΑΘΗΝα", false},
        {"- 1 -", false},        {"A\xFF" "B", true}, {"東京", false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(ist_grossgeschrieben(f.name), f.gross) << f.name;
}

TEST(Zuordner, Vorrangtabelle)
{
    TempOrdner tmp;
    Datenbank db(tmp / "p.db");
    const std::int64_t a = db.haendler_speichern(haendler_namens("A"),
                                                 {{"vodafone", "VO1"}, {"freenet", "F1"}});
    const std::int64_t b = db.haendler_speichern(haendler_namens("B"), {{CAPS_ANBIETER, CAPS_WERT}});
    const std::int64_t c = db.haendler_speichern(haendler_namens("C", 100, false), {{"freenet", "F3"}});
    const std::int64_t geloescht = db.haendler_speichern(haendler_namens("Weg"), {});
    // Leaves an id that once belonged to a dealer, for the case of a fixed assignment whose dealer
    // is gone.
    db.haendler_loeschen(geloescht);

    const Zuordner z = db.zuordner();
    // Empty means that no dealer was fixed for the position. That is different from a fixed 0,
    // which means deliberately nobody.
    const std::optional<std::int64_t> automatisch;
    // The order of precedence is the fixed dealer, then the capitals rule for vodafone, then the
    // exact identifier. A fixed dealer who is inactive or deleted gives 0 and does not fall back:
    // F1 would lead to A, but the position stays without a dealer.
    const struct {
        const char* wozu;
        std::string anbieter, kennung, name;
        std::optional<std::int64_t> fest;
        std::int64_t haendler;
    } faelle[] = {
        {"Kennung", "vodafone", "VO1", "Meier", automatisch, a},
        {"Großbuchstaben vor Kennung", "vodafone", "VO1", "MEIER", automatisch, b},
        {"Großbuchstaben ohne Kennung", "vodafone", "VO77", "MEIER GMBH", automatisch, b},
        {"freenet nie nach Großbuchstaben", "freenet", "F1", "MEIER", automatisch, a},
        {"freenet ohne Kennung", "freenet", "F9", "MEIER", automatisch, 0},
        {"Kennung eines inaktiven Händlers", "freenet", "F3", "", automatisch, 0},
        {"Kennung mit anderem Anbieter", "freenet", "VO1", "", automatisch, 0},
        {"Kennung genau: Leerzeichen zählen", "vodafone", " VO1", "", automatisch, 0},
        {"Kennung genau: Groß/klein zählt", "vodafone", "vo1", "", automatisch, 0},
        {"fest 0 trotz Kennung", "vodafone", "VO1", "MEIER", 0, 0},
        {"fest auf aktiven Händler", "freenet", "F1", "", b, b},
        {"fest auf inaktiven Händler", "freenet", "F1", "", c, 0},
        {"fest auf gelöschten Händler", "freenet", "F1", "", geloescht, 0},
        {"Anbieterschlüssel genau", "Vodafone", "VO1", "MEIER", automatisch, 0},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(z.finde(f.anbieter, f.kennung, f.name, f.fest), f.haendler) << f.wozu;

    // With B inactive the capitals rule is gone; the old matcher keeps its snapshot.
    Haendler hb = *db.haendler(b);
    hb.aktiv = false;
    db.haendler_speichern(hb, db.kennungen(b));
    // z was built before B was changed and still answers with him. Whoever holds a matcher has to
    // fetch a new one after a change to the dealers.
    EXPECT_EQ(z.finde("vodafone", "VO1", "MEIER"), b);
    // Without the capitals rule the identifier VO1 decides, and it belongs to A.
    EXPECT_EQ(db.zuordner().finde("vodafone", "VO1", "MEIER"), a);
    EXPECT_EQ(db.zuordner().caps_haendler(), std::nullopt);
}

TEST(Regeln, SetzenErsetzenLoeschenUndProzentFuer)
{
    TempOrdner tmp;
    Datenbank db(tmp / "p.db");
    const std::int64_t a = db.haendler_speichern(haendler_namens("A", 80), {});
    const std::int64_t inaktiv = db.haendler_speichern(haendler_namens("I", 60, false), {});
    db.regel_setzen(a, "Sonderbonus Aktion", 50);
    // A second value for the same dealer and type replaces the first; both together would break
    // the UNIQUE pair in the table.
    db.regel_setzen(a, "Sonderbonus Aktion", 55.5);
    db.regel_setzen(a, "Neuvertrag", 90);
    db.regel_setzen(inaktiv, "Neuvertrag", 30);
    EXPECT_EQ(db.regeln(a), (std::map<std::string, double>{{"Neuvertrag", 90},
                                                           {"Sonderbonus Aktion", 55.5}}));

    // The type must match exactly, so small letters or a space at the end lead to the dealer's
    // standard percentage. Position without dealer (0) and unknown id (999) give 100. An inactive
    // dealer's rule and standard still count here, unlike in the matcher.
    const struct {
        std::int64_t haendler;
        const char* art;
        double prozent;
    } faelle[] = {
        {0, "Sonderbonus Aktion", 100},   {a, "Sonderbonus Aktion", 55.5},
        {a, "sonderbonus aktion", 80},    {a, "Sonderbonus Aktion ", 80},
        {a, "", 80},                      {inaktiv, "Neuvertrag", 30},
        {inaktiv, "Verlängerung", 60},    {999, "Neuvertrag", 100},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(db.prozent_fuer(f.haendler, f.art), f.prozent) << f.haendler << " " << f.art;

    // nullopt deletes the rule, and deleting one that does not exist is no error. Afterwards the
    // standard of 80 applies again.
    db.regel_setzen(a, "Sonderbonus Aktion", std::nullopt);
    db.regel_setzen(a, "gibt es nicht", std::nullopt);
    EXPECT_EQ(db.prozent_fuer(a, "Sonderbonus Aktion"), 80);
    EXPECT_EQ(db.regeln(a).size(), 1u);
    // A rule for a dealer who does not exist fails on the foreign key and stores nothing.
    EXPECT_THROW(db.regel_setzen(999, "Neuvertrag", 10), SQLite::Exception);
    EXPECT_TRUE(db.regeln(999).empty());
    EXPECT_TRUE(frei_zum_schreiben(tmp / "p.db"));
}

// ---- Transaction guard ----

TEST(Transaktion, RollbackOhneCommitUndKeineVerschachtelung)
{
    TempOrdner tmp;
    { Datenbank db(tmp / "p.db"); }
    SQLite::Database roh(tmp / "p.db", SQLite::OPEN_READWRITE);
    try {
        Transaktion t(roh);
        roh.exec("INSERT INTO haendler (name) VALUES ('A')");
        // SQLite has no nested transactions, so a second guard is refused with logic_error. The
        // braces matter: Transaktion(roh) as a statement would declare a variable named roh
        // instead of using the connection.
        EXPECT_THROW(Transaktion{roh}, std::logic_error);
        // A different type from the logic_error above, so the catch below takes this one alone.
        // Unwinding destroys t without a commit, which is the way a failing operation ends in
        // practice.
        throw std::runtime_error("Abbruch");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM haendler").getInt(), 0);
    // Autocommit is on when no transaction is open. The row count alone could not tell a finished
    // rollback from one still pending.
    EXPECT_TRUE(sqlite3_get_autocommit(roh.getHandle()));
    {
        Transaktion t(roh);
        roh.exec("INSERT INTO haendler (name) VALUES ('B')");
        t.commit();
    }
    EXPECT_EQ(roh.execAndGet("SELECT name FROM haendler").getString(), "B");
    // A failing commit (a deferred foreign key still violated) leaves nothing open.
    roh.exec("PRAGMA foreign_keys = ON");
    {
        Transaktion t(roh);
        // Puts the check of foreign keys off until the commit, for this transaction only. Without
        // it the INSERT below would fail at once, and the failing commit could not be tried.
        roh.exec("PRAGMA defer_foreign_keys = ON");
        roh.exec("INSERT INTO kennung (haendler_id, anbieter, wert) VALUES (99, 'freenet', '1')");
        // After such a failed COMMIT, SQLite leaves the transaction open. The guard therefore has
        // to roll back even though commit was called, or the connection would stay inside the
        // transaction.
        EXPECT_THROW(t.commit(), SQLite::Exception);
    }
    EXPECT_TRUE(sqlite3_get_autocommit(roh.getHandle()));
    EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM kennung").getInt(), 0);
}
