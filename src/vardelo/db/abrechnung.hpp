#pragma once
// Row records of settlements and imported files as the data store delivers them.
// Timestamps are local time as text "YYYY-MM-DD HH:MM:SS".

#include <cstdint>
#include <optional>
#include <string>

namespace vardelo {

// One settlement: the columns of table abrechnung.
struct AbrechnungZeile {
    std::int64_t id = 0;
    std::string titel;
    std::string erstellt;
    std::string geaendert;
    std::string notiz;  // NULL in the file reads as empty
    // The service period its Gutschriften state, as ISO dates; none while unknown.
    std::optional<std::string> leistung_von;
    std::optional<std::string> leistung_bis;
};

// A settlement as the settlement list shows it.
struct AbrechnungUebersicht : AbrechnungZeile {
    std::int64_t anzahl = 0;              // number of its positions
    std::optional<std::string> dateien;   // its file names joined by ", "; none without files
};

// One imported file: the columns of table abrechnung_datei.
struct DateiZeile {
    std::int64_t id = 0;  // rises in import order
    std::int64_t abrechnung_id = 0;
    std::string dateiname;
    std::string sha256;
    std::string format;
    std::string importiert;
    std::int64_t anzahl = 0;  // positions imported from it
    // What the user chose for its rows that stood in the store already; empty when none did.
    std::string wiederholung;
};

} // namespace vardelo
