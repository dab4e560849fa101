// The map store's writer packs its box indexes itself (SQLite's R-tree tables written node by
// node): the packed index must be one that SQLite accepts as its own and that answers every box
// query as an index filled by SQLite's inserts does.

#include "map/osm_store.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "map/external_sort.h"
#include "platform/sqlite_db.h"
#include "support/temp_dir.h"

namespace ortavis::map {
namespace {

using platform::SqliteDb;
using platform::SqliteStatement;

// --- Sorting through a scratch file
// ---------------------------------------------------------------

struct Keyed {
    // Keys are drawn from 0 to 99 so that many records share one; seq is the record's place in the
    // input and shows whether equal keys kept their order.
    int key;
    int seq;
};
// Compares keys alone: records with one key are equal to the sorter, so only an order-keeping
// merge gives them back by seq.
struct ByKey {
    bool operator()(const Keyed& a, const Keyed& b) const { return a.key < b.key; }
};

// Each case sets a record count against the batch handed to the sorter: 0, 15 and 16 records under
// a batch of 16, and 5000, which fills 312 batches and leaves 8.
struct SortCase {
    const char* name;
    std::size_t records;
    std::size_t batch;
};
class ExternalSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(ExternalSort, MergedRunsComeOutInOrderAndEqualKeysKeepTheirOrder) {
    test::TempDir dir;
    detail::ExternalSorter<Keyed, ByKey> sorter(dir.path(), GetParam().batch);
    std::mt19937 random(7);
    std::vector<Keyed> expected;
    for (std::size_t i = 0; i < GetParam().records; ++i) {
        const Keyed k{static_cast<int>(random() % 100), static_cast<int>(i)};
        expected.push_back(k);
        sorter.add(k);
    }
    // The reference order is keys ascending, with equal keys in the order they were added; both
    // fields are compared below, so the sorter must match it record for record.
    std::stable_sort(expected.begin(), expected.end(), ByKey{});
    std::vector<Keyed> got;
    // drain hands each record to the callback in sorted order and must report success even when no
    // record was added.
    EXPECT_TRUE(sorter.drain([&](const Keyed& k) { got.push_back(k); }));
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].key, expected[i].key) << i;
        EXPECT_EQ(got[i].seq, expected[i].seq) << i;
    }
    // The scratch file has no name: nothing is left in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Osm, ExternalSort,
                         ::testing::Values(SortCase{"Empty", 0, 16},
                                           SortCase{"OneBatchInMemory", 15, 16},
                                           SortCase{"ExactlyOneRun", 16, 16},
                                           SortCase{"ManyRunsMerged", 5000, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Packed box indexes
// ---------------------------------------------------------------------------

// Ways of random shape and size scattered over a region, some of them across others.
std::vector<StoredWay> randomWays(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<StoredWay> ways;
    for (std::size_t i = 0; i < count; ++i) {
        StoredWay w;
        // Ids grow with i and never repeat: way i gets 1000 + 4i plus 0 to 2, so way 0 lies in
        // 1000 to 1002 and way 1 in 1004 to 1006.
        w.wayId = static_cast<std::int64_t>(i * 4 + random() % 3) + 1000;
        w.typId = "38050";
        w.level = 1 + static_cast<int>(random() % 15);
        PointE5 p{950000 + static_cast<std::int64_t>(random() % 60000),
                  4700000 + static_cast<std::int64_t>(random() % 40000)};
        const int points = 2 + static_cast<int>(random() % 6);
        // Every 50th way (i = 0, 50, 100, ...) takes steps of up to 20000, so its box spans many
        // of the small ways, whose steps stay under 300.
        const std::int64_t reach = (i % 50 == 0) ? 20000 : 300;
        for (int k = 0; k < points; ++k) {
            w.points.push_back(p);
            p.lonE5 += static_cast<std::int64_t>(random() % (2 * reach)) - reach;
            p.latE5 += static_cast<std::int64_t>(random() % (2 * reach)) - reach;
        }
        w.middle = w.points[w.points.size() / 2];
        ways.push_back(w);
    }
    return ways;
}

// A stored box meets b when it reaches b on both axes, edges touching included, so a box of size 0
// works as a point query; the set makes the result independent of row order.
std::set<std::int64_t> idsInBox(SqliteDb& db, const std::string& table, const BoxE5& b) {
    SqliteStatement q = db.prepare("SELECT id FROM " + table +
                                   " WHERE maxLon >= ?1 AND minLon <= ?2 AND maxLat >= ?3 AND "
                                   "minLat <= ?4");
    q.bind(1, b.west).bind(2, b.east).bind(3, b.south).bind(4, b.north);
    std::set<std::int64_t> ids;
    while (q.step()) ids.insert(q.columnInt(0));
    return ids;
}

struct PackCase {
    const char* name;
    std::size_t ways;
    bool writeOneTwice;
};
class OsmStorePacking : public ::testing::TestWithParam<PackCase> {};

TEST_P(OsmStorePacking, PackedIndexPassesSqliteCheckAndAnswersLikeInserts) {
    test::TempDir dir;
    const std::string file = dir.file("map.store");
    std::vector<StoredWay> ways = randomWays(GetParam().ways, 11);
    {
        OsmStoreWriter writer(file);
        ASSERT_TRUE(writer.open()) << writer.errorText();
        for (const StoredWay& w : ways) writer.addWay(w);
        if (GetParam().writeOneTwice) {
            // A broken extract that holds one way twice: the later way holds, with its box.
            StoredWay again = ways.front();
            // Moved 30000 east, the way's box leaves its old place, so an index that kept the
            // first box would answer the grid's queries unlike the reference.
            for (PointE5& p : again.points) p.lonE5 += 30000;
            writer.addWay(again);
            ways.front() = again;
        }
        for (int i = 0; i < 3; ++i)
            writer.addPlace({i + 1, "10", 5, "Ort", 100, {960000 + i * 1000, 4710000}});
        ASSERT_TRUE(writer.finish()) << writer.errorText();
    }
    SqliteDb db;
    ASSERT_TRUE(db.open(file, SqliteDb::Mode::ReadWrite));
    // rtreecheck is SQLite's own consistency check of an R-tree table; poi_box is checked as well,
    // although this test adds no POIs.
    for (const char* table : {"way_box", "place_box", "poi_box"})
        EXPECT_EQ(db.queryText(std::string("SELECT rtreecheck('") + table + "')"), "ok") << table;

    // The same boxes through SQLite's own inserts, in the order the ways came.
    ASSERT_TRUE(db.exec("CREATE VIRTUAL TABLE reference USING rtree_i32(id, minLon, maxLon, "
                        "minLat, maxLat)"));
    ASSERT_TRUE(db.begin());
    SqliteStatement add = db.prepare("INSERT OR REPLACE INTO reference VALUES(?,?,?,?,?)");
    for (const StoredWay& w : ways) {
        const BoxE5 b = w.box();
        add.bind(1, w.wayId).bind(2, b.west).bind(3, b.east).bind(4, b.south).bind(5, b.north);
        ASSERT_TRUE(add.run());
        add.reset();
    }
    ASSERT_TRUE(db.commit());
    // With a way written twice, the writer got one more addWay than ways.size(), yet both tables
    // hold one row per id.
    EXPECT_EQ(db.queryText("SELECT count(*) FROM way_box"), std::to_string(ways.size()));
    EXPECT_EQ(db.queryText("SELECT count(*) FROM ways"), std::to_string(ways.size()));
    int nonEmpty = 0;
    // 12 x-values times 12 y-values times 3 sizes make 432 query boxes, starting west and south of
    // the region the random ways start in.
    for (std::int64_t x = 940000; x < 1020000; x += 7000)
        for (std::int64_t y = 4690000; y < 4750000; y += 5000)
            for (const std::int64_t size : {0, 900, 12000}) {
                const BoxE5 box{x, y, x + size, y + size};
                const auto packed = idsInBox(db, "way_box", box);
                EXPECT_EQ(packed, idsInBox(db, "reference", box)) << x << " " << y << " " << size;
                nonEmpty += packed.empty() ? 0 : 1;
            }
    // Guards against the two indexes agreeing only because nearly every box was empty.
    EXPECT_GT(nonEmpty, 50);

    // Each way is found by its own box through the reader.
    OsmStoreReader reader;
    ASSERT_TRUE(reader.open(file));
    // The step ways.size() / 40, at least 1, samples about 40 ways: all 40 in the smallest case,
    // every 50th of 2000.
    for (std::size_t i = 0; i < ways.size(); i += std::max<std::size_t>(1, ways.size() / 40)) {
        bool found = false;
        // Each way in the box is passed to the callback; the sampled way must be among them with
        // its points unchanged.
        reader.ways(ways[i].box(), 15, [&](StoredWay&& w) {
            if (w.wayId == ways[i].wayId) {
                found = true;
                EXPECT_EQ(w.points, ways[i].points);
            }
        });
        EXPECT_TRUE(found) << ways[i].wayId;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Osm, OsmStorePacking,
    ::testing::Values(PackCase{"RootIsTheOnlyLeaf", 40, false}, PackCase{"TwoLevels", 2000, false},
                      PackCase{"ThreeLevels", 20000, false},
                      PackCase{"WayWrittenTwiceTakesSqliteInserts", 3000, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ortavis::map
