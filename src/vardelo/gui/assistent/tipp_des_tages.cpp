/*
 * Shows one tip at a time in a dialog and steps through a fixed list, wrapping round at its end.
 * The position is kept in the settings under "tipp_nr": tipp_index reads it and folds it into
 * range, naechster_tipp shows that tip and stores the number after it. The constructor ends with
 * such a step, so each opening shows the tip after the last one seen. Closing through abbrechen
 * records whether tips should appear at the start.
 */
#include "vardelo/gui/assistent/tipp_des_tages.hpp"

#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdint>

// The pictures live in the GUI library; a static library registers them only when asked.
static void bilder_anmelden()
{
    // The static runs the registration once, however many dialogs are opened.
    static const bool angemeldet = [] {
        Q_INIT_RESOURCE(bilder);
        return true;
    }();
    (void)angemeldet;
}

namespace vardelo::gui {

namespace {

// Size of the tip label in characters and lines of its font, and the width at which the text
// wraps. The label does not grow, so a new tip has to fit into eight lines of 330 pixels.
constexpr int TEXT_ZEICHEN = 48;
constexpr int TEXT_ZEILEN = 8;
constexpr int UMBRUCH_PX = 330;

// A white area inside the sunken box.
void weiss(QWidget* widget)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, WHITE);
    widget->setPalette(p);
    // A child widget does not paint its own background unless told to; without this the white in
    // the palette would not show.
    widget->setAutoFillBackground(true);
}

} // namespace

// Builds the list at the first call and hands out the same one afterwards, so references to it
// stay valid. The settings store a position, so inserting a tip in the middle shifts the ones that
// follow. The list must not be empty, as tipp_index divides by its size.
const std::vector<QString>& TIPPS()
{
    static const std::vector<QString> tipps{
        QStringLiteral("Sie können mehrere Dateien gleichzeitig importieren – zum Beispiel alle "
                       "freenet-Wochenlisten eines Monats und die Vodafone-Datei in einem Rutsch."),
        QStringLiteral("Markieren Sie eine ganze Provisionsart (die graue Zeile) und klicken Sie auf "
                       "„Prozent…“, um z. B. nur 80 % auszuzahlen. Mit dem Häkchen „Als Standard merken“ "
                       "gilt das automatisch auch in den nächsten Monaten."),
        QStringLiteral("Doppelklick auf eine Position – und Sie können den Auszahlungsbetrag direkt "
                       "überschreiben. Mit ↓ geht es gleich in die nächste Zeile."),
        QStringLiteral("Blau dargestellte Beträge wurden von Hand geändert, rote weichen durch eine "
                       "Prozent-Regel von der Provision ab."),
        QStringLiteral("Eine Position soll gar nicht ausgezahlt werden? Rechtsklick ▸ „Auszahlung 0 €“."),
        QStringLiteral("Die GROSSBUCHSTABEN-Regel hat einen Kunden falsch erwischt? Rechtsklick ▸ "
                       "„Händler zuweisen…“ – diese Zuordnung hat immer Vorrang."),
        QStringLiteral("Unter „(Nicht zugeordnet)“ sehen Sie alles, was keinem Unterhändler gehört – "
                       "meist Ihre eigene Filiale. Diese Positionen werden nicht exportiert."),
        QStringLiteral("Mit Strg+F springen Sie ins Suchfeld. Gesucht wird in Rufnummer, Name, Tarif, "
                       "Provisionsart und mehr."),
        QStringLiteral("Wurde eine Datei versehentlich doppelt oder falsch importiert? Datei ▸ "
                       "Importierte Dateien… – dort lässt sie sich wieder entfernen."),
        QStringLiteral("Erstellen Sie ab und zu eine Datensicherung: Datei ▸ Datensicherung erstellen…"),
        QStringLiteral("Alle Änderungen werden sofort gespeichert. Ein „Speichern“-Knopf ist daher nicht nötig."),
        QStringLiteral("Ein Händler wurde erst nach dem Import angelegt? Kein Problem – die Zuordnung "
                       "passt sich sofort an."),
    };
    return tipps;
}

// Gives the tip to show next, always a valid index into TIPPS(). With the twelve tips a stored 12
// gives 0 and 30 gives 6. A missing entry, a text or a fraction gives 0.
int tipp_index(const Einstellungen& einstellungen)
{
    // Signed, so that the remainder of a negative number below is computed with its sign and not
    // as a huge unsigned value.
    const auto anzahl = static_cast<std::int64_t>(TIPPS().size());
    const auto it = einstellungen.find("tipp_nr");
    if (it == einstellungen.end())
        return 0;
    // A hand-edited file may hold anything here; only whole numbers count.
    if (it->is_number_unsigned())
        return static_cast<int>(it->get<std::uint64_t>() % static_cast<std::uint64_t>(anzahl));
    if (it->is_number_integer()) {
        // The remainder takes the sign of the stored number: -1 % 12 is -1, and adding 12 gives
        // 11, the last tip.
        const std::int64_t rest = it->get<std::int64_t>() % anzahl;
        return static_cast<int>(rest < 0 ? rest + anzahl : rest);
    }
    return 0;
}

TippDesTages::TippDesTages(QWidget* master, Einstellungen& einstellungen, const QString& bild_pfad)
    : Dialog(master, QStringLiteral("Tipp des Tages")), einstellungen_(einstellungen)
{
    // Must come before any picture is loaded, since resource paths are unknown until then.
    bilder_anmelden();

    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(12, 12, 12, 12);
    spalte->setSpacing(0);
    auto* oben = new QHBoxLayout;
    oben->setSpacing(10);

    // The white box: picture at the left, heading, line and tip to its right.
    auto* kasten = new Sunken(inhalt);
    weiss(kasten);
    auto* kasten_zeile = new QHBoxLayout(kasten);
    kasten_zeile->setContentsMargins(2, 2, 2, 2);
    kasten_zeile->setSpacing(0);

    QImage bild;
    // An empty path or a picture that does not load falls back to the drawn icon, so bild is
    // filled either way; bild_ok_ keeps which of the two it was.
    bild_ok_ = !bild_pfad.isEmpty() && bild.load(bild_pfad) && !bild.isNull();
    if (!bild_ok_)
        bild = make_icon(QStringLiteral("birne"), 3);
    bild_ = new QLabel(kasten);
    bild_->setPixmap(QPixmap::fromImage(bild));
    bild_->setFixedSize(bild.size());
    auto* bild_rand = new QVBoxLayout;
    bild_rand->setContentsMargins(12, 10, 4, 10);
    bild_rand->addWidget(bild_);
    bild_rand->addStretch(1);
    kasten_zeile->addLayout(bild_rand);

    auto* text_bereich = new QWidget(kasten);
    weiss(text_bereich);
    auto* text_spalte = new QVBoxLayout(text_bereich);
    text_spalte->setContentsMargins(12, 10, 12, 10);
    text_spalte->setSpacing(0);
    auto* ueberschrift = new QLabel(QStringLiteral("Wussten Sie schon…"), text_bereich);
    QFont gross(FONT_FAMILY(), FONT_SIZE() + 6);
    gross.setStyleHint(QFont::SansSerif);
    gross.setBold(true);
    ueberschrift->setFont(gross);
    ueberschrift->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_spalte->addWidget(ueberschrift);
    text_spalte->addSpacing(6);
    // The line is an empty widget one pixel high, filled with the dark colour.
    auto* linie = new QWidget(text_bereich);
    linie->setFixedHeight(1);
    QPalette schwarz = linie->palette();
    schwarz.setColor(QPalette::Window, DARK);
    linie->setPalette(schwarz);
    linie->setAutoFillBackground(true);
    text_spalte->addWidget(linie);
    text_spalte->addSpacing(6);

    // A fixed 48 characters by 8 lines, so the dialog keeps its size from tip to tip; the text
    // wraps at 330 pixels inside it.
    text_ = new QLabel(text_bereich);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QFontMetrics masse(text_->font());
    // The larger of both widths fixes the label, and the surplus becomes a right margin. If 48
    // characters take 400 pixels, the margin is 70 and the text still wraps at 330; if they take
    // 300, the label is 330 wide without a margin.
    const int breite = std::max(zeichen_breite(masse, TEXT_ZEICHEN), UMBRUCH_PX);
    text_->setFixedSize(breite, masse.lineSpacing() * TEXT_ZEILEN);
    text_->setContentsMargins(0, 0, breite - UMBRUCH_PX, 0);
    text_spalte->addWidget(text_);
    text_spalte->addStretch(1);
    kasten_zeile->addWidget(text_bereich, 1);
    oben->addWidget(kasten, 1);

    auto* knoepfe = new QVBoxLayout;
    knoepfe->setSpacing(6);
    QPushButton* schliessen = knopf(inhalt, QStringLiteral("Schließen"), [this] { abbrechen(); }, {}, 12);
    schliessen->setDefault(true);
    knoepfe->addWidget(schliessen);
    knoepfe->addWidget(knopf(inhalt, QStringLiteral("Nächster Tipp"), [this] { naechster_tipp(); }, {}, 12));
    knoepfe->addStretch(1);
    oben->addLayout(knoepfe);
    spalte->addLayout(oben);

    spalte->addSpacing(10);
    beim_start_ = new QCheckBox(QStringLiteral("Tipps beim Start anzeigen"), inhalt);
    const auto flag = einstellungen_.find("tipps_beim_start");
    // Tips count as wanted unless the settings hold a real false. The type is tested before
    // get<bool>, which would throw on a text or a number in a hand-edited file.
    beim_start_->setChecked(flag == einstellungen_.end() || !flag->is_boolean() || flag->get<bool>());
    spalte->addWidget(beim_start_);

    // Return closes the dialog the same way as the button, so the check box is recorded on both
    // paths.
    bei_eingabetaste = [this] { abbrechen(); };
    // Comes last because it writes into text_, which has to exist by now.
    naechster_tipp();
}

// Shows the tip that is due and moves the stored position on by one. After the last tip, index 11,
// the entry is 12, and the next call to tipp_index turns that into 0.
void TippDesTages::naechster_tipp()
{
    tipp_ = tipp_index(einstellungen_);
    text_->setText(zusammenhalten(TIPPS()[static_cast<std::size_t>(tipp_)]));
    einstellungen_["tipp_nr"] = tipp_ + 1;
}

// Records the check box before the base class closes the dialog, while the widget is sure to
// exist.
void TippDesTages::abbrechen()
{
    einstellungen_["tipps_beim_start"] = beim_start_->isChecked();
    Dialog::abbrechen();
}

} // namespace vardelo::gui
