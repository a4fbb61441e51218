// "Überweisungen erstellen" (see zahlung_dialog.hpp).
#include "vardelo/gui/dialogs/zahlung_dialog.hpp"

#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/dialogs/zeilen_modell.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/money.hpp"
#include "vardelo/stammdaten_pruefen.hpp"
#include "vardelo/utf8.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vardelo::gui {

namespace {

// Shows one row per dealer with his open amount and asks for the date the money is to leave. The
// constructor counts and adds up the records whose wird_bezahlt() holds, then moves the list into
// ZahlungModell, which builds its cell texts from the records when the view asks. The "Erstellen"
// button and bei_eingabetaste both end in erstellen(), which checks the recipients, then the date,
// and puts a ZahlungWahl into result before it calls destroy(). wahl() reads it back from there.
const QString TITEL = u"Überweisungen erstellen"_s;
const QString DATUM_FORMAT = u"dd.MM.yyyy"_s;

// Turns "2026-10-01" into "01.10.2026". Text that is no ISO date comes back unchanged, so the cell
// shows what is stored instead of staying blank.
QString datum_de(const std::string& iso)
{
    const QDate d = QDate::fromString(u8(iso), Qt::ISODate);
    return d.isValid() ? d.toString(DATUM_FORMAT) : u8(iso);
}

} // namespace

class ZahlungModell : public ZeilenModell<OffenerBetrag> {
public:
    // The values are column positions: their order has to match the headings in the constructor
    // below and the five widths ZahlungDialog passes to listen_tabelle().
    enum Spalte { Haendler, Betrag, Belege, Iban, Hinweis, SPALTEN };

    explicit ZahlungModell(QObject* eltern)
        : ZeilenModell({u"Händler"_s, u"Betrag"_s, u"Gutschriften"_s, u"IBAN"_s, u"Überweisung"_s}, eltern)
    {
    }

private:
    QVariant anzeige(const OffenerBetrag& o, int spalte) const override
    {
        switch (spalte) {
        case Haendler:
            return u8(o.name);
        case Betrag:
            return u8(fmt(o.betrag));
        case Belege: {
            QStringList nummern;
            // The empty number is tested before the kind, so a document without a number is named
            // by its issue date whatever its art. With a number, a Storno gets the word in front
            // and the others show the bare number.
            for (const GutschriftZeile& g : o.belege)
                nummern << (g.nummer.empty() ? u"Abrechnung vom "_s + datum_de(g.ausgestellt)
                            : g.art == DokumentArt::Storno ? u"Storno "_s + u8(g.nummer)
                                                           : u8(g.nummer));
            return nummern.join(u", "_s);
        }
        case Iban:
            return o.iban.empty() ? u"–"_s : u8(iban_gruppiert(o.iban));
        case Hinweis: {
            // The reason returns at once, so earlier runs are named only for a dealer who is paid
            // now.
            if (!o.wird_bezahlt())
                return u8(o.grund);
            QString text = u"wird überwiesen"_s;
            // Each earlier run adds its own part, so two entries in frueher give two "erneut"
            // passages. Both values go into one arg() call, which fills the markers in a single
            // pass: a file name that itself contains "%1" stays as it is.
            for (const auto& [id, lauf] : o.frueher)
                text += u" – erneut, schon am %1 mit „%2“"_s.arg(datum_de(lauf.datum), u8(lauf.dateiname));
            return text;
        }
        default:
            return {};
        }
    }

    QVariant rolle_sonst(const OffenerBetrag& o, int rolle) const override
    {
        // Who is not paid now stands back; his reason says why, whole in the tooltip.
        if (rolle == Qt::ForegroundRole)
            return o.wird_bezahlt() ? QVariant() : QVariant(SHADOW);
        // This hook gets no column, so the same text appears over every cell of the row: the
        // reason, or for a paid dealer the transfer text.
        if (rolle == Qt::ToolTipRole)
            return anzeige(o, Hinweis);
        return {};
    }

    QVariant ausrichtung(int spalte) const override
    {
        // headerData() asks here too, so the heading of the amounts moves to the right together
        // with its cells.
        return QVariant::fromValue((spalte == Betrag ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
};

ZahlungDialog::ZahlungDialog(QWidget* master, std::vector<OffenerBetrag> betraege, const QString& konto,
                             const QString& ordner, QDate heute)
    : Dialog(master, TITEL, true), heute_(heute)
{
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(0);
    auto* kopf = new QLabel(u"Offene Beträge aus ausgestellten Gutschriften und Stornos, die noch in keiner "
                            u"Überweisungsdatei stehen:"_s,
                            inhalt);
    kopf->setWordWrap(true);
    spalte->addWidget(kopf);
    spalte->addSpacing(6);

    modell_ = new ZahlungModell(this);
    const ListenTabelle tabelle =
        listen_tabelle(inhalt, modell_, {170, 90, 160, 190, 260}, {ZahlungModell::Belege, ZahlungModell::Hinweis}, 10,
                       "spalten_ueberweisungen");
    // The callback is empty because a row here leads nowhere.
    tabelle_ = oeffnende_liste(tabelle, spalte, [] {});

    // Must run before setzen(), which takes the list away; afterwards betraege holds nothing to
    // rely on. A paid dealer with 100 € and an unpaid one with 50 € give one transfer over 100 €.
    Cent summe_cent = 0;
    int anzahl = 0;
    for (const OffenerBetrag& o : betraege)
        if (o.wird_bezahlt()) {
            summe_cent += o.betrag;
            ++anzahl;
        }
    modell_->setzen(std::move(betraege));
    // Comes after setzen() so that rowCount() counts the new rows. An empty list passes -1, since
    // row 0 would not exist.
    tabelle_->zeile_waehlen(modell_->rowCount() > 0 ? 0 : -1);

    spalte->addSpacing(8);
    summe = new QLabel(inhalt);
    summe->setObjectName(u"summe"_s);
    // The wording follows the number of dealers paid, not the number of rows: three rows of which
    // none is paid read "Niemandem ist etwas zu überweisen."
    summe->setText(anzahl == 0 ? u"Niemandem ist etwas zu überweisen."_s
                   : anzahl == 1 ? u"1 Überweisung über %1"_s.arg(u8(fmt(summe_cent)))
                                 : u"%1 Überweisungen über %2"_s.arg(anzahl).arg(u8(fmt(summe_cent))));
    spalte->addWidget(summe);
    spalte->addSpacing(8);

    auto* raster = new QGridLayout;
    raster->setHorizontalSpacing(8);
    raster->setVerticalSpacing(4);
    raster->addWidget(new QLabel(u"Vom Konto:"_s, inhalt), 0, 0);
    raster->addWidget(new QLabel(konto, inhalt), 0, 1);
    raster->addWidget(new QLabel(u"In den Ordner:"_s, inhalt), 1, 0);
    auto* ordner_text = new QLabel(ordner, inhalt);
    ordner_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    raster->addWidget(ordner_text, 1, 1);
    auto* datum_label = new QLabel(u"&Ausführung am:"_s, inhalt);
    raster->addWidget(datum_label, 2, 0);
    ausfuehrung = new QLineEdit(naechster_werktag(heute).toString(DATUM_FORMAT), inhalt);
    ausfuehrung->setObjectName(u"ausfuehrung"_s);
    ausfuehrung->setFixedWidth(feld_breite(ausfuehrung, 11));
    // The "&" in the label makes Alt+A a shortcut, and the buddy is the field it jumps to.
    datum_label->setBuddy(ausfuehrung);
    raster->addWidget(ausfuehrung, 2, 1, Qt::AlignLeft);
    raster->setColumnStretch(1, 1);
    spalte->addLayout(raster);

    spalte->addSpacing(10);
    spalte->addWidget(knopfleiste({{u"Erstellen"_s, [this] { erstellen(); }}, {u"Abbrechen"_s, [this] { abbrechen(); }}}),
                      0, Qt::AlignRight);
    bei_eingabetaste = [this] { erstellen(); };
    // Focus given to the dialog itself lands in the table.
    setFocusProxy(tabelle_);
}

ZahlungDialog::~ZahlungDialog() = default;

const std::vector<OffenerBetrag>& ZahlungDialog::gezeigt() const
{
    // A reference into the model, not a copy: another setzen() would replace the rows it refers
    // to.
    return modell_->zeilen();
}

std::optional<ZahlungWahl> ZahlungDialog::wahl() const
{
    return ergebnis_als<ZahlungWahl>();
}

// Both checks return before result is set, so after a warning the dialog stays open with its
// input.
void ZahlungDialog::erstellen()
{
    // Comes before the date check, because without a recipient no date would help.
    const bool jemand = std::any_of(gezeigt().begin(), gezeigt().end(), [](const OffenerBetrag& o) { return o.wird_bezahlt(); });
    if (!jemand) {
        warnung(this, TITEL, u"Niemandem ist etwas zu überweisen: Die Gründe stehen in der Liste."_s);
        return;
    }
    const QDate tag = QDate::fromString(ausfuehrung->text().trimmed(), DATUM_FORMAT);
    // Today itself is accepted; only earlier days are refused. heute_ is the day handed to the
    // constructor, so a dialog left open past midnight still measures against that day.
    if (!tag.isValid() || tag < heute_) {
        warnung(this, TITEL,
                u"Bitte das Ausführungsdatum in der Form TT.MM.JJJJ eingeben, nicht vor heute, z. B. %1."_s.arg(
                    naechster_werktag(heute_).toString(DATUM_FORMAT)));
        ausfuehrung->setFocus();
        return;
    }
    result = QVariant::fromValue(ZahlungWahl{tag});
    destroy();
}

} // namespace vardelo::gui
