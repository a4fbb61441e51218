// The guided tour: steps through elements of the main window, each outlined in red with a
// yellow call-out beside it (title, explanation, "Beenden", "< Zurück", "Weiter >").
//
// Ownership and lifecycle: construct it with `new` (parent: the controller or the main window);
// construction shows the first step and returns, the tour then runs from the event loop. While
// it runs, the call-out holds Qt's modal grab and, on Windows, the main window is disabled
// through a Modal lock. When it ends (last step, "Beenden", Escape, Alt+F4 or beenden() from
// the shutdown) it removes its windows, gives the main window back and deletes itself later, so
// a QPointer to it turns null. There is no timer in the tour.
#pragma once

#include "vardelo/gui/win95/win32.hpp"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace vardelo::gui {

// One step: the element to outline (a widget, or a function that finds it when the step is
// shown), a title and an explanation.
struct RundgangSchritt {
    QPointer<QWidget> ziel;
    std::function<QWidget*()> ziel_finden;
    QString titel;
    QString text;

    RundgangSchritt(QWidget* widget, QString titel_, QString text_)
        : ziel(widget), titel(std::move(titel_)), text(std::move(text_)) {}
    RundgangSchritt(std::function<QWidget*()> finden, QString titel_, QString text_)
        : ziel_finden(std::move(finden)), titel(std::move(titel_)), text(std::move(text_)) {}

    QWidget* element() const { return ziel_finden ? ziel_finden() : ziel.data(); }
};

// Where the call-out goes, all in screen coordinates: below the target when it fits inside the
// main window, else above it, else 40 px right of and below its top left corner; then kept at
// least 8 px inside the main window (right and bottom win when it does not fit).
QPoint sprechblase_position(const QRect& ziel, const QSize& blase, const QRect& hauptfenster);

class Rundgang;

// The yellow call-out of one step. Its keys: Return and Right go on, Left goes back, Escape
// ends the tour; abbrechen() (Alt+F4 of the frame) ends the tour as well.
class Sprechblase : public QWidget {
    Q_OBJECT
public:
    Sprechblase(QWidget* hauptfenster, Rundgang& rundgang, int nr, int anzahl, const QString& titel,
                const QString& text);

    QLabel* zaehler = nullptr;
    QLabel* erklaerung = nullptr;
    QPushButton* b_beenden = nullptr;
    QPushButton* b_zurueck = nullptr;
    QPushButton* b_weiter = nullptr;

public slots:
    void abbrechen();

protected:
    void keyPressEvent(QKeyEvent* ereignis) override;

private:
    Rundgang& rundgang_;
};

class Rundgang : public QObject {
    Q_OBJECT
public:
    static constexpr int RAHMEN_PX = 3;
    static constexpr int UMBRUCH_PX = 330;
    static constexpr int ABSTAND_PX = 12;
    static constexpr int VERSATZ_PX = 40;
    static constexpr int INNEN_PX = 8;

    // Shows step 1 at once. `hauptfenster` is the main window (the owner of every tour window).
    Rundgang(QWidget* hauptfenster, std::vector<RundgangSchritt> schritte, QObject* eltern = nullptr);
    ~Rundgang() override;

    // Shows step n (from 0). During the shutdown it only removes what is on show.
    void zeige(int n);
    void weiter();
    void zurueck();

    int schritt() const { return nr_; }
    int anzahl() const { return static_cast<int>(schritte_.size()); }
    bool laeuft() const { return !beendet_; }
    bool gesperrt() const { return static_cast<bool>(modal_); }
    Sprechblase* sprechblase() const { return blase_; }
    // The outline windows of the step on show: top, bottom, left, right (null when none).
    std::array<QWidget*, 4> umriss() const;

public slots:
    // Ends the tour: gives the main window back, removes the call-out and the outline. Ending
    // twice does no harm.
    void beenden();

private:
    void aufraeumen();
    void entfernen(QPointer<Sprechblase>& blase, std::array<QPointer<QWidget>, 4>& umriss);

    QPointer<QWidget> hauptfenster_;
    std::vector<RundgangSchritt> schritte_;
    int nr_ = 0;
    bool beendet_ = false;
    QPointer<Sprechblase> blase_;
    std::array<QPointer<QWidget>, 4> umriss_;
    std::unique_ptr<Modal> modal_;
};

} // namespace vardelo::gui
