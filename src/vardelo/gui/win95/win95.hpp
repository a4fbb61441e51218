// The Windows-95 look in one place: named colours, fonts, the application-wide defaults,
// the pixel icons drawn from text, and the small building blocks every window is made of.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "vardelo/gui/win95/rollen.hpp"
#include "vardelo/plattform/plattform.hpp"

class QApplication;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTreeView;

namespace vardelo::gui {

inline constexpr bool IS_WIN = plattform::IST_WINDOWS;

// Named colours of the look.
inline const QColor FACE{0xc0, 0xc0, 0xc0};
inline const QColor HILITE{0xff, 0xff, 0xff};
inline const QColor LIGHT{0xdf, 0xdf, 0xdf};
inline const QColor SHADOW{0x80, 0x80, 0x80};
inline const QColor DARK{0x00, 0x00, 0x00};
inline const QColor NAVY{0x00, 0x00, 0x80};
inline const QColor TEAL{0x00, 0x80, 0x80};
inline const QColor WHITE{0xff, 0xff, 0xff};
inline const QColor INFO_BG{0xff, 0xff, 0xe1};

// Fonts: "MS Sans Serif" 8 pt on Windows, "DejaVu Sans" 9 pt elsewhere.
QString FONT_FAMILY();
int FONT_SIZE();
QFont FONT();
QFont FONT_BOLD();

// The busy cursor while a command works (writes, reads, refreshes); never held across a dialog.
class Sanduhr {
public:
    Sanduhr();
    ~Sanduhr();
    Sanduhr(const Sanduhr&) = delete;
    Sanduhr& operator=(const Sanduhr&) = delete;
};
QFont FONT_BIG();

// Sets style, palette and font of the whole application and gives the main window (may be
// null) its grey face. Call once after the QApplication exists, before the first window is built.
void apply(QWidget* hauptfenster);

// Loads Qt's own German texts (qtbase_de.qm) into the application: first from Qt's translation
// folder, then from "translations" beside the program. Returns false when no file was found.
bool deutsch_laden(QApplication& app);

// ---- Pixel icons ----------------------------------------------------------------------------

// Icon palette: letter -> colour; "." is transparent.
const std::map<QChar, QColor>& PALETTE();
// The icon set: name -> 16 rows of 16 letters, in the order of the table.
const std::vector<std::pair<QString, QString>>& ICONS();

// Normalises an icon text to exactly 16 rows of 16 letters (blank lines dropped, rows trimmed,
// padded with "." and cut at 16; missing rows transparent).
QStringList icon_zeilen(const QString& text);
// Draws an icon text at the given scale (16*scale pixels square). Unknown letters are transparent.
QImage icon_aus_text(const QString& text, int scale = 1);
// Draws the named icon of ICONS(); throws std::invalid_argument for an unknown name.
QImage make_icon(const QString& name, int scale = 1);

// Cache of icon pixmaps keyed by (name, scale): the first request draws, later ones return the
// same pixmap (same cacheKey()). The cache owns its pixmaps for its own lifetime.
class Icons {
public:
    QPixmap operator()(const QString& name, int scale = 1);
    int anzahl() const { return static_cast<int>(bilder_.size()); }

private:
    std::map<std::pair<QString, int>, QPixmap> bilder_;
};

// ---- Small widgets --------------------------------------------------------------------------

// A frame with a sunken 3-D border of width 2.
class Sunken : public QFrame {
    Q_OBJECT
public:
    explicit Sunken(QWidget* parent);
};

// Inner window: raised frame with a navy title strip (optional icon, bold white title) and the
// content frame `inhalt`, to which the caller gives a layout and widgets.
class Fenster : public QFrame {
    Q_OBJECT
public:
    Fenster(QWidget* parent, const QString& titel, const QPixmap& icon = {});
    void set_titel(const QString& titel);
    QString titel() const;

    QWidget* titelleiste = nullptr;
    QWidget* inhalt = nullptr;

private:
    QLabel* titel_label_ = nullptr;
};

// Status bar: sunken text fields from the left; a width in characters, 0 = takes the rest.
class Statusleiste : public QFrame {
    Q_OBJECT
public:
    Statusleiste(QWidget* parent, const std::vector<std::pair<QString, int>>& felder);
    // Shows the text in the field with that key; unknown keys are ignored. The field without a
    // width of its own carries its text as a tooltip too.
    void set(const QString& schluessel, const QString& text);
    QLabel* feld(const QString& schluessel) const;

private:
    QHash<QString, QLabel*> felder_;
};

// Push button in the look; with an icon left of the text; `breite` in characters (0 = natural).
QPushButton* knopf(QWidget* parent, const QString& text, std::function<void()> befehl = {},
                   const QPixmap& icon = {}, int breite = 0);

// Tooltip: appears 600 ms after the pointer entered the widget, below it; leaving or pressing
// a mouse button cancels or removes it. Lives as a child of the widget.
class Tooltip : public QObject {
    Q_OBJECT
public:
    enum class Zustand { Ruhe, Geplant, Gezeigt };
    static constexpr int VERZOEGERUNG_MS = 600;

    Tooltip(QWidget* widget, const QString& text);
    void set_text(const QString& text) { text_ = text; }
    Zustand zustand() const;
    QWidget* fenster() const;

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void zeigen();
    void verbergen();

    QWidget* widget_;
    QString text_;
    QTimer timer_;
    QPointer<QLabel> fenster_;
};

// Flat toolbar button: icon above the text; flat at rest, raised under the pointer, sunken while
// pressed. The command runs on release only if the pointer is still inside.
class ToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Relief { Flach, Erhaben, Versenkt };

    ToolbarButton(QWidget* parent, const QString& text, const QPixmap& icon,
                  std::function<void()> befehl, const QString& tooltip = {});
    Relief relief() const;
    Tooltip* tooltip() const { return tooltip_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* ereignis) override;
    void enterEvent(QEnterEvent* ereignis) override;
    void leaveEvent(QEvent* ereignis) override;

private:
    QPixmap icon_;
    std::function<void()> befehl_;
    Tooltip* tooltip_ = nullptr;
    bool ueber_ = false;
};

// Etched separator: a dark and a light line, side by side (vertical) or one above the other.
class Trenner : public QWidget {
    Q_OBJECT
public:
    Trenner(QWidget* parent, bool senkrecht);

protected:
    void paintEvent(QPaintEvent* ereignis) override;

private:
    bool senkrecht_;
};
Trenner* trenner(QWidget* parent, bool senkrecht = true);

// Group box (labelled frame) with 6/4 pixels inner padding.
QGroupBox* gruppe(QWidget* parent, const QString& titel);

// A row of a form (label at column 0, fields at column 1) with two entry fields, such as postcode
// and town: the first `zeichen` characters wide, the second taking the rest.
std::pair<QLineEdit*, QLineEdit*> feldpaar(QGridLayout* raster, int zeile, QWidget* eltern,
                                           const QString& beschriftung, int zeichen);
// A row of a form with one short entry field of at most `laenge` characters, such as a country
// code, left in its column.
QLineEdit* kurzfeld(QGridLayout* raster, int zeile, QWidget* eltern, const QString& beschriftung, int laenge);

// Scrollable tree/table view inside a white sunken frame. `baum` may be a view built by the caller
// (it is reparented); otherwise a plain QTreeView is created. The caller lays out `rahmen`.
struct ScrollBaum {
    Sunken* rahmen;
    QTreeView* baum;
};
ScrollBaum scroll_tree(QWidget* parent, QTreeView* baum = nullptr);

// A flexible column for auto_breite: column index (0 = the tree column), share, minimum width.
struct FlexSpalte {
    int spalte;
    double anteil;
    int minimum = 20;
};
// Widths of the flexible columns: rest = max(0, verfuegbar - fest), each
// max(minimum, floor(rest * share / sum of shares)). Pure, for the adjusting operation.
std::vector<int> flex_breiten(int verfuegbar, int fest, const std::vector<FlexSpalte>& flex);
// Installs proportional column widths on the view (adjusted on every resize of its viewport) and
// returns the adjusting operation. Columns not named keep their widths; hidden columns do not count.
std::function<void()> auto_breite(QTreeView* baum, const std::vector<FlexSpalte>& flex,
                                  int reserve = 4);

} // namespace vardelo::gui
