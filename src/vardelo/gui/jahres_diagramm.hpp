// The year overview's bar chart: one bar per month, its series (dealers) stacked in their order,
// positive values above the zero line and negative ones (a month of more cancellations than
// business) below it.  Drawn with QPainter in the program's look, on the widget and, through
// malen(), into the overview's PDF.  A month whose series are all zero shows no bar.
#pragma once

#include "vardelo/money.hpp"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

class QFont;
class QPainter;

namespace vardelo::gui {

struct DiagrammReihe {
    QString name;
    std::array<Cent, 12> werte{};
};

// Where the bars stand in an area: the plot below the legend and left of nothing, above the
// month labels; a value v stands v * pro_cent pixels high from null_y.
struct DiagrammPlan {
    QRectF flaeche;                 // the plot
    double null_y = 0;              // the zero line
    double pro_cent = 0;            // height of one cent
    std::array<double, 12> mitte{}; // the middle of each month's bar
    double breite = 0;              // a bar's width
    Cent schritt = 0;               // the axis's step in cents
    Cent oben = 0, unten = 0;       // the axis's ends in cents
};

DiagrammPlan diagramm_plan(const QRectF& bereich, const std::vector<DiagrammReihe>& reihen, const QFont& schrift);
// Draws the chart into the area (widget or page), in the painter's units.
void diagramm_malen(QPainter& maler, const QRectF& bereich, const std::vector<DiagrammReihe>& reihen,
                    const QFont& schrift, const QString& titel);

class JahresDiagramm : public QWidget {
    Q_OBJECT
public:
    explicit JahresDiagramm(QWidget* eltern = nullptr);

    void setzen(std::vector<DiagrammReihe> reihen, const QString& titel);
    const std::vector<DiagrammReihe>& reihen() const { return reihen_; }
    // The plan of the bars as the widget draws them now.
    DiagrammPlan plan() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* ereignis) override;

private:
    std::vector<DiagrammReihe> reihen_;
    QString titel_;
};

} // namespace vardelo::gui
