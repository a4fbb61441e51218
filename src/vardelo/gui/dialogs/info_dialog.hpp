// "Info über Vardelo": the about box with the program's picture, name and version.
//
// It has no result: "OK", Return, Escape and the close box only close it.
#pragma once

#include "vardelo/gui/win95/dialog.hpp"

namespace vardelo::gui {

class InfoDialog : public Dialog {
    Q_OBJECT
public:
    explicit InfoDialog(QWidget* master);
};

} // namespace vardelo::gui
