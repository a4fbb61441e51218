// "Import abgeschlossen": the report after every import run, one line per chosen file, and the
// settlement's identifiers that no dealer holds, one of which the user may pass on to the
// identifier assignment. When the importer read none of the files it says so instead ("Import
// fehlgeschlagen"). It names the settlement the files went into: below the table when it is
// one, in a column of its own when they went into several. A note is shown whole: its row
// wraps, its tooltip holds it, and "Kopieren" or Strg+C puts the whole report on the clipboard
// as text, to be passed on.
//
// The report owns copies of its lines and entries and touches no stored data. Its outcome is
// the chosen (provider key, identifier): `result` holds it as the list {anbieter, kennung},
// kennung() as a typed value; "OK", Return, Escape and the close box give no outcome. What
// follows a chosen identifier is the caller's business.
#pragma once

#include "vardelo/gui/win95/dialog.hpp"
// Qt's moc cannot parse the core's C++20 headers; it does not need them.
#ifndef Q_MOC_RUN
#include "vardelo/db/haendler.hpp"
#include "vardelo/sitzung/bericht_zeile.hpp"
#endif

#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace vardelo::gui {

class ListenAnsicht;
class BerichtModell;
class UnzugeordnetModell;

class ImportBericht : public Dialog {
    Q_OBJECT
public:
    // Rows of the file table: the number of lines, at least 2 and at most 6.
    static constexpr int MIN_ZEILEN = 2;
    static constexpr int MAX_ZEILEN = 6;

    ImportBericht(QWidget* master, std::vector<BerichtZeile> zeilen,
                  std::vector<UnzugeordneteKennung> unzugeordnet);
    ~ImportBericht() override;

    // The identifier to assign, or nullopt (the report was closed without choosing).
    std::optional<vardelo::Kennung> kennung() const;

    // "Kennung einem Händler zuordnen…": the selected entry becomes the outcome and the report
    // closes; without a selection nothing happens.
    void zuordnen();
    // "OK", Return: close without outcome.
    void ok();
    // "Kopieren", Strg+C: the report as text on the clipboard.
    void kopieren();
    // The report as text: title, first line and each table with its headings, a line per row,
    // cells separated by tabs (as a spreadsheet takes them).
    QString als_text() const;

    ListenAnsicht* dateien_tabelle() const { return dateien_; }
    // Null when there are no unassigned identifiers (nor the assign button).
    ListenAnsicht* kennungen_tabelle() const { return kennungen_; }
    QPushButton* zuordnen_knopf() const { return zuordnen_knopf_; }

private:
    QLabel* einleitung_ = nullptr;
    // "Importiert in die Abrechnung „…“.": when every imported file went into one settlement.
    QLabel* abrechnung_ = nullptr;
    QLabel* kennungen_titel_ = nullptr;
    BerichtModell* bericht_modell_ = nullptr;
    UnzugeordnetModell* kennungen_modell_ = nullptr;
    ListenAnsicht* dateien_ = nullptr;
    ListenAnsicht* kennungen_ = nullptr;
    QPushButton* zuordnen_knopf_ = nullptr;
};

} // namespace vardelo::gui
