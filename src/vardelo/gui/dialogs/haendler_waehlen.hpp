// "Händler zuweisen": asks to which active dealer the selected positions are to be fixed, or
// whether they belong to no dealer.
//
// Reads the active dealers once when built; stores nothing. The caller stores the fixed
// assignment of the returned id (UNZUGEORDNET = no dealer, not paid out).
#pragma once

#include "vardelo/gui/win95/dialog.hpp"

#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;

namespace vardelo {
class Datenbank;
}

namespace vardelo::gui {

class HaendlerWaehlen : public Dialog {
    Q_OBJECT
public:
    HaendlerWaehlen(QWidget* master, Datenbank& db, std::int64_t anzahl);

    // Shows the dialog with the focus in the dealer selector. The result is null when
    // cancelled, else the chosen dealer's id as a 64-bit integer (0 for no dealer).
    QVariant zeigen();
    // The same outcome, typed; nullopt until "OK" was accepted.
    std::optional<std::int64_t> haendler_id() const { return gewaehlt_; }

    // "OK" and Return: with nothing chosen warns and stays open.
    void ok();

    // Entries: the active dealers in the store's order, then the entry for no dealer; nothing
    // chosen at the start.
    QComboBox* v_haendler = nullptr;

private:
    std::vector<std::int64_t> ids_;  // one per entry of v_haendler
    std::optional<std::int64_t> gewaehlt_;
};

} // namespace vardelo::gui
