#pragma once
// A statement line as read from a provider's file, and the result of reading one file.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

struct ImportErgebnis {
    std::string datei;   // file name without folder
    std::string sha256;  // 64 lower-case hex digits
    std::string format;  // format keys found, sorted, joined by "+"
    std::vector<Position> positionen;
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
class ImportFehler : public std::runtime_error, public MitFundstelle {
public:
    explicit ImportFehler(const std::string& meldung) : std::runtime_error(meldung) {}
    // A refusal caused by one cell, named after the message.
    ImportFehler(const std::string& meldung, Fundstelle ort)
        : std::runtime_error(mit_fundstelle(meldung, ort)), MitFundstelle(std::move(ort))
    {
    }
};

// A file that cannot be opened or is damaged (a truncated workbook, a text named .xlsx).  The
// message is German and names the file.
class LeseFehler : public std::runtime_error, public MitFundstelle {
public:
    explicit LeseFehler(const std::string& meldung) : std::runtime_error(meldung) {}
    LeseFehler(const std::string& meldung, Fundstelle ort)
        : std::runtime_error(mit_fundstelle(meldung, ort)), MitFundstelle(std::move(ort))
    {
    }
};

} // namespace vardelo
