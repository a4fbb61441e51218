// The year overview and the search across all settlements (app.hpp).
#include "vardelo/gui/app/app.hpp"

#include "vardelo/export/export.hpp"
#include "vardelo/export/jahresmappe.hpp"
#include "vardelo/export/versand.hpp"
#include "vardelo/gui/dateiwahl.hpp"
#include "vardelo/gui/dialogs/jahres_dialog.hpp"
#include "vardelo/gui/dialogs/such_dialog.hpp"
#include "vardelo/gui/druck/beleg_druck.hpp"
#include "vardelo/gui/druck/jahres_druck.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/sitzung/jahresuebersicht.hpp"
#include "vardelo/utf8.hpp"

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTreeView>

#include <algorithm>

namespace vardelo::gui {

namespace fs = std::filesystem;

namespace {

// Offers two dialogs over the whole database and carries the user's choice back into the main
// window. The year dialog gets callbacks into the session, so a year is computed when the dialog
// asks for it and written to a workbook or a PDF from there. The search dialog instead hands back
// one hit, which is read before the dialog is deleted and then opened, selected and scrolled to in
// the positions table. Both dialogs can outlast a closing window, so the code looks at the closing
// state again once they return.
const QString JAHR_TITEL = QStringLiteral("Jahresübersicht");

// The system's save dialog for a workbook or a PDF, starting in the export folder (else in
// Documents).
QString jahr_ziel_system(QWidget* eltern, const QString& titel, const QString& vorschlag)
{
    // The ending of the proposed name decides both filter and default suffix; a name without
    // ".pdf" counts as a workbook.
    const bool pdf = vorschlag.endsWith(QStringLiteral(".pdf"));
    return datei_speichern(eltern, titel, vorschlag,
                           pdf ? QStringLiteral("PDF-Dateien (*.pdf)") : QStringLiteral("Excel-Arbeitsmappen (*.xlsx)"),
                           pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx"), true);
}

} // namespace

void App::jahresuebersicht()
{
    std::vector<int> jahre = jahre_mit_abrechnungen(sitzung_->db());
    if (jahre.empty()) {
        info(root, JAHR_TITEL,
             QStringLiteral("Es gibt noch keine Abrechnung mit Leistungszeitraum oder einem Monat im Titel."));
        return;
    }
    // The open settlement's year first.
    if (const std::optional<AbrechnungZeile>& a = sitzung_->abrechnung())
        if (const std::optional<Monat> m = abrechnungsmonat(*a)) {
            // The rotation moves one year and keeps the order of the others: 2025, 2024, 2023 with
            // 2023 open becomes 2023, 2025, 2024. A year that is not in the list changes nothing.
            const auto it = std::find(jahre.begin(), jahre.end(), m->jahr);
            if (it != jahre.end())
                std::rotate(jahre.begin(), it, it + 1);
        }
    JahresAktionen aktionen;
    aktionen.uebersicht = [this](int jahr) { return vardelo::jahresuebersicht(sitzung_->db(), jahr); };
    aktionen.als_excel = [this](const Jahresuebersicht& u) { _jahr_speichern(u, false); };
    aktionen.als_pdf = [this](const Jahresuebersicht& u) { _jahr_speichern(u, true); };
    // The QPointer turns null if the dialog is destroyed while it is shown; deleting null then
    // does nothing.
    QPointer<JahresDialog> dialog = new JahresDialog(root, jahre, aktionen);
    dialog->zeigen();
    delete dialog.data();
}

void App::_jahr_speichern(const Jahresuebersicht& u, bool pdf)
{
    const QString name = QStringLiteral("Jahresuebersicht_%1.%2").arg(u.jahr).arg(pdf ? QStringLiteral("pdf")
                                                                                     : QStringLiteral("xlsx"));
    // Proposed in the export folder, where the workbooks and Gutschriften go.
    QString vorschlag = name;
    if (const auto e = settings.find("export_ordner"); e != settings.end() && e->is_string() && !e->get<std::string>().empty())
        vorschlag = QDir(u8(e->get<std::string>())).filePath(name);
    // The conditional yields a temporary in either case, which the const reference keeps alive
    // until the function ends.
    const Dateiwahl& waehlen = hooks_.jahr_ziel_waehlen ? hooks_.jahr_ziel_waehlen : Dateiwahl(jahr_ziel_system);
    const QString ziel = waehlen(root, pdf ? QStringLiteral("Jahresübersicht als PDF speichern")
                                           : QStringLiteral("Jahresübersicht als Excel speichern"),
                                 vorschlag);
    if (ziel.isEmpty() || _schliesst)
        return;
    const fs::path pfad = pfad_aus_utf8(utf8(ziel));
    // The Sanduhr lives inside the try block, so it is gone before either message box opens.
    // Exceptions other than ExportFehler pass on to the caller.
    try {
        Sanduhr sanduhr;
        if (pdf)
            schreibe_pdf(pfad, jahresuebersicht_pdf(u, firmendaten_aus(settings).firma));
        else
            schreibe_jahresuebersicht_xlsx(pfad, u);
    } catch (const ExportFehler& e) {
        fehler(root, JAHR_TITEL, QStringLiteral("Die Jahresübersicht konnte nicht gespeichert werden.\n\n%1").arg(u8(e.what())));
        return;
    }
    info(root, JAHR_TITEL, QStringLiteral("Jahresübersicht gespeichert:\n%1").arg(QDir::toNativeSeparators(ziel)));
}

void App::alle_suchen()
{
    SuchAktionen aktionen;
    aktionen.suchen = [this](const std::string& text, std::size_t hoechstens) {
        return sitzung_->db().positionen_suchen(text, hoechstens);
    };
    aktionen.haendler_name = [this](std::int64_t id) { return sitzung_->name_von(id); };
    QPointer<SuchDialog> dialog = new SuchDialog(root, aktionen);
    dialog->zeigen();
    const std::optional<SuchTreffer> treffer = dialog ? dialog->gewaehlt() : std::nullopt;
    delete dialog.data();
    if (!treffer || _schliesst || !_lebt())
        return;
    _position_zeigen(treffer->abrechnung_id, treffer->position_id);
}

void App::_position_zeigen(std::int64_t aid, std::int64_t pid)
{
    // All positions of the settlement, no search text: the position is surely among those shown.
    ansicht = ALLE;
    if (_suchfeld) {
        // Cleared silently, so that listeners on the field do not act before oeffnen() refills the
        // table.
        const QSignalBlocker sperre(_suchfeld);
        _suchfeld->clear();
    }
    oeffnen(aid);
    // The index is looked up after the refill, since one taken earlier would belong to the former
    // rows. An unknown id leaves the settlement open without a new selection.
    const QModelIndex zeile = pmodell->positions_index(pid);
    if (!zeile.isValid())
        return;
    // The refill may have left this group collapsed, which would hide the row.
    ptree->expand(zeile.parent());
    ptree->selectionModel()->setCurrentIndex(zeile, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ptree->scrollTo(zeile, QAbstractItemView::PositionAtCenter);
    ptree->setFocus();
}

} // namespace vardelo::gui
