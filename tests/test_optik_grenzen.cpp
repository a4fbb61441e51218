// The look's border in the sources: gui/win95 includes nothing of the application, and the
// application's windows ask the look for colours and widths instead of writing them out.
#include "testhilfe.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Resolves the source tree relative to the test data directory, so the tests do not depend on the
// working directory. weakly_canonical folds the ".." parts, which gives the findings a readable
// path.
fs::path quellen()
{
    return fs::weakly_canonical(testhilfe::testdaten(".") / ".." / ".." / "src" / "vardelo");
}

// Walks the whole tree below the folder. A folder that does not exist makes the iterator throw, so
// a wrong path fails the test instead of returning an empty list.
std::vector<fs::path> dateien(const fs::path& ordner)
{
    std::vector<fs::path> ergebnis;
    for (const auto& eintrag : fs::recursive_directory_iterator(ordner))
        if (eintrag.is_regular_file() && (eintrag.path().extension() == ".cpp" || eintrag.path().extension() == ".hpp"))
            ergebnis.push_back(eintrag.path());
    return ergebnis;
}

bool in_win95(const fs::path& datei)
{
    // Looks at the immediate parent folder alone: gui/win95/rollen.hpp is inside, while a file one
    // folder deeper would count as a window of the application.
    return datei.parent_path().filename() == "win95";
}

// A colour value or one of the look's width formulas, as they stood in the windows before.
const std::regex& optik_wert()
{
    // Built once, on the first call, because compiling a regex is slow. The pieces join into one
    // alternation: each ends in "|" except the last, since a trailing one would add an empty
    // alternative that matches every line. In the colour piece the bracket must be followed by 0x
    // or a digit, so "QColor farbe(Rolle rolle)" does not match.
    static const std::regex muster(
        R"(QColor\s*(\w+\s*)?[({]\s*(0x|\d)|)"                          // QColor(0xa0, 0, 0), QColor ROT{…}
        R"([":;\s]#[0-9a-fA-F]{3}([0-9a-fA-F]{3})?\b|)"                 // "#ffc0c0" in a style sheet
        R"(\bQt::(black|white|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|)"
        R"(darkMagenta|yellow|darkYellow|gray|darkGray|lightGray)\b|)"
        R"(\bqRgba?\s*\(|)"
        R"(horizontalAdvance\(\s*u?'0'\s*\)|)"                          // n characters of '0'
        R"(lineSpacing\(\)\s*\+\s*5)");                                 // the row height
    return muster;
}

std::vector<std::string> treffer(const fs::path& datei, const std::regex& muster)
{
    std::vector<std::string> ergebnis;
    std::istringstream text(testhilfe::lies_datei(datei));
    std::string zeile;
    // Matches line by line and counts from 1, so a finding reads like "path:12: text". A value
    // that is spread over two lines is not seen as one.
    for (int nummer = 1; std::getline(text, zeile); ++nummer)
        if (std::regex_search(zeile, muster))
            ergebnis.push_back(datei.string() + ":" + std::to_string(nummer) + ": " + zeile);
    return ergebnis;
}

} // namespace

TEST(OptikGrenzen, MusterErkenntDieAltenZeilen)
{
    // Tries the pattern in both directions. Without the true cases, a pattern that matches nothing
    // would let the next test pass; without the false ones, a pattern that is too wide would
    // report ordinary lines.
    const struct {
        const char* zeile;
        bool treffer;
    } faelle[] = {
        {"            return QColor(0xa0, 0x00, 0x00);", true},
        {"const QColor BLAU{0x00, 0x00, 0xc0};", true},
        {"    static const QColor GELB{0xff, 0xf0, 0x80};", true},
        {"    maler.fillRect(r, QColor{0, 96, 96});", true},
        {R"(    QStringLiteral("QLineEdit { border: 1px solid #000000; padding: 0px; background: #ffc0c0; }");)", true},
        {"        p.setPen(QPen(Qt::black, s_.d(staerke)));", true},
        {"    feld->setFixedWidth(feld->fontMetrics().horizontalAdvance(u'0') * 22 + 2 * 2 + 4);", true},
        {"    const int h = std::max(18, liste->fontMetrics().lineSpacing() + 5);", true},
        {"#include \"vardelo/gui/win95/win95.hpp\"", false},
        {"#define VARDELO_X 1", false},
        {"QColor farbe(Rolle rolle)", false},
        {"        return farbe(Rolle::VonHand);", false},
        {"    p.setColor(QPalette::Window, TEAL);", false},
        {"    feld->setFixedWidth(feld_breite(feld, 22));", false},
        {"    const QColor& farbe = DARK;", false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(std::regex_search(std::string(f.zeile), optik_wert()), f.treffer) << f.zeile;
}

TEST(OptikGrenzen, FensterHaltenKeineFarbwerteUndBreitenformeln)
{
    std::vector<std::string> gefunden;
    std::size_t geprueft = 0;
    for (const char* ordner : {"gui", "selbsttest"})
        for (const fs::path& datei : dateien(quellen() / ordner)) {
            if (in_win95(datei))
                continue;
            ++geprueft;
            for (std::string& t : treffer(datei, optik_wert()))
                gefunden.push_back(std::move(t));
        }
    // Guards against an empty pass: if the walk found hardly any files, there would be no findings
    // either.
    EXPECT_GT(geprueft, 50u);
    for (const std::string& t : gefunden)
        ADD_FAILURE() << "belongs in gui/win95 as a role: " << t;
}

TEST(OptikGrenzen, Win95BindetNichtsAusDerAnwendungEin)
{
    // The negative lookahead refuses a match when "win95/" follows directly, so the look may
    // include its own headers.
    static const std::regex anwendung(R"(#\s*include\s*"vardelo/gui/(?!win95/))");
    std::size_t geprueft = 0;
    for (const fs::path& datei : dateien(quellen() / "gui" / "win95")) {
        ++geprueft;
        for (const std::string& t : treffer(datei, anwendung))
            ADD_FAILURE() << "the look includes the application: " << t;
    }
    EXPECT_GT(geprueft, 10u);
    // The pattern itself.
    EXPECT_TRUE(std::regex_search(std::string("#include \"vardelo/gui/positionen_modell.hpp\""), anwendung));
    EXPECT_FALSE(std::regex_search(std::string("#include \"vardelo/gui/win95/rollen.hpp\""), anwendung));
}
