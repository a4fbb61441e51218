#include "vardelo/importer/formate.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>

#include <QList>
#include <QString>

#include <fmt/format.h>

#include "vardelo/fehler.hpp"
#include "vardelo/text.hpp"
#include "vardelo/money.hpp"

namespace vardelo {

// ---------------------------------------------------------------- cell helpers

namespace {

// Values that count as nothing in a header: null, empty text, 0, false.
bool zaehlt_als_nichts(const Zellwert& w)
{
    if (ist_null(w))
        return true;
    if (const auto* s = std::get_if<std::string>(&w))
        return s->empty();
    if (const auto* n = std::get_if<std::int64_t>(&w))
        return *n == 0;
    if (const auto* x = std::get_if<double>(&w))
        return *x == 0.0;
    if (const auto* b = std::get_if<bool>(&w))
        return !*b;
    return false;
}

bool ascii_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

std::string _norm(const Zellwert& wert)
{
    if (zaehlt_als_nichts(wert))
        return {};
    const std::string form = text_form(wert);
    const bool ascii = std::all_of(form.begin(), form.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string aus;
    if (ascii) {
        // The common case, without a trip through UTF-16.
        for (const char c : form)
            if (ascii_alnum(c))
                aus += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return aus;
    }
    const QString klein = QString::fromUtf8(form.data(), static_cast<qsizetype>(form.size()))
                              .trimmed()
                              .toLower();
    for (const char32_t z : klein.toUcs4()) {
        switch (z) {
        case U'ä': aus += "ae"; continue;
        case U'ö': aus += "oe"; continue;
        case U'ü': aus += "ue"; continue;
        case U'ß': aus += "ss"; continue;
        case U'\uFFFD': continue;
        default: break;
        }
        if (QChar::isLetterOrNumber(z))
            text::utf8_anhaengen(aus, z);
    }
    return aus;
}

std::string _text(const Zellwert& wert)
{
    if (ist_null(wert))
        return {};
    if (const auto* s = std::get_if<std::string>(&wert))
        return std::string(text::trimme(*s));
    if (const auto* x = std::get_if<double>(&wert)) {
        if (std::isfinite(*x) && *x == std::floor(*x)) {
            if (*x == 0.0)
                return "0";
            if (std::fabs(*x) < 9007199254740992.0) {  // 2^53: exact as a whole number
                char puffer[24];
                const auto [ende, fehler] =
                    std::to_chars(puffer, puffer + sizeof puffer, static_cast<std::int64_t>(*x));
                return std::string(puffer, ende);
            }
            return fmt::format("{:.0f}", *x);  // exact digits, also beyond 64 bits
        }
    }
    return std::string(text::trimme(text_form(wert)));
}

bool _text_leer(const Zellwert& wert)
{
    if (ist_null(wert))
        return true;
    if (const auto* s = std::get_if<std::string>(&wert))
        return text::trimme(*s).empty();
    return false;  // numbers, booleans and dates always have a text
}

namespace {

// Reads a run of digits at s[i] of the given length range; advances i.
bool ziffern(std::string_view s, std::size_t& i, std::size_t min, std::size_t max, int& wert)
{
    std::size_t n = 0;
    wert = 0;
    while (i + n < s.size() && s[i + n] >= '0' && s[i + n] <= '9') {
        if (n == max)
            return false;  // one digit too many: the pattern does not match
        wert = wert * 10 + (s[i + n] - '0');
        ++n;
    }
    if (n < min)
        return false;
    i += n;
    return true;
}

// Matches the whole text against a date pattern.  Codes: d m H M S (one or two digits),
// Y (four digits), y (two digits), ' ' (one or more spaces or tabs); other characters stand
// for themselves.
std::optional<Datum> muster(std::string_view s, std::string_view m)
{
    int tag = 0, monat = 0, jahr = 0, stunde = 0, minute = 0, sekunde = 0;
    std::size_t i = 0;
    for (const char code : m) {
        bool ok = true;
        switch (code) {
        case 'd': ok = ziffern(s, i, 1, 2, tag); break;
        case 'm': ok = ziffern(s, i, 1, 2, monat); break;
        case 'H': ok = ziffern(s, i, 1, 2, stunde); break;
        case 'M': ok = ziffern(s, i, 1, 2, minute); break;
        case 'S': ok = ziffern(s, i, 1, 2, sekunde); break;
        case 'Y': ok = ziffern(s, i, 4, 4, jahr); break;
        case 'y':
            ok = ziffern(s, i, 2, 2, jahr);
            jahr += jahr >= 69 ? 1900 : 2000;
            break;
        case ' ':
            ok = i < s.size() && (s[i] == ' ' || s[i] == '\t');
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
                ++i;
            break;
        default:
            ok = i < s.size() && s[i] == code;
            ++i;
        }
        if (!ok)
            return std::nullopt;
    }
    if (i != s.size() || stunde > 23 || minute > 59 || sekunde > 59 ||
        !datum_gueltig(jahr, monat, tag))
        return std::nullopt;
    return Datum{jahr, monat, tag};
}

} // namespace

std::optional<Datum> _datum(const Zellwert& wert)
{
    if (ist_null(wert))
        return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&wert); s && s->empty())
        return std::nullopt;
    if (const auto* dz = std::get_if<DatumZeit>(&wert))
        return dz->datum;
    if (const auto* d = std::get_if<Datum>(&wert))
        return *d;
    const auto* n = std::get_if<std::int64_t>(&wert);
    const auto* x = std::get_if<double>(&wert);
    if (n || x) {
        const double tage = n ? static_cast<double>(*n) : *x;
        const auto dz = datumzeit_aus_seriennummer(tage);
        if (!dz)
            throw UngueltigerWert("Ungültiges Datum: Die Tageszahl " + text_form(wert) +
                                  " liegt außerhalb der Jahre 1 bis 9999.");
        return dz->datum;
    }
    const std::string form = text_form(wert);
    const std::string_view s = text::trimme(form);
    for (const std::string_view m : {"d.m.Y", "Y-m-d", "Y-m-d H:M:S", "d.m.y", "Y.m.d", "d/m/Y"})
        if (auto d = muster(s, m))
            return d;
    return std::nullopt;
}

// ---------------------------------------------------------------- header and row map

Kopf::Kopf(const Zeile& kopfzellen)
{
    normiert_.reserve(kopfzellen.size());
    for (std::size_t spalte = 0; spalte < kopfzellen.size(); ++spalte) {
        normiert_.push_back(_norm(kopfzellen[spalte]));
        if (!normiert_.back().empty())
            erste_.try_emplace(normiert_.back(), spalte);  // the first column keeps the name
    }
}

std::optional<std::size_t> Kopf::spalte(std::string_view norm_name) const
{
    const auto it = erste_.find(norm_name);
    if (it == erste_.end())
        return std::nullopt;
    return it->second;
}

ZeilenMap::ZeilenMap(const std::vector<std::pair<std::string, Zellwert>>& paare)
{
    Zeile namen, werte;
    for (const auto& [name, wert] : paare) {
        namen.emplace_back(name);
        werte.push_back(wert);
    }
    eigener_kopf_ = std::make_shared<const Kopf>(namen);
    eigene_zellen_ = std::make_shared<const Zeile>(std::move(werte));
    kopf_ = eigener_kopf_.get();
    zellen_ = eigene_zellen_.get();
}

const Zellwert* ZeilenMap::finde(std::string_view norm_name) const
{
    const auto spalte = kopf_->spalte(norm_name);
    if (!spalte || *spalte >= zellen_->size())
        return nullptr;
    return &(*zellen_)[*spalte];
}

// ---------------------------------------------------------------- formats

Format::Format(std::string key_, std::string anbieter_, std::vector<std::string> pflicht_)
    : key(std::move(key_)), anbieter(std::move(anbieter_)), pflicht(std::move(pflicht_))
{
    for (const auto& name : pflicht)
        pflicht_norm_.push_back(_norm(name));
}

bool Format::passt(const std::vector<std::string>& normalisierte_zellen) const
{
    return std::all_of(pflicht_norm_.begin(), pflicht_norm_.end(), [&](const std::string& name) {
        return std::find(normalisierte_zellen.begin(), normalisierte_zellen.end(), name) !=
               normalisierte_zellen.end();
    });
}

namespace {

// Header names in their normalised form; the comment gives the spelling in the statements.
namespace n {
constexpr std::string_view zeitraum = "zeitraum";
constexpr std::string_view verguetungsart = "verguetungsart";
constexpr std::string_view unterhaendler = "unterhaendler";
constexpr std::string_view haendlernummer = "haendlernummer";
constexpr std::string_view aktiv = "aktiv";
constexpr std::string_view rufnummer = "rufnummer";
constexpr std::string_view imei_sn = "imeisn";            // IMEI_SN
constexpr std::string_view geraetename = "geraetename";
constexpr std::string_view kundenvorname = "kundenvorname";
constexpr std::string_view kundename = "kundename";
constexpr std::string_view tarif = "tarif";
constexpr std::string_view betrag = "betrag";
constexpr std::string_view netz = "netz";
constexpr std::string_view dienst = "dienst";
constexpr std::string_view aktionscode = "aktionscode";
constexpr std::string_view couponcode = "couponcode";
constexpr std::string_view anschaltdatum = "anschaltdatum";
constexpr std::string_view artikelbezeichnung = "artikelbezeichnung";
constexpr std::string_view vo_nr = "vonr";                 // Vo-Nr
constexpr std::string_view praemie = "praemieineur";       // Prämie in EUR / Praemie in EUR
constexpr std::string_view abrechnungslauf = "abrechnungslauf";
constexpr std::string_view imei = "imei";
constexpr std::string_view kartennummer = "kartennummer";
constexpr std::string_view kunde = "kunde";
constexpr std::string_view tarifkey02 = "tarifkey02";      // TarifKey02 / Tarif Key02
constexpr std::string_view text = "text";
} // namespace n

// The text of the first name that is in the row with a non-empty text, else "".
std::string nachschlagen(const ZeilenMap& zeile, std::initializer_list<std::string_view> namen)
{
    for (const std::string_view name : namen) {
        if (const Zellwert* w = zeile.finde(name)) {
            std::string t = _text(*w);
            if (!t.empty())
                return t;
        }
    }
    return {};
}

// The raw cell of a name; null when the column is missing.
const Zellwert& roh(const ZeilenMap& zeile, std::string_view name)
{
    static const Zellwert nichts;
    const Zellwert* w = zeile.finde(name);
    return w ? *w : nichts;
}

} // namespace

FreenetFormat::FreenetFormat()
    : Format("freenet", FREENET, {"Zeitraum", "Verguetungsart", "Unterhaendler", "Betrag"})
{
}

std::optional<Position> FreenetFormat::zeile(const ZeilenMap& z, const std::string& datei) const
{
    std::string art = nachschlagen(z, {n::verguetungsart});
    if (art.empty() && nachschlagen(z, {n::betrag}).empty())
        return std::nullopt;
    Position p;
    p.anbieter = anbieter;
    p.zeitraum = nachschlagen(z, {n::zeitraum});
    p.provisionsart = std::move(art);
    p.kennung = nachschlagen(z, {n::unterhaendler, n::haendlernummer});
    p.datum = _datum(roh(z, n::aktiv));
    p.rufnummer = nachschlagen(z, {n::rufnummer});
    p.imei = nachschlagen(z, {n::imei_sn});
    p.geraet = nachschlagen(z, {n::geraetename});
    p.vorname = nachschlagen(z, {n::kundenvorname});
    p.name = nachschlagen(z, {n::kundename});
    p.tarif = nachschlagen(z, {n::tarif});
    p.betrag_cent = parse_cent(roh(z, n::betrag));
    p.netz = nachschlagen(z, {n::netz});
    p.dienst = nachschlagen(z, {n::dienst});
    p.aktionscode = nachschlagen(z, {n::aktionscode, n::couponcode});
    p.quelle = datei;
    return p;
}

VodafoneFormat::VodafoneFormat()
    : Format("vodafone", VODAFONE, {"Anschaltdatum", "Artikelbezeichnung", "Vo-Nr"})
{
}

std::optional<Position> VodafoneFormat::zeile(const ZeilenMap& z, const std::string& datei) const
{
    std::string artikel = nachschlagen(z, {n::artikelbezeichnung});
    const Zellwert& praemie = roh(z, n::praemie);
    if (artikel.empty()) {
        const auto* s = std::get_if<std::string>(&praemie);
        if (ist_null(praemie) || (s && s->empty()))
            return std::nullopt;
    }
    // "otelo" and "cable" hold no letter whose lower case differs outside ASCII.
    const std::string klein = text::ascii_klein(artikel);
    const char* netz = klein.find("otelo") != std::string::npos   ? "otelo"
                       : klein.find("cable") != std::string::npos ? "Cable"
                                                                  : "VF";
    Position p;
    p.anbieter = anbieter;
    p.zeitraum = nachschlagen(z, {n::abrechnungslauf});
    p.provisionsart = std::move(artikel);
    p.kennung = nachschlagen(z, {n::vo_nr});
    p.datum = _datum(roh(z, n::anschaltdatum));
    p.rufnummer = nachschlagen(z, {n::rufnummer});
    p.imei = nachschlagen(z, {n::imei, n::kartennummer});
    p.name = nachschlagen(z, {n::kunde});
    p.tarif = nachschlagen(z, {n::tarif});
    p.betrag_cent = parse_cent(praemie);
    p.netz = netz;
    p.dienst = nachschlagen(z, {n::tarifkey02});
    p.aktionscode = nachschlagen(z, {n::text});
    p.quelle = datei;
    return p;
}

namespace {
const FreenetFormat freenet_format;
const VodafoneFormat vodafone_format;
} // namespace

const std::vector<const Format*> FORMATE = {&freenet_format, &vodafone_format};

} // namespace vardelo
