#pragma once
// Shared helpers of the widget tests: German texts, keys and buttons, the modal dialog in front,
// a watcher that answers dialogs while a command waits for them, and a shown parent window.

#include "vardelo/gui/win95/dialog.hpp"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

class QPushButton;

namespace vardelo::gui {
class ListenAnsicht;
}

// Readable Qt values in failure messages (found by argument-dependent lookup).
void PrintTo(const QString& text, std::ostream* aus);
void PrintTo(const QPoint& p, std::ostream* aus);
void PrintTo(const QRect& r, std::ostream* aus);

namespace fensterhilfe {

// Source texts are UTF-8.
QString q(const char* text);
QString q(const std::filesystem::path& pfad);

// Runs `schritt` once the event loop of the next dialog runs.
void danach(std::function<void()> schritt);

// Runs the event loop until the condition holds or the time (ms) has passed; the last answer.
bool warten_bis(const std::function<bool()>& bedingung, int ms = 3000);

// The modal dialog in front, if any.
vardelo::gui::Dialog* offener_dialog();
// The same, only while it is shown and not already closed.
vardelo::gui::Dialog* sichtbarer_dialog();

// The texts of the window's labels joined, without those of a dialog's own title bar.
QString dialogtext(QWidget* d);

// Press and release of a key, sent straight to the widget.
void taste(QWidget* w, Qt::Key k, Qt::KeyboardModifiers mod = Qt::NoModifier);

// The first button of that text in the window, or null.
QPushButton* knopf_mit_text(QWidget* w, const QString& text);
// Clicks the button of that text; a missing one fails the test (returns false).
bool klicke(QWidget* w, const char* knopf);

// Selects the row of a list that carries the id (in its first cell's user data).
void id_waehlen(vardelo::gui::ListenAnsicht* liste, std::int64_t id);

// A dialog that appeared while a command ran: its title and text.
struct Box {
    QString titel;
    QString text;
};

// Acts on the modal dialogs as they open, one step per dialog, while a command waits for them.
// A dialog nobody expected is recorded and cancelled, so that a test never hangs.
class Waechter {
public:
    using Schritt = std::function<void(vardelo::gui::Dialog*)>;

    explicit Waechter(int takt_ms = 10);
    void dann(Schritt s) { schritte_.push_back(std::move(s)); }
    bool fertig() const { return schritte_.empty(); }
    // Every dialog seen, in order.
    std::vector<Box> boxen;
    // The same as "title | text".
    QStringList gesehen() const;
    // Dialogs that are passed over, neither answered nor recorded (e.g. a progress window).
    std::function<bool(vardelo::gui::Dialog*)> uebergehen;

private:
    void pruefen();

    QTimer uhr_;
    std::deque<Schritt> schritte_;
    QPointer<vardelo::gui::Dialog> letzter_;
};

using Antwort = Waechter::Schritt;

// Runs the command while a watcher answers each modal dialog that opens with the next answer
// (then cancels it), passing over the progress window; returns every dialog seen, in order.
std::vector<Box> mit_antworten(const std::function<void()>& befehl, std::vector<Antwort> antworten);

// Return on the dialog: its default button.
Waechter::Schritt bestaetigen();
// Types the text into the input box and presses Return.
Waechter::Schritt eingeben(const QString& text);
// Clicks the button of that text (cancels the dialog when there is none).
Waechter::Schritt knopf_druecken(const char* text);

// The names of the files in a folder (none when it does not exist).
std::set<std::string> dateien_in(const std::filesystem::path& ordner);

// A shown parent window at (100, 80) for the dialogs under test.
struct FensterBasis : ::testing::Test {
    explicit FensterBasis(QSize groesse = {900, 600}) : groesse_(groesse) {}
    QWidget fenster;
    void SetUp() override;

private:
    QSize groesse_;
};

} // namespace fensterhilfe
