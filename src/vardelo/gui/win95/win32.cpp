// Windows owner and modality helpers: Qt widgets to native handles; the calls are the platform
// layer's.
#include "vardelo/gui/win95/win32.hpp"

namespace vardelo::gui {

std::uintptr_t hwnd(QWidget* fenster)
{
    // Off Windows no native window is asked for (winId() would create one).
    if (!plattform::IST_WINDOWS || !fenster)
        return 0;
    // winId() creates the native window if there is none yet.
    return plattform::wurzel(static_cast<std::uintptr_t>(fenster->window()->winId()));
}

void besitzer_setzen(QWidget* fenster, QWidget* besitzer)
{
    plattform::besitzer_setzen(hwnd(fenster), hwnd(besitzer));
}

void bedienbar(QWidget* fenster, bool an)
{
    plattform::bedienbar(hwnd(fenster), an);
}

bool ist_bedienbar(QWidget* fenster)
{
    return plattform::ist_bedienbar(hwnd(fenster));
}

Modal::Modal(QWidget* fenster, QWidget* besitzer_, bool sperren)
    : besitzer(besitzer_), sperre_(hwnd(fenster), hwnd(besitzer_), sperren)
{
}

} // namespace vardelo::gui
