// Reading time of large statements: a 100,000-row XLSX and CSV freenet list, whole
// (lies_datei) and the readers alone.  The files are written by scripts/fixtures_importer
// --gross into $VARDELO_BENCH_ORDNER (default: vardelo-bench in the temporary folder) when
// they are missing.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "vardelo/importer/lesen.hpp"
#include "vardelo/importer/zip_archiv.hpp"

namespace {

// Each benchmark gets its folder before its timed loop, so generating missing files stays out of
// the measurements. The XLSX is timed at three depths: inflating the sheet part, passing its rows
// to a counter, and the full lies_datei; the CSV has the last two. Comparing them shows which
// stage a slowdown belongs to. Either missing file starts the script for both, and a failed script
// aborts the program.
std::filesystem::path ordner()
{
    const char* umgebung = std::getenv("VARDELO_BENCH_ORDNER");
    const std::filesystem::path pfad = umgebung ? std::filesystem::path(umgebung)
                                                : std::filesystem::temp_directory_path() / "vardelo-bench";
    if (!std::filesystem::exists(pfad / "gross.xlsx") || !std::filesystem::exists(pfad / "gross.csv")) {
        const auto skript =
            std::filesystem::path(__FILE__).parent_path().parent_path() / "scripts" / "fixtures_importer";
        const std::string befehl = "/usr/bin/python3 '" + skript.string() + "' --gross '" + pfad.string() + "'";
        if (std::system(befehl.c_str()) != 0)
            std::abort();
    }
    return pfad;
}

// Counts rows and cells without keeping them.
struct Zaehler : vardelo::ZeilenZiel {
    std::size_t zellen = 0;
    void blatt_beginn(const std::string&) override {}
    bool zeile(vardelo::Zeile& z) override
    {
        zellen += z.size();
        return true;
    }
    void blatt_ende() override {}
};

void lies_datei(benchmark::State& state, const char* name)
{
    const auto pfad = ordner() / name;
    for (auto _ : state) {
        const auto ergebnis = vardelo::lies_datei(pfad);
        // A reader that loses rows would look faster, so a result without exactly 100,000
        // positions marks the run as failed.
        if (ergebnis.positionen.size() != 100000)
            state.SkipWithError("unerwartete Anzahl Positionen");
        benchmark::DoNotOptimize(ergebnis);
    }
}

// The reader comes in as a function pointer, so both formats share the same loop and counter and
// their times stay comparable.
void nur_leser(benchmark::State& state, void (*leser)(const std::filesystem::path&, vardelo::ZeilenZiel&),
               const char* name)
{
    const auto pfad = ordner() / name;
    for (auto _ : state) {
        // A fresh counter per iteration keeps the total at the cells of one pass over the file.
        Zaehler zaehler;
        leser(pfad, zaehler);
        benchmark::DoNotOptimize(zaehler.zellen);
    }
}

// Inflating the worksheet part alone: the floor under any XLSX reader.
void BM_xlsx_nur_entpacken(benchmark::State& state)
{
    const auto pfad = ordner() / "gross.xlsx";
    for (auto _ : state) {
        // Opening the archive is timed too, because the readers above also start from a path in
        // every iteration.
        vardelo::ZipArchiv zip(pfad);
        std::size_t bytes = 0;
        // The callback only adds up the chunk sizes, so hardly anything but inflating is measured.
        zip.lesen("xl/worksheets/sheet1.xml", [&](const char*, std::size_t n) {
            bytes += n;
            return true;
        });
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_lies_datei_xlsx(benchmark::State& s) { lies_datei(s, "gross.xlsx"); }
void BM_lies_datei_csv(benchmark::State& s) { lies_datei(s, "gross.csv"); }
void BM_lies_xlsx_nur_zeilen(benchmark::State& s) { nur_leser(s, vardelo::_lies_xlsx, "gross.xlsx"); }
void BM_lies_csv_nur_zeilen(benchmark::State& s) { nur_leser(s, vardelo::_lies_csv, "gross.csv"); }

} // namespace

BENCHMARK(BM_lies_datei_xlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lies_datei_csv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lies_xlsx_nur_zeilen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lies_csv_nur_zeilen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_xlsx_nur_entpacken)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
