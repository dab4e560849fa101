#pragma once

#include <string>

#include "core/settings_store.h"
#include "gps/gps_state.h"

namespace ortavis::gps {

// The coordinate link file's settings, read at start with the registry values (RegEinlesen).
using core::CoordinateLinkSettings;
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
