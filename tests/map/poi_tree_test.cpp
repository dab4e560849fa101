/*
 * Tests the POI tree against a copy of the shipped database, so that setChecked writes land in the
 * copy and a second load reads them back. Loading in one language gives node texts in that
 * language, and another language gives English ones. Checked categories form shownCategories
 * unless a group above them is unchecked, and a group or root loses its bold when anything under
 * it is hidden.
 */
#include "map/poi_tree.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "base/app_dir.h"
#include "map/osm_renderer.h"
#include "support/temp_dir.h"

namespace ortavis::map {
namespace {

namespace fs = std::filesystem;

// The shipped tree database, copied so that checking writes into the copy.
class PoiTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both the database and the icon files used below come from this copy in the temporary
        // directory, so no test writes to the shipped data.
        fs::copy(fs::path(core::shippedDataDir()) / "POI" / "OSM", dir.path());
        file = dir.file("POIData.mdb");
    }
    test::TempDir dir;
    std::string file;
};

TEST_F(PoiTreeTest, RootsGroupsAndCategoriesHangTogetherInTheProgramLanguage) {
    PoiTree tree;
    ASSERT_TRUE(tree.load(file, "german"));
    // find returns null for an unknown key; here roots have no parent, R groups hang under roots
    // and C categories under groups.
    const PoiTree::Node* root = tree.find("K2");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text, "Versorgung");
    EXPECT_TRUE(root->parent.empty());
    EXPECT_TRUE(root->expanded);
    EXPECT_FALSE(tree.find("K3")->expanded);
    EXPECT_EQ(tree.find("R21000")->parent, "K2");
    const PoiTree::Node* fuel = tree.find("C21100");
    ASSERT_NE(fuel, nullptr);
    EXPECT_EQ(fuel->parent, "R21000");
    EXPECT_EQ(fuel->tag, "fuel");
    EXPECT_EQ(fuel->text, "Tankstelle");
    // Schools are hidden at first: their group and root are not bold.
    EXPECT_FALSE(tree.find("C21500")->checked);
    EXPECT_FALSE(tree.find("R21000")->bold());
    EXPECT_FALSE(tree.find("K2")->bold());
    EXPECT_TRUE(tree.find("K3")->bold());
    // shownCategories maps a category number to its tag and leaves out the unchecked ones.
    EXPECT_EQ(tree.shownCategories().count(21500), 0u);
    EXPECT_EQ(tree.shownCategories().at(21100), "fuel");

    PoiTree english;
    ASSERT_TRUE(english.load(file, "dutch")); // other languages read English
    EXPECT_EQ(english.find("C21100")->text, "Fuel");
}

TEST_F(PoiTreeTest, CheckingIsWrittenAndAHiddenGroupHidesItsCategories) {
    PoiTree tree;
    ASSERT_TRUE(tree.load(file, "english"));
    EXPECT_TRUE(tree.setChecked("C21500", true));
    EXPECT_EQ(tree.shownCategories().count(21500), 1u);
    EXPECT_FALSE(tree.setChecked("C99999", true)); // no such node
    // Unchecking group R30000 drops its category 30100 from shownCategories and takes the bold off
    // root K3.
    ASSERT_TRUE(tree.setChecked("R30000", false));
    EXPECT_FALSE(tree.find("K3")->bold());
    EXPECT_EQ(tree.shownCategories().count(30100), 0u);

    // A fresh load of the same copy shows that both changes were written to the file.
    PoiTree again;
    ASSERT_TRUE(again.load(file, "english"));
    EXPECT_TRUE(again.find("C21500")->checked);
    EXPECT_FALSE(again.find("R30000")->checked);
    EXPECT_EQ(again.shownCategories().count(30035), 0u);
}

TEST_F(PoiTreeTest, WithoutTheDatabaseNothingLoads) {
    PoiTree tree;
    EXPECT_FALSE(tree.load(dir.file("none.mdb"), "german"));
    EXPECT_TRUE(tree.nodes().empty());
}

// The icon a POI gets from its category and attributes.
struct IconCase {
    const char* name;
    int poiId;
    const char* iconName;
    const char* info;
    const char* expected; // file name in the icon folder, "" none
};

class PoiIcon : public PoiTreeTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(PoiIcon, CategoryAttributesAndGroupFallback) {
    const IconCase& c = GetParam();
    const std::string got = poiIconFile(dir.path(), c.poiId, c.iconName, c.info);
    // An empty expected name means no icon, compared as an empty path; any other name means its
    // full path in the copied folder.
    EXPECT_EQ(got, *c.expected ? dir.file(c.expected) : std::string());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PoiIcon,
    ::testing::Values(IconCase{"Plain", 21100, "fuel", "", "fuel.png"},
                      IconCase{"Pizza", 21235, "restaurant#", "cuisine|pizza", "pizza.png"},
                      IconCase{"CuisineWithoutIcon", 21235, "restaurant#", "cuisine|thai",
                               "restaurant.png"},
                      IconCase{"Stars", 30035, "hotel#", "phone|123|stars|4", "hotel4.png"},
                      IconCase{"NoPathFromOutside", 30035, "hotel#", "stars|../../x", "hotel.png"},
                      IconCase{"GroupFallback", 40123, "nothing_here", "", "40.png"},
                      IconCase{"None", 77000, "nothing_here", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ortavis::map
