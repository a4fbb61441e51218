// The search across all settlements and the year overview on a year of bench settlements: 12
// months of 100,000 positions each (8 dealers, every 20th position of no dealer), customers of
// 5,000 names, phone numbers repeating from month to month as a customer's contract does.
//
//   build/bench/bench_suche [--benchmark_filter=…]
//
// The database is made once per run in a temporary folder (about a minute).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "abrechnung_100k.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/sitzung/jahresuebersicht.hpp"

namespace fs = std::filesystem;
using namespace vardelo;

namespace {

constexpr int MONATE = 12;

// Indexed with m - 1 for m from 1 to MONATE, so it needs at least MONATE entries.
const char* const MONATSTITEL[] = {"Januar", "Februar", "März", "April", "Mai", "Juni",
                                   "Juli", "August", "September", "Oktober", "November", "Dezember"};

// Owns the folder and the open database in it: the constructor fills both, the destructor removes
// them. The benchmarks share the one instance in jahr() and reach its database through a const
// reference.
struct Jahr {
    fs::path ordner;
    std::unique_ptr<Datenbank> db;

    Jahr()
    {
        // The process id keeps two runs at the same time out of each other's folder.
        ordner = fs::temp_directory_path() / fmt::format("vardelo-bench-suche-{}", ::getpid());
        fs::create_directories(ordner);
        db = std::make_unique<Datenbank>(ordner / "provisionen.db");
        // The identifiers follow the same formulas as p.kennung below; if only one side changes,
        // the positions no longer carry a dealer's identifier.
        for (int h = 0; h < bench::HAENDLER; ++h)
            db->haendler_speichern(Haendler{0, "Händler " + std::to_string(h + 1), "", "", "", 80, true},
                                   {{"freenet", std::to_string(5000 + h)}, {"vodafone", "VO" + std::to_string(700 + h)}});
        const char* arten[] = {"Neuvertrag", "Verlängerung", "Sonderbonus Aktion", "Stornierung"};
        for (int m = 1; m <= MONATE; ++m) {
            const std::int64_t aid = db->abrechnung_neu(fmt::format("{} 2026", MONATSTITEL[m - 1]));
            db->leistungszeitraum_setzen(aid, fmt::format("2026-{:02}-01", m), fmt::format("2026-{:02}-28", m));
            for (const char* anbieter : {"freenet", "vodafone"}) {
                const bool freenet = std::string(anbieter) == "freenet";
                ImportErgebnis e;
                e.datei = fmt::format("{}_{:02}.csv", anbieter, m);
                // A distinct 64-digit number per list in place of a real hash: month 1 gives 2 for
                // freenet and 3 for vodafone, month 12 gives 24 and 25.
                e.sha256 = fmt::format("{:064}", m * 2 + (freenet ? 0 : 1));
                e.format = anbieter;
                for (int i = 0; i < bench::POSITIONEN / 2; ++i) {
                    Position p;
                    p.anbieter = e.text(anbieter);
                    p.zeitraum = e.text(fmt::format("2026.{:02}.01-2026.{:02}.28", m, m));
                    p.provisionsart = arten[i % 4];
                    const int h = i % bench::HAENDLER;
                    // No dealer above holds 999. With 8 dealers, i = 21 gives h = 5 and so 5005 or
                    // VO705, while i = 20 gets 999.
                    p.kennung = e.text(i % 20 == 0 ? "999"
                                       : freenet   ? std::to_string(5000 + h)
                                                   : "VO" + std::to_string(700 + h));
                    // Days stay within 1 to 28, so the date exists in February too.
                    p.datum = Datum{2026, m, 1 + i % 28};
                    // Built from i and not from m, so a number returns every month: i = 12345 in
                    // the freenet list gives 01711012345, the one BM_suche_rufnummer looks for.
                    p.rufnummer = e.text((freenet ? "0171" : "0172") + std::to_string(1000000 + i));
                    p.vorname = e.text(i % 2 ? "Erika" : "Max");
                    p.name = e.text(fmt::format("Mustermann-{}", i % 5000));
                    p.tarif = "Allnet Flat 20 GB";
                    // The same i % 4 picks the commission type, so the "Stornierung" rows are the
                    // negative ones: i = 3 gives -2503, i = 4 gives 2504.
                    p.betrag_cent = i % 4 == 3 ? -(2500 + i % 1000) : 2500 + i % 10000;
                    p.quelle = e.text(e.datei);
                    e.positionen.push_back(std::move(p));
                }
                db->importieren(aid, e);
            }
        }
    }
    ~Jahr()
    {
        // Members are destroyed only after this body, so the database has to be closed here,
        // before its folder is deleted.
        db.reset();
        std::error_code f;
        // With the error code a failed removal doesn't throw, which in a destructor would end the
        // program.
        fs::remove_all(ordner, f);
    }
};

Jahr& jahr()
{
    // Built by the first benchmark that asks for it and destroyed at normal program exit, which
    // removes the folder.
    static Jahr j;
    return j;
}

void suchen(benchmark::State& state, const char* text)
{
    // Fetched ahead of the loop, so that building the year is not timed.
    const Datenbank& db = *jahr().db;
    std::size_t treffer = 0;
    for (auto _ : state) {
        treffer = db.positionen_suchen(text, 1001).size();
        benchmark::DoNotOptimize(treffer);
    }
    // The hit count of the last pass, at most the limit of 1001; it shows whether the query found
    // what it was meant to.
    state.counters["treffer"] = static_cast<double>(treffer);
}

// One contract's phone number: its positions in every month.
void BM_suche_rufnummer(benchmark::State& state) { suchen(state, "0171 1012345"); }
// A customer's name: 24 positions a month.
void BM_suche_name(benchmark::State& state) { suchen(state, "mustermann-4711"); }
// A word in every position: the newest 1001 of 1.2 million.
void BM_suche_ueberall(benchmark::State& state) { suchen(state, "Erika"); }
// Nothing found.
void BM_suche_nichts(benchmark::State& state) { suchen(state, "Zzyzx"); }

// The year has to be the one the constructor of Jahr writes into its periods and dates.
void BM_jahresuebersicht(benchmark::State& state)
{
    const Datenbank& db = *jahr().db;
    for (auto _ : state) {
        const Jahresuebersicht u = jahresuebersicht(db, 2026);
        benchmark::DoNotOptimize(u.summe().auszahlung);
    }
}

BENCHMARK(BM_suche_rufnummer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_suche_name)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_suche_ueberall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_suche_nichts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jahresuebersicht)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
