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
    static const std::array<std::string_view, 4> EINFACH = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(EINFACH.begin(), EINFACH.end(), gross) != EINFACH.end())
        return true;
    return gross.size() == 4 && (gross.starts_with("COM") || gross.starts_with("LPT"))
           && gross[3] >= '1' && gross[3] <= '9';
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
