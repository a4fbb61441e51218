// Time to read a large legacy Excel workbook.  The workbook is not part of the repository:
//   scripts/fixtures_xls --gross /tmp/gross.xls            (100,000 rows on two sheets)
//   build/bench/bench_xls /tmp/gross.xls                   or VARDELO_XLS_BENCH=/tmp/gross.xls

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "vardelo/importer/xls.hpp"

namespace {

std::string g_pfad;

// Counts rows and cells as the table discovery would receive them, without keeping them.
class Zaehler : public vardelo::ZeilenZiel {
public:
    std::size_t zeilen = 0, zellen = 0;
    void blatt_beginn(const std::string&) override {}
    bool zeile(vardelo::Zeile& z) override
    {
        ++zeilen;
        zellen += z.size();
        return true;
    }
    void blatt_ende() override {}
};

void BM_XlsLesen(benchmark::State& state)
{
    std::size_t zeilen = 0;
    for (auto _ : state) {
        Zaehler ziel;
        vardelo::_lies_xls(g_pfad, ziel);
        zeilen = ziel.zeilen;
        benchmark::DoNotOptimize(ziel.zellen);
    }
    state.counters["Zeilen"] = static_cast<double>(zeilen);
    state.counters["Zeilen/s"] = benchmark::Counter(static_cast<double>(zeilen),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_XlsAlleBlaetterImSpeicher(benchmark::State& state)
{
    for (auto _ : state) {
        auto blaetter = vardelo::lies_xls_blaetter(g_pfad);
        benchmark::DoNotOptimize(blaetter.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc > 1)
        g_pfad = argv[1];
    else if (const char* env = std::getenv("VARDELO_XLS_BENCH"))
        g_pfad = env;
    if (g_pfad.empty()) {
        std::cerr << "Aufruf: bench_xls DATEI.xls (oder VARDELO_XLS_BENCH=DATEI.xls)\n"
                     "Eine große Datei erzeugt: scripts/fixtures_xls --gross DATEI.xls\n";
        return 2;
    }
    benchmark::RegisterBenchmark("XlsLesen", BM_XlsLesen)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("XlsAlleBlaetterImSpeicher", BM_XlsAlleBlaetterImSpeicher)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
