#pragma once

#include <cstdint>

#include <QPointer>
#include <QWidget>

namespace ortavis::touch {

// FocusReturn: where the program pushed one of its windows forward, the window that was in
// front before, to be given the foreground back after Werte 219 seconds. Only our own windows:
// no window system lets a program hand the foreground to another program's window.
struct FocusReturnRecord {
    bool wasVisible = false;
    std::int64_t tick = 0; // millisecond tick of the push; 0: no return pending
    QPointer<QWidget> window;
};
FocusReturnRecord& focusReturn();

// Brings one of our windows to the front and gives it the focus; null does nothing.
void bringToFront(QWidget* w);

// Step 2 of the player tick: when a return is pending and its delay has passed, the stored
// window comes to the front. True when it did.
bool returnFocusIfDue(std::int64_t nowMs, double delaySeconds);

} // namespace ortavis::touch
