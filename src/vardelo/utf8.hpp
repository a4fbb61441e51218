// Text between the core and Qt: the program keeps its texts as UTF-8 in std::string (the store,
// the statements, the settings), Qt shows QString. These two are the only conversions.
#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

namespace vardelo {

inline QString u8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

inline std::string utf8(const QString& text)
{
    return text.toStdString();
}

// A path as Qt text and back, through UTF-16: without loss on Windows too.
inline QString pfad_text(const std::filesystem::path& pfad)
{
    return QString::fromStdU16String(pfad.u16string());
}

inline std::filesystem::path zu_pfad(const QString& text)
{
    return std::filesystem::path(text.toStdU16String());
}

} // namespace vardelo
