// "Gutschriften" (see gutschriften_dialog.hpp).
#include "vardelo/gui/dialogs/gutschriften_dialog.hpp"

#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/dialogs/zeilen_modell.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/money.hpp"
#include "vardelo/utf8.hpp"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace vardelo::gui {

namespace {

// Turns an ISO date such as 2024-03-05 into 05.03.2024. A text that is not a valid date is shown
// unchanged rather than as an empty cell.
QString datum_de(const std::string& iso)
{
    const QDate d = QDate::fromString(u8(iso), Qt::ISODate);
    return d.isValid() ? d.toString(u"dd.MM.yyyy"_s) : u8(iso);
}

// A document's number as the list shows it; a plain statement has none of ours.
QString nummer_text(const GutschriftZeile& g)
{
    if (!g.nummer.empty())
        return u8(g.nummer);
    // Without a number only a Storno is told apart; every other kind is shown as a statement.
    return g.art == DokumentArt::Storno ? u"(Storno)"_s : u"(Abrechnung)"_s;
}

} // namespace

// Maps one document to the cells of the list. The rows come through setzen() of the base class;
// the payment states are a separate map keyed by document id, which laden() replaces each time it
// replaces the rows.
class GutschriftenModell : public ZeilenModell<GutschriftZeile> {
public:
    // The order is shared by hand with the headings below and with the column widths in the
    // dialog's constructor; a new column needs an entry in all three.
    enum Spalte { Nummer, Datum, Haendler, Abrechnung, Netto, Umsatzsteuer, Brutto, Status, Zahlung, SPALTEN };

    explicit GutschriftenModell(QObject* eltern)
        : ZeilenModell({u"Nummer"_s, u"Datum"_s, u"Händler"_s, u"Abrechnung"_s, u"Netto"_s, u"USt"_s, u"Brutto"_s,
                        u"Status"_s, u"Zahlung"_s},
                       eltern)
    {
    }

    // The documents' states of payment, set before the rows.
    std::map<std::int64_t, std::string> zahlungsstand;

private:
    QVariant anzeige(const GutschriftZeile& g, int spalte) const override
    {
        switch (spalte) {
        case Nummer:
            return nummer_text(g);
        case Datum:
            return datum_de(g.ausgestellt);
        case Haendler:
            return u8(g.haendler_name);
        case Abrechnung:
            return u8(g.abrechnung_titel);
        case Netto:
            return u8(fmt(g.netto));
        case Umsatzsteuer:
            return u8(fmt(g.ust));
        case Brutto:
            return u8(fmt(g.brutto));
        case Status:
            return u8(g.status_text());
        case Zahlung: {
            const auto it = zahlungsstand.find(g.id);
            // A document without a known state gets an empty cell.
            return it == zahlungsstand.end() ? QVariant() : QVariant(u8(it->second));
        }
        default:
            return {};
        }
    }

    // The column is not passed in, so both answers hold for the whole row: it is grey as a whole,
    // and the tooltip appears over any of its cells. An empty variant leaves the view its default.
    QVariant rolle_sonst(const GutschriftZeile& g, int rolle) const override
    {
        // What no longer settles anything stands back.
        if (rolle == Qt::ForegroundRole)
            return g.gueltig() ? QVariant() : QVariant(SHADOW);
        // The state of payment names its file, which a narrow column cuts.
        if (rolle == Qt::ToolTipRole)
            if (const auto it = zahlungsstand.find(g.id); it != zahlungsstand.end())
                return u8(it->second);
        return {};
    }

    QVariant ausrichtung(int spalte) const override
    {
        const bool geld = spalte == Netto || spalte == Umsatzsteuer || spalte == Brutto;
        return QVariant::fromValue((geld ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
};

// stornieren_zuerst only shifts the emphasis: another title, the filter set to valid documents,
// and cancelling instead of opening as the default button and on Enter. Each action stays
// available in both forms.
GutschriftenDialog::GutschriftenDialog(QWidget* master, GutschriftenAktionen aktionen,
                                       std::optional<std::int64_t> abrechnung_id, bool stornieren_zuerst)
    : Dialog(master, stornieren_zuerst ? u"Gutschrift stornieren"_s : u"Gutschriften"_s, true),
      aktionen_(std::move(aktionen))
{
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(0);

    // The filter: settlement, dealer, year, and whether cancelled ones are shown.
    auto* filter = new QHBoxLayout;
    filter->setSpacing(4);
    // Adds a labelled box to the filter row. It captures the locals by reference and is used only
    // within this constructor.
    const auto auswahl = [&](const QString& text, int zeichen) {
        auto* label = new QLabel(text, inhalt);
        filter->addWidget(label);
        auto* box = new QComboBox(inhalt);
        box->setFixedWidth(feld_breite(box, zeichen) + 16);
        label->setBuddy(box);
        filter->addWidget(box);
        filter->addSpacing(8);
        return box;
    };
    v_abrechnung = auswahl(u"Abrechnung:"_s, 18);
    v_haendler = auswahl(u"Händler:"_s, 20);
    v_jahr = auswahl(u"Jahr:"_s, 6);
    v_status = auswahl(u"Zeigen:"_s, 10);
    // laden() recognises the second entry by its index 1, so the order of these two matters.
    v_status->addItems({u"Alle"_s, u"Nur gültige"_s});
    v_status->setCurrentIndex(stornieren_zuerst ? 1 : 0);
    filter->addStretch(1);
    spalte->addLayout(filter);
    spalte->addSpacing(8);

    modell_ = new GutschriftenModell(this);
    const ListenTabelle tabelle = listen_tabelle(inhalt, modell_, {100, 76, 140, 110, 84, 72, 84, 150, 160},
                                                 {GutschriftenModell::Haendler, GutschriftenModell::Status,
                                                  GutschriftenModell::Zahlung},
                                                 12,
                                                 "spalten_gutschriften");
    tabelle_ = oeffnende_liste(tabelle, spalte, [this] { oeffnen(); });

    spalte->addSpacing(10);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->setContentsMargins(0, 0, 0, 0);
    knoepfe->setSpacing(6);
    QPushButton* oeffnen_knopf = knopf(inhalt, u"Öffnen"_s, [this] { oeffnen(); }, {}, 10);
    knoepfe->addWidget(oeffnen_knopf);
    knoepfe->addWidget(knopf(inhalt, u"Erneut speichern…"_s, [this] { speichern(); }, {}, 16));
    knopf_stornieren = knopf(inhalt, u"Stornieren…"_s, [this] { stornieren(); }, {}, 12);
    knoepfe->addWidget(knopf_stornieren);
    knopf_ueberweisen = knopf(inhalt, u"Überweisungen erstellen…"_s, [this] { ueberweisen(); }, {}, 20);
    knoepfe->addWidget(knopf_ueberweisen);
    knoepfe->addStretch(1);
    knoepfe->addWidget(knopf(inhalt, u"Schließen"_s, [this] { abbrechen(); }, {}, 10));
    spalte->addLayout(knoepfe);
    (stornieren_zuerst ? knopf_stornieren : oeffnen_knopf)->setDefault(true);
    // The two lambdas have different types, so each is wrapped in std::function to give the
    // conditional one common type.
    bei_eingabetaste = stornieren_zuerst ? std::function<void()>([this] { stornieren(); })
                                         : std::function<void()>([this] { oeffnen(); });
    setFocusProxy(tabelle_);

    // The boxes are filled and preset before their signals are connected. Adding the first entry
    // to an empty box already changes its index, so an earlier connection would run laden() on
    // half-filled filters. The one load needed follows at the end.
    filter_fuellen(abrechnung_id);
    for (QComboBox* box : {v_abrechnung, v_haendler, v_jahr, v_status})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { laden(); });
    laden();
}

GutschriftenDialog::~GutschriftenDialog() = default;

void GutschriftenDialog::filter_fuellen(std::optional<std::int64_t> abrechnung_id)
{
    // What the documents name: settlements and dealers by their names then, years of issue.
    const std::vector<GutschriftZeile> alle = aktionen_.liste ? aktionen_.liste({}) : std::vector<GutschriftZeile>{};
    // emplace keeps the first name met for an id. With the newest document first, a dealer who was
    // renamed appears under the latest name, and only once.
    std::map<std::int64_t, std::string> haendler;
    std::set<int> jahre;
    for (const GutschriftZeile& g : alle) {
        haendler.emplace(g.haendler_id, g.haendler_name);
        if (const QDate d = QDate::fromString(u8(g.ausgestellt), Qt::ISODate); d.isValid())
            jahre.insert(d.year());
    }
    // "Alle" carries no data, here and in the boxes below; laden() takes the invalid variant as no
    // restriction.
    v_abrechnung->addItem(u"Alle"_s);
    // Newest first, as the list is.
    std::set<std::int64_t> gesehen;
    // insert() reports true only for a new id: documents of settlements 5, 5, 4 add two entries, 5
    // and then 4.
    for (const GutschriftZeile& g : alle)
        if (gesehen.insert(g.abrechnung_id).second)
            v_abrechnung->addItem(u8(g.abrechnung_titel), QVariant::fromValue<qint64>(g.abrechnung_id));
    v_haendler->addItem(u"Alle"_s);
    std::vector<std::pair<QString, std::int64_t>> namen;
    for (const auto& [id, name] : haendler)
        namen.emplace_back(u8(name), id);
    std::sort(namen.begin(), namen.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto& [name, id] : namen)
        v_haendler->addItem(name, QVariant::fromValue<qint64>(id));
    v_jahr->addItem(u"Alle"_s);
    // The set is ascending, so it is walked backwards to put the latest year on top.
    for (auto it = jahre.rbegin(); it != jahre.rend(); ++it)
        v_jahr->addItem(QString::number(*it), *it);
    if (abrechnung_id) {
        // A settlement without any document has no entry; findData() then gives -1 and the box
        // stays on "Alle".
        const int i = v_abrechnung->findData(QVariant::fromValue<qint64>(*abrechnung_id));
        if (i >= 0)
            v_abrechnung->setCurrentIndex(i);
    }
}

void GutschriftenDialog::laden()
{
    GutschriftFilter f;
    if (const QVariant a = v_abrechnung->currentData(); a.isValid())
        f.abrechnung_id = a.toLongLong();
    if (const QVariant h = v_haendler->currentData(); h.isValid())
        f.haendler_id = h.toLongLong();
    if (const QVariant j = v_jahr->currentData(); j.isValid())
        f.jahr = j.toInt();
    // The selection is copied before setzen() replaces the rows, as the row number alone would
    // mean another document afterwards.
    const std::optional<GutschriftZeile> vorher = gewaehlt();
    std::vector<GutschriftZeile> liste = aktionen_.liste ? aktionen_.liste(f) : std::vector<GutschriftZeile>{};
    modell_->zahlungsstand = aktionen_.zahlungsstand ? aktionen_.zahlungsstand() : std::map<std::int64_t, std::string>{};
    // Validity is not part of GutschriftFilter, so it is applied here to the list already fetched.
    if (v_status->currentIndex() == 1)
        std::erase_if(liste, [](const GutschriftZeile& g) { return !g.gueltig(); });
    modell_->setzen(std::move(liste));
    // Found again by id: a document on row 3 is selected on row 1 if two above it dropped out. If
    // it is gone itself, the first row is taken, and -1 stands for an empty list.
    const int zeile = vorher ? modell_->zeile_von(vorher->id) : -1;
    tabelle_->zeile_waehlen(zeile >= 0 ? zeile : (modell_->rowCount() > 0 ? 0 : -1));
}

const std::vector<GutschriftZeile>& GutschriftenDialog::gezeigt() const
{
    return modell_->zeilen();
}

std::optional<GutschriftZeile> GutschriftenDialog::gewaehlt() const
{
    const int zeile = tabelle_->gewaehlte_zeile();
    // Covers both no selection and a row beyond the current list. The caller gets a copy, which
    // stays valid when laden() exchanges the rows.
    if (zeile < 0 || zeile >= modell_->rowCount())
        return std::nullopt;
    return modell_->zeilen()[static_cast<std::size_t>(zeile)];
}

void GutschriftenDialog::waehlen(std::int64_t id)
{
    tabelle_->zeile_waehlen(modell_->zeile_von(id));
}

void GutschriftenDialog::oeffnen()
{
    // Without a selection or without the action nothing happens; speichern() keeps to the same
    // rule.
    if (const std::optional<GutschriftZeile> g = gewaehlt(); g && aktionen_.oeffnen)
        aktionen_.oeffnen(*g);
}

void GutschriftenDialog::speichern()
{
    if (const std::optional<GutschriftZeile> g = gewaehlt(); g && aktionen_.speichern)
        aktionen_.speichern(*g);
}

void GutschriftenDialog::stornieren()
{
    const std::optional<GutschriftZeile> g = gewaehlt();
    if (!g || !aktionen_.stornieren)
        return;
    // The action is foreign code that may let events run, and the dialog can be closed or deleted
    // meanwhile. The pointer is tested before ist_zerstoert(), which may only be called on a
    // living object.
    const QPointer<GutschriftenDialog> selbst(this);
    const bool erledigt = aktionen_.stornieren(*g);
    if (!selbst || ist_zerstoert())
        return;
    // Once set, both stay set: a later attempt that is given up does not undo the report that
    // something was cancelled.
    if (erledigt) {
        storniert_ = true;
        result = true;
    }
    // Reloaded even when nothing was cancelled, so the list matches what the action left behind.
    laden();
}

void GutschriftenDialog::ueberweisen()
{
    if (!aktionen_.ueberweisen)
        return;
    const QPointer<GutschriftenDialog> selbst(this);
    // The selection is passed on as it is and may be nullopt; unlike the other actions this one
    // does not need a chosen row.
    aktionen_.ueberweisen(gewaehlt());
    if (selbst && !ist_zerstoert())
        laden();
}

} // namespace vardelo::gui
