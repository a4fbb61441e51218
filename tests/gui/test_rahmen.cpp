// The self-drawn frame: glyphs, size grip, geometry rules, resizing, maximise and Alt+F4.
#include "vardelo/gui/win95/geometrie.hpp"
#include "vardelo/gui/win95/rahmen.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace vardelo::gui;
using namespace Qt::StringLiterals;

namespace {

// Sends a mouse event straight to the widget. sendEvent() delivers it before returning, so the
// effect can be checked on the next line, and the real pointer plays no part. Local and global
// position are given separately and have to fit together.
void maus(QWidget* w, QEvent::Type typ, QPoint lokal, QPoint global, Qt::MouseButtons gedrueckt)
{
    // In Qt a move event has no causing button; which buttons are held is told by `gedrueckt`
    // alone.
    const Qt::MouseButton knopf = typ == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(typ, lokal, global, knopf, gedrueckt, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Drags with the left button from `lokal` (global `start`) by `delta`.
void ziehen(QWidget* w, QPoint lokal, QPoint start, QPoint delta)
{
    maus(w, QEvent::MouseButtonPress, lokal, start, Qt::LeftButton);
    // The whole distance comes in a single move, so a minimum size is overshot in one jump and not
    // approached step by step.
    maus(w, QEvent::MouseMove, lokal + delta, start + delta, Qt::LeftButton);
    // At the release the button is no longer held, so the set of pressed buttons is empty,
    // although the event still names the left one as its cause.
    maus(w, QEvent::MouseButtonRelease, lokal + delta, start + delta, Qt::NoButton);
}

// Joins pos(), which includes a window frame if there is one, with the size of the inner area. For
// a frameless window this is the same as geometry().
QRect geometrie(const QWidget& w)
{
    return {w.pos(), w.size()};
}

} // namespace

// Compares the glyphs pixel by pixel with drawings in text form: "k" is opaque black and "." fully
// transparent.
TEST(Glyphen, StimmenMitIhrerTabelleUeberein)
{
    const std::map<QString, std::vector<const char*>> tabelle{
        {u"min"_s, {"........", "........", "........", "........", "........", "........", "kkkkkk..", "kkkkkk.."}},
        {u"max"_s, {"kkkkkkkkk", "kkkkkkkkk", "k.......k", "k.......k", "k.......k", "k.......k", "k.......k", "kkkkkkkkk"}},
        {u"restore"_s, {"..kkkkkk", "..kkkkkk", "..k....k", "kkkkkk.k", "kkkkkk.k", "k....kkk", "k....k..", "kkkkkk.."}},
        {u"close"_s, {"kk....kk", ".kk..kk.", "..kkkk..", "...kk...", "..kkkk..", ".kk..kk.", "kk....kk"}},
    };
    // The sizes differ between the glyphs: the maximise box is nine pixels wide and the cross just
    // seven rows high.
    const std::map<QString, QSize> groessen{
        {u"min"_s, {8, 8}}, {u"max"_s, {9, 8}}, {u"restore"_s, {8, 8}}, {u"close"_s, {8, 7}}};
    // A glyph added without a drawing here makes the count fail.
    ASSERT_EQ(GLYPHEN().size(), 4u);
    for (const auto& [name, zeilen] : tabelle) {
        const QImage bild = glyph(GLYPHEN().at(name));
        // The size has to be right before the pixels are compared, because the image's width and
        // height serve as indexes into the rows of text.
        ASSERT_EQ(bild.size(), groessen.at(name)) << name.toStdString();
        for (int y = 0; y < bild.height(); ++y)
            for (int x = 0; x < bild.width(); ++x)
                EXPECT_EQ(bild.pixel(x, y), zeilen[y][x] == 'k' ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0))
                    << name.toStdString() << " " << x << "," << y;
    }
}

// Computes the hatching from a formula of its own for two sizes and compares it with the drawn
// grip.
TEST(Glyphen, GriffIstDieDiagonaleSchraffur)
{
    // 7 is not a multiple of the pattern's period of 4, so this size shows that the lines are
    // counted from the diagonal and not from the image's top left corner.
    for (int n : {12, 7}) {
        const QImage bild = griff_bild(n);
        ASSERT_EQ(bild.size(), QSize(n, n));
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                // The distance from the diagonal that runs from bottom left to top right. Negative
                // values lie above it and stay clear; from there on the pattern repeats every four
                // pixels: one light, two dark, one clear. For n = 12 the pixel (11, 1) gives 12 -
                // 11 = 1, which is dark.
                const int d = x + y - (n - 1);
                QRgb soll = qRgba(0, 0, 0, 0);
                if (d >= 0 && d % 4 == 0)
                    soll = qRgba(255, 255, 255, 255);
                else if (d >= 0 && (d % 4 == 1 || d % 4 == 2))
                    soll = qRgba(128, 128, 128, 255);
                EXPECT_EQ(bild.pixel(x, y), soll) << n << ": " << x << "," << y;
            }
        }
    }
    // Spot checks of the 12-pixel grip: corner light, then two dark, then clear.
    const QImage g = griff_bild();
    // Down the right column the distance runs from 0 to 3, one full period. (10, 0) lies one pixel
    // before the diagonal and (0, 11) at its other end.
    EXPECT_EQ(g.pixel(11, 0), HILITE.rgba());
    EXPECT_EQ(g.pixel(11, 1), SHADOW.rgba());
    EXPECT_EQ(g.pixel(11, 2), SHADOW.rgba());
    EXPECT_EQ(qAlpha(g.pixel(11, 3)), 0);
    EXPECT_EQ(qAlpha(g.pixel(10, 0)), 0);
    EXPECT_EQ(g.pixel(0, 11), HILITE.rgba());
}

// Checks the text form of a window geometry, width x height + x + y, in both directions. A
// negative coordinate keeps its plus sign, so -8 is written as "+-8".
TEST(Geometrie, TextHinUndZurueck)
{
    EXPECT_EQ(geometrie_text(QRect(360, 160, 1200, 720)), u"1200x720+360+160"_s);
    EXPECT_EQ(geometrie_text(QRect(-8, -8, 1936, 1056)), u"1936x1056+-8+-8"_s);
    EXPECT_EQ(geometrie_lesen(u"1200x720+360+160"_s), QRect(360, 160, 1200, 720));
    EXPECT_EQ(geometrie_lesen(u"1936x1056+-8+-8"_s), QRect(-8, -8, 1936, 1056));
    // Reading is strict: a missing coordinate, letters in place of numbers and a surplus number
    // all give no result. A size without a position is refused here too; the start geometry below
    // does accept it.
    for (const QString& falsch : {u""_s, u"1200x720"_s, u"axb+1+2"_s, u"1200x720+1"_s, u"12x7+1+2+3"_s})
        EXPECT_FALSE(geometrie_lesen(falsch)) << falsch.toStdString();
}

// Goes through the choice of the first window geometry, from a stored text, if there is one, and
// the work area of the screen.
TEST(Geometrie, AnfangsGeometrie)
{
    struct Fall {
        std::optional<QString> gespeichert;
        QRect arbeitsbereich;
        QString soll;
    };
    // Without a stored text the window is 1200x720, limited to the work area and centred: (1920 -
    // 1200) / 2 = 360 and (1040 - 720) / 2 = 160. On 1024x728 the width shrinks to 1024 and y
    // becomes (728 - 720) / 2 = 4. The work area's own origin is added, so the second monitor
    // gives 1920 + 40 = 1960 and 40 + 132 = 172.
    const std::vector<Fall> faelle{
        {std::nullopt, {0, 0, 1920, 1040}, u"1200x720+360+160"_s},
        {std::nullopt, {0, 0, 1024, 728}, u"1024x720+0+4"_s},
        {u"800x600"_s, {0, 0, 1920, 1040}, u"800x600+560+220"_s},
        {u"1000x700+10+20"_s, {0, 0, 1920, 1040}, u"1000x700+10+20"_s},   // taken unchanged
        {u"3000x2000+5+5"_s, {0, 0, 1024, 728}, u"3000x2000+5+5"_s},      // also when larger
        {u"breitxhoch"_s, {0, 0, 1920, 1040}, u"1200x720+360+160"_s},      // unreadable size
        {u"unsinn"_s, {0, 0, 1920, 1040}, u"1200x720+360+160"_s},
        {u"800x600+a+b"_s, {0, 0, 1920, 1040}, u"800x600+560+220"_s},      // unreadable position
        {std::nullopt, {1920, 40, 1280, 984}, u"1200x720+1960+172"_s},     // second monitor, taskbar on top
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(geometrie_text(anfangs_geometrie(f.gespeichert, f.arbeitsbereich)), f.soll)
            << f.gespeichert.value_or(u"-"_s).toStdString();
}

// Fixes which points of a 100x80 area count as border. The zone is five pixels deep on all sides,
// and the cases sit on both sides of its limits.
TEST(Geometrie, RandZonen)
{
    const QSize g(100, 80);
    struct Fall {
        QPoint p;
        const char* rand;
    };
    // At the near sides 0 to 4 belong to the border and 5 does not; at the far sides it begins at
    // 95 and 75, that is size minus 5. Where two zones meet, the letters are joined, the vertical
    // one first.
    for (const Fall& f : std::vector<Fall>{{{50, 40}, ""},   {{50, 0}, "n"},    {{50, 4}, "n"},
                                           {{50, 5}, ""},    {{50, 75}, "s"},   {{50, 74}, ""},
                                           {{0, 40}, "w"},   {{95, 40}, "e"},   {{94, 40}, ""},
                                           {{1, 1}, "nw"},   {{99, 0}, "ne"},   {{2, 79}, "sw"},
                                           {{99, 79}, "se"}})
        EXPECT_EQ(welcher_rand(f.p, g), QString::fromUtf8(f.rand)) << f.p.x() << "," << f.p.y();
}

// Dragging one edge must leave the opposite one where it is, even when the minimum size stops the
// movement. For west and north this means that the position has to be derived from the limited
// size.
TEST(Geometrie, RandZiehenHaeltDasMinimumUndDieGegenkante)
{
    const QRect start(100, 100, 1000, 600);
    const QSize minimum(900, 520);
    // West beyond the minimum: width 900, right edge stays at 1100.
    QRect g = rand_geometrie(u"w"_s, start, {300, 17}, minimum);
    EXPECT_EQ(g, QRect(200, 100, 900, 600));
    // Position plus width is used on purpose here: QRect::right() is one less, 1099 instead of
    // 1100.
    EXPECT_EQ(g.x() + g.width(), start.x() + start.width());
    EXPECT_EQ(rand_geometrie(u"w"_s, start, {-50, 0}, minimum), QRect(50, 100, 1050, 600));
    // A height of 600 - 200 = 400 is below the minimum of 520. The bottom edge stays at 700, so
    // the top ends up at 700 - 520 = 180 and not at 300.
    EXPECT_EQ(rand_geometrie(u"n"_s, start, {0, 200}, minimum), QRect(100, 180, 1000, 520));
    EXPECT_EQ(rand_geometrie(u"e"_s, start, {-500, 0}, minimum), QRect(100, 100, 900, 600));
    EXPECT_EQ(rand_geometrie(u"s"_s, start, {0, 30}, minimum), QRect(100, 100, 1000, 630));
    EXPECT_EQ(rand_geometrie(u"se"_s, start, {20, 30}, minimum), QRect(100, 100, 1020, 630));
    EXPECT_EQ(rand_geometrie(u"nw"_s, start, {-10, -10}, minimum), QRect(90, 90, 1010, 610));
    // An empty edge name, as welcher_rand gives it for the inner area, changes nothing.
    EXPECT_EQ(rand_geometrie(u""_s, start, {20, 30}, minimum), start);
}

// Checks the bookkeeping for maximising without a window. The normal geometry is remembered at the
// first call and handed back on restoring; calls that do not fit the current state return no
// geometry.
TEST(Geometrie, MaximierenUndWiederherstellen)
{
    Maximierung m;
    const QRect normal(50, 70, 500, 400);
    const QRect voll(0, 0, 1920, 1040);
    EXPECT_EQ(m.wiederherstellen(), std::nullopt); // not maximised: nothing
    EXPECT_EQ(m.normale_geometrie(normal), normal);
    EXPECT_EQ(m.maximieren(normal, voll), voll);
    EXPECT_TRUE(m.maximiert);
    EXPECT_EQ(m.maximieren(voll, voll), std::nullopt); // already maximised: the normal one stays
    // While maximised, the remembered geometry is returned and the argument is ignored.
    EXPECT_EQ(m.normale_geometrie(voll), normal);
    EXPECT_EQ(m.wiederherstellen(), normal);
    EXPECT_FALSE(m.maximiert);
    // After restoring, the argument counts again and the remembered geometry is no longer used.
    EXPECT_EQ(m.normale_geometrie(QRect(1, 2, 3, 4)), QRect(1, 2, 3, 4));
}

// The position is the owner's corner plus half of the spare width and a third of the spare height.
// Without spare room the offset is zero, and a negative result is raised to zero.
TEST(Geometrie, DialogPosition)
{
    // Centred horizontally, one third down.
    EXPECT_EQ(dialog_position(QRect(100, 50, 900, 600), QSize(300, 150)), QPoint(100 + 300, 50 + 150));
    // Odd remainders are cut off: 601 / 2 gives 300 and 452 / 3 gives 150.
    EXPECT_EQ(dialog_position(QRect(100, 50, 901, 602), QSize(300, 150)), QPoint(100 + 300, 50 + 150));
    // Larger than the owner: at the owner's corner.
    EXPECT_EQ(dialog_position(QRect(100, 50, 300, 200), QSize(500, 400)), QPoint(100, 50));
    // Never at negative screen coordinates.
    EXPECT_EQ(dialog_position(QRect(-300, -100, 300, 200), QSize(500, 400)), QPoint(0, 0));
    // The limit applies to the result, not to the owner's corner: -300 + 400 = 100 and -100 + 166
    // = 66 are both valid, although the owner starts outside the screen.
    EXPECT_EQ(dialog_position(QRect(-300, -100, 900, 600), QSize(100, 100)), QPoint(100, 66));
}

// The same edge rules as above, now through real widgets: press, move and release on the frame
// must end up in the window's geometry.
TEST(Hauptrahmen, WestkanteStopptAmMinimumRechteKanteBleibt)
{
    QWidget fenster;
    Hauptrahmen rahmen(&fenster, u"Vardelo"_s, {}, [] {});
    rahmen.geometrie_setzen(u"1000x600+100+100"_s);
    fenster.show();
    QApplication::processEvents();
    // Everything below calculates from this start, so the test stops here if the window system
    // gave the window another place or size.
    ASSERT_EQ(geometrie(fenster), QRect(100, 100, 1000, 600));
    // The frame was created without a minimum of its own, so this is the default one.
    EXPECT_EQ(fenster.minimumSize(), QSize(900, 520));

    // Press on the west border of the outer frame and drag 300 pixels to the right.
    const QPoint lokal(1, 300);
    // Local (1, 300) lies in the west zone and matches global (101, 400) for a window at (100,
    // 100). The width would fall to 700, is held at 900, and x becomes 1100 - 900 = 200.
    ziehen(rahmen.aussen, lokal, QPoint(101, 400), QPoint(300, 0));
    EXPECT_EQ(geometrie(fenster), QRect(200, 100, 900, 600));

    // The grip drags the south-east corner wherever it is pressed.
    QWidget* griff = rahmen.griff(rahmen.inhalt);
    ASSERT_TRUE(griff);
    // The press is three pixels inside the grip and not on the window's border, yet the corner
    // follows by the full distance: 900 + 40 and 600 + 25. The top left corner stays.
    ziehen(griff, QPoint(3, 3), QPoint(1095, 695), QPoint(40, 25));
    EXPECT_EQ(geometrie(fenster), QRect(200, 100, 940, 625));
    EXPECT_EQ(griff->cursor().shape(), Qt::SizeFDiagCursor);

    // Cursor over the border follows the edge.
    maus(rahmen.aussen, QEvent::MouseMove, QPoint(1, 300), QPoint(201, 400), Qt::NoButton);
    EXPECT_EQ(rahmen.aussen->cursor().shape(), Qt::SizeHorCursor);
    maus(rahmen.aussen, QEvent::MouseMove, QPoint(939, 624), QPoint(1139, 724), Qt::NoButton);
    EXPECT_EQ(rahmen.aussen->cursor().shape(), Qt::SizeFDiagCursor);
}

// A maximised window must ignore all dragging and still find its way back to the geometry it had
// before.
TEST(Hauptrahmen, MaximiertBewegtSichNichts)
{
    QWidget fenster;
    // The smaller minimum of 300x200 is needed because the window below is 500x400, less than the
    // default minimum.
    Hauptrahmen rahmen(&fenster, u"Vardelo"_s, {}, [] {}, true, 300, 200);
    rahmen.geometrie_setzen(u"500x400+20+30"_s);
    fenster.show();
    QApplication::processEvents();
    ASSERT_TRUE(rahmen.titelleiste);

    // Not maximised: dragging the title bar moves the window, only its position.
    ziehen(rahmen.titelleiste, QPoint(50, 5), QPoint(74, 39), QPoint(30, 40));
    EXPECT_EQ(geometrie(fenster), QRect(50, 70, 500, 400));

    rahmen.maximieren();
    EXPECT_TRUE(rahmen.maximiert());
    // The work area is asked from the frame itself, so the test does not depend on the size of the
    // screen.
    const QRect voll = rahmen.arbeitsbereich();
    EXPECT_EQ(geometrie(fenster), voll);
    EXPECT_EQ(rahmen.titelleiste->knopf_max->bild(), glyph(GLYPHEN().at(u"restore"_s)));
    // The remembered geometry is the one after the drag, at (50, 70), and not the one set at the
    // start.
    EXPECT_EQ(rahmen.normale_geometrie(), u"500x400+50+70"_s);

    // Tries the title bar, the west edge and the south-east corner in turn, then hovers over the
    // border. None may move the window, and the cursor must stay an arrow, since a resize cursor
    // would promise something that does not work.
    ziehen(rahmen.titelleiste, QPoint(50, 5), QPoint(54, 9), QPoint(30, 40));
    ziehen(rahmen.aussen, QPoint(1, 100), QPoint(1, 100), QPoint(60, 0));
    // bottomRight() is the last pixel inside the rectangle, which matches the local point at width
    // - 1 and height - 1.
    ziehen(rahmen.aussen, QPoint(voll.width() - 1, voll.height() - 1), voll.bottomRight(), QPoint(-80, -50));
    maus(rahmen.aussen, QEvent::MouseMove, QPoint(1, 100), QPoint(1, 100), Qt::NoButton);
    EXPECT_EQ(geometrie(fenster), voll);
    EXPECT_EQ(rahmen.aussen->cursor().shape(), Qt::ArrowCursor);

    // A double-click on the bar restores.
    QMouseEvent doppel(QEvent::MouseButtonDblClick, QPointF(50, 5), QPointF(54, 9), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    // The bar's button has to follow the state as well, so its picture is compared again after
    // restoring.
    QApplication::sendEvent(rahmen.titelleiste, &doppel);
    EXPECT_FALSE(rahmen.maximiert());
    EXPECT_EQ(geometrie(fenster), QRect(50, 70, 500, 400));
    EXPECT_EQ(rahmen.titelleiste->knopf_max->bild(), glyph(GLYPHEN().at(u"max"_s)));
    rahmen.wiederherstellen(); // not maximised: nothing
    EXPECT_EQ(geometrie(fenster), QRect(50, 70, 500, 400));
}

// A window stored as maximised first appears in its normal geometry and is maximised some time
// after show(). Right after show() the state must therefore still be false.
TEST(Hauptrahmen, GespeichertMaximiertWirdSpaeterMaximiert)
{
    QWidget fenster;
    Hauptrahmen rahmen(&fenster, u"Vardelo"_s, {}, [] {}, true, 300, 200);
    rahmen.geometrie_setzen(u"500x400+20+30"_s, true);
    fenster.show();
    EXPECT_FALSE(rahmen.maximiert());
    // Waits up to 100 times 20 ms, two seconds in all, and stops as soon as the state changes.
    // qWait() keeps the event loop running, without which the delayed step would not happen.
    for (int i = 0; i < 100 && !rahmen.maximiert(); ++i)
        QTest::qWait(20);
    EXPECT_TRUE(rahmen.maximiert());
    EXPECT_EQ(rahmen.normale_geometrie(), u"500x400+20+30"_s);
}

// The window gets its system frame for the time it is minimised and loses it again on return. The
// maximised state and the remembered normal geometry have to survive both changes.
TEST(Hauptrahmen, MinimiertUndZurueckBleibtMaximiertUndRahmenlos)
{
    QWidget fenster;
    Hauptrahmen rahmen(&fenster, u"Vardelo"_s, {}, [] {}, true, 300, 200);
    rahmen.geometrie_setzen(u"500x400+20+30"_s);
    fenster.show();
    QApplication::processEvents();
    rahmen.maximieren();
    const QRect voll = geometrie(fenster);

    rahmen.minimieren();
    EXPECT_FALSE(fenster.windowFlags() & Qt::FramelessWindowHint); // minimised with its frame
    EXPECT_TRUE(fenster.windowState() & Qt::WindowMinimized);
    // Minimising does not count as restoring: the frame still regards the window as maximised.
    EXPECT_TRUE(rahmen.maximiert());

    fenster.showNormal(); // as from the taskbar
    // The frameless flag comes back some time after the window is shown, so it is polled for up to
    // a second.
    for (int i = 0; i < 100 && !(fenster.windowFlags() & Qt::FramelessWindowHint); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(fenster.windowFlags() & Qt::FramelessWindowHint);
    // Qt hides a window when its flags are changed, so it has to be shown again afterwards; this
    // check would notice if that were left out.
    EXPECT_TRUE(fenster.isVisible());
    EXPECT_TRUE(rahmen.maximiert());
    EXPECT_EQ(geometrie(fenster), voll);
    EXPECT_EQ(rahmen.normale_geometrie(), u"500x400+20+30"_s);
}

// With the self-drawn frame switched off, the system's frame is in charge: there is no title bar
// and no grip, and the content is the outer widget itself.
TEST(Hauptrahmen, SystemModus)
{
    QWidget fenster;
    Hauptrahmen rahmen(&fenster, u"Vardelo"_s, {}, [] {}, false);
    EXPECT_EQ(rahmen.griff(&fenster), nullptr);
    EXPECT_EQ(rahmen.titelleiste, nullptr);
    EXPECT_EQ(rahmen.inhalt, rahmen.aussen);
    EXPECT_FALSE(fenster.windowFlags() & Qt::FramelessWindowHint);
    // Asks for a maximised start without a stored geometry. The wait gives a delayed step, like
    // the one in the test above, the time to show itself; here it must not come.
    rahmen.geometrie_setzen(std::nullopt, true);
    QTest::qWait(200);
    EXPECT_FALSE(rahmen.maximiert());
    rahmen.maximieren();
    // Even the direct call leaves this state unset, because in this mode the frame does not do the
    // maximising.
    EXPECT_FALSE(rahmen.maximiert());
}

// The frame does not close the window by itself but calls the function passed in, which just
// counts here. Alt+F4 and the close button must both arrive there.
TEST(Hauptrahmen, TitelUndAltF4OhneOffeneFenster)
{
    QWidget fenster;
    int geschlossen = 0;
    Hauptrahmen rahmen(&fenster, u"Vardelo"_s, {}, [&] { ++geschlossen; }, true, 300, 200);
    EXPECT_TRUE(fenster.windowFlags() & Qt::FramelessWindowHint);
    // The title goes to two places: the window, for the system's use, and the self-drawn bar.
    rahmen.set_titel(u"Vardelo – März 2026"_s);
    EXPECT_EQ(fenster.windowTitle(), u"Vardelo – März 2026"_s);
    EXPECT_EQ(rahmen.titelleiste->titel(), u"Vardelo – März 2026"_s);
    fenster.show();
    QApplication::processEvents();

    QKeyEvent alt_f4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
    // The key goes to the content and not to the window, as it would with the focus somewhere
    // inside it.
    QApplication::sendEvent(rahmen.inhalt, &alt_f4);
    EXPECT_EQ(geschlossen, 1);
    // An accepted key event is not passed on to the parent widgets, so the shortcut is not handled
    // a second time there.
    EXPECT_TRUE(alt_f4.isAccepted());
    // The close button calls the close callback as well.
    rahmen.titelleiste->knopf_schliessen->click();
    EXPECT_EQ(geschlossen, 2);
}

// Builds a small menu bar and checks the labels, their order, and the place where a menu opens.
TEST(Menueleiste, MenueMitUnterstrichUndOeffnen)
{
    QWidget fenster;
    fenster.resize(400, 300);
    Menueleiste leiste(&fenster, &fenster);
    QMenu* datei = leiste.menue(u"Datei"_s);
    datei->addAction(u"Beenden"_s);
    QMenu* haendler = leiste.menue(u"Händler"_s);
    haendler->addAction(u"Verwalten…"_s);
    // The third argument is the position of the underlined letter; -1 means none. Without it the
    // first letter is underlined, as "Händler" shows.
    QMenu* hilfe = leiste.menue(u"?"_s, -1);
    EXPECT_EQ(leiste.menue_von(u"Datei"_s), datei);
    EXPECT_EQ(leiste.menue_von(u"?"_s), hilfe);
    auto* knopf = qobject_cast<QLabel*>(leiste.knopf(u"Händler"_s));
    ASSERT_TRUE(knopf);
    EXPECT_EQ(knopf->text(), u"<u>H</u>ändler"_s);
    EXPECT_EQ(qobject_cast<QLabel*>(leiste.knopf(u"?"_s))->text(), u"?"_s);
    // Left to right in the order of creation.
    leiste.resize(400, 24);
    leiste.show();
    QApplication::processEvents();
    EXPECT_LT(leiste.knopf(u"Datei"_s)->x(), knopf->x());
    EXPECT_LT(knopf->x(), leiste.knopf(u"?"_s)->x());

    leiste.oeffnen(knopf);
    EXPECT_TRUE(haendler->isVisible());
    // The menu's top left corner must lie exactly at the bottom left corner of its label, in
    // screen coordinates.
    EXPECT_EQ(haendler->pos(), knopf->mapToGlobal(QPoint(0, knopf->height())));
    haendler->close();
}

// Alt and the underlined letter open a menu from the window's keyboard input, without a click on
// the bar.
TEST(Menueleiste, AltMitBuchstabeOeffnetDasMenue)
{
    QWidget fenster;
    fenster.resize(400, 300);
    auto* leiste = new Menueleiste(&fenster, &fenster);
    QMenu* bearbeiten = leiste->menue(u"Bearbeiten"_s);
    bearbeiten->addAction(u"Prozent…"_s);
    QMenu* hilfe = leiste->menue(u"?"_s, -1);
    hilfe->addAction(u"Info"_s);
    fenster.show();
    fenster.activateWindow();
    // The key combination needs the active window, and activation takes effect with a delay, so
    // the test waits for it and stops if it does not come.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fenster));
    QTest::keyClick(&fenster, Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(bearbeiten->isVisible());
    bearbeiten->close();
    // The menu "?" was created without an underlined letter, so it must stay closed.
    EXPECT_FALSE(hilfe->isVisible());
}


// Walks through the tree that a screen reader sees: the bar, its items, one menu under each item,
// and that menu's entries. Afterwards a menu is opened through the accessible action.
TEST(Menueleiste, BildschirmleserSehenMenueleisteMitMenues)
{
    QWidget fenster;
    fenster.resize(400, 300);
    auto* leiste = new Menueleiste(&fenster, &fenster);
    // One row for each menu, used twice: to build the bar and to compare the tree. The menu
    // without an underlined letter expects an empty shortcut.
    const struct {
        QString name;
        int unterstrich;
        QString taste;
        QStringList eintraege;
    } menues[] = {
        {u"Datei"_s, 0, u"Alt+D"_s, {u"Importieren…"_s, u"Beenden"_s}},
        {u"Bearbeiten"_s, 0, u"Alt+B"_s, {u"Rückgängig"_s, u"Prozent…"_s, u"Auf Regel zurücksetzen"_s}},
        {u"Händler"_s, 0, u"Alt+H"_s, {u"Verwalten…"_s}},
        {u"?"_s, -1, QString(), {u"Info"_s}},
    };
    for (const auto& m : menues) {
        QMenu* menue = leiste->menue(m.name, m.unterstrich);
        for (const QString& eintrag : m.eintraege)
            menue->addAction(eintrag);
    }
    fenster.show();
    QApplication::processEvents();

    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(leiste);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->role(), QAccessible::MenuBar);
    ASSERT_EQ(bar->childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const auto& m = menues[i];
        QAccessibleInterface* punkt = bar->child(i);
        ASSERT_TRUE(punkt) << i;
        EXPECT_EQ(punkt->role(), QAccessible::MenuItem) << i;
        EXPECT_EQ(punkt->text(QAccessible::Name), m.name);
        EXPECT_EQ(punkt->text(QAccessible::Accelerator), m.taste);
        EXPECT_TRUE(punkt->state().hasPopup);
        // Checks the way back as well: the bar finds the item at the same index, and the item's
        // parent is the very same interface object, since pointers are compared.
        EXPECT_EQ(bar->indexOfChild(punkt), i);
        EXPECT_EQ(punkt->parent(), bar);
        // The item's one child is its menu, whose children are the menu's entries.
        ASSERT_EQ(punkt->childCount(), 1);
        QAccessibleInterface* menue = punkt->child(0);
        ASSERT_TRUE(menue);
        // The accessible menu must stand for the real QMenu of the bar and not for a copy of its
        // entries.
        EXPECT_EQ(menue->object(), leiste->menue_von(m.name));
        EXPECT_EQ(menue->role(), QAccessible::PopupMenu);
        ASSERT_EQ(menue->childCount(), m.eintraege.size());
        for (int e = 0; e < m.eintraege.size(); ++e) {
            EXPECT_EQ(menue->child(e)->role(), QAccessible::MenuItem);
            EXPECT_EQ(menue->child(e)->text(QAccessible::Name), m.eintraege[e]);
        }
    }
    // The bar is found from the window down, not only when asked for directly.
    QAccessibleInterface* wurzel = QAccessible::queryAccessibleInterface(&fenster);
    ASSERT_TRUE(wurzel);
    // indexOfChild() gives -1 for an unknown child, so any index from 0 upwards means that the
    // window lists the bar.
    EXPECT_GE(wurzel->indexOfChild(bar), 0);

    // Opening through the item's action, as a screen reader does.
    QAccessibleInterface* haendler = bar->child(2);
    QAccessibleActionInterface* aktionen = haendler->actionInterface();
    ASSERT_TRUE(aktionen);
    EXPECT_TRUE(aktionen->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The expanded state has to follow the menu: false before opening, true while it is visible
    // and false again after closing, so a screen reader does not announce an outdated state.
    EXPECT_FALSE(haendler->state().expanded);
    aktionen->doAction(QAccessibleActionInterface::pressAction());
    QMenu* menue = leiste->menue_von(u"Händler"_s);
    EXPECT_TRUE(menue->isVisible());
    EXPECT_TRUE(haendler->state().expanded);
    menue->close();
    EXPECT_FALSE(haendler->state().expanded);
    // Showing the menu is a second action besides pressing and must open the same menu again after
    // it was closed.
    aktionen->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(menue->isVisible());
    menue->close();
}
