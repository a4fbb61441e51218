// Window geometry as numbers (see geometrie.hpp).
#include "vardelo/gui/win95/geometrie.hpp"

#include <QRegularExpression>

#include <algorithm>

namespace vardelo::gui {

// Converts window geometry between text and rectangles and computes start placement, maximising,
// edge dragging and dialog positions. anfangs_geometrie() uses geometrie_lesen() as its strict
// parser and falls back to looser size parsing. The edge letters that welcher_rand() produces are
// the ones rand_geometrie() interprets. Only Maximierung keeps state between calls.
std::optional<QRect> geometrie_lesen(const QString& text)
{
    // At most six digits per number, so toInt() cannot overflow. The text puts the size first,
    // while QRect takes the position first.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(\d{1,6})x(\d{1,6})\+(-?\d{1,6})\+(-?\d{1,6})\s*$)"));
    const QRegularExpressionMatch treffer = form.match(text);
    if (!treffer.hasMatch())
        return std::nullopt;
    return QRect(treffer.captured(3).toInt(), treffer.captured(4).toInt(), treffer.captured(1).toInt(),
                 treffer.captured(2).toInt());
}

QString geometrie_text(const QRect& g)
{
    return QStringLiteral("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
}

QRect anfangs_geometrie(const std::optional<QString>& gespeichert, const QRect& arbeitsbereich)
{
    if (gespeichert && gespeichert->contains(u'+')) {
        // Size and position: taken unchanged. An unreadable text falls through to its size part.
        if (auto g = geometrie_lesen(*gespeichert))
            return *g;
    }
    int breite = 1200;
    int hoehe = 720;
    if (gespeichert && gespeichert->contains(u'x')) {
        // Only the part before the first plus sign counts, so "800x600+abc" still yields 800 x
        // 600.
        const QStringList teile = gespeichert->section(u'+', 0, 0).split(u'x');
        if (teile.size() == 2) {
            bool ok_b = false;
            bool ok_h = false;
            const int b = teile[0].trimmed().toInt(&ok_b);
            const int h = teile[1].trimmed().toInt(&ok_h);
            if (ok_b && ok_h && b > 0 && h > 0) {
                breite = b;
                hoehe = h;
            }
        }
    }
    // Cut before centring: the default 1200 x 720 in a 1024 x 768 area at 0,0 becomes 1024 x 720
    // at 0,24.
    breite = std::min(breite, arbeitsbereich.width());
    hoehe = std::min(hoehe, arbeitsbereich.height());
    const int x = arbeitsbereich.x() + (arbeitsbereich.width() - breite) / 2;
    const int y = arbeitsbereich.y() + (arbeitsbereich.height() - hoehe) / 2;
    return {x, y, breite, hoehe};
}

std::optional<QRect> Maximierung::maximieren(const QRect& aktuell, const QRect& arbeitsbereich)
{
    // A second call must not overwrite the remembered geometry with the maximised one.
    if (maximiert)
        return std::nullopt;
    normal = aktuell;
    maximiert = true;
    return arbeitsbereich;
}

std::optional<QRect> Maximierung::wiederherstellen()
{
    if (!maximiert)
        return std::nullopt;
    maximiert = false;
    return normal;
}

QRect Maximierung::normale_geometrie(const QRect& aktuell) const
{
    // The flag is tested as well because `normal` keeps its old value after restoring.
    return maximiert && normal ? *normal : aktuell;
}

QString welcher_rand(QPoint p, QSize g, int rand)
{
    QString ergebnis;
    // Top wins over bottom and left over right where zones overlap. In a 200 x 100 frame with zone
    // 5, the point 197,97 gives "se".
    if (p.y() < rand)
        ergebnis += u'n';
    else if (p.y() >= g.height() - rand)
        ergebnis += u's';
    if (p.x() < rand)
        ergebnis += u'w';
    else if (p.x() >= g.width() - rand)
        ergebnis += u'e';
    return ergebnis;
}

QRect rand_geometrie(const QString& rand, const QRect& start, QPoint delta, QSize minimum)
{
    int x = start.x();
    int y = start.y();
    int breite = start.width();
    int hoehe = start.height();
    if (rand.contains(u'e'))
        breite = std::max(minimum.width(), start.width() + delta.x());
    if (rand.contains(u's'))
        hoehe = std::max(minimum.height(), start.height() + delta.y());
    if (rand.contains(u'w')) {
        breite = std::max(minimum.width(), start.width() - delta.x());
        // The shift follows the clamped width, not the raw delta. From x 100 and width 300, a
        // delta of 250 with minimum 200 gives width 200 and x 200, so the right edge stays at 400.
        x = start.x() + (start.width() - breite);
    }
    if (rand.contains(u'n')) {
        hoehe = std::max(minimum.height(), start.height() - delta.y());
        y = start.y() + (start.height() - hoehe);
    }
    return {x, y, breite, hoehe};
}

QPoint dialog_position(const QRect& m, QSize d)
{
    // Both offsets are non-negative, so the division rounds down.
    const int x = m.x() + std::max(0, (m.width() - d.width()) / 2);
    // Owner height 600 and dialog height 300 give an offset of 100; a dialog 700 high gets 0.
    const int y = m.y() + std::max(0, (m.height() - d.height()) / 3);
    return {std::max(0, x), std::max(0, y)};
}

} // namespace vardelo::gui
