// What the window says of a cancellation and the contract it takes back.
#include "vardelo/sitzung/abrechnungssitzung.hpp"

#include <fmt/format.h>

namespace vardelo {

namespace {

// "2026-11-12" → "12.11.2026"; anything else as it is.
std::string datum_de(const std::string& iso)
{
    // Only the length and the two hyphens are checked, not that the rest are digits.
    if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-')
        return iso;
    return iso.substr(8, 2) + '.' + iso.substr(5, 2) + '.' + iso.substr(0, 4);
}

} // namespace

std::string ursprung_text(const StornoUrsprung& u)
{
    // With one part missing, joining without a space gives just the other; with both missing the
    // result is empty and the placeholder steps in.
    std::string kunde = u.vorname.empty() || u.name.empty() ? u.vorname + u.name : u.vorname + ' ' + u.name;
    if (kunde.empty())
        kunde = "(ohne Name)";
    std::string text = "Storno zu ";
    if (!u.datum.empty())
        text += datum_de(u.datum) + " · ";
    text += fmt::format("{} · ausgezahlt {} ({})", kunde, fmt(u.ausgezahlt), u.abrechnung_titel);
    // A single candidate leaves no choice to explain, so the second line appears only from two on.
    if (u.kandidaten > 1)
        text += u.neuester ? fmt::format("\nGewählt unter {} passenden Verträgen: der neueste.", u.kandidaten)
                           : fmt::format("\nEiner von {} passenden Verträgen, bei der Zuordnung gewählt.", u.kandidaten);
    return text;
}

// Without a phone number there is nothing to match a contract by, so that reason is given before
// the general one. Both sentences end with how the amount was worked out.
std::string ohne_ursprung_text(const PositionsZeile& p)
{
    const std::string wie = p.prozent ? "berechnet mit " + fmt_percent(p.prozent) : "berechnet nach heutiger Regel";
    if (p.rufnummer.empty())
        return "Storno ohne Ursprung: ohne Rufnummer ist kein Vertrag zuzuordnen – " + wie + ".";
    return fmt::format("Storno ohne Ursprung: kein Vertrag dieses Händlers mit der Rufnummer {} und dieser "
                       "Provisionsart in dieser oder einer früheren Abrechnung – {}.",
                       p.rufnummer, wie);
}

} // namespace vardelo
