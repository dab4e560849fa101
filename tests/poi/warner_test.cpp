/*
 * Drives PoiWarner one step() at a time against a PoiRig, which supplies the POI table, the
 * settings text, the vehicle position and a clock the test advances by hand. The warner's outputs
 * are captured by recordInto, while the list it builds is read back through meldungen(), whose
 * entries the tests read from index 1 up. The step() results the tests expect are 0 with no
 * position, with the warner switched off or with the database unreadable, 1 when the first entry
 * is shown, and 255 when entries exist but none is shown.
 */
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/settings_index.h"
#include "poi/poi_rig.h"
#include "poi/warner.h"

using namespace ortavis;
using namespace ortavis::poi;

namespace {

// Collects each callback's arguments in order of arrival, so tests can compare whole sequences and
// count how often something fired.
struct Recorded {
    std::vector<std::string> warnings, sounds, notices;
    std::vector<int> shown;
};

// The lambdas hold r by reference, so the Recorded must outlive the warner built from this value;
// they follow the order WarnerOutputs declares, and a warning is kept as "picture|text".
WarnerOutputs recordInto(Recorded& r) {
    return {[&r](const std::string& picture, const std::string& text) {
                r.warnings.push_back(picture + "|" + text);
            },
            [&r](const std::string& sound) { r.sounds.push_back(sound); },
            [&r](int index) { r.shown.push_back(index); },
            [&r](const std::string& text) { r.notices.push_back(text); }};
}

} // namespace

// The first step runs before any vehicle is placed; switching the check back on is enough for the
// very next step to show entry 1.
TEST(PoiWarner, RestsWithoutPositionOrWithTheWarnerOff) {
    test::PoiRig rig;
    rig.addTable("Hotels", {{47.1410, 9.5210, "Engel"}});
    rig.writeSettings("[Hotels]\nActive=1\n");
    Recorded r;
    PoiWarner warner(recordInto(r));
    EXPECT_EQ(warner.step(), 0);
    rig.placeVehicle(47.14, 9.52, 50, 0);
    core::settings().setCheck(ortavis::check::kPoiManager, false);
    EXPECT_EQ(warner.step(), 0);
    EXPECT_TRUE(meldungen().empty());
    core::settings().setCheck(ortavis::check::kPoiManager, true);
    EXPECT_EQ(warner.step(), 1);
    EXPECT_EQ(r.shown, std::vector<int>{1});
}

// The far hotel is 0.01° of latitude (about 1.1 km) away and the near one 0.0005° (about 56 m).
// Moving the vehicle to 47.13 puts the near one about 1 km off, and step() then reports 255.
TEST(PoiWarner, HandsTheFirstShownEntryOrNothingToTheMiniDisplay) {
    test::PoiRig rig;
    rig.addTable("Hotels", {{47.1500, 9.5200, "fern"}, {47.1405, 9.5200, "nah"}});
    rig.writeSettings("[Hotels]\nActive=1\nRadius=500\nTime=5\n");
    rig.placeVehicle(47.14, 9.52, 30, 0);
    Recorded r;
    PoiWarner warner(recordInto(r));
    ASSERT_EQ(warner.step(), 1);
    // Sorted by distance: the near hotel first; the far one is listed but not shown.
    EXPECT_EQ(meldungen()[1].DisplayText, "Hotels - nah");
    EXPECT_EQ(meldungen().count(), 2);
    rig.placeVehicle(47.13, 9.52, 30, 0);
    EXPECT_EQ(warner.step(), 255);
}

// Active=0 lists nothing, yet the first reading of the file still yields one notice; the two later
// steps of the loop add none, because the file did not change.
TEST(PoiWarner, SettingsChangeIsReadAtTheNextStepAndNoticesComeOncePerChange) {
    test::PoiRig rig;
    rig.addTable("Hotels", {{47.1410, 9.5210, "Engel"}});
    rig.writeSettings("[Hotels]\nActive=0\nTime=999\n");
    rig.placeVehicle(47.14, 9.52, 50, 0);
    Recorded r;
    PoiWarner warner(recordInto(r));
    for (int i = 0; i < 3; ++i) {
        warner.step();
        rig.clock.advanceMs(1000);
    }
    EXPECT_TRUE(meldungen().empty());
    EXPECT_EQ(r.notices.size(), 1u);
    // The new file is longer, so it counts as changed even within the same second.
    rig.writeSettings("[Hotels]\nActive=1\nTime=999 \n");
    warner.step();
    EXPECT_EQ(meldungen().count(), 1);
    EXPECT_EQ(r.notices.size(), 2u);
}

// Heading 0 is north: the "50" camera at 47.145 lies about 550 m ahead, the "80" at 47.135 the
// same distance behind. The "#1" prefix of the picture and sound paths resolves to the rig's
// folder.
TEST(PoiWarner, BigWarningOnceForACategoryWithAWarnPictureWhenAhead) {
    test::PoiRig rig;
    rig.addTable("DANGER", {{47.1450, 9.5200, "50"}, {47.1350, 9.5200, "80"}});
    rig.addTable("Hotels", {{47.1420, 9.5200, "Engel"}});
    rig.writeSettings("[DANGER]\nActive=1\nWarnPicture=#1\\POI\\Warn.bmp\nSound=#1\\POI\\b.wav\n"
                      "Radius=1000\n[Hotels]\nActive=1\n");
    rig.placeVehicle(47.14, 9.52, 50, 0); // heading north: the 80 camera lies behind
    Recorded r;
    PoiWarner warner(recordInto(r));
    // A second step with nothing changed must not repeat the warning or the sound.
    warner.step();
    warner.step();
    EXPECT_EQ(r.warnings,
              std::vector<std::string>{rig.dir.path() + "/POI/Warn.bmp|Blitzer max. 50 km/h"});
    EXPECT_EQ(r.sounds, std::vector<std::string>{rig.dir.path() + "/POI/b.wav"});
    // Turning round brings the other camera ahead.
    rig.placeVehicle(47.14, 9.52, 50, 180);
    warner.step();
    EXPECT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings.back(), rig.dir.path() + "/POI/Warn.bmp|Blitzer max. 80 km/h");
}

// Another connection holds an exclusive transaction, so the warner's reads fail with SQLite's busy
// code 5; the notice appears once over two steps.
TEST(PoiWarner, LockedDatabaseIsReportedOnceAndTheProgramGoesOn) {
    test::PoiRig rig;
    rig.addTable("Hotels", {{47.1410, 9.5210, "Engel"}});
    rig.writeSettings("[Hotels]\nActive=1\n");
    rig.placeVehicle(47.14, 9.52, 50, 0);
    platform::SqliteDb locker;
    ASSERT_TRUE(locker.open(rig.dbPath(), platform::SqliteDb::Mode::ReadWrite));
    ASSERT_TRUE(locker.exec("BEGIN EXCLUSIVE"));
    Recorded r;
    PoiWarner warner(recordInto(r));
    EXPECT_EQ(warner.step(), 0);
    EXPECT_EQ(warner.step(), 0);
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0], "POI -> database is locked(5)");
    ASSERT_TRUE(locker.exec("ROLLBACK"));
    EXPECT_EQ(warner.step(), 1);
}

// The warner keeps its database open from step to step; a database replaced in between (a new
// import renamed over the old file) or removed is read or missed at the next step.
TEST(PoiWarner, ReplacedOrRemovedDatabaseIsSeenAtTheNextStep) {
    test::PoiRig rig;
    rig.addTable("Hotels", {{47.1410, 9.5210, "Engel"}});
    rig.writeSettings("[Hotels]\nActive=1\nTime=999\n");
    rig.placeVehicle(47.14, 9.52, 50, 0);
    Recorded r;
    PoiWarner warner(recordInto(r));
    ASSERT_EQ(warner.step(), 1);
    EXPECT_EQ(meldungen()[1].DisplayText, "Hotels - Engel");

    // The new database is created while the old file still exists under another name, so the path
    // is free at once.
    const std::string old = rig.dbPath() + ".old";
    ASSERT_EQ(std::rename(rig.dbPath().c_str(), old.c_str()), 0);
    rig.addTable("Hotels", {{47.1405, 9.5200, "Krone"}});
    ASSERT_EQ(std::remove(old.c_str()), 0);
    rig.clock.advanceMs(1000);
    warner.step();
    ASSERT_EQ(meldungen().count(), 2);
    EXPECT_EQ(meldungen()[1].DisplayText, "Hotels - Krone");

    ASSERT_EQ(std::remove(rig.dbPath().c_str()), 0);
    rig.clock.advanceMs(1000);
    EXPECT_EQ(warner.step(), 0);
    ASSERT_FALSE(r.notices.empty());
    EXPECT_NE(r.notices.back().find("POI"), std::string::npos);
}
