// One 100,000-row statement imported through the main window's command (reading, storing, the
// refresh of both lists and the report, closed as soon as it shows), next to reading and storing
// the same file alone (lies_datei + Datenbank::importieren).  Offscreen; best of RUNDEN rounds,
// the two measured by turns.
//
//   build/bench/bench_import [ORDNER]
// ORDNER holds freenet.csv of scripts/bench.d/eingaben.py; without it (or without the file) the
// program writes a freenet list of 100,000 rows of its own into a temporary folder.

#include "vardelo/db/datenbank.hpp"
#include "vardelo/gui/anwendung.hpp"
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/dialogs/import_bericht.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/pfad.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace vardelo;
namespace fs = std::filesystem;

namespace {

constexpr int ZEILEN = 100000;

// 40 dealers on the identifiers of the list (as bench_daten), every fifth with a rule.
void haendler_anlegen(Datenbank& db)
{
    for (int h = 0; h < 40; ++h) {
        Haendler d;
        d.name = fmt::format("Händler {}", h);
        d.standard_prozent = 70 + h % 30;
        const std::int64_t id = db.haendler_speichern(
            d, {{"freenet", std::to_string(20000 + h)}, {"vodafone", std::to_string(40000 + h)}});
        if (h % 5 == 0)
            db.regel_setzen(id, "Sonderbonus Aktion", 50);
    }
}

// A freenet list like the one of eingaben.py: 44 identifiers, 40 of them held by a dealer.
void liste_schreiben(const fs::path& pfad)
{
    static const char* ARTEN[] = {"Aktivierung", "Verlängerung", "Sonderbonus Aktion", "Hardware-Subvention"};
    static const char* NAMEN[] = {"Müller", "Schäfer", "Öztürk", "Weiß", "Meier", "Schulze"};
    std::mt19937 zufall(4711);
    std::ofstream aus(pfad, std::ios::binary);
    aus << "Zeitraum;Verguetungsart;Haendlernummer;Unterhaendler;Vertragsnummer;Aktiv;Deaktiv;Rufnummer;"
           "Kartennummer;IMEI_SN;Geraetename;Kundenvorname;Kundename;Tarif-Kurz;Tarif;Prozent;Betrag\r\n";
    for (int i = 0; i < ZEILEN; ++i) {
        const int cent = static_cast<int>(zufall() % 30000) - 5000;
        aus << "03/2025;" << ARTEN[zufall() % 4] << ";1000;" << 20000 + zufall() % 44 << ';' << 70000000 + i
            << ";0" << 1 + zufall() % 28 << ".03.2025;;0151" << 10000000 + zufall() % 89999999
            << ";8949;354000000000001;Smartphone X;Anna;" << NAMEN[zufall() % 6] << ";AF;Allnet Flat 10 GB;100;"
            << (cent < 0 ? "-" : "") << std::abs(cent) / 100 << ',' << fmt::format("{:02}", std::abs(cent) % 100)
            << "\r\n";
    }
}

// Reading and storing alone, into a fresh database with the dealers and one settlement.
double lesen_und_speichern(const fs::path& liste)
{
    QTemporaryDir ordner;
    Datenbank db(pfad_aus_utf8(ordner.path().toStdString()) / "provisionen.db");
    haendler_anlegen(db);
    const std::int64_t aid = db.abrechnung_neu("März 2025");
    QElapsedTimer uhr;
    uhr.start();
    const ImportErgebnis e = lies_datei(liste);
    const std::int64_t n = db.importieren(aid, e);
    const double sekunden = static_cast<double>(uhr.nsecsElapsed()) / 1e9;
    if (n != ZEILEN)
        std::fprintf(stderr, "nur %lld Positionen gespeichert\n", static_cast<long long>(n));
    return sekunden;
}

// The command on a main window over the same kind of database, with that settlement open.
double durch_den_befehl(const fs::path& liste)
{
    QTemporaryDir home;
    qputenv("VARDELO_HOME", home.path().toUtf8());
    {
        std::ofstream(pfad_aus_utf8(home.path().toStdString()) / "einstellungen.json")
            << R"({"assistent_erledigt": true, "tipps_beim_start": false})";
        Datenbank db(pfad_aus_utf8(home.path().toStdString()) / "provisionen.db");
        haendler_anlegen(db);
        db.abrechnung_neu("März 2025");
    }
    auto* root = new QWidget;
    auto* app = new gui::App(root);
    root->show();
    QApplication::processEvents();

    // The report closes as soon as it is there.
    QTimer waechter;
    QObject::connect(&waechter, &QTimer::timeout, [] {
        if (auto* bericht = qobject_cast<gui::ImportBericht*>(QApplication::activeModalWidget()))
            bericht->ok();
    });
    waechter.start(0);
    QElapsedTimer uhr;
    uhr.start();
    app->start_dateien = {QString::fromStdString(utf8_aus_pfad(liste))};
    app->befehl_ausfuehren("start_import");
    const double sekunden = static_cast<double>(uhr.nsecsElapsed()) / 1e9;
    waechter.stop();
    if (app->sitzung().positionen().size() != static_cast<std::size_t>(ZEILEN))
        std::fprintf(stderr, "nur %zu Positionen im Fenster\n", app->sitzung().positionen().size());
    delete root;
    QApplication::processEvents();
    return sekunden;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    gui::Anwendung anwendung(argc, argv);

    QTemporaryDir eigener;
    fs::path liste;
    if (argc > 1 && fs::exists(fs::path(argv[1]) / "freenet.csv")) {
        liste = fs::path(argv[1]) / "freenet.csv";
    } else {
        liste = pfad_aus_utf8(eigener.path().toStdString()) / "freenet.csv";
        liste_schreiben(liste);
    }

    // BENCH_RUNDEN=1 for a quick look (a profiler run).
    const int RUNDEN = std::max(1, qEnvironmentVariableIntValue("BENCH_RUNDEN") > 0
                                       ? qEnvironmentVariableIntValue("BENCH_RUNDEN") : 3);
    double allein = 1e9;
    double befehl = 1e9;
    for (int runde = 0; runde < RUNDEN; ++runde) {
        allein = std::min(allein, lesen_und_speichern(liste));
        befehl = std::min(befehl, durch_den_befehl(liste));
    }
    const double verhaeltnis = befehl / allein;
    std::printf("Datei: %s (%d Zeilen), beste von %d Runden\n", utf8_aus_pfad(liste).c_str(), ZEILEN, RUNDEN);
    std::printf("lies_datei + Datenbank::importieren   %.3f s\n", allein);
    std::printf("Befehl importieren (mit Listen)       %.3f s\n", befehl);
    std::printf("Verhältnis %.2f (Ziel ≤ 2): %s\n", verhaeltnis, verhaeltnis <= 2 ? "ok" : "VERFEHLT");
    return verhaeltnis <= 2 ? 0 : 1;
}
