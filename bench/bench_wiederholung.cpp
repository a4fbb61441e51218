// Importing a month of 100,000 positions into a store that holds twelve such months already
// (1.2 million positions), with and without the check for repeated rows, on a real file.
//
//   cd build && bench/bench_wiederholung --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// ohne_pruefung: Datenbank::importieren alone, as before the check but for the contract keys it
// stores now (BM_Vertragsschluessel measures those alone; count them to the check's cost).
// mit_pruefung: Datenbank::wiederholungen, then importieren of the new rows, as the import
// command does.
// wiederholt: the same monthly list over its four weekly lists stored before (not timed): every
// row is found again and compared, then stored anyway ("Alle übernehmen").
// The store is written once per run into a folder below the working directory (some 700 MB) and
// removed at the end; each iteration works on a fresh copy of it.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/importer/vertrag.hpp"

using namespace vardelo;
namespace fs = std::filesystem;

namespace {

constexpr int ZEILEN = 100000;
constexpr int MONATE = 12;
// Contracts paid every month with the same amount (a running commission): their keys meet in
// every month, their periods never overlap.
constexpr int LAUFEND = 10000;

const fs::path& ordner()
{
    static const fs::path o = fs::current_path() / ("vardelo-bench-wiederholung-" + std::to_string(getpid()));
    return o;
}

int tage(int jahr, int monat)
{
    using namespace std::chrono;
    return static_cast<int>(static_cast<unsigned>(year_month_day_last{year{jahr} / month{static_cast<unsigned>(monat)} / last}.day()));
}

// A freenet monthly list of month `m` (0 = December 2025 … 12 = December 2026), or of one week of
// it (woche 1 to 4, a quarter of the rows each, with the week's own period).
ImportErgebnis liste(int m, int woche = 0)
{
    static const char* ARTEN[] = {"Aktivierung", "Verlängerung", "Sonderbonus Aktion", "Hardware-Subvention"};
    const int jahr = m == 0 ? 2025 : 2026;
    const int monat = m == 0 ? 12 : m;
    ImportErgebnis e;
    e.datei = woche == 0 ? fmt::format("freenet_{}-{:02}.csv", jahr, monat)
                         : fmt::format("freenet_{}-{:02}_Woche{}.csv", jahr, monat, woche);
    e.sha256 = fmt::format("{:064}", m * 10 + woche);
    e.format = "freenet";
    const int von = woche == 0 ? 0 : (woche - 1) * ZEILEN / 4;
    const int bis = woche == 0 ? ZEILEN : woche * ZEILEN / 4;
    const std::string zeitraum =
        woche == 0 ? fmt::format("{}.{:02}.01-{}.{:02}.{:02}", jahr, monat, jahr, monat, tage(jahr, monat))
                   : fmt::format("{}.{:02}.{:02}-{}.{:02}.{:02}", jahr, monat, 1 + (woche - 1) * 7, jahr, monat,
                                 woche == 4 ? tage(jahr, monat) : woche * 7);
    const std::string_view z = e.text(zeitraum);
    const std::string_view quelle = e.text(e.datei);
    e.positionen.reserve(static_cast<std::size_t>(bis - von));
    for (int i = von; i < bis; ++i) {
        const bool laufend = i < LAUFEND;
        const long vertrag = laufend ? i : m * 1000000L + i;
        Position p;
        p.anbieter = "freenet";
        p.zeitraum = z;
        p.provisionsart = laufend ? "Provision laufend" : ARTEN[i % 4];
        p.kennung = e.text(std::to_string(20000 + i % 44));
        p.datum = laufend ? Datum{2025, 6, 1 + i % 28} : Datum{jahr, monat, 1 + i % 28};
        p.rufnummer = e.text(fmt::format("0151{:08}", vertrag));
        p.imei = e.text(fmt::format("35400{:010}", vertrag));
        p.geraet = "Smartphone X";
        p.vorname = "Anna";
        p.name = "Meier";
        p.tarif = "Allnet Flat 10 GB";
        p.betrag_cent = laufend ? 500 : 2500 + i % 10000;
        p.quelle = quelle;
        // The row as read, as a freenet list has it: what makes up most of a stored position.
        p.roh = e.roh(fmt::format(
            "{{\"Zeitraum\": \"{}\", \"Verguetungsart\": \"{}\", \"Haendlernummer\": \"1000\", "
            "\"Unterhaendler\": \"{}\", \"Vertragsnummer\": \"{}\", \"Aktiv\": \"{:02}.{:02}.{}\", "
            "\"Deaktiv\": \"\", \"Rufnummer\": \"{}\", \"Kartennummer\": \"8949\", \"IMEI_SN\": \"{}\", "
            "\"Geraetename\": \"Smartphone X\", \"Kundenvorname\": \"Anna\", \"Kundename\": \"Meier\", "
            "\"Tarif-Kurz\": \"AF\", \"Tarif\": \"Allnet Flat 10 GB\", \"Prozent\": \"100\", \"Betrag\": \"{},{:02}\"}}",
            zeitraum, p.provisionsart, p.kennung, 70000000 + vertrag, p.datum->tag, p.datum->monat, p.datum->jahr,
            p.rufnummer, p.imei, p.betrag_cent / 100, p.betrag_cent % 100));
        e.positionen.push_back(p);
    }
    return e;
}

// The store with twelve months, written once.
const fs::path& vorlage()
{
    static const fs::path pfad = [] {
        fs::create_directories(ordner());
        const fs::path p = ordner() / "vorlage.db";
        Datenbank db(p);
        for (int h = 0; h < 40; ++h) {
            Haendler d;
            d.name = fmt::format("Händler {}", h);
            d.standard_prozent = 70 + h % 30;
            db.haendler_speichern(d, {{"freenet", std::to_string(20000 + h)}});
        }
        for (int m = 0; m < MONATE; ++m)
            db.importieren(db.abrechnung_neu(fmt::format("Monat {}", m)), liste(m));
        return p;
    }();
    return pfad;
}

enum Art { OHNE_PRUEFUNG, MIT_PRUEFUNG, WIEDERHOLT };

void BM_MonatImportieren(benchmark::State& state)
{
    const Art art = static_cast<Art>(state.range(0));
    const ImportErgebnis dezember = liste(MONATE);
    const fs::path arbeit = ordner() / "arbeit.db";
    std::size_t gefunden = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(vorlage(), arbeit, fs::copy_options::overwrite_existing);
        auto db = std::make_unique<Datenbank>(arbeit);
        const std::int64_t aid = db->abrechnung_neu("Dezember 2026");
        if (art == WIEDERHOLT)
            for (int woche = 1; woche <= 4; ++woche)
                db->importieren(aid, liste(MONATE, woche));
        state.ResumeTiming();

        if (art == OHNE_PRUEFUNG) {
            benchmark::DoNotOptimize(db->importieren(aid, dezember));
        } else {
            Uebernahme u;
            u.wiederholungen = db->wiederholungen(dezember);
            u.art = art == WIEDERHOLT ? Uebernahme::Art::Alle : Uebernahme::Art::NurNeue;
            gefunden = u.wiederholungen.anzahl();
            benchmark::DoNotOptimize(db->importieren(aid, dezember, u));
        }

        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["wiederholt"] = static_cast<double>(gefunden);
    fs::remove(arbeit);
}

// The contract keys of a month's rows alone: what every import computes now.
void BM_Vertragsschluessel(benchmark::State& state)
{
    const ImportErgebnis dezember = liste(MONATE);
    for (auto _ : state) {
        std::uint64_t summe = 0;
        for (const Position& p : dezember.positionen)
            summe ^= vertragsschluessel(p);
        benchmark::DoNotOptimize(summe);
    }
}

} // namespace

BENCHMARK(BM_MonatImportieren)
    ->ArgName("art")
    ->Arg(OHNE_PRUEFUNG)
    ->Arg(MIT_PRUEFUNG)
    ->Arg(WIEDERHOLT)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_Vertragsschluessel)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(ordner(), ec);
    return 0;
}
