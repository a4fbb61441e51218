// A later start of the program: it hands over its statement files and ends, the running window
// comes to the front and imports them with its own import command.
#include "vardelo/gui/app/app.hpp"

#include "vardelo/gui/win95/win95.hpp"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace vardelo::gui {

namespace {

// How often the handed-over import looks again whether the window is free.
constexpr int NOCHMAL_MS = 200;

QString wartet_text(qsizetype anzahl)
{
    return QStringLiteral(" %1 Datei(en) aus einem weiteren Programmstart werden importiert, sobald der offene "
                          "Dialog geschlossen ist")
        .arg(anzahl);
}

} // namespace

void App::nach_vorn()
{
    if (!_lebt())
        return;
    // Out of the taskbar first; a maximised window stays maximised.
    if (root->isMinimized())
        root->setWindowState((root->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    root->show();
    root->raise();
    root->activateWindow();
    // A dialog waiting for an answer is what the user has to see.
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
    }
}

void App::fremdstart(const QStringList& dateien)
{
    if (_schliesst || _beendet || !_lebt())
        return;
    nach_vorn();
    if (dateien.isEmpty())
        return;
    start_dateien << dateien;
    // A waiting import takes these with the others.
    if (fremdimport_wartet_)
        status->set(QStringLiteral("info"), wartet_text(start_dateien.size()));
    else
        fremdimport_anstossen();
}

void App::fremdimport_anstossen()
{
    if (_schliesst || _beendet || start_dateien.isEmpty()) {
        fremdimport_wartet_ = false;
        return;
    }
    // Not into a running import, an open dialog or a command that waits for the user: the files
    // wait, and the user sees why.
    const bool belegt = _import_laeuft || !_laufende_befehle.empty() || QApplication::activeModalWidget()
                        || QApplication::activePopupWidget();
    if (belegt) {
        if (!fremdimport_wartet_)
            status->set(QStringLiteral("info"), wartet_text(start_dateien.size()));
        fremdimport_wartet_ = true;
        QTimer::singleShot(NOCHMAL_MS, this, [this] { fremdimport_anstossen(); });
        return;
    }
    fremdimport_wartet_ = false;
    befehl_ausfuehren("start_import");
}

} // namespace vardelo::gui
