// The dealer's statement as a document: printing through the preview, and the pieces the export
// takes for the PDF and the e-mail draft (the statement, the draft with its attachments).
#include "vardelo/gui/app/app.hpp"

#include "vardelo/export/beleg.hpp"
#include "vardelo/export/mail.hpp"
#include "vardelo/export/versand.hpp"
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

namespace {

std::string titel_von(const Datenbank& db, std::optional<std::int64_t> aid)
{
    if (!aid)
        return {};
    const std::optional<AbrechnungZeile> abrechnung = db.abrechnung(*aid);
    return abrechnung ? abrechnung->titel : std::string();
}

} // namespace

Beleg App::_beleg(std::int64_t haendler_id, const QString& name, const std::vector<PositionsZeile>& liste) const
{
    const std::optional<Haendler> h = sitzung_->db().haendler(haendler_id);
    return beleg_bauen(absender_aus(settings), name.toStdString(), h ? h->ansprechpartner : std::string(),
                       titel_von(sitzung_->db(), sitzung_->aid()), QDate::currentDate().toString(Qt::ISODate).toStdString(), liste);
}

bool App::_entwurf_schreiben(std::int64_t haendler_id, const QString& name, const std::filesystem::path& ziel,
                             const std::vector<std::filesystem::path>& anhaenge) const
{
    const std::optional<Haendler> h = sitzung_->db().haendler(haendler_id);
    if (!h || h->email.empty())
        return false;
    const Absender absender = absender_aus(settings);
    const EntwurfWerte werte{titel_von(sitzung_->db(), sitzung_->aid()), name.toStdString(), h->ansprechpartner, absender.firma};
    MailEntwurf entwurf;
    entwurf.von_name = absender.firma;
    entwurf.von_adresse = absender.email;
    entwurf.an_name = h->ansprechpartner.empty() ? name.toStdString() : h->ansprechpartner;
    entwurf.an_adresse = h->email;
    entwurf.betreff = entwurf_fuellen(text_einstellung(settings, EMAIL_BETREFF, EMAIL_BETREFF_STANDARD), werte);
    entwurf.text = entwurf_fuellen(text_einstellung(settings, EMAIL_TEXT, EMAIL_TEXT_STANDARD), werte);
    for (const std::filesystem::path& datei : anhaenge)
        entwurf.anhaenge.push_back({datei, {}});
    entwurf.zeit = mail_zeit_jetzt();
    schreibe_entwurf(ziel, entwurf);
    return true;
}

void App::abrechnung_drucken()
{
    // Something to print, as for the export.
    if (!sitzung_->aid() || sitzung_->positionen().empty()) {
        info(root, QStringLiteral("Drucken"),
             QStringLiteral("Diese Abrechnung enthält noch keine Positionen.\nBitte zuerst Dateien importieren."));
        return;
    }
    const std::vector<ExportHaendler> liste = sitzung_->haendler_mit_positionen();
    if (liste.empty()) {
        warnung(root, QStringLiteral("Drucken"),
                QStringLiteral("Keine Position ist einem Händler zugeordnet.\n\n"
                               "Lege unter „Händler“ die Unterhändler mit ihren Kennungen an."));
        return;
    }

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
            belege.push_back(_beleg(id, h != liste.end() ? h->name : QString::number(id), je_id[id]));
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
