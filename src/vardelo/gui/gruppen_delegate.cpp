// Group labels across the empty cells of their row (see gruppen_delegate.hpp).
#include "vardelo/gui/gruppen_delegate.hpp"

#include "vardelo/gui/positionen_modell.hpp"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QTreeView>

namespace vardelo::gui {

// The span runs from the left of Kunde to just before Provision, in viewport coordinates. The 1 is
// subtracted because a QRect includes its right edge; the maximum keeps at least the first cell.
QRect gruppen_spanne(const QTreeView* tabelle, const QModelIndex& index)
{
    const QRect erste = tabelle->visualRect(index.siblingAtColumn(PositionenModell::Kunde));
    const int ende = tabelle->header()->sectionViewportPosition(PositionenModell::Provision);
    return QRect(QPoint(erste.left(), erste.top()), QPoint(std::max(erste.right(), ende - 1), erste.bottom()));
}

GruppenDelegate::GruppenDelegate(QTreeView* tabelle, const PositionenModell* modell)
    : QStyledItemDelegate(tabelle), tabelle_(tabelle), modell_(modell)
{
}

void GruppenDelegate::paint(QPainter* maler, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Ordinary rows, and the cells of a group row from Provision on, are painted as usual.
    if (!modell_->ist_gruppe(index) || index.column() >= PositionenModell::Provision) {
        QStyledItemDelegate::paint(maler, option, index);
        return;
    }
    // The cell without text (background, selection, focus), then its slice of the label.
    QStyleOptionViewItem zelle(option);
    initStyleOption(&zelle, index);
    // Must follow initStyleOption(), which fills in the cell's text again.
    zelle.text.clear();
    QStyle* stil = zelle.widget ? zelle.widget->style() : QApplication::style();
    stil->drawControl(QStyle::CE_ItemViewItem, &zelle, maler, zelle.widget);

    const QModelIndex erste = index.siblingAtColumn(PositionenModell::Kunde);
    QStyleOptionViewItem beschriftung(option);
    // Font and colour come from the first cell for each slice, so the label looks the same across
    // the columns.
    initStyleOption(&beschriftung, erste);
    const int rand = stil->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, zelle.widget) + 1;
    // Each cell computes the same rectangle and the same shortened text; only the clip to its own
    // area differs, so the slices join into one label.
    const QRect spanne = gruppen_spanne(tabelle_, index).adjusted(rand, 0, -rand, 0);
    const QString text = QFontMetrics(beschriftung.font).elidedText(erste.data().toString(), Qt::ElideRight,
                                                                   spanne.width());
    // The view goes on using this painter for other cells, so clip, font and pen must be put back.
    maler->save();
    maler->setClipRect(option.rect);
    maler->setFont(beschriftung.font);
    const bool gewaehlt = option.state & QStyle::State_Selected;
    maler->setPen(beschriftung.palette.color(gewaehlt ? QPalette::HighlightedText : QPalette::Text));
    maler->drawText(spanne, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    maler->restore();
}

} // namespace vardelo::gui
