// Issues Gutschriften, pays them in payment runs and cancels some, on the given database and
// export folder, until it is killed: the program the payment test kills at random moments.  Each
// round issues the documents of every dealer with open positions; otherwise it writes a payment
// run when someone is to be paid, or cancels a valid document chosen at random and changes one
// of its reopened payouts (so that balances go below and above zero).  Now and then a run
// includes a paid Gutschrift again, as the user confirmed it.  The run waits a few milliseconds
// at each of its moments.  With a stop (0: file written, 1: run stored, 2: file renamed) and a
// count, the program prints "HALT" at that moment of its count-th run and waits there for its
// kill, so that the test hits each moment for certain.
//
//   zahlung_dauerlauf <database> <folder> <seed> [<stop> <count>]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vardelo/sitzung/gutschriften.hpp"
#include "vardelo/sitzung/zahlungen.hpp"

using namespace vardelo;

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "Aufruf: zahlung_dauerlauf <Datenbank> <Ordner> <Startwert> [<Halt> <Anzahl>]\n");
        return 2;
    }
    const int halt = argc == 6 ? std::atoi(argv[4]) : -1;
    int bis_zum_halt = argc == 6 ? std::atoi(argv[5]) : 0;
    std::mt19937 zufall(static_cast<unsigned>(std::atoi(argv[3])));
    const auto zahl = [&](int von, int bis) { return std::uniform_int_distribution<int>(von, bis)(zufall); };
    Aussteller aussteller;
    aussteller.partei = {"Handy-Eck GmbH", "Marktplatz 3", "99084", "Erfurt", "DE", "", "", "151/815/08156", "", false, "", ""};
    const DokumentErzeuger erzeuger = [](const GutschriftBeleg& b) {
        return std::vector<Dokument>{{"pdf", "", "%TEXT\n" + b.ueberschrift() + "\n"}};
    };
    const sepa::Konto konto{"Handy-Eck GmbH", "DE02120300000000202051", "", "Erfurt", "DE"};
    // The payment list's stand-in: the message id it belongs to.
    const ZahlungslisteErzeuger liste = [](const sepa::Zahlungsdatei& d) { return "%LISTE " + d.nachricht_id + "\n"; };
    const auto warten = [&](ZahlungsSchritt schritt) {
        if (static_cast<int>(schritt) == halt && --bis_zum_halt == 0) {
            std::printf("HALT\n");
            std::fflush(stdout);
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(zahl(2, 25)));
    };

    Abrechnungssitzung sitzung(std::make_unique<Datenbank>(argv[1]));
    sitzung.neueste_oeffnen();
    for (std::int64_t runde = 0;; ++runde) {
        std::vector<std::int64_t> ids;
        for (const AusstellKandidat& k : ausstell_kandidaten(sitzung, aussteller))
            ids.push_back(k.haendler_id);
        bool bezahlbar = false;
        for (const OffenerBetrag& o : offene_betraege(sitzung))
            bezahlbar = bezahlbar || o.wird_bezahlt();
        if (!ids.empty()) {
            gutschriften_ausstellen(sitzung, ids, "2027-01-03", aussteller, erzeuger);
        } else if (bezahlbar || zahl(0, 7) == 0) {
            std::vector<std::int64_t> erneut;
            if (zahl(0, 7) == 0) {
                // A paid Gutschrift of a dealer with something open, confirmed to be paid again.
                for (const auto& [id, lauf] : sitzung.db().belege_in_laeufen())
                    if (lauf.brutto > 0 && zahl(0, 3) == 0)
                        erneut = {id};
            }
            bool jemand = bezahlbar;
            for (const OffenerBetrag& o : offene_betraege(sitzung, erneut))
                jemand = jemand || o.wird_bezahlt();
            if (jemand)
                zahlungslauf_erstellen(sitzung, {QDate(2027, 1, 3), QDate(2027, 1, 4), argv[2], erneut}, konto, true,
                                       liste, warten);
        } else {
            std::vector<GutschriftZeile> gueltige;
            for (const GutschriftZeile& g : gutschriften(sitzung))
                if (g.gueltig())
                    gueltige.push_back(g);
            if (gueltige.empty())
                return 1;
            const GutschriftZeile& g = gueltige[static_cast<std::size_t>(zahl(0, static_cast<int>(gueltige.size()) - 1))];
            gutschrift_stornieren(sitzung, g.id, "2027-01-03", erzeuger);
            sitzung.aktualisieren();
            for (const PositionsZeile& p : sitzung.positionen())
                if (!p.abgerechnet() && p.haendler_id == g.haendler_id) {
                    sitzung.betrag_setzen(p.id, zahl(-40000, 30000));
                    break;
                }
        }
        sitzung.aktualisieren();
        std::printf("%lld\n", static_cast<long long>(runde));
        std::fflush(stdout);
    }
}
