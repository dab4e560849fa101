#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ortavis::tmc {

// One station slot of the TMC receiver.
struct StationSlot {
    int frequency = 0; // 0.1 MHz (875 = 87.5 MHz); 0 = the slot is free
    int state = 0;     // 0 nothing received, 1 RDS received, 2 held, -1/-5 searching
    int ltn = 0;       // location table number; 50 = no usable TMC
    std::string name = "________";
    std::string radioText;
};

// The receiver's four station stationSlots (numbers 1 to 4; element 0 is not used) and the times
// the station search works with.
struct TmcStations {
    std::array<StationSlot, 5> stationSlots{};
    int current = 1;
    std::int64_t lastSwitchTick = 0;       // tick of the last switch between stationSlots
    std::int64_t secondSearchDeadline = 0; // tick
};

TmcStations& tmcStations();

// The station commands of the RDS line's menu. Each shows its notice (with the slot number)
// through the notice line.
void SenderHalten();          // hold the current station, or back to automatic
void NaechstenSenderSuchen(); // search the next station at the next pass
void MemSperren();            // free the current slot, or (on slot 1) make all stationSlots active

} // namespace ortavis::tmc
