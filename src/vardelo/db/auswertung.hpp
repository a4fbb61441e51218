#pragma once
// What the store sums up over several settlements and finds in all of them: the totals per
// settlement and dealer that the year overview is made of, and the positions a search across
// every settlement finds.

#include <cstdint>
#include <optional>
#include <string>

#include "vardelo/money.hpp"

namespace vardelo {

// One settlement's positions of one dealer (UNZUGEORDNET: those of no dealer), each counted for
// the dealer it is settled for or the matcher gives now, with the valid documents issued to him
// for that settlement.  A cancellation is a position whose commission is below 0 (the provider
// takes a commission back).
struct AbrechnungsSumme {
    std::int64_t abrechnung_id = 0;
    std::int64_t haendler_id = 0;
    std::int64_t positionen = 0;
    Cent provision = 0;           // the providers' commissions
    Cent auszahlung = 0;          // the payouts (net)
    std::int64_t stornos = 0;     // positions with a commission below 0
    Cent storno_provision = 0;    // their commissions
    Cent storno_auszahlung = 0;   // their payouts
    // The valid documents (Gutschriften and plain statements not cancelled) of that settlement
    // and dealer: their number and amounts.
    std::int64_t belege = 0;
    Cent beleg_netto = 0;
    Cent beleg_ust = 0;
    Cent beleg_brutto = 0;

    bool operator==(const AbrechnungsSumme&) const = default;
};

// A position a search found, with its settlement and the dealer it belongs to now.
struct SuchTreffer {
    std::int64_t position_id = 0;
    std::int64_t abrechnung_id = 0;
    std::string abrechnung_titel;
    std::optional<std::string> leistung_von;  // the settlement's service period, ISO
    std::int64_t reihenfolge = 0;
    std::string anbieter;
    std::string kennung;
    std::string rufnummer;
    std::string vorname;
    std::string name;
    std::string provisionsart;
    std::string datum;  // ISO, empty without date
    Cent betrag_orig = 0;
    Cent betrag = 0;
    std::int64_t haendler_id = 0;  // 0: no dealer
};

// What a search looks for: the words of a text, each to be found (ignoring case) within a
// position's customer first name or name, phone number or identifier.  A text of only digits
// and the signs a phone number is written with ("0151 234-56", "+49 (151) 23") is one number,
// its digits.  Words of fewer than three characters are not looked for (the index holds
// three-character pieces); a text without a longer word finds nothing.
std::vector<std::string> suchbegriffe(const std::string& text);

} // namespace vardelo
