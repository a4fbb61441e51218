// Positions: storing an import, reading a settlement, and the four ways a payout changes.

#include <unordered_map>
#include <unordered_set>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/db/transaktion.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/money.hpp"

namespace vardelo {

namespace {

// Percentages of a bulk operation: each (dealer, commission type) is asked of the database once
// and then answered from memory.
class Prozente {
public:
    explicit Prozente(const Datenbank& db) : db_(db) {}

    double operator()(std::int64_t haendler_id, const std::string& provisionsart)
    {
        auto& je_art = bekannt_[haendler_id];
        if (const auto it = je_art.find(provisionsart); it != je_art.end())
            return it->second;
        const double prozent = db_.prozent_fuer(haendler_id, provisionsart);
        je_art.emplace(provisionsart, prozent);
        return prozent;
    }

private:
    const Datenbank& db_;
    std::unordered_map<std::int64_t, std::unordered_map<std::string, double>> bekannt_;
};

std::optional<std::int64_t> ganzzahl_oder_null(const SQLite::Column& c)
{
    if (c.isNull())
        return std::nullopt;
    return c.getInt64();
}

// Positions given by id, each once, in the given order.
std::vector<std::int64_t> einmal(const std::vector<std::int64_t>& ids)
{
    std::unordered_set<std::int64_t> gesehen;
    std::vector<std::int64_t> aus;
    for (const std::int64_t id : ids)
        if (gesehen.insert(id).second)
            aus.push_back(id);
    return aus;
}

} // namespace

std::int64_t Datenbank::importieren(std::int64_t abrechnung_id, const ImportErgebnis& ergebnis)
{
    SQLite::Database& db = verbindung();
    // The write lock is taken first, so the snapshot, the numbering and the inserts all see the
    // same state of the file.
    Transaktion t(db);
    const Zuordner zuordner = this->zuordner();
    Prozente prozente(*this);

    SQLite::Statement hoechste(
        db, "SELECT coalesce(max(reihenfolge), 0) FROM position WHERE abrechnung_id = ?");
    hoechste.bind(1, abrechnung_id);
    hoechste.executeStep();
    std::int64_t nummer = hoechste.getColumn(0).getInt64();

    const std::string jetzt = _now();
    const auto anzahl = static_cast<std::int64_t>(ergebnis.positionen.size());
    SQLite::Statement datei(db, "INSERT INTO abrechnung_datei (abrechnung_id, dateiname, sha256, "
                                "format, importiert, anzahl) VALUES (?, ?, ?, ?, ?, ?)");
    datei.bind(1, abrechnung_id);
    datei.bind(2, ergebnis.datei);
    datei.bind(3, ergebnis.sha256);
    datei.bind(4, ergebnis.format);
    datei.bind(5, jetzt);
    datei.bind(6, anzahl);
    datei.exec();
    const std::int64_t datei_id = db.getLastInsertRowid();

    // One prepared statement for every position; texts are bound without copying, they live
    // until the row is written.
    std::string datum;
    std::string roh;
    SQLite::Statement neu(
        db, "INSERT INTO position (abrechnung_id, datei_id, reihenfolge, anbieter, zeitraum, "
            "provisionsart, kennung, datum, rufnummer, imei, geraet, vorname, name, tarif, netz, "
            "dienst, aktionscode, quelle, betrag_orig, betrag, prozent, manuell, roh, "
            "haendler_fest) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
            "?15, ?16, ?17, ?18, ?19, ?20, ?21, 0, ?22, NULL)");
    neu.bind(1, abrechnung_id);
    neu.bind(2, datei_id);
    for (const Position& p : ergebnis.positionen) {
        const std::int64_t haendler_id = zuordner.finde(p.anbieter, p.kennung, p.name);
        const double prozent = prozente(haendler_id, p.provisionsart);
        roh = roh_json(p.roh);
        neu.bind(3, ++nummer);
        neu.bindNoCopy(4, p.anbieter);
        neu.bindNoCopy(5, p.zeitraum);
        neu.bindNoCopy(6, p.provisionsart);
        neu.bindNoCopy(7, p.kennung);
        if (p.datum) {
            datum = datum_iso(*p.datum);
            neu.bindNoCopy(8, datum);
        } else {
            neu.bind(8);
        }
        neu.bindNoCopy(9, p.rufnummer);
        neu.bindNoCopy(10, p.imei);
        neu.bindNoCopy(11, p.geraet);
        neu.bindNoCopy(12, p.vorname);
        neu.bindNoCopy(13, p.name);
        neu.bindNoCopy(14, p.tarif);
        neu.bindNoCopy(15, p.netz);
        neu.bindNoCopy(16, p.dienst);
        neu.bindNoCopy(17, p.aktionscode);
        neu.bindNoCopy(18, p.quelle);
        neu.bind(19, p.betrag_cent);
        neu.bind(20, apply_percent(p.betrag_cent, prozent));
        neu.bind(21, prozent);
        neu.bindNoCopy(22, roh);
        neu.exec();
        neu.reset();
    }

    SQLite::Statement stempel(db, "UPDATE abrechnung SET geaendert = ? WHERE id = ?");
    stempel.bind(1, jetzt);
    stempel.bind(2, abrechnung_id);
    stempel.exec();
    t.commit();
    return anzahl;
}

std::vector<PositionsZeile> Datenbank::positionen(std::int64_t abrechnung_id) const
{
    const Zuordner zuordner = this->zuordner();
    SQLite::Statement q(
        verbindung(),
        "SELECT id, abrechnung_id, datei_id, reihenfolge, anbieter, zeitraum, provisionsart, "
        "kennung, datum, rufnummer, imei, geraet, vorname, name, tarif, netz, dienst, "
        "aktionscode, quelle, betrag_orig, betrag, prozent, manuell, roh, haendler_fest "
        "FROM position WHERE abrechnung_id = ? ORDER BY reihenfolge, id");
    q.bind(1, abrechnung_id);
    std::vector<PositionsZeile> liste;
    while (q.executeStep()) {
        PositionsZeile& p = liste.emplace_back();
        p.id = q.getColumn(0).getInt64();
        p.abrechnung_id = q.getColumn(1).getInt64();
        p.datei_id = ganzzahl_oder_null(q.getColumn(2));
        p.reihenfolge = q.getColumn(3).getInt64();
        p.anbieter = q.getColumn(4).getString();
        p.zeitraum = q.getColumn(5).getString();
        p.provisionsart = q.getColumn(6).getString();
        p.kennung = q.getColumn(7).getString();
        p.datum = q.getColumn(8).getString();
        p.rufnummer = q.getColumn(9).getString();
        p.imei = q.getColumn(10).getString();
        p.geraet = q.getColumn(11).getString();
        p.vorname = q.getColumn(12).getString();
        p.name = q.getColumn(13).getString();
        p.tarif = q.getColumn(14).getString();
        p.netz = q.getColumn(15).getString();
        p.dienst = q.getColumn(16).getString();
        p.aktionscode = q.getColumn(17).getString();
        p.quelle = q.getColumn(18).getString();
        p.betrag_orig = q.getColumn(19).getInt64();
        p.betrag = q.getColumn(20).getInt64();
        if (!q.getColumn(21).isNull())
            p.prozent = q.getColumn(21).getDouble();
        p.manuell = q.getColumn(22).getInt() != 0;
        p.roh = q.getColumn(23).getString();
        p.haendler_fest = ganzzahl_oder_null(q.getColumn(24));
        p.haendler_id = zuordner.finde(p.anbieter, p.kennung, p.name, p.haendler_fest);
    }
    return liste;
}

void Datenbank::haendler_zuweisen(const std::vector<std::int64_t>& position_ids,
                                  std::optional<std::int64_t> haendler_id)
{
    SQLite::Database& db = verbindung();
    {
        Transaktion t(db);
        SQLite::Statement fest(db, "UPDATE position SET haendler_fest = ? WHERE id = ?");
        if (haendler_id)
            fest.bind(1, *haendler_id);
        else
            fest.bind(1);
        for (const std::int64_t id : position_ids) {
            fest.bind(2, id);
            fest.exec();
            fest.reset();
        }
        t.commit();
    }

    // The matcher now sees the new fixed assignments; amounts set by hand stay.
    Transaktion t(db);
    const Zuordner zuordner = this->zuordner();
    Prozente prozente(*this);
    SQLite::Statement lies(db, "SELECT anbieter, kennung, name, provisionsart, betrag_orig, "
                               "manuell, haendler_fest FROM position WHERE id = ?");
    SQLite::Statement schreib(db, "UPDATE position SET betrag = ?, prozent = ? WHERE id = ?");
    for (const std::int64_t id : einmal(position_ids)) {
        lies.reset();
        lies.bind(1, id);
        if (!lies.executeStep() || lies.getColumn(5).getInt() != 0)
            continue;
        const std::int64_t haendler =
            zuordner.finde(lies.getColumn(0).getString(), lies.getColumn(1).getString(),
                           lies.getColumn(2).getString(), ganzzahl_oder_null(lies.getColumn(6)));
        const double prozent = prozente(haendler, lies.getColumn(3).getString());
        schreib.bind(1, apply_percent(lies.getColumn(4).getInt64(), prozent));
        schreib.bind(2, prozent);
        schreib.bind(3, id);
        schreib.exec();
        schreib.reset();
    }
    t.commit();
}

void Datenbank::betrag_setzen(std::int64_t position_id, std::int64_t cent)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db);
    SQLite::Statement q(db, "UPDATE position SET betrag = ?, manuell = 1, prozent = NULL "
                            "WHERE id = ?");
    q.bind(1, cent);
    q.bind(2, position_id);
    q.exec();
    t.commit();
}

std::int64_t Datenbank::prozent_anwenden(const std::vector<std::int64_t>& position_ids,
                                         double prozent, bool auch_manuelle)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db);
    SQLite::Statement lies(db, "SELECT betrag_orig, manuell FROM position WHERE id = ?");
    SQLite::Statement schreib(db, "UPDATE position SET betrag = ?, prozent = ?, manuell = 0 "
                                  "WHERE id = ?");
    std::int64_t geaendert = 0;
    for (const std::int64_t id : einmal(position_ids)) {
        lies.reset();
        lies.bind(1, id);
        if (!lies.executeStep() || (lies.getColumn(1).getInt() != 0 && !auch_manuelle))
            continue;
        schreib.bind(1, apply_percent(lies.getColumn(0).getInt64(), prozent));
        schreib.bind(2, prozent);
        schreib.bind(3, id);
        schreib.exec();
        schreib.reset();
        ++geaendert;
    }
    t.commit();
    return geaendert;
}

std::int64_t Datenbank::neu_berechnen(std::int64_t abrechnung_id, bool auch_manuelle)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db);
    const Zuordner zuordner = this->zuordner();
    Prozente prozente(*this);

    struct Aenderung {
        std::int64_t id;
        std::int64_t betrag;
        double prozent;
    };
    std::vector<Aenderung> aenderungen;
    {
        SQLite::Statement q(db, "SELECT id, anbieter, kennung, name, provisionsart, betrag_orig, "
                                "betrag, prozent, manuell, haendler_fest FROM position "
                                "WHERE abrechnung_id = ? ORDER BY reihenfolge, id");
        q.bind(1, abrechnung_id);
        while (q.executeStep()) {
            const bool manuell = q.getColumn(8).getInt() != 0;
            if (manuell && !auch_manuelle)
                continue;
            const std::int64_t haendler =
                zuordner.finde(q.getColumn(1).getString(), q.getColumn(2).getString(),
                               q.getColumn(3).getString(), ganzzahl_oder_null(q.getColumn(9)));
            const double prozent = prozente(haendler, q.getColumn(4).getString());
            const std::int64_t betrag = apply_percent(q.getColumn(5).getInt64(), prozent);
            const bool prozent_anders =
                q.getColumn(7).isNull() || q.getColumn(7).getDouble() != prozent;
            if (manuell || prozent_anders || betrag != q.getColumn(6).getInt64())
                aenderungen.push_back({q.getColumn(0).getInt64(), betrag, prozent});
        }
    }

    SQLite::Statement schreib(db, "UPDATE position SET betrag = ?, prozent = ?, manuell = 0 "
                                  "WHERE id = ?");
    for (const Aenderung& a : aenderungen) {
        schreib.bind(1, a.betrag);
        schreib.bind(2, a.prozent);
        schreib.bind(3, a.id);
        schreib.exec();
        schreib.reset();
    }
    t.commit();
    return static_cast<std::int64_t>(aenderungen.size());
}

} // namespace vardelo
