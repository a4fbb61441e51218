// "Abrechnung drucken": the user ticks the dealers whose statements are to be printed.
//
// The dialog only asks; the print command builds the statements and shows the print preview.
// Ticking works as in the export dialog: a click into the tick column, Space on the selected
// rows, "Alle" and "Keine".
#pragma once

#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/export_haendler_modell.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

class QTreeView;

namespace vardelo::gui {

class HakenListe;

class DruckDialog : public Dialog {
    Q_OBJECT
public:
    // `haendler` in the order to show; ids in `vorauswahl` start ticked.
    DruckDialog(QWidget* master, std::vector<ExportHaendler> haendler, const std::set<std::int64_t>& vorauswahl);

    // The ticked dealer ids in list order after "Drucken…"; nullopt while open and after cancelling.
    std::optional<std::vector<std::int64_t>> ids() const;

    void alle();
    void keine();
    void drucken();
    void auswahl_umschalten();

    ExportHaendlerModell* modell() const;
    QTreeView* liste() const;

private:
    HakenListe* haken_ = nullptr;
};

} // namespace vardelo::gui
