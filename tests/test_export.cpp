// The dealer workbook, read back with an independent reader (openpyxl), and the file rules.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "testhilfe.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/pfad.hpp"

using namespace vardelo;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Everything the tests look at, as JSON: every stored cell with its value (the formula text for
// formula cells), type, stored result (data_only), number format and font; column widths; panes;
// page setup; and how many formulas the sheet's XML holds.
const char* LESER = R"PY(
import datetime, json, re, sys, zipfile
import openpyxl

pfad = sys.argv[1]
wb = openpyxl.load_workbook(pfad)
werte = openpyxl.load_workbook(pfad, data_only=True)
ws = wb.worksheets[0]
wv = werte.worksheets[0]

def wert(v):
    if isinstance(v, datetime.datetime):
        return {"datum": v.date().isoformat(), "zeit": v.time().isoformat()}
    return v

zellen = {}
for (zeile, spalte), c in sorted(ws._cells.items()):
    zellen[c.coordinate] = {
        "wert": wert(c.value), "typ": c.data_type, "ergebnis": wert(wv[c.coordinate].value),
        "format": c.number_format, "schrift": c.font.name, "groesse": c.font.sz, "fett": bool(c.font.b),
    }
with zipfile.ZipFile(pfad) as z:
    xml = z.read("xl/worksheets/sheet1.xml").decode("utf-8")
ps = ws.page_setup
print(json.dumps({
    "blaetter": wb.sheetnames,
    "zellen": zellen,
    "breiten": {b: ws.column_dimensions[b].width for b in "ABCDEFGHIJKLMN"},
    "fixiert": ws.freeze_panes,
    "ausrichtung": ps.orientation,
    "seitenanpassung": bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage),
    "seiten_breit": 1 if ps.fitToWidth is None else int(ps.fitToWidth),
    "seiten_hoch": 1 if ps.fitToHeight is None else int(ps.fitToHeight),
    "formeln": len(re.findall(r"<f>|<f ", xml)),
}))
)PY";

// The Python reader returns its findings as one JSON text on standard output. A failed run is
// recorded with that output but does not stop here, because gtest's fatal checks need a void
// function. json::parse then throws on text that is not JSON, which ends the calling test.
json lies_workbook(const fs::path& pfad)
{
    // LESER sees the path as sys.argv[1] and opens the file twice with openpyxl: once for formula
    // texts and once, with data_only, for the results stored beside them. openpyxl does not
    // calculate, so a result appears under "ergebnis" only if the writer stored one.
    std::string ausgabe;
    const int status = testhilfe::python(LESER, {pfad.string()}, &ausgabe);
    EXPECT_EQ(status, 0) << ausgabe;
    return json::parse(ausgabe);
}

// Builds a position from the four sort keys plus amount and provider, leaving the other text
// fields empty. The amount is in cents, so the default 1000 shows up as 10.00 euros in column K.
// Tests that need further fields set them on the returned value.
PositionsZeile position(std::string zeitraum, std::string provisionsart, std::string datum, std::int64_t reihenfolge,
                        std::int64_t betrag = 1000, std::string anbieter = "freenet")
{
    PositionsZeile p;
    p.zeitraum = std::move(zeitraum);
    p.provisionsart = std::move(provisionsart);
    p.datum = std::move(datum);
    p.reihenfolge = reihenfolge;
    p.betrag = betrag;
    p.anbieter = std::move(anbieter);
    return p;
}

// Three full positions, given out of order.
std::vector<PositionsZeile> drei_positionen()
{
    // Sorting turns the order a, b, c round to c, b, a: c has the earliest period, and b without a
    // date comes before a. The amounts add up to 12345 - 500 + 0 = 11845 cents, the 118.45 that
    // the sum checks expect.
    PositionsZeile a = position("2025-03", "Neuvertrag", "2025-03-05", 7, 12345);
    a.kennung = "4711";
    a.rufnummer = "01701234567";
    a.imei = "351234567890123";
    a.geraet = "iPhone 15";
    a.vorname = "Anna";
    a.name = "Müller";
    a.tarif = "Green LTE";
    a.netz = "D1";
    a.dienst = "Mobilfunk";
    a.aktionscode = "AK-1";
    PositionsZeile b = position("2025-03", "Neuvertrag", "", 9, -500);  // no date: first of its kind
    b.kennung = "VO12345";
    PositionsZeile c = position("2025-02", "Verlängerung", "2025-02-28", 1, 0);
    return {a, b, c};
}

// Looks a cell up by its reference, such as "K6". A cell that is not stored gives JSON null, while
// a stored cell without a value gives an object whose "wert" is null. Tests rely on that
// difference to tell an untouched row from a formatted empty cell.
const json& zelle(const json& workbook, const std::string& ref)
{
    // Static, so that the returned reference stays valid for a missing cell too. In the other case
    // the reference points into workbook and must not be used after it is gone.
    static const json keine = nullptr;
    const auto& zellen = workbook.at("zellen");
    return zellen.contains(ref) ? zellen.at(ref) : keine;
}

// Column letter for a zero-based index: 0 gives "A" and 13 gives "N". Indexes above 25 would leave
// the alphabet, which the fourteen columns do not reach.
std::string spalte(int i) { return std::string(1, static_cast<char>('A' + i)); }

// Checks font name, size and weight of one cell. The fatal check leaves just this helper when the
// cell is missing; the calling test carries on.
void erwarte_schrift(const json& workbook, const std::string& ref, bool fett)
{
    const json& z = zelle(workbook, ref);
    ASSERT_FALSE(z.is_null()) << ref << " fehlt";
    EXPECT_EQ(z.at("schrift"), "Aptos Narrow") << ref;
    EXPECT_EQ(z.at("groesse"), 10.0) << ref;
    EXPECT_EQ(z.at("fett"), fett) << ref;
}

// Number format the layout gives each column of a data row.
std::string format_von(int spalte_index)
{
    // The index is zero-based, so 3 is column D with the date, 4 and 5 are E and F, and 10 is the
    // amount in K. Column C follows the same number-or-text rule as E and F but keeps the general
    // format, hence its place in the default branch.
    switch (spalte_index) {
    case 3: return std::string(DATUM_FORMAT);
    case 4:
    case 5: return std::string(ZAHL_FORMAT);
    case 10: return std::string(EURO_FORMAT);
    default: return "General";
    }
}

// The data row zeile holds the regular font in all fourteen columns and each column's format.
void erwarte_datenzeile_formatiert(const json& workbook, int zeile)
{
    // Cells without a value are included on purpose: the writer must store them too, or font and
    // format would be missing where a user later types something in.
    for (int i = 0; i < 14; ++i) {
        const std::string ref = spalte(i) + std::to_string(zeile);
        erwarte_schrift(workbook, ref, false);
        EXPECT_EQ(zelle(workbook, ref).value("format", ""), format_von(i)) << ref;
    }
}

// Names of the direct entries of a folder, subfolders included but not searched. Comparing the
// whole list shows both that the expected files exist and that no temporary file was left behind.
std::vector<std::string> dateien_in(const fs::path& ordner)
{
    std::vector<std::string> namen;
    for (const auto& eintrag : fs::directory_iterator(ordner))
        namen.push_back(utf8_aus_pfad(eintrag.path().filename()));
    // A directory iterator promises no order, so the names are sorted to make the comparison
    // stable. The order is by bytes: "M - Vodafone.xlsx" comes before "M - freenet.xlsx" because
    // capitals precede small letters.
    std::sort(namen.begin(), namen.end());
    return namen;
}

} // namespace

// ---- order ----------------------------------------------------------------------------------

TEST(Sortiert, OrdnetNachZeitraumArtDatumReihenfolgeUndLaesstDieEingabeUnveraendert)
{
    // Sort keys in order of weight are period, commission type, date and sequence number, compared
    // as plain text except for the last. An empty text sorts before a filled one, which puts the
    // entry without a period first.
    const std::vector<PositionsZeile> eingabe = {
        position("2025-03", "Neuvertrag", "2025-03-05", 3),
        position("2025-03", "Neuvertrag", "2025-03-05", 1),
        position("2025-03", "Neuvertrag", "", 8),
        position("2025-03", "Bonus", "2025-03-31", 2),
        position("2025-02", "Neuvertrag", "2025-02-01", 9),
        position("", "Neuvertrag", "2025-01-01", 4),
        position("2025-03", "bonus", "2025-03-01", 5),  // lower case sorts after upper case
        position("2025-03", "Neuvertrag", "2025-03-05", 1),  // equal key: keeps its place after the first
    };
    std::vector<PositionsZeile> kopie = eingabe;
    // The name is no sort key. It marks the last entry so that it can be told apart from entry 1,
    // whose four keys are the same.
    kopie[7].name = "zweite";
    const auto ergebnis = sortiert(kopie);

    std::vector<std::int64_t> reihen;
    for (const auto& p : ergebnis)
        reihen.push_back(p.reihenfolge);
    // Traced: 4 has no period, 9 is from 2025-02, 2 is "Bonus", 8 is "Neuvertrag" without a date,
    // then 1, 1, 3 share a date and follow their sequence numbers, and 5 is the lower-case
    // "bonus".
    EXPECT_EQ(reihen, (std::vector<std::int64_t>{4, 9, 2, 8, 1, 1, 3, 5}));
    // The two entries with number 1 must keep their input order, the unnamed one before "zweite".
    // An unstable sort could swap them, and the same input could then give different workbooks.
    EXPECT_EQ(ergebnis[4].name, "");
    EXPECT_EQ(ergebnis[5].name, "zweite");
    EXPECT_EQ(kopie[0].reihenfolge, 3);  // input untouched
    EXPECT_TRUE(sortiert({}).empty());
}

// ---- number-or-text rule --------------------------------------------------------------------

TEST(ZahlOderText, Regel)
{
    struct Fall {
        std::string eingabe;
        Zellwert erwartet;
    };
    // Surrounding blanks go first, Unicode ones included. What remains becomes a number if it has
    // at most 15 digits, nothing but digits and no leading zero; blank input gives an empty cell.
    // The limit matters because spreadsheets keep 15 significant digits, so a longer identifier
    // would lose its last ones. A lone "0" counts as having a leading zero and stays text.
    const std::vector<Fall> faelle = {
        {"4711", std::int64_t{4711}},
        {"  4711\t", std::int64_t{4711}},
        {"\u00a0123\u3000", std::int64_t{123}},
        {"1234567890123", std::int64_t{1234567890123}},        // 13 digits
        {"351234567890123", std::int64_t{351234567890123}},    // 15 digits: an IMEI
        {"1234567890123456", std::string("1234567890123456")}, // 16 digits stay text
        {"01701234567", std::string("01701234567")},           // leading zero stays
        {"0", std::string("0")},
        {" VO12345 ", std::string("VO12345")},
        {"12 34", std::string("12 34")},
        {"-5", std::string("-5")},
        {"+49170", std::string("+49170")},
        {"١٢٣", std::string("١٢٣")},  // only 0-9 are digits here
        {"", std::monostate{}},
        {"   ", std::monostate{}},
        {"\u00a0 \t", std::monostate{}},
    };
    // The comparison covers the kind of value as well as its content: the number 4711 and the text
    // "4711" are not equal, which is the very distinction under test.
    for (const auto& fall : faelle)
        EXPECT_EQ(_zahl_oder_text(fall.eingabe), fall.erwartet) << "'" << fall.eingabe << "'";
}

// ---- file names -----------------------------------------------------------------------------

TEST(Dateiname, Regel)
{
    // Forbidden and control characters each become "_", and dots and blanks at both ends are
    // dropped. In "A/B: Test." the slash and the colon are replaced and the final dot goes, giving
    // "A_B_ Test". A trailing tab is replaced rather than trimmed, so "z\t" ends in "_". If
    // nothing is left, the name is "Export". Device names are matched without regard to case, and
    // the underscore goes before the extension: "nul.txt" becomes "nul_.txt".
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"Müller - freenet - März 2025", "Müller - freenet - März 2025"},
        {"A/B: Test.", "A_B_ Test"},
        {"a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
        {std::string("x\x01y\x1f") + "z\t", "x_y_z_"},
        {" . Name . ", "Name"},
        {"", "Export"},
        {" ... ", "Export"},
        {"CON", "CON_"},      // device names would open the device on Windows
        {"nul.txt", "nul_.txt"},
        {"Com1", "Com1_"},
        {"LPT9 ", "LPT9_"},
        {"COM0", "COM0_"},    // Windows reserves port 0 and the superscript ports too
        {"lpt0.x", "lpt0_.x"},
        {"COM\u00B9", "COM\u00B9_"},
        {"com\u00B2 ", "com\u00B2_"},
        {"LPT\u00B3.pdf", "LPT\u00B3_.pdf"},
        {"CONIN$", "CONIN$_"},
        {"conout$.eml", "conout$_.eml"},
        {"COM10", "COM10"},
        {"COM\u00B4", "COM\u00B4"},
        {"CONIN", "CONIN"},
        {"CONSOLE", "CONSOLE"},
        {"Aux-Shop", "Aux-Shop"},
    };
    for (const auto& [eingabe, erwartet] : faelle)
        EXPECT_EQ(dateiname(eingabe), erwartet) << "'" << eingabe << "'";
}

// ---- layout ---------------------------------------------------------------------------------

TEST(SchreibeXlsx, MitKopfzeileUndSumme)
{
    // Declared first so that the folder outlives the paths and files used in it. Each test has its
    // own, which lets many of them use the same name x.xlsx.
    testhilfe::TempOrdner ordner;
    const fs::path ziel = ordner / "neu/unter/ordner/x.xlsx";  // folders are created
    // The sum row is not requested here, yet it is expected below: it is on by default, while the
    // heading row has to be switched on.
    EXPECT_EQ(schreibe_xlsx(ziel, drei_positionen(), {.kopfzeile = true}), ziel);
    const json wb = lies_workbook(ziel);

    EXPECT_EQ(wb.at("blaetter"), json::array({"Tabelle1"}));
    for (int i = 0; i < 14; ++i) {
        const std::string ref = spalte(i) + "1";
        // Headings are compared with the layout table itself, so a renamed column needs no change
        // here. The literal for C1 below pins one of them, including its umlaut, independently of
        // the table.
        EXPECT_EQ(zelle(wb, ref).at("wert"), std::string(SPALTEN[i].ueberschrift)) << ref;
        erwarte_schrift(wb, ref, true);
    }
    EXPECT_EQ(zelle(wb, "C1").at("wert"), "Unterhändler");
    // The pane is frozen at A2, meaning that the rows above row 2 stay in view while scrolling.
    EXPECT_EQ(wb.at("fixiert"), "A2");

    // Export order: 2025-02 first, then the 2025-03 position without a date, then the dated one.
    EXPECT_EQ(zelle(wb, "A2").at("wert"), "2025-02");
    EXPECT_EQ(zelle(wb, "B2").at("wert"), "Verlängerung");
    // openpyxl delivers a date cell as a datetime, which LESER splits into day and time. Midnight
    // shows that a whole day was stored, without a fraction.
    EXPECT_EQ(zelle(wb, "D2").at("wert"), (json{{"datum", "2025-02-28"}, {"zeit", "00:00:00"}}));
    EXPECT_EQ(zelle(wb, "K2").at("wert"), 0);

    EXPECT_EQ(zelle(wb, "C3").at("wert"), "VO12345");
    // "s" is openpyxl's type for text, "n" for numbers and "f" for formulas. The type is checked
    // beside the value because a number stored as text would otherwise be easy to overlook.
    EXPECT_EQ(zelle(wb, "C3").at("typ"), "s");
    // The position has no date, but the cell exists: zelle finds an object here and just its value
    // is null. The same holds for L2 further down, where no network was given.
    EXPECT_TRUE(zelle(wb, "D3").at("wert").is_null());
    // Cents become euros on the way into the file: -500 is stored as -5.0, and 12345 in row 4 as
    // 123.45.
    EXPECT_EQ(zelle(wb, "K3").at("wert"), -5.0);

    EXPECT_EQ(zelle(wb, "A4").at("wert"), "2025-03");
    EXPECT_EQ(zelle(wb, "C4").at("wert"), 4711);
    EXPECT_EQ(zelle(wb, "C4").at("typ"), "n");
    EXPECT_EQ(zelle(wb, "D4").at("wert").at("datum"), "2025-03-05");
    EXPECT_EQ(zelle(wb, "E4").at("wert"), "01701234567");
    EXPECT_EQ(zelle(wb, "E4").at("typ"), "s");
    EXPECT_EQ(zelle(wb, "F4").at("wert"), 351234567890123);
    EXPECT_EQ(zelle(wb, "F4").at("typ"), "n");
    EXPECT_EQ(zelle(wb, "G4").at("wert"), "iPhone 15");
    EXPECT_EQ(zelle(wb, "H4").at("wert"), "Anna");
    EXPECT_EQ(zelle(wb, "I4").at("wert"), "Müller");
    EXPECT_EQ(zelle(wb, "J4").at("wert"), "Green LTE");
    EXPECT_EQ(zelle(wb, "K4").at("wert"), 123.45);
    EXPECT_EQ(zelle(wb, "L4").at("wert"), "D1");
    EXPECT_EQ(zelle(wb, "M4").at("wert"), "Mobilfunk");
    EXPECT_EQ(zelle(wb, "N4").at("wert"), "AK-1");

    // Every cell of a data row has the regular font and its column's format, empty ones too.
    for (int zeile = 2; zeile <= 4; ++zeile)
        erwarte_datenzeile_formatiert(wb, zeile);
    EXPECT_TRUE(zelle(wb, "L2").at("wert").is_null());

    // Row 5 stays empty; row 6 holds the sum with its stored result.
    for (int i = 0; i < 14; ++i)
        EXPECT_TRUE(zelle(wb, spalte(i) + "5").is_null());
    EXPECT_EQ(zelle(wb, "J6").at("wert"), "Summe");
    erwarte_schrift(wb, "J6", true);
    EXPECT_EQ(zelle(wb, "K6").at("wert"), "=SUM(K2:K4)");
    EXPECT_EQ(zelle(wb, "K6").at("typ"), "f");
    // Programs that show a file without recalculating it, such as previews, depend on this stored
    // result. It is 12345 - 500 + 0 = 11845 cents.
    EXPECT_EQ(zelle(wb, "K6").at("ergebnis"), 118.45);
    EXPECT_EQ(zelle(wb, "K6").at("format"), std::string(EURO_FORMAT));
    erwarte_schrift(wb, "K6", true);
    // One heading row and three data rows with fourteen cells each, plus J6 and K6, make 58. Any
    // additional stored cell would break the count.
    EXPECT_EQ(wb.at("zellen").size(), 14u * 4 + 2);
    // Counted in the sheet's XML and not through openpyxl, so a formula would be noticed even if
    // the reader classed its cell differently.
    EXPECT_EQ(wb.at("formeln"), 1);

    // Excel stores a column width with the cell padding of 5 pixels (at 7 pixels per character).
    for (int i = 0; i < 14; ++i)
        EXPECT_NEAR(wb.at("breiten").at(spalte(i)).get<double>(), SPALTEN[i].breite + 5.0 / 7, 0.01) << spalte(i);
    EXPECT_EQ(wb.at("ausrichtung"), "landscape");
    EXPECT_TRUE(wb.at("seitenanpassung"));
    EXPECT_EQ(wb.at("seiten_breit"), 1);
    // Height 0 means as many pages as needed, so long lists are shrunk to one page in width only.
    // LESER reports an absent attribute as its default 1, hence the 0 must really be written.
    EXPECT_EQ(wb.at("seiten_hoch"), 0);
}

// Without headings everything moves up by one row: data in rows 1 to 3, the gap in row 4, the sum
// in row 5. The formula range has to move along, and nothing is frozen.
TEST(SchreibeXlsx, OhneKopfzeileBeginnenDieDatenInZeileEins)
{
    testhilfe::TempOrdner ordner;
    schreibe_xlsx(ordner / "x.xlsx", drei_positionen());
    const json wb = lies_workbook(ordner / "x.xlsx");
    EXPECT_TRUE(wb.at("fixiert").is_null());
    EXPECT_EQ(zelle(wb, "A1").at("wert"), "2025-02");
    for (int zeile = 1; zeile <= 3; ++zeile)
        erwarte_datenzeile_formatiert(wb, zeile);
    EXPECT_EQ(zelle(wb, "J5").at("wert"), "Summe");
    EXPECT_EQ(zelle(wb, "K5").at("wert"), "=SUM(K1:K3)");
    EXPECT_EQ(zelle(wb, "K5").at("ergebnis"), 118.45);
    EXPECT_EQ(wb.at("zellen").size(), 14u * 3 + 2);
    EXPECT_EQ(wb.at("ausrichtung"), "landscape");
}

TEST(SchreibeXlsx, OhneSummeKeineSummenzeile)
{
    testhilfe::TempOrdner ordner;
    schreibe_xlsx(ordner / "x.xlsx", drei_positionen(), {.summe = false});
    const json wb = lies_workbook(ordner / "x.xlsx");
    // Just the 42 cells of the three data rows remain: leaving out the sum drops its label as well
    // as its formula.
    EXPECT_EQ(wb.at("zellen").size(), 14u * 3);
    EXPECT_EQ(wb.at("formeln"), 0);
}

TEST(SchreibeXlsx, LeereListe)
{
    // Even an explicit request for the sum row has no effect when there are no positions, since
    // there would be no range to add up.
    testhilfe::TempOrdner ordner;
    // With the heading row: only the headings, no sum row.
    schreibe_xlsx(ordner / "kopf.xlsx", {}, {.kopfzeile = true, .summe = true});
    json wb = lies_workbook(ordner / "kopf.xlsx");
    EXPECT_EQ(wb.at("zellen").size(), 14u);
    EXPECT_EQ(zelle(wb, "N1").at("wert"), "Aktionscode");
    EXPECT_EQ(wb.at("fixiert"), "A2");
    EXPECT_EQ(wb.at("formeln"), 0);
    // Without it: an empty sheet, still with the page setup and widths.
    schreibe_xlsx(ordner / "leer.xlsx", {});
    wb = lies_workbook(ordner / "leer.xlsx");
    EXPECT_TRUE(wb.at("zellen").empty());
    EXPECT_EQ(wb.at("ausrichtung"), "landscape");
    EXPECT_NEAR(wb.at("breiten").at("B").get<double>(), 38 + 5.0 / 7, 0.01);
}

TEST(SchreibeXlsx, KennungRufnummerImeiNachZahlOderTextRegel)
{
    struct Fall {
        std::string wert;
        json erwartet;  // null = empty cell
        std::string typ;
    };
    // The same three columns are filled from one text per case, and the expected JSON value
    // distinguishes number, text and empty. An empty cell is reported with type "n", openpyxl's
    // default, so that type alone does not prove a number.
    const std::vector<Fall> faelle = {
        {"01701234567", "01701234567", "s"},
        {"1701234567890", 1701234567890, "n"},            // 13 digits
        {"3512345678901234", "3512345678901234", "s"},    // 16 digits
        {"   ", nullptr, "n"},                             // blanks only
        {"", nullptr, "n"},
    };
    std::vector<PositionsZeile> positionen;
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        // The loop index serves as the sequence number and the other keys are equal, so sorting
        // keeps the order of the cases and case i ends up in row i + 1.
        PositionsZeile p = position("2025-03", "Neuvertrag", "", static_cast<std::int64_t>(i));
        p.kennung = p.rufnummer = p.imei = faelle[i].wert;
        positionen.push_back(p);
    }
    testhilfe::TempOrdner ordner;
    schreibe_xlsx(ordner / "x.xlsx", positionen, {.summe = false});
    const json wb = lies_workbook(ordner / "x.xlsx");
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        const int zeile = static_cast<int>(i) + 1;
        for (const char* s : {"C", "E", "F"}) {
            const std::string ref = s + std::to_string(zeile);
            EXPECT_EQ(zelle(wb, ref).at("wert"), faelle[i].erwartet) << ref << " '" << faelle[i].wert << "'";
            EXPECT_EQ(zelle(wb, ref).at("typ"), faelle[i].typ) << ref;
        }
        erwarte_datenzeile_formatiert(wb, zeile);
    }
}

TEST(SchreibeXlsx, BetraegeNegativNullUndSumme)
{
    std::vector<PositionsZeile> positionen = {
        position("p", "a", "", 1, -1234), position("p", "a", "", 2, 0), position("p", "a", "", 3, 1),
        position("p", "a", "", 4, 10), position("p", "a", "", 5, 20),
    };
    testhilfe::TempOrdner ordner;
    schreibe_xlsx(ordner / "x.xlsx", positionen);
    const json wb = lies_workbook(ordner / "x.xlsx");
    EXPECT_EQ(zelle(wb, "K1").at("wert"), -12.34);
    EXPECT_EQ(zelle(wb, "K2").at("wert"), 0);
    EXPECT_EQ(zelle(wb, "K3").at("wert"), 0.01);
    // Five data rows, an empty row 6 and the sum in row 7. In cents: -1234 + 0 + 1 + 10 + 20 =
    // -1203.
    EXPECT_EQ(zelle(wb, "K7").at("wert"), "=SUM(K1:K5)");
    // Summed in cents: exactly -12.03, not the float sum of the euro values.
    EXPECT_EQ(zelle(wb, "K7").at("ergebnis"), -12.03);
}

// A second, independent reader shows the cells as formatted: minus sign and dash.
TEST(SchreibeXlsx, EuroFormatZeigtMinusUndStrich)
{
    // openpyxl returns the format code but does not apply it, so this check needs a program that
    // renders cells. Where LibreOffice is not installed at this path the test is skipped, not
    // failed.
    if (!fs::exists("/usr/bin/soffice"))
        GTEST_SKIP() << "LibreOffice fehlt";
    testhilfe::TempOrdner ordner;
    schreibe_xlsx(ordner / "x.xlsx", {position("p", "a", "2025-03-05", 1, -123456), position("p", "a", "", 2, 0)});
    std::string ausgabe;
    // The private profile folder keeps the run away from a user's own LibreOffice profile, whose
    // settings or running instance could interfere. The result lands in its own folder as x.csv,
    // named after the workbook.
    const int status = testhilfe::ausfuehren(
        {"/usr/bin/soffice", "-env:UserInstallation=file://" + (ordner / "profil").string(), "--headless",
         "--convert-to", "csv:Text - txt - csv (StarCalc):59,34,76,1,,1031,false,true,true", "--outdir",
         (ordner / "csv").string(), (ordner / "x.xlsx").string()},
        &ausgabe);
    ASSERT_EQ(status, 0) << ausgabe;
    std::ifstream csv(ordner / "csv" / "x.csv");
    std::vector<std::vector<std::string>> zeilen;
    // Splits each line at semicolons. The inner loop stops at the last separator, so the rest is
    // appended after it: "a;b;" gives three fields, the last one empty. Quoted fields are not
    // treated specially, which is enough because the test data contains no semicolon.
    for (std::string zeile; std::getline(csv, zeile);) {
        std::vector<std::string> felder;
        std::size_t anfang = 0;
        for (std::size_t pos; (pos = zeile.find(';', anfang)) != std::string::npos; anfang = pos + 1)
            felder.push_back(zeile.substr(anfang, pos - anfang));
        felder.push_back(zeile.substr(anfang));
        zeilen.push_back(felder);
    }
    // Two data rows, the empty row and the sum row. The position without a date is first, so index
    // 1 is the negative amount and index 3 the sum.
    ASSERT_EQ(zeilen.size(), 4u);
    // Takes its argument by value and returns the shortened copy. Plain spaces are dropped because
    // the accounting format may pad with them, and that padding is not under test.
    const auto ohne_leer = [](std::string s) { return std::erase(s, ' '), s; };
    // LibreOffice's own locale decides the separators; sign, digits, dash and symbol are the format's.
    EXPECT_EQ(ohne_leer(zeilen[0][10]), "-€");  // zero: no date, so first
    EXPECT_EQ(zeilen[1][3], "05.03.2025");
    const std::string negativ = ohne_leer(zeilen[1][10]);
    // The amount is checked in pieces that leave out both separators: in "-1.234,56€" these are
    // "-1", "234" and "56€". The sum must look exactly the same, since the other amount is zero.
    EXPECT_EQ(negativ.substr(0, 2), "-1") << negativ;
    EXPECT_NE(negativ.find("234"), std::string::npos) << negativ;
    EXPECT_NE(negativ.find("56€"), std::string::npos) << negativ;
    EXPECT_EQ(ohne_leer(zeilen[3][9]), "Summe");
    EXPECT_EQ(ohne_leer(zeilen[3][10]), negativ);
}

TEST(SchreibeXlsx, FormelartigeTexteBleibenText)
{
    // A spreadsheet could take texts beginning with "=", "+", "-" or "@" for formulas when they
    // are typed in. Each text goes into several columns, including the two that follow the
    // number-or-text rule.
    const std::vector<std::string> texte = {"=1+1", "+49 170 1234567", "-5 Rabatt", "@SUM(A1:A2)", "=HYPERLINK(\"x\")"};
    std::vector<PositionsZeile> positionen;
    for (std::size_t i = 0; i < texte.size(); ++i) {
        PositionsZeile p = position("p", texte[i], "", static_cast<std::int64_t>(i));
        p.kennung = p.rufnummer = p.name = p.tarif = p.aktionscode = texte[i];
        positionen.push_back(p);
    }
    testhilfe::TempOrdner ordner;
    schreibe_xlsx(ordner / "x.xlsx", positionen, {.summe = false});
    const json wb = lies_workbook(ordner / "x.xlsx");
    EXPECT_EQ(wb.at("formeln"), 0);
    for (const auto& [ref, z] : wb.at("zellen").items()) {
        // Amounts and empty cells are no strings and have nothing to prove here.
        if (!z.at("wert").is_string())
            continue;
        EXPECT_EQ(z.at("typ"), "s") << ref;
        // For a text, the normal and the data_only view agree. A formula cell would show its
        // formula in one and its stored result in the other.
        EXPECT_EQ(z.at("ergebnis"), z.at("wert")) << ref;
    }
    // By bytes the order is "+", "-", "=", "@", so the phone number is in row 1 and "@SUM(A1:A2)"
    // in row 5, although the latter was given fourth.
    EXPECT_EQ(zelle(wb, "B1").at("wert"), "+49 170 1234567");  // sorted by provisionsart
    EXPECT_EQ(zelle(wb, "E1").at("wert"), "+49 170 1234567");
    EXPECT_EQ(zelle(wb, "I5").at("wert"), "@SUM(A1:A2)");
}

TEST(SchreibeXlsx, Blattname)
{
    testhilfe::TempOrdner ordner;
    const std::string lang = "Abrechnung März für Müller öäüß!";  // 32 characters, more bytes
    // Sheet names hold at most 31 characters, and the cut must count characters, not bytes. In the
    // last case 30 digits and one euro sign remain; a cut after 31 bytes would split the first
    // euro sign. An empty name falls back to the default.
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {lang, "Abrechnung März für Müller öäüß"},
        {"", "Tabelle1"},
        {"Kurz", "Kurz"},
        {"123456789012345678901234567890€€", "123456789012345678901234567890€"},
    };
    for (const auto& [name, erwartet] : faelle) {
        schreibe_xlsx(ordner / "x.xlsx", drei_positionen(), {.blattname = name});
        EXPECT_EQ(lies_workbook(ordner / "x.xlsx").at("blaetter"), json::array({erwartet})) << name;
    }
    // A slash is not allowed in sheet names. Unlike an overlong name it is not repaired but
    // refused, and the refusal must leave no file behind.
    EXPECT_THROW(schreibe_xlsx(ordner / "y.xlsx", {}, {.blattname = "a/b"}), UngueltigerWert);
    EXPECT_FALSE(fs::exists(ordner / "y.xlsx"));
}

TEST(SchreibeXlsx, UngewoehnlicheInhalte)
{
    // The spreadsheet's day count begins with 1900-01-01, so q has the first day that can be
    // stored as a date while p lies one day before it and is kept as text instead of being
    // refused.
    PositionsZeile p = position("p", "a", "1899-12-31", 1);
    p.name = std::string(40000, 'x') + "ä";
    p.tarif = "kaputt \xff\xfe Ende";
    p.vorname = "1900";
    PositionsZeile q = position("p", "a", "1900-01-01", 2);
    testhilfe::TempOrdner ordner;
    schreibe_xlsx(ordner / "x.xlsx", {p, q}, {.summe = false});
    const json wb = lies_workbook(ordner / "x.xlsx");
    EXPECT_EQ(zelle(wb, "I1").at("wert").get<std::string>(), std::string(32767, 'x'));  // a cell's limit
    // Each byte that is not valid UTF-8 becomes one U+FFFD, so two bad bytes give two replacement
    // characters and the text around them survives.
    EXPECT_EQ(zelle(wb, "J1").at("wert"), "kaputt \uFFFD\uFFFD Ende");
    EXPECT_EQ(zelle(wb, "H1").at("wert"), "1900");  // text columns stay text
    EXPECT_EQ(zelle(wb, "D1").at("wert"), "1899-12-31");  // before the spreadsheet's calendar
    EXPECT_EQ(zelle(wb, "D2").at("wert").at("datum"), "1900-01-01");
}

// Whatever a cell holds, the workbook stays XML that every reader opens, with every row and the
// sum row: characters XML cannot hold become U+FFFD, a NUL does not end the text, and a text that
// looks like the spreadsheet's own character code ("_x000D_") is read back as that text.
TEST(SchreibeXlsx, ZeichenDieXmlNichtFasst)
{
    // Some literals are split because a hex escape swallows following hex digits: "\xBEb" would be
    // read as a single escape. Texts with a NUL are built with an explicit length, since the usual
    // constructor stops at the NUL. The surrogate's three bytes are replaced one by one. The
    // carriage return is a case of its own because an XML parser turns a plain CR LF into LF.
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"a\xEF\xBF\xBE" "b", "a\uFFFDb"},
        {"a\xEF\xBF\xBF" "b", "a\uFFFDb"},
        {std::string("NUL\0Byte", 8), "NUL\uFFFDByte"},
        {std::string("\0", 1), "\uFFFD"},
        {"a\x01" "b\x1F", "a\uFFFDb\uFFFD"},
        {"a\x0B" "b\x0C" "c", "a\uFFFDb\uFFFDc"},
        {"Surrogat \xED\xA0\x80 allein", "Surrogat \uFFFD\uFFFD\uFFFD allein"},
        {"_x000D_", "_x000D_"},
        {"vor_x000d_nach", "vor_x000d_nach"},
        {"_x005F_x000D_", "_x005F_x000D_"},
        {"_x00zz_ und _x12_", "_x00zz_ und _x12_"},
        {"Zeile\r\numbruch\tTab", "Zeile\r\numbruch\tTab"},
        {"\xF0\x9F\x93\xB1 Handy", "\xF0\x9F\x93\xB1 Handy"},
    };
    // The index again keeps the cases in order, so the entry at position i of the lists read back
    // belongs to case i.
    std::vector<PositionsZeile> positionen;
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        PositionsZeile p = position("p", "a", "", static_cast<std::int64_t>(i), 100);
        p.name = faelle[i].first;
        p.tarif = faelle[i].first;  // one shared string used twice
        positionen.push_back(p);
    }
    testhilfe::TempOrdner ordner;
    const fs::path ziel = ordner / "x.xlsx";
    schreibe_xlsx(ziel, positionen);
    // Every part is parsed as XML on its own, and the texts are read as the spreadsheet reads
    // them: "_xHHHH_" is the character HHHH.
    std::string ausgabe;
    // gelesen undoes the character codes as a spreadsheet would. For the text "_x000D_" the file
    // has to hold "_x005F_x000D_": the first code turns into "_", and the remaining "x000D_" no
    // longer matches, which restores the text. Unescaped, it would come back as a carriage return.
    // The row ranges stop before the last two rows, the gap and the sum.
    ASSERT_EQ(testhilfe::python(R"PY(
import json, re, sys, zipfile, xml.etree.ElementTree as ET
import openpyxl
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in z.namelist():
        if name.endswith(".xml") or name.endswith(".rels"):
            ET.fromstring(z.read(name))
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
def gelesen(v):
    return re.sub("_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), v) if isinstance(v, str) else v
print(json.dumps({"zeilen": ws.max_row,
                  "namen": [gelesen(ws.cell(r, 9).value) for r in range(1, ws.max_row - 1)],
                  "tarife": [gelesen(ws.cell(r, 10).value) for r in range(1, ws.max_row - 1)],
                  "summe": [ws.cell(ws.max_row, 10).value, ws.cell(ws.max_row, 11).value]}))
)PY",
                                {ziel.string()}, &ausgabe),
              0)
        << ausgabe;
    const json wb = json::parse(ausgabe);
    // The thirteen cases plus the gap and the sum make 15 rows. This is a fatal check because the
    // loop below indexes the lists by case.
    ASSERT_EQ(wb.at("zeilen"), faelle.size() + 2);
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        EXPECT_EQ(wb.at("namen")[i], faelle[i].second) << i;
        EXPECT_EQ(wb.at("tarife")[i], faelle[i].second) << i;
    }
    // Two plain strings in braces form a JSON array, matching the label and the formula that the
    // script reads from the last row.
    EXPECT_EQ(wb.at("summe"), json({"Summe", "=SUM(K1:K" + std::to_string(faelle.size()) + ")"}));
}

// A text at the cell's limit keeps its escapes whole: the limit counts the characters written, and
// the spreadsheet reads the first characters of the text, never a cut escape.
TEST(SchreibeXlsx, ZeichenCodeAmEndeDerLaengstenZelle)
{
    PositionsZeile p = position("p", "a", "", 1);
    // Exactly ten characters are left after the filler. Escaped, the text continues with
    // "_x005F_x000D_", of which "_x005F_" takes seven and "x00" the other three. A spreadsheet
    // then shows "_x00" at the end, the true start of the text.
    p.name = std::string(32767 - 10, 'x') + "_x000D__x000D_";
    testhilfe::TempOrdner ordner;
    schreibe_xlsx(ordner / "x.xlsx", {p}, {.summe = false});
    // lies_workbook does not decode the character codes, so the expected value below is the
    // written form. The string is copied before the temporary workbook disappears.
    const std::string wert = zelle(lies_workbook(ordner / "x.xlsx"), "I1").at("wert");
    EXPECT_EQ(wert, std::string(32767 - 10, 'x') + "_x005F_x00");
}

TEST(SchreibeXlsx, UngueltigesDatumIstEinFehlerUndLaesstDasZielStehen)
{
    testhilfe::TempOrdner ordner;
    const fs::path ziel = ordner / "x.xlsx";
    // Old content in the target makes it visible whether a failed export touched it.
    testhilfe::schreibe_datei(ziel, "alt");
    // Dates must have the form YYYY-MM-DD and exist in the calendar: "2025-02-30" has the right
    // form but no such day, "2025-3-5" lacks the leading zeros. The message has to quote the
    // offending text so that the user can find the entry.
    for (const char* datum : {"05.03.2025", "2025-02-30", "2025-3-5", "2025-03-05 10:00:00", "abcd-ef-gh"}) {
        try {
            schreibe_xlsx(ziel, {position("p", "a", datum, 1)});
            ADD_FAILURE() << datum;
        } catch (const UngueltigerWert& fehler) {
            EXPECT_NE(std::string(fehler.what()).find(datum), std::string::npos) << fehler.what();
        }
    }
    EXPECT_EQ(testhilfe::lies_datei(ziel), "alt");
    EXPECT_EQ(dateien_in(ordner.pfad()), std::vector<std::string>{"x.xlsx"});
}

TEST(SchreibeXlsx, ErsetztEineVorhandeneDatei)
{
    testhilfe::TempOrdner ordner;
    const fs::path ziel = ordner / "x.xlsx";
    testhilfe::schreibe_datei(ziel, "alter Inhalt");
    schreibe_xlsx(ziel, drei_positionen());
    EXPECT_EQ(zelle(lies_workbook(ziel), "A1").at("wert"), "2025-02");
    // One entry in the folder proves that the new file took the old one's place and that no
    // intermediate file stayed.
    EXPECT_EQ(dateien_in(ordner.pfad()), std::vector<std::string>{"x.xlsx"});
}

// A program with a German C locale (every Qt program on a German Linux desktop) must still write
// numbers with a decimal point.
TEST(SchreibeXlsx, DeutschesGebietsschemaAendertKeineZahlen)
{
    testhilfe::TempOrdner ordner;
    // The locale is built inside the test folder and found through LOCPATH, so the test does not
    // depend on which locales the system has installed. If it cannot be built, the test is
    // skipped.
    const fs::path locales = ordner / "locales";
    fs::create_directory(locales);
    std::string ausgabe;
    if (testhilfe::ausfuehren({"localedef", "-i", "de_DE", "-f", "UTF-8", (locales / "de_DE.UTF-8").string()},
                              &ausgabe) != 0)
        GTEST_SKIP() << "localedef kann kein deutsches Gebietsschema bauen";
    ::setenv("LOCPATH", locales.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char zahl[32];
    // Recorded while the German locale is active, but checked after the reset. Without this proof
    // the test would also pass if the locale had no effect.
    std::snprintf(zahl, sizeof zahl, "%.2f", 12.34);
    const std::string deutsch = zahl;
    try {
        schreibe_xlsx(ordner / "x.xlsx", drei_positionen());
    } catch (...) {
        // The locale belongs to the whole process, so it is reset on the error path as well;
        // otherwise later tests would run with a decimal comma.
        std::setlocale(LC_ALL, "C");
        throw;
    }
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    EXPECT_EQ(deutsch, "12,34");  // the locale was in effect
    const json wb = lies_workbook(ordner / "x.xlsx");
    EXPECT_EQ(zelle(wb, "K3").at("wert"), 123.45);
    // Amounts, the stored sum and column widths are all written as numbers into the XML. A comma
    // in any of them would make the value wrong or unreadable.
    EXPECT_EQ(zelle(wb, "K5").at("ergebnis"), 118.45);
    EXPECT_NEAR(wb.at("breiten").at("A").get<double>(), 20 + 5.0 / 7, 0.01);
}

// ---- failures -------------------------------------------------------------------------------

TEST(SchreibeXlsx, SchreibgeschuetzteDateiBleibtUnberuehrt)
{
    testhilfe::TempOrdner ordner;
    const fs::path ziel = ordner / "Müller - März.xlsx";
    testhilfe::schreibe_datei(ziel, "alter Inhalt");
    // On POSIX, renaming another file over a read-only one needs write access to the folder only.
    // The file's own protection therefore has to be respected by the export and is not enforced by
    // the file system in that case.
    fs::permissions(ziel, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    try {
        schreibe_xlsx(ziel, drei_positionen());
        FAIL() << "kein Fehler";
    } catch (const ExportFehler& fehler) {
        EXPECT_NE(std::string(fehler.what()).find(utf8_aus_pfad(ziel)), std::string::npos) << fehler.what();
        EXPECT_EQ(fehler.datei(), ziel);
        // This flag separates refused access from other causes. The test with the folder that
        // cannot be created expects false for it.
        EXPECT_TRUE(fehler.zugriff_verweigert());
    }
    EXPECT_EQ(testhilfe::lies_datei(ziel), "alter Inhalt");
    EXPECT_EQ(dateien_in(ordner.pfad()), std::vector<std::string>{"Müller - März.xlsx"});
}

// A folder the program may not write.  As root every folder is writable, so the attempt runs in a
// child process under an unprivileged user.
TEST(SchreibeXlsx, SchreibgeschuetzterOrdner)
{
    testhilfe::TempOrdner ordner;
    const fs::path gesperrt = ordner / "gesperrt";
    fs::create_directory(gesperrt);
    const fs::path ziel = gesperrt / "x.xlsx";
    testhilfe::schreibe_datei(ziel, "alter Inhalt");
    // The outer folder gets the execute bit for others so that the unprivileged child can pass
    // through it to the locked folder.
    fs::permissions(ordner.pfad(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(gesperrt, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                  | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // The file itself is writable for everyone, so the refusal can come from nowhere but the
    // folder. Exporting thus needs write access to the folder even when the target already exists.
    fs::permissions(ziel, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);

    const pid_t kind = fork();
    ASSERT_GE(kind, 0);
    // The child must leave through _exit on each path. Returning would run the rest of the tests a
    // second time and the destructor of the shared test folder while the parent still needs it.
    if (kind == 0) {
        // The group is changed first, because after setuid the process no longer has the right to
        // do so. Without root rights the switch is skipped, as the folder is already locked for
        // its owner.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        try {
            schreibe_xlsx(ziel, drei_positionen());
            _exit(1);
        } catch (const ExportFehler& fehler) {
            const bool nennt_datei = std::string(fehler.what()).find(utf8_aus_pfad(ziel)) != std::string::npos;
            _exit(nennt_datei && fehler.zugriff_verweigert() ? 0 : 2);
        } catch (...) {
            _exit(4);
        }
    }
    int status = 0;
    waitpid(kind, &status, 0);
    // A child killed by a signal has no exit code, so a normal end is established before the code
    // is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 kein Fehler, 2 falscher Fehler, 3 kein Benutzerwechsel, 4 andere Ausnahme";
    EXPECT_EQ(testhilfe::lies_datei(ziel), "alter Inhalt");
    EXPECT_EQ(dateien_in(gesperrt), std::vector<std::string>{"x.xlsx"});
}

TEST(SchreibeXlsx, OrdnerNichtAnlegbarOderZielIstOrdner)
{
    testhilfe::TempOrdner ordner;
    testhilfe::schreibe_datei(ordner / "datei", "x");
    fs::create_directories(ordner / "ordner.xlsx" / "inhalt");
    // Two obstacles that are not a matter of rights: a plain file stands where a folder is needed,
    // and the target itself is a folder. Both must name the target in the message, even though the
    // first fails further up the path.
    for (const fs::path& ziel : {ordner / "datei" / "unter" / "x.xlsx", ordner / "ordner.xlsx"}) {
        try {
            schreibe_xlsx(ziel, drei_positionen());
            ADD_FAILURE() << ziel;
        } catch (const ExportFehler& fehler) {
            EXPECT_NE(std::string(fehler.what()).find(utf8_aus_pfad(ziel)), std::string::npos) << fehler.what();
            EXPECT_FALSE(fehler.zugriff_verweigert()) << fehler.what();
        }
    }
    EXPECT_EQ(dateien_in(ordner.pfad()), (std::vector<std::string>{"datei", "ordner.xlsx"}));
    // The folder has content so that an export which clears the target first would be noticed.
    EXPECT_TRUE(fs::exists(ordner / "ordner.xlsx" / "inhalt"));
}

// ---- one dealer -----------------------------------------------------------------------------

TEST(ExportiereHaendler, LeereListeSchreibtNichts)
{
    testhilfe::TempOrdner ordner;
    // No positions means no paths and not even the folder, unlike schreibe_xlsx, which writes a
    // workbook for an empty list.
    EXPECT_TRUE(exportiere_haendler(ordner / "neu", "Müller", {}, "März 2025").empty());
    EXPECT_FALSE(fs::exists(ordner / "neu"));
}

TEST(ExportiereHaendler, BeideAnbieterFreenetZuerst)
{
    // Vodafone comes first in the input and its two positions are out of date order, so neither
    // the order of the files nor that of the rows can come out right by accident.
    std::vector<PositionsZeile> positionen = {
        position("2025-03", "Aktivierung", "2025-03-02", 1, 1000, "vodafone"),
        position("2025-03", "Neuvertrag", "2025-03-01", 2, 2000, "freenet"),
        position("2025-03", "Aktivierung", "2025-03-01", 3, 3000, "vodafone"),
    };
    testhilfe::TempOrdner ordner;
    const auto pfade = exportiere_haendler(ordner.pfad(), "Müller", positionen, "März 2025", {.kopfzeile = true});
    // The key "vodafone" appears in the name as "Vodafone", while "freenet" keeps its small
    // letter. The returned paths follow the order of writing.
    ASSERT_EQ(pfade, (std::vector<fs::path>{ordner.pfad() / pfad_aus_utf8("Müller - freenet - März 2025.xlsx"),
                                            ordner.pfad() / pfad_aus_utf8("Müller - Vodafone - März 2025.xlsx")}));
    const json freenet = lies_workbook(pfade[0]);
    EXPECT_EQ(zelle(freenet, "B2").at("wert"), "Neuvertrag");
    // Each file sums its own rows only. With a heading and a single position, row 2 is both start
    // and end of the range and the sum is in row 4.
    EXPECT_EQ(zelle(freenet, "K4").at("wert"), "=SUM(K2:K2)");
    EXPECT_EQ(freenet.at("blaetter"), json::array({"Tabelle1"}));
    const json vodafone = lies_workbook(pfade[1]);
    EXPECT_EQ(zelle(vodafone, "K2").at("wert"), 30.0);  // sorted again: 1 March first
    EXPECT_EQ(zelle(vodafone, "K3").at("wert"), 10.0);
    EXPECT_EQ(zelle(vodafone, "K5").at("ergebnis"), 40.0);

    // Without the split: one file with everything.
    const auto einer = exportiere_haendler(ordner / "eins", "Müller", positionen, "März 2025", {.pro_anbieter = false});
    ASSERT_EQ(einer, std::vector<fs::path>{ordner / "eins" / pfad_aus_utf8("Müller - März 2025.xlsx")});
    const json alle = lies_workbook(einer[0]);
    EXPECT_EQ(zelle(alle, "K5").at("wert"), "=SUM(K1:K3)");
    EXPECT_TRUE(alle.at("fixiert").is_null());

    // One provider only: the name still carries its display name.
    const auto nur = exportiere_haendler(ordner / "nur", "Müller", {positionen[0]}, "März 2025", {.summe = false});
    EXPECT_EQ(nur, std::vector<fs::path>{ordner / "nur" / pfad_aus_utf8("Müller - Vodafone - März 2025.xlsx")});
    EXPECT_EQ(lies_workbook(nur[0]).at("formeln"), 0);
}

TEST(ExportiereHaendler, Dateinamen)
{
    testhilfe::TempOrdner ordner;
    // With an empty period and no provider split, the name consists of the dealer alone, without a
    // dangling " - ". If the dealer is empty too, the fallback name applies.
    const std::vector<PositionsZeile> eine = {position("p", "a", "", 1)};
    EXPECT_EQ(exportiere_haendler(ordner.pfad(), "A/B: Test.", eine, "", {.pro_anbieter = false}),
              std::vector<fs::path>{ordner / "A_B_ Test.xlsx"});
    EXPECT_EQ(exportiere_haendler(ordner.pfad(), "", eine, "", {.pro_anbieter = false}),
              std::vector<fs::path>{ordner / "Export.xlsx"});
    // An unlisted provider key is used as it stands.
    EXPECT_EQ(exportiere_haendler(ordner.pfad(), "X", {position("p", "a", "", 1, 5, "otelo")}, "T"),
              std::vector<fs::path>{ordner / "X - otelo - T.xlsx"});

    // Names that differ only in replaced characters: the later file replaces the earlier.
    const auto erster = exportiere_haendler(ordner.pfad(), "A/B", {position("p", "erst", "", 1)}, "", {.pro_anbieter = false});
    const auto zweiter = exportiere_haendler(ordner.pfad(), "A:B", {position("p", "zweit", "", 1)}, "", {.pro_anbieter = false});
    // Both "A/B" and "A:B" become "A_B", and the second call overwrites the first without an
    // error. Callers that export several dealers into one folder need to know this.
    EXPECT_EQ(erster, zweiter);
    EXPECT_EQ(zelle(lies_workbook(zweiter[0]), "B1").at("wert"), "zweit");
    // Five calls with positions leave four files, because the last two share one name.
    EXPECT_EQ(dateien_in(ordner.pfad()),
              (std::vector<std::string>{"A_B.xlsx", "A_B_ Test.xlsx", "Export.xlsx", "X - otelo - T.xlsx"}));
}

TEST(ExportiereHaendler, FrueherGeschriebeneDateienBleibenBeiFehler)
{
    testhilfe::TempOrdner ordner;
    const fs::path vodafone = ordner / "M - Vodafone.xlsx";
    testhilfe::schreibe_datei(vodafone, "gesperrt");
    // Only the Vodafone file is locked. Since freenet is written first regardless of the input
    // order, its file is complete by the time the second one fails.
    fs::permissions(vodafone, fs::perms::owner_read);
    const std::vector<PositionsZeile> positionen = {position("p", "a", "", 1, 1, "vodafone"),
                                                    position("p", "a", "", 2, 1, "freenet")};
    EXPECT_THROW(exportiere_haendler(ordner.pfad(), "M", positionen, ""), ExportFehler);
    EXPECT_EQ(dateien_in(ordner.pfad()), (std::vector<std::string>{"M - Vodafone.xlsx", "M - freenet.xlsx"}));
    // The export does not undo finished files: the amount of 1 cent can be read back as 0.01. As
    // the exception returns no paths, the caller does not learn from a return value which files
    // were written.
    EXPECT_EQ(zelle(lies_workbook(ordner / "M - freenet.xlsx"), "K1").at("wert"), 0.01);
    EXPECT_EQ(testhilfe::lies_datei(vodafone), "gesperrt");
}
