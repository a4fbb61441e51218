// The import command: statement files from the file dialog, the command line or a drop onto the
// window go to the session, which reads and stores them one by one into the open settlement; the
// window asks where a file of another month goes (app_monat.cpp) and before a file imported
// before, shows the progress and then the report.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/fehler.hpp"
#include "vardelo/gui/dateiwahl.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/fortschritt_dialog.hpp"
#include "vardelo/gui/dialogs/import_bericht.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/sitzung/abrechnungsmonat.hpp"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <map>
#include <new>
#include <utility>

namespace vardelo::gui {

namespace {


const QString DATEIWAHL_TITEL = QStringLiteral("Provisionsabrechnungen importieren");
const QString DATEIWAHL_FILTER = QStringLiteral("Abrechnungen (CSV, Excel) (*.csv *.xlsx *.xlsm *.xls *.txt);;"
                                                "CSV-Dateien (*.csv);;"
                                                "Excel-Dateien (*.xlsx *.xlsm *.xls);;"
                                                "Alle Dateien (*.*)");
const QStringList ENDUNGEN = {QStringLiteral("csv"), QStringLiteral("txt"), QStringLiteral("xlsx"),
                              QStringLiteral("xlsm"), QStringLiteral("xls")};

// The busy cursor for a scope; it steps aside while a question waits for the user.
class PausierbareSanduhr {
public:
    PausierbareSanduhr() { an(); }
    ~PausierbareSanduhr() { aus(); }
    PausierbareSanduhr(const PausierbareSanduhr&) = delete;
    PausierbareSanduhr& operator=(const PausierbareSanduhr&) = delete;
    void an()
    {
        if (!an_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        an_ = true;
    }
    void aus()
    {
        if (an_)
            QApplication::restoreOverrideCursor();
        an_ = false;
    }

private:
    bool an_ = false;
};

// Sets a flag for a scope.
class Merker {
public:
    explicit Merker(bool& flag) : flag_(flag) { flag_ = true; }
    ~Merker() { flag_ = false; }
    Merker(const Merker&) = delete;
    Merker& operator=(const Merker&) = delete;

private:
    bool& flag_;
};

QStringList dateiwahl(QWidget* eltern, const Einstellungen& settings)
{
    QString start;
    if (const auto it = settings.find("import_ordner"); it != settings.end() && it->is_string())
        start = u8(it->get<std::string>());
    return dateien_oeffnen(eltern, DATEIWAHL_TITEL, start, DATEIWAHL_FILTER);
}

// The local files of a drop, in their order; empty unless one of them is a statement file
// (dropped text, links or folders alone are no import).
QStringList abgelegte_dateien(const QMimeData* daten)
{
    if (!daten || !daten->hasUrls())
        return {};
    QStringList liste;
    bool abrechnung = false;
    for (const QUrl& url : daten->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo datei(url.toLocalFile());
        if (!datei.isFile())
            continue;
        liste << datei.absoluteFilePath();
        abrechnung = abrechnung || ENDUNGEN.contains(datei.suffix().toLower());
    }
    return abrechnung ? liste : QStringList();
}

} // namespace

void App::importieren(std::optional<QStringList> liste)
{
    // One import at a time: a drop or a timer during a run does not start a second one.
    if (_import_laeuft || _schliesst)
        return;
    const QPointer<App> lebt(this);
    const auto vorbei = [&] { return !lebt || _schliesst; };
    std::optional<Kennung> gewaehlt;
    {
        const Merker laeuft(_import_laeuft);

        // The files, asked for when none are given.
        QStringList pfade = liste ? *liste : QStringList();
        if (pfade.isEmpty()) {
            pfade = dateiwahl(root, settings);
            if (vorbei() || pfade.isEmpty())
                return;
        }
        // The folder for the next file dialog; saved with the next save of the settings.
        settings["import_ordner"] = QDir::toNativeSeparators(QFileInfo(pfade.front()).absolutePath()).toStdString();
        // A settlement to import into; without one, the files' month is proposed.
        if (!_abrechnung_fuer_import(pfade) || vorbei())
            return;
        const std::optional<std::int64_t> vorher = sitzung_->aid();

        std::optional<std::vector<BerichtZeile>> zeilen;
        {
            // Busy from here on; the cursor shows before the first file is read.
            PausierbareSanduhr sanduhr;
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (vorbei())
                return;
            FortschrittDialog fortschritt(root, QStringLiteral("Dateien importieren"), hooks_.import_fortschritt_ms,
                                          hooks_.import_takt_ms);
            std::vector<std::filesystem::path> dateien;
            for (const QString& pfad : pfade)
                dateien.push_back(pfad_aus_utf8(pfad.toStdString()));
            ImportRueckfragen fragen;
            fragen.fortschritt = [&fortschritt](const ImportFortschritt& stand) {
                const QString text =
                    QStringLiteral("Datei %1 von %2: %3").arg(stand.datei + 1).arg(stand.dateien).arg(u8(stand.name));
                if (stand.speichern) {
                    fortschritt.melden(text, QStringLiteral("Positionen werden gespeichert …"), stand.anteil);
                } else if (stand.zeilen) {
                    if (fortschritt.faellig())
                        fortschritt.melden(text,
                                           QStringLiteral("%1 Zeilen gelesen")
                                               .arg(QLocale(QLocale::German).toString(static_cast<qulonglong>(*stand.zeilen))),
                                           stand.anteil);
                } else {
                    fortschritt.melden(text, {}, stand.anteil);
                }
            };
            fragen.abgebrochen = [&fortschritt] { return fortschritt.abgebrochen(); };
            fragen.vorbei = vorbei;
            fragen.nochmal = [this, &sanduhr, &vorbei](const std::string& name, const std::vector<std::string>& frueher) {
                QStringList titel;
                for (const std::string& t : frueher)
                    titel << u8(t);
                sanduhr.aus();
                const bool ja = frage(root, QStringLiteral("Bereits importiert"),
                                      QStringLiteral("„%1“ wurde bereits importiert (in: %2).\n\nTrotzdem noch einmal "
                                                     "importieren? Die Positionen wären dann doppelt.")
                                          .arg(u8(name), titel.join(QStringLiteral(", "))),
                                      QStringLiteral("Ja"), QStringLiteral("Nein"), false);
                if (!vorbei())
                    sanduhr.an();
                return ja;
            };
            fragen.wiederholt = [this, &sanduhr, &vorbei](const WiederholungsFrage& frage) {
                return _wiederholt_fragen(frage, [&](bool an) {
                    if (!an)
                        sanduhr.aus();
                    else if (!vorbei())
                        sanduhr.an();
                });
            };
            fragen.anderer_monat = [this, &sanduhr, &vorbei](const std::string& name, const Monatsziel& ziel) {
                sanduhr.aus();
                const MonatsAntwort antwort = _anderer_monat(name, ziel);
                if (!vorbei())
                    sanduhr.an();
                return antwort;
            };
            try {
                zeilen = sitzung_->importieren(dateien, fragen);
            } catch (...) {
                // A store that failed goes to the error handler; the files stored before it
                // stay and are shown once the message box is up.
                if (lebt && !_schliesst)
                    QTimer::singleShot(0, this, [this] {
                        if (!_schliesst && sitzung_->db().offen())
                            _aktualisieren();
                    });
                throw;
            }
            // The cursor and the progress window go with the scope.
        }
        if (vorbei() || !zeilen)
            return;

        // The window, and the identifiers no dealer holds (earlier imports included); a
        // settlement the files' month chose is shown whole.
        if (sitzung_->aid() != vorher)
            ansicht = ALLE;
        _aktualisieren();
        std::vector<UnzugeordneteKennung> offen = sitzung_->unzugeordnete_kennungen();

        // The report, whatever happened to the files.
        auto* b = new ImportBericht(root, std::move(*zeilen), std::move(offen));
        const QPointer<ImportBericht> bericht(b);
        if (b->zuordnen_knopf() && befehle.count("kennung_aus_bericht") == 0)
            b->zuordnen_knopf()->setEnabled(false);
        b->zeigen();
        if (bericht)
            gewaehlt = bericht->kennung();
        delete bericht.data();
        if (vorbei())
            return;
    }
    // On to the identifier assignment, once the import has ended.
    if (gewaehlt) {
        _bericht_kennung = std::move(gewaehlt);
        befehl_ausfuehren("kennung_aus_bericht");
    }
}

WiederholtAntwort App::_wiederholt_fragen(const WiederholungsFrage& frage, const std::function<void(bool)>& sanduhr)
{
    // The busy cursor steps aside while the user decides.
    sanduhr(false);
    const std::optional<int> wahl =
        auswahl(root, QStringLiteral("Positionen schon vorhanden"), u8(frage.text()),
                {QStringLiteral("Nur neue übernehmen"), QStringLiteral("Alle übernehmen"),
                 QStringLiteral("Datei überspringen")},
                0);
    sanduhr(true);
    // Escape and the close box store nothing of the file.
    if (!wahl || *wahl == 2)
        return WiederholtAntwort::Ueberspringen;
    return *wahl == 1 ? WiederholtAntwort::Alle : WiederholtAntwort::NurNeue;
}

bool App::_ablage(QEvent* ereignis)
{
    switch (ereignis->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* ziehen = static_cast<QDropEvent*>(ereignis);
        // Always a copy: a move would let the file manager delete the statement afterwards.
        if (!_import_laeuft && !_schliesst && (ziehen->possibleActions() & Qt::CopyAction)
            && !abgelegte_dateien(ziehen->mimeData()).isEmpty()) {
            ziehen->setDropAction(Qt::CopyAction);
            ziehen->accept();
        } else {
            ziehen->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* ablage = static_cast<QDropEvent*>(ereignis);
        const QStringList liste = abgelegte_dateien(ablage->mimeData());
        if (_import_laeuft || _schliesst || !(ablage->possibleActions() & Qt::CopyAction) || liste.isEmpty()) {
            ablage->ignore();
            return true;
        }
        ablage->setDropAction(Qt::CopyAction);
        ablage->accept();
        // Not inside the drop: the file manager waits until it returns.
        QTimer::singleShot(0, this, [this, liste] { importieren(liste); });
        return true;
    }
    default:
        return false;
    }
}

} // namespace vardelo::gui
