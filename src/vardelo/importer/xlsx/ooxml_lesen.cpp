// Office Open XML workbooks (.xlsx, .xlsm): every worksheet in workbook order, streamed row by
// row.  Formula cells give their stored values; dates are recognised by the cell's number
// format.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "vardelo/importer/xlsx/arbeitsmappe.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/text.hpp"
#include "vardelo/importer/xlsx/xml_scanner.hpp"
#include "vardelo/importer/xlsx/zip_archiv.hpp"

namespace vardelo {

namespace {

constexpr std::size_t MAX_ZEILE = 1048576;  // rows and columns of the largest sheet
constexpr std::size_t MAX_SPALTE = 16384;
constexpr std::size_t MAX_AUFFUELLEN = 1024;  // columns rows are filled up to at most
constexpr std::size_t MAX_ZEILENTEXT = 16u << 20;  // bytes of text in the cells of one row

std::string_view ascii_trimmen(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// "1234" → whole number, "12.5" / "1E3" → floating-point; nullopt when it is no number.
std::optional<Zellwert> zahl_lesen(std::string_view s)
{
    s = ascii_trimmen(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    if (s.find_first_of(".eE") == std::string_view::npos) {
        std::int64_t n = 0;
        const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (fehler == std::errc() && ende == s.data() + s.size())
            return Zellwert(n);
        if (fehler != std::errc::result_out_of_range)
            return std::nullopt;
    }
    double x = 0;
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), x);
    if (fehler != std::errc() || ende != s.data() + s.size() || !std::isfinite(x))
        return std::nullopt;
    return Zellwert(x);
}

// A date-formatted number as the spreadsheet shows it: below 1 a time of day, else a date with
// time, to the millisecond as the spreadsheet keeps it (the stored digits carry no more: a
// day number of five digits leaves about a microsecond of noise in the fraction).  In the 1900
// system the days before 1 March 1900 are shifted by the spreadsheet's phantom 29 February.
// Numbers outside the calendar stay numbers.
Zellwert als_datum(double x, bool datum1904)
{
    if (!(x >= 0) || x > 4.0e6)
        return x;
    double tag = std::floor(x);
    std::int64_t ms = std::llround((x - tag) * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        tag += 1;
    }
    Uhrzeit zeit;
    zeit.stunde = static_cast<int>(ms / 3600000);
    zeit.minute = static_cast<int>(ms / 60000 % 60);
    zeit.sekunde = static_cast<int>(ms / 1000 % 60);
    zeit.mikrosekunde = static_cast<int>(ms % 1000) * 1000;
    if (tag == 0 && x < 1)
        return zeit;
    if (!datum1904 && x > 0 && x < 60)
        tag += 1;
    auto dz = datumzeit_aus_seriennummer(tag, datum1904);
    if (!dz)
        return x;
    dz->zeit = zeit;
    return *dz;
}

// ISO 8601 texts of t="d" cells: a date, a date with time, or a time of day.
std::optional<Zellwert> iso_lesen(std::string_view s)
{
    s = ascii_trimmen(s);
    auto zahl = [&](std::size_t i, std::size_t n, int& wert) {
        if (i + n > s.size())
            return false;
        wert = 0;
        for (std::size_t k = i; k < i + n; ++k) {
            if (s[k] < '0' || s[k] > '9')
                return false;
            wert = wert * 10 + (s[k] - '0');
        }
        return true;
    };
    auto zeit = [&](std::size_t i, Uhrzeit& z) {
        if (!zahl(i, 2, z.stunde) || i + 2 >= s.size() || s[i + 2] != ':' ||
            !zahl(i + 3, 2, z.minute))
            return false;
        std::size_t k = i + 5;
        if (k < s.size() && s[k] == ':') {
            if (!zahl(k + 1, 2, z.sekunde))
                return false;
            k += 3;
            if (k < s.size() && s[k] == '.') {
                int stellen = 0, mikro = 0;
                ++k;
                while (k < s.size() && s[k] >= '0' && s[k] <= '9') {
                    if (stellen < 6) {
                        mikro = mikro * 10 + (s[k] - '0');
                        ++stellen;
                    }
                    ++k;
                }
                for (; stellen < 6; ++stellen)
                    mikro *= 10;
                z.mikrosekunde = mikro;
            }
        }
        if (k < s.size() && s[k] == 'Z')
            ++k;
        return k == s.size() && z.stunde < 24 && z.minute < 60 && z.sekunde < 60;
    };
    Uhrzeit z;
    if (s.size() >= 5 && s[2] == ':')
        return zeit(0, z) ? std::optional<Zellwert>(z) : std::nullopt;
    Datum d;
    if (!zahl(0, 4, d.jahr) || s.size() < 10 || s[4] != '-' || !zahl(5, 2, d.monat) ||
        s[7] != '-' || !zahl(8, 2, d.tag) || !datum_gueltig(d.jahr, d.monat, d.tag))
        return std::nullopt;
    if (s.size() == 10)
        return Zellwert(DatumZeit{d, {}});
    if (s[10] != 'T' && s[10] != ' ')
        return std::nullopt;
    if (!zeit(11, z))
        return std::nullopt;
    return Zellwert(DatumZeit{d, z});
}

enum class Typ { zahl, geteilt, formeltext, inline_text, wahrheit, fehler, datum };

Typ typ_aus(std::string_view t)
{
    if (ist(t, "s"))
        return Typ::geteilt;
    if (ist(t, "str"))
        return Typ::formeltext;
    if (ist(t, "inlineStr"))
        return Typ::inline_text;
    if (ist(t, "b"))
        return Typ::wahrheit;
    if (ist(t, "e"))
        return Typ::fehler;
    if (ist(t, "d"))
        return Typ::datum;
    return Typ::zahl;
}

std::string text_wert(std::string_view roh)
{
    return roh.find("_x") == std::string_view::npos ? std::string(roh) : ooxml_entschluesseln(roh);
}

// The rows of one worksheet, handed on as they are read.  Rows and cells are placed by their
// references (r="B7"), or follow their predecessor when they have none; <dimension> is never
// consulted.
class BlattLeser : public XmlEmpfaenger {
public:
    BlattLeser(ZeilenZiel& ziel, const Mappe& mappe, std::string wo, std::string datei,
               std::string blatt)
        : ziel_(ziel), mappe_(mappe), wo_(std::move(wo)), datei_(std::move(datei)),
          blatt_(std::move(blatt))
    {
    }

    bool start(std::string_view name, const std::vector<XmlAttribut>& attribute, bool leer) override
    {
        if (!in_daten_) {
            if (ist(name, "sheetData")) {
                in_daten_ = !leer;
                if (leer)
                    return beenden();
            }
            return true;
        }
        if (ist(name, "row")) {
            if (!zeile_beginnen(attribute))
                return false;
            return leer ? zeile_beenden() : true;
        }
        if (ist(name, "c")) {
            zelle_beginnen(attribute);
            if (leer)
                zelle_beenden();
            return true;
        }
        if (!in_zelle_)
            return true;
        if (ist(name, "v")) {
            hat_v_ = true;
            in_v_ = !leer;
        } else if (ist(name, "is")) {
            hat_is_ = true;
            in_is_ = !leer;
        } else if (ist(name, "rPh")) {
            in_rph_ = !leer;
        } else if (ist(name, "t") && in_is_ && !in_rph_) {
            in_t_ = !leer;
        }
        return true;
    }

    bool ende(std::string_view name) override
    {
        if (!in_daten_)
            return true;
        if (ist(name, "c")) {
            if (in_zelle_)
                zelle_beenden();
        } else if (ist(name, "v")) {
            in_v_ = false;
        } else if (ist(name, "t")) {
            in_t_ = false;
        } else if (ist(name, "rPh")) {
            in_rph_ = false;
        } else if (ist(name, "is")) {
            in_is_ = false;
        } else if (ist(name, "row")) {
            return zeile_beenden();
        } else if (ist(name, "sheetData")) {
            in_daten_ = false;
            return beenden();
        }
        return true;
    }

    bool will_text() const override { return in_v_ || in_t_; }
    void text(std::string_view stueck) override
    {
        // A character takes at most 7 bytes here (_xHHHH_): a longer text is too long for a
        // cell whatever it holds, and is refused before it grows any further.
        std::string& ziel = in_v_ ? v_ : is_;
        if (ziel.size() + stueck.size() > 7 * MAX_ZELLTEXT)
            zu_lang();
        ziel.append(stueck);
    }

private:
    [[noreturn]] void beschaedigt(const std::string& was) const { throw LeseFehler(wo_ + " " + was); }

    // The current cell holds more than a cell can.
    [[noreturn]] void zu_lang() const
    {
        zelltext_zu_lang(ziel_, datei_, blatt_, letzte_zeile_ + 1, spalte_);
    }

    // The end of the sheet data: nothing after it matters.
    static bool beenden() { return false; }

    static std::string_view attribut(const std::vector<XmlAttribut>& a, std::string_view name)
    {
        for (const auto& x : a)
            if (x.name == name)
                return x.wert;
        return {};
    }

    bool zeile_beginnen(const std::vector<XmlAttribut>& attribute)
    {
        std::size_t nummer = letzte_zeile_ + 1;
        const std::string_view r = attribut(attribute, "r");
        if (!r.empty()) {
            std::size_t n = 0;
            const auto [ende, fehler] = std::from_chars(r.data(), r.data() + r.size(), n);
            if (fehler == std::errc() && ende == r.data() + r.size())
                nummer = n;
        }
        if (nummer <= letzte_zeile_ || nummer > MAX_ZEILE)
            beschaedigt("hat Zeilen in falscher Reihenfolge oder außerhalb des Blattes (Zeile " +
                        std::to_string(nummer) + ").");
        // Rows missing in the file are empty rows.
        while (letzte_zeile_ + 1 < nummer) {
            ++letzte_zeile_;
            zellen_.assign(breite_, Zellwert{});
            if (!ziel_.zeile(zellen_))
                return false;
        }
        zellen_.clear();
        naechste_spalte_ = 0;
        zeilentext_ = 0;
        in_zeile_ = true;
        return true;
    }

    bool zeile_beenden()
    {
        if (!in_zeile_)
            return true;
        in_zeile_ = false;
        ++letzte_zeile_;
        // Rows as wide as the widest before them (up to its last value), so that a table's
        // rows reach its header's width even where the file leaves trailing cells out.  Filling
        // stops at MAX_AUFFUELLEN columns: a row of 16384 columns in a hostile file must not
        // make every later row that wide.
        std::size_t belegt = zellen_.size();
        while (belegt > breite_ && ist_null(zellen_[belegt - 1]))
            --belegt;
        breite_ = std::max(breite_, std::min(belegt, MAX_AUFFUELLEN));
        if (zellen_.size() < breite_)
            zellen_.resize(breite_);
        return ziel_.zeile(zellen_);
    }

    void zelle_beginnen(const std::vector<XmlAttribut>& attribute)
    {
        std::size_t spalte = naechste_spalte_;
        typ_ = Typ::zahl;
        stil_ = 0;
        for (const auto& a : attribute) {
            if (ist(a.name, "r")) {
                std::size_t s = 0, i = 0;
                for (; i < a.wert.size(); ++i) {
                    char c = a.wert[i];
                    if (c >= 'a' && c <= 'z')
                        c = static_cast<char>(c - 'a' + 'A');
                    if (c < 'A' || c > 'Z')
                        break;
                    s = s * 26 + static_cast<std::size_t>(c - 'A' + 1);
                    if (s > MAX_SPALTE)
                        break;
                }
                if (i > 0 && s >= 1)
                    spalte = s - 1;
                if (s > MAX_SPALTE)
                    spalte = s;
            } else if (ist(a.name, "t")) {
                typ_ = typ_aus(a.wert);
            } else if (ist(a.name, "s")) {
                std::size_t s = 0;
                std::from_chars(a.wert.data(), a.wert.data() + a.wert.size(), s);
                stil_ = s;
            }
        }
        if (spalte >= MAX_SPALTE)
            beschaedigt("hat eine Zelle außerhalb des Blattes (Spalte " + std::to_string(spalte + 1) +
                        ").");
        if (!in_zeile_)
            beschaedigt("hat eine Zelle außerhalb einer Zeile.");
        spalte_ = spalte;
        hat_v_ = hat_is_ = in_v_ = in_is_ = in_t_ = in_rph_ = false;
        v_.clear();
        is_.clear();
        in_zelle_ = true;
    }

    void zelle_beenden()
    {
        in_zelle_ = false;
        Zellwert w = wert();
        if (const auto* s = std::get_if<std::string>(&w)) {
            if (ueber_zellgrenze(*s))
                zu_lang();
            // One shared text in every cell of a row of 16,384 columns would make a row of
            // gigabytes; no statement row comes near the bound.
            zeilentext_ += s->size();
            if (zeilentext_ > MAX_ZEILENTEXT)
                throw ImportFehler("Zu viel Text in einer Zeile: mehr als " +
                                       text::gruppiert(MAX_ZEILENTEXT >> 20) + " MB",
                                   Fundstelle{datei_, blatt_, letzte_zeile_ + 1, spalte_,
                                              ziel_.spaltenkopf(spalte_)});
        }
        if (zellen_.size() == spalte_) {
            zellen_.push_back(std::move(w));  // the usual case: cells in order without gaps
        } else {
            if (zellen_.size() < spalte_ + 1)
                zellen_.resize(spalte_ + 1);
            zellen_[spalte_] = std::move(w);
        }
        naechste_spalte_ = spalte_ + 1;
    }

    Zellwert wert() const
    {
        switch (typ_) {
        case Typ::geteilt: {
            if (!hat_v_ || ascii_trimmen(v_).empty())
                return {};
            const std::string_view s = ascii_trimmen(v_);
            std::size_t i = 0;
            const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), i);
            if (fehler != std::errc() || ende != s.data() + s.size() || i >= mappe_.texte.anzahl())
                beschaedigt("verweist auf einen fehlenden gemeinsamen Text (" + std::string(s) + ").");
            if (mappe_.texte.ist_zu_lang(i))
                zu_lang();
            return std::string(mappe_.texte[i]);
        }
        case Typ::formeltext:
            return hat_v_ ? Zellwert(text_wert(v_)) : Zellwert{};
        case Typ::inline_text:
            if (hat_is_)
                return text_wert(is_);
            return hat_v_ ? Zellwert(text_wert(v_)) : Zellwert{};
        case Typ::wahrheit: {
            const std::string_view s = ascii_trimmen(v_);
            if (!hat_v_ || s.empty())
                return {};
            if (s == "1" || s == "true" || s == "TRUE")
                return true;
            if (s == "0" || s == "false" || s == "FALSE")
                return false;
            return std::string(s);
        }
        case Typ::fehler:
            return hat_v_ ? Zellwert(v_) : Zellwert{};
        case Typ::datum:
            if (!hat_v_ || ascii_trimmen(v_).empty())
                return {};
            if (auto d = iso_lesen(v_))
                return *d;
            return v_;
        case Typ::zahl:
            break;
        }
        if (hat_is_)
            return text_wert(is_);
        if (!hat_v_ || ascii_trimmen(v_).empty())
            return {};
        std::optional<Zellwert> zahl = zahl_lesen(v_);
        if (!zahl)
            return v_;  // no number after all: keep what the file says
        if (stil_ < mappe_.stil_art.size() && mappe_.stil_art[stil_] == ZahlArt::datum) {
            const double x = std::holds_alternative<std::int64_t>(*zahl)
                                 ? static_cast<double>(std::get<std::int64_t>(*zahl))
                                 : std::get<double>(*zahl);
            return als_datum(x, mappe_.datum1904);
        }
        return *zahl;
    }

    ZeilenZiel& ziel_;
    const Mappe& mappe_;
    std::string wo_;
    std::string datei_;
    std::string blatt_;
    std::size_t zeilentext_ = 0;  // bytes of text in the cells of the current row

    bool in_daten_ = false;
    bool in_zeile_ = false;
    std::size_t letzte_zeile_ = 0;   // number of the last row handed on
    std::size_t breite_ = 0;         // widest row so far
    std::size_t naechste_spalte_ = 0;
    Zeile zellen_;

    bool in_zelle_ = false;
    std::size_t spalte_ = 0;
    Typ typ_ = Typ::zahl;
    std::size_t stil_ = 0;
    bool hat_v_ = false, hat_is_ = false, in_v_ = false, in_is_ = false, in_t_ = false,
         in_rph_ = false;
    std::string v_, is_;
};

} // namespace

void _lies_xlsx(const std::filesystem::path& pfad, ZeilenZiel& ziel)
{
    const ZipArchiv zip(pfad);
    const Mappe mappe = mappe_lesen(zip);
    for (const MappenBlatt& blatt : mappe.blaetter) {
        const std::string name(text::trimme(blatt.name));
        const std::string wo = "„" + zip.name() + "“ ist beschädigt: Das Blatt „" + name + "“";
        ziel.blatt_beginn(name);
        BlattLeser leser(ziel, mappe, wo, zip.name(), name);
        XmlScanner scanner(leser, wo);
        bool weiter = true;
        zip.lesen(blatt.teil, [&](const char* daten, std::size_t laenge) {
            weiter = scanner.futtern(daten, laenge);
            return weiter;
        });
        if (weiter)
            scanner.abschluss();  // the part ended before its sheet data did: is it complete?
        ziel.blatt_ende();
    }
}

} // namespace vardelo
