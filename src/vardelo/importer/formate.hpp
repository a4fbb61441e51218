#pragma once
// The two statement formats (freenet lists, Vodafone/Euronics workbooks): which header row
// identifies them and how one data row becomes a Position.  Also the cell helpers shared by the
// readers: header normalisation, cell to text and cell to date.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vardelo/fehler.hpp"
#include "vardelo/importer/blatt.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/zelle.hpp"

namespace vardelo {

// Header name as compared: lower case, umlauts and ß written out, only letters and digits kept
// ("Prämie in EUR" → "praemieineur", "Vo-Nr" → "vonr").  Null, empty text, 0 and false give "".
std::string _norm(const Zellwert& wert);

// Cell as trimmed text; a float without fraction is written as a whole number
// (4915112345678.0 → "4915112345678").
std::string _text(const Zellwert& wert);
// The same kept in texte.
std::string_view _text(const Zellwert& wert, Textspeicher& texte);

// True when _text(wert) would be empty, without building the text.
bool _text_leer(const Zellwert& wert);

// Cell as date: dates and date-times give their date, numbers are spreadsheet day numbers
// (day 0 = 1899-12-30), texts are tried against the known patterns.  Null when nothing matches.
// Throws UngueltigerWert for a day number outside the years 1 to 9999.
std::optional<Datum> _datum(const Zellwert& wert);

// The header names the formats read.  A header finds their columns once, so that a data row
// looks each of them up by index rather than by its name.
enum class Feld : std::uint8_t {
    zeitraum,
    verguetungsart,
    unterhaendler,
    haendlernummer,
    aktiv,
    rufnummer,
    imei_sn,
    geraetename,
    kundenvorname,
    kundename,
    tarif,
    betrag,
    netz,
    dienst,
    aktionscode,
    couponcode,
    anschaltdatum,
    artikelbezeichnung,
    vo_nr,
    praemie,
    abrechnungslauf,
    imei,
    kartennummer,
    kunde,
    tarifkey02,
    text,
};
inline constexpr std::size_t FELD_ANZAHL = static_cast<std::size_t>(Feld::text) + 1;

// The normalised header name of a field ("vonr" for Feld::vo_nr).
std::string_view feld_name(Feld feld);

// The error of the cell under one field of a data row (an amount that is no amount, a day
// number outside the calendar): the conversion's message and the field, so that the table
// discovery can name the cell's place.
class FeldFehler : public UngueltigerWert {
public:
    FeldFehler(const std::string& meldung, Feld feld_) : UngueltigerWert(meldung), feld(feld_) {}
    Feld feld;
};

// A header row: its normalised names and, for each name, the first column that carries it.
class Kopf {
public:
    // Column of a field that is not in the header.
    static constexpr std::size_t KEINE = static_cast<std::size_t>(-1);

    explicit Kopf(const Zeile& kopfzellen);
    // The first column of a normalised name, or nullopt.
    std::optional<std::size_t> spalte(std::string_view norm_name) const;
    // The first column of a field, or KEINE.
    std::size_t spalte(Feld feld) const { return felder_[static_cast<std::size_t>(feld)]; }
    const std::vector<std::string>& normiert() const { return normiert_; }

private:
    // Looked up with a string_view, so no key is built.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::string> normiert_;                                             // per column
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> erste_;  // name → first column
    std::array<std::size_t, FELD_ANZAHL> felder_{};                                // field → first column
};

// A data row as the formats see it: normalised header name → cell value.  Pairs header and row
// as far as the shorter reaches; for a name in several columns the first column wins.
class ZeilenMap {
public:
    // A view of one data row under its header; both must outlive the map.
    ZeilenMap(const Kopf& kopf, const Zeile& zellen) : kopf_(&kopf), zellen_(&zellen) {}
    // The same with the texts of the row's cells kept already (per column: the text cell's
    // text as it stands, or a view without data where the cell's text is not kept so): a field
    // that is such a text, trimmed or not, refers to it instead of being copied.  behalten must outlive
    // the map; the texts must live in the Textspeicher the format is given.
    ZeilenMap(const Kopf& kopf, const Zeile& zellen, const std::vector<std::string_view>* behalten)
        : kopf_(&kopf), zellen_(&zellen), behalten_(behalten)
    {
    }
    // A map of its own from header texts (normalised here) and values, for callers and tests
    // that have no sheet.
    explicit ZeilenMap(const std::vector<std::pair<std::string, Zellwert>>& paare);

    // The cell under a normalised name, or nullptr when the name is not in the row.
    const Zellwert* finde(std::string_view norm_name) const;
    // The same for a field: an index, as every data row asks for every field of its format.
    const Zellwert* finde(Feld feld) const
    {
        const std::size_t spalte = kopf_->spalte(feld);
        return spalte < zellen_->size() ? &(*zellen_)[spalte] : nullptr;
    }
    // The kept text of a field's text cell, or a view without data.
    std::string_view behalten(Feld feld) const
    {
        const std::size_t spalte = kopf_->spalte(feld);
        return behalten_ && spalte < behalten_->size() ? (*behalten_)[spalte] : std::string_view();
    }

private:
    std::shared_ptr<const Kopf> eigener_kopf_;
    std::shared_ptr<const Zeile> eigene_zellen_;
    const Kopf* kopf_ = nullptr;
    const Zeile* zellen_ = nullptr;
    const std::vector<std::string_view>* behalten_ = nullptr;
};

// A statement format.  The base only knows the header test; each format maps its own rows.
class Format {
public:
    virtual ~Format() = default;
    Format(const Format&) = delete;
    Format& operator=(const Format&) = delete;

    std::string key;                  // format key
    std::string anbieter;             // provider key of its positions
    std::vector<std::string> pflicht; // required header names, as written in the statements

    // True when every required name occurs among the normalised header cells.
    bool passt(const std::vector<std::string>& normalisierte_zellen) const;
    // The position of one data row, or nullopt when the row is to be skipped; its texts are
    // kept in texte, quelle (the file's name) must outlive the position.  Throws FeldFehler (an
    // UngueltigerWert) for an amount that is no amount or a day number outside the calendar.
    std::optional<Position> zeile(const ZeilenMap& zeile, std::string_view quelle,
                                  Textspeicher& texte) const;
    // The same written into p, a new (default-constructed) position: true when the row gives a
    // position, false when it is to be skipped (p is then to be dropped; so it is when this
    // throws).  The table discovery fills the positions in their place in its list this way.
    virtual bool zeile(const ZeilenMap& zeile, std::string_view quelle, Textspeicher& texte,
                       Position& p) const = 0;

protected:
    Format(std::string key, std::string anbieter, std::vector<std::string> pflicht);

private:
    std::vector<std::string> pflicht_norm_;
};

class FreenetFormat : public Format {
public:
    FreenetFormat();
    using Format::zeile;
    bool zeile(const ZeilenMap& zeile, std::string_view quelle, Textspeicher& texte,
               Position& p) const override;
};

class VodafoneFormat : public Format {
public:
    VodafoneFormat();
    using Format::zeile;
    bool zeile(const ZeilenMap& zeile, std::string_view quelle, Textspeicher& texte,
               Position& p) const override;
};

// The known formats in the order the header search tries them: freenet, then Vodafone.
extern const std::vector<const Format*> FORMATE;

} // namespace vardelo
