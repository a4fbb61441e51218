#pragma once
// Texts of a workbook to UTF-8: the 16-bit texts of Excel 97 and later, and the 8-bit texts of
// Excel 5/95 workbooks in the workbook's code page.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vardelo::xls {

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_aus_utf16(std::u16string_view text);

// Appends the code point to the UTF-8 text.
void utf8_anhaengen(std::string& ziel, char32_t zeichen);

// Can 8-bit texts of this code page (the CODEPAGE record's number) be converted?
bool codepage_bekannt(std::uint16_t codepage);

// 8-bit text in a known code page to UTF-8.
std::string utf8_aus_codepage(std::span<const std::uint8_t> bytes, std::uint16_t codepage);

// The text without white space (in the Unicode sense) at both ends.
std::string getrimmt(std::string_view text);

} // namespace vardelo::xls
