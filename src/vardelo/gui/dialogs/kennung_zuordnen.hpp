// "Kennung zuordnen": gives an identifier that no dealer holds to a new dealer or to an existing
// one.
//
// For a new dealer the dialog only answers (the caller opens the dealer management with the
// identifier prefilled). For an existing dealer it stores the identifier itself, through
// Datenbank::haendler_speichern (one transaction), before it closes; an identifier the store
// refuses is shown in an error box and the dialog stays open. Other store failures propagate.
#pragma once

#include "vardelo/gui/win95/dialog.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QRadioButton;

namespace vardelo {
class Datenbank;
struct Kennung;
}

namespace vardelo::gui {

// The outcome of the identifier assignment.
struct KennungZiel {
    enum class Art { Neu, Alt };
    Art art = Art::Neu;
    // The existing dealer that now holds the identifier; only with Art::Alt.
    std::optional<std::int64_t> haendler_id;

    bool operator==(const KennungZiel&) const = default;
};

class KennungZuordnen : public Dialog {
    Q_OBJECT
public:
    // Stores the identifier for the chosen dealer; throws UngueltigerWert when it is refused.
    using Speichern = std::function<void(std::int64_t haendler_id, const Kennung& kennung)>;

    // anbieter: provider key ("freenet", "vodafone"); kennung: the identifier. Without
    // `speichern` the dialog stores through Datenbank::kennung_hinzufuegen itself.
    KennungZuordnen(QWidget* master, Datenbank& db, const std::string& anbieter,
                    const std::string& kennung, Speichern speichern = {});

    // zeigen() is the base's: null when cancelled, else the list ("neu", null) or
    // ("alt", dealer id as a 64-bit integer).
    // The same outcome, typed; nullopt until "OK" was accepted.
    std::optional<KennungZiel> ziel() const { return ziel_; }

    // "OK": a new dealer answers at once; an existing one gets the identifier stored first.
    void ok();

    QLabel* v_text = nullptr;
    QRadioButton* v_neu = nullptr;
    // Only when at least one dealer is stored; otherwise null.
    QRadioButton* v_alt = nullptr;
    QComboBox* v_haendler = nullptr;  // all dealers, active or not; nothing chosen at the start

private:
    Datenbank& db_;
    Speichern speichern_;
    std::string anbieter_;
    std::string kennung_;
    std::vector<std::int64_t> ids_;  // one per entry of v_haendler
    std::optional<KennungZiel> ziel_;
};

} // namespace vardelo::gui
