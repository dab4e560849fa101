/*
 * Tests the OSM import against tag cases, a point codec, the project's real extracts and odd or
 * broken inputs, and reads back what each import leaves on disk. Each import test builds an
 * ImportRequest with an input file and a maps folder, calls importOsm, and then checks the
 * ImportResult, the files in that folder, and the store's ways as OsmStoreReader returns them. The
 * Liechtenstein import runs once per suite and is shared by all of its tests. The other import
 * tests each use a TempDir of their own, so nothing on disk carries over between cases.
 */
#include "map/osm_import.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <osmium/builder/attr.hpp>
#include <osmium/memory/buffer.hpp>

#include "base/ini_file.h"
#include "map/osm_cache.h"
#include "map/osm_mapping.h"
#include "map/osm_store.h"
#include "platform/sqlite_db.h"
#include "support/temp_dir.h"

namespace ortavis::map {
namespace {

// Path of a project extract by file name, e.g. "monaco.osm.pbf" under OSM_EXTRACTS_DIR.
std::string sourcesOsm(const char* file) {
    return std::string(OSM_EXTRACTS_DIR) + "/" + file;
}

// --- Tag mapping --------------------------------------------------------------------------------

struct LineCase {
    // Test name, taken from the instantiation's name generator below.
    std::string name;
    std::vector<std::pair<const char*, const char*>> tags;
    std::string typId;
    int streetTyp;
    // Expected name list, items joined by '|': the cases show the name first, the number ("ref")
    // second and the German name third, with trailing empty items dropped, e.g. "Landstrasse"
    // alone but "|B 191|" for a number only.
    std::string nameList;
};
// Each LineCase is run as its own test.
class LineMapping : public ::testing::TestWithParam<LineCase> {};

// Builds a real osmium TagList from the case's pairs, then checks the style lineStyle derives from
// it.
TEST_P(LineMapping, TagsGiveTypeCodeStreetTypAndNames) {
    using namespace osmium::builder::attr;
    // The buffer grows as needed, so a case with many tags cannot overflow the 1024 initial bytes.
    osmium::memory::Buffer buffer{1024, osmium::memory::Buffer::auto_grow::yes};
    const auto& c = GetParam();
    const auto pos = osmium::builder::add_tag_list(buffer, _tags(c.tags));
    const auto& tags = buffer.get<osmium::TagList>(pos);
    const auto style = lineStyle(tags);
    // An empty typId marks tags that must give no line style at all, as for a building.
    if (c.typId.empty()) {
        EXPECT_FALSE(style);
        return;
    }
    ASSERT_TRUE(style);
    EXPECT_EQ(style->typId, c.typId);
    EXPECT_EQ(style->streetTyp, c.streetTyp);
    EXPECT_EQ(style->name, c.nameList);
}

// The lambda makes each case's name the test name, e.g. LineMapping/Osm.BRoadIs46 style suffixes
// in the report.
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
        LineCase{"Speed10HasNoCodeOfItsOwnAndIs9",
                 {{"highway", "residential"}, {"maxspeed", "10"}},
                 "38009",
                 510,
                 ""},
        LineCase{"CyclewayAt15IsNotReadAs150", {{"highway", "cycleway"}}, "31020", 510, ""},
        LineCase{"RailwayIs49", {{"railway", "rail"}}, "49000", 510, ""},
        LineCase{"RiverIsWater", {{"waterway", "river"}, {"name", "Rhein"}}, "52000", 510, "Rhein"},
        LineCase{"BuildingIsNoLine", {{"building", "yes"}}, "", 0, ""}),
    [](const auto& info) { return info.param.name; });

// --- Point codec --------------------------------------------------------------------------------

TEST(OsmStorePoints, DeltaVarintsRoundTripAndDamageGivesNothing) {
    // Covers small neighbouring steps and the extreme E5 coordinates, ±180 and ±90 degrees scaled
    // by 1e5.
    const std::vector<PointE5> points = {
        {950818, 4714073}, {950819, 4714070}, {-17999999, -8999999}, {18000000, 9000000}, {0, 0}};
    const auto bytes = encodePoints(points);
    EXPECT_EQ(decodePoints(bytes), points);
    // Neighbouring points cost two bytes each.
    EXPECT_EQ(encodePoints(std::vector<PointE5>{{5, 5}, {6, 4}}).size(), 4u);
    auto cut = bytes;
    // Setting the high bit on the last byte marks that varint as continuing past the end; the
    // whole decode must then return nothing, not a partial list.
    cut.back() |= 0x80; // a varint that runs past the end
    EXPECT_TRUE(decodePoints(cut).empty());
}

// splitRings cuts one flat list into rings, each ending where its own first point comes back; here
// twelve points give rings of four, four and four.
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
    // Imports the extract once for the whole suite; the folder and result live on the heap until
    // TearDownTestSuite so every test reads the same store.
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
    // Scans every way in the world box up to level 15 and keeps the one with this id; an empty
    // StoredWay comes back if none matches.
    static StoredWay wayById(std::int64_t wayId) {
        OsmStoreReader reader;
        EXPECT_TRUE(reader.open(s_result->storeFile));
        StoredWay found;
        // The box covers the whole world in E5 units, so no way is left out by position.
        reader.ways({-18000000, -9000000, 18000000, 9000000}, 15, [&](StoredWay&& w) {
            if (w.wayId == wayId) found = std::move(w);
        });
        return found;
    }
    // Returns the ways whose stored extent meets a single point, limited to ways of at most
    // maxLevel.
    static std::vector<StoredWay> waysAt(double lon, double lat, int maxLevel = 15) {
        OsmStoreReader reader;
        EXPECT_TRUE(reader.open(s_result->storeFile));
        // Degrees become E5 integers, e.g. 9.50818 gives 950818, matching how points are stored.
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

// The result must report the map name from the file name and more than 10000 ways and 10 places,
// and the INI-style dat file must name the map and its store.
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
    // No store.tmp may stay beside a finished store.
    EXPECT_FALSE(std::filesystem::exists(s_result->storeFile + ".tmp"));
}

TEST_F(OsmImportLiechtenstein, RiverbankRelationKeepsItsIslandsAsHoles) {
    // Stored way ids here are an OSM id times four plus an offset; this relation case uses offset
    // 2, as does the multipolygon case further down.
    const StoredWay bank = wayById(3999171LL * 4 + 2);
    ASSERT_FALSE(bank.points.empty());
    EXPECT_TRUE(bank.area);
    EXPECT_EQ(bank.typId.substr(0, 2), "61");
    const auto rings = splitRings(bank.points);
    ASSERT_EQ(rings.size(), 5u); // the bank and four islands
    // Every ring, the bank's and each island's, must be closed.
    for (const auto& ring : rings) EXPECT_EQ(ring.front(), ring.back());
}

// A point query must return the river and the bank as stored ways, not pieces clipped to the query
// box.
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

// At the same point, a level limit of 5 must return fewer ways, and only ways at level 5 or below.
TEST_F(OsmImportLiechtenstein, LevelLimitLeavesOutMinorWays) {
    const auto all = waysAt(9.5155, 47.1448);
    const auto coarse = waysAt(9.5155, 47.1448, 5);
    EXPECT_LT(coarse.size(), all.size());
    for (const StoredWay& w : coarse) EXPECT_LE(w.level, 5);
}

// Node locations kept in a scratch file (bounded memory, for large extracts) give the same
// store as node locations in memory, row for row, on the real extracts.
class OsmImportNodeLocations : public ::testing::TestWithParam<const char*> {};

// Imports one extract twice into separate subfolders, once per node-location mode, then compares
// the two stores table by table.
TEST_P(OsmImportNodeLocations, FileAndMemoryGiveTheSameStoreRowForRow) {
    test::TempDir dir;
    std::vector<ImportResult> results;
    // Memory comes first, so results[0] is the memory store and results[1] the file store below.
    for (const NodeLocations where : {NodeLocations::Memory, NodeLocations::File}) {
        ImportRequest r;
        r.inputFile = sourcesOsm(GetParam());
        r.mapsDir = dir.file(where == NodeLocations::File ? "file" : "memory");
        r.nodeLocations = where;
        results.push_back(importOsm(r));
        // ASSERT leaves the test on failure, so results[1] is only read once both imports
        // succeeded.
        ASSERT_TRUE(results.back().ok) << results.back().error;
        // Nothing of the scratch files is left beside the map.
        std::set<std::string> files;
        // The maps folder must hold exactly the name's .dat and .store files.
        for (const auto& entry : std::filesystem::directory_iterator(r.mapsDir))
            files.insert(entry.path().filename().string());
        const std::string name = results.back().name;
        EXPECT_EQ(files, (std::set<std::string>{name + ".dat", name + ".store"}));
    }
    EXPECT_EQ(results[0].ways, results[1].ways);
    EXPECT_GT(results[0].ways, 1000);
    // Reads a table as text rows ordered by its first column, each row the first ten columns
    // joined by the 0x1f separator, so two stores can be compared row for row.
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
    // Both the data tables and their _box companions must match.
    for (const char* table : {"ways", "way_box", "places", "place_box", "pois", "poi_box"}) {
        const auto memory = rows(results[0].storeFile, table);
        const auto file = rows(results[1].storeFile, table);
        EXPECT_EQ(memory.size(), file.size()) << table;
        EXPECT_TRUE(memory == file) << table;
    }
}

// Test names come from mapNameOf, e.g. "liechtenstein" and "monaco".
INSTANTIATE_TEST_SUITE_P(Osm, OsmImportNodeLocations,
                         ::testing::Values("liechtenstein.osm.pbf", "monaco.osm.pbf"),
                         [](const auto& info) { return mapNameOf(info.param); });

// A missing input must fail with an error text and leave no store, store.tmp or dat file.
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
    // A name that climbs out of the maps folder must be refused before anything is written one
    // level up.
    r.name = "../evil";
    EXPECT_FALSE(importOsm(r).ok);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/Maps/evil.store"));
}

// A disk that fills while the store is written, at three stages: the schema, the rows, and the
// box indexes packed at the end (the store's rows are about two thirds of its pages). The import
// fails with SQLite's own words, leaves nothing of its own behind and keeps the map installed
// before under that name as it was.
struct FullDiskCase {
    // Test name shown in the report.
    std::string name;
    double share; // of the pages of the whole store; 0: two pages
};
class OsmImportFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// First installs the map, then repeats the import with the store capped to a number of pages and
// checks the first install survives.
TEST_P(OsmImportFullDisk, FailsAndKeepsTheMapInstalledBefore) {
    test::TempDir dir;
    ImportRequest r;
    r.inputFile = sourcesOsm("liechtenstein.osm.pbf");
    r.mapsDir = dir.file("Maps/OSM");
    auto files = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(r.mapsDir))
            names.insert(entry.path().filename().string());
        return names;
    };
    const ImportResult before = importOsm(r);
    ASSERT_TRUE(before.ok) << before.error;
    const std::string store = test::readFile(before.storeFile);
    const std::string dat = test::readFile(before.datFile);
    // Counts 4096-byte pages of the installed store.
    const auto pages = static_cast<std::int64_t>(store.size() / 4096);
    // E.g. a store of 1000 pages with share 0.3 gives a cap of 300 pages; share 0 gives 2 pages,
    // which fails while the schema is made.
    r.storeMaxPages =
        GetParam().share > 0 ? static_cast<std::int64_t>(pages * GetParam().share) : 2;

    // The capped import must fail with an error containing "full".
    const ImportResult full = importOsm(r);
    EXPECT_FALSE(full.ok);
    EXPECT_NE(full.error.find("full"), std::string::npos) << full.error;
    // The names in the folder, and the bytes of the store and dat file, must be those of the first
    // install.
    EXPECT_EQ(files(), (std::set<std::string>{"liechtenstein.dat", "liechtenstein.store"}));
    EXPECT_TRUE(test::readFile(before.storeFile) == store);
    EXPECT_EQ(test::readFile(before.datFile), dat);

    // Nothing installed before: nothing is left at all.
    std::filesystem::remove(before.storeFile);
    std::filesystem::remove(before.datFile);
    EXPECT_FALSE(importOsm(r).ok);
    EXPECT_TRUE(files().empty());
}

// The shares 0, 0.3 and 0.97 hit the three stages named in the comment above the case struct.
INSTANTIATE_TEST_SUITE_P(Osm, OsmImportFullDisk,
                         ::testing::Values(FullDiskCase{"WhileTheSchemaIsMade", 0},
                                           FullDiskCase{"WhileTheWaysAreWritten", 0.3},
                                           FullDiskCase{"WhileTheBoxIndexesArePacked", 0.97}),
                         [](const auto& info) { return info.param.name; });

// Extracts as a new user's may come (tests/map/data/osm): what can be read is installed, what
// cannot be is refused with a reason, and nothing crashes or stays behind.
struct OddInputCase {
    std::string name;
    std::string file;         // under tests/map/data/osm, or "extract:" and a project extract
    std::size_t truncate = 0; // keep only so many bytes of it (a broken download); 0: all
    std::set<std::int64_t> wayIds{}; // what is installed; empty: the file is refused
    std::int64_t places = 0;
    std::vector<std::pair<std::int64_t, std::vector<PointE5>>> points{};
    std::vector<std::string> error{}; // what the refusal says
};
class OsmImportOddInput : public ::testing::TestWithParam<OddInputCase> {};

// Builds the input path, optionally truncates a copy, imports it, and then either checks the
// refusal and an empty maps folder, or checks the installed ways, their points and a cache built
// from them.
TEST_P(OsmImportOddInput, InstallsWhatCanBeReadOrRefusesWithAReason) {
    const OddInputCase& c = GetParam();
    test::TempDir dir;
    const std::string extract = "extract:";
    // A file starting with "extract:" names a project extract; any other file lies under
    // TEST_DATA_DIR/osm.
    std::string input = c.file.starts_with(extract)
                            ? sourcesOsm(c.file.substr(extract.size()).c_str())
                            : std::string(TEST_DATA_DIR) + "/osm/" + c.file;
    // The truncated copy keeps the input's file name inside the temp folder, so the import sees
    // the same extension.
    if (c.truncate > 0) {
        const std::string copy = dir.file(std::filesystem::path(input).filename().string());
        dir.write(std::filesystem::path(copy).filename().string(),
                  test::readFile(input).substr(0, c.truncate));
        input = copy;
    }
    ImportRequest r;
    r.inputFile = input;
    r.mapsDir = dir.file("Maps/OSM");
    const ImportResult result = importOsm(r);
    std::set<std::string> files;
    std::error_code ec; // a refused file may leave no maps folder at all
    for (const auto& entry : std::filesystem::directory_iterator(r.mapsDir, ec))
        files.insert(entry.path().filename().string());

    // An empty wayIds set means the file must be refused, with every listed phrase in the error
    // text.
    if (c.wayIds.empty()) {
        EXPECT_FALSE(result.ok);
        for (const std::string& words : c.error)
            EXPECT_NE(result.error.find(words), std::string::npos) << result.error;
        EXPECT_TRUE(files.empty()) << *files.begin();
        return;
    }
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(files, (std::set<std::string>{result.name + ".dat", result.name + ".store"}));
    EXPECT_EQ(result.places, c.places);
    OsmStoreReader reader;
    ASSERT_TRUE(reader.open(result.storeFile));
    std::map<std::int64_t, std::vector<PointE5>> stored;
    const BoxE5 world{-18000000, -9000000, 18000000, 9000000};
    // Collects each stored way's points by id, over the whole world up to level 15.
    EXPECT_TRUE(reader.ways(world, 15, [&](StoredWay&& w) { stored[w.wayId] = w.points; }));
    std::set<std::int64_t> ids;
    for (const auto& [id, points] : stored) ids.insert(id);
    EXPECT_EQ(ids, c.wayIds);
    for (const auto& [id, points] : c.points) EXPECT_EQ(stored[id], points) << "way " << id;
    // The installed map feeds a cache of the whole world.
    const CacheBuild cache = buildOsmCache({result.storeFile}, dir.file("cache.tmp"), world, 15);
    EXPECT_TRUE(cache.ok) << cache.error;
    EXPECT_EQ(cache.ways, static_cast<std::int64_t>(c.wayIds.size()));
}

// Each case names its input file, an optional truncation length, the ways and places expected, and
// for refused files the words the error must contain.
INSTANTIATE_TEST_SUITE_P(
    Osm, OsmImportOddInput,
    ::testing::Values(
        // Way 10 keeps its two nodes that are there; way 11 keeps one (no line), way 12 none.
        OddInputCase{"WayWithMissingNodesKeepsThoseThatAreThere",
                     "way-missing-nodes.osm",
                     0,
                     {10 * 4},
                     0,
                     {{10 * 4, {{952000, 4714000}, {952100, 4714100}}}}},
        // The lake misses an outer way; the wood beside it is complete.
        OddInputCase{"MultipolygonWithMissingMembersIsLeftOut",
                     "relation-missing-members.osm",
                     0,
                     {31 * 4 + 2}},
        // The lake's ring and the wood's way stay open; the meadow closes.
        OddInputCase{"UnclosedRingsAreLeftOut", "unclosed-ring.osm", 0, {23 * 4 + 1}},
        OddInputCase{"WaysOfOneNodeAreLeftOut", "one-node-ways.osm", 0, {14 * 4}},
        // The node beyond the pole has no location; the rest lie on the edges as they are.
        OddInputCase{
            "EdgesOfTheWorldStayWhereTheyAre",
            "world-edges.osm",
            0,
            {10 * 4, 11 * 4},
            1,
            {{10 * 4, {{17999990, 8500000}, {18000000, 8500000}}},
             {11 * 4, {{-18000000, -8500000}, {-17999990, -8500000}, {-18000000, -8499990}}}}},
        OddInputCase{"EmptyFile", "empty.osm", 0, {}, 0, {}, {"is empty"}},
        OddInputCase{"NoObjects", "no-objects.osm", 0, {}, 0, {}, {"holds no ways"}},
        OddInputCase{"WebPageIsNoOsm",
                     "not-osm.osm",
                     0,
                     {},
                     0,
                     {},
                     {"cannot read", "as OpenStreetMap data", "Unknown top-level element: html"}},
        OddInputCase{"TableIsNoPbf", "not-osm.osm.pbf", 0, {}, 0, {}, {"cannot read", "PBF"}},
        OddInputCase{"TruncatedPbf", "extract:monaco.osm.pbf", 300000, {}, 0, {}, {"cannot read"}},
        OddInputCase{"TruncatedXml", "way-missing-nodes.osm", 500, {}, 0, {}, {"XML parsing"}}),
    [](const auto& info) { return info.param.name; });

// Only the last known extension comes off: ".osm.pbf", ".osm" or ".pbf", so "a.b.pbf" keeps its
// inner dot as "a.b".
TEST(OsmImport, MapNameIsTheFileNameWithoutItsExtension) {
    EXPECT_EQ(mapNameOf("/x/liechtenstein.osm.pbf"), "liechtenstein");
    EXPECT_EQ(mapNameOf("monaco.osm"), "monaco");
    EXPECT_EQ(mapNameOf("a.b.pbf"), "a.b");
}

} // namespace
} // namespace ortavis::map
