#pragma once
// Which numbers of a workbook are dates: decided by the cell's number format, as a spreadsheet
// program displays it.

#include <string_view>

namespace vardelo {

enum class ZahlArt {
    zahl,   // a plain number
    datum,  // a date, a date with time or a time of day
    dauer,  // elapsed time ([h]:mm:ss): stays a number
};

// The kind of a format code: a date when its first section holds d, m, y, h or s outside
// quoted text, brackets and escaped characters; elapsed time when it holds [h], [m] or [s].
ZahlArt zahlart_aus_code(std::string_view code);

// The kind of a built-in format number (one without a format code in the workbook).
ZahlArt zahlart_eingebaut(int id);

} // namespace vardelo
