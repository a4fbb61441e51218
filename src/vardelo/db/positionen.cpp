// Positions: storing an import, reading a settlement, and the four ways a payout changes.
// A payout the user decided (manuell 1: an amount, 2: a percentage) is changed only by the
// operations that are asked to include it.

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/db/intern.hpp"
#include "vardelo/db/speicherfehler.hpp"
#include "vardelo/db/transaktion.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/importer/position_felder.hpp"
#include "vardelo/importer/vertrag.hpp"
#include "vardelo/money.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/speicher.hpp"

namespace vardelo {

namespace {

// Percentages of a bulk operation: each (dealer, commission type) is asked of the database once
// and then answered from memory.
class Prozente {
public:
    explicit Prozente(const Datenbank& db) : db_(db) {}

    double operator()(std::int64_t haendler_id, std::string_view provisionsart)
    {
        auto& je_art = bekannt_[haendler_id];
        if (const auto it = je_art.find(provisionsart); it != je_art.end())
            return it->second;
        const double prozent = db_.prozent_fuer(haendler_id, std::string(provisionsart));
        je_art.emplace(provisionsart, prozent);
        return prozent;
    }

private:
    const Datenbank& db_;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::int64_t, std::unordered_map<std::string, double, Hash, std::equal_to<>>>
        bekannt_;
};

// A result code of the C interface: anything but success throws as the wrapper does.
void pruefe(SQLite::Database& db, int ergebnis)
{
    if (ergebnis != SQLITE_OK)
        throw SQLite::Exception(db.getHandle(), ergebnis);
}

// The columns of the statement fields, "anbieter, zeitraum, …", in the order of POSITIONS_FELDER.
std::string feld_spalten()
{
    std::string spalten;
    for (const PositionsFeld& f : POSITIONS_FELDER) {
        if (!spalten.empty())
            spalten += ", ";
        spalten += f.spalte;
    }
    return spalten;
}

// The settled positions among those a command was given: each is passed over, and once all were
// looked at the command is refused whole (its transaction rolled back with what it wrote).
class Gesperrte {
public:
    // Whether the position with this gutschrift_id column is settled; such a one is noted.
    bool abgerechnet(const SQLite::Column& gutschrift_id, std::int64_t position_id)
    {
        if (gutschrift_id.isNull())
            return false;
        ids_.push_back(position_id);
        return true;
    }
    void ablehnen(SQLite::Database& db) const
    {
        if (!ids_.empty())
            throw abgerechnet_fehler(db, ids_, Sperranlass::Auswahl);
    }
    // The position's state before a write, read by `lies` (stand_aus's columns first, the
    // gutschrift_id at column `spalte`); none when it is gone or settled (then noted).
    std::optional<SchrittStand> vorher(SQLite::Statement& lies, std::int64_t position_id, int spalte)
    {
        lies.reset();
        lies.bind(1, position_id);
        if (!lies.executeStep() || abgerechnet(lies.getColumn(spalte), position_id))
            return std::nullopt;
        return stand_aus(lies, position_id);
    }

private:
    std::vector<std::int64_t> ids_;
};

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

// A fault of the machine while storing (a full disk) is named with the statement file; the
// transaction is rolled back before the handler runs, so nothing of the file is stored.
std::int64_t Datenbank::importieren(std::int64_t abrechnung_id, const ImportErgebnis& ergebnis,
                                   const Uebernahme& uebernahme)
try {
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
    const std::vector<Wiederholungen::Zeile>& wiederholt = uebernahme.wiederholungen.zeilen;
    const bool auslassen = uebernahme.art == Uebernahme::Art::NurNeue;
    const auto anzahl =
        static_cast<std::int64_t>(ergebnis.positionen.size() - (auslassen ? wiederholt.size() : 0));
    // Ids go on above those of removed files, which an undo may bring back under their own.
    SQLite::Statement datei(db, "INSERT INTO abrechnung_datei (abrechnung_id, dateiname, sha256, "
                                "format, importiert, anzahl, id, wiederholung, zeitraeume) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    datei.bind(1, abrechnung_id);
    datei.bind(2, ergebnis.datei);
    datei.bind(3, ergebnis.sha256);
    datei.bind(4, ergebnis.format);
    datei.bind(5, jetzt);
    datei.bind(6, anzahl);
    datei.bind(7, naechste_id(db, "abrechnung_datei", "datei_entfernt"));
    if (uebernahme.vermerk.empty())
        datei.bind(8);
    else
        datei.bind(8, uebernahme.vermerk);
    {
        // The periods of its rows, for the check of a later file's repeated rows.
        std::vector<std::string> zeitraeume;
        std::unordered_set<std::string_view> gesehen;
        std::string_view letzter;
        for (const Position& p : ergebnis.positionen) {
            // Rows of a list mostly repeat the period of the row before.
            if ((zeitraeume.empty() || p.zeitraum != letzter) && gesehen.insert(p.zeitraum).second)
                zeitraeume.emplace_back(p.zeitraum);
            letzter = p.zeitraum;
        }
        datei.bind(9, zeitraeume_text(zeitraeume));
    }
    datei.exec();
    const std::int64_t datei_id = db.getLastInsertRowid();

    // One prepared statement for every position; texts are bound without copying, they live
    // until the row is written.  The row as read is written into one buffer kept from row to row.
    std::string datum;
    std::string roh;
    // Parameters: 1 to 3 the settlement, file and number, then the fields, then payout,
    // percentage, row as read and id.
    constexpr int ERSTES_FELD = 4;
    constexpr int BETRAG = ERSTES_FELD + static_cast<int>(POSITIONS_FELDER.size());
    constexpr int PROZENT = BETRAG + 1;
    constexpr int ROH = BETRAG + 2;
    constexpr int ID = BETRAG + 3;
    constexpr int VERTRAG = BETRAG + 4;
    constexpr int WIEDERHOLUNG = BETRAG + 5;
    std::string sql = "INSERT INTO position (abrechnung_id, datei_id, reihenfolge, " + feld_spalten() +
                      ", betrag, prozent, manuell, roh, haendler_fest, id, vertrag, wiederholung) VALUES (?1, ?2, ?3";
    for (int i = ERSTES_FELD; i < BETRAG; ++i)
        sql += fmt::format(", ?{}", i);
    sql += fmt::format(", ?{}, ?{}, 0, ?{}, NULL, ?{}, ?{}, ?{})", BETRAG, PROZENT, ROH, ID, VERTRAG, WIEDERHOLUNG);
    // The texts are views into the positions: bound through the C interface, which takes a
    // length.
    sqlite3_stmt* roh_neu = nullptr;
    pruefe(db, sqlite3_prepare_v2(db.getHandle(), sql.c_str(), -1, &roh_neu, nullptr));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> neu(roh_neu, sqlite3_finalize);
    // Bound as text, never as null: an empty field is the empty text.
    const auto text = [&](int index, std::string_view wert) {
        pruefe(db, sqlite3_bind_text(roh_neu, index, wert.empty() ? "" : wert.data(),
                                     static_cast<int>(wert.size()), SQLITE_STATIC));
    };
    const auto zahl = [&](int index, std::int64_t wert) {
        pruefe(db, sqlite3_bind_int64(roh_neu, index, wert));
    };
    zahl(1, abrechnung_id);
    zahl(2, datei_id);
    std::int64_t naechste = naechste_id(db, "position", "position_entfernt");
    // The repeated rows come in the order of the positions: one walk through both.
    auto naechste_wiederholung = wiederholt.begin();
    std::string ort;
    for (std::size_t i = 0; i < ergebnis.positionen.size(); ++i) {
        const Position p = ergebnis.positionen[i];
        const bool ist_wiederholt = naechste_wiederholung != wiederholt.end() && naechste_wiederholung->position == i;
        if (ist_wiederholt) {
            ort = fundort_text(uebernahme.wiederholungen.fundorte.at(naechste_wiederholung->fundort));
            ++naechste_wiederholung;
            if (auslassen)
                continue;
        }
        const std::int64_t haendler_id = zuordner.finde(p.anbieter, p.kennung, p.name);
        const double prozent = prozente(haendler_id, p.provisionsart);
        zahl(3, ++nummer);
        int index = ERSTES_FELD;
        for (const PositionsFeld& f : POSITIONS_FELDER) {
            switch (f.art) {
            case FeldArt::Text:
                text(index, p.*f.gelesen);
                break;
            case FeldArt::Datum:
                if (p.datum) {
                    datum = datum_iso(*p.datum);
                    text(index, datum);
                } else {
                    pruefe(db, sqlite3_bind_null(roh_neu, index));
                }
                break;
            case FeldArt::Betrag:
                zahl(index, p.betrag_cent);
                break;
            }
            ++index;
        }
        zahl(BETRAG, apply_percent(p.betrag_cent, prozent));
        pruefe(db, sqlite3_bind_double(roh_neu, PROZENT, prozent));
        roh.clear();
        p.roh.json_anhaengen(roh);
        text(ROH, roh);
        zahl(ID, naechste++);
        zahl(VERTRAG, schluessel_gespeichert(vertragsschluessel(p)));
        if (ist_wiederholt)
            text(WIEDERHOLUNG, ort);
        else
            pruefe(db, sqlite3_bind_null(roh_neu, WIEDERHOLUNG));
        if (const int schritt = sqlite3_step(roh_neu); schritt != SQLITE_DONE)
            pruefe(db, schritt == SQLITE_ROW ? SQLITE_MISUSE : schritt);
        pruefe(db, sqlite3_reset(roh_neu));
    }

    SQLite::Statement stempel(db, "UPDATE abrechnung SET geaendert = ? WHERE id = ?");
    stempel.bind(1, jetzt);
    stempel.bind(2, abrechnung_id);
    stempel.exec();
    t.commit();
    return anzahl;
} catch (const SQLite::Exception& e) {
    std::optional<Maschinenfehler> fehler = maschinenfehler(e);
    if (!fehler)
        throw;
    const std::string meldung = fmt::format("„{}“ wurde nicht in der Datenbank „{}“ gespeichert. {}\n\n"
                                            "Von dieser Datei ist nichts gespeichert; was vorher in der "
                                            "Datenbank stand, bleibt erhalten.",
                                            ergebnis.datei, utf8_aus_pfad(path_), fehler->grund);
    throw SpeicherFehler(meldung, std::move(*fehler));
}

std::vector<PositionsZeile> Datenbank::positionen(std::int64_t abrechnung_id, bool mit_roh) const
{
    const Zuordner zuordner = this->zuordner();
    SQLite::Database& db = verbindung();
    std::vector<PositionsZeile> liste;
    {
        // Room for all rows at once: a settlement may hold a hundred thousand positions.
        SQLite::Statement anzahl(db, "SELECT count(*) FROM position WHERE abrechnung_id = ?");
        anzahl.bind(1, abrechnung_id);
        anzahl.executeStep();
        liste.reserve(static_cast<std::size_t>(anzahl.getColumn(0).getInt64()));
        grosse_seiten(liste.data(), liste.capacity() * sizeof(PositionsZeile));
    }
    // The rows are read column by column straight from SQLite's buffers: this is the one read
    // of a whole settlement, and the wrapper's column objects would cost more than the copy.
    sqlite3_stmt* roh_q = nullptr;
    // Columns: 0 to 3 id, settlement, file and number, then the fields, then the rest.
    // Without roh the window's copy of a large settlement stays a fraction of its size.
    constexpr int ERSTES_FELD = 4;
    constexpr int BETRAG = ERSTES_FELD + static_cast<int>(POSITIONS_FELDER.size());
    const std::string sql = "SELECT id, abrechnung_id, datei_id, reihenfolge, " + feld_spalten() +
                            (mit_roh ? ", betrag, prozent, manuell, roh, haendler_fest, gutschrift_id, haendler_abgerechnet "
                                     : ", betrag, prozent, manuell, NULL, haendler_fest, gutschrift_id, "
                                       "haendler_abgerechnet ") +
                            "FROM position WHERE abrechnung_id = ? ORDER BY reihenfolge, id";
    if (sqlite3_prepare_v2(db.getHandle(), sql.c_str(), -1, &roh_q, nullptr) != SQLITE_OK)
        throw SQLite::Exception(db.getHandle());
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> q(roh_q, sqlite3_finalize);
    sqlite3_bind_int64(roh_q, 1, abrechnung_id);
    const auto text = [&](int spalte, std::string& ziel) {
        const auto* z = reinterpret_cast<const char*>(sqlite3_column_text(roh_q, spalte));
        if (z)
            ziel.assign(z, static_cast<std::size_t>(sqlite3_column_bytes(roh_q, spalte)));
    };
    const auto zahl_oder_null = [&](int spalte) -> std::optional<std::int64_t> {
        if (sqlite3_column_type(roh_q, spalte) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_int64(roh_q, spalte);
    };
    int rc;
    while ((rc = sqlite3_step(roh_q)) == SQLITE_ROW) {
        PositionsZeile& p = liste.emplace_back();
        p.id = sqlite3_column_int64(roh_q, 0);
        p.abrechnung_id = sqlite3_column_int64(roh_q, 1);
        p.datei_id = zahl_oder_null(2);
        p.reihenfolge = sqlite3_column_int64(roh_q, 3);
        int spalte = ERSTES_FELD;
        for (const PositionsFeld& f : POSITIONS_FELDER) {
            if (f.art == FeldArt::Betrag)
                p.betrag_orig = sqlite3_column_int64(roh_q, spalte);
            else
                text(spalte, p.*f.gespeichert);
            ++spalte;
        }
        p.betrag = sqlite3_column_int64(roh_q, BETRAG);
        if (sqlite3_column_type(roh_q, BETRAG + 1) != SQLITE_NULL)
            p.prozent = sqlite3_column_double(roh_q, BETRAG + 1);
        p.manuell = manuell_aus(sqlite3_column_int(roh_q, BETRAG + 2), p.prozent.has_value());
        text(BETRAG + 3, p.roh);
        p.haendler_fest = zahl_oder_null(BETRAG + 4);
        p.gutschrift_id = zahl_oder_null(BETRAG + 5);
        p.haendler_id = zuordner.finde(p.anbieter, p.kennung, p.name, p.haendler_fest, zahl_oder_null(BETRAG + 6));
    }
    if (rc != SQLITE_DONE)
        throw SQLite::Exception(db.getHandle(), rc);
    return liste;
}

bool Datenbank::position_schreiben(const SchrittStand& vorher, const SchrittStand& neu)
{
    // Every write of a position's payout state comes here, so that no operation can forget its
    // record in the step, and a check that refuses to change a position has one place to go.
    if (neu == vorher)
        return false;
    if (schritt_) {
        SQLite::Statement& q = *merken_;
        q.tryReset();
        q.bind(1, *schritt_);
        q.bind(2, vorher.position_id);
        q.bind(3, vorher.betrag);
        binden(q, 4, vorher.prozent);
        q.bind(5, static_cast<int>(vorher.manuell));
        binden(q, 6, vorher.haendler_fest);
        q.exec();
        q.reset();
        schritt_geaendert_ = true;
    }
    // A settled position is never written: the write finds no row, and the refusal names the
    // document (the caller's transaction, and with it the step, is then rolled back whole).
    if (!schreib_)
        schreib_ = std::make_unique<SQLite::Statement>(
            verbindung(), "UPDATE position SET betrag = ?, prozent = ?, manuell = ?, haendler_fest = ? "
                          "WHERE id = ? AND gutschrift_id IS NULL");
    SQLite::Statement& q = *schreib_;
    // A statement whose last run failed is reset before it is bound again (tryReset: reset
    // would report that failure once more).
    q.tryReset();
    q.bind(1, neu.betrag);
    binden(q, 2, neu.prozent);
    q.bind(3, static_cast<int>(neu.manuell));
    binden(q, 4, neu.haendler_fest);
    q.bind(5, vorher.position_id);
    const int geschrieben = q.exec();
    q.reset();
    if (geschrieben == 0) {
        SQLite::Statement gesperrt(verbindung(), "SELECT 1 FROM position WHERE id = ? AND gutschrift_id IS NOT NULL");
        gesperrt.bind(1, vorher.position_id);
        if (gesperrt.executeStep())
            throw abgerechnet_fehler(verbindung(), {vorher.position_id}, Sperranlass::Auswahl);
    }
    return true;
}

void Datenbank::haendler_zuweisen(const std::vector<std::int64_t>& position_ids,
                                  std::optional<std::int64_t> haendler_id)
{
    SQLite::Database& db = verbindung();
    // One transaction and one write per position: the assignment never stands without its
    // amount.
    Transaktion t(db, im_schritt());
    // The matcher is given each position's new fixed assignment; the user's decisions (typed
    // amounts and percentages) stay with the position wherever it goes.
    const Zuordner zuordner = this->zuordner();
    Prozente prozente(*this);
    SQLite::Statement lies(db, "SELECT betrag, prozent, manuell, haendler_fest, anbieter, kennung, name, "
                               "provisionsart, betrag_orig, gutschrift_id FROM position WHERE id = ?");
    Gesperrte gesperrte;
    for (const std::int64_t id : einmal(position_ids)) {
        const std::optional<SchrittStand> vorher = gesperrte.vorher(lies, id, 9);
        if (!vorher)
            continue;
        SchrittStand neu = *vorher;
        neu.haendler_fest = haendler_id;
        if (neu.manuell == Manuell::Nein) {
            const std::int64_t haendler =
                zuordner.finde(lies.getColumn(4).getString(), lies.getColumn(5).getString(),
                               lies.getColumn(6).getString(), neu.haendler_fest);
            const double prozent = prozente(haendler, lies.getColumn(7).getString());
            neu.betrag = apply_percent(lies.getColumn(8).getInt64(), prozent);
            neu.prozent = prozent;
        }
        position_schreiben(*vorher, neu);
    }
    gesperrte.ablehnen(db);
    t.commit();
}

void Datenbank::betrag_setzen(std::int64_t position_id, std::int64_t cent)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db, im_schritt());
    SQLite::Statement lies(db, "SELECT betrag, prozent, manuell, haendler_fest, gutschrift_id FROM position WHERE id = ?");
    Gesperrte gesperrte;
    if (const std::optional<SchrittStand> vorher = gesperrte.vorher(lies, position_id, 4)) {
        SchrittStand neu = *vorher;
        neu.betrag = cent;
        neu.prozent = std::nullopt;
        neu.manuell = Manuell::Betrag;
        position_schreiben(*vorher, neu);
    }
    gesperrte.ablehnen(db);
    t.commit();
}

std::int64_t Datenbank::prozent_anwenden(const std::vector<std::int64_t>& position_ids,
                                         double prozent, bool auch_manuelle, Manuell art)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db, im_schritt());
    SQLite::Statement lies(db, "SELECT betrag, prozent, manuell, haendler_fest, betrag_orig, gutschrift_id "
                               "FROM position WHERE id = ?");
    Gesperrte gesperrte;
    // A percentage is either the rule's or the user's; it is never a typed amount.
    const Manuell marke = art == Manuell::Nein ? Manuell::Nein : Manuell::Prozent;
    std::int64_t geaendert = 0;
    for (const std::int64_t id : einmal(position_ids)) {
        const std::optional<SchrittStand> vorher = gesperrte.vorher(lies, id, 5);
        if (!vorher || (vorher->manuell != Manuell::Nein && !auch_manuelle))
            continue;
        // A percentage applied again is written as nothing and is no event of the step.
        SchrittStand neu = *vorher;
        neu.betrag = apply_percent(lies.getColumn(4).getInt64(), prozent);
        neu.prozent = prozent;
        neu.manuell = marke;
        position_schreiben(*vorher, neu);
        ++geaendert;
    }
    gesperrte.ablehnen(db);
    t.commit();
    return geaendert;
}

std::int64_t Datenbank::neu_berechnen(std::int64_t abrechnung_id, bool auch_manuelle)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db, im_schritt());
    const Zuordner zuordner = this->zuordner();
    Prozente prozente(*this);

    // Collected first and written after the read: the read runs over the rows being changed.
    // Settled positions are passed over: they keep the payout their document states.
    std::vector<std::pair<SchrittStand, SchrittStand>> aenderungen;
    {
        SQLite::Statement q(db, "SELECT betrag, prozent, manuell, haendler_fest, id, anbieter, kennung, name, "
                                "provisionsart, betrag_orig FROM position "
                                "WHERE abrechnung_id = ? AND gutschrift_id IS NULL ORDER BY reihenfolge, id");
        q.bind(1, abrechnung_id);
        while (q.executeStep()) {
            const SchrittStand vorher = stand_aus(q, q.getColumn(4).getInt64());
            if (vorher.manuell != Manuell::Nein && !auch_manuelle)
                continue;
            const std::int64_t haendler =
                zuordner.finde(q.getColumn(5).getString(), q.getColumn(6).getString(),
                               q.getColumn(7).getString(), vorher.haendler_fest);
            const double prozent = prozente(haendler, q.getColumn(8).getString());
            SchrittStand neu = vorher;
            neu.betrag = apply_percent(q.getColumn(9).getInt64(), prozent);
            neu.prozent = prozent;
            neu.manuell = Manuell::Nein;
            if (neu != vorher)
                aenderungen.emplace_back(vorher, neu);
        }
    }

    for (const auto& [vorher, neu] : aenderungen)
        position_schreiben(vorher, neu);
    t.commit();
    return static_cast<std::int64_t>(aenderungen.size());
}

} // namespace vardelo
