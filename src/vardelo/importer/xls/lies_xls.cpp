// Opening a legacy Excel workbook: the file, its compound structure and workbook stream, then
// the sheets one after the other.

#include <algorithm>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "vardelo/importer/xls.hpp"
#include "vardelo/importer/xls/dateiabbild.hpp"
#include "vardelo/importer/xls/mappe.hpp"
#include "vardelo/importer/xls/verbunddatei.hpp"
#include "vardelo/pfad.hpp"

namespace vardelo {

namespace {

// Larger files are no statements; the whole file is mapped or held in memory while it is read.
constexpr std::uintmax_t HOECHSTE_GROESSE = 1u << 30;

// A file named .xls that is no compound file: say what it seems to be.
std::string fremdes_format(std::span<const std::uint8_t> bytes, const std::string& name)
{
    const std::string_view anfang(reinterpret_cast<const char*>(bytes.data()),
                                  std::min<std::size_t>(bytes.size(), 512));
    if (anfang.starts_with("PK\x03\x04"))
        return fmt::format("Die Datei „{}“ ist keine Excel-97-2003-Arbeitsmappe, sondern eine "
                           "Arbeitsmappe im neueren Format. Bitte die Endung der Datei in .xlsx "
                           "ändern und erneut einlesen.",
                           name);
    // Workbooks older than Excel 5.0 start with a bare BOF record: 0x09, then 0x00, 0x02 or 0x04
    // for BIFF2, BIFF3 and BIFF4. The later BOF, 0x09 0x08, does not match.
    if (bytes.size() >= 2 && bytes[1] <= 0x04 && (bytes[1] % 2 == 0) && bytes[0] == 0x09)
        return fmt::format("Die Datei „{}“ ist im Format einer Excel-Version vor Excel 5.0 "
                           "gespeichert und kann nicht gelesen werden. Bitte die Datei in Excel "
                           "als Arbeitsmappe (.xlsx) speichern und erneut einlesen.",
                           name);
    // This test is loose, as one '<' anywhere in the first 512 bytes is enough. It comes after the
    // two binary formats, whose bytes could contain that character by chance.
    if (anfang.find('<') != std::string_view::npos)
        return fmt::format("Die Datei „{}“ ist keine Excel-Arbeitsmappe, sondern eine Web- oder "
                           "XML-Seite mit der Endung .xls. Bitte die Datei in Excel als "
                           "Arbeitsmappe (.xlsx) speichern und erneut einlesen.",
                           name);
    return fmt::format("Die Datei „{}“ ist keine Excel-Arbeitsmappe (.xls).", name);
}

} // namespace

void _lies_xls(const std::filesystem::path& pfad, ZeilenZiel& ziel)
{
    const std::string name = utf8_aus_pfad(pfad.filename());
    // The objects from here to mappe refer to each other's bytes, so they are declared in this
    // order: destruction runs backwards and the bytes outlive what looks into them.
    const xls::Dateiabbild datei(pfad, name, HOECHSTE_GROESSE);
    const std::span<const std::uint8_t> bytes = datei.bytes();
    try {
        if (!xls::hat_verbund_signatur(bytes))
            throw LeseFehler(fremdes_format(bytes, name));
        const xls::Verbunddatei verbund(bytes);
        // Excel 97 and later name the stream "Workbook", Excel 5/95 "Book".
        const std::optional<xls::Strom> strom = [&verbund]() {
            if (auto gefunden = verbund.strom(u"Workbook"))
                return gefunden;
            return verbund.strom(u"Book");
        }();
        if (!strom)
            throw LeseFehler(fmt::format("Die Datei „{}“ enthält keine Excel-Arbeitsmappe.", name));
        const auto arbeitsmappe = strom->bytes();
        const xls::Mappe mappe = xls::mappe_lesen(arbeitsmappe);
        // All sheets draw on this one budget by reference: a stream of 1,000,000 bytes allows
        // 2,000,000 bytes of records in total, enough to walk every sheet twice as long as sheets
        // do not overlap.
        std::size_t budget = 2 * arbeitsmappe.size();
        for (const xls::Blattverweis& blatt : mappe.blaetter) {
            // Rows reach ziel while the sheet is being read. When blatt_lesen throws, ziel has
            // already been told of this sheet, may hold some of its rows, and gets no blatt_ende.
            ziel.blatt_beginn(blatt.name);
            xls::blatt_lesen(mappe, arbeitsmappe, blatt, name, budget, ziel);
            ziel.blatt_ende();
        }
    } catch (const xls::Beschaedigt& e) {
        throw LeseFehler(fmt::format("Die Datei „{}“ ist beschädigt und kann nicht gelesen werden "
                                    "({}).",
                                    name, e.what()));
    } catch (const xls::NichtLesbar& e) {
        // The message continues the sentence with its verb ("ist ...", "verwendet ..."), so it
        // directly follows the file name, whereas Beschaedigt supplies a reason for the brackets.
        throw LeseFehler(fmt::format("Die Datei „{}“ {}", name, e.what()));
    }
}

std::vector<Blatt> lies_xls_blaetter(const std::filesystem::path& pfad)
{
    BlattSammler sammler;
    _lies_xls(pfad, sammler);
    // blaetter is a member and not a local variable, so without std::move the return would copy
    // all the sheets.
    return std::move(sammler.blaetter);
}

} // namespace vardelo
