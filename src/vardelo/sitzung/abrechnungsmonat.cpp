/*
 * Sorts settlements by calendar month. monatsziel takes the month named most often in the counts,
 * titles a proposal with monats_titel, then asks passt_zu_monat about the open settlement and
 * after it the stored ones. That test answers yes, no or unknown, and monatsziel reads unknown
 * differently for the open settlement than for a stored one.
 */
#include "vardelo/sitzung/abrechnungsmonat.hpp"

#include <array>
#include <fmt/format.h>

namespace vardelo {

namespace {

// "2026-12" of an ISO date "2026-12-31", as a number that orders months (year * 12 + month).
std::optional<int> monatszahl(const std::string& iso)
{
    const std::optional<Monat> m = zeitraum_monat(iso);
    if (!m)
        return std::nullopt;
    // Consecutive months differ by one across a year's end too: December 2026 gives 2026 * 12 + 11
    // = 24323, January 2027 gives 24324.
    return m->jahr * 12 + (m->monat - 1);
}

} // namespace

std::string monats_titel(const Monat& monat)
{
    static constexpr std::array<const char*, 12> NAMEN = {
        "Januar", "Februar", "M\xC3\xA4rz", "April", "Mai", "Juni",
        "Juli", "August", "September", "Oktober", "November", "Dezember"};
    // Keeps the index below within the twelve names; a month outside 1 to 12 yields an empty
    // title.
    if (monat.monat < 1 || monat.monat > 12)
        return {};
    return fmt::format("{} {}", NAMEN[static_cast<std::size_t>(monat.monat - 1)], monat.jahr);
}

std::optional<bool> passt_zu_monat(const AbrechnungZeile& abrechnung, const Monat& monat)
{
    const int gesucht = monat.jahr * 12 + (monat.monat - 1);
    // A period with one end only stands for the month of that end.
    const std::optional<int> von = abrechnung.leistung_von ? monatszahl(*abrechnung.leistung_von) : std::nullopt;
    const std::optional<int> bis = abrechnung.leistung_bis ? monatszahl(*abrechnung.leistung_bis) : std::nullopt;
    if (von || bis)
        return von.value_or(*bis) <= gesucht && gesucht <= bis.value_or(*von);
    // Reached only when neither end of the period yields a month, so a period takes precedence
    // over the title.
    if (const std::optional<Monat> titel = zeitraum_monat(abrechnung.titel))
        return *titel == monat;
    return std::nullopt;
}

Monatsziel monatsziel(const MonatsZaehlung& monate, const std::optional<AbrechnungZeile>& offen,
                      const std::vector<AbrechnungUebersicht>& abrechnungen)
{
    Monatsziel ziel;
    ziel.monat = haeufigster_monat(monate);
    if (!ziel.monat)
        return ziel;
    ziel.vorschlag = monats_titel(*ziel.monat);
    // Unknown counts as fitting here, so a settlement that names no month is no mismatch.
    if (offen)
        ziel.passt = passt_zu_monat(*offen, *ziel.monat).value_or(true);
    for (const AbrechnungUebersicht& a : abrechnungen) {
        // Unknown counts as not fitting here: a stored settlement is picked only on a positive
        // match, and the first match in list order wins.
        if ((!offen || a.id != offen->id) && passt_zu_monat(a, *ziel.monat).value_or(false)) {
            ziel.abrechnung = a;
            break;
        }
    }
    return ziel;
}

} // namespace vardelo
