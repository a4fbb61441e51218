// Amounts and percentages from arbitrary texts and numbers: no crash, no undefined behaviour,
// and every formatted amount reads back as itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vardelo/money.hpp"

using namespace vardelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    const std::string text(reinterpret_cast<const char*>(daten), groesse);
    try {
        const Cent cent = parse_cent(text);
        if (parse_cent(fmt(cent, false)) != cent || parse_cent(fmt(cent)) != cent)
            std::abort();
    } catch (const UngueltigerWert&) {
    }
    try {
        parse_percent(text);
    } catch (const UngueltigerWert&) {
    }
    if (groesse >= 16) {
        std::int64_t cent;
        double zahl;
        std::memcpy(&cent, daten, 8);
        std::memcpy(&zahl, daten + 8, 8);
        if (parse_cent(fmt(cent, false)) != cent)
            std::abort();
        try {
            parse_cent(zahl);
        } catch (const UngueltigerWert&) {
        }
        try {
            const Cent ergebnis = apply_percent(cent, zahl);
            // 100 % leaves every amount unchanged, 0 % gives nothing
            if (zahl == 100.0 && ergebnis != cent)
                std::abort();
            if (zahl == 0.0 && ergebnis != 0)
                std::abort();
        } catch (const UngueltigerWert&) {
        }
    }
    return 0;
}
