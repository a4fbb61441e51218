#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/dialogs/druck_dialog.hpp"

#include "vardelo/gui/win95.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTreeView>
#include <QVBoxLayout>

namespace vardelo::gui {

DruckDialog::DruckDialog(QWidget* master, std::vector<ExportHaendler> haendler,
                         const std::set<std::int64_t>& vorauswahl)
    : Dialog(master, QStringLiteral("Abrechnung drucken"))
{
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(0);
    auto* hinweis = new QLabel(QStringLiteral("Für welche Händler soll die Abrechnung gedruckt werden?"), inhalt);
    hinweis->setTextFormat(Qt::PlainText);
    spalte->addWidget(hinweis);
    spalte->addSpacing(4);

    modell_ = new ExportHaendlerModell(std::move(haendler), vorauswahl, this);
    auto [rahmen, baum] = scroll_tree(inhalt);
    liste_ = baum;
    liste_->setModel(modell_);
    liste_->setRootIsDecorated(false);
    liste_->setItemsExpandable(false);
    liste_->setAllColumnsShowFocus(true);
    liste_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    liste_->setSelectionBehavior(QAbstractItemView::SelectRows);
    liste_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* kopf = liste_->header();
    kopf->setSectionsMovable(false);
    kopf->setStretchLastSection(true);
    kopf->setSectionResizeMode(ExportHaendlerModell::Haken, QHeaderView::Fixed);
    kopf->resizeSection(ExportHaendlerModell::Haken, 30);
    kopf->resizeSection(ExportHaendlerModell::Haendler, 220);
    kopf->resizeSection(ExportHaendlerModell::Anzahl, 50);
    kopf->resizeSection(ExportHaendlerModell::Auszahlung, 100);
    const int zeilen_hoehe = std::max(18, liste_->fontMetrics().lineSpacing() + 5);
    liste_->setFixedHeight(kopf->sizeHint().height() + 8 * zeilen_hoehe + 2);
    rahmen->setMinimumWidth(30 + 220 + 50 + 100 + 16 + 2 * 2 + 2);
    liste_->installEventFilter(this);
    liste_->viewport()->installEventFilter(this);
    spalte->addWidget(rahmen);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->setContentsMargins(0, 4, 0, 0);
    knoepfe->setSpacing(4);
    knoepfe->addWidget(knopf(inhalt, QStringLiteral("Alle"), [this] { alle(); }));
    knoepfe->addWidget(knopf(inhalt, QStringLiteral("Keine"), [this] { keine(); }));
    knoepfe->addStretch(1);
    spalte->addLayout(knoepfe);

    spalte->addSpacing(10);
    spalte->addWidget(knopfleiste({{QStringLiteral("Drucken…"), [this] { drucken(); }},
                                   {QStringLiteral("Abbrechen"), [this] { abbrechen(); }}}),
                      0, Qt::AlignRight);
    bei_eingabetaste = [this] { drucken(); };
}

std::optional<std::vector<std::int64_t>> DruckDialog::ids() const
{
    if (!result.isValid())
        return std::nullopt;
    std::vector<std::int64_t> ids;
    for (const QVariant& id : result.toList())
        ids.push_back(id.toLongLong());
    return ids;
}

void DruckDialog::alle()
{
    modell_->alle_setzen(true);
}

void DruckDialog::keine()
{
    modell_->alle_setzen(false);
}

void DruckDialog::auswahl_umschalten()
{
    std::vector<int> zeilen;
    for (const QModelIndex& index : liste_->selectionModel()->selectedRows())
        zeilen.push_back(index.row());
    modell_->umschalten(zeilen);
}

void DruckDialog::drucken()
{
    const std::vector<std::int64_t> ids = modell_->angehakte_ids();
    if (ids.empty()) {
        warnung(this, QStringLiteral("Drucken"), QStringLiteral("Bitte mindestens einen Händler anhaken."));
        return;
    }
    QVariantList liste;
    for (const std::int64_t id : ids)
        liste << QVariant::fromValue(id);
    result = liste;
    destroy();
}

bool DruckDialog::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (liste_ && objekt == liste_ && ereignis->type() == QEvent::KeyPress) {
        auto* taste = static_cast<QKeyEvent*>(ereignis);
        if (taste->key() == Qt::Key_Space && taste->modifiers() == Qt::NoModifier) {
            auswahl_umschalten();
            return true;
        }
    }
    if (liste_ && objekt == liste_->viewport() && ereignis->type() == QEvent::MouseButtonPress) {
        auto* maus = static_cast<QMouseEvent*>(ereignis);
        const QModelIndex index = liste_->indexAt(maus->position().toPoint());
        if (maus->button() == Qt::LeftButton && index.isValid() && index.column() == ExportHaendlerModell::Haken)
            modell_->umschalten({index.row()});
    }
    return Dialog::eventFilter(objekt, ereignis);
}

} // namespace vardelo::gui
