/*
 * The base WindowServices only records timer on/off flags and intervals for each MainTimer and
 * sleeps on the clock for Pause; window() returns whichever services setWindowServices installed,
 * and a default instance until then.
 */
#include "core/window_services.h"

#include "base/clock.h"
#include "base/debug_log.h"

namespace ortavis::core {

void WindowServices::Pause(int ms) {
    clock().sleepMs(ms);
}
void WindowServices::startTimer(MainTimer t) {
    m_active[static_cast<int>(t)] = true;
}
void WindowServices::stopTimer(MainTimer t) {
    m_active[static_cast<int>(t)] = false;
}
bool WindowServices::timerActive(MainTimer t) const {
    return m_active[static_cast<int>(t)];
}
void WindowServices::setTimerInterval(MainTimer t, int ms) {
    m_interval[static_cast<int>(t)] = ms;
}
int WindowServices::timerInterval(MainTimer t) const {
    return m_interval[static_cast<int>(t)];
}

namespace {
WindowServices g_default;
WindowServices* g_window = &g_default;
} // namespace

WindowServices& window() {
    return *g_window;
}
void setWindowServices(WindowServices* w) {
    // Null falls back to the default, so window() always has an object.
    g_window = w ? w : &g_default;
    setDebugLogEventPump([] { window().processEvents(); });
}

} // namespace ortavis::core
