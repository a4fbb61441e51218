// The names of one export's files: each its own as the target system compares names, cut to fit
// the file system and Windows' paths with title and extension kept; the files written under them
// on a real folder; and what a killed run left under the program's temporary names.
#include "vardelo/export/ersetzen.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/export/namen.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/text.hpp"

#include "testhilfe.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace vardelo;
namespace fs = std::filesystem;

namespace {

// The pairs go to one Dateinamen in the order given, so a result depends on the names that object
// has already handed out. The folder is cut off and the rest turned back into UTF-8 for comparison
// with plain literals.
std::vector<std::string> namen_in(Dateinamen& namen, const std::vector<std::pair<std::string, std::string>>& dateien)
{
    std::vector<std::string> ergebnis;
    for (const auto& [stamm, endung] : dateien)
        ergebnis.push_back(utf8_aus_pfad(namen.vergeben(stamm, endung).pfad.filename()));
    return ergebnis;
}

} // namespace

TEST(Dateinamen, JedeDateiEinenEigenenNamenWieDasZielsystemVergleicht)
{
    // The order of dateien matters: the first file to ask keeps the plain name, and later ones
    // that clash with it get the counter.
    struct Fall {
        const char* was;
        bool windows;
        std::vector<std::pair<std::string, std::string>> dateien;
        std::vector<std::string> erwartet;
    };
    // "A/B", "A:B" and "A?B" all become "A_B", so the clash arises only after the replacement. The
    // extension is part of the comparison: "A_B - Okt.pdf" needs no counter beside the .xlsx
    // files. Under Windows the extension's case is ignored too, so "müller.PDF" is the third
    // Müller. In the last case the second X would become "X (2)", which a file already bears as
    // its own name, so it moves on to "X (3)".
    const std::vector<Fall> faelle = {
        {"A/B und A:B", false,
         {{export_dateiname("A/B", "freenet", "Okt"), ".xlsx"}, {export_dateiname("A/B", {}, "Okt"), ".pdf"},
          {export_dateiname("A:B", "freenet", "Okt"), ".xlsx"}, {export_dateiname("A:B", {}, "Okt"), ".pdf"},
          {export_dateiname("A?B", "freenet", "Okt"), ".xlsx"}},
         {"A_B - freenet - Okt.xlsx", "A_B - Okt.pdf", "A_B - freenet - Okt (2).xlsx", "A_B - Okt (2).pdf",
          "A_B - freenet - Okt (3).xlsx"}},
        {"Groß und klein unter Windows", true,
         {{"Müller", ".pdf"}, {"MÜLLER", ".pdf"}, {"müller", ".PDF"}, {dateiname("NUL"), ".eml"},
          {dateiname("nul"), ".eml"}, {"Ärger", ".xlsx"}, {"ärger", ".xlsx"}},
         {"Müller.pdf", "MÜLLER (2).pdf", "müller (3).PDF", "NUL_.eml", "nul_ (2).eml", "Ärger.xlsx",
          "ärger (2).xlsx"}},
        {"Groß und klein sind anderswo verschieden", false,
         {{"Müller", ".pdf"}, {"MÜLLER", ".pdf"}, {dateiname("NUL"), ".eml"}, {dateiname("nul"), ".eml"}},
         {"Müller.pdf", "MÜLLER.pdf", "NUL_.eml", "nul_.eml"}},
        {"andere Endung ist ein anderer Name", true,
         {{"Müller", ".pdf"}, {"Müller", ".xml"}, {"Müller", ".pdf"}},
         {"Müller.pdf", "Müller.xml", "Müller (2).pdf"}},
        {"ein Name, den schon ein Zähler trägt", false,
         {{"X", ".pdf"}, {"X (2)", ".pdf"}, {"X", ".pdf"}},
         {"X.pdf", "X (2).pdf", "X (3).pdf"}},
    };
    for (const Fall& f : faelle) {
        // A new object for each case, or names from an earlier case would raise the counters. The
        // flag chooses the comparison, so both kinds run on whichever system builds the tests.
        Dateinamen namen("/ziel", f.windows);
        EXPECT_EQ(namen_in(namen, f.dateien), f.erwartet) << f.was;
    }
}

TEST(Dateinamen, LangeNamenPassenUndBehaltenTitelUndEndung)
{
    // With the "ööö" added below this makes 258 bytes but 254 characters, so the two ways of
    // counting give different lengths.
    const std::string lang = std::string(150, 'x') + std::string(100, 'z') + "ä";  // 252 bytes
    const std::string titel = "Oktober 2026";
    struct Fall {
        const char* was;
        bool windows;
        fs::path ordner;
        std::string haendler;
        std::string anbieter;
        std::string endung;
    };
    // The folder alone takes 182 characters. The dealer's 120 M and the 30 characters of " -
    // freenet - Oktober 2026.xlsx" give a name of 150, which is short enough by itself, but 182 +
    // 1 + 150 = 333 is beyond MAX_PATH. This case is therefore cut because of the path and not
    // because of the name.
    const std::string tief = "/" + std::string(120, 'o') + "/" + std::string(60, 'p');
    const std::vector<Fall> faelle = {
        {"300 Zeichen, Linux", false, "/ziel", std::string(300, 'M'), "freenet", ".xlsx"},
        {"Umlaute, Linux: Bytes zählen", false, "/ziel", std::string(200, 'a') + std::string(60, 'x') + "ÖÖÖÖÖÖÖÖ", "", ".pdf"},
        {"Umlaute am Schnitt", false, "/ziel", lang + "ööö", "vodafone", ".eml"},
        {"Windows, kurzer Ordner", true, "/ziel", std::string(300, 'M'), "freenet", ".xlsx"},
        {"Windows, tiefer Ordner: MAX_PATH", true, tief, std::string(120, 'M'), "freenet", ".xlsx"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        Dateinamen namen(f.ordner, f.windows);
        const std::string stamm = export_dateiname(f.haendler, f.anbieter, titel);
        // The third argument tells vergeben which part of the stem may be shortened.
        const Dateinamen::Name erster = namen.vergeben(stamm, f.endung, f.haendler);
        // The same request again: the counter " (2)" needs four more characters, and these too
        // must fit within the limits.
        const Dateinamen::Name zweiter = namen.vergeben(stamm, f.endung, f.haendler);
        EXPECT_TRUE(erster.gekuerzt);
        for (const Dateinamen::Name& n : {erster, zweiter}) {
            const std::string name = utf8_aus_pfad(n.pfad.filename());
            // Windows counts UTF-16 units, and one unit takes at most three bytes in UTF-8, hence
            // the factor for a size measured in bytes. Elsewhere the limit is in bytes already.
            EXPECT_LE(name.size(), f.windows ? 3 * MAX_NAMENSLAENGE : MAX_NAMENSLAENGE) << name;
            EXPECT_TRUE(namen.passt(name)) << name;
            // A cut through the middle of a two-byte letter would leave half of it behind and fail
            // here.
            EXPECT_TRUE(text::ist_utf8(name)) << name;
            if (f.windows) {
                // QString's size is in UTF-16 units, the measure Windows applies to the whole
                // path, folder included.
                EXPECT_LE(static_cast<std::size_t>(QString::fromStdString(utf8_aus_pfad(n.pfad)).size()), MAX_WINDOWS_PFAD)
                    << n.pfad;
            }
            // The dealer's part is cut, the title and the extension stay.
            EXPECT_TRUE(name.starts_with(f.haendler.substr(0, 10))) << name;
        }
        // The counter stands between title and extension, as in " - Oktober 2026 (2).xlsx", so the
        // file type stays recognisable.
        EXPECT_TRUE(utf8_aus_pfad(erster.pfad.filename()).ends_with(" - " + titel + f.endung)) << erster.pfad;
        EXPECT_TRUE(utf8_aus_pfad(zweiter.pfad.filename()).ends_with(" - " + titel + " (2)" + f.endung)) << zweiter.pfad;
    }
    // A short name stays as it is.
    Dateinamen namen("/ziel", false);
    const Dateinamen::Name kurz = namen.vergeben("Müller - Oktober 2026", ".pdf", "Müller");
    EXPECT_FALSE(kurz.gekuerzt);
    EXPECT_EQ(kurz.pfad, fs::path("/ziel") / pfad_aus_utf8("Müller - Oktober 2026.pdf"));
}

// The shortened name is one the file system takes: a file of that name is written and read.
TEST(Dateinamen, GekuerzterNameLaesstSichSchreiben)
{
    testhilfe::TempOrdner ordner;
    Dateinamen namen(ordner.pfad(), false);
    // 302 bytes for the dealer and 29 for the rest make 331, more than the 255 bytes common Linux
    // file systems allow in a name. Without the cut, writing the file would fail.
    const std::string haendler = std::string(100, 'M') + std::string(100, 'u') + "ü" + std::string(100, 'x');
    const Dateinamen::Name n = namen.vergeben(export_dateiname(haendler, "freenet", "Oktober 2026"), ".eml", haendler);
    testhilfe::schreibe_datei(n.pfad, "Inhalt");
    EXPECT_EQ(testhilfe::lies_datei(n.pfad), "Inhalt");
}

// What a killed run left: only the program's own temporary names go, never a file under a final
// name, nor a folder or a link under a temporary one.
TEST(Reste, NurDieEigenenTemporaerenNamen)
{
    // The flag says whether the file is to go. A match needs the prefix in this exact case, 16
    // hexadecimal digits in either case and ".tmp" at the very end; the refused names miss one of
    // these each, such as 15 digits, 17 digits or a "g".
    testhilfe::TempOrdner ordner;
    const std::vector<std::pair<std::string, bool>> dateien = {
        {"~vardelo-0123456789abcdef.tmp", true},
        {"~vardelo-FEDCBA9876543210.tmp", true},
        {"einstellungen.json.tmp", true},  // named by the caller
        {"~vardelo-0123456789abcde.tmp", false},
        {"~vardelo-0123456789abcdefa.tmp", false},
        {"~vardelo-0123456789abcdeg.tmp", false},
        {"~vardelo-0123456789abcdef.tmp.pdf", false},
        {"~Vardelo-0123456789abcdef.tmp", false},
        {"vardelo-0123456789abcdef.tmp", false},
        {"einstellungen.json", false},
        {"Müller - Oktober 2026.pdf", false},
        {"Müller - Oktober 2026.tmp", false},
        {"~Überweisungen 2026-10-05.xml.tmp", false},
    };
    for (const auto& [name, weg] : dateien)
        testhilfe::schreibe_datei(ordner / pfad_aus_utf8(name), "x");
    // The folder and the link bear names that match the pattern in full, so it is their kind alone
    // that must keep them. The link points at a finished document, whose content is checked below.
    fs::create_directory(ordner / "~vardelo-aaaaaaaaaaaaaaaa.tmp");
    fs::create_symlink(ordner / pfad_aus_utf8("Müller - Oktober 2026.pdf"), ordner / "~vardelo-bbbbbbbbbbbbbbbb.tmp");

    // Two names match the pattern and one was named by the caller, which makes 3. The folder and
    // the link must not be counted.
    EXPECT_EQ(export_datei::reste_entfernen(ordner.pfad(), {"einstellungen.json.tmp"}), 3U);
    for (const auto& [name, weg] : dateien)
        EXPECT_EQ(fs::exists(ordner / pfad_aus_utf8(name)), !weg) << name;
    EXPECT_TRUE(fs::is_directory(ordner / "~vardelo-aaaaaaaaaaaaaaaa.tmp"));
    // is_symlink looks at the link itself, whereas exists would follow it and report on its
    // target.
    EXPECT_TRUE(fs::is_symlink(ordner / "~vardelo-bbbbbbbbbbbbbbbb.tmp"));
    EXPECT_EQ(testhilfe::lies_datei(ordner / pfad_aus_utf8("Müller - Oktober 2026.pdf")), "x");
    // Without names of its own the settings' temporary file stays.
    testhilfe::schreibe_datei(ordner / "einstellungen.json.tmp", "x");
    EXPECT_EQ(export_datei::reste_entfernen(ordner.pfad()), 0U);
    EXPECT_TRUE(fs::exists(ordner / "einstellungen.json.tmp"));
    // A folder that does not exist counts as nothing to remove and raises no error.
    EXPECT_EQ(export_datei::reste_entfernen(ordner / "fehlt"), 0U);
}
