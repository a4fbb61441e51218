#pragma once
// Rows of a read statement that stand in the store already: the same contract line (equal in
// every field the row delivers, importer/vertrag.hpp) in a stored position whose period
// overlaps the row's (zeitraeume_ueberlappen, importer/zeitraum.hpp), in any settlement.
// Positions of removed files do not count.  Equal rows inside one file are matched as a
// multiset: three equal rows over two stored ones are one new row.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vardelo {

// A stored file holding positions that the read rows repeat.
struct Fundort {
    std::int64_t abrechnung_id = 0;
    std::string titel;       // the settlement's title
    std::int64_t datei_id = 0;
    std::string dateiname;
    std::int64_t anzahl = 0;  // how many of the read rows repeat its positions
};

struct Wiederholungen {
    // The repeated rows as places in the read positions, ascending, each with the place in
    // fundorte of the file holding the position it repeats.
    struct Zeile {
        std::size_t position = 0;
        std::size_t fundort = 0;
    };
    std::vector<Zeile> zeilen;
    // By settlement, in the order they were created, then by file in import order.
    std::vector<Fundort> fundorte;

    bool leer() const { return zeilen.empty(); }
    std::size_t anzahl() const { return zeilen.size(); }
};

// What an import stores of a read file's repeated rows (Datenbank::importieren).
struct Uebernahme {
    enum class Art : std::uint8_t {
        Alle,      // every row; the repeated ones are marked with where they stood
        NurNeue,   // the repeated rows are left out
    };
    Art art = Art::Alle;
    Wiederholungen wiederholungen;
    // The user's choice as the file's entry keeps it (abrechnung_datei.wiederholung); empty for
    // none.
    std::string vermerk;
};

// The periods of a file's rows as its entry keeps them (abrechnung_datei.zeitraeume): each text
// once, in the order of their first row, as a JSON array; and back (an empty list for a text
// that is none).  The check looks at the positions of the files whose periods overlap only.
std::string zeitraeume_text(const std::vector<std::string>& texte);
std::vector<std::string> zeitraeume_aus(const std::string& text);

// Where a repeated row stood, as a position's history names it: „Dezember 2026“ (aus
// „freenet_KW49_2026.csv“).
std::string fundort_text(const Fundort& ort);

} // namespace vardelo
