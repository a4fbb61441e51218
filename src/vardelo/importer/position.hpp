#pragma once
// A statement line as read from a provider's file, and the result of reading one file.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vardelo/fehler.hpp"
#include "vardelo/importer/rohzeile.hpp"
#include "vardelo/importer/textspeicher.hpp"
#include "vardelo/zelle.hpp"

namespace vardelo {

inline constexpr const char* FREENET = "freenet";
inline constexpr const char* VODAFONE = "vodafone";

// Provider keys and display names, in this order.
inline const std::vector<std::pair<std::string, std::string>> ANBIETER = {
    {"freenet", "freenet"},
    {"vodafone", "Vodafone"},
};

// Display name of a provider key; a key without entry is shown as itself.
std::string anbieter_name(std::string_view key);

// The statement row as read: header text (untrimmed, as in the file) to cell value, in column
// order.  A header text that occurs twice keeps its first place and its last value; "_blatt"
// names the worksheet and stands last.
using RohZeile = std::vector<std::pair<std::string, Zellwert>>;

// The JSON object text stored in position.roh: no indentation, separators ", " and ": ",
// characters outside ASCII unescaped, dates and date-times as ISO text.
std::string roh_json(const RohZeile& roh);

// The pieces of that text, appended to aus: a string with only the escapes JSON requires, and a
// cell value (non-finite numbers in JavaScript's spelling NaN, Infinity, -Infinity).
void json_text_anhaengen(std::string& aus, std::string_view text);
void json_wert_anhaengen(std::string& aus, const Zellwert& wert);
// The same for writers that build many rows in memory of their own: json_wert_schreiben writes
// the value's text at aus, which has room for json_wert_hoechstens(wert) bytes, and returns its
// end.
std::size_t json_wert_hoechstens(const Zellwert& wert);
char* json_wert_schreiben(char* aus, const Zellwert& wert);

// A statement line as read.  The texts are views: into the Textspeicher of the result or table
// that holds the position, or into texts that live as long as the program (a format's provider
// key, string literals).
struct Position {
    std::string_view anbieter;
    std::string_view zeitraum;
    std::string_view provisionsart;
    std::string_view kennung;
    std::optional<Datum> datum;
    std::string_view rufnummer;
    std::string_view imei;
    std::string_view geraet;
    std::string_view vorname;
    std::string_view name;
    std::string_view tarif;
    std::int64_t betrag_cent = 0;
    std::string_view netz;
    std::string_view dienst;
    std::string_view aktionscode;
    std::string_view quelle;
    // The statement row as read, written as roh_json's text when asked.
    Rohzeile roh;
};

// The positions of one read.  Most of a position's texts are pieces of its row as read, so
// each is kept as its place in that row (four bytes) instead of a view (sixteen): a hundred
// thousand positions take some 9 MB instead of 27.  The few texts from elsewhere (the provider
// key, the file's name) are kept once each; a position whose texts fit neither way is kept
// whole.  Positions are handed out by value; change one with setzen().
class Positionen {
public:
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Position;
        using difference_type = std::ptrdiff_t;
        using reference = const Position;
        using pointer = void;

        const_iterator() = default;
        const_iterator(const Positionen* liste, std::size_t i) : liste_(liste), i_(i) {}
        const Position operator*() const { return (*liste_)[i_]; }
        const_iterator& operator++()
        {
            ++i_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator alt = *this;
            ++i_;
            return alt;
        }
        bool operator==(const const_iterator& b) const { return i_ == b.i_; }

    private:
        const Positionen* liste_ = nullptr;
        std::size_t i_ = 0;
    };

    Positionen() = default;
    Positionen(std::initializer_list<Position> liste) { *this = liste; }
    Positionen& operator=(std::initializer_list<Position> liste);

    std::size_t size() const { return eintraege_.size(); }
    bool empty() const { return eintraege_.empty(); }
    std::size_t capacity() const { return eintraege_.capacity(); }
    void reserve(std::size_t n);
    void shrink_to_fit() { eintraege_.shrink_to_fit(); }
    void clear();

    void push_back(const Position& p);
    void setzen(std::size_t i, const Position& p);
    // Appends all of andere (whose texts must live as long as these).
    void anhaengen(const Positionen& andere);

    const Position operator[](std::size_t i) const;
    const Position at(std::size_t i) const;
    const Position front() const { return (*this)[0]; }
    const Position back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    // One position.  A text is 0 (empty), WORT | index into woerter_, or its offset behind
    // basis (16 bits) and its length (15 bits).  A position kept whole has roh_laenge GANZ and
    // its index in ganz_ as betrag_cent.
    struct Eintrag {
        const char* basis = nullptr;  // the row as read: its values or its JSON text
        const RohVorlage* vorlage = nullptr;
        std::int64_t betrag_cent = 0;
        std::uint32_t roh_laenge = 0;
        std::uint32_t datum = KEIN_DATUM;  // year << 16 | month << 8 | day
        std::uint32_t texte[14] = {};
    };
    static_assert(sizeof(Eintrag) <= 88, "the size the comments give");
    static constexpr std::uint32_t WORT = 0x80000000u;
    static constexpr std::uint32_t MAX_VERSATZ = 0xFFFF;
    static constexpr std::uint32_t MAX_LAENGE = 0x7FFF;
    static constexpr std::uint32_t GANZ = 0xFFFFFFFFu;
    static constexpr std::uint32_t KEIN_DATUM = 0xFFFFFFFFu;
    static constexpr std::size_t MAX_WOERTER = 4096;

    bool eintragen(const Position& p, Eintrag& e);
    Eintrag ganz_ablegen(const Position& p);
    bool text_eintragen(std::string_view text, const char* basis, std::uint32_t vorher,
                        std::uint32_t& ziel);
    std::string_view text(const Eintrag& e, std::uint32_t t) const
    {
        if (t == 0)
            return {};
        if (t & WORT)
            return woerter_[t & ~WORT];
        return {e.basis + (t >> 15), t & MAX_LAENGE};
    }

    std::vector<Eintrag> eintraege_;
    std::vector<Position> ganz_;
    std::vector<std::string_view> woerter_;
    struct WortHash {
        std::size_t operator()(const std::pair<const char*, std::size_t>& w) const
        {
            return std::hash<const char*>{}(w.first) ^ (w.second * 0x9E3779B97F4A7C15ull);
        }
    };
    std::unordered_map<std::pair<const char*, std::size_t>, std::uint32_t, WortHash> wort_index_;
};

struct ImportErgebnis {
    std::string datei;   // file name without folder
    std::string sha256;  // 64 lower-case hex digits
    std::string format;  // format keys found, sorted, joined by "+"
    Positionen positionen;
    std::vector<std::string> warnungen;
    // The texts the positions refer to; copies of the result share them.
    std::shared_ptr<Textspeicher> texte = std::make_shared<Textspeicher>();

    // A copy of text that lives as long as the result, and a row as read given as its JSON
    // text: for positions made by hand.
    std::string_view text(std::string_view t) { return texte->ablegen(t); }
    Rohzeile roh(std::string_view json) { return Rohzeile(text(json)); }
};

// A file that cannot be read as a statement.  The message may have several lines; the import
// report shows the first.
class ImportFehler : public MitFundstelle {
public:
    using MitFundstelle::MitFundstelle;
};

// A file that cannot be opened or is damaged (a truncated workbook, a text named .xlsx).  The
// message is German and names the file.
class LeseFehler : public MitFundstelle {
public:
    using MitFundstelle::MitFundstelle;
};

} // namespace vardelo
