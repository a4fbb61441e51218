/*
 * Pins down how header cells and row cells of a statement table become the fields of a position.
 * The first tests feed single cells to `_norm`, `_text` and `_datum`, the conversions that decide
 * how a name, a text or a date is read. The next ones check how `Kopf` maps normalised names to
 * columns and how `ZeilenMap` uses that to fetch cells of a row. The last two run whole rows
 * through the two formats, mostly giving name and cell pairs in place of a header, and check field
 * by field what comes out or that the row is skipped. Positions made here share one text store at
 * namespace scope, which outlives each test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vardelo/fehler.hpp"
#include "vardelo/importer/formate.hpp"

using namespace vardelo;

namespace {

using Paare = std::vector<std::pair<std::string, Zellwert>>;

// What the positions made by these tests keep their texts in.
Textspeicher texte;

// The position in `FORMATE` matters: index 0 must be the freenet format and index 1 the vodafone
// one. The test of the header recognition checks both by `key` and `anbieter`, so reordering the
// list shows up there.
const Format& freenet() { return *FORMATE.at(0); }
const Format& vodafone() { return *FORMATE.at(1); }

// Puts each name through `_norm`, because `passt` is handed header names in the normalised form
// that `Kopf::normiert` also returns.
std::vector<std::string> normiert(const std::vector<std::string>& namen)
{
    std::vector<std::string> aus;
    for (const auto& n : namen)
        aus.push_back(_norm(n));
    return aus;
}

} // namespace

// Names are compared after folding case, writing umlauts as ae, oe, ue and ß as ss, and dropping
// blanks, punctuation and U+FFFD. Other non-ASCII characters such as é and ① stay. The cell values
// 0, 0.0 and false count as empty and give "", while 12 gives "12", 1.5 loses its point and gives
// "15", and true gives "true".
TEST(Norm, KopfnamenWerdenVerglichenWieGeschrieben)
{
    const struct {
        Zellwert ein;
        std::string aus;
    } faelle[] = {
        {std::string("Vo-Nr"), "vonr"},
        {std::string("Prämie in EUR"), "praemieineur"},
        {std::string("Praemie in EUR"), "praemieineur"},
        {std::string("PRÄMIE IN EUR"), "praemieineur"},
        {std::string("IMEI_SN"), "imeisn"},
        {std::string("Tarif Key02"), "tarifkey02"},
        {std::string("TarifKey02"), "tarifkey02"},
        {std::string("Tarif\u00A0Key02"), "tarifkey02"},
        {std::string("Vergütungsart"), "verguetungsart"},
        {std::string("  Unter-Händler.  "), "unterhaendler"},
        {std::string("STRAẞE"), "strasse"},
        {std::string("Straße"), "strasse"},
        {std::string("Betrag (EUR)"), "betrageur"},
        {std::string("a\uFFFDb"), "ab"},
        {std::string("Café①"), "café①"},
        {std::string("Öl/Ülk"), "oeluelk"},
        {std::string(""), ""},
        {Zellwert{}, ""},
        {std::int64_t{0}, ""},
        {0.0, ""},
        {false, ""},
        {std::int64_t{12}, "12"},
        {1.5, "15"},
        {true, "true"},
    };
    // The streamed `text_form` names the failing input, since all cases share this one
    // expectation.
    for (const auto& f : faelle)
        EXPECT_EQ(_norm(f.ein), f.aus) << text_form(f.ein);
}

// Whole numbers stored as floating point must come out without a fraction or exponent, so a phone
// number read as 4915112345678.0 keeps its plain digits and 1e20 is written out in full. Other
// fractions keep every digit needed to read the same value back, hence 0.30000000000000004.
// Trimming covers Unicode blanks such as U+00A0, U+2003 and U+3000, not just ASCII ones.
TEST(Text, ZellenAlsGetrimmterText)
{
    const struct {
        Zellwert ein;
        std::string aus;
    } faelle[] = {
        {Zellwert{}, ""},
        {std::string("  abc \t"), "abc"},
        {std::string("\u00A0x\u3000"), "x"},
        {std::string(" \u2003 "), ""},
        {4915112345678.0, "4915112345678"},
        {12345.0, "12345"},
        {-0.0, "0"},
        {1e20, "100000000000000000000"},
        {12.5, "12.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::int64_t{7}, "7"},
        {std::int64_t{-7}, "-7"},
        {true, "True"},
        {Datum{2024, 3, 5}, "2024-03-05"},
        {DatumZeit{{2024, 3, 5}, {10, 0, 0, 0}}, "2024-03-05 10:00:00"},
        {Uhrzeit{10, 0, 0, 1}, "10:00:00.000001"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(_text(f.ein), f.aus) << text_form(f.ein);
        // `_text_leer` has to agree with `_text` for every kind of cell, including texts made only
        // of Unicode blanks; otherwise a cell could count as filled and still give no text.
        EXPECT_EQ(_text_leer(f.ein), f.aus.empty()) << text_form(f.ein);
    }
}

// Two-digit years split between 68 and 69: 68 becomes 2068, 69 becomes 1969. A text may carry a
// time after a blank, but not after a "T", and the time must itself be valid, so 24:00:00 gives no
// date. Numbers count days from 1899-12-30 and are rounded down, not towards zero: 45000.75 is
// still 2023-03-15, and -0.5 falls on 1899-12-29. Texts that match no pattern or name no real day
// give an empty result, not an error.
TEST(DatumAusZelle, MusterZahlenUndDaten)
{
    const std::optional<Datum> kein;
    const struct {
        Zellwert ein;
        std::optional<Datum> aus;
    } faelle[] = {
        {Zellwert{}, kein},
        {std::string(""), kein},
        {std::string("  "), kein},
        {std::string("05.10.2026"), Datum{2026, 10, 5}},
        {std::string("5.3.24"), Datum{2024, 3, 5}},
        {std::string("5.3.70"), Datum{1970, 3, 5}},
        {std::string("5.3.69"), Datum{1969, 3, 5}},
        {std::string("5.3.68"), Datum{2068, 3, 5}},
        {std::string("05/03/2024"), Datum{2024, 3, 5}},
        {std::string("2024-03-05"), Datum{2024, 3, 5}},
        {std::string("2024-3-5"), Datum{2024, 3, 5}},
        {std::string("2024-03-05 00:00:00"), Datum{2024, 3, 5}},
        {std::string("2024-03-05 23:59:59"), Datum{2024, 3, 5}},
        {std::string("2024-03-05 24:00:00"), kein},
        {std::string("2024.03.05"), Datum{2024, 3, 5}},
        {std::string(" 05.03.2024 "), Datum{2024, 3, 5}},
        {std::string("2024-03-05T10:00:00"), kein},
        {std::string("31.02.2024"), kein},
        {std::string("29.02.2024"), Datum{2024, 2, 29}},
        {std::string("29.02.2023"), kein},
        {std::string("005.03.2024"), kein},
        {std::string("5.3.2024x"), kein},
        {std::string("00.03.2024"), kein},
        {std::string("5.3.024"), kein},
        {std::string("irgendwann"), kein},
        {45000.75, Datum{2023, 3, 15}},
        {45000.0, Datum{2023, 3, 15}},
        {std::int64_t{45000}, Datum{2023, 3, 15}},
        {std::int64_t{0}, Datum{1899, 12, 30}},
        {-0.5, Datum{1899, 12, 29}},
        {Datum{2024, 3, 5}, Datum{2024, 3, 5}},
        {DatumZeit{{2024, 3, 5}, {23, 0, 0, 0}}, Datum{2024, 3, 5}},
        {Uhrzeit{10, 0, 0, 0}, kein},
        {true, kein},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(_datum(f.ein), f.aus) << text_form(f.ein);
}

// Unlike an unreadable text, a number outside the calendar throws. Day -700000 would lie before
// year 1, and 3e6 and 1e9 lie after year 9999.
TEST(DatumAusZelle, TageszahlAusserhalbDesKalendersIstEinFehler)
{
    for (const Zellwert& w : {Zellwert(1e9), Zellwert(std::int64_t{-700000}), Zellwert(3e6)})
        EXPECT_THROW(_datum(w), UngueltigerWert) << text_form(w);
    // The last day number that still works: 2958465 is 9999-12-31, so the upper bound is
    // inclusive.
    EXPECT_EQ(_datum(2958465.0), (Datum{9999, 12, 31}));
}

// A header fits when the columns a format needs are there after normalising; their order and
// additional columns don't matter.
TEST(Format, KopfErkennung)
{
    const std::vector<std::string> muster = {
        "Zeitraum", "Verguetungsart", "Haendlernummer", "Unterhaendler", "Vertragsnummer",
        "Aktiv", "Deaktiv", "Rufnummer", "Kartennummer", "IMEI_SN", "Geraetename",
        "Kundenvorname", "Kundename", "Tarif-Kurz", "Tarif", "Prozent", "Betrag"};
    EXPECT_TRUE(freenet().passt(normiert(muster)));
    EXPECT_FALSE(vodafone().passt(normiert(muster)));
    EXPECT_TRUE(freenet().passt(normiert({"betrag", "X", "UNTERHÄNDLER", "Vergütungsart", "Zeit-raum"})));
    // "Betrag (EUR)" normalises to "betrageur", not "betrag", so the amount column counts as
    // missing although the other three fit.
    EXPECT_FALSE(freenet().passt(normiert({"Zeitraum", "Verguetungsart", "Unterhaendler", "Betrag (EUR)"})));
    // The blank inside "Artikel bezeichnung" vanishes in normalising, which makes it the required
    // article column. The next line shows that leaving this column out is enough to fail.
    EXPECT_TRUE(vodafone().passt(normiert({"Vo-Nr", "Anschaltdatum", "Artikel bezeichnung"})));
    EXPECT_FALSE(vodafone().passt(normiert({"Vo-Nr", "Anschaltdatum"})));
    EXPECT_EQ(freenet().key, "freenet");
    EXPECT_EQ(vodafone().anbieter, "vodafone");
    ASSERT_EQ(FORMATE.size(), 2u);
}

// Header cells holding 0 normalise to "", just like empty ones, and a search for "" must find no
// column. Otherwise an unnamed column could be taken for a field.
TEST(Format, KopfzelleNullPasstNie)
{
    const Kopf kopf(Zeile{std::int64_t{0}, std::string("Betrag"), 0.0});
    EXPECT_EQ(kopf.normiert(), (std::vector<std::string>{"", "betrag", ""}));
    EXPECT_FALSE(kopf.spalte(""));
    EXPECT_EQ(kopf.spalte("betrag"), 1u);
}

// "Betrag" and "BETRAG" fold to the same name, so the lookup must settle on column 0 and return
// "1" rather than "3" from column 2. A column the header has but the row is too short for gives
// null, the same as a name the header lacks.
TEST(Format, ErsteSpalteEinesNamensGewinnt)
{
    const Kopf kopf(Zeile{std::string("Betrag"), std::string("X"), std::string("BETRAG")});
    const Zeile kurz{std::string("1")};
    const Zeile lang{std::string("1"), std::string("2"), std::string("3")};
    EXPECT_EQ(std::get<std::string>(*ZeilenMap(kopf, lang).finde("betrag")), "1");
    EXPECT_EQ(ZeilenMap(kopf, kurz).finde("x"), nullptr);
    EXPECT_EQ(ZeilenMap(kopf, kurz).finde("fehlt"), nullptr);
}

TEST(Format, FelderNachSpalte)
{
    // Each field finds the first column of its name, in whatever spelling the header has it.
    const Kopf kopf(Zeile{std::string("Vo-Nr"), std::string("Prämie in EUR"), std::string("X"),
                          std::string("Tarif Key02"), std::string("VONR"), std::string("IMEI_SN")});
    EXPECT_EQ(kopf.spalte(Feld::vo_nr), 0u);
    EXPECT_EQ(kopf.spalte(Feld::praemie), 1u);
    EXPECT_EQ(kopf.spalte(Feld::tarifkey02), 3u);
    EXPECT_EQ(kopf.spalte(Feld::imei_sn), 5u);
    EXPECT_EQ(kopf.spalte(Feld::imei), Kopf::KEINE);
    // Holds the lookup by `Feld` and the lookup by name to the same answer for every field. The
    // name lookup returns an optional, so its empty result is mapped to `KEINE` for the
    // comparison. The cast relies on the `Feld` values running from 0 to `FELD_ANZAHL` - 1 without
    // gaps.
    for (std::size_t f = 0; f < FELD_ANZAHL; ++f) {
        const auto feld = static_cast<Feld>(f);
        EXPECT_EQ(kopf.spalte(feld), kopf.spalte(feld_name(feld)).value_or(Kopf::KEINE)) << feld_name(feld);
    }

    // A short row has no cell for the later columns; a long one keeps its extra cells to itself.
    const Zeile kurz{std::string("1")};
    const Zeile lang{std::string("1"), 2.5, Zellwert{}, std::string("K"), std::string("2"),
                     std::string("3"), std::string("4")};
    // Comparing addresses shows that `finde` points at the cell in the row itself rather than at a
    // copy, so the result is usable only as long as the row lives.
    EXPECT_EQ(ZeilenMap(kopf, kurz).finde(Feld::vo_nr), &kurz[0]);
    EXPECT_EQ(ZeilenMap(kopf, kurz).finde(Feld::praemie), nullptr);
    EXPECT_EQ(ZeilenMap(kopf, lang).finde(Feld::imei_sn), &lang[5]);
    EXPECT_EQ(ZeilenMap(kopf, lang).finde(Feld::imei), nullptr);
}

TEST(FreenetFormat, Zeilen)
{
    const auto p = freenet().zeile(ZeilenMap(Paare{{"Zeitraum", std::string("2024-03")},
                                                   {"Verguetungsart", std::string(" Aktivierung ")},
                                                   {"Haendlernummer", std::int64_t{1}},
                                                   {"Unterhaendler", std::int64_t{111}},
                                                   {"Aktiv", std::string("5.3.24")},
                                                   {"Rufnummer", 4915112345678.0},
                                                   {"IMEI_SN", std::string("354")},
                                                   {"Geraetename", std::string("iPhone")},
                                                   {"Kundenvorname", std::string("Jörg")},
                                                   {"Kundename", std::string("Müller")},
                                                   {"Tarif", std::string("Allnet")},
                                                   {"Betrag", std::string("12,50")},
                                                   {"Netz", std::string("D1")},
                                                   {"Dienst", std::string("Sprache")},
                                                   {"Aktionscode", std::string("")},
                                                   {"Couponcode", std::string("C1")}}),
                                   "liste.csv", texte);
    // An assertion that ends the test here, because the lines below dereference the result and a
    // skipped row would leave it empty.
    ASSERT_TRUE(p);
    EXPECT_EQ(p->anbieter, "freenet");
    EXPECT_EQ(p->zeitraum, "2024-03");
    EXPECT_EQ(p->provisionsart, "Aktivierung");
    EXPECT_EQ(p->kennung, "111");
    EXPECT_EQ(p->datum, (Datum{2024, 3, 5}));
    EXPECT_EQ(p->rufnummer, "4915112345678");
    EXPECT_EQ(p->imei, "354");
    EXPECT_EQ(p->geraet, "iPhone");
    EXPECT_EQ(p->vorname, "Jörg");
    EXPECT_EQ(p->name, "Müller");
    EXPECT_EQ(p->tarif, "Allnet");
    // The amount text uses a decimal comma and becomes whole cents: "12,50" gives 1250.
    EXPECT_EQ(p->betrag_cent, 1250);
    EXPECT_EQ(p->netz, "D1");
    EXPECT_EQ(p->dienst, "Sprache");
    // The Aktionscode cell is present but empty, so the Couponcode takes its place.
    EXPECT_EQ(p->aktionscode, "C1");
    EXPECT_EQ(p->quelle, "liste.csv");
    EXPECT_TRUE(p->roh.json().empty());  // the table discovery adds the row as read

    // Without Unterhaendler the Haendlernummer is the identifier.
    auto q = freenet().zeile(ZeilenMap(Paare{{"Verguetungsart", std::string("X")},
                                             {"Haendlernummer", std::int64_t{1}},
                                             {"Unterhaendler", std::string(" ")},
                                             {"Betrag", Zellwert{}}}),
                             "a", texte);
    ASSERT_TRUE(q);
    // A Unterhaendler cell holding only a blank is treated as missing, so the fallback depends on
    // the trimmed text and not on whether the column exists.
    EXPECT_EQ(q->kennung, "1");
    EXPECT_EQ(q->betrag_cent, 0);
    EXPECT_EQ(q->datum, std::nullopt);

    // An amount without type is a position; neither is skipped.
    q = freenet().zeile(ZeilenMap(Paare{{"Verguetungsart", std::string("")}, {"Betrag", 9.99}}), "a", texte);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->betrag_cent, 999);
    // Type and amount are both empty once trimmed, so the row is skipped; a filled Unterhaendler
    // alone doesn't keep it.
    EXPECT_FALSE(freenet().zeile(
        ZeilenMap(Paare{{"Verguetungsart", std::string("  ")}, {"Betrag", std::string("")},
                        {"Unterhaendler", std::string("1")}}),
        "a", texte));

    // A bad amount ends the reading.
    try {
        freenet().zeile(ZeilenMap(Paare{{"Verguetungsart", std::string("X")},
                                        {"Betrag", std::string("abc")}}),
                        "a", texte);
        // Reached only if the call above returned without throwing.
        FAIL();
    } catch (const UngueltigerWert& e) {
        EXPECT_STREQ(e.what(), "Ungültiger Betrag: 'abc'");
    }
}

TEST(VodafoneFormat, Zeilen)
{
    // Builds a full row in which only the dealer number, article and premium vary. The fixed day
    // number 45356 is 356 days after 45000 (2023-03-15), which gives the 2024-03-05 expected
    // below.
    auto zeile = [](Zellwert vonr, Zellwert artikel, Zellwert praemie) {
        return vodafone().zeile(ZeilenMap(Paare{{"Abrechnungslauf", std::string("Lauf 1")},
                                                {"Vo-Nr", vonr},
                                                {"Anschaltdatum", 45356.0},
                                                {"Artikelbezeichnung", artikel},
                                                {"Kunde", std::string("MÜLLER HANS")},
                                                {"Rufnummer", std::string("0151")},
                                                {"IMEI", std::string("")},
                                                {"Kartennummer", std::string("8949")},
                                                {"Tarif", std::string("Red")},
                                                {"Tarif Key02", std::string("RED")},
                                                {"Text", std::string("Aktion")},
                                                {"Praemie in EUR", praemie}}),
                                "vf.xlsx", texte);
    };
    auto p = zeile(12345.0, std::string("OTELO Allnet"), 25.5);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->anbieter, "vodafone");
    EXPECT_EQ(p->zeitraum, "Lauf 1");
    EXPECT_EQ(p->kennung, "12345");
    EXPECT_EQ(p->provisionsart, "OTELO Allnet");
    // The network is derived from the article text: "OTELO" in it gives "otelo", "Cable" gives
    // "Cable", and the other articles tried here, the empty one included, give "VF".
    EXPECT_EQ(p->netz, "otelo");
    EXPECT_EQ(p->datum, (Datum{2024, 3, 5}));
    EXPECT_EQ(p->name, "MÜLLER HANS");
    // The IMEI cell is empty, so the card number fills the field.
    EXPECT_EQ(p->imei, "8949");
    EXPECT_EQ(p->geraet, "");
    EXPECT_EQ(p->vorname, "");
    EXPECT_EQ(p->tarif, "Red");
    EXPECT_EQ(p->dienst, "RED");
    EXPECT_EQ(p->aktionscode, "Aktion");
    EXPECT_EQ(p->betrag_cent, 2550);
    EXPECT_EQ(p->quelle, "vf.xlsx");

    // A dealer number stored as text keeps its leading zero, whereas the numeric 12345.0 above
    // only loses its fraction.
    EXPECT_EQ(zeile(std::string("012345"), std::string("x"), 1.0)->kennung, "012345");
    EXPECT_EQ(zeile(1.0, std::string("Vodafone Cable Max"), 1.0)->netz, "Cable");
    EXPECT_EQ(zeile(1.0, std::string("Red M"), 1.0)->netz, "VF");
    EXPECT_EQ(zeile(1.0, std::string(""), 1.0)->netz, "VF");

    // Without article: skipped without premium, kept with a premium of 0 or spaces.
    EXPECT_FALSE(zeile(1.0, std::string(""), Zellwert{}));
    EXPECT_FALSE(zeile(1.0, Zellwert{}, std::string("")));
    // The skip rule looks at the premium cell before trimming: a missing value or "" counts as no
    // premium, but the number 0 and a text of two blanks count as one. Both then amount to 0
    // cents.
    EXPECT_EQ(zeile(1.0, std::string(""), std::int64_t{0})->betrag_cent, 0);
    EXPECT_EQ(zeile(1.0, std::string(""), std::string("  "))->betrag_cent, 0);
    // Without a premium column at all the article alone keeps the row.
    const auto ohne = vodafone().zeile(
        ZeilenMap(Paare{{"Vo-Nr", std::string("1")}, {"Artikelbezeichnung", std::string("Red")}}), "a", texte);
    ASSERT_TRUE(ohne);
    EXPECT_EQ(ohne->betrag_cent, 0);
    // A boolean is refused as an amount instead of being read as 1.
    EXPECT_THROW(zeile(1.0, std::string("Red"), true), UngueltigerWert);
}
