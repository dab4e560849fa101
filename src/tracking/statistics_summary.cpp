#include "tracking/statistics_summary.h"

#include <cmath>
#include <sys/stat.h>

namespace ortavis::tracking {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr int kMissingMonthsEnd = 3;
constexpr int kMonthlyRecords = 12;
constexpr int kLongestScanMonths = 12 * 200; // a folder of two centuries is damage anyway

struct Month {
    int year, month;
};

bool hasBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

Month previous(Month m) {
    return m.month == 1 ? Month{m.year - 1, 12} : Month{m.year, m.month - 1};
}

// The day number of the date value 1 + span (the way the record keeps a long span), so that
// `whole days of span` are the days after the first.
double spanValue(double seconds) {
    return 1 + seconds / kSecondsPerDay;
}

} // namespace

StatSummary StatLesen(const std::string& folder, DayNumber today, StatWerte& w, bool wholePeriod) {
    StatSummary out;
    // 1. Back month by month until three are missing in a row.
    const CalendarDate t = calendarDate(today);
    std::vector<Month> found;
    int missing = 0;
    Month m{t.year, t.month};
    for (int i = 0; i < kLongestScanMonths && missing < kMissingMonthsEnd; ++i, m = previous(m)) {
        if (hasBytes(folder + "/" + dayFileName(m.year, m.month))) {
            found.push_back(m);
            missing = 0;
        } else {
            ++missing;
        }
    }
    out.monthsFound = static_cast<int>(found.size());

    // 3, 4. Oldest first; the last twelve files each give a monthly record. The month sums go on
    // until a record is stored, so the oldest monthly record takes in the older files too.
    DayRecord monthSum;
    int monthDays = 0;
    DayNumber monthFirst = 0, monthLast = 0;
    const int firstMonthly = std::max(0, out.monthsFound - kMonthlyRecords);
    for (int k = out.monthsFound - 1; k >= 0; --k) {
        const Month& fm = found[static_cast<std::size_t>(k)];
        const std::vector<DayRecord> days =
            readDayFile(folder + "/" + dayFileName(fm.year, fm.month), fm.year, fm.month);
        for (const DayRecord& d : days) {
            out.days.push_back(d);
            out.distanceSum += d.distance;
            out.runSecondsSum += static_cast<double>(d.runSeconds);
            out.standSecondsSum += static_cast<double>(d.standSeconds);
            out.altitudeSum += d.altitude;
            if (monthDays == 0) monthFirst = d.date;
            monthLast = d.date;
            monthSum.distance += d.distance;
            monthSum.runSeconds += d.runSeconds;
            monthSum.standSeconds += d.standSeconds;
            monthSum.altitude += d.altitude;
            ++monthDays;
        }
        const int index = out.monthsFound - 1 - k; // 0 = the oldest file
        if (index < firstMonthly) continue;
        // A month of unreadable lines has no day to divide by: it gives no record.
        const double divisor = wholePeriod ? 1.0 + (monthLast - monthFirst) : monthDays;
        if (monthDays == 0 || divisor <= 0) continue;
        DayRecord month;
        // The month's first day; the newest month's last (its record stands for "up to now").
        month.date = days.empty() ? monthLast : (k == 0 ? days.back().date : days.front().date);
        month.distance = monthSum.distance / divisor;
        month.runSeconds = std::llround(static_cast<double>(monthSum.runSeconds) / divisor);
        month.standSeconds = std::llround(static_cast<double>(monthSum.standSeconds) / divisor);
        month.altitude = monthSum.altitude / divisor;
        out.months.push_back(month);
        monthSum = DayRecord{};
        monthDays = 0;
    }

    // 5. Today, from the record; joined to a line of the same date if there is one.
    if (w[35] > 0 && !w.empty(2)) {
        DayRecord d;
        d.date = dayOf(w[2]);
        d.runSeconds = std::llround(w[19] * kSecondsPerDay);
        d.standSeconds = std::llround(w[21] * kSecondsPerDay);
        d.distance = w[20];
        d.altitude = w[34];
        d.steps = std::llround(w[35]);
        const bool sameDay = !out.days.empty() && out.days.back().date == d.date;
        if (sameDay || out.days.empty() || out.days.back().date < d.date) {
            out.distanceSum += d.distance;
            out.runSecondsSum += static_cast<double>(d.runSeconds);
            out.standSecondsSum += static_cast<double>(d.standSeconds);
            if (sameDay) {
                out.altitudeSum -= out.days.back().altitude;
                mergeDay(out.days.back(), d);
            } else {
                out.days.push_back(d);
            }
            out.altitudeSum += out.days.back().altitude;
        }
    }

    // 6. The days the averages divide by.
    if (out.days.empty()) return out;
    out.dayCount = wholePeriod ? 1 + (out.days.back().date - out.days.front().date)
                               : static_cast<int>(out.days.size());
    if (out.dayCount <= 0) return out;
    const double D = out.dayCount;

    // 8 - 10.
    w.set(6, out.distanceSum / D);
    w.set(7, 30 * w[6]);
    w.set(8, 12 * w[7]);
    const double runPerDay = out.runSecondsSum / D, standPerDay = out.standSecondsSum / D;
    w.set(16, runPerDay / kSecondsPerDay);
    w.set(17, spanValue(30 * runPerDay + 1));
    w.set(18, spanValue(365 * runPerDay + 1));
    w.set(22, standPerDay / kSecondsPerDay);
    w.set(23, spanValue(30 * standPerDay + 1));
    w.set(24, spanValue(365 * standPerDay + 1));
    const double hours = runPerDay / 3600;
    if (hours > 0) w.set(25, w[6] / hours);
    w.set(32, out.altitudeSum / D);
    return out;
}

} // namespace ortavis::tracking
