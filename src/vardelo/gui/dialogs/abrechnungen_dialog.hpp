// "Abrechnung öffnen": the list of all stored settlements with their service period and how far
// they are settled ("offen", "teilweise abgerechnet (3 von 5)", "abgerechnet"), from which the
// user opens, renames or deletes one, or sets its service period. Titles need not be unique: the list and the delete question name each one's
// positions and creation time, so that equal titles can be told apart.
//
// The dialog borrows the caller's Datenbank for its lifetime and writes through it at once on
// each confirmed rename or delete; nothing waits for the closing. Its outcome is the last action
// (open, rename, delete) with the settlement's id: `result` holds it as the list
// {"oeffnen"|"geaendert"|"geloescht", id}, aktion() as a typed value. "Abbrechen", Escape and
// the close box keep the outcome of earlier renames and deletes; each stored rename or delete is
// also announced at once (umbenannt, geloescht), for a window that shows the settlement behind
// the list. Store failures are not caught here: they reach the program's error handler and the
// dialog stays open.
#pragma once

#include "vardelo/gui/win95/dialog.hpp"

#include <cstdint>
#include <optional>

namespace vardelo {
class Datenbank;
struct AbrechnungUebersicht;
}

namespace vardelo::gui {

class ListenAnsicht;
class AbrechnungenModell;

// What tells a settlement from another of the same title: "3 Positionen, angelegt am
// 05.10.2026 um 14:03 Uhr" (just the positions when the creation time is unreadable).
QString abrechnung_merkmale(const vardelo::AbrechnungUebersicht& abrechnung);

class AbrechnungenDialog : public Dialog {
    Q_OBJECT
public:
    enum class Art { oeffnen, geaendert, geloescht };
    struct Aktion {
        Art art;
        std::int64_t id;
        bool operator==(const Aktion&) const = default;
    };

    // offene_id: the settlement open in the main window; its row is selected at the start.
    AbrechnungenDialog(QWidget* master, vardelo::Datenbank& db, std::optional<std::int64_t> offene_id);
    ~AbrechnungenDialog() override;

    // The last action, or nullopt when nothing was done.
    std::optional<Aktion> aktion() const;
    // The settlement to open: the id when the user chose "Öffnen", else nullopt.
    std::optional<std::int64_t> gewaehlt() const;

    // The buttons' operations; without a selected row they do nothing.
    void oeffnen();
    void umbenennen();
    void loeschen();
    // "Leistungszeitraum…": the period, proposed from the statements, stored at once.
    void zeitraum_aendern();
    // "Abbrechen", Escape and the close box: close, keeping the outcome.
    void abbrechen() override;

    ListenAnsicht* tabelle() const { return tabelle_; }
    // The id of the selected row, or nullopt.
    std::optional<std::int64_t> gewaehlte_id() const;

signals:
    // Sent right after the store has renamed or deleted the settlement (umbenannt also for a
    // changed service period); the list stays open.
    void umbenannt(qint64 id);
    void geloescht(qint64 id);

private:
    // The settlement of the selected row, or nullopt.
    std::optional<AbrechnungUebersicht> auswahl() const;
    void laden(std::optional<std::int64_t> waehlen);
    void setzen(Art art, std::int64_t id);

    vardelo::Datenbank& db_;
    AbrechnungenModell* modell_ = nullptr;
    ListenAnsicht* tabelle_ = nullptr;
};

} // namespace vardelo::gui
