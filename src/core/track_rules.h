#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gpx.h"

// The rules of the track store that need no database: its times, its distances and the way an
// imported GPX run fills in what its points leave out.
namespace ortavis::core {

constexpr double kSecondsPerDay = 86400.0;

// Date-times in the track store are local times counted in days since 1899-12-30 (the
// fraction is the time of day), so a whole number of days is a calendar date.
double oleDate(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
// "YYYY-MM-DD", the identifier of the day (track) that the time belongs to.
std::string trackDayId(double zeit);
// "YYYY-MM-DD hh:nn:ss".
std::string zeitText(double zeit);
// Reads "YYYY-MM-DD" or "YYYY-MM-DD hh:nn:ss" (also with a "T"); anything else gives no value.
std::optional<double> parseZeitText(std::string_view text);

// Seconds since 1970 (UTC) to the store's local date-time in a zone hours east of UTC, and back.
double utcToLocal(double utcSeconds, double zoneHours);
double localToUtc(double zeit, double zoneHours);

// Metres between two positions in decimal degrees (sphere of 6378.388 km, as the rest of the
// program measures).
double distanceM(double lat1, double lon1, double lat2, double lon2);

// The stored times of a run's points (local, see oleDate): a point without a time takes its
// predecessor's, the points before the first time take that one, and in a run without any time
// every point takes fallback.
std::vector<double> fillInTimes(const GpxRun& run, double fallback, double zoneHours);

// The stored speeds of a run's points in km/h: a point's own speed; without one, the distance
// from its predecessor over the time between them (0 for the first point and when no time
// passed). Capped at 100,000 km/h, so a jump in a broken file still fits the store.
std::vector<double> fillInSpeeds(const GpxRun& run, const std::vector<double>& times);

} // namespace ortavis::core
