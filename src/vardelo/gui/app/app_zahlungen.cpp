// The payment runs of the window: "Überweisungen erstellen…" from the menu and from the list of
// documents, where a paid Gutschrift is included again only after a question naming its run.
//
// The session does the paying (sitzung/zahlungen.hpp): which dealers, which documents, the file
// and its crash-safe order. The window asks for the execution date, shows what was written and
// passes the drawing of the payment list.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/export/export.hpp"
#include "vardelo/export/sepa.hpp"
#include "vardelo/export/versand.hpp"
#include "vardelo/gui/dateiwahl.hpp"
#include "vardelo/gui/dialogs/zahlung_dialog.hpp"
#include "vardelo/gui/druck/zahlungsliste_druck.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/money.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/stammdaten_pruefen.hpp"
#include "vardelo/sitzung/zahlungen.hpp"

#include <QDate>
#include <QDir>

namespace vardelo::gui {

namespace fs = std::filesystem;

namespace {

const QString TITEL = QStringLiteral("Überweisungen erstellen");

// For display in messages only; the real path is passed on separately, so the native separators
// never reach the file system code.
QString text_von(const fs::path& pfad)
{
    return QDir::toNativeSeparators(u8(utf8_aus_pfad(pfad)));
}

// Text that is no real calendar date comes back unchanged: "2026-11-30" gives "30.11.2026", but
// "2026-02-30" stays as it is.
QString datum_de(const std::string& iso)
{
    const QDate d = QDate::fromString(u8(iso), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : u8(iso);
}

} // namespace

// Returns true once the run has been written, and false when it stops before that: no IBAN,
// nothing open, a cancelled question, a closing window or an error. The ids in `erneut` go both to
// the list shown in the dialog and to the run itself, so the two are asked for with the same
// repeats.
bool App::ueberweisungen_erstellen(const std::vector<std::int64_t>& erneut)
{
    const sepa::Konto konto = sepa::konto_aus(settings);
    if (konto.iban.empty()) {
        info(root, TITEL,
             QStringLiteral("Für die Überweisungsdatei fehlt die IBAN des eigenen Kontos.\n\nSie lässt sich unter "
                            "Datei ▸ Einstellungen eintragen."));
        return false;
    }
    // This list feeds the dialog and is moved into it below, so it must not be read afterwards.
    // The run does not receive it.
    std::vector<OffenerBetrag> betraege = offene_betraege(*sitzung_, erneut);
    if (betraege.empty()) {
        info(root, TITEL,
             QStringLiteral("Es ist nichts offen: Jede ausgestellte Gutschrift steht bereits in einer "
                            "Überweisungsdatei.\n\nIhr Stand steht in Datei ▸ Gutschriften…, Spalte „Zahlung“."));
        return false;
    }
    QString ordner = u8(text_einstellung(settings, "export_ordner"));
    if (ordner.isEmpty()) {
        // A hook, when set, takes the place of the folder dialog. The conditional yields a
        // temporary either way, which the const reference keeps alive to the end of this block.
        const Dateiwahl& waehlen = hooks_.export_ordner_waehlen
                                       ? hooks_.export_ordner_waehlen
                                       : Dateiwahl([](QWidget* eltern, const QString& titel, const QString& start) {
                                             return ordner_waehlen(eltern, titel, start);
                                         });
        ordner = waehlen(root, QStringLiteral("Ordner für die Überweisungsdatei wählen"), QString());
        if (ordner.isEmpty() || _schliesst)
            return false;
        // Stored before the payment dialog opens, so the folder stays chosen even if the user
        // cancels there or the run fails.
        settings["export_ordner"] = ordner.toStdString();
        save(settings);
    }
    const QString konto_text = QStringLiteral("%1, %2").arg(u8(konto.inhaber), u8(iban_gruppiert(konto.iban)));
    // The pointer turns null if the dialog is destroyed while it is shown, for instance along with
    // its parent. Then `wahl` stays empty and nothing is deleted twice.
    QPointer<ZahlungDialog> dialog =
        new ZahlungDialog(root, std::move(betraege), konto_text, QDir::toNativeSeparators(ordner), QDate::currentDate());
    dialog->zeigen();
    std::optional<ZahlungWahl> wahl;
    if (dialog) {
        wahl = dialog->wahl();
        delete dialog.data();
    }
    if (_schliesst || !wahl)
        return false;

    Zahlungslauf lauf;
    try {
        // Being local to the try block, this is destroyed before either handler opens its message.
        const Sanduhr sanduhr;
        // Today's date is read again here, so a dialog left open past midnight does not give the
        // run the previous day.
        lauf = zahlungslauf_erstellen(*sitzung_, {QDate::currentDate(), wahl->ausfuehrung, pfad_aus_utf8(ordner.toStdString()), erneut},
                                      konto, sepa::sammelbuchung_aus(settings), zahlungsliste_pdf);
    } catch (const UngueltigerWert& e) {
        // Refused before anything was written: the bank's rules, or paid meanwhile.
        fehler(root, TITEL, QStringLiteral("Es wurde keine Überweisungsdatei geschrieben.\n\n%1").arg(u8(e.what())));
        return false;
    } catch (const ExportFehler& e) {
        fehler(root, TITEL,
               QStringLiteral("Die Datei konnte nicht geschrieben werden:\n%1\n\n%2").arg(text_von(e.datei()), u8(e.what())));
        return false;
    }
    // The run is already written at this point, so a closing window skips only the summary and the
    // result is still true.
    if (_schliesst)
        return true;
    QStringList zeilen;
    for (const ZahlungZeile& z : lauf.zahlungen)
        zeilen << QStringLiteral("%1  %2").arg(u8(z.empfaenger), u8(fmt(z.betrag)));
    // The count is filled in first, then the other four texts in a single pass. A recipient called
    // "A %5" therefore keeps its name instead of having the file path put into it.
    QString text = QStringLiteral("%1 Überweisung(en) über %2, Ausführung am %3:\n%4\n\nGespeichert:\n%5")
                       .arg(lauf.zahlungen.size())
                       .arg(u8(fmt(lauf.lauf.summe)), datum_de(lauf.lauf.ausfuehrung), zeilen.join(u'\n'),
                            text_von(lauf.datei));
    if (!lauf.liste.empty())
        text += u'\n' + text_von(lauf.liste);
    // Amounts left out are listed with their reasons in the same message; they do not turn the
    // result into a failure.
    if (!lauf.nicht_bezahlt.empty()) {
        QStringList offen;
        for (const OffenerBetrag& o : lauf.nicht_bezahlt)
            offen << QStringLiteral("%1: %2").arg(u8(o.name), u8(o.grund));
        text += QStringLiteral("\n\nNicht überwiesen:\n%1").arg(offen.join(u'\n'));
    }
    info(root, TITEL, text);
    return true;
}

// Only a confirmed repeat passes the id of `g` on. Without `g`, or with one that needs no
// question, this starts the ordinary run, which is not limited to that document.
bool App::_ueberweisen_aus_liste(const std::optional<GutschriftZeile>& g)
{
    if (g) {
        const std::map<std::int64_t, BelegImLauf> laeufe = sitzung_->db().belege_in_laeufen();
        const auto it = laeufe.find(g->id);
        // Being in a run is not enough for the question: an entry with a gross amount of zero or
        // below goes on to the ordinary run.
        if (it != laeufe.end() && it->second.brutto > 0) {
            const bool ja = frage(root, TITEL,
                                  QStringLiteral("%1 wurde bereits am %2 mit „%3“ zur Zahlung übergeben.\n\nNoch "
                                                 "einmal überweisen? Das ist nur richtig, wenn die Bank diese Datei "
                                                 "nicht ausgeführt hat; sonst wird doppelt gezahlt.")
                                      .arg(u8(g->bezeichnung()), datum_de(it->second.datum), u8(it->second.dateiname)),
                                  QStringLiteral("Erneut überweisen"), QStringLiteral("Abbrechen"), false);
            if (!ja || _schliesst)
                return false;
            return ueberweisungen_erstellen({g->id});
        }
    }
    return ueberweisungen_erstellen();
}

} // namespace vardelo::gui
