/*
 * Builds the common parts of the wizard's pages from plain Qt widgets. A page starts with
 * seitenspalte, which lays a column into it and adds the heading, and then appends its lines with
 * textzeile. The widgets get a parent on creation, which owns and deletes them. No state is kept
 * between calls.
 */
#include "vardelo/gui/assistent/seitenbau.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/gui/win95/win95.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QPalette>
#include <QStringList>
#include <QStringListModel>
#include <QVBoxLayout>

namespace vardelo::gui::seitenbau {

const QString ABRECHNUNGEN_FILTER =
    QStringLiteral("Abrechnungen (CSV, Excel) (*.csv *.xlsx *.xlsm *.xls *.txt);;Alle Dateien (*.*)");


void farbig(QWidget* widget, const QColor& farbe)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, farbe);
    widget->setPalette(p);
}

QLabel* textzeile(QWidget* seite, QVBoxLayout* spalte, const QString& text, int unten,
                  std::optional<QColor> farbe)
{
    auto* label = new QLabel(text, seite);
    // Plain text, so that characters such as "<" in a text show as they are and are not taken for
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (farbe)
        farbig(label, *farbe);
    spalte->addWidget(label);
    if (unten > 0)
        spalte->addSpacing(unten);
    return label;
}

QLabel* ueberschrift(QWidget* seite, QVBoxLayout* spalte, const QString& text, int unten)
{
    QLabel* label = textzeile(seite, spalte, text, unten);
    label->setFont(FONT_BIG());
    return label;
}

QVBoxLayout* seitenspalte(QWidget* seite, const QString& ueberschrift_text, int unten)
{
    auto* spalte = new QVBoxLayout(seite);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    ueberschrift(seite, spalte, ueberschrift_text, unten);
    return spalte;
}

QString punkt(const QString& text)
{
    return QStringLiteral("     •  ") + text;
}

// Fills each line greedily with words while it fits. With room for ten equal characters, "eins
// zwei drei" becomes "eins zwei" and "drei". A word wider than the limit is not split but gets a
// line of its own.
QString umbrochen(const QString& text, const QFontMetrics& masse, int breite)
{
    QStringList zeilen;
    QString zeile;
    for (const QString& wort : text.split(u' ')) {
        const QString probe = zeile.isEmpty() ? wort : zeile + u' ' + wort;
        if (!zeile.isEmpty() && masse.horizontalAdvance(probe) > breite) {
            zeilen << zeile;
            zeile = wort;
        } else {
            zeile = probe;
        }
    }
    zeilen << zeile;
    return zeilen.join(u'\n');
}

QListView* textliste(QWidget* eltern, int zeilen)
{
    auto* liste = new QListView(eltern);
    liste->setModel(new QStringListModel(liste));
    liste->setEditTriggers(QAbstractItemView::NoEditTriggers);
    liste->setSelectionMode(QAbstractItemView::SingleSelection);
    liste->setUniformItemSizes(true);
    // Two pixels of air per row; the frame is added at top and bottom so that it does not eat into
    // the rows.
    const int zeile = liste->fontMetrics().height() + 2;
    liste->setMinimumHeight(zeile * zeilen + 2 * liste->frameWidth());
    return liste;
}

int gewaehlte_zeile(const QListView* liste)
{
    // Accepts a null list, so callers need not check whether the page has been built.
    if (!liste || !liste->selectionModel())
        return -1;
    const QModelIndexList gewaehlt = liste->selectionModel()->selectedRows();
    return gewaehlt.isEmpty() ? -1 : gewaehlt.front().row();
}

// The German text of a refused dealer. SQLite speaks English; the name taken is the case the

} // namespace vardelo::gui::seitenbau
