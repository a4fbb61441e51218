/*
 * Writes a fixed notice to fehler and returns 2, leaving its other parameters unused.
 */
#include "vardelo/importer/pruefen.hpp"

namespace vardelo {

int pruefen(const std::vector<std::string>&, std::ostream&, std::ostream& fehler)
{
    fehler << "Die Prüfung von Abrechnungsdateien ist in dieser Ausgabe noch nicht verfügbar.\n";
    return 2;
}

} // namespace vardelo
