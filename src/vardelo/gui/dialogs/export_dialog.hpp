// "Abrechnungen exportieren": the user ticks the dealers whose workbooks are to be written and
// sets the folder, the title part of the file names and the export options.
//
// The dialog only asks. On "Exportieren" it puts the folder and the options (the three of the
// workbook, the formats to write and the e-mail drafts) into the settings map it was given (in memory; the export command saves the file) and hands back an
// ExportWahl; cancelling leaves the map untouched. The folder chooser is a parameter so that the
// dialog can be driven without a system file dialog.
#pragma once

#include "vardelo/config.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/export_haendler_modell.hpp"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QCheckBox;
class QLineEdit;
class QTreeView;

namespace vardelo::gui {
class HakenListe;
}

namespace vardelo::gui {

// What the user chose: the ticked dealer ids in list order, the folder and the title part
// (both trimmed; the title may be empty), the three options of the workbook, what to write
// (workbook, PDF or both; at least one), whether to prepare e-mail drafts, and whether to open
// the folder.
struct ExportWahl {
    std::vector<std::int64_t> ids;
    QString ordner;
    QString titel;
    bool pro_anbieter = true;
    bool kopfzeile = false;
    bool summe = true;
    bool excel = true;
    bool pdf = false;
    bool entwuerfe = false;
    bool oeffnen = true;
};

class ExportDialog : public Dialog {
    Q_OBJECT
public:
    // Chooses a folder: owner, title, start folder (empty: the platform's default) -> the chosen
    // folder, or an empty text when cancelled.
    using Ordnerwahl = std::function<QString(QWidget* eltern, const QString& titel, const QString& start)>;

    // `haendler` in the order to show; ids in `vorauswahl` start ticked. `einstellungen` must
    // outlive the dialog. Without `ordnerwahl` the system's folder dialog is used. With
    // `auffaellige` > 0 the dialog names that many implausible payouts and offers to look at
    // them first ("Ansehen"). With `ohne_gutschrift` > 0 it names that many dealers whose
    // positions no Gutschrift has settled and offers to issue them ("Gutschriften ausstellen…").
    ExportDialog(QWidget* master, std::vector<ExportHaendler> haendler, const std::set<std::int64_t>& vorauswahl,
                 Einstellungen& einstellungen, const QString& titel, Ordnerwahl ordnerwahl = {},
                 std::int64_t auffaellige = 0, std::int64_t ohne_gutschrift = 0);

    // The choice after "Exportieren"; nullopt while open, after cancelling and after "Ansehen".
    std::optional<ExportWahl> wahl() const;
    // True when the dialog was closed by "Ansehen": the user looks at the implausible payouts
    // before exporting anything.
    bool ansehen() const;
    void auffaellige_ansehen();
    // True when closed by "Gutschriften ausstellen…": the user issues the Gutschriften first.
    bool ausstellen() const;
    void gutschriften_ausstellen();

    // The operations of the buttons and keys.
    void alle();
    void keine();
    void durchsuchen();
    void exportieren();
    // Space: flips the tick of every selected row.
    void auswahl_umschalten();

    ExportHaendlerModell* modell() const;
    QTreeView* liste() const;
    QLineEdit* titel_feld() const { return titel_feld_; }
    QLineEdit* ordner_feld() const { return ordner_feld_; }
    QCheckBox* pro_anbieter_box() const { return pro_anbieter_; }
    QCheckBox* kopfzeile_box() const { return kopfzeile_; }
    QCheckBox* summe_box() const { return summe_; }
    QCheckBox* oeffnen_box() const { return oeffnen_; }
    QCheckBox* excel_box() const { return excel_; }
    QCheckBox* pdf_box() const { return pdf_; }
    QCheckBox* entwuerfe_box() const { return entwuerfe_; }

private:
    Einstellungen& einstellungen_;
    Ordnerwahl ordnerwahl_;
    HakenListe* haken_ = nullptr;
    QLineEdit* titel_feld_ = nullptr;
    QLineEdit* ordner_feld_ = nullptr;
    QCheckBox* pro_anbieter_ = nullptr;
    QCheckBox* kopfzeile_ = nullptr;
    QCheckBox* summe_ = nullptr;
    QCheckBox* oeffnen_ = nullptr;
    QCheckBox* excel_ = nullptr;
    QCheckBox* pdf_ = nullptr;
    QCheckBox* entwuerfe_ = nullptr;
};

} // namespace vardelo::gui

Q_DECLARE_METATYPE(vardelo::gui::ExportWahl)
