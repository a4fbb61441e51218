// The building blocks the setup wizard's pages share: page texts and headings, bullet lines,
// list views over texts, and the path conversions between the fields and the file system.
#pragma once

#include "vardelo/utf8.hpp"

#include <QColor>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>

class QFontMetrics;
class QLabel;
class QListView;
class QVBoxLayout;
class QWidget;

namespace vardelo::gui::seitenbau {

// The statement file types of every chooser of the wizard that picks statements.
extern const QString ABRECHNUNGEN_FILTER;
// Indent of the lines that belong to an option above them.
inline constexpr int EINZUG = 22;
// Width at which indented texts wrap.
inline constexpr int UMBRUCH_EINZUG = 440;

void farbig(QWidget* widget, const QColor& farbe);
// A label wrapping at the page's width (or a smaller one), with `unten` pixels below.
QLabel* textzeile(QWidget* seite, QVBoxLayout* spalte, const QString& text, int unten = 6,
                  std::optional<QColor> farbe = std::nullopt);
// A page heading in the large font.
QLabel* ueberschrift(QWidget* seite, QVBoxLayout* spalte, const QString& text, int unten = 10);
// The column a page is laid out in, edge to edge and without spacing, opened by its heading.
QVBoxLayout* seitenspalte(QWidget* seite, const QString& ueberschrift_text, int unten = 10);
// "     •  text".
QString punkt(const QString& text);
// Check boxes do not wrap by themselves: break the text between words at `breite` pixels.
QString umbrochen(const QString& text, const QFontMetrics& masse, int breite);
// A list view n lines high over a list of texts.
QListView* textliste(QWidget* eltern, int zeilen);
// The selected line of such a list, or -1.
int gewaehlte_zeile(const QListView* liste);

} // namespace vardelo::gui::seitenbau
