#pragma once
// Small UTF-8 text helpers of the readers and the workbook writer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vardelo::text {

// Trims white space in the Unicode sense at both ends (ASCII white space, U+0085, U+00A0,
// U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, and U+001C–U+001F).
std::string_view trimme(std::string_view s);

// Is s well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF)?
bool ist_utf8(std::string_view s);

// Replaces every malformed UTF-8 sequence by U+FFFD; well-formed text stays as it is.
std::string utf8_repariert(std::string_view s);

// Well-formed UTF-8 that XML 1.0 can hold: malformed sequences (lone surrogates among them) and
// every character XML forbids (U+0000–U+001F but tab, line feed and carriage return; U+FFFE,
// U+FFFF) become U+FFFD, so that a file never turns invalid over one cell or name; the rest of
// the text, a NUL's neighbours too, stays as it is.
std::string xml_tauglich(std::string_view s);

// Appends one code point as UTF-8 (surrogates and values above U+10FFFF become U+FFFD).
void utf8_anhaengen(std::string& aus, char32_t zeichen);
// The same, written at aus, which has room for four bytes; returns the end.
char* utf8_schreiben(char* aus, char32_t zeichen);

// The first n characters (code points) of well-formed UTF-8 text.
std::string erste_zeichen(std::string_view s, std::size_t n);

// The number of characters (code points) of UTF-8 text, counted at most up to bis + 1: enough
// to tell whether a text is longer than bis without walking all of a long one.
std::size_t zeichen_zahl(std::string_view s, std::size_t bis = static_cast<std::size_t>(-1));

// A whole number with German grouping: 250000 → "250.000".
std::string gruppiert(std::uint64_t zahl);

// ASCII letters to lower case, other bytes unchanged.
std::string ascii_klein(std::string_view s);

} // namespace vardelo::text
