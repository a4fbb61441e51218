// Reading legacy Excel workbooks: every cell of workbooks written by xlwt and by LibreOffice
// against Debian's xlrd, fixed expectations for the cases that matter, and damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "testhilfe.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/importer/xls.hpp"

using namespace vardelo;
using testhilfe::testdaten;

namespace {

std::filesystem::path fixture(const std::string& name) { return testdaten("xls/" + name); }

// xlrd's view of a workbook as JSON: per sheet its name and rows, trailing empty cells and rows
// dropped; dates also as ISO text computed by Python's own calendar, to the millisecond.
const char* const XLRD_AUSGABE = R"PY(
import datetime, json, sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
basis = datetime.datetime(1904, 1, 1) if b.datemode else datetime.datetime(1899, 12, 30)
blaetter = []
for s in b.sheets():
    zeilen = []
    for r in range(s.nrows):
        zellen = []
        for c in s.row(r):
            if c.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                zellen.append(None)
            elif c.ctype == xlrd.XL_CELL_TEXT:
                zellen.append({"t": "text", "v": c.value})
            elif c.ctype == xlrd.XL_CELL_NUMBER:
                zellen.append({"t": "zahl", "v": c.value})
            elif c.ctype == xlrd.XL_CELL_DATE:
                # In Excel's resolution of milliseconds.
                tag = int(c.value // 1)
                ms = round((c.value - tag) * 86400000)
                iso = (basis + datetime.timedelta(days=tag, milliseconds=ms)).isoformat()
                zellen.append({"t": "datum", "v": c.value, "iso": iso})
            elif c.ctype == xlrd.XL_CELL_BOOLEAN:
                zellen.append({"t": "bool", "v": bool(c.value)})
            else:
                zellen.append({"t": "fehler", "v": xlrd.error_text_from_code[c.value]})
        while zellen and zellen[-1] is None:
            zellen.pop()
        zeilen.append(zellen)
    while zeilen and not zeilen[-1]:
        zeilen.pop()
    blaetter.append({"name": s.name.strip(), "zeilen": zeilen})
print(json.dumps({"datemode": b.datemode, "blaetter": blaetter}))
)PY";

// Runs the script above with the workbook's path as its argument and parses what it prints.
// Throwing on a bad exit status names the workbook in the failure; otherwise half-written output
// would first show up as a JSON syntax error.
nlohmann::json xlrd_lesen(const std::filesystem::path& pfad)
{
    std::string ausgabe;
    const int status = testhilfe::python(XLRD_AUSGABE, {pfad.string()}, &ausgabe);
    if (status != 0)
        throw std::runtime_error("xlrd konnte " + pfad.string() + " nicht lesen");
    return nlohmann::json::parse(ausgabe);
}

// Names the kind as well as the text, because a failed comparison is often one of type only: the
// text "42" and the number 42 would otherwise look the same in the message.
std::string beschreibung(const Zellwert& w)
{
    // Indexed by the variant's position, so the order must match the alternatives of Zellwert one
    // for one. A new alternative there needs an entry at the same place here, or the index points
    // at the wrong name or past the end.
    static const char* const arten[] = {"null",  "text",      "ganz",   "bruch",
                                        "bool",  "datum",     "datumzeit", "uhrzeit"};
    return std::string(arten[w.index()]) + " " + text_form(w);
}

// One cell of ours against xlrd's.
void zelle_vergleichen(const Zellwert& unser, const nlohmann::json& xlrd, const std::string& ort,
                       bool system1904)
{
    // The trace is attached to every failure below in this function, so the single checks need no
    // message of their own.
    SCOPED_TRACE(ort + ": wir " + beschreibung(unser) + ", xlrd " + xlrd.dump());
    // The script writes null for empty and blank cells alike. This has to come first, because a
    // null has no "t" to look up.
    if (xlrd.is_null()) {
        EXPECT_TRUE(ist_null(unser));
        return;
    }
    const std::string art = xlrd["t"];
    if (art == "text") {
        // ASSERT leaves only this function. A cell of the wrong type is thus reported without
        // std::get throwing, and the caller goes on with the next cell.
        ASSERT_TRUE(std::holds_alternative<std::string>(unser));
        EXPECT_EQ(std::get<std::string>(unser), xlrd["v"].get<std::string>());
    } else if (art == "fehler") {
        // An error cell is expected as plain text: xlrd's code is turned into its name by the
        // script, for example "#DIV/0!", and our cell must hold that same string.
        ASSERT_TRUE(std::holds_alternative<std::string>(unser));
        EXPECT_EQ(std::get<std::string>(unser), xlrd["v"].get<std::string>());
    } else if (art == "bool") {
        ASSERT_TRUE(std::holds_alternative<bool>(unser));
        EXPECT_EQ(std::get<bool>(unser), xlrd["v"].get<bool>());
    } else if (art == "zahl" || (art == "datum" && !std::holds_alternative<DatumZeit>(unser) &&
                                 !std::holds_alternative<Uhrzeit>(unser))) {
        // Numbers; and elapsed times, which xlrd counts as dates and we keep as numbers.
        const double x = xlrd["v"];
        // xlrd knows only doubles, so the whole number is widened for the comparison: our 42 must
        // equal its 42.0. The second check keeps a fraction from having been cut off on the way.
        if (std::holds_alternative<std::int64_t>(unser)) {
            EXPECT_EQ(static_cast<double>(std::get<std::int64_t>(unser)), x);
            EXPECT_EQ(x, std::floor(x));
        } else {
            // The counterpart for doubles: the value must match to the last bit, and it must have
            // had a reason not to be an integer. 12.5 passes because of its fraction; 42.0 held as
            // a double fails. Beyond 2^53, where doubles no longer hold every whole number, a
            // whole value may stay a double.
            ASSERT_TRUE(std::holds_alternative<double>(unser));
            EXPECT_EQ(std::get<double>(unser), x);
            EXPECT_TRUE(x != std::floor(x) || std::fabs(x) > 9007199254740992.0);
        }
    } else if (art == "datum") {
        const std::string iso = xlrd["iso"];
        // A bare time has day number 0, so the script's ISO text carries the base date of the
        // workbook's date system. The first 11 characters are that date with its "T", and the time
        // starts at offset 11: "1899-12-30T13:45:30" splits into the 1899 base and "13:45:30".
        if (std::holds_alternative<Uhrzeit>(unser)) {
            EXPECT_EQ(iso.substr(0, 11), system1904 ? "1904-01-01T" : "1899-12-30T");
            EXPECT_EQ(uhrzeit_text(std::get<Uhrzeit>(unser)), iso.substr(11));
        } else {
            // Only a DatumZeit gets here; a date that we hold as neither DatumZeit nor Uhrzeit
            // went into the number branch above. Python's isoformat leaves out a zero fraction and
            // otherwise writes six digits, and our text has to follow the same form.
            EXPECT_EQ(datumzeit_text(std::get<DatumZeit>(unser), 'T'), iso);
        }
    } else {
        // The script writes five tags and all are handled above, so this reports a script and a
        // comparison that have drifted apart.
        ADD_FAILURE() << "unbekannte Art " << art;
    }
}

// Works from the outside in: sheet count, names, row counts, cell counts, then cells. The counts
// are asserted rather than expected, because the loops below index both sides with the same
// number.
void mit_xlrd_vergleichen(const std::string& name)
{
    SCOPED_TRACE(name);
    const auto blaetter = lies_xls_blaetter(fixture(name));
    const auto xlrd = xlrd_lesen(fixture(name));
    const bool system1904 = xlrd["datemode"] == 1;
    ASSERT_EQ(blaetter.size(), xlrd["blaetter"].size());
    for (std::size_t b = 0; b < blaetter.size(); ++b) {
        const auto& erwartet = xlrd["blaetter"][b];
        EXPECT_EQ(blaetter[b].name, erwartet["name"].get<std::string>());
        const auto& zeilen = erwartet["zeilen"];
        // The script drops empty cells and rows at the end, so equal counts here also require our
        // reader not to hand on trailing blanks.
        ASSERT_EQ(blaetter[b].zeilen.size(), zeilen.size()) << blaetter[b].name;
        for (std::size_t z = 0; z < zeilen.size(); ++z) {
            const Zeile& unsere = blaetter[b].zeilen[z];
            ASSERT_EQ(unsere.size(), zeilen[z].size())
                << blaetter[b].name << " Zeile " << z + 1;
            for (std::size_t s = 0; s < unsere.size(); ++s)
                zelle_vergleichen(unsere[s], zeilen[z][s],
                                  fmt::format("{} Zeile {} Spalte {}", blaetter[b].name, z + 1,
                                              s + 1),
                                  system1904);
        }
    }
}

// Treats a place beyond the last row or the last cell as an empty cell, since rows end with their
// last value. A sheet that does not exist is an error, though, and at() throws. The result refers
// into blaetter and is valid only as long as that is.
const Zellwert& zelle(const std::vector<Blatt>& blaetter, std::size_t blatt, std::size_t zeile,
                      std::size_t spalte)
{
    // Static because a reference to it is returned; a local value would be gone by the time the
    // caller compares it.
    static const Zellwert leer;
    const auto& zeilen = blaetter.at(blatt).zeilen;
    if (zeile >= zeilen.size() || spalte >= zeilen[zeile].size())
        return leer;
    return zeilen[zeile][spalte];
}

// The last argument counts microseconds: dz(2024, 3, 5, 10, 0, 0, 250000) is a quarter of a second
// past ten. With the defaults it is midnight, which is how a pure date is expected from the
// reader.
DatumZeit dz(int j, int m, int t, int h = 0, int min = 0, int s = 0, int us = 0)
{
    return DatumZeit{Datum{j, m, t}, Uhrzeit{h, min, s, us}};
}

std::string wiederholt(const std::string& teil, int mal)
{
    std::string s;
    for (int i = 0; i < mal; ++i)
        s += teil;
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Every cell against xlrd

class XlsGegenXlrd : public ::testing::TestWithParam<std::string> {};

// Runs once per name in the list below, so that a mismatch in one workbook neither hides nor stops
// the others.
TEST_P(XlsGegenXlrd, JedeZelleWieXlrd) { mit_xlrd_vergleichen(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Fixtures, XlsGegenXlrd,
                         ::testing::Values("xlwt_werte.xls", "xlwt_1904.xls", "lo_werte.xls",
                                           "lo_1904.xls", "lo_vodafone.xls", "biff5_werte.xls",
                                           "biff5_1904.xls", "biff5_rueckwaerts.xls",
                                           "biff5_mini_rueckwaerts.xls"));

// ---------------------------------------------------------------------------------------------
// Fixed expectations

struct Erwartung {
    const char* datei;
    std::size_t blatt, zeile, spalte;  // counted from 0
    Zellwert wert;
};

// Checks against written-down values, which also pins what the comparison with xlrd leaves open,
// such as whether an elapsed time arrives as a number or as a date.
TEST(Xls, ZellenWieErwartet)
{
    // 34 characters times 300 make 10,200, more than one BIFF record can hold, so the text has to
    // be put together again from several records. The umlauts show whether the characters survive
    // the joins.
    const std::string lang_umlaute = wiederholt("Prämienübersicht für Händler ÄÖÜß ", 300);
    std::string lang_ascii;
    // 13 characters times 900 make 11,700, again longer than a record. The running numbers make a
    // lost or doubled piece visible at the place where it happened.
    for (int i = 0; i < 900; ++i)
        lang_ascii += fmt::format("Zeile {:05d}; ", i);

    // Comparing two variants compares the alternative before the value, so the type written here
    // counts: std::int64_t{42} does not equal 42.0. That is why texts are spelled as std::string
    // and whole numbers as std::int64_t.
    const std::vector<Erwartung> erwartungen = {
        {"xlwt_werte.xls", 0, 1, 0, std::string("Müller & Söhne – Straße")},
        {"xlwt_werte.xls", 0, 1, 1, std::int64_t{42}},
        {"xlwt_werte.xls", 0, 1, 2, 12.5},
        {"xlwt_werte.xls", 0, 1, 3, true},
        {"xlwt_werte.xls", 0, 1, 4, dz(2024, 3, 5)},
        {"xlwt_werte.xls", 0, 1, 5, dz(2024, 3, 5, 10, 0, 7)},
        {"xlwt_werte.xls", 0, 1, 6, Uhrzeit{13, 45, 30, 0}},
        {"xlwt_werte.xls", 0, 1, 7, 1234.56},
        {"xlwt_werte.xls", 0, 2, 1, Zellwert{}},  // gap inside the row
        {"xlwt_werte.xls", 0, 2, 2, Zellwert{}},  // blank formatted cell
        {"xlwt_werte.xls", 0, 2, 3, false},
        {"xlwt_werte.xls", 0, 2, 5, std::int64_t{4915112345678}},
        {"xlwt_werte.xls", 0, 2, 7, -0.1},
        {"xlwt_werte.xls", 0, 5, 1, std::string("#DIV/0!")},
        {"xlwt_werte.xls", 0, 5, 2, std::string("#N/A")},
        {"xlwt_werte.xls", 0, 5, 3, std::string("#VALUE!")},
        {"xlwt_werte.xls", 0, 5, 4, std::int64_t{1099511627776}},
        {"xlwt_werte.xls", 0, 5, 5, 0.30000000000000004},
        {"xlwt_werte.xls", 0, 5, 6, 36.5},  // elapsed time [h]:mm:ss stays a number
        {"xlwt_werte.xls", 0, 5, 7, dz(2026, 12, 1)},
        {"xlwt_werte.xls", 0, 6, 1, std::int64_t{-7}},
        {"xlwt_werte.xls", 0, 6, 2, 1e-300},
        {"xlwt_werte.xls", 0, 6, 3, 123456789.125},
        {"xlwt_werte.xls", 1, 0, 0, std::string("Ä")},
        {"xlwt_werte.xls", 1, 3, 2, std::string("unten rechts")},
        {"xlwt_1904.xls", 0, 1, 0, dz(2024, 3, 5)},
        {"xlwt_1904.xls", 0, 1, 1, dz(2023, 3, 15, 18)},
        {"xlwt_1904.xls", 0, 2, 0, dz(1904, 1, 1)},
        {"xlwt_1904.xls", 0, 2, 1, dz(2023, 3, 15, 18)},
        {"lo_1904.xls", 0, 1, 0, dz(2024, 3, 5)},
        {"lo_1904.xls", 0, 1, 1, dz(2024, 3, 5, 10, 30)},
        {"lo_werte.xls", 0, 1, 1, std::int64_t{84}},  // =A2*2 with its stored result
        {"lo_werte.xls", 0, 1, 2, std::string("Abcä")},  // text result in a STRING record
        {"lo_werte.xls", 0, 1, 3, true},
        {"lo_werte.xls", 0, 1, 4, std::string("#DIV/0!")},
        {"lo_werte.xls", 0, 1, 5, std::string()},
        {"lo_werte.xls", 0, 1, 6, 41.5},
        {"lo_werte.xls", 0, 2, 1, std::int64_t{5}},
        {"lo_werte.xls", 0, 2, 2, std::string("2.50")},
        {"lo_werte.xls", 0, 2, 4, std::string("#N/A")},
        {"lo_werte.xls", 0, 3, 2, std::string("Nr. -3")},
        {"lo_werte.xls", 0, 3, 3, false},
        {"lo_werte.xls", 1, 1, 0, lang_umlaute},  // shared string over CONTINUE records
        {"lo_werte.xls", 1, 1, 1, std::string("danach")},
        {"lo_werte.xls", 1, 2, 0, lang_ascii},
        {"lo_werte.xls", 1, 2, 2, std::string("Ende ü")},
        {"lo_werte.xls", 1, 398, 0, std::string("Eintrag 399 – Größe 1197")},
        {"lo_werte.xls", 1, 398, 1, 598.5},
        {"lo_werte.xls", 2, 1, 0, dz(2024, 3, 5)},
        {"lo_werte.xls", 2, 1, 1, dz(2024, 3, 5, 10)},
        {"lo_werte.xls", 2, 1, 2, dz(2024, 3, 5, 10, 0, 0, 250000)},
        {"lo_werte.xls", 2, 1, 3, Uhrzeit{8, 30, 0, 0}},
        {"lo_werte.xls", 2, 1, 4, dz(2023, 3, 15, 18)},
        {"lo_werte.xls", 2, 2, 1, dz(2000, 2, 29, 23, 59, 59)},
        {"lo_werte.xls", 2, 2, 4, std::int64_t{45366}},
        {"lo_werte.xls", 2, 4, 3, true},
        {"lo_vodafone.xls", 0, 2, 10, std::string("Prämie in EUR")},
        {"lo_vodafone.xls", 0, 3, 1, std::int64_t{12345}},
        {"lo_vodafone.xls", 0, 3, 2, dz(2026, 10, 5)},
        {"lo_vodafone.xls", 0, 3, 10, 120.5},
        {"lo_vodafone.xls", 0, 4, 1, std::string("012345")},
        {"lo_vodafone.xls", 0, 4, 4, std::int64_t{4915112345679}},
        {"lo_vodafone.xls", 0, 4, 10, std::int64_t{0}},
        {"lo_vodafone.xls", 0, 5, 2, dz(2026, 10, 7, 14, 30)},
        {"lo_vodafone.xls", 0, 7, 10, 84.75},
        {"lo_vodafone.xls", 2, 3, 0, std::string("Lauf 2")},
        {"biff5_werte.xls", 0, 0, 0, std::string("Händler")},
        {"biff5_werte.xls", 0, 1, 0, std::string("Müller – 5 €")},
        {"biff5_werte.xls", 0, 1, 1, 19.99},
        {"biff5_werte.xls", 0, 1, 2, dz(2024, 3, 5)},
        {"biff5_werte.xls", 0, 1, 3, true},
        {"biff5_werte.xls", 0, 2, 1, std::int64_t{7}},
        {"biff5_werte.xls", 0, 2, 2, dz(2024, 3, 5, 12)},
        {"biff5_werte.xls", 0, 3, 1, 39.98},
        {"biff5_werte.xls", 0, 3, 2, std::string("xö")},
        {"biff5_werte.xls", 0, 3, 3, std::string("#DIV/0!")},
        {"biff5_werte.xls", 1, 2, 1, std::string("ß")},
        {"biff5_werte.xls", 0, 4, 1, 1.5},
        {"biff5_werte.xls", 0, 4, 2, std::int64_t{2}},
        {"biff5_werte.xls", 0, 4, 3, 12.34},
        {"biff5_werte.xls", 0, 5, 0, dz(2023, 3, 15)},
        {"biff5_1904.xls", 0, 0, 0, std::string("Größe")},
        {"biff5_1904.xls", 0, 1, 0, dz(2024, 3, 5)},
    };
    // Keeps what was read per file, so that the many expectations for one workbook parse it only
    // once.
    std::map<std::string, std::vector<Blatt>> gelesen;
    for (const auto& e : erwartungen) {
        // Asks with count() first, since operator[] would itself create an empty entry and the
        // file would then look as if it had been read.
        if (!gelesen.count(e.datei))
            gelesen[e.datei] = lies_xls_blaetter(fixture(e.datei));
        const Zellwert& wert = zelle(gelesen[e.datei], e.blatt, e.zeile, e.spalte);
        // Row and column are shown counted from 1, as a spreadsheet shows them; the sheet stays
        // counted from 0, as in the table above.
        EXPECT_EQ(wert, e.wert) << e.datei << " Blatt " << e.blatt << " Zeile " << e.zeile + 1
                                << " Spalte " << e.spalte + 1 << ": " << beschreibung(wert)
                                << " statt " << beschreibung(e.wert);
    }
}

// Pins the shape of what is delivered rather than the values: gaps between rows are kept, so that
// index 3 is always row 4 of the sheet, while blanks at the end of a row or sheet disappear.
TEST(Xls, BlaetterInMappenfolgeMitGetrimmtenNamenUndZeilenAbZeileEins)
{
    const auto werte = lies_xls_blaetter(fixture("xlwt_werte.xls"));
    ASSERT_EQ(werte.size(), 3u);
    EXPECT_EQ(werte[0].name, "Werte");
    EXPECT_EQ(werte[1].name, "Zweites Blatt");
    EXPECT_EQ(werte[2].name, "Leer");
    // Rows 4 and 5 are missing in the file and arrive empty; row 8 holds only blank cells and
    // a row of only blanks at the end is not handed on.
    ASSERT_EQ(werte[0].zeilen.size(), 7u);
    EXPECT_TRUE(werte[0].zeilen[3].empty());
    EXPECT_TRUE(werte[0].zeilen[4].empty());
    // Row 7 ends with its last value even though blank cells follow.
    EXPECT_EQ(werte[0].zeilen[6].size(), 4u);
    // Sheet 2 starts with row 1, its last cell is C4.
    ASSERT_EQ(werte[1].zeilen.size(), 4u);
    // C4 is the third column of the fourth row, hence three cells at index 3, the first ones being
    // there only to keep C in its place.
    EXPECT_EQ(werte[1].zeilen[3].size(), 3u);
    EXPECT_TRUE(werte[2].zeilen.empty());

    const auto vodafone = lies_xls_blaetter(fixture("lo_vodafone.xls"));
    ASSERT_EQ(vodafone.size(), 3u);
    EXPECT_EQ(vodafone[0].name, "All");
    EXPECT_EQ(vodafone[1].name, "Lauf 1");
    EXPECT_EQ(vodafone[2].name, "Lauf 2");
    EXPECT_EQ(vodafone[0].zeilen[0].at(0), Zellwert(std::string("Euronics Provisionsabrechnung")));
    EXPECT_TRUE(vodafone[0].zeilen[1].empty());
}

// A target that declines rows after a number of them.
class Abbrecher : public ZeilenZiel {
public:
    // The row that brings the count to hoechstens is still recorded but answered with false. With
    // 2, the first row gives 1 < 2 and goes on, the second gives 2 < 2 and stops. With 0 or 1 the
    // very first row is declined.
    explicit Abbrecher(std::size_t hoechstens) : hoechstens_(hoechstens) {}
    std::vector<std::string> ereignisse;
    void blatt_beginn(const std::string& name) override
    {
        ereignisse.push_back("beginn " + name);
        // Counting starts afresh with the sheet, so declining in one sheet has no effect on how
        // many rows the next may deliver.
        gesehen_ = 0;
    }
    bool zeile(Zeile& zellen) override
    {
        // Notes only the number of cells. That is enough to tell an empty row ("zeile 0") from a
        // filled one.
        ereignisse.push_back(fmt::format("zeile {}", zellen.size()));
        return ++gesehen_ < hoechstens_;
    }
    void blatt_ende() override { ereignisse.push_back("ende"); }

private:
    std::size_t hoechstens_;
    std::size_t gesehen_ = 0;
};

// Declining a row must end only the sheet it belongs to: its blatt_ende still comes, and the
// following sheets begin as usual.
TEST(Xls, AbgelehnteZeileUeberspringtDenRestDesBlattes)
{
    Abbrecher ziel(2);
    _lies_xls(fixture("xlwt_werte.xls"), ziel);
    // Two rows from each sheet that has them. The second row of "Zweites Blatt" is empty and
    // counts like any other, and "Leer" has a beginning and an end with nothing between.
    const std::vector<std::string> erwartet = {"beginn Werte", "zeile 8",  "zeile 8",
                                               "ende",         "beginn Zweites Blatt",
                                               "zeile 1",      "zeile 0", "ende",
                                               "beginn Leer",  "ende"};
    EXPECT_EQ(ziel.ereignisse, erwartet);

    // Declined on an empty row that stands before a later row.
    Abbrecher leerzeile(4);
    _lies_xls(fixture("xlwt_werte.xls"), leerzeile);
    // In "Werte" rows 1 to 3 are filled and the empty row 4 is declined, so the empty row 5 must
    // not follow: one. "Zweites Blatt" brings its empty rows 2 and 3 before its fourth row: two
    // more. Going on after the refusal would give 4.
    EXPECT_EQ(std::count(leerzeile.ereignisse.begin(), leerzeile.ereignisse.end(), "zeile 0"), 3);
}

TEST(Xls, VerbunddateiMitSektorenVon4096Bytes)
{
    // The same workbook stream in files with 4096-byte sectors (version 4), once in the mini
    // stream and once in ordinary sectors.  (xlrd misplaces the sectors of such files; Python's
    // olefile reads them.)
    const auto erwartet = lies_xls_blaetter(fixture("biff5_werte.xls"));
    // Both files are held against the 512-byte fixture's result, so the sector size and the place
    // of the stream must make no difference to names or rows.
    for (const char* name : {"biff5_sektor4096.xls", "biff5_gross_sektor4096.xls"}) {
        const auto blaetter = lies_xls_blaetter(fixture(name));
        ASSERT_EQ(blaetter.size(), erwartet.size()) << name;
        for (std::size_t b = 0; b < blaetter.size(); ++b) {
            EXPECT_EQ(blaetter[b].name, erwartet[b].name);
            EXPECT_EQ(blaetter[b].zeilen, erwartet[b].zeilen) << name;
        }
    }
}

TEST(Xls, ZellenAusserDerZeilenfolgeWerdenGeordnet)
{
    // Written with the rows in the order 3, 1, 2 within the sheet.
    const auto blaetter = lies_xls_blaetter(fixture("biff5_ungeordnet.xls"));
    ASSERT_EQ(blaetter.size(), 1u);
    ASSERT_EQ(blaetter[0].zeilen.size(), 3u);
    EXPECT_EQ(blaetter[0].zeilen[0], (Zeile{std::string("eins"), std::int64_t{1}}));
    // The gap in A2 must still be there after sorting, as a null in front of "zwei".
    EXPECT_EQ(blaetter[0].zeilen[1], (Zeile{Zellwert{}, std::string("zwei")}));
    EXPECT_EQ(blaetter[0].zeilen[2], (Zeile{std::string("drei")}));
    mit_xlrd_vergleichen("biff5_ungeordnet.xls");
}

// ---------------------------------------------------------------------------------------------
// Files that are not read

namespace {

// Returns the message as text so that tests can compare it directly. Only LeseFehler is caught; an
// exception of another type goes through and fails the test. The fixed text at the end matches
// none of the expected messages, so a file read by mistake shows up as such.
std::string fehlermeldung(const std::filesystem::path& pfad)
{
    try {
        lies_xls_blaetter(pfad);
    } catch (const LeseFehler& e) {
        return e.what();
    }
    return "(kein Fehler)";
}

} // namespace

// Files that are something else, or nothing at all, must be told apart by their first bytes, since
// all of them carry the ending .xls.
TEST(Xls, FremdeUndFehlendeDateienGebenKlareMeldungen)
{
    testhilfe::TempOrdner tmp;
    struct Fall {
        std::string name, inhalt, meldung;
    };
    // The explicit length of 8 is needed for "alt.xls": its content has zero bytes, and a string
    // built from the bare literal would end at the first of them.
    const std::vector<Fall> faelle = {
        {"neu.xls", std::string("PK\x03\x04", 4) + std::string(100, 'x'),
         "Die Datei „neu.xls“ ist keine Excel-97-2003-Arbeitsmappe, sondern eine Arbeitsmappe im "
         "neueren Format."},
        {"web.xls", "<html><body><table><tr><td>1</td></tr></table></body></html>",
         "Die Datei „web.xls“ ist keine Excel-Arbeitsmappe, sondern eine Web- oder XML-Seite"},
        {"alt.xls", std::string("\x09\x04\x06\x00\x00\x00\x10\x00", 8),
         "Die Datei „alt.xls“ ist im Format einer Excel-Version vor Excel 5.0 gespeichert"},
        {"leer.xls", "", "Die Datei „leer.xls“ ist keine Excel-Arbeitsmappe (.xls)."},
    };
    for (const auto& f : faelle) {
        testhilfe::schreibe_datei(tmp / f.name, f.inhalt);
        // rfind with position 0 looks at the start only, so this tests for a prefix. The messages
        // may go on after the part written above, for instance with advice.
        EXPECT_EQ(fehlermeldung(tmp / f.name).rfind(f.meldung, 0), 0u)
            << fehlermeldung(tmp / f.name);
    }
    // This file is never created in the folder. Here the whole message is compared.
    EXPECT_EQ(fehlermeldung(tmp / "fehlt.xls"), "Die Datei „fehlt.xls“ kann nicht geöffnet werden.");
}

// ---------------------------------------------------------------------------------------------
// Damaged files: a clear error, never a crash, a hang or unbounded memory

namespace {

// Copies instead of casting a pointer, because the offsets need not be aligned for a 32-bit value.
// The bytes are taken in the machine's own order, so it must be little-endian like the file
// format. Four bytes have to be present from pos on.
std::uint32_t lies32(const std::string& b, std::size_t pos)
{
    std::uint32_t x;
    std::memcpy(&x, b.data() + pos, 4);
    return x;
}

// Overwrites in place and leaves the length alone, so offsets worked out beforehand on the intact
// bytes still hold in the damaged copy.
void schreibe32(std::string& b, std::size_t pos, std::uint32_t x) { std::memcpy(&b[pos], &x, 4); }
void schreibe16(std::string& b, std::size_t pos, std::uint16_t x) { std::memcpy(&b[pos], &x, 2); }

// Offsets inside a compound file with 512-byte sectors, as the tests need them.
struct Aufbau {
    // The intact file. The tests damage copies of it and keep asking this one for offsets, so that
    // an earlier change cannot lead the search astray.
    std::string bytes;
    // The header fills the first 512 bytes, so sector 0 starts at 512 and sector 3 at 2048.
    std::size_t sektor_offset(std::uint32_t s) const { return (s + 1) * 512u; }
    // Finds where the follow-up number of sector s is stored. For s = 130 the header's second FAT
    // sector is taken (130 / 128 = 1, listed at 0x50), and in it entry 2, 8 bytes from its start.
    // This holds for sectors whose FAT sector is listed in the header itself, which is enough for
    // small fixtures.
    std::size_t fat_eintrag(std::uint32_t s) const
    {
        // The FAT sectors as listed in the header; 128 entries each.
        return sektor_offset(lies32(bytes, 0x4C + 4 * (s / 128))) + 4 * (s % 128);
    }
    // Looks through the four 128-byte entries of the first directory sector and returns the start
    // sector of the workbook's stream. The fixture must have its "Workbook" entry in that first
    // sector; if it is not there, throwing ends the test instead of damaging some other place.
    std::uint32_t workbook_start() const
    {
        const std::size_t verzeichnis = sektor_offset(lies32(bytes, 0x30));
        // Directory names are stored as UTF-16, so the comparison covers 16 bytes for the 8
        // letters.
        const std::u16string name = u"Workbook";
        for (std::size_t e = verzeichnis; e + 128 <= verzeichnis + 512; e += 128)
            if (std::memcmp(bytes.data() + e, name.data(), name.size() * 2) == 0)
                return lies32(bytes, e + 0x74);
        throw std::runtime_error("kein Workbook-Eintrag");
    }
    // Offset in the file of a byte pattern that occurs once.
    std::size_t finde(const std::string& muster) const
    {
        // Searches once more from the next byte on. A pattern found twice could mean a damage set
        // in the wrong record, so that counts as a failure just like a pattern not found.
        const std::size_t pos = bytes.find(muster);
        if (pos == std::string::npos || bytes.find(muster, pos + 1) != std::string::npos)
            throw std::runtime_error("Muster nicht eindeutig");
        return pos;
    }
};

// Reads a mutated copy; returns the error message, or "" when the file was read.
std::string lesen_versuchen(const testhilfe::TempOrdner& tmp, const std::string& bytes,
                            std::vector<Blatt>* blaetter = nullptr)
{
    // The fixed name matters: the expected messages quote „kaputt.xls“. Each call overwrites the
    // file of the one before.
    testhilfe::schreibe_datei(tmp / "kaputt.xls", bytes);
    try {
        auto gelesen = lies_xls_blaetter(tmp / "kaputt.xls");
        // Callers that care only about the message pass no vector. On an error the vector stays as
        // it was.
        if (blaetter)
            *blaetter = std::move(gelesen);
        return "";
    } catch (const LeseFehler& e) {
        // These two types are the errors a damaged file may lead to: one for its structure, the
        // other for a value such as a date outside the calendar. Anything else leaves the
        // function, and the test with random bytes depends on that.
        return e.what();
    } catch (const UngueltigerWert& e) {
        return e.what();
    }
}

} // namespace

// A cut file must either be refused or be read completely; rows quietly missing at the end would
// be the worst outcome.
TEST(XlsBeschaedigt, AbgeschnitteneDateien)
{
    testhilfe::TempOrdner tmp;
    for (const char* name :
         {"xlwt_werte.xls", "lo_werte.xls", "biff5_werte.xls", "biff5_rueckwaerts.xls"}) {
        const std::string voll = testhilfe::lies_datei(fixture(name));
        const auto richtig = lies_xls_blaetter(fixture(name));
        // The lengths lie around the edges of the 512-byte header and of the first sector, then at
        // parts of the file, and finally just before its end.
        for (std::size_t laenge : {std::size_t{7}, std::size_t{100}, std::size_t{511},
                                   std::size_t{512}, std::size_t{513}, std::size_t{1024},
                                   voll.size() / 3, voll.size() / 2, voll.size() - 600,
                                   voll.size() - 513, voll.size() - 1}) {
            SCOPED_TRACE(fmt::format("{} auf {} Bytes", name, laenge));
            std::vector<Blatt> blaetter;
            const std::string meldung = lesen_versuchen(tmp, voll.substr(0, laenge), &blaetter);
            // With half the file gone an error is required. For the longer pieces it depends on
            // what stood at the end, so both outcomes are allowed and checked below.
            if (laenge <= voll.size() / 2) {
                EXPECT_NE(meldung, "");
            }
            if (meldung.empty()) {
                // Only unused space was cut off: then everything must have been read.
                ASSERT_EQ(blaetter.size(), richtig.size());
                for (std::size_t b = 0; b < richtig.size(); ++b)
                    EXPECT_EQ(blaetter[b].zeilen, richtig[b].zeilen);
            } else {
                EXPECT_EQ(meldung.rfind(fmt::format("Die Datei „kaputt.xls“ ist"), 0), 0u)
                    << meldung;
            }
        }
    }
}

// Sets one damage at a time in a workbook that is otherwise intact and asks for the message that
// belongs to it, so that a check cannot be lost unnoticed behind another that happens to fail as
// well.
TEST(XlsBeschaedigt, GezielteSchaeden)
{
    testhilfe::TempOrdner tmp;
    Aufbau a{testhilfe::lies_datei(fixture("xlwt_werte.xls"))};
    const std::uint32_t start = a.workbook_start();
    // The shared-string table: type 0x00FC, then its length, the count of uses and of texts.
    const std::size_t sst = a.finde(std::string("\xFC\x00\xA5\x00", 4));
    // The record's type and length take 4 bytes and the count of uses another 4, so the number of
    // texts is at offset 8. A small number confirms that the pattern hit the table and not some
    // other bytes.
    ASSERT_LT(lies32(a.bytes, sst + 8), 100u);

    // The function gets the bytes of a fresh copy and changes them in place; the message is
    // searched for as a part, wherever it stands in the text.
    struct Fall {
        const char* was;
        std::function<void(std::string&)> schaden;
        const char* meldung;  // part of the expected message; "" when the file is still read
    };
    // The functions capture a, start and sst by reference and run in the loop below, while these
    // are still alive. The first case makes the chain run start, start + 1, start again. In the
    // case of the moved column, 300 is counted from 0 and is therefore reported as column 301.
    const std::vector<Fall> faelle = {
        {"FAT-Schleife", [&](std::string& b) { schreibe32(b, a.fat_eintrag(start + 1), start); },
         "Schleife"},
        {"FAT-Selbstverweis",
         [&](std::string& b) { schreibe32(b, a.fat_eintrag(lies32(b, 0x30)), lies32(b, 0x30)); },
         "Schleife"},
        {"Sektor hinter dem Dateiende",
         [&](std::string& b) { schreibe32(b, a.fat_eintrag(start), 100); },
         "hinter dem Dateiende"},
        {"Sektor außerhalb der FAT",
         [&](std::string& b) { schreibe32(b, a.fat_eintrag(start), 100000); },
         "außerhalb der Tabelle"},
        {"FAT-Sektor hinter dem Dateiende", [](std::string& b) { schreibe32(b, 0x4C, 5000); },
         "hinter dem Dateiende"},
        {"zu viele FAT-Sektoren", [](std::string& b) { schreibe32(b, 0x2C, 0x7FFFFFFF); },
         "Anzahl von FAT-Sektoren"},
        {"Verzeichnis-Schleife",
         [&](std::string& b) {
             // Entries are 128 bytes long, so entry 1 begins 128 bytes after the root. Its name
             // has to go as well: a search that found "Workbook" there could end before it follows
             // the loop.
             const std::size_t verzeichnis = a.sektor_offset(lies32(b, 0x30));
             schreibe32(b, verzeichnis + 0x4C, 1);        // root → entry 1
             schreibe32(b, verzeichnis + 128 + 0x44, 1);  // entry 1 → itself
             schreibe32(b, verzeichnis + 128, 0x0042);    // and not named Workbook
         },
         "Schleife"},
        {"Datenstrom größer als die Datei",
         [&](std::string& b) {
             const std::size_t verzeichnis = a.sektor_offset(lies32(b, 0x30));
             // The entry is recognised by its start sector together with type 2 for a stream, so
             // that an entry of another kind with the same number is left alone. Its size is then
             // set to almost 4 GiB.
             for (std::size_t e = verzeichnis; e < verzeichnis + 512; e += 128)
                 if (lies32(b, e + 0x74) == start && b[e + 0x42] == 2)
                     schreibe32(b, e + 0x78, 0xFFFFFFF0);
         },
         "größer als die Datei"},
        {"riesiger Strom im Mini-Strom",
         [&](std::string& b) {
             // Every stream counts as small; the workbook claims nearly 4 GiB.
             schreibe32(b, 0x38, 0xFFFFFFFF);
             // The claimed size of 0xFFFFFFF0 is below the limit of 0xFFFFFFFF set just before, so
             // the stream is looked for in the mini stream in spite of its size.
             const std::size_t verzeichnis = a.sektor_offset(lies32(b, 0x30));
             for (std::size_t e = verzeichnis; e < verzeichnis + 512; e += 128)
                 if (lies32(b, e + 0x74) == start && b[e + 0x42] == 2)
                     schreibe32(b, e + 0x78, 0xFFFFFFF0);
         },
         "ist beschädigt"},
        {"SST-Anzahl zu groß", [&](std::string& b) { schreibe32(b, sst + 8, 0xFFFFFFFF); }, ""},
        {"SST-Anzahl zu klein", [&](std::string& b) { schreibe32(b, sst + 8, 2); },
         "verweist auf den Text Nr."},
        {"Satzlänge über das Ende", [&](std::string& b) { schreibe16(b, sst + 2, 0xFFF0); },
         "über das Ende der Arbeitsmappe"},
        {"Blattposition hinter dem Ende",
         [&](std::string& b) {
             // After the record's type and length, 4 bytes in all, comes the position of the sheet
             // within the stream; that is the field overwritten here.
             const std::size_t blatt = a.finde(std::string("\x85\x00\x10\x00", 4));
             schreibe32(b, blatt + 4, 0x7FFFFFF0);
         },
         "hinter dem Ende der Arbeitsmappe"},
        {"Spalte hinter IV",
         [&](std::string& b) {
             // The boolean in D2 moves to column 301.
             schreibe16(b, a.finde(std::string("\x05\x02\x08\x00\x01\x00\x03\x00", 8)) + 6,
                        300);
         },
         "Zelle in Spalte 301 außerhalb des Blattes"},
        {"Kennwortschutz",
         [&](std::string& b) {
             // The CODEPAGE record becomes a FILEPASS record of the same length.
             const std::size_t cp = a.finde(std::string("\x42\x00\x02\x00\xB0\x04", 6));
             // One byte is enough: the record type is stored low byte first, and its high byte is
             // zero in both, so 0x0042 becomes 0x002F.
             b[cp] = 0x2F;
         },
         "ist mit einem Kennwort geschützt und kann nicht gelesen werden."},
    };
    const auto richtig = lies_xls_blaetter(fixture("xlwt_werte.xls"));
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        // A new copy per case, or the damages would add up and a later message could come from an
        // earlier case.
        std::string bytes = a.bytes;
        f.schaden(bytes);
        std::vector<Blatt> blaetter;
        const std::string meldung = lesen_versuchen(tmp, bytes, &blaetter);
        // With no expected message the rows are compared if the file was read: a text count that
        // is far too high must not change what the cells hold.
        if (std::string(f.meldung).empty()) {
            if (meldung.empty()) {
                ASSERT_EQ(blaetter.size(), richtig.size());
                EXPECT_EQ(blaetter[0].zeilen, richtig[0].zeilen);
            }
        } else {
            EXPECT_NE(meldung.find(f.meldung), std::string::npos) << meldung;
            // Besides its own reason, the message has to start with the file's name in the common
            // form, so that the user learns which file is meant.
            EXPECT_EQ(meldung.rfind("Die Datei „kaputt.xls“ ist", 0), 0u) << meldung;
        }
    }
}

TEST(XlsBeschaedigt, DifatKette)
{
    // 134 sectors: more than 109 FAT sectors may be claimed, the rest must come from the DIFAT.
    testhilfe::TempOrdner tmp;
    const std::string voll = testhilfe::lies_datei(fixture("lo_werte.xls"));
    // The count of 120 claimed below must stay possible for the size of the file; otherwise the
    // reader could object to the number itself and not get as far as the DIFAT.
    ASSERT_GT(voll.size(), 120u * 512);
    struct Fall {
        std::uint32_t difat_start;
        const char* meldung;
    };
    // The header lists 109 FAT sectors, so 11 of the claimed 120 have to come from the chain.
    // 0xFFFFFFFE marks the end of a chain, which makes it empty; 5000 starts it in a sector that
    // the file does not have.
    for (const Fall& f : {Fall{0xFFFFFFFE, "die DIFAT-Kette endet zu früh"},
                          Fall{5000, "DIFAT-Sektor 5000 liegt hinter dem Dateiende"}}) {
        std::string bytes = voll;
        schreibe32(bytes, 0x2C, 120);
        schreibe32(bytes, 0x44, f.difat_start);
        const std::string meldung = lesen_versuchen(tmp, bytes);
        EXPECT_NE(meldung.find(f.meldung), std::string::npos) << meldung;
    }
}

TEST(Xls, KennwortGeschuetzteMappeWirdAbgelehnt)
{
    EXPECT_EQ(fehlermeldung(fixture("biff5_kennwort.xls")),
              "Die Datei „biff5_kennwort.xls“ ist mit einem Kennwort geschützt und kann nicht "
              "gelesen werden. Bitte den Kennwortschutz in Excel aufheben und erneut einlesen.");
    // xlrd refuses it too.
    std::string ausgabe;
    // The script prints the exception instead of letting it end the program, so the reason arrives
    // in ausgabe. Had xlrd opened the workbook, nothing would be printed and the search for
    // "encrypted" would fail.
    testhilfe::python("import sys, xlrd\n"
                      "try:\n    xlrd.open_workbook(sys.argv[1])\nexcept Exception as e:\n"
                      "    print(e)\n",
                      {fixture("biff5_kennwort.xls").string()}, &ausgabe);
    EXPECT_NE(ausgabe.find("encrypted"), std::string::npos) << ausgabe;
}

TEST(XlsBeschaedigt, DatumAusserhalbDesKalenders)
{
    testhilfe::TempOrdner tmp;
    Aufbau a{testhilfe::lies_datei(fixture("xlwt_werte.xls"))};
    std::string bytes = a.bytes;
    // The date-time in F2 (a NUMBER record) becomes day -10,000,000.
    const std::size_t f2 = a.finde(std::string("\x03\x02\x0E\x00\x01\x00\x05\x00", 8));
    const double tage = -1e7;
    std::memcpy(&bytes[f2 + 10], &tage, 8);
    testhilfe::schreibe_datei(tmp / "kaputt.xls", bytes);
    // Caught here and not through lesen_versuchen, because the type matters: it must be
    // UngueltigerWert. A LeseFehler would leave the test and fail it.
    try {
        lies_xls_blaetter(tmp / "kaputt.xls");
        ADD_FAILURE() << "kein Fehler";
    } catch (const UngueltigerWert& e) {
        // Without a table the column is named by its letters.
        EXPECT_STREQ(e.what(), "Ungültiges Datum: Die Tageszahl -1e+07 liegt außerhalb der Jahre 1 "
                               "bis 9999. – in „kaputt.xls“, Blatt „Werte“, Zeile 2, Spalte F.");
    }
}

// Reading all entries would deliver 60 times 200, that is 12,000 cells, out of 200 stored ones. A
// small file could grow without limit that way, so the overlap itself has to be reported.
TEST(XlsBeschaedigt, UeberlappendeBlaetterWerdenNichtImmerWiederGelesen)
{
    // 60 sheet entries that all point to the same 200 cells.
    EXPECT_NE(fehlermeldung(fixture("biff5_ueberlappend.xls"))
                  .find("die Blätter der Arbeitsmappe überlappen sich"),
              std::string::npos);
}

TEST(XlsBeschaedigt, UnbekannteCodepage)
{
    testhilfe::TempOrdner tmp;
    Aufbau a{testhilfe::lies_datei(fixture("biff5_werte.xls"))};
    std::string bytes = a.bytes;
    // The number follows the 4 bytes of type and length. The pattern ends in 0x04E4, which is
    // codepage 1252; 932 takes its place.
    schreibe16(bytes, a.finde(std::string("\x42\x00\x02\x00\xE4\x04", 6)) + 4, 932);
    EXPECT_EQ(lesen_versuchen(tmp, bytes),
              "Die Datei „kaputt.xls“ verwendet die Zeichenkodierung (Codepage 932), die nicht "
              "unterstützt wird. Bitte die Datei in Excel als Arbeitsmappe (.xlsx) speichern und "
              "erneut einlesen.");
}

TEST(XlsBeschaedigt, ZufaelligVeraenderteBytes)
{
    testhilfe::TempOrdner tmp;
    // A fixed start value gives the same sequence in each run with the same standard library, so a
    // failing round can be repeated. One generator serves all files: adding a file or changing the
    // order changes the bytes drawn for those after it.
    std::mt19937 zufall(20261215);
    for (const char* name : {"xlwt_werte.xls", "lo_vodafone.xls", "biff5_werte.xls"}) {
        const std::string voll = testhilfe::lies_datei(fixture(name));
        std::uniform_int_distribution<std::size_t> stelle(0, voll.size() - 1);
        // Drawn as int and cast afterwards, since the standard does not allow the distribution for
        // character types.
        std::uniform_int_distribution<int> byte(0, 255), anzahl(1, 12);
        for (int runde = 0; runde < 400; ++runde) {
            std::string bytes = voll;
            // The number of changes is drawn once, at the start of the loop. The same place can be
            // hit twice or get its old value again, so a round may change fewer bytes than drawn.
            for (int i = anzahl(zufall); i > 0; --i)
                bytes[stelle(zufall)] = static_cast<char>(byte(zufall));
            // Any outcome but an error of another kind (or a crash) is fine.
            EXPECT_NO_THROW(lesen_versuchen(tmp, bytes)) << name << " Runde " << runde;
        }
    }
}

// Runs each kind of interference over whole workbooks and compares the copies made on arrival with
// an undisturbed reading. Anything left over from one row to the next shows up as a difference.
TEST(Xls, ZielDarfZellenWegnehmenUndAendern)
{
    // The reader keeps a row's room from row to row; a target that takes cells away, writes into
    // them or cuts the row short must not change what the next rows hold.
    struct Stoerer : ZeilenZiel {
        int art = 0;
        std::vector<Blatt> blaetter;
        void blatt_beginn(const std::string& name) override { blaetter.push_back(Blatt{name, {}}); }
        bool zeile(Zeile& zellen) override
        {
            // Must come before the interference below, otherwise the test would record its own
            // changes.
            blaetter.back().zeilen.push_back(zellen);  // a copy of what arrived
            switch (art) {
            // Moves the row's storage out and frees it at the closing brace, so the reader has to
            // cope with a row that has lost its room.
            case 0: { Zeile weg = std::move(zellen); break; }
            case 1:
                // Fills the gaps too and adds a cell beyond the end. If the reader did not clear
                // them, these texts would appear in the empty cells of the following row.
                for (auto& z : zellen)
                    z = std::string(100, 'x');
                zellen.emplace_back(std::string("angehängt"));
                break;
            // Gives back the memory as well, which clear() alone would keep.
            case 2: zellen.clear(); zellen.shrink_to_fit(); break;
            case 3:
                // On an empty row resize(1) would add a cell instead of cutting the row short, so
                // such rows are left alone.
                if (!zellen.empty())
                    zellen.resize(1);
                break;
            }
            // Going on to the end is necessary here, as the damage done to one row could only be
            // seen in those after it.
            return true;
        }
        void blatt_ende() override {}
    };
    for (const std::string name : {"xlwt_werte.xls", "lo_werte.xls", "biff5_werte.xls",
                                   "lo_vodafone.xls"}) {
        const auto erwartet = lies_xls_blaetter(fixture(name));
        for (int art = 0; art < 4; ++art) {
            Stoerer ziel;
            ziel.art = art;
            _lies_xls(fixture(name), ziel);
            ASSERT_EQ(ziel.blaetter.size(), erwartet.size()) << name << " " << art;
            for (std::size_t b = 0; b < erwartet.size(); ++b)
                EXPECT_EQ(ziel.blaetter[b].zeilen, erwartet[b].zeilen) << name << " Art " << art;
        }
    }
}
