// Windows owner and modality helpers for borderless windows, over the platform layer. Off Windows
// every operation does nothing and answers the neutral value, so modality rests on Qt's own
// modal windows there.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "vardelo/plattform/plattform.hpp"

namespace vardelo::gui {

// Native handle of the outermost window of the widget's top-level window (pointer-sized);
// 0 off Windows or when there is none.
std::uintptr_t hwnd(QWidget* fenster);

// Makes `besitzer` the Windows owner of `fenster`, if both have a handle.
void besitzer_setzen(QWidget* fenster, QWidget* besitzer);

// Enables or disables the window, if its handle still denotes a window.
void bedienbar(QWidget* fenster, bool an);

// Whether the window takes input; true off Windows and without a handle.
bool ist_bedienbar(QWidget* fenster);

// Modal lock: makes the owner the window's owner and disables it while the lock holds it.
// A lock that found the owner already disabled leaves it to the outer lock. beenden is
// idempotent; the destructor ends the lock as well.
class Modal {
public:
    Modal(QWidget* fenster, QWidget* besitzer, bool sperren = true);
    Modal(const Modal&) = delete;
    Modal& operator=(const Modal&) = delete;

    void beenden() { sperre_.beenden(); }
    // Whether this lock keeps the owner disabled.
    bool gesperrt() const { return sperre_.gesperrt(); }

    QPointer<QWidget> besitzer;

private:
    plattform::Modal sperre_;
};

} // namespace vardelo::gui
