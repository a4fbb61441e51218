// The export of the window on the command line, for comparing the workbooks of two builds (the
// Linux program and the Windows program under Wine, scripts/windows --pruefen):
//
//   vardelo_exportieren DATENBANK ORDNER
//
// Writes the Excel statements of the newest settlement into ORDNER as the window's export does
// with its default choices: every dealer with positions, one workbook per provider, no heading
// row, a sum row, the settlement's title in the file names.  Prints the names of the files
// written, one a line.  Exit status 0, or 1 with a German message when something fails.
//
// Only the core, no widgets, so that it builds for Windows as well.  The database is opened as
// the program opens it, which brings an older file to the current schema: give it a copy.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <QString>

#include <SQLiteCpp/Exception.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"
#include "vardelo/sitzung/abrechnungssitzung.hpp"

using namespace vardelo;
namespace fs = std::filesystem;

namespace {

struct Fehlschlag {
    std::string meldung;
};

std::vector<fs::path> exportieren(const fs::path& datenbank, const fs::path& ordner)
{
    // Opening would create a missing file: an empty database is no export of anything.
    std::error_code fehler;
    if (!fs::is_regular_file(datenbank, fehler))
        throw Fehlschlag{"Die Datenbank „" + utf8_aus_pfad(datenbank) + "“ gibt es nicht."};
    // The window's session on the file, with the settlement the window opens: the one changed
    // last; its dealers and their positions as the export dialog lists them.
    Abrechnungssitzung sitzung(std::make_unique<Datenbank>(datenbank));
    sitzung.neueste_oeffnen();
    if (!sitzung.abrechnung())
        throw Fehlschlag{"Die Datenbank „" + utf8_aus_pfad(datenbank) + "“ enthält keine Abrechnung."};
    const std::string& gespeichert = sitzung.abrechnung()->titel;
    if (sitzung.positionen().empty())
        throw Fehlschlag{"Die Abrechnung „" + gespeichert + "“ enthält noch keine Positionen."};
    const std::vector<ExportHaendler> liste = sitzung.haendler_mit_positionen();
    if (liste.empty())
        throw Fehlschlag{"In der Abrechnung „" + gespeichert + "“ ist keine Position einem Händler zugeordnet."};

    // The dialog offers the title as it is stored and hands it over trimmed.
    const std::string titel = QString::fromStdString(gespeichert).trimmed().toStdString();
    std::vector<std::int64_t> ids;
    for (const ExportHaendler& h : liste)
        ids.push_back(h.id);
    const auto je_id = sitzung.positionen_von(ids);
    const ExportOptionen optionen{};
    std::vector<fs::path> dateien;
    for (const ExportHaendler& h : liste) {
        const std::vector<fs::path> pfade =
            exportiere_haendler(ordner, h.name.toStdString(), je_id.at(h.id), titel, optionen);
        dateien.insert(dateien.end(), pfade.begin(), pfade.end());
    }
    return dateien;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args = plattform::argumente(argc, argv);
    if (args.size() != 2 || args[0].empty() || args[1].empty()) {
        std::cerr << "Aufruf: vardelo_exportieren DATENBANK ORDNER\n"
                     "Schreibt die Excel-Abrechnungen der neuesten Abrechnung wie der Export des "
                     "Fensters in ORDNER.\n";
        return 1;
    }
    std::string meldung;
    try {
        for (const fs::path& datei : exportieren(pfad_aus_utf8(args[0]), pfad_aus_utf8(args[1])))
            std::cout << utf8_aus_pfad(datei.filename()) << '\n';
        return 0;
    } catch (const Fehlschlag& e) {
        meldung = e.meldung;
    } catch (const ExportFehler& e) {
        meldung = e.what();
        if (!e.grund().empty())
            meldung += ' ' + e.grund();
    } catch (const DatenbankFehler& e) {
        meldung = e.what();
    } catch (const UngueltigerWert& e) {
        meldung = e.what();
    } catch (const SQLite::Exception& e) {
        meldung = std::string("Die Datenbank kann nicht gelesen werden (") + e.what() + ").";
    } catch (const std::exception& e) {
        meldung = std::string("Unerwarteter Fehler: ") + e.what();
    }
    std::cerr << "Export gescheitert: " << meldung << '\n';
    return 1;
}
