/*
 * Checks how cell values turn into text, which dates the calendar accepts and how spreadsheet
 * serial numbers become date and time. The three tests share no state and call the functions with
 * literal values, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "vardelo/zelle.hpp"

using namespace vardelo;

TEST(Zelle, TextFormen)
{
    EXPECT_EQ(text_form(Zellwert{}), "");
    EXPECT_EQ(text_form(std::string(" a ")), " a ");
    EXPECT_EQ(text_form(std::int64_t{-42}), "-42");
    EXPECT_EQ(text_form(12.5), "12.5");
    EXPECT_EQ(text_form(100.0), "100.0");
    // The sum is not the double nearest to 0.3; its text carries the 17 digits needed to read the
    // same value back.
    EXPECT_EQ(text_form(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(text_form(1e16), "1e+16");
    EXPECT_EQ(text_form(true), "True");
    EXPECT_EQ(text_form(Datum{2024, 3, 5}), "2024-03-05");
    EXPECT_EQ(text_form(DatumZeit{{2024, 3, 5}, {10, 0, 7, 0}}), "2024-03-05 10:00:07");
    EXPECT_EQ(text_form(Uhrzeit{9, 5, 1, 250000}), "09:05:01.250000");
    EXPECT_EQ(datumzeit_text(DatumZeit{{2024, 3, 5}, {10, 0, 0, 5}}, 'T'), "2024-03-05T10:00:00.000005");
}

TEST(Zelle, Kalender)
{
    EXPECT_TRUE(datum_gueltig(2024, 2, 29));
    EXPECT_FALSE(datum_gueltig(2023, 2, 29));
    EXPECT_FALSE(datum_gueltig(1900, 2, 29));
    EXPECT_TRUE(datum_gueltig(2000, 2, 29));
    EXPECT_FALSE(datum_gueltig(2024, 2, 31));
    EXPECT_FALSE(datum_gueltig(0, 1, 1));
    EXPECT_FALSE(datum_gueltig(10000, 1, 1));
    // Converting to days and back must give the same date, also at both ends of the accepted
    // years, 1 and 9999.
    for (const Datum d : {Datum{1, 1, 1}, Datum{1970, 1, 1}, Datum{2024, 2, 29}, Datum{9999, 12, 31}})
        EXPECT_EQ(datum_aus_tagen(tage_seit_epoche(d)), d);
    EXPECT_EQ(tage_seit_epoche(Datum{1970, 1, 2}), 1);
}

TEST(Zelle, Seriennummern)
{
    const auto dz = datumzeit_aus_seriennummer(45000.75);
    ASSERT_TRUE(dz);
    EXPECT_EQ(dz->datum, (Datum{2023, 3, 15}));
    EXPECT_EQ(dz->zeit, (Uhrzeit{18, 0, 0, 0}));
    EXPECT_EQ(datumzeit_aus_seriennummer(0)->datum, (Datum{1899, 12, 30}));
    EXPECT_EQ(datumzeit_aus_seriennummer(61)->datum, (Datum{1900, 3, 1}));
    EXPECT_EQ(datumzeit_aus_seriennummer(0, true)->datum, (Datum{1904, 1, 1}));
    // The 1904 count starts 1462 days after the other one, so 43538 here and 45000 there are the
    // same day.
    EXPECT_EQ(datumzeit_aus_seriennummer(43538, true)->datum, (Datum{2023, 3, 15}));
    // a fraction that rounds to midnight moves on to the next day
    EXPECT_EQ(datumzeit_aus_seriennummer(1.9999999999999)->datum, (Datum{1900, 1, 1}));
    // The fraction is about 9 nanoseconds short of midnight, less than the microsecond a Uhrzeit
    // can hold.
    EXPECT_EQ(datumzeit_aus_seriennummer(1.9999999999999)->zeit, (Uhrzeit{}));
    EXPECT_EQ(datumzeit_aus_seriennummer(-693593)->datum, (Datum{1, 1, 1}));
    EXPECT_FALSE(datumzeit_aus_seriennummer(-693594));
    EXPECT_EQ(datumzeit_aus_seriennummer(2958465)->datum, (Datum{9999, 12, 31}));
    EXPECT_FALSE(datumzeit_aus_seriennummer(2958466));
    EXPECT_FALSE(datumzeit_aus_seriennummer(1e300));
    EXPECT_FALSE(datumzeit_aus_seriennummer(std::numeric_limits<double>::quiet_NaN()));
}
