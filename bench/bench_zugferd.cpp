// The ZUGFeRD PDF of a Gutschrift: zugferd_pdf on the PDF/A-1b as issuing stores it, with the
// EN 16931 example invoice (34 kB), for a Gutschrift of one page (30 positions) and of many
// (2,000 positions).  The drawing itself is not measured (bench_gutschrift_pdf does).
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_zugferd
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vardelo/export/gutschrift.hpp"
#include "vardelo/export/zugferd.hpp"
#include "vardelo/gui/druck/gutschrift_druck.hpp"

using namespace vardelo;

namespace {

// Makes the input PDF from invented positions. Every third one, starting with i = 0, is a vodafone
// "Neuvertrag" and the others are freenet, so 30 positions split into 10 and 20.
std::string gutschrift_pdf(int positionen)
{
    std::vector<PositionsZeile> liste;
    for (int i = 0; i < positionen; ++i) {
        PositionsZeile p;
        p.reihenfolge = i;
        p.anbieter = i % 3 == 0 ? "vodafone" : "freenet";
        p.zeitraum = "2026.12";
        p.provisionsart = i % 3 == 0 ? "Neuvertrag" : "Aktivierung";
        p.datum = "2026-12-15";
        p.vorname = "Jürgen";
        p.name = "Kunde-" + std::to_string(i);
        p.rufnummer = "0171" + std::to_string(5550000 + i);
        // Amounts cycle through seven values: i = 6 gives 1006, i = 7 gives 1000 again.
        p.betrag = 1000 + i % 7;
        liste.push_back(p);
    }
    GutschriftAngaben a;
    a.nummer = "GS-2027-0001";
    a.datum = "2027-01-03";
    a.leistung_von = "2026-12-01";
    a.leistung_bis = "2026-12-31";
    a.titel = "Dezember 2026";
    a.aussteller.name = "Handy-Eck GmbH";
    a.aussteller.strasse = "Marktplatz 3";
    a.aussteller.plz = "99084";
    a.aussteller.ort = "Erfurt";
    a.aussteller.steuernummer = "151/815/08156";
    a.leistender.name = "Müller & Söhne";
    a.leistender.strasse = "Bahnhofstraße 7";
    a.leistender.plz = "12345";
    a.leistender.ort = "Musterstadt";
    a.leistender.steuernummer = "123/456/78901";
    // The namespace is needed: this function has the same name as the one that draws the document.
    return gui::gutschrift_pdf(gutschrift_bauen(a, liste));
}

std::string beispiel_xml()
{
    // VARDELO_QUELLEN has to be a string literal, as it is joined with the path at compile time.
    // If the file can't be opened, the function returns an empty string.
    std::ifstream ein(VARDELO_QUELLEN "/tests/erechnung/beispiele/en16931-beispiel.xml", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
}

void zugferd(benchmark::State& state)
{
    // The PDF and the XML are made before the loop, so only zugferd_pdf is timed. The argument of
    // the run is the number of positions.
    const std::string pdf = gutschrift_pdf(static_cast<int>(state.range(0)));
    const std::string xml = beispiel_xml();
    for (auto _ : state)
        benchmark::DoNotOptimize(zugferd_pdf(pdf, xml));
    // The size of the PDF going in, not of the result, in units of 1024 bytes.
    state.counters["pdf_kB"] = static_cast<double>(pdf.size()) / 1024;
}
BENCHMARK(zugferd)->Arg(30)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the benchmarks run, since Qt needs it to draw text. It also takes Qt's own
    // options out of argv before the benchmark library reads the rest.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
