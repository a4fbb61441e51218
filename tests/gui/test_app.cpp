// The main window on a real database file: start states, the dealer list, grouping, search,
// sums and selection, the greeting, the error handler and the shutdown.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/gruppen_delegate.hpp"
#include "vardelo/gui/haendler_modell.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/gui/win95/rahmen.hpp"
#include "vardelo/importer/position.hpp"

#include "app_basis.hpp"
#include "testhilfe.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;

namespace {

// The helpers find groups by their shown label and select through the table's selection model, so
// the tests act on what the window displays. Each test starts the window first and looks things up
// afterwards.
struct AppTest : AppBasis {
    const Gruppe& gruppe(const char* label) const
    {
        // The result is a reference into the window's groups. The callers read a member in the
        // same expression and look the group up again after neu_einlesen, because a re-read may
        // rebuild the groups.
        for (const Gruppe& g : gruppen(*app))
            if (g.label == q(label))
                return g;
        // A wrong label ends the test with the label in the message, instead of letting it go on
        // with some other group.
        throw std::runtime_error(std::string("keine Gruppe ") + label);
    }
    // The default flag adds to what is already selected; callers who want to start afresh pass
    // ClearAndSelect.
    void waehlen(const QModelIndex& index, QItemSelectionModel::SelectionFlags art = QItemSelectionModel::Select)
    {
        // Rows widens the selection from the one cell to its whole row.
        tabelle(*app)->selectionModel()->select(index, art | QItemSelectionModel::Rows);
    }
};

} // namespace

// Both functions get the same first table, because they meet the same cells: a plain date is
// turned round by _datum_de, while _zeitraum_kurz leaves it alone as it is no range.
TEST(Texte, DatumUndZeitraum)
{
    // The parts of a date are swapped as text and not padded: "2026-1-5" becomes "5.1.2026", not
    // "05.01.2026". Empty input gives empty output.
    const struct {
        const char* eingabe;
        const char* datum;
        const char* zeitraum;
    } faelle[] = {
        {"2026-10-05", "05.10.2026", "2026-10-05"},
        {"", "", ""},
        {"2026-1-5", "5.1.2026", "2026-1-5"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(_datum_de(f.eingabe), q(f.datum)) << f.eingabe;
        EXPECT_EQ(_zeitraum_kurz(f.eingabe), q(f.zeitraum)) << f.eingabe;
    }
    // A range is shortened when both ends are written in full, with spaces allowed around the
    // hyphen and at the ends. The year is dropped, so 2026.12.29 to 2027.01.04 reads
    // "29.12.–04.01.". A day of one digit ("2026.10.7") does not match, and the text comes back
    // unchanged.
    const struct {
        const char* eingabe;
        const char* erwartet;
    } zeitraeume[] = {
        {"2026.10.01-2026.10.07", "01.10.–07.10."},
        {"2026.10.01 - 2026.10.07", "01.10.–07.10."},
        {"  2026.12.29 -2027.01.04 ", "29.12.–04.01."},
        {"KW 41", "KW 41"},
        {"2026.10.01-2026.10.7", "2026.10.01-2026.10.7"},
    };
    for (const auto& z : zeitraeume)
        EXPECT_EQ(_zeitraum_kurz(z.eingabe), q(z.erwartet)) << z.eingabe;
}

TEST(Begruessung, Entscheidungstabelle)
{
    // The assistant comes first and is due while there is no dealer and it is not marked as done;
    // after that the tip setting decides. An existing dealer counts like a finished assistant. The
    // text "ja" is not the boolean true, so it leaves the assistant due.
    const struct {
        const char* einstellungen;
        bool hat_haendler;
        Begruessung erwartet;
    } faelle[] = {
        {"{}", false, Begruessung::Assistent},
        {R"({"assistent_erledigt": false})", false, Begruessung::Assistent},
        {"{}", true, Begruessung::Tipp},
        {R"({"tipps_beim_start": false})", true, Begruessung::Nichts},
        {R"({"assistent_erledigt": true})", false, Begruessung::Tipp},
        {R"({"assistent_erledigt": true, "tipps_beim_start": false})", false, Begruessung::Nichts},
        {R"({"assistent_erledigt": "ja"})", false, Begruessung::Assistent},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(begruessung(Einstellungen::parse(f.einstellungen), f.hat_haendler), f.erwartet) << f.einstellungen;
}

TEST_F(AppTest, ErsterStartOhneAbrechnung)
{
    // The settings file is taken away again, so that the program starts in a home folder that has
    // a database but no settings.
    einstellungen("");
    std::filesystem::remove(home / "einstellungen.json");
    {
        // The block closes this connection before the program opens the same file.
        Datenbank db(home / "provisionen.db");
        db.haendler_speichern(Haendler{0, "Müller", "", "", "", 80, false}, {});
    }
    starten();
    EXPECT_EQ(root->windowTitle(), q("Vardelo"));
    EXPECT_EQ(feld("info"), q(" Keine Abrechnung geöffnet – Datei ▸ Neue Abrechnung oder Import"));
    EXPECT_EQ(feld("pos"), q(" 0 Positionen"));
    EXPECT_EQ(feld("orig"), q(" Provision: 0,00 €"));
    EXPECT_EQ(feld("ausz"), q(" Auszahlung: 0,00 €"));
    EXPECT_EQ(positionsfenster(*app)->titel(), q("Positionen – Alle Positionen"));
    const auto& zeilen = static_cast<const HaendlerModell*>(haendlerliste(*app)->model())->zeilen();
    // The first row stands for all positions, the second for the one dealer. The row for
    // unassigned positions appears when there are some.
    ASSERT_EQ(zeilen.size(), 2U); // no "(Nicht zugeordnet)"
    EXPECT_EQ(zeilen[0].name, q("(Alle Positionen)"));
    EXPECT_EQ(zeilen[0].anzahl, q("0"));
    EXPECT_EQ(zeilen[0].summe, q("0,00 €"));
    // A dealer without positions is greyed and has an empty count, whereas the row for all
    // positions writes out its 0.
    EXPECT_EQ(zeilen[1].stil, HaendlerModell::Stil::Grau);
    EXPECT_TRUE(zeilen[1].anzahl.isEmpty());
    EXPECT_EQ(tabelle(*app)->model()->rowCount(), 0);
}

TEST_F(AppTest, OeffnetDieZuletztGeaenderteAbrechnung)
{
    beispiel();
    {
        Datenbank db(home / "provisionen.db");
        // The new settlement is touched after the example was written, which makes it the one
        // changed last, so it is opened in place of October.
        const std::int64_t spaeter = db.abrechnung_neu("September 2026");
        db.touch(spaeter);
    }
    starten();
    EXPECT_EQ(root->windowTitle(), q("Vardelo - [September 2026]"));
    EXPECT_EQ(feld("info"), q(" Abrechnung: September 2026"));
    EXPECT_EQ(ansicht_von(*app), ALLE);
}

TEST_F(AppTest, HaendlerlisteUndGruppenJeAnsicht)
{
    beispiel();
    starten();
    // The rows are the model's own, so the cast names the concrete model class to reach texts,
    // style and tooltip without going through item roles.
    const auto& zeilen = static_cast<const HaendlerModell*>(haendlerliste(*app)->model())->zeilen();
    // All positions, three dealers and the unassigned ones.
    ASSERT_EQ(zeilen.size(), 5U);
    // The count takes in the two unassigned positions (3 + 1 + 2 = 6), while the sum beside it
    // leaves them out. The tooltip bridges the gap: 166,00 + 8,00 = 174,00.
    EXPECT_EQ(zeilen[0].anzahl, q("6"));
    // What the shop pays: 80 + 40 + 16 + 30; the unassigned 15 - 7 are never exported.
    EXPECT_EQ(zeilen[0].summe, q("166,00 €"));
    EXPECT_EQ(zeilen[0].tipp, q("Auszahlung an Händler: 166,00 €\nNicht zugeordnet (wird nicht exportiert): 8,00 €\n"
                                "Alle Positionen zusammen: 174,00 €"));
    EXPECT_EQ(zeilen[1].name, q("Müller"));
    EXPECT_EQ(zeilen[1].anzahl, q("3"));
    EXPECT_EQ(zeilen[3].name, q("Zander"));
    EXPECT_EQ(zeilen[3].stil, HaendlerModell::Stil::Grau);
    EXPECT_EQ(zeilen[4].name, q("(Nicht zugeordnet)"));
    EXPECT_EQ(zeilen[4].stil, HaendlerModell::Stil::Grau);

    // All positions: dealer · type, the unassigned ones first.
    EXPECT_EQ(labels(), (QStringList{q("(Nicht zugeordnet) · Aktivierung"), q("(Nicht zugeordnet) · Neuvertrag"),
                                     q("Müller · (ohne)"), q("Müller · Aktivierung"), q("Schulze · Neuvertrag")}));
    EXPECT_EQ(gruppe("Müller · Aktivierung").prozent, q("80 %"));
    EXPECT_EQ(feld("pos"), q(" 6 Positionen"));

    // In a dealer's view the dealer is the same for all rows, so the groups are named by provider
    // and type instead. The sum is that dealer's share of the 166,00: 80 + 40 + 16 = 136.
    ansicht(mueller);
    EXPECT_EQ(labels(), (QStringList{q("freenet · (ohne Provisionsart)"), q("freenet · Aktivierung")}));
    EXPECT_EQ(positionsfenster(*app)->titel(), q("Positionen – Müller"));
    EXPECT_EQ(feld("ausz"), q(" Auszahlung: 136,00 €"));

    // Unassigned positions are grouped by provider and identifier, since the identifier is what a
    // dealer would be found by. An empty one gets a label of its own.
    ansicht(UNZUGEORDNET);
    EXPECT_EQ(labels(), (QStringList{q("Vodafone · Kennung (leer)"), q("freenet · Kennung 999")}));
    EXPECT_EQ(positionsfenster(*app)->titel(), q("Positionen – Nicht zugeordnet"));
}

TEST_F(AppTest, ProzentzelleDerGruppe)
{
    const std::int64_t aid = beispiel();
    starten();
    EXPECT_EQ(gruppe("Müller · Aktivierung").prozent, q("80 %"));
    // The id is kept rather than the position, as it stays valid when the groups are built again.
    const std::int64_t erste = gruppe("Müller · Aktivierung").positionen.front()->id;
    {
        // One of them set by hand: no single percentage any more.
        Datenbank db(home / "provisionen.db");
        // This is 50,00 of 100,00 €, so 50 %, beside the other position's 40,00 of 50,00 €, still
        // 80 %. The cell says so instead of showing an average.
        db.betrag_setzen(erste, 5000);
    }
    // The change went in through a second connection; the window shows it after reading the
    // database again.
    app->neu_einlesen();
    EXPECT_EQ(gruppe("Müller · Aktivierung").prozent, q("gemischt"));
    {
        // Differing percentages over a commission sum of 0: an empty cell.
        Datenbank db(home / "provisionen.db");
        ImportErgebnis e;
        e.datei = "b.csv";
        // Filler of the length a SHA-256 has in hexadecimal; it is not computed from any file.
        e.sha256 = std::string(64, 'b');
        e.format = "freenet";
        // The two commissions cancel out: 10,00 - 10,00 = 0.
        e.positionen = {position("freenet", "111", "Storno", "A", "B", 1000),
                        position("freenet", "111", "Storno", "C", "D", -1000)};
        db.importieren(aid, e);
        const auto alle = db.positionen(aid);
        // One of the pair goes to 50 % while the other keeps the dealer's 80 %. The payouts then
        // no longer cancel (8,00 against 5,00), and no percentage of a commission of 0 could
        // express that.
        db.prozent_anwenden({alle.back().id}, 50);
    }
    app->neu_einlesen();
    EXPECT_EQ(gruppe("Müller · Storno").prozent, QString());
}

TEST(Stil, ErsteZutreffendeRegel)
{
    // The order of the rules matters. A mark set by hand decides before the amounts are compared;
    // after it any difference between amount and commission counts, and equal amounts get no
    // style, whatever their sign.
    const struct {
        Cent orig;
        Cent betrag;
        Manuell manuell;
        Stil erwartet;
    } faelle[] = {
        {1000, 800, Manuell::Nein, Stil::Abweichend},     // 80 %
        {-500, -500, Manuell::Nein, Stil::Keiner},        // negative at 100 % stays black
        {1000, 0, Manuell::Nein, Stil::Abweichend},       // nothing paid by a rule of 0 %
        {1000, 1000, Manuell::Betrag, Stil::Manuell},     // by hand wins, even when equal
        {1000, 0, Manuell::Prozent, Stil::Manuell},       // "nicht auszahlen" is the user's
        {1000, 500, Manuell::Prozent, Stil::Manuell},     // so is a percentage chosen with F4
        {0, 0, Manuell::Nein, Stil::Keiner},
    };
    for (const auto& f : faelle) {
        // A fresh row for each case, so that no field of the case before carries over.
        PositionsZeile p;
        p.betrag_orig = f.orig;
        p.betrag = f.betrag;
        p.manuell = f.manuell;
        EXPECT_EQ(stil_von(p), f.erwartet) << f.orig << " " << f.betrag;
    }
}

TEST(Auffaellig, NurWasEinHaendlerBekommtUndNichtPasst)
{
    // The amount is judged by its size and its sign. More than a positive commission is
    // conspicuous from the first cent (1001 of 1000), and so is a turned sign, but a larger
    // chargeback is not. Neither a manual mark nor an amount of 0 is enough.
    const struct {
        Cent orig;
        Cent betrag;
        Manuell manuell;
        // 0 means no dealer here. The same 1500 on 1000 is reported for dealer 1 and passed over
        // for 0.
        std::int64_t haendler;
        bool erwartet;
    } faelle[] = {
        {1000, 1000, Manuell::Nein, 1, false},
        {1000, 1001, Manuell::Betrag, 1, true},    // more than the commission
        {1000, 1500, Manuell::Nein, 1, true},      // 150 % by rule is still more
        {1000, 1500, Manuell::Nein, 0, false},     // unassigned: never paid out
        {-1000, -1500, Manuell::Nein, 1, false},   // a chargeback passed on in full and more
        {-1000, 200, Manuell::Betrag, 1, true},    // sign turned
        {1000, -200, Manuell::Betrag, 1, true},
        {1000, 0, Manuell::Prozent, 1, false},     // "nicht auszahlen" is no sign of its own
        {0, 500, Manuell::Betrag, 1, true},        // typed on a commission of 0
        {0, 0, Manuell::Betrag, 1, false},
    };
    for (const auto& f : faelle) {
        PositionsZeile p;
        p.betrag_orig = f.orig;
        p.betrag = f.betrag;
        p.manuell = f.manuell;
        p.haendler_id = f.haendler;
        EXPECT_EQ(auffaellig(p), f.erwartet) << f.orig << " " << f.betrag << " " << f.haendler;
    }
}

TEST_F(AppTest, SucheUeberFelderHinweg)
{
    beispiel();
    starten();
    // The search ignores case and outer spaces. "MÜLLER" finds one position although the dealer of
    // that name has three, so it matches the customer's name and not the dealer's. A blank search
    // shows all six.
    const struct {
        const char* suche;
        const char* pos;
    } faelle[] = {
        {"  MÜLLER  ", " 1 Positionen"},
        {"anna müller", " 1 Positionen"}, // first name and surname are neighbours
        {"gross", " 0 Positionen"},       // no wildcard, no folding of ß
        {"v9", " 1 Positionen"},
        {"2026.10.01", " 6 Positionen"},
        {"", " 6 Positionen"},
    };
    for (const auto& f : faelle) {
        // The filter works as soon as the text changes; no key and no waiting is needed before the
        // status bar is read.
        suchfeld(*app)->setText(q(f.suche));
        EXPECT_EQ(feld("pos"), q(f.pos)) << f.suche;
        // While a search is active the groups are open, as hits inside a closed group would stay
        // hidden. A blank search leaves the groups as the user had them, so it is not checked
        // here.
        if (!q(f.suche).trimmed().isEmpty()) {
            for (int i = 0; i < tabelle(*app)->model()->rowCount(); ++i)
                EXPECT_TRUE(tabelle(*app)->isExpanded(tabelle(*app)->model()->index(i, 0))) << f.suche;
        }
    }
}

TEST_F(AppTest, AufklappenBleibtJePlatzErhalten)
{
    beispiel();
    starten();
    // The model object stays the same over a re-read, so the pointer may be kept. The indexes may
    // not, and are asked for anew each time.
    auto* m = tabelle(*app)->model();
    for (int i = 0; i < m->rowCount(); ++i)
        EXPECT_TRUE(tabelle(*app)->isExpanded(m->index(i, 0))) << "erste Füllung klappt alles auf";
    // The user's closed group must survive the refill, and the open ones must not close along with
    // it.
    tabelle(*app)->collapse(m->index(1, 0));
    app->neu_einlesen();
    EXPECT_FALSE(tabelle(*app)->isExpanded(m->index(1, 0)));
    EXPECT_TRUE(tabelle(*app)->isExpanded(m->index(0, 0)));
    // The button with false closes all groups. The state it leaves is kept over a re-read like one
    // set by hand.
    klappknopf(*app, false)->click();
    app->neu_einlesen();
    EXPECT_FALSE(tabelle(*app)->isExpanded(m->index(0, 0)));
    klappknopf(*app, true)->click();
    EXPECT_TRUE(tabelle(*app)->isExpanded(m->index(2, 0)));
}

TEST_F(AppTest, SummenDerAuswahl)
{
    beispiel();
    starten();
    const QModelIndex gruppe_idx = gruppen_index("Müller · Aktivierung");
    ASSERT_TRUE(gruppe_idx.isValid());
    // Positions are the children of their group's index, so the parent has to be given.
    const QModelIndex erste = tabelle(*app)->model()->index(0, 0, gruppe_idx);

    // A single position shows its amounts in its own row, so the status bar keeps the totals of
    // the view.
    waehlen(erste, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(feld("pos"), q(" 6 Positionen")) << "eine Positionszeile lässt die Summen stehen";

    // A group stands for the positions under it: 150,00 € commission at 80 % gives 120,00 €.
    waehlen(gruppe_idx, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(feld("pos"), q(" 2 ausgewählt"));
    EXPECT_EQ(feld("orig"), q(" Provision: 150,00 €"));
    EXPECT_EQ(feld("ausz"), q(" Auszahlung: 120,00 €"));

    // The group already contains this position. Counting by id keeps it from being added twice.
    waehlen(erste); // group and one of its own positions: counted once
    EXPECT_EQ(ausgewaehlte_pids(*app).size(), 2U);
    EXPECT_EQ(feld("pos"), q(" 2 ausgewählt"));

    // Table order, first occurrence kept: a later group's position, then the first group.
    waehlen(gruppen_index("Schulze · Neuvertrag"));
    // The order must come from the table and not from the clicks, because commands and the
    // clipboard go through the same list.
    const auto pids = ausgewaehlte_pids(*app);
    ASSERT_EQ(pids.size(), 3U);
    EXPECT_EQ(pids[0], gruppe("Müller · Aktivierung").positionen[0]->id);
    EXPECT_EQ(pids[2], gruppe("Schulze · Neuvertrag").positionen[0]->id);
    // The window's own order, as its commands and Strg+C take the selection: the same.
    tabelle(*app)->setFocus();
    // Copying is bound to the table's focus, which is why the focus is set first.
    QTest::keyClick(tabelle(*app), Qt::Key_C, Qt::ControlModifier);
    const QStringList kopiert = QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    // One header line and the three positions. Splitting without empty parts drops what follows
    // the last line break.
    ASSERT_EQ(kopiert.size(), 4);
    // The copied lines are shifted by one because of the header. The tab after the customer's name
    // makes sure the whole first column is compared and not just its beginning.
    for (std::size_t i = 0; i < pids.size(); ++i)
        EXPECT_TRUE(kopiert[static_cast<qsizetype>(i) + 1].startsWith(_kunde(*app->sitzung().position(pids[i])) + u'\t'))
            << kopiert[static_cast<qsizetype>(i) + 1].toStdString();

    // With a search only what is shown under the group counts.
    suchfeld(*app)->setText(q("anna"));
    // The group still has two positions in the database, but the filter shows one of them: 80,00
    // instead of 120,00 €.
    waehlen(tabelle(*app)->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(feld("pos"), q(" 1 ausgewählt"));
    EXPECT_EQ(feld("ausz"), q(" Auszahlung: 80,00 €"));
}

TEST_F(AppTest, FesteZuordnungUndRueckfallDerAnsicht)
{
    const std::int64_t aid = beispiel();
    starten();
    ansicht(UNZUGEORDNET);
    ASSERT_EQ(ansicht_von(*app), UNZUGEORDNET);
    // Ids are collected rather than rows, since the positions are read again between the steps.
    std::vector<std::int64_t> offen;
    for (const PositionsZeile& p : app->sitzung().positionen())
        if (p.haendler_id == UNZUGEORDNET)
            offen.push_back(p.id);
    {
        Datenbank db(home / "provisionen.db");
        // Assigning to no dealer is more than leaving a position unassigned: the choice is
        // recorded as fixed. The position stays in this view and is marked in its identifier
        // column.
        db.haendler_zuweisen({offen.front()}, UNZUGEORDNET); // fixed to no dealer
    }
    app->neu_einlesen();
    EXPECT_EQ(ansicht_von(*app), UNZUGEORDNET);
    const QModelIndex fest = tabelle(*app)->model()->index(0, PositionenModell::Kennung, tabelle(*app)->model()->index(0, 0));
    // The mark is appended to the identifier with a space. The identifier is empty here, so the
    // text begins with that space.
    EXPECT_EQ(fest.data().toString(), q(" (fest)")); // the Vodafone position without identifier

    {
        Datenbank db(home / "provisionen.db");
        // With both positions assigned, the dealer list no longer has a row for unassigned ones,
        // and the view shown has nothing left to stand on.
        db.haendler_zuweisen(offen, mueller);
    }
    app->neu_einlesen();
    EXPECT_EQ(ansicht_von(*app), ALLE) << "the row is gone, the view falls back";

    ansicht(schulze);
    {
        Datenbank db(home / "provisionen.db");
        // The same fallback is needed when the dealer whose view is open disappears from the
        // database.
        db.haendler_loeschen(schulze);
    }
    app->neu_einlesen();
    EXPECT_EQ(ansicht_von(*app), ALLE);
    // The fallback changes the view and leaves the settlement open.
    EXPECT_EQ(*app->sitzung().aid(), aid);
}

TEST_F(AppTest, TastenNurMitFokusInDerTabelle)
{
    beispiel();
    starten();
    // Key presses reach shortcuts, and hasFocus turns true, only in an active window, so the
    // window is activated by hand.
    QApplication::setActiveWindow(root);
    std::map<std::string, int> aufrufe;
    // The commands are replaced by counters, so no dialog opens and blocks the test.
    for (const char* name : {"betrag_bearbeiten", "prozent", "neu"})
        app->befehl_ersetzen(name, [&aufrufe, name] { ++aufrufe[name]; });

    suchfeld(*app)->setFocus();
    for (Qt::Key k : {Qt::Key_F2, Qt::Key_F4, Qt::Key_Return})
        QTest::keyClick(suchfeld(*app), k);
    // The map gets an entry when a command runs, so an empty map proves that none of the three
    // keys got through.
    EXPECT_TRUE(aufrufe.empty());

    tabelle(*app)->setFocus();
    QTest::keyClick(tabelle(*app), Qt::Key_F2);
    QTest::keyClick(tabelle(*app), Qt::Key_Return);
    QTest::keyClick(tabelle(*app), Qt::Key_F4);
    // F2 and Return both lead to this command, hence two calls.
    EXPECT_EQ(aufrufe["betrag_bearbeiten"], 2);
    EXPECT_EQ(aufrufe["prozent"], 1);

    // Everywhere-keys act from anywhere; Ctrl+F puts the cursor into the search entry.
    QTest::keyClick(tabelle(*app), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(aufrufe["neu"], 1);
    QTest::keyClick(tabelle(*app), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(suchfeld(*app)->hasFocus());
    // The menu entry and toolbar button act regardless of the focus.
    menuepunkt(*app, "prozent")->trigger();
    // The focus is in the search entry at this point. The menu raises the count from 1 to 2, where
    // F4 would have done nothing.
    EXPECT_EQ(aufrufe["prozent"], 2);
}

TEST_F(AppTest, SpaeterePunkteSindAbgeschaltet)
{
    starten();
    // A command missing from the table is shown disabled, in the menu and on the toolbar.
    app->befehl_ersetzen("exportieren", nullptr);
    EXPECT_FALSE(menuepunkt(*app, "exportieren")->isEnabled());
    EXPECT_FALSE(werkzeug(*app, "exportieren")->isEnabled());
    EXPECT_TRUE(menuepunkt(*app, "beenden")->isEnabled());
    EXPECT_TRUE(menuepunkt(*app, "neu")->isEnabled());
    // The key is part of the menu text, separated by a tab, which is where Qt menus place a
    // shortcut.
    EXPECT_TRUE(menuepunkt(*app, "neu")->text().endsWith(q("\tStrg+N")));
}

TEST_F(AppTest, KopierenAlsTabulatorText)
{
    beispiel();
    starten();
    // The selection is the group row alone, and copying resolves it to its positions.
    waehlen(gruppen_index("Müller · Aktivierung"), QItemSelectionModel::ClearAndSelect);
    tabelle(*app)->setFocus();
    QTest::keyClick(tabelle(*app), Qt::Key_C, Qt::ControlModifier);
    const QStringList zeilen = QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    // The header and the group's two positions; the group row gives no line of its own.
    ASSERT_EQ(zeilen.size(), 3);
    EXPECT_TRUE(zeilen[0].startsWith(q("Provisionsart / Kunde\tDatum")));
    // The amounts are copied without the euro sign, and date and period appear as in the table,
    // with the period shortened.
    EXPECT_EQ(zeilen[1], q("Anna Müller\t05.10.2026\t0151 1234567\tAllnet Flat\t01.10.–07.10.\t111\t100,00\t80 %\t80,00"));
}

TEST_F(AppTest, NeueAbrechnungMitVorschlag)
{
    starten();
    // The command waits inside its dialog and does not return before it is closed. The input is
    // therefore queued beforehand and runs in the dialog's own event loop.
    QTimer::singleShot(0, qApp, [] {
        Dialog* d = offener_dialog();
        ASSERT_TRUE(d);
        auto* feld = d->findChild<QLineEdit*>();
        // Going back by a month keeps the year right (January 2027 gives December 2026), and Qt
        // shortens a day that does not exist, so 31 March gives a day in February and not one in
        // March.
        const QDate vormonat = QDate::currentDate().addMonths(-1);
        // Months count from 1 and the list of names from 0.
        EXPECT_EQ(feld->text(), MONATE.at(vormonat.month() - 1) + u' ' + QString::number(vormonat.year()));
        // The outer spaces must be gone from the title that is stored.
        feld->setText(q("  Sonderlauf  "));
        QTest::keyClick(feld, Qt::Key_Return);
    });
    // With no settlement open the command asks for one (as the import does before its files).
    app->befehl_ausfuehren("neu");
    EXPECT_EQ(root->windowTitle(), q("Vardelo - [Sonderlauf]"));
    // Open now: what needs a settlement has one without asking.
    ASSERT_TRUE(app->sitzung().aid());
    EXPECT_EQ(app->sitzung().abrechnung()->titel, "Sonderlauf");
}

// ---- Greeting -------------------------------------------------------------------------------------

TEST_F(AppTest, BegruessungNachDerVerzoegerung)
{
    const struct {
        const char* einstellungen;
        bool haendler;
        const char* erwartet;
    } faelle[] = {
        {"{}", false, "assistent"},
        {"{}", true, "tipp_des_tages"},
        {R"({"assistent_erledigt": true, "tipps_beim_start": false})", false, ""},
    };
    for (const auto& f : faelle) {
        // A home folder for each case keeps the settings and dealers of the case before from
        // deciding the greeting.
        testhilfe::TempOrdner eigenes;
        qputenv("VARDELO_HOME", QByteArray::fromStdString(eigenes.pfad().string()));
        testhilfe::schreibe_datei(eigenes / "einstellungen.json", f.einstellungen);
        if (f.haendler) {
            Datenbank db(eigenes / "provisionen.db");
            db.haendler_speichern(Haendler{0, "Müller", "", "", "", 100, true}, {});
        }
        starten();
        // Name and time of each call are recorded, so that a second greeting would be noticed too.
        std::vector<std::pair<std::string, qint64>> gerufen;
        QElapsedTimer uhr;
        // The clock starts after the window, so it measures a little less than the program's own
        // delay. The times are therefore checked against a lower bound.
        uhr.start();
        for (const char* name : {"assistent", "tipp_des_tages"})
            app->befehl_ersetzen(name, [&gerufen, &uhr, name] { gerufen.emplace_back(name, uhr.elapsed()); });
        // Long enough for the later of the two greetings, and for a wrong one to show itself when
        // none is due.
        QTest::qWait(700);
        // An empty expected name means that no greeting may come.
        if (*f.erwartet) {
            ASSERT_EQ(gerufen.size(), 1U) << f.einstellungen;
            EXPECT_EQ(gerufen[0].first, f.erwartet);
            EXPECT_GE(gerufen[0].second, std::string(f.erwartet) == "assistent" ? 350 : 450);
        } else {
            EXPECT_TRUE(gerufen.empty());
        }
        // The window must be gone before its home folder is removed at the end of the pass and the
        // next one starts.
        delete root.data();
    }
}

// ---- Errors ---------------------------------------------------------------------------------------

TEST_F(AppTest, FehlerImBefehlWirdProtokolliertUndGezeigt)
{
    starten();
    QApplication::setActiveWindow(root);
    int nummer = 0;
    // The number makes the two errors distinguishable in the boxes and in the log.
    app->befehl_ersetzen("neu", [&nummer] { throw std::runtime_error("Kaputt " + std::to_string(++nummer)); });
    // The box waits in a loop of its own inside the key's handling: read and close it from there.
    QStringList boxen;
    QTimer waechter;
    // The timer keeps firing while keyClick below is held up by the box. The title is checked so
    // that no other dialog is answered by mistake.
    QObject::connect(&waechter, &QTimer::timeout, [&boxen] {
        if (Dialog* box = offener_dialog(); box && box->windowTitle() == q("Allgemeine Schutzverletzung")) {
            // The text has to be read before Return closes the box and its contents go away.
            boxen << dialogtext(box);
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    waechter.start(10);
    for (int i = 0; i < 2; ++i) {
        // The box took the activation away; without setting it again the second key press might
        // not reach the shortcut.
        QApplication::setActiveWindow(root);
        QTest::keyClick(tabelle(*app), Qt::Key_N, Qt::ControlModifier);
    }
    waechter.stop();
    ASSERT_EQ(boxen.size(), 2);
    const QString log_pfad = QString::fromStdString((home / "fehler.log").string());
    EXPECT_EQ(boxen[0], q("Im Programm ist ein Fehler aufgetreten:\n\nKaputt 1\n\nDetails stehen in ") + log_pfad);

    const QString log = QString::fromStdString(testhilfe::lies_datei(home / "fehler.log"));
    // One log entry consists of a line with the date, the trace, the exception with its type and
    // message, and a blank line. The first capture is the trace, the second the number. The trace
    // is matched lazily, so that one match does not swallow the entry after it.
    const QRegularExpression satz(QStringLiteral(
        R"(--- \d{4}-\d\d-\d\d Vardelo\n((?:.+\n)*?)std::runtime_error: Kaputt (\d)\n\n)"));
    auto treffer = satz.globalMatch(log);
    QStringList nummern;
    QString erster_verlauf;
    while (treffer.hasNext()) {
        const auto m = treffer.next();
        nummern << m.captured(2);
        if (erster_verlauf.isEmpty())
            erster_verlauf = m.captured(1);
    }
    // Both errors, in the order they happened: the second is appended and does not overwrite the
    // first.
    EXPECT_EQ(nummern, (QStringList{q("1"), q("2")})) << log.toStdString();
    // The log begins with the first entry, with nothing in front of it.
    EXPECT_EQ(satz.match(log).capturedStart(), 0);
    // The trace reaches into the failing command, not only the place that caught it.
    EXPECT_TRUE(erster_verlauf.contains(q("FehlerImBefehlWirdProtokolliertUndGezeigt_Test::TestBody()::{lambda")))
        << erster_verlauf.toStdString();
    // Innermost last: the dispatch first, the command that threw at the end.
    EXPECT_LT(erster_verlauf.indexOf(q("QShortcut::event")), erster_verlauf.indexOf(q("TestBody()::{lambda")));
}

// ---- Shutdown -------------------------------------------------------------------------------------

TEST_F(AppTest, BeendenSchliesstFrageUndDialogVonInnenNachAussen)
{
    starten();
    std::vector<QString> versteckt;
    // It starts as true, the opposite of what is expected, so the check at the end fails if the
    // question never returned.
    bool antwort = true;
    bool danach_gezeigt = false;
    bool fertig = false;
    // The command nests two dialogs, each waiting in an event loop of its own. The shutdown has to
    // end the inner loop before the outer one can return.
    app->befehl_ersetzen("neu", [&] {
        Dialog aussen(root, q("Außen"));
        QTimer::singleShot(0, &aussen, [&] {
            // The delay lets the question open first, so the shutdown meets both dialogs on
            // screen.
            QTimer::singleShot(50, app, [&] { app->beenden(); });
            antwort = frage(&aussen, q("Frage"), q("Wirklich?"));
            // After the shutdown began no further dialog appears.
            QTimer::singleShot(0, qApp, [&] { danach_gezeigt = offener_dialog() != nullptr; });
            // This call comes after the question was ended by the shutdown. It must return at
            // once, or the outer dialog could not close either.
            info(&aussen, q("Danach"), q("nie zu sehen"));
        });
        aussen.zeigen();
        // Reached when the outer dialog's loop has returned, which shows that the command ran to
        // its end and was not cut off.
        fertig = true;
    });
    struct Beobachter : QObject {
        std::vector<QString>* liste;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            // Hide events arrive in the order the dialogs close, which gives the sequence checked
            // below.
            if (e->type() == QEvent::Hide && qobject_cast<Dialog*>(o))
                liste->push_back(static_cast<QWidget*>(o)->windowTitle());
            // The event is passed on; the observer must not alter the shutdown it watches.
            return false;
        }
    } beobachter;
    beobachter.liste = &versteckt;
    qApp->installEventFilter(&beobachter);
    // Started from the event loop, so that the time limit of the next line covers the command as
    // well.
    QTimer::singleShot(0, app, [this] { app->befehl_ausfuehren("neu"); });
    // root turns null when the window is destroyed, which is the sign that the shutdown is
    // complete.
    ASSERT_TRUE(warten_bis([this] { return root.isNull(); }, 3000));
    qApp->removeEventFilter(&beobachter);
    EXPECT_FALSE(antwort) << "an interrupted question counts as no";
    EXPECT_TRUE(fertig);
    EXPECT_FALSE(danach_gezeigt);
    ASSERT_GE(versteckt.size(), 2U);
    EXPECT_EQ(versteckt[0], q("Frage"));
    EXPECT_EQ(versteckt[1], q("Außen"));
    // An open dialog must not keep the settings from being saved.
    EXPECT_TRUE(gespeichert().contains("fenster"));
    EXPECT_FALSE(std::filesystem::exists(home / "fehler.log"));
}

TEST_F(AppTest, FehlerWaehrendDesBeendensNurImProtokoll)
{
    starten();
    app->befehl_ersetzen("neu", [this] {
        Dialog d(root, q("Offen"));
        // The shutdown closes the dialog from inside its loop, and the exception is then thrown
        // while the program is already ending.
        QTimer::singleShot(20, app, [this] { app->beenden(); });
        d.zeigen();
        throw std::runtime_error("beim Schließen");
    });
    int boxen = 0;
    QTimer::singleShot(0, app, [this] { app->befehl_ausfuehren("neu"); });
    // The open dialog itself also fulfils this condition, so the loop passes several times until
    // the window is gone.
    while (!root.isNull() && warten_bis([&] { return root.isNull() || offener_dialog(); }, 3000)) {
        if (Dialog* d = offener_dialog(); d && d->windowTitle() == q("Allgemeine Schutzverletzung")) {
            ++boxen;
            // A box that did appear is counted and closed, so the test fails with a count instead
            // of hanging.
            d->abbrechen();
        }
        QTest::qWait(5);
    }
    EXPECT_EQ(boxen, 0);
    const std::string log = testhilfe::lies_datei(home / "fehler.log");
    EXPECT_NE(log.find("std::runtime_error: beim Schließen\n\n"), std::string::npos);
}

TEST_F(AppTest, MaximiertGeschlossenBehaeltDieGeometrieVonVorher)
{
    // Width, height and position, in the form the program saves them.
    einstellungen(R"({"assistent_erledigt": true, "tipps_beim_start": false, "fenster": "1000x600+40+30"})");
    starten();
    rahmen(*app)->maximieren();
    app->beenden();
    ASSERT_TRUE(warten_bis([this] { return root.isNull(); }));
    const auto s = gespeichert();
    // The size before maximising is kept and the maximised state stored beside it, so that
    // restoring the window later has a size to go back to.
    EXPECT_EQ(s.at("fenster"), "1000x600+40+30");
    EXPECT_EQ(s.at("maximiert"), true);
}

// ---- A database that cannot be opened at start ------------------------------------------------------

TEST_F(AppTest, UnbrauchbareDatenbankBietetDenStandardOrtAn)
{
    testhilfe::schreibe_datei(home / "keine.db", "Das ist keine Datenbank, sondern Text.\n");
    const std::string eigene = (home / "keine.db").string();
    // Both answers are tried: Escape refuses and ends the start, Return accepts the standard
    // database.
    for (const bool ja : {false, true}) {
        // The settings are written anew for each answer, so the second pass does not depend on
        // what the first left behind.
        einstellungen(nlohmann::json{{"db_pfad", eigene}, {"assistent_erledigt", true}, {"tipps_beim_start", false}}.dump());
        QString text;
        // The question appears inside starten(), which does not return until it is answered, so
        // the answer is queued first.
        QTimer::singleShot(0, qApp, [&] {
            ASSERT_TRUE(warten_bis([] { return offener_dialog() != nullptr; }));
            text = dialogtext(offener_dialog());
            QTest::keyClick(offener_dialog(), ja ? Qt::Key_Return : Qt::Key_Escape);
        });
        if (!ja) {
            EXPECT_THROW(starten(), StartAbgebrochen);
            // The start was broken off by an exception, and whatever window it left is removed
            // before the next try.
            delete root.data();
        } else {
            starten();
            // After a yes the program works on the standard database in the home folder, for this
            // session.
            EXPECT_EQ(app->sitzung().db().path(), home / "provisionen.db");
            // The settings keep the chosen place: still there when they are saved at the end.
            app->beenden();
            ASSERT_TRUE(warten_bis([this] { return root.isNull(); }));
            EXPECT_EQ(gespeichert().at("db_pfad"), eigene) << "the settings keep the chosen place";
        }
        EXPECT_TRUE(text.contains(QString::fromStdString(eigene))) << text.toStdString();
        EXPECT_TRUE(text.contains(q("Standard-Datenbank"))) << text.toStdString();
        // Whatever the answer, the unusable file is left byte for byte as it was.
        EXPECT_EQ(testhilfe::lies_datei(home / "keine.db"), "Das ist keine Datenbank, sondern Text.\n");
    }
    // A missing file at a place of the user's own is not created anew.
    const auto fehlt = home / "netz" / "provisionen.db";
    einstellungen(nlohmann::json{{"db_pfad", fehlt.string()}}.dump());
    QTimer::singleShot(0, qApp, [] {
        ASSERT_TRUE(warten_bis([] { return offener_dialog() != nullptr; }));
        QTest::keyClick(offener_dialog(), Qt::Key_Escape);
    });
    EXPECT_THROW(starten(), StartAbgebrochen);
    delete root.data();
    // Not even the folder may be created: an empty database there would look like the user's own
    // with all data lost.
    EXPECT_FALSE(std::filesystem::exists(home / "netz"));
}

// ---- The real program -----------------------------------------------------------------------------

TEST(Programm, SchliessenSpeichertGeometrie)
{
    testhilfe::TempOrdner home;
    testhilfe::schreibe_datei(home / "einstellungen.json", R"({"assistent_erledigt": true, "tipps_beim_start": false})");
    // The shell starts the program in the background, ends it with SIGTERM after two seconds and
    // passes on its exit status through wait. A process killed by the signal would give 128 + 15 =
    // 143, so a status of 0 shows that the signal led to an orderly end.
    const std::string befehl = "VARDELO_HOME='" + home.pfad().string() + "' QT_QPA_PLATFORM=offscreen '"
                               + testhilfe::vardelo_programm().string()
                               + "' & pid=$!; sleep 2; kill -TERM $pid; wait $pid";
    EXPECT_EQ(testhilfe::ausfuehren({"/bin/sh", "-c", befehl}), 0);
    const auto s = nlohmann::json::parse(testhilfe::lies_datei(home / "einstellungen.json"));
    EXPECT_TRUE(s.contains("fenster"));
    EXPECT_EQ(s.at("maximiert"), false);
    EXPECT_TRUE(std::filesystem::exists(home / "provisionen.db"));
}

TEST_F(AppTest, SelbstGezeichneteTeileHabenNamen)
{
    beispiel();
    starten();
    // These parts are painted by the program or carry no readable text of their own, so a screen
    // reader depends on the accessible name. The title bar's name follows the open settlement.
    const std::vector<std::pair<QWidget*, const char*>> teile = {
        {rahmen(*app)->titelleiste->knopf_min, "Minimieren"},
        {rahmen(*app)->titelleiste->knopf_max, "Maximieren"},
        {rahmen(*app)->titelleiste->knopf_schliessen, "Schließen"},
        {rahmen(*app)->titelleiste, "Vardelo - [Oktober 2026]"},
        {werkzeug(*app, "exportieren"), "Export"},
        {haendlerfenster(*app), "Händler"},
        {positionsfenster(*app), "Positionen – Alle Positionen"},
        {statusleiste(*app)->feld(q("pos")), "Status: Positionen"},
        {suchfeld(*app), "Suchen"},
    };
    for (const auto& [widget, name] : teile)
        EXPECT_EQ(widget->accessibleName(), q(name)) << name;
    // The same button now does the opposite, and its name has to change with it.
    rahmen(*app)->maximieren();
    EXPECT_EQ(rahmen(*app)->titelleiste->knopf_max->accessibleName(), q("Wiederherstellen"));
}

// ---- Column widths ----------------------------------------------------------------------------------

TEST_F(AppTest, GeldspaltenNieSchmalerAlsIhrBreitesterText)
{
    const std::int64_t aid = beispiel();
    {
        Datenbank db(home / "provisionen.db");
        ImportErgebnis e;
        e.datei = "gross.csv";
        e.sha256 = std::string(64, 'g');
        e.format = "freenet";
        e.positionen = {position("freenet", "111", "Aktivierung", "Groß", "Betrag", 123456789012)};
        db.importieren(aid, e);
    }
    starten();
    root->resize(1400, 700);
    QApplication::processEvents();
    QHeaderView* kopf = tabelle(*app)->header();
    // The column is measured against the text in the font it is drawn with; bold group sums need
    // more room than the positions under them.
    const auto passt = [&](int spalte, const QFont& schrift, Cent cent) {
        return kopf->sectionSize(spalte) >= QFontMetrics(schrift).horizontalAdvance(QString::fromStdString(fmt(cent)));
    };
    // The position's 987.654.321,10 € (80 %) and the bold group sum above it.
    const Cent auszahlung = apply_percent(123456789012, 80);
    EXPECT_TRUE(passt(PositionenModell::Auszahlung, tabelle(*app)->font(), auszahlung));
    // The group adds the example's 120,00 € to the large payout: 987.654.441,10 €, in bold.
    EXPECT_TRUE(passt(PositionenModell::Auszahlung, FONT_BOLD(), gruppe("Müller · Aktivierung").auszahlung));
    EXPECT_TRUE(passt(PositionenModell::Provision, FONT_BOLD(), gruppe("Müller · Aktivierung").provision));
    // At this width the flexible columns share the rest: every column fits the view.
    int summe = 0;
    for (int i = 0; i < kopf->count(); ++i)
        summe += kopf->sectionSize(i);
    EXPECT_LE(summe, tabelle(*app)->viewport()->width());

    // A larger font (a larger system font, 125 % scaling): measured again at the next fill.
    QFont gross = tabelle(*app)->font();
    // Doubling the font makes the old widths certain to be too small, so the check passes only if
    // they were measured again.
    gross.setPointSize(gross.pointSize() * 2);
    tabelle(*app)->setFont(gross);
    app->neu_einlesen();
    EXPECT_TRUE(passt(PositionenModell::Auszahlung, gross, auszahlung));
    EXPECT_GE(kopf->sectionSize(PositionenModell::Prozent),
              QFontMetrics(gross).horizontalAdvance(QStringLiteral("80 %")));
    // The dealer list's sums as well.
    EXPECT_GE(haendlerliste(*app)->header()->sectionSize(HaendlerModell::Summe),
              QFontMetrics(FONT_BOLD()).horizontalAdvance(
                  static_cast<const HaendlerModell*>(haendlerliste(*app)->model())->zeilen().front().summe));
}

TEST_F(AppTest, SpaltenbreitenBleibenUeberDenNeustart)
{
    beispiel();
    starten();
    // Widths that are not the defaults, so that finding them after the restart cannot be chance.
    tabelle(*app)->header()->resizeSection(PositionenModell::Rufnummer, 171);
    tabelle(*app)->header()->resizeSection(PositionenModell::Auszahlung, 133);
    haendlerliste(*app)->header()->resizeSection(HaendlerModell::Anzahl, 55);
    app->beenden();
    ASSERT_TRUE(warten_bis([this] { return root.isNull(); }));
    const auto s = gespeichert();
    ASSERT_TRUE(s.contains("spalten_positionen"));
    // One width for each column, stored by the column's number.
    EXPECT_EQ(s.at("spalten_positionen").size(), static_cast<std::size_t>(PositionenModell::SPALTEN));
    EXPECT_EQ(s.at("spalten_positionen").at(PositionenModell::Rufnummer), 171);
    EXPECT_EQ(s.at("spalten_haendler").at(HaendlerModell::Anzahl), 55);

    // Shown in a window wide enough for them (a narrow one squeezes the text columns).
    starten();
    root->resize(1600, 800);
    QApplication::processEvents();
    EXPECT_EQ(tabelle(*app)->header()->sectionSize(PositionenModell::Rufnummer), 171);
    EXPECT_EQ(tabelle(*app)->header()->sectionSize(PositionenModell::Auszahlung), 133);
    EXPECT_EQ(haendlerliste(*app)->header()->sectionSize(HaendlerModell::Anzahl), 55);
    delete root.data();

    // A hand-edited list of another length is ignored: the default widths.
    einstellungen(R"({"assistent_erledigt": true, "tipps_beim_start": false, "spalten_positionen": [10, "x"]})");
    starten();
    root->resize(1600, 800);
    QApplication::processEvents();
    EXPECT_EQ(tabelle(*app)->header()->sectionSize(PositionenModell::Rufnummer), 100);
}

TEST_F(AppTest, AbgeschnitteneZelleZeigtIhrenTextAlsTooltip)
{
    beispiel();
    starten();
    root->resize(1200, 700);
    QApplication::setActiveWindow(root);
    QApplication::processEvents();
    // Narrow enough to cut the phone number off.
    tabelle(*app)->header()->resizeSection(PositionenModell::Rufnummer, 30);
    const QModelIndex g = tabelle(*app)->model()->index(0, 0);
    const QModelIndex zelle = tabelle(*app)->model()->index(0, PositionenModell::Rufnummer, g);
    const QRect rechteck = tabelle(*app)->visualRect(zelle);
    // The tooltip event is sent by hand instead of resting the mouse there. It needs the place
    // twice, within the viewport and on the screen.
    QHelpEvent tipp(QEvent::ToolTip, rechteck.center(), tabelle(*app)->viewport()->mapToGlobal(rechteck.center()));
    QApplication::sendEvent(tabelle(*app)->viewport(), &tipp);
    EXPECT_EQ(QToolTip::text(), zelle.data().toString());
    // A cell that is whole shows nothing.
    const QModelIndex datum = tabelle(*app)->model()->index(0, PositionenModell::Datum, g);
    const QRect d = tabelle(*app)->visualRect(datum);
    QHelpEvent kein(QEvent::ToolTip, d.center(), tabelle(*app)->viewport()->mapToGlobal(d.center()));
    QApplication::sendEvent(tabelle(*app)->viewport(), &kein);
    // Qt takes a tooltip away with a short delay, so the test waits for it to vanish.
    EXPECT_TRUE(warten_bis([] { return !QToolTip::isVisible(); }));
}

TEST_F(AppTest, SchmalesFensterBehaeltDieGeldspaltenImBlick)
{
    beispiel();
    starten();
    QHeaderView* kopf = tabelle(*app)->header();
    // The right edge of the last money column as seen in the viewport, so a scrolled table would
    // show up here too.
    const auto rechter_rand = [&] {
        return kopf->sectionViewportPosition(PositionenModell::Auszahlung) + kopf->sectionSize(PositionenModell::Auszahlung);
    };
    // 1,100 pixels: the text columns give way, the money columns stay whole and in view.
    root->resize(1100, 700);
    QApplication::processEvents();
    EXPECT_LE(rechter_rand(), tabelle(*app)->viewport()->width());
    EXPECT_EQ(tabelle(*app)->horizontalScrollBar()->maximum(), 0);
    // 84 is the width this column has when there is room, so a smaller one proves that it gave
    // way.
    EXPECT_LT(kopf->sectionSize(PositionenModell::Zeitraum), 84);
    EXPECT_GE(kopf->sectionSize(PositionenModell::Kunde), 140);
    EXPECT_GE(kopf->sectionSize(PositionenModell::Auszahlung), 84);
    // Wider again: they get their widths back, the tree column takes the rest.
    root->resize(1600, 700);
    QApplication::processEvents();
    EXPECT_EQ(kopf->sectionSize(PositionenModell::Zeitraum), 84);
    EXPECT_EQ(kopf->sectionSize(PositionenModell::Kennung), 70);
    EXPECT_GT(kopf->sectionSize(PositionenModell::Kunde), 200);
    // Closed narrow, the settings keep the widths the user wants, not the squeezed ones.
    root->resize(1100, 700);
    QApplication::processEvents();
    // Closing while the columns are squeezed is the case that matters: saving the shown widths
    // would make them narrower for good.
    app->beenden();
    ASSERT_TRUE(warten_bis([this] { return root.isNull(); }));
    EXPECT_EQ(gespeichert().at("spalten_positionen").at(PositionenModell::Zeitraum), 84);
}

TEST_F(AppTest, GruppenbeschriftungLaeuftUeberDieLeerenZellen)
{
    beispiel();
    starten();
    root->resize(1200, 700);
    QApplication::processEvents();
    // A tree column far too narrow for the label "(Nicht zugeordnet) · …".
    tabelle(*app)->header()->resizeSection(PositionenModell::Kunde, 60);
    QApplication::processEvents();
    const QModelIndex g = tabelle(*app)->model()->index(0, 0);
    const QString label = g.data().toString();
    // The label has to be clearly wider than its column of 60, or the checks below would prove
    // nothing.
    ASSERT_GT(QFontMetrics(g.data(Qt::FontRole).value<QFont>()).horizontalAdvance(label), 100);
    // The label's ink runs on across Datum and Rufnummer of the group row...
    const QImage bild = tabelle(*app)->viewport()->grab().toImage();
    // Text is found by brightness: a pixel counts as ink when it is more than 80 of 255 grey
    // levels darker than the cell's background. The background is taken from the top right corner,
    // and the margin of 2 pixels keeps borders and grid lines out.
    const auto tinte_in = [&](int spalte, const QModelIndex& zeile) {
        const QRect r = tabelle(*app)->visualRect(zeile.siblingAtColumn(spalte)).adjusted(2, 2, -2, -2);
        const QRgb grund = bild.pixel(r.right(), r.top());
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (qGray(bild.pixel(x, y)) < qGray(grund) - 80)
                    return true;
        return false;
    };
    EXPECT_TRUE(tinte_in(PositionenModell::Datum, g));
    // ...and stops before the money columns, which show the group's sums.
    const QRect geld = gruppen_spanne(tabelle(*app), g);
    // The span for the label ends where the commission column begins, so a long label cannot cover
    // the sums.
    EXPECT_LE(geld.right(), tabelle(*app)->header()->sectionViewportPosition(PositionenModell::Provision));
    // The tooltip of a label cut even so names it whole, over any of its cells.
    tabelle(*app)->header()->resizeSection(PositionenModell::Tarif, 30);
    for (int spalte : {PositionenModell::Zeitraum, PositionenModell::Kennung})
        tabelle(*app)->header()->resizeSection(spalte, 30);
    tabelle(*app)->header()->resizeSection(PositionenModell::Rufnummer, 30);
    tabelle(*app)->header()->resizeSection(PositionenModell::Datum, 30);
    QApplication::processEvents();
    // The mouse is placed over the date cell, not the label's own column, because the label is
    // drawn across that cell.
    const QRect r = tabelle(*app)->visualRect(g.siblingAtColumn(PositionenModell::Datum));
    QHelpEvent tipp(QEvent::ToolTip, r.center(), tabelle(*app)->viewport()->mapToGlobal(r.center()));
    QApplication::sendEvent(tabelle(*app)->viewport(), &tipp);
    EXPECT_TRUE(QToolTip::text().startsWith(label)) << QToolTip::text().toStdString();
}

TEST_F(AppTest, DatumUndZahlenDeutschInJedemWidget)
{
    starten();
    // The default locale every widget formats with, the file dialogs' date column included.
    EXPECT_EQ(QLocale().name(), q("de_DE"));
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 15), QStringLiteral("d. MMM yyyy")), q("15. Dez. 2026"));
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 2), q("1.234,50"));

    // Qt's own file dialog: its model writes the dates in the machine's locale unless told.
    const std::filesystem::path ordner = home / "dateiwahl";
    std::filesystem::create_directories(ordner);
    {
        QFile datei(QString::fromStdString((ordner / "oktober.csv").string()));
        ASSERT_TRUE(datei.open(QIODevice::ReadWrite));
        datei.write("x");
        // The content must be on disk before the time is set, as a later write would replace it
        // with the current time.
        datei.flush();
        ASSERT_TRUE(datei.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(9, 30)), QFileDevice::FileModificationTime));
    }
    QFileDialog wahl(root, q("Datei wählen"), QString::fromStdString(ordner.string()));
    // The system's own dialog would have no Qt widgets to look into.
    wahl.setOption(QFileDialog::DontUseNativeDialog);
    wahl.setViewMode(QFileDialog::Detail);
    wahl.show();
    // This is the object name Qt gives the detail list inside its dialog.
    auto* liste = wahl.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(liste, nullptr);
    QString datum;
    // The dialog reads the folder in the background, so the row is looked for again until it has a
    // date.
    ASSERT_TRUE(warten_bis([&] {
        const QModelIndex wurzel = liste->rootIndex();
        for (int i = 0; i < liste->model()->rowCount(wurzel); ++i)
            if (liste->model()->index(i, 0, wurzel).data().toString() == q("oktober.csv"))
                datum = liste->model()->index(i, 3, wurzel).data().toString();
        return !datum.isEmpty();
    }));
    EXPECT_EQ(datum, q("15.12.26 09:30"));
}
