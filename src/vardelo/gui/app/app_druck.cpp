// The dealers' statements printed through the preview; the session puts them together.
#include "vardelo/gui/app/app.hpp"

#include "vardelo/export/beleg.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/druck_dialog.hpp"
#include "vardelo/gui/druck/beleg_druck.hpp"

#include <QDate>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <unordered_map>

namespace vardelo::gui {

void App::abrechnung_drucken()
{
    // Something to print, as for the export.
    const std::optional<std::vector<ExportHaendler>> haendler = _haendler_mit_positionen(QStringLiteral("Drucken"));
    if (!haendler)
        return;
    const std::vector<ExportHaendler>& liste = *haendler;

    // Which dealers.
    QPointer<DruckDialog> dialog = new DruckDialog(root, liste, _vorauswahl(liste));
    dialog->zeigen();
    std::optional<std::vector<std::int64_t>> ids;
    if (dialog) {
        ids = dialog->ids();
        delete dialog.data();
    }
    if (!ids || _schliesst)
        return;

    // The statements, taken now: the preview may redraw them while the window goes on.
    std::vector<Beleg> belege;
    {
        Sanduhr sanduhr;
        std::unordered_map<std::int64_t, std::vector<PositionsZeile>> je_id = sitzung_->positionen_von(*ids);
        for (const std::int64_t id : *ids) {
            const auto h = std::find_if(liste.begin(), liste.end(), [id](const ExportHaendler& e) { return e.id == id; });
            const QString name = h != liste.end() ? h->name : QString::number(id);
            belege.push_back(sitzung_->beleg(id, name.toStdString(), je_id[id], settings,
                                             QDate::currentDate().toString(Qt::ISODate).toStdString()));
        }
    }

    // Preview; its print button opens the system's print dialog.
    QPrinter drucker(QPrinter::HighResolution);
    drucker_einrichten(drucker);
    drucker.setDocName(QString::fromStdString(belege.front().ueberschrift()));
    QPointer<QPrintPreviewDialog> vorschau = new QPrintPreviewDialog(&drucker, root);
    vorschau->setWindowTitle(QStringLiteral("Abrechnung drucken – Vorschau"));
    connect(vorschau, &QPrintPreviewDialog::paintRequested, vorschau, [&belege](QPrinter* geraet) {
        QPainter maler;
        if (maler.begin(geraet))
            belege_malen(maler, *geraet, belege, false);
    });
    vorschau->exec();
    delete vorschau.data();
}

} // namespace vardelo::gui
