/*
 * Keeps one tick per row of a Qt table model and tells the views when ticks change. The length of
 * haken_ is the row count, so a subclass that fills it also sets the number of rows. umschalten()
 * and alle_setzen() change ticks, asking ankreuzbar() before setting one, and report through
 * haken_geaendert(). The cells themselves come from the subclass's data(), for which haken_text()
 * and ausrichtung() are provided.
 */
#include "vardelo/gui/dialogs/haken_modell.hpp"

#include <algorithm>

namespace vardelo::gui {

HakenModell::HakenModell(std::vector<QString> titel, std::set<int> rechts, QObject* eltern)
    : QAbstractTableModel(eltern), rechts_(std::move(rechts))
{
    titel_.reserve(titel.size() + 1);
    // The empty heading of the tick column goes first, so that a position in titel_ equals the
    // column number. The first heading passed in is therefore column 1, and rechts counts the same
    // way.
    titel_.emplace_back();
    for (QString& t : titel)
        titel_.push_back(std::move(t));
}

int HakenModell::rowCount(const QModelIndex& eltern) const
{
    return eltern.isValid() ? 0 : static_cast<int>(haken_.size());
}

int HakenModell::columnCount(const QModelIndex& eltern) const
{
    return eltern.isValid() ? 0 : static_cast<int>(titel_.size());
}

QVariant HakenModell::headerData(int abschnitt, Qt::Orientation richtung, int rolle) const
{
    if (richtung != Qt::Horizontal)
        return {};
    if (rolle == Qt::DisplayRole)
        return abschnitt >= 0 && abschnitt < columnCount() ? titel_[static_cast<std::size_t>(abschnitt)] : QString();
    if (rolle == Qt::TextAlignmentRole)
        return ausrichtung(abschnitt);
    return {};
}

QVariant HakenModell::ausrichtung(int spalte) const
{
    if (spalte == HAKEN)
        return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
    if (rechts_.count(spalte))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
}

bool HakenModell::angehakt(int zeile) const
{
    return zeile >= 0 && zeile < static_cast<int>(haken_.size()) && haken_[static_cast<std::size_t>(zeile)];
}

bool HakenModell::ankreuzbar(int) const
{
    return true;
}

void HakenModell::umschalten(const std::vector<int>& zeilen)
{
    // A row listed twice is flipped twice and ends as it began. Rows are reported one by one since
    // they need not be adjacent.
    for (const int zeile : zeilen) {
        if (zeile < 0 || zeile >= static_cast<int>(haken_.size()) || !ankreuzbar(zeile))
            continue;
        char& haken = haken_[static_cast<std::size_t>(zeile)];
        haken = haken ? 0 : 1;
        haken_geaendert(zeile, zeile);
    }
}

void HakenModell::alle_setzen(bool an)
{
    for (std::size_t i = 0; i < haken_.size(); ++i)
        haken_[i] = an && ankreuzbar(static_cast<int>(i)) ? 1 : 0;
    // Without rows the range would run from 0 to -1, so no change is reported.
    if (!haken_.empty())
        haken_geaendert(0, static_cast<int>(haken_.size()) - 1);
}

QString HakenModell::haken_text(int zeile) const
{
    return angehakt(zeile) ? QStringLiteral("[x]") : QStringLiteral("[ ]");
}

void HakenModell::haken_geaendert(int von, int bis)
{
    emit dataChanged(index(von, HAKEN), index(bis, HAKEN), {Qt::DisplayRole});
}

} // namespace vardelo::gui
