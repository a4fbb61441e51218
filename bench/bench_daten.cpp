// The data side on the benchmark inputs of scripts/bench: reading the three statement files,
// storing and reading back a settlement of 100,000 positions, writing a dealer workbook.
//
//   build/bench/bench_daten ORDNER [Google Benchmark options]   times every task
//   build/bench/bench_daten ORDNER --einmal TASK                runs one task once and prints
//                                                               the process's peak RSS in KiB
// ORDNER holds freenet.csv, freenet.xlsx and vodafone.xls (scripts/bench.d/eingaben.py).  The
// positionen task leaves its settlement in ORDNER/abrechnung.db for the sqlite3 comparison.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/importer/xls.hpp"

using namespace vardelo;
namespace fs = std::filesystem;

namespace {

fs::path g_ordner;

// Counts cells as the table discovery would receive them, without keeping them.
struct Zaehler : ZeilenZiel {
    std::size_t zellen = 0;
    void blatt_beginn(const std::string&) override {}
    bool zeile(Zeile& z) override
    {
        zellen += z.size();
        return true;
    }
    void blatt_ende() override {}
};

// 40 dealers with the identifiers of the inputs, every fifth with a rule.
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

// A new settlement file: dealers and one empty settlement.
std::int64_t neue_datenbank(Datenbank& db)
{
    haendler_anlegen(db);
    return db.abrechnung_neu("März 2025");
}

// The dealer workbook's positions, the cells the Python peer writes.
std::vector<PositionsZeile> export_positionen()
{
    std::vector<PositionsZeile> liste(10000);
    std::uint32_t zufall = 4714;
    for (int r = 1; r <= 10000; ++r) {
        PositionsZeile& p = liste[static_cast<std::size_t>(r - 1)];
        zufall = zufall * 1664525u + 1013904223u;
        p.reihenfolge = r;
        p.anbieter = "freenet";
        p.zeitraum = "03/2025";
        p.provisionsart = "Aktivierung";
        p.kennung = std::to_string(20000 + r % 40);
        p.datum = fmt::format("2025-03-{:02}", 1 + r % 28);
        p.rufnummer = "0151" + std::to_string(10000000 + r);
        p.imei = std::to_string(100000000000000LL + r);
        p.geraet = "Smartphone X";
        p.vorname = "Jürgen";
        p.name = "Müller";
        p.tarif = "Allnet Flat 10 GB";
        p.netz = "VF";
        p.dienst = "Mobilfunk";
        p.betrag_orig = p.betrag = static_cast<std::int64_t>(zufall % 30000) - 5000;
    }
    return liste;
}

void pruefe_anzahl(benchmark::State& state, std::size_t ist, std::size_t soll)
{
    if (ist != soll)
        state.SkipWithError(fmt::format("{} statt {} Positionen", ist, soll).c_str());
}

// ---------------------------------------------------------------- the tasks, once

std::size_t lies(const char* name) { return lies_datei(g_ordner / name).positionen.size(); }

std::size_t importieren_einmal(const ImportErgebnis& e, const fs::path& pfad)
{
    fs::remove(pfad);
    Datenbank db(pfad);
    const std::int64_t abr = neue_datenbank(db);
    return static_cast<std::size_t>(db.importieren(abr, e));
}

// ---------------------------------------------------------------- benchmarks

void BM_xlsx_lesen(benchmark::State& state)
{
    for (auto _ : state)
        pruefe_anzahl(state, lies("freenet.xlsx"), 100000);
}

void BM_csv_lesen(benchmark::State& state)
{
    for (auto _ : state)
        pruefe_anzahl(state, lies("freenet.csv"), 100000);
}

void BM_xls_lesen(benchmark::State& state)
{
    for (auto _ : state)
        pruefe_anzahl(state, lies("vodafone.xls"), 65535);
}

// The readers alone, without the table discovery: where a read's time goes.
void nur_leser(benchmark::State& state, void (*leser)(const fs::path&, ZeilenZiel&), const char* name)
{
    for (auto _ : state) {
        Zaehler z;
        leser(g_ordner / name, z);
        benchmark::DoNotOptimize(z.zellen);
    }
}
void BM_xlsx_nur_leser(benchmark::State& s) { nur_leser(s, _lies_xlsx, "freenet.xlsx"); }
void BM_csv_nur_leser(benchmark::State& s) { nur_leser(s, _lies_csv, "freenet.csv"); }
void BM_xls_nur_leser(benchmark::State& s) { nur_leser(s, _lies_xls, "vodafone.xls"); }

// Storing the XLSX statement's 100,000 positions in a new settlement; the read is not timed.
// The XLSX statement read once for all repetitions.
const ImportErgebnis& xlsx_ergebnis()
{
    static const ImportErgebnis e = lies_datei(g_ordner / "freenet.xlsx");
    return e;
}

void BM_importieren(benchmark::State& state)
{
    const ImportErgebnis& e = xlsx_ergebnis();
    const fs::path pfad = g_ordner / "importieren.db";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(pfad);
        Datenbank db(pfad);
        const std::int64_t abr = neue_datenbank(db);
        state.ResumeTiming();
        pruefe_anzahl(state, static_cast<std::size_t>(db.importieren(abr, e)), 100000);
    }
    fs::remove(pfad);
}

void BM_positionen(benchmark::State& state)
{
    const fs::path pfad = g_ordner / "abrechnung.db";
    static const bool angelegt = (importieren_einmal(xlsx_ergebnis(), pfad), true);
    benchmark::DoNotOptimize(angelegt);
    Datenbank db(pfad);
    for (auto _ : state)
        pruefe_anzahl(state, db.positionen(1).size(), 100000);
}

void BM_export(benchmark::State& state)
{
    const auto liste = export_positionen();
    const fs::path ziel = g_ordner / "Müller - März 2025.xlsx";
    for (auto _ : state)
        schreibe_xlsx(ziel, liste, {.kopfzeile = true, .summe = true});
    fs::remove(ziel);
}

// One task run once in this process, for its peak memory.
int einmal(const std::string& aufgabe)
{
    const std::map<std::string, std::function<void()>> aufgaben = {
        {"xlsx_lesen", [] { lies("freenet.xlsx"); }},
        {"csv_lesen", [] { lies("freenet.csv"); }},
        {"xls_lesen", [] { lies("vodafone.xls"); }},
        {"importieren",
         [] { importieren_einmal(lies_datei(g_ordner / "freenet.xlsx"), g_ordner / "einmal.db"); }},
        {"positionen", [] { Datenbank(g_ordner / "abrechnung.db").positionen(1); }},
        {"export", [] { schreibe_xlsx(g_ordner / "einmal.xlsx", export_positionen(),
                                      {.kopfzeile = true, .summe = true}); }},
    };
    const auto it = aufgaben.find(aufgabe);
    if (it == aufgaben.end()) {
        std::cerr << "Unbekannte Aufgabe: " << aufgabe << "\n";
        return 2;
    }
    it->second();
    fs::remove(g_ordner / "einmal.db");
    fs::remove(g_ordner / "einmal.xlsx");
    rusage nutzung{};
    getrusage(RUSAGE_SELF, &nutzung);
    std::printf("%ld\n", nutzung.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-') {
        std::cerr << "Aufruf: bench_daten ORDNER [--einmal AUFGABE | Benchmark-Optionen]\n";
        return 2;
    }
    g_ordner = argv[1];
    if (argc == 4 && std::string(argv[2]) == "--einmal")
        return einmal(argv[3]);
    argv[1] = argv[0];
    --argc;
    ++argv;
    benchmark::Initialize(&argc, argv);
    for (const auto& [name, funktion] :
         std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"xlsx_lesen", BM_xlsx_lesen},
             {"csv_lesen", BM_csv_lesen},
             {"xls_lesen", BM_xls_lesen},
             {"importieren", BM_importieren},
             {"positionen", BM_positionen},
             {"export", BM_export},
             {"xlsx_nur_leser", BM_xlsx_nur_leser},
             {"csv_nur_leser", BM_csv_nur_leser},
             {"xls_nur_leser", BM_xls_nur_leser},
         })
        benchmark::RegisterBenchmark(name, funktion)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3);  // scripts/bench takes the best of three, as for the peers
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
