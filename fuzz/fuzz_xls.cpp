// Legacy Excel workbooks from arbitrary bytes through the whole file path: compound file,
// BIFF records, sheets, table discovery; and the sheet collector that keeps every row.
#include <cstdint>

#include "fuzz_gemeinsam.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/importer/xls.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    const auto pfad = fuzz::als_datei(daten, groesse, ".xls");
    fuzz::lesen_erwartet([&] { vardelo::lies_datei(pfad); });
    return 0;
}
