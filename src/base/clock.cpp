#include "base/clock.h"

#include <clocale>
#include <cstring>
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

// What a local time depends on besides the second: the zone that the last tzset() brought.
struct Zone {
    long offset;
    int daylight;
    const char* standardName;
    const char* daylightName;
    bool operator==(const Zone&) const = default;
};

Zone currentZone() {
    return {::timezone, ::daylight, ::tzname[0], ::tzname[1]};
}

// The text of one format for the last second asked: the same second in the same zone and
// locale gives the same text.
struct LocalText {
    std::time_t second = 0;
    Zone zone{};
    std::string locale;
    std::string text;
    bool known = false;
};

std::string localText(std::chrono::system_clock::time_point t, const char* format,
                      LocalText& last) {
    const std::time_t second = std::chrono::system_clock::to_time_t(t);
    const std::tm local = localTime(t);
    const char* locale = std::setlocale(LC_TIME, nullptr);
    if (!locale) locale = "";
    if (!last.known || second != last.second || !(currentZone() == last.zone) ||
        last.locale != locale) {
        char buf[64];
        last = {second, currentZone(), locale,
                std::string(buf, std::strftime(buf, sizeof buf, format, &local)), true};
    }
    return last.text;
}

} // namespace

std::tm localTime(std::chrono::system_clock::time_point t) {
    struct Second {
        std::time_t second = 0;
        Zone zone{};
        bool known = false;
        std::tm local{};
    };
    thread_local Second last;
    const std::time_t second = std::chrono::system_clock::to_time_t(t);
    if (!last.known || second != last.second || !(currentZone() == last.zone)) {
        std::tm local{};
        localtime_r(&second, &local);
        // Read after the conversion: the first one sets the zone up.
        last = {second, currentZone(), true, local};
    }
    return last.local;
}

std::string shortDateText(std::chrono::system_clock::time_point t) {
    thread_local LocalText last;
    return localText(t, "%x", last);
}
std::string shortTimeText(std::chrono::system_clock::time_point t) {
    thread_local LocalText last;
    return localText(t, "%X", last);
}

namespace {
SystemClock g_systemClock;
Clock* g_clock = &g_systemClock;
} // namespace

Clock& clock() {
    return *g_clock;
}
void setClock(Clock* c) {
    g_clock = c ? c : &g_systemClock;
}

} // namespace ortavis::core
