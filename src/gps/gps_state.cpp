/*
 * Gives the one GpsState, built on first call and kept for the process.
 */
#include "gps/gps_state.h"

namespace ortavis::gps {

GpsState& gpsState() {
    static GpsState state;
    return state;
}

} // namespace ortavis::gps
