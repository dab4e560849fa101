/*
 * Reads and writes the monthly day statistics files, with one line per day of six quoted fields:
 * date, run time, stand time, distance, altitude and steps. Days are serial numbers, one per
 * calendar day, with 1970-01-01 as 25569, converted through std::chrono. Lines are written with
 * the locale's short date. Reading accepts that date or dotted, dashed or slashed dates, keeps
 * only the requested month, and merges lines that share a date.
 */
#include "tracking/day_files.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "base/atomic_file.h"
#include "base/text.h"
#include "gps/formats.h"

namespace ortavis::tracking {

namespace {

using namespace std::chrono;

constexpr DayNumber kUnixEpoch = 25569; // 1970-01-01 as a day number
// A month holds about 2 KB of lines; anything far beyond is damage, not days.
constexpr std::size_t kMostBytesRead = 1 << 20;

std::string hms(std::int64_t seconds) {
    char buf[32];
    // Hours do not wrap at a day, so 90061 seconds gives "25:01:01".
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buf;
}

bool sensibleDate(int y, int m, int d) {
    // The chrono check rejects impossible days, such as 29 February outside leap years.
    return y >= 1900 && y <= 9999 && year_month_day(year(y), month(m), day(d)).ok();
}

enum class Order { YearMonthDay, DayMonthYear, MonthDayYear };

// Three numbers with the separator sep in the given order; a two-digit year at the end is a
// year of 1970 to 2069.
std::optional<DayNumber> tryDate(const std::string& text, char sep, Order order) {
    // The trailing %c makes sscanf return 4 when anything follows the third number, so only exact
    // three-number text is accepted.
    const std::string format = std::string("%d") + sep + "%d" + sep + "%d%c";
    int a = 0, b = 0, c = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), format.c_str(), &a, &b, &c, &tail) != 3) return std::nullopt;
    int y = c, m = b, d = a;
    if (order == Order::YearMonthDay) y = a, d = c;
    if (order == Order::MonthDayYear) m = a, d = b;
    const std::size_t yearDigits =
        order == Order::YearMonthDay ? text.find(sep) : text.size() - text.find_last_of(sep) - 1;
    if (yearDigits == 2 && order != Order::YearMonthDay && y >= 0)
        y += y < 70 ? 2000 : 1900;
    else if (yearDigits != 4)
        return std::nullopt;
    if (!sensibleDate(y, m, d)) return std::nullopt;
    return dayNumber(y, m, d);
}

std::optional<DayNumber> parseDate(std::string_view text) {
    const std::string t = core::trim(text);
    // The system's own short format first: it wrote the file.
    std::tm tm{};
    // The locale's short date must consume the whole text; a partial match falls through to the
    // fixed formats.
    if (const char* end = ::strptime(t.c_str(), "%x", &tm); end && *end == '\0') {
        const int y = tm.tm_year + 1900, m = tm.tm_mon + 1, d = tm.tm_mday;
        if (sensibleDate(y, m, d)) return dayNumber(y, m, d);
    }
    if (auto d = tryDate(t, '.', Order::DayMonthYear)) return d;
    if (auto d = tryDate(t, '-', Order::YearMonthDay)) return d;
    return tryDate(t, '/', Order::MonthDayYear);
}

// "h:mm:ss", hours up to 99; a 12-hour "01:05:00 PM" of older files is read too.
std::optional<std::int64_t> parseDuration(std::string_view text) {
    std::string t = core::trim(text);
    int add = 0;
    auto endsWith = [&](const char* suffix) {
        const std::string s = suffix;
        // The suffix must be shorter than the text, so a bare "pm" is not stripped.
        return t.size() > s.size() && core::toLower(t.substr(t.size() - s.size())) == s;
    };
    bool twelve = false;
    if (endsWith("pm") || endsWith("am")) {
        twelve = true;
        add = endsWith("pm") ? 12 : 0;
        t = core::trim(t.substr(0, t.size() - 2));
    }
    int h = -1, m = -1, s = -1;
    char tail = 0;
    if (std::sscanf(t.c_str(), "%d:%d:%d%c", &h, &m, &s, &tail) != 3) return std::nullopt;
    if (h < 0 || h > 99 || m < 0 || m > 59 || s < 0 || s > 59) return std::nullopt;
    if (twelve) {
        if (h < 1 || h > 12) return std::nullopt;
        // 12 AM becomes hour 0 and 12 PM stays 12, so "01:05:00 PM" gives 13·3600 + 300 = 47100
        // seconds.
        h = h % 12 + add;
    }
    return h * 3600LL + m * 60LL + s;
}

std::optional<double> parseNumber(std::string_view text) {
    auto v = core::parseDecimal(text);
    // Infinite values and magnitudes above 1e9 are treated as damaged fields.
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 1e9) return std::nullopt;
    return v;
}

} // namespace

DayNumber dayNumber(int y, int m, int d) {
    return static_cast<DayNumber>(sys_days(year_month_day(year(y), month(static_cast<unsigned>(m)),
                                                          day(static_cast<unsigned>(d))))
                                      .time_since_epoch()
                                      .count()) +
           kUnixEpoch;
}

CalendarDate calendarDate(DayNumber n) {
    const year_month_day ymd(sys_days(days(n - kUnixEpoch)));
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::string dayFileName(int year, int month) {
    char buf[32];
    // The year is reduced to two non-negative digits, so March 2024 names "Stat_0324.txt".
    std::snprintf(buf, sizeof buf, "Stat_%02d%02d.txt", month, ((year % 100) + 100) % 100);
    return buf;
}

std::string shortDateOf(DayNumber n) {
    const CalendarDate c = calendarDate(n);
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = 12;
    char buf[64];
    // If the formatted date does not fit, strftime returns 0 and this yields an empty string.
    return std::string(buf, std::strftime(buf, sizeof buf, "%x", &tm));
}

std::string dayLine(const DayRecord& d) {
    auto q = [](const std::string& v) { return "\"" + v + "\""; };
    // Distance is written with two decimals and altitude rounded to one decimal, and the line ends
    // in CRLF.
    return q(shortDateOf(d.date)) + "," + q(hms(d.runSeconds)) + "," + q(hms(d.standSeconds)) +
           "," + q(gps::formatNumber(d.distance, "0.00")) + "," +
           q(gps::plainNumber(std::round(d.altitude * 10) / 10)) + "," +
           q(std::to_string(d.steps)) + "\r\n";
}

std::vector<std::string> splitQuotedFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    // Using <= lets a comma at the very end produce a final empty field, so "a," yields "a" and
    // "". An empty line yields one empty field.
    while (i <= line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::string field;
        if (i < line.size() && line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) return {}; // a quote without its end
            field = std::string(line.substr(i + 1, close - i - 1));
            i = close + 1;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            // Text between a closing quote and the next comma makes the whole line unreadable. The
            // empty result then fails the six-field check.
            if (i < line.size() && line[i] != ',') return {};
        } else {
            const std::size_t comma = line.find(',', i);
            field = core::trim(line.substr(i, comma == std::string_view::npos ? comma : comma - i));
            i = comma == std::string_view::npos ? line.size() : comma;
        }
        fields.push_back(std::move(field));
        if (i >= line.size()) break;
        ++i; // the comma; an empty field may follow it at the end
    }
    return fields;
}

std::optional<DayRecord> parseDayLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    const std::vector<std::string> f = splitQuotedFields(line);
    // All six fields must parse. Distance must be non-negative, steps must be a non-negative whole
    // number, and stand time must not exceed run time.
    if (f.size() != 6) return std::nullopt;
    DayRecord d;
    auto date = parseDate(f[0]);
    auto run = parseDuration(f[1]);
    auto stand = parseDuration(f[2]);
    auto distance = parseNumber(f[3]);
    auto altitude = parseNumber(f[4]);
    auto steps = parseNumber(f[5]);
    if (!date || !run || !stand || !distance || !altitude || !steps) return std::nullopt;
    if (*distance < 0 || *steps < 0 || *steps != std::floor(*steps) || *stand > *run)
        return std::nullopt;
    d.date = *date;
    d.runSeconds = *run;
    d.standSeconds = *stand;
    d.distance = *distance;
    d.altitude = *altitude;
    d.steps = static_cast<std::int64_t>(*steps);
    return d;
}

void mergeDay(DayRecord& into, const DayRecord& more) {
    const std::int64_t steps = into.steps + more.steps;
    // Altitude is averaged weighted by steps: 100 m over 300 steps and 200 m over 100 steps give
    // 50000/400 = 125. With no steps at all, the plain mean is used.
    into.altitude = steps > 0 ? (into.altitude * static_cast<double>(into.steps) +
                                 more.altitude * static_cast<double>(more.steps)) /
                                    static_cast<double>(steps)
                              : (into.altitude + more.altitude) / 2;
    into.distance += more.distance;
    into.runSeconds += more.runSeconds;
    into.standSeconds += more.standSeconds;
    into.steps = steps;
}

std::vector<DayRecord> readDayFile(const std::string& path, int year, int month) {
    std::string bytes;
    // An unreadable file yields no days.
    if (!core::readWholeFile(path, bytes)) return {};
    if (bytes.size() > kMostBytesRead) bytes.resize(kMostBytesRead);
    std::map<DayNumber, DayRecord> days;
    std::set<std::string> seen;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = core::trim(std::string_view(bytes).substr(start, end - start));
        start = end + 1;
        // Exact duplicate lines, compared after trimming, are counted only once. Distinct lines
        // for the same date are merged instead.
        if (line.empty() || !seen.insert(line).second) continue;
        const auto d = parseDayLine(line);
        if (!d) continue;
        const CalendarDate c = calendarDate(d->date);
        // Lines dated outside the requested year and month are skipped, even though the file is
        // named for that month.
        if (c.year != year || c.month != month) continue;
        auto [it, fresh] = days.try_emplace(d->date, *d);
        if (!fresh) mergeDay(it->second, *d);
    }
    std::vector<DayRecord> out;
    // The map keeps days sorted by number, so the result runs in ascending date order.
    for (const auto& [date, d] : days) out.push_back(d);
    return out;
}

} // namespace ortavis::tracking
