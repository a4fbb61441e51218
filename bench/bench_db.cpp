// Storing a statement of 100,000 positions and reading it back, on a real file.
// Run: build/bench/bench_db   (the counter db_MB is the file size after the import)

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/importer/position.hpp"

using namespace vardelo;
namespace fs = std::filesystem;

namespace {

// Builds one synthetic statement in memory and times three database steps on it: importing it,
// reading its positions back and recomputing them after a rule change. Each benchmark creates its
// own database file in a folder named after the process id, stores the dealers before the import,
// and removes the folder at the end. Dealers and statement share one number range, so the two
// generators have to be changed together.
constexpr int ANZAHL = 100000;

// A statement like a weekly freenet list: 200 dealers' numbers, a few commission types, a row
// of 14 cells as read.
ImportErgebnis statement()
{
    ImportErgebnis e;
    e.datei = "Provisionsliste_KW12.csv";
    // As long as a SHA-256 in hex, but a fixed value that is not computed from any file.
    e.sha256 = std::string(64, 'a');
    e.format = "freenet";
    const char* arten[] = {"Neuvertrag", "Verlängerung", "Sonderbonus Aktion", "Datenoption"};
    e.positionen.reserve(ANZAHL);
    for (int i = 0; i < ANZAHL; ++i) {
        Position p;
        p.anbieter = i % 3 == 0 ? "vodafone" : "freenet";
        p.zeitraum = "03/2025";
        p.provisionsart = arten[i % 4];
        // Yields 250 numbers, 100000 to 100249. The numbered dealers end at 100149, so positions
        // with i % 250 of 150 or more carry a number that none of them holds.
        p.kennung = e.text(std::to_string(100000 + i % 250));
        p.datum = Datum{2025, 3, 1 + i % 28};
        p.rufnummer = e.text("0171 " + std::to_string(1000000 + i));
        p.imei = e.text(std::to_string(350000000000000LL + i));
        p.geraet = "Samsung Galaxy A55 128 GB";
        p.vorname = "Erika";
        p.name = i % 7 == 0 ? "MUSTERMANN" : "Mustermann";
        p.tarif = "freenet Allnet Flat 20 GB";
        p.betrag_cent = 2500 + i % 10000;
        p.netz = "Vodafone";
        p.dienst = "Mobilfunk";
        p.aktionscode = "FRUEHLING25";
        p.quelle = e.text(e.datei);
        // Built last because it copies the fields set above; p.datum in particular must hold a
        // value before it is dereferenced. The amount goes in as a decimal, so 2500 cents becomes
        // 25.0.
        p.roh = e.roh(roh_json({{"Zeitraum", std::string(p.zeitraum)},
                          {"VP-Nr", std::string(p.kennung)},
                          {"Datum", *p.datum},
                          {"Rufnummer", std::string(p.rufnummer)},
                          {"IMEI", std::string(p.imei)},
                          {"Gerät", std::string(p.geraet)},
                          {"Vorname", std::string(p.vorname)},
                          {"Name", std::string(p.name)},
                          {"Tarif", std::string(p.tarif)},
                          {"Provisionsart", std::string(p.provisionsart)},
                          {"Betrag", static_cast<double>(p.betrag_cent) / 100},
                          {"Netz", std::string(p.netz)},
                          {"Dienst", std::string(p.dienst)},
                          {"Aktion", std::string(p.aktionscode)}}));
        e.positionen.push_back(std::move(p));
    }
    return e;
}

// The benchmarks run in one process and so get the same path; each may delete the folder because
// the next call creates it again.
fs::path bench_ordner()
{
    const fs::path o = fs::temp_directory_path() / ("vardelo-bench-" + std::to_string(getpid()));
    fs::create_directories(o);
    return o;
}

// 150 dealers with identifiers and a few rules, so the matcher and percentages have work.
void haendler_anlegen(Datenbank& db)
{
    for (int h = 0; h < 150; ++h) {
        Haendler d;
        d.name = "Händler " + std::to_string(h);
        d.standard_prozent = 70 + h % 30;
        // Both providers get the same number because the statement varies provider and number
        // independently: i = 3 gives vodafone 100003, i = 253 gives freenet 100003.
        const std::int64_t id = db.haendler_speichern(
            d, {{"freenet", std::to_string(100000 + h)}, {"vodafone", std::to_string(100000 + h)}});
        if (h % 5 == 0)
            db.regel_setzen(id, "Sonderbonus Aktion", 50);
    }
    db.haendler_speichern(Haendler{0, "Großbuchstaben", "", "", "", 90, true},
                          {{CAPS_ANBIETER, CAPS_WERT}});
}

void BM_Importieren(benchmark::State& state)
{
    const ImportErgebnis e = statement();
    const fs::path ordner = bench_ordner();
    const fs::path pfad = ordner / "import.db";
    std::uintmax_t groesse = 0;
    for (auto _ : state) {
        // Deleting the old file, creating the dealers and opening the settlement stay off the
        // clock. Without the removal, later iterations would import into a database that is
        // already filled.
        state.PauseTiming();
        fs::remove(pfad);
        Datenbank db(pfad);
        haendler_anlegen(db);
        const std::int64_t abr = db.abrechnung_neu("März 2025");
        state.ResumeTiming();
        benchmark::DoNotOptimize(db.importieren(abr, e));
        state.PauseTiming();
        groesse = fs::file_size(pfad);
        // The clock runs again before db leaves its scope, so its destructor is part of the
        // measured time.
        state.ResumeTiming();
    }
    // The count applies to each iteration: five iterations in 2 s overall would give 250,000
    // positions per second.
    state.counters["positionen_pro_s"] =
        benchmark::Counter(static_cast<double>(ANZAHL), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["db_MB"] = static_cast<double>(groesse) / 1e6;
    fs::remove_all(ordner);
}

void BM_Positionen(benchmark::State& state)
{
    const fs::path ordner = bench_ordner();
    const fs::path pfad = ordner / "lesen.db";
    fs::remove(pfad);
    Datenbank db(pfad);
    haendler_anlegen(db);
    const std::int64_t abr = db.abrechnung_neu("März 2025");
    db.importieren(abr, statement());
    std::size_t n = 0;
    for (auto _ : state) {
        const auto liste = db.positionen(abr);
        n = liste.size();
        benchmark::DoNotOptimize(liste.data());
    }
    state.counters["positionen"] = static_cast<double>(n);
    state.counters["db_MB"] = static_cast<double>(fs::file_size(pfad)) / 1e6;
    // Closed explicitly because db would otherwise outlive the removal of its folder.
    db.close();
    fs::remove_all(ordner);
}

void BM_NeuBerechnen(benchmark::State& state)
{
    const fs::path ordner = bench_ordner();
    const fs::path pfad = ordner / "rechnen.db";
    fs::remove(pfad);
    Datenbank db(pfad);
    haendler_anlegen(db);
    const std::int64_t abr = db.abrechnung_neu("März 2025");
    db.importieren(abr, statement());
    // Lives outside the loop so that each pass sets a new value, 10 to 14 over five iterations; a
    // repeated percentage would leave nothing to change.
    double prozent = 10;
    for (auto _ : state) {
        // Every iteration changes one rule percentage of every dealer, so all affected rows
        // are rewritten.
        state.PauseTiming();
        for (const Haendler& h : db.haendler_liste())
            db.regel_setzen(h.id, "Neuvertrag", prozent);
        prozent += 1;
        state.ResumeTiming();
        benchmark::DoNotOptimize(db.neu_berechnen(abr));
    }
    db.close();
    fs::remove_all(ordner);
}

} // namespace

// A fixed count keeps the library from adding iterations to fill its minimum time, each of which
// would repeat the untimed setup.
BENCHMARK(BM_Importieren)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Positionen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NeuBerechnen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
