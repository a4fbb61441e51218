// The main window on a settlement of 100,000 positions (8 dealers, both providers, about 5 %
// unassigned, 2 % set by hand), offscreen:
//
//   konstruktion        new App(root) including opening the settlement          target ≤ 1.5 s
//   tabelle_alle        one refill of the table in the view "(Alle Positionen)"  target ≤ 100 ms
//   suche_taste         one keystroke in the search field ("mü" → "mül")         target ≤ 100 ms
//   haendler_wechseln   choosing one dealer in the dealer list                   target ≤ 50 ms
//   sortieren_…         a click on the header of Kunde or Auszahlung (sorted inside the groups)
//   suche_erste_taste   the first letter typed into the empty search field ("m")
//   spitze_mb           (counter of konstruktion) peak RSS with the window open  target ≤ 250 MB
//
// Each of them also as "…_gezeichnet": the same step plus the event processing that lays out
// and paints the shown window afterwards, which is what the user waits for.
//
//   build/bench/bench_fenster [--klappen] [Google Benchmark options]
//
// --klappen adds the buttons "Alle zuklappen" and "Alle aufklappen" (alle_zuklappen,
// alle_aufklappen), one run each; with every group of 100,000 positions open they can take
// minutes.  Each benchmark's time is wall-clock time; the counter cpu_ms is this thread's CPU
// time in the same step.
//
// The settlement is made once per process, in a child process so that its memory does not
// count in the peak, in a temporary application folder that is removed at the end.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QLineEdit>
#include <QTreeView>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/gui/anwendung.hpp"
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/haendler_modell.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/importer/lesen.hpp"
#include "hauptfenster.hpp"

using namespace vardelo;
using vardelo::gui::ALLE;
using vardelo::gui::App;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t POSITIONEN = 100000;

// ---------------------------------------------------------------- the settlement

// A fixed sequence, the same on every machine and library.
struct Zufall {
    std::uint64_t s = 4715;
    std::uint32_t naechste()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(s >> 33);
    }
    int bis(int n) { return static_cast<int>(naechste() % static_cast<std::uint32_t>(n)); }
    template <class T, std::size_t N>
    const T& aus(const T (&liste)[N])
    {
        return liste[naechste() % N];
    }
};

const char* const HAENDLER[] = {"Handy-Eck Müller", "Funkhaus Schäfer & Söhne", "Mobilfunk Öztürk",
                                "Telefonladen Weißkirchen", "Großmann Kommunikation GmbH",
                                "Handyshop Köhler", "Netzpunkt Bäumer", "Smartphone-Center Jäger"};
const double STANDARD[] = {85, 80, 100, 85, 100, 80, 90, 85};
const char* const FREENET_ARTEN[] = {"Aktivierung", "Verlängerung", "Sonderbonus Aktion",
                                     "Hardware-Subvention", "Stornierung"};
const char* const VODAFONE_ARTEN[] = {"Red M Neuvertrag", "otelo Allnet", "Vodafone Cable Max 1000",
                                      "GigaKombi Vorteil", "Red M Storno"};
const char* const NAMEN[] = {"Müller", "Mühlberg", "Schäfer", "Öztürk", "Weiß", "Meier", "Schulze",
                             "Großmann", "Becker", "Köhler", "Jäger", "Hoffmann", "Krüger",
                             "Wagner", "Schröder", "Bäcker"};
const char* const VORNAMEN[] = {"Jürgen", "Anna", "Zoë", "Björn", "Lena", "Max", "Sören", "Ülkü",
                                "Jörg", "Marie", "Hans-Peter", "Özlem", "Käthe", "Lukas"};
const char* const TARIFE[] = {"Allnet Flat 10 GB", "Allnet Flat 20 GB", "Red M", "Young L", "GigaKombi"};
const char* const GERAETE[] = {"Galaxy S25", "iPhone 16", "Pixel 9", "Xperia 10 VI", "Moto g85"};

std::string gross(std::string text)
{
    return QString::fromStdString(text).toUpper().toStdString();
}

// One statement file's worth of positions.  Identifier index 8 is held by nobody (about 5 %).
ImportErgebnis datei(Zufall& z, const std::string& anbieter, std::size_t anzahl, int woche)
{
    const bool freenet = anbieter == FREENET;
    ImportErgebnis e;
    e.datei = freenet ? fmt::format("freenet_KW{}.csv", 45 + woche) : "vodafone_2026-11.xlsx";
    e.sha256 = fmt::format("{:064x}", static_cast<unsigned>(woche + (freenet ? 0 : 100)));
    e.format = anbieter;
    e.positionen.reserve(anzahl);
    for (std::size_t i = 0; i < anzahl; ++i) {
        Position p;
        p.anbieter = e.text(anbieter);
        const int h = z.bis(100) < 5 ? 8 : z.bis(8);
        p.kennung = e.text(std::to_string((freenet ? 20000 : 40000) + (h == 8 ? 999 : h)));
        p.provisionsart = freenet ? z.aus(FREENET_ARTEN) : z.aus(VODAFONE_ARTEN);
        const int tag = freenet ? 1 + 7 * woche + z.bis(7) : 1 + z.bis(30);
        p.datum = Datum{2026, 11, std::min(tag, 30)};
        p.rufnummer = e.text(fmt::format("0{}{:08}", freenet ? 151 : 172, z.naechste() % 100000000));
        p.imei = e.text(fmt::format("35{:013}", (static_cast<std::uint64_t>(z.naechste()) << 16) % 10000000000000ULL));
        p.tarif = z.aus(TARIFE);
        p.betrag_cent = p.provisionsart.find("Storn") != std::string::npos ? -(5000 + z.bis(20000))
                                                                             : 1000 + z.bis(30000);
        p.quelle = e.text(e.datei);
        RohZeile roh;
        if (freenet) {
            p.zeitraum = e.text(fmt::format("2026.11.{:02}-2026.11.{:02}", 1 + 7 * woche, std::min(7 + 7 * woche, 30)));
            p.vorname = z.aus(VORNAMEN);
            p.name = z.aus(NAMEN);
            p.geraet = z.aus(GERAETE);
            p.netz = "D2";
            p.dienst = "Mobilfunk";
            roh = {{"Zeitraum", std::string(p.zeitraum)}, {"Verguetungsart", std::string(p.provisionsart)},
                   {"Haendlernummer", std::int64_t{1000123}}, {"Unterhaendler", std::string(p.kennung)},
                   {"Vertragsnummer", std::to_string(80412000 + i)}, {"Aktiv", *p.datum},
                   {"Deaktiv", std::monostate{}}, {"Rufnummer", std::string(p.rufnummer)},
                   {"Kartennummer", fmt::format("8949{:015}", z.naechste())}, {"IMEI_SN", std::string(p.imei)},
                   {"Geraetename", std::string(p.geraet)}, {"Kundenvorname", std::string(p.vorname)}, {"Kundename", std::string(p.name)},
                   {"Tarif-Kurz", std::string("AF")}, {"Tarif", std::string(p.tarif)}, {"Prozent", std::int64_t{100}},
                   {"Betrag", static_cast<double>(p.betrag_cent) / 100}};
        } else {
            p.zeitraum = "Lauf 2026-11";
            p.name = e.text(fmt::format("{}, {}", z.aus(NAMEN), z.aus(VORNAMEN)));
            if (z.bis(100) < 3)  // the capitals rule takes these
                p.name = e.text(gross(std::string(p.name)));
            p.netz = p.provisionsart.find("otelo") != std::string::npos ? "otelo" : "VF";
            p.dienst = e.text(fmt::format("K{}", z.bis(100)));
            p.aktionscode = e.text(fmt::format("Aktion {}", z.bis(10)));
            roh = {{"Abrechnungslauf", std::string(p.zeitraum)}, {"Vo-Nr", std::stoll(std::string(p.kennung))},
                   {"Anschaltdatum", DatumZeit{*p.datum, {}}}, {"Rufnummer", std::string(p.rufnummer)},
                   {"IMEI", std::string(p.imei)}, {"Kartennummer", std::monostate{}}, {"Kunde", std::string(p.name)},
                   {"Tarif", std::string(p.tarif)}, {"TarifKey02", std::string(p.dienst)}, {"Artikelbezeichnung", std::string(p.provisionsart)},
                   {"Text", std::string(p.aktionscode)}, {"Prämie in EUR", static_cast<double>(p.betrag_cent) / 100},
                   {"_blatt", std::string("All")}};
        }
        p.roh = e.roh(roh_json(roh));
        e.positionen.push_back(std::move(p));
    }
    return e;
}

// Dealers, rules, four weekly freenet files and one Vodafone workbook, then 2 % by hand.
void abrechnung_anlegen(const fs::path& pfad)
{
    Datenbank db(pfad);
    std::vector<std::int64_t> ids;
    for (int h = 0; h < 8; ++h) {
        Haendler d;
        d.name = HAENDLER[h];
        d.standard_prozent = STANDARD[h];
        std::vector<Kennung> k = {{"freenet", std::to_string(20000 + h)}, {"vodafone", std::to_string(40000 + h)}};
        if (h == 2)
            k.push_back({CAPS_ANBIETER, CAPS_WERT});
        ids.push_back(db.haendler_speichern(d, k));
    }
    db.regel_setzen(ids[1], "Hardware-Subvention", 60);
    db.regel_setzen(ids[4], "Sonderbonus Aktion", 50);
    db.regel_setzen(ids[6], "Red M Neuvertrag", 95);

    const std::int64_t aid = db.abrechnung_neu("November 2026");
    Zufall z;
    const std::size_t je_woche = POSITIONEN * 6 / 10 / 4;
    for (int woche = 0; woche < 4; ++woche)
        db.importieren(aid, datei(z, FREENET, je_woche, woche));
    db.importieren(aid, datei(z, VODAFONE, POSITIONEN - 4 * je_woche, 0));

    const std::vector<PositionsZeile> positionen = db.positionen(aid, false);
    for (std::size_t i = 0; i < positionen.size(); i += 50)
        db.betrag_setzen(positionen[i].id, positionen[i].betrag_orig / 2);
}

// In a child process, so that the records built here stay out of this process's peak.
void abrechnung_anlegen_getrennt(const fs::path& pfad)
{
    std::fflush(nullptr);
    const pid_t kind = fork();
    if (kind == 0) {
        int code = 0;
        try {
            abrechnung_anlegen(pfad);
        } catch (const std::exception& e) {
            std::cerr << "Abrechnung anlegen: " << e.what() << "\n";
            code = 1;
        }
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (kind < 0 || waitpid(kind, &status, 0) != kind || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "Die Abrechnung für die Messung konnte nicht angelegt werden.\n";
        std::exit(1);
    }
}

// ---------------------------------------------------------------- the window

// Lets the window lay itself out and paint, as the event loop would after a handler returns.
void zeichnen()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

long spitze_kib()
{
    rusage nutzung{};
    getrusage(RUSAGE_SELF, &nutzung);
    return nutzung.ru_maxrss;
}

struct Fenster {
    QWidget* root = nullptr;
    App* app = nullptr;

    void oeffnen()
    {
        root = new QWidget;
        root->setObjectName(QStringLiteral("Vardelo"));
        app = new App(root);
    }
    void schliessen()
    {
        delete root;
        root = nullptr;
        app = nullptr;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The window the list benchmarks share: opened, shown and painted on first use.
Fenster g_offen;

Fenster& offen()
{
    if (!g_offen.root) {
        g_offen.oeffnen();
        g_offen.root->show();
        zeichnen();
    }
    return g_offen;
}

// Chooses a row of the dealer list as the user's click does: through its selection.
void ansicht_waehlen(App& app, std::int64_t id)
{
    // Looked up once per window, so that the search of the widget is not part of the step.
    static QPointer<QTreeView> liste;
    if (!liste || liste->window() != app.parent())
        liste = bench::haendlerliste(app);
    QAbstractItemModel* modell = liste->model();
    for (int zeile = 0; zeile < modell->rowCount(); ++zeile) {
        const QModelIndex index = modell->index(zeile, 0);
        if (modell->data(index, gui::HaendlerModell::KennungRolle).toString() == QString::number(id)) {
            liste->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
    }
    std::cerr << "Keine Zeile " << id << " in der Händlerliste.\n";
    std::exit(1);
}

// Wall-clock time of the measured step (the benchmark's time) and the CPU time of this thread
// in it (the counter cpu_ms): on a machine shared with other work the second tells how much of
// the first was the program's own.
struct Uhr {
    std::chrono::steady_clock::time_point wand = std::chrono::steady_clock::now();
    double cpu = cpu_sekunden();

    static double cpu_sekunden()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    void eintragen(benchmark::State& state, double& cpu_summe) const
    {
        cpu_summe += cpu_sekunden() - cpu;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - wand).count());
    }
};

void cpu_zaehler(benchmark::State& state, double cpu_summe)
{
    state.counters["cpu_ms"] = benchmark::Counter(cpu_summe * 1000, benchmark::Counter::kAvgIterations);
}

void pruefe(benchmark::State& state, const App& app)
{
    if (app.sitzung().positionen().size() != POSITIONEN)
        state.SkipWithError(fmt::format("{} statt {} Positionen", app.sitzung().positionen().size(), POSITIONEN).c_str());
}

// ---------------------------------------------------------------- benchmarks

void konstruktion(benchmark::State& state, bool gezeichnet)
{
    double cpu = 0;
    long spitze = 0;
    for (auto _ : state) {
        Fenster f;
        const Uhr uhr;
        f.oeffnen();
        if (gezeichnet) {
            f.root->show();
            zeichnen();
        }
        uhr.eintragen(state, cpu);
        spitze = std::max(spitze, spitze_kib());
        pruefe(state, *f.app);
        f.schliessen();
    }
    cpu_zaehler(state, cpu);
    state.counters["spitze_mb"] = static_cast<double>(spitze) * 1024 / 1e6;
}
void BM_konstruktion(benchmark::State& s) { konstruktion(s, false); }
void BM_konstruktion_gezeichnet(benchmark::State& s) { konstruktion(s, true); }

// The open window in the view "(Alle Positionen)" without a search, painted.
App& alle_gezeigt(benchmark::State& state)
{
    App& app = *offen().app;
    pruefe(state, app);
    bench::suchfeld(app)->clear();
    ansicht_waehlen(app, ALLE);
    zeichnen();
    return app;
}

// The refill is the one every keystroke of the search causes: a blank typed into the empty
// search field, or taken out again, leaves the search empty and refills the table.
void tabelle_alle(benchmark::State& state, bool gezeichnet)
{
    double cpu = 0;
    App& app = alle_gezeigt(state);
    QLineEdit* suche = bench::suchfeld(app);
    for (auto _ : state) {
        const QString blank = suche->text().isEmpty() ? QStringLiteral(" ") : QString();
        const Uhr uhr;
        suche->setText(blank);
        if (gezeichnet)
            zeichnen();
        uhr.eintragen(state, cpu);
        zeichnen();
    }
    suche->clear();
    zeichnen();
    cpu_zaehler(state, cpu);
    state.counters["gruppen"] = static_cast<double>(bench::gruppen(app).size());
}
void BM_tabelle_alle(benchmark::State& s) { tabelle_alle(s, false); }
void BM_tabelle_alle_gezeichnet(benchmark::State& s) { tabelle_alle(s, true); }

// One keystroke in the search field: from `vorher` to `nachher`.
void suche_taste(benchmark::State& state, const QString& vorher, const QString& nachher, bool gezeichnet)
{
    double cpu = 0;
    App& app = *offen().app;
    pruefe(state, app);
    ansicht_waehlen(app, ALLE);
    std::size_t gezeigt = 0;
    for (auto _ : state) {
        bench::suchfeld(app)->setText(vorher);
        zeichnen();
        const Uhr uhr;
        bench::suchfeld(app)->setText(nachher);
        if (gezeichnet)
            zeichnen();
        uhr.eintragen(state, cpu);
        zeichnen();
        gezeigt = 0;
        for (const gui::Gruppe& g : bench::gruppen(app))
            gezeigt += g.positionen.size();
    }
    bench::suchfeld(app)->clear();
    zeichnen();
    cpu_zaehler(state, cpu);
    state.counters["gefunden"] = static_cast<double>(gezeigt);
}
void BM_suche_taste(benchmark::State& s) { suche_taste(s, QStringLiteral("mü"), QStringLiteral("mül"), false); }
void BM_suche_taste_gezeichnet(benchmark::State& s)
{
    suche_taste(s, QStringLiteral("mü"), QStringLiteral("mül"), true);
}
// The first letter typed finds far more positions than the third.
void BM_suche_erste_taste(benchmark::State& s) { suche_taste(s, {}, QStringLiteral("m"), false); }

// The buttons "Alle zuklappen" and "Alle aufklappen" in the view "(Alle Positionen)", every
// group open before the first.
void klappen(benchmark::State& state, bool auf)
{
    App& app = *offen().app;
    QPushButton* aufklappen = bench::im_fenster<QPushButton>(app, "aufklappen");
    QPushButton* zuklappen = bench::im_fenster<QPushButton>(app, "zuklappen");
    const auto klappe = [&](bool a) { (a ? aufklappen : zuklappen)->click(); };
    pruefe(state, app);
    bench::suchfeld(app)->clear();
    ansicht_waehlen(app, ALLE);
    klappe(true);
    zeichnen();
    double cpu = 0;
    for (auto _ : state) {
        if (auf) {
            klappe(false);
            zeichnen();
        }
        const Uhr uhr;
        klappe(auf);
        uhr.eintragen(state, cpu);
        zeichnen();
        if (!auf) {
            klappe(true);
            zeichnen();
        }
    }
    cpu_zaehler(state, cpu);
}
void BM_alle_zuklappen(benchmark::State& s) { klappen(s, false); }
void BM_alle_aufklappen(benchmark::State& s) { klappen(s, true); }

void haendler_wechseln(benchmark::State& state, bool gezeichnet)
{
    double cpu = 0;
    App& app = *offen().app;
    pruefe(state, app);
    bench::suchfeld(app)->clear();
    // The dealer stored first, with about an eighth of the positions.
    const std::int64_t haendler = app.sitzung().haendler_namen().begin()->first;
    std::size_t gezeigt = 0;
    for (auto _ : state) {
        ansicht_waehlen(app, ALLE);
        zeichnen();
        const Uhr uhr;
        ansicht_waehlen(app, haendler);
        if (gezeichnet)
            zeichnen();
        uhr.eintragen(state, cpu);
        zeichnen();
        if (bench::ansicht_von(app) != haendler)
            state.SkipWithError("Die Ansicht hat nicht gewechselt.");
        gezeigt = 0;
        for (const gui::Gruppe& g : bench::gruppen(app))
            gezeigt += g.positionen.size();
    }
    ansicht_waehlen(app, ALLE);
    zeichnen();
    cpu_zaehler(state, cpu);
    state.counters["gezeigt"] = static_cast<double>(gezeigt);
}
// A click on a column header in "(Alle Positionen)": the positions sorted inside their groups
// (ascending, then back to the export order outside the measurement).
void sortieren(benchmark::State& state, int spalte)
{
    double cpu = 0;
    App& app = alle_gezeigt(state);
    // What a click on the header sets; the window sorts on its signal.
    QHeaderView* kopf = bench::tabelle(app)->header();
    for (auto _ : state) {
        const Uhr uhr;
        kopf->setSortIndicator(spalte, Qt::AscendingOrder);
        zeichnen();
        uhr.eintragen(state, cpu);
        kopf->setSortIndicator(-1, Qt::AscendingOrder);
        zeichnen();
    }
    cpu_zaehler(state, cpu);
}
void BM_sortieren_kunde(benchmark::State& s) { sortieren(s, gui::PositionenModell::Kunde); }
void BM_sortieren_auszahlung(benchmark::State& s) { sortieren(s, gui::PositionenModell::Auszahlung); }

void BM_haendler_wechseln(benchmark::State& s) { haendler_wechseln(s, false); }
void BM_haendler_wechseln_gezeichnet(benchmark::State& s) { haendler_wechseln(s, true); }

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bool klappen_messen = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--klappen") {
            klappen_messen = true;
        } else {
            std::cerr << "Aufruf: bench_fenster [--klappen] [Benchmark-Optionen]\n";
            return 2;
        }
    }

    // A fresh application folder: the settlement, and settings under which nothing pops up.
    std::string muster = (fs::temp_directory_path() / "vardelo-bench-fenster-XXXXXX").string();
    if (!mkdtemp(muster.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path ordner = muster;
    setenv("VARDELO_HOME", ordner.c_str(), 1);
    std::ofstream(ordner / "einstellungen.json") << R"({"assistent_erledigt": true, "tipps_beim_start": false})";
    const auto anfang = std::chrono::steady_clock::now();
    abrechnung_anlegen_getrennt(ordner / "provisionen.db");
    std::cerr << fmt::format("Abrechnung mit {} Positionen angelegt ({:.1f} s)\n", POSITIONEN,
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count());

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qt_argc = 1;
    gui::Anwendung anwendung(qt_argc, argv);

    const auto dazu = [](const char* name, void (*funktion)(benchmark::State&), int laeufe) {
        benchmark::RegisterBenchmark(name, funktion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(laeufe);
    };
    dazu("konstruktion", BM_konstruktion, 3);
    dazu("konstruktion_gezeichnet", BM_konstruktion_gezeichnet, 3);
    dazu("tabelle_alle", BM_tabelle_alle, 10);
    dazu("tabelle_alle_gezeichnet", BM_tabelle_alle_gezeichnet, 10);
    dazu("suche_taste", BM_suche_taste, 10);
    dazu("suche_taste_gezeichnet", BM_suche_taste_gezeichnet, 10);
    dazu("suche_erste_taste", BM_suche_erste_taste, 1);
    if (klappen_messen) {
        dazu("alle_zuklappen", BM_alle_zuklappen, 1);
        dazu("alle_aufklappen", BM_alle_aufklappen, 1);
    }
    dazu("sortieren_kunde_gezeichnet", BM_sortieren_kunde, 5);
    dazu("sortieren_auszahlung_gezeichnet", BM_sortieren_auszahlung, 5);
    dazu("haendler_wechseln", BM_haendler_wechseln, 10);
    dazu("haendler_wechseln_gezeichnet", BM_haendler_wechseln_gezeichnet, 10);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (g_offen.root)
        g_offen.schliessen();
    std::error_code fehler;
    fs::remove_all(ordner, fehler);
    return 0;
}
