#pragma once
// Paths cross the core as std::filesystem::path; texts are UTF-8.  These two helpers convert
// without loss on Windows too, where the narrow path encoding is the ANSI code page.

#include <filesystem>
#include <string>

namespace vardelo {

inline std::filesystem::path pfad_aus_utf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_aus_pfad(const std::filesystem::path& pfad)
{
    const std::u8string u8 = pfad.u8string();
    return std::string(u8.begin(), u8.end());
}

} // namespace vardelo
