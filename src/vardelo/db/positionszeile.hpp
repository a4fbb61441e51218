#pragma once
// A stored position as the data store delivers it, with the dealer the matcher assigns now.
// The main window, the export and the self-check share this record.

#include <cstdint>
#include <optional>
#include <string>

namespace vardelo {

struct PositionsZeile {
    std::int64_t id = 0;
    std::int64_t abrechnung_id = 0;
    std::optional<std::int64_t> datei_id;
    std::int64_t reihenfolge = 0;
    std::string anbieter;
    std::string zeitraum;
    std::string provisionsart;
    std::string kennung;
    std::string datum;  // ISO "YYYY-MM-DD", empty when the position has no date (NULL in the file)
    std::string rufnummer;
    std::string imei;
    std::string geraet;
    std::string vorname;
    std::string name;
    std::string tarif;
    std::string netz;
    std::string dienst;
    std::string aktionscode;
    std::string quelle;
    std::int64_t betrag_orig = 0;         // provider's commission, cents
    std::int64_t betrag = 0;              // payout, cents
    std::optional<double> prozent;        // percentage last applied; empty = set by hand
    bool manuell = false;                 // amount set by hand
    std::string roh;                      // the statement row as JSON object text
    std::optional<std::int64_t> haendler_fest;  // fixed assignment: dealer id, 0, or automatic
    std::int64_t haendler_id = 0;         // dealer the matcher assigns now, 0 for none
};

} // namespace vardelo
