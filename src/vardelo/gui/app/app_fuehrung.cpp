// Guidance commands: the setup wizard, the guided tour and the tip of the day.
#include "vardelo/gui/app/app.hpp"

#include "vardelo/gui/assistent/einrichtungsassistent.hpp"
#include "vardelo/gui/assistent/rundgang.hpp"
#include "vardelo/gui/assistent/tipp_des_tages.hpp"
#include "vardelo/gui/win95/rahmen.hpp"

#include <QTimer>

namespace vardelo::gui {

// Runs the setup wizard and then acts on its result in a fixed order: done flag saved, view
// refreshed, settlement created, import started, tour scheduled. Without a result it stops after
// the refresh.
void App::assistent()
{
    // The wizard may outlive a shutdown: created with new, deleted after its wait.
    auto* d = new Einrichtungsassistent(assistent_umgebung());
    // Turns null when the dialog object is destroyed, so a wizard that is deleted while it is
    // being shown is neither read nor deleted again below.
    const QPointer<Einrichtungsassistent> dialog(d);
    d->zeigen();
    // Copied out by value before the delete; a dialog that has gone counts as one without a
    // result.
    const std::optional<AssistentErgebnis> ergebnis = dialog ? dialog->ergebnis() : std::nullopt;
    delete dialog.data();
    // Closing down: nothing more.
    if (_schliesst || !_lebt())
        return;
    // Finished or cancelled, it does not greet again.
    settings["assistent_erledigt"] = true;
    // Written before the result is looked at, so the flag lasts even if creating the settlement or
    // the import below fails.
    save(settings);
    // Needed after a cancel too: the wizard was handed the settings and a way to switch the
    // database, and may have used either.
    _aktualisieren();
    if (!ergebnis)
        return;
    // The first settlement, with its files.
    if (!ergebnis->titel.isEmpty()) {
        // An empty title means no settlement and no import either, since the chosen files are
        // looked at only in this branch.
        sitzung_->abrechnung_neu(ergebnis->titel.toStdString());
        // The view can hold the id of a single dealer; a choice left from the settlement before is
        // dropped ahead of the redraw.
        ansicht = ALLE;
        _anzeigen();
        if (!ergebnis->dateien.isEmpty()) {
            // The command takes no file argument here, so the list has to be in the member before
            // it runs.
            start_dateien = ergebnis->dateien;
            befehl_ausfuehren("start_import");
        }
    }
    // The tour, once the window has settled.
    if (ergebnis->rundgang && !_schliesst)
        QTimer::singleShot(200, this, [this] { befehl_ausfuehren("rundgang"); });
}

AssistentUmgebung App::assistent_umgebung()
{
    // Settings and icons go in by address, so the wizard works on the objects of App itself. The
    // database comes through a call instead of a stored reference: asked again after
    // db_wechseln(), it gives the one the session uses then.
    return AssistentUmgebung{
        .eltern = root,
        .einstellungen = &settings,
        .datenbank = [this]() -> Datenbank& { return sitzung_->db(); },
        .db_wechseln = [this](const std::optional<std::filesystem::path>& pfad) { db_wechseln(pfad); },
        .icons = &icons,
    };
}

// Builds the steps as pairs of a widget and its text, looked up afresh on each call, and hands
// them to a new tour.
void App::rundgang()
{
    // After the wizard this is asked for with a delay of 200 ms, and the window may have begun to
    // close by then.
    if (_schliesst || !_lebt())
        return;
    // A tour still running makes way for the new one.
    if (_rundgang)
        QMetaObject::invokeMethod(_rundgang, "beenden", Qt::DirectConnection);
    // The welcome points at the title bar if the classic frame has one, else at the menu bar. The
    // casts give both branches the same pointer type.
    QWidget* kopf = rahmen->klassisch && rahmen->titelleiste ? static_cast<QWidget*>(rahmen->titelleiste)
                                                             : static_cast<QWidget*>(menueleiste);
    std::vector<RundgangSchritt> schritte;
    schritte.emplace_back(kopf, QStringLiteral("Willkommen zum Rundgang!"),
                          QStringLiteral("In ein paar Schritten sehen Sie, wo Sie was finden.\n\n"
                                         "Weiter geht es mit „Weiter >“ oder der Eingabetaste, beenden können Sie "
                                         "jederzeit mit Esc."));
    schritte.emplace_back(werkzeugknopf("haendler"), QStringLiteral("Händler"),
                          QStringLiteral("Hier legen Sie Ihre Unterhändler an: Name, Auszahlung in % und woran ihre "
                                         "Positionen erkannt werden (freenet-Unterhändlernummer, Vodafone-VO-Nr. "
                                         "oder Kundenname in GROSSBUCHSTABEN)."));
    schritte.emplace_back(werkzeugknopf("neu"), QStringLiteral("Neue Abrechnung"),
                          QStringLiteral("Für jeden Abrechnungszeitraum – meist ein Monat – legen Sie eine neue "
                                         "Abrechnung an. Mit „Öffnen“ holen Sie frühere Abrechnungen wieder hervor."));
    schritte.emplace_back(werkzeugknopf("importieren"), QStringLiteral("Dateien importieren"),
                          QStringLiteral("Wählen Sie die CSV- und Excel-Dateien von freenet und Vodafone – gerne "
                                         "mehrere auf einmal. Das Programm erkennt das Format selbst und warnt bei "
                                         "doppelt importierten Dateien."));
    schritte.emplace_back(f_h, QStringLiteral("Händlerliste"),
                          QStringLiteral("Links sehen Sie jeden Händler mit Anzahl der Positionen und "
                                         "Auszahlungssumme.\n\n„(Nicht zugeordnet)“ ist alles, was keinem "
                                         "Unterhändler gehört – meist Ihre eigene Filiale. Das wird nicht "
                                         "exportiert."));
    schritte.emplace_back(f_p, QStringLiteral("Positionen prüfen"),
                          QStringLiteral("Rechts stehen die Positionen des gewählten Händlers, gruppiert nach "
                                         "Provisionsart.\n\n• Doppelklick auf eine Position: Betrag frei ändern\n"
                                         "• Rechtsklick: Auszahlung 0 €, Händler zuweisen, …\n"
                                         "• Blau = von Hand geändert, Rot = durch Prozent-Regel geändert"));
    schritte.emplace_back(b_prozent, QStringLiteral("Auszahlung in Prozent"),
                          QStringLiteral("Graue Gruppenzeile (Provisionsart) markieren und hier klicken – z. B. 80 % "
                                         "für den Sonderbonus. Mit „Als Standard merken“ gilt das auch in den "
                                         "nächsten Monaten automatisch."));
    schritte.emplace_back(werkzeugknopf("exportieren"), QStringLiteral("Exportieren"),
                          QStringLiteral("Zum Schluss erstellt „Export“ für jeden Händler eine Excel-Datei im "
                                         "gewohnten Abrechnungsformat."));
    schritte.emplace_back(status, QStringLiteral("Summen"),
                          QStringLiteral("Unten sehen Sie immer die Summe der angezeigten bzw. markierten Positionen: "
                                         "Provision laut Anbieter und Ihre Auszahlung."));
    schritte.emplace_back(_suchrahmen, QStringLiteral("Suchen"),
                          QStringLiteral("Rufnummer, Name oder Tarif eingeben – die Liste filtert sofort. "
                                         "Tastenkürzel: Strg+F."));
    schritte.emplace_back(menueleiste->knopf(QStringLiteral("?")), QStringLiteral("Das war's!"),
                          QStringLiteral("Diesen Rundgang, den Einrichtungs-Assistenten und die Tipps finden Sie "
                                         "jederzeit hier im Menü „?“.\n\nViel Erfolg mit dem Vardelo!"));
    // Remembered because beenden() and the next call of this method end a running tour through
    // this member, calling its "beenden" by name. The steps are moved, so the local list is not to
    // be used afterwards.
    _rundgang = new Rundgang(root, std::move(schritte), this);
    _rundgang->setObjectName(QStringLiteral("rundgang"));
}

// Follows the pattern of assistent(): show, delete if still there, then save. The save is left out
// once beenden() has finished, which has dealt with the settings itself.
void App::tipp_des_tages()
{
    auto* d = new TippDesTages(root, settings);
    const QPointer<TippDesTages> dialog(d);
    d->zeigen();
    delete dialog.data();
    // The counter and the start flag last beyond this run.
    if (!_beendet)
        save(settings);
}

} // namespace vardelo::gui
