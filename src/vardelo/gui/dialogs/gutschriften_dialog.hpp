// "Gutschriften": every document issued (Gutschriften, their cancellations, the plain statements
// of dealers without self-billing), newest first, filtered by settlement, dealer and year, with
// what can be done to an issued document: open its stored PDF, save its stored files again, and
// cancel it.
//
// The dialog shows and asks; what the actions do is its caller's (GutschriftenAktionen): a
// cancellation changes the store and the window behind the list. After an action the list is read
// again, keeping the filter and the selected document where it still is. Store failures are not
// caught here: they reach the program's error handler and the dialog stays open.
#pragma once

#include "vardelo/gui/win95/dialog.hpp"

// moc of Qt 6.4 cannot parse <compare>, which the records pull in; it needs no record types.
#ifndef Q_MOC_RUN
#include "vardelo/db/gutschriftzeile.hpp"
#endif

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <optional>
#include <vector>

class QComboBox;
class QPushButton;

namespace vardelo::gui {

class ListenAnsicht;
class GutschriftenModell;

struct GutschriftenAktionen {
    // The documents the filter lets through, newest first.
    std::function<std::vector<GutschriftZeile>(const GutschriftFilter&)> liste;
    // Opens the stored PDF in the system's viewer.
    std::function<void(const GutschriftZeile&)> oeffnen;
    // Writes the stored files again, to a folder the user chooses.
    std::function<void(const GutschriftZeile&)> speichern;
    // Asks and cancels; true when a cancellation was issued.
    std::function<bool(const GutschriftZeile&)> stornieren;
    // Each document's state of payment by id: "offen", "zur Zahlung übergeben am … („…xml“)",
    // "verrechnet".
    std::function<std::map<std::int64_t, std::string>()> zahlungsstand;
    // "Überweisungen erstellen…" with the selected document, if any; true when a run was written.
    std::function<bool(const std::optional<GutschriftZeile>&)> ueberweisen;
};

class GutschriftenDialog : public Dialog {
    Q_OBJECT
public:
    // `abrechnung_id`: the settlement the filter starts with (none: all); `stornieren_zuerst`:
    // opened as "Gutschrift stornieren…", whose default button is "Stornieren…" and which lists
    // only what can still be cancelled at the start.
    GutschriftenDialog(QWidget* master, GutschriftenAktionen aktionen, std::optional<std::int64_t> abrechnung_id,
                       bool stornieren_zuerst = false);
    ~GutschriftenDialog() override;

    // Whether a cancellation was issued while the list was open.
    bool storniert() const { return storniert_; }

    // The buttons' operations; without a selected row they do nothing.
    void oeffnen();
    void speichern();
    void stornieren();
    void ueberweisen();
    // The list read again with the filter as it is set.
    void laden();

    ListenAnsicht* tabelle() const { return tabelle_; }
    // The documents shown, in the table's order.
    const std::vector<GutschriftZeile>& gezeigt() const;
    // The selected document, or none.
    std::optional<GutschriftZeile> gewaehlt() const;
    // Selects the row of that document (none when it is not shown).
    void waehlen(std::int64_t id);

    QComboBox* v_abrechnung = nullptr;  // "Alle" and the settlements with documents
    QComboBox* v_haendler = nullptr;    // "Alle" and the dealers with documents
    QComboBox* v_jahr = nullptr;        // "Alle" and the years of the issue dates
    QComboBox* v_status = nullptr;      // "Alle" or "Nur gültige"
    QPushButton* knopf_stornieren = nullptr;
    QPushButton* knopf_ueberweisen = nullptr;

private:
    void filter_fuellen(std::optional<std::int64_t> abrechnung_id);

    GutschriftenAktionen aktionen_;
    GutschriftenModell* modell_ = nullptr;
    ListenAnsicht* tabelle_ = nullptr;
    bool storniert_ = false;
};

} // namespace vardelo::gui
