#pragma once
// The main window's commands, each said once: its id, its texts, keys and icon, what the window
// must know of it before it runs it, and its handler.
//
// The table (befehlstabelle()) is the one list of commands. The places that show them list ids
// in their order: the menu bar (MENUELEISTE), the toolbar (WERKZEUGLEISTE), the buttons under the
// positions table (KNOEPFE_UNTER_DER_TABELLE) and the table's context menu (KONTEXTMENUE). App
// builds each place from these lists and the table, binds the keys from the table and asks it
// how a command stands to the store; a test walks the table, so that a new command cannot
// forget its menu entry, a free key or its undo.
//
// A new command is one entry here (and its handler, usually a member of App) plus its id in the
// lists of the places it appears in.

#include <QKeyCombination>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vardelo::gui {

class App;

// Where a key acts.
enum class Tastenbereich {
    // Everywhere in the program, in dialogs and text fields too, taken before any widget sees it
    // (a line edit would claim Strg+E as end of line); a command whose dialog is open already is
    // not started a second time.
    Ueberall,
    // The main window while no dialog is open; a text field with the focus (the search) takes
    // back its own typing first.
    Fenster,
    // The positions table while it has the focus.
    Tabelle,
    // The frame's own (Alt+F4 closes the window in front): shown in the menu, bound by the frame.
    Rahmen,
};

struct Taste {
    QKeyCombination kombination;
    Tastenbereich bereich;
};

// How a command stands to the store when another PC or program has committed to it since the
// window read it (app_datenstand.cpp).
enum class Datenzugriff {
    // Never touches the store: runs as it is.
    Keiner,
    // Reads what it needs from the store itself: after a fresh read it goes on.
    LiestSelbst,
    // Acts on the positions, the selection or the steps the window shows: after a fresh read it
    // stops, so that nothing is applied to records another writer has changed meanwhile.
    Ansicht,
};

// When an entry of the context menu is offered.
enum class Kontext {
    Immer,
    // Only over a position row, not over a group: the command acts on that one row.
    Position,
    // Only in the views of all positions and of the unassigned ones.
    OhneHaendler,
};

struct Befehl {
    std::string id{};
    // The entry in the menu bar ("" when the command has none).
    QString text{};
    // The keys; the first is shown beside the menu entry.
    std::vector<Taste> tasten{};
    // The toolbar button: icon name, label and tooltip (the tooltip is followed by the first key).
    QString icon{};
    QString kurztext{};
    QString tipp{};
    // The button under the positions table and the context menu's entry, when they say it
    // differently from the menu bar ("" there: the menu bar's text).
    QString knopftext{};
    QString kontexttext{};
    Kontext kontext = Kontext::Immer;

    // Acts on the open settlement: without one it does nothing or says so.
    bool braucht_abrechnung = false;
    Datenzugriff zugriff = Datenzugriff::Ansicht;
    // Changes payouts, percentages, marks, fixed dealers or positions as one undo step of its own,
    // which Strg+Z takes back whole.
    bool aendert_auszahlungen = false;
    // To be refused when it would change positions of an issued credit note.
    bool gesperrt_unter_gutschrift = aendert_auszahlungen;
    // Called by the window itself (a timer, the mouse, a report), never from a menu.
    bool intern = false;

    std::function<void(App&)> ausfuehren{};

    // The menu entry's text with its first key after a tab ("Neue Abrechnung…\tStrg+N"); with
    // what it acts on after a colon ("Rückgängig: Prozent 50 %\tStrg+Z").
    QString menuetext(const QString& worauf = {}) const;
    QString werkzeugtipp() const;
};

// Every command, in no particular order.
const std::vector<Befehl>& befehlstabelle();
// The command of that id, or null.
const Befehl* befehl_von(std::string_view id);
// The command a key calls in that area, or null. The keypad's modifier does not count.
const Befehl* befehl_fuer_taste(Tastenbereich bereich, QKeyCombination kombination);
// "Strg+N", "Alt+F4", "F2".
QString tastentext(QKeyCombination kombination);

// The keys the window handles itself, not through a command: Strg+F puts the cursor into the
// search field (everywhere); copying (Strg+C) in the positions table is the table's.
inline constexpr QKeyCombination SUCHEN_TASTE{Qt::ControlModifier, Qt::Key_F};

// The places: ids in their order; "" is a separator.
struct Menue {
    QString titel;
    int unterstrich; // the underlined letter; < 0: none and no Alt key
    std::vector<std::string_view> eintraege;
};
const std::vector<Menue>& MENUELEISTE();
extern const std::vector<std::string_view> WERKZEUGLEISTE;
extern const std::vector<std::string_view> KNOEPFE_UNTER_DER_TABELLE;
extern const std::vector<std::string_view> KONTEXTMENUE;

} // namespace vardelo::gui
