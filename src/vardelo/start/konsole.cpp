// The console companion of the window program on Windows, vardelo.com beside vardelo.exe.  A
// command prompt neither waits for a window program nor takes its exit code; for a console
// program it does both.  So this one runs vardelo.exe beside it with its own arguments and
// console and ends with its exit code: `vardelo --pruefen liste.csv` in cmd (which looks for
// .com before .exe) prints what the window program prints and sets %ERRORLEVEL%.

#include <iostream>

#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"

int main(int argc, char** argv)
{
    namespace pl = vardelo::plattform;
    const std::filesystem::path programm = pl::programmdatei().parent_path() / "vardelo.exe";
    const int code = pl::weiterreichen(programm, argc, argv);
    if (code == -1) {
        std::cerr << "Vardelo: " << vardelo::utf8_aus_pfad(programm) << " konnte nicht gestartet werden.\n";
        return 127;
    }
    return code;
}
