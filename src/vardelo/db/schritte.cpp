// Undo steps: recording a command, undoing and redoing it, the history of a position, and the
// removed files that wait for the undo of their removal.  (Adding an identifier inside a step
// is a dealer operation: haendler.cpp.)

#include <map>
#include <stdexcept>
#include <utility>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/db/intern.hpp"
#include "vardelo/db/speicherfehler.hpp"
#include "vardelo/db/transaktion.hpp"
#include "vardelo/fehler.hpp"

namespace vardelo {

using json = nlohmann::ordered_json;

namespace {

// Each kind with the key the file stores and its German name.  The keys are part of the file
// format: files written before the kinds were an enum hold the same texts.
constexpr struct {
    SchrittArt art;
    std::string_view schluessel;
    std::string_view text;
} SCHRITT_ARTEN[] = {
    {SchrittArt::Betrag, "betrag", "Betrag von Hand"},
    {SchrittArt::Prozent, "prozent", "Prozent"},
    {SchrittArt::Null, "null", "0 € – nicht auszahlen"},
    {SchrittArt::Regel, "regel", "Auf Regel zurückgesetzt"},
    {SchrittArt::NeuBerechnen, "neu_berechnen", "Neu berechnet"},
    {SchrittArt::Fest, "fest", "Händler fest"},
    {SchrittArt::Kennung, "kennung", "Kennung zugeordnet"},
    {SchrittArt::Datei, "datei", "Datei entfernt"},
};

const auto& art_eintrag(SchrittArt art)
{
    for (const auto& e : SCHRITT_ARTEN)
        if (e.art == art)
            return e;
    throw std::logic_error("Unbekannte Schrittart.");
}

std::optional<SchrittZeile> schritt_lesen(SQLite::Database& db, const char* sql, std::int64_t abrechnung_id)
{
    SQLite::Statement q(db, sql);
    q.bind(1, abrechnung_id);
    if (!q.executeStep())
        return std::nullopt;
    // A kind a later version may write is undone like any other: undoing needs only the step's
    // rows; it is named as a recomputation, the most general kind.
    const SchrittArt art = schritt_art_aus(q.getColumn(2).getString()).value_or(SchrittArt::NeuBerechnen);
    return SchrittZeile{q.getColumn(0).getInt64(), abrechnung_id, q.getColumn(1).getString(),
                        art, q.getColumn(3).getString(), q.getColumn(4).getInt() != 0};
}

std::int64_t zaehlen(SQLite::Database& db, const char* sql, std::int64_t a, std::int64_t b = 0)
{
    SQLite::Statement q(db, sql);
    q.bind(1, a);
    // Binding an index the statement lacks throws, so b is bound just for queries with a second
    // parameter. A repeated ?1 counts once.
    if (q.getBindParameterCount() > 1)
        q.bind(2, b);
    // count(*) without grouping yields one row even when nothing matches, so the result of the
    // step needs no check.
    q.executeStep();
    return q.getColumn(0).getInt64();
}

} // namespace

// ---- Kinds of steps ----

std::string_view schritt_art_text(SchrittArt art) { return art_eintrag(art).text; }

std::string_view schritt_art_schluessel(SchrittArt art) { return art_eintrag(art).schluessel; }

std::optional<SchrittArt> schritt_art_aus(std::string_view schluessel)
{
    for (const auto& e : SCHRITT_ARTEN)
        if (e.schluessel == schluessel)
            return e.art;
    return std::nullopt;
}

// ---- Removed files ----

void datei_verschieben(SQLite::Database& db, std::int64_t datei_id, bool in_papierkorb)
{
    // The positions are found through the settlement's index; the schema has none on datei_id.
    const char* const schritte_hin[] = {
        "INSERT INTO datei_entfernt SELECT * FROM abrechnung_datei WHERE id = ?1",
        "INSERT INTO position_entfernt SELECT * FROM position WHERE abrechnung_id = "
        "(SELECT abrechnung_id FROM abrechnung_datei WHERE id = ?1) AND datei_id = ?1",
        "DELETE FROM position WHERE abrechnung_id = "
        "(SELECT abrechnung_id FROM abrechnung_datei WHERE id = ?1) AND datei_id = ?1",
        "DELETE FROM abrechnung_datei WHERE id = ?1",
    };
    const char* const schritte_zurueck[] = {
        "INSERT INTO abrechnung_datei SELECT * FROM datei_entfernt WHERE id = ?1",
        "INSERT INTO position SELECT * FROM position_entfernt WHERE datei_id = ?1",
        "DELETE FROM position_entfernt WHERE datei_id = ?1",
        "DELETE FROM datei_entfernt WHERE id = ?1",
    };
    // The order of each list counts. On the way out, both position statements look up the
    // settlement in abrechnung_datei, so that row is deleted last; on the way back the copies
    // precede the deletions. SELECT * copies by column position, so a table and its _entfernt
    // counterpart must have the same columns in the same order. No transaction is opened here: the
    // caller's must cover all four statements.
    for (const char* sql : in_papierkorb ? schritte_hin : schritte_zurueck) {
        SQLite::Statement q(db, sql);
        q.bind(1, datei_id);
        q.exec();
    }
}

// Highest id of both tables plus one, so a new row does not take the id of a removed one and the
// way back can insert the old row unchanged. With 7 as the highest stored id and 9 as the highest
// removed one the result is 10; with both tables empty it is 1. The coalesce calls are needed
// because max() over an empty table is NULL. Table names cannot be bound, so they go into the SQL
// text and must be names fixed in the code.
std::int64_t naechste_id(SQLite::Database& db, const char* tabelle, const char* entfernt)
{
    return db.execAndGet(fmt::format("SELECT max(coalesce((SELECT max(id) FROM {}), 0), "
                                     "coalesce((SELECT max(id) FROM {}), 0)) + 1",
                                     tabelle, entfernt))
        .getInt64();
}

// ---- Recording ----

SchrittAufnahme::SchrittAufnahme(Datenbank& db, std::int64_t abrechnung_id, SchrittArt art,
                                 const std::string& text)
    : db_(db)
{
    if (db_.schritt_)
        throw std::logic_error("Ein Schritt wird bereits aufgenommen.");
    SQLite::Database& c = db_.verbindung();
    if (!sqlite3_get_autocommit(c.getHandle()))
        throw std::logic_error("Eine Transaktion ist bereits offen.");
    c.exec("BEGIN IMMEDIATE");
    try {
        // With the write lock held nobody else can commit: what the caller showed is either
        // still the file's state or the step is refused before it writes.
        db_.stand_pruefen();
        // A new command ends the way back to what was undone, as in every editor.
        SQLite::Statement weg(c, "DELETE FROM schritt WHERE abrechnung_id = ? AND rueckgaengig = 1");
        weg.bind(1, abrechnung_id);
        weg.exec();
        SQLite::Statement neu(c, "INSERT INTO schritt (abrechnung_id, zeit, art, text) VALUES (?, ?, ?, ?)");
        neu.bind(1, abrechnung_id);
        neu.bind(2, Datenbank::_now());
        neu.bind(3, std::string(schritt_art_schluessel(art)));
        neu.bind(4, text);
        neu.exec();
        db_.schritt_ = c.getLastInsertRowid();
        db_.schritt_geaendert_ = false;
        db_.merken_ = std::make_unique<SQLite::Statement>(
            c, "INSERT OR IGNORE INTO schritt_position (schritt_id, position_id, betrag, prozent, manuell, "
               "haendler_fest, ursprung_id) VALUES (?, ?, ?, ?, ?, ?, ?)");
    } catch (...) {
        db_.merken_.reset();
        db_.schritt_.reset();
        c.tryExec("ROLLBACK");
        throw;
    }
}

SchrittAufnahme::~SchrittAufnahme()
{
    if (!offen_)
        return;
    // The prepared statement goes before the rollback, and with schritt_ empty the recording
    // functions do nothing again.
    db_.merken_.reset();
    db_.schritt_.reset();
    // SQLite ends a transaction by itself after some errors, such as a full disk, so it is asked
    // whether one is still open. Nothing may throw here, as the destructor can run while another
    // exception is under way.
    if (db_.offen() && !sqlite3_get_autocommit(db_.verbindung().getHandle()))
        db_.verbindung().tryExec("ROLLBACK");
}

void SchrittAufnahme::abschliessen()
{
    SQLite::Database& c = db_.verbindung();
    // Cleared before the commit, so that the destructor has nothing left to do whatever comes of
    // it and a new step can begin.
    db_.merken_.reset();
    db_.schritt_.reset();
    offen_ = false;
    // A command that changed nothing leaves no step behind (and keeps what can be redone).
    if (!db_.schritt_geaendert_) {
        // Takes back the step's row and the deletion of the undone steps. It also discards
        // whatever else was written since BEGIN, so an operation that writes inside a step must
        // see to it that the flag is raised.
        c.tryExec("ROLLBACK");
        return;
    }
    try {
        c.exec("COMMIT");
    } catch (...) {
        // A failed COMMIT can leave the transaction open; without the rollback the next step would
        // be refused in the constructor.
        c.tryExec("ROLLBACK");
        throw;
    }
}

void Datenbank::schritt_daten(const std::string& schluessel, const std::string& wert)
{
    if (!schritt_)
        return;
    SQLite::Database& db = verbindung();
    SQLite::Statement lies(db, "SELECT daten FROM schritt WHERE id = ?");
    lies.bind(1, *schritt_);
    json daten = json::object();
    // The constructor stores no daten, so NULL stands for a step without entries yet.
    if (lies.executeStep() && !lies.getColumn(0).isNull())
        daten = json::parse(lies.getColumn(0).getString());
    // The first entry under a key stays, as with the positions, because it describes the state
    // before the command. The value must be JSON text, otherwise parse throws before anything is
    // written.
    if (!daten.contains(schluessel))
        daten[schluessel] = json::parse(wert);
    SQLite::Statement schreib(db, "UPDATE schritt SET daten = ? WHERE id = ?");
    schreib.bind(1, daten.dump());
    schreib.bind(2, *schritt_);
    schreib.exec();
    schritt_geaendert_ = true;
}

// ---- Undo and redo ----

std::optional<SchrittZeile> Datenbank::rueckgaengig_schritt(std::int64_t abrechnung_id) const
{
    return schritt_lesen(verbindung(),
                         "SELECT id, zeit, art, text, rueckgaengig FROM schritt WHERE abrechnung_id = ? "
                         "AND rueckgaengig = 0 ORDER BY id DESC LIMIT 1",
                         abrechnung_id);
}

// With steps 4, 5 and 6 done, undoing takes 6 and then 5. Redoing then begins with 5, so every
// step meets the state it was recorded on.
std::optional<SchrittZeile> Datenbank::wiederholen_schritt(std::int64_t abrechnung_id) const
{
    // Undone from the newest backwards, so the one undone last has the lowest id.
    return schritt_lesen(verbindung(),
                         "SELECT id, zeit, art, text, rueckgaengig FROM schritt WHERE abrechnung_id = ? "
                         "AND rueckgaengig = 1 ORDER BY id LIMIT 1",
                         abrechnung_id);
}

SchrittErgebnis Datenbank::rueckgaengig(std::int64_t abrechnung_id)
{
    return tauschen(abrechnung_id, true);
}

SchrittErgebnis Datenbank::wiederholen(std::int64_t abrechnung_id)
{
    return tauschen(abrechnung_id, false);
}

SchrittErgebnis Datenbank::tauschen(std::int64_t abrechnung_id, bool rueck)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db);
    // The step the menu named must still be the one undone or redone.
    stand_pruefen();
    const std::optional<SchrittZeile> s = rueck ? rueckgaengig_schritt(abrechnung_id) : wiederholen_schritt(abrechnung_id);
    if (!s)
        return {};
    json daten = json::object();
    {
        SQLite::Statement q(db, "SELECT daten FROM schritt WHERE id = ?");
        q.bind(1, s->id);
        if (q.executeStep() && !q.getColumn(0).isNull())
            daten = json::parse(q.getColumn(0).getString());
    }

    // Positions an issued document has settled keep what it states: a step over them is refused
    // and stays where it is, to be undone once the document is cancelled.
    {
        std::vector<std::int64_t> abgerechnete;
        SQLite::Statement q(db, "SELECT p.id FROM schritt_position sp JOIN position p ON p.id = sp.position_id "
                                "WHERE sp.schritt_id = ? AND p.gutschrift_id IS NOT NULL ORDER BY p.reihenfolge");
        q.bind(1, s->id);
        while (q.executeStep())
            abgerechnete.push_back(q.getColumn(0).getInt64());
        // Removing a file again takes its positions with it.
        if (daten.contains("datei") && !daten["datei"]["entfernt"].get<bool>()) {
            SQLite::Statement d(db, "SELECT id FROM position WHERE abrechnung_id = ?1 AND datei_id = ?2 "
                                    "AND gutschrift_id IS NOT NULL ORDER BY reihenfolge");
            d.bind(1, abrechnung_id);
            d.bind(2, daten["datei"]["id"].get<std::int64_t>());
            while (d.executeStep())
                abgerechnete.push_back(d.getColumn(0).getInt64());
        }
        if (!abgerechnete.empty())
            throw abgerechnet_fehler(db, abgerechnete, rueck ? Sperranlass::Rueckgaengig : Sperranlass::Wiederholen,
                                     s->text);
    }

    // Whole or not at all: every position still there, the identifier where the step left it,
    // the dealer of a rule still stored, the removed file where the step put it.
    bool geht = zaehlen(db,
                        "SELECT count(*) FROM schritt_position sp WHERE sp.schritt_id = ?1 AND NOT EXISTS "
                        "(SELECT 1 FROM position p WHERE p.id = sp.position_id AND p.abrechnung_id = ?2)",
                        s->id, abrechnung_id) == 0;
    if (geht && daten.contains("kennung")) {
        const json& k = daten["kennung"];
        SQLite::Statement q(db, "SELECT haendler_id FROM kennung WHERE anbieter = ? AND wert = ?");
        q.bind(1, k["anbieter"].get<std::string>());
        q.bind(2, k["wert"].get<std::string>());
        const bool gehalten = q.executeStep();
        const std::int64_t inhaber = gehalten ? q.getColumn(0).getInt64() : 0;
        geht = k["da"].get<bool>() ? gehalten && inhaber == k["haendler"].get<std::int64_t>()
                                   : !gehalten && haendler(k["haendler"].get<std::int64_t>()).has_value();
    }
    if (geht && daten.contains("regel"))
        geht = haendler(daten["regel"]["haendler"].get<std::int64_t>()).has_value();
    if (geht && daten.contains("datei")) {
        const std::int64_t id = daten["datei"]["id"].get<std::int64_t>();
        geht = daten["datei"]["entfernt"].get<bool>()
                   ? zaehlen(db, "SELECT count(*) FROM datei_entfernt WHERE id = ?", id) == 1
                   : zaehlen(db, "SELECT count(*) FROM abrechnung_datei WHERE id = ?", id) == 1;
    }
    if (!geht) {
        // Dropped, so that the next Strg+Z reaches the step before it.  A removed file it held
        // stays where it is: an older step may still need its ids to be unused.
        SQLite::Statement weg(db, "DELETE FROM schritt WHERE id = ?");
        weg.bind(1, s->id);
        weg.exec();
        t.commit();
        return SchrittErgebnis{s, true, {}, false};
    }

    // The positions: the step's values go to the positions, theirs into the step.
    std::vector<std::pair<SchrittStand, SchrittStand>> paare;
    {
        SQLite::Statement q(db, "SELECT sp.betrag, sp.prozent, sp.manuell, sp.haendler_fest, sp.ursprung_id, "
                                "p.betrag, p.prozent, p.manuell, p.haendler_fest, p.ursprung_id, sp.position_id "
                                "FROM schritt_position sp JOIN position p ON p.id = sp.position_id WHERE sp.schritt_id = ?");
        q.bind(1, s->id);
        while (q.executeStep()) {
            const std::int64_t id = q.getColumn(2 * STAND_ANZAHL).getInt64();
            paare.emplace_back(stand_aus(q, id), stand_aus(q, id, STAND_ANZAHL));
        }
    }
    SQLite::Statement schritt(db, "UPDATE schritt_position SET betrag = ?, prozent = ?, manuell = ?, "
                                  "haendler_fest = ?, ursprung_id = ? WHERE schritt_id = ? AND position_id = ?");
    // A rule changes no position by itself; an identifier or a file changes which positions
    // there are and whose they are.
    SchrittErgebnis ergebnis{s, false, {}, !daten.contains("kennung") && !daten.contains("datei")};
    ergebnis.positionen.reserve(paare.size());
    for (const auto& [gemerkt, jetzt] : paare) {
        ergebnis.positionen.push_back({gemerkt.position_id, gemerkt.betrag, gemerkt.prozent,
                                       manuell_aus(static_cast<int>(gemerkt.manuell), gemerkt.prozent.has_value()),
                                       gemerkt.haendler_fest, gemerkt.ursprung_id});
        ergebnis.nur_auszahlungen = ergebnis.nur_auszahlungen && gemerkt.haendler_fest == jetzt.haendler_fest;
        // Through the one write of a position as well; no step is being recorded here (the
        // transaction is this one's own), so it records nothing.
        position_schreiben(jetzt, gemerkt);
        schritt.bind(1, jetzt.betrag);
        binden(schritt, 2, jetzt.prozent);
        schritt.bind(3, static_cast<int>(jetzt.manuell));
        binden(schritt, 4, jetzt.haendler_fest);
        binden(schritt, 5, jetzt.ursprung_id);
        schritt.bind(6, s->id);
        schritt.bind(7, jetzt.position_id);
        schritt.exec();
        schritt.reset();
    }

    // What else the step stored, swapped the same way.
    if (daten.contains("regel")) {
        json& r = daten["regel"];
        const std::int64_t h = r["haendler"].get<std::int64_t>();
        const std::string art = r["art"].get<std::string>();
        const std::map<std::string, double> jetzt = regeln(h);
        const auto it = jetzt.find(art);
        const std::optional<double> gemerkt =
            r["prozent"].is_null() ? std::nullopt : std::optional(r["prozent"].get<double>());
        regel_schreiben(db, h, art, gemerkt);
        r["prozent"] = it != jetzt.end() ? json(it->second) : json(nullptr);
    }
    if (daten.contains("kennung")) {
        json& k = daten["kennung"];
        const bool da = k["da"].get<bool>();
        SQLite::Statement q(db, da ? "DELETE FROM kennung WHERE haendler_id = ?1 AND anbieter = ?2 AND wert = ?3"
                                   : "INSERT INTO kennung (haendler_id, anbieter, wert) VALUES (?1, ?2, ?3)");
        q.bind(1, k["haendler"].get<std::int64_t>());
        q.bind(2, k["anbieter"].get<std::string>());
        q.bind(3, k["wert"].get<std::string>());
        q.exec();
        k["da"] = !da;
    }
    if (daten.contains("datei")) {
        json& d = daten["datei"];
        const bool entfernt = d["entfernt"].get<bool>();
        datei_verschieben(db, d["id"].get<std::int64_t>(), !entfernt);
        d["entfernt"] = !entfernt;
    }

    SQLite::Statement fertig(db, "UPDATE schritt SET rueckgaengig = ?, daten = ? WHERE id = ?");
    fertig.bind(1, rueck ? 1 : 0);
    if (daten.empty())
        fertig.bind(2);
    else
        fertig.bind(2, daten.dump());
    fertig.bind(3, s->id);
    fertig.exec();
    SQLite::Statement stempel(db, "UPDATE abrechnung SET geaendert = ? WHERE id = ?");
    stempel.bind(1, _now());
    stempel.bind(2, abrechnung_id);
    stempel.exec();
    t.commit();
    return ergebnis;
}

// ---- History ----

std::vector<VerlaufZeile> Datenbank::verlauf(std::int64_t position_id) const
{
    SQLite::Database& db = verbindung();
    SQLite::Statement p(db, "SELECT p.abrechnung_id, p.betrag, p.prozent, p.manuell, p.haendler_fest, p.anbieter, "
                            "p.kennung, p.name, d.importiert, p.haendler_abgerechnet, p.wiederholung FROM position p "
                            "LEFT JOIN abrechnung_datei d ON d.id = p.datei_id WHERE p.id = ?");
    p.bind(1, position_id);
    if (!p.executeStep())
        return {};
    const std::int64_t abrechnung_id = p.getColumn(0).getInt64();
    const std::string anbieter = p.getColumn(5).getString();
    const std::string kennung = p.getColumn(6).getString();
    const std::string name = p.getColumn(7).getString();
    // A settled position's state now belongs to the dealer it was settled for.
    const std::optional<std::int64_t> abgerechnet = ganzzahl_oder_null(p.getColumn(9));

    // Each step keeps the state before it; what came after is the next step's "before", and
    // after the last one the position as it is now.
    struct Stand {
        std::string zeit;
        std::string was;
        std::int64_t betrag;
        std::optional<double> prozent;
        int manuell;
        std::optional<std::int64_t> fest;
    };
    std::vector<Stand> staende;
    // A repetition the user took anyway says so at its import.
    const std::string import = p.getColumn(10).isNull()
                                   ? std::string("Import")
                                   : "Import, stand schon in " + p.getColumn(10).getString() + ", trotzdem übernommen";
    staende.push_back({p.getColumn(8).isNull() ? std::string() : p.getColumn(8).getString(), import, 0,
                       std::nullopt, 0, std::nullopt});
    SQLite::Statement q(db, "SELECT s.zeit, s.text, sp.betrag, sp.prozent, sp.manuell, sp.haendler_fest "
                            "FROM schritt s JOIN schritt_position sp ON sp.schritt_id = s.id AND sp.position_id = ?2 "
                            "WHERE s.abrechnung_id = ?1 AND s.rueckgaengig = 0 ORDER BY s.id");
    q.bind(1, abrechnung_id);
    q.bind(2, position_id);
    while (q.executeStep())
        staende.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getInt64(),
                           real_oder_null(q.getColumn(3)), q.getColumn(4).getInt(), ganzzahl_oder_null(q.getColumn(5))});
    const Stand jetzt{{}, {}, p.getColumn(1).getInt64(), real_oder_null(p.getColumn(2)), p.getColumn(3).getInt(),
                      ganzzahl_oder_null(p.getColumn(4))};

    const Zuordner zuordner = this->zuordner();
    std::vector<VerlaufZeile> zeilen;
    for (std::size_t i = 0; i < staende.size(); ++i) {
        const Stand& danach = i + 1 < staende.size() ? staende[i + 1] : jetzt;
        VerlaufZeile z;
        z.zeit = staende[i].zeit;
        z.was = staende[i].was;
        if (i > 0)
            z.betrag_vorher = staende[i].betrag;
        z.betrag_nachher = danach.betrag;
        z.prozent_nachher = danach.prozent;
        z.manuell_nachher = manuell_aus(danach.manuell, danach.prozent.has_value());
        z.haendler_fest_nachher = danach.fest;
        z.haendler_id = zuordner.finde(anbieter, kennung, name, danach.fest,
                                       i + 1 == staende.size() ? abgerechnet : std::nullopt);
        zeilen.push_back(std::move(z));
    }
    return zeilen;
}

} // namespace vardelo
