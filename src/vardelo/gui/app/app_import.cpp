// The import command: statement files from the file dialog, the command line or a drop onto the
// window are read, stored one by one into the open settlement and reported.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/fehler.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/fortschritt_dialog.hpp"
#include "vardelo/gui/dialogs/import_bericht.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/pfad.hpp"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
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
    // An empty folder lets the dialog choose its own.
    QFileDialog wahl(eltern, DATEIWAHL_TITEL, start, DATEIWAHL_FILTER);
    wahl.setFileMode(QFileDialog::ExistingFiles);
    if (wahl.exec() != QDialog::Accepted)
        return {};
    return wahl.selectedFiles();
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

std::string erste_zeile(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// How many bytes of a file one statement row takes, roughly: for the bar while a file is read.
double bytes_je_zeile(const QString& pfad)
{
    const QString endung = QFileInfo(pfad).suffix().toLower();
    if (endung == QStringLiteral("xlsx") || endung == QStringLiteral("xlsm"))
        return 60;
    if (endung == QStringLiteral("xls"))
        return 120;
    return 150;
}

// Every (provider, identifier) among the positions without dealer, ordered by both.
std::vector<UnzugeordneteKennung> unzugeordnete(const std::vector<PositionsZeile>& positionen)
{
    std::map<std::pair<std::string, std::string>, UnzugeordneteKennung> je_kennung;
    for (const PositionsZeile& p : positionen) {
        if (p.haendler_id != UNZUGEORDNET)
            continue;
        UnzugeordneteKennung& e = je_kennung[{p.anbieter, p.kennung}];
        if (e.anzahl == 0) {
            e.anbieter = p.anbieter;
            e.kennung = p.kennung;
        }
        ++e.anzahl;
        e.summe += p.betrag_orig;
    }
    std::vector<UnzugeordneteKennung> liste;
    liste.reserve(je_kennung.size());
    for (auto& [schluessel, eintrag] : je_kennung)
        liste.push_back(std::move(eintrag));
    return liste;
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

        // 1.-2. The files, asked for when none are given.
        QStringList pfade = liste ? *liste : QStringList();
        if (pfade.isEmpty()) {
            pfade = dateiwahl(root, settings);
            if (vorbei() || pfade.isEmpty())
                return;
        }
        // 3. The folder for the next file dialog; saved with the next save of the settings.
        settings["import_ordner"] = QDir::toNativeSeparators(QFileInfo(pfade.front()).absolutePath()).toStdString();
        // 4. A settlement to import into.
        if (!_brauche_abrechnung() || vorbei())
            return;

        std::vector<BerichtZeile> zeilen;
        {
            // 5. Busy from here on; the cursor shows before the first file is read.
            PausierbareSanduhr sanduhr;
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (vorbei())
                return;
            FortschrittDialog fortschritt(root, QStringLiteral("Dateien importieren"), _fortschritt_ms,
                                          _fortschritt_takt_ms);
            const int n = static_cast<int>(pfade.size());
            bool abbruch = false;
            try {
                // 6. Each file on its own: read, ask when known, store whole.
                for (int i = 0; i < n; ++i) {
                    const QString& pfad = pfade[i];
                    const QString name = QFileInfo(pfad).fileName();
                    BerichtZeile zeile{name.toStdString(), NICHT_GELESEN, 0, 0, {}};
                    if (abbruch) {
                        zeile.hinweis = "abgebrochen";
                        zeilen.push_back(std::move(zeile));
                        continue;
                    }
                    const QString text = QStringLiteral("Datei %1 von %2: %3").arg(i + 1).arg(n).arg(name);
                    const double anteil = static_cast<double>(i) / n;
                    const double erwartet = std::max(1.0, static_cast<double>(QFileInfo(pfad).size()) / bytes_je_zeile(pfad));
                    fortschritt.melden(text, {}, anteil);
                    if (vorbei())
                        return;

                    std::optional<ImportErgebnis> gelesen;
                    try {
                        gelesen = lies_datei(pfad_aus_utf8(pfad.toStdString()), [&](std::size_t gelesene) {
                            if (!fortschritt.faellig())
                                return;
                            const double teil = std::min(0.95, static_cast<double>(gelesene) / erwartet);
                            fortschritt.melden(text,
                                               QStringLiteral("%1 Zeilen gelesen")
                                                   .arg(QLocale(QLocale::German).toString(static_cast<qulonglong>(gelesene))),
                                               anteil + teil / n);
                        });
                    } catch (const ImportFehler& e) {
                        zeile.hinweis = erste_zeile(e.what());
                    } catch (const LeseFehler& e) {
                        zeile.hinweis = std::string("Fehler: ") + e.what();
                    } catch (const UngueltigerWert& e) {
                        zeile.hinweis = std::string("Fehler: ") + e.what();
                    } catch (const std::bad_alloc&) {
                        zeile.hinweis = "Fehler: Für diese Datei reicht der Arbeitsspeicher nicht.";
                    } catch (const std::filesystem::filesystem_error&) {
                        zeile.hinweis = "Fehler: Die Datei kann nicht gelesen werden.";
                    } catch (const std::exception& e) {
                        zeile.hinweis = std::string("Fehler: ") + e.what();
                    }
                    if (vorbei())
                        return;
                    // A cancel while this file was read: it is still stored, the rest not.
                    abbruch = abbruch || fortschritt.abgebrochen();
                    if (!gelesen) {
                        zeilen.push_back(std::move(zeile));
                        continue;
                    }
                    zeile.format = gelesen->format;

                    const std::vector<std::string> frueher = sitzung_->db().datei_schon_importiert(gelesen->sha256);
                    if (!frueher.empty()) {
                        // After a cancel no more questions.
                        if (abbruch) {
                            zeile.hinweis = "abgebrochen";
                            zeilen.push_back(std::move(zeile));
                            continue;
                        }
                        QStringList titel;
                        for (const std::string& t : frueher)
                            titel << u8(t);
                        sanduhr.aus();
                        const bool nochmal =
                            frage(root, QStringLiteral("Bereits importiert"),
                                  QStringLiteral("„%1“ wurde bereits importiert (in: %2).\n\nTrotzdem noch einmal "
                                                 "importieren? Die Positionen wären dann doppelt.")
                                      .arg(name, titel.join(QStringLiteral(", "))),
                                  QStringLiteral("Ja"), QStringLiteral("Nein"), false);
                        if (vorbei())
                            return;
                        sanduhr.an();
                        if (!nochmal) {
                            zeile.hinweis = "übersprungen (bereits importiert)";
                            zeilen.push_back(std::move(zeile));
                            continue;
                        }
                    }

                    fortschritt.melden(text, QStringLiteral("Positionen werden gespeichert …"), anteil + 0.95 / n);
                    if (vorbei())
                        return;
                    abbruch = abbruch || fortschritt.abgebrochen();
                    zeile.anzahl = sitzung_->db().importieren(*sitzung_->aid(), *gelesen);
                    for (const Position& p : gelesen->positionen)
                        zeile.summe += p.betrag_cent;
                    for (const std::string& w : gelesen->warnungen)
                        zeile.hinweis += (zeile.hinweis.empty() ? "" : "; ") + w;
                    if (zeile.hinweis.empty())
                        zeile.hinweis = "OK";
                    zeilen.push_back(std::move(zeile));
                    abbruch = abbruch || fortschritt.abgebrochen();
                }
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
            // 7. The cursor and the progress window go with the scope.
        }
        if (vorbei())
            return;

        // 8.-9. The window, and the identifiers no dealer holds (earlier imports included).
        _aktualisieren();
        std::vector<UnzugeordneteKennung> offen = unzugeordnete(sitzung_->positionen());

        // 10. The report, whatever happened to the files.
        auto* b = new ImportBericht(root, std::move(zeilen), std::move(offen));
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
    // 11. On to the identifier assignment, once the import has ended.
    if (gewaehlt) {
        _bericht_kennung = std::move(gewaehlt);
        befehl_ausfuehren("kennung_aus_bericht");
    }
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
