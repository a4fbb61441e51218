// Writing one dealer workbook of 10,000 positions.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "vardelo/export/export.hpp"

namespace {

// Every field is computed from the index alone, so each run writes the same rows.
std::vector<vardelo::PositionsZeile> positionen(int anzahl)
{
    std::vector<vardelo::PositionsZeile> liste;
    liste.reserve(static_cast<std::size_t>(anzahl));
    for (int i = 0; i < anzahl; ++i) {
        vardelo::PositionsZeile p;
        p.reihenfolge = i + 1;
        p.anbieter = i % 3 ? "vodafone" : "freenet";
        p.zeitraum = "2025-03";
        p.provisionsart = i % 5 ? "Neuvertrag Laufzeit 24 Monate" : "Vertragsverlängerung";
        // Even rows get a purely numeric identifier, odd rows a prefixed one: i = 8 gives "4712",
        // i = 9 gives "VO100002".
        p.kennung = i % 2 ? "VO" + std::to_string(100000 + i % 7) : std::to_string(4711 + i % 7);
        p.datum = fmt::format("2025-03-{:02}", 1 + (i * 7) % 31);
        p.rufnummer = fmt::format("0170{:07}", i);
        // The LL factor forces 64-bit arithmetic; at i = 9999 the product is 12344435433, too
        // large for a 32-bit int.
        p.imei = fmt::format("35{:013}", 1234567LL * i);
        p.geraet = "Samsung Galaxy S24";
        p.vorname = "Vorname" + std::to_string(i % 100);
        p.name = "Nachname" + std::to_string(i);
        p.tarif = "Green LTE 20 GB";
        p.netz = "D2";
        p.dienst = "Mobilfunk";
        p.aktionscode = i % 4 ? "" : "AK-2025";
        // Stays within -2000 to 17999, so negative amounts occur too: i = 14 gives -82, i = 15
        // gives 55.
        p.betrag = (i * 137) % 20000 - 2000;
        liste.push_back(std::move(p));
    }
    return liste;
}

void BM_SchreibeXlsx(benchmark::State& state)
{
    const auto liste = positionen(static_cast<int>(state.range(0)));
    // The process id keeps simultaneous runs out of each other's folder.
    const std::filesystem::path ordner =
        std::filesystem::temp_directory_path() / fmt::format("vardelo-bench-export-{}", ::getpid());
    const std::filesystem::path ziel = ordner / "Müller - März 2025.xlsx";
    // The rows are built before this loop and stay untimed; each iteration writes to the same
    // path.
    for (auto _ : state)
        vardelo::schreibe_xlsx(ziel, liste, {.kopfzeile = true, .summe = true});
    // Must be read before the folder is removed below.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(ziel));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove_all(ordner);
}
BENCHMARK(BM_SchreibeXlsx)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
