/*
 * Turns the cells of a statement table into positions, in two stages that share the header's
 * normalised names. First a row's cells are normalised and tested against the required names of
 * each format; the row that passes becomes a Kopf, which resolves each known field to a column
 * index once. After that each data row is paired with this header in a ZeilenMap, and the chosen
 * format pulls its fields through the lookup helpers, which trim texts and convert dates and
 * amounts. Texts end up as views into the caller's Textspeicher, so a position is usable only as
 * long as that store lives. Conversion errors leave here tagged with their field, because only the
 * caller knows the row and sheet.
 */
#include "vardelo/importer/formate.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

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
    // The tests go by the cell's type: the number 0 counts as nothing, but the text "0" does not
    // and is normalised to "0".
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
    // Without this, a cell holding 0 or false would become a column name of its own; as "" it is
    // left out of the header's name index.
    if (zaehlt_als_nichts(wert))
        return {};
    const std::string form = text_form(wert);
    // The cast matters where char is signed: a UTF-8 lead byte would be negative there and pass as
    // smaller than 0x80.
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
    // Lower case comes first, so the switch needs only the small umlauts: "Prämie in EUR" becomes
    // "prämie in eur", then "praemieineur" once ä is written out and the spaces are dropped.
    const QString klein = QString::fromUtf8(form.data(), static_cast<qsizetype>(form.size()))
                              .trimmed()
                              .toLower();
    for (const char32_t z : klein.toUcs4()) {
        switch (z) {
        case U'ä': aus += "ae"; continue;
        case U'ö': aus += "oe"; continue;
        case U'ü': aus += "ue"; continue;
        case U'ß': aus += "ss"; continue;
        // Qt puts this character in place of bytes that are not valid UTF-8; they leave no trace
        // in the name.
        case U'\uFFFD': continue;
        default: break;
        }
        if (QChar::isLetterOrNumber(z))
            text::utf8_anhaengen(aus, z);
    }
    return aus;
}

namespace {

// A byte that cannot begin or end white space: printable ASCII other than the space.
bool kein_leerraum(char c)
{
    return c > ' ' && static_cast<unsigned char>(c) < 0x80;
}

// trimme without its scan for the common text that starts and ends with a visible ASCII
// character.
std::string_view getrimmt(std::string_view s)
{
    // The empty test must come first, since front() and back() need a character. A non-ASCII byte
    // at either end may belong to a Unicode space, so such text takes the full scan.
    if (s.empty() || (kein_leerraum(s.front()) && kein_leerraum(s.back())))
        return s;
    return text::trimme(s);
}

// _text handed to ablegen, which keeps it (and decides what is returned): the data rows fill
// their positions' fields this way without a string in between.
template <typename Ablegen>
auto text_bilden(const Zellwert& wert, Ablegen&& ablegen)
{
    // The branches may hand over views of a local buffer or of a temporary string, so ablegen must
    // copy what it wants to keep before it returns. Its result type must also be the same for
    // every branch.
    if (ist_null(wert))
        return ablegen(std::string_view());
    if (const auto* s = std::get_if<std::string>(&wert))
        return ablegen(getrimmt(*s));
    if (const auto* x = std::get_if<double>(&wert)) {
        // Infinity equals its own floor, so the finite test is what keeps it away from the
        // whole-number branches; it and NaN go to text_form.
        if (std::isfinite(*x) && *x == std::floor(*x)) {
            // Negative zero compares equal as well and loses its sign here.
            if (*x == 0.0)
                return ablegen("0");
            if (std::fabs(*x) < 9007199254740992.0) {  // 2^53: exact as a whole number
                // Below 2^53 there are at most 16 digits and a sign, so the conversion cannot run
                // out of room and fehler needs no check. to_chars writes no terminator; the length
                // comes from ende.
                char puffer[24];
                const auto [ende, fehler] =
                    std::to_chars(puffer, puffer + sizeof puffer, static_cast<std::int64_t>(*x));
                return ablegen(std::string_view(puffer, static_cast<std::size_t>(ende - puffer)));
            }
            return ablegen(fmt::format("{:.0f}", *x));  // exact digits, also beyond 64 bits
        }
    }
    // Integers, booleans, dates and fractional numbers arrive here. The temporary text lives until
    // the end of this statement, long enough for ablegen to copy it.
    return ablegen(text::trimme(text_form(wert)));
}

std::string_view text_ablegen(Textspeicher& texte, const Zellwert& wert)
{
    return text_bilden(wert, [&texte](std::string_view t) { return texte.ablegen(t); });
}

} // namespace

std::string _text(const Zellwert& wert)
{
    return text_bilden(wert, [](std::string_view t) { return std::string(t); });
}

std::string_view _text(const Zellwert& wert, Textspeicher& texte)
{
    return text_ablegen(texte, wert);
}

bool _text_leer(const Zellwert& wert)
{
    if (ist_null(wert))
        return true;
    if (const auto* s = std::get_if<std::string>(&wert))
        return getrimmt(*s).empty();
    return false;  // numbers, booleans and dates always have a text
}

namespace {

// Reads a run of digits at s[i] of the given length range; advances i.
bool ziffern(std::string_view s, std::size_t& i, std::size_t min, std::size_t max, int& wert)
{
    std::size_t n = 0;
    wert = 0;
    while (i + n < s.size() && s[i + n] >= '0' && s[i + n] <= '9') {
        // Stopping at a prefix would let "123" pass as day 12 with a 3 left over. The limit, at
        // most 4 in the patterns here, also keeps wert far from overflowing.
        if (n == max)
            return false;  // one digit too many: the pattern does not match
        wert = wert * 10 + (s[i + n] - '0');
        ++n;
    }
    if (n < min)
        return false;
    // The position moves only on success; wert may already hold part of a number after a failure,
    // which muster discards.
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
            // Two-digit years are split at 69: "68" gives 2068 and "69" gives 1969. After a failed
            // read the sum is meaningless, but ok is false and ends the match.
            jahr += jahr >= 69 ? 1900 : 2000;
            break;
        case ' ':
            ok = i < s.size() && (s[i] == ' ' || s[i] == '\t');
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
                ++i;
            break;
        default:
            // The index moves on even after a mismatch, which does no harm because the test below
            // the switch returns at once.
            ok = i < s.size() && s[i] == code;
            ++i;
        }
        if (!ok)
            return std::nullopt;
    }
    // Text left over after the pattern is a mismatch, so "2024-01-31 10:00:00" fails "Y-m-d" and
    // is left to the pattern with a time. Time parts the pattern lacks stay 0 and pass; those it
    // has are checked and then dropped.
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
    // Whole and fractional day numbers take the same way; a fraction is a time of day and is
    // dropped with the rest of dz.
    if (n || x) {
        const double tage = n ? static_cast<double>(*n) : *x;
        const auto dz = datumzeit_aus_seriennummer(tage);
        if (!dz)
            throw UngueltigerWert("Ungültiges Datum: Die Tageszahl " + text_form(wert) +
                                  " liegt außerhalb der Jahre 1 bis 9999.");
        return dz->datum;
    }
    const auto* text = std::get_if<std::string>(&wert);
    // The built text needs a name because s only views it. A boolean also comes this way, matches
    // no pattern and gives nullopt.
    const std::string form = text ? std::string() : text_form(wert);
    const std::string_view s = getrimmt(text ? *text : form);
    // No text fits two of these patterns, since digit counts and separators tell them apart, so
    // their order does not affect the result. With slashes the day comes first: "03/04/2024" is 3
    // April.
    for (const std::string_view m : {"d.m.Y", "Y-m-d", "Y-m-d H:M:S", "d.m.y", "Y.m.d", "d/m/Y"})
        if (auto d = muster(s, m))
            return d;
    return std::nullopt;
}

// ---------------------------------------------------------------- header and row map

namespace {

// The normalised names of the fields, in the order of Feld.
constexpr std::array<std::string_view, FELD_ANZAHL> FELD_NAMEN = {
    "zeitraum",
    "verguetungsart",
    "unterhaendler",
    "haendlernummer",
    "aktiv",
    "rufnummer",
    "imeisn",             // IMEI_SN
    "geraetename",
    "kundenvorname",
    "kundename",
    "tarif",
    "betrag",
    "netz",
    "dienst",
    "aktionscode",
    "couponcode",
    "anschaltdatum",
    "artikelbezeichnung",
    "vonr",               // Vo-Nr
    "praemieineur",       // Prämie in EUR / Praemie in EUR
    "abrechnungslauf",
    "imei",
    "kartennummer",
    "kunde",
    "tarifkey02",         // TarifKey02 / Tarif Key02
    "text",
};
// A forgotten entry would leave the last element empty, and a shift before vo_nr would move
// "vonr"; both stop the build. Two swapped names elsewhere go unnoticed, so a change to Feld must
// be mirrored here by hand.
static_assert(FELD_NAMEN.back() == "text" && FELD_NAMEN[static_cast<std::size_t>(Feld::vo_nr)] == "vonr");

} // namespace

std::string_view feld_name(Feld feld)
{
    return FELD_NAMEN[static_cast<std::size_t>(feld)];
}

Kopf::Kopf(const Zeile& kopfzellen)
{
    normiert_.reserve(kopfzellen.size());
    for (std::size_t spalte = 0; spalte < kopfzellen.size(); ++spalte) {
        // Columns without a name are stored as "" too, so that an index into normiert_ remains the
        // column number.
        normiert_.push_back(_norm(kopfzellen[spalte]));
        if (!normiert_.back().empty())
            erste_.try_emplace(normiert_.back(), spalte);  // the first column keeps the name
    }
    // Runs after the name index is complete. A field the header lacks gets KEINE, which is larger
    // than any row, so the bounds test in ZeilenMap::finde also covers missing columns.
    for (std::size_t feld = 0; feld < FELD_ANZAHL; ++feld)
        felder_[feld] = spalte(FELD_NAMEN[feld]).value_or(KEINE);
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
    // Header and cells live on the heap under shared ownership, so kopf_ and zellen_ stay valid in
    // copies of the map. No kept texts are set, so formats store the texts of such a map anew.
    eigener_kopf_ = std::make_shared<const Kopf>(namen);
    eigene_zellen_ = std::make_shared<const Zeile>(std::move(werte));
    kopf_ = eigener_kopf_.get();
    zellen_ = eigene_zellen_.get();
}

const Zellwert* ZeilenMap::finde(std::string_view norm_name) const
{
    const auto spalte = kopf_->spalte(norm_name);
    // A row may be shorter than its header; its missing cells are treated like a missing column.
    if (!spalte || *spalte >= zellen_->size())
        return nullptr;
    return &(*zellen_)[*spalte];
}

// ---------------------------------------------------------------- formats

Format::Format(std::string key_, std::string anbieter_, std::vector<std::string> pflicht_)
    : key(std::move(key_)), anbieter(std::move(anbieter_)), pflicht(std::move(pflicht_))
{
    // Loops over the member, as the parameter pflicht_ has already been moved from. The normalised
    // names are fixed here: changing the public pflicht later has no effect on passt.
    for (const auto& name : pflicht)
        pflicht_norm_.push_back(_norm(name));
}

bool Format::passt(const std::vector<std::string>& normalisierte_zellen) const
{
    // Order and additional columns do not matter, and a format with no required names would match
    // every row.
    return std::all_of(pflicht_norm_.begin(), pflicht_norm_.end(), [&](const std::string& name) {
        return std::find(normalisierte_zellen.begin(), normalisierte_zellen.end(), name) !=
               normalisierte_zellen.end();
    });
}

std::optional<Position> Format::zeile(const ZeilenMap& z, std::string_view quelle,
                                      Textspeicher& texte) const
{
    // Starts from a default-constructed position because the formats set only the fields they
    // know; the others keep their defaults.
    std::optional<Position> p(std::in_place);
    if (!zeile(z, quelle, texte, *p))
        return std::nullopt;
    return p;
}

namespace {

// The text of the first field that is in the row with a non-empty text, else "".
std::string_view nachschlagen(Textspeicher& texte, const ZeilenMap& zeile, Feld feld)
{
    const Zellwert* w = zeile.finde(feld);
    if (!w)
        return {};
    // A text cell's field is its kept text, trimmed: the kept text serves for both.
    if (const std::string_view behalten = zeile.behalten(feld); behalten.data()) {
        // The kept text must equal the cell byte for byte, because the trimmed part is located in
        // the cell and then cut from the copy. For "  AB " the offset is 2 and the length 2,
        // giving substr(2, 2).
        const std::string& zelle = std::get<std::string>(*w);
        const std::string_view text = getrimmt(zelle);
        // An empty result is answered before the subtraction, which makes sense only for a pointer
        // into zelle.
        return text.empty() ? std::string_view()
                            : behalten.substr(static_cast<std::size_t>(text.data() - zelle.data()),
                                              text.size());
    }
    return text_ablegen(texte, *w);
}

std::string_view nachschlagen(Textspeicher& texte, const ZeilenMap& zeile, Feld feld, Feld sonst)
{
    // The second field is used when the first is missing and also when its cell is blank.
    const std::string_view erstes = nachschlagen(texte, zeile, feld);
    return erstes.empty() ? nachschlagen(texte, zeile, sonst) : erstes;
}

// The raw cell of a field; null when the column is missing.
const Zellwert& roh(const ZeilenMap& zeile, Feld feld)
{
    // Static, because a reference to it is returned.
    static const Zellwert nichts;
    const Zellwert* w = zeile.finde(feld);
    return w ? *w : nichts;
}

// The amount and the date of a field's raw cell; their errors name the field.
std::int64_t betrag_aus(const ZeilenMap& zeile, Feld feld)
{
    try {
        return parse_cent(roh(zeile, feld));
    } catch (const UngueltigerWert& e) {
        // FeldFehler is itself an UngueltigerWert, so callers that do not care about the field can
        // catch both alike.
        throw FeldFehler(e.what(), feld);
    }
}

std::optional<Datum> datum_aus(const ZeilenMap& zeile, Feld feld)
{
    try {
        // Text that matches no pattern gives a position without a date; only a day number out of
        // range becomes an error.
        return _datum(roh(zeile, feld));
    } catch (const UngueltigerWert& e) {
        throw FeldFehler(e.what(), feld);
    }
}

// Does text hold wort (lower-case ASCII) when its ASCII letters are taken in lower case?
bool enthaelt_klein(std::string_view text, std::string_view wort)
{
    // Written as a sum because text.size() - wort.size() would wrap around for a text shorter than
    // the word.
    for (std::size_t i = 0; i + wort.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < wort.size()) {
            char c = text[i + k];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != wort[k])
                break;
            ++k;
        }
        if (k == wort.size())
            return true;
    }
    return false;
}

} // namespace

FreenetFormat::FreenetFormat()
    : Format("freenet", FREENET, {"Zeitraum", "Verguetungsart", "Unterhaendler", "Betrag"})
{
}

bool FreenetFormat::zeile(const ZeilenMap& z, std::string_view quelle, Textspeicher& texte,
                          Position& p) const
{
    p.provisionsart = nachschlagen(texte, z, Feld::verguetungsart);
    // One of the two is enough to keep the row: an amount without a type still gives a position.
    // Subtotals or notes with neither are skipped before any conversion can throw.
    if (p.provisionsart.empty() && _text_leer(roh(z, Feld::betrag)))
        return false;
    p.anbieter = anbieter;
    p.zeitraum = nachschlagen(texte, z, Feld::zeitraum);
    p.kennung = nachschlagen(texte, z, Feld::unterhaendler, Feld::haendlernummer);
    // The date is converted before the amount, so a row with errors in both reports the date.
    p.datum = datum_aus(z, Feld::aktiv);
    p.rufnummer = nachschlagen(texte, z, Feld::rufnummer);
    p.imei = nachschlagen(texte, z, Feld::imei_sn);
    p.geraet = nachschlagen(texte, z, Feld::geraetename);
    p.vorname = nachschlagen(texte, z, Feld::kundenvorname);
    p.name = nachschlagen(texte, z, Feld::kundename);
    p.tarif = nachschlagen(texte, z, Feld::tarif);
    p.betrag_cent = betrag_aus(z, Feld::betrag);
    p.netz = nachschlagen(texte, z, Feld::netz);
    p.dienst = nachschlagen(texte, z, Feld::dienst);
    p.aktionscode = nachschlagen(texte, z, Feld::aktionscode, Feld::couponcode);
    p.quelle = quelle;
    return true;
}

VodafoneFormat::VodafoneFormat()
    : Format("vodafone", VODAFONE, {"Anschaltdatum", "Artikelbezeichnung", "Vo-Nr"})
{
}

bool VodafoneFormat::zeile(const ZeilenMap& z, std::string_view quelle, Textspeicher& texte,
                           Position& p) const
{
    // Read first, because both the skip test and the choice of netz depend on it. In that choice
    // "otelo" is tested before "cable", so a name holding both counts as otelo.
    p.provisionsart = nachschlagen(texte, z, Feld::artikelbezeichnung);
    const Zellwert& praemie = roh(z, Feld::praemie);
    if (p.provisionsart.empty()) {
        // The amount is tested untrimmed: a cell holding only blanks does not skip the row and
        // goes on to betrag_aus.
        const auto* s = std::get_if<std::string>(&praemie);
        if (ist_null(praemie) || (s && s->empty()))
            return false;
    }
    // "otelo" and "cable" hold no letter whose lower case differs outside ASCII.
    p.netz = enthaelt_klein(p.provisionsart, "otelo")   ? "otelo"
             : enthaelt_klein(p.provisionsart, "cable") ? "Cable"
                                                        : "VF";
    p.anbieter = anbieter;
    p.zeitraum = nachschlagen(texte, z, Feld::abrechnungslauf);
    p.kennung = nachschlagen(texte, z, Feld::vo_nr);
    p.datum = datum_aus(z, Feld::anschaltdatum);
    p.rufnummer = nachschlagen(texte, z, Feld::rufnummer);
    // The card number takes the place of a blank or missing IMEI in the same field.
    p.imei = nachschlagen(texte, z, Feld::imei, Feld::kartennummer);
    p.name = nachschlagen(texte, z, Feld::kunde);
    p.tarif = nachschlagen(texte, z, Feld::tarif);
    p.betrag_cent = betrag_aus(z, Feld::praemie);
    p.dienst = nachschlagen(texte, z, Feld::tarifkey02);
    p.aktionscode = nachschlagen(texte, z, Feld::text);
    p.quelle = quelle;
    return true;
}

namespace {
// Tables refer to their format by pointer, so these two objects exist once and live as long as the
// program.
const FreenetFormat freenet_format;
const VodafoneFormat vodafone_format;
} // namespace

// Has external linkage in spite of const only because the header declares it extern.
const std::vector<const Format*> FORMATE = {&freenet_format, &vodafone_format};

} // namespace vardelo
