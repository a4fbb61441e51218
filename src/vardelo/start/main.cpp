// Entry: decides between the self-check, the inspection of statement files and the window.

#include <iostream>
#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include "vardelo/config.hpp"
#include "vardelo/gui/anwendung.hpp"
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/win95.hpp"
#include "vardelo/start/pruefen.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <shellscalingapi.h>
#else
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// The arguments after the program name, as UTF-8.
std::vector<std::string> argumente(int argc, char** argv)
{
    std::vector<std::string> liste;
#ifdef _WIN32
    // The narrow argv is in the ANSI code page; take the wide command line instead.
    int anzahl = 0;
    wchar_t** breit = CommandLineToArgvW(GetCommandLineW(), &anzahl);
    for (int i = 1; breit && i < anzahl; ++i) {
        const int laenge = WideCharToMultiByte(CP_UTF8, 0, breit[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(laenge > 0 ? laenge - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, breit[i], -1, text.data(), laenge, nullptr, nullptr);
        liste.push_back(text);
    }
    LocalFree(breit);
    (void)argc;
    (void)argv;
#else
    for (int i = 1; i < argc; ++i)
        liste.emplace_back(argv[i]);
#endif
    return liste;
}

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

// The window: application, main window, App, and the event loop until shutdown.
int fenster(int argc, char** argv, const std::vector<std::string>& args)
{
#ifdef _WIN32
    SetProcessDpiAwareness(PROCESS_SYSTEM_DPI_AWARE);
#endif
    vardelo::gui::Anwendung anwendung(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(vardelo::FENSTERKLASSE));
    vardelo::gui::deutsch_laden(anwendung);

    auto* root = new QWidget;
    root->setObjectName(QString::fromLatin1(vardelo::FENSTERKLASSE));
    vardelo::gui::App* app = nullptr;
    try {
        app = new vardelo::gui::App(root);
    } catch (const vardelo::gui::StartAbgebrochen&) {
        delete root;
        return 1;
    }
    // Files named on the command line, in their order; only those that exist.
    for (const std::string& arg : args) {
        const QString pfad = QString::fromStdString(arg);
        if (QFileInfo::exists(pfad))
            app->start_dateien << QDir::cleanPath(QFileInfo(pfad).absoluteFilePath());
    }
#ifndef _WIN32
    sigterm_als_schliessen(app);
#endif
    if (!args.empty())
        QTimer::singleShot(200, app, [app] { app->befehl_ausfuehren("start_import"); });
    root->show();
    return anwendung.exec();
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args = argumente(argc, argv);
    if (!args.empty() && args.front() == "--pruefen")
        return vardelo::pruefen(args, std::cout, std::cerr);
    if (!args.empty() && args.front() == "--selbsttest") {
        const std::string ergebnis = args.size() > 1 ? args[1] : "selbsttest.txt";
        std::cerr << "Der Selbsttest ist in dieser Ausgabe noch nicht enthalten (" << ergebnis
                  << ").\n";
        return 1;
    }
    return fenster(argc, argv, args);
}
