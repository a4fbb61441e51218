// "Jahresübersicht" (see jahres_dialog.hpp).
#include "vardelo/gui/dialogs/jahres_dialog.hpp"

#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/dialogs/zeilen_modell.hpp"
#include "vardelo/gui/jahres_diagramm.hpp"
#include "vardelo/gui/win95/rollen.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/utf8.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace vardelo::gui {

namespace {

// A row of a table: its name, the twelve months and the year, as shown.
struct JahresZeile {
    // werte[0] to werte[11] are the months and werte[12] is the year; summe marks a row to be
    // shown in bold.
    QString name;
    std::array<QString, 13> werte;
    bool summe = false;
};

// The order must match JahresZeile: the name column first, then the months, then the year. The
// constructor's column widths follow the same order.
std::vector<QString> koepfe(const QString& erste)
{
    std::vector<QString> k{erste};
    for (const char* m : monatskuerzel())
        k.push_back(u8(m));
    k.push_back(u"Jahr"_s);
    return k;
}

} // namespace

// Serves both tables of the dialog, which differ only in their first heading and their rows. The
// cells are finished texts, so a change of measure means new rows from zeigen_neu().
class JahresModell : public ZeilenModell<JahresZeile> {
public:
    JahresModell(const QString& erste, QObject* eltern) : ZeilenModell(koepfe(erste), eltern) {}

private:
    QVariant anzeige(const JahresZeile& z, int spalte) const override
    {
        if (spalte == 0)
            return z.name;
        // Column 0 is the name, so the values are shifted by one: column 1 reads werte[0] and
        // column 13 reads werte[12]. at() throws for a column beyond that.
        return z.werte.at(static_cast<std::size_t>(spalte - 1));
    }
    QVariant ausrichtung(int spalte) const override
    {
        return QVariant::fromValue((spalte == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    }
    QVariant rolle_sonst(const JahresZeile& z, int rolle) const override
    {
        if (rolle == Qt::FontRole && z.summe)
            return FONT_BOLD();
        return {};
    }
};

// Builds all widgets first, then loads, then connects the boxes. laden() writes to both models,
// the chart, the note and the dealer box, so it can run only once these exist.
JahresDialog::JahresDialog(QWidget* master, const std::vector<int>& jahre, JahresAktionen aktionen)
    : Dialog(master, u"Jahresübersicht"_s, true), aktionen_(std::move(aktionen))
{
    setObjectName(u"jahresuebersicht"_s);
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(0);

    auto* wahl = new QHBoxLayout;
    wahl->setSpacing(4);
    // Adds a label and its box to the top row. The buddy link makes the label's Alt shortcut move
    // the focus to the box.
    const auto auswahl = [&](const QString& text, int zeichen) {
        auto* label = new QLabel(text, inhalt);
        wahl->addWidget(label);
        auto* box = new QComboBox(inhalt);
        box->setFixedWidth(feld_breite(box, zeichen) + 16);
        label->setBuddy(box);
        wahl->addWidget(box);
        wahl->addSpacing(10);
        return box;
    };
    v_jahr = auswahl(u"&Jahr:"_s, 6);
    for (const int j : jahre)
        v_jahr->addItem(QString::number(j), j);
    v_kennzahl = auswahl(u"&Zeigen:"_s, 20);
    for (const KennzahlInfo& k : kennzahlen())
        v_kennzahl->addItem(u8(k.name));
    // Stays empty here; laden() fills it, because the dealers depend on the year.
    v_diagramm = auswahl(u"&Diagramm:"_s, 26);
    wahl->addStretch(1);
    spalte->addLayout(wahl);
    spalte->addSpacing(8);

    // The widths are measured on sample amounts. The year's column gets one digit more and the
    // bold font, since its totals are larger and the sum row is bold.
    const int geld = zellen_breite(FONT(), u"-99.999,99"_s);
    std::vector<int> breiten{190};
    for (int i = 0; i < 12; ++i)
        breiten.push_back(geld);
    breiten.push_back(zellen_breite(FONT_BOLD(), u"-999.999,99"_s));

    tabellen_modell_ = new JahresModell(u"Händler"_s, this);
    const ListenTabelle t = listen_tabelle(inhalt, tabellen_modell_, breiten, {0}, 8, "spalten_jahresuebersicht");
    tabelle = t.ansicht;
    tabelle->setObjectName(u"jahrestabelle"_s);
    spalte->addWidget(t.rahmen, 2);
    spalte->addSpacing(8);

    auto* marge_titel = new QLabel(u"Eigene Marge"_s, inhalt);
    marge_titel->setFont(FONT_BOLD());
    spalte->addWidget(marge_titel);
    spalte->addSpacing(2);
    margen_modell_ = new JahresModell(QString(), this);
    const ListenTabelle m = listen_tabelle(inhalt, margen_modell_, breiten, {0}, 5);
    marge = m.ansicht;
    marge->setObjectName(u"jahresmarge"_s);
    spalte->addWidget(m.rahmen, 0);
    spalte->addSpacing(8);

    diagramm = new JahresDiagramm(inhalt);
    spalte->addWidget(diagramm, 3);
    spalte->addSpacing(4);
    hinweis = new QLabel(inhalt);
    hinweis->setWordWrap(true);
    text_faerben(hinweis, Rolle::AuffaelligHinweis);
    spalte->addWidget(hinweis);
    spalte->addSpacing(8);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->setSpacing(6);
    // The overview is read at the click, so the year loaded last is saved, whichever measure or
    // dealer is on show. Without a callback the button does nothing.
    knoepfe->addWidget(knopf(inhalt, u"Als &Excel speichern…"_s, [this] {
        if (aktionen_.als_excel)
            aktionen_.als_excel(uebersicht_);
    }, {}, 20));
    knoepfe->addWidget(knopf(inhalt, u"Als &PDF speichern…"_s, [this] {
        if (aktionen_.als_pdf)
            aktionen_.als_pdf(uebersicht_);
    }, {}, 18));
    knoepfe->addStretch(1);
    QPushButton* schliessen = knopf(inhalt, u"Schließen"_s, [this] { abbrechen(); }, {}, 10);
    schliessen->setDefault(true);
    knoepfe->addWidget(schliessen);
    spalte->addLayout(knoepfe);
    bei_eingabetaste = [this] { abbrechen(); };
    setFocusProxy(tabelle);

    // Called before the boxes are connected, so that filling them has not already triggered a
    // load; from here on a new year reads again, while measure and dealer only redraw.
    laden();
    connect(v_jahr, &QComboBox::currentIndexChanged, this, [this] { laden(); });
    connect(v_kennzahl, &QComboBox::currentIndexChanged, this, [this] { zeigen_neu(); });
    connect(v_diagramm, &QComboBox::currentIndexChanged, this, [this] { zeigen_neu(); });
}

JahresDialog::~JahresDialog() = default;

void JahresDialog::laden()
{
    // With no years to choose from the box has no data, and an empty overview is shown instead of
    // asking the callback.
    const QVariant jahr = v_jahr->currentData();
    uebersicht_ = jahr.isValid() && aktionen_.uebersicht ? aktionen_.uebersicht(jahr.toInt()) : Jahresuebersicht{};
    // The chart's choice follows the dealer by id where the new year has him.
    const QVariant vorher = v_diagramm->currentData();
    {
        // Without the blocker, clearing and refilling the box would run zeigen_neu() on a
        // half-filled list. The block ends before the single call at the end of this method.
        const QSignalBlocker sperre(v_diagramm);
        v_diagramm->clear();
        // This entry carries no data, and that is how zeigen_neu() recognises the choice of all
        // dealers.
        v_diagramm->addItem(u"Alle Händler (gestapelt)"_s);
        for (const JahresHaendler& h : uebersicht_.haendler)
            v_diagramm->addItem(u8(h.name), QVariant::fromValue<qint64>(h.id));
        // findData() gives -1 when the new year lacks the dealer, and the maximum turns that into
        // entry 0, all dealers. A dealer found at entry 3 stays selected there.
        const int i = vorher.isValid() ? v_diagramm->findData(vorher) : -1;
        v_diagramm->setCurrentIndex(std::max(i, 0));
    }
    QString text;
    // Joins the titles in quotation marks with commas; the note is hidden when there are none.
    for (const std::string& t : uebersicht_.ohne_monat)
        text += (text.isEmpty() ? QString() : u", "_s) + u"„"_s + u8(t) + u"“"_s;
    hinweis->setText(text.isEmpty() ? QString()
                                    : u"Nicht enthalten, da ohne Leistungszeitraum und ohne Monat im Titel: "_s + text);
    hinweis->setVisible(!text.isEmpty());
    zeigen_neu();
}

void JahresDialog::zeigen_neu()
{
    // The box was filled in the order of kennzahlen(), so its index picks the measure directly;
    // -1, no selection, falls back to the first.
    const KennzahlInfo& k = kennzahlen().at(static_cast<std::size_t>(std::max(v_kennzahl->currentIndex(), 0)));
    std::vector<JahresZeile> zeilen;
    for (const JahresHaendler& h : uebersicht_.haendler) {
        JahresZeile z{u8(h.name), {}, false};
        for (std::size_t i = 0; i < 12; ++i)
            z.werte[i] = u8(kennzahl_text(h.monate[i], k.kennzahl));
        // The year's cell is formatted from the dealer's own total, not from the twelve month
        // cells, which are only texts by now.
        z.werte[12] = u8(kennzahl_text(h.summe(), k.kennzahl));
        zeilen.push_back(z);
    }
    // Added even when the year has no dealers, so the table then shows just this row.
    JahresZeile summe{u"Summe"_s, {}, true};
    for (std::size_t i = 0; i < 12; ++i)
        summe.werte[i] = u8(kennzahl_text(uebersicht_.monat_summe(i), k.kennzahl));
    summe.werte[12] = u8(kennzahl_text(uebersicht_.summe(), k.kennzahl));
    zeilen.push_back(summe);
    tabellen_modell_->setzen(std::move(zeilen));

    std::vector<JahresZeile> marge_zeilen;
    const JahresMonat jahr = uebersicht_.jahr_summe();
    for (const MargenInfo& info : margenzeilen()) {
        // Only the Marge row is marked as a sum and so set in bold.
        JahresZeile z{u8(info.name), {}, info.zeile == MargenZeile::Marge};
        for (std::size_t i = 0; i < 12; ++i)
            z.werte[i] = u8(margen_text(uebersicht_.monate[i], info.zeile));
        z.werte[12] = u8(margen_text(jahr, info.zeile));
        marge_zeilen.push_back(z);
    }
    margen_modell_->setzen(std::move(marge_zeilen));

    std::vector<DiagrammReihe> reihen;
    // An invalid value means all dealers, each becoming a series of its own; otherwise the loop
    // skips every id but the chosen one and puts that dealer's name in the title.
    const QVariant gewaehlt = v_diagramm->currentData();
    QString wer = u"alle Händler"_s;
    for (const JahresHaendler& h : uebersicht_.haendler) {
        if (gewaehlt.isValid() && gewaehlt.toLongLong() != h.id)
            continue;
        DiagrammReihe r{u8(h.name), {}};
        // The chart plots the payout whatever measure is chosen for the table.
        for (std::size_t i = 0; i < 12; ++i)
            r.werte[i] = h.monate[i].auszahlung;
        reihen.push_back(r);
        if (gewaehlt.isValid())
            wer = u8(h.name);
    }
    // The year is filled in before the name, so a name that itself contains a place marker such as
    // %1 is not altered by a later replacement.
    diagramm->setzen(std::move(reihen),
                     u"Auszahlung (netto) je Monat %1 – %2"_s.arg(uebersicht_.jahr).arg(wer));
}

} // namespace vardelo::gui
