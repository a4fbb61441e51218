// "DATEV-Export…": the booking batch of a period's Gutschriften for the tax adviser.

#include "vardelo/gui/app/app.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/export/export.hpp"
#include "vardelo/gui/dialogs/datev_dialog.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/money.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/sitzung/datev_export.hpp"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QPointer>

namespace vardelo::gui {

namespace fs = std::filesystem;

namespace {

const QString TITEL = QStringLiteral("DATEV-Export");

// For display only: the path goes through UTF-8 into a QString and gets the separators of the
// platform.
QString text_von(const fs::path& pfad) { return QDir::toNativeSeparators(u8(utf8_aus_pfad(pfad))); }

} // namespace

// Runs from the suggested month through the dialog to the written file; a cancelled dialog ends it
// without a message, a failed export with one.
void App::datev_export()
{
    // The month of the newest document is the one the adviser waits for.
    QDate vorschlag = QDate::currentDate().addMonths(-1);
    const std::vector<GutschriftZeile> belege = sitzung_->db().gutschriften();
    // With no document stored, the suggestion stays at today's date one month back.
    if (!belege.empty())
        vorschlag = QDate::fromString(u8(belege.front().ausgestellt), Qt::ISODate);
    // The QPointer turns null if the dialog is destroyed while it is shown; wahl then stays empty
    // and nothing is deleted twice.
    QPointer<DatevDialog> dialog = new DatevDialog(root, settings, vorschlag, hooks_.export_ordner_waehlen);
    dialog->zeigen();
    std::optional<DatevDialogWahl> wahl;
    if (dialog) {
        wahl = dialog->wahl();
        delete dialog.data();
    }
    if (_schliesst || !wahl)
        return;
    // Saved before the export starts, so a failure below does not undo it.
    save(settings);

    DatevErgebnis ergebnis;
    try {
        // Ends with the try block, before a handler runs, so no message box opens while it is
        // still alive.
        const Sanduhr sanduhr;
        ergebnis = datev_exportieren(*sitzung_, wahl->mandant,
                                     {wahl->zeitraum, wahl->zahlungen, pfad_aus_utf8(wahl->ordner.toStdString()),
                                      QDateTime::currentDateTime()});
    } catch (const UngueltigerWert& e) {
        info(root, TITEL, u8(e.what()));
        return;
    } catch (const ExportFehler& e) {
        fehler(root, TITEL,
               QStringLiteral("Die Datei konnte nicht geschrieben werden:\n%1\n\nIst sie vielleicht noch geöffnet?")
                   .arg(text_von(e.datei())));
        return;
    }
    QString text = QStringLiteral("Der Buchungsstapel für %1 ist geschrieben:\n%2\n\n%3 Buchung(en) der Gutschriften "
                                  "und Stornos über zusammen %4 brutto")
                       .arg(u8(wahl->zeitraum.text), text_von(ergebnis.datei))
                       .arg(ergebnis.gutschriften)
                       .arg(u8(fmt(ergebnis.summe)));
    // The sentence is still open here: the payments join it after a comma, and the full stop
    // follows in either case.
    if (wahl->zahlungen)
        text += QStringLiteral(", %1 Zahlung(en) an die Händler").arg(ergebnis.zahlungen);
    text += QStringLiteral(".\n\nGeben Sie die Datei Ihrem Steuerberater; er liest sie in sein DATEV-Programm ein.");
    info(root, TITEL, text);
}

} // namespace vardelo::gui
