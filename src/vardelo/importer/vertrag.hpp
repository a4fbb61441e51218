#pragma once
// The same contract line in two statements: a statement row repeats a stored position when both
// agree in every field the row itself delivers (Herkunft::Zeile in POSITIONS_FELDER): not its
// period, which a weekly and a monthly list state differently, and not the file it came from.
//
// vertragsschluessel is a 64-bit hash of those fields' canonical bytes: each field in the
// table's order as its length (4 bytes, little-endian) and its bytes; a date as ISO text (empty
// for none), the commission as 8 bytes little-endian.  The bytes are taken in 8-byte words, as
// xxHash64 takes a short input (vertrag.cpp), which costs an import of 100,000 rows some
// milliseconds.  It is stored with every position and must stay the same across versions and
// platforms, hence no std::hash.  Equal keys are a hint only; gleicher_vertrag decides.

#include <cstdint>
#include <optional>

#include "vardelo/db/positionszeile.hpp"
#include "vardelo/importer/position.hpp"

namespace vardelo {

std::uint64_t vertragsschluessel(const Position& p);
std::uint64_t vertragsschluessel(const PositionsZeile& z);

// Whether the read row and the stored position agree in every compared field.
bool gleicher_vertrag(const Position& p, const PositionsZeile& z);

// The key as SQLite stores it (a signed 64-bit integer of the same bits), and back.
inline std::int64_t schluessel_gespeichert(std::uint64_t schluessel)
{
    return static_cast<std::int64_t>(schluessel);
}

} // namespace vardelo
