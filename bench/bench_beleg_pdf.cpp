// The statements as PDF against the workbook export of the same settlement, offscreen, on the
// bench settlement of 100,000 positions (8 dealers with both providers, about 5 % of no dealer):
//
//   mappen   exportiere_haendler for each of the 8 dealers, one workbook per provider (16 files)
//   pdf      for each dealer its statement (beleg_bauen) written as PDF (schreibe_beleg_pdf),
//            one document per dealer with a table per provider (8 files)
//
//   build/bench/bench_beleg_pdf [runs]      (default 3; the two alternate, medians compared)
//
// Target: pdf ≤ 2 × mappen, in CPU time of the process (the wall clock is printed too). The
// settlement lives in a temporary application folder that is removed at the end.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QGuiApplication>

#include <time.h>
#include <unistd.h>

#include "abrechnung_100k.hpp"
#include "vardelo/export/beleg.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/gui/druck/beleg_druck.hpp"
#include "vardelo/pfad.hpp"

using namespace vardelo;
namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

namespace {

using bench::cpu_sekunden;
using bench::median;

} // namespace

int main(int argc, char** argv)
{
    const int laeufe = bench::laeufe(argc, argv);
    const fs::path home = bench::home_anlegen("pdf");
    bench::settlement_anlegen(home / "provisionen.db");
    QGuiApplication anwendung(argc, argv);

    auto [je_haendler, namen, positionen] = bench::je_haendler_lesen(home / "provisionen.db");
    const Absender shop{"Handy-Eck GmbH", "Marktplatz 3\n99084 Erfurt", "0361 123456", "info@handy-eck.de"};

    std::vector<double> mappen, pdf, mappen_cpu, pdf_cpu;
    std::size_t dateien_mappen = 0, dateien_pdf = 0;
    std::uintmax_t bytes_mappen = 0, bytes_pdf = 0;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        const fs::path ordner_m = home / ("mappen-" + std::to_string(lauf));
        const auto start_m = Uhr::now();
        const double cpu_m = cpu_sekunden();
        for (const auto& [id, liste] : je_haendler)
            exportiere_haendler(ordner_m, namen[id], liste, bench::TITEL, ExportOptionen{true, false, true});
        mappen_cpu.push_back(cpu_sekunden() - cpu_m);
        mappen.push_back(std::chrono::duration<double>(Uhr::now() - start_m).count());
        bytes_mappen = bench::ordner_groesse(ordner_m, &dateien_mappen);
        fs::remove_all(ordner_m);

        const fs::path ordner_p = home / ("pdf-" + std::to_string(lauf));
        fs::create_directories(ordner_p);
        const auto start_p = Uhr::now();
        const double cpu_p = cpu_sekunden();
        for (const auto& [id, liste] : je_haendler) {
            const Beleg beleg = beleg_bauen(shop, namen[id], "", bench::TITEL, "2026-11-03", liste);
            gui::schreibe_beleg_pdf(ordner_p / pfad_aus_utf8(export_dateiname(namen[id], {}, bench::TITEL) + ".pdf"),
                                    beleg);
        }
        pdf_cpu.push_back(cpu_sekunden() - cpu_p);
        pdf.push_back(std::chrono::duration<double>(Uhr::now() - start_p).count());
        bytes_pdf = bench::ordner_groesse(ordner_p, &dateien_pdf);
        fs::remove_all(ordner_p);
        std::printf("lauf %d: mappen %.3f s (cpu %.3f s), pdf %.3f s (cpu %.3f s)\n", lauf + 1, mappen.back(),
                    mappen_cpu.back(), pdf.back(), pdf_cpu.back());
    }

    const double m = median(mappen), p = median(pdf), mc = median(mappen_cpu), pc = median(pdf_cpu);
    std::printf("positionen %zu, haendler %zu, dateien mappen %zu (%.1f MB) / pdf %zu (%.1f MB)\n", positionen,
                je_haendler.size(), dateien_mappen, static_cast<double>(bytes_mappen) / 1e6, dateien_pdf,
                static_cast<double>(bytes_pdf) / 1e6);
    std::printf("median wanduhr: mappen %.3f s, pdf %.3f s, verhaeltnis %.3f (ziel <= 2)\n", m, p, p / m);
    std::printf("median cpu:     mappen %.3f s, pdf %.3f s, verhaeltnis %.3f (ziel <= 2)\n", mc, pc, pc / mc);
    fs::remove_all(home);
    return dateien_pdf == je_haendler.size() && pc <= 2 * mc ? 0 : 1;
}
