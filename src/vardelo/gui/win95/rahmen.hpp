// The self-drawn main window frame in the Windows-95 look: title bar with its glyph buttons,
// menu bar, size grip, moving, edge resizing, maximise/restore/minimise and Alt+F4.
#pragma once

#include "vardelo/gui/win95/geometrie.hpp"

#include <QAbstractButton>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

class QMenu;

namespace vardelo::gui {

// Title-bar glyphs "min", "max", "restore", "close" in icon notation ("k" black, "." clear).
const std::map<QString, QStringList>& GLYPHEN();
// A glyph as an image as wide as its longest row and as high as its rows.
QImage glyph(const QStringList& zeilen);
// The diagonal hatching of the size grip, n x n pixels.
QImage griff_bild(int n = 12);

// Whether a window offers the cancel operation `abbrechen()` (dialogs, the tour's call-outs);
// abbrechen_aufrufen calls it and answers whether there was one.
bool bietet_abbrechen(const QObject* fenster);
bool abbrechen_aufrufen(QObject* fenster);

// A glyph button of the title bar: raised, sunken while pressed; the command runs on release
// only when the pointer is still inside.
class TitelKnopf : public QAbstractButton {
    Q_OBJECT
public:
    TitelKnopf(QWidget* parent, const QImage& bild, std::function<void()> befehl);
    void set_bild(const QImage& bild);
    QImage bild() const { return bild_; }
    QSize sizeHint() const override { return {18, 16}; }

protected:
    void paintEvent(QPaintEvent* ereignis) override;

private:
    QImage bild_;
};

// Navy title bar: icon, bold white title, and the buttons asked for ("min", "max", "close").
// Dragging it moves `fenster` while ziehen_erlaubt() allows; a double-click calls bei_maximieren.
class Titelleiste : public QFrame {
    Q_OBJECT
public:
    Titelleiste(QWidget* parent, QWidget* fenster, const QString& titel, const QPixmap& icon = {},
                const QStringList& knoepfe = {QStringLiteral("close")},
                std::function<void()> bei_schliessen = {}, std::function<void()> bei_minimieren = {},
                std::function<void()> bei_maximieren = {});
    void set_titel(const QString& titel);
    QString titel() const;
    void max_symbol(bool maximiert);

    std::function<bool()> ziehen_erlaubt = [] { return true; };
    TitelKnopf* knopf_min = nullptr;
    TitelKnopf* knopf_max = nullptr;
    TitelKnopf* knopf_schliessen = nullptr;

protected:
    void mousePressEvent(QMouseEvent* ereignis) override;
    void mouseMoveEvent(QMouseEvent* ereignis) override;
    void mouseReleaseEvent(QMouseEvent* ereignis) override;
    void mouseDoubleClickEvent(QMouseEvent* ereignis) override;

private:
    QWidget* fenster_;
    QLabel* titel_label_;
    std::function<void()> bei_maximieren_;
    std::optional<QPoint> versatz_;
};

// Grey menu bar of flat menu buttons. Alt with the underlined letter opens a menu anywhere in
// the application (unless a modal dialog is open). Screen readers see it as a menu bar whose
// buttons are menu items, each with its drop-down menu as its child.
class Menueleiste : public QFrame {
    Q_OBJECT
public:
    Menueleiste(QWidget* parent, QWidget* hauptfenster);
    // A new drop-down menu under a new button; `unterstrich` < 0: nothing underlined, no key.
    QMenu* menue(const QString& label, int unterstrich = 0);
    void oeffnen(QWidget* knopf);
    QWidget* knopf(const QString& label) const { return knoepfe_.value(label); }
    QMenu* menue_von(const QString& label) const;
    // The menu buttons from left to right.
    const QList<QWidget*>& knoepfe() const { return reihe_; }

private:
    QWidget* hauptfenster_;
    QHash<QString, QWidget*> knoepfe_;
    QList<QWidget*> reihe_;
};

// The main window's frame. Classic mode: borderless window with title bar, resize border, size
// grip and Alt+F4; system mode: only the outer container, the minimum and the initial geometry.
// Lives as a child of the main window.
class Hauptrahmen : public QObject {
    Q_OBJECT
public:
    Hauptrahmen(QWidget* fenster, const QString& titel, const QPixmap& icon,
                std::function<void()> schliessen, bool klassisch = true, int minbreite = 900,
                int minhoehe = 520);

    void set_titel(const QString& titel);
    // Classic mode: a size grip for the right end of the status bar; system mode: null.
    QWidget* griff(QWidget* parent);
    void geometrie_setzen(const std::optional<QString>& gespeichert, bool maximiert = false);
    QString normale_geometrie() const;
    void minimieren();
    void maximieren();
    void wiederherstellen();
    void umschalten();
    void alt_f4(QWidget* empfaenger);

    // The work area of the window's screen (without the taskbar).
    QRect arbeitsbereich() const;
    // Edge resizing, also used by the size grip.
    void rand_start(const QString& rand, QPoint global);
    void rand_ziehen(QPoint global);
    void rand_ende();

    QWidget* fenster() const { return fenster_; }

    // True while the frame's own maximise is in effect (always false in system mode).
    bool maximiert() const { return maximierung_.maximiert; }

    bool klassisch;
    int minbreite;
    int minhoehe;
    QFrame* aussen = nullptr;
    QWidget* inhalt = nullptr;
    Titelleiste* titelleiste = nullptr;

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    QRect aktuelle_geometrie() const;
    void geometrie_anwenden(const QRect& g);
    void rand_cursor(const QString& rand);
    void taskleiste_anzeigen();
    void zurueckgekehrt();

    QWidget* fenster_;
    std::function<void()> schliessen_;
    Maximierung maximierung_;
    // Resize state: the edge dragged, the pointer and the window at the start.
    QString rand_;
    QPoint start_maus_;
    QRect start_geometrie_;
    // Minimised by the frame: the geometry to re-apply when the window comes back.
    std::optional<QRect> vor_minimieren_;
};

} // namespace vardelo::gui
