// One dealer workbook with libxlsxwriter.

#include "vardelo/export/export.hpp"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <xlsxwriter.h>

#include "vardelo/export/ersetzen.hpp"
#include "vardelo/export/mappe_format.hpp"
#include "vardelo/text.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/money.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"
#include "vardelo/systemfehler.hpp"

namespace vardelo {

namespace fs = std::filesystem;

namespace {

constexpr const char* STANDARD_BLATT = "Tabelle1";
constexpr std::size_t MAX_BLATTNAME = 31;    // characters of a sheet name
constexpr std::size_t MAX_ZELLTEXT = 32767;  // characters of a text cell

// The payout's column (A = 0), which the sum row adds up, and the one before it for the word.
constexpr lxw_col_t SPALTE_BETRAG = [] {
    lxw_col_t spalte = 0;
    while (SPALTEN[spalte].feld->zelle != Zellart::Euro)
        ++spalte;
    return spalte;
}();
constexpr lxw_col_t SPALTE_NAME_SUMME = SPALTE_BETRAG - 1;

struct WorkbookFreigabe {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

struct Formate {
    lxw_format* text;
    lxw_format* datum;
    lxw_format* zahl;
    lxw_format* euro;
    lxw_format* fett;
    lxw_format* fett_euro;
};

using mappe::neues_format;

// "2024-03-05" to a date; anything else is an error of the stored data.
Datum lies_iso_datum(const std::string& text)
{
    const auto ziffern = [&](std::size_t von, std::size_t anzahl) {
        int wert = 0;
        for (std::size_t i = von; i < von + anzahl; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            wert = wert * 10 + (text[i] - '0');
        }
        return wert;
    };
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        const Datum datum{ziffern(0, 4), ziffern(5, 2), ziffern(8, 2)};
        if (datum.jahr >= 0 && datum.monat >= 0 && datum.tag >= 0
            && datum_gueltig(datum.jahr, datum.monat, datum.tag))
            return datum;
    }
    throw UngueltigerWert(fmt::format("Ungültiges Datum: '{}'", text));
}

// Does "_xHHHH_" begin at text[i]?  The spreadsheet reads such a run as the character of that
// number (libxlsxwriter writes a carriage return so), wherever it stands in a text.
bool ist_zeichen_code(std::string_view text, std::size_t i)
{
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_')
        return false;
    for (std::size_t k = i + 2; k < i + 6; ++k)
        if (!std::isxdigit(static_cast<unsigned char>(text[k])))
            return false;
    return true;
}

// What a text cell is given: text XML can hold (text::xml_tauglich: a NUL or U+FFFE becomes
// U+FFFD, the rest stays), a literal "_xHHHH_" kept as that text by escaping its underscore as
// "_x005F_", as the spreadsheet itself does, and at most MAX_ZELLTEXT characters counted with
// those escapes.
std::string zelltext(std::string_view roh)
{
    const std::string text = text::xml_tauglich(roh);
    std::string aus;
    aus.reserve(text.size());
    std::size_t zeichen = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
            ++n;
        const bool code = ist_zeichen_code(text, i);
        const std::size_t kosten = code ? 7 : 1;
        if (zeichen + kosten > MAX_ZELLTEXT)
            break;
        if (code)
            aus += "_x005F_";
        else
            aus.append(text, i, n);
        zeichen += kosten;
        i += n;
    }
    return aus;
}

// Sum of the payouts for the sum cell's stored result; exact in cents unless the total leaves
// the 64-bit range, where the floating-point sum is as good as the spreadsheet's own.
double euro_summe(const std::vector<PositionsZeile>& positionen)
{
    Cent summe = 0;
    for (const auto& position : positionen) {
        const Cent b = position.betrag;
        if ((b > 0 && summe > std::numeric_limits<Cent>::max() - b)
            || (b < 0 && summe < std::numeric_limits<Cent>::min() - b)) {
            double naeherung = 0;
            for (const auto& p : positionen)
                naeherung += to_euro(p.betrag);
            return naeherung;
        }
        summe += b;
    }
    return to_euro(summe);
}

// The sheet being filled.  Every libxlsxwriter failure becomes an ExportFehler naming the target.
class Blatt {
public:
    Blatt(lxw_worksheet* blatt, const fs::path& ziel) : blatt_(blatt), ziel_(ziel) {}

    void pruefe(lxw_error fehler) const
    {
        if (fehler == LXW_NO_ERROR)
            return;
        const std::string name = utf8_aus_pfad(ziel_);
        if (fehler == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
            throw ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden: mehr Zeilen, "
                                           "als ein Tabellenblatt fasst.",
                                           name),
                               ziel_, false);
        throw ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden ({}).", name,
                                       lxw_strerror(fehler)),
                           ziel_, false);
    }

    void leer(lxw_row_t zeile, lxw_col_t spalte, lxw_format* format)
    {
        pruefe(worksheet_write_blank(blatt_, zeile, spalte, format));
    }

    // A text cell.  Never a formula, whatever the text begins with; malformed UTF-8 or a character
    // XML cannot hold would make the file unreadable, a NUL would end the C string there, and an
    // overlong text would be refused, so all are mended first (zelltext).
    void text(lxw_row_t zeile, lxw_col_t spalte, std::string_view text, lxw_format* format)
    {
        if (text.empty())
            return leer(zeile, spalte, format);
        const std::string inhalt = zelltext(text);
        pruefe(worksheet_write_string(blatt_, zeile, spalte, inhalt.c_str(), format));
    }

    void zahl(lxw_row_t zeile, lxw_col_t spalte, double wert, lxw_format* format)
    {
        pruefe(worksheet_write_number(blatt_, zeile, spalte, wert, format));
    }

    void zahl_oder_text(lxw_row_t zeile, lxw_col_t spalte, std::string_view wert, lxw_format* format)
    {
        const Zellwert zelle = _zahl_oder_text(wert);
        if (const auto* zahl_wert = std::get_if<std::int64_t>(&zelle))
            zahl(zeile, spalte, static_cast<double>(*zahl_wert), format);
        else if (const auto* text_wert = std::get_if<std::string>(&zelle))
            text(zeile, spalte, *text_wert, format);
        else
            leer(zeile, spalte, format);
    }

    void datum(lxw_row_t zeile, lxw_col_t spalte, const std::string& iso, lxw_format* format)
    {
        if (iso.empty())
            return leer(zeile, spalte, format);
        const Datum d = lies_iso_datum(iso);
        // The spreadsheet's calendar begins in 1900; an earlier date keeps its text.
        if (d.jahr < 1900)
            return text(zeile, spalte, iso, format);
        lxw_datetime wert{d.jahr, d.monat, d.tag, 0, 0, 0.0};
        pruefe(worksheet_write_datetime(blatt_, zeile, spalte, &wert, format));
    }

    void formel(lxw_row_t zeile, lxw_col_t spalte, const std::string& formel, double ergebnis, lxw_format* format)
    {
        pruefe(worksheet_write_formula_num(blatt_, zeile, spalte, formel.c_str(), format, ergebnis));
    }

    lxw_worksheet* roh() const { return blatt_; }

private:
    lxw_worksheet* blatt_;
    const fs::path& ziel_;
};

std::string gekuerzter_blattname(const std::string& blattname)
{
    const std::string name = text::erste_zeichen(text::xml_tauglich(blattname), MAX_BLATTNAME);
    return name.empty() ? STANDARD_BLATT : name;
}

lxw_worksheet* neues_blatt(lxw_workbook* workbook, const std::string& name)
{
    switch (workbook_validate_sheet_name(workbook, name.c_str())) {
    case LXW_NO_ERROR:
        break;
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
        throw UngueltigerWert(fmt::format("Ungültiger Blattname „{}“: die Zeichen [ ] : * ? / \\ und ein "
                                          "Apostroph am Anfang oder Ende sind nicht erlaubt.",
                                          name));
    default:
        throw UngueltigerWert(fmt::format("Ungültiger Blattname „{}“.", name));
    }
    lxw_worksheet* blatt = workbook_add_worksheet(workbook, name.c_str());
    if (!blatt)
        throw std::bad_alloc();
    return blatt;
}

// libxlsxwriter keeps the workbook's parts in temporary files until it packs them.  It opens
// that folder with the C library's narrow functions, which on Windows take the ANSI code page.
std::string temp_ordner()
{
    std::error_code fehler;
    const fs::path ordner = fs::temp_directory_path(fehler);
    if (fehler)
        return ".";
    return plattform::schmaler_pfad(ordner);
}

void schreibe_workbook(const fs::path& datei, const fs::path& ziel, const std::vector<PositionsZeile>& positionen,
                       const XlsxOptionen& optionen)
{
    // libxlsxwriter prints numbers (values, widths, margins) with the C library's printf, which
    // follows LC_NUMERIC: under a German locale 12.34 would be stored as "12,34" and the
    // workbook damaged.
    const plattform::ZahlenWieInC zahlen;
    std::string tmpdir = temp_ordner();
    lxw_workbook_options einstellungen{};
    einstellungen.tmpdir = tmpdir.data();
    // Rows are written once and in order, so each goes straight to the temporary sheet file
    // with its texts inline: no table of shared texts to search and keep, a third less time.
    einstellungen.constant_memory = LXW_TRUE;
    std::unique_ptr<lxw_workbook, WorkbookFreigabe> workbook(
        workbook_new_opt(utf8_aus_pfad(datei).c_str(), &einstellungen));
    if (!workbook)
        throw std::bad_alloc();

    const Formate f{
        neues_format(workbook.get(), false, ""),
        neues_format(workbook.get(), false, DATUM_FORMAT),
        neues_format(workbook.get(), false, ZAHL_FORMAT),
        neues_format(workbook.get(), false, EURO_FORMAT),
        neues_format(workbook.get(), true, ""),
        neues_format(workbook.get(), true, EURO_FORMAT),
    };
    Blatt blatt(neues_blatt(workbook.get(), gekuerzter_blattname(optionen.blattname)), ziel);

    lxw_row_t zeile = 0;
    if (optionen.kopfzeile) {
        for (lxw_col_t spalte = 0; spalte < SPALTEN.size(); ++spalte)
            blatt.text(zeile, spalte, SPALTEN[spalte].ueberschrift, f.fett);
        worksheet_freeze_panes(blatt.roh(), 1, 0);
        ++zeile;
    }

    const lxw_row_t erste = zeile;
    for (const PositionsZeile* zeiger : sortiert_zeiger(positionen)) {
        const PositionsZeile& p = *zeiger;
        for (lxw_col_t spalte = 0; spalte < SPALTEN.size(); ++spalte) {
            const PositionsFeld& feld = *SPALTEN[spalte].feld;
            switch (feld.zelle) {
            case Zellart::Keine:
                break;
            case Zellart::Text:
                blatt.text(zeile, spalte, p.*feld.gespeichert, f.text);
                break;
            case Zellart::ZahlOderText:
                blatt.zahl_oder_text(zeile, spalte, p.*feld.gespeichert, f.text);
                break;
            case Zellart::Nummer:
                blatt.zahl_oder_text(zeile, spalte, p.*feld.gespeichert, f.zahl);
                break;
            case Zellart::Datum:
                blatt.datum(zeile, spalte, p.*feld.gespeichert, f.datum);
                break;
            case Zellart::Euro:
                blatt.zahl(zeile, spalte, to_euro(p.betrag), f.euro);
                break;
            }
        }
        ++zeile;
    }

    if (optionen.summe && !positionen.empty()) {
        const lxw_row_t summe = zeile + 1;  // one empty row between data and sum
        blatt.text(summe, SPALTE_NAME_SUMME, "Summe", f.fett);
        // The result is stored with the formula: viewers that do not recalculate show it as is.
        const char buchstabe = static_cast<char>('A' + SPALTE_BETRAG);
        blatt.formel(summe, SPALTE_BETRAG, fmt::format("=SUM({0}{1}:{0}{2})", buchstabe, erste + 1, zeile),
                     euro_summe(positionen), f.fett_euro);
    }

    for (lxw_col_t spalte = 0; spalte < SPALTEN.size(); ++spalte)
        blatt.pruefe(worksheet_set_column(blatt.roh(), spalte, spalte, SPALTEN[spalte].breite, nullptr));
    worksheet_set_landscape(blatt.roh());
    worksheet_fit_to_pages(blatt.roh(), 1, 0);

    // workbook_close frees the workbook whatever happens.
    errno = 0;
    const lxw_error fehler = workbook_close(workbook.release());
    const int fehlernummer = errno;
    if (fehler != LXW_NO_ERROR) {
        const std::error_code ursache(fehlernummer, std::generic_category());
        // A full disk or a write-protected medium is named as such, whichever step of packing
        // the workbook it stopped.
        if (const std::optional<std::string> grund = systemfehler_grund(ursache))
            throw ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden: {}", utf8_aus_pfad(ziel),
                                           *grund),
                               ziel, false, *grund);
        const bool datei_fehler = fehler == LXW_ERROR_CREATING_XLSX_FILE && fehlernummer != 0;
        throw ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden ({}).", utf8_aus_pfad(ziel),
                                       datei_fehler ? ursache.message() : std::string(lxw_strerror(fehler))),
                           ziel, datei_fehler && export_datei::ist_zugriffsfehler(ursache));
    }
}

} // namespace

fs::path schreibe_xlsx(const fs::path& ziel, const std::vector<PositionsZeile>& positionen,
                       const XlsxOptionen& optionen)
{
    export_datei::ersetze_vollstaendig(
        ziel, [&](const fs::path& temp) { schreibe_workbook(temp, ziel, positionen, optionen); });
    return ziel;
}

} // namespace vardelo
