#include "vardelo/export/export.hpp"

#include <algorithm>
#include <charconv>

#include "vardelo/text.hpp"

namespace vardelo {

Zellwert _zahl_oder_text(std::string_view wert)
{
    const std::string_view text = text::trimme(wert);
    if (text.empty())
        return std::monostate{};
    // 15 digits are the most a spreadsheet number keeps exactly; a leading zero would be lost.
    const bool ziffern = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (ziffern && text.front() != '0' && text.size() <= 15) {
        std::int64_t zahl = 0;
        std::from_chars(text.data(), text.data() + text.size(), zahl);
        return zahl;
    }
    return std::string(text);
}

} // namespace vardelo
