// "Gutschriften ausstellen" (see ausstell_dialog.hpp).
#include "vardelo/gui/dialogs/ausstell_dialog.hpp"

#include "vardelo/export/versand.hpp"
#include "vardelo/gui/dialogs/haken_liste.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/money.hpp"
#include "vardelo/utf8.hpp"
#include "vardelo/gui/dateiwahl.hpp"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vardelo::gui {

namespace {

// Lets the user choose the dealers to issue documents for, with date, folder and options, and
// hands the choice to the caller; it issues nothing itself. The candidates and the service period
// come through the callbacks in `quelle_`, and laden() reads them again after each edit while
// carrying the ticks over. A candidate with missing data is listed but cannot be ticked.
// ausstellen() checks ticks, date and folder in turn, asks for confirmation and only then writes
// the settings and `result`. `result` holds either an AusstellWahl or the text "ansehen", read by
// wahl() and ansehen().
const QString TITEL = QStringLiteral("Gutschriften ausstellen");
const QString DATUM_FORMAT = QStringLiteral("dd.MM.yyyy");

QString geld(Cent c)
{
    return u8(fmt(c));
}

// What stands in the row beside the amounts: what is missing, else what kind of document it is.
QString hinweis(const AusstellKandidat& k)
{
    // Missing data hides the other notes: until it is complete, no document can be issued for this
    // dealer.
    if (!k.fehlt.empty()) {
        QStringList saetze;
        for (const std::string& s : k.fehlt)
            saetze << u8(s);
        return saetze.join(u' ');
    }
    // The remaining notes are joined by semicolons, for example "Kleinunternehmer: ohne
    // Umsatzsteuer; bisher: 12, 13". The zero rate is mentioned only for dealers with
    // self-billing, since the other note already says that there is no VAT.
    QStringList teile;
    if (!k.gutschriftverfahren)
        teile << QStringLiteral("Ohne Gutschriftverfahren: Abrechnung ohne Nummer und Umsatzsteuer");
    else if (k.satz == 0)
        teile << QStringLiteral("Kleinunternehmer: ohne Umsatzsteuer");
    if (!k.bisher.empty()) {
        QStringList nummern;
        // Only a Gutschrift is named by its number; other kinds of document are named by their
        // description.
        for (const GutschriftKurz& g : k.bisher)
            nummern << u8(g.art == DokumentArt::Gutschrift ? g.nummer : g.bezeichnung());
        teile << QStringLiteral("bisher: %1").arg(nummern.join(QStringLiteral(", ")));
    }
    return teile.join(QStringLiteral("; "));
}

// The folder chooser used when the caller passes none to the constructor. It returns an empty text
// when cancelled, which durchsuchen() relies on.
QString system_ordnerwahl(QWidget* eltern, const QString& titel, const QString& start)
{
    return ordner_waehlen(eltern, titel, start);
}

} // namespace

// ---- The list -----------------------------------------------------------------------------------

AusstellModell::AusstellModell(QObject* eltern)
    : HakenModell({QStringLiteral("Händler"), QStringLiteral("Pos."), QStringLiteral("Netto"), QStringLiteral("USt"),
                   QStringLiteral("Brutto"), QStringLiteral("Hinweis")},
                  {Anzahl, Netto, Umsatzsteuer, Brutto}, eltern)
{
}

// Replaces the rows and sets the ticks anew. A row is ticked only if its dealer is in `angehakt`
// and nothing is missing, so callers may pass ids of incomplete or vanished dealers without harm
// to the selection.
void AusstellModell::setzen(std::vector<AusstellKandidat> kandidaten, const std::set<std::int64_t>& angehakt)
{
    beginResetModel();
    kandidaten_ = std::move(kandidaten);
    // haken_ runs parallel to kandidaten_, one entry per row; both must change inside the same
    // model reset, or a view could read a tick for the wrong row.
    haken_.assign(kandidaten_.size(), 0);
    for (std::size_t i = 0; i < kandidaten_.size(); ++i)
        haken_[i] = kandidaten_[i].fehlt.empty() && angehakt.count(kandidaten_[i].haendler_id) ? 1 : 0;
    endResetModel();
}

// The ids come in row order, the order in which the caller receives them in AusstellWahl.
std::vector<std::int64_t> AusstellModell::angehakte_ids() const
{
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < kandidaten_.size(); ++i)
        if (haken_[i])
            ids.push_back(kandidaten_[i].haendler_id);
    return ids;
}

// Decides whether a row can carry a tick. The range test comes first, so -1, the row of an invalid
// index, gives false instead of reading outside the vector.
bool AusstellModell::ankreuzbar(int zeile) const
{
    return zeile >= 0 && zeile < rowCount() && kandidaten_[static_cast<std::size_t>(zeile)].fehlt.empty();
}

QVariant AusstellModell::data(const QModelIndex& index, int rolle) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const AusstellKandidat& k = kandidaten_[static_cast<std::size_t>(index.row())];
    switch (rolle) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Haken:
            // A dash instead of an empty box tells a row that cannot be ticked from one that
            // merely is not.
            return ankreuzbar(index.row()) ? haken_text(index.row()) : QStringLiteral("[–]");
        case Haendler:
            return u8(k.name);
        case Anzahl:
            return QString::number(k.positionen);
        case Netto:
            return geld(k.betraege.netto);
        case Umsatzsteuer:
            return geld(k.betraege.umsatzsteuer);
        case Brutto:
            return geld(k.betraege.brutto);
        case Fehlt:
            return hinweis(k);
        default:
            return {};
        }
    case Qt::ToolTipRole:
        // The note is repeated as a tooltip, on the dealer's name as well, for when the column is
        // too narrow to show it whole.
        if (index.column() == Fehlt || index.column() == Haendler) {
            const QString text = hinweis(k);
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        // The rate is shown only when there is one; at 0 the note already gives the reason.
        if (index.column() == Umsatzsteuer && k.satz > 0)
            return u8(fmt_percent(k.satz)) + QStringLiteral(" Umsatzsteuer");
        return {};
    case Qt::ForegroundRole:
        // Missing data greys the whole row and takes precedence; the colour for implausible
        // payouts marks only the dealer's name, and only in complete rows.
        if (!k.fehlt.empty())
            return SHADOW;
        return k.auffaellige > 0 && index.column() == Haendler ? QVariant(farbe(Rolle::AuffaelligHinweis)) : QVariant();
    case Qt::TextAlignmentRole:
        return ausrichtung(index.column());
    default:
        return {};
    }
}

// ---- The dialog ---------------------------------------------------------------------------------

AusstellDialog::AusstellDialog(QWidget* master, AusstellQuelle quelle, Einstellungen& einstellungen,
                               const QString& titel, const QDate& heute, const std::set<std::int64_t>& vorauswahl,
                               ExportDialog::Ordnerwahl ordnerwahl)
    : Dialog(master, TITEL, true), quelle_(std::move(quelle)), einstellungen_(einstellungen),
      ordnerwahl_(ordnerwahl ? std::move(ordnerwahl) : ExportDialog::Ordnerwahl(system_ordnerwahl))
{
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(0);

    // The settlement and the service period every document states.
    auto* kopf = new QHBoxLayout;
    kopf->setSpacing(8);
    auto* abrechnung = new QLabel(QStringLiteral("Abrechnung „%1“ · Leistungszeitraum:").arg(titel), inhalt);
    // The title is the user's own text; without this, QLabel would guess the format and could
    // render a title containing tags as rich text.
    abrechnung->setTextFormat(Qt::PlainText);
    kopf->addWidget(abrechnung);
    zeitraum_ = new QLabel(inhalt);
    zeitraum_->setObjectName(QStringLiteral("leistungszeitraum"));
    zeitraum_->setTextFormat(Qt::PlainText);
    zeitraum_->setFont(FONT_BOLD());
    kopf->addWidget(zeitraum_);
    kopf->addWidget(knopf(inhalt, QStringLiteral("Ändern…"), [this] { zeitraum_aendern(); }));
    kopf->addStretch(1);
    spalte->addLayout(kopf);
    spalte->addSpacing(8);

    auto* hinweis_text = new QLabel(QStringLiteral("Für welche Händler soll eine Gutschrift ausgestellt werden?"), inhalt);
    hinweis_text->setTextFormat(Qt::PlainText);
    spalte->addWidget(hinweis_text);
    spalte->addSpacing(4);

    modell_ = new AusstellModell(this);
    // Must be set before laden() at the end of the constructor, which uses it for the first ticks.
    vorauswahl_ = vorauswahl;
    // Seven widths for the six headings of the model, because the tick column stands in front of
    // them.
    haken_ = new HakenListe(inhalt, spalte, modell_, {30, 230, 44, 90, 80, 90, 250}, "spalten_gutschriften_ausstellen");

    // What is missing, dealer by dealer, and the way to add it.
    spalte->addSpacing(8);
    spalte->addWidget(new QLabel(QStringLiteral("Fehlende Pflichtangaben:"), inhalt));
    spalte->addSpacing(2);
    fehlt_ = new QPlainTextEdit(inhalt);
    fehlt_->setObjectName(QStringLiteral("fehlt"));
    fehlt_->setReadOnly(true);
    // Tab moves on to the next control instead of belonging to the text field.
    fehlt_->setTabChangesFocus(true);
    fehlt_->setFixedHeight(mehrzeilig_hoehe(fehlt_, 3));
    spalte->addWidget(fehlt_);
    spalte->addSpacing(4);
    auto* bearbeiten = new QHBoxLayout;
    bearbeiten->setSpacing(4);
    bearbeiten->addWidget(knopf(inhalt, QStringLiteral("Händler bearbeiten…"), [this] { haendler_bearbeiten(); }));
    bearbeiten->addStretch(1);
    spalte->addLayout(bearbeiten);

    // Implausible payouts are named here too, where the money leaves; looking first is one click.
    auffaellige_zeile_ = new QWidget(inhalt);
    // Label and button share one container, so laden() can show or hide the whole line with a
    // single call.
    auto* zeile = new QHBoxLayout(auffaellige_zeile_);
    zeile->setContentsMargins(0, 8, 0, 0);
    zeile->setSpacing(8);
    auffaellige_ = new QLabel(auffaellige_zeile_);
    auffaellige_->setObjectName(QStringLiteral("auffaellige"));
    auffaellige_->setTextFormat(Qt::PlainText);
    auffaellige_->setWordWrap(true);
    text_faerben(auffaellige_, Rolle::AuffaelligHinweis);
    zeile->addWidget(auffaellige_, 1);
    zeile->addWidget(knopf(auffaellige_zeile_, QStringLiteral("Ansehen"), [this] { auffaellige_ansehen(); }), 0,
                     Qt::AlignTop);
    spalte->addWidget(auffaellige_zeile_);

    // Date, folder, drafts.
    const Optionen teile = optionen_box(inhalt, spalte);
    QGroupBox* optionen = teile.box;
    QGridLayout* raster = teile.raster;
    raster->addWidget(new QLabel(QStringLiteral("Ausstellungsdatum:"), optionen), 0, 0);
    // A plain text field: what is typed is checked only in ausstellen(), with the same
    // DATUM_FORMAT that writes the initial date.
    datum_ = new QLineEdit(heute.toString(DATUM_FORMAT), optionen);
    datum_->setFixedWidth(feld_breite(datum_, 11));
    raster->addWidget(datum_, 0, 1, 1, 2, Qt::AlignLeft);
    // Starts with the folder of the last confirmed choice; ausstellen() writes it back under the
    // same key.
    ordner_ = zielordner_zeile(teile, 1, u8(text_einstellung(einstellungen_, "export_ordner")), [this] { durchsuchen(); });
    entwuerfe_ = new QCheckBox(QStringLiteral("E-Mail-Entwürfe mit der Gutschrift im Anhang vorbereiten"), optionen);
    entwuerfe_->setChecked(schalter_einstellung(einstellungen_, EXPORT_ENTWUERFE, false));
    oeffnen_ = new QCheckBox(QStringLiteral("Ordner nach dem Ausstellen öffnen"), optionen);
    // Ticked at every opening; unlike the choice about drafts, this one is not kept in the
    // settings.
    oeffnen_->setChecked(true);
    raster->addWidget(entwuerfe_, 2, 0, 1, 3);
    raster->addWidget(oeffnen_, 3, 0, 1, 3);

    spalte->addSpacing(10);
    spalte->addWidget(knopfleiste({{QStringLiteral("Ausstellen"), [this] { ausstellen(); }},
                                   {QStringLiteral("Abbrechen"), [this] { abbrechen(); }}}),
                      0, Qt::AlignRight);
    bei_eingabetaste = [this] { ausstellen(); };
    // Last, because it fills the list, the missing data, the period and the payout line, which
    // must exist by then.
    laden();
}

QTreeView* AusstellDialog::liste() const
{
    return haken_->liste;
}

// Reads candidates and period again and updates everything that depends on them. It runs once from
// the constructor and after each edit, so it has to work out which ticks survive the new list.
void AusstellDialog::laden()
{
    std::set<std::int64_t> angehakt;
    if (vorauswahl_) {
        // The preselection counts for the first load only; the exchange empties it, so later loads
        // go by the ticks the user has set.
        angehakt = *std::exchange(vorauswahl_, std::nullopt);
    } else {
        // Example: 7 is ticked, 8 is complete but unticked, 9 lacks data. The set becomes {7, 9}:
        // 8 stays unticked as the user left it, and 9 gets its tick if its data is now complete,
        // otherwise setzen() drops it again. This must be read before setzen() replaces the old
        // rows.
        for (const std::int64_t id : modell_->angehakte_ids())
            angehakt.insert(id);
        // A dealer whose data was just completed is ticked, as the complete ones were at the start.
        for (const AusstellKandidat& k : modell_->kandidaten())
            if (!k.fehlt.empty())
                angehakt.insert(k.haendler_id);
    }
    // Remembered before the reset, which clears the view's current row. It is restored by
    // position, and not at all if the list has become shorter than that.
    const int zeile = haken_->liste->currentIndex().row();
    if (quelle_.kandidaten)
        modell_->setzen(quelle_.kandidaten(), angehakt);
    if (zeile >= 0 && zeile < modell_->rowCount())
        haken_->liste->setCurrentIndex(modell_->index(zeile, AusstellModell::Haendler));

    // A sentence that applies to several dealers is listed once. The implausible payouts are
    // summed over all candidates, ticked or not.
    QStringList fehlt;
    std::int64_t auffaellige = 0;
    for (const AusstellKandidat& k : modell_->kandidaten()) {
        for (const std::string& satz : k.fehlt)
            if (!fehlt.contains(u8(satz)))
                fehlt << u8(satz);
        auffaellige += k.auffaellige;
    }
    fehlt_->setPlainText(fehlt.isEmpty() ? QStringLiteral("Alle Pflichtangaben sind vorhanden.") : fehlt.join(u'\n'));
    // A callback that is not set and an empty period both show as "nicht festgelegt".
    const QString zeitraum = quelle_.leistungszeitraum ? quelle_.leistungszeitraum() : QString();
    zeitraum_->setText(zeitraum.isEmpty() ? QStringLiteral("nicht festgelegt") : zeitraum);
    auffaellige_->setText(zusammenhalten(
        (auffaellige == 1 ? QStringLiteral("1 auffällige Auszahlung")
                          : QStringLiteral("%1 auffällige Auszahlungen").arg(auffaellige))
        + QStringLiteral(" (höher als die Provision, mit anderem Vorzeichen oder von Hand auf eine Provision von "
                         "0,00 €). Eine ausgestellte Gutschrift lässt sich nur noch stornieren.")));
    // At zero the whole line disappears, so the text just set for 0 payouts is never seen.
    auffaellige_zeile_->setVisible(auffaellige > 0);
}

void AusstellDialog::haendler_bearbeiten()
{
    // The selected dealer, else the first one lacking data.
    std::optional<std::int64_t> id;
    const int zeile = haken_->liste->currentIndex().row();
    if (zeile >= 0 && zeile < modell_->rowCount())
        id = modell_->kandidaten()[static_cast<std::size_t>(zeile)].haendler_id;
    // `!id` makes the first incomplete dealer win and skips this search when a row is selected. If
    // nobody lacks data, the first dealer in the list is taken; an empty list leaves `id` unset
    // and nothing happens.
    for (const AusstellKandidat& k : modell_->kandidaten())
        if (!id && !k.fehlt.empty())
            id = k.haendler_id;
    if (!id && !modell_->kandidaten().empty())
        id = modell_->kandidaten().front().haendler_id;
    if (!id || !quelle_.haendler_bearbeiten)
        return;
    // The callback may run for a long time and the dialog may be deleted or closed meanwhile;
    // laden() would then work on widgets that are gone. The pointer covers deletion,
    // ist_zerstoert() a dialog that is closed but still exists.
    const QPointer<AusstellDialog> selbst(this);
    quelle_.haendler_bearbeiten(*id);
    if (selbst && !ist_zerstoert())
        laden();
}

void AusstellDialog::zeitraum_aendern()
{
    if (!quelle_.zeitraum_aendern)
        return;
    // The same guard as in haendler_bearbeiten(): reload only if the dialog is still there after
    // the callback.
    const QPointer<AusstellDialog> selbst(this);
    quelle_.zeitraum_aendern();
    if (selbst && !ist_zerstoert())
        laden();
}

bool AusstellDialog::ansehen() const
{
    // False after a confirmed issue as well, because `result` then holds an AusstellWahl and not
    // this text.
    return result == QVariant(QStringLiteral("ansehen"));
}

void AusstellDialog::auffaellige_ansehen()
{
    // Closes without an AusstellWahl and without touching the settings; the caller recognises the
    // wish by ansehen().
    result = QStringLiteral("ansehen");
    destroy();
}

std::optional<AusstellWahl> AusstellDialog::wahl() const
{
    return ergebnis_als<AusstellWahl>();
}

void AusstellDialog::durchsuchen()
{
    // The chooser starts at the folder now in the field. A cancelled choice returns an empty text
    // and leaves the field as it was.
    const QString gewaehlt = ordnerwahl_(this, QStringLiteral("Zielordner wählen"), ordner_->text().trimmed());
    if (!gewaehlt.isEmpty())
        ordner_->setText(QDir::toNativeSeparators(gewaehlt));
}

// Each check that fails leaves the dialog open with its entries intact. Settings and `result` are
// written only after the confirmation, so cancelling the question changes neither.
void AusstellDialog::ausstellen()
{
    AusstellWahl w;
    w.ids = modell_->angehakte_ids();
    if (w.ids.empty()) {
        // Which warning appears depends on whether ticking would help: if at least one dealer is
        // complete, the user is asked to tick one, otherwise to add the data first. The empty list
        // is tested separately, because any_of gives false for it and would lead to the message
        // about missing data.
        warnung(this, TITEL,
                modell_->kandidaten().empty() || std::any_of(modell_->kandidaten().begin(), modell_->kandidaten().end(),
                                                             [](const AusstellKandidat& k) { return k.fehlt.empty(); })
                    ? QStringLiteral("Bitte mindestens einen Händler anhaken.")
                    : QStringLiteral("Bei keinem Händler sind alle Pflichtangaben vorhanden. Bitte zuerst die "
                                     "fehlenden Angaben ergänzen."));
        return;
    }
    // Dates that do not exist, such as 31.02.2026, come out invalid and are refused just like
    // unreadable text.
    const QDate datum = QDate::fromString(datum_->text().trimmed(), DATUM_FORMAT);
    if (!datum.isValid()) {
        warnung(this, TITEL, QStringLiteral("Bitte das Ausstellungsdatum in der Form TT.MM.JJJJ eingeben, z. B. %1.")
                                 .arg(QDate::currentDate().toString(DATUM_FORMAT)));
        datum_->setFocus();
        return;
    }
    // Guards both the folder chooser and the question below, since the dialog may vanish during
    // either.
    const QPointer<AusstellDialog> selbst(this);
    // An empty field opens the chooser once; if it is still empty afterwards, the user has
    // cancelled and the method ends without a warning.
    if (ordner_->text().trimmed().isEmpty())
        durchsuchen();
    if (!selbst || ordner_->text().trimmed().isEmpty())
        return;
    // A dealer without self-billing gets his plain statement, which is no Gutschrift: counted apart.
    std::size_t abrechnungen = 0;
    for (const AusstellKandidat& k : modell_->kandidaten())
        if (!k.gutschriftverfahren && std::find(w.ids.begin(), w.ids.end(), k.haendler_id) != w.ids.end())
            ++abrechnungen;
    // With five dealers ticked, two of them without self-billing, this gives 3, and the question
    // reads "3 Gutschriften und 2 Abrechnungen ohne Gutschriftverfahren". A part with count zero
    // is left out; as at least one dealer is ticked, one part always remains.
    const std::size_t gutschriften = w.ids.size() - abrechnungen;
    QStringList teile;
    if (gutschriften > 0)
        teile << (gutschriften == 1 ? QStringLiteral("1 Gutschrift") : QStringLiteral("%1 Gutschriften").arg(gutschriften));
    if (abrechnungen > 0)
        teile << (abrechnungen == 1 ? QStringLiteral("1 Abrechnung ohne Gutschriftverfahren")
                                    : QStringLiteral("%1 Abrechnungen ohne Gutschriftverfahren").arg(abrechnungen));
    const QString frage_text =
        teile.join(QStringLiteral(" und "))
        + QStringLiteral(" mit Datum %1 ausstellen?\n\nJede Gutschrift bekommt die nächste Nummer. Eine ausgestellte Gutschrift "
                         "und ihre Positionen lassen sich danach nicht mehr ändern, nur noch stornieren.")
              .arg(datum.toString(DATUM_FORMAT));
    const bool ja = frage(this, TITEL, frage_text, QStringLiteral("Ausstellen"), QStringLiteral("Abbrechen"), true);
    if (!selbst || !ja)
        return;
    // The caller gets the date in ISO form, so 05.10.2026 becomes "2026-10-05", independent of the
    // format shown in the field.
    w.datum = datum.toString(Qt::ISODate);
    w.ordner = ordner_->text().trimmed();
    w.entwuerfe = entwuerfe_->isChecked();
    w.oeffnen = oeffnen_->isChecked();
    // These change the settings map passed to the constructor; the next opening reads both values
    // from there.
    einstellungen_["export_ordner"] = w.ordner.toStdString();
    einstellungen_[EXPORT_ENTWUERFE] = w.entwuerfe;
    // Stored before closing, since wahl() reads the choice from `result` afterwards.
    result = QVariant::fromValue(w);
    destroy();
}

} // namespace vardelo::gui
