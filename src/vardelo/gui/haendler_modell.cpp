/*
 * Holds one row per dealer and hands it to a Qt view as a flat table that cannot be edited.
 * fuellen() replaces all rows at once; after that the view asks rowCount, columnCount, headerData
 * and data for what it shows. Text, colour, font and tooltip come ready-made from the stored
 * Zeile, with nothing computed here. KennungRolle and zeile_von link a row to its dealer's id in
 * either direction.
 */
#include "vardelo/gui/haendler_modell.hpp"

#include "vardelo/gui/win95/win95.hpp"

namespace vardelo::gui {

HaendlerModell::HaendlerModell(QObject* parent) : QAbstractTableModel(parent) {}

// The swap has to stand between begin and end of the reset, so that views drop their old indexes.
// Selection and current row are lost by it; zeile_von can find the row again by its id.
void HaendlerModell::fuellen(std::vector<Zeile> zeilen)
{
    beginResetModel();
    zeilen_ = std::move(zeilen);
    endResetModel();
}

// Searches from the top and returns the first match, or -1 if the id is not in the list.
int HaendlerModell::zeile_von(std::int64_t id) const
{
    for (std::size_t i = 0; i < zeilen_.size(); ++i)
        if (zeilen_[i].id == id)
            return static_cast<int>(i);
    return -1;
}

int HaendlerModell::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a table.
    return parent.isValid() ? 0 : static_cast<int>(zeilen_.size());
}

int HaendlerModell::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : SPALTEN;
}

QVariant HaendlerModell::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case Name:
            return QStringLiteral("Händler");
        case Anzahl:
            return QStringLiteral("Pos.");
        case Summe:
            return QStringLiteral("Auszahlung");
        case Gutschrift:
            return QStringLiteral("Gutschrift");
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((section == Name || section == Gutschrift ? Qt::AlignLeft : Qt::AlignRight)
                                                 | Qt::AlignVCenter));
    return {};
}

QVariant HaendlerModell::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(zeilen_.size()))
        return {};
    const Zeile& z = zeilen_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Name:
            return z.name;
        case Anzahl:
            return z.anzahl;
        case Summe:
            return z.summe;
        case Gutschrift:
            return z.gutschrift;
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (index.column() == Name || index.column() == Gutschrift ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter));
    case Qt::ForegroundRole:
        // Asked before the row's style, so this column keeps its colour even in a flagged or grey
        // row.
        if (index.column() == Gutschrift)
            return farbe(Rolle::Abgerechnet);
        if (z.stil == Stil::Auffaellig)
            return farbe(Rolle::AuffaelligHinweis);
        return z.stil == Stil::Grau ? QVariant(SHADOW) : QVariant();
    case Qt::ToolTipRole:
        return z.tipp.isEmpty() ? QVariant() : QVariant(z.tipp);
    case Qt::FontRole:
        return z.stil == Stil::Fett ? QVariant(FONT_BOLD()) : QVariant();
    // The same id for each column, as text.
    case KennungRolle:
        return QString::number(z.id);
    default:
        return {};
    }
}

} // namespace vardelo::gui
