#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vardelo/importer/textspeicher.hpp"

using namespace vardelo;

TEST(Textspeicher, AbgelegteTexteBleibenUnveraendertWoSieSind)
{
    // Many small texts fill several blocks; one larger than any block gets one of its own.
    Textspeicher texte;
    std::vector<std::string> originale;
    std::vector<std::string_view> abgelegt;
    std::size_t summe = 0;
    for (int i = 0; i < 200000; ++i) {
        originale.push_back("Feld " + std::to_string(i));
        if (i == 1000)
            originale.back() = std::string(9u << 20, 'x');
        abgelegt.push_back(texte.ablegen(originale.back()));
        summe += originale.back().size();
    }
    for (std::size_t i = 0; i < originale.size(); ++i)
        ASSERT_EQ(abgelegt[i], originale[i]) << i;
    EXPECT_EQ(texte.groesse(), summe);
    EXPECT_TRUE(texte.ablegen("").empty());
    EXPECT_EQ(texte.groesse(), summe);
}

TEST(Textspeicher, PlatzBehaeltNurDasGeschriebene)
{
    // Room for a row whose length is known only once written: the rest of the room is used by
    // the next text.
    Textspeicher texte;
    char* platz = texte.platz(100);
    std::copy_n("abc", 3, platz);
    const std::string_view zeile = texte.behalten(platz, 3);
    const std::string_view danach = texte.ablegen("def");
    EXPECT_EQ(zeile, "abc");
    EXPECT_EQ(danach, "def");
    EXPECT_EQ(danach.data(), zeile.data() + 3);
    EXPECT_EQ(texte.groesse(), 6u);
}

TEST(Textspeicher, ZuruecknehmenNurDesLetztenTextes)
{
    Textspeicher texte;
    const std::string_view erster = texte.ablegen("abc");
    const std::string_view zweiter = texte.ablegen("defg");
    texte.zuruecknehmen(erster);  // not the last: stays
    EXPECT_EQ(texte.groesse(), 7u);
    texte.zuruecknehmen(zweiter);
    EXPECT_EQ(texte.groesse(), 3u);
    const std::string_view dritter = texte.ablegen("xy");
    EXPECT_EQ(dritter.data(), erster.data() + 3);  // in the room given back
    EXPECT_EQ(erster, "abc");
    EXPECT_EQ(dritter, "xy");
    EXPECT_EQ(texte.groesse(), 5u);
}
