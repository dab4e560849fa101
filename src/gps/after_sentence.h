#pragma once

#include <string_view>

#include "gps/gps_state.h"
#include "gps/nmea_parser.h"

namespace ortavis::gps {

// The decoding options as the settings and the clock label give them now.
DecodeOptions currentDecodeOptions();

// What the evaluation does after a decoded sentence, in this order: the daily reset of the day
// counter, the clock, fix status and fix time labels, the programs to start after a fix, the
// coordinate link file, the odometer leg, the display update (labels, track point, instruments)
// and the supervision of a wait for a fix that lasts too long.
void afterSentence(GpsState& state);

// One sentence as the evaluation tick evaluates it: decoded with the current options, then the
// steps after it.
void evaluateSentence(GpsState& state, std::string_view sentence);

} // namespace ortavis::gps
