// "Einstellungen": the location of the database file, the choice between the self-drawn
// Windows-95 title bar and the system's own, the subject and text of the e-mail drafts, what the
// e-invoice of every Gutschrift carries, and in a
// second column the shop's own data (the sender of the statements and the issuer of the
// Gutschriften: name, address, telephone, e-mail, Steuernummer, USt-IdNr.) with what its
// Gutschriften need: the VAT rate and the number format with the next number; and the shop's
// bank account, from which the transfer files pay the dealers: holder, IBAN, BIC and whether the
// bank books a file as one amount.  On a screen too small for it the content scrolls above the
// buttons.
//
// The dialog reads the settings and changes nothing: it hands back an EinstellungenWahl, and the
// settings command stores the title-bar choice, the shop's data and the drafts' texts, sets the
// number series and switches the database. The number series belongs to the database, not to
// this PC's settings (every PC sharing the file gives numbers from the one series): the dialog
// shows the series it is given and checks a change with the given check, which refuses a number
// given already. On "OK" it checks the shop's e-mail address (the drafts' sender), postcode, tax
// numbers, telephone, the rate, the number format, IBAN and BIC, and names a bad field in a
// warning. The
// save-file chooser is a parameter so that the dialog can be driven without a system file
// dialog.
#pragma once

#include "vardelo/config.hpp"
#include "vardelo/db/nummernkreis.hpp"
#include "vardelo/export/xrechnung.hpp"
#include "vardelo/gui/win95/dialog.hpp"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace vardelo::gui {

// The path field stripped of surrounding blanks (empty: keep the open database), whether the
// self-drawn title bar is wanted, the shop's data (each stripped, in the form it is stored), the
// drafts' subject and text as typed, the VAT rate and the number series.
struct EinstellungenWahl {
    QString pfad;
    bool klassisch = true;
    QString firma;
    QString anschrift;  // street, then postcode and town, on two lines (the statement's letterhead)
    QString telefon;
    QString email;
    QString betreff;
    QString text;
    QString strasse;
    QString plz;
    QString ort;
    QString land;
    QString steuernummer;
    QString ust_idnr;
    double satz = 19;
    QString nummernformat;
    std::int64_t naechste = 1;  // the running number of the next Gutschrift of this year
    QString kontoinhaber;       // empty: the shop's name
    QString iban;               // compact, in capitals; empty: none
    QString bic;                // in capitals; empty: none
    bool sammelbuchung = true;
    ERechnungWahl erechnung;
};

class EinstellungenDialog : public Dialog {
    Q_OBJECT
public:
    // Chooses a database file to use or create: owner, title, start path -> the chosen path, or an
    // empty text when cancelled. Must not ask about an existing file and must not create it.
    using Dateiwahl = std::function<QString(QWidget* eltern, const QString& titel, const QString& start)>;
    // Checks a number format with the next running number of this year against the numbers
    // given already; throws UngueltigerWert with the reason.
    using Nummernpruefung = std::function<void(const std::string& format, std::int64_t naechste)>;

    // Without `dateiwahl` the system's save-file dialog is used. `kreis` is the database's number
    // series (the default one when absent); without `pruefung` only the format is checked.
    EinstellungenDialog(QWidget* master, const Einstellungen& einstellungen, const QString& db_pfad,
                        Dateiwahl dateiwahl = {}, std::optional<Nummernkreis> kreis = std::nullopt,
                        Nummernpruefung pruefung = {});

    // The choice after "OK"; nullopt while open and after cancelling.
    std::optional<EinstellungenWahl> wahl() const;

    // The operations of the buttons.
    void aendern();
    void ok();

    QLineEdit* pfad_feld() const { return pfad_feld_; }
    QCheckBox* klassisch_box() const { return klassisch_; }
    QCheckBox* positionsliste_box() const { return positionsliste_; }
    // The e-invoice's form: both (the default), the XRechnung only, the ZUGFeRD PDF only.
    QRadioButton* beide_knopf() const { return beide_; }
    QRadioButton* nur_xrechnung_knopf() const { return nur_xrechnung_; }
    QRadioButton* nur_zugferd_knopf() const { return nur_zugferd_; }
    QLineEdit* firma_feld() const { return firma_; }
    QLineEdit* strasse_feld() const { return strasse_; }
    QLineEdit* plz_feld() const { return plz_; }
    QLineEdit* ort_feld() const { return ort_; }
    QLineEdit* land_feld() const { return land_; }
    QLineEdit* telefon_feld() const { return telefon_; }
    QLineEdit* email_feld() const { return email_; }
    QLineEdit* steuernummer_feld() const { return steuernummer_; }
    QLineEdit* ust_idnr_feld() const { return ust_idnr_; }
    QLineEdit* betreff_feld() const { return betreff_; }
    QPlainTextEdit* text_feld() const { return text_; }
    QLineEdit* satz_feld() const { return satz_; }
    QLineEdit* nummernformat_feld() const { return nummernformat_; }
    QLineEdit* naechste_feld() const { return naechste_; }
    QLineEdit* kontoinhaber_feld() const { return kontoinhaber_; }
    QLineEdit* iban_feld() const { return iban_; }
    QLineEdit* bic_feld() const { return bic_; }
    QCheckBox* sammelbuchung_box() const { return sammelbuchung_; }
    // "Nächste Gutschrift: GS-2027-0001", following the two fields.
    QLabel* vorschau() const { return vorschau_; }

private:
    QWidget* firma_bauen(const Einstellungen& einstellungen);
    QWidget* gutschrift_bauen(const Einstellungen& einstellungen, const Nummernkreis& kreis);
    QWidget* entwurf_bauen(const Einstellungen& einstellungen);
    QWidget* bank_bauen(const Einstellungen& einstellungen);
    QWidget* erechnung_bauen(const Einstellungen& einstellungen);
    void vorschau_zeigen();

    Dateiwahl dateiwahl_;
    Nummernpruefung pruefung_;
    QLineEdit* pfad_feld_ = nullptr;
    QCheckBox* klassisch_ = nullptr;
    QCheckBox* positionsliste_ = nullptr;
    QRadioButton* beide_ = nullptr;
    QRadioButton* nur_xrechnung_ = nullptr;
    QRadioButton* nur_zugferd_ = nullptr;
    QLineEdit* firma_ = nullptr;
    QLineEdit* strasse_ = nullptr;
    QLineEdit* plz_ = nullptr;
    QLineEdit* ort_ = nullptr;
    QLineEdit* land_ = nullptr;
    QLineEdit* telefon_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* steuernummer_ = nullptr;
    QLineEdit* ust_idnr_ = nullptr;
    QLineEdit* betreff_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QLineEdit* satz_ = nullptr;
    QLineEdit* nummernformat_ = nullptr;
    QLineEdit* naechste_ = nullptr;
    QLabel* vorschau_ = nullptr;
    QLineEdit* kontoinhaber_ = nullptr;
    QLineEdit* iban_ = nullptr;
    QLineEdit* bic_ = nullptr;
    QCheckBox* sammelbuchung_ = nullptr;
};

} // namespace vardelo::gui

Q_DECLARE_METATYPE(vardelo::gui::EinstellungenWahl)
