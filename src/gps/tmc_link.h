#pragma once

#include <functional>
#include <string>

namespace ortavis::gps {

// The TMC decoder builds on the GPS input (it needs the position, the formats, the splitter's
// frames), so the input reaches it through this link, which the start object connects. Without
// it the receiver's TMC frames are still cut out of the stream and collected for the splitter.
// tmc::connectTmcToGpsInput fills it.
struct TmcLink {
    // TMC_Auswerten: one frame of a TMC receiver; source 0 the receiver.
    std::function<void(const std::string& frame, int source)> decode;
    // One pass of the station search, after the frames of an evaluation.
    std::function<void()> stationPass;
    // Sets a TMC receiver up after the source was opened.
    std::function<void()> startReceiver;
};

TmcLink& tmcLink();

} // namespace ortavis::gps
