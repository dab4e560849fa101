/*
 * Checks how POI categories are set up: the sign chosen for a danger point's speed code, the
 * settings read for each category from the POI settings file with their defaults and range checks,
 * and buildCategoryTable, which fills the shared poiState().rows from the database tables. Each
 * test creates a PoiRig, which provides the folder the files are written to, and reads the rows
 * back from poiState after the build. Problems reach the notice callback as text, and a missing
 * database also switches check 240 off in the core settings.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "poi/poi_categories.h"
#include "poi/poi_rig.h"

using namespace ortavis;
using namespace ortavis::poi;

struct DangerCase {
    const char* name;
    int speed;
    bool miles;
    const char* picture;
    const char* text;
    int code;
};

class DangerSignTable : public ::testing::TestWithParam<DangerCase> {};

TEST_P(DangerSignTable, GivesPictureTextAndCode) {
    test::PoiRig rig;
    const DangerCase& c = GetParam();
    // The picture check always answers yes here, so the speed code alone decides the picture.
    const DangerSign s = dangerSign(c.speed, c.miles, [](const std::string&) { return true; });
    EXPECT_EQ(s.pictureName, c.picture);
    EXPECT_EQ(s.displayText, c.text);
    EXPECT_EQ(s.speedCode, c.code);
}

// A positive limit such as 50 gives Bl50, 0 is a red light, a negative code is a red light with
// its amount as the limit, 1001 to 1003 are the special cameras, and other codes such as 900 or
// 1500 fall back to DANGER with no text. In miles 100 becomes 62 mph, from 0.621 x 100 = 62.1.
INSTANTIATE_TEST_SUITE_P(
    Codes, DangerSignTable,
    ::testing::Values(DangerCase{"Fixed50", 50, false, "Bl50", "Blitzer max. 50 km/h", 50},
                      DangerCase{"Fixed100InMiles", 100, true, "Bl100", "Blitzer max. 62 mph", 100},
                      // 0.621 x 50 = 31.05; halves go to the even neighbour, here plain rounding.
                      DangerCase{"Fixed50InMiles", 50, true, "Bl50", "Blitzer max. 31 mph", 50},
                      DangerCase{"RedLight", 0, false, "BlAmpel", "Blitzer Rotlicht", 0},
                      DangerCase{"RedLightWithLimit", -50, false, "BlAmpel50",
                                 "Blitzer Rotlicht\r\nmax. 50 km/h", 50},
                      DangerCase{"Variable", 1001, false, "BlVariable", "Blitzer", 1001},
                      DangerCase{"Section", 1002, false, "BlSection", "Blitzer", 1002},
                      DangerCase{"Tunnel", 1003, false, "BlTunnel", "Blitzer", 1003},
                      DangerCase{"UnknownLimit", 900, false, "DANGER", "", 900},
                      DangerCase{"OtherDanger", 1500, false, "DANGER", "", 1500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DangerSign, MissingPictureFallsBackToDanger) {
    test::PoiRig rig;
    // Only Bl80 is reported missing, so the picture falls back to DANGER while the text still
    // names the limit.
    const DangerSign s = dangerSign(80, false, [](const std::string& n) { return n != "Bl80"; });
    EXPECT_EQ(s.pictureName, "DANGER");
    EXPECT_EQ(s.displayText, "Blitzer max. 80 km/h");
}

TEST(CategorySettings, DefaultsDependOnTheTable) {
    test::PoiRig rig;
    rig.dir.write("POI/Hotels.bmp", "BM");
    // There is no Hotels section, so every field takes its default: the table name as display and
    // spoken name, inactive, and the picture found as POI/Hotels.bmp.
    const CategorySettings h = readCategorySettings(rig.settingsPath(), "Hotels", 3, {});
    EXPECT_EQ(h.displayName, "Hotels");
    EXPECT_FALSE(h.active);
    EXPECT_EQ(h.index, "5");
    EXPECT_EQ(h.picture, rig.dir.file("POI/Hotels.bmp"));
    EXPECT_EQ(h.warnAngle, 120);
    EXPECT_EQ(h.warnTime, 20);
    EXPECT_EQ(h.radiusM, 2000);
    EXPECT_EQ(h.sayFor, "Hotels");
    // The danger table is matched in any case and has its own defaults: warning angle 35 and the
    // spoken name Blitzer.
    const CategorySettings d = readCategorySettings(rig.settingsPath(), "danger", 0, {});
    EXPECT_EQ(d.warnAngle, 35);
    EXPECT_EQ(d.sayFor, "Blitzer");
    EXPECT_EQ(d.picture, ""); // no danger.bmp
}

TEST(CategorySettings, PathsExpandTheProgramFolder) {
    test::PoiRig rig;
    // #1 stands for the program folder, and a path without it is taken relative to that folder;
    // backslashes come out as slashes.
    rig.writeSettings("[Bank]\nWarnPicture=#1\\POI\\Warn\\bank.bmp\nSound=POI\\ding.wav\n");
    const CategorySettings c = readCategorySettings(rig.settingsPath(), "Bank", 0, {});
    EXPECT_EQ(c.warnPicture, rig.dir.path() + "/POI/Warn/bank.bmp");
    EXPECT_EQ(c.sound, rig.dir.path() + "/POI/ding.wav");
}

struct GarbageCase {
    const char* name;
    const char* line;
    int warnTime;
    int warnAngle;
    double radiusM;
    bool reported;
};

class CategorySettingsGarbage : public ::testing::TestWithParam<GarbageCase> {};

TEST_P(CategorySettingsGarbage, UsesTheDefaultAndSaysSo) {
    test::PoiRig rig;
    const GarbageCase& c = GetParam();
    // Each case puts one bad line into the DANGER section, whose defaults are time 20, angle 35
    // and radius 2000 m.
    rig.writeSettings(std::string("[DANGER]\n") + c.line + "\n");
    std::vector<std::string> notices;
    const CategorySettings s = readCategorySettings(
        rig.settingsPath(), "DANGER", 0, [&](const std::string& t) { notices.push_back(t); });
    EXPECT_EQ(s.warnTime, c.warnTime);
    EXPECT_EQ(s.warnAngle, c.warnAngle);
    EXPECT_EQ(s.radiusM, c.radiusM);
    EXPECT_EQ(notices.size(), c.reported ? 1u : 0u);
}

// Time must be a number that fits a byte, 0 to 255. A negative angle or a radius of 0 or 1e12
// falls back to the default and is reported, an angle of 300 is cut to 250 without a notice, and a
// decimal comma is read like a point.
INSTANTIATE_TEST_SUITE_P(
    Values, CategorySettingsGarbage,
    ::testing::Values(GarbageCase{"TimeBeyondAByte", "Time=999", 20, 35, 2000, true},
                      GarbageCase{"TimeNoNumber", "Time=bald", 20, 35, 2000, true},
                      GarbageCase{"TimeMaximum", "Time=255", 255, 35, 2000, false},
                      GarbageCase{"NegativeAngle", "Angle=-5", 20, 35, 2000, true},
                      GarbageCase{"WideAngleIsCut", "Angle=300", 20, 250, 2000, false},
                      GarbageCase{"HugeRadius", "Radius=1e12", 20, 35, 2000, true},
                      GarbageCase{"ZeroRadius", "Radius=0", 20, 35, 2000, true},
                      GarbageCase{"DecimalComma", "Radius=150,5", 20, 35, 150.5, false}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

std::vector<std::string> tableNames() {
    std::vector<std::string> names;
    // Reads the shared rows that buildCategoryTable filled.
    for (const CategoryRow& r : poiState().rows) names.push_back(r.TableName);
    return names;
}

} // namespace

TEST(CategoryTable, SortsByIndexKeepsTiesAndPutsNamelessRowsLast) {
    test::PoiRig rig;
    rig.addTable("A", {});
    rig.addTable("B", {});
    rig.addTable("C", {});
    rig.addTable("D", {});
    // B and C share Index 7 and keep their creation order, and D's empty DisplayName moves it
    // behind every row that has a display name.
    rig.writeSettings("[A]\nIndex=50\n[B]\nIndex=7\n[C]\nIndex=7\n[D]\nDisplayName=\"\"\n");
    ASSERT_EQ(buildCategoryTable({}), BuildResult::Built);
    // No traffic database: its row stays empty. WayPoints has Index 99.
    EXPECT_EQ(tableNames(),
              (std::vector<std::string>{"B", "C", "A", "WayPoints", "D", "", "", ""}));
}

TEST(CategoryTable, TrafficRowOnlyWithTheTrafficDatabase) {
    test::PoiRig rig;
    rig.addTable("Hotels", {});
    // The traffic database file only has to exist for row 0 to become the Traffic row.
    rig.dir.write("Data/TMC/TMC_DB.res", "x");
    rig.dir.write("Data/TMC/Traffic.bmp", "BM");
    ASSERT_EQ(buildCategoryTable({}), BuildResult::Built);
    const auto& rows = poiState().rows;
    ASSERT_EQ(rows[0].TableName, "Traffic");
    EXPECT_EQ(rows[0].DisplayName, "Meldungen");
    EXPECT_EQ(rows[0].Picture, rig.dir.file("Data/TMC/Traffic.bmp"));
    EXPECT_EQ(rows[1].TableName, "Hotels");
    EXPECT_EQ(rows[2].TableName, "WayPoints");
    EXPECT_EQ(rows[2].Picture, ""); // WayPoint.bmp is missing
}

TEST(CategoryTable, EmptyDatabaseGivesOnlyThePseudoCategories) {
    test::PoiRig rig;
    platform::SqliteDb raw;
    ASSERT_TRUE(raw.open(rig.dbPath(), platform::SqliteDb::Mode::ReadWrite));
    // Creating and dropping a table leaves a valid database file with no tables, unlike an empty
    // file, which counts as missing.
    ASSERT_TRUE(raw.exec("CREATE TABLE t(x); DROP TABLE t;")); // a database file, no tables
    raw.close();
    ASSERT_EQ(buildCategoryTable({}), BuildResult::Built);
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"WayPoints", "", "", ""}));
}

TEST(CategoryTable, DeletionDropsTablePictureAndSectionButNothingOutsidePoi) {
    test::PoiRig rig;
    rig.addTable("Alt", {{47.1, 9.5, "x"}});
    rig.addTable("Neu", {});
    rig.addTable("Fremd", {});
    rig.dir.write("POI/alt.bmp", "BM");
    rig.dir.write("elsewhere.bmp", "BM");
    // DelPOIinTab=1 removes the category: its table is dropped and its section deleted, but its
    // picture is deleted only when it lies under POI.
    rig.writeSettings("[Alt]\nDelPOIinTab=1\nPicture=#1\\POI\\alt.bmp\n"
                      "[Fremd]\nDelPOIinTab=1\nPicture=#1\\elsewhere.bmp\n"
                      "[Neu]\nActive=1\n");
    ASSERT_EQ(buildCategoryTable({}), BuildResult::Built);
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"Neu", "WayPoints", "", "", ""}));
    EXPECT_FALSE(std::filesystem::exists(rig.dir.file("POI/alt.bmp")));
    EXPECT_TRUE(std::filesystem::exists(rig.dir.file("elsewhere.bmp")));
    // Only the Neu section remains in the settings file.
    EXPECT_EQ(rig.dir.read("POI/POI_Settings.ini"), "[Neu]\nActive=1\n");
    PoiDatabase db;
    ASSERT_TRUE(db.open(rig.dbPath(), false));
    // A fresh open shows that the drops were written to the database file.
    EXPECT_EQ(db.categoryTables(), std::vector<std::string>{"Neu"});
}

TEST(CategoryTable, MissingDatabaseSwitchesTheWarnerOff) {
    test::PoiRig rig;
    // Only the traffic database is present; with no POI database the build stops, reports it and
    // turns check 240 off.
    rig.dir.write("Data/TMC/TMC_DB.res", "x");
    std::vector<std::string> notices;
    EXPECT_EQ(buildCategoryTable([&](const std::string& t) { notices.push_back(t); }),
              BuildResult::DatabaseMissing);
    EXPECT_EQ(notices, std::vector<std::string>{"POI -> Please import POIs (POI->Import..)"});
    EXPECT_FALSE(core::settings().checkOn(240));
    // The Traffic row is already in place when the missing database is found.
    EXPECT_EQ(tableNames(), std::vector<std::string>{"Traffic"});
}

TEST(CategoryTable, WarnerOffOpensNothing) {
    test::PoiRig rig;
    rig.addTable("Hotels", {});
    // With check 240 off nothing is opened, and the rows hold a single empty row.
    core::settings().setCheck(240, false);
    EXPECT_EQ(buildCategoryTable({}), BuildResult::WarnerOff);
    EXPECT_EQ(tableNames(), std::vector<std::string>{""});
}

TEST(CategoryTable, BrokenFilesAreReportedWithTextAndCode) {
    test::PoiRig rig;
    std::vector<std::string> notices;
    auto report = [&](const std::string& t) { notices.push_back(t); };
    // 4096 bytes of 0x01 are not an SQLite file; the notice carries the SQLite message followed by
    // its code 26 in brackets.
    rig.dir.write("POI/POI_DB.res", std::string(4096, '\x01'));
    EXPECT_EQ(buildCategoryTable(report), BuildResult::DatabaseError);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "POI -> file is not a database(26)");
    // Unlike a missing file, a broken one leaves check 240 on.
    EXPECT_TRUE(core::settings().checkOn(240));

    // An empty file counts as missing.
    rig.dir.write("POI/POI_DB.res", "");
    EXPECT_EQ(buildCategoryTable(report), BuildResult::DatabaseMissing);
}

TEST(CategoryTable, TableWithoutColumnsIsReportedAndListed) {
    test::PoiRig rig;
    rig.addTable("Gut", {});
    platform::SqliteDb raw;
    ASSERT_TRUE(raw.open(rig.dbPath(), platform::SqliteDb::Mode::ReadWrite));
    // Schlecht lacks Longitude, Latitude and Text; it still gets a row after Gut, but that row is
    // marked unusable.
    ASSERT_TRUE(raw.exec("CREATE TABLE Schlecht (ID INTEGER PRIMARY KEY, Name TEXT)"));
    raw.close();
    std::vector<std::string> notices;
    ASSERT_EQ(buildCategoryTable([&](const std::string& t) { notices.push_back(t); }),
              BuildResult::Built);
    EXPECT_EQ(notices, std::vector<std::string>{
                           "POI -> Schlecht: missing column Longitude, Latitude, Text"});
    EXPECT_FALSE(poiState().rows[1].layout.usable);
    EXPECT_TRUE(poiState().rows[0].layout.usable);
}
