#pragma once
// The SEPA credit transfer file (ISO 20022 pain.001.001.09) with which the shop pays its dealers
// through its bank, and the shop's account in the settings.  Core only: the payment run (which
// Gutschriften, which dealers, never paid twice) builds a Zahlungsdatei and writes the bytes
// pain001 gives; this unit knows nothing of the store.
//
// What a bank refuses is refused here, before a file exists: a bad IBAN or BIC, an amount of 0 or
// below, a missing name or town.  What a bank only cannot read is mended: every text is brought
// into the SEPA character set (letters and digits without accents, / - ? : ( ) . , ' + and the
// blank) and cut to the schema's lengths.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vardelo/config.hpp"
#include "vardelo/money.hpp"

namespace vardelo::sepa {

// An account: the shop's (the debtor) or, within a transfer, the dealer's.
struct Konto {
    std::string inhaber;
    std::string iban;
    std::string bic;   // may be empty: the bank finds it from the IBAN
    // The holder's town and ISO 3166 country code; written as his postal address when the town
    // is given.
    std::string ort;
    std::string land;
};

// One transfer to a dealer.
struct Ueberweisung {
    std::string empfaenger;        // creditor name
    std::string iban, bic;         // bic may be empty
    std::string ort, land;         // creditor town and ISO 3166 country code ("DE"; empty: "DE")
    std::string plz;               // creditor postcode, written when given
    Cent betrag = 0;               // > 0
    std::string ende_zu_ende;      // EndToEndId; empty: "NOTPROVIDED"
    std::string verwendungszweck;  // remittance text, e.g. "Gutschrift GS-2026-0012 Provision November 2026"
};

// One file: one message with one batch of transfers from the shop's account.
struct Zahlungsdatei {
    std::string nachricht_id;      // MsgId (also the PmtInfId base)
    std::string erstellt;          // CreDtTm, ISO 8601 local time without fraction: "2027-01-03T10:15:00"
    std::string ausfuehrung;       // ReqdExctnDt, YYYY-MM-DD
    Konto auftraggeber;
    bool sammelbuchung = true;     // BtchBookg: one booking of the sum on the shop's statement
    std::vector<Ueberweisung> ueberweisungen;
};

// The schema's lengths (the German banks' reading of pain.001: names 70, not ISO's 140).
inline constexpr std::size_t NAME_LAENGE = 70;
inline constexpr std::size_t KENNUNG_LAENGE = 35;
inline constexpr std::size_t ZWECK_LAENGE = 140;
inline constexpr std::size_t ORT_LAENGE = 35;
inline constexpr std::size_t PLZ_LAENGE = 16;
// The largest amount of one transfer the SEPA scheme carries: 999.999.999,99 €.
inline constexpr Cent HOECHSTBETRAG = 99'999'999'999;

// pain.001.001.09 as UTF-8 bytes without byte-order mark; texts transliterated and cut to the
// schema's lengths. Throws UngueltigerWert (German message) for what a bank would refuse.
std::string pain001(const Zahlungsdatei& datei);

// A text in the SEPA character set: ä→ae, ö→oe, ü→ue, ß→ss (capitals likewise: "Ä" → "Ae",
// "ÄRGER" → "AERGER"), other letters without their accent, "&" → "+", quotation marks → "'",
// dashes → "-", anything else outside the set replaced by "."; runs of white space are one
// blank, none at either end; at most `hoechstens` characters.
std::string sepa_text(std::string_view utf8, std::size_t hoechstens);

// The amount as the file writes it: cents to euros with exactly two decimals, "1234.56".
std::string betrag_text(Cent betrag);

// ---- The shop's account in the settings ----------------------------------------------------

// Texts; absent until first written.  No holder (or an empty one) is the shop's name, which the
// holder then follows; the IBAN is stored compact in capitals, the BIC too (empty: not given).
inline constexpr const char* BANK_INHABER = "bank_inhaber";
inline constexpr const char* BANK_IBAN = "bank_iban";
inline constexpr const char* BANK_BIC = "bank_bic";
// Flag: booking of the whole file as one amount on the shop's statement (default true).
inline constexpr const char* SAMMELBUCHUNG = "sammelbuchung";

// The shop's account as the settings hold it, with the shop's town and country.
Konto konto_aus(const Einstellungen& e);
bool sammelbuchung_aus(const Einstellungen& e);

// Stores holder (empty: the shop's name), IBAN and BIC and the batch booking flag, each where it
// differs from what e holds; an empty text removes its key, so that nothing is written that only
// says the default.  The values are stored as given: check them first (iban_pruefen,
// bic_pruefen).  Returns whether anything changed.
bool konto_setzen(Einstellungen& e, const Konto& konto, bool sammelbuchung);

} // namespace vardelo::sepa
