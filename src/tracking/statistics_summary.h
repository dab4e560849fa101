#pragma once

#include <string>
#include <vector>

#include "tracking/day_files.h"
#include "tracking/trip_statistics.h"

namespace ortavis::tracking {

// What the statistics window reads from the day files (`StatLesen`): the days in date order, the
// monthly averages of the last twelve month files (kept apart from the days), and the sums.
struct StatSummary {
    std::vector<DayRecord> days;   // one per date, oldest first, today's included
    std::vector<DayRecord> months; // at most 12, oldest first; values are per-day averages
    int monthsFound = 0;           // F: month files found by the scan
    int dayCount = 0;              // D: the days the averages divide by
    double distanceSum = 0;
    double runSecondsSum = 0;
    double standSecondsSum = 0;
    double altitudeSum = 0;
};

// Reads the month files of `folder` back from the month of `today` (stopping after three
// missing months in a row), adds the current day of the record (slots 2, 19, 21, 20, 34, 35)
// and fills the averages of the record (slots 6 to 8, 16 to 18, 22 to 25, 32). wholePeriod:
// "Statistik auf die Gesamtzeit berechnen", the averages over the calendar days from the first
// to the last record instead of over the days with records.
StatSummary StatLesen(const std::string& folder, DayNumber today, StatWerte& werte,
                      bool wholePeriod);

} // namespace ortavis::tracking
