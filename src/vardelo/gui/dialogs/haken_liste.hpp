// The dealer list with a tick column that the export, the print and the Gutschriften dialog
// share: the list in its sunken frame (tick, name, count, payout, or the columns of another tick
// model), eight rows high, with "Alle" and "Keine" beneath it. Space flips the ticks of the
// selected rows; a press into the tick column flips that row.
#pragma once

#include "vardelo/gui/dialogs/export_haendler_modell.hpp"

#include <QObject>

#include <QString>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class QBoxLayout;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QTreeView;

namespace vardelo::gui {

class HakenListe : public QObject {
    Q_OBJECT
public:
    // Adds the list and its buttons to `spalte` (a layout of `eltern`); with a settings key the
    // column widths the user gives are remembered.
    HakenListe(QWidget* eltern, QBoxLayout* spalte, std::vector<ExportHaendler> haendler,
               const std::set<std::int64_t>& vorauswahl, const char* merkname);
    // The same over another tick model (owned by the caller), its columns `breiten` pixels wide
    // from the tick column on; the last column takes what is left.
    HakenListe(QWidget* eltern, QBoxLayout* spalte, HakenModell* modell, const std::vector<int>& breiten,
               const char* merkname);

    void alle();
    void keine();
    void auswahl_umschalten();

    // The export's dealers (the first constructor), else null.
    ExportHaendlerModell* modell = nullptr;
    HakenModell* haken_modell = nullptr;
    QTreeView* liste = nullptr;

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
};

// The "Optionen" box that the export and the Gutschriften dialog set under their list, after a
// gap in `spalte`: a grid of label, field and button whose middle column takes the width.
struct Optionen {
    QGroupBox* box;
    QGridLayout* raster;
};
Optionen optionen_box(QWidget* inhalt, QBoxLayout* spalte);

// The box's "Zielordner:" row `zeile`: the folder's field (`ordner`, at least 40 characters wide)
// and "Durchsuchen…" beside it.
QLineEdit* zielordner_zeile(const Optionen& optionen, int zeile, const QString& ordner,
                            std::function<void()> durchsuchen);

} // namespace vardelo::gui
