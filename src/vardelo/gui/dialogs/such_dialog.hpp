// "In allen Abrechnungen suchen": positions of every settlement found by customer, phone number
// or identifier (Datenbank::positionen_suchen), each with its settlement, dealer and payout.  A
// double click on a hit, or Return on it, closes the dialog with that hit chosen, for the caller
// to open its settlement at that position.
//
// Return in the search field searches; the hits are listed newest imported first, at most
// TREFFER_HOECHSTENS of them.
#pragma once

#include "vardelo/gui/win95/dialog.hpp"

#ifndef Q_MOC_RUN
#include "vardelo/db/auswertung.hpp"
#endif

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;

namespace vardelo::gui {

class ListenAnsicht;
class TrefferModell;

struct SuchAktionen {
    std::function<std::vector<SuchTreffer>(const std::string& text, std::size_t hoechstens)> suchen;
    // The dealer's name as the window shows it.
    std::function<QString(std::int64_t haendler_id)> haendler_name;
};

class SuchDialog : public Dialog {
    Q_OBJECT
public:
    static constexpr std::size_t TREFFER_HOECHSTENS = 1000;

    SuchDialog(QWidget* master, SuchAktionen aktionen, const QString& text = {});
    ~SuchDialog() override;

    void suchen();
    // Closes with the selected hit chosen; nothing without one.
    void oeffnen();
    // The hit chosen when the dialog closed, none when cancelled.
    std::optional<SuchTreffer> gewaehlt() const { return gewaehlt_; }
    // The hits listed, in their order.
    std::vector<SuchTreffer> treffer() const;

    QLineEdit* eingabe = nullptr;
    ListenAnsicht* tabelle = nullptr;
    QLabel* ergebnis = nullptr;  // "3 Positionen gefunden", …

private:
    SuchAktionen aktionen_;
    TrefferModell* modell_ = nullptr;
    std::optional<SuchTreffer> gewaehlt_;
};

} // namespace vardelo::gui
