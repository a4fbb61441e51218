/*
 * Builds the export form from the settings map and turns what the user entered into one
 * ExportWahl. The constructor fills the widgets, exportieren() checks them, writes the options
 * back into the map and leaves the choice in result. The two detours, auffaellige_ansehen() and
 * gutschriften_ausstellen(), close the dialog the same way but leave a marker text in result.
 * wahl(), ansehen() and ausstellen() all read that one value, so at most one of them reports
 * something. Ticks live in the list's model, not here; the list operations are handed on to
 * haken_.
 */
#include "vardelo/gui/dialogs/export_dialog.hpp"

#include "vardelo/gui/dialogs/haken_liste.hpp"

#include "vardelo/export/versand.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/gui/dateiwahl.hpp"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

namespace vardelo::gui {

namespace {

const QString TITEL = QStringLiteral("Abrechnungen exportieren");
const QString ORDNER_TITEL = QStringLiteral("Zielordner wählen");

// A flag of the settings; a missing key or one of another kind (hand-edited file) gives the default.
bool schalter(const Einstellungen& e, const char* schluessel, bool standard)
{
    const auto it = e.find(schluessel);
    // The kind is tested before get, which would throw on a mismatch: with "export_summe": 1 in
    // the file the value is a number, so the given default counts.
    return it != e.end() && it->is_boolean() ? it->get<bool>() : standard;
}

// A missing key or a value that is not a string gives an empty text, which exportieren() later
// treats as no folder chosen. The stored text is read as UTF-8, matching the toStdString() it was
// written with.
QString text(const Einstellungen& e, const char* schluessel)
{
    const auto it = e.find(schluessel);
    return it != e.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Gives the system's chooser the signature of Ordnerwahl, so the constructor can fall back on it.
QString system_ordnerwahl(QWidget* eltern, const QString& titel, const QString& start)
{
    return ordner_waehlen(eltern, titel, start);
}

} // namespace

// An empty std::function tests false and would throw when called, so ordnerwahl_ is replaced here
// once and durchsuchen() can call it unchecked. The settings are kept by reference: the widgets
// read them now, exportieren() writes to the same map later.
ExportDialog::ExportDialog(QWidget* master, std::vector<ExportHaendler> haendler,
                           const std::set<std::int64_t>& vorauswahl, Einstellungen& einstellungen,
                           const QString& titel, Ordnerwahl ordnerwahl, std::int64_t auffaellige,
                           std::int64_t ohne_gutschrift)
    : Dialog(master, TITEL), einstellungen_(einstellungen),
      ordnerwahl_(ordnerwahl ? std::move(ordnerwahl) : Ordnerwahl(system_ordnerwahl))
{
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(0);

    auto* hinweis = new QLabel(QStringLiteral("Für welche Händler soll eine Excel-Datei erstellt werden?"), inhalt);
    hinweis->setTextFormat(Qt::PlainText);
    spalte->addWidget(hinweis);
    spalte->addSpacing(4);

    // The list: tick column, name, count, payout sum.
    haken_ = new HakenListe(inhalt, spalte, std::move(haendler), vorauswahl, "spalten_export");

    // Implausible payouts are named here, where the money leaves; looking first is one click.
    if (auffaellige > 0) {
        spalte->addSpacing(8);
        auto* zeile = new QHBoxLayout;
        zeile->setSpacing(8);
        auto* warnung_text = new QLabel(zusammenhalten(
            (auffaellige == 1 ? QStringLiteral("1 auffällige Auszahlung")
                              : QStringLiteral("%1 auffällige Auszahlungen").arg(auffaellige))
                + QStringLiteral(" (höher als die Provision, mit anderem Vorzeichen oder von Hand auf eine Provision von 0,00 €).")),
            inhalt);
        // No member keeps this label; the object name is what findChild() can find it by.
        warnung_text->setObjectName(QStringLiteral("auffaellige"));
        warnung_text->setTextFormat(Qt::PlainText);
        warnung_text->setWordWrap(true);
        text_faerben(warnung_text, Rolle::AuffaelligHinweis);
        zeile->addWidget(warnung_text, 1);
        // This way out closes the dialog without touching the settings, so options changed before
        // the click are not remembered.
        zeile->addWidget(knopf(inhalt, QStringLiteral("Ansehen"), [this] { auffaellige_ansehen(); }), 0, Qt::AlignTop);
        spalte->addLayout(zeile);
    }

    // The month's Gutschriften are issued in their own dialog; the export writes them as issued.
    if (ohne_gutschrift > 0) {
        // Independent of the note above: both lines appear when both counts are positive, and a
        // count of 0 leaves no gap in the column.
        spalte->addSpacing(8);
        auto* zeile = new QHBoxLayout;
        zeile->setSpacing(8);
        auto* text_gutschrift = new QLabel(
            (ohne_gutschrift == 1 ? QStringLiteral("1 Händler hat")
                                  : QStringLiteral("%1 Händler haben").arg(ohne_gutschrift))
                + QStringLiteral(" noch keine Gutschrift für diese Abrechnung. Ausgestellte Gutschriften werden "
                                 "unverändert mit exportiert."),
            inhalt);
        text_gutschrift->setObjectName(QStringLiteral("ohne_gutschrift"));
        text_gutschrift->setTextFormat(Qt::PlainText);
        text_gutschrift->setWordWrap(true);
        zeile->addWidget(text_gutschrift, 1);
        zeile->addWidget(knopf(inhalt, QStringLiteral("Gutschriften ausstellen…"), [this] { gutschriften_ausstellen(); }),
                         0, Qt::AlignTop);
        spalte->addLayout(zeile);
    }

    // Options.
    const Optionen teile = optionen_box(inhalt, spalte);
    QGroupBox* optionen = teile.box;
    QGridLayout* raster = teile.raster;

    raster->addWidget(new QLabel(QStringLiteral("Bezeichnung im Dateinamen:"), optionen), 0, 0);
    titel_feld_ = new QLineEdit(titel, optionen);
    titel_feld_->setFixedWidth(feld_breite(titel_feld_, 30));
    raster->addWidget(titel_feld_, 0, 1, 1, 2, Qt::AlignLeft);

    // The remembered folder is shown as stored, without a look at whether it still exists.
    // Browsing goes through durchsuchen(), so an injected chooser is used here too.
    ordner_feld_ = zielordner_zeile(teile, 1, text(einstellungen_, "export_ordner"), [this] { durchsuchen(); });

    pro_anbieter_ = new QCheckBox(QStringLiteral("Pro Anbieter (freenet / Vodafone) eine eigene Datei"), optionen);
    pro_anbieter_->setChecked(schalter(einstellungen_, "export_pro_anbieter", true));
    kopfzeile_ = new QCheckBox(QStringLiteral("Kopfzeile mit Spaltennamen"), optionen);
    kopfzeile_->setChecked(schalter(einstellungen_, "export_kopfzeile", false));
    summe_ = new QCheckBox(QStringLiteral("Summenzeile unter der Tabelle"), optionen);
    summe_->setChecked(schalter(einstellungen_, "export_summe", true));
    // What is written: the workbook, the statement as PDF beside it, or both.
    auto* formate = new QHBoxLayout;
    formate->setSpacing(12);
    excel_ = new QCheckBox(QStringLiteral("Excel-Arbeitsmappe"), optionen);
    // A hand-edited file can switch both formats off; the dialog then opens that way and
    // exportieren() insists on one.
    excel_->setChecked(schalter(einstellungen_, EXPORT_EXCEL, true));
    pdf_ = new QCheckBox(QStringLiteral("PDF"), optionen);
    pdf_->setChecked(schalter(einstellungen_, EXPORT_PDF, false));
    formate->addWidget(excel_);
    formate->addWidget(pdf_);
    formate->addStretch(1);
    entwuerfe_ = new QCheckBox(QStringLiteral("E-Mail-Entwürfe vorbereiten"), optionen);
    entwuerfe_->setChecked(schalter(einstellungen_, EXPORT_ENTWUERFE, false));
    entwuerfe_->setToolTip(QStringLiteral("Je Händler mit E-Mail-Adresse eine Nachricht (.eml) mit den Dateien "
                                          "im Anhang, zum Prüfen und Senden im E-Mail-Programm"));
    // Not remembered: ticked at every opening.
    oeffnen_ = new QCheckBox(QStringLiteral("Ordner nach dem Export öffnen"), optionen);
    oeffnen_->setChecked(true);
    raster->addWidget(new QLabel(QStringLiteral("Schreiben als:"), optionen), 2, 0);
    raster->addLayout(formate, 2, 1, 1, 2);
    // Five boxes take rows 3 to 7, in the order of the braces.
    int reihe = 3;
    for (QCheckBox* box : {pro_anbieter_, kopfzeile_, summe_, entwuerfe_, oeffnen_})
        raster->addWidget(box, reihe++, 0, 1, 3);

    spalte->addSpacing(10);
    spalte->addWidget(knopfleiste({{QStringLiteral("Exportieren"), [this] { exportieren(); }},
                                   {QStringLiteral("Abbrechen"), [this] { abbrechen(); }}}),
                      0, Qt::AlignRight);
    // Enter runs the same checks as the button.
    bei_eingabetaste = [this] { exportieren(); };
}

bool ExportDialog::ansehen() const
{
    // result may also hold an ExportWahl or nothing at all; neither equals this text, so the
    // comparison is false after an export or a cancel.
    return result == QVariant(QStringLiteral("ansehen"));
}

bool ExportDialog::ausstellen() const
{
    return result == QVariant(QStringLiteral("ausstellen"));
}

void ExportDialog::gutschriften_ausstellen()
{
    // Set before destroy(), because this text is the only thing that tells this way out from a
    // cancel. It must stay the same as the one ausstellen() compares with.
    result = QStringLiteral("ausstellen");
    destroy();
}

void ExportDialog::auffaellige_ansehen()
{
    result = QStringLiteral("ansehen");
    destroy();
}

std::optional<ExportWahl> ExportDialog::wahl() const
{
    // The marker texts of the two detours are not an ExportWahl and give nullopt, just as
    // cancelling does; a caller has to ask ansehen() and ausstellen() to tell these cases apart.
    return ergebnis_als<ExportWahl>();
}

ExportHaendlerModell* ExportDialog::modell() const
{
    return haken_->modell;
}

QTreeView* ExportDialog::liste() const
{
    return haken_->liste;
}

void ExportDialog::alle()
{
    haken_->alle();
}

void ExportDialog::keine()
{
    haken_->keine();
}

void ExportDialog::auswahl_umschalten()
{
    haken_->auswahl_umschalten();
}

void ExportDialog::durchsuchen()
{
    const QString gewaehlt = ordnerwahl_(this, ORDNER_TITEL, ordner_feld_->text().trimmed());
    // An empty answer means cancelled and keeps the folder already in the field.
    if (!gewaehlt.isEmpty())
        ordner_feld_->setText(QDir::toNativeSeparators(gewaehlt));
}

void ExportDialog::exportieren()
{
    // Every early return below leaves the dialog open and the settings as they were; the map is
    // written only after the last check.
    ExportWahl w;
    w.ids = haken_->modell->angehakte_ids();
    if (w.ids.empty()) {
        warnung(this, QStringLiteral("Export"), QStringLiteral("Bitte mindestens einen Händler anhaken."));
        return;
    }
    if (!excel_->isChecked() && !pdf_->isChecked()) {
        warnung(this, QStringLiteral("Export"),
                QStringLiteral("Bitte mindestens ein Format wählen: Excel-Arbeitsmappe oder PDF."));
        return;
    }
    if (ordner_feld_->text().trimmed().isEmpty())
        durchsuchen();
    // Read again, since durchsuchen() may just have filled the field. If it is still empty the
    // user cancelled the chooser, and no message is needed. A field of blanks counts as empty.
    w.ordner = ordner_feld_->text().trimmed();
    if (w.ordner.isEmpty())
        return;
    w.titel = titel_feld_->text().trimmed();
    w.pro_anbieter = pro_anbieter_->isChecked();
    w.kopfzeile = kopfzeile_->isChecked();
    w.summe = summe_->isChecked();
    w.excel = excel_->isChecked();
    w.pdf = pdf_->isChecked();
    w.entwuerfe = entwuerfe_->isChecked();
    w.oeffnen = oeffnen_->isChecked();

    // The title and the wish to open the folder are left out on purpose of remembering: the title
    // is handed in at each opening, the other box starts ticked.
    einstellungen_["export_ordner"] = w.ordner.toStdString();
    einstellungen_["export_pro_anbieter"] = w.pro_anbieter;
    einstellungen_["export_kopfzeile"] = w.kopfzeile;
    einstellungen_["export_summe"] = w.summe;
    einstellungen_[EXPORT_EXCEL] = w.excel;
    einstellungen_[EXPORT_PDF] = w.pdf;
    einstellungen_[EXPORT_ENTWUERFE] = w.entwuerfe;

    // w is complete by now; the variant takes a copy, so the choice outlives this function and the
    // widgets it was read from.
    result = QVariant::fromValue(w);
    destroy();
}

} // namespace vardelo::gui
