/*
 * Implements the real clock with the standard library's steady and system clocks, writes local
 * short dates and times through strftime, and keeps a process-wide clock pointer that starts at
 * the system clock and that setClock swaps.
 */
#include "base/clock.h"

#include <ctime>
#include <thread>

namespace ortavis::core {

std::int64_t SystemClock::tickMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::chrono::system_clock::time_point SystemClock::now() const {
    return std::chrono::system_clock::now();
}

void SystemClock::sleepMs(std::int64_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
std::string localText(std::chrono::system_clock::time_point t, const char* format) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&tt, &local);
    char buf[64];
    // strftime returns the number of bytes written, or 0 when the text does not fit in 64 bytes,
    // so the result is then an empty string.
    return std::string(buf, std::strftime(buf, sizeof buf, format, &local));
}
} // namespace

std::string shortDateText(std::chrono::system_clock::time_point t) {
    return localText(t, "%x");
}
std::string shortTimeText(std::chrono::system_clock::time_point t) {
    return localText(t, "%X");
}

namespace {
SystemClock g_systemClock;
Clock* g_clock = &g_systemClock;
} // namespace

Clock& clock() {
    return *g_clock;
}
void setClock(Clock* c) {
    // A null pointer falls back to the built-in system clock, so clock() never dereferences null.
    g_clock = c ? c : &g_systemClock;
}

} // namespace ortavis::core
