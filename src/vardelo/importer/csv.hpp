#pragma once
// The parts of the CSV reader that tests and the benchmark reach directly.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "vardelo/importer/blatt.hpp"

namespace vardelo {

namespace csv {

// Larger CSV files are refused before they are read: no statement comes near, and the positions
// of such a file would fill the memory.
inline constexpr std::uintmax_t MAX_GROESSE = 256u << 20;
// A file is read in blocks of this size, one buffer for all of them.
inline constexpr std::size_t BLOCK = 1u << 20;
// A record may hold at most as many fields as a worksheet has columns.
inline constexpr std::size_t MAX_FELDER = 16384;

// Thrown by zerlegen for a record of more than MAX_FELDER fields.
struct ZuVieleFelder {
    std::size_t zeile;  // the record's number, counted from 1
};

// Thrown by zerlegen for a field of more than MAX_ZELLTEXT characters, before it is kept whole.
struct ZuLangesFeld {
    std::size_t zeile;   // the record's number, counted from 1
    std::size_t spalte;  // the field's index in its record, from 0
};

// The encodings a CSV statement comes in.
enum class Kodierung { utf8, cp1252, latin1 };

// UTF-8 when the bytes are, else Windows-1252 unless they hold one of its five undefined bytes,
// else ISO-8859-1.
Kodierung kodierung_erkennen(std::string_view bytes);

// The same over bytes handed over block by block; a UTF-8 sequence may be cut by a block's end.
class KodierungsErkennung {
public:
    void weiter(std::string_view bytes);
    // The encoding of all bytes so far.
    Kodierung ergebnis() const;

private:
    bool utf8_ = true;
    bool undefiniert_ = false;  // one of Windows-1252's undefined bytes seen
    // The beginning of a UTF-8 sequence the last block ended in, waiting for the rest.
    unsigned char offen_[4] = {};
    std::size_t offen_n_ = 0;
};

// The bytes in that encoding as UTF-8, appended to aus.
void dekodiert_anhaengen(std::string& aus, std::string_view bytes, Kodierung kodierung);

// Splits text into records with the standard quoting: a field in double quotes may
// hold the delimiter, line breaks and doubled quotes; records end at LF, CRLF or a lone CR; an
// empty line is a record without cells.  Calls datensatz for each record with whether it ended
// at a line break (false only for the last record of the text); stops when it returns false.
// Returns false when stopped.  Throws ZuVieleFelder and ZuLangesFeld.  The fields are decoded
// from kodierung to UTF-8.
bool zerlegen(std::string_view text, char trenner,
              const std::function<bool(Zeile&, bool zeilenende)>& datensatz,
              Kodierung kodierung = Kodierung::utf8);

// The delimiter among ";", ",", tab and "|" that splits the complete lines of the first
// `zeichen` characters into the most consistent number of fields (at least two); ";" when
// none does.
char trenner_erkennen(std::string_view text, std::size_t zeichen = 5000);

// The CSV reader over a file's bytes: decodes them, detects the delimiter and hands the records
// to the target as one sheet without a name.  Throws LeseFehler naming the file `name` for a
// record with too many fields, ImportFehler naming the cell for a field too long for a cell.
// The bytes are taken `block` at a time, as from a file.
void lies_bytes(std::string_view bytes, const std::string& name, ZeilenZiel& ziel,
                std::size_t block = BLOCK);

// The same over a file, read twice in blocks of `block` bytes into one buffer (once for the
// encoding, once for the records), so that the file is never held whole.  Throws LeseFehler for
// a file that is missing, a folder, larger than MAX_GROESSE or cannot be read.
void lies_datei(const std::filesystem::path& pfad, ZeilenZiel& ziel, std::size_t block = BLOCK);

} // namespace csv
} // namespace vardelo
