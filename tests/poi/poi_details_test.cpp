// The supplementary data of the POIs that the POI information window shows.

#include "poi/poi_details.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sqlite_db.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

using namespace ortavis;

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

Rows rowsOf(const std::vector<poi::PoiDetail>& details) {
    Rows rows;
    for (const auto& d : details) rows.emplace_back(d.label, d.value);
    return rows;
}

struct DetailCase {
    const char* name;
    const char* tags;
    Rows rows; // Windows-1252
};

class PoiDetailRows : public ::testing::TestWithParam<DetailCase> {};

TEST_P(PoiDetailRows, ShowWhatTheWindowKnowsInItsOrder) {
    EXPECT_EQ(rowsOf(poi::detailRows(GetParam().tags)), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, PoiDetailRows,
    ::testing::Values(DetailCase{"AddressInOneLine",
                                 "addr:street=St\xC3\xA4"
                                 "dtle\naddr:housenumber=43\naddr:postcode=9490\n"
                                 "addr:city=Vaduz",
                                 {{"Adresse", "St\xE4"
                                              "dtle 43, 9490 Vaduz"}}},
                      DetailCase{"TownWithoutStreet", "addr:city=Schaan", {{"Adresse", "Schaan"}}},
                      DetailCase{
                          "FixedOrderWhateverTheTagOrder",
                          "website=www.example.li\nopening_hours=Mo-Fr 08:00-18:00\nphone=+423 1",
                          {{"Telefon", "+423 1"},
                           {"Internet", "www.example.li"},
                           {"\xD6"
                            "ffnungszeiten",
                            "Mo-Fr 08:00-18:00"}}},
                      DetailCase{"ContactKeysToo",
                                 "contact:phone=+423 2\ncontact:email=a@b.li",
                                 {{"Telefon", "+423 2"}, {"E-Mail", "a@b.li"}}},
                      DetailCase{"FuelsListed",
                                 "fuel:diesel=yes\nfuel:octane_95=yes\nfuel:lpg=no",
                                 {{"Kraftstoffe", "Diesel, Super 95"}}},
                      DetailCase{"CuisineListSeparated",
                                 "cuisine=pizza;italian",
                                 {{"K\xFC"
                                   "che",
                                   "pizza, italian"}}},
                      DetailCase{"YesAndNoInGerman",
                                 "wheelchair=limited\nfee=no",
                                 {{"Geb\xFChr", "nein"}, {"Rollstuhlgerecht", "eingeschr\xE4nkt"}}},
                      DetailCase{"UnknownEmptyAndBrokenLinesStayOut",
                                 "amenity=fuel\nphone=\n=x\nno equals sign\r\nbrand=Shell\r\n",
                                 {{"Marke", "Shell"}}},
                      DetailCase{"Nothing", "", {}}),
    test::NameMember());

class PoiDetailsFile : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SqliteDb db;
        ASSERT_TRUE(db.open(path, platform::SqliteDb::Mode::ReadWrite));
        ASSERT_TRUE(
            db.exec("CREATE TABLE POIInfo (POIID INTEGER PRIMARY KEY, Name TEXT, Tags TEXT)"));
        ASSERT_TRUE(db.prepare("INSERT INTO POIInfo VALUES (12, ?1, ?2)")
                        .bind(1, "R\xC3\xB6ssle's \"Beiz\"")
                        .bind(2, "phone=+423 3")
                        .run());
    }
    test::TempDir dir;
    std::string path = dir.file("POI_Info.res");
};

TEST_F(PoiDetailsFile, ReadsThePointByItsKey) {
    const auto d = poi::readPoiDetails(path, 12);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->name, "R\xF6ssle's \"Beiz\"");
    EXPECT_EQ(rowsOf(d->rows), (Rows{{"Telefon", "+423 3"}}));
}

TEST_F(PoiDetailsFile, MissingPointFileOrTableGiveNothing) {
    EXPECT_FALSE(poi::readPoiDetails(path, 13).has_value());
    EXPECT_FALSE(poi::readPoiDetails(path, 0).has_value());
    EXPECT_FALSE(poi::readPoiDetails(dir.file("missing.res"), 12).has_value());
    {
        platform::SqliteDb other;
        ASSERT_TRUE(other.open(dir.file("other.res"), platform::SqliteDb::Mode::ReadWrite));
        ASSERT_TRUE(other.exec("CREATE TABLE Something (x)"));
    }
    EXPECT_FALSE(poi::readPoiDetails(dir.file("other.res"), 12).has_value());
    std::FILE* junk = std::fopen(dir.file("junk.res").c_str(), "w");
    std::fputs("not a database at all, just some text", junk);
    std::fclose(junk);
    EXPECT_FALSE(poi::readPoiDetails(dir.file("junk.res"), 12).has_value());
}

} // namespace
