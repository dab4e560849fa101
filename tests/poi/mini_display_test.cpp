/*
 * Checks the mini POI window: the distance text with its time to reach, the colours chosen for an
 * entry, the appearance read from the INI files, the empty height and the direction arrow. It also
 * checks WarnOverlayState, which keeps a warning up for a given number of seconds until the time
 * runs out, the mouse moves or a key closes it. The functions under test take all their inputs as
 * arguments; only the appearance tests write files, into a PoiRig folder.
 */
#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "poi/mini_display.h"
#include "poi/poi_rig.h"
#include "poi/warn_overlay_state.h"

using namespace ortavis;
using namespace ortavis::poi;

struct DistanceCase {
    const char* name;
    double km;
    double speed;
    bool miles;
    const char* text;
};

class MiniDistanceText : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(MiniDistanceText, ShowsDistanceAndTimeToReach) {
    const DistanceCase& c = GetParam();
    EXPECT_EQ(distanceText(c.km, c.speed, c.miles), c.text);
}

// Values below 2 km keep one decimal, so 1.96 km prints as 2.0 km, while 3 km prints without one.
// Standing still still gives a time, 45 min for 3 km, a point too far away gets "-" as its time,
// and the miles case prints 10 km as 6 mi.
INSTANTIATE_TEST_SUITE_P(
    Cases, MiniDistanceText,
    ::testing::Values(DistanceCase{"NearAt96", 1.5, 96, false, "1.5 km (54s)"},
                      DistanceCase{"ThreeKmStandingStill", 3, 0, false, "3 km (45min)"},
                      DistanceCase{"FarAway", 400, 96, false, "400 km (-)"},
                      DistanceCase{"JustUnderTwo", 1.96, 50, false, "2.0 km (2min)"},
                      DistanceCase{"Miles", 10, 62.1, true, "6 mi (6min)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MiniDistanceText, UsesTheSystemsDecimalSeparator) {
    // The old LC_NUMERIC setting is copied into a string, because the text that setlocale returns
    // may be overwritten by its next call.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    // Where the system has no German locale the test is skipped rather than failed; a failed
    // setlocale leaves the setting unchanged.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale";
    EXPECT_EQ(distanceText(1.5, 96, false), "1,5 km (54s)");
    // Restores the old setting so later tests see the former decimal point; a failed EXPECT above
    // does not return early, so this line still runs.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(MiniView, DangerPointsTakeTheWarningColours) {
    MiniAppearance a;
    Meldung m;
    m.Code = -1;
    m.DistanceKm = 1.5;
    m.DisplayText = "Blitzer";
    // Code -1 marks a danger point, and its background and both text colours come from the warning
    // fields of the default appearance.
    const MiniView danger = miniView(&m, a, 96, false, "");
    EXPECT_EQ(danger.background, 0x0080FF);
    EXPECT_EQ(danger.distanceColor, 0);
    EXPECT_EQ(danger.infoColor, 0);
    m.Code = -2;
    const MiniView ordinary = miniView(&m, a, 96, false, "");
    EXPECT_EQ(ordinary.background, 0);
    EXPECT_EQ(ordinary.distanceColor, 255);
    EXPECT_EQ(ordinary.infoColor, 0xFFFFFF);
    // With no entry the view is flagged as empty and shows "-" as the distance and the passed text
    // as the information.
    const MiniView nothing = miniView(nullptr, a, 96, false, "Keine Daten");
    EXPECT_TRUE(nothing.nothing);
    EXPECT_EQ(nothing.distanceText, "-");
    EXPECT_EQ(nothing.infoText, "Keine Daten");
}

TEST(MiniAppearance, ActiveSectionOverridesAndNegativeColoursAreReportedOnce) {
    test::PoiRig rig;
    // Active=1 lets the section's values replace the design; &H marks a hex value, and the
    // negative TextWarnColor is rejected.
    rig.dir.write("Ortavis.ini", "[MiniPoiWindow]\nActive=1\nWindowWidth=400\nWarnColor=&HFF\n"
                                 "TextWarnColor=-5\nInfoFontColor=&HFF00\nExitVisible=0\n");
    std::vector<std::string> errors;
    const MiniAppearance a =
        readMiniAppearance(rig.dir.file("Ortavis.ini"), rig.dir.file("Colors.ini"), "",
                           [&](const std::string& t) { errors.push_back(t); });
    EXPECT_EQ(a.window.width, 400);
    // WindowHeight is not in the section, so it keeps its default of 100.
    EXPECT_EQ(a.window.height, 100);
    EXPECT_EQ(a.warnColor, 0xFF);
    // The rejected colour falls back to 0 and is reported exactly once, with its current value.
    EXPECT_EQ(a.textWarnColor, 0);
    EXPECT_EQ(a.infoColor, 0xFF00);
    EXPECT_FALSE(a.exitVisible);
    EXPECT_EQ(errors, std::vector<std::string>{
                          "Please change TextWarnColor - value in INI-File. Current: -5"});
}

TEST(MiniAppearance, InactiveSectionKeepsTheDesignAndColoursComeFromTheBackgroundFile) {
    test::PoiRig rig;
    // Without Active=1 the WindowWidth of 400 is ignored; colours come from the Colors.ini section
    // named after the file name of the background picture, here Holz.bmp.
    rig.dir.write("Ortavis.ini", "[MiniPoiWindow]\nWindowWidth=400\n");
    rig.dir.write("Colors.ini", "[Holz.bmp]\n1_Dist_Color=&H00FF00\n2_Text_Color=123\n");
    const MiniAppearance a = readMiniAppearance(rig.dir.file("Ortavis.ini"),
                                                rig.dir.file("Colors.ini"), "/x/Holz.bmp", {});
    EXPECT_EQ(a.window.width, 360);
    EXPECT_EQ(a.textColor, 0x00FF00);
    // That section has no text warn colour, so the default stays.
    EXPECT_EQ(a.textWarnColor, 0xFFFF);
    EXPECT_EQ(a.infoColor, 123);
}

TEST(MiniDisplay, EmptyHeightFollowsTheOptions) {
    // Without either flag the given height is kept; the second flag shrinks the empty window to 18
    // and the third to 0.
    EXPECT_EQ(emptyHeight(100, false, false), 100);
    EXPECT_EQ(emptyHeight(100, true, false), 18); // 280 twips
    EXPECT_EQ(emptyHeight(100, false, true), 0);
}

TEST(MiniDisplay, ArrowAheadPointsUpAndLeftTurnsLeft) {
    auto head = [](double angle) {
        // The arrow is drawn into an 80 by 80 box. At 0 degrees the head is at the top centre (40,
        // 3); positive angles turn left, so at 90 degrees it is at the left edge, at -90 at the
        // right edge and at 180 at the bottom.
        const auto l = arrowLines(80, 80, angle);
        return std::pair{l[0][0], l[0][1]}; // the shaft starts at the head
    };
    EXPECT_NEAR(head(0).first, 40, 1e-9);
    EXPECT_NEAR(head(0).second, 3, 1e-9);
    EXPECT_NEAR(head(90).first, 3, 1e-9); // a point on the left
    EXPECT_NEAR(head(-90).first, 77, 1e-9);
    EXPECT_NEAR(head(180).second, 77, 1e-9);
}

TEST(WarnOverlayState, ClosesAfterItsSecondsAndOnlyThen) {
    WarnOverlayState s;
    // show takes the time in milliseconds, the mouse position and the seconds to stay, so 1000 + 8
    // x 1000 puts the close at 9000.
    s.show(1000, {10, 10}, 8);
    EXPECT_EQ(s.tag(), "All");
    EXPECT_FALSE(s.closeDue(8999));
    EXPECT_TRUE(s.shown());
    // When due, closeDue also hides the overlay and clears its tag.
    EXPECT_TRUE(s.closeDue(9000));
    EXPECT_FALSE(s.shown());
    EXPECT_EQ(s.tag(), "");
}

TEST(WarnOverlayState, SecondWarningRestartsTheTime) {
    WarnOverlayState s;
    s.show(1000, {10, 10}, 8);
    // The second warning at 6000 moves the close to 6000 + 8000 = 14000.
    s.show(6000, {10, 10}, 8);
    EXPECT_FALSE(s.closeDue(13999));
    EXPECT_TRUE(s.closeDue(14000));
}

TEST(WarnOverlayState, MouseMustMoveInBothDirectionsOrSpaceDismisses) {
    WarnOverlayState s;
    s.show(0, {100, 100}, 8);
    // A move along one axis does not dismiss, even a move of 50, while a move of 1 along both axes
    // does.
    EXPECT_FALSE(s.dismissByMouse({150, 100})); // only horizontally
    EXPECT_FALSE(s.dismissByMouse({100, 150})); // only vertically
    // dismissByKey closes the overlay only when it is passed true.
    EXPECT_FALSE(s.dismissByKey(false));
    EXPECT_TRUE(s.dismissByMouse({101, 101}));
    EXPECT_FALSE(s.shown());
    s.show(0, {100, 100}, 8);
    EXPECT_TRUE(s.dismissByKey(true));
}
