// Windows owner and modality helpers (user32); empty off Windows.
#include "vardelo/gui/win32.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace vardelo::gui {

#ifdef _WIN32

namespace {

// Links a window to its owner natively and can disable that owner while a modal window is open.
// Widgets are first mapped to their top-level handle by hwnd(), where 0 stands for no window and
// makes the setters skip their work. Modal sets the link in its constructor, and beenden(), which
// the destructor also runs, undoes only the disabling.
HWND als_hwnd(std::uintptr_t h)
{
    return reinterpret_cast<HWND>(h);
}

} // namespace

std::uintptr_t hwnd(QWidget* fenster)
{
    if (!fenster)
        return 0;
    QWidget* oben = fenster->window();
    // winId() creates the native window if there is none yet.
    const auto eigen = reinterpret_cast<HWND>(oben->winId());
    if (!eigen)
        return 0;
    HWND wurzel = GetAncestor(eigen, GA_ROOT);
    return reinterpret_cast<std::uintptr_t>(wurzel ? wurzel : eigen);
}

void besitzer_setzen(QWidget* fenster, QWidget* besitzer)
{
    const std::uintptr_t h = hwnd(fenster);
    const std::uintptr_t b = hwnd(besitzer);
    // On a top-level window this index sets the owner, not a parent, so the window stays above its
    // owner.
    if (h && b)
        SetWindowLongPtrW(als_hwnd(h), GWLP_HWNDPARENT, static_cast<LONG_PTR>(b));
}

void bedienbar(QWidget* fenster, bool an)
{
    const std::uintptr_t h = hwnd(fenster);
    if (h && IsWindow(als_hwnd(h)))
        EnableWindow(als_hwnd(h), an ? TRUE : FALSE);
}

bool ist_bedienbar(QWidget* fenster)
{
    const std::uintptr_t h = hwnd(fenster);
    if (!h)
        return true;
    return IsWindowEnabled(als_hwnd(h)) != FALSE;
}

Modal::Modal(QWidget* fenster, QWidget* besitzer_, bool sperren) : besitzer(besitzer_)
{
    besitzer_setzen(fenster, besitzer_);
    // An owner already disabled, say by an outer dialog, is not claimed here, so ending this Modal
    // cannot enable it too early.
    if (sperren && besitzer_ && hwnd(besitzer_) && ist_bedienbar(besitzer_)) {
        bedienbar(besitzer_, false);
        gesperrt = true;
    }
}

void Modal::beenden()
{
    if (!gesperrt)
        return;
    // Cleared first, so a repeated call, such as the destructor's, returns early.
    gesperrt = false;
    // The owner may be gone already; then there is nothing to enable.
    if (besitzer)
        bedienbar(besitzer, true);
}

#else

std::uintptr_t hwnd(QWidget*)
{
    return 0;
}

void besitzer_setzen(QWidget*, QWidget*) {}

void bedienbar(QWidget*, bool) {}

bool ist_bedienbar(QWidget*)
{
    return true;
}

Modal::Modal(QWidget*, QWidget* besitzer_, bool) : besitzer(besitzer_) {}

void Modal::beenden()
{
    gesperrt = false;
}

#endif

Modal::~Modal()
{
    beenden();
}

} // namespace vardelo::gui
