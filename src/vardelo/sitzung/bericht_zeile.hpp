// What one import run hands to its report: a line per chosen file and the identifiers of the
// settlement that no dealer holds. The session's import fills them; the window's report
// (ImportBericht) shows them.
#pragma once

#include "vardelo/money.hpp"

#include <cstdint>
#include <string>

namespace vardelo {

// The format of a file the importer did not read; the note says why.
inline constexpr const char* NICHT_GELESEN = "–";

// The outcome of one chosen file, in the order of choosing. Texts are UTF-8.
struct BerichtZeile {
    std::string datei;       // base name, without folder
    std::string format;      // the importer's format ("freenet", "freenet+vodafone"), NICHT_GELESEN
    std::int64_t anzahl = 0; // positions imported; 0 when skipped or failed (the sum is then not shown)
    Cent summe = 0;          // provider commissions of the imported positions
    // Warnings joined by "; ", "OK", "übersprungen (bereits importiert)", the reason; rows that
    // stood in the store already are told after the warnings, with where they stand.
    std::string hinweis;
    std::string abrechnung;  // the title of the settlement it was imported into; empty when not imported

    // Whether the importer read the file (stored or not, it was a statement).
    bool eingelesen() const { return format != NICHT_GELESEN; }
};

// One (provider key, identifier) among the settlement's positions without dealer.
struct UnzugeordneteKennung {
    std::string anbieter;    // provider key ("freenet", "vodafone", …)
    std::string kennung;     // may be empty
    std::int64_t anzahl = 0; // positions
    Cent summe = 0;          // their provider commissions (betrag_orig)
};

} // namespace vardelo
