#pragma once
// The dealer's statement as an Excel workbook: one sheet, columns A to N, one row per position,
// an optional heading row and an optional sum row; the order positions are listed in; the rule
// that turns a dealer name and a title into a safe file name.
//
// Nothing here talks to the user.  Failures go to the caller: a workbook that cannot be written
// throws ExportFehler, a stored date that is no ISO date throws UngueltigerWert.

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vardelo/db/positionszeile.hpp"
#include "vardelo/importer/position_felder.hpp"
#include "vardelo/zelle.hpp"

namespace vardelo {

struct Spalte {
    std::string_view ueberschrift;
    double breite;  // in the spreadsheet's character units
    const PositionsFeld* feld;
};

// Columns A to N: the statement fields that have a workbook column, in the fields' order.
inline constexpr auto SPALTEN = [] {
    constexpr std::size_t anzahl = static_cast<std::size_t>(std::count_if(
        POSITIONS_FELDER.begin(), POSITIONS_FELDER.end(),
        [](const PositionsFeld& f) { return f.zelle != Zellart::Keine; }));
    std::array<Spalte, anzahl> spalten{};
    std::size_t i = 0;
    for (const PositionsFeld& f : POSITIONS_FELDER)
        if (f.zelle != Zellart::Keine)
            spalten[i++] = {f.ueberschrift, f.breite, &f};
    return spalten;
}();

// Accounting format for euro amounts: positive; negative with a minus; zero as a dash; text.
inline constexpr std::string_view EURO_FORMAT =
    R"x(_-* #,##0.00\ "€"_-;\-* #,##0.00\ "€"_-;_-* "-"??\ "€"_-;_-@_-)x";

inline constexpr std::string_view DATUM_FORMAT = "DD.MM.YYYY";
inline constexpr std::string_view ZAHL_FORMAT = "0";

// A workbook that could not be written.  The message is German and names the file;
// zugriff_verweigert() is true when the cause is a lack of permission: the target is
// read-only or locked by another program (typically still open in Excel), or its folder
// may not be written.  grund() names a fault of the machine in German ("Das Laufwerk ist
// voll.", "Das Laufwerk ist schreibgeschützt."), empty for every other cause.
class ExportFehler : public std::runtime_error {
public:
    ExportFehler(const std::string& meldung, std::filesystem::path datei, bool zugriff_verweigert,
                 std::string grund = {})
        : std::runtime_error(meldung), datei_(std::move(datei)), zugriff_verweigert_(zugriff_verweigert),
          grund_(std::move(grund))
    {
    }
    const std::filesystem::path& datei() const { return datei_; }
    bool zugriff_verweigert() const { return zugriff_verweigert_; }
    const std::string& grund() const { return grund_; }

private:
    std::filesystem::path datei_;
    bool zugriff_verweigert_;
    std::string grund_;
};

// A new list in export order: ascending by (zeitraum, provisionsart, datum, reihenfolge), texts
// compared by character code; positions that compare equal keep their incoming order.
std::vector<PositionsZeile> sortiert(const std::vector<PositionsZeile>& positionen);
// The same order without copies: pointers into positionen, valid as long as it is.
std::vector<const PositionsZeile*> sortiert_zeiger(const std::vector<PositionsZeile>& positionen);
// Puts pointers into export order in place (stable).
void in_export_ordnung(std::vector<const PositionsZeile*>& zeiger);

// Cell value of the columns Unterhändler, Rufnummer and IMEI/SN: the trimmed text as a whole
// number when it is 1 to 15 digits without a leading zero, otherwise the trimmed text, and no
// value (std::monostate) when nothing is left.  Returns std::monostate, std::int64_t or
// std::string.
Zellwert _zahl_oder_text(std::string_view wert);

// Text that is safe as a Windows file name (without extension): the characters < > : " / \ | ? *
// and control characters become "_", spaces and dots at both ends go, an empty result is
// "Export".
std::string dateiname(std::string_view text);

// A dealer's statement, in groups: with pro_anbieter one group per provider key in ascending
// order of the key ("freenet" before "vodafone"), otherwise one group with the empty key.  Each
// group keeps the incoming order; the pointers are valid as long as positionen is.  The workbook,
// the printed statement and the e-mail draft all take their positions from here.
struct AnbieterGruppe {
    std::string anbieter;  // provider key, empty for the one group without split
    std::vector<const PositionsZeile*> positionen;
};
std::vector<AnbieterGruppe> anbieter_gruppen(const std::vector<PositionsZeile>& positionen, bool pro_anbieter);

// The file name (without extension) of a dealer's export file: "{dealer} - {provider} - {titel}"
// from the non-empty parts, the provider by its display name, through the file name rule.
std::string export_dateiname(const std::string& haendler_name, const std::string& anbieter,
                             const std::string& titel);

struct XlsxOptionen {
    bool kopfzeile = false;              // heading row, frozen below it
    bool summe = true;                   // sum row after the data
    std::string blattname = "Tabelle1";  // cut to 31 characters; empty gives "Tabelle1"
};

// Writes the positions (sorted inside) into one workbook at ziel, creating missing folders and
// replacing an existing file.  The workbook is written next to the target under a temporary
// name and moved over the target only when complete, so a failure never leaves a damaged file
// under the target's name.  Returns ziel.
// Throws ExportFehler when the folder or file cannot be written, UngueltigerWert for a sheet name
// the spreadsheet does not accept or a stored date that is no ISO date.
std::filesystem::path schreibe_xlsx(const std::filesystem::path& ziel,
                                    const std::vector<PositionsZeile>& positionen,
                                    const XlsxOptionen& optionen = {});

struct ExportOptionen {
    bool pro_anbieter = true;  // one workbook per provider
    bool kopfzeile = false;
    bool summe = true;
};

// Writes one dealer's positions into ordner: one workbook, or one per provider in ascending
// order of the provider key, named "{dealer} - {provider} - {titel}.xlsx" from the non-empty
// parts.  Returns the paths in the order written; an empty list writes nothing.  Workbooks
// written before a failure remain; the failure is thrown as by schreibe_xlsx.
std::vector<std::filesystem::path> exportiere_haendler(const std::filesystem::path& ordner,
                                                       const std::string& haendler_name,
                                                       const std::vector<PositionsZeile>& positionen,
                                                       const std::string& titel,
                                                       const ExportOptionen& optionen = {});

} // namespace vardelo
