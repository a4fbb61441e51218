#include "vardelo/gui/dialogs/einstellungen_dialog.hpp"

#include "vardelo/gui/win95.hpp"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vardelo::gui {

namespace {

const QString DATEI_TITEL = QStringLiteral("Datenbank wählen oder neu anlegen");

// The grey notes under the fields.
QLabel* notiz(QWidget* eltern, const QString& text)
{
    auto* label = new QLabel(text, eltern);
    label->setTextFormat(Qt::PlainText);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, SHADOW);
    label->setPalette(p);
    return label;
}

QString system_dateiwahl(QWidget* eltern, const QString& titel, const QString& start)
{
    QFileDialog wahl(eltern, titel, start,
                     QStringLiteral("Datenbank (*.db);;Alle Dateien (*.*)"));
    wahl.setAcceptMode(QFileDialog::AcceptSave);
    wahl.setDefaultSuffix(QStringLiteral("db"));
    // Choosing an existing database is the usual case, not an overwrite.
    wahl.setOption(QFileDialog::DontConfirmOverwrite);
    if (wahl.exec() != QDialog::Accepted || wahl.selectedFiles().isEmpty())
        return {};
    return wahl.selectedFiles().constFirst();
}

} // namespace

EinstellungenDialog::EinstellungenDialog(QWidget* master, const Einstellungen& einstellungen,
                                         const QString& db_pfad, Dateiwahl dateiwahl)
    : Dialog(master, QStringLiteral("Einstellungen")),
      dateiwahl_(dateiwahl ? std::move(dateiwahl) : Dateiwahl(system_dateiwahl))
{
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(0);

    QGroupBox* datenbank = gruppe(inhalt, QStringLiteral("Datenbank"));
    auto* db_spalte = new QVBoxLayout(datenbank);
    db_spalte->setSpacing(4);
    auto* ort = new QLabel(QStringLiteral("Speicherort der Datenbank (Händler, Regeln, Abrechnungen):"), datenbank);
    ort->setTextFormat(Qt::PlainText);
    db_spalte->addWidget(ort);
    auto* zeile = new QHBoxLayout;
    zeile->setSpacing(4);
    pfad_feld_ = new QLineEdit(db_pfad, datenbank);
    pfad_feld_->setMinimumWidth(pfad_feld_->fontMetrics().horizontalAdvance(u'0') * 56 + 2 * 2 + 4);
    zeile->addWidget(pfad_feld_, 1);
    zeile->addWidget(knopf(datenbank, QStringLiteral("Ändern…"), [this] { aendern(); }));
    db_spalte->addLayout(zeile);
    db_spalte->addWidget(notiz(datenbank,
                               QStringLiteral("Tipp: Liegt die Datei auf einem Netzlaufwerk, können mehrere PCs "
                                              "dieselben\nHändler nutzen – aber bitte nicht gleichzeitig damit "
                                              "arbeiten.")));
    spalte->addWidget(datenbank);

    spalte->addSpacing(8);
    QGroupBox* darstellung = gruppe(inhalt, QStringLiteral("Darstellung"));
    auto* d_spalte = new QVBoxLayout(darstellung);
    d_spalte->setSpacing(4);
    klassisch_ = new QCheckBox(QStringLiteral("Windows-95-Titelleiste verwenden (sonst die normale von Windows)"),
                               darstellung);
    const auto gespeichert = einstellungen.find("klassischer_rahmen");
    klassisch_->setChecked(gespeichert == einstellungen.end() || !gespeichert->is_boolean()
                           || gespeichert->get<bool>());
    d_spalte->addWidget(klassisch_);
    d_spalte->addWidget(notiz(darstellung, QStringLiteral("Wirkt beim nächsten Programmstart.")));
    spalte->addWidget(darstellung);

    spalte->addSpacing(10);
    spalte->addWidget(knopfleiste({{QStringLiteral("OK"), [this] { ok(); }},
                                   {QStringLiteral("Abbrechen"), [this] { abbrechen(); }}}),
                      0, Qt::AlignRight);
    bei_eingabetaste = [this] { ok(); };
}

std::optional<EinstellungenWahl> EinstellungenDialog::wahl() const
{
    if (!result.canConvert<EinstellungenWahl>())
        return std::nullopt;
    return result.value<EinstellungenWahl>();
}

void EinstellungenDialog::aendern()
{
    const QString gewaehlt = dateiwahl_(this, DATEI_TITEL, pfad_feld_->text().trimmed());
    if (!gewaehlt.isEmpty())
        pfad_feld_->setText(QDir::toNativeSeparators(gewaehlt));
}

void EinstellungenDialog::ok()
{
    result = QVariant::fromValue(EinstellungenWahl{pfad_feld_->text().trimmed(), klassisch_->isChecked()});
    destroy();
}

} // namespace vardelo::gui
