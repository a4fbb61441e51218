// The payout commands of the main window on a settlement of 100,000 positions, offscreen. Eight
// dealers hold 12,500 positions each: a group "Aktivierung" of 10,000 and a group "Verlängerung"
// of 2,500.
//
//   prozent_gruppe   the command "prozent" on one dealer's group of 10,000 positions: the dialog
//                    opens and is answered at once, the percentage is stored, the window is
//                    refreshed and the selection restored                        target ≤ 300 ms
//   neu_berechnen    the command "neu_berechnen" with nothing to change (no row is written),
//                    its closing message answered at once                        target ≤ 200 ms
//   rueckgaengig_gruppe  Strg+Z of the percent on that group (10,000 positions back, the window
//                    refreshed, the selection restored); the redo between two runs is not timed
//                                                                                target ≤ 300 ms
//   verlauf_groesse  the percent on every one of the 100,000 positions as one step: the file's
//                    growth per changed position ("Bytes_je_Position")         target ≤ 40 bytes
//
//   build/bench/bench_auszahlung [Google Benchmark options]
//
// The settlement is made once per process in a temporary application folder, removed at the end.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/gui/app/app.hpp"
#include "hauptfenster.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/prozent_dialog.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/importer/position.hpp"

using namespace vardelo;
using namespace vardelo::gui;
namespace fs = std::filesystem;

namespace {

constexpr int POSITIONEN = 100000;
constexpr int HAENDLER = 8;

fs::path g_home;

// Dealer d holds the freenet identifier 5000d; every fifth of his positions is a renewal.
void abrechnung_anlegen(const fs::path& home)
{
    Datenbank db(home / "provisionen.db");
    for (int d = 0; d < HAENDLER; ++d) {
        Haendler h;
        h.name = fmt::format("Händler {}", d);
        h.standard_prozent = 70 + d;
        db.haendler_speichern(h, {{"freenet", fmt::format("5000{}", d)}});
    }
    const std::int64_t aid = db.abrechnung_neu("März 2025");
    ImportErgebnis e;
    e.datei = "Provisionsliste.csv";
    e.sha256 = std::string(64, 'a');
    e.format = "freenet";
    e.positionen.reserve(POSITIONEN);
    for (int i = 0; i < POSITIONEN; ++i) {
        Position p;
        p.anbieter = "freenet";
        p.kennung = e.text(fmt::format("5000{}", i % HAENDLER));
        p.provisionsart = (i / HAENDLER) % 5 == 4 ? "Verlängerung" : "Aktivierung";
        p.zeitraum = "2025.03.01-2025.03.07";
        p.datum = Datum{2025, 3, 1 + i % 28};
        p.rufnummer = e.text("0171 " + std::to_string(1000000 + i));
        p.imei = e.text(std::to_string(350000000000000LL + i));
        p.vorname = "Erika";
        p.name = "Mustermann";
        p.tarif = "freenet Allnet Flat 20 GB";
        p.aktionscode = "FRUEHLING25";
        p.betrag_cent = 2500 + i % 10000;
        e.positionen.push_back(std::move(p));
    }
    db.importieren(aid, e);
}

// The main window on the settlement, shown offscreen, with a helper that answers every dialog the
// moment it opens: the percent dialog with `antwort`, everything else with its cancel (the
// closing message boxes).
struct Fenster {
    QWidget* root = new QWidget;
    App* app = nullptr;
    QTimer antworter;
    QString antwort = QStringLiteral("70");

    Fenster()
    {
        app = new App(root);
        root->resize(1280, 800);
        root->show();
        QApplication::processEvents();
        QObject::connect(&antworter, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog->ist_zerstoert())
                return;
            if (auto* prozent = qobject_cast<ProzentDialog*>(dialog)) {
                prozent->v_prozent->setText(antwort);
                prozent->ok();
            } else {
                dialog->abbrechen();
            }
        });
        antworter.start(0);
    }
    ~Fenster() { delete root; }

    void gruppe_waehlen(const QString& label)
    {
        const auto& gruppen = bench::gruppen(*app);
        QTreeView* tabelle = bench::tabelle(*app);
        for (std::size_t i = 0; i < gruppen.size(); ++i) {
            if (gruppen[i].label == label) {
                tabelle->selectionModel()->select(tabelle->model()->index(static_cast<int>(i), 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                return;
            }
        }
    }
};

void BM_prozent_gruppe(benchmark::State& state)
{
    Fenster f;
    const QString label = QStringLiteral("Händler 3 · Aktivierung");
    f.gruppe_waehlen(label);
    if (bench::in_gewaehlten_gruppen(*f.app) != 10000) {
        state.SkipWithError("die Gruppe hat nicht 10.000 Positionen");
        return;
    }
    bool umschalten = false;
    for (auto _ : state) {
        // Another percentage each time, so that every run writes all 10,000 rows.
        f.antwort = umschalten ? QStringLiteral("72,5") : QStringLiteral("70");
        umschalten = !umschalten;
        f.app->befehl_ausfuehren("prozent");
    }
    if (bench::in_gewaehlten_gruppen(*f.app) != 10000)
        state.SkipWithError("die Auswahl ist nicht wiederhergestellt");
}

// The percent command on one dealer's group, as the step Strg+Z then takes back.
void gruppe_mit_schritt(Fenster& f)
{
    f.gruppe_waehlen(QStringLiteral("Händler 3 · Aktivierung"));
    f.antwort = QStringLiteral("72,5");
    f.app->befehl_ausfuehren("prozent");
}

void BM_rueckgaengig_gruppe(benchmark::State& state)
{
    Fenster f;
    gruppe_mit_schritt(f);
    for (auto _ : state) {
        f.app->befehl_ausfuehren("rueckgaengig");
        state.PauseTiming();
        f.app->befehl_ausfuehren("wiederholen");
        state.ResumeTiming();
    }
    if (bench::in_gewaehlten_gruppen(*f.app) != 10000)
        state.SkipWithError("die Auswahl ist nicht wiederhergestellt");
}

void BM_teil_rueckgaengig_db(benchmark::State& state)
{
    Fenster f;
    gruppe_mit_schritt(f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.app->sitzung().db().rueckgaengig(*f.app->sitzung().aid()));
        state.PauseTiming();
        f.app->sitzung().db().wiederholen(*f.app->sitzung().aid());
        state.ResumeTiming();
    }
}

// The file's size in bytes as its pages count it.
std::int64_t dateigroesse(const fs::path& pfad)
{
    return static_cast<std::int64_t>(fs::file_size(pfad));
}

void BM_verlauf_groesse(benchmark::State& state)
{
    // A copy of the settlement of its own, so that the other measurements keep theirs.
    const fs::path kopie = g_home / "groesse.db";
    double je_position = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(g_home / "provisionen.db", kopie, fs::copy_options::overwrite_existing);
        Datenbank db(kopie);
        db.close();
        {
            // VACUUM first, so that only the step's pages count.
            SQLite::Database roh(kopie, SQLite::OPEN_READWRITE);
            roh.exec("VACUUM");
        }
        Datenbank offen(kopie);
        const std::int64_t aid = offen.abrechnungen().front().id;
        std::vector<std::int64_t> ids;
        for (const PositionsZeile& p : offen.positionen(aid, false))
            ids.push_back(p.id);
        const std::int64_t vorher = dateigroesse(kopie);
        state.ResumeTiming();
        SchrittAufnahme schritt(offen, aid, SchrittArt::Prozent, "Prozent 55 %");
        const std::int64_t n = offen.prozent_anwenden(ids, 55, true, Manuell::Prozent);
        schritt.abschliessen();
        state.PauseTiming();
        je_position = static_cast<double>(dateigroesse(kopie) - vorher) / static_cast<double>(n);
        state.ResumeTiming();
    }
    state.counters["Bytes_je_Position"] = je_position;
}

void BM_neu_berechnen(benchmark::State& state)
{
    Fenster f;
    for (auto _ : state)
        f.app->befehl_ausfuehren("neu_berechnen");
}

// The parts, to see where the time goes.
void BM_teil_aktualisieren(benchmark::State& state)
{
    Fenster f;
    for (auto _ : state)
        f.app->neu_einlesen();
}

// The positions table refilled from the records, as every keystroke of the search does: a blank
// typed into the empty search field, or taken out again, leaves the search empty. (The dealer
// list's fill, one pass over the records, is measured with the whole refresh.)
void BM_teil_tabelle(benchmark::State& state)
{
    Fenster f;
    QLineEdit* suche = bench::suchfeld(*f.app);
    for (auto _ : state)
        suche->setText(suche->text().isEmpty() ? QStringLiteral(" ") : QString());
}

void BM_teil_positionen_lesen(benchmark::State& state)
{
    Fenster f;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.app->sitzung().db().positionen(*f.app->sitzung().aid(), false));
}

void BM_teil_prozent_anwenden(benchmark::State& state)
{
    Fenster f;
    f.gruppe_waehlen(QStringLiteral("Händler 3 · Aktivierung"));
    std::vector<std::int64_t> pids;
    for (const Gruppe& g : bench::gruppen(*f.app))
        if (g.label == QStringLiteral("Händler 3 · Aktivierung"))
            for (const PositionsZeile* p : g.positionen)
                pids.push_back(p->id);
    bool umschalten = false;
    for (auto _ : state) {
        f.app->sitzung().db().prozent_anwenden(pids, umschalten ? 72.5 : 70);
        umschalten = !umschalten;
    }
}

void BM_teil_neu_berechnen_db(benchmark::State& state)
{
    Fenster f;
    for (auto _ : state)
        f.app->sitzung().db().neu_berechnen(*f.app->sitzung().aid());
}

} // namespace

BENCHMARK(BM_teil_aktualisieren)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_teil_tabelle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_teil_positionen_lesen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_teil_prozent_anwenden)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_teil_neu_berechnen_db)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_teil_rueckgaengig_db)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_prozent_gruppe)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_neu_berechnen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_rueckgaengig_gruppe)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_verlauf_groesse)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    g_home = fs::temp_directory_path() / ("vardelo-bench-auszahlung-" + std::to_string(getpid()));
    fs::create_directories(g_home);
    qputenv("VARDELO_HOME", QByteArray::fromStdString(g_home.string()));
    {
        FILE* datei = std::fopen((g_home / "einstellungen.json").c_str(), "w");
        std::fputs(R"({"assistent_erledigt": true, "tipps_beim_start": false})", datei);
        std::fclose(datei);
    }
    abrechnung_anlegen(g_home);

    QApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_home);
    return 0;
}
