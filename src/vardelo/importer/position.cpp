#include "vardelo/importer/position.hpp"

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

// JSON string with only the escapes JSON requires; UTF-8 passes through unescaped.
void json_text(std::string& aus, const std::string& s)
{
    aus += '"';
    for (const unsigned char c : s) {
        switch (c) {
        case '"': aus += "\\\""; break;
        case '\\': aus += "\\\\"; break;
        case '\n': aus += "\\n"; break;
        case '\r': aus += "\\r"; break;
        case '\t': aus += "\\t"; break;
        case '\b': aus += "\\b"; break;
        case '\f': aus += "\\f"; break;
        default:
            if (c < 0x20)
                aus += fmt::format("\\u{:04x}", c);
            else
                aus += static_cast<char>(c);
        }
    }
    aus += '"';
}

void json_wert(std::string& aus, const Zellwert& w)
{
    struct Besucher {
        std::string& aus;
        void operator()(std::monostate) const { aus += "null"; }
        void operator()(const std::string& s) const { json_text(aus, s); }
        void operator()(std::int64_t n) const { aus += std::to_string(n); }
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
        void operator()(const Datum& d) const { json_text(aus, datum_iso(d)); }
        void operator()(const DatumZeit& dz) const { json_text(aus, datumzeit_text(dz, 'T')); }
        void operator()(const Uhrzeit& z) const { json_text(aus, uhrzeit_text(z)); }
    };
    std::visit(Besucher{aus}, w);
}

} // namespace

std::string roh_json(const RohZeile& roh)
{
    std::string aus = "{";
    bool erstes = true;
    for (const auto& [schluessel, wert] : roh) {
        if (!erstes)
            aus += ", ";
        erstes = false;
        json_text(aus, schluessel);
        aus += ": ";
        json_wert(aus, wert);
    }
    aus += '}';
    return aus;
}

} // namespace vardelo
