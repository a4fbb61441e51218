// "Überweisungen erstellen": the dealers with open documents, each with his open amount, the
// Gutschriften it consists of, his IBAN and whether he is paid now or why not ("keine IBAN",
// "rechnet selbst ab", "Betrag zu seinen Lasten: …"); the shop's account the money leaves from,
// the folder the file goes to, and the requested execution date (the next weekday by default).
//
// The dialog only shows and asks: on "Erstellen" it checks the date and hands back a ZahlungWahl;
// the command writes the run. A document included again after the user confirmed it says so in
// its row, naming the earlier run.
#pragma once

#include "vardelo/gui/win95/dialog.hpp"

// moc of Qt 6.4 cannot parse <compare>, which the records pull in; it needs no record types.
#ifndef Q_MOC_RUN
#include "vardelo/sitzung/zahlungen.hpp"
#endif

#include <QDate>
#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

namespace vardelo::gui {

class ListenAnsicht;
class ZahlungModell;

// What the user chose: the requested execution date.
struct ZahlungWahl {
    QDate ausfuehrung;
};

class ZahlungDialog : public Dialog {
    Q_OBJECT
public:
    // `konto`: the shop's account as the file names it; `ordner`: where the file goes.
    ZahlungDialog(QWidget* master, std::vector<OffenerBetrag> betraege, const QString& konto, const QString& ordner,
                  QDate heute);
    ~ZahlungDialog() override;

    std::optional<ZahlungWahl> wahl() const;
    // Checks the date and closes with the choice; refuses when nobody is to be paid.
    void erstellen();

    ListenAnsicht* tabelle() const { return tabelle_; }
    // The rows shown, in the table's order.
    const std::vector<OffenerBetrag>& gezeigt() const;
    QLineEdit* ausfuehrung = nullptr;  // TT.MM.JJJJ
    QLabel* summe = nullptr;           // "2 Überweisungen über 1.234,56 €"

private:
    ZahlungModell* modell_ = nullptr;
    ListenAnsicht* tabelle_ = nullptr;
    QDate heute_;
};

} // namespace vardelo::gui

Q_DECLARE_METATYPE(vardelo::gui::ZahlungWahl)
