// "Leistungszeitraum" (see zeitraum_dialog.hpp).
#include "vardelo/gui/dialogs/zeitraum_dialog.hpp"

#include "vardelo/db/datenbank.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/sitzung/leistungszeitraum.hpp"
#include "vardelo/utf8.hpp"

#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vardelo::gui {

namespace {

// Asks for a settlement's service period and carries it between ISO text in the store and
// TT.MM.JJJJ in the fields. leistungszeitraum_bearbeiten() fetches the stored and the proposed
// period, shows a ZeitraumDialog and stores its answer; a refused answer becomes the starting
// value of the next dialog. de() converts for showing and ok() converts back. ok() sets wahl_ only
// once its checks have passed, so an empty wahl() tells the caller that nothing was confirmed.
const QString FORMAT = u"dd.MM.yyyy"_s;

// A missing date gives an empty text, which ok() reads back as "not set". Text that is no ISO date
// is shown as it stands.
QString de(const std::optional<std::string>& iso)
{
    if (!iso)
        return {};
    const QDate d = QDate::fromString(u8(*iso), Qt::ISODate);
    return d.isValid() ? d.toString(FORMAT) : u8(*iso);
}

} // namespace

QString zeitraum_text(const std::optional<std::string>& von, const std::optional<std::string>& bis)
{
    if (!von && !bis)
        return {};
    // A period of a single day is written once, not as a range.
    if (von && bis && *von == *bis)
        return de(von);
    // A missing end leaves its side blank: with only bis set the result is " – 31.10.2026".
    return de(von) + u" – "_s + de(bis);
}

ZeitraumDialog::ZeitraumDialog(QWidget* master, const QString& titel, const ZeitraumWahl& gesetzt,
                               const ZeitraumWahl& vorschlag)
    : Dialog(master, u"Leistungszeitraum"_s), vorschlag_(vorschlag)
{
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(12, 12, 12, 12);
    spalte->setSpacing(6);
    auto* text = new QLabel(u"Leistungszeitraum der Abrechnung „%1“, wie ihn die Gutschriften nennen:"_s.arg(titel),
                            inhalt);
    // The label would otherwise guess the format, and a title that looks like markup would be
    // rendered instead of shown literally.
    text->setTextFormat(Qt::PlainText);
    spalte->addWidget(text);

    auto* raster = new QGridLayout;
    raster->setHorizontalSpacing(6);
    raster->setVerticalSpacing(4);
    const auto feld = [&](int zeile, const QString& beschriftung, const std::optional<std::string>& wert) {
        raster->addWidget(new QLabel(beschriftung, inhalt), zeile, 0);
        auto* f = new QLineEdit(de(wert), inhalt);
        f->setFixedWidth(feld_breite(f, 11));
        raster->addWidget(f, zeile, 1, Qt::AlignLeft);
        return f;
    };
    // One stored end is enough to use the stored period for both fields. With only von stored,
    // "Bis" starts empty instead of mixing in the end of the proposal.
    const bool hat = gesetzt.von || gesetzt.bis;
    v_von = feld(0, u"Vom:"_s, hat ? gesetzt.von : vorschlag.von);
    v_bis = feld(1, u"Bis:"_s, hat ? gesetzt.bis : vorschlag.bis);
    raster->setColumnStretch(2, 1);
    spalte->addLayout(raster);

    const QString vorgeschlagen = zeitraum_text(vorschlag.von, vorschlag.bis);
    auto* hinweis = new QLabel(vorgeschlagen.isEmpty()
                                   ? u"Die Abrechnungsdateien nennen keinen Monat."_s
                                   : u"Vorschlag aus den Abrechnungsdateien: %1"_s.arg(vorgeschlagen),
                               inhalt);
    hinweis->setObjectName(u"vorschlag"_s);
    QPalette grau = hinweis->palette();
    grau.setColor(QPalette::WindowText, SHADOW);
    hinweis->setPalette(grau);
    spalte->addWidget(hinweis);

    std::vector<Knopf> knoepfe = {{u"OK"_s, [this] { ok(); }}};
    // Without a proposal the button would only clear both fields, so it is left out.
    if (!vorgeschlagen.isEmpty())
        knoepfe.push_back({u"Vorschlag"_s, [this] { vorschlag_uebernehmen(); }});
    knoepfe.push_back({u"Abbrechen"_s, [this] { abbrechen(); }});
    spalte->addSpacing(4);
    spalte->addWidget(knopfleiste(knoepfe), 0, Qt::AlignRight);
    bei_eingabetaste = [this] { ok(); };
}

// Changes the two fields only; nothing counts as chosen until ok() has run.
void ZeitraumDialog::vorschlag_uebernehmen()
{
    v_von->setText(de(vorschlag_.von));
    v_bis->setText(de(vorschlag_.bis));
}

void ZeitraumDialog::ok()
{
    // Collected apart from wahl_, so a failed check leaves no half-filled choice behind.
    ZeitraumWahl w;
    for (const auto& [feld, ziel] : {std::pair{v_von, &w.von}, std::pair{v_bis, &w.bis}}) {
        const QString text = feld->text().trimmed();
        // An empty field is no error here: its date stays unset, and the check after the loop
        // decides whether that is allowed.
        if (text.isEmpty())
            continue;
        const QDate d = QDate::fromString(text, FORMAT);
        if (!d.isValid()) {
            warnung(this, u"Leistungszeitraum"_s,
                    u"„%1“ ist kein Datum. Bitte in der Form TT.MM.JJJJ eingeben, z. B. 01.10.2026."_s.arg(text));
            feld->setFocus();
            feld->selectAll();
            return;
        }
        *ziel = d.toString(Qt::ISODate).toStdString();
    }
    // A period needs both ends or neither. The focus goes to the field that was left empty.
    if (w.von.has_value() != w.bis.has_value()) {
        warnung(this, u"Leistungszeitraum"_s, u"Bitte beide Daten eingeben oder beide Felder leeren."_s);
        (w.von ? v_bis : v_von)->setFocus();
        return;
    }
    // ISO dates order as plain text, because year, month and day stand in that order with leading
    // zeros: "2026-09-30" is less than "2026-10-01". Equal dates pass. bis may be dereferenced,
    // since the check before has made sure that both are set.
    if (w.von && *w.bis < *w.von) {
        warnung(this, u"Leistungszeitraum"_s, u"Das Ende liegt vor dem Beginn."_s);
        v_bis->setFocus();
        return;
    }
    // With both fields empty wahl_ still holds a value, one without dates. That is how clearing
    // the period differs from cancelling.
    wahl_ = w;
    result = true;
    destroy();
}

bool leistungszeitraum_bearbeiten(QWidget* master, Datenbank& db, std::int64_t abrechnung_id)
{
    const std::optional<AbrechnungZeile> a = db.abrechnung(abrechnung_id);
    if (!a)
        return false;
    ZeitraumWahl vorschlag;
    // Without a proposal both of its ends stay unset, and the dialog then offers no button for it.
    if (const std::optional<Leistungszeitraum> v = leistungszeitraum_vorschlag(db.positionen(abrechnung_id, false))) {
        vorschlag.von = v->von;
        vorschlag.bis = v->bis;
    }
    ZeitraumWahl gesetzt{a->leistung_von, a->leistung_bis};
    for (;;) {
        // The pointer turns null if the dialog is destroyed while zeigen() runs, hence the test
        // before wahl() is read. Deleting a null pointer does nothing.
        QPointer<ZeitraumDialog> dialog = new ZeitraumDialog(master, u8(a->titel), gesetzt, vorschlag);
        dialog->zeigen();
        const std::optional<ZeitraumWahl> wahl = dialog ? dialog->wahl() : std::nullopt;
        delete dialog.data();
        // When schliesst(master) holds, even a confirmed period is dropped.
        if (!wahl || schliesst(master))
            return false;
        // Only UngueltigerWert leads to another round; other exceptions leave the function.
        try {
            db.leistungszeitraum_setzen(abrechnung_id, wahl->von, wahl->bis);
            return true;
        } catch (const UngueltigerWert& e) {
            fehler(master, u"Leistungszeitraum"_s, u8(e.what()));
            if (schliesst(master))
                return false;
            // The next dialog starts with the refused dates, so the user corrects them instead of
            // typing them again.
            gesetzt = *wahl;
        }
    }
}

} // namespace vardelo::gui
