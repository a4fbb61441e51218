/*
 * Reports an over-long cell as an ImportFehler, asking the row target for the column's header.
 */
#include "vardelo/importer/blatt.hpp"

#include "vardelo/importer/position.hpp"

namespace vardelo {

void zelltext_zu_lang(const ZeilenZiel& ziel, const std::string& datei, const std::string& blatt,
                      std::size_t zeile, std::size_t spalte)
{
    // Formatting MAX_ZELLTEXT itself keeps the stated limit equal to the one ueber_zellgrenze
    // checks.
    throw ImportFehler("Zu langer Text: Eine Zelle enthält mehr als " +
                           text::gruppiert(MAX_ZELLTEXT) + " Zeichen",
                       Fundstelle{datei, blatt, zeile, spalte, ziel.spaltenkopf(spalte)});
}

} // namespace vardelo
