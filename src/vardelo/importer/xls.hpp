#pragma once
// Reader of legacy Excel workbooks (.xls): Excel 97 to 2003 (BIFF8) and Excel 5/95 (BIFF5)
// inside their compound file, without any outside library.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "vardelo/importer/blatt.hpp"
#include "vardelo/importer/position.hpp"

namespace vardelo {

// Hands the workbook's worksheets to the target in workbook order (charts and macro sheets are
// left out): each sheet's name trimmed at both ends, then its rows from row 1 to the last row
// holding a value, each with its cells from the first column to its last value (missing cells
// null).  Texts UTF-8; numbers a whole number when integral and exact (|x| <= 2^53), else
// floating point; booleans; error cells as their text ("#DIV/0!"); formulas give their stored
// result.  Numbers formatted as dates become dates with time in the workbook's date system,
// numbers below one day formatted as times only become times of day (both to the millisecond,
// Excel's resolution), numbers formatted as elapsed time ([h]:mm) stay numbers.  Reading a sheet
// stops when the target declines a row.  Throws LeseFehler, UngueltigerWert for a date cell
// outside the years 1 to 9999 and ImportFehler for a text longer than a cell holds (both naming
// the cell); the target may have received sheets before the failure.  Memory
// stays proportional to the file's size apart from what the target keeps.
void _lies_xls(const std::filesystem::path& pfad, ZeilenZiel& ziel);

// All sheets of the workbook in memory, empty rows included (small files, tests).  Throws as
// _lies_xls.
std::vector<Blatt> lies_xls_blaetter(const std::filesystem::path& pfad);

} // namespace vardelo
