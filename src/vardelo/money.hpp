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

// cents × percentage ÷ 100, the percentage taken by its shortest decimal text, rounded half
// away from zero.  Throws UngueltigerWert when the percentage is not finite or the result
// leaves the 64-bit range.
Cent apply_percent(Cent cent, double prozent);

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
