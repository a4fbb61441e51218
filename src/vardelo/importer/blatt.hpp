#pragma once
// The readers hand a file's sheets over row by row, so that no sheet is ever held whole and the
// table discovery can stop a sheet early (a sheet formatted far beyond its data).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vardelo/text.hpp"
#include "vardelo/zelle.hpp"

namespace vardelo {

using Zeile = std::vector<Zellwert>;

// Receives the sheets of one file in workbook order.
class ZeilenZiel {
public:
    virtual ~ZeilenZiel() = default;
    // A new sheet begins; name trimmed at both ends, empty for CSV files.
    virtual void blatt_beginn(const std::string& name) = 0;
    // The sheet's next row, counted from row 1 of the sheet: rows missing in the file arrive as
    // empty rows, a row's cells start at the first column (missing cells are null).  The callee
    // may move the cells out.  Returning false skips the rest of this sheet.
    virtual bool zeile(Zeile& zellen) = 0;
    virtual void blatt_ende() = 0;
    // The header text of a column of the current sheet's table once its header row is known,
    // else the empty text: for messages that name a cell.
    virtual std::string spaltenkopf(std::size_t spalte) const
    {
        (void)spalte;
        return {};
    }
};

// The most characters a spreadsheet cell holds.  A longer text stands in no statement: the
// readers refuse it before they copy it anywhere, as one text used by many cells would
// otherwise be copied into every one of them.
inline constexpr std::size_t MAX_ZELLTEXT = 32767;

// Is the UTF-8 text longer than MAX_ZELLTEXT characters?  Counts only a text whose bytes could be.
inline bool ueber_zellgrenze(std::string_view text)
{
    return text.size() > MAX_ZELLTEXT && text::zeichen_zahl(text, MAX_ZELLTEXT) > MAX_ZELLTEXT;
}

// Refuses the file for a text over MAX_ZELLTEXT characters in the cell at zeile (from 1) and
// spalte (from 0) of the sheet blatt (empty for CSV files) that the target is reading:
// ImportFehler naming the file, the sheet, the row and the column's header.
[[noreturn]] void zelltext_zu_lang(const ZeilenZiel& ziel, const std::string& datei,
                                   const std::string& blatt, std::size_t zeile,
                                   std::size_t spalte);

// A whole sheet in memory, for small files and tests.
struct Blatt {
    std::string name;
    std::vector<Zeile> zeilen;
};

// A ZeilenZiel that keeps everything.
class BlattSammler : public ZeilenZiel {
public:
    std::vector<Blatt> blaetter;
    void blatt_beginn(const std::string& name) override { blaetter.push_back(Blatt{name, {}}); }
    bool zeile(Zeile& zellen) override
    {
        blaetter.back().zeilen.push_back(std::move(zellen));
        return true;
    }
    void blatt_ende() override {}
};

} // namespace vardelo
