// The dealer list of the export dialog: one row per dealer with positions in the open
// settlement, in the order the export command hands them over, each with its tick.
//
// The model owns its records and ticks; ticking never touches the view's selection, and the
// selection never touches a tick. Money and counts are formatted once, when the list is built.
#pragma once

#include "vardelo/gui/dialogs/haken_modell.hpp"
#include "vardelo/money.hpp"
#include "vardelo/sitzung/export_haendler.hpp"

#include <QString>

#include <cstdint>
#include <set>
#include <vector>

namespace vardelo::gui {

// One dealer of the export list: the session's (id, name, number of positions, payout sum).
using vardelo::ExportHaendler;

class ExportHaendlerModell : public HakenModell {
    Q_OBJECT
public:
    enum Spalte { Haken, Haendler, Anzahl, Auszahlung, SPALTEN };

    ExportHaendlerModell(std::vector<ExportHaendler> haendler, const std::set<std::int64_t>& vorauswahl,
                         QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int rolle = Qt::DisplayRole) const override;

    // The ids of the ticked dealers, in list order.
    std::vector<std::int64_t> angehakte_ids() const;
    const ExportHaendler& haendler(int zeile) const { return haendler_.at(static_cast<std::size_t>(zeile)); }

private:
    std::vector<ExportHaendler> haendler_;
    std::vector<QString> summen_text_;
};

} // namespace vardelo::gui
