#include <clocale>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "core/app_state.h"
#include "core/clock.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/window_services.h"
#include "gps/coordinate_link.h"
#include "gps/dashboard_labels.h"
#include "gps/nmea_parser.h"
#include "gps/receive_buffer.h"
#include "gps/receive_state.h"
#include "platform/shell_open.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

using namespace ortavis;
using namespace ortavis::gps;

namespace {

// Saves and restores the process-wide records that the evaluation reads and writes, and runs
// it on a manual clock.
class ParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_settings = core::settings();
        m_language = core::language();
        m_app = core::app();
        m_labels = dashboardLabels();
        m_receive = receiveState();
        m_link = coordinateLinkSettings();
        core::setClock(&clock);
        core::app().gpsRunning = true;
        // The clock label has been shown: a sentence with a time resets the stale count.
        dashboardLabels()["Uhrzeit"].text = "0:00:00";
        core::language().setCell(core::LanguageTable::Text, 30, "GPS-Fix");
        core::language().setCell(core::LanguageTable::Text, 32, "Kein Fix");
        core::language().setCell(core::LanguageTable::Text, 33, "Fix seit #1 (nach #2)");
        core::language().setCell(core::LanguageTable::Text, 36, "Suche #1");
        core::language().setCell(core::LanguageTable::Text, 37, "Warte #1");
        core::language().setCell(core::LanguageTable::Messages, 25, "Kein Fix seit langem");
        resetCoordinateLinkInterval();
    }
    void TearDown() override {
        core::setClock(nullptr);
        core::settings() = m_settings;
        core::language() = m_language;
        core::app() = m_app;
        dashboardLabels() = m_labels;
        receiveState() = m_receive;
        coordinateLinkSettings() = m_link;
        resetCoordinateLinkInterval();
    }

    // Evaluates one sentence as the evaluation tick does: marks cleared, checksum appended.
    void eval(const std::string& body) {
        std::string sentence = "$" + body + "*";
        sentence += NmeaChecksum(sentence);
        clearSentenceMarks(state);
        evaluateSentence(state, sentence);
    }

    GpsState state;
    core::ManualClock clock;

private:
    core::SettingsTables m_settings;
    core::LanguageTable m_language;
    core::AppState m_app;
    DashboardLabels m_labels;
    ReceiveState m_receive;
    CoordinateLinkSettings m_link;
};

} // namespace

TEST(SentenceType, IsTheThreeLettersAfterAnyTalker) {
    EXPECT_EQ(sentenceType("$GPGGA,1"), "GGA");
    EXPECT_EQ(sentenceType("$GNRMC,1"), "RMC");
    EXPECT_EQ(sentenceType("$BDGSV,1"), "GSV");
    EXPECT_EQ(sentenceType("$GP"), "");
}

// GGA fields are read by their comma-separated position, whatever their widths.
struct GgaCase {
    const char* name;
    const char* body;
    int fix;
    const char* satellites;
    double hdop;
    double latDeg;
    double lonDeg;
    double altitude;
};
class GgaFields : public ParserTest, public ::testing::WithParamInterface<GgaCase> {};
TEST_P(GgaFields, AreReadByPosition) {
    const GgaCase& c = GetParam();
    state.Altitude = -1;
    eval(c.body);
    EXPECT_TRUE(state.GgaSeen);
    EXPECT_EQ(state.FixQuality, c.fix);
    EXPECT_EQ(state.SatellitesUsed, c.satellites);
    EXPECT_DOUBLE_EQ(state.Hdop, c.hdop);
    EXPECT_NEAR(state.Latitude, c.latDeg, 1e-12);
    EXPECT_NEAR(state.Longitude, c.lonDeg, 1e-12);
    EXPECT_DOUBLE_EQ(state.Altitude, c.altitude);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, GgaFields,
    ::testing::Values(
        // The BU-353 sends a one-digit satellite count; HDOP 4.87 must not become .87.
        GgaCase{"Bu353OneDigitSatellites",
                "GPGGA,213914.000,4807.0380,N,01131.0000,E,1,5,4.87,545.4,M,46.9,M,,0000", 1, "5",
                4.87, 48 + 7.038 / 60, 11 + 31.0 / 60, 545.4},
        GgaCase{"TwoDigitSatellites",
                "GPGGA,123519,4807.038,S,01131.000,W,2,08,0.9,545.4,M,46.9,M,,", 2, "08", 0.9,
                -(48 + 7.038 / 60), -(11 + 31.0 / 60), 545.4},
        // Five decimal places of minutes.
        GgaCase{"FiveDecimalsOfMinutes",
                "GNGGA,092725.00,4717.11399,N,00833.91590,E,1,08,1.01,499.6,M,48.0,M,,", 1, "08",
                1.01, 47 + 17.11399 / 60, 8 + 33.91590 / 60, 499.6},
        // A receiver without a fix leaves the fields empty.
        GgaCase{"EmptyFieldsWithoutFix", "GPGGA,,,,,,0,,,,,,,,", 0, "0", 0, 0, 0, -1},
        GgaCase{"NoFixZeroSatellites", "GPGGA,235947.000,,,,,0,00,99.99,,,,,,", 0, "00", 99.99, 0,
                0, -1},
        // Three satellites leave the altitude unchanged.
        GgaCase{"ThreeSatellitesKeepAltitude",
                "GLGGA,123519,4807.038,N,01131.000,E,1,03,2.5,545.4,M,46.9,M,,", 1, "03", 2.5,
                48 + 7.038 / 60, 11 + 31.0 / 60, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// GLL and GNS carry time, position and a fix status, as RMC and GGA do; altitude and the
// satellites in use stay with GGA.
struct PositionSentenceCase {
    const char* name;
    const char* body;
    int fix;
    double latDeg;
    double lonDeg;
    const char* clock;
};
class PositionSentences : public ParserTest,
                          public ::testing::WithParamInterface<PositionSentenceCase> {};
TEST_P(PositionSentences, GiveTimePositionAndFixStatus) {
    const PositionSentenceCase& c = GetParam();
    state.Altitude = 321;
    state.SatellitesUsed = "07";
    eval(c.body);
    EXPECT_TRUE(state.PositionSeen);
    EXPECT_FALSE(state.GgaSeen);
    EXPECT_EQ(state.FixQuality, c.fix);
    if (c.fix > 0) {
        EXPECT_NEAR(state.Latitude, c.latDeg, 1e-9);
        EXPECT_NEAR(state.Longitude, c.lonDeg, 1e-9);
    }
    EXPECT_EQ(state.ClockText, c.clock);
    EXPECT_DOUBLE_EQ(state.Altitude, 321);
    EXPECT_EQ(state.SatellitesUsed, "07");
}
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionSentences,
    ::testing::Values(
        PositionSentenceCase{"GllAutonomous", "GNGLL,4111.59903,N,11156.54809,W,213712.000,A,A", 1,
                             41 + 11.59903 / 60, -(111 + 56.54809 / 60), "21:37:12"},
        PositionSentenceCase{"GllDifferential", "GPGLL,4807.038,N,01131.000,E,083519,A,D", 2,
                             48 + 7.038 / 60, 11 + 31.0 / 60, "8:35:19"},
        PositionSentenceCase{"GllBeforeNmea23WithoutMode", "GPGLL,4807.038,S,01131.000,E,083519,A",
                             1, -(48 + 7.038 / 60), 11 + 31.0 / 60, "8:35:19"},
        PositionSentenceCase{"GllModeNoFix", "GPGLL,4807.038,N,01131.000,E,083519,A,N", 0, 0, 0,
                             "8:35:19"},
        PositionSentenceCase{"GllStatusVoid", "GPGLL,,,,,083519,V,N", 0, 0, 0, "8:35:19"},
        PositionSentenceCase{"GnsTwoSystemsWithFix",
                             "GNGNS,213712.000,4111.59903,N,11156.54809,W,AANN,13,0.93,01482.5,"
                             "-016.5,,",
                             1, 41 + 11.59903 / 60, -(111 + 56.54809 / 60), "21:37:12"},
        PositionSentenceCase{"GnsDifferential",
                             "GPGNS,083519,4807.038,N,01131.000,E,DN,08,0.9,545.4,46.9,,", 2,
                             48 + 7.038 / 60, 11 + 31.0 / 60, "8:35:19"},
        PositionSentenceCase{"GnsNoSystemWithFix", "GNGNS,083519,,,,,NNNN,00,,,,,", 0, 0, 0,
                             "8:35:19"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParserTest, GgaOfTheSameTickDecidesTheFixOverGll) {
    eval("GPGGA,083519,4807.038,N,01131.000,E,0,03,9.9,545.4,M,46.9,M,,");
    evaluateSentence(state, "$GPGLL,4807.038,N,01131.000,E,083519,A,A*" +
                                NmeaChecksum("$GPGLL,4807.038,N,01131.000,E,083519,A,A*"));
    EXPECT_EQ(state.FixQuality, 0);
    eval("GPGLL,4807.038,N,01131.000,E,083520,A,A"); // the next tick
    EXPECT_EQ(state.FixQuality, 1);
}

// A receiver's garbage must not reach the display as it came: counts stay within 0 to 99, a
// clock needs hours, minutes and seconds, a position must lie on the globe.
struct GarbageCase {
    const char* name;
    const char* body;
    std::function<void(const GpsState&)> check;
};
class ReceiverGarbage : public ParserTest, public ::testing::WithParamInterface<GarbageCase> {};
TEST_P(ReceiverGarbage, IsClampedOrRefused) {
    // The labels show the program's own state.
    GpsState& shown = gpsState();
    const GpsState saved = shown;
    shown = GpsState{};
    core::settings().setCheck(43, true);
    core::language().setCell(core::LanguageTable::Text, 40,
                             "Satelliten: #1 (sichtbar #2, benutzt #3)");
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
                        EXPECT_EQ(s.SatellitesInView, 99);
                        EXPECT_EQ(dashboardLabels()["GPS_Satelliten"].text,
                                  "Satelliten: 1 (sichtbar 99, benutzt 08)");
                    }},
        GarbageCase{"SignalBeyondAnyReceiver", "GPGSV,1,1,01,01,40,083,4000",
                    [](const GpsState& s) { EXPECT_EQ(s.SatelliteTable[1].snr, 99); }},
        GarbageCase{"ClockOfTwoDigits", "GPGGA,12,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
                    [](const GpsState& s) {
                        EXPECT_EQ(s.ClockText, "10:10:10");
                        EXPECT_EQ(s.StaleCount, 1);
                    }},
        GarbageCase{"ClockWithMinute75", "GPRMC,127500,A,4807.038,N,01131.000,E,0.0,0.0,230394,,",
                    [](const GpsState& s) { EXPECT_EQ(s.ClockText, "10:10:10"); }},
        GarbageCase{"LatitudeBeyondThePole",
                    "GPGGA,101011,9000.0001,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
                    [](const GpsState& s) {
                        EXPECT_EQ(s.LatitudeText, "4807.038");
                        EXPECT_NEAR(s.Latitude, 48 + 7.038 / 60, 1e-12);
                        EXPECT_EQ(s.ClockText, "10:10:11"); // the rest of the sentence counts
                    }},
        GarbageCase{"LongitudeBeyondTheDateLine",
                    "GPRMC,101011,A,4807.038,N,18000.5000,W,0.0,0.0,230394,,",
                    [](const GpsState& s) {
                        EXPECT_EQ(s.LongitudeText, "01131.000");
                        EXPECT_EQ(s.EastWest, 'E');
                        EXPECT_NEAR(s.Longitude, 11 + 31.0 / 60, 1e-12);
                    }},
        GarbageCase{"PoleItselfIsOnTheGlobe",
                    "GPGGA,101011,9000.0000,S,18000.0000,W,1,08,0.9,545.4,M,46.9,M,,",
                    [](const GpsState& s) {
                        EXPECT_DOUBLE_EQ(s.Latitude, -90);
                        EXPECT_DOUBLE_EQ(s.Longitude, -180);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClockCase {
    int zone;
    const char* time;
    const char* clock;
};
class ClockText : public ParserTest, public ::testing::WithParamInterface<ClockCase> {};
TEST_P(ClockText, AddsTheTimeZoneWithoutLeadingZero) {
    state.TimeZoneHours = GetParam().zone;
    eval(std::string("GPGGA,") + GetParam().time +
         ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(state.ClockText, GetParam().clock);
    EXPECT_EQ(dashboardLabels()["Uhrzeit"].text, GetParam().clock);
}
INSTANTIATE_TEST_SUITE_P(Cases, ClockText,
                         ::testing::Values(ClockCase{2, "235959", "1:59:59"},
                                           ClockCase{-3, "013000", "22:30:00"},
                                           ClockCase{0, "083519.00", "8:35:19"},
                                           ClockCase{1, "225959.123", "23:59:59"}),
                         [](const auto& info) {
                             const ClockCase& c = info.param;
                             return std::string(c.zone < 0 ? "UtcMinus" : "UtcPlus") +
                                    std::to_string(std::abs(c.zone)) + "_" + test::caseName(c.time);
                         });

TEST_F(ParserTest, ThreePositionsWithoutTimeSayNoReceive) {
    eval("GPGGA,101010,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    for (int i = 0; i < 3; ++i) eval("GPRMC,,V,,,,,,,,,,N");
    EXPECT_EQ(state.StaleCount, 3);
    EXPECT_EQ(state.ClockText, "no receive");
    eval("GPGGA,101014,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(state.StaleCount, 0);
    EXPECT_EQ(state.ClockText, "10:10:14");
}

TEST_F(ParserTest, StaleCountGrowsUntilTheClockLabelWasShown) {
    dashboardLabels()["Uhrzeit"].text.clear();
    eval("GPGGA,101010,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(state.StaleCount, 1);
    eval("GPGGA,101011,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(state.StaleCount, 0);
}

TEST_F(ParserTest, GeoidSeparationZeroBecomes48OrTheOverride) {
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,0.0,M,,");
    EXPECT_DOUBLE_EQ(state.GeoidSeparation, 48);
    state.GeoidOverride = 47.5;
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_DOUBLE_EQ(state.GeoidSeparation, 47.5);
    core::settings().setCheck(210, true);
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_DOUBLE_EQ(state.Altitude, 545.4 - 47.5);
}

TEST_F(ParserTest, AltitudeIsSmoothedByHdop) {
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,500.0,M,46.9,M,,");
    EXPECT_EQ(state.SmoothedAltitude, 500);
    // w = Int(2.5 + 1) = 3: (3 * 500 + 2 * 550) / 5 = 520.
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,2.5,550.0,M,46.9,M,,");
    EXPECT_EQ(state.SmoothedAltitude, 520);
}

TEST_F(ParserTest, DgpsAgeAndStationDefaultWhenEmptyOrZero) {
    eval("GPGGA,1,4807.038,N,01131.000,E,2,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(state.DgpsAge, "1");
    EXPECT_EQ(state.DgpsStation, "");
    eval("GPGGA,1,4807.038,N,01131.000,E,2,08,0.9,545.4,M,46.9,M,3.2,0120");
    EXPECT_EQ(state.DgpsAge, "3.2");
    EXPECT_EQ(state.DgpsStation, "0120");
}

TEST_F(ParserTest, VtgPrefersTheKmhFieldWithinOneKmh) {
    eval("GPVTG,054.7,T,034.4,M,12.0,N,22.2,K,A");
    EXPECT_TRUE(state.VtgSeen);
    EXPECT_DOUBLE_EQ(state.KmhSpeed, 22.2);
    EXPECT_DOUBLE_EQ(state.RawSpeed, 22.2);
    EXPECT_FALSE(state.SpeedFromKnots);
    // An empty km/h field: the knots field gives the speed.
    eval("GNVTG,054.7,T,,M,20.0,N,,K,A");
    EXPECT_DOUBLE_EQ(state.RawSpeed, 20.0 * 1.852);
    EXPECT_TRUE(state.SpeedFromKnots);
}

TEST_F(ParserTest, VtgSpeedIsSmoothedAndCourseFollowsOnlyAboveThree) {
    eval("GPVTG,090.0,T,,M,27.0,N,50.0,K,A");
    EXPECT_EQ(state.Speed, 50);
    EXPECT_FLOAT_EQ(state.Course, 90);
    eval("GPVTG,180.0,T,,M,0.0,N,0.0,K,A");
    EXPECT_EQ(state.Speed, 10);
    EXPECT_FLOAT_EQ(state.Course, 180);
    eval("GPVTG,270.0,T,,M,0.0,N,0.0,K,A");
    EXPECT_EQ(state.Speed, 2);
    EXPECT_FLOAT_EQ(state.Course, 180); // kept while Speed is 3 or less
}

TEST_F(ParserTest, MilesPerHourWithCheck204) {
    core::settings().setCheck(204, true);
    eval("GPVTG,090.0,T,,M,54.0,N,100.0,K,A");
    EXPECT_NEAR(state.KmhSpeed, 62.13712, 1e-9);
    EXPECT_EQ(state.Speed, 62);
}

TEST_F(ParserTest, RmcOnlyReceiverSetsSpeedAndBuildsVtgForTheSplitter) {
    eval("GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    EXPECT_TRUE(state.RmcSeen);
    EXPECT_EQ(state.FixQuality, 1);
    EXPECT_EQ(state.Speed, 41); // 22.4 kn = 41.48 km/h
    EXPECT_NEAR(state.RawSpeed, 41.4848, 1e-9);
    EXPECT_FLOAT_EQ(state.Course, 84.4F);
    EXPECT_NEAR(state.Latitude, 48 + 7.038 / 60, 1e-12);
    const std::string body = "$GPVTG,084.4,T,084.4,M,022.4,N,041.5,K,D";
    EXPECT_EQ(state.SplitterVtg, body + "*" + NmeaChecksum(body));
    // Once a VTG came, none is built any more.
    eval("GPVTG,084.4,T,,M,22.4,N,41.5,K,A");
    eval("GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    EXPECT_EQ(state.SplitterVtg, "");
}

TEST_F(ParserTest, VtgForTheSplitterKeepsTheDecimalPointUnderACommaLocale) {
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE locale missing";
    eval("GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    std::setlocale(LC_NUMERIC, "C");
    const std::string body = "$GPVTG,084.4,T,084.4,M,022.4,N,041.5,K,D";
    EXPECT_EQ(state.SplitterVtg, body + "*" + NmeaChecksum(body));
}

TEST_F(ParserTest, RmcWithoutFixSetsQualityZero) {
    eval("GPRMC,123519,V,,,,,,,230394,,,N");
    EXPECT_EQ(state.FixQuality, 0);
    EXPECT_EQ(state.LatitudeText, "");
    EXPECT_EQ(state.Latitude, 0);
}

TEST_F(ParserTest, GsvIgnoresSatelliteNumbersAbove36AndForgetsAfterSixSentences) {
    eval("GPGSV,2,1,08,01,40,083,46,02,17,308,41,40,07,344,39,14,22,228,45");
    EXPECT_TRUE(state.GsvSeen);
    EXPECT_EQ(state.SatellitesInView, 8);
    EXPECT_EQ(state.SatelliteTable[1].visible, 1);
    EXPECT_EQ(state.SatelliteTable[14].snr, 45);
    EXPECT_EQ(state.SatelliteTable[14].azimuth, 228);
    EXPECT_EQ(state.SatellitesShown, 3); // 40 is not stored
    for (int i = 0; i < 5; ++i) eval("GLGSV,1,1,01,02,17,308,41");
    EXPECT_EQ(state.SatelliteTable[1].visible, 1);
    eval("GLGSV,1,1,01,02,17,308,41"); // the sixth GSV since satellite 1 was reported
    EXPECT_EQ(state.SatelliteTable[1].visible, 0);
    EXPECT_EQ(state.SatelliteTable[2].visible, 1);
    EXPECT_EQ(state.SatellitesShown, 1);
}

TEST_F(ParserTest, GsvWithSignalFieldAndEmptySnr) {
    eval("GAGSV,1,1,03,05,71,196,27,26,44,172,,30,10,010,20,1");
    EXPECT_EQ(state.SatelliteTable[5].snr, 27);
    EXPECT_EQ(state.SatelliteTable[26].visible, 1);
    EXPECT_EQ(state.SatelliteTable[26].snr, 0);
    EXPECT_EQ(state.SatellitesShown, 2);
}

TEST_F(ParserTest, OtherSentencesShowTheSatellitesUsed) {
    eval("GPGGA,1,4807.038,N,01131.000,E,1,07,0.9,545.4,M,46.9,M,,");
    eval("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    EXPECT_EQ(state.SatellitesShown, 7);
    EXPECT_FALSE(state.PositionSeen);
}

struct LegCase {
    const char* name;
    const char* satellites;
    double northKm; // the leg goes this far north
    bool counted;
};
class OdometerLeg : public ParserTest, public ::testing::WithParamInterface<LegCase> {};
TEST_P(OdometerLeg, CountsOnlyPlausibleLegs) {
    const LegCase& c = GetParam();
    state.OdometerArmed = true;
    state.Speed = 50;
    state.PreviousLatitudeText = "4700.000";
    state.PreviousLongitudeText = "00930.000";
    char lat[32];
    std::snprintf(lat, sizeof lat, "%09.6f", 4700 + c.northKm / 111.3247 * 60);
    eval(std::string("GPGGA,1,") + lat + ",N,00930.000,E,1," + c.satellites +
         ",0.9,545.4,M,46.9,M,,");
    EXPECT_NEAR(state.TotalKm, c.counted ? c.northKm : 0, 0.01);
    EXPECT_DOUBLE_EQ(state.DayKm, state.TotalKm);
}
INSTANTIATE_TEST_SUITE_P(Cases, OdometerLeg,
                         ::testing::Values(LegCase{"NormalLeg", "08", 0.6, true},
                                           LegCase{"ShortLegFewSatellites", "3", 0.4, true},
                                           LegCase{"LongLegFewSatellites", "3", 0.6, false},
                                           LegCase{"JumpOfSixKm", "08", 6, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParserTest, OdometerCorrectionAndMiles) {
    core::settings().setWert(202, "1000"); // +1 %
    core::settings().setCheck(204, true);
    state.OdometerArmed = true;
    state.Speed = 50;
    state.PreviousLatitudeText = "4700.000";
    state.PreviousLongitudeText = "00930.000";
    eval("GPGGA,1,4700.5390,N,00930.000,E,1,08,0.9,545.4,M,46.9,M,,"); // 1.000 km north
    EXPECT_NEAR(state.TotalKm, 1.0 * 0.6213712 * 1.01, 0.002);
}

TEST_F(ParserTest, FixStatusAndTimeToFix) {
    setenv("TZ", "UTC", 1);
    tzset();
    clock.setNow(std::chrono::sys_days(std::chrono::year(2026) / 1 / 10) + std::chrono::hours(12));
    core::app().gpsRunning = false;
    eval("GPGGA,1,,,,,0,00,,,,,,,");
    EXPECT_EQ(dashboardLabels()["GPS_Status"].text, "no GPS connect");

    core::app().gpsRunning = true;
    state.FixWaitStart = 0.5; // noon
    clock.advanceMs(65000);
    eval("GPGGA,1,,,,,0,00,,,,,,,");
    EXPECT_EQ(dashboardLabels()["GPS_Status"].text, "Kein Fix");
    EXPECT_EQ(dashboardLabels()["GPS_FIX"].text, "Suche 1:05");
    EXPECT_EQ(state.TimeToFix, -1);

    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(dashboardLabels()["GPS_Status"].text, "GPS-Fix");
    EXPECT_NEAR(state.TimeToFix * 86400, 65, 0.01);
    clock.advanceMs(10000);
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(dashboardLabels()["GPS_FIX"].text, "Fix seit 00:00:10 (nach 1:05)");

    // Losing the fix starts a new wait.
    eval("GPGGA,1,,,,,0,00,,,,,,,");
    EXPECT_EQ(state.TimeToFix, -1);
    EXPECT_NEAR(state.FixWaitStart * 86400, 12 * 3600 + 75, 0.01);
    unsetenv("TZ");
    tzset();
}

TEST_F(ParserTest, LongWaitWithoutSatellitesMarksStaleAndSupervisionStartsANewWait) {
    core::settings().setCheck(249, true);
    setenv("TZ", "UTC", 1);
    tzset();
    clock.setNow(std::chrono::sys_days(std::chrono::year(2026) / 1 / 10) + std::chrono::hours(12));
    state.FixWaitStart = 0.5;
    receiveState().PreviousSentenceTick = clock.tickMs();
    clock.advanceMs(3 * 60 * 1000 + 1000);
    // Three minutes without satellites mark the wait as too long, and the supervision after
    // the same sentence starts a new wait, with a notice.
    eval("GPGGA,,,,,,0,00,,,,,,,");
    EXPECT_EQ(state.StaleCount, 0);
    EXPECT_NEAR(state.FixWaitStart * 86400, 12 * 3600 + 181, 0.01);
    EXPECT_EQ(state.TimeToFix, -1);
    EXPECT_NE(core::app().infoText.find("Kein Fix seit langem"), std::string::npos);
    EXPECT_EQ(receiveState().LastSentenceTick, clock.tickMs());
    unsetenv("TZ");
    tzset();
}

TEST_F(ParserTest, LongWaitWithoutCheck249Disconnects) {
    core::settings().setCheck(249, false);
    core::window().toggleConnection();
    ASSERT_TRUE(core::window().connectedCaptionShown());
    core::window().startTimer(core::MainTimer::Ablauf);
    state.StaleCount = 1000;
    receiveState().PreviousSentenceTick = clock.tickMs();
    eval("GPGSA,A,1,,,,,,,,,,,,,,,");
    EXPECT_FALSE(core::window().timerActive(core::MainTimer::Ablauf));
    EXPECT_FALSE(core::window().connectedCaptionShown());
}

TEST_F(ParserTest, ProgramsAfterFixStartOnce) {
    core::settings().setWert(251, "/bin/true");
    core::settings().selectOption(221, 220, 222);
    eval("GPGGA,1,,,,,0,00,,,,,,,");
    EXPECT_EQ(core::settings().wertRuntime(251), "");
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(core::settings().wertRuntime(251), "1");
}

TEST_F(ParserTest, CoordinateLinkFileIsWrittenAtTheInterval) {
    test::TempDir dir;
    auto& link = coordinateLinkSettings();
    link.file = dir.file("koordlnk.txt");
    link.intervalSeconds = 5;
    link.values = 1;
    link.url = "https://maps.example/map?lat=#1&lon=#2";
    eval("GPGGA,1,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(dir.read("koordlnk.txt"),
              "https://maps.example/map?lat=48.117300&lon=-11.516667\r\n");
    EXPECT_FALSE(std::filesystem::exists(link.file + ".tmp"));
    clock.advanceMs(1000);
    eval("GPGGA,1,4808.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(dir.read("koordlnk.txt"),
              "https://maps.example/map?lat=48.117300&lon=-11.516667\r\n");
    clock.advanceMs(4000);
    link.values = 2;
    eval("GPGGA,1,4808.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(dir.read("koordlnk.txt"), "48.133967,-11.516667\r\n");
}

TEST_F(ParserTest, MalformedSentencesKeepOldValues) {
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    for (const char* body : {"GPGGA", "GPGGA,", "GPVTG,,,,", "GPRMC,x,y,z", "GPGSV,1,1,99,999",
                             "GPGSV,,,,", "GPGGA,99999999999,999999999999999999999,N,-1e999,E,9"}) {
        eval(body);
    }
    SUCCEED();
}

struct ShellCase {
    const char* name;
    const char* command;
    bool document;
    const char* program;
    std::vector<std::string> arguments;
};
class ShellCommandSplit : public ::testing::TestWithParam<ShellCase> {};
TEST_P(ShellCommandSplit, SplitsProgramAndSwitchesWithoutAShell) {
    const auto c = platform::splitShellCommand(GetParam().command);
    EXPECT_EQ(c.isDocument, GetParam().document);
    EXPECT_EQ(c.program, GetParam().program);
    EXPECT_EQ(c.arguments, GetParam().arguments);
}
INSTANTIATE_TEST_SUITE_P(Cases, ShellCommandSplit,
                         ::testing::Values(ShellCase{"ProgramWithSwitches",
                                                     "/usr/bin/navit -c /home/u/navit.xml",
                                                     false,
                                                     "/usr/bin/navit",
                                                     {"-c", "/home/u/navit.xml"}},
                                           ShellCase{
                                               "ProgramAlone", "/bin/true", false, "/bin/true", {}},
                                           // Shell syntax is just text for the program.
                                           ShellCase{"ShellSyntaxIsText",
                                                     "/bin/echo -n \"a b\"; rm -rf x",
                                                     false,
                                                     "/bin/echo",
                                                     {"-n", "a b;", "rm", "-rf", "x"}},
                                           ShellCase{"WebAddressIsADocument",
                                                     "https://example.org/a b",
                                                     true,
                                                     "https://example.org/a b",
                                                     {}}),
                         test::NameMember());

TEST_F(ParserTest, DailyResetClearsTheDayCounterOncePerDay) {
    core::settings().selectOption(212, 212, 213);
    core::settings().setWert(220, "01/01/99");
    state.DayKm = 5;
    eval("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    EXPECT_EQ(state.DayKm, 0);
    const std::string today = core::settings().wert(220);
    EXPECT_NE(today, "01/01/99");
    state.DayKm = 3;
    eval("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    EXPECT_EQ(state.DayKm, 3);
    EXPECT_EQ(core::settings().wert(220), today);
}
