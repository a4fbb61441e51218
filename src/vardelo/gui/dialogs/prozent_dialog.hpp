// "Auszahlung festlegen": asks for the payout percentage of the selected positions or of one
// commission type, with a live preview of the payout, and whether to remember it as the dealer's
// rule for that type.
//
// The dialog only asks; it stores nothing. The caller computes its inputs from the selection,
// shows it with zeigen() and then stores the rule and applies the percentage itself. The preview
// applies the percentage once to the total in cents (apply_percent), while the positions are
// rounded one by one; hence "ca.".
#pragma once

#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/money.hpp"

#include <cstdint>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vardelo::gui {

// The outcome of the percent dialog.
struct ProzentWahl {
    double prozent = 100.0;
    // Store the percentage as the dealer's rule for the commission type.
    bool als_regel = false;
    // Also overwrite amounts that were set by hand.
    bool auch_manuelle = false;

    bool operator==(const ProzentWahl&) const = default;
};

class ProzentDialog : public Dialog {
    Q_OBJECT
public:
    // haendler: the dealer text ("(Nicht zugeordnet)", "(mehrere)" or a name); provisionsart:
    // the one commission type of the selection, or none; anzahl and summe: number of positions
    // and their provider commissions in cents; vorschlag: the proposed percentage;
    // regel_moeglich: one real dealer and one commission type are involved.
    ProzentDialog(QWidget* master, const std::string& haendler,
                  const std::optional<std::string>& provisionsart, std::int64_t anzahl, Cent summe,
                  double vorschlag, bool regel_moeglich);

    // Shows the dialog with the focus in the percentage field. The result is null when
    // cancelled, else the list (percentage, remember as rule, overwrite hand-set amounts).
    QVariant zeigen();
    // The same outcome, typed; nullopt until "OK" was accepted.
    std::optional<ProzentWahl> wahl() const { return wahl_; }

    // "OK" and Return: accepts a readable percentage, else warns and stays open.
    void ok();

    QLabel* v_text = nullptr;      // the three lines: dealer, commission type or count, sum
    QLineEdit* v_prozent = nullptr;
    QLabel* v_vorschau = nullptr;
    QCheckBox* v_regel = nullptr;  // only when a rule may be remembered
    QCheckBox* v_ueberschreiben = nullptr;

private:
    void vorschau_aktualisieren();

    Cent summe_;
    std::optional<ProzentWahl> wahl_;
};

} // namespace vardelo::gui
