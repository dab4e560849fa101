/*
 * Checks a disk-backed store of node locations: every location set is found again by ID after
 * sort, IDs never set are reported missing, and a repeated ID keeps its later location. Separate
 * tests cover nodes set after lookups have already begun, and a folder that cannot hold the
 * scratch file, whose error is reported through ok and errorText.
 */
#include "map/node_location_file.h"

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <osmium/index/index.hpp>

#include "support/temp_dir.h"

namespace ortavis::map {
namespace {

// Each ID and version gives its own location, so a stale value from a repeated set would be
// noticed: ID 10 gives (70, -30) for version 0 and (71, -30) for version 1.
osmium::Location locationOf(std::uint64_t id, int version) {
    return osmium::Location(static_cast<std::int32_t>(id * 7 + version),
                            static_cast<std::int32_t>(-static_cast<std::int64_t>(id) * 3));
}

struct LocationCase {
    const char* name;
    bool shuffled;
    // With 64 blocks all 21 blocks of the main test fit in the cache; 2 or 3 force blocks to be
    // read again.
    std::size_t cacheBlocks;
};
class NodeLocationFileLookup : public ::testing::TestWithParam<LocationCase> {};

// Many blocks, sparse IDs, a cache of a few blocks (so blocks are read again and again); nodes
// given in order or shuffled with some given twice (the later location holds, as in memory).
TEST_P(NodeLocationFileLookup, EveryNodeIsFoundAndNoOtherId) {
    test::TempDir dir;
    NodeLocationFile file(dir.path(), GetParam().cacheBlocks);
    std::vector<std::uint64_t> ids;
    // IDs run 10, 13, 16 and so on, all one more than a multiple of 3, and fill 20 whole blocks
    // plus 17 records in a last, part-filled one.
    for (std::uint64_t id = 10; ids.size() < 20 * NodeLocationFile::kBlockRecords + 17; id += 3)
        ids.push_back(id);
    std::vector<std::pair<std::uint64_t, int>> order;
    for (const std::uint64_t id : ids) order.push_back({id, 0});
    if (GetParam().shuffled) {
        std::mt19937 random(3);
        std::shuffle(order.begin(), order.end(), random);
        // Every 97th ID is set again with version 1 after the shuffle, so that later value must
        // win.
        for (std::size_t i = 0; i < ids.size(); i += 97) order.push_back({ids[i], 1});
    }
    std::map<std::uint64_t, int> last;
    for (const auto& [id, version] : order) {
        file.set(id, locationOf(id, version));
        last[id] = version;
    }
    file.sort();
    ASSERT_TRUE(file.ok()) << file.errorText();
    EXPECT_EQ(file.size(), ids.size());
    std::mt19937 random(5);
    std::vector<std::uint64_t> asked = ids;
    std::shuffle(asked.begin(), asked.end(), random);
    for (const std::uint64_t id : asked) {
        ASSERT_EQ(file.get(id), locationOf(id, last[id])) << id;
        // ID + 1 is two more than a multiple of 3, so it is never set.
        EXPECT_FALSE(file.get_noexcept(id + 1)) << id + 1;
    }
    EXPECT_FALSE(file.get_noexcept(1));
    EXPECT_FALSE(file.get_noexcept(ids.back() + 3));
    // get throws for a missing ID where get_noexcept only yields an invalid location.
    EXPECT_THROW(file.get(2), osmium::not_found);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())); // the scratch file has no name
}

INSTANTIATE_TEST_SUITE_P(Osm, NodeLocationFileLookup,
                         ::testing::Values(LocationCase{"InOrderSmallCache", false, 2},
                                           LocationCase{"InOrderWholeFileCached", false, 64},
                                           LocationCase{"ShuffledWithRepeats", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NodeLocationFile, NodesAddedAfterLookupsAreFoundInThePartBlock) {
    test::TempDir dir;
    NodeLocationFile file(dir.path(), 4);
    for (std::uint64_t id = 1; id <= 300; ++id) file.set(id, locationOf(id, 0));
    EXPECT_EQ(file.get(300), locationOf(300, 0)); // the block of 257..300 is now cached
    for (std::uint64_t id = 301; id <= 400; ++id) file.set(id, locationOf(id, 0));
    EXPECT_EQ(file.get(399), locationOf(399, 0));
    EXPECT_EQ(file.get(300), locationOf(300, 0));
}

TEST(NodeLocationFile, FolderThatCannotHoldTheFileIsReported) {
    NodeLocationFile file("/nonexistent/folder");
    for (std::uint64_t id = 1; id <= 5000; ++id) file.set(id, locationOf(id, 0));
    // The lookup finds nothing, and the failure shows up only through ok and errorText below.
    EXPECT_FALSE(file.get_noexcept(7));
    EXPECT_FALSE(file.ok());
    EXPECT_NE(file.errorText().find("/nonexistent/folder"), std::string::npos);
}

} // namespace
} // namespace ortavis::map
