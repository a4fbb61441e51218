// The modal dialog base and the message boxes.
//
// A dialog is built hidden, shown with zeigen(), which waits in a nested event loop until the
// dialog is closed, and hands back `result` (an invalid QVariant = null = cancelled). Escape,
// the close request and the classic title bar's close button call abbrechen().
#pragma once

#include "vardelo/gui/win95/rahmen.hpp"
#include "vardelo/gui/win95/win32.hpp"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QEventLoop;
class QFrame;
class QScrollArea;

namespace vardelo::gui {

// Self-drawn Windows-95 title bars on dialogs. Set once at start from the settings, before the
// first dialog is built.
inline bool KLASSISCH = false;

// Name of the property the main window carries while it shuts down; then no dialog opens.
inline constexpr const char* SCHLIESST_MARKE = "_vardelo_schliesst";
// The main window of a widget: the outermost widget of its parent chain.
QWidget* hauptfenster_von(QWidget* widget);
// Whether the main window of the widget carries the shutdown marker.
bool schliesst(QWidget* widget);

// A button of a button row: text and command.
using Knopf = std::pair<QString, std::function<void()>>;

// Base of every modal dialog. Subclasses put their content into `inhalt` (give it a layout),
// accept by setting `result` and calling destroy(), and cancel through abbrechen(), which they
// may replace. The object itself belongs to its creator (stack or parent); destroy() ends the
// modality, hides the window and ends the wait. Build it with `new` and delete it after
// zeigen() when the master may go away while it is open.
class Dialog : public QWidget {
    Q_OBJECT
public:
    Dialog(QWidget* master, const QString& titel, bool groesse_aenderbar = false);
    ~Dialog() override;

    // Shows the dialog modally over its master and waits until it is closed; returns `result`.
    // Returns null at once, without showing, while the main window shuts down. Call once.
    QVariant zeigen(QWidget* fokus = nullptr);
    // Ends the modality (the owner is enabled again), then hides the window and ends the wait.
    // (Hides QWidget::destroy, which is not used on dialogs.)
    void destroy();
    // A row of equal buttons, each 10 characters wide; the one at `standard` is the default
    // button (visual mark; keys are bound by the dialog). The caller places the row.
    QFrame* knopfleiste(const std::vector<Knopf>& knoepfe, int standard = 0);
    // Changes the title of the window and of the classic title bar.
    void set_titel(const QString& titel);

    QWidget* master() const { return master_; }
    bool wurde_gezeigt() const { return gezeigt_; }
    bool ist_zerstoert() const { return zerstoert_; }

    QVariant result;
    // `result` as the dialog's typed outcome; none when it holds none of that type (cancelled).
    template <typename T>
    std::optional<T> ergebnis_als() const
    {
        if (!result.isValid() || !result.canConvert<T>())
            return std::nullopt;
        return result.value<T>();
    }
    Titelleiste* titelleiste = nullptr;
    QWidget* inhalt = nullptr;
    // What Return and Enter do (the message boxes: the default button); empty: nothing.
    std::function<void()> bei_eingabetaste;

public slots:
    // Cancel: result null, then destroy.
    virtual void abbrechen();

protected:
    void keyPressEvent(QKeyEvent* ereignis) override;
    void closeEvent(QCloseEvent* ereignis) override;
    void hideEvent(QHideEvent* ereignis) override;
    void paintEvent(QPaintEvent* ereignis) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    struct Warten {
        QEventLoop* schleife = nullptr;
        QVariant ergebnis;
        bool fertig = false;
    };
    void warten_beenden();
    void fokus_erzwingen(int versuch);

    QPointer<QWidget> master_;
    QPointer<QWidget> besitzer_;
    QPointer<QWidget> fokus_;
    bool klassisch_;
    bool gezeigt_ = false;
    bool zerstoert_ = false;
    std::unique_ptr<Modal> modal_;
    Warten* warten_ = nullptr;
};

// The content of a dialog that may be larger than a small screen: `koerper` in a frameless
// scroll area that is as large as the content where the screen of `master` has room, and
// scrolls where it has not, so that what stays outside it (frame, title, margins, the button
// row: `aussen` pixels wide and high in all) remains in reach.  A field that gets the focus is
// scrolled into view.  The caller puts the area into its layout.
QScrollArea* rollbereich(QWidget* eltern, QWidget* koerper, const QWidget* master, QSize aussen);

// A number and its unit ("80 %", "1.250,00 €") joined by a no-break space, so that a label that
// wraps its text never puts the unit alone at the start of a line.
QString zusammenhalten(QString text);

// Message boxes with one button "OK".
void info(QWidget* master, const QString& titel, const QString& text);
void warnung(QWidget* master, const QString& titel, const QString& text);
void fehler(QWidget* master, const QString& titel, const QString& text);
// Question: true only when the yes button was chosen (no, Escape and close give false).
bool frage(QWidget* master, const QString& titel, const QString& text,
           const QString& ja = QStringLiteral("Ja"), const QString& nein = QStringLiteral("Nein"),
           bool ja_standard = true);
// A question with several answers: the index of the button chosen, nullopt for Escape and close.
std::optional<int> auswahl(QWidget* master, const QString& titel, const QString& text, const QStringList& knoepfe,
                           int standard = 0);
// Input box: the text exactly as typed (not trimmed; "" for an empty entry), nullopt when cancelled.
std::optional<QString> eingabe(QWidget* master, const QString& titel, const QString& text,
                               const QString& anfang = {});

} // namespace vardelo::gui
