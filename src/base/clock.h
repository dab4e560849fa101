#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ortavis::core {

// The program's sense of time. Domain code never reads the system clock directly, so tests can
// run supervision sequences of minutes in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;
    // Millisecond tick, monotonic, like the 32-bit tick count the timers compare against.
    virtual std::int64_t tickMs() const = 0;
    // Wall time; local date and time of day are derived from it with the system's time zone.
    virtual std::chrono::system_clock::time_point now() const = 0;
    // Lets the given time pass. The real clock sleeps; a manual clock just advances.
    virtual void sleepMs(std::int64_t ms) = 0;
};

class SystemClock final : public Clock {
public:
    std::int64_t tickMs() const override;
    std::chrono::system_clock::time_point now() const override;
    void sleepMs(std::int64_t ms) override;
};

// A clock that moves only when told to (tests).
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::chrono::system_clock::time_point start =
                             std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000)))
        : m_now(start) {}
    std::int64_t tickMs() const override { return m_tick; }
    std::chrono::system_clock::time_point now() const override { return m_now; }
    void sleepMs(std::int64_t ms) override { advanceMs(ms); }
    void advanceMs(std::int64_t ms) {
        m_tick += ms;
        m_now += std::chrono::milliseconds(ms);
    }
    void setNow(std::chrono::system_clock::time_point t) { m_now = t; }

private:
    std::int64_t m_tick = 1000;
    std::chrono::system_clock::time_point m_now;
};

// The system's short date and time formats for a moment (on a German system 11.12.2013 and
// 18:00:01). The daily counter reset compares dates written this way, so there is one writer.
std::string shortDateText(std::chrono::system_clock::time_point t);
std::string shortTimeText(std::chrono::system_clock::time_point t);

// The process-wide clock: the system clock unless a test installed another one.
Clock& clock();
void setClock(Clock* clock); // nullptr restores the system clock

} // namespace ortavis::core
