// Column widths of the two lists: every column can be dragged and fitted (a double click on
// its header border), the widths are remembered per table in the settings, the money and "%"
// columns are never narrower than their widest text in the font in use, and a cell that is still
// cut shows its whole text as a tooltip.
#include "vardelo/gui/app/app.hpp"

#include "vardelo/gui/gruppen_delegate.hpp"
#include "vardelo/gui/haendler_modell.hpp"
#include "vardelo/gui/positionen_modell.hpp"

#include <QHeaderView>
#include <QLineEdit>
#include <QHelpEvent>
#include <QSignalBlocker>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vardelo::gui {

namespace {

// The settings key of a table's widths.
const char* schluessel(const QTreeView* baum, const QTreeView* ptree)
{
    return baum == ptree ? "spalten_positionen" : "spalten_haendler";
}

// Widens a column to at least `noetig`; never narrows it.
bool mindestens(QHeaderView* kopf, int spalte, int noetig)
{
    if (kopf->sectionSize(spalte) >= noetig)
        return false;
    kopf->resizeSection(spalte, noetig);
    return true;
}

} // namespace

void App::spalten_wiederherstellen()
{
    for (QTreeView* baum : {ptree, htree}) {
        const auto it = settings.find(schluessel(baum, ptree));
        if (it == settings.end() || !it->is_array())
            continue;
        QHeaderView* kopf = baum->header();
        // A list of another length or with odd values (a hand-edited file) is ignored whole.
        if (static_cast<int>(it->size()) != kopf->count())
            continue;
        std::vector<int> breiten;
        for (const auto& wert : *it)
            if (wert.is_number_integer() && wert.get<int>() >= 20 && wert.get<int>() <= 4000)
                breiten.push_back(wert.get<int>());
        if (static_cast<int>(breiten.size()) != kopf->count())
            continue;
        for (int i = 0; i < kopf->count(); ++i)
            kopf->resizeSection(i, breiten[static_cast<std::size_t>(i)]);
    }
}

void App::spalten_merken()
{
    for (QTreeView* baum : {ptree, htree}) {
        nlohmann::ordered_json breiten = nlohmann::ordered_json::array();
        // A column that gave way for a narrow window is stored as the user wants it, a hidden one
        // (the dealers' Gutschrift numbers) as it comes back when shown.
        QHeaderView* kopf = baum->header();
        for (int i = 0; i < kopf->count(); ++i) {
            const auto wunsch = _wunschbreite.find(i);
            const bool versteckt = kopf->isSectionHidden(i);
            if (versteckt)
                kopf->setSectionHidden(i, false);
            breiten.push_back(baum == ptree && wunsch != _wunschbreite.end() ? wunsch->second : kopf->sectionSize(i));
            if (versteckt)
                kopf->setSectionHidden(i, true);
        }
        settings[schluessel(baum, ptree)] = breiten;
    }
}

void App::ptabelle_verteilen()
{
    struct Nachgebend {
        int spalte;
        int minimum;
    };
    static constexpr Nachgebend NACHGEBEND[] = {{PositionenModell::Zeitraum, 30}, {PositionenModell::Kennung, 30},
                                                {PositionenModell::Rufnummer, 30}, {PositionenModell::Datum, 30}};
    static const std::vector<FlexSpalte> FLEX = {{PositionenModell::Kunde, 0.6, 140}, {PositionenModell::Tarif, 0.4, 80}};
    QHeaderView* kopf = ptree->header();
    // The room the view gives its columns (a little air keeps the horizontal scrollbar away).
    const int verfuegbar = ptree->viewport()->width() - 4;
    if (verfuegbar < 50)
        return;
    _verteilen_laeuft = true;
    for (const Nachgebend& n : NACHGEBEND)
        kopf->resizeSection(n.spalte, _wunschbreite[n.spalte]);
    int fest = 0;
    for (int spalte = 0; spalte < kopf->count(); ++spalte)
        if (spalte != PositionenModell::Kunde && spalte != PositionenModell::Tarif && !kopf->isSectionHidden(spalte))
            fest += kopf->sectionSize(spalte);
    // The flexible columns share by proportion: their room is enough once the column whose
    // minimum is the largest part of its share reaches that minimum.
    int flex_noetig = 0;
    for (const FlexSpalte& f : FLEX)
        flex_noetig = std::max(flex_noetig, static_cast<int>(std::ceil(f.minimum * (FLEX[0].anteil + FLEX[1].anteil) / f.anteil)));
    int mangel = fest + flex_noetig - verfuegbar;
    for (const Nachgebend& n : NACHGEBEND) {
        if (mangel <= 0)
            break;
        const int nimm = std::min(mangel, kopf->sectionSize(n.spalte) - n.minimum);
        if (nimm <= 0)
            continue;
        kopf->resizeSection(n.spalte, kopf->sectionSize(n.spalte) - nimm);
        fest -= nimm;
        mangel -= nimm;
    }
    const std::vector<int> breiten = flex_breiten(verfuegbar, fest, FLEX);
    for (std::size_t i = 0; i < FLEX.size(); ++i)
        kopf->resizeSection(FLEX[i].spalte, breiten[i]);
    _verteilen_laeuft = false;
}

void App::sortieren(int spalte, Qt::SortOrder richtung)
{
    std::vector<Gruppe> probe;
    if (spalte >= 0 && !innerhalb_sortieren(probe, spalte, richtung)) {
        // A column that does not sort keeps the indicator where it was.
        const QSignalBlocker sperre(ptree->header());
        ptree->header()->setSortIndicator(_sortiert_nach, _sortierrichtung);
        return;
    }
    if (_edit)
        _editor_sichern();
    _sortiert_nach = spalte;
    _sortierrichtung = richtung;
    // The same rows stay selected wherever they move.
    const QStringList auswahl = _auswahl_info().zeilen;
    _tabelle();
    _auswahl_wiederherstellen(auswahl);
}

void App::geldspalten_anpassen()
{
    // The widest text of a money column is that of the amount with the most digits, of either
    // sign; group sums are bold.
    const QFont normal = ptree->font();
    const QFont fett = FONT_BOLD();
    QHeaderView* kopf = ptree->header();
    Cent groesste = 0;
    Cent kleinste = 0;
    bool manuell = false;
    std::vector<double> prozente;  // the few distinct percentages shown
    for (const Gruppe& g : pmodell->gruppen()) {
        for (const PositionsZeile* p : g.positionen) {
            groesste = std::max({groesste, p->betrag, p->betrag_orig});
            kleinste = std::min({kleinste, p->betrag, p->betrag_orig});
            if (p->manuell == Manuell::Betrag)
                manuell = true;
            else if (p->prozent && std::find(prozente.begin(), prozente.end(), *p->prozent) == prozente.end())
                prozente.push_back(*p->prozent);
        }
    }
    const auto geld = [](Cent c) { return QString::fromStdString(fmt(c)); };
    int betrag = std::max(zellen_breite(normal, geld(groesste)), zellen_breite(normal, geld(kleinste)));
    int prozent = manuell ? zellen_breite(normal, QStringLiteral("manuell")) : 0;
    for (const double p : prozente)
        prozent = std::max(prozent, zellen_breite(normal, QString::fromStdString(fmt_percent(p))));
    int provision = betrag;
    int auszahlung = betrag;
    for (const Gruppe& g : pmodell->gruppen()) {
        provision = std::max(provision, zellen_breite(fett, geld(g.provision)));
        auszahlung = std::max(auszahlung, zellen_breite(fett, geld(g.auszahlung)));
        prozent = std::max(prozent, zellen_breite(fett, g.prozent));
    }
    // The headings as well.
    const QFont kopf_schrift = kopf->font();
    for (const auto& [spalte, noetig] : {std::pair{int(PositionenModell::Provision), provision},
                                         std::pair{int(PositionenModell::Prozent), prozent},
                                         std::pair{int(PositionenModell::Auszahlung), auszahlung}}) {
        const QString titel = pmodell->headerData(spalte, Qt::Horizontal).toString();
        mindestens(kopf, spalte, std::max(noetig, zellen_breite(kopf_schrift, titel)));
    }
    if (ptabelle_anpassen_)
        ptabelle_anpassen_();

    // The dealer list: its sums are few.
    QHeaderView* hkopf = htree->header();
    int summe = zellen_breite(hkopf->font(), hmodell->headerData(HaendlerModell::Summe, Qt::Horizontal).toString());
    for (const HaendlerModell::Zeile& z : hmodell->zeilen())
        summe = std::max(summe, zellen_breite(z.stil == HaendlerModell::Stil::Fett ? fett : htree->font(), z.summe));
    mindestens(hkopf, HaendlerModell::Summe, summe);
    if (htabelle_anpassen_)
        htabelle_anpassen_();
}

bool App::abgeschnitten_zeigen(QTreeView* baum, QEvent* ereignis)
{
    auto* hilfe = static_cast<QHelpEvent*>(ereignis);
    const QModelIndex index = baum->indexAt(hilfe->pos());
    if (!index.isValid()) {
        QToolTip::hideText();
        return true;
    }
    QString text = index.data(Qt::DisplayRole).toString();
    QString tipp = index.data(Qt::ToolTipRole).toString();
    const QVariant schrift = index.data(Qt::FontRole);
    QRect zelle = baum->visualRect(index);
    // A group's label runs on across the empty cells of its row.
    if (baum == ptree && pmodell->ist_gruppe(index) && index.column() < PositionenModell::Provision) {
        text = index.siblingAtColumn(PositionenModell::Kunde).data().toString();
        zelle = gruppen_spanne(ptree, index);
    }
    // A cut cell shows its whole text, above what the cell says of itself.
    if (zellen_breite(schrift.isValid() ? schrift.value<QFont>() : baum->font(), text) > zelle.width() + ZELLRAND / 2)
        tipp = tipp.isEmpty() ? text : text + u'\n' + tipp;
    if (tipp.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(hilfe->globalPos(), tipp, baum->viewport(), zelle);
    return true;
}

} // namespace vardelo::gui
