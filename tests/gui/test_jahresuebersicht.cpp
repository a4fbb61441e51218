// The year overview and the search across settlements through the main window, on a real
// database file: the chart drawn offscreen and read back from its PNG, the dialog's tables, the
// workbook read back by openpyxl and the PDF by pdftotext, and a hit of an older month opened
// by a double click and by Return.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/dialogs/jahres_dialog.hpp"
#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/dialogs/such_dialog.hpp"
#include "vardelo/gui/jahres_diagramm.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/gui/win95/rollen.hpp"
#include "vardelo/db/datenbank.hpp"

#include "app_basis.hpp"
#include "testhilfe.hpp"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
namespace fs = std::filesystem;

namespace {

// Pixels of that colour in the chart's column x between the plot's top and bottom.
int pixel(const QImage& bild, double x, const DiagrammPlan& p, const QColor& farbe)
{
    // The scan reaches one row beyond the plot at both ends, so a bar whose edge rounds outwards
    // still counts in full. The comparison is exact: a blended pixel would not match, and the
    // result is the bar's height in whole rows.
    int n = 0;
    // The month centres are fractional positions, so they are rounded to the nearest column. A
    // plain cast would cut them off towards the left.
    const int spalte = static_cast<int>(std::lround(x));
    for (int y = static_cast<int>(p.flaeche.top()) - 1; y <= static_cast<int>(p.flaeche.bottom()) + 1; ++y)
        n += QColor(bild.pixel(spalte, y)) == farbe;
    return n;
}

// Draws a known set of amounts and measures the bars by counting coloured pixels in the middle
// column of a month. The heights are checked first against the plan's scale, then against one
// another, and at the end the order of the stack, the side of the zero line and the empty months.
TEST(JahresDiagramm, BalkenhoehenWieIhreWerteUndLeereMonateOhneBalken)
{
    testhilfe::TempOrdner tmp;
    // The widget is not shown; render() draws it into the image at the size set here. The size
    // also sets the scale, since plan() is read from the same widget.
    JahresDiagramm d;
    d.resize(720, 300);
    struct Wert {
        std::size_t monat, reihe;
        Cent cent;
    };
    // Stacked in February, B alone in April, A below zero in June; March, May and July on stay empty.
    const Wert werte[] = {{0, 0, 10000}, {1, 0, 30000}, {1, 1, 10000}, {3, 1, 20000}, {5, 0, -5000}};
    std::vector<DiagrammReihe> reihen{{QStringLiteral("A"), {}}, {QStringLiteral("B"), {}}};
    // The months count from zero, so 1 is February and 5 is June. Amounts are in cents: 30000
    // stands for 300,00.
    for (const Wert& w : werte)
        reihen[w.reihe].werte[w.monat] = w.cent;
    d.setzen(reihen, QStringLiteral("Auszahlung"));
    QImage bild(d.size(), QImage::Format_RGB32);
    d.render(&bild);
    const fs::path png = tmp / "diagramm.png";
    // PNG is lossless, so the exact colour comparisons still hold on the image read back from
    // disk.
    ASSERT_TRUE(bild.save(QString::fromStdString(png.string()), "PNG"));
    const QImage gelesen(QString::fromStdString(png.string()));
    ASSERT_EQ(gelesen.size(), d.size());

    const DiagrammPlan p = d.plan();
    // With a scale of zero the expected heights below would be zero too, and an empty chart would
    // pass them.
    ASSERT_GT(p.pro_cent, 0);
    // The series differ in colour, so the two parts of February's stack are counted separately in
    // one column. June's amount is negative, and its bar is as high as its absolute value, hence
    // std::abs.
    for (const Wert& w : werte) {
        const int hoehe = pixel(gelesen, p.mitte[w.monat], p, reihen_farbe(w.reihe));
        EXPECT_NEAR(hoehe, std::abs(static_cast<double>(w.cent)) * p.pro_cent, 1.0) << w.monat << " " << w.reihe;
    }
    // Proportional to each other, whatever the scale: 30000 is three times and 20000 twice 10000.
    const int basis = pixel(gelesen, p.mitte[0], p, reihen_farbe(0));
    // The reference bar must be clearly higher than the tolerances of one or two pixels below.
    // With a height near zero the ratios would hold for missing bars as well.
    ASSERT_GT(basis, 10);
    EXPECT_NEAR(pixel(gelesen, p.mitte[1], p, reihen_farbe(0)), 3 * basis, 2);
    EXPECT_NEAR(pixel(gelesen, p.mitte[3], p, reihen_farbe(1)), 2 * basis, 2);
    EXPECT_NEAR(pixel(gelesen, p.mitte[1], p, reihen_farbe(1)), basis, 1);
    // The stack: B sits on A in February, A below the zero line in June.
    int oben_b = -1, unten_a = -1;
    // Walks down the February column and keeps the first row of B and the last row of A. Since y
    // grows downwards, B on top of A means a smaller row number; with the order swapped, B's first
    // row would come after A's last one and the check would fail.
    for (int y = 0; y < gelesen.height(); ++y) {
        const QColor c(gelesen.pixel(static_cast<int>(std::lround(p.mitte[1])), y));
        if (c == reihen_farbe(1) && oben_b < 0)
            oben_b = y;
        if (c == reihen_farbe(0))
            unten_a = y;
    }
    EXPECT_LT(oben_b, unten_a);
    // The loop ends shortly before the zero line, because the edge of the bar may round onto the
    // rows next to it. Above that, June's column must not show a pixel of A.
    for (int y = static_cast<int>(p.flaeche.top()); y < static_cast<int>(p.null_y) - 1; ++y)
        EXPECT_NE(QColor(gelesen.pixel(static_cast<int>(std::lround(p.mitte[5])), y)), reihen_farbe(0)) << y;
    // The months without any amount: March, May, and July to December. Both colours are looked
    // for, so a bar of either series in the wrong month is found.
    for (const std::size_t leer : {2u, 4u, 6u, 7u, 8u, 9u, 10u, 11u})
        for (std::size_t r = 0; r < reihen.size(); ++r)
            EXPECT_EQ(pixel(gelesen, p.mitte[leer], p, reihen_farbe(r)), 0) << leer;
}

// The example's October (Müller 136,00 €, Schulze 30,00 €, two unassigned positions) and a newer
// November in which Müller has Anna again.
struct JahrTest : AppBasis {
    // Id of the November settlement, set in SetUp and used by the search test as the settlement
    // open at the start.
    std::int64_t nov = 0;

    // Adds the second month to the example data. The local database object ends with this method,
    // so the import is finished before a test starts the application.
    void SetUp() override
    {
        AppBasis::SetUp();
        beispiel();
        Datenbank db(home / "provisionen.db");
        nov = db.abrechnung_neu("November 2026");
        db.leistungszeitraum_setzen(nov, "2026-11-01", "2026-11-30");
        ImportErgebnis e;
        e.datei = "nov.csv";
        e.sha256 = std::string(64, 'n');
        e.format = "freenet";
        // One position of 20000 cents. The tests expect it to split into 160,00 for Müller and
        // 40,00 of margin, together 200,00.
        e.positionen = {position("freenet", "111", "Aktivierung", "Anna", "Müller", 20000)};
        db.importieren(nov, e);
        db.touch(nov);
    }
};

// Compares the same figures in the dialog, in the workbook and in the PDF. The dialog's values are
// collected while it is open and compared after it has closed, so the expectations sit outside the
// callback.
TEST_F(JahrTest, TabelleDiagrammArbeitsmappeUndPdf)
{
    ASSERT_TRUE(starten_aktiv());
    const fs::path xlsx = home / "jahr.xlsx";
    const fs::path pdf = home / "jahr.pdf";
    // Answers the question for the target file. Both exports pass through this hook, and the
    // ending of the suggested name tells which path to return.
    app->hooks().jahr_ziel_waehlen = [&](QWidget*, const QString&, const QString& vorschlag) {
        return q(vorschlag.endsWith(QStringLiteral(".pdf")) ? pdf : xlsx);
    };
    QStringList monat_okt, marge_okt, positionen, diagramm;
    // The answers are used in the order in which the boxes appear: the year dialog first, then one
    // confirmation for each of the two exports.
    const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("jahresuebersicht"); },
                                     {[&](Dialog* d) {
                                          auto* j = qobject_cast<JahresDialog*>(d);
                                          // Inside the lambda a failed ASSERT leaves just the
                                          // lambda, not the test. It still keeps the lines below
                                          // from using a null pointer.
                                          ASSERT_NE(j, nullptr);
                                          const QAbstractItemModel* m = j->tabelle->model();
                                          // Column 0 holds the name and columns 1 to 12 the
                                          // months, so 10 is October, 11 November and 13 the year.
                                          // Müller's row becomes "Müller=136,00/160,00/296,00".
                                          for (int r = 0; r < m->rowCount(); ++r)
                                              monat_okt << m->index(r, 0).data().toString() + u'=' +
                                                               m->index(r, 10).data().toString() + u'/' +
                                                               m->index(r, 11).data().toString() + u'/' +
                                                               m->index(r, 13).data().toString();
                                          const QAbstractItemModel* g = j->marge->model();
                                          for (int r = 0; r < g->rowCount(); ++r)
                                              marge_okt << g->index(r, 0).data().toString() + u'=' +
                                                               g->index(r, 10).data().toString();
                                          // Entry 2 is the number of positions. The same table
                                          // cell that held 136,00 a moment ago must now show 3,
                                          // which proves that the table is refilled on a change.
                                          j->v_kennzahl->setCurrentIndex(2);
                                          positionen << m->index(0, 10).data().toString();
                                          // Entry 2 of this list narrows the chart to Schulze; the
                                          // names of the series are read back from the chart
                                          // itself.
                                          j->v_diagramm->setCurrentIndex(2);
                                          for (const DiagrammReihe& r : j->diagramm->reihen())
                                              diagramm << r.name;
                                          // From the dialog's own loop, so that the watcher answers the boxes.
                                          QTimer::singleShot(0, j, [j] {
                                              // The order matters: the second box is later checked
                                              // against the workbook's path, so the workbook has
                                              // to be saved before the PDF. Cancelling comes last
                                              // and ends the dialog's loop.
                                              klicke(j, "Als &Excel speichern…");
                                              klicke(j, "Als &PDF speichern…");
                                              j->abbrechen();
                                          });
                                      },
                                      bestaetigen(), bestaetigen()});
    // Schulze has nothing in November, and his cell is empty rather than 0,00. The sum row adds up
    // the dealers: 136,00 + 30,00 = 166,00 in October.
    EXPECT_EQ(monat_okt, (QStringList{q("Müller=136,00/160,00/296,00"), q("Schulze=30,00//30,00"),
                                      q("Summe=166,00/160,00/326,00")}));
    // The margin is the total commission less the payouts, 208,00 - 166,00 = 42,00. The unassigned
    // positions have rows of their own below it.
    EXPECT_EQ(marge_okt, (QStringList{q("Provision gesamt=208,00"), q("Auszahlungen an Händler=166,00"),
                                      q("Eigene Marge=42,00"), q("Nicht zugeordnet: Positionen=2"),
                                      q("Nicht zugeordnet: Provision=8,00")}));
    EXPECT_EQ(positionen, QStringList{q("3")});
    EXPECT_EQ(diagramm, QStringList{q("Schulze")});
    // An ASSERT, because the next line reads the second box by its index.
    ASSERT_EQ(boxen.size(), 3u);
    EXPECT_TRUE(boxen[1].text.contains(q(xlsx))) << boxen[1].text.toStdString();

    std::string ausgabe;
    // A row with "Januar" in its second cell is the header of a block, and its first cell names
    // the figure for the rows that follow. Printed are September, October, November and the year,
    // at positions 9, 10, 11 and 13.
    ASSERT_EQ(testhilfe::python(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(wb.sheetnames)
h = wb["Händler"]
block = None
for row in h.iter_rows(values_only=True):
    if row[1] == "Januar":
        block = row[0]
    elif block and row[0] in ("Müller", "Summe"):
        print(block, row[0], row[9], row[10], row[11], row[13])
m = wb["Marge"]
for row in m.iter_rows(values_only=True):
    if row[0] in ("Eigene Marge", "Abrechnungen"):
        print(row[0], row[9], row[10], row[11], row[13])
)",
                                {xlsx.string()}, &ausgabe),
              0)
        << ausgabe;
    // September has no settlement and reads None, while a month with a settlement but nothing to
    // count reads 0. Amounts arrive as 136 and not as text like "136,00". The sum of positions for
    // October is 4, Müller's 3 and Schulze's 1; the two unassigned ones are not in it.
    EXPECT_EQ(ausgabe, "['Händler', 'Marge']\n"
                       "Auszahlung (netto) Müller None 136 160 296\n"
                       "Auszahlung (netto) Summe None 166 160 326\n"
                       "Gutschriften (brutto) Müller None 0 0 0\n"
                       "Gutschriften (brutto) Summe None 0 0 0\n"
                       "Positionen Müller None 3 1 4\n"
                       "Positionen Summe None 4 1 5\n"
                       "Stornos Müller None 0 0 0\n"
                       "Stornos Summe None 0 0 0\n"
                       "Storno-Summe Müller None 0 0 0\n"
                       "Storno-Summe Summe None 0 0 0\n"
                       "Stornoquote Müller None 0 0 0\n"
                       "Stornoquote Summe None 0 0 0\n"
                       "Eigene Marge None 42 40 82\n"
                       "Abrechnungen None Oktober 2026 November 2026 None\n");

    std::string text;
    // With -layout a table row stays on one line of the text, which the search by line below
    // depends on. The final "-" sends the text to standard output.
    ASSERT_EQ(testhilfe::ausfuehren({"pdftotext", "-layout", "-enc", "UTF-8", pdf.string(), "-"}, &text), 0);
    for (const char* muss : {"Jahresübersicht 2026", "Auszahlung (netto)", "Gutschriften (brutto)", "Stornoquote",
                             "Eigene Marge", "Nicht zugeordnet: Provision", "Okt", "Nov", "Jahr"})
        EXPECT_NE(text.find(muss), std::string::npos) << muss;
    // The words of each line whose first words are `anfang`, in the order of the lines.
    const auto zeilen_mit = [&](const std::vector<std::string>& anfang) {
        std::vector<std::vector<std::string>> gefunden;
        std::istringstream zeilen(text);
        for (std::string zeile; std::getline(zeilen, zeile);) {
            std::istringstream w(zeile);
            std::vector<std::string> woerter{std::istream_iterator<std::string>(w), {}};
            // The line must have more words than the beginning asked for, so a bare heading is not
            // a hit. The length test also has to come first, because std::equal would otherwise
            // read past the end of a shorter line.
            if (woerter.size() > anfang.size() && std::equal(anfang.begin(), anfang.end(), woerter.begin()))
                gefunden.push_back(woerter);
        }
        return gefunden;
    };
    using W = std::vector<std::string>;
    // The payout block comes first, so hit 0 is its row. Empty months leave no words behind, which
    // is why just October, November and the year follow the name. at() throws if no line was
    // found, and the test fails.
    EXPECT_EQ(zeilen_mit({"Müller"}).at(0), (W{"Müller", "136,00", "160,00", "296,00"}));
    EXPECT_EQ(zeilen_mit({"Summe"}).at(0), (W{"Summe", "166,00", "160,00", "326,00"}));
    EXPECT_EQ(zeilen_mit({"Eigene", "Marge"}).at(0), (W{"Eigene", "Marge", "42,00", "40,00", "82,00"}));
}

// A hit of October, older than the open November, opened at its position: by a double click and
// by Return on the list.
struct SuchTest : JahrTest, ::testing::WithParamInterface<bool> {};

// Starts from the newer settlement, searches for a position of the older one and opens the hit in
// one of two ways. Afterwards the main window must show the older settlement with that position
// current and selected.
TEST_P(SuchTest, TrefferOeffnetSeineAbrechnungAnDerPosition)
{
    const bool doppelklick = GetParam();
    {
        ASSERT_TRUE(starten_aktiv());
        // November has to be open first; otherwise the later check for October's id could pass
        // without any change of settlement.
        abrechnung_oeffnen(*app, nov);
        ASSERT_EQ(app->sitzung().aid(), nov);
        std::int64_t weiss = 0;
        QStringList gefunden;
        mit_antworten([&] { app->befehl_ausfuehren("alle_suchen"); },
                      {[&](Dialog* d) {
                          auto* s = qobject_cast<SuchDialog*>(d);
                          ASSERT_NE(s, nullptr);
                          QTest::keyClicks(s->eingabe, q("weiß"));
                          QTest::keyClick(s->eingabe, Qt::Key_Return);
                          // The hits are gathered before their number is asserted, so a failure
                          // further down also shows what was found instead.
                          for (const SuchTreffer& t : s->treffer())
                              gefunden << q(t.abrechnung_titel.c_str()) + u' ' + q(t.vorname.c_str());
                          ASSERT_EQ(s->treffer().size(), 1u);
                          weiss = s->treffer().front().position_id;
                          // visualRect() gives viewport coordinates, so the mouse events below go
                          // to the viewport and not to the view.
                          const QRect zeile = s->tabelle->visualRect(s->tabelle->model()->index(0, 2));
                          if (doppelklick) {
                              QTest::mouseClick(s->tabelle->viewport(), Qt::LeftButton, {}, zeile.center());
                              QTest::mouseDClick(s->tabelle->viewport(), Qt::LeftButton, {}, zeile.center());
                          } else {
                              QTest::keyClick(s->tabelle, Qt::Key_Return);
                          }
                      }});
        EXPECT_EQ(gefunden, QStringList{q("Oktober 2026 Jürgen")});
        EXPECT_EQ(app->sitzung().aid(), aid);
        const QModelIndex aktuell = tabelle(*app)->currentIndex();
        // The table identifies a position by "p" and its database id, so a position with id 7
        // would read "p7". This ties the current row to the hit itself and not to its place in the
        // table.
        EXPECT_EQ(aktuell.data(PositionenModell::KennungRolle).toString(), QStringLiteral("p%1").arg(weiss));
        // Current index and selection are separate in Qt; a row can be current without being
        // selected, so both are checked.
        EXPECT_TRUE(tabelle(*app)->selectionModel()->isRowSelected(aktuell.row(), aktuell.parent()));
    }
}

// The generator turns the parameter into the last part of the test name, which GoogleTest requires
// to consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Oeffnen, SuchTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Doppelklick" : "Eingabetaste"; });

} // namespace
