// A flat table model over a list of records: what the dialogs' short lists share. A subclass
// names its columns and says in data() what each cell shows.
#pragma once

#include <QAbstractTableModel>

#include <vector>

namespace vardelo::gui {

template <typename Zeile>
class ZeilenModell : public QAbstractTableModel {
public:
    ZeilenModell(int spalten, QObject* eltern, std::vector<Zeile> zeilen = {})
        : QAbstractTableModel(eltern), spalten_(spalten), zeilen_(std::move(zeilen))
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

    int rowCount(const QModelIndex& eltern = {}) const override
    {
        return eltern.isValid() ? 0 : static_cast<int>(zeilen_.size());
    }
    int columnCount(const QModelIndex& eltern = {}) const override { return eltern.isValid() ? 0 : spalten_; }

protected:
    // The record of a row of this model, null for an invalid index.
    const Zeile* zeile(const QModelIndex& index) const
    {
        if (!index.isValid() || index.row() >= static_cast<int>(zeilen_.size()))
            return nullptr;
        return &zeilen_[static_cast<std::size_t>(index.row())];
    }

    int spalten_;
    std::vector<Zeile> zeilen_;
};

} // namespace vardelo::gui
