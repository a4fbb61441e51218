// The cells of one worksheet, handed to the target row by row.

#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "vardelo/fehler.hpp"
#include "vardelo/importer/xls/biff.hpp"
#include "vardelo/importer/xls/bytes.hpp"
#include "vardelo/importer/xls/mappe.hpp"

namespace vardelo::xls {

namespace {

constexpr std::uint16_t SHRFMLA = 0x04BC;
constexpr std::uint16_t ARRAY = 0x0221;
constexpr std::uint16_t TABLE = 0x0236;

// Records that carry cells (with row and column in their first four bytes).
bool ist_zellsatz(std::uint16_t typ)
{
    switch (typ) {
    case satz::FORMULA:
    case satz::NUMBER:
    case satz::RK:
    case satz::MULRK:
    case satz::LABELSST:
    case satz::LABEL:
    case satz::RSTRING:
    case satz::BOOLERR:
        return true;
    default:
        return false;
    }
}

std::string fehler_text(std::uint8_t code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return fmt::format("#FEHLER{}!", code);
    }
}

// "C5" for row index 4, column index 2.
std::string zellname(std::uint32_t zeile, std::uint32_t spalte)
{
    std::string buchstaben;
    for (std::uint32_t s = spalte + 1; s > 0; s = (s - 1) / 26)
        buchstaben.insert(buchstaben.begin(), static_cast<char>('A' + (s - 1) % 26));
    return buchstaben + std::to_string(zeile + 1);
}

// A number stored as RK: a 30-bit integer or the upper 30 bits of a double, maybe divided by 100.
double rk_wert(std::uint32_t rk)
{
    double wert = (rk & 0x02) ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                              : std::bit_cast<double>(static_cast<std::uint64_t>(rk & ~3u) << 32);
    if (rk & 0x01)
        wert /= 100.0;
    return wert;
}

// Are the cells stored in order of rows?  Writers keep this order; when one does not, the sheet
// is gathered whole before it is handed on.
bool zeilen_geordnet(std::span<const std::uint8_t> strom, std::uint32_t position,
                     std::size_t& budget)
{
    SatzLeser leser(strom, position, &budget);
    Satz satz;
    int tiefe = 0;
    std::uint32_t vorige = 0;
    while (leser.naechster(satz)) {
        switch (satz.typ) {
        case satz::BOF:
            ++tiefe;
            break;
        case satz::EOF_:
            if (--tiefe == 0)
                return true;
            break;
        default:
            if (tiefe == 1 && ist_zellsatz(satz.typ) && satz.daten.size() >= 2) {
                const std::uint32_t zeile = le16(satz.daten.data());
                if (zeile < vorige)
                    return false;
                vorige = zeile;
            }
            break;
        }
    }
    return true;
}

// Collects the cells of the current row and hands complete rows on, with the missing rows
// before them as empty rows.  Cells out of row order are kept sparsely until the sheet's end,
// so that memory follows the number of cells, not their positions.
class Zeilenablage {
public:
    Zeilenablage(ZeilenZiel& ziel, bool geordnet) : ziel_(ziel), geordnet_(geordnet) {}

    bool weiter() const { return !abgebrochen_; }
    const ZeilenZiel& ziel() const { return ziel_; }

    // The place of a cell, for the caller to fill at once: null, or holding what this row left
    // there (an earlier value of the same cell, or a value of the row before).  A new row hands
    // the current one on first.
    Zellwert& platz(std::uint32_t zeile, std::uint32_t spalte)
    {
        // Most often the next cell of the current row, in room a row before left.
        if (zeile == aktuelle_ && spalte == belegt_ && spalte < zellen_.size() && spalte < 256) {
            ++belegt_;
            return zellen_[spalte];
        }
        return platz_sonst(zeile, spalte);
    }

    void abschliessen()
    {
        if (geordnet_) {
            if (aktuelle_ != KEINE && !abgebrochen_)
                zeile_abgeben();
            return;
        }
        for (auto& [zeile, zellen] : verstreut_) {
            if (abgebrochen_)
                break;
            Zeile voll;
            for (auto& [spalte, wert] : zellen) {  // in file order: a later cell wins
                if (spalte >= voll.size())
                    voll.resize(spalte + 1);
                voll[spalte] = std::move(wert);
            }
            abgeben(zeile, voll);
        }
    }

private:
    Zellwert& platz_sonst(std::uint32_t zeile, std::uint32_t spalte)
    {
        // The file format has 256 columns (A to IV); a cell beyond is a damaged record.
        if (spalte >= 256)
            throw Beschaedigt(fmt::format("Zelle in Spalte {} außerhalb des Blattes", spalte + 1));
        if (!geordnet_)
            return verstreut_[zeile]
                .emplace_back(std::piecewise_construct, std::forward_as_tuple(spalte),
                              std::forward_as_tuple())
                .second;
        if (zeile != aktuelle_) {
            if (aktuelle_ != KEINE) {
                if (zeile < aktuelle_)
                    throw Beschaedigt("die Zellen stehen nicht in der Folge der Zeilen");
                zeile_abgeben();
            }
            aktuelle_ = zeile;
            belegt_ = 0;
        }
        // The row's vector and the texts in it are kept from row to row, so that most cells
        // are written into the room of the cell above.  The cells skipped since the last one
        // are missing: null.
        if (spalte >= belegt_) {
            for (std::size_t i = belegt_; i < spalte && i < zellen_.size(); ++i)
                zellen_[i] = std::monostate{};
            if (spalte >= zellen_.size())
                zellen_.resize(spalte + 1);
            belegt_ = spalte + 1;
        }
        return zellen_[spalte];
    }

    void zeile_abgeben()
    {
        zellen_.resize(belegt_);
        abgeben(aktuelle_, zellen_);
    }

    void abgeben(std::uint32_t zeile, Zeile& zellen)
    {
        while (naechste_ < zeile && !abgebrochen_) {
            Zeile leer;
            abgebrochen_ = !ziel_.zeile(leer);
            ++naechste_;
        }
        if (abgebrochen_)
            return;
        abgebrochen_ = !ziel_.zeile(zellen);
        naechste_ = zeile + 1;
    }

    ZeilenZiel& ziel_;
    bool geordnet_;
    bool abgebrochen_ = false;
    std::uint32_t naechste_ = 0;  // row index of the next row to hand on
    // The row being collected (row indexes have 16 bits: KEINE is none), its length so far;
    // zellen_ may hold more from earlier rows.
    static constexpr std::uint32_t KEINE = 0xFFFFFFFF;
    std::uint32_t aktuelle_ = KEINE;
    std::size_t belegt_ = 0;
    Zeile zellen_;
    std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, Zellwert>>> verstreut_;
};

// Writes a text into a cell's place, into the room of a text already there.
void text_setzen(Zellwert& platz, std::string_view text)
{
    if (auto* alt = std::get_if<std::string>(&platz)) {
        alt->clear();  // then appending is a plain copy into the room there is
        alt->append(text);
    } else {
        platz.emplace<std::string>(text);
    }
}

struct Zellort {
    std::uint32_t zeile = 0;
    std::uint32_t spalte = 0;
    std::uint16_t xf = 0;
};

class BlattLeser {
public:
    BlattLeser(const Mappe& mappe, const Blattverweis& blatt, const std::string& datei,
               Zeilenablage& ablage)
        : mappe_(mappe), blatt_(blatt), datei_(datei), ablage_(ablage)
    {
    }

    void satz(const Satz& satz, SatzLeser& leser)
    {
        if (formel_text_ && ist_zellsatz(satz.typ)) {
            // A text result without its STRING record: the result is the empty text.
            text_setzen(ablage_.platz(formel_text_->zeile, formel_text_->spalte), {});
            formel_text_.reset();
        }
        switch (satz.typ) {
        case satz::NUMBER: {
            const Zellort ort = ort_lesen(satz, 14);
            zahl(ort, le_double(satz.daten.data() + 6));
            break;
        }
        case satz::RK: {
            const Zellort ort = ort_lesen(satz, 10);
            zahl(ort, rk_wert(le32(satz.daten.data() + 6)));
            break;
        }
        case satz::MULRK: {
            mindestens(satz, 6);
            const auto& d = satz.daten;
            const std::size_t anzahl = (d.size() - 6) / 6;
            const std::uint32_t zeile = le16(d.data());
            const std::uint32_t erste = le16(d.data() + 2);
            const std::uint32_t letzte = le16(d.data() + d.size() - 2);
            if ((d.size() - 6) % 6 != 0 || anzahl == 0 || letzte + 1 != erste + anzahl)
                throw Beschaedigt(fmt::format("ungültiger MULRK-Datensatz in Zeile {}", zeile + 1));
            for (std::size_t i = 0; i < anzahl && ablage_.weiter(); ++i) {
                const std::uint8_t* p = d.data() + 4 + 6 * i;
                zahl(Zellort{zeile, erste + static_cast<std::uint32_t>(i), le16(p)},
                     rk_wert(le32(p + 2)));
            }
            break;
        }
        case satz::LABELSST: {
            const Zellort ort = ort_lesen(satz, 10);
            const std::uint32_t index = le32(satz.daten.data() + 6);
            if (index >= mappe_.texte.size())
                throw Beschaedigt(fmt::format("Zelle {} verweist auf den Text Nr. {}, die Tabelle "
                                              "der Texte hat aber nur {}",
                                              zellname(ort.zeile, ort.spalte), index,
                                              mappe_.texte.size()));
            // One long text may stand in many cells: refused before its first copy.
            Zellwert& platz = ablage_.platz(ort.zeile, ort.spalte);
            if (ueber_zellgrenze(mappe_.texte[index]))
                zu_lang(ort);
            text_setzen(platz, mappe_.texte[index]);
            break;
        }
        case satz::LABEL:
        case satz::RSTRING: {
            const Zellort ort = ort_lesen(satz, 6);
            text_lesen(satz.daten.subspan(6), leser);
            Zellwert& platz = ablage_.platz(ort.zeile, ort.spalte);
            if (ueber_zellgrenze(text_))
                zu_lang(ort);
            text_setzen(platz, text_);
            break;
        }
        case satz::BOOLERR: {
            const Zellort ort = ort_lesen(satz, 8);
            const std::uint8_t wert = satz.daten[6];
            if (satz.daten[7] != 0)
                text_setzen(ablage_.platz(ort.zeile, ort.spalte), fehler_text(wert));
            else
                ablage_.platz(ort.zeile, ort.spalte) = wert != 0;
            break;
        }
        case satz::FORMULA:
            formel(satz);
            break;
        case satz::STRING:
            if (formel_text_) {
                text_lesen(satz.daten, leser);
                Zellwert& platz = ablage_.platz(formel_text_->zeile, formel_text_->spalte);
                if (ueber_zellgrenze(text_))
                    zu_lang(*formel_text_);
                text_setzen(platz, text_);
                formel_text_.reset();
            }
            break;
        case SHRFMLA:
        case ARRAY:
        case TABLE:
            break;  // stand between a formula and its STRING record
        default:
            break;  // BLANK, MULBLANK, DIMENSIONS, ROW, formatting: no values
        }
    }

    void ende()
    {
        if (formel_text_ && ablage_.weiter())
            text_setzen(ablage_.platz(formel_text_->zeile, formel_text_->spalte), {});
        formel_text_.reset();
    }

private:
    static void mindestens(const Satz& satz, std::size_t laenge)
    {
        if (satz.daten.size() < laenge)
            throw Beschaedigt(fmt::format("ein Zelldatensatz (Typ 0x{:04X}) ist zu kurz", satz.typ));
    }

    static Zellort ort_lesen(const Satz& satz, std::size_t laenge)
    {
        mindestens(satz, laenge);
        const auto* d = satz.daten.data();
        return Zellort{le16(d), le16(d + 2), le16(d + 4)};
    }

    // A text in a record and the CONTINUE records after it, into text_.  The buffers are kept
    // from cell to cell.
    void text_lesen(std::span<const std::uint8_t> daten, SatzLeser& leser)
    {
        teile_.clear();
        teile_.push_back(daten);
        leser.fortsetzungen(teile_);
        FeldLeser f(teile_);
        text_.clear();
        if (mappe_.biff8)
            f.text_biff8_anhaengen(text_);
        else
            f.text_biff5_anhaengen(text_, mappe_.codepage);
    }

    Fundstelle fundstelle(const Zellort& ort) const
    {
        return Fundstelle{datei_, blatt_.name, std::size_t{ort.zeile} + 1, ort.spalte,
                          ablage_.ziel().spaltenkopf(ort.spalte)};
    }

    // A text too long for the cell at ort, whose place was just asked for (so that the rows
    // before it, the header among them, have reached the target): refused, unless the target
    // wants no more of the sheet.
    void zu_lang(const Zellort& ort) const
    {
        if (ablage_.weiter())
            zelltext_zu_lang(ablage_.ziel(), datei_, blatt_.name, std::size_t{ort.zeile} + 1,
                             ort.spalte);
    }

    void zahl(const Zellort& ort, double wert)
    {
        const Zahlart art = ort.xf < mappe_.xf_art.size() ? mappe_.xf_art[ort.xf] : Zahlart::Zahl;
        if (art == Zahlart::Zahl || art == Zahlart::Dauer) {  // never fails
            zahl_setzen(ablage_.platz(ort.zeile, ort.spalte), wert);
            return;
        }
        Zellwert& platz = ablage_.platz(ort.zeile, ort.spalte);  // the rows before reach the target
        auto zelle = zahl_zelle(wert, art, mappe_.system1904, tage_);
        if (!zelle)
            throw UngueltigerWert("Ungültiges Datum: Die Tageszahl " + zahl_text(wert) +
                                      " liegt außerhalb der Jahre 1 bis 9999.",
                                  fundstelle(ort));
        platz = std::move(*zelle);
    }

    // The result stored with a formula: a number, or marked by 0xFFFF in its last two bytes a
    // text (in the next STRING record), a boolean, an error or the empty text.
    void formel(const Satz& satz)
    {
        const Zellort ort = ort_lesen(satz, 14);
        const std::uint8_t* ergebnis = satz.daten.data() + 6;
        if (le16(ergebnis + 6) != 0xFFFF) {
            zahl(ort, le_double(ergebnis));
            return;
        }
        switch (ergebnis[0]) {
        case 0:
            formel_text_ = ort;
            break;
        case 1:
            ablage_.platz(ort.zeile, ort.spalte) = ergebnis[2] != 0;
            break;
        case 2:
            text_setzen(ablage_.platz(ort.zeile, ort.spalte), fehler_text(ergebnis[2]));
            break;
        case 3:
            text_setzen(ablage_.platz(ort.zeile, ort.spalte), {});
            break;
        default:
            throw Beschaedigt(fmt::format("unbekannte Art des Formelergebnisses in Zelle {}",
                                          zellname(ort.zeile, ort.spalte)));
        }
    }

    const Mappe& mappe_;
    const Blattverweis& blatt_;
    const std::string& datei_;
    Zeilenablage& ablage_;
    std::optional<Zellort> formel_text_;
    Tagesmerker tage_;
    std::vector<std::span<const std::uint8_t>> teile_;
    std::string text_;
};

} // namespace

void blatt_lesen(const Mappe& mappe, std::span<const std::uint8_t> strom, const Blattverweis& blatt,
                 const std::string& datei, std::size_t& budget, ZeilenZiel& ziel)
{
    // The BOF record, then the look at the order, then the cells: one reader of the budget at
    // a time.
    Satz satz;
    std::size_t nach_bof = 0;
    {
        SatzLeser bof(strom, blatt.position, &budget);
        if (!bof.naechster(satz) || satz.typ != satz::BOF)
            throw Beschaedigt(fmt::format("das Blatt „{}“ beginnt nicht mit einem BOF-Datensatz",
                                          blatt.name));
        nach_bof = bof.position();
    }
    Zeilenablage ablage(ziel, zeilen_geordnet(strom, blatt.position, budget));
    SatzLeser leser(strom, nach_bof, &budget);
    BlattLeser zellen(mappe, blatt, datei, ablage);
    // Charts embedded in a sheet bring their own BOF ... EOF; their records are skipped.
    int tiefe = 1;
    while (ablage.weiter()) {
        if (!leser.naechster(satz))
            throw Beschaedigt(fmt::format("das Blatt „{}“ endet ohne EOF-Datensatz", blatt.name));
        if (satz.typ == satz::BOF) {
            ++tiefe;
        } else if (satz.typ == satz::EOF_) {
            if (--tiefe == 0)
                break;
        } else if (tiefe == 1) {
            zellen.satz(satz, leser);
        }
    }
    zellen.ende();
    ablage.abschliessen();
}

} // namespace vardelo::xls
