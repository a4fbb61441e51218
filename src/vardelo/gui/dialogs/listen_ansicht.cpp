// The flat list table of the dialogs (see listen_ansicht.hpp).
#include "vardelo/gui/dialogs/listen_ansicht.hpp"

#include <QAbstractItemModel>
#include <QApplication>
#include <QBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>

namespace vardelo::gui {

// Builds the table view that the dialogs share and keeps its column widths beyond the life of one
// dialog. listen_tabelle sets up a view in a fixed order: frame, model, given widths, remembered
// widths, row count, flexible columns; oeffnende_liste then lays the frame out and connects the
// double click. The widths and the row count held by the view feed sizeHint, from which the
// dialog's layout takes the first size. Remembered widths live in one settings object shared by
// the tables through a file-wide pointer; while that is null the tables use the widths given in
// the code.
ListenAnsicht::ListenAnsicht(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Matches sizeHint, which measures one row and multiplies it by the row count.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    header()->setSectionsMovable(false);
    // A stretched last section would take up spare space and lose its set width.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
}

void ListenAnsicht::set_spalten_breiten(const std::vector<int>& breiten)
{
    // Kept as well as applied, because sizeHint adds up this list and not the header's current
    // sections; a column dragged later does not change the requested size.
    breiten_ = breiten;
    for (int spalte = 0; spalte < static_cast<int>(breiten.size()); ++spalte)
        header()->resizeSection(spalte, breiten[static_cast<std::size_t>(spalte)]);
    updateGeometry();
}

void ListenAnsicht::set_zeilen(int zeilen)
{
    // Zero or a negative count becomes 1, so the view asks for room for at least one row.
    zeilen_ = std::max(1, zeilen);
    updateGeometry();
}

int ListenAnsicht::zeilen_hoehe() const
{
    // With no row to measure, the style is asked instead for an item as high as one line of text,
    // so an empty table still gets a usable height.
    if (model() && model()->rowCount() > 0)
        return sizeHintForRow(0);
    // Qt offers the view's item options only through a non-const member.
    QStyleOptionViewItem option;
    const_cast<ListenAnsicht*>(this)->initViewItemOption(&option);
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option,
                                     QSize(0, fontMetrics().height()), this).height();
}

int ListenAnsicht::gewaehlte_zeile() const
{
    // A view has no selection model until a model is set.
    if (!selectionModel())
        return -1;
    // selectedRows lists rows selected across all their columns, which whole-row selection
    // guarantees; single selection leaves at most one.
    const QModelIndexList zeilen = selectionModel()->selectedRows();
    return zeilen.isEmpty() ? -1 : zeilen.first().row();
}

void ListenAnsicht::zeile_waehlen(int zeile)
{
    if (!model() || !selectionModel())
        return;
    if (zeile < 0 || zeile >= model()->rowCount()) {
        // Removes the selection but not the current index, so gewaehlte_zeile answers -1
        // afterwards.
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model()->index(zeile, 0);
    // The Rows flag widens the index in column 0 to the whole row; without it selectedRows would
    // miss the row in a table of several columns.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                 | QItemSelectionModel::Rows);
    scrollTo(index);
}

QSize ListenAnsicht::sizeHint() const
{
    // The widths 130, 220, 200, 60 and 170, for example, add up to 780 pixels, to which the
    // scrollbar and both frame edges are added.
    const int spalten = std::accumulate(breiten_.begin(), breiten_.end(), 0);
    const int balken = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int rand = 2 * frameWidth();
    return {spalten + balken + rand, header()->sizeHint().height() + zeilen_ * zeilen_hoehe() + rand};
}

QSize ListenAnsicht::minimumSizeHint() const
{
    // Small enough to let the user shrink the window; the table scrolls then.
    const int balken = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return {100 + balken, header()->sizeHint().height() + zeilen_hoehe() + 2 * frameWidth()};
}

namespace {

// Borrowed, not owned: the object must outlive the tables that use it, or be replaced by null
// first. Reading and storing both check for null.
Einstellungen* speicher = nullptr;

std::optional<std::vector<int>> gemerkte_breiten(const char* schluessel, int spalten)
{
    if (!speicher || !schluessel)
        return std::nullopt;
    const auto it = speicher->find(schluessel);
    // One width per column is required, so a list stored before a table gained or lost a column is
    // dropped and the given widths stay.
    if (it == speicher->end() || !it->is_array() || static_cast<int>(it->size()) != spalten)
        return std::nullopt;
    std::vector<int> breiten;
    for (const auto& wert : *it) {
        // Widths from 20 to 4000 pixels pass. The type is checked first because get<int> throws on
        // a text; a list such as 130, 10, 200 fails at the 10.
        if (!wert.is_number_integer() || wert.get<int>() < 20 || wert.get<int>() > 4000)
            return std::nullopt;
        breiten.push_back(wert.get<int>());
    }
    return breiten;
}

} // namespace

void breiten_speicher(Einstellungen* einstellungen)
{
    speicher = einstellungen;
}

void breiten_merken(QTreeView* tabelle, const char* schluessel)
{
    QHeaderView* kopf = tabelle->header();
    // Needs the model set beforehand, since the header counts its sections from it. A
    // ListenAnsicht goes through set_spalten_breiten so that its size hint follows the restored
    // widths as well.
    if (const auto breiten = gemerkte_breiten(schluessel, kopf->count())) {
        if (auto* ansicht = qobject_cast<ListenAnsicht*>(tabelle))
            ansicht->set_spalten_breiten(*breiten);
        else
            for (int i = 0; i < kopf->count(); ++i)
                kopf->resizeSection(i, (*breiten)[static_cast<std::size_t>(i)]);
    }
    // Only what the user does counts: a resize of the window that widens the flexible
    // columns is no choice of his.
    const std::string name = schluessel;
    // The header is also the context object, so the connection ends with it and the captured
    // pointer cannot dangle. The key is captured as a string of its own, independent of the
    // caller's pointer.
    QObject::connect(kopf, &QHeaderView::sectionResized, kopf, [kopf, name] {
        if (!speicher || !(QApplication::mouseButtons() & Qt::LeftButton))
            return;
        // Every width is written on each change, since a partial list would fail the length check
        // when read back.
        nlohmann::ordered_json breiten = nlohmann::ordered_json::array();
        for (int i = 0; i < kopf->count(); ++i)
            breiten.push_back(kopf->sectionSize(i));
        (*speicher)[name] = breiten;
    });
}

ListenTabelle listen_tabelle(QWidget* parent, QAbstractItemModel* modell,
                             const std::vector<int>& breiten, const std::vector<int>& flexibel,
                             int zeilen, const char* schluessel)
{
    auto* ansicht = new ListenAnsicht;
    const ScrollBaum baum = scroll_tree(parent, ansicht);
    // Must come before the widths: the header has no sections to resize until it has a model.
    ansicht->setModel(modell);
    ansicht->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ansicht->set_spalten_breiten(breiten);
    // Runs after the given widths so that remembered ones replace them, not the reverse.
    if (schluessel)
        breiten_merken(ansicht, schluessel);
    ansicht->set_zeilen(zeilen);
    if (!flexibel.empty()) {
        std::vector<FlexSpalte> flex;
        for (int spalte : flexibel) {
            // Taken from the given widths, not the remembered ones; at() throws when a flexible
            // column has no width in the list.
            const int breite = breiten.at(static_cast<std::size_t>(spalte));
            flex.push_back({spalte, static_cast<double>(breite), breite});
        }
        auto_breite(ansicht, flex, 0);
    }
    return {baum.rahmen, ansicht};
}

ListenAnsicht* oeffnende_liste(const ListenTabelle& tabelle, QBoxLayout* spalte, std::function<void()> oeffnen)
{
    spalte->addWidget(tabelle.rahmen, 1);
    // The callback gets no index, because the press that begins the double click has already
    // selected the row.
    QObject::connect(tabelle.ansicht, &QAbstractItemView::doubleClicked, tabelle.ansicht,
                     [oeffnen = std::move(oeffnen)](const QModelIndex& index) {
                         if (index.isValid())
                             oeffnen();
                     });
    return tabelle.ansicht;
}

} // namespace vardelo::gui
