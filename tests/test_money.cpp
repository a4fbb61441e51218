/*
 * Runs the money functions over tables of inputs and compares the results with expected cents,
 * texts or error messages. Amounts are whole cents in a signed 64-bit integer; the expected
 * amounts round halves away from zero, and bad or overflowing input has to end in UngueltigerWert.
 * Two tests go beyond tables with seeded random values: one holds parse_cent against a reference
 * computed here in 128-bit integers, the other holds apply_percent against apply_ratio. The tests
 * share no state, so their order does not matter.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "vardelo/money.hpp"

using namespace vardelo;

namespace {

// Turns the outcome of parse_cent into a string, so that a table can compare messages. The text is
// copied out before the exception object dies; an input that is accepted yields "(kein Fehler)",
// which matches no expected message. Exceptions of another type pass through and fail the test.
std::string fehlertext(const Zellwert& wert)
{
    try {
        parse_cent(wert);
    } catch (const UngueltigerWert& e) {
        return e.what();
    }
    return "(kein Fehler)";
}

} // namespace

TEST(ParseCent, TexteUndZahlen)
{
    // With both separators present the last one is the decimal sign, so "1.234,56" and "1,234.56"
    // agree. A single point is decimal too: "1.234" is 123.4 cents and gives 123, while "12,345"
    // is 1234.5 cents and gives 1235. The double 2.675 lies slightly below its written value, so
    // 268 is only reached by rounding the decimal text and not the binary value. Empty text, a
    // bare currency and an empty cell count as 0.
    const struct {
        Zellwert ein;
        Cent aus;
    } faelle[] = {
        {std::string("1.234,56"), 123456},
        {std::string("1,234.56"), 123456},
        {std::string("-8"), -800},
        {std::string("30"), 3000},
        {std::string("12.50 €"), 1250},
        {std::string("  3,5 EUR  "), 350},
        {std::string("12,50-"), -1250},
        {std::string("1 234,50"), 123450},
        {std::string("1\xC2\xA0" "234,50"), 123450},
        {std::string("1.234"), 123},
        {std::string("12,345"), 1235},
        {std::string("0,005"), 1},
        {std::string("-0,005"), -1},
        {std::string("0,0049999"), 0},
        {std::string("1e3"), 100000},
        {std::string("1E-2"), 1},
        {std::string(""), 0},
        {std::string("EUR"), 0},
        {std::string("€"), 0},
        {Zellwert{}, 0},
        {std::int64_t{7}, 700},
        {std::int64_t{-7}, -700},
        {12.5, 1250},
        {2.675, 268},
        {0.1 + 0.2, 30},
        {-2.675, -268},
        {0.005, 1},
        {std::string("+5"), 500},
        {std::string(".5"), 50},
        {std::string("5."), 500},
        {std::string("1e-400"), 0},
        {std::string("0e400"), 0},
        {std::string("1234567890123456,78"), 123456789012345678},
        // the exact ends of the 64-bit range
        {std::string("92233720368547758,07"), std::numeric_limits<Cent>::max()},
        {std::string("-92233720368547758,08"), std::numeric_limits<Cent>::min()},
        {std::int64_t{92233720368547758}, 9223372036854775800},
        {1e-300, 0},
    };
    for (const auto& fall : faelle)
        EXPECT_EQ(parse_cent(fall.ein), fall.aus) << text_form(fall.ein);
}

TEST(ParseCent, UngueltigeWerte)
{
    // The messages are part of the contract: text and dates appear in quotes, numbers without
    // them, and booleans give no value at all. The limits sit one cent past the 64-bit range, and
    // 92233720368547759 whole euros fail because the factor 100 no longer fits.
    const struct {
        Zellwert ein;
        const char* meldung;
    } faelle[] = {
        {std::string("abc"), "Ungültiger Betrag: 'abc'"},
        {std::string("1,234,56"), "Ungültiger Betrag: '1,234,56'"},
        {std::string("eur 5"), "Ungültiger Betrag: 'eur 5'"},
        {std::string("1e"), "Ungültiger Betrag: '1e'"},
        {std::string("."), "Ungültiger Betrag: '.'"},
        {std::string("-"), "Ungültiger Betrag: '-'"},
        {std::string("inf"), "Ungültiger Betrag: 'inf'"},
        {std::string("NaN"), "Ungültiger Betrag: 'NaN'"},
        {std::string("Infinity"), "Ungültiger Betrag: 'Infinity'"},
        {std::string("1e400"), "Ungültiger Betrag: '1e400'"},
        {std::string("1e99999999999999999999"), "Ungültiger Betrag: '1e99999999999999999999'"},
        {std::string("92233720368547758,08"), "Ungültiger Betrag: '92233720368547758,08'"},
        {std::string("-92233720368547758,09"), "Ungültiger Betrag: '-92233720368547758,09'"},
        {std::string("92233720368547758,08-"), "Ungültiger Betrag: '92233720368547758,08-'"},
        {std::string("--5"), "Ungültiger Betrag: '--5'"},
        {std::string("0x10"), "Ungültiger Betrag: '0x10'"},
        {true, "Ungültiger Betrag"},
        {false, "Ungültiger Betrag"},
        {std::int64_t{92233720368547759}, "Ungültiger Betrag: 92233720368547759"},
        {1e300, "Ungültiger Betrag: 1e+300"},
        {std::numeric_limits<double>::infinity(), "Ungültiger Betrag: inf"},
        {std::numeric_limits<double>::quiet_NaN(), "Ungültiger Betrag: nan"},
        {Datum{2024, 3, 5}, "Ungültiger Betrag: '2024-03-05'"},
    };
    for (const auto& fall : faelle)
        EXPECT_EQ(fehlertext(fall.ein), fall.meldung) << text_form(fall.ein);
}

namespace {

// The rule written out independently: the shortest text of x, times 100 exactly, rounded half
// away from zero (for |x| < 1e13, where 17 digits times a power of ten fit in 128 bits).
std::int64_t cent_nach_kuerzestem_text(double x)
{
    // The shortest scientific form of a double needs at most 24 characters: sign, 17 digits, point
    // and an exponent such as e-308.
    char puffer[64];
    // Without a precision argument to_chars writes the fewest digits that read back as the same
    // double. It adds no terminating zero, hence the string built from the end pointer.
    const auto ende = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::scientific).ptr;
    const std::string text(puffer, ende);  // "-1.2345e+01"
    const bool negativ = text[0] == '-';
    const std::size_t e_pos = text.find('e');
    __int128 ziffern = 0;
    int nachkomma = 0;
    bool hinter_punkt = false;
    // Gathers the digits as one integer and counts those behind the point: "-1.2345e+01" leaves
    // ziffern 12345 and nachkomma 4, with the sign kept apart.
    for (std::size_t i = negativ ? 1 : 0; i < e_pos; ++i) {
        if (text[i] == '.') {
            hinter_punkt = true;
            continue;
        }
        ziffern = ziffern * 10 + (text[i] - '0');
        nachkomma += hinter_punkt;
    }
    // The 2 converts euros to cents. For "-1.2345e+01" this is 1 - 4 + 2 = -1, so 12345 is still
    // to be divided by 10.
    int exponent = std::stoi(text.substr(e_pos + 1)) - nachkomma + 2;  // of ziffern, in cents
    while (exponent > 0) {
        ziffern *= 10;
        --exponent;
    }
    // Also keeps the divisor below at 10^20 or less; for 1e-300 it would overflow 128 bits.
    if (exponent < -20)
        return 0;  // at most 17 digits: far below half a cent
    __int128 teiler = 1;
    for (; exponent < 0; ++exponent)
        teiler *= 10;
    // Continuing the example, (12345 + 5) / 10 = 1235, and the sign makes it -1235. Adding half
    // the divisor works because ziffern is never negative; with a divisor of 1 it adds nothing.
    const __int128 cent = (ziffern + teiler / 2) / teiler;  // half away from zero on the amount
    return static_cast<std::int64_t>(negativ ? -cent : cent);
}

} // namespace

TEST(ParseCent, GleitkommazahlenWieIhrKuerzesterText)
{
    // Whole cents, halves of cents, sums that miss a cent by a rounding error, arbitrary values.
    std::mt19937_64 zufall(20261215);
    std::vector<double> werte = {0.0, -0.0, 0.1 + 0.2, 2.675, 1.005, 0.125, -0.125, 0.005,
                                 1e-300, 9999999999999.99, -9999999999999.99, 4.35, 1.15};
    for (int i = 0; i < 200000; ++i) {
        // The cast comes before the subtraction because the generator is unsigned and would wrap
        // around instead of going negative.
        const auto c = static_cast<std::int64_t>(zufall() % 2000000000000000) - 1000000000000000;
        werte.push_back(static_cast<double>(c) / 100.0);
        // Steps of a tenth of a cent, so that about one value in ten falls exactly on a half.
        werte.push_back(static_cast<double>(c) / 1000.0);
        werte.push_back(static_cast<double>(c % 100000) / 100.0 * 3.0);
        // The shift leaves 53 random bits, which a double holds exactly; ldexp then spreads them
        // over many magnitudes.
        werte.push_back(std::ldexp(static_cast<double>(zufall() >> 11), -static_cast<int>(zufall() % 60)));
    }
    for (const double x : werte) {
        // The reference is only valid below this bound, and some of the drawn values exceed it.
        if (!(std::fabs(x) < 1e13))
            continue;
        // ASSERT stops at the first mismatch, where EXPECT could print hundreds of thousands.
        ASSERT_EQ(parse_cent(Zellwert(x)), cent_nach_kuerzestem_text(x)) << x;
    }
}

TEST(ApplyPercent, RundetKaufmaennisch)
{
    // 25 cents at 10 % are 2.5 and must give 3, where rounding to even would give 2. The largest
    // amount at 100 % must come back unchanged, which a detour through double would miss, since it
    // carries only 53 bits.
    const struct {
        Cent cent;
        double prozent;
        Cent aus;
    } faelle[] = {
        {1999, 50, 1000},   {-1999, 50, -1000}, {5, 50, 3},           {3, 50, 2},
        {-5, 50, -3},       {1000, 33.3, 333},  {12345, 85.5, 10555}, {777, 100, 777},
        {-777, 100, -777},  {777, 0, 0},        {1, 0.1, 0},          {5, 10, 1},
        {15, 10, 2},        {25, 10, 3},        {100, 1000, 1000},    {1, 1e-300, 0},
        {std::numeric_limits<Cent>::max(), 100, std::numeric_limits<Cent>::max()},
        {std::numeric_limits<Cent>::min(), 50, std::numeric_limits<Cent>::min() / 2},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(apply_percent(f.cent, f.prozent), f.aus) << f.cent << " × " << f.prozent;
}

// Whole percentages are a ratio of whole numbers: both ways round alike, over random amounts
// and percentages with up to two decimals (p / 100 % = p / 10000).
TEST(ApplyPercent, GleichWieDasVerhaeltnisBeiGanzenHundertstelProzent)
{
    std::mt19937_64 zufall(20270103);
    for (int i = 0; i < 200000; ++i) {
        const auto cent = static_cast<Cent>(zufall() % 2000000000001) - 1000000000000;
        // Counts hundredths of a percent, hence the denominator 10000: 85.5 % is 8550, and 12345 ×
        // 8550 / 10000 = 10554.975 gives 10555.
        const auto hundertstel = static_cast<Cent>(zufall() % 100001);  // 0 to 1000 %
        const double prozent = static_cast<double>(hundertstel) / 100.0;
        ASSERT_EQ(apply_percent(cent, prozent), apply_ratio(cent, hundertstel, 10000)) << cent << " × " << prozent;
    }
}

TEST(ApplyRatio, RundetWieApplyPercent)
{
    constexpr Cent MAX = std::numeric_limits<Cent>::max();
    constexpr Cent MIN = std::numeric_limits<Cent>::min();
    // The sign follows from all three operands, and the rounding acts on the magnitude: 200 × 1 /
    // -3 is -66.67 and gives -67.
    const struct {
        Cent cent;
        Cent zaehler;
        Cent nenner;
        Cent aus;
    } faelle[] = {
        {14760, 18000, 18000, 14760},  // the whole contract: exactly its payout
        {14760, -18000, 18000, -14760},
        {0, -18000, 18000, 0},          // nothing paid, nothing charged
        {100, 1, 3, 33},    {200, 1, 3, 67},    {-200, 1, 3, -67},   {200, -1, 3, -67},
        {200, 1, -3, -67},  {-200, -1, -3, -67}, {1, 1, 2, 1},       {-1, 1, 2, -1},
        {3, 1, 2, 2},       {5, 1, 2, 3},        {1, 1, 3, 0},       {14760, -6000, 18000, -4920},
        {1, 49999, 100000, 0}, {1, 50000, 100000, 1},  // just below and at the half
        {MAX, MAX, MAX, MAX}, {MIN, 1, 1, MIN},  {MIN, 1, 2, MIN / 2}, {MAX, MIN, MIN, MAX},
        {MAX, 2, 3, 6148914691236517205},  // 2/3 of the largest amount, the product beyond 64 bits
    };
    for (const auto& f : faelle)
        EXPECT_EQ(apply_ratio(f.cent, f.zaehler, f.nenner), f.aus) << f.cent << " × " << f.zaehler << " / " << f.nenner;
    // A zero denominator is refused, and so is a result outside 64 bits; negating the lowest
    // amount misses the range by a single cent.
    EXPECT_THROW(apply_ratio(100, 1, 0), UngueltigerWert);
    EXPECT_THROW(apply_ratio(MAX, 2, 1), UngueltigerWert);
    EXPECT_THROW(apply_ratio(MIN, -1, 1), UngueltigerWert);
}

TEST(ApplyPercent, UeberlaufUndNaNWerdenAbgelehnt)
{
    EXPECT_THROW(apply_percent(std::numeric_limits<Cent>::max(), 200), UngueltigerWert);
    EXPECT_THROW(apply_percent(100, std::numeric_limits<double>::quiet_NaN()), UngueltigerWert);
    EXPECT_THROW(apply_percent(100, std::numeric_limits<double>::infinity()), UngueltigerWert);
}

TEST(Fmt, DeutscheSchreibweise)
{
    // The minus in "-0,05 €" must survive although the euro part is 0. The lowest amount has no
    // positive counterpart in 64 bits, so it cannot simply be negated before formatting.
    EXPECT_EQ(fmt(123456), "1.234,56 €");
    EXPECT_EQ(fmt(123456, false), "1.234,56");
    EXPECT_EQ(fmt(-5), "-0,05 €");
    EXPECT_EQ(fmt(0), "0,00 €");
    EXPECT_EQ(fmt(100000000), "1.000.000,00 €");
    EXPECT_EQ(fmt(std::nullopt), "");
    EXPECT_EQ(fmt(std::numeric_limits<Cent>::min(), false), "-92.233.720.368.547.758,08");
    EXPECT_EQ(fmt(99999), "999,99 €");
}

TEST(ToEuro, NaechsteGleitkommazahl)
{
    // EXPECT_EQ allows no tolerance: the result has to be the very double that the literal
    // denotes.
    EXPECT_EQ(to_euro(1234), 12.34);
    EXPECT_EQ(to_euro(-5), -0.05);
    EXPECT_EQ(to_euro(0), 0.0);
    EXPECT_EQ(to_euro(10), 0.1);
}

TEST(FmtPercent, ZweiStellenOhneNullen)
{
    // Rounding follows the binary value here: 12.345 is stored slightly above and gives 12,35,
    // while 0.015 is stored slightly below and gives 0,01. Trailing zeros go only behind the
    // comma, so 100 stays whole.
    const struct {
        std::optional<double> ein;
        const char* aus;
    } faelle[] = {
        {100, "100 %"},   {85.5, "85,5 %"}, {33.333, "33,33 %"}, {99.999, "100 %"},
        {0, "0 %"},       {12.345, "12,35 %"}, {0.015, "0,01 %"}, {1000, "1000 %"},
        {std::nullopt, ""},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(fmt_percent(f.ein), f.aus);
}

TEST(ParsePercent, GueltigeTexte)
{
    // A lone point is always decimal here, so "1.000" is 1 and not 1000.
    EXPECT_EQ(parse_percent("85,5 %"), 85.5);
    EXPECT_EQ(parse_percent("1000"), 1000.0);
    EXPECT_EQ(parse_percent(" 0 "), 0.0);
    EXPECT_EQ(parse_percent("1.000"), 1.0);
    EXPECT_EQ(parse_percent("+5"), 5.0);
    EXPECT_EQ(parse_percent("1e2"), 100.0);
    EXPECT_EQ(parse_percent("1e-400"), 0.0);
    EXPECT_EQ(parse_percent("33.3"), 33.3);
}

TEST(ParsePercent, Fehler)
{
    // Texts that read as a number but lie outside 0 to 1000, both ends allowed, get the range
    // message; infinity and NaN belong here too.
    for (const char* text : {"1000,01", "-1", "inf", "nan", "-inf", "Infinity", "1e400", "1e4"}) {
        try {
            parse_percent(text);
            ADD_FAILURE() << text;
        } catch (const UngueltigerWert& e) {
            EXPECT_STREQ(e.what(), "Prozentwert außerhalb des gültigen Bereichs") << text;
        }
    }
    // Texts that are no number are quoted back. Unlike in parse_cent, empty text is an error, and
    // a point together with a comma is refused.
    for (const char* text : {"abc", "1.000,5", "", "%", "+-5", "1e", "0x10", "5,5,5"}) {
        try {
            parse_percent(text);
            ADD_FAILURE() << text;
        } catch (const UngueltigerWert& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Keine gültige Zahl: '") + text + "'");
        }
    }
}

// What a shop owner types into the amount editor or the input box.
TEST(ParseCentEingabe, DeutscheTausenderpunkte)
{
    // Points count as thousands separators only if one to three digits stand in front and each
    // group behind has exactly three. Otherwise a single point is decimal: "1234.567" is 123456.7
    // cents and gives 123457.
    const struct {
        const char* ein;
        Cent aus;
    } faelle[] = {
        {"1.250", 125000},             // a thousands point, not 1,25 €
        {"12.500.000", 1250000000},    // several groups
        {"999.999", 99999900},
        {"1.250,50", 125050},          // with decimals: as ever
        {"1.250 €", 125000},
        {"-1.250", -125000},
        {"1.250-", -125000},
        {"+1.250", 125000},
        {"12.5", 1250},                // one or two digits after the point: decimal
        {"12.50", 1250},
        {"1.2345", 123},               // four digits: decimal, rounded as parse_cent does
        {".250", 25},                  // nothing in front: decimal
        {"1234.567", 123457},          // a first group of four is no grouping
        {"12,50", 1250},
        {"12,500", 1250},              // the comma stays the decimal separator
        {"80", 8000},
        {"", 0},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(parse_cent_eingabe(f.ein), f.aus) << f.ein;
    // Statement files keep the reading of their own rule.
    EXPECT_EQ(parse_cent(std::string("1.250")), 125);
}

TEST(ParseCentEingabe, UngueltigeEingaben)
{
    // A broken grouping is no amount; an amount too large is named as typed.
    for (const char* text : {"1.25.000", "1..250", "abc", "1.250.5", "1.250.000.000.000.000.000"}) {
        // The parse runs while the failure message is being built, so an exception leaves before
        // ADD_FAILURE records anything; only an accepted text is reported, along with its value.
        try {
            ADD_FAILURE() << text << " -> " << parse_cent_eingabe(text);
        } catch (const UngueltigerWert& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Ungültiger Betrag: '") + text + "'");
        }
    }
}
