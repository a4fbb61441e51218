/*
 * Sorts number formats into plain number, date and elapsed time, by scanning a format code once
 * from left to right or by looking up a built-in format number. Both functions keep no state and
 * take any input: whatever they don't recognise counts as a plain number.
 */
#include "vardelo/importer/xlsx/zahlformat.hpp"

namespace vardelo {

ZahlArt zahlart_aus_code(std::string_view code)
{
    bool datum = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == ';')
            break;  // only the first section decides
        if (c == '"') {
            const auto ende = code.find('"', i + 1);
            if (ende == std::string_view::npos)
                break;
            // Jumps to the closing quote, so the letters in between are not read as date letters.
            i = ende;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is literal or padding
        } else if (c == '[') {
            const auto ende = code.find(']', i + 1);
            if (ende == std::string_view::npos)
                break;
            const std::string_view innen = code.substr(i + 1, ende - i - 1);
            // Elapsed time needs one letter repeated: "[hh]" qualifies, while "[Red]", "[hm]" and
            // "[]" do not.
            bool dauer = !innen.empty();
            for (const char d : innen)
                if (d != innen[0] || (d != 'h' && d != 'H' && d != 'm' && d != 'M' && d != 's' &&
                                      d != 'S'))
                    dauer = false;
            // Returns at once, so elapsed time wins even over date letters found earlier in the
            // section.
            if (dauer)
                return ZahlArt::dauer;
            i = ende;  // colours, conditions, locales
        } else {
            switch (c) {
            case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y':
            case 'h': case 'H': case 's': case 'S':
                datum = true;
                break;
            default:
                break;
            }
        }
    }
    return datum ? ZahlArt::datum : ZahlArt::zahl;
}

ZahlArt zahlart_eingebaut(int id)
{
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || id == 45 || id == 47 ||
        (id >= 50 && id <= 58))
        return ZahlArt::datum;
    if (id == 46)
        return ZahlArt::dauer;
    return ZahlArt::zahl;
}

} // namespace vardelo
