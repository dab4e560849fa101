#include "splitter/splitter_output.h"

#include "base/debug_log.h"
#include "core/settings.h"
#include "gps/gps_state.h"
#include "gps/nmea_parser.h"
#include "gps/port_search.h"
#include "gps/ports.h"
#include "gps/receive_state.h"

namespace ortavis::splitter {

void SplitterOutput(const std::string& sentence) {
    const auto& set = core::settings();
    if (!(gps::portSearch().splitterSecondPort < gps::kNoPort || set.checkOn(215))) return;
    core::debugNote("18 Splitter");

    // Sentences of any talker count ("$GNGGA" is GGA); they go out as they came.
    std::string out = sentence;
    if (set.checkOn(216)) {
        const std::string& builtVtg = gps::gpsState().SplitterVtg;
        const auto type = gps::sentenceType(sentence);
        if (!builtVtg.empty())
            out = builtVtg;
        else if (type != "GGA" && type != "VTG")
            return;
    }
    std::string& tmcForward = gps::receiveState().TmcForward;
    if (gps::sentenceType(out) == "GGA") {
        if (set.checkOn(218)) out += tmcForward;
        tmcForward.clear();
    }
    if (gps::SplitterPort2.IsOpen) gps::WritePort(gps::SplitterPort2, out + "\r\n\n");
    core::debugNote("19 Splitter Out OK");
}

} // namespace ortavis::splitter
