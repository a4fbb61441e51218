#pragma once
// Checks of the master data a Gutschrift prints: a dealer's or the shop's bank, tax and address
// fields, and the number format of the Gutschriften.
//
// Each check takes the text as the user typed it and returns it in the form that is stored
// (surrounding white space trimmed; an IBAN or BIC also without blanks and in capitals).  An
// empty text means "not given" and is valid.  Anything else that is malformed throws
// UngueltigerWert with a German message that names the field, so that the dialog can show it
// as it stands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vardelo/db/haendler.hpp"

namespace vardelo {

// IBAN by ISO 13616: country code, two check digits (mod 97 of the rearranged number is 1),
// the account part of letters and digits, the length the country's register entry names (15 to
// 34 for a country not in the table).  Blanks are dropped, letters made capitals.
// Wrong check digits give exactly "Die IBAN „{as typed}“ ist ungültig.".
std::string iban_pruefen(std::string_view text);

// Whether a checked IBAN's country takes part in SEPA transfers (the EU and EEA, Switzerland,
// the United Kingdom, the small states and the newer members on the Balkans and Moldova).
bool iban_im_sepa_raum(std::string_view iban);

// The stored IBAN in groups of four as it is shown and printed: "DE89 3704 0044 0532 0130 00".
std::string iban_gruppiert(std::string_view iban);

// BIC (ISO 9362), optional: 8 or 11 characters, four letters of the bank, two of the country,
// two letters or digits of the place, optionally three of the branch.
std::string bic_pruefen(std::string_view text);

// USt-IdNr. by form: the two letters of an EU country (Greece "EL", Northern Ireland "XI"),
// then that country's pattern, blanks dropped; a German one also by its check digit.
std::string ust_idnr_pruefen(std::string_view text);

// A German Steuernummer: digits, grouped by "/" or blanks as the tax office writes it, 10 or 11
// digits (the Länder formats) or 13 (the federal one).  Stored as written, trimmed.
std::string steuernummer_pruefen(std::string_view text);

// Country of an address: two letters (ISO 3166), stored in capitals; empty gives "DE".
std::string land_pruefen(std::string_view text);

// Postcode: five digits in Germany; elsewhere up to ten letters, digits, blanks and hyphens.
std::string plz_pruefen(std::string_view text, std::string_view land);

// Telephone: digits, blanks and + / - ( ) . only.
std::string telefon_pruefen(std::string_view text);

// The dealer with every field trimmed and checked as above (the first bad one throws).
Haendler haendler_pruefen(const Haendler& h);

// A service period: each end an ISO date ("2026-11-01") or none, the end not before the start.
void leistungszeitraum_pruefen(const std::optional<std::string>& von, const std::optional<std::string>& bis);

// ---- Number format of the Gutschriften ----

// The number format's placeholders: {JJJJ} the year of issue, {JJ} its last two digits, and one
// run of N ({N} … {NNNNNNNNN}) for the running number, with leading zeros to that many digits.
inline constexpr const char* NUMMERNFORMAT_STANDARD = "GS-{JJJJ}-{NNNN}";

// Throws UngueltigerWert naming "Nummernformat" unless the format holds exactly one running
// number, no other placeholder or brace, at most 40 characters and none that a file name
// cannot hold (the number names the exported files).
void nummernformat_pruefen(std::string_view format);

// Whether the format restarts the running number with each year (it holds the year).
bool nummernformat_mit_jahr(std::string_view format);

// The number of a document: nummer_formatieren("GS-{JJJJ}-{NNNN}", 2027, 12) = "GS-2027-0012".
// A running number longer than the run of N keeps all its digits.
std::string nummer_formatieren(std::string_view format, int jahr, std::int64_t laufend);

// The running number of a number written by this format in that year, or none when it does not
// have the format's shape.
std::optional<std::int64_t> laufende_nummer(std::string_view format, int jahr, std::string_view nummer);

} // namespace vardelo
