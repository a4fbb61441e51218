// "Gutschriften ausstellen": the open settlement's dealers with open positions, each with what
// his document would state (positions, net, VAT, gross) and the mandatory data it still lacks;
// the user ticks the dealers to issue, sets the issue date, the folder the documents are written
// to and whether e-mail drafts are prepared.
//
// The dialog only asks and shows. What it lists comes from its source (AusstellQuelle), which it
// asks again after each change it lets the user make: a dealer opened in the dealer dialog, the
// service period changed. A dealer lacking mandatory data cannot be ticked; his sentences ("Für
// „Handy-Eck Müller“ fehlt die Anschrift.") stand under the list. On "Ausstellen" it asks once
// more (an issued Gutschrift can only be cancelled, never changed), puts the folder and the
// drafts' choice into the settings map (in memory; the command saves the file) and hands back an
// AusstellWahl; cancelling leaves the map untouched.
#pragma once

#include "vardelo/config.hpp"
#include "vardelo/gui/dialogs/export_dialog.hpp"
#include "vardelo/gui/dialogs/haken_modell.hpp"
#include "vardelo/gui/win95/dialog.hpp"

// moc of Qt 6.4 cannot parse <compare>, which the records pull in; it needs no record types.
#ifndef Q_MOC_RUN
#include "vardelo/sitzung/gutschriften.hpp"
#endif

#include <QDate>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeView;

namespace vardelo::gui {

class HakenListe;

// What the user chose: the ticked dealers in list order, the issue date (ISO), the folder the
// documents are written to (trimmed), whether drafts are prepared and the folder opened.
struct AusstellWahl {
    std::vector<std::int64_t> ids;
    QString datum;
    QString ordner;
    bool entwuerfe = false;
    bool oeffnen = true;
};

// Where the dialog's list comes from, and the changes it lets the user make on the way.
struct AusstellQuelle {
    // The dealers as they stand now.
    std::function<std::vector<AusstellKandidat>()> kandidaten;
    // The settlement's service period as the documents will state it ("01.10.2026 – 31.10.2026");
    // empty when none is set.
    std::function<QString()> leistungszeitraum;
    // Opens the dealer in the dealer dialog.
    std::function<void(std::int64_t haendler_id)> haendler_bearbeiten;
    // Lets the user set the service period.
    std::function<void()> zeitraum_aendern;
};

// The dealers with their tick; a dealer lacking mandatory data cannot be ticked and is grey.
class AusstellModell : public HakenModell {
    Q_OBJECT
public:
    enum Spalte { Haken, Haendler, Anzahl, Netto, Umsatzsteuer, Brutto, Fehlt, SPALTEN };

    explicit AusstellModell(QObject* eltern);

    // Replaces the rows (one reset); the ids in `angehakt` that can be ticked are ticked.
    void setzen(std::vector<AusstellKandidat> kandidaten, const std::set<std::int64_t>& angehakt);
    const std::vector<AusstellKandidat>& kandidaten() const { return kandidaten_; }
    std::vector<std::int64_t> angehakte_ids() const;
    bool ankreuzbar(int zeile) const override;

    QVariant data(const QModelIndex& index, int rolle = Qt::DisplayRole) const override;

private:
    std::vector<AusstellKandidat> kandidaten_;
};

class AusstellDialog : public Dialog {
    Q_OBJECT
public:
    // `titel`: the settlement's; `heute`: the issue date proposed. Ticked at the start: the
    // dealers in `vorauswahl` that can be issued. `einstellungen` must outlive the dialog.
    // Without `ordnerwahl` the system's folder dialog is used.
    AusstellDialog(QWidget* master, AusstellQuelle quelle, Einstellungen& einstellungen, const QString& titel,
                   const QDate& heute, const std::set<std::int64_t>& vorauswahl,
                   ExportDialog::Ordnerwahl ordnerwahl = {});

    // The choice after "Ausstellen"; nullopt while open, after cancelling and after "Ansehen".
    std::optional<AusstellWahl> wahl() const;
    // True when closed by "Ansehen": the user looks at the implausible payouts first.
    bool ansehen() const;

    // The operations of the buttons.
    void ausstellen();
    void haendler_bearbeiten();
    void zeitraum_aendern();
    void auffaellige_ansehen();
    void durchsuchen();
    // Reads the list again from the source, keeping the ticks of the dealers still listed.
    void laden();

    AusstellModell* modell() const { return modell_; }
    QTreeView* liste() const;
    QLineEdit* datum_feld() const { return datum_; }
    QLineEdit* ordner_feld() const { return ordner_; }
    QCheckBox* entwuerfe_box() const { return entwuerfe_; }
    QCheckBox* oeffnen_box() const { return oeffnen_; }
    // The missing data of every dealer, one sentence a line.
    QPlainTextEdit* fehlt_feld() const { return fehlt_; }
    QLabel* zeitraum_label() const { return zeitraum_; }
    QLabel* auffaellige_label() const { return auffaellige_; }

private:
    AusstellQuelle quelle_;
    Einstellungen& einstellungen_;
    ExportDialog::Ordnerwahl ordnerwahl_;
    AusstellModell* modell_ = nullptr;
    HakenListe* haken_ = nullptr;
    QLabel* zeitraum_ = nullptr;
    QLabel* auffaellige_ = nullptr;
    QWidget* auffaellige_zeile_ = nullptr;
    QPlainTextEdit* fehlt_ = nullptr;
    QLineEdit* datum_ = nullptr;
    QLineEdit* ordner_ = nullptr;
    QCheckBox* entwuerfe_ = nullptr;
    QCheckBox* oeffnen_ = nullptr;
    // The ticks of the first fill.
    std::optional<std::set<std::int64_t>> vorauswahl_;
};

} // namespace vardelo::gui

Q_DECLARE_METATYPE(vardelo::gui::AusstellWahl)
