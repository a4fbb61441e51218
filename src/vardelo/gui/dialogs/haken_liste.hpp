// The dealer list with a tick column that the export and the print dialog share: the list in its
// sunken frame (tick, name, count, payout), eight rows high, with "Alle" and "Keine" beneath it.
// Space flips the ticks of the selected rows; a press into the tick column flips that row.
#pragma once

#include "vardelo/gui/dialogs/export_haendler_modell.hpp"

#include <QObject>

#include <cstdint>
#include <set>
#include <vector>

class QBoxLayout;
class QTreeView;

namespace vardelo::gui {

class HakenListe : public QObject {
    Q_OBJECT
public:
    // Adds the list and its buttons to `spalte` (a layout of `eltern`); with a settings key the
    // column widths the user gives are remembered.
    HakenListe(QWidget* eltern, QBoxLayout* spalte, std::vector<ExportHaendler> haendler,
               const std::set<std::int64_t>& vorauswahl, const char* merkname);

    void alle();
    void keine();
    void auswahl_umschalten();

    ExportHaendlerModell* modell = nullptr;
    QTreeView* liste = nullptr;

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
};

} // namespace vardelo::gui
