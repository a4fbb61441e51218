// "Jahresübersicht": for a chosen year the table of dealers × months of one measure (payout,
// gross of the Gutschriften, positions, cancellations, their sum, the cancellation rate) with the
// year's column and the sum row, what the shop kept per month, and the bar chart of the payouts
// per month, all dealers stacked or one of them.  The overview can be saved as workbook and PDF.
//
// The dialog shows and asks; reading the overview and writing the files is its caller's
// (JahresAktionen).  Store failures are not caught here: they reach the program's error handler.
#pragma once

#include "vardelo/gui/win95/dialog.hpp"

#ifndef Q_MOC_RUN
#include "vardelo/sitzung/jahresuebersicht.hpp"
#endif

#include <functional>
#include <vector>

class QComboBox;
class QLabel;

namespace vardelo::gui {

class JahresDiagramm;
class JahresModell;
class ListenAnsicht;

struct JahresAktionen {
    std::function<Jahresuebersicht(int jahr)> uebersicht;
    // Save the overview shown, asking for the file.
    std::function<void(const Jahresuebersicht&)> als_excel;
    std::function<void(const Jahresuebersicht&)> als_pdf;
};

class JahresDialog : public Dialog {
    Q_OBJECT
public:
    // `jahre`: the years to choose from, the first shown at the start.
    JahresDialog(QWidget* master, const std::vector<int>& jahre, JahresAktionen aktionen);
    ~JahresDialog() override;

    // Reads the chosen year and fills table, margin and chart.
    void laden();
    // Table, margin and chart for the measure and the dealer chosen, without reading again.
    void zeigen_neu();
    const Jahresuebersicht& uebersicht() const { return uebersicht_; }

    QComboBox* v_jahr = nullptr;
    QComboBox* v_kennzahl = nullptr;  // kennzahlen() in their order
    QComboBox* v_diagramm = nullptr;  // "Alle Händler (gestapelt)", then each dealer
    ListenAnsicht* tabelle = nullptr;
    ListenAnsicht* marge = nullptr;
    JahresDiagramm* diagramm = nullptr;
    QLabel* hinweis = nullptr;        // the settlements left out, if any

private:
    JahresAktionen aktionen_;
    Jahresuebersicht uebersicht_;
    JahresModell* tabellen_modell_ = nullptr;
    JahresModell* margen_modell_ = nullptr;
};

} // namespace vardelo::gui
