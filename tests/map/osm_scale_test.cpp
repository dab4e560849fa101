// A country's volume from a real extract's density: the extract copied 30 times side by side.
// A zoom-14 view of one copy must cost what the same view of the original costs: the same ways
// fetched into the cache, the same picture, and queries that the indexes answer. (The times
// themselves are measured by bench_map, not here.)

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "map/map_view.h"
#include "map/osm_cache.h"
#include "map/osm_import.h"
#include "map/osm_renderer.h"
#include "map/osm_store.h"
#include "platform/sqlite_db.h"
#include "replicate.h"
#include "support/temp_dir.h"

namespace ortavis::map {
namespace {

using platform::SqliteDb;

constexpr int kCopies = 30;
constexpr double kVaduzLon = 9.5215, kVaduzLat = 47.1410;

// One row of a cache's level tables, with the copy's shift taken off again.
using PointRow =
    std::tuple<int, std::string, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;

class OsmScale : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new test::TempDir();
        const std::string original = std::string(OSM_EXTRACTS_DIR) + "/liechtenstein.osm.pbf";
        s_layout = new tools::ReplicateResult(
            tools::replicateExtract(original, s_dir->file("copies.osm.pbf"), kCopies));
        ASSERT_TRUE(s_layout->ok) << s_layout->error;
        for (const auto& [input, folder, result] :
             {std::tuple{original, "one", &s_one},
              {s_dir->file("copies.osm.pbf"), "many", &s_many}}) {
            ImportRequest r;
            r.inputFile = input;
            r.mapsDir = s_dir->file(folder);
            *result = new ImportResult(importOsm(r));
            ASSERT_TRUE((*result)->ok) << (*result)->error;
        }
    }
    static void TearDownTestSuite() {
        delete s_one;
        delete s_many;
        delete s_layout;
        delete s_dir;
    }

    // The 1280 x 800 window at zoom level 14 centred on Vaduz in a copy.
    static MapView vaduzView(int copy) {
        const tools::CopyShift s = s_layout->shift(copy);
        MapView view;
        view.setWindowSize(1280, 800);
        view.setZoomFactor(zoomFactorForLevel(14));
        view.centreOn(kVaduzLon + s.lonE7 / 1e7, kVaduzLat + s.latE7 / 1e7);
        return view;
    }
    static BoxE5 cacheBoxOf(const MapView& view) {
        return cacheBox({14,
                         {view.northWest().lonE5, view.southEast().latE5, view.southEast().lonE5,
                          view.northWest().latE5}},
                        CacheMode::Fast, false);
    }
    // The original's Vaduz box moved exactly into the copy (cells are whole 1e-5 degrees).
    static BoxE5 shiftedBox(const BoxE5& b, int copy) {
        const tools::CopyShift s = s_layout->shift(copy);
        const std::int64_t dx = s.lonE7 / 100, dy = s.latE7 / 100;
        return {b.west + dx, b.south + dy, b.east + dx, b.north + dy};
    }
    static std::vector<PointRow> levelRows(const std::string& cache, int copy) {
        const tools::CopyShift s = s_layout->shift(copy);
        SqliteDb db;
        EXPECT_TRUE(db.open(cache, SqliteDb::Mode::ReadOnly));
        std::vector<PointRow> rows;
        for (int n = 1; n <= 15; ++n) {
            auto q = db.prepare("SELECT TYPID, WayID, POINTNR, Lon, Lat FROM Level_" +
                                std::to_string(n));
            while (q.step())
                rows.emplace_back(n, q.columnText(0), q.columnInt(1) - 4 * s.idOffset,
                                  q.columnInt(2), q.columnInt(3) - s.lonE7 / 100,
                                  q.columnInt(4) - s.latE7 / 100);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    static std::string plan(SqliteDb& db, const std::string& sql) {
        auto q = db.prepare("EXPLAIN QUERY PLAN " + sql);
        EXPECT_TRUE(q.valid()) << db.errorText();
        std::string text;
        while (q.step()) text += q.columnText(3) + "\n";
        return text;
    }

    static test::TempDir* s_dir;
    static tools::ReplicateResult* s_layout;
    static ImportResult* s_one;
    static ImportResult* s_many;
};
test::TempDir* OsmScale::s_dir = nullptr;
tools::ReplicateResult* OsmScale::s_layout = nullptr;
ImportResult* OsmScale::s_one = nullptr;
ImportResult* OsmScale::s_many = nullptr;

// ctest runs each test in a process of its own, which imports anew: one test makes the whole
// comparison, in four parts.
TEST_F(OsmScale, Zoom14ViewOfACopyCostsWhatTheOriginalCosts) {
    {
        SCOPED_TRACE("every copy holds the whole extract");
        EXPECT_GE(s_layout->columns * s_layout->rows, kCopies);
        EXPECT_GT(s_one->ways, 10000);
        EXPECT_EQ(s_many->ways, kCopies * s_one->ways);
        EXPECT_EQ(s_many->places, kCopies * s_one->places);
        EXPECT_EQ(s_many->pois, kCopies * s_one->pois);
    }

    // The cache of the view fetches the same ways, in the first copy (the original), one in the
    // middle, and the last, which lies in another row and column of the grid.
    const BoxE5 box = cacheBoxOf(vaduzView(0));
    const std::string oneCache = s_dir->file("one.tmp");
    const CacheBuild one = buildOsmCache({s_one->storeFile}, oneCache, box, 15);
    ASSERT_TRUE(one.ok) << one.error;
    EXPECT_GT(one.ways, 1000);
    const std::vector<PointRow> expected = levelRows(oneCache, 0);
    for (int copy : {0, kCopies / 2, kCopies - 1}) {
        SCOPED_TRACE("cache of copy " + std::to_string(copy));
        const std::string cache = s_dir->file("many.tmp");
        const CacheBuild many =
            buildOsmCache({s_many->storeFile}, cache, shiftedBox(box, copy), 15);
        ASSERT_TRUE(many.ok) << many.error;
        EXPECT_EQ(many.ways, one.ways);
        EXPECT_TRUE(levelRows(cache, copy) == expected);
        SqliteDb db, dbOne;
        ASSERT_TRUE(db.open(cache, SqliteDb::Mode::ReadOnly));
        ASSERT_TRUE(dbOne.open(oneCache, SqliteDb::Mode::ReadOnly));
        for (const char* table : {"Ways", "Nodes", "POIData"}) {
            const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
            auto a = db.prepare(sql), b = dbOne.prepare(sql);
            ASSERT_TRUE(a.step() && b.step());
            EXPECT_EQ(a.columnInt(0), b.columnInt(0)) << table;
        }
    }

    {
        SCOPED_TRACE("the store's queries use the R-tree");
        SqliteDb store;
        ASSERT_TRUE(store.open(s_many->storeFile, SqliteDb::Mode::ReadOnly));
        for (const char* sql : {kWaysInBoxSql, kPlacesInBoxSql, kPoisInBoxSql}) {
            const std::string p = plan(store, sql);
            // The R-tree finds the boxes; each row follows by its key, no table is read through.
            EXPECT_NE(p.find("VIRTUAL TABLE INDEX"), std::string::npos) << p;
            EXPECT_NE(p.find("USING INTEGER PRIMARY KEY"), std::string::npos) << p;
            EXPECT_EQ(p.find("SCAN w"), std::string::npos) << p;
            EXPECT_EQ(p.find("SCAN p"), std::string::npos) << p;
        }
        SqliteDb cache;
        ASSERT_TRUE(cache.open(s_dir->file("many.tmp"), SqliteDb::Mode::ReadOnly));
        // The drawing order comes from the index, not from sorting the ways per frame, and the
        // boxes of the ways outside the frame are read from the index alone.
        const std::string p = plan(cache, kWayShapesInBoxSql);
        EXPECT_NE(p.find("USING INDEX WayShapes_Order (Level=?)"), std::string::npos) << p;
        EXPECT_EQ(p.find("TEMP B-TREE"), std::string::npos) << p;
    }

    {
        // A copy in the original's row lies at the same latitude, so the window has the same
        // scale: the same ways and places are drawn, and the picture is the original's.
        SCOPED_TRACE("drawing a copy gives the original's picture");
        const int copy = s_layout->columns - 1;
        ASSERT_EQ(s_layout->shift(copy).latE7, 0);
        auto draw = [](const std::string& store, int at, OsmDrawResult& result) {
            const MapView view = vaduzView(at);
            const std::string cache = s_dir->file("draw.tmp");
            EXPECT_TRUE(buildOsmCache({store}, cache, cacheBoxOf(view), 15).ok);
            QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(230, 230, 230));
            result = ZeichneOSM(image, view, cache, {});
            return image;
        };
        OsmDrawResult drawnOne, drawnMany;
        const QImage a = draw(s_one->storeFile, 0, drawnOne);
        const QImage b = draw(s_many->storeFile, copy, drawnMany);
        EXPECT_TRUE(drawnOne.drawn);
        EXPECT_GT(drawnOne.ways, 1000);
        EXPECT_EQ(drawnMany.ways, drawnOne.ways);
        EXPECT_EQ(drawnMany.places, drawnOne.places);
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// The benchmark finds the copies of an extract made before from the layout alone.
TEST_F(OsmScale, LayoutWithoutWritingIsTheLayoutOfTheCopies) {
    const std::string original = std::string(OSM_EXTRACTS_DIR) + "/liechtenstein.osm.pbf";
    const tools::ReplicateResult layout = tools::replicateLayout(original, kCopies);
    ASSERT_TRUE(layout.ok) << layout.error;
    EXPECT_EQ(layout.objects, 0);
    for (int copy = 0; copy < kCopies; ++copy) {
        const tools::CopyShift a = layout.shift(copy), b = s_layout->shift(copy);
        EXPECT_EQ(std::tie(a.lonE7, a.latE7, a.idOffset), std::tie(b.lonE7, b.latE7, b.idOffset))
            << "copy " << copy;
    }
    EXPECT_FALSE(tools::replicateLayout(original, 0).ok);
}

struct RefusedCase {
    const char* name;
    const char* input; // in the extracts folder; empty: a file that does not exist
    int copies;
};
class OsmReplicateRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(OsmReplicateRefuses, WithAReasonAndWritesNothing) {
    const RefusedCase& c = GetParam();
    test::TempDir dir;
    const std::string input =
        *c.input ? std::string(OSM_EXTRACTS_DIR) + "/" + c.input : dir.file("none.osm.pbf");
    const tools::ReplicateResult r =
        tools::replicateExtract(input, dir.file("out.osm.pbf"), c.copies);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.osm.pbf")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OsmReplicateRefuses,
    ::testing::Values(RefusedCase{"NoCopies", "monaco.osm.pbf", 0},
                      RefusedCase{"MissingInput", "", 2},
                      // A thousand columns of Liechtenstein's cell reach around the earth.
                      RefusedCase{"MoreThanTheEarthHolds", "liechtenstein.osm.pbf", 1000000}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

} // namespace
} // namespace ortavis::map
