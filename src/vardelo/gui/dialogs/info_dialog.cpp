/*
 * Paints the program's picture once into a pixmap and lays it out beside a column of text lines
 * and separators, with a single OK button underneath. The constructor does all the work: it calls
 * bild() for the picture and zeile() for each line of text, and hands the widgets to the dialog's
 * layouts. The button and the Return key run the same destroy() call, and no result is set on the
 * way.
 */
#include "vardelo/gui/dialogs/info_dialog.hpp"

#include "vardelo/config.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <qdrawutil.h>

namespace vardelo::gui {

namespace {

// Half of 110 is 55, so a middle of 57 puts the icon two pixels right of and below the exact
// centre.
constexpr int BILD_SEITE = 110;
constexpr int BILD_MITTE = 57;
constexpr int ICON_MASSSTAB = 6;

// The picture: the "app" icon at scale 6 centred on teal, in a sunken border of 2 pixels.
QPixmap bild()
{
    // qDrawWinPanel takes its edge colours from these four palette roles; setting them here keeps
    // the border independent of the application's palette.
    QPalette rand;
    rand.setColor(QPalette::Dark, SHADOW);
    rand.setColor(QPalette::Light, HILITE);
    rand.setColor(QPalette::Shadow, DARK);
    rand.setColor(QPalette::Button, FACE);
    QPixmap leinwand(BILD_SEITE, BILD_SEITE);
    leinwand.fill(TEAL);
    QPainter maler(&leinwand);
    const QImage icon = make_icon(QStringLiteral("app"), ICON_MASSSTAB);
    maler.drawImage(BILD_MITTE - icon.width() / 2, BILD_MITTE - icon.height() / 2, icon);
    // Drawn last, so that the border lies over the teal and the icon; without a fill brush it
    // leaves the inside untouched.
    qDrawWinPanel(&maler, leinwand.rect(), rand, true);
    return leinwand;
}

QLabel* zeile(QWidget* eltern, const QString& text, const QFont& schrift, const QColor& farbe = DARK)
{
    auto* label = new QLabel(text, eltern);
    // Plain text keeps Qt from guessing at markup in the string.
    label->setTextFormat(Qt::PlainText);
    label->setFont(schrift);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, farbe);
    label->setPalette(p);
    return label;
}

} // namespace

InfoDialog::InfoDialog(QWidget* master) : Dialog(master, QStringLiteral("Info über Vardelo"))
{
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(14, 14, 14, 14);
    spalte->setSpacing(0);

    auto* oben = new QHBoxLayout;
    oben->setSpacing(14);
    auto* leinwand = new QLabel(inhalt);
    leinwand->setPixmap(bild());
    leinwand->setFixedSize(BILD_SEITE, BILD_SEITE);
    oben->addWidget(leinwand, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    text->addWidget(zeile(inhalt, QStringLiteral("Vardelo"), FONT_BIG()));
    text->addWidget(zeile(inhalt, QStringLiteral("Version %1").arg(QString::fromLatin1(APP_VERSION)), FONT()));
    text->addSpacing(8);
    text->addWidget(trenner(inhalt, false));
    text->addSpacing(8);
    text->addWidget(zeile(inhalt, QStringLiteral("Provisionsabrechnung für Unterhändler"), FONT()));
    text->addSpacing(8);
    text->addWidget(trenner(inhalt, false));
    text->addSpacing(8);
    text->addWidget(zeile(inhalt, QStringLiteral("Arbeitsspeicher für Provisionen: reichlich"), FONT(), SHADOW));
    text->addStretch(1);
    oben->addLayout(text, 1);
    spalte->addLayout(oben);

    spalte->addSpacing(12);
    spalte->addWidget(knopfleiste({{QStringLiteral("OK"), [this] { destroy(); }}}), 0, Qt::AlignHCenter);
    bei_eingabetaste = [this] { destroy(); };
}

} // namespace vardelo::gui
