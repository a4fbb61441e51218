// Issues and cancels Gutschriften on the given database until it is killed: the program the
// numbering test kills at random moments.  Each round issues the documents of every dealer with
// open positions, or, when none is left, cancels one valid document chosen at random.  The files
// are drawn by a stand-in renderer that takes its time inside the store's transaction (a few
// milliseconds and a few hundred kilobytes), so that a kill often lands there.
//
//   gutschrift_dauerlauf <database> <seed>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vardelo/sitzung/gutschriften.hpp"

using namespace vardelo;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Aufruf: gutschrift_dauerlauf <Datenbank> <Startwert>\n");
        return 2;
    }
    std::mt19937 zufall(static_cast<unsigned>(std::atoi(argv[2])));
    Aussteller aussteller;
    aussteller.partei = {"Handy-Eck GmbH", "Marktplatz 3", "99084", "Erfurt", "DE", "", "", "151/815/08156", "", false};
    const DokumentErzeuger erzeuger = [&](const GutschriftBeleg& b) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 15)(zufall)));
        std::string bytes = "%TEXT\n" + b.ueberschrift() + "\n" + b.bezug() + "\n";
        bytes.resize(bytes.size() + std::uniform_int_distribution<std::size_t>(1000, 400000)(zufall), '.');
        return std::vector<Dokument>{{"pdf", "", bytes}};
    };

    Abrechnungssitzung sitzung(std::make_unique<Datenbank>(argv[1]));
    sitzung.neueste_oeffnen();
    for (std::int64_t runde = 0;; ++runde) {
        std::vector<std::int64_t> ids;
        for (const AusstellKandidat& k : ausstell_kandidaten(sitzung, aussteller))
            ids.push_back(k.haendler_id);
        if (!ids.empty()) {
            gutschriften_ausstellen(sitzung, ids, "2027-01-03", aussteller, erzeuger);
        } else {
            std::vector<std::int64_t> gueltige;
            for (const GutschriftZeile& g : gutschriften(sitzung))
                if (g.gueltig())
                    gueltige.push_back(g.id);
            if (gueltige.empty())
                return 1;
            gutschrift_stornieren(sitzung, gueltige[std::uniform_int_distribution<std::size_t>(0, gueltige.size() - 1)(zufall)],
                                  "2027-01-03", erzeuger);
        }
        sitzung.aktualisieren();
        std::printf("%lld\n", static_cast<long long>(runde));
        std::fflush(stdout);
    }
}
