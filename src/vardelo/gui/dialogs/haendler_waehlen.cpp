// "Händler zuweisen" (see haendler_waehlen.hpp).
#include "vardelo/gui/dialogs/haendler_waehlen.hpp"

#include "vardelo/db/datenbank.hpp"
#include "vardelo/gui/dialogs/texte.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vardelo::gui {

using namespace Qt::StringLiterals;

HaendlerWaehlen::HaendlerWaehlen(QWidget* master, Datenbank& db, std::int64_t anzahl)
    : Dialog(master, u"Händler zuweisen"_s)
{
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(12, 12, 12, 12);
    spalte->setSpacing(4);

    spalte->addWidget(new QLabel(u"%1 Position(en) fest zuweisen an:"_s.arg(anzahl), inhalt));

    v_haendler = new QComboBox(inhalt);
    // The id of an entry goes into ids_ at the same position, so that ok() can look it up by the
    // entry's index. With two active dealers, entries 0 and 1 are theirs and entry 2 is
    // UNZUGEORDNET; with none, that entry stands alone at index 0.
    for (const Haendler& h : db.haendler_liste(true)) {
        v_haendler->addItem(u8(h.name));
        ids_.push_back(h.id);
    }
    v_haendler->addItem(u"(keinem Händler – nicht auszahlen)"_s);
    ids_.push_back(UNZUGEORDNET);
    // QComboBox makes the first added entry current by itself. Without this reset, pressing OK at
    // once would choose the first entry instead of bringing the warning.
    v_haendler->setCurrentIndex(-1);
    v_haendler->setFixedWidth(feld_breite(v_haendler, 40) + 16);
    spalte->addWidget(v_haendler, 0, Qt::AlignLeft);

    auto* hinweis = new QLabel(u"Die feste Zuweisung hat Vorrang vor Kennungen und der "
                               "GROSSBUCHSTABEN-Regel.\nRückgängig: Rechtsklick ▸ „Automatisch "
                               "zuordnen“."_s,
                               inhalt);
    hinweis->setTextFormat(Qt::PlainText);
    hinweis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette grau = hinweis->palette();
    grau.setColor(QPalette::WindowText, SHADOW);
    hinweis->setPalette(grau);
    spalte->addWidget(hinweis);

    spalte->addSpacing(12);
    spalte->addWidget(knopfleiste({{u"OK"_s, [this] { ok(); }},
                                   {u"Abbrechen"_s, [this] { abbrechen(); }}}),
                      0, Qt::AlignHCenter);
    bei_eingabetaste = [this] { ok(); };
}

QVariant HaendlerWaehlen::zeigen()
{
    return Dialog::zeigen(v_haendler);
}

void HaendlerWaehlen::ok()
{
    const int index = v_haendler->currentIndex();
    // Index -1 means that nothing is chosen yet; it must not reach the cast to size_t below, which
    // would turn it into a huge position.
    if (index < 0 || index >= static_cast<int>(ids_.size())) {
        warnung(this, u"Händler zuweisen"_s, u"Bitte einen Händler auswählen."_s);
        return;
    }
    // Both forms of the result are filled before destroy() ends the dialog. Choosing no dealer
    // yields the id UNZUGEORDNET, while cancelling leaves gewaehlt_ empty.
    gewaehlt_ = ids_[static_cast<std::size_t>(index)];
    result = QVariant::fromValue<qint64>(*gewaehlt_);
    destroy();
}

} // namespace vardelo::gui
