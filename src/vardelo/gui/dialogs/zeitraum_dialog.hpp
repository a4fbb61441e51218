// "Leistungszeitraum": the service period of a settlement, which its Gutschriften state, as two
// dates (TT.MM.JJJJ). It starts with the period stored, else with the one proposed from the
// statements' periods, and names that proposal; both fields empty leave the period unset. The
// dialog only asks: its caller stores what it hands back.
#pragma once

#include "vardelo/gui/win95/dialog.hpp"

#include <cstdint>
#include <optional>
#include <string>

class QLineEdit;

namespace vardelo {
class Datenbank;
}

namespace vardelo::gui {

// ISO dates; none: not set.
struct ZeitraumWahl {
    std::optional<std::string> von;
    std::optional<std::string> bis;
};

class ZeitraumDialog : public Dialog {
    Q_OBJECT
public:
    // `titel`: the settlement's; the periods as ISO dates (none: unknown).
    ZeitraumDialog(QWidget* master, const QString& titel, const ZeitraumWahl& gesetzt, const ZeitraumWahl& vorschlag);

    // The period after "OK"; nullopt while open and after cancelling.
    std::optional<ZeitraumWahl> wahl() const { return wahl_; }
    void ok();
    void vorschlag_uebernehmen();

    QLineEdit* v_von = nullptr;
    QLineEdit* v_bis = nullptr;

private:
    ZeitraumWahl vorschlag_;
    std::optional<ZeitraumWahl> wahl_;
};

// Shows the dialog for the settlement `abrechnung_id`, with the proposal from its positions, and
// stores what the user confirms (Datenbank::leistungszeitraum_setzen; a refused period is said
// and asked again). True when a period was stored.
bool leistungszeitraum_bearbeiten(QWidget* master, Datenbank& db, std::int64_t abrechnung_id);

// "01.10.2026 – 31.10.2026"; one date when both are the same; empty when none is set.
QString zeitraum_text(const std::optional<std::string>& von, const std::optional<std::string>& bis);

} // namespace vardelo::gui
