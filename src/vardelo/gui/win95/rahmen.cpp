// The self-drawn main window frame (see rahmen.hpp).
#include "vardelo/gui/win95/rahmen.hpp"

#include "vardelo/gui/win95/win32.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <qdrawutil.h>

namespace vardelo::gui {

// ---- Glyphs and grip ------------------------------------------------------------------------

const std::map<QString, QStringList>& GLYPHEN()
{
    // Only 'k' is drawn; the dots hold the size. TitelKnopf centres the whole image, so the two
    // trailing dots in "min" keep it 8 wide and the bar left of the middle. Sizes differ: "max" is
    // 9 x 8, "close" 8 x 7.
    static const std::map<QString, QStringList> glyphen{
        {QStringLiteral("min"),
         {QStringLiteral("........"), QStringLiteral("........"), QStringLiteral("........"),
          QStringLiteral("........"), QStringLiteral("........"), QStringLiteral("........"),
          QStringLiteral("kkkkkk.."), QStringLiteral("kkkkkk..")}},
        {QStringLiteral("max"),
         {QStringLiteral("kkkkkkkkk"), QStringLiteral("kkkkkkkkk"), QStringLiteral("k.......k"),
          QStringLiteral("k.......k"), QStringLiteral("k.......k"), QStringLiteral("k.......k"),
          QStringLiteral("k.......k"), QStringLiteral("kkkkkkkkk")}},
        {QStringLiteral("restore"),
         {QStringLiteral("..kkkkkk"), QStringLiteral("..kkkkkk"), QStringLiteral("..k....k"),
          QStringLiteral("kkkkkk.k"), QStringLiteral("kkkkkk.k"), QStringLiteral("k....kkk"),
          QStringLiteral("k....k.."), QStringLiteral("kkkkkk..")}},
        {QStringLiteral("close"),
         {QStringLiteral("kk....kk"), QStringLiteral(".kk..kk."), QStringLiteral("..kkkk.."),
          QStringLiteral("...kk..."), QStringLiteral("..kkkk.."), QStringLiteral(".kk..kk."),
          QStringLiteral("kk....kk")}},
    };
    return glyphen;
}

// The image is as wide as the longest row, and shorter rows stay transparent on the right. Unlike
// the icons, glyphs have no fixed size and no palette.
QImage glyph(const QStringList& zeilen)
{
    int breite = 0;
    for (const QString& z : zeilen)
        breite = std::max(breite, static_cast<int>(z.size()));
    // At least 1 x 1, because a QImage with a side of zero is a null image; an empty list thus
    // gives one transparent pixel.
    QImage bild(std::max(1, breite), std::max(1, static_cast<int>(zeilen.size())), QImage::Format_ARGB32);
    bild.fill(Qt::transparent);
    for (int y = 0; y < zeilen.size(); ++y)
        for (int x = 0; x < zeilen[y].size(); ++x)
            if (zeilen[y][x] == u'k')
                bild.setPixel(x, y, qRgba(0, 0, 0, 255));
    return bild;
}

// Draws diagonal ridges in the lower right half of an n x n square. Every pixel on a line from
// lower left to upper right has the same x + y, so that sum alone decides its colour.
QImage griff_bild(int n)
{
    QImage bild(n, n, QImage::Format_ARGB32);
    bild.fill(Qt::transparent);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Number of diagonals past the one that joins the lower left and upper right corners.
            // For n = 12, pixel (11, 0) has d = 0 and is light, (11, 1) and (11, 2) are shadow,
            // (11, 3) stays transparent, and (11, 4) is light again.
            const int d = x + y - (n - 1);
            // The upper left half stays empty. Without this test d = -4 would also give remainder
            // 0 and draw a light line there.
            if (d < 0)
                continue;
            switch (d % 4) {
            case 0: bild.setPixel(x, y, HILITE.rgba()); break;
            case 1:
            case 2: bild.setPixel(x, y, SHADOW.rgba()); break;
            default: break;
            }
        }
    }
    return bild;
}

// Asks the meta object, so abbrechen must be a slot, a signal or marked Q_INVOKABLE, without
// parameters; a plain C++ method is not found. Methods inherited from a base class count too, and
// null gives false.
bool bietet_abbrechen(const QObject* fenster)
{
    return fenster && fenster->metaObject()->indexOfMethod("abbrechen()") >= 0;
}

// True means that the window has such a method and it was called, not that the window is closed
// now. On false the caller has to close it in another way, as alt_f4 does.
bool abbrechen_aufrufen(QObject* fenster)
{
    if (!bietet_abbrechen(fenster))
        return false;
    // The direct connection runs the method before this call returns, not later from the event
    // loop.
    QMetaObject::invokeMethod(fenster, "abbrechen", Qt::DirectConnection);
    return true;
}

// ---- Title bar ------------------------------------------------------------------------------

TitelKnopf::TitelKnopf(QWidget* parent, const QImage& bild, std::function<void()> befehl)
    : QAbstractButton(parent), bild_(bild)
{
    setFixedSize(18, 16); // content 14 x 12 inside a raised border of 2
    // A click on a title button leaves the keyboard focus in the content where it was.
    setFocusPolicy(Qt::NoFocus);
    // Widgets without a cursor of their own take their parent's, and the frame around the title
    // bar switches to resize cursors at its edge.
    setCursor(Qt::ArrowCursor);
    // An empty command is allowed and makes a button without effect; calling an empty
    // std::function would throw.
    connect(this, &QAbstractButton::clicked, this, [befehl = std::move(befehl)] {
        if (befehl)
            befehl();
    });
}

void TitelKnopf::set_bild(const QImage& bild)
{
    bild_ = bild;
    update();
}

void TitelKnopf::paintEvent(QPaintEvent*)
{
    QPainter maler(this);
    // A local copy, so the colour is changed for this drawing only. Setting the widget's own
    // palette while painting would cause further change events and repaints.
    QPalette p = palette();
    p.setColor(QPalette::Button, FACE);
    const QBrush flaeche(FACE);
    qDrawWinButton(&maler, rect(), p, isDown(), &flaeche);
    // While pressed, the glyph moves one pixel right and down together with the sunken border. The
    // 9 x 8 "max" glyph in the 18 x 16 button is drawn at (4, 4) and, when pressed, at (5, 5).
    const int versatz = isDown() ? 1 : 0;
    maler.drawImage((width() - bild_.width()) / 2 + versatz, (height() - bild_.height()) / 2 + versatz,
                    bild_);
}

// fenster is the window that dragging moves, while parent merely holds the bar. knoepfe selects
// the buttons by name; their order on screen is fixed by the code below, not by the list, and
// unknown names have no effect.
Titelleiste::Titelleiste(QWidget* parent, QWidget* fenster, const QString& titel, const QPixmap& icon,
                         const QStringList& knoepfe, std::function<void()> bei_schliessen,
                         std::function<void()> bei_minimieren, std::function<void()> bei_maximieren)
    : QFrame(parent), fenster_(fenster), bei_maximieren_(std::move(bei_maximieren))
{
    QPalette p = palette();
    p.setColor(QPalette::Window, NAVY);
    p.setColor(QPalette::WindowText, WHITE);
    setPalette(p);
    setAutoFillBackground(true);
    setFixedHeight(20);
    setCursor(Qt::ArrowCursor);

    auto* zeile = new QHBoxLayout(this);
    zeile->setContentsMargins(2, 2, 2, 2);
    zeile->setSpacing(0);
    if (!icon.isNull()) {
        auto* bild = new QLabel(this);
        bild->setPixmap(icon);
        zeile->addWidget(bild);
    }
    titel_label_ = new QLabel(titel, this);
    titel_label_->setFont(FONT_BOLD());
    // A title that contains angle brackets is shown letter by letter and not read as rich text.
    titel_label_->setTextFormat(Qt::PlainText);
    titel_label_->setContentsMargins(3, 0, 3, 0);
    titel_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titel_label_->setMinimumWidth(1);
    // Together with the minimum width of 1 this keeps a long title from setting the smallest width
    // of the window; the label takes what the buttons leave and cuts the rest.
    titel_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    zeile->addWidget(titel_label_, 1);

    const auto& g = GLYPHEN();
    if (knoepfe.contains(QStringLiteral("min")))
        zeile->addWidget(knopf_min = new TitelKnopf(this, glyph(g.at(QStringLiteral("min"))),
                                                    std::move(bei_minimieren)));
    if (knoepfe.contains(QStringLiteral("max"))) {
        // The button gets a copy, because the member is still needed: mouseDoubleClickEvent calls
        // it too, even in a bar without a "max" button.
        auto maximieren = bei_maximieren_;
        zeile->addWidget(knopf_max = new TitelKnopf(this, glyph(g.at(QStringLiteral("max"))),
                                                    std::move(maximieren)));
    }
    if (knoepfe.contains(QStringLiteral("close"))) {
        zeile->addSpacing(2);
        zeile->addWidget(knopf_schliessen = new TitelKnopf(this, glyph(g.at(QStringLiteral("close"))),
                                                           std::move(bei_schliessen)));
    }
    // Names for screen readers: the glyphs say nothing to them.
    if (knopf_min)
        knopf_min->setAccessibleName(QStringLiteral("Minimieren"));
    if (knopf_max)
        knopf_max->setAccessibleName(QStringLiteral("Maximieren"));
    if (knopf_schliessen)
        knopf_schliessen->setAccessibleName(QStringLiteral("Schließen"));
    setAccessibleName(titel);
}

// Keeps the visible text and the name for screen readers the same. The title of the window itself
// is set by Hauptrahmen::set_titel.
void Titelleiste::set_titel(const QString& titel)
{
    titel_label_->setText(titel);
    setAccessibleName(titel);
}

QString Titelleiste::titel() const
{
    return titel_label_->text();
}

// Changes only glyph and spoken name; whether the window is maximised is kept in the frame. The
// button's command stays the same, since umschalten looks at that state on each click.
void Titelleiste::max_symbol(bool maximiert)
{
    if (knopf_max) {
        knopf_max->set_bild(glyph(GLYPHEN().at(maximiert ? QStringLiteral("restore") : QStringLiteral("max"))));
        knopf_max->setAccessibleName(maximiert ? QStringLiteral("Wiederherstellen") : QStringLiteral("Maximieren"));
    }
}

void Titelleiste::mousePressEvent(QMouseEvent* ereignis)
{
    if (ereignis->button() == Qt::LeftButton)
        versatz_ = ereignis->globalPosition().toPoint() - fenster_->pos();
}

void Titelleiste::mouseMoveEvent(QMouseEvent* ereignis)
{
    // A drag needs both a press noted here and the left button still down.
    if (!versatz_ || !(ereignis->buttons() & Qt::LeftButton))
        return;
    // Without a callback dragging is allowed. It is asked on every move, so a change of state
    // takes effect in the middle of a drag.
    if (ziehen_erlaubt && !ziehen_erlaubt())
        return;
    fenster_->move(ereignis->globalPosition().toPoint() - *versatz_);
}

void Titelleiste::mouseReleaseEvent(QMouseEvent*)
{
    versatz_.reset();
}

void Titelleiste::mouseDoubleClickEvent(QMouseEvent* ereignis)
{
    if (ereignis->button() == Qt::LeftButton && bei_maximieren_) {
        // The toggle moves the window, after which the old distance would no longer fit and the
        // next move would make it jump.
        versatz_.reset();
        bei_maximieren_();
    }
}

// ---- Menu bar -------------------------------------------------------------------------------

namespace {

// A flat menu button: navy with white text while the pointer is over it.
class MenueKnopf : public QLabel {
public:
    MenueKnopf(const QString& label, int unterstrich, Menueleiste* leiste)
        : QLabel(leiste), beschriftung(label), leiste_(leiste)
    {
        // An index outside the label, such as -1, means no underlined letter and no key. For
        // "Datei" and 0 the key becomes "Alt+D" and the D is underlined.
        if (unterstrich >= 0 && unterstrich < label.size()) {
            taste = QStringLiteral("Alt+") + label.mid(unterstrich, 1).toUpper();
            setTextFormat(Qt::RichText);
            // The underline needs rich text, so the three pieces are escaped one by one; otherwise
            // an ampersand or angle bracket in the label would be read as markup.
            setText(label.left(unterstrich).toHtmlEscaped() + QStringLiteral("<u>")
                    + label.mid(unterstrich, 1).toHtmlEscaped() + QStringLiteral("</u>")
                    + label.mid(unterstrich + 1).toHtmlEscaped());
        } else {
            setTextFormat(Qt::PlainText);
            setText(label);
        }
        // Padding 6 horizontal and 1 vertical inside a flat border of 1.
        setContentsMargins(7, 2, 7, 2);
        setAutoFillBackground(true);
        farben(false);
    }

    // Lets the accessibility action take the same way as a mouse press.
    void oeffnen() { leiste_->oeffnen(this); }

    // Set by Menueleiste::menue right after construction. The menu is a child of this button and
    // is deleted with it.
    QMenu* menue = nullptr;
    const QString beschriftung; // the label as plain text, for screen readers
    QString taste;              // "Alt+D"; empty without an underlined letter

protected:
    void enterEvent(QEnterEvent*) override { farben(true); }
    void leaveEvent(QEvent*) override { farben(false); }
    void mousePressEvent(QMouseEvent* ereignis) override
    {
        if (ereignis->button() == Qt::LeftButton)
            leiste_->oeffnen(this);
    }

private:
    // The background shows only because the constructor turned on autoFillBackground, which paints
    // the Window colour.
    void farben(bool aktiv)
    {
        QPalette p = palette();
        p.setColor(QPalette::Window, aktiv ? NAVY : FACE);
        p.setColor(QPalette::WindowText, aktiv ? WHITE : DARK);
        p.setColor(QPalette::Text, aktiv ? WHITE : DARK);
        setPalette(p);
    }

    Menueleiste* leiste_;
};

// A menu button as screen readers see it: a menu item whose one child is its drop-down menu,
// opened by the press or the show-menu action, as Qt presents the items of its own QMenuBar.
class MenueKnopfZugang : public QAccessibleWidget {
public:
    explicit MenueKnopfZugang(MenueKnopf* knopf) : QAccessibleWidget(knopf, QAccessible::MenuItem) {}

    // The name comes from the plain label, as the text of the QLabel may hold underline markup.
    QString text(QAccessible::Text art) const override
    {
        switch (art) {
        case QAccessible::Name:
            return knopf()->beschriftung;
        case QAccessible::Accelerator:
            return knopf()->taste;
        default:
            return QAccessibleWidget::text(art);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        s.expandable = true;
        // Read from the menu at each query and not stored, so it cannot drift from what is on
        // screen. Collapsed is set as its opposite.
        s.expanded = knopf()->menue && knopf()->menue->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }

    // childCount, child and indexOfChild have to agree: the drop-down menu is child 0, or there is
    // no child at all.
    int childCount() const override { return knopf()->menue ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && knopf()->menue ? QAccessible::queryAccessibleInterface(knopf()->menue) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* kind) const override
    {
        // Compares the objects behind the interfaces, not the interface pointers.
        return kind && knopf()->menue && kind->object() == knopf()->menue ? 0 : -1;
    }

    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() || name == showMenuAction())
            knopf()->oeffnen();
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        // Both actions open the menu and so report the same key. An unknown action or a button
        // without a key gives an empty list.
        return actionNames().contains(name) && !knopf()->taste.isEmpty() ? QStringList{knopf()->taste} : QStringList{};
    }

private:
    MenueKnopf* knopf() const { return static_cast<MenueKnopf*>(widget()); }
};

// The bar as screen readers see it: a menu bar whose children are its buttons, left to right.
class MenueleisteZugang : public QAccessibleWidget {
public:
    explicit MenueleisteZugang(Menueleiste* leiste) : QAccessibleWidget(leiste, QAccessible::MenuBar) {}

    int childCount() const override { return static_cast<int>(leiste()->knoepfe().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*>& knoepfe = leiste()->knoepfe();
        // Any index outside the list gives null, so a caller may ask for a child that does not
        // exist.
        return index >= 0 && index < knoepfe.size() ? QAccessible::queryAccessibleInterface(knoepfe[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* kind) const override
    {
        // An object that is not one of the buttons yields -1, the value Qt expects for "not a
        // child".
        return kind ? static_cast<int>(leiste()->knoepfe().indexOf(qobject_cast<QWidget*>(kind->object()))) : -1;
    }

private:
    Menueleiste* leiste() const { return static_cast<Menueleiste*>(widget()); }
};

// Asked for every object's class chain, most derived first; the menu buttons carry no meta
// object of their own, so they are told apart from other labels by their type.
QAccessibleInterface* menue_zugang(const QString& klasse, QObject* objekt)
{
    // Qt calls with a class name from the object's own chain, so a match means the object is a
    // Menueleiste or derived from it and the cast holds.
    if (klasse == QLatin1StringView(Menueleiste::staticMetaObject.className()))
        return new MenueleisteZugang(static_cast<Menueleiste*>(objekt));
    // Ordinary labels pass here as well. They fail the dynamic_cast and get null, which lets Qt go
    // on looking for another interface.
    if (klasse == QLatin1StringView("QLabel"))
        if (auto* knopf = dynamic_cast<MenueKnopf*>(objekt))
            return new MenueKnopfZugang(knopf);
    return nullptr;
}

} // namespace

Menueleiste::Menueleiste(QWidget* parent, QWidget* hauptfenster)
    : QFrame(parent), hauptfenster_(hauptfenster)
{
    // The static initialiser installs the factory with the first bar that is built and does not
    // run again for later ones.
    static const bool zugang_eingerichtet = (QAccessible::installFactory(menue_zugang), true);
    Q_UNUSED(zugang_eingerichtet);
    QPalette p = palette();
    p.setColor(QPalette::Window, FACE);
    setPalette(p);
    setAutoFillBackground(true);
    auto* zeile = new QHBoxLayout(this);
    zeile->setContentsMargins(0, 0, 0, 0);
    zeile->setSpacing(0);
    // This stretch has to stay the last item of the row; menue() counts on it when it inserts a
    // button.
    zeile->addStretch(1);
}

// Returns the empty drop-down menu for the caller to fill; it belongs to the button, so the caller
// must not delete it. If a label is used twice, both buttons appear, but menue_von finds the later
// one.
QMenu* Menueleiste::menue(const QString& label, int unterstrich)
{
    auto* knopf = new MenueKnopf(label, unterstrich, this);
    knopf->menue = new QMenu(knopf);
    auto* zeile = static_cast<QHBoxLayout*>(layout());
    // With two buttons and the stretch, count() is 3, so the new button goes to index 2: after
    // both buttons, before the stretch.
    zeile->insertWidget(zeile->count() - 1, knopf); // right of the earlier ones, before the stretch
    knoepfe_.insert(label, knopf);
    reihe_.append(knopf);
    // A screen reader hears the item open and close with its menu.
    for (const auto signal : {&QMenu::aboutToShow, &QMenu::aboutToHide})
        connect(knopf->menue, signal, knopf, [knopf] {
            if (!QAccessible::isActive())
                return;
            // The bits say which states changed, not what they changed to. Both are set because
            // expanded and collapsed switch together.
            QAccessible::State geaendert;
            geaendert.expanded = true;
            geaendert.collapsed = true;
            QAccessibleStateChangeEvent ereignis(knopf, geaendert);
            QAccessible::updateAccessibility(&ereignis);
        });
    if (unterstrich >= 0 && unterstrich < label.size() && hauptfenster_) {
        const QString taste = QStringLiteral("Alt+") + label.mid(unterstrich, 1).toUpper();
        auto* kurz = new QShortcut(QKeySequence(taste), hauptfenster_);
        // The key also works while another window of the application, such as a dialog, has the
        // focus.
        kurz->setContext(Qt::ApplicationShortcut);
        // The shortcut belongs to the main window and not to the bar. With the button as context
        // the connection ends when the button is destroyed, so a later key press does not reach a
        // dead pointer.
        connect(kurz, &QShortcut::activated, knopf, [this, knopf] { oeffnen(knopf); });
    }
    return knopf->menue;
}

// Gives null for a label that was not added. The label is the key exactly as passed to menue(),
// without any underline markup.
QMenu* Menueleiste::menue_von(const QString& label) const
{
    auto* knopf = static_cast<MenueKnopf*>(knoepfe_.value(label));
    return knopf ? knopf->menue : nullptr;
}

// Mouse, shortcut and accessibility action all end here. The parameter is a plain QWidget, yet it
// must be a button made by menue(), because the cast is not checked.
void Menueleiste::oeffnen(QWidget* knopf)
{
    auto* k = static_cast<MenueKnopf*>(knopf);
    // popup returns at once instead of waiting for a choice. The menu's corner is placed at the
    // button's lower left corner, translated to screen coordinates.
    if (k && k->menue)
        k->menue->popup(k->mapToGlobal(QPoint(0, k->height())));
}

// ---- Size grip ------------------------------------------------------------------------------

namespace {

// The grip has no resize logic of its own: it reports press, move and release to the frame as if
// its lower right corner "se" had been taken. Positions are sent in screen coordinates, since the
// grip itself travels with the corner.
class Griff : public QLabel {
public:
    Griff(QWidget* parent, Hauptrahmen* rahmen) : QLabel(parent), rahmen_(rahmen)
    {
        setPixmap(QPixmap::fromImage(griff_bild()));
        setFixedSize(12, 12);
        setCursor(Qt::SizeFDiagCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            rahmen_->rand_start(QStringLiteral("se"), e->globalPosition().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton)
            rahmen_->rand_ziehen(e->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent*) override { rahmen_->rand_ende(); }

private:
    QPointer<Hauptrahmen> rahmen_;
};

// The main window a widget belongs to: the outermost widget of its parent chain.
QWidget* wurzel_von(QWidget* w)
{
    // Goes on past window borders, unlike QWidget::window(): from a button in a dialog whose
    // parent is the main window it ends at the main window.
    while (w && w->parentWidget())
        w = w->parentWidget();
    return w;
}

// Depth-first below `w`: the last shown window that offers abbrechen.
void innerstes_sammeln(QObject* w, QWidget*& gefunden)
{
    // Each match overwrites the one before, and a window is tested before its children. If dialog
    // A owns dialog B and both are shown, A is noted first and then replaced by B. Among siblings
    // the later one in children() wins.
    for (QObject* kind : w->children()) {
        if (auto* widget = qobject_cast<QWidget*>(kind)) {
            if (widget->isWindow() && widget->isVisible() && bietet_abbrechen(widget))
                gefunden = widget;
        }
        // Descends into objects that are not widgets or did not match as well, since a dialog may
        // hang below any of them.
        innerstes_sammeln(kind, gefunden);
    }
}

} // namespace

// ---- Frame ----------------------------------------------------------------------------------

Hauptrahmen::Hauptrahmen(QWidget* fenster, const QString& titel, const QPixmap& icon,
                         std::function<void()> schliessen, bool klassisch_, int minbreite_,
                         int minhoehe_)
    : QObject(fenster), klassisch(klassisch_), minbreite(minbreite_), minhoehe(minhoehe_),
      fenster_(fenster), schliessen_(std::move(schliessen))
{
    // Binds resizing through Qt or the system; rand_ziehen passes the same two numbers on for
    // resizing at the self-drawn border.
    fenster->setMinimumSize(minbreite, minhoehe);
    fenster->setWindowTitle(titel);
    auto* huelle = new QVBoxLayout(fenster);
    huelle->setContentsMargins(0, 0, 0, 0);
    huelle->setSpacing(0);

    aussen = new QFrame(fenster);
    QPalette p = aussen->palette();
    p.setColor(QPalette::Window, FACE);
    aussen->setPalette(p);
    aussen->setAutoFillBackground(true);
    huelle->addWidget(aussen);

    // In this mode the system draws the frame. There is no title bar and no event filter, so
    // methods that use them first test klassisch or titelleiste. Content goes directly into
    // aussen.
    if (!klassisch) {
        inhalt = aussen;
        return;
    }

    // Changing window flags hides a window that is already shown, so this belongs here, before the
    // caller shows it.
    fenster->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Raised border 2 plus padding 2: the 4 pixels between window edge and content are the
    // resize border.
    aussen->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    aussen->setLineWidth(2);
    auto* spalte = new QVBoxLayout(aussen);
    spalte->setContentsMargins(2, 2, 2, 2);
    spalte->setSpacing(0);
    titelleiste = new Titelleiste(
        aussen, fenster, titel, icon,
        {QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("close")},
        [this] {
            // Closing is left to the owner's callback; the frame does not close the main window by
            // itself.
            if (schliessen_)
                schliessen_();
        },
        [this] { minimieren(); }, [this] { umschalten(); });
    // A maximised window keeps its place: the title bar asks this before each step of a drag.
    titelleiste->ziehen_erlaubt = [this] { return !maximierung_.maximiert; };
    spalte->addWidget(titelleiste);
    inhalt = new QWidget(aussen);
    inhalt->setCursor(Qt::ArrowCursor); // the edge cursors belong to the border only
    spalte->addWidget(inhalt, 1);

    // Without tracking, Qt reports moves only while a button is held, and the cursor would not
    // change when the pointer merely passes over the border.
    aussen->setMouseTracking(true);
    aussen->installEventFilter(this);
    fenster->installEventFilter(this);
    qApp->installEventFilter(this); // Alt+F4 anywhere in the application
    // Waits until the event loop runs, when the caller has had time to show the window. With this
    // as context the call is dropped if the frame is gone by then.
    QTimer::singleShot(50, this, [this] { taskleiste_anzeigen(); });
}

void Hauptrahmen::set_titel(const QString& titel)
{
    fenster_->setWindowTitle(titel);
    if (titelleiste)
        titelleiste->set_titel(titel);
}

// Null without the self-drawn frame, so the caller must test the result before placing it.
// Otherwise the grip belongs to parent.
QWidget* Hauptrahmen::griff(QWidget* parent)
{
    if (!klassisch)
        return nullptr;
    return new Griff(parent, this);
}

QRect Hauptrahmen::arbeitsbereich() const
{
    // Qt takes the work area from the monitor the window is on (on Windows the monitor's rcWork,
    // converted to Qt's device-independent pixels).
    if (QScreen* schirm = fenster_->screen())
        return schirm->availableGeometry();
    // Used when the window has no screen: the whole primary screen, then a fixed size if there is
    // no screen at all.
    if (QScreen* schirm = QGuiApplication::primaryScreen())
        return schirm->geometry();
    return {0, 0, 1024, 768};
}

QRect Hauptrahmen::aktuelle_geometrie() const
{
    // Outer position and inner size, as in "{w}x{h}+{x}+{y}".
    return {fenster_->pos(), fenster_->size()};
}

// Counterpart of aktuelle_geometrie: move() takes the outer position and resize() the inner size.
// setGeometry would place the inner area at that point and shift a window with a system frame by
// the width of that frame.
void Hauptrahmen::geometrie_anwenden(const QRect& g)
{
    fenster_->resize(g.size());
    fenster_->move(g.topLeft());
}

// Without the self-drawn frame max has no effect. The 100 ms also put maximising after the taskbar
// step that the constructor starts at 50 ms.
void Hauptrahmen::geometrie_setzen(const std::optional<QString>& gespeichert, bool max)
{
    geometrie_anwenden(anfangs_geometrie(gespeichert, arbeitsbereich()));
    if (max && klassisch) // later, so that this geometry becomes the normal one
        QTimer::singleShot(100, this, [this] { maximieren(); });
}

QString Hauptrahmen::normale_geometrie() const
{
    return geometrie_text(maximierung_.normale_geometrie(aktuelle_geometrie()));
}

// The window is not maximised for the system; it is only given the size of the work area. The
// state therefore lives in maximierung_, and Qt's window state does not show it.
void Hauptrahmen::maximieren()
{
    if (!klassisch)
        return;
    const std::optional<QRect> voll = maximierung_.maximieren(aktuelle_geometrie(), arbeitsbereich());
    // No new geometry means there is nothing to do, and size, cursor and symbol stay as they are.
    if (!voll)
        return;
    geometrie_anwenden(*voll);
    // Ends a resize in progress, whose starting geometry no longer applies, and removes a resize
    // cursor that the border may still show.
    rand_.clear();
    aussen->unsetCursor();
    titelleiste->max_symbol(true);
}

void Hauptrahmen::wiederherstellen()
{
    if (!klassisch || !maximierung_.maximiert)
        return;
    // If no earlier geometry is known the window keeps its size, but the button still goes back to
    // the "max" glyph.
    if (const std::optional<QRect> normal = maximierung_.wiederherstellen())
        geometrie_anwenden(*normal);
    titelleiste->max_symbol(false);
}

void Hauptrahmen::umschalten()
{
    if (maximierung_.maximiert)
        wiederherstellen();
    else
        maximieren();
}

void Hauptrahmen::minimieren()
{
    if (!klassisch)
        return;
    // A borderless window is not minimised by every system: give it its frame back for that,
    // and take it away again when the window is shown again.
    vor_minimieren_ = aktuelle_geometrie();
    // The geometry is saved before this line, because the flag change hides the window and adds a
    // frame. The saved value also serves as the mark that tells eventFilter and zurueckgekehrt
    // that the frame must be taken away again.
    fenster_->setWindowFlag(Qt::FramelessWindowHint, false);
    fenster_->showMinimized();
}

// Second half of minimieren, called from the event loop once the window is no longer minimised.
void Hauptrahmen::zurueckgekehrt()
{
    // Several events can each queue a call. The first one empties vor_minimieren_, so the others
    // stop here, as does a call that finds the window minimised again.
    if (!vor_minimieren_ || (fenster_->windowState() & Qt::WindowMinimized))
        return;
    const QRect g = *vor_minimieren_;
    // Must be cleared before show() below: its Show event passes through eventFilter, which would
    // otherwise queue another return.
    vor_minimieren_.reset();
    fenster_->setWindowFlag(Qt::FramelessWindowHint, true);
    geometrie_anwenden(g);
    // Needed because the flag change above hides the window.
    fenster_->show();
    taskleiste_anzeigen();
}

void Hauptrahmen::taskleiste_anzeigen()
{
    // Keep the borderless window in the taskbar and in Alt+Tab (Windows only).
    if (!plattform::taskleiste_stil(hwnd(fenster_)))
        return;
    // A window not yet shown gets by with the new style alone. A visible one has to be hidden and
    // shown again before the taskbar takes notice.
    if (!fenster_->isVisible())
        return;
    fenster_->hide();
    // The short pause lets the hiding be processed first. Hiding also costs the window its place
    // in front and the focus, hence raise and activate.
    QTimer::singleShot(10, this, [this] {
        fenster_->show();
        fenster_->raise();
        fenster_->activateWindow();
    });
}

// Records edge, pointer and geometry at the moment of the press; rand_ziehen measures from these.
// An empty edge is allowed and makes the moves that follow do nothing.
void Hauptrahmen::rand_start(const QString& rand, QPoint global)
{
    rand_ = rand;
    start_maus_ = global;
    start_geometrie_ = aktuelle_geometrie();
}

void Hauptrahmen::rand_ziehen(QPoint global)
{
    if (rand_.isEmpty() || maximierung_.maximiert)
        return;
    // Calculated from the start of the drag, not from the last move: pressed at (500, 400) with
    // the pointer now at (520, 390), the difference is (20, -10) however many moves lie between.
    // Rounding or a minimum size reached on the way thus cannot add up.
    fenster_->setGeometry(rand_geometrie(rand_, start_geometrie_, global - start_maus_,
                                         QSize(minbreite, minhoehe)));
}

void Hauptrahmen::rand_ende()
{
    rand_.clear();
}

void Hauptrahmen::rand_cursor(const QString& rand)
{
    // Opposite corners share a cursor, since they are pulled along the same diagonal.
    static const QHash<QString, Qt::CursorShape> zeiger{
        {QStringLiteral("n"), Qt::SizeVerCursor},   {QStringLiteral("s"), Qt::SizeVerCursor},
        {QStringLiteral("e"), Qt::SizeHorCursor},   {QStringLiteral("w"), Qt::SizeHorCursor},
        {QStringLiteral("nw"), Qt::SizeFDiagCursor}, {QStringLiteral("se"), Qt::SizeFDiagCursor},
        {QStringLiteral("ne"), Qt::SizeBDiagCursor}, {QStringLiteral("sw"), Qt::SizeBDiagCursor},
    };
    if (rand.isEmpty())
        aussen->unsetCursor();
    else
        aussen->setCursor(zeiger.value(rand, Qt::ArrowCursor));
}

// Events of aussen and of the window arrive twice, once through the filter on the application and
// once through their own. The handlers must therefore bear repetition: rand_start stores the same
// values again, rand_ziehen calculates from the start, and a second zurueckgekehrt returns early.
bool Hauptrahmen::eventFilter(QObject* objekt, QEvent* ereignis)
{
    const QEvent::Type typ = ereignis->type();
    if (objekt == aussen) {
        if (typ == QEvent::MouseMove) {
            auto* e = static_cast<QMouseEvent*>(ereignis);
            // With the button held this is a drag and the cursor stays as it is. rand_ziehen
            // ignores the move if no edge was taken.
            if (e->buttons() & Qt::LeftButton) {
                rand_ziehen(e->globalPosition().toPoint());
            } else if (!maximierung_.maximiert) {
                rand_cursor(welcher_rand(e->position().toPoint(), aussen->size()));
            }
        } else if (typ == QEvent::Leave) {
            // During a drag the pointer may leave the frame, and the resize cursor should stay
            // until the release.
            if (rand_.isEmpty())
                aussen->unsetCursor();
        } else if (typ == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(ereignis);
            if (e->button() == Qt::LeftButton && !maximierung_.maximiert)
                rand_start(welcher_rand(e->position().toPoint(), aussen->size()),
                           e->globalPosition().toPoint());
        } else if (typ == QEvent::MouseButtonRelease) {
            rand_ende();
        }
        return false;
    }
    if (objekt == fenster_) {
        // The window state is tested so that the events caused by minimising itself do not count
        // as a return. The call is put off to the event loop, because it changes window flags and
        // should not do so while Qt is still delivering an event to this window.
        if ((typ == QEvent::WindowStateChange || typ == QEvent::Show) && vor_minimieren_
            && !(fenster_->windowState() & Qt::WindowMinimized))
            QTimer::singleShot(0, this, [this] { zurueckgekehrt(); });
        return false;
    }
    // The application filter also sees keys sent to objects that are not widgets, such as the
    // native window object. The type test keeps those out and makes the cast below valid.
    if (typ == QEvent::KeyPress && objekt->isWidgetType()) {
        auto* e = static_cast<QKeyEvent*>(ereignis);
        auto* widget = static_cast<QWidget*>(objekt);
        // Covers dialogs too if their parent chain leads to this window. Windows with another root
        // keep their own handling of the key.
        if (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier)
            && wurzel_von(widget) == fenster_) {
            alt_f4(widget);
            return true; // no further handling of the key
        }
    }
    return false;
}

void Hauptrahmen::alt_f4(QWidget* empfaenger)
{
    QWidget* ziel = nullptr;
    try {
        // Alt+F4 closes what the user is looking at: the window holding the modal grab, else the
        // innermost open dialog or call-out, else the window of the widget that got the key.
        QWidget* modal = QApplication::activeModalWidget();
        // If the main window itself is the modal one it does not count here, so that a dialog
        // below it can still be found.
        if (modal && modal != fenster_)
            ziel = modal;
        if (!ziel)
            innerstes_sammeln(fenster_, ziel);
        // Reached when no shown window offers abbrechen. A dialog without that method is then
        // closed itself if the key went to it.
        if (!ziel)
            ziel = empfaenger ? empfaenger->window() : fenster_;
    } catch (...) {
        ziel = fenster_;
    }
    // The main window goes through the same callback as the close button in the title bar; without
    // a callback nothing happens.
    if (ziel == fenster_) {
        if (schliessen_)
            schliessen_();
    } else if (!abbrechen_aufrufen(ziel)) {
        // Only for windows without abbrechen; the others decide in that method how they end.
        ziel->close();
    }
}

} // namespace vardelo::gui
