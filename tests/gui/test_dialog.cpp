// The modal dialog base and the message boxes, driven while their nested loops run.
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/win95/rahmen.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include "fensterhilfe.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vardelo::gui;
using namespace fensterhilfe;
using namespace Qt::StringLiterals;

namespace {

// Counts the Show events of dialogs, to see that a dialog never appeared.
class ZeigeZaehler : public QObject {
public:
    // An event filter on the application object sees the events of all widgets, so dialogs created
    // later inside a call under test are counted without being registered. Qt drops the filter
    // when this object is destroyed.
    ZeigeZaehler() { qApp->installEventFilter(this); }
    int anzahl = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && qobject_cast<Dialog*>(o))
            ++anzahl;
        // Returning false passes the event on to its receiver, so counting does not change what
        // the dialogs do.
        return false;
    }
};

// A shown 900 × 600 window as master.
struct Haupt : FensterBasis {};

} // namespace

TEST_F(Haupt, EscapeGibtNullBeiFrageFalse)
{
    struct Fall {
        const char* name;
        // The openers return nothing, a bool or an optional string; packing each outcome into a
        // QVariant lets one loop compare them. For the boxes without an answer the fixed "nichts"
        // just shows that the call returned.
        std::function<QVariant()> oeffnen;
        QVariant soll;
    };
    const std::vector<Fall> faelle{
        {"info", [&] { info(&fenster, u"Hinweis"_s, u"Gespeichert."_s); return QVariant(u"nichts"_s); }, QVariant(u"nichts"_s)},
        {"warnung", [&] { warnung(&fenster, u"Achtung"_s, u"Vorsicht."_s); return QVariant(u"nichts"_s); }, QVariant(u"nichts"_s)},
        {"fehler", [&] { fehler(&fenster, u"Fehler"_s, u"Kaputt."_s); return QVariant(u"nichts"_s); }, QVariant(u"nichts"_s)},
        {"frage", [&] { return QVariant(frage(&fenster, u"Löschen"_s, u"Wirklich löschen?"_s)); }, QVariant(false)},
        {"eingabe", [&] {
             // A cancelled entry becomes an invalid QVariant, which differs from a QVariant
             // holding an empty string, so cancelling cannot pass for an empty input.
             auto r = eingabe(&fenster, u"Titel"_s, u"Neuer Titel:"_s, u"März"_s);
             return r ? QVariant(*r) : QVariant();
         }, QVariant()},
    };
    for (const Fall& f : faelle) {
        bool gesehen = false;
        // The callback has to be queued before the dialog is opened: f.oeffnen() blocks in the
        // dialog's nested loop and comes back after the callback has pressed Escape.
        danach([&] {
            Dialog* d = offener_dialog();
            // A failed ASSERT leaves just the lambda, not the test. gesehen then stays false, so
            // the check after the call fails as well.
            ASSERT_TRUE(d) << f.name;
            gesehen = d->isVisible();
            taste(d, Qt::Key_Escape);
        });
        EXPECT_EQ(f.oeffnen(), f.soll) << f.name;
        EXPECT_TRUE(gesehen) << f.name;
        // No modal widget may be left over, otherwise the main window would stay blocked and the
        // next case would start from a wrong state.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << f.name;
    }
}

TEST_F(Haupt, FrageMitNeinAlsStandardGibtBeiReturnFalse)
{
    struct Fall {
        bool ja_standard;
        bool soll;
    };
    // Return presses whichever button is the default: with ja_standard false that is "Nein" and
    // the answer is false, with true it is "Löschen" and the answer is true.
    for (const Fall& f : {Fall{false, false}, Fall{true, true}}) {
        danach([&] {
            Dialog* d = offener_dialog();
            ASSERT_TRUE(d);
            QPushButton* nein = knopf_mit_text(d, u"Nein"_s);
            QPushButton* ja = knopf_mit_text(d, u"Löschen"_s);
            ASSERT_TRUE(nein && ja);
            EXPECT_EQ(nein->isDefault(), !f.ja_standard);
            EXPECT_EQ(ja->isDefault(), f.ja_standard);
            taste(d, Qt::Key_Return);
        });
        EXPECT_EQ(frage(&fenster, u"Händler löschen"_s, u"Händler „Müller“ löschen?"_s, u"Löschen"_s,
                        u"Nein"_s, f.ja_standard),
                  f.soll);
    }
    // The buttons themselves.
    for (const auto& [knopf_text, soll] : {std::pair{u"Ja"_s, true}, std::pair{u"Nein"_s, false}}) {
        danach([&, knopf_text = knopf_text] { knopf_mit_text(offener_dialog(), knopf_text)->click(); });
        EXPECT_EQ(frage(&fenster, u"Frage"_s, u"Weiter?"_s), soll);
    }
    // The close request cancels: false.
    danach([&] { offener_dialog()->close(); });
    EXPECT_FALSE(frage(&fenster, u"Frage"_s, u"Weiter?"_s));
}

TEST_F(Haupt, EingabeUngetrimmtUndLeer)
{
    struct Fall {
        QString tippen;
        bool per_return;
        QString soll;
    };
    // The entry must hand back its text exactly as typed: surrounding blanks stay, a lone blank
    // stays, and an empty text confirmed with OK is a value of its own, not a cancel.
    for (const Fall& f : {Fall{u"  Müller & Söhne  "_s, true, u"  Müller & Söhne  "_s},
                          Fall{u""_s, false, u""_s}, Fall{u" "_s, true, u" "_s}}) {
        danach([&] {
            Dialog* d = offener_dialog();
            ASSERT_TRUE(d);
            auto* feld = d->findChild<QLineEdit*>();
            ASSERT_TRUE(feld);
            EXPECT_EQ(feld->text(), u"vorher"_s);
            EXPECT_EQ(feld->selectedText(), u"vorher"_s); // whole text selected
            EXPECT_TRUE(knopf_mit_text(d, u"OK"_s)->isDefault());
            feld->setText(f.tippen);
            if (f.per_return)
                taste(feld, Qt::Key_Return);
            else
                knopf_mit_text(d, u"OK"_s)->click();
        });
        const std::optional<QString> r = eingabe(&fenster, u"Eingabe"_s, u"Name:"_s, u"vorher"_s);
        ASSERT_TRUE(r.has_value()) << f.tippen.toStdString();
        EXPECT_EQ(*r, f.soll);
    }
    // Typing umlauts one key event at a time reaches the entry as well.
    danach([&] {
        auto* feld = offener_dialog()->findChild<QLineEdit*>();
        feld->clear();
        for (QChar c : u"Bär"_s) {
            // The key code is 0 and the character travels in the event's text, which is what
            // QLineEdit inserts. That way "ä" needs no key of its own.
            QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(feld, &e);
        }
        taste(feld, Qt::Key_Enter);
    });
    EXPECT_EQ(eingabe(&fenster, u"Eingabe"_s, u"Name:"_s), std::optional<QString>(u"Bär"_s));
    // "Abbrechen" gives null.
    danach([&] { knopf_mit_text(offener_dialog(), u"Abbrechen"_s)->click(); });
    EXPECT_EQ(eingabe(&fenster, u"Eingabe"_s, u"Name:"_s, u"x"_s), std::nullopt);
}

TEST_F(Haupt, PlatzierungZentriertEinDrittelNieUeberDemBesitzer)
{
    struct Fall {
        QSize inhalt;
        bool groesser;
    };
    // The first content fits into the 900 × 600 window. The second does not: centring something at
    // least 1200 wide would give (900 - 1200) / 2 = -150, left of the owner, so the owner's corner
    // is expected instead.
    for (const Fall& f : {Fall{{300, 150}, false}, Fall{{1200, 800}, true}}) {
        Dialog d(&fenster, u"Test"_s);
        auto* lay = new QVBoxLayout(d.inhalt);
        auto* platz = new QWidget(d.inhalt);
        platz->setFixedSize(f.inhalt);
        lay->addWidget(platz);
        QPoint pos;
        QSize groesse;
        danach([&] {
            // Position and size are read while the dialog is on screen; cancelling in the same
            // callback then lets zeigen return, and the checks follow.
            pos = d.pos();
            groesse = d.size();
            d.abbrechen();
        });
        EXPECT_FALSE(d.zeigen().isValid());
        // mapToGlobal gives the corner of the window's client area in screen coordinates, the
        // point from which the offsets below are counted.
        const QPoint ecke = fenster.mapToGlobal(QPoint(0, 0));
        if (f.groesser) {
            EXPECT_EQ(pos, ecke);
        } else {
            // Half of the free width lies to the left, but just a third of the free height above.
            // A dialog of 400 × 240 would sit at 250, 120 from the corner.
            EXPECT_EQ(pos.x(), ecke.x() + (900 - groesse.width()) / 2);
            EXPECT_EQ(pos.y(), ecke.y() + (600 - groesse.height()) / 3);
        }
        // ist_zerstoert reports the dialog's own state. The C++ object lives on the stack until
        // the end of the loop pass, so asking it here is still valid.
        EXPECT_TRUE(d.ist_zerstoert());
        EXPECT_FALSE(d.isVisible());
    }
}

TEST_F(Haupt, WaehrendDesSchliessensOeffnetKeinDialog)
{
    ZeigeZaehler zaehler;
    // The mark is a dynamic property on the main window. While it is set, a dialog below that
    // window returns its cancel value at once instead of entering a loop, so no callback is queued
    // here.
    fenster.setProperty(SCHLIESST_MARKE, true);
    EXPECT_FALSE(frage(&fenster, u"Frage"_s, u"Weiter?"_s));
    info(&fenster, u"Hinweis"_s, u"Text"_s);
    EXPECT_EQ(eingabe(&fenster, u"Eingabe"_s, u"Name:"_s, u"x"_s), std::nullopt);
    // Also a dialog opened from a dialog below the main window.
    QWidget kind(&fenster, Qt::Dialog);
    // The mark sits on fenster, not on kind, so the dialog has to find it further up its chain of
    // parents.
    Dialog d(&kind, u"Test"_s);
    // The preset 42 must not come back: a dialog that was refused yields null even if it already
    // had a result.
    d.result = 42;
    EXPECT_FALSE(d.zeigen().isValid());
    EXPECT_FALSE(d.wurde_gezeigt());
    EXPECT_EQ(zaehler.anzahl, 0);
    // Setting an invalid QVariant removes a dynamic property, which lifts the mark again.
    fenster.setProperty(SCHLIESST_MARKE, QVariant());
}

TEST_F(Haupt, SchliessenWaehrendDesWartensGibtDasBisherigeErgebnis)
{
    // The shutdown marks the main window and closes the open dialogs: a waiting zeigen returns
    // what the dialog had, a later one returns null at once.
    Dialog d(&fenster, u"Test"_s);
    d.result = u"gewählt"_s;
    // This start value differs from false, so the later comparison also proves that frage returned
    // at all.
    QVariant spaeter = u"unberührt"_s;
    danach([&] {
        fenster.setProperty(SCHLIESST_MARKE, true);
        // findChildren goes through all descendants and also finds dialogs that are not showing,
        // hence the test for visibility before closing.
        for (Dialog* offen : fenster.findChildren<Dialog*>())
            if (offen->isVisible())
                offen->close();
        spaeter = frage(&fenster, u"Frage"_s, u"Noch da?"_s);
    });
    EXPECT_FALSE(d.zeigen().isValid()); // close request = abbrechen: null
    EXPECT_EQ(spaeter, QVariant(false));
    fenster.setProperty(SCHLIESST_MARKE, QVariant());

    // Destroyed while waiting: the result it had at that moment.
    auto* weg = new Dialog(&fenster, u"Weg"_s);
    // The dialog is on the heap because the callback deletes it while zeigen is still waiting.
    // zeigen must deliver the 7 without the object, and nothing may use weg after that call.
    weg->result = 7;
    danach([weg] { delete weg; });
    EXPECT_EQ(weg->zeigen(), QVariant(7));
}

TEST_F(Haupt, VerschachtelteDialogeGebenDieModalitaetZurueck)
{
    Dialog aussen(&fenster, u"Außen"_s);
    (new QVBoxLayout(aussen.inhalt))->addWidget(new QLabel(u"Händler"_s, aussen.inhalt));
    QWidget* innen_modal = nullptr;
    QWidget* danach_modal = nullptr;
    bool aussen_aktiv_danach = false;
    // Starting with true makes sure that the false checked at the end comes from the inner box.
    bool antwort = true;
    danach([&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &aussen);
        // The same order holds one level deeper: the inner callback is queued first, because frage
        // blocks the outer callback until the box is closed.
        danach([&] {
            innen_modal = QApplication::activeModalWidget();
            EXPECT_NE(innen_modal, &aussen);
            EXPECT_EQ(innen_modal->parentWidget(), &aussen); // opened from the dialog
            taste(innen_modal, Qt::Key_Escape);
        });
        antwort = frage(&aussen, u"Innen"_s, u"Weiter?"_s);
        danach_modal = QApplication::activeModalWidget();
        // Activation is delivered by the window system a moment later.
        for (int i = 0; i < 100 && !aussen.isActiveWindow(); ++i)
            QTest::qWait(10);
        aussen_aktiv_danach = aussen.isActiveWindow();
        aussen.result = u"fertig"_s;
        // destroy ends the waiting zeigen with the result set just before, whereas a close request
        // would turn it into null.
        aussen.destroy();
    });
    EXPECT_EQ(aussen.zeigen(), QVariant(u"fertig"_s));
    EXPECT_FALSE(antwort);
    ASSERT_NE(innen_modal, nullptr);
    EXPECT_EQ(danach_modal, &aussen);
    EXPECT_TRUE(aussen_aktiv_danach);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Haupt, KlassischeTitelleisteUndAltF4SchliesstNurDasInnerste)
{
    // The switch is global and is set before the windows are built. It is set back at the end
    // because later tests in the same process would otherwise get the classic frame too.
    KLASSISCH = true;
    QWidget haupt;
    int beendet = 0;
    // The callback stands in for the program's shutdown and counts its calls: none may come from
    // the dialogs, exactly one from Alt+F4 in the main window.
    Hauptrahmen rahmen(&haupt, u"Vardelo"_s, {}, [&] { ++beendet; }, true, 300, 200);
    rahmen.geometrie_setzen(u"800x500+10+10"_s);
    haupt.show();
    QApplication::processEvents();

    Dialog aussen(&haupt, u"Händler"_s);
    EXPECT_TRUE(aussen.windowFlags() & Qt::FramelessWindowHint);
    ASSERT_TRUE(aussen.titelleiste);
    EXPECT_EQ(aussen.titelleiste->titel(), u"Händler"_s);
    EXPECT_TRUE(aussen.titelleiste->knopf_schliessen);
    EXPECT_FALSE(aussen.titelleiste->knopf_min);
    EXPECT_FALSE(aussen.titelleiste->knopf_max);
    aussen.set_titel(u"Händler verwalten"_s);
    EXPECT_EQ(aussen.titelleiste->titel(), u"Händler verwalten"_s);

    bool antwort = true;
    bool aussen_offen_danach = false;
    danach([&] {
        danach([&] {
            // Alt+F4 in the question box over the dialog closes only the question box.
            taste(QApplication::activeModalWidget(), Qt::Key_F4, Qt::AltModifier);
        });
        antwort = frage(&aussen, u"Frage"_s, u"Weiter?"_s);
        aussen_offen_danach = aussen.isVisible();
        // Then the close button of the dialog's title bar cancels the dialog.
        aussen.result = 1;
        // The result is 1 at this moment, yet zeigen must return null, so the title bar's button
        // counts as a cancel and not as a confirmation.
        aussen.titelleiste->knopf_schliessen->click();
    });
    EXPECT_FALSE(aussen.zeigen().isValid());
    EXPECT_FALSE(antwort);
    EXPECT_TRUE(aussen_offen_danach);
    EXPECT_EQ(beendet, 0);

    // With nothing open Alt+F4 in the main window calls the shutdown.
    taste(rahmen.inhalt, Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(beendet, 1);
    KLASSISCH = false;
}

TEST_F(Haupt, KnopfleisteUndMeldungsAufbau)
{
    Dialog d(&fenster, u"Test"_s);
    int gedrueckt = -1;
    // The last argument is the index of the default button; 1 makes "Abbrechen" the default,
    // although "OK" comes first.
    QFrame* leiste = d.knopfleiste({{u"OK"_s, [&] { gedrueckt = 0; }}, {u"Abbrechen"_s, [&] { gedrueckt = 1; }}}, 1);
    const auto knoepfe = leiste->findChildren<QPushButton*>();
    ASSERT_EQ(knoepfe.size(), 2);
    EXPECT_FALSE(knoepfe[0]->isDefault());
    EXPECT_TRUE(knoepfe[1]->isDefault());
    EXPECT_EQ(knoepfe[0]->minimumWidth(), knoepfe[1]->minimumWidth());
    knoepfe[1]->click();
    EXPECT_EQ(gedrueckt, 1);

    // A message box shows the 32-pixel icon and wraps its text at 420 pixels.
    danach([&] {
        Dialog* box = offener_dialog();
        ASSERT_TRUE(box);
        int icons = 0;
        for (auto* l : box->findChildren<QLabel*>()) {
            if (!l->pixmap().isNull() && l->pixmap().size() == QSize(32, 32))
                ++icons;
            if (l->text().startsWith(u"Sehr"_s)) {
                EXPECT_LE(l->width(), 420);
            }
        }
        EXPECT_EQ(icons, 1);
        taste(box, Qt::Key_Return);
    });
    // Forty repetitions make 680 characters, far too many for one line of 420 pixels, so the
    // label's width shows whether the text wraps.
    info(&fenster, u"Hinweis"_s, u"Sehr langer Text "_s.repeated(40));
}

// ---- Column widths of the dialogs' tables ---------------------------------------------------------

#include "vardelo/gui/dialogs/listen_ansicht.hpp"

#include <QHeaderView>
#include <QStandardItemModel>

TEST(ListenBreiten, GezogeneBreiteGemerktUndBeimNaechstenMalWiederhergestellt)
{
    vardelo::Einstellungen einstellungen = vardelo::Einstellungen::object();
    breiten_speicher(&einstellungen);
    QStandardItemModel modell(3, 3);
    modell.setHorizontalHeaderLabels({u"Datei"_s, u"Anzahl"_s, u"Summe"_s});
    // Both blocks and the loop build a fresh window and table under the same key, so a later table
    // can know an earlier width just through the settings.
    const auto zeigen = [&](QWidget& fenster) {
        auto* spalte = new QVBoxLayout(&fenster);
        const ListenTabelle t = listen_tabelle(&fenster, &modell, {200, 60, 90}, {0}, 5, "spalten_probe");
        spalte->addWidget(t.rahmen);
        fenster.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&fenster));
        return t.ansicht;
    };
    {
        QWidget fenster;
        ListenAnsicht* ansicht = zeigen(fenster);
        // A wider window widens the flexible column: that is no choice of the user's.
        fenster.resize(fenster.width() + 150, fenster.height());
        QApplication::processEvents();
        EXPECT_FALSE(einstellungen.contains("spalten_probe"));
        // The user drags the right border of "Anzahl" 40 pixels to the right.
        QHeaderView* kopf = ansicht->header();
        // This is the last pixel column of section 1, where the header lets its border be grabbed.
        const int rand = kopf->sectionViewportPosition(1) + kopf->sectionSize(1) - 1;
        const int y = kopf->height() / 2;
        QTest::mousePress(kopf->viewport(), Qt::LeftButton, {}, QPoint(rand, y));
        QTest::mouseMove(kopf->viewport(), QPoint(rand + 20, y));
        QTest::mouseMove(kopf->viewport(), QPoint(rand + 40, y));
        QTest::mouseRelease(kopf->viewport(), Qt::LeftButton, {}, QPoint(rand + 40, y));
        ASSERT_TRUE(einstellungen.contains("spalten_probe")) << einstellungen.dump();
        // The list is indexed by column: 60 pixels by default plus the 40 dragged make 100.
        EXPECT_EQ(einstellungen["spalten_probe"][1].get<int>(), 100);
    }
    {
        QWidget fenster;
        ListenAnsicht* ansicht = zeigen(fenster);
        EXPECT_EQ(ansicht->header()->sectionSize(1), 100);
        EXPECT_EQ(ansicht->header()->sectionSize(2), 90);
    }
    // A list of another length (a column added since) or odd values: the defaults.
    for (const char* gespeichert : {"[100, 100]", "[100, \"x\", 90]", "[100, 5, 90]", "{}"}) {
        einstellungen["spalten_probe"] = vardelo::Einstellungen::parse(gespeichert);
        QWidget fenster;
        ListenAnsicht* ansicht = zeigen(fenster);
        EXPECT_EQ(ansicht->header()->sectionSize(1), 60) << gespeichert;
    }
    // The store was given a pointer to the local settings, so it is detached before they go out of
    // scope.
    breiten_speicher(nullptr);
}

TEST(Zusammenhalten, ZahlUndEinheitBleibenAufEinerZeile)
{
    const struct {
        const char* text;
        const char* erwartet;
    } faelle[] = {
        {"nur 80 % auszahlen", "nur 80\u00a0% auszahlen"},
        {"Summe 1.250,00 € und -3,50 €", "Summe 1.250,00\u00a0€ und -3,50\u00a0€"},
        // Only after a number: a free-standing sign or a word keeps its space.
        {"Standard-Auszahlung in % und €", "Standard-Auszahlung in % und €"},
        {"Zeile 12\n% am Anfang", "Zeile 12\n% am Anfang"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(zusammenhalten(QString::fromUtf8(f.text)), QString::fromUtf8(f.erwartet)) << f.text;
}

TEST_F(Haupt, KurzanleitungsartigeZeilenWerdenNichtNeuUmbrochen)
{
    // A text that breaks its own lines keeps them (up to 560 pixels); a long paragraph wraps at 420.
    const QString zeilen = u"1.  Händler anlegen (Strg+H): Name, Standard-Auszahlung in % und die Kennungen –\n"
                           u"     bei freenet die Unterhändlernummer, bei Vodafone die VO-Nr. oder die Regel"_s;
    const QString absatz = QString(u"Ein langer Absatz ohne eigene Zeilenumbrüche, "_s).repeated(8);
    for (const auto& [text, umbrochen] : {std::pair{zeilen, false}, std::pair{absatz, true}}) {
        int zeilen_gezeigt = 0;
        danach([&] {
            Dialog* d = offener_dialog();
            ASSERT_NE(d, nullptr);
            for (QLabel* l : d->findChildren<QLabel*>())
                if (l->text().startsWith(text.left(10))) {
                    // Height at the current width divided by the line spacing gives the number of
                    // lines: 32 pixels at a spacing of 16 would be 2. It is measured before
                    // abbrechen, while the label has its laid-out width.
                    const int hoehe = l->heightForWidth(l->width());
                    zeilen_gezeigt = hoehe / QFontMetrics(l->font()).lineSpacing();
                }
            d->abbrechen();
        });
        info(&fenster, u"Kurzanleitung"_s, text);
        if (umbrochen)
            EXPECT_GT(zeilen_gezeigt, 2);
        else
            EXPECT_EQ(zeilen_gezeigt, 2);
    }
}
