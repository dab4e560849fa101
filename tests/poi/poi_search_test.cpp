/*
 * Tests the nearby POI search and the list it fills. searchNearby reads the category rows that
 * buildCategoryTable puts into poiState() from POI_Settings.ini, queries the rig's database around
 * options.vehicle, reports failing tables through the notice callback, and writes found points
 * into the process-wide meldungen() list with distance, angles and expiry. addFoundPoint puts one
 * point into that list, and expirePoiEntries removes entries past their time. Every test first
 * builds a PoiRig, which empties meldungen() and poiState(), because all searches share that
 * global state.
 */
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "poi/poi_rig.h"
#include "poi/poi_search.h"

using namespace ortavis;
using namespace ortavis::poi;
using namespace std::chrono_literals;

namespace {

// A vehicle in Vaduz and a search on the rig's database.
struct Search {
    test::PoiRig& rig;
    SearchOptions options;
    std::vector<std::string> notices;

    // The vehicle is at 47.14 N, 9.52 E, speed 50, heading 0 (north); now comes from the rig's
    // manual clock, so the expiry times the tests compare are exact.
    explicit Search(test::PoiRig& r) : rig(r) {
        options.vehicle = Vehicle{47.1400, 9.5200, 50, 0};
        options.now = rig.clock.now();
    }
    // The category table is rebuilt from the settings file on every run, so settings written
    // before run() take effect; notices collects every text the search reports.
    void run() {
        ASSERT_EQ(buildCategoryTable({}), BuildResult::Built);
        PoiDatabase db;
        ASSERT_TRUE(db.open(rig.dbPath(), false));
        searchNearby(meldungen(), poiState(), db, options,
                     [&](const std::string& t) { notices.push_back(t); });
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        // meldungen() is indexed from 1 to count(), not from 0.
        for (int i = 1; i <= meldungen().count(); ++i) t.push_back(meldungen()[i].DisplayText);
        return t;
    }
};

// Code -2 is the code these tests give POI entries; -1 is used for DANGER entries, and the
// positive codes used here mark traffic messages that expiry and replacement must leave in place.
Meldung poiAt(double lat, double lon, const std::string& name) {
    Meldung m;
    m.Code = -2;
    m.Latitude = lat;
    m.Longitude = lon;
    m.SpokenName = name;
    m.DisplayText = name;
    return m;
}

} // namespace

TEST(PoiSearch, FindsActiveCategoriesAroundTheVehicle) {
    test::PoiRig rig;
    // Only Ruggell is expected: the "far" point lies 0.16 degrees further north and Hotels is
    // switched off in the settings.
    rig.addTable("Tankstellen", {{47.1450, 9.5200, "Ruggell"}, {47.3000, 9.5200, "far"}});
    rig.addTable("Hotels", {{47.1410, 9.5210, "Engel"}});
    // DisplayName takes the table's place in the text, giving "Tankstelle - Ruggell".
    rig.writeSettings("[Tankstellen]\nActive=1\nDisplayName=Tankstelle\n[Hotels]\nActive=0\n");
    Search s(rig);
    s.run();
    ASSERT_EQ(s.texts(), std::vector<std::string>{"Tankstelle - Ruggell"});
    const Meldung& m = meldungen()[1];
    EXPECT_EQ(m.Code, -2);
    EXPECT_EQ(m.TableName, "Tankstellen");
    EXPECT_EQ(m.CategoryRow, 0);
    // The point is 0.005 degrees of latitude due north: 0.005 × about 111.2 km per degree gives
    // 0.556 km, straight ahead, so RelAngle is 0; a found POI expires 90 s after now.
    EXPECT_NEAR(m.DistanceKm, 0.556, 0.002);
    EXPECT_EQ(m.RelAngle, 0);
    EXPECT_EQ(m.ArrowClass, 3);
    EXPECT_EQ(m.Expires, s.options.now + 90s);
}

TEST(PoiSearch, DangerEntriesTakeTheirSignAndSettings) {
    test::PoiRig rig;
    // DANGER stores Speed instead of Text, so the rig inserts "-50" as the integer -50; the entry
    // comes out with SpeedCode 50 and the picture BlAmpel50 written just below.
    rig.addTable("DANGER", {{47.1450, 9.5200, "-50"}});
    rig.dir.write("POI/BlAmpel50.bmp", "BM");
    rig.writeSettings("[DANGER]\nActive=1\nWarnPicture=#1\\POI\\warn.bmp\nTime=30\n");
    Search s(rig);
    s.run();
    ASSERT_EQ(meldungen().count(), 1);
    const Meldung& m = meldungen()[1];
    EXPECT_EQ(m.Code, -1);
    EXPECT_EQ(m.SpeedCode, 50);
    EXPECT_EQ(m.PictureName, "BlAmpel50");
    // The text joins language cells 90 and 91, then cell 92 with #1 and #2 replaced by 50 and the
    // km/h cell.
    EXPECT_EQ(m.DisplayText, "Blitzer Rotlicht\r\nmax. 50 km/h");
    EXPECT_EQ(m.WarnPicture, rig.dir.path() + "/POI/warn.bmp");
    EXPECT_EQ(m.WarnTime, 30);
    EXPECT_EQ(m.WarnAngle, 35);
    EXPECT_EQ(m.SpokenName, "Blitzer");
}

TEST(PoiSearch, SearchingTwiceOnlyExtendsTheExpiry) {
    test::PoiRig rig;
    rig.addTable("Hotels", {{47.1410, 9.5210, "Engel"}});
    rig.writeSettings("[Hotels]\nActive=1\n");
    Search s(rig);
    s.run();
    // The second search finds the same point again: no second entry, only Expires and LastSeen
    // move to the new time.
    s.options.now += 40s;
    s.options.vehicle.latDeg = 47.1405; // moved on: the refreshed entry is measured again
    s.run();
    ASSERT_EQ(meldungen().count(), 1);
    EXPECT_EQ(meldungen()[1].Expires, s.options.now + 90s);
    EXPECT_EQ(meldungen()[1].LastSeen, s.options.now);
    // From 47.1405 N the point is 0.0005 degrees north (0.0556 km) and 0.001 degrees east (0.001 ×
    // 111.2 × cos 47.14° = 0.0757 km), about 0.094 km in all.
    EXPECT_NEAR(meldungen()[1].DistanceKm, 0.094, 0.001);
}

TEST(PoiSearch, BrokenTableIsReportedAndTheOthersAreStillSearched) {
    test::PoiRig rig;
    rig.addTable("Hotels", {{47.1410, 9.5210, "Engel"}});
    rig.addTable("Kaputt", {{47.1410, 9.5210, "x"}});
    rig.writeSettings("[Hotels]\nActive=1\n[Kaputt]\nActive=1\n");
    // Building first puts Kaputt into the category list while its table is still complete.
    ASSERT_EQ(buildCategoryTable({}), BuildResult::Built);
    {
        // The index goes after the table was read: its query fails.
        platform::SqliteDb raw;
        ASSERT_TRUE(raw.open(rig.dbPath(), platform::SqliteDb::Mode::ReadWrite));
        // Without its R*Tree table Kaputt's query fails with SQLite's message; the search reports
        // it and goes on with Hotels.
        ASSERT_TRUE(raw.exec("DROP TABLE Kaputt_rtree"));
    }
    Search s(rig);
    PoiDatabase db;
    ASSERT_TRUE(db.open(rig.dbPath(), false));
    searchNearby(meldungen(), poiState(), db, s.options,
                 [&](const std::string& t) { s.notices.push_back(t); });
    EXPECT_EQ(s.texts(), std::vector<std::string>{"Hotels - Engel"});
    ASSERT_EQ(s.notices.size(), 1u);
    // rfind from position 0 only matches at the start, so only the prefix of the notice is checked
    // and the rest of the message may vary.
    EXPECT_EQ(s.notices[0].rfind("POI -> Kaputt: no such table: Kaputt_rtree(", 0), 0u)
        << s.notices[0];
}

TEST(PoiSearch, WideningSearchDoublesUntilItFindsAndElseAddsOneNoEntry) {
    test::PoiRig rig;
    rig.addTable("Hotels", {{47.1400 + 0.30, 9.5200, "far north"}});
    rig.addTable("Leer", {});
    rig.writeSettings("[Hotels]\nActive=0\n[Leer]\nActive=1\n");
    Search s(rig);
    ASSERT_EQ(buildCategoryTable({}), BuildResult::Built);
    PoiDatabase db;
    ASSERT_TRUE(db.open(rig.dbPath(), false));
    // The settings switch Hotels off, so row 0 is activated by hand after the build; with the
    // steps the existing note implies (0.02 degrees per unit of f), f = 8 reaches only 0.16 and f
    // = 16 reaches 0.32, past the point at 0.30.
    poiState().searchCategory = 0; // Hotels: found with f = 16 (0.32 degrees)
    poiState().rows[0].Active = "1";
    searchNearby(meldungen(), poiState(), db, s.options, {});
    EXPECT_EQ(s.texts(), std::vector<std::string>{"Hotels - far north"});

    meldungen().clear();
    poiState().searchCategory = 1; // Leer: nothing up to f = 512
    searchNearby(meldungen(), poiState(), db, s.options, {});
    // A second search of the empty Leer must not add a second "No Entry" line; that entry has
    // latitude 0 and expires after 30 s instead of 90.
    searchNearby(meldungen(), poiState(), db, s.options, {});
    ASSERT_EQ(s.texts(), std::vector<std::string>{"Leer - No Entry found in your radius."});
    EXPECT_EQ(meldungen()[1].Latitude, 0);
    EXPECT_EQ(meldungen()[1].Expires, s.options.now + 30s);

    // With searchCategory -1 the search is a plain one again, and 31 s later the 30 s entry is
    // gone.
    poiState().searchCategory = -1;
    s.options.now += 31s;
    searchNearby(meldungen(), poiState(), db, s.options, {});
    EXPECT_TRUE(meldungen().empty());
}

TEST(PoiSearch, ExpiryRemovesOldPoisButNeverTrafficMessages) {
    test::PoiRig rig;
    Meldungen& list = meldungen();
    const auto now = rig.clock.now();
    // POIs at 47.100, 47.101 and 47.102; slots 1 and 3 are past their expiry, slot 2 is not, and
    // the traffic entry added next is an hour past its expiry but must stay.
    for (int i = 0; i < 3; ++i) list[list.append()] = poiAt(47.1 + i * 0.001, 9.5, "p");
    list[1].Expires = now - 1s;
    list[2].Expires = now + 1s;
    list[3].Expires = now - 5s;
    const int t = list.append();
    list[t].Code = 1476;
    list[t].Expires = now - 1h;
    // Trace: removing slot 1 moves the last entry (traffic, slot 4) into it; removing slot 3 then
    // leaves traffic in slot 1 and the POI at 47.101 in slot 2.
    EXPECT_FALSE(expirePoiEntries(list, now));
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list[1].Code, 1476); // the last entry moved into the first freed slot
    EXPECT_EQ(list[2].Latitude, 47.101);
}

namespace {
// One camera case: the vehicle's speed, the camera's speed code, where the camera lies and whether
// addFoundPoint keeps it.
struct DangerSpeedCase {
    const char* name;
    int speed;
    int speedCode;
    double relAngleTargetDeg; // bearing of the camera from the vehicle, heading north
    double distanceKm;
    bool kept;
};
} // namespace

class DangerSpeedFilter : public ::testing::TestWithParam<DangerSpeedCase> {};

TEST_P(DangerSpeedFilter, RemovesCamerasThatDoNotMatter) {
    const DangerSpeedCase& c = GetParam();
    test::PoiRig rig;
    Meldungen& list = meldungen();
    SearchOptions options;
    options.vehicle = Vehicle{47.0, 9.5, static_cast<double>(c.speed), 0};
    options.now = rig.clock.now();
    Meldung m = poiAt(0, 0, "Blitzer");
    m.Code = -1;
    m.SpeedCode = static_cast<std::int16_t>(c.speedCode);
    // A point at the given bearing and distance.
    const double b = c.relAngleTargetDeg * 3.14159265358979 / 180;
    // 111.32 km per degree of latitude; a degree of longitude shrinks by cos 47°, so the point
    // lies distanceKm from the vehicle at the given bearing.
    m.Latitude = 47.0 + c.distanceKm / 111.32 * std::cos(b);
    m.Longitude =
        9.5 + c.distanceKm / (111.32 * std::cos(47.0 * 3.14159265358979 / 180)) * std::sin(b);
    // addFoundPoint returns the slot used, or 0 when the point is not taken.
    const int index = addFoundPoint(list, m, options);
    EXPECT_EQ(index != 0, c.kept);
    EXPECT_EQ(list.count(), c.kept ? 1 : 0);
}

// At 120 a 50 camera goes, while a 100 camera stays ahead and goes at 45°; at 90 a 30 camera goes,
// while a 50 camera stays ahead and goes at 90°; at 60 a camera at 150° stays at 1 km and goes at
// 2 km.
INSTANTIATE_TEST_SUITE_P(
    Speeds, DangerSpeedFilter,
    ::testing::Values(DangerSpeedCase{"At120A50CameraGoes", 120, 50, 0, 1.0, false},
                      DangerSpeedCase{"At120A100CameraAheadStays", 120, 100, 0, 1.0, true},
                      DangerSpeedCase{"At120A100CameraOffToTheSideGoes", 120, 100, 45, 1.0, false},
                      DangerSpeedCase{"At90A30CameraGoes", 90, 30, 0, 1.0, false},
                      DangerSpeedCase{"At90A50CameraAheadStays", 90, 50, 0, 1.0, true},
                      DangerSpeedCase{"At90A50CameraAt90DegreesGoes", 90, 50, 90, 1.0, false},
                      DangerSpeedCase{"At60FarCameraBehindGoes", 60, 50, 150, 2.0, false},
                      DangerSpeedCase{"At60NearCameraBehindStays", 60, 50, 150, 1.0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PoiCapacity, DuplicateInAFullListRefreshesAndLosesNothing) {
    test::PoiRig rig;
    Meldungen& list = meldungen();
    SearchOptions options;
    options.vehicle = Vehicle{47.0, 9.5, 0, 0};
    options.now = rig.clock.now();
    // Points 0.0001 degrees (about 11 m) apart, so each is new and point i lands in slot i.
    for (int i = 1; i <= Meldungen::kCapacity; ++i)
        ASSERT_NE(addFoundPoint(list, poiAt(47.0 + i * 0.0001, 9.5, "p"), options), 0);
    // The last slot holds a traffic message.
    list[200] = poiAt(47.5, 9.5, "Stau");
    list[200].Code = 101;
    options.now += 10s;
    // The point equals slot 5's, so the full list is not touched except for slot 5's refreshed
    // expiry; nothing is dropped and the traffic message in slot 200 stays.
    EXPECT_EQ(addFoundPoint(list, poiAt(47.0 + 5 * 0.0001, 9.5, "p"), options), 5);
    EXPECT_EQ(list.count(), 200);
    EXPECT_EQ(list[200].Code, 101);
    EXPECT_EQ(list[5].Expires, options.now + 90s);
}

TEST(PoiCapacity, NewPoiReplacesTheFarthestPoiWhenNearerButNeverATrafficMessage) {
    test::PoiRig rig;
    Meldungen& list = meldungen();
    SearchOptions options;
    options.vehicle = Vehicle{47.0, 9.5, 0, 0};
    options.now = rig.clock.now();
    for (int i = 1; i <= 199; ++i)
        ASSERT_NE(addFoundPoint(list, poiAt(47.0 + i * 0.0001, 9.5, "p"), options), 0);
    const int t = list.append();
    list[t] = poiAt(48.0, 9.5, "Stau weit weg"); // the farthest entry of all
    list[t].Code = 101;
    // The traffic message is made the farthest entry, 111 km, so a rule that took the farthest of
    // all entries would pick it.
    list[t].DistanceKm = 111;

    // Farther than every POI: dropped.
    EXPECT_EQ(addFoundPoint(list, poiAt(47.03, 9.5, "far"), options), 0);
    // Nearer than the farthest POI (slot 199): takes its slot.
    EXPECT_EQ(addFoundPoint(list, poiAt(47.00005, 9.5, "near"), options), 199);
    EXPECT_EQ(list[199].SpokenName, "near");
    EXPECT_EQ(list[200].Code, 101);
}
