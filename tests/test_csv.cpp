/*
 * Checks the CSV importer from the bytes up: guessing the encoding, decoding, splitting into
 * cells, choosing the separator, and turning whole files into positions. The early tests split
 * complete texts through zerlegt, which collects the callback's rows into plain nested vectors
 * that compare with ==. The CsvBloecke tests push data through the reader in blocks of chosen
 * sizes and hold the rows against BLOCK_FAELLE, or the detected encoding against that of the whole
 * text. A block border may cut a character, a doubled quote or a CRLF, so the result must not
 * depend on the block size.
 */
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testhilfe.hpp"
#include "vardelo/importer/csv.hpp"
#include "vardelo/importer/lesen.hpp"

using namespace vardelo;

namespace {

// Runs the splitter and keeps each row as texts. std::get throws if a cell holds another type, so
// every use also checks that CSV cells arrive as text and not as numbers or dates.
std::vector<std::vector<std::string>> zerlegt(const std::string& text, char trenner,
                                              csv::Kodierung kodierung = csv::Kodierung::utf8)
{
    std::vector<std::vector<std::string>> aus;
    csv::zerlegen(text, trenner, [&](Zeile& zellen, bool) {
        std::vector<std::string> z;
        for (const auto& w : zellen)
            z.push_back(std::get<std::string>(w));
        aus.push_back(z);
        return true;
    }, kodierung);
    return aus;
}

using Felder = std::vector<std::vector<std::string>>;

} // namespace

TEST(Decode, KodierungenDerReiheNach)
{
    EXPECT_EQ(_decode("\xEF\xBB\xBFZeitraum;Müller"), "Zeitraum;Müller");
    EXPECT_EQ(_decode("a\xEF\xBB\xBF"), "a\xEF\xBB\xBF");  // only a leading mark is dropped
    // A lone 0xFC followed by an ASCII letter is not valid UTF-8, so the text is read as
    // Windows-1252, where 0xFC is ü, 0x80 is € and 0x84 is „.
    EXPECT_EQ(_decode("M\xFCller 12,50 \x80 \x84"), "Müller 12,50 € „");
    // 0x81 is undefined in Windows-1252: the whole text is ISO-8859-1.
    EXPECT_EQ(_decode("M\xFCller \x80\x81"), "Müller \u0080\u0081");
    EXPECT_EQ(_decode(""), "");
    // Not UTF-8: a lone continuation byte, an overlong form, a surrogate.
    EXPECT_EQ(_decode("\xC0\xAF"), "À¯");
    // Read as UTF-8 these bytes would encode the surrogate U+D800, which the standard forbids.
    // Windows-1252 turns them into three characters: í, a no-break space and €.
    EXPECT_EQ(_decode("\xED\xA0\x80"), "í\u00A0€");
}

TEST(Zerlegen, StandardQuoting)
{
    // CRLF and LF both end a row, and a line end at the close of the text does not start another,
    // empty row.
    EXPECT_EQ(zerlegt("a;b\r\nc;d\n", ';'), (Felder{{"a", "b"}, {"c", "d"}}));
    EXPECT_EQ(zerlegt("a;b", ';'), (Felder{{"a", "b"}}));
    // An empty line is a row without cells, while a separator at the start or end of a line gives
    // an empty cell beside it. Hence {"a", ""}, {} and {"", "b"}.
    EXPECT_EQ(zerlegt("a;\n\n;b\n", ';'), (Felder{{"a", ""}, {}, {"", "b"}}));
    EXPECT_EQ(zerlegt("\"x;y\";\"Er sagte \"\"hallo\"\"\"\n", ';'),
              (Felder{{"x;y", "Er sagte \"hallo\""}}));
    EXPECT_EQ(zerlegt("\"Zeile1\r\nZeile2\";b\nc\n", ';'), (Felder{{"Zeile1\r\nZeile2", "b"}, {"c"}}));
    // A quote opens a quoted field only as the field's first character; later ones are plain text.
    EXPECT_EQ(zerlegt("a\"b;c\n", ';'), (Felder{{"a\"b", "c"}}));
    // Text after the closing quote is appended to the field, so "ab"c gives abc.
    EXPECT_EQ(zerlegt("\"ab\"c;d\n", ';'), (Felder{{"abc", "d"}}));
    // An unclosed quote runs to the end of the text: separators and line breaks up to there become
    // part of the one cell.
    EXPECT_EQ(zerlegt("\"offen;bis\nzum Ende", ';'), (Felder{{"offen;bis\nzum Ende"}}));
    EXPECT_EQ(zerlegt("a\rb\r", ';'), (Felder{{"a"}, {"b"}}));
    // A quoted empty field is one empty cell, which keeps the line apart from a blank one with no
    // cells.
    EXPECT_EQ(zerlegt("\"\"\n", ';'), (Felder{{""}}));
    EXPECT_EQ(zerlegt("", ';'), Felder{});
}

TEST(Zerlegen, FelderEinerEinBytekodierungWieDerDekodierteText)
{
    // The bytes are split as they are and each field decoded alone: the cells must be those of
    // the decoded file, quotes, line breaks and rows of different lengths included.
    const std::string faelle[] = {
        "M\xFCller;\"Gr\xFC\xDF \x84Gott\x93\";\x80 12,50\n;\n\nx\n",
        "\"\xE4\n\xF6\";\"\"\"\xFC\"\"\";\xDF\"x\"\r\n\xC4;\xD6;\xDC;\xE9;\xE8\r\n\xB0",
        "Fu\xDF\x81" "ball;\xA0\n",  // 0x81: ISO-8859-1
    };
    for (const std::string& bytes : faelle) {
        const csv::Kodierung kodierung = csv::kodierung_erkennen(bytes);
        // Guards the cases themselves: one taken for UTF-8 would not exercise the decoding of
        // single fields.
        ASSERT_NE(kodierung, csv::Kodierung::utf8);
        // Splitting before decoding works because separator, quote, CR and LF are ASCII and have
        // the same byte values in Windows-1252, ISO-8859-1 and UTF-8.
        EXPECT_EQ(zerlegt(bytes, ';', kodierung), zerlegt(_decode(bytes), ';')) << bytes;
    }
    EXPECT_EQ(csv::kodierung_erkennen("M\xFCller \x80"), csv::Kodierung::cp1252);
    EXPECT_EQ(csv::kodierung_erkennen("M\xFCller \x81"), csv::Kodierung::latin1);
    EXPECT_EQ(csv::kodierung_erkennen("Müller"), csv::Kodierung::utf8);
}

TEST(Zerlegen, ZellgrenzeZaehltZeichenInJederKodierung)
{
    // A cell holds 32,767 characters: an umlaut is one byte in Windows-1252 and two once decoded.
    struct Fall {
        std::string zeichen;
        csv::Kodierung kodierung;
    };
    const Fall faelle[] = {{"\xFC", csv::Kodierung::cp1252}, {"\xFC", csv::Kodierung::latin1},
                           {"ü", csv::Kodierung::utf8}, {"x", csv::Kodierung::utf8}};
    for (const Fall& f : faelle) {
        // The second cell is filled to exactly the limit, so that adding one more character below
        // must be refused.
        std::string passt = "a;";
        for (std::size_t i = 0; i < MAX_ZELLTEXT; ++i)
            passt += f.zeichen;
        // The result is UTF-8 in each case, and size() counts its bytes: 65,534 for the cells of
        // ü, 32,767 for the cell of x. A limit counted in bytes would refuse the former.
        EXPECT_EQ(zerlegt(passt + "\n", ';', f.kodierung)[0][1].size(),
                  MAX_ZELLTEXT * std::string_view(f.kodierung == csv::Kodierung::utf8 ? f.zeichen : "ü").size());
        try {
            zerlegt(passt + f.zeichen + "\n", ';', f.kodierung);
            ADD_FAILURE() << "nicht abgelehnt: " << f.zeichen;
        } catch (const csv::ZuLangesFeld& e) {
            // The row is counted from 1 and the column from 0: the long field is the second one of
            // the first row.
            EXPECT_EQ(e.zeile, 1u);
            EXPECT_EQ(e.spalte, 1u);
        }
    }
}

TEST(Trenner, WaehltDieGleichmaessigsteAufteilung)
{
    // German statement: decimal commas in unquoted fields.
    EXPECT_EQ(csv::trenner_erkennen("Zeitraum;Art;Betrag\n2024-03;A;12,50\n2024-03;B;1,5\n"), ';');
    // The semicolon gives two fields on both lines, the comma one and then two, so evenness
    // decides in favour of the semicolon.
    EXPECT_EQ(csv::trenner_erkennen("Betrag;Art\n12,50;x\n"), ';');
    // Comma file whose quoted fields hold semicolons.
    EXPECT_EQ(csv::trenner_erkennen("Name,Art,Betrag\n\"A;B\",x,1\n\"C;D;E\",y,2\n"), ',');
    // Semicolons inside quotes must not count: the comma splits each line into three, whereas a
    // count blind to quotes would also find semicolons in both data lines.
    EXPECT_EQ(csv::trenner_erkennen("a,b,c\n\"1;2\",3,4\n\"5;6\",7,8\n"), ',');
    EXPECT_EQ(csv::trenner_erkennen("a\tb\tc\n1\t2,5\t3\n"), '\t');
    EXPECT_EQ(csv::trenner_erkennen("a|b|c\n1|2;3|4\n"), '|');
    // Nothing to decide: ";".
    EXPECT_EQ(csv::trenner_erkennen("nur eine Spalte\nnoch eine\n"), ';');
    EXPECT_EQ(csv::trenner_erkennen(""), ';');
    // Only the first 5000 characters count, and of them only complete lines.
    std::string lang = "a,b\n";
    for (int i = 0; i < 1000; ++i)
        lang += "1,2\n";
    const std::string anfang = lang.substr(0, 4998);  // ends inside a line
    EXPECT_EQ(csv::trenner_erkennen(anfang + "x;y;z;w;v;u\n" + std::string(100, ';')), ',');
    std::string umlaute = "ä;ö\n";
    for (int i = 0; i < 2500; ++i)
        umlaute += "ü";  // 2 bytes each: 5000 characters are more than 5000 bytes
    umlaute += "\n,,,,\n";
    EXPECT_EQ(csv::trenner_erkennen(umlaute), ';');
}

TEST(CsvDateien, JedeKodierungUndJederTrenner)
{
    for (const std::string name : {"freenet_utf8.csv", "freenet_utf8_bom.csv", "freenet_cp1252.csv",
                                   "freenet_latin1.csv", "freenet_tab.txt", "freenet_pipe.csv",
                                   "freenet_alles_zitiert.csv"}) {
        // Names the file in each failure message, since the same checks run for seven files.
        SCOPED_TRACE(name);
        const ImportErgebnis e = lies_datei(testhilfe::testdaten("csv/" + name));
        EXPECT_EQ(e.datei, name);
        EXPECT_EQ(e.format, "freenet");
        // Stops the test here if rows are missing, because the elements are accessed by index
        // below.
        ASSERT_GE(e.positionen.size(), 3u);
        const Position& p = e.positionen[0];
        EXPECT_EQ(p.provisionsart, "Aktivierung");
        EXPECT_EQ(p.kennung, "111");
        EXPECT_EQ(p.name, "Müller");
        EXPECT_EQ(p.vorname, "Jörg");
        EXPECT_EQ(p.betrag_cent, 1250);
        EXPECT_EQ(p.datum, (Datum{2024, 3, 5}));
        EXPECT_EQ(p.quelle, name);
        EXPECT_EQ(e.positionen[1].provisionsart, "Verlängerung");
        EXPECT_EQ(e.positionen[1].name, "Weiß");
        EXPECT_EQ(e.positionen[1].betrag_cent, 123456);
        // ordered_json keeps the keys in the order of the text, so begin() and the last element
        // stand for the first and last column. The default json type would sort them by name.
        const auto roh = nlohmann::ordered_json::parse(p.roh.json());
        ASSERT_FALSE(roh.empty());
        EXPECT_EQ(roh.begin().key(), "Zeitraum");  // no byte-order mark in the first key
        EXPECT_EQ(std::prev(roh.end()).key(), "Betrag");  // CSV has no sheet name
        EXPECT_EQ(roh["Betrag"], "12,50");
        EXPECT_EQ(roh.size(), 17u);
    }
    const auto cp = lies_datei(testhilfe::testdaten("csv/freenet_cp1252.csv"));
    // The currency sign is ignored for the amount but stays in the raw text, which keeps the cell
    // as it was read.
    EXPECT_EQ(cp.positionen[2].betrag_cent, 1250);  // "12,50 €"
    EXPECT_EQ(nlohmann::ordered_json::parse(cp.positionen[2].roh.json())["Betrag"], "12,50 €");
    const auto latin = lies_datei(testhilfe::testdaten("csv/freenet_latin1.csv"));
    ASSERT_EQ(latin.positionen.size(), 4u);
    // One 0x81 makes the whole file ISO-8859-1, so 0x80 becomes the control character U+0080 here
    // and not the euro sign.
    EXPECT_EQ(latin.positionen[3].provisionsart, "Test\u0081\u0080");
    EXPECT_EQ(latin.positionen[0].name, "Müller");
    const auto utf8 = lies_datei(testhilfe::testdaten("csv/freenet_utf8.csv"));
    EXPECT_EQ(utf8.positionen[2].kennung, "7");
    EXPECT_EQ(utf8.warnungen, std::vector<std::string>{});
}

TEST(CsvDateien, KommaDateiMitZitiertenFeldern)
{
    const auto e = lies_datei(testhilfe::testdaten("csv/freenet_komma.csv"));
    ASSERT_EQ(e.positionen.size(), 2u);
    // The semicolon belongs to a quoted cell and must neither split it nor sway the choice of the
    // separator.
    EXPECT_EQ(e.positionen[0].provisionsart, "Aktivierung; Neukunde");
    EXPECT_EQ(e.positionen[0].name, "Müller, \"Hansi\"");
    EXPECT_EQ(e.positionen[0].betrag_cent, 1250);
    EXPECT_EQ(e.positionen[1].provisionsart, "Zeile1\nZeile2");
    EXPECT_EQ(e.positionen[1].name, "A;B;C");
    EXPECT_EQ(e.positionen[1].betrag_cent, 300);
}

TEST(CsvDateien, VodafoneAlsCsv)
{
    const auto e = lies_datei(testhilfe::testdaten("csv/vodafone.csv"));
    EXPECT_EQ(e.format, "vodafone");
    ASSERT_EQ(e.positionen.size(), 1u);
    // The leading zero survives because the identifier stays text on its way from the cell to the
    // position.
    EXPECT_EQ(e.positionen[0].kennung, "012345");
    EXPECT_EQ(e.positionen[0].datum, (Datum{2024, 3, 5}));
    EXPECT_EQ(e.positionen[0].betrag_cent, 2550);
    EXPECT_EQ(e.positionen[0].dienst, "RED");
    EXPECT_EQ(e.positionen[0].aktionscode, "AK1");
    EXPECT_EQ(e.warnungen, std::vector<std::string>{});
}

TEST(CsvDateien, DatumsmusterAusEchtenZellen)
{
    const auto e = lies_datei(testhilfe::testdaten("csv/datumsmuster.csv"));
    // An empty optional stands for a row whose cell yields no date; such a row still becomes a
    // position and keeps its place in the list.
    const std::optional<Datum> kein;
    const std::vector<std::optional<Datum>> erwartet = {
        Datum{2024, 3, 5}, Datum{1970, 3, 5}, Datum{2024, 3, 5}, Datum{2024, 3, 5}, kein, kein,
        Datum{2024, 3, 5}, Datum{2024, 3, 5}, Datum{2024, 3, 5}, kein, kein, kein};
    ASSERT_EQ(e.positionen.size(), erwartet.size());
    for (std::size_t i = 0; i < erwartet.size(); ++i)
        EXPECT_EQ(e.positionen[i].datum, erwartet[i]) << i;
}

namespace {

// The rows a reader hands over, as texts.
Felder als_texte(const BlattSammler& sammler)
{
    // Appends the rows of every sheet in order and drops the sheet borders, so tests that care
    // about the number of sheets must check it separately.
    Felder aus;
    for (const Blatt& blatt : sammler.blaetter)
        for (const Zeile& zeile : blatt.zeilen) {
            std::vector<std::string> z;
            for (const auto& w : zeile)
                z.push_back(std::get<std::string>(w));
            aus.push_back(z);
        }
    return aus;
}

// Every spot a block's border can cut: a CRLF, a quoted field with line breaks and doubled
// quotes, a byte-order mark, UTF-8 sequences of two to four bytes, a sequence that only the
// next block shows to be broken; each file read with every block size from one byte to the
// whole file, so that a border falls before and after every byte.
struct BlockFall {
    std::string bytes;
    // The expected rows, in UTF-8 whatever the encoding of the bytes, and the same for each block
    // size.
    Felder zeilen;
};

// The cases with broken sequences need a decision about the whole file. In C3 A4 A4 the first two
// bytes are a valid ä, but the third is a stray continuation byte, so even the ä must come out as
// Ã¤. In E2 82 x only the x shows that the three-byte sequence is incomplete.
const BlockFall BLOCK_FAELLE[] = {
    {"a;b\r\nc;d\r\n", {{"a", "b"}, {"c", "d"}}},
    {"a;b\rc;d\r\r\nx", {{"a", "b"}, {"c", "d"}, {}, {"x"}}},
    {"\"x\r\ny\";\"er sagte \"\"hi\"\"\"\r\nz;\"\"\"\"\n", {{"x\r\ny", "er sagte \"hi\""}, {"z", "\""}}},
    {"\"ab\"c;d\"e\n;\n", {{"abc", "d\"e"}, {"", ""}}},
    {"a;\"b\nc", {{"a", "b\nc"}}},
    {"\xEF\xBB\xBFMüller;€ 5;𝄞\nÄ;ß;x\n", {{"Müller", "€ 5", "𝄞"}, {"Ä", "ß", "x"}}},
    {"M\xFCller;\x80 5;\x84x\x93\n", {{"Müller", "€ 5", "„x“"}}},
    {"\x80;a\nb;\x81\n", {{"\u0080", "a"}, {"b", "\u0081"}}},  // 0x81: ISO-8859-1
    {"a;b\xC3", {{"a", "bÃ"}}},                                 // cut off at the end: no UTF-8
    {"\xE2\x82x;y\n", {{"â‚x", "y"}}},
    {"\xC3\xA4\xA4;y\n", {{"Ã¤¤", "y"}}},
    {"Name,Art\n\"A;B\",x\n\"C;D\",y\n", {{"Name", "Art"}, {"A;B", "x"}, {"C;D", "y"}}},
    {"\xEF\xBB\xBF", {}},
    {"", {}},
};

} // namespace

TEST(CsvBloecke, JedeBlockgrenzeGibtDieselbenZeilen)
{
    for (const BlockFall& f : BLOCK_FAELLE) {
        // Going one past the length lets the empty file run once too, with a block of one byte,
        // and covers a block larger than the file.
        for (std::size_t block = 1; block <= f.bytes.size() + 1; ++block) {
            SCOPED_TRACE(testing::Message() << f.bytes << " in Blöcken von " << block);
            BlattSammler sammler;
            csv::lies_bytes(f.bytes, "t.csv", sammler, block);
            // A file without rows still hands over one sheet.
            ASSERT_EQ(sammler.blaetter.size(), 1u);
            EXPECT_EQ(als_texte(sammler), f.zeilen);
        }
    }
}

TEST(CsvBloecke, DateiInBloeckenWieImSpeicher)
{
    testhilfe::TempOrdner tmp;
    for (const BlockFall& f : BLOCK_FAELLE) {
        testhilfe::schreibe_datei(tmp / "t.csv", f.bytes);
        // The last size is the reader's own constant; the small ones force borders into these
        // short files.
        for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{5}, csv::BLOCK}) {
            SCOPED_TRACE(testing::Message() << f.bytes << " in Blöcken von " << block);
            BlattSammler sammler;
            csv::lies_datei(tmp / "t.csv", sammler, block);
            EXPECT_EQ(als_texte(sammler), f.zeilen);
        }
    }
}

TEST(CsvBloecke, KodierungErkanntUeberBlockgrenzen)
{
    // Fed in blocks of every size, the encoding is that of the whole.
    for (const std::string& bytes :
         {std::string("Müller € 𝄞 \xF4\x8F\xBF\xBF"), std::string("M\xFCller \x80"),
          std::string("M\xFCller \x81"), std::string("ab\xF0\x9F\x98"), std::string("\xED\xA0\x80"),
          std::string("\xF0\x9F\x98\x80\x80"), std::string("x\xC3")}) {
        for (std::size_t block = 1; block <= bytes.size(); ++block) {
            // The detector carries an unfinished sequence from block to block, so each block size
            // starts with a fresh one. ergebnis() is asked only after the last block, because a
            // sequence left open there means that the text is not UTF-8.
            csv::KodierungsErkennung erkennung;
            for (std::size_t i = 0; i < bytes.size(); i += block)
                erkennung.weiter(std::string_view(bytes).substr(i, block));
            EXPECT_EQ(erkennung.ergebnis(), csv::kodierung_erkennen(bytes)) << bytes << " / " << block;
        }
    }
    EXPECT_EQ(csv::kodierung_erkennen("Müller € 𝄞"), csv::Kodierung::utf8);
    // The four-byte sequence lacks its last byte. F0, 9F and 98 are all defined in Windows-1252,
    // so the choice falls there and not on ISO-8859-1.
    EXPECT_EQ(csv::kodierung_erkennen("ab\xF0\x9F\x98"), csv::Kodierung::cp1252);
    EXPECT_EQ(csv::kodierung_erkennen("\xF0\x9F\x98\x80\x80"), csv::Kodierung::cp1252);
}

TEST(CsvBloecke, ZellgrenzeUeberBlockgrenzen)
{
    // A field of 32,767 characters passes and one of 32,768 is refused however the blocks cut it,
    // also between the two bytes of an umlaut.
    for (const std::string& zeichen : {std::string("ü"), std::string("\xFC")}) {
        std::string passt = "a;";
        for (std::size_t i = 0; i < MAX_ZELLTEXT; ++i)
            passt += zeichen;
        // After the two bytes of "a;" each UTF-8 ü starts at an even offset. The odd block sizes
        // therefore put borders inside a character: with 4097 the first falls between offsets 4096
        // and 4097.
        for (const std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{4097}}) {
            SCOPED_TRACE(testing::Message() << zeichen << " in Blöcken von " << block);
            BlattSammler sammler;
            csv::lies_bytes(passt + "\n", "t.csv", sammler, block);
            ASSERT_EQ(als_texte(sammler).size(), 1u);
            // Both encodings end at 65,534 bytes, as the single byte 0xFC is stored as the
            // two-byte ü.
            EXPECT_EQ(als_texte(sammler)[0][1].size(), MAX_ZELLTEXT * std::string_view("ü").size());
            BlattSammler zu_lang;
            EXPECT_THROW(csv::lies_bytes(passt + zeichen + "\n", "t.csv", zu_lang, block), ImportFehler);
        }
    }
}
