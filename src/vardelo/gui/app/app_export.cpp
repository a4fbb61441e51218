// The commands on the whole data: export of the dealers' workbooks, backup and restore of the
// database, switching the database file, the settings, the short guide and the about box.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/export/ersetzen.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/export/mail.hpp"
#include "vardelo/export/namen.hpp"
#include "vardelo/export/versand.hpp"
#include "vardelo/export/sepa.hpp"
#include "vardelo/gui/dateiwahl.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/einstellungen_dialog.hpp"
#include "vardelo/gui/dialogs/export_dialog.hpp"
#include "vardelo/gui/dialogs/fortschritt_dialog.hpp"
#include "vardelo/gui/dialogs/info_dialog.hpp"
#include "vardelo/gui/druck/beleg_druck.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/sitzung/gutschrift_versand.hpp"
#include "vardelo/sitzung/gutschriften.hpp"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTreeView>

#include <SQLiteCpp/Exception.h>

#include <algorithm>
#include <functional>
#include <set>
#include <unordered_map>

namespace vardelo::gui {

namespace fs = std::filesystem;

namespace {

// At most this many file names in the export's summary.
constexpr std::size_t MAX_NAMEN = 15;

const QString KURZANLEITUNG = QStringLiteral(
    "1.  Händler anlegen (Strg+H): Name, Standard-Auszahlung in % und die Kennungen –\n"
    "     bei freenet die Unterhändlernummer, bei Vodafone die VO-Nr. oder die Regel\n"
    "     „Name in GROSSBUCHSTABEN“. Einzelne Positionen: Rechtsklick ▸ Händler zuweisen.\n"
    "\n"
    "2.  Neue Abrechnung (Strg+N), z. B. „Oktober 2026“.\n"
    "\n"
    "3.  Dateien importieren (Strg+I) – mehrere CSV/Excel auf einmal möglich,\n"
    "     auch alle Wochenlisten eines Monats.\n"
    "\n"
    "4.  Links den Händler wählen. Positionen sind nach Provisionsart gruppiert.\n"
    "     • Gruppe wählen + „Prozent…“ (F4): Auszahlung für die ganze Provisionsart,\n"
    "       optional als Standard für diesen Händler merken.\n"
    "     • Doppelklick / F2 auf eine Position: Betrag frei ändern\n"
    "       (Enter = speichern, ↓/Tab = nächste Zeile, Esc = abbrechen).\n"
    "\n"
    "5.  Exportieren (Strg+E): je Händler eine Excel-Datei im Abrechnungsformat.\n"
    "\n"
    "Alles wird automatisch in der Datenbank gespeichert.");


// For display and for the start folder of a dialog; settings store the UTF-8 form from
// utf8_aus_pfad instead.
QString text_von(const fs::path& pfad)
{
    return QDir::toNativeSeparators(u8(utf8_aus_pfad(pfad)));
}

// Goes through UTF-8, so umlauts in a folder name do not depend on the system's code page.
fs::path pfad_von(const QString& text)
{
    return pfad_aus_utf8(text.toStdString());
}

// The backup's target: in the folder of the last backup (zuletzt), else in Documents.
QString system_speichern(QWidget* eltern, const QString& titel, const QString& vorschlag, const QString& zuletzt)
{
    return datei_speichern(eltern, titel, zuletzt.isEmpty() ? vorschlag : QDir(zuletzt).filePath(vorschlag),
                           QStringLiteral("Datenbank (*.db)"), QStringLiteral("db"), true);
}

QString system_oeffnen(QWidget* eltern, const QString& titel, const QString& vorschlag)
{
    return datei_oeffnen(eltern, titel, vorschlag, QStringLiteral("Datenbank (*.db);;Alle Dateien (*.*)"));
}

// Where the restore's file dialog starts: the folder of the last backup written or restored,
// or nothing (the dialog's own start) when none is remembered or it is gone.
QString sicherung_ordner(const Einstellungen& settings)
{
    // The type is checked before the value is read as a string, so an entry of another kind in the
    // settings counts as no folder remembered.
    const auto eintrag = settings.find(SICHERUNG_ORDNER);
    if (eintrag == settings.end() || !eintrag->is_string() || eintrag->get<std::string>().empty())
        return {};
    const fs::path ordner = pfad_aus_utf8(eintrag->get<std::string>());
    std::error_code fehler;
    // With the error_code overload, a drive that is not connected gives false instead of an
    // exception.
    return fs::is_directory(ordner, fehler) ? text_von(ordner) : QString();
}

// Saved with the next save of the settings, as the import folder is.
void sicherung_ordner_merken(Einstellungen& settings, const fs::path& datei)
{
    // The path is made absolute so that the remembered folder does not hang on the working
    // directory. If that fails, the folder of the path as given is kept.
    std::error_code fehler;
    const fs::path absolut = fs::absolute(datei, fehler);
    settings[SICHERUNG_ORDNER] = utf8_aus_pfad((fehler ? datei : absolut).parent_path());
}

// A file of the export that could not be written, and why.
struct Fehlschlag {
    fs::path datei;
    std::string grund;  // a fault of the machine, empty for others
    bool zugriff = false;
    std::string meldung;
};

// What the export loop leaves behind.
struct ExportLauf {
    std::vector<fs::path> dateien;
    std::vector<Fehlschlag> fehler;
    bool abgebrochen = false;
    QStringList gekuerzt;  // names cut to fit the file system
    std::size_t entwuerfe = 0;
    QStringList ohne_adresse;  // dealers for whom no draft could be prepared
    QStringList adresse_falsch;  // "dealer: why his draft was refused", one per dealer
};

} // namespace

// ---- Export ------------------------------------------------------------------------------------

std::set<std::int64_t> App::_vorauswahl(const std::vector<ExportHaendler>& liste) const
{
    std::set<std::int64_t> vorauswahl;
    for (const ExportHaendler& h : liste)
        if (h.id == ansicht)
            return {ansicht};
    for (const ExportHaendler& h : liste)
        vorauswahl.insert(h.id);
    return vorauswahl;
}

std::optional<std::vector<ExportHaendler>> App::_haendler_mit_positionen(const QString& titel)
{
    if (!sitzung_->aid() || sitzung_->positionen().empty()) {
        info(root, titel,
             QStringLiteral("Diese Abrechnung enthält noch keine Positionen.\nBitte zuerst Dateien importieren."));
        return std::nullopt;
    }
    // Count and sum per dealer, by the lower-cased name; positions of no dealer never leave the
    // program.
    std::vector<ExportHaendler> liste = sitzung_->haendler_mit_positionen();
    if (liste.empty()) {
        warnung(root, titel,
                QStringLiteral("Keine Position ist einem Händler zugeordnet.\n\n"
                               "Lege unter „Händler“ die Unterhändler mit ihren Kennungen an."));
        return std::nullopt;
    }
    return liste;
}

void App::exportieren()
{
    const std::optional<std::vector<ExportHaendler>> haendler = _haendler_mit_positionen(QStringLiteral("Export"));
    if (!haendler)
        return;
    const std::vector<ExportHaendler>& liste = *haendler;

    // The dealer of the view, else everyone.
    const std::set<std::int64_t> vorauswahl = _vorauswahl(liste);

    const std::optional<AbrechnungZeile> abrechnung = sitzung_->db().abrechnung(*sitzung_->aid());
    const QString titel = abrechnung ? u8(abrechnung->titel) : QString();
    // Dealers whose positions no Gutschrift has settled yet: the dialog offers to issue them.
    const auto ohne_gutschrift = static_cast<std::int64_t>(ausstell_kandidaten(*sitzung_, _aussteller()).size());
    QPointer<ExportDialog> dialog = new ExportDialog(root, liste, vorauswahl, settings, titel, hooks_.export_ordner_waehlen,
                                                     sitzung_->auffaellige(), ohne_gutschrift);
    dialog->zeigen();
    std::optional<ExportWahl> wahl;
    bool ansehen = false;
    bool ausstellen = false;
    if (dialog) {
        wahl = dialog->wahl();
        ansehen = dialog->ansehen();
        ausstellen = dialog->ausstellen();
        delete dialog.data();
    }
    if (_schliesst)
        return;
    if (ausstellen) {
        gutschriften_ausstellen();
        return;
    }
    // "Ansehen": the view of the implausible payouts instead of the export.
    if (ansehen) {
        _auffaellige_zeigen();
        return;
    }
    if (!wahl)
        return;

    // The dialog has put folder and options into the map.
    save(settings);

    // One dealer after another; the positions are taken now, so that nothing the window
    // does while the progress window lets events through can change what is written.
    std::unordered_map<std::int64_t, std::vector<PositionsZeile>> je_id = sitzung_->positionen_von(wahl->ids);
    std::unordered_map<std::int64_t, QString> haendler_name_von;
    for (const ExportHaendler& h : liste)
        haendler_name_von.emplace(h.id, h.name);

    const fs::path ordner = pfad_von(wahl->ordner);
    const std::string dateititel = wahl->titel.toStdString();
    const ExportOptionen optionen{wahl->pro_anbieter, wahl->kopfzeile, wahl->summe};
    ExportLauf lauf;
    // Within this export every file gets a name of its own.
    Dateinamen vergabe(ordner);
    // Temporary files an earlier export left when it was killed.
    export_datei::reste_entfernen(ordner);
    {
        Sanduhr sanduhr;
        FortschrittDialog fortschritt(root, QStringLiteral("Export"), hooks_.export_fortschritt_ms);
        const std::size_t n = wahl->ids.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t id = wahl->ids[i];
            const QString& haendler_name = haendler_name_von[id];
            fortschritt.melden(QStringLiteral("Händler %1 von %2").arg(i + 1).arg(n), haendler_name,
                               static_cast<double>(i) / static_cast<double>(n));
            // Stopping is possible between two dealers, never inside a workbook.
            if (i > 0 && fortschritt.abgebrochen()) {
                lauf.abgebrochen = true;
                break;
            }
            const std::string name = haendler_name.toStdString();
            std::vector<fs::path> pfade;
            const auto name_fuer = [&](const std::string& stamm, const std::string& endung) {
                const Dateinamen::Name n = vergabe.vergeben(stamm, endung, name);
                if (n.gekuerzt)
                    lauf.gekuerzt << u8(utf8_aus_pfad(n.pfad.filename()));
                return n.pfad;
            };
            // Each file by itself: one that fails is listed, and the others are written all the same.
            const auto versuchen = [&](const std::function<void()>& schreiben) {
                try {
                    schreiben();
                    return true;
                } catch (const ExportFehler& e) {
                    lauf.fehler.push_back({e.datei(), e.grund(), e.zugriff_verweigert(), e.what()});
                    return false;
                }
            };
            if (wahl->excel)
                for (const AnbieterGruppe& gruppe : anbieter_gruppen(je_id[id], optionen.pro_anbieter))
                    versuchen([&] {
                        std::vector<PositionsZeile> teil;
                        teil.reserve(gruppe.positionen.size());
                        for (const PositionsZeile* p : gruppe.positionen)
                            teil.push_back(*p);
                        const fs::path ziel = name_fuer(export_dateiname(name, gruppe.anbieter, dateititel), ".xlsx");
                        schreibe_xlsx(ziel, teil, {optionen.kopfzeile, optionen.summe, "Tabelle1"});
                        pfade.push_back(ziel);
                    });
            // One document per dealer with a table per provider, beside the workbooks.
            if (wahl->pdf) {
                const fs::path pdf = name_fuer(export_dateiname(name, {}, dateititel), ".pdf");
                versuchen([&] {
                    schreibe_beleg_pdf(pdf, sitzung_->beleg(id, name, je_id[id], settings,
                                                            QDate::currentDate().toString(Qt::ISODate).toStdString()));
                    pfade.push_back(pdf);
                });
            }
            // His issued documents go with them, as stored: exporting again writes the same bytes.
            const std::vector<GutschriftZeile> belege = gueltige_dokumente(*sitzung_, id);
            for (const GutschriftZeile& g : belege)
                for (const Dokument& d : dokumente(*sitzung_, g.id)) {
                    const fs::path gespeichert = pfad_aus_utf8(d.dateiname);
                    const fs::path ziel = name_fuer(utf8_aus_pfad(gespeichert.stem()), utf8_aus_pfad(gespeichert.extension()));
                    versuchen([&] { pfade.push_back(dokument_speichern(d, ziel)); });
                }
            lauf.dateien.insert(lauf.dateien.end(), pfade.begin(), pfade.end());
            if (wahl->entwuerfe) {
                const fs::path entwurf = name_fuer(export_dateiname(name, {}, dateititel), ".eml");
                // The draft of a dealer with a Gutschrift names it and what it pays out.
                bool mit_adresse = true;
                bool adresse_gut = true;
                if (versuchen([&] {
                        try {
                            mit_adresse = belege.empty()
                                              ? sitzung_->entwurf_schreiben(id, name, entwurf, pfade, settings)
                                              : gutschrift_entwurf_schreiben(*sitzung_, belege.back(), entwurf, pfade,
                                                                             settings);
                        } catch (const MailAdressFehler& e) {
                            // His files are written; only the draft is refused, and the others go on.
                            lauf.adresse_falsch
                                << QStringLiteral("Kein Entwurf für %1: %2").arg(haendler_name, u8(e.what()));
                            adresse_gut = false;
                        }
                    })
                    && adresse_gut) {
                    if (mit_adresse)
                        ++lauf.entwuerfe;
                    else
                        lauf.ohne_adresse << haendler_name;
                }
            }
        }
    }
    if (_schliesst)
        return;

    // The summary of what was written; failures come first, each file with its cause.
    QString fehlertext;
    if (lauf.fehler.size() == 1) {
        const Fehlschlag& f = lauf.fehler.front();
        const QString datei = text_von(f.datei);
        if (f.zugriff)
            fehlertext = QStringLiteral("Die Datei konnte nicht geschrieben werden:\n%1\n\n"
                                        "Ist sie vielleicht noch in Excel geöffnet?")
                             .arg(datei);
        else if (!f.grund.empty())
            fehlertext = QStringLiteral("Die Datei konnte nicht geschrieben werden:\n%1\n\n%2\n\nBereits geschriebene "
                                        "Arbeitsmappen bleiben vollständig erhalten; eine frühere Datei dieses Namens ist "
                                        "unverändert.")
                             .arg(datei, u8(f.grund));
        else
            fehlertext = QStringLiteral("Die Datei konnte nicht geschrieben werden:\n%1\n\n"
                                        "Ist der Zielordner noch erreichbar und auf dem Laufwerk genug Platz frei?")
                             .arg(datei);
    } else if (!lauf.fehler.empty()) {
        fehlertext = QStringLiteral("%1 Dateien konnten nicht geschrieben werden:").arg(lauf.fehler.size());
        for (std::size_t i = 0; i < lauf.fehler.size() && i < MAX_NAMEN; ++i) {
            const Fehlschlag& f = lauf.fehler[i];
            const QString grund = f.zugriff            ? QStringLiteral("Ist sie vielleicht noch in Excel geöffnet?")
                                  : !f.grund.empty() ? u8(f.grund)
                                                     : u8(f.meldung);
            fehlertext += QStringLiteral("\n%1\n    %2").arg(text_von(f.datei), grund);
        }
        if (lauf.fehler.size() > MAX_NAMEN)
            fehlertext += QStringLiteral("\n…");
        fehlertext += QStringLiteral("\n\nGeschriebene Dateien sind vollständig; eine frühere Datei eines dieser Namen "
                                     "ist unverändert.");
    }

    // The summary.
    QString text = QStringLiteral("%1 Datei(en) gespeichert in:\n%2\n\n").arg(lauf.dateien.size()).arg(wahl->ordner);
    QStringList namen;
    for (std::size_t i = 0; i < lauf.dateien.size() && i < MAX_NAMEN; ++i)
        namen << u8(utf8_aus_pfad(lauf.dateien[i].filename()));
    if (lauf.dateien.size() > MAX_NAMEN)
        namen << QStringLiteral("…");
    text += namen.join(u'\n');
    if (wahl->entwuerfe) {
        text += lauf.entwuerfe == 1 ? QStringLiteral("\n\n1 E-Mail-Entwurf vorbereitet (.eml).")
                                    : QStringLiteral("\n\n%1 E-Mail-Entwürfe vorbereitet (.eml).").arg(lauf.entwuerfe);
        if (!lauf.ohne_adresse.isEmpty())
            text += QStringLiteral("\nOhne E-Mail-Adresse, daher ohne Entwurf: %1")
                        .arg(lauf.ohne_adresse.join(QStringLiteral(", ")));
        for (const QString& zeile : lauf.adresse_falsch)
            text += u'\n' + zeile;
    }
    if (!lauf.gekuerzt.isEmpty())
        text += QStringLiteral("\n\nZu lange Namen, gekürzt, damit sie auf das Laufwerk passen:\n") + lauf.gekuerzt.join(u'\n');
    if (lauf.abgebrochen)
        text = QStringLiteral("Der Export wurde abgebrochen.\n\n") + text;
    if (!lauf.fehler.empty()) {
        // Nothing written at all: the failures alone.
        fehler(root, QStringLiteral("Export"), lauf.dateien.empty() ? fehlertext : fehlertext + QStringLiteral("\n\n") + text);
        return;
    }
    bool ordner_offen = false;
#ifdef Q_OS_LINUX
    // No mail program opens a draft by itself here: the folder with the drafts is one click away.
    if (lauf.entwuerfe > 0) {
        if (frage(root, QStringLiteral("Export"), text, QStringLiteral("Ordner öffnen"), QStringLiteral("OK"), false)
            && !_schliesst) {
            _oeffne_ordner(ordner);
            ordner_offen = true;
        }
    } else
#endif
    {
        info(root, QStringLiteral("Export"), text);
    }

    // The folder, if asked for and not opened from the summary already.
    if (wahl->oeffnen && !lauf.abgebrochen && !ordner_offen && !_schliesst)
        _oeffne_ordner(ordner);
}

// ---- Backup and restore ------------------------------------------------------------------------

void App::sicherung()
{
    // A dated name, so that the backups of several days stand side by side.
    const QString vorschlag = QStringLiteral("Provisionen-Sicherung-%1.db")
                                  .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    const QString zuletzt = sicherung_ordner(settings);
    const Dateiwahl waehlen = hooks_.sicherung_ziel_waehlen
                                  ? hooks_.sicherung_ziel_waehlen
                                  : Dateiwahl([zuletzt](QWidget* eltern, const QString& titel, const QString& vorschlag) {
                                        return system_speichern(eltern, titel, vorschlag, zuletzt);
                                    });
    const QString ziel = waehlen(root, QStringLiteral("Datensicherung speichern"), vorschlag);
    if (ziel.isEmpty() || _schliesst)
        return;

    // A backup that cannot be written is said as such; the folder is remembered only for one that was.
    try {
        Sanduhr sanduhr;
        sitzung_->db().backup(pfad_von(ziel));
    } catch (const DatenbankFehler& e) {
        fehler(root, QStringLiteral("Datensicherung"),
               QStringLiteral("Die Sicherung konnte nicht gespeichert werden.\n\n%1").arg(u8(e.what())));
        return;
    }
    sicherung_ordner_merken(settings, pfad_von(ziel));
    info(root, QStringLiteral("Datensicherung"),
         QStringLiteral("Sicherung gespeichert:\n%1").arg(QDir::toNativeSeparators(ziel)));
}

void App::wiederherstellen()
{
    const Dateiwahl& waehlen = hooks_.sicherung_quelle_waehlen ? hooks_.sicherung_quelle_waehlen : Dateiwahl(system_oeffnen);
    const QString gewaehlt = waehlen(root, QStringLiteral("Datensicherung einspielen"), sicherung_ordner(settings));
    if (gewaehlt.isEmpty() || _schliesst)
        return;
    if (!frage(root, QStringLiteral("Datensicherung einspielen"),
               QStringLiteral("Die aktuelle Datenbank wird durch die Sicherung ERSETZT.\n"
                              "Vorher wird automatisch eine Kopie (*.vor-wiederherstellung.db) angelegt.\n\n"
                              "Fortfahren?"),
               QStringLiteral("Ja"), QStringLiteral("Nein"), false)
        || _schliesst)
        return;

    // The session writes the safety copy, puts the backup in place and reads it; the window
    // shows whichever file it ends with.
    Wiederherstellung ergebnis;
    {
        Sanduhr sanduhr;
        ergebnis = sitzung_->wiederherstellen(pfad_von(gewaehlt), [this] {
            ansicht = ALLE;
            _anzeigen();
        });
    }
    if (ergebnis.unlesbar) {
        fehler(root, QStringLiteral("Datensicherung"),
               QStringLiteral("Die Datei ist keine gültige Sicherung:\n„%1“ kann nicht gelesen werden.")
                   .arg(text_von(pfad_von(gewaehlt))));
        return;
    }
    const std::optional<QString> kopie_fehler =
        ergebnis.kopie_fehler ? std::optional(u8(*ergebnis.kopie_fehler)) : std::nullopt;
    const std::optional<QString> ungueltig = ergebnis.ungueltig ? std::optional(u8(*ergebnis.ungueltig)) : std::nullopt;
    if (!kopie_fehler && !ungueltig)
        sicherung_ordner_merken(settings, pfad_von(gewaehlt));
    if (_schliesst)
        return;
    if (kopie_fehler)
        fehler(root, QStringLiteral("Datensicherung"),
               QStringLiteral("Die Kopie der aktuellen Datenbank konnte nicht angelegt werden; "
                              "die Sicherung wurde nicht eingespielt.\n\n%1")
                   .arg(*kopie_fehler));
    else if (ungueltig)
        fehler(root, QStringLiteral("Datensicherung"),
               QStringLiteral("Die Datei ist keine gültige Sicherung:\n%1").arg(*ungueltig));
}

// ---- Database switch ---------------------------------------------------------------------------

void App::db_wechseln(const std::optional<fs::path>& pfad)
{
    // The new file first; a failure leaves everything as it is.
    const fs::path ziel = pfad ? *pfad : app_dir() / "provisionen.db";
    auto neu = std::make_unique<Datenbank>(ziel);

    // Show it; a file that opens but cannot be read gives way to the old one again.
    const std::optional<std::int64_t> alte_abrechnung = sitzung_->aid();
    const std::int64_t alte_ansicht = ansicht;
    std::unique_ptr<Datenbank> alt = sitzung_->datenbank_tauschen(std::move(neu));
    try {
        sitzung_->neueste_oeffnen();
        ansicht = ALLE;
        _anzeigen();
    } catch (const SQLite::Exception& e) {
        sitzung_->datenbank_tauschen(std::move(alt));
        sitzung_->oeffnen(alte_abrechnung);
        ansicht = alte_ansicht;
        _anzeigen();
        throw DatenbankFehler("Die Datei „" + utf8_aus_pfad(ziel) + "“ ist keine Datenbank dieses Programms ("
                              + e.what() + ").");
    }
    alt->close();

    // Remembered for the next start.
    settings["db_pfad"] = pfad ? Einstellungen(utf8_aus_pfad(*pfad)) : Einstellungen(nullptr);
    save(settings);
}

// ---- Settings and help -------------------------------------------------------------------------

void App::einstellungen()
{
    // The dialog checks the number series against the store before it closes.
    const int jahr = QDate::currentDate().year();
    const Nummernkreis kreis = sitzung_->db().nummernkreis();
    QPointer<EinstellungenDialog> dialog = new EinstellungenDialog(
        root, settings, text_von(sitzung_->db().path()), hooks_.db_datei_waehlen, kreis,
        [this, jahr](const std::string& format, std::int64_t naechste) {
            sitzung_->db().nummernkreis_pruefen(format, naechste, jahr);
        });
    dialog->zeigen();
    std::optional<EinstellungenWahl> wahl;
    if (dialog) {
        wahl = dialog->wahl();
        delete dialog.data();
    }
    if (!wahl || _schliesst)
        return;

    // The frame is built once; the choice counts from the next start.
    const auto gespeichert = settings.find("klassischer_rahmen");
    const bool klassisch = gespeichert == settings.end() || !gespeichert->is_boolean() || gespeichert->get<bool>();
    if (wahl->klassisch != klassisch) {
        settings["klassischer_rahmen"] = wahl->klassisch;
        save(settings);
        info(root, QStringLiteral("Einstellungen"),
             QStringLiteral("Die Änderung der Titelleiste wird beim nächsten Programmstart wirksam."));
        if (_schliesst)
            return;
    }

    // The shop's data, the VAT rate and the drafts' texts, stored when they changed.
    Firmendaten firma;
    firma.firma = wahl->firma.toStdString();
    firma.strasse = wahl->strasse.toStdString();
    firma.plz = wahl->plz.toStdString();
    firma.ort = wahl->ort.toStdString();
    firma.land = wahl->land.toStdString();
    firma.telefon = wahl->telefon.toStdString();
    firma.email = wahl->email.toStdString();
    firma.steuernummer = wahl->steuernummer.toStdString();
    firma.ust_idnr = wahl->ust_idnr.toStdString();
    bool texte_geaendert = firmendaten_setzen(settings, firma);
    // The bank account the transfer files pay from.
    if (sepa::konto_setzen(settings,
                           {utf8(wahl->kontoinhaber), utf8(wahl->iban), utf8(wahl->bic), {}, {}},
                           wahl->sammelbuchung))
        texte_geaendert = true;
    texte_geaendert = erechnung_wahl_setzen(settings, wahl->erechnung) || texte_geaendert;
    if (wahl->satz != ust_satz_aus(settings)) {
        settings[UST_SATZ] = wahl->satz;
        texte_geaendert = true;
    }
    const std::pair<const char*, std::pair<QString, std::string_view>> texte[] = {
        {EMAIL_BETREFF, {wahl->betreff, EMAIL_BETREFF_STANDARD}},
        {EMAIL_TEXT, {wahl->text, EMAIL_TEXT_STANDARD}},
    };
    for (const auto& [schluessel, wert] : texte) {
        const std::string neu = wert.first.toStdString();
        if (text_einstellung(settings, schluessel, wert.second) != neu) {
            settings[schluessel] = neu;
            texte_geaendert = true;
        }
    }
    if (texte_geaendert)
        save(settings);

    // The number series lives in the database: written only when it changed, so that a look at
    // the settings leaves the file as it was.
    const std::string format = wahl->nummernformat.toStdString();
    if (format != kreis.format || wahl->naechste != kreis.naechste_fuer(jahr)) {
        try {
            sitzung_->db().nummernkreis_setzen(format, wahl->naechste, jahr);
        } catch (const UngueltigerWert& e) {
            fehler(root, QStringLiteral("Einstellungen"),
                   QStringLiteral("Die Gutschriftnummern wurden nicht geändert:\n%1").arg(u8(e.what())));
            if (_schliesst)
                return;
        }
    }

    // Another database file last, so that the number series above went into the file the dialog showed.
    if (wahl->pfad.isEmpty())
        return;
    const fs::path neu = pfad_von(wahl->pfad);
    if (gleiche_datei(neu, sitzung_->db().path()))
        return;
    try {
        Sanduhr sanduhr;
        db_wechseln(neu);
    } catch (const DatenbankFehler& e) {
        fehler(root, QStringLiteral("Einstellungen"),
               QStringLiteral("Datenbank konnte nicht geöffnet werden:\n%1").arg(u8(e.what())));
    }
}

void App::hilfe()
{
    info(root, QStringLiteral("Kurzanleitung"), KURZANLEITUNG);
}

void App::info_zeigen()
{
    QPointer<InfoDialog> dialog = new InfoDialog(root);
    dialog->zeigen();
    // Deleting through the QPointer does nothing if a shutdown has already removed the dialog with
    // its owner.
    delete dialog.data();
}

} // namespace vardelo::gui
