// The dealer list with a tick column (see haken_liste.hpp).
#include "vardelo/gui/dialogs/haken_liste.hpp"

#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeView>

#include <algorithm>

namespace vardelo::gui {

namespace {

constexpr int SICHTBARE_ZEILEN = 8;

} // namespace

// Builds the export's tick model as a child of eltern, which thereby owns it, and leaves the rest
// to the general constructor. The four widths belong to tick, name, count and payout.
HakenListe::HakenListe(QWidget* eltern, QBoxLayout* spalte, std::vector<ExportHaendler> haendler,
                       const std::set<std::int64_t>& vorauswahl, const char* merkname)
    : HakenListe(eltern, spalte, new ExportHaendlerModell(std::move(haendler), vorauswahl, eltern), {30, 220, 50, 100},
                 merkname)
{
    // A delegating constructor cannot initialise members itself, so this is set afterwards. The
    // cast holds because the model was created as an ExportHaendlerModell just above.
    modell = static_cast<ExportHaendlerModell*>(haken_modell);
}

HakenListe::HakenListe(QWidget* eltern, QBoxLayout* spalte, HakenModell* modell_, const std::vector<int>& breiten,
                       const char* merkname)
    : QObject(eltern), haken_modell(modell_)
{
    auto [rahmen, baum] = scroll_tree(eltern);
    liste = baum;
    // The model has to be set before the header is adjusted: without it the header has no sections
    // whose mode or width could be changed.
    liste->setModel(haken_modell);
    liste->setRootIsDecorated(false);
    liste->setItemsExpandable(false);
    liste->setAllColumnsShowFocus(true);
    liste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    liste->setSelectionBehavior(QAbstractItemView::SelectRows);
    liste->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* kopf = liste->header();
    kopf->setSectionsMovable(false);
    kopf->setMinimumSectionSize(20);
    kopf->setStretchLastSection(true);
    // The user cannot drag the tick column; resizeSection() below still sets its width.
    kopf->setSectionResizeMode(HakenModell::HAKEN, QHeaderView::Fixed);
    int breit = 0;
    for (std::size_t i = 0; i < breiten.size(); ++i) {
        kopf->resizeSection(static_cast<int>(i), breiten[i]);
        breit += breiten[i];
    }
    if (merkname)
        breiten_merken(liste, merkname);
    // Eight rows high under the headings; wide enough for the columns and a scrollbar.
    liste->setFixedHeight(kopf->sizeHint().height() + SICHTBARE_ZEILEN * zeilen_hoehe(liste->fontMetrics()) + 2);
    // Uses the widths passed in, not those the user gives later. For the export's columns 30 + 220
    // + 50 + 100 = 400, so the frame is at least 400 + 16 + 4 + 2 = 422 pixels wide.
    rahmen->setMinimumWidth(breit + 16 + 2 * 2 + 2);
    // Both objects need the filter: key presses arrive at the view itself, mouse presses at its
    // viewport.
    liste->installEventFilter(this);
    liste->viewport()->installEventFilter(this);
    spalte->addWidget(rahmen);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->setContentsMargins(0, 4, 0, 0);
    knoepfe->setSpacing(4);
    knoepfe->addWidget(knopf(eltern, QStringLiteral("Alle"), [this] { alle(); }));
    knoepfe->addWidget(knopf(eltern, QStringLiteral("Keine"), [this] { keine(); }));
    knoepfe->addStretch(1);
    spalte->addLayout(knoepfe);
}

void HakenListe::alle()
{
    haken_modell->alle_setzen(true);
}

void HakenListe::keine()
{
    haken_modell->alle_setzen(false);
}

void HakenListe::auswahl_umschalten()
{
    // selectedRows() gives one index per selected row. Taking every selected cell instead would
    // name a row of four columns four times, and four flips would leave its tick as it was.
    std::vector<int> zeilen;
    for (const QModelIndex& index : liste->selectionModel()->selectedRows())
        zeilen.push_back(index.row());
    haken_modell->umschalten(zeilen);
}

bool HakenListe::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (objekt == liste && ereignis->type() == QEvent::KeyPress) {
        auto* taste = static_cast<QKeyEvent*>(ereignis);
        // Space with a modifier goes on to the view. Plain Space is consumed even when no row is
        // selected, because the view would otherwise use it to change the selection.
        if (taste->key() == Qt::Key_Space && taste->modifiers() == Qt::NoModifier) {
            auswahl_umschalten();
            return true;
        }
    }
    // A press into the tick column flips that row; the press still selects the row as usual.
    // A double click brings two presses (and a double-click event besides): it flips twice.
    if (objekt == liste->viewport() && ereignis->type() == QEvent::MouseButtonPress) {
        auto* maus = static_cast<QMouseEvent*>(ereignis);
        // indexAt() expects viewport coordinates, which the event has because the viewport
        // received it. Below the last row the index is invalid and nothing is flipped.
        const QModelIndex index = liste->indexAt(maus->position().toPoint());
        if (maus->button() == Qt::LeftButton && index.isValid() && index.column() == HakenModell::HAKEN)
            haken_modell->umschalten({index.row()});
    }
    return QObject::eventFilter(objekt, ereignis);
}

// The returned pointers do not pass ownership: the box belongs to its Qt parent and the grid to
// the box. Column 1 alone has a stretch factor, so it takes the spare width.
Optionen optionen_box(QWidget* inhalt, QBoxLayout* spalte)
{
    spalte->addSpacing(8);
    QGroupBox* box = gruppe(inhalt, QStringLiteral("Optionen"));
    auto* raster = new QGridLayout(box);
    raster->setHorizontalSpacing(4);
    raster->setVerticalSpacing(4);
    raster->setColumnStretch(1, 1);
    spalte->addWidget(box);
    return {box, raster};
}

// Field and button are not linked here; bringing a chosen folder into the field is left to
// durchsuchen. That callback is handed over before the field is returned, so it has to reach the
// field through something filled later, such as a member.
QLineEdit* zielordner_zeile(const Optionen& optionen, int zeile, const QString& ordner,
                            std::function<void()> durchsuchen)
{
    optionen.raster->addWidget(new QLabel(QStringLiteral("Zielordner:"), optionen.box), zeile, 0);
    auto* feld = new QLineEdit(ordner, optionen.box);
    feld->setMinimumWidth(feld_breite(feld, 40));
    optionen.raster->addWidget(feld, zeile, 1);
    optionen.raster->addWidget(knopf(optionen.box, QStringLiteral("Durchsuchen…"), std::move(durchsuchen)), zeile, 2);
    return feld;
}

} // namespace vardelo::gui
