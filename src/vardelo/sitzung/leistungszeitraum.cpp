/*
 * Proposes a service period from the positions' period texts: each text that names a month counts
 * one vote, and the month with the most votes is returned as two ISO dates, its first and its last
 * day.
 */
#include "vardelo/sitzung/leistungszeitraum.hpp"

#include "vardelo/importer/zeitraum.hpp"

#include <chrono>
#include <fmt/format.h>

namespace vardelo {

std::optional<Leistungszeitraum> leistungszeitraum_vorschlag(const std::vector<PositionsZeile>& positionen)
{
    MonatsZaehlung zaehlung;
    for (const PositionsZeile& p : positionen)
        if (const std::optional<Monat> m = zeitraum_monat(p.zeitraum))
            ++zaehlung[*m];
    const std::optional<Monat> monat = haeufigster_monat(zaehlung);
    if (!monat)
        return std::nullopt;
    // The calendar works out the last day, leap years included: 2024 and 2 end on 2024-02-29.
    const std::chrono::year_month_day_last letzter{std::chrono::year{monat->jahr} / std::chrono::month{static_cast<unsigned>(monat->monat)}
                                                   / std::chrono::last};
    return Leistungszeitraum{fmt::format("{:04}-{:02}-01", monat->jahr, monat->monat),
                             fmt::format("{:04}-{:02}-{:02}", monat->jahr, monat->monat,
                                         static_cast<unsigned>(letzter.day()))};
}

} // namespace vardelo
