#pragma once
// The workbook globals: sheets, shared strings, date system, code page and the cell formats that
// tell dates from numbers.  And the cells of one sheet, handed on row by row.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vardelo/importer/blatt.hpp"
#include "vardelo/importer/xls/zahlformat.hpp"

namespace vardelo::xls {

struct Blattverweis {
    std::string name;         // UTF-8, trimmed at both ends
    std::uint32_t position;   // of the sheet's BOF record in the stream
};

// The shared strings.  Most are ASCII, one byte a character, inside one record: those are used
// where they stand in the workbook stream (no copy, no fresh memory); the others are converted
// to UTF-8 into one buffer.
struct GeteilteTexte {
    // Where a text stands: in the stream, or when laenge has the bit UMGEWANDELT in umgewandelt.
    // The stream is at most 1 GiB and umgewandelt at most twice the table's size.
    struct Ort {
        std::uint32_t anfang;
        std::uint32_t laenge;
    };
    static constexpr std::uint32_t UMGEWANDELT = 0x80000000u;

    std::span<const std::uint8_t> strom;  // the workbook stream, which outlives the table
    std::string umgewandelt;
    std::vector<Ort> orte;

    std::size_t size() const { return orte.size(); }
    std::string_view operator[](std::size_t i) const
    {
        const Ort ort = orte[i];
        if (ort.laenge & UMGEWANDELT)
            return std::string_view(umgewandelt).substr(ort.anfang, ort.laenge & ~UMGEWANDELT);
        return {reinterpret_cast<const char*>(strom.data()) + ort.anfang, ort.laenge};
    }
};

struct Mappe {
    bool biff8 = true;
    bool system1904 = false;
    std::uint16_t codepage = 1252;
    GeteilteTexte texte;
    std::vector<Zahlart> xf_art;     // per cell format (XF) the kind of its number format
    std::vector<Blattverweis> blaetter;
};

// Thrown for workbooks that are intact but cannot be read (password, old version, code page).
// The message is a German sentence to which the caller adds the file name.
class NichtLesbar : public std::runtime_error {
public:
    explicit NichtLesbar(const std::string& meldung) : std::runtime_error(meldung) {}
};

// Reads the globals from the start of the workbook stream, which must outlive the result (its
// shared strings view into it).  Throws Beschaedigt or NichtLesbar.
Mappe mappe_lesen(std::span<const std::uint8_t> strom);

// Reads one worksheet's cells and hands its rows to ziel (between blatt_beginn and blatt_ende,
// which the caller sends).  datei names the file in messages.  Every sheet's records are walked
// twice; the bytes walked are taken from budget (twice the stream's size for all sheets), so that
// overlapping sheets cannot make reading take ever longer.  Throws Beschaedigt, and
// UngueltigerWert for a date outside the calendar.
void blatt_lesen(const Mappe& mappe, std::span<const std::uint8_t> strom, const Blattverweis& blatt,
                 const std::string& datei, std::size_t& budget, ZeilenZiel& ziel);

} // namespace vardelo::xls
