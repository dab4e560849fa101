/*
 * Keeps the one shared focus-return record and brings its stored window forward once the delay has
 * passed since the recorded push, clearing the pending return.
 */
#include "touch/ui/focus_return.h"

#include <QCoreApplication>

namespace ortavis::touch {

FocusReturnRecord& focusReturn() {
    static FocusReturnRecord record;
    return record;
}

void bringToFront(QWidget* w) {
    if (!w) return;
    w->raise();
    w->activateWindow();
}

bool returnFocusIfDue(std::int64_t nowMs, double delaySeconds) {
    FocusReturnRecord& r = focusReturn();
    // Example: tick 10000 and delay 2.5 give false until nowMs passes 12500.
    if (r.tick <= 0 || nowMs - static_cast<std::int64_t>(delaySeconds * 1000) <= r.tick)
        return false;
    r.tick = 0;
    bringToFront(r.window);
    QCoreApplication::processEvents();
    return true;
}

} // namespace ortavis::touch
