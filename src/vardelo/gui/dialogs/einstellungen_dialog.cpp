/*
 * Builds the settings form from the settings map and the number series, and turns its fields into
 * an EinstellungenWahl on "OK". The constructor has one builder method for most groups; each
 * creates its widgets and keeps the field pointers in members that ok() reads later. The order of
 * building matters in one place: bank_bauen() uses a field that firma_bauen() creates. ok() checks
 * the fields one after the other, stops at the first bad one with the dialog still open, and
 * stores the choice in result only when the checks have passed. The settings map is only read.
 */
#include "vardelo/gui/dialogs/einstellungen_dialog.hpp"

#include "vardelo/export/mail.hpp"
#include "vardelo/export/sepa.hpp"
#include "vardelo/export/versand.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/gui/dialogs/texte.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/money.hpp"
#include "vardelo/stammdaten_pruefen.hpp"
#include "vardelo/gui/dateiwahl.hpp"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <fmt/format.h>

#include <tuple>
#include <utility>

namespace vardelo::gui {

namespace {

// Labels on the left, the fields taking the width on the right.
QGridLayout* feld_raster(QWidget* gruppe)
{
    auto* raster = new QGridLayout(gruppe);
    raster->setHorizontalSpacing(6);
    raster->setVerticalSpacing(4);
    // Column 1 takes the spare width, so the labels in column 0 stay as narrow as their text.
    raster->setColumnStretch(1, 1);
    return raster;
}

const QString DATEI_TITEL = QStringLiteral("Datenbank wählen oder neu anlegen");

// The grey notes under the fields.
QLabel* notiz(QWidget* eltern, const QString& text)
{
    auto* label = new QLabel(text, eltern);
    // Plain text keeps QLabel from guessing at rich text, so the braces and line breaks in the
    // notes appear as written.
    label->setTextFormat(Qt::PlainText);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, SHADOW);
    label->setPalette(p);
    return label;
}

// The widgets need a QString while the settings helper works with std::string. Without `standard`
// an empty text is passed as the fallback, as bank_bauen() does for the account holder.
QString einstellung(const Einstellungen& e, const char* schluessel, std::string_view standard = {})
{
    return QString::fromStdString(text_einstellung(e, schluessel, standard));
}

// A multi-line field of n lines.
QPlainTextEdit* mehrzeilig(QWidget* eltern, const QString& text, int zeilen)
{
    auto* feld = new QPlainTextEdit(text, eltern);
    // Tab moves to the next field as in the single-line fields, instead of putting a tab character
    // into the text.
    feld->setTabChangesFocus(true);
    feld->setFixedHeight(mehrzeilig_hoehe(feld, zeilen));
    return feld;
}

// Has the signature of Dateiwahl, so the constructor can use it as the chooser when the caller
// gives none.
QString system_dateiwahl(QWidget* eltern, const QString& titel, const QString& start)
{
    // Choosing an existing database is the usual case, not an overwrite.
    return datei_speichern(eltern, titel, start, QStringLiteral("Datenbank (*.db);;Alle Dateien (*.*)"),
                           QStringLiteral("db"), false);
}

} // namespace

// The settings are read while the form is built and no reference to them is kept, so the map need
// not outlive the dialog. An empty `dateiwahl` is replaced by the system's chooser; an empty
// `pruefung` is kept as it is, and ok() tests for it before calling.
EinstellungenDialog::EinstellungenDialog(QWidget* master, const Einstellungen& einstellungen,
                                         const QString& db_pfad, Dateiwahl dateiwahl,
                                         std::optional<Nummernkreis> kreis, Nummernpruefung pruefung)
    : Dialog(master, QStringLiteral("Einstellungen")),
      dateiwahl_(dateiwahl ? std::move(dateiwahl) : Dateiwahl(system_dateiwahl)), pruefung_(std::move(pruefung))
{
    auto* aussen = new QVBoxLayout(inhalt);
    aussen->setContentsMargins(10, 10, 10, 10);
    aussen->setSpacing(0);
    // Two columns: the program's own settings and the bank account at the left, the shop and its
    // Gutschriften at the right, so that the dialog stays low enough for a screen 768 pixels high.
    auto* spalten = new QHBoxLayout;
    spalten->setSpacing(10);
    spalten->setContentsMargins(0, 0, 0, 0);
    auto* spalte = new QVBoxLayout;
    spalte->setSpacing(0);
    auto* rechts = new QVBoxLayout;
    rechts->setSpacing(0);
    spalten->addLayout(spalte, 1);
    spalten->addLayout(rechts, 1);

    // The shop first: the bank account's holder follows its name.
    QWidget* firma = firma_bauen(einstellungen);
    QGroupBox* datenbank = gruppe(inhalt, QStringLiteral("Datenbank"));
    auto* db_spalte = new QVBoxLayout(datenbank);
    db_spalte->setSpacing(4);
    auto* ort = new QLabel(QStringLiteral("Speicherort der Datenbank (Händler, Regeln, Abrechnungen):"), datenbank);
    ort->setTextFormat(Qt::PlainText);
    db_spalte->addWidget(ort);
    auto* zeile = new QHBoxLayout;
    zeile->setSpacing(4);
    pfad_feld_ = new QLineEdit(db_pfad, datenbank);
    pfad_feld_->setMinimumWidth(feld_breite(pfad_feld_, 40));
    zeile->addWidget(pfad_feld_, 1);
    zeile->addWidget(knopf(datenbank, QStringLiteral("Ändern…"), [this] { aendern(); }));
    db_spalte->addLayout(zeile);
    auto* tipp = notiz(datenbank, QStringLiteral("Tipp: Liegt die Datei auf einem Netzlaufwerk, können mehrere PCs "
                                                 "dieselben Händler nutzen – aber bitte nicht gleichzeitig damit "
                                                 "arbeiten."));
    tipp->setWordWrap(true);
    db_spalte->addWidget(tipp);
    spalte->addWidget(datenbank);

    spalte->addSpacing(8);
    QGroupBox* darstellung = gruppe(inhalt, QStringLiteral("Darstellung"));
    auto* d_spalte = new QVBoxLayout(darstellung);
    d_spalte->setSpacing(4);
    klassisch_ = new QCheckBox(QStringLiteral("Windows-95-Titelleiste verwenden (sonst die normale von Windows)"),
                               darstellung);
    // The box is ticked unless the setting is a stored false: a missing entry and one of another
    // type, such as the text "false", both count as true. The order of the tests matters, because
    // the end iterator must not be dereferenced and get<bool>() throws on a value that is not a
    // boolean.
    const auto gespeichert = einstellungen.find("klassischer_rahmen");
    klassisch_->setChecked(gespeichert == einstellungen.end() || !gespeichert->is_boolean()
                           || gespeichert->get<bool>());
    d_spalte->addWidget(klassisch_);
    d_spalte->addWidget(notiz(darstellung, QStringLiteral("Wirkt beim nächsten Programmstart.")));
    spalte->addWidget(darstellung);

    spalte->addSpacing(8);
    spalte->addWidget(entwurf_bauen(einstellungen));
    spalte->addSpacing(8);
    spalte->addWidget(bank_bauen(einstellungen));
    // The stretch takes up the height by which this column is shorter than the other, so the
    // groups keep their own height at the top.
    spalte->addStretch(1);

    rechts->addWidget(firma);
    rechts->addSpacing(8);
    // Without a series from the caller the form shows the standard format, counting from 1.
    rechts->addWidget(gutschrift_bauen(einstellungen, kreis.value_or(Nummernkreis{NUMMERNFORMAT_STANDARD, std::nullopt, 1})));
    rechts->addSpacing(8);
    rechts->addWidget(erechnung_bauen(einstellungen));
    rechts->addStretch(1);

    // On a screen smaller than the two columns they scroll above the buttons, which stay in
    // reach; the frame, the title and the button row are outside.
    auto* koerper = new QWidget(inhalt);
    // The group boxes were created as children of `inhalt`. Setting the layout makes them children
    // of `koerper`, so they scroll with it; the button row stays a child outside.
    koerper->setLayout(spalten);
    // The stretch factor 1 gives the scroll area the spare height, and the button row keeps its
    // own. The 2 * 10 in the size equals the left and right margins set on `aussen` above, so a
    // change to those margins belongs here too.
    aussen->addWidget(rollbereich(inhalt, koerper, master, QSize(2 * 10 + 16, 110)), 1);

    aussen->addSpacing(10);
    aussen->addWidget(knopfleiste({{QStringLiteral("OK"), [this] { ok(); }},
                                   {QStringLiteral("Abbrechen"), [this] { abbrechen(); }}}),
                      0, Qt::AlignRight);
    bei_eingabetaste = [this] { ok(); };
}

QWidget* EinstellungenDialog::firma_bauen(const Einstellungen& einstellungen)
{
    const Firmendaten f = firmendaten_aus(einstellungen);
    QGroupBox* g = gruppe(inhalt, QStringLiteral("Ihre Firma (Absender und Aussteller der Gutschriften)"));
    QGridLayout* raster = feld_raster(g);
    int zeile = 0;
    // Adds one row of label and field and returns the field. `zeile` is captured by reference and
    // moves on only after the field is placed, so label and field share a row and the next call
    // starts below. Inside the lambda `f` is the new line edit; outside it is the company data.
    const auto feld = [&](const QString& beschriftung, const std::string& wert) {
        raster->addWidget(new QLabel(beschriftung, g), zeile, 0);
        auto* f = new QLineEdit(QString::fromStdString(wert), g);
        f->setMinimumWidth(feld_breite(f, 30));
        raster->addWidget(f, zeile++, 1);
        return f;
    };
    firma_ = feld(QStringLiteral("Firma:"), f.firma);
    strasse_ = feld(QStringLiteral("Straße und Nr.:"), f.strasse);
    // Postcode and town share one grid row, so `zeile` moves on once for the two fields.
    std::tie(plz_, ort_) = feldpaar(raster, zeile++, g, QStringLiteral("PLZ / Ort:"), 6);
    plz_->setText(QString::fromStdString(f.plz));
    ort_->setText(QString::fromStdString(f.ort));
    land_ = kurzfeld(raster, zeile++, g, QStringLiteral("Land:"), 2);
    land_->setText(QString::fromStdString(f.land));
    telefon_ = feld(QStringLiteral("Telefon:"), f.telefon);
    email_ = feld(QStringLiteral("E-Mail:"), f.email);
    steuernummer_ = feld(QStringLiteral("Steuernummer:"), f.steuernummer);
    ust_idnr_ = feld(QStringLiteral("USt-IdNr.:"), f.ust_idnr);
    auto* hinweis = notiz(g, QStringLiteral("Erscheint oben auf jeder gedruckten Abrechnung und als Aussteller auf "
                                            "jeder Gutschrift; leere Felder entfallen. Die Gutschrift braucht "
                                            "Name, Anschrift und Steuernummer oder USt-IdNr."));
    hinweis->setWordWrap(true);
    raster->addWidget(hinweis, zeile++, 0, 1, 2);
    return g;
}

QWidget* EinstellungenDialog::gutschrift_bauen(const Einstellungen& einstellungen, const Nummernkreis& kreis)
{
    // The series is asked for its next number in the current year by this PC's clock, the same
    // year that vorschau_zeigen() puts into the preview.
    const int jahr = QDate::currentDate().year();
    QGroupBox* g = gruppe(inhalt, QStringLiteral("Gutschriften"));
    QGridLayout* raster = feld_raster(g);
    raster->addWidget(new QLabel(QStringLiteral("Umsatzsteuersatz:"), g), 0, 0);
    auto* satz_zeile = new QHBoxLayout;
    satz_zeile->setSpacing(4);
    satz_ = new QLineEdit(prozent_feldtext(ust_satz_aus(einstellungen)), g);
    satz_->setAlignment(Qt::AlignRight);
    satz_->setFixedWidth(feld_breite(satz_, 6));
    satz_zeile->addWidget(satz_);
    satz_zeile->addWidget(new QLabel(QStringLiteral("%"), g));
    satz_zeile->addStretch(1);
    raster->addLayout(satz_zeile, 0, 1);
    raster->addWidget(new QLabel(QStringLiteral("Nummernformat:"), g), 1, 0);
    nummernformat_ = new QLineEdit(QString::fromStdString(kreis.format), g);
    raster->addWidget(nummernformat_, 1, 1);
    raster->addWidget(new QLabel(QStringLiteral("Nächste Nummer:"), g), 2, 0);
    auto* nummer_zeile = new QHBoxLayout;
    nummer_zeile->setSpacing(8);
    naechste_ = new QLineEdit(QString::number(kreis.naechste_fuer(jahr)), g);
    naechste_->setAlignment(Qt::AlignRight);
    naechste_->setFixedWidth(feld_breite(naechste_, 7));
    nummer_zeile->addWidget(naechste_);
    vorschau_ = new QLabel(g);
    nummer_zeile->addWidget(vorschau_, 1);
    raster->addLayout(nummer_zeile, 2, 1);
    auto* platzhalter = notiz(g, QStringLiteral("Platzhalter: {JJJJ} Jahr, {JJ} Jahr zweistellig, {NNNN} laufende "
                                                "Nummer mit Nullen; mit dem Jahr im Format beginnt sie jedes Jahr "
                                                "bei 1. Gilt für alle PCs mit dieser Datenbank."));
    platzhalter->setWordWrap(true);
    raster->addWidget(platzhalter, 3, 0, 1, 2);
    auto* netto = notiz(g, QStringLiteral("Die Provisionen der Anbieter sind Nettobeträge: Die Gutschrift weist die "
                                          "Umsatzsteuer auf die Auszahlung zusätzlich aus (nicht bei "
                                          "Kleinunternehmern)."));
    netto->setWordWrap(true);
    raster->addWidget(netto, 4, 0, 1, 2);
    // Connected only now, when both fields and the label exist, because vorschau_zeigen() reads
    // the two and writes the third. The texts set above therefore raised no call, and the first
    // preview has to be drawn by hand below.
    connect(nummernformat_, &QLineEdit::textChanged, this, [this] { vorschau_zeigen(); });
    connect(naechste_, &QLineEdit::textChanged, this, [this] { vorschau_zeigen(); });
    vorschau_zeigen();
    return g;
}

void EinstellungenDialog::vorschau_zeigen()
{
    // `zahl` becomes false for an empty field, for text that is not a whole number and for one too
    // large for 64 bits, so these cases need no tests of their own.
    bool zahl = false;
    const qlonglong n = naechste_->text().trimmed().toLongLong(&zahl);
    const std::string format = nummernformat_->text().toStdString();
    try {
        // The format is checked before it is used for formatting. A bad number throws the same
        // exception as a bad format, so both end in the one handler, which ignores the message.
        // With the format GS-{JJJJ}-{NNNN}, the number 1 and the year 2027 the label reads "→
        // GS-2027-0001"; with the number 0 it reads "→ (ungültig)". The check against numbers
        // already given is not made here but in ok(), so a number can look fine in the preview and
        // still be refused.
        nummernformat_pruefen(format);
        if (!zahl || n < 1)
            throw UngueltigerWert("");
        vorschau_->setText(QStringLiteral("→ %1").arg(QString::fromStdString(
            nummer_formatieren(format, QDate::currentDate().year(), n))));
    } catch (const UngueltigerWert&) {
        vorschau_->setText(QStringLiteral("→ (ungültig)"));
    }
}

QWidget* EinstellungenDialog::entwurf_bauen(const Einstellungen& einstellungen)
{
    QGroupBox* g = gruppe(inhalt, QStringLiteral("E-Mail-Entwürfe"));
    QGridLayout* raster = feld_raster(g);
    raster->addWidget(new QLabel(QStringLiteral("Betreff:"), g), 0, 0);
    betreff_ = new QLineEdit(einstellung(einstellungen, EMAIL_BETREFF, EMAIL_BETREFF_STANDARD), g);
    raster->addWidget(betreff_, 0, 1);
    // Aligned to the top, since the text field beside it is several lines high and a centred label
    // would sit halfway down.
    raster->addWidget(new QLabel(QStringLiteral("Text:"), g), 1, 0, Qt::AlignTop);
    text_ = mehrzeilig(g, einstellung(einstellungen, EMAIL_TEXT, EMAIL_TEXT_STANDARD), 6);
    raster->addWidget(text_, 1, 1);
    auto* platzhalter = notiz(g, QStringLiteral("Platzhalter: {Titel}, {Händler}, {Ansprechpartner}, {Firma} und "
                                                "{Anrede} („Hallo {Ansprechpartner},“ oder „Guten Tag,“, wenn kein "
                                                "Ansprechpartner eingetragen ist)."));
    platzhalter->setWordWrap(true);
    raster->addWidget(platzhalter, 2, 0, 1, 2);
    return g;
}

// Must run after firma_bauen(): it reads the text of `firma_` and connects to it, and that pointer
// is null until then.
QWidget* EinstellungenDialog::bank_bauen(const Einstellungen& einstellungen)
{
    const sepa::Konto konto = sepa::konto_aus(einstellungen);
    QGroupBox* g = gruppe(inhalt, QStringLiteral("Bankverbindung (Überweisungen an die Händler)"));
    QGridLayout* raster = feld_raster(g);
    raster->addWidget(new QLabel(QStringLiteral("Kontoinhaber:"), g), 0, 0);
    // Empty while it is the shop's name, which it follows.
    kontoinhaber_ = new QLineEdit(einstellung(einstellungen, sepa::BANK_INHABER), g);
    // The placeholder starts with the shop's name and follows each edit of it, but it is not part
    // of the field's text. ok() therefore hands back an empty holder as long as nothing is typed
    // here, and a later change of the shop's name needs no second edit.
    kontoinhaber_->setPlaceholderText(firma_->text());
    connect(firma_, &QLineEdit::textChanged, kontoinhaber_, &QLineEdit::setPlaceholderText);
    raster->addWidget(kontoinhaber_, 0, 1);
    raster->addWidget(new QLabel(QStringLiteral("IBAN:"), g), 1, 0);
    // Shown in groups for reading; ok() passes the field through iban_pruefen() and hands back
    // what that returns, not this grouped text.
    iban_ = new QLineEdit(QString::fromStdString(iban_gruppiert(konto.iban)), g);
    iban_->setMinimumWidth(feld_breite(iban_, 34));
    raster->addWidget(iban_, 1, 1);
    bic_ = kurzfeld(raster, 2, g, QStringLiteral("BIC:"), 11);
    bic_->setText(QString::fromStdString(konto.bic));
    sammelbuchung_ = new QCheckBox(QStringLiteral("Sammelbuchung: alle Überweisungen einer Datei als ein Betrag "
                                                  "auf dem Kontoauszug"),
                                   g);
    sammelbuchung_->setChecked(sepa::sammelbuchung_aus(einstellungen));
    raster->addWidget(sammelbuchung_, 3, 0, 1, 2);
    auto* hinweis = notiz(g, QStringLiteral("Für die Überweisungsdatei, die Ihre Bank einliest (Datei ▸ "
                                            "Überweisungen erstellen…). Die BIC ist freiwillig; ohne sie findet "
                                            "die Bank das Institut aus der IBAN."));
    hinweis->setWordWrap(true);
    raster->addWidget(hinweis, 4, 0, 1, 2);
    return g;
}

QWidget* EinstellungenDialog::erechnung_bauen(const Einstellungen& einstellungen)
{
    // The two flags choose the button. If they are equal, "XRechnung und ZUGFeRD" is checked,
    // which also covers settings in which both are off; otherwise the one that is on decides. So
    // true/false gives "nur XRechnung", and false/false gives both.
    const ERechnungWahl wahl = erechnung_wahl_aus(einstellungen);
    QGroupBox* g = gruppe(inhalt, QStringLiteral("E-Rechnung"));
    auto* spalte = new QVBoxLayout(g);
    spalte->setSpacing(4);
    // The three buttons share the parent `g`, which makes Qt treat them as one exclusive group:
    // checking one unchecks the others. ok() relies on this when it works out the two flags.
    nur_xrechnung_ = new QRadioButton(QStringLiteral("nur XRechnung (XML-Datei neben dem PDF)"), g);
    nur_zugferd_ = new QRadioButton(QStringLiteral("nur ZUGFeRD (PDF mit eingebetteter XML)"), g);
    beide_ = new QRadioButton(QStringLiteral("XRechnung und ZUGFeRD"), g);
    (wahl.xrechnung == wahl.zugferd ? beide_ : wahl.xrechnung ? nur_xrechnung_ : nur_zugferd_)->setChecked(true);
    for (QRadioButton* r : {beide_, nur_xrechnung_, nur_zugferd_})
        spalte->addWidget(r);
    positionsliste_ = new QCheckBox(QStringLiteral("Positionsliste als PDF an die XRechnung anhängen"), g);
    positionsliste_->setChecked(wahl.positionsliste);
    spalte->addWidget(positionsliste_);
    // The position list goes into the XRechnung only.
    const auto anpassen = [this] { positionsliste_->setEnabled(!nur_zugferd_->isChecked()); };
    // Watching this one button is enough, since moving between the other two does not change
    // whether the box is enabled.
    connect(nur_zugferd_, &QRadioButton::toggled, this, anpassen);
    // The button was checked before the connection existed, so the starting state has to be set
    // once by hand.
    anpassen();
    spalte->addWidget(notiz(g, QStringLiteral("Jede Gutschrift und jedes Storno erhält beim Ausstellen seine "
                                              "E-Rechnung;\nschon ausgestellte Belege bleiben, wie sie sind.")));
    return g;
}

std::optional<EinstellungenWahl> EinstellungenDialog::wahl() const
{
    return ergebnis_als<EinstellungenWahl>();
}

// Changes only the text of the path field; the chosen path reaches the caller through ok(). An
// empty answer means cancelled and keeps the old path. Qt works with forward slashes, so on
// Windows C:/Daten/a.db is shown as C:\Daten\a.db.
void EinstellungenDialog::aendern()
{
    const QString gewaehlt = dateiwahl_(this, DATEI_TITEL, pfad_feld_->text().trimmed());
    if (!gewaehlt.isEmpty())
        pfad_feld_->setText(QDir::toNativeSeparators(gewaehlt));
}

void EinstellungenDialog::ok()
{
    // Puts the cursor into the refused field with its content selected, so that typing replaces
    // the bad value at once.
    const auto abgelehnt = [this](QLineEdit* feld, const QString& meldung) {
        warnung(this, QStringLiteral("Einstellungen"), meldung);
        feld->setFocus();
        feld->selectAll();
    };
    // The shop's address is where the drafts come from: a typing error would only show at the
    // recipient's.
    const QString email = email_->text().trimmed();
    if (!email.isEmpty() && !ist_email_adresse(email.toStdString())) {
        abgelehnt(email_, QStringLiteral("Die E-Mail-Adresse „%1“ ist ungültig.\nBitte in der Form name@beispiel.de "
                                         "eingeben oder das Feld leer lassen.")
                              .arg(email));
        return;
    }
    // Filled step by step by the checks below. If one of them fails, the half-filled value is
    // dropped on return and `result` stays as it was.
    EinstellungenWahl w;
    const auto text = [](const QLineEdit* f) { return f->text().trimmed().toStdString(); };
    // Both variables are captured by reference in the table. The entry for the country sets `land`
    // before the entry for the postcode reads it, so these two must keep their order.
    std::string land;
    std::int64_t naechste = 0;
    // In the order of the form; the postcode goes by the country.
    const std::pair<QLineEdit*, std::function<void()>> felder[] = {
        {land_, [&] { land = land_pruefen(text(land_)); w.land = QString::fromStdString(land); }},
        {plz_, [&] { w.plz = QString::fromStdString(plz_pruefen(text(plz_), land)); }},
        {telefon_, [&] { w.telefon = QString::fromStdString(telefon_pruefen(text(telefon_))); }},
        {steuernummer_, [&] { w.steuernummer = QString::fromStdString(steuernummer_pruefen(text(steuernummer_))); }},
        {ust_idnr_, [&] { w.ust_idnr = QString::fromStdString(ust_idnr_pruefen(text(ust_idnr_))); }},
        {satz_,
         [&] {
             // A text that is not a number is turned into -1, which the range test then refuses,
             // so both kinds of error share one message that quotes the input.
             try {
                 w.satz = parse_percent(text(satz_));
             } catch (const UngueltigerWert&) {
                 w.satz = -1;
             }
             // Both limits are allowed: 0 and 100 pass, 101 is refused.
             if (w.satz < 0 || w.satz > 100)
                 throw UngueltigerWert(fmt::format("Der Umsatzsteuersatz „{}“ muss eine Zahl von 0 bis 100 sein, "
                                                   "z. B. 19.",
                                                   text(satz_)));
         }},
        {nummernformat_, [&] { nummernformat_pruefen(nummernformat_->text().toStdString()); }},
        {iban_, [&] { w.iban = QString::fromStdString(iban_pruefen(text(iban_))); }},
        {bic_, [&] { w.bic = QString::fromStdString(bic_pruefen(text(bic_))); }},
        {naechste_,
         [&] {
             bool zahl = false;
             naechste = naechste_->text().trimmed().toLongLong(&zahl);
             if (!zahl || naechste < 1)
                 throw UngueltigerWert(fmt::format("Die nächste Gutschriftnummer „{}“ muss eine ganze Zahl ab 1 "
                                                   "sein.",
                                                   text(naechste_)));
             // Runs as the last check of the table, so the format has already passed
             // nummernformat_pruefen() and the number is at least 1. A refusal is reported at the
             // number field. The test is needed because calling an empty std::function throws.
             if (pruefung_)
                 pruefung_(nummernformat_->text().toStdString(), naechste);
         }},
    };
    // Each "OK" reports at most one bad field, the first in the order of the table. The
    // exception's text is the warning shown to the user, read as UTF-8 so that umlauts survive.
    for (const auto& [feld, lesen] : felder) {
        try {
            lesen();
        } catch (const UngueltigerWert& e) {
            abgelehnt(feld, QString::fromUtf8(e.what()));
            return;
        }
    }
    // From here on nothing can be refused; the remaining fields are copied without a check.
    w.pfad = pfad_feld_->text().trimmed();
    w.klassisch = klassisch_->isChecked();
    w.firma = firma_->text().trimmed();
    w.strasse = strasse_->text().trimmed();
    w.ort = ort_->text().trimmed();
    // Builds the letterhead from the parts and leaves out empty lines. Trimming removes the blank
    // that is left over when postcode or town is missing: "Weg 1", "12345" and "Ort" give "Weg 1"
    // above "12345 Ort", without the postcode the second line is just "Ort", and without both only
    // the street remains, with no line break after it. `w.plz` is already the checked form.
    QStringList anschrift;
    for (const QString& zeile : {w.strasse, (w.plz + u' ' + w.ort).trimmed()})
        if (!zeile.isEmpty())
            anschrift << zeile;
    w.anschrift = anschrift.join(u'\n');
    w.email = email;
    w.betreff = betreff_->text();
    w.text = text_->toPlainText();
    // Not trimmed, because the checks above saw the text exactly as typed; the format handed back
    // must be the one that passed.
    w.nummernformat = nummernformat_->text();
    w.naechste = naechste;
    w.kontoinhaber = kontoinhaber_->text().trimmed();
    w.sammelbuchung = sammelbuchung_->isChecked();
    // Each flag is the opposite of the other form's "only" button. "nur ZUGFeRD" gives false/true,
    // "nur XRechnung" true/false, and "XRechnung und ZUGFeRD" true/true. As two buttons of the
    // group cannot be checked together, the flags are not both false.
    w.erechnung.xrechnung = !nur_zugferd_->isChecked();
    w.erechnung.zugferd = !nur_xrechnung_->isChecked();
    w.erechnung.positionsliste = positionsliste_->isChecked();
    // Storing the struct in a QVariant relies on the Q_DECLARE_METATYPE in the header. The result
    // is set before the dialog is closed, for wahl() to read.
    result = QVariant::fromValue(w);
    destroy();
}

} // namespace vardelo::gui
