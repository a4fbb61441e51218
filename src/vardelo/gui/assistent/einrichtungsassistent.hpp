// "Vardelo – Einrichtung": the six-page setup wizard (welcome, database location, dealers,
// first settlement, the shop's own data, finish) with a picture at the left and "< Zurück",
// "Weiter >", "Abbrechen".
//
// It works on what the main window hands it (AssistentUmgebung): the database (asked for afresh
// at every use, because leaving page 2 may switch it), the settings and the icons. What it stores,
// it stores at once: the database switch when page 2 is left forwards (the window's db_wechseln,
// which keeps the old database open and throws DatenbankFehler when the new one fails), each
// dealer on "Händler hinzufügen", each deletion on "Entfernen", the shop's data into the settings
// in memory when its page is left forwards (the wizard command saves them). The settlement, the
// import and the tour are not its business: it hands them back in its result, and the wizard
// command carries them out after it has closed.
//
// The frame (picture, buttons, navigation) is einrichtungsassistent.cpp; each page is built, checked
// and served by its own seite_*.cpp, on the shared blocks of seitenbau.hpp.
//
// The members the self-check drives (nr, v_name, v_fn, _haendler_dazu, dateien, v_rundgang,
// _weiter) are public. The file choosers are parameters so the dialog can be driven without
// system dialogs. The statement choosers start in the folder of the last import (the setting
// import_ordner, shared with the import command) and leave the chosen folder there.
//
// The settlement title starts as the proposal of a new settlement (the month before today's);
// while the user has not typed one, it follows the month that most positions of the chosen files
// name (see importer/zeitraum).
#pragma once

#include "vardelo/config.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/importer/zeitraum.hpp"

// moc of Qt 6.4 cannot parse <compare>, which the records pull in; it needs no record types.
#ifndef Q_MOC_RUN
#include "vardelo/export/versand.hpp"
#endif

#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;

namespace vardelo {
class Datenbank;
}

namespace vardelo::gui {

class Icons;

// What the wizard works on, handed over by the main window; it must outlive the wizard.
struct AssistentUmgebung {
    // The owner of the dialog.
    QWidget* eltern = nullptr;
    // The settings in memory: db_pfad is read, import_ordner written (the caller saves them).
    Einstellungen* einstellungen = nullptr;
    // The database in use now.
    std::function<Datenbank&()> datenbank;
    // Uses the database at the path (nullopt: the default file in the application folder);
    // throws DatenbankFehler when it cannot be opened, the old one then stays in use.
    std::function<void(const std::optional<std::filesystem::path>&)> db_wechseln;
    Icons* icons = nullptr;
};

// What the caller does after "Fertig stellen": the settlement title (empty: none) with the files
// to import into it, and whether the tour starts.
struct AssistentErgebnis {
    QString titel;
    QStringList dateien;
    bool rundgang = true;
};

class Einrichtungsassistent : public Dialog {
    Q_OBJECT
public:
    static constexpr int SEITEN = 6;
    static constexpr int SEITE_BREITE = 470;
    static constexpr int SEITE_HOEHE = 340;

    // Chooses statement files: owner, title, folder to start in (empty: the dialog's own choice)
    // -> full paths (empty when cancelled).
    using Dateiwahl = std::function<QStringList(QWidget* eltern, const QString& titel, const QString& ordner)>;
    // Chooses a database file to use or create: owner, title, folder to start in -> path (empty
    // when cancelled).
    using Speicherwahl = std::function<QString(QWidget* eltern, const QString& titel, const QString& ordner)>;

    // Shows the first page at once. Without choosers the system's file dialogs are used.
    explicit Einrichtungsassistent(AssistentUmgebung umgebung, Dateiwahl dateiwahl = {},
                                   Speicherwahl speicherwahl = {});

    // The result after "Fertig stellen"; nullopt while open and after a cancel.
    std::optional<AssistentErgebnis> ergebnis() const;

    // ---- Navigation ----
    void _zeige(int n);
    // "Weiter >" / "Fertig stellen", and Return anywhere in the dialog, also in its fields: the
    // page's check first; on the last page the result.
    void _weiter();
    // "< Zurück": the previous page, unchecked.
    void _zurueck();
    // "Abbrechen", Escape, the close box: asks first.
    void abbrechen() override;

    // ---- Page 2 ----
    void _durchsuchen();
    void _ort_waehlen(bool eigener);
    // ---- Page 3 ----
    // "Händler hinzufügen": whether a dealer was stored.
    bool _haendler_dazu();
    // "Nummern aus Abrechnung vorschlagen…": the chooser, then _vorschlagen_aus.
    void _vorschlagen();
    void _vorschlagen_aus(const QStringList& pfade);
    // "Entfernen" under the dealer list.
    void _haendler_entfernen();
    // ---- Page 4 ----
    void _dateien_dazu();
    void _datei_entfernen();
    void _anlegen_setzen(bool an);
    // The title from the months of the files in the import list, or the proposal of a new
    // settlement when none names a month; nothing once the user has typed a title.
    void _titel_vorschlagen();

    // The identifiers of a number field: parentheses dropped, split at commas, from each piece
    // the leading run of ASCII letters and digits.
    static std::vector<std::string> _nummern(const QString& text);
    // "Müller  –  85,5 %  –  freenet 111, GROSSBUCHSTABEN".
    QString _haendler_zeile(std::int64_t haendler_id) const;

    // ---- State of the whole wizard ----
    int nr = 0;
    QStringList dateien;
    std::map<std::string, QStringList> vorschlaege{{"freenet", {}}, {"vodafone", {}}};
    int caps_anzahl = 0;
    QString titel;
    bool anlegen = true;
    bool v_rundgang = true;
    bool eigener_ort = false;
    QString db_pfad;
    // The shop's data as the settings held them at the start, then as typed on page 5.
    Firmendaten firma;

    // ---- Fields of the page on show (null on the other pages) ----
    QPointer<QRadioButton> v_standard;
    QPointer<QRadioButton> v_eigen;
    QPointer<QLineEdit> v_pfad;
    QPointer<QLineEdit> v_name;
    QPointer<QLineEdit> v_prozent;
    QPointer<QComboBox> v_fn;
    QPointer<QComboBox> v_vo;
    QPointer<QCheckBox> v_caps;
    QPointer<QListView> v_haendler;
    QPointer<QCheckBox> v_anlegen;
    QPointer<QLineEdit> v_titel;
    QPointer<QListView> v_dateien;
    QPointer<QPushButton> b_datei_dazu;
    QPointer<QPushButton> b_datei_weg;
    QPointer<QLineEdit> v_firma;
    QPointer<QLineEdit> v_strasse;
    QPointer<QLineEdit> v_plz;
    QPointer<QLineEdit> v_ort;
    QPointer<QLineEdit> v_steuernummer;
    QPointer<QLineEdit> v_ust_idnr;
    QPointer<QCheckBox> v_rundgang_box;
    // The page on show.
    QPointer<QWidget> seite;

    QPushButton* b_zurueck = nullptr;
    QPushButton* b_weiter = nullptr;
    QPushButton* b_abbrechen = nullptr;

private:
    bool pruefen();
    bool ort_pruefen();
    bool haendler_pruefen();
    bool abrechnung_pruefen();
    bool firma_pruefen();
    // The statement chooser, started in the last import folder; remembers the chosen folder.
    QStringList dateien_waehlen(const QString& titel);
    void seite_willkommen(QWidget* s);
    void seite_ort(QWidget* s);
    void seite_haendler(QWidget* s);
    void seite_abrechnung(QWidget* s);
    void seite_firma(QWidget* s);
    void seite_fertig(QWidget* s);

    Datenbank& db() const { return umgebung_.datenbank(); }
    Einstellungen& einstellungen() const { return *umgebung_.einstellungen; }

    AssistentUmgebung umgebung_;
    Dateiwahl dateiwahl_;
    Speicherwahl speicherwahl_;
    QWidget* bereich_ = nullptr;
    // Page 3: the dealer of each line of the list.
    std::vector<std::int64_t> haendler_ids_;
    // Per file read: positions per month named by their periods.
    std::map<QString, MonatsZaehlung> monate_;
    // The user typed the title: proposals leave it alone.
    bool titel_getippt_ = false;
};

} // namespace vardelo::gui

Q_DECLARE_METATYPE(vardelo::gui::AssistentErgebnis)
