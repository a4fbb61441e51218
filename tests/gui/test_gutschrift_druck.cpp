// The Gutschrift as PDF, read back with pdftotext (poppler) and checked with qpdf: the contents a
// self-billing credit note must show, case by case; the same bytes for the same document; a long
// commission type whole on its wrapped lines, never under the footer.
#include "vardelo/export/gutschrift.hpp"
#include "vardelo/gui/druck/beleg_druck.hpp"
#include "vardelo/gui/druck/belegsatz.hpp"
#include "vardelo/gui/druck/gutschrift_druck.hpp"

#include "testhilfe.hpp"

#include <QHashSeed>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace vardelo;
using namespace vardelo::gui;
namespace fs = std::filesystem;

namespace {

PositionsZeile position(int i, const std::string& anbieter, const std::string& art, Cent betrag)
{
    PositionsZeile p;
    p.reihenfolge = i;
    p.anbieter = anbieter;
    p.zeitraum = "2026.12";
    p.provisionsart = art;
    p.datum = "2026-12-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1);
    p.vorname = "Jürgen";
    p.name = "Größe-" + std::to_string(i);
    p.rufnummer = "0171" + std::to_string(5550000 + i);
    p.tarif = "Red M";
    p.betrag = betrag;
    p.betrag_orig = 77777;
    return p;
}

// 30 positions, 295,00 € net: 20 freenet at 10,00 €, 10 Vodafone at 9,50 €.
std::vector<PositionsZeile> dezember()
{
    std::vector<PositionsZeile> liste;
    for (int i = 0; i < 20; ++i)
        liste.push_back(position(i, "freenet", "Aktivierung", 1000));
    for (int i = 20; i < 30; ++i)
        liste.push_back(position(i, "vodafone", "Neuvertrag", 950));
    return liste;
}

GutschriftAngaben angaben()
{
    GutschriftAngaben a = testhilfe::angaben_dezember(
        "GS-2027-0001",
        {"Handy-Eck GmbH", "Marktplatz 3", "99084", "Erfurt", "DE", "0361 123456", "info@handy-eck.de", "151/815/08156",
         "", false},
        {"Handy-Eck Müller", "Bahnhofstraße 7", "12345", "Musterstadt", "DE", "", "", "123/456/78901", "DE123456789",
         false});
    a.ansprechpartner = "Käthe Müller";
    return a;
}

// The PDF's text as pdftotext -layout reads it; qpdf checks the file's structure on the way (the
// creation date is rewritten in place, which must leave the cross references right).
std::string pdf_text(const std::string& bytes, const testhilfe::TempOrdner& ordner, const std::string& name = "g.pdf")
{
    const fs::path pdf = ordner / name;
    testhilfe::schreibe_datei(pdf, bytes);
    std::string pruefung;
    EXPECT_EQ(testhilfe::ausfuehren({"qpdf", "--check", pdf.string()}, &pruefung), 0)
        << "qpdf (Paket qpdf) fehlt, oder die Datei ist beschädigt:\n" << pruefung;
    std::string text;
    EXPECT_EQ(testhilfe::ausfuehren({"pdftotext", "-layout", "-enc", "UTF-8", pdf.string(), "-"}, &text), 0)
        << "pdftotext (Paket poppler-utils) fehlt oder scheitert";
    return text;
}

std::size_t zaehle(const std::string& text, const std::string& teil)
{
    std::size_t n = 0;
    for (std::size_t i = text.find(teil); i != std::string::npos; i = text.find(teil, i + 1))
        ++n;
    return n;
}

// Words of the PDF with their boxes in points from the page's top (pdftotext -bbox).
struct Wort {
    std::string text;
    int seite = 0;
    double oben = 0;
    double unten = 0;
};

std::vector<Wort> woerter(const std::string& bytes, const testhilfe::TempOrdner& ordner)
{
    const fs::path pdf = ordner / "w.pdf";
    testhilfe::schreibe_datei(pdf, bytes);
    std::string html;
    EXPECT_EQ(testhilfe::ausfuehren({"pdftotext", "-bbox", "-enc", "UTF-8", pdf.string(), "-"}, &html), 0);
    std::vector<Wort> liste;
    int seite = 0;
    const std::regex muster(R"re(<page |<word xMin="[-0-9.]+" yMin="([-0-9.]+)" xMax="[-0-9.]+" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), muster); it != std::sregex_iterator(); ++it) {
        if ((*it)[0].str() == "<page ") {
            ++seite;
            continue;
        }
        liste.push_back({(*it)[3].str(), seite, std::stod((*it)[1].str()), std::stod((*it)[2].str())});
    }
    return liste;
}

bool enthaelt(const std::string& text, const std::string& teil)
{
    // A leading "~" makes the rest a regular expression.
    if (!teil.empty() && teil.front() == '~')
        return std::regex_search(text, std::regex(teil.substr(1)));
    return text.find(teil) != std::string::npos;
}

} // namespace

TEST(GutschriftDruck, PflichtangabenJeFall)
{
    struct Fall {
        const char* name;
        std::function<void(GutschriftAngaben&, std::vector<PositionsZeile>&)> aendern;
        bool storno;
        std::vector<std::string> muss;   // a leading "~": regular expression
        std::vector<std::string> nicht;
    };
    // What every case shows: both parties, the period, the service, the legal basis, the summary.
    const std::vector<std::string> immer = {
        "Leistender Unternehmer", "Handy-Eck Müller", "Ansprechpartner: Käthe Müller", "Bahnhofstraße 7",
        "12345 Musterstadt", "Aussteller der Gutschrift", "Handy-Eck GmbH", "Marktplatz 3", "99084 Erfurt",
        "Leistungszeitraum: 01.12.2026 – 31.12.2026", "Leistung: Vermittlung von Mobilfunkverträgen",
        "Gutschrift im Gutschriftverfahren nach § 14 Abs. 2 Satz 2 UStG", "Zusammenfassung nach Provisionsart",
        "Seite 1 von "};
    // 295,00 € net, 19 % of it 56,05 €.
    const std::vector<Fall> faelle = {
        {"19 %",
         [](GutschriftAngaben&, std::vector<PositionsZeile>&) {},
         false,
         {"Gutschrift GS-2027-0001", "Ausstellungsdatum: 03.01.2027", "Steuernummer: 123/456/78901",
          "USt-IdNr.: DE123456789", "30 Positionen", "~Summe freenet +200,00 €", "~Summe Vodafone +95,00 €",
          "~freenet +Aktivierung +20 +200,00 €", "~Summe netto +295,00 €", "~zzgl\\. 19 % Umsatzsteuer +56,05 €",
          "~Gutschriftsbetrag +351,05 €"},
         {"Kleinunternehmer", "Betrag zu Ihren Lasten", "auszuzahlen", "Storno", "Provisionsabrechnung"}},
        {"Kleinunternehmer",
         [](GutschriftAngaben& a, std::vector<PositionsZeile>&) { a.leistender.kleinunternehmer = true; },
         false,
         {"Gutschrift GS-2027-0001", "Steuernummer: 123/456/78901", "~Summe netto +295,00 €",
          "Kein Ausweis von Umsatzsteuer, da Kleinunternehmer gemäß § 19 UStG.", "~Gutschriftsbetrag +295,00 €"},
         {"zzgl.", "% Umsatzsteuer", "56,05", "351,05", "auszuzahlen"}},
        {"nur USt-IdNr.",
         [](GutschriftAngaben& a, std::vector<PositionsZeile>&) { a.leistender.steuernummer.clear(); },
         false,
         {"USt-IdNr.: DE123456789", "~Gutschriftsbetrag +351,05 €"},
         {"123/456/78901"}},
        {"nur Steuernummer",
         [](GutschriftAngaben& a, std::vector<PositionsZeile>&) { a.leistender.ust_idnr.clear(); },
         false,
         {"Steuernummer: 123/456/78901", "~zzgl\\. 19 % Umsatzsteuer +56,05 €"},
         {"USt-IdNr.", "DE123456789"}},
        {"negativ",
         // A Vodafone clawback of 395,00 €: -100,00 € net, -19,00 € VAT.
         [](GutschriftAngaben&, std::vector<PositionsZeile>& p) {
             p.push_back(position(30, "vodafone", "Storno", -39500));
         },
         false,
         {"31 Positionen", "~Summe Vodafone +-300,00 €", "~Summe netto +-100,00 €",
          "~zzgl\\. 19 % Umsatzsteuer +-19,00 €", "~Gutschriftsbetrag +-119,00 €",
          "~Betrag zu Ihren Lasten +119,00 €"},
         {"auszuzahlen", "Auszuzahlen"}},
        {"Storno",
         [](GutschriftAngaben&, std::vector<PositionsZeile>&) {},
         true,
         {"Storno-Gutschrift GS-2027-0002", "Storno zu Gutschrift GS-2027-0001 vom 03.01.2027",
          "Ausstellungsdatum: 05.01.2027", "~Summe freenet +-200,00 €", "~freenet +Aktivierung +20 +-200,00 €",
          "~Summe netto +-295,00 €", "~zzgl\\. 19 % Umsatzsteuer +-56,05 €", "~Gutschriftsbetrag +-351,05 €",
          "~Betrag zu Ihren Lasten +351,05 €", "~Aktivierung +-10,00 €"},
         {"auszuzahlen", "Ausstellungsdatum: 03.01.2027", "~Summe netto +295"}},
    };
    testhilfe::TempOrdner ordner;
    for (const Fall& fall : faelle) {
        GutschriftAngaben a = angaben();
        std::vector<PositionsZeile> positionen = dezember();
        fall.aendern(a, positionen);
        GutschriftBeleg g = gutschrift_bauen(a, positionen);
        if (fall.storno)
            g = storno_bauen(g, "GS-2027-0002", "2027-01-05");
        const std::string text = pdf_text(gutschrift_pdf(g), ordner);
        std::vector<std::string> muss = immer;
        muss.insert(muss.end(), fall.muss.begin(), fall.muss.end());
        for (const std::string& t : muss)
            EXPECT_TRUE(enthaelt(text, t)) << fall.name << ": fehlt „" << t << "“\n" << text;
        for (const std::string& t : fall.nicht)
            EXPECT_FALSE(enthaelt(text, t)) << fall.name << ": steht da „" << t << "“";
        // The shop's commission never reaches the dealer's document.
        EXPECT_EQ(text.find("777,77"), std::string::npos) << fall.name;
    }
}

// A dealer without self-billing agreement: his plain statement, no number, no VAT.
TEST(GutschriftDruck, OhneGutschriftverfahrenDieAbrechnung)
{
    testhilfe::TempOrdner ordner;
    GutschriftAngaben a = angaben();
    a.art = GutschriftArt::Abrechnung;
    const GutschriftBeleg g = gutschrift_bauen(a, dezember());
    const std::string text = pdf_text(gutschrift_pdf(g), ordner);
    for (const char* teil : {"Provisionsabrechnung Dezember 2026", "Datum: 03.01.2027", "Handy-Eck GmbH",
                             "Marktplatz 3", "99084 Erfurt", "Handy-Eck Müller"})
        EXPECT_NE(text.find(teil), std::string::npos) << teil << "\n" << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("Gesamt auszuzahlen +295,00 €"))) << text;
    for (const char* teil : {"Gutschrift", "GS-2027", "Umsatzsteuer", "netto"})
        EXPECT_EQ(text.find(teil), std::string::npos) << teil;
}

// Issued documents are stored as bytes: making one again, at another time or with the process's
// hash tables seeded otherwise, gives the same bytes; the creation date is the issue date.
TEST(GutschriftDruck, GleicheBytesBeiNeuemDruck)
{
    GutschriftAngaben a = angaben();
    std::vector<PositionsZeile> positionen = dezember();
    positionen[3].provisionsart = "Vodafone Red M Storno Rückbuchung";
    const GutschriftBeleg g = gutschrift_bauen(a, positionen);
    const std::string erstes = gutschrift_pdf(g);
    ASSERT_GT(erstes.size(), 1000U);
    EXPECT_TRUE(erstes.starts_with("%PDF-"));
    EXPECT_NE(erstes.find("/CreationDate (D:20270103000000"), std::string::npos);
    // The writer lays out its fonts in hash order: new seeds between the runs would show it.
    for (int i = 0; i < 6; ++i) {
        QHashSeed::resetRandomGlobalSeed();
        EXPECT_TRUE(gutschrift_pdf(g) == erstes) << "Lauf " << i;
    }
    const GutschriftBeleg s = storno_bauen(g, "GS-2027-0002", "2027-01-05");
    const std::string storno = gutschrift_pdf(s);
    EXPECT_NE(storno.find("/CreationDate (D:20270105000000"), std::string::npos);
    QHashSeed::resetRandomGlobalSeed();
    EXPECT_TRUE(gutschrift_pdf(s) == storno);
    // The plain statement stored as document, too.
    a.art = GutschriftArt::Abrechnung;
    const GutschriftBeleg abrechnung = gutschrift_bauen(a, positionen);
    const std::string einfach = gutschrift_pdf(abrechnung);
    QHashSeed::resetRandomGlobalSeed();
    EXPECT_TRUE(gutschrift_pdf(abrechnung) == einfach);
    // Stored bytes written again are the same bytes.
    testhilfe::TempOrdner ordner;
    schreibe_pdf(ordner / "GS-2027-0001.pdf", erstes);
    EXPECT_TRUE(testhilfe::lies_datei(ordner / "GS-2027-0001.pdf") == erstes);
}

// The fonts a PDF embeds, as pdffonts lists them: name (without the subset's prefix) and whether
// it is embedded.
std::vector<std::pair<std::string, bool>> pdf_schriften(const std::string& bytes, const testhilfe::TempOrdner& ordner)
{
    const fs::path pdf = ordner / "schriften.pdf";
    testhilfe::schreibe_datei(pdf, bytes);
    std::string liste;
    EXPECT_EQ(testhilfe::ausfuehren({"pdffonts", pdf.string()}, &liste), 0) << "pdffonts (Paket poppler-utils) fehlt";
    std::vector<std::pair<std::string, bool>> schriften;
    std::istringstream zeilen(liste);
    std::string zeile;
    for (int nr = 0; std::getline(zeilen, zeile); ++nr) {
        if (nr < 2 || zeile.empty())
            continue; // the heading and its rule
        std::istringstream teile(zeile);
        std::vector<std::string> w;
        for (std::string t; teile >> t;)
            w.push_back(t);
        if (w.size() < 6)
            continue;
        std::string name = w.front();
        if (const auto plus = name.find('+'); plus != std::string::npos)
            name.erase(0, plus + 1);
        // From the right: emb, sub, uni, object number, generation.
        schriften.emplace_back(name, w[w.size() - 5] == "yes");
    }
    return schriften;
}

// The shipped Liberation Sans, regular and bold, embedded: the same letters on every machine,
// whatever fonts it has (Arial, or none that stands in for it).
TEST(GutschriftDruck, SchriftLiberationSansEingebettet)
{
    EXPECT_EQ(belegsatz::belegschrift(), QStringLiteral("Liberation Sans"));
    testhilfe::TempOrdner ordner;
    const GutschriftBeleg g = gutschrift_bauen(angaben(), dezember());
    const auto schriften = pdf_schriften(gutschrift_pdf(g), ordner);
    std::set<std::string> namen;
    for (const auto& [name, eingebettet] : schriften) {
        EXPECT_TRUE(eingebettet) << name;
        namen.insert(name);
    }
    EXPECT_EQ(namen, (std::set<std::string>{"LiberationSans", "LiberationSans-Bold"}));
}

// "Vodafone Red M…" hid "Storno": the commission type wraps in its cell, every word of it is
// there, and a page with many such rows still ends above its footer.
TEST(GutschriftDruck, LangeProvisionsartUmbrochenUndGanz)
{
    testhilfe::TempOrdner ordner;
    std::vector<PositionsZeile> positionen = dezember();
    for (int i = 0; i < 90; ++i)
        positionen.push_back(position(100 + i, "vodafone", "Vodafone Red M Storno Rückbuchung Kündigung", -500));
    const GutschriftBeleg g = gutschrift_bauen(angaben(), positionen);
    const std::string bytes = gutschrift_pdf(g);
    const std::string text = pdf_text(bytes, ordner);
    EXPECT_EQ(text.find("…"), std::string::npos);
    EXPECT_GE(zaehle(text, "Vodafone Red M"), 91U);  // 90 rows and the summary
    EXPECT_GE(zaehle(text, "Kündigung"), 91U);
    // No row lost: every customer of the long type appears once.
    for (int i = 100; i < 190; ++i)
        EXPECT_EQ(zaehle(text, "Größe-" + std::to_string(i) + " "), 1U) << i;

    // Nothing of a row reaches into the footer (its rule is 6 pt below the usable height).
    const double fuss = BelegLayout::HOEHE - BelegLayout::RAND_UNTEN - BelegLayout::FUSS + 6;
    int seiten = 0;
    std::size_t art_woerter = 0;
    for (const Wort& w : woerter(bytes, ordner)) {
        seiten = std::max(seiten, w.seite);
        if (w.text == "Storno" || w.text == "Rückbuchung" || w.text == "Kündigung") {
            ++art_woerter;
            EXPECT_LT(w.unten, fuss) << w.text << " auf Seite " << w.seite;
        }
    }
    EXPECT_GE(art_woerter, 3U * 91U);
    EXPECT_GE(seiten, 3);
}
