/*
 * Checks what evaluateSentence makes of one NMEA sentence on a GpsState. That covers the clock,
 * satellite and position fields it keeps or refuses, the status and fix labels, the odometer, the
 * supervision of long waits, programs after a fix, the coordinate link file and the daily reset.
 * The AfterSentence fixture installs a manual clock as the global clock, fills the language cells
 * the labels are built from, and clears the coordinate link interval at the start and end of each
 * test. Its eval helper wraps a body as "$body*" plus checksum, so each sentence is evaluated
 * against whatever earlier sentences of the same test left in the state. Tests move the clock by
 * hand between sentences and read the results from the global labels, settings and receive state.
 */
#include "gps/after_sentence.h"
#include "gps/gps_state.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/window_services.h"
#include "gps/coordinate_link.h"
#include "gps/dashboard_labels.h"
#include "gps/receive_buffer.h"
#include "gps/receive_state.h"
#include "support/process_records.h"
#include "support/temp_dir.h"

using namespace ortavis;
using namespace ortavis::gps;

namespace {

// The whole evaluation of a sentence on a manual clock: the decoding, then the labels, the
// programs, the odometer and the supervision that follow it.
class AfterSentence : public ::testing::Test {
protected:
    AfterSentence() {
        // Installed in the constructor body, after every member is built, so the clock member
        // already exists when it becomes the global clock.
        core::setClock(&clock);
        core::app().gpsRunning = true;
        // The clock label has been shown: a sentence with a time resets the stale count.
        dashboardLabels()["Uhrzeit"].text = "0:00:00";
        // The texts of the status, search, fix and supervision labels; the tests compare labels
        // with these cells once the #1 and #2 placeholders are filled, so "Suche #1" becomes
        // "Suche 1:05".
        auto& l = core::language();
        l.setCell(core::LanguageTable::Text, 30, "GPS-Fix");
        l.setCell(core::LanguageTable::Text, 32, "Kein Fix");
        l.setCell(core::LanguageTable::Text, 33, "Fix seit #1 (nach #2)");
        l.setCell(core::LanguageTable::Text, 36, "Suche #1");
        l.setCell(core::LanguageTable::Text, 37, "Warte #1");
        l.setCell(core::LanguageTable::Messages, 25, "Kein Fix seit langem");
        // Called here and in the destructor, so that no write interval started by one test holds
        // back the coordinate link file of the next.
        resetCoordinateLinkInterval();
    }
    ~AfterSentence() override { resetCoordinateLinkInterval(); }

    // Evaluates one sentence as the evaluation tick does: marks cleared, checksum appended.
    void eval(const std::string& body) {
        std::string sentence = "$" + body + "*";
        sentence += NmeaChecksum(sentence);
        clearSentenceMarks(state);
        evaluateSentence(state, sentence);
    }

    // Declared first, so it is built before and destroyed after the state and the clock.
    test::ProcessRecords records;
    GpsState state;
    core::ManualClock clock;
};

} // namespace

TEST_F(AfterSentence, ClockLabelShowsTheClockTextOrTheRunningTime) {
    // At 23:59:59 with two hours added, the clock wraps past midnight to 1:59:59, with no leading
    // zero on the hour.
    state.TimeZoneHours = 2;
    eval("GPGGA,235959,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(dashboardLabels()["Uhrzeit"].text, "1:59:59");
    // At the half minute the label shows how long the source has been connected.
    eval("GPGGA,235930,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    // Only the prefix is checked, because the rest of the running time depends on when the source
    // counts as connected.
    EXPECT_EQ(dashboardLabels()["Uhrzeit"].text.substr(0, 2), "- ");
}

// A receiver's garbage must not reach the display as it came: counts stay within 0 to 99, a
// clock needs hours, minutes and seconds, a position must lie on the globe.
struct GarbageCase {
    const char* name;
    const char* body;
    // Receives the state after a valid sentence at 10:10:10 and then the garbage one, so a refused
    // field shows as the value the first sentence set.
    std::function<void(const GpsState&)> check;
};
class ReceiverGarbage : public AfterSentence, public ::testing::WithParamInterface<GarbageCase> {};
TEST_P(ReceiverGarbage, IsClampedOrRefused) {
    // The labels show the program's own state.
    GpsState& shown = gpsState();
    // The labels read the global state, so it is saved, started from defaults for this case and
    // put back at the end.
    const GpsState saved = shown;
    shown = GpsState{};
    // Switches the satellite label on; text 40 gives it the shown, in-view and used counts in that
    // order.
    core::settings().setCheck(43, true);
    core::language().setCell(core::LanguageTable::Text, 40,
                             "Satelliten: #1 (sichtbar #2, benutzt #3)");
    // The valid GGA at 10:10:10 comes first and sets every field that a refused value falls back
    // to.
    for (const std::string body :
         {"GPGGA,101010,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", GetParam().body}) {
        std::string sentence = "$" + body + "*";
        sentence += NmeaChecksum(sentence);
        clearSentenceMarks(shown);
        evaluateSentence(shown, sentence);
    }
    GetParam().check(shown);
    shown = saved;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiverGarbage,
    ::testing::Values(
        GarbageCase{"SatellitesUsedBeyond32Bits",
                    "GPGGA,101011,4807.038,N,01131.000,E,1,4294967296,0.9,545.4,M,46.9,M,,",
                    [](const GpsState& s) {
                        // 4294967296 is 2^32: it is clamped to 99 instead of wrapping to 0, and
                        // the used count also sets the shown count.
                        EXPECT_EQ(s.SatellitesUsed, "99");
                        EXPECT_EQ(s.SatellitesShown, 99);
                        EXPECT_EQ(dashboardLabels()["GPS_Satelliten"].text,
                                  "Satelliten: 99 (sichtbar 0, benutzt 99)");
                    }},
        GarbageCase{"SatellitesUsedNegative",
                    "GPGGA,101011,4807.038,N,01131.000,E,1,-5,0.9,545.4,M,46.9,M,,",
                    [](const GpsState& s) { EXPECT_EQ(s.SatellitesUsed, "0"); }},
        GarbageCase{"SatellitesInViewOf16Bits", "GPGSV,1,1,32767,01,40,083,46",
                    [](const GpsState& s) {
                        // Only the in-view count is clamped; the used count stays "08" from the
                        // first sentence, and the one satellite entry makes the shown count 1.
                        EXPECT_EQ(s.SatellitesInView, 99);
                        EXPECT_EQ(dashboardLabels()["GPS_Satelliten"].text,
                                  "Satelliten: 1 (sichtbar 99, benutzt 08)");
                    }},
        GarbageCase{"SignalBeyondAnyReceiver", "GPGSV,1,1,01,01,40,083,4000",
                    [](const GpsState& s) { EXPECT_EQ(s.SatelliteTable[1].snr, 99); }},
        GarbageCase{"ClockOfTwoDigits", "GPGGA,12,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
                    [](const GpsState& s) {
                        // A two-digit time is refused; the clock keeps the first sentence's time,
                        // and the stale count, which that sentence reset, rises to 1.
                        EXPECT_EQ(s.ClockText, "10:10:10");
                        EXPECT_EQ(s.StaleCount, 1);
                    }},
        GarbageCase{"ClockWithMinute75", "GPRMC,127500,A,4807.038,N,01131.000,E,0.0,0.0,230394,,",
                    [](const GpsState& s) { EXPECT_EQ(s.ClockText, "10:10:10"); }},
        GarbageCase{"LatitudeBeyondThePole",
                    "GPGGA,101011,9000.0001,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
                    [](const GpsState& s) {
                        // 90 degrees and 0.0001 minutes lies just past the pole, so the first
                        // sentence's latitude text and value stay, 48 + 7.038 / 60 degrees.
                        EXPECT_EQ(s.LatitudeText, "4807.038");
                        EXPECT_NEAR(s.Latitude, 48 + 7.038 / 60, 1e-12);
                        EXPECT_EQ(s.ClockText, "10:10:11"); // the rest of the sentence counts
                    }},
        GarbageCase{"LongitudeBeyondTheDateLine",
                    "GPRMC,101011,A,4807.038,N,18000.5000,W,0.0,0.0,230394,,",
                    [](const GpsState& s) {
                        // 180 degrees and 0.5 minutes west lies past the date line, so the
                        // longitude and its hemisphere letter both stay as the first sentence set
                        // them.
                        EXPECT_EQ(s.LongitudeText, "01131.000");
                        EXPECT_EQ(s.EastWest, 'E');
                        EXPECT_NEAR(s.Longitude, 11 + 31.0 / 60, 1e-12);
                    }},
        GarbageCase{"PoleItselfIsOnTheGlobe",
                    "GPGGA,101011,9000.0000,S,18000.0000,W,1,08,0.9,545.4,M,46.9,M,,",
                    [](const GpsState& s) {
                        // Exactly 90 degrees south and 180 degrees west are accepted, and south
                        // and west make the values negative.
                        EXPECT_DOUBLE_EQ(s.Latitude, -90);
                        EXPECT_DOUBLE_EQ(s.Longitude, -180);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

struct LegCase {
    const char* name;
    const char* satellites;
    double northKm; // the leg goes this far north
    // Whether the leg is expected to appear in the totals.
    bool counted;
};
class OdometerLeg : public AfterSentence, public ::testing::WithParamInterface<LegCase> {};
TEST_P(OdometerLeg, CountsOnlyPlausibleLegs) {
    const LegCase& c = GetParam();
    // Arms the odometer, sets a moving speed and sets the leg's start the way the position step
    // leaves it.
    state.OdometerArmed = true;
    state.Speed = 50;
    state.PreviousLatitudeText = "4700.000";
    state.PreviousLongitudeText = "00930.000";
    char lat[32];
    // At 111.3247 km per degree of latitude, 0.6 km is 0.6 / 111.3247 * 60 = 0.32338 minutes,
    // written as "4700.323381".
    std::snprintf(lat, sizeof lat, "%09.6f", 4700 + c.northKm / 111.3247 * 60);
    eval(std::string("GPGGA,1,") + lat + ",N,00930.000,E,1," + c.satellites +
         ",0.9,545.4,M,46.9,M,,");
    // Both counters start at zero, so a counted leg adds its length, within 10 m, to both, and a
    // refused leg adds nothing.
    EXPECT_NEAR(state.TotalKm, c.counted ? c.northKm : 0, 0.01);
    EXPECT_DOUBLE_EQ(state.DayKm, state.TotalKm);
}
// With eight satellites a 0.6 km leg counts. With three, 0.4 km counts and 0.6 km does not. A 6 km
// jump is refused even with eight.
INSTANTIATE_TEST_SUITE_P(Cases, OdometerLeg,
                         ::testing::Values(LegCase{"NormalLeg", "08", 0.6, true},
                                           LegCase{"ShortLegFewSatellites", "3", 0.4, true},
                                           LegCase{"LongLegFewSatellites", "3", 0.6, false},
                                           LegCase{"JumpOfSixKm", "08", 6, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AfterSentence, OdometerCorrectionAndMiles) {
    // Check 204 makes the odometer count in miles.
    core::settings().setWert(202, "1000"); // +1 %
    core::settings().setCheck(204, true);
    state.OdometerArmed = true;
    state.Speed = 50;
    state.PreviousLatitudeText = "4700.000";
    state.PreviousLongitudeText = "00930.000";
    eval("GPGGA,1,4700.5390,N,00930.000,E,1,08,0.9,545.4,M,46.9,M,,"); // 1.000 km north
    // 1 km times 0.6213712 miles per km times 1.01 for the correction; the tolerance covers the
    // rounding of 0.539 minutes to a kilometre.
    EXPECT_NEAR(state.TotalKm, 1.0 * 0.6213712 * 1.01, 0.002);
}

TEST_F(AfterSentence, FixStatusAndTimeToFix) {
    // UTC as the local zone makes the local day fractions match the manual clock, so noon is 0.5
    // of a day.
    setenv("TZ", "UTC", 1);
    tzset();
    clock.setNow(std::chrono::sys_days(std::chrono::year(2026) / 1 / 10) + std::chrono::hours(12));
    // Without a running source the status shows this fixed text, whatever the language cells hold.
    core::app().gpsRunning = false;
    eval("GPGGA,1,,,,,0,00,,,,,,,");
    EXPECT_EQ(dashboardLabels()["GPS_Status"].text, "no GPS connect");

    core::app().gpsRunning = true;
    state.FixWaitStart = 0.5; // noon
    // 65 000 ms after the wait began at noon, shown as 1:05 in the search label; TimeToFix stays
    // -1 until a fix arrives.
    clock.advanceMs(65000);
    eval("GPGGA,1,,,,,0,00,,,,,,,");
    EXPECT_EQ(dashboardLabels()["GPS_Status"].text, "Kein Fix");
    EXPECT_EQ(dashboardLabels()["GPS_FIX"].text, "Suche 1:05");
    EXPECT_EQ(state.TimeToFix, -1);

    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(dashboardLabels()["GPS_Status"].text, "GPS-Fix");
    // TimeToFix is a day fraction, here 65 / 86400 of a day, measured from the wait start to this
    // fix.
    EXPECT_NEAR(state.TimeToFix * 86400, 65, 0.01);
    clock.advanceMs(10000);
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    // The fix age counts from the first fix sentence 10 s earlier, while the wait keeps its 1:05.
    EXPECT_EQ(dashboardLabels()["GPS_FIX"].text, "Fix seit 00:00:10 (nach 1:05)");

    // Losing the fix starts a new wait.
    eval("GPGGA,1,,,,,0,00,,,,,,,");
    EXPECT_EQ(state.TimeToFix, -1);
    // The new wait starts now, 65 + 10 s after noon.
    EXPECT_NEAR(state.FixWaitStart * 86400, 12 * 3600 + 75, 0.01);
    // Restores the process's time zone for the tests that follow.
    unsetenv("TZ");
    tzset();
}

TEST_F(AfterSentence, LongWaitWithoutSatellitesMarksStaleAndSupervisionStartsANewWait) {
    // With check 249 on, a long wait starts a new wait with a notice; the next test shows the case
    // with it off.
    core::settings().setCheck(249, true);
    setenv("TZ", "UTC", 1);
    tzset();
    clock.setNow(std::chrono::sys_days(std::chrono::year(2026) / 1 / 10) + std::chrono::hours(12));
    state.FixWaitStart = 0.5;
    // The previous sentence tick is set to now and the clock then moves 181 s, so this sentence
    // arrives after three minutes and one second.
    receiveState().PreviousSentenceTick = clock.tickMs();
    clock.advanceMs(3 * 60 * 1000 + 1000);
    // Three minutes without satellites mark the wait as too long, and the supervision after
    // the same sentence starts a new wait, with a notice.
    eval("GPGGA,,,,,,0,00,,,,,,,");
    EXPECT_EQ(state.StaleCount, 0);
    // The new wait begins at this sentence, 181 s after noon, and the stale count starts over at
    // zero.
    EXPECT_NEAR(state.FixWaitStart * 86400, 12 * 3600 + 181, 0.01);
    EXPECT_EQ(state.TimeToFix, -1);
    EXPECT_NE(core::app().infoText.find("Kein Fix seit langem"), std::string::npos);
    // The supervision records this sentence's tick as the last one.
    EXPECT_EQ(receiveState().LastSentenceTick, clock.tickMs());
    unsetenv("TZ");
    tzset();
}

TEST_F(AfterSentence, LongWaitWithoutCheck249Disconnects) {
    core::settings().setCheck(249, false);
    // Connects first, so the test can see the supervision take the connection down again.
    core::window().toggleConnection();
    ASSERT_TRUE(core::window().connectedCaptionShown());
    core::window().startTimer(core::MainTimer::Ablauf);
    // A stale count of 1000 stands for a long wait here; the clock does not move.
    state.StaleCount = 1000;
    receiveState().PreviousSentenceTick = clock.tickMs();
    // A GSA sentence with fix mode 1 carries no fix.
    eval("GPGSA,A,1,,,,,,,,,,,,,,,");
    EXPECT_FALSE(core::window().timerActive(core::MainTimer::Ablauf));
    EXPECT_FALSE(core::window().connectedCaptionShown());
}

TEST_F(AfterSentence, ProgramsAfterFixStartOnce) {
    // Setting 251 names the program, and option 221 of 220 to 222 runs it after a fix.
    core::settings().setWert(251, "/bin/true");
    core::settings().selectOption(221, 220, 222);
    eval("GPGGA,1,,,,,0,00,,,,,,,");
    // wertRuntime(251) stays empty while no fix has been seen, and holds "1" once the program has
    // been started.
    EXPECT_EQ(core::settings().wertRuntime(251), "");
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(core::settings().wertRuntime(251), "1");
}

TEST_F(AfterSentence, CoordinateLinkFileIsWrittenAtTheInterval) {
    test::TempDir dir;
    auto& link = coordinateLinkSettings();
    // The file lies in a temporary directory with a 5 s interval; values 1 fills the URL template,
    // where #1 and #2 take latitude and longitude in decimal degrees.
    link.file = dir.file("koordlnk.txt");
    link.intervalSeconds = 5;
    link.values = 1;
    link.url = "https://maps.example/map?lat=#1&lon=#2";
    eval("GPGGA,1,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,");
    // 48 + 7.038 / 60 = 48.1173, and west makes the longitude -(11 + 31 / 60) = -11.516667. The
    // line ends with CR LF and no ".tmp" file is left beside the target.
    EXPECT_EQ(dir.read("koordlnk.txt"),
              "https://maps.example/map?lat=48.117300&lon=-11.516667\r\n");
    EXPECT_FALSE(std::filesystem::exists(link.file + ".tmp"));
    clock.advanceMs(1000);
    eval("GPGGA,1,4808.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,");
    // One second after the last write, the new position is not written.
    EXPECT_EQ(dir.read("koordlnk.txt"),
              "https://maps.example/map?lat=48.117300&lon=-11.516667\r\n");
    clock.advanceMs(4000);
    // Five seconds after the first write the file is written again; values 2 writes only
    // "latitude,longitude", and 48 + 8.038 / 60 = 48.133967.
    link.values = 2;
    eval("GPGGA,1,4808.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(dir.read("koordlnk.txt"), "48.133967,-11.516667\r\n");
}

TEST_F(AfterSentence, DailyResetClearsTheDayCounterOncePerDay) {
    // Option 212 of 212 and 213 turns the daily reset on; setting 220 holds the date of the last
    // reset, here an old one.
    core::settings().selectOption(212, 212, 213);
    core::settings().setWert(220, "01/01/99");
    state.DayKm = 5;
    eval("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    EXPECT_EQ(state.DayKm, 0);
    // The first sentence clears the day counter and stores today's date; a second sentence on the
    // same day leaves both the counter and the date alone.
    const std::string today = core::settings().wert(220);
    EXPECT_NE(today, "01/01/99");
    state.DayKm = 3;
    eval("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    EXPECT_EQ(state.DayKm, 3);
    EXPECT_EQ(core::settings().wert(220), today);
}
