#pragma once
// The record layer of a workbook stream: records of type and length, CONTINUE records, and
// texts that may be split between a record and its continuations.  Every read is checked
// against the record; reading past it throws Beschaedigt.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vardelo/importer/xls/verbunddatei.hpp"

namespace vardelo::xls {

namespace satz {
inline constexpr std::uint16_t FORMULA = 0x0006;
inline constexpr std::uint16_t EOF_ = 0x000A;
inline constexpr std::uint16_t DATEMODE = 0x0022;
inline constexpr std::uint16_t FILEPASS = 0x002F;
inline constexpr std::uint16_t CONTINUE = 0x003C;
inline constexpr std::uint16_t CODEPAGE = 0x0042;
inline constexpr std::uint16_t BOUNDSHEET = 0x0085;
inline constexpr std::uint16_t MULRK = 0x00BD;
inline constexpr std::uint16_t MULBLANK = 0x00BE;
inline constexpr std::uint16_t RSTRING = 0x00D6;
inline constexpr std::uint16_t XF = 0x00E0;
inline constexpr std::uint16_t SST = 0x00FC;
inline constexpr std::uint16_t LABELSST = 0x00FD;
inline constexpr std::uint16_t DIMENSIONS = 0x0200;
inline constexpr std::uint16_t BLANK = 0x0201;
inline constexpr std::uint16_t NUMBER = 0x0203;
inline constexpr std::uint16_t LABEL = 0x0204;
inline constexpr std::uint16_t BOOLERR = 0x0205;
inline constexpr std::uint16_t STRING = 0x0207;
inline constexpr std::uint16_t RK = 0x027E;
inline constexpr std::uint16_t FORMAT = 0x041E;
inline constexpr std::uint16_t BOF = 0x0809;
// Beginning-of-file records of Excel 2.x to 4.0, which this reader does not read.
inline constexpr std::uint16_t BOF_BIFF2 = 0x0009;
inline constexpr std::uint16_t BOF_BIFF3 = 0x0209;
inline constexpr std::uint16_t BOF_BIFF4 = 0x0409;
} // namespace satz

struct Satz {
    std::uint16_t typ = 0;
    std::span<const std::uint8_t> daten;
};

// Walks the records of a stream from a position on.
class SatzLeser {
public:
    // Throws Beschaedigt when the position lies past the stream's end.  With a budget, every
    // record read is taken from it, and a record beyond it throws Beschaedigt: sheets that
    // overlap in the stream would otherwise be read over and over.
    SatzLeser(std::span<const std::uint8_t> strom, std::size_t position,
              std::size_t* budget = nullptr);
    // The next record; false when the stream ends exactly here.  Throws Beschaedigt when a
    // record's header or data reaches past the end.
    bool naechster(Satz& satz);
    // The data of the CONTINUE records that follow directly, appended to teile.
    void fortsetzungen(std::vector<std::span<const std::uint8_t>>& teile);

private:
    std::span<const std::uint8_t> strom_;
    std::size_t position_;
    std::size_t* budget_;
};

// Reads fields from a record and its continuations as one sequence of bytes, except inside the
// characters of a text: where a text's characters are split, the next part begins with a byte
// that says whether the characters continue in one or two bytes each.
class FeldLeser {
public:
    explicit FeldLeser(std::span<const std::uint8_t> daten) : teile_{daten} {}
    explicit FeldLeser(std::vector<std::span<const std::uint8_t>> teile)
        : teile_(std::move(teile))
    {
        if (teile_.empty())
            teile_.emplace_back();
    }

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    double f64();
    void ueberspringen(std::uint64_t anzahl);
    // No byte left in this part nor in any later one.
    bool am_ende();
    // A text of Excel 97 and later: character count (16 bits, or 8 bits when kurz), option
    // flags, rich-text runs and extension data, which are skipped.  UTF-8.
    std::string text_biff8(bool kurz = false);
    // A text of Excel 5/95: character count (16 or 8 bits), then bytes in the code page.
    std::string text_biff5(std::uint16_t codepage, bool kurz = false);

private:
    bool teil_wechseln();

    std::vector<std::span<const std::uint8_t>> teile_;
    std::size_t teil_ = 0;
    std::size_t pos_ = 0;
};

} // namespace vardelo::xls
