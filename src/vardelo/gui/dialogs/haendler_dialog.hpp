// "Händler verwalten": the one place where dealers are kept, with their master data, standard
// payout, identifiers and the list of their payout rules.
//
// The user works on one dealer at a time: picks it in the list, edits the form, presses
// "Speichern". The identifiers of the form are a pending list in memory until "Speichern" stores
// the dealer with exactly that list (Datenbank::haendler_speichern, one transaction: all or
// nothing). "Löschen" and the removal of a rule take effect at once. A dealer whose positions
// stand in settlements is deleted only after a question naming them, which offers to set him
// inactive instead; one with issued documents can only be set inactive. Whatever way the dialog is
// closed, zeigen() returns the changed flag: true when anything was stored or deleted meanwhile,
// after which the caller recomputes the open settlement. Unsaved edits are dropped silently.
//
// Beside them stand what the dealer's Gutschrift prints: his address, tax numbers, whether he is
// a Kleinunternehmer and whether he agreed to self-billing, and his bank account. The IBAN is
// shown in groups of four and stored without blanks; the account holder shows the dealer's name
// until another one is typed, and is stored empty while it is that name.
//
// Failures: a refused save (missing name, unreadable percentage, an e-mail address that is not
// of the form local@domain.tld, a malformed postcode, IBAN, BIC, USt-IdNr. or Steuernummer,
// duplicate name, identifier held by another dealer, a locked file) is shown in German, naming
// the field, and leaves the form as typed; failures of deleting a dealer or a rule propagate to
// the caller's error handler.
#pragma once

#include "vardelo/gui/win95/dialog.hpp"

// moc of Qt 6.4 cannot parse <compare>, which the records pull in; it needs no record types.
#ifndef Q_MOC_RUN
#include "vardelo/db/haendler.hpp"
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

namespace vardelo {
class Datenbank;
}

namespace vardelo::gui {

class HaendlerListenModell;
class KennungModell;
class RegelModell;

// Kinds of identifier in the order of the kind selector: provider key and label.
inline const std::vector<std::pair<std::string, QString>> KENNUNG_ARTEN = {
    {"freenet", QStringLiteral("freenet (Unterhändler-Nr.)")},
    {"vodafone", QStringLiteral("Vodafone (VO-Nr.)")},
    {CAPS_ANBIETER, QStringLiteral("Vodafone (Name in GROSSBUCHSTABEN)")},
};

class HaendlerDialog : public Dialog {
    Q_OBJECT
public:
    // haendler_id: the dealer to select (the first one when absent or unknown); neue_kennung: an
    // identifier for a new dealer, whose empty form then opens with just that identifier.
    HaendlerDialog(QWidget* master, Datenbank& db,
                   std::optional<std::int64_t> haendler_id = std::nullopt,
                   std::optional<Kennung> neue_kennung = std::nullopt);

    // zeigen() is the base's; its result is the changed flag as a bool (null only when the
    // program was shutting down before the dialog opened). The same flag, typed:
    bool geaendert() const { return geaendert_; }
    // The dealer of the form: a stored one, or id 0 for a new one; nullopt before the first
    // selection.
    const std::optional<Haendler>& aktueller() const { return aktueller_; }
    // The pending identifiers of the form, in the order shown.
    const std::vector<Kennung>& kennungen() const { return kennungen_; }

    // The buttons and keys.
    void neu();
    void loeschen();
    void speichern();
    void kennung_hinzufuegen();  // also Return in the value field
    void kennung_entfernen();
    void regel_entfernen();
    // "Schließen", Escape and the close box: closes with the changed flag.
    void abbrechen() override;

    QTreeView* liste = nullptr;  // the dealers
    QLineEdit* v_name = nullptr;
    QLineEdit* v_ansprechpartner = nullptr;
    QLineEdit* v_email = nullptr;
    QLineEdit* v_prozent = nullptr;  // standard payout
    QCheckBox* v_aktiv = nullptr;
    QPlainTextEdit* v_notiz = nullptr;
    QLineEdit* v_strasse = nullptr;  // street and number
    QLineEdit* v_plz = nullptr;
    QLineEdit* v_ort = nullptr;
    QLineEdit* v_land = nullptr;
    QLineEdit* v_telefon = nullptr;
    QLineEdit* v_steuernummer = nullptr;
    QLineEdit* v_ust_idnr = nullptr;
    QCheckBox* v_kleinunternehmer = nullptr;
    QCheckBox* v_gutschriftverfahren = nullptr;
    QLineEdit* v_iban = nullptr;
    QLineEdit* v_bic = nullptr;
    QLineEdit* v_kontoinhaber = nullptr;
    QTreeView* kennung_tabelle = nullptr;
    QComboBox* v_art = nullptr;  // entries in the order of KENNUNG_ARTEN
    QLineEdit* v_wert = nullptr;
    QTreeView* regel_tabelle = nullptr;
    QPushButton* knopf_speichern = nullptr;

private:
    void liste_laden(std::optional<std::int64_t> id);
    void waehlen(std::int64_t id);
    void art_gewaehlt(int index);
    void kennungen_zeichnen();
    void regeln_zeichnen();
    void geaendert_setzen();
    QWidget* stammdaten_bauen();
    QWidget* anschrift_bauen();
    QWidget* steuer_bauen();
    QWidget* bank_bauen();
    // Shows the dealer's Gutschrift data in the fields (the defaults for a new one).
    void gutschriftdaten_zeigen(const Haendler& h);
    // Checks the fields one by one; a bad one is named in a warning and gets the focus.
    bool gutschriftdaten_lesen(Haendler& h);
    QWidget* kennungen_bauen();
    QWidget* regeln_bauen();

    Datenbank& db_;
    std::optional<Haendler> aktueller_;
    std::vector<Kennung> kennungen_;
    bool geaendert_ = false;
    // The account holder field follows the name field while the user has not typed another.
    bool inhaber_folgt_name_ = true;
    HaendlerListenModell* liste_modell_ = nullptr;
    KennungModell* kennung_modell_ = nullptr;
    RegelModell* regel_modell_ = nullptr;
};

} // namespace vardelo::gui
