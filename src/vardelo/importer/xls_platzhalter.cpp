// Legacy Excel workbooks are not read by this edition.

#include "vardelo/importer/lesen.hpp"

namespace vardelo {

void _lies_xls(const std::filesystem::path&, ZeilenZiel&)
{
    throw ImportFehler("Dateityp .xls wird in dieser Ausgabe noch nicht unterstützt.");
}

} // namespace vardelo
