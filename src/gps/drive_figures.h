#pragma once

namespace ortavis::gps {

// The running figures of the drive that message templates can name ("#spmax", "#hmid", ...).
// The instruments keep the originals; the dashboard copies them here after each pass, so the
// templates need not know the instruments.
struct DriveFigures {
    double maxSpeed = 0;        // speed units
    int averageSpeed = 0;       // speed units
    int highestAltitude = 0;    // metres
    int lowestAltitude = 0;     // metres
    double averageAltitude = 0; // metres
};

DriveFigures& driveFigures();

} // namespace ortavis::gps
