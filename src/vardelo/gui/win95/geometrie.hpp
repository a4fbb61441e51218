// Window geometry as numbers: the text form "{w}x{h}+{x}+{y}", the initial placement, the
// edge zones and edge resizing of the self-drawn frame, and where a dialog goes over its owner.
// All pure, so they work without a screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace vardelo::gui {

// Width in pixels of the edge zones used for resizing.
inline constexpr int RAND = 5;

// Reads "{w}x{h}+{x}+{y}" (x and y may be negative, as "+-8"); nullopt when it is not that form.
std::optional<QRect> geometrie_lesen(const QString& text);
// Writes a geometry as "{w}x{h}+{x}+{y}".
QString geometrie_text(const QRect& geometrie);

// Initial window geometry: a stored text with size and position is taken as it is; otherwise the
// size (stored "{w}x{h}", else 1200 x 720) is cut to the work area and centred in it.
QRect anfangs_geometrie(const std::optional<QString>& gespeichert, const QRect& arbeitsbereich);

// Maximising to the work area and restoring. While maximised the geometry from before is kept.
struct Maximierung {
    bool maximiert = false;
    std::optional<QRect> normal;

    // Remembers `aktuell` and answers the work area; nullopt (no change) when already maximised.
    std::optional<QRect> maximieren(const QRect& aktuell, const QRect& arbeitsbereich);
    // Answers the remembered geometry; nullopt when not maximised or when none is remembered.
    std::optional<QRect> wiederherstellen();
    // The geometry to store: the remembered one while maximised, otherwise `aktuell`.
    QRect normale_geometrie(const QRect& aktuell) const;
};

// The edge zone of a point in a frame of the given size: "n"/"s" then "w"/"e", or "".
QString welcher_rand(QPoint punkt, QSize groesse, int rand = RAND);

// The geometry after dragging `rand` by `delta` from `start`; never below `minimum`, and the
// opposite edge stays where it was.
QRect rand_geometrie(const QString& rand, const QRect& start, QPoint delta, QSize minimum);

// Top-left corner of a dialog of size `dialog` over its owner window `besitzer`: centred
// horizontally, one third down, never left of or above the owner's corner nor below 0.
QPoint dialog_position(const QRect& besitzer, QSize dialog);

} // namespace vardelo::gui
