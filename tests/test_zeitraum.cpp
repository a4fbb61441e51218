// The month a statement covers: period texts as freenet and Vodafone write them, and the counts
// over whole fixture files of both providers.
#include <gtest/gtest.h>

#include "testhilfe.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/importer/zeitraum.hpp"

#include <optional>
#include <string>

using namespace vardelo;
using testhilfe::testdaten;

namespace {

std::optional<Monat> m(int jahr, int monat)
{
    return Monat{jahr, monat};
}

MonatsZaehlung monate_aus(std::initializer_list<const char*> dateien)
{
    MonatsZaehlung summe;
    for (const char* datei : dateien)
        addieren(summe, zeitraum_monate(testdaten(datei)));
    return summe;
}

} // namespace

TEST(Zeitraum, MonatEinesTextes)
{
    const struct {
        const char* text;
        std::optional<Monat> erwartet;
    } faelle[] = {
        // Months in numbers.
        {"2024-03", m(2024, 3)},
        {" 2026/10 ", m(2026, 10)},
        {"2026.1", m(2026, 1)},
        {"10/2026", m(2026, 10)},
        {"3.2026", m(2026, 3)},
        {"12-2025", m(2025, 12)},
        {"202610", m(2026, 10)},
        {"2026-13", std::nullopt},
        {"00/2026", std::nullopt},
        {"123456", std::nullopt},
        // One date.
        {"05.10.2026", m(2026, 10)},
        {"2026-10-05", m(2026, 10)},
        {"2026-10-05 00:00:00", m(2026, 10)},
        {"2026.10.05", m(2026, 10)},
        {"31.02.2026", std::nullopt},
        // Weekly ranges: the month holding the middle day.
        {"2026.10.01-2026.10.07", m(2026, 10)},
        {"2026.10.01 - 2026.10.07", m(2026, 10)},
        {"2026.09.28-2026.10.04", m(2026, 10)},
        {"2026.09.27-2026.10.03", m(2026, 9)},
        {"2026-12-29 - 2027-01-04", m(2027, 1)},
        {"01.05.2025 – 31.05.2025", m(2025, 5)},
        {"01.05.2025 bis 31.05.2025", m(2025, 5)},
        {"2026.10.07-2026.10.01", m(2026, 10)},
        // Month names.
        {"Oktober 2026", m(2026, 10)},
        {"Okt. 2026", m(2026, 10)},
        {"okt 2026", m(2026, 10)},
        {"Sept. 2025", m(2025, 9)},
        {"März 2026", m(2026, 3)},
        {"MÄRZ 2026", m(2026, 3)},
        {"Maerz 2026", m(2026, 3)},
        {"Mai 2025", m(2025, 5)},
        {"Abrechnung Dezember 2025", m(2025, 12)},
        {"Lauf 10/2026", m(2026, 10)},
        {"Ma 2026", std::nullopt},
        {"Oktober", std::nullopt},
        // No month at all.
        {"", std::nullopt},
        {"Lauf 1", std::nullopt},
        {"All", std::nullopt},
        {"KW 41", std::nullopt},
        {"<&>", std::nullopt},
        {"2026", std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.text);
        const std::optional<Monat> ist = zeitraum_monat(f.text);
        ASSERT_EQ(ist.has_value(), f.erwartet.has_value());
        if (ist) {
            EXPECT_EQ(ist->jahr, f.erwartet->jahr);
            EXPECT_EQ(ist->monat, f.erwartet->monat);
        }
    }
}

TEST(Zeitraum, MonateDerFixtureDateien)
{
    // freenet "Zeitraum" in CSV and workbooks; Vodafone "Abrechnungslauf" in a legacy workbook,
    // where an empty period is not counted.
    EXPECT_EQ(zeitraum_monate(testdaten("csv/freenet_utf8.csv")), (MonatsZaehlung{{{2024, 3}, 3}}));
    EXPECT_EQ(zeitraum_monate(testdaten("csv/freenet_latin1.csv")), (MonatsZaehlung{{{2024, 3}, 4}}));
    EXPECT_EQ(zeitraum_monate(testdaten("xlsx/openpyxl_freenet.xlsx")), (MonatsZaehlung{{{2024, 3}, 15}}));
    EXPECT_EQ(zeitraum_monate(testdaten("xls/lo_vodafone.xls")), (MonatsZaehlung{{{2026, 10}, 3}}));
    // Runs without a month.
    EXPECT_TRUE(zeitraum_monate(testdaten("csv/vodafone.csv")).empty());
    EXPECT_TRUE(zeitraum_monate(testdaten("xlsx/xlsxwriter_vodafone.xlsx")).empty());
    // The counts equal those of the positions read directly.
    EXPECT_EQ(zeitraum_monate(testdaten("xls/lo_vodafone.xls")),
              zeitraum_monate(lies_datei(testdaten("xls/lo_vodafone.xls")).positionen));
    // A file that is no statement fails as the reader does.
    EXPECT_THROW(zeitraum_monate(testdaten("csv/keine_liste.csv")), ImportFehler);
}

TEST(Zeitraum, HaeufigsterMonatUeberMehrereDateien)
{
    const struct {
        std::initializer_list<const char*> dateien;
        std::optional<Monat> erwartet;
    } faelle[] = {
        // 15 March positions against 3 of October.
        {{"xlsx/openpyxl_freenet.xlsx", "xls/lo_vodafone.xls"}, m(2024, 3)},
        // 3 against 3: the later month.
        {{"csv/freenet_utf8.csv", "xls/lo_vodafone.xls"}, m(2026, 10)},
        {{"xls/lo_vodafone.xls", "csv/freenet_utf8.csv"}, m(2026, 10)},
        // 3 + 4 March positions against 3 of October.
        {{"csv/freenet_utf8.csv", "xls/lo_vodafone.xls", "csv/freenet_latin1.csv"}, m(2024, 3)},
        // A file without a month does not count.
        {{"csv/vodafone.csv", "xls/lo_vodafone.xls"}, m(2026, 10)},
        {{"csv/vodafone.csv", "xlsx/xlsxwriter_vodafone.xlsx"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& f : faelle) {
        const std::optional<Monat> ist = haeufigster_monat(monate_aus(f.dateien));
        ASSERT_EQ(ist.has_value(), f.erwartet.has_value());
        if (ist) {
            EXPECT_EQ(*ist, *f.erwartet) << ist->jahr << '-' << ist->monat;
        }
    }
}

TEST(Zeitraum, WochenlistenUeberEinenMonatswechsel)
{
    // Four weekly freenet lists of one file: the week across the turn of the month counts for
    // the month holding most of its days.
    testhilfe::TempOrdner ordner;
    const std::string kopf = "Zeitraum;Verguetungsart;Unterhaendler;Betrag\r\n";
    std::string text = kopf;
    for (const char* woche : {"2026.09.21-2026.09.27", "2026.09.28-2026.10.04", "2026.10.05-2026.10.11"})
        text += std::string(woche) + ";SIM-Karten;111;8\r\n";
    text += "2026.09.14-2026.09.20;Bonus;111;1\r\n";
    testhilfe::schreibe_datei(ordner / "wochen.csv", text);
    EXPECT_EQ(zeitraum_monate(ordner / "wochen.csv"), (MonatsZaehlung{{{2026, 9}, 2}, {{2026, 10}, 2}}));
    EXPECT_EQ(haeufigster_monat(zeitraum_monate(ordner / "wochen.csv")), m(2026, 10));
}
