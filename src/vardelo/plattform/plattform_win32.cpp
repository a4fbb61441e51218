// The platform layer on Windows (kernel32, user32, shell32, shcore and the C runtime).
#ifdef _WIN32

#include "vardelo/plattform/plattform.hpp"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "vardelo/plattform/windows_kopf.hpp"
#include <shellapi.h>
#include <shellscalingapi.h>

namespace vardelo::plattform {

namespace fs = std::filesystem;

namespace {

// Wraps Win32 and the C runtime behind functions that take UTF-8 text, std::filesystem paths and
// window handles held as integers, with 0 for no window. Text crosses over in schmal and
// breit_aus; the ANSI code page is used only in schmaler_pfad. The file functions return system
// error codes, which ist_sperrfehler can then classify. ZahlenWieInC and Modal change state when
// built and put it back when destroyed: the numeric locale and the owner window's enabled state.
HWND als_hwnd(Fenster fenster)
{
    return reinterpret_cast<HWND>(fenster);
}

// Converts a wide text to code page seite.  False when it fails or, for code pages other than
// UTF-8, when a character has no spelling there.
bool schmal(const std::wstring& breit, UINT seite, std::string& text)
{
    text.clear();
    // WideCharToMultiByte treats a length of 0 as an error, so empty text has to succeed here.
    if (breit.empty())
        return true;
    BOOL ersetzt = FALSE;
    // WC_NO_BEST_FIT_CHARS keeps Windows from quietly taking a similar letter, which would not
    // show up in ersetzt. For UTF-8 the call fails unless this flag is absent and the pointer
    // below is null.
    const DWORD flags = seite == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL* ersetzt_zeiger = seite == CP_UTF8 ? nullptr : &ersetzt;
    const int laenge = WideCharToMultiByte(seite, flags, breit.data(), static_cast<int>(breit.size()),
                                           nullptr, 0, nullptr, ersetzt_zeiger);
    if (laenge <= 0)
        return false;
    text.resize(static_cast<std::size_t>(laenge));
    WideCharToMultiByte(seite, flags, breit.data(), static_cast<int>(breit.size()), text.data(), laenge,
                        nullptr, ersetzt_zeiger);
    // On a replaced character, text still holds the spelling with substitutes, so a caller must
    // check the result before using it.
    return !ersetzt;
}

std::string utf8_aus(const wchar_t* breit)
{
    std::string text;
    schmal(breit ? std::wstring(breit) : std::wstring(), CP_UTF8, text);
    return text;
}

// The length -1 makes the API count the terminator: "abc" gives 4, the string gets 3 characters,
// and the second call writes its zero onto the string's own terminator. 0 (failure) and 1 (empty
// text) both return an empty string.
std::wstring breit_aus(const char* utf8)
{
    const int laenge = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (laenge <= 1)
        return {};
    std::wstring text(static_cast<std::size_t>(laenge - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), laenge);
    return text;
}

} // namespace

// Reads the wide command line because argv arrives in the ANSI code page, where some characters
// are lost. Index 0, the program name, is left out; if splitting fails the list is empty.
std::vector<std::string> argumente(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::vector<std::string> liste;
    int anzahl = 0;
    wchar_t** breit = CommandLineToArgvW(GetCommandLineW(), &anzahl);
    if (!breit)
        return liste;
    for (int i = 1; i < anzahl; ++i)
        liste.push_back(utf8_aus(breit[i]));
    // The pointers and their texts are one block, so a single LocalFree releases them and must
    // come after the last conversion.
    LocalFree(breit);
    return liste;
}

bool dpi_bewusst()
{
    // Fails with an access error when the awareness is set already; the answer below tells.
    SetProcessDpiAwareness(PROCESS_SYSTEM_DPI_AWARE);
    PROCESS_DPI_AWARENESS art = PROCESS_DPI_UNAWARE;
    return GetProcessDpiAwareness(nullptr, &art) == S_OK && art != PROCESS_DPI_UNAWARE;
}

fs::path programmdatei()
{
    // The name may be longer than MAX_PATH; grow until it fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD laenge = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (laenge == 0)
            return {};
        // A truncated name returns the full buffer size, so only a smaller result is complete. For
        // a path of 300 characters the first call returns 260, the buffer grows to 520, and the
        // second call returns 300.
        if (laenge < name.size()) {
            name.resize(laenge);
            return fs::path(name);
        }
        name.resize(name.size() * 2);
    }
}

// The library is never unloaded, because the returned pointer is valid only while it stays loaded.
// fehler is written only on failure.
void* modul_funktion(const fs::path& datei, const char* name, std::string& fehler)
{
    // With an absolute path the DLLs the library needs are looked for in its own folder first.
    HMODULE modul = LoadLibraryExW(datei.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!modul) {
        fehler = "LoadLibrary: Fehler " + std::to_string(GetLastError());
        return nullptr;
    }
    auto* funktion = reinterpret_cast<void*>(GetProcAddress(modul, name));
    if (!funktion)
        fehler = std::string("GetProcAddress(") + name + "): Fehler " + std::to_string(GetLastError());
    return funktion;
}

void fehler_zeigen(const std::string& text)
{
    MessageBoxW(nullptr, breit_aus(text.c_str()).c_str(), L"Vardelo", MB_OK | MB_ICONERROR);
}

void ausgabe_vorbereiten()
{
    const auto ohne = [](DWORD welcher) {
        const HANDLE h = GetStdHandle(welcher);
        return h == nullptr || h == INVALID_HANDLE_VALUE;
    };
    // Started from Explorer there is no console to join; the output then goes nowhere.
    if ((ohne(STD_OUTPUT_HANDLE) || ohne(STD_ERROR_HANDLE)) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (ohne(STD_OUTPUT_HANDLE))
            std::freopen("CONOUT$", "w", stdout);
        if (ohne(STD_ERROR_HANDLE))
            std::freopen("CONOUT$", "w", stderr);
    }
    // Binary mode sends bytes out unchanged; text mode would turn each "\n" into "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// Only the existence of the name counts, so the mutex is created without being owned. With several
// instances the name lasts until the last of them ends.
void laufend_melden()
{
    // Held, never closed: the system drops it when the process ends, also after a crash.
    CreateMutexW(nullptr, FALSE, breit_aus(LAUFEND_NAME).c_str());
}

namespace {

// The command line after the program name, as CommandLineToArgvW reads the program name: quoted
// up to the next quote, else up to the first blank.
const wchar_t* nach_dem_programmnamen(const wchar_t* zeile)
{
    if (*zeile == L'"') {
        ++zeile;
        while (*zeile && *zeile != L'"')
            ++zeile;
        // Steps over the closing quote; without one the loop has stopped at the terminator, which
        // must not be passed.
        if (*zeile)
            ++zeile;
    } else {
        while (*zeile && *zeile != L' ' && *zeile != L'\t')
            ++zeile;
    }
    while (*zeile == L' ' || *zeile == L'\t')
        ++zeile;
    return zeile;
}

} // namespace

// Appends the rest of the original command line unparsed, so the quoting of the arguments reaches
// the other program as typed. Blocks until that program ends and returns its exit code, or -1 if
// it cannot be started.
int weiterreichen(const fs::path& programm, int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::wstring zeile = L"\"" + programm.wstring() + L"\"";
    if (const wchar_t* rest = nach_dem_programmnamen(GetCommandLineW()); *rest)
        zeile += L" " + std::wstring(rest);
    STARTUPINFOW start{};
    start.cb = sizeof(start);
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION prozess{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. TRUE
    // lets the child inherit handles, which the standard handles in start require.
    if (!CreateProcessW(programm.c_str(), zeile.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &prozess))
        return -1;
    CloseHandle(prozess.hThread);
    WaitForSingleObject(prozess.hProcess, INFINITE);
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(prozess.hProcess, &code);
    CloseHandle(prozess.hProcess);
    return static_cast<int>(code);
}

fs::path umgebung_pfad(const char* name)
{
    // The process environment itself, not the C runtime's copy of it.
    const std::wstring breiter_name = breit_aus(name);
    // With no buffer the result counts the terminator, while the second call's does not: for
    // "C:\X" they are 5 and 4. 0 means unset and 1 set but empty; both give an empty path.
    const DWORD noetig = GetEnvironmentVariableW(breiter_name.c_str(), nullptr, 0);
    if (noetig <= 1)
        return {};
    std::wstring wert(noetig, L'\0');
    const DWORD laenge = GetEnvironmentVariableW(breiter_name.c_str(), wert.data(), noetig);
    // If the value has grown between the two calls, the result is the newly needed size, at least
    // noetig, and the buffer has no usable content.
    if (laenge == 0 || laenge >= noetig)
        return {};
    wert.resize(laenge);
    return fs::path(wert);
}

fs::path anwendungsdaten()
{
    return umgebung_pfad("APPDATA");
}

fs::path benutzerordner()
{
    // HOME wins over USERPROFILE when both are set.
    fs::path ordner = umgebung_pfad("HOME");
    if (ordner.empty())
        ordner = umgebung_pfad("USERPROFILE");
    return ordner;
}

// Tries the ANSI code page first, then the short 8.3 name, which usually has only ASCII
// characters. The short name can be had only for an existing path on a volume that keeps such
// names; otherwise the result is UTF-8.
std::string schmaler_pfad(const fs::path& pfad)
{
    const std::wstring breit = pfad.wstring();
    std::string text;
    if (schmal(breit, CP_ACP, text))
        return text;
    const DWORD noetig = GetShortPathNameW(breit.c_str(), nullptr, 0);
    if (noetig > 0) {
        std::wstring kurz(noetig, L'\0');
        const DWORD laenge = GetShortPathNameW(breit.c_str(), kurz.data(), noetig);
        if (laenge > 0 && laenge < noetig) {
            kurz.resize(laenge);
            if (schmal(kurz, CP_ACP, text))
                return text;
        }
    }
    schmal(breit, CP_UTF8, text);
    return text;
}

std::error_code ersetzen(const fs::path& quelle, const fs::path& ziel)
{
    // A read-only target is refused with the code that ist_sperrfehler also accepts. A missing
    // target yields INVALID_FILE_ATTRIBUTES and is no obstacle.
    const DWORD attribute = GetFileAttributesW(ziel.c_str());
    if (attribute != INVALID_FILE_ATTRIBUTES && (attribute & FILE_ATTRIBUTE_READONLY))
        return std::error_code(ERROR_ACCESS_DENIED, std::system_category());
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy, so
    // quelle must lie on the same volume as ziel.
    if (!MoveFileExW(quelle.c_str(), ziel.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return {};
}

namespace {

// Must directly follow the failed call, since the next API call may overwrite the thread's error
// code.
std::error_code letzter_fehler()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

// FlushFileBuffers and CloseHandle; the first error of both.
std::error_code sichern_und_schliessen(HANDLE datei)
{
    std::error_code fehler;
    if (!FlushFileBuffers(datei))
        fehler = letzter_fehler();
    // The handle is closed even after a failed flush, but the flush error is the one kept.
    if (!CloseHandle(datei) && !fehler)
        fehler = letzter_fehler();
    return fehler;
}

} // namespace

// CREATE_ALWAYS empties an existing file before the first byte is written, so a failure leaves a
// partial file. Empty input gives an empty file.
std::error_code datei_schreiben(const fs::path& pfad, std::string_view bytes)
{
    const HANDLE datei = CreateFileW(pfad.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (datei == INVALID_HANDLE_VALUE)
        return letzter_fehler();
    std::size_t geschrieben = 0;
    while (geschrieben < bytes.size()) {
        // WriteFile counts in 32 bits, so a piece is at most 2^30 bytes: 2.5 GiB goes out as 1, 1
        // and 0.5 GiB.
        const DWORD stueck = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - geschrieben, 1U << 30));
        DWORD n = 0;
        if (!WriteFile(datei, bytes.data() + geschrieben, stueck, &n, nullptr) || n == 0) {
            // Taken before CloseHandle can change the code. A write of 0 bytes without an error
            // code is reported as a full disk, as success would otherwise be returned for an
            // unfinished file.
            const std::error_code fehler =
                n == 0 && GetLastError() == ERROR_SUCCESS ? std::error_code(ERROR_DISK_FULL, std::system_category())
                                                          : letzter_fehler();
            CloseHandle(datei);
            return fehler;
        }
        geschrieben += n;
    }
    return sichern_und_schliessen(datei);
}

std::error_code datei_sichern(const fs::path& pfad)
{
    // FlushFileBuffers needs write access although nothing is written; OPEN_EXISTING keeps the
    // content and fails for a missing file.
    const HANDLE datei = CreateFileW(pfad.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (datei == INVALID_HANDLE_VALUE)
        return letzter_fehler();
    return sichern_und_schliessen(datei);
}

bool ist_sperrfehler(const std::error_code& fehler)
{
    // Excel keeps the files it shows open: access, sharing or lock violation.
    return fehler.category() == std::system_category() &&
           (fehler.value() == ERROR_ACCESS_DENIED || fehler.value() == ERROR_SHARING_VIOLATION ||
            fehler.value() == ERROR_LOCK_VIOLATION);
}

std::tm ortszeit(std::time_t zeitpunkt)
{
    std::tm zeit{};
    localtime_s(&zeit, &zeitpunkt);
    return zeit;
}

namespace {

// The turn of the guards where the locale is the whole process's.
std::mutex& prozess_zahlen()
{
    static std::mutex sperre;
    return sperre;
}

} // namespace

// Probes by switching the mode on and straight back, so the calling thread's setting stays as it
// was.
bool ZahlenWieInC::nur_im_thread()
{
    // -1: the runtime cannot keep a locale per thread.
    const int vorher = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    if (vorher == -1)
        return false;
    _configthreadlocale(vorher);
    return true;
}

// Per-thread mode comes first, so that setlocale touches this thread alone. Where it is
// unavailable, the mutex is held for the guard's whole life; it is not recursive, so guards must
// not be nested on one thread then.
ZahlenWieInC::ZahlenWieInC() : vorher_modus_(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE))
{
    if (vorher_modus_ == -1) {
        prozess_zahlen().lock();
        prozessweit_ = true;
    }
    // The name is saved before the next setlocale, which may overwrite the runtime's buffer.
    if (const char* name = std::setlocale(LC_NUMERIC, nullptr))
        vorher_name_ = name;
    std::setlocale(LC_NUMERIC, "C");
}

ZahlenWieInC::~ZahlenWieInC()
{
    // The locale goes back before the mode or the mutex is released, or the change could reach
    // other threads. An empty name is skipped because setlocale would read it as the user's
    // default locale.
    if (!vorher_name_.empty())
        std::setlocale(LC_NUMERIC, vorher_name_.c_str());
    if (prozessweit_)
        prozess_zahlen().unlock();
    else
        _configthreadlocale(vorher_modus_);
}

Fenster wurzel(Fenster fenster)
{
    if (!fenster)
        return 0;
    const HWND oben = GetAncestor(als_hwnd(fenster), GA_ROOT);
    // A handle without a root, such as a destroyed window's, is returned unchanged.
    return oben ? reinterpret_cast<Fenster>(oben) : fenster;
}

void besitzer_setzen(Fenster fenster, Fenster besitzer)
{
    // For a top-level window GWLP_HWNDPARENT sets the owner, not a parent: the window then stays
    // above its owner and is hidden when the owner is minimised.
    if (fenster && besitzer)
        SetWindowLongPtrW(als_hwnd(fenster), GWLP_HWNDPARENT, static_cast<LONG_PTR>(besitzer));
}

void bedienbar(Fenster fenster, bool an)
{
    if (ist_fenster(fenster))
        EnableWindow(als_hwnd(fenster), an ? TRUE : FALSE);
}

bool ist_bedienbar(Fenster fenster)
{
    if (!fenster)
        return true;
    return IsWindowEnabled(als_hwnd(fenster)) != FALSE;
}

bool ist_fenster(Fenster fenster)
{
    return fenster && IsWindow(als_hwnd(fenster)) != FALSE;
}

bool taskleiste_stil(Fenster fenster)
{
    if (!fenster)
        return false;
    const HWND h = als_hwnd(fenster);
    // 0 is a valid style; only the error code tells a failure.
    SetLastError(0);
    const LONG stil = GetWindowLongW(h, GWL_EXSTYLE);
    if (stil == 0 && GetLastError() != 0)
        return false;
    // The tool style keeps a window off the taskbar and the app style puts it there; other bits
    // stay. 0x88 becomes 0x40008.
    const LONG neu = (stil & ~static_cast<LONG>(WS_EX_TOOLWINDOW)) | static_cast<LONG>(WS_EX_APPWINDOW);
    SetLastError(0);
    // The call returns the previous style, so 0 is a failure only together with an error code.
    return SetWindowLongW(h, GWL_EXSTYLE, neu) != 0 || GetLastError() == 0;
}

Modal::Modal(Fenster fenster, Fenster besitzer, bool sperren) : besitzer_(besitzer)
{
    besitzer_setzen(fenster, besitzer);
    // An owner that is already disabled is left alone, so with nested dialogs the inner one does
    // not release what the outer one locked.
    if (sperren && besitzer && ist_bedienbar(besitzer)) {
        bedienbar(besitzer, false);
        gesperrt_ = true;
    }
}

Modal::~Modal()
{
    beenden();
}

void Modal::beenden()
{
    if (!gesperrt_)
        return;
    // Cleared first, so a second call, such as the destructor's after an early beenden, cannot
    // enable an owner that another dialog has locked since.
    gesperrt_ = false;
    // The owner may be gone already; bedienbar then does nothing.
    bedienbar(besitzer_, true);
}

} // namespace vardelo::plattform

#endif
