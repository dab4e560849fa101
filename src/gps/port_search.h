#pragma once

#include <array>
#include <string>

#include "platform/gpsd_source.h"

namespace ortavis::gps {

// Port status during the search.
enum PortStatus { kPortToTry = 0, kPortTried = 1, kPortExcluded = 2, kPortNeverRetried = 3 };

// Special values of ComPortNumber.
constexpr int kLocationServicePort = 49;
constexpr int kNoReceiverFound = 55;
constexpr int kSearchAborted = 77;
constexpr int kSirfBinaryOffset = 80;
constexpr int kNoPort = 99; // a splitter or driver port that is not configured
constexpr int kSearchPorts = 30;

// ComPortNumber names a serial port of the receiver (1 to 48, below the location service).
constexpr bool isSerialPortNumber(int comPortNumber) {
    return comPortNumber >= 1 && comPortNumber < kLocationServicePort;
}
// ComPortNumber holds an outcome of the search (no receiver found, search aborted) or a SiRF
// binary receiver: nothing the evaluation reads NMEA from.
constexpr bool isSearchOutcome(int comPortNumber) {
    return comPortNumber > kLocationServicePort;
}

// What the port search keeps between searches.
struct PortSearchState {
    std::array<int, kSearchPorts + 1> status{}; // index = COM number 1..30
    // 1..8 the ports of the virtual port driver, 9 and 10 the two ports of the splitter.
    std::array<int, 11> excluded{};
    int driverBasePort = -1;         // -1 until read; kNoPort when no driver is configured
    bool tmcReceiverPresent = false; // a TMC receiver answered or is configured
    // The splitter's two virtual port numbers (kNoPort = none); the second is opened.
    int splitterFirstPort = kNoPort;
    int splitterSecondPort = kNoPort;
};

PortSearchState& portSearch();

// The location service (gpsd), opened by the search when it is chosen.
platform::GpsdSource& LocationSource();
// Connects LocationSource to the gpsd of the program INI (section "gpsd", keys "Host" and
// "Port"; 127.0.0.1:2947 by default). True when gpsd answered.
bool openLocationSource();

// Opens the GPS source, the splitter ports and a TMC receiver port, starts the timers and puts
// reception and evaluation into their start state.
void NMEA_INIT();

// Searches the receiver on COM1..COM30 at the usual speeds (or takes the location service);
// ComPortNumber tells the outcome and a found port is left open in GpsPort.
void ComPortAuto();

} // namespace ortavis::gps
