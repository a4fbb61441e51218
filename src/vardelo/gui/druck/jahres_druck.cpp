// The year overview as PDF (see jahres_druck.hpp).
#include "vardelo/gui/druck/jahres_druck.hpp"

#include "vardelo/export/export.hpp"
#include "vardelo/gui/druck/belegsatz.hpp"
#include "vardelo/gui/jahres_diagramm.hpp"
#include "vardelo/gui/win95/rollen.hpp"
#include "vardelo/utf8.hpp"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <fmt/format.h>

namespace vardelo::gui {

namespace {

// Points: the page is drawn at 72 dpi.
constexpr double RAND = 36;
// The name column. The rest of the width is shared by 13 equal columns: on A4 landscape, about 842
// points wide, (842 - 72 - 130) / 13 gives roughly 49 each.
constexpr double NAME_BREITE = 130;
// Height of a table row and of the note; malen also reckons the room for a whole table with it.
constexpr double ZEILE = 12;
constexpr double PUNKTE = 7;

// A cursor running down the pages: the drawing methods set their content at y_ and move y_ below
// it. Pages change in platz alone. zeile calls it by itself, while ueberschrift and notiz draw
// where they stand, so room for them has to be asked for beforehand.
class Seiten {
public:
    // Reads the page size once, so layout and resolution must be set on the writer before. The
    // page is set up without margins of its own, hence RAND counts from the edge of the paper.
    Seiten(QPainter& maler, QPdfWriter& pdf) : maler_(maler), pdf_(pdf)
    {
        breite_ = pdf.width();
        hoehe_ = pdf.height();
        y_ = RAND;
        spalte_ = (breite_ - 2 * RAND - NAME_BREITE) / 13;
    }

    // Room for `hoehe` more points on this page, else a new one.
    void platz(double hoehe)
    {
        // At the top of a page there is no further break: a block higher than a whole page starts
        // there instead of leaving an empty page behind.
        if (y_ + hoehe > hoehe_ - RAND && y_ > RAND) {
            pdf_.newPage();
            y_ = RAND;
        }
    }

    void ueberschrift(const QString& text, double punkte)
    {
        QFont f = schrift(punkte, true);
        maler_.setFont(f);
        const QFontMetricsF m(f);
        // drawText with a point takes the baseline, so the ascent is added to make the text begin
        // at y_.
        maler_.drawText(QPointF(RAND, y_ + m.ascent()), text);
        y_ += m.height() + 4;
    }

    void notiz(const QString& text)
    {
        const QFont f = schrift(PUNKTE, false);
        maler_.setFont(f);
        maler_.drawText(QRectF(RAND, y_, breite_ - 2 * RAND, ZEILE), Qt::AlignLeft | Qt::AlignVCenter, text);
        y_ += ZEILE;
    }

    // One row: the name, the twelve months and the year.
    void zeile(const QString& name, const std::array<QString, 13>& werte, bool fett, bool kopf = false)
    {
        // Asks for its own row, so a table longer than the page runs on to the next one.
        platz(ZEILE);
        // The fill comes first, or it would cover the text.
        if (kopf)
            maler_.fillRect(QRectF(RAND, y_, breite_ - 2 * RAND, ZEILE), farbe(Rolle::DruckKopf));
        maler_.setFont(schrift(PUNKTE, fett || kopf));
        maler_.drawText(QRectF(RAND + 2, y_, NAME_BREITE - 4, ZEILE), Qt::AlignLeft | Qt::AlignVCenter, name);
        // Value i is set against the right of its column, 3 points short of the next. The
        // thirteenth ends 3 points before the right margin.
        for (std::size_t i = 0; i < werte.size(); ++i)
            maler_.drawText(QRectF(RAND + NAME_BREITE + spalte_ * static_cast<double>(i), y_, spalte_ - 3, ZEILE),
                            Qt::AlignRight | Qt::AlignVCenter, werte[i]);
        y_ += ZEILE;
        // The pen stays set after the line and also colours the text that follows. malen starts
        // with the same colour, so the rows look alike.
        maler_.setPen(QPen(farbe(Rolle::DruckLinie), 0.3));
        maler_.drawLine(QPointF(RAND, y_), QPointF(breite_ - RAND, y_));
    }

    void luecke(double punkte) { y_ += punkte; }
    double y() const { return y_; }
    double breite() const { return breite_; }
    // What is left above the bottom margin; negative if the content has run past it.
    double rest() const { return hoehe_ - RAND - y_; }

    static QFont schrift(double punkte, bool fett) { return belegsatz::schrift(punkte, fett); }

private:
    QPainter& maler_;
    QPdfWriter& pdf_;
    double breite_ = 0, hoehe_ = 0, y_ = 0, spalte_ = 0;
};

// Indices 0 to 11 are the months and 12 is the year, the order in which zeile expects its values.
std::array<QString, 13> monatskoepfe()
{
    std::array<QString, 13> k;
    for (std::size_t i = 0; i < 12; ++i)
        k[i] = u8(monatskuerzel()[i]);
    k[12] = QStringLiteral("Jahr");
    return k;
}

// Sets the parts one below the other through the cursor in Seiten. Each table first asks for its
// whole height, so that its heading is not parted from its rows as long as the table fits on a
// page.
void malen(QPainter& maler, QPdfWriter& pdf, const Jahresuebersicht& u, const std::string& firma)
{
    maler.setPen(farbe(Rolle::DruckLinie));
    Seiten s(maler, pdf);
    s.ueberschrift(u8(firma.empty() ? fmt::format("Jahresübersicht {}", u.jahr)
                                    : fmt::format("Jahresübersicht {} – {}", u.jahr, firma)),
                   14);
    if (!u.ohne_monat.empty()) {
        QString titel;
        // The comma depends on titel being empty, so the first entry gets none in front.
        for (const std::string& t : u.ohne_monat)
            titel += (titel.isEmpty() ? QString() : QStringLiteral(", ")) + u8(t);
        s.notiz(QStringLiteral("Nicht enthalten (ohne Leistungszeitraum und Monat im Titel): ") + titel);
    }
    s.luecke(6);
    for (const KennzahlInfo& k : kennzahlen()) {
        // Rows for the dealers plus three, and 20 points for the heading: ten dealers need 12 * 13
        // + 20 = 176 points.
        s.platz(ZEILE * static_cast<double>(u.haendler.size() + 3) + 20);
        s.ueberschrift(u8(k.name), 10);
        s.zeile(QStringLiteral("Händler"), monatskoepfe(), true, true);
        for (const JahresHaendler& h : u.haendler) {
            std::array<QString, 13> w;
            for (std::size_t i = 0; i < 12; ++i)
                w[i] = u8(kennzahl_text(h.monate[i], k.kennzahl));
            // The year's value is formatted from the dealer's own summe(), not put together from
            // the twelve month texts. The sum row does likewise with monat_summe and summe.
            w[12] = u8(kennzahl_text(h.summe(), k.kennzahl));
            s.zeile(u8(h.name), w, false);
        }
        std::array<QString, 13> w;
        for (std::size_t i = 0; i < 12; ++i)
            w[i] = u8(kennzahl_text(u.monat_summe(i), k.kennzahl));
        w[12] = u8(kennzahl_text(u.summe(), k.kennzahl));
        s.zeile(QStringLiteral("Summe"), w, true);
        s.luecke(10);
    }
    // Seven rows and the heading, 104 points. The number is fixed, so it has to be looked at when
    // margenzeilen() grows.
    s.platz(ZEILE * 7 + 20);
    s.ueberschrift(QStringLiteral("Eigene Marge"), 10);
    s.zeile(QString(), monatskoepfe(), true, true);
    const JahresMonat jahr = u.jahr_summe();
    for (const MargenInfo& info : margenzeilen()) {
        std::array<QString, 13> w;
        for (std::size_t i = 0; i < 12; ++i)
            w[i] = u8(margen_text(u.monate[i], info.zeile));
        w[12] = u8(margen_text(jahr, info.zeile));
        s.zeile(u8(info.name), w, info.zeile == MargenZeile::Marge);
    }
    s.luecke(14);

    // One series per dealer with the payout of each month, in the order of the tables.
    std::vector<DiagrammReihe> reihen;
    for (const JahresHaendler& h : u.haendler) {
        DiagrammReihe r{u8(h.name), {}};
        for (std::size_t i = 0; i < 12; ++i)
            r.werte[i] = h.monate[i].auszahlung;
        reihen.push_back(r);
    }
    // After this the chart has at least 220 points. It takes what the page has left, up to 300:
    // with 250 left it is 250 high, with 480 it is 300.
    s.platz(220);
    const double hoehe = std::min(std::max(s.rest(), 220.0), 300.0);
    diagramm_malen(maler, QRectF(RAND, s.y(), s.breite() - 2 * RAND, hoehe), reihen, Seiten::schrift(8, false),
                   QStringLiteral("Auszahlung (netto) je Monat, alle Händler"));
}

} // namespace

std::string jahresuebersicht_pdf(const Jahresuebersicht& u, const std::string& firma)
{
    // Declared outside the block so that painter, writer and buffer, destroyed in that order, are
    // gone before the bytes are read.
    QByteArray bytes;
    {
        QBuffer puffer(&bytes);
        puffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&puffer);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
        // With 72 dots per inch one device unit is one point, so the constants above can be used
        // for drawing without conversion.
        pdf.setResolution(72);
        pdf.setTitle(QStringLiteral("Jahresübersicht %1").arg(u.jahr));
        pdf.setCreator(QStringLiteral("Vardelo"));
        QPainter maler;
        if (!maler.begin(&pdf))
            throw ExportFehler("Das PDF der Jahresübersicht konnte nicht erstellt werden.", {}, false);
        malen(maler, pdf, u, firma);
        // Ending the painter completes the document, so a failure here throws as well and no
        // half-written PDF is returned.
        if (!maler.end())
            throw ExportFehler("Das PDF der Jahresübersicht konnte nicht erstellt werden.", {}, false);
    }
    // The length is passed along because a PDF may contain zero bytes, at which a plain C string
    // would end.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace vardelo::gui
