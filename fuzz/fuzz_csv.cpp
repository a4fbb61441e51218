// CSV statements from arbitrary bytes: decoding, delimiter detection, parsing and the table
// discovery, in memory; then the same bytes through the whole file path.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_gemeinsam.hpp"
#include "vardelo/importer/csv.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/text.hpp"

using namespace vardelo;

namespace {

class Suche : public ZeilenZiel {
public:
    void blatt_beginn(const std::string& name) override { suche_.emplace("fuzz.csv", name); }
    bool zeile(Zeile& zellen) override { return suche_->zeile(zellen); }
    void blatt_ende() override
    {
        std::optional<Tabelle> t = std::move(*suche_).ergebnis();
        if (t && !t->format)
            std::abort();
    }

private:
    std::optional<TabellenSuche> suche_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    const std::string bytes(reinterpret_cast<const char*>(daten), groesse);
    // Decoding always yields well-formed UTF-8.
    const std::string text = _decode(bytes);
    if (!text::ist_utf8(text))
        std::abort();
    fuzz::lesen_erwartet([&] {
        Suche suche;
        csv::lies_bytes(bytes, "fuzz.csv", suche);
    });
    // The whole path once in a while (a file is slower than memory).
    static unsigned zaehler = 0;
    if (++zaehler % 8 == 0) {
        const auto pfad = fuzz::als_datei(daten, groesse, ".csv");
        fuzz::lesen_erwartet([&] { lies_datei(pfad); });
    }
    return 0;
}
