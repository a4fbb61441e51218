// Progress of a long import or export run (see fortschritt_dialog.hpp).
#include "vardelo/gui/dialogs/fortschritt_dialog.hpp"

#include "vardelo/gui/win95/geometrie.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vardelo::gui {

namespace {

// Width of the text lines and the bar.
constexpr int BREITE = 340;
// Blocks of the bar: width and gap.
constexpr int BLOCK = 8;
// Together with BLOCK this makes a step of 10 pixels from one block to the next.
constexpr int LUECKE = 2;

} // namespace

// ---- Bar ------------------------------------------------------------------------------------

FortschrittBalken::FortschrittBalken(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FortschrittBalken::set_anteil(double anteil)
{
    // NaN is sorted out first, because clamp would pass it through: its comparisons are all false.
    // It would then never equal the old value and would reach lround() when painting.
    const double neu = std::isnan(anteil) ? 0.0 : std::clamp(anteil, 0.0, 1.0);
    if (neu == anteil_)
        return;
    anteil_ = neu;
    update();
}

QSize FortschrittBalken::sizeHint() const
{
    return {BREITE, 18};
}

void FortschrittBalken::paintEvent(QPaintEvent*)
{
    QPainter maler(this);
    const QRect r = rect();
    maler.fillRect(r, FACE);
    // Thin sunken frame: dark edge above and left, light edge below and right.
    maler.setPen(SHADOW);
    maler.drawLine(r.topLeft(), r.topRight());
    maler.drawLine(r.topLeft(), r.bottomLeft());
    maler.setPen(HILITE);
    maler.drawLine(r.bottomLeft(), r.bottomRight());
    maler.drawLine(r.topRight(), r.bottomRight());

    const QRect innen = r.adjusted(2, 2, -2, -2);
    // At a width of 340 the inside is 336 pixels. A part of 0.25 fills 84 of them: blocks start at
    // 0, 10 and so on up to 80, and the last is cut to 4 pixels by the min below. The bar thus
    // grows by pixels, not by whole blocks.
    const int gefuellt = static_cast<int>(std::lround(innen.width() * anteil_));
    maler.setClipRect(innen);
    for (int x = 0; x < gefuellt; x += BLOCK + LUECKE)
        maler.fillRect(innen.x() + x, innen.y(), std::min(BLOCK, gefuellt - x), innen.height(), NAVY);
}

// ---- Window ---------------------------------------------------------------------------------

FortschrittFenster::FortschrittFenster(QWidget* master, const QString& titel)
    : Dialog(master, titel)
{
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(12, 12, 12, 12);
    spalte->setSpacing(0);

    text_zeile = new QLabel(inhalt);
    detail_zeile = new QLabel(inhalt);
    for (QLabel* zeile : {text_zeile, detail_zeile}) {
        zeile->setTextFormat(Qt::PlainText);
        zeile->setFixedWidth(BREITE);
    }
    spalte->addWidget(text_zeile);
    spalte->addSpacing(4);
    spalte->addWidget(detail_zeile);
    spalte->addSpacing(10);
    balken = new FortschrittBalken(inhalt);
    spalte->addWidget(balken);
    spalte->addSpacing(12);

    abbrechen_knopf = knopf(inhalt, u"Abbrechen"_s, [this] { abbrechen(); }, {}, 10);
    abbrechen_knopf->setDefault(true);
    spalte->addWidget(abbrechen_knopf, 0, Qt::AlignHCenter);
}

FortschrittFenster::~FortschrittFenster()
{
    // Modal was built with a pointer to this window, so it is released while the window is still
    // whole. After schliessen() it is already empty and this does nothing.
    modal_.reset();
}

void FortschrittFenster::anzeigen(const QString& text, const QString& detail, double anteil)
{
    const QFontMetrics metrik = text_zeile->fontMetrics();
    // Cutting in the middle keeps both ends of the line, such as a count in front and a file
    // extension at the end; the detail line loses only its end.
    text_zeile->setText(metrik.elidedText(text, Qt::ElideMiddle, BREITE));
    detail_zeile->setText(metrik.elidedText(detail, Qt::ElideRight, BREITE));
    balken->set_anteil(anteil);
}

void FortschrittFenster::oeffnen()
{
    QWidget* m = master() ? master()->window() : nullptr;
    if (layout())
        layout()->activate();
    // The size has to be final before the move, as dialog_position() works with size(). Without a
    // master the position is left to the system.
    adjustSize();
    if (m)
        move(dialog_position(QRect(m->mapToGlobal(QPoint(0, 0)), m->size()), size()));
    // Modal without a loop of its own: Qt keeps input away from the other windows while the
    // work processes events.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
    modal_ = std::make_unique<Modal>(this, m);
}

void FortschrittFenster::schliessen()
{
    // The owner first, so that the system activates it when the window goes.
    modal_.reset();
    destroy();
}

void FortschrittFenster::abbrechen()
{
    // Unlike a dialog that closes on cancel, this one must stay until the work has noticed the
    // flag. The flag is never taken back, so the button has no further use.
    abgebrochen_ = true;
    abbrechen_knopf->setEnabled(false);
}

// ---- Scope object ---------------------------------------------------------------------------

FortschrittDialog::FortschrittDialog(QWidget* master, const QString& titel, int verzoegerung_ms,
                                     int takt_ms)
    : master_(master), mit_master_(master != nullptr), titel_(titel), verzoegerung_ms_(verzoegerung_ms),
      takt_ms_(takt_ms)
{
    uhr_.start();
}

FortschrittDialog::~FortschrittDialog()
{
    // fenster_ is null if the window never appeared or was deleted along with its master.
    // Otherwise it is closed in order first, then deleted at once instead of waiting for the
    // master.
    if (fenster_) {
        fenster_->schliessen();
        delete fenster_.data();
    }
}

bool FortschrittDialog::faellig() const
{
    // With the default times a report at 600 ms is not due and one at 1000 ms is. If that one was
    // finished at 1005 ms, the next is due from 1045 ms on. A window that has gone makes this
    // false for good.
    if (!gebaut_)
        return !verzichtet_ && uhr_.elapsed() >= verzoegerung_ms_;
    return fenster_ && uhr_.elapsed() - zuletzt_ms_ >= takt_ms_;
}

void FortschrittDialog::melden(const QString& text, const QString& detail, double anteil)
{
    if (!faellig())
        return;
    if (!gebaut_) {
        // A QPointer is null both for a master that was deleted and for one never given;
        // mit_master_ tells the two apart. Giving up is final: later reports do nothing and
        // abgebrochen() stays true.
        if (mit_master_ && (!master_ || schliesst(master_))) {
            verzichtet_ = true;
            return;
        }
        // Stays true even if the window is deleted later, so a second one is never built.
        gebaut_ = true;
        fenster_ = new FortschrittFenster(master_, titel_);
        fenster_->anzeigen(text, detail, anteil);
        fenster_->oeffnen();
    } else {
        fenster_->anzeigen(text, detail, anteil);
    }
    // Taken before the events are processed, so their time counts towards the next interval.
    // Processing comes last because a handler may delete the window, and nothing after it touches
    // fenster_.
    zuletzt_ms_ = uhr_.elapsed();
    // Repaint, and let the button and the keys of the window work.
    QApplication::processEvents();
}

bool FortschrittDialog::abgebrochen() const
{
    if (verzichtet_ || (mit_master_ && !master_))
        return true;
    if (gebaut_)
        return !fenster_ || fenster_->abgebrochen();
    return false;
}

} // namespace vardelo::gui
