// The Gutschriften of the window: issuing the open settlement's, the list of every document with
// open, save again and cancel, the service period, and the store's refusal of a change to what
// an issued document has settled.
//
// The store does the legal part (sitzung/gutschriften.hpp): numbers, VAT, the documents stored
// with their bytes. The window asks, shows what the session returns and writes the stored bytes
// where the user wants them; it never draws an issued document again.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/app/befehle.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/export/export.hpp"
#include "vardelo/export/mail.hpp"
#include "vardelo/export/versand.hpp"
#include "vardelo/gui/dialogs/ausstell_dialog.hpp"
#include "vardelo/gui/dialogs/gutschriften_dialog.hpp"
#include "vardelo/gui/dialogs/zeitraum_dialog.hpp"
#include "vardelo/gui/druck/gutschrift_druck.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/sitzung/gutschrift_versand.hpp"
#include "vardelo/sitzung/leistungszeitraum.hpp"
#include "vardelo/sitzung/zahlungen.hpp"
#include "vardelo/gui/dateiwahl.hpp"

#include <QDate>
#include <QDir>
#include <QStandardPaths>
#include <QTreeView>

namespace vardelo::gui {

namespace fs = std::filesystem;

namespace {

const QString AUSSTELLEN = QStringLiteral("Gutschriften ausstellen");
const QString STORNIEREN = QStringLiteral("Gutschrift stornieren");

// The documents' files as the store keeps them: the PDF, drawn once inside the transaction that
// gives the number, and the e-invoice from the same document as the settings choose it.
DokumentErzeuger erzeuger(const Einstellungen& settings)
{
    // The kind "pdf" is what _dokument_oeffnen() searches for later, so both places must use the
    // same string. The e-invoice choice is read from the settings on each call, so a changed
    // setting counts from the next document on.
    return mit_erechnung([](const GutschriftBeleg& beleg) { return std::vector<Dokument>{{"pdf", {}, gutschrift_pdf(beleg)}}; },
                         erechnung_wahl_aus(settings));
}

// Takes whole cents: 119000 becomes "1.190,00 €".
QString geld(Cent c)
{
    return u8(fmt(c));
}

// For display only: the path goes through UTF-8, which keeps umlauts intact, and gets backslashes
// on Windows.
QString text_von(const fs::path& pfad)
{
    return QDir::toNativeSeparators(u8(utf8_aus_pfad(pfad)));
}

// "GS-2027-0001  Handy-Eck Müller  1.190,00 €"
QString beleg_zeile(const GutschriftZeile& g)
{
    // A document without a number gets a word in its place, as in "Abrechnung  Handy-Eck Müller
    // 1.190,00 €".
    const QString nummer = g.nummer.empty() ? QStringLiteral("Abrechnung") : u8(g.nummer);
    // All three texts go into one arg() call, which replaces in a single pass, so a percent sign
    // in a dealer's name is not taken for a placeholder.
    return QStringLiteral("%1  %2  %3").arg(nummer, u8(g.haendler_name), geld(g.brutto));
}

// Has the signature of the folder hook, so that _dokument_speichern() can use either through the
// same type.
QString system_ordner(QWidget* eltern, const QString& titel, const QString& start)
{
    return ordner_waehlen(eltern, titel, start);
}

} // namespace

// Read from the settings on each call, so the candidates in the dialog and the issuing after it
// use the values of that moment.
Aussteller App::_aussteller() const
{
    return {aussteller_aus(settings), ust_satz_aus(settings)};
}

// ---- Issuing ----------------------------------------------------------------------------------

void App::_leistungszeitraum_vorschlagen()
{
    // A period with even one end set is left alone; only a wholly empty one gets the suggestion.
    const std::optional<AbrechnungZeile>& a = sitzung_->abrechnung();
    if (!a || a->leistung_von || a->leistung_bis)
        return;
    // Derived from the positions of the open settlement; if they yield nothing, the period stays
    // empty.
    const std::optional<Leistungszeitraum> vorschlag = leistungszeitraum_vorschlag(sitzung_->positionen());
    if (!vorschlag)
        return;
    sitzung_->db().leistungszeitraum_setzen(a->id, vorschlag->von, vorschlag->bis);
    _aktualisieren();
}

// Works in three stages: prepare the candidates, ask through the dialog, then let the session
// issue and write the files out. Leaving before the third stage issues nothing, though a suggested
// service period may already be stored.
void App::gutschriften_ausstellen()
{
    if (!_haendler_mit_positionen(AUSSTELLEN))
        return;
    // The statements name the month: it is the service period until the user sets another.
    _leistungszeitraum_vorschlagen();
    const std::vector<AusstellKandidat> kandidaten = ausstell_kandidaten(*sitzung_, _aussteller());
    if (kandidaten.empty()) {
        info(root, AUSSTELLEN,
             QStringLiteral("Alle Händler dieser Abrechnung sind bereits abgerechnet.\n\nÜber Datei ▸ Gutschriften… "
                            "lassen sich die Gutschriften öffnen, erneut speichern oder stornieren."));
        return;
    }
    const std::int64_t aid = *sitzung_->aid();
    // The dealer of the view, else everyone.
    std::set<std::int64_t> vorauswahl;
    // With candidates 3, 7 and 9, a view on dealer 7 preselects only 7. A view on dealer 4, who
    // has nothing left to settle, matches none, so the loop below takes all three.
    for (const AusstellKandidat& k : kandidaten)
        if (k.haendler_id == ansicht)
            vorauswahl = {ansicht};
    if (vorauswahl.empty())
        for (const AusstellKandidat& k : kandidaten)
            vorauswahl.insert(k.haendler_id);

    // The dialog gets calls instead of a snapshot, because dealers and the service period can be
    // edited from inside it and it must be able to ask for the new state.
    AusstellQuelle quelle;
    quelle.kandidaten = [this] { return ausstell_kandidaten(*sitzung_, _aussteller()); };
    quelle.leistungszeitraum = [this] {
        const std::optional<AbrechnungZeile>& a = sitzung_->abrechnung();
        return a ? zeitraum_text(a->leistung_von, a->leistung_bis) : QString();
    };
    // The shutdown sets _schliesst before it closes the dialogs, so a late call opens no further
    // window.
    quelle.haendler_bearbeiten = [this](std::int64_t id) {
        if (!_schliesst)
            haendler(id);
    };
    // _schliesst is tested twice: before the editor opens, and again after it, since the shutdown
    // may begin while the editor is open. The refresh runs only if the editor reports a change.
    quelle.zeitraum_aendern = [this, aid] {
        if (!_schliesst && leistungszeitraum_bearbeiten(root, sitzung_->db(), aid) && !_schliesst)
            _aktualisieren();
    };
    QPointer<AusstellDialog> dialog = new AusstellDialog(root, quelle, settings, u8(sitzung_->abrechnung()->titel),
                                                         QDate::currentDate(), vorauswahl, hooks_.export_ordner_waehlen);
    dialog->zeigen();
    std::optional<AusstellWahl> wahl;
    bool ansehen = false;
    // Both answers are read before the delete. If the dialog has gone already, the defaults stand,
    // and that counts as a cancel.
    if (dialog) {
        wahl = dialog->wahl();
        ansehen = dialog->ansehen();
        delete dialog.data();
    }
    if (_schliesst)
        return;
    // Wanting to look first goes before any choice made: the positions are shown and nothing is
    // issued.
    if (ansehen) {
        _auffaellige_zeigen();
        return;
    }
    // The chosen ids belong to the settlement that was open when the dialog was built. If another
    // one is open now, or none, they must not be applied to it.
    if (!wahl || sitzung_->aid() != aid)
        return;
    // Comes before the issuing, so that what the dialog may have put into the settings is kept
    // even if the issuing fails.
    save(settings);

    Ausstellung ergebnis;
    try {
        // Lives only inside the try block, so it has ended before a catch block opens its message.
        const Sanduhr sanduhr;
        // The namespace is needed: inside App the bare name would find this method itself and not
        // the session's function.
        ergebnis = vardelo::gutschriften_ausstellen(*sitzung_, wahl->ids, wahl->datum.toStdString(), _aussteller(),
                                                    erzeuger(settings));
    } catch (const UngueltigerWert& e) {
        // Missing data or a date the series refuses: nothing was stored, no number taken.
        fehler(root, AUSSTELLEN, QStringLiteral("Es wurde keine Gutschrift ausgestellt.\n\n%1").arg(u8(e.what())));
        return;
    } catch (const ExportFehler& e) {
        // The PDF is drawn inside the transaction that gives the number, so a failed drawing takes
        // no number either.
        fehler(root, AUSSTELLEN,
               QStringLiteral("Es wurde keine Gutschrift ausgestellt: Das PDF konnte nicht erzeugt werden.\n\n%1")
                   .arg(u8(e.what())));
        return;
    }
    _anwenden(ergebnis.aenderung);
    // The documents are stored by now. A shutdown at this point skips only the copies in the
    // folder and the report.
    if (_schliesst)
        return;
    _dokumente_ausgeben(ergebnis.gutschriften, pfad_aus_utf8(wahl->ordner.toStdString()), wahl->entwuerfe,
                        wahl->oeffnen, AUSSTELLEN);
}

// Writes the stored documents into the folder, with a mail draft for each if wanted, and reports
// everything in one message. It runs after the issuing, so a failure here costs copies only; the
// list of issued documents therefore opens the failure message as well as the success message.
void App::_dokumente_ausgeben(const std::vector<GutschriftZeile>& dokumente, const fs::path& ordner, bool entwuerfe,
                              bool oeffnen, const QString& titel)
{
    QStringList ausgestellt;
    for (const GutschriftZeile& g : dokumente)
        ausgestellt << beleg_zeile(g);
    QString text = QStringLiteral("Ausgestellt:\n%1").arg(ausgestellt.join(u'\n'));
    std::size_t dateien = 0;
    std::size_t vorbereitet = 0;
    QStringList ohne_adresse;
    QStringList adresse_falsch;
    try {
        const Sanduhr sanduhr;
        for (const GutschriftZeile& g : dokumente) {
            const std::vector<fs::path> pfade = dokumente_schreiben(*sitzung_, g.id, ordner);
            dateien += pfade.size();
            // A document may have no file at all, as with a dealer who writes his own invoice.
            // Then there is nothing to attach, and front() below needs at least one path.
            if (!entwuerfe || pfade.empty())
                continue;
            const fs::path entwurf = pfade.front();
            // The inner try keeps a bad address local: that dealer goes without a draft and the
            // loop continues with the next. The draft sits beside the first file under its name,
            // so "a.pdf" leads to "a.eml"; the path is copied because replace_extension() changes
            // it in place.
            try {
                if (gutschrift_entwurf_schreiben(*sitzung_, g, fs::path(entwurf).replace_extension(".eml"), pfade,
                                                 settings))
                    ++vorbereitet;
                else
                    ohne_adresse << u8(g.haendler_name);
            } catch (const MailAdressFehler& e) {
                adresse_falsch << QStringLiteral("Kein Entwurf für %1: %2").arg(u8(g.haendler_name), u8(e.what()));
            }
        }
    } catch (const ExportFehler& e) {
        // The documents are stored: only the copy in the folder is missing, which the list writes again.
        fehler(root, titel,
               text + QStringLiteral("\n\nDie Belege sind gespeichert, aber die Datei konnte nicht in den Ordner "
                                     "geschrieben werden:\n%1\n\nÜber Datei ▸ Gutschriften… ▸ „Erneut speichern…“ "
                                     "lassen sie sich noch einmal schreiben.")
                          .arg(text_von(e.datei())));
        // The first file that cannot be written ends the whole run, so later documents get neither
        // copy nor draft here.
        return;
    }
    // The count is filled in first and the path last, so a percent sign in the folder name is not
    // taken for a placeholder.
    text += QStringLiteral("\n\n%1 Datei(en) gespeichert in:\n%2").arg(dateien).arg(text_von(ordner));
    if (entwuerfe) {
        // Only exactly one takes the singular; zero reads "0 E-Mail-Entwürfe".
        text += vorbereitet == 1 ? QStringLiteral("\n\n1 E-Mail-Entwurf vorbereitet (.eml).")
                                 : QStringLiteral("\n\n%1 E-Mail-Entwürfe vorbereitet (.eml).").arg(vorbereitet);
        if (!ohne_adresse.isEmpty())
            text += QStringLiteral("\nOhne E-Mail-Adresse, daher ohne Entwurf: %1").arg(ohne_adresse.join(QStringLiteral(", ")));
        for (const QString& zeile : adresse_falsch)
            text += u'\n' + zeile;
    }
    info(root, titel, text);
    // Tested after the message, because the shutdown may have begun while it was open.
    if (oeffnen && !_schliesst)
        _oeffne_ordner(ordner);
}

// ---- The list of documents --------------------------------------------------------------------

void App::gutschriften_liste(bool stornieren_zuerst)
{
    // Asked without a filter: this message is meant for when there is nothing to list, not for an
    // empty selection.
    if (vardelo::gutschriften(*sitzung_).empty()) {
        info(root, stornieren_zuerst ? STORNIEREN : QStringLiteral("Gutschriften"),
             QStringLiteral("Es wurden noch keine Gutschriften ausgestellt.\n\nDatei ▸ Gutschriften ausstellen… stellt "
                            "sie für die geöffnete Abrechnung aus."));
        return;
    }
    // The dialog acts only through these calls into the window. The list is a call as well, so it
    // can be read again after a cancellation has changed it.
    GutschriftenAktionen aktionen;
    aktionen.liste = [this](const GutschriftFilter& f) { return vardelo::gutschriften(*sitzung_, f); };
    aktionen.oeffnen = [this](const GutschriftZeile& g) { _dokument_oeffnen(g); };
    aktionen.speichern = [this](const GutschriftZeile& g) { _dokument_speichern(g); };
    aktionen.stornieren = [this](const GutschriftZeile& g) { return _stornieren(g); };
    aktionen.zahlungsstand = [this] { return zahlungsstaende(*sitzung_); };
    aktionen.ueberweisen = [this](const std::optional<GutschriftZeile>& g) { return _ueberweisen_aus_liste(g); };
    // When cancelling comes first, the dialog gets the id of the open settlement; otherwise it
    // gets none.
    QPointer<GutschriftenDialog> dialog =
        new GutschriftenDialog(root, aktionen, stornieren_zuerst ? sitzung_->aid() : std::nullopt, stornieren_zuerst);
    dialog->zeigen();
    delete dialog.data();
}

void App::_dokument_oeffnen(const GutschriftZeile& g)
{
    const std::vector<Dokument> dateien = vardelo::dokumente(*sitzung_, g.id);
    // A document can carry several files, such as an e-invoice beside the PDF, so the PDF is
    // picked by its kind and not by its position.
    const auto pdf = std::find_if(dateien.begin(), dateien.end(), [](const Dokument& d) { return d.art == "pdf"; });
    if (pdf == dateien.end()) {
        info(root, QStringLiteral("Gutschriften"),
             QStringLiteral("Zu „%1“ ist keine PDF-Datei gespeichert: Ein Händler ohne Gutschriftverfahren schreibt "
                            "seine Rechnung selbst.")
                 .arg(u8(g.bezeichnung())));
        return;
    }
    // The viewer reads a copy of the stored bytes; the store itself is never opened by another program.
    const fs::path ordner = pfad_aus_utf8(QStandardPaths::writableLocation(QStandardPaths::TempLocation).toStdString())
                            / "Vardelo-Gutschriften";
    fs::path datei;
    try {
        datei = dokument_speichern(*pdf, ordner / pfad_aus_utf8(pdf->dateiname));
    } catch (const ExportFehler& e) {
        fehler(root, QStringLiteral("Gutschriften"),
               QStringLiteral("Die Datei zum Ansehen konnte nicht geschrieben werden:\n%1").arg(text_von(e.datei())));
        return;
    }
    _oeffne_datei(datei);
}

void App::_dokument_speichern(const GutschriftZeile& g)
{
    // The hook goes first if one is set, else the system's folder dialog. The result of the choice
    // is a temporary, which the const reference keeps alive until the method ends.
    const Dateiwahl& waehlen = hooks_.export_ordner_waehlen ? hooks_.export_ordner_waehlen : Dateiwahl(system_ordner);
    const QString gewaehlt = waehlen(root, QStringLiteral("Zielordner wählen"), u8(text_einstellung(settings, "export_ordner")));
    // An empty answer means that no folder was chosen.
    if (gewaehlt.isEmpty() || _schliesst)
        return;
    std::vector<fs::path> pfade;
    try {
        const Sanduhr sanduhr;
        pfade = dokumente_schreiben(*sitzung_, g.id, pfad_aus_utf8(gewaehlt.toStdString()));
    } catch (const ExportFehler& e) {
        fehler(root, QStringLiteral("Gutschriften"),
               QStringLiteral("Die Datei konnte nicht geschrieben werden:\n%1\n\nIst sie vielleicht noch geöffnet?")
                   .arg(text_von(e.datei())));
        return;
    }
    if (pfade.empty()) {
        info(root, QStringLiteral("Gutschriften"), QStringLiteral("Zu „%1“ ist keine Datei gespeichert.").arg(u8(g.bezeichnung())));
        return;
    }
    QStringList namen;
    for (const fs::path& p : pfade)
        namen << text_von(p);
    info(root, QStringLiteral("Gutschriften"),
         QStringLiteral("Unverändert gespeichert, wie ausgestellt:\n%1").arg(namen.join(u'\n')));
}

// Returns true once the cancellation is stored, even if the shutdown or a failed file copy
// follows; false means that nothing was changed. The checks run from the document's own state to
// the user's consent before anything is written.
bool App::_stornieren(const GutschriftZeile& g)
{
    // Comes before the validity check, so a cancellation document gets its own explanation.
    if (g.art == DokumentArt::Storno) {
        info(root, STORNIEREN, QStringLiteral("„%1“ ist selbst ein Storno und kann nicht storniert werden.").arg(u8(g.bezeichnung())));
        return false;
    }
    if (!g.gueltig()) {
        info(root, STORNIEREN,
             QStringLiteral("„%1“ ist bereits storniert (%2).").arg(u8(g.bezeichnung()), u8(g.status_text())));
        return false;
    }
    // _schliesst is read after the question returns: a shutdown that began while it was open stops
    // the cancellation even after a yes.
    if (!frage(root, STORNIEREN,
               QStringLiteral("%1 an „%2“ über %3 stornieren?\n\nDazu wird ein Storno-Beleg mit eigener Nummer und den "
                              "Beträgen mit umgekehrtem Vorzeichen ausgestellt; beide Belege bleiben erhalten. Die %4 "
                              "Position(en) lassen sich danach wieder ändern und neu abrechnen.")
                   .arg(u8(g.bezeichnung()), u8(g.haendler_name), geld(g.brutto))
                   .arg(g.positionen),
               QStringLiteral("Stornieren"), QStringLiteral("Abbrechen"), false)
        || _schliesst)
        return false;
    Stornierung ergebnis;
    try {
        const Sanduhr sanduhr;
        // The cancellation carries today's date, not that of the document it cancels, as ISO text
        // such as 2027-03-05.
        ergebnis = vardelo::gutschrift_stornieren(*sitzung_, g.id, QDate::currentDate().toString(Qt::ISODate).toStdString(),
                                                  erzeuger(settings));
    } catch (const UngueltigerWert& e) {
        fehler(root, STORNIEREN, QStringLiteral("Es wurde nichts storniert.\n\n%1").arg(u8(e.what())));
        return false;
    } catch (const ExportFehler& e) {
        fehler(root, STORNIEREN,
               QStringLiteral("Es wurde nichts storniert: Das PDF konnte nicht erzeugt werden.\n\n%1").arg(u8(e.what())));
        return false;
    }
    _anwenden(ergebnis.aenderung);
    // True although nothing more is shown: the cancellation is already stored.
    if (_schliesst)
        return true;
    // The cancellation goes where the documents go, beside the Gutschrift it cancels.
    const std::string ordner = text_einstellung(settings, "export_ordner");
    QString text = QStringLiteral("%1 ausgestellt.\n\nDie Positionen von „%2“ sind wieder offen und lassen sich "
                                  "ändern und neu abrechnen.")
                       .arg(u8(ergebnis.storno.bezeichnung()), u8(ergebnis.storno.haendler_name));
    // No folder is asked for here. Without one in the settings the document stays in the store
    // only, and the message leaves out the file.
    if (!ordner.empty()) {
        try {
            const std::vector<fs::path> pfade = dokumente_schreiben(*sitzung_, ergebnis.storno.id, pfad_aus_utf8(ordner));
            if (!pfade.empty())
                text += QStringLiteral("\n\nGespeichert:\n%1").arg(text_von(pfade.front()));
        } catch (const ExportFehler& e) {
            // Added to the success message instead of ending the method, because the cancellation
            // stands whether or not its copy was written.
            text += QStringLiteral("\n\nDie Datei konnte nicht geschrieben werden:\n%1\nÜber „Erneut speichern…“ lässt "
                                   "sie sich noch einmal schreiben.")
                        .arg(text_von(e.datei()));
        }
    }
    info(root, STORNIEREN, text);
    return true;
}

// ---- What is settled --------------------------------------------------------------------------

void App::_abgelehnt(const PositionAbgerechnet& e)
{
    // The error handler gets here too, possibly during the shutdown, when no new window may open.
    if (_schliesst || _beendet || !_lebt())
        return;
    warnung(root, QStringLiteral("Abgerechnet"), u8(e.what()));
}

// Tells _fehler_handler() whether the error was such a refusal; true ends the handling there,
// before anything is logged.
bool App::_abgerechnet_abgelehnt(const Fehlerbericht& bericht)
{
    if (!bericht.fehler)
        return false;
    try {
        // An exception pointer does not reveal its type, so the error is thrown again and sorted
        // by the catch clauses.
        std::rethrow_exception(bericht.fehler);
    } catch (const PositionAbgerechnet& e) {
        // Refused before anything was written, inside a dialog's own loop (removing a file, a
        // dealer's deletion): said as the commands say it.
        _abgelehnt(e);
        return true;
    } catch (...) {
        // Any other error ends here only as the answer "not mine"; the report itself goes on
        // through the remaining steps of the handler.
        return false;
    }
}

} // namespace vardelo::gui
