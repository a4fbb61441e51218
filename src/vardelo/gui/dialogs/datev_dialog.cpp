/*
 * Asks for the period, the adviser's data and the target folder of a DATEV export and hands them
 * back as a DatevDialogWahl; the export itself is not written here. The constructor fills the form
 * from the settings map, and umschalten() keeps the month and quarter lists in step with the
 * chosen kind of period. exportieren() reads the fields into a datev::Mandant, has it checked,
 * makes sure there is a folder, and only then updates the map, sets the result and closes. Any
 * failure before that leaves the dialog open and the map as it was.
 */
#include "vardelo/gui/dialogs/datev_dialog.hpp"

#include "vardelo/export/versand.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/gui/dialogs/haken_liste.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/utf8.hpp"
#include "vardelo/gui/dateiwahl.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <fmt/format.h>

#include <functional>
#include <utility>

namespace vardelo::gui {

namespace {

const QString TITEL = QStringLiteral("DATEV-Export");

QString system_ordnerwahl(QWidget* eltern, const QString& titel, const QString& start)
{
    return ordner_waehlen(eltern, titel, start);
}

// Zero stands for "not set" and is shown as an empty field; exportieren() reads an empty field
// back as 0, so an unset number survives a round trip through the form.
QString zahl_text(std::int64_t zahl) { return zahl == 0 ? QString() : QString::number(zahl); }

} // namespace

// The settings are held by reference and written in exportieren(), so the map must outlive the
// dialog. An empty `ordnerwahl` is replaced here, which lets durchsuchen() call the member without
// a check.
DatevDialog::DatevDialog(QWidget* master, Einstellungen& einstellungen, const QDate& vorschlag,
                         ExportDialog::Ordnerwahl ordnerwahl)
    : Dialog(master, TITEL, true), einstellungen_(einstellungen),
      ordnerwahl_(ordnerwahl ? std::move(ordnerwahl) : ExportDialog::Ordnerwahl(system_ordnerwahl))
{
    const datev::Mandant m = datev::mandant_aus(einstellungen_);
    const QLocale deutsch(QLocale::German);
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(0);

    auto* erklaerung = new QLabel(QStringLiteral("Buchungsstapel der Gutschriften und Stornos für Ihren "
                                                 "Steuerberater (DATEV-Format, Datei „EXTF_Buchungsstapel_…csv“)."),
                                  inhalt);
    erklaerung->setTextFormat(Qt::PlainText);
    erklaerung->setWordWrap(true);
    spalte->addWidget(erklaerung);
    spalte->addSpacing(8);

    // The period: one of three kinds, and the year.
    QGroupBox* zeitraum = gruppe(inhalt, QStringLiteral("Zeitraum"));
    auto* z = new QGridLayout(zeitraum);
    z->setHorizontalSpacing(6);
    z->setVerticalSpacing(4);
    v_monat = new QRadioButton(QStringLiteral("&Monat:"), zeitraum);
    v_quartal = new QRadioButton(QStringLiteral("&Quartal:"), zeitraum);
    v_jahr = new QRadioButton(QStringLiteral("Ganzes &Wirtschaftsjahr"), zeitraum);
    auto* arten = new QButtonGroup(this);
    for (QRadioButton* r : {v_monat, v_quartal, v_jahr})
        arten->addButton(r);
    v_monatswahl = new QComboBox(zeitraum);
    for (int i = 1; i <= 12; ++i)
        v_monatswahl->addItem(deutsch.standaloneMonthName(i));
    v_quartalswahl = new QComboBox(zeitraum);
    for (int i = 1; i <= 4; ++i)
        v_quartalswahl->addItem(QStringLiteral("%1. Quartal").arg(i));
    v_jahreszahl = new QSpinBox(zeitraum);
    // The range also limits the proposal: setValue() below pulls a year outside 2000 to 2099 to
    // the nearer end.
    v_jahreszahl->setRange(2000, 2099);
    v_jahreszahl->setFixedWidth(feld_breite(v_jahreszahl, 7));
    // An invalid proposal falls back to today, because its month and year would give no usable
    // preselection.
    const QDate tag = vorschlag.isValid() ? vorschlag : QDate::currentDate();
    v_monatswahl->setCurrentIndex(tag.month() - 1);
    // Integer division turns the month into a zero-based quarter: August gives (8 - 1) / 3 = 2,
    // the entry "3. Quartal".
    v_quartalswahl->setCurrentIndex((tag.month() - 1) / 3);
    v_jahreszahl->setValue(tag.year());
    v_monat->setChecked(true);
    z->addWidget(v_monat, 0, 0);
    z->addWidget(v_monatswahl, 0, 1);
    z->addWidget(v_quartal, 1, 0);
    z->addWidget(v_quartalswahl, 1, 1);
    z->addWidget(v_jahr, 2, 0, 1, 2);
    auto* jahr_label = new QLabel(QStringLiteral("&Jahr:"), zeitraum);
    jahr_label->setBuddy(v_jahreszahl);
    z->addWidget(jahr_label, 0, 2, Qt::AlignRight);
    z->addWidget(v_jahreszahl, 0, 3);
    z->setColumnStretch(4, 1);
    // One switch emits this twice, for the button going off and the one going on; umschalten()
    // only reads the current state, so the repetition does no harm. The connection is made after
    // the initial setChecked(), hence the explicit call at the end of the constructor.
    connect(arten, &QButtonGroup::buttonToggled, this, [this] { umschalten(); });
    spalte->addWidget(zeitraum);

    // What the adviser gives the shop.
    spalte->addSpacing(8);
    QGroupBox* berater = gruppe(inhalt, QStringLiteral("Angaben Ihres Steuerberaters"));
    auto* b = new QGridLayout(berater);
    b->setHorizontalSpacing(6);
    b->setVerticalSpacing(4);
    int zeile = 0;
    // Places a label and its field side by side, starting at `spalte_links`, so two pairs (0 and
    // 2) fit in one grid row. `zeile` is captured by reference: the ++zeile between the calls is
    // what moves the next pair down.
    const auto zahlfeld = [&](const QString& beschriftung, const QString& wert, int zeichen, int spalte_links) {
        auto* label = new QLabel(beschriftung, berater);
        auto* feld = new QLineEdit(wert, berater);
        feld->setAlignment(Qt::AlignRight);
        feld->setFixedWidth(feld_breite(feld, zeichen));
        label->setBuddy(feld);
        b->addWidget(label, zeile, spalte_links);
        b->addWidget(feld, zeile, spalte_links + 1, Qt::AlignLeft);
        return feld;
    };
    v_berater = zahlfeld(QStringLiteral("&Beraternummer:"), zahl_text(m.beraternummer), 9, 0);
    v_mandant = zahlfeld(QStringLiteral("M&andantennummer:"), zahl_text(m.mandantennummer), 7, 2);
    ++zeile;
    auto* wj_label = new QLabel(QStringLiteral("Beginn des Wirtschaftsjahres:"), berater);
    v_wj_beginn = new QComboBox(berater);
    for (int i = 1; i <= 12; ++i)
        v_wj_beginn->addItem(QStringLiteral("1. %1").arg(deutsch.standaloneMonthName(i)));
    // Months count from 1 in the record and from 0 in the list; exportieren() and zeitraum() add
    // the 1 again.
    v_wj_beginn->setCurrentIndex(m.wj_beginn_monat - 1);
    wj_label->setBuddy(v_wj_beginn);
    b->addWidget(wj_label, zeile, 0);
    b->addWidget(v_wj_beginn, zeile, 1, Qt::AlignLeft);
    auto* laenge_label = new QLabel(QStringLiteral("Sachkontenlänge:"), berater);
    v_kontenlaenge = new QSpinBox(berater);
    // A stored length outside 4 to 8 is pulled into this range by setValue(), and exportieren()
    // would then save the adjusted value.
    v_kontenlaenge->setRange(4, 8);
    v_kontenlaenge->setValue(m.sachkontenlaenge);
    v_kontenlaenge->setFixedWidth(feld_breite(v_kontenlaenge, 5));
    laenge_label->setBuddy(v_kontenlaenge);
    b->addWidget(laenge_label, zeile, 2);
    b->addWidget(v_kontenlaenge, zeile, 3, Qt::AlignLeft);
    ++zeile;
    v_aufwand = zahlfeld(QStringLiteral("Aufwandskonto:"), zahl_text(m.aufwandskonto), 9, 0);
    v_steuerschluessel = zahlfeld(QStringLiteral("Steuerschlüssel:"), QString::fromStdString(m.steuerschluessel), 5, 2);
    ++zeile;
    v_bank = zahlfeld(QStringLiteral("Bankkonto:"), zahl_text(m.bankkonto), 9, 0);
    ++zeile;
    b->setColumnStretch(4, 1);
    auto* hinweis = new QLabel(QStringLiteral("Gebucht wird der Bruttobetrag jeder Gutschrift im Soll des Aufwandskontos "
                                              "(4760 Verkaufsprovisionen, SKR03) gegen das Kreditorenkonto des Händlers "
                                              "(70000 + Händlernummer), mit dem "
                                              "Steuerschlüssel der Vorsteuer (9 = 19 %); Gutschriften an "
                                              "Kleinunternehmer ohne Steuerschlüssel, Stornos im Haben."),
                               berater);
    hinweis->setTextFormat(Qt::PlainText);
    hinweis->setWordWrap(true);
    QPalette grau = hinweis->palette();
    grau.setColor(QPalette::WindowText, SHADOW);
    hinweis->setPalette(grau);
    b->addWidget(hinweis, zeile, 0, 1, 5);
    spalte->addWidget(berater);

    const Optionen teile = optionen_box(inhalt, spalte);
    v_zahlungen = new QCheckBox(QStringLiteral("&Zahlungen (Überweisungen) des Zeitraums als Bankbuchungen aufnehmen"),
                                teile.box);
    v_zahlungen->setChecked(schalter_einstellung(einstellungen_, DATEV_ZAHLUNGEN, false));
    teile.raster->addWidget(v_zahlungen, 0, 0, 1, 3);
    v_ordner = zielordner_zeile(teile, 1, u8(text_einstellung(einstellungen_, "export_ordner")), [this] { durchsuchen(); });

    spalte->addSpacing(10);
    spalte->addWidget(knopfleiste({{QStringLiteral("Exportieren"), [this] { exportieren(); }},
                                   {QStringLiteral("Abbrechen"), [this] { abbrechen(); }}}),
                      0, Qt::AlignRight);
    bei_eingabetaste = [this] { exportieren(); };
    // Needed once by hand so that the quarter list starts disabled, matching the preselected
    // month.
    umschalten();
}

// With the whole business year chosen, both lists are disabled. They keep their selection, which
// counts again as soon as their button is chosen.
void DatevDialog::umschalten()
{
    v_monatswahl->setEnabled(v_monat->isChecked());
    v_quartalswahl->setEnabled(v_quartal->isChecked());
}

// Month is the fallback when neither of the other two is checked. List indices become numbers from
// 1: the third quarter entry with 2026 gives quartal(2026, 3). The business year starts in the
// month currently shown in the form, not the one stored in the settings.
datev::Zeitraum DatevDialog::zeitraum() const
{
    const int jahr = v_jahreszahl->value();
    if (v_quartal->isChecked())
        return datev::quartal(jahr, v_quartalswahl->currentIndex() + 1);
    if (v_jahr->isChecked())
        return datev::wirtschaftsjahr(jahr, v_wj_beginn->currentIndex() + 1);
    return datev::monat(jahr, v_monatswahl->currentIndex() + 1);
}

std::optional<DatevDialogWahl> DatevDialog::wahl() const { return ergebnis_als<DatevDialogWahl>(); }

// An empty answer means that no folder was chosen; the field then keeps its text. exportieren()
// relies on this when it checks the field again after calling here.
void DatevDialog::durchsuchen()
{
    const QString gewaehlt = ordnerwahl_(this, QStringLiteral("Zielordner wählen"), v_ordner->text().trimmed());
    if (!gewaehlt.isEmpty())
        v_ordner->setText(QDir::toNativeSeparators(gewaehlt));
}

// Checks in two stages: first each field on its own for being a number, then the whole record
// through mandant_pruefen(). The first problem is reported, its field gets the focus and the
// dialog stays open with nothing saved.
void DatevDialog::exportieren()
{
    datev::Mandant m;
    // The fields in the form's order; each one's number, or the message naming it.
    const auto zahl = [](QLineEdit* feld, const QString& name) {
        bool ok = false;
        const QString text = feld->text().trimmed();
        const qlonglong wert = text.toLongLong(&ok);
        // toLongLong() also fails on empty text, so that case is exempted here and yields 0 below.
        // "12a", "-5" and a number too large for 64 bits are all rejected with the same message,
        // while " 1234 " passes as 1234.
        if (!text.isEmpty() && (!ok || wert < 0))
            throw UngueltigerWert(QStringLiteral("%1 „%2“ muss eine Zahl sein.").arg(name, text).toStdString());
        return text.isEmpty() ? 0 : static_cast<std::int64_t>(wert);
    };
    // Pairing each field with its reading step lets the loop know which one to focus when the step
    // throws.
    const std::pair<QWidget*, std::function<void()>> felder[] = {
        {v_berater, [&] { m.beraternummer = zahl(v_berater, QStringLiteral("Die Beraternummer")); }},
        {v_mandant, [&] { m.mandantennummer = zahl(v_mandant, QStringLiteral("Die Mandantennummer")); }},
        {v_aufwand, [&] { m.aufwandskonto = zahl(v_aufwand, QStringLiteral("Das Aufwandskonto")); }},
        {v_steuerschluessel, [&] { m.steuerschluessel = v_steuerschluessel->text().trimmed().toStdString(); }},
        {v_bank, [&] { m.bankkonto = zahl(v_bank, QStringLiteral("Das Bankkonto")); }},
    };
    for (const auto& [feld, lesen] : felder) {
        try {
            lesen();
        } catch (const UngueltigerWert& e) {
            warnung(this, TITEL, u8(e.what()));
            feld->setFocus();
            return;
        }
    }
    m.wj_beginn_monat = v_wj_beginn->currentIndex() + 1;
    m.sachkontenlaenge = v_kontenlaenge->value();
    try {
        datev::mandant_pruefen(m);
    } catch (const UngueltigerWert& e) {
        warnung(this, TITEL, u8(e.what()));
        const std::string text = e.what();
        // The exception carries only text, so the field is found by how the message begins. These
        // beginnings must match the wording used by mandant_pruefen(); a message starting in any
        // other way leads to the tax key field.
        QLineEdit* feld = text.starts_with("Die Beraternummer")     ? v_berater
                          : text.starts_with("Die Mandantennummer") ? v_mandant
                          : text.starts_with("Das Aufwandskonto")   ? v_aufwand
                          : text.starts_with("Das Bankkonto")       ? v_bank
                                                                    : v_steuerschluessel;
        feld->setFocus();
        feld->selectAll();
        return;
    }
    // The folder dialog may outlast this one, so the pointer is checked before the field is read
    // again.
    const QPointer<DatevDialog> selbst(this);
    // An empty folder field opens the folder choice once. If it is still empty afterwards, the
    // export is dropped without a message and the form stays open.
    if (v_ordner->text().trimmed().isEmpty())
        durchsuchen();
    if (!selbst || v_ordner->text().trimmed().isEmpty())
        return;
    DatevDialogWahl w;
    w.zeitraum = zeitraum();
    w.zahlungen = v_zahlungen->isChecked();
    w.ordner = v_ordner->text().trimmed();
    w.mandant = m;
    // Comes after the last possible return, so the map never receives rejected or half-read data.
    // The folder and the payments switch go under the keys the constructor reads, which prefills
    // the next dialog.
    datev::mandant_setzen(einstellungen_, m);
    einstellungen_["export_ordner"] = w.ordner.toStdString();
    einstellungen_[DATEV_ZAHLUNGEN] = w.zahlungen;
    // Has to be set before destroy(), since wahl() takes its answer from the result.
    result = QVariant::fromValue(w);
    destroy();
}

} // namespace vardelo::gui
