// Issuing the Gutschriften of the bench settlement against the workbook export of the same
// settlement, offscreen, on 100,000 positions (8 dealers with both providers, about 5 % of no
// dealer):
//
//   mappen        exportiere_haendler for each of the 8 dealers with his positions from the
//                 session, one workbook per provider (16 files), as the export command writes them
//   ausstellen    gutschriften_ausstellen for the 8 dealers, from the call to its return: the
//                 positions read in the store's transaction, each dealer's number drawn, his
//                 Gutschrift built and drawn to PDF (gui::gutschrift_pdf) with its e-invoice as the
//                 window makes it by default (mit_erechnung: the XRechnung carrying the PDF, the
//                 ZUGFeRD PDF), the document with its positions, payouts and files stored, the
//                 positions marked, the commit
//
//   build/bench/bench_gutschriften_ausstellen [runs]      (default 3; the two alternate, medians compared)
//
// Target: ausstellen ≤ 2 × mappen in the wall clock, the time the user waits: issuing writes the
// positions' rows on a second thread while the PDFs are drawn, so the process's CPU time (printed
// too) counts both threads.  Each run issues on a fresh copy of the settlement (copied outside the
// measurement).  Everything lives in a temporary folder that is removed at the end.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>

#include <unistd.h>

#include "abrechnung_100k.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/gui/druck/gutschrift_druck.hpp"
#include "vardelo/sitzung/gutschriften.hpp"

using namespace vardelo;
namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    const int laeufe = bench::laeufe(argc, argv);
    const fs::path home = bench::home_anlegen("ausstellen");
    const fs::path vorlage = home / "vorlage.db";
    bench::settlement_anlegen(vorlage);
    {
        // What a Gutschrift needs: the dealers' address and tax number, the service period.
        Datenbank db(vorlage);
        for (Haendler h : db.haendler_liste()) {
            h.strasse = "Bahnhofstraße 7";
            h.plz = "12345";
            h.ort = "Musterstadt";
            h.steuernummer = "123/456/" + std::to_string(78900 + h.id);
            h.telefon = "040 7654321";
            h.email = "info@haendler.de";
            db.haendler_speichern(h, db.kennungen(h.id));
        }
        db.leistungszeitraum_setzen(db.abrechnungen().front().id, "2026-10-01", "2026-10-31");
    }
    QGuiApplication anwendung(argc, argv);

    Aussteller aussteller;
    aussteller.partei = {"Handy-Eck GmbH", "Marktplatz 3", "99084", "Erfurt", "DE", "0361 123456",
                         "info@handy-eck.de", "151/815/08156", "DE811111111", false};
    const DokumentErzeuger pdf = mit_erechnung(
        [](const GutschriftBeleg& g) { return std::vector<Dokument>{{"pdf", "", gui::gutschrift_pdf(g)}}; },
        ERechnungWahl{});

    std::vector<double> mappen, ausstellen, mappen_cpu, ausstellen_cpu;
    std::size_t positionen = 0, gutschriften = 0, dateien_mappen = 0;
    std::uintmax_t bytes_mappen = 0, bytes_pdf = 0;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        const fs::path datei = home / ("lauf-" + std::to_string(lauf) + ".db");
        fs::copy_file(vorlage, datei, fs::copy_options::overwrite_existing);
        Abrechnungssitzung sitzung(std::make_unique<Datenbank>(datei));
        sitzung.neueste_oeffnen();
        std::vector<std::int64_t> ids;
        for (const ExportHaendler& h : sitzung.haendler_mit_positionen())
            ids.push_back(h.id);

        // The workbooks of the same dealers from the session's records.
        const fs::path ordner = home / ("mappen-" + std::to_string(lauf));
        const auto start_m = Uhr::now();
        const double cpu_m = bench::cpu_sekunden();
        const auto je_haendler = sitzung.positionen_von(ids);
        for (const ExportHaendler& h : sitzung.haendler_mit_positionen())
            exportiere_haendler(ordner, h.name.toStdString(), je_haendler.at(h.id), bench::TITEL,
                                ExportOptionen{true, false, true});
        mappen_cpu.push_back(bench::cpu_sekunden() - cpu_m);
        mappen.push_back(std::chrono::duration<double>(Uhr::now() - start_m).count());
        bytes_mappen = bench::ordner_groesse(ordner, &dateien_mappen);
        fs::remove_all(ordner);

        const auto start_a = Uhr::now();
        const double cpu_a = bench::cpu_sekunden();
        const Ausstellung a = gutschriften_ausstellen(sitzung, ids, "2026-11-03", aussteller, pdf);
        ausstellen_cpu.push_back(bench::cpu_sekunden() - cpu_a);
        ausstellen.push_back(std::chrono::duration<double>(Uhr::now() - start_a).count());
        gutschriften = a.gutschriften.size();
        positionen = 0;
        bytes_pdf = 0;
        for (const GutschriftZeile& g : a.gutschriften) {
            positionen += static_cast<std::size_t>(g.positionen);
            for (const Dokument& d : sitzung.db().gutschrift_dokumente(g.id))
                bytes_pdf += d.bytes.starts_with("%PDF-") ? d.bytes.size() : 0;
        }
        std::printf("lauf %d: mappen %.3f s (cpu %.3f s), ausstellen %.3f s (cpu %.3f s)\n", lauf + 1, mappen.back(),
                    mappen_cpu.back(), ausstellen.back(), ausstellen_cpu.back());
        sitzung.db().close();
        fs::remove(datei);
    }

    const double m = bench::median(mappen), a = bench::median(ausstellen);
    const double mc = bench::median(mappen_cpu), ac = bench::median(ausstellen_cpu);
    std::printf("positionen %zu in %zu gutschriften (%.1f MB PDF), mappen %zu dateien (%.1f MB)\n", positionen,
                gutschriften, static_cast<double>(bytes_pdf) / 1e6, dateien_mappen,
                static_cast<double>(bytes_mappen) / 1e6);
    std::printf("median wanduhr: mappen %.3f s, ausstellen %.3f s, verhaeltnis %.3f (ziel <= 2)\n", m, a, a / m);
    std::printf("median cpu:     mappen %.3f s, ausstellen %.3f s, verhaeltnis %.3f (beide Threads)\n", mc, ac, ac / mc);
    fs::remove_all(home);
    return gutschriften == static_cast<std::size_t>(bench::HAENDLER) && a <= 2 * m ? 0 : 1;
}
