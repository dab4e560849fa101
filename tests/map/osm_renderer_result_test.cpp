/*
 * Writes a small store of parallel roads, builds a cache around them and draws it with ZeichneOSM,
 * then checks the draw result's way count, its drawn flag and its error text. A Garmin map file
 * that exists leaves few ways undrawn. Further tests check the debug log checkpoints in order and
 * the way labels that wayLabelName builds.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "map/osm_cache.h"
#include "map/osm_renderer.h"
#include "map/osm_store.h"
#include "support/process_records.h"
#include "support/temp_dir.h"

namespace ortavis::map {
namespace {

// A store of `count` short roads side by side at level 15, drawn through its cache.
class OsmResult : public ::testing::Test {
protected:
    // The centre of the drawn view in E5 units, i.e. 9.0 and 47.0 degrees.
    static constexpr std::int64_t kLon = 900000, kLat = 4700000;

    // Each road is 1000 E5 units long, centred on kLon, with roads 40 units apart from 400 south
    // of kLat; 15 roads end 160 north of it, all within the cache box.
    OsmDrawResult drawRoads(int count, const std::string& garminMapFile = {}) {
        const std::string store = dir.file("roads.store");
        // The writer then starts from no file even if drawRoads runs twice in one test.
        std::filesystem::remove(store);
        OsmStoreWriter writer(store);
        EXPECT_TRUE(writer.open());
        for (int i = 0; i < count; ++i) {
            StoredWay w;
            // Ids 4, 8, 12 and so on: nonzero multiples of four.
            w.wayId = 4 * (i + 1);
            w.typId = "41050";
            w.level = 5;
            w.name = "Weg " + std::to_string(i);
            w.streetTyp = 510;
            const std::int64_t lat = kLat - 400 + 40 * i;
            w.points = {{kLon - 500, lat}, {kLon, lat}, {kLon + 500, lat}};
            // The middle point is the road's centre vertex.
            w.middle = w.points[1];
            writer.addWay(w);
        }
        EXPECT_TRUE(writer.finish()) << writer.errorText();
        MapView view;
        view.setWindowSize(800, 600);
        // The view is sized 800 by 600 at the zoom of level 15, the level the cache is built for.
        view.setZoomFactor(zoomFactorForLevel(15));
        view.centreOn(kLon / 1e5, kLat / 1e5);
        const std::string cache = dir.file("OSMCache.tmp");
        EXPECT_TRUE(
            buildOsmCache({store}, cache, {kLon - 3000, kLat - 1000, kLon + 3000, kLat + 1000}, 15)
                .ok);
        QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
        OsmDrawOptions options;
        options.garminMapFile = garminMapFile;
        // An empty garminMapFile means no Garmin map is offered.
        return ZeichneOSM(image, view, cache, options);
    }

    test::TempDir dir;
};

// None: no Garmin path; AtHand: the path and its file exist; Gone: a path whose file is never
// written.
enum class Garmin { None, AtHand, Gone };

struct ResultCase {
    const char* name;
    int ways;
    Garmin garmin;
    bool drawn;
};

class OsmResultTable : public OsmResult, public ::testing::WithParamInterface<ResultCase> {};

// Whether ways are drawn depends on the count and a Garmin file present: 3 ways with the file at
// hand are not drawn, while 5 or 15 are.
TEST_P(OsmResultTable, FewWaysLeaveTheViewToAGarminMapAtHand) {
    std::string garminFile;
    if (GetParam().garmin != Garmin::None) garminFile = dir.file("Europe.img");
    // Only AtHand writes the file; Gone keeps the path with nothing behind it.
    if (GetParam().garmin == Garmin::AtHand) dir.write("Europe.img", "map");
    const OsmDrawResult r = drawRoads(GetParam().ways, garminFile);
    EXPECT_EQ(r.ways, GetParam().ways);
    EXPECT_EQ(r.drawn, GetParam().drawn);
    EXPECT_TRUE(r.error.empty()) << r.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OsmResultTable,
    ::testing::Values(ResultCase{"NoWays", 0, Garmin::None, false},
                      ResultCase{"NoWaysGarminMapAtHand", 0, Garmin::AtHand, false},
                      ResultCase{"ThreeWays", 3, Garmin::None, true},
                      ResultCase{"ThreeWaysGarminMapAtHand", 3, Garmin::AtHand, false},
                      ResultCase{"ThreeWaysGarminMapFileGone", 3, Garmin::Gone, true},
                      ResultCase{"FiveWaysGarminMapAtHand", 5, Garmin::AtHand, true},
                      ResultCase{"ManyWaysGarminMapAtHand", 15, Garmin::AtHand, true}),
    [](const auto& info) { return std::string(info.param.name); });

// With debug mode on and the app folder in the temp dir, drawing must write these checkpoints to
// DebugLog.Txt in this order.
TEST_F(OsmResult, DrawingWritesItsCheckpointsInDebugMode) {
    test::ProcessRecords records;
    core::app().appDir = dir.path();
    core::app().debugMode = true;
    drawRoads(2);
    const std::string log = test::readFile(dir.file("DebugLog.Txt"));
    std::size_t at = 0;
    // Each search starts where the previous checkpoint was found, so order is checked.
    for (const char* checkpoint : {"Err: 0SHOW OSM DB: ", "Err: 0SHOW OSM Streets: 15",
                                   "Err: 0SHOW OSM Cities: 2", "Err: 0SHOW OSM End / DB: 2 / 0"}) {
        const std::size_t found = log.find(checkpoint, at);
        EXPECT_NE(found, std::string::npos) << checkpoint << " in\n" << log;
        if (found != std::string::npos) at = found;
    }
}

// The name along a track carries its surface in German.
struct LabelCase {
    const char* name;
    std::string nameList;
    int typClass;
    int streetTyp;
    bool german;
    std::string label;
};

class WayLabel : public ::testing::TestWithParam<LabelCase> {};

// The thousands digit of streetTyp is the grade in the case names, e.g. 3510 is Grade3; class 33
// in German gets the surface suffix, and the German item of the name list is used when present.
TEST_P(WayLabel, TrackNamesCarryTheirSurfaceInGerman) {
    const LabelCase& c = GetParam();
    EXPECT_EQ(wayLabelName(c.nameList, c.typClass, c.streetTyp, c.german), c.label);
}

// Grades 0 and 1 give the same text; a class 41 road and a name list holding only a number show
// that the suffix and the number stay out of the label.
INSTANTIATE_TEST_SUITE_P(
    Cases, WayLabel,
    ::testing::Values(
        LabelCase{"Grade0", "Rheindamm", 33, 510, true, "Rheindamm (Befestigter Weg - Asphalt) "},
        LabelCase{"Grade1", "Rheindamm", 33, 1510, true, "Rheindamm (Befestigter Weg - Asphalt) "},
        LabelCase{"Grade2", "Rheindamm", 33, 2510, true, "Rheindamm (Befestigter Weg - Schotter) "},
        LabelCase{"Grade3", "Rheindamm", 33, 3510, true,
                  "Rheindamm (Feinschotter-, Sand- oder Erdweg)"},
        LabelCase{"Grade4", "Rheindamm", 33, 4510, true,
                  "Rheindamm (Unbefestigter Weg - Pflanzenwuchs in Spurmitte)"},
        LabelCase{"Grade5", "Rheindamm", 33, 5510, true,
                  "Rheindamm (Unbefestigter Weg - schwer erkennbar)"},
        LabelCase{"UnnamedTrack", "", 33, 3510, true, " (Feinschotter-, Sand- oder Erdweg)"},
        LabelCase{"GermanItemOfTrack", "Rhine dam||Rheindamm", 33, 2510, true,
                  "Rheindamm (Befestigter Weg - Schotter) "},
        LabelCase{"TrackInEnglish", "Rheindamm", 33, 2510, false, "Rheindamm"},
        LabelCase{"RoadHasNoSurface", "Landstrasse|28|", 41, 2510, true, "Landstrasse"},
        LabelCase{"NumberOnlyIsNoName", "|A13|", 48, 510, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ortavis::map
