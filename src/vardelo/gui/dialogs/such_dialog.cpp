// "In allen Abrechnungen suchen" (see such_dialog.hpp).
#include "vardelo/gui/dialogs/such_dialog.hpp"

#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/dialogs/zeilen_modell.hpp"
#include "vardelo/gui/win95/rollen.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/money.hpp"
#include "vardelo/utf8.hpp"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vardelo::gui {

namespace {

// A hit with the dealer's name as shown; the id is the position's.
struct TrefferZeile {
    std::int64_t id = 0;
    // The whole hit is kept so that treffer() and oeffnen() can hand it back unchanged.
    SuchTreffer t;
    // Looked up once per search, so drawing a cell needs no call to the name function.
    QString haendler;
};

QString datum_de(const std::string& iso)
{
    // "2026-11-30" becomes "30.11.2026"; text that is no valid ISO date is shown as it stands
    // instead of vanishing.
    const QDate d = QDate::fromString(u8(iso), Qt::ISODate);
    return d.isValid() ? d.toString(u"dd.MM.yyyy"_s) : u8(iso);
}

} // namespace

// Supplies the text and alignment of each cell, while the base class holds the rows. suchen()
// replaces them all at once, and row numbers in the view are used directly as indexes into
// zeilen().
class TrefferModell : public ZeilenModell<TrefferZeile> {
public:
    // The order must match the column titles below and the list of widths in SuchDialog; all three
    // have eight entries.
    enum Spalte { Abrechnung, Haendler, Kunde, Rufnummer, Kennung, Provisionsart, Datum, Auszahlung, SPALTEN };

    explicit TrefferModell(QObject* eltern)
        : ZeilenModell({u"Abrechnung"_s, u"Händler"_s, u"Kunde"_s, u"Rufnummer"_s, u"Kennung"_s, u"Provisionsart"_s,
                        u"Datum"_s, u"Auszahlung"_s},
                       eltern)
    {
    }

private:
    QVariant anzeige(const TrefferZeile& z, int spalte) const override
    {
        const SuchTreffer& t = z.t;
        switch (spalte) {
        case Abrechnung:
            return u8(t.abrechnung_titel);
        case Haendler:
            return z.haendler;
        case Kunde:
            // Trimming removes the joining space when the first or the last name is empty.
            return (u8(t.vorname) + u' ' + u8(t.name)).trimmed();
        case Rufnummer:
            return u8(t.rufnummer);
        case Kennung:
            return u8(t.kennung);
        case Provisionsart:
            return u8(t.provisionsart);
        case Datum:
            return datum_de(t.datum);
        case Auszahlung:
            return u8(fmt(t.betrag));
        default:
            return {};
        }
    }
    QVariant ausrichtung(int spalte) const override
    {
        // Only the amounts are right-aligned, so that their digits line up.
        return QVariant::fromValue((spalte == Auszahlung ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
};

// Builds the window from top to bottom and, if a text was passed, searches at once. That search
// must stay the last step, because suchen() uses the field, the model, the table and the result
// label.
SuchDialog::SuchDialog(QWidget* master, SuchAktionen aktionen, const QString& text)
    : Dialog(master, u"In allen Abrechnungen suchen"_s, true), aktionen_(std::move(aktionen))
{
    setObjectName(u"alle_suchen"_s);
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(0);

    auto* zeile = new QHBoxLayout;
    zeile->setSpacing(4);
    auto* label = new QLabel(u"&Kunde, Rufnummer oder Kennung:"_s, inhalt);
    zeile->addWidget(label);
    eingabe = new QLineEdit(text, inhalt);
    eingabe->setObjectName(u"suchtext"_s);
    eingabe->setFixedWidth(feld_breite(eingabe, 28));
    // Makes the label's Alt+K shortcut move the focus into the field.
    label->setBuddy(eingabe);
    zeile->addWidget(eingabe);
    zeile->addSpacing(6);
    zeile->addWidget(knopf(inhalt, u"&Suchen"_s, [this] { suchen(); }, {}, 10));
    zeile->addStretch(1);
    spalte->addLayout(zeile);
    spalte->addSpacing(8);

    modell_ = new TrefferModell(this);
    // The eight widths add up to 1010 pixels, with room for 14 rows; widths remembered under this
    // key replace them. Dealer and customer take the extra space when the window grows.
    const ListenTabelle t = listen_tabelle(inhalt, modell_, {140, 180, 170, 110, 90, 150, 80, 90},
                                           {TrefferModell::Haendler, TrefferModell::Kunde}, 14, "spalten_suche");
    tabelle = oeffnende_liste(t, spalte, [this] { oeffnen(); });
    tabelle->setObjectName(u"treffer"_s);
    spalte->addSpacing(6);
    ergebnis = new QLabel(u"Mindestens drei Zeichen eingeben und Eingabe drücken."_s, inhalt);
    spalte->addWidget(ergebnis);
    spalte->addSpacing(10);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->setSpacing(6);
    knoepfe->addWidget(knopf(inhalt, u"Ö&ffnen"_s, [this] { oeffnen(); }, {}, 10));
    knoepfe->addStretch(1);
    knoepfe->addWidget(knopf(inhalt, u"Schließen"_s, [this] { abbrechen(); }, {}, 10));
    spalte->addLayout(knoepfe);
    // Return searches in the field and opens in the list.
    bei_eingabetaste = [this] {
        // With no row selected, Return searches wherever the focus is, since there would be
        // nothing to open.
        if (QApplication::focusWidget() == eingabe || tabelle->gewaehlte_zeile() < 0)
            suchen();
        else
            oeffnen();
    };
    // Focus given to the dialog itself goes to the search field.
    setFocusProxy(eingabe);
    if (!text.isEmpty())
        suchen();
}

SuchDialog::~SuchDialog() = default;

std::vector<SuchTreffer> SuchDialog::treffer() const
{
    std::vector<SuchTreffer> liste;
    for (const TrefferZeile& z : modell_->zeilen())
        liste.push_back(z.t);
    return liste;
}

void SuchDialog::suchen()
{
    const std::string text = utf8(eingabe->text());
    // Text that yields no search terms never reaches the search function. The list is emptied as
    // well, so that old hits do not stand beside the message.
    if (suchbegriffe(text).empty()) {
        modell_->setzen({});
        ergebnis->setText(u"Bitte mindestens drei Zeichen eingeben."_s);
        return;
    }
    Sanduhr sanduhr;
    // Asks for one hit more than is shown: a result of 1001 proves that there are more than 1000
    // without a separate count. Without a search function the result is empty.
    const std::vector<SuchTreffer> gefunden =
        aktionen_.suchen ? aktionen_.suchen(text, TREFFER_HOECHSTENS + 1) : std::vector<SuchTreffer>{};
    std::vector<TrefferZeile> zeilen;
    for (const SuchTreffer& t : gefunden) {
        // The extra hit serves only the message below and is not listed.
        if (zeilen.size() == TREFFER_HOECHSTENS)
            break;
        // Dealer id 0 means that the position has no dealer; without a name function the bare id
        // is shown.
        zeilen.push_back({t.position_id, t,
                          t.haendler_id == 0 ? u"(Nicht zugeordnet)"_s
                          : aktionen_.haendler_name ? aktionen_.haendler_name(t.haendler_id)
                                                    : QString::number(t.haendler_id)});
    }
    // Counted before the rows are moved into the model, after which the local list must not be
    // relied on.
    const std::size_t n = zeilen.size();
    modell_->setzen(std::move(zeilen));
    if (n == 0)
        ergebnis->setText(u"Keine Position gefunden."_s);
    else if (gefunden.size() > TREFFER_HOECHSTENS)
        ergebnis->setText(u"Mehr als %1 Positionen gefunden; die neuesten %1 werden gezeigt."_s.arg(TREFFER_HOECHSTENS));
    else
        ergebnis->setText(n == 1 ? u"1 Position gefunden."_s : u"%1 Positionen gefunden."_s.arg(n));
    // Selecting the first hit and moving the focus to the list lets a second Return open it.
    // Without hits the focus stays where it was, so the text can be changed.
    if (n > 0) {
        tabelle->zeile_waehlen(0);
        tabelle->setFocus();
    }
}

void SuchDialog::oeffnen()
{
    const int zeile = tabelle->gewaehlte_zeile();
    // Covers both no selection, which is -1, and a row beyond the listed hits.
    if (zeile < 0 || zeile >= static_cast<int>(modell_->zeilen().size()))
        return;
    gewaehlt_ = modell_->zeilen()[static_cast<std::size_t>(zeile)].t;
    // Callers of zeigen() get the position's id, while gewaehlt() gives the whole hit; both are
    // set before the dialog closes.
    result = QVariant::fromValue<qint64>(gewaehlt_->position_id);
    destroy();
}

} // namespace vardelo::gui
