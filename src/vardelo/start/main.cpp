// Entry: the inspection of statement files runs here; the window and the self-check run in the
// window library, loaded only for them.

#include <iostream>
#include <string>
#include <vector>

#include "vardelo/plattform/plattform.hpp"
#include "vardelo/start/fenster.hpp"
#include "vardelo/start/pruefen.hpp"

int main(int argc, char** argv)
{
    // Every run holds the program's files: the installer and the uninstaller wait for its end.
    vardelo::plattform::laufend_melden();
    const std::vector<std::string> args = vardelo::plattform::argumente(argc, argv);
    if (!args.empty() && args.front() == "--pruefen") {
        vardelo::plattform::ausgabe_vorbereiten();
        return vardelo::pruefen(args, std::cout, std::cerr);
    }
    return vardelo::fenster_starten(argc, argv);
}
