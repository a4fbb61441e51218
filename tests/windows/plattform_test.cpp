// The platform layer on Windows, cross-built and run under Wine (wine_test.cmake passes the
// arguments below).  One line per case, and a last line "N passed, M failed".
#include "vardelo/config.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/plattform/aufrufspur.hpp"
#include "vardelo/plattform/plattform.hpp"
#include "vardelo/plattform/sha256.hpp"

#include <cstdlib>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vardelo/plattform/windows_kopf.hpp"
#include <shellscalingapi.h>

namespace fs = std::filesystem;
namespace pl = vardelo::plattform;
using vardelo::pfad_aus_utf8;
using vardelo::utf8_aus_pfad;

namespace {

// The arguments wine_test.cmake passes, in its order.
const std::vector<std::string> ERWARTETE_ARGUMENTE{
    "Grüße aus Köln",
    "sagte \"Hallo\" und ging",
    "  zwei  Leerzeichen ",
    "",
    "C:\\Pfad mit\\Schrägstrich\\",
    "ÄÖÜ äöü ß € – „zitiert“",
};

// Collects the failed expectations of one case.
struct Pruefung {
    // Empty means the case passed: main counts a case as failed as soon as this holds text.
    std::string fehler;
    // A failed expectation does not end the case; the texts are joined with "; ", so one run shows
    // them together. The text in was is built before the call even when ok is true, so it may only
    // use values that exist in both outcomes. Cases that need namen.front() or a FILE* test for it
    // first.
    void erwarte(bool ok, const std::string& was)
    {
        if (!ok)
            fehler += (fehler.empty() ? "" : "; ") + was;
    }
};

// Not inlined, so that it is a frame of its own in the trace.
__attribute__((noinline)) std::vector<void*> spur_von_hier()
{
    return pl::aufrufe_hier();
}

// Binary mode keeps the bytes as given. The stream closes on return, before a case replaces or
// locks the file. A failed write is not reported here; it shows when the case reads the file back.
void schreibe(const fs::path& datei, const std::string& inhalt)
{
    std::ofstream aus(datei, std::ios::binary | std::ios::trunc);
    aus << inhalt;
}

// A file that cannot be opened reads as an empty string, so comparing with "" does not prove that
// the file exists.
std::string lies(const fs::path& datei)
{
    std::ifstream ein(datei, std::ios::binary);
    std::stringstream inhalt;
    inhalt << ein.rdbuf();
    return inhalt.str();
}

// A fresh folder with umlauts in its name below the system's temporary folder.
fs::path testordner(const std::string& name)
{
    const fs::path ordner =
        fs::temp_directory_path() / pfad_aus_utf8("vardelo-plattform-Prüfung") / pfad_aus_utf8(name);
    // The error code keeps remove_all from throwing when something of an earlier run cannot be
    // deleted. create_directories below does throw, and main turns that into a failed case.
    std::error_code fehler;
    fs::remove_all(ordner, fehler);
    // A second call with the same name empties the folder of the first, so a case needing two
    // folders at once must give them different names.
    fs::create_directories(ordner);
    return ordner;
}

// Sets or (with nullptr) removes a variable of the process environment; restores it at the end.
class Umgebung {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; the cases
    // pass literals. The value is used only during the construction.
    Umgebung(const wchar_t* name, const wchar_t* wert) : name_(name)
    {
        wchar_t puffer[32768];
        // On success the length excludes the terminating null; with too small a buffer it is the
        // size needed instead. Hence only 1 to 32767 is taken as text in the buffer.
        const DWORD laenge = GetEnvironmentVariableW(name, puffer, 32768);
        if (laenge > 0 && laenge < 32768)
            vorher_ = std::wstring(puffer, laenge);
        // A length of 0 counts as not set, and the destructor then removes the variable.
        hatte_ = laenge > 0;
        // Changes the environment block of the process, which children inherit, but not the copy
        // the C runtime took for std::getenv at the start. A null value removes the variable.
        SetEnvironmentVariableW(name, wert);
    }
    // Several objects in one scope are undone in reverse order, so nested settings of one variable
    // unwind to the first value.
    ~Umgebung() { SetEnvironmentVariableW(name_, hatte_ ? vorher_.c_str() : nullptr); }

private:
    const wchar_t* name_;
    std::wstring vorher_;
    bool hatte_ = false;
};

// Real top-level windows of a class of our own.
HWND neues_fenster(DWORD exstil = 0, HWND eltern = nullptr, DWORD stil = WS_OVERLAPPEDWINDOW)
{
    static const wchar_t* const KLASSE = L"VardeloPlattformTest";
    // Registered once, on the first call, because a second registration of the same class name
    // fails. The result is kept: after a failure every later call returns nullptr as well, which
    // the cases report as a failed creation.
    static const bool registriert = [] {
        WNDCLASSW klasse{};
        klasse.lpfnWndProc = DefWindowProcW;
        klasse.hInstance = GetModuleHandleW(nullptr);
        klasse.lpszClassName = KLASSE;
        return RegisterClassW(&klasse) != 0;
    }();
    if (!registriert)
        return nullptr;
    // For a WS_CHILD window eltern is the parent, for a top-level window the owner. The default
    // style lacks WS_VISIBLE, so the windows of most cases stay hidden.
    return CreateWindowExW(exstil, KLASSE, L"Prüffenster", stil, 10, 10, 200, 100, eltern, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Turns a window handle into the type the platform layer takes, where 0 stands for no window.
pl::Fenster h(HWND fenster)
{
    return reinterpret_cast<pl::Fenster>(fenster);
}

// Asks for the owner and not the parent; nullptr when the window has none.
HWND besitzer_von(HWND fenster)
{
    return GetWindow(fenster, GW_OWNER);
}

// Three independent top-level windows for the Modal cases. Declare it before the Modal objects, so
// that these end while their windows still exist.
struct Fenster3 {
    HWND besitzer = neues_fenster();
    HWND dialog = neues_fenster();
    HWND zweiter = neues_fenster();
    ~Fenster3()
    {
        // Reverse order, because destroying an owner also destroys what it owns. The IsWindow test
        // skips windows that a case or such a chain has already destroyed.
        for (HWND f : {zweiter, dialog, besitzer})
            if (IsWindow(f))
                DestroyWindow(f);
    }
    // Creation can fail window by window, so a case checks this before it relies on the handles.
    bool da() const { return besitzer && dialog && zweiter; }
};

// Formats 12.34 with the given printf: "12.34" under the C locale, "12,34" under a German one. The
// decimal sign is thus the probe for the locale in force in the calling thread.
std::string zahl(int (*drucke)(char*, std::size_t, const char*, ...))
{
    char text[32] = {};
    drucke(text, sizeof text, "%.2f", 12.34);
    return text;
}

// _vsnprintf writes no terminating null when the text fills the buffer; the 5 characters of zahl
// in 32 zeroed bytes stay clear of that.
int crt_snprintf(char* ziel, std::size_t groesse, const char* format, ...)
{
    // The C runtime's own printf (what a library built with another compiler calls), not
    // MinGW's replacement.
    va_list argumente;
    va_start(argumente, format);
    const int n = _vsnprintf(ziel, groesse, format, argumente);
    va_end(argumente);
    return n;
}

// The counterpart through std::vsnprintf. Both ways are probed because they need not share one
// implementation, and a guard that reaches one could miss the other.
int std_snprintf(char* ziel, std::size_t groesse, const char* format, ...)
{
    va_list argumente;
    va_start(argumente, format);
    const int n = std::vsnprintf(ziel, groesse, format, argumente);
    va_end(argumente);
    return n;
}

// A German number format for the whole program, as a German Windows has it.
bool deutsch()
{
    // Runtimes differ in the locale names they know, so several spellings are tried until one is
    // accepted. A refused name leaves the current locale as it was. A success applies to the
    // process, so the calling case has to set "C" again at its end.
    for (const char* name : {"German_Germany.1252", "de-DE", "German", "deu"})
        if (std::setlocale(LC_ALL, name))
            return true;
    return false;
}

// One case of the list: the name is printed with the result, and the function gets a Pruefung of
// its own, so failures do not carry over.
struct Fall {
    const char* name;
    std::function<void(Pruefung&)> pruefen;
};

// The cases run in this order in one process and share its environment, locale, DPI awareness and
// named objects. A case that changes something another depends on must put it back; the mutex case
// needs laufend_melden not to have been called before it.
const std::vector<Fall> FAELLE{
    {"SHA-256 über CNG: bekannte Prüfsummen, in Stücken wie am Stück",
     [](Pruefung& p) {
         // FIPS 180-2: "", "abc" and the 56-byte message.
         const struct {
             // The 56 bytes, one padding byte and the 8-byte length make 65, one more than a block
             // of 64, so the last text needs a second block.
             std::string text;
             const char* summe;
         } BEKANNT[] = {
             {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
             {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
             {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
         };
         for (const auto& fall : BEKANNT) {
             // For the empty text dazu is called with length 0 here and not at all in the loop
             // below, so ende has to work after both.
             pl::Sha256 ganz;
             ganz.dazu(fall.text.data(), fall.text.size());
             const std::string summe = pl::hex(ganz.ende());
             p.erwarte(summe == fall.summe, "„" + fall.text + "“ ergibt " + summe);
             // A new object, since ende has finished the first one. Single bytes show that input
             // is gathered across calls until a block is full.
             pl::Sha256 stuecke;
             for (const char c : fall.text)
                 stuecke.dazu(&c, 1);
             p.erwarte(pl::hex(stuecke.ende()) == fall.summe, "„" + fall.text + "“ in Stücken weicht ab");
         }
     }},
    {"Aufrufspur über DbgHelp: Adressen bis hierher, jede benannt",
     [](Pruefung& p) {
         const std::vector<void*> spur = spur_von_hier();
         // Three is a lower bound: the helper, this lambda and what called it.
         p.erwarte(spur.size() >= 3, "nur " + std::to_string(spur.size()) + " Rahmen");
         const std::vector<pl::Aufruf> namen = pl::aufrufe_benennen(spur);
         // One name per address, in the same order; the check of the first name relies on that.
         p.erwarte(namen.size() == spur.size(), "nicht jeder Rahmen benannt");
         // The first frame is in this program; a name without symbols is "Modul+0x…".
         p.erwarte(!namen.empty() && !namen.front().name.empty(), "erster Rahmen ohne Namen");
         // Guarded because the message reads front() even when the expectation holds. With symbols
         // the function name is found, without them the module and offset; either is accepted.
         if (!namen.empty())
             p.erwarte(namen.front().name.find("spur_von_hier") != std::string::npos ||
                           namen.front().name.find("plattform_test.exe+0x") != std::string::npos,
                       "erster Rahmen: " + namen.front().name);
     }},
    {"Argumente aus der breiten Befehlszeile als UTF-8",
     [](Pruefung& p) {
         // With 0 and nullptr there is no argv to read, so the result must come from the command
         // line of the process. It leaves out the program name: the list compared with holds the
         // arguments alone.
         const std::vector<std::string> args = pl::argumente(0, nullptr);
         std::string gesehen;
         // The brackets make blanks at the ends and empty arguments visible in the message; an
         // empty one shows as [].
         for (const std::string& arg : args)
             gesehen += "[" + arg + "]";
         p.erwarte(args == ERWARTETE_ARGUMENTE, "erhalten: " + gesehen);
     }},
    {"APPDATA mit Umlauten und Euro",
     [](Pruefung& p) {
         const Umgebung appdata(L"APPDATA", L"C:\\users\\Jörg Müller-Ißler\\AppData\\Roaming €");
         // Compared with a wide literal first, so an error in reading the variable is told apart
         // from one in the conversion to UTF-8, which the next expectation covers.
         p.erwarte(pl::anwendungsdaten() == fs::path(L"C:\\users\\Jörg Müller-Ißler\\AppData\\Roaming €"),
                   "gelesen: " + utf8_aus_pfad(pl::anwendungsdaten()));
         p.erwarte(utf8_aus_pfad(pl::anwendungsdaten()) == "C:\\users\\Jörg Müller-Ißler\\AppData\\Roaming €",
                   "als UTF-8: " + utf8_aus_pfad(pl::anwendungsdaten()));
     }},
    {"APPDATA fehlt oder ist leer",
     [](Pruefung& p) {
         {
             // The inner scope puts APPDATA back before the empty value is set. A missing and an
             // empty variable must both give an empty path.
             const Umgebung appdata(L"APPDATA", nullptr);
             p.erwarte(pl::anwendungsdaten().empty(), "ohne Variable: " + utf8_aus_pfad(pl::anwendungsdaten()));
         }
         const Umgebung appdata(L"APPDATA", L"");
         p.erwarte(pl::anwendungsdaten().empty(), "leer: " + utf8_aus_pfad(pl::anwendungsdaten()));
     }},
    {"Einstellungen im Ordner unter APPDATA mit Umlauten",
     [](Pruefung& p) {
         const fs::path appdata = testordner("AppData Jörg €");
         // VARDELO_HOME takes precedence over APPDATA, so a value set outside would lead this case
         // to another folder.
         const Umgebung heim(L"VARDELO_HOME", nullptr);
         const Umgebung daten(L"APPDATA", appdata.c_str());
         p.erwarte(vardelo::app_dir() == appdata / "Vardelo", "Ordner: " + utf8_aus_pfad(vardelo::app_dir()));
         // Depends on the call of app_dir above: asking for the folder is what creates it.
         p.erwarte(fs::is_directory(appdata / "Vardelo"), "nicht angelegt");
         // The folder is fresh, so this also shows that load copes when no settings have been
         // saved yet.
         vardelo::Einstellungen e = vardelo::load();
         e["export_ordner"] = "D:\\Provisionen\\Händler „Süd“";
         vardelo::save(e);
         e["export_summe"] = false;
         vardelo::save(e);  // replaces the file written before
         // Read again from disk: the first value must survive the second save, and the second must
         // have arrived.
         const vardelo::Einstellungen gelesen = vardelo::load();
         p.erwarte(gelesen["export_ordner"] == "D:\\Provisionen\\Händler „Süd“",
                   "gelesen: " + gelesen["export_ordner"].dump());
         p.erwarte(gelesen["export_summe"] == false, "das zweite Speichern fehlt");
     }},
    {"VARDELO_HOME mit Umlauten geht vor",
     [](Pruefung& p) {
         const fs::path heim = testordner("Heim Ärger");
         const Umgebung variable(L"VARDELO_HOME", heim.c_str());
         // The folder is used as it stands, without the Vardelo subfolder that is added below
         // APPDATA.
         p.erwarte(vardelo::app_dir() == heim, "Ordner: " + utf8_aus_pfad(vardelo::app_dir()));
     }},
    {"Benutzerordner: HOME vor USERPROFILE",
     [](Pruefung& p) {
         const Umgebung profil(L"USERPROFILE", L"C:\\users\\Ölaf");
         {
             // USERPROFILE stays set for the whole case. Without HOME it is the answer; with both
             // set, below, HOME wins.
             const Umgebung home(L"HOME", nullptr);
             p.erwarte(utf8_aus_pfad(pl::benutzerordner()) == "C:\\users\\Ölaf",
                       "ohne HOME: " + utf8_aus_pfad(pl::benutzerordner()));
         }
         const Umgebung home(L"HOME", L"D:\\Heim\\Ärger");
         p.erwarte(utf8_aus_pfad(pl::benutzerordner()) == "D:\\Heim\\Ärger",
                   "mit HOME: " + utf8_aus_pfad(pl::benutzerordner()));
     }},
    {"Ersetzen über eine vorhandene Datei",
     [](Pruefung& p) {
         const fs::path ordner = testordner("ersetzen");
         const fs::path ziel = ordner / pfad_aus_utf8("Händler – Oktober.xlsx");
         const fs::path temp = ordner / pfad_aus_utf8("~vardelo-neu.tmp");
         schreibe(ziel, "alt");
         schreibe(temp, "neu");
         // The new file comes first, the target second. An empty error code means success.
         const std::error_code fehler = pl::ersetzen(temp, ziel);
         p.erwarte(!fehler, "Fehler: " + fehler.message());
         p.erwarte(lies(ziel) == "neu", "Ziel enthält: " + lies(ziel));
         // The new file is moved, not copied, so nothing is left for the caller to clean up.
         p.erwarte(!fs::exists(temp), "die temporäre Datei ist noch da");
     }},
    {"Ersetzen ohne vorhandenes Ziel",
     [](Pruefung& p) {
         const fs::path ordner = testordner("neu");
         const fs::path ziel = ordner / pfad_aus_utf8("Übersicht.xlsx");
         const fs::path temp = ordner / "neu.tmp";
         schreibe(temp, "neu");
         // A way that can only replace existing files would fail here; the first export of a file
         // has no target yet.
         const std::error_code fehler = pl::ersetzen(temp, ziel);
         p.erwarte(!fehler, "Fehler: " + fehler.message());
         p.erwarte(lies(ziel) == "neu", "Ziel enthält: " + lies(ziel));
     }},
    {"Ersetzen über eine schreibgeschützte Datei scheitert klar",
     [](Pruefung& p) {
         const fs::path ordner = testordner("schreibgeschützt");
         const fs::path ziel = ordner / pfad_aus_utf8("Größe.xlsx");
         const fs::path temp = ordner / "neu.tmp";
         schreibe(ziel, "alt");
         schreibe(temp, "neu");
         // The attribute is read back, so that a system which ignores it is reported as that and
         // not as a wrong replacement.
         p.erwarte(SetFileAttributesW(ziel.c_str(), FILE_ATTRIBUTE_READONLY) != 0 &&
                       (GetFileAttributesW(ziel.c_str()) & FILE_ATTRIBUTE_READONLY) != 0,
                   "Schreibschutz nicht gesetzt");
         const std::error_code fehler = pl::ersetzen(temp, ziel);
         p.erwarte(static_cast<bool>(fehler), "ersetzt trotz Schreibschutz");
         // Write protection has to count as a lock error, like a file in use, so that callers can
         // treat both alike.
         p.erwarte(pl::ist_sperrfehler(fehler), "kein Sperrfehler: " + std::to_string(fehler.value()));
         p.erwarte(!fehler.message().empty(), "ohne Meldung");
         // Without this a later run could not write "alt" again, since Windows refuses to open a
         // read-only file for writing.
         SetFileAttributesW(ziel.c_str(), FILE_ATTRIBUTE_NORMAL);
         p.erwarte(lies(ziel) == "alt", "Ziel enthält: " + lies(ziel));
         // After a failure both files must be as before: the old content in the target, the new
         // one still in the temporary file.
         p.erwarte(lies(temp) == "neu", "die neue Datei ist verloren");
     }},
    {"Ersetzen über eine von einem anderen Programm offene Datei scheitert klar",
     [](Pruefung& p) {
         const fs::path ordner = testordner("offen");
         const fs::path ziel = ordner / pfad_aus_utf8("Müller.xlsx");
         const fs::path temp = ordner / "neu.tmp";
         schreibe(ziel, "alt");
         schreibe(temp, "neu");
         // As Excel holds a workbook it shows: open, without sharing delete.
         const HANDLE offen = CreateFileW(ziel.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
         p.erwarte(offen != INVALID_HANDLE_VALUE, "nicht geöffnet");
         const std::error_code fehler = pl::ersetzen(temp, ziel);
         // The error was taken as a value before, so closing the handle cannot change it. Closed
         // here, the file no longer blocks a later run.
         CloseHandle(offen);
         p.erwarte(static_cast<bool>(fehler), "ersetzt, obwohl offen");
         p.erwarte(pl::ist_sperrfehler(fehler), "kein Sperrfehler: " + std::to_string(fehler.value()));
         p.erwarte(lies(ziel) == "alt", "Ziel enthält: " + lies(ziel));
     }},
    {"Ganz schreiben: neu, über eine längere Datei, leer; sichern",
     [](Pruefung& p) {
         const fs::path ordner = testordner("ganz");
         const fs::path ziel = ordner / pfad_aus_utf8("Müller – Oktober.pdf");
         const std::string gross(3 << 20, 'x');
         // The order matters: 3145728 bytes, then 4, then none. Each shorter text would show a
         // remainder of the longer file if it were not cut off.
         for (const std::string& inhalt : {gross, std::string("kurz"), std::string()}) {
             const std::error_code fehler = pl::datei_schreiben(ziel, inhalt);
             p.erwarte(!fehler, "Fehler: " + fehler.message());
             p.erwarte(lies(ziel) == inhalt, "Größe " + std::to_string(lies(ziel).size()) + " statt " +
                                                 std::to_string(inhalt.size()));
         }
         // Also proves that the file emptied last still exists: lies would give "" for a missing
         // one too, while datei_sichern reports an error for that, as the next line checks.
         p.erwarte(!pl::datei_sichern(ziel), "nicht gesichert");
         p.erwarte(static_cast<bool>(pl::datei_sichern(ordner / "fehlt.pdf")), "eine fehlende Datei gesichert");
         // A file another program holds without sharing is refused with a lock error.
         const HANDLE offen = CreateFileW(ziel.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                          nullptr);
         const std::error_code fehler = pl::datei_schreiben(ziel, "neu");
         CloseHandle(offen);
         p.erwarte(pl::ist_sperrfehler(fehler), "kein Sperrfehler: " + std::to_string(fehler.value()));
     }},
    {"Sperrfehler: Zugriff, Freigabe, Sperre ja; fehlende Datei nein",
     [](Pruefung& p) {
         for (const DWORD code : {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION})
             p.erwarte(pl::ist_sperrfehler(std::error_code(static_cast<int>(code), std::system_category())),
                       "nicht erkannt: " + std::to_string(code));
         // A missing file is an error of another kind: waiting or closing another program would
         // not help there.
         p.erwarte(!pl::ist_sperrfehler(std::error_code(ERROR_FILE_NOT_FOUND, std::system_category())),
                   "fehlende Datei als Sperre");
         p.erwarte(!pl::ist_sperrfehler({}), "kein Fehler als Sperre");
     }},
    {"Schmaler Pfad öffnet mit fopen die Datei im Umlautordner",
     [](Pruefung& p) {
         // The second name mixes Greek and Cyrillic, which a Western code page cannot hold, so a
         // plain conversion of the path would lose letters.
         for (const char* name : {"Prüfung ÄÖÜ", "Ωmega Отчёт"}) {
             const fs::path ordner = testordner(name);
             const std::string schmal = pl::schmaler_pfad(ordner);
             std::FILE* datei = std::fopen((schmal + "\\teil.xml").c_str(), "wb");
             p.erwarte(datei != nullptr, std::string("fopen scheitert für ") + name);
             if (datei) {
                 std::fputs("x", datei);
                 std::fclose(datei);
             }
             // Read back through the wide path, which shows that fopen reached this very folder
             // and not one with a mangled name.
             p.erwarte(lies(ordner / "teil.xml") == "x", std::string("nicht im Ordner ") + name);
         }
     }},
    {"Pfadtext der Meldungen: UTF-8 ohne Verlust, auch außerhalb der Codepage",
     [](Pruefung& p) {
         // What a message box shows of a profile folder: not the narrow string() of the path,
         // which is the ANSI code page on Windows.
         for (const char* name : {"Prüfung ÄÖÜ €", "Ωmega Отчёт"}) {
             const fs::path ordner = testordner(name);
             const std::string text = utf8_aus_pfad(ordner);
             // The size is tested first because the subtraction would wrap around for a shorter
             // text, and compare would then throw.
             p.erwarte(text.size() >= std::string(name).size()
                           && text.compare(text.size() - std::string(name).size(), std::string::npos, name) == 0,
                       std::string("UTF-8-Text endet nicht auf ") + name + ": " + text);
             // The way back must give the same path; a lost letter could still look right in a
             // message but would not open the folder.
             p.erwarte(pfad_aus_utf8(text) == ordner, std::string("zurück nicht derselbe Pfad: ") + name);
         }
     }},
    {"Ortszeit: mktime kehrt sie um",
     [](Pruefung& p) {
         // A moment in September 2026, far enough from the turn of the year that the time zone
         // cannot change the year.
         const std::time_t zeitpunkt = 1790000000;
         std::tm zeit = pl::ortszeit(zeitpunkt);
         // tm_year counts from 1900: 126 is 2026. Checked before mktime, which may rewrite the
         // fields.
         p.erwarte(zeit.tm_year == 126, "Jahr " + std::to_string(zeit.tm_year));
         // mktime reads the fields as local time, so it returns the same moment only if ortszeit
         // filled them as local time too.
         p.erwarte(std::mktime(&zeit) == zeitpunkt, "mktime gibt etwas anderes");
     }},
    {"Zahlen wie in C unter deutschem Gebietsschema",
     [](Pruefung& p) {
         // Without a German locale the comma would never appear and the case would prove nothing,
         // so it fails instead of being skipped. The early return needs no reset, as no locale was
         // set.
         if (!deutsch()) {
             p.erwarte(false, "kein deutsches Gebietsschema verfügbar");
             return;
         }
         // The starting point: the comma must be there first, or the point inside the guard would
         // mean nothing.
         p.erwarte(zahl(crt_snprintf) == "12,34", "vorher (CRT): " + zahl(crt_snprintf));
         {
             // Works by its lifetime: the point holds within this block, and the end of the block
             // must bring the comma back.
             const pl::ZahlenWieInC zahlen;
             p.erwarte(zahl(crt_snprintf) == "12.34", "im Wächter (CRT): " + zahl(crt_snprintf));
             p.erwarte(zahl(std_snprintf) == "12.34", "im Wächter (snprintf): " + zahl(std_snprintf));
         }
         p.erwarte(zahl(crt_snprintf) == "12,34", "danach (CRT): " + zahl(crt_snprintf));
         p.erwarte(zahl(std_snprintf) == "12,34", "danach (snprintf): " + zahl(std_snprintf));
         // Back to "C" for the cases that follow in the same process.
         std::setlocale(LC_ALL, "C");
     }},
    {"Zahlen wie in C: die anderen Threads wie angekündigt",
     [](Pruefung& p) {
         if (!deutsch()) {
             p.erwarte(false, "kein deutsches Gebietsschema verfügbar");
             return;
         }
         std::mutex m;
         std::condition_variable cv;
         // 0: the thread has not printed yet; 1: it has printed and still holds its guard; 2: it
         // may let the guard go.
         int schritt = 0;
         std::string im_thread;
         std::thread schreiber([&] {
             const pl::ZahlenWieInC zahlen;
             im_thread = zahl(crt_snprintf);
             std::unique_lock sperre(m);
             schritt = 1;
             cv.notify_all();
             // Waiting releases the mutex but keeps the thread inside the guard's scope, which is
             // the state the main thread wants to measure.
             cv.wait(sperre, [&] { return schritt == 2; });
         });
         {
             std::unique_lock sperre(m);
             // The predicate also covers the thread having reached step 1 before this wait begins.
             cv.wait(sperre, [&] { return schritt == 1; });
         }
         // Taken while the other thread's guard is alive; later it would show nothing about the
         // effect on other threads.
         const std::string hier = zahl(crt_snprintf);
         {
             std::lock_guard sperre(m);
             schritt = 2;
         }
         cv.notify_all();
         // After the join the guard's destructor has run, so the last expectation sees the final
         // state of the process.
         schreiber.join();
         p.erwarte(im_thread == "12.34", "im Thread: " + im_thread);
         // Where the runtime has no locale per thread, the guard switches the whole process.
         const std::string erwartet = pl::ZahlenWieInC::nur_im_thread() ? "12,34" : "12.34";
         p.erwarte(hier == erwartet, "daneben: " + hier + ", erwartet " + erwartet);
         p.erwarte(zahl(crt_snprintf) == "12,34", "danach: " + zahl(crt_snprintf));
         std::setlocale(LC_ALL, "C");
     }},
    {"Zahlen wie in C: viele Threads zugleich, danach wieder deutsch",
     [](Pruefung& p) {
         if (!deutsch()) {
             p.erwarte(false, "kein deutsches Gebietsschema verfügbar");
             return;
         }
         std::mutex m;
         std::string gesehen;
         std::vector<std::thread> threads;
         // 8 threads with 20 rounds each make 160 guards that begin and end across one another.
         // This would show a guard that restores the locale while another thread still needs it.
         for (int i = 0; i < 8; ++i)
             threads.emplace_back([&, i] {
                 for (int runde = 0; runde < 20; ++runde) {
                     const pl::ZahlenWieInC zahlen;
                     const std::string text = zahl(crt_snprintf);
                     // Gives way while the guard is held, in staggered rounds: thread 0 in 0, 3,
                     // 6, thread 1 in 2, 5, 8. That makes overlapping guards more likely.
                     if ((runde + i) % 3 == 0)
                         std::this_thread::yield();
                     // Declared after the guard, so the mutex is released before the guard ends,
                     // and the ends of guards are not serialised by it. It protects gesehen.
                     std::lock_guard sperre(m);
                     if (text != "12.34")
                         gesehen = text;
                 }
             });
         for (std::thread& t : threads)
             t.join();
         p.erwarte(gesehen.empty(), "ein Thread schrieb " + gesehen);
         // The comma returns only if the last of the guards has restored the locale.
         p.erwarte(zahl(crt_snprintf) == "12,34", "danach: " + zahl(crt_snprintf));
         std::setlocale(LC_ALL, "C");
     }},
    {"Modal: Besitzer gesetzt und gesperrt, danach frei",
     [](Pruefung& p) {
         const Fenster3 f;
         p.erwarte(f.da(), "CreateWindowExW scheitert");
         {
             // The dialog comes first, then its owner. The construction sets the owner and
             // disables it; the end of the block enables it again.
             pl::Modal sperre(h(f.dialog), h(f.besitzer));
             p.erwarte(besitzer_von(f.dialog) == f.besitzer, "Besitzer nicht gesetzt");
             p.erwarte(sperre.gesperrt(), "Sperre hält nicht");
             p.erwarte(!IsWindowEnabled(f.besitzer), "Besitzer noch bedienbar");
             p.erwarte(!pl::ist_bedienbar(h(f.besitzer)), "ist_bedienbar sagt ja");
             p.erwarte(IsWindowEnabled(f.dialog), "Dialog gesperrt");
         }
         p.erwarte(IsWindowEnabled(f.besitzer), "Besitzer nach dem Ende gesperrt");
     }},
    {"Modal: verschachtelt, in Reihenfolge freigegeben",
     [](Pruefung& p) {
         const Fenster3 f;
         p.erwarte(f.da(), "CreateWindowExW scheitert");
         pl::Modal erste(h(f.dialog), h(f.besitzer));
         // The owner is already disabled by the first lock, so the second one sets only its owner
         // and does not hold. Its end must therefore leave the owner disabled; only the first lock
         // frees it.
         pl::Modal zweite(h(f.zweiter), h(f.besitzer));
         p.erwarte(erste.gesperrt() && !zweite.gesperrt(), "die zweite Sperre hält auch");
         p.erwarte(besitzer_von(f.zweiter) == f.besitzer, "Besitzer des zweiten nicht gesetzt");
         zweite.beenden();
         p.erwarte(!IsWindowEnabled(f.besitzer), "nach der inneren Sperre frei");
         erste.beenden();
         p.erwarte(IsWindowEnabled(f.besitzer), "nach der äußeren Sperre gesperrt");
     }},
    {"Modal: zweimal beenden gibt nur einmal frei",
     [](Pruefung& p) {
         const Fenster3 f;
         p.erwarte(f.da(), "CreateWindowExW scheitert");
         pl::Modal sperre(h(f.dialog), h(f.besitzer));
         sperre.beenden();
         p.erwarte(IsWindowEnabled(f.besitzer), "nicht frei");
         pl::bedienbar(h(f.besitzer), false);  // someone else disables it meanwhile
         // The lock was given up by the first call, so this one must leave alone a state that now
         // belongs to someone else.
         sperre.beenden();
         p.erwarte(!IsWindowEnabled(f.besitzer), "das zweite Beenden gibt frei");
         pl::bedienbar(h(f.besitzer), true);
         p.erwarte(pl::ist_bedienbar(h(f.besitzer)), "bedienbar(an) wirkt nicht");
     }},
    {"Modal: Besitzer zuerst zerstört",
     [](Pruefung& p) {
         Fenster3 f;
         p.erwarte(f.da(), "CreateWindowExW scheitert");
         // The value is kept for use after the window is gone.
         const pl::Fenster besitzer = h(f.besitzer);
         pl::Modal sperre(h(f.dialog), besitzer);
         // Destroying an owner destroys the windows it owns as well.
         DestroyWindow(f.besitzer);
         p.erwarte(!pl::ist_fenster(besitzer), "Besitzer lebt noch");
         // Ending twice on a destroyed owner must do nothing, and so must enabling it below.
         sperre.beenden();
         sperre.beenden();
         pl::bedienbar(besitzer, true);
         p.erwarte(!sperre.gesperrt(), "hält noch");
         // The third window was never tied to the owner, so it has to survive.
         p.erwarte(pl::ist_fenster(h(f.zweiter)), "ein fremdes Fenster ist weg");
     }},
    {"Modal ohne Sperren setzt nur den Besitzer",
     [](Pruefung& p) {
         const Fenster3 f;
         p.erwarte(f.da(), "CreateWindowExW scheitert");
         // With false the owner is set but stays enabled, and there is nothing to hold.
         pl::Modal sperre(h(f.dialog), h(f.besitzer), false);
         p.erwarte(!sperre.gesperrt(), "hält");
         p.erwarte(IsWindowEnabled(f.besitzer), "gesperrt");
         p.erwarte(besitzer_von(f.dialog) == f.besitzer, "Besitzer nicht gesetzt");
     }},
    {"Ohne Fenster tut alles nichts",
     [](Pruefung& p) {
         pl::Modal sperre(0, 0);
         p.erwarte(!sperre.gesperrt(), "hält ohne Besitzer");
         // No window counts as usable, unlike IsWindowEnabled, which returns false for a null
         // handle.
         p.erwarte(pl::ist_bedienbar(0), "0 nicht bedienbar");
         p.erwarte(!pl::ist_fenster(0), "0 ist ein Fenster");
         p.erwarte(pl::wurzel(0) == 0, "Wurzel von 0");
         p.erwarte(!pl::taskleiste_stil(0), "Stil ohne Fenster gesetzt");
         // These two calls have no result to check; they only have to return without harm.
         pl::bedienbar(0, false);
         pl::besitzer_setzen(0, 0);
     }},
    {"Wurzel eines Kindfensters ist das oberste Fenster",
     [](Pruefung& p) {
         const Fenster3 f;
         // Child windows are destroyed with their parent, so the destructor of f takes both along.
         const HWND kind = neues_fenster(0, f.dialog, WS_CHILD | WS_VISIBLE);
         p.erwarte(kind != nullptr, "kein Kindfenster");
         const HWND enkel = neues_fenster(0, kind, WS_CHILD | WS_VISIBLE);
         // From the grandchild two levels have to be climbed; stopping at the direct parent would
         // give kind.
         p.erwarte(pl::wurzel(h(enkel)) == h(f.dialog), "Wurzel des Enkels");
         p.erwarte(pl::wurzel(h(f.dialog)) == h(f.dialog), "Wurzel des obersten");
     }},
    {"Taskleiste: Werkzeugfenster-Bit gelöscht, App-Fenster-Bit gesetzt, der Rest bleibt",
     [](Pruefung& p) {
         // WS_EX_ACCEPTFILES is a bystander: it shows that the style is changed bit by bit and not
         // overwritten.
         const HWND fenster = neues_fenster(WS_EX_TOOLWINDOW | WS_EX_ACCEPTFILES, nullptr, WS_POPUP);
         p.erwarte(fenster != nullptr, "CreateWindowExW scheitert");
         p.erwarte(pl::taskleiste_stil(h(fenster)), "meldet Misserfolg");
         const LONG stil = GetWindowLongW(fenster, GWL_EXSTYLE);
         p.erwarte((stil & WS_EX_APPWINDOW) != 0, "WS_EX_APPWINDOW fehlt");
         p.erwarte((stil & WS_EX_TOOLWINDOW) == 0, "WS_EX_TOOLWINDOW noch gesetzt");
         p.erwarte((stil & WS_EX_ACCEPTFILES) != 0, "WS_EX_ACCEPTFILES verloren");
         // Setting a style that is already right must count as success.
         p.erwarte(pl::taskleiste_stil(h(fenster)), "zweites Mal meldet Misserfolg");
         DestroyWindow(fenster);
         p.erwarte(!pl::taskleiste_stil(h(fenster)), "Stil eines zerstörten Fensters gesetzt");
     }},
    {"DPI: systemweit bewusst",
     [](Pruefung& p) {
         // Wine makes a process DPI-aware before it starts, as a manifest can on Windows; then
         // the call is refused and the awareness stays.
         p.erwarte(pl::dpi_bewusst(), "meldet nicht bewusst");
         // Starts with the unwanted value, so a failed query cannot pass as awareness.
         PROCESS_DPI_AWARENESS art = PROCESS_DPI_UNAWARE;
         p.erwarte(GetProcessDpiAwareness(nullptr, &art) == S_OK, "GetProcessDpiAwareness scheitert");
         p.erwarte(art != PROCESS_DPI_UNAWARE, "nicht DPI-bewusst");
         // Windows lets a process set its awareness once, so a repeated call is refused; the
         // answer must still be yes.
         p.erwarte(pl::dpi_bewusst(), "zweiter Aufruf meldet nicht bewusst");
     }},
    {"Programmdatei: absolut, dieses Programm",
     [](Pruefung& p) {
         const fs::path datei = pl::programmdatei();
         p.erwarte(datei.is_absolute(), "nicht absolut: " + utf8_aus_pfad(datei));
         // The name is fixed here and in the trace case, so both change if the test program is
         // renamed.
         p.erwarte(datei.filename() == "plattform_test.exe", "falscher Name: " + utf8_aus_pfad(datei));
         p.erwarte(fs::exists(datei), "gibt es nicht: " + utf8_aus_pfad(datei));
     }},
    {"Modul: Funktion einer DLL, fehlende DLL und fehlende Funktion mit Grund",
     [](Pruefung& p) {
         std::string fehler;
         wchar_t system[MAX_PATH];
         GetSystemDirectoryW(system, MAX_PATH);
         const fs::path kernel = fs::path(system) / "kernel32.dll";
         using Takt = DWORD(WINAPI*)();
         // GetTickCount takes nothing and returns a DWORD; the type, with WINAPI, must match that
         // exactly, since the cast checks nothing.
         auto* takt = reinterpret_cast<Takt>(pl::modul_funktion(kernel, "GetTickCount", fehler));
         p.erwarte(takt != nullptr && takt() != 0, "GetTickCount nicht gefunden: " + fehler);
         // Emptied before each attempt, so that the reason found afterwards belongs to this one.
         fehler.clear();
         p.erwarte(!pl::modul_funktion(kernel, "GibtEsNicht", fehler), "fehlende Funktion gefunden");
         p.erwarte(fehler.find("GibtEsNicht") != std::string::npos, "Grund ohne Namen: " + fehler);
         fehler.clear();
         // The folder was just emptied, so the DLL is certain to be missing.
         const fs::path fehlt = testordner("modul") / pfad_aus_utf8("Fenster fehlt.dll");
         p.erwarte(!pl::modul_funktion(fehlt, "start", fehler), "fehlende DLL geladen");
         p.erwarte(!fehler.empty(), "kein Grund für die fehlende DLL");
     }},
    {"Laufend: der benannte Mutex besteht, solange das Programm läuft",
     [](Pruefung& p) {
         const std::wstring name = fs::path(pl::LAUFEND_NAME).wstring();
         // OpenMutexW opens an existing mutex and does not create one, so looking cannot itself
         // bring it about. A running program that has reported itself makes this fail as well.
         HANDLE vorher = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
         p.erwarte(vorher == nullptr, "Mutex schon vor laufend_melden da");
         if (vorher)
             CloseHandle(vorher);
         pl::laufend_melden();
         HANDLE nachher = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
         p.erwarte(nachher != nullptr, "Mutex nach laufend_melden nicht zu finden");
         // Closes only the handle opened for the look; the mutex lasts as long as some handle to
         // it is open.
         if (nachher)
             CloseHandle(nachher);
     }},
    {"Weiterreichen: dieselben Argumente, der Exit-Code des Kindes; fehlendes Programm -1",
     [](Pruefung& p) {
         // The child is this program again: it checks the arguments it was given and ends with
         // the code it is told (KIND_EXIT), or 99 when they differ.
         for (const int code : {0, 3, 255}) {
             // The child inherits this variable, which is how it learns that it is the child. 255
             // is among the codes because it must not arrive as -1, the answer for a program that
             // could not be started.
             SetEnvironmentVariableW(L"KIND_EXIT", std::to_wstring(code).c_str());
             const int bekommen = pl::weiterreichen(pl::programmdatei(), 0, nullptr);
             p.erwarte(bekommen == code, "Exit-Code " + std::to_string(code) + " kam als " + std::to_string(bekommen));
         }
         // Removed again, so that programs started later do not take themselves for the child.
         SetEnvironmentVariableW(L"KIND_EXIT", nullptr);
         p.erwarte(pl::weiterreichen(testordner("weiter") / "fehlt.exe", 0, nullptr) == -1,
                   "fehlendes Programm nicht -1");
     }},
};

} // namespace

// As the child it answers and ends before the first case; otherwise the child would run the list
// too and start children without end. As the parent it runs the cases one after another and
// returns 1 if one of them failed.
int main()
{
    // The child of the case "Weiterreichen".
    if (const char* kind = std::getenv("KIND_EXIT"))
        return pl::argumente(0, nullptr) == ERWARTETE_ARGUMENTE ? std::atoi(kind) : 99;

    int gut = 0;
    int schlecht = 0;
    for (const Fall& fall : FAELLE) {
        Pruefung p;
        // An exception counts as a failure of this case, added to what it had already collected,
        // and the list goes on. Guards inside the case are undone on the way out.
        try {
            fall.pruefen(p);
        } catch (const std::exception& e) {
            p.erwarte(false, std::string("Ausnahme: ") + e.what());
        }
        if (p.fehler.empty()) {
            ++gut;
            std::cout << "ok      " << fall.name << '\n';
        } else {
            ++schlecht;
            std::cout << "FEHLER  " << fall.name << ": " << p.fehler << '\n';
        }
    }
    std::cout << gut << " passed, " << schlecht << " failed" << std::endl;
    // The exit status carries the result as well, for a caller that does not read the last line.
    return schlecht == 0 ? 0 : 1;
}
