// The inspection command, run as the real program.

#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testhilfe.hpp"
#include "vardelo/importer/lesen.hpp"

using namespace vardelo;
using testhilfe::testdaten;
using Json = nlohmann::ordered_json;

namespace {

// One run of the program. The status starts at -1, which none of the tests expects, so a value
// that was never filled in cannot pass for a result.
struct Lauf {
    int status = -1;
    std::string ausgabe;
    std::vector<Json> zeilen;
};

// Runs the program with --pruefen and parses its output as one JSON document per line, so
// lauf.zeilen[i] belongs to the i-th file. A line that is not JSON makes Json::parse throw, which
// fails the calling test. Empty output gives an empty list.
Lauf pruefen(const std::vector<std::string>& argumente)
{
    std::vector<std::string> befehl = {testhilfe::vardelo_programm().string(), "--pruefen"};
    befehl.insert(befehl.end(), argumente.begin(), argumente.end());
    Lauf lauf;
    lauf.status = testhilfe::ausfuehren(befehl, &lauf.ausgabe);
    std::istringstream ein(lauf.ausgabe);
    for (std::string zeile; std::getline(ein, zeile);)
        lauf.zeilen.push_back(Json::parse(zeile));
    return lauf;
}

// Returns the keys in the order of the output. That works because Json is ordered_json; the
// default nlohmann type would sort them, and the comparisons below would no longer check the
// order.
std::vector<std::string> schluessel(const Json& objekt)
{
    std::vector<std::string> aus;
    for (const auto& [k, v] : objekt.items())
        aus.push_back(k);
    return aus;
}

} // namespace

TEST(Pruefen, GelesenePositionenAlsJson)
{
    const std::string csv = testdaten("csv/freenet_utf8.csv").string();
    const std::string xlsx = testdaten("xlsx/xlsxwriter_vodafone.xlsx").string();
    const Lauf lauf = pruefen({csv, xlsx});
    EXPECT_EQ(lauf.status, 0);
    // An ASSERT, since the accesses by index below need both lines to exist.
    ASSERT_EQ(lauf.zeilen.size(), 2u);
    // UTF-8 as it is, not escaped.
    EXPECT_NE(lauf.ausgabe.find("\"Müller\""), std::string::npos);

    const Json& erste = lauf.zeilen[0];
    EXPECT_EQ(schluessel(erste),
              (std::vector<std::string>{"datei", "sha256", "format", "warnungen", "positionen"}));
    // The same file read in this process gives the reference values, so the checksum does not have
    // to be written out here.
    const ImportErgebnis e = lies_datei(csv);
    EXPECT_EQ(erste["datei"], "freenet_utf8.csv");
    EXPECT_EQ(erste["sha256"], e.sha256);
    EXPECT_EQ(erste["format"], "freenet");
    EXPECT_EQ(erste["warnungen"], Json::array());
    ASSERT_EQ(erste["positionen"].size(), 3u);
    const Json& p = erste["positionen"][0];
    EXPECT_EQ(schluessel(p),
              (std::vector<std::string>{"anbieter", "zeitraum", "provisionsart", "kennung", "datum",
                                        "rufnummer", "imei", "geraet", "vorname", "name", "tarif",
                                        "betrag_cent", "netz", "dienst", "aktionscode", "quelle", "roh"}));
    EXPECT_EQ(p["anbieter"], "freenet");
    EXPECT_EQ(p["kennung"], "111");
    EXPECT_EQ(p["datum"], "2024-03-05");
    EXPECT_EQ(p["betrag_cent"], 1250);
    // Checked separately because nlohmann compares 1250 and 1250.0 as equal; the cents have to be
    // written as an integer.
    EXPECT_TRUE(p["betrag_cent"].is_number_integer());
    EXPECT_EQ(p["name"], "Müller");
    EXPECT_EQ(p["quelle"], "freenet_utf8.csv");
    // The raw row is nested as an object, not as a string that holds JSON, so it is compared with
    // the parsed text. Its first key shows that the order of the columns survives.
    EXPECT_EQ(p["roh"], Json::parse(e.positionen[0].roh.json()));
    EXPECT_EQ(schluessel(p["roh"]).front(), "Zeitraum");

    const Json& zweite = lauf.zeilen[1];
    EXPECT_EQ(zweite["format"], "vodafone");
    EXPECT_EQ(zweite["warnungen"],
              Json::array({"Nur die erste Seite „All“ übernommen, ignoriert: Lauf 1, Lauf 2"}));
    ASSERT_EQ(zweite["positionen"].size(), 4u);
    // Cell types are kept in the raw row: a date cell becomes ISO text with a time, a number stays
    // a number, and "_blatt" adds the name of the sheet.
    EXPECT_EQ(zweite["positionen"][0]["roh"]["Anschaltdatum"], "2024-03-05T00:00:00");
    EXPECT_EQ(zweite["positionen"][0]["roh"]["Vo-Nr"], 12345);
    EXPECT_EQ(zweite["positionen"][0]["roh"]["_blatt"], "All");
    // A position without a date has the key with null, rather than leaving the key out.
    EXPECT_EQ(zweite["positionen"][2]["datum"], nullptr);
}

// Every field stands under its own name with the importer's value: between them the two files
// give each field a value of its own.
TEST(Pruefen, JedesFeldUnterSeinemNamen)
{
    for (const char* name : {"csv/freenet_utf8.csv", "xlsx/xlsxwriter_vodafone.xlsx"}) {
        const std::string datei = testdaten(name).string();
        const Lauf lauf = pruefen({datei});
        ASSERT_EQ(lauf.zeilen.size(), 1u) << name;
        const Json& positionen = lauf.zeilen[0]["positionen"];
        // Has to stay alive during the loop below: the texts of a Position are views, not copies.
        const ImportErgebnis e = lies_datei(datei);
        ASSERT_EQ(positionen.size(), e.positionen.size()) << name;
        for (std::size_t i = 0; i < e.positionen.size(); ++i) {
            const Position p = e.positionen[i];
            // The keys are written out by hand next to the members, so two swapped fields show up.
            // "roh" is not in this list; the test above compares it for one position.
            const std::vector<std::pair<std::string, Json>> erwartet = {
                {"anbieter", p.anbieter},
                {"zeitraum", p.zeitraum},
                {"provisionsart", p.provisionsart},
                {"kennung", p.kennung},
                {"datum", p.datum ? Json(datum_iso(*p.datum)) : Json(nullptr)},
                {"rufnummer", p.rufnummer},
                {"imei", p.imei},
                {"geraet", p.geraet},
                {"vorname", p.vorname},
                {"name", p.name},
                {"tarif", p.tarif},
                {"betrag_cent", p.betrag_cent},
                {"netz", p.netz},
                {"dienst", p.dienst},
                {"aktionscode", p.aktionscode},
                {"quelle", p.quelle},
            };
            // at() throws on a key that is absent, so a field that was left out fails the test.
            // The bound name schluessel hides the function of the same name inside this loop.
            for (const auto& [schluessel, wert] : erwartet)
                EXPECT_EQ(positionen[i].at(schluessel), wert) << name << ", Position " << i << ", " << schluessel;
        }
    }
}

TEST(Pruefen, KurzNurAnzahlUndSumme)
{
    // The option counts wherever it stands, before or after the file.
    for (const auto& argumente :
         {std::vector<std::string>{"--kurz", testdaten("csv/freenet_utf8.csv").string()},
          std::vector<std::string>{testdaten("csv/freenet_utf8.csv").string(), "--kurz"}}) {
        const Lauf lauf = pruefen(argumente);
        EXPECT_EQ(lauf.status, 0);
        ASSERT_EQ(lauf.zeilen.size(), 1u);
        EXPECT_EQ(schluessel(lauf.zeilen[0]),
                  (std::vector<std::string>{"datei", "sha256", "format", "warnungen", "anzahl",
                                            "summe_cent"}));
        EXPECT_EQ(lauf.zeilen[0]["anzahl"], 3);
        // The sum is 123906 cents: the negative amount is subtracted, not skipped or counted as
        // positive.
        EXPECT_EQ(lauf.zeilen[0]["summe_cent"], 1250 + 123456 - 800);
    }
}

TEST(Pruefen, FehlerJeDateiUndExitStatus)
{
    // One good file among four bad ones: each file gets its line in the order of the arguments, an
    // error does not stop the files after it, and a single failure is enough for status 1.
    const Lauf lauf = pruefen({testdaten("csv/keine_liste.csv").string(),
                               testdaten("csv/freenet_utf8.csv").string(),
                               testdaten("xlsx/text_als.xlsx").string(),
                               testdaten("csv/betrag_ungueltig.csv").string(), "/gibt/es/nicht.csv"});
    EXPECT_EQ(lauf.status, 1);
    ASSERT_EQ(lauf.zeilen.size(), 5u);
    EXPECT_EQ(lauf.zeilen[0],
              Json::parse(R"({"datei": "keine_liste.csv", "fehler": "In „keine_liste.csv“ wurde keine )"
                          R"(bekannte Provisionsliste gefunden.\nErwartet wird eine freenet-Abrechnung )"
                          R"((Spalten Verguetungsart/Unterhaendler/Betrag) oder eine )"
                          R"(Vodafone/Euronics-Abrechnung (Spalten Anschaltdatum/Artikelbezeichnung/Vo-Nr).", )"
                          R"("importfehler": true})"));
    // An error about the file as a whole has no "blatt", "zeile" and "spalte" keys. The cell error
    // further down has all three, with "blatt" null because a CSV has no sheets.
    EXPECT_EQ(schluessel(lauf.zeilen[0]), (std::vector<std::string>{"datei", "fehler", "importfehler"}));
    EXPECT_EQ(lauf.zeilen[1]["format"], "freenet");
    EXPECT_EQ(lauf.zeilen[2]["importfehler"], false);
    EXPECT_EQ(lauf.zeilen[2]["fehler"],
              "„text_als.xlsx“ ist keine gültige Excel-Arbeitsmappe: Die Datei ist kein ZIP-Archiv "
              "oder unvollständig.");
    // An error of one cell names its place in the message and in fields of their own.
    EXPECT_EQ(lauf.zeilen[3],
              Json::parse(R"({"datei": "betrag_ungueltig.csv", "fehler": "Ungültiger Betrag: 'abc' )"
                          R"(– in „betrag_ungueltig.csv“, Zeile 3, Spalte „Betrag“.", )"
                          R"("importfehler": false, "blatt": null, "zeile": 3, "spalte": "Betrag"})"));
    // The message and the field give the file name without its folder.
    EXPECT_EQ(lauf.zeilen[4]["datei"], "nicht.csv");
    EXPECT_EQ(lauf.zeilen[4]["fehler"], "Die Datei „nicht.csv“ wurde nicht gefunden.");
}

TEST(Pruefen, AufruffehlerOhneAusgabe)
{
    // Wrong calls give status 2, apart from the 1 of a file that could not be read: no arguments,
    // an option without a file, an unknown option, and --xlsx without its target. The empty output
    // shows that no file's line is printed before the arguments are accepted.
    for (const auto& argumente : {std::vector<std::string>{}, std::vector<std::string>{"--kurz"},
                                  std::vector<std::string>{"--unbekannt", "a.csv"},
                                  std::vector<std::string>{"a.csv", "--xlsx"}}) {
        const Lauf lauf = pruefen(argumente);
        EXPECT_EQ(lauf.status, 2);
        EXPECT_EQ(lauf.ausgabe, "");
    }
}

TEST(Pruefen, VorschauAlsHaendlerArbeitsmappe)
{
    testhilfe::TempOrdner tmp;
    // The folder "vorschau" is not created here, so the program has to create it.
    const auto ziel = tmp / "vorschau" / "alle.xlsx";
    const Lauf lauf = pruefen({testdaten("csv/freenet_utf8.csv").string(), "--xlsx", ziel.string(),
                               testdaten("csv/keine_liste.csv").string(), "--kurz"});
    EXPECT_EQ(lauf.status, 1);  // the second file is no statement; the preview is still written
    ASSERT_EQ(lauf.zeilen.size(), 2u);
    ASSERT_TRUE(std::filesystem::exists(ziel));
    // openpyxl is loaded without data_only and therefore returns formulas as text, which is what
    // the check of the sum needs. The slice 9:11 of the last row is columns J and K, the label and
    // the sum.
    const char* code = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
zeilen = [[c.value for c in r] for r in ws.iter_rows()]
print(json.dumps({"kopf": zeilen[0][:3], "daten": len(zeilen), "summe": zeilen[-1][9:11],
                  "fix": ws.freeze_panes}))
)";
    std::string ausgabe;
    ASSERT_EQ(testhilfe::python(code, {ziel.string()}, &ausgabe), 0);
    const Json j = Json::parse(ausgabe);
    EXPECT_EQ(j["kopf"], Json::parse(R"(["Zeitraum", "Provisionsart", "Unterhändler"])"));
    EXPECT_EQ(j["daten"], 1 + 3 + 1 + 1);  // heading, three positions, empty row, sum row
    // The three positions stand in rows 2 to 4 below the heading, hence K2:K4. The raw string
    // needs its own delimiter j, because the formula contains the characters that would end a
    // plain one.
    EXPECT_EQ(j["summe"], Json::parse(R"j(["Summe", "=SUM(K2:K4)"])j"));
    EXPECT_EQ(j["fix"], "A2");
}

TEST(Pruefen, VorschauDieNichtGeschriebenWerdenKann)
{
    testhilfe::TempOrdner tmp;
    // A regular file takes the place of the target's parent folder, so creating the folder fails
    // whatever rights the user has.
    testhilfe::schreibe_datei(tmp / "datei", "kein Ordner");
    std::vector<std::string> befehl = {testhilfe::vardelo_programm().string(), "--pruefen",
                                       testdaten("csv/freenet_utf8.csv").string(), "--xlsx",
                                       (tmp / "datei" / "x.xlsx").string()};
    std::string ausgabe;
    // The preview's failure sets the status, but the statement itself was read and its line still
    // appears.
    EXPECT_EQ(testhilfe::ausfuehren(befehl, &ausgabe), 1);
    EXPECT_NE(ausgabe.find("\"format\":\"freenet\""), std::string::npos);
}

// A workbook's error names its sheet in the JSON line as well.
TEST(Pruefen, FundstelleEinerArbeitsmappe)
{
    testhilfe::TempOrdner tmp;
    // The list stands on the second sheet while the first is empty and active, so the sheet in the
    // message has to come from the place of the bad cell. The heading is row 1, which puts the
    // amount "at the" in row 2.
    const std::string code = R"(
import sys, openpyxl
wb = openpyxl.Workbook()
wb.active.title = "Hinweise"
ws = wb.create_sheet("März")
ws.append(["Zeitraum", "Verguetungsart", "Unterhaendler", "Betrag"])
ws.append(["2024-03", "Aktivierung", "111", "at the"])
wb.save(sys.argv[1])
)";
    ASSERT_EQ(testhilfe::python(code, {(tmp / "liste.xlsx").string()}), 0);
    const Lauf lauf = pruefen({(tmp / "liste.xlsx").string(), "--kurz"});
    ASSERT_EQ(lauf.zeilen.size(), 1u);
    EXPECT_EQ(lauf.zeilen[0]["fehler"],
              "Ungültiger Betrag: 'at the' – in „liste.xlsx“, Blatt „März“, Zeile 2, Spalte „Betrag“.");
    EXPECT_EQ(lauf.zeilen[0]["blatt"], "März");
    EXPECT_EQ(lauf.zeilen[0]["zeile"], 2);
    EXPECT_EQ(lauf.zeilen[0]["spalte"], "Betrag");
}

// The inspection needs no window library; without it the window is refused with a German reason
// naming the missing file, instead of the loader's crash.
TEST(Pruefen, ProgrammOhneFensterbibliothek)
{
    testhilfe::TempOrdner tmp;
    const auto allein = tmp / "vardelo";
    // The program is copied alone into a fresh folder, so the library it looks for beside itself
    // is not there.
    std::filesystem::copy_file(testhilfe::vardelo_programm(), allein);

    std::string ausgabe;
    EXPECT_EQ(testhilfe::ausfuehren({allein.string(), "--pruefen", "--kurz",
                                     testdaten("csv/freenet_utf8.csv").string()},
                                    &ausgabe),
              0);
    EXPECT_NE(ausgabe.find("\"format\":\"freenet\""), std::string::npos) << ausgabe;

    // Three calls that need the window: no argument, the self-test, and a file to open.
    for (const std::vector<std::string>& argumente :
         {std::vector<std::string>{}, {"--selbsttest"}, {testdaten("csv/freenet_utf8.csv").string()}}) {
        // Run through a shell so that the error output is merged into the captured text. The
        // quotes keep a path with spaces in one piece.
        std::string befehl = "'" + allein.string() + "'";
        for (const auto& a : argumente)
            befehl += " '" + a + "'";
        EXPECT_EQ(testhilfe::ausfuehren({"sh", "-c", befehl + " 2>&1"}, &ausgabe), 1);
        // The expected path is canonical, since the temporary folder may be reached through a
        // symbolic link and the message names the resolved place.
        EXPECT_NE(ausgabe.find("Vardelo kann sein Fenster nicht öffnen: der Programmteil „" +
                               (std::filesystem::canonical(tmp.pfad()) / "vardelo_fenster.so").string() + "“ fehlt"),
                  std::string::npos)
            << ausgabe;
    }
}
