// CSV statements: decoding, delimiter detection and the standard quoting.

#include "vardelo/importer/csv.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "vardelo/importer/lesen.hpp"
#include "vardelo/importer/xls/dateiabbild.hpp"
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

Kodierung kodierung_erkennen(std::string_view bytes)
{
    if (text::ist_utf8(bytes))
        return Kodierung::utf8;
    const bool cp1252 = std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x80 && b <= 0x9F && CP1252[b - 0x80] == 0;
    });
    return cp1252 ? Kodierung::cp1252 : Kodierung::latin1;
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

namespace csv {

bool zerlegen(std::string_view text, char trenner,
              const std::function<bool(Zeile&, bool zeilenende)>& datensatz, Kodierung kodierung)
{
    // The cells of a record stay from record to record, so a field's text goes into the string
    // the same column had before instead of a new one.
    Zeile zellen;
    std::size_t belegt = 0;  // cells of the current record
    std::string* feld = nullptr;
    enum { SATZ_ANFANG, FELD_ANFANG, IM_FELD, IN_ANF, ANF_IN_ANF } zustand = SATZ_ANFANG;
    const std::size_t n = text.size();
    std::size_t i = 0;
    std::size_t saetze = 0;

    // The current field's string, empty, in the next cell.
    auto feld_beginnen = [&] {
        // A line of nothing but delimiters would otherwise make millions of empty cells.
        if (belegt == MAX_FELDER)
            throw ZuVieleFelder{saetze + 1};
        if (belegt == zellen.size())
            zellen.emplace_back(std::string());
        Zellwert& zelle = zellen[belegt++];
        if (auto* s = std::get_if<std::string>(&zelle))
            s->clear();
        else
            zelle.emplace<std::string>();
        feld = &std::get<std::string>(zelle);
    };

    // A field longer than a cell can hold is refused before it is kept: its characters are
    // counted only once its bytes pass the bound, and each byte only once.
    std::size_t gezaehlt = 0;  // bytes of feld counted
    std::size_t zeichen = 0;   // their characters
    auto anhaengen = [&](std::string_view stueck) {
        if (!feld)
            feld_beginnen();
        if (feld->size() + stueck.size() > MAX_ZELLTEXT) {
            zeichen += text::zeichen_zahl(std::string_view(*feld).substr(gezaehlt));
            gezaehlt = feld->size();
            // In the single-byte encodings every byte is one character.
            const std::size_t neu = kodierung == Kodierung::utf8
                                        ? text::zeichen_zahl(stueck, MAX_ZELLTEXT - zeichen)
                                        : stueck.size();
            if (zeichen + neu > MAX_ZELLTEXT)
                throw ZuLangesFeld{saetze + 1, belegt - 1};
        }
        dekodiert_anhaengen(*feld, stueck, kodierung);
    };
    auto feld_ende = [&] {
        if (!feld)
            feld_beginnen();
        feld = nullptr;
        gezaehlt = zeichen = 0;
    };
    // Ends the record at a line break at text[i] (LF, CRLF or a lone CR); i moves past it.
    auto satz_ende = [&]() -> bool {
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        ++i;
        zustand = SATZ_ANFANG;
        ++saetze;
        zellen.resize(belegt);
        belegt = 0;
        return datensatz(zellen, true);
    };

    while (i < n) {
        const char c = text[i];
        switch (zustand) {
        case SATZ_ANFANG:
            if (c == '\n' || c == '\r') {
                if (!satz_ende())  // an empty line is a row without cells
                    return false;
                continue;
            }
            zustand = FELD_ANFANG;
            continue;
        case FELD_ANFANG:
            if (c == '"') {
                zustand = IN_ANF;
                ++i;
            } else if (c == trenner) {
                feld_ende();
                ++i;
            } else if (c == '\n' || c == '\r') {
                feld_ende();
                if (!satz_ende())
                    return false;
            } else {
                zustand = IM_FELD;
            }
            continue;
        case IM_FELD: {
            // The plain part of a field up to the next delimiter or line break in one go.
            std::size_t j = i;
            while (j < n && text[j] != trenner && text[j] != '\n' && text[j] != '\r')
                ++j;
            anhaengen(text.substr(i, j - i));
            i = j;
            if (i == n)
                break;
            feld_ende();
            if (text[i] == trenner) {
                ++i;
                zustand = FELD_ANFANG;
            } else if (!satz_ende()) {
                return false;
            }
            continue;
        }
        case IN_ANF: {
            const std::size_t j = text.find('"', i);
            if (j == std::string_view::npos) {
                anhaengen(text.substr(i));  // an unclosed quote runs to the end of the file
                i = n;
                break;
            }
            anhaengen(text.substr(i, j - i));
            i = j + 1;
            zustand = ANF_IN_ANF;
            continue;
        }
        case ANF_IN_ANF:
            if (c == '"') {
                anhaengen("\"");
                ++i;
                zustand = IN_ANF;
            } else if (c == trenner) {
                feld_ende();
                ++i;
                zustand = FELD_ANFANG;
            } else if (c == '\n' || c == '\r') {
                feld_ende();
                if (!satz_ende())
                    return false;
            } else {
                zustand = IM_FELD;  // text after the closing quote belongs to the field
            }
            continue;
        }
    }
    if (zustand != SATZ_ANFANG) {
        feld_ende();
        zellen.resize(belegt);
        return datensatz(zellen, false);
    }
    return true;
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

void _lies_csv(const std::filesystem::path& pfad, ZeilenZiel& ziel)
{
    // The file is held in memory while it is read: refuse what no statement reaches before
    // reading a byte.
    const std::string name = utf8_aus_pfad(pfad.filename());
    std::error_code fehler;
    if (!std::filesystem::exists(pfad, fehler))
        throw LeseFehler("Die Datei „" + name + "“ wurde nicht gefunden.");
    if (std::filesystem::is_directory(pfad, fehler))
        throw LeseFehler("„" + name + "“ ist ein Ordner, keine Datei.");
    const auto groesse = std::filesystem::file_size(pfad, fehler);
    if (!fehler && groesse > csv::MAX_GROESSE)
        throw LeseFehler("Die Datei „" + name + "“ wird nicht gelesen: Sie ist mit " +
                         text::gruppiert(groesse >> 20) + " MB größer als " +
                         text::gruppiert(csv::MAX_GROESSE >> 20) +
                         " MB, so groß ist keine Abrechnung. Bitte die Datei aufteilen.");
    const xls::Dateiabbild abbild(pfad, name, csv::MAX_GROESSE);
    const auto bytes = abbild.bytes();
    csv::lies_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    name, ziel);
}

void csv::lies_bytes(std::string_view bytes, const std::string& name, ZeilenZiel& ziel)
{
    // The bytes are split as they are, the delimiters, quotes and line breaks being the same in
    // all three encodings, and each field is decoded on its own: a file in Windows-1252 is never
    // copied whole.  The delimiter is found in the decoded characters of the file's beginning.
    const Kodierung kodierung = kodierung_erkennen(bytes);
    std::string_view text = bytes;
    char trenner;
    if (kodierung == Kodierung::utf8) {
        if (text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        trenner = csv::trenner_erkennen(text);
    } else {
        constexpr std::size_t PROBE = 5000;  // trenner_erkennen's characters, one more to tell a cut
        std::string anfang;
        dekodiert_anhaengen(anfang, text.substr(0, PROBE + 1), kodierung);
        trenner = csv::trenner_erkennen(anfang, PROBE);
    }
    ziel.blatt_beginn("");
    try {
        csv::zerlegen(text, trenner, [&](Zeile& zellen, bool) { return ziel.zeile(zellen); },
                      kodierung);
    } catch (const csv::ZuVieleFelder& e) {
        throw LeseFehler("Die Datei „" + name + "“ wird nicht gelesen: Zeile " +
                         std::to_string(e.zeile) + " hat mehr als " +
                         text::gruppiert(csv::MAX_FELDER) +
                         " Felder. Ist sie wirklich eine Abrechnung im CSV-Format?");
    } catch (const csv::ZuLangesFeld& e) {
        zelltext_zu_lang(ziel, name, "", e.zeile, e.spalte);
    }
    ziel.blatt_ende();
}

} // namespace vardelo
