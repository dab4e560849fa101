#include "map/osm_import.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <osmium/builder/attr.hpp>
#include <osmium/memory/buffer.hpp>

#include "base/ini_file.h"
#include "map/osm_mapping.h"
#include "map/osm_store.h"
#include "platform/sqlite_db.h"
#include "support/temp_dir.h"

namespace ortavis::map {
namespace {

std::string sourcesOsm(const char* file) {
    return std::string(OSM_EXTRACTS_DIR) + "/" + file;
}

// --- Tag mapping --------------------------------------------------------------------------------

struct LineCase {
    std::string name;
    std::vector<std::pair<const char*, const char*>> tags;
    std::string typId;
    int streetTyp;
    std::string nameList;
};
class LineMapping : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineMapping, TagsGiveTypeCodeStreetTypAndNames) {
    using namespace osmium::builder::attr;
    osmium::memory::Buffer buffer{1024, osmium::memory::Buffer::auto_grow::yes};
    const auto& c = GetParam();
    const auto pos = osmium::builder::add_tag_list(buffer, _tags(c.tags));
    const auto& tags = buffer.get<osmium::TagList>(pos);
    const auto style = lineStyle(tags);
    if (c.typId.empty()) {
        EXPECT_FALSE(style);
        return;
    }
    ASSERT_TRUE(style);
    EXPECT_EQ(style->typId, c.typId);
    EXPECT_EQ(style->streetTyp, c.streetTyp);
    EXPECT_EQ(style->name, c.nameList);
}

INSTANTIATE_TEST_SUITE_P(
    Osm, LineMapping,
    ::testing::Values(
        LineCase{"MotorwayOneWayWithNumberAsItem2",
                 {{"highway", "motorway"}, {"ref", "A 13"}, {"name", "Rheintalautobahn"}},
                 "48113",
                 510,
                 "Rheintalautobahn|A 13|"},
        LineCase{"BRoadIs46", {{"highway", "primary"}, {"ref", "B 191"}}, "46010", 510, "|B 191|"},
        LineCase{"PrimaryWithoutBNumber",
                 {{"highway", "primary"}, {"name", "Landstrasse"}, {"maxspeed", "80"}},
                 "45080",
                 510,
                 "Landstrasse"},
        LineCase{"GermanNameIsItem3",
                 {{"highway", "residential"}, {"name", "Via Roma"}, {"name:de", "Romstrasse"}},
                 "38050",
                 510,
                 "Via Roma||Romstrasse"},
        LineCase{"TrackGrade3", {{"highway", "track"}, {"tracktype", "grade3"}}, "33020", 3510, ""},
        LineCase{"BackwardOneWay", {{"highway", "service"}, {"oneway", "-1"}}, "35220", 510, ""},
        LineCase{"BridgeLayerLanes",
                 {{"highway", "secondary"}, {"bridge", "yes"}, {"layer", "1"}, {"lanes", "2"}},
                 "44080",
                 621,
                 ""},
        LineCase{"TunnelOneWayIsLightGrey",
                 {{"highway", "tertiary"}, {"tunnel", "yes"}, {"oneway", "yes"}},
                 "43470",
                 412,
                 ""},
        LineCase{
            "PrivateIsBlueGrey", {{"highway", "service"}, {"access", "private"}}, "35620", 510, ""},
        LineCase{"MilesPerHour", {{"highway", "trunk"}, {"maxspeed", "50 mph"}}, "47080", 510, ""},
        LineCase{
            "SpeedAbove100IsTens", {{"highway", "trunk"}, {"maxspeed", "120"}}, "47012", 510, ""},
        LineCase{"RailwayIs49", {{"railway", "rail"}}, "49000", 510, ""},
        LineCase{"RiverIsWater", {{"waterway", "river"}, {"name", "Rhein"}}, "52000", 510, "Rhein"},
        LineCase{"BuildingIsNoLine", {{"building", "yes"}}, "", 0, ""}),
    [](const auto& info) { return info.param.name; });

// --- Point codec --------------------------------------------------------------------------------

TEST(OsmStorePoints, DeltaVarintsRoundTripAndDamageGivesNothing) {
    const std::vector<PointE5> points = {
        {950818, 4714073}, {950819, 4714070}, {-17999999, -8999999}, {18000000, 9000000}, {0, 0}};
    const auto bytes = encodePoints(points);
    EXPECT_EQ(decodePoints(bytes), points);
    // Neighbouring points cost two bytes each.
    EXPECT_EQ(encodePoints(std::vector<PointE5>{{5, 5}, {6, 4}}).size(), 4u);
    auto cut = bytes;
    cut.back() |= 0x80; // a varint that runs past the end
    EXPECT_TRUE(decodePoints(cut).empty());
}

TEST(OsmStorePoints, RingsEndWhereTheirFirstPointRepeats) {
    const std::vector<PointE5> points = {{0, 0},   {10, 0},  {10, 10}, {0, 0}, // outer
                                         {2, 2},   {3, 2},   {3, 3},   {2, 2}, // hole
                                         {20, 20}, {21, 20}, {21, 21}, {20, 20}};
    const auto rings = splitRings(points);
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_EQ(rings[0].size(), 4u);
    EXPECT_EQ(rings[1].front(), (PointE5{2, 2}));
    EXPECT_EQ(rings[2].back(), (PointE5{20, 20}));
}

// --- Import of the real extract
// -------------------------------------------------------------------

class OsmImportLiechtenstein : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new test::TempDir();
        ImportRequest r;
        r.inputFile = sourcesOsm("liechtenstein.osm.pbf");
        r.mapsDir = s_dir->path() + "/Maps/OSM";
        s_result = new ImportResult(importOsm(r));
    }
    static void TearDownTestSuite() {
        delete s_result;
        delete s_dir;
    }
    static StoredWay wayById(std::int64_t wayId) {
        OsmStoreReader reader;
        EXPECT_TRUE(reader.open(s_result->storeFile));
        StoredWay found;
        reader.ways({-18000000, -9000000, 18000000, 9000000}, 15, [&](StoredWay&& w) {
            if (w.wayId == wayId) found = std::move(w);
        });
        return found;
    }
    static std::vector<StoredWay> waysAt(double lon, double lat, int maxLevel = 15) {
        OsmStoreReader reader;
        EXPECT_TRUE(reader.open(s_result->storeFile));
        const auto x = std::llround(lon * 1e5), y = std::llround(lat * 1e5);
        std::vector<StoredWay> ways;
        reader.ways({x, y, x, y}, maxLevel, [&](StoredWay&& w) { ways.push_back(std::move(w)); });
        return ways;
    }
    static test::TempDir* s_dir;
    static ImportResult* s_result;
};
test::TempDir* OsmImportLiechtenstein::s_dir = nullptr;
ImportResult* OsmImportLiechtenstein::s_result = nullptr;

TEST_F(OsmImportLiechtenstein, InstallsDatAndStoreUnderTheMapName) {
    ASSERT_TRUE(s_result->ok) << s_result->error;
    EXPECT_EQ(s_result->name, "liechtenstein");
    EXPECT_GT(s_result->ways, 10000);
    EXPECT_GT(s_result->places, 10);
    std::ifstream in(s_result->datFile);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const core::IniFile dat(text);
    EXPECT_EQ(dat.value("OSMMap", "Name"), "liechtenstein");
    EXPECT_EQ(dat.value("OSMMap", "Import"), "Setup");
    EXPECT_EQ(dat.value("OSMMap", "Store"), "liechtenstein.store");
    EXPECT_TRUE(std::regex_match(dat.value("OSMMap", "Date").value_or(""),
                                 std::regex(R"(\d\d\.\d\d\.\d{4})")));
    EXPECT_TRUE(
        std::regex_match(dat.value("OSMMap", "Version").value_or(""), std::regex(R"(\d{6})")));
    EXPECT_FALSE(std::filesystem::exists(s_result->storeFile + ".tmp"));
}

TEST_F(OsmImportLiechtenstein, RiverbankRelationKeepsItsIslandsAsHoles) {
    const StoredWay bank = wayById(3999171LL * 4 + 2);
    ASSERT_FALSE(bank.points.empty());
    EXPECT_TRUE(bank.area);
    EXPECT_EQ(bank.typId.substr(0, 2), "61");
    const auto rings = splitRings(bank.points);
    ASSERT_EQ(rings.size(), 5u); // the bank and four islands
    for (const auto& ring : rings) EXPECT_EQ(ring.front(), ring.back());
}

TEST_F(OsmImportLiechtenstein, RhineAndItsBankAreFoundAtThePointAsWholeWays) {
    const auto ways = waysAt(9.50818, 47.14073);
    bool river = false, bank = false;
    for (const StoredWay& w : ways) {
        if (w.typId.substr(0, 2) == "52" && w.name == "Rhein") {
            river = true;
            // Whole ways: the river runs far beyond the queried point.
            const BoxE5 b = w.box();
            EXPECT_GT(b.north - b.south, 1000);
        }
        if (w.typId.substr(0, 2) == "61") bank = true;
    }
    EXPECT_TRUE(river);
    EXPECT_TRUE(bank);
}

TEST_F(OsmImportLiechtenstein, LevelLimitLeavesOutMinorWays) {
    const auto all = waysAt(9.5155, 47.1448);
    const auto coarse = waysAt(9.5155, 47.1448, 5);
    EXPECT_LT(coarse.size(), all.size());
    for (const StoredWay& w : coarse) EXPECT_LE(w.level, 5);
}

// Node locations kept in a scratch file (bounded memory, for large extracts) give the same
// store as node locations in memory, row for row, on the real extracts.
class OsmImportNodeLocations : public ::testing::TestWithParam<const char*> {};

TEST_P(OsmImportNodeLocations, FileAndMemoryGiveTheSameStoreRowForRow) {
    test::TempDir dir;
    std::vector<ImportResult> results;
    for (const NodeLocations where : {NodeLocations::Memory, NodeLocations::File}) {
        ImportRequest r;
        r.inputFile = sourcesOsm(GetParam());
        r.mapsDir = dir.file(where == NodeLocations::File ? "file" : "memory");
        r.nodeLocations = where;
        results.push_back(importOsm(r));
        ASSERT_TRUE(results.back().ok) << results.back().error;
        // Nothing of the scratch files is left beside the map.
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(r.mapsDir))
            files.insert(entry.path().filename().string());
        const std::string name = results.back().name;
        EXPECT_EQ(files, (std::set<std::string>{name + ".dat", name + ".store"}));
    }
    EXPECT_EQ(results[0].ways, results[1].ways);
    EXPECT_GT(results[0].ways, 1000);
    auto rows = [](const std::string& store, const std::string& table) {
        platform::SqliteDb db;
        EXPECT_TRUE(db.open(store, platform::SqliteDb::Mode::ReadOnly));
        platform::SqliteStatement q = db.prepare("SELECT * FROM " + table + " ORDER BY 1");
        std::vector<std::string> out;
        while (q.step()) {
            std::string row;
            for (int c = 0; c < 10; ++c) row += q.columnText(c) + "\x1f";
            out.push_back(row);
        }
        EXPECT_FALSE(q.failed()) << table;
        return out;
    };
    for (const char* table : {"ways", "way_box", "places", "place_box", "pois", "poi_box"}) {
        const auto memory = rows(results[0].storeFile, table);
        const auto file = rows(results[1].storeFile, table);
        EXPECT_EQ(memory.size(), file.size()) << table;
        EXPECT_TRUE(memory == file) << table;
    }
}

INSTANTIATE_TEST_SUITE_P(Osm, OsmImportNodeLocations,
                         ::testing::Values("liechtenstein.osm.pbf", "monaco.osm.pbf"),
                         [](const auto& info) { return mapNameOf(info.param); });

TEST(OsmImport, MissingFileAndBadNameFailWithoutLeavingFiles) {
    test::TempDir dir;
    ImportRequest r;
    r.inputFile = dir.path() + "/none.osm.pbf";
    r.mapsDir = dir.path() + "/Maps/OSM";
    const ImportResult missing = importOsm(r);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.empty());
    EXPECT_FALSE(std::filesystem::exists(missing.storeFile));
    EXPECT_FALSE(std::filesystem::exists(missing.storeFile + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(missing.datFile));
    r.inputFile = sourcesOsm("monaco.osm.pbf");
    r.name = "../evil";
    EXPECT_FALSE(importOsm(r).ok);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/Maps/evil.store"));
}

TEST(OsmImport, MapNameIsTheFileNameWithoutItsExtension) {
    EXPECT_EQ(mapNameOf("/x/liechtenstein.osm.pbf"), "liechtenstein");
    EXPECT_EQ(mapNameOf("monaco.osm"), "monaco");
    EXPECT_EQ(mapNameOf("a.b.pbf"), "a.b");
}

} // namespace
} // namespace ortavis::map
