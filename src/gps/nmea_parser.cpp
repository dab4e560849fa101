#include "gps/nmea_parser.h"

#include <cmath>

namespace ortavis::gps {

void evaluateSentence(GpsState&, const std::string&) {}

void clearSentenceMarks(GpsState& state) {
    state.GgaSeen = false;
    state.VtgSeen = false;
    state.RmcSeen = false;
    state.GsvSeen = false;
    state.PositionSeen = false;
}

double GreatCircleKm(double lat1, double lon1, double lat2, double lon2) {
    // The radians are rounded to single precision, so short legs come out as the trip counters
    // have always counted them.
    constexpr double kRad = 0.01745329251994;
    const double la1 = static_cast<float>(lat1 * kRad);
    const double lo1 = static_cast<float>(lon1 * kRad);
    const double la2 = static_cast<float>(lat2 * kRad);
    const double lo2 = static_cast<float>(lon2 * kRad);
    const double x = std::sin(la1) * std::sin(la2) +
                     std::cos(std::fabs(lo1 - lo2)) * std::cos(la1) * std::cos(la2);
    if (!std::isfinite(x) || x * x >= 1 || -std::log10(std::fabs(x - 1)) > 15) return 0;
    const double d = (std::atan(-x / std::sqrt(1 - x * x)) + 1.5707963267949) * 6378.388;
    return std::isfinite(d) ? d : 0;
}

} // namespace ortavis::gps
