#pragma once

#include <cstdint>

namespace ortavis::gps {

// The running figures that the instruments keep while driving and that message templates can
// name ("#spmax", "#hmid", ...). The instruments own the updates; everyone else only reads.
struct SpeedStatistics {
    std::int16_t average = 0; // speed units, a running mean over at most 3000 updates
    double maximum = 0;       // speed units
    int counter = 0;          // updates so far, 0..3000
};

struct AltitudeSummary {
    // The lowest value starts above 9999 so that "nothing seen yet" can be told apart.
    int highest = 0;    // metres
    int lowest = 32767; // metres
    double average = 0; // metres
    int samples = 0;
};

struct DriveStatistics {
    SpeedStatistics speed;
    AltitudeSummary altitude;
};

// The main window's figures; reset on connect and when the source is opened.
DriveStatistics& driveStatistics();

} // namespace ortavis::gps
