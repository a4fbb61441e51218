// The controller of the one main window.
//
// Ownership: App is a child of the main window `root` (created by the caller) and dies with it.
// It owns the settings map, the session (Abrechnungssitzung: the one open Datenbank, the open
// settlement and its positions, the store's side of every command) and every widget of the
// window. Everything runs on the interface thread; a command is a member function that asks the
// user, lets the session do the store's work, and shows what the session returns: the payouts it
// changed, or a fresh read (_aktualisieren()). It runs to its end synchronously (dialogs wait in
// nested loops); code after a nested wait checks `_schliesst` before it acts again.
//
// Failures: commands catch the errors they expect and show a message box; everything else
// escapes to the application object, which hands it to _fehler_handler (fehler.log and the box
// "Allgemeine Schutzverletzung"). The constructor catches nothing except a database that cannot
// be opened, which it explains to the user (and throws StartAbgebrochen when the user gives up).
//
// The files are split by concern: befehle.cpp is the table of the commands (texts, keys, icons,
// flags, handlers) and of the places that show them; app.cpp builds the window from it and binds
// its keys; app_listen.cpp fills the lists; app_spalten.cpp sizes their columns; app_abrechnungen.cpp,
// app_import.cpp, app_auszahlung.cpp and app_schritte.cpp hold the settlement, import, payout and
// undo commands; app_export.cpp the export, backup and restore, the database switch, settings and
// help; app_druck.cpp the printed statements; app_gutschriften.cpp issuing, listing and
// cancelling the Gutschriften; app_zahlungen.cpp the payment runs; app_fuehrung.cpp the wizard, tour and tip; app_datenstand.cpp
// another writer and faults of the machine; app_instanz.cpp a later start; app_fehler.cpp the
// error handler, the shutdown and opening files and folders in the system.
#pragma once

#include "vardelo/config.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/gui/abrechnungstitel.hpp"
#include "vardelo/sitzung/abrechnungssitzung.hpp"
#include "vardelo/sitzung/gutschriften.hpp"
#include "vardelo/gui/anwendung.hpp"
#include "vardelo/gui/dialogs/fortschritt_dialog.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/money.hpp"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QModelIndex;
class QTreeView;

namespace vardelo {
struct Jahresuebersicht;
}

namespace vardelo::gui {

struct AssistentUmgebung;
struct Befehl;
class Hauptrahmen;
class HaendlerModell;
class Menueleiste;
class PositionenModell;
class ToolbarButton;
struct Gruppe;

// The view of all positions; also the identifier of the row "(Alle Positionen)".
inline constexpr std::int64_t ALLE = -1;
// The view of the implausible payouts (`auffaellig`), row "(Auffällige Auszahlungen)"; listed
// only while there are any.
inline constexpr std::int64_t AUFFAELLIG = -2;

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

    // The month's work on the open store: settlement, positions, dealers, the commands' store side.
    Abrechnungssitzung& sitzung() { return *sitzung_; }
    const Abrechnungssitzung& sitzung() const { return *sitzung_; }

    // Runs the command of that id ("neu", "prozent", …; befehle.hpp) as its menu entry, key or
    // button does: a command asked for while an import runs follows once it has ended, another
    // writer's changes are read first, an open amount editor is saved first.
    void befehl_ausfuehren(const std::string& name);
    // The command table's entries with their handlers, which reach the commands here
    // (befehle.cpp); befehlstabelle() keeps them.
    static std::vector<Befehl> befehle_anlegen();

    // A later start of the program handed over its statement files (none: it only wants the
    // window). The window comes to the front; the files are imported with the import command as
    // soon as no other command, dialog or import is running.
    void fremdstart(const QStringList& dateien);
    // The main window (or the dialog open on it) to the front, also from the taskbar.
    void nach_vorn();
    // Shuts the program down in order: every open window closed innermost first (whoever waits
    // for one goes on as after a cancel), size, place and column widths kept, the database
    // closed, the main window gone. Also the window manager's close request.
    void beenden();
    // Files named on the command line, kept until the import command takes them.
    QStringList start_dateien;

    // What the setup wizard works on: this window, its settings, database and icons; also for a
    // wizard a test drives on this window.
    AssistentUmgebung assistent_umgebung();
    // Reads the store again and shows it, as after another writer.
    void neu_einlesen();

    // ---- What tests replace ----
    // A file chooser: owner, title, proposal or start -> the chosen path, empty when cancelled.
    using Dateiwahl = std::function<QString(QWidget* eltern, const QString& titel, const QString& vorschlag)>;
    // Empty functions: the system's file choosers and file manager.
    struct Hooks {
        // The file choosers of the backup, the restore, the export's folder and the settings'
        // database file.
        Dateiwahl sicherung_ziel_waehlen;
        Dateiwahl sicherung_quelle_waehlen;
        Dateiwahl export_ordner_waehlen;
        Dateiwahl db_datei_waehlen;
        // Where the year overview's workbook or PDF goes (the proposal ends in .xlsx or .pdf).
        Dateiwahl jahr_ziel_waehlen;
        // Starts the file manager on a folder, or the system's viewer on a file (path text with
        // forward slashes, not waited for); false when it cannot be started.
        std::function<bool(const QString& ordner)> ordner_zeigen;
        // How long an import runs before its progress window appears, and how often it is
        // updated; how long an export runs before its own appears.
        int import_fortschritt_ms = 1000;
        int import_takt_ms = FortschrittDialog::TAKT_MS;
        int export_fortschritt_ms = 1000;
    };
    Hooks& hooks() { return hooks_; }
    // The handler of a command replaced (a counter, a fault); an empty one takes the command
    // away, and its menu entries and buttons are shown disabled.
    void befehl_ersetzen(const std::string& id, std::function<void()> handler);

private:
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
    // The status field of the implausible payouts: " 2 auffällige Auszahlungen", empty for none.
    static QString _auffaellig_text(std::int64_t anzahl);
    // The groups of the last fill: group row "g{i}" is element i.
    const std::vector<Gruppe>& _gruppen() const;
    // The selected rows as tab-separated text for the clipboard (Ctrl+C).
    QString _auswahl_als_text() const;

    // ---- Settlements (app_abrechnungen.cpp) ----
    QString _vorschlag_titel() const;
    // The proposal on the given day: the month before, in January December of the year before.
    static QString _vorschlag_titel(const QDate& heute);
    // The new-settlement box, prefilled with `vorschlag` (none: _vorschlag_titel()).
    bool neu(const std::optional<QString>& vorschlag = std::nullopt);
    void abrechnung_waehlen();
    void dateien();

    // ---- Import (app_import.cpp) ----
    // Imports the statement files into the open settlement (a new one when none is open) and
    // shows the report; without files (nullopt or an empty list) it asks for them first.
    void importieren(std::optional<QStringList> dateien = std::nullopt);
    // Drag and drop of statement files onto the main window (called from the event filter).
    bool _ablage(QEvent* ereignis);
    // Asks what becomes of a file's rows that stand in the store already; `sanduhr(false)` puts
    // the busy cursor aside while the question waits, `sanduhr(true)` back.
    WiederholtAntwort _wiederholt_fragen(const WiederholungsFrage& frage, const std::function<void(bool)>& sanduhr);
    // True while an import runs; commands asked for meanwhile (timers) wait until it ends.
    bool _import_laeuft = false;

    // ---- The month of a statement file (app_monat.cpp) ----
    // A settlement to import these files into: the open one, else the settlement of the files'
    // month (asked) or a new one proposed with the title of their month. False: none, stop.
    bool _abrechnung_fuer_import(const QStringList& pfade);
    // A file of another month than the open settlement: the user says where it goes.
    MonatsAntwort _anderer_monat(const std::string& name, const Monatsziel& ziel);
    // The settlement open at the last end, from the settings, when it was in this database.
    std::optional<std::int64_t> _letzte_abrechnung() const;
    // The open settlement into the settings, for the next start.
    void _letzte_abrechnung_merken();

    // ---- Guidance: wizard, tour, tip of the day (app_fuehrung.cpp) ----
    void assistent();
    void rundgang();
    void tipp_des_tages();

    // ---- Payouts and assignment (app_auszahlung.cpp) ----
    // The selection as the payout commands see it.
    struct Auswahl {
        QStringList zeilen;                            // selected row identifiers, table order
        std::vector<std::int64_t> pids;                // selected position ids (selection rule)
        std::vector<const PositionsZeile*> positionen; // their records, settlement order
    };
    void haendler(std::optional<std::int64_t> hid = std::nullopt,
                  std::optional<Kennung> neue_kennung = std::nullopt);
    void _nach_haendler_aenderung();
    void kennung_zuordnen(const std::string& anbieter, const std::string& kennung);
    void kennung_zuordnen_auswahl();
    Auswahl _auswahl_info() const;
    void prozent();
    void _auswahl_wiederherstellen(const QStringList& zeilen);
    void zuruecksetzen();
    void neu_berechnen();
    // Double click at a point of the table's viewport; true: the table's own handling (expand or
    // collapse a group) is to be suppressed.
    bool _doppelklick(const QPoint& ort);
    // iid: a position row identifier ("p17"); none: the selected position.
    void betrag_bearbeiten(const std::optional<QString>& iid = std::nullopt);
    void _betrag_dialog(const PositionsZeile& p);
    // Right mouse button at a point of the table's viewport.
    void _kontextmenue(const QPoint& ort);
    void haendler_zuweisen(bool automatisch = false);
    void _null();
    // Saves an open amount editor as leaving it by the focus does, before a command or a view
    // change acts; a text that is no amount leaves it open and red.
    void _editor_sichern();

    // ---- Undo, redo and the history of a position (app_schritte.cpp) ----
    // Strg+Z and Strg+Y: the open settlement's last command taken back or made again, whole,
    // with one refresh; the selection stays where it can.
    void rueckgaengig();
    void wiederholen();
    // "Verlauf…": the history of a position row ("p17"), or of the selected position.
    void verlauf(const std::optional<QString>& iid = std::nullopt);
    // ---- Column widths (app_spalten.cpp) ----
    // The widths of both lists from the settings ("spalten_positionen", "spalten_haendler"),
    // and back into them at shutdown.
    void spalten_wiederherstellen();
    void spalten_merken();
    // After every fill: the money and "%" columns at least as wide as their widest text.
    void geldspalten_anpassen();
    // A click on a header of the positions table: the positions inside each group sorted by that
    // column, ascending, descending, then back in the export order (column -1). The groups and
    // the export keep their order.
    void sortieren(int spalte, Qt::SortOrder richtung);
    int _sortiert_nach = -1;
    Qt::SortOrder _sortierrichtung = Qt::AscendingOrder;

    // ---- What the commands keep between events ----
    // The menu entries "Rückgängig: …" and "Wiederholen: …" as the store's steps stand now.
    void _schritte_anzeigen();
    QAction* _aktion_rueckgaengig = nullptr;
    QAction* _aktion_wiederholen = nullptr;
    // The identifier chosen in the import report, for the command "kennung_aus_bericht".
    std::optional<Kennung> _bericht_kennung;
    // Where the last mouse command of the table happened (viewport coordinates) and whether
    // the table is to skip its own handling of it.
    QPoint _zeiger;
    bool _zeiger_verbraucht = false;
    // The row the context menu was opened on ("p17"), for the command chosen in it that acts on
    // one row (betrag_bearbeiten, verlauf); taken by that command, none: the selection.
    std::optional<QString> _befehl_zeile;
    // The everywhere-keys of the command table and Strg+F, for every widget of the program.
    bool _taste_ueberall(QObject* objekt, QEvent* ereignis);
    // Commands that have not returned yet (waiting in a dialog).
    std::set<std::string> _laufende_befehle;

    // ---- Errors and shutdown (app_fehler.cpp) ----
    void _fehler_handler(const Fehlerbericht& bericht);
    bool _lebt() const;
    std::vector<QWidget*> _offene_fenster() const;
    // The error log in the application folder.
    static std::filesystem::path fehlerlog_pfad();

    // ---- Export, backup, settings and help (app_export.cpp) ----
    void exportieren();
    // Which of the dealers with positions a dialog ticks first: the dealer of the view, else all.
    std::set<std::int64_t> _vorauswahl(const std::vector<ExportHaendler>& liste) const;
    // ---- The statement as a document (app_druck.cpp) ----
    // "Abrechnung drucken…": the chosen dealers' statements through the print preview and the
    // system's print dialog.
    void abrechnung_drucken();
    // ---- Backup, database file, settings and help (app_export.cpp) ----
    void sicherung();
    void wiederherstellen();
    // Uses the database at `pfad` (created when missing), or with nullopt the default file in the
    // application folder, and remembers the choice. Throws DatenbankFehler when it cannot be
    // opened or read; the current database then stays in use and shown.
    void db_wechseln(const std::optional<std::filesystem::path>& pfad);
    void einstellungen();
    void hilfe();
    void info_zeigen();

    // ---- Across all settlements (app_jahr.cpp) ----
    // "Jahresübersicht…": dealers × months of a chosen year with the shop's margin and the chart,
    // saved as workbook or PDF.
    void jahresuebersicht();
    void _jahr_speichern(const Jahresuebersicht& u, bool pdf);
    // "In allen Abrechnungen suchen…": the hit chosen is opened in its settlement at its position.
    void alle_suchen();
    // Opens the settlement with all its positions in view and selects the position.
    void _position_zeigen(std::int64_t aid, std::int64_t pid);

    // ---- Gutschriften (app_gutschriften.cpp) ----
    // "Gutschriften ausstellen…": the open settlement's dealers with open positions, the chosen
    // ones' documents issued and stored, their stored files written into the chosen folder (with
    // e-mail drafts when asked for).
    void gutschriften_ausstellen();
    // "Gutschriften…" and "Gutschrift stornieren…": every document issued, to open, save again or
    // cancel; for cancelling it starts with the open settlement's valid ones.
    void gutschriften_liste(bool stornieren_zuerst = false);

    // ---- Payment runs (app_zahlungen.cpp) ----
    // "Überweisungen erstellen…": the dealers with open documents, the transfer file and its
    // payment list written into the export folder.  `erneut`: documents of earlier runs the user
    // confirmed to pay again.  True when a run was written.
    bool ueberweisungen_erstellen(const std::vector<std::int64_t>& erneut = {});

    // ---- Booking batch for the tax adviser (app_datev.cpp) ----
    // "DATEV-Export…": the Gutschriften and cancellations of a month, quarter or fiscal year (and,
    // when chosen, its payment runs) as a DATEV booking batch in the export folder.
    void datev_export();
    // The shop as its documents print it and the VAT rate, from the settings.
    Aussteller _aussteller() const;
    // The open settlement without a service period gets the one its statements propose.
    void _leistungszeitraum_vorschlagen();
    // What the window shows of the open settlement's settled positions, read at every refresh.
    const Abrechnungsstand& _abrechnungsstand() const { return stand_; }
    // The store refused a change to settled positions: its message in a box (nothing changed).
    void _abgelehnt(const PositionAbgerechnet& fehler);
    // The error handler's part for such a refusal raised inside a dialog's loop; true when it was one.
    bool _abgerechnet_abgelehnt(const Fehlerbericht& bericht);

    // ---- A later start, another writer, faults of the machine (app_instanz.cpp, app_datenstand.cpp) ----
    // Before command `befehl`: when another PC or program has committed to the store since the
    // window read it, the window reads it again and says so in the status bar. False: the command
    // acts on what the window showed and is not carried out.
    bool _stand_pruefen(const std::string& befehl);
    // The error handler's part for a refused write: another writer came first (the window reads
    // again and says so), or the machine refused it (a full disk, a write-protected medium, a
    // settings file that cannot be written): a message names what failed and what is kept.
    // True when the error was one of these.
    bool _fremd_geaendert(const Fehlerbericht& bericht);
    bool _maschinenfehler(const Fehlerbericht& bericht);
    // A database that could only be opened for reading is said once after the start.
    void _nur_lesen_melden();

    // ---- Files and folders shown by the system (app_fehler.cpp) ----
    // Shows the folder in the file manager; when none can be started, a message names the folder.
    void _oeffne_ordner(const std::filesystem::path& ordner);

    // Opens a file in the system's viewer (through the hooks' ordner_zeigen); when none can be
    // started, a message names the file.
    void _oeffne_datei(const std::filesystem::path& datei);
    // Both: the file manager or viewer on `ziel`; when none starts, `meldung` (with %1 for the
    // path) in a warning titled `titel`.
    void _system_oeffnen(const std::filesystem::path& ziel, const QString& titel, const QString& meldung);

    // ---- Commands (befehle.hpp) ----
    // The handlers of the command table by id ("neu", "prozent", …), filled from it at the
    // start. A command missing here is shown disabled; befehle_anwenden() updates that.
    std::map<std::string, std::function<void()>> befehle;
    void befehle_anwenden();
    // The toolbar button of a command, or null.
    QWidget* werkzeugknopf(const std::string& id) const;

    // ---- State ----
    QPointer<QWidget> root;
    Einstellungen settings;
    std::int64_t ansicht = ALLE;
    QPointer<QLineEdit> _edit;
    bool _schliesst = false;
    bool _beendet = false;
    QPointer<QObject> _rundgang;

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

    // The dealers holding positions, for a command that hands them their statements (the export,
    // the print, the Gutschriften; app_export.cpp); none, after a message box with that title, when there is
    // nothing to hand out.
    std::optional<std::vector<ExportHaendler>> _haendler_mit_positionen(const QString& titel);
    // "Ansehen" in the export or the Gutschriften: the view of the implausible payouts, with the
    // focus in the table (app_listen.cpp).
    void _auffaellige_zeigen();
    // The inline amount editor (app_auszahlung.cpp).
    void editor_oeffnen(const QModelIndex& zeile);
    void editor_speichern(QLineEdit* editor, std::int64_t pid, Cent betrag, int weiter, bool fokus_verloren);
    void editor_abbrechen(QLineEdit* editor);
    // A tooltip over a cell: its whole text when the column cuts it (app_spalten.cpp).
    bool abgeschnitten_zeigen(QTreeView* baum, QEvent* ereignis);
    // The proportional widths of the flexible columns, run again after a column grew.
    std::function<void()> ptabelle_anpassen_;
    std::function<void()> htabelle_anpassen_;
    // The positions table's width spread over its columns (on every resize): when the flexible
    // columns would fall below their minimum, the text columns Zeitraum, Kennung, Rufnummer and
    // Datum give way first, so that the money columns stay in view (app_spalten.cpp).
    void ptabelle_verteilen();
    // The width each column of the positions table is to have when there is room: the default
    // width, the remembered one or the one the user dragged; what the settings keep.
    std::map<int, int> _wunschbreite;
    bool _verteilen_laeuft = false;
    // Undo or redo (app_schritte.cpp).
    void schritt_tauschen(bool rueck);
    // The issued documents' stored files written into the folder, drafts prepared, and the summary.
    void _dokumente_ausgeben(const std::vector<GutschriftZeile>& dokumente, const std::filesystem::path& ordner,
                             bool entwuerfe, bool oeffnen, const QString& titel);
    // The actions of the list of documents (app_gutschriften.cpp).
    void _dokument_oeffnen(const GutschriftZeile& g);
    void _dokument_speichern(const GutschriftZeile& g);
    bool _stornieren(const GutschriftZeile& g);
    // "Überweisungen erstellen…" from the list: a selected document that was paid already is
    // included again only when the user confirms it, naming the earlier run.  True when a run
    // was written.
    bool _ueberweisen_aus_liste(const std::optional<GutschriftZeile>& g);
    // The dealer pane widened so that the names keep their room beside the Gutschrift numbers.
    void haendler_raum_geben();
    // The refresh after a recomputation of n positions caused by a change of dealer data.
    void nach_neuberechnung(std::int64_t n);
    // The row of a row identifier ("g3", "p17") in the table as it is now; invalid when gone.
    QModelIndex zeile_von(const QString& iid) const;
    void betrag_speichern(std::int64_t pid, Cent cent);
    // Shows what a command of the session changed. Only payouts: the session's records have
    // taken them over, both lists are refilled (order, groups and search texts do not depend on
    // amounts, and rereading the whole settlement would cost far more than the change). More
    // than payouts: the full refresh.
    void _anwenden(const Aenderung& aenderung);
    // Shows the session's settlement as it is now: title, status, both lists (every refresh).
    void _anzeigen();
    // Construction steps (app.cpp).
    std::unique_ptr<Datenbank> datenbank_oeffnen();
    void menues_bauen();
    void werkzeugleiste_bauen(QWidget* eltern);
    void koerper_bauen(QWidget* eltern);
    void statusleiste_bauen(QWidget* eltern);
    void tasten_binden();
    void befehle_eintragen();
    void begruessen();
    void tabelle_kopieren() const;
    // Whether a position belongs to the current view.
    bool in_ansicht(const PositionsZeile& p) const;
    // The selected positions in table order, each once; mit_gruppe tells whether a group row was
    // among the selected rows.
    std::vector<const PositionsZeile*> ausgewaehlte_positionen(bool* mit_gruppe = nullptr) const;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

    std::unique_ptr<Abrechnungssitzung> sitzung_;
    Hooks hooks_;
    Abrechnungsstand stand_;
    std::multimap<std::string, QAction*> aktionen_;
    std::map<std::string, std::vector<QWidget*>> knoepfe_;
    std::map<std::string, ToolbarButton*> werkzeuge_;
    HaendlerModell* hmodell = nullptr;
    PositionenModell* pmodell = nullptr;
    // Per position (same index as `positionen`): the lower-cased search text; made on the first
    // keystroke after a refresh.
    std::vector<std::string> suchtexte_;
    // All positions in table order, computed once per refresh; each fill filters it.
    std::vector<const PositionsZeile*> reihenfolge_;
    // True while the dealer list is being refilled: its selection signals are not the user's.
    bool haendler_fuellen_ = false;
    // The import of files a later start handed over, tried again until the window is free.
    void fremdimport_anstossen();
    bool fremdimport_wartet_ = false;
};

} // namespace vardelo::gui
