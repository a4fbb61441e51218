// Opening and creating the database file, schema and migration, backup and restore, and the
// transaction guard.

#include "vardelo/db/datenbank.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <system_error>

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include "vardelo/db/speicherfehler.hpp"
#include "vardelo/db/transaktion.hpp"
#include "vardelo/importer/position_felder.hpp"
#include "vardelo/importer/vertrag.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"
#include "vardelo/systemfehler.hpp"

namespace fs = std::filesystem;

namespace vardelo {

namespace {

// A lock held by another process (another PC on the network drive) is waited for this long.
constexpr int BUSY_WARTEZEIT_MS = 5000;

// The schema.  Every table and index is created only when missing.  Columns that later versions
// added (MIGRIERTE_SPALTEN) are not part of the creation: the migration adds them in new and old
// files alike, so every file has them in the same order at the end of their tables.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS meta (
    schluessel TEXT PRIMARY KEY,
    wert TEXT
);
CREATE TABLE IF NOT EXISTS haendler (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    ansprechpartner TEXT DEFAULT '',
    email TEXT DEFAULT '',
    notiz TEXT DEFAULT '',
    standard_prozent REAL NOT NULL DEFAULT 100,
    aktiv INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS kennung (
    id INTEGER PRIMARY KEY,
    haendler_id INTEGER NOT NULL REFERENCES haendler(id) ON DELETE CASCADE,
    anbieter TEXT NOT NULL,
    wert TEXT NOT NULL,
    UNIQUE (anbieter, wert)
);
CREATE TABLE IF NOT EXISTS regel (
    id INTEGER PRIMARY KEY,
    haendler_id INTEGER NOT NULL REFERENCES haendler(id) ON DELETE CASCADE,
    provisionsart TEXT NOT NULL,
    prozent REAL NOT NULL,
    UNIQUE (haendler_id, provisionsart)
);
CREATE TABLE IF NOT EXISTS abrechnung (
    id INTEGER PRIMARY KEY,
    titel TEXT NOT NULL,
    erstellt TEXT NOT NULL,
    geaendert TEXT NOT NULL,
    notiz TEXT DEFAULT ''
);
CREATE TABLE IF NOT EXISTS abrechnung_datei (
    id INTEGER PRIMARY KEY,
    abrechnung_id INTEGER NOT NULL REFERENCES abrechnung(id) ON DELETE CASCADE,
    dateiname TEXT NOT NULL,
    sha256 TEXT NOT NULL,
    format TEXT NOT NULL,
    importiert TEXT NOT NULL,
    anzahl INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS position (
    id INTEGER PRIMARY KEY,
    abrechnung_id INTEGER NOT NULL REFERENCES abrechnung(id) ON DELETE CASCADE,
    datei_id INTEGER REFERENCES abrechnung_datei(id) ON DELETE CASCADE,
    reihenfolge INTEGER NOT NULL,
    anbieter TEXT NOT NULL,
    zeitraum TEXT,
    provisionsart TEXT,
    kennung TEXT,
    datum TEXT,
    rufnummer TEXT,
    imei TEXT,
    geraet TEXT,
    vorname TEXT,
    name TEXT,
    tarif TEXT,
    netz TEXT,
    dienst TEXT,
    aktionscode TEXT,
    quelle TEXT,
    betrag_orig INTEGER NOT NULL,
    betrag INTEGER NOT NULL,
    prozent REAL,
    manuell INTEGER NOT NULL DEFAULT 0,
    roh TEXT
);
CREATE INDEX IF NOT EXISTS ix_position_abr ON position(abrechnung_id);
CREATE TABLE IF NOT EXISTS schritt (
    id INTEGER PRIMARY KEY,
    abrechnung_id INTEGER NOT NULL REFERENCES abrechnung(id) ON DELETE CASCADE,
    zeit TEXT NOT NULL,
    art TEXT NOT NULL,
    text TEXT NOT NULL,
    rueckgaengig INTEGER NOT NULL DEFAULT 0,
    daten TEXT
);
CREATE INDEX IF NOT EXISTS ix_schritt_abr ON schritt(abrechnung_id);
CREATE TABLE IF NOT EXISTS schritt_position (
    schritt_id INTEGER NOT NULL REFERENCES schritt(id) ON DELETE CASCADE,
    position_id INTEGER NOT NULL,
    betrag INTEGER NOT NULL,
    prozent REAL,
    manuell INTEGER NOT NULL,
    haendler_fest INTEGER,
    PRIMARY KEY (schritt_id, position_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS gutschrift (
    id INTEGER PRIMARY KEY,
    nummer TEXT UNIQUE,
    art TEXT NOT NULL CHECK (art IN ('gutschrift', 'storno', 'rechnung')),
    storno_zu INTEGER UNIQUE REFERENCES gutschrift(id),
    storniert_durch INTEGER UNIQUE REFERENCES gutschrift(id),
    ausgestellt TEXT NOT NULL,
    erstellt TEXT NOT NULL,
    abrechnung_id INTEGER NOT NULL REFERENCES abrechnung(id),
    haendler_id INTEGER NOT NULL REFERENCES haendler(id),
    leistung_von TEXT,
    leistung_bis TEXT,
    netto INTEGER NOT NULL,
    satz REAL NOT NULL,
    ust INTEGER NOT NULL,
    brutto INTEGER NOT NULL,
    aussteller_json TEXT NOT NULL,
    empfaenger_json TEXT NOT NULL,
    CHECK (brutto = netto + ust),
    CHECK ((art = 'storno') = (storno_zu IS NOT NULL)),
    CHECK (art <> 'storno' OR storniert_durch IS NULL),
    CHECK (nummer IS NOT NULL OR art <> 'gutschrift')
);
CREATE INDEX IF NOT EXISTS ix_gutschrift_abr ON gutschrift(abrechnung_id);
CREATE INDEX IF NOT EXISTS ix_gutschrift_haendler ON gutschrift(haendler_id);
CREATE TABLE IF NOT EXISTS gutschrift_position (
    gutschrift_id INTEGER NOT NULL REFERENCES gutschrift(id),
    position_id INTEGER NOT NULL,
    betrag INTEGER NOT NULL,
    PRIMARY KEY (gutschrift_id, position_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS ix_gutschrift_position ON gutschrift_position(position_id);
CREATE TABLE IF NOT EXISTS gutschrift_dokument (
    id INTEGER PRIMARY KEY,
    gutschrift_id INTEGER NOT NULL REFERENCES gutschrift(id),
    art TEXT NOT NULL,
    dateiname TEXT NOT NULL,
    bytes BLOB NOT NULL,
    UNIQUE (gutschrift_id, art)
);
CREATE TABLE IF NOT EXISTS nummernkreis (
    kreis TEXT PRIMARY KEY,
    format TEXT NOT NULL,
    jahr INTEGER,
    naechste INTEGER NOT NULL CHECK (naechste >= 1)
);
INSERT OR IGNORE INTO nummernkreis (kreis, format, jahr, naechste)
    VALUES ('gutschrift', 'GS-{JJJJ}-{NNNN}', NULL, 1);
CREATE TABLE IF NOT EXISTS zahlungslauf (
    id INTEGER PRIMARY KEY,
    dateiname TEXT NOT NULL UNIQUE,
    pfad TEXT NOT NULL,
    temp TEXT,
    datum TEXT NOT NULL,
    ausfuehrung TEXT NOT NULL,
    erstellt TEXT NOT NULL,
    nachricht_id TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS zahlung (
    id INTEGER PRIMARY KEY,
    lauf_id INTEGER NOT NULL REFERENCES zahlungslauf(id) ON DELETE CASCADE,
    haendler_id INTEGER NOT NULL REFERENCES haendler(id),
    empfaenger TEXT NOT NULL,
    iban TEXT NOT NULL,
    bic TEXT NOT NULL,
    betrag INTEGER NOT NULL CHECK (betrag > 0),
    ende_zu_ende TEXT NOT NULL,
    verwendungszweck TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS ix_zahlung_lauf ON zahlung(lauf_id);
CREATE TABLE IF NOT EXISTS zahlung_beleg (
    zahlung_id INTEGER NOT NULL REFERENCES zahlung(id) ON DELETE CASCADE,
    gutschrift_id INTEGER NOT NULL REFERENCES gutschrift(id),
    erneut INTEGER NOT NULL DEFAULT 0 CHECK (erneut IN (0, 1)),
    PRIMARY KEY (zahlung_id, gutschrift_id)
) WITHOUT ROWID;
CREATE UNIQUE INDEX IF NOT EXISTS ux_zahlung_beleg_einmal ON zahlung_beleg(gutschrift_id) WHERE erneut = 0;
CREATE TABLE IF NOT EXISTS haendler_kreditor (
    haendler_id INTEGER PRIMARY KEY REFERENCES haendler(id) ON DELETE CASCADE,
    konto INTEGER NOT NULL UNIQUE
);
)sql";

// Columns added after the first version, in the order they came: the migration adds each one
// that a table lacks.  haendler_fest (version 2) is a fixed assignment; version 4 brought the
// dealers' address, tax and bank data, the settlement's service period and, on a position, the
// Gutschrift that settled it with the dealer it was settled for; version 6 the contract key of a
// position, the periods of a file and the notes of a repetition taken anyway (position) or of
// the choice (file); version 8 the original a cancellation follows, on the position and in the
// undo steps.
struct MigrierteSpalte {
    const char* tabelle;
    const char* name;
    const char* art;
};
constexpr MigrierteSpalte MIGRIERTE_SPALTEN[] = {
    {"position", "haendler_fest", "INTEGER"},
    {"haendler", "strasse", "TEXT NOT NULL DEFAULT ''"},
    {"haendler", "plz", "TEXT NOT NULL DEFAULT ''"},
    {"haendler", "ort", "TEXT NOT NULL DEFAULT ''"},
    {"haendler", "land", "TEXT NOT NULL DEFAULT 'DE'"},
    {"haendler", "telefon", "TEXT NOT NULL DEFAULT ''"},
    {"haendler", "steuernummer", "TEXT NOT NULL DEFAULT ''"},
    {"haendler", "ust_idnr", "TEXT NOT NULL DEFAULT ''"},
    {"haendler", "kleinunternehmer", "INTEGER NOT NULL DEFAULT 0"},
    {"haendler", "iban", "TEXT NOT NULL DEFAULT ''"},
    {"haendler", "bic", "TEXT NOT NULL DEFAULT ''"},
    {"haendler", "kontoinhaber", "TEXT NOT NULL DEFAULT ''"},
    {"haendler", "gutschriftverfahren", "INTEGER NOT NULL DEFAULT 1"},
    {"abrechnung", "leistung_von", "TEXT"},
    {"abrechnung", "leistung_bis", "TEXT"},
    {"position", "gutschrift_id", "INTEGER REFERENCES gutschrift(id)"},
    {"position", "haendler_abgerechnet", "INTEGER"},
    {"position", "vertrag", "INTEGER"},
    {"position", "wiederholung", "TEXT"},
    {"abrechnung_datei", "wiederholung", "TEXT"},
    {"abrechnung_datei", "zeitraeume", "TEXT"},
    {"position", "ursprung_id", "INTEGER"},
    {"schritt_position", "ursprung_id", "INTEGER"},
};

// Needs position.gutschrift_id, so it follows the migration.  Only settled positions are in it.
// The originals a cancellation may follow are looked up by phone number (written without blanks,
// slashes and hyphens, as ursprung.cpp compares them) among the positive positions; the linked
// cancellations of a settlement by their settlement.
constexpr const char* NACH_MIGRATION = R"sql(
CREATE INDEX IF NOT EXISTS ix_position_gutschrift ON position(gutschrift_id)
    WHERE gutschrift_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS ix_position_rufnummer
    ON position(replace(replace(replace(rufnummer, ' ', ''), '/', ''), '-', ''))
    WHERE betrag_orig > 0;
CREATE INDEX IF NOT EXISTS ix_position_ursprung ON position(abrechnung_id) WHERE ursprung_id IS NOT NULL;
)sql";

// The full-text index of the fields a search across all settlements looks in (version 7).  It
// holds no copy of the texts (content='position'), only their three-character pieces, and the
// triggers keep it with the positions: an import, a removed file and its undo, a deleted
// settlement.  Opening a file without it fills it from the positions there.
constexpr const char* SUCHINDEX = R"sql(
CREATE VIRTUAL TABLE IF NOT EXISTS position_suche USING fts5(
    vorname, name, rufnummer, kennung, content='position', content_rowid='id', tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS tr_position_suche_neu AFTER INSERT ON position BEGIN
    INSERT INTO position_suche (rowid, vorname, name, rufnummer, kennung)
        VALUES (new.id, new.vorname, new.name, new.rufnummer, new.kennung);
END;
CREATE TRIGGER IF NOT EXISTS tr_position_suche_weg AFTER DELETE ON position BEGIN
    INSERT INTO position_suche (position_suche, rowid, vorname, name, rufnummer, kennung)
        VALUES ('delete', old.id, old.vorname, old.name, old.rufnummer, old.kennung);
END;
CREATE TRIGGER IF NOT EXISTS tr_position_suche_aendern
    AFTER UPDATE OF id, vorname, name, rufnummer, kennung ON position BEGIN
    INSERT INTO position_suche (position_suche, rowid, vorname, name, rufnummer, kennung)
        VALUES ('delete', old.id, old.vorname, old.name, old.rufnummer, old.kennung);
    INSERT INTO position_suche (rowid, vorname, name, rufnummer, kennung)
        VALUES (new.id, new.vorname, new.name, new.rufnummer, new.kennung);
END;
)sql";

// Removed files wait here with their positions, column for column as in their own tables, so
// that undoing the removal puts them back unchanged.  Made from the tables themselves after the
// migration, so the columns match in old and new files alike.
constexpr const char* PAPIERKORB = R"sql(
CREATE TABLE IF NOT EXISTS datei_entfernt AS SELECT * FROM abrechnung_datei WHERE 0;
CREATE TABLE IF NOT EXISTS position_entfernt AS SELECT * FROM position WHERE 0;
CREATE INDEX IF NOT EXISTS ix_position_entfernt ON position_entfernt(datei_id);
)sql";

// The tables and indexes the schema creates.
constexpr const char* SCHEMA_NAMEN =
    "('meta', 'haendler', 'kennung', 'regel', 'abrechnung', 'abrechnung_datei', 'position', "
    "'ix_position_abr', 'schritt', 'ix_schritt_abr', 'schritt_position', 'datei_entfernt', "
    "'position_entfernt', 'ix_position_entfernt', 'gutschrift', 'ix_gutschrift_abr', "
    "'ix_gutschrift_haendler', 'gutschrift_position', 'ix_gutschrift_position', "
    "'gutschrift_dokument', 'nummernkreis', 'ix_position_gutschrift', 'zahlungslauf', 'zahlung', "
    "'ix_zahlung_lauf', 'zahlung_beleg', 'ux_zahlung_beleg_einmal', 'position_suche', "
    "'tr_position_suche_neu', 'tr_position_suche_weg', 'tr_position_suche_aendern', "
    "'ix_position_rufnummer', 'ix_position_ursprung', 'haendler_kreditor')";
constexpr int SCHEMA_ANZAHL = 34;

std::string versions_text() { return std::to_string(SCHEMA_VERSION); }

bool hat_spalte(SQLite::Database& db, const char* tabelle, const char* spalte)
{
    SQLite::Statement q(db, "SELECT count(*) FROM pragma_table_info(?) WHERE name = ?");
    q.bind(1, tabelle);
    q.bind(2, spalte);
    return q.executeStep() && q.getColumn(0).getInt() == 1;
}

// Gives the table of waiting rows (made as a copy of the table's columns) every column the
// table has and it lacks, in the table's order.
void spalten_angleichen(SQLite::Database& db, const char* tabelle, const char* wartend)
{
    SQLite::Statement q(db, "SELECT t.name, t.type FROM pragma_table_info(?1) t WHERE t.name NOT IN "
                            "(SELECT w.name FROM pragma_table_info(?2) w) ORDER BY t.cid");
    q.bind(1, tabelle);
    q.bind(2, wartend);
    std::vector<std::pair<std::string, std::string>> fehlend;
    while (q.executeStep())
        fehlend.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
    q.reset();
    for (const auto& [name, art] : fehlend)
        db.exec(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", wartend, name, art));
}

// Gives every row of the table (position or position_entfernt) without a contract key its key,
// computed from its stored fields.
void vertraege_nachtragen(SQLite::Database& db, const char* tabelle)
{
    std::string spalten = "id";
    for (const PositionsFeld& f : POSITIONS_FELDER)
        spalten += fmt::format(", {}", f.spalte);
    SQLite::Statement lies(db, fmt::format("SELECT {} FROM {} WHERE vertrag IS NULL", spalten, tabelle));
    std::vector<std::pair<std::int64_t, std::int64_t>> schluessel;
    PositionsZeile z;
    while (lies.executeStep()) {
        int spalte = 1;
        for (const PositionsFeld& f : POSITIONS_FELDER) {
            const SQLite::Column c = lies.getColumn(spalte++);
            if (f.art == FeldArt::Betrag)
                z.betrag_orig = c.getInt64();
            else
                z.*f.gespeichert = c.isNull() ? std::string() : c.getString();
        }
        schluessel.emplace_back(lies.getColumn(0).getInt64(), schluessel_gespeichert(vertragsschluessel(z)));
    }
    SQLite::Statement setzen(db, fmt::format("UPDATE {} SET vertrag = ? WHERE id = ?", tabelle));
    for (const auto& [id, wert] : schluessel) {
        setzen.bind(1, wert);
        setzen.bind(2, id);
        setzen.exec();
        setzen.reset();
    }
}

// Gives every file row (abrechnung_datei or datei_entfernt) without them the periods of its
// positions, each once, in the order of their first position.  One pass over the positions.
void zeitraeume_nachtragen(SQLite::Database& db, const char* dateien, const char* positionen)
{
    std::map<std::int64_t, std::vector<std::string>> je_datei;
    SQLite::Statement lies(db, fmt::format("SELECT datei_id, zeitraum, min(id) FROM {} WHERE datei_id IN "
                                           "(SELECT id FROM {} WHERE zeitraeume IS NULL) "
                                           "GROUP BY datei_id, zeitraum ORDER BY datei_id, 3",
                                           positionen, dateien));
    while (lies.executeStep())
        je_datei[lies.getColumn(0).getInt64()].push_back(lies.getColumn(1).isNull() ? std::string()
                                                                                     : lies.getColumn(1).getString());
    SQLite::Statement setzen(db, fmt::format("UPDATE {} SET zeitraeume = ? WHERE id = ?", dateien));
    for (const auto& [id, texte] : je_datei) {
        setzen.bind(1, zeitraeume_text(texte));
        setzen.bind(2, id);
        setzen.exec();
        setzen.reset();
    }
}

QString qpfad(const fs::path& p) { return QString::fromStdU16String(p.u16string()); }

// The German reason for a failed file-system call.
std::string ordner_grund(const std::error_code& ec)
{
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        return "keine Berechtigung";
    if (ec == std::errc::not_a_directory || ec == std::errc::file_exists)
        return "ein Teil des Pfades ist eine Datei";
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::no_such_device ||
        ec == std::errc::network_unreachable || ec == std::errc::host_unreachable)
        return "das Laufwerk oder der Pfad ist nicht erreichbar";
    if (ec == std::errc::read_only_file_system)
        return "das Laufwerk ist schreibgeschützt";
    if (ec == std::errc::no_space_on_device)
        return "das Laufwerk ist voll";
    return ec.message();
}

// The German reason for a failed SQLite call on opening.
std::string sqlite_grund(const std::exception& e)
{
    const auto* se = dynamic_cast<const SQLite::Exception*>(&e);
    if (!se)
        return e.what();
    switch (se->getErrorCode()) {
    case SQLITE_NOTADB:
        return "Die Datei ist keine SQLite-Datenbank.";
    case SQLITE_CORRUPT:
        return "Die Datei ist beschädigt.";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "Die Datei wird von einem anderen Programm oder PC benutzt und war auch nach "
               "5 Sekunden Wartezeit noch gesperrt.";
    case SQLITE_CANTOPEN:
        return "Die Datei kann nicht geöffnet oder angelegt werden (Pfad nicht erreichbar, "
               "keine Berechtigung oder ein Ordner dieses Namens).";
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return "Die Datei ist schreibgeschützt.";
    case SQLITE_FULL:
        return "Das Laufwerk ist voll.";
    case SQLITE_IOERR:
        return fmt::format("Lese- oder Schreibfehler ({}).", se->what());
    default:
        return fmt::format("{}.", se->what());
    }
}

// A name for a new file beside ziel that no other file has.
fs::path temp_daneben(const fs::path& ziel)
{
    std::random_device zufall;
    const auto nummer = (static_cast<unsigned long long>(zufall()) << 32) ^ zufall();
    return ziel.parent_path() / fmt::format("~vardelo-{:016x}.tmp", nummer);
}

// Removes what a failed opening created: the file with its journal, then the folders, innermost
// first.  fs::remove leaves a folder alone that is not empty.
void aufraeumen(const fs::path& datei, bool datei_neu, const std::vector<fs::path>& ordner)
{
    std::error_code ec;
    if (datei_neu) {
        fs::remove(datei, ec);
        fs::remove(fs::path(datei).concat("-journal"), ec);
    }
    for (const fs::path& o : ordner)
        fs::remove(o, ec);
}

} // namespace

// ---- Transaction guard ----

Transaktion::Transaktion(SQLite::Database& db, bool beitreten) : db_(db), beigetreten_(beitreten)
{
    if (beigetreten_) {
        if (sqlite3_get_autocommit(db_.getHandle()))
            throw std::logic_error("Keine Transaktion offen, der beigetreten werden könnte.");
        return;
    }
    if (!sqlite3_get_autocommit(db_.getHandle()))
        throw std::logic_error("Eine Transaktion ist bereits offen.");
    db_.exec("BEGIN IMMEDIATE");
}

Transaktion::~Transaktion()
{
    if (!beigetreten_ && offen_ && !sqlite3_get_autocommit(db_.getHandle()))
        db_.tryExec("ROLLBACK");
}

void Transaktion::commit()
{
    if (!beigetreten_)
        db_.exec("COMMIT");
    offen_ = false;
}

// ---- Opening ----

Datenbank::Datenbank(const fs::path& pfad) : path_(pfad) { oeffnen(); }

Datenbank::~Datenbank() = default;
Datenbank::Datenbank(Datenbank&&) noexcept = default;
Datenbank& Datenbank::operator=(Datenbank&& andere) noexcept
{
    if (this == &andere)
        return *this;
    // The statements end before their connection: SQLite does not close a connection that still
    // has prepared statements.
    close();
    path_ = std::move(andere.path_);
    db_ = std::move(andere.db_);
    schritt_ = andere.schritt_;
    schritt_geaendert_ = andere.schritt_geaendert_;
    merken_ = std::move(andere.merken_);
    schreib_ = std::move(andere.schreib_);
    gelesen_ = andere.gelesen_;
    return *this;
}

void Datenbank::oeffnen()
{
    const std::string name = utf8_aus_pfad(path_);
    std::error_code ec;

    // Missing folders, outermost last, so that a failure can remove exactly these.
    std::vector<fs::path> neue_ordner;
    const fs::path ordner = path_.parent_path();
    for (fs::path p = ordner; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        neue_ordner.push_back(p);
        if (p == p.parent_path())
            break;
    }
    if (!ordner.empty()) {
        fs::create_directories(ordner, ec);
        if (ec) {
            aufraeumen(path_, false, neue_ordner);
            throw DatenbankFehler(fmt::format(
                "Der Ordner „{}“ für die Datenbank „{}“ kann nicht angelegt werden: {}.",
                utf8_aus_pfad(ordner), name, ordner_grund(ec)));
        }
    }

    const bool datei_neu = !fs::exists(path_, ec);
    try {
        // The connection belongs to the one thread that uses the Datenbank, so SQLite need not
        // lock it on every call (reading a settlement makes some five million calls).
        db_ = std::make_unique<SQLite::Database>(
            path_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
            BUSY_WARTEZEIT_MS);
        db_->exec("PRAGMA foreign_keys = ON");
        // Larger pages for new files (existing ones keep theirs): a statement's rows are a few
        // hundred bytes each, and reading a settlement of 100,000 positions fetches a quarter
        // of the pages.  A bigger page cache keeps more of a large import in memory until its
        // commit.  Durability is unchanged: default rollback journal, synchronous FULL.
        db_->exec("PRAGMA page_size = 16384");
        db_->exec("PRAGMA cache_size = -32768");
        schema_anlegen();
    } catch (const std::exception& e) {
        db_.reset();
        aufraeumen(path_, datei_neu, neue_ordner);
        throw DatenbankFehler(fmt::format("Die Datenbank „{}“ kann nicht geöffnet werden: {}",
                                          name, sqlite_grund(e)));
    }
    // A payment run a crash left between its commit and its rename is finished or dropped
    // before anyone reads what is paid.
    zahlungslaeufe_abgleichen();
}

void Datenbank::schema_anlegen()
{
    SQLite::Database& db = *db_;

    // A file that is complete already is only read, so that opening changes nothing and needs
    // no write lock while another PC works with the file.
    const int vorhanden = db.execAndGet(fmt::format(
        "SELECT count(*) FROM sqlite_master WHERE name IN {}", SCHEMA_NAMEN)).getInt();
    if (vorhanden == SCHEMA_ANZAHL) {
        const bool spalten = std::all_of(std::begin(MIGRIERTE_SPALTEN), std::end(MIGRIERTE_SPALTEN),
                                         [&](const MigrierteSpalte& s) { return hat_spalte(db, s.tabelle, s.name); });
        SQLite::Statement v(db, "SELECT wert FROM meta WHERE schluessel = 'schema_version'");
        if (spalten && v.executeStep() && v.getColumn(0).getString() == versions_text())
            return;
    }

    Transaktion t(db);
    // The version the file had before; 0 for a new file or one without a version.
    int vorher = 0;
    if (db.tableExists("meta")) {
        SQLite::Statement v(db, "SELECT wert FROM meta WHERE schluessel = 'schema_version'");
        if (v.executeStep() && !v.getColumn(0).isNull())
            vorher = std::atoi(v.getColumn(0).getString().c_str());
    }
    db.exec(SCHEMA);
    // _migrieren: the columns are tested, not the stored version, so this may run any number of
    // times.
    for (const MigrierteSpalte& s : MIGRIERTE_SPALTEN)
        if (!hat_spalte(db, s.tabelle, s.name))
            db.exec(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", s.tabelle, s.name, s.art));
    db.exec(NACH_MIGRATION);
    const bool suche_neu = !db.tableExists("position_suche");
    db.exec(SUCHINDEX);
    if (suche_neu)
        db.exec("INSERT INTO position_suche (position_suche) VALUES ('rebuild')");
    // Before version 3 "Auszahlung 0 € (nicht auszahlen)" left an ordinary computed position
    // that the next recomputation paid again.  Such zeros become what they always meant: the
    // user's decision.  Amounts stay as they are.
    if (vorher < 3)
        db.exec("UPDATE position SET manuell = 2 "
                "WHERE manuell = 0 AND prozent = 0 AND betrag_orig <> 0");
    // An older file starts with an empty history.
    db.exec(PAPIERKORB);
    // A file removed before version 4 waits with the columns of its time; undoing its removal
    // copies the rows back whole, so the waiting rows get the columns their table got since.
    spalten_angleichen(db, "abrechnung_datei", "datei_entfernt");
    spalten_angleichen(db, "position", "position_entfernt");
    // Positions stored before version 6 get their contract key and their files the periods of
    // their rows, so that a statement repeating them is recognised; removed files too, for the
    // undo that brings them back.  Only rows without them are touched.
    vertraege_nachtragen(db, "position");
    vertraege_nachtragen(db, "position_entfernt");
    zeitraeume_nachtragen(db, "abrechnung_datei", "position");
    zeitraeume_nachtragen(db, "datei_entfernt", "position_entfernt");
    SQLite::Statement setzen(db, "UPDATE meta SET wert = ? WHERE schluessel = 'schema_version'");
    setzen.bind(1, versions_text());
    setzen.exec();
    SQLite::Statement anlegen(
        db, "INSERT OR IGNORE INTO meta (schluessel, wert) VALUES ('schema_version', ?)");
    anlegen.bind(1, versions_text());
    anlegen.exec();
    t.commit();
}

SQLite::Database& Datenbank::verbindung() const
{
    if (!db_)
        throw DatenbankFehler(
            fmt::format("Die Datenbank „{}“ ist geschlossen.", utf8_aus_pfad(path_)));
    return *db_;
}

bool Datenbank::nur_lesen() const
{
    return sqlite3_db_readonly(verbindung().getHandle(), "main") == 1;
}

std::int64_t Datenbank::datenstand() const
{
    return verbindung().execAndGet("PRAGMA data_version").getInt64();
}

void Datenbank::stand_pruefen() const
{
    if (gelesen_ && datenstand() != *gelesen_)
        throw FremdGeaendert();
}

void Datenbank::close()
{
    merken_.reset();
    schreib_.reset();
    schritt_.reset();
    db_.reset();
}

std::string Datenbank::_now()
{
    const std::tm zeit = plattform::ortszeit(std::time(nullptr));
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &zeit);
    return text;
}

// ---- Backup and restore ----

void Datenbank::backup(const fs::path& ziel) const
{
    SQLite::Database& quelle = verbindung();
    const std::string name = utf8_aus_pfad(ziel);
    std::error_code ec;
    if (fs::equivalent(path_, ziel, ec))
        throw DatenbankFehler(fmt::format(
            "Die Sicherung „{}“ wäre die geöffnete Datenbank selbst.", name));
    const auto fehlgeschlagen = [&](const std::string& grund) {
        return DatenbankFehler(fmt::format("Die Sicherung nach „{}“ ist fehlgeschlagen: {} Eine frühere "
                                           "Datei dieses Namens bleibt unverändert; die Datenbank selbst "
                                           "ist davon nicht betroffen.",
                                           name, grund));
    };
    // Renaming would replace a write-protected file; it is refused as Windows refuses it.
    const fs::file_status status = fs::status(ziel, ec);
    if (!ec && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
        throw fehlgeschlagen("Die Datei ist schreibgeschützt.");

    // The copy is made under a temporary name beside the target and renamed over it when it is
    // complete: the target is the former file or the whole copy, never a half-written one (a
    // full disk, a program that was killed).
    const fs::path temp = temp_daneben(ziel);
    // Created first by the program itself: a full disk or a write-protected medium is then told
    // by the system's own error, not by SQLite's "cannot open".
    {
        errno = 0;
        std::ofstream leer(temp, std::ios::binary);
        if (!leer) {
            const std::error_code ursache(errno != 0 ? errno : EIO, std::generic_category());
            if (const std::optional<std::string> grund = systemfehler_grund(ursache))
                throw fehlgeschlagen(*grund);
            if (ursache == std::errc::no_such_file_or_directory)
                throw fehlgeschlagen("Der Ordner ist nicht vorhanden oder nicht erreichbar.");
            if (ursache == std::errc::permission_denied || ursache == std::errc::operation_not_permitted)
                throw fehlgeschlagen("Keine Berechtigung, dort zu schreiben.");
            throw fehlgeschlagen(fmt::format("Die Datei kann dort nicht angelegt werden ({}).", ursache.message()));
        }
    }
    try {
        {
            SQLite::Database ziel_db(temp, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                     BUSY_WARTEZEIT_MS);
            SQLite::Backup kopie(ziel_db, "main", quelle, "main");
            // All pages in one step, committed and synced on the copy.
            const int rc = kopie.executeStep(-1);
            if (rc != SQLITE_DONE)
                throw SQLite::Exception(sqlite3_errstr(rc), rc);
        }
        if (const std::error_code umbenannt = plattform::ersetzen(temp, ziel))
            throw fehlgeschlagen(systemfehler_grund(umbenannt).value_or(umbenannt.message() + "."));
    } catch (const DatenbankFehler&) {
        aufraeumen(temp, true, {});
        throw;
    } catch (const std::exception& e) {
        aufraeumen(temp, true, {});
        throw fehlgeschlagen(sqlite_grund(e));
    }
}

void Datenbank::restore(const fs::path& quelle, const fs::path& ziel)
{
    const std::string qname = utf8_aus_pfad(quelle);
    const std::string zname = utf8_aus_pfad(ziel);

    // A file of this program has the dealer table; the test connection ends with this block.
    try {
        SQLite::Database test(quelle, SQLite::OPEN_READONLY, BUSY_WARTEZEIT_MS);
        test.execAndGet("SELECT count(*) FROM haendler");
    } catch (const std::exception& e) {
        throw DatenbankFehler(fmt::format(
            "„{}“ ist keine Datenbank dieses Programms und wird nicht wiederhergestellt: {}",
            qname, sqlite_grund(e)));
    }

    // Byte copy into a temporary file beside the target, synced and renamed over it on commit;
    // a failure before that leaves the target as it was and removes the temporary file.
    QFile ein(qpfad(quelle));
    if (!ein.open(QIODevice::ReadOnly))
        throw DatenbankFehler(fmt::format("„{}“ kann nicht gelesen werden: {}", qname,
                                          ein.errorString().toStdString()));
    QSaveFile aus(qpfad(ziel));
    if (!aus.open(QIODevice::WriteOnly))
        throw DatenbankFehler(fmt::format("„{}“ kann nicht geschrieben werden: {}", zname,
                                          aus.errorString().toStdString()));
    constexpr qint64 BLOCK = 1 << 20;
    while (!ein.atEnd()) {
        const QByteArray block = ein.read(BLOCK);
        if (block.isEmpty() && ein.error() != QFileDevice::NoError)
            throw DatenbankFehler(fmt::format("„{}“ kann nicht gelesen werden: {}", qname,
                                              ein.errorString().toStdString()));
        if (aus.write(block) != block.size())
            throw DatenbankFehler(fmt::format("„{}“ kann nicht geschrieben werden: {}", zname,
                                              aus.errorString().toStdString()));
    }
    if (!aus.commit())
        throw DatenbankFehler(fmt::format("„{}“ kann nicht geschrieben werden: {}", zname,
                                          aus.errorString().toStdString()));
}

} // namespace vardelo
