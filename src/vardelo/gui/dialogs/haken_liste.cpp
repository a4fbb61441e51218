// The dealer list with a tick column (see haken_liste.hpp).
#include "vardelo/gui/dialogs/haken_liste.hpp"

#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeView>

#include <algorithm>

namespace vardelo::gui {

namespace {

constexpr int SICHTBARE_ZEILEN = 8;

} // namespace

HakenListe::HakenListe(QWidget* eltern, QBoxLayout* spalte, std::vector<ExportHaendler> haendler,
                       const std::set<std::int64_t>& vorauswahl, const char* merkname)
    : QObject(eltern)
{
    modell = new ExportHaendlerModell(std::move(haendler), vorauswahl, this);
    auto [rahmen, baum] = scroll_tree(eltern);
    liste = baum;
    liste->setModel(modell);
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
    kopf->setSectionResizeMode(ExportHaendlerModell::Haken, QHeaderView::Fixed);
    kopf->resizeSection(ExportHaendlerModell::Haken, 30);
    kopf->resizeSection(ExportHaendlerModell::Haendler, 220);
    kopf->resizeSection(ExportHaendlerModell::Anzahl, 50);
    kopf->resizeSection(ExportHaendlerModell::Auszahlung, 100);
    if (merkname)
        breiten_merken(liste, merkname);
    // Eight rows high under the headings; wide enough for the four columns and a scrollbar.
    liste->setFixedHeight(kopf->sizeHint().height() + SICHTBARE_ZEILEN * zeilen_hoehe(liste->fontMetrics()) + 2);
    rahmen->setMinimumWidth(30 + 220 + 50 + 100 + 16 + 2 * 2 + 2);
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
    modell->alle_setzen(true);
}

void HakenListe::keine()
{
    modell->alle_setzen(false);
}

void HakenListe::auswahl_umschalten()
{
    std::vector<int> zeilen;
    for (const QModelIndex& index : liste->selectionModel()->selectedRows())
        zeilen.push_back(index.row());
    modell->umschalten(zeilen);
}

bool HakenListe::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (objekt == liste && ereignis->type() == QEvent::KeyPress) {
        auto* taste = static_cast<QKeyEvent*>(ereignis);
        if (taste->key() == Qt::Key_Space && taste->modifiers() == Qt::NoModifier) {
            auswahl_umschalten();
            return true;
        }
    }
    // A press into the tick column flips that row; the press still selects the row as usual.
    // A double click brings two presses (and a double-click event besides): it flips twice.
    if (objekt == liste->viewport() && ereignis->type() == QEvent::MouseButtonPress) {
        auto* maus = static_cast<QMouseEvent*>(ereignis);
        const QModelIndex index = liste->indexAt(maus->position().toPoint());
        if (maus->button() == Qt::LeftButton && index.isValid() && index.column() == ExportHaendlerModell::Haken)
            modell->umschalten({index.row()});
    }
    return QObject::eventFilter(objekt, ereignis);
}

} // namespace vardelo::gui
