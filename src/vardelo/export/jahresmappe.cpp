// The year overview's workbook with libxlsxwriter (see jahresmappe.hpp).

#include "vardelo/export/jahresmappe.hpp"

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <xlsxwriter.h>

#include "vardelo/export/ersetzen.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/export/mappe_format.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"

namespace vardelo {

namespace fs = std::filesystem;

namespace {

// Column 0 holds the row's label and columns 1 to 12 the months, so the year's value stands in
// column 13.
constexpr lxw_col_t JAHR_SPALTE = 13;

// libxlsxwriter's folder of the parts, in the narrow code page it opens it with.
std::string temp_ordner()
{
    std::error_code fehler;
    const fs::path ordner = fs::temp_directory_path(fehler);
    // With an error code temp_directory_path reports a failure instead of throwing; the export
    // then goes on with the current directory.
    if (fehler)
        return ".";
    return plattform::schmaler_pfad(ordner);
}

// Deleter for a workbook that is dropped before it is closed, say because a cell could not be
// written: it frees the memory without writing the file.
struct Freigabe {
    void operator()(lxw_workbook* w) const { lxw_workbook_free(w); }
};

// One workbook from opening to closing. Sheets and cells are gathered first and the file is put
// together by schliessen, which must be the last call: it gives the workbook away, and its sheets
// and formats are gone with it. An error code from the library becomes an ExportFehler.
class Mappe {
public:
    // datei is the path that gets written, ziel the one that error messages name. The formats are
    // made once here and shared by the cells, a plain and a bold one for each kind of value.
    Mappe(const fs::path& datei, const fs::path& ziel) : ziel_(ziel), tmp_(temp_ordner())
    {
        lxw_workbook_options o{};
        o.tmpdir = tmp_.data();
        w_.reset(workbook_new_opt(utf8_aus_pfad(datei).c_str(), &o));
        if (!w_)
            throw std::bad_alloc();
        text_ = format(false, "");
        fett_ = format(true, "");
        euro_ = format(false, EURO_FORMAT);
        fett_euro_ = format(true, EURO_FORMAT);
        zahl_ = format(false, "0");
        fett_zahl_ = format(true, "0");
        quote_ = format(false, "0.0%");
        fett_quote_ = format(true, "0.0%");
    }

    lxw_worksheet* blatt(const char* name)
    {
        lxw_worksheet* b = workbook_add_worksheet(w_.get(), name);
        if (!b)
            fehler(LXW_ERROR_MEMORY_MALLOC_FAILED);
        pruefe(worksheet_set_column(b, 0, 0, 30, nullptr));
        pruefe(worksheet_set_column(b, 1, JAHR_SPALTE, 12, nullptr));
        return b;
    }

    void text(lxw_worksheet* b, lxw_row_t z, lxw_col_t s, const std::string& t, bool fett = false)
    {
        pruefe(worksheet_write_string(b, z, s, t.c_str(), fett ? fett_ : text_));
    }

    // A value of that kind; none leaves the cell empty.
    void wert(lxw_worksheet* b, lxw_row_t z, lxw_col_t s, Wertart art, std::optional<double> w, bool fett)
    {
        if (!w)
            return;
        lxw_format* f = nullptr;
        double zahl = *w;
        switch (art) {
        case Wertart::Geld:
            f = fett ? fett_euro_ : euro_;
            // Money arrives in cents and is stored in euros, so 123450 becomes 1234.5; counts and
            // rates are written as they come.
            zahl = to_euro(static_cast<Cent>(*w));
            break;
        case Wertart::Anzahl:
            f = fett ? fett_zahl_ : zahl_;
            break;
        case Wertart::Quote:
            f = fett ? fett_quote_ : quote_;
            break;
        }
        pruefe(worksheet_write_number(b, z, s, zahl, f));
    }

    void kopf(lxw_worksheet* b, lxw_row_t z, const std::string& titel)
    {
        text(b, z, 0, titel, true);
        for (lxw_col_t m = 0; m < 12; ++m)
            text(b, z, m + 1, monatsnamen()[m], true);
        text(b, z, JAHR_SPALTE, "Jahr", true);
    }

    void schliessen()
    {
        errno = 0;
        // workbook_close frees the workbook even when it fails, so ownership is released first;
        // otherwise the deleter would free it a second time.
        const lxw_error e = workbook_close(w_.release());
        if (e != LXW_NO_ERROR)
            fehler(e);
    }

private:
    lxw_format* format(bool fett, std::string_view zahlformat)
    {
        return mappe::neues_format(w_.get(), fett, zahlformat);
    }
    void pruefe(lxw_error e) const
    {
        if (e != LXW_NO_ERROR)
            fehler(e);
    }
    [[noreturn]] void fehler(lxw_error e) const
    {
        throw ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden ({}).", utf8_aus_pfad(ziel_),
                                       lxw_strerror(e)),
                           ziel_, false);
    }

    fs::path ziel_;
    std::string tmp_;
    std::unique_ptr<lxw_workbook, Freigabe> w_;
    lxw_format *text_, *fett_, *euro_, *fett_euro_, *zahl_, *fett_zahl_, *quote_, *fett_quote_;
};

// The number for one cell, or none when the cell has no data, which wert leaves blank rather than
// showing a zero. A rate comes from the cell's own storno_quote, the other measures from
// kennzahl_wert.
std::optional<double> zellwert(const JahresZelle& z, const KennzahlInfo& k)
{
    if (z.leer())
        return std::nullopt;
    if (k.art == Wertart::Quote)
        return z.storno_quote();
    return static_cast<double>(kennzahl_wert(z, k.kennzahl));
}

void schreiben(const fs::path& datei, const fs::path& ziel, const Jahresuebersicht& u)
{
    // libxlsxwriter prints numbers with printf, which follows LC_NUMERIC.
    const plattform::ZahlenWieInC zahlen;
    // The locale guard above is declared before the workbook and lasts until the function ends, so
    // it still holds in schliessen, where the cell numbers are turned into text.
    Mappe m(datei, ziel);
    lxw_worksheet* h = m.blatt("Händler");
    lxw_row_t z = 0;
    m.text(h, z++, 0, fmt::format("Jahresübersicht {}", u.jahr), true);
    if (!u.ohne_monat.empty()) {
        std::string titel;
        for (const std::string& t : u.ohne_monat)
            titel += titel.empty() ? t : ", " + t;
        m.text(h, z++, 0, "Nicht enthalten (ohne Leistungszeitraum und Monat im Titel): " + titel);
    }
    ++z;
    // One block per measure: heading, dealers, sum row, then a blank row. Without the note above
    // and with three dealers the heading is in row 2 (counted from 0), the dealers in 3 to 5, the
    // sum in 6 and the next heading in 8.
    for (const KennzahlInfo& k : kennzahlen()) {
        m.kopf(h, z++, k.name);
        for (const JahresHaendler& hd : u.haendler) {
            m.text(h, z, 0, hd.name);
            for (std::size_t i = 0; i < 12; ++i)
                m.wert(h, z, static_cast<lxw_col_t>(i + 1), k.art, zellwert(hd.monate[i], k), false);
            m.wert(h, z, JAHR_SPALTE, k.art, zellwert(hd.summe(), k), true);
            ++z;
        }
        m.text(h, z, 0, "Summe", true);
        // The month is summed over the dealers first and the measure taken from that sum, so a
        // rate here is the rate of the whole, not a sum of the dealers' rates.
        for (std::size_t i = 0; i < 12; ++i)
            m.wert(h, z, static_cast<lxw_col_t>(i + 1), k.art, zellwert(u.monat_summe(i), k), true);
        m.wert(h, z, JAHR_SPALTE, k.art, zellwert(u.summe(), k), true);
        z += 2;
    }

    lxw_worksheet* g = m.blatt("Marge");
    z = 0;
    m.text(g, z++, 0, fmt::format("Eigene Marge {}", u.jahr), true);
    ++z;
    m.kopf(g, z++, "");
    const JahresMonat jahr = u.jahr_summe();
    for (const MargenInfo& info : margenzeilen()) {
        m.text(g, z, 0, info.name, info.zeile == MargenZeile::Marge);
        // A month without a settlement stays blank. The year's column has no such check and shows
        // a number even when no month has data.
        for (std::size_t i = 0; i < 12; ++i)
            if (!u.monate[i].abrechnungen.empty())
                m.wert(g, z, static_cast<lxw_col_t>(i + 1), info.art,
                       static_cast<double>(margen_wert(u.monate[i], info.zeile)), info.zeile == MargenZeile::Marge);
        m.wert(g, z, JAHR_SPALTE, info.art, static_cast<double>(margen_wert(jahr, info.zeile)), true);
        ++z;
    }
    m.text(g, z, 0, "Abrechnungen");
    for (std::size_t i = 0; i < 12; ++i) {
        std::string titel;
        for (const std::string& t : u.monate[i].abrechnungen)
            titel += titel.empty() ? t : ", " + t;
        if (!titel.empty())
            m.text(g, z, static_cast<lxw_col_t>(i + 1), titel);
    }
    m.schliessen();
}

} // namespace

void schreibe_jahresuebersicht_xlsx(const fs::path& ziel, const Jahresuebersicht& u)
{
    // The workbook is built at the temporary path, while ziel is passed along for the messages. An
    // exception in schreiben leaves the lambda before its file is complete.
    export_datei::ersetze_vollstaendig(ziel, [&](const fs::path& temp) { schreiben(temp, ziel, u); });
}

} // namespace vardelo
