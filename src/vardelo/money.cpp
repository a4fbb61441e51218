#include "vardelo/money.hpp"
#include "vardelo/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#ifndef __SIZEOF_INT128__
#include <boost/multiprecision/cpp_int.hpp>
#endif

namespace vardelo {

namespace {

// Products of cents and percentage digits need 128 bits.
#ifdef __SIZEOF_INT128__
using u128 = unsigned __int128;
#else
using u128 = boost::multiprecision::uint128_t;
#endif

// |cent| without overflow at the 64-bit minimum.
u128 betrag_von(std::int64_t cent)
{
    const auto bits = static_cast<std::uint64_t>(cent);
    return cent < 0 ? u128(~bits) + 1 : u128(bits);
}

// A decimal numeral as digits and a power of ten: wert = ziffern × 10^exponent.
struct Dezimal {
    bool negativ = false;
    std::string ziffern;       // without leading zeros; empty means zero
    std::int64_t exponent = 0;
};

bool ist_ziffer(char c) { return c >= '0' && c <= '9'; }

// Reads [+-] digits [. digits] [(e|E) [+-] digits], digits on at least one side of the point.
// Anything else (words for infinity, two points, a bare exponent) gives nullopt.
std::optional<Dezimal> lies_dezimal(std::string_view s)
{
    Dezimal d;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        d.negativ = s[i++] == '-';
    std::string ziffern;
    std::size_t vor = 0, nach = 0;
    while (i < s.size() && ist_ziffer(s[i])) {
        ziffern += s[i++];
        ++vor;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && ist_ziffer(s[i])) {
            ziffern += s[i++];
            ++nach;
        }
    }
    if (vor == 0 && nach == 0)
        return std::nullopt;
    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exp_negativ = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            exp_negativ = s[i++] == '-';
        if (i >= s.size() || !ist_ziffer(s[i]))
            return std::nullopt;
        while (i < s.size() && ist_ziffer(s[i])) {
            // Saturate: any exponent beyond a million already decides the result.
            if (exponent < 1000000)
                exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (exp_negativ)
            exponent = -exponent;
    }
    if (i != s.size())
        return std::nullopt;
    const auto erste = ziffern.find_first_not_of('0');
    d.ziffern = erste == std::string::npos ? std::string() : ziffern.substr(erste);
    d.exponent = exponent - static_cast<std::int64_t>(nach);
    return d;
}

// ziffern × 10^(exponent + verschiebung), rounded to a whole number, ties away from zero.
// nullopt when the magnitude exceeds grenze.
std::optional<u128> runde_betrag(const Dezimal& d, std::int64_t verschiebung, u128 grenze)
{
    if (d.ziffern.empty())
        return u128{0};
    const std::int64_t k = d.exponent + verschiebung;
    const auto laenge = static_cast<std::int64_t>(d.ziffern.size());
    std::string ganz;
    bool aufrunden = false;
    if (k >= 0) {
        if (laenge + k > 39)
            return std::nullopt;
        ganz = d.ziffern + std::string(static_cast<std::size_t>(k), '0');
    } else if (-k > laenge) {
        return u128{0};  // below half a unit: the first dropped digit is a leading zero
    } else {
        const auto behalten = static_cast<std::size_t>(laenge + k);
        ganz = d.ziffern.substr(0, behalten);
        aufrunden = d.ziffern[behalten] >= '5';
    }
    if (ganz.size() > 39)
        return std::nullopt;
    u128 wert = 0;
    for (const char c : ganz) {
        wert = wert * 10 + static_cast<unsigned>(c - '0');
        if (wert > grenze)
            return std::nullopt;
    }
    if (aufrunden)
        ++wert;
    if (wert > grenze)
        return std::nullopt;
    return wert;
}

constexpr u128 INT64_BETRAG_MAX = static_cast<u128>(std::numeric_limits<std::int64_t>::max());

std::optional<Cent> mit_vorzeichen(u128 betrag, bool negativ)
{
    if (negativ) {
        if (betrag > INT64_BETRAG_MAX + 1)
            return std::nullopt;
        return betrag == INT64_BETRAG_MAX + 1 ? std::numeric_limits<std::int64_t>::min()
                                              : -static_cast<std::int64_t>(static_cast<std::uint64_t>(betrag));
    }
    if (betrag > INT64_BETRAG_MAX)
        return std::nullopt;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(betrag));
}

// zaehler / nenner (nenner > 0) rounded to whole cents, half away from zero, with the sign: the
// one rounding of amounts by a share (apply_percent, apply_ratio).  nullopt outside 64 bits.
std::optional<Cent> gerundeter_quotient(u128 zaehler, u128 nenner, bool negativ)
{
    const u128 ganz = zaehler / nenner;
    const u128 rest = zaehler % nenner;
    return mit_vorzeichen(rest >= nenner - rest ? ganz + 1 : ganz, negativ);
}

// Cents of a decimal numeral: × 100, rounded, in the 64-bit range.
std::optional<Cent> cent_aus_dezimal(const Dezimal& d)
{
    const auto betrag = runde_betrag(d, 2, INT64_BETRAG_MAX + 1);
    if (!betrag)
        return std::nullopt;
    return mit_vorzeichen(*betrag, d.negativ);
}

// The cents of an amount cell that holds whole cents, as most do, without the detour through
// its shortest text: when c / 100 rounds to x, the decimal c/100 lies in x's rounding interval,
// and below 10^13 that interval is far narrower than a cent, so the shortest text of x has at
// most two decimals and is c/100 itself.  nullopt: take the general way.
std::optional<Cent> ganze_cent(double x)
{
    if (!(std::fabs(x) < 1e13))
        return std::nullopt;  // also NaN
    const double c = std::nearbyint(x * 100.0);
    if (c / 100.0 != x)
        return std::nullopt;
    return static_cast<Cent>(c);
}

// Shortest decimal text of a double ("33.3", "1e-05").
std::string kuerzester_text(double x)
{
    char puffer[64];
    auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x);
    return std::string(puffer, ende);
}

void ersetze_alle(std::string& s, std::string_view alt, std::string_view neu)
{
    for (std::size_t pos = s.find(alt); pos != std::string::npos; pos = s.find(alt, pos)) {
        s.replace(pos, alt.size(), neu);
        pos += neu.size();
    }
}

bool ist_leerraum(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Trims ASCII white space and the UTF-8 no-break space at both ends.
std::string trimme(std::string s)
{
    for (;;) {
        if (!s.empty() && ist_leerraum(static_cast<unsigned char>(s.back())))
            s.pop_back();
        else if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\xC2\xA0") == 0)
            s.resize(s.size() - 2);
        else
            break;
    }
    std::size_t a = 0;
    for (;;) {
        if (a < s.size() && ist_leerraum(static_cast<unsigned char>(s[a])))
            ++a;
        else if (s.compare(a, 2, "\xC2\xA0") == 0)
            a += 2;
        else
            break;
    }
    return s.substr(a);
}

[[noreturn]] void ungueltiger_betrag(const std::string& wert_text)
{
    throw UngueltigerWert("Ungültiger Betrag: " + wert_text);
}

// The text trimmed, without "€", "EUR" and any space or no-break space.
std::string ohne_zeichen(const std::string& text)
{
    std::string s = trimme(text);
    ersetze_alle(s, "€", "");
    ersetze_alle(s, "EUR", "");
    ersetze_alle(s, " ", "");
    ersetze_alle(s, "\xC2\xA0", "");
    return s;
}

Cent cent_aus_text(const std::string& original)
{
    std::string s = ohne_zeichen(original);
    if (s.empty())
        return 0;
    bool nachgestelltes_minus = false;
    if (s.back() == '-') {
        s.pop_back();
        nachgestelltes_minus = true;
    }
    const auto komma = s.rfind(','), punkt = s.rfind('.');
    if (komma != std::string::npos && punkt != std::string::npos) {
        if (komma > punkt) {
            ersetze_alle(s, ".", "");
            ersetze_alle(s, ",", ".");
        } else {
            ersetze_alle(s, ",", "");
        }
    } else if (komma != std::string::npos) {
        ersetze_alle(s, ",", ".");
    }
    const auto d = lies_dezimal(s);
    const auto cent = d ? cent_aus_dezimal(*d) : std::nullopt;
    if (!cent)
        ungueltiger_betrag("'" + original + "'");
    if (nachgestelltes_minus) {
        if (*cent == std::numeric_limits<std::int64_t>::min())
            ungueltiger_betrag("'" + original + "'");
        return -*cent;
    }
    return *cent;
}

} // namespace

Cent parse_cent(const Zellwert& wert)
{
    if (ist_null(wert))
        return 0;
    if (std::holds_alternative<bool>(wert))
        throw UngueltigerWert("Ungültiger Betrag");
    if (const auto* n = std::get_if<std::int64_t>(&wert)) {
        const auto cent = mit_vorzeichen(betrag_von(*n) * 100, *n < 0);
        if (!cent)
            ungueltiger_betrag(std::to_string(*n));
        return *cent;
    }
    if (const auto* x = std::get_if<double>(&wert)) {
        if (const auto cent = ganze_cent(*x))
            return *cent;
        const auto d = std::isfinite(*x) ? lies_dezimal(kuerzester_text(*x)) : std::nullopt;
        const auto cent = d ? cent_aus_dezimal(*d) : std::nullopt;
        if (!cent)
            ungueltiger_betrag(zahl_text(*x));
        return *cent;
    }
    if (const auto* s = std::get_if<std::string>(&wert))
        return cent_aus_text(*s);
    // Dates and times are taken by their text form, which is never an amount.
    return cent_aus_text(text_form(wert));
}

Cent parse_cent_eingabe(const std::string& text)
{
    // Only the pure grouping form is read as whole euros: digits in groups of three after a
    // first group of one to three, each group behind a ".", nothing else but sign and symbols.
    std::string s = ohne_zeichen(text);
    std::string vorzeichen;
    if (!s.empty() && s.back() == '-') {
        s.pop_back();
        vorzeichen = "-";
    } else if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        vorzeichen = s.substr(0, 1);
        s.erase(0, 1);
    }
    const auto ziffern = [&](std::size_t von, std::size_t bis) {
        return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(von), s.begin() + static_cast<std::ptrdiff_t>(bis),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t erster_punkt = s.find('.');
    bool gruppiert = erster_punkt != std::string::npos && erster_punkt >= 1 && erster_punkt <= 3
                     && ziffern(0, erster_punkt) && (s.size() - erster_punkt) % 4 == 0;
    for (std::size_t i = erster_punkt; gruppiert && i < s.size(); i += 4)
        gruppiert = s[i] == '.' && ziffern(i + 1, i + 4);
    if (!gruppiert)
        return parse_cent(text);
    ersetze_alle(s, ".", "");
    try {
        return parse_cent(vorzeichen + s);
    } catch (const UngueltigerWert&) {
        ungueltiger_betrag("'" + text + "'");  // too large: named as the user typed it
    }
}

Cent apply_percent(Cent cent, double prozent)
{
    const auto p = std::isfinite(prozent) ? lies_dezimal(kuerzester_text(prozent)) : std::nullopt;
    if (!p)
        throw UngueltigerWert("Prozentwert außerhalb des gültigen Bereichs");
    // cents × digits × 10^(exponent − 2) as a quotient of whole numbers.  cents × digits fits
    // 128 bits: |cents| <= 2^63, the shortest text has at most 17 digits.
    u128 ziffern_wert = 0;
    for (const char c : p->ziffern)
        ziffern_wert = ziffern_wert * 10 + static_cast<unsigned>(c - '0');
    u128 zaehler = betrag_von(cent) * ziffern_wert;
    u128 nenner = 1;
    std::int64_t k = p->exponent - 2;
    std::optional<Cent> ergebnis;
    const bool negativ = (cent < 0) != p->negativ;
    if (k < -38) {
        // A divisor beyond 10^38 (which 128 bits still hold) leaves less than a hundredth.
        ergebnis = 0;
    } else {
        for (; k > 0 && zaehler <= INT64_BETRAG_MAX + 1; --k)
            zaehler *= 10;
        for (; k < 0; ++k)
            nenner *= 10;
        if (k == 0)
            ergebnis = gerundeter_quotient(zaehler, nenner, negativ);
    }
    if (!ergebnis)
        throw UngueltigerWert(fmt::format("Ungültiger Betrag: {} × {} %", cent,
                                          kuerzester_text(prozent)));
    return *ergebnis;
}

Cent apply_ratio(Cent cent, Cent zaehler, Cent nenner)
{
    if (nenner == 0)
        throw UngueltigerWert(fmt::format("Ungültiger Betrag: {} × {} / 0", cent, zaehler));
    // |cents × zaehler| < 2^126 fits; the sign is the product of the three.
    const bool negativ = ((cent < 0) != (zaehler < 0)) != (nenner < 0);
    const std::optional<Cent> ergebnis =
        gerundeter_quotient(betrag_von(cent) * betrag_von(zaehler), betrag_von(nenner), negativ);
    if (!ergebnis)
        throw UngueltigerWert(fmt::format("Ungültiger Betrag: {} × {} / {}", cent, zaehler, nenner));
    return *ergebnis;
}

std::string fmt(std::optional<Cent> cent, bool mit_symbol)
{
    if (!cent)
        return {};
    const bool negativ = *cent < 0;
    const u128 betrag = betrag_von(*cent);
    const auto euro = static_cast<std::uint64_t>(betrag / 100);
    const auto rest = static_cast<unsigned>(betrag % 100);
    std::string text = fmt::format("{}{},{:02d}", negativ ? "-" : "", text::gruppiert(euro), rest);
    if (mit_symbol)
        text += " €";
    return text;
}

double to_euro(Cent cent)
{
    // Correctly rounded decimal to double: the text "-123.45" read by from_chars.
    const bool negativ = cent < 0;
    const u128 betrag = betrag_von(cent);
    const std::string text = fmt::format("{}{}.{:02d}", negativ ? "-" : "",
                                         static_cast<std::uint64_t>(betrag / 100),
                                         static_cast<unsigned>(betrag % 100));
    double euro = 0;
    std::from_chars(text.data(), text.data() + text.size(), euro);
    return euro;
}

std::string fmt_percent(std::optional<double> prozent)
{
    if (!prozent)
        return {};
    std::string text = fmt::format("{:.2f}", *prozent);
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    for (char& c : text)
        if (c == '.')
            c = ',';
    return text + " %";
}

double parse_percent(const std::string& eingabe)
{
    std::string s = trimme(eingabe);
    ersetze_alle(s, "%", "");
    ersetze_alle(s, " ", "");
    ersetze_alle(s, ",", ".");
    const bool minus = !s.empty() && s.front() == '-';
    const std::string_view ohne_vorzeichen =
        std::string_view(s).substr(!s.empty() && (s.front() == '+' || minus) ? 1 : 0);
    std::string wort;
    for (const char c : ohne_vorzeichen)
        wort += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    double wert = 0;
    if (wort == "inf" || wort == "infinity" || wort == "nan") {
        wert = std::numeric_limits<double>::infinity();  // a number, but never in range
    } else {
        // Our numeral grammar decides what is a number, not from_chars' extensions.
        const auto d = lies_dezimal(s);
        if (!d)
            throw UngueltigerWert("Keine gültige Zahl: '" + eingabe + "'");
        const auto [ende, fehler] = std::from_chars(
            ohne_vorzeichen.data(), ohne_vorzeichen.data() + ohne_vorzeichen.size(), wert);
        if (fehler == std::errc::result_out_of_range) {
            // Too large is infinite, too small is zero.
            const auto stellen = static_cast<std::int64_t>(d->ziffern.size()) + d->exponent;
            wert = stellen > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        } else if (fehler != std::errc()) {
            throw UngueltigerWert("Keine gültige Zahl: '" + eingabe + "'");
        }
        if (minus)
            wert = -wert;
    }
    if (!std::isfinite(wert) || wert < 0 || wert > 1000)
        throw UngueltigerWert("Prozentwert außerhalb des gültigen Bereichs");
    return wert;
}

} // namespace vardelo
