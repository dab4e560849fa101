/*
 * Tests the GPS instrument panel: speedometer, compass, sky plot, reception bar, altitude and
 * speed profiles, acceleration timer, gradient notice, and how repaints reach the drawing areas.
 * The fixture resets the global instruments(), settings() and graphics mode before each test.
 * render() then draws one instrument kind into a transparent ARGB image, and the tests read pixels
 * at points worked out from the dials' geometry, mostly through along(). Sizes are reasoned in
 * twips at 15 per pixel (300 pixels are 4500 twips). Tests that install a ManualClock drive every
 * timed behaviour with it, and some reset the clock to nullptr at the end.
 */
#include "core/settings_index.h"
#include "gps/instruments.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "gps/dashboard_labels.h"
#include "gps/gps_state.h"
#include "map/drawing/graphics.h"
#include "support/case_names.h"
#include "support/process_records.h"

namespace ortavis::gps {
namespace {

using core::settings;

// Matches the transparent fill in render(), so any pixel nothing was drawn on reads as kClear.
constexpr QRgb kClear = 0;
// Colours are in the image's 0xAARRGGBB form. The colour settings keep red in the low byte, so
// setting "255" in SetUp draws kRed.
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kGreen = 0xFF00FF00u;
constexpr QRgb kYellow = 0xFFFFFF00u;
constexpr QRgb kWhite = 0xFFFFFFFFu;
// Angles in these tests are in radians, clockwise from east, because image y grows downward.
constexpr double kPi = std::numbers::pi;

// Every test starts from the instrument settings of a fresh installation, in the fast graphics
// mode (pure colours, so pixels can be compared exactly), and leaves the process as it was.
class InstrumentsTest : public ::testing::Test {
protected:
    // The order matters: defaults first, then the distinguishing colours, then
    // applySpeedometerScale(), which copies the scale values from the settings into tacho.scale
    // only when it is called.
    void SetUp() override {
        // Fast mode draws without blending, so a needle pixel is exactly kRed and not a mix with
        // the background.
        core::app().graphicsMode = core::GraphicsMode::Fast;
        instruments() = Instruments{};
        auto& s = settings();
        core::loadSettingsDefaults(s);
        // Colours that tell the parts apart: red needles, a green hub, a blue sky grid.
        s.setFarbe(ortavis::farben::kSpeedometerNeedle, "255");
        s.setFarbe(ortavis::farben::kSpeedometerHub, "65280");
        s.setFarbe(ortavis::farben::kCompassNeedle, "255");
        s.setFarbe(ortavis::farben::kSatelliteGrid, "16711680");
        s.setCheck(ortavis::check::kSpeedMarks,
                   false); // the average and maximum marks would cover the zero tick
        // Without this call tacho.scale would keep whatever the reset Instruments{} holds, not the
        // loaded defaults (s 135, k 50, L 110 as the tests below expect).
        applySpeedometerScale();
    }

    // Pins the font and makes the fore colour 0xFFFFFF, so every scale mark and notice drawn in
    // the fore colour reads as kWhite.
    static InstrumentLook look(InstrumentKind kind) {
        InstrumentLook l = defaultInstrumentLook(kind);
        l.fontName = "DejaVu Sans";
        l.foreColor = 0xFFFFFF;
        return l;
    }
    // The image is filled transparent before drawing, so undrawn pixels compare equal to kClear.
    static QImage render(InstrumentKind kind, int w, int h) {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        instruments().render(kind, image, look(kind));
        return image;
    }

private:
    test::ProcessRecords m_records;
};

// A pixel at `radiusPx` from the centre of a w x h dial in the direction `angle` (radians,
// clockwise from east), as the dials place their marks.
QPoint along(int w, int h, double angle, double radiusPx) {
    // Rounds to the nearest pixel. For example, w = h = 300, angle 0 and radius 60 give (210,
    // 150); angle pi/2 gives (150, 210), straight down.
    return {static_cast<int>(std::lround(w / 2.0 + radiusPx * std::cos(angle))),
            static_cast<int>(std::lround(h / 2.0 + radiusPx * std::sin(angle)))};
}

// A thin mark may fall on a neighbouring pixel of the ideal line.
bool near(const QImage& image, QPoint p, QRgb colour) {
    // Searches the 3 x 3 block around p. image.valid() keeps points on the image border from being
    // read outside it.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.valid(p.x() + dx, p.y() + dy) &&
                image.pixel(p.x() + dx, p.y() + dy) == colour)
                return true;
    return false;
}

// --- Speedometer ------------------------------------------------------------------------------

struct NeedleCase {
    // In km/h.
    double speed;
};
class SpeedometerNeedle : public InstrumentsTest,
                          public ::testing::WithParamInterface<NeedleCase> {};

TEST_P(SpeedometerNeedle, PointsAtItsSpeedOnTheScale) {
    const double v = GetParam().speed;
    instruments().tacho.speed = v;
    const QImage image = render(InstrumentKind::Anzeige_Tacho, 300, 300);
    // With the default offset s = 135 and divisor k = 50, 0 km/h lies at 2.7 rad (lower left), 100
    // km/h at 4.7 rad (almost straight up, 3 pi / 2 = 4.712), and 200 km/h at 6.7 rad, about 0.42
    // rad below east.
    const double angle = (135 + v) / 50; // (s + v) / k
    // Along the needle (its tip lies at 150 - 135 * 720 / 190 / 15 = 116 pixels) it is red...
    for (double r : {20.0, 60.0, 100.0})
        EXPECT_EQ(image.pixel(along(300, 300, angle, r)), kRed) << "v " << v << " r " << r;
    // ... and a quarter turn away it is not.
    EXPECT_NE(image.pixel(along(300, 300, angle + kPi / 2, 60)), kRed);
    // The green hub sits on the centre.
    EXPECT_EQ(image.pixel(150, 150), kGreen);
}

// 260 km/h gives (135 + 260) / 50 = 7.9 rad, and the test expects the needle there, beyond the 200
// km/h end of the scale.
INSTANTIATE_TEST_SUITE_P(Speeds, SpeedometerNeedle,
                         ::testing::Values(NeedleCase{0}, NeedleCase{50}, NeedleCase{200},
                                           NeedleCase{260}), // past the end: not clamped
                         [](const auto& info) {
                             // numberName turns the speed into a test-name-safe suffix.
                             return "Kmh" + test::numberName(info.param.speed);
                         });

// Radius 139 lies in the middle of the tick band from 134 to 143 pixels. It is read at 0, 100 and
// 200 km/h.
TEST_F(InstrumentsTest, SpeedometerScaleMarksZeroAndEndInTheForeColour) {
    const QImage image = render(InstrumentKind::Anzeige_Tacho, 300, 300);
    // Major ticks run from inset 100 to inset 135 + 110 twips: radius 134 to 143 pixels.
    for (double v : {0.0, 100.0, 200.0})
        EXPECT_EQ(image.pixel(along(300, 300, (135 + v) / 50, 139)), kWhite) << v;
    // Between two minor ticks there is nothing.
    EXPECT_EQ(image.pixel(along(300, 300, (135 + 5.0) / 50, 139)), kClear);
    // The bottom of the dial, outside the scale, stays empty.
    EXPECT_EQ(image.pixel(150, 290), kClear);
}

// A 400 x 200 area has half-sizes cx = 3000 and cy = 1500 twips. Each axis gets its own radius (cx
// - 170 and cy - 170), and the 170-twip inset lies inside the tick band.
TEST_F(InstrumentsTest, SpeedometerOnANarrowAreaIsAnEllipse) {
    const QImage image = render(InstrumentKind::Anzeige_Tacho, 400, 200);
    // 100 km/h points (almost) straight up; its tick starts 100 twips under the top edge.
    const double a = (135 + 100.0) / 50;
    const double cx = 3000, cy = 1500;
    // For 100 km/h, a = 4.7 gives x = (3000 - 2830 x 0.0124) / 15, about 197, and y = (1500 - 1330
    // x 0.99992) / 15, about 11. near() allows for the truncation here against the rounding for y.
    const int x = static_cast<int>((cx + (cx - 170) * std::cos(a)) / 15);
    const int y = static_cast<int>(std::lround((cy + (cy - 170) * std::sin(a)) / 15));
    EXPECT_TRUE(near(image, {x, y}, kWhite));
    // 0 km/h on the left: the tick lies near the left edge, far outside a circle of radius 100.
    const int x0 = static_cast<int>((cx + (cx - 170) * std::cos(135.0 / 50)) / 15);
    EXPECT_LT(x0, 50);
}

// With the needle-only switch on, the zero tick at radius 139 stays transparent.
TEST_F(InstrumentsTest, SpeedometerNeedleOnlySkipsTheScale) {
    settings().setCheck(ortavis::check::kSpeedometerNeedleOnly, true);
    const QImage image = render(InstrumentKind::Anzeige_Tacho, 300, 300);
    EXPECT_EQ(image.pixel(along(300, 300, 135.0 / 50, 139)), kClear);
}

// The marks are switched on here because SetUp turned them off. The average mark is drawn in blue
// and the maximum mark in red.
TEST_F(InstrumentsTest, SpeedometerMarksAverageAndMaximum) {
    settings().setCheck(ortavis::check::kSpeedMarks, true);
    instruments().tacho.statistics.average = 60;
    instruments().tacho.statistics.maximum = 160;
    const QImage image = render(InstrumentKind::Anzeige_Tacho, 300, 300);
    // The marks reach 100 twips further in than the ticks: radius 137 down to 127 pixels.
    EXPECT_TRUE(near(image, along(300, 300, (135 + 60.0) / 50, 131), 0xFF0000FFu));
    EXPECT_TRUE(near(image, along(300, 300, (135 + 160.0) / 50, 131), kRed));
}

// Even with speed 0, TachoDarstellen() sets midScale, and the needle is drawn at 100 km/h, the
// middle of the 0 to 200 scale.
TEST_F(InstrumentsTest, TachoDarstellenPutsTheNeedleAtMidScale) {
    instruments().tacho.speed = 0;
    TachoDarstellen();
    const QImage image = render(InstrumentKind::Anzeige_Tacho, 300, 300);
    EXPECT_EQ(image.pixel(along(300, 300, (135 + 100.0) / 50, 80)), kRed);
    // Clearing edit mode also drops the midScale flag, so the needle follows the speed again
    // afterwards.
    setInstrumentEditMode(true);
    clearInstrumentEditMode();
    EXPECT_FALSE(instrumentEditMode());
    EXPECT_FALSE(instruments().tacho.midScale);
}

// Only the offset takes effect. A divisor of "0" and the non-numeric tick length "abc" are
// refused, so k and L keep their defaults 50 and 110.
TEST_F(InstrumentsTest, SkinScaleValuesMoveTheZeroMark) {
    settings().setWert(ortavis::werte::kScaleOffset, "100");
    applySpeedometerScale();
    EXPECT_EQ(instruments().tacho.scale.s, 100);
    settings().setWert(ortavis::werte::kScaleFactor, "0"); // a zero divisor is refused
    settings().setWert(ortavis::werte::kTickLength, "abc");
    applySpeedometerScale();
    EXPECT_EQ(instruments().tacho.scale.k, 50);
    EXPECT_EQ(instruments().tacho.scale.L, 110);
    const QImage image = render(InstrumentKind::Anzeige_Tacho, 300, 300);
    // With speed still 0 from the reset, the needle lies at s / k = 100 / 50 = 2 rad, no longer at
    // 2.7.
    EXPECT_EQ(image.pixel(along(300, 300, 100.0 / 50, 60)), kRed);
}

// --- Speed statistics -------------------------------------------------------------------------

struct StatisticsCase {
    const char* name;
    std::vector<double> speeds;
    int average;
    double maximum;
    int counter;
};
// Needs no fixture, because SpeedStatistics is used on its own without settings or rendering.
class SpeedStatisticsTest : public ::testing::TestWithParam<StatisticsCase> {};

TEST_P(SpeedStatisticsTest, RunningAverageAndMaximum) {
    SpeedStatistics s;
    for (double v : GetParam().speeds) s.add(v);
    EXPECT_EQ(s.average, GetParam().average);
    EXPECT_EQ(s.maximum, GetParam().maximum);
    EXPECT_EQ(s.counter, GetParam().counter);
}

// The average is kept as an integer: 66.7 becomes 67. A running average of 0 is taken as "no
// average yet", so 80 after two zeros gives 80. The counter stops at 3000, while 3005 equal
// samples leave average and maximum at 70.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SpeedStatisticsTest,
    ::testing::Values(
        StatisticsCase{"FirstSpeed", {50}, 50, 50, 1},
        StatisticsCase{
            "NewestCountsOnceTheAverageTwice", {50, 100}, 67, 100, 2}, // (100 + 2 x 50) / 3
        StatisticsCase{
            "ZeroAverageStartsAgain", {0, 0, 80}, 80, 80, 3}, // an average of 0 starts again
        StatisticsCase{
            "MaximumStays", {90, 30, 30}, 60, 90, 3}, // 90, (30 + 180) / 3, (30 + 210) / 4
        StatisticsCase{"CounterStopsAt3000", std::vector<double>(3005, 70), 70, 70, 3000}),
    test::NameMember());

// The second argument of update() says whether the sentence carried a speed. With false, the 10
// km/h is not taken into the speed or the statistics, so the maximum stays 120, the counter 2 and
// the shown speed 120.
TEST_F(InstrumentsTest, StatisticsFollowTheSpeedAndRestartAtConnect) {
    GpsState state;
    state.Speed = 40;
    instruments().update(state, true);
    state.Speed = 120;
    instruments().update(state, true);
    state.Speed = 10;
    instruments().update(state, false); // no speed in this sentence
    EXPECT_EQ(instruments().tacho.statistics.maximum, 120);
    EXPECT_EQ(instruments().tacho.statistics.counter, 2);
    EXPECT_EQ(instruments().tacho.speed, 120);
    // resetSpeedStatistics() zeroes counter, average and maximum alike, so the next speed starts
    // the average again.
    resetSpeedStatistics();
    EXPECT_EQ(instruments().tacho.statistics.counter, 0);
    EXPECT_EQ(instruments().tacho.statistics.average, 0);
    EXPECT_EQ(instruments().tacho.statistics.maximum, 0);
}

// --- Compass ----------------------------------------------------------------------------------

TEST_F(InstrumentsTest, CompassNeedleForCourse90PointsEast) {
    // Course is in degrees clockwise from north, so 90 puts the needle 60 pixels right of the
    // centre. The needle's red does not reach 60 pixels up or 60 pixels left.
    instruments().kompass.course = 90;
    const QImage image = render(InstrumentKind::Anzeige_Kompass, 300, 300);
    EXPECT_EQ(image.pixel(150 + 60, 150), kRed);
    EXPECT_NE(image.pixel(150, 150 - 60), kRed);
    EXPECT_NE(image.pixel(150 - 60, 150), kRed);
}

// North-up: the needle stays pointing up whatever the course, and the rose turns under it.
TEST_F(InstrumentsTest, CompassNeedleStaysUpWhenTheRoseTurns) {
    settings().setCheck(ortavis::check::kCompassNorthUp, true); // "Genordet (Nadel fest)"
    instruments().kompass.course = 90;
    const QImage image = render(InstrumentKind::Anzeige_Kompass, 300, 300);
    EXPECT_EQ(image.pixel(150, 150 - 60), kRed);
    EXPECT_NE(image.pixel(150 + 60, 150), kRed);
}

// VtgSeen marks that the sentence carried course data. A course of 200 at 1 km/h is ignored, and
// the compass keeps its last course while standing.
TEST_F(InstrumentsTest, CompassKeepsItsCourseWhileStandingStill) {
    GpsState state;
    state.VtgSeen = true;
    state.Speed = 30;
    state.Course = 45;
    instruments().update(state, true);
    EXPECT_EQ(instruments().kompass.course, 45);
    state.Speed = 1;
    state.Course = 200;
    instruments().update(state, true);
    EXPECT_EQ(instruments().kompass.course, 45);
    // After requestFullRedraw(), the next update takes the course even at this low speed.
    requestFullRedraw();
    instruments().update(state, true);
    EXPECT_EQ(instruments().kompass.course, 200);
}

// With the compass switched off, not even the needle is drawn.
TEST_F(InstrumentsTest, CompassOffDrawsNothing) {
    settings().setCheck(ortavis::check::kCompass, false);
    instruments().kompass.course = 90;
    const QImage image = render(InstrumentKind::Anzeige_Kompass, 300, 300);
    EXPECT_EQ(image.pixel(150 + 60, 150), kClear);
}

// --- Sky plot ---------------------------------------------------------------------------------

TEST_F(InstrumentsTest, SatelliteAtTheZenithSitsInTheCentreAndOnTheHorizonOnTheRim) {
    // Satellite entries are {elevation, azimuth, snr, visible, cycleStamp}. Elevation 90 is the
    // centre and elevation 0 the rim. Azimuth turns clockwise from north, so 90 is right and 180
    // is down. The signal strength picks the colour given after each entry.
    auto& sats = instruments().sats.satellites;
    sats[5] = {90, 0, 40, 1, 0};   // zenith, strong: green (0, 180, 0)
    sats[12] = {0, 90, 30, 1, 0};  // east horizon: yellow (216, 216, 0)
    sats[20] = {0, 180, 20, 1, 0}; // south horizon: red (216, 0, 0)
    sats[7] = {30, 270, 40, 0, 0}; // not present
    const QImage image = render(InstrumentKind::Anzeige_Sats, 300, 300);
    // r = 0.9 x 2250 twips, e = 45 twips: the horizon lies 1980 twips = 132 pixels out.
    EXPECT_EQ(image.pixel(150 + 7, 151), 0xFF00B400u);
    EXPECT_EQ(image.pixel(150 + 132 + 7, 151), 0xFFD8D800u);
    EXPECT_EQ(image.pixel(150 + 7, 150 + 132 + 1), 0xFFD80000u);
    // Satellite 7 (elevation 30, azimuth 270) would sit (90 - 30) / 90 x 132 = 88 pixels west of
    // the centre, at x = 62. visible = 0 keeps it off the picture.
    EXPECT_EQ(image.pixel(62, 155), kClear); // satellite 7 is not drawn
}

// With no satellite present, the sky plot still draws its grid, the centre dot and a notice.
TEST_F(InstrumentsTest, SkyPlotWithoutSatellitesShowsGridDotAndNotice) {
    const QImage image = render(InstrumentKind::Anzeige_Sats, 300, 300);
    EXPECT_EQ(image.pixel(150, 150), kRed); // the centre dot
    // The two rings in the grid colour (blue): r/2 - e and r - e.
    EXPECT_TRUE(near(image, {150, 150 + 64}, 0xFF0000FFu));
    EXPECT_TRUE(near(image, {150, 150 + 132}, 0xFF0000FFu));
    // "No GSV-Signal" in the fore colour, ending at the centre line.
    int above = 0, below = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if (image.pixel(x, y) == kWhite) (y < 150 ? above : below)++;
    EXPECT_GT(above, 20);
    EXPECT_EQ(below, 0);
}

// The satellite table is copied only from sentences marked GsvSeen. Before that, entry 3 stays
// invisible even though the state holds it.
TEST_F(InstrumentsTest, SkyPlotTakesSatellitesOnlyFromSkyData) {
    GpsState state;
    state.SatelliteTable[3] = {60, 120, 44, 1, 0};
    instruments().update(state, true);
    EXPECT_EQ(instruments().sats.satellites[3].visible, 0);
    state.GsvSeen = true;
    instruments().update(state, true);
    EXPECT_EQ(instruments().sats.satellites[3].snr, 44);
}

struct SkyChangeCase {
    const char* name;
    // Applied to the kept plot between the two pictures it draws. Some cases change settings
    // instead of the plot.
    std::function<void(SkyPlot&)> change; // between two pictures of the same sky plot
};
class SkyPlotRedrawTest : public InstrumentsTest,
                          public ::testing::WithParamInterface<SkyChangeCase> {};

// The sky plot keeps its last picture while the sky stays as it was; every change of a
// satellite, of the labels or of the grid shows in the next picture, the same as a new sky plot
// draws it.
TEST_P(SkyPlotRedrawTest, ShowsTheChangeAtOnce) {
    const SkyChangeCase& c = GetParam();
    // Best mode is used here because that is the mode whose kept picture is under test. Exact
    // pixel equality is then checked against a fresh plot, not against fixed colours.
    core::app().graphicsMode = core::GraphicsMode::Best;
    settings().setCheck(72, true); // the signal-to-noise ratio under each satellite
    SkyPlot& kept = instruments().sats;
    kept.satellites[5] = {60, 45, 40, 1, 0};
    kept.satellites[12] = {20, 200, 30, 1, 0};
    const InstrumentLook l = look(InstrumentKind::Anzeige_Sats);
    // Draws through a cGraphics on a fresh transparent 240 x 200 image, in the current graphics
    // mode, so every picture is made the same way.
    auto draw = [&](SkyPlot& plot) {
        QImage image(240, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        map::cGraphics g;
        g.CreateFromDevice(&image);
        g.SetQuality(core::app().graphicsMode);
        plot.draw(g, image.width(), image.height(), l);
        g.Dispose();
        return image;
    };
    const QImage before = draw(kept);
    // The same sky drawn twice must give an identical picture. Only then is "after differs from
    // before" a real test of the change.
    ASSERT_EQ(draw(kept), before);
    c.change(kept);
    const QImage after = draw(kept);
    // A fresh plot has no kept picture. Giving it the same satellites makes its picture the
    // reference for what the change should look like.
    SkyPlot fresh;
    fresh.satellites = kept.satellites;
    EXPECT_NE(after, before) << c.name;
    EXPECT_EQ(after, draw(fresh)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SkyPlotRedrawTest,
    ::testing::Values(
        SkyChangeCase{"SignalStronger", [](SkyPlot& p) { p.satellites[12].snr = 45; }},
        SkyChangeCase{"SatelliteRose", [](SkyPlot& p) { p.satellites[5].elevation = 80; }},
        SkyChangeCase{"SatelliteMovedOn", [](SkyPlot& p) { p.satellites[12].azimuth = 210; }},
        SkyChangeCase{"SatelliteRoseOverTheHorizon",
                      [](SkyPlot& p) {
                          // Satellite 30 was absent before. Visible just over the horizon, it must
                          // appear at once.
                          p.satellites[30] = {10, 300, 25, 1, 0};
                      }},
        SkyChangeCase{"SatelliteSet", [](SkyPlot& p) { p.satellites[12].visible = 0; }},
        SkyChangeCase{"AllSatellitesGone",
                      [](SkyPlot& p) {
                          for (auto& s : p.satellites) s.visible = 0;
                      }},
        SkyChangeCase{"ElevationAndAzimuthLabels",
                      [](SkyPlot&) { settings().selectOption(31, 30, 31); }},
        SkyChangeCase{"WithoutLabels", [](SkyPlot&) { settings().setCheck(72, false); }},
        SkyChangeCase{"LabelColour", [](SkyPlot&) { settings().setFarbe(11, "65535"); }},
        SkyChangeCase{"FullGrid", [](SkyPlot&) { settings().setCheck(71, true); }},
        SkyChangeCase{"GridColour", [](SkyPlot&) { settings().setFarbe(10, "255"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Reception bar ----------------------------------------------------------------------------

struct BarCase {
    double hdop;
    QRgb colour;
    double topFraction; // of the height
};
class ReceptionBarTest : public InstrumentsTest, public ::testing::WithParamInterface<BarCase> {};

// Digits mode is turned off so the bar is drawn without anything over it. The number of satellites
// (7) does not affect its colour or height.
TEST_P(ReceptionBarTest, ColourAndHeightFollowTheHdop) {
    settings().setOption(ortavis::options::kSatellitesAsDigits, false);
    instruments().empfang.update(GetParam().hdop, 7);
    // 107 pixels x 15 = 1605 twips.
    const int h = 107; // 1605 twips
    const QImage image = render(InstrumentKind::Anzeige_Empfang, 31, h);
    const int top = static_cast<int>(GetParam().topFraction * h);
    // Reading two rows below the top avoids the edge pixel. min() keeps the row inside the image
    // when the top is at the very bottom.
    EXPECT_EQ(image.pixel(15, std::min(h - 1, top + 2)), GetParam().colour);
    EXPECT_EQ(image.pixel(15, h - 1), GetParam().colour);
    // A full-height bar (top 0) has no empty row above it to check.
    if (top > 2) {
        EXPECT_EQ(image.pixel(15, top - 2), kClear);
    }
}

// HDOP 0 means no value: red, full height. HDOP 1.2 is green at full height, 3 is yellow from 20 %
// down, and 15 is red from 90 % down (row 96 of 107).
INSTANTIATE_TEST_SUITE_P(Hdop, ReceptionBarTest,
                         ::testing::Values(BarCase{0, kRed, 0}, BarCase{1.2, kGreen, 0},
                                           BarCase{3, kYellow, 0.2}, BarCase{15, kRed, 0.9}),
                         [](const auto& info) {
                             return "Hdop" + test::numberName(info.param.hdop);
                         });

// An HDOP of 0 turns the bar red but keeps the last top: 200 of 1000 twips, 20 %, as set by HDOP
// 3. In 107 rows that is row 21, so row 60 is red and row 10 empty.
TEST_F(InstrumentsTest, ReceptionBarKeepsItsTopWithoutHdop) {
    ReceptionBar& bar = instruments().empfang;
    bar.update(3, 6);
    bar.update(0, 6);
    EXPECT_DOUBLE_EQ(bar.topTwips(1000), 200);
    const QImage image = render(InstrumentKind::Anzeige_Empfang, 31, 107);
    EXPECT_EQ(image.pixel(15, 60), kRed); // no value now: red, at the old height
    EXPECT_EQ(image.pixel(15, 10), kClear);
}

// In bar mode, each satellite used adds a fore-coloured stripe across the green bar.
TEST_F(InstrumentsTest, ReceptionBarStripesOnePerSatellite) {
    settings().selectOption(ortavis::options::kSatellitesAsBars,
                            ortavis::options::kSatellitesAsDigits,
                            ortavis::options::kSatellitesAsBars);
    instruments().empfang.update(1.0, 3);
    const QImage image = render(InstrumentKind::Anzeige_Empfang, 30, 195); // 2925 twips
    // Stripe i runs from H - i H / 13 up 30 twips: i = 1 at rows 178 to 180.
    EXPECT_EQ(image.pixel(10, 179), kWhite);
    EXPECT_EQ(image.pixel(10, 164), kWhite);
    EXPECT_EQ(image.pixel(10, 185), kGreen);
    // Row 134 is where stripe 4 (2025 twips, row 135) would be. With three satellites it shows the
    // bar's green.
    EXPECT_EQ(image.pixel(10, 179 - 3 * 15), kGreen); // no fourth stripe
}

// --- Profiles ---------------------------------------------------------------------------------

TEST_F(InstrumentsTest, ProfileBufferInterpolatesAndShifts) {
    // add(value, step, width) moves step columns on and fills the skipped columns linearly. The
    // first sample lands in column 0.
    ProfileBuffer b;
    b.add(100, 1, 10);
    b.add(130, 3, 10); // two columns skipped over
    EXPECT_EQ(b.writePos, 3);
    EXPECT_EQ(std::vector<std::int16_t>(b.values.begin(), b.values.begin() + 4),
              (std::vector<std::int16_t>{100, 110, 120, 130}));
    // From column 3, seven steps reach column 10, one past the last column of a width of 10.
    // Everything moves left by one, so old column 1 (110) becomes column 0 and the sample sits in
    // column 9.
    b.add(200, 7, 10); // passes the width by one: shifted left by one
    EXPECT_EQ(b.writePos, 9);
    EXPECT_EQ(b.valid, 10);
    EXPECT_EQ(b.values[0], 110);
    EXPECT_EQ(b.values[9], 200);
    // A step wider than the whole area leaves writePos at the last column and writes the new value
    // there.
    b.add(0, 50, 10); // a step wider than the area
    EXPECT_EQ(b.writePos, 9);
    EXPECT_EQ(b.values[9], 0);
}

// One profile column per twip over a 200-pixel (3000-twip) area. The buffer keeps only the newest
// 3000 of the 10000 samples.
TEST_F(InstrumentsTest, ProfileAfterALongDriveShowsTheNewestAltitudes) {
    settings().setCheck(ortavis::check::kAltitudeProfileMax,
                        false); // no labels: the whole height plots
    settings().setCheck(ortavis::check::kSpeedProfile, false);
    settings().selectOption(
        ortavis::options::kProfileByAmount, ortavis::options::kProfileByDistance,
        ortavis::options::kProfileByAmount); // one column per sample, spread over the width
    Profiles& p = instruments().hoehe;
    p.columns = 200 * 15;
    GpsState state;
    state.Speed = 50;
    for (int i = 0; i < 10000; ++i) {
        state.Altitude = 300 + 100 * std::sin(i / 700.0);
        // Each update at speed 50 adds one sample. The sine spans 200 m over the drive, so the
        // window always holds under 294 m.
        instruments().update(state, true);
    }
    EXPECT_EQ(p.altitude.valid, 3000);
    EXPECT_EQ(p.altitude.writePos, 2999);
    EXPECT_EQ(p.altitude.values[2999],
              static_cast<int>(std::lround(300 + 100 * std::sin(9999 / 700.0))));

    const QImage image = render(InstrumentKind::Anzeige_Hoehe, 200, 100);
    const auto first = p.altitude.values.begin(), last = first + 3000;
    const int lowest = *std::min_element(first, last), highest = *std::max_element(first, last);
    ASSERT_LT(highest - lowest, 294); // 490 x q with q = 1500 / 2500: 5 twips per metre
    for (int x : {3, 60, 120, 190}) { // filled below the outline, empty above
        // Column x x 15 + 7 is the middle of the 15 profile columns drawn in pixel x.
        const int value = p.altitude.values[static_cast<std::size_t>(x * 15 + 7)];
        // 1500 twips of height, less a 25-twip bottom margin, less 5 twips per metre above the
        // window's lowest value, converted to pixels.
        const double y = (1500 - 25 - 5.0 * (value - lowest)) / 15;
        // The area under the outline is filled in dark green (0xFF008000), distinct from kGreen.
        EXPECT_EQ(image.pixel(x, std::min(99, static_cast<int>(y) + 3)), 0xFF008000u) << x;
        EXPECT_EQ(image.pixel(x, static_cast<int>(y) - 3), kClear) << x; // empty above
    }
    // The green line at the highest altitude of the window.
    EXPECT_EQ(image.pixel(100, static_cast<int>((1500 - 25 - 5.0 * (highest - lowest)) / 15)),
              kGreen);
    // These come from the whole drive, not from the window: 300 plus and minus the sine's
    // amplitude of 100.
    EXPECT_EQ(p.highestAltitude, 400);
    EXPECT_EQ(p.lowestAltitude, 200);
}

// Text cell 10 formats the altitude label with #1 max, #2 min and #3 average. Cell 11 is shown
// while there are no altitudes.
TEST_F(InstrumentsTest, ProfilesStopWhileStandingAndWriteTheAltitudeLabel) {
    core::language().setCell(core::LanguageTable::Text, 10, "max #1 / min #2 / avg #3");
    core::language().setCell(core::LanguageTable::Text, 11, "keine H\xF6hen");
    Profiles& p = instruments().hoehe;
    EXPECT_EQ(p.hoehenwerteText(), "keine H\xF6hen");
    GpsState state;
    state.Altitude = 500;
    // Speed 0 with no earlier speed: no sample is taken.
    instruments().update(state, true); // standing from the start: no sample
    EXPECT_EQ(p.altitude.valid, 0);
    state.Speed = 20;
    instruments().update(state, true);
    state.Altitude = 520;
    state.Speed = 0;
    // A sample is still taken at speed 0 because the last speed was above 0. The update after it
    // takes none, so two samples remain (500 and 520), averaging 510.
    instruments().update(state, true); // the stop itself is drawn (last speed above 0)
    instruments().update(state, true);
    EXPECT_EQ(p.altitude.valid, 2);
    EXPECT_EQ(dashboardLabels()["Hoehenwerte"].text, "max 520 / min 500 / avg 510");
}

// The profiles run when both are shown, or when Check 50 keeps them up to date anyway; one
// profile shown alone does not make them run.
struct ProfileSwitchCase {
    const char* name;
    bool altitudeShown; // Check 0
    bool speedShown;    // Check 2
    bool alwaysUpdate;  // Check 50
    bool sampled;
};
class ProfileSwitches : public InstrumentsTest,
                        public ::testing::WithParamInterface<ProfileSwitchCase> {};
// A single update at 30 km/h is enough, so valid and averageCount are 1 exactly when the switches
// make the profiles sample.
TEST_P(ProfileSwitches, DecideWhetherTheProfilesSample) {
    const ProfileSwitchCase& c = GetParam();
    settings().setCheck(ortavis::check::kAltitudeProfile, c.altitudeShown);
    settings().setCheck(ortavis::check::kSpeedProfile, c.speedShown);
    settings().setCheck(ortavis::check::kAltitudeValues, c.alwaysUpdate);
    GpsState state;
    state.Altitude = 480;
    state.Speed = 30;
    instruments().update(state, true);
    const Profiles& p = instruments().hoehe;
    EXPECT_EQ(p.altitude.valid, c.sampled ? 1 : 0);
    EXPECT_EQ(p.speed.valid, c.sampled ? 1 : 0);
    EXPECT_EQ(p.averageCount, c.sampled ? 1 : 0);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileSwitches,
    ::testing::Values(ProfileSwitchCase{"BothShown", true, true, false, true},
                      ProfileSwitchCase{"OnlyAltitudeShown", true, false, false, false},
                      ProfileSwitchCase{"OnlySpeedShown", false, true, false, false},
                      ProfileSwitchCase{"NoneShown", false, false, false, false},
                      ProfileSwitchCase{"NoneShownButKeptUpToDate", false, false, true, true},
                      ProfileSwitchCase{"OneShownAndKeptUpToDate", true, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Distance mode with factor 10 steps 50 / 10 + 1 = 6 columns per sample, so the second sample
// lands in column 6.
TEST_F(InstrumentsTest, ProfileStepFollowsTheDistanceOption) {
    settings().selectOption(
        ortavis::options::kProfileByDistance, ortavis::options::kProfileByDistance,
        ortavis::options::kProfileByAmount); // "Streckenbezogen": speed / factor + 1 columns
    settings().setWert(ortavis::werte::kProfileFactor, "10");
    Profiles& p = instruments().hoehe;
    p.addSample(100, 50);
    p.addSample(100, 50);
    EXPECT_EQ(p.altitude.writePos, 6);
    // Time mode steps 50 / 10 = 5 columns whatever the speed (80 here), from 6 to 11.
    settings().selectOption(ortavis::options::kProfileByTime, ortavis::options::kProfileByDistance,
                            ortavis::options::kProfileByAmount); // "Zeitbezogen": 50 / factor
    p.addSample(100, 80);
    EXPECT_EQ(p.altitude.writePos, 11);
}

// --- Profile outline and picture ---------------------------------------------------------------

// Pixel columns as the plot has always formed them: column by column, a column joins the pixel
// column of its predecessor while (column + 1) x u / 15 rounds down to the same pixel.
std::vector<ProfileOutline::PixelColumn> columnByColumn(const ProfileBuffer& b, double u) {
    // Reference grouping, kept separate from ProfileOutline so the two can be compared. With u =
    // 2.5, columns 0 to 4 all give floor((i + 1) x 2.5 / 15) = 0, and column 5 gives 15 / 15 = 1,
    // so the first pixel column spans [0, 5).
    std::vector<ProfileOutline::PixelColumn> out;
    for (int i = 0; i < b.valid;) {
        const double x = std::floor((i + 1) * u / 15);
        int j = i + 1;
        while (j < b.valid && std::floor((j + 1) * u / 15) == x) ++j;
        const auto first = b.values.begin() + i, last = b.values.begin() + j;
        // Each group records its columns [begin, end), the first and last value, and the lowest
        // and highest value in between.
        out.push_back({i, j, *first, *(last - 1), *std::min_element(first, last),
                       *std::max_element(first, last)});
        i = j;
    }
    return out;
}

bool sameColumns(const std::vector<ProfileOutline::PixelColumn>& a,
                 const std::vector<ProfileOutline::PixelColumn>& b) {
    // The four-iterator std::equal also fails on differing lengths, so a missing or extra pixel
    // column is caught.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.begin == y.begin && x.end == y.end && x.first == y.first && x.last == y.last &&
               x.lowest == y.lowest && x.highest == y.highest;
    });
}

struct OutlineCase {
    const char* name;
    double u;  // twips per column (the area's width / columns when spread over the width)
    int step;  // columns per sample
    int width; // columns of the area
};
class ProfileOutlineTest : public InstrumentsTest,
                           public ::testing::WithParamInterface<OutlineCase> {};

// Kept from sample to sample, the outline is always the one made column by column: while the
// buffer grows (only the newest columns are gone through), and once it shifts.
TEST_P(ProfileOutlineTest, MatchesTheColumnByColumnGrouping) {
    const OutlineCase& c = GetParam();
    ProfileBuffer b;
    ProfileOutline kept;
    // moved changes whenever the buffer shifts. It is checked at the end so each case is known to
    // have covered the shifting phase.
    const std::uint64_t started = b.moved;
    for (int i = 0; i < 400; ++i) {
        // The (i % 5) term makes values jitter, so first, last, lowest and highest differ within a
        // group and each field is really tested.
        b.add(300 + 80 * std::sin(i / 7.0) + (i % 5), c.step, c.width);
        ASSERT_TRUE(sameColumns(kept.update(b, c.u), columnByColumn(b, c.u)))
            << c.name << " after sample " << i;
    }
    EXPECT_NE(b.moved, started) << "the buffer never shifted";
}

// In every case, 400 steps are wider than the area (37 x 400 = 14800 > 3000, for example), so the
// buffer shifts. Spacings below, at and above 15 twips per pixel are covered.
INSTANTIATE_TEST_SUITE_P(
    Spacings, ProfileOutlineTest,
    ::testing::Values(OutlineCase{"OneTwipPerColumnOneColumnPerSample", 1, 1, 300},
                      OutlineCase{"OneTwipPerColumnDistanceSteps", 1, 37, 3000},
                      OutlineCase{"SpreadJustAboveOneTwip", 1.0001, 3, 900},
                      OutlineCase{"SpreadUnevenly", 1.37, 11, 1500},
                      OutlineCase{"SpreadTwoAndAHalf", 2.5, 4, 600},
                      OutlineCase{"OnePixelPerColumn", 15, 2, 450},
                      OutlineCase{"SeveralPixelsPerColumn", 16.7, 5, 500}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Acceleration timer -----------------------------------------------------------------------

struct AccelerationCase {
    const char* name;
    std::vector<std::pair<double, double>> samples; // (seconds of day, speed)
    std::string result;                             // of the last sample
};
class AccelerationTest : public InstrumentsTest,
                         public ::testing::WithParamInterface<AccelerationCase> {};

TEST_P(AccelerationTest, MeasuresRunsFromTheSamples) {
    core::language().setCell(core::LanguageTable::Messages, 11, "Beschleunigung #1 in #2 s");
    core::language().setCell(core::LanguageTable::Text, 9, "km/h");
    core::ManualClock clock;
    core::setClock(&clock);
    // The own-run switch is on only for the "own run" case, with a run from 30 to 60 km/h. The
    // other cases use the built-in runs.
    settings().setCheck(ortavis::check::kMeasureOwnRun, GetParam().name == std::string("own run"));
    settings().setWert(ortavis::werte::kOwnRunFrom, "30");
    settings().setWert(ortavis::werte::kOwnRunTo, "60");
    std::string last; // the newest result line of the drive
    for (const auto& [t, v] : GetParam().samples) {
        // Advancing the clock one second per sample keeps the timer's tick-based checks moving
        // with the sample times.
        clock.advanceMs(1000);
        BeschleunigungMessen(v, t, true);
        // takeMeasurementText() empties the pending text, so a line shows up only in the step that
        // made it. The newest non-empty line is kept.
        const std::string line = takeMeasurementText();
        if (!line.empty()) last = line;
    }
    EXPECT_EQ(last, GetParam().result) << GetParam().name;
}

// n samples one second apart, the speed rising by perSecond each second from v0.
std::vector<std::pair<double, double>> ramp(double t0, double v0, double perSecond, int n) {
    std::vector<std::pair<double, double>> s;
    for (int i = 0; i < n; ++i) s.emplace_back(t0 + i, v0 + perSecond * i);
    return s;
}
std::vector<std::pair<double, double>> join(std::vector<std::pair<double, double>> a,
                                            const std::vector<std::pair<double, double>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AccelerationTest,
    ::testing::Values(
        AccelerationCase{"0-50", join({{100, 0}}, ramp(101, 10, 10, 5)),
                         "Beschleunigung 0-50 km/h in 5.0 s"},
        AccelerationCase{"0-100", join({{100, 0}, {101, 0}}, ramp(102, 10, 10, 10)),
                         "Beschleunigung 0-100 km/h in 10.0 s"},
        AccelerationCase{"80-120 from cruising", join(ramp(10, 80, 0, 4), ramp(14, 84, 4, 10)),
                         "Beschleunigung 80-120 km/h in 10.0 s"},
        AccelerationCase{"entering the band below the target",
                         join({{100, 0}}, {{101, 15}, {102, 30}, {103, 48}}),
                         "Beschleunigung 0-50 km/h in 3.1 s"},
        AccelerationCase{
            "slowed down on the way", {{0, 0}, {1, 20}, {2, 40}, {3, 30}, {4, 50}}, ""},
        AccelerationCase{"too slow to be a run", join({{0, 0}}, ramp(1, 1, 1, 50)), ""},
        AccelerationCase{"over midnight",
                         {{86398, 0}, {86399, 20}, {0, 40}, {1, 50}},
                         "Beschleunigung 0-50 km/h in 3.0 s"},
        AccelerationCase{"repeated sentence", join({{100, 0}}, {{101, 30}, {101, 45}, {102, 50}}),
                         "Beschleunigung 0-50 km/h in 2.0 s"},
        AccelerationCase{"own run", join({{5, 0}}, ramp(6, 10, 10, 6)),
                         "Beschleunigung 30-60 km/h in 3.0 s"}),
    test::NameMember());

TEST_F(InstrumentsTest, AccelerationWaitsForASettledFixAndItsSwitches) {
    // The third argument false (no settled fix) keeps the samples out entirely, so the ring stays
    // empty.
    for (auto [t, v] : join({{100, 0}}, ramp(101, 10, 10, 5))) BeschleunigungMessen(v, t, false);
    EXPECT_EQ(takeMeasurementText(), "");
    EXPECT_TRUE(instruments().acceleration.ring.empty());
    settings().setCheck(ortavis::check::kMeasureAcceleration, false);
    for (auto [t, v] : join({{100, 0}}, ramp(101, 10, 10, 5))) BeschleunigungMessen(v, t, true);
    EXPECT_EQ(takeMeasurementText(), "");
}

TEST_F(InstrumentsTest, AccelerationRingHoldsTheNewest180Samples) {
    AccelerationTimer timer;
    // 400 samples with seconds 0 to 399. The ring keeps the newest 180, so the oldest left is 400
    // - 180 = 220.
    for (int i = 0; i < 400; ++i) timer.add(i % 7, i);
    EXPECT_EQ(timer.ring.size(), 180u);
    EXPECT_EQ(timer.ring.front().seconds, 220);
}

// With both profiles off, any white pixel in the profile area comes from the measurement text
// alone.
TEST_F(InstrumentsTest, MeasurementShowsInTheProfileForItsSeconds) {
    settings().setCheck(ortavis::check::kMeasurementsInProfile, true);
    settings().setCheck(ortavis::check::kAltitudeProfile, false);
    settings().setCheck(ortavis::check::kSpeedProfile, false);
    core::ManualClock clock;
    core::setClock(&clock);
    for (auto [t, v] : join({{100, 0}}, ramp(101, 10, 10, 5))) BeschleunigungMessen(v, t, true);
    auto ink = [] {
        const QImage image = render(InstrumentKind::Anzeige_Hoehe, 300, 100);
        int n = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 300; ++x) n += image.pixel(x, y) == kWhite;
        return n;
    };
    EXPECT_GT(ink(), 50);
    // 11 s is past the 10 s the measurement stays up, so nothing white remains.
    clock.advanceMs(11000); // Werte 218: 10 seconds
    EXPECT_EQ(ink(), 0);
}

// --- Gradient notice --------------------------------------------------------------------------

struct GradientCase {
    const char* name;
    std::vector<std::pair<double, double>> samples; // (km, altitude)
    std::string notice;
};
class GradientTest : public InstrumentsTest, public ::testing::WithParamInterface<GradientCase> {};

TEST_P(GradientTest, FindsTheSteepestStretch) {
    core::language().setCell(core::LanguageTable::Messages, 12, "Steigung #1 % auf #2 m");
    core::language().setCell(core::LanguageTable::Messages, 13, "Gef\xE4lle #1 % auf #2 m");
    std::string notice;
    // The gradient reads the distance from the global gpsState(), so TotalKm is set before each
    // altitude. The state is reset afterwards for the tests that follow.
    for (const auto& [km, altitude] : GetParam().samples) {
        gpsState().TotalKm = km;
        SteigungPruefen(altitude);
        const std::string text = takeMeasurementText();
        if (!text.empty()) notice = text;
    }
    gpsState() = GpsState{};
    EXPECT_EQ(notice, GetParam().notice) << GetParam().name;
}

std::vector<std::pair<double, double>> slope(double km0, double alt0, double stepKm, double rise,
                                             int n) {
    std::vector<std::pair<double, double>> s;
    for (int i = 0; i < n; ++i) s.emplace_back(km0 + i * stepKm, alt0 + i * rise);
    return s;
}

// Descent: 6 m down per 50 m is sin 0.12, 100 x tan(asin(0.12)) = 12.09 %, over 300 m. "altitude
// jump clears": 160 m up within 10 m empties the ring, so no notice follows. "standing still": the
// distance never grows.
INSTANTIATE_TEST_SUITE_P(
    Stretches, GradientTest,
    ::testing::Values(
        // 10 m up every 100 m: 100 x tan(asin(0.1)) = 10.05 %, found after seven samples.
        GradientCase{"climb", slope(12.0, 400, 0.1, 10, 7), "Steigung 10 % auf 600 m"},
        GradientCase{"descent", slope(3.0, 900, 0.05, -6, 9), "Gef\xE4lle 12 % auf 300 m"},
        GradientCase{"gentle", slope(0, 100, 0.1, 5, 30), ""}, // 5 % stays under Werte 229
        GradientCase{"altitude jump clears",
                     join(slope(0, 100, 0.01, 0, 6), {{0.06, 100}, {0.07, 260}}), ""},
        GradientCase{"standing still", slope(5, 200, 0, 0, 20), ""}),
    test::NameMember());

// With gradient measuring off, all 20 samples still go into the ring, but no notice is written.
TEST_F(InstrumentsTest, GradientOffOnlyCollects) {
    settings().setCheck(ortavis::check::kMeasureGradients, false);
    for (auto [km, alt] : slope(0, 100, 0.1, 20, 20)) {
        gpsState().TotalKm = km;
        SteigungPruefen(alt);
    }
    gpsState() = GpsState{};
    EXPECT_EQ(takeMeasurementText(), "");
    EXPECT_EQ(instruments().gradient.ring.size(), 20u);
}

TEST_F(InstrumentsTest, ImplausibleStepClearsTheRingWithoutNotice) {
    GradientNotice g;
    for (auto [km, alt] : slope(0, 100, 0.01, 0, 10)) g.add(alt, km);
    // The samples lie 10 m apart, from 0.00 to 0.09 km. Six samples back is 0.04 km, 60 m behind
    // the new one.
    EXPECT_EQ(g.add(200, 0.10), ""); // 100 m up over the 60 m since six samples back
    EXPECT_TRUE(g.ring.empty());
}

// The drawing areas that show instruments register as surfaces; an evaluated sentence asks the
// shown ones for a repaint, the skin adjustment only the speedometer.
struct CountingSurface final : InstrumentSurface {
    // The constructor adds the surface to the global registry and the destructor takes it out, so
    // no test leaves a dangling surface behind.
    CountingSurface(InstrumentKind k, bool s) : kind(k), isShown(s) { addInstrumentSurface(this); }
    ~CountingSurface() override { removeInstrumentSurface(this); }
    InstrumentKind instrumentKind() const override { return kind; }
    bool shown() const override { return isShown; }
    void requestRepaint() override { ++repaints; }
    InstrumentKind kind;
    bool isShown;
    int repaints = 0;
};

// drawInstruments() asks only the shown surfaces, so the hidden compass gets nothing.
// TachoDarstellen() repaints only the speedometer.
TEST_F(InstrumentsTest, RepaintsReachTheShownSurfaces) {
    CountingSurface tacho(InstrumentKind::Anzeige_Tacho, true);
    CountingSurface sats(InstrumentKind::Anzeige_Sats, true);
    CountingSurface hidden(InstrumentKind::Anzeige_Kompass, false);
    drawInstruments();
    EXPECT_EQ(tacho.repaints, 1);
    EXPECT_EQ(sats.repaints, 1);
    EXPECT_EQ(hidden.repaints, 0);
    TachoDarstellen();
    EXPECT_EQ(tacho.repaints, 2);
    EXPECT_EQ(sats.repaints, 1);
}

// What happens between two evaluated sentences, and the instruments whose picture it changes:
// only those are painted again (a sentence of the usual six a second changes one or two).
struct ChangeCase {
    const char* name;
    std::function<void(GpsState&, core::ManualClock&)> change;
    bool withSpeed;
    std::set<InstrumentKind> repainted;
};
class InstrumentChanges : public InstrumentsTest,
                          public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(InstrumentChanges, RepaintOnlyTheInstrumentsWhosePictureChanged) {
    const ChangeCase& c = GetParam();
    core::ManualClock clock;
    core::setClock(&clock);
    settings().setCheck(ortavis::check::kSatelliteView, true);
    settings().setCheck(ortavis::check::kMeasurementsInProfile, true);
    // The baseline sentence carries speed, course, sky data, HDOP and one satellite, so every
    // instrument has something to draw.
    GpsState& g = gpsState();
    g = GpsState{};
    g.Speed = 40;
    g.Course = 90;
    g.VtgSeen = true;
    g.GsvSeen = true;
    g.Hdop = 1.2;
    g.SatellitesUsed = "5";
    g.SatelliteTable[7] = {45, 120, 38, 1, 1};
    std::vector<std::unique_ptr<CountingSurface>> surfaces;
    for (InstrumentKind kind : kAllInstruments)
        surfaces.push_back(std::make_unique<CountingSurface>(kind, true));
    // The first pass paints everything. The second, with the same sentence, sets the baseline the
    // change is measured from. Counts are cleared after both.
    drawInstruments(true);
    // The same sentence again: a new profile sample, nothing else.
    drawInstruments(true);
    for (const auto& s : surfaces) s->repaints = 0;

    c.change(g, clock);
    drawInstruments(c.withSpeed);
    std::set<InstrumentKind> repainted;
    for (const auto& s : surfaces) {
        // A pass asks each surface for at most one repaint, however many of its inputs changed.
        EXPECT_LE(s->repaints, 1) << instrumentName(s->kind);
        if (s->repaints > 0) repainted.insert(s->kind);
    }
    EXPECT_EQ(repainted, c.repainted) << c.name;
    // Resets the clock to nullptr so the ManualClock on this test's stack is not left installed.
    core::setClock(nullptr);
}

using K = InstrumentKind;
INSTANTIATE_TEST_SUITE_P(
    Cases, InstrumentChanges,
    ::testing::Values(
        // Standing still after a drive: the profiles take no sample and nothing moves.
        ChangeCase{"NothingNew",
                   [](GpsState& g, core::ManualClock&) {
                       // Zeroing the speed, last speed and statistics stops sampling. Storing the
                       // current PictureInputs as lastPass makes the next pass find nothing
                       // different.
                       g.Speed = 0;
                       instruments().hoehe.lastSpeed = 0;
                       instruments().tacho.speed = 0;
                       instruments().tacho.statistics = {};
                       instruments().lastPass = PictureInputs(instruments());
                   },
                   true,
                   {}},
        ChangeCase{"SameSentenceWhileDriving",
                   [](GpsState&, core::ManualClock&) {},
                   true,
                   {K::Anzeige_Hoehe}},
        ChangeCase{"NewSpeed",
                   [](GpsState& g, core::ManualClock&) { g.Speed = 55; },
                   true,
                   {K::Anzeige_Tacho, K::Anzeige_Hoehe}},
        ChangeCase{"SpeedWithoutSpeedSentence",
                   [](GpsState& g, core::ManualClock&) { g.Speed = 55; },
                   false,
                   {K::Anzeige_Hoehe}},
        ChangeCase{"NewCourse",
                   [](GpsState& g, core::ManualClock&) { g.Course = 93; },
                   true,
                   {K::Anzeige_Kompass, K::Anzeige_Hoehe}},
        ChangeCase{"SatelliteMoved",
                   [](GpsState& g, core::ManualClock&) { g.SatelliteTable[7].azimuth = 121; },
                   true,
                   {K::Anzeige_Sats, K::Anzeige_Hoehe}},
        ChangeCase{"SatelliteOnlyReportedAgain",
                   [](GpsState& g, core::ManualClock&) { g.SatelliteTable[7].cycleStamp = 2; },
                   true,
                   {K::Anzeige_Hoehe}},
        ChangeCase{"NewHdop",
                   [](GpsState& g, core::ManualClock&) { g.Hdop = 3; },
                   true,
                   {K::Anzeige_Empfang, K::Anzeige_Hoehe}},
        ChangeCase{"StatisticsStartedAgain",
                   [](GpsState&, core::ManualClock&) { resetSpeedStatistics(); },
                   false,
                   {K::Anzeige_Tacho, K::Anzeige_Hoehe}},
        ChangeCase{"MeasurementWrittenOverTheProfile",
                   [](GpsState& g, core::ManualClock&) {
                       // Stopping the profile keeps it from sampling, so only the newly shown
                       // measurement can change its picture.
                       g.Speed = 0;
                       instruments().hoehe.lastSpeed = 0;
                       instruments().shownMeasurement = "0-50: 5.2 s";
                       instruments().measurementTick = core::clock().tickMs();
                   },
                   false,
                   {K::Anzeige_Hoehe}},
        ChangeCase{"FullRedraw",
                   [](GpsState&, core::ManualClock&) { requestFullRedraw(); },
                   false,
                   {K::Anzeige_Tacho, K::Anzeige_Kompass, K::Anzeige_Sats, K::Anzeige_Hoehe,
                    K::Anzeige_Empfang}}),
    [](const auto& info) { return std::string(info.param.name); });

// The measurement leaves the profile when its seconds are over, at the next pass after that.
TEST_F(InstrumentsTest, ProfileIsPaintedAgainWhenTheMeasurementGoes) {
    // The measurement stays up for 10 s from measurementTick. At 5 s it still shows; at 10 s it
    // has gone.
    core::ManualClock clock;
    core::setClock(&clock);
    settings().setCheck(ortavis::check::kMeasurementsInProfile, true);
    settings().setWert(ortavis::werte::kMeasurementSeconds, "10");
    gpsState() = GpsState{};
    CountingSurface profile(InstrumentKind::Anzeige_Hoehe, true);
    instruments().shownMeasurement = "0-50: 5.2 s";
    instruments().measurementTick = clock.tickMs();
    drawInstruments(false);
    EXPECT_TRUE(instruments().measurementShown());
    clock.advanceMs(5000);
    drawInstruments(false);
    // One repaint by this point. The unchanged second pass adds none.
    EXPECT_EQ(profile.repaints, 1);
    clock.advanceMs(5000);
    EXPECT_FALSE(instruments().measurementShown());
    // The first pass after the measurement expired paints the profile again without it.
    drawInstruments(false);
    EXPECT_EQ(profile.repaints, 2);
    core::setClock(nullptr);
}

// A cGraphics bound to instrumentGdip() but to no image: the failed DrawBox is counted, not
// thrown.
TEST_F(InstrumentsTest, DrawingErrorsAreCounted) {
    const int before = instrumentDrawingErrors();
    map::cGraphics g(&instrumentGdip());
    g.DrawBox(255, 0, 0, 1, 1); // no surface
    EXPECT_EQ(instrumentDrawingErrors(), before + 1);
}

} // namespace
} // namespace ortavis::gps
