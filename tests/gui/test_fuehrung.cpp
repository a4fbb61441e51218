// Guidance on a real main window and database: the setup wizard with its pages, checks and
// result, the wizard command, the guided tour with its placement and keys, and the tip command.
#include "vardelo/gui/abrechnungstitel.hpp"
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/assistent/einrichtungsassistent.hpp"
#include "vardelo/gui/assistent/rundgang.hpp"
#include "vardelo/gui/assistent/tipp_des_tages.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/win95/rahmen.hpp"

#include "app_basis.hpp"
#include "testhilfe.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;

namespace {

// The texts of the labels of a widget, in creation order.
QStringList label_texte(QWidget* w)
{
    // Labels that carry a picture are skipped, so value(0) on a wizard page is its heading even
    // when an image stands on the page too. findChildren searches the whole tree below w, nested
    // layouts included.
    QStringList texte;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->pixmap().isNull())
            texte << l->text();
    return texte;
}

QStringList listen_texte(QListView* liste)
{
    QStringList texte;
    for (int i = 0; i < liste->model()->rowCount(); ++i)
        texte << liste->model()->index(i, 0).data().toString();
    return texte;
}

// Reads the entries of the drop-down list and not the text in the edit field; the two differ after
// suggestions have been filled in, when the list is full and the field is empty.
QStringList eintraege(QComboBox* auswahl)
{
    QStringList texte;
    for (int i = 0; i < auswahl->count(); ++i)
        texte << auswahl->itemText(i);
    return texte;
}

// Answers the message boxes that open while it lives, in order: a button text to click, or
// "Return" / "Escape". Boxes beyond the list get Return. Records what each box said.
struct Boxen {
    // Plain copies of the texts, so a test can still check them after the dialog has been answered
    // and destroyed.
    struct Box {
        QString titel;
        QString text;
        QString standard;
    };
    // Its size doubles as the index of the next answer in antworten, so boxes and answers are
    // paired by order of appearance. With {"Nein"} the first box gets "Nein" and a second one gets
    // Return.
    std::vector<Box> gesehen;
    QStringList antworten;
    // An open message box holds the test's own call in a nested event loop, so the answer has to
    // come from a timer running in that loop. The timer is a member, so leaving the scope of a
    // Boxen ends the answering.
    QTimer waechter;

    // Must be constructed before the call that opens the box, because that call does not come back
    // until somebody answers. The handler captures this, so a Boxen has to stay where it was
    // built.
    explicit Boxen(QStringList antworten_ = {}) : antworten(std::move(antworten_))
    {
        QObject::connect(&waechter, &QTimer::timeout, [this] { pruefen(); });
        waechter.start(5);
    }
    void pruefen()
    {
        // qobject_cast also accepts classes derived from Dialog, hence the comparison of the meta
        // object: a dialog of a derived class with its own meta object is left to the test. A box
        // that reports itself destroyed can still be the active modal widget for a moment and must
        // not be counted or answered a second time.
        auto* box = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!box || box->metaObject() != &Dialog::staticMetaObject || box->ist_zerstoert())
            return;
        Box b{box->windowTitle(), {}, {}};
        // The label texts are joined without a separator, so a box with several labels yields one
        // continuous string for the comparison.
        for (QLabel* l : box->inhalt->findChildren<QLabel*>())
            b.text += l->text();
        for (auto* k : box->findChildren<QPushButton*>())
            if (k->isDefault())
                b.standard = k->text();
        const QString antwort = gesehen.size() < static_cast<std::size_t>(antworten.size())
                                    ? antworten[static_cast<qsizetype>(gesehen.size())]
                                    : QStringLiteral("Return");
        // Recorded before the answer goes out: the answer ends the box, and by then the count must
        // already point to the answer for the next one.
        gesehen.push_back(b);
        if (antwort == QStringLiteral("Return"))
            taste(box, Qt::Key_Return);
        else if (antwort == QStringLiteral("Escape"))
            taste(box, Qt::Key_Escape);
        else
            knopf_mit_text(box, antwort)->click();
    }
};

struct Fuehrung : AppBasis {
    // KLASSISCH is a global that outlives the test, while tests here start the program with either
    // frame. The value is taken when the fixture is constructed, before the program starts.
    bool klassisch_vorher = KLASSISCH;

    void TearDown() override
    {
        // The base goes first, so its teardown still runs with the frame setting of the test, and
        // the kept value is the last one written for the tests that follow.
        AppBasis::TearDown();
        KLASSISCH = klassisch_vorher;
    }
    void starten() { starten_bei({100, 80, 1000, 640}); }
    // Stores straight through the database, past the checks and questions of the wizard page.
    // Tests use it to have a dealer in place before the wizard opens, mostly so that leaving the
    // dealer page raises no question or so that an identifier is already held.
    std::int64_t haendler(const char* name, std::vector<Kennung> kennungen, double prozent = 100, bool aktiv = true)
    {
        return app->sitzung().db().haendler_speichern(Haendler{0, name, "", "", "", prozent, aktiv}, kennungen);
    }
    // A wizard on the dealer page (page 3), without having passed the checks before it.
    std::unique_ptr<Einrichtungsassistent> assistent(Einrichtungsassistent::Dateiwahl wahl = {},
                                                     Einrichtungsassistent::Speicherwahl speicher = {})
    {
        // The two choosers stand in for the file dialogs. Tests that never press the browse or add
        // buttons leave them empty; the others pass a lambda that returns fixed paths and can
        // record the dialog title.
        auto a =
            std::make_unique<Einrichtungsassistent>(app->assistent_umgebung(), std::move(wahl), std::move(speicher));
        // No page is chosen here: the wizard comes back on index 0, and tests jump with _zeige(n),
        // which counts from 0. _zeige(2) is therefore the dealer page, the third one.
        return a;
    }
};

} // namespace

// ---- Wizard: pages and navigation ----------------------------------------------------------------

TEST_F(Fuehrung, SeitenTitelUndKnoepfeInBeidenRahmen)
{
    for (const bool klassisch : {true, false}) {
        // The settings have to be written before starten(), which reads them. Without
        // assistent_erledigt the wizard would open by itself at the start and get in the way of
        // the one made here.
        einstellungen(nlohmann::json{{"assistent_erledigt", true}, {"tipps_beim_start", false},
                                     {"klassischer_rahmen", klassisch}}
                          .dump());
        starten();
        // With a dealer in the database _weiter() passes the dealer page without its question. No
        // Boxen is alive in this test, so an open question would block it.
        haendler("Müller", {{"freenet", "111"}});
        auto a = assistent();
        ASSERT_EQ(a->titelleiste != nullptr, klassisch);
        const QString heading[] = {q("Willkommen bei Vardelo!"), q("Wo sollen die Daten gespeichert werden?"),
                                   q("Unterhändler anlegen"), q("Die erste Abrechnung"), q("Ihre Firma"),
                                   q("Fertig!")};
        // heading holds six entries, one per page, so a change of SEITEN needs a matching change
        // there.
        for (int n = 0; n < Einrichtungsassistent::SEITEN; ++n) {
            SCOPED_TRACE(testing::Message() << "klassisch " << klassisch << ", Seite " << n + 1);
            ASSERT_EQ(a->nr, n);
            EXPECT_EQ(label_texte(a->seite).value(0), heading[n]);
            EXPECT_EQ(a->b_zurueck->isEnabled(), n > 0);
            EXPECT_EQ(a->b_weiter->text(), n == 5 ? q("Fertig stellen") : q("Weiter >"));
            EXPECT_EQ(a->windowTitle(), q("Vardelo – Einrichtung"));
            if (klassisch) {
                EXPECT_EQ(a->titelleiste->titel(), QString(q("Vardelo – Einrichtung (Schritt %1 von 6)")).arg(n + 1));
            }
            // The page area keeps its size whatever the page holds.
            EXPECT_EQ(a->seite->parentWidget()->size(), QSize(470, 340));
            // Stops before the last page, where going on would finish the wizard instead of
            // turning a page.
            if (n < 5)
                a->_weiter();
        }
        // Back without checks, and nothing before the first page.
        a->_zurueck();
        // Two steps back from index 5 give 3.
        a->_zurueck();
        EXPECT_EQ(a->nr, 3);
        a->_zeige(0);
        a->_zurueck();
        EXPECT_EQ(a->nr, 0);
        EXPECT_EQ(label_texte(a->seite),
                  (QStringList{q("Willkommen bei Vardelo!"),
                               q("Dieser Assistent richtet das Programm in wenigen Schritten ein:"),
                               q("     •  Speicherort der Daten festlegen"),
                               q("     •  Unterhändler mit ihren Kennungen anlegen"),
                               q("     •  die erste Abrechnung anlegen und Dateien importieren"),
                               q("\nDanach zeigt Ihnen ein kurzer Rundgang, wo Sie was finden.\n\n"
                                 "Alle Angaben lassen sich später jederzeit ändern."),
                               q("Klicken Sie auf „Weiter“, um fortzufahren.")}));
        // The wizard works on the program's session, so it goes before the main window, and the
        // database file is removed once the program is gone. The next pass stores Müller with 111
        // again and needs an empty database for that.
        a.reset();
        delete root.data();
        std::filesystem::remove(home / "provisionen.db");
    }
}

TEST_F(Fuehrung, AbbrechenFragtMitNeinAlsStandard)
{
    starten();
    auto a = assistent();
    a->_zeige(3);
    {
        // The block ends this Boxen before the next is made. Two alive together would both look
        // for the same box, and the older one, its answers used up, could press Return on it.
        Boxen boxen({q("Nein")});
        a->abbrechen();
        ASSERT_EQ(boxen.gesehen.size(), 1U);
        EXPECT_EQ(boxen.gesehen[0].titel, q("Einrichtung abbrechen"));
        EXPECT_EQ(boxen.gesehen[0].text,
                  q("Möchten Sie die Einrichtung wirklich abbrechen?\n\nBereits angelegte Händler bleiben gespeichert. "
                    "Den Assistenten finden Sie jederzeit unter  ?  ▸  Einrichtungs-Assistent."));
        EXPECT_EQ(boxen.gesehen[0].standard, q("Nein"));
    }
    // Declining must leave everything as it was: the wizard is open and still on the page where
    // the question came up.
    EXPECT_FALSE(a->ist_zerstoert());
    EXPECT_EQ(a->nr, 3);
    {
        // Escape on the wizard asks the same; "Ja" closes it without a result.
        Boxen boxen({q("Ja")});
        taste(a.get(), Qt::Key_Escape);
        ASSERT_EQ(boxen.gesehen.size(), 1U);
    }
    EXPECT_TRUE(a->ist_zerstoert());
    // After closing, the object itself still lives in the unique_ptr, which is why its state can
    // be read here. An empty result is how a caller tells cancelling from finishing.
    EXPECT_FALSE(a->ergebnis());
}

TEST_F(Fuehrung, EingabetasteWieWeiterAuchInDenTextfeldern)
{
    starten();
    auto a = assistent();
    // Keyboard focus needs a shown and active window, so the wizard is shown here, unlike in tests
    // that call its methods directly. The change of focus may arrive later through the event loop,
    // hence the waiting below.
    a->show();
    QApplication::setActiveWindow(a.get());
    a->_zeige(2);
    a->v_name->setFocus();
    ASSERT_TRUE(warten_bis([&] { return QApplication::focusWidget() == a->v_name; }));
    {
        // Return in the name field is "Weiter >": the page asks about the typed name first.
        a->v_name->setText(q("Getippt"));
        // Two questions follow from one key press: the first "Nein" declines adding "Getippt",
        // which leaves the database without a dealer, so the page asks whether to go on anyway,
        // and the second "Nein" keeps it on index 2.
        Boxen boxen({q("Nein"), q("Nein")});
        taste(a->v_name, Qt::Key_Return);
        ASSERT_EQ(boxen.gesehen.size(), 2U);
        EXPECT_EQ(boxen.gesehen[0].text, q("„Getippt“ wurde noch nicht hinzugefügt.\n\nJetzt hinzufügen?"));
        EXPECT_EQ(a->nr, 2) << "no dealer stored, and going on without one was declined";
    }
    // An empty name field removes the first question, so the next Return leads directly to the one
    // about the missing dealer.
    a->v_name->clear();
    // The boxes took the activation with them.
    QApplication::setActiveWindow(a.get());
    // On the check box Return goes on: with no dealer stored the page asks first.
    a->v_caps->setFocus();
    ASSERT_TRUE(warten_bis([&] { return QApplication::focusWidget() == a->v_caps; }));
    Boxen boxen({q("Ja")});
    taste(a->v_caps, Qt::Key_Return);
    ASSERT_EQ(boxen.gesehen.size(), 1U);
    EXPECT_EQ(boxen.gesehen[0].text, q("Es ist noch kein Händler angelegt.\n\nTrotzdem weiter? (Händler lassen sich "
                                       "später unter „Händler“ anlegen.)"));
    EXPECT_EQ(boxen.gesehen[0].standard, q("Nein"));
    EXPECT_EQ(a->nr, 3);
}

// ---- Wizard: database location -------------------------------------------------------------------

TEST_F(Fuehrung, SpeicherortLeerUnbrauchbarNeuOderUnveraendert)
{
    testhilfe::schreibe_datei(home / "keine.db", "Das ist keine Datenbank, sondern Text.\n");
    const std::filesystem::path standard = home / "provisionen.db";
    // In each case the field danach names the database in use afterwards. A refused location must
    // leave the standard one open, and an accepted one switches only when it is really a different
    // place.
    const struct {
        const char* name;
        bool eigener;
        std::string pfad; // typed into the field
        const char* box;  // expected box text ("" = none)
        bool weiter;      // page 3 reached
        std::filesystem::path danach;
    } faelle[] = {
        {"leer", true, "   ", "Bitte einen Speicherort angeben.", false, standard},
        {"unbrauchbar", true, (home / "keine.db").string(), "Die Datenbank konnte nicht angelegt werden:\n", false,
         standard},
        {"neu", true, "  " + (home / "netz" / "daten.db").string() + " ", "", true, home / "netz" / "daten.db"},
        {"unveraendert", false, "", "", true, standard},
        {"gleicher Ort anders geschrieben", true, (home / "netz" / ".." / "provisionen.db").string(), "", true,
         standard},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // "neu" leaves a database in this folder, so it is emptied for each case. It also has to
        // exist for the last case: netz/../provisionen.db resolves only through a real folder.
        std::filesystem::remove_all(home / "netz");
        std::filesystem::create_directories(home / "netz");
        // A switch of the case before is remembered in the settings: start each case afresh.
        einstellungen(R"({"assistent_erledigt": true, "tipps_beim_start": false})");
        starten();
        haendler("Müller", {{"freenet", "111"}});
        auto a = assistent();
        a->_zeige(1);
        if (f.eigener) {
            // insert() reports an edit as typing does, while setText() would count as a change
            // made by the program. That matters because the check below expects typing to select
            // the own location.
            a->v_pfad->setFocus();
            a->v_pfad->clear();
            a->v_pfad->insert(QString::fromStdString(f.pfad));
            EXPECT_TRUE(a->v_eigen->isChecked()) << "typing chooses the own location";
        }
        Boxen boxen;
        a->_weiter();
        if (*f.box) {
            ASSERT_EQ(boxen.gesehen.size(), 1U);
            EXPECT_EQ(boxen.gesehen[0].titel, q("Speicherort"));
            // Only the beginning is compared, as the line after it carries the reason for the
            // failure, which differs with the cause.
            EXPECT_TRUE(boxen.gesehen[0].text.startsWith(q(f.box))) << boxen.gesehen[0].text.toStdString();
        } else {
            EXPECT_TRUE(boxen.gesehen.empty());
        }
        EXPECT_EQ(a->nr, f.weiter ? 2 : 1);
        // Compares places and not spellings: netz/../provisionen.db and provisionen.db are the
        // same file. The weak form also accepts paths whose last parts do not exist.
        EXPECT_EQ(std::filesystem::weakly_canonical(app->sitzung().db().path()), std::filesystem::weakly_canonical(f.danach));
        // The database in use still works, and the wizard works on it.
        EXPECT_EQ(app->sitzung().db().haendler_liste().size(), f.danach == standard ? 1U : 0U);
        a.reset();
        delete root.data();
        std::filesystem::remove(standard);
    }
}

TEST_F(Fuehrung, StandardOrtWechseltOhnePfadUndDurchsuchenWaehltEigenenOrt)
{
    // Created and closed again within the block that follows, so the file is a real database and
    // is released before the program opens it.
    const std::filesystem::path eigene = home / "eigene.db";
    { Datenbank db(eigene); }
    einstellungen(nlohmann::json{{"assistent_erledigt", true}, {"tipps_beim_start", false}, {"db_pfad", eigene.string()}}
                      .dump());
    starten();
    const QString gewaehlt = QString::fromStdString((home / "gewaehlt.db").string());
    QStringList titel;
    // Replaces the save dialog: it records the title it was asked with and returns a path that
    // differs from the stored one, so a change of the field can be seen.
    auto a = assistent({}, [&](QWidget*, const QString& t, const QString&) {
        titel << t;
        return gewaehlt;
    });
    a->_zeige(1);
    EXPECT_TRUE(a->v_eigen->isChecked()) << "a stored path means the own location";
    EXPECT_EQ(a->v_pfad->text(), QString::fromStdString(eigene.string()));
    a->_durchsuchen();
    EXPECT_EQ(titel, QStringList{q("Speicherort der Datenbank")});
    EXPECT_EQ(a->v_pfad->text(), gewaehlt);
    EXPECT_TRUE(a->v_eigen->isChecked());
    // Choosing this computer puts the standard path into the field and switches without a path.
    a->v_standard->setChecked(true);
    EXPECT_EQ(a->v_pfad->text(), QString::fromStdString((home / "provisionen.db").string()));
    a->_weiter();
    EXPECT_EQ(app->sitzung().db().path(), home / "provisionen.db");
    // at() throws on a missing key, so this asks for an entry that is present and null, not merely
    // absent.
    EXPECT_TRUE(gespeichert().at("db_pfad").is_null()) << "the standard place is stored as no path";
    EXPECT_EQ(a->nr, 2);
}

// ---- Wizard: dealers -------------------------------------------------------------------------------

TEST_F(Fuehrung, NummernAusDenFeldern)
{
    // The bracketed part has to go before the text is split at commas; otherwise "111  (6 Pos.,
    // 12,34 €)" would also yield 12 and 34. An unclosed bracket runs to the end, as in "444
    // (offen". Of each piece the leading ASCII letters and digits count: "12a-b" gives 12a, while
    // "-5" and "Ä12" give nothing, and empty pieces drop out.
    const struct {
        const char* text;
        std::vector<std::string> erwartet;
    } faelle[] = {
        {"111  (6 Pos., 12,34 €)", {"111"}},
        {"111, 222", {"111", "222"}},
        {" (alt) 333", {"333"}},
        {"12a-b", {"12a"}},
        {"V9,  , x7", {"V9", "x7"}},
        {"444 (offen", {"444"}},
        {"(nur Klammer)", {}},
        {"-5, Ä12", {}},
        {"", {}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(Einrichtungsassistent::_nummern(q(f.text)), f.erwartet) << f.text;
}

TEST_F(Fuehrung, HaendlerOhneKennungFragtMitJaAlsStandard)
{
    starten();
    auto a = assistent();
    a->_zeige(2);
    // Both answers run on the same wizard and database. "Nein" stores nothing, "Return" takes the
    // default "Ja", so exactly one dealer exists after the loop. The name is typed with spaces
    // around it and must appear trimmed in the question and in the list.
    for (const char* antwort : {"Nein", "Return"}) {
        a->v_name->setText(q("  Meier  "));
        Boxen boxen({q(antwort)});
        const bool gespeichert = a->_haendler_dazu();
        ASSERT_EQ(boxen.gesehen.size(), 1U);
        EXPECT_EQ(boxen.gesehen[0].titel, q("Händler"));
        EXPECT_EQ(boxen.gesehen[0].text, q("Für „Meier“ ist keine Kennung angegeben – ihm werden daher keine "
                                           "Positionen zugeordnet.\n\nTrotzdem anlegen?"));
        EXPECT_EQ(boxen.gesehen[0].standard, q("Ja"));
        EXPECT_EQ(gespeichert, std::string(antwort) == "Return");
    }
    ASSERT_EQ(app->sitzung().db().haendler_liste().size(), 1U);
    EXPECT_EQ(app->sitzung().db().haendler_liste()[0].name, "Meier");
    // The page is built anew: empty fields, the dealer in the list.
    EXPECT_TRUE(a->v_name->text().isEmpty());
    EXPECT_EQ(a->v_prozent->text(), q("100"));
    EXPECT_EQ(listen_texte(a->v_haendler), QStringList{q("Meier  –  100 %  –  keine Kennung")});
}

TEST_F(Fuehrung, HaendlerHinzufuegenUndAbgelehnt)
{
    starten();
    haendler("Müller", {{"freenet", "111"}});
    auto a = assistent();
    // The cases share one database, and the refused ones must leave no trace: "7, 111" pairs a
    // free number with a held one, and the free one must not create a dealer either. "85,5" is
    // accepted with a decimal comma, 1001 is refused as too high, and the last case is the only
    // one that stores.
    const struct {
        const char* name;
        const char* prozent;
        const char* fn;
        const char* vo;
        bool caps;
        const char* box; // "" = stored without a box
    } faelle[] = {
        {"  ", "100", "5", "", false, "Bitte einen Namen eingeben."},
        {"Neu", "achtzig", "5", "", false, "Die Auszahlung muss eine Zahl sein, z. B. 100 oder 85."},
        {"Neu", "1001", "5", "", false, "Die Auszahlung muss eine Zahl sein, z. B. 100 oder 85."},
        {"Müller", "100", "5", "", false, "Es gibt bereits einen Händler „Müller“."},
        // The store's own words about the held identifier.
        {"Neu", "100", "7, 111", "", false, "Die Kennung 111 (freenet) ist bereits dem Händler „Müller“ zugeordnet."},
        {"Zander", "85,5", "222 (2 Pos., 3,00 €)", "V9, V8", true, ""},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name + std::string(" ") + f.prozent);
        // Building the page anew clears what the case before left in the fields, since a refusal
        // keeps the input.
        a->_zeige(2);
        a->v_name->setText(q(f.name));
        a->v_prozent->setText(q(f.prozent));
        a->v_fn->setEditText(q(f.fn));
        a->v_vo->setEditText(q(f.vo));
        a->v_caps->setChecked(f.caps);
        Boxen boxen;
        const bool gespeichert = a->_haendler_dazu();
        EXPECT_EQ(gespeichert, !*f.box);
        if (*f.box) {
            ASSERT_EQ(boxen.gesehen.size(), 1U);
            EXPECT_EQ(boxen.gesehen[0].titel, q("Händler"));
            EXPECT_TRUE(boxen.gesehen[0].text.contains(q(f.box))) << boxen.gesehen[0].text.toStdString();
            // The input stays for correcting it.
            EXPECT_EQ(a->v_name->text(), q(f.name));
        }
    }
    // Müller from the start plus Zander; the five refused cases added nobody.
    EXPECT_EQ(app->sitzung().db().haendler_liste().size(), 2U);
    // Zander's numbers were typed as V9, V8 and appear as V8, V9, so the list does not follow the
    // order of typing.
    EXPECT_EQ(listen_texte(a->v_haendler),
              (QStringList{q("Müller  –  100 %  –  freenet 111"),
                           q("Zander  –  85,5 %  –  freenet 222, vodafone V8, vodafone V9, GROSSBUCHSTABEN")}));
    // Zander took the capitals rule: the box is closed to the next one.
    EXPECT_FALSE(a->v_caps->isEnabled());
    // The caption may be wrapped by a line break, which is turned into a space so that the
    // comparison does not depend on where it wraps.
    EXPECT_EQ(a->v_caps->text().replace(u'\n', u' '), q("GROSSBUCHSTABEN-Regel: bereits bei „Zander“"));

    // "Entfernen" deletes at once; without a selection nothing happens.
    a->_haendler_entfernen();
    EXPECT_EQ(app->sitzung().db().haendler_liste().size(), 2U);
    // Row 1 is Zander, the second dealer in the list. With him the capitals rule loses its holder,
    // so the check box opens again.
    a->v_haendler->setCurrentIndex(a->v_haendler->model()->index(1, 0));
    a->_haendler_entfernen();
    EXPECT_EQ(listen_texte(a->v_haendler), QStringList{q("Müller  –  100 %  –  freenet 111")});
    EXPECT_TRUE(a->v_caps->isEnabled());
}

TEST_F(Fuehrung, GrossbuchstabenNurBeiAktivemInhaberGesperrt)
{
    // The holder of the capitals rule is recorded as a dealer with a special identifier. He blocks
    // the check box only while active: the same entry on an inactive dealer leaves it free, with
    // the ordinary caption.
    const struct {
        bool aktiv;
        bool frei;
    } faelle[] = {{true, false}, {false, true}};
    for (const auto& f : faelle) {
        starten();
        haendler("Schulze", {{CAPS_ANBIETER, CAPS_WERT}}, 100, f.aktiv);
        auto a = assistent();
        a->_zeige(2);
        EXPECT_EQ(a->v_caps->isEnabled(), f.frei);
        EXPECT_EQ(a->v_caps->text().replace(u'\n', u' '),
                  f.frei ? q("Vodafone-Kunden mit Nachnamen in GROSSBUCHSTABEN gehören zu diesem Händler")
                         : q("GROSSBUCHSTABEN-Regel: bereits bei „Schulze“"));
        a.reset();
        delete root.data();
        std::filesystem::remove(home / "provisionen.db");
    }
}

TEST_F(Fuehrung, WeiterMitNichtHinzugefuegtemNamen)
{
    starten();
    auto a = assistent();
    a->_zeige(2);
    a->v_name->setText(q("Meier"));
    a->v_fn->setEditText(q("42"));
    {
        // "Ja" adds him and stays to show him.
        Boxen boxen({q("Return")});
        // Adding the typed dealer uses up this press of "Weiter": the page is rebuilt with him in
        // the list, and it takes another press to move on.
        a->_weiter();
        ASSERT_EQ(boxen.gesehen.size(), 1U);
        EXPECT_EQ(boxen.gesehen[0].text, q("„Meier“ wurde noch nicht hinzugefügt.\n\nJetzt hinzufügen?"));
        EXPECT_EQ(boxen.gesehen[0].standard, q("Ja"));
    }
    EXPECT_EQ(a->nr, 2);
    EXPECT_EQ(listen_texte(a->v_haendler), QStringList{q("Meier  –  100 %  –  freenet 42")});
    {
        // "Nein" leaves the typed name behind and goes on, a dealer being stored.
        a->v_name->setText(q("Nachzügler"));
        Boxen boxen({q("Nein")});
        // One box and not two: Meier is in the database, so the question about having no dealer
        // does not follow.
        a->_weiter();
        EXPECT_EQ(boxen.gesehen.size(), 1U);
    }
    EXPECT_EQ(a->nr, 3);
    EXPECT_EQ(app->sitzung().db().haendler_liste().size(), 1U);
    // Back on the page with no dealer: "Nein" (the default) stays.
    a->_zeige(2);
    // Deleted directly in the database after the page was drawn with Meier in its list. The
    // question still has to come, so leaving the page must look at the stored dealers and not at
    // the displayed ones.
    app->sitzung().db().haendler_loeschen(app->sitzung().db().haendler_liste()[0].id);
    {
        Boxen boxen({q("Return")});
        a->_weiter();
        EXPECT_EQ(boxen.gesehen.size(), 1U);
    }
    EXPECT_EQ(a->nr, 2);
}

// ---- Wizard: suggestions from statements ---------------------------------------------------------

TEST_F(Fuehrung, VorschlaegeAusFreenetCsvUndVodafoneXlsx)
{
    starten();
    haendler("Müller", {{"freenet", "222"}}); // held: no suggestion
    const QString csv = QString::fromStdString(testhilfe::testdaten("csv/freenet_utf8.csv").string());
    const QString xlsx = QString::fromStdString(testhilfe::testdaten("xlsx/xlsxwriter_vodafone.xlsx").string());
    QStringList titel;
    // Returns the CSV file twice, to tell apart the counting of positions, where the repetition
    // shows, and the list of files to import, where it must not.
    auto a = assistent([&](QWidget*, const QString& t, const QString&) {
        titel << t;
        return QStringList{csv, xlsx, csv};
    });
    a->_zeige(2);
    Boxen boxen;
    a->_vorschlagen();
    EXPECT_EQ(titel, QStringList{q("Abrechnung zum Auslesen der Nummern wählen")});
    ASSERT_EQ(boxen.gesehen.size(), 1U);
    EXPECT_EQ(boxen.gesehen[0].titel, q("Nummern vorschlagen"));
    EXPECT_TRUE(boxen.gesehen[0].text.startsWith(q("Die gefundenen Nummern stehen jetzt in den Auswahllisten (▼)")));
    // The same file twice counts twice, but is imported once.
    EXPECT_EQ(a->dateien, (QStringList{csv, xlsx}));
        // 222 is held by Müller; the bonus row without a sub-dealer number counts under the dealer number.
    EXPECT_EQ(eintraege(a->v_fn), (QStringList{q("111  (2 Pos., 25,00 €)"), q("7  (2 Pos., -16,00 €)")}));
    // 12345 and 012345 stay separate entries: the numbers are compared as text, so a leading zero
    // matters.
    EXPECT_EQ(eintraege(a->v_vo),
              (QStringList{q("12345  (1 Pos., 25,50 €)"), q("012345  (1 Pos., 0,00 €)"), q("1  (1 Pos., 0,00 €)"),
                           q("777  (1 Pos., 40,00 €)")}));
    EXPECT_EQ(a->caps_anzahl, 1);
    EXPECT_TRUE(a->v_caps->text().replace(u'\n', u' ').endsWith(q(" (1 Pos. in der Datei)")));
    // Qt selects the first entry when an empty combo box is filled, which would put a suggestion
    // into the field. It has to stay empty, or that number would be stored with a dealer without
    // having been chosen.
    EXPECT_TRUE(a->v_fn->currentText().isEmpty());

    // The chosen suggestion gives just its number.
    a->v_name->setText(q("Weber"));
    // Choosing the entry puts "111  (2 Pos., 25,00 €)" into the field, and storing it must reduce
    // that text to 111.
    a->v_fn->setCurrentIndex(0);
    EXPECT_TRUE(a->_haendler_dazu());
    const auto neu = app->sitzung().db().haendler_liste();
    ASSERT_EQ(neu.size(), 2U);
    EXPECT_EQ(app->sitzung().db().kennungen(neu[1].id), (std::vector<Kennung>{{"freenet", "111"}}));
    // The files already wait on page 4; the same file chosen there again stays once.
    a->_zeige(3);
    EXPECT_EQ(listen_texte(a->v_dateien), (QStringList{q("freenet_utf8.csv"), q("xlsxwriter_vodafone.xlsx")}));
}

TEST_F(Fuehrung, VorschlaegeNachAnzahlUndUnlesbareDateien)
{
    starten();
    // 111 six times worth 12,34 €, 222 twice, 333 once but first.
    const std::string kopf =
        "Zeitraum;Verguetungsart;Haendlernummer;Unterhaendler;Vertragsnummer;Aktiv;Deaktiv;Rufnummer;Kartennummer;"
        "IMEI_SN;Geraetename;Kundenvorname;Kundename;Tarif-Kurz;Tarif;Prozent;Betrag\n";
    // Builds one row under the header above; the sub-dealer number and the amount vary, and the
    // rest stays constant.
    const auto zeile = [](const char* kennung, const char* betrag) {
        return std::string("2024-03;Aktivierung;1;") + kennung + ";V1;05.03.2024;;0151;1;1;Gerät;Jörg;Müller;FN;Flat;100;"
               + betrag + "\n";
    };
    // The rows come in the reverse of the expected order: 333 once, 222 twice, 111 six times. A
    // list that merely followed the file would begin with 333.
    std::string csv = kopf + zeile("333", "1,00");
    for (int i = 0; i < 2; ++i)
        csv += zeile("222", "5,00");
    for (int i = 0; i < 5; ++i)
        csv += zeile("111", "2,00");
    // Five rows of 2,00 and this one of 2,34 make the expected 12,34 in 6 positions.
    csv += zeile("111", "2,34");
    testhilfe::schreibe_datei(home / "liste.csv", csv);
    testhilfe::schreibe_datei(home / "kaputt.csv", "keine;Abrechnung\n1;2\n");
    const QString liste = QString::fromStdString((home / "liste.csv").string());
    const QString kaputt = QString::fromStdString((home / "kaputt.csv").string());

    auto a = assistent();
    a->_zeige(2);
    Boxen boxen;
    // The unreadable file comes first, to show that it does not stop the reading of the next one.
    // It is named in the warning and kept out of the files to import.
    a->_vorschlagen_aus({kaputt, liste});
    ASSERT_EQ(boxen.gesehen.size(), 1U) << "only the warning, no information box";
    EXPECT_EQ(boxen.gesehen[0].titel, q("Nummern vorschlagen"));
    EXPECT_TRUE(boxen.gesehen[0].text.startsWith(q("Nicht lesbar:\nkaputt.csv: "))) << boxen.gesehen[0].text.toStdString();
    EXPECT_EQ(eintraege(a->v_fn), (QStringList{q("111  (6 Pos., 12,34 €)"), q("222  (2 Pos., 10,00 €)"),
                                               q("333  (1 Pos., 1,00 €)")}));
    EXPECT_TRUE(eintraege(a->v_vo).isEmpty());
    EXPECT_EQ(a->dateien, QStringList{liste});
    EXPECT_EQ(a->caps_anzahl, 0);
}

// ---- Wizard: settlement page and result ----------------------------------------------------------

TEST_F(Fuehrung, ErgebnisMitUndOhneAbrechnung)
{
    for (const bool anlegen : {true, false}) {
        SCOPED_TRACE(anlegen);
        starten();
        haendler("Vorher", {{"freenet", "1"}});
        const QString a_csv = QString::fromStdString((home / "a.csv").string());
        const QString b_csv = QString::fromStdString((home / "b.csv").string());
        // With the entry put into dateien below, a.csv is offered three times and must end up in
        // the list once.
        QStringList waehlen{a_csv, b_csv, a_csv};
        auto a = assistent([&](QWidget*, const QString& t, const QString&) {
            EXPECT_EQ(t, q("Dateien zum Import wählen"));
            return waehlen;
        });
        EXPECT_EQ(a->titel, vorschlag_titel(QDate::currentDate()));
        a->dateien << a_csv;
        a->_zeige(3);
        a->_dateien_dazu();
        EXPECT_EQ(a->dateien, (QStringList{a_csv, b_csv}));
        EXPECT_EQ(listen_texte(a->v_dateien), (QStringList{q("a.csv"), q("b.csv")}));
        // A blank title is refused while the box is ticked.
        a->v_titel->setText(q("   "));
        {
            Boxen boxen;
            a->_weiter();
            ASSERT_EQ(boxen.gesehen.size(), 1U);
            EXPECT_EQ(boxen.gesehen[0].titel, q("Abrechnung"));
            EXPECT_EQ(boxen.gesehen[0].text, q("Bitte eine Bezeichnung eingeben, z. B. „Oktober 2026“."));
            EXPECT_EQ(a->nr, 3);
        }
        a->v_titel->setText(q("  November 2026 "));
        // Unticking disables the fields but leaves title and files in the wizard, so the result
        // further down has to drop them by itself.
        a->v_anlegen->setChecked(anlegen);
        for (QWidget* w : std::initializer_list<QWidget*>{a->v_titel, a->v_dateien, a->b_datei_dazu, a->b_datei_weg})
            EXPECT_EQ(w->isEnabled(), anlegen);
        a->_weiter();
        // The shop's page may stay empty.
        ASSERT_EQ(a->nr, 4);
        a->_weiter();
        ASSERT_EQ(a->nr, 5);
        // "Vorher" was stored before the wizard opened, so the summary counts the dealers in the
        // database and not those added in this run.
        QStringList erwartet{q("Fertig!"), q("Vardelo ist eingerichtet."), q("     •  1 Händler angelegt")};
        if (anlegen)
            erwartet << q("     •  Abrechnung „November 2026“ mit 2 Datei(en)");
        erwartet << q("\nSo geht es danach jeden Monat weiter:\n     Neu  →  Import  →  prüfen & anpassen  →  Export")
                 << q("\nKlicken Sie auf „Fertig stellen“.");
        EXPECT_EQ(label_texte(a->seite), erwartet);
        // Set opposite to the settlement choice, so the two passes would notice if one flag were
        // taken for the other.
        a->v_rundgang_box->setChecked(!anlegen);
        a->_weiter();
        ASSERT_TRUE(a->ist_zerstoert());
        const std::optional<AssistentErgebnis> e = a->ergebnis();
        ASSERT_TRUE(e);
        // Without a settlement the title is empty and so is the file list, although both were
        // filled on the page. A caller can thus decide by the result alone.
        EXPECT_EQ(e->titel, anlegen ? q("November 2026") : QString());
        EXPECT_EQ(e->dateien, anlegen ? (QStringList{a_csv, b_csv}) : QStringList{});
        EXPECT_EQ(e->rundgang, !anlegen);
        a.reset();
        delete root.data();
        std::filesystem::remove(home / "provisionen.db");
    }
}

// ---- Wizard: the shop's page ----------------------------------------------------------------------

// Name, address and tax numbers of the shop: prefilled from the settings, kept across the pages,
// checked when leaving forwards and then in the settings in memory; empty is allowed.
TEST_F(Fuehrung, SeiteFirmaFuelltDieEinstellungen)
{
    einstellungen(nlohmann::json{{"assistent_erledigt", true}, {"tipps_beim_start", false},
                                 {"absender_firma", "Handy-Eck"}, {"absender_anschrift", "Marktplatz 3\n99084 Erfurt"}}
                      .dump());
    starten();
    // The settings in memory the wizard is handed.
    const Einstellungen* settings = app->assistent_umgebung().einstellungen;
    auto a = assistent();
    a->_zeige(4);
    EXPECT_EQ(label_texte(a->seite).value(0), q("Ihre Firma"));
    EXPECT_TRUE(label_texte(a->seite).contains(
        q("Alles, was hier leer bleibt, kann später unter Datei ▸ Einstellungen ergänzt werden.")));
    EXPECT_EQ(a->v_firma->text(), q("Handy-Eck"));
    // The stored address is one text with a line break. "Marktplatz 3\n99084 Erfurt" is split into
    // street, postcode and town for the three fields.
    EXPECT_EQ(a->v_strasse->text(), q("Marktplatz 3"));
    EXPECT_EQ(a->v_plz->text(), q("99084"));
    EXPECT_EQ(a->v_ort->text(), q("Erfurt"));
    EXPECT_EQ(a->v_steuernummer->text(), q(""));

    // What is typed stays when going back and coming again.
    a->v_firma->setText(q("Handy-Eck Süd"));
    a->v_ust_idnr->setText(q("DE123456789"));
    // Going back works although the tax number would be refused, because the check belongs to
    // going forwards.
    a->_zurueck();
    a->_zeige(4);
    EXPECT_EQ(a->v_firma->text(), q("Handy-Eck Süd"));
    EXPECT_EQ(a->v_ust_idnr->text(), q("DE123456789"));

    // A malformed tax number keeps the page, naming the field; nothing reaches the settings.
    const Einstellungen vorher = *settings;
    {
        Boxen boxen;
        a->_weiter();
        ASSERT_EQ(boxen.gesehen.size(), 1U);
        EXPECT_EQ(boxen.gesehen[0].titel, q("Ihre Firma"));
        EXPECT_TRUE(boxen.gesehen[0].text.contains(q("USt-IdNr. „DE123456789“"))) << boxen.gesehen[0].text.toStdString();
        EXPECT_EQ(a->nr, 4);
        // Asks the wizard, not the application, for its focus widget: this also holds while the
        // wizard's window is not the active one.
        EXPECT_EQ(a->focusWidget(), a->v_ust_idnr.data());
        EXPECT_EQ(*settings, vorher);
    }
    // Typed with spaces and in lower case, stored as DE136695976. DE123456789 above has the same
    // shape and was refused, so the check looks at more than the form.
    a->v_ust_idnr->setText(q(" de136695976 "));
    a->v_steuernummer->setText(q("151/815/08156"));
    a->_weiter();
    ASSERT_EQ(a->nr, 5);
    EXPECT_EQ(settings->value("absender_firma", ""), "Handy-Eck Süd");
    EXPECT_EQ(settings->value("absender_strasse", ""), "Marktplatz 3");
    EXPECT_EQ(settings->value("absender_plz", ""), "99084");
    EXPECT_EQ(settings->value("absender_ust_idnr", ""), "DE136695976");
    EXPECT_EQ(settings->value("absender_steuernummer", ""), "151/815/08156");
    // Put together again from the separate fields: street, line break, postcode and town.
    EXPECT_EQ(settings->value("absender_anschrift", ""), "Marktplatz 3\n99084 Erfurt");

    // Left empty in a fresh wizard: the settings stay as they were.
    einstellungen(R"({"assistent_erledigt": true, "tipps_beim_start": false})");
    starten();
    settings = app->assistent_umgebung().einstellungen;
    const Einstellungen leer = *settings;
    auto b = assistent();
    b->_zeige(4);
    // Leaving the empty page must not even add empty entries, as the whole settings object is
    // compared.
    b->_weiter();
    EXPECT_EQ(b->nr, 5);
    EXPECT_EQ(*settings, leer);
}

TEST_F(Fuehrung, SeiteFuenfOhneDateienUndEntfernen)
{
    starten();
    auto a = assistent();
    // The files do not exist, which is fine here: the list shows just the names, and nothing is
    // read on this page.
    a->dateien = {q("/x/a.csv"), q("/x/b.csv")};
    a->_zeige(3);
    a->v_dateien->setCurrentIndex(a->v_dateien->model()->index(0, 0));
    a->_datei_entfernen();
    EXPECT_EQ(a->dateien, QStringList{q("/x/b.csv")});
    EXPECT_EQ(listen_texte(a->v_dateien), QStringList{q("b.csv")});
    a->dateien.clear();
    a->_zeige(5);
    EXPECT_TRUE(label_texte(a->seite).contains(QString(q("     •  Abrechnung „%1“ (noch ohne Dateien)"))
                                                   .arg(vorschlag_titel(QDate::currentDate()))));
    EXPECT_TRUE(label_texte(a->seite).contains(q("     •  0 Händler angelegt")));
}

// ---- The wizard command ------------------------------------------------------------------------------

TEST_F(Fuehrung, AssistentBefehlTraegtDasErgebnisAus)
{
    const struct {
        const char* name;
        bool abbrechen;
        bool anlegen;
        bool rundgang;
    } faelle[] = {
        {"abgebrochen", true, true, true},
        {"mit Abrechnung, Dateien und Rundgang", false, true, true},
        {"ohne Abrechnung und Rundgang", false, false, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        starten();
        haendler("Müller", {{"freenet", "111"}});
        QStringList importiert;
        std::optional<std::int64_t> import_in;
        int rundgaenge = 0;
        app->befehl_ersetzen("start_import", [&] {
            importiert = app->start_dateien;
            import_in = app->sitzung().aid();
        });
        app->befehl_ersetzen("rundgang", [&] { ++rundgaenge; });
        // Drives the open wizard from inside its wait.
        QTimer fahrer;
        QObject::connect(&fahrer, &QTimer::timeout, [&] {
            auto* a = qobject_cast<Einrichtungsassistent*>(QApplication::activeModalWidget());
            // The timer keeps firing after the wizard has finished, so a finished one is skipped
            // and not driven again.
            if (!a || a->ist_zerstoert())
                return;
            // The click stays inside this handler until the question is answered. The answer comes
            // from the separate timer of the Boxen below.
            if (f.abbrechen) {
                knopf_mit_text(a, q("Abbrechen"))->click();
                return;
            }
            a->_zeige(3);
            a->dateien = {q("/daten/a.csv"), q("/daten/b.xlsx")};
            a->v_titel->setText(q("Oktober 2026"));
            a->v_anlegen->setChecked(f.anlegen);
            a->_weiter();
            a->_weiter();  // the shop's page, left empty
            a->v_rundgang = f.rundgang;
            a->_weiter();
        });
        fahrer.start(10);
        Boxen boxen({q("Ja")});
        QElapsedTimer uhr;
        uhr.start();
        app->befehl_ausfuehren("assistent");
        fahrer.stop();
        // Holds for the cancelled case too: having seen the wizard once is enough for it not to
        // open by itself again.
        EXPECT_EQ(gespeichert().value("assistent_erledigt", false), true);
        const auto abrechnungen = app->sitzung().db().abrechnungen();
        if (f.anlegen && !f.abbrechen) {
            ASSERT_EQ(abrechnungen.size(), 1U);
            EXPECT_EQ(abrechnungen[0].titel, "Oktober 2026");
            EXPECT_EQ(app->sitzung().aid(), abrechnungen[0].id);
            EXPECT_EQ(ansicht_von(*app), ALLE);
            EXPECT_EQ(root->windowTitle(), q("Vardelo - [Oktober 2026]"));
            EXPECT_EQ(importiert, (QStringList{q("/daten/a.csv"), q("/daten/b.xlsx")}));
            // The import has to run in the new settlement, so that one must be created and opened
            // before the command is called.
            EXPECT_EQ(import_in, app->sitzung().aid());
        } else {
            EXPECT_TRUE(abrechnungen.empty());
            EXPECT_TRUE(importiert.isEmpty());
        }
        // The tour follows 200 ms later, only when asked for.
        QTest::qWait(150);
        EXPECT_EQ(rundgaenge, 0);
        QTest::qWait(250);
        EXPECT_EQ(rundgaenge, f.rundgang && !f.abbrechen ? 1 : 0);
        delete root.data();
        std::filesystem::remove(home / "provisionen.db");
    }
}

TEST_F(Fuehrung, BeendenWaehrendDesAssistentenSpeichertNichts)
{
    // A first start: the wizard greets by itself; the program is closed while it is open,
    // once on a page and once inside its cancel question.
    for (const bool in_frage : {false, true}) {
        SCOPED_TRACE(in_frage);
        // Without assistent_erledigt the wizard opens at the start.
        einstellungen(R"({"tipps_beim_start": false})");
        // The wizard waits in a loop of its own: act on it from a timer.
        int stand = 0;
        QTimer fahrer;
        QObject::connect(&fahrer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* a = qobject_cast<Einrichtungsassistent*>(modal); a && stand == 0) {
                a->_zeige(2);
                a->v_name->setText(q("Halb getippt"));
                stand = 1;
                // abbrechen() waits inside its question. Called directly it would hold this
                // handler, so it gets a timer of its own; this one returns and can fire again to
                // find the question box. The state, 0 waiting, 1 wizard found, 2 question found,
                // keeps each step from running twice.
                if (in_frage)
                    QTimer::singleShot(0, a, [a] { a->abbrechen(); });
                else
                    app->beenden();
            } else if (stand == 1 && in_frage && modal && modal->windowTitle() == q("Einrichtung abbrechen")) {
                stand = 2;
                app->beenden();
            }
        });
        // The driver must be running before starten(), since the wizard may already be waiting for
        // input before that call returns.
        fahrer.start(10);
        starten();
        ASSERT_TRUE(warten_bis([this] { return root.isNull(); }));
        fahrer.stop();
        EXPECT_EQ(stand, in_frage ? 2 : 1);
        // The window geometry is there, so settings were saved on the way out; just the mark for
        // the finished wizard must be missing, which lets it greet again at the next start.
        const auto s = gespeichert();
        EXPECT_FALSE(s.value("assistent_erledigt", false));
        EXPECT_TRUE(s.contains("fenster"));
        EXPECT_FALSE(std::filesystem::exists(home / "fehler.log"));
        Datenbank db(home / "provisionen.db");
        EXPECT_TRUE(db.haendler_liste().empty());
        EXPECT_TRUE(db.abrechnungen().empty());
    }
}

// ---- Tour ------------------------------------------------------------------------------------------

TEST(Rundgang, PlatzierungDerSprechblase)
{
    const QRect haupt(100, 50, 1000, 600); // right edge 1100, bottom 650
    const QSize blase(300, 120);
    // The gap to the target is 12 px: below it y = 100 + 40 + 12 = 152, above it 520 - 12 - 120 =
    // 388. When neither side has room, the call-out is shifted by 40 px into the target.
    // Afterwards it is pushed to at least 8 px inside the window. In the last case below would end
    // at 652 and above would begin at 8, so it starts at 360 and is raised to 342.
    const struct {
        const char* name;
        QRect ziel;
        QSize blase;
        QPoint erwartet;
    } faelle[] = {
        {"darunter", QRect(200, 100, 80, 40), blase, QPoint(200, 152)},
        {"darunter genau passend", QRect(200, 100, 80, 406), blase, QPoint(200, 518)},
        {"darueber", QRect(200, 520, 80, 40), blase, QPoint(200, 388)},
        {"darueber genau passend", QRect(200, 182, 80, 400), blase, QPoint(200, 50 + 8)},
        {"so hoch wie das Fenster", QRect(300, 60, 700, 580), blase, QPoint(340, 100)},
        {"rechts angestossen", QRect(1000, 100, 50, 20), blase, QPoint(1100 - 300 - 8, 132)},
        {"links angestossen", QRect(90, 100, 50, 20), blase, QPoint(108, 132)},
        {"versetzt, unten angestossen", QRect(200, 320, 80, 20), QSize(300, 300), QPoint(240, 650 - 300 - 8)},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(sprechblase_position(f.ziel, f.blase, haupt), f.erwartet) << f.name;
    // Too big for the window: the right and bottom limits win.
    EXPECT_EQ(sprechblase_position(QRect(120, 60, 10, 10), QSize(1200, 700), haupt), QPoint(100 + 1000 - 1200 - 8, 50 + 600 - 700 - 8));
}

namespace {

// Screen coordinates make widgets of the main window comparable with the call-out and the outline,
// which are windows of their own.
QRect global(QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Finds the windows owned by root, not root itself. During the tour that means five: the call-out
// and the four strips of the outline.
std::vector<QWidget*> sichtbare_fenster(QWidget* root)
{
    std::vector<QWidget*> fenster;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isWindow() && w->isVisible())
            fenster.push_back(w);
    return fenster;
}

} // namespace

TEST_F(Fuehrung, RundgangSchritteZaehlerUndTasten)
{
    for (const bool klassisch : {true, false}) {
        SCOPED_TRACE(klassisch);
        einstellungen(nlohmann::json{{"assistent_erledigt", true}, {"tipps_beim_start", false},
                                     {"klassischer_rahmen", klassisch}}
                          .dump());
        starten();
        app->befehl_ausfuehren("rundgang");
        // A QPointer, because the tour object is deleted after its end and the test has to notice
        // that.
        QPointer<Rundgang> r = qobject_cast<Rundgang*>(rundgang(*app));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->anzahl(), 11);
        EXPECT_TRUE(r->gesperrt());
        Sprechblase* b = r->sprechblase();
        EXPECT_EQ(QApplication::activeModalWidget(), b);
        EXPECT_EQ(b->zaehler->text(), q("Schritt 1 von 11"));
        EXPECT_FALSE(b->b_zurueck->isEnabled());
        ASSERT_TRUE(b->b_beenden);
        EXPECT_EQ(b->b_weiter->text(), q("Weiter >"));
        EXPECT_EQ(b->windowTitle(), q("Willkommen zum Rundgang!"));
        // Step 1 outlines the self-drawn title bar, or the menu bar with the system's frame.
        const QRect kopf = global(klassisch ? static_cast<QWidget*>(rahmen(*app)->titelleiste)
                                            : static_cast<QWidget*>(menueleiste(*app)));
        // The strips come as top, bottom, left, right, 3 px thick, and lie outside the target. Top
        // and bottom are 6 px wider than it and so cover the corners. QRect's bottom() and right()
        // are the last pixel inside, hence the + 1.
        const auto umriss = r->umriss();
        EXPECT_EQ(umriss[0]->geometry(), QRect(kopf.x() - 3, kopf.y() - 3, kopf.width() + 6, 3));
        EXPECT_EQ(umriss[1]->geometry(), QRect(kopf.x() - 3, kopf.bottom() + 1, kopf.width() + 6, 3));
        EXPECT_EQ(umriss[2]->geometry(), QRect(kopf.x() - 3, kopf.y(), 3, kopf.height()));
        EXPECT_EQ(umriss[3]->geometry(), QRect(kopf.right() + 1, kopf.y(), 3, kopf.height()));
        EXPECT_EQ(umriss[0]->palette().color(QPalette::Window), QColor(0xff, 0, 0));

        // Left does nothing on step 1; Right and Return go on, Left goes back.
        taste(r->sprechblase(), Qt::Key_Left);
        EXPECT_EQ(r->schritt(), 0);
        taste(r->sprechblase(), Qt::Key_Right);
        EXPECT_EQ(r->schritt(), 1);
        const QRect knopf = global(werkzeug(*app, "haendler"));
        EXPECT_EQ(r->umriss()[0]->geometry(), QRect(knopf.x() - 3, knopf.y() - 3, knopf.width() + 6, 3));
        taste(r->sprechblase(), Qt::Key_Return);
        EXPECT_EQ(r->schritt(), 2);
        taste(r->sprechblase(), Qt::Key_Left);
        EXPECT_EQ(r->schritt(), 1);
        r->sprechblase()->b_weiter->click();
        EXPECT_EQ(r->sprechblase()->zaehler->text(), q("Schritt 3 von 11"));
        // Windows of the steps before may still wait for their deletion in the event loop, and the
        // count below should see the current ones.
        QApplication::processEvents();
        // One call-out and one outline on show at a time.
        EXPECT_EQ(sichtbare_fenster(root).size(), 5U);

        r->zeige(10);
        // Fetched again after the change of step; the pointer from step 1 is not used any further.
        b = r->sprechblase();
        EXPECT_EQ(b->zaehler->text(), q("Schritt 11 von 11"));
        EXPECT_EQ(b->b_weiter->text(), q("Fertig"));
        EXPECT_EQ(b->b_beenden, nullptr);
        EXPECT_FALSE(knopf_mit_text(b, q("Beenden")));
        // The last step points to the "?" menu: the right-hand strip begins directly beside its
        // button.
        EXPECT_EQ(global(r->umriss()[3]).x(), global(menueleiste(*app)->knopf(q("?"))).right() + 1);
        taste(b, Qt::Key_Return);
        EXPECT_FALSE(r->laeuft());
        ASSERT_TRUE(warten_bis([&] { return r.isNull(); }));
        EXPECT_EQ(rundgang(*app), nullptr);
        EXPECT_TRUE(sichtbare_fenster(root).empty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        delete root.data();
    }
}

TEST_F(Fuehrung, RundgangEndetMitFertigRechtsEscapeUndAltF4)
{
    const struct {
        const char* name;
        int schritt;
        std::function<void(Sprechblase*)> aktion;
    } faelle[] = {
        {"Fertig", 10, [](Sprechblase* b) { b->b_weiter->click(); }},
        {"Rechts am Ende", 10, [](Sprechblase* b) { taste(b, Qt::Key_Right); }},
        {"Beenden", 4, [](Sprechblase* b) { b->b_beenden->click(); }},
        {"Escape", 3, [](Sprechblase* b) { taste(b, Qt::Key_Escape); }},
        {"Alt+F4", 6, [](Sprechblase* b) { taste(b, Qt::Key_F4, Qt::AltModifier); }},
    };
    starten(); // classic frame: its Alt+F4 ends only the tour
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        app->befehl_ausfuehren("rundgang");
        QPointer<Rundgang> r = qobject_cast<Rundgang*>(rundgang(*app));
        ASSERT_TRUE(r);
        r->zeige(f.schritt);
        f.aktion(r->sprechblase());
        EXPECT_FALSE(r->laeuft());
        EXPECT_FALSE(r->gesperrt()) << "the main window is given back";
        // The object must be gone before the next case, as the command has to start a new tour.
        ASSERT_TRUE(warten_bis([&] { return r.isNull(); }));
        EXPECT_TRUE(sichtbare_fenster(root).empty());
        // Alt+F4 on the call-out must end just the tour; the main window may neither close nor
        // begin to.
        EXPECT_FALSE(schliesst(*app));
        EXPECT_TRUE(root->isVisible());
        EXPECT_TRUE(root->isEnabled());
    }
}

TEST_F(Fuehrung, RundgangPlatziertNebenUeberOderVersetzt)
{
    starten();
    app->befehl_ausfuehren("rundgang");
    Rundgang* r = qobject_cast<Rundgang*>(rundgang(*app));
    ASSERT_TRUE(r);
    const QRect haupt = global(root);
    // The three outcomes are recomputed from the real geometry: 12 px below, 12 px above, or 40 px
    // right and down from the target's corner. These are exact values, so the steps chosen here
    // must not need pushing back into the window.
    const auto pruefe = [&](int schritt, QWidget* ziel, const char* erwartet) {
        SCOPED_TRACE(erwartet);
        r->zeige(schritt);
        const QRect z = global(ziel);
        const QRect b = r->sprechblase()->geometry();
        EXPECT_TRUE(haupt.adjusted(8, 8, -8, -8).contains(b)) << "kept 8 px inside the main window";
        if (std::string(erwartet) == "darunter")
            EXPECT_EQ(b.y(), z.bottom() + 1 + 12);
        else if (std::string(erwartet) == "darueber")
            EXPECT_EQ(b.bottom() + 1, z.y() - 12);
        else
            EXPECT_EQ(b.topLeft(), z.topLeft() + QPoint(40, 40));
    };
    pruefe(1, werkzeug(*app, "haendler"), "darunter");
    pruefe(8, statusleiste(*app), "darueber");       // near the bottom, room above
    pruefe(5, positionsfenster(*app), "versetzt");          // the positions pane is as tall as the body
    r->beenden();
}

TEST_F(Fuehrung, RundgangEndetBeimBeendenDesProgramms)
{
    starten();
    app->befehl_ausfuehren("rundgang");
    QPointer<Rundgang> r = qobject_cast<Rundgang*>(rundgang(*app));
    ASSERT_TRUE(r);
    r->zeige(4);
    // Taken before the program ends, so the null checks below prove that the windows were
    // destroyed and not merely hidden.
    std::vector<QPointer<QWidget>> fenster;
    for (QWidget* w : sichtbare_fenster(root))
        fenster.emplace_back(w);
    EXPECT_EQ(fenster.size(), 5U);
    app->beenden();
    // The tour may already be deleted at this point, which counts as ended too.
    EXPECT_FALSE(r && r->laeuft()) << "the tour ends first";
    ASSERT_TRUE(warten_bis([this] { return root.isNull(); }));
    EXPECT_TRUE(r.isNull());
    for (const auto& w : fenster)
        EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(std::filesystem::exists(home / "fehler.log"));
}

TEST_F(Fuehrung, RundgangWaehrendDesBeendensZeigtNichts)
{
    starten();
    app->befehl_ausfuehren("rundgang");
    QPointer<Rundgang> r = qobject_cast<Rundgang*>(rundgang(*app));
    // Sets the closing mark by hand while the window stays alive. Going on must then end the tour
    // instead of showing the next step.
    root->setProperty(SCHLIESST_MARKE, true);
    r->weiter();
    EXPECT_FALSE(r->laeuft());
    EXPECT_EQ(r->sprechblase(), nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(sichtbare_fenster(root).empty());
    // The tour command once the program's shutdown has begun, before the window is gone.
    root->setProperty(SCHLIESST_MARKE, false);
    // The shutdown begins here, but the window is deleted later through the event loop; the check
    // for a living root makes sure that this interval is what gets tested.
    app->beenden();
    ASSERT_TRUE(schliesst(*app));
    ASSERT_FALSE(root.isNull());
    // The window's own state, not the mark the tour looks at, keeps it away.
    root->setProperty(SCHLIESST_MARKE, false);
    app->befehl_ausfuehren("rundgang");
    EXPECT_TRUE(sichtbare_fenster(root).empty());
}

// ---- Tip of the day -----------------------------------------------------------------------------------

TEST_F(Fuehrung, TippBefehlSpeichertZaehlerUndStartFlag)
{
    starten();
    QString gezeigt;
    // The command stays in the dialog's own loop until it closes, so the dialog has to be operated
    // from a timer set beforehand.
    QTimer::singleShot(0, app, [&] {
        ASSERT_TRUE(warten_bis([] { return qobject_cast<TippDesTages*>(QApplication::activeModalWidget()); }));
        auto* t = qobject_cast<TippDesTages*>(QApplication::activeModalWidget());
        gezeigt = t->tipp_label()->text();
        t->start_box()->setChecked(false);
        taste(t, Qt::Key_Escape);
    });
    app->befehl_ausfuehren("tipp_des_tages");
    // With no stored counter the first tip appears, index 0, and the counter is saved as 1 for the
    // next time. Closing with Escape has to keep the cleared check box as well.
    EXPECT_EQ(gezeigt, TIPPS()[0]);
    const auto s = gespeichert();
    EXPECT_EQ(s.at("tipp_nr"), 1);
    EXPECT_EQ(s.at("tipps_beim_start"), false);
}
