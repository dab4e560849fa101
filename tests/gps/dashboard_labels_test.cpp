/*
 * Checks DisplayUpdate, which fills the dashboard labels from the global GPS state starting at a
 * chosen step. It also covers the speed calibration DisplayUpdate applies and
 * restoreUncalibratedSpeed undoes, the hand-over to the speedometer and acceleration timer,
 * applyDashboardVisibility, and one full evaluation through NMEA_Auswertung. prepareTexts fills
 * the language cells and switches the tests need, and prepareDrive leaves the state as after a VTG
 * sentence at 87 km/h with a fix. Label and calibration cases run once per locale in
 * kNumericLocales, and expected texts written with a point get the locale's separator through
 * withSeparator.
 */
#include <functional>
#include <tuple>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language.h"
#include "core/settings.h"
#include "gps/dashboard_labels.h"
#include "gps/drive_figures.h"
#include "gps/gps_state.h"
#include "gps/instruments.h"
#include "gps/receive_loop.h"
#include "gps/receive_state.h"
#include "gps_test_state.h"
#include "support/case_names.h"
#include "support/process_records.h"

using namespace ortavis;
using namespace ortavis::gps;
using ortavis::test::kNumericLocales;
using ortavis::test::withSeparator;

namespace {

// Expected foreColor values, which are also stored as the reception colour.
constexpr std::uint32_t kRed = 255, kGreen = 65280, kYellow = 65535;

// The texts the labels are built from, and the switches of the label steps on.
void prepareTexts() {
    auto& lang = core::language();
    auto set = [&](int n, const char* t) { lang.setCell(core::LanguageTable::Text, n, t); };
    set(8, "mph");
    set(9, "km/h");
    set(38, "mi");
    set(39, "km");
    set(40, "Sat: #1 / #2 (#3)");
    set(42, "Puffer:");
    set(43, "HDOP:");
    set(45, " schlecht");
    set(46, " gut");
    set(47, " mittel");
    set(48, " kein Empfang");
    set(50, "H\xf6he: ");
    set(51, "DGPS #1 s");
    set(53, " Station ");
    set(55, "kein DGPS");
    set(12, "Nord");
    set(16, "Ost");
    auto& s = core::settings();
    // Checks 40, 42, 43 and 48 switch label steps on, and 43 is the satellite label; option 16 of
    // 15 to 18 shows coordinates in degrees and decimal minutes.
    for (int c : {40, 42, 43, 48}) s.setCheck(c, true);
    s.selectOption(16, 15, 18);
}

// A drive at 87 km/h with a fix, as the parser leaves it after a VTG sentence.
void prepareDrive(GpsState& g) {
    // Coordinates in the NMEA ddmm.mmmm form; the shown count, in-view count and used text fill
    // the satellite template as 7, 12 and 08.
    g.LatitudeText = "4830.1234";
    g.LongitudeText = "00912.3456";
    g.NorthSouth = 'N';
    g.EastWest = 'E';
    g.FixQuality = 1;
    g.SatellitesUsed = "08";
    g.SatellitesInView = 12;
    g.SatellitesShown = 7;
    g.Hdop = 1.5;
    g.Altitude = 455.2;
    g.AltitudeUnit = 'M';
    g.GeoidSeparation = 47.9;
    g.GeoidUnit = 'M';
    g.DgpsAge = "3";
    g.DayKm = 12.3456;
    g.TotalKm = 1234.56;
    g.Speed = 87;
    g.RawSpeed = 87.4;
    g.VtgSeen = true;
    // 520 characters in the receive buffer show as 10 % in the buffer label, and 1000 show as 20
    // %.
    receiveState().ReceiveBuffer.assign(520, 'x');
}

struct LabelCase {
    const char* name;
    std::function<void(GpsState&)> change; // applied after prepareDrive
    // The step DisplayUpdate begins at, which decides the labels it reaches.
    DisplayStart start;
    const char* label;
    std::string text;           // formatted numbers with a point; the comma locale gets a comma
    std::uint32_t colour = 0;   // checked when not 0
    bool signBlankForm = false; // the number keeps its point on every system
};

// The parameter pairs a case with a locale name, and m_locale is built from that name together
// with the fixture.
class LabelSteps : public ::testing::TestWithParam<std::tuple<LabelCase, const char*>> {
protected:
    const LabelCase& c() const { return std::get<0>(GetParam()); }
    const char* locale() const { return std::get<1>(GetParam()); }
    test::ProcessRecords m_saved;
    test::NumericLocale m_locale{std::get<1>(GetParam())};
};

} // namespace

TEST_P(LabelSteps, FillTheLabelFromTheGpsState) {
    ASSERT_TRUE(m_locale.ok());
    prepareTexts();
    prepareDrive(gpsState());
    if (c().change) c().change(gpsState());
    // A marker text: a step that skips the label leaves "unchanged", which the cases for skipped
    // labels expect.
    dashboardLabels()[c().label].text = "unchanged";
    DisplayUpdate(c().start);
    const DashboardLabel& label = dashboardLabels()[c().label];
    // Sign-blank numbers are compared with the point form under every locale.
    EXPECT_EQ(label.text, withSeparator(c().text, c().signBlankForm ? "C" : locale())) << c().name;
    if (c().colour) {
        EXPECT_TRUE(label.hasForeColor) << c().name;
        EXPECT_EQ(label.foreColor, c().colour) << c().name;
        // The colour goes both to the label and to labelUpdateState().receptionColor.
        EXPECT_EQ(labelUpdateState().receptionColor, c().colour) << c().name;
    }
}

// The trip counter shows only from Begin, with 12.3456 to three decimals and 1234.56 to one.
// Coordinates start at Step2 and are skipped from Satellites. HDOP 1.5 is good, 2 and 4 middling,
// 4.1 bad and 0 no reception. The DGPS text needs fix quality 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelSteps,
    ::testing::Combine(
        ::testing::Values(
            LabelCase{"trip counter", {}, DisplayStart::Begin, "Kilometer", "12.346 / 1234.6 km"},
            LabelCase{"trip counter in miles", [](GpsState&) { core::settings().setCheck(204, true); },
                      DisplayStart::Begin, "Kilometer", "12.346 / 1234.6 mi"},
            LabelCase{"no trip counter without a leg", {}, DisplayStart::Step2, "Kilometer",
                      "unchanged"},
            LabelCase{"coordinates", {}, DisplayStart::Step2, "GPS_Bgrad", "48\xb0" "30.123' Nord"},
            LabelCase{"no coordinates after GSV", {}, DisplayStart::Satellites, "GPS_Lgrad",
                      "unchanged"},
            LabelCase{"satellites", {}, DisplayStart::Satellites, "GPS_Satelliten",
                      "Sat: 7 / 12 (08)"},
            LabelCase{"satellites switched off",
                      [](GpsState&) { core::settings().setCheck(43, false); },
                      DisplayStart::Satellites, "GPS_Satelliten", "unchanged"},
            LabelCase{"buffer fill", {}, DisplayStart::Satellites, "Buffer", "Puffer: 10%"},
            LabelCase{"buffer full",
                      [](GpsState&) { receiveState().ReceiveBuffer.assign(1000, 'x'); },
                      DisplayStart::Satellites, "Buffer", "Puffer: 20%"},
            LabelCase{"hdop 1.5 good", {}, DisplayStart::Satellites, "GPS_Empfang",
                      "HDOP: 1.5 gut", kGreen, true},
            LabelCase{"hdop 2 middling", [](GpsState& g) { g.Hdop = 2; },
                      DisplayStart::Satellites, "GPS_Empfang", "HDOP: 2 mittel", kYellow, true},
            LabelCase{"hdop 4 middling", [](GpsState& g) { g.Hdop = 4; },
                      DisplayStart::Satellites, "GPS_Empfang", "HDOP: 4 mittel", kYellow, true},
            LabelCase{"hdop 4.1 bad", [](GpsState& g) { g.Hdop = 4.1; },
                      DisplayStart::Satellites, "GPS_Empfang", "HDOP: 4.1 schlecht", kRed, true},
            LabelCase{"hdop 0 no reception", [](GpsState& g) { g.Hdop = 0; },
                      DisplayStart::Satellites, "GPS_Empfang", "HDOP: 0 kein Empfang", kRed, true},
            LabelCase{"altitude", {}, DisplayStart::Satellites, "GPS_Hoehe",
                      "H\xf6he: 455.2 m"},
            LabelCase{"altitude with geoid",
                      [](GpsState&) { core::settings().setCheck(49, true); },
                      DisplayStart::Satellites, "GPS_Hoehe", "H\xf6he: 455.2 m (GeoID 47.9 m)"},
            LabelCase{"no differential fix", {}, DisplayStart::Satellites, "GPS_DGPS",
                      "kein DGPS"},
            LabelCase{"differential fix", [](GpsState& g) { g.FixQuality = 2; },
                      DisplayStart::Satellites, "GPS_DGPS", "DGPS 3 s"},
            LabelCase{"differential station",
                      [](GpsState& g) {
                          // Fix quality 2 is the differential fix, and a station number appends
                          // the station text.
                          g.FixQuality = 2;
                          g.DgpsStation = "0120";
                      },
                      DisplayStart::Satellites, "GPS_DGPS", "DGPS 3 s Station 0120"},
            LabelCase{"speed", {}, DisplayStart::Satellites, "Geschwindigkeit", " 87 km/h"},
            LabelCase{"speed figure", {}, DisplayStart::Satellites, "Geschwindigkeit2", "87"},
            LabelCase{"speed in miles", [](GpsState&) { core::settings().setCheck(204, true); },
                      DisplayStart::Satellites, "Geschwindigkeit", " 87 mph"},
            LabelCase{"no speed without a speed sentence",
                      [](GpsState& g) { g.VtgSeen = false; }, DisplayStart::Satellites,
                      "Geschwindigkeit", "unchanged"}),
        ::testing::ValuesIn(kNumericLocales)),
    test::withText(test::byName));

// Step2 arms the odometer and copies the current position texts into the previous ones, which the
// next odometer leg starts from.
TEST(LabelSteps, PositionStepArmsTheOdometerAndKeepsThePreviousTexts) {
    test::ProcessRecords saved;
    prepareTexts();
    prepareDrive(gpsState());
    DisplayUpdate(DisplayStart::Step2);
    EXPECT_TRUE(gpsState().OdometerArmed);
    EXPECT_EQ(gpsState().PreviousLatitudeText, "4830.1234");
    EXPECT_EQ(gpsState().PreviousLongitudeText, "00912.3456");
}

// --- Speedometer calibration ------------------------------------------------------------------

namespace {

struct CalibrationCase {
    const char* name;
    int speed;
    double rawSpeed;
    // Texts for settings 205, 206 and 207. The expected values follow a deviation in km/h at 50,
    // 100 and 150 km/h, applied as a percentage: "4" at 100 gives +4 %.
    const char* w205;
    const char* w206;
    const char* w207;
    int calibrated;
    double calibratedRaw;
};

class Calibration : public ::testing::TestWithParam<std::tuple<CalibrationCase, const char*>> {
protected:
    const CalibrationCase& c() const { return std::get<0>(GetParam()); }
    test::ProcessRecords m_saved;
    test::NumericLocale m_locale{std::get<1>(GetParam())};
};

} // namespace

// A German system computes the same calibrated speed as an English one: the correction term is
// never cut to a whole number (99 + 99 x 4 / 100 is 102.96, shown as 103, not 102).
TEST_P(Calibration, IsTheSameOnEverySystem) {
    ASSERT_TRUE(m_locale.ok());
    prepareTexts();
    prepareDrive(gpsState());
    auto& s = core::settings();
    s.setWert(205, c().w205);
    s.setWert(206, c().w206);
    s.setWert(207, c().w207);
    // Check 62 switches the calibration on.
    s.setCheck(62, true);
    gpsState().Speed = static_cast<std::int16_t>(c().speed);
    gpsState().RawSpeed = c().rawSpeed;
    DisplayUpdate(DisplayStart::Satellites);
    // 50 with "2" gives +4 %, or 52. 140 with "3" gives +2 %, or 142.8, shown as 143. 120 with
    // "-4,5" gives -3 %, or 116.4.
    EXPECT_EQ(gpsState().Speed, c().calibrated) << c().name;
    EXPECT_NEAR(gpsState().RawSpeed, c().calibratedRaw, 1e-9) << c().name;
    // The speed label keeps what the receiver said; the big figure shows the calibrated speed.
    EXPECT_EQ(dashboardLabels()["Geschwindigkeit"].text, " " + std::to_string(c().speed) + " km/h");
    EXPECT_EQ(dashboardLabels()["Geschwindigkeit2"].text, std::to_string(c().calibrated));
    // Puts the received speed back into the state, as the evaluation does after the labels.
    restoreUncalibratedSpeed();
    EXPECT_EQ(gpsState().Speed, c().speed) << c().name;
}

// 50 falls under setting 205, 51 and 99 under 206, 120 and 140 under 207; "2,5" is read with its
// comma on every system.
INSTANTIATE_TEST_SUITE_P(
    Cases, Calibration,
    ::testing::Combine(
        ::testing::Values(
            CalibrationCase{"first range", 50, 50, "2", "0", "0", 52, 52},
            CalibrationCase{"second range", 51, 51, "0", "4", "0", 53, 53.04},
            CalibrationCase{"second range, fraction that a comma system cut", 99, 99.4, "0", "4",
                            "0", 103, 103.376},
            CalibrationCase{"third range", 140, 140, "0", "0", "3", 143, 142.8},
            CalibrationCase{"deviation written with a comma", 80, 80, "0", "2,5", "0", 82, 82},
            CalibrationCase{"negative deviation", 120, 120, "0", "0", "-4,5", 116, 116.4}),
        ::testing::ValuesIn(kNumericLocales)),
    test::withText(test::byName));

TEST(Calibration, WithoutCheck62TheSpeedStaysAsReceived) {
    test::ProcessRecords saved;
    prepareTexts();
    prepareDrive(gpsState());
    core::settings().setWert(205, "10");
    gpsState().Speed = 40;
    DisplayUpdate(DisplayStart::Satellites);
    // Without check 62 the speed is left as received, and the uncalibrated copy still holds 40.
    EXPECT_EQ(gpsState().Speed, 40);
    EXPECT_EQ(dashboardLabels()["Geschwindigkeit2"].text, "40");
    EXPECT_EQ(labelUpdateState().uncalibratedSpeed, 40);
    restoreUncalibratedSpeed();
    EXPECT_EQ(gpsState().Speed, 40);
}

// --- Hand-over to the instruments -------------------------------------------------------------

struct HandOverCase {
    const char* name;
    // Whether a VTG sentence was seen; fix is the fix quality, and miles sets check 204.
    bool speed;
    int fix;
    bool miles;
    bool measured;    // a sample went to the acceleration timer
    double sampleKmh; // its speed
};
class InstrumentHandOver : public ::testing::TestWithParam<HandOverCase> {
protected:
    test::ProcessRecords m_saved;
    // Noon, so the fix below is long settled.
    core::ManualClock m_clock{
        std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000 + 12))};
};
TEST_P(InstrumentHandOver, SpeedometerAndMeasurementsOnlyWithSpeedAndFix) {
    const HandOverCase& c = GetParam();
    core::setClock(&m_clock);
    prepareTexts();
    prepareDrive(gpsState());
    auto& g = gpsState();
    g.VtgSeen = c.speed;
    g.FixQuality = c.fix;
    g.RawSpeed = 62.1;
    // The clock stands at noon, 20000 days and 12 hours after the epoch, and a wait and fix at day
    // 0 put the fix far back.
    g.FixWaitStart = 0;
    g.TimeToFix = 0;
    // Check 204 makes RawSpeed count as miles per hour; check 230 is on in every case.
    core::settings().setCheck(204, c.miles);
    core::settings().setCheck(230, true);
    // A marker speed: the speedometer keeps 5 when no speed is handed over.
    instruments().tacho.speed = 5;
    const std::size_t samples = instruments().acceleration.ring.size();
    DisplayUpdate(DisplayStart::Satellites);
    // The speedometer gets Speed, 87, not RawSpeed.
    EXPECT_EQ(instruments().tacho.speed, c.speed ? 87 : 5) << c.name;
    EXPECT_EQ(instruments().acceleration.ring.size(), samples + (c.measured ? 1 : 0)) << c.name;
    if (c.measured) {
        // In km/h, 62.1 arrives unchanged; read as miles per hour, it arrives as 100 km/h.
        EXPECT_NEAR(instruments().acceleration.ring.back().speed, c.sampleKmh, 1e-9);
    }
    // The templates see the speedometer's figures.
    EXPECT_DOUBLE_EQ(driveFigures().maxSpeed, instruments().tacho.statistics.maximum);
}
INSTANTIATE_TEST_SUITE_P(Cases, InstrumentHandOver,
                         ::testing::Values(HandOverCase{"speed and fix", true, 1, false, true,
                                                        62.1},
                                           HandOverCase{"miles to km/h", true, 1, true, true, 100},
                                           HandOverCase{"no fix", true, 0, false, false, 0},
                                           HandOverCase{"no speed", false, 1, false, false, 0}),
                         test::NameMember());

TEST(DashboardVisibility, FollowsTheSwitches) {
    test::ProcessRecords saved;
    auto& s = core::settings();
    s.setCheck(46, true);
    s.setCheck(60, false);
    s.setCheck(0, false);
    s.setCheck(2, true);
    s.setCheck(35, false);
    applyDashboardVisibility();
    EXPECT_TRUE(dashboardLabels()["Uhrzeit"].visible);
    EXPECT_FALSE(dashboardLabels()["Anzeige_Tacho"].visible);
    EXPECT_TRUE(dashboardLabels()["Anzeige_Hoehe"].visible);
    EXPECT_FALSE(dashboardLabels()["GPS_Lgrad"].visible);
    EXPECT_FALSE(dashboardLabels()["GPS_Bgrad"].visible);
}

// The calibrated speed holds for one evaluation: the next smoothing step starts from what the
// receiver said.
TEST(Calibration, EvaluationEndsWithTheReceiversSpeed) {
    test::ProcessRecords saved;
    core::ManualClock clock;
    core::setClock(&clock);
    prepareTexts();
    auto& s = core::settings();
    s.setCheck(62, true);
    s.setCheck(202, false); // no checksum test for the hand-made sentences
    s.setWert(205, "10");   // +10 km/h at 50: +20 %
    core::app().gpsRunning = true;
    auto& rs = receiveState();
    // Both ticks are set to now, so the sentences arrive without a gap.
    rs.PreviousSentenceTick = rs.LastSentenceTick = clock.tickMs();
    // Two VTG sentences at 40 km/h, each ended with CR LF; their checksum field goes unchecked
    // because check 202 is off.
    rs.ReceiveBuffer =
        "$GPVTG,0.0,T,,M,21.6,N,40.0,K,A*00\r\n$GPVTG,0.0,T,,M,21.6,N,40.0,K,A*00\r\n";
    gpsState().Speed = 0;
    ASSERT_TRUE(NMEA_Auswertung());
    EXPECT_EQ(gpsState().Speed, 40); // what the receiver said, not the calibrated 48
    EXPECT_EQ(dashboardLabels()["Geschwindigkeit2"].text, "48"); // 40 + 20 %
    EXPECT_EQ(dashboardLabels()["Geschwindigkeit"].text, " 40 km/h");
}
