#pragma once
// The bench settlement of the export benchmarks: 100,000 positions of 8 dealers, each with a
// freenet and a Vodafone identifier; positions spread over both providers and four commission
// types, every 20th with an identifier of no dealer (about 5 %).

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/importer/position.hpp"

namespace bench {

constexpr int POSITIONEN = 100000;
constexpr int HAENDLER = 8;
inline const char* const TITEL = "Oktober 2026";

inline void settlement_anlegen(const std::filesystem::path& datei)
{
    using namespace vardelo;
    Datenbank db(datei);
    for (int h = 0; h < HAENDLER; ++h)
        db.haendler_speichern(Haendler{0, "Händler " + std::to_string(h + 1), "", "", "", 80, true},
                              {{"freenet", std::to_string(5000 + h)}, {"vodafone", "VO" + std::to_string(700 + h)}});
    const std::int64_t aid = db.abrechnung_neu(TITEL);
    const char* arten[] = {"Neuvertrag", "Verlängerung", "Sonderbonus Aktion", "Datenoption"};
    for (const char* anbieter : {"freenet", "vodafone"}) {
        const bool freenet = std::string(anbieter) == "freenet";
        ImportErgebnis e;
        e.datei = std::string(anbieter) + ".csv";
        e.sha256 = std::string(64, freenet ? 'a' : 'b');
        e.format = anbieter;
        for (int i = 0; i < POSITIONEN / 2; ++i) {
            Position p;
            p.anbieter = e.text(anbieter);
            p.zeitraum = "2026.10.01-2026.10.31";
            p.provisionsart = arten[i % 4];
            const int h = i % HAENDLER;
            p.kennung = e.text(i % 20 == 0 ? "999" : freenet ? std::to_string(5000 + h) : "VO" + std::to_string(700 + h));
            p.datum = Datum{2026, 10, 1 + i % 28};
            p.rufnummer = e.text("0171" + std::to_string(1000000 + i));
            p.imei = e.text(std::to_string(350000000000000LL + i));
            p.geraet = "Samsung Galaxy A55 128 GB";
            p.vorname = "Erika";
            p.name = "Mustermann";
            p.tarif = "Allnet Flat 20 GB";
            p.betrag_cent = 2500 + i % 10000;
            p.netz = "D2";
            p.dienst = "Mobilfunk";
            p.aktionscode = "HERBST26";
            p.quelle = e.text(e.datei);
            e.positionen.push_back(std::move(p));
        }
        db.importieren(aid, e);
    }
}

// CPU seconds of this process: on a machine shared with other work a steadier measure than the
// wall clock, which the benchmarks report beside it.
inline double cpu_sekunden()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline double median(std::vector<double> werte)
{
    std::sort(werte.begin(), werte.end());
    return werte[werte.size() / 2];
}

// A benchmark's start: the number of runs from its command line (default 3), and drawing
// offscreen in a fresh temporary application folder named after it (removed by the caller).
inline int laeufe(int argc, char** argv)
{
    return argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
}

inline std::filesystem::path home_anlegen(const std::string& name)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("vardelo-bench-" + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    return home;
}

// The export's input: each dealer's positions in the settlement's order, his name, and how many
// positions they are together.
struct JeHaendler {
    std::map<std::int64_t, std::vector<vardelo::PositionsZeile>> positionen;
    std::map<std::int64_t, std::string> namen;
    std::size_t anzahl = 0;
};

inline JeHaendler je_haendler_lesen(const std::filesystem::path& datei)
{
    JeHaendler j;
    vardelo::Datenbank db(datei);
    const std::int64_t aid = db.abrechnungen().front().id;
    for (vardelo::PositionsZeile& p : db.positionen(aid, false))
        if (p.haendler_id != 0)
            j.positionen[p.haendler_id].push_back(std::move(p));
    for (const auto& [id, liste] : j.positionen) {
        j.namen[id] = db.haendler(id)->name;
        j.anzahl += liste.size();
    }
    return j;
}

// The bytes of the files in a folder; their number goes to *dateien.
inline std::uintmax_t ordner_groesse(const std::filesystem::path& ordner, std::size_t* dateien)
{
    std::uintmax_t summe = 0;
    *dateien = 0;
    for (const auto& e : std::filesystem::directory_iterator(ordner)) {
        summe += e.file_size();
        ++*dateien;
    }
    return summe;
}

} // namespace bench
