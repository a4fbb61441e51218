// The two safety nets of the main window: the error handler that logs an escaped error to
// fehler.log and tells the user, and the shutdown that closes every open window first.
#include "vardelo/gui/app/app.hpp"

#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/win95/rahmen.hpp"
#include "vardelo/pfad.hpp"

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <fstream>

namespace vardelo::gui {

namespace {

// Started, not waited for; false when the file manager cannot be started at all.
bool system_ordner_zeigen(const QString& pfad)
{
#if defined(_WIN32)
    return QDesktopServices::openUrl(QUrl::fromLocalFile(pfad));
#elif defined(__APPLE__)
    return QProcess::startDetached(QStringLiteral("open"), {pfad});
#else
    return QProcess::startDetached(QStringLiteral("xdg-open"), {pfad});
#endif
}

// Depth first below `widget`: every visible top-level window, an owner before what it owns.
void fenster_sammeln(QWidget* widget, std::vector<QWidget*>& liste)
{
    for (QObject* kind : widget->children()) {
        auto* w = qobject_cast<QWidget*>(kind);
        if (!w)
            continue;
        if (w->isWindow() && w->isVisible())
            liste.push_back(w);
        fenster_sammeln(w, liste);
    }
}

} // namespace

std::filesystem::path App::fehlerlog_pfad()
{
    return app_dir() / "fehler.log";
}

void App::_fehler_handler(const Fehlerbericht& bericht)
{
    // Another writer came first: no fault of the program, nothing to log.
    if (_fremd_geaendert(bericht))
        return;
    // A change to settled positions refused by the store: no fault either.
    if (_abgerechnet_abgelehnt(bericht))
        return;
    // One record appended; a log that cannot be written is skipped silently.
    std::filesystem::path log;
    try {
        log = fehlerlog_pfad();
        std::ofstream datei(log, std::ios::binary | std::ios::app);
        const QString eintrag = QStringLiteral("--- %1 Vardelo\n").arg(QDate::currentDate().toString(Qt::ISODate))
                                + bericht.verlauf + bericht.art + QStringLiteral(": ") + bericht.meldung
                                + QStringLiteral("\n\n");
        datei << eintrag.toStdString();
    } catch (const std::exception&) {
        // No log is better than a second error while reporting the first.
    }
    // A full disk, a write-protected medium: said as such, with what is kept.
    if (_maschinenfehler(bericht))
        return;
    // While shutting down the error is only logged.
    if (_schliesst || _beendet || !_lebt())
        return;
    // Tell the user; the program goes on.
    fehler(root, QStringLiteral("Allgemeine Schutzverletzung"),
           QStringLiteral("Im Programm ist ein Fehler aufgetreten:\n\n%1\n\nDetails stehen in %2")
               .arg(bericht.meldung, QString::fromStdString(utf8_aus_pfad(log))));
}

bool App::_lebt() const
{
    return !root.isNull();
}

std::vector<QWidget*> App::_offene_fenster() const
{
    std::vector<QWidget*> liste;
    if (_lebt())
        fenster_sammeln(root, liste);
    return liste;
}

void App::beenden()
{
    // Done already, or the window is gone.
    if (_beendet || !_lebt())
        return;
    // From now on no dialog opens and the guidance stops.
    _schliesst = true;
    root->setProperty(SCHLIESST_MARKE, true);
    // The tour ends and gives back the window.
    if (_rundgang)
        QMetaObject::invokeMethod(_rundgang, "beenden", Qt::DirectConnection);
    // An open amount editor goes without saving.
    if (_edit) {
        QLineEdit* editor = _edit;
        _edit = nullptr;
        editor->hide();
        editor->deleteLater();
    }
    // Close the innermost windows first; whoever waited for them goes on as after a cancel.
    // Come back when they have gone.
    const std::vector<QWidget*> offen = _offene_fenster();
    if (!offen.empty()) {
        for (auto it = offen.rbegin(); it != offen.rend(); ++it) {
            const QPointer<QWidget> fenster(*it);
            if (!fenster)
                continue;
            if (auto* dialog = qobject_cast<Dialog*>(fenster.data())) {
                // Not abbrechen(): a dialog's own cancel may ask a question first.
                dialog->result = QVariant();
                dialog->destroy();
            } else {
                fenster->close();
            }
        }
        QTimer::singleShot(30, this, [this] { beenden(); });
        return;
    }
    // Closed: keep size and place for the next start.
    _beendet = true;
    try {
        settings["fenster"] = rahmen->normale_geometrie().toStdString();
        settings["maximiert"] = rahmen->klassisch ? rahmen->maximiert() : root->isMaximized();
        spalten_merken();
        _letzte_abrechnung_merken();
        save(settings);
    } catch (const std::exception&) {
        // The geometry is a convenience; the program ends in any case.
    }
    // Database closed, window gone, event loop ends.
    sitzung_->db().close();
    root->close();
    root->deleteLater();
}

void App::_oeffne_datei(const std::filesystem::path& datei)
{
    _system_oeffnen(datei, QStringLiteral("Datei öffnen"),
                    QStringLiteral("Für die Datei wurde kein Anzeigeprogramm gefunden:\n%1\n\nBitte die Datei von "
                                   "Hand öffnen."));
}

void App::_oeffne_ordner(const std::filesystem::path& ordner)
{
    _system_oeffnen(ordner, QStringLiteral("Ordner öffnen"),
                    QStringLiteral("Der Ordner konnte nicht im Dateimanager geöffnet werden:\n%1\n\n"
                                   "Die Dateien liegen dort; bitte den Ordner von Hand öffnen."));
}

void App::_system_oeffnen(const std::filesystem::path& ziel, const QString& titel, const QString& meldung)
{
    const QString pfad = QDir::fromNativeSeparators(QString::fromStdString(utf8_aus_pfad(ziel)));
    if (hooks_.ordner_zeigen ? hooks_.ordner_zeigen(pfad) : system_ordner_zeigen(pfad))
        return;
    // The user asked for it and waits for a window: that none comes is said, and where to look.
    if (!_schliesst)
        warnung(root, titel, meldung.arg(QDir::toNativeSeparators(pfad)));
}

} // namespace vardelo::gui
