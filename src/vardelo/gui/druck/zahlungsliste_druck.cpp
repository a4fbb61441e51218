// The payment list as PDF (see zahlungsliste_druck.hpp).
#include "vardelo/gui/druck/zahlungsliste_druck.hpp"

#include "vardelo/export/beleg.hpp"
#include "vardelo/gui/druck/beleg_druck.hpp"
#include "vardelo/gui/druck/belegsatz.hpp"
#include "vardelo/gui/win95/rollen.hpp"
#include "vardelo/money.hpp"
#include "vardelo/stammdaten_pruefen.hpp"
#include "vardelo/text.hpp"
#include "vardelo/utf8.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

#include <algorithm>
#include <array>
#include <vector>

namespace vardelo::gui {

using namespace belegsatz;
using namespace Qt::StringLiterals;

namespace {

// Columns: number, recipient, IBAN, BIC, amount (the last takes the rest of the width).
constexpr std::array<double, 4> BREITEN = {22, 150, 174, 70};
// One more than BREITEN has entries, for the amount column. A new column needs its width there,
// its title in tabellenkopf and its text in posten.
constexpr std::size_t SPALTEN = 5;
constexpr double ZEILENPUNKTE = 8.5;
constexpr double ZWECKPUNKTE = 8;
constexpr double ZWECK_EINZUG = 10;  // the remittance text, under the recipient, a little further in
constexpr double ZEILENABSTAND = 3;  // above and below a transfer's lines
constexpr double ANGABE = 13;        // a line of the account block

// The edges of the columns: column i reaches from x[i] to x[i + 1]. From the left margin they lie
// at 0, 22, 172, 346 and 416 points, and the last is the right margin.
std::array<double, SPALTEN + 1> spalten_x()
{
    std::array<double, SPALTEN + 1> x{};
    x[0] = BelegLayout::RAND_LINKS;
    for (std::size_t i = 0; i < BREITEN.size(); ++i)
        x[i + 1] = x[i] + BREITEN[i];
    x[SPALTEN] = BelegLayout::BREITE - BelegLayout::RAND_RECHTS;
    return x;
}

// The IBAN compact in capitals, shown in groups of four.
std::string iban_zeigen(std::string_view iban)
{
    // Blanks and tabs go first, so that groups typed differently do not disturb the grouping:
    // "de12 345 6" becomes "DE123456". Letters outside a to z are kept as they are.
    std::string kompakt;
    for (const char c : iban)
        if (c != ' ' && c != '\t')
            kompakt += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return iban_gruppiert(kompakt);
}

// Cuts first and then joins runs of white space, so the result can be shorter than `zeichen`: "A
// B" cut to 3 gives "A". Line breaks and tabs become blanks, the one character at which umbrechen
// splits.
QString gekuerzt(std::string_view text, std::size_t zeichen)
{
    return u8(text::erste_zeichen(text::utf8_repariert(text::trimme(text)), zeichen)).simplified();
}

// A text broken into lines of at most `breite` points on the device, at blanks; a word wider than
// the line is cut between characters.
std::vector<QString> umbrechen(const QString& text, const QFont& f, QPaintDevice& geraet, double breite)
{
    const QFontMetricsF m(f, &geraet);
    // The metrics are in units of the device, the width is in points: at 1200 dpi, 72 points are
    // 1200 units.
    const double platz = breite * geraet.logicalDpiY() / 72.0;
    std::vector<QString> zeilen;
    QString zeile;
    for (QString wort : text.split(u' ', Qt::SkipEmptyParts)) {
        // Fills greedily: a word joins the line as long as both fit together, otherwise the line
        // is closed and the word begins the next.
        const QString probe = zeile.isEmpty() ? wort : zeile + u' ' + wort;
        if (m.horizontalAdvance(probe) <= platz) {
            zeile = probe;
            continue;
        }
        if (!zeile.isEmpty())
            zeilen.push_back(zeile);
        // Cuts an overlong word piece by piece. n starts at 1, so each round takes something off
        // and the loop ends even if a single character is wider than the line.
        while (wort.size() > 1 && m.horizontalAdvance(wort) > platz) {
            qsizetype n = 1;
            while (n < wort.size() && m.horizontalAdvance(wort.left(n + 1)) <= platz)
                ++n;
            // Never parts a surrogate pair: if the piece ends on the first half, the second comes
            // along, even if the line gets a little too wide by it.
            if (wort[n - 1].isHighSurrogate())
                ++n;
            zeilen.push_back(wort.left(n));
            wort.remove(0, n);
        }
        // The remainder of a cut word opens the next line, and later words may join it. It can be
        // empty after a surrogate pair, which the check after the loop allows for.
        zeile = wort;
    }
    if (!zeile.isEmpty())
        zeilen.push_back(zeile);
    return zeilen;
}

// One transfer as it is set: the recipient's lines beside IBAN, BIC and amount, the remittance
// text's lines below.  Recipient and IBAN wrap, never cut: the IBAN between its groups of four.
struct Posten {
    std::vector<QString> name, iban;
    QString bic, betrag;
    std::vector<QString> zweck;

    // At least one line, since number, BIC and amount need it even without a name. Two lines of
    // name beside one of IBAN give two.
    std::size_t zeilen() const { return std::max<std::size_t>({1, name.size(), iban.size()}); }
    // Used both for splitting the pages and for moving down while drawing, so it must match what
    // posten() draws. Two rows and one remittance line give 6 + 2 * ZEILE + UMBRUCHZEILE.
    double hoehe() const
    {
        return 2 * ZEILENABSTAND + static_cast<double>(zeilen()) * ZEILE
               + static_cast<double>(zweck.size()) * UMBRUCHZEILE;
    }
};

// The constructor breaks all texts into lines and adds up the amounts; malen() then spreads the
// transfers over pages by their heights and draws them. It refers to the payment file and must not
// outlive it.
class Liste {
public:
    // x_ has to be filled before the body runs, because breite() reads it there.
    Liste(QPainter& maler, QPdfWriter& pdf, const sepa::Zahlungsdatei& d)
        : pdf_(pdf), s_(maler, pdf, false), d_(d), x_(spalten_x())
    {
        for (const sepa::Ueberweisung& u : d.ueberweisungen) {
            summe_ += u.betrag;
            Posten p;
            // Broken with the font size and column width that posten() uses for drawing, on the
            // same device, so that the lines fit when set.
            p.name = umbrechen(gekuerzt(u.empfaenger, sepa::NAME_LAENGE), schrift(ZEILENPUNKTE), pdf,
                               breite(1));
            p.iban = umbrechen(u8(iban_zeigen(u.iban)), schrift(ZEILENPUNKTE), pdf, breite(2));
            p.bic = u.bic.empty() ? u"–"_s : u8(u.bic);
            p.betrag = u8(fmt(u.betrag));
            const QString zweck = gekuerzt(u.verwendungszweck, sepa::ZWECK_LAENGE);
            // An empty remittance text leaves no lines and takes no height. Otherwise the text
            // runs from the recipient column to the right edge, less indent and padding, the width
            // used again in posten().
            if (!zweck.isEmpty())
                p.zweck = umbrechen(u"Verwendungszweck: "_s + zweck, schrift(ZWECKPUNKTE), pdf,
                                    x_[SPALTEN] - x_[1] - ZWECK_EINZUG - 2 * ABSTAND);
            posten_.push_back(std::move(p));
        }
    }

    // Works in two passes that must add the same heights: the first notes which transfers stand on
    // which page, the second draws them.
    void malen()
    {
        // The pages first, so that the footer can say "of n".
        std::vector<std::vector<std::size_t>> seiten(1);
        double y = BelegLayout::RAND_OBEN + kopf_hoehe() + TABELLENKOPF;
        const double unten = BelegLayout::RAND_OBEN + nutzhoehe();
        for (std::size_t i = 0; i < posten_.size(); ++i) {
            // A transfer that does not fit moves to the next page as a whole. On a page still
            // without transfers it stays, however high it is, as a further page would not help it.
            if (y + posten_[i].hoehe() > unten && !seiten.back().empty()) {
                seiten.emplace_back();
                // Later pages have no account block, just the column titles.
                y = BelegLayout::RAND_OBEN + TABELLENKOPF;
            }
            seiten.back().push_back(i);
            y += posten_[i].hoehe();
        }
        // If the total no longer fits under the last transfer it gets a page to itself, which
        // stays without transfers.
        if (y + SUMME + ANGABE > unten)
            seiten.emplace_back();

        for (std::size_t n = 0; n < seiten.size(); ++n) {
            if (n > 0)
                pdf_.newPage();
            y = BelegLayout::RAND_OBEN;
            if (n == 0) {
                kopf(y);
                y += kopf_hoehe();
            }
            // Leaves out the column titles on a page that holds just the total. The first page has
            // them even if the file contains no transfers.
            if (!seiten[n].empty() || n == 0) {
                tabellenkopf(y);
                y += TABELLENKOPF;
            }
            for (const std::size_t i : seiten[n]) {
                posten(y, i);
                y += posten_[i].hoehe();
            }
            if (n + 1 == seiten.size())
                schluss(y);
            fuss(n + 1, seiten.size());
        }
    }

private:
    // The width for text in a column, without the padding on both sides: the recipient has 150 - 2
    // * ABSTAND points.
    double breite(std::size_t spalte) const { return x_[spalte + 1] - x_[spalte] - 2 * ABSTAND; }

    // The lines of the account block. kopf_hoehe() counts them, so a line added here moves the
    // table down by itself.
    std::vector<QString> angaben() const
    {
        std::vector<QString> z;
        z.push_back(u"Auftraggeber: "_s + gekuerzt(d_.auftraggeber.inhaber, sepa::NAME_LAENGE));
        QString konto = u"IBAN: "_s + u8(iban_zeigen(d_.auftraggeber.iban));
        if (!d_.auftraggeber.bic.empty())
            konto += u"    BIC: "_s + u8(d_.auftraggeber.bic);
        z.push_back(konto);
        z.push_back(u"Ausführungsdatum: "_s + u8(deutsches_datum(d_.ausfuehrung)));
        z.push_back(u"Buchung: "_s + (d_.sammelbuchung ? u"Sammelbuchung (ein Betrag auf dem Kontoauszug)"_s
                                                        : u"Einzelbuchung je Überweisung"_s));
        // Takes `erstellt` apart by position: the day from characters 0 to 9, hours and minutes
        // from 11 to 15. It needs at least 11 characters, as substr throws when the start lies
        // beyond the end.
        z.push_back(u"Zahlungsdatei: "_s + u8(d_.nachricht_id) + u", erstellt am "_s
                    + u8(deutsches_datum(d_.erstellt.substr(0, 10))) + u" um "_s + u8(d_.erstellt.substr(11, 5))
                    + u" Uhr"_s);
        return z;
    }

    // The steps of kopf() added up, plus the gap before the table. The 6 points stand in both
    // places and must be changed together.
    double kopf_hoehe() const
    {
        return UEBERSCHRIFT + DATUMSZEILE + 6 + static_cast<double>(angaben().size()) * ANGABE + UEBERSCHRIFT_ABSTAND;
    }

    // Moves just its own copy of y; malen() goes on by kopf_hoehe().
    void kopf(double y)
    {
        const double breite = BelegLayout::textbreite();
        const QFont gross = schrift(15, true);
        s_.text(gross, BelegLayout::RAND_LINKS, s_.grundlinie(gross, y, UEBERSCHRIFT), breite, u"Zahlungsliste"_s);
        y += UEBERSCHRIFT;
        const QFont normal = schrift(9);
        const std::size_t n = posten_.size();
        s_.text(normal, BelegLayout::RAND_LINKS, s_.grundlinie(normal, y, DATUMSZEILE), breite,
                (n == 1 ? u"1 Überweisung"_s : u"%1 Überweisungen"_s.arg(n)) + u" über zusammen "_s + u8(fmt(summe_)));
        y += DATUMSZEILE + 6;
        for (const QString& z : angaben()) {
            s_.text(normal, BelegLayout::RAND_LINKS, s_.grundlinie(normal, y, ANGABE), breite, z);
            y += ANGABE;
        }
    }

    void tabellenkopf(double y)
    {
        QPainter& p = s_.maler();
        // Painting directly needs device units, hence s_.d(), whereas s_.text is given points. The
        // bar leaves one point free above and below.
        p.fillRect(QRectF(s_.d(BelegLayout::RAND_LINKS), s_.d(y + 1), s_.d(BelegLayout::textbreite()),
                          s_.d(TABELLENKOPF - 2)),
                   farbe(Rolle::DruckKopf));
        const QFont f = schrift(8.5, true);
        const double basis = s_.grundlinie(f, y, TABELLENKOPF);
        const std::array<QString, SPALTEN> titel = {u"Nr."_s, u"Empfänger"_s, u"IBAN"_s, u"BIC"_s, u"Betrag"_s};
        for (std::size_t i = 0; i < SPALTEN; ++i)
            s_.text(f, x_[i] + ABSTAND, basis, breite(i), titel[i], i == 0 || i + 1 == SPALTEN);
    }

    // Draws transfer i with its upper edge at y. The printed number is i + 1 and so runs on across
    // the pages.
    void posten(double y, std::size_t i)
    {
        const Posten& p = posten_[i];
        const QFont f = schrift(ZEILENPUNKTE);
        double zeile = y + ZEILENABSTAND;
        // Number, BIC and amount stand on the first line, however many lines the name and the IBAN
        // take.
        const double basis = s_.grundlinie(f, zeile, ZEILE);
        s_.text(f, x_[0] + ABSTAND, basis, breite(0), QString::number(i + 1), true);
        s_.text(f, x_[3] + ABSTAND, basis, breite(3), p.bic);
        s_.text(schrift(ZEILENPUNKTE, true), x_[4] + ABSTAND, basis, breite(4), p.betrag, true);
        // Name and IBAN go down side by side. The shorter one simply stops, and the remittance
        // text starts below the longer one.
        for (std::size_t k = 0; k < p.zeilen(); ++k) {
            const double b = s_.grundlinie(f, zeile, ZEILE);
            if (k < p.name.size())
                s_.text(f, x_[1] + ABSTAND, b, breite(1), p.name[k], false, false);
            if (k < p.iban.size())
                s_.text(f, x_[2] + ABSTAND, b, breite(2), p.iban[k], false, false);
            zeile += ZEILE;
        }
        const QFont klein = schrift(ZWECKPUNKTE);
        for (const QString& z : p.zweck) {
            s_.text(klein, x_[1] + ABSTAND + ZWECK_EINZUG, s_.grundlinie(klein, zeile, UMBRUCHZEILE),
                    x_[SPALTEN] - x_[1] - ZWECK_EINZUG - 2 * ABSTAND, z, false, false);
            zeile += UMBRUCHZEILE;
        }
        // The rule lies exactly where the next transfer begins.
        linie(y + p.hoehe(), 0.25);
    }

    // The strong rule falls on the thin one under the last transfer, or at the top of the page if
    // the total stands alone.
    void schluss(double y)
    {
        linie(y, 1.0);
        const QFont fett = schrift(10, true);
        const double basis = s_.grundlinie(fett, y + 2, SUMME);
        const std::size_t n = posten_.size();
        s_.text(fett, x_[1] + ABSTAND, basis, x_[4] - x_[1],
                u"Summe ("_s + (n == 1 ? u"1 Überweisung"_s : u"%1 Überweisungen"_s.arg(n)) + u')');
        s_.text(fett, x_[4] + ABSTAND, basis, breite(4), u8(fmt(summe_)), true);
    }

    void fuss(std::size_t seite, std::size_t seiten)
    {
        // Reckoned from the bottom edge of the paper, so the footer stands at the same height on
        // each page, however full it is.
        const double oben = BelegLayout::HOEHE - BelegLayout::RAND_UNTEN - BelegLayout::FUSS;
        linie(oben + 6, 0.5);
        const QFont f = schrift(8);
        const double basis = s_.grundlinie(f, oben + 8, 12);
        const double breite = BelegLayout::textbreite();
        s_.text(f, BelegLayout::RAND_LINKS, basis, breite * 0.7,
                u"Zahlungsliste "_s + u8(d_.nachricht_id) + u" – Ausführung am "_s
                    + u8(deutsches_datum(d_.ausfuehrung)));
        s_.text(f, BelegLayout::RAND_LINKS, basis, breite, u"Seite %1 von %2"_s.arg(seite).arg(seiten), true);
    }

    void linie(double y, double staerke)
    {
        QPainter& p = s_.maler();
        // The pen's width is converted too; left in points it would depend on the device's
        // resolution.
        p.setPen(QPen(farbe(Rolle::DruckLinie), s_.d(staerke)));
        p.drawLine(QPointF(s_.d(BelegLayout::RAND_LINKS), s_.d(y)),
                   QPointF(s_.d(BelegLayout::BREITE - BelegLayout::RAND_RECHTS), s_.d(y)));
    }

    QPdfWriter& pdf_;
    Setzer s_;
    const sepa::Zahlungsdatei& d_;
    // Must stay declared before nothing that needs it earlier: members are set up in this order,
    // and all of them are ready when the constructor's body measures the texts.
    std::array<double, SPALTEN + 1> x_;
    std::vector<Posten> posten_;
    Cent summe_ = 0;
};

} // namespace

// The first ten characters of `erstellt` are passed as the document's date. The list is built
// inside the callback because measuring its lines already needs the writer.
std::string zahlungsliste_pdf(const sepa::Zahlungsdatei& datei)
{
    return pdf_bytes(u"Zahlungsliste "_s + u8(datei.nachricht_id), datei.erstellt.substr(0, 10),
                     [&](QPainter& maler, QPdfWriter& pdf) { Liste(maler, pdf, datei).malen(); });
}

} // namespace vardelo::gui
