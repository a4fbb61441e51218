#pragma once
// The two statement formats (freenet lists, Vodafone/Euronics workbooks): which header row
// identifies them and how one data row becomes a Position.  Also the cell helpers shared by the
// readers: header normalisation, cell to text and cell to date.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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

// True when _text(wert) would be empty, without building the text.
bool _text_leer(const Zellwert& wert);

// Cell as date: dates and date-times give their date, numbers are spreadsheet day numbers
// (day 0 = 1899-12-30), texts are tried against the known patterns.  Null when nothing matches.
// Throws UngueltigerWert for a day number outside the years 1 to 9999.
std::optional<Datum> _datum(const Zellwert& wert);

// A header row: its normalised names and, for each name, the first column that carries it.
class Kopf {
public:
    explicit Kopf(const Zeile& kopfzellen);
    // The first column of a normalised name, or nullopt.
    std::optional<std::size_t> spalte(std::string_view norm_name) const;
    const std::vector<std::string>& normiert() const { return normiert_; }

private:
    // Looked up with a string_view: every cell of every row asks, so no key is built.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::string> normiert_;                                             // per column
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> erste_;  // name → first column
};

// A data row as the formats see it: normalised header name → cell value.  Pairs header and row
// as far as the shorter reaches; for a name in several columns the first column wins.
class ZeilenMap {
public:
    // A view of one data row under its header; both must outlive the map.
    ZeilenMap(const Kopf& kopf, const Zeile& zellen) : kopf_(&kopf), zellen_(&zellen) {}
    // A map of its own from header texts (normalised here) and values, for callers and tests
    // that have no sheet.
    explicit ZeilenMap(const std::vector<std::pair<std::string, Zellwert>>& paare);

    // The cell under a normalised name, or nullptr when the name is not in the row.
    const Zellwert* finde(std::string_view norm_name) const;

private:
    std::shared_ptr<const Kopf> eigener_kopf_;
    std::shared_ptr<const Zeile> eigene_zellen_;
    const Kopf* kopf_ = nullptr;
    const Zeile* zellen_ = nullptr;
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
    // The position of one data row, or nullopt when the row is to be skipped.  Throws
    // UngueltigerWert for an amount that is no amount or a day number outside the calendar.
    virtual std::optional<Position> zeile(const ZeilenMap& zeile,
                                          const std::string& datei) const = 0;

protected:
    Format(std::string key, std::string anbieter, std::vector<std::string> pflicht);

private:
    std::vector<std::string> pflicht_norm_;
};

class FreenetFormat : public Format {
public:
    FreenetFormat();
    std::optional<Position> zeile(const ZeilenMap& zeile, const std::string& datei) const override;
};

class VodafoneFormat : public Format {
public:
    VodafoneFormat();
    std::optional<Position> zeile(const ZeilenMap& zeile, const std::string& datei) const override;
};

// The known formats in the order the header search tries them: freenet, then Vodafone.
extern const std::vector<const Format*> FORMATE;

} // namespace vardelo
