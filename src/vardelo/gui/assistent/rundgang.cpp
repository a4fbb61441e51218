#include "vardelo/gui/assistent/rundgang.hpp"

#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace vardelo::gui {

namespace {

void farbe(QWidget* widget, const QColor& c)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, c);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

// One side of the red outline: a borderless window owned by the main window.
QWidget* umriss_seite(QWidget* hauptfenster, const QRect& flaeche)
{
    auto* seite = new QWidget(hauptfenster, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    seite->setAttribute(Qt::WA_ShowWithoutActivating);
    farbe(seite, gui::farbe(Rolle::Rundgang));
    seite->setGeometry(flaeche.x(), flaeche.y(), std::max(1, flaeche.width()), std::max(1, flaeche.height()));
    seite->show();
    besitzer_setzen(seite, hauptfenster);
    return seite;
}

} // namespace

QPoint sprechblase_position(const QRect& ziel, const QSize& blase, const QRect& haupt)
{
    const int x = ziel.x();
    const int y = ziel.y();
    const int h = ziel.height();
    const int pw = blase.width();
    const int ph = blase.height();
    const int rx = haupt.x();
    const int ry = haupt.y();
    const int rw = haupt.width();
    const int rh = haupt.height();
    QPoint p;
    if (y + h + Rundgang::ABSTAND_PX + ph <= ry + rh)
        p = {x, y + h + Rundgang::ABSTAND_PX};
    else if (y - Rundgang::ABSTAND_PX - ph >= ry)
        p = {x, y - Rundgang::ABSTAND_PX - ph};
    else
        p = {x + Rundgang::VERSATZ_PX, y + Rundgang::VERSATZ_PX};
    // The lower limit first, then the upper one: a call-out too big for the window keeps its
    // right and bottom edges inside.
    p.setX(std::min(std::max(p.x(), rx + Rundgang::INNEN_PX), rx + rw - pw - Rundgang::INNEN_PX));
    p.setY(std::min(std::max(p.y(), ry + Rundgang::INNEN_PX), ry + rh - ph - Rundgang::INNEN_PX));
    return p;
}

// ---- Call-out ---------------------------------------------------------------------------------

Sprechblase::Sprechblase(QWidget* hauptfenster, Rundgang& rundgang, int nr, int anzahl, const QString& titel,
                         const QString& text)
    : QWidget(hauptfenster, Qt::Tool | Qt::FramelessWindowHint), rundgang_(rundgang)
{
    setWindowTitle(titel);
    setFocusPolicy(Qt::StrongFocus);
    farbe(this, DARK);
    auto* aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(1, 1, 1, 1);
    aussen->setSizeConstraint(QLayout::SetFixedSize);

    auto* gelb = new QFrame(this);
    farbe(gelb, INFO_BG);
    aussen->addWidget(gelb);
    auto* spalte = new QVBoxLayout(gelb);
    spalte->setContentsMargins(10, 8, 10, 8);
    spalte->setSpacing(0);

    auto* kopf = new QHBoxLayout;
    kopf->setSpacing(6);
    auto* birne = new QLabel(gelb);
    birne->setPixmap(QPixmap::fromImage(make_icon(QStringLiteral("birne"), 1)));
    kopf->addWidget(birne);
    auto* titel_label = new QLabel(titel, gelb);
    titel_label->setTextFormat(Qt::PlainText);
    titel_label->setFont(FONT_BOLD());
    kopf->addWidget(titel_label, 1);
    spalte->addLayout(kopf);

    spalte->addSpacing(6);
    erklaerung = new QLabel(zusammenhalten(text), gelb);
    erklaerung->setTextFormat(Qt::PlainText);
    erklaerung->setWordWrap(true);
    erklaerung->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Wrapped at 330 pixels: as wide as the text needs, at most that.
    const QRect noetig = QFontMetrics(erklaerung->font())
                             .boundingRect(QRect(0, 0, Rundgang::UMBRUCH_PX, 100000), Qt::TextWordWrap, erklaerung->text());
    erklaerung->setFixedWidth(std::min(Rundgang::UMBRUCH_PX, noetig.width() + 1));
    spalte->addWidget(erklaerung);
    spalte->addSpacing(8);

    auto* fuss = new QHBoxLayout;
    fuss->setSpacing(0);
    zaehler = new QLabel(QStringLiteral("Schritt %1 von %2").arg(nr + 1).arg(anzahl), gelb);
    QPalette grau = zaehler->palette();
    grau.setColor(QPalette::WindowText, SHADOW);
    zaehler->setPalette(grau);
    fuss->addWidget(zaehler);
    fuss->addSpacing(12);
    fuss->addStretch(1);
    const bool letzter = nr + 1 >= anzahl;
    if (!letzter) {
        b_beenden = knopf(gelb, QStringLiteral("Beenden"), [this] { rundgang_.beenden(); });
        fuss->addWidget(b_beenden);
        fuss->addSpacing(12);
    }
    b_zurueck = knopf(gelb, QStringLiteral("< Zurück"), [this] { rundgang_.zurueck(); });
    b_zurueck->setEnabled(nr > 0);
    fuss->addWidget(b_zurueck);
    fuss->addSpacing(4);
    b_weiter = knopf(gelb, letzter ? QStringLiteral("Fertig") : QStringLiteral("Weiter >"),
                     [this] { rundgang_.weiter(); });
    b_weiter->setDefault(true);
    fuss->addWidget(b_weiter);
    // The keys belong to the call-out itself, whatever was clicked last.
    for (QPushButton* k : {b_beenden, b_zurueck, b_weiter})
        if (k)
            k->setFocusPolicy(Qt::NoFocus);
    spalte->addLayout(fuss);
}

void Sprechblase::abbrechen()
{
    rundgang_.beenden();
}

void Sprechblase::keyPressEvent(QKeyEvent* ereignis)
{
    switch (ereignis->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        rundgang_.weiter();
        return;
    case Qt::Key_Left:
        rundgang_.zurueck();
        return;
    case Qt::Key_Escape:
        rundgang_.beenden();
        return;
    default:
        QWidget::keyPressEvent(ereignis);
    }
}

// ---- Tour -------------------------------------------------------------------------------------

Rundgang::Rundgang(QWidget* hauptfenster, std::vector<RundgangSchritt> schritte, QObject* eltern)
    : QObject(eltern), hauptfenster_(hauptfenster), schritte_(std::move(schritte))
{
    if (schritte_.empty())
        beenden();
    else
        zeige(0);
}

Rundgang::~Rundgang()
{
    aufraeumen();
}

std::array<QWidget*, 4> Rundgang::umriss() const
{
    return {umriss_[0].data(), umriss_[1].data(), umriss_[2].data(), umriss_[3].data()};
}

void Rundgang::entfernen(QPointer<Sprechblase>& blase, std::array<QPointer<QWidget>, 4>& umriss)
{
    // Windows already gone are skipped; deleted later because a button of the call-out may be
    // the one whose click brought us here.
    if (blase) {
        blase->hide();
        blase->deleteLater();
    }
    blase = nullptr;
    for (QPointer<QWidget>& seite : umriss) {
        if (seite) {
            seite->hide();
            seite->deleteLater();
        }
        seite = nullptr;
    }
}

void Rundgang::zeige(int n)
{
    if (beendet_ || n < 0 || n >= anzahl())
        return;
    // Set the windows of the step on show aside; they go only once the next step stands.
    QPointer<Sprechblase> alte_blase = blase_;
    std::array<QPointer<QWidget>, 4> alter_umriss = umriss_;
    blase_ = nullptr;
    umriss_ = {};
    // While the program shuts down nothing new appears.
    if (!hauptfenster_ || schliesst(hauptfenster_)) {
        entfernen(alte_blase, alter_umriss);
        beenden();
        return;
    }
    // The target as it is laid out now.
    nr_ = n;
    const RundgangSchritt& schritt = schritte_[static_cast<std::size_t>(n)];
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect haupt(hauptfenster_->mapToGlobal(QPoint(0, 0)), hauptfenster_->size());
    QWidget* ziel = schritt.element();
    std::optional<QRect> ziel_rect;
    if (ziel)
        ziel_rect = QRect(ziel->mapToGlobal(QPoint(0, 0)), ziel->size());

    // The red outline around it.
    if (ziel_rect) {
        const int x = ziel_rect->x();
        const int y = ziel_rect->y();
        const int w = ziel_rect->width();
        const int h = ziel_rect->height();
        umriss_[0] = umriss_seite(hauptfenster_, QRect(x - RAHMEN_PX, y - RAHMEN_PX, w + 2 * RAHMEN_PX, RAHMEN_PX));
        umriss_[1] = umriss_seite(hauptfenster_, QRect(x - RAHMEN_PX, y + h, w + 2 * RAHMEN_PX, RAHMEN_PX));
        umriss_[2] = umriss_seite(hauptfenster_, QRect(x - RAHMEN_PX, y, RAHMEN_PX, h));
        umriss_[3] = umriss_seite(hauptfenster_, QRect(x + w, y, RAHMEN_PX, h));
    }

    // The call-out, built hidden and placed beside the target (a vanished target: in the
    // middle of the main window).
    auto* blase = new Sprechblase(hauptfenster_, *this, n, anzahl(), schritt.titel, schritt.text);
    blase_ = blase;
    blase->adjustSize();
    const QSize groesse = blase->sizeHint();
    const QPoint ort = ziel_rect ? sprechblase_position(*ziel_rect, groesse, haupt)
                                 : haupt.center() - QPoint(groesse.width() / 2, groesse.height() / 2);
    // Placed, shown, raised, focused; the grab makes it the only window taking input.
    blase->setWindowModality(Qt::ApplicationModal);
    blase->move(ort);
    blase->show();
    blase->raise();
    blase->activateWindow();
    blase->setFocus(Qt::ActiveWindowFocusReason);

    // The first step disables the main window; later ones only join the lock.
    if (!modal_)
        modal_ = std::make_unique<Modal>(blase, hauptfenster_);
    else
        besitzer_setzen(blase, hauptfenster_);

    // Only now the previous step goes, so that the window never stands without a call-out.
    entfernen(alte_blase, alter_umriss);
    if (blase_)
        blase_->setFocus(Qt::ActiveWindowFocusReason);
}

void Rundgang::weiter()
{
    if (nr_ + 1 >= anzahl())
        beenden();
    else
        zeige(nr_ + 1);
}

void Rundgang::zurueck()
{
    if (nr_ > 0)
        zeige(nr_ - 1);
}

void Rundgang::beenden()
{
    if (beendet_)
        return;
    aufraeumen();
    deleteLater();
}

void Rundgang::aufraeumen()
{
    beendet_ = true;
    // The main window first, so that the system activates it when the call-out goes.
    if (modal_) {
        modal_->beenden();
        modal_.reset();
    }
    entfernen(blase_, umriss_);
    // The keyboard goes back to the main window, where the user left it.
    if (hauptfenster_ && hauptfenster_->isVisible() && !schliesst(hauptfenster_))
        hauptfenster_->activateWindow();
}

} // namespace vardelo::gui
