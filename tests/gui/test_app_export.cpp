// The main window's commands on the whole data, on a real database file: export with its dialog,
// summary and failures (every workbook read back with openpyxl), backup and restore, the
// database switch through the settings, the short guide and the about box.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/assistent/einrichtungsassistent.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/einstellungen_dialog.hpp"
#include "vardelo/gui/dialogs/export_dialog.hpp"
#include "vardelo/gui/dialogs/fortschritt_dialog.hpp"
#include "vardelo/gui/dialogs/info_dialog.hpp"
#include "vardelo/gui/haendler_modell.hpp"
#include "vardelo/gui/win95/rahmen.hpp"
#include "vardelo/export/versand.hpp"
#include "vardelo/export/sepa.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/pfad.hpp"

#include "app_basis.hpp"
#include "testhilfe.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <SQLiteCpp/Database.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Presses the default button. On a plain message that closes it; on the question before a restore
// the default is "Nein", so there the same answer declines.
const Antwort OK = bestaetigen();

// Reads workbooks with openpyxl, all in one run: per path the sheet names and every row's values
// (dates as ISO text).
const char* const LESER = R"PY(
import json, sys, datetime, openpyxl
def wert(v):
    if isinstance(v, datetime.datetime):
        return v.date().isoformat()
    return v
mappen = {}
for pfad in sys.argv[1:]:
    wb = openpyxl.load_workbook(pfad)
    ws = wb.worksheets[0]
    mappen[pfad] = {"blaetter": wb.sheetnames,
                    "zeilen": [[wert(v) for v in zeile] for zeile in ws.iter_rows(values_only=True)]}
print(json.dumps(mappen))
)PY";

// Reads the workbooks in one Python run, because starting the interpreter and loading openpyxl per
// file would be slow with 16 of them. The result is keyed by the path text handed over, so look
// entries up with the same path.string(). When Python fails, the failure is recorded and an empty
// object comes back; check contains() before at().
json lies_workbooks(const std::vector<fs::path>& pfade)
{
    std::vector<std::string> argumente;
    for (const fs::path& p : pfade)
        argumente.push_back(p.string());
    std::string ausgabe;
    const int status = testhilfe::python(LESER, argumente, &ausgabe);
    EXPECT_EQ(status, 0) << ausgabe;
    return status == 0 ? json::parse(ausgabe) : json::object();
}

// The entry of a single workbook without the path key around it, or an empty object when it could
// not be read. Tests therefore ask for "zeilen" before they index rows.
json lies_workbook(const fs::path& pfad)
{
    const json mappen = lies_workbooks({pfad});
    return mappen.contains(pfad.string()) ? mappen.at(pfad.string()) : json::object();
}

// A position whose texts are kept in e.
Position position(ImportErgebnis& e, const std::string& anbieter, const std::string& kennung,
                  const std::string& art, const std::string& name, Cent cent)
{
    // The texts built at run time go through e.text(), so the position depends on e and has to be
    // put into the same ImportErgebnis, as the callers here do. The literals further down need no
    // keeper, since they live as long as the program.
    Position p;
    p.anbieter = e.text(anbieter);
    p.kennung = e.text(kennung);
    p.provisionsart = e.text(art);
    p.vorname = "Anna";
    p.name = e.text(name);
    // In cents and before the dealer's share: 1000 is 10.00 €, of which a dealer at 50 % gets 5.00
    // €.
    p.betrag_cent = cent;
    p.zeitraum = "2026.10.01-2026.10.31";
    p.datum = Datum{2026, 10, 5};
    p.rufnummer = "01511234567";
    p.tarif = "Allnet Flat";
    return p;
}

// Eight dealers named so that their list order differs from their id order; dealer i holds
// freenet "F{i}" and Vodafone "V{i}" at 50 %.
const std::vector<std::string> NAMEN = {"zeta", "Anton", "Ölmühle", "bert", "Carla", "Dora", "emil", "Fritz"};

// Fixture for the commands on the whole data. A test normally fills the database file with
// beispiel(), then calls starten(), and then runs commands through mit_antworten, which takes one
// answer per expected box in order of appearance. The application's own files lie in home; ziel is
// a second folder for exports, backups and foreign databases, so leftovers in one cannot be
// mistaken for files of the other.
struct AppExportTest : AppBasis {
    testhilfe::TempOrdner ziel;
    std::vector<std::int64_t> ids;  // by NAMEN

    // Settlement "Oktober 2026": per dealer i (0-based) i+1 freenet and 2 Vodafone positions of
    // 10.00 € each (payout 5.00 €), and two positions of no dealer.
    void beispiel(std::size_t haendler = NAMEN.size(), std::size_t je_haendler = 0)
    {
        // Lives only inside this function, so the file is complete and closed before starten()
        // opens it.
        Datenbank db(home / "provisionen.db");
        // Id 0 marks a dealer who is not stored yet; the id he is given goes into ids at the same
        // index as his name in NAMEN. Tests rely on that index to tie name, id and the identifiers
        // "F{i}" and "V{i}" together.
        for (std::size_t i = 0; i < haendler; ++i)
            ids.push_back(db.haendler_speichern(Haendler{0, NAMEN[i], "", "", "", 50, true},
                                                {{"freenet", "F" + std::to_string(i)}, {"vodafone", "V" + std::to_string(i)}}));
        const std::int64_t aid = db.abrechnung_neu("Oktober 2026");
        ImportErgebnis f;
        f.datei = "freenet.csv";
        // 64 characters, the length of a SHA-256 in hexadecimal. The two imports carry different
        // ones so that they count as two different files.
        f.sha256 = std::string(64, 'a');
        f.format = "freenet";
        ImportErgebnis v;
        v.datei = "vodafone.xlsx";
        v.sha256 = std::string(64, 'b');
        v.format = "vodafone";
        for (std::size_t i = 0; i < haendler; ++i) {
            // je_haendler 0 keeps the uneven pattern, so that a row count tells the dealers apart:
            // with two dealers freenet has 1 + 2 positions and Vodafone 2 + 2. Another value is
            // used for both providers alike, 1500 giving each dealer 3000 positions.
            const std::size_t n = je_haendler ? je_haendler : i + 1;
            for (std::size_t k = 0; k < n; ++k)
                f.positionen.push_back(position(f, "freenet", "F" + std::to_string(i), "Aktivierung",
                                                "Kunde " + std::to_string(k), 1000));
            for (std::size_t k = 0; k < (je_haendler ? je_haendler : 2); ++k)
                v.positionen.push_back(position(v, "vodafone", "V" + std::to_string(i), "Neuvertrag", "Kunde V", 1000));
        }
        // Identifier "999" and the empty one below belong to no dealer. They show up in the
        // settlement's total number of positions but must stay out of the exported workbooks.
        f.positionen.push_back(position(f, "freenet", "999", "Aktivierung", "Niemand", 700));
        v.positionen.push_back(position(v, "vodafone", "", "Neuvertrag", "Auch niemand", 300));
        db.importieren(aid, f);
        db.importieren(aid, v);
    }

    // Answer for the export dialog: folder, options, then "Exportieren".
    Antwort exportieren(const fs::path& ordner, bool pro_anbieter = true, bool kopfzeile = false,
                        const char* titel = nullptr)
    {
        // Everything is captured by value, because the answer runs only after exportieren() has
        // returned. titel is a bare pointer and therefore has to be a literal or something else
        // that lives long enough.
        return [ordner, pro_anbieter, kopfzeile, titel](Dialog* d) {
            auto* e = qobject_cast<ExportDialog*>(d);
            ASSERT_TRUE(e);
            e->ordner_feld()->setText(q(ordner));
            // nullptr keeps the title the dialog proposes, while "" empties the field. The
            // difference matters, since the title becomes part of the file names.
            if (titel)
                e->titel_feld()->setText(q(titel));
            e->pro_anbieter_box()->setChecked(pro_anbieter);
            e->kopfzeile_box()->setChecked(kopfzeile);
            // Keeps the export from asking the system to show the folder; the test for that
            // replaces the hook first.
            e->oeffnen_box()->setChecked(false);
            e->exportieren();
        };
    }

    std::size_t zahl_positionen()
    {
        Datenbank db(app->sitzung().db().path());
        std::size_t n = 0;
        for (const auto& a : db.abrechnungen())
            n += db.positionen(a.id, false).size();
        return n;
    }
};

} // namespace

// ---- Export -----------------------------------------------------------------------------------

TEST_F(AppExportTest, NichtsZuExportieren)
{
    // Without positions, and with positions of no dealer only; the print and the Gutschriften ask
    // the same.
    const std::pair<std::string, const char*> befehle[] = {{"exportieren", "Export"},
                                                           {"abrechnung_drucken", "Drucken"},
                                                           {"gutschriften_ausstellen", "Gutschriften ausstellen"}};
    {
        // The block closes this connection before the window opens the same file.
        Datenbank db(home / "provisionen.db");
        db.abrechnung_neu("Leer");
    }
    starten();
    for (const auto& [befehl, titel] : befehle) {
        const auto boxen = mit_antworten([&] { app->befehl_ausfuehren(befehl); }, {OK});
        ASSERT_EQ(boxen.size(), 1U) << befehl;
        EXPECT_EQ(boxen[0].titel, q(titel));
        EXPECT_EQ(boxen[0].text,
                  q("Diese Abrechnung enthält noch keine Positionen.\nBitte zuerst Dateien importieren."));
    }

    {
        // Written past the running window through a second connection, so the window knows nothing
        // of the position until neu_einlesen() further down.
        Datenbank db(home / "provisionen.db");
        ImportErgebnis e;
        e.datei = "x.csv";
        e.sha256 = std::string(64, 'c');
        e.format = "freenet";
        // Identifier "1" matches no dealer, as this test never stores one. The settlement is no
        // longer empty, yet there is still nobody to export for, which needs the other message.
        e.positionen = {position(e, "freenet", "1", "A", "X", 100)};
        db.importieren(*app->sitzung().aid(), e);
    }
    app->neu_einlesen();
    for (const auto& [befehl, titel] : befehle) {
        const auto boxen = mit_antworten([&] { app->befehl_ausfuehren(befehl); }, {OK});
        ASSERT_EQ(boxen.size(), 1U) << befehl;
        EXPECT_EQ(boxen[0].titel, q(titel));
        EXPECT_EQ(boxen[0].text, q("Keine Position ist einem Händler zugeordnet.\n\n"
                                   "Lege unter „Händler“ die Unterhändler mit ihren Kennungen an."));
    }
}

// Opens the export dialog from three views and compares the order of its list, the ticked dealers
// and the amounts. The dialog is cancelled in each case, so no round changes the settings that the
// next one starts from.
TEST_F(AppExportTest, VorauswahlNachAnsichtUndListeNachNamen)
{
    beispiel(4);  // zeta, Anton, Ölmühle, bert
    starten();
    // Indices into NAMEN in the expected list order: upper and lower case count the same, and "Ö"
    // comes after "z". Sorting by bytes would put "Anton" first too but "zeta" after "bert" only
    // by chance, hence the mix of cases.
    const std::vector<std::int64_t> alle_sortiert = {ids[1], ids[3], ids[0], ids[2]};  // anton bert zeta ölmühle
    // The view of one dealer ticks that dealer only. The views of everything and of the positions
    // without a dealer name nobody, so there the whole list is ticked.
    const struct {
        std::int64_t sicht;
        std::vector<std::int64_t> erwartet;
    } faelle[] = {
        {ids[3], {ids[3]}},
        {ALLE, alle_sortiert},
        {UNZUGEORDNET, alle_sortiert},
    };
    for (const auto& f : faelle) {
        ansicht(f.sicht);
        // Without this check a view that failed to change would make the round test the previous
        // case again.
        ASSERT_EQ(ansicht_von(*app), f.sicht);
        std::vector<std::int64_t> liste;
        std::vector<std::int64_t> angehakt;
        std::vector<std::pair<int, Cent>> zahlen;
        mit_antworten([&] { app->befehl_ausfuehren("exportieren"); },
                      {[&](Dialog* d) {
                          auto* e = qobject_cast<ExportDialog*>(d);
                          ASSERT_TRUE(e);
                          EXPECT_EQ(e->titel_feld()->text(), q("Oktober 2026"));
                          // The answer only collects; the comparisons follow after the dialog is
                          // closed, where a failed ASSERT ends the test and not just this lambda.
                          for (int i = 0; i < e->modell()->rowCount(); ++i) {
                              liste.push_back(e->modell()->haendler(i).id);
                              zahlen.emplace_back(e->modell()->haendler(i).anzahl, e->modell()->haendler(i).summe);
                          }
                          angehakt = e->modell()->angehakte_ids();
                          d->abbrechen();
                      }});
        EXPECT_EQ(liste, alle_sortiert) << f.sicht;
        EXPECT_EQ(angehakt, f.erwartet) << f.sicht;
        // Anton (index 1): 2 freenet + 2 Vodafone positions at 5.00 €.
        ASSERT_EQ(zahlen.size(), 4U);
        // Four positions at 500 cents each make 2000. The two providers are added up in one row
        // per dealer.
        EXPECT_EQ(zahlen[0], (std::pair<int, Cent>{4, 2000}));
    }
    // Cancelled: nothing written, the settings file untouched.
    EXPECT_FALSE(gespeichert().contains("export_ordner"));
}

TEST_F(AppExportTest, SechzehnDateienFuenfzehnNamenUndJedeMappeLesbar)
{
    beispiel();
    starten();
    // The view of everything, so that the dialog opens with the eight dealers ticked.
    ansicht(ALLE);
    // The folder is not created beforehand, and its name contains a space.
    const fs::path ordner = ziel / "Export Oktober";
    const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("exportieren"); },
                                     {exportieren(ordner, true, true), OK});
    ASSERT_EQ(boxen.size(), 2U);
    // Options and folder are in the settings file.
    const json s = gespeichert();
    EXPECT_EQ(s.value("export_ordner", ""), utf8_aus_pfad(ordner));
    // The fallback given to value() is the opposite of what is expected, so a missing key fails
    // the check instead of passing it. The same is done with the other options below.
    EXPECT_EQ(s.value("export_pro_anbieter", false), true);
    EXPECT_EQ(s.value("export_kopfzeile", false), true);

    // Dealers in list order (Anton, bert, Carla, Dora, emil, Fritz, zeta, Ölmühle), each freenet
    // before Vodafone.
    const std::vector<std::string> reihe = {"Anton", "bert", "Carla", "Dora", "emil", "Fritz", "zeta", "Ölmühle"};
    std::vector<std::string> erwartet;
    for (const std::string& n : reihe)
        for (const char* anbieter : {"freenet", "Vodafone"})
            erwartet.push_back(n + " - " + anbieter + " - Oktober 2026.xlsx");
    QString text = q("16 Datei(en) gespeichert in:\n") + q(ordner) + q("\n\n");
    // The summary lists 15 names at most and then an ellipsis. With 16 files just the last one,
    // the Vodafone workbook of "Ölmühle", is left out, which tests the limit at its edge.
    for (std::size_t i = 0; i < 15; ++i)
        text += QString::fromStdString(erwartet[i]) + u'\n';
    text += q("…");
    EXPECT_EQ(boxen[1].titel, q("Export"));
    EXPECT_EQ(boxen[1].text, text);
    // A set, so this compares the names only; the order was checked through the text of the box
    // above.
    EXPECT_EQ(dateien_in(ordner), std::set<std::string>(erwartet.begin(), erwartet.end()));

    // Every workbook: heading, the dealer's positions of that provider at 5.00 €, the sum row.
    std::vector<fs::path> pfade;
    for (const std::string& name : erwartet)
        pfade.push_back(ordner / pfad_aus_utf8(name));
    const json mappen = lies_workbooks(pfade);
    // Runs in the order of NAMEN and not of the list, because i is also the number in the
    // identifiers and sets the count of freenet rows.
    for (std::size_t i = 0; i < NAMEN.size(); ++i) {
        for (const char* anbieter : {"freenet", "Vodafone"}) {
            const bool freenet = std::string(anbieter) == "freenet";
            const fs::path datei = ordner / pfad_aus_utf8(NAMEN[i] + " - " + anbieter + " - Oktober 2026.xlsx");
            ASSERT_TRUE(mappen.contains(datei.string())) << datei;
            const json& wb = mappen.at(datei.string());
            EXPECT_EQ(wb.at("blaetter"), json::array({"Tabelle1"}));
            const json& zeilen = wb.at("zeilen");
            // "Anton" has index 1 and so two freenet rows. His sheet then has 2 + 3 = 5 rows, with
            // the sum in zeilen[4].
            const std::size_t n = freenet ? i + 1 : 2;
            ASSERT_EQ(zeilen.size(), n + 3) << datei;  // heading, n rows, empty row, sum
            EXPECT_EQ(zeilen[0][2], "Unterhändler");
            for (std::size_t r = 1; r <= n; ++r) {
                EXPECT_EQ(zeilen[r][1], freenet ? "Aktivierung" : "Neuvertrag") << datei;
                // The identifier ties the rows to the dealer in the file name: positions of
                // someone else in this workbook would show up here.
                EXPECT_EQ(zeilen[r][2], (freenet ? "F" : "V") + std::to_string(i)) << datei;
                EXPECT_EQ(zeilen[r][3], "2026-10-05");
                EXPECT_EQ(zeilen[r][10], 5.0) << datei;
            }
            EXPECT_EQ(zeilen[n + 2][9], "Summe");
            // openpyxl gives the formula as text, not its value. The heading takes row 1, so n = 2
            // positions lie in rows 2 and 3 and the formula is "=SUM(K2:K3)". Index 10 counted
            // from 0 is column K.
            EXPECT_EQ(zeilen[n + 2][10], "=SUM(K2:K" + std::to_string(n + 1) + ")");
        }
    }
}

// The counterpart to the test before: one file holding both providers, no heading, and an empty
// title. With neither provider nor title to add, the file name is just the dealer's name.
TEST_F(AppExportTest, EineDateiJeHaendlerOhneAnbieterTeilung)
{
    beispiel(3);
    starten();
    // Only this dealer is ticked when the dialog opens, which is why a single file is expected
    // although three dealers have positions.
    ansicht(ids[2]);  // Ölmühle only
    const fs::path ordner = ziel / "einzeln";
    const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("exportieren"); },
                                     {exportieren(ordner, false, false, ""), OK});
    ASSERT_EQ(boxen.size(), 2U);
    EXPECT_EQ(boxen[1].text, q("1 Datei(en) gespeichert in:\n") + q(ordner) + q("\n\nÖlmühle.xlsx"));
    const json wb = lies_workbook(ordner / pfad_aus_utf8("Ölmühle.xlsx"));
    ASSERT_TRUE(wb.contains("zeilen"));
    const json& zeilen = wb.at("zeilen");
    // Three freenet and two Vodafone positions, no heading, then the sum of 25.00 €.
    ASSERT_EQ(zeilen.size(), 7U);
    // Keeps repeated identifiers but ignores the order, so the test does not settle which provider
    // comes first inside the common sheet.
    std::multiset<std::string> kennungen;
    for (std::size_t r = 0; r < 5; ++r)
        kennungen.insert(zeilen[r][2].get<std::string>());
    EXPECT_EQ(kennungen, (std::multiset<std::string>{"F2", "F2", "F2", "V2", "V2"}));
    // Without a heading the positions start in row 1, so the five of them are K1 to K5; the empty
    // row 6 is left out and the sum stands in row 7.
    EXPECT_EQ(zeilen[6][10], "=SUM(K1:K5)");
    EXPECT_EQ(gespeichert().value("export_pro_anbieter", true), false);
}

// Dealers whose names give the same file name ("A/B", "A:B" and "A?B"; on Windows also names that
// differ in case only): each file gets a name of its own, each holds its own dealer's positions,
// and the summary counts the files that are there.
TEST_F(AppExportTest, GleicheDateinamenBekommenEinenZaehler)
{
    {
        Datenbank db(home / "provisionen.db");
        const std::vector<std::string> namen = {"A/B", "A:B", "A?B"};
        // Dealer i gets i + 1 positions further down, so the number of rows tells on its own whose
        // workbook one is looking at.
        for (std::size_t i = 0; i < namen.size(); ++i)
            ids.push_back(db.haendler_speichern(Haendler{0, namen[i], "", "", "", 50, true},
                                                {{"freenet", "F" + std::to_string(i)}}));
        const std::int64_t aid = db.abrechnung_neu("Oktober 2026");
        ImportErgebnis f;
        f.datei = "freenet.csv";
        f.sha256 = std::string(64, 'a');
        f.format = "freenet";
        for (std::size_t i = 0; i < namen.size(); ++i)
            for (std::size_t k = 0; k <= i; ++k)
                f.positionen.push_back(position(f, "freenet", "F" + std::to_string(i), "Aktivierung", "Kunde", 1000));
        db.importieren(aid, f);
    }
    starten();
    const fs::path ordner = ziel / "gleich";
    const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("exportieren"); },
                                     {[&](Dialog* d) {
                                          auto* e = qobject_cast<ExportDialog*>(d);
                                          ASSERT_TRUE(e);
                                          e->ordner_feld()->setText(q(ordner));
                                          // Workbook and PDF both on: this gives two files per
                                          // dealer and shows that the counter works for each kind
                                          // of name. The drafts are switched off so that they add
                                          // no further files.
                                          e->excel_box()->setChecked(true);
                                          e->pdf_box()->setChecked(true);
                                          e->entwuerfe_box()->setChecked(false);
                                          e->oeffnen_box()->setChecked(false);
                                          e->exportieren();
                                      },
                                      OK});
    ASSERT_EQ(boxen.size(), 2U);
    // "/", ":" and "?" all become "_", so the three dealers share the name "A_B". The first keeps
    // the plain name, the next ones get " (2)" and " (3)" in front of the extension. Per dealer
    // the workbook comes before the PDF, which is also the order of the summary.
    const std::vector<std::string> erwartet = {"A_B - freenet - Oktober 2026.xlsx", "A_B - Oktober 2026.pdf",
                                               "A_B - freenet - Oktober 2026 (2).xlsx", "A_B - Oktober 2026 (2).pdf",
                                               "A_B - freenet - Oktober 2026 (3).xlsx", "A_B - Oktober 2026 (3).pdf"};
    EXPECT_EQ(dateien_in(ordner), std::set<std::string>(erwartet.begin(), erwartet.end()));
    QString text = q("6 Datei(en) gespeichert in:\n") + q(ordner) + q("\n\n");
    // The last name has no line break after it. Comparing with back() is enough to find it,
    // because the six names are different.
    for (const std::string& name : erwartet)
        text += QString::fromStdString(name) + (name == erwartet.back() ? QString() : q("\n"));
    EXPECT_EQ(boxen[1].text, text);
    // The list is ordered by name: "A/B", "A:B", "A?B"; each workbook holds its dealer's rows.
    for (std::size_t i = 0; i < 3; ++i) {
        // Workbooks stand at the even places of erwartet, so 2 * i picks 0, 2 and 4, one per
        // dealer.
        const json wb = lies_workbook(ordner / pfad_aus_utf8(erwartet[2 * i]));
        ASSERT_TRUE(wb.contains("zeilen")) << erwartet[2 * i];
        const json& zeilen = wb.at("zeilen");
        ASSERT_EQ(zeilen.size(), i + 3) << erwartet[2 * i];  // rows, empty row, sum
        for (std::size_t r = 0; r <= i; ++r)
            EXPECT_EQ(zeilen[r][2], "F" + std::to_string(i)) << erwartet[2 * i];
    }
}

// A dealer name of 300 characters: his files are named shortened to fit the file system, with title
// and extension kept, the summary says so, and the dealer after him gets his files all the same.
TEST_F(AppExportTest, LangerNameWirdGekuerztUndDieAnderenFolgen)
{
    // 300 characters, more than the 255 bytes that common file systems allow for one name. The
    // first half consists of another letter than the second, which makes visible that the cut is
    // taken from the end of the name.
    const std::string lang = std::string(150, 'L') + std::string(150, 'x');
    {
        Datenbank db(home / "provisionen.db");
        ids.push_back(db.haendler_speichern(Haendler{0, lang, "", "", "", 50, true}, {{"freenet", "F0"}}));
        ids.push_back(db.haendler_speichern(Haendler{0, "Zander", "", "", "", 50, true}, {{"freenet", "F1"}}));
        const std::int64_t aid = db.abrechnung_neu("Oktober 2026");
        ImportErgebnis f;
        f.datei = "freenet.csv";
        f.sha256 = std::string(64, 'a');
        f.format = "freenet";
        f.positionen.push_back(position(f, "freenet", "F0", "Aktivierung", "Kunde", 1000));
        f.positionen.push_back(position(f, "freenet", "F1", "Aktivierung", "Kunde", 1000));
        db.importieren(aid, f);
    }
    starten();
    const fs::path ordner = ziel / "lang";
    const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("exportieren"); },
                                     {[&](Dialog* d) {
                                          auto* e = qobject_cast<ExportDialog*>(d);
                                          ASSERT_TRUE(e);
                                          e->ordner_feld()->setText(q(ordner));
                                          e->excel_box()->setChecked(true);
                                          e->pdf_box()->setChecked(true);
                                          e->entwuerfe_box()->setChecked(false);
                                          e->oeffnen_box()->setChecked(false);
                                          e->exportieren();
                                      },
                                      OK});
    ASSERT_EQ(boxen.size(), 2U);
    const std::set<std::string> da = dateien_in(ordner);
    // Two files for each of the two dealers. A failed export of the long name would leave only the
    // two of "Zander"; the box text is printed because it would then give the reason.
    ASSERT_EQ(da.size(), 4U) << boxen[1].text.toStdString();
    EXPECT_TRUE(da.contains("Zander - freenet - Oktober 2026.xlsx"));
    EXPECT_TRUE(da.contains("Zander - Oktober 2026.pdf"));
    std::vector<std::string> gekuerzt;
    for (const std::string& name : da) {
        // size() counts bytes and not letters, which is the measure that the limit of 255 is
        // about.
        EXPECT_LE(name.size(), 255U) << name;
        if (name.starts_with("LLLL")) {
            // Collected in the sorted order of the set, which need not be the order of writing.
            // The comparison with the summary needs workbook first, hence the swap below.
            gekuerzt.push_back(name);
            // Cutting the finished file name at 255 would lose the title and extension; the
            // dealer's name alone has to give way.
            EXPECT_TRUE(name.ends_with(" - freenet - Oktober 2026.xlsx") || name.ends_with(" - Oktober 2026.pdf")) << name;
            EXPECT_TRUE(name.starts_with(std::string(150, 'L'))) << name;
        }
    }
    ASSERT_EQ(gekuerzt.size(), 2U);
    // In the order written: the workbook, then the PDF.
    if (gekuerzt[0].ends_with(".pdf"))
        std::swap(gekuerzt[0], gekuerzt[1]);
    EXPECT_EQ(boxen[1].titel, q("Export"));
    EXPECT_TRUE(boxen[1].text.startsWith(q("4 Datei(en) gespeichert in:\n"))) << boxen[1].text.toStdString();
    EXPECT_TRUE(boxen[1].text.endsWith(q("\n\nZu lange Namen, gekürzt, damit sie auf das Laufwerk passen:\n")
                                       + QString::fromStdString(gekuerzt[0]) + u'\n' + QString::fromStdString(gekuerzt[1])))
        << boxen[1].text.toStdString();
    // Being named correctly is not enough: the shortened workbook must also open.
    EXPECT_TRUE(lies_workbook(ordner / pfad_aus_utf8(gekuerzt[0])).contains("zeilen"));
}

// A run killed while writing leaves its temporary files: the next start removes those in the
// application folder, the next export those in its folder; files under final names stay.
TEST_F(AppExportTest, ResteEinesAbgebrochenenLaufsVerschwinden)
{
    beispiel(1);
    const fs::path ordner = ziel / "reste";
    fs::create_directories(ordner);
    // The first two are in the application folder and are due at the start. The third lies in the
    // export folder, which the program only looks into when it exports there.
    const std::vector<fs::path> reste = {home / "einstellungen.json.tmp", home / "~vardelo-00112233445566ff.tmp",
                                         ordner / "~vardelo-8899aabbccddeeff.tmp"};
    // Names that come close but must survive: one with the prefix but no sixteen hexadecimal
    // digits after it, and the settings' temporary name in a folder where the settings do not
    // live. A clean-up by a broad pattern such as "~vardelo-*" or "*.tmp" would delete them.
    const std::vector<fs::path> bleiben = {home / "einstellungen.json", home / "provisionen.db",
                                           home / "~vardelo-kein-eigener.tmp", ordner / "einstellungen.json.tmp",
                                           ordner / pfad_aus_utf8("Zander - Oktober 2026.pdf")};
    for (const fs::path& p : reste)
        testhilfe::schreibe_datei(p, "halb");
    // Only the last three are written here. The first two are the real settings and database,
    // which would be destroyed by the text.
    for (const fs::path& p : {bleiben[2], bleiben[3], bleiben[4]})
        testhilfe::schreibe_datei(p, "fremd");
    // Taken before the start, to show that the half-written temporary file is dropped and not
    // taken over as the settings.
    const std::string einstellungen = testhilfe::lies_datei(home / "einstellungen.json");
    starten();
    EXPECT_FALSE(fs::exists(reste[0]));
    EXPECT_FALSE(fs::exists(reste[1]));
    EXPECT_TRUE(fs::exists(reste[2])) << "another folder is left alone until an export goes there";
    EXPECT_EQ(testhilfe::lies_datei(home / "einstellungen.json"), einstellungen);

    const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("exportieren"); }, {exportieren(ordner), OK});
    ASSERT_EQ(boxen.size(), 2U);
    EXPECT_FALSE(fs::exists(reste[2]));
    // Checked only after the export, so both clean-ups have had their chance to delete too much.
    for (const fs::path& p : bleiben)
        EXPECT_TRUE(fs::exists(p)) << p;
    // Existing is not enough for the foreign files: their content must be what was put in.
    for (const fs::path& p : {bleiben[2], bleiben[3], bleiben[4]})
        EXPECT_EQ(testhilfe::lies_datei(p), "fremd") << p;
}

// The target of the second dealer is read-only (as if Excel held it): the box names it, the
// other workbooks are written all the same and listed below it, and the options are saved.
TEST_F(AppExportTest, GesperrteDateiNenntDieDateiUndDieAnderenFolgen)
{
    beispiel(3);  // list order: Anton, zeta, Ölmühle
    starten();
    const fs::path ordner = ziel / "gesperrt";
    fs::create_directories(ordner);
    // Chosen so that files come before and after it in the order of writing; only then does the
    // test show that the export goes on behind the failure.
    const fs::path gesperrt = ordner / "zeta - Vodafone - Oktober 2026.xlsx";
    testhilfe::schreibe_datei(gesperrt, "alter Inhalt");
    // By default fs::permissions replaces the whole mode, so naming just the read rights takes the
    // write rights away.
    fs::permissions(gesperrt, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("exportieren"); },
                                     {exportieren(ordner, true, true), OK});
    ASSERT_EQ(boxen.size(), 2U);
    EXPECT_EQ(boxen[1].titel, q("Export"));
    // The parts of the message in order: the failed file, the hint about Excel, then the count,
    // folder and names of what was written. Three dealers with two providers make six workbooks,
    // less the locked one five.
    EXPECT_EQ(boxen[1].text, q("Die Datei konnte nicht geschrieben werden:\n") + q(gesperrt)
                                 + q("\n\nIst sie vielleicht noch in Excel geöffnet?")
                                 + q("\n\n5 Datei(en) gespeichert in:\n") + q(ordner)
                                 + q("\n\nAnton - freenet - Oktober 2026.xlsx\nAnton - Vodafone - Oktober 2026.xlsx\n"
                                     "zeta - freenet - Oktober 2026.xlsx\nÖlmühle - freenet - Oktober 2026.xlsx\n"
                                     "Ölmühle - Vodafone - Oktober 2026.xlsx"));
    EXPECT_EQ(testhilfe::lies_datei(gesperrt), "alter Inhalt");
    // Six names although five were saved, because the locked file is still there with its old
    // content. A leftover temporary file would be a seventh and fail the comparison.
    EXPECT_EQ(dateien_in(ordner), (std::set<std::string>{"Anton - freenet - Oktober 2026.xlsx",
                                                         "Anton - Vodafone - Oktober 2026.xlsx",
                                                         "zeta - freenet - Oktober 2026.xlsx",
                                                         "zeta - Vodafone - Oktober 2026.xlsx",
                                                         "Ölmühle - freenet - Oktober 2026.xlsx",
                                                         "Ölmühle - Vodafone - Oktober 2026.xlsx"}));
    // Heading, the positions (Anton 2 + 2, zeta 1 freenet, Ölmühle 3 + 2), an empty row and the sum.
    const std::pair<const char*, std::size_t> mappen[] = {{"Anton - freenet - Oktober 2026.xlsx", 5},
                                                          {"Anton - Vodafone - Oktober 2026.xlsx", 5},
                                                          {"zeta - freenet - Oktober 2026.xlsx", 4},
                                                          {"Ölmühle - freenet - Oktober 2026.xlsx", 6},
                                                          {"Ölmühle - Vodafone - Oktober 2026.xlsx", 5}};
    // Opening them shows that the workbooks written before and after the failure are complete, not
    // merely present.
    for (const auto& [name, zeilen] : mappen)
        EXPECT_EQ(lies_workbook(ordner / pfad_aus_utf8(name)).at("zeilen").size(), zeilen) << name;
    // The choices are kept even though one file failed, so the user need not enter them again for
    // the second try.
    const json s = gespeichert();
    EXPECT_EQ(s.value("export_ordner", ""), utf8_aus_pfad(ordner));
    EXPECT_EQ(s.value("export_kopfzeile", false), true);
    // The application writes this log for errors that nothing else deals with. Its absence shows
    // that the failure was taken care of by the export itself.
    EXPECT_FALSE(fs::exists(home / "fehler.log"));
}

// Any other failure (here the target name is taken by a folder): the same kind of box, the file
// named, the other workbooks written, no half-written workbook and no temporary file anywhere.
TEST_F(AppExportTest, AndererSchreibfehlerNenntDieDateiUndDieAnderenFolgen)
{
    beispiel(3);
    starten();
    const fs::path ordner = ziel / "voll";
    const fs::path besetzt = ordner / "zeta - freenet - Oktober 2026.xlsx";
    // The folder gets something inside, so that neither a plain delete nor a rename can put a
    // workbook in its place.
    fs::create_directories(besetzt / "inhalt");

    const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("exportieren"); }, {exportieren(ordner), OK});
    ASSERT_EQ(boxen.size(), 2U);
    EXPECT_EQ(boxen[1].titel, q("Export"));
    EXPECT_TRUE(boxen[1].text.startsWith(q("Die Datei konnte nicht geschrieben werden:\n") + q(besetzt) + q("\n\n")))
        << boxen[1].text.toStdString();
    // The question about Excel belongs to a locked file only; here it would send the user looking
    // in the wrong place.
    EXPECT_FALSE(boxen[1].text.contains(q("Excel")));
    EXPECT_TRUE(boxen[1].text.contains(q("\n\n5 Datei(en) gespeichert in:\n"))) << boxen[1].text.toStdString();
    // The list includes folders, so the occupied name appears in it as well. Any temporary file
    // left by the failed attempt would be an extra entry.
    EXPECT_EQ(dateien_in(ordner), (std::set<std::string>{"Anton - freenet - Oktober 2026.xlsx",
                                                         "Anton - Vodafone - Oktober 2026.xlsx",
                                                         "zeta - freenet - Oktober 2026.xlsx",
                                                         "zeta - Vodafone - Oktober 2026.xlsx",
                                                         "Ölmühle - freenet - Oktober 2026.xlsx",
                                                         "Ölmühle - Vodafone - Oktober 2026.xlsx"}));
    // The folder in the way must come out untouched.
    EXPECT_EQ(dateien_in(besetzt), std::set<std::string>{"inhalt"});
    for (const char* name : {"Anton - freenet - Oktober 2026.xlsx", "Anton - Vodafone - Oktober 2026.xlsx",
                             "zeta - Vodafone - Oktober 2026.xlsx", "Ölmühle - freenet - Oktober 2026.xlsx",
                             "Ölmühle - Vodafone - Oktober 2026.xlsx"})
        EXPECT_TRUE(lies_workbook(ordner / pfad_aus_utf8(name)).contains("zeilen")) << name;
    EXPECT_FALSE(fs::exists(home / "fehler.log"));
}

// "Abbrechen" in the progress window stops between two dealers: the workbooks written so far
// stay complete and are listed, the rest is not written.
TEST_F(AppExportTest, AbbrechenZwischenZweiHaendlern)
{
    // 1500 positions per dealer and provider make the export last long enough for the timer to
    // catch it at work; with the usual handful it could be over before the button is pressed.
    beispiel(NAMEN.size(), 1500);
    starten();
    const fs::path ordner = ziel / "abbruch";
    std::vector<Box> boxen;
    bool fenster_gesehen = false;
    // The command does not return until the export is finished, so the button has to be pressed
    // from a timer that fires while the progress window keeps events running. This window is not
    // among the answers given to mit_antworten.
    QTimer abbrecher;
    QObject::connect(&abbrecher, &QTimer::timeout, [&] {
        // The window can stay open for a while after the click, until the dealer in progress is
        // done. Asking abgebrochen() keeps the following timer ticks from clicking again.
        if (auto* f = qobject_cast<FortschrittFenster*>(QApplication::activeModalWidget()); f && !f->abgebrochen()) {
            fenster_gesehen = true;
            EXPECT_TRUE(f->text_zeile->text().startsWith(q("Händler "))) << f->text_zeile->text().toStdString();
            // Counts dealers and not files: 8, although 16 workbooks would be written.
            EXPECT_TRUE(f->text_zeile->text().endsWith(q(" von 8"))) << f->text_zeile->text().toStdString();
            klicke(f, "Abbrechen");
        }
    });
    abbrecher.start(5);
    // The progress window appears after one second; here at once.
    app->hooks().export_fortschritt_ms = 0;
    boxen = mit_antworten([&] { app->befehl_ausfuehren("exportieren"); }, {exportieren(ordner), OK});
    abbrecher.stop();
    // Comes first among the checks: if the window was never seen, nothing was cancelled, and the
    // failures further down would be misleading.
    ASSERT_TRUE(fenster_gesehen);
    ASSERT_EQ(boxen.size(), 2U);
    const std::set<std::string> geschrieben = dateien_in(ordner);
    // How far the export gets depends on the machine, so only limits are fixed: at least one
    // dealer is finished, not all of them, and the number is even because a dealer has two
    // workbooks.
    EXPECT_GE(geschrieben.size(), 2U);
    EXPECT_LT(geschrieben.size(), 16U);
    EXPECT_EQ(geschrieben.size() % 2, 0U) << "nie mitten in einem Händler";
    EXPECT_TRUE(boxen[1].text.startsWith(q("Der Export wurde abgebrochen.\n\n%1 Datei(en) gespeichert in:\n")
                                             .arg(geschrieben.size())))
        << boxen[1].text.toStdString();
    std::vector<fs::path> pfade;
    for (const std::string& name : geschrieben) {
        EXPECT_TRUE(boxen[1].text.contains(QString::fromStdString(name))) << name;
        pfade.push_back(ordner / pfad_aus_utf8(name));
    }
    const json mappen = lies_workbooks(pfade);
    for (const fs::path& pfad : pfade) {
        ASSERT_TRUE(mappen.contains(pfad.string())) << pfad;
        // 1500 positions, the empty row and the sum. There is no heading, as exportieren() leaves
        // it off by default.
        EXPECT_EQ(mappen.at(pfad.string()).at("zeilen").size(), 1502U) << pfad;
    }
}

// Covers the step after the summary, showing the folder, in three cases: it fails, it works, or it
// was not asked for. Only the failure adds a message.
TEST_F(AppExportTest, OrdnerDerNichtAufgehtWirdGenannt)
{
    beispiel(1);
    starten();
    const fs::path ordner = ziel / pfad_aus_utf8("Abrechnung Ölmühle");
    // Builds the answer for the dialog. oeffnen is copied since the parameter is gone when the
    // answer runs; ordner may be a reference because it belongs to the test.
    const auto mit_oeffnen = [&](bool oeffnen) -> Antwort {
        return [&, oeffnen](Dialog* d) {
            auto* e = qobject_cast<ExportDialog*>(d);
            ASSERT_TRUE(e);
            e->ordner_feld()->setText(q(ordner));
            e->oeffnen_box()->setChecked(oeffnen);
            e->exportieren();
        };
    };
    struct Fall {
        const char* name;
        bool oeffnen;
        bool gelingt;
        std::size_t boxen;  // export dialog, summary, and the message when the folder stays shut
    };
    // The expected number of boxes also decides below whether a third answer is supplied, so the
    // two cannot drift apart.
    for (const Fall& f : {Fall{"kein Dateimanager", true, false, 3}, Fall{"geöffnet", true, true, 2},
                          Fall{"nicht gewünscht", false, false, 2}}) {
        SCOPED_TRACE(f.name);
        QStringList gezeigt;
        // Takes the place of the real file manager and notes the path it was asked to show. It
        // refers to gezeigt and f of the current round and is therefore set anew in each one.
        app->hooks().ordner_zeigen = [&](const QString& o) {
            gezeigt << o;
            return f.gelingt;
        };
        std::vector<Antwort> antworten{mit_oeffnen(f.oeffnen), OK};
        if (f.boxen == 3)
            antworten.push_back(OK);
        const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("exportieren"); }, antworten);
        ASSERT_EQ(boxen.size(), f.boxen);
        EXPECT_EQ(boxen[1].titel, q("Export"));
        // The hook gets the path with forward slashes, Qt's own form, while the message to the
        // user below shows native separators. Without the option it must not be called at all.
        EXPECT_EQ(gezeigt, f.oeffnen ? QStringList{QDir::fromNativeSeparators(q(ordner))} : QStringList{});
        if (f.boxen == 3) {
            EXPECT_EQ(boxen[2].titel, q("Ordner öffnen"));
            EXPECT_EQ(boxen[2].text, q("Der Ordner konnte nicht im Dateimanager geöffnet werden:\n") +
                                         QDir::toNativeSeparators(q(ordner)) +
                                         q("\n\nDie Dateien liegen dort; bitte den Ordner von Hand öffnen."));
        }
    }
    EXPECT_FALSE(fs::exists(home / "fehler.log"));
}

// ---- Backup and restore -------------------------------------------------------------------------

TEST_F(AppExportTest, SicherungMitVorschlagUndUnschreibbaremZiel)
{
    beispiel(2);
    starten();
    QString vorschlag;
    QString titel;
    const fs::path sicherung = ziel / "sich.db";
    // Takes the place of the file chooser: notes the title and proposed name for the checks below
    // and returns the target as if the user had picked it.
    app->hooks().sicherung_ziel_waehlen = [&](QWidget*, const QString& t, const QString& v) {
        titel = t;
        vorschlag = v;
        return q(sicherung);
    };
    auto boxen = mit_antworten([&] { app->befehl_ausfuehren("sicherung"); }, {OK});
    EXPECT_EQ(titel, q("Datensicherung speichern"));
    EXPECT_EQ(vorschlag, q("Provisionen-Sicherung-") + QDate::currentDate().toString(Qt::ISODate) + q(".db"));
    ASSERT_EQ(boxen.size(), 1U);
    EXPECT_EQ(boxen[0].titel, q("Datensicherung"));
    EXPECT_EQ(boxen[0].text, q("Sicherung gespeichert:\n") + q(sicherung));
    // Opening the backup as a database and counting dealers shows that it is a usable copy and not
    // just a file of that name.
    EXPECT_EQ(Datenbank(sicherung).haendler_liste().size(), 2U);

    // A target below a file: a German box, not the general error handler.
    testhilfe::schreibe_datei(ziel / "datei", "x");
    // "datei" is an ordinary file, so no path below it can be created, whatever rights the user
    // has.
    app->hooks().sicherung_ziel_waehlen = [&](QWidget*, const QString&, const QString&) { return q(ziel / "datei" / "s.db"); };
    boxen = mit_antworten([&] { app->befehl_ausfuehren("sicherung"); }, {OK});
    ASSERT_EQ(boxen.size(), 1U);
    EXPECT_EQ(boxen[0].titel, q("Datensicherung"));
    EXPECT_TRUE(boxen[0].text.startsWith(q("Die Sicherung konnte nicht gespeichert werden."))) << boxen[0].text.toStdString();
    EXPECT_FALSE(fs::exists(home / "fehler.log"));

    // Cancelled chooser: nothing.
    app->hooks().sicherung_ziel_waehlen = [](QWidget*, const QString&, const QString&) { return QString(); };
    // With no answers and no boxes expected, a confirmation or error after cancelling would fail
    // here.
    EXPECT_TRUE(mit_antworten([&] { app->befehl_ausfuehren("sicherung"); }, {}).empty());
}

// Follows the data through a declined restore, a real one, and the undoing of it. The number of
// dealers tells the two states apart: 2 in the backup, 3 after the later changes.
TEST_F(AppExportTest, WiederherstellenUndRueckgaengig)
{
    beispiel(2);
    starten();
    const fs::path sicherung = ziel / "sich.db";
    app->sitzung().db().backup(sicherung);
    // After the backup: a third dealer and a second settlement.
    app->sitzung().db().haendler_speichern(Haendler{0, "Neu", "", "", "", 100, true}, {});
    const std::int64_t spaeter = app->sitzung().db().abrechnung_neu("November 2026");
    abrechnung_oeffnen(*app, spaeter);
    // The address of the database object, used to tell whether the session still works on the same
    // one after the question was declined.
    const Datenbank* vorher = &app->sitzung().db();

    const auto einspielen = [&](const fs::path& quelle, const Antwort& frage_antwort) {
        // quelle is copied, because the hook stays in place after this call has ended.
        app->hooks().sicherung_quelle_waehlen = [quelle](QWidget*, const QString&, const QString&) { return q(quelle); };
        return mit_antworten([&] { app->befehl_ausfuehren("wiederherstellen"); }, {frage_antwort});
    };
    // "Nein" is the default: Return changes nothing.
    auto boxen = einspielen(sicherung, OK);
    ASSERT_EQ(boxen.size(), 1U);
    EXPECT_EQ(boxen[0].titel, q("Datensicherung einspielen"));
    EXPECT_EQ(boxen[0].text, q("Die aktuelle Datenbank wird durch die Sicherung ERSETZT.\n"
                               "Vorher wird automatisch eine Kopie (*.vor-wiederherstellung.db) angelegt.\n\n"
                               "Fortfahren?"));
    EXPECT_EQ(&app->sitzung().db(), vorher);
    // The safety copy belongs to a confirmed restore only; declining must leave no trace in the
    // folder.
    EXPECT_FALSE(fs::exists(home / "provisionen.vor-wiederherstellung.db"));

    boxen = einspielen(sicherung, [](Dialog* d) { klicke(d, "Ja"); });
    ASSERT_EQ(boxen.size(), 1U);
    EXPECT_EQ(app->sitzung().db().haendler_liste().size(), 2U);
    ASSERT_TRUE(app->sitzung().aid());
    // The settlement that was open, "November 2026", does not exist in the backup, so the window
    // has to turn to one that does.
    EXPECT_EQ(app->sitzung().db().abrechnung(*app->sitzung().aid())->titel, "Oktober 2026");
    EXPECT_EQ(ansicht_von(*app), ALLE);
    // Three freenet positions (1 + 2), two Vodafone positions for each of the two dealers, and two
    // of no dealer: 9 in all.
    EXPECT_EQ(app->sitzung().positionen().size(), 3U + 2U + 2U + 2U);
    EXPECT_EQ(root->windowTitle(), q("Vardelo - [Oktober 2026]"));
    const fs::path kopie = home / "provisionen.vor-wiederherstellung.db";
    // Three dealers: the copy holds the state from just before the restore, including what was
    // added after the backup.
    EXPECT_EQ(Datenbank(kopie).haendler_liste().size(), 3U);

    // Undo by restoring the safety copy itself: it is not overwritten before it is read.
    boxen = einspielen(kopie, [](Dialog* d) { klicke(d, "Ja"); });
    ASSERT_EQ(boxen.size(), 1U);
    EXPECT_EQ(app->sitzung().db().haendler_liste().size(), 3U);
    EXPECT_EQ(app->sitzung().db().abrechnung(*app->sitzung().aid())->titel, "November 2026");
    // The copy has changed places with the database: it now holds the two dealers that were
    // current a moment ago. So a restore from it can in turn be undone in the same way.
    EXPECT_EQ(Datenbank(kopie).haendler_liste().size(), 2U);
}

// Follows the folder in which the chooser for a restore opens: unset, after a backup, after a
// restore, after a failed one, after a restart, and when the folder has vanished.
TEST_F(AppExportTest, WiederherstellenBeginntImOrdnerDerLetztenSicherung)
{
    beispiel(2);
    starten();
    QStringList starts;
    // Builds a chooser that notes the start folder it was given. An empty path stands for a
    // cancelled chooser, which lets a test ask for the start folder without restoring anything.
    const auto quelle = [&](const fs::path& datei) {
        return [&starts, datei](QWidget*, const QString&, const QString& start) {
            starts << start;
            return datei.empty() ? QString() : q(datei);
        };
    };
    const auto einspielen = [&](const fs::path& datei, std::vector<Antwort> antworten) {
        app->hooks().sicherung_quelle_waehlen = quelle(datei);
        return mit_antworten([&] { app->befehl_ausfuehren("wiederherstellen"); }, std::move(antworten));
    };
    const Antwort ja = [](Dialog* d) { klicke(d, "Ja"); };

    // Nothing remembered yet: the dialog's own start.
    einspielen({}, {});
    // takeFirst() removes the entry, so each check sees the start of its own call. That the list
    // is empty at the end shows the chooser was not opened more often than expected.
    EXPECT_EQ(starts.takeFirst(), QString());

    // After a backup: its folder.
    const fs::path geschrieben = ziel / pfad_aus_utf8("Sicherungen Büro");
    fs::create_directories(geschrieben);
    app->hooks().sicherung_ziel_waehlen = [&](QWidget*, const QString&, const QString&) { return q(geschrieben / "s.db"); };
    mit_antworten([&] { app->befehl_ausfuehren("sicherung"); }, {OK});
    einspielen({}, {});
    EXPECT_EQ(starts.takeFirst(), QDir::toNativeSeparators(q(geschrieben)));

    // After a restore from elsewhere: that folder; a file that is no backup changes nothing.
    const fs::path anderswo = ziel / "Stick";
    fs::create_directories(anderswo);
    app->sitzung().db().backup(anderswo / "alt.db");
    ASSERT_EQ(einspielen(anderswo / "alt.db", {ja}).size(), 1U);
    // The chooser still began in the backup's folder, since the new one can only be remembered
    // once a file from it has been restored.
    EXPECT_EQ(starts.takeFirst(), QDir::toNativeSeparators(q(geschrieben)));
    testhilfe::schreibe_datei(geschrieben / "notiz.db", "keine Datenbank");
    // Two boxes, the question and then the error. The chooser was pointed to another folder, but
    // as that restore failed the folder must not be taken over; the next check of the start shows
    // this.
    ASSERT_EQ(einspielen(geschrieben / "notiz.db", {ja, OK}).size(), 2U);
    EXPECT_EQ(starts.takeFirst(), QDir::toNativeSeparators(q(anderswo)));
    einspielen({}, {});
    EXPECT_EQ(starts.takeFirst(), QDir::toNativeSeparators(q(anderswo)));

    // Kept across a restart.
    app->beenden();
    // Closing is finished only when the main window is deleted and root has become null. Reading
    // the settings or starting again before that would meet the old instance still at work.
    ASSERT_TRUE(QTest::qWaitFor([this] { return root.isNull(); }));
    EXPECT_EQ(gespeichert().value("sicherung_ordner", ""), utf8_aus_pfad(anderswo));
    starten();
    einspielen({}, {});
    EXPECT_EQ(starts.takeFirst(), QDir::toNativeSeparators(q(anderswo)));

    // The system's dialog itself opens there.
    app->hooks().sicherung_quelle_waehlen = nullptr;
    QString im_dialog;
    QTimer fang;
    // With the hook removed the real file dialog opens and holds up the command below. The timer
    // finds it as the active modal widget, reads its folder and dismisses it, which lets the
    // command return.
    QObject::connect(&fang, &QTimer::timeout, [&] {
        if (auto* wahl = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            im_dialog = wahl->directory().absolutePath();
            wahl->reject();
        }
    });
    fang.start(5);
    app->befehl_ausfuehren("wiederherstellen");
    fang.stop();
    EXPECT_EQ(im_dialog, q(anderswo));

    // A folder that is gone: the dialog's own start again.
    fs::remove_all(anderswo);
    // The remembered folder was deleted just before. Passing it on would open the chooser at a
    // path that does not exist, so an empty start is expected.
    einspielen({}, {});
    EXPECT_EQ(starts.takeFirst(), QString());
    EXPECT_TRUE(starts.isEmpty());
}

// A text file, and a database of another program with a table of the same name: the error box,
// the safety copy exists, and the window shows the unchanged data again.
TEST_F(AppExportTest, UngueltigeSicherungLaesstDatenUnveraendert)
{
    beispiel(2);
    testhilfe::schreibe_datei(ziel / "notiz.db", "Das ist keine Datenbank.\n");
    // Passes the restore's test (it has a table "haendler") but is no database of this program.
    testhilfe::ausfuehren({"/usr/bin/python3", "-c",
                           "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                           "c.execute('create table haendler(x)'); c.commit()",
                           (ziel / "fremd.db").string()});
    starten();
    // Set to a single dealer so that the later check for the view of everything shows that the
    // data was really loaded again.
    ansicht(ids[1]);
    // The text file never replaces the database; the other one does and is then replaced by the
    // safety copy again.
    const std::pair<const char*, bool> faelle[] = {{"notiz.db", true}, {"fremd.db", false}};
    // The flag says whether the file has to be the same byte for byte. That is asked only where
    // the database was never replaced; a file put back from the safety copy may hold the same data
    // in different bytes.
    for (const auto& [datei, unberuehrt] : faelle) {
        const std::string vorher = testhilfe::lies_datei(home / "provisionen.db");
        app->hooks().sicherung_quelle_waehlen = [&](QWidget*, const QString&, const QString&) { return q(ziel / datei); };
        const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("wiederherstellen"); },
                                         {[](Dialog* d) { klicke(d, "Ja"); }, OK});
        ASSERT_EQ(boxen.size(), 2U) << datei;
        EXPECT_EQ(boxen[1].titel, q("Datensicherung"));
        // Both cases give the same message, although the one file is refused before the exchange
        // and the other only after it.
        EXPECT_TRUE(boxen[1].text.startsWith(q("Die Datei ist keine gültige Sicherung:\n"))) << boxen[1].text.toStdString();
        EXPECT_TRUE(fs::exists(home / "provisionen.vor-wiederherstellung.db"));
        // The copy must be made before the exchange is tried, as it is the only way back in the
        // second case.
        EXPECT_EQ(Datenbank(home / "provisionen.vor-wiederherstellung.db").haendler_liste().size(), 2U);
        // Checked before the queries that follow: the connection is closed for the exchange and
        // has to be open again even when the restore failed.
        ASSERT_TRUE(app->sitzung().db().offen());
        EXPECT_EQ(app->sitzung().db().haendler_liste().size(), 2U) << datei;
        if (unberuehrt) {
            // EXPECT_TRUE with == instead of EXPECT_EQ, so that a failure does not print two whole
            // database files.
            EXPECT_TRUE(testhilfe::lies_datei(home / "provisionen.db") == vorher) << datei;
        }
        EXPECT_EQ(ansicht_von(*app), ALLE);
        EXPECT_EQ(app->sitzung().positionen().size(), 3U + 2U + 2U + 2U);
        EXPECT_EQ(root->windowTitle(), q("Vardelo - [Oktober 2026]"));
        EXPECT_FALSE(fs::exists(home / "fehler.log")) << datei;
    }
}

// ---- Settings and database switch -------------------------------------------------------------

TEST_F(AppExportTest, NurTitelleisteGeaendert)
{
    beispiel(2);
    starten();
    // Together with the file content below this shows that a change of the title bar alone does
    // not reopen or write to the database.
    const Datenbank* vorher = &app->sitzung().db();
    const std::string inhalt = testhilfe::lies_datei(home / "provisionen.db");
    const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("einstellungen"); },
                                     {[](Dialog* d) {
                                          auto* e = qobject_cast<EinstellungenDialog*>(d);
                                          ASSERT_TRUE(e);
                                          EXPECT_TRUE(e->klassisch_box()->isChecked());
                                          e->klassisch_box()->setChecked(false);
                                          e->ok();
                                      },
                                      OK});
    ASSERT_EQ(boxen.size(), 2U);
    EXPECT_EQ(boxen[1].titel, q("Einstellungen"));
    EXPECT_EQ(boxen[1].text, q("Die Änderung der Titelleiste wird beim nächsten Programmstart wirksam."));
    EXPECT_EQ(gespeichert().value("klassischer_rahmen", true), false);
    // value() falls back to a null here, so a missing key and a stored null both pass. Either
    // means the default location.
    EXPECT_TRUE(gespeichert().value("db_pfad", json()).is_null());
    EXPECT_EQ(&app->sitzung().db(), vorher);
    EXPECT_TRUE(testhilfe::lies_datei(home / "provisionen.db") == inhalt);
    // The running window keeps its frame.
    EXPECT_TRUE(rahmen(*app)->klassisch);

    // Unchanged: no hint.
    EXPECT_EQ(mit_antworten([&] { app->befehl_ausfuehren("einstellungen"); },
                            {[](Dialog* d) { qobject_cast<EinstellungenDialog*>(d)->ok(); }})
                  .size(),
              1U);
}

// The shop's data and the VAT rate go to the settings file, the number series to the database;
// a number given already is refused in the dialog, which stays open.
TEST_F(AppExportTest, EinstellungenFirmaSteuersatzUndNummernkreis)
{
    beispiel(2);
    {
        // A Gutschrift issued earlier with number 12 of this year.
        Datenbank db(home / "provisionen.db");
        // A plain SQLite connection, to put in a row directly without going through the issuing of
        // a Gutschrift. The table exists by then because Datenbank has already opened the file.
        SQLite::Database rw(home / "provisionen.db", SQLite::OPEN_READWRITE);
        rw.exec("INSERT INTO gutschrift (nummer, art, ausgestellt, erstellt, abrechnung_id, haendler_id, netto, "
                "satz, ust, brutto, aussteller_json, empfaenger_json) VALUES ('GS-" +
                std::to_string(QDate::currentDate().year()) + "-0012', 'gutschrift', '2027-01-03', 'x', 1, " +
                std::to_string(ids[0]) + ", 0, 19, 0, 0, '{}', '{}')");
    }
    starten();
    const int jahr = QDate::currentDate().year();
    const auto boxen = mit_antworten(
        [&] { app->befehl_ausfuehren("einstellungen"); },
        {[](Dialog* d) {
             auto* e = qobject_cast<EinstellungenDialog*>(d);
             ASSERT_TRUE(e);
             e->firma_feld()->setText(q("Handy-Eck"));
             e->strasse_feld()->setText(q("Marktplatz 3"));
             e->plz_feld()->setText(q("99084"));
             e->ort_feld()->setText(q("Erfurt"));
             e->ust_idnr_feld()->setText(q("DE136695976"));
             e->satz_feld()->setText(q("7"));
             // The number set up above for the current year. Taking it again would give two
             // documents the same number.
             e->naechste_feld()->setText(q("12"));
             // Refused: number 12 is given.  Pressed once this answer has returned.
             QTimer::singleShot(0, e, [e] { e->ok(); });
         },
         OK,
         [](Dialog* d) {
             auto* e = qobject_cast<EinstellungenDialog*>(d);
             ASSERT_TRUE(e);
             e->naechste_feld()->setText(q("40"));
             e->ok();
         }});
    // Three entries for two windows: the dialog, the refusal, and the same dialog again, which
    // stayed open and is answered a second time.
    ASSERT_EQ(boxen.size(), 3U);
    EXPECT_EQ(boxen[1].titel, q("Einstellungen"));
    EXPECT_TRUE(boxen[1].text.contains(q("ist bereits vergeben"))) << boxen[1].text.toStdString();
    const json s = gespeichert();
    EXPECT_EQ(s.value("absender_firma", ""), "Handy-Eck");
    EXPECT_EQ(s.value("absender_plz", ""), "99084");
    // Put together from street, postcode and town, with a line break after the street. The parts
    // are stored on their own as well.
    EXPECT_EQ(s.value("absender_anschrift", ""), "Marktplatz 3\n99084 Erfurt");
    EXPECT_EQ(s.value("absender_ust_idnr", ""), "DE136695976");
    EXPECT_EQ(s.value("ust_satz", 0.0), 7.0);
    // The country was not touched in the dialog, so no key is written for it.
    EXPECT_FALSE(s.contains("absender_land"));
    // The number typed in, filled up to four digits: 40 becomes "0040". It comes from the database
    // and not from the settings file.
    EXPECT_EQ(app->sitzung().db().nummernkreis().naechste_nummer(jahr), "GS-" + std::to_string(jahr) + "-0040");
    EXPECT_EQ(aussteller_aus(s).name, "Handy-Eck");
}

// The bank account goes to the settings file in the form it is stored in; the holder left
// empty is the shop's name.
TEST_F(AppExportTest, EinstellungenBankverbindung)
{
    beispiel(2);
    starten();
    const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("einstellungen"); },
                                     {[](Dialog* d) {
                                         auto* e = qobject_cast<EinstellungenDialog*>(d);
                                         ASSERT_TRUE(e);
                                         e->firma_feld()->setText(q("Handy-Eck"));
                                         // Blanks at the ends, groups of four and small letters on
                                         // purpose: the stored form further down has none of them.
                                         e->iban_feld()->setText(q(" de89 3704 0044 0532 0130 00 "));
                                         e->bic_feld()->setText(q("cobadeff"));
                                         e->sammelbuchung_box()->setChecked(false);
                                         e->ok();
                                     }});
    ASSERT_EQ(boxen.size(), 1U);
    const json s = gespeichert();
    EXPECT_EQ(s.value("bank_iban", ""), "DE89370400440532013000");
    EXPECT_EQ(s.value("bank_bic", ""), "COBADEFF");
    EXPECT_EQ(s.value("sammelbuchung", true), false);
    // The empty holder is not saved. konto_aus() puts in the shop's name when it reads the
    // settings, so a later change of the name carries over to the account.
    EXPECT_FALSE(s.contains("bank_inhaber"));
    const sepa::Konto konto = sepa::konto_aus(s);
    EXPECT_EQ(konto.inhaber, "Handy-Eck");
    EXPECT_EQ(konto.iban, "DE89370400440532013000");

    // Shown again in groups of four; taken back unchanged, nothing is written.
    const std::string datei = testhilfe::lies_datei(home / "einstellungen.json");
    mit_antworten([&] { app->befehl_ausfuehren("einstellungen"); },
                  {[](Dialog* d) {
                      auto* e = qobject_cast<EinstellungenDialog*>(d);
                      ASSERT_TRUE(e);
                      EXPECT_EQ(e->iban_feld()->text(), q("DE89 3704 0044 0532 0130 00"));
                      EXPECT_FALSE(e->sammelbuchung_box()->isChecked());
                      e->ok();
                  }});
    // Compares the whole file: the grouped form shown in the field must not find its way into the
    // settings when the dialog is simply confirmed.
    EXPECT_EQ(testhilfe::lies_datei(home / "einstellungen.json"), datei);
}

// Switches to a new database, tries an empty path, and goes back to the default location, checking
// each time what the session and window show.
TEST_F(AppExportTest, DatenbankWechselnUndZurueck)
{
    beispiel(2);
    starten();
    // The folders "netz" and "laufwerk" do not exist and are not created by the test, so the
    // switch has to create them.
    const fs::path anders = ziel / "netz" / "laufwerk" / "gemeinsam.db";
    const auto einstellen = [&](const QString& pfad) {
        return mit_antworten([&] { app->befehl_ausfuehren("einstellungen"); },
                             {[pfad](Dialog* d) {
                                 auto* e = qobject_cast<EinstellungenDialog*>(d);
                                 ASSERT_TRUE(e);
                                 e->pfad_feld()->setText(pfad);
                                 e->ok();
                             }});
    };
    EXPECT_EQ(einstellen(q(anders)).size(), 1U);
    EXPECT_EQ(app->sitzung().db().path(), anders);
    // The new database starts empty: no dealers are brought along, no settlement is open, and the
    // title loses its part in brackets.
    EXPECT_TRUE(app->sitzung().db().haendler_liste().empty());
    EXPECT_FALSE(app->sitzung().aid());
    EXPECT_EQ(root->windowTitle(), q("Vardelo"));
    EXPECT_EQ(gespeichert().value("db_pfad", ""), utf8_aus_pfad(anders));

    // An empty path changes nothing.
    EXPECT_EQ(einstellen(QString()).size(), 1U);
    EXPECT_EQ(app->sitzung().db().path(), anders);

    // Back to the default location through the wizard's call.
    app->assistent_umgebung().db_wechseln(std::nullopt);
    EXPECT_EQ(app->sitzung().db().path(), home / "provisionen.db");
    EXPECT_EQ(app->sitzung().db().haendler_liste().size(), 2U);
    EXPECT_EQ(root->windowTitle(), q("Vardelo - [Oktober 2026]"));
    // Stored as null and not as the path of the default file. at() throws when the key is missing,
    // so it really has to be there.
    EXPECT_TRUE(gespeichert().at("db_pfad").is_null());
}

// A switch that fails must leave everything as it was. Two causes are tried: a place where no file
// can be created, and an existing file that is not a database.
TEST_F(AppExportTest, WechselZuUnanlegbaremPfadBehaeltAlteDatenbank)
{
    beispiel(2);
    starten();
    ansicht(ids[0]);
    testhilfe::schreibe_datei(ziel / "datei", "x");
    testhilfe::schreibe_datei(ziel / "text.db", "keine Datenbank");
    const Datenbank* vorher = &app->sitzung().db();
    for (const fs::path& pfad : {ziel / "datei" / "unter" / "x.db", ziel / "text.db"}) {
        const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("einstellungen"); },
                                         {[&](Dialog* d) {
                                              auto* e = qobject_cast<EinstellungenDialog*>(d);
                                              ASSERT_TRUE(e);
                                              e->pfad_feld()->setText(q(pfad));
                                              e->ok();
                                          },
                                          OK});
        ASSERT_EQ(boxen.size(), 2U) << pfad;
        EXPECT_EQ(boxen[1].titel, q("Einstellungen"));
        EXPECT_TRUE(boxen[1].text.startsWith(q("Datenbank konnte nicht geöffnet werden:\n")))
            << boxen[1].text.toStdString();
        // The same object and not merely the same path: the old database may be given up only once
        // the new one is open.
        EXPECT_EQ(&app->sitzung().db(), vorher);
        EXPECT_TRUE(app->sitzung().db().offen());
        EXPECT_EQ(app->sitzung().db().path(), home / "provisionen.db");
        // The view of the one dealer is still set, unlike after a restore, where the view goes
        // back to everything. Nothing was loaded again here.
        EXPECT_EQ(ansicht_von(*app), ids[0]);
        EXPECT_EQ(app->sitzung().positionen().size(), 3U + 2U + 2U + 2U);
        EXPECT_FALSE(gespeichert().contains("db_pfad") && !gespeichert().at("db_pfad").is_null());
    }
    // The attempt must leave no folders behind, and the text file checked next must not have been
    // turned into a database.
    EXPECT_FALSE(fs::exists(ziel / "datei" / "unter"));
    EXPECT_EQ(testhilfe::lies_datei(ziel / "text.db"), "keine Datenbank");
    EXPECT_FALSE(fs::exists(home / "fehler.log"));
}

// ---- Help ---------------------------------------------------------------------------------------

TEST_F(AppExportTest, KurzanleitungUndInfo)
{
    // Started without example data: the commands checked below have to be enabled in an empty
    // program too.
    starten();
    for (const auto& [id, text] : std::initializer_list<std::pair<const char*, const char*>>{
             {"exportieren", "Exportieren…"},
             {"sicherung", "Datensicherung erstellen…"},
             {"wiederherstellen", "Datensicherung einspielen…"},
             {"einstellungen", "Einstellungen…"},
             {"hilfe", "Kurzanleitung"},
             {"info", "Info über Vardelo…"}}) {
        QAction* eintrag = menuepunkt(*app, id);
        ASSERT_TRUE(eintrag) << text;
        // The menu text may carry the shortcut after a tab; section() with 0, 0 keeps only the
        // part in front of it.
        EXPECT_EQ(eintrag->text().section(u'\t', 0, 0), q(text));
        EXPECT_TRUE(eintrag->isEnabled()) << text;
    }
    EXPECT_TRUE(werkzeug(*app, "exportieren")->isEnabled());

    // F1 anywhere in the program.
    QApplication::setActiveWindow(root);
    // The key goes to the table and not to the menu, so the shortcut has to work from where the
    // user normally is.
    auto boxen = mit_antworten([&] { QTest::keyClick(tabelle(*app), Qt::Key_F1); }, {OK});
    ASSERT_EQ(boxen.size(), 1U);
    EXPECT_EQ(boxen[0].titel, q("Kurzanleitung"));
    const QStringList zeilen = boxen[0].text.split(u'\n');
    ASSERT_EQ(zeilen.size(), 18);
    // A few lines at fixed places instead of the whole text. Together with the number of lines and
    // of empty lines this notices when a paragraph is missing or has moved.
    const struct {
        int zeile;
        const char* text;
    } stichproben[] = {
        {0, "1.  Händler anlegen (Strg+H): Name, Standard-Auszahlung in % und die Kennungen –"},
        {2, "     „Name in GROSSBUCHSTABEN“. Einzelne Positionen: Rechtsklick ▸ Händler zuweisen."},
        {3, ""},
        {11, "       optional als Standard für diesen Händler merken."},
        {13, "       (Enter = speichern, ↓/Tab = nächste Zeile, Esc = abbrechen)."},
        {17, "Alles wird automatisch in der Datenbank gespeichert."},
    };
    for (const auto& s : stichproben)
        EXPECT_EQ(zeilen[s.zeile], q(s.text)) << s.zeile;
    int leer = 0;
    // isEmpty() counts as 1 or 0, so the sum is the number of empty lines.
    for (const QString& z : zeilen)
        leer += z.isEmpty();
    EXPECT_EQ(leer, 5);

    boxen = mit_antworten([&] { menuepunkt(*app, "info")->trigger(); },
                          {[](Dialog* d) {
                              EXPECT_TRUE(qobject_cast<InfoDialog*>(d));
                              QTest::keyClick(d, Qt::Key_Escape);
                          }});
    ASSERT_EQ(boxen.size(), 1U);
}
