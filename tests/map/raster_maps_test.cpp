#include "map/raster_maps.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "map/raster_fixtures.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

namespace ortavis::map {
namespace {

namespace fs = std::filesystem;

// --- Calibration files: OziExplorer ".map" and Map Calibrator ".gmi" -------------------------

struct CalibrationCase {
    std::string name;
    bool gmi;
    std::string text; // a fixture file name under raster/, or the text itself
    std::vector<std::string> pictureNames;
    bool mercator;
    double west, north, east, south;
    double leftTopX, leftTopY, rightTopX, bottomY;
    double width, height; // 0 where the file does not say
    bool ok = true;
    double degrees = 1e-12; // how near the corners' degrees must come (points are rounded)
};

class CalibrationText : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(CalibrationText, GivesCornersPictureAndProjection) {
    const CalibrationCase& c = GetParam();
    std::string text = c.text;
    if (text.ends_with(".map") || text.ends_with(".gmi")) {
        ASSERT_TRUE(core::readWholeFile(kRasterData + "/" + c.text, text));
    }
    const CalibrationFile cal = c.gmi ? parseGmi(text) : parseOziMap(text);
    EXPECT_EQ(cal.pictureNames, c.pictureNames);
    ASSERT_EQ(cal.error.empty(), c.ok) << cal.error;
    if (!c.ok) return;
    const MapRecord& r = cal.record;
    EXPECT_EQ(r.mercator, c.mercator);
    EXPECT_NEAR(r.west, c.west, c.degrees);
    EXPECT_NEAR(r.north, c.north, c.degrees);
    EXPECT_NEAR(r.east, c.east, c.degrees);
    EXPECT_NEAR(r.south, c.south, c.degrees);
    EXPECT_DOUBLE_EQ(r.leftTopX, c.leftTopX);
    EXPECT_DOUBLE_EQ(r.leftTopY, c.leftTopY);
    EXPECT_DOUBLE_EQ(r.rightTopX, c.rightTopX);
    EXPECT_DOUBLE_EQ(r.middleBottomY, c.bottomY);
    EXPECT_DOUBLE_EQ(r.leftBottomY, c.bottomY);
    EXPECT_DOUBLE_EQ(r.picWidth, c.width);
    EXPECT_DOUBLE_EQ(r.picHeight, c.height);
}

const std::string kOldWriter = "OziExplorer Map Data File Version 2.0\r\n"
                               "karte.jpg\r\n"
                               "\r\n"
                               "Map Projection,Latitude/Longitude,PolyCal,No\r\n"
                               "MMPLL, 1, 8.5, 47.5\r\n"
                               "MMPLL, 3, 8.75, 47.25\r\n"
                               "IWH,Map Image Width/Height,1000,1200\r\n";
// Our corners come from MMPLL 1 and 3 whatever order the lines have; points 2 and 4 are ignored.
const std::string kShuffled = "OziExplorer Map Data File Version 2.2\n"
                              "Titel\n"
                              "D:\\Karten\\Alpen.png\n"
                              "Map Projection , Mercator , PolyCal,No\n"
                              "MMPXY,3,1800,1500\n"
                              "MMPLL,2,11.0,46.0\n"
                              "MMPLL,3,11.0,45.5\n"
                              "MMPXY,1,200,100\n"
                              "MMPLL,1,10.0,46.0\n"
                              "IWH,Map Image Width/Height,2000,1600\n";
const std::string kNoCorners = "OziExplorer Map Data File Version 2.2\n"
                               "Titel\n"
                               "x.png\n"
                               "MMPLL,1,10.0,46.0\n";

// "PointNN" lines: pixel, degrees and minutes with the hemisphere; blank points are unused,
// points in grid coordinates only are not read.
std::string pointLine(int n, const std::string& values) {
    char head[16];
    std::snprintf(head, sizeof head, "Point%02d,xy,", n);
    return head + values + ", grid,   ,           ,           ,N\r\n";
}
const std::string kUnusedPoint = "     ,     ,in, deg,    ,        ,N,    ,        ,E";
const std::string kSouthWestPoints =
    "OziExplorer Map Data File Version 2.2\r\nAnden\r\nanden.jpg\r\n"
    "Map Projection,Latitude/Longitude,PolyCal,No\r\n" +
    pointLine(1, "  100,  200,in, deg,  33, 30.0000,S,  70, 15.0000,W") +
    pointLine(2, kUnusedPoint) +
    pointLine(3, "  900, 1000,in, deg,  34,  0.0000,S,  69, 45.0000,W") +
    pointLine(4, "  500,  500,in, deg,    ,        ,S,    ,        ,W, grid, 19, 345000, 6290000") +
    "IWH,Map Image Width/Height,1000,1200\r\n";
const std::string kOnePoint = "OziExplorer Map Data File Version 2.2\nT\nx.png\n" +
                              pointLine(1, "  100,  200,in, deg,  47, 30.0000,N,   9, 30.0000,E");
const std::string kPointsInOneColumn =
    kOnePoint + pointLine(2, "  100,  900,in, deg,  47, 10.0000,N,   9, 30.0000,E");

const std::string kGmiWithoutBorder =
    "v3\nkarte.png\n800\n600\n10;20;8,5;47,5\n12;14;1;1\n790;590;8,75;47,25\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationText,
    ::testing::Values(
        //              name, gmi, text, picture names, mercator,
        //              west, north, east, south, left-top x, y, right-top x, bottom y, width, height
        CalibrationCase{"ozi_mercator_crlf_windows_path_without_blanks", false,
                        "rheintal-mercator.map",
                        {"C:\\Users\\Karten\\Rheintal-Mercator.PNG", "Rheintal Mercator"}, true,
                        9, 47.7, 10, 46.7, 0, 0, 2000, 2944, 2000, 2944},
        CalibrationCase{"ozi_latlon_blanks_points_inside_xy_after_ll", false,
                        "rheintal-latlon.map", {"rheintal-latlon.png", "Rheintal"}, false,
                        9.05, 47.666033, 9.95, 46.733967, 100, 100, 1900, 2844, 2000, 2944},
        CalibrationCase{"ozi_old_writer_picture_on_line_2_without_xy", false,
                        kOldWriter, {"karte.jpg"}, false,
                        8.5, 47.5, 8.75, 47.25, 0, 0, 1000, 1200, 1000, 1200},
        CalibrationCase{"ozi_lines_in_any_order_points_paired_by_number", false,
                        kShuffled, {"D:\\Karten\\Alpen.png", "Titel"}, true,
                        10, 46, 11, 45.5, 200, 100, 1800, 1500, 2000, 1600},
        // Corners through the outermost points: columns 250 and 1700, rows 350 and 2600, the
        // rows' latitudes in Mercator y.
        CalibrationCase{"ozi_point_lines_only_mercator", false,
                        "rheintal-points.map", {"rheintal-mercator.png", "Rheintal Punkte"}, true,
                        9.125, 47.582101007, 9.85, 46.817820694, 250, 350, 1700, 2600, 2000, 2944,
                        true, 2e-6},
        CalibrationCase{"ozi_point_lines_south_and_west_two_points", false,
                        kSouthWestPoints, {"anden.jpg", "Anden"}, false,
                        -70.25, -33.5, -69.75, -34, 100, 200, 900, 1000, 1000, 1200},
        CalibrationCase{"ozi_one_point_fails", false,
                        kOnePoint, {"x.png", "T"}, false,
                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},
        CalibrationCase{"ozi_points_in_one_column_fail", false,
                        kPointsInOneColumn, {"x.png", "T"}, false,
                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},
        CalibrationCase{"ozi_without_corner_3_fails", false,
                        kNoCorners, {"x.png", "Titel"}, false,
                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},
        CalibrationCase{"gmi_map_calibrator_file", true,
                        "rheintal-latlon.gmi", {"rheintal-latlon.png"}, false,
                        9.05, 47.666033, 9.95, 46.733967, 100, 100, 1900, 2844, 0, 0},
        CalibrationCase{"gmi_without_border_and_scale_the_last_line", true,
                        kGmiWithoutBorder, {"karte.png"}, false,
                        8.5, 47.5, 8.75, 47.25, 10, 20, 790, 590, 0, 0},
        CalibrationCase{"gmi_too_short", true,
                        "v3\nkarte.png\n800\n600\n10;20;8.5;47.5\n", {"karte.png"}, false,
                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false}),
    test::NameMember{});
// clang-format on

// --- Projections we do not compute ------------------------------------------------------------

struct ProjectionCase {
    std::string name;
    std::string projection;
    std::string calibration; // the lines after the header
    std::string message;     // the notice of an accepted file, or the error of a refused one
    bool ok;
};

class ForeignProjection : public ::testing::TestWithParam<ProjectionCase> {};

// A sheet in another projection is read as Latitude/Longitude with a notice when that places its
// calibration points, and refused when a point would land off its pixel.
TEST_P(ForeignProjection, IsReadAsLatitudeLongitudeOnlyWhereThePointsAgree) {
    const ProjectionCase& c = GetParam();
    const CalibrationFile cal = parseOziMap("OziExplorer Map Data File Version 2.2\nBlatt\n"
                                            "blatt.png\nMap Projection," +
                                            c.projection + ",PolyCal,No\n" + c.calibration +
                                            "IWH,Map Image Width/Height,1000,1000\n");
    EXPECT_EQ(cal.error.empty(), c.ok) << cal.error;
    EXPECT_EQ(c.ok ? cal.notice : cal.error, c.message);
    EXPECT_FALSE(cal.record.mercator);
}

// Corners 1 and 3 place the sheet; 2 and 4 check it. 0.01 degree is 10 pixels.
const std::string kSmallSheet = "MMPLL,1,9.50,47.20\nMMPLL,2,9.60,47.20\n"
                                "MMPLL,3,9.60,47.10\nMMPLL,4,9.50,47.10\n";
// The grid's north turned against the meridians (UTM, 3 degrees from its middle meridian): the
// top right corner lies 0.004 degree (40 pixels) south of the top left one, and the bottom edge
// runs parallel: the sheet is a turned grid of degrees, fitted as such.
const std::string kTurnedSheet = "MMPLL,1,9.50,47.20\nMMPLL,2,9.60,47.196\n"
                                 "MMPLL,3,9.60,47.10\nMMPLL,4,9.50,47.104\n";
// A cone's sheet: the top edge turned, the bottom one not (no turned grid of degrees has that).
const std::string kConeSheet = "MMPLL,1,9.50,47.20\nMMPLL,2,9.60,47.196\n"
                               "MMPLL,3,9.60,47.10\nMMPLL,4,9.50,47.10\n";
const std::string kCurvedPoints =
    pointLine(1, "    0,    0,in, deg,  47, 12.0000,N,   9, 30.0000,E") +
    pointLine(2, " 1000, 1000,in, deg,  47,  6.0000,N,   9, 36.0000,E") +
    pointLine(3, "  500,  500,in, deg,  47,  9.3000,N,   9, 33.0000,E");

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignProjection,
    ::testing::Values(
        ProjectionCase{"transverse_mercator_small_sheet_read_with_notice", "Transverse Mercator",
                       kSmallSheet,
                       "Map Projection Transverse Mercator is read as Latitude/Longitude", true},
        ProjectionCase{"two_corners_nothing_to_check_read_with_notice", "Lambert Conformal Conic",
                       "MMPLL,1,9.50,47.20\nMMPLL,3,9.60,47.10\n",
                       "Map Projection Lambert Conformal Conic is read as Latitude/Longitude",
                       true},
        ProjectionCase{"utm_sheet_turned_against_the_meridians_read_turned_with_notice",
                       "(UTM) Universal Transverse Mercator", kTurnedSheet,
                       "Map Projection (UTM) Universal Transverse Mercator is read as "
                       "Latitude/Longitude",
                       true},
        ProjectionCase{"lambert_sheet_no_turned_grid_fits_refused", "Lambert Conformal Conic",
                       kConeSheet,
                       "Map Projection Lambert Conformal Conic cannot be placed as "
                       "Latitude/Longitude: a calibration point lies 10 pixels off",
                       false},
        // The middle point lies 0.3 minute (50 pixels) off the line through the other two; the
        // best fit of all three still leaves it 33 pixels off.
        ProjectionCase{"points_that_no_grid_of_degrees_fits_refused", "Swiss Grid", kCurvedPoints,
                       "Map Projection Swiss Grid cannot be placed as Latitude/Longitude: a "
                       "calibration point lies 33 pixels off",
                       false}),
    test::NameMember{});

// --- A turned scan -------------------------------------------------------------------------------

// A calibration point as the file writes it: "PointNN,xy, x, y,in, deg, lat deg, lat min, N,
// lon deg, lon min, E, ...".
struct FilePoint {
    double x, y, lon, lat;
};
std::vector<FilePoint> filePoints(const std::string& text) {
    std::vector<FilePoint> points;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
        if (f.size() < 12 || f[0].rfind("Point", 0) != 0 ||
            f[2].find_first_of("0123456789") == std::string::npos)
            continue;
        const double lat = std::stod(f[6]) + std::stod(f[7]) / 60;
        const double lon = std::stod(f[9]) + std::stod(f[10]) / 60;
        points.push_back({std::stod(f[2]), std::stod(f[3]), lon, lat});
    }
    return points;
}

// The turned scan's file without the sheet's corners: the "PointNN" lines alone place it.
std::string withoutCorners(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("MMPLL", 0) != 0 && line.rfind("MMPXY", 0) != 0) out += line + "\n";
    return out;
}

struct TurnedFileCase {
    std::string name;
    bool pointLinesOnly;
};

class TurnedScanFile : public ::testing::TestWithParam<TurnedFileCase> {};

// The scan turned by 7 degrees (make-raster-maps) is fitted as turned: every calibration point of
// the file lands on its pixel, whether the sheet's corners or the points place it.
TEST_P(TurnedScanFile, EveryPointLandsOnItsPixel) {
    std::string text = readFile(kRasterData + "/rheintal-turned.map");
    const std::vector<FilePoint> points = filePoints(text);
    ASSERT_EQ(points.size(), 6u);
    if (GetParam().pointLinesOnly) text = withoutCorners(text);
    CalibrationFile cal = parseOziMap(text);
    ASSERT_EQ(cal.error, "");
    EXPECT_EQ(cal.notice, "");
    MapRecord& r = cal.record;
    r.finish();
    EXPECT_TRUE(r.turned);
    EXPECT_TRUE(r.mercator);
    EXPECT_DOUBLE_EQ(r.picWidth, 2344);
    EXPECT_DOUBLE_EQ(r.picHeight, 3166);
    for (const FilePoint& p : points) {
        const PixelPoint at = r.scanPixel(r.toPicture(p.lon, p.lat));
        EXPECT_NEAR(at.x, p.x, 0.05) << p.x << "," << p.y;
        EXPECT_NEAR(at.y, p.y, 0.05) << p.x << "," << p.y;
    }
    // Read as a picture whose rows follow the parallels, the points would lie far off.
    MapRecord aligned = r;
    aligned.rightTopY = aligned.leftTopY;
    aligned.leftBottomX = aligned.leftTopX;
    aligned.middleBottomY = aligned.leftBottomY;
    aligned.finish();
    ASSERT_FALSE(aligned.turned);
    double worst = 0;
    for (const FilePoint& p : points) {
        const PixelPoint at = aligned.toPicture(p.lon, p.lat);
        worst = std::max(worst, std::hypot(at.x - p.x, at.y - p.y));
    }
    EXPECT_GT(worst, 100);
}

INSTANTIATE_TEST_SUITE_P(Cases, TurnedScanFile,
                         ::testing::Values(TurnedFileCase{"by_the_sheet_corners", false},
                                           TurnedFileCase{"by_point_lines_only", true}),
                         test::NameMember{});

// --- Finding the picture ----------------------------------------------------------------------

TEST(MapPictureLookup, FindsTheBaseNameInTheCalibrationFolderWithoutRegardToCase) {
    test::TempDir dir;
    dir.write("Rheintal.png", "x");
    EXPECT_EQ(findPicture("C:\\Karten\\RHEINTAL.PNG", dir.path()), dir.file("Rheintal.png"));
    EXPECT_EQ(findPicture("rheintal.png", dir.path()), dir.file("Rheintal.png"));
    EXPECT_EQ(findPicture("/elsewhere/Rheintal.png", dir.path()), dir.file("Rheintal.png"));
    EXPECT_EQ(findPicture(dir.file("Rheintal.png"), "/"), dir.file("Rheintal.png"));
    EXPECT_EQ(findPicture("C:\\Karten\\other.png", dir.path()), "");
    EXPECT_EQ(findPicture("", dir.path()), "");
}

// --- The map list -------------------------------------------------------------------------------

// A maps folder with pictures and a list file; pictures are empty files (the list does not open
// them).
class MapListFile : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(maps()); }
    std::string maps() const { return dir.path() + "/Maps"; }
    void picture(const std::string& name) const { std::ofstream(maps() + "/" + name) << "x"; }
    void list(const std::string& text) const {
        std::ofstream(maps() + "/Maps.ini", std::ios::binary) << text;
    }
    // A section of a map whose edges follow the meridians: 1000 x 1000 pixels.
    static std::string section(const std::string& name, double west, double north, double east,
                               double south, const std::string& extra = "") {
        std::ostringstream s;
        s << "[" << name << "]\r\nLeftTopLon=" << west << "\r\nRightTopLat=" << north
          << "\r\nRightTopLon=" << east << "\r\nMiddleBotLat=" << south
          << "\r\nPicWidth=1000\r\nPicHeight=1000\r\nRightTopX=1000\r\nRightTopY=0\r\n"
             "LeftBotY=1000\r\nMiddleBotX=500\r\nMiddleBotY=1000\r\n"
          << extra;
        return s.str();
    }
    // Numbers as a system with a decimal comma writes them.
    static std::string withCommas(std::string text) {
        std::replace(text.begin(), text.end(), '.', ',');
        return text;
    }
    test::TempDir dir;
};

TEST_F(MapListFile, ReadsCalibratedPicturesWithDefaultsAndSkipsTheRest) {
    for (const char* p : {"Vaduz.png", "Rhein.JPG", "nocal.png", "Pos_Arrow.bmp", "notes.txt"})
        picture(p);
    list(section("Vaduz", 9.4, 47.3, 9.7, 47.0,
                 "MapAlias = \"Vaduz Stadt\"\r\nShowAreas=0\r\n"
                 "Projection=Mercator\r\n") +
         withCommas(section("rhein", 8.5, 47.5, 8.75, 47.25)) +
         "[nocal]\r\nLeftTopLon=\r\nPicWidth=5\r\n" + section("Pos_Arrow", 1, 2, 3, 1));
    MapList l(maps());
    l.MapsLesen();
    ASSERT_EQ(l.count(), 3);
    EXPECT_TRUE(l.record(MapList::kWorldMap).isWorldMap());
    const MapRecord& rhein = l.record(l.indexOf("Rhein"));
    EXPECT_EQ(rhein.alias, "Rhein"); // the section name, spelled as the picture is
    EXPECT_EQ(rhein.file, maps() + "/Rhein.JPG");
    EXPECT_TRUE(rhein.showStreet && rhein.showCities && rhein.showAreas && rhein.showOther &&
                rhein.showMap);
    EXPECT_FALSE(rhein.mercator);
    const MapRecord& vaduz = l.record(l.indexOf("Vaduz"));
    EXPECT_EQ(vaduz.alias, "Vaduz Stadt");
    EXPECT_FALSE(vaduz.showAreas);
    EXPECT_TRUE(vaduz.mercator);
    EXPECT_NEAR(vaduz.nativeScale, 1000 / 0.3 / 100, 1e-9);
    EXPECT_EQ(l.current(), MapList::kWorldMap);
}

TEST_F(MapListFile, SaveWritesEveryKeyAndKeepsTheOtherLines) {
    picture("Vaduz.png");
    list("; maps of the valley\r\n" + section("Vaduz", 9.4, 47.3, 9.7, 47.0) +
         "Comment=mine\r\n[Other]\r\nX=1\r\n");
    MapList l(maps());
    l.MapsLesen();
    const int vaduz = l.indexOf("Vaduz");
    ASSERT_GT(vaduz, MapList::kWorldMap);
    MapRecord& r = l.record(vaduz);
    r.alias = "Vaduz [Schaan/Vaduz]";
    r.showStreet = false;
    r.mercator = true;
    r.leftTopX = 12.5;
    r.finish();
    ASSERT_TRUE(l.MapSave(vaduz));
    const std::string text = readFile(maps() + "/Maps.ini");
    EXPECT_EQ(text.rfind("; maps of the valley\r\n", 0), 0u);
    EXPECT_NE(text.find("Comment=mine\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Other]\r\nX=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("Projection=Mercator\r\n"), std::string::npos);

    MapList again(maps());
    again.MapsLesen();
    const MapRecord& back = again.record(again.indexOf("Vaduz"));
    EXPECT_EQ(back.alias, "Vaduz [Schaan/Vaduz]");
    EXPECT_FALSE(back.showStreet);
    EXPECT_TRUE(back.mercator);
    EXPECT_DOUBLE_EQ(back.leftTopX, 12.5);
    EXPECT_DOUBLE_EQ(back.north, 47.3);
    EXPECT_DOUBLE_EQ(back.middleBottomY, 1000);
    EXPECT_FALSE(l.MapSave(MapList::kWorldMap)); // the world map has no section
}

// --- The map choice ------------------------------------------------------------------------------

struct ChoiceCase {
    std::string name;
    double lon, lat;
    int nextPresses;
    double zoomFactor;
    std::string expected; // map name, "#Global#" for the world map
};

class MapChoice : public MapListFile, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(MapChoice, ChoosesTheSmallestCoveringMapOrTheNextOne) {
    const ChoiceCase& c = GetParam();
    for (const char* p : {"Land.png", "Vaduz.png", "Zero.png", "Off.png", "Town.png"}) picture(p);
    list(section("Land", 9.0, 47.5, 10.0, 46.5) + section("Vaduz", 9.4, 47.3, 9.7, 47.0) +
         // An entry whose pixels were never calibrated: its spans of zero would divide by zero.
         "[Zero]\r\nLeftTopLon=9.45\r\nRightTopLat=47.25\r\nRightTopLon=9.6\r\n"
         "MiddleBotLat=47.15\r\n" +
         section("Off", 9.5, 47.15, 9.52, 47.13, "ShowMap=0\r\n") +
         section("Town", 9.49, 47.16, 9.53, 47.12));
    MapList l(maps());
    l.MapsLesen();
    MapChoiceView view;
    view.zoomFactor = c.zoomFactor;
    view.windowWidth = 800;
    view.viewKm = 0.5;
    for (int i = 0; i < c.nextPresses; ++i) l.SelectMap(c.lon, c.lat, true, view);
    l.SelectMap(c.lon, c.lat, false, view);
    EXPECT_EQ(l.currentMap().name, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapChoice,
    ::testing::Values(ChoiceCase{"smallest_of_three_nested", 9.51, 47.14, 0, 150, "Town"},
                      ChoiceCase{"next_map_steps_to_the_larger", 9.51, 47.14, 1, 150, "Vaduz"},
                      ChoiceCase{"next_twice_the_largest", 9.51, 47.14, 2, 150, "Land"},
                      ChoiceCase{"next_beyond_the_last_stays_largest", 9.51, 47.14, 5, 150, "Land"},
                      ChoiceCase{"only_the_outer_map_covers", 9.2, 46.8, 0, 150, "Land"},
                      ChoiceCase{"outside_every_map_the_world_map", 8.0, 47.1, 0, 150, "#Global#"},
                      ChoiceCase{"zero_span_entry_is_skipped", 9.46, 47.2, 0, 150, "Vaduz"},
                      ChoiceCase{"inactive_map_is_skipped", 9.505, 47.14, 0, 150, "Town"},
                      ChoiceCase{"fitted_whole_picture", 9.51, 47.14, 0, 0, "Town"},
                      // Town is 1000 pixels for 0.04 degree: at a factor above 100000 the window
                      // would show fewer than 3 of its pixels.
                      ChoiceCase{"zoomed_beyond_three_pixels_the_world_map", 9.51, 47.14, 0, 200000,
                                 "#Global#"},
                      ChoiceCase{"point_on_the_edge_is_outside", 9.53, 47.14, 0, 150, "Vaduz"}),
    test::NameMember{});

// "Kalib / not show": the map being calibrated stays while the view moves elsewhere; "Next Map"
// still steps, and unchecked the choice follows the point again.
TEST_F(MapListFile, KalibKeepsTheCurrentMapUntilTheNextMapIsAsked) {
    for (const char* p : {"Land.png", "Town.png"}) picture(p);
    list(section("Land", 9.0, 47.5, 10.0, 46.5) + section("Town", 9.49, 47.16, 9.53, 47.12));
    MapList l(maps());
    l.MapsLesen();
    MapChoiceView view;
    view.zoomFactor = 150;
    l.SelectMap(9.51, 47.14, false, view);
    ASSERT_EQ(l.currentMap().name, "Town");
    l.setKeepCurrent(true);
    EXPECT_FALSE(l.SelectMap(9.2, 46.8, false, view));
    EXPECT_FALSE(l.SelectMap(8.0, 47.1, false, view));
    EXPECT_EQ(l.currentMap().name, "Town");
    EXPECT_TRUE(l.SelectMap(9.51, 47.14, true, view));
    EXPECT_EQ(l.currentMap().name, "Land");
    l.setKeepCurrent(false);
    EXPECT_TRUE(l.SelectMap(8.0, 47.1, false, view));
    EXPECT_TRUE(l.currentMap().isWorldMap());
}

// An entry of the list whose pixels were never calibrated is skipped by the choice until its
// points are set and saved; the save writes the keys and keeps alias and layer flags.
TEST_F(MapListFile, SavedCalibrationMakesASkippedMapChosen) {
    picture("scan.png");
    list("[scan]\r\nMapAlias=Scan\r\nShowStreet=0\r\nLeftTopLon=9.45\r\nRightTopLat=47.25\r\n"
         "RightTopLon=9.6\r\nMiddleBotLat=47.15\r\n");
    MapList l(maps());
    l.MapsLesen();
    const int scan = l.indexOf("scan");
    ASSERT_GT(scan, MapList::kWorldMap);
    MapChoiceView view;
    l.SelectMap(9.5, 47.2, false, view);
    EXPECT_TRUE(l.currentMap().isWorldMap());

    MapCalibration c(l.record(scan));
    EXPECT_EQ(c.problem(), "north-west and bottom middle lie in one row; north-west and "
                           "north-east lie in one column");
    for (PixelPoint p :
         {PixelPoint{0, 0}, PixelPoint{0, 800}, PixelPoint{900, 0}, PixelPoint{450, 800}})
        c.pick(p);
    ASSERT_EQ(c.problem(), "");
    ASSERT_TRUE(l.saveCalibration(scan, c));
    EXPECT_TRUE(l.SelectMap(9.5, 47.2, false, view));
    EXPECT_EQ(l.currentMap().name, "scan");

    MapList again(maps());
    again.MapsLesen();
    const MapRecord& back = again.record(again.indexOf("scan"));
    EXPECT_EQ(back.alias, "Scan");
    EXPECT_FALSE(back.showStreet);
    EXPECT_DOUBLE_EQ(back.rightTopX, 900);
    EXPECT_DOUBLE_EQ(back.middleBottomY, 800);
    EXPECT_DOUBLE_EQ(back.middleBottomX, 450);
    EXPECT_DOUBLE_EQ(back.west, 9.45);
    EXPECT_TRUE(back.usable());
    EXPECT_FALSE(l.saveCalibration(MapList::kWorldMap, c));
}

TEST_F(MapListFile, ChangedFlagSaysWhetherTheCurrentMapChanged) {
    picture("Vaduz.png");
    list(section("Vaduz", 9.4, 47.3, 9.7, 47.0));
    MapList l(maps());
    l.MapsLesen();
    MapChoiceView view;
    EXPECT_TRUE(l.SelectMap(9.5, 47.1, false, view));
    EXPECT_FALSE(l.SelectMap(9.55, 47.2, false, view));
    EXPECT_TRUE(l.SelectMap(8.0, 47.2, false, view));
}

// --- Imports -----------------------------------------------------------------------------------

struct ImportCase {
    std::string name;
    std::string file;
    std::string section;
    bool mercator;
};

class CalibrationImport : public MapListFile, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(CalibrationImport, CopiesThePictureSavesTheMapAndMakesItCurrent) {
    const ImportCase& c = GetParam();
    // The calibration file and its picture lie outside the maps folder.
    const std::string source = dir.path() + "/download";
    fs::create_directories(source);
    for (const char* f : {"rheintal-mercator.map", "rheintal-mercator.png", "rheintal-latlon.map",
                          "rheintal-latlon.png", "rheintal-latlon.gmi", "rheintal-points.map"})
        fs::copy_file(kRasterData + "/" + f, source + "/" + f);
    list("[Kept]\r\nX=1\r\n");
    MapList l(maps());
    l.MapsLesen();
    const MapList::ImportResult r = c.file.ends_with(".gmi")
                                        ? l.CalGMIImport(source + "/" + c.file)
                                        : l.CalMapImport(source + "/" + c.file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(fs::exists(maps() + "/" + c.section + ".png"));
    EXPECT_EQ(l.current(), r.index);
    const MapRecord& m = l.currentMap();
    EXPECT_EQ(m.name, c.section);
    EXPECT_EQ(m.mercator, c.mercator);
    EXPECT_DOUBLE_EQ(m.picWidth, 2000);
    EXPECT_DOUBLE_EQ(m.picHeight, 2944);
    EXPECT_FALSE(m.showStreet || m.showCities || m.showAreas || m.showOther);
    EXPECT_TRUE(m.showMap);
    const core::IniFile ini(readFile(maps() + "/Maps.ini"));
    EXPECT_EQ(ini.value(c.section, "Projection"), c.mercator ? "Mercator" : "Latitude/Longitude");
    EXPECT_EQ(ini.value("Kept", "X"), "1");
    // The picture's own pixel for a point of the map follows the projection of the file.
    const PixelPoint p = m.toPicture(9.5, 47.14);
    EXPECT_NEAR(p.x, 1000, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationImport,
    ::testing::Values(
        ImportCase{"ozi_mercator", "rheintal-mercator.map", "rheintal-mercator", true},
        ImportCase{"ozi_latlon", "rheintal-latlon.map", "rheintal-latlon", false},
        ImportCase{"map_calibrator", "rheintal-latlon.gmi", "rheintal-latlon", false},
        ImportCase{"ozi_point_lines_only", "rheintal-points.map", "rheintal-mercator", true}),
    test::NameMember{});

TEST_F(MapListFile, ImportWithoutItsPictureFailsAndAddsNothing) {
    const std::string source = dir.path() + "/download";
    fs::create_directories(source);
    fs::copy_file(kRasterData + "/rheintal-mercator.map", source + "/rheintal-mercator.map");
    list("[Kept]\r\nX=1\r\n");
    MapList l(maps());
    l.MapsLesen();
    const MapList::ImportResult r = l.CalMapImport(source + "/rheintal-mercator.map");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "picture not found");
    EXPECT_EQ(l.count(), 1);
    EXPECT_EQ(readFile(maps() + "/Maps.ini"), "[Kept]\r\nX=1\r\n");
    EXPECT_FALSE(l.CalMapImport(source + "/missing.map").ok);
}

// The turned scan imported: the list file keeps it turned (its four points are the scan's pixels
// of the calibration lines' corners), and read again the file's points still land on their
// pixels.
TEST_F(MapListFile, TurnedScanKeepsItsFitThroughTheListFile) {
    for (const char* f : {"rheintal-turned.map", "rheintal-turned.png"})
        fs::copy_file(kRasterData + "/" + f, dir.file(f));
    {
        MapList l(maps());
        l.MapsLesen();
        const MapList::ImportResult r = l.CalMapImport(dir.file("rheintal-turned.map"));
        ASSERT_TRUE(r.ok) << r.error;
    }
    const core::IniFile ini(readFile(maps() + "/Maps.ini"));
    EXPECT_NE(ini.value("rheintal-turned", "RightTopY"), ini.value("rheintal-turned", "LeftTopY"));
    MapList l(maps());
    l.MapsLesen();
    const MapRecord& m = l.record(l.indexOf("rheintal-turned"));
    ASSERT_TRUE(m.turned);
    for (const FilePoint& p : filePoints(readFile(kRasterData + "/rheintal-turned.map"))) {
        const PixelPoint at = m.scanPixel(m.toPicture(p.lon, p.lat));
        EXPECT_NEAR(at.x, p.x, 0.05);
        EXPECT_NEAR(at.y, p.y, 0.05);
    }
    // Chosen where it covers the point.
    EXPECT_TRUE(l.SelectMap(9.5, 47.14, false, MapChoiceView{}));
    EXPECT_EQ(l.currentMap().name, "rheintal-turned");
}

struct TurnedWindowCase {
    std::string name;
    int level;
    double courseDeg; // < 0: not turning
    bool threeD;
};

class TurnedScanWindow : public ::testing::TestWithParam<TurnedWindowCase> {};

// The window pixel of each calibration point of the turned scan (its scan pixel drawn through the
// view) is taken back to the position the file gives for it.
TEST_P(TurnedScanWindow, WindowPixelOfEachPointGivesItsPosition) {
    const TurnedWindowCase& c = GetParam();
    const std::string text = readFile(kRasterData + "/rheintal-turned.map");
    CalibrationFile cal = parseOziMap(text);
    ASSERT_EQ(cal.error, "");
    cal.record.name = "rheintal-turned";
    cal.record.finish();
    const MapRecord& m = cal.record;
    MapView v;
    v.setMap(m);
    v.setWindowSize(1280, 800);
    v.setZoomFactor(zoomFactorForLevel(c.level));
    v.setRotation(c.courseDeg >= 0, std::max(c.courseDeg, 0.0));
    v.setThreeD(c.threeD);
    v.centreOn(9.5, 47.2);
    const auto window = [&](double x, double y) { return v.pictureToWindow(m.framePixel({x, y})); };
    for (const FilePoint& p : filePoints(text)) {
        const PixelPoint w = window(p.x, p.y);
        const PointE5 g = v.fromWindow(w.x, w.y);
        EXPECT_NEAR(g.lonE5 / 1e5, p.lon, 1e-5) << p.x << "," << p.y;
        EXPECT_NEAR(g.latE5 / 1e5, p.lat, 1e-5) << p.x << "," << p.y;
        // The point's own position lies at the same window pixel: within a twentieth of a scan
        // pixel, whatever a scan pixel measures in the window.
        const PixelPoint right = window(p.x + 1, p.y), below = window(p.x, p.y + 1);
        const double scanPixel = std::max(std::hypot(right.x - w.x, right.y - w.y),
                                          std::hypot(below.x - w.x, below.y - w.y));
        const PixelPoint at = v.toWindow(p.lon, p.lat);
        EXPECT_LT(std::hypot(at.x - w.x, at.y - w.y), 0.05 * scanPixel) << p.x << "," << p.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TurnedScanWindow,
    ::testing::Values(TurnedWindowCase{"fitted_whole_picture", 1, -1, false},
                      TurnedWindowCase{"level_9", 9, -1, false},
                      TurnedWindowCase{"level_12", 12, -1, false},
                      TurnedWindowCase{"level_14_drehen_course_40", 14, 40, false},
                      TurnedWindowCase{"level_11_three_d_drehen_course_200", 11, 200, true}),
    test::NameMember{});

// A Mercator map 1 degree high: the middle latitude lies 260 m away from where
// a linear interpolation between the corners puts it (7 pixels here).
TEST(MercatorMap, MiddleLatitudeIsInterpolatedInMercatorY) {
    CalibrationFile cal = parseOziMap(readFile(kRasterData + "/rheintal-mercator.map"));
    cal.record.finish();
    const double y = cal.record.toPicture(9.5, 47.2).y;
    const auto merc = [](double lat) {
        return std::log(std::tan(std::numbers::pi / 4 + lat * std::numbers::pi / 360));
    };
    const double mercN = merc(47.7), mercS = merc(46.7), mercY = merc(47.2);
    EXPECT_NEAR(y, (mercN - mercY) / (mercN - mercS) * 2944, 1e-6);
    EXPECT_GT(std::abs(y - 2944 / 2.0), 6);
}

} // namespace
} // namespace ortavis::map
