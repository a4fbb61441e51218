// Page 4 of the setup wizard: the first settlement's title and the files to import into it.
#include "vardelo/gui/assistent/einrichtungsassistent.hpp"

#include "vardelo/fehler.hpp"
#include "vardelo/gui/abrechnungstitel.hpp"
#include "vardelo/gui/assistent/seitenbau.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/importer/position.hpp"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include <initializer_list>

namespace vardelo::gui {

using namespace seitenbau;

// Fills the widgets from the members titel, dateien and anlegen, which hold the answers; the
// fields are views that write back into them. Chosen files pass through dateien_waehlen and are
// read for their months into monate_. _titel_vorschlagen adds these counts up to a title, after
// each addition and each removal, until the user types one. abrechnung_pruefen judges the members,
// not the fields.
void Einrichtungsassistent::seite_abrechnung(QWidget* s)
{
    QVBoxLayout* spalte = seitenspalte(s, QStringLiteral("Die erste Abrechnung"));
    textzeile(s, spalte,
              QStringLiteral("Pro Abrechnungszeitraum (meist ein Monat) legen Sie eine Abrechnung an und "
                             "importieren dort alle Dateien dieses Zeitraums – z. B. alle freenet-Wochenlisten "
                             "und die Vodafone-Datei."));
    v_anlegen = new QCheckBox(QStringLiteral("Jetzt eine Abrechnung anlegen"), s);
    v_anlegen->setChecked(anlegen);
    spalte->addWidget(v_anlegen);

    auto* eingerueckt = new QVBoxLayout;
    eingerueckt->setContentsMargins(EINZUG, 4, 0, 0);
    eingerueckt->setSpacing(4);
    auto* titel_zeile = new QHBoxLayout;
    titel_zeile->setSpacing(6);
    titel_zeile->addWidget(new QLabel(QStringLiteral("Bezeichnung:"), s));
    v_titel = new QLineEdit(titel, s);
    v_titel->setFixedWidth(feld_breite(v_titel, 28));
    titel_zeile->addWidget(v_titel);
    titel_zeile->addStretch(1);
    eingerueckt->addLayout(titel_zeile);
    eingerueckt->addWidget(new QLabel(QStringLiteral("Diese Dateien gleich importieren (optional):"), s));
    auto* listen_zeile = new QHBoxLayout;
    listen_zeile->setSpacing(6);
    v_dateien = textliste(s, 5);
    QStringList namen;
    for (const QString& pfad : dateien)
        namen << QFileInfo(pfad).fileName();
    static_cast<QStringListModel*>(v_dateien->model())->setStringList(namen);
    listen_zeile->addWidget(v_dateien, 1);
    auto* knoepfe = new QVBoxLayout;
    knoepfe->setSpacing(4);
    b_datei_dazu = knopf(s, QStringLiteral("Hinzufügen…"), [this] { _dateien_dazu(); }, {}, 11);
    b_datei_weg = knopf(s, QStringLiteral("Entfernen"), [this] { _datei_entfernen(); }, {}, 11);
    knoepfe->addWidget(b_datei_dazu);
    knoepfe->addWidget(b_datei_weg);
    knoepfe->addStretch(1);
    listen_zeile->addLayout(knoepfe);
    eingerueckt->addLayout(listen_zeile, 1);
    spalte->addLayout(eingerueckt, 1);

    // textChanged fires for typing and for setText alike, so titel also follows a proposal that
    // _titel_vorschlagen writes into the field.
    connect(v_titel, &QLineEdit::textChanged, this, [this](const QString& text) { titel = text; });
    // Only what the user types, not a proposal set here.
    connect(v_titel, &QLineEdit::textEdited, this, [this] { titel_getippt_ = true; });
    connect(v_anlegen, &QCheckBox::toggled, this, [this](bool an) { _anlegen_setzen(an); });
    // toggled fires only on a change, and the box was set before it was connected; without this
    // call the fields would stay enabled when anlegen is already false.
    _anlegen_setzen(anlegen);
}

void Einrichtungsassistent::_anlegen_setzen(bool an)
{
    anlegen = an;
    // For calls that do not come from the box. setChecked emits toggled and so enters this method
    // again, where the comparison now matches and ends the round.
    if (v_anlegen && v_anlegen->isChecked() != an)
        v_anlegen->setChecked(an);
    for (QWidget* w : std::initializer_list<QWidget*>{v_titel, v_dateien, b_datei_dazu, b_datei_weg})
        if (w)
            w->setEnabled(an);
}

void Einrichtungsassistent::_dateien_dazu()
{
    const QStringList pfade = dateien_waehlen(QStringLiteral("Dateien zum Import wählen"));
    // The wizard may be gone by the time the chooser returns; then no list or field may be
    // touched.
    if (ist_zerstoert())
        return;
    {
        const Sanduhr sanduhr;
        for (const QString& pfad : pfade) {
            // Compared as path strings: a file chosen twice stays in the list once.
            if (dateien.contains(pfad))
                continue;
            dateien << pfad;
            // Counts stay in monate_ when a file leaves the list, so adding it again does not read
            // it a second time.
            if (monate_.count(pfad))
                continue;
            // Only for the title: a file that cannot be read is reported by the import.
            try {
                // The right side runs first: if it throws, no entry is made, the file stays in
                // dateien without a say in the title, and a later re-adding tries it again.
                monate_[pfad] = zeitraum_monate(zu_pfad(pfad));
            } catch (const ImportFehler&) {
            } catch (const LeseFehler&) {
            } catch (const UngueltigerWert&) {
            }
        }
    }
    _titel_vorschlagen();
    if (v_dateien) {
        QStringList namen;
        for (const QString& pfad : dateien)
            namen << QFileInfo(pfad).fileName();
        static_cast<QStringListModel*>(v_dateien->model())->setStringList(namen);
    }
}

void Einrichtungsassistent::_datei_entfernen()
{
    const int zeile = gewaehlte_zeile(v_dateien);
    if (zeile < 0 || zeile >= dateien.size())
        return;
    // The model's rows stand in the order of dateien, so the same index must go from both, or
    // later removals would hit the wrong file.
    dateien.removeAt(zeile);
    v_dateien->model()->removeRow(zeile);
    _titel_vorschlagen();
}

void Einrichtungsassistent::_titel_vorschlagen()
{
    // Emptying the field by hand counts as typing too, so no proposal refills it.
    if (titel_getippt_)
        return;
    // Added up over all files before choosing: 30 and 25 positions for May in two files outweigh
    // 40 for June in a third.
    MonatsZaehlung summe;
    for (const QString& pfad : dateien)
        if (const auto it = monate_.find(pfad); it != monate_.end())
            addieren(summe, it->second);
    // The same form as the main window's proposal ("Mai 2025").
    const std::optional<Monat> monat = haeufigster_monat(summe);
    titel = monat ? monatstitel(monat->monat, monat->jahr) : vorschlag_titel(QDate::currentDate());
    // setText does not emit textEdited, so titel_getippt_ stays false and the next change of files
    // may replace this title.
    if (v_titel)
        v_titel->setText(titel);
}

bool Einrichtungsassistent::abrechnung_pruefen()
{
    // A title of blanks counts as empty; without a settlement an empty one passes.
    if (anlegen && titel.trimmed().isEmpty()) {
        warnung(this, QStringLiteral("Abrechnung"), QStringLiteral("Bitte eine Bezeichnung eingeben, z. B. „Oktober 2026“."));
        return false;
    }
    return true;
}

} // namespace vardelo::gui
