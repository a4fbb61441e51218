// A flat table model over a list of records: what the dialogs' short lists share. A subclass
// names its columns (their headings go to the constructor, one per column), says in data() what
// each cell shows and, where a column is not aligned as the view aligns it, how (ausrichtung()).
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <vector>

namespace vardelo::gui {

template <typename Zeile>
class ZeilenModell : public QAbstractTableModel {
public:
    ZeilenModell(std::vector<QString> titel, QObject* eltern, std::vector<Zeile> zeilen = {})
        : QAbstractTableModel(eltern), titel_(std::move(titel)), zeilen_(std::move(zeilen))
    {
    }

    // Replaces every row (one reset).
    void setzen(std::vector<Zeile> zeilen)
    {
        beginResetModel();
        zeilen_ = std::move(zeilen);
        endResetModel();
    }
    const std::vector<Zeile>& zeilen() const { return zeilen_; }
    // The row of the record with that id (for records that have one), -1 when none has it.
    int zeile_von(std::int64_t id) const
    {
        for (std::size_t i = 0; i < zeilen_.size(); ++i)
            if (zeilen_[i].id == id)
                return static_cast<int>(i);
        return -1;
    }

    int rowCount(const QModelIndex& eltern = {}) const override
    {
        return eltern.isValid() ? 0 : static_cast<int>(zeilen_.size());
    }
    int columnCount(const QModelIndex& eltern = {}) const override
    {
        return eltern.isValid() ? 0 : static_cast<int>(titel_.size());
    }

    // The headings, aligned as their columns are.
    QVariant headerData(int spalte, Qt::Orientation richtung, int rolle = Qt::DisplayRole) const override
    {
        if (richtung != Qt::Horizontal)
            return {};
        if (rolle == Qt::TextAlignmentRole)
            return ausrichtung(spalte);
        if (rolle != Qt::DisplayRole || spalte < 0 || spalte >= columnCount())
            return {};
        return titel_[static_cast<std::size_t>(spalte)];
    }

protected:
    // The record of a row of this model, null for an invalid index.
    const Zeile* zeile(const QModelIndex& index) const
    {
        if (!index.isValid() || index.row() >= static_cast<int>(zeilen_.size()))
            return nullptr;
        return &zeilen_[static_cast<std::size_t>(index.row())];
    }

    // A column's alignment (Qt::TextAlignmentRole) for its heading; none: the view's own.
    virtual QVariant ausrichtung(int /*spalte*/) const { return {}; }

    std::vector<QString> titel_;
    std::vector<Zeile> zeilen_;
};

} // namespace vardelo::gui
