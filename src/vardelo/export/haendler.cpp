#include "vardelo/export/export.hpp"

#include <map>

#include "vardelo/importer/position.hpp"
#include "vardelo/pfad.hpp"

namespace vardelo {

namespace fs = std::filesystem;

namespace {

// "Müller - freenet - März 2025" from the non-empty parts.
std::string verbinde(const std::vector<std::string>& teile)
{
    std::string name;
    for (const auto& teil : teile) {
        if (teil.empty())
            continue;
        if (!name.empty())
            name += " - ";
        name += teil;
    }
    return name;
}

} // namespace

std::vector<fs::path> exportiere_haendler(const fs::path& ordner, const std::string& haendler_name,
                                          const std::vector<PositionsZeile>& positionen, const std::string& titel,
                                          const ExportOptionen& optionen)
{
    // Grouped by provider key in ascending order ("freenet" before "vodafone"); each group keeps
    // the incoming order.
    std::map<std::string, std::vector<PositionsZeile>> gruppen;
    for (const auto& position : positionen)
        gruppen[optionen.pro_anbieter ? position.anbieter : std::string()].push_back(position);

    std::vector<fs::path> geschrieben;
    for (const auto& [anbieter, gruppe] : gruppen) {
        const std::string anbieter_teil = anbieter.empty() ? std::string() : anbieter_name(anbieter);
        const std::string name = dateiname(verbinde({haendler_name, anbieter_teil, titel})) + ".xlsx";
        XlsxOptionen xlsx;
        xlsx.kopfzeile = optionen.kopfzeile;
        xlsx.summe = optionen.summe;
        geschrieben.push_back(schreibe_xlsx(ordner / pfad_aus_utf8(name), gruppe, xlsx));
    }
    return geschrieben;
}

} // namespace vardelo
