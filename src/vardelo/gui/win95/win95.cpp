// The Windows-95 look: fonts, palette and the style every widget is drawn with.
#include "vardelo/gui/win95/win95.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTranslator>

#include <optional>

namespace vardelo::gui {

QString FONT_FAMILY()
{
    return IS_WIN ? QStringLiteral("MS Sans Serif") : QStringLiteral("DejaVu Sans");
}

int FONT_SIZE()
{
    return IS_WIN ? 8 : 9;
}

QFont FONT()
{
    QFont schrift(FONT_FAMILY(), FONT_SIZE());
    // When the family is not installed, any sans-serif face stands in.
    schrift.setStyleHint(QFont::SansSerif);
    return schrift;
}

QFont FONT_BOLD()
{
    QFont schrift = FONT();
    schrift.setBold(true);
    return schrift;
}

QFont FONT_BIG()
{
    QFont schrift = FONT_BOLD();
    schrift.setPointSize(FONT_SIZE() + 4);
    return schrift;
}

namespace {

// A read-only combo box is drawn without its focus: the field stays white with dark text, no
// navy highlight. None for any other option.
std::optional<QStyleOptionComboBox> ohne_fokus(const QStyleOption* option)
{
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (!combo || combo->editable)
        return std::nullopt;
    QStyleOptionComboBox kopie(*combo);
    kopie.state &= ~QStyle::State_HasFocus;
    return kopie;
}

// Qt's classic "Windows" style with the few values the palette cannot carry: row height of the
// views, heading padding, scrollbar and sash sizes, the plain trough and the read-only combo box.
class Win95Stil : public QProxyStyle {
public:
    Win95Stil() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

    int pixelMetric(PixelMetric metrik, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        switch (metrik) {
        case PM_SplitterWidth:
            return 6;
        case PM_ScrollBarExtent:
            return 16;
        case PM_HeaderMargin:
            return 3;
        default:
            return QProxyStyle::pixelMetric(metrik, option, widget);
        }
    }

    QSize sizeFromContents(ContentsType typ, const QStyleOption* option, const QSize& groesse,
                           const QWidget* widget) const override
    {
        QSize ergebnis = QProxyStyle::sizeFromContents(typ, option, groesse, widget);
        if (typ == CT_ItemViewItem && option) {
            ergebnis.setHeight(zeilen_hoehe(option->fontMetrics));
        } else if (typ == CT_HeaderSection && option) {
            // Padding 1 above and below plus the raised border of 2.
            ergebnis.setHeight(option->fontMetrics.height() + 2 * 1 + 2 * 2);
        }
        return ergebnis;
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* maler,
                     const QWidget* widget) const override
    {
        if ((element == CE_ScrollBarAddPage || element == CE_ScrollBarSubPage)
            && !(option->state & State_Sunken)) {
            maler->fillRect(option->rect, LIGHT);
            return;
        }
        if (element == CE_PushButtonBevel) {
            // The default button: black frame with the raised bevel inside it, also when
            // the button does not press itself on Return (our dialogs bind Return themselves).
            if (const auto* knopf = qstyleoption_cast<const QStyleOptionButton*>(option);
                knopf && (knopf->features & QStyleOptionButton::DefaultButton)) {
                QStyleOptionButton kopie(*knopf);
                kopie.features |= QStyleOptionButton::AutoDefaultButton;
                QProxyStyle::drawControl(element, &kopie, maler, widget);
                return;
            }
        }
        if (element == CE_ComboBoxLabel) {
            if (const std::optional<QStyleOptionComboBox> kopie = ohne_fokus(option)) {
                QProxyStyle::drawControl(element, &*kopie, maler, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, maler, widget);
    }

    void drawComplexControl(ComplexControl steuerung, const QStyleOptionComplex* option,
                            QPainter* maler, const QWidget* widget) const override
    {
        if (steuerung == CC_ComboBox) {
            if (const std::optional<QStyleOptionComboBox> kopie = ohne_fokus(option)) {
                QProxyStyle::drawComplexControl(steuerung, &*kopie, maler, widget);
                return;
            }
        }
        QProxyStyle::drawComplexControl(steuerung, option, maler, widget);
    }
};

QPalette palette_der_optik()
{
    QPalette p;
    for (auto gruppe : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(gruppe, QPalette::Window, FACE);
        p.setColor(gruppe, QPalette::WindowText, DARK);
        p.setColor(gruppe, QPalette::Base, WHITE);
        p.setColor(gruppe, QPalette::AlternateBase, LIGHT);
        p.setColor(gruppe, QPalette::ToolTipBase, INFO_BG);
        p.setColor(gruppe, QPalette::ToolTipText, DARK);
        p.setColor(gruppe, QPalette::PlaceholderText, SHADOW);
        p.setColor(gruppe, QPalette::Text, DARK);
        p.setColor(gruppe, QPalette::Button, FACE);
        p.setColor(gruppe, QPalette::ButtonText, DARK);
        p.setColor(gruppe, QPalette::BrightText, WHITE);
        // 3-D borders: light edge, inner light, dark edge, outer black as on Windows 95.
        p.setColor(gruppe, QPalette::Light, HILITE);
        p.setColor(gruppe, QPalette::Midlight, LIGHT);
        p.setColor(gruppe, QPalette::Mid, SHADOW);
        p.setColor(gruppe, QPalette::Dark, SHADOW);
        p.setColor(gruppe, QPalette::Shadow, DARK);
        // Selections stay navy also in windows without focus.
        p.setColor(gruppe, QPalette::Highlight, NAVY);
        p.setColor(gruppe, QPalette::HighlightedText, WHITE);
        p.setColor(gruppe, QPalette::Link, NAVY);
        p.setColor(gruppe, QPalette::LinkVisited, NAVY);
    }
    // Disabled: grey text, and entries show the face colour.
    p.setColor(QPalette::Disabled, QPalette::WindowText, SHADOW);
    p.setColor(QPalette::Disabled, QPalette::Text, SHADOW);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, SHADOW);
    p.setColor(QPalette::Disabled, QPalette::Base, FACE);
    return p;
}

} // namespace

void apply(QWidget* hauptfenster)
{
    QApplication::setStyle(new Win95Stil);
    QApplication::setPalette(palette_der_optik());
    QApplication::setFont(FONT());
    // Drop-down lists of combo boxes take their colours from the palette (white, navy);
    // menus draw their active entry navy on white text without a border in this style.
    if (hauptfenster) {
        QPalette p = hauptfenster->palette();
        p.setColor(QPalette::Window, FACE);
        hauptfenster->setPalette(p);
        hauptfenster->setAutoFillBackground(true);
    }
}

bool deutsch_laden(QApplication& app)
{
    const QStringList ordner{
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
    };
    auto* uebersetzer = new QTranslator(&app);
    for (const QString& pfad : ordner) {
        if (uebersetzer->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                              QStringLiteral("_"), pfad)) {
            QCoreApplication::installTranslator(uebersetzer);
            return true;
        }
    }
    delete uebersetzer;
    return false;
}

} // namespace vardelo::gui
