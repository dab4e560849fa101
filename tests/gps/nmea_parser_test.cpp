/*
 * Tests the NMEA sentence decoder by feeding it one sentence body at a time and checking the
 * GpsState fields it fills. The fixture turns each body into a full sentence with "$", "*" and its
 * checksum, clears the per-tick marks as a new tick would, and decodes with its own DecodeOptions.
 * State persists across the eval calls of one test, so the order of calls in a test is part of
 * what it checks: smoothing, ageing, stale counting and the GGA-over-GLL rule all depend on what
 * came before.
 */
#include "gps/nmea_parser.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "gps/receive_buffer.h"
#include "support/case_names.h"

using namespace ortavis;
using namespace ortavis::gps;

namespace {

// Decodes into a state of its own with options of its own: decoding touches nothing else, so
// the tests need no settings, language texts or labels.
class ParserTest : public ::testing::Test {
protected:
    // Decodes one sentence as the evaluation tick does: marks cleared, checksum appended.
    void eval(const std::string& body) {
        // The checksum is taken over the text that already ends in "*", so it covers exactly the
        // characters between "$" and "*"; the two hex digits are then appended after the star.
        std::string sentence = "$" + body + "*";
        sentence += NmeaChecksum(sentence);
        // Without this clear, marks such as GgaSeen from an earlier eval would carry into the next
        // sentence, and rules that apply only within one tick would leak across ticks.
        clearSentenceMarks(state);
        // The decoder writes straight into the fixture's state, so a test can preset fields
        // beforehand and see whether a sentence left them alone.
        decodeSentence(state, sentence, options);
    }

    // A fresh state for each test; within a test it accumulates everything decoded so far.
    GpsState state;
    DecodeOptions options;
};

} // namespace

// The type is the three letters after "$" and a two-letter talker of any kind; a sentence too
// short to hold them gives an empty string.
TEST(SentenceType, IsTheThreeLettersAfterAnyTalker) {
    EXPECT_EQ(sentenceType("$GPGGA,1"), "GGA");
    EXPECT_EQ(sentenceType("$GNRMC,1"), "RMC");
    EXPECT_EQ(sentenceType("$BDGSV,1"), "GSV");
    EXPECT_EQ(sentenceType("$GP"), "");
}

// GGA fields are read by their comma-separated position, whatever their widths.
struct GgaCase {
    // Also used as the generated test name.
    const char* name;
    const char* body;
    int fix;
    // Kept as text so that a count such as "08" can be compared with its leading zero.
    const char* satellites;
    double hdop;
    // Expected latitude in decimal degrees: ddmm.mmm becomes dd + mm.mmm / 60, so 4807.038 gives
    // 48 + 7.038 / 60, about 48.1173; S makes it negative, as W does for longitude.
    double latDeg;
    double lonDeg;
    // -1 here means the decoder must not have written the altitude at all.
    double altitude;
};
class GgaFields : public ParserTest, public ::testing::WithParamInterface<GgaCase> {};
TEST_P(GgaFields, AreReadByPosition) {
    const GgaCase& c = GetParam();
    // The preset makes an untouched altitude visible: cases without a fix, or with only three
    // satellites, expect this -1 to survive.
    state.Altitude = -1;
    eval(c.body);
    EXPECT_TRUE(state.GgaSeen);
    EXPECT_EQ(state.FixQuality, c.fix);
    // An empty satellite field reads as "0", a field of "00" stays "00".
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
    // Both presets must survive: GNS carries its own satellite count and altitude, yet neither may
    // overwrite what GGA gave.
    state.Altitude = 321;
    state.SatellitesUsed = "07";
    eval(c.body);
    EXPECT_TRUE(state.PositionSeen);
    EXPECT_FALSE(state.GgaSeen);
    EXPECT_EQ(state.FixQuality, c.fix);
    // Without a fix the coordinates are not checked, since the sentences may carry stale or empty
    // fields.
    if (c.fix > 0) {
        EXPECT_NEAR(state.Latitude, c.latDeg, 1e-9);
        EXPECT_NEAR(state.Longitude, c.lonDeg, 1e-9);
    }
    // The hour has no leading zero, so 083519 reads "8:35:19".
    EXPECT_EQ(state.ClockText, c.clock);
    EXPECT_DOUBLE_EQ(state.Altitude, 321);
    EXPECT_EQ(state.SatellitesUsed, "07");
}
// The fix follows the mode letters: A gives 1, D gives 2, N or a V status gives 0; a GLL without
// the mode field takes 1 from status A; in GNS one letter per system, and any A or D gives the
// fix.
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

// The GGA reports no fix (quality 0) while the GLL decoded in the same tick says A.
TEST_F(ParserTest, GgaOfTheSameTickDecidesTheFixOverGll) {
    eval("GPGGA,083519,4807.038,N,01131.000,E,0,03,9.9,545.4,M,46.9,M,,");
    // The GLL of the same tick: its marks are not cleared.
    decodeSentence(state,
                   "$GPGLL,4807.038,N,01131.000,E,083519,A,A*" +
                       NmeaChecksum("$GPGLL,4807.038,N,01131.000,E,083519,A,A*"),
                   options);
    // Within one tick the GGA's quality wins over the GLL.
    EXPECT_EQ(state.FixQuality, 0);
    eval("GPGLL,4807.038,N,01131.000,E,083520,A,A"); // the next tick
    // After the marks were cleared, the GLL alone decides and gives 1.
    EXPECT_EQ(state.FixQuality, 1);
}

struct ClockCase {
    // Hours added to the UTC time of the sentence; may be negative.
    int zone;
    const char* time;
    const char* clock;
};
class ClockText : public ParserTest, public ::testing::WithParamInterface<ClockCase> {};
// Worked: 23:59:59 plus 2 hours wraps to 1:59:59, 01:30:00 minus 3 wraps back to 22:30:00, and
// fractional seconds are dropped.
TEST_P(ClockText, AddsTheTimeZoneWithoutLeadingZero) {
    state.TimeZoneHours = GetParam().zone;
    eval(std::string("GPGGA,") + GetParam().time +
         ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(state.ClockText, GetParam().clock);
}
INSTANTIATE_TEST_SUITE_P(Cases, ClockText,
                         ::testing::Values(ClockCase{2, "235959", "1:59:59"},
                                           ClockCase{-3, "013000", "22:30:00"},
                                           ClockCase{0, "083519.00", "8:35:19"},
                                           ClockCase{1, "225959.123", "23:59:59"}),
                         [](const auto& info) {
                             const ClockCase& c = info.param;
                             // The sign becomes a word and the zone its absolute value, so a name
                             // such as "UtcMinus3_" followed by the time's case name never
                             // contains a minus sign.
                             return std::string(c.zone < 0 ? "UtcMinus" : "UtcPlus") +
                                    std::to_string(std::abs(c.zone)) + "_" + test::caseName(c.time);
                         });

// A timed GGA, then three RMC sentences that carry no time and no fix.
TEST_F(ParserTest, ThreePositionsWithoutTimeSayNoReceive) {
    eval("GPGGA,101010,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    for (int i = 0; i < 3; ++i) eval("GPRMC,,V,,,,,,,,,,N");
    // Each sentence without time adds one to the counter.
    EXPECT_EQ(state.StaleCount, 3);
    EXPECT_EQ(state.ClockText, "no receive");
    eval("GPGGA,101014,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    // A sentence with time resets the counter and the clock text returns.
    EXPECT_EQ(state.StaleCount, 0);
    EXPECT_EQ(state.ClockText, "10:10:14");
}

// The counter only resets once the clock text was shown; until then even a timed sentence counts
// as stale.
TEST_F(ParserTest, StaleCountGrowsUntilTheClockWasShown) {
    options.clockShown = false;
    eval("GPGGA,101010,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(state.StaleCount, 1);
    options.clockShown = true; // the evaluation showed the clock text after the first sentence
    eval("GPGGA,101011,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(state.StaleCount, 0);
}

// A separation field of 0.0 is replaced by 48; a set override wins over the sentence's 46.9;
// subtractGeoid takes the separation in use from the altitude, here 545.4 - 47.5 = 497.9.
TEST_F(ParserTest, GeoidSeparationZeroBecomes48OrTheOverride) {
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,0.0,M,,");
    EXPECT_DOUBLE_EQ(state.GeoidSeparation, 48);
    state.GeoidOverride = 47.5;
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_DOUBLE_EQ(state.GeoidSeparation, 47.5);
    options.subtractGeoid = true;
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_DOUBLE_EQ(state.Altitude, 545.4 - 47.5);
}

TEST_F(ParserTest, AltitudeIsSmoothedByHdop) {
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,500.0,M,46.9,M,,");
    // The first altitude has nothing to be averaged with and is taken as it comes.
    EXPECT_EQ(state.SmoothedAltitude, 500);
    // w = Int(2.5 + 1) = 3: (3 * 500 + 2 * 550) / 5 = 520.
    eval("GPGGA,1,4807.038,N,01131.000,E,1,08,2.5,550.0,M,46.9,M,,");
    EXPECT_EQ(state.SmoothedAltitude, 520);
}

// An empty age field reads as "1" while an empty station stays empty; both given fields are kept
// as text.
TEST_F(ParserTest, DgpsAgeAndStationDefaultWhenEmptyOrZero) {
    eval("GPGGA,1,4807.038,N,01131.000,E,2,08,0.9,545.4,M,46.9,M,,");
    EXPECT_EQ(state.DgpsAge, "1");
    EXPECT_EQ(state.DgpsStation, "");
    eval("GPGGA,1,4807.038,N,01131.000,E,2,08,0.9,545.4,M,46.9,M,3.2,0120");
    EXPECT_EQ(state.DgpsAge, "3.2");
    EXPECT_EQ(state.DgpsStation, "0120");
}

// 12.0 kn is 22.224 km/h, within one km/h of the 22.2 field, so the km/h field is taken and
// SpeedFromKnots stays false.
TEST_F(ParserTest, VtgPrefersTheKmhFieldWithinOneKmh) {
    eval("GPVTG,054.7,T,034.4,M,12.0,N,22.2,K,A");
    EXPECT_TRUE(state.VtgSeen);
    EXPECT_DOUBLE_EQ(state.KmhSpeed, 22.2);
    EXPECT_DOUBLE_EQ(state.RawSpeed, 22.2);
    EXPECT_FALSE(state.SpeedFromKnots);
    // An empty km/h field: the knots field gives the speed.
    eval("GNVTG,054.7,T,,M,20.0,N,,K,A");
    // 20.0 kn times 1.852 gives 37.04 km/h.
    EXPECT_DOUBLE_EQ(state.RawSpeed, 20.0 * 1.852);
    EXPECT_TRUE(state.SpeedFromKnots);
}

// The first speed is taken directly; each later zero reading leaves a fifth of the previous value,
// 50 to 10 to 2.
TEST_F(ParserTest, VtgSpeedIsSmoothedAndCourseFollowsOnlyAboveThree) {
    eval("GPVTG,090.0,T,,M,27.0,N,50.0,K,A");
    EXPECT_EQ(state.Speed, 50);
    EXPECT_FLOAT_EQ(state.Course, 90);
    eval("GPVTG,180.0,T,,M,0.0,N,0.0,K,A");
    EXPECT_EQ(state.Speed, 10);
    EXPECT_FLOAT_EQ(state.Course, 180);
    eval("GPVTG,270.0,T,,M,0.0,N,0.0,K,A");
    EXPECT_EQ(state.Speed, 2);
    // Course follows a new reading only while the smoothed speed is above 3.
    EXPECT_FLOAT_EQ(state.Course, 180); // kept while Speed is 3 or less
}

// With miles on, 100 km/h becomes 100 / 1.609344 = 62.13712, stored in KmhSpeed despite its name.
TEST_F(ParserTest, MilesPerHourWithCheck204) {
    options.miles = true;
    eval("GPVTG,090.0,T,,M,54.0,N,100.0,K,A");
    EXPECT_NEAR(state.KmhSpeed, 62.13712, 1e-9);
    EXPECT_EQ(state.Speed, 62);
}

// With no VTG seen, an RMC gives the speed from knots, 22.4 times 1.852 = 41.4848, and builds a
// VTG: course in both the T and M fields, knots and km/h rounded to one decimal (041.5), mode D,
// talker GP, with its own checksum.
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
    // A real VTG marks the receiver as sending its own, after which an RMC builds none.
    EXPECT_EQ(state.SplitterVtg, "");
}

TEST_F(ParserTest, VtgForTheSplitterKeepsTheDecimalPointUnderACommaLocale) {
    // Under de_DE the C library formats decimals with a comma; the test skips if the locale is not
    // installed.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE locale missing";
    eval("GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    // Restored right after decoding so the checksum and every later test run under the C locale.
    std::setlocale(LC_NUMERIC, "C");
    const std::string body = "$GPVTG,084.4,T,084.4,M,022.4,N,041.5,K,D";
    EXPECT_EQ(state.SplitterVtg, body + "*" + NmeaChecksum(body));
}

// Status V gives quality 0 and leaves no latitude text or value behind.
TEST_F(ParserTest, RmcWithoutFixSetsQualityZero) {
    eval("GPRMC,123519,V,,,,,,,230394,,,N");
    EXPECT_EQ(state.FixQuality, 0);
    EXPECT_EQ(state.LatitudeText, "");
    EXPECT_EQ(state.Latitude, 0);
}

// Satellites are stored by number in SatelliteTable, which holds 1 to 36; SatellitesInView comes
// from the count field (8) while SatellitesShown counts only the stored entries.
TEST_F(ParserTest, GsvIgnoresSatelliteNumbersAbove36AndForgetsAfterSixSentences) {
    eval("GPGSV,2,1,08,01,40,083,46,02,17,308,41,40,07,344,39,14,22,228,45");
    EXPECT_TRUE(state.GsvSeen);
    EXPECT_EQ(state.SatellitesInView, 8);
    EXPECT_EQ(state.SatelliteTable[1].visible, 1);
    EXPECT_EQ(state.SatelliteTable[14].snr, 45);
    EXPECT_EQ(state.SatelliteTable[14].azimuth, 228);
    EXPECT_EQ(state.SatellitesShown, 3); // 40 is not stored
    // Each of these GSV sentences reports only satellite 2, so satellite 1 ages by one per
    // sentence.
    for (int i = 0; i < 5; ++i) eval("GLGSV,1,1,01,02,17,308,41");
    EXPECT_EQ(state.SatelliteTable[1].visible, 1);
    eval("GLGSV,1,1,01,02,17,308,41"); // the sixth GSV since satellite 1 was reported
    // The sixth GSV without satellite 1 removes it, while satellite 2, reported every time, stays.
    EXPECT_EQ(state.SatelliteTable[1].visible, 0);
    EXPECT_EQ(state.SatelliteTable[2].visible, 1);
    EXPECT_EQ(state.SatellitesShown, 1);
}

TEST_F(ParserTest, GsvWithSignalFieldAndEmptySnr) {
    // The trailing signal field does not shift the satellites' positions; satellite 26's empty SNR
    // reads as 0 while it still counts as visible.
    eval("GAGSV,1,1,03,05,71,196,27,26,44,172,,30,10,010,20,1");
    EXPECT_EQ(state.SatelliteTable[5].snr, 27);
    EXPECT_EQ(state.SatelliteTable[26].visible, 1);
    EXPECT_EQ(state.SatelliteTable[26].snr, 0);
    EXPECT_EQ(state.SatellitesShown, 2);
}

// Without any GSV, the satellites shown come from the used count of the GGA, "07" giving 7; a GSA
// does not count as a position sentence.
TEST_F(ParserTest, OtherSentencesShowTheSatellitesUsed) {
    eval("GPGGA,1,4807.038,N,01131.000,E,1,07,0.9,545.4,M,46.9,M,,");
    eval("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    EXPECT_EQ(state.SatellitesShown, 7);
    EXPECT_FALSE(state.PositionSeen);
}

// A malformed sentence never stops the decoding; at worst it leaves old values in place. The
// position, the altitude and the satellites of the last good sentence stay.
TEST_F(ParserTest, MalformedSentencesKeepOldValues) {
    // The baseline: two stored satellites and one good fix with altitude 545.4.
    eval("GPGSV,1,1,02,05,71,196,27,26,44,172,33");
    eval("GPGGA,101010,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    // A copy to compare against after each malformed sentence.
    const GpsState good = state;
    for (const char* body : {"GPGGA", "GPGGA,", "GPVTG,,,,", "GPRMC,x,y,z", "GPGSV,1,1,99,999",
                             "GPGSV,,,,", "GPGGA,99999999999,999999999999999999999,N,-1e999,E,9",
                             "GPRMC,101012,A,48x7.038,N,01131.000,E,000.0,000.0,230394,,",
                             "GPGLL,-4807.038,N,01131.000,E,101013,A,A"}) {
        eval(body);
        // Placed after the eval so that the body's text labels every expectation that follows.
        SCOPED_TRACE(body);
        EXPECT_DOUBLE_EQ(state.Latitude, good.Latitude);
        EXPECT_DOUBLE_EQ(state.Longitude, good.Longitude);
        EXPECT_DOUBLE_EQ(state.Altitude, 545.4);
        EXPECT_EQ(state.SmoothedAltitude, good.SmoothedAltitude);
        // No sentence of this test ever carried a speed, so the smoothed speed must still be 0.
        EXPECT_EQ(state.Speed, 0);
        EXPECT_FLOAT_EQ(state.Course, good.Course);
        for (int prn : {5, 26}) {
            EXPECT_EQ(state.SatelliteTable[prn].elevation, good.SatelliteTable[prn].elevation);
            EXPECT_EQ(state.SatelliteTable[prn].snr, good.SatelliteTable[prn].snr);
        }
    }
    // No garbled coordinate became the text that the next fix is read from.
    EXPECT_EQ(state.LatitudeText.find_first_not_of("0123456789."), std::string::npos);
    EXPECT_EQ(state.LongitudeText.find_first_not_of("0123456789."), std::string::npos);
}
