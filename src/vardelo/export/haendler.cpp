/*
 * Splits a dealer's positions by provider and writes one workbook per group. exportiere_haendler
 * gets groups of pointers from anbieter_gruppen, forms each file name through export_dateiname,
 * copies the group's rows and hands them to schreibe_xlsx. The groups point into the caller's
 * list, which must not change while they are in use.
 */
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

std::vector<AnbieterGruppe> anbieter_gruppen(const std::vector<PositionsZeile>& positionen, bool pro_anbieter)
{
    std::map<std::string, std::vector<const PositionsZeile*>> gruppen;
    // In split mode, positions without a provider key form a group of their own under the empty
    // key, which the map sorts first. An empty list makes no group at all.
    for (const auto& position : positionen)
        gruppen[pro_anbieter ? position.anbieter : std::string()].push_back(&position);
    std::vector<AnbieterGruppe> ergebnis;
    ergebnis.reserve(gruppen.size());
    for (auto& [anbieter, gruppe] : gruppen)
        ergebnis.push_back({anbieter, std::move(gruppe)});
    return ergebnis;
}

std::string export_dateiname(const std::string& haendler_name, const std::string& anbieter, const std::string& titel)
{
    // The empty key means no provider, so anbieter_name is not asked for it and verbinde drops the
    // part: "Müller", "" and "März 2025" give "Müller - März 2025".
    const std::string anbieter_teil = anbieter.empty() ? std::string() : anbieter_name(anbieter);
    return dateiname(verbinde({haendler_name, anbieter_teil, titel}));
}

std::vector<fs::path> exportiere_haendler(const fs::path& ordner, const std::string& haendler_name,
                                          const std::vector<PositionsZeile>& positionen, const std::string& titel,
                                          const ExportOptionen& optionen)
{
    std::vector<fs::path> geschrieben;
    for (const AnbieterGruppe& gruppe : anbieter_gruppen(positionen, optionen.pro_anbieter)) {
        // schreibe_xlsx takes a vector of positions, not pointers, hence the copies.
        std::vector<PositionsZeile> zeilen;
        zeilen.reserve(gruppe.positionen.size());
        for (const PositionsZeile* p : gruppe.positionen)
            zeilen.push_back(*p);
        const std::string name = export_dateiname(haendler_name, gruppe.anbieter, titel) + ".xlsx";
        XlsxOptionen xlsx;
        xlsx.kopfzeile = optionen.kopfzeile;
        xlsx.summe = optionen.summe;
        geschrieben.push_back(schreibe_xlsx(ordner / pfad_aus_utf8(name), zeilen, xlsx));
    }
    return geschrieben;
}

} // namespace vardelo
