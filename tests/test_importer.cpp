/*
 * Runs the import of commission lists and compares its results and German messages word for word.
 * Some tests hand whole files to lies_datei: fixtures, files written into a temporary folder, or
 * workbooks built by a Python script, for which Python needs openpyxl, xlwt and XlsxWriter. Others
 * skip the file readers and pass rows of cells straight to _tabellen_aus_rows or, row by row, to
 * TabellenSuche. Expected failures are mostly read as text through fehler_beim_lesen, and the text
 * of the row as read is checked against roh_json or literal JSON.
 */
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <nlohmann/json.hpp>

#include "lesehilfe.hpp"
#include "testhilfe.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/importer/lesen.hpp"

using namespace vardelo;
using testhilfe::testdaten;

using testhilfe::fehler_beim_lesen;

namespace {

// Builds the message for a file in which no known header turned up. Callers pass the bare file
// name, since the message quotes the name without its folder.
std::string keine_liste(const std::string& datei)
{
    return "ImportFehler: In „" + datei +
           "“ wurde keine bekannte Provisionsliste gefunden.\nErwartet wird eine "
           "freenet-Abrechnung (Spalten Verguetungsart/Unterhaendler/Betrag) oder eine "
           "Vodafone/Euronics-Abrechnung (Spalten Anschaltdatum/Artikelbezeichnung/Vo-Nr).";
}

// Goes through std::string so that a literal becomes a text cell and does not depend on how a
// plain char pointer would convert. The pointer must not be null.
Zellwert t(const char* s) { return std::string(s); }

// The smallest header the tests use for a freenet table. Data rows are written by position against
// it (period, commission type, sub-dealer, amount), so a change of order here breaks the rows
// below; tests that need more columns copy it and append.
const Zeile FREENET_KOPF = {t("Zeitraum"), t("Verguetungsart"), t("Unterhaendler"), t("Betrag")};

} // namespace

// Pins the limit from both sides: a header in row 40 is found, the same search gives up on one in
// row 41, and this holds for both file types.
TEST(LiesDatei, KopfzeileInDenErsten40Zeilen)
{
    for (const std::string ext : {".csv", ".xlsx"}) {
        SCOPED_TRACE(ext);
        // The extension serves twice: without its dot it names the fixture folder, with it the
        // file, so ".csv" gives "csv/kopf_zeile40.csv".
        const auto e = lies_datei(testdaten(ext.substr(1) + "/kopf_zeile40" + ext));
        EXPECT_FALSE(e.positionen.empty());
        EXPECT_EQ(fehler_beim_lesen(testdaten(ext.substr(1) + "/kopf_zeile41" + ext)),
                  keine_liste("kopf_zeile41" + ext));
    }
    // A file without any header ends in the same message as one whose header comes too late.
    EXPECT_EQ(fehler_beim_lesen(testdaten("csv/keine_liste.csv")), keine_liste("keine_liste.csv"));
}

// Up to 20 empty rows in a row are bridged, the 21st ends the table. So the position behind the
// gap is read in leer20 (2 positions) and lost in leer21 (1 position).
TEST(LiesDatei, LeerzeilenInDerTabelle)
{
    for (const std::string ext : {".csv", ".xlsx"}) {
        SCOPED_TRACE(ext);
        EXPECT_EQ(lies_datei(testdaten(ext.substr(1) + "/leer20" + ext)).positionen.size(), 2u);
        EXPECT_EQ(lies_datei(testdaten(ext.substr(1) + "/leer21" + ext)).positionen.size(), 1u);
    }
    // A row the format skips counts as a non-empty row: 15 + 15 empty rows around it.
    const auto e = lies_datei(testdaten("csv/uebersprungen_zaehlt.csv"));
    // Together the two gaps make 30 empty rows, more than the 20 allowed. The second position can
    // be reached only if the skipped row sets the count back to zero.
    ASSERT_EQ(e.positionen.size(), 2u);
    EXPECT_EQ(e.positionen[1].provisionsart, "Verlängerung");
}

// In a Vodafone workbook the first sheet alone counts. Further sheets are not imported but named
// in a warning, in the order of the workbook.
TEST(LiesDatei, NurDieErsteSeiteEinerVodafoneMappe)
{
    const auto vf = lies_datei(testdaten("xlsx/xlsxwriter_vodafone.xlsx"));
    EXPECT_EQ(vf.format, "vodafone");
    EXPECT_EQ(vf.warnungen,
              std::vector<std::string>{"Nur die erste Seite „All“ übernommen, ignoriert: Lauf 1, Lauf 2"});
    ASSERT_EQ(vf.positionen.size(), 4u);
    for (const auto& p : vf.positionen) {
        // ordered_json keeps the keys as written; the plain json type would sort them, and the
        // check that "_blatt" comes last would then say nothing about the text.
        const auto roh = nlohmann::ordered_json::parse(p.roh.json());
        EXPECT_EQ(std::prev(roh.end()).key(), "_blatt");
        EXPECT_EQ(roh["_blatt"], "All");
    }
    EXPECT_EQ(vf.positionen[0].zeitraum, "All");

    // A Vodafone table on the second sheet does not rescue the file. The message also differs from
    // keine_liste, because a known table was found, just not where it has to stand.
    EXPECT_EQ(fehler_beim_lesen(testdaten("xlsx/vodafone_zweites_blatt.xlsx")),
              "ImportFehler: Auf der ersten Seite von „vodafone_zweites_blatt.xlsx“ wurde keine "
              "Vodafone-Abrechnung gefunden.");

    // A freenet table on the first sheet and a Vodafone table on the second: only the first.
    const auto gemischt = lies_datei(testdaten("xlsx/gemischt.xlsx"));
    EXPECT_EQ(gemischt.format, "freenet");
    EXPECT_EQ(gemischt.warnungen,
              std::vector<std::string>{"Nur die erste Seite „freenet“ übernommen, ignoriert: Vodafone"});
    ASSERT_EQ(gemischt.positionen.size(), 1u);
    EXPECT_EQ(gemischt.positionen[0].anbieter, "freenet");
}

// Unlike the Vodafone case, a freenet workbook is read across its sheets: positions follow the
// order of the sheets, no warning is raised, and each row keeps the name of its own sheet.
TEST(LiesDatei, FreenetAufMehrerenBlaettern)
{
    const auto e = lies_datei(testdaten("xlsx/freenet_zwei_blaetter.xlsx"));
    EXPECT_EQ(e.format, "freenet");
    EXPECT_TRUE(e.warnungen.empty());
    ASSERT_EQ(e.positionen.size(), 2u);
    EXPECT_EQ(e.positionen[0].kennung, "100");
    EXPECT_EQ(e.positionen[1].kennung, "200");
    // Pairs the index of a position with the sheet it must come from; the cast turns the int index
    // into the unsigned type the vector takes.
    for (const auto& [i, blatt] : {std::pair{0, "Woche 1"}, std::pair{1, "Woche 2"}}) {
        const auto roh = nlohmann::ordered_json::parse(e.positionen[static_cast<std::size_t>(i)].roh.json());
        EXPECT_EQ(std::prev(roh.end()).key(), "_blatt");
        EXPECT_EQ(roh["_blatt"], blatt);
    }
}

TEST(LiesDatei, Warnungen)
{
    EXPECT_EQ(lies_datei(testdaten("csv/drei_ohne_kennung.csv")).warnungen,
              std::vector<std::string>{"3 Position(en) ohne Unterhändler-/VO-Nummer."});
    // Both warnings: the first-sheet one first.
    testhilfe::TempOrdner tmp;
    // Both sheets hold a valid table with two rows whose "Vo-Nr" is empty. The warning must count
    // 2 and not 4, which shows that rows of the ignored sheet do not enter the count.
    const std::string code = R"(
import sys, openpyxl
wb = openpyxl.Workbook()
kopf = ["Vo-Nr", "Anschaltdatum", "Artikelbezeichnung", "Prämie in EUR"]
for name in ["All", "Lauf 1"]:
    ws = wb.active if name == "All" else wb.create_sheet(name)
    ws.title = name
    ws.append(kopf)
    ws.append([None, None, "Red M", 5])
    ws.append([None, None, "Red L", 5])
wb.save(sys.argv[1])
)";
    ASSERT_EQ(testhilfe::python(code, {(tmp / "vf.xlsx").string()}), 0);
    EXPECT_EQ(lies_datei(tmp / "vf.xlsx").warnungen,
              (std::vector<std::string>{"Nur die erste Seite „All“ übernommen, ignoriert: Lauf 1",
                                        "2 Position(en) ohne Unterhändler-/VO-Nummer."}));
}

// The ending of the name picks the reader, whatever its case. The same bytes are therefore stored
// under several names, so that a different outcome can come from the name alone.
TEST(LiesDatei, LeserNachEndung)
{
    testhilfe::TempOrdner tmp;
    // The qualified testhilfe::lies_datei returns the bytes of a file, while the unqualified
    // lies_datei is the import under test. Dropping the qualifier would call the wrong one.
    const std::string csv = testhilfe::lies_datei(testdaten("csv/freenet_utf8.csv"));
    const std::string xlsx = testhilfe::lies_datei(testdaten("xlsx/freenet_zwei_blaetter.xlsx"));
    for (const std::string name : {"LISTE.CSV", "liste.TXT", "Liste.Csv"}) {
        testhilfe::schreibe_datei(tmp / name, csv);
        EXPECT_EQ(lies_datei(tmp / name).positionen.size(), 3u) << name;
        // The result keeps the file name as written; lower case is used for choosing the reader,
        // not for the name reported.
        EXPECT_EQ(lies_datei(tmp / name).datei, name);
    }
    for (const std::string name : {"MAPPE.XLSX", "mappe.xlsm"}) {
        testhilfe::schreibe_datei(tmp / name, xlsx);
        EXPECT_EQ(lies_datei(tmp / name).positionen.size(), 2u) << name;
    }
    // These files hold a valid CSV list, so a refusal comes from the name, or for "alt.xls" from
    // content that does not fit the ending. Just the last ending counts: "liste.csv.ÄPFEL" is
    // reported as ".äpfel", lower case beyond ASCII included. A name that is nothing but ".csv"
    // has no ending, as in std::filesystem, and a lone final dot is treated the same way.
    const struct {
        const char* name;
        const char* meldung;
    } faelle[] = {
        {"liste.PDF", "ImportFehler: Dateityp .pdf wird nicht unterstützt."},
        {"liste", "ImportFehler: Dateityp (ohne Endung) wird nicht unterstützt."},
        {"liste.", "ImportFehler: Dateityp (ohne Endung) wird nicht unterstützt."},
        {".csv", "ImportFehler: Dateityp (ohne Endung) wird nicht unterstützt."},
        {"liste.csv.ÄPFEL", "ImportFehler: Dateityp .äpfel wird nicht unterstützt."},
        {"alt.xls", "Die Datei „alt.xls“ ist keine Excel-Arbeitsmappe (.xls)."},
    };
    for (const auto& f : faelle) {
        testhilfe::schreibe_datei(tmp / f.name, csv);
        EXPECT_EQ(fehler_beim_lesen(tmp / f.name), f.meldung) << f.name;
    }
    // The ending is a supported one here, so the missing file itself is what gets reported.
    EXPECT_EQ(fehler_beim_lesen(tmp / "fehlt.csv"), "Die Datei „fehlt.csv“ wurde nicht gefunden.");
}

TEST(LiesDatei, LeereDateiSagtDass)
{
    // Empty is said as such, whatever the reader would have made of it; a file with a single
    // character that is no blank is judged by its content again.
    testhilfe::TempOrdner tmp;
    const std::string leer = "ImportFehler: Die Datei ist leer.";
    // Spaces, tabs, line ends and a UTF-8 byte order mark count as nothing, alone or together.
    // "punkt.csv" differs from "viele.csv" by one final dot after 10,000 line ends, so the check
    // may not stop after the first block of blanks. Separators count as content, which is why
    // "strichpunkte.csv" gets the message about the missing list. "leer.pdf" fixes the order: an
    // unsupported ending is reported before emptiness.
    const struct {
        const char* name;
        std::string inhalt;
        std::string meldung;
    } faelle[] = {
        {"null.csv", "", leer},
        {"null.txt", "", leer},
        {"null.xlsx", "", leer},
        {"null.xlsm", "", leer},
        {"null.xls", "", leer},
        {"zeilen.csv", "\r\n\n\r\n", leer},
        {"blanks.txt", "  \t \n   \r\n\t", leer},
        {"bom.csv", "\xEF\xBB\xBF\r\n", leer},
        {"bom_allein.csv", "\xEF\xBB\xBF", leer},
        {"blanks.xlsx", " \n", leer},
        {"viele.csv", std::string(10000, '\n'), leer},
        {"punkt.csv", std::string(10000, '\n') + ".", keine_liste("punkt.csv")},
        {"strichpunkte.csv", ";;;\r\n;;;\r\n", keine_liste("strichpunkte.csv")},
        {"leer.pdf", "", "ImportFehler: Dateityp .pdf wird nicht unterstützt."},
    };
    for (const auto& f : faelle) {
        testhilfe::schreibe_datei(tmp / f.name, f.inhalt);
        EXPECT_EQ(fehler_beim_lesen(tmp / f.name), f.meldung) << f.name;
    }
}

#ifndef _WIN32
// Opening a named pipe for reading normally blocks until someone opens it for writing, and nobody
// does here. If a reader stopped refusing pipes, this test would hang rather than fail. mkfifo is
// a POSIX call, hence the exclusion of Windows.
TEST(LiesDatei, EinePipeIstKeineDatei)
{
    // Neither the reader nor the digest beside it waits for a writer.
    testhilfe::TempOrdner tmp;
    const std::pair<std::string, std::string> faelle[] = {
        {"p.csv", "Die Datei „p.csv“ kann nicht geöffnet werden."},
        {"p.xls", "Die Datei „p.xls“ kann nicht geöffnet werden."},
        {"p.xlsx", "„p.xlsx“ ist beschädigt und kann nicht als Excel-Arbeitsmappe gelesen werden."},
    };
    for (const auto& [name, meldung] : faelle) {
        // Mode 0600 gives the owner read and write access, so a refusal is due to the kind of file
        // and not to its permissions.
        ASSERT_EQ(::mkfifo((tmp / name).c_str(), 0600), 0);
        EXPECT_EQ(fehler_beim_lesen(tmp / name), meldung);
    }
}
#endif

// A bad amount is not skipped with a warning but ends the import of the whole file. The text is
// checked first, then the exception type, since callers can catch UngueltigerWert on its own.
TEST(LiesDatei, BetragDerKeinerIstBeendetDieDatei)
{
    EXPECT_EQ(fehler_beim_lesen(testdaten("csv/betrag_ungueltig.csv")),
              "Ungültiger Betrag: 'abc' – in „betrag_ungueltig.csv“, Zeile 3, Spalte „Betrag“.");
    EXPECT_THROW(lies_datei(testdaten("csv/betrag_ungueltig.csv")), UngueltigerWert);
}

TEST(Sha256, UeberDieBytesDerDatei)
{
    testhilfe::TempOrdner tmp;
    std::string inhalt;
    // 7 and 251 share no factor, so the pattern runs through the byte values 0 to 250 and repeats
    // every 251 bytes. It contains zero bytes and line ends, which a read in text mode or up to a
    // terminator would spoil. As 251 is no power of two, blocks of such a size that are dropped or
    // swapped change the digest too.
    for (int i = 0; i < 200000; ++i)
        inhalt += static_cast<char>(i * 7 % 251);
    testhilfe::schreibe_datei(tmp / "a.bin", inhalt);
    std::string referenz;
    ASSERT_EQ(testhilfe::python("import hashlib,sys; print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())",
                                {(tmp / "a.bin").string()}, &referenz),
              0);
    // Python's print ends its output with a line end, so one is added to our side before
    // comparing. hexdigest writes lower case letters, and _sha256 must do the same.
    EXPECT_EQ(_sha256(tmp / "a.bin") + "\n", referenz);
    testhilfe::schreibe_datei(tmp / "leer.bin", "");
    EXPECT_EQ(_sha256(tmp / "leer.bin"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    const auto pfad = tmp / "liste.csv";
    std::string csv = testhilfe::lies_datei(testdaten("csv/freenet_utf8.csv"));
    testhilfe::schreibe_datei(pfad, csv);
    const std::string erste = lies_datei(pfad).sha256;
    // Reading unchanged bytes again must give the same digest, written as 64 hex digits for 32
    // bytes.
    EXPECT_EQ(lies_datei(pfad).sha256, erste);
    EXPECT_EQ(erste.size(), 64u);
    // The byte must not be a '9' already, and the amount must stay valid, because lies_datei
    // parses the changed file before its digest can be compared.
    csv[csv.size() - 3] = '9';  // one byte of the last amount
    testhilfe::schreibe_datei(pfad, csv);
    EXPECT_NE(lies_datei(pfad).sha256, erste);
}

TEST(TabellenAusRows, KopfsucheLeerzeilenUndRoh)
{
    // The header test ends at row 40; a header found without data still makes a table.
    std::vector<Zeile> zeilen(39, Zeile{t("Vorspann")});
    // The header follows 39 rows of preamble and so stands in row 40, the last one examined.
    zeilen.push_back(FREENET_KOPF);
    auto tabelle = _tabellen_aus_rows(zeilen, "a.csv");
    ASSERT_TRUE(tabelle);
    EXPECT_EQ(tabelle->format->key, "freenet");
    EXPECT_TRUE(tabelle->positionen.empty());
    // An empty row in front pushes the header to row 41. It is no longer found, so empty rows
    // count towards the limit like any others.
    zeilen.insert(zeilen.begin(), Zeile{});
    EXPECT_FALSE(_tabellen_aus_rows(zeilen, "a.csv"));

    // roh: header texts as written; null and empty headers left out; the later of two equal
    // headers wins in the earlier place; short rows end early; the sheet name comes last.
    const Zeile kopf = {t("Zeitraum "), t("Betrag"), Zellwert{}, t(""), t("Verguetungsart"),
                        t("Betrag"), t("Unterhaendler"), std::int64_t{0}, 1.5};
    // The cells line up with the nine headers above: "x" and "y" stand under the null and the
    // empty header and must vanish from roh, "1" and "2" stand under the two "Betrag" columns, and
    // the last two stand under the number headers 0 and 1.5.
    const Zeile daten = {t("2024-03"), t("1"), t("x"), t("y"), t("Bonus"), t("2"),
                         std::int64_t{111}, DatumZeit{{2024, 3, 5}, {10, 0, 0, 5}}, Datum{2024, 1, 2}};
    // The second data row is cut after five cells, before the second "Betrag" column and the
    // sub-dealer.
    tabelle = _tabellen_aus_rows({kopf, daten, Zeile(daten.begin(), daten.begin() + 5)}, "a.xlsx", "Blatt");
    ASSERT_TRUE(tabelle);
    ASSERT_EQ(tabelle->positionen.size(), 2u);
    const Position& p = tabelle->positionen[0];
    EXPECT_EQ(p.betrag_cent, 100);  // the first "Betrag" column
    EXPECT_EQ(p.kennung, "111");
    // The field and the raw text differ on purpose: betrag_cent comes from the first "Betrag"
    // column (1 gives 100 cents), while roh shows the "2" of the later one. Number headers become
    // the texts "0" and "1.5", and "Zeitraum " keeps its trailing blank although the column is
    // recognised without it.
    EXPECT_EQ(p.roh.json(),
              R"({"Zeitraum ": "2024-03", "Betrag": "2", "Verguetungsart": "Bonus", "Unterhaendler": 111, )"
              R"("0": "2024-03-05T10:00:00.000005", "1.5": "2024-01-02", "_blatt": "Blatt"})");
    // The short row never reaches the second "Betrag", so the "1" of the first one stays in roh,
    // and the missing sub-dealer gets no key at all instead of null.
    EXPECT_EQ(tabelle->positionen[1].roh.json(),
              R"({"Zeitraum ": "2024-03", "Betrag": "1", "Verguetungsart": "Bonus", "_blatt": "Blatt"})");
}

TEST(TabellenAusRows, RohWieRohJsonFuerJedeArtVonWert)
{
    // The row as read is kept as its values and written with the table's keys later: the text
    // must be roh_json's for every kind of cell, long and escaped texts included, with the
    // sheet's name in a column named "_blatt".
    const double unendlich = std::numeric_limits<double>::infinity();
    // Covers empty cells, texts of many lengths with and without escapes, and the extremes of the
    // other kinds. The smallest 64-bit integer is written as a subtraction because its digits
    // without the sign do not fit the type. 0.1 + 0.2 needs 17 significant digits to be written
    // without loss.
    const std::vector<Zellwert> werte = {
        Zellwert{},
        t(""),
        t("Müller \"Hans\"\n\t\\ Ende\x01"),
        std::string(300, 'a'),
        std::string(253, 'b'),
        std::string(125, 'd'),
        std::string(126, 'e'),
        std::string(124, 'f') + "\n",
        std::string(20000, 'c') + "\"",
        std::int64_t{-9223372036854775807 - 1},
        0.1 + 0.2,
        1e16,
        std::nan(""),
        unendlich,
        -unendlich,
        true,
        false,
        Datum{1, 1, 1},
        DatumZeit{{9999, 12, 31}, {23, 59, 59, 999999}},
        Uhrzeit{10, 0, 0, 0},
    };
    Zeile kopf = FREENET_KOPF;
    kopf.insert(kopf.end(), {t("Wert"), t("_blatt")});
    // The first round passes no sheet name, so the column "_blatt" must keep its own cell. In the
    // second round the sheet name replaces that cell at the column's place, with no second key
    // added.
    for (const std::string blatt : {"", "Blatt „1“"}) {
        for (std::size_t i = 0; i < werte.size(); ++i) {
            // The four columns around the value hold valid cells, so the row makes exactly one
            // position whatever the value under "Wert" is.
            const Zeile daten = {t("2024-03"), t("Bonus"), t("111"), t("2"), werte[i], t("x")};
            const auto tabelle = _tabellen_aus_rows({kopf, daten}, "a.xlsx", blatt);
            ASSERT_TRUE(tabelle);
            ASSERT_EQ(tabelle->positionen.size(), 1u);
            // The expected text comes from roh_json itself, not from literals. This test therefore
            // shows that the two ways of writing agree; the literal forms are pinned by the
            // RohJson tests.
            const RohZeile erwartet = {{"Zeitraum", t("2024-03")}, {"Verguetungsart", t("Bonus")},
                                       {"Unterhaendler", t("111")}, {"Betrag", t("2")},
                                       {"Wert", werte[i]},
                                       {"_blatt", blatt.empty() ? t("x") : Zellwert(blatt)}};
            EXPECT_EQ(tabelle->positionen[0].roh.json(), roh_json(erwartet)) << blatt << " " << i;
        }
    }
}

TEST(TabellenAusRows, FelderSindDieTexteDerRohzeileWoSieGleichSind)
{
    // A text cell's field refers to the text kept for the row as read, trimmed or not and
    // whatever JSON would escape in it; a field written from a number is a copy, and a column
    // whose value the row as read does not keep (a later column of the same header wins there)
    // gives its own text.
    struct Fall {
        // zelle stands in the commission type column, feld is the text expected in provisionsart
        // after trimming, and geteilt says whether that text must lie inside the row's stored
        // values instead of being a copy.
        Zellwert zelle;
        std::string feld;
        bool geteilt;
    };
    // The blank cell gives an empty field, yet the row is kept because it has an amount. Numbers
    // must lose a trailing ".0": 4915112345678.0 becomes "4915112345678".
    const Fall faelle[] = {
        {t("Bonus"), "Bonus", true},
        {t("Müller – „Zusatz“"), "Müller – „Zusatz“", true},
        {t("Bonus\t"), "Bonus", true},
        {t(" Bonus "), "Bonus", true},
        {t("Er sagte \"ja\""), "Er sagte \"ja\"", true},
        {t("Zeile1\nZeile2"), "Zeile1\nZeile2", true},
        {t(" \t "), "", false},
        {std::int64_t{111}, "111", false},
        {4915112345678.0, "4915112345678", false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.feld);
        for (const bool doppelt : {false, true}) {
            Zeile kopf = FREENET_KOPF;
            Zeile daten = {t("2024-03"), f.zelle, t("111"), t("2")};
            // A second column with the same header takes over the key in roh with "andere". The
            // text of the first column is then not among the stored values, so the field, which
            // still reads the first column, has to hold it elsewhere.
            if (doppelt) {
                kopf.push_back(t("Verguetungsart"));
                daten.push_back(t("andere"));
            }
            const auto tabelle = _tabellen_aus_rows({kopf, daten}, "a.csv");
            ASSERT_TRUE(tabelle);
            ASSERT_EQ(tabelle->positionen.size(), 1u);
            const Position& p = tabelle->positionen[0];
            EXPECT_EQ(p.provisionsart, f.feld);
            const std::string_view werte = p.roh.werte();
            // Compares addresses, not characters: the field is shared if its first character lies
            // within the half-open range of the stored values. An equal text at another address
            // counts as a copy.
            const bool geteilt = p.provisionsart.data() >= werte.data() &&
                                 p.provisionsart.data() < werte.data() + werte.size();
            EXPECT_EQ(geteilt, f.geteilt && !doppelt) << doppelt;
            // Both sides are parsed before comparing, so the cell's value counts and not the way
            // it is escaped. The key "x" serves just to wrap the single cell for roh_json and is
            // taken off again.
            EXPECT_EQ(nlohmann::ordered_json::parse(p.roh.json())["Verguetungsart"],
                      doppelt ? "andere" : nlohmann::ordered_json::parse(
                                               roh_json({{"x", f.zelle}}))["x"]);
        }
    }
}

TEST(TabellenAusRows, UebersprungeneZeileBehaeltKeinenText)
{
    // A row the format skips (no commission type, no amount) leaves nothing in the store.
    const auto ohne = _tabellen_aus_rows({FREENET_KOPF}, "a.csv");
    // Covers the ways a cell can be without content: an empty text, a null cell and a text of one
    // blank. The long text in the second row would show up in the size if it were left behind.
    const auto mit = _tabellen_aus_rows(
        {FREENET_KOPF, Zeile{t("2024-03"), t(""), t("111"), t("")},
         Zeile{t("Summe"), Zellwert{}, t("viel Text in dieser Zeile"), t(" ")}},
        "a.csv");
    // The table made from the header alone is the baseline, so whatever the header itself stores
    // cancels out in the comparison of sizes.
    ASSERT_TRUE(ohne && mit);
    EXPECT_TRUE(mit->positionen.empty());
    EXPECT_EQ(mit->texte->groesse(), ohne->texte->groesse());
}

TEST(TabellenAusRows, ZeileLaengerAlsDerKopf)
{
    // Cells right of the header belong to no column: neither the fields nor roh see them.
    const Zeile daten = {t("2024-03"), t("Bonus"), t("111"), t("2"), t("Betrag"), std::int64_t{9}};
    const auto tabelle = _tabellen_aus_rows({FREENET_KOPF, daten}, "a.csv");
    ASSERT_TRUE(tabelle);
    ASSERT_EQ(tabelle->positionen.size(), 1u);
    const Position& p = tabelle->positionen[0];
    // "2" gives 200 cents. The row has six cells against four headers, and neither the text
    // "Betrag" in the fifth nor the 9 in the sixth may be taken for a column or an amount.
    EXPECT_EQ(p.betrag_cent, 200);
    EXPECT_EQ(p.kennung, "111");
    EXPECT_EQ(p.roh.json(), R"({"Zeitraum": "2024-03", "Verguetungsart": "Bonus", "Unterhaendler": "111", "Betrag": "2"})");
}

// A number under "Aktiv" is read as a day number, and 1e12 lies far outside the years 1 to 9999.
// The other cells are valid, so the exception can be due to the date alone.
TEST(TabellenAusRows, TageszahlAusserhalbDesKalenders)
{
    const Zeile kopf = {t("Zeitraum"), t("Verguetungsart"), t("Unterhaendler"), t("Betrag"), t("Aktiv")};
    EXPECT_THROW(_tabellen_aus_rows({kopf, {t("x"), t("A"), t("1"), t("1"), 1e12}}, "a.xlsx"),
                 UngueltigerWert);
}

// TabellenSuche gets one row per call and answers whether it wants another. A reader can thus stop
// early instead of loading a whole sheet.
TEST(TabellenAusRows, StromweiseHaeltDieSucheAn)
{
    TabellenSuche ohne_kopf("a.csv", "");
    std::size_t gelesen = 0;
    // The loop builds a new row for each call and so does not rely on what the previous call left
    // in its argument. The row that is answered with false is not counted: 39 rows are counted and
    // the 40th ends the search.
    for (Zeile z{t("nichts")}; ohne_kopf.zeile(z); z = Zeile{t("nichts")})
        ++gelesen;
    EXPECT_EQ(gelesen + 1, 40u);  // the 40th row is the last one looked at

    TabellenSuche mit_kopf("a.csv", "");
    Zeile kopf = FREENET_KOPF;
    ASSERT_TRUE(mit_kopf.zeile(kopf));
    Zeile daten = {t("x"), t("A"), t("1"), t("1")};
    ASSERT_TRUE(mit_kopf.zeile(daten));
    // After a data row, 20 empty rows still leave the search asking for more.
    for (int i = 1; i <= 20; ++i) {
        Zeile leer;
        EXPECT_TRUE(mit_kopf.zeile(leer)) << i;
    }
    // The 21st row ends the table. It has cells, but a text of blanks and a null cell count as
    // empty just like a row without cells.
    Zeile leer{t("  "), Zellwert{}};
    EXPECT_FALSE(mit_kopf.zeile(leer));
    // ergebnis is called on an rvalue because it ends the search; mit_kopf gets no further rows
    // after this.
    const auto tabelle = std::move(mit_kopf).ergebnis();
    ASSERT_TRUE(tabelle);
    EXPECT_EQ(tabelle->positionen.size(), 1u);
}

// The legacy .xls format must follow the same rules as .xlsx: the first sheet counts, the others
// are named, and date cells arrive as dates.
TEST(LiesDatei, AlteExcelMappeMitErsterSeiteUndDatumszellen)
{
    const ImportErgebnis e = lies_datei(testdaten("xls/lo_vodafone.xls"));
    EXPECT_EQ(e.format, "vodafone");
    ASSERT_EQ(e.positionen.size(), 4u);
    // The sheet warning comes before the count of positions without a number, here one of the
    // four.
    EXPECT_EQ(e.warnungen,
              (std::vector<std::string>{"Nur die erste Seite „All“ übernommen, ignoriert: Lauf 1, Lauf 2",
                                        "1 Position(en) ohne Unterhändler-/VO-Nummer."}));
    const Position& p = e.positionen.front();
    EXPECT_EQ(p.kennung, "12345");  // a number cell 12345.0 gives the identifier without ".0"
    EXPECT_EQ(p.datum, (Datum{2026, 10, 5}));
    EXPECT_EQ(p.rufnummer, "015112345678");
    // Amounts are kept in whole cents, so 12050 stands for 120.50.
    EXPECT_EQ(p.betrag_cent, 12050);
    EXPECT_EQ(p.quelle, "lo_vodafone.xls");
}

TEST(RohJson, WerteUndEscapes)
{
    // Years are padded to four digits but longer ones are not cut. Microseconds appear only when
    // they are not zero, and then with six digits: 120 gives ".000120". NaN and the infinities are
    // written as bare words, which standard JSON does not know. Letters such as "Ä" stay
    // unescaped. The last literal is split after \x01 because the "e" would otherwise be read as
    // another hex digit.
    const std::vector<std::pair<Zellwert, std::string>> faelle = {
        {Datum{2024, 3, 5}, R"("2024-03-05")"},
        {Datum{12, 1, 2}, R"("0012-01-02")"},
        {Datum{12345, 1, 2}, R"("12345-01-02")"},
        {DatumZeit{{2024, 3, 5}, {0, 0, 0, 0}}, R"("2024-03-05T00:00:00")"},
        {DatumZeit{{2024, 3, 5}, {23, 59, 58, 120}}, R"("2024-03-05T23:59:58.000120")"},
        {Uhrzeit{9, 5, 1, 0}, R"("09:05:01")"},
        {std::int64_t{-42}, "-42"},
        {12.5, "12.5"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {true, "true"},
        {Zellwert{}, "null"},
        {t("a\"b\\c\nd\x01" "e Ä"), R"("a\"b\\c\nd\u0001e Ä")"},
    };
    // roh_json puts one blank behind the colon, which the literal expectations elsewhere rely on
    // too.
    for (const auto& [wert, json] : faelle)
        EXPECT_EQ(roh_json({{"k", wert}}), "{\"k\": " + json + "}") << json;
}

TEST(LiesDatei, VerworfeneBlaetterWerdenNurBisZurTabelleGelesen)
{
    // The runs repeat the first sheet's table; a damaged amount further down a run cannot fail
    // the import, since the run is dropped anyway, but the run is still named in the warning.
    testhilfe::TempOrdner ordner;
    const auto pfad = ordner.pfad() / "lauf_kaputt.xlsx";
    // Both sheets start with the same header and the same row; the bad amount stands in the third
    // row of "Lauf 1", behind the point where its table has been recognised.
    const std::string code = R"(
import sys, openpyxl
wb = openpyxl.Workbook()
kopf = ["Anschaltdatum", "Artikelbezeichnung", "Vo-Nr", "Prämie in EUR"]
for name, zeilen in [("All", [["05.10.2026", "Red M", "12345", "120,50"]]),
                     ("Lauf 1", [["05.10.2026", "Red M", "12345", "120,50"],
                                 ["06.10.2026", "Red L", "12345", "kein Betrag"]])]:
    ws = wb.active if name == "All" else wb.create_sheet(name)
    ws.title = name
    ws.append(kopf)
    for z in zeilen:
        ws.append(z)
wb.save(sys.argv[1])
)";
    ASSERT_EQ(testhilfe::python(code, {pfad.string()}), 0);
    const ImportErgebnis e = lies_datei(pfad);
    ASSERT_EQ(e.positionen.size(), 1u);
    // The comma is the decimal sign: "120,50" gives 12050 cents.
    EXPECT_EQ(e.positionen[0].betrag_cent, 12050);
    EXPECT_EQ(e.warnungen,
              std::vector<std::string>{"Nur die erste Seite „All“ übernommen, ignoriert: Lauf 1"});
}

// json_wert_schreiben stays within json_wert_hoechstens for the longest texts of each kind, and
// writes what json_wert_anhaengen appends.
TEST(RohJson, GrenzeDerWerteReicht)
{
    // The smallest int has ten digits and a sign, the longest form an int can take. Dates built
    // from it are no real dates, but they show how much room the writer may need, since it prints
    // the parts without checking them.
    constexpr int MIN = std::numeric_limits<int>::min();
    // A control character grows from one byte to six: 40 of them give 240 characters plus two
    // quotes. \x7f is not escaped and stays a single byte.
    const std::vector<std::pair<Zellwert, std::string>> faelle = {
        {std::string(40, '\x01'), "\"" + [] { std::string s; for (int i = 0; i < 40; ++i) s += "\\u0001"; return s; }() + "\""},
        {[] { std::string s; for (int i = 0; i < 30; ++i) s += "a\"\x01\t\\\x7f"; return s; }(),
         "\"" + [] { std::string s; for (int i = 0; i < 30; ++i) s += "a\\\"\\u0001\\t\\\\\x7f"; return s; }() + "\""},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {-2.2250738585072014e-308, "-2.2250738585072014e-308"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"},
        {-123456789012345.0, "-123456789012345.0"},
        {false, "false"},
        {Datum{MIN, MIN, MIN}, R"("-2147483648--2147483648--2147483648")"},
        {DatumZeit{{MIN, MIN, MIN}, {MIN, MIN, MIN, MIN}},
         R"("-2147483648--2147483648--2147483648T-2147483648:-2147483648:-2147483648.-2147483648")"},
        {DatumZeit{{9999, 12, 31}, {23, 59, 59, 999999}}, R"("9999-12-31T23:59:59.999999")"},
        {Uhrzeit{MIN, MIN, MIN, MIN}, R"("-2147483648:-2147483648:-2147483648.-2147483648")"},
    };
    for (const auto& [wert, json] : faelle) {
        const std::size_t grenze = json_wert_hoechstens(wert);
        // The limit has to be asked for first, because json_wert_schreiben is given a bare pointer
        // and no size. The 16 extra bytes filled with '#' keep a small overrun inside the buffer,
        // where it can be seen.
        std::vector<char> puffer(grenze + 16, '#');
        char* ende = json_wert_schreiben(puffer.data(), wert);
        // The writer returns the end of what it wrote and adds no terminator, so the text is taken
        // from the two pointers.
        EXPECT_EQ(std::string(puffer.data(), ende), json);
        EXPECT_LE(static_cast<std::size_t>(ende - puffer.data()), grenze) << json;
        // The byte just behind the limit must be untouched. This catches a writer that uses room
        // beyond the limit for a moment although its final length fits.
        EXPECT_EQ(puffer[grenze], '#') << json;
        std::string angehaengt = "x";
        // Starts with an "x" to show that the text is appended and what was there before is kept.
        json_wert_anhaengen(angehaengt, wert);
        EXPECT_EQ(angehaengt, "x" + json);
    }
}

namespace {

// Statements with one bad cell each, written by real writers (csv, openpyxl, xlwt) into ordner:
// notes in rows 1 to 4, the header in row 5, the bad cell in row 8; in the workbooks the table
// stands on the second sheet "arts" behind a sheet of notes, except for the Vodafone list,
// whose table must stand on the first.
void zellfehler_schreiben(const std::filesystem::path& ordner)
{
    // freenet() has good default cells, so each file spoils just one. In datum.xls the date format
    // goes to the cell that is the very object "tage"; in datum.xlsx the number has no such
    // format. The long text has 40,009 characters, above the 32,767 allowed and below the legacy
    // format's 65,535. Replacing upack2 must stay last: it writes Latin-1, which has no "€", so
    // vodafone.xls has to be saved before it.
    const std::string code = R"(
import csv, datetime, os, sys
import openpyxl, xlwt
ordner = sys.argv[1]
HINWEISE = [["Provisionsabrechnung März"], [], ["Erstellt am 01.04.2024"], []]
FREENET = ["Zeitraum", "Verguetungsart", "Unterhaendler", "Aktiv", "Betrag"]
VODAFONE = ["Abrechnungslauf", "Vo-Nr", "Anschaltdatum", "Artikelbezeichnung", "Prämie in EUR"]
def freenet(betrag="12,50", aktiv="05.03.2024"):
    gut = ["2024-03", "Aktivierung", "111", "05.03.2024", "12,50"]
    return HINWEISE + [FREENET, gut, gut, ["2024-03", "Bonus", "111", aktiv, betrag]]
def vodafone(praemie):
    gut = ["Lauf 1", "12345", "05.03.2024", "Red M", "5,00"]
    return HINWEISE + [VODAFONE, gut, gut, ["Lauf 1", "12345", "05.03.2024", "Red M", praemie]]
def pfad(name):
    return os.path.join(ordner, name)
def als_csv(name, zeilen):
    with open(pfad(name), "w", newline="", encoding="utf-8") as f:
        csv.writer(f, delimiter=";").writerows(zeilen)
def als_xlsx(name, blaetter):
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    for titel, zeilen in blaetter:
        ws = wb.create_sheet(titel)
        for zeile in zeilen:
            ws.append(zeile)
    wb.save(pfad(name))
def als_xls(name, blaetter, datum=None):
    wb = xlwt.Workbook(encoding="utf-8")
    for titel, zeilen in blaetter:
        ws = wb.add_sheet(titel)
        for r, zeile in enumerate(zeilen):
            for c, wert in enumerate(zeile):
                if wert is datum and datum is not None:
                    ws.write(r, c, wert, xlwt.easyxf(num_format_str="DD.MM.YYYY"))
                else:
                    ws.write(r, c, wert)
    wb.save(pfad(name))
NOTIZ = ("Hinweise", [["Bitte bis 10.04. prüfen"]])
als_csv("Todesfälle.csv", freenet(betrag="at the"))
als_xlsx("Todesfälle.xlsx", [NOTIZ, ("arts", freenet(betrag="at the"))])
als_xlsx("datum.xlsx", [NOTIZ, ("arts", freenet(aktiv=10000000000))])
als_xlsx("vodafone.xlsx", [("All", vodafone("ca. 5 €"))])
als_xls("Todesfälle.xls", [NOTIZ, ("arts", freenet(betrag="at the"))])
tage = 10000000.0
als_xls("datum.xls", [NOTIZ, ("arts", freenet(aktiv=tage))], datum=tage)
als_xls("vodafone.xls", [("All", vodafone("ca. 5 €"))])
# One text longer than a cell holds, used by every row below the header; in the workbooks one
# shared text.  The writers refuse such texts, so XlsxWriter's shared text is replaced in its
# part afterwards and xlwt is allowed what the legacy format allows (65,535 characters).
import xlsxwriter, zipfile, xlwt.BIFFRecords
lang = "Zeitraum " + "x" * 40000
def lang_ab(zeilen, spalte, text):
    return [z if i < 5 else [text if k == spalte else w for k, w in enumerate(z)]
            for i, z in enumerate(zeilen)]
als_csv("lang.csv", lang_ab(freenet(), 0, lang))
wb = xlsxwriter.Workbook(pfad("lang.tmp"))
for titel, zeilen in [NOTIZ, ("arts", lang_ab(freenet(), 0, "PLATZHALTER"))]:
    ws = wb.add_worksheet(titel)
    for r, zeile in enumerate(zeilen):
        for c, wert in enumerate(zeile):
            ws.write_string(r, c, wert)
wb.close()
with zipfile.ZipFile(pfad("lang.tmp")) as ein, zipfile.ZipFile(pfad("lang.xlsx"), "w") as aus:
    for info in ein.infolist():
        aus.writestr(info.filename, ein.read(info.filename).replace(b"PLATZHALTER", lang.encode()))
def upack2_lang(s, encoding="ascii"):
    return struct.pack("<HB", len(s), 0) + s.encode("latin1")
import struct
xlwt.BIFFRecords.upack2 = upack2_lang
als_xls("lang.xls", [NOTIZ, ("arts", lang_ab(freenet(), 0, lang))])
)";
    // ASSERT_EQ leaves the function with a plain return when it fails, so this helper has to stay
    // void.
    ASSERT_EQ(testhilfe::python(code, {ordner.string()}), 0);
}

} // namespace

// Every error of one cell names the file, the sheet, the row as the spreadsheet shows it and
// the column's header, behind its own message on the same line.
TEST(LiesDatei, ZellfehlerNennenIhreFundstelle)
{
    testhilfe::TempOrdner tmp;
    zellfehler_schreiben(tmp.pfad());
    // The texts differ by file type just in the place they name. The sheet is left out for CSV and
    // given as "arts" or "All" in the workbooks, where the table in "arts" stands behind a sheet
    // of notes whose rows must not enter the row number.
    const struct {
        const char* datei;
        std::string meldung;
    } faelle[] = {
        // A CSV file has no sheet; its date cells are texts, and a text that is no date gives
        // a position without date rather than an error.
        {"Todesfälle.csv", "Ungültiger Betrag: 'at the' – in „Todesfälle.csv“, Zeile 8, Spalte „Betrag“."},
        {"Todesfälle.xlsx",
         "Ungültiger Betrag: 'at the' – in „Todesfälle.xlsx“, Blatt „arts“, Zeile 8, Spalte „Betrag“."},
        {"datum.xlsx", "Ungültiges Datum: Die Tageszahl 10000000000 liegt außerhalb der Jahre 1 bis "
                       "9999. – in „datum.xlsx“, Blatt „arts“, Zeile 8, Spalte „Aktiv“."},
        {"vodafone.xlsx", "Ungültiger Betrag: 'ca. 5 €' – in „vodafone.xlsx“, Blatt „All“, Zeile 8, "
                          "Spalte „Prämie in EUR“."},
        {"Todesfälle.xls",
         "Ungültiger Betrag: 'at the' – in „Todesfälle.xls“, Blatt „arts“, Zeile 8, Spalte „Betrag“."},
        // A date-formatted cell outside the calendar is refused by the legacy reader itself.
        {"datum.xls", "Ungültiges Datum: Die Tageszahl 1e+07 liegt außerhalb der Jahre 1 bis "
                      "9999. – in „datum.xls“, Blatt „arts“, Zeile 8, Spalte „Aktiv“."},
        {"vodafone.xls", "Ungültiger Betrag: 'ca. 5 €' – in „vodafone.xls“, Blatt „All“, Zeile 8, "
                         "Spalte „Prämie in EUR“."},
    };
    // The shared beginning of the message for texts that are too long; the place is added for each
    // file below.
    const std::string zu_lang =
        "ImportFehler: Zu langer Text: Eine Zelle enthält mehr als 32.767 Zeichen – in ";
    // The long text fills rows 6 to 8, yet row 6 is reported: the first cell that breaks the limit
    // ends the reading.
    const struct {
        const char* datei;
        std::string meldung;
    } zu_lange[] = {
        // in the first cell of the first data row: the header is known all the same
        {"lang.csv", zu_lang + "„lang.csv“, Zeile 6, Spalte „Zeitraum“."},
        {"lang.xlsx", zu_lang + "„lang.xlsx“, Blatt „arts“, Zeile 6, Spalte „Zeitraum“."},
        {"lang.xls", zu_lang + "„lang.xls“, Blatt „arts“, Zeile 6, Spalte „Zeitraum“."},
    };
    // The exception is caught here instead of going through fehler_beim_lesen, because its place
    // is checked as data as well as text.
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.datei);
        try {
            lies_datei(tmp / f.datei);
            // Reached only when the import went through, which is a failure for each of these
            // files.
            ADD_FAILURE() << "kein Fehler";
        } catch (const UngueltigerWert& e) {
            EXPECT_EQ(e.what(), f.meldung);
            // fundstelle returns a pointer, so it is checked before the next line reads through
            // it.
            ASSERT_NE(e.fundstelle(), nullptr);
            // Rows count from 1 and include empty ones: four rows of notes, the header in row 5,
            // two good rows, then the bad one in row 8.
            EXPECT_EQ(e.fundstelle()->zeile, 8u);
        }
    }
    for (const auto& f : zu_lange) {
        SCOPED_TRACE(f.datei);
        EXPECT_EQ(fehler_beim_lesen(tmp / f.datei), f.meldung);
    }
}
