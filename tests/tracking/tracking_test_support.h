#pragma once

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace ortavis::test {

// Sets the time zone (TZ) for one test and puts the old one back afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

// Sets every locale category for one test ("C" afterwards); ok() is false when the system
// lacks the locale.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) { m_ok = std::setlocale(LC_ALL, name) != nullptr; }
    ~ScopedLocale() {
        std::setlocale(LC_ALL, "C");
        std::setlocale(LC_NUMERIC, "C");
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

// A moment given as local wall time of the current time zone; isDst -1 lets the system decide.
inline std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour = 0,
                                                       int minute = 0, int second = 0,
                                                       int isDst = -1) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = isDst;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

} // namespace ortavis::test
