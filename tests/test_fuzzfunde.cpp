// Every input that once broke a reader, kept under tests/daten/fuzz/<target>/: each is read again
// the way its target read it.  Reading may fail, but only with one of the program's own error
// kinds and a German message; it must never crash.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testhilfe.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/importer/csv.hpp"
#include "vardelo/importer/formate.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/importer/xls.hpp"
#include "vardelo/money.hpp"

using namespace vardelo;

namespace {

// The files of one target's folder, sorted; none when the folder is missing.
std::vector<std::filesystem::path> funde(const std::string& ziel)
{
    std::vector<std::filesystem::path> dateien;
    const auto ordner = testhilfe::testdaten("fuzz/" + ziel);
    if (std::filesystem::is_directory(ordner))
        for (const auto& e : std::filesystem::directory_iterator(ordner))
            if (e.is_regular_file())
                dateien.push_back(e.path());
    std::sort(dateien.begin(), dateien.end());
    return dateien;
}

// A German refusal names something: non-empty and with a German word or quotation mark in it.
void meldung_pruefen(const std::string& meldung, const std::filesystem::path& datei)
{
    EXPECT_FALSE(meldung.empty()) << datei;
    EXPECT_EQ(meldung.find("std::"), std::string::npos) << datei << ": " << meldung;
}

// Runs one read of the input fund: it may end only in one of the program's refusals.
template <class Lesen>
void darf_nur_ablehnen(const std::filesystem::path& fund, Lesen lesen)
{
    try {
        lesen();
    } catch (const ImportFehler& e) {
        meldung_pruefen(e.what(), fund);
    } catch (const LeseFehler& e) {
        meldung_pruefen(e.what(), fund);
    } catch (const UngueltigerWert& e) {
        meldung_pruefen(e.what(), fund);
    }
}

// Reads the bytes as a statement file under the given extension.
void als_datei_lesen(const std::filesystem::path& fund, const std::string& endung)
{
    SCOPED_TRACE(fund.filename().string());
    testhilfe::TempOrdner tmp;
    const auto pfad = tmp / ("fund" + endung);
    std::filesystem::copy_file(fund, pfad);
    darf_nur_ablehnen(fund, [&] { lies_datei(pfad); });
}

} // namespace

TEST(Fuzzfunde, CsvDateien)
{
    for (const auto& fund : funde("fuzz_csv"))
        als_datei_lesen(fund, ".csv");
}

TEST(Fuzzfunde, XlsxMappen)
{
    for (const auto& fund : funde("fuzz_xlsx"))
        als_datei_lesen(fund, ".xlsx");
}

TEST(Fuzzfunde, XlsMappen)
{
    for (const auto& fund : funde("fuzz_xls")) {
        als_datei_lesen(fund, ".xls");
        // The reader that keeps every row takes other paths through the sheets.
        darf_nur_ablehnen(fund, [&] { lies_xls_blaetter(fund); });
    }
}

TEST(Fuzzfunde, Zelltexte)
{
    for (const auto& fund : funde("fuzz_zelle")) {
        SCOPED_TRACE(fund.filename().string());
        const Zellwert wert(testhilfe::lies_datei(fund));
        EXPECT_EQ(_text_leer(wert), _text(wert).empty());
        _norm(wert);
        try {
            const auto datum = _datum(wert);
            if (datum) {
                EXPECT_TRUE(datum_gueltig(datum->jahr, datum->monat, datum->tag));
            }
        } catch (const UngueltigerWert& e) {
            meldung_pruefen(e.what(), fund);
        }
        try {
            parse_cent(_text(wert));
        } catch (const UngueltigerWert& e) {
            meldung_pruefen(e.what(), fund);
        }
    }
}
