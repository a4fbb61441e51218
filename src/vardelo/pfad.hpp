#pragma once
// Paths cross the core as std::filesystem::path; texts are UTF-8.  The two conversions work
// without loss on Windows too, where the narrow path encoding is the ANSI code page.

#include <filesystem>
#include <string>
#include <system_error>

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

// Whether two paths name the same file: the same file on disk, or, when one of them does not
// exist, the same absolute path.
inline bool gleiche_datei(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code fehler;
    if (std::filesystem::equivalent(a, b, fehler))
        return true;
    return std::filesystem::absolute(a, fehler).lexically_normal() == std::filesystem::absolute(b, fehler).lexically_normal();
}

} // namespace vardelo
