// Hostile and oversized statement files: each is refused with a clear message, or read, in
// bounded time and memory.  The large inputs are made here at run time.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testhilfe.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/importer/csv.hpp"
#include "vardelo/importer/lesen.hpp"

using namespace vardelo;
using testhilfe::testdaten;

namespace {

// The message of the error a read ends with (ImportFehler marked as such), or "" when it
// succeeds.  Any other kind of exception fails the test by escaping.
std::string meldung(const std::filesystem::path& pfad)
{
    try {
        lies_datei(pfad);
    } catch (const ImportFehler& e) {
        return std::string("ImportFehler: ") + e.what();
    } catch (const LeseFehler& e) {
        return e.what();
    } catch (const UngueltigerWert& e) {
        return e.what();
    }
    return "";
}

// Counts the rows a reader hands over and says how many it was willing to take.
struct Zaehler : ZeilenZiel {
    std::size_t zeilen = 0;
    std::size_t hoechstens = static_cast<std::size_t>(-1);
    void blatt_beginn(const std::string&) override {}
    bool zeile(Zeile&) override { return ++zeilen < hoechstens; }
    void blatt_ende() override {}
};

// Copies a workbook with some parts replaced; the Python code defines teile(name, daten) that
// returns the new bytes of a part (or the old ones).
void mappe_umbauen(const std::filesystem::path& quelle, const std::filesystem::path& ziel,
                   const std::string& teile_code)
{
    const std::string code = teile_code + R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as ein, zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as aus:
    for info in ein.infolist():
        aus.writestr(info.filename, teile(info.filename, ein.read(info.filename)))
)";
    ASSERT_EQ(testhilfe::python(code, {quelle.string(), ziel.string()}), 0);
}

const char* const FREENET_KOPF = "Zeitraum;Verguetungsart;Unterhaendler;Betrag\n";

} // namespace

// A worksheet that inflates to 600 MiB while its entry claims 30 kB: the stream is cut off at
// the bound instead of being believed or inflated to the end.
TEST(Grenzen, ZipBombeMitFalscherGroessenangabe)
{
    testhilfe::TempOrdner tmp;
    const std::string code = R"(
import sys, zipfile, zlib
quelle, ziel = sys.argv[1:3]
name = "xl/worksheets/sheet1.xml"
with zipfile.ZipFile(quelle) as ein, zipfile.ZipFile(ziel, "w", zipfile.ZIP_DEFLATED) as aus:
    for info in ein.infolist():
        if info.filename != name:
            aus.writestr(info.filename, ein.read(info.filename))
    blatt = ein.read(name)
# The sheet: its rows, then 600 MiB of blanks before the end of the sheet data, deflated by hand.
vorne, hinten = blatt.split(b"</sheetData>")
z = zlib.compressobj(9, zlib.DEFLATED, -15)
roh = [z.compress(vorne)]
block = b" " * (1 << 20)
for _ in range(600):
    roh.append(z.compress(block))
roh.append(z.compress(b"</sheetData>" + hinten))
roh.append(z.flush())
daten = b"".join(roh)
gelogen = 30000
with zipfile.ZipFile(ziel, "a") as aus:
    info = zipfile.ZipInfo(name)
    info.compress_type = zipfile.ZIP_STORED
    aus.writestr(info, b"\0" * len(daten))
# Put the deflated bytes in place of the zeros and make the entry claim deflate and 30 kB.
b = bytearray(open(ziel, "rb").read())
n = name.encode()
lokal = b.find(b"PK\x03\x04")
while b[lokal + 30:lokal + 30 + len(n)] != n:
    lokal = b.find(b"PK\x03\x04", lokal + 4)
anfang = lokal + 30 + len(n) + int.from_bytes(b[lokal + 28:lokal + 30], "little")
b[anfang:anfang + len(daten)] = daten
b[lokal + 8:lokal + 10] = (8).to_bytes(2, "little")
b[lokal + 14:lokal + 18] = zlib.crc32(vorne).to_bytes(4, "little")
b[lokal + 22:lokal + 26] = gelogen.to_bytes(4, "little")
zentral = b.find(b"PK\x01\x02")
while zentral >= 0:
    laenge = int.from_bytes(b[zentral + 28:zentral + 30], "little")
    if b[zentral + 46:zentral + 46 + laenge] == n:
        b[zentral + 10:zentral + 12] = (8).to_bytes(2, "little")
        b[zentral + 16:zentral + 20] = zlib.crc32(vorne).to_bytes(4, "little")
        b[zentral + 24:zentral + 28] = gelogen.to_bytes(4, "little")
    zentral = b.find(b"PK\x01\x02", zentral + 4)
open(ziel, "wb").write(bytes(b))
)";
    const auto bombe = tmp / "bombe.xlsx";
    ASSERT_EQ(testhilfe::python(code, {testdaten("xlsx/openpyxl_freenet.xlsx").string(),
                                       bombe.string()}),
              0);
    ASSERT_LT(std::filesystem::file_size(bombe), 2u << 20);
    EXPECT_EQ(meldung(bombe),
              "„bombe.xlsx“ wird nicht gelesen: Der Teil „xl/worksheets/sheet1.xml“ wäre entpackt "
              "unzulässig groß (mögliche ZIP-Bombe).");
}

// A billion-laughs document type in any XML part of a workbook is refused before a single
// entity is expanded; an entity reference without a declaration is no valid XML either.
TEST(Grenzen, EntitaetenExpansion)
{
    const std::string lachen =
        R"(<?xml version="1.0"?><!DOCTYPE lol [<!ENTITY lol "lol">)"
        R"(<!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">)"
        R"(<!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">)"
        R"(<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">)"
        R"(<!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">)"
        R"(<!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">)"
        R"(<!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">)"
        R"(<!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">)"
        R"(<!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">)"
        R"(<!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">)"
        R"(]>)";
    struct Fall {
        const char* mappe;
        const char* teil;
        const char* inhalt;  // after the document type
        const char* meldung;
    };
    const Fall faelle[] = {
        {"xlsx/xlsxwriter_vodafone.xlsx", "xl/sharedStrings.xml",
         R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>&lol9;</t></si></sst>)",
         "„fall.xlsx“ ist beschädigt: Der Teil „xl/sharedStrings.xml“ ist kein gültiges XML "
         "(Dokumenttyp-Deklarationen sind nicht erlaubt)."},
        {"xlsx/openpyxl_freenet.xlsx", "xl/styles.xml",
         R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts><numFmt numFmtId="164" formatCode="&lol9;"/></numFmts></styleSheet>)",
         "„fall.xlsx“ ist beschädigt: Der Teil „xl/styles.xml“ ist kein gültiges XML "
         "(Dokumenttyp-Deklarationen sind nicht erlaubt)."},
        {"xlsx/openpyxl_freenet.xlsx", "xl/_rels/workbook.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="&lol9;" Target="worksheets/sheet1.xml"/></Relationships>)",
         "„fall.xlsx“ ist beschädigt: Der Teil „xl/_rels/workbook.xml.rels“ ist kein gültiges "
         "XML (Dokumenttyp-Deklarationen sind nicht erlaubt)."},
        {"xlsx/openpyxl_freenet.xlsx", "_rels/.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="&lol9;" Target="xl/workbook.xml"/></Relationships>)",
         "„fall.xlsx“ ist beschädigt: Der Teil „_rels/.rels“ ist kein gültiges XML "
         "(Dokumenttyp-Deklarationen sind nicht erlaubt)."},
    };
    testhilfe::TempOrdner tmp;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.teil);
        const auto datei = tmp / "fall.xlsx";
        std::filesystem::remove(datei);
        mappe_umbauen(testdaten(f.mappe), datei,
                      "ERSATZ = " + std::string("'''") + lachen + f.inhalt + "'''\n" +
                          "def teile(name, daten):\n    return ERSATZ.encode() if name == '" +
                          f.teil + "' else daten\n");
        EXPECT_EQ(meldung(datei), f.meldung);
    }
    // Without a declaration the reference names nothing.
    const auto datei = tmp / "ohne.xlsx";
    mappe_umbauen(testdaten("xlsx/openpyxl_freenet.xlsx"), datei,
                  "def teile(name, daten):\n"
                  "    if name == 'xl/worksheets/sheet1.xml':\n"
                  "        return daten.replace(b'<t>Bonus</t>', b'<t>&lol9;</t>')\n"
                  "    return daten\n");
    EXPECT_EQ(meldung(datei), "„ohne.xlsx“ ist beschädigt: Das Blatt „Provisionen“ ist kein "
                              "gültiges XML (unbekannte Entität „lol9“).");
}

// Every row of the sheet formatted, none holding a value: the header search gives up after its
// 40 rows instead of walking all 1,048,576.
TEST(Grenzen, MillionFormatierteZeilenOhneDaten)
{
    testhilfe::TempOrdner tmp;
    const auto datei = tmp / "formatiert.xlsx";
    mappe_umbauen(testdaten("xlsx/openpyxl_freenet.xlsx"), datei, R"(
import re
def teile(name, daten):
    if name != 'xl/worksheets/sheet1.xml':
        return daten
    zeilen = "".join('<row r="%d" s="1" customFormat="1" ht="15"><c r="A%d" s="1"/><c r="B%d" s="1"/></row>' % (r, r, r)
                     for r in range(1, 1048577))
    daten = re.sub(rb"<sheetData>.*</sheetData>", b"<sheetData>" + zeilen.encode() + b"</sheetData>", daten, flags=re.S)
    return daten.replace(b'<dimension ref="A1:T19"/>', b'<dimension ref="A1:XFD1048576"/>')
)");
    Zaehler zaehler;
    _lies_xlsx(datei, zaehler);
    EXPECT_EQ(zaehler.zeilen, 1048576u);  // a reader alone delivers every row...
    EXPECT_EQ(meldung(datei).rfind("ImportFehler: In „formatiert.xlsx“ wurde keine bekannte "
                                   "Provisionsliste gefunden.",
                                   0),
              0u);
    // ...but the table discovery stops reading after the rows the header may stand in.
    TabellenSuche suche("formatiert.xlsx", "Provisionen");
    struct Suche : ZeilenZiel {
        TabellenSuche& suche;
        std::size_t zeilen = 0;
        explicit Suche(TabellenSuche& s) : suche(s) {}
        void blatt_beginn(const std::string&) override {}
        bool zeile(Zeile& z) override
        {
            ++zeilen;
            return suche.zeile(z);
        }
        void blatt_ende() override {}
    } gesucht(suche);
    _lies_xlsx(datei, gesucht);
    EXPECT_EQ(gesucht.zeilen, 40u);
}

// Texts with a NUL byte, other forbidden control characters or malformed UTF-8 are no valid
// XML: the workbook is refused naming the sheet or part.  The spreadsheet escape _x0000_ is a
// valid way of writing such a character and is read.
TEST(Grenzen, NulUndUngueltigesUtf8InZelltexten)
{
    struct Fall {
        const char* mappe;
        const char* teil;
        const char* alt;
        const char* neu;
        const char* meldung;
    };
    const Fall faelle[] = {
        {"xlsx/openpyxl_freenet.xlsx", "xl/worksheets/sheet1.xml", "<t>Bonus</t>",
         "<t>Bo\\x00nus</t>",
         "„fall.xlsx“ ist beschädigt: Das Blatt „Provisionen“ ist kein gültiges XML (unzulässiges "
         "Steuerzeichen)."},
        {"xlsx/openpyxl_freenet.xlsx", "xl/worksheets/sheet1.xml", "<t>Bonus</t>",
         "<t>Bo\\x1bnus</t>",
         "„fall.xlsx“ ist beschädigt: Das Blatt „Provisionen“ ist kein gültiges XML (unzulässiges "
         "Steuerzeichen)."},
        {"xlsx/openpyxl_freenet.xlsx", "xl/worksheets/sheet1.xml", "<t>Bonus</t>",
         "<t>Bo&#0;nus</t>",
         "„fall.xlsx“ ist beschädigt: Das Blatt „Provisionen“ ist kein gültiges XML (ungültiger "
         "Zeichenverweis)."},
        {"xlsx/openpyxl_freenet.xlsx", "xl/worksheets/sheet1.xml", "<t>Bonus</t>",
         "<t>Bo\\xc3nus</t>",
         "„fall.xlsx“ ist beschädigt: Das Blatt „Provisionen“ ist kein gültiges XML (ungültige "
         "UTF-8-Zeichen)."},
        {"xlsx/openpyxl_freenet.xlsx", "xl/worksheets/sheet1.xml", "<t>Bonus</t>",
         "<t>Bo\\xed\\xa0\\x80nus</t>",  // a surrogate
         "„fall.xlsx“ ist beschädigt: Das Blatt „Provisionen“ ist kein gültiges XML (ungültige "
         "UTF-8-Zeichen)."},
        {"xlsx/xlsxwriter_vodafone.xlsx", "xl/sharedStrings.xml", "<t>Anschaltdatum</t>",
         "<t>Anschalt\\x00datum</t>",
         "„fall.xlsx“ ist beschädigt: Der Teil „xl/sharedStrings.xml“ ist kein gültiges XML "
         "(unzulässiges Steuerzeichen)."},
        {"xlsx/xlsxwriter_vodafone.xlsx", "xl/sharedStrings.xml", "<t>Anschaltdatum</t>",
         "<t>Anschalt\\xffdatum</t>",
         "„fall.xlsx“ ist beschädigt: Der Teil „xl/sharedStrings.xml“ ist kein gültiges XML "
         "(ungültige UTF-8-Zeichen)."},
        {"xlsx/openpyxl_freenet.xlsx", "xl/workbook.xml", "name=\"Provisionen\"",
         "name=\"Provi\\xc3sionen\"",
         "„fall.xlsx“ ist beschädigt: Der Teil „xl/workbook.xml“ ist kein gültiges XML (not "
         "well-formed (invalid token))."},
        {"xlsx/openpyxl_freenet.xlsx", "xl/worksheets/sheet1.xml", "<t>Bonus</t>",
         "<t>Bo_x0000_nus</t>", ""},
    };
    testhilfe::TempOrdner tmp;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.teil) + " " + f.neu);
        const auto datei = tmp / "fall.xlsx";
        std::filesystem::remove(datei);
        mappe_umbauen(testdaten(f.mappe), datei,
                      std::string("def teile(name, daten):\n") + "    if name != '" + f.teil +
                          "':\n        return daten\n" + "    assert b'" + f.alt +
                          "' in daten\n" + "    return daten.replace(b'" + f.alt + "', b'" +
                          f.neu + "', 1)\n");
        EXPECT_EQ(meldung(datei), f.meldung);
    }
    // The escaped NUL stays in the text where the file put it.
    const auto e = lies_datei(tmp / "fall.xlsx");
    bool gefunden = false;
    for (const auto& p : e.positionen)
        gefunden = gefunden || p.provisionsart == std::string("Bo\0nus", 6);
    EXPECT_TRUE(gefunden);
}

// CSV files beyond the size bound are refused before a byte is read (a sparse file stands in
// for a real one).
TEST(Grenzen, CsvUeberDerGroessengrenze)
{
    testhilfe::TempOrdner tmp;
    const auto datei = tmp / "riesig.csv";
    testhilfe::schreibe_datei(datei, FREENET_KOPF);
    std::filesystem::resize_file(datei, csv::MAX_GROESSE + 1);
    EXPECT_EQ(meldung(datei), "Die Datei „riesig.csv“ wird nicht gelesen: Sie ist mit 256 MB "
                              "größer als 256 MB, so groß ist keine Abrechnung. Bitte die Datei "
                              "aufteilen.");
}

// A statement with more positions than allowed is refused as a whole; the limit counts across
// the sheets of a file.
TEST(Grenzen, HoechstzahlDerPositionen)
{
    std::string text = FREENET_KOPF;
    for (int i = 0; i < 1001; ++i)
        text += "2024-03;Bonus;" + std::to_string(i) + ";5\n";
    struct Suche : ZeilenZiel {
        std::optional<TabellenSuche> suche;
        std::size_t hoechstens;
        std::size_t positionen = 0;
        explicit Suche(std::size_t h) : hoechstens(h) {}
        void blatt_beginn(const std::string&) override { suche.emplace("gross.csv", "", 0, hoechstens); }
        bool zeile(Zeile& z) override { return suche->zeile(z); }
        void blatt_ende() override { positionen = std::move(*suche).ergebnis()->positionen.size(); }
    };
    Suche genug(1001);
    csv::lies_bytes(text, "gross.csv", genug);
    EXPECT_EQ(genug.positionen, 1001u);
    Suche zu_wenig(1000);
    try {
        csv::lies_bytes(text, "gross.csv", zu_wenig);
        ADD_FAILURE() << "nicht abgelehnt";
    } catch (const ImportFehler& e) {
        EXPECT_EQ(std::string(e.what()),
                  "„gross.csv“ enthält mehr als 250.000 Positionen. So große Dateien werden "
                  "nicht eingelesen; bitte die Abrechnung aufteilen.");
    }
}

// One line of 50 MB: as one long field it is read; as 50 million empty fields it is refused
// before they fill the memory; an unclosed quote runs to the end of the file, as the standard
// quoting has it, and makes one long field.
TEST(Grenzen, CsvMitEinerZeileVon50MB)
{
    testhilfe::TempOrdner tmp;
    const std::size_t mb50 = 50u << 20;
    struct Fall {
        const char* name;
        std::function<std::string()> inhalt;  // made when needed: one 50 MB text at a time
        std::string meldung;
    };
    // A field longer than a cell can hold is refused before it is kept, where it stands.
    const std::string zu_lang = "ImportFehler: Zu langer Text: Eine Zelle enthält mehr als 32.767 Zeichen – in ";
    const Fall faelle[] = {
        {"langes_feld.csv",
         [&] { return FREENET_KOPF + ("2024-03;" + std::string(mb50, 'x') + ";1;5\n"); },
         zu_lang + "„langes_feld.csv“, Zeile 2, Spalte „Verguetungsart“."},
        {"trenner.csv", [&] { return FREENET_KOPF + std::string(mb50, ';') + "\n"; },
         "Die Datei „trenner.csv“ wird nicht gelesen: Zeile 2 hat mehr als 16.384 Felder. Ist sie "
         "wirklich eine Abrechnung im CSV-Format?"},
        {"ohne_zeilenende.csv", [&] { return std::string(mb50, 'x'); },
         zu_lang + "„ohne_zeilenende.csv“, Zeile 1, Spalte A."},
        {"offenes_zitat.csv",
         [&] { return FREENET_KOPF + ("2024-03;\"" + std::string(mb50, 'x')); },
         zu_lang + "„offenes_zitat.csv“, Zeile 2, Spalte „Verguetungsart“."},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        testhilfe::schreibe_datei(tmp / f.name, f.inhalt());
        EXPECT_EQ(meldung(tmp / f.name), f.meldung);
        std::filesystem::remove(tmp / f.name);
    }
}

// The text a file's positions hold is counted while reading: a file that gives more than the
// budget is refused, across its sheets as the position limit is.
TEST(Grenzen, TextJeDatei)
{
    std::string text = FREENET_KOPF;
    for (int i = 0; i < 1000; ++i)
        text += "2024-03;Bonus mit etwas Text;" + std::to_string(i) + ";5\n";
    struct Suche : ZeilenZiel {
        std::optional<TabellenSuche> suche;
        std::size_t text_hoechstens;
        std::size_t text = 0;
        explicit Suche(std::size_t h) : text_hoechstens(h) {}
        void blatt_beginn(const std::string&) override
        {
            suche.emplace("gross.csv", "", 0, MAX_POSITIONEN, text_hoechstens);
        }
        bool zeile(Zeile& z) override { return suche->zeile(z); }
        void blatt_ende() override
        {
            text = suche->text();
            ASSERT_EQ(std::move(*suche).ergebnis()->positionen.size(), 1000u);
        }
    };
    Suche genug(MAX_TEXT);
    csv::lies_bytes(text, "gross.csv", genug);
    // the texts of the row as read, each behind its length mark (the keys are kept once per
    // table): 32 bytes a row and the number's digits; the fields are those texts and take
    // nothing more
    EXPECT_GT(genug.text, 1000u * 34);
    EXPECT_LT(genug.text, 1000u * 36);
    Suche knapp(2 * genug.text);
    csv::lies_bytes(text, "gross.csv", knapp);
    EXPECT_EQ(knapp.text, genug.text);
    Suche zu_wenig(genug.text - 1);
    try {
        csv::lies_bytes(text, "gross.csv", zu_wenig);
        ADD_FAILURE() << "nicht abgelehnt";
    } catch (const ImportFehler& e) {
        EXPECT_EQ(std::string(e.what()),
                  "„gross.csv“ ergibt mehr als 256 MB Text. So große Dateien werden nicht "
                  "eingelesen; bitte die Abrechnung aufteilen.");
    }
}
