#include "vardelo/export/export.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace vardelo {

namespace {

// Windows opens the device, not a file, when the part before the first dot is one of these names;
// an export named so would vanish while reporting success.
bool ist_geraetename(std::string_view stamm)
{
    while (!stamm.empty() && stamm.back() == ' ')
        stamm.remove_suffix(1);
    std::string gross;
    for (const char c : stamm)
        gross += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::array<std::string_view, 6> EINFACH = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(EINFACH.begin(), EINFACH.end(), gross) != EINFACH.end())
        return true;
    if (!gross.starts_with("COM") && !gross.starts_with("LPT"))
        return false;
    // The ports 0 to 9, and 1 to 3 written as superscripts (¹ ² ³), which Windows takes as digits.
    const std::string_view nummer = std::string_view(gross).substr(3);
    static const std::array<std::string_view, 3> HOCH = {"\u00B9", "\u00B2", "\u00B3"};
    return (nummer.size() == 1 && nummer[0] >= '0' && nummer[0] <= '9')
           || std::find(HOCH.begin(), HOCH.end(), nummer) != HOCH.end();
}

} // namespace

std::string dateiname(std::string_view text)
{
    static constexpr std::string_view VERBOTEN = "<>:\"/\\|?*";
    std::string name;
    name.reserve(text.size());
    for (const char c : text) {
        const bool steuerzeichen = static_cast<unsigned char>(c) < 0x20;
        name += steuerzeichen || VERBOTEN.find(c) != std::string_view::npos ? '_' : c;
    }
    const auto anfang = name.find_first_not_of(" .");
    if (anfang == std::string::npos)
        return "Export";
    name = name.substr(anfang, name.find_last_not_of(" .") - anfang + 1);

    const std::size_t stamm = std::min(name.find('.'), name.size());
    if (ist_geraetename(std::string_view(name).substr(0, stamm)))
        return name.substr(0, stamm) + "_" + name.substr(stamm);
    return name;
}

} // namespace vardelo
