/*
 * Asks for which dealers the statement is to be printed. The constructor lays out the question,
 * the tick list and the buttons; the ticking itself is left to a HakenListe, to which the
 * selection methods pass straight through. drucken() takes the ticked ids from that list's model,
 * stores them in result and closes the dialog. ids() then unpacks them for the caller.
 */
#include "vardelo/gui/dialogs/druck_dialog.hpp"

#include "vardelo/gui/dialogs/haken_liste.hpp"

#include "vardelo/gui/win95/win95.hpp"

#include <QHBoxLayout>
#include <QLabel>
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

    haken_ = new HakenListe(inhalt, spalte, std::move(haendler), vorauswahl, "spalten_drucken");

    spalte->addSpacing(10);
    spalte->addWidget(knopfleiste({{QStringLiteral("Drucken…"), [this] { drucken(); }},
                                   {QStringLiteral("Abbrechen"), [this] { abbrechen(); }}}),
                      0, Qt::AlignRight);
    // The Enter key runs the same check for an empty selection as the button.
    bei_eingabetaste = [this] { drucken(); };
}

std::optional<std::vector<std::int64_t>> DruckDialog::ids() const
{
    // An invalid result means that drucken() has stored no selection.
    if (!result.isValid())
        return std::nullopt;
    std::vector<std::int64_t> ids;
    for (const QVariant& id : result.toList())
        ids.push_back(id.toLongLong());
    return ids;
}

ExportHaendlerModell* DruckDialog::modell() const
{
    return haken_->modell;
}

QTreeView* DruckDialog::liste() const
{
    return haken_->liste;
}

void DruckDialog::alle()
{
    haken_->alle();
}

void DruckDialog::keine()
{
    haken_->keine();
}

void DruckDialog::auswahl_umschalten()
{
    haken_->auswahl_umschalten();
}

void DruckDialog::drucken()
{
    const std::vector<std::int64_t> ids = haken_->modell->angehakte_ids();
    // With nothing ticked the dialog stays open and result untouched, so drucken() does not hand
    // over an empty list.
    if (ids.empty()) {
        warnung(this, QStringLiteral("Drucken"), QStringLiteral("Bitte mindestens einen Händler anhaken."));
        return;
    }
    // Each id is wrapped as a 64-bit QVariant, which toLongLong() in ids() reads back unchanged
    // and in the same order.
    QVariantList liste;
    for (const std::int64_t id : ids)
        liste << QVariant::fromValue(id);
    result = liste;
    destroy();
}

} // namespace vardelo::gui
