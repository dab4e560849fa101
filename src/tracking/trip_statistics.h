#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "tracking/day_files.h"

namespace ortavis::tracking {

// The statistics record: slots 0 to 100, each empty or a number. Dates are date values (days
// since 1899-12-30, local time, the fraction the time of day); durations are days.
struct StatWerte {
    static constexpr int kSlots = 101;
    std::array<std::optional<double>, kSlots> slot{};

    // The slot as a number; an empty one reads 0.
    double operator[](int i) const { return i >= 0 && i < kSlots ? slot[i].value_or(0) : 0; }
    bool empty(int i) const { return i < 0 || i >= kSlots || !slot[i]; }
    void set(int i, double v) {
        if (i >= 0 && i < kSlots) slot[i] = v;
    }
    void clear(int i) {
        if (i >= 0 && i < kSlots) slot[i].reset();
    }
};

// The slots that hold a date and time ("when"); the others hold numbers or durations.
bool isDateSlot(int i);

// Trip statistics: the accumulation step of each position and the day lines of the monthly
// files under AppDir/Log/Statistic. The record is kept in Log/Statistic/Current.ini (replaced
// atomically every minute of driving and at exit), so a car PC that is switched off at night
// loses nothing and writes yesterday's line at its next start.
class TripStatistics {
public:
    // Program start: the folder, the saved record, and the line of a saved day that has ended.
    void start();
    // The accumulation step (`StatErfassen`): the odometer leg of this position, the speed in
    // the unit of KmhSpeed, the altitude in metres.
    void StatErfassen(double legDistance, double speed, double altitude);
    // The acceleration timer measured a run from one speed to another in `seconds`.
    void accelerationRun(double from, double to, double seconds);
    // At exit, and whenever the record must reach the disk now.
    bool save();
    // Button "Reset": a new empty record; every day file goes to the archive ("A_" + its name,
    // appended to an archive of that name that exists already).
    void Reset();

    StatWerte& werte() { return m_werte; }
    const StatWerte& werte() const { return m_werte; }
    // The labels "Aktuell": the current non-stop distance and time (days), the day distance.
    double nonStopDistance() const { return m_nonStopDistance; }
    double nonStopDays() const { return m_nonStopDays; }
    double dayDistance() const { return m_dayDistance; }

    static std::string folder();          // AppDir/Log/Statistic
    static std::string currentFilePath(); // its Current.ini

private:
    using TimePoint = std::chrono::system_clock::time_point;
    bool writeDayLine();
    void load();

    StatWerte m_werte;
    // Working values of the accumulation, all restarting with the program.
    std::optional<TimePoint> m_countingStart;
    double m_carriedRunDays = 0;
    double m_dayDistance = 0;
    double m_nonStopDistance = 0;
    TimePoint m_nonStopStart{};
    double m_nonStopDays = 0;
    std::optional<TimePoint> m_lastMoving;
    bool m_standstill = false;
    double m_averageAltitude = 0;
    std::int64_t m_samples = 0;
    std::optional<std::int64_t> m_savedTick;
};

// The local calendar day of a date value.
DayNumber dayOf(double dateValue);

} // namespace ortavis::tracking
