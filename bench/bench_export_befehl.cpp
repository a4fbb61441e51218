// The export command of the main window against the bare workbook writer, offscreen, on a
// settlement of 100,000 positions (8 dealers with both providers, about 5 % of no dealer):
//
//   schreiber   exportiere_haendler for each of the 8 dealers with his positions, one file per
//               provider (16 workbooks)
//   befehl      the command "exportieren" for all 8 dealers with the same options, from the
//               call to its return: dialog, settings file, grouping, progress window, the 16
//               workbooks and the summary box (dialog and box answered at once)
//
//   build/bench/bench_export_befehl [runs]      (default 3; the two alternate, medians compared)
//
// Target: befehl ≤ 1.2 × schreiber, in CPU time of the process (the wall clock is printed too; on a
// busy machine it mostly measures the neighbours). The settlement lives in a temporary application folder that
// is removed at the end.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <time.h>
#include <unistd.h>

#include "abrechnung_100k.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/gui/anwendung.hpp"
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/export_dialog.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/pfad.hpp"

using namespace vardelo;
using namespace vardelo::gui;
namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

namespace {

using bench::HAENDLER;
using bench::TITEL;

using bench::cpu_sekunden;
using bench::median;

std::size_t dateien_in(const fs::path& ordner)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(ordner))
        ++n;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    const int laeufe = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    const fs::path home = fs::temp_directory_path() / ("vardelo-bench-export-" + std::to_string(getpid()));
    fs::create_directories(home);
    qputenv("VARDELO_HOME", QByteArray::fromStdString(home.string()));
    {
        std::FILE* f = std::fopen((home / "einstellungen.json").string().c_str(), "w");
        std::fputs(R"({"assistent_erledigt": true, "tipps_beim_start": false})", f);
        std::fclose(f);
    }
    bench::settlement_anlegen(home / "provisionen.db");

    Anwendung anwendung(argc, argv);
    auto* root = new QWidget;
    QPointer<App> app = new App(root);
    root->show();
    QApplication::processEvents();

    // The writer's input: the window's positions of each dealer, in list order.
    std::map<std::int64_t, std::vector<PositionsZeile>> je_haendler;
    for (const PositionsZeile& p : app->sitzung().positionen())
        if (p.haendler_id != UNZUGEORDNET)
            je_haendler[p.haendler_id].push_back(p);
    const ExportOptionen optionen{true, false, true};

    std::vector<double> schreiber;
    std::vector<double> befehl;
    std::vector<double> schreiber_cpu;
    std::vector<double> befehl_cpu;
    std::size_t dateien_schreiber = 0;
    std::size_t dateien_befehl = 0;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        const fs::path ordner_s = home / ("schreiber-" + std::to_string(lauf));
        const auto start_s = Uhr::now();
        const double cpu_s = cpu_sekunden();
        for (const auto& [id, liste] : je_haendler)
            exportiere_haendler(ordner_s, app->sitzung().haendler_namen().at(id).toStdString(), liste, TITEL, optionen);
        schreiber_cpu.push_back(cpu_sekunden() - cpu_s);
        schreiber.push_back(std::chrono::duration<double>(Uhr::now() - start_s).count());
        dateien_schreiber = dateien_in(ordner_s);
        fs::remove_all(ordner_s);

        const fs::path ordner_b = home / ("befehl-" + std::to_string(lauf));
        QTimer waechter;
        QObject::connect(&waechter, &QTimer::timeout, [&] {
            auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || d->ist_zerstoert())
                return;
            if (auto* e = qobject_cast<ExportDialog*>(d)) {
                e->alle();
                e->ordner_feld()->setText(QString::fromStdString(utf8_aus_pfad(ordner_b)));
                e->pro_anbieter_box()->setChecked(true);
                e->kopfzeile_box()->setChecked(false);
                e->summe_box()->setChecked(true);
                e->oeffnen_box()->setChecked(false);
                e->exportieren();
            } else if (d->windowTitle() == QStringLiteral("Export")) {
                d->destroy();  // the summary
            }
        });
        waechter.start(0);
        const auto start_b = Uhr::now();
        const double cpu_b = cpu_sekunden();
        app->befehl_ausfuehren("exportieren");
        befehl_cpu.push_back(cpu_sekunden() - cpu_b);
        befehl.push_back(std::chrono::duration<double>(Uhr::now() - start_b).count());
        waechter.stop();
        dateien_befehl = dateien_in(ordner_b);
        fs::remove_all(ordner_b);
        std::printf("lauf %d: schreiber %.3f s (cpu %.3f s), befehl %.3f s (cpu %.3f s)\n", lauf + 1, schreiber.back(),
                    schreiber_cpu.back(), befehl.back(), befehl_cpu.back());
    }

    const double s = median(schreiber);
    const double b = median(befehl);
    const double sc = median(schreiber_cpu);
    const double bc = median(befehl_cpu);
    std::printf("positionen %zu, haendler %zu, dateien schreiber %zu / befehl %zu\n", app->sitzung().positionen().size(),
                je_haendler.size(), dateien_schreiber, dateien_befehl);
    std::printf("median wanduhr: schreiber %.3f s, befehl %.3f s, verhaeltnis %.3f (ziel <= 1.2)\n", s, b, b / s);
    std::printf("median cpu:     schreiber %.3f s, befehl %.3f s, verhaeltnis %.3f (ziel <= 1.2)\n", sc, bc, bc / sc);

    delete root;
    QApplication::processEvents();
    fs::remove_all(home);
    return dateien_befehl == dateien_schreiber && dateien_befehl == 2 * HAENDLER && bc <= 1.2 * sc ? 0 : 1;
}
