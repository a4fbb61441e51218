// Progress of a long import or export run, as a scope object.
//
// The work runs on the interface thread and reports itself through melden(), as often as it
// likes (a row callback is fine: until a report is due, melden only reads a clock). A run that
// ends within one second shows nothing. After one second the window appears over the master's
// main window: two text lines, a bar and "Abbrechen". It is application-modal without a nested
// loop: each due report lets the interface process its pending events, so the window repaints
// and its button works while the rest of the program takes no input. "Abbrechen", Escape and
// the close box only set a flag that the work polls through abgebrochen() at a point where it
// may stop; the window stays until the object goes out of scope, which closes it.
//
// The FortschrittDialog object belongs to the command (on its stack); the window is a child of
// the master and is deleted with the object. Should the master go away during the run, the
// window goes with it and abgebrochen() turns true.
#pragma once

#include "vardelo/gui/win95/dialog.hpp"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace vardelo::gui {

// The bar in the look: a thin sunken frame filled from the left with navy blocks.
class FortschrittBalken : public QWidget {
    Q_OBJECT
public:
    explicit FortschrittBalken(QWidget* parent);
    // The part done, 0 to 1 (clamped; not a number counts as 0).
    void set_anteil(double anteil);
    double anteil() const { return anteil_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* ereignis) override;

private:
    double anteil_ = 0;
};

// The window itself; built and shown by FortschrittDialog.
class FortschrittFenster : public Dialog {
    Q_OBJECT
public:
    FortschrittFenster(QWidget* master, const QString& titel);
    ~FortschrittFenster() override;

    // Shows the texts (elided to the window's width) and the bar.
    void anzeigen(const QString& text, const QString& detail, double anteil);
    // Shows the window modally over the master's main window without waiting.
    void oeffnen();
    // Ends the modality and hides the window.
    void schliessen();

    bool abgebrochen() const { return abgebrochen_; }
    // "Abbrechen", Escape and the close box: sets the flag; the window stays.
    void abbrechen() override;

    QLabel* text_zeile = nullptr;
    QLabel* detail_zeile = nullptr;
    FortschrittBalken* balken = nullptr;
    QPushButton* abbrechen_knopf = nullptr;

private:
    bool abgebrochen_ = false;
    std::unique_ptr<Modal> modal_;
};

class FortschrittDialog {
public:
    // The window appears when the run is still reporting this long after construction.
    static constexpr int VERZOEGERUNG_MS = 1000;
    // Once shown, the window is updated and events are processed at most this often.
    static constexpr int TAKT_MS = 40;

    FortschrittDialog(QWidget* master, const QString& titel, int verzoegerung_ms = VERZOEGERUNG_MS,
                      int takt_ms = TAKT_MS);
    ~FortschrittDialog();
    FortschrittDialog(const FortschrittDialog&) = delete;
    FortschrittDialog& operator=(const FortschrittDialog&) = delete;

    // Whether a call of melden would show something now; lets a row callback skip building
    // its texts.
    bool faellig() const;
    // Reports the state of the run: the first line ("Datei 2 von 3: liste.csv"), the second
    // ("12.000 Zeilen gelesen") and the part done (0 to 1). Shows the window once the delay
    // has passed, then updates it and processes the pending events whenever a report is due.
    void melden(const QString& text, const QString& detail, double anteil);
    // True once the user cancelled, or the window or its master is gone (the program closes).
    bool abgebrochen() const;
    // The window once it appeared, else null.
    FortschrittFenster* fenster() const { return fenster_.data(); }

private:
    QPointer<QWidget> master_;
    bool mit_master_;
    QString titel_;
    int verzoegerung_ms_;
    int takt_ms_;
    QElapsedTimer uhr_;
    qint64 zuletzt_ms_ = 0;
    bool gebaut_ = false;
    bool verzichtet_ = false; // the program was closing when the window was due
    QPointer<FortschrittFenster> fenster_;
};

} // namespace vardelo::gui
