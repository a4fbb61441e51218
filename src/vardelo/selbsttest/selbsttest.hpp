// The self-check: `vardelo --selbsttest [DATEI]` starts the real main window twice, each time in a
// fresh application folder, drives it through a scripted scenario by the operations its buttons
// and keys call, and writes "OK" or the errors it saw into the result file.
//
// Ownership: a scenario (_Szenario) owns its main window and through it its App; it leaves the
// application folder, the sample statement and the exported workbook in place for inspection.
// Everything runs on the interface thread of the running Anwendung, which the caller creates:
// the steps are timer callbacks of a local event loop that ends when the main window is gone.
//
// Failures: nothing here throws to the caller of ausfuehren(). An error in a step, in an event
// callback (caught by the error recorder in front of the App's handler), a step that never gets
// ready, or a record in fehler.log becomes one text in the result; a failure outside the
// scenarios' steps (a folder that cannot be created) ends the remaining scenarios and is one
// error. Only a result file that cannot be written is reported on standard error.
#pragma once

#include "vardelo/db/positionszeile.hpp"
#include "vardelo/gui/anwendung.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/sitzung/abrechnungssitzung.hpp"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace vardelo::gui {
class App;
}

namespace vardelo::selbsttest {

// Time one scenario may take, and the poll interval of its steps.
inline constexpr std::chrono::milliseconds ZEITLIMIT{60'000};
inline constexpr std::chrono::milliseconds TAKT{20};

inline constexpr const char* SZENARIO_SCHLIESSEN = "Schließen bei offenem Assistenten";
inline constexpr const char* SZENARIO_HAUPT = "Assistent, Import, Export";
inline constexpr const char* BILD_FEHLT =
    "Bild für den Tipp des Tages fehlt in der .exe (vardelo/gui/bilder/tipp.png)";

// One step: once `bereit` returns true, `aktion` runs in a timer callback of its own.
struct Schritt {
    std::function<bool()> bereit;
    std::function<void()> aktion;
    QString name;
};

class _Szenario;

// What a caller may change about a run (the tests: a short time limit, a fault of their own).
struct Optionen {
    std::chrono::milliseconds zeitlimit = ZEITLIMIT;
    // The base folder; empty: a new folder "vardelo-selbsttest-…" in the system's temporary folder.
    std::filesystem::path basis;
    // Called for every scenario once its App runs, before its first step.
    std::function<void(_Szenario&)> vorbereiten;
};

// One main window with its App in its own application folder, and the errors seen there.
class _Szenario {
public:
    // Creates the folder, points VARDELO_HOME at it (for the rest of the process), builds the
    // main window with its App and puts the error recorder in front of the App's handler.
    _Szenario(QString name, std::filesystem::path ordner, std::chrono::milliseconds zeitlimit = ZEITLIMIT);
    ~_Szenario();
    _Szenario(const _Szenario&) = delete;
    _Szenario& operator=(const _Szenario&) = delete;

    // Whether the main window still exists.
    bool lebt() const;
    // The first open dialog below the main window whose class is or derives from `klasse`
    // (its full name, e.g. "vardelo::gui::TippDesTages"), or null.
    gui::Dialog* dialog(const char* klasse) const;
    template <class T>
    T* dialog() const
    {
        return qobject_cast<T*>(dialog(T::staticMetaObject.className()));
    }

    // Runs the steps in order until the main window is gone (or the time limit destroys it);
    // returns every error of the scenario, each prefixed "[{name}] ".
    QStringList ablauf(std::vector<Schritt> schritte);

    // Adds an error text (without prefix).
    void fehler(const QString& text);

    const QString name;
    const std::filesystem::path ordner;
    QPointer<QWidget> root;
    QPointer<gui::App> app;
    // The App's own error handler; the recorder hands every report on to it.
    std::function<void(const gui::Fehlerbericht&)> app_handler;

private:
    void aufzeichnen(const gui::Fehlerbericht& bericht);
    void takt();
    void ausloesen(std::function<void()> aktion);
    void zerstoeren();
    void zerstoeren_wenn_zurueck();

    std::chrono::milliseconds zeitlimit_;
    QStringList fehler_;
    std::deque<Schritt> offen_;
    QElapsedTimer uhr_;
    int ebene_ = 0;
    // Receiver of every timer of the run, so that none outlives the scenario.
    QObject waechter_;
};

// The text of the error being handled (inside a catch block): its trace, kind and message.
QString fehlertext(const gui::Fehlerbericht& bericht);

// Writes the sample freenet statement (two positions of sub-dealer 111) to `ziel`.
void _beispiel_csv(const std::filesystem::path& ziel);

// The steps of the two scenarios.
std::vector<Schritt> schritte_schliessen(_Szenario& s);
std::vector<Schritt> schritte_haupt(_Szenario& s, const std::filesystem::path& basis);

// The export check: writes the positions of the session's dealers, as the export takes them,
// into `ordner`; the error text unless exactly 2 positions gave exactly 1 file that exists.
std::optional<QString> export_pruefen(const Abrechnungssitzung& sitzung, const std::filesystem::path& ordner);

// Both scenarios and the sample file in `basis`; each scenario's errors are added to `fehler` as
// it returns them. A failure outside the steps (a scenario that cannot be set up) is thrown.
void szenarien(const std::filesystem::path& basis, const Optionen& optionen, QStringList& fehler);

// The content of the result file: "OK\n", or "FEHLER\n\n" and the errors joined by "\n\n".
QString ergebnis_text(const QStringList& fehler);

// The whole check with a running Anwendung: returns the exit code, 0 passed, 1 failed (also when
// the result file cannot be written, which is then said on standard error).
int ausfuehren(const std::filesystem::path& ergebnisdatei, const Optionen& optionen = {});

} // namespace vardelo::selbsttest
