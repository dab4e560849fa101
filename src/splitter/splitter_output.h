#pragma once

#include <string>

#include "gps/gps_state.h"

namespace ortavis::splitter {

// The sentence route: passes the sentence just evaluated (without its line end) on to
// SplitterPort2, reduced to GGA and VTG with Check 216, with the TMC frames after GGA with
// Check 218, each ending in CR LF LF.
void SplitterOutput(const std::string& sentence);

// The VTG sentence that stands in for an RMC sentence while the receiver has never sent VTG:
// course, knots and km/h from the state and the RMC speed field, with its checksum. Empty when
// the sentence is not RMC or a VTG has been seen.
std::string vtgFromRmc(const gps::GpsState& state, const std::string& sentence);

} // namespace ortavis::splitter
