// "DATEV-Export": the period of the booking batch for the tax adviser (a month, a quarter or the
// fiscal year, and the year), whether the payment runs go in as bank bookings, the folder, and
// under them what the adviser gives the shop: adviser and client number, the start of the fiscal
// year, the account length, the expense account, the tax key of the input VAT and the bank
// account.  Those numbers live here rather than in the settings dialog, where they are needed and
// checked; they are kept in the settings file like every other choice.
//
// The dialog only asks.  On "Exportieren" it checks the numbers (datev::mandant_pruefen) and
// names a bad field in a warning, puts the numbers, the folder and the choice of payments into
// the settings map (in memory; the command saves the file) and hands back a DatevDialogWahl;
// cancelling leaves the map untouched.
#pragma once

#include "vardelo/config.hpp"
#include "vardelo/gui/dialogs/export_dialog.hpp"
#include "vardelo/gui/win95/dialog.hpp"

#ifndef Q_MOC_RUN
#include "vardelo/export/datev.hpp"
#endif

#include <QDate>
#include <QMetaType>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace vardelo::gui {

struct DatevDialogWahl {
    datev::Zeitraum zeitraum;
    bool zahlungen = false;
    QString ordner;
    datev::Mandant mandant;
};

// Settings key of the choice "Zahlungen als Bankbuchungen" (default off).
inline constexpr const char* DATEV_ZAHLUNGEN = "datev_zahlungen";

class DatevDialog : public Dialog {
    Q_OBJECT
public:
    // `vorschlag`: a day in the period proposed (the month of the newest Gutschrift).
    // `einstellungen` must outlive the dialog.  Without `ordnerwahl` the system's folder dialog
    // is used.
    DatevDialog(QWidget* master, Einstellungen& einstellungen, const QDate& vorschlag,
                ExportDialog::Ordnerwahl ordnerwahl = {});

    std::optional<DatevDialogWahl> wahl() const;

    void exportieren();
    void durchsuchen();
    // The period as chosen now.
    datev::Zeitraum zeitraum() const;

    QRadioButton* v_monat = nullptr;
    QRadioButton* v_quartal = nullptr;
    QRadioButton* v_jahr = nullptr;
    QComboBox* v_monatswahl = nullptr;
    QComboBox* v_quartalswahl = nullptr;
    QSpinBox* v_jahreszahl = nullptr;
    QCheckBox* v_zahlungen = nullptr;
    QLineEdit* v_ordner = nullptr;
    QLineEdit* v_berater = nullptr;
    QLineEdit* v_mandant = nullptr;
    QComboBox* v_wj_beginn = nullptr;
    QSpinBox* v_kontenlaenge = nullptr;
    QLineEdit* v_aufwand = nullptr;
    QLineEdit* v_steuerschluessel = nullptr;
    QLineEdit* v_bank = nullptr;

private:
    void umschalten();

    Einstellungen& einstellungen_;
    ExportDialog::Ordnerwahl ordnerwahl_;
};

} // namespace vardelo::gui

Q_DECLARE_METATYPE(vardelo::gui::DatevDialogWahl)
