// The cell helpers on arbitrary cells: texts (any bytes), numbers and dates.  No crash, no
// undefined behaviour, and a few properties that must hold for every cell.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vardelo/fehler.hpp"
#include "vardelo/importer/formate.hpp"
#include "vardelo/money.hpp"
#include "vardelo/zelle.hpp"

using namespace vardelo;

namespace {

void pruefen(const Zellwert& wert)
{
    const std::string text = _text(wert);
    if (_text_leer(wert) != text.empty())
        std::abort();
    const std::string norm = _norm(wert);
    for (const char c : norm)  // only letters and digits are kept
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c & 0x80)))
            std::abort();
    text_form(wert);
    try {
        const std::optional<Datum> datum = _datum(wert);
        if (datum && !datum_gueltig(datum->jahr, datum->monat, datum->tag))
            std::abort();
    } catch (const UngueltigerWert& e) {
        if (!*e.what())
            std::abort();
    }
    try {
        parse_cent(text);
    } catch (const UngueltigerWert&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    pruefen(Zellwert(std::string(reinterpret_cast<const char*>(daten), groesse)));
    if (groesse >= 8) {
        double zahl;
        std::int64_t ganz;
        std::memcpy(&zahl, daten, 8);
        std::memcpy(&ganz, daten, 8);
        pruefen(Zellwert(zahl));
        pruefen(Zellwert(ganz));
    }
    if (groesse >= 12) {
        int teile[3];
        std::memcpy(teile, daten, sizeof teile);
        const Datum d{teile[0], teile[1], teile[2]};
        if (datum_gueltig(d.jahr, d.monat, d.tag)) {
            pruefen(Zellwert(d));
            pruefen(Zellwert(DatumZeit{d, Uhrzeit{}}));
        }
    }
    return 0;
}
