// The look: palette and style, pixel icons, icon cache and the small widgets.
#include "vardelo/gui/win95/win95.hpp"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyle>
#include <QTest>
#include <QTreeView>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace vardelo::gui;
using namespace Qt::StringLiterals;

namespace {

// The expected picture is written out here a second time, so the pixel test does not compare the
// icon's text with itself. One letter stands for one pixel before scaling.
const char* const NEU[16] = {
    "..kkkkkkkkk.....", "..kwwwwwwwkk....", "..kwwwwwwwkwk...", "..kwwwwwwwkkkk..",
    "..kwwwwwwwwwwk..", "..kwkkkkkkkwwk..", "..kwwwwwwwwwwk..", "..kwkkkkkkkkwk..",
    "..kwwwwwwwwwwk..", "..kwkkkkkkkkwk..", "..kwwwwwwwwwwk..", "..kwkkkkkwwwwk..",
    "..kwwwwwwwwwwk..", "..kwwwwwwwwwwk..", "..kkkkkkkkkkkk..", "................",
};

// Gives the exact pixel for a letter of the table above. Everything except k and w, so also the
// dot, counts as fully transparent.
QRgb erwartet(char buchstabe)
{
    switch (buchstabe) {
    case 'k': return qRgba(0, 0, 0, 255);
    case 'w': return qRgba(255, 255, 255, 255);
    default: return qRgba(0, 0, 0, 0);
    }
}

} // namespace

// apply() is given one window but changes palette, font and style of the whole application, which
// is why most checks ask QApplication. Nothing here resets them, so they also hold for tests that
// run later in the same process.
TEST(Optik, PaletteUndStilSetzenDieBenanntenFarben)
{
    QWidget fenster;
    apply(&fenster);
    const QPalette p = QApplication::palette();
    // Active and Inactive must agree, otherwise a window would change its colours on losing the
    // focus.
    for (auto gruppe : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_EQ(p.color(gruppe, QPalette::Window), FACE);
        EXPECT_EQ(p.color(gruppe, QPalette::Button), FACE);
        EXPECT_EQ(p.color(gruppe, QPalette::Base), WHITE);
        EXPECT_EQ(p.color(gruppe, QPalette::Text), DARK);
        EXPECT_EQ(p.color(gruppe, QPalette::Highlight), NAVY);
        EXPECT_EQ(p.color(gruppe, QPalette::HighlightedText), WHITE);
        EXPECT_EQ(p.color(gruppe, QPalette::ToolTipBase), INFO_BG);
        EXPECT_EQ(p.color(gruppe, QPalette::Light), HILITE);
        EXPECT_EQ(p.color(gruppe, QPalette::Dark), SHADOW);
    }
    // No trace of the style's own grey #d4d0c8 in any role.
    for (int rolle = 0; rolle < QPalette::NColorRoles; ++rolle)
        EXPECT_NE(p.color(QPalette::Active, static_cast<QPalette::ColorRole>(rolle)),
                  QColor(0xd4, 0xd0, 0xc8)) << rolle;
    // Disabled input areas take the colour of the surrounding face instead of white.
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Base), FACE);
    EXPECT_EQ(fenster.palette().color(QPalette::Window), FACE);
    EXPECT_EQ(QApplication::font().family(), FONT_FAMILY());
    EXPECT_EQ(QApplication::font().pointSize(), IS_WIN ? 8 : 9);
    EXPECT_EQ(FONT_BIG().pointSize(), FONT_SIZE() + 4);
    EXPECT_TRUE(FONT_BOLD().bold());
    EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_SplitterWidth), 6);
    EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent), 16);

    // Rows of a tree view: the larger of 18 and line spacing + 5.
    QStandardItemModel modell(3, 2);
    QTreeView baum;
    baum.setModel(&modell);
    baum.resize(300, 200);
    baum.show();
    // The row height is only meaningful once the view has been shown and laid out. A line spacing
    // of 12 gives 17 and so the minimum of 18, a spacing of 16 gives 21.
    const int zeile = baum.visualRect(modell.index(0, 0)).height();
    EXPECT_EQ(zeile, std::max(18, QFontMetrics(FONT()).lineSpacing() + 5));
}

TEST(Optik, DeutscheQtTexteLassenSichLaden)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    ASSERT_TRUE(deutsch_laden(*app));
    // The context and source text belong to Qt itself, so this shows that Qt's own catalogue was
    // loaded.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    // The translators are children of the application and can be found that way. They are taken
    // out again so that later tests see untranslated Qt texts.
    for (auto* uebersetzer : app->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(uebersetzer);
}

TEST(Icons, DreizehnIconsInFesterReihenfolgeJedesSechzehnMalSechzehn)
{
    const QStringList namen{u"neu"_s,    u"oeffnen"_s, u"import"_s, u"export"_s, u"haendler"_s,
                            u"prozent"_s, u"rechner"_s, u"info"_s,   u"warnung"_s, u"fehler"_s,
                            u"frage"_s,  u"birne"_s,   u"app"_s};
    // Must hold before the loop, which uses the same index for the list of names above.
    ASSERT_EQ(ICONS().size(), 13u);
    for (std::size_t i = 0; i < ICONS().size(); ++i) {
        const auto& [name, text] = ICONS()[i];
        EXPECT_EQ(name, namen[static_cast<int>(i)]);
        // Written as exactly 16 rows of 16 letters, only palette letters, no orange.
        QStringList zeilen;
        // Blank lines and indentation only come from the way the texts are written in the source,
        // so they are dropped before rows and letters are counted.
        for (const QString& z : text.split(u'\n'))
            if (!z.trimmed().isEmpty())
                zeilen.append(z.trimmed());
        ASSERT_EQ(zeilen.size(), 16) << name.toStdString();
        for (const QString& z : zeilen) {
            EXPECT_EQ(z.size(), 16) << name.toStdString() << " " << z.toStdString();
            for (QChar c : z) {
                // The dot is accepted separately from the palette letters; it stands for a
                // transparent pixel.
                EXPECT_TRUE(c == u'.' || PALETTE().count(c)) << name.toStdString();
                EXPECT_NE(c, u'o') << name.toStdString();
            }
        }
        for (int scale : {1, 2, 3, 6, 7}) {
            const QImage bild = make_icon(name, scale);
            EXPECT_EQ(bild.width(), 16 * scale);
            EXPECT_EQ(bild.height(), 16 * scale);
        }
    }
    // An unknown name is reported by an exception, not by an empty picture.
    EXPECT_THROW(make_icon(u"gibtsnicht"_s), std::invalid_argument);
}

// Each letter becomes a square of scale by scale pixels. Dividing by the scale leads from a pixel
// back to its letter: at scale 2, x = 4 and x = 5 both belong to column 2. The ASSERT stops at the
// first wrong pixel instead of reporting hundreds.
TEST(Icons, NeuStimmtPixelFuerPixel)
{
    for (int scale : {1, 2}) {
        const QImage bild = make_icon(u"neu"_s, scale).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 16 * scale; ++y)
            for (int x = 0; x < 16 * scale; ++x)
                ASSERT_EQ(bild.pixel(x, y), erwartet(NEU[y / scale][x / scale]))
                    << "scale " << scale << " x " << x << " y " << y;
    }
}

TEST(Icons, KurzeOderFehlendeZeilenWerdenDurchsichtigAufgefuellt)
{
    // Blank lines are skipped and the rest is trimmed, so only the rows "rr" and "k" remain. The k
    // therefore lands in pixel row 1, although two line breaks separate it from the first row.
    const QImage bild = icon_aus_text(u"\n  rr  \n\n  k\n"_s, 1);
    ASSERT_EQ(bild.size(), QSize(16, 16));
    EXPECT_EQ(bild.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(bild.pixel(1, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(bild.pixel(2, 0)), 0);
    EXPECT_EQ(bild.pixel(0, 1), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(bild.pixel(1, 1)), 0);
    // Rows 2 to 15 have no text at all; column 5 is taken as a sample of each.
    for (int y = 2; y < 16; ++y)
        EXPECT_EQ(qAlpha(bild.pixel(5, y)), 0);
    // A row longer than 16 letters is cut.
    EXPECT_EQ(icon_zeilen(QString(20, u'k')).first(), QString(16, u'k'));
}

// Name and scale together form the key. Copies of a QPixmap share their cacheKey(), so equal keys
// show that the second call returned the stored picture and did not draw a new one. Three calls
// with two different scales leave two entries.
TEST(Icons, CacheGibtDasselbeBildZurueck)
{
    Icons icons;
    const QPixmap a = icons(u"info"_s, 2);
    const QPixmap b = icons(u"info"_s, 2);
    const QPixmap c = icons(u"info"_s, 1);
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_NE(a.cacheKey(), c.cacheKey());
    EXPECT_EQ(a.size(), QSize(32, 32));
    EXPECT_EQ(icons.anzahl(), 2);
}

namespace {

// Delivers a mouse event directly to the widget, and sendEvent() returns only after it was
// handled, so the state can be checked on the next line. As in Qt's own events, a move names no
// causing button; knoepfe holds the buttons still down, which is none after a release.
void maus(QWidget* w, QEvent::Type typ, QPoint pos, Qt::MouseButtons knoepfe)
{
    QMouseEvent e(typ, pos, w->mapToGlobal(pos), typ == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  knoepfe, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Simulates the pointer entering without moving the real one; the position is the same point in
// local and global coordinates.
void betreten(QWidget* w)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(w, &e);
}

void verlassen(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Follows the relief through flat, raised on entering, sunken on pressing, and back. The command
// hangs on where the button is released, not on the press alone.
TEST(Werkzeugknopf, ReliefFolgtDemZeigerUndBefehlNurBeiLoslassenInnen)
{
    QWidget fenster;
    Icons icons;
    int laeufe = 0;
    auto* knopf = new ToolbarButton(&fenster, u"Neu"_s, icons(u"neu"_s), [&] { ++laeufe; }, u"Neue Abrechnung"_s);
    // The button needs its real size first, since inside and outside are judged by its width and
    // height.
    knopf->resize(knopf->sizeHint());
    fenster.show();
    EXPECT_EQ(knopf->relief(), ToolbarButton::Relief::Flach);
    betreten(knopf);
    EXPECT_EQ(knopf->relief(), ToolbarButton::Relief::Erhaben);

    // Press, drag off, release outside: nothing runs.
    maus(knopf, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    EXPECT_EQ(knopf->relief(), ToolbarButton::Relief::Versenkt);
    maus(knopf, QEvent::MouseMove, QPoint(-30, knopf->height() + 30), Qt::LeftButton);
    maus(knopf, QEvent::MouseButtonRelease, QPoint(-30, knopf->height() + 30), Qt::NoButton);
    EXPECT_EQ(laeufe, 0);
    // Released just at the right edge (x == width) is outside as well.
    maus(knopf, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    // Valid x positions run from 0 to width - 1, so x == width is the first one outside.
    maus(knopf, QEvent::MouseButtonRelease, QPoint(knopf->width(), 5), Qt::NoButton);
    EXPECT_EQ(laeufe, 0);

    // Press and release inside: the command runs once and the relief is raised again.
    maus(knopf, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    maus(knopf, QEvent::MouseButtonRelease, QPoint(6, 6), Qt::NoButton);
    EXPECT_EQ(laeufe, 1);
    // Raised and not flat, because the pointer is still over the button after the click. Only
    // leaving makes it flat.
    EXPECT_EQ(knopf->relief(), ToolbarButton::Relief::Erhaben);
    verlassen(knopf);
    EXPECT_EQ(knopf->relief(), ToolbarButton::Relief::Flach);
    ASSERT_NE(knopf->tooltip(), nullptr);
}

// Entering only schedules the tooltip. Leaving or pressing before the delay is over must cancel
// it, and no tooltip window may be created.
TEST(Tooltip, VorAblaufVerlassenZeigtNie)
{
    // Not shown: only the events sent here reach it, none from the pointer.
    QWidget widget;
    widget.resize(60, 20);
    auto* tipp = new Tooltip(&widget, u"Händler verwalten"_s);
    betreten(&widget);
    EXPECT_EQ(tipp->zustand(), Tooltip::Zustand::Geplant);
    verlassen(&widget);
    EXPECT_EQ(tipp->zustand(), Tooltip::Zustand::Ruhe);
    // Waits 200 ms beyond the delay, so a timer that was still running would have fired by now.
    QTest::qWait(Tooltip::VERZOEGERUNG_MS + 200);
    EXPECT_EQ(tipp->zustand(), Tooltip::Zustand::Ruhe);
    EXPECT_EQ(tipp->fenster(), nullptr);

    // A press cancels as well.
    betreten(&widget);
    maus(&widget, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
    EXPECT_EQ(tipp->zustand(), Tooltip::Zustand::Ruhe);
}

TEST(Tooltip, ErscheintUnterDemWidget)
{
    QWidget widget;
    widget.setGeometry(100, 80, 60, 20);
    widget.show();
    auto* tipp = new Tooltip(&widget, u"Händler verwalten"_s);
    betreten(&widget);
    // Polls in steps of 50 ms for at most 5 seconds and stops as soon as the tooltip is up, which
    // copes with slow machines better than a single fixed wait.
    for (int i = 0; i < 100 && tipp->zustand() != Tooltip::Zustand::Gezeigt; ++i)
        QTest::qWait(50);
    ASSERT_EQ(tipp->zustand(), Tooltip::Zustand::Gezeigt);
    auto* label = qobject_cast<QLabel*>(tipp->fenster());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), u"Händler verwalten"_s);
    // The tooltip sits 10 pixels to the right of the widget's left edge and 4 pixels below its
    // bottom edge; 20 is the height set above.
    EXPECT_EQ(label->pos(), widget.mapToGlobal(QPoint(0, 0)) + QPoint(10, 20 + 4));
    EXPECT_EQ(label->palette().color(QPalette::Window), INFO_BG);
    verlassen(&widget);
    EXPECT_EQ(tipp->zustand(), Tooltip::Zustand::Ruhe);
}

// The fixed width is subtracted first, then each flexible column gets its share of the rest, cut
// to whole pixels and raised to its minimum. 500 - 100 leaves 400, split into 240 and 160.
TEST(AutoBreite, FlexBreitenNachAnteilenMitMinimum)
{
    struct Fall {
        // verfuegbar is the whole width, with the fixed columns still included.
        int verfuegbar, fest;
        // Each entry holds the column, its share and its minimum width. Shares are relative to
        // their sum: three columns with share 1 get a third each, 101 / 3 = 33, and the two
        // left-over pixels are not handed out. A minimum does not shrink the others: of 200,
        // column 0 takes 150 instead of 120, and column 2 still gets its full 80, together 230.
        std::vector<FlexSpalte> flex;
        std::vector<int> breiten;
    };
    const std::vector<Fall> faelle{
        {500, 100, {{0, 0.6, 20}, {2, 0.4, 20}}, {240, 160}},
        {500, 100, {{0, 1.0, 20}}, {400}},
        {101, 0, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {33, 33, 33}},      // whole-number part
        {300, 400, {{0, 0.6, 80}, {2, 0.4, 20}}, {80, 20}},           // fixed fill it: minimum
        {300, 100, {{0, 0.6, 150}, {2, 0.4, 20}}, {150, 80}},         // minimum above the share
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(flex_breiten(f.verfuegbar, f.fest, f.flex), f.breiten) << f.verfuegbar << " " << f.fest;
}

// Columns 1 and 3 keep the width they were given, columns 0 and 2 share what is left.
// auto_breite() returns a function that adjusts on demand, and it also makes the view react to its
// own resizing.
TEST(AutoBreite, AnsichtFolgtDenFuenfSchritten)
{
    QStandardItemModel modell(2, 4);
    QTreeView baum;
    baum.setModel(&modell);
    baum.header()->resizeSection(1, 100);
    baum.header()->resizeSection(3, 80);
    baum.resize(600, 200);
    baum.show();
    QApplication::processEvents();
    auto anpassen = auto_breite(&baum, {{0, 0.6, 30}, {2, 0.4, 25}});
    anpassen();
    auto breite = [&](int s) { return baum.header()->sectionSize(s); };
    // 4 pixels are held back from the viewport, and 180 is the sum of the fixed columns, 100 + 80.
    // A viewport of 598 would leave 414, so 248 for column 0 and 165 for column 2.
    int rest = baum.viewport()->width() - 4 - 180;
    EXPECT_EQ(breite(0), rest * 6 / 10);
    EXPECT_EQ(breite(2), rest * 4 / 10);
    EXPECT_EQ(breite(1), 100);
    EXPECT_EQ(breite(3), 80);
    // Otherwise the header would stretch the last column over the remaining space and it would
    // lose its 80 pixels.
    EXPECT_FALSE(baum.header()->stretchLastSection());

    // Resizing the view adjusts by itself.
    baum.resize(800, 200);
    // anpassen() is deliberately not called here; handling the events of the resize has to be
    // enough.
    QApplication::processEvents();
    rest = baum.viewport()->width() - 4 - 180;
    EXPECT_EQ(breite(0), rest * 6 / 10);

    // A hidden column does not count as fixed.
    baum.setColumnHidden(3, true);
    anpassen();
    // Only column 1 still counts, so the 80 pixels of the hidden column go to the flexible ones.
    rest = baum.viewport()->width() - 4 - 100;
    EXPECT_EQ(breite(0), rest * 6 / 10);
    baum.setColumnHidden(3, false);

    // Fixed columns fill the view: each flexible column falls back to its minimum.
    baum.header()->resizeSection(1, 2000);
    anpassen();
    EXPECT_EQ(breite(0), 30);
    EXPECT_EQ(breite(2), 25);

    // Below 50 pixels available nothing changes.
    baum.header()->resizeSection(1, 100);
    // 77 and 66 match neither the minimums of 30 and 25 nor a computed share, so any adjustment
    // would show.
    baum.header()->resizeSection(0, 77);
    baum.header()->resizeSection(2, 66);
    // The difference between view and viewport is added so that the viewport itself ends up near
    // 40 pixels. The ASSERT below confirms that the limit is really undercut.
    baum.resize(40 + (baum.width() - baum.viewport()->width()), 200);
    QApplication::processEvents();
    ASSERT_LT(baum.viewport()->width() - 4, 50);
    anpassen();
    EXPECT_EQ(breite(0), 77);
    EXPECT_EQ(breite(2), 66);
}

// The number beside each name sets a field's fixed width, larger numbers giving wider fields. The
// field with 0 takes whatever the others leave.
TEST(Statusleiste, FeldOhneBreiteNimmtDenRest)
{
    Statusleiste leiste(nullptr, {{u"info"_s, 0}, {u"pos"_s, 16}, {u"orig"_s, 22}, {u"ausz"_s, 22}});
    leiste.resize(800, 24);
    leiste.show();
    QApplication::processEvents();
    const int pos = leiste.feld(u"pos"_s)->width();
    const int orig = leiste.feld(u"orig"_s)->width();
    const int info = leiste.feld(u"info"_s)->width();
    EXPECT_EQ(orig, leiste.feld(u"ausz"_s)->width());
    EXPECT_GT(orig, pos);
    leiste.resize(1200, 24);
    QApplication::processEvents();
    EXPECT_EQ(leiste.feld(u"pos"_s)->width(), pos);
    EXPECT_EQ(leiste.feld(u"orig"_s)->width(), orig);
    // The window grew by 400 pixels and the whole gain goes to this one field.
    EXPECT_EQ(leiste.feld(u"info"_s)->width(), info + 400);
    leiste.set(u"pos"_s, u" 12 Positionen"_s);
    EXPECT_EQ(leiste.feld(u"pos"_s)->text(), u" 12 Positionen"_s);
    leiste.set(u"gibtsnicht"_s, u"x"_s); // ignored
    // Squeezed by a narrow window, the rest field still tells its whole message.
    leiste.resize(520, 24);
    leiste.set(u"info"_s, u" 3 von Hand festgelegte Position(en) behalten"_s);
    QApplication::processEvents();
    // Makes sure the message really does not fit, since the tooltip check below is about a text
    // that is cut off.
    EXPECT_LT(leiste.feld(u"info"_s)->width(),
              leiste.feld(u"info"_s)->fontMetrics().horizontalAdvance(leiste.feld(u"info"_s)->text()));
    // The tooltip repeats the message without the leading blank that the field's text carries.
    EXPECT_EQ(leiste.feld(u"info"_s)->toolTip(), u"3 von Hand festgelegte Position(en) behalten"_s);
    // A text set on a field of fixed width gets no such tooltip.
    EXPECT_TRUE(leiste.feld(u"pos"_s)->toolTip().isEmpty());
}

TEST(Widgets, FensterUndKnopf)
{
    QWidget eltern;
    Icons icons;
    // Lives on the stack with a parent. It is declared after eltern and so destroyed first, which
    // takes it off the parent's list of children before the parent deletes them.
    Fenster f(&eltern, u"Händler"_s, icons(u"haendler"_s));
    EXPECT_EQ(f.titel(), u"Händler"_s);
    f.set_titel(u"Positionen"_s);
    EXPECT_EQ(f.titel(), u"Positionen"_s);
    EXPECT_EQ(f.titelleiste->palette().color(QPalette::Window), NAVY);
    EXPECT_EQ(f.titelleiste->height(), 18);

    int laeufe = 0;
    // The last argument is a minimum width in characters, checked below against ten times the
    // width of a zero. The button belongs to eltern, so nothing here deletes it.
    QPushButton* k = knopf(&eltern, u"OK"_s, [&] { ++laeufe; }, {}, 10);
    k->click();
    EXPECT_EQ(laeufe, 1);
    EXPECT_GE(k->minimumWidth(), k->fontMetrics().horizontalAdvance(u'0') * 10);
}

// The expected colours are written as plain numbers rather than taken from the application's
// constants, so a changed constant is noticed.
TEST(Rollen, FarbenDerAnwendungBleibenWieGewohnt)
{
    const struct {
        Rolle rolle;
        QColor farbe;
    } faelle[] = {
        {Rolle::VonHand, QColor(0x00, 0x00, 0xc0)},       {Rolle::Abweichend, QColor(0xa0, 0x00, 0x00)},
        {Rolle::Auffaellig, QColor(0xff, 0xf0, 0x80)},    {Rolle::AuffaelligHinweis, QColor(0xa0, 0x00, 0x00)},
        {Rolle::EingabeFehler, QColor(0xff, 0xc0, 0xc0)}, {Rolle::Rundgang, QColor(0xff, 0x00, 0x00)},
        {Rolle::AssistentBild, QColor(0x00, 0x60, 0x60)}, {Rolle::DruckLinie, QColor(0x00, 0x00, 0x00)},
        {Rolle::DruckKopf, QColor(0xe4, 0xe4, 0xe4)},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(farbe(f.rolle), f.farbe) << static_cast<int>(f.rolle);

    QLabel label;
    text_faerben(&label, Rolle::AuffaelligHinweis);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0xa0, 0x00, 0x00));

    // The stylesheet is compared letter for letter. With an error only the background is added,
    // and its #ffc0c0 is the same colour as Rolle::EingabeFehler above.
    EXPECT_EQ(zellen_editor_stil(false), u"QLineEdit { border: 1px solid #000000; padding: 0px; }"_s);
    EXPECT_EQ(zellen_editor_stil(true),
              u"QLineEdit { border: 1px solid #000000; padding: 0px; background: #ffc0c0; }"_s);
}

// Sizes are derived from the font in use, so the expected values are computed from font metrics
// instead of being fixed pixel numbers. apply() has to come first because it sets that font.
TEST(Rollen, MasseFolgenDerSchrift)
{
    QWidget fenster;
    apply(&fenster);
    QLineEdit feld(&fenster);
    // The width of a zero is the unit for all widths given in digits. With a zero 7 pixels wide, a
    // field for 6 digits needs 42 + 8 = 50 pixels, while zeichen_breite() gives the bare 42.
    const int null = feld.fontMetrics().horizontalAdvance(u'0');
    // n digits, the sunken border of 2 and Qt's text margin of 2 on each side.
    for (const int n : {1, 6, 22, 56})
        EXPECT_EQ(feld_breite(&feld, n), n * null + 2 * 2 + 4) << n;
    EXPECT_EQ(zeichen_breite(feld.fontMetrics(), 7), 7 * null);

    const QString betrag = u"-1.234.567,89 €"_s;
    // The text is measured in the font that is passed in, and ZELLRAND is added once. The bold
    // amount comes out wider, so a cell drawn in bold has to be measured in bold.
    EXPECT_EQ(zellen_breite(FONT_BOLD(), betrag), QFontMetrics(FONT_BOLD()).horizontalAdvance(betrag) + ZELLRAND);
    EXPECT_GT(zellen_breite(FONT_BOLD(), betrag), zellen_breite(FONT(), betrag));

    // Small fonts keep the row at 18 pixels; large ones grow with their line spacing.
    EXPECT_EQ(zeilen_hoehe(QFontMetrics(FONT())), std::max(18, QFontMetrics(FONT()).lineSpacing() + 5));
    QFont gross = FONT();
    gross.setPointSize(30);
    // At 30 points the line spacing plus 5 is above 18, so the minimum no longer matters.
    EXPECT_EQ(zeilen_hoehe(QFontMetrics(gross)), QFontMetrics(gross).lineSpacing() + 5);

    QPlainTextEdit notiz(&fenster);
    // Three text lines, plus the document margin and a border of 2 pixels, both at top and bottom.
    // A line spacing of 15 and a margin of 4 would give 45 + 8 + 4 = 57.
    EXPECT_EQ(mehrzeilig_hoehe(&notiz, 3), 3 * notiz.fontMetrics().lineSpacing()
                                              + 2 * static_cast<int>(notiz.document()->documentMargin()) + 2 * 2);
}
