#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "tmc/rds_group.h"

// The texts and times that a traffic message's free-format labels and its event give: the
// start and stop time sentences, the duration sentence with its expiry, and the picture. All
// times are counted on the station's clock as it is held (UTC); only the written times of day
// carry the local offset.
namespace ortavis::tmc {

struct TimeText {
    std::string text;
    // The text replaces what earlier labels wrote instead of adding to it.
    bool replaces = false;
    std::optional<std::chrono::sys_seconds> stop; // label 8 only
};

// Label 7 (start time) and label 8 (stop time), value 0 to 255.
TimeText startTimeText(int value, const RdsClock& clock);
TimeText stopTimeText(int value, const RdsClock& clock);

struct DurationText {
    std::string text; // "Die Situation wird voraussichtlich ... andauern." or empty
    std::optional<std::chrono::sys_seconds> expiry;
};
// Duration code 1 to 7 of an event with nature N ("", "F", "S") and duration type T ("D",
// "(D)", "L", "(L)"); none for code 0, a silent event or an event without T.
DurationText durationText(int code, std::string_view nature, std::string_view durationType,
                          const RdsClock& clock);

// The picture of the message list for an event text ("TMC_Stau", "TMC_Unfall", ...).
std::string pictureName(std::string_view eventText, std::string_view urgency);

// German weekday of a day ("Montag" ... "Sonntag").
std::string weekdayName(std::chrono::sys_days day);

} // namespace ortavis::tmc
