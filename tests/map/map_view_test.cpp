/*
 * Tests MapView, which places longitude and latitude on window pixels for the built-in world map
 * or for a calibrated MapRecord picture. Also tested are the functions around it: the zoom level
 * table, autozoom, KoordImBild, the base layer's staleness check and coordinate text. Each view
 * test sets the map, window size, zoom factor and rotation, and centres last, before calling
 * toWindow or fromWindow. Picture records come from helpers that set the four calibration points
 * and call finish(). That derives the spans and, for turned or sheared scans, a fitted frame;
 * scanPixel and framePixel convert between scan pixels and that frame.
 */
#include "map/map_view.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ortavis::map {
namespace {

// Test names allow only letters, digits and underscores, so every other byte becomes '_'. For
// example, std::to_string(1.5) gives "1.500000", which becomes "1_500000".
std::string safeName(std::string s) {
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

// A picture 2000 x 1500 of the Liechtenstein area whose edges follow meridians and parallels.
MapRecord calibratedPicture(bool mercator = false) {
    // The calibration points sit 10 px inside the side edges and 20 px inside the top and bottom.
    // That gives 1980 px for 0.3 degree of longitude and 1460 px for 0.3 degree of latitude.
    // Bottom middle is placed at the east edge, x 1990.
    MapRecord m;
    m.name = "Vaduz";
    m.picWidth = 2000;
    m.picHeight = 1500;
    m.north = 47.3;
    m.south = 47.0;
    m.west = 9.4;
    m.east = 9.7;
    m.leftTopX = 10;
    m.leftTopY = 20;
    m.rightTopX = 1990;
    m.rightTopY = 20;
    m.leftBottomX = 10;
    m.leftBottomY = 1480;
    m.middleBottomX = 1990;
    m.middleBottomY = 1480;
    m.mercator = mercator;
    m.finish();
    return m;
}

// The same picture scanned slightly crooked: the left edge leans.
MapRecord skewedPicture() {
    MapRecord m = calibratedPicture();
    // Only south-west moves, 30 px right, so the scan becomes sheared. finish() is called again so
    // that the fit is derived anew.
    m.leftBottomX = 40;
    m.finish();
    return m;
}

// The same picture turned anticlockwise by some degrees about its middle, as a scanned paper map
// lies on the scanner: the calibration points keep their positions and move with the paper.
MapRecord turnedPicture(double degrees, bool mercator = false) {
    MapRecord m = calibratedPicture(mercator);
    const double a = degrees * std::numbers::pi / 180;
    const auto turn = [&](double& x, double& y) {
        // Rotates about the picture middle (1000, 750), with y pointing down. At 90 degrees the
        // north-west point (10, 20) goes to (1000 - 730, 750 + 990) = (270, 1740), from top left
        // to bottom left.
        const double dx = x - 1000, dy = y - 750;
        x = 1000 + std::cos(a) * dx + std::sin(a) * dy;
        y = 750 - std::sin(a) * dx + std::cos(a) * dy;
    };
    m.middleBottomX = 1000; // on the middle meridian
    turn(m.leftTopX, m.leftTopY);
    turn(m.rightTopX, m.rightTopY);
    turn(m.leftBottomX, m.leftBottomY);
    turn(m.middleBottomX, m.middleBottomY);
    // finish() runs after all four points are turned, so the fit sees their final places.
    m.finish();
    return m;
}

// --- Forward transform: known window points -----------------------------------------------------

struct ForwardCase {
    std::string name;
    MapRecord map;
    int width, height;
    // 0 asks the view to fit the whole map into the window.
    double factor;
    double courseDeg; // < 0: not turning
    double centreLon, centreLat;
    double lon, lat;
    double x, y; // expected window pixel
};

class MapViewForward : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(MapViewForward, PlacesPointAtItsWindowPixel) {
    const ForwardCase& c = GetParam();
    MapView v;
    v.setMap(c.map);
    v.setWindowSize(c.width, c.height);
    v.setZoomFactor(c.factor);
    // A negative course in the case means rotation off. The view is then given course 0 with the
    // flag false.
    v.setRotation(c.courseDeg >= 0, std::max(c.courseDeg, 0.0));
    v.centreOn(c.centreLon, c.centreLat);
    const PixelPoint p = v.toWindow(c.lon, c.lat);
    // 0.2 px allows for rounding in the transform chain.
    EXPECT_NEAR(p.x, c.x, 0.2);
    EXPECT_NEAR(p.y, c.y, 0.2);
}

// At zoom factor f the window has f pixels per 1/100 degree of latitude; a degree of longitude on
// the vector base is cos(latitude) of that, wherever the view is.
constexpr double kCosVaduz = 0.6802092916930816;
constexpr double kCosHamburg = 0.5941210629020386;
constexpr double kCosOslo = 0.5013597321136062;

// The world map is 800 x 616 picture pixels. Fitting it into 1280 x 800 scales by 800/616, so
// longitude 180 lies 400 x 800/616 ≈ 519.5 px from the middle. At factor 750, 0.01 degree north is
// 750 px up and 0.01 degree east is 750 x cos(47.14) ≈ 510 px. In PictureEast the picture's own
// ratio applies: 0.01 degree east at factor 100 is 1980 / 1460 x 100 ≈ 135.6 px.
INSTANTIATE_TEST_SUITE_P(
    Transforms, MapViewForward,
    ::testing::Values(
        // Whole world fitted into 1280 x 800: one factor 800/616 for both axes, centred across.
        ForwardCase{"WorldFitCentre", worldMap(), 1280, 800, 0, -1, 0, 0, 0, 0, 640, 400},
        ForwardCase{"WorldFitNorthWest", worldMap(), 1280, 800, 0, -1, 0, 0, -180, 90,
                    640 - 400 * 800 / 616.0, 0},
        ForwardCase{"WorldFitSouthEast", worldMap(), 1280, 800, 0, -1, 0, 0, 180, -90,
                    640 + 400 * 800 / 616.0, 800},
        ForwardCase{"WorldFitExactWindow", worldMap(), 800, 616, 0, -1, 0, 0, 90, 45, 600, 154},
        ForwardCase{"VaduzCentre", worldMap(), 1280, 800, 750, -1, 9.52, 47.14, 9.52, 47.14, 640,
                    400},
        ForwardCase{"VaduzNorth", worldMap(), 1280, 800, 750, -1, 9.52, 47.14, 9.52, 47.15, 640,
                    400 - 750},
        ForwardCase{"VaduzEastIsCosLatitude", worldMap(), 1280, 800, 750, -1, 9.52, 47.14, 9.53,
                    47.14, 640 + 750 * kCosVaduz, 400},
        ForwardCase{"HamburgEastIsCosLatitude", worldMap(), 1280, 800, 250, -1, 10.0, 53.55, 10.1,
                    53.55, 640 + 2500 * kCosHamburg, 400},
        ForwardCase{"OsloEastIsCosLatitude", worldMap(), 800, 480, 150, -1, 10.75, 59.91, 10.65,
                    59.91, 400 - 1500 * kCosOslo, 240},
        // "drehen" with course 90: east is up.
        ForwardCase{"TurnedCourse90EastIsUp", worldMap(), 1280, 800, 750, 90, 9.52, 47.14, 9.53,
                    47.14, 640, 400 - 750 * kCosVaduz},
        ForwardCase{"TurnedCourse90NorthIsLeft", worldMap(), 1280, 800, 750, 90, 9.52, 47.14, 9.52,
                    47.15, 640 - 750, 400},
        ForwardCase{"TurnedCourse0IsNorthUp", worldMap(), 1280, 800, 750, 0, 9.52, 47.14, 9.52,
                    47.15, 640, 400 - 750},
        // A calibrated picture keeps its own proportions: 1980 px for 0.3 degree of longitude.
        ForwardCase{"PictureEast", calibratedPicture(), 1000, 600, 100, -1, 9.55, 47.15, 9.56,
                    47.15, 500 + 1980 / 30.0 * 100 / (1460 / 30.0), 300},
        // A turned scan is drawn turned back: north stays up, at the scan's own scale.
        ForwardCase{"TurnedScanNorthIsUp", turnedPicture(7), 1000, 600, 100, -1, 9.55, 47.15, 9.55,
                    47.16, 500, 200},
        ForwardCase{"TurnedScanEast", turnedPicture(7), 1000, 600, 100, -1, 9.55, 47.15, 9.56,
                    47.15, 500 + 1980 / 30.0 * 100 / (1460 / 30.0), 300},
        ForwardCase{"UpsideDownScanNorthIsUp", turnedPicture(180), 1000, 600, 100, -1, 9.55, 47.15,
                    9.55, 47.16, 500, 200}),
    [](const auto& info) { return safeName(info.param.name); });

TEST(MapViewPicture, WorldMapCentreIsPicturePixel400x308) {
    MapView v;
    // A new view uses the world map, where longitude 0 and latitude 0 fall on the picture's
    // middle.
    const PixelPoint p = v.toPicture(0, 0);
    EXPECT_DOUBLE_EQ(p.x, 400);
    EXPECT_DOUBLE_EQ(p.y, 308);
}

TEST(MapViewPicture, MercatorPictureInterpolatesInMercatorY) {
    MapRecord m = calibratedPicture(true);
    m.north = 48;
    m.south = 47;
    m.finish();
    MapView v;
    v.setMap(m);
    double lon = 0, lat = 0;
    // Row 20 + 730 is halfway between the north and south points. With north 48 and south 47, the
    // Mercator reading of that row lies a little north of 47.5.
    v.pictureToGeo({1000, 20 + 1460 / 2.0}, lon, lat);
    // Linear interpolation would give 47.5, 265 m south of the true middle.
    EXPECT_NEAR(lat, 47.50238099535242, 1e-9);
}

TEST(MapViewPicture, SkewedPictureKeepsItsCalibrationPoints) {
    const MapRecord m = skewedPicture();
    // Converting geographic coordinates to the frame and then back to the scan must give the very
    // pixels the calibration points were set on.
    const PixelPoint lt = m.scanPixel(m.toPicture(m.west, m.north));
    const PixelPoint lb = m.scanPixel(m.toPicture(m.west, m.south));
    const PixelPoint rb = m.scanPixel(m.toPicture(m.east, m.south));
    EXPECT_NEAR(lt.x, m.leftTopX, 1e-9);
    EXPECT_NEAR(lt.y, m.leftTopY, 1e-9);
    EXPECT_NEAR(lb.x, m.leftBottomX, 1e-9);
    EXPECT_NEAR(lb.y, m.leftBottomY, 1e-9);
    EXPECT_NEAR(rb.y, m.middleBottomY, 1e-9);
    // Continuous across the middle meridian.
    const double mid = (m.west + m.east) / 2;
    // Two points 2e-9 degree either side of the middle meridian must land within 1e-4 px, so the
    // sheared fit has no jump there.
    EXPECT_NEAR(m.scanPixel(m.toPicture(mid - 1e-9, 47.05)).x,
                m.scanPixel(m.toPicture(mid + 1e-9, 47.05)).x, 1e-4);
}

// A picture whose points follow the meridians and parallels is its own frame.
TEST(MapViewPicture, AlignedPictureIsItsOwnFrame) {
    const MapRecord m = calibratedPicture(true);
    // Points on the meridians and parallels leave the record unturned, so both conversions return
    // the pixel unchanged and are compared exactly.
    EXPECT_FALSE(m.turned);
    const PixelPoint p{123.25, 987.5};
    EXPECT_EQ(m.scanPixel(p).x, p.x);
    EXPECT_EQ(m.scanPixel(p).y, p.y);
    EXPECT_EQ(m.framePixel(p).y, p.y);
}

struct TurnedCase {
    std::string name;
    MapRecord map;
};

class TurnedScan : public ::testing::TestWithParam<TurnedCase> {};

// A turned or sheared scan is fitted from its four points: each lands on its own pixel of the
// scan, frame and scan pixels lead to each other, and the frame keeps the scan's scale.
TEST_P(TurnedScan, PointsLandOnTheirPixels) {
    const MapRecord& m = GetParam().map;
    // Every case has points off the aligned rows and columns, so finish() must have marked it
    // turned and still usable.
    ASSERT_TRUE(m.turned);
    ASSERT_TRUE(m.usable());
    const auto expectAt = [&](double lon, double lat, double x, double y, const char* point) {
        const PixelPoint p = m.scanPixel(m.toPicture(lon, lat));
        EXPECT_NEAR(p.x, x, 1e-6) << point;
        EXPECT_NEAR(p.y, y, 1e-6) << point;
    };
    expectAt(m.west, m.north, m.leftTopX, m.leftTopY, "north-west");
    expectAt(m.east, m.north, m.rightTopX, m.rightTopY, "north-east");
    expectAt(m.west, m.south, m.leftBottomX, m.leftBottomY, "south-west");
    // Bottom middle lies on the south line, wherever its column is.
    double lon = 0, lat = 0;
    // Bottom middle constrains only the south latitude, so only its latitude is checked.
    m.pictureToGeoLinear(m.framePixel({m.middleBottomX, m.middleBottomY}), lon, lat);
    EXPECT_NEAR(lat, m.south, 1e-12);
    const PixelPoint scan{321.5, 654.25};
    // A scan pixel taken to the frame and back must return within 1e-9.
    const PixelPoint back = m.scanPixel(m.framePixel(scan));
    EXPECT_NEAR(back.x, scan.x, 1e-9);
    EXPECT_NEAR(back.y, scan.y, 1e-9);
    // The frame is as tall as the scan's north-west to south-west distance.
    EXPECT_NEAR(m.pixelHeight, std::hypot(m.leftBottomX - m.leftTopX, m.leftBottomY - m.leftTopY),
                1e-6);
    // South-west, read through the frame, must give back both of its coordinates.
    m.pictureToGeoLinear(m.framePixel({m.leftBottomX, m.leftBottomY}), lon, lat);
    EXPECT_NEAR(lon, m.west, 1e-12);
    EXPECT_NEAR(lat, m.south, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, TurnedScan,
                         ::testing::Values(TurnedCase{"Sheared", skewedPicture()},
                                           TurnedCase{"Turned7", turnedPicture(7)},
                                           TurnedCase{"TurnedMinus30", turnedPicture(-30)},
                                           TurnedCase{"Turned90", turnedPicture(90)},
                                           TurnedCase{"UpsideDown", turnedPicture(180)},
                                           TurnedCase{"MercatorTurned7", turnedPicture(7, true)}),
                         [](const auto& info) { return safeName(info.param.name); });

// Zoom level 1 fits the whole turned scan into the window, turned back.
TEST(MapViewPicture, FittedTurnedScanShowsTheWholeScan) {
    const MapRecord m = turnedPicture(7);
    MapView v;
    v.setMap(m);
    v.setWindowSize(1280, 800);
    // Factor 0 fits the map to the window.
    v.setZoomFactor(0);
    v.centreOn(9.55, 47.15);
    double top = 1e9, bottom = -1e9;
    // All four scan corners, taken through the frame into the window, must fit across its width.
    // The highest and lowest touch rows 0 and 800 exactly, so height is what limits the fit.
    for (const PixelPoint corner :
         {PixelPoint{0, 0}, PixelPoint{m.picWidth, 0}, PixelPoint{0, m.picHeight},
          PixelPoint{m.picWidth, m.picHeight}}) {
        const PixelPoint w = v.pictureToWindow(m.framePixel(corner));
        EXPECT_GE(w.x, -1e-6);
        EXPECT_LE(w.x, 1280 + 1e-6);
        top = std::min(top, w.y);
        bottom = std::max(bottom, w.y);
    }
    EXPECT_NEAR(top, 0, 1e-6);
    EXPECT_NEAR(bottom, 800, 1e-6);
}

// Points on one line place nothing.
TEST(MapViewPicture, TurnedScanWithPointsOnOneLineIsUnusable) {
    MapRecord m = calibratedPicture();
    // North-east lifted 10 rows makes the scan turned. South-west at twice the north-west to
    // north-east step lies on the same line, so no fit exists.
    m.rightTopY = 30;
    m.leftBottomX = m.leftTopX + (m.rightTopX - m.leftTopX) * 2;
    m.leftBottomY = m.leftTopY + (m.rightTopY - m.leftTopY) * 2;
    m.middleBottomY = m.leftBottomY;
    m.finish();
    EXPECT_TRUE(m.turned);
    EXPECT_FALSE(m.usable());
}

// --- Inverse of forward ----------------------------------------------------------------------

struct InverseCase {
    std::string name;
    MapRecord map;
    int level; // 0: factor below
    double factor;
    double courseDeg; // < 0: not turning
    bool threeD;
    double centreLon, centreLat;
};

class MapViewInverse : public ::testing::TestWithParam<InverseCase> {};

TEST_P(MapViewInverse, InverseOfForwardWithin1e5Degree) {
    const InverseCase& c = GetParam();
    MapView v;
    v.setMap(c.map);
    v.setWindowSize(1280, 800);
    // A level above 0 is turned into its table factor; level 0 uses the factor directly.
    v.setZoomFactor(c.level > 0 ? zoomFactorForLevel(c.level) : c.factor);
    v.setRotation(c.courseDeg >= 0, std::max(c.courseDeg, 0.0));
    v.setThreeD(c.threeD);
    v.centreOn(c.centreLon, c.centreLat);
    // A 4 x 4 grid of offsets round the centre, including the centre itself. Each point goes to
    // the window and back, and must return within 1e-5 degree, one unit of the E5 values that
    // fromWindow returns.
    for (double dLon : {-0.013, 0.0, 0.0071, 0.02})
        for (double dLat : {-0.011, 0.0, 0.004, 0.017}) {
            const double lon = c.centreLon + dLon, lat = c.centreLat + dLat;
            const PixelPoint w = v.toWindow(lon, lat);
            const PointE5 back = v.fromWindow(w.x, w.y);
            EXPECT_NEAR(back.lonE5 / 1e5, lon, 1e-5) << dLon << " " << dLat;
            EXPECT_NEAR(back.latE5 / 1e5, lat, 1e-5) << dLon << " " << dLat;
        }
}

// WorldCappedFactor passes kMaxZoomFactor with level 0, so the largest factor is also checked.
INSTANTIATE_TEST_SUITE_P(
    Transforms, MapViewInverse,
    ::testing::Values(
        InverseCase{"WorldFit", worldMap(), 1, 0, -1, false, 9.52, 47.14},
        InverseCase{"WorldLevel2", worldMap(), 2, 0, -1, false, 9.52, 47.14},
        InverseCase{"WorldLevel8", worldMap(), 8, 0, -1, false, 9.52, 47.14},
        InverseCase{"WorldLevel14", worldMap(), 14, 0, -1, false, 9.52, 47.14},
        InverseCase{"WorldCappedFactor", worldMap(), 0, kMaxZoomFactor, -1, false, 9.52, 47.14},
        InverseCase{"WorldTurned37", worldMap(), 13, 0, 37, false, 9.52, 47.14},
        InverseCase{"World3D", worldMap(), 12, 0, -1, true, 9.52, 47.14},
        InverseCase{"SouthWest", worldMap(), 11, 0, 200, false, -70.6, -33.4},
        InverseCase{"Picture", calibratedPicture(), 12, 0, -1, false, 9.55, 47.15},
        InverseCase{"PictureTurned", calibratedPicture(), 12, 0, 300, false, 9.55, 47.15},
        InverseCase{"PictureMercator", calibratedPicture(true), 13, 0, -1, false, 9.55, 47.15},
        InverseCase{"PictureSkewed", skewedPicture(), 12, 0, -1, false, 9.55, 47.15},
        InverseCase{"PictureSkewedTurned", skewedPicture(), 11, 0, 123, true, 9.55, 47.15},
        InverseCase{"TurnedScan", turnedPicture(7), 12, 0, -1, false, 9.55, 47.15},
        InverseCase{"TurnedScanFitted", turnedPicture(7), 1, 0, -1, false, 9.55, 47.15},
        InverseCase{"TurnedMercatorScanWithDrehen3D", turnedPicture(-30, true), 11, 0, 123, true,
                    9.55, 47.15}),
    [](const auto& info) { return safeName(info.param.name); });

TEST(MapViewCorners, ViewCornersAreTheWindowCornersAndCentreTheirMean) {
    MapView v;
    v.setWindowSize(1280, 800);
    v.setZoomFactor(zoomFactorForLevel(14));
    v.centreOn(9.52, 47.14);
    // The view's corners must be exactly what fromWindow gives for the window's corner pixels.
    EXPECT_EQ(v.northWest(), v.fromWindow(0, 0));
    EXPECT_EQ(v.southEast(), v.fromWindow(1280, 800));
    // 952000 in E5 units is 9.52 degrees, the centre that was set.
    EXPECT_NEAR(v.centre().lonE5, 952000, 1);
    EXPECT_NEAR(v.centre().latE5, 4714000, 1);
}

// --- Zoom table --------------------------------------------------------------------------------

struct ZoomCase {
    double factor;
    int level;
};
class ZoomTable : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomTable, FactorGivesSmallestLevelWhoseBoundHolds) {
    EXPECT_EQ(zoomLevelForFactor(GetParam().factor), GetParam().level);
}

// A factor goes to the first level whose table factor is at least that factor: 1.5 lies above 1
// (level 4) and below 2, so it gives level 5. Factors up to 0.15 still count as level 1, and
// anything above 1000 stays at 15.
INSTANTIATE_TEST_SUITE_P(Zoom, ZoomTable,
                         ::testing::Values(ZoomCase{0, 1}, ZoomCase{0.15, 1}, ZoomCase{0.16, 2},
                                           ZoomCase{0.25, 2}, ZoomCase{1, 4}, ZoomCase{1.5, 5},
                                           ZoomCase{70, 10}, ZoomCase{70.5, 11}, ZoomCase{150, 11},
                                           ZoomCase{750, 14}, ZoomCase{750.1, 15},
                                           ZoomCase{1000, 15}, ZoomCase{1e9, 15}),
                         [](const auto& info) {
                             return "Factor" + safeName(std::to_string(info.param.factor)) +
                                    "Level" + std::to_string(info.param.level);
                         });

TEST(ZoomTableLevels, EveryLevelRoundTripsAndOutOfRangeLevelsClamp) {
    // Factors for levels 1 to 15. Level 1 has factor 0, the fitted view.
    const double table[] = {0, 0.25, 0.5, 1, 2, 5, 10, 20, 40, 70, 150, 250, 500, 750, 1000};
    for (int level = 1; level <= 15; ++level) {
        EXPECT_EQ(zoomFactorForLevel(level), table[level - 1]) << level;
        EXPECT_EQ(zoomLevelForFactor(zoomFactorForLevel(level)), level) << level;
    }
    // Levels below 1 give the fitted factor 0, and levels above 15 give the largest table factor.
    EXPECT_EQ(zoomFactorForLevel(0), 0);
    EXPECT_EQ(zoomFactorForLevel(-3), 0);
    EXPECT_EQ(zoomFactorForLevel(16), 1000);
}

TEST(ZoomTableLevels, ZoomInStepsLevelsThenMultipliesUpToTheCap) {
    // Within the table, zooming in moves to the next level's factor.
    EXPECT_EQ(zoomInFactor(150), 250);
    EXPECT_EQ(zoomInFactor(750), 1000);
    double f = 1000;
    // 40 steps from 1000 are more than enough to reach the cap, which then holds.
    for (int i = 0; i < 40; ++i) f = zoomInFactor(f);
    EXPECT_DOUBLE_EQ(f, kMaxZoomFactor);
    EXPECT_DOUBLE_EQ(kMaxZoomFactor, 5062.5);
    // At the cap a Vaduz view at 1280 x 800 still maps the whole extract into int range.
    MapView v;
    v.setWindowSize(1280, 800);
    v.setZoomFactor(f);
    v.centreOn(9.52, 47.14);
    // At 5062.5 px per hundredth of a degree, 0.13 degree north is 0.13 x 100 x 5062.5 ≈ 65800 px,
    // far inside 1e6.
    const PixelPoint far = v.toWindow(9.65, 47.27);
    EXPECT_LT(std::abs(far.x), 1e6);
    EXPECT_LT(std::abs(far.y), 1e6);
}

// --- Autozoom ---------------------------------------------------------------------------------

struct AutozoomCase {
    double speed;
    int level;
};
class Autozoom : public ::testing::TestWithParam<AutozoomCase> {};

TEST_P(Autozoom, SpeedSelectsLevel) {
    EXPECT_EQ(autozoomLevel(GetParam().speed), GetParam().level);
}

// Speed thresholds: below 35 gives level 15, 35 gives 14, and 800 or more gives 6.
INSTANTIATE_TEST_SUITE_P(Zoom, Autozoom,
                         ::testing::Values(AutozoomCase{0, 15}, AutozoomCase{34.9, 15},
                                           AutozoomCase{35, 14}, AutozoomCase{79, 13},
                                           AutozoomCase{120, 11}, AutozoomCase{159, 10},
                                           AutozoomCase{499, 8}, AutozoomCase{799, 7},
                                           AutozoomCase{800, 6}, AutozoomCase{2000, 6}),
                         [](const auto& info) {
                             return "Speed" + std::to_string(static_cast<int>(info.param.speed)) +
                                    "Level" + std::to_string(info.param.level);
                         });

TEST(AutozoomSteps, ConvergesInStepsWhenFarAndJumpsWhenNearOrZoomingOut) {
    // From 10 toward 150, each step triples and adds a tenth: 30.1, then 90.4. The next, 271.3,
    // would pass the target, so the result is 150. A factor above the target, 750, drops straight
    // to it.
    EXPECT_DOUBLE_EQ(autozoomStep(10, 150), 30.1);
    EXPECT_DOUBLE_EQ(autozoomStep(30.1, 150), 90.4);
    EXPECT_DOUBLE_EQ(autozoomStep(90.4, 150), 150);
    EXPECT_DOUBLE_EQ(autozoomStep(140, 150), 150);
    EXPECT_DOUBLE_EQ(autozoomStep(750, 150), 150);
    EXPECT_EQ(zoomFactorForLevel(autozoomLevel(120)), 150);
}

// --- KoordImBild ------------------------------------------------------------------------------

struct InViewCase {
    std::string name;
    double lon, lat, margin;
    bool inside;
};
class KoordImBildTest : public ::testing::TestWithParam<InViewCase> {};

TEST_P(KoordImBildTest, InsideCornersShrunkByMargin) {
    MapView v;
    v.setWindowSize(1000, 1000);
    // The window spans 0.1 degree of latitude, so the north edge is at 47.05 and 47.049 lies just
    // inside. A 200 px margin pulls the edge in by 0.02 degree; -200 pushes it out, so 47.051
    // counts. Longitude 9.4 is 0.1 degree west, beyond the half width of about 0.073 degree at
    // this latitude.
    v.setZoomFactor(100); // 1000 px = 0.1 degree of latitude
    v.centreOn(9.5, 47.0);
    const InViewCase& c = GetParam();
    EXPECT_EQ(v.KoordImBild(c.lon, c.lat, c.margin), c.inside);
}

INSTANTIATE_TEST_SUITE_P(
    View, KoordImBildTest,
    ::testing::Values(InViewCase{"Centre", 9.5, 47.0, 0, true},
                      InViewCase{"NearNorthEdge", 9.5, 47.049, 0, true},
                      InViewCase{"NearNorthEdgeWithMargin", 9.5, 47.049, 200, false},
                      InViewCase{"BeyondSouth", 9.5, 46.949, 0, false},
                      InViewCase{"BeyondWest", 9.4, 47.0, 0, false},
                      InViewCase{"NegativeMarginWidens", 9.5, 47.051, -200, true}),
    [](const auto& info) { return info.param.name; });

// --- Redraw key -------------------------------------------------------------------------------

struct StaleCase {
    std::string name;
    RedrawKey now;
    PointE5 centre;
    bool stale;
};
class BaseLayerStale : public ::testing::TestWithParam<StaleCase> {};

TEST_P(BaseLayerStale, RebuildsExactlyWhenTheViewChanged) {
    // The key, centre and corners the layer was drawn with. The corners are 10000 E5 units apart
    // in each direction.
    const RedrawKey built{250, 1280, 800, 1, 3, true, false, 90};
    const PointE5 nw{950000, 4720000}, se{960000, 4710000};
    const StaleCase& c = GetParam();
    // The built centre is passed as the midpoint of nw and se. c.centre is where the view is now.
    EXPECT_EQ(baseLayerStale(built, c.now, {955000, 4715000}, c.centre, nw, se), c.stale);
}

// Course changes up to 4 degrees keep the layer, and 6 degrees force a rebuild. With corners 10000
// apart, the centre may move 1100 (11 %) but not 1300 (13 %).
INSTANTIATE_TEST_SUITE_P(
    View, BaseLayerStale,
    ::testing::Values(
        StaleCase{"Unchanged", {250, 1280, 800, 1, 3, true, false, 90}, {955000, 4715000}, false},
        // A sum of the fields would not see zoom +1 with width -1.
        StaleCase{
            "ZoomUpWidthDown", {251, 1279, 800, 1, 3, true, false, 90}, {955000, 4715000}, true},
        StaleCase{
            "MapCountChanged", {250, 1280, 800, 1, 4, true, false, 90}, {955000, 4715000}, true},
        StaleCase{
            "CourseTurned4", {250, 1280, 800, 1, 3, true, false, 94}, {955000, 4715000}, false},
        StaleCase{
            "CourseTurned6", {250, 1280, 800, 1, 3, true, false, 84}, {955000, 4715000}, true},
        StaleCase{
            "Moved11Percent", {250, 1280, 800, 1, 3, true, false, 90}, {956100, 4715000}, false},
        StaleCase{
            "Moved13Percent", {250, 1280, 800, 1, 3, true, false, 90}, {955000, 4716300}, true}),
    [](const auto& info) { return info.param.name; });

TEST(BaseLayerStaleCourse, CourseChangeWithoutTurningKeepsTheLayer) {
    const RedrawKey built{250, 1280, 800, 1, 3, false, false, 10};
    RedrawKey now = built;
    // With rotation off in both keys, even a change of 250 degrees of course keeps the layer.
    now.courseDeg = 350 - 90;
    EXPECT_FALSE(baseLayerStale(built, now, {0, 0}, {0, 0}, {0, 10}, {10, 0}));
    now.rotate = true;
    RedrawKey builtTurning = built;
    builtTurning.rotate = true;
    builtTurning.courseDeg = 358;
    // From 358 to 2 is taken as 4 degrees across north, not 356, so the layer is kept.
    now.courseDeg = 2; // 4 degrees across north
    EXPECT_FALSE(baseLayerStale(builtTurning, now, {0, 0}, {0, 0}, {0, 10}, {10, 0}));
}

// --- MakeCoordinates --------------------------------------------------------------------------

struct CoordinateCase {
    std::string name;
    double value;
    bool isLongitude;
    CoordinateFormat format;
    std::string text;
};
class MakeCoordinatesTest : public ::testing::TestWithParam<CoordinateCase> {};

TEST_P(MakeCoordinatesTest, FormatsWithHemisphereWord) {
    const CoordinateCase& c = GetParam();
    // The hemisphere words are passed in, and the sign of the value selects one of them; the
    // number itself is written without a sign.
    EXPECT_EQ(MakeCoordinates(c.value, c.isLongitude, c.format, "N", "S", "E", "W"), c.text);
}

// 9.9999999 degrees is 59.999994 minutes, which rounds to 60.000 and carries into 10 degrees
// 00.000'. 47.14073 is 8 minutes and 26.628 seconds, shown as 26.63. Compact writes 9.50818 as
// degrees run straight into minutes: 9 and 30.4908.
INSTANTIATE_TEST_SUITE_P(
    Formats, MakeCoordinatesTest,
    ::testing::Values(
        CoordinateCase{"DecimalNorth", 47.14073, false, CoordinateFormat::Decimal,
                       "N 47.14073\xB0"},
        CoordinateCase{"DecimalEastPadded", 9.50818, true, CoordinateFormat::Decimal,
                       "E 09.50818\xB0"},
        CoordinateCase{"DecimalWest", -70.6, true, CoordinateFormat::Decimal, "W 70.60000\xB0"},
        CoordinateCase{"MinutesSouth", -33.5, false, CoordinateFormat::DegreesMinutes,
                       "S 33\xB0"
                       "30.000'"},
        CoordinateCase{"MinutesRoundUpToNextDegree", 9.9999999, true,
                       CoordinateFormat::DegreesMinutes,
                       "E 10\xB0"
                       "00.000'"},
        CoordinateCase{"Seconds", 47.14073, false, CoordinateFormat::DegreesMinutesSeconds,
                       "N 47\xB0"
                       "08'26.63\""},
        CoordinateCase{"Compact", 9.50818, true, CoordinateFormat::DegreesMinutesCompact,
                       "E 930.4908"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace ortavis::map
