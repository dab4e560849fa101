#pragma once

#include <string>
#include <string_view>

#include "gps/gps_state.h"

namespace ortavis::gps {

// Evaluates one framed sentence (it begins with "$" and its talker): GGA, VTG, RMC, GSV, GLL and
// GNS of any talker are read into the state, then the post-processing runs for every sentence
// (clock, fix status, position, trip counters, display update, track point, no-fix supervision).
void evaluateSentence(GpsState& state, std::string_view sentence);

// The three letters after the two-letter talker ("GGA" of "$GNGGA"); empty when too short.
std::string_view sentenceType(std::string_view sentence);

// Clears the marks that record which sentence types one evaluation tick has seen.
void clearSentenceMarks(GpsState& state);

// Distance in km between two positions in decimal degrees on a sphere of radius 6378.388 km;
// 0 when the computation fails.
double GreatCircleKm(double lat1, double lon1, double lat2, double lon2);

} // namespace ortavis::gps
