#include "vardelo/importer/position.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vardelo {

std::string anbieter_name(std::string_view key)
{
    for (const auto& [k, name] : ANBIETER)
        if (k == key)
            return name;
    return std::string(key);
}

namespace {

// Characters a JSON string must escape: the quote, the backslash and the control characters.
bool braucht_escape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

// Does the word at p (8 or 4 bytes) hold no character that needs an escape?  Tests all its
// bytes at once: "some byte below n" is (w - n·0x01…) & ~w & 0x80…, exact for n ≤ 128.
template <typename Wort>
bool ohne_escape(const char* p)
{
    constexpr Wort EINSEN = static_cast<Wort>(-1) / 0xFF;
    constexpr Wort HOCH = EINSEN * 0x80;
    const auto unter = [](Wort w, Wort n) { return static_cast<Wort>((w - EINSEN * n) & ~w & HOCH); };
    Wort w;
    std::memcpy(&w, p, sizeof w);
    return (unter(w, 0x20) | unter(w ^ (EINSEN * '"'), 1) | unter(w ^ (EINSEN * '\\'), 1)) == 0;
}

// The index of the first character of s that needs an escape, or s.size().  A text cell rarely
// holds one, and every row writes a dozen cells: they are tested by words, the last word
// overlapping the one before.
std::size_t erstes_escape(std::string_view s)
{
    const char* p = s.data();
    const std::size_t n = s.size();
    std::size_t i = 0;
    if (n >= 8) {
        while (i + 8 <= n && ohne_escape<std::uint64_t>(p + i))
            i += 8;
        if (i == n || (i + 8 > n && ohne_escape<std::uint64_t>(p + n - 8)))
            return n;
    } else if (n >= 4 && ohne_escape<std::uint32_t>(p) && ohne_escape<std::uint32_t>(p + n - 4)) {
        return n;
    }
    while (i < n && !braucht_escape(static_cast<unsigned char>(p[i])))
        ++i;
    return i;
}

// Writes n digits of wert, with leading zeros.
char* ziffern(char* aus, int wert, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        aus[i] = static_cast<char>('0' + wert % 10);
        wert /= 10;
    }
    return aus + n;
}

// Can a date or time be written in the stored text's form below?  Values outside the usual
// ranges, which none of the readers deliver, take the general way through datum_iso and the like.
bool zeit_gewoehnlich(const Datum* d, const Uhrzeit* z)
{
    if (d && (d->jahr < 0 || d->jahr > 9999 || d->monat < 0 || d->monat > 99 || d->tag < 0 || d->tag > 99))
        return false;
    if (z && (z->stunde < 0 || z->stunde > 99 || z->minute < 0 || z->minute > 99 || z->sekunde < 0 ||
              z->sekunde > 99 || z->mikrosekunde < 0 || z->mikrosekunde > 999999))
        return false;
    return true;
}

// A date or time of usual range as datum_iso and uhrzeit_text write it, in quotes; a statement
// holds one or two per row, so they are written here without a format string.  At most 29 bytes.
char* zeit_schreiben(char* aus, const Datum* d, const Uhrzeit* z)
{
    *aus++ = '"';
    if (d) {
        aus = ziffern(aus, d->jahr, 4);
        *aus++ = '-';
        aus = ziffern(aus, d->monat, 2);
        *aus++ = '-';
        aus = ziffern(aus, d->tag, 2);
    }
    if (d && z)
        *aus++ = 'T';
    if (z) {
        aus = ziffern(aus, z->stunde, 2);
        *aus++ = ':';
        aus = ziffern(aus, z->minute, 2);
        *aus++ = ':';
        aus = ziffern(aus, z->sekunde, 2);
        if (z->mikrosekunde != 0) {
            *aus++ = '.';
            aus = ziffern(aus, z->mikrosekunde, 6);
        }
    }
    *aus++ = '"';
    return aus;
}

// The text of a date or time outside the usual ranges; only digits, '-', ':', '.' and 'T'.
std::string zeit_text(const Zellwert& w)
{
    if (const auto* d = std::get_if<Datum>(&w))
        return datum_iso(*d);
    if (const auto* dz = std::get_if<DatumZeit>(&w))
        return datumzeit_text(*dz, 'T');
    return uhrzeit_text(std::get<Uhrzeit>(w));
}

// Is the date or time of w of usual range?
bool zeit_gewoehnlich(const Zellwert& w)
{
    if (const auto* d = std::get_if<Datum>(&w))
        return zeit_gewoehnlich(d, nullptr);
    if (const auto* dz = std::get_if<DatumZeit>(&w))
        return zeit_gewoehnlich(&dz->datum, &dz->zeit);
    return zeit_gewoehnlich(nullptr, &std::get<Uhrzeit>(w));
}

// The length json_text_schreiben writes for s.
std::size_t json_text_laenge(std::string_view s)
{
    std::size_t laenge = s.size() + 2;
    for (const char z : s) {
        const auto c = static_cast<unsigned char>(z);
        if (braucht_escape(c)) {
            const bool kurz = c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f';
            laenge += kurz ? 1 : 5;  // \n or \u000b
        }
    }
    return laenge;
}

// Room for json_text_schreiben's text of s: for a short text as if every byte were escaped as
// \u00XX (no need to look), for a long one its length (no need for six times its size).
std::size_t json_text_hoechstens(std::string_view s)
{
    return s.size() <= 64 ? 6 * s.size() + 2 : json_text_laenge(s);
}

// A string with only the escapes JSON requires, in quotes.
char* json_text_schreiben(char* aus, std::string_view s)
{
    static constexpr char HEX[] = "0123456789abcdef";
    *aus++ = '"';
    std::size_t i = 0;
    while (i < s.size()) {
        // Runs without escapes, nearly every text, go over in one piece.
        const std::size_t j = i + erstes_escape(s.substr(i));
        std::memcpy(aus, s.data() + i, j - i);
        aus += j - i;
        if (j == s.size())
            break;
        const auto c = static_cast<unsigned char>(s[j]);
        *aus++ = '\\';
        switch (c) {
        case '"': *aus++ = '"'; break;
        case '\\': *aus++ = '\\'; break;
        case '\n': *aus++ = 'n'; break;
        case '\r': *aus++ = 'r'; break;
        case '\t': *aus++ = 't'; break;
        case '\b': *aus++ = 'b'; break;
        case '\f': *aus++ = 'f'; break;
        default:
            *aus++ = 'u';
            *aus++ = '0';
            *aus++ = '0';
            *aus++ = HEX[c >> 4];
            *aus++ = HEX[c & 0xF];
        }
        i = j + 1;
    }
    *aus++ = '"';
    return aus;
}

} // namespace

std::size_t json_wert_hoechstens(const Zellwert& w)
{
    switch (w.index()) {
    case 0: return 4;                                               // null
    case 1: return json_text_hoechstens(std::get<std::string>(w));
    case 2: return 20;                                              // -9223372036854775808
    case 3: return 32;                                              // shortest form and ".0"
    case 4: return 5;                                               // false
    default: return zeit_gewoehnlich(w) ? 29 : zeit_text(w).size() + 2;
    }
}

char* json_wert_schreiben(char* aus, const Zellwert& w)
{
    struct Besucher {
        char* aus;
        char* operator()(std::monostate) const { return kopieren("null"); }
        char* operator()(const std::string& s) const { return json_text_schreiben(aus, s); }
        char* operator()(std::int64_t n) const { return std::to_chars(aus, aus + 20, n).ptr; }
        char* operator()(double x) const
        {
            // JSON has no words for these; the stored row keeps JavaScript's spelling.
            if (x != x)
                return kopieren("NaN");
            if (x > 1.7976931348623157e308)
                return kopieren("Infinity");
            if (x < -1.7976931348623157e308)
                return kopieren("-Infinity");
            // zahl_text's form: the shortest, with ".0" for an integral value not in exponent form.
            char* ende = std::to_chars(aus, aus + 30, x).ptr;
            if (std::find_if(aus, ende, [](char c) { return c == '.' || c == 'e'; }) == ende) {
                *ende++ = '.';
                *ende++ = '0';
            }
            return ende;
        }
        char* operator()(bool b) const { return kopieren(b ? "true" : "false"); }
        char* operator()(const Datum& d) const
        {
            return zeit_gewoehnlich(&d, nullptr) ? zeit_schreiben(aus, &d, nullptr)
                                                 : json_text_schreiben(aus, datum_iso(d));
        }
        char* operator()(const DatumZeit& dz) const
        {
            return zeit_gewoehnlich(&dz.datum, &dz.zeit)
                       ? zeit_schreiben(aus, &dz.datum, &dz.zeit)
                       : json_text_schreiben(aus, datumzeit_text(dz, 'T'));
        }
        char* operator()(const Uhrzeit& z) const
        {
            return zeit_gewoehnlich(nullptr, &z) ? zeit_schreiben(aus, nullptr, &z)
                                                 : json_text_schreiben(aus, uhrzeit_text(z));
        }
        char* kopieren(std::string_view s) const
        {
            std::memcpy(aus, s.data(), s.size());
            return aus + s.size();
        }
    };
    return std::visit(Besucher{aus}, w);
}

void json_text_anhaengen(std::string& aus, std::string_view s)
{
    // Nearly every text needs no escape: then it goes over as it is, without room for escapes.
    if (erstes_escape(s) == s.size()) {
        aus += '"';
        aus += s;
        aus += '"';
        return;
    }
    const std::size_t alt = aus.size();
    aus.resize(alt + json_text_hoechstens(s));
    const char* ende = json_text_schreiben(aus.data() + alt, s);
    aus.resize(static_cast<std::size_t>(ende - aus.data()));
}

void json_wert_anhaengen(std::string& aus, const Zellwert& w)
{
    const std::size_t alt = aus.size();
    aus.resize(alt + json_wert_hoechstens(w));
    const char* ende = json_wert_schreiben(aus.data() + alt, w);
    aus.resize(static_cast<std::size_t>(ende - aus.data()));
}

std::string roh_json(const RohZeile& roh)
{
    std::string aus = "{";
    bool erstes = true;
    for (const auto& [schluessel, wert] : roh) {
        if (!erstes)
            aus += ", ";
        erstes = false;
        json_text_anhaengen(aus, schluessel);
        aus += ": ";
        json_wert_anhaengen(aus, wert);
    }
    aus += '}';
    return aus;
}

} // namespace vardelo
