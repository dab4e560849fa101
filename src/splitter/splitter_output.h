#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ortavis::splitter {

// What the sentence route takes from the GPS input for the sentence just evaluated. The GPS
// input builds on the splitter, so it hands these in rather than the splitter reaching for them.
struct SentenceRoute {
    std::string_view type;             // "GGA" of "$GNGGA": the sentence type of any talker
    bool splitterPortNumbered = false; // SplitterPort has a port number (below 99)
    std::string_view builtVtg;         // the VTG built from this RMC sentence; empty otherwise
    std::string* tmcForward = nullptr; // the TMC frames collected for the splitter
    // Writes to SplitterPort2 when it is open.
    std::function<void(const std::string&)> writeSecondPort;
};

// The sentence route: passes the sentence just evaluated (without its line end) on to
// SplitterPort2, reduced to GGA and VTG with Check 216 (an RMC sentence then goes out as the
// VTG sentence that the parser built from it), with the TMC frames after GGA with Check 218,
// each ending in CR LF LF. The TMC frames are emptied at every GGA sentence.
void SplitterOutput(const std::string& sentence, const SentenceRoute& route);

} // namespace ortavis::splitter
