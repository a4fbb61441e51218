// The controller of the one main window.
//
// Ownership: App is a child of the main window `root` (created by the caller) and dies with it.
// It owns the settings map, the one open Datenbank, the open settlement's id and its positions
// as read at the last refresh, and every widget of the window. Everything runs on the interface
// thread; a command is a member function that may assume the database is open, runs to its end
// synchronously (dialogs wait in nested loops) and ends with _aktualisieren() when it changed
// data. Code after a nested wait checks `_schliesst` before it acts again.
//
// Failures: commands catch the errors they expect and show a message box; everything else
// escapes to the application object, which hands it to _fehler_handler (fehler.log and the box
// "Allgemeine Schutzverletzung"). The constructor catches nothing except a database that cannot
// be opened, which it explains to the user (and throws StartAbgebrochen when the user gives up).
//
// The files are split by concern: app.cpp builds the window, app_listen.cpp fills the lists,
// app_fehler.cpp holds the error handler and the shutdown, app_abrechnungen.cpp and app_import.cpp
// the settlement and import commands.
#pragma once

#include "vardelo/config.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/gui/anwendung.hpp"
#include "vardelo/gui/win95.hpp"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QTreeView;

namespace vardelo::gui {

class Hauptrahmen;
class HaendlerModell;
class Menueleiste;
class PositionenModell;
class ToolbarButton;
struct Gruppe;

// The view of all positions; also the identifier of the row "(Alle Positionen)".
inline constexpr std::int64_t ALLE = -1;
// Month names for the title proposal of a new settlement.
extern const QStringList MONATE;

// What greets the user a moment after the start: the setup wizard on a first start (no dealer,
// wizard never finished), else the tip of the day unless switched off.
enum class Begruessung { Assistent, Tipp, Nichts };
Begruessung begruessung(const Einstellungen& settings, bool hat_haendler);

// The user chose to end the program because no database could be opened.
class StartAbgebrochen : public std::runtime_error {
public:
    StartAbgebrochen() : std::runtime_error("Start ohne Datenbank abgebrochen") {}
};

class App : public QObject {
    Q_OBJECT
public:
    explicit App(QWidget* root);
    ~App() override;

    // ---- Lists (app_listen.cpp) ----
    void oeffnen(std::int64_t aid);
    void _aktualisieren();
    std::vector<const PositionsZeile*> _gefiltert() const;
    void _haendlerliste();
    void _haendler_gewaehlt();
    void _haendler_doppelklick();
    QString _gruppe_von(const PositionsZeile& p) const;
    void _tabelle();
    void _status_auswahl();
    void _klappen(bool auf);
    std::vector<std::int64_t> _ausgewaehlte_pids() const;
    bool _brauche_abrechnung(bool frage_neu = true);
    // The groups of the last fill: group row "g{i}" is element i.
    const std::vector<Gruppe>& _gruppen() const;
    // The selected rows as tab-separated text for the clipboard (Ctrl+C).
    QString _auswahl_als_text() const;

    // ---- Settlements (app_abrechnungen.cpp) ----
    QString _vorschlag_titel() const;
    // The proposal on the given day: the month before, in January December of the year before.
    static QString _vorschlag_titel(const QDate& heute);
    bool neu();
    void abrechnung_waehlen();
    void dateien();

    // ---- Import (app_import.cpp) ----
    // Imports the statement files into the open settlement (a new one when none is open) and
    // shows the report; without files (nullopt or an empty list) it asks for them first.
    void importieren(std::optional<QStringList> dateien = std::nullopt);
    // Drag and drop of statement files onto the main window (called from the event filter).
    bool _ablage(QEvent* ereignis);
    // The identifier the user chose in the last import report; "kennung_aus_bericht" takes it.
    std::optional<Kennung> _bericht_kennung;
    // True while an import runs; commands asked for meanwhile (timers) wait until it ends.
    bool _import_laeuft = false;
    // How long an import runs before its progress window appears.
    int _fortschritt_ms = 1000;

    // ---- Errors and shutdown (app_fehler.cpp) ----
    void _fehler_handler(const Fehlerbericht& bericht);
    bool _lebt() const;
    std::vector<QWidget*> _offene_fenster() const;
    void beenden();
    // The error log in the application folder.
    static std::filesystem::path fehlerlog_pfad();

    // ---- Small helpers ----
    static void _oeffne_ordner(const QString& pfad);

    // ---- Commands ----
    // The commands behind menu entries, toolbar buttons and keys, by name ("neu", "prozent", …).
    // A command that is not in the table is shown disabled; befehle_anwenden() updates that.
    std::map<std::string, std::function<void()>> befehle;
    void befehl_ausfuehren(const std::string& name);
    void befehle_anwenden();

    // ---- State ----
    QPointer<QWidget> root;
    Einstellungen settings;
    std::unique_ptr<Datenbank> db;
    std::optional<std::int64_t> aid;
    std::vector<PositionsZeile> positionen;
    std::map<std::int64_t, QString> haendler_namen;
    std::int64_t ansicht = ALLE;
    QPointer<QLineEdit> _edit;
    bool _schliesst = false;
    bool _beendet = false;
    QPointer<QObject> _rundgang;

    // Files named on the command line, kept until the import command takes them.
    QStringList start_dateien;

    // ---- Widgets other parts reach ----
    Icons icons;
    QPixmap _app_icon;
    Hauptrahmen* rahmen = nullptr;
    QWidget* inhalt = nullptr;
    Menueleiste* menueleiste = nullptr;
    std::map<QString, ToolbarButton*> tb;
    QLineEdit* _suchfeld = nullptr;
    QWidget* _suchrahmen = nullptr;
    Fenster* f_h = nullptr;
    QTreeView* htree = nullptr;
    Fenster* f_p = nullptr;
    QTreeView* ptree = nullptr;
    QPushButton* b_prozent = nullptr;
    Statusleiste* status = nullptr;
    // Menu entries by their text, for the commands that switch them on.
    QHash<QString, QAction*> menue_eintraege;

    // The search text (the entry's content).
    QString v_suche() const;

private:
    // Construction steps (app.cpp).
    void datenbank_oeffnen();
    void menues_bauen();
    void werkzeugleiste_bauen(QWidget* eltern);
    void koerper_bauen(QWidget* eltern);
    void statusleiste_bauen(QWidget* eltern);
    void tasten_binden();
    void befehle_eintragen();
    void begruessen();
    QAction* eintrag(QMenu* menue, const QString& text, const QString& kuerzel, const std::string& befehl);
    void tabelle_kopieren() const;
    // The selected positions in table order, each once; mit_gruppe tells whether a group row was
    // among the selected rows.
    std::vector<const PositionsZeile*> ausgewaehlte_positionen(bool* mit_gruppe = nullptr) const;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

    std::vector<Haendler> haendler_liste_;
    std::multimap<std::string, QAction*> aktionen_;
    std::map<std::string, std::vector<QWidget*>> knoepfe_;
    HaendlerModell* hmodell = nullptr;
    PositionenModell* pmodell = nullptr;
    // Per position (same index as `positionen`): the lower-cased search text; per refresh.
    std::vector<std::string> suchtexte_;
    // All positions in table order, computed once per refresh; each fill filters it.
    std::vector<const PositionsZeile*> reihenfolge_;
    // True while the dealer list is being refilled: its selection signals are not the user's.
    bool haendler_fuellen_ = false;
};

} // namespace vardelo::gui
