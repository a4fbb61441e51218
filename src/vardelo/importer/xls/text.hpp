#pragma once
// Texts of a workbook to UTF-8: the 16-bit texts of Excel 97 and later, and the 8-bit texts of
// Excel 5/95 workbooks in the workbook's code page.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vardelo::xls {

// Are all the bytes below 0x80?
bool nur_ascii(const std::uint8_t* p, std::size_t anzahl);

// Appends a text that arrives in pieces of UTF-16 code units or of 8-bit characters (U+0000 to
// U+00FF) to a UTF-8 text.  A surrogate pair split between two pieces is still joined; an
// unpaired surrogate becomes U+FFFD.
class Utf16Wandler {
public:
    explicit Utf16Wandler(std::string& ziel) : ziel_(ziel) {}
    // anzahl code units, little-endian, from p.
    void utf16(const std::uint8_t* p, std::size_t anzahl);
    // anzahl characters of one byte each from p.
    void latin1(const std::uint8_t* p, std::size_t anzahl);
    // The text is complete: a high surrogate still waiting for its pair becomes U+FFFD.
    void ende();

private:
    std::string& ziel_;
    char16_t hoch_ = 0;  // a high surrogate at the end of the last piece, or 0
};

// Can 8-bit texts of this code page (the CODEPAGE record's number) be converted?
bool codepage_bekannt(std::uint16_t codepage);

// 8-bit text in a code page to UTF-8, appended to ziel; an unknown code page is read as
// Windows-1252.
void codepage_anhaengen(std::string& ziel, std::span<const std::uint8_t> bytes,
                        std::uint16_t codepage);

// The text without white space (in the Unicode sense) at both ends.
std::string getrimmt(std::string_view text);

} // namespace vardelo::xls
