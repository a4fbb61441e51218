/*
 * Formats cell values as text and converts between calendar dates, day counts from 1970-01-01 and
 * spreadsheet day numbers. text_form picks the formatter by the type held in the variant.
 * datumzeit_aus_seriennummer adds the day number to the day count of the chosen day 0 and lets
 * datum_aus_tagen turn the sum into a date. The formatters and day conversions do not check that a
 * date exists; datum_gueltig answers that.
 */
#include "vardelo/zelle.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace vardelo {

std::string datum_iso(const Datum& d)
{
    return fmt::format("{:04d}-{:02d}-{:02d}", d.jahr, d.monat, d.tag);
}

std::string uhrzeit_text(const Uhrzeit& z)
{
    if (z.mikrosekunde != 0)
        return fmt::format("{:02d}:{:02d}:{:02d}.{:06d}", z.stunde, z.minute, z.sekunde,
                           z.mikrosekunde);
    return fmt::format("{:02d}:{:02d}:{:02d}", z.stunde, z.minute, z.sekunde);
}

std::string datumzeit_text(const DatumZeit& dz, char trenner)
{
    std::string s = datum_iso(dz.datum);
    s += trenner;
    s += uhrzeit_text(dz.zeit);
    return s;
}

std::string zahl_text(double x)
{
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x < 0 ? "-inf" : "inf";
    char puffer[64];
    // 64 bytes are ample for the shortest form of a finite double, so the error code is not looked
    // at; nan and infinity have returned above.
    auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x);
    std::string s(puffer, ende);
    // Shortest form has no point for integral values; add ".0" unless it is in exponent form.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

std::string text_form(const Zellwert& w)
{
    struct Besucher {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int64_t n) const { return std::to_string(n); }
        std::string operator()(double x) const { return zahl_text(x); }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(const Datum& d) const { return datum_iso(d); }
        std::string operator()(const DatumZeit& dz) const { return datumzeit_text(dz, ' '); }
        std::string operator()(const Uhrzeit& z) const { return uhrzeit_text(z); }
    };
    return std::visit(Besucher{}, w);
}

bool datum_gueltig(int jahr, int monat, int tag)
{
    if (jahr < 1 || jahr > 9999 || monat < 1 || monat > 12 || tag < 1)
        return false;
    static constexpr int laengen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Full centuries are leap years only when divisible by 400: 29 February exists in 2000 but not
    // in 1900.
    const bool schalt = (jahr % 4 == 0 && jahr % 100 != 0) || jahr % 400 == 0;
    const int max = laengen[monat - 1] + (monat == 2 && schalt ? 1 : 0);
    return tag <= max;
}

// Civil-date conversions after H. Hinnant's days_from_civil / civil_from_days.
std::int64_t tage_seit_epoche(const Datum& d)
{
    std::int64_t y = d.jahr;
    const unsigned m = static_cast<unsigned>(d.monat);
    // January and February count towards the year before, so the year begins in March and the leap
    // day comes last. 2024-03-05 gives era 5, yoe 24, doy 4 and doe 8770, hence 730485 + 8770 -
    // 719468 = 19787.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d.tag) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Datum datum_aus_tagen(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0, the reverse of the shift above: day 19787 gives doy 4, mp
    // 0 and so 5 March. For January and February (mp 10 and 11) the return line adds the year
    // back.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Datum{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

std::optional<DatumZeit> datumzeit_aus_seriennummer(double tage, bool system1904)
{
    if (!std::isfinite(tage))
        return std::nullopt;
    static const std::int64_t basis1900 = tage_seit_epoche(Datum{1899, 12, 30});
    static const std::int64_t basis1904 = tage_seit_epoche(Datum{1904, 1, 1});
    static const std::int64_t minimum = tage_seit_epoche(Datum{1, 1, 1});
    static const std::int64_t maximum = tage_seit_epoche(Datum{9999, 12, 31});
    // Range check before any integer conversion, so huge numbers cannot overflow.
    if (tage < -4.0e6 || tage > 4.0e6)
        return std::nullopt;
    // Rounding down rather than towards zero keeps the fraction between 0 and 1 for negative
    // numbers too: -0.25 is day -1 at 18:00.
    const double ganz = std::floor(tage);
    // Time of day in microseconds, rounded; a fraction that rounds up to midnight moves on a day.
    std::int64_t mikro = std::llround((tage - ganz) * 86400.0e6);
    std::int64_t tag = static_cast<std::int64_t>(ganz) + (system1904 ? basis1904 : basis1900);
    if (mikro >= 86400LL * 1000000) {
        mikro -= 86400LL * 1000000;
        ++tag;
    }
    // Checked after the carry, so a time on 9999-12-31 that rounds up to midnight gives nullopt
    // instead of the year 10000.
    if (tag < minimum || tag > maximum)
        return std::nullopt;
    DatumZeit dz;
    dz.datum = datum_aus_tagen(tag);
    dz.zeit.stunde = static_cast<int>(mikro / 3600000000LL);
    dz.zeit.minute = static_cast<int>(mikro / 60000000LL % 60);
    dz.zeit.sekunde = static_cast<int>(mikro / 1000000 % 60);
    dz.zeit.mikrosekunde = static_cast<int>(mikro % 1000000);
    return dz;
}

} // namespace vardelo
