// The window library's entry: the main window, or the self-check with "--selbsttest".

#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "vardelo/config.hpp"
#include "vardelo/gui/anwendung.hpp"
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"
#include "vardelo/selbsttest/selbsttest.hpp"
#include "vardelo/start/fenster.hpp"
#include "vardelo/start/instanz.hpp"

#ifndef _WIN32
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
// SIGTERM (logout, system shutdown, `kill`) is a close request like the window's: the handler
// only writes a byte, the event loop then runs the ordinary shutdown.
int signal_paar[2] = {-1, -1};

void bei_sigterm(int)
{
    const char zeichen = 1;
    [[maybe_unused]] const auto n = ::write(signal_paar[0], &zeichen, 1);
}

void sigterm_als_schliessen(vardelo::gui::App* app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_paar) != 0)
        return;
    auto* melder = new QSocketNotifier(signal_paar[1], QSocketNotifier::Read, app);
    QObject::connect(melder, &QSocketNotifier::activated, app, [app] {
        char zeichen;
        [[maybe_unused]] const auto n = ::read(signal_paar[1], &zeichen, 1);
        app->beenden();
    });
    struct sigaction aktion {};
    aktion.sa_handler = bei_sigterm;
    sigemptyset(&aktion.sa_mask);
    aktion.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &aktion, nullptr);
}
#endif

// A running window holds the application folder but did not take the files in time.
void keine_antwort(qint64 pid, bool mit_dateien, bool gesendet)
{
    const QString wer = pid > 0 ? QStringLiteral(" (Prozess %1)").arg(pid) : QString();
    QString text = QStringLiteral("Vardelo läuft bereits mit diesem Anwendungsordner%1, antwortet aber nicht.").arg(wer);
    if (mit_dateien && gesendet)
        text += QStringLiteral("\n\nDie Dateien sind übergeben, aber nicht bestätigt. Falls sie nicht gleich "
                               "importiert werden, bitte im laufenden Vardelo „Dateien importieren…“ wählen.");
    else if (mit_dateien)
        text += QStringLiteral("\n\nDie Dateien wurden nicht übergeben; bitte im laufenden Vardelo „Dateien "
                               "importieren…“ wählen.");
    text += QStringLiteral("\n\nBitte das laufende Vardelo-Fenster nach vorn holen; reagiert es nicht mehr, dort "
                           "beenden und Vardelo neu starten.");
    vardelo::gui::fehler(nullptr, QStringLiteral("Vardelo"), text);
}

// The window: application, main window, App, and the event loop until shutdown.
int fenster(int argc, char** argv, const std::vector<std::string>& args)
{
    vardelo::plattform::dpi_bewusst();
    vardelo::gui::Anwendung anwendung(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(vardelo::FENSTERKLASSE));
    vardelo::gui::deutsch_laden(anwendung);

    // Files named on the command line, in their order; only those that exist.
    QStringList dateien;
    for (const std::string& arg : args) {
        const QString pfad = QString::fromStdString(arg);
        if (QFileInfo::exists(pfad))
            dateien << QDir::cleanPath(QFileInfo(pfad).absoluteFilePath());
    }

    // One window per application folder: a later start hands its files to the running one.
    std::optional<vardelo::Instanz> instanz;
    try {
        instanz.emplace(vardelo::app_dir());
    } catch (const std::filesystem::filesystem_error&) {
        // No application folder: the window says so when it opens its database.
    }
    if (instanz) {
        switch (instanz->anmelden(dateien)) {
        case vardelo::Instanz::Rolle::Erste:
            break;
        case vardelo::Instanz::Rolle::Uebergeben:
            return 0;
        case vardelo::Instanz::Rolle::KeineAntwort:
            keine_antwort(instanz->andere_pid(), !dateien.isEmpty(), instanz->gesendet());
            return 1;
        }
    }

    auto* root = new QWidget;
    root->setObjectName(QString::fromLatin1(vardelo::FENSTERKLASSE));
    vardelo::gui::App* app = nullptr;
    try {
        app = new vardelo::gui::App(root);
    } catch (const vardelo::gui::StartAbgebrochen&) {
        delete root;
        return 1;
    }
    app->start_dateien = dateien;
    if (instanz) {
        const QPointer<vardelo::gui::App> empfaenger(app);
        instanz->empfangen([empfaenger](const QStringList& uebergeben) {
            if (empfaenger)
                empfaenger->fremdstart(uebergeben);
        });
    }
#ifndef _WIN32
    sigterm_als_schliessen(app);
#endif
    if (!args.empty())
        QTimer::singleShot(200, app, [app] { app->befehl_ausfuehren("start_import"); });
    root->show();
    return anwendung.exec();
}

// The self-check: its own main windows on the same application object, then the exit code.
int selbsttest_starten(int argc, char** argv, const std::vector<std::string>& args)
{
    vardelo::plattform::dpi_bewusst();
    vardelo::gui::Anwendung anwendung(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(vardelo::FENSTERKLASSE));
    vardelo::gui::deutsch_laden(anwendung);
    const std::string ergebnis = args.size() > 1 ? args[1] : "selbsttest.txt";
    return vardelo::selbsttest::ausfuehren(vardelo::pfad_aus_utf8(ergebnis));
}

} // namespace

#ifdef _WIN32
#define VARDELO_EXPORTIERT __declspec(dllexport)
#else
#define VARDELO_EXPORTIERT __attribute__((visibility("default")))
#endif

extern "C" VARDELO_EXPORTIERT int vardelo_fenster_starten(int argc, char** argv)
{
    static_assert(std::is_same_v<decltype(vardelo_fenster_starten), FensterEinstieg>);
    const std::vector<std::string> args = vardelo::plattform::argumente(argc, argv);
    if (!args.empty() && args.front() == "--selbsttest")
        return selbsttest_starten(argc, argv, args);
    return fenster(argc, argv, args);
}
