// Stands for the program: links the core, exports the throw record as the program does, and
// loads a library that throws (wurfspur_modul) to check what the library reads back.
#include <iostream>
#include <string>

#include "vardelo/plattform/plattform.hpp"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "Aufruf: wurfspur_programm MODUL\n";
        return 2;
    }
    std::string fehler;
    auto* pruefen = reinterpret_cast<int (*)()>(
        vardelo::plattform::modul_funktion(argv[1], "wurfspur_pruefen", fehler));
    if (!pruefen) {
        std::cerr << fehler << '\n';
        return 2;
    }
    return pruefen();
}
