// The modal dialog base and the message boxes (see dialog.hpp).
//
// Modality: the dialog is an application-modal Qt window while shown, so Qt delivers no input
// to the other windows; Qt keeps a stack of modal windows, so a nested dialog blocks the outer
// one and, once closed, leaves the outer one modal again. On Windows the owner is in addition
// disabled through Modal, as the system does for its own dialogs.
#include "vardelo/gui/win95/dialog.hpp"

#include "vardelo/gui/win95/win95.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>

namespace vardelo::gui {

namespace {

// Focus attempts: one now, then up to 50 more, 20 ms apart, while the window is not yet active.
constexpr int FOKUS_VERSUCHE = 50;
constexpr int FOKUS_ABSTAND_MS = 20;

} // namespace

QWidget* hauptfenster_von(QWidget* widget)
{
    while (widget && widget->parentWidget())
        widget = widget->parentWidget();
    return widget;
}

bool schliesst(QWidget* widget)
{
    QWidget* haupt = hauptfenster_von(widget);
    return haupt && haupt->property(SCHLIESST_MARKE).toBool();
}

Dialog::Dialog(QWidget* master, const QString& titel, bool groesse_aenderbar)
    : QWidget(master, Qt::Dialog | (KLASSISCH ? Qt::FramelessWindowHint : Qt::WindowFlags())),
      master_(master), klassisch_(KLASSISCH)
{
    setWindowTitle(titel);
    QPalette p = palette();
    p.setColor(QPalette::Window, FACE);
    setPalette(p);
    setAutoFillBackground(true);
    if (master && !master->window()->windowIcon().isNull())
        setWindowIcon(master->window()->windowIcon());

    auto* spalte = new QVBoxLayout(this);
    spalte->setSpacing(0);
    // Fixed size unless asked otherwise: the window keeps the size its content asks for.
    if (!groesse_aenderbar)
        spalte->setSizeConstraint(QLayout::SetFixedSize);
    if (klassisch_) {
        // Raised border 2 and padding 2, the self-drawn title bar with only the close button.
        spalte->setContentsMargins(4, 4, 4, 4);
        titelleiste = new Titelleiste(this, this, titel, {}, {QStringLiteral("close")},
                                      [this] { abbrechen(); });
        spalte->addWidget(titelleiste);
    } else {
        spalte->setContentsMargins(0, 0, 0, 0);
    }
    inhalt = new QWidget(this);
    spalte->addWidget(inhalt, 1);
}

Dialog::~Dialog()
{
    // Destroyed while someone waits in zeigen(): hand over the result and end the wait.
    if (modal_)
        modal_->beenden();
    warten_beenden();
}

void Dialog::set_titel(const QString& titel)
{
    setWindowTitle(titel);
    if (titelleiste)
        titelleiste->set_titel(titel);
}

void Dialog::warten_beenden()
{
    if (!warten_)
        return;
    warten_->ergebnis = result;
    warten_->fertig = true;
    warten_->schleife->quit();
    warten_ = nullptr;
}

QVariant Dialog::zeigen(QWidget* fokus)
{
    if (gezeigt_ || zerstoert_)
        return result;
    if (schliesst(master_ ? master_.data() : this)) {
        destroy();
        return {};
    }

    QWidget* m = master_ ? master_->window() : nullptr;
    besitzer_ = m;
    fokus_ = fokus ? fokus : this;
    // The window holding the modality now (perhaps an outer dialog) gets it back afterwards,
    // and the widget that had the keyboard focus gets it back (normally the positions table).
    const QPointer<QWidget> vorher = QApplication::activeModalWidget();
    const QPointer<QWidget> fokus_vorher = QApplication::focusWidget();

    // Requested size, then the position: centred, one third down, never above or left of m.
    if (layout())
        layout()->activate();
    // The requested size also when it exceeds two thirds of the screen, where adjustSize()
    // would cut a resizable dialog's tables short.
    if (sizeHint().isValid())
        resize(sizeHint().expandedTo(minimumSizeHint()));
    else
        adjustSize();
    if (m)
        move(dialog_position(QRect(m->mapToGlobal(QPoint(0, 0)), m->size()), size()));

    QEventLoop schleife;
    Warten warten;
    warten.schleife = &schleife;
    warten_ = &warten;
    const QPointer<Dialog> selbst(this);

    setWindowModality(Qt::ApplicationModal);
    gezeigt_ = true;
    show();
    modal_ = std::make_unique<Modal>(this, m);
    if (klassisch_ && m)
        m->installEventFilter(this);
    fokus_erzwingen(0);

    if (!warten.fertig)
        schleife.exec(QEventLoop::DialogExec);
    // The loop may also end because the application quits: then close the dialog here, so
    // that nothing stays modal or disabled.
    if (selbst && !selbst->zerstoert_) {
        warten.ergebnis = result;
        destroy();
    }

    if (selbst && besitzer_)
        besitzer_->removeEventFilter(selbst);
    if (vorher && vorher != selbst && vorher->isVisible()) {
        vorher->raise();
        vorher->activateWindow();
    }
    if (fokus_vorher && fokus_vorher->isVisible() && fokus_vorher->isEnabled()) {
        fokus_vorher->window()->activateWindow();
        fokus_vorher->setFocus(Qt::ActiveWindowFocusReason);
    }
    return warten.ergebnis;
}

void Dialog::fokus_erzwingen(int versuch)
{
    if (zerstoert_ || !isVisible())
        return;
    raise();
    activateWindow();
    if (fokus_)
        fokus_->setFocus(Qt::ActiveWindowFocusReason);
    // Window managers may map the window later; keep trying for about a second.
    if (!isActiveWindow() && versuch < FOKUS_VERSUCHE)
        QTimer::singleShot(FOKUS_ABSTAND_MS, this, [this, versuch] { fokus_erzwingen(versuch + 1); });
}

void Dialog::destroy()
{
    if (zerstoert_)
        return;
    zerstoert_ = true;
    // Enable the owner before the window goes, so that the system activates the owner.
    if (modal_) {
        modal_->beenden();
        modal_.reset();
    }
    warten_beenden();
    hide();
}

void Dialog::abbrechen()
{
    result = QVariant();
    destroy();
}

QFrame* Dialog::knopfleiste(const std::vector<Knopf>& knoepfe, int standard)
{
    auto* leiste = new QFrame(inhalt);
    auto* zeile = new QHBoxLayout(leiste);
    zeile->setContentsMargins(4, 0, 4, 0);
    zeile->setSpacing(8); // 4 pixels on either side of each button
    for (int i = 0; i < static_cast<int>(knoepfe.size()); ++i) {
        QPushButton* k = knopf(leiste, knoepfe[i].first, knoepfe[i].second, {}, 10);
        k->setDefault(i == standard);
        zeile->addWidget(k);
    }
    return leiste;
}

void Dialog::keyPressEvent(QKeyEvent* ereignis)
{
    switch (ereignis->key()) {
    case Qt::Key_Escape:
        abbrechen();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (bei_eingabetaste) {
            bei_eingabetaste();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(ereignis);
}

void Dialog::closeEvent(QCloseEvent* ereignis)
{
    // The close request cancels; a dialog's own abbrechen may decline to close.
    ereignis->ignore();
    if (!zerstoert_)
        abbrechen();
}

void Dialog::hideEvent(QHideEvent* ereignis)
{
    // Hidden from outside while shown: treat it as closed, so that nobody waits forever.
    if (gezeigt_ && !zerstoert_ && !ereignis->spontaneous())
        destroy();
    QWidget::hideEvent(ereignis);
}

void Dialog::paintEvent(QPaintEvent* ereignis)
{
    QWidget::paintEvent(ereignis);
    if (klassisch_) {
        QPainter maler(this);
        qDrawWinPanel(&maler, rect(), palette(), false);
    }
}

bool Dialog::eventFilter(QObject* objekt, QEvent* ereignis)
{
    // Classic frame: whenever the owner gets the focus while this dialog is open, bring the
    // dialog to the front again.
    if (objekt == besitzer_ && isVisible() && !zerstoert_
        && (ereignis->type() == QEvent::FocusIn || ereignis->type() == QEvent::WindowActivate)) {
        raise();
        activateWindow();
    }
    return false;
}

// ---- Message boxes --------------------------------------------------------------------------

namespace {

// Shows a message box and returns the value of the chosen button (null when cancelled).
QVariant meldung(QWidget* master, const QString& titel, const QString& text, const QString& icon,
                 const std::vector<std::pair<QString, QVariant>>& knoepfe, int standard)
{
    auto* d = new Dialog(master, titel);
    const QPointer<Dialog> dialog(d);
    auto* spalte = new QVBoxLayout(d->inhalt);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);

    auto* oben = new QWidget(d->inhalt);
    auto* zeile = new QHBoxLayout(oben);
    zeile->setContentsMargins(12, 14, 12, 8);
    zeile->setSpacing(14);
    auto* bild = new QLabel(oben);
    bild->setPixmap(QPixmap::fromImage(make_icon(icon, 2)));
    bild->setFixedSize(32, 32);
    zeile->addWidget(bild, 0, Qt::AlignTop);
    auto* label = new QLabel(zusammenhalten(text), oben);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Wrapped at 420 pixels: as wide as the text needs, at most 420. A text that breaks its own
    // lines (the short guide) keeps them as they are while its widest line fits in 560.
    const QFontMetrics masse(label->font());
    int grenze = 420;
    if (text.contains(u'\n')) {
        int breiteste = 0;
        for (const QString& zeile : label->text().split(u'\n'))
            breiteste = std::max(breiteste, masse.horizontalAdvance(zeile));
        if (breiteste <= 560)
            grenze = std::max(grenze, breiteste + 1);
    }
    const QRect noetig = masse.boundingRect(QRect(0, 0, grenze, 100000), Qt::TextWordWrap, label->text());
    label->setFixedWidth(std::min(grenze, noetig.width() + 1));
    zeile->addWidget(label, 1, Qt::AlignLeft | Qt::AlignTop);
    spalte->addWidget(oben);

    std::vector<Knopf> befehle;
    for (const auto& [beschriftung, wert] : knoepfe) {
        befehle.emplace_back(beschriftung, [d, wert] {
            d->result = wert;
            d->destroy();
        });
    }
    spalte->addSpacing(4);
    spalte->addWidget(d->knopfleiste(befehle, standard), 0, Qt::AlignHCenter);
    spalte->addSpacing(12);
    d->bei_eingabetaste = befehle.at(static_cast<std::size_t>(standard)).second;

    const QVariant ergebnis = d->zeigen();
    delete dialog.data();
    return ergebnis;
}

void ok_box(QWidget* master, const QString& titel, const QString& text, const QString& icon)
{
    meldung(master, titel, text, icon, {{QStringLiteral("OK"), true}}, 0);
}

} // namespace

QScrollArea* rollbereich(QWidget* eltern, QWidget* koerper, const QWidget* master, QSize aussen)
{
    auto* rollbar = new QScrollArea(eltern);
    rollbar->setFrameShape(QFrame::NoFrame);
    rollbar->setWidgetResizable(true);
    rollbar->setWidget(koerper);
    rollbar->viewport()->setAutoFillBackground(false);
    koerper->setAutoFillBackground(false);
    const QSize braucht = koerper->sizeHint();
    QSize platz = braucht;
    if (const QScreen* schirm = master ? master->screen() : QApplication::primaryScreen()) {
        const QSize frei = schirm->availableGeometry().size() - aussen;
        platz = braucht.boundedTo(frei);
        // A horizontal scroll bar takes its height from the content, which must not scroll down too.
        if (platz.width() < braucht.width())
            platz.setHeight(std::min(frei.height(), braucht.height() + rollbar->horizontalScrollBar()->sizeHint().height()));
        // And a vertical one its width.
        if (platz.height() < braucht.height())
            platz.setWidth(std::min(frei.width(), braucht.width() + rollbar->verticalScrollBar()->sizeHint().width()));
    }
    rollbar->setMinimumSize(platz);
    QObject::connect(qApp, &QApplication::focusChanged, rollbar, [rollbar, koerper](QWidget*, QWidget* neu) {
        if (neu && koerper->isAncestorOf(neu))
            rollbar->ensureWidgetVisible(neu);
    });
    return rollbar;
}

QString zusammenhalten(QString text)
{
    static const QRegularExpression ZAHL_UND_EINHEIT(QStringLiteral("(\\d) (%|€)"));
    return text.replace(ZAHL_UND_EINHEIT, QStringLiteral("\\1\u00a0\\2"));
}

void info(QWidget* master, const QString& titel, const QString& text)
{
    ok_box(master, titel, text, QStringLiteral("info"));
}

void warnung(QWidget* master, const QString& titel, const QString& text)
{
    ok_box(master, titel, text, QStringLiteral("warnung"));
}

void fehler(QWidget* master, const QString& titel, const QString& text)
{
    ok_box(master, titel, text, QStringLiteral("fehler"));
}

bool frage(QWidget* master, const QString& titel, const QString& text, const QString& ja,
           const QString& nein, bool ja_standard)
{
    const QVariant r = meldung(master, titel, text, QStringLiteral("frage"), {{ja, true}, {nein, false}},
                               ja_standard ? 0 : 1);
    return r.isValid() && r.toBool();
}

std::optional<int> auswahl(QWidget* master, const QString& titel, const QString& text, const QStringList& knoepfe,
                           int standard)
{
    std::vector<std::pair<QString, QVariant>> liste;
    for (int i = 0; i < knoepfe.size(); ++i)
        liste.emplace_back(knoepfe[i], i);
    const QVariant r = meldung(master, titel, text, QStringLiteral("frage"), liste, standard);
    return r.isValid() ? std::optional<int>(r.toInt()) : std::nullopt;
}

std::optional<QString> eingabe(QWidget* master, const QString& titel, const QString& text,
                               const QString& anfang)
{
    auto* d = new Dialog(master, titel);
    const QPointer<Dialog> dialog(d);
    auto* spalte = new QVBoxLayout(d->inhalt);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);

    auto* label = new QLabel(text, d->inhalt);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setContentsMargins(12, 12, 12, 4);
    spalte->addWidget(label);

    auto* feld = new QLineEdit(anfang, d->inhalt);
    feld->setFixedWidth(feld_breite(feld, 46));
    feld->selectAll();
    auto* feld_rand = new QHBoxLayout;
    feld_rand->setContentsMargins(12, 4, 12, 4);
    feld_rand->addWidget(feld);
    spalte->addLayout(feld_rand);

    auto ok = [d, feld] {
        d->result = feld->text(); // exactly as typed
        d->destroy();
    };
    spalte->addSpacing(6);
    spalte->addWidget(d->knopfleiste({{QStringLiteral("OK"), ok},
                                      {QStringLiteral("Abbrechen"), [d] { d->abbrechen(); }}},
                                     0),
                      0, Qt::AlignHCenter);
    spalte->addSpacing(12);
    d->bei_eingabetaste = ok;

    const QVariant ergebnis = d->zeigen(feld);
    delete dialog.data();
    if (!ergebnis.isValid())
        return std::nullopt;
    return ergebnis.toString();
}

} // namespace vardelo::gui
