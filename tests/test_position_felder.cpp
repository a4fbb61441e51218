// The one list of a statement line's fields against what depends on it: the columns of the
// store and the layout of the dealer workbook.

#include <algorithm>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "testhilfe.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/importer/position_felder.hpp"

using namespace vardelo;

// The statement columns of table position, from "anbieter" to "betrag_orig" as a new store makes
// them, are the table's, none more and none less.
TEST(PositionsFelder, SindDieSpaltenDesSpeichers)
{
    testhilfe::TempOrdner ordner;
    { Datenbank db(ordner / "p.db"); }
    SQLite::Database roh((ordner / "p.db").string());
    SQLite::Statement q(roh, "SELECT name FROM pragma_table_info('position')");
    std::vector<std::string> spalten;
    while (q.executeStep())
        spalten.push_back(q.getColumn(0).getString());
    const auto von = std::find(spalten.begin(), spalten.end(), "anbieter");
    const auto bis = std::find(spalten.begin(), spalten.end(), "betrag_orig");
    ASSERT_NE(von, spalten.end());
    ASSERT_NE(bis, spalten.end());
    std::vector<std::string> gespeichert(von, bis + 1);
    std::vector<std::string> felder;
    for (const PositionsFeld& f : POSITIONS_FELDER)
        felder.emplace_back(f.spalte);
    std::sort(gespeichert.begin(), gespeichert.end());
    std::sort(felder.begin(), felder.end());
    EXPECT_EQ(felder, gespeichert);
}

// Columns A to N of the dealer workbook, heading and width, as the table gives them.
TEST(PositionsFelder, GebenDieSpaltenDerArbeitsmappe)
{
    struct Erwartet {
        const char* ueberschrift;
        double breite;
        const char* feld;
    };
    const std::vector<Erwartet> erwartet = {
        {"Zeitraum", 20, "zeitraum"},    {"Provisionsart", 38, "provisionsart"},
        {"Unterhändler", 11, "kennung"}, {"Datum", 11, "datum"},
        {"Rufnummer", 13, "rufnummer"},  {"IMEI/SN", 16, "imei"},
        {"Gerät", 16, "geraet"},         {"Vorname", 14, "vorname"},
        {"Name", 30, "name"},            {"Tarif", 34, "tarif"},
        {"Betrag", 12, "betrag_cent"},   {"Netz", 7, "netz"},
        {"Dienst", 22, "dienst"},        {"Aktionscode", 12, "aktionscode"},
    };
    ASSERT_EQ(SPALTEN.size(), erwartet.size());
    for (std::size_t i = 0; i < erwartet.size(); ++i) {
        EXPECT_EQ(SPALTEN[i].ueberschrift, erwartet[i].ueberschrift) << i;
        EXPECT_EQ(SPALTEN[i].breite, erwartet[i].breite) << i;
        EXPECT_EQ(SPALTEN[i].feld->name, erwartet[i].feld) << i;
    }
}
