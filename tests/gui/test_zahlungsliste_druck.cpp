// The payment list as PDF, read back with pdftotext (poppler) and checked with qpdf: the shop's
// account, the execution date and every transfer with recipient, IBAN, BIC, amount and
// remittance text, the total; many transfers over several pages with the total once at the end;
// the same bytes for the same file.
#include "vardelo/export/sepa.hpp"
#include "vardelo/gui/druck/zahlungsliste_druck.hpp"

#include "testhilfe.hpp"

#include <QHashSeed>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vardelo;
using namespace vardelo::gui;
namespace fs = std::filesystem;

namespace {

sepa::Ueberweisung an(std::string name, std::string iban, std::string bic, Cent betrag, std::string zweck)
{
    sepa::Ueberweisung u;
    u.empfaenger = std::move(name);
    u.iban = std::move(iban);
    u.bic = std::move(bic);
    u.ort = "Köln";
    u.land = "DE";
    u.betrag = betrag;
    u.ende_zu_ende = "GS-2026-0012";
    u.verwendungszweck = std::move(zweck);
    return u;
}

sepa::Zahlungsdatei datei(std::vector<sepa::Ueberweisung> ueberweisungen)
{
    sepa::Zahlungsdatei d;
    d.nachricht_id = "UEB-2027-01-03-1";
    d.erstellt = "2027-01-03T10:15:00";
    d.ausfuehrung = "2027-01-04";
    d.auftraggeber = {"Handyladen Weiß & Söhne", "DE89370400440532013000", "COBADEFFXXX", "Köln", "DE"};
    d.ueberweisungen = std::move(ueberweisungen);
    return d;
}

// The text of the PDF (or of its pages von to bis) as pdftotext reads it; qpdf checks the file.
std::string pdf_text(const std::string& bytes, const testhilfe::TempOrdner& ordner, const char* art = "-layout",
                     int von = 0, int bis = 0)
{
    const fs::path pdf = ordner / "liste.pdf";
    testhilfe::schreibe_datei(pdf, bytes);
    std::string pruefung;
    EXPECT_EQ(testhilfe::ausfuehren({"qpdf", "--check", pdf.string()}, &pruefung), 0) << pruefung;
    std::vector<std::string> befehl = {"pdftotext", art, "-enc", "UTF-8"};
    if (von > 0)
        befehl.insert(befehl.end(), {"-f", std::to_string(von), "-l", std::to_string(bis)});
    befehl.insert(befehl.end(), {pdf.string(), "-"});
    std::string text;
    EXPECT_EQ(testhilfe::ausfuehren(befehl, &text), 0) << "pdftotext (Paket poppler-utils) fehlt oder scheitert";
    return text;
}

std::size_t zaehle(const std::string& text, const std::string& teil)
{
    std::size_t n = 0;
    for (std::size_t p = text.find(teil); p != std::string::npos; p = text.find(teil, p + teil.size()))
        ++n;
    return n;
}

} // namespace

// What a shop needs to type each transfer into its bank's portal, case by case.
TEST(ZahlungslisteDruck, AngabenJeFall)
{
    const std::string lang_zweck =
        "Gutschrift GS-2026-0012 GS-2026-0013 GS-2026-0014 GS-2026-0015 GS-2026-0016 Provision November 2026 "
        "abzüglich Storno ST-2026-0002 für Händler Nummer 4711 ENDE-ABGESCHNITTEN";
    struct Fall {
        const char* was;
        sepa::Zahlungsdatei datei;
        std::vector<std::string> steht;     // in the text, each as a whole
        std::vector<std::string> steht_nicht;
    };
    sepa::Zahlungsdatei ohne_bic = datei({an("Weißkirchen GmbH", "GB82 WEST 1234 5698 7654 32", "", 2500, "")});
    ohne_bic.auftraggeber.bic.clear();
    ohne_bic.sammelbuchung = false;
    const std::vector<Fall> faelle = {
        {"drei Händler",
         datei({an("Jürgen Özdemir", "DE02120300000000202051", "BYLADEM1001", 123456,
                   "Gutschrift GS-2026-0012 Provision November 2026"),
                an("Müller & Söhne „Handy-Eck“", "de89 3704 0044 0532 0130 00", "", 30000,
                   "Gutschrift GS-2026-0013 Provision November 2026"),
                an("Café Crème", "AT611904300234573201", "BKAUATWW", 10000, lang_zweck),
                // The longest IBAN of the register, 32 places: it wraps between its groups.
                an("Saint Lucia Mobile", "LC55HEMM000100010012001200023015", "", 1, "")}),
         {"Zahlungsliste", "4 Überweisungen über zusammen 1.634,57 €", "Auftraggeber: Handyladen Weiß & Söhne",
          "IBAN: DE89 3704 0044 0532 0130 00", "BIC: COBADEFFXXX", "Ausführungsdatum: 04.01.2027",
          "Buchung: Sammelbuchung", "Zahlungsdatei: UEB-2027-01-03-1, erstellt am 03.01.2027 um 10:15 Uhr",
          "Jürgen Özdemir", "DE02 1203 0000 0000 2020 51", "BYLADEM1001", "1.234,56 €",
          "Verwendungszweck: Gutschrift GS-2026-0012 Provision November 2026", "Müller & Söhne „Handy-Eck“",
          "DE89 3704 0044 0532 0130 00", "300,00 €", "Café Crème", "AT61 1904 3002 3457 3201", "BKAUATWW",
          "100,00 €", "Saint Lucia Mobile", "LC55 HEMM 0001 0001 0012 0012", "0,01 €",
          "Summe (4 Überweisungen)", "1.634,57 €", "Seite 1 von 1",
          "Zahlungsliste UEB-2027-01-03-1 – Ausführung am 04.01.2027"},
         // The remittance text is cut where the bank's field ends: 140 characters.
         {"Nummer 4711", "…"}},
        {"ohne BIC, Einzelbuchung",
         ohne_bic,
         {"1 Überweisung über zusammen 25,00 €", "IBAN: DE89 3704 0044 0532 0130 00", "Buchung: Einzelbuchung",
          "Weißkirchen GmbH", "GB82 WEST 1234 5698 7654 32", "–", "25,00 €", "Summe (1 Überweisung)"},
         {"BIC: ", "Verwendungszweck"}},
    };
    testhilfe::TempOrdner ordner;
    for (const Fall& f : faelle) {
        const std::string text = pdf_text(zahlungsliste_pdf(f.datei), ordner);
        for (const std::string& s : f.steht)
            EXPECT_NE(text.find(s), std::string::npos) << f.was << ": " << s << "\n" << text;
        for (const std::string& s : f.steht_nicht)
            EXPECT_EQ(text.find(s), std::string::npos) << f.was << ": " << s << "\n" << text;
    }
    // The longest IBAN wraps between its groups, wherever the font puts the break: its last groups
    // stand whole after the first line, none is split.
    {
        const std::string text = pdf_text(zahlungsliste_pdf(faelle.front().datei), ordner);
        const std::size_t anfang = text.find("LC55 HEMM 0001 0001 0012 0012");
        ASSERT_NE(anfang, std::string::npos) << text;
        std::size_t nach = anfang;
        for (const std::string gruppe : {"0002", "3015"}) {
            const auto ganz = [&](std::size_t p) {
                const auto trenner = [](char c) { return c == ' ' || c == '\n'; };
                return p != std::string::npos && trenner(text[p - 1]) &&
                       (p + gruppe.size() == text.size() || trenner(text[p + gruppe.size()]));
            };
            std::size_t p = text.find(gruppe, nach);
            while (p != std::string::npos && !ganz(p))
                p = text.find(gruppe, p + 1);
            ASSERT_TRUE(ganz(p)) << gruppe << "\n" << text;
            nach = p + gruppe.size();
        }
    }
    // The long remittance text wraps under its transfer and keeps every word up to its 140th
    // character ("für Händle" is where it ends).
    const std::string roh = pdf_text(zahlungsliste_pdf(faelle[0].datei), ordner, "-raw");
    std::string eine_zeile;
    for (const char c : roh)
        eine_zeile += c == '\n' ? ' ' : c;
    EXPECT_NE(eine_zeile.find("GS-2026-0016 Provision November 2026 abzüglich Storno ST-2026-0002 für Händle "),
              std::string::npos)
        << roh;
}

// 150 transfers fill several pages: each one is there once, every page has its footer, the
// total comes once, after the last transfer.
TEST(ZahlungslisteDruck, VieleUeberweisungenUeberMehrereSeiten)
{
    std::vector<sepa::Ueberweisung> viele;
    Cent summe = 0;
    for (int i = 0; i < 150; ++i) {
        viele.push_back(an(fmt::format("Händler Nummer {:03d}", i), "DE02120300000000202051", "", 100 + i,
                           fmt::format("Gutschrift GS-2027-{:04d} Provision Dezember 2026", i)));
        summe += 100 + i;
    }
    testhilfe::TempOrdner ordner;
    const std::string text = pdf_text(zahlungsliste_pdf(datei(std::move(viele))), ordner);
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(zaehle(text, fmt::format("Händler Nummer {:03d}", i)), 1U) << i;
        EXPECT_EQ(zaehle(text, fmt::format("GS-2027-{:04d}", i)), 1U) << i;
    }
    const std::size_t seiten = zaehle(text, "\f");
    ASSERT_GE(seiten, 3U) << text;
    for (std::size_t s = 1; s <= seiten; ++s)
        EXPECT_EQ(zaehle(text, fmt::format("Seite {} von {}", s, seiten)), 1U) << s;
    EXPECT_EQ(zaehle(text, "Summe (150 Überweisungen)"), 1U);
    // The table's heading on every page with transfers (a last page may hold the total alone).
    EXPECT_GE(zaehle(text, "Empfänger"), seiten - 1);
    EXPECT_LE(zaehle(text, "Empfänger"), seiten);
    const std::string letzte = pdf_text(zahlungsliste_pdf(datei({})), ordner);
    EXPECT_NE(letzte.find("Summe (0 Überweisungen)"), std::string::npos);
    // The total stands below the last transfer.
    EXPECT_LT(text.find("Händler Nummer 149"), text.find("Summe (150 Überweisungen)"));
    EXPECT_NE(text.find(vardelo::fmt(summe)), std::string::npos) << vardelo::fmt(summe);
}

TEST(ZahlungslisteDruck, GleicheBytesBeiNeuemDruck)
{
    const sepa::Zahlungsdatei d = datei({an("Jürgen Özdemir", "DE02120300000000202051", "", 123456, "Gutschrift")});
    const std::string erstes = zahlungsliste_pdf(d);
    ASSERT_TRUE(erstes.starts_with("%PDF-"));
    EXPECT_NE(erstes.find("/CreationDate (D:20270103000000"), std::string::npos);
    for (int i = 0; i < 4; ++i) {
        QHashSeed::resetRandomGlobalSeed();
        EXPECT_TRUE(zahlungsliste_pdf(d) == erstes) << "Lauf " << i;
    }
}
