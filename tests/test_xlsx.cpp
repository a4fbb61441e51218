/*
 * Exercises the xlsx reading chain from the bottom up and as a whole: number format codes,
 * relationship targets, the XML scanner, the ZIP container and the finished import. Two entrances
 * are used for whole workbooks: lies collects raw sheets and typed cells through a row sink, while
 * lies_datei returns the positions computed from them, so a failure can be placed in cell reading
 * or in interpretation. Workbooks come from the test data folder or are built in a temporary
 * folder by embedded Python scripts, several of which need openpyxl. Expected error texts are
 * compared as complete German messages in most places, so rewording one in the reader breaks tests
 * here.
 */
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lesehilfe.hpp"
#include "testhilfe.hpp"
#include "vardelo/importer/xlsx/arbeitsmappe.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/importer/xlsx/xml_scanner.hpp"
#include "vardelo/importer/xlsx/zip_archiv.hpp"
#include "vardelo/importer/xlsx/zahlformat.hpp"

using namespace vardelo;
using testhilfe::testdaten;

using testhilfe::fehler_beim_lesen;

namespace {

// Runs the low-level reader with a sink that keeps the rows, without any header search or
// interpretation of columns. Tests use it when the type and position of single cells matter.
std::vector<Blatt> lies(const std::filesystem::path& pfad)
{
    BlattSammler sammler;
    _lies_xlsx(pfad, sammler);
    // A member of a local object is not moved implicitly on return, so without std::move all
    // collected sheets would be copied.
    return std::move(sammler.blaetter);
}

// Brings a cell into the shape the Python reference script prints: an empty cell becomes null, and
// dates and times become ISO text. The 'T' between date and time is needed because isoformat()
// writes it too.
nlohmann::json als_json(const Zellwert& w)
{
    struct Besucher {
        nlohmann::json operator()(std::monostate) const { return nullptr; }
        nlohmann::json operator()(const std::string& s) const { return s; }
        nlohmann::json operator()(std::int64_t n) const { return n; }
        nlohmann::json operator()(double x) const { return x; }
        nlohmann::json operator()(bool b) const { return b; }
        nlohmann::json operator()(const Datum& d) const { return datum_iso(d); }
        nlohmann::json operator()(const DatumZeit& dz) const { return datumzeit_text(dz, 'T'); }
        nlohmann::json operator()(const Uhrzeit& z) const { return uhrzeit_text(z); }
    };
    return std::visit(Besucher{}, w);
}

// Has to outlive the call, because zelle returns a reference to it for cells outside the grid.
const nlohmann::json NICHTS = nullptr;

// Treats a missing row or cell as null, so two readers that trim trailing empty cells differently
// still compare equal. The bounds check must come first, since operator[] on a const JSON array
// does not check the index.
const nlohmann::json& zelle(const nlohmann::json& zeilen, std::size_t r, std::size_t c)
{
    if (r >= zeilen.size() || c >= zeilen[r].size())
        return NICHTS;
    return zeilen[r][c];
}

} // namespace

TEST(Zahlformat, DatumNurAusserhalbVonTextUndKlammern)
{
    // Letters such as d, m, h and s make a date format only where they act as placeholders. In
    // "0\\d", "_d0" and "*s0" the preceding character takes the letter as a literal, and in
    // "[$-407]dddd, d. mmmm yyyy" the brackets are skipped but the rest counts. Brackets around h
    // or mm mean elapsed time and give dauer. "[Red]0.00;[Blue]dd" stays a number although its
    // second section contains dd, and the E of "0.00E+00" does not count as a date letter.
    const struct {
        const char* code;
        ZahlArt art;
    } faelle[] = {
        {"General", ZahlArt::zahl},      {"0.00", ZahlArt::zahl},
        {"dd.mm.yyyy", ZahlArt::datum},  {"DD/MM/YY hh:mm", ZahlArt::datum},
        {"h:mm AM/PM", ZahlArt::datum},  {"[h]:mm:ss", ZahlArt::dauer},
        {"[mm]:ss", ZahlArt::dauer},     {"\"Tag \"0", ZahlArt::zahl},
        {"0.00 [$€-407]", ZahlArt::zahl}, {"[Red]0.00;[Blue]dd", ZahlArt::zahl},
        {"0\\d", ZahlArt::zahl},          {"_d0", ZahlArt::zahl},
        {"*s0", ZahlArt::zahl},           {"[$-407]dddd, d. mmmm yyyy", ZahlArt::datum},
        {"#,##0.00 \"€\"", ZahlArt::zahl}, {"0.00E+00", ZahlArt::zahl},
        {"@", ZahlArt::zahl},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(zahlart_aus_code(f.code), f.art) << f.code;
    // Built-in formats are classified by their id alone, with no code to scan, so they need checks
    // of their own.
    EXPECT_EQ(zahlart_eingebaut(0), ZahlArt::zahl);
    EXPECT_EQ(zahlart_eingebaut(14), ZahlArt::datum);
    EXPECT_EQ(zahlart_eingebaut(22), ZahlArt::datum);
    EXPECT_EQ(zahlart_eingebaut(46), ZahlArt::dauer);
    EXPECT_EQ(zahlart_eingebaut(49), ZahlArt::zahl);
}

TEST(Beziehungen, AbsoluteUndRelativeZiele)
{
    // The first argument is the folder that relative targets start from, with its trailing slash,
    // or empty for the root of the archive. A leading slash in the target discards that folder,
    // which is why xl/ does not appear twice.
    EXPECT_EQ(ziel_aufloesen("xl/", "/xl/worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(ziel_aufloesen("xl/", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    // Dot segments are collapsed and %20 becomes a space, because the result must equal the entry
    // name in the ZIP directory.
    EXPECT_EQ(ziel_aufloesen("xl/", "./worksheets/../worksheets/blatt%201.xml"), "xl/worksheets/blatt 1.xml");
    EXPECT_EQ(ziel_aufloesen("xl/", "../customXml/item1.xml"), "customXml/item1.xml");
    EXPECT_EQ(ziel_aufloesen("", "xl/workbook.xml"), "xl/workbook.xml");
    // Backslashes count as separators, too.
    EXPECT_EQ(ziel_aufloesen("xl/", "worksheets\\sheet1.xml"), "xl/worksheets/sheet1.xml");
    // _x005F_ stands for a literal underscore, so the x0041_ after it must remain text: the result
    // contains _x0041_ and not A. Decoding in two passes would get this wrong. The two halves D83D
    // and DE00 form a surrogate pair and must be joined into one character before being written as
    // UTF-8.
    EXPECT_EQ(ooxml_entschluesseln("a_x000D_b_x005F_x0041_c_xD83D__xDE00_"), "a\rb_x0041_c😀");
    // Sequences without exactly four hex digits are no escapes and pass through unchanged.
    EXPECT_EQ(ooxml_entschluesseln("_x12_ _xZZZZ_"), "_x12_ _xZZZZ_");
}

// A workbook put together part by part with the traps of real files: prefixed elements,
// date1904="true", a chart sheet, percent-encoded and absolute targets, rich text with a
// phonetic run, _xHHHH_ escapes, CDATA, cells without r, a missing row, a bogus dimension,
// formulas with and without cached value, booleans, errors, ISO date cells.
TEST(XlsxLesen, FallenRealerDateien)
{
    const auto blaetter = lies(testdaten("xlsx/handgemacht_fallen.xlsx"));
    // The chart sheet in the workbook has no cells and must not show up as a second sheet. ASSERT
    // also protects the index access below.
    ASSERT_EQ(blaetter.size(), 1u);
    EXPECT_EQ(blaetter[0].name, "Daten");
    const auto& z = blaetter[0].zeilen;
    ASSERT_EQ(z.size(), 6u);
    const Zellwert N{};
    // Builds the std::string explicitly, since a bare char pointer also converts to bool and
    // Zellwert has both alternatives.
    auto s = [](const char* t) { return Zellwert(std::string(t)); };
    // Variants are equal only if they hold the same alternative, so this table checks types as
    // well as values: std::int64_t{4711} would not match 4711.0, and the phone number is expected
    // as a double. An empty string is likewise different from N, the empty cell.
    const std::vector<Zeile> erwartet = {
        {s("Zeitraum"), s("Vergütungsart "), s("Unterhändler"), s("Betrag"), s("Aktiv"),
         s("Rufnummer"), s("Kundename"), s("Netz"), s("Dauer"), s("Tag")},
        Zeile(10),
        {s("2024-03"), s("Zeile 1\r\nZeile 2 _x0041_"), std::int64_t{4711}, 2.5,
         DatumZeit{{2021, 9, 23}, {}}, 4915112345678.0, true, s("#N/A"), 1.5, std::int64_t{12}},
        {s("<&>"), s("Bonus & mehr ä"), std::int64_t{-12}, N, Uhrzeit{18, 0, 0, 0}, false, 12.5,
         std::int64_t{3}, DatumZeit{{2021, 9, 23}, {12, 0, 0, 0}}, N},
        Zeile(10),
        {N, s(""), N, N, DatumZeit{{2024, 3, 5}, {10, 0, 0, 0}}, s(""), N, N, N, N},
    };
    // Rows may be shorter than the ten columns; what lies beyond their end counts as empty.
    for (std::size_t r = 0; r < erwartet.size(); ++r)
        for (std::size_t c = 0; c < 10; ++c)
            EXPECT_EQ(c < z[r].size() ? z[r][c] : N, erwartet[r][c])
                << "Zeile " << r + 1 << " Spalte " << c + 1 << ": " << text_form(z[r][c]);

    // Of the six rows only the third and fourth become positions: the first is the header, the
    // second and fifth are empty, and the sixth holds just a date and empty strings.
    const auto e = lies_datei(testdaten("xlsx/handgemacht_fallen.xlsx"));
    ASSERT_EQ(e.positionen.size(), 2u);
    EXPECT_EQ(e.positionen[0].kennung, "4711");
    EXPECT_EQ(e.positionen[0].betrag_cent, 250);
    // The cell is a double, yet the number must come out with all its digits, without exponent or
    // decimal point.
    EXPECT_EQ(e.positionen[0].rufnummer, "4915112345678");
    EXPECT_EQ(e.positionen[0].datum, (Datum{2021, 9, 23}));
    EXPECT_EQ(e.positionen[1].betrag_cent, 0);  // formula without cached value
    EXPECT_EQ(e.positionen[1].datum, std::nullopt);  // a time of day is no date
    // rfind with position 0 can match only at the start, so this is a prefix test. It fixes the
    // column order of the raw record, the trailing space kept in the header name, and the line
    // break written as JSON escapes; in the raw string literal \r\n are four ordinary characters.
    EXPECT_EQ(e.positionen[0].roh.json().rfind(
                  R"({"Zeitraum": "2024-03", "Vergütungsart ": "Zeile 1\r\nZeile 2 _x0041_", )", 0),
              0u);
}

// Every workbook written by openpyxl, XlsxWriter and LibreOffice reads cell by cell as openpyxl
// (an independent reader) reads it.
TEST(XlsxLesen, WieEinUnabhaengigerLeser)
{
    // data_only makes openpyxl return the stored formula results instead of the formulas. Starting
    // iter_rows at row 1 and column 1 keeps both grids aligned when a sheet begins further down or
    // to the right. A value json cannot write, such as a timedelta, ends the script with an error
    // and fails the test instead of being skipped.
    const std::string code = R"(
import datetime, json, sys, openpyxl
def wert(v):
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return v.isoformat()
    return v
aus = []
for ws in openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets:
    aus.append({"name": ws.title, "zeilen": [[wert(v) for v in z] for z in
                ws.iter_rows(min_row=1, min_col=1, values_only=True)]})
print(json.dumps(aus))
)";
    for (const std::string name :
         {"openpyxl_freenet.xlsx", "openpyxl_1904.xlsx", "kopf_zeile40.xlsx", "kopf_zeile41.xlsx",
          "leer20.xlsx", "leer21.xlsx", "vodafone_zweites_blatt.xlsx", "freenet_zwei_blaetter.xlsx",
          "gemischt.xlsx", "betrag_wahrheitswert.xlsx", "xlsxwriter_vodafone.xlsx",
          "xlsxwriter_inline_1904.xlsx", "libreoffice_freenet.xlsx"}) {
        SCOPED_TRACE(name);
        std::string ausgabe;
        ASSERT_EQ(testhilfe::python(code, {testdaten("xlsx/" + name).string()}, &ausgabe), 0);
        const auto referenz = nlohmann::json::parse(ausgabe);
        const auto blaetter = lies(testdaten("xlsx/" + name));
        ASSERT_EQ(blaetter.size(), referenz.size());
        // Counts the non-empty reference cells, so that two empty grids cannot pass as agreement.
        std::size_t zellen = 0;
        for (std::size_t b = 0; b < blaetter.size(); ++b) {
            EXPECT_EQ(blaetter[b].name, referenz[b]["name"]);
            nlohmann::json unsere = nlohmann::json::array();
            for (const Zeile& zeile : blaetter[b].zeilen) {
                nlohmann::json j = nlohmann::json::array();
                for (const Zellwert& w : zeile)
                    j.push_back(als_json(w));
                unsere.push_back(j);
            }
            const auto& ihre = referenz[b]["zeilen"];
            // The larger extent of both sides is walked, so a surplus row or cell on either side
            // is compared with null and reported unless it is empty.
            const std::size_t zeilen = std::max(unsere.size(), ihre.size());
            for (std::size_t r = 0; r < zeilen; ++r) {
                const std::size_t breite = std::max(r < unsere.size() ? unsere[r].size() : 0,
                                                    r < ihre.size() ? ihre[r].size() : 0);
                for (std::size_t c = 0; c < breite; ++c) {
                    // The JSON library compares integers and floating-point numbers by value, so
                    // 12 and 12.0 are equal here. The stricter check of the cell type is in
                    // FallenRealerDateien.
                    EXPECT_EQ(zelle(unsere, r, c), zelle(ihre, r, c))
                        << "Blatt " << b << " Zeile " << r + 1 << " Spalte " << c + 1;
                    zellen += !zelle(ihre, r, c).is_null();
                }
            }
        }
        EXPECT_GT(zellen, 10u);
    }
}

TEST(XlsxLesen, SchreiberUndIhreBesonderheiten)
{
    // XlsxWriter: rich-text header, formula results, a custom date format, error results.
    const auto vf = lies_datei(testdaten("xlsx/xlsxwriter_vodafone.xlsx"));
    EXPECT_EQ(vf.format, "vodafone");
    ASSERT_EQ(vf.positionen.size(), 4u);
    EXPECT_EQ(vf.positionen[0].provisionsart, "OTELO Allnet Flat");
    EXPECT_EQ(vf.positionen[0].netz, "otelo");
    EXPECT_EQ(vf.positionen[0].kennung, "12345");
    EXPECT_EQ(vf.positionen[0].datum, (Datum{2024, 3, 5}));
    EXPECT_EQ(vf.positionen[0].betrag_cent, 2550);
    EXPECT_EQ(vf.positionen[0].dienst, "OT1");
    // The leading zero survives, so this id must not take a detour through a number.
    EXPECT_EQ(vf.positionen[1].kennung, "012345");
    EXPECT_EQ(vf.positionen[1].netz, "Cable");
    EXPECT_EQ(vf.positionen[1].imei, "8949");
    EXPECT_EQ(vf.positionen[2].betrag_cent, 0);
    EXPECT_EQ(vf.positionen[3].zeitraum, "Lauf 3");     // text formula
    // The stored result of the formula is used: 25.50 from the first position plus 14.50 gives
    // 40.00, that is 4000 cents.
    EXPECT_EQ(vf.positionen[3].betrag_cent, 4000);      // =L2+14.5
    EXPECT_EQ(vf.positionen[3].aktionscode, "#N/A");    // error result
    EXPECT_EQ(vf.positionen[3].name, "True");
    // Needs ordered_json: the plain json type sorts its keys, and the last key would then say
    // nothing about the order in which the record was written.
    const auto vf_roh = nlohmann::ordered_json::parse(vf.positionen[0].roh.json());
    EXPECT_EQ(std::prev(vf_roh.end()).key(), "_blatt");
    EXPECT_EQ(vf_roh["_blatt"], "All");

    // XlsxWriter in constant-memory mode: inline strings, 1904 date system, a time of day.
    const auto inl = lies(testdaten("xlsx/xlsxwriter_inline_1904.xlsx"));
    ASSERT_EQ(inl.size(), 1u);
    // Serial days in the 1904 system start 1462 days later than in the usual one. If the
    // workbook's flag were ignored, the dates would come out four years and a day too early.
    EXPECT_EQ(inl[0].zeilen[1][5], Zellwert(DatumZeit{{2024, 3, 1}, {10, 0, 0, 0}}));
    EXPECT_EQ(inl[0].zeilen[3][5], Zellwert(DatumZeit{{2024, 3, 3}, {10, 0, 0, 0}}));
    EXPECT_EQ(inl[0].zeilen[1][6], Zellwert(Uhrzeit{10, 30, 0, 0}));
    const auto inl_e = lies_datei(testdaten("xlsx/xlsxwriter_inline_1904.xlsx"));
    ASSERT_EQ(inl_e.positionen.size(), 3u);
    EXPECT_EQ(inl_e.positionen[2].datum, (Datum{2024, 3, 3}));
    EXPECT_EQ(inl_e.positionen[2].betrag_cent, 325);

    // openpyxl in the 1904 system.
    const auto mac = lies_datei(testdaten("xlsx/openpyxl_1904.xlsx"));
    EXPECT_EQ(mac.positionen.at(0).datum, (Datum{2024, 3, 5}));

    // LibreOffice: relative targets, shared strings, a formula it computed (=Q2*2).
    const auto lo = lies_datei(testdaten("xlsx/libreoffice_freenet.xlsx"));
    EXPECT_EQ(lo.format, "freenet");
    ASSERT_EQ(lo.positionen.size(), 3u);
    EXPECT_EQ(lo.positionen[0].betrag_cent, 1250);
    EXPECT_EQ(lo.positionen[0].datum, (Datum{2024, 1, 15}));
    // Twice the 12.50 of the first position, taken from the result stored in the file.
    EXPECT_EQ(lo.positionen[1].betrag_cent, 2500);
    EXPECT_EQ(lo.positionen[1].datum, (Datum{2024, 1, 15}));
    EXPECT_EQ(lo.positionen[2].provisionsart, "Verlängerung");
    EXPECT_EQ(lo.positionen[2].betrag_cent, 777);
}

TEST(XlsxLesen, BetraegeAusEchtenZellen)
{
    const auto e = lies_datei(testdaten("xlsx/openpyxl_freenet.xlsx"));
    // "1.234,56", "12,50-", 12.5, 7, 2.675, empty, "  3,5 EUR  ", "1 234,50", 0.1 + 0.2,
    // "0,005", "-0,005", "1e3", -8; then the Haendlernummer row and the amount-only row.
    const std::vector<std::int64_t> cent = {123456, -1250, 1250, 700, 268, 0, 350, 123450, 30,
                                            1, -1, 100000, -800, 500, 999};
    // Must stop the test on a mismatch, because the loop indexes the positions by the length of
    // cent.
    ASSERT_EQ(e.positionen.size(), cent.size());
    // Halves are rounded away from zero: "0,005" gives 1 and "-0,005" gives -1. The double nearest
    // to 2.675 lies slightly below it, yet 268 is expected, so rounding has to follow the decimal
    // value and not the exact binary one. In the same way 0.1 + 0.2, slightly above 0.3, gives 30.
    for (std::size_t i = 0; i < cent.size(); ++i)
        EXPECT_EQ(e.positionen[i].betrag_cent, cent[i]) << i;
    EXPECT_EQ(e.positionen[0].rufnummer, "4915112345678");
    EXPECT_EQ(e.positionen[0].kennung, "1000");
    EXPECT_EQ(e.positionen[0].datum, (Datum{2024, 3, 5}));
    EXPECT_EQ(e.positionen[0].aktionscode, "C-0");
    EXPECT_EQ(e.positionen[0].netz, "D1");
    EXPECT_EQ(e.positionen[13].kennung, "4711");
    // Without a date format the cell is a plain number, but the date field still accepts it as a
    // serial day: 45000 is 15 March 2023, and the fraction .75, which would be 18:00, is dropped.
    EXPECT_EQ(e.positionen[13].datum, (Datum{2023, 3, 15}));  // 45000.75 in a General cell
    EXPECT_EQ(e.positionen[14].provisionsart, "");
    EXPECT_EQ(e.warnungen, std::vector<std::string>{});

    // A boolean must not pass as an amount of 1 or 0. The message counts rows as a spreadsheet
    // does, with the header as row 1, and names the column by its header text.
    EXPECT_EQ(fehler_beim_lesen(testdaten("xlsx/betrag_wahrheitswert.xlsx")),
              "Ungültiger Betrag – in „betrag_wahrheitswert.xlsx“, Blatt „Sheet“, Zeile 2, Spalte "
              "„Betrag“.");
}

TEST(XlsxLesen, DateienDieNichtSindWasIhreEndungSagt)
{
    // The cases fail at different depths: at the container, at the missing workbook part, and
    // inside the XML of a part. The wording changes accordingly from not being a valid workbook to
    // being damaged, and a sheet is named by its visible title, other parts by their path.
    const struct {
        const char* datei;
        const char* meldung;
    } faelle[] = {
        {"text_als.xlsx", "„text_als.xlsx“ ist keine gültige Excel-Arbeitsmappe: Die Datei ist kein "
                          "ZIP-Archiv oder unvollständig."},
        {"abgeschnitten.xlsx", "„abgeschnitten.xlsx“ ist keine gültige Excel-Arbeitsmappe: Die Datei "
                               "ist kein ZIP-Archiv oder unvollständig."},
        {"ohne_mappe.xlsx", "„ohne_mappe.xlsx“ ist keine gültige Excel-Arbeitsmappe: Die Datei "
                            "enthält keine Arbeitsmappe (xl/workbook.xml fehlt)."},
        {"blatt_abgebrochen.xlsx", "„blatt_abgebrochen.xlsx“ ist beschädigt: Das Blatt „Blatt1“ ist "
                                   "unvollständig."},
        {"dtd_im_blatt.xlsx", "„dtd_im_blatt.xlsx“ ist beschädigt: Das Blatt „Blatt1“ ist kein "
                              "gültiges XML (Dokumenttyp-Deklarationen sind nicht erlaubt)."},
        {"dtd_in_mappe.xlsx", "„dtd_in_mappe.xlsx“ ist beschädigt: Der Teil „xl/workbook.xml“ ist "
                              "kein gültiges XML (Dokumenttyp-Deklarationen sind nicht erlaubt)."},
    };
    for (const auto& f : faelle) {
        // Checks the exception type separately, because the helper in the next line yields only
        // the text.
        EXPECT_THROW(lies_datei(testdaten(std::string("xlsx/") + f.datei)), LeseFehler) << f.datei;
        EXPECT_EQ(fehler_beim_lesen(testdaten(std::string("xlsx/") + f.datei)), f.meldung);
    }
    // Only the file name appears in the message, not the folder it was looked for in.
    EXPECT_EQ(fehler_beim_lesen("/gibt/es/nicht.xlsx"), "Die Datei „nicht.xlsx“ wurde nicht gefunden.");
    testhilfe::TempOrdner tmp;
    std::filesystem::create_directory(tmp / "ordner.xlsx");
    EXPECT_EQ(fehler_beim_lesen(tmp / "ordner.xlsx"), "„ordner.xlsx“ ist ein Ordner, keine Datei.");
    // A legacy workbook renamed to .xlsx.
    testhilfe::schreibe_datei(tmp / "alt.xlsx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) +
                                                    std::string(600, '\0'));
    // The few bytes at the start must suffice for this verdict, since nothing but zeros follows
    // them. The check has to run before the general one for ZIP archives, or the user would get
    // the less helpful message.
    EXPECT_EQ(fehler_beim_lesen(tmp / "alt.xlsx"),
              "„alt.xlsx“ ist keine xlsx-Arbeitsmappe, sondern eine kennwortgeschützte oder im "
              "alten Excel-Format (.xls) gespeicherte Datei.");
    // Damaged compressed data inside an intact container.
    std::string bytes = testhilfe::lies_datei(testdaten("xlsx/openpyxl_freenet.xlsx"));
    const auto stelle = bytes.find("xl/worksheets/sheet1.xml");
    // Without this stop a failed search would go unnoticed: npos + 40 wraps around to 39, and the
    // loop would damage the beginning of the file instead.
    ASSERT_NE(stelle, std::string::npos);
    // The first hit of the name is in the local header, as the central directory stands at the end
    // of the file. The name is 24 bytes long, so an offset of 40 lies behind it, in the compressed
    // data. XOR with a non-zero value changes each byte touched, while the directory stays intact
    // and the archive still opens.
    for (std::size_t i = stelle + 40; i < stelle + 240 && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    testhilfe::schreibe_datei(tmp / "kaputt.xlsx", bytes);
    const std::string kaputt = fehler_beim_lesen(tmp / "kaputt.xlsx");
    // Only the beginning is compared, because where reading fails depends on how the altered bytes
    // happen to decode.
    EXPECT_EQ(kaputt.rfind("„kaputt.xlsx“ ist beschädigt", 0), 0u) << kaputt;
}

// A part that inflates far beyond its compressed size, and one that claims to be huge.
TEST(XlsxLesen, GrenzenGegenFeindlicheDateien)
{
    testhilfe::TempOrdner tmp;
    // Builds one of two files, chosen by the third argument. "bombe" adds 40 MiB of spaces and
    // packs the sheet with BZIP2, which shrinks such a run far more than deflate can. "gross"
    // leaves the data small and overwrites the uncompressed size in the central directory, at
    // offset 24 of the entry, with 600 MiB or 629145600, which still fits the four-byte field.
    const std::string code = R"(
import shutil, sys, zipfile
quelle, ziel, art = sys.argv[1:4]
with zipfile.ZipFile(quelle) as ein, zipfile.ZipFile(ziel, "w") as aus:
    for info in ein.infolist():
        daten = ein.read(info.filename)
        if info.filename == "xl/worksheets/sheet1.xml" and art == "bombe":
            daten = daten.replace(b"</sheetData>", b" " * (40 << 20) + b"</sheetData>")
            aus.writestr(info.filename, daten, zipfile.ZIP_BZIP2)
        else:
            aus.writestr(info.filename, daten, zipfile.ZIP_DEFLATED)
if art == "gross":
    # Declare 600 MiB as the sheet's inflated size in the central directory.
    b = bytearray(open(ziel, "rb").read())
    name = b"xl/worksheets/sheet1.xml"
    i = b.find(b"PK\x01\x02")
    while i >= 0:
        laenge = int.from_bytes(b[i + 28:i + 30], "little")
        if b[i + 46:i + 46 + laenge] == name:
            b[i + 24:i + 28] = (600 << 20).to_bytes(4, "little")
        i = b.find(b"PK\x01\x02", i + 4)
    open(ziel, "wb").write(bytes(b))
)";
    const std::string quelle = testdaten("xlsx/openpyxl_freenet.xlsx").string();
    ASSERT_EQ(testhilfe::python(code, {quelle, (tmp / "bombe.xlsx").string(), "bombe"}), 0);
    ASSERT_EQ(testhilfe::python(code, {quelle, (tmp / "gross.xlsx").string(), "gross"}), 0);
    EXPECT_EQ(fehler_beim_lesen(tmp / "bombe.xlsx"),
              "„bombe.xlsx“ wird nicht gelesen: Der Teil „xl/worksheets/sheet1.xml“ wäre entpackt "
              "unzulässig groß (mögliche ZIP-Bombe).");
    // The real content of this sheet is small, so the refusal must rest on the declared size,
    // before anything is inflated.
    EXPECT_EQ(fehler_beim_lesen(tmp / "gross.xlsx"),
              "„gross.xlsx“ wird nicht gelesen: Der Teil „xl/worksheets/sheet1.xml“ wäre entpackt "
              "unzulässig groß (mögliche ZIP-Bombe).");
}

// A sheet formatted down to its last row: the table ends after 21 empty rows and the reader
// stops there instead of walking a million rows.
TEST(XlsxLesen, FormatierteLeerzeilenBisZumBlattende)
{
    testhilfe::TempOrdner tmp;
    // Appends empty rows 3 to 1048576, the last row a sheet can have; the end of range is
    // exclusive. The dimension is widened to the full sheet as well, so the reader must not
    // reserve memory or judge the number of rows by it.
    const std::string code = R"(
import sys, openpyxl, zipfile
ziel = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["Zeitraum", "Verguetungsart", "Unterhaendler", "Betrag"])
ws.append(["2024-03", "Bonus", "1", "5"])
wb.save(ziel + ".tmp")
with zipfile.ZipFile(ziel + ".tmp") as ein, zipfile.ZipFile(ziel, "w", zipfile.ZIP_DEFLATED) as aus:
    for info in ein.infolist():
        daten = ein.read(info.filename)
        if info.filename == "xl/worksheets/sheet1.xml":
            leer = "".join('<row r="%d" s="1" customFormat="1"/>' % r for r in range(3, 1048577))
            daten = daten.replace(b"</sheetData>", leer.encode() + b"</sheetData>")
            daten = daten.replace(b'<dimension ref="A1:D2"/>', b'<dimension ref="A1:XFD1048576"/>')
        aus.writestr(info.filename, daten)
)";
    ASSERT_EQ(testhilfe::python(code, {(tmp / "formatiert.xlsx").string()}), 0);
    // A sink that says stop by returning false. The row for which it does so is already counted:
    // the 30th call makes zeilen 30, and 30 < 30 is false.
    struct Zaehler : ZeilenZiel {
        std::size_t zeilen = 0;
        void blatt_beginn(const std::string&) override {}
        bool zeile(Zeile&) override { return ++zeilen < 30; }
        void blatt_ende() override {}
    } zaehler;
    _lies_xlsx(tmp / "formatiert.xlsx", zaehler);
    // Exactly 30 shows both that empty rows are delivered and that no further row follows the
    // refusal.
    EXPECT_EQ(zaehler.zeilen, 30u);
    const auto e = lies_datei(tmp / "formatiert.xlsx");
    ASSERT_EQ(e.positionen.size(), 1u);
    EXPECT_EQ(e.positionen[0].betrag_cent, 500);
    // Read to the end, the sheet has every one of its rows.
    EXPECT_EQ(lies(tmp / "formatiert.xlsx").at(0).zeilen.size(), 1048576u);
}

// The scanner sees the same XML whichever way the blocks fall.
TEST(XmlScanner, BlockgrenzenAendernNichts)
{
    // Writes each event into one string, so that two runs can be compared at once. Every text call
    // gets its own brackets: if the scanner passed on a text in pieces wherever a block ends, the
    // log would differ even though the characters are the same.
    struct Protokoll : XmlEmpfaenger {
        std::string log;
        bool start(std::string_view name, const std::vector<XmlAttribut>& a, bool leer) override
        {
            log += "<" + std::string(name);
            for (const auto& x : a)
                log += " " + std::string(x.name) + "=" + std::string(x.wert);
            log += leer ? "/>" : ">";
            return true;
        }
        bool ende(std::string_view name) override
        {
            log += "</" + std::string(name) + ">";
            return true;
        }
        // Text is delivered only on request, so this must be true for it to appear in the log.
        bool will_text() const override { return true; }
        void text(std::string_view t) override { log += "[" + std::string(t) + "]"; }
    };
    std::string xml;
    const ZipArchiv zip(testdaten("xlsx/handgemacht_fallen.xlsx"));
    for (const char* teil : {"xl/sharedStrings.xml", "xl/worksheets/blatt 1.xml"}) {
        xml.clear();
        zip.lesen(teil, [&](const char* d, std::size_t n) {
            xml.append(d, n);
            return true;
        });
        // Puts a UTF-8 byte order mark in front, which the scanner must skip even when its three
        // bytes arrive in separate blocks.
        xml = "\xEF\xBB\xBF" + xml;
        std::string erwartet;
        // The whole text in one block comes first and supplies the expected log. The small sizes
        // then cut through tags, entities and multi-byte characters at many different places.
        for (const std::size_t block : {xml.size(), std::size_t{1}, std::size_t{2}, std::size_t{3},
                                        std::size_t{7}, std::size_t{64}, std::size_t{4097}}) {
            Protokoll p;
            XmlScanner scanner(p, "Test");
            for (std::size_t i = 0; i < xml.size(); i += block)
                ASSERT_TRUE(scanner.futtern(xml.data() + i, std::min(block, xml.size() - i)));
            scanner.abschluss();
            if (erwartet.empty())
                erwartet = p.log;
            EXPECT_EQ(p.log, erwartet) << teil << ", Blöcke von " << block;
        }
        // Equal logs alone could all be wrong in the same way, so a known text is looked for as
        // well. The _x000D_ is still there because the scanner leaves these escapes alone;
        // ooxml_entschluesseln handles them.
        EXPECT_NE(erwartet.find(std::string(teil).find("shared") != std::string::npos
                                    ? "[Zeile 1_x000D_\nZeile 2 _x005F_x0041_]"
                                    : "[Bonus & mehr ä]"),
                  std::string::npos);
    }
    // Broken XML is refused, in one block or in many.
    std::string tief;
    for (int i = 0; i < 300; ++i)
        tief += "<a>";
    // Some cases are wrong at a certain character, such as the byte C3, which needs a continuation
    // byte but is followed by a tag. Others, such as "<a>", are wrong only because the input ends,
    // and no block on its own reveals that.
    for (const std::string& kaputt : std::vector<std::string>{tief, "<a><b></a>", "<a>&unbekannt;</a>", "<a x=1/>", "<a></a><b/>",
                                     "<a>", "<a><!DOCTYPE x></a>", "<a>\xC3</a>", "<a><![CDATA[\xFF]]></a>", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"}) {
        for (const std::size_t block : {kaputt.size(), std::size_t{1}}) {
            Protokoll p;
            XmlScanner scanner(p, "Test");
            // Feeding and abschluss stand together in the statement, as either may be the one that
            // throws. Without the final call, elements left open would go unnoticed.
            EXPECT_THROW(
                {
                    for (std::size_t i = 0; i < kaputt.size(); i += block)
                        scanner.futtern(kaputt.data() + i, std::min(block, kaputt.size() - i));
                    scanner.abschluss();
                },
                LeseFehler)
                << kaputt;
        }
    }
}

// One cell far to the right must not make every later row 16384 cells wide.
TEST(XlsxLesen, BreiteZeileFuelltSpaeterNurBegrenztAuf)
{
    testhilfe::TempOrdner tmp;
    const std::string code = R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["Zeitraum", "Verguetungsart", "Unterhaendler", "Betrag"])
ws["XFD1"] = "weit"
ws.append(["2024-03", "Bonus", "1", "5"])
wb.save(sys.argv[1])
)";
    ASSERT_EQ(testhilfe::python(code, {(tmp / "breit.xlsx").string()}), 0);
    const auto blaetter = lies(tmp / "breit.xlsx");
    ASSERT_EQ(blaetter.at(0).zeilen.size(), 2u);
    // XFD is column 16384, the last one a sheet can have.
    EXPECT_EQ(blaetter[0].zeilen[0].size(), 16384u);
    EXPECT_EQ(blaetter[0].zeilen[0].back(), Zellwert(std::string("weit")));
    // This row has only four cells of its own. It is filled up towards the width of the row
    // before, but not beyond 1024; with a million rows, unlimited filling would exhaust memory.
    EXPECT_EQ(blaetter[0].zeilen[1].size(), 1024u);
    EXPECT_EQ(lies_datei(tmp / "breit.xlsx").positionen.at(0).betrag_cent, 500);
}

// ---- Inflating ahead on a second thread ----

namespace {

// A ZIP container with one deflated part of some megabytes (rows of a sheet, each different);
// with beschaedigt a byte in the middle of its compressed data is changed.
std::filesystem::path grosser_teil(const testhilfe::TempOrdner& tmp, const std::string& name, bool beschaedigt)
{
    const auto ziel = tmp / name;
    // The multiplication modulo 100003 gives a different number for each of the 60000 rows, which
    // keeps the compressed part from becoming tiny. For the damage, the data start is computed as
    // the 30 fixed bytes of the local header plus name and extra field, and 64 bytes from the
    // middle onwards are altered. Sizes and directory stay correct, so opening the archive still
    // succeeds.
    const std::string code = R"(
import sys, zipfile
ziel, kaputt = sys.argv[1], sys.argv[2] == "1"
zeilen = "".join(f'<row r="{i}"><c r="A{i}" t="inlineStr"><is><t>Müller {i * 7919 % 100003}</t></is></c></row>\n'
                 for i in range(1, 60001))
with zipfile.ZipFile(ziel, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("xl/worksheets/sheet1.xml", "<sheetData>" + zeilen + "</sheetData>")
if kaputt:
    with zipfile.ZipFile(ziel) as z:
        info = z.getinfo("xl/worksheets/sheet1.xml")
    daten = bytearray(open(ziel, "rb").read())
    anfang = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
    for i in range(64):
        daten[anfang + info.compress_size // 2 + i] ^= 0x5A
    open(ziel, "wb").write(bytes(daten))
)";
    // EXPECT is used because ASSERT returns without a value and therefore works only in void
    // functions.
    EXPECT_EQ(testhilfe::python(code, {ziel.string(), beschaedigt ? "1" : "0"}), 0);
    return ziel;
}

// No part reaches this size, so passing it as the threshold forces reading on one thread. A
// threshold of 0 does the opposite.
constexpr std::uint64_t NIE_VORAUS = std::numeric_limits<std::uint64_t>::max();

// What one read delivered. The sizes of the blocks are kept besides the bytes, so that a different
// division of the same content is noticed.
struct Gelesen {
    std::string bytes;
    std::vector<std::size_t> bloecke;
    std::string fehler;
};

// Reads the part, stopping after stopp_nach blocks (0: never).
Gelesen lies_teil(const ZipArchiv& zip, std::uint64_t voraus_ab, std::size_t stopp_nach = 0)
{
    Gelesen g;
    // Blocks received before an error stay in g, which allows comparing how far a damaged part was
    // read. Only LeseFehler is turned into text; other exceptions reach the test.
    try {
        zip.lesen("xl/worksheets/sheet1.xml", [&](const char* d, std::size_t n) {
            g.bytes.append(d, n);
            g.bloecke.push_back(n);
            // Returning false ends the reading early. With stopp_nach 1 the very first call does
            // so, as 1 < 1 is false, and the block passed in that call is still counted.
            return stopp_nach == 0 || g.bloecke.size() < stopp_nach;
        }, voraus_ab);
    } catch (const LeseFehler& e) {
        g.fehler = e.what();
    }
    return g;
}

} // namespace

TEST(ZipVoraus, DieselbenBloeckeInDerselbenReihenfolge)
{
    testhilfe::TempOrdner tmp;
    const ZipArchiv zip(grosser_teil(tmp, "gross.xlsx", false));
    // Reading on one thread supplies the reference for all comparisons below.
    const Gelesen nacheinander = lies_teil(zip, NIE_VORAUS);
    ASSERT_GT(nacheinander.bytes.size(), 4u << 20);
    ASSERT_GT(nacheinander.bloecke.size(), 8u);  // more blocks than the ring holds
    for (const std::uint64_t ab : {std::uint64_t{0}, VORAUS_AB}) {
        const Gelesen voraus = lies_teil(zip, ab);
        EXPECT_TRUE(voraus.fehler.empty()) << voraus.fehler;
        EXPECT_EQ(voraus.bloecke, nacheinander.bloecke);
        // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print megabytes of content
        // on failure.
        EXPECT_TRUE(voraus.bytes == nacheinander.bytes);
    }
    // The archive is usable again after each way of reading, also after an early stop.
    for (const std::size_t stopp : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{9}}) {
        // Threshold 0 makes the stop fall into a read that inflates ahead. Blocks already prepared
        // by then must be discarded, so the count has to be exactly stopp.
        const Gelesen kurz = lies_teil(zip, 0, stopp);
        EXPECT_EQ(kurz.bloecke.size(), stopp);
        EXPECT_EQ(kurz.bytes, nacheinander.bytes.substr(0, kurz.bytes.size()));
    }
    EXPECT_TRUE(lies_teil(zip, 0).bytes == nacheinander.bytes);
}

// A damaged part fails with the same message after the same blocks, with or without the thread.
TEST(ZipVoraus, BeschaedigterTeilWieNacheinander)
{
    testhilfe::TempOrdner tmp;
    const ZipArchiv zip(grosser_teil(tmp, "kaputt.xlsx", true));
    const Gelesen nacheinander = lies_teil(zip, NIE_VORAUS);
    ASSERT_NE(nacheinander.fehler.find("ist beschädigt: Der Teil „xl/worksheets/sheet1.xml“ kann nicht "
                                       "entpackt werden."),
              std::string::npos)
        << nacheinander.fehler;
    // Blocks inflated before the damage must all be handed over before the error is reported. If
    // the thread's failure overtook them, the message would agree but the block list would be
    // shorter.
    const Gelesen voraus = lies_teil(zip, 0);
    EXPECT_EQ(voraus.fehler, nacheinander.fehler);
    EXPECT_EQ(voraus.bloecke, nacheinander.bloecke);
}

// A failure of the caller's work leaves the reading at once; the thread is not left behind.
TEST(ZipVoraus, FehlerDesLesersKommtDurch)
{
    testhilfe::TempOrdner tmp;
    const ZipArchiv zip(grosser_teil(tmp, "gross.xlsx", false));
    // The exception is thrown at the first block, early on, and after more blocks than the ring
    // holds.
    for (const std::size_t beim : {std::size_t{1}, std::size_t{3}, std::size_t{20}}) {
        std::size_t bloecke = 0;
        EXPECT_THROW(zip.lesen("xl/worksheets/sheet1.xml", [&](const char*, std::size_t) {
            if (++bloecke == beim)
                throw ImportFehler("Betrag ungültig");
            return true;
        }, 0),
                     ImportFehler);
        // After the exception the callback must not be called again.
        EXPECT_EQ(bloecke, beim);
    }
    // A complete read afterwards shows that the failed one left the archive in a usable state.
    EXPECT_TRUE(lies_teil(zip, 0).fehler.empty());
}

// The whole reader on a sheet large enough to be inflated ahead: every row, every amount.
TEST(ZipVoraus, GrosseMappeGelesen)
{
    testhilfe::TempOrdner tmp;
    // The amounts are whole cents divided by 100, and many of them have no exact double: 0.29 *
    // 100 is slightly below 29. Truncating instead of rounding would therefore show up in the sum.
    const std::string code = R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["Zeitraum", "Verguetungsart", "Unterhaendler", "Betrag", "Name"])
for i in range(1, 40001):
    ws.append(["2024-03", "Aktivierung", str(100 + i % 7), (i % 997) / 100, f"Kundin Ä{i}"])
wb.save(sys.argv[1])
)";
    ASSERT_EQ(testhilfe::python(code, {(tmp / "gross.xlsx").string()}), 0);
    const ZipArchiv zip(tmp / "gross.xlsx");
    // Makes sure the sheet really reaches the threshold. A smaller one would be read on one
    // thread, and the test would pass without touching the code it is meant for.
    ASSERT_GE(zip.groesse("xl/worksheets/sheet1.xml"), VORAUS_AB);
    const ImportErgebnis e = lies_datei(tmp / "gross.xlsx");
    ASSERT_EQ(e.positionen.size(), 40000u);
    std::int64_t summe = 0;
    // Row i holds i % 997 cents, so the expected sum is formed in integers, independent of any
    // floating-point arithmetic.
    for (int i = 1; i <= 40000; ++i)
        summe += i % 997;
    std::int64_t gelesen = 0;
    for (const Position& p : e.positionen)
        gelesen += p.betrag_cent;
    EXPECT_EQ(gelesen, summe);
    EXPECT_EQ(e.positionen.front().kennung, "101");
    EXPECT_EQ(e.positionen.back().kennung, "102");  // 100 + 40000 % 7
}
