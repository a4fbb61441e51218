/*
 * Supplies tests with surroundings and data: temporary folders, files read and written byte for
 * byte, child processes with captured output, and records filled with fixed dates. python() and
 * pruefen() only build an argument list; ausfuehren() starts it without a shell, so spaces and
 * quotes in arguments need no escaping, and returns the exit code.
 */
#include "testhilfe.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

namespace testhilfe {

TempOrdner::TempOrdner()
{
    // mkdtemp() replaces the X characters in place, so it needs a writable string, which
    // afterwards holds the real name.
    std::string muster = (std::filesystem::temp_directory_path() / "vardelo-test-XXXXXX").string();
    if (!mkdtemp(muster.data()))
        throw std::runtime_error("mkdtemp fehlgeschlagen");
    pfad_ = muster;
}

TempOrdner::~TempOrdner()
{
    std::error_code ignoriert;
    // A test may have taken rights away from the folder, and without them its contents could not
    // be removed. Errors are dropped, because a destructor must not throw.
    std::filesystem::permissions(pfad_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignoriert);
    std::filesystem::remove_all(pfad_, ignoriert);
}

std::filesystem::path testdaten(const std::string& name)
{
    return std::filesystem::path(VARDELO_TESTDATEN) / name;
}

std::filesystem::path vardelo_programm() { return VARDELO_BINARY; }

int ausfuehren(const std::vector<std::string>& befehl, std::string* ausgabe)
{
    int rohr[2];
    if (pipe(rohr) != 0)
        throw std::runtime_error("pipe fehlgeschlagen");
    const pid_t kind = fork();
    if (kind == 0) {
        // Only standard output goes into the pipe; error output stays with that of the test
        // program.
        dup2(rohr[1], 1);
        close(rohr[0]);
        close(rohr[1]);
        std::vector<char*> argv;
        for (const auto& teil : befehl)
            argv.push_back(const_cast<char*>(teil.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp() failed. _exit() keeps the child from running the test
        // program's exit handlers and flushing its copied buffers.
        _exit(127);
    }
    // While the parent holds a write end, read() would never report the end of the output.
    close(rohr[1]);
    std::string text;
    char puffer[65536];
    // Read to the end before waiting: a child that fills the pipe blocks until someone reads, so
    // waiting first could hang both.
    for (ssize_t n; (n = read(rohr[0], puffer, sizeof puffer)) > 0;)
        text.append(puffer, static_cast<std::size_t>(n));
    close(rohr[0]);
    int status = 0;
    waitpid(kind, &status, 0);
    if (ausgabe)
        *ausgabe = text;
    // An exit code of 3 is returned as 3, death by signal 9 as 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int python(const std::string& code, const std::vector<std::string>& argumente, std::string* ausgabe)
{
    // The code sees the arguments from sys.argv[1] on; sys.argv[0] is "-c".
    std::vector<std::string> befehl = {"/usr/bin/python3", "-c", code};
    befehl.insert(befehl.end(), argumente.begin(), argumente.end());
    return ausfuehren(befehl, ausgabe);
}

int pruefen(const std::string& art, const std::vector<std::filesystem::path>& dateien, std::string* ausgabe)
{
    std::vector<std::string> befehl = {"/usr/bin/python3", VARDELO_PRUEFEN};
    // An empty kind is left out rather than passed as an empty argument, so the files then come
    // first.
    if (!art.empty())
        befehl.push_back(art);
    for (const std::filesystem::path& d : dateien)
        befehl.push_back(d.string());
    return ausfuehren(befehl, ausgabe);
}

std::string lies_datei(const std::filesystem::path& pfad)
{
    // Binary mode keeps line ends and encoding as they are. A file that cannot be opened gives an
    // empty string.
    std::ifstream ein(pfad, std::ios::binary);
    std::stringstream inhalt;
    inhalt << ein.rdbuf();
    return inhalt.str();
}

void schreibe_datei(const std::filesystem::path& pfad, const std::string& inhalt)
{
    // Replaces an existing file completely; the folder must already exist.
    std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
    aus.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
}

vardelo::Position position(const char* anbieter, const char* kennung, const char* art, const char* vorname,
                           const char* name, vardelo::Cent cent, const char* zeitraum)
{
    vardelo::Position p;
    p.anbieter = anbieter;
    p.kennung = kennung;
    p.provisionsart = art;
    p.vorname = vorname;
    p.name = name;
    p.betrag_cent = cent;
    p.zeitraum = zeitraum;
    // A fixed day keeps results independent of the day the tests run.
    p.datum = vardelo::Datum{2026, 10, 5};
    return p;
}

vardelo::Partei partei(std::string name, std::string strasse, std::string plz, std::string ort,
                       std::string steuernummer)
{
    vardelo::Partei p;
    p.name = std::move(name);
    p.strasse = std::move(strasse);
    p.plz = std::move(plz);
    p.ort = std::move(ort);
    p.steuernummer = std::move(steuernummer);
    return p;
}

vardelo::GutschriftAngaben angaben_dezember(std::string nummer, vardelo::Partei aussteller,
                                            vardelo::Partei leistender)
{
    vardelo::GutschriftAngaben a;
    a.nummer = std::move(nummer);
    // Lies after the service period and in the next year: December 2026 is credited on 3 January
    // 2027.
    a.datum = "2027-01-03";
    a.leistung_von = "2026-12-01";
    a.leistung_bis = "2026-12-31";
    a.titel = "Dezember 2026";
    a.aussteller = std::move(aussteller);
    a.leistender = std::move(leistender);
    return a;
}

} // namespace testhilfe
