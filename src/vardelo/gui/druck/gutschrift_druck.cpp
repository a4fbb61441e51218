// The Gutschrift as PDF (see gutschrift_druck.hpp).
#include "vardelo/gui/druck/gutschrift_druck.hpp"

#include "vardelo/gui/druck/beleg_druck.hpp"
#include "vardelo/gui/druck/belegsatz.hpp"
#include "vardelo/utf8.hpp"

#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <memory>

namespace vardelo::gui {

using namespace belegsatz;
using namespace Qt::StringLiterals;

namespace {

constexpr double ROLLE = 13;         // the line naming a party's role, above its block
constexpr double SCHLUSSZEILE = 17;  // a line under the summary
// Points between the lines under the heading and the details. briefkopf_hoehe and briefkopf both
// add it, so the measured and the drawn letterhead agree.
constexpr double VOR_ANGABEN = 4;

// The dealer, who rendered the service: left.
std::vector<std::string> leistender_zeilen(const GutschriftBeleg& g)
{
    // The name goes in without a check for empty, because the first entry of a block is the one
    // that briefkopf sets bold.
    std::vector<std::string> zeilen = {g.leistender.name};
    if (!g.beleg.ansprechpartner.empty())
        zeilen.push_back("Ansprechpartner: " + g.beleg.ansprechpartner);
    // The returned lines belong to the loop, so each string can be moved on instead of copied.
    for (std::string& z : g.leistender.anschrift_zeilen())
        zeilen.push_back(std::move(z));
    for (std::string& z : g.leistender.steuer_zeilen())
        zeilen.push_back(std::move(z));
    return zeilen;
}

// The shop, who issues the document: right.
std::vector<std::string> aussteller_zeilen(const GutschriftBeleg& g)
{
    std::vector<std::string> zeilen;
    // Without a name the next line that exists moves up to index 0 and is then drawn bold in its
    // place.
    if (!g.aussteller.name.empty())
        zeilen.push_back(g.aussteller.name);
    for (std::string& z : g.aussteller.anschrift_zeilen())
        zeilen.push_back(std::move(z));
    if (!g.aussteller.telefon.empty())
        zeilen.push_back("Tel. " + g.aussteller.telefon);
    if (!g.aussteller.email.empty())
        zeilen.push_back("E-Mail: " + g.aussteller.email);
    for (std::string& z : g.aussteller.steuer_zeilen())
        zeilen.push_back(std::move(z));
    return zeilen;
}

// Issue date, service period, service and the settlement, under the heading.
std::vector<std::string> angaben_zeilen(const GutschriftBeleg& g)
{
    // The date has to stay at index 0: briefkopf narrows that line and sets the number of
    // positions on the same baseline.
    std::vector<std::string> zeilen = {"Ausstellungsdatum: " + deutsches_datum(g.datum)};
    if (const std::string zeitraum = g.leistungszeitraum(); !zeitraum.empty())
        zeilen.push_back("Leistungszeitraum: " + zeitraum);
    zeilen.push_back("Leistung: " + g.leistung);
    if (!g.beleg.titel.empty())
        zeilen.push_back("Abrechnung: " + g.beleg.titel);
    return zeilen;
}

// Adds up the height that briefkopf will use, without drawing. The page split relies on this sum,
// so a line added to or removed from briefkopf needs the same change here. Both take their line
// counts from the same three functions, so a party or detail line added there is counted by
// itself.
double briefkopf_hoehe(const GutschriftBeleg& g)
{
    // The two blocks stand side by side, so the longer one counts: with 5 and 7 lines the parties
    // take 7 times KOPFZEILE.
    const std::size_t parteien = std::max(leistender_zeilen(g).size(), aussteller_zeilen(g).size());
    // One line for GUTSCHRIFTVERFAHREN_TEXT, and for a Storno a second one with bezug().
    const std::size_t unter_titel = 1 + (g.art == GutschriftArt::Storno ? 1 : 0);
    return ROLLE + static_cast<double>(parteien) * KOPFZEILE + UEBERSCHRIFT_ABSTAND + UEBERSCHRIFT
           + static_cast<double>(unter_titel) * DATUMSZEILE + VOR_ANGABEN
           + static_cast<double>(angaben_zeilen(g).size()) * DATUMSZEILE + NACH_KOPF;
}

// Replaces the letterhead, the closing block and the footer text of SeitenMaler, and leaves the
// rest of the drawing to the base, which gets the inner beleg. It keeps a reference to the
// document, so that must outlive the painter.
class GutschriftMaler : public SeitenMaler {
public:
    GutschriftMaler(Setzer& s, const GutschriftBeleg& g, const Umbrueche& u) : SeitenMaler(s, g.beleg, u), g_(g) {}

protected:
    void briefkopf(double y) override
    {
        const double breite = BelegLayout::textbreite();
        // Two columns with a gap of 20 points: the left one ends 10 before the middle, the right
        // one starts 10 after it and ends exactly at the right edge of the text.
        const double rechts_x = BelegLayout::RAND_LINKS + breite / 2 + 10;
        const double spalte = breite / 2 - 10;
        const QFont rolle = schrift(7.5);
        const QFont normal = schrift(9);
        s_.text(rolle, BelegLayout::RAND_LINKS, s_.grundlinie(rolle, y, ROLLE), spalte,
                u"Leistender Unternehmer (Gutschriftsempfänger)"_s);
        s_.text(rolle, rechts_x, s_.grundlinie(rolle, y, ROLLE), spalte,
                u"Aussteller der Gutschrift (Leistungsempfänger)"_s);
        // The baseline comes from the normal font even for the bold first line. The names in 10
        // and 9 points therefore sit on one height, and row i is level in both columns.
        const auto block = [&](const std::vector<std::string>& zeilen, double x, double erste_punkte) {
            for (std::size_t i = 0; i < zeilen.size(); ++i)
                s_.text(i == 0 ? schrift(erste_punkte, true) : normal, x,
                        s_.grundlinie(normal, y + ROLLE + static_cast<double>(i) * KOPFZEILE, KOPFZEILE), spalte,
                        u8(zeilen[i]));
        };
        const std::vector<std::string> links = leistender_zeilen(g_);
        const std::vector<std::string> rechts = aussteller_zeilen(g_);
        block(links, BelegLayout::RAND_LINKS, 10);
        block(rechts, rechts_x, 9);

        // From here on it runs over the full width, below the longer of the two blocks. unten then
        // moves down by the same amounts that briefkopf_hoehe adds.
        double unten = y + ROLLE + static_cast<double>(std::max(links.size(), rechts.size())) * KOPFZEILE
                       + UEBERSCHRIFT_ABSTAND;
        const QFont gross = schrift(15, true);
        s_.text(gross, BelegLayout::RAND_LINKS, s_.grundlinie(gross, unten, UEBERSCHRIFT), breite, u8(g_.ueberschrift()));
        unten += UEBERSCHRIFT;
        s_.text(normal, BelegLayout::RAND_LINKS, s_.grundlinie(normal, unten, DATUMSZEILE), breite,
                u8(GUTSCHRIFTVERFAHREN_TEXT));
        unten += DATUMSZEILE;
        if (g_.art == GutschriftArt::Storno) {
            const QFont fett = schrift(9, true);
            s_.text(fett, BelegLayout::RAND_LINKS, s_.grundlinie(fett, unten, DATUMSZEILE), breite, u8(g_.bezug()));
            unten += DATUMSZEILE;
        }
        unten += VOR_ANGABEN;
        const std::vector<std::string> angaben = angaben_zeilen(g_);
        for (std::size_t i = 0; i < angaben.size(); ++i) {
            const double basis = s_.grundlinie(normal, unten, DATUMSZEILE);
            s_.text(normal, BelegLayout::RAND_LINKS, basis, i == 0 ? breite * 0.7 : breite, u8(angaben[i]));
            if (i == 0) {
                const std::size_t n = b_.positionen;
                s_.text(normal, BelegLayout::RAND_LINKS, basis, breite,
                        n == 1 ? u"1 Position"_s : u"%1 Positionen"_s.arg(n), true);
            }
            unten += DATUMSZEILE;
        }
    }

    // Each line takes SCHLUSSZEILE points from y downwards. gutschrift_pdf reserves the room from
    // the same schluss_zeilen(), so both must keep the same line height.
    void schluss(double y) override
    {
        const std::vector<Schlusszeile> zeilen = g_.schluss_zeilen();
        // Remembers whether the line before was bold, so that of several bold lines in a row just
        // the first gets the strong rule. Lines plain, plain, bold, bold give rules of 0.5, 0, 1.0
        // and 0.
        bool fett_davor = false;
        for (std::size_t i = 0; i < zeilen.size(); ++i) {
            const Schlusszeile& z = zeilen[i];
            // A thin rule under the summary, a strong one over the amount to be booked.
            const double strich = i == 0 ? 0.5 : (z.fett && !fett_davor ? 1.0 : 0);
            const double punkte = z.fett ? 11 : (z.betrag ? 10 : 9);
            summe(y + static_cast<double>(i) * SCHLUSSZEILE, SCHLUSSZEILE, z.text, z.betrag, punkte, z.fett, strich);
            fett_davor = z.fett;
        }
    }

    std::string fusstext() const override { return g_.leistender.name + " – " + g_.ueberschrift(); }

private:
    const GutschriftBeleg& g_;
};

} // namespace

// Hands an Abrechnung to beleg_pdf unchanged. For the other kinds it takes the statement's
// measures, puts in its own letterhead and closing heights, splits the pages by them and draws
// them with GutschriftMaler.
std::string gutschrift_pdf(const GutschriftBeleg& g)
{
    if (g.art == GutschriftArt::Abrechnung)
        return beleg_pdf(g.beleg, g.datum, PdfArt::A1b);
    const auto malen = [&](QPainter& maler, QPdfWriter& pdf) {
        // Measuring and drawing share this one object, so the heights reckoned with are those of
        // the lines drawn. It lives to the end of the lambda and so outlasts the painter that
        // refers to it.
        const auto umbrueche = std::make_shared<const Umbrueche>(g.beleg);
        BelegMasse m = masse_mit(g.beleg, umbrueche);
        // Both heights must be replaced before beleg_seiten is called, since the pages are split
        // by them.
        m.briefkopf = briefkopf_hoehe(g);
        // Six points on top of the lines: four closing lines need 4 * 17 + 6 = 74.
        m.gesamt = static_cast<double>(g.schluss_zeilen().size()) * SCHLUSSZEILE + 6;
        Setzer setzer(maler, pdf, true);
        GutschriftMaler seite(setzer, g, *umbrueche);
        bool erste = true;
        seiten_malen(maler, pdf, seite, beleg_seiten(g.beleg, m), erste);
    };
    return pdf_bytes(u8(g.ueberschrift() + " – " + g.leistender.name), g.datum, malen, PdfArt::A1b);
}

} // namespace vardelo::gui
