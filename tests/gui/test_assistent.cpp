// The setup wizard on a real main window and database: the settlement title proposed from the
// months the chosen statements name, the file choosers starting in the last import folder, and
// Return in the fields acting as the default button.
#include "vardelo/gui/abrechnungstitel.hpp"
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/assistent/einrichtungsassistent.hpp"
#include "vardelo/gui/win95/dialog.hpp"

#include "app_basis.hpp"
#include "testhilfe.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;

namespace {

QString fixture(const char* name)
{
    return QString::fromStdString(testhilfe::testdaten(name).string());
}

// Answers every message box with a click on the named button (the default button when empty)
// and records the boxes' titles.
struct Antworter {
    // One entry per timer tick that finds a box open, written before the click. A comparison with
    // a one-element list therefore also proves that a single box appeared and that the first click
    // closed it.
    QStringList titel;
    QString knopf;
    QTimer waechter;

    explicit Antworter(QString knopf_ = {}) : knopf(std::move(knopf_))
    {
        // The timer fires inside the nested event loop of a modal box, so the call that opened the
        // box returns once the click has closed it. The comparison of meta-objects is exact: the
        // wizard and other classes derived from Dialog are passed over, and a box already being
        // torn down is not clicked twice.
        QObject::connect(&waechter, &QTimer::timeout, [this] {
            auto* box = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!box || box->metaObject() != &Dialog::staticMetaObject || box->ist_zerstoert())
                return;
            titel << box->windowTitle();
            for (auto* k : box->findChildren<QPushButton*>())
                if (knopf.isEmpty() ? k->isDefault() : k->text() == knopf) {
                    // The click can close the box and take its buttons with it, hence the return
                    // before the list is touched again.
                    k->click();
                    return;
                }
        });
        // Must be running before the code under test opens its box, because control does not come
        // back from there until something answers it.
        waechter.start(5);
    }
};

struct Assistent : AppBasis {
    void SetUp() override
    {
        AppBasis::SetUp();
        starten_bei({100, 80, 1000, 640});
    }
    void haendler(const char* name)
    {
        // The name doubles as the freenet identifier, so one argument gives a complete entry.
        app->sitzung().db().haendler_speichern(Haendler{0, name, "", "", "", 100, true}, {{"freenet", name}});
    }
};

} // namespace

// ---- The title from the statements' months ---------------------------------------------------------

TEST_F(Assistent, TitelNachDemMonatDerGewaehltenDateien)
{
    const QString heute = vorschlag_titel(QDate::currentDate());
    // The month named most often wins, and a tie goes to the later one: 15 entries for March 2024
    // beat 3 for October 2026, while 3 against 3 gives October although the March file comes first
    // in the list. Files that yield no month leave the title at the proposal for today.
    const struct {
        const char* name;
        QStringList dateien;
        QString titel;
    } faelle[] = {
        {"Vodafone Abrechnungslauf", {fixture("xls/lo_vodafone.xls")}, q("Oktober 2026")},
        {"freenet Zeitraum", {fixture("csv/freenet_latin1.csv")}, q("März 2024")},
        {"15 März gegen 3 Oktober", {fixture("xls/lo_vodafone.xls"), fixture("xlsx/openpyxl_freenet.xlsx")},
         q("März 2024")},
        {"3 gegen 3: der spätere Monat", {fixture("csv/freenet_utf8.csv"), fixture("xls/lo_vodafone.xls")},
         q("Oktober 2026")},
        {"kein Monat in der Datei", {fixture("csv/vodafone.csv")}, heute},
        {"keine Abrechnung", {fixture("csv/keine_liste.csv")}, heute},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // A fresh wizard for each case, so no files or title carry over. The lambda stands in for
        // the file dialog and returns the case's files at once.
        Einrichtungsassistent a(app->assistent_umgebung(),
                                [&](QWidget*, const QString&, const QString&) { return f.dateien; });
        EXPECT_EQ(a.titel, heute);
        a._zeige(3);
        a.b_datei_dazu->click();
        EXPECT_EQ(a.dateien, f.dateien);
        // The field and the stored title are checked separately, since the result is built from
        // the wizard's state and the user sees the field.
        EXPECT_EQ(a.v_titel->text(), f.titel);
        EXPECT_EQ(a.titel, f.titel);
    }
}

TEST_F(Assistent, TitelFolgtDemEntfernenUndBleibtNachEigenerEingabe)
{
    // The order matters below: row 0 is the March list, so it is the one removed first.
    QStringList waehlen{fixture("xlsx/openpyxl_freenet.xlsx"), fixture("xls/lo_vodafone.xls")};
    Einrichtungsassistent a(app->assistent_umgebung(),
                            [&](QWidget*, const QString&, const QString&) { return waehlen; });
    a.show();
    QApplication::setActiveWindow(&a);
    a._zeige(3);
    a.b_datei_dazu->click();
    EXPECT_EQ(a.v_titel->text(), q("März 2024"));
    // Without the March list the October run is left; without any file the usual proposal.
    a.v_dateien->setCurrentIndex(a.v_dateien->model()->index(0, 0));
    a.b_datei_weg->click();
    EXPECT_EQ(a.v_titel->text(), q("Oktober 2026"));
    // After the first removal the October file has moved up to row 0. The row is made current
    // again because the button acts on the current one.
    a.v_dateien->setCurrentIndex(a.v_dateien->model()->index(0, 0));
    a.b_datei_weg->click();
    EXPECT_EQ(a.v_titel->text(), vorschlag_titel(QDate::currentDate()));

    // A title the user types stays whatever files come.
    a.v_titel->setFocus();
    // Focus arrives through the event loop, so the test waits for it before sending keys.
    ASSERT_TRUE(warten_bis([&] { return QApplication::focusWidget() == a.v_titel; }));
    a.v_titel->selectAll();
    // Sent as key strokes because setText would not emit QLineEdit's textEdited, the signal that
    // tells a user's edit from a change made by the program.
    QTest::keyClicks(a.v_titel, q("Sonderlauf"));
    EXPECT_EQ(a.titel, q("Sonderlauf"));
    // The same two files that gave "März 2024" above come back, so a title still open to proposals
    // would change here.
    a.b_datei_dazu->click();
    EXPECT_EQ(a.dateien.size(), 2);
    EXPECT_EQ(a.v_titel->text(), q("Sonderlauf"));
    // Showing the page again must not bring the proposal back either.
    a._zeige(3);
    EXPECT_EQ(a.v_titel->text(), q("Sonderlauf"));
}

TEST_F(Assistent, DateienDerNummernvorschlaegeSchlagenDenTitelVor)
{
    haendler("Vorher");
    Einrichtungsassistent a(app->assistent_umgebung(), [](QWidget*, const QString&, const QString&) {
        return QStringList{fixture("xls/lo_vodafone.xls")};
    });
    a._zeige(2);
    {
        // Lives in its own block so that its timer stops with the suggestions and cannot answer a
        // box opened by the later steps.
        Antworter antworter;
        a._vorschlagen();
        EXPECT_EQ(antworter.titel, QStringList{q("Nummern vorschlagen")});
    }
    a._weiter();
    ASSERT_EQ(a.nr, 3);
    EXPECT_EQ(a.v_titel->text(), q("Oktober 2026"));
    // From page 3 to 4; the next call leads to 5, the last page, and the one after that finishes
    // and fills the result.
    a._weiter();
    a._weiter();  // the shop's page, left empty
    a._weiter();
    ASSERT_TRUE(a.ergebnis());
    EXPECT_EQ(a.ergebnis()->titel, q("Oktober 2026"));
    EXPECT_EQ(a.ergebnis()->dateien, QStringList{fixture("xls/lo_vodafone.xls")});
}

// ---- The last folder ---------------------------------------------------------------------------------

TEST_F(Assistent, DateiwahlBeginntImZuletztBenutztenOrdner)
{
    // A folder the last run remembered.
    const QString vorher = QDir::toNativeSeparators(QString::fromStdString((home / "vorher").string()));
    // SetUp has already started a window. It goes before the settings are replaced, so that the
    // second start works with the remembered folder.
    delete root.data();
    einstellungen(nlohmann::json{{"assistent_erledigt", true}, {"tipps_beim_start", false},
                                 {"import_ordner", vorher.toStdString()}}
                      .dump());
    starten_bei({100, 80, 1000, 640});
    // The settings the wizard is handed, which it leaves the chosen folder in.
    const AssistentUmgebung umgebung = app->assistent_umgebung();
    // A reference into the settings the wizard works on, not a copy, so each check below sees what
    // the wizard has written by then.
    const Einstellungen& settings = *umgebung.einstellungen;
    QStringList ordner;
    QStringList waehlen{fixture("csv/freenet_utf8.csv")};
    // Both captures are by reference: the start folders collect in call order, and changing the
    // list later changes what the next choice returns.
    Einrichtungsassistent a(umgebung, [&](QWidget*, const QString&, const QString& start) {
        ordner << start;
        return waehlen;
    });
    const QString daten_ordner = QDir::toNativeSeparators(QFileInfo(fixture("csv/freenet_utf8.csv")).absolutePath());

    // The suggestions' chooser starts where the last import was, and leaves the folder chosen.
    a._zeige(2);
    {
        Antworter antworter;
        a._vorschlagen();
    }
    EXPECT_EQ(ordner, QStringList{vorher});
    EXPECT_EQ(settings.at("import_ordner"), daten_ordner.toStdString());
    // The settlement page's chooser starts there; a cancelled choice changes nothing.
    waehlen.clear();
    a._zeige(3);
    a.b_datei_dazu->click();
    EXPECT_EQ(ordner, (QStringList{vorher, daten_ordner}));
    EXPECT_EQ(settings.at("import_ordner"), daten_ordner.toStdString());
    // This file lies in another folder than the first, so the check shows that the settlement page
    // stores its folder too.
    waehlen = QStringList{fixture("xlsx/openpyxl_freenet.xlsx")};
    a.b_datei_dazu->click();
    EXPECT_EQ(settings.at("import_ordner"),
              QDir::toNativeSeparators(QFileInfo(waehlen[0]).absolutePath()).toStdString());
}

TEST_F(Assistent, DateiwahlOhneGemerktenOrdnerUndDatenbankwahlImOrdnerDerDatenbank)
{
    QStringList ordner;
    const AssistentUmgebung umgebung = app->assistent_umgebung();
    // The second chooser picks the database and returns one path, empty when cancelled. Both write
    // to the same list, which fixes the order of the calls as well as their start folders.
    Einrichtungsassistent a(
        umgebung,
        [&](QWidget*, const QString&, const QString& start) {
            ordner << start;
            return QStringList{};
        },
        [&](QWidget*, const QString&, const QString& start) {
            ordner << start;
            return QString();
        });
    // Nothing remembered yet: the dialog chooses its own folder.
    a._zeige(3);
    a.b_datei_dazu->click();
    a._zeige(1);
    a._durchsuchen();
    EXPECT_EQ(ordner, (QStringList{QString(), QString::fromStdString(home.string())}));
    // The key is present with a null value; at() would throw if it were missing. Two cancelled
    // choices have left it so.
    EXPECT_TRUE(umgebung.einstellungen->at("import_ordner").is_null());
}

// ---- Return ------------------------------------------------------------------------------------------

TEST_F(Assistent, EingabetasteInDenFeldernGehtWeiterWieDerStandardknopf)
{
    haendler("Vorher");
    Einrichtungsassistent a(app->assistent_umgebung());
    a.show();
    QApplication::setActiveWindow(&a);
    ASSERT_TRUE(warten_bis([&] { return a.isActiveWindow(); }));
    // The field of each page that gets the focus before Return; the page that follows.
    const struct {
        int seite;
        // Called after the page is shown, so the pointer is read at that moment and not when the
        // table is built.
        std::function<QWidget*()> feld;
        Qt::Key taste;
    } faelle[] = {
        {0, [&]() -> QWidget* { return a.b_weiter; }, Qt::Key_Return},
        {1, [&]() -> QWidget* { return a.v_pfad; }, Qt::Key_Return},
        {2, [&]() -> QWidget* { return a.v_prozent; }, Qt::Key_Return},
        {2, [&]() -> QWidget* { return a.v_fn; }, Qt::Key_Enter},
        {2, [&]() -> QWidget* { return a.v_vo; }, Qt::Key_Return},
        {3, [&]() -> QWidget* { return a.v_titel; }, Qt::Key_Return},
        {3, [&]() -> QWidget* { return a.v_dateien; }, Qt::Key_Return},
        {4, [&]() -> QWidget* { return a.v_firma; }, Qt::Key_Return},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(testing::Message() << "Seite " << f.seite + 1);
        // Sets the page explicitly because the previous Return has moved on: page 2 is tested
        // three times and each run must start there, not on 3.
        a._zeige(f.seite);
        QWidget* feld = f.feld();
        ASSERT_TRUE(feld);
        feld->setFocus();
        // A compound widget may pass the focus to a child, so a focused descendant counts, and the
        // key goes to whichever widget really holds it.
        ASSERT_TRUE(warten_bis([&] {
            QWidget* fokus = QApplication::focusWidget();
            return fokus && (fokus == feld || feld->isAncestorOf(fokus));
        }));
        QTest::keyClick(QApplication::focusWidget(), f.taste);
        EXPECT_EQ(a.nr, f.seite + 1);
        EXPECT_FALSE(a.ist_zerstoert());
    }
    // On the last page Return finishes, as "Fertig stellen" does.
    ASSERT_EQ(a.nr, 5);
    a.v_rundgang_box->setFocus();
    ASSERT_TRUE(warten_bis([&] { return QApplication::focusWidget() == a.v_rundgang_box; }));
    QTest::keyClick(a.v_rundgang_box, Qt::Key_Return);
    ASSERT_TRUE(a.ist_zerstoert());
    ASSERT_TRUE(a.ergebnis());
    // No file was chosen and the title was not touched, so the result carries the proposal for
    // today.
    EXPECT_EQ(a.ergebnis()->titel, vorschlag_titel(QDate::currentDate()));
}

TEST_F(Assistent, EingabetasteImTitelfeldPrueftWieWeiter)
{
    // A blank title: Return gives the page's warning and stays, as "Weiter >" does.
    Einrichtungsassistent a(app->assistent_umgebung());
    a.show();
    QApplication::setActiveWindow(&a);
    a._zeige(3);
    a.v_titel->clear();
    a.v_titel->setFocus();
    ASSERT_TRUE(warten_bis([&] { return QApplication::focusWidget() == a.v_titel; }));
    // Started before the key press, which does not return while the warning is open.
    Antworter antworter;
    QTest::keyClick(a.v_titel, Qt::Key_Return);
    EXPECT_EQ(antworter.titel, QStringList{q("Abrechnung")});
    EXPECT_EQ(a.nr, 3);
}

