#pragma once
// The main window as a test sees it from outside: its widgets found by object name, what the
// lists show read through their models and selection, the view and the tour by what is on show.

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QLineEdit;
class QPushButton;
class QTreeView;
class QWidget;

namespace vardelo::gui {
class App;
class Dialog;
class Fenster;
class Hauptrahmen;
class HaendlerModell;
class Menueleiste;
class PositionenModell;
class Rundgang;
class Statusleiste;
class ToolbarButton;
struct Gruppe;
} // namespace vardelo::gui

namespace fensterhilfe {

// The main window the App runs (its parent).
QWidget* hauptfenster(vardelo::gui::App& app);

// The widgets by their object names; a missing one fails the test (and is null).
QTreeView* tabelle(vardelo::gui::App& app);
QTreeView* haendlerliste(vardelo::gui::App& app);
QLineEdit* suchfeld(vardelo::gui::App& app);
vardelo::gui::Statusleiste* statusleiste(vardelo::gui::App& app);
vardelo::gui::Fenster* positionsfenster(vardelo::gui::App& app);
vardelo::gui::Fenster* haendlerfenster(vardelo::gui::App& app);
vardelo::gui::Menueleiste* menueleiste(vardelo::gui::App& app);
vardelo::gui::Hauptrahmen* rahmen(vardelo::gui::App& app);
// The menu bar's entry, the toolbar button and the button under the table of a command.
QAction* menuepunkt(vardelo::gui::App& app, const std::string& befehl);
vardelo::gui::ToolbarButton* werkzeug(vardelo::gui::App& app, const std::string& befehl);
QPushButton* knopf_unter_tabelle(vardelo::gui::App& app, const std::string& befehl);
// "Alle aufklappen" (true) or "Alle zuklappen".
QPushButton* klappknopf(vardelo::gui::App& app, bool auf);

// The inline amount editor while it is open (null when none is).
QLineEdit* betrag_editor(vardelo::gui::App& app);
// The running tour, null when none runs.
vardelo::gui::Rundgang* rundgang(vardelo::gui::App& app);
// Whether the program's shutdown has begun.
bool schliesst(vardelo::gui::App& app);
// Whether the window takes statement files now, i.e. no import runs and no shutdown has begun:
// a statement file dragged onto it is accepted.
bool nimmt_dateien_an(vardelo::gui::App& app);

// An import that stores nothing (an empty file written into `ordner`), as a later start hands
// files over: its report lists the settlement's unassigned identifiers.
void leer_importieren(vardelo::gui::App& app, const std::filesystem::path& ordner);
// An answer to the import report: chooses the identifier in its list of unassigned ones and goes
// on to its assignment ("Zuordnen…").
std::function<void(vardelo::gui::Dialog*)> im_bericht_zuordnen(const char* anbieter, const char* kennung);

// Opens the settlement through "Abrechnung öffnen…" as the user does (all positions in view).
void abrechnung_oeffnen(vardelo::gui::App& app, std::int64_t id);

// The lists' models.
vardelo::gui::PositionenModell& positionen_modell(vardelo::gui::App& app);
vardelo::gui::HaendlerModell& haendler_modell(vardelo::gui::App& app);
// The groups of the table as it is filled now: group row i is element i.
const std::vector<vardelo::gui::Gruppe>& gruppen(vardelo::gui::App& app);
// The positions the selected rows stand for, in table order, each once (a group row: the
// positions shown under it).
std::vector<std::int64_t> ausgewaehlte_pids(vardelo::gui::App& app);
// The view: the identifier of the dealer list's selected row (ALLE, a dealer, UNZUGEORDNET,
// AUFFAELLIG).
std::int64_t ansicht_von(vardelo::gui::App& app);
// The text of a status bar field ("info", "pos", "orig", "ausz", "haendler", "auffaellig").
QString statusfeld(vardelo::gui::App& app, const char* name);

} // namespace fensterhilfe
