/*
 * Checks the POI geometry helpers in four groups. Great-circle distance and initial bearing are
 * compared against GeographicLib on the same sphere. Table cases check the relative angle, side
 * and arrow class of a bearing against a course, and other tests check how updateGeometry fills a
 * Meldung's distance, angle, weight and arrow from a Vehicle. The last group checks the search
 * boxes around a position, including across 180 degrees of longitude and near the poles.
 */
#include <cmath>
#include <string>

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include "gps/nmea_parser.h"
#include "poi/geometry.h"

using namespace ortavis::poi;

namespace {

// The sphere of the distance function, so GeographicLib gives the exact answer to compare with.
const GeographicLib::Geodesic& sphere() {
    static const GeographicLib::Geodesic g(6378388.0, 0.0);
    return g;
}

// fmod keeps the sign of its input, so -30 stays -30 and then becomes 330.
double normalised(double deg) {
    deg = std::fmod(deg, 360.0);
    return deg < 0 ? deg + 360 : deg;
}

// For example, 359 and 1 differ by 358, and the smaller way round is 2, so bearings compare
// without a jump at north.
double angleBetween(double a, double b) {
    const double d = std::fabs(normalised(a) - normalised(b));
    return std::min(d, 360 - d);
}

} // namespace

struct LegCase {
    const char* name;
    double lat1, lon1, lat2, lon2;
};

class DistanceAndBearing : public ::testing::TestWithParam<LegCase> {};

TEST_P(DistanceAndBearing, AgreeWithGeographicLibOnTheSphere) {
    const LegCase& c = GetParam();
    double metres = 0, azi1 = 0, azi2 = 0;
    // azi1 is the forward azimuth at the start point, the bearing that initialBearingDeg should
    // give.
    sphere().Inverse(c.lat1, c.lon1, c.lat2, c.lon2, metres, azi1, azi2);
    // The distance function rounds its radians to single precision, as the trip counters
    // always have: a step of single precision is 1.5 m at 180 degrees, less elsewhere.
    EXPECT_NEAR(ortavis::gps::GreatCircleKm(c.lat1, c.lon1, c.lat2, c.lon2) * 1000, metres, 2.0);
    // After wrapping, the bearings must agree within 1e-6 degrees, so a result just under 360
    // matches an azimuth just under 0.
    EXPECT_LT(angleBetween(initialBearingDeg(c.lat1, c.lon1, c.lat2, c.lon2), azi1), 1e-6)
        << "bearing " << initialBearingDeg(c.lat1, c.lon1, c.lat2, c.lon2) << " expected "
        << normalised(azi1);
}

// The legs cover the four compass directions, diagonals at two latitudes, crossings of 180 degrees
// both ways, a leg over the pole, and one of several hundred kilometres.
INSTANTIATE_TEST_SUITE_P(
    Legs, DistanceAndBearing,
    ::testing::Values(LegCase{"North47", 47.0, 9.5, 47.01, 9.5},
                      LegCase{"East47", 47.0, 9.5, 47.0, 9.52},
                      LegCase{"South47", 47.0, 9.5, 46.99, 9.5},
                      LegCase{"West47", 47.0, 9.5, 47.0, 9.48},
                      // The planar angle of degree differences is 11 degrees off here.
                      LegCase{"NorthEast47", 47.0, 9.5, 47.01, 9.51},
                      LegCase{"NorthEast60", 60.0, 10.0, 60.01, 10.01},
                      LegCase{"SouthWest60", 60.0, 10.0, 59.99, 9.98},
                      // Almost due north: the planar arcsine argument went above 1.
                      LegCase{"AlmostDueNorth", 47.16, 9.51, 47.18, 9.5100001},
                      LegCase{"EastAcross180", 10.0, 179.99, 10.0, -179.99},
                      LegCase{"WestAcross180", -10.0, -179.995, -10.01, 179.995},
                      LegCase{"OverThePole", 89.99, 0.0, 89.99, 180.0},
                      LegCase{"LongLeg", 47.0, 9.5, 52.5, 13.4}),
    [](const auto& info) { return std::string(info.param.name); });

// relAngle is the unsigned angle between bearing and course, from 0 to 180. In the table,
// arrowClass 3 is ahead and 4 behind, 1 and 2 are left and right, 5 and 6 are ahead left and
// right, and 7 and 8 are behind left and right.
struct DirectionCase {
    const char* name;
    double bearing, course;
    int relAngle;
    bool left;
    int arrowClass;
};

class RelativeDirectionTable : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(RelativeDirectionTable, GivesAngleSideAndArrowClass) {
    const DirectionCase& c = GetParam();
    const RelativeDirection d = relativeDirection(c.bearing, c.course);
    EXPECT_EQ(d.relAngle, c.relAngle);
    EXPECT_EQ(d.left, c.left);
    EXPECT_EQ(d.arrowClass, c.arrowClass);
}

// A POI straight behind has left false from course 0 but left true from course 270, as the last
// two rows fix.
INSTANTIATE_TEST_SUITE_P(
    Directions, RelativeDirectionTable,
    ::testing::Values(DirectionCase{"Ahead", 0, 0, 0, false, 3},
                      DirectionCase{"AheadAcrossNorthLeft", 350, 10, 20, true, 3},
                      DirectionCase{"AheadAcrossNorthRight", 10, 350, 20, false, 3},
                      DirectionCase{"AheadRight", 45, 0, 45, false, 6},
                      DirectionCase{"AheadLeft", 315, 0, 45, true, 5},
                      DirectionCase{"Right", 90, 0, 90, false, 2},
                      DirectionCase{"Left", 270, 0, 90, true, 1},
                      DirectionCase{"BehindRight", 135, 0, 135, false, 8},
                      DirectionCase{"BehindLeft", 225, 0, 135, true, 7},
                      DirectionCase{"Behind", 180, 0, 180, false, 4},
                      DirectionCase{"BehindFromWest", 90, 270, 180, true, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageGeometry, StandingStillMeasuresDistanceButKeepsDirection) {
    Meldung m;
    m.Latitude = 47.01;
    m.Longitude = 9.5;
    // A speed of 0 leaves RelAngle, ArrowClass and SignedAngle at 0. The distance is still
    // measured: 0.01 degree of latitude, about 1.113 km.
    updateGeometry(m, Vehicle{47.0, 9.5, 0, 90});
    EXPECT_NEAR(m.DistanceKm, 1.113, 0.001);
    EXPECT_EQ(m.RelAngle, 0);
    EXPECT_EQ(m.ArrowClass, 0);
    EXPECT_EQ(m.SignedAngle, 0);
}

TEST(MessageGeometry, PointAtTheVehicleHasDistanceZero) {
    Meldung m;
    m.Latitude = 47.1;
    m.Longitude = 9.5;
    updateGeometry(m, Vehicle{47.1, 9.5, 50, 0});
    EXPECT_EQ(m.DistanceKm, 0);
}

TEST(MessageGeometry, UnknownPositionsClearWeightAndArrow) {
    Meldung m;
    m.Latitude = 47.1;
    m.Longitude = 9.5;
    m.Weight = 7;
    m.ArrowClass = 5;
    // A vehicle at 0, 0 counts as unknown, as does a POI whose latitude is 0, and both clear the
    // arrow.
    updateGeometry(m, Vehicle{0, 0, 50, 0});
    EXPECT_EQ(m.Weight, 0);
    EXPECT_EQ(m.ArrowClass, 0);
    m.ArrowClass = 5;
    m.Latitude = 0;
    updateGeometry(m, Vehicle{47.0, 9.5, 50, 0});
    EXPECT_EQ(m.ArrowClass, 0);
}

TEST(MessageGeometry, ExtentIsMeasuredToTheNearerEnd) {
    Meldung m;
    m.Latitude = 47.0 + 12 / 111.2; // about 12 km north
    m.Longitude = 9.5;
    m.Latitude2 = 47.0 - 9 / 111.2; // about 9 km south
    m.Longitude2 = 9.5;
    // The nearer end, about 9 km south, sets both the distance and the direction, which is
    // straight behind a vehicle heading north.
    updateGeometry(m, Vehicle{47.0, 9.5, 80, 0});
    EXPECT_NEAR(m.DistanceKm, 9.0, 0.05);
    EXPECT_EQ(m.RelAngle, 180); // the nearer end lies behind
    EXPECT_EQ(m.ArrowClass, 4);
}

TEST(MessageGeometry, CameraAlmostDueNorthCountsAsAheadWhileHeadingNorth) {
    // The Schaan cameras are approached heading 352 to 7 degrees.
    for (double course : {352.0, 0.0, 7.0}) {
        Meldung m;
        m.Latitude = 47.1700;
        m.Longitude = 9.50999;
        // The camera lies about 0.005 degrees north and a tiny step west, so its bearing is just
        // under 360. From each course between 352 and 7 the relative angle stays within 10.
        updateGeometry(m, Vehicle{47.1650, 9.5100, 90, course});
        EXPECT_LE(m.RelAngle, 10) << "course " << course;
        EXPECT_EQ(m.ArrowClass, 3);
    }
}

TEST(MessageGeometry, WeightGrowsWithDistanceAndAngle) {
    Meldung m;
    m.Latitude = 47.0 + 2 / 111.2;
    m.Longitude = 9.5;
    updateGeometry(m, Vehicle{47.0, 9.5, 50, 90}); // 90 degrees off: 2/2 * (5 + 45) = 50
    EXPECT_EQ(m.RelAngle, 90);
    EXPECT_FLOAT_EQ(m.Weight, 50);
    EXPECT_FLOAT_EQ(m.SignedAngle, 90); // on the left when heading east
}

namespace {
// The comparisons are strict, so a point exactly on a box edge counts as outside.
bool inBoxes(const std::vector<LonLatBox>& boxes, double lat, double lon) {
    for (const LonLatBox& b : boxes)
        if (lon > b.lonMin && lon < b.lonMax && lat > b.latMin && lat < b.latMax) return true;
    return false;
}
} // namespace

struct BoxCase {
    const char* name;
    double lat, lon, halfWidth;
    double pointLat, pointLon;
    bool inside;
};

class SearchBoxTable : public ::testing::TestWithParam<BoxCase> {};

TEST_P(SearchBoxTable, HoldsThePointsWithinReach) {
    const BoxCase& c = GetParam();
    // searchBoxes can return more than one box, and the point counts as inside when any box holds
    // it.
    EXPECT_EQ(inBoxes(searchBoxes(c.lat, c.lon, c.halfWidth), c.pointLat, c.pointLon), c.inside);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, SearchBoxTable,
    ::testing::Values(
        // 1.9 km east at 60 degrees is 0.034 degrees of longitude: inside a 2 km radius.
        BoxCase{"EastAt60", 60.0, 10.0, 0.02, 60.0, 10.034, true},
        BoxCase{"WestAt60", 60.0, 10.0, 0.02, 60.0, 9.966, true},
        BoxCase{"FarEastAt60", 60.0, 10.0, 0.02, 60.0, 10.05, false},
        BoxCase{"NorthAt60", 60.0, 10.0, 0.02, 60.019, 10.0, true},
        BoxCase{"TooFarNorth", 60.0, 10.0, 0.02, 60.021, 10.0, false},
        BoxCase{"Across180East", 10.0, 179.995, 0.02, 10.0, -179.995, true},
        BoxCase{"Across180West", 10.0, -179.995, 0.02, 10.0, 179.995, true},
        BoxCase{"At180Itself", 10.0, 179.999, 0.02, 10.0, 180.0, true},
        BoxCase{"OtherSideOf180", 10.0, 179.995, 0.02, 10.0, -179.9, false},
        BoxCase{"NearThePoleEveryLongitude", 89.99, 0.0, 0.02, 89.995, 123.0, true},
        BoxCase{"SouthPole", -89.995, 45.0, 0.02, -89.99, -135.0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// 0 and 45 both give the 0.018 minimum, and 100 km/h gives 0.04. With the mph flag set, 62.1 gives
// the same 0.04, and 30 still gives the minimum.
TEST(SearchBox, HalfWidthFollowsTheSpeedWithAMinimumOf45) {
    EXPECT_DOUBLE_EQ(speedHalfWidthDeg(0, false), 0.018);
    EXPECT_DOUBLE_EQ(speedHalfWidthDeg(45, false), 0.018);
    EXPECT_DOUBLE_EQ(speedHalfWidthDeg(100, false), 0.04);
    EXPECT_NEAR(speedHalfWidthDeg(62.1, true), 0.04, 1e-9); // 62.1 mph = 100 km/h
    EXPECT_DOUBLE_EQ(speedHalfWidthDeg(30, true), 0.018);
}
