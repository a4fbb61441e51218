// "Abrechnung öffnen" (see abrechnungen_dialog.hpp).
#include "vardelo/gui/dialogs/abrechnungen_dialog.hpp"
#include "vardelo/utf8.hpp"
#include "vardelo/gui/dialogs/zeilen_modell.hpp"

#include "vardelo/db/datenbank.hpp"
#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/dialogs/zeitraum_dialog.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace vardelo::gui {

namespace {

// Shows the stored settlements in a table and lets the user open, rename or delete one or set its
// service period. laden() fills the model from the database and selects a row; the constructor
// calls it once and each stored change calls it again. The operations read the selected row, run a
// nested question or input where needed, write to the database, record the outcome with setzen()
// and then reload. The outcome travels through `result` as a name and an id, which aktion() and
// gewaehlt() turn back into typed values.
constexpr const char* ART_NAMEN[] = {"oeffnen", "geaendert", "geloescht"};


} // namespace

QString abrechnung_merkmale(const AbrechnungUebersicht& abrechnung)
{
    // The singular has its own text; other counts are written with German digit grouping, so 1234
    // gives "1.234 Positionen".
    const QString positionen = abrechnung.anzahl == 1
                                   ? u"1 Position"_s
                                   : u"%1 Positionen"_s.arg(QLocale(QLocale::German).toString(abrechnung.anzahl));
    // Only the first 19 characters are parsed, exactly the length of "2026-10-05 14:03:11", so
    // fractions of a second or a zone behind them do not make the time invalid.
    const QDateTime angelegt = QDateTime::fromString(u8(abrechnung.erstellt).left(19), u"yyyy-MM-dd HH:mm:ss"_s);
    if (!angelegt.isValid())
        return positionen;
    return u"%1, angelegt am %2 um %3 Uhr"_s.arg(positionen, angelegt.toString(u"dd.MM.yyyy"_s),
                                                 angelegt.toString(u"HH:mm"_s));
}

// The settlements as the store lists them, most recently changed first, with their service
// period and how far their Gutschriften have settled them.
class AbrechnungenModell : public ZeilenModell<AbrechnungUebersicht> {
public:
    // The order must match the headings passed to the base class and the widths in the dialog's
    // constructor, seven of each. SPALTEN stands last and so equals the number of columns.
    enum Spalte { Bezeichnung, Angelegt, Geaendert, Positionen, Dateien, Leistungszeitraum, Stand, SPALTEN };

    // "offen" for a settlement without documents.
    std::map<std::int64_t, AbrechnungStatus> stati;

    explicit AbrechnungenModell(QObject* eltern)
        : ZeilenModell({u"Bezeichnung"_s, u"Angelegt"_s, u"Zuletzt geändert"_s, u"Positionen"_s, u"Dateien"_s,
                        u"Leistungszeitraum"_s, u"Stand"_s},
                       eltern)
    {
    }

private:
    // Text of one cell. The columns come straight from the row except the status, which is looked
    // up in `stati` by settlement id; the two lists are read separately, so laden() has to refresh
    // both.
    QVariant anzeige(const AbrechnungUebersicht& a, int spalte) const override
    {
        switch (spalte) {
        case Bezeichnung:
            return u8(a.titel);
        case Angelegt:
            return u8(a.erstellt).left(16); // date, hours and minutes
        case Geaendert:
            return u8(a.geaendert).left(16); // date, hours and minutes
        case Positionen:
            return QString::number(a.anzahl);
        case Dateien:
            return a.dateien ? u8(*a.dateien) : QString();
        case Leistungszeitraum:
            return zeitraum_text(a.leistung_von, a.leistung_bis);
        case Stand: {
            // find() because this method is const and a missing id must not add an entry.
            const auto it = stati.find(a.id);
            return it != stati.end() ? u8(it->second.text()) : u"offen"_s;
        }
        default:
            return {};
        }
    }

    // The count is set to the right so that its digits line up; the other columns start at the
    // left.
    QVariant ausrichtung(int spalte) const override
    {
        const Qt::Alignment waagrecht = spalte == Positionen ? Qt::AlignRight : Qt::AlignLeft;
        return QVariant::fromValue(waagrecht | Qt::AlignVCenter);
    }
};

AbrechnungenDialog::AbrechnungenDialog(QWidget* master, vardelo::Datenbank& db,
                                       std::optional<std::int64_t> offene_id)
    : Dialog(master, u"Abrechnung öffnen"_s, true), db_(db)
{
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(0);

    auto* label = new QLabel(u"Gespeicherte Abrechnungen:"_s, inhalt);
    spalte->addWidget(label);
    spalte->addSpacing(2);

    modell_ = new AbrechnungenModell(this);
    // One width per column, in the order of the Spalte enum; a new column needs its width here
    // too.
    const ListenTabelle tabelle = listen_tabelle(inhalt, modell_, {180, 120, 120, 70, 260, 170, 190},
                                                 {AbrechnungenModell::Bezeichnung,
                                                  AbrechnungenModell::Dateien},
                                                 12, "spalten_abrechnungen");
    // Opening from the list runs the same oeffnen() as the button and the Return key below.
    tabelle_ = oeffnende_liste(tabelle, spalte, [this] { oeffnen(); });

    spalte->addSpacing(10);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->setContentsMargins(0, 0, 0, 0);
    knoepfe->setSpacing(6);
    QPushButton* oeffnen_knopf = knopf(inhalt, u"Öffnen"_s, [this] { oeffnen(); }, {}, 10);
    oeffnen_knopf->setDefault(true);
    knoepfe->addWidget(oeffnen_knopf);
    knoepfe->addWidget(knopf(inhalt, u"Umbenennen…"_s, [this] { umbenennen(); }, {}, 12));
    knoepfe->addWidget(knopf(inhalt, u"Löschen"_s, [this] { loeschen(); }, {}, 10));
    knoepfe->addWidget(knopf(inhalt, u"Leistungszeitraum…"_s, [this] { zeitraum_aendern(); }, {}, 18));
    knoepfe->addStretch(1);
    knoepfe->addWidget(knopf(inhalt, u"Abbrechen"_s, [this] { abbrechen(); }, {}, 10));
    spalte->addLayout(knoepfe);

    bei_eingabetaste = [this] { oeffnen(); };
    // The arrow keys move through the list from the start.
    setFocusProxy(tabelle_);

    // Last, because it needs both modell_ and tabelle_.
    laden(offene_id);
}

AbrechnungenDialog::~AbrechnungenDialog() = default;

// Reloads the table and selects the settlement `waehlen`. Without an id, or when it is no longer
// listed, the first row is taken; an empty table ends with -1, no row. After deleting, loeschen()
// passes nullopt and so lands on row 0.
void AbrechnungenDialog::laden(std::optional<std::int64_t> waehlen)
{
    // Read first: a failing read leaves the table as it was.
    std::vector<AbrechnungUebersicht> zeilen = db_.abrechnungen();
    // Set before the rows, so that the view finds the matching statuses as soon as setzen() makes
    // it read the cells again.
    modell_->stati = db_.abrechnung_stati();
    modell_->setzen(std::move(zeilen));
    int zeile = waehlen ? modell_->zeile_von(*waehlen) : -1;
    if (zeile < 0 && modell_->rowCount() > 0)
        zeile = 0;
    tabelle_->zeile_waehlen(zeile);
}

// Returns a copy, not a reference into the model: the callers go on using it after laden() has
// replaced the rows.
std::optional<AbrechnungUebersicht> AbrechnungenDialog::auswahl() const
{
    const int zeile = tabelle_->gewaehlte_zeile();
    if (zeile < 0)
        return std::nullopt;
    return modell_->zeilen()[static_cast<std::size_t>(zeile)];
}

std::optional<std::int64_t> AbrechnungenDialog::gewaehlte_id() const
{
    const std::optional<AbrechnungUebersicht> a = auswahl();
    return a ? std::optional(a->id) : std::nullopt;
}

void AbrechnungenDialog::setzen(Art art, std::int64_t id)
{
    // The enum value is the index into ART_NAMEN, so the names must stay in the order of Art. Each
    // call replaces the previous outcome; renaming 42 and then opening 7 leaves {"oeffnen", 7}.
    result = QVariantList{QString::fromLatin1(ART_NAMEN[static_cast<int>(art)]),
                          QVariant::fromValue<qint64>(id)};
}

// The reverse of setzen(): {"geaendert", 42} is found at index 1 and becomes Art::geaendert with
// id 42. An untouched `result` converts to an empty list and gives nullopt, as does an unknown
// name.
std::optional<AbrechnungenDialog::Aktion> AbrechnungenDialog::aktion() const
{
    const QVariantList paar = result.toList();
    if (paar.size() != 2)
        return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (paar[0].toString() == QLatin1String(ART_NAMEN[i]))
            return Aktion{static_cast<Art>(i), paar[1].toLongLong()};
    return std::nullopt;
}

// A rename followed by "Abbrechen" gives nullopt here, while aktion() still reports the change.
std::optional<std::int64_t> AbrechnungenDialog::gewaehlt() const
{
    const std::optional<Aktion> a = aktion();
    if (a && a->art == Art::oeffnen)
        return a->id;
    return std::nullopt;
}

void AbrechnungenDialog::oeffnen()
{
    const std::optional<std::int64_t> id = gewaehlte_id();
    if (!id)
        return;
    // The outcome has to be in `result` before the dialog closes.
    setzen(Art::oeffnen, *id);
    destroy();
}

void AbrechnungenDialog::umbenennen()
{
    const std::optional<AbrechnungUebersicht> zeile = auswahl();
    if (!zeile)
        return;
    const AbrechnungUebersicht& a = *zeile;
    // The input runs its own event loop, in which this dialog may be deleted; `selbst` then
    // becomes null and no member may be touched.
    const QPointer<AbrechnungenDialog> selbst(this);
    const std::optional<QString> titel = eingabe(this, u"Umbenennen"_s, u"Neue Bezeichnung:"_s, u8(a.titel));
    // The program may have begun to close meanwhile; then the input came back empty anyway.
    if (!selbst || !titel || titel->trimmed().isEmpty())
        return;
    // The order matters: if the store throws, neither the outcome nor the signal claims a rename.
    // The signal comes last, when the list already shows the new title.
    db_.abrechnung_umbenennen(a.id, titel->trimmed().toStdString());
    setzen(Art::geaendert, a.id);
    laden(a.id);
    emit umbenannt(a.id);
}

void AbrechnungenDialog::loeschen()
{
    const std::optional<AbrechnungUebersicht> zeile = auswahl();
    if (!zeile)
        return;
    const AbrechnungUebersicht& a = *zeile;
    const QPointer<AbrechnungenDialog> selbst(this);
    // Both texts go into one arg() call, so a title that itself contains "%2" is not filled in a
    // second time.
    const bool ja = frage(this, u"Löschen"_s,
                          u"Abrechnung „%1“ (%2) mit allen Positionen und Änderungen endgültig löschen?"_s
                              .arg(u8(a.titel), abrechnung_merkmale(a)),
                          u"Ja"_s, u"Nein"_s, false);
    if (!selbst || !ja)
        return;
    db_.abrechnung_loeschen(a.id);
    setzen(Art::geloescht, a.id);
    laden(std::nullopt);
    emit geloescht(a.id);
}

void AbrechnungenDialog::zeitraum_aendern()
{
    const std::optional<std::int64_t> id = gewaehlte_id();
    if (!id)
        return;
    const QPointer<AbrechnungenDialog> selbst(this);
    // A period that was not saved leaves outcome and list alone; a saved one counts as geaendert,
    // like a rename.
    const bool gespeichert = leistungszeitraum_bearbeiten(this, db_, *id);
    if (!selbst || !gespeichert)
        return;
    setzen(Art::geaendert, *id);
    laden(*id);
    emit umbenannt(*id);
}

void AbrechnungenDialog::abbrechen()
{
    // `result` is deliberately not cleared, so an earlier change still reaches the caller.
    destroy();
}

} // namespace vardelo::gui
