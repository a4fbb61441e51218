// The two lists of the main window: the refresh that rereads the open settlement, the dealer
// list, the grouped positions table with search and sums, and the selection helpers.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/export/export.hpp"
#include "vardelo/gui/haendler_modell.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/gui/win95/rahmen.hpp"
#include "vardelo/importer/position.hpp"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QHeaderView>
#include <QStyle>
#include <QTimer>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace vardelo::gui {

namespace {


// Turns the session's positions into the two lists of the main window and the sums in its status
// bar. A full refresh rereads the session, rebuilds the sorted pointers in reihenfolge_, then
// fills the dealer list and after it the positions table. That order matters, because the dealer
// list settles which view ansicht names and the table filters by it. The pointers lead into the
// session's own list, so they hold until that list is replaced. The selection helpers at the end
// read the table back for the status bar, the clipboard and the commands.
QString geld(Cent cent)
{
    return u8(fmt(cent));
}

// Whole numbers as the user reads them elsewhere: "100.000".
QString zahl(std::int64_t n)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(static_cast<qlonglong>(n));
}

} // namespace

// Before the search field exists the text is empty, which _tabelle() treats as no search.
QString App::v_suche() const
{
    return _suchfeld ? _suchfeld->text() : QString();
}

const std::vector<Gruppe>& App::_gruppen() const
{
    return pmodell->gruppen();
}

void App::oeffnen(std::int64_t aid)
{
    sitzung_->oeffnen(aid);
    _anzeigen();
}

void App::neu_einlesen()
{
    _aktualisieren();
}

void App::_aktualisieren()
{
    sitzung_->aktualisieren();
    _anzeigen();
}

// Shows what the session holds now without rereading it; oeffnen() and _aktualisieren() bring the
// session up to date first. If a step fails, the exception still reaches the caller, but with an
// empty table.
void App::_anzeigen()
{
    // Until the table is refilled its rows may point into the session's former list: never leave
    // it so.
    try {
        if (const std::optional<AbrechnungZeile>& abrechnung = sitzung_->abrechnung()) {
            rahmen->set_titel(QStringLiteral("Vardelo - [%1]").arg(u8(abrechnung->titel)));
            status->set(QStringLiteral("info"), QStringLiteral(" Abrechnung: %1").arg(u8(abrechnung->titel)));
        } else {
            rahmen->set_titel(QStringLiteral("Vardelo"));
            status->set(QStringLiteral("info"),
                        QStringLiteral(" Keine Abrechnung geöffnet – Datei ▸ Neue Abrechnung oder Import"));
        }
        // What every fill needs, computed once per refresh; the search texts on the first keystroke.
        stand_ = abrechnungsstand(*sitzung_);
        std::unordered_map<std::int64_t, QString> belege;
        for (const auto& [id, g] : stand_.gutschriften)
            belege.emplace(id, u8(g.bezeichnung()));
        pmodell->set_belege(std::move(belege));
        std::unordered_map<std::int64_t, QString> ursprunge;
        for (const auto& [id, u] : sitzung_->ursprunge())
            ursprunge.emplace(id, u8(ursprung_text(u)));
        pmodell->set_ursprunge(std::move(ursprunge));
        // Must be emptied here: _tabelle() compares just the number of texts with the number of
        // positions and would keep stale texts for a new list of the same length.
        suchtexte_.clear();
        reihenfolge_ = sortiert_zeiger(sitzung_->positionen());
        _haendlerliste();
        _tabelle();
    } catch (...) {
        // Both holders of position pointers are emptied, reihenfolge_ and the model, so that a
        // later repaint or search does not follow a pointer into a replaced list.
        reihenfolge_.clear();
        pmodell->fuellen({});
        throw;
    }
}

// Picks the smallest refresh that fits the change. The payout case keeps stand_, suchtexte_ and
// reihenfolge_, so it relies on the positions staying in the same memory and order; a change that
// adds, removes or replaces positions needs Alles.
void App::_anwenden(const Aenderung& aenderung)
{
    switch (aenderung.art) {
    case Aenderung::Art::Nichts:
        return;
    case Aenderung::Art::Auszahlungen:
        // What the full refresh shows besides the lists.
        if (const std::optional<AbrechnungZeile>& abrechnung = sitzung_->abrechnung())
            status->set(QStringLiteral("info"), QStringLiteral(" Abrechnung: %1").arg(u8(abrechnung->titel)));
        _haendlerliste();
        _tabelle();
        return;
    case Aenderung::Art::Alles:
        _aktualisieren();
        return;
    }
}

// Adds up the positions in one pass, builds the rows from the sums and then selects the row of the
// current view. It may change ansicht, so a caller that also refills the table does that
// afterwards.
void App::_haendlerliste()
{
    struct Summe {
        std::int64_t anzahl = 0;
        Cent betrag = 0;
    };
    std::unordered_map<std::int64_t, Summe> je_haendler;
    Summe alle;
    Summe auffaellige;
    std::int64_t ohne_ursprung = 0;
    for (const PositionsZeile& p : sitzung_->positionen()) {
        ohne_ursprung += storno_ohne_ursprung(p);
        Summe& s = je_haendler[p.haendler_id];
        ++s.anzahl;
        s.betrag += p.betrag;
        ++alle.anzahl;
        alle.betrag += p.betrag;
        // Counted in addition to the dealer's own sum, so the row of conspicuous payouts overlaps
        // the other rows and must not be added to them.
        if (auffaellig(p)) {
            ++auffaellige.anzahl;
            auffaellige.betrag += p.betrag;
        }
    }

    // "(Alle Positionen)" shows what the shop pays: the unassigned positions are never exported.
    const auto ohne = je_haendler.find(UNZUGEORDNET);
    // Just the amount leaves out the unassigned positions, the count does not: ten positions worth
    // 500 euros, two of them unassigned and worth 80, show as 10 and 420 euros.
    const Cent nicht_zugeordnet = ohne != je_haendler.end() ? ohne->second.betrag : 0;
    std::vector<HaendlerModell::Zeile> zeilen;
    zeilen.push_back({ALLE, QStringLiteral("(Alle Positionen)"), zahl(alle.anzahl),
                      geld(alle.betrag - nicht_zugeordnet), HaendlerModell::Stil::Fett,
                      QStringLiteral("Auszahlung an Händler: %1\nNicht zugeordnet (wird nicht exportiert): %2\n"
                                     "Alle Positionen zusammen: %3")
                          .arg(geld(alle.betrag - nicht_zugeordnet), geld(nicht_zugeordnet), geld(alle.betrag)),
                      {}});
    bool mit_gutschrift = false;
    // A dealer without positions in this settlement still gets a row, in grey and without count or
    // amount.
    for (const Haendler& h : sitzung_->haendler_liste()) {
        const auto it = je_haendler.find(h.id);
        const QString nummern = u8(stand_.nummern_von(h.id));
        mit_gutschrift = mit_gutschrift || !nummern.isEmpty();
        if (it == je_haendler.end())
            zeilen.push_back({h.id, u8(h.name), {}, {}, HaendlerModell::Stil::Grau, {}, nummern});
        else
            zeilen.push_back({h.id, u8(h.name), zahl(it->second.anzahl), geld(it->second.betrag),
                              HaendlerModell::Stil::Keiner,
                              nummern.isEmpty() ? QString() : QStringLiteral("Abgerechnet: %1").arg(nummern), nummern});
    }
    if (ohne != je_haendler.end())
        zeilen.push_back({UNZUGEORDNET, QStringLiteral("(Nicht zugeordnet)"), zahl(ohne->second.anzahl),
                          geld(ohne->second.betrag), HaendlerModell::Stil::Grau,
                          QStringLiteral("Wird nicht exportiert und an niemanden ausgezahlt."), {}});
    if (auffaellige.anzahl > 0)
        zeilen.push_back({AUFFAELLIG, QStringLiteral("(Auffällige Auszahlungen)"), zahl(auffaellige.anzahl),
                          geld(auffaellige.betrag), HaendlerModell::Stil::Auffaellig,
                          QStringLiteral("Höher als die Provision, mit anderem Vorzeichen oder von Hand auf "
                                         "eine Provision von 0,00 € – bitte vor dem Export prüfen."),
                          {}});
    // The numbers only while the open settlement has any, so that the names keep their room;
    // when they come, the pane grows by their column where the names would be squeezed.
    const bool kommt = mit_gutschrift && htree->isColumnHidden(HaendlerModell::Gutschrift);
    // This call ends the hidden state that kommt was read from, so the two must stay in this
    // order. It also has to come before haendler_raum_geben(), because a hidden column has a width
    // of zero there.
    htree->setColumnHidden(HaendlerModell::Gutschrift, !mit_gutschrift);
    if (kommt)
        haendler_raum_geben();
    // Shown only while there are any, so that the other fields keep their room.
    status->set(QStringLiteral("auffaellig"), _auffaellig_text(auffaellige.anzahl));
    status->feld(QStringLiteral("auffaellig"))->setVisible(auffaellige.anzahl > 0);
    status->set(QStringLiteral("storno"), QStringLiteral(" Stornos ohne Ursprung: %1").arg(zahl(ohne_ursprung)));
    status->feld(QStringLiteral("storno"))->setVisible(ohne_ursprung > 0);

    // The refill's own selection is not the user's choice of a view.
    haendler_fuellen_ = true;
    hmodell->fuellen(std::move(zeilen));
    // The row of the current view can be gone, for instance when the last unassigned position has
    // found a dealer. The view then falls back to ALLE, whose row is pushed unconditionally, so
    // the index below is valid.
    int zeile = hmodell->zeile_von(ansicht);
    if (zeile < 0)
        zeile = hmodell->zeile_von(ALLE);
    ansicht = hmodell->zeilen()[static_cast<std::size_t>(zeile)].id;
    const QModelIndex index = hmodell->index(zeile, 0);
    htree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    htree->scrollTo(index);
    haendler_fuellen_ = false;
    // Every change the lists show may have made or ended a step.
    _schritte_anzeigen();
}

void App::haendler_raum_geben()
{
    // At the start the panes get their sizes only when the window is first shown.
    if (!f_h->isVisible()) {
        // Tried once more from the event loop; if the pane is still not visible then, the attempt
        // is dropped rather than repeated.
        QTimer::singleShot(0, this, [this] {
            if (!_beendet && f_h->isVisible())
                haendler_raum_geben();
        });
        return;
    }
    auto* teiler = qobject_cast<QSplitter*>(f_h->parentWidget());
    if (!teiler || teiler->count() != 2)
        return;
    // Room for most names, the other columns, and around them the list's scrollbar and the
    // frames of list and pane (also before the window is first laid out, at the start).
    QHeaderView* kopf = htree->header();
    // With a scrollbar of 16, frames of 2 and two further columns of 60 pixels each, this gives
    // 130 + 16 + 8 + 16 = 170 and, after the loop, 290.
    int noetig = 130 + htree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, htree) + 4 * htree->frameWidth()
                 + 16;
    for (int spalte = HaendlerModell::Anzahl; spalte < HaendlerModell::SPALTEN; ++spalte)
        noetig += kopf->sectionSize(spalte);
    const QList<int> groessen = teiler->sizes();
    const int mehr = noetig - groessen[0];
    // The pane never shrinks here, and it does not grow at the cost of the other pane's minimum
    // width. If 290 are needed and the panes have 250 and 600, 40 move over and give 290 and 560,
    // provided the right one may be that narrow.
    if (mehr <= 0 || groessen[1] - mehr < f_p->minimumWidth())
        return;
    teiler->setSizes({groessen[0] + mehr, groessen[1] - mehr});
}

void App::_haendler_gewaehlt()
{
    if (haendler_fuellen_)
        return;
    const QModelIndexList gewaehlt = htree->selectionModel()->selectedRows();
    if (gewaehlt.isEmpty())
        return;
    // The id is taken before the editor is saved, since the refill may put another dealer into the
    // same row number.
    const std::int64_t id = hmodell->zeilen()[static_cast<std::size_t>(gewaehlt.front().row())].id;
    if (id == ansicht)
        return;
    // The refill of the new view would drop an open amount editor: it is saved first. Saving
    // refills the dealer list too, so the row the user chose is selected again afterwards.
    if (_edit) {
        _editor_sichern();
        haendler_fuellen_ = true;
        const int zeile = hmodell->zeile_von(id);
        if (zeile >= 0)
            htree->selectionModel()->setCurrentIndex(hmodell->index(zeile, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        haendler_fuellen_ = false;
        // The chosen row vanished through the saving; the view that the refill selected stays.
        if (zeile < 0)
            return;
    }
    ansicht = id;
    _tabelle();
}

// An id above zero opens that dealer; in the unassigned view the command for assigning an
// identifier runs instead.
void App::_haendler_doppelklick()
{
    if (ansicht == UNZUGEORDNET)
        befehl_ausfuehren("kennung_zuordnen_auswahl");
    else if (ansicht > 0)
        haendler(ansicht);
}

// Without any conspicuous payout _haendlerliste() has no such row and resets the view to ALLE, so
// the table is filled after it and shows the same view.
void App::_auffaellige_zeigen()
{
    ansicht = AUFFAELLIG;
    _haendlerliste();
    _tabelle();
    ptree->setFocus(Qt::OtherFocusReason);
}

// The one test of what belongs to a view, shared by _gefiltert() and _tabelle(). The last
// comparison serves dealers and unassigned positions alike, because the latter carry UNZUGEORDNET
// as their dealer id.
bool App::in_ansicht(const PositionsZeile& p) const
{
    if (ansicht == ALLE)
        return true;
    if (ansicht == AUFFAELLIG)
        return auffaellig(p);
    return p.haendler_id == ansicht;
}

// Follows the view but ignores the search text, in the order of reihenfolge_. The pointers are
// good until the next refresh.
std::vector<const PositionsZeile*> App::_gefiltert() const
{
    std::vector<const PositionsZeile*> liste;
    for (const PositionsZeile* p : reihenfolge_)
        if (in_ansicht(*p))
            liste.push_back(p);
    return liste;
}

QString App::_auffaellig_text(std::int64_t anzahl)
{
    if (anzahl == 0)
        return {};
    return anzahl == 1 ? QStringLiteral(" 1 auffällige Auszahlung")
                       : QStringLiteral(" %1 auffällige Auszahlungen").arg(zahl(anzahl));
}

// The label names the same parts as the grouping key in _tabelle(), so a change to one view's key
// needs the matching change here. Empty identifiers and commission types get a placeholder in
// brackets, so that the label does not end in nothing.
QString App::_gruppe_von(const PositionsZeile& p) const
{
    static const QString PUNKT = QStringLiteral(" · ");
    const QString anbieter = u8(anbieter_name(p.anbieter));
    if (ansicht == UNZUGEORDNET)
        return anbieter + QStringLiteral(" · Kennung ") + (p.kennung.empty() ? QStringLiteral("(leer)") : u8(p.kennung));
    if (ansicht == ALLE || ansicht == AUFFAELLIG) {
        const QString name =
            p.haendler_id != UNZUGEORDNET ? sitzung_->name_von(p.haendler_id) : QStringLiteral("(Nicht zugeordnet)");
        return name + PUNKT + (p.provisionsart.empty() ? QStringLiteral("(ohne)") : u8(p.provisionsart));
    }
    return anbieter + PUNKT + (p.provisionsart.empty() ? QStringLiteral("(ohne Provisionsart)") : u8(p.provisionsart));
}

// Refills the table from reihenfolge_ by view, search and grouping, without touching the session.
// Rows, sums, title and status fields come from the same filtered list and therefore agree.
void App::_tabelle()
{
    // An open amount editor goes without saving: its row may not survive the refill.
    if (_edit) {
        QLineEdit* editor = _edit;
        // Reset before hiding: a line edit that loses the focus can emit editingFinished, and a
        // handler must not find this editor still open. The deletion is deferred because the call
        // may come from one of the editor's own signals.
        _edit = nullptr;
        editor->hide();
        editor->deleteLater();
    }
    // Which groups were open, and whether the table was empty, so the refill can restore them.
    const bool war_leer = pmodell->rowCount() == 0;
    std::unordered_set<int> offen;
    for (int i = 0; i < pmodell->rowCount(); ++i)
        if (ptree->isExpanded(pmodell->gruppen_index(i)))
            offen.insert(i);

    // The positions of the chosen view that match the search.
    const std::vector<PositionsZeile>& positionen = sitzung_->positionen();
    const std::string suche = v_suche().trimmed().toLower().toStdString();
    // Built at the first search after a refresh and reused for the following keystrokes. The texts
    // stand in the order of the session's list, not in that of reihenfolge_.
    if (!suche.empty() && suchtexte_.size() != positionen.size()) {
        suchtexte_.clear();
        suchtexte_.reserve(positionen.size());
        for (const PositionsZeile& p : positionen)
            suchtexte_.push_back(suchtext(p));
    }
    std::vector<const PositionsZeile*> gezeigt;
    gezeigt.reserve(ansicht == ALLE ? reihenfolge_.size() : 0);
    for (const PositionsZeile* p : reihenfolge_) {
        if (!in_ansicht(*p))
            continue;
        // The distance from the start of the list is the position's index there: if the first
        // sorted pointer leads to element 7, its text is suchtexte_[7]. This works only while the
        // pointers belong to this very list.
        if (!suche.empty()
            && suchtexte_[static_cast<std::size_t>(p - positionen.data())].find(suche) == std::string::npos)
            continue;
        gezeigt.push_back(p);
    }

    // Groups in label order; the positions keep the export order unless the user sorted them.
    const std::int64_t sicht = ansicht;
    std::vector<Gruppe> gruppen = gruppieren(
        gezeigt,
        [sicht](const PositionsZeile& p) {
            // Parts a view does not group by stay at a fixed value. In the view of all positions
            // the provider is left out, so one dealer's positions of the same commission type
            // share a group even when they come from two providers.
            if (sicht == UNZUGEORDNET)
                return GruppenSchluessel{0, p.anbieter, p.kennung};
            if (sicht == ALLE || sicht == AUFFAELLIG)
                return GruppenSchluessel{p.haendler_id, {}, p.provisionsart};
            return GruppenSchluessel{0, p.anbieter, p.provisionsart};
        },
        [this](const PositionsZeile& p) { return _gruppe_von(p); });
    // A negative column means that the user has not sorted.
    if (_sortiert_nach >= 0)
        innerhalb_sortieren(gruppen, _sortiert_nach, _sortierrichtung);
    Cent provision = 0;
    Cent auszahlung = 0;
    Cent an_haendler = 0;
    for (const Gruppe& g : gruppen) {
        provision += g.provision;
        auszahlung += g.auszahlung;
    }
    // Needs the single positions, as the group sums include unassigned ones: payouts of 30 and 20
    // to dealers and 10 unassigned give 60 above and 50 here.
    for (const PositionsZeile* p : gezeigt)
        if (p->haendler_id != UNZUGEORDNET)
            an_haendler += p->betrag;
    // A search opens the groups so that no hit stays hidden, and a first fill has no earlier state
    // to restore.
    const bool alle_auf = war_leer || !suche.empty();
    pmodell->fuellen(std::move(gruppen));
    if (alle_auf) {
        ptree->expandAll();
    } else {
        // The open groups are remembered by row number, and the new content may have fewer groups
        // than the old one.
        for (const int i : offen)
            if (i < pmodell->rowCount())
                ptree->expand(pmodell->gruppen_index(i));
    }

    // Pane title and the sums of what is shown.
    QString name = QStringLiteral("Alle Positionen");
    if (ansicht == UNZUGEORDNET) {
        name = QStringLiteral("Nicht zugeordnet");
    } else if (ansicht == AUFFAELLIG) {
        name = QStringLiteral("Auffällige Auszahlungen");
    } else if (ansicht != ALLE) {
        name = sitzung_->name_von(ansicht);
    }
    f_p->set_titel(QStringLiteral("Positionen – %1").arg(name));
    status->set(QStringLiteral("pos"), QStringLiteral(" %1 Positionen").arg(zahl(static_cast<std::int64_t>(gezeigt.size()))));
    status->set(QStringLiteral("orig"), QStringLiteral(" Provision: %1").arg(geld(provision)));
    status->set(QStringLiteral("ausz"), QStringLiteral(" Auszahlung: %1").arg(geld(auszahlung)));
    status->set(QStringLiteral("haendler"), QStringLiteral(" Auszahlung an Händler: %1").arg(geld(an_haendler)));
    geldspalten_anpassen();
}

// Resolves the selected rows to positions; a selected group stands for all positions in it. The
// optional flag tells the caller whether a group row was among them. The returned pointers do not
// outlast the next refresh.
std::vector<const PositionsZeile*> App::ausgewaehlte_positionen(bool* mit_gruppe) const
{
    QModelIndexList zeilen = ptree->selectionModel()->selectedRows();
    // The table's order: a group row before its positions, groups in their order.
    const auto ort = [this](const QModelIndex& i) {
        // The -1 puts a group row ahead of its positions, so (2, -1) comes before (2, 0) and that
        // before (3, -1). The sort is needed because selectedRows() promises no table order.
        return std::pair{pmodell->gruppe(i), pmodell->ist_gruppe(i) ? -1 : i.row()};
    };
    std::sort(zeilen.begin(), zeilen.end(), [&](const QModelIndex& a, const QModelIndex& b) { return ort(a) < ort(b); });
    std::vector<const PositionsZeile*> liste;
    // A position can be selected both by itself and through its group; it is taken once, or the
    // sums would count it twice.
    std::unordered_set<std::int64_t> gesehen;
    bool gruppe = false;
    for (const QModelIndex& i : zeilen) {
        if (pmodell->ist_gruppe(i)) {
            gruppe = true;
            for (const PositionsZeile* p : pmodell->gruppen()[static_cast<std::size_t>(i.row())].positionen)
                if (gesehen.insert(p->id).second)
                    liste.push_back(p);
        } else if (const PositionsZeile* p = pmodell->position(i); p && gesehen.insert(p->id).second) {
            liste.push_back(p);
        }
    }
    if (mit_gruppe)
        *mit_gruppe = gruppe;
    return liste;
}

// Plain ids stay usable when a command refreshes the list, which the pointers do not.
std::vector<std::int64_t> App::_ausgewaehlte_pids() const
{
    std::vector<std::int64_t> ids;
    for (const PositionsZeile* p : ausgewaehlte_positionen())
        ids.push_back(p->id);
    return ids;
}

// Replaces the table's sums by those of the selection, using the same four status fields. An empty
// selection or a single position without its group changes nothing here.
void App::_status_auswahl()
{
    bool mit_gruppe = false;
    const std::vector<const PositionsZeile*> auswahl = ausgewaehlte_positionen(&mit_gruppe);
    if (auswahl.size() > 1 || (!auswahl.empty() && mit_gruppe)) {
        Cent provision = 0;
        Cent auszahlung = 0;
        Cent an_haendler = 0;
        for (const PositionsZeile* p : auswahl) {
            provision += p->betrag_orig;
            auszahlung += p->betrag;
            if (p->haendler_id != UNZUGEORDNET)
                an_haendler += p->betrag;
        }
        status->set(QStringLiteral("pos"), QStringLiteral(" %1 ausgewählt").arg(zahl(static_cast<std::int64_t>(auswahl.size()))));
        status->set(QStringLiteral("orig"), QStringLiteral(" Provision: %1").arg(geld(provision)));
        status->set(QStringLiteral("ausz"), QStringLiteral(" Auszahlung: %1").arg(geld(auszahlung)));
        status->set(QStringLiteral("haendler"), QStringLiteral(" Auszahlung an Händler: %1").arg(geld(an_haendler)));
    }
}

void App::_klappen(bool auf)
{
    if (auf)
        ptree->expandAll();
    else
        ptree->collapseAll();
}

// With frage_neu unset this is a mere test; otherwise the result of neu() decides whether the
// caller may go on.
bool App::_brauche_abrechnung(bool frage_neu)
{
    if (sitzung_->aid())
        return true;
    return frage_neu && neu();
}

QString App::_auswahl_als_text() const
{
    // Tab-separated with the table's columns; amounts without the euro sign, so that a German
    // spreadsheet reads them as numbers.
    QStringList zeilen;
    QStringList kopf;
    for (int s = 0; s < PositionenModell::SPALTEN; ++s)
        kopf << pmodell->headerData(s, Qt::Horizontal).toString();
    zeilen << kopf.join(u'\t');
    for (const PositionsZeile* p : ausgewaehlte_positionen()) {
        // Looked up by id, because a position that came in through its group has no selected row
        // of its own.
        const QModelIndex zeile = pmodell->positions_index(p->id);
        QStringList felder;
        // The amounts come from the position itself and the other columns from the model's text. A
        // tab within a text would push the following fields one column to the right, hence the
        // blank.
        for (int s = 0; s < PositionenModell::SPALTEN; ++s) {
            if (s == PositionenModell::Provision)
                felder << u8(fmt(p->betrag_orig, false));
            else if (s == PositionenModell::Auszahlung)
                felder << u8(fmt(p->betrag, false));
            else
                felder << pmodell->data(zeile.siblingAtColumn(s)).toString().replace(u'\t', u' ');
        }
        zeilen << felder.join(u'\t');
    }
    return zeilen.join(u'\n') + u'\n';
}

// Without a selection the clipboard keeps its content instead of receiving a lone header line.
void App::tabelle_kopieren() const
{
    if (ausgewaehlte_positionen().empty())
        return;
    QApplication::clipboard()->setText(_auswahl_als_text());
}

} // namespace vardelo::gui
