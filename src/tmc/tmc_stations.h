#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tmc/rds_group.h"
#include "tmc/tmc_message.h"

namespace ortavis::tmc {

// The radio text as it arrives in 4-character segments.
struct RadioTextBuffer {
    std::string chars = std::string(64, ' ');
    std::array<int, 16> received{}; // receptions per segment
    int highest = 0;                // highest segment address seen
    int groupsSinceHighest = 0;     // groups since the highest address last rose
    int end = -1;                   // segment that holds the closing carriage return
    bool conflict = false;
    int abFlag = -1; // -1 until the first segment

    // Adds one segment; the text once it is complete (the buffer starts afresh then).
    std::optional<std::string> add(const RadioTextSegment& s);
};

// One station slot of the TMC receiver.
struct StationSlot {
    int frequency = 0; // 0.1 MHz (875 = 87.5 MHz); 0 = the slot is free
    int state = 0;     // 0 nothing received, 1 RDS received, 2 held, -1/-5 searching
    int ltn = 0;       // location table number; 50 = no usable TMC
    std::string name = "________";
    std::string radioText;
    std::string pi;    // four hexadecimal digits; "-" keeps it from being stored
    std::string piLow; // two hexadecimal digits
    RadioTextBuffer text;
};

// The receiver's four station stationSlots (numbers 1 to 4; element 0 is not used) and the times
// the station search works with (ticks of the program's clock, ms).
struct TmcStations {
    std::array<StationSlot, 5> stationSlots{};
    int current = 1;
    std::int64_t lastSwitchTick = 0; // last switch between slots or frequency report
    std::int64_t secondSearchDeadline = 0;
    std::int64_t firstSearchDeadline = 0;
    std::int64_t lastTuneTick = 0;
    std::int64_t lastTmcTick = 0;
    bool tmcFound = false; // the current station carries TMC we can read
    int searchPass = 1;    // 1 to 6
    std::optional<RdsClock> clock;
    bool receiverPresent = false;
    MultiGroupAssembler multiGroup;

    StationSlot& slot(int number);
    StationSlot& currentSlot() { return slot(current); }
};

TmcStations& tmcStations();

// The station commands of the RDS line's menu. Each shows its notice (with the slot number)
// through the notice line.
void SenderHalten();          // hold the current station, or back to automatic
void NaechstenSenderSuchen(); // search the next station at the next pass
void MemSperren();            // free the current slot, or (on slot 1) make all stationSlots active

} // namespace ortavis::tmc
