// A small shop's month for screenshots and trying the program out: six dealers (one holding the
// capitals rule, one inactive), one settlement titled after last month with the given statement
// files, a few payouts set by hand, a payout rule applied, and some positions nobody holds.
//
//   vardelo_demo DATENBANK DATEI …
//
// The database must not exist yet.  The identifiers are those of the files that
// scripts/bench.d/eingaben.py --demo writes (scripts/demo_daten runs both).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <SQLiteCpp/Exception.h>
#include <fmt/format.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/plattform/plattform.hpp"

using namespace vardelo;
namespace fs = std::filesystem;

namespace {

struct DemoHaendler {
    const char* name;
    const char* ansprechpartner;
    const char* email;
    double prozent;
    bool aktiv;
    std::vector<Kennung> kennungen;
};

// The identifiers match DEMO_FREENET and DEMO_VODAFONE of scripts/bench.d/eingaben.py.
const std::vector<DemoHaendler>& demo_haendler()
{
    static const std::vector<DemoHaendler> liste = {
        {"Handy-Eck Müller", "Jürgen Müller", "info@handy-eck-mueller.de", 85, true,
         {{"freenet", "31401"}, {"vodafone", "10418801"}}},
        {"Funkhaus Schäfer & Söhne", "Björn Schäfer", "buero@funkhaus-schaefer.de", 80, true,
         {{"freenet", "31402"}, {"vodafone", "10418802"}}},
        {"Mobilfunk Öztürk", "Özlem Öztürk", "kontakt@mobilfunk-oeztuerk.de", 100, true,
         {{"vodafone", "10418803"}, {CAPS_ANBIETER, CAPS_WERT}}},
        {"Telefonladen Weißkirchen", "Käthe Weiß", "laden@telefon-weisskirchen.de", 85, true,
         {{"freenet", "31404"}}},
        {"Großmann Kommunikation GmbH", "Hans-Peter Großmann", "hp@grossmann-kom.de", 100, true,
         {{"freenet", "31405"}, {"vodafone", "10418805"}}},
        {"Handyshop Bärbel Köhler", "Bärbel Köhler", "", 80, false,
         {{"freenet", "31406"}, {"vodafone", "10418806"}}},
    };
    return liste;
}

// "November 2026" on any day of December 2026; December of the year before in January.
std::string titel_letzter_monat()
{
    static const char* const MONATE[] = {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli",
                                         "August", "September", "Oktober", "November", "Dezember"};
    const std::time_t jetzt = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::tm tag = plattform::ortszeit(jetzt);
    int monat = tag.tm_mon - 1;
    int jahr = tag.tm_year + 1900;
    if (monat < 0) {
        monat = 11;
        --jahr;
    }
    return fmt::format("{} {}", MONATE[monat], jahr);
}

// The first `anzahl` positions of a dealer with this commission type, in settlement order.
std::vector<std::int64_t> auswahl(const std::vector<PositionsZeile>& positionen, std::int64_t haendler,
                                  const std::string& art, std::size_t anzahl)
{
    std::vector<std::int64_t> ids;
    for (const PositionsZeile& p : positionen)
        if (p.haendler_id == haendler && p.provisionsart == art && ids.size() < anzahl)
            ids.push_back(p.id);
    return ids;
}

int demo(const fs::path& pfad, const std::vector<fs::path>& dateien)
{
    if (fs::exists(pfad)) {
        std::cerr << "Die Datenbank „" << pfad.string() << "“ gibt es schon; bitte erst löschen.\n";
        return 2;
    }
    Datenbank db(pfad);

    std::map<std::string, std::int64_t> id;
    for (const DemoHaendler& d : demo_haendler()) {
        Haendler h;
        h.name = d.name;
        h.ansprechpartner = d.ansprechpartner;
        h.email = d.email;
        h.standard_prozent = d.prozent;
        h.aktiv = d.aktiv;
        id[d.name] = db.haendler_speichern(h, d.kennungen);
    }
    // A rule stored before the import: the dealer's special bonus is paid out at half.
    db.regel_setzen(id["Großmann Kommunikation GmbH"], "Sonderbonus Aktion", 50);

    const std::string titel = titel_letzter_monat();
    const std::int64_t aid = db.abrechnung_neu(titel);
    for (const fs::path& datei : dateien) {
        const ImportErgebnis e = lies_datei(datei);
        const std::int64_t n = db.importieren(aid, e);
        std::cout << e.datei << ": " << n << " Positionen (" << e.format << ")\n";
    }

    // After the import, as the user would in the table: a rule set through "Prozent…" …
    const std::vector<PositionsZeile> positionen = db.positionen(aid, false);
    const std::int64_t schaefer = id["Funkhaus Schäfer & Söhne"];
    db.regel_setzen(schaefer, "Hardware-Subvention", 60);
    db.prozent_anwenden(auswahl(positionen, schaefer, "Hardware-Subvention", 1000), 60);
    // … part of a group at another percentage, which makes that group "gemischt" …
    const std::int64_t mueller = id["Handy-Eck Müller"];
    db.prozent_anwenden(auswahl(positionen, mueller, "Aktivierung", 3), 90, true, Manuell::Prozent);
    // … and a few payouts typed in by hand (blue rows).
    const std::int64_t oeztuerk = id["Mobilfunk Öztürk"];
    for (const std::int64_t pid : auswahl(positionen, oeztuerk, "Red M Neuvertrag", 2))
        db.betrag_setzen(pid, 15000);
    for (const std::int64_t pid : auswahl(positionen, mueller, "Verlängerung", 1))
        db.betrag_setzen(pid, 5000);
    db.touch(aid);

    std::size_t offen = 0;
    for (const PositionsZeile& p : db.positionen(aid, false))
        offen += p.haendler_id == UNZUGEORDNET;
    std::cout << "Abrechnung „" << titel << "“ mit " << positionen.size() << " Positionen, davon "
              << offen << " nicht zugeordnet: " << pfad.string() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argv[1][0] == '-') {
        std::cerr << "Aufruf: vardelo_demo DATENBANK DATEI …\n";
        return 2;
    }
    std::vector<fs::path> dateien(argv + 2, argv + argc);
    try {
        return demo(argv[1], dateien);
    } catch (const ImportFehler& e) {
        std::cerr << "Keine Abrechnungsdatei: " << e.what() << "\n";
    } catch (const LeseFehler& e) {
        std::cerr << e.what() << "\n";
    } catch (const UngueltigerWert& e) {
        std::cerr << e.what() << "\n";
    } catch (const DatenbankFehler& e) {
        std::cerr << e.what() << "\n";
    } catch (const SQLite::Exception& e) {
        std::cerr << "Datenbankfehler: " << e.what() << "\n";
    }
    return 1;
}
