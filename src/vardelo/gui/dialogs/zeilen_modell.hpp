// A flat table model over a list of records: what the dialogs' short lists share. A subclass
// names its columns (their headings go to the constructor, one per column), says what each cell
// shows (anzeige(), or data() itself) and, where a column is not aligned as the view aligns it,
// how (ausrichtung()).
#pragma once

#include <QAbstractTableModel>
#include <QVariant>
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

    // A cell: its text (anzeige()), its column's alignment, the record's id under Qt::UserRole (for
    // records that have one) and what a subclass adds for other roles (rolle_sonst()).
    QVariant data(const QModelIndex& index, int rolle = Qt::DisplayRole) const override
    {
        const Zeile* z = zeile(index);
        if (!z)
            return {};
        switch (rolle) {
        case Qt::DisplayRole:
            return anzeige(*z, index.column());
        case Qt::TextAlignmentRole:
            return ausrichtung(index.column());
        case Qt::UserRole:
            if constexpr (requires { z->id; })
                return QVariant::fromValue<qint64>(z->id);
            return {};
        default:
            return rolle_sonst(*z, rolle);
        }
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
    // What a cell of the record shows (Qt::DisplayRole).
    virtual QVariant anzeige(const Zeile& /*z*/, int /*spalte*/) const { return {}; }
    // The record's cells in any other role.
    virtual QVariant rolle_sonst(const Zeile& /*z*/, int /*rolle*/) const { return {}; }

    std::vector<QString> titel_;
    std::vector<Zeile> zeilen_;
};

} // namespace vardelo::gui
