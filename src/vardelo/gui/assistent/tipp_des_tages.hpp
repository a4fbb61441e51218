// "Tipp des Tages": a picture and one of twelve short tips; every opening shows the next one.
//
// The dialog works on the settings map it is given (the main window's, in memory): at opening
// and on "Nächster Tipp" it advances `tipp_nr`; on closing it stores the check box in
// `tipps_beim_start`. The tip command saves the file afterwards. It has no result.
// The picture is loaded from `bild_pfad` (by default the compiled-in resource); when that
// fails the bulb icon stands in and bild_ok() is false.
#pragma once

#include "vardelo/config.hpp"
#include "vardelo/gui/win95/dialog.hpp"

#include <QString>

#include <vector>

class QCheckBox;
class QLabel;

namespace vardelo::gui {

// The tips, in the order they are shown.
const std::vector<QString>& TIPPS();

// Where the tip picture is compiled in.
inline constexpr const char* TIPP_BILD = ":/vardelo/gui/bilder/tipp.png";

// The index of the tip to show for a stored `tipp_nr` (missing or not a whole number: 0), as a
// non-negative remainder modulo the number of tips.
int tipp_index(const Einstellungen& einstellungen);

class TippDesTages : public Dialog {
    Q_OBJECT
public:
    // `master`: the main window; `einstellungen` must outlive the dialog.
    TippDesTages(QWidget* master, Einstellungen& einstellungen,
                 const QString& bild_pfad = QString::fromLatin1(TIPP_BILD));

    // Whether the tip picture could be loaded.
    bool bild_ok() const { return bild_ok_; }
    // The index (0 to 11) of the tip on show.
    int tipp() const { return tipp_; }

    // "Nächster Tipp": shows the tip `tipp_nr` points at and advances `tipp_nr`.
    void naechster_tipp();
    // "Schließen", Return, Escape and the close box: stores the start flag, then closes.
    void abbrechen() override;

    QLabel* tipp_label() const { return text_; }
    QLabel* bild_label() const { return bild_; }
    QCheckBox* start_box() const { return beim_start_; }

private:
    Einstellungen& einstellungen_;
    bool bild_ok_ = false;
    int tipp_ = 0;
    QLabel* bild_ = nullptr;
    QLabel* text_ = nullptr;
    QCheckBox* beim_start_ = nullptr;
};

} // namespace vardelo::gui
