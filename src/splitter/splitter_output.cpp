/*
 * Forwards each received NMEA sentence to the splitter's second port. The route decides whether it
 * goes out, and its type can filter it down to GGA and VTG. Pending TMC text rides along with a
 * GGA sentence.
 */
#include "splitter/splitter_output.h"

#include "base/debug_log.h"
#include "core/settings.h"
#include "core/settings_index.h"

namespace ortavis::splitter {

void SplitterOutput(const std::string& sentence, const SentenceRoute& route) {
    const auto& set = core::settings();
    // Nothing is sent unless the route has a numbered splitter port or the second-port check is
    // on.
    if (!(route.splitterPortNumbered || set.checkOn(check::kSplitterSecondPort))) return;
    core::debugNote("18 Splitter");

    // Sentences of any talker count ("$GNGGA" is GGA); they go out as they came.
    std::string out = sentence;
    std::string_view type = route.type;
    if (set.checkOn(check::kSplitterGgaVtgOnly)) {
        // A VTG built from the sentence replaces it. With no built VTG, only GGA and VTG pass the
        // filter.
        if (!route.builtVtg.empty()) {
            out = route.builtVtg;
            type = "VTG";
        } else if (type != "GGA" && type != "VTG") {
            return;
        }
    }
    if (type == "GGA" && route.tmcForward) {
        if (set.checkOn(check::kTmcToSplitter)) out += *route.tmcForward;
        // The pending TMC text is cleared after every GGA, even when the TMC check is off, so it
        // never goes out late with a later sentence.
        route.tmcForward->clear();
    }
    if (route.writeSecondPort) route.writeSecondPort(out + "\r\n\n");
    core::debugNote("19 Splitter Out OK");
}

} // namespace ortavis::splitter
