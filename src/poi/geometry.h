#pragma once

#include <vector>

#include "poi/meldung.h"

namespace ortavis::poi {

// The vehicle as the message geometry sees it: position in decimal degrees (0 = unknown),
// speed in the unit the user chose (only "moving or not" matters here), course in degrees.
struct Vehicle {
    double latDeg = 0;
    double lonDeg = 0;
    double speed = 0;
    double courseDeg = 0;
    bool known() const { return latDeg != 0 && lonDeg != 0; }
};

// Initial great-circle bearing from the first point to the second, clockwise from north,
// 0 to below 360 degrees. The planar angle of degree differences leaves out the shrinking of
// the longitude degrees (11 degrees wrong at 47 degrees north) and breaks down for points
// almost due north, so the bearing is computed on the sphere.
double initialBearingDeg(double lat1, double lon1, double lat2, double lon2);

// The direction values of a relative angle: ArrowClass, left or right.
struct RelativeDirection {
    int relAngle = 0;  // 0..180
    bool left = false; // the point lies to the left of the heading
    int arrowClass = 0;
};
RelativeDirection relativeDirection(double bearingDeg, double courseDeg);

// TMC_Meld_aktualisieren for one record: distance to the point (or to the nearer end of a
// traffic message's extent) and, while moving, RelAngle, SignedAngle, Weight and ArrowClass.
void updateGeometry(Meldung& m, const Vehicle& vehicle);

// The same for entry index (1..200) of the list, with the vehicle of the GPS state.
void TMC_Meld_aktualisieren(int index);

// The vehicle of the process-wide GPS state.
Vehicle currentVehicle();

// --- the search box ---------------------------------------------------------------------------

// One range of the box query; bounds are exclusive, as the query compares with < and >.
struct LonLatBox {
    double lonMin = 0, lonMax = 0, latMin = 0, latMax = 0;
};

// The boxes that hold every point within halfWidthDeg degrees of latitude (and the same ground
// distance east and west) of the position: the longitude half-width is divided by cos(latitude),
// a box that crosses 180 degrees is split in two, and near a pole every longitude counts.
std::vector<LonLatBox> searchBoxes(double latDeg, double lonDeg, double halfWidthDeg);

// The speed part of the search half-width in degrees: the speed (at least 45, converted to km/h
// when it is in miles per hour) / 2500.
double speedHalfWidthDeg(double speed, bool miles);

// km/h of a speed in the user's unit.
double speedKmh(double speed, bool miles);

} // namespace ortavis::poi
