#pragma once
// Reading one statement file: choosing the reader by extension, finding the table of each sheet,
// the first-sheet rule of Vodafone workbooks, the warnings and the file's digest.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vardelo/importer/blatt.hpp"
#include "vardelo/importer/formate.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/importer/xls.hpp"

namespace vardelo {

// Reads a statement file.  Throws ImportFehler when the file type is unknown, the file is empty
// (no byte, or only blanks and line breaks), no known statement table is found or a limit is
// passed (positions, text, a cell's length), LeseFehler for a file that cannot be opened or is
// damaged, and UngueltigerWert for an amount that is no amount or a day number outside the
// calendar; an error of one cell names its place (MitFundstelle).  Any other std::exception from
// below (memory running out, a library's error) becomes a LeseFehler in German words; only when
// even that message finds no memory does std::bad_alloc leave it, and an exception of a type not
// derived from std::exception passes unchanged.  Nothing is returned in part.
ImportErgebnis lies_datei(const std::filesystem::path& pfad);

// Told the number of rows read so far, every LESE_TAKT rows while a file is read (from the same
// thread, between two rows).  It should not throw: its error would reach the caller as one about
// the file, a LeseFehler unless it is one of the three above.
using LeseFortschritt = std::function<void(std::size_t zeilen)>;
inline constexpr std::size_t LESE_TAKT = 512;
// The same, reporting its progress; an empty fortschritt is not called.
ImportErgebnis lies_datei(const std::filesystem::path& pfad, const LeseFortschritt& fortschritt);

// SHA-256 of the file's bytes as 64 lower-case hex digits.  Throws LeseFehler.
std::string _sha256(const std::filesystem::path& pfad);

// At most this many positions are read from one file; a file with more is refused.  A position
// takes 88 bytes besides its texts (bounded by MAX_TEXT below), so this bounds a file's
// positions to some 22 MB.
inline constexpr std::size_t MAX_POSITIONEN = 250000;

// At most this much text is made from one file: bytes of the positions' fields and roh texts
// (and, each on its own, of a workbook's shared texts); a file that gives more is refused.  A genuine statement
// row gives well under a kilobyte, so 250,000 positions pass with room to spare, while a file
// whose long texts are used by row after row stops here instead of filling the memory.
inline constexpr std::size_t MAX_TEXT = 256u << 20;

// Refuses the file datei for giving more than MAX_TEXT of text (ImportFehler).
[[noreturn]] void text_zu_viel(const std::string& datei);

// The table of one sheet: the format that recognised its header row and the positions below.
struct Tabelle {
    const Format* format = nullptr;
    Positionen positionen;
    std::shared_ptr<Textspeicher> texte;  // what the positions' texts are kept in
};

// Table discovery in one sheet, fed row by row.  zeile() returns false once the rest of the
// sheet does not matter (no header in the first 40 rows, or more than 20 empty rows in a row).
class TabellenSuche {
public:
    // platz: how many positions to make room for once the header is found (a guess from the
    // file's size, so that a large table is not moved again and again while it grows).
    // hoechstens: positions allowed; one more throws ImportFehler.  text_hoechstens: bytes of
    // text the positions may hold (see MAX_TEXT); more throws ImportFehler.  texte: where the
    // positions' texts are kept, shared by the tables of one file; a store of its own when null.
    TabellenSuche(std::string datei, std::string blatt, std::size_t platz = 0,
                  std::size_t hoechstens = MAX_POSITIONEN,
                  std::size_t text_hoechstens = MAX_TEXT,
                  std::shared_ptr<Textspeicher> texte = nullptr);
    bool zeile(Zeile& zellen);
    // The header text of a column once the header row is found (trimmed), else "".
    std::string spaltenkopf(std::size_t spalte) const;
    // Positions found so far.
    std::size_t anzahl() const { return positionen_.size(); }
    // Bytes of text the positions found so far hold.
    std::size_t text() const { return text_; }
    // The result: nullopt when the sheet has no known header row.
    std::optional<Tabelle> ergebnis() &&;

private:
    bool kopfzeile_pruefen(const Zeile& zellen);
    bool roh_ablegen(const Zeile& zellen, std::size_t rest, Rohzeile& roh);

    std::string datei_;
    std::string blatt_;
    std::size_t zeilen_ = 0;   // rows seen so far
    std::size_t leer_ = 0;     // consecutive empty rows below the header
    std::size_t platz_ = 0;
    std::size_t hoechstens_ = MAX_POSITIONEN;
    std::size_t text_hoechstens_ = MAX_TEXT;
    std::size_t text_ = 0;
    const Format* format_ = nullptr;
    std::optional<Kopf> kopf_;
    std::vector<std::string> kopf_texte_;  // per column, for messages that name a cell
    std::shared_ptr<Textspeicher> texte_;
    std::string_view quelle_;              // the file's name, kept in texte_
    const RohVorlage* vorlage_ = nullptr;  // the keys of position.roh, kept in texte_
    std::vector<int> roh_spalte_;          // per slot, per row: the column whose value counts, or -1
    std::vector<std::string_view> roh_texte_;  // per column, per row: its text kept as it stands
    Positionen positionen_;
};

// The function form over a whole sheet: the format and positions, or nullopt.
std::optional<Tabelle> _tabellen_aus_rows(const std::vector<Zeile>& zeilen,
                                          const std::string& datei,
                                          const std::string& blatt = "");

// The readers: each hands the file's sheets to the target row by row and stops reading a
// sheet when the target says so.  They throw LeseFehler for damaged or unreadable files.
void _lies_csv(const std::filesystem::path& pfad, ZeilenZiel& ziel);
void _lies_xlsx(const std::filesystem::path& pfad, ZeilenZiel& ziel);
// Legacy Excel (BIFF) workbooks.

// Bytes to text: UTF-8 (byte-order mark dropped), else Windows-1252, else ISO-8859-1.
std::string _decode(std::string_view bytes);

} // namespace vardelo
