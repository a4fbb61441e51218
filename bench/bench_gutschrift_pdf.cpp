// The Gutschriften of the bench settlement as PDF against the workbook export of the same
// settlement, offscreen, on 100,000 positions (8 dealers with both providers, about 5 % of no
// dealer):
//
//   mappen        exportiere_haendler for each of the 8 dealers, one workbook per provider (16 files)
//   gutschriften  for each dealer his Gutschrift built (gutschrift_bauen: tables, summary, VAT)
//                 and drawn to PDF bytes in memory (gutschrift_pdf), as issuing stores them
//
//   build/bench/bench_gutschrift_pdf [runs]      (default 3; the two alternate, medians compared)
//
// Target for issuing: at most 2 × mappen, in CPU time of the process (the wall clock is printed
// too).  The documents are the part of issuing measured here; the store's transaction comes on
// top.  The settlement lives in a temporary application folder that is removed at the end.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QGuiApplication>

#include <unistd.h>

#include "abrechnung_100k.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/export/gutschrift.hpp"
#include "vardelo/gui/druck/gutschrift_druck.hpp"
#include "vardelo/stammdaten_pruefen.hpp"

using namespace vardelo;
namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    const int laeufe = bench::laeufe(argc, argv);
    const fs::path home = bench::home_anlegen("gutschrift");
    bench::settlement_anlegen(home / "provisionen.db");
    QGuiApplication anwendung(argc, argv);

    auto [je_haendler, namen, positionen] = bench::je_haendler_lesen(home / "provisionen.db");

    GutschriftAngaben angaben;
    angaben.datum = "2026-11-03";
    angaben.leistung_von = "2026-10-01";
    angaben.leistung_bis = "2026-10-31";
    angaben.titel = bench::TITEL;
    angaben.aussteller = {"Handy-Eck GmbH", "Marktplatz 3", "99084", "Erfurt", "DE", "0361 123456",
                          "info@handy-eck.de", "151/815/08156", "DE811111111", false};

    std::vector<double> mappen, gutschriften, mappen_cpu, gutschriften_cpu;
    std::size_t dateien_mappen = 0, dokumente = 0;
    std::uintmax_t bytes_mappen = 0, bytes_pdf = 0;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        const fs::path ordner_m = home / ("mappen-" + std::to_string(lauf));
        const auto start_m = Uhr::now();
        const double cpu_m = bench::cpu_sekunden();
        for (const auto& [id, liste] : je_haendler)
            exportiere_haendler(ordner_m, namen[id], liste, bench::TITEL, ExportOptionen{true, false, true});
        mappen_cpu.push_back(bench::cpu_sekunden() - cpu_m);
        mappen.push_back(std::chrono::duration<double>(Uhr::now() - start_m).count());
        bytes_mappen = bench::ordner_groesse(ordner_m, &dateien_mappen);
        fs::remove_all(ordner_m);

        const auto start_g = Uhr::now();
        const double cpu_g = bench::cpu_sekunden();
        dokumente = 0;
        bytes_pdf = 0;
        std::int64_t nummer = 1;
        for (const auto& [id, liste] : je_haendler) {
            angaben.nummer = nummer_formatieren(NUMMERNFORMAT_STANDARD, 2026, nummer++);
            angaben.leistender = {namen[id], "Bahnhofstraße 7", "12345", "Musterstadt", "DE", "", "",
                                  "123/456/" + std::to_string(78900 + id), "", false};
            const GutschriftBeleg g = gutschrift_bauen(angaben, liste);
            const std::string pdf = gui::gutschrift_pdf(g);
            bytes_pdf += pdf.size();
            dokumente += pdf.starts_with("%PDF-");
        }
        gutschriften_cpu.push_back(bench::cpu_sekunden() - cpu_g);
        gutschriften.push_back(std::chrono::duration<double>(Uhr::now() - start_g).count());
        std::printf("lauf %d: mappen %.3f s (cpu %.3f s), gutschriften %.3f s (cpu %.3f s)\n", lauf + 1, mappen.back(),
                    mappen_cpu.back(), gutschriften.back(), gutschriften_cpu.back());
    }

    const double m = bench::median(mappen), g = bench::median(gutschriften);
    const double mc = bench::median(mappen_cpu), gc = bench::median(gutschriften_cpu);
    std::printf("positionen %zu, haendler %zu, dateien mappen %zu (%.1f MB) / gutschriften %zu (%.1f MB)\n", positionen,
                je_haendler.size(), dateien_mappen, static_cast<double>(bytes_mappen) / 1e6, dokumente,
                static_cast<double>(bytes_pdf) / 1e6);
    std::printf("median wanduhr: mappen %.3f s, gutschriften %.3f s, verhaeltnis %.3f (ziel <= 2)\n", m, g, g / m);
    std::printf("median cpu:     mappen %.3f s, gutschriften %.3f s, verhaeltnis %.3f (ziel <= 2)\n", mc, gc, gc / mc);
    fs::remove_all(home);
    return dokumente == je_haendler.size() && gc <= 2 * mc ? 0 : 1;
}
