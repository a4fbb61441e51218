#pragma once
// The few calls that differ between Windows and other systems, without any Qt type: the wide
// command line, environment paths, replacing a file by renaming, the C number format of one
// thread, DPI awareness, and the owner, enable and taskbar style of native windows.
// plattform_win32.cpp implements it on Windows, plattform_posix.cpp elsewhere; there the window
// operations do nothing and answer the neutral value.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vardelo::plattform {

#ifdef _WIN32
inline constexpr bool IST_WINDOWS = true;
#else
inline constexpr bool IST_WINDOWS = false;
#endif

// A native window handle (HWND on Windows), pointer-sized and never cut to 32 bits; 0 is none.
using Fenster = std::uintptr_t;

// ---- Start ----

// The arguments after the program name as UTF-8.  On Windows they come from the wide command
// line, since the narrow argv is in the ANSI code page and loses every other character.
std::vector<std::string> argumente(int argc, char** argv);

// Declares the process aware of the system DPI before any window exists, unless it is DPI-aware
// already (by its manifest or the system's default).  Whether it is DPI-aware afterwards; false
// off Windows.
bool dpi_bewusst();

// The running program's file as an absolute path; empty when the system does not tell.
std::filesystem::path programmdatei();

// A function of a library loaded at run time (a .so, on Windows a .dll whose own libraries are
// looked for beside it).  The library stays loaded.  nullptr when the library cannot be loaded
// or lacks the function; fehler then says why in the system's words.
void* modul_funktion(const std::filesystem::path& datei, const char* name, std::string& fehler);

// Shows a message before any window library is loaded: a system message box on Windows (the
// program has no console there), the error output elsewhere.
void fehler_zeigen(const std::string& text);

// Prepares the output of a command-line command on Windows.  The program is a window program
// there: started from a command prompt it has no standard streams of its own, so they are
// joined to the prompt's console (streams redirected into a file or pipe stay as they are).
// And they are binary, so that the output is byte for byte that of other systems (lines end in
// LF, not CRLF).  Nothing elsewhere.
void ausgabe_vorbereiten();

// The name of the mark laufend_melden sets; the installer and the uninstaller look for it.
inline constexpr const char* LAUFEND_NAME = "Vardelo.Programm.laeuft";

// Marks the process as a running Vardelo until it ends: on Windows a named mutex (LAUFEND_NAME,
// in the session's namespace) that the installer and the uninstaller find while any Vardelo
// runs, since its files cannot be replaced then.  Nothing elsewhere.
void laufend_melden();

// Runs programm with this process's own arguments (on Windows its wide command line after the
// program name, unchanged), standard streams and console, waits for it and returns its exit
// code; -1 when it cannot be started.  The console companion of the window program.
int weiterreichen(const std::filesystem::path& programm, int argc, char** argv);

// ---- Files and environment ----

// The environment variable as a path; empty when it is not set or empty.  Read wide on Windows,
// taken as UTF-8 elsewhere.
std::filesystem::path umgebung_pfad(const char* name);

// The folder for per-user program data: %APPDATA% on Windows; empty elsewhere or when unset.
std::filesystem::path anwendungsdaten();

// The folder of the user: HOME, on Windows USERPROFILE when HOME is not set; empty if neither.
std::filesystem::path benutzerordner();

// The path for C library functions that take narrow names (fopen and its kind).  On Windows
// these expect the ANSI code page; a name that it cannot spell is given by its short 8.3 form
// if the volume has one, else as UTF-8 (which then fails to open rather than opening another
// file).  Elsewhere UTF-8.
std::string schmaler_pfad(const std::filesystem::path& pfad);

// Moves quelle over ziel in one step, replacing ziel if it exists (MoveFileExW on Windows,
// rename elsewhere).  ziel is unchanged when it fails.  On Windows a read-only ziel is refused
// with an access error, as Windows itself does (not every implementation of the call does).
std::error_code ersetzen(const std::filesystem::path& quelle, const std::filesystem::path& ziel);

// Writes bytes as the whole content of the file pfad (created, or cut to nothing first), flushes
// it to the disk (fsync, FlushFileBuffers) and closes it.  The first error of these steps: a
// write that stops short for lack of space is an error, never a shorter file reported as whole.
std::error_code datei_schreiben(const std::filesystem::path& pfad, std::string_view bytes);

// Flushes a file written by someone else (a library) to the disk.
std::error_code datei_sichern(const std::filesystem::path& pfad);

// Whether the error of ersetzen means that ziel is held by another program or may not be
// written (besides the portable permission codes: Windows' access, sharing and lock violation).
bool ist_sperrfehler(const std::error_code& fehler);

// The local time of zeitpunkt (thread-safe).
std::tm ortszeit(std::time_t zeitpunkt);

// While it exists, printf and its kind format numbers in this thread the C way (decimal point),
// whatever locale the program has set.  A C runtime without locales per thread (the old
// msvcrt.dll of MinGW builds) can only switch the whole process: then the guards of all threads
// take turns, so that each restores what was there before it.
class ZahlenWieInC {
public:
    // Whether the guard leaves the other threads' number format alone.
    static bool nur_im_thread();

    ZahlenWieInC();
    ~ZahlenWieInC();
    ZahlenWieInC(const ZahlenWieInC&) = delete;
    ZahlenWieInC& operator=(const ZahlenWieInC&) = delete;

private:
    void* vorher_ = nullptr;  // the thread's previous locale (POSIX locale_t)
    void* c_ = nullptr;       // the C locale (POSIX locale_t)
    int vorher_modus_ = 0;    // Windows: the thread's previous locale mode
    std::string vorher_name_; // Windows: the previous LC_NUMERIC name
    bool prozessweit_ = false; // Windows: the runtime has no per-thread locale; holds the turn
};

// ---- Windows ----

// The outermost window of fenster (GetAncestor with GA_ROOT), or fenster itself; 0 for 0.
Fenster wurzel(Fenster fenster);

// Makes besitzer the owner of the top-level window fenster, if both are non-zero.
void besitzer_setzen(Fenster fenster, Fenster besitzer);

// Enables or disables the window, only if the handle still denotes a window.
void bedienbar(Fenster fenster, bool an);

// Whether the window takes input; true off Windows and for 0.
bool ist_bedienbar(Fenster fenster);

// Whether the handle denotes an existing window; false off Windows.
bool ist_fenster(Fenster fenster);

// Keeps a borderless top-level window in the taskbar and in Alt+Tab: clears the tool-window and
// sets the app-window bit of its extended style.  False when nothing was changed (off Windows,
// no handle, the style could not be read or written).
bool taskleiste_stil(Fenster fenster);

// Modal lock: makes besitzer the owner of fenster and disables it while the lock holds it.  A lock
// that found the owner disabled already leaves it to the outer lock.  beenden enables the owner
// again if it still exists; it is idempotent, and the destructor calls it.
class Modal {
public:
    Modal(Fenster fenster, Fenster besitzer, bool sperren = true);
    ~Modal();
    Modal(const Modal&) = delete;
    Modal& operator=(const Modal&) = delete;

    void beenden();
    bool gesperrt() const { return gesperrt_; }
    Fenster besitzer() const { return besitzer_; }

private:
    Fenster besitzer_;
    bool gesperrt_ = false;
};

} // namespace vardelo::plattform
