// The statement as PDF, read back with pdftotext -layout (poppler): letterhead, tables with their
// heads on every page, sums, page numbers, umlauts and negative amounts; never the commission.
#include "vardelo/export/beleg.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/gui/druck/beleg_druck.hpp"
#include "vardelo/pfad.hpp"

#include "testhilfe.hpp"

#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace vardelo;
using namespace vardelo::gui;
namespace fs = std::filesystem;

namespace {

// 300 positions: 180 freenet over two commission types and 120 Vodafone; every position's
// commission is 777,77 €, which must appear nowhere.  One Vodafone payout is negative.
std::vector<PositionsZeile> dreihundert()
{
    std::vector<PositionsZeile> liste;
    for (int i = 0; i < 300; ++i) {
        PositionsZeile p;
        p.reihenfolge = i;
        p.anbieter = i < 180 ? "freenet" : "vodafone";
        p.zeitraum = "2026.10";
        p.provisionsart = i < 180 ? (i % 2 ? "Verlängerung" : "Aktivierung") : "Neuvertrag GigaKombi";
        p.datum = "2026-10-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1);
        p.vorname = "Jürgen";
        p.name = "Größe-" + std::to_string(i);
        p.rufnummer = "0171" + std::to_string(5550000 + i);
        p.tarif = i < 180 ? "freenet Funk Ü" : "Red XL mit Überlänge und einem Namen, der länger ist als die Spalte";
        p.betrag = i == 250 ? -4321 : 1000 + i;
        p.betrag_orig = 77777;
        liste.push_back(p);
    }
    return liste;
}

std::string pdf_text(const fs::path& pdf)
{
    std::string text;
    const int status = testhilfe::ausfuehren({"pdftotext", "-layout", "-enc", "UTF-8", pdf.string(), "-"}, &text);
    EXPECT_EQ(status, 0) << "pdftotext (Paket poppler-utils) fehlt oder scheitert";
    return text;
}

std::vector<std::string> seiten_von(const std::string& text)
{
    std::vector<std::string> seiten;
    std::size_t anfang = 0;
    for (std::size_t ff; (ff = text.find('\f', anfang)) != std::string::npos; anfang = ff + 1)
        seiten.push_back(text.substr(anfang, ff - anfang));
    if (anfang < text.size() && text.find_first_not_of(" \n", anfang) != std::string::npos)
        seiten.push_back(text.substr(anfang));
    return seiten;
}

std::size_t zaehle(const std::string& text, const std::string& teil)
{
    std::size_t n = 0;
    for (std::size_t i = text.find(teil); i != std::string::npos; i = text.find(teil, i + 1))
        ++n;
    return n;
}

} // namespace

TEST(BelegDruck, PdfMitDreihundertPositionenUeberZweiAnbieter)
{
    testhilfe::TempOrdner ordner;
    const Absender shop{"Handy-Eck Müller GmbH", "Hauptstraße 5\n99999 Großstadt", "0361 123456", "info@handy-eck.de"};
    const Beleg beleg = beleg_bauen(shop, "Ölmühle Süd", "Frau Käthe Weiß", "Oktober 2026", "2026-11-03", dreihundert());
    const fs::path pdf = ordner / pfad_aus_utf8("Ölmühle Süd - Oktober 2026.pdf");
    schreibe_beleg_pdf(pdf, beleg);
    ASSERT_TRUE(fs::exists(pdf));

    const std::string text = pdf_text(pdf);
    const std::vector<std::string> seiten = seiten_von(text);
    ASSERT_GE(seiten.size(), 5U) << text;
    const std::size_t n = seiten.size();
    // The first page: shop, dealer, contact person, heading, date.
    for (const char* teil : {"Handy-Eck Müller GmbH", "Hauptstraße 5", "99999 Großstadt", "Tel. 0361 123456",
                             "E-Mail: info@handy-eck.de", "Ölmühle Süd", "Ansprechpartner: Frau Käthe Weiß",
                             "Provisionsabrechnung Oktober 2026", "Datum: 03.11.2026", "300 Positionen"})
        EXPECT_NE(seiten[0].find(teil), std::string::npos) << teil;

    // Every page: its number of all, and the column heads while positions are listed on it.
    const std::regex kopf("Datum +Kunde +Rufnummer +Tarif +Provisionsart +Auszahlung");
    std::size_t zeilen = 0;
    for (std::size_t s = 0; s < n; ++s) {
        EXPECT_NE(seiten[s].find("Seite " + std::to_string(s + 1) + " von " + std::to_string(n)), std::string::npos)
            << "Seite " << s + 1;
        const std::size_t hier = zaehle(seiten[s], "Jürgen Größe-");
        zeilen += hier;
        if (hier > 0) {
            EXPECT_TRUE(std::regex_search(seiten[s], kopf)) << "Seite " << s + 1 << ":\n" << seiten[s];
        }
    }
    EXPECT_EQ(zeilen, 300U);
    EXPECT_EQ(zaehle(text, "Seite 1 von " + std::to_string(n)), 1U);

    // A row as the table shows it, a long tariff cut with "…", the negative amount as in the
    // workbook, both tables' sums, the summary and the total.
    EXPECT_TRUE(std::regex_search(text, std::regex("01\\.10\\.2026 +Jürgen Größe-0 +01715550000 +freenet Funk Ü +Aktivierung +10,00 €")))
        << text.substr(0, 3000);
    EXPECT_NE(text.find("Red XL mit"), std::string::npos);
    EXPECT_NE(text.find("…"), std::string::npos);
    EXPECT_EQ(text.find("Spalte"), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex("Jürgen Größe-250 .* -43,21 €")));
    // freenet: 180 × 10,00 € + (0 + … + 179) ct; Vodafone: 120 × 10,00 € + (180 + … + 299) ct, with
    // -43,21 € in place of the 12,50 € of position 250.
    EXPECT_TRUE(std::regex_search(text, std::regex("Summe freenet +1\\.961,10 €")));
    EXPECT_TRUE(std::regex_search(text, std::regex("Summe Vodafone +1\\.431,69 €")));
    EXPECT_NE(text.find("freenet (Fortsetzung)"), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex("Zusammenfassung nach Provisionsart")));
    EXPECT_TRUE(std::regex_search(text, std::regex("freenet +Aktivierung +90 +980,10 €")));
    EXPECT_TRUE(std::regex_search(text, std::regex("freenet +Verlängerung +90 +")));
    EXPECT_TRUE(std::regex_search(text, std::regex("Vodafone +Neuvertrag GigaKombi +120 +1\\.431,69 €")));
    EXPECT_TRUE(std::regex_search(seiten.back(), std::regex("Gesamt auszuzahlen +3\\.392,79 €")));
    EXPECT_EQ(beleg.gesamt, 339279);
    // The shop's commission never reaches the dealer's document.
    EXPECT_EQ(text.find("777,77"), std::string::npos);
    EXPECT_EQ(text.find("Provision "), std::string::npos);
}

TEST(BelegDruck, GesperrtesPdfBleibtUnveraendert)
{
    testhilfe::TempOrdner ordner;
    const fs::path pdf = ordner / "x.pdf";
    testhilfe::schreibe_datei(pdf, "alt");
    fs::permissions(pdf, fs::perms::owner_read);
    const Beleg beleg = beleg_bauen({}, "X", "", "T", "2026-11-03", dreihundert());
    try {
        schreibe_beleg_pdf(pdf, beleg);
        ADD_FAILURE() << "kein Fehler";
    } catch (const ExportFehler& e) {
        EXPECT_TRUE(e.zugriff_verweigert());
        EXPECT_EQ(e.datei(), pdf);
    }
    EXPECT_EQ(testhilfe::lies_datei(pdf), "alt");
    std::size_t dateien = 0;
    for ([[maybe_unused]] const auto& d : fs::directory_iterator(ordner.pfad()))
        ++dateien;
    EXPECT_EQ(dateien, 1U);
}

// The printer path draws text, not glyphs: the same document through a PDF printer reads the same.
TEST(BelegDruck, DruckerWegGibtDenselbenText)
{
    testhilfe::TempOrdner ordner;
    std::vector<Beleg> belege = {beleg_bauen({}, "Anton", "", "Oktober 2026", "2026-11-03", dreihundert()),
                                 beleg_bauen({}, "Bert", "Eva", "Oktober 2026", "2026-11-03", {dreihundert()[5]})};
    QPrinter drucker(QPrinter::HighResolution);
    drucker.setOutputFormat(QPrinter::PdfFormat);
    drucker.setOutputFileName(QString::fromStdString((ordner / "druck.pdf").string()));
    drucker_einrichten(drucker);
    QPainter maler(&drucker);
    belege_malen(maler, drucker, belege, false);
    maler.end();
    const std::vector<std::string> seiten = seiten_von(pdf_text(ordner / "druck.pdf"));
    ASSERT_GE(seiten.size(), 3U);
    // Anton's pages count by themselves, Bert's one page is "1 von 1".
    EXPECT_NE(seiten[0].find("Seite 1 von " + std::to_string(seiten.size() - 1)), std::string::npos);
    EXPECT_NE(seiten.back().find("Seite 1 von 1"), std::string::npos);
    EXPECT_NE(seiten.back().find("Ansprechpartner: Eva"), std::string::npos);
    EXPECT_TRUE(std::regex_search(seiten[0], std::regex("Datum +Kunde +Rufnummer +Tarif +Provisionsart +Auszahlung")));
    EXPECT_TRUE(std::regex_search(seiten.back(), std::regex("Gesamt auszuzahlen +10,05 €")));
}

// "Vodafone Red M…" hid "Storno": the commission type wraps in its cell and is read whole, in
// the table and the summary, on the statement as on the printer's path; a negative total is
// what the dealer owes.
TEST(BelegDruck, LangeProvisionsartUmbrochenUndNegativeSummeZuLasten)
{
    testhilfe::TempOrdner ordner;
    std::vector<PositionsZeile> liste = dreihundert();
    liste.resize(40);
    for (PositionsZeile& p : liste) {
        p.provisionsart = "Vodafone Red M Storno Rückbuchung";
        p.tarif = "Red M";
        p.betrag = -1000;
    }
    const Beleg beleg = beleg_bauen({}, "Anton", "", "Oktober 2026", "2026-11-03", liste);
    const fs::path pdf = ordner / "a.pdf";
    schreibe_beleg_pdf(pdf, beleg);
    QPrinter drucker(QPrinter::HighResolution);
    drucker.setOutputFormat(QPrinter::PdfFormat);
    drucker.setOutputFileName(QString::fromStdString((ordner / "druck.pdf").string()));
    drucker_einrichten(drucker);
    QPainter maler(&drucker);
    belege_malen(maler, drucker, {beleg}, false);
    maler.end();
    for (const fs::path& datei : {pdf, ordner / "druck.pdf"}) {
        const std::string text = pdf_text(datei);
        EXPECT_EQ(text.find("…"), std::string::npos) << datei;
        EXPECT_EQ(zaehle(text, "Vodafone Red M"), 41U) << datei;  // 40 rows and the summary
        EXPECT_EQ(zaehle(text, "Rückbuchung"), 41U) << datei;
        EXPECT_TRUE(std::regex_search(text, std::regex("Betrag zu Ihren Lasten +400,00 €"))) << text;
        EXPECT_EQ(text.find("auszuzahlen"), std::string::npos);
    }
}

// A compound too long for the column is cut after its hyphen, not inside one of its words.
TEST(BelegDruck, ZusammengesetzteProvisionsartBrichtAmBindestrich)
{
    testhilfe::TempOrdner ordner;
    std::vector<PositionsZeile> liste = dreihundert();
    liste.resize(3);
    for (PositionsZeile& p : liste)
        p.provisionsart = "Hardware-Subvention";
    const fs::path pdf = ordner / "a.pdf";
    schreibe_beleg_pdf(pdf, beleg_bauen({}, "Anton", "", "Oktober 2026", "2026-11-03", liste));
    const std::string text = pdf_text(pdf);
    EXPECT_EQ(zaehle(text, "Hardware-"), 4U) << text;  // 3 rows and the summary
    EXPECT_EQ(zaehle(text, "Subvention"), 4U) << text;
    EXPECT_EQ(text.find("Subven\n"), std::string::npos) << text;
}
