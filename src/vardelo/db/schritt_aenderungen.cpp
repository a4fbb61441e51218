// What the step being recorded has changed so far: the positions it holds a state before of,
// with their state now.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/db/intern.hpp"

namespace vardelo {

std::vector<SchrittStand> Datenbank::schritt_aenderungen() const
{
    std::vector<SchrittStand> liste;
    if (!schritt_)
        return liste;
    SQLite::Statement q(verbindung(), "SELECT p.id, p.betrag, p.prozent, p.manuell, p.haendler_fest, p.ursprung_id "
                                      "FROM schritt_position sp JOIN position p ON p.id = sp.position_id "
                                      "WHERE sp.schritt_id = ?");
    q.bind(1, *schritt_);
    while (q.executeStep()) {
        const std::optional<double> prozent = real_oder_null(q.getColumn(2));
        liste.push_back(SchrittStand{q.getColumn(0).getInt64(), q.getColumn(1).getInt64(), prozent,
                                     manuell_aus(q.getColumn(3).getInt(), prozent.has_value()),
                                     ganzzahl_oder_null(q.getColumn(4)), ganzzahl_oder_null(q.getColumn(5))});
    }
    return liste;
}

} // namespace vardelo
