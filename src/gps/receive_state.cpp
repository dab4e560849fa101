/*
 * Gives every caller the one shared ReceiveState, created on first use.
 */
#include "gps/receive_state.h"

namespace ortavis::gps {

ReceiveState& receiveState() {
    static ReceiveState state;
    return state;
}

} // namespace ortavis::gps
