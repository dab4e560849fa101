#include "splitter/splitter_output.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "core/text.h"
#include "gps/port_search.h"
#include "gps/ports.h"
#include "gps/receive_buffer.h"
#include "gps/receive_state.h"

namespace ortavis::splitter {

namespace {

void debug(const std::string& checkpoint) {
    if (core::app().debugMode) core::WriteDebug("", checkpoint);
}

// The sentence type after the two-letter talker ("GGA" of "$GNGGA,...").
bool isType(std::string_view sentence, std::string_view type) {
    return sentence.size() >= 6 && sentence[0] == '$' && sentence.substr(3, 3) == type;
}

// Field n (1 = the first after the sentence name), by its comma position.
std::string_view field(std::string_view sentence, int n) {
    std::size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        pos = sentence.find(',', pos);
        if (pos == std::string_view::npos) return {};
        ++pos;
    }
    const std::size_t end = sentence.find_first_of(",*", pos);
    return sentence.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

// The longest leading number of a field; 0 when there is none.
double leadingNumber(std::string_view text) {
    std::string s(text);
    std::size_t used = 0;
    try {
        const double v = std::stod(s, &used);
        return std::isfinite(v) ? v : 0;
    } catch (...) {
        return 0;
    }
}

// "000.0": at least three digits before the point, one after.
std::string format000(double v) {
    char buf[32];
    const double r = std::round(std::fabs(v) * 10) / 10;
    std::snprintf(buf, sizeof buf, "%s%05.1f", v < 0 && r > 0 ? "-" : "", r);
    return buf;
}

} // namespace

std::string vtgFromRmc(const gps::GpsState& state, const std::string& sentence) {
    if (!isType(sentence, "RMC") || state.VtgEverSeen) return {};
    const double knots = leadingNumber(field(sentence, 7));
    const std::string course = format000(state.Course);
    // A receiver of any talker gets the classic GP talker here: navigation programs that want
    // only GGA and VTG know that one.
    const std::string body = "$GPVTG," + course + ",T," + course + ",M," + format000(knots) +
                             ",N," + format000(state.RawSpeed) + ",K,D";
    return body + "*" + gps::NmeaChecksum(body);
}

void SplitterOutput(const std::string& sentence) {
    const auto& set = core::settings();
    if (!(gps::portSearch().splitterSecondPort < gps::kNoPort || set.checkOn(215))) return;
    debug("18 Splitter");

    std::string out = sentence;
    if (set.checkOn(216)) {
        const std::string vtg = vtgFromRmc(gps::gpsState(), sentence);
        if (!vtg.empty())
            out = vtg;
        else if (!isType(sentence, "GGA") && !isType(sentence, "VTG"))
            return;
    }
    std::string& tmcForward = gps::receiveState().TmcForward;
    if (isType(out, "GGA")) {
        if (set.checkOn(218)) out += tmcForward;
        tmcForward.clear();
    }
    if (gps::SplitterPort2.IsOpen) gps::WritePort(gps::SplitterPort2, out + "\r\n\n");
    debug("19 Splitter Out OK");
}

} // namespace ortavis::splitter
