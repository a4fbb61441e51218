// Finds and loads the window library.  Its file name comes from the build (VARDELO_FENSTER_DATEI).

#include "vardelo/start/fenster.hpp"

#include <filesystem>
#include <string>

#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"

namespace vardelo {

namespace fs = std::filesystem;

namespace {

// Beside the program (the build folder, a Windows installation), else where an installation on
// Linux puts it: <prefix>/lib/vardelo next to <prefix>/bin.
fs::path fenster_bibliothek()
{
    const fs::path ordner = plattform::programmdatei().parent_path();
    const fs::path daneben = ordner / VARDELO_FENSTER_DATEI;
    const fs::path installiert = ordner.parent_path() / "lib" / "vardelo" / VARDELO_FENSTER_DATEI;
    std::error_code fehler;
    return !fs::exists(daneben, fehler) && fs::exists(installiert, fehler) ? installiert : daneben;
}

} // namespace

int fenster_starten(int argc, char** argv)
{
    const fs::path datei = fenster_bibliothek();
    std::string grund;
    auto* einstieg =
        reinterpret_cast<FensterEinstieg*>(plattform::modul_funktion(datei, VARDELO_FENSTER_EINSTIEG, grund));
    if (!einstieg) {
        plattform::fehler_zeigen("Vardelo kann sein Fenster nicht öffnen: der Programmteil „" +
                                 utf8_aus_pfad(datei) +
                                 "“ fehlt oder lässt sich nicht laden.\n"
                                 "Bitte installieren Sie Vardelo neu.\n\n(" + grund + ")");
        return 1;
    }
    return einstieg(argc, argv);
}

} // namespace vardelo
