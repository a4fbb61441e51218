#pragma once
// The month a statement covers, read from its positions' periods: freenet lists state it in
// "Zeitraum", Vodafone workbooks in "Abrechnungslauf" (both end up in Position::zeitraum).
// A settlement is usually one month, so the month most positions name is the one to propose.

#include <compare>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "vardelo/importer/position.hpp"

namespace vardelo {

// A calendar month (monat 1 to 12).
struct Monat {
    int jahr = 0;
    int monat = 0;
    auto operator<=>(const Monat&) const = default;
};

// The month a period text names, or nullopt:
// - a month: "2026-10", "2026/10", "2026.10", "10/2026", "10.2026", "10-2026", "202610";
// - one date in a pattern the readers know ("05.10.2026", "2026-10-05", "2026.10.05", ...);
// - two dates joined by "-", "–" or "bis" ("2026.09.28-2026.10.04"): the month of the middle
//   day, which is the month that holds most of the range;
// - a German month name, written out or shortened, with a four-digit year ("Oktober 2026",
//   "Okt. 2026", "März 2026").
// When the whole text is none of these, its words are searched for one ("Lauf 10/2026").
// Texts without a month ("Lauf 3", "KW 41", "") give nullopt.
std::optional<Monat> zeitraum_monat(std::string_view zeitraum);

// The days a period text covers, first and last (inclusive), as the readers' dates.
struct Spanne {
    Datum von;
    Datum bis;
    bool operator==(const Spanne&) const = default;
};

// The days of a period text, or nullopt: what zeitraum_monat reads, a month as its whole month,
// one date as that day, two dates as the days between them, and a calendar week with its year
// ("KW 49/2026", "KW49 2026", "49. KW 2026") as Monday to Sunday of that ISO week.  Texts that
// name no days ("Lauf 3", "KW 41", "") give nullopt.
std::optional<Spanne> zeitraum_spanne(std::string_view zeitraum);

// Whether two statements' periods overlap: both texts read as days that have one in common
// (a week lies in its month), or the two texts are the same after trimming (also when neither
// can be read, and for two empty ones).  A text that cannot be read overlaps no other text.
bool zeitraeume_ueberlappen(std::string_view a, std::string_view b);

// A period text read once, for comparing it with many others.
struct GelesenerZeitraum {
    explicit GelesenerZeitraum(std::string_view zeitraum);
    std::string text;  // trimmed
    std::optional<Spanne> spanne;
};
bool ueberlappen(const GelesenerZeitraum& a, const GelesenerZeitraum& b);

// Positions per month their period names; positions whose period names no month are left out.
using MonatsZaehlung = std::map<Monat, std::size_t>;
MonatsZaehlung zeitraum_monate(const Positionen& positionen);
// The same for a statement file, read with lies_datei (which throws as it says).
MonatsZaehlung zeitraum_monate(const std::filesystem::path& pfad);

// Adds the counts of b to a.
void addieren(MonatsZaehlung& a, const MonatsZaehlung& b);

// The month with the most positions, on a tie the later one (corrections of earlier months come
// late, the new month is the one to settle); nullopt when no position named a month.
std::optional<Monat> haeufigster_monat(const MonatsZaehlung& zaehlung);

} // namespace vardelo
