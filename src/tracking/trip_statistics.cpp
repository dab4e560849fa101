/*
 * Keeps the running trip statistics in StatWerte slots, saved to Current.ini in the Statistic
 * folder, and appends one line per finished day to that month's file. start() comes first: it
 * loads the slots, and when the stored last step is not today it writes that day's line and clears
 * the day slots. StatErfassen runs for each position step. It detects a new date, continues a
 * saved day at a run's first step, adds distance, run and stand time and records, and saves at
 * most once a minute except right after a day line. Reset archives the month files under an "A_"
 * prefix and clears every value.
 */
#include "tracking/trip_statistics.h"

#include <charconv>
#include <cmath>
#include <dirent.h>
#include <unistd.h>
#include <vector>

#include "base/app_state.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "base/ini_file.h"
#include "gps/formats.h"

namespace ortavis::tracking {

namespace {

using namespace std::chrono;

constexpr double kSecondsPerDay = 86400;
// Saves from StatErfassen are at least a minute apart, unless a day line was just written.
constexpr std::int64_t kSaveEveryMs = 60000;

// The slots of the current day.
constexpr int kLastStep = 2, kTotal = 5, kNonStopDistance = 10, kNonStopDistanceWhen = 11,
              kNonStopTime = 12, kNonStopTimeWhen = 13, kDayDistanceBest = 14,
              kDayDistanceBestWhen = 15, kRunToday = 19, kDistanceToday = 20, kStandToday = 21,
              kTopSpeed = 26, kTopSpeedWhen = 27, kHighest = 31, kLowest = 33, kAltitudeToday = 34,
              kStepsToday = 35;

// Durations become fractions of a day, the unit of the time slots: one hour gives 0.0417.
double days(system_clock::duration d) {
    return duration<double>(d).count() / kSecondsPerDay;
}

std::string numberText(double v) {
    char buf[64];
    // The shortest text that from_chars in readNumber reads back to the same value.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : "0";
}

std::optional<double> readNumber(const std::string& text) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be one finite number, so "12abc", "inf" and "nan" leave the slot empty.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// These slots hold date values (days with the time as fraction), which the labels show as dates.
bool isDateSlot(int i) {
    switch (i) {
    case 2:
    case 11:
    case 13:
    case 15:
    case 27:
    case 42:
    case 44:
    case 46:
    case 48:
    case 50:
        return true;
    default:
        return false;
    }
}

// floor, not truncation, so a value below zero still maps to the earlier day.
DayNumber dayOf(double dateValue) {
    return static_cast<DayNumber>(std::floor(dateValue));
}

std::string TripStatistics::folder() {
    return core::appPath("\\Log\\Statistic");
}

std::string TripStatistics::currentFilePath() {
    return folder() + "/Current.ini";
}

void TripStatistics::start() {
    if (!core::makePrivateFolder(folder())) core::debugNote(" / Statistic folder missing");
    load();
    // A day that ended while the program was off becomes its line now.
    const DayNumber today = dayOf(gps::localDateTimeDays(core::clock().now()));
    // Only a stored day that is not today is closed, and its line is written only if it had at
    // least one step.
    if (!m_werte.empty(kLastStep) && dayOf(m_werte[kLastStep]) != today) {
        if (m_werte[kStepsToday] > 0) writeDayLine();
        for (int i :
             {kLastStep, kRunToday, kDistanceToday, kStandToday, kAltitudeToday, kStepsToday})
            m_werte.clear(i);
        save();
    }
}

void TripStatistics::load() {
    // Every slot starts empty. A missing file leaves them so, and unparsable values are skipped.
    m_werte = StatWerte{};
    std::string bytes;
    if (!core::readWholeFile(currentFilePath(), bytes)) return;
    const core::IniFile ini(bytes);
    for (int i = 0; i < StatWerte::kSlots; ++i)
        if (auto text = ini.value("StatWerte", std::to_string(i)))
            if (auto v = readNumber(*text)) m_werte.set(i, *v);
}

bool TripStatistics::save() {
    std::string text = "; The running trip statistics, kept between runs.\r\n[StatWerte]\r\n";
    for (int i = 0; i < StatWerte::kSlots; ++i)
        if (!m_werte.empty(i)) text += std::to_string(i) + "=" + numberText(m_werte[i]) + "\r\n";
    // The tick is taken even when the write fails, so the next attempt waits the full minute.
    m_savedTick = core::clock().tickMs();
    if (core::writeFileAtomic(currentFilePath(), text)) return true;
    core::debugNote(" / Statistic not saved: " + currentFilePath());
    return false;
}

// The line of the day of slot 2 goes to the file of that day's month.
bool TripStatistics::writeDayLine() {
    DayRecord d;
    d.date = dayOf(m_werte[kLastStep]);
    // Day fractions become seconds, e.g. 0.5 gives 43200 s, and stand time is capped at run time.
    d.runSeconds = std::llround(m_werte[kRunToday] * kSecondsPerDay);
    d.standSeconds =
        std::min<std::int64_t>(d.runSeconds, std::llround(m_werte[kStandToday] * kSecondsPerDay));
    d.distance = m_werte[kDistanceToday];
    d.altitude = m_werte[kAltitudeToday];
    d.steps = std::llround(m_werte[kStepsToday]);
    const CalendarDate c = calendarDate(d.date);
    core::makePrivateFolder(folder());
    // The line goes to the file of its date's calendar month.
    const std::string path = folder() + "/" + dayFileName(c.year, c.month);
    if (core::appendRecordDurable(path, dayLine(d))) return true;
    core::debugNote(" / Statistic line not written: " + path);
    return false;
}

void TripStatistics::StatErfassen(double leg, double speed, double altitude) {
    StatWerte& w = m_werte;
    const auto now = core::clock().now();
    const double nowDays = gps::localDateTimeDays(now);
    // A non-finite or negative leg counts as 0, and a non-finite speed or altitude as 0.
    if (!std::isfinite(leg) || leg < 0) leg = 0;
    if (!std::isfinite(speed)) speed = 0;
    if (!std::isfinite(altitude)) altitude = 0;

    // 1. A run that has not started counts no standstill yet.
    if (!m_countingStart) {
        m_standstill = false;
        m_lastMoving.reset();
    }
    // 2. A new day (the date, not the day of the month): yesterday's line, then a fresh day.
    bool newDay = false;
    // Dates are compared, so the first step after any number of days writes the line of the stored
    // day.
    if (!w.empty(kLastStep) && dayOf(w[kLastStep]) != dayOf(nowDays)) {
        writeDayLine();
        newDay = true;
        m_dayDistance = 0;
        m_carriedRunDays = 0;
        // Setting m_countingStart here skips step 3, so the new day's counters start from zero
        // instead of the saved slots.
        w.set(kStandToday, 0);
        m_countingStart = now;
        m_samples = 0;
        m_averageAltitude = 0;
    }
    // 3. The first step of this run continues the saved day.
    if (!m_countingStart) {
        m_countingStart = now;
        m_nonStopStart = now;
        w.set(kLastStep, nowDays);
        m_dayDistance = w[kDistanceToday];
        m_carriedRunDays = w[kRunToday];
        m_averageAltitude = w[kAltitudeToday];
        m_samples = std::llround(w[kStepsToday]);
        if (w.empty(kStandToday)) w.set(kStandToday, 0);
        m_standstill = false;
        m_lastMoving.reset();
    }
    // 4.
    w.set(kTotal, w[kTotal] + leg);
    // 5. Moving or standing. Durations come from the clock's UTC time points, so a change to or
    // from summer time adds or loses no hour.
    if (speed > 0) {
        // Stand time is added only on moving again, measured from the last moving step, so a pause
        // still going on is not yet in the slot.
        if (m_lastMoving && m_standstill) {
            w.set(kStandToday, w[kStandToday] + days(now - *m_lastMoving));
            m_standstill = false;
        }
        m_lastMoving = now;
        m_nonStopDistance += leg;
        if (m_nonStopDistance > w[kNonStopDistance]) {
            w.set(kNonStopDistance, m_nonStopDistance);
            w.set(kNonStopDistanceWhen, nowDays);
        }
        // Non-stop time runs from the last standing step, or from the run's start.
        m_nonStopDays = days(now - m_nonStopStart);
        if (m_nonStopDays > w[kNonStopTime]) {
            w.set(kNonStopTime, m_nonStopDays);
            w.set(kNonStopTimeWhen, nowDays);
        }
    } else {
        m_standstill = true;
        m_nonStopDistance = 0;
        m_nonStopStart = now;
    }
    // 6.
    m_dayDistance += leg;
    if (m_dayDistance > w[kDayDistanceBest]) {
        w.set(kDayDistanceBest, m_dayDistance);
        w.set(kDayDistanceBestWhen, nowDays);
    }
    // 7.
    w.set(kRunToday, m_carriedRunDays + days(now - *m_countingStart));
    // 8.
    if (speed > w[kTopSpeed]) {
        w.set(kTopSpeed, speed);
        w.set(kTopSpeedWhen, nowDays);
    }
    // 9. The first altitude sets both ends (an empty lowest value would stay 0 forever above
    // sea level).
    if (w.empty(kHighest) || altitude > w[kHighest]) w.set(kHighest, altitude);
    if (w.empty(kLowest) || altitude < w[kLowest]) w.set(kLowest, altitude);
    // 10.
    m_averageAltitude = (m_averageAltitude * static_cast<double>(m_samples) + altitude) /
                        static_cast<double>(m_samples + 1);
    ++m_samples;
    // 11.
    w.set(kLastStep, nowDays);
    w.set(kDistanceToday, m_dayDistance);
    w.set(kAltitudeToday, m_averageAltitude);
    w.set(kStepsToday, static_cast<double>(m_samples));

    // The record right after a day's line, so that a restart does not write the line again.
    if (newDay || !m_savedTick || core::clock().tickMs() - *m_savedTick >= kSaveEveryMs) save();
}

// 0-50, 0-100, 50-100, 80-120, 100-130: slots 41, 43, 45, 47, 49 and their "when" beside them.
void TripStatistics::accelerationRun(double from, double to, double seconds) {
    static constexpr struct {
        double from, to;
        int slot;
    } kRuns[] = {{0, 50, 41}, {0, 100, 43}, {50, 100, 45}, {80, 120, 47}, {100, 130, 49}};
    // Non-positive or non-finite times are ignored, and only exact from/to pairs match a slot. A
    // slot at 0 takes any time.
    if (!std::isfinite(seconds) || seconds <= 0) return;
    for (const auto& r : kRuns) {
        if (r.from != from || r.to != to) continue;
        if (m_werte[r.slot] == 0 || m_werte[r.slot] > seconds) {
            m_werte.set(r.slot, seconds);
            m_werte.set(r.slot + 1, gps::localDateTimeDays(core::clock().now()));
        }
    }
}

void TripStatistics::Reset() {
    m_werte = StatWerte{};
    const std::string dir = folder();
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // Only "Stat_*.txt" files are taken, so the "A_" archives do not match.
            if (name.rfind("Stat_", 0) == 0 && name.size() > 4 &&
                name.compare(name.size() - 4, 4, ".txt") == 0)
                names.push_back(name);
        }
        ::closedir(d);
    }
    for (const std::string& name : names) {
        const std::string from = dir + "/" + name, to = dir + "/A_" + name;
        // rename() would replace an older archive of the same month: append to it instead.
        if (::access(to.c_str(), F_OK) != 0) {
            if (::rename(from.c_str(), to.c_str()) == 0) continue;
        } else {
            std::string bytes;
            if (core::readWholeFile(from, bytes) &&
                (bytes.empty() || core::appendRecordDurable(to, bytes)) &&
                ::unlink(from.c_str()) == 0)
                continue;
        }
        core::debugNote(" / Statistic file not archived: " + from);
    }
    // The run state is cleared so the next StatErfassen starts a fresh run, and save() writes an
    // empty section.
    m_countingStart.reset();
    m_carriedRunDays = 0;
    m_dayDistance = 0;
    m_nonStopDistance = 0;
    m_nonStopDays = 0;
    m_lastMoving.reset();
    m_standstill = false;
    m_averageAltitude = 0;
    m_samples = 0;
    save();
}

} // namespace ortavis::tracking
