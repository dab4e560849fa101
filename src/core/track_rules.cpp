/*
 * Implements the track store's date arithmetic, distance measure and GPX gap filling without
 * touching a database. Date-times are day counts since 1899-12-30; civil turns them into calendar
 * fields through std::chrono, and oleDate turns fields back into a day count. The text forms and
 * parseZeitText build on these two conversions. fillInTimes produces the per-point times that
 * fillInSpeeds then needs to derive missing speeds with distanceM, so the two are called in that
 * order on the same run.
 */
#include "core/track_rules.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ortavis::core {

namespace {

// sys_days counts from 1970-01-01, so day counts and sys_days differ by exactly this constant.
constexpr double kUnixEpochOle = 25569.0; // 1970-01-01 in days since 1899-12-30

struct Civil {
    int year, month, day, hour, minute, second;
};

// Rounds to whole seconds before splitting, so a time a fraction of a second before midnight shows
// as the next day's 00:00:00. C++ division truncates toward zero, so a negative remainder is moved
// into the previous day. Example: -0.25 gives secs 64800 and days -1, which is 1899-12-29
// 18:00:00.
Civil civil(double zeit) {
    const auto total = static_cast<std::int64_t>(std::llround(zeit * kSecondsPerDay));
    std::int64_t days = total / 86400;
    std::int64_t secs = total % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Example: 25569.5 gives total 2209204800 s, days 25569 and secs 43200, so sys_days 0 and
    // 1970-01-01 12:00:00.
    const std::chrono::year_month_day date{
        std::chrono::sys_days{std::chrono::days{days - static_cast<std::int64_t>(kUnixEpochOle)}}};
    Civil c{};
    c.year = static_cast<int>(date.year());
    c.month = static_cast<int>(static_cast<unsigned>(date.month()));
    c.day = static_cast<int>(static_cast<unsigned>(date.day()));
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

} // namespace

// Whole days come from the chrono calendar, and the time of day is added as a fraction of 86400 s:
// oleDate(1970, 1, 1, 12) is 25569.5.
double oleDate(int year, int month, int day, int hour, int minute, double second) {
    const std::chrono::sys_days date{std::chrono::year{year} / month / day};
    return static_cast<double>(date.time_since_epoch().count()) + kUnixEpochOle +
           (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
}

std::string trackDayId(double zeit) {
    Civil c = civil(zeit);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
    return buf;
}

std::string zeitText(double zeit) {
    Civil c = civil(zeit);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return buf;
}

// Reads up to six integers, each followed by the separator at the same place in seps. After the
// day the text may end, which gives midnight, and a 'T' may stand in place of the space. Example:
// "2024-03-05T07:08:09" yields oleDate(2024, 3, 5, 7, 8, 9). A missing field or a wrong separator
// gives no value.
std::optional<double> parseZeitText(std::string_view text) {
    int v[6] = {0, 0, 0, 0, 0, 0};
    const char seps[] = {'-', '-', ' ', ':', ':'};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 6; ++i) {
        auto [next, ec] = std::from_chars(p, end, v[i]);
        if (ec != std::errc() || next == p) return std::nullopt;
        p = next;
        if (i == 2 && p == end) break;
        if (i == 5) break;
        if (p == end) return std::nullopt;
        const bool ok = *p == seps[i] || (i == 2 && *p == 'T');
        if (!ok) return std::nullopt;
        ++p;
    }
    // The loop stops after the seconds without looking further, so any text left over is refused
    // here.
    if (p != end) return std::nullopt;
    if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59)
        return std::nullopt;
    return oleDate(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// Example: utcSeconds 0 with zoneHours 2 gives 25569 + 2/24, about 25569.0833, which is 02:00
// local on 1970-01-01; localToUtc reverses exactly this sum.
double utcToLocal(double utcSeconds, double zoneHours) {
    return utcSeconds / kSecondsPerDay + kUnixEpochOle + zoneHours / 24.0;
}

double localToUtc(double zeit, double zoneHours) {
    return (zeit - kUnixEpochOle - zoneHours / 24.0) * kSecondsPerDay;
}

// Metres between two positions (sphere of 6378.388 km, as the rest of the program measures).
double distanceM(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double dLat = (lat2 - lat1) * kRad;
    const double dLon = (lon2 - lon1) * kRad;
    const double a =
        std::sin(dLat / 2) * std::sin(dLat / 2) +
        std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Haversine formula; clamping sqrt(a) at 1 keeps rounding from pushing asin out of its domain
    // for nearly opposite points.
    return 2 * 6378388.0 * std::asin(std::min(1.0, std::sqrt(a)));
}

// Example: points timed none, 10:00, none, 10:05 get 10:00, 10:00, 10:00, 10:05. The first loop
// only finds the earliest time, and the second carries each known time forward.
std::vector<double> fillInTimes(const GpxRun& run, double fallback, double zoneHours) {
    std::vector<double> times(run.points.size(), fallback);
    double known = fallback;
    for (const GpxPoint& p : run.points)
        if (p.time) {
            known = utcToLocal(*p.time, zoneHours);
            break;
        }
    for (std::size_t i = 0; i < run.points.size(); ++i) {
        if (run.points[i].time) known = utcToLocal(*run.points[i].time, zoneHours);
        times[i] = known;
    }
    return times;
}

// Example: a predecessor 100 m away and 10 s earlier gives 100 / 10 * 3.6 = 36 km/h. When times is
// shorter than the run, the points past its end keep 0 unless they carry their own speed.
std::vector<double> fillInSpeeds(const GpxRun& run, const std::vector<double>& times) {
    std::vector<double> kmh(run.points.size(), 0);
    for (std::size_t i = 0; i < run.points.size(); ++i) {
        const GpxPoint& p = run.points[i];
        if (p.speedMs) {
            kmh[i] = *p.speedMs * 3.6;
        } else if (i > 0 && i < times.size()) {
            const double seconds = (times[i] - times[i - 1]) * kSecondsPerDay;
            const GpxPoint& q = run.points[i - 1];
            if (seconds > 0) kmh[i] = distanceM(q.lat, q.lon, p.lat, p.lon) / seconds * 3.6;
        }
        // The cap applies to a point's own speed as well as to a derived one.
        kmh[i] = std::min(kmh[i], 100000.0);
    }
    return kmh;
}

} // namespace ortavis::core
