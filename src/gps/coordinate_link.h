#pragma once

#include <string>

#include "gps/gps_state.h"

namespace ortavis::gps {

// The coordinate link file: the current position written to a file every few seconds, for other
// programs (a web map, a script) to pick up. Settings of the program INI's section "GPS_URL".
struct CoordinateLinkSettings {
    int intervalSeconds = 5; // "Interval"; 0 or less: off
    int values = 1;          // "Values": 1 the web-map address of "URL", 2 "latitude,longitude"
    std::string file;        // "File" with "#1" already replaced by AppDir; empty: off
    std::string url;         // "URL": "#1" latitude, "#2" longitude
};

CoordinateLinkSettings& coordinateLinkSettings();

// The file's text for a position: decimal degrees with six decimals and a point.
std::string coordinateLinkText(const CoordinateLinkSettings& settings, double latDeg,
                               double lonDeg);

// Called after every position with a fix: writes the file when the interval has passed since the
// last write. The file is replaced atomically, so a reader never sees half a position.
void writeCoordinateLink(const GpsState& state);
// Lets the next position be written at once.
void resetCoordinateLinkInterval();

} // namespace ortavis::gps
