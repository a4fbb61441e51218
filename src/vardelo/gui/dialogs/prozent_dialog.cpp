// "Auszahlung festlegen" (see prozent_dialog.hpp).
#include "vardelo/gui/dialogs/prozent_dialog.hpp"

#include "vardelo/gui/dialogs/texte.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vardelo::gui {

using namespace Qt::StringLiterals;

// Builds the form that asks for a payout percentage and turns the typed text into a ProzentWahl.
// The preview and ok() read the field with the same parse_percent, but the preview must also
// compute an amount, so it can show an invalid value for a percentage that ok() accepts. ok()
// fills wahl_ and result together and then closes; on any other way out wahl_ stays empty.
ProzentDialog::ProzentDialog(QWidget* master, const std::string& haendler,
                             const std::optional<std::string>& provisionsart, std::int64_t anzahl,
                             Cent summe, double vorschlag, bool regel_moeglich)
    : Dialog(master, u"Auszahlung festlegen"_s), summe_(summe)
{
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(12, 12, 12, 12);
    spalte->setSpacing(0);

    auto* oben = new QHBoxLayout;
    oben->setSpacing(12);
    auto* bild = new QLabel(inhalt);
    bild->setPixmap(QPixmap::fromImage(make_icon(u"prozent"_s, 2)));
    bild->setFixedSize(32, 32);
    oben->addWidget(bild, 0, Qt::AlignTop);

    auto* raster = new QGridLayout;
    raster->setContentsMargins(0, 0, 0, 0);
    raster->setHorizontalSpacing(4);
    raster->setVerticalSpacing(2);
    // An empty commission type counts as none: the second line then gives the number of positions,
    // and no rule can be remembered.
    const bool mit_art = provisionsart && !provisionsart->empty();
    const QString zweite_zeile = mit_art ? u"Provisionsart „%1“"_s.arg(u8(*provisionsart))
                                         : u"%1 ausgewählte Position(en)"_s.arg(anzahl);
    // The three texts are filled in by one arg() call, so a "%1" inside a dealer's name is not
    // taken for a placeholder.
    v_text = new QLabel(u"Händler: %1\n%2\nProvision laut Abrechnung: %3"_s.arg(
                            u8(haendler), zweite_zeile, u8(fmt(summe))),
                        inhalt);
    // Keeps Qt from reading a name that contains tags as rich text.
    v_text->setTextFormat(Qt::PlainText);
    v_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    raster->addWidget(v_text, 0, 0, 1, 3);

    raster->setRowMinimumHeight(1, 10);
    raster->addWidget(new QLabel(u"Auszahlung:"_s, inhalt), 2, 0);
    // The field holds the bare number, such as "85,5", because the label beside it carries the
    // percent sign.
    v_prozent = new QLineEdit(prozent_feldtext(vorschlag), inhalt);
    v_prozent->setAlignment(Qt::AlignRight);
    v_prozent->setFixedWidth(feld_breite(v_prozent, 8));
    raster->addWidget(v_prozent, 2, 1);
    raster->addWidget(new QLabel(u"% der Provision"_s, inhalt), 2, 2);

    v_vorschau = new QLabel(inhalt);
    QPalette navy = v_vorschau->palette();
    navy.setColor(QPalette::WindowText, NAVY);
    v_vorschau->setPalette(navy);
    raster->addWidget(v_vorschau, 3, 0, 1, 3);

    raster->setRowMinimumHeight(4, 8);
    // The overwrite box lands in row 5 when there is no rule box, otherwise in row 6.
    int zeile = 5;
    // If either condition fails, v_regel stays null, which ok() has to check.
    if (mit_art && regel_moeglich) {
        v_regel = new QCheckBox(u"Als Standard für diesen Händler und diese Provisionsart merken"_s,
                                inhalt);
        v_regel->setChecked(true);
        raster->addWidget(v_regel, zeile++, 0, 1, 3);
    }
    // Starts unticked, so hand-set amounts are included only when the user asks for it.
    v_ueberschreiben = new QCheckBox(u"Auch von Hand geänderte Beträge überschreiben"_s, inhalt);
    raster->addWidget(v_ueberschreiben, zeile, 0, 1, 3);
    raster->setColumnStretch(2, 1);
    oben->addLayout(raster, 1);
    spalte->addLayout(oben);

    spalte->addSpacing(12);
    spalte->addWidget(knopfleiste({{u"OK"_s, [this] { ok(); }},
                                   {u"Abbrechen"_s, [this] { abbrechen(); }}}),
                      0, Qt::AlignHCenter);
    bei_eingabetaste = [this] { ok(); };

    connect(v_prozent, &QLineEdit::textChanged, this, [this] { vorschau_aktualisieren(); });
    // The proposal was in the field before the signal was connected, so the first preview has to
    // be requested here.
    vorschau_aktualisieren();
    // Typing replaces the proposal.
    v_prozent->selectAll();
}

QVariant ProzentDialog::zeigen()
{
    return Dialog::zeigen(v_prozent);
}

void ProzentDialog::vorschau_aktualisieren()
{
    try {
        const double prozent = parse_percent(utf8(v_prozent->text()));
        // A total of 10000 cents at "72,5" gives 7250 cents.
        v_vorschau->setText(u"→ Auszahlung ca. %1"_s.arg(u8(fmt(apply_percent(summe_, prozent)))));
    } catch (const UngueltigerWert&) {
        // Also a total too large for the percentage: no amount to show.
        v_vorschau->setText(u"(ungültiger Wert)"_s);
    }
}

void ProzentDialog::ok()
{
    double prozent = 0;
    try {
        prozent = parse_percent(utf8(v_prozent->text()));
    } catch (const UngueltigerWert&) {
        warnung(this, u"Auszahlung"_s, u"Bitte einen Prozentwert eingeben, z. B. 100, 80 oder 72,5."_s);
        // Leaves wahl_ and result untouched and the dialog open, so the user can correct the
        // entry.
        return;
    }
    // Without the rule box als_regel is false; the null check must come before isChecked().
    wahl_ = ProzentWahl{prozent, v_regel && v_regel->isChecked(), v_ueberschreiben->isChecked()};
    // Repeats wahl_ for callers of zeigen(), who read the values by position; both must be set
    // before the dialog closes.
    result = QVariantList{wahl_->prozent, wahl_->als_regel, wahl_->auch_manuelle};
    destroy();
}

} // namespace vardelo::gui
