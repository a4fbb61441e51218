#include "vardelo/importer/position.hpp"

#include <charconv>

#include <fmt/format.h>

namespace vardelo {

std::string anbieter_name(const std::string& key)
{
    for (const auto& [k, name] : ANBIETER)
        if (k == key)
            return name;
    return key;
}

namespace {

// Characters a JSON string must escape: the quote, the backslash and the control characters.
bool braucht_escape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

// Writes n digits of wert, with leading zeros.
void ziffern(std::string& aus, int wert, int n)
{
    char puffer[8];
    for (int i = n - 1; i >= 0; --i) {
        puffer[i] = static_cast<char>('0' + wert % 10);
        wert /= 10;
    }
    aus.append(puffer, static_cast<std::size_t>(n));
}

// A date or time in the stored text's form, as datum_iso and uhrzeit_text write it; a statement
// holds one or two per row, so they are written here without a format string.  Values outside
// the usual ranges, which none of the readers deliver, take the general way.
bool zeit_anhaengen(std::string& aus, const Datum* d, const Uhrzeit* z)
{
    if (d && (d->jahr < 0 || d->jahr > 9999 || d->monat < 0 || d->monat > 99 || d->tag < 0 || d->tag > 99))
        return false;
    if (z && (z->stunde < 0 || z->stunde > 99 || z->minute < 0 || z->minute > 99 || z->sekunde < 0 ||
              z->sekunde > 99 || z->mikrosekunde < 0 || z->mikrosekunde > 999999))
        return false;
    aus += '"';
    if (d) {
        ziffern(aus, d->jahr, 4);
        aus += '-';
        ziffern(aus, d->monat, 2);
        aus += '-';
        ziffern(aus, d->tag, 2);
    }
    if (d && z)
        aus += 'T';
    if (z) {
        ziffern(aus, z->stunde, 2);
        aus += ':';
        ziffern(aus, z->minute, 2);
        aus += ':';
        ziffern(aus, z->sekunde, 2);
        if (z->mikrosekunde != 0) {
            aus += '.';
            ziffern(aus, z->mikrosekunde, 6);
        }
    }
    aus += '"';
    return true;
}

} // namespace

void json_text_anhaengen(std::string& aus, std::string_view s)
{
    aus += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        // Runs without escapes, nearly every text, go over in one piece.
        std::size_t j = i;
        while (j < s.size() && !braucht_escape(static_cast<unsigned char>(s[j])))
            ++j;
        aus.append(s.data() + i, j - i);
        if (j == s.size())
            break;
        const auto c = static_cast<unsigned char>(s[j]);
        switch (c) {
        case '"': aus += "\\\""; break;
        case '\\': aus += "\\\\"; break;
        case '\n': aus += "\\n"; break;
        case '\r': aus += "\\r"; break;
        case '\t': aus += "\\t"; break;
        case '\b': aus += "\\b"; break;
        case '\f': aus += "\\f"; break;
        default: aus += fmt::format("\\u{:04x}", c);
        }
        i = j + 1;
    }
    aus += '"';
}

void json_wert_anhaengen(std::string& aus, const Zellwert& w)
{
    struct Besucher {
        std::string& aus;
        void operator()(std::monostate) const { aus += "null"; }
        void operator()(const std::string& s) const { json_text_anhaengen(aus, s); }
        void operator()(std::int64_t n) const
        {
            char puffer[24];
            const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, n);
            aus.append(puffer, ende);
        }
        void operator()(double x) const
        {
            // JSON has no words for these; the stored row keeps JavaScript's spelling.
            if (x != x)
                aus += "NaN";
            else if (x > 1.7976931348623157e308)
                aus += "Infinity";
            else if (x < -1.7976931348623157e308)
                aus += "-Infinity";
            else
                aus += zahl_text(x);
        }
        void operator()(bool b) const { aus += b ? "true" : "false"; }
        void operator()(const Datum& d) const
        {
            if (!zeit_anhaengen(aus, &d, nullptr))
                json_text_anhaengen(aus, datum_iso(d));
        }
        void operator()(const DatumZeit& dz) const
        {
            if (!zeit_anhaengen(aus, &dz.datum, &dz.zeit))
                json_text_anhaengen(aus, datumzeit_text(dz, 'T'));
        }
        void operator()(const Uhrzeit& z) const
        {
            if (!zeit_anhaengen(aus, nullptr, &z))
                json_text_anhaengen(aus, uhrzeit_text(z));
        }
    };
    std::visit(Besucher{aus}, w);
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
