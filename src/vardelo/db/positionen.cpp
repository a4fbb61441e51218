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
#include "vardelo/db/ursprung.hpp"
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
    // The file's cancellations of a dealer, to be matched to their contracts once all its rows
    // are stored (an original may stand in the same file).
    std::vector<Rechenzeile> stornos;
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
        if (haendler_id != 0 && p.betrag_cent < 0) {
            Rechenzeile& r = stornos.emplace_back();
            r.vorher = SchrittStand{naechste, apply_percent(p.betrag_cent, prozent), prozent, Manuell::Nein, {}, {}};
            r.neu = r.vorher;
            r.abrechnung_id = abrechnung_id;
            r.anbieter = p.anbieter;
            r.kennung = p.kennung;
            r.name = p.name;
            r.provisionsart = p.provisionsart;
            r.rufnummer = p.rufnummer;
            r.betrag_orig = p.betrag_cent;
        }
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
    nach_regeln_schreiben(stornos, zuordner);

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
                            (mit_roh ? ", betrag, prozent, manuell, roh, haendler_fest, gutschrift_id, haendler_abgerechnet, "
                                     : ", betrag, prozent, manuell, NULL, haendler_fest, gutschrift_id, "
                                       "haendler_abgerechnet, ") +
                            "ursprung_id FROM position WHERE abrechnung_id = ? ORDER BY reihenfolge, id";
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
    bool verknuepft = false;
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
        p.ursprung_id = zahl_oder_null(BETRAG + 7);
        verknuepft = verknuepft || p.ursprung_id;
    }
    if (rc != SQLITE_DONE)
        throw SQLite::Exception(db.getHandle(), rc);
    // A link to an original that waits with its removed file names no original.
    if (verknuepft) {
        SQLite::Statement weg(db, "SELECT s.id FROM position s INDEXED BY ix_position_ursprung "
                                  "WHERE s.abrechnung_id = ? AND s.ursprung_id IS NOT NULL AND NOT EXISTS "
                                  "(SELECT 1 FROM position o WHERE o.id = s.ursprung_id)");
        weg.bind(1, abrechnung_id);
        std::unordered_set<std::int64_t> ohne;
        while (weg.executeStep())
            ohne.insert(weg.getColumn(0).getInt64());
        if (!ohne.empty())
            for (PositionsZeile& p : liste)
                if (ohne.count(p.id))
                    p.ursprung_id.reset();
    }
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
        binden(q, 7, vorher.ursprung_id);
        q.exec();
        q.reset();
        schritt_geaendert_ = true;
    }
    // A settled position is never written: the write finds no row, and the refusal names the
    // document (the caller's transaction, and with it the step, is then rolled back whole).
    if (!schreib_)
        schreib_ = std::make_unique<SQLite::Statement>(
            verbindung(), "UPDATE position SET betrag = ?, prozent = ?, manuell = ?, haendler_fest = ?, "
                          "ursprung_id = ? WHERE id = ? AND gutschrift_id IS NULL");
    SQLite::Statement& q = *schreib_;
    // A statement whose last run failed is reset before it is bound again (tryReset: reset
    // would report that failure once more).
    q.tryReset();
    q.bind(1, neu.betrag);
    binden(q, 2, neu.prozent);
    q.bind(3, static_cast<int>(neu.manuell));
    binden(q, 4, neu.haendler_fest);
    binden(q, 5, neu.ursprung_id);
    q.bind(6, vorher.position_id);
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

std::int64_t Datenbank::nach_regeln_schreiben(std::vector<Rechenzeile>& zeilen, const Zuordner& zuordner)
{
    Prozente prozente(*this);
    // Ordinary positions first: a cancellation whose original is computed in the same operation
    // takes the original's new payout, which the search reads back in this transaction.
    std::int64_t geschrieben = 0;
    std::vector<std::pair<Rechenzeile*, std::int64_t>> stornos;
    for (Rechenzeile& r : zeilen) {
        if (r.rechnen) {
            const std::int64_t haendler = zuordner.finde(r.anbieter, r.kennung, r.name, r.neu.haendler_fest);
            if (haendler != 0 && r.betrag_orig < 0) {
                stornos.emplace_back(&r, haendler);
                continue;
            }
            const double prozent = prozente(haendler, r.provisionsart);
            r.neu.betrag = apply_percent(r.betrag_orig, prozent);
            r.neu.prozent = prozent;
            r.neu.manuell = Manuell::Nein;
            r.neu.ursprung_id.reset();
        }
        geschrieben += position_schreiben(r.vorher, r.neu);
    }
    if (stornos.empty())
        return geschrieben;

    std::vector<std::string_view> nummern;
    nummern.reserve(stornos.size());
    for (const auto& [r, haendler] : stornos)
        nummern.push_back(r->rufnummer);
    const Ursprungssuche suche(verbindung(), zuordner, nummern);
    for (const auto& [r, haendler] : stornos) {
        const Ursprungssuche::Wahl wahl =
            suche.waehlen({r->abrechnung_id, r->anbieter, r->rufnummer, r->provisionsart, haendler}, r->vorher.ursprung_id);
        if (wahl.ursprung) {
            const StornoAuszahlung a = nach_ursprung(r->betrag_orig, *wahl.ursprung);
            r->neu.betrag = a.betrag;
            r->neu.prozent = a.prozent;
            r->neu.ursprung_id = wahl.ursprung->id;
        } else {
            // Without an original a cancellation is paid like any other position.
            const double prozent = prozente(haendler, r->provisionsart);
            r->neu.betrag = apply_percent(r->betrag_orig, prozent);
            r->neu.prozent = prozent;
            r->neu.ursprung_id.reset();
        }
        r->neu.manuell = Manuell::Nein;
        geschrieben += position_schreiben(r->vorher, r->neu);
    }
    return geschrieben;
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
    SQLite::Statement lies(db, std::string("SELECT ") + RECHEN_SPALTEN + " FROM position WHERE id = ?");
    Gesperrte gesperrte;
    std::vector<Rechenzeile> zeilen;
    for (const std::int64_t id : einmal(position_ids)) {
        if (!gesperrte.vorher(lies, id, RECHEN_GUTSCHRIFT))
            continue;
        Rechenzeile& r = zeilen.emplace_back(rechenzeile_aus(lies));
        r.neu.haendler_fest = haendler_id;
        r.rechnen = r.vorher.manuell == Manuell::Nein;
    }
    gesperrte.ablehnen(db);
    nach_regeln_schreiben(zeilen, zuordner);
    t.commit();
}

void Datenbank::betrag_setzen(std::int64_t position_id, std::int64_t cent)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db, im_schritt());
    SQLite::Statement lies(db, std::string("SELECT ") + STAND_SPALTEN + ", gutschrift_id FROM position WHERE id = ?");
    Gesperrte gesperrte;
    if (const std::optional<SchrittStand> vorher = gesperrte.vorher(lies, position_id, STAND_ANZAHL)) {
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
    SQLite::Statement lies(db, std::string("SELECT ") + STAND_SPALTEN + ", betrag_orig, gutschrift_id "
                                                                        "FROM position WHERE id = ?");
    Gesperrte gesperrte;
    // A percentage is either the rule's or the user's; it is never a typed amount.
    const Manuell marke = art == Manuell::Nein ? Manuell::Nein : Manuell::Prozent;
    std::int64_t geaendert = 0;
    for (const std::int64_t id : einmal(position_ids)) {
        const std::optional<SchrittStand> vorher = gesperrte.vorher(lies, id, STAND_ANZAHL + 1);
        if (!vorher || (vorher->manuell != Manuell::Nein && !auch_manuelle))
            continue;
        // A percentage applied again is written as nothing and is no event of the step.
        SchrittStand neu = *vorher;
        neu.betrag = apply_percent(lies.getColumn(STAND_ANZAHL).getInt64(), prozent);
        neu.prozent = prozent;
        neu.manuell = marke;
        position_schreiben(*vorher, neu);
        ++geaendert;
    }
    gesperrte.ablehnen(db);
    t.commit();
    return geaendert;
}

std::int64_t Datenbank::nach_regel_berechnen(const std::vector<std::int64_t>& position_ids)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db, im_schritt());
    const Zuordner zuordner = this->zuordner();
    SQLite::Statement lies(db, std::string("SELECT ") + RECHEN_SPALTEN + " FROM position WHERE id = ?");
    Gesperrte gesperrte;
    std::vector<Rechenzeile> zeilen;
    for (const std::int64_t id : einmal(position_ids))
        if (gesperrte.vorher(lies, id, RECHEN_GUTSCHRIFT))
            zeilen.push_back(rechenzeile_aus(lies));
    gesperrte.ablehnen(db);
    nach_regeln_schreiben(zeilen, zuordner);
    t.commit();
    return static_cast<std::int64_t>(zeilen.size());
}

std::int64_t Datenbank::neu_berechnen(std::int64_t abrechnung_id, bool auch_manuelle)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db, im_schritt());
    const Zuordner zuordner = this->zuordner();

    // Collected first and written after the read: the read runs over the rows being changed.
    // Settled positions are passed over: they keep the payout their document states.
    std::vector<Rechenzeile> zeilen;
    {
        SQLite::Statement q(db, std::string("SELECT ") + RECHEN_SPALTEN +
                                    " FROM position WHERE abrechnung_id = ? AND gutschrift_id IS NULL "
                                    "ORDER BY reihenfolge, id");
        q.bind(1, abrechnung_id);
        // An ordinary position is computed here without copying its texts, and kept only when it
        // changes; a cancellation is kept whole, to be matched once all are known.
        Prozente prozente(*this);
        const auto text = [&](int spalte) {
            const SQLite::Column c = q.getColumn(spalte);
            return std::string_view(c.getText(), static_cast<std::size_t>(c.getBytes()));
        };
        while (q.executeStep()) {
            const SchrittStand vorher = stand_aus(q, q.getColumn(5).getInt64());
            if (vorher.manuell != Manuell::Nein && !auch_manuelle)
                continue;
            const std::int64_t betrag_orig = q.getColumn(12).getInt64();
            const std::int64_t haendler = zuordner.finde(text(7), text(8), text(9), vorher.haendler_fest);
            if (haendler != 0 && betrag_orig < 0) {
                zeilen.push_back(rechenzeile_aus(q));
                continue;
            }
            SchrittStand neu = vorher;
            const double prozent = prozente(haendler, text(10));
            neu.betrag = apply_percent(betrag_orig, prozent);
            neu.prozent = prozent;
            neu.manuell = Manuell::Nein;
            neu.ursprung_id.reset();
            if (neu != vorher)
                zeilen.push_back(Rechenzeile{vorher, neu, 0, {}, {}, {}, {}, {}, betrag_orig, false});
        }
    }
    const std::int64_t geaendert = nach_regeln_schreiben(zeilen, zuordner);
    t.commit();
    return geaendert;
}

std::unordered_map<std::int64_t, StornoUrsprung> Datenbank::ursprunge(std::int64_t abrechnung_id) const
{
    SQLite::Database& db = verbindung();
    std::unordered_map<std::int64_t, StornoUrsprung> liste;
    // The cancellations and their originals, found by the index of the linked positions.
    SQLite::Statement q(db, "SELECT s.id, s.anbieter, s.kennung, s.name, s.haendler_fest, s.haendler_abgerechnet, "
                            "s.rufnummer, s.provisionsart, o.id, o.abrechnung_id, a.titel, coalesce(o.datum, ''), "
                            "o.vorname, o.name, o.betrag_orig, coalesce(gp.betrag, o.betrag) FROM position s "
                            "INDEXED BY ix_position_ursprung JOIN position o ON o.id = s.ursprung_id "
                            "JOIN abrechnung a ON a.id = o.abrechnung_id "
                            "LEFT JOIN gutschrift_position gp ON gp.gutschrift_id = o.gutschrift_id "
                            "AND gp.position_id = o.id "
                            "WHERE s.abrechnung_id = ? AND s.ursprung_id IS NOT NULL");
    q.bind(1, abrechnung_id);
    struct Storno {
        std::int64_t id;
        std::string anbieter, rufnummer, provisionsart;
        std::int64_t haendler;
    };
    std::vector<Storno> stornos;
    const Zuordner zuordner = this->zuordner();
    while (q.executeStep()) {
        StornoUrsprung u;
        u.position_id = q.getColumn(8).getInt64();
        u.abrechnung_id = q.getColumn(9).getInt64();
        u.abrechnung_titel = q.getColumn(10).getString();
        u.datum = q.getColumn(11).getString();
        u.vorname = q.getColumn(12).getString();
        u.name = q.getColumn(13).getString();
        u.betrag_orig = q.getColumn(14).getInt64();
        u.ausgezahlt = q.getColumn(15).getInt64();
        const std::int64_t id = q.getColumn(0).getInt64();
        const std::string anbieter = q.getColumn(1).getString();
        stornos.push_back({id, anbieter, q.getColumn(6).getString(), q.getColumn(7).getString(),
                           zuordner.finde(anbieter, q.getColumn(2).getString(), q.getColumn(3).getString(),
                                          ganzzahl_oder_null(q.getColumn(4)), ganzzahl_oder_null(q.getColumn(5)))});
        liste.emplace(id, std::move(u));
    }
    if (stornos.empty())
        return liste;
    // How many contracts qualify now, so that a choice among several can be named.
    std::vector<std::string_view> nummern;
    for (const Storno& s : stornos)
        nummern.push_back(s.rufnummer);
    const Ursprungssuche suche(db, zuordner, nummern);
    for (const Storno& s : stornos) {
        const Ursprungssuche::Wahl wahl =
            suche.waehlen({abrechnung_id, s.anbieter, s.rufnummer, s.provisionsart, s.haendler}, std::nullopt);
        StornoUrsprung& u = liste[s.id];
        u.kandidaten = wahl.kandidaten;
        u.neuester = wahl.ursprung && wahl.ursprung->id == u.position_id;
    }
    return liste;
}

} // namespace vardelo
