#pragma once
// The number series of the Gutschriften as the data store keeps it (table nummernkreis).

#include <cstdint>
#include <optional>
#include <string>

namespace vardelo {

struct Nummernkreis {
    std::string format;            // e.g. "GS-{JJJJ}-{NNNN}" (stammdaten_pruefen.hpp)
    std::optional<int> jahr;       // year of the running number; none before the first number
    std::int64_t naechste = 1;     // the running number the next document of that year gets

    // The running number the next document of year `jahr` gets: with a format that holds the
    // year, a later year starts again at 1.
    std::int64_t naechste_fuer(int jahr) const;
    // The number itself, e.g. "GS-2027-0001".
    std::string naechste_nummer(int jahr) const;
};

} // namespace vardelo
