// Undo, redo and the history of a position: Strg+Z and Strg+Y take the open settlement's
// commands back and make them again, one whole command a step, as the store recorded them; the
// menu "Bearbeiten" names the step each would reach; "Verlauf…" shows what happened to one
// position since its import.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/verlauf_dialog.hpp"
#include "vardelo/gui/positionen_modell.hpp"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTreeView>

#include <unordered_map>

namespace vardelo::gui {

void App::rueckgaengig()
{
    schritt_tauschen(true);
}

void App::wiederholen()
{
    schritt_tauschen(false);
}

void App::schritt_tauschen(bool rueck)
{
    if (!aid)
        return;
    // The rows selected now are selected again where they still exist.
    const QStringList zeilen = _auswahl_info().zeilen;
    SchrittErgebnis ergebnis;
    {
        const Sanduhr sanduhr;
        ergebnis = rueck ? db->rueckgaengig(*aid) : db->wiederholen(*aid);
        if (!ergebnis.schritt)
            return;
        if (ergebnis.uebersprungen) {
            _schritte_anzeigen();
        } else if (ergebnis.nur_auszahlungen) {
            // Only payouts changed: the records take them over, the lists are refilled.
            std::unordered_map<std::int64_t, Auszahlung> neu;
            std::vector<std::int64_t> pids;
            for (const SchrittStand& p : ergebnis.positionen) {
                neu.emplace(p.position_id, Auszahlung{p.betrag, p.prozent, p.manuell});
                pids.push_back(p.position_id);
            }
            auszahlung_nachziehen(pids, static_cast<std::int64_t>(pids.size()),
                                  [&neu](const PositionsZeile& p) { return std::optional(neu.at(p.id)); });
        } else {
            // Positions back, moved to other dealers, rules changed: the settlement is read
            // again, once.
            _aktualisieren();
        }
    }
    _auswahl_wiederherstellen(zeilen);
    const QString text = u8(ergebnis.schritt->text);
    if (ergebnis.uebersprungen)
        status->set(QStringLiteral("info"),
                    QStringLiteral(" Übersprungen: „%1“ – die Positionen gibt es nicht mehr").arg(text));
    else
        status->set(QStringLiteral("info"), (rueck ? QStringLiteral(" Rückgängig: %1") : QStringLiteral(" Wiederholt: %1")).arg(text));
}

void App::_schritte_anzeigen()
{
    if (!_aktion_rueckgaengig || !_aktion_wiederholen)
        return;
    const std::optional<SchrittZeile> zurueck = aid ? db->rueckgaengig_schritt(*aid) : std::nullopt;
    const std::optional<SchrittZeile> vor = aid ? db->wiederholen_schritt(*aid) : std::nullopt;
    _aktion_rueckgaengig->setText(zurueck ? QStringLiteral("Rückgängig: %1\tStrg+Z").arg(u8(zurueck->text))
                                          : QStringLiteral("Rückgängig\tStrg+Z"));
    _aktion_rueckgaengig->setEnabled(zurueck.has_value());
    _aktion_wiederholen->setText(vor ? QStringLiteral("Wiederholen: %1\tStrg+Y").arg(u8(vor->text))
                                     : QStringLiteral("Wiederholen\tStrg+Y"));
    _aktion_wiederholen->setEnabled(vor.has_value());
}

void App::verlauf(const std::optional<QString>& iid)
{
    const PositionsZeile* p = nullptr;
    if (iid) {
        p = pmodell->position(zeile_von(*iid));
    } else {
        const std::vector<const PositionsZeile*> auswahl = ausgewaehlte_positionen();
        if (auswahl.size() == 1)
            p = auswahl.front();
    }
    if (!p) {
        info(root, QStringLiteral("Verlauf"), QStringLiteral("Bitte eine einzelne Position auswählen."));
        return;
    }
    // A copy: the list may be refilled while the dialog is open.
    const PositionsZeile position = *p;
    QPointer<VerlaufDialog> dialog =
        new VerlaufDialog(root, position, db->verlauf(position.id), haendler_namen);
    dialog->zeigen();
    delete dialog.data();
}

} // namespace vardelo::gui
