/*
 * Tests the reading of typed coordinates and the editing of a map's calibration points.
 * parseCoordinate gets decimal, degree-minute-second and hemisphere-letter texts, and it must give
 * back degrees or nothing. MapCalibration is built from a MapRecord. It gives each corner's pixel,
 * latitude and longitude, moves the point being picked round the corners on each click, takes
 * typed coordinates, reports what spans nothing as one text, and writes its points into a record
 * with applyTo. The record from calibrated() is the base that each problem case changes in one
 * way.
 */
#include "map/map_calibration.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/case_names.h"

namespace ortavis::map {
namespace {

// --- Coordinates as a user types them -----------------------------------------------------------

struct CoordinateCase {
    // The text as typed, including spaces, commas as decimal marks and degree, minute and second
    // signs.
    std::string text;
    // Selects longitude rules: the range reaches 180 and east/west letters are taken in place of
    // north/south.
    bool longitude;
    // Empty when the text must be refused; otherwise the degrees, negative for south and west, as
    // in "33 30 S" giving -33.5.
    std::optional<double> expected;
};

class CoordinateText : public ::testing::TestWithParam<CoordinateCase> {};

TEST_P(CoordinateText, ReadsDegreesMinutesSecondsAndHemisphere) {
    const CoordinateCase& c = GetParam();
    const std::optional<double> v = parseCoordinate(c.text, c.longitude);
    // Presence is compared first, so a wrongly accepted text prints the value it was read as, and
    // the expected value is never dereferenced when it is empty.
    ASSERT_EQ(v.has_value(), c.expected.has_value()) << (v ? *v : 0);
    if (v) {
        EXPECT_NEAR(*v, *c.expected, 1e-9);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, CoordinateText,
    ::testing::Values(
        CoordinateCase{"47.5", false, 47.5},
        CoordinateCase{" 47,5 ", false, 47.5},
        CoordinateCase{"-9.25", true, -9.25},
        CoordinateCase{"47 30.6", false, 47.51},
        CoordinateCase{"47\xC2\xB0" "30'36\"", false, 47.51},   // typed in the UI (UTF-8)
        CoordinateCase{"47\xB0" "30,6'", false, 47.51},          // Windows-1252 degree sign
        CoordinateCase{"N 47\xB0 30.600'", false, 47.51},
        CoordinateCase{"33 30 S", false, -33.5},
        CoordinateCase{"W70 15", true, -70.25},
        CoordinateCase{"9.5O", true, 9.5},                       // German "Ost"
        CoordinateCase{"9.5E", false, std::nullopt},             // east is no latitude
        CoordinateCase{"-33.5S", false, std::nullopt},           // two signs
        CoordinateCase{"47 60", false, std::nullopt},            // minutes below 60
        CoordinateCase{"47.5 30", false, std::nullopt},          // a fraction only last
        CoordinateCase{"1 2 3 4", false, std::nullopt},
        CoordinateCase{"90.5", false, std::nullopt},
        CoordinateCase{"180", true, 180.0},
        CoordinateCase{"181", true, std::nullopt},
        CoordinateCase{"4N7", false, std::nullopt},
        CoordinateCase{"abc", false, std::nullopt},
        CoordinateCase{"", false, std::nullopt}),
    [](const ::testing::TestParamInfo<CoordinateCase>& info) {
        // The index is appended so that two texts given the same name by textName still produce
        // distinct test names.
        return (info.param.longitude ? "lon_" : "lat_") + test::textName(info.param.text) + "_" +
               std::to_string(info.index);
    });
// clang-format on

// --- The points of a map
// ---------------------------------------------------------------------------

MapRecord calibrated() {
    // An aligned 1000 x 1000 scan spanning 0.3 degree each way, with north-east at x 1000 and
    // south-west and bottom middle on row 1000. finish() runs last so that derived fields such as
    // latSpan come from the values set above.
    MapRecord r;
    r.name = "Vaduz";
    r.alias = "Vaduz Stadt";
    r.picWidth = r.picHeight = 1000;
    r.west = 9.4;
    r.north = 47.3;
    r.east = 9.7;
    r.south = 47.0;
    r.rightTopX = 1000;
    r.leftBottomY = 1000;
    r.middleBottomX = 500;
    r.middleBottomY = 1000;
    r.finish();
    return r;
}

// The fields shown for each point are the keys "Maps.ini" has for it.
TEST(MapCalibration, EachPointShowsThePixelAndTheCoordinatesItsKeysHold) {
    const MapCalibration c(calibrated());
    using C = CalibrationCorner;
    // Each corner holds only the coordinates its keys carry: north-west a longitude, north-east
    // both, bottom middle a latitude, south-west neither.
    EXPECT_EQ(c.longitude(C::NorthWest), 9.4);
    EXPECT_EQ(c.latitude(C::NorthWest), std::nullopt);
    EXPECT_EQ(c.latitude(C::NorthEast), 47.3);
    EXPECT_EQ(c.longitude(C::NorthEast), 9.7);
    EXPECT_EQ(c.latitude(C::BottomMiddle), 47.0);
    EXPECT_EQ(c.longitude(C::BottomMiddle), std::nullopt);
    EXPECT_EQ(c.latitude(C::SouthWest), std::nullopt);
    EXPECT_EQ(c.longitude(C::SouthWest), std::nullopt);
    EXPECT_EQ(c.pixel(C::NorthEast).x, 1000);
    EXPECT_EQ(c.pixel(C::BottomMiddle).x, 500);
    EXPECT_EQ(c.pixel(C::SouthWest).y, 1000);
    // For every corner, cornerHasLatitude and cornerHasLongitude must agree with whether that
    // corner actually returns a value.
    for (C corner : kCalibrationCorners) {
        EXPECT_EQ(cornerHasLatitude(corner), c.latitude(corner).has_value());
        EXPECT_EQ(cornerHasLongitude(corner), c.longitude(corner).has_value());
    }
}

// Clicking on the picture takes the pixel for the point being picked and moves on, round the four
// points; coordinates are typed, and a text that is none leaves the value alone.
TEST(MapCalibration, PickingAndTypingEditThePointsAndApplyKeepsTheRest) {
    MapRecord uncalibrated;
    uncalibrated.name = "scan";
    uncalibrated.alias = "Scan [Schaan/Vaduz]";
    uncalibrated.showStreet = false;
    MapCalibration c(uncalibrated);
    // A record with nothing calibrated already reports a problem before any click.
    EXPECT_NE(c.problem(), "");
    using C = CalibrationCorner;
    EXPECT_EQ(c.picking(), C::NorthWest);
    // Clicks go in turn to north-west, south-west, north-east and bottom middle, then to
    // north-west again. The fifth click (20, 20) therefore overwrites the first, which is why
    // north-west reads x 20 below.
    for (PixelPoint p : {PixelPoint{12, 10}, PixelPoint{8, 990}, PixelPoint{1010, 14},
                         PixelPoint{505, 1002}, PixelPoint{20, 20}})
        c.pick(p);
    EXPECT_EQ(c.picking(), C::SouthWest); // round once, then north-west again
    EXPECT_EQ(c.pixel(C::NorthWest).x, 20);
    EXPECT_EQ(c.pixel(C::SouthWest).y, 990);
    EXPECT_EQ(c.pixel(C::NorthEast).x, 1010);
    EXPECT_EQ(c.pixel(C::BottomMiddle).y, 1002);
    // Pixels alone leave both spans at zero, so both problems are reported, joined by "; ".
    EXPECT_EQ(c.problem(), "north and south latitude are equal; west and east longitude are equal");
    // A setter returns false and keeps the old value for unreadable text, and also for a
    // coordinate the corner does not hold. "47 18" reads as 47.3 degrees.
    EXPECT_TRUE(c.setLongitude(C::NorthWest, "9.4"));
    EXPECT_TRUE(c.setLatitude(C::NorthEast, "47 18"));
    EXPECT_TRUE(c.setLongitude(C::NorthEast, "9,7"));
    EXPECT_FALSE(c.setLatitude(C::BottomMiddle, "siebenundvierzig"));
    EXPECT_FALSE(c.setLatitude(C::NorthWest, "47")); // north-west holds no latitude
    EXPECT_TRUE(c.setLatitude(C::BottomMiddle, "47"));
    // With north 47.3, south 47 and distinct west and east set, nothing spans zero any more.
    EXPECT_EQ(c.problem(), "");
    EXPECT_DOUBLE_EQ(*c.latitude(C::BottomMiddle), 47);

    MapRecord r = uncalibrated;
    r.alias = "renamed meanwhile";
    // applyTo writes only the calibration. The alias and showStreet set on the target after the
    // copy survive it.
    c.applyTo(r);
    EXPECT_EQ(r.alias, "renamed meanwhile");
    EXPECT_FALSE(r.showStreet);
    EXPECT_TRUE(r.usable());
    EXPECT_DOUBLE_EQ(r.north, 47.3);
    // leftTopY is 20 because the fifth click replaced the first.
    EXPECT_DOUBLE_EQ(r.leftTopY, 20);
    EXPECT_NEAR(r.latSpan, 0.3, 1e-12); // derived
    // Clicked a little crooked, the scan is fitted as turned: about 980 pixels for 0.3 degree.
    EXPECT_TRUE(r.turned);
    // The scale is pixels per hundredth of a degree of latitude: (1002 - 20) / 0.3 / 100 ≈ 32.7.
    // The 1.5 % tolerance allows for the turned fit.
    EXPECT_NEAR(r.nativeScale, (1002 - 20) / 0.3 / 100, 0.015 * r.nativeScale);
}

struct ProblemCase {
    std::string name;
    // A captureless lambda converts to this pointer. Each case changes the record in one way
    // before the calibration is built.
    void (*edit)(MapRecord&);
    std::string problem;
};

class CalibrationProblem : public ::testing::TestWithParam<ProblemCase> {};

// A calibration whose spans are zero says which points to mend.
TEST_P(CalibrationProblem, NamesThePointsThatSpanNothing) {
    // Every case starts from the same calibrated record, so the only problem is the one the edit
    // brings in.
    MapRecord r = calibrated();
    GetParam().edit(r);
    EXPECT_EQ(MapCalibration(r).problem(), GetParam().problem);
}

// The last case shows that problems are listed in a fixed order and joined by "; ". An empty
// record reports all four.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationProblem,
    ::testing::Values(
        ProblemCase{"calibrated", [](MapRecord&) {}, ""},
        ProblemCase{"equal_latitudes", [](MapRecord& r) { r.south = r.north; },
                    "north and south latitude are equal"},
        ProblemCase{"equal_longitudes", [](MapRecord& r) { r.east = r.west; },
                    "west and east longitude are equal"},
        ProblemCase{"one_row", [](MapRecord& r) { r.middleBottomY = r.leftBottomY = r.leftTopY; },
                    "north-west and bottom middle lie in one row"},
        ProblemCase{"turned_points_on_one_line",
                    [](MapRecord& r) {
                        // North-east moves 10 rows off north-west's row. South-west then takes
                        // half the north-west to north-east step in x and 5 rows (half of 10) in
                        // y, so it lies exactly on the line through the other two.
                        r.rightTopY = r.leftTopY + 10;
                        r.leftBottomX = r.leftTopX + (r.rightTopX - r.leftTopX) / 2;
                        r.leftBottomY = r.leftTopY + 5;
                    },
                    "north-west, north-east and south-west lie on one line"},
        ProblemCase{"nothing_calibrated", [](MapRecord& r) { r = MapRecord{}; },
                    "north and south latitude are equal; west and east longitude are equal; "
                    "north-west and bottom middle lie in one row; north-west and north-east lie "
                    "in one column"}),
    test::NameMember{});

} // namespace
} // namespace ortavis::map
