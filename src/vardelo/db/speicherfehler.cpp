/*
 * Sorts an exception into a fault of the machine with its German cause, or into none. A
 * SpeicherFehler already carries both and hands them on, while a bare SQLite::Exception is judged
 * by its result code alone, never by its English text.
 */
#include "vardelo/db/speicherfehler.hpp"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace vardelo {

std::optional<Maschinenfehler> maschinenfehler(const std::exception& fehler)
{
    using Art = Maschinenfehler::Art;
    // The pointer form of dynamic_cast gives null for another type instead of throwing, so both
    // tests can simply follow each other.
    if (const auto* speicher = dynamic_cast<const SpeicherFehler*>(&fehler))
        return speicher->fehler();
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&fehler);
    if (!sqlite)
        return std::nullopt;
    // The primary code: an extended one (SQLITE_IOERR_WRITE) carries it in its low byte.
    switch (sqlite->getErrorCode() & 0xff) {
    case SQLITE_FULL:
        return Maschinenfehler{Art::Voll, "Das Laufwerk der Datenbank ist voll."};
    case SQLITE_READONLY:
        return Maschinenfehler{Art::Schreibgeschuetzt,
                               "Die Datenbank ist schreibgeschützt (schreibgeschütztes Laufwerk oder Datei)."};
    case SQLITE_IOERR:
        return Maschinenfehler{Art::Sonst, "Das Laufwerk der Datenbank meldet einen Lese- oder Schreibfehler."};
    // The 5 seconds are fixed text, not read from the connection's busy timeout.
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Maschinenfehler{Art::Sonst, "Die Datenbank wird gerade an einem anderen PC oder von einem "
                                           "anderen Programm benutzt und war auch nach 5 Sekunden noch gesperrt."};
    case SQLITE_CANTOPEN:
        return Maschinenfehler{Art::Sonst, "Die Datenbank oder ihre Journaldatei kann nicht geöffnet werden "
                                           "(Laufwerk nicht erreichbar oder keine Berechtigung)."};
    case SQLITE_PERM:
        return Maschinenfehler{Art::Sonst, "Keine Berechtigung, die Datenbank zu schreiben."};
    case SQLITE_CORRUPT:
        return Maschinenfehler{Art::Sonst, "Die Datenbank ist beschädigt."};
    // A violated constraint ends here: SQLITE_CONSTRAINT_UNIQUE is 2067, and its low byte 19
    // matches no case.
    default:
        return std::nullopt;
    }
}

} // namespace vardelo
