#pragma once
// The structure of an Office Open XML workbook: its worksheets in workbook order, the shared
// strings, which cell styles show dates, and the date system.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vardelo/importer/xlsx/zahlformat.hpp"
#include "vardelo/importer/xlsx/zip_archiv.hpp"

namespace vardelo {

struct MappenBlatt {
    std::string name;  // as written in the workbook, untrimmed
    std::string teil;  // part name inside the container, e.g. "xl/worksheets/sheet1.xml"
};

// The shared strings of a workbook in one buffer: string i is text.substr(anfang[i], ...).  A
// text longer than a cell can hold is not kept: it stands as the empty text and its number in
// zu_lang, so that a cell using it is refused instead of copying it.
struct GeteilteTexte {
    std::string text;
    std::vector<std::size_t> anfang{0};
    std::vector<std::size_t> zu_lang;  // ascending
    std::size_t anzahl() const { return anfang.size() - 1; }
    bool ist_zu_lang(std::size_t i) const
    {
        return !zu_lang.empty() && std::binary_search(zu_lang.begin(), zu_lang.end(), i);
    }
    std::string_view operator[](std::size_t i) const
    {
        return std::string_view(text).substr(anfang[i], anfang[i + 1] - anfang[i]);
    }
};

struct Mappe {
    std::vector<MappenBlatt> blaetter;  // worksheets only, in workbook order
    GeteilteTexte texte;
    std::vector<ZahlArt> stil_art;      // per cell style (index of <xf> in cellXfs)
    bool datum1904 = false;
};

// Reads everything but the worksheets.  Throws LeseFehler for a container without workbook or
// with damaged parts.
Mappe mappe_lesen(const ZipArchiv& zip);

// Resolves a relationship target against the folder of its source part ("xl/"); absolute
// targets ("/xl/worksheets/sheet1.xml") start at the container's root.
std::string ziel_aufloesen(const std::string& ordner, const std::string& ziel);

// Replaces the escapes _xHHHH_ of spreadsheet texts by their characters.
std::string ooxml_entschluesseln(std::string_view text);

} // namespace vardelo
