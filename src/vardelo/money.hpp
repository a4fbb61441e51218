#pragma once
// Money is a signed whole number of euro cents; percentages are doubles with 100 = full amount.
// All rounding is exact decimal arithmetic, ties away from zero.  Failures throw UngueltigerWert.

#include <cstdint>
#include <optional>
#include <string>

#include "vardelo/fehler.hpp"
#include "vardelo/zelle.hpp"

namespace vardelo {

using Cent = std::int64_t;

// Statement cell or user text to cents.  Whole numbers are euros; texts accept German and
// English separators, "€"/"EUR", grouping spaces and a trailing minus ("12,50-").
// Throws UngueltigerWert ("Ungültiger Betrag" for a boolean, "Ungültiger Betrag: {value}").
Cent parse_cent(const Zellwert& wert);

// An amount the user typed (amount editor, input box): as parse_cent, except that a "." followed
// by exactly three digits groups thousands as a German hand writes them ("1.250" is 1.250,00 €,
// "12.500.000" twelve and a half million), while "12.5" and "12.50" stay decimal.  Statement
// files keep parse_cent's reading.  Throws UngueltigerWert ("Ungültiger Betrag: '…'").
Cent parse_cent_eingabe(const std::string& text);

// cents × percentage ÷ 100, the percentage taken by its shortest decimal text, rounded half
// away from zero.  Throws UngueltigerWert when the percentage is not finite or the result
// leaves the 64-bit range.
Cent apply_percent(Cent cent, double prozent);

// cents × zaehler ÷ nenner, exactly, rounded as apply_percent rounds (half away from zero): for
// a share a double cannot carry, such as a third of a contract cancelled.  Throws
// UngueltigerWert for nenner 0 or a result outside the 64-bit range.
Cent apply_ratio(Cent cent, Cent zaehler, Cent nenner);

// "1.234,56 €" (or "1.234,56" without symbol); empty text for no amount.
std::string fmt(std::optional<Cent> cent, bool mit_symbol = true);

// Euros as the nearest double, for the one place that needs one: a spreadsheet cell.
double to_euro(Cent cent);

// "85,5 %", "100 %"; empty text for no percentage.
std::string fmt_percent(std::optional<double> prozent);

// User text to percentage between 0 and 1000.  Throws UngueltigerWert: "Prozentwert außerhalb
// des gültigen Bereichs", or "Keine gültige Zahl: '…'" when the text is no number.
double parse_percent(const std::string& text);

} // namespace vardelo
