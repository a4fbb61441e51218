// The group rows of the positions table carry their label in the tree column and nothing in the
// columns up to "Provision". The label runs on across those empty cells, so that two groups of
// one dealer ("… · Red M" and "… · Red L") can be told apart without widening the tree column.
#pragma once

#include <QStyledItemDelegate>

class QTreeView;

namespace vardelo::gui {

class PositionenModell;

// Where a group row's label may stand: from the text of the tree column to the left edge of the
// first money column (viewport coordinates).
QRect gruppen_spanne(const QTreeView* tabelle, const QModelIndex& index);

class GruppenDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GruppenDelegate(QTreeView* tabelle, const PositionenModell* modell);

    void paint(QPainter* maler, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTreeView* tabelle_;
    const PositionenModell* modell_;
};

} // namespace vardelo::gui
