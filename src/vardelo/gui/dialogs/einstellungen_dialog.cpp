#include "vardelo/gui/dialogs/einstellungen_dialog.hpp"

#include "vardelo/export/mail.hpp"
#include "vardelo/export/versand.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

namespace vardelo::gui {

namespace {

// Labels on the left, the fields taking the width on the right.
QGridLayout* feld_raster(QWidget* gruppe)
{
    auto* raster = new QGridLayout(gruppe);
    raster->setHorizontalSpacing(6);
    raster->setVerticalSpacing(4);
    raster->setColumnStretch(1, 1);
    return raster;
}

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

QString einstellung(const Einstellungen& e, const char* schluessel, std::string_view standard = {})
{
    return QString::fromStdString(text_einstellung(e, schluessel, standard));
}

// A multi-line field of n lines.
QPlainTextEdit* mehrzeilig(QWidget* eltern, const QString& text, int zeilen)
{
    auto* feld = new QPlainTextEdit(text, eltern);
    feld->setTabChangesFocus(true);
    feld->setFixedHeight(mehrzeilig_hoehe(feld, zeilen));
    return feld;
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
    pfad_feld_->setMinimumWidth(feld_breite(pfad_feld_, 56));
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

    spalte->addSpacing(8);
    spalte->addWidget(absender_bauen(einstellungen));
    spalte->addSpacing(8);
    spalte->addWidget(entwurf_bauen(einstellungen));

    spalte->addSpacing(10);
    spalte->addWidget(knopfleiste({{QStringLiteral("OK"), [this] { ok(); }},
                                   {QStringLiteral("Abbrechen"), [this] { abbrechen(); }}}),
                      0, Qt::AlignRight);
    bei_eingabetaste = [this] { ok(); };
}

QWidget* EinstellungenDialog::absender_bauen(const Einstellungen& einstellungen)
{
    QGroupBox* g = gruppe(inhalt, QStringLiteral("Absender auf der Abrechnung"));
    QGridLayout* raster = feld_raster(g);
    raster->addWidget(new QLabel(QStringLiteral("Firma:"), g), 0, 0);
    firma_ = new QLineEdit(einstellung(einstellungen, ABSENDER_FIRMA), g);
    raster->addWidget(firma_, 0, 1);
    raster->addWidget(new QLabel(QStringLiteral("Anschrift:"), g), 1, 0, Qt::AlignTop);
    anschrift_ = mehrzeilig(g, einstellung(einstellungen, ABSENDER_ANSCHRIFT), 3);
    raster->addWidget(anschrift_, 1, 1);
    raster->addWidget(new QLabel(QStringLiteral("Telefon:"), g), 2, 0);
    telefon_ = new QLineEdit(einstellung(einstellungen, ABSENDER_TELEFON), g);
    raster->addWidget(telefon_, 2, 1);
    raster->addWidget(new QLabel(QStringLiteral("E-Mail:"), g), 3, 0);
    email_ = new QLineEdit(einstellung(einstellungen, ABSENDER_EMAIL), g);
    raster->addWidget(email_, 3, 1);
    raster->addWidget(notiz(g, QStringLiteral("Erscheint oben auf jeder gedruckten Abrechnung; leere Felder entfallen.")),
                      4, 0, 1, 2);
    return g;
}

QWidget* EinstellungenDialog::entwurf_bauen(const Einstellungen& einstellungen)
{
    QGroupBox* g = gruppe(inhalt, QStringLiteral("E-Mail-Entwürfe"));
    QGridLayout* raster = feld_raster(g);
    raster->addWidget(new QLabel(QStringLiteral("Betreff:"), g), 0, 0);
    betreff_ = new QLineEdit(einstellung(einstellungen, EMAIL_BETREFF, EMAIL_BETREFF_STANDARD), g);
    raster->addWidget(betreff_, 0, 1);
    raster->addWidget(new QLabel(QStringLiteral("Text:"), g), 1, 0, Qt::AlignTop);
    text_ = mehrzeilig(g, einstellung(einstellungen, EMAIL_TEXT, EMAIL_TEXT_STANDARD), 6);
    raster->addWidget(text_, 1, 1);
    raster->addWidget(notiz(g, QStringLiteral("Platzhalter: {Titel}, {Händler}, {Ansprechpartner}, {Firma} und "
                                              "{Anrede} („Hallo {Ansprechpartner},“\noder „Guten Tag,“, wenn kein "
                                              "Ansprechpartner eingetragen ist).")),
                      2, 0, 1, 2);
    return g;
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
    // The shop's address is where the drafts come from: a typing error would only show at the
    // recipient's.
    const QString email = email_->text().trimmed();
    if (!email.isEmpty() && !ist_email_adresse(email.toStdString())) {
        warnung(this, QStringLiteral("Einstellungen"),
                QStringLiteral("Die E-Mail-Adresse „%1“ ist ungültig.\nBitte in der Form name@beispiel.de "
                               "eingeben oder das Feld leer lassen.")
                    .arg(email));
        email_->setFocus();
        return;
    }
    EinstellungenWahl w;
    w.pfad = pfad_feld_->text().trimmed();
    w.klassisch = klassisch_->isChecked();
    w.firma = firma_->text().trimmed();
    w.anschrift = anschrift_->toPlainText().trimmed();
    w.telefon = telefon_->text().trimmed();
    w.email = email;
    w.betreff = betreff_->text();
    w.text = text_->toPlainText();
    result = QVariant::fromValue(w);
    destroy();
}

} // namespace vardelo::gui
