#pragma once
// UTF-8 helpers of the workbook writer: counting and cutting by characters, trimming white space,
// and making sure that only well-formed UTF-8 reaches the workbook's XML.

#include <cstddef>
#include <string>
#include <string_view>

namespace vardelo::export_text {

// The text with every malformed byte sequence replaced by U+FFFD.
std::string gueltiges_utf8(std::string_view text);

// The first n characters (code points) of well-formed UTF-8 text.
std::string erste_zeichen(std::string_view text, std::size_t n);

// The text without white space at both ends: ASCII white space and the Unicode spaces
// (no-break space, the typographic spaces, ideographic space, line and paragraph separators).
std::string_view ohne_leerraum(std::string_view text);

} // namespace vardelo::export_text
