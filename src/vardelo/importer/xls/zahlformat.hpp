#pragma once
// Which numbers are dates: the number format of a cell decides, as in the spreadsheet itself.

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vardelo/zelle.hpp"

namespace vardelo::xls {

enum class Zahlart {
    Zahl,     // plain number, currency, percentage, text format
    Datum,    // date or date with time
    Uhrzeit,  // time of day only (hh:mm, mm:ss)
    Dauer,    // elapsed time ([h]:mm:ss): stays a number, it is no point in time
};

// The kind of a format code as stored in the workbook ("DD.MM.YYYY", "#,##0.00 \"€\"").
Zahlart art_des_formats(std::string_view code);

// The kind of a built-in format that the workbook does not spell out.
Zahlart art_des_eingebauten_formats(std::uint16_t nummer);

// A plain number's value: a whole number when the value is integral and exact in a double
// (|x| <= 2^53), else the floating-point number.
inline void zahl_setzen(Zellwert& ziel, double wert)
{
    constexpr double GRENZE = 9007199254740992.0;  // 2^53
    if (std::isfinite(wert) && wert == std::floor(wert) && std::fabs(wert) <= GRENZE)
        ziel = static_cast<std::int64_t>(wert);
    else
        ziel = wert;
}

// The dates of the whole day numbers met last: a sheet names the same few days again and again,
// and working out a date from its day number takes a while.
class Tagesmerker {
public:
    // datumzeit_aus_seriennummer(tag, system1904) for a whole day number.
    std::optional<DatumZeit> datum(double tag, bool system1904);

private:
    struct Eintrag {
        double tag = -1e9;  // never a kept day number: the entry is empty
        bool system1904 = false;
        std::optional<DatumZeit> datum;
    };
    std::array<Eintrag, 64> eintraege_{};
};

// A number cell's value: a date with time for dates, a time of day for times below one day (both
// to the millisecond, the resolution of the spreadsheet),
// otherwise a whole number when the value is integral and exact in a double (|x| <= 2^53), else
// the floating-point number.  nullopt for a date outside the years 1 to 9999.
std::optional<Zellwert> zahl_zelle(double wert, Zahlart art, bool system1904, Tagesmerker& tage);

} // namespace vardelo::xls
