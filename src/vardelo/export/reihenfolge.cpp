/*
 * Puts positions into export order by sorting pointers to them, so the caller's vector stays as it
 * is. sortiert builds on sortiert_zeiger and copies the rows out only at the end.
 */
#include "vardelo/export/export.hpp"

#include <algorithm>
#include <tuple>

namespace vardelo {

void in_export_ordnung(std::vector<const PositionsZeile*>& zeiger)
{
    // std::string compares bytes; for UTF-8 that is the order of the character codes.
    std::stable_sort(zeiger.begin(), zeiger.end(), [](const PositionsZeile* a, const PositionsZeile* b) {
        // The first field that differs decides. Rows equal in all four keep their input order, as
        // the sort is stable.
        return std::tie(a->zeitraum, a->provisionsart, a->datum, a->reihenfolge)
               < std::tie(b->zeitraum, b->provisionsart, b->datum, b->reihenfolge);
    });
}

std::vector<const PositionsZeile*> sortiert_zeiger(const std::vector<PositionsZeile>& positionen)
{
    std::vector<const PositionsZeile*> ergebnis;
    ergebnis.reserve(positionen.size());
    // The pointers lead into positionen, so they hold only while that vector lives and is not
    // resized.
    for (const PositionsZeile& p : positionen)
        ergebnis.push_back(&p);
    in_export_ordnung(ergebnis);
    return ergebnis;
}

std::vector<PositionsZeile> sortiert(const std::vector<PositionsZeile>& positionen)
{
    std::vector<PositionsZeile> ergebnis;
    ergebnis.reserve(positionen.size());
    for (const PositionsZeile* p : sortiert_zeiger(positionen))
        ergebnis.push_back(*p);
    return ergebnis;
}

} // namespace vardelo
