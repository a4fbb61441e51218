// The settlement list, the imported files, the import report and the progress window, on a real
// database file, driven through their buttons' operations and keys while their loops run.
#include "vardelo/gui/dialogs/abrechnungen_dialog.hpp"
#include "vardelo/gui/dialogs/dateien_dialog.hpp"
#include "vardelo/gui/dialogs/fortschritt_dialog.hpp"
#include "vardelo/gui/dialogs/import_bericht.hpp"
#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include "fensterhilfe.hpp"
#include "testhilfe.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/money.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <thread>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
using namespace Qt::StringLiterals;
using testhilfe::TempOrdner;

namespace {

// Reads the cell through the model, so the tests compare the text the view displays and not the
// value stored in the database.
QString zelle(const ListenAnsicht* t, int zeile, int spalte)
{
    return t->model()->index(zeile, spalte).data().toString();
}

// Reads the alignment from row 0, so the table needs a row before this is called. The mask drops
// the vertical part: a cell with AlignRight | AlignVCenter compares equal to plain AlignRight.
Qt::Alignment ausrichtung(const ListenAnsicht* t, int spalte)
{
    return t->model()->index(0, spalte).data(Qt::TextAlignmentRole).value<Qt::Alignment>()
           & Qt::AlignHorizontal_Mask;
}

QStringList ueberschriften(const ListenAnsicht* t)
{
    QStringList aus;
    for (int s = 0; s < t->model()->columnCount(); ++s)
        aus << t->model()->headerData(s, Qt::Horizontal).toString();
    return aus;
}

// Current width of each column by its logical index. It is read from the header, so it follows a
// resize of the window and not just the widths asked for at the start.
std::vector<int> breiten(const ListenAnsicht* t)
{
    std::vector<int> aus;
    for (int s = 0; s < t->header()->count(); ++s)
        aus.push_back(t->header()->sectionSize(s));
    return aus;
}

// Width of n characters, as the buttons count it.
int zeichen(const QWidget* w, int n)
{
    // The width of n zeros plus 2 * 8 and 2 * 2, thus 20 pixels on top of the text. With a zero 7
    // pixels wide, ten characters give 70 + 20 = 90. It depends on the font of w, so pass the
    // button itself or a widget with the same font.
    return w->fontMetrics().horizontalAdvance(u'0') * n + 2 * 8 + 2 * 2;
}

// Answers the next input box with the text (Return), or cancels it (nullopt).
void eingabe_beantworten(std::optional<QString> text)
{
    // The step is queued here and runs once the box's own loop is turning, so this helper has to
    // be called before the call that opens the box. The text is captured by value because the
    // function has returned by then.
    danach([text] {
        Dialog* box = offener_dialog();
        // ASSERT_TRUE leaves only this lambda, not the test. If a step ends early here and a box
        // is still open, the fixture's timer closes it.
        ASSERT_TRUE(box);
        if (!text) {
            taste(box, Qt::Key_Escape);
            return;
        }
        auto* feld = box->findChild<QLineEdit*>();
        ASSERT_TRUE(feld);
        feld->setText(*text);
        taste(feld, Qt::Key_Return);
    });
}

// Answers the next question box; remembers its text and which button was the default.
struct Frage {
    // Filled in by frage_beantworten while the box is open. The object has to outlive the call
    // that opens the box, since the queued step writes through a pointer to it.
    QString text;
    bool nein_standard = false;
};
void frage_beantworten(const QString& knopf, Frage* gesehen = nullptr)
{
    // The argument is the text of the button to click, with one special value: "Return" presses
    // the key instead, so that the box's default button decides. That is how the tests show that a
    // hasty Return does not delete or remove anything.
    danach([knopf, gesehen] {
        Dialog* box = offener_dialog();
        ASSERT_TRUE(box);
        if (gesehen) {
            // Each non-empty label overwrites the one before, so the last one found is kept as the
            // question.
            for (auto* l : box->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    gesehen->text = l->text();
            // Has to be read before the answer below, because the answer closes the box.
            gesehen->nein_standard = knopf_mit_text(box, u"Nein"_s)->isDefault();
        }
        if (knopf == u"Return"_s)
            taste(box, Qt::Key_Return);
        else
            knopf_mit_text(box, knopf)->click();
    });
}

// A position whose texts are kept in e.
Position position(ImportErgebnis& e, const std::string& kennung, Cent cent)
{
    Position p;
    p.anbieter = "freenet";
    p.provisionsart = "Neuvertrag";
    // Only the identifier is built at run time, so it is stored in e. The other texts here are
    // literals and live as long as the program. A position should therefore not be used after its
    // result e is gone.
    p.kennung = e.text(kennung);
    p.name = "Kunde";
    p.betrag_cent = cent;
    p.quelle = "liste.csv";
    p.roh = Rohzeile("{}");
    return p;
}

ImportErgebnis datei(const std::string& name, int n)
{
    // Builds an import result with n positions, all for the identifier "F1", with amounts counting
    // up from 1000 cents: n = 3 gives 1000, 1001 and 1002.
    ImportErgebnis e;
    e.datei = name;
    // The hash is the first letter of the name repeated 64 times, so names that start alike share
    // it. "woche1.csv" and "woche2.csv" have the same hash, and the first test still expects both
    // to be counted in one settlement.
    e.sha256 = std::string(64, name.empty() ? '0' : name[0]);
    e.format = "freenet";
    for (int i = 0; i < n; ++i)
        e.positionen.push_back(position(e, "F1", 1000 + i));
    return e;
}

// Fixture of the dialog tests: each test gets a fresh folder with its own database file, a main
// window as parent of the dialogs and a timer that ends a dialog left open.
struct Dialoge : FensterBasis {
    Dialoge() : FensterBasis({1000, 700}) {}
    // Declared before db on purpose. Members are built in this order and destroyed in reverse, so
    // the folder exists when the database opens and the database is closed before the folder goes.
    TempOrdner ordner;
    Datenbank db{ordner / "provisionen.db"};
    // A step that failed before closing its dialog must not leave the test waiting forever.
    QTimer wache;

    void SetUp() override
    {
        // The timer repeats and is not restarted by a dialog, so a dialog that happens to be open
        // at a 5-second tick fails the test even if it was opened just before. Steps have to be
        // short. It can fire during zeigen() because the dialog's loop handles timers too.
        wache.setInterval(5000);
        QObject::connect(&wache, &QTimer::timeout, [] {
            if (Dialog* offen = offener_dialog()) {
                // The title tells which dialog hung. destroy() then ends its loop, so the blocked
                // test goes on and the run can finish with a failure instead of standing still.
                ADD_FAILURE() << "Dialog blieb offen: " << offen->windowTitle().toStdString();
                offen->destroy();
            }
        });
        wache.start();
        // Static, so apply runs once per process and not once per test. It comes before
        // FensterBasis::SetUp, which means the first test already starts with it in place.
        static bool angewandt = false;
        if (!angewandt) {
            apply(nullptr);
            angewandt = true;
        }
        FensterBasis::SetUp();
    }
    // A modal window left behind would block input to the windows of the next test, so a leftover
    // is reported in the test that caused it.
    void TearDown() override { EXPECT_EQ(QApplication::activeModalWidget(), nullptr); }

    // Titles in the order the database lists them, which lets a test compare contents and order in
    // one expectation.
    std::vector<std::string> titel()
    {
        std::vector<std::string> aus;
        for (const auto& a : db.abrechnungen())
            aus.push_back(a.titel);
        return aus;
    }
};

using Aktion = AbrechnungenDialog::Aktion;
using Art = AbrechnungenDialog::Art;

} // namespace

// ---- Settlement list ------------------------------------------------------------------------

TEST_F(Dialoge, AbrechnungenAufbauUndZeilen)
{
    const std::int64_t leer = db.abrechnung_neu("Februar 2025");
    // Two settlements, one with files and one without, so that one list shows both the filled
    // cells and the empty ones. The full one gets 3 + 2 = 5 positions from two files.
    const std::int64_t voll = db.abrechnung_neu("März 2025");
    db.importieren(voll, datei("woche1.csv", 3));
    db.importieren(voll, datei("woche2.csv", 2));
    db.abrechnung_umbenennen(voll, "März 2025"); // most recent change: first row

    AbrechnungenDialog d(&fenster, db, std::nullopt);
    EXPECT_EQ(d.windowTitle(), u"Abrechnung öffnen"_s);
    ListenAnsicht* t = d.tabelle();
    EXPECT_EQ(ueberschriften(t), (QStringList{u"Bezeichnung"_s, u"Angelegt"_s, u"Zuletzt geändert"_s,
                                              u"Positionen"_s, u"Dateien"_s, u"Leistungszeitraum"_s, u"Stand"_s}));
    EXPECT_EQ(breiten(t), (std::vector<int>{180, 120, 120, 70, 260, 170, 190}));
    EXPECT_EQ(ausrichtung(t, 3), Qt::AlignRight);
    for (int s : {0, 1, 2, 4, 5, 6})
        EXPECT_EQ(ausrichtung(t, s), Qt::AlignLeft) << s;
    EXPECT_EQ(t->selectionMode(), QAbstractItemView::SingleSelection);

    ASSERT_EQ(t->model()->rowCount(), 2);
    const AbrechnungUebersicht erste = db.abrechnungen().front();
    EXPECT_EQ(zelle(t, 0, 0), u"März 2025"_s);
    // The first 16 characters keep date and time down to the minute: "2026-10-01 09:15:00" becomes
    // "2026-10-01 09:15".
    EXPECT_EQ(zelle(t, 0, 1), QString::fromStdString(erste.erstellt.substr(0, 16)));
    // Needed beside the comparison above: substr also accepts a shorter stored text, and both
    // sides would then be equally short and still match.
    EXPECT_EQ(zelle(t, 0, 1).size(), 16);
    EXPECT_EQ(zelle(t, 0, 2), QString::fromStdString(erste.geaendert.substr(0, 16)));
    EXPECT_EQ(zelle(t, 0, 2).size(), 16);
    EXPECT_EQ(zelle(t, 0, 3), u"5"_s);
    EXPECT_EQ(zelle(t, 0, 4), u"woche1.csv, woche2.csv"_s);
    EXPECT_EQ(zelle(t, 1, 3), u"0"_s);
    EXPECT_EQ(zelle(t, 1, 4), u""_s); // no files: empty, not "None"
    EXPECT_EQ(zelle(t, 0, 5), u""_s);   // no service period set yet
    EXPECT_EQ(zelle(t, 0, 6), u"offen"_s);
    // The id of a settlement sits in the user role of column 0. Other tests find rows by it too,
    // since titles may occur twice.
    EXPECT_EQ(t->model()->index(1, 0).data(Qt::UserRole).toLongLong(), leer);

    // Buttons: widths in characters, the default, the 6-pixel gaps.
    QPushButton* oeffnen = knopf_mit_text(&d, u"Öffnen"_s);
    QPushButton* umbenennen = knopf_mit_text(&d, u"Umbenennen…"_s);
    QPushButton* loeschen = knopf_mit_text(&d, u"Löschen"_s);
    QPushButton* abbrechen = knopf_mit_text(&d, u"Abbrechen"_s);
    ASSERT_TRUE(oeffnen && umbenennen && loeschen && abbrechen);
    EXPECT_TRUE(oeffnen->isDefault());
    EXPECT_EQ(oeffnen->minimumWidth(), zeichen(oeffnen, 10));
    EXPECT_EQ(umbenennen->minimumWidth(), zeichen(umbenennen, 12));
    EXPECT_EQ(abbrechen->minimumWidth(), zeichen(abbrechen, 10));

    // Positions and heights are checked from inside the running loop, because the layout has
    // settled only once the window is on screen.
    danach([&] {
        // 12 rows high, the columns exactly as wide as asked at the first size.
        EXPECT_EQ(t->viewport()->height(), 12 * t->visualRect(t->model()->index(0, 0)).height());
        EXPECT_EQ(breiten(t), (std::vector<int>{180, 120, 120, 70, 260, 170, 190}));
        EXPECT_EQ(umbenennen->x() - (oeffnen->x() + oeffnen->width()), 6);
        EXPECT_EQ(loeschen->x() - (umbenennen->x() + umbenennen->width()), 6);
        EXPECT_GT(abbrechen->x(), loeschen->x() + loeschen->width() + 6); // at the right
        // Maps the button's right edge into dialog coordinates, as x() alone is relative to the
        // button's parent. The edge has to lie 10 pixels inside the dialog.
        EXPECT_EQ(abbrechen->mapTo(&d, QPoint(abbrechen->width(), 0)).x(), d.width() - 10);
        // Wider window: the text columns take the room, the others keep theirs.
        d.resize(d.width() + 200, d.height() + 100);
        // The resize reaches the layout and the header through events, so they have to be handled
        // before the widths are read again.
        QApplication::processEvents();
        const std::vector<int> b = breiten(t);
        EXPECT_EQ(b[1], 120);
        EXPECT_EQ(b[2], 120);
        EXPECT_EQ(b[3], 70);
        EXPECT_EQ(b[5], 170);
        EXPECT_EQ(b[6], 190);
        EXPECT_GT(b[0], 180);
        EXPECT_GT(b[4], 260);
        // Columns 0 and 4 share the 200 new pixels: 180 + 260 + 200 = 640. When two shares that
        // add up to a whole number are both rounded down, at most one pixel is lost, so 639 is
        // accepted as well.
        EXPECT_NEAR(b[0] + b[4], 180 + 260 + 200, 1); // each share rounded down
        d.abbrechen();
    });
    // zeigen() blocks until the dialog closes and hands back its result. Cancelling without an
    // earlier action gives an invalid QVariant.
    EXPECT_FALSE(d.zeigen().isValid());
}

TEST_F(Dialoge, AbrechnungenWaehltDieOffeneSonstDieErste)
{
    const std::int64_t a = db.abrechnung_neu("A");
    const std::int64_t b = db.abrechnung_neu("B");
    const std::int64_t c = db.abrechnung_neu("C");
    // Makes c an id that no longer exists, as when the settlement shown in the main window has
    // been deleted in the meantime.
    db.abrechnung_loeschen(c);
    // The first row is taken from the database instead of being assumed, so the test does not
    // depend on how settlements created in quick succession are ordered.
    const auto ids = [&] {
        std::vector<std::int64_t> aus;
        for (const auto& x : db.abrechnungen())
            aus.push_back(x.id);
        return aus;
    }();
    struct Fall {
        std::optional<std::int64_t> offen;
        std::int64_t soll;
    };
    // An id that still exists is selected; a vanished id and no id at all both fall back to the
    // first row.
    for (const Fall& f : {Fall{a, a}, Fall{b, b}, Fall{c, ids.front()}, Fall{std::nullopt, ids.front()}}) {
        AbrechnungenDialog d(&fenster, db, f.offen);
        EXPECT_EQ(d.gewaehlte_id(), f.soll) << (f.offen ? *f.offen : -1);
    }
}

TEST_F(Dialoge, AbrechnungOeffnenPerKnopfReturnUndDoppelklick)
{
    db.abrechnung_neu("A");
    const std::int64_t b = db.abrechnung_neu("B");
    // Each way has to end in the same result, so the checks below are written once and the name
    // says which way failed.
    const std::vector<std::pair<const char*, std::function<void(AbrechnungenDialog&)>>> wege{
        {"Knopf", [](AbrechnungenDialog& d) { knopf_mit_text(&d, u"Öffnen"_s)->click(); }},
        {"Return", [](AbrechnungenDialog& d) { taste(d.tabelle(), Qt::Key_Return); }},
        {"Doppelklick", [](AbrechnungenDialog& d) {
             // A double click is a click followed by the second press, on the first row.
             QWidget* feld = d.tabelle()->viewport();
             // This way hits row 0 whatever is selected, yet the test expects b. It therefore
             // relies on "B", the settlement created last, standing at the top of the list.
             const QPoint punkt = d.tabelle()->visualRect(d.tabelle()->model()->index(0, 0)).center();
             QTest::mouseClick(feld, Qt::LeftButton, {}, punkt);
             QTest::mouseDClick(feld, Qt::LeftButton, {}, punkt);
         }},
    };
    for (const auto& [name, weg] : wege) {
        AbrechnungenDialog d(&fenster, db, b);
        // The dialog is captured by reference and stays alive because zeigen() below blocks in the
        // same scope. weg is copied by name since it is a structured binding, which a lambda
        // cannot capture by reference before C++20.
        danach([&, weg = weg] { weg(d); });
        const QVariant r = d.zeigen();
        // The untyped result is a list of the action's name and the id; aktion() and gewaehlt()
        // give the same outcome as typed values. fromValue<qint64> fixes the type held in the
        // QVariant, whichever integer std::int64_t is on the platform.
        EXPECT_EQ(r, QVariant(QVariantList{u"oeffnen"_s, QVariant::fromValue<qint64>(b)})) << name;
        EXPECT_EQ(d.aktion(), (Aktion{Art::oeffnen, b})) << name;
        EXPECT_EQ(d.gewaehlt(), b) << name;
        EXPECT_TRUE(d.ist_zerstoert()) << name;
    }
    // Escape and the close box: nothing.
    for (bool escape : {true, false}) {
        AbrechnungenDialog d(&fenster, db, b);
        danach([&] {
            if (escape)
                taste(&d, Qt::Key_Escape);
            else
                d.close();
        });
        EXPECT_FALSE(d.zeigen().isValid());
        EXPECT_EQ(d.aktion(), std::nullopt);
        EXPECT_EQ(d.gewaehlt(), std::nullopt);
    }
}

TEST_F(Dialoge, AbrechnungUmbenennen)
{
    const std::int64_t a = db.abrechnung_neu("Alt");
    const std::int64_t b = db.abrechnung_neu("Andere");
    struct Fall {
        // No value stands for cancelling the input box, which is a different case from confirming
        // it with an empty text.
        std::optional<QString> eingabe;
        std::string soll_titel;
        bool geaendert;
    };
    // The cases run on one dialog and one settlement and build on each other, so their order
    // matters. The first one stores the trimmed "Mai 2025"; blanks, an empty text and cancelling
    // then have to leave exactly that title in place until the last case changes it.
    const std::vector<Fall> faelle{
        {u"  Mai 2025\t "_s, "Mai 2025", true},
        {u"   "_s, "Mai 2025", false},
        {u""_s, "Mai 2025", false},
        {std::nullopt, "Mai 2025", false},
        {u"Jüni – 2025"_s, "Jüni – 2025", true},
    };
    AbrechnungenDialog d(&fenster, db, a);
    // Set by hand so that the dialog already holds a result. A rename that does not happen has to
    // leave it as it is, and only a successful one may replace it.
    d.result = QVariantList{u"geloescht"_s, QVariant::fromValue<qint64>(99)}; // an earlier action
    std::optional<Aktion> vorher = Aktion{Art::geloescht, 99};
    for (const Fall& f : faelle) {
        QString vorgabe;
        // Queued before the answer, so the prefilled text is read while it is still the old title.
        // In the other order the field would already be overwritten or the box closed.
        danach([&] { vorgabe = offener_dialog()->findChild<QLineEdit*>()->text(); });
        eingabe_beantworten(f.eingabe);
        id_waehlen(d.tabelle(), a);
        const std::string titel_vorher = db.abrechnung(a)->titel;
        d.umbenennen();
        EXPECT_EQ(vorgabe, QString::fromStdString(titel_vorher));
        EXPECT_EQ(db.abrechnung(a)->titel, f.soll_titel);
        EXPECT_EQ(db.abrechnung(b)->titel, "Andere");
        // A successful rename becomes the new action; otherwise the one from before stays. vorher
        // carries it on, so after the first case {geaendert, a} has to survive the three cases
        // without effect.
        const std::optional<Aktion> soll = f.geaendert ? std::optional<Aktion>(Aktion{Art::geaendert, a}) : vorher;
        EXPECT_EQ(d.aktion(), soll);
        vorher = soll;
        EXPECT_EQ(d.gewaehlte_id(), a); // still selected after the reload
        EXPECT_FALSE(d.ist_zerstoert());
    }
}

TEST_F(Dialoge, UmbenennenDannLoeschenDannAbbrechenGibtDasLoeschen)
{
    const std::int64_t a = db.abrechnung_neu("A");
    const std::int64_t b = db.abrechnung_neu("B");
    // The stored time is parsed here because the question shows it in another form. The check
    // below keeps an unreadable time from turning into empty text in the expected question.
    const QDateTime b_angelegt =
        QDateTime::fromString(QString::fromStdString(db.abrechnung(b)->erstellt), u"yyyy-MM-dd HH:mm:ss"_s);
    ASSERT_TRUE(b_angelegt.isValid());
    AbrechnungenDialog d(&fenster, db, a);
    Frage gesehen;
    // The whole session runs as one step inside the dialog's loop. umbenennen() and loeschen()
    // each block in a box of their own, so each answer has to be queued directly before its call.
    danach([&] {
        eingabe_beantworten(u"A neu"_s);
        d.umbenennen();
        id_waehlen(d.tabelle(), b);
        EXPECT_EQ(d.gewaehlte_id(), b);
        frage_beantworten(u"Ja"_s, &gesehen);
        d.loeschen();
        knopf_mit_text(&d, u"Abbrechen"_s)->click();
    });
    const QVariant r = d.zeigen();
    // "Abbrechen" closes the list but does not undo what was done in it. Of the two actions the
    // later one, the deletion, is the result; the rename is visible only in the database.
    EXPECT_EQ(r, QVariant(QVariantList{u"geloescht"_s, QVariant::fromValue<qint64>(b)}));
    EXPECT_EQ(d.aktion(), (Aktion{Art::geloescht, b}));
    // Only opening counts as a choice, so a deletion leaves this empty even though aktion() holds
    // an id.
    EXPECT_EQ(d.gewaehlt(), std::nullopt);
    EXPECT_EQ(titel(), (std::vector<std::string>{"A neu"}));
    // Both values are passed to one arg() call, which replaces %1 and %2 in a single pass, so text
    // from the first value is not searched for further markers.
    EXPECT_EQ(gesehen.text, u"Abrechnung „B“ (0 Positionen, angelegt am %1 um %2 Uhr) mit allen Positionen und "
                            u"Änderungen endgültig löschen?"_s
                                .arg(b_angelegt.toString(u"dd.MM.yyyy"_s), b_angelegt.toString(u"HH:mm"_s)));
    EXPECT_TRUE(gesehen.nein_standard);
}

TEST_F(Dialoge, LoeschenDerOffenenAbrechnungUndDerLetzten)
{
    const std::int64_t a = db.abrechnung_neu("A");
    const std::int64_t offen = db.abrechnung_neu("Offen");
    // Gives the settlement a file and four positions, so the empty lists checked after the
    // deletion mean that these rows were really removed.
    db.importieren(offen, datei("liste.csv", 4));
    AbrechnungenDialog d(&fenster, db, offen);
    ASSERT_EQ(d.gewaehlte_id(), offen);

    // Return on the question answers "Nein": nothing goes.
    frage_beantworten(u"Return"_s);
    d.loeschen();
    EXPECT_EQ(titel().size(), 2u);
    EXPECT_EQ(d.aktion(), std::nullopt);

    frage_beantworten(u"Ja"_s);
    d.loeschen();
    EXPECT_EQ(titel(), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(db.dateien(offen).empty());
    EXPECT_TRUE(db.positionen(offen).empty());
    // The action carries the id of a settlement that no longer exists. The caller can compare it
    // with the one it has open, which here is the very same.
    EXPECT_EQ(d.aktion(), (Aktion{Art::geloescht, offen}));
    EXPECT_EQ(d.gewaehlte_id(), a); // the first row

    frage_beantworten(u"Ja"_s);
    d.loeschen();
    EXPECT_EQ(d.tabelle()->model()->rowCount(), 0);
    EXPECT_EQ(d.gewaehlte_id(), std::nullopt);

    // Nothing selected: the three buttons do nothing and open no box.
    int boxen = 0;
    // A local timer beside the fixture's member of the same name, which keeps running. It polls
    // every 5 ms and cancels an unexpected box, since the calls below would otherwise block in
    // that box and the count would not be reached.
    QTimer wache;
    QObject::connect(&wache, &QTimer::timeout, [&] {
        // The list dialog itself is left out, so only boxes opened on top of it are counted.
        if (Dialog* box = offener_dialog(); box && box != &d) {
            ++boxen;
            box->abbrechen();
        }
    });
    wache.start(5);
    d.umbenennen();
    d.loeschen();
    d.oeffnen();
    // Gives the timer several ticks, so that a box opened with a delay would be counted too.
    QTest::qWait(30);
    EXPECT_EQ(boxen, 0);
    EXPECT_FALSE(d.ist_zerstoert());
    // Still the last deletion: buttons pressed without a selection do not touch the earlier
    // result.
    EXPECT_EQ(d.aktion(), (Aktion{Art::geloescht, a}));
}

// A plain TEST without the fixture, since abrechnung_merkmale turns a record into text and needs
// neither window nor database.
TEST(AbrechnungMerkmale, PositionenUndAnlage)
{
    // Covers the singular for exactly 1, the point in 1.234, and the seconds, which are cut and
    // not rounded: 14:03:59 stays 14:03. If the time is empty or unreadable, the part about the
    // creation is left out and the count remains.
    const struct {
        std::int64_t anzahl;
        const char* erstellt;
        const char* soll;
    } faelle[] = {
        {0, "2026-10-05 14:03:59", "0 Positionen, angelegt am 05.10.2026 um 14:03 Uhr"},
        {1, "2026-01-31 09:05:00", "1 Position, angelegt am 31.01.2026 um 09:05 Uhr"},
        {1234, "2025-12-01 23:59:59", "1.234 Positionen, angelegt am 01.12.2025 um 23:59 Uhr"},
        {2, "", "2 Positionen"},
        {2, "gestern", "2 Positionen"},
    };
    for (const auto& f : faelle) {
        AbrechnungUebersicht a;
        a.anzahl = f.anzahl;
        a.erstellt = f.erstellt;
        EXPECT_EQ(abrechnung_merkmale(a), QString::fromUtf8(f.soll)) << f.erstellt;
    }
}

TEST_F(Dialoge, GleicheTitelNachPositionenUndAnlageUnterscheidbar)
{
    const std::int64_t frueh = db.abrechnung_neu("Oktober 2026");
    db.importieren(frueh, datei("a.csv", 1));
    const std::int64_t spaet = db.abrechnung_neu("Oktober 2026");
    db.importieren(spaet, datei("b.csv", 1234));
    {
        // Writes through a second connection, because the creation times of two settlements made
        // in one test would hardly differ. The block closes this connection before the dialog
        // reads the list.
        SQLite::Database roh((ordner / "provisionen.db").string(), SQLite::OPEN_READWRITE);
        roh.exec("UPDATE abrechnung SET erstellt = '2026-10-01 09:15:00' WHERE id = " + std::to_string(frueh));
        roh.exec("UPDATE abrechnung SET erstellt = '2026-11-02 17:40:59' WHERE id = " + std::to_string(spaet));
    }
    AbrechnungenDialog d(&fenster, db, spaet);
    QSignalSpy umbenannt(&d, &AbrechnungenDialog::umbenannt);
    QSignalSpy geloescht(&d, &AbrechnungenDialog::geloescht);
    ListenAnsicht* t = d.tabelle();
    // Finds the row by id and joins title, creation time and number of positions, the columns that
    // have to tell two settlements of the same title apart. An unknown id gives an empty text.
    const auto zeile = [&](std::int64_t id) {
        QStringList felder;
        for (int z = 0; z < t->model()->rowCount(); ++z)
            if (t->model()->index(z, 0).data(Qt::UserRole).toLongLong() == id)
                for (int s : {0, 1, 3})
                    felder << zelle(t, z, s);
        return felder.join(u'|');
    };
    EXPECT_EQ(zeile(frueh), u"Oktober 2026|2026-10-01 09:15|1"_s);
    // The table shows the plain number 1234, while the question below writes it as 1.234.
    EXPECT_EQ(zeile(spaet), u"Oktober 2026|2026-11-02 17:40|1234"_s);

    // The question names the one that goes; "Nein" keeps it and announces nothing.
    Frage gesehen;
    frage_beantworten(u"Nein"_s, &gesehen);
    d.loeschen();
    EXPECT_EQ(gesehen.text, u"Abrechnung „Oktober 2026“ (1.234 Positionen, angelegt am 02.11.2026 um 17:40 Uhr) "
                            u"mit allen Positionen und Änderungen endgültig löschen?"_s);
    // The spies were attached before any action, so zero here means that a refused deletion sends
    // no signal.
    EXPECT_EQ(geloescht.count(), 0);

    id_waehlen(t, frueh);
    frage_beantworten(u"Ja"_s, &gesehen);
    d.loeschen();
    EXPECT_EQ(gesehen.text, u"Abrechnung „Oktober 2026“ (1 Position, angelegt am 01.10.2026 um 09:15 Uhr) "
                            u"mit allen Positionen und Änderungen endgültig löschen?"_s);
    EXPECT_FALSE(db.abrechnung(frueh));
    EXPECT_TRUE(db.abrechnung(spaet));
    ASSERT_EQ(geloescht.count(), 1);
    EXPECT_EQ(geloescht.at(0).at(0).toLongLong(), frueh);

    // A rename is announced as it is stored, while the list stays open.
    eingabe_beantworten(u"Oktober 2026 (Filiale)"_s);
    // No row is chosen here on purpose: after the deletion only one settlement is left, and the
    // list has selected it by itself. The signal's id below confirms that.
    d.umbenennen();
    ASSERT_EQ(umbenannt.count(), 1);
    EXPECT_EQ(umbenannt.at(0).at(0).toLongLong(), spaet);
    EXPECT_FALSE(d.ist_zerstoert());
}

// ---- Imported files -------------------------------------------------------------------------

TEST_F(Dialoge, DateienAufbauEntfernenUndErgebnis)
{
    const std::int64_t abr = db.abrechnung_neu("März 2025");
    db.importieren(abr, datei("a_woche1.csv", 3));
    db.importieren(abr, datei("b_woche2.csv", 2));
    // A second settlement with a file of its own. It must not show up in the dialog for abr, and
    // its position has to survive the removal at the end.
    const std::int64_t andere = db.abrechnung_neu("Andere");
    db.importieren(andere, datei("c_fremd.csv", 1));

    DateienDialog d(&fenster, db, abr);
    EXPECT_EQ(d.windowTitle(), u"Importierte Dateien"_s);
    ListenAnsicht* t = d.tabelle();
    EXPECT_EQ(ueberschriften(t), (QStringList{u"Datei"_s, u"Format"_s, u"Positionen"_s, u"Importiert"_s}));
    EXPECT_EQ(breiten(t), (std::vector<int>{260, 80, 70, 120}));
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(ausrichtung(t, s), Qt::AlignLeft) << s;
    ASSERT_EQ(t->model()->rowCount(), 2);
    EXPECT_EQ(zelle(t, 0, 0), u"a_woche1.csv"_s); // import order
    EXPECT_EQ(zelle(t, 0, 1), u"freenet"_s);
    EXPECT_EQ(zelle(t, 0, 2), u"3"_s);
    EXPECT_EQ(zelle(t, 0, 3), QString::fromStdString(db.dateien(abr)[0].importiert.substr(0, 16)));
    // Unlike the settlement list, this one starts without a selection, so nothing can be removed
    // before a row has been picked.
    EXPECT_EQ(d.gewaehlte_id(), std::nullopt);
    EXPECT_EQ(knopf_mit_text(&d, u"Schließen"_s)->minimumWidth(), zeichen(&d, 10));

    // Without a selection: nothing.
    d.entfernen();
    EXPECT_EQ(t->model()->rowCount(), 2);

    // The default answer is "Nein".
    t->zeile_waehlen(1);
    Frage gesehen;
    frage_beantworten(u"Return"_s, &gesehen);
    d.entfernen();
    // The undo hint belongs to the checked text.
    EXPECT_EQ(gesehen.text, u"Alle Positionen aus „b_woche2.csv“ aus dieser Abrechnung entfernen?\n"
                            u"Rückgängig mit Strg+Z (Bearbeiten ▸ Rückgängig)."_s);
    EXPECT_TRUE(gesehen.nein_standard);
    EXPECT_EQ(db.dateien(abr).size(), 2u);
    EXPECT_FALSE(d.entfernt());

    // The same removal as before, now answered with "Ja" and inside the running dialog, so that
    // the value returned by zeigen() can be checked as well.
    danach([&] {
        EXPECT_EQ(t->viewport()->height(), 8 * t->visualRect(t->model()->index(0, 0)).height());
        t->zeile_waehlen(1);
        frage_beantworten(u"Ja"_s);
        d.entfernen();
        EXPECT_EQ(t->model()->rowCount(), 1);
        EXPECT_EQ(d.gewaehlte_id(), std::nullopt); // reloaded without selection
        taste(&d, Qt::Key_Escape);
    });
    // true tells the caller that positions were removed. Escape closes the window but does not
    // take that back.
    EXPECT_EQ(d.zeigen(), QVariant(true));
    EXPECT_TRUE(d.entfernt());
    // Of 3 + 2 positions the three of the first file remain: row 1 was removed, not the whole
    // settlement.
    EXPECT_EQ(db.positionen(abr).size(), 3u);
    EXPECT_EQ(db.positionen(andere).size(), 1u);
}

TEST_F(Dialoge, DateienOhneEntfernenGibtFalse)
{
    const std::int64_t abr = db.abrechnung_neu("März 2025");
    db.importieren(abr, datei("liste.csv", 1));
    // All three ways of closing have to return a valid QVariant holding false, unlike the
    // settlement list, which returns an invalid one when nothing was done.
    const std::vector<std::pair<const char*, std::function<void(DateienDialog&)>>> wege{
        {"Schließen", [](DateienDialog& d) { knopf_mit_text(&d, u"Schließen"_s)->click(); }},
        {"Escape", [](DateienDialog& d) { taste(&d, Qt::Key_Escape); }},
        {"Schließfeld", [](DateienDialog& d) { d.close(); }},
    };
    for (const auto& [name, weg] : wege) {
        DateienDialog d(&fenster, db, abr);
        danach([&, weg = weg] { weg(d); });
        EXPECT_EQ(d.zeigen(), QVariant(false)) << name;
        EXPECT_FALSE(d.entfernt()) << name;
    }
    EXPECT_EQ(db.dateien(abr).size(), 1u);
}

// ---- Import report --------------------------------------------------------------------------

namespace {

std::vector<BerichtZeile> zeilen(int n)
{
    // n rows of files that were read, each with a short note, so no row has to grow for wrapped
    // text and the heights can be counted in whole rows.
    std::vector<BerichtZeile> aus;
    for (int i = 0; i < n; ++i)
        aus.push_back({"datei" + std::to_string(i) + ".csv", "freenet", 10 + i, 123456, "OK"});
    return aus;
}

std::vector<UnzugeordneteKennung> kennungen(int n)
{
    std::vector<UnzugeordneteKennung> aus;
    for (int i = 0; i < n; ++i)
        aus.push_back({"freenet", "K" + std::to_string(i), 1, 500});
    return aus;
}

} // namespace

TEST_F(Dialoge, BerichtHoeheNachZeilenzahl)
{
    struct Fall {
        int dateien;
        int kennungen;
        int soll_dateien;
        int soll_kennungen;
    };
    // The file table is between 2 and 6 rows high, the identifier table has as many rows as
    // identifiers up to 6. One file still gives height 2, ten files give 6 with a scroll bar, and
    // 0 identifiers leave out both the second table and the assign button.
    for (const Fall& f : {Fall{1, 1, 2, 1}, Fall{2, 0, 2, 0}, Fall{6, 6, 6, 6}, Fall{10, 8, 6, 6}, Fall{0, 3, 2, 3}}) {
        ImportBericht d(&fenster, zeilen(f.dateien), kennungen(f.kennungen));
        const std::string name = std::to_string(f.dateien) + "/" + std::to_string(f.kennungen);
        // Checked before the loop starts, because the step below uses the table's presence to
        // decide what to measure.
        ASSERT_EQ(d.kennungen_tabelle() != nullptr, f.kennungen > 0) << name;
        ASSERT_EQ(d.zuordnen_knopf() != nullptr, f.kennungen > 0) << name;
        danach([&] {
            auto hoehe = [](ListenAnsicht* t) {
                // Integer division would hide a partly visible row; for the file table the
                // remainder is therefore checked to be 0 first.
                return t->viewport()->height() / t->zeilen_hoehe();
            };
            ListenAnsicht* t = d.dateien_tabelle();
            EXPECT_EQ(t->viewport()->height() % t->zeilen_hoehe(), 0) << name;
            EXPECT_EQ(hoehe(t), f.soll_dateien) << name;
            // A maximum above 0 means there is something to scroll. Exactly six rows still fit, so
            // the bar starts to work at seven.
            EXPECT_EQ(t->verticalScrollBar()->maximum() > 0, f.dateien > 6) << name;
            EXPECT_EQ(t->horizontalScrollBar()->isVisible(), false) << name;
            EXPECT_EQ(breiten(t), (std::vector<int>{220, 70, 50, 90, 260})) << name;
            if (ListenAnsicht* k = d.kennungen_tabelle()) {
                EXPECT_EQ(hoehe(k), f.soll_kennungen) << name;
                EXPECT_EQ(k->verticalScrollBar()->maximum() > 0, f.kennungen > 6) << name;
                EXPECT_EQ(breiten(k), (std::vector<int>{90, 140, 50, 90})) << name;
            }
            d.ok();
        });
        EXPECT_FALSE(d.zeigen().isValid()) << name;
    }
}

TEST_F(Dialoge, BerichtZeilenUndKennungen)
{
    // Four kinds of row: read, skipped, not supported and read with a negative sum. The two with
    // no positions and a sum of 0 show an empty sum, whereas -5 cents is shown.
    const std::vector<BerichtZeile> z{
        {"woche1.csv", "freenet", 3, 123456, "OK"},
        {"woche1 (2).csv", "freenet", 0, 0, "übersprungen (bereits importiert)"},
        {"bild.png", "–", 0, 0, "Dateityp wird nicht unterstützt: .png"},
        {"euronics.xlsx", "freenet+vodafone", 2, -5, "Blatt „Tabelle2“ übersprungen; leere Zeile"},
    };
    // The table shows a readable form: the key "vodafone" as "Vodafone" and an empty identifier as
    // "(leer)". A key such as "vodafone_caps" appears unchanged, and so does the identifier "*".
    const std::vector<UnzugeordneteKennung> k{
        {"freenet", "F9", 2, 2000},
        {"vodafone", "", 1, 99},
        {"vodafone_caps", "*", 1, 100},
    };
    ImportBericht d(&fenster, z, k);
    EXPECT_EQ(d.windowTitle(), u"Import abgeschlossen"_s);
    ListenAnsicht* t = d.dateien_tabelle();
    EXPECT_EQ(ueberschriften(t), (QStringList{u"Datei"_s, u"Format"_s, u"Pos."_s, u"Summe"_s, u"Hinweis"_s}));
    EXPECT_EQ(ausrichtung(t, 2), Qt::AlignRight);
    EXPECT_EQ(ausrichtung(t, 3), Qt::AlignRight);
    for (int s : {0, 1, 4})
        EXPECT_EQ(ausrichtung(t, s), Qt::AlignLeft) << s;
    const std::vector<QStringList> soll{
        {u"woche1.csv"_s, u"freenet"_s, u"3"_s, QString::fromStdString(fmt(123456)), u"OK"_s},
        {u"woche1 (2).csv"_s, u"freenet"_s, u"0"_s, u""_s, u"übersprungen (bereits importiert)"_s},
        {u"bild.png"_s, u"–"_s, u"0"_s, u""_s, u"Dateityp wird nicht unterstützt: .png"_s},
        {u"euronics.xlsx"_s, u"freenet+vodafone"_s, u"2"_s, QString::fromStdString(fmt(-5)),
         u"Blatt „Tabelle2“ übersprungen; leere Zeile"_s},
    };
    for (int r = 0; r < 4; ++r)
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ(zelle(t, r, s), soll[static_cast<std::size_t>(r)][s]) << r << "/" << s;
    // The expected sums above come from fmt itself, so this pins the visible form once by hand:
    // 123456 cents begin with 1.234,56.
    EXPECT_TRUE(zelle(t, 0, 3).startsWith(u"1.234,56"_s));

    ListenAnsicht* kt = d.kennungen_tabelle();
    ASSERT_TRUE(kt);
    EXPECT_EQ(ueberschriften(kt), (QStringList{u"Anbieter"_s, u"Kennung"_s, u"Pos."_s, u"Summe"_s}));
    EXPECT_EQ(kt->selectionMode(), QAbstractItemView::SingleSelection);
    const std::vector<QStringList> soll_k{
        {u"freenet"_s, u"F9"_s, u"2"_s, QString::fromStdString(fmt(2000))},
        {u"Vodafone"_s, u"(leer)"_s, u"1"_s, QString::fromStdString(fmt(99))},
        {u"vodafone_caps"_s, u"*"_s, u"1"_s, QString::fromStdString(fmt(100))},
    };
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(zelle(kt, r, s), soll_k[static_cast<std::size_t>(r)][s]) << r << "/" << s;

    EXPECT_EQ(d.zuordnen_knopf()->text(), u"Kennung einem Händler zuordnen…"_s);
    QPushButton* ok = knopf_mit_text(&d, u"OK"_s);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->minimumWidth(), zeichen(ok, 10));

    // Without a selection the assign button does nothing; with the empty identifier chosen it
    // hands back the provider key and the empty identifier.
    danach([&] {
        // The steps run in this order because the second click closes the dialog: first the click
        // without a selection, which has to leave it open, then the choice of row 1 and the click
        // that counts.
        EXPECT_LT(d.zuordnen_knopf()->x(), ok->x());
        d.zuordnen_knopf()->click();
        EXPECT_FALSE(d.ist_zerstoert());
        kt->zeile_waehlen(1);
        d.zuordnen_knopf()->click();
    });
    EXPECT_EQ(d.zeigen(), QVariant(QStringList{u"vodafone"_s, u""_s}));
    // An empty identifier is a valid choice and must not be mistaken for no choice. That is why
    // kennung() is optional: the value is present here even though its second text is empty.
    EXPECT_EQ(d.kennung(), (Kennung{"vodafone", ""}));
}

TEST_F(Dialoge, BerichtOhneErgebnisBeiOkReturnEscapeUndSchliessfeld)
{
    // Return inside the identifier table is listed separately: there too it has to act as "OK" and
    // must not assign the selected row.
    const std::vector<std::pair<const char*, std::function<void(ImportBericht&)>>> wege{
        {"OK", [](ImportBericht& d) { knopf_mit_text(&d, u"OK"_s)->click(); }},
        {"Return", [](ImportBericht& d) { taste(&d, Qt::Key_Return); }},
        {"Return in der Tabelle", [](ImportBericht& d) { taste(d.kennungen_tabelle(), Qt::Key_Return); }},
        {"Escape", [](ImportBericht& d) { taste(&d, Qt::Key_Escape); }},
        {"Schließfeld", [](ImportBericht& d) { d.close(); }},
        {"abbrechen", [](ImportBericht& d) { d.abbrechen(); }},
    };
    for (const auto& [name, weg] : wege) {
        ImportBericht d(&fenster, zeilen(1), kennungen(2));
        danach([&, weg = weg] {
            d.kennungen_tabelle()->zeile_waehlen(0); // a selection alone chooses nothing
            weg(d);
        });
        EXPECT_FALSE(d.zeigen().isValid()) << name;
        EXPECT_EQ(d.kennung(), std::nullopt) << name;
        EXPECT_TRUE(d.ist_zerstoert()) << name;
    }
}

TEST_F(Dialoge, BerichtTitelNachEingelesenenDateien)
{
    const BerichtZeile gelesen{"woche1.csv", "freenet", 3, 100, "OK"};
    // A file skipped as already imported carries a real format, unlike the two marked
    // NICHT_GELESEN below, and so it counts as read.
    const BerichtZeile uebersprungen{"woche1 (2).csv", "freenet", 0, 0, "übersprungen (bereits importiert)"};
    const BerichtZeile leer{"leer.csv", NICHT_GELESEN, 0, 0, "Die Datei ist leer."};
    const BerichtZeile kaputt{"kaputt.xlsx", NICHT_GELESEN, 0, 0, "Fehler: Die Datei ist beschädigt."};
    struct Fall {
        const char* name;
        std::vector<BerichtZeile> zeilen;
        QString titel;
        QString einleitung;
    };
    const QString fertig = u"Import abgeschlossen"_s;
    const QString gelesen_text = u"Folgende Dateien wurden eingelesen:"_s;
    const QString nichts = u"Import fehlgeschlagen"_s;
    const QString nichts_text = u"Es wurde keine Datei eingelesen:"_s;
    // One row that is not marked NICHT_GELESEN is enough for the title of success, wherever it
    // stands among the failures. Only when all rows carry the mark does the report say that the
    // import failed.
    const std::vector<Fall> faelle{
        {"eine gelesen", {gelesen}, fertig, gelesen_text},
        {"gelesen zwischen Fehlern", {leer, gelesen, kaputt}, fertig, gelesen_text},
        {"nur übersprungen", {uebersprungen}, fertig, gelesen_text},
        {"nur Fehler", {leer, kaputt}, nichts, nichts_text},
        {"eine leere", {leer}, nichts, nichts_text},
    };
    for (const Fall& f : faelle) {
        ImportBericht d(&fenster, f.zeilen, {});
        EXPECT_EQ(d.windowTitle(), f.titel) << f.name;
        QStringList labels;
        // Labels in the title bar are skipped, so the introduction has to be found in the dialog's
        // body. The pointer may be null, hence the check before it is used.
        for (QLabel* l : d.findChildren<QLabel*>())
            if (!d.titelleiste || !d.titelleiste->isAncestorOf(l))
                labels << l->text();
        EXPECT_TRUE(labels.contains(f.einleitung)) << f.name;
        EXPECT_TRUE(d.als_text().startsWith(f.titel + u'\n' + f.einleitung + u'\n')) << f.name;
        EXPECT_EQ(d.dateien_tabelle()->model()->rowCount(), static_cast<int>(f.zeilen.size())) << f.name;
    }
}

TEST_F(Dialoge, BerichtZeigtLangeHinweiseGanz)
{
    const std::string lang = "Fehler: Ungültiger Betrag: '12,3x4' – in „provisionen_oktober_2026_woche_41.csv“, "
                             "Zeile 17, Spalte „Betrag“.";
    const std::vector<BerichtZeile> z{
        {"provisionen_oktober_2026_woche_41.csv", NICHT_GELESEN, 0, 0, lang},
        {"woche2.csv", "freenet", 3, 300, "OK"},
    };
    ImportBericht d(&fenster, z, {});
    ListenAnsicht* t = d.dateien_tabelle();
    const QString text = QString::fromStdString(lang);
    // The cell and its tooltip hold the whole message: file, row and column.
    const QModelIndex hinweis = t->model()->index(0, 4);
    EXPECT_EQ(hinweis.data().toString(), text);
    EXPECT_EQ(hinweis.data(Qt::ToolTipRole).toString(), text);
    EXPECT_EQ(t->model()->index(0, 0).data(Qt::ToolTipRole).toString(), u"provisionen_oktober_2026_woche_41.csv"_s);

    // The room the wrapped text needs in a column of the given width.
    const int rand = t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
    // Computes the height independently of the view: the text is wrapped in the width left after
    // the margins, and also inside long words such as the file name. The height of 100000 is only
    // large enough not to limit the result.
    const auto gebraucht = [&](int breite) {
        return t->fontMetrics()
            .boundingRect(QRect(0, 0, breite - 2 * rand, 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere, text)
            .height();
    };
    danach([&] {
        QApplication::setActiveWindow(&d);
        QApplication::processEvents();
        // This local name hides the helper zelle() for the rest of the step.
        const QRect zelle = t->visualRect(hinweis);
        // The message takes three lines or more at the note's width; its row holds them all.
        EXPECT_GE(gebraucht(zelle.width()), 3 * t->fontMetrics().height());
        EXPECT_GE(zelle.height(), gebraucht(zelle.width()));
        // The second row has a short note on one line. The long one has to be higher by at least
        // two more lines; the 2 pixels are tolerance.
        EXPECT_GT(zelle.height(), t->visualRect(t->model()->index(1, 4)).height() + 2 * t->fontMetrics().height() - 2);
        // QRect::bottom() is the last pixel that still belongs to the cell, so the next row starts
        // one below it.
        EXPECT_EQ(t->visualRect(t->model()->index(1, 0)).top(), zelle.bottom() + 1); // the next row below it

        // Under the pointer the whole message.
        QHelpEvent tipp(QEvent::ToolTip, zelle.center(), t->viewport()->mapToGlobal(zelle.center()));
        QApplication::sendEvent(t->viewport(), &tipp);
        EXPECT_EQ(QToolTip::text(), text);
        QToolTip::hideText();

        // A wider window: the note's column grows, the row gets lower and still holds it.
        d.resize(d.width() + 500, d.height());
        QApplication::processEvents();
        const QRect breiter = t->visualRect(hinweis);
        EXPECT_GT(breiter.width(), zelle.width());
        // More width means fewer lines, so the row height has to be computed again after a resize
        // and not kept from the first display.
        EXPECT_LT(breiter.height(), zelle.height());
        EXPECT_GE(breiter.height(), gebraucht(breiter.width()));
        d.ok();
    });
    d.zeigen();
}

TEST_F(Dialoge, BerichtKopierenAlsText)
{
    const std::vector<BerichtZeile> z{
        {"woche1.csv", "freenet", 3, 123456, "OK"},
        {"leer.csv", NICHT_GELESEN, 0, 0, "Die Datei ist leer."},
        {"kaputt.csv", NICHT_GELESEN, 0, 0, "Fehler: erste Zeile\nzweite\tZeile"},
    };
    const std::vector<UnzugeordneteKennung> k{{"freenet", "F9", 2, 2000}, {"vodafone", "", 1, 99}};
    const auto geld = [](Cent c) { return QString::fromStdString(fmt(c)); };
    // The whole expected copy: title, introduction and file table, then an empty line and the
    // identifiers. Columns are separated by tabs and the last row also ends with a line break. A
    // sum left empty in the table keeps its tab, so the note stays in the fifth column.
    const QString soll = u"Import abgeschlossen\n"
                         u"Folgende Dateien wurden eingelesen:\n"
                         u"Datei\tFormat\tPos.\tSumme\tHinweis\n"
                         u"woche1.csv\tfreenet\t3\t"_s + geld(123456) + u"\tOK\n"_s +
                         u"leer.csv\t–\t0\t\tDie Datei ist leer.\n"
                         u"kaputt.csv\t–\t0\t\tFehler: erste Zeile zweite Zeile\n"
                         u"\n"
                         u"Nicht zugeordnete Kennungen (kein Händler hinterlegt – z. B. eigene Filiale):\n"
                         u"Anbieter\tKennung\tPos.\tSumme\n"
                         u"freenet\tF9\t2\t"_s + geld(2000) + u"\n"
                         u"Vodafone\t(leer)\t1\t"_s + geld(99) + u"\n"_s;
    ImportBericht d(&fenster, z, k);
    EXPECT_EQ(d.als_text(), soll);
    QPushButton* kopieren = knopf_mit_text(&d, u"Kopieren"_s);
    ASSERT_TRUE(kopieren);
    EXPECT_EQ(kopieren->minimumWidth(), zeichen(kopieren, 10));
    danach([&] {
        QApplication::setActiveWindow(&d);
        QApplication::processEvents();
        // Left of "OK".
        EXPECT_LT(kopieren->x(), knopf_mit_text(&d, u"OK"_s)->x());
        // Emptied first, so that the text found afterwards can only come from this click. The same
        // is done again before the key.
        QApplication::clipboard()->clear();
        kopieren->click();
        EXPECT_EQ(QApplication::clipboard()->text(), soll);
        // Strg+C, also with an identifier chosen in its table: the whole report, not the cell.
        QApplication::clipboard()->clear();
        // The focus is put in the table on purpose, because an item view handles the copy key
        // itself and would put the text of its current cell on the clipboard. The dialog has to
        // get there first.
        d.kennungen_tabelle()->setFocus();
        d.kennungen_tabelle()->zeile_waehlen(0);
        QTest::keyClick(d.kennungen_tabelle(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), soll);
        EXPECT_FALSE(d.ist_zerstoert());
        d.ok();
    });
    EXPECT_FALSE(d.zeigen().isValid());
}

// ---- Progress window ------------------------------------------------------------------------

TEST_F(Dialoge, FortschrittErstNachDerVerzoegerung)
{
    {
        // The third argument is the delay in milliseconds before a window may appear. Until then
        // reports are accepted and have no visible effect.
        FortschrittDialog f(&fenster, u"Import"_s, 200);
        EXPECT_FALSE(f.faellig());
        f.melden(u"Datei 1 von 3: a.csv"_s, u"10 Zeilen gelesen"_s, 0.1);
        EXPECT_EQ(f.fenster(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Sleeps without handling events, like work that keeps the thread busy. The delay must
        // therefore be measured by a clock; a timer would not have fired by the next line.
        std::this_thread::sleep_for(std::chrono::milliseconds(220));
        EXPECT_TRUE(f.faellig());
        f.melden(u"Datei 2 von 3: b.csv"_s, u"12.000 Zeilen gelesen"_s, 0.5);
        ASSERT_NE(f.fenster(), nullptr);
        FortschrittFenster* w = f.fenster();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), w); // the main window takes no input
        EXPECT_EQ(w->text_zeile->text(), u"Datei 2 von 3: b.csv"_s);
        EXPECT_EQ(w->detail_zeile->text(), u"12.000 Zeilen gelesen"_s);
        EXPECT_DOUBLE_EQ(w->balken->anteil(), 0.5);
        // Right after a report the next one waits for its turn.
        EXPECT_FALSE(f.faellig());
        // Comes within TAKT_MS of the last report and is dropped, which the unchanged text below
        // shows. Frequent reports thus do not slow down the work with repainting.
        f.melden(u"Datei 3 von 3: c.csv"_s, u""_s, 0.9);
        EXPECT_EQ(w->text_zeile->text(), u"Datei 2 von 3: b.csv"_s);
        QTest::qWait(FortschrittDialog::TAKT_MS + 10);
        // The share 7.0 lies outside the range from 0 to 1 and is limited to 1.0 for the bar.
        f.melden(u"Datei 3 von 3: c.csv"_s, u""_s, 7.0);
        EXPECT_EQ(w->text_zeile->text(), u"Datei 3 von 3: c.csv"_s);
        EXPECT_DOUBLE_EQ(w->balken->anteil(), 1.0);
        EXPECT_FALSE(f.abgebrochen());
    }
    // Gone with its scope.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(fenster.findChildren<FortschrittFenster*>().isEmpty());

    // A quick run shows nothing at all.
    {
        // Uses the default delay. The thousand reports have to finish before it has passed, which
        // they do because each returns at once while no window is due.
        FortschrittDialog f(&fenster, u"Import"_s);
        for (int i = 0; i < 1000; ++i)
            f.melden(u"Datei 1 von 1: a.csv"_s, QString::number(i), i / 1000.0);
        EXPECT_EQ(f.fenster(), nullptr);
    }
}

TEST_F(Dialoge, FortschrittAbbrechenSetztNurDieMarke)
{
    const std::vector<std::pair<const char*, std::function<void(FortschrittFenster*)>>> wege{
        {"Knopf", [](FortschrittFenster* w) { QTest::mouseClick(w->abbrechen_knopf, Qt::LeftButton); }},
        {"Escape", [](FortschrittFenster* w) { taste(w, Qt::Key_Escape); }},
        {"Schließfeld", [](FortschrittFenster* w) { w->close(); }},
    };
    for (const auto& [name, weg] : wege) {
        // With a delay of 0 the first report already opens the window, so the test has something
        // to cancel.
        FortschrittDialog f(&fenster, u"Export"_s, 0);
        f.melden(u"Händler 1 von 8"_s, u""_s, 0.0);
        ASSERT_TRUE(f.fenster()) << name;
        // The click arrives while the work processes events inside melden.
        QTimer::singleShot(0, f.fenster(), [w = f.fenster(), weg = weg] { weg(w); });
        // Waits out the interval, so the second report is processed instead of being dropped as
        // too early.
        QTest::qWait(FortschrittDialog::TAKT_MS + 10);
        f.melden(u"Händler 2 von 8"_s, u""_s, 0.125);
        // Cancelling only sets a flag, which the work has to ask for between its steps. The
        // disabled button shows that the request has arrived and keeps it from being given twice.
        EXPECT_TRUE(f.abgebrochen()) << name;
        EXPECT_TRUE(f.fenster()->isVisible()) << name; // stays until the run ends
        EXPECT_FALSE(f.fenster()->abbrechen_knopf->isEnabled()) << name;
    }
}

TEST_F(Dialoge, FortschrittOhneFensterBeimSchliessen)
{
    // The program closes before the window is due: it never appears, the work stops.
    fenster.setProperty(SCHLIESST_MARKE, true);
    {
        // With a delay of 0 the window would appear at the first report, so its absence below is
        // due to the mark on the main window alone.
        FortschrittDialog f(&fenster, u"Import"_s, 0);
        f.melden(u"Datei 1 von 1: a.csv"_s, u""_s, 0.0);
        EXPECT_EQ(f.fenster(), nullptr);
        EXPECT_TRUE(f.abgebrochen());
    }
    // An invalid QVariant removes a dynamic property, so the main window no longer counts as
    // closing.
    fenster.setProperty(SCHLIESST_MARKE, QVariant());

    // The master goes during the run: the window goes with it, the work stops.
    auto* haupt = new QWidget;
    haupt->show();
    FortschrittDialog f(haupt, u"Import"_s, 0);
    f.melden(u"Datei 1 von 1: a.csv"_s, u""_s, 0.0);
    ASSERT_TRUE(f.fenster());
    delete haupt;
    // The progress window is destroyed along with its parent, so the pointer has to turn null by
    // itself instead of pointing to a deleted widget.
    EXPECT_EQ(f.fenster(), nullptr);
    EXPECT_TRUE(f.abgebrochen());
    // Once the interval has passed, the next report is not dropped as too early and really meets
    // the state without a parent.
    QTest::qWait(FortschrittDialog::TAKT_MS + 10);
    f.melden(u"Datei 1 von 1: a.csv"_s, u""_s, 0.5); // harmless
}
