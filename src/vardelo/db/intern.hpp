#pragma once
// Helpers shared by the files of the db unit (internal to it).  They run inside the caller's
// transaction.

#include <cstdint>
#include <optional>
#include <string>

namespace SQLite {
class Database;
}

namespace vardelo {

// Removed files and their positions wait in datei_entfernt / position_entfernt for the undo of
// their removal.  Moves the file row and its positions there (in_papierkorb) or back, whole and
// with their ids.
void datei_verschieben(SQLite::Database& db, std::int64_t datei_id, bool in_papierkorb);

// The next free id of a table whose removed rows keep theirs: above both, so that an id a step
// refers to is never given to another row.
std::int64_t naechste_id(SQLite::Database& db, const char* tabelle, const char* entfernt);

// Sets or (with std::nullopt) removes the dealer's rule for one commission type.
void regel_schreiben(SQLite::Database& db, std::int64_t haendler_id, const std::string& provisionsart,
                     std::optional<double> prozent);

} // namespace vardelo
