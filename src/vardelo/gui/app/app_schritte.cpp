// Undo, redo and the history of a position: Strg+Z and Strg+Y take the open settlement's
// commands back and make them again, one whole command a step, as the store recorded them; the
// menu "Bearbeiten" names the step each would reach; "Verlauf…" shows what happened to one
// position since its import.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/app/befehle.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/verlauf_dialog.hpp"
#include "vardelo/gui/positionen_modell.hpp"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTreeView>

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
    if (!sitzung_->aid())
        return;
    // The rows selected now are selected again where they still exist.
    const QStringList zeilen = _auswahl_info().zeilen;
    SchrittTausch ergebnis;
    {
        const Sanduhr sanduhr;
        ergebnis = rueck ? sitzung_->rueckgaengig() : sitzung_->wiederholen();
        if (!ergebnis.schritt)
            return;
        if (ergebnis.uebersprungen)
            _schritte_anzeigen();
        else
            _anwenden(ergebnis.aenderung);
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
    const std::optional<std::int64_t> aid = sitzung_->aid();
    const Datenbank& db = sitzung_->db();
    const std::optional<SchrittZeile> zurueck = aid ? db.rueckgaengig_schritt(*aid) : std::nullopt;
    const std::optional<SchrittZeile> vor = aid ? db.wiederholen_schritt(*aid) : std::nullopt;
    _aktion_rueckgaengig->setText(befehl_von("rueckgaengig")->menuetext(zurueck ? u8(zurueck->text) : QString()));
    _aktion_rueckgaengig->setEnabled(zurueck.has_value());
    _aktion_wiederholen->setText(befehl_von("wiederholen")->menuetext(vor ? u8(vor->text) : QString()));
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
    QString ursprung;
    if (const StornoUrsprung* u = position.ursprung_id ? sitzung_->ursprung(position.id) : nullptr)
        ursprung = u8(ursprung_text(*u));
    else if (storno_ohne_ursprung(position))
        ursprung = u8(ohne_ursprung_text(position));
    QPointer<VerlaufDialog> dialog = new VerlaufDialog(root, position, sitzung_->db().verlauf(position.id),
                                                       sitzung_->haendler_namen(), ursprung);
    dialog->zeigen();
    delete dialog.data();
}

} // namespace vardelo::gui
