/*
 * Works out the geometry of list entries relative to the vehicle: distance, relative angle, arrow
 * class and a distance weighted by direction for sorting. updateGeometry combines GreatCircleKm,
 * initialBearingDeg and relativeDirection, and TMC_Meld_aktualisieren applies it to an entry of
 * the global list using the GPS-state vehicle. searchBoxes and speedHalfWidthDeg size the box
 * query around the position.
 */
#include "poi/geometry.h"

#include <algorithm>
#include <cmath>

#include "core/settings.h"
#include "gps/gps_state.h"
#include "gps/nmea_parser.h"

namespace ortavis::poi {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
// Dividing by this turns miles per hour into km/h.
constexpr double kMilesPerKm = 0.621;
} // namespace

double initialBearingDeg(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kRad, p2 = lat2 * kRad;
    const double dl = (lon2 - lon1) * kRad;
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    // Identical points have no bearing, so 0 is returned instead of atan2(0,0).
    if (x == 0 && y == 0) return 0;
    double b = std::atan2(y, x) / kRad;
    if (b < 0) b += 360;
    // Adding 360 to a tiny negative angle can round to exactly 360, which is folded to 0.
    return b >= 360 ? 0 : b;
}

// Bearing 300 with course 10: delta 290 gives r 70, which wraps, and delta>0 means left, so the
// class is 1. Bearing 10 with course 350: delta -340 gives r 20, which wraps to the right, so the
// class is 3.
RelativeDirection relativeDirection(double bearingDeg, double courseDeg) {
    RelativeDirection d;
    const double delta = bearingDeg - courseDeg;
    int r = static_cast<int>(std::lround(std::fabs(delta)));
    bool wrap = false;
    if (r > 180) {
        r = 360 - r;
        wrap = true;
    }
    d.relAngle = std::clamp(r, 0, 180);
    d.left = wrap ? delta > 0 : delta < 0;
    if (r < 25)
        d.arrowClass = 3;
    else if (r < 65)
        d.arrowClass = d.left ? 5 : 6;
    else if (r < 115)
        d.arrowClass = d.left ? 1 : 2;
    else if (r < 165)
        d.arrowClass = d.left ? 7 : 8;
    else
        d.arrowClass = 4;
    return d;
}

void updateGeometry(Meldung& m, const Vehicle& v) {
    // An unknown vehicle or an entry without a position zeroes the weight and the arrow;
    // DistanceKm keeps its earlier value.
    if (!v.known() || m.Latitude == 0) {
        m.Weight = 0;
        m.ArrowClass = 0;
        return;
    }
    double lat = m.Latitude, lon = m.Longitude;
    m.DistanceKm = gps::GreatCircleKm(v.latDeg, v.lonDeg, lat, lon);
    // When a traffic message has an extent end, the nearer of its two ends gives both the distance
    // and the bearing.
    if (m.Longitude2 != 0) {
        const double d2 = gps::GreatCircleKm(v.latDeg, v.lonDeg, m.Latitude2, m.Longitude2);
        if (d2 < m.DistanceKm) {
            m.DistanceKm = d2;
            lat = m.Latitude2;
            lon = m.Longitude2;
        }
    }
    // !(speed > 0) also catches NaN. While standing, only the distance is updated, and the angles
    // and weight keep their old values.
    if (!(v.speed > 0)) return;
    const RelativeDirection d =
        relativeDirection(initialBearingDeg(v.latDeg, v.lonDeg, lat, lon), v.courseDeg);
    // At 4 km, a point dead ahead weighs 2*5 = 10, while one at 90 degrees weighs 2*(5+45) = 100,
    // so points off the heading sort later.
    m.Weight = static_cast<float>(std::round(m.DistanceKm / 2 * (5 + d.relAngle / 2.0)));
    m.ArrowClass = static_cast<std::uint8_t>(d.arrowClass);
    m.SignedAngle = static_cast<float>(d.left ? d.relAngle : -d.relAngle);
    m.RelAngle = static_cast<std::int16_t>(d.relAngle);
}

Vehicle currentVehicle() {
    const gps::GpsState& s = gps::gpsState();
    return {s.Latitude, s.Longitude, static_cast<double>(s.Speed), s.Course};
}

void TMC_Meld_aktualisieren(int index) {
    // The index is checked against the capacity, not against the current count.
    if (index < 1 || index > Meldungen::kCapacity) return;
    updateGeometry(meldungen()[index], currentVehicle());
}

std::vector<LonLatBox> searchBoxes(double lat, double lon, double w) {
    w = std::fabs(w);
    const double latMin = lat - w, latMax = lat + w;
    const double c = std::cos(lat * kRad);
    // Near a pole (or for a box wider than the world) every longitude lies within reach.
    if (latMax >= 90 || latMin <= -90 || c <= 0 || w / c >= 180)
        return {{-180.0 - 1e-9, 180.0 + 1e-9, latMin, latMax}};
    const double lw = w / c;
    const double lonMin = lon - lw, lonMax = lon + lw;
    if (lonMin < -180)
        return {{lonMin + 360, 180.0 + 1e-9, latMin, latMax},
                {-180.0 - 1e-9, lonMax, latMin, latMax}};
    // lon 179.9 with lw 0.2 gives lonMax 180.1, so the boxes run from 179.7 to 180 and from -180
    // to -179.9.
    if (lonMax > 180)
        return {{lonMin, 180.0 + 1e-9, latMin, latMax},
                {-180.0 - 1e-9, lonMax - 360, latMin, latMax}};
    return {{lonMin, lonMax, latMin, latMax}};
}

double speedKmh(double speed, bool miles) {
    return miles ? speed / kMilesPerKm : speed;
}

double speedHalfWidthDeg(double speed, bool miles) {
    // 90 mph becomes about 144.9 km/h, giving 0.058 degrees. At or below 45 the floor of 45 is
    // used unconverted, giving 0.018.
    double s = std::max(speed, 45.0);
    if (s > 45 && miles) s /= kMilesPerKm;
    return s / 2500;
}

} // namespace ortavis::poi
