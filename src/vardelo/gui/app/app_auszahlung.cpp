// Payout and assignment commands: dealer management and identifier assignment, percent, back to
// the rule, recompute, the inline amount editor and its input box, zero payout, fixed and
// automatic assignment, and the table's double click and context menu that lead to them.
//
// Every command acts on the table's selection (a group row stands for the positions shown under
// it), leaves the store's work to the session and shows what the session returns. Code after a
// dialog or menu takes nothing from before it for granted: the table may have been refilled
// meanwhile.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/app/befehle.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/haendler_dialog.hpp"
#include "vardelo/gui/dialogs/haendler_waehlen.hpp"
#include "vardelo/gui/dialogs/kennung_zuordnen.hpp"
#include "vardelo/gui/dialogs/prozent_dialog.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/gui/win95/rahmen.hpp"
#include "vardelo/sitzung/gutschriften.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

namespace vardelo::gui {

namespace {


const QString EDITOR_STIL = zellen_editor_stil(false);
const QString EDITOR_STIL_FEHLER = zellen_editor_stil(true);

// The inline amount editor over one "Auszahlung" cell. Its keys are its own: they never reach
// the table (whose Return would open the editor again) or the window.
class BetragEditor : public QLineEdit {
public:
    // weiter: 0 stay, +1 next row, -1 previous row.
    std::function<void(int weiter)> speichern;
    std::function<void()> abbrechen;
    std::function<void()> fokus_verloren;

    explicit BetragEditor(QWidget* eltern) : QLineEdit(eltern) {}

protected:
    bool event(QEvent* ereignis) override
    {
        // Before any shortcut and before Tab moves the focus.
        if (ereignis->type() == QEvent::ShortcutOverride || ereignis->type() == QEvent::KeyPress) {
            const int weiter = richtung(static_cast<QKeyEvent*>(ereignis)->key());
            if (weiter == KEINE)
                return QLineEdit::event(ereignis);
            ereignis->accept();
            if (ereignis->type() == QEvent::KeyPress) {
                if (weiter == ABBRUCH)
                    abbrechen();
                else
                    speichern(weiter);
            }
            return true;
        }
        return QLineEdit::event(ereignis);
    }
    void focusOutEvent(QFocusEvent* ereignis) override
    {
        QLineEdit::focusOutEvent(ereignis);
        fokus_verloren();
    }

private:
    static constexpr int KEINE = 99;
    static constexpr int ABBRUCH = 98;
    static int richtung(int taste)
    {
        switch (taste) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2:  // the key that opened it closes it, saved: never a second editor over it
            return 0;
        case Qt::Key_Tab:
        case Qt::Key_Down:
            return 1;
        case Qt::Key_Up:
            return -1;
        case Qt::Key_Escape:
            return ABBRUCH;
        default:
            return KEINE;
        }
    }
};

// Removes an editor without saving; the caller has cleared `_edit` before, so that the focus
// loss of hiding it saves nothing.
void editor_entsorgen(QLineEdit* editor)
{
    editor->hide();
    editor->deleteLater();
}

} // namespace

// ---- Dealers and identifiers ------------------------------------------------------------------

void App::haendler(std::optional<std::int64_t> hid, std::optional<Kennung> neue_kennung)
{
    QPointer<HaendlerDialog> dialog = new HaendlerDialog(root, sitzung_->db(), hid, std::move(neue_kennung));
    dialog->zeigen();
    const bool geaendert = dialog && dialog->geaendert();
    delete dialog.data();
    if (_schliesst || !geaendert)
        return;
    _nach_haendler_aenderung();
}

void App::_nach_haendler_aenderung()
{
    // New identifiers and rules reach the positions not set by hand.
    std::int64_t n = 0;
    if (sitzung_->aid()) {
        const Sanduhr sanduhr;
        n = sitzung_->nach_haendler_aenderung().anzahl;
    }
    nach_neuberechnung(n);
}

void App::nach_neuberechnung(std::int64_t n)
{
    {
        const Sanduhr sanduhr;
        _aktualisieren();
    }
    // Until the next refresh.
    if (n > 0)
        status->set(QStringLiteral("info"), QStringLiteral(" %1 Position(en) nach neuen Händler-Regeln berechnet").arg(n));
}

void App::kennung_zuordnen(const std::string& anbieter, const std::string& kennung)
{
    // Given to an existing dealer, the identifier and the recomputation it causes are one step,
    // stored in one transaction when the dialog confirms; the window reads the settlement again
    // once the dialog has gone.
    std::int64_t n = 0;
    const auto speichern = [this, &n](std::int64_t hid, const Kennung& k) { n = sitzung_->kennung_geben(hid, k).anzahl; };
    QPointer<KennungZuordnen> dialog = new KennungZuordnen(root, sitzung_->db(), anbieter, kennung, speichern);
    dialog->zeigen();
    const std::optional<KennungZiel> ziel = dialog ? dialog->ziel() : std::nullopt;
    delete dialog.data();
    if (_schliesst || !ziel)
        return;
    if (ziel->art == KennungZiel::Art::Neu)
        haendler(std::nullopt, Kennung{anbieter, kennung});
    else
        nach_neuberechnung(n); // stored and recomputed already
}

void App::kennung_zuordnen_auswahl()
{
    const QString titel = QStringLiteral("Kennung zuordnen");
    const std::vector<const PositionsZeile*> auswahl = ausgewaehlte_positionen();
    if (auswahl.empty()) {
        info(root, titel, QStringLiteral("Bitte zuerst eine Position oder Gruppe auswählen."));
        return;
    }
    const PositionsZeile p = *auswahl.front();
    // A settled position keeps the dealer it was settled for, whatever its identifier says.
    abgerechnete_ablehnen(*sitzung_, {p.id});
    // Whatever made it his: identifier, capitals rule or fixed assignment.
    if (p.haendler_id != UNZUGEORDNET) {
        info(root, titel,
             QStringLiteral("Die Kennung %1 gehört bereits zu „%2“.").arg(u8(p.kennung), sitzung_->name_von(p.haendler_id)));
        return;
    }
    // An empty identifier cannot be given to anybody: the store would drop it and the
    // positions would stay where they are.
    if (p.kennung.empty()) {
        info(root, titel,
             QStringLiteral("Diese Position hat keine Kennung, die einem Händler zugeordnet werden kann.\n\n"
                            "Mit „Händler zuweisen…“ lässt sie sich fest einem Händler zuweisen."));
        return;
    }
    kennung_zuordnen(p.anbieter, p.kennung);
}

// ---- Selection --------------------------------------------------------------------------------

App::Auswahl App::_auswahl_info() const
{
    Auswahl a;
    QModelIndexList zeilen = ptree->selectionModel()->selectedRows();
    const auto ort = [this](const QModelIndex& i) {
        return std::pair{pmodell->gruppe(i), pmodell->ist_gruppe(i) ? -1 : i.row()};
    };
    std::sort(zeilen.begin(), zeilen.end(), [&](const QModelIndex& x, const QModelIndex& y) { return ort(x) < ort(y); });
    for (const QModelIndex& i : zeilen)
        a.zeilen << i.data(PositionenModell::KennungRolle).toString();
    a.positionen = ausgewaehlte_positionen();
    a.pids.reserve(a.positionen.size());
    for (const PositionsZeile* p : a.positionen)
        a.pids.push_back(p->id);
    // The records point into `positionen`, which is in the settlement's order.
    std::sort(a.positionen.begin(), a.positionen.end());
    return a;
}

QModelIndex App::zeile_von(const QString& iid) const
{
    bool zahl = false;
    const qlonglong nummer = iid.mid(1).toLongLong(&zahl);
    if (!zahl)
        return {};
    if (iid.startsWith(u'g'))
        return nummer >= 0 && nummer < pmodell->rowCount() ? pmodell->gruppen_index(static_cast<int>(nummer)) : QModelIndex();
    if (iid.startsWith(u'p'))
        return pmodell->positions_index(nummer);
    return {};
}

void App::_auswahl_wiederherstellen(const QStringList& zeilen)
{
    // A group row identifier denotes the group now at that place.
    QItemSelection auswahl;
    QModelIndex erste;
    for (const QString& iid : zeilen) {
        const QModelIndex i = zeile_von(iid);
        if (!i.isValid())
            continue;
        auswahl.select(i, i);
        if (!erste.isValid())
            erste = i;
    }
    if (!erste.isValid())
        return;
    ptree->selectionModel()->select(auswahl, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ptree->selectionModel()->setCurrentIndex(erste, QItemSelectionModel::NoUpdate);
    ptree->scrollTo(erste);
}

// ---- Percent, rule, recompute, zero -------------------------------------------------------------

void App::prozent()
{
    const Auswahl auswahl = _auswahl_info();
    if (auswahl.positionen.empty()) {
        info(root, QStringLiteral("Auszahlung"),
             QStringLiteral("Bitte zuerst eine Provisionsart (Gruppe) oder einzelne Positionen in der Liste auswählen."));
        return;
    }
    // Refused before the user fills in the dialog, as the store would refuse it after.
    abgerechnete_ablehnen(*sitzung_, auswahl.pids);
    // The one dealer and the one commission type of all, if there are such.
    const PositionsZeile& erste = *auswahl.positionen.front();
    bool ein_haendler = true;
    bool eine_art = true;
    Cent summe = 0;
    // The proposal: typed amounts carry no percentage and do not count; a percentage the user
    // chose does.
    std::optional<double> vorschlag;
    bool verschiedene = false;
    for (const PositionsZeile* p : auswahl.positionen) {
        ein_haendler = ein_haendler && p->haendler_id == erste.haendler_id;
        eine_art = eine_art && p->provisionsart == erste.provisionsart;
        summe += p->betrag_orig;
        if (p->manuell == Manuell::Betrag || !p->prozent)
            continue;
        if (!vorschlag)
            vorschlag = p->prozent;
        else if (*vorschlag != *p->prozent)
            verschiedene = true;
    }
    const std::int64_t hid = erste.haendler_id;
    const std::string art = erste.provisionsart;
    std::string haendler_text = "(mehrere)";
    if (ein_haendler && hid == UNZUGEORDNET)
        haendler_text = "(Nicht zugeordnet)";
    else if (ein_haendler)
        haendler_text = sitzung_->name_von(hid).toStdString();
    // A single position is no commission type of its own.
    const bool eine_gruppe = auswahl.zeilen.size() == 1 && auswahl.zeilen.front().startsWith(u'g');
    const std::optional<std::string> art_text =
        eine_art && (eine_gruppe || auswahl.positionen.size() > 1) ? std::optional(art) : std::nullopt;
    const bool regel_moeglich = ein_haendler && hid > 0 && art_text.has_value();

    // What the dialog's answer applies to is fixed now; the table may be refilled meanwhile.
    const std::optional<std::int64_t> abrechnung = sitzung_->aid();
    QPointer<ProzentDialog> dialog =
        new ProzentDialog(root, haendler_text, art_text, static_cast<std::int64_t>(auswahl.positionen.size()), summe,
                          vorschlag && !verschiedene ? *vorschlag : 100.0, regel_moeglich);
    dialog->zeigen();
    const std::optional<ProzentWahl> wahl = dialog ? dialog->wahl() : std::nullopt;
    delete dialog.data();
    if (!wahl || _schliesst || sitzung_->aid() != abrechnung)
        return;

    const Sanduhr sanduhr;
    // Remembered as the rule, the positions follow the rule from now on; otherwise the
    // percentage is the user's decision for exactly these positions.
    const std::optional<Regel> regel =
        wahl->als_regel && regel_moeglich ? std::optional(Regel{hid, art}) : std::nullopt;
    const Aenderung aenderung = sitzung_->prozent_setzen(auswahl.pids, wahl->prozent, wahl->auch_manuelle, regel);
    _anwenden(aenderung);
    _auswahl_wiederherstellen(auswahl.zeilen);
    // Left alone without a word, the user would take them for changed: when nothing changed at
    // all he is told why, otherwise the status line names how many kept their own payout.
    if (aenderung.behalten > 0) {
        if (aenderung.anzahl == 0)
            info(root, QStringLiteral("Auszahlung"),
                 QStringLiteral("Die Auszahlung der ausgewählten Position(en) wurde von Hand festgelegt und "
                                "bleibt unverändert.\n\nZum Ändern „Auch von Hand geänderte Beträge "
                                "überschreiben“ ankreuzen."));
        else
            status->set(QStringLiteral("info"),
                        QStringLiteral(" %1 von Hand festgelegte Position(en) behalten").arg(aenderung.behalten));
    }
}

void App::zuruecksetzen()
{
    const Auswahl auswahl = _auswahl_info();
    if (auswahl.positionen.empty())
        return;
    const Sanduhr sanduhr;
    _anwenden(sitzung_->auf_regel(auswahl.pids));
    _auswahl_wiederherstellen(auswahl.zeilen);
}

void App::neu_berechnen()
{
    if (!sitzung_->aid())
        return;
    const std::optional<std::int64_t> abrechnung = sitzung_->aid();
    // Settled positions keep their payouts; when nothing else is left the command is refused.
    std::vector<std::int64_t> abgerechnete;
    for (const PositionsZeile& p : sitzung_->positionen())
        if (p.abgerechnet())
            abgerechnete.push_back(p.id);
    if (!abgerechnete.empty() && abgerechnete.size() == sitzung_->positionen().size())
        abgerechnete_ablehnen(*sitzung_, abgerechnete);
    // Every decision of the user counts: typed amounts, zero payouts, chosen percentages; not on
    // settled positions, which keep theirs in any case.
    const auto von_hand = std::count_if(sitzung_->positionen().begin(), sitzung_->positionen().end(),
                                        [](const PositionsZeile& p) { return p.von_hand() && !p.abgerechnet(); });
    bool auch_manuelle = false;
    if (von_hand > 0) {
        auch_manuelle = frage(root, QStringLiteral("Neu berechnen"),
                              QStringLiteral("%1 Position(en) wurden von Hand geändert.\n\n"
                                             "Sollen diese ebenfalls nach den Händler-Regeln neu berechnet werden?")
                                  .arg(von_hand),
                              QStringLiteral("Ja, alle"), QStringLiteral("Nein, behalten"), false);
        if (_schliesst || sitzung_->aid() != abrechnung)
            return;
    }
    std::int64_t n = 0;
    {
        const Sanduhr sanduhr;
        const Aenderung aenderung = sitzung_->neu_berechnen(auch_manuelle);
        n = aenderung.anzahl;
        _anwenden(aenderung);
    }
    QString text = QStringLiteral("%1 Position(en) wurden neu berechnet.").arg(n);
    if (!abgerechnete.empty()) {
        QStringList belege;
        for (const auto& [id, g] : stand_.gutschriften)
            belege << u8(g.art == DokumentArt::Gutschrift ? g.nummer : g.bezeichnung());
        text += QStringLiteral("\n\n%1 Position(en) sind mit %2 abgerechnet und bleiben unverändert. Zum Ändern die "
                               "Gutschrift zuerst stornieren.")
                    .arg(abgerechnete.size())
                    .arg(belege.join(QStringLiteral(", ")));
    }
    info(root, QStringLiteral("Neu berechnen"), text);
}

void App::_null()
{
    const Auswahl auswahl = _auswahl_info();
    if (auswahl.pids.empty())
        return;
    const Sanduhr sanduhr;
    _anwenden(sitzung_->null_setzen(auswahl.pids));
    _auswahl_wiederherstellen(auswahl.zeilen);
}

// ---- Fixed and automatic assignment -----------------------------------------------------------

void App::haendler_zuweisen(bool automatisch)
{
    const std::vector<std::int64_t> pids = _ausgewaehlte_pids();
    if (pids.empty()) {
        info(root, QStringLiteral("Händler zuweisen"), QStringLiteral("Bitte zuerst Positionen oder eine Gruppe auswählen."));
        return;
    }
    abgerechnete_ablehnen(*sitzung_, pids);
    // Automatic: no fixed dealer any more.
    std::optional<std::int64_t> ziel;
    if (!automatisch) {
        const std::optional<std::int64_t> abrechnung = sitzung_->aid();
        QPointer<HaendlerWaehlen> dialog =
            new HaendlerWaehlen(root, sitzung_->db(), static_cast<std::int64_t>(pids.size()));
        dialog->zeigen();
        ziel = dialog ? dialog->haendler_id() : std::nullopt;
        delete dialog.data();
        if (!ziel || _schliesst || sitzung_->aid() != abrechnung)
            return;
    }
    // The selection is not restored: the positions may have left the view.
    const Sanduhr sanduhr;
    _anwenden(sitzung_->haendler_zuweisen(pids, ziel));
}

// ---- Table mouse ------------------------------------------------------------------------------

bool App::_doppelklick(const QPoint& ort)
{
    // Off the rows the view handles the click; on a row, that row becomes the only one selected.
    const QModelIndex zelle = ptree->indexAt(ort);
    if (!zelle.isValid())
        return false;
    const QModelIndex zeile = zelle.siblingAtColumn(0);
    ptree->selectionModel()->setCurrentIndex(zeile, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A group's percent and payout cells mean its payout; elsewhere the group opens or closes.
    //    The tree column is the table's own; on the other cells the view would do nothing, as
    //    only the tree column carries the children.
    if (pmodell->ist_gruppe(zeile)) {
        if (zelle.column() == PositionenModell::Prozent || zelle.column() == PositionenModell::Auszahlung)
            prozent();
        else if (zelle.column() != 0)
            ptree->setExpanded(zeile, !ptree->isExpanded(zeile));
        else
            return false;
        return true;
    }
    // The "%" cell tells how the payout came about: its history. Any other cell edits the amount.
    if (zelle.column() == PositionenModell::Prozent) {
        verlauf(zeile.data(PositionenModell::KennungRolle).toString());
        return true;
    }
    betrag_bearbeiten(zeile.data(PositionenModell::KennungRolle).toString());
    return true;
}

void App::_kontextmenue(const QPoint& ort)
{
    // Only over a row.
    const QModelIndex zelle = ptree->indexAt(ort);
    if (!zelle.isValid())
        return;
    // A selected row keeps the selection, so that the menu acts on all of it.
    const QModelIndex zeile = zelle.siblingAtColumn(0);
    if (!ptree->selectionModel()->isRowSelected(zeile.row(), zeile.parent()))
        ptree->selectionModel()->setCurrentIndex(zeile, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QString iid = zeile.data(PositionenModell::KennungRolle).toString();

    // The chosen entry runs as every command does, once the menu is gone.
    QPointer<QMenu> menue = new QMenu(root);
    const bool position = !pmodell->ist_gruppe(zeile);
    const bool ohne_haendler = ansicht == ALLE || ansicht == UNZUGEORDNET;
    for (const std::string_view id : KONTEXTMENUE) {
        if (id.empty()) {
            menue->addSeparator();
            continue;
        }
        const Befehl& b = *befehl_von(id);
        if ((b.kontext == Kontext::Position && !position) || (b.kontext == Kontext::OhneHaendler && !ohne_haendler))
            continue;
        QAction* aktion = menue->addAction(b.kontexttext.isEmpty() ? b.text : b.kontexttext);
        aktion->setObjectName(QString::fromStdString(b.id));
        aktion->setEnabled(befehle.count(b.id) > 0);
    }
    QAction* gewaehlt = menue->exec(ptree->viewport()->mapToGlobal(ort));
    const std::string befehl = gewaehlt ? gewaehlt->objectName().toStdString() : std::string();
    delete menue.data();
    if (befehl.empty() || _schliesst)
        return;
    // An entry of a position row acts on the row under the pointer, not on the whole selection.
    if (befehl_von(befehl)->kontext == Kontext::Position)
        _befehl_zeile = iid;
    befehl_ausfuehren(befehl);
    _befehl_zeile.reset();
}

// ---- One amount ---------------------------------------------------------------------------------

void App::betrag_bearbeiten(const std::optional<QString>& iid)
{
    QModelIndex zeile;
    if (iid) {
        zeile = zeile_von(*iid);
        if (!zeile.isValid() || pmodell->ist_gruppe(zeile))
            return;
    } else {
        // Exactly one position row, whatever group rows are selected besides; more is a percent change.
        const QModelIndexList gewaehlt = ptree->selectionModel()->selectedRows();
        int positionen_gewaehlt = 0;
        bool gruppe_gewaehlt = false;
        for (const QModelIndex& i : gewaehlt) {
            if (pmodell->ist_gruppe(i)) {
                gruppe_gewaehlt = true;
            } else {
                ++positionen_gewaehlt;
                zeile = i;
            }
        }
        if (positionen_gewaehlt != 1) {
            if (gruppe_gewaehlt || positionen_gewaehlt > 1)
                prozent();
            else
                info(root, QStringLiteral("Betrag ändern"), QStringLiteral("Bitte eine einzelne Position auswählen."));
            return;
        }
    }
    editor_oeffnen(zeile);
}

void App::editor_oeffnen(const QModelIndex& zeile)
{
    const PositionsZeile* p = pmodell->position(zeile);
    if (!p)
        return;
    // No editor over a payout that an issued Gutschrift has settled.
    if (p->abgerechnet())
        abgerechnete_ablehnen(*sitzung_, {p->id});
    // One editor at a time: one left open (with an unreadable text) goes unsaved.
    if (_edit) {
        QLineEdit* alt = _edit;
        _edit = nullptr;
        editor_entsorgen(alt);
    }
    // The scroll opens a closed group and lays the rows out.
    const QModelIndex zelle = zeile.siblingAtColumn(PositionenModell::Auszahlung);
    ptree->scrollTo(zelle);
    const QRect box = ptree->visualRect(zelle);
    // A cell that cannot be shown (hidden window, no room) gets the amount dialog instead.
    if (!ptree->viewport()->isVisible() || box.intersected(ptree->viewport()->rect()).isEmpty()) {
        _betrag_dialog(*p);
        return;
    }
    // The editor over the payout cell; its keys or the focus loss save or cancel it.
    auto* editor = new BetragEditor(ptree->viewport());
    const std::int64_t pid = p->id;
    const Cent betrag = p->betrag;
    const QPointer<QLineEdit> selbst(editor);
    editor->speichern = [this, selbst, pid, betrag](int weiter) { editor_speichern(selbst, pid, betrag, weiter, false); };
    editor->fokus_verloren = [this, selbst, pid, betrag] { editor_speichern(selbst, pid, betrag, 0, true); };
    editor->abbrechen = [this, selbst] { editor_abbrechen(selbst); };
    editor->setObjectName(QStringLiteral("betrag_editor"));
    editor->setAccessibleName(QStringLiteral("Auszahlung"));
    editor->setContextMenuPolicy(Qt::NoContextMenu);
    editor->setFont(FONT());
    editor->setFrame(false);
    editor->setStyleSheet(EDITOR_STIL);
    editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    editor->setText(u8(fmt(betrag, false)));
    editor->setGeometry(box);
    _edit = editor;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();
}

void App::editor_speichern(QLineEdit* editor, std::int64_t pid, Cent betrag, int weiter, bool fokus_verloren)
{
    // Closed meanwhile (refill, cancel, an earlier save): the other one had the last word.
    if (!editor || _edit != editor)
        return;
    // An unreadable amount stays in the editor, marked, until it is corrected or cancelled.
    Cent cent = 0;
    try {
        cent = parse_cent_eingabe(editor->text().toStdString());
    } catch (const UngueltigerWert&) {
        editor->setStyleSheet(EDITOR_STIL_FEHLER);
        return;
    }
    // Cleared first: the focus loss of removing it must not save again.
    _edit = nullptr;
    editor_entsorgen(editor);
    // An unchanged amount writes nothing.
    if (cent != betrag)
        betrag_speichern(pid, cent);
    // The next row (arrow keys) in the table as it is now, under the same group row.
    const QModelIndex bearbeitet = pmodell->positions_index(pid);
    QModelIndex naechste;
    if (bearbeitet.isValid() && weiter != 0) {
        const int reihe = bearbeitet.row() + weiter;
        if (reihe >= 0 && reihe < pmodell->rowCount(bearbeitet.parent()))
            naechste = pmodell->index(reihe, 0, bearbeitet.parent());
    }
    // The edited row stays selected; with an arrow key the editor moves on to the next one.
    QItemSelectionModel* auswahl = ptree->selectionModel();
    if (bearbeitet.isValid())
        auswahl->setCurrentIndex(bearbeitet, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moving on stops at a settled payout: it is selected, not opened.
    const PositionsZeile* weiter_p = naechste.isValid() ? pmodell->position(naechste) : nullptr;
    if (weiter_p && weiter_p->abgerechnet()) {
        auswahl->setCurrentIndex(naechste, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (!fokus_verloren)
            ptree->setFocus(Qt::OtherFocusReason);
    } else if (naechste.isValid()) {
        auswahl->setCurrentIndex(naechste, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        editor_oeffnen(naechste);
    } else if (!fokus_verloren) {
        // After a focus loss the focus is where the user put it.
        ptree->setFocus(Qt::OtherFocusReason);
    }
}

void App::_editor_sichern()
{
    if (auto* editor = dynamic_cast<BetragEditor*>(_edit.data()))
        editor->fokus_verloren();
}

void App::editor_abbrechen(QLineEdit* editor)
{
    if (!editor || _edit != editor)
        return;
    _edit = nullptr;
    editor_entsorgen(editor);
    ptree->setFocus(Qt::OtherFocusReason);
}

void App::_betrag_dialog(const PositionsZeile& zeile)
{
    // A copy: a refresh while the box is open replaces the list the reference points into.
    const PositionsZeile p = zeile;
    const QString titel = QStringLiteral("Betrag ändern");
    const QString text = QStringLiteral("Auszahlung für %1\n%2 – Provision %3:")
                             .arg(_kunde(p), u8(p.provisionsart), u8(fmt(p.betrag_orig)));
    const QString vorschlag = u8(fmt(p.betrag, false));
    Cent cent = 0;
    for (;;) {
        const std::optional<QString> antwort = eingabe(root, titel, text, vorschlag);
        if (!antwort || _schliesst)
            return;
        try {
            cent = parse_cent_eingabe(antwort->toStdString());
            break;
        } catch (const UngueltigerWert&) {
            warnung(root, titel, QStringLiteral("Bitte einen Betrag eingeben, z. B. 25 oder 12,50."));
            if (_schliesst)
                return;
        }
    }
    // Compared with the payout as it is now; a position no longer open is left alone.
    const PositionsZeile* jetzt = sitzung_->position(p.id);
    if (!sitzung_->aid() || !jetzt || jetzt->betrag == cent)
        return;
    betrag_speichern(p.id, cent);
}

void App::betrag_speichern(std::int64_t pid, Cent cent)
{
    const Sanduhr sanduhr;
    _anwenden(sitzung_->betrag_setzen(pid, cent));
}

} // namespace vardelo::gui
