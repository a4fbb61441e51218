/*
 * Supplies the cells of the dealer list and reads its ticks back as ids. haendler_, haken_ and
 * summen_text_ run in parallel: the constructor fills them in one pass, and index i means the same
 * dealer in each.
 */
#include "vardelo/gui/dialogs/export_haendler_modell.hpp"

#include <algorithm>

namespace vardelo::gui {

ExportHaendlerModell::ExportHaendlerModell(std::vector<ExportHaendler> haendler,
                                           const std::set<std::int64_t>& vorauswahl, QObject* parent)
    : HakenModell({QStringLiteral("Händler"), QStringLiteral("Pos."), QStringLiteral("Auszahlung")},
                  {Anzahl, Auszahlung}, parent),
      haendler_(std::move(haendler))
{
    haken_.reserve(haendler_.size());
    summen_text_.reserve(haendler_.size());
    for (const ExportHaendler& h : haendler_) {
        // An id in vorauswahl that has no row here is simply ignored.
        haken_.push_back(vorauswahl.count(h.id) ? 1 : 0);
        summen_text_.push_back(QString::fromStdString(fmt(h.summe)));
    }
}

QVariant ExportHaendlerModell::data(const QModelIndex& index, int rolle) const
{
    // The row is checked before it indexes the vectors, which do no check of their own.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto zeile = static_cast<std::size_t>(index.row());
    switch (rolle) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Haken:
            return haken_text(index.row());
        case Haendler:
            return haendler_[zeile].name;
        case Anzahl:
            return QString::number(haendler_[zeile].anzahl);
        case Auszahlung:
            return summen_text_[zeile];
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        return ausrichtung(index.column());
    default:
        return {};
    }
}

std::vector<std::int64_t> ExportHaendlerModell::angehakte_ids() const
{
    std::vector<std::int64_t> ids;
    // The order is that of the rows, not of the numbers: ids 7, 3, 9 with ticks 1, 0, 1 give 7, 9.
    for (std::size_t i = 0; i < haendler_.size(); ++i)
        if (haken_[i])
            ids.push_back(haendler_[i].id);
    return ids;
}

} // namespace vardelo::gui
