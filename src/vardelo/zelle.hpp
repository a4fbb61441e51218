#pragma once
// The value of one statement cell as the readers deliver it, with its text forms.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vardelo {

struct Datum {
    int jahr = 1;
    int monat = 1;
    int tag = 1;
    auto operator<=>(const Datum&) const = default;
};

struct Uhrzeit {
    int stunde = 0;
    int minute = 0;
    int sekunde = 0;
    int mikrosekunde = 0;
    auto operator<=>(const Uhrzeit&) const = default;
};

struct DatumZeit {
    Datum datum;
    Uhrzeit zeit;
    auto operator<=>(const DatumZeit&) const = default;
};

// null (empty cell), text, whole number, floating-point number, boolean, date, date with time,
// time of day.  Texts are UTF-8.
using Zellwert = std::variant<std::monostate, std::string, std::int64_t, double, bool, Datum,
                              DatumZeit, Uhrzeit>;

inline bool ist_null(const Zellwert& w) { return std::holds_alternative<std::monostate>(w); }

// "2024-03-05"
std::string datum_iso(const Datum& d);
// "10:00:00", with ".123456" when the time has fractions of a second
std::string uhrzeit_text(const Uhrzeit& z);
// date, trenner, time: "2024-03-05T10:00:00" (roh) or "2024-03-05 10:00:00" (text form)
std::string datumzeit_text(const DatumZeit& dz, char trenner);
// Shortest decimal text that reads back as the same double ("12.5", "0.30000000000000004",
// "1e+16"); integral values keep ".0" like "100.0", as a spreadsheet's number text does.
std::string zahl_text(double x);
// Text form of any cell value: texts unchanged, numbers as above, booleans "True"/"False",
// dates ISO, date-times with a space, times as hh:mm:ss.
std::string text_form(const Zellwert& w);

// Does the date exist in the (proleptic Gregorian) calendar?
bool datum_gueltig(int jahr, int monat, int tag);
// Days since 1970-01-01 and back.
std::int64_t tage_seit_epoche(const Datum& d);
Datum datum_aus_tagen(std::int64_t tage);

// A spreadsheet day number in the 1900 date system (day 0 = 1899-12-30) or the 1904 system
// (day 0 = 1904-01-01), with its fraction as time of day rounded to the microsecond.
// nullopt when the result falls outside the years 1 to 9999 or the number is not finite.
std::optional<DatumZeit> datumzeit_aus_seriennummer(double tage, bool system1904 = false);

} // namespace vardelo
