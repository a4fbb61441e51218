// Entry: decides between the self-check, the inspection of statement files and the window.

#include <iostream>
#include <string>
#include <vector>

#include "vardelo/config.hpp"
#include "vardelo/start/pruefen.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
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
    std::cout << vardelo::APP_NAME << ' ' << vardelo::APP_VERSION
              << ": Das Programmfenster ist in dieser Ausgabe noch nicht enthalten.\n";
    return 0;
}
