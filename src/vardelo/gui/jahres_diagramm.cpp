/*
 * Turns twelve monthly amounts per series into a stacked bar chart with a value axis, month names
 * and a legend. diagramm_plan does the geometry: it finds the highest and lowest stacks, picks a
 * round step, stretches both axis ends to multiples of it and derives the scale from amounts to
 * pixels. diagramm_malen draws from that plan. The widget stores only series and title and works
 * out the plan anew at each paint, so a resize needs no further step.
 */
#include "vardelo/gui/jahres_diagramm.hpp"

#include "vardelo/gui/win95/rollen.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/sitzung/jahresuebersicht.hpp"
#include "vardelo/utf8.hpp"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vardelo::gui {

namespace {

// A step of 1, 2 or 5 times a power of ten euros (in cents) giving at most about five lines.
Cent runder_schritt(Cent spanne)
{
    // The first candidate that covers the span in five steps wins, so the step is at least one
    // euro. A span of 123456 cents is too wide for steps of 10000 (reach 50000) and 20000 (reach
    // 100000) and gets 50000, that is 500 €.
    Cent schritt = 100;
    while (true) {
        for (const Cent f : {1, 2, 5})
            if (spanne <= schritt * f * 5)
                return schritt * f;
        schritt *= 10;
    }
}

// The largest stack above and below zero over the months.
std::pair<Cent, Cent> grenzen(const std::vector<DiagrammReihe>& reihen)
{
    // Both start at zero, so hoch is never negative and tief never positive: zero always lies on
    // the axis, and the rounding in diagramm_plan relies on these signs.
    Cent hoch = 0, tief = 0;
    for (std::size_t m = 0; m < 12; ++m) {
        Cent plus = 0, minus = 0;
        for (const DiagrammReihe& r : reihen)
            (r.werte[m] > 0 ? plus : minus) += r.werte[m];
        hoch = std::max(hoch, plus);
        tief = std::min(tief, minus);
    }
    return {hoch, tief};
}

QString achsen_text(Cent cent)
{
    return u8(fmt(cent / 100 * 100, false)).chopped(3) + QStringLiteral(" €");
}

} // namespace

DiagrammPlan diagramm_plan(const QRectF& bereich, const std::vector<DiagrammReihe>& reihen, const QFont& schrift)
{
    const QFontMetricsF m(schrift);
    DiagrammPlan p;
    const auto [hoch, tief] = grenzen(reihen);
    p.schritt = runder_schritt(std::max<Cent>(hoch - tief, 1));
    // Integer division moves both ends away from zero to full steps: with a step of 50000, 123456
    // becomes 150000 and -1 becomes -50000.
    p.oben = (hoch + p.schritt - 1) / p.schritt * p.schritt;
    p.unten = -((-tief + p.schritt - 1) / p.schritt * p.schritt);
    // When no month has an amount both ends are 0 and pro_cent would divide by zero; one step
    // gives the empty chart an axis from 0 to 1 €.
    if (p.oben == p.unten)
        p.oben = p.schritt;
    const double links =
        std::max(m.horizontalAdvance(achsen_text(p.oben)), m.horizontalAdvance(achsen_text(p.unten))) + 12;
    // Room for the title and the legend above, the month names below.
    const double kopf = 2 * m.height() + 12;
    const double fuss = m.height() + 8;
    p.flaeche = QRectF(bereich.left() + links, bereich.top() + kopf, std::max(bereich.width() - links - 8, 12.0),
                       std::max(bereich.height() - kopf - fuss, 12.0));
    p.pro_cent = p.flaeche.height() / static_cast<double>(p.oben - p.unten);
    p.null_y = p.flaeche.top() + static_cast<double>(p.oben) * p.pro_cent;
    const double spalte = p.flaeche.width() / 12;
    p.breite = std::max(std::floor(spalte * 0.6), 2.0);
    for (std::size_t i = 0; i < 12; ++i)
        p.mitte[i] = p.flaeche.left() + spalte * (static_cast<double>(i) + 0.5);
    return p;
}

void diagramm_malen(QPainter& maler, const QRectF& bereich, const std::vector<DiagrammReihe>& reihen,
                    const QFont& schrift, const QString& titel)
{
    const DiagrammPlan p = diagramm_plan(bereich, reihen, schrift);
    const QFontMetricsF m(schrift);
    maler.save();
    maler.setRenderHint(QPainter::Antialiasing, false);
    maler.setFont(schrift);
    maler.fillRect(bereich, WHITE);

    // Title and legend.
    maler.setPen(DARK);
    double x = bereich.left() + 4;
    const double zeile1 = bereich.top() + 4 + m.ascent();
    maler.drawText(QPointF(x, zeile1), titel);
    const double zeile2 = zeile1 + m.height() + 4;
    for (std::size_t i = 0; i < reihen.size(); ++i) {
        const double kasten = m.ascent() - 2;
        maler.fillRect(QRectF(x, zeile2 - kasten, kasten, kasten), reihen_farbe(i));
        x += kasten + 4;
        maler.drawText(QPointF(x, zeile2), reihen[i].name);
        x += m.horizontalAdvance(reihen[i].name) + 12;
    }

    // The axis's lines and labels.
    for (Cent w = p.unten; w <= p.oben; w += p.schritt) {
        // Both ends are multiples of the step, so the loop meets zero exactly and the test for the
        // dark line works.
        const double y = std::round(p.null_y - static_cast<double>(w) * p.pro_cent);
        maler.setPen(w == 0 ? DARK : LIGHT);
        maler.drawLine(QPointF(p.flaeche.left(), y), QPointF(p.flaeche.right(), y));
        maler.setPen(DARK);
        const QString t = achsen_text(w);
        maler.drawText(QPointF(p.flaeche.left() - 6 - m.horizontalAdvance(t), y + m.ascent() / 2 - 1), t);
    }
    maler.setPen(SHADOW);
    maler.drawLine(p.flaeche.topLeft(), p.flaeche.bottomLeft());

    // The bars: each series's part stacked on the ones before it, away from the zero line.
    for (std::size_t mo = 0; mo < 12; ++mo) {
        const double links = std::round(p.mitte[mo] - p.breite / 2);
        // The two directions pile up separately: 30000, -10000 and 20000 are drawn from 0 to
        // 30000, 0 to -10000 and 30000 to 50000.
        Cent plus = 0, minus = 0;
        for (std::size_t r = 0; r < reihen.size(); ++r) {
            const Cent w = reihen[r].werte[mo];
            if (w == 0)
                continue;
            Cent& stand = w > 0 ? plus : minus;
            // Rounding the edges of the running total, not each part's height, makes a part start
            // exactly where the one before it ended.
            const double y0 = std::round(p.null_y - static_cast<double>(stand) * p.pro_cent);
            stand += w;
            const double y1 = std::round(p.null_y - static_cast<double>(stand) * p.pro_cent);
            maler.fillRect(QRectF(links, std::min(y0, y1), p.breite, std::abs(y1 - y0)), reihen_farbe(r));
        }
        maler.setPen(DARK);
        const QString name = u8(monatskuerzel()[mo]);
        maler.drawText(QPointF(p.mitte[mo] - m.horizontalAdvance(name) / 2, p.flaeche.bottom() + 4 + m.ascent()), name);
    }
    maler.restore();
}

JahresDiagramm::JahresDiagramm(QWidget* eltern) : QWidget(eltern)
{
    setObjectName(QStringLiteral("jahres_diagramm"));
    // Qt no longer clears the background with this set, so paintEvent has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void JahresDiagramm::setzen(std::vector<DiagrammReihe> reihen, const QString& titel)
{
    reihen_ = std::move(reihen);
    titel_ = titel;
    update();
}

DiagrammPlan JahresDiagramm::plan() const
{
    // Area and font must stay the same as in paintEvent, or the plan would no longer match the
    // drawn bars.
    return diagramm_plan(QRectF(rect().adjusted(2, 2, -2, -2)), reihen_, font());
}

QSize JahresDiagramm::sizeHint() const
{
    return {720, 240};
}

QSize JahresDiagramm::minimumSizeHint() const
{
    return {360, 160};
}

void JahresDiagramm::paintEvent(QPaintEvent*)
{
    QPainter maler(this);
    // A sunken white field as the look draws its lists.
    maler.fillRect(rect(), FACE);
    diagramm_malen(maler, QRectF(rect().adjusted(2, 2, -2, -2)), reihen_, font(), titel_);
    maler.setPen(SHADOW);
    maler.drawLine(0, 0, width() - 1, 0);
    maler.drawLine(0, 0, 0, height() - 1);
    maler.setPen(HILITE);
    maler.drawLine(0, height() - 1, width() - 1, height() - 1);
    maler.drawLine(width() - 1, 0, width() - 1, height() - 1);
}

} // namespace vardelo::gui
