#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ortavis::tracking {

// A calendar day as the date values count it: days since 1899-12-30.
using DayNumber = int;
DayNumber dayNumber(int year, int month, int day);
struct CalendarDate {
    int year, month, day;
};
CalendarDate calendarDate(DayNumber day);

// One day of driving, as a line of a statistics day file holds it.
struct DayRecord {
    DayNumber date = 0;
    double distance = 0; // in the odometer's unit
    std::int64_t runSeconds = 0;
    std::int64_t standSeconds = 0;
    double altitude = 0;    // the day's average, metres
    std::int64_t steps = 0; // accumulation steps (positions) of the day
};

// "Stat_MMYY.txt": the file of the days of that month.
std::string dayFileName(int year, int month);

// The line of a day, CR LF included. Six quoted fields, commas between: the date in the
// system's short format, run and standstill time always in 24-hour "hh:mm:ss", the distance
// with two decimals and the average altitude with one, each with the system's decimal
// separator, and the step count. On a German system:
// "11.12.2026","02:13:45","00:40:12","123,45","431,5","3601"
std::string dayLine(const DayRecord& day);

// Reads a line back (the comma in "123,45" is data: fields are split at quotes). The date may
// be in the system's short format, dd.mm.yyyy, yyyy-mm-dd or mm/dd/yy(yy); numbers with either
// decimal separator. No value for a line that is not a whole, sensible day.
std::optional<DayRecord> parseDayLine(std::string_view line);

// The days of one month's file: damaged lines skipped, lines of another month too, a line
// repeated word for word counted once, different lines of one date added up; in date order.
std::vector<DayRecord> readDayFile(const std::string& path, int year, int month);

// Two records of one date made one.
void mergeDay(DayRecord& into, const DayRecord& more);

// A text split into its quoted fields.
std::vector<std::string> splitQuotedFields(std::string_view line);

// The system's short date of a day ("11.12.2026" on a German system).
std::string shortDateOf(DayNumber day);

} // namespace ortavis::tracking
