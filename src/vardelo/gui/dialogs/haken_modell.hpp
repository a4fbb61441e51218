// The tick column of the dialogs' lists (the export's, the print's, the Gutschriften's): a
// table model whose column 0 holds "[x]" or "[ ]" per row. A subclass owns the rows and says
// which of them can be ticked at all; ticking never touches the view's selection. The headings
// and their alignment are given once: the tick column centred, counts and money right, the rest
// left, cells as their heading.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <set>
#include <vector>

namespace vardelo::gui {

class HakenModell : public QAbstractTableModel {
    Q_OBJECT
public:
    // The tick column.
    static constexpr int HAKEN = 0;

    // titel: the headings of the columns after the tick column; rechts: the columns aligned right.
    HakenModell(std::vector<QString> titel, std::set<int> rechts, QObject* eltern);

    // One row per tick.
    int rowCount(const QModelIndex& eltern = {}) const override;
    int columnCount(const QModelIndex& eltern = {}) const override;
    QVariant headerData(int abschnitt, Qt::Orientation richtung, int rolle = Qt::DisplayRole) const override;

    bool angehakt(int zeile) const;
    // Flips the tick of each row by itself; rows out of range or that cannot be ticked are ignored.
    void umschalten(const std::vector<int>& zeilen);
    // Ticks (true) every row that can be ticked, or clears (false) every row.
    void alle_setzen(bool an);
    // Whether the row can be ticked (a dealer whose Gutschrift lacks mandatory data cannot).
    virtual bool ankreuzbar(int zeile) const;

protected:
    // The ticks of the rows, one per row in row order; set with the rows, inside their reset.
    std::vector<char> haken_;
    // What the tick cell shows.
    QString haken_text(int zeile) const;
    // A column's alignment (Qt::TextAlignmentRole), heading and cells alike.
    QVariant ausrichtung(int spalte) const;

private:
    void haken_geaendert(int von, int bis);

    std::vector<QString> titel_;
    std::set<int> rechts_;
};

} // namespace vardelo::gui
