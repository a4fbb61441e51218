// CSV statements: decoding, delimiter detection and the standard quoting.

#include "vardelo/importer/csv.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "vardelo/importer/lesen.hpp"
#include "vardelo/text.hpp"
#include "vardelo/pfad.hpp"

namespace vardelo {

// ---------------------------------------------------------------- decoding

namespace {

// Windows-1252 from 0x80 to 0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char16_t, 32> CP1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

namespace csv {

namespace {

// The length of the UTF-8 sequence a byte begins, 0 for a byte that begins none.
std::size_t sequenz_laenge(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

} // namespace

void KodierungsErkennung::weiter(std::string_view bytes)
{
    if (!undefiniert_)
        undefiniert_ = std::any_of(bytes.begin(), bytes.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b >= 0x80 && b <= 0x9F && CP1252[b - 0x80] == 0;
        });
    if (!utf8_)
        return;
    if (offen_n_ > 0) {
        // The sequence the last block ended in, completed with this block's first bytes.
        const std::size_t laenge = sequenz_laenge(offen_[0]);
        const std::size_t dazu = std::min(laenge - offen_n_, bytes.size());
        std::memcpy(offen_ + offen_n_, bytes.data(), dazu);
        offen_n_ += dazu;
        bytes.remove_prefix(dazu);
        if (offen_n_ < laenge)
            return;
        offen_n_ = 0;
        utf8_ = text::ist_utf8(std::string_view(reinterpret_cast<const char*>(offen_), laenge));
        if (!utf8_)
            return;
    }
    // A sequence cut off by the block's end waits for the next block.  Its first byte begins a
    // character in any UTF-8 text, so the two parts are UTF-8 exactly when the whole is.
    std::size_t schnitt = bytes.size();
    for (std::size_t k = 1; k <= std::min<std::size_t>(3, bytes.size()); ++k) {
        const auto b = static_cast<unsigned char>(bytes[bytes.size() - k]);
        if ((b & 0xC0) == 0x80)
            continue;
        if (sequenz_laenge(b) > k)
            schnitt = bytes.size() - k;
        break;
    }
    utf8_ = text::ist_utf8(bytes.substr(0, schnitt));
    if (utf8_) {
        offen_n_ = bytes.size() - schnitt;
        std::memcpy(offen_, bytes.data() + schnitt, offen_n_);
    }
}

Kodierung KodierungsErkennung::ergebnis() const
{
    // A sequence still open at the end is cut off: no UTF-8.
    if (utf8_ && offen_n_ == 0)
        return Kodierung::utf8;
    return undefiniert_ ? Kodierung::latin1 : Kodierung::cp1252;
}

Kodierung kodierung_erkennen(std::string_view bytes)
{
    KodierungsErkennung erkennung;
    erkennung.weiter(bytes);
    return erkennung.ergebnis();
}

void dekodiert_anhaengen(std::string& aus, std::string_view bytes, Kodierung kodierung)
{
    if (kodierung == Kodierung::utf8) {
        aus.append(bytes);
        return;
    }
    // Runs of ASCII, the most of any statement, are copied in one piece.
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        std::size_t j = i;
        while (j < n && static_cast<unsigned char>(bytes[j]) < 0x80)
            ++j;
        aus.append(bytes.data() + i, j - i);
        if (j == n)
            break;
        const auto b = static_cast<unsigned char>(bytes[j]);
        if (kodierung == Kodierung::cp1252 && b <= 0x9F)
            text::utf8_anhaengen(aus, CP1252[b - 0x80]);
        else
            text::utf8_anhaengen(aus, b);  // ISO-8859-1 is the first 256 code points
        i = j + 1;
    }
}

} // namespace csv

std::string _decode(std::string_view bytes)
{
    const csv::Kodierung kodierung = csv::kodierung_erkennen(bytes);
    if (kodierung == csv::Kodierung::utf8 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    std::string aus;
    aus.reserve(bytes.size() + (kodierung == csv::Kodierung::utf8 ? 0 : bytes.size() / 8));
    csv::dekodiert_anhaengen(aus, bytes, kodierung);
    return aus;
}

// ---------------------------------------------------------------- parsing

namespace {

// The standard quoting over a text handed over piece by piece: a record, a quoted field or a
// CRLF may run across the border of two pieces, so everything the splitter is in the middle of
// stays between the calls.
class Zerleger {
public:
    using Ziel = std::function<bool(Zeile&, bool zeilenende)>;

    Zerleger(char trenner, const Ziel& datensatz, csv::Kodierung kodierung)
        : trenner_(trenner), datensatz_(datensatz), kodierung_(kodierung)
    {
    }

    // The next piece; false once datensatz has stopped.
    bool weiter(std::string_view text);
    // The end of the text: the last record, when it has no line break behind it.
    bool ende();

private:
    void feld_beginnen();
    void anhaengen(std::string_view stueck);
    void feld_ende();
    bool satz_ende(std::string_view text, std::size_t& i);

    const char trenner_;
    const Ziel& datensatz_;
    const csv::Kodierung kodierung_;
    // The cells of a record stay from record to record, so a field's text goes into the string
    // the same column had before instead of a new one.
    Zeile zellen_;
    std::size_t belegt_ = 0;  // cells of the current record
    std::string* feld_ = nullptr;
    enum { SATZ_ANFANG, FELD_ANFANG, IM_FELD, IN_ANF, ANF_IN_ANF } zustand_ = SATZ_ANFANG;
    bool nach_cr_ = false;  // the last record ended at a CR that ended its piece
    std::size_t saetze_ = 0;
    // A field longer than a cell can hold is refused before it is kept: its characters are
    // counted only once its bytes pass the bound, and each byte only once.
    std::size_t gezaehlt_ = 0;  // bytes of feld_ counted
    std::size_t zeichen_ = 0;   // their characters
};

// The current field's string, empty, in the next cell.
void Zerleger::feld_beginnen()
{
    // A line of nothing but delimiters would otherwise make millions of empty cells.
    if (belegt_ == csv::MAX_FELDER)
        throw csv::ZuVieleFelder{saetze_ + 1};
    if (belegt_ == zellen_.size())
        zellen_.emplace_back(std::string());
    Zellwert& zelle = zellen_[belegt_++];
    if (auto* s = std::get_if<std::string>(&zelle))
        s->clear();
    else
        zelle.emplace<std::string>();
    feld_ = &std::get<std::string>(zelle);
}

void Zerleger::anhaengen(std::string_view stueck)
{
    if (!feld_)
        feld_beginnen();
    if (feld_->size() + stueck.size() > MAX_ZELLTEXT) {
        // Counted by the bytes that begin a character, so a character cut by a piece's border
        // counts once.
        zeichen_ += text::zeichen_zahl(std::string_view(*feld_).substr(gezaehlt_));
        gezaehlt_ = feld_->size();
        // In the single-byte encodings every byte is one character.
        const std::size_t neu = kodierung_ == csv::Kodierung::utf8
                                    ? text::zeichen_zahl(stueck, MAX_ZELLTEXT - zeichen_)
                                    : stueck.size();
        if (zeichen_ + neu > MAX_ZELLTEXT)
            throw csv::ZuLangesFeld{saetze_ + 1, belegt_ - 1};
    }
    csv::dekodiert_anhaengen(*feld_, stueck, kodierung_);
}

void Zerleger::feld_ende()
{
    if (!feld_)
        feld_beginnen();
    feld_ = nullptr;
    gezaehlt_ = zeichen_ = 0;
}

// Ends the record at a line break at text[i] (LF, CRLF or a lone CR); i moves past it.  A CR at
// the piece's end leaves the LF that may follow to the next piece.
bool Zerleger::satz_ende(std::string_view text, std::size_t& i)
{
    if (text[i] == '\r') {
        if (i + 1 == text.size())
            nach_cr_ = true;
        else if (text[i + 1] == '\n')
            ++i;
    }
    ++i;
    zustand_ = SATZ_ANFANG;
    ++saetze_;
    zellen_.resize(belegt_);
    belegt_ = 0;
    return datensatz_(zellen_, true);
}

bool Zerleger::weiter(std::string_view text)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    if (nach_cr_ && n > 0) {
        nach_cr_ = false;
        if (text[0] == '\n')
            i = 1;  // the LF of a CRLF
    }
    while (i < n) {
        const char c = text[i];
        switch (zustand_) {
        case SATZ_ANFANG:
            if (c == '\n' || c == '\r') {
                if (!satz_ende(text, i))  // an empty line is a row without cells
                    return false;
                continue;
            }
            zustand_ = FELD_ANFANG;
            continue;
        case FELD_ANFANG:
            if (c == '"') {
                zustand_ = IN_ANF;
                ++i;
            } else if (c == trenner_) {
                feld_ende();
                ++i;
            } else if (c == '\n' || c == '\r') {
                feld_ende();
                if (!satz_ende(text, i))
                    return false;
            } else {
                zustand_ = IM_FELD;
            }
            continue;
        case IM_FELD: {
            // The plain part of a field up to the next delimiter or line break in one go.
            std::size_t j = i;
            while (j < n && text[j] != trenner_ && text[j] != '\n' && text[j] != '\r')
                ++j;
            anhaengen(text.substr(i, j - i));
            i = j;
            if (i == n)
                break;
            feld_ende();
            if (text[i] == trenner_) {
                ++i;
                zustand_ = FELD_ANFANG;
            } else if (!satz_ende(text, i)) {
                return false;
            }
            continue;
        }
        case IN_ANF: {
            const std::size_t j = text.find('"', i);
            if (j == std::string_view::npos) {
                anhaengen(text.substr(i));  // the field goes on in the next piece
                i = n;
                break;
            }
            anhaengen(text.substr(i, j - i));
            i = j + 1;
            zustand_ = ANF_IN_ANF;
            continue;
        }
        case ANF_IN_ANF:
            if (c == '"') {
                anhaengen("\"");
                ++i;
                zustand_ = IN_ANF;
            } else if (c == trenner_) {
                feld_ende();
                ++i;
                zustand_ = FELD_ANFANG;
            } else if (c == '\n' || c == '\r') {
                feld_ende();
                if (!satz_ende(text, i))
                    return false;
            } else {
                zustand_ = IM_FELD;  // text after the closing quote belongs to the field
            }
            continue;
        }
    }
    return true;
}

bool Zerleger::ende()
{
    // The last record when no line break follows it; an unclosed quote ends here too.
    if (zustand_ == SATZ_ANFANG)
        return true;
    feld_ende();
    zellen_.resize(belegt_);
    zustand_ = SATZ_ANFANG;
    return datensatz_(zellen_, false);
}

} // namespace

namespace csv {

bool zerlegen(std::string_view text, char trenner,
              const std::function<bool(Zeile&, bool zeilenende)>& datensatz, Kodierung kodierung)
{
    Zerleger zerleger(trenner, datensatz, kodierung);
    return zerleger.weiter(text) && zerleger.ende();
}

char trenner_erkennen(std::string_view text, std::size_t zeichen)
{
    // The sample: the first `zeichen` characters (not bytes).
    std::size_t ende = 0;
    for (std::size_t gezaehlt = 0; ende < text.size(); ++ende) {
        if ((static_cast<unsigned char>(text[ende]) & 0xC0) != 0x80) {
            if (gezaehlt == zeichen)
                break;
            ++gezaehlt;
        }
    }
    const std::string_view probe = text.substr(0, ende);
    const bool abgeschnitten = ende < text.size();

    char bester = ';';
    double beste_quote = 0;
    std::size_t beste_felder = 0;
    for (const char kandidat : {';', ',', '\t', '|'}) {
        std::vector<std::size_t> anzahlen;
        std::size_t unvollstaendig = 0;  // the record cut off by the end of the sample
        zerlegen(probe, kandidat, [&](Zeile& zellen, bool zeilenende) {
            if (!zellen.empty()) {
                anzahlen.push_back(zellen.size());
                unvollstaendig = abgeschnitten && !zeilenende ? zellen.size() : 0;
            }
            return true;
        });
        // Complete lines only, unless the sample holds nothing but a cut-off line.
        if (unvollstaendig != 0 && anzahlen.size() > 1)
            anzahlen.pop_back();
        if (anzahlen.empty())
            continue;
        std::map<std::size_t, std::size_t> haeufigkeit;
        for (const auto a : anzahlen)
            ++haeufigkeit[a];
        std::size_t felder = 0, wie_oft = 0;
        for (const auto& [a, h] : haeufigkeit)
            if (h >= wie_oft) {  // equal frequency: the larger field count
                felder = a;
                wie_oft = h;
            }
        if (felder < 2)
            continue;
        const double quote = static_cast<double>(wie_oft) / static_cast<double>(anzahlen.size());
        if (quote > beste_quote || (quote == beste_quote && felder > beste_felder)) {
            bester = kandidat;
            beste_quote = quote;
            beste_felder = felder;
        }
    }
    return bester;
}

} // namespace csv

// ---------------------------------------------------------------- reading

namespace {

[[noreturn]] void nicht_zu_lesen(const std::string& name)
{
    throw LeseFehler("Die Datei „" + name + "“ kann nicht gelesen werden.");
}

// Where the reader takes its bytes from, twice from the start.
class Quelle {
public:
    virtual ~Quelle() = default;
    // Up to n bytes into ziel; 0 at the end.
    virtual std::size_t lesen(char* ziel, std::size_t n) = 0;
    virtual void von_vorn() = 0;
};

class Speicherquelle : public Quelle {
public:
    explicit Speicherquelle(std::string_view bytes) : bytes_(bytes) {}
    std::size_t lesen(char* ziel, std::size_t n) override
    {
        n = std::min(n, bytes_.size() - stelle_);
        std::memcpy(ziel, bytes_.data() + stelle_, n);
        stelle_ += n;
        return n;
    }
    void von_vorn() override { stelle_ = 0; }

private:
    std::string_view bytes_;
    std::size_t stelle_ = 0;
};

// The bytes the file has when it is opened: a file that grows meanwhile is read as it was, one
// that gets shorter or fails to read is refused.
class Dateiquelle : public Quelle {
public:
    Dateiquelle(const std::filesystem::path& pfad, const std::string& name)
        : ein_(pfad, std::ios::binary), name_(name)
    {
        if (!ein_ || !ein_.seekg(0, std::ios::end))
            throw LeseFehler("Die Datei „" + name + "“ kann nicht geöffnet werden.");
        groesse_ = static_cast<std::uintmax_t>(ein_.tellg());
        von_vorn();
    }
    std::size_t lesen(char* ziel, std::size_t n) override
    {
        n = static_cast<std::size_t>(std::min<std::uintmax_t>(n, groesse_ - stelle_));
        ein_.read(ziel, static_cast<std::streamsize>(n));
        if (static_cast<std::size_t>(ein_.gcount()) != n)
            nicht_zu_lesen(name_);
        stelle_ += n;
        return n;
    }
    void von_vorn() override
    {
        ein_.clear();
        if (!ein_.seekg(0))
            nicht_zu_lesen(name_);
        stelle_ = 0;
    }

private:
    std::ifstream ein_;
    const std::string& name_;
    std::uintmax_t groesse_ = 0;
    std::uintmax_t stelle_ = 0;
};

void lies_quelle(Quelle& quelle, const std::string& name, ZeilenZiel& ziel, std::size_t block)
{
    using namespace csv;
    block = std::max<std::size_t>(block, 1);
    const std::unique_ptr<char[]> puffer(new char[block]);

    // The first pass finds the encoding, which only all bytes tell, and keeps the file's
    // beginning for the delimiter: 5000 characters of at most four bytes behind a byte-order
    // mark, and one byte more to tell a cut-off sample.
    constexpr std::size_t PROBE = 5000;  // trenner_erkennen's characters
    constexpr std::size_t PROBE_BYTES = 3 + 4 * PROBE + 1;
    KodierungsErkennung erkennung;
    std::string anfang;
    std::uintmax_t groesse = 0;
    for (std::size_t n; (n = quelle.lesen(puffer.get(), block)) > 0;) {
        const std::string_view stueck(puffer.get(), n);
        erkennung.weiter(stueck);
        if (anfang.size() < PROBE_BYTES)
            anfang.append(stueck.substr(0, PROBE_BYTES - anfang.size()));
        groesse += n;
    }
    const Kodierung kodierung = erkennung.ergebnis();

    // The bytes are split as they are, the delimiters, quotes and line breaks being the same in
    // all three encodings, and each field is decoded on its own.  The delimiter is found in the
    // decoded characters of the file's beginning.
    std::size_t bom = 0;
    char trenner;
    if (kodierung == Kodierung::utf8) {
        std::string_view text = anfang;
        if (text.starts_with("\xEF\xBB\xBF")) {
            bom = 3;
            text.remove_prefix(bom);
        }
        trenner = trenner_erkennen(text, PROBE);
    } else {
        std::string probe;
        dekodiert_anhaengen(probe, std::string_view(anfang).substr(0, PROBE + 1), kodierung);
        trenner = trenner_erkennen(probe, PROBE);
    }
    anfang = std::string();

    // The second pass splits the same bytes.
    ziel.blatt_beginn("");
    try {
        const std::function<bool(Zeile&, bool)> datensatz = [&](Zeile& zellen, bool) {
            return ziel.zeile(zellen);
        };
        Zerleger zerleger(trenner, datensatz, kodierung);
        quelle.von_vorn();
        bool weiter = true;
        for (std::uintmax_t gelesen = 0; weiter && gelesen < groesse;) {
            const std::size_t n = quelle.lesen(
                puffer.get(), static_cast<std::size_t>(std::min<std::uintmax_t>(block, groesse - gelesen)));
            if (n == 0)
                nicht_zu_lesen(name);
            std::string_view stueck(puffer.get(), n);
            if (gelesen < bom)
                stueck.remove_prefix(std::min<std::size_t>(bom - static_cast<std::size_t>(gelesen), n));
            gelesen += n;
            weiter = zerleger.weiter(stueck);
        }
        if (weiter)
            zerleger.ende();
    } catch (const ZuVieleFelder& e) {
        throw LeseFehler("Die Datei „" + name + "“ wird nicht gelesen: Zeile " +
                         std::to_string(e.zeile) + " hat mehr als " +
                         text::gruppiert(MAX_FELDER) +
                         " Felder. Ist sie wirklich eine Abrechnung im CSV-Format?");
    } catch (const ZuLangesFeld& e) {
        zelltext_zu_lang(ziel, name, "", e.zeile, e.spalte);
    }
    ziel.blatt_ende();
}

} // namespace

void csv::lies_bytes(std::string_view bytes, const std::string& name, ZeilenZiel& ziel,
                     std::size_t block)
{
    Speicherquelle quelle(bytes);
    lies_quelle(quelle, name, ziel, block);
}

void csv::lies_datei(const std::filesystem::path& pfad, ZeilenZiel& ziel, std::size_t block)
{
    // Refuse what no statement reaches before reading a byte.
    const std::string name = utf8_aus_pfad(pfad.filename());
    std::error_code fehler;
    if (!std::filesystem::exists(pfad, fehler))
        throw LeseFehler("Die Datei „" + name + "“ wurde nicht gefunden.");
    if (std::filesystem::is_directory(pfad, fehler))
        throw LeseFehler("„" + name + "“ ist ein Ordner, keine Datei.");
    // Nor is anything but a file opened (a pipe would wait for a writer).
    if (!std::filesystem::is_regular_file(pfad, fehler))
        throw LeseFehler("Die Datei „" + name + "“ kann nicht geöffnet werden.");
    const auto groesse = std::filesystem::file_size(pfad, fehler);
    if (!fehler && groesse > MAX_GROESSE)
        throw LeseFehler("Die Datei „" + name + "“ wird nicht gelesen: Sie ist mit " +
                         text::gruppiert(groesse >> 20) + " MB größer als " +
                         text::gruppiert(MAX_GROESSE >> 20) +
                         " MB, so groß ist keine Abrechnung. Bitte die Datei aufteilen.");
    Dateiquelle quelle(pfad, name);
    lies_quelle(quelle, name, ziel, block);
}

void _lies_csv(const std::filesystem::path& pfad, ZeilenZiel& ziel)
{
    csv::lies_datei(pfad, ziel);
}

} // namespace vardelo
