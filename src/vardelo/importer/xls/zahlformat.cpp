#include "vardelo/importer/xls/zahlformat.hpp"

#include <cmath>
#include <string>

namespace vardelo::xls {

namespace {

char klein(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// "[h]", "[mm]", "[ss]": elapsed hours, minutes, seconds.
bool ist_dauer_klammer(std::string_view inhalt)
{
    if (inhalt.empty())
        return false;
    const char c = klein(inhalt.front());
    if (c != 'h' && c != 'm' && c != 's')
        return false;
    for (const char z : inhalt)
        if (klein(z) != c)
            return false;
    return true;
}

} // namespace

Zahlart art_des_formats(std::string_view code)
{
    int datum_zeichen = 0, zahl_zeichen = 0;
    bool tag_oder_jahr = false, stunde_oder_sekunde = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {  // literal text
            const std::size_t ende = code.find('"', i + 1);
            if (ende == std::string_view::npos)
                break;
            i = ende;
        } else if (c == '\\' || c == '_' || c == '*') {  // escaped char, padding, fill
            ++i;
        } else if (c == '[') {  // colour, condition, locale, or elapsed time
            const std::size_t ende = code.find(']', i + 1);
            if (ende == std::string_view::npos)
                break;
            if (ist_dauer_klammer(code.substr(i + 1, ende - i - 1)))
                return Zahlart::Dauer;
            i = ende;
        } else {
            switch (klein(c)) {
            case 'y':
            case 'd':
                tag_oder_jahr = true;
                ++datum_zeichen;
                break;
            case 'h':
            case 's':
                stunde_oder_sekunde = true;
                ++datum_zeichen;
                break;
            case 'm':
                ++datum_zeichen;
                break;
            case '0':
            case '#':
            case '?':
                ++zahl_zeichen;
                break;
            default:
                break;
            }
        }
    }
    // "mm:ss.0" is a time; "0.00" with a stray letter is not a date.
    if (datum_zeichen == 0 || datum_zeichen <= zahl_zeichen)
        return Zahlart::Zahl;
    if (!tag_oder_jahr && stunde_oder_sekunde)
        return Zahlart::Uhrzeit;
    return Zahlart::Datum;
}

Zahlart art_des_eingebauten_formats(std::uint16_t nummer)
{
    if ((nummer >= 14 && nummer <= 17) || nummer == 22)
        return Zahlart::Datum;
    if ((nummer >= 18 && nummer <= 21) || nummer == 45 || nummer == 47)
        return Zahlart::Uhrzeit;
    if (nummer == 46)
        return Zahlart::Dauer;
    // East Asian and Thai date formats, which have built-in numbers too.
    if ((nummer >= 27 && nummer <= 36) || (nummer >= 50 && nummer <= 58) ||
        (nummer >= 71 && nummer <= 81))
        return Zahlart::Datum;
    return Zahlart::Zahl;
}

std::optional<DatumZeit> Tagesmerker::datum(double tag, bool system1904)
{
    // Only day numbers near the calendar are kept; the others (and NaN) are no dates anyway.
    if (!(tag > -4.0e6 && tag < 4.0e6))
        return datumzeit_aus_seriennummer(tag, system1904);
    Eintrag& e = eintraege_[static_cast<std::size_t>(static_cast<std::int64_t>(tag) & 63)];
    if (e.tag != tag || e.system1904 != system1904) {
        e.tag = tag;
        e.system1904 = system1904;
        e.datum = datumzeit_aus_seriennummer(tag, system1904);
    }
    return e.datum;
}

std::optional<Zellwert> zahl_zelle(double wert, Zahlart art, bool system1904, Tagesmerker& tage)
{
    if (art == Zahlart::Datum || art == Zahlart::Uhrzeit) {
        if (!std::isfinite(wert))
            return std::nullopt;
        // The time of day in Excel's resolution of milliseconds, so that a stored 10:00 a hair
        // below its exact value does not read as 09:59:59.999999.
        double tag = std::floor(wert);
        long long millis = std::llround((wert - tag) * 86400000.0);
        if (millis >= 86400000LL) {
            millis -= 86400000LL;
            tag += 1;
        }
        auto dz = tage.datum(tag, system1904);
        if (!dz)
            return std::nullopt;
        dz->zeit = Uhrzeit{static_cast<int>(millis / 3600000), static_cast<int>(millis / 60000 % 60),
                           static_cast<int>(millis / 1000 % 60),
                           static_cast<int>(millis % 1000) * 1000};
        // A time below one day keeps only its time; at 24:00 after rounding it stays a date.
        if (art == Zahlart::Uhrzeit && wert >= 0 && tag == 0)
            return Zellwert{dz->zeit};
        return Zellwert{*dz};
    }
    Zellwert zelle;
    zahl_setzen(zelle, wert);
    return zelle;
}

} // namespace vardelo::xls
