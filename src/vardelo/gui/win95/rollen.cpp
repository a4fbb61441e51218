/*
 * Answers colour roles with fixed RGB values and turns character or line counts into pixel sizes
 * taken from font metrics. The functions keep no state beyond one constant colour table. The digit
 * 0 is the unit for widths given in characters: feld_breite builds on zeichen_breite, and
 * zellen_editor_stil takes its error background from farbe.
 */
#include "vardelo/gui/win95/rollen.hpp"

#include <QFontMetrics>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace vardelo::gui {

QColor farbe(Rolle rolle)
{
    switch (rolle) {
    case Rolle::VonHand:
        return {0x00, 0x00, 0xc0};
    case Rolle::Abweichend:
    case Rolle::AuffaelligHinweis:
        return {0xa0, 0x00, 0x00};
    case Rolle::Auffaellig:
        return {0xff, 0xf0, 0x80};
    case Rolle::EingabeFehler:
        return {0xff, 0xc0, 0xc0};
    case Rolle::Rundgang:
        return {0xff, 0x00, 0x00};
    case Rolle::AssistentBild:
        return {0x00, 0x60, 0x60};
    case Rolle::DruckLinie:
        return {0x00, 0x00, 0x00};
    case Rolle::DruckKopf:
        return {0xe4, 0xe4, 0xe4};
    case Rolle::Abgerechnet:
        return {0x00, 0x70, 0x30};
    case Rolle::StornoOhneUrsprung:
        return {0x80, 0x00, 0x80};
    }
    // Reached only by a value that has no case above; the result is an invalid QColor, not black.
    return {};
}

QColor reihen_farbe(std::size_t reihe)
{
    static const QColor FARBEN[] = {{0x00, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0x80, 0x00, 0x00}, {0x80, 0x80, 0x00},
                                    {0x80, 0x00, 0x80}, {0x00, 0x80, 0x00}, {0x00, 0x00, 0xff}, {0xff, 0x00, 0x00},
                                    {0x00, 0xc0, 0xc0}, {0xc0, 0xc0, 0x00}, {0xff, 0x00, 0xff}, {0x00, 0xc0, 0x00}};
    // The modulo keeps every index inside the twelve entries: series 12 gets the colour of series
    // 0 again, series 13 that of series 1.
    return FARBEN[reihe % std::size(FARBEN)];
}

void text_faerben(QWidget* widget, Rolle rolle)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, farbe(rolle));
    widget->setPalette(p);
}

QString zellen_editor_stil(bool fehler)
{
    QString stil = QStringLiteral("QLineEdit { border: 1px solid #000000; padding: 0px; ");
    if (fehler)
        stil += QStringLiteral("background: %1; ").arg(farbe(Rolle::EingabeFehler).name());
    return stil + u'}';
}

int zeichen_breite(const QFontMetrics& masse, int zeichen)
{
    return masse.horizontalAdvance(u'0') * zeichen;
}

int feld_breite(const QWidget* feld, int zeichen)
{
    // With a digit 7 pixels wide, 10 characters need 70 + 4 + 4 = 78 pixels.
    return zeichen_breite(feld->fontMetrics(), zeichen) + 2 * 2 + 4;
}

int zellen_breite(const QFont& schrift, const QString& text)
{
    return QFontMetrics(schrift).horizontalAdvance(text) + ZELLRAND;
}

int zeilen_hoehe(const QFontMetrics& masse)
{
    // A line spacing of 12 would give 17 and is raised to 18; 16 gives 21.
    return std::max(18, masse.lineSpacing() + 5);
}

int mehrzeilig_hoehe(const QPlainTextEdit* feld, int zeilen)
{
    return zeilen * feld->fontMetrics().lineSpacing() + 2 * static_cast<int>(feld->document()->documentMargin())
           + 2 * 2;
}

} // namespace vardelo::gui
