#pragma once
// Helpers shared by the files of the db unit (internal to it).  They run inside the caller's
// transaction.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include "vardelo/db/gutschriftzeile.hpp"
#include "vardelo/db/positionszeile.hpp"
#include "vardelo/db/schritt.hpp"

namespace SQLite {
class Database;
}

namespace vardelo {

// A column that may hold NULL.
inline std::optional<std::int64_t> ganzzahl_oder_null(const SQLite::Column& c)
{
    if (c.isNull())
        return std::nullopt;
    return c.getInt64();
}

inline std::optional<double> real_oder_null(const SQLite::Column& c)
{
    if (c.isNull())
        return std::nullopt;
    return c.getDouble();
}

// Binds a value that may be NULL.
template <typename T>
void binden(SQLite::Statement& q, int index, const std::optional<T>& wert)
{
    if (wert)
        q.bind(index, *wert);
    else
        q.bind(index);
}

// A position's payout state from the first five columns of a row (STAND_SPALTEN): betrag,
// prozent, manuell, haendler_fest, ursprung_id.  The mark is kept as stored, also a value of a
// later version, so that a step gives back exactly what was there.
inline constexpr const char* STAND_SPALTEN = "betrag, prozent, manuell, haendler_fest, ursprung_id";
inline constexpr int STAND_ANZAHL = 5;
inline SchrittStand stand_aus(SQLite::Statement& q, std::int64_t position_id, int erste = 0)
{
    return SchrittStand{position_id,
                        q.getColumn(erste).getInt64(),
                        real_oder_null(q.getColumn(erste + 1)),
                        static_cast<Manuell>(q.getColumn(erste + 2).getInt()),
                        ganzzahl_oder_null(q.getColumn(erste + 3)),
                        ganzzahl_oder_null(q.getColumn(erste + 4))};
}

// A position an operation computes by the current rules (Datenbank::nach_regeln_schreiben): its
// state before, the state it is to get with the operation's own change in it (a fixed dealer),
// and what the rules look at.
struct Rechenzeile {
    SchrittStand vorher;
    SchrittStand neu;
    std::int64_t abrechnung_id = 0;
    std::string anbieter;
    std::string kennung;
    std::string name;
    std::string provisionsart;
    std::string rufnummer;
    std::int64_t betrag_orig = 0;
    // False: neu is written as it stands (the user's decision kept with the operation's own
    // change, or a payout the operation has computed already).
    bool rechnen = true;
};
// The columns Rechenzeile reads after STAND_SPALTEN, and the row read from them (rechnen true).
inline constexpr const char* RECHEN_SPALTEN =
    "betrag, prozent, manuell, haendler_fest, ursprung_id, id, abrechnung_id, anbieter, kennung, name, "
    "provisionsart, rufnummer, betrag_orig, gutschrift_id";
inline constexpr int RECHEN_GUTSCHRIFT = 13;  // the column of gutschrift_id
inline Rechenzeile rechenzeile_aus(SQLite::Statement& q)
{
    Rechenzeile r;
    r.vorher = stand_aus(q, q.getColumn(5).getInt64());
    r.neu = r.vorher;
    r.abrechnung_id = q.getColumn(6).getInt64();
    r.anbieter = q.getColumn(7).getString();
    r.kennung = q.getColumn(8).getString();
    r.name = q.getColumn(9).getString();
    r.provisionsart = q.getColumn(10).getString();
    r.rufnummer = q.getColumn(11).getString();
    r.betrag_orig = q.getColumn(12).getInt64();
    return r;
}

// The stored decision mark; a value a later version may write counts as the user's decision
// of the kind its percentage shows.
inline Manuell manuell_aus(int wert, bool hat_prozent)
{
    switch (wert) {
    case 0:
        return Manuell::Nein;
    case 1:
        return Manuell::Betrag;
    case 2:
        return Manuell::Prozent;
    default:
        return hat_prozent ? Manuell::Prozent : Manuell::Betrag;
    }
}

// Removed files and their positions wait in datei_entfernt / position_entfernt for the undo of
// their removal.  Moves the file row and its positions there (in_papierkorb) or back, whole and
// with their ids.
void datei_verschieben(SQLite::Database& db, std::int64_t datei_id, bool in_papierkorb);

// The next free id of a table whose removed rows keep theirs: above both, so that an id a step
// refers to is never given to another row.
std::int64_t naechste_id(SQLite::Database& db, const char* tabelle, const char* entfernt);

// The next number of the Gutschrift series for a document of year `jahr`, and the series moved
// on past it.  Runs inside the transaction that stores the document, so a number is taken
// exactly when its document is stored.  Throws UngueltigerWert for a year before the series'
// year (its numbers are given already).
std::string nummer_vergeben(SQLite::Database& db, int jahr);

// What a refused write to settled positions was (abgerechnet_fehler).
enum class Sperranlass : std::uint8_t {
    Auswahl,       // a command on chosen positions
    Rueckgaengig,  // undoing the step `name`
    Wiederholen,   // redoing the step `name`
    Datei,         // removing the imported file `name`
};

// The refusal of a write to settled positions (the ids of those among them that are settled, at
// least one), naming the documents that settled them, e.g. "Die Position „Hans Müller,
// 01711234567“ ist mit der Gutschrift GS-2026-0012 vom 03.01.2027 abgerechnet. Zum Ändern die
// Gutschrift zuerst stornieren."
PositionAbgerechnet abgerechnet_fehler(SQLite::Database& db, const std::vector<std::int64_t>& abgerechnete,
                                       Sperranlass anlass, const std::string& name = {});

// Sets or (with std::nullopt) removes the dealer's rule for one commission type.
void regel_schreiben(SQLite::Database& db, std::int64_t haendler_id, const std::string& provisionsart,
                     std::optional<double> prozent);

} // namespace vardelo
