// "Importierte Dateien": the statement files imported into one settlement, from which the user
// removes a file together with all its positions.
//
// The dialog borrows the caller's Datenbank for its lifetime and removes each confirmed file at
// once. Its outcome is whether any file was removed while it was open: `result` holds that as a
// bool however the dialog is closed ("Schließen", Escape, the close box), entfernt() reads it.
// Store failures are not caught here: they reach the program's error handler and the dialog
// stays open.
#pragma once

#include "vardelo/gui/win95/dialog.hpp"

#include <cstdint>
#include <optional>

namespace vardelo {
class Datenbank;
}

namespace vardelo::gui {

class ListenAnsicht;
class DateienModell;

class DateienDialog : public Dialog {
    Q_OBJECT
public:
    DateienDialog(QWidget* master, vardelo::Datenbank& db, std::int64_t abrechnung_id);
    ~DateienDialog() override;

    // True when at least one file was removed (also after a closing during shutdown).
    bool entfernt() const { return result.toBool(); }

    // "Datei entfernen": asks, then removes the selected file; without a selection nothing.
    void entfernen();
    // "Schließen", Escape and the close box: the result becomes the changed flag.
    void abbrechen() override;

    ListenAnsicht* tabelle() const { return tabelle_; }
    // The id of the selected file, or nullopt.
    std::optional<std::int64_t> gewaehlte_id() const;

private:
    void laden();

    vardelo::Datenbank& db_;
    std::int64_t abrechnung_id_;
    bool geaendert_ = false;
    DateienModell* modell_ = nullptr;
    ListenAnsicht* tabelle_ = nullptr;
};

} // namespace vardelo::gui
