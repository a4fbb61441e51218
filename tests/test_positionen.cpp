// The compact list of a read's positions: every position comes back as it was put in, its texts
// the very same views, however they were kept.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vardelo/importer/position.hpp"
#include "vardelo/importer/position_felder.hpp"

using namespace vardelo;

namespace {

// Same texts at the same places (an empty text may stand anywhere), same date, amount and row.
void erwarte_gleich(const Position& a, const Position& b, const std::string& fall)
{
    for (std::size_t i = 0; i < std::size(TEXTFELDER); ++i) {
        const std::string_view x = a.*TEXTFELDER[i];
        const std::string_view y = b.*TEXTFELDER[i];
        EXPECT_EQ(x, y) << fall << ", Feld " << i;
        if (!x.empty()) {
            EXPECT_EQ(x.data(), y.data()) << fall << ", Feld " << i;
        }
    }
    EXPECT_EQ(a.datum, b.datum) << fall;
    EXPECT_EQ(a.betrag_cent, b.betrag_cent) << fall;
    EXPECT_EQ(a.roh.werte().data(), b.roh.werte().data()) << fall;
    EXPECT_EQ(a.roh.werte().size(), b.roh.werte().size()) << fall;
    EXPECT_EQ(a.roh.vorlage(), b.roh.vorlage()) << fall;
}

struct Fall {
    std::string name;
    Position position;
};

} // namespace

TEST(Positionen, JedePositionKommtZurueckWieSieHineinging)
{
    // One buffer stands for the reader's store: a row's values, texts kept behind them, and
    // texts elsewhere in it.
    std::string speicher(200000, 'x');
    for (std::size_t i = 0; i < speicher.size(); ++i)
        speicher[i] = static_cast<char>('a' + i % 26);
    const char* const zeile = speicher.data() + 1000;
    const RohVorlage vorlage({Zellwert(std::string("A"))}, "");
    static const std::string datei = "freenet.csv";

    const auto mit_zeile = [&](std::size_t laenge) {
        Position p;
        p.roh = Rohzeile(&vorlage, std::string_view(zeile, laenge));
        p.anbieter = FREENET;
        p.quelle = datei;
        p.betrag_cent = -12345;
        return p;
    };
    std::vector<Fall> faelle;
    {
        Position p = mit_zeile(300);
        p.kennung = {zeile, 5};          // at the row's start
        p.name = {zeile + 150, 20};      // in the middle
        p.tarif = {zeile + 290, 10};     // at its end
        p.imei = {zeile + 400, 15};      // kept behind the row
        p.datum = Datum{2025, 3, 5};
        faelle.push_back({"Stücke der Zeile", p});
    }
    {
        Position p = mit_zeile(300);
        p.vorname = {zeile - 10, 5};               // before the row
        p.geraet = {zeile + 70000, 3};             // too far behind it
        p.dienst = {zeile, 40000};                 // too long for a place in the row
        p.netz = "otelo";                          // a literal
        p.datum = Datum{0, 0, 0};
        faelle.push_back({"Texte anderswo", p});
    }
    {
        Position p = mit_zeile(0);
        p.zeitraum = {zeile, 7};  // a row without values still gives its place
        p.datum = Datum{-1, 1, 1};
        faelle.push_back({"Jahr vor null", p});
    }
    {
        Position p = mit_zeile(10);
        p.datum = Datum{65535, 12, 31};
        faelle.push_back({"Jahr 65535", p});
    }
    {
        Position p;
        p.roh = Rohzeile(std::string_view(zeile, 50));  // a row given as its JSON text
        p.kennung = {zeile + 2, 3};
        p.aktionscode = {zeile + 3, 0};  // empty, but with a place
        faelle.push_back({"Zeile als JSON", p});
    }
    faelle.push_back({"Leere Position", Position{}});

    Positionen liste;
    for (const Fall& f : faelle)
        liste.push_back(f.position);
    ASSERT_EQ(liste.size(), faelle.size());
    for (std::size_t i = 0; i < faelle.size(); ++i)
        erwarte_gleich(liste[i], faelle[i].position, faelle[i].name);
    std::size_t i = 0;
    for (const Position& p : liste)
        erwarte_gleich(p, faelle[i].position, faelle[i].name + " (durchlaufen)"), ++i;

    // Appended to another list, which keeps its own shared texts, and changed in place.
    Positionen andere = {mit_zeile(5)};
    andere.anhaengen(liste);
    ASSERT_EQ(andere.size(), faelle.size() + 1);
    for (std::size_t j = 0; j < faelle.size(); ++j)
        erwarte_gleich(andere[j + 1], faelle[j].position, faelle[j].name + " (angehängt)");
    for (std::size_t j = 0; j < faelle.size(); ++j) {
        const Fall& neu = faelle[(j + 1) % faelle.size()];
        andere.setzen(j + 1, neu.position);
        erwarte_gleich(andere[j + 1], neu.position, neu.name + " (gesetzt)");
    }
    erwarte_gleich(andere[0], mit_zeile(5), "unberührt");
    andere.push_back(faelle[3].position);
    erwarte_gleich(andere.back(), faelle[3].position, "am Ende");
    EXPECT_THROW(andere.at(andere.size()), std::out_of_range);
}

TEST(Positionen, VieleVerschiedeneTexteAusserhalbDerZeile)
{
    // Texts shared by many positions are kept once each; past a few thousand of them a position
    // is kept whole, and every one still comes back.
    std::vector<std::string> texte;
    for (int i = 0; i < 10000; ++i)
        texte.push_back("Kennung " + std::to_string(i));
    Positionen liste;
    std::vector<Position> erwartet;
    for (int i = 0; i < 10000; ++i) {
        Position p;
        p.kennung = texte[static_cast<std::size_t>(i)];
        p.anbieter = VODAFONE;
        p.betrag_cent = i;
        liste.push_back(p);
        erwartet.push_back(p);
    }
    for (std::size_t i = 0; i < erwartet.size(); ++i)
        erwarte_gleich(liste[i], erwartet[i], "Position " + std::to_string(i));
}
