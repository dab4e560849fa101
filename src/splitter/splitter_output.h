#pragma once

#include <string>

namespace ortavis::splitter {

// The sentence route: passes the sentence just evaluated (without its line end) on to
// SplitterPort2, reduced to GGA and VTG with Check 216 (an RMC sentence then goes out as the
// VTG sentence that the parser built from it), with the TMC frames after GGA with Check 218,
// each ending in CR LF LF.
void SplitterOutput(const std::string& sentence);

} // namespace ortavis::splitter
