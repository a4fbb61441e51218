// What the application's colours and measures mean, as the look gives them. Models, delegates
// and dialogs name a role ("von Hand", "auffällig", an entry field of n characters) and the look
// answers with its colour or its width, so no window holds a colour value or a width formula.
#pragma once

#include <QColor>
#include <QString>

#include <cstddef>

class QFont;
class QFontMetrics;
class QPlainTextEdit;
class QWidget;

namespace vardelo::gui {

// Colours with a meaning in the application, beside the look's named palette (FACE, TEAL, …).
enum class Rolle {
    VonHand,           // text of a payout the user decided: a typed amount, a zero, a chosen percentage
    Abweichend,        // text of a payout that differs from its commission
    Auffaellig,        // background of an implausible payout
    AuffaelligHinweis, // text that points to implausible payouts: status field, dealer row, export warning
    EingabeFehler,     // background of the inline amount editor while its text is no amount
    Rundgang,          // the outline the tour draws around what it explains
    AssistentBild,     // the ground at the foot of the wizard's picture
    DruckLinie,        // pen of a printed Beleg: rules and text
    DruckKopf,         // ground of a table heading on a printed Beleg
    Abgerechnet,       // text of a position an issued Gutschrift has settled (locked)
    StornoOhneUrsprung, // text of a cancellation computed by today's rule for want of its contract;
                        // the status field that counts them
};

QColor farbe(Rolle rolle);

// Fill of the chart's series i (a dealer in the year overview's bars): the look's sixteen
// colours without grey, black and white, taken in turn; never the colour of the ground.
QColor reihen_farbe(std::size_t reihe);

// Gives the widget's text (QPalette::WindowText) the role's colour.
void text_faerben(QWidget* widget, Rolle rolle);

// Style sheet of the inline editor over a table cell: a thin black border, no padding; while its
// text is no amount (`fehler`) the EingabeFehler background.
QString zellen_editor_stil(bool fehler);

// ---- Measures -------------------------------------------------------------------------------

// Width of n characters, as "width in characters" is meant: n times the digit 0.
int zeichen_breite(const QFontMetrics& masse, int zeichen);

// Width of an entry field of n characters: the characters, the sunken border and the text margin.
int feld_breite(const QWidget* feld, int zeichen);

// Room a table cell keeps around its text: the style's margins and a little air.
inline constexpr int ZELLRAND = 14;

// Width a column needs to show the text in that font whole (money, "%" and sum columns).
int zellen_breite(const QFont& schrift, const QString& text);

// Row height of the views: the larger of 18 and the line spacing + 5.
int zeilen_hoehe(const QFontMetrics& masse);

// Height of a multi-line field showing n lines: the lines, the document margin, the sunken border.
int mehrzeilig_hoehe(const QPlainTextEdit* feld, int zeilen);

} // namespace vardelo::gui
