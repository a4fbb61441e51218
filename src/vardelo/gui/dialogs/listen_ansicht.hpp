// The flat list table of the dialogs: a tree view without tree decoration over a model, with
// column widths in pixels, a requested height of a given number of rows, whole-row single
// selection and no editing.
//
// The view asks the dialog's layout for exactly its columns plus the vertical scrollbar, which
// is always shown, so the columns keep their widths at the dialog's first size; the columns
// named flexible share whatever the user adds by widening the window (never below their width).
#pragma once

#include "vardelo/config.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QTreeView>

class QBoxLayout;

#include <functional>
#include <vector>

class QAbstractItemModel;

namespace vardelo::gui {

class ListenAnsicht : public QTreeView {
    Q_OBJECT
public:
    explicit ListenAnsicht(QWidget* parent = nullptr);

    // Widths of the columns in pixels, in column order; set after the model.
    void set_spalten_breiten(const std::vector<int>& breiten);
    // Rows the view asks room for (the header comes on top).
    void set_zeilen(int zeilen);
    int zeilen() const { return zeilen_; }
    // Height of one row: the first row's, or what the style gives an empty view.
    int zeilen_hoehe() const;
    // The selected row, or -1.
    int gewaehlte_zeile() const;
    // Selects the row (and makes it current); -1 clears the selection.
    void zeile_waehlen(int zeile);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    std::vector<int> breiten_;
    int zeilen_ = 1;
};

// A list table inside its sunken white frame: columns with fixed widths, the flexible ones
// growing with the window in proportion to their widths. The caller lays out `rahmen`.
struct ListenTabelle {
    Sunken* rahmen;
    ListenAnsicht* ansicht;
};
// With a settings key, the widths the user gave the columns are remembered (breiten_merken).
ListenTabelle listen_tabelle(QWidget* parent, QAbstractItemModel* modell,
                             const std::vector<int>& breiten, const std::vector<int>& flexibel,
                             int zeilen, const char* schluessel = nullptr);

// Lays the table out in `spalte`, taking the height the dialog gives it; a double click on a row
// opens that row's record (`oeffnen`, which reads the current row). Returns the table's view.
ListenAnsicht* oeffnende_liste(const ListenTabelle& tabelle, QBoxLayout* spalte, std::function<void()> oeffnen);

// The settings the tables of the dialogs remember their column widths in; set by the main
// window, which writes them to the file with its other settings.
void breiten_speicher(Einstellungen* einstellungen);
// Restores the column widths stored under the key (a list of another length or with odd values
// is ignored whole) and stores them again whenever the user drags or fits a column.
void breiten_merken(QTreeView* tabelle, const char* schluessel);

} // namespace vardelo::gui
