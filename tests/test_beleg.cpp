// The dealer's statement as a document: its texts and sums (the same as the workbook's), and how
// it is cut into pages.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "vardelo/export/beleg.hpp"
#include "vardelo/export/export.hpp"

using namespace vardelo;

namespace {

PositionsZeile position(const std::string& anbieter, const std::string& art, const std::string& datum,
                        std::int64_t reihenfolge, Cent betrag, Cent provision = 99999)
{
    PositionsZeile p;
    p.anbieter = anbieter;
    p.zeitraum = "2026.10";
    p.provisionsart = art;
    p.datum = datum;
    p.reihenfolge = reihenfolge;
    p.vorname = "Jörg";
    p.name = "Weiß " + std::to_string(reihenfolge);
    p.rufnummer = "0151" + std::to_string(1000 + reihenfolge);
    p.tarif = "Allnet Flat";
    p.betrag = betrag;
    p.betrag_orig = provision;
    return p;
}

const Absender SHOP{"Handy-Eck GmbH", "Marktstraße 1\n\n12345 Musterstadt", "", "info@handy-eck.de"};

} // namespace

TEST(Beleg, TabellenJeAnbieterInExportOrdnungMitSummen)
{
    // Incoming in settlement order, Vodafone first; the document lists freenet first and each
    // table in export order (commission type, date, running number).
    const std::vector<PositionsZeile> positionen = {
        position("vodafone", "Neuvertrag", "2026-10-09", 1, 1500),
        position("freenet", "Verlängerung", "2026-10-02", 2, 800),
        position("freenet", "Aktivierung", "2026-10-07", 3, 1000),
        position("freenet", "Aktivierung", "", 4, -250),
        position("vodafone", "Neuvertrag", "2026-10-01", 5, 0),
        position("freenet", "Aktivierung", "2026-10-07", 0, 1234567),
    };
    const Beleg b = beleg_bauen(SHOP, "Müller & Söhne", "Eva Müller", "Oktober 2026", "2026-11-03", positionen);
    EXPECT_EQ(b.ueberschrift(), "Provisionsabrechnung Oktober 2026");
    EXPECT_EQ(b.datum, "03.11.2026");
    EXPECT_EQ(b.absender_zeilen(), (std::vector<std::string>{"Handy-Eck GmbH", "Marktstraße 1", "12345 Musterstadt",
                                                             "E-Mail: info@handy-eck.de"}));
    ASSERT_EQ(b.tabellen.size(), 2U);
    EXPECT_EQ(b.tabellen[0].anbieter, "freenet");
    EXPECT_EQ(b.tabellen[1].anbieter, "Vodafone");

    const auto spalte = [&](std::size_t t, std::size_t s) {
        std::vector<std::string> werte;
        for (const BelegZeile& z : b.tabellen[t].zeilen)
            werte.push_back(z.zellen[s]);
        return werte;
    };
    EXPECT_EQ(spalte(0, 0), (std::vector<std::string>{"", "07.10.2026", "07.10.2026", "02.10.2026"}));
    EXPECT_EQ(spalte(0, 1), (std::vector<std::string>{"Jörg Weiß 4", "Jörg Weiß 0", "Jörg Weiß 3", "Jörg Weiß 2"}));
    EXPECT_EQ(spalte(0, 5), (std::vector<std::string>{"-2,50 €", "12.345,67 €", "10,00 €", "8,00 €"}));
    EXPECT_EQ(spalte(1, 0), (std::vector<std::string>{"01.10.2026", "09.10.2026"}));
    EXPECT_EQ(spalte(1, 5), (std::vector<std::string>{"0,00 €", "15,00 €"}));
    EXPECT_EQ(b.tabellen[0].summe, -250 + 1234567 + 1000 + 800);
    EXPECT_EQ(b.tabellen[1].summe, 1500);
    EXPECT_EQ(b.gesamt, -250 + 1234567 + 1000 + 800 + 1500);

    // The summary by provider and commission type; the commission (999,99 €) appears nowhere.
    ASSERT_EQ(b.zusammenfassung.size(), 3U);
    EXPECT_EQ(b.posten_zellen(0), (std::array<std::string, 4>{"freenet", "Aktivierung", "3", "12.353,17 €"}));
    EXPECT_EQ(b.posten_zellen(1), (std::array<std::string, 4>{"freenet", "Verlängerung", "1", "8,00 €"}));
    EXPECT_EQ(b.posten_zellen(2), (std::array<std::string, 4>{"Vodafone", "Neuvertrag", "2", "15,00 €"}));
    for (const BelegTabelle& t : b.tabellen)
        for (const BelegZeile& z : t.zeilen)
            for (const std::string& zelle : z.zellen)
                EXPECT_EQ(zelle.find("999,99"), std::string::npos) << zelle;
}

TEST(Beleg, GleicheSummenWieDieArbeitsmappeOhneAnbieterTeilung)
{
    // The workbook without split holds all positions in one file; the document's total is the
    // sum of that file, whatever the split.
    std::vector<PositionsZeile> positionen;
    for (int i = 0; i < 40; ++i)
        positionen.push_back(position(i % 3 ? "freenet" : "vodafone", i % 2 ? "A" : "B", "2026-10-01", i, 100 * i - 700));
    Cent mappe = 0;
    for (const AnbieterGruppe& g : anbieter_gruppen(positionen, false))
        for (const PositionsZeile* p : g.positionen)
            mappe += p->betrag;
    const Beleg b = beleg_bauen({}, "X", "", "", "2026-11-03", positionen);
    EXPECT_EQ(b.gesamt, mappe);
    EXPECT_EQ(b.ueberschrift(), "Provisionsabrechnung");
    EXPECT_TRUE(b.absender_zeilen().empty());
    std::int64_t anzahl = 0;
    for (const BelegPosten& p : b.zusammenfassung)
        anzahl += p.anzahl;
    EXPECT_EQ(anzahl, 40);
}

namespace {

// Height units: a row is 1, the other parts as below; 20 per page.
BelegMasse masse(double nutzhoehe)
{
    BelegMasse m;
    m.nutzhoehe = nutzhoehe;
    m.briefkopf = 6;
    m.abschnitt = 2;
    m.tabellenkopf = 1;
    m.zeile = 1;
    m.summe = 1;
    m.zusammenfassung_titel = 2;
    m.gesamt = 2;
    return m;
}

Beleg beleg_mit(const std::vector<std::size_t>& zeilen_je_tabelle, std::size_t posten)
{
    Beleg b;
    for (std::size_t n : zeilen_je_tabelle) {
        BelegTabelle t;
        t.zeilen.resize(n);
        b.tabellen.push_back(t);
    }
    b.zusammenfassung.resize(posten);
    return b;
}

} // namespace

TEST(BelegSeiten, KopfAufJederSeiteUndKeineZeileVerloren)
{
    const Beleg b = beleg_mit({100, 37}, 6);
    const auto seiten = beleg_seiten(b, masse(20));
    ASSERT_GT(seiten.size(), 7U);
    std::map<std::size_t, std::set<std::size_t>> gesehen;  // table -> rows
    std::size_t posten = 0;
    for (std::size_t s = 0; s < seiten.size(); ++s) {
        const BelegSeite& seite = seiten[s];
        ASSERT_FALSE(seite.empty());
        EXPECT_EQ(seite.front().teil == BelegTeil::Briefkopf, s == 0) << s;
        double unten = 0;
        for (std::size_t i = 0; i < seite.size(); ++i) {
            const BelegBaustein& b = seite[i];
            EXPECT_GE(b.y, unten - 1e-9);
            unten = b.y;
            if (b.teil == BelegTeil::Zeile) {
                gesehen[b.tabelle].insert(b.zeile);
                // Every row has its table's column headings above it on the same page.
                bool kopf = false;
                for (std::size_t k = 0; k < i; ++k)
                    kopf |= seite[k].teil == BelegTeil::Tabellenkopf && seite[k].tabelle == b.tabelle;
                EXPECT_TRUE(kopf) << "Seite " << s;
            }
            if (b.teil == BelegTeil::Posten) {
                ++posten;
                bool kopf = false;
                for (std::size_t k = 0; k < i; ++k)
                    kopf |= seite[k].teil == BelegTeil::ZusammenfassungKopf;
                EXPECT_TRUE(kopf) << "Seite " << s;
            }
            // A heading is never the last part of a page.
            if (b.teil == BelegTeil::Abschnitt || b.teil == BelegTeil::Tabellenkopf
                || b.teil == BelegTeil::ZusammenfassungTitel || b.teil == BelegTeil::ZusammenfassungKopf) {
                EXPECT_LT(i + 1, seite.size()) << "Seite " << s;
            }
            // A sum follows the last row of its table on the same page.
            if (b.teil == BelegTeil::Tabellensumme) {
                ASSERT_GT(i, 0U);
                EXPECT_EQ(seite[i - 1].teil, BelegTeil::Zeile);
                EXPECT_EQ(seite[i - 1].zeile + 1, b.tabelle == 0 ? 100U : 37U);
            }
        }
        // Nothing runs over the usable height.
        const BelegBaustein& letzter = seite.back();
        const BelegMasse m = masse(20);
        const double h = letzter.teil == BelegTeil::Gesamt ? m.gesamt : 1;
        EXPECT_LE(letzter.y + h, 20 + 1e-9) << "Seite " << s;
    }
    EXPECT_EQ(gesehen[0].size(), 100U);
    EXPECT_EQ(gesehen[1].size(), 37U);
    EXPECT_EQ(posten, 6U);
    EXPECT_EQ(seiten.back().back().teil, BelegTeil::Gesamt);
}

TEST(BelegSeiten, FortsetzungUndGenauVollerSeite)
{
    // Letterhead 6, heading 2, column headings 1: 10 rows and the sum fill the first page exactly.
    const auto genau = beleg_seiten(beleg_mit({10}, 1), masse(20));
    ASSERT_EQ(genau.size(), 2U);
    EXPECT_EQ(genau[0].back().teil, BelegTeil::Tabellensumme);
    EXPECT_EQ(genau[1].front().teil, BelegTeil::ZusammenfassungTitel);
    EXPECT_FALSE(genau[1].front().fortsetzung);

    // One row more: the last row moves with the sum, under a continued heading.
    const auto weiter = beleg_seiten(beleg_mit({11}, 1), masse(20));
    ASSERT_GE(weiter.size(), 2U);
    EXPECT_EQ(weiter[0].back().teil, BelegTeil::Zeile);
    EXPECT_EQ(weiter[0].back().zeile, 9U);
    ASSERT_GE(weiter[1].size(), 4U);
    EXPECT_EQ(weiter[1][0].teil, BelegTeil::Abschnitt);
    EXPECT_TRUE(weiter[1][0].fortsetzung);
    EXPECT_EQ(weiter[1][1].teil, BelegTeil::Tabellenkopf);
    EXPECT_EQ(weiter[1][2].zeile, 10U);
    EXPECT_EQ(weiter[1][3].teil, BelegTeil::Tabellensumme);

    // A page too small for anything still takes one row at a time and ends.
    const auto eng = beleg_seiten(beleg_mit({3}, 1), masse(2));
    std::size_t zeilen = 0;
    for (const BelegSeite& s : eng)
        for (const BelegBaustein& b : s)
            zeilen += b.teil == BelegTeil::Zeile;
    EXPECT_EQ(zeilen, 3U);
}

TEST(Beleg, DeutschesDatum)
{
    const std::pair<const char*, const char*> faelle[] = {
        {"2026-10-05", "05.10.2026"}, {"", ""}, {"5.10.2026", "5.10.2026"}, {"2026-1x-05", "2026-1x-05"}};
    for (const auto& [ein, aus] : faelle)
        EXPECT_EQ(deutsches_datum(ein), aus) << ein;
}

TEST(BelegSeiten, MehrzeiligeZeilenBleibenGanzUndPassenAufDieSeite)
{
    // Rows of 1 to 4 units (a wrapped commission type), summary lines of 1 or 3: parts follow
    // each other without overlap, none runs over the page, no row is lost or shown twice.
    const Beleg b = beleg_mit({60, 25}, 9);
    BelegMasse m = masse(20);
    const auto zeilenhoehe = [](std::size_t t, std::size_t r) { return 1.0 + static_cast<double>((r * 7 + t) % 4); };
    m.zeilenhoehe = zeilenhoehe;
    m.postenhoehe = [](std::size_t i) { return i % 2 ? 3.0 : 1.0; };
    const auto seiten = beleg_seiten(b, m);
    std::map<std::size_t, std::set<std::size_t>> gesehen;
    std::size_t posten = 0;
    const auto hoehe = [&](const BelegBaustein& t) {
        switch (t.teil) {
        case BelegTeil::Briefkopf: return m.briefkopf;
        case BelegTeil::Abschnitt: return m.abschnitt;
        case BelegTeil::Tabellenkopf:
        case BelegTeil::ZusammenfassungKopf: return m.tabellenkopf;
        case BelegTeil::Zeile: return zeilenhoehe(t.tabelle, t.zeile);
        case BelegTeil::Tabellensumme: return m.summe;
        case BelegTeil::ZusammenfassungTitel: return m.zusammenfassung_titel;
        case BelegTeil::Posten: return m.postenhoehe(t.zeile);
        case BelegTeil::Gesamt: return m.gesamt;
        }
        return 0.0;
    };
    for (std::size_t s = 0; s < seiten.size(); ++s) {
        double unten = 0;
        for (std::size_t i = 0; i < seiten[s].size(); ++i) {
            const BelegBaustein& t = seiten[s][i];
            // Parts follow each other without overlap and end within the page.
            EXPECT_NEAR(t.y, unten, 1e-9) << "Seite " << s << " Teil " << i;
            unten = t.y + hoehe(t);
            EXPECT_LE(unten, 20 + 1e-9) << "Seite " << s << " Teil " << i;
            if (t.teil == BelegTeil::Zeile) {
                EXPECT_TRUE(gesehen[t.tabelle].insert(t.zeile).second);
            }
            posten += t.teil == BelegTeil::Posten;
        }
    }
    EXPECT_EQ(gesehen[0].size(), 60U);
    EXPECT_EQ(gesehen[1].size(), 25U);
    EXPECT_EQ(posten, 9U);
    EXPECT_EQ(seiten.back().back().teil, BelegTeil::Gesamt);
}

TEST(Beleg, GesamtZeileNegativZuLasten)
{
    Beleg b;
    b.gesamt = 12345;
    EXPECT_EQ(b.gesamt_zeile(), (std::pair<std::string, Cent>{"Gesamt auszuzahlen", 12345}));
    b.gesamt = 0;
    EXPECT_EQ(b.gesamt_zeile(), (std::pair<std::string, Cent>{"Gesamt auszuzahlen", 0}));
    b.gesamt = -4321;
    EXPECT_EQ(b.gesamt_zeile(), (std::pair<std::string, Cent>{"Betrag zu Ihren Lasten", 4321}));
}

TEST(BelegSeiten, HoheZeileWandertGanzAufDieNaechsteSeite)
{
    // Letterhead 6, heading 2, column headings 1 leave 11: two rows of 4 fit, the third (4 more
    // of the 3 left) moves whole, under the continued heading, and its sum with it.
    BelegMasse m = masse(20);
    m.zeilenhoehe = [](std::size_t, std::size_t) { return 4.0; };
    const auto seiten = beleg_seiten(beleg_mit({3}, 1), m);
    ASSERT_GE(seiten.size(), 2U);
    ASSERT_EQ(seiten[0].size(), 5U);
    EXPECT_EQ(seiten[0][3].teil, BelegTeil::Zeile);
    EXPECT_DOUBLE_EQ(seiten[0][3].y, 9);
    EXPECT_EQ(seiten[0][4].zeile, 1U);
    EXPECT_DOUBLE_EQ(seiten[0][4].y, 13);
    ASSERT_GE(seiten[1].size(), 4U);
    EXPECT_EQ(seiten[1][0].teil, BelegTeil::Abschnitt);
    EXPECT_TRUE(seiten[1][0].fortsetzung);
    EXPECT_EQ(seiten[1][2].teil, BelegTeil::Zeile);
    EXPECT_EQ(seiten[1][2].zeile, 2U);
    EXPECT_EQ(seiten[1][3].teil, BelegTeil::Tabellensumme);
    EXPECT_DOUBLE_EQ(seiten[1][3].y, 7);
}
