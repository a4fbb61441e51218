// The ZUGFeRD PDF on the command line, for comparing two builds' bytes (the Linux program and the
// Windows program under Wine, scripts/windows --pruefen):
//
//   vardelo_zugferd PDF XML ZIEL
//
// Writes zugferd_pdf of the Gutschrift's PDF (a PDF/A-1b) and the invoice's XML to ZIEL.  Exit
// status 0, or 1 with the German message when the PDF cannot become one or a file cannot be read
// or written.
//
// Only the core, no widgets, so that it builds for Windows as well.

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "vardelo/export/ersetzen.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/export/zugferd.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"

using namespace vardelo;
namespace fs = std::filesystem;

namespace {

struct Fehlschlag {
    std::string meldung;
};

std::string lesen(const fs::path& pfad)
{
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein)
        throw Fehlschlag{"Die Datei „" + utf8_aus_pfad(pfad) + "“ kann nicht geöffnet werden."};
    std::string inhalt((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
    if (ein.bad())
        throw Fehlschlag{"Die Datei „" + utf8_aus_pfad(pfad) + "“ kann nicht gelesen werden."};
    return inhalt;
}

void schreiben(const fs::path& ziel, const std::string& bytes)
{
    export_datei::ersetze_vollstaendig(ziel, [&](const fs::path& temp) {
        std::ofstream aus(temp, std::ios::binary | std::ios::trunc);
        aus.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        aus.close();
        std::error_code fehler;
        if (!aus || fs::file_size(temp, fehler) != bytes.size() || fehler)
            throw Fehlschlag{"Die Datei „" + utf8_aus_pfad(ziel) + "“ konnte nicht geschrieben werden."};
    });
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args = plattform::argumente(argc, argv);
    if (args.size() != 3 || args[0].empty() || args[1].empty() || args[2].empty()) {
        std::cerr << "Aufruf: vardelo_zugferd PDF XML ZIEL\n"
                     "Schreibt das PDF/A-1b einer Gutschrift mit der Rechnung XML als ZUGFeRD-PDF nach ZIEL.\n";
        return 1;
    }
    std::string meldung;
    try {
        const std::string pdf = lesen(pfad_aus_utf8(args[0]));
        const std::string xml = lesen(pfad_aus_utf8(args[1]));
        schreiben(pfad_aus_utf8(args[2]), zugferd_pdf(pdf, xml));
        return 0;
    } catch (const Fehlschlag& e) {
        meldung = e.meldung;
    } catch (const ExportFehler& e) {
        meldung = e.what();
    } catch (const std::exception& e) {
        meldung = std::string("Unerwarteter Fehler: ") + e.what();
    }
    std::cerr << "ZUGFeRD-PDF gescheitert: " << meldung << '\n';
    return 1;
}
