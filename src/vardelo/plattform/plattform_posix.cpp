// The platform layer off Windows: argv is UTF-8 already, and native windows are left alone.
#ifndef _WIN32

#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <locale.h>
#include <unistd.h>
#ifdef __APPLE__
#include <xlocale.h>
#endif

namespace vardelo::plattform {

namespace fs = std::filesystem;

std::vector<std::string> argumente(int argc, char** argv)
{
    std::vector<std::string> liste;
    // Starts at 1 because argv[0] is the program name; an argc of 0 or 1 gives an empty list.
    for (int i = 1; i < argc; ++i)
        liste.emplace_back(argv[i]);
    return liste;
}

bool dpi_bewusst()
{
    return false;
}

fs::path programmdatei()
{
    std::error_code fehler;
    // The link read goes through the error_code overload, so a system without this /proc entry
    // gives an empty path, not an exception.
    fs::path pfad = fs::read_symlink("/proc/self/exe", fehler);
    return fehler ? fs::path() : pfad;
}

void* modul_funktion(const fs::path& datei, const char* name, std::string& fehler)
{
    // RTLD_LOCAL: the library's symbols do not stand in for the program's own.
    void* modul = ::dlopen(datei.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!modul) {
        const char* text = ::dlerror();
        // dlerror may return null, and a std::string must not be assigned from a null pointer.
        fehler = text ? text : "dlopen";
        return nullptr;
    }
    ::dlerror();
    // The dlerror call just before discards any older message, so the text read after a null
    // result belongs to this lookup. The library is never closed, which keeps the returned pointer
    // valid.
    void* funktion = ::dlsym(modul, name);
    if (!funktion) {
        const char* text = ::dlerror();
        fehler = text ? text : name;
    }
    return funktion;
}

void fehler_zeigen(const std::string& text)
{
    // The text goes through "%s", so a percent sign in it is printed and not taken as a format.
    std::fprintf(stderr, "%s\n", text.c_str());
}

void ausgabe_vorbereiten() {}

void laufend_melden() {}

int weiterreichen(const fs::path& programm, int argc, char** argv)
{
    std::vector<char*> argumente;
    // A modifiable copy, since the argument array wants char*; it has to live until posix_spawn
    // has returned.
    std::string name = programm.string();
    argumente.push_back(name.data());
    for (int i = 1; i < argc; ++i)
        argumente.push_back(argv[i]);
    argumente.push_back(nullptr);
    pid_t kind = 0;
    // No file actions and no attributes: the child inherits the standard streams. posix_spawn
    // returns its error number, hence the comparison with 0.
    if (posix_spawn(&kind, name.c_str(), nullptr, nullptr, argumente.data(), environ) != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR waits again.
    while (waitpid(kind, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A child ended by a signal has no exit code and gives -1, like one that could not be started.
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return -1;
}

fs::path umgebung_pfad(const char* name)
{
    const char* wert = std::getenv(name);
    if (!wert || !*wert)
        return {};
    const std::string text(wert);
    return fs::path(std::u8string(text.begin(), text.end()));
}

fs::path anwendungsdaten()
{
    return {};
}

fs::path benutzerordner()
{
    return umgebung_pfad("HOME");
}

std::string schmaler_pfad(const fs::path& pfad)
{
    return utf8_aus_pfad(pfad);
}

std::error_code ersetzen(const fs::path& quelle, const fs::path& ziel)
{
    std::error_code fehler;
    // rename does not copy between file systems; such a move comes back as an error.
    fs::rename(quelle, ziel, fehler);
    return fehler;
}

namespace {

// Call it directly after the failed call, before anything else can overwrite errno.
std::error_code errno_fehler()
{
    return {errno, std::generic_category()};
}

// fsync and close; the first error of both.
std::error_code sichern_und_schliessen(int fd)
{
    std::error_code fehler;
    if (::fsync(fd) != 0)
        fehler = errno_fehler();
    // Closes even after a failed fsync, so the descriptor is not leaked, but keeps the earlier
    // error.
    if (::close(fd) != 0 && !fehler)
        fehler = errno_fehler();
    return fehler;
}

} // namespace

std::error_code datei_schreiben(const fs::path& pfad, std::string_view bytes)
{
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno_fehler();
    std::size_t geschrieben = 0;
    // write may take only part of the data: of 10 bytes it accepts 4, the next round offers the 6
    // from offset 4. Empty input skips the loop and leaves an empty file.
    while (geschrieben < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + geschrieben, bytes.size() - geschrieben);
        if (n < 0 && errno == EINTR)
            continue;
        // The error is built before close, which could change errno.
        if (n <= 0) {
            // A write of nothing with no error code is a full disk as well.
            const std::error_code fehler = n < 0 ? errno_fehler() : std::make_error_code(std::errc::no_space_on_device);
            ::close(fd);
            return fehler;
        }
        geschrieben += static_cast<std::size_t>(n);
    }
    return sichern_und_schliessen(fd);
}

std::error_code datei_sichern(const fs::path& pfad)
{
    // Without O_CREAT and O_TRUNC a missing file is an error and existing content stays.
    const int fd = ::open(pfad.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno_fehler();
    return sichern_und_schliessen(fd);
}

bool ist_sperrfehler(const std::error_code&)
{
    return false;
}

std::tm ortszeit(std::time_t zeitpunkt)
{
    std::tm zeit{};
    localtime_r(&zeitpunkt, &zeit);
    return zeit;
}

bool ZahlenWieInC::nur_im_thread()
{
    return true;
}

// uselocale switches only the calling thread, so the guard must be destroyed on the thread that
// made it. If newlocale fails, c_ is null and neither constructor nor destructor switches
// anything.
ZahlenWieInC::ZahlenWieInC() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)))
{
    if (c_)
        vorher_ = uselocale(static_cast<locale_t>(c_));
}

ZahlenWieInC::~ZahlenWieInC()
{
    if (c_) {
        // Switch back first: a locale still in use must not be freed.
        uselocale(static_cast<locale_t>(vorher_));
        freelocale(static_cast<locale_t>(c_));
    }
}

Fenster wurzel(Fenster fenster)
{
    return fenster;
}

void besitzer_setzen(Fenster, Fenster) {}

void bedienbar(Fenster, bool) {}

bool ist_bedienbar(Fenster)
{
    return true;
}

bool ist_fenster(Fenster)
{
    return false;
}

bool taskleiste_stil(Fenster)
{
    return false;
}

// The lock flag is ignored, so gesperrt() stays false, while besitzer() still returns the given
// handle.
Modal::Modal(Fenster, Fenster besitzer, bool) : besitzer_(besitzer) {}

Modal::~Modal()
{
    beenden();
}

void Modal::beenden()
{
    gesperrt_ = false;
}

} // namespace vardelo::plattform

#endif
