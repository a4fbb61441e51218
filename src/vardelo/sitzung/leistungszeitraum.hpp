#pragma once
// The service period a settlement's Gutschriften state, as proposed from its statements: the
// month most of its positions' periods name ("Zeitraum", "Abrechnungslauf"), from its first to
// its last day.  The user sees the proposal and may change it (Abrechnung öffnen ▸
// Leistungszeitraum…); the store keeps what is set (Datenbank::leistungszeitraum_setzen).

#include <optional>
#include <string>
#include <vector>

#include "vardelo/db/positionszeile.hpp"

namespace vardelo {

struct Leistungszeitraum {
    std::string von;  // ISO date
    std::string bis;  // ISO date, not before von

    bool operator==(const Leistungszeitraum&) const = default;
};

// The month most positions name, on a tie the later one (importer/zeitraum.hpp); nullopt when no
// position names a month.
std::optional<Leistungszeitraum> leistungszeitraum_vorschlag(const std::vector<PositionsZeile>& positionen);

} // namespace vardelo
