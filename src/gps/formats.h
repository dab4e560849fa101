#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace ortavis::gps {

// The decimal separator of the user's number format (LC_NUMERIC), '.' or ','.
char systemDecimalSeparator();

// A number with a pattern of zeros such as "0.0", "00.000" or "0": at least as many integer
// digits as zeros before the point, exactly as many decimals as zeros after it, rounded half
// away from zero, with the system's decimal separator.
std::string formatNumber(double value, std::string_view pattern);

// Sign-blank form: a blank before zero and positive numbers, "-" before negative ones, a point as
// decimal separator and as many decimals as needed (up to 15 significant digits).
std::string signBlank(double value);

// Plain form: the shortest text of the number with the system's decimal separator, no blank.
std::string plainNumber(double value);

// Reads a number written with a point or a comma as decimal separator, the same on every
// system. Empty or unreadable text gives 0. Thousands separators are not supported.
double ReadNumber(std::string_view text);

struct GeoPosition {
    double latDeg = 0; // south negative
    double lonDeg = 0; // west negative
};

// Reads the texts of the coordinate boxes: plain decimal degrees, or degrees with "°", minutes
// with "'" and seconds with the double-quote sign, optionally after a hemisphere word or letter.
// "S"/"s" in the latitude and "W"/"w" in the longitude make the value negative.
GeoPosition ReadCoordinates(std::string_view latitude, std::string_view longitude);

// Writes the coordinate labels GPS_Bgrad and GPS_Lgrad from the NMEA coordinate fields
// (ddmm.mmmm, dddmm.mmmm) in the coordinate format the user chose.
void ShowCoordinates(const std::string& latitude, const std::string& longitude, char northSouth,
                     char eastWest);

// Expands "#1".."#5" and "#P" (the program name), then, when a "#" is left, the named
// placeholders ("#kmtxt", "#spnow", "#date", "#drivetime", ...). Texts are Windows-1252.
std::string FillTemplate(std::string_view text, std::string_view a1 = {}, std::string_view a2 = {},
                         std::string_view a3 = {}, std::string_view a4 = {},
                         std::string_view a5 = {});

// The running time since the connect (GpsState StartTime) as the spoken-message texts say it.
std::string runningTimeText();

// A moment as a local date-time value: days since 1899-12-30, the fraction the time of day.
double localDateTimeDays(std::chrono::system_clock::time_point t);

} // namespace ortavis::gps
