// Settlement commands: the title proposal, a new settlement, opening one from the list and the
// list of the open settlement's imported files.
#include "vardelo/gui/app/app.hpp"

#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/abrechnungen_dialog.hpp"
#include "vardelo/gui/dialogs/dateien_dialog.hpp"

#include <QDate>

namespace vardelo::gui {

QString App::_vorschlag_titel() const
{
    return _vorschlag_titel(QDate::currentDate());
}

QString App::_vorschlag_titel(const QDate& heute)
{
    return vorschlag_titel(heute);
}

bool App::neu(const std::optional<QString>& vorschlag)
{
    const std::optional<QString> titel =
        eingabe(root, QStringLiteral("Neue Abrechnung"),
                QStringLiteral("Bezeichnung der Abrechnung (z. B. Abrechnungsmonat):"),
                vorschlag.value_or(_vorschlag_titel()));
    if (!titel || titel->trimmed().isEmpty() || _schliesst)
        return false;
    // A second settlement of the same title looks, once open, as if the data had vanished: the
    // user is told which one exists and decides.
    const std::string name = titel->trimmed().toStdString();
    if (const std::optional<AbrechnungUebersicht> a = sitzung_->abrechnung_namens(name)) {
        if (!frage(root, QStringLiteral("Neue Abrechnung"),
                   QStringLiteral("Es gibt bereits eine Abrechnung „%1“ (%2).\n\n"
                                  "Trotzdem eine zweite, leere Abrechnung mit diesem Namen anlegen?")
                       .arg(titel->trimmed(), abrechnung_merkmale(*a)),
                   QStringLiteral("Ja"), QStringLiteral("Nein"), false)
            || _schliesst)
            return false;
    }
    sitzung_->abrechnung_neu(name);
    ansicht = ALLE;
    _anzeigen();
    return true;
}

void App::abrechnung_waehlen()
{
    // Nothing stored yet.
    if (sitzung_->db().abrechnungen().empty()) {
        info(root, QStringLiteral("Abrechnung öffnen"), QStringLiteral("Es gibt noch keine gespeicherten Abrechnungen."));
        return;
    }
    // The list writes renames and deletions at once; it may be gone after the wait. The
    // window behind it shows them at once too: a deleted open settlement leaves it as a start
    // without one does.
    auto* d = new AbrechnungenDialog(root, sitzung_->db(), sitzung_->aid());
    const QPointer<AbrechnungenDialog> dialog(d);
    connect(d, &AbrechnungenDialog::umbenannt, this, [this](qint64 id) {
        if (sitzung_->aid() == id)
            _aktualisieren();
    });
    connect(d, &AbrechnungenDialog::geloescht, this, [this](qint64 id) {
        if (sitzung_->aid() != id)
            return;
        ansicht = ALLE;
        sitzung_->oeffnen(std::nullopt);
        _anzeigen();
    });
    d->zeigen();
    const std::optional<std::int64_t> gewaehlt = dialog ? dialog->gewaehlt() : std::nullopt;
    delete dialog.data();
    if (_schliesst || !_lebt())
        return;
    // Open the chosen one with all its positions in view.
    if (gewaehlt) {
        ansicht = ALLE;
        oeffnen(*gewaehlt);
        return;
    }
    // A renamed or deleted settlement shows in the window (a deleted open one closes).
    _aktualisieren();
}

void App::dateien()
{
    if (!sitzung_->aid())
        return;
    auto* d = new DateienDialog(root, sitzung_->db(), *sitzung_->aid());
    const QPointer<DateienDialog> dialog(d);
    d->zeigen();
    const bool entfernt = dialog && dialog->entfernt();
    delete dialog.data();
    if (entfernt && !_schliesst && _lebt())
        _aktualisieren();
}

} // namespace vardelo::gui
