// Office Open XML workbooks from arbitrary bytes through the whole file path: ZIP container,
// workbook parts, worksheets, table discovery.  Inputs starting with "<" are taken as the XML
// of the parts themselves (worksheet, then optionally shared strings and styles, split at
// "\n--\n") and packed into an otherwise sound workbook, so that the fuzzer reaches the XML
// readers without first having to forge checksums and compressed data.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <zip.h>

#include "fuzz_gemeinsam.hpp"
#include "vardelo/importer/lesen.hpp"

namespace {

// Input not starting with "<" is written to the per-process file unchanged; other input becomes up
// to three parts of a workbook whose remaining parts are the fixed texts below. Both ways end in
// the same lies_datei call, inside the wrapper that accepts only the expected errors. The fixed
// texts refer to each other by id and path, so a change to one must be carried through to the
// others and to the names in mappe_schreiben.
constexpr std::string_view TYPEN =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>)";
constexpr std::string_view PAKET_BEZIEHUNGEN =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
// The sheet's r:id must match the worksheet's Id in MAPPEN_BEZIEHUNGEN.
constexpr std::string_view MAPPE =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Blatt1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// Targets are relative to xl/, so worksheets/sheet1.xml means xl/worksheets/sheet1.xml. Strings
// and styles stay listed even when the input brings no such part.
constexpr std::string_view MAPPEN_BEZIEHUNGEN =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";

// The final 0 of zip_source_buffer leaves ownership with the caller, and libzip reads the bytes
// only in zip_close. The memory behind inhalt must therefore live until the archive is closed.
void hinzufuegen(zip_t* archiv, const char* name, std::string_view inhalt)
{
    zip_source_t* quelle = zip_source_buffer(archiv, inhalt.data(), inhalt.size(), 0);
    const zip_int64_t index = zip_file_add(archiv, name, quelle, ZIP_FL_OVERWRITE);
    if (index < 0)
        std::abort();
    zip_set_file_compression(archiv, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
}

void mappe_schreiben(const std::filesystem::path& pfad, std::string_view eingabe)
{
    std::vector<std::string_view> teile;
    for (;;) {
        const auto trenner = eingabe.find("\n--\n");
        // Without a separator substr takes the whole rest, so teile[0] exists for every input.
        // "<a/>\n--\n<b/>" has its separator at 4: the first part is "<a/>", 8 characters are
        // removed, and "<b/>" is the second.
        teile.push_back(eingabe.substr(0, trenner));
        // A third part ends at its own separator, and whatever follows is dropped.
        if (trenner == std::string_view::npos || teile.size() == 3)
            break;
        eingabe.remove_prefix(trenner + 4);
    }
    int fehler = 0;
    zip_t* archiv = zip_open(pfad.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
    if (!archiv)
        std::abort();
    hinzufuegen(archiv, "[Content_Types].xml", TYPEN);
    hinzufuegen(archiv, "_rels/.rels", PAKET_BEZIEHUNGEN);
    hinzufuegen(archiv, "xl/workbook.xml", MAPPE);
    hinzufuegen(archiv, "xl/_rels/workbook.xml.rels", MAPPEN_BEZIEHUNGEN);
    hinzufuegen(archiv, "xl/worksheets/sheet1.xml", teile[0]);
    if (teile.size() > 1)
        hinzufuegen(archiv, "xl/sharedStrings.xml", teile[1]);
    if (teile.size() > 2)
        hinzufuegen(archiv, "xl/styles.xml", teile[2]);
    if (zip_close(archiv) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    std::filesystem::path pfad;
    if (groesse > 0 && daten[0] == '<') {
        // Called with no bytes just for the path and its removal at exit; ZIP_TRUNCATE then
        // discards the empty file's contents.
        pfad = fuzz::als_datei(nullptr, 0, ".xlsx");
        mappe_schreiben(pfad, std::string_view(reinterpret_cast<const char*>(daten), groesse));
    } else {
        pfad = fuzz::als_datei(daten, groesse, ".xlsx");
    }
    fuzz::lesen_erwartet([&] { vardelo::lies_datei(pfad); });
    return 0;
}
