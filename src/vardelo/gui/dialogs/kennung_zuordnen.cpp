// "Kennung zuordnen" (see kennung_zuordnen.hpp).
#include "vardelo/gui/dialogs/kennung_zuordnen.hpp"

#include "vardelo/db/datenbank.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/gui/dialogs/texte.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/importer/position.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vardelo::gui {

using namespace Qt::StringLiterals;

// Provider and identifier are kept as members because ok() needs them again to build the Kennung
// it stores.
KennungZuordnen::KennungZuordnen(QWidget* master, Datenbank& db, const std::string& anbieter,
                                 const std::string& kennung, Speichern speichern)
    : Dialog(master, u"Kennung zuordnen"_s), db_(db), speichern_(std::move(speichern)), anbieter_(anbieter),
      kennung_(kennung)
{
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(12, 12, 12, 12);
    spalte->setSpacing(4);

    // Both values go into one arg() call, which replaces the markers in a single pass, so a
    // percent sign in the identifier cannot be taken for a marker.
    v_text = new QLabel(u"%1-Kennung %2 zuordnen zu:"_s.arg(u8(anbieter_name(anbieter)),
                                                             u8(kennung)),
                        inhalt);
    v_text->setTextFormat(Qt::PlainText);
    spalte->addWidget(v_text);

    auto* wahl = new QGridLayout;
    wahl->setContentsMargins(20, 0, 0, 0);
    wahl->setHorizontalSpacing(0);
    wahl->setVerticalSpacing(4);
    wahl->setColumnMinimumWidth(0, 22);
    auto* gruppe = new QButtonGroup(this);
    v_neu = new QRadioButton(u"Neuem Händler …"_s, inhalt);
    v_neu->setChecked(true);
    gruppe->addButton(v_neu);
    wahl->addWidget(v_neu, 0, 0, 1, 2);

    // Without any dealer the second choice is not built at all, and ok() can only take the
    // new-dealer path.
    const std::vector<Haendler> alle = db.haendler_liste();
    if (!alle.empty()) {
        v_alt = new QRadioButton(u"Bestehendem Händler:"_s, inhalt);
        gruppe->addButton(v_alt);
        wahl->addWidget(v_alt, 1, 0, 1, 2);
        v_haendler = new QComboBox(inhalt);
        for (const Haendler& h : alle) {
            v_haendler->addItem(u8(h.name));
            // Runs parallel to the box: entry i belongs to ids_[i]. Both must be filled in the
            // same order.
            ids_.push_back(h.id);
        }
        // Adding the first entry selects it, so the selection is taken back to make the user
        // choose. It happens before the connection below.
        v_haendler->setCurrentIndex(-1);
        v_haendler->setFixedWidth(feld_breite(v_haendler, 34) + 16);
        wahl->addWidget(v_haendler, 2, 1, Qt::AlignLeft);
        // Choosing a name means the existing dealer.
        connect(v_haendler, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (index >= 0)
                v_alt->setChecked(true);
        });
    }
    spalte->addLayout(wahl);

    spalte->addSpacing(12);
    spalte->addWidget(knopfleiste({{u"OK"_s, [this] { ok(); }},
                                   {u"Abbrechen"_s, [this] { abbrechen(); }}}),
                      0, Qt::AlignHCenter);
    // Return has no binding here: the choice decides, not a key.
}

// Ends in one of two outcomes, new or existing dealer. Each is recorded twice, as ziel_ and as the
// list in result, and both are set just before the dialog closes.
void KennungZuordnen::ok()
{
    if (!v_alt || !v_alt->isChecked()) {
        ziel_ = KennungZiel{KennungZiel::Art::Neu, std::nullopt};
        result = QVariantList{u"neu"_s, QVariant()};
        destroy();
        return;
    }
    // The second choice can be ticked without a name picked; the index is then -1, and the dialog
    // stays open after the warning.
    const int index = v_haendler->currentIndex();
    if (index < 0 || index >= static_cast<int>(ids_.size())) {
        warnung(this, u"Kennung zuordnen"_s, u"Bitte einen Händler auswählen."_s);
        return;
    }
    const std::int64_t id = ids_[static_cast<std::size_t>(index)];
    const std::optional<Haendler> h = db_.haendler(id);
    if (!h) {
        // Deleted since the dialog was built (another window or PC).
        fehler(this, u"Kennung zuordnen"_s,
               u"Der Händler „%1“ ist nicht mehr gespeichert."_s.arg(v_haendler->currentText()));
        return;
    }
    const Kennung neu{anbieter_, kennung_};
    // A given speichern_ takes the place of the direct database write. If the value is rejected,
    // the message is shown and the dialog stays open with no outcome set; other exceptions pass
    // through to the caller.
    try {
        if (speichern_)
            speichern_(id, neu);
        else
            db_.kennung_hinzufuegen(id, neu);
    } catch (const UngueltigerWert& e) {
        fehler(this, u"Kennung zuordnen"_s, QString::fromUtf8(e.what()));
        return;
    }
    ziel_ = KennungZiel{KennungZiel::Art::Alt, id};
    result = QVariantList{u"alt"_s, QVariant::fromValue<qint64>(id)};
    destroy();
}

} // namespace vardelo::gui
