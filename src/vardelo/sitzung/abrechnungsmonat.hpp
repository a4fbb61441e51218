#pragma once
// Which settlement a statement file belongs to by its period ("Zeitraum", "Abrechnungslauf"):
// the month most of its positions name (importer/zeitraum.hpp) against the month a settlement is
// for, its service period when set, else the month its title names ("Dezember 2026").  The
// import asks before it stores a file of another month than the open settlement's.

#include <optional>
#include <string>
#include <vector>

#include "vardelo/db/abrechnung.hpp"
#include "vardelo/importer/zeitraum.hpp"

namespace vardelo {

// "Dezember 2026": the German month name and the year, as settlements are titled.
std::string monats_titel(const Monat& monat);

// Whether the settlement is that month's: its service period overlaps the month; without one,
// its title names that month.  Nullopt when it tells no month (no period, a title without one).
std::optional<bool> passt_zu_monat(const AbrechnungZeile& abrechnung, const Monat& monat);

// Where a read file of these period counts belongs, seen from the open settlement.
struct Monatsziel {
    // The file's month; none when its positions name none (it then goes where it is imported).
    std::optional<Monat> monat;
    // The open settlement is that month's, or cannot tell (also when none is open: nothing to
    // compare with).
    bool passt = true;
    // The stored settlement of that month other than the open one, the most recently changed
    // when there are several.
    std::optional<AbrechnungUebersicht> abrechnung;
    // The title a new settlement for the file is proposed: "Dezember 2026"; empty without month.
    std::string vorschlag;
};

// The decision for a file of `monate` with `offen` open, among the stored `abrechnungen` (most
// recently changed first, as the store lists them).
Monatsziel monatsziel(const MonatsZaehlung& monate, const std::optional<AbrechnungZeile>& offen,
                      const std::vector<AbrechnungUebersicht>& abrechnungen);

class Abrechnungssitzung;

// The same seen from the session's open settlement, among the settlements of its store; while
// the open one is the month's (passt), no other is looked for (abrechnung stays empty).
Monatsziel monatsziel(const Abrechnungssitzung& sitzung, const MonatsZaehlung& monate);

// What the user chose for a file of another month.
enum class MonatsAntwort {
    Passende,      // into the settlement of its month (Monatsziel::abrechnung)
    Neue,          // into a new settlement titled as proposed
    Offene,        // into the open settlement anyway
    Ueberspringen, // not at all: the file is skipped, nothing changes
};

} // namespace vardelo
