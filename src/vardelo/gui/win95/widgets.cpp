// Small building blocks of the look: frames, inner window, status bar, buttons, tooltip,
// separator, group box, scrolling tree view and proportional column widths.
#include "vardelo/gui/win95/win95.hpp"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <cmath>

namespace vardelo::gui {

Sanduhr::Sanduhr()
{
    // Qt keeps override cursors on a stack, so nested objects are fine as long as each push here
    // is matched by the one pop in the destructor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

Sanduhr::~Sanduhr()
{
    QApplication::restoreOverrideCursor();
}

namespace {

// Colours a widget through its palette. Child widgets inherit palette colours they do not set
// themselves, which is how a label inside a coloured bar gets its text colour.
void faerben(QWidget* widget, const QColor& hintergrund, const QColor& vordergrund = DARK)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, hintergrund);
    p.setColor(QPalette::WindowText, vordergrund);
    widget->setPalette(p);
    // Without this a plain child widget does not paint its Window colour and the parent's
    // background shows through.
    widget->setAutoFillBackground(true);
}

} // namespace

Sunken::Sunken(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setLineWidth(2);
}

// ---- Inner window ---------------------------------------------------------------------------

Fenster::Fenster(QWidget* parent, const QString& titel, const QPixmap& icon) : QFrame(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    setLineWidth(2);
    faerben(this, FACE);

    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(1, 1, 1, 1);
    spalte->setSpacing(0);

    titelleiste = new QWidget(this);
    // The white foreground is meant for titel_label_, which sets no colour of its own and inherits
    // it from this bar.
    faerben(titelleiste, NAVY, WHITE);
    titelleiste->setFixedHeight(18);
    auto* zeile = new QHBoxLayout(titelleiste);
    zeile->setContentsMargins(2, 0, 0, 0);
    zeile->setSpacing(0);
    if (!icon.isNull()) {
        auto* bild = new QLabel(titelleiste);
        bild->setPixmap(icon);
        zeile->addWidget(bild);
    }
    setAccessibleName(titel);
    titel_label_ = new QLabel(titel, titelleiste);
    titel_label_->setFont(FONT_BOLD());
    titel_label_->setContentsMargins(3, 0, 3, 0);
    titel_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    zeile->addWidget(titel_label_, 1);
    spalte->addWidget(titelleiste);

    auto* rand = new QWidget(this);
    auto* rand_layout = new QVBoxLayout(rand);
    rand_layout->setContentsMargins(1, 1, 1, 1); // with the outer 1: 2 pixels inset
    inhalt = new QWidget(rand);
    faerben(inhalt, FACE);
    rand_layout->addWidget(inhalt);
    spalte->addWidget(rand, 1);
}

void Fenster::set_titel(const QString& titel)
{
    titel_label_->setText(titel);
    // The accessible name is a second copy of the title, first set in the constructor; both must
    // change together or screen readers announce the old one.
    setAccessibleName(titel);
}

QString Fenster::titel() const
{
    return titel_label_->text();
}

// ---- Status bar -----------------------------------------------------------------------------

Statusleiste::Statusleiste(QWidget* parent, const std::vector<std::pair<QString, int>>& felder)
    : QFrame(parent)
{
    faerben(this, FACE);
    auto* zeile = new QHBoxLayout(this);
    zeile->setContentsMargins(0, 2, 2, 2);
    zeile->setSpacing(2);
    for (const auto& [schluessel, breite] : felder) {
        auto* feld = new QLabel(this);
        feld->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        feld->setLineWidth(1);
        feld->setContentsMargins(4, 0, 4, 0);
        feld->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        feld->setTextFormat(Qt::PlainText);
        if (breite > 0) {
            // The fixed width includes the label's margins and border, so both are added to the
            // text: 10 characters of 7 pixels give 70 + 8 + 2 = 80.
            feld->setFixedWidth(zeichen_breite(feld->fontMetrics(), breite) + 2 * 4 + 2 * 1);
            zeile->addWidget(feld, 0);
        } else {
            feld->setMinimumWidth(1);
            // Ignored takes the text's length out of the layout's size calculation. A long message
            // is then cut off instead of forcing the window wider. set() also recognises the
            // flexible field by this policy.
            feld->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            zeile->addWidget(feld, 1);
        }
        felder_.insert(schluessel, feld);
    }
}

void Statusleiste::set(const QString& schluessel, const QString& text)
{
    QLabel* feld = felder_.value(schluessel);
    // A key that was not among the constructor's fields yields null and the text is dropped
    // silently.
    if (!feld)
        return;
    feld->setText(text);
    // The field that takes the rest may be squeezed to a few letters in a narrow window: its
    // whole message stays at hand under the mouse.
    if (feld->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
        feld->setToolTip(text.trimmed());
}

QLabel* Statusleiste::feld(const QString& schluessel) const
{
    return felder_.value(schluessel);
}

// ---- Push button ----------------------------------------------------------------------------

QPushButton* knopf(QWidget* parent, const QString& text, std::function<void()> befehl,
                   const QPixmap& icon, int breite)
{
    auto* k = new QPushButton(text, parent);
    // Inside a QDialog push buttons are auto-default unless told otherwise, and Enter could then
    // click one. A dialog that wants a default button has to choose it explicitly.
    k->setAutoDefault(false);
    if (!icon.isNull()) {
        k->setIcon(QIcon(icon));
        k->setIconSize(icon.size());
    }
    if (breite > 0) {
        // Text area of `breite` characters plus padding 8 and border 2 on each side.
        int noetig = zeichen_breite(k->fontMetrics(), breite) + 2 * 8 + 2 * 2;
        if (!icon.isNull())
            noetig += icon.width() + 6;
        // A minimum, not a fixed width, so the layout may still make the button wider. Ten
        // characters of 7 pixels need 70 + 16 + 4 = 90, and a 16 pixel icon raises that to 112.
        k->setMinimumWidth(noetig);
    }
    // The lambda owns the command and the button is the connection's context, so both end with the
    // button. Whatever the command captured by reference or pointer must live as long.
    if (befehl)
        QObject::connect(k, &QPushButton::clicked, k, [befehl = std::move(befehl)] { befehl(); });
    return k;
}

// ---- Tooltip --------------------------------------------------------------------------------

Tooltip::Tooltip(QWidget* widget, const QString& text) : QObject(widget), widget_(widget), text_(text)
{
    timer_.setSingleShot(true);
    timer_.setInterval(VERZOEGERUNG_MS);
    connect(&timer_, &QTimer::timeout, this, &Tooltip::zeigen);
    // The filter lets the tooltip follow the mouse without subclassing the widget. As a QObject
    // child of the widget, the tooltip is deleted along with it.
    widget->installEventFilter(this);
}

// The state is derived on each call from the label's visibility and the timer, so there is no
// separate flag to keep in step. A visible label takes precedence over a running timer.
Tooltip::Zustand Tooltip::zustand() const
{
    if (fenster_ && fenster_->isVisible())
        return Zustand::Gezeigt;
    return timer_.isActive() ? Zustand::Geplant : Zustand::Ruhe;
}

QWidget* Tooltip::fenster() const
{
    return fenster_.data();
}

bool Tooltip::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (objekt == widget_) {
        switch (ereignis->type()) {
        case QEvent::Enter:
            // Starting a running timer restarts it, so the full delay counts from the latest
            // entry.
            timer_.start();
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Hide:
            // These events also cancel a tooltip that is still waiting. After a press it stays
            // away until the pointer enters the widget again.
            verbergen();
            break;
        default:
            break;
        }
    }
    return false; // the widget's own handling goes on
}

void Tooltip::zeigen()
{
    if (text_.isEmpty())
        return;
    // The label is created on first display and then only hidden and reused, so fenster() returns
    // null until then. Its parent widget_ owns it.
    if (!fenster_) {
        fenster_ = new QLabel(widget_, Qt::ToolTip | Qt::FramelessWindowHint);
        fenster_->setFrameStyle(QFrame::Box | QFrame::Plain);
        fenster_->setLineWidth(1);
        fenster_->setContentsMargins(4, 1, 4, 1);
        fenster_->setTextFormat(Qt::PlainText);
        faerben(fenster_, INFO_BG, DARK);
    }
    fenster_->setText(text_);
    fenster_->adjustSize();
    // The ToolTip flag makes the label a top-level window despite its parent, so it needs global
    // coordinates. For a widget 22 pixels high it appears 10 to the right of and 26 below the
    // widget's top left corner.
    fenster_->move(widget_->mapToGlobal(QPoint(0, 0)) + QPoint(10, widget_->height() + 4));
    fenster_->show();
}

void Tooltip::verbergen()
{
    // The timer is stopped first so that a pending timeout cannot bring the label up after the
    // hide.
    timer_.stop();
    if (fenster_)
        fenster_->hide();
}

// ---- Flat toolbar button --------------------------------------------------------------------

ToolbarButton::ToolbarButton(QWidget* parent, const QString& text, const QPixmap& icon,
                             std::function<void()> befehl, const QString& tooltip)
    : QAbstractButton(parent), icon_(icon), befehl_(std::move(befehl))
{
    setText(text);
    setFont(FONT());
    // A click leaves the keyboard focus where it was, for instance in the field being edited.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // QAbstractButton emits clicked only when released inside the button.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (befehl_)
            befehl_();
    });
    if (!tooltip.isEmpty())
        tooltip_ = new Tooltip(this, tooltip);
}

// Pressed wins over hovered. Nothing is stored but ueber_, so a change of either state shows at
// the next repaint.
ToolbarButton::Relief ToolbarButton::relief() const
{
    if (isDown())
        return Relief::Versenkt;
    return ueber_ ? Relief::Erhaben : Relief::Flach;
}

QSize ToolbarButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // The icon sits above the text, so widths compete and heights add up. A 24 x 24 icon over text
    // 40 wide and 13 high gives a content of 40 x 38 and a hint of 54 x 44.
    const int inhalt_breite = std::max(icon_.width(), fm.horizontalAdvance(text()));
    const int inhalt_hoehe = icon_.height() + 1 + fm.height();
    // Padding 6 horizontal and 2 vertical, border 1.
    return {inhalt_breite + 2 * 6 + 2, inhalt_hoehe + 2 * 2 + 2};
}

void ToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter maler(this);
    maler.fillRect(rect(), FACE);
    const Relief r = relief();
    const QRect rahmen = rect().adjusted(0, 0, -1, -1);
    if (r != Relief::Flach) {
        const bool versenkt = r == Relief::Versenkt;
        // Light comes from the top left: a raised button has bright top and left edges and dark
        // bottom and right ones. Sunken swaps the two colours.
        maler.setPen(versenkt ? SHADOW : HILITE);
        maler.drawLine(rahmen.topLeft(), rahmen.topRight());
        maler.drawLine(rahmen.topLeft(), rahmen.bottomLeft());
        maler.setPen(versenkt ? HILITE : SHADOW);
        maler.drawLine(rahmen.bottomLeft(), rahmen.bottomRight());
        maler.drawLine(rahmen.topRight(), rahmen.bottomRight());
    }
    const int versatz = r == Relief::Versenkt ? 1 : 0;
    const QFontMetrics fm(font());
    const int hoehe = icon_.height() + 1 + fm.height();
    // The block of icon, gap and text is centred as a whole. At height 44 with a block of 38, y is
    // 3, or 4 while pressed; the same one-pixel shift applies horizontally.
    int y = (height() - hoehe) / 2 + versatz;
    if (!icon_.isNull()) {
        maler.drawPixmap((width() - icon_.width()) / 2 + versatz, y, icon_);
        y += icon_.height() + 1;
    }
    const QRect text_rechteck(versatz, y, width(), fm.height());
    if (isEnabled()) {
        maler.setPen(DARK);
        maler.drawText(text_rechteck, Qt::AlignHCenter | Qt::AlignTop, text());
    } else {
        // Disabled text looks engraved: a bright copy one pixel down and right, then the dark text
        // over it. In the reverse order the bright copy would cover parts of the dark one.
        maler.setPen(HILITE);
        maler.drawText(text_rechteck.translated(1, 1), Qt::AlignHCenter | Qt::AlignTop, text());
        maler.setPen(SHADOW);
        maler.drawText(text_rechteck, Qt::AlignHCenter | Qt::AlignTop, text());
    }
}

void ToolbarButton::enterEvent(QEnterEvent* ereignis)
{
    // relief() reads this flag while painting, so each change needs an update() to become visible.
    ueber_ = true;
    update();
    QAbstractButton::enterEvent(ereignis);
}

void ToolbarButton::leaveEvent(QEvent* ereignis)
{
    ueber_ = false;
    update();
    QAbstractButton::leaveEvent(ereignis);
}

// ---- Separator, group box -------------------------------------------------------------------

Trenner::Trenner(QWidget* parent, bool senkrecht) : QWidget(parent), senkrecht_(senkrecht)
{
    // Two pixels, exactly the dark and the bright strip that paintEvent draws side by side to form
    // an etched line.
    if (senkrecht)
        setFixedWidth(2);
    else
        setFixedHeight(2);
}

void Trenner::paintEvent(QPaintEvent*)
{
    QPainter maler(this);
    if (senkrecht_) {
        maler.fillRect(0, 0, 1, height(), SHADOW);
        maler.fillRect(1, 0, 1, height(), HILITE);
    } else {
        maler.fillRect(0, 0, width(), 1, SHADOW);
        maler.fillRect(0, 1, width(), 1, HILITE);
    }
}

Trenner* trenner(QWidget* parent, bool senkrecht)
{
    return new Trenner(parent, senkrecht);
}

QGroupBox* gruppe(QWidget* parent, const QString& titel)
{
    auto* g = new QGroupBox(titel, parent);
    g->setContentsMargins(6, 4, 6, 4);
    return g;
}

// Puts the label in column 0 and both fields together in column 1 of the row. The first field has
// a fixed width of `zeichen` characters, the second takes the remaining width. The fields belong
// to `eltern`; the returned pointers do not transfer ownership.
std::pair<QLineEdit*, QLineEdit*> feldpaar(QGridLayout* raster, int zeile, QWidget* eltern,
                                           const QString& beschriftung, int zeichen)
{
    raster->addWidget(new QLabel(beschriftung, eltern), zeile, 0);
    auto* paar = new QHBoxLayout;
    paar->setSpacing(4);
    auto* erstes = new QLineEdit(eltern);
    erstes->setFixedWidth(feld_breite(erstes, zeichen));
    auto* zweites = new QLineEdit(eltern);
    paar->addWidget(erstes);
    paar->addWidget(zweites, 1);
    raster->addLayout(paar, zeile, 1);
    return {erstes, zweites};
}

QLineEdit* kurzfeld(QGridLayout* raster, int zeile, QWidget* eltern, const QString& beschriftung, int laenge)
{
    raster->addWidget(new QLabel(beschriftung, eltern), zeile, 0);
    auto* feld = new QLineEdit(eltern);
    feld->setMaxLength(laenge);
    // One character wider than the longest permitted entry: with `laenge` 5 the field has room for
    // six digits.
    feld->setFixedWidth(feld_breite(feld, laenge + 1));
    raster->addWidget(feld, zeile, 1, Qt::AlignLeft);
    return feld;
}

// ---- Scrolling tree view --------------------------------------------------------------------

ScrollBaum scroll_tree(QWidget* parent, QTreeView* baum)
{
    auto* rahmen = new Sunken(parent);
    faerben(rahmen, WHITE);
    auto* raster = new QGridLayout(rahmen);
    raster->setContentsMargins(0, 0, 0, 0);
    raster->setSpacing(0);
    if (!baum)
        baum = new QTreeView(rahmen);
    else
        baum->setParent(rahmen);
    // The Sunken frame around the tree already draws the border; the tree's own would double it.
    baum->setFrameShape(QFrame::NoFrame);
    // The view then takes one row's height for all instead of measuring each, so the rows must
    // really be equally high.
    baum->setUniformRowHeights(true);
    baum->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    baum->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    raster->addWidget(baum, 0, 0);
    raster->setRowStretch(0, 1);
    raster->setColumnStretch(0, 1);
    return {rahmen, baum};
}

// ---- Proportional column widths -------------------------------------------------------------

std::vector<int> flex_breiten(int verfuegbar, int fest, const std::vector<FlexSpalte>& flex)
{
    // If the fixed columns already exceed the available width, the rest is 0 and each flexible
    // column gets its minimum.
    const int rest = std::max(0, verfuegbar - fest);
    double summe = 0;
    for (const FlexSpalte& s : flex)
        summe += s.anteil;
    std::vector<int> breiten;
    for (const FlexSpalte& s : flex) {
        const int anteil = summe > 0 ? static_cast<int>(std::floor(rest * s.anteil / summe)) : 0;
        // With 500 available, 200 fixed and shares 1 and 2 at a minimum of 120, the rest of 300
        // splits into 100 and 200, and the first is raised to 120. The sum may therefore exceed
        // the rest; rounding down may also leave a few pixels unused. The results keep the order
        // of `flex`.
        breiten.push_back(std::max(s.minimum, anteil));
    }
    return breiten;
}

namespace {

// Runs the given function after each resize of the object it watches and lets the event pass on.
class BreitenWaechter : public QObject {
public:
    BreitenWaechter(QObject* parent, std::function<void()> anpassen)
        : QObject(parent), anpassen_(std::move(anpassen))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* ereignis) override
    {
        if (ereignis->type() == QEvent::Resize)
            anpassen_();
        return false;
    }

private:
    std::function<void()> anpassen_;
};

} // namespace

// Keeps the flexible columns fitted to the tree's width. Only a resize of the viewport triggers
// this by itself, so the returned function is there for other occasions, such as a change of the
// fixed columns or the first fit.
std::function<void()> auto_breite(QTreeView* baum, const std::vector<FlexSpalte>& flex, int reserve)
{
    // Otherwise the header would stretch the last column itself and override the width calculated
    // for it.
    baum->header()->setStretchLastSection(false);
    // The header has one minimum for all sections; let it allow the smallest column minimum.
    for (const FlexSpalte& s : flex)
        baum->header()->setMinimumSectionSize(std::min(baum->header()->minimumSectionSize(), s.minimum));
    // The returned function may outlive the tree. The guarded pointer then becomes null and the
    // call does nothing.
    QPointer<QTreeView> zeiger(baum);
    std::function<void()> anpassen = [zeiger, flex, reserve] {
        QTreeView* b = zeiger.data();
        if (!b)
            return;
        const int verfuegbar = b->viewport()->width() - reserve;
        // With so little room, as before the view is laid out, the columns keep the widths they
        // have.
        if (verfuegbar < 50)
            return;
        QHeaderView* kopf = b->header();
        int fest = 0;
        for (int spalte = 0; spalte < kopf->count(); ++spalte) {
            if (kopf->isSectionHidden(spalte))
                continue;
            const bool flexibel = std::any_of(flex.begin(), flex.end(),
                                              [spalte](const FlexSpalte& s) { return s.spalte == spalte; });
            // Fixed columns count with their current width, so one the user has dragged wider
            // leaves less for the flexible ones.
            if (!flexibel)
                fest += kopf->sectionSize(spalte);
        }
        const std::vector<int> breiten = flex_breiten(verfuegbar, fest, flex);
        for (std::size_t i = 0; i < flex.size(); ++i) {
            // Without a model, or with fewer columns than `flex` names, the missing sections are
            // skipped.
            if (flex[i].spalte < kopf->count())
                kopf->resizeSection(flex[i].spalte, breiten[i]);
        }
    };
    // The viewport is watched rather than the tree because its width also changes when the
    // vertical scroll bar appears or goes. The watcher belongs to the tree and holds its own copy
    // of the function.
    baum->viewport()->installEventFilter(new BreitenWaechter(baum, anpassen));
    return anpassen;
}

} // namespace vardelo::gui
