/*
 * Tests one tick of the map-following timer and the size of the position marker. followStep takes
 * the autozoom switch, speed, current zoom factor and a system mode, and returns the stepped
 * factor together with the next timer interval. markerPlacement sizes and places a marker from a
 * MapView's marker scale and a slider. markerName shortens a marker file name for the list.
 */
#include "map/map_follow.h"

#include <gtest/gtest.h>

namespace ortavis::map {
namespace {

// One tick of the following timer: the autozoom step and the next interval.
struct FollowCase {
    const char* name;
    bool autozoom;
    double speed;
    double factor;
    // A larger value lengthens the interval once at target: 2 gives 450 ms and 4 gives 1050 ms.
    int systemMode;
    double expectedFactor;
    // 2000 ms while the factor is still short of its target, whatever the system mode.
    int expectedInterval;
};

class FollowTick : public ::testing::TestWithParam<FollowCase> {};

TEST_P(FollowTick, StepsTheZoomAndChoosesTheInterval) {
    const FollowCase& c = GetParam();
    const FollowStep step = followStep(c.autozoom, c.speed, c.factor, c.systemMode);
    EXPECT_DOUBLE_EQ(step.zoomFactor, c.expectedFactor);
    EXPECT_EQ(step.nextIntervalMs, c.expectedInterval);
}

// At speed 120 the target is 150. From 5 the factor becomes 3 x 5 + 0.1 = 15.1. From 70 it would
// be 210.1, so it stops at 150. A factor above the target, 1000 at speed 300, drops straight to
// the target of 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, FollowTick,
    ::testing::Values(FollowCase{"AutozoomOffKeepsTheFactor", false, 120, 40, 2, 40, 450},
                      FollowCase{"At120SelectsLevel11", true, 120, 150, 2, 150, 450},
                      FollowCase{"NearTargetJumpsThere", true, 120, 130, 2, 150, 450},
                      FollowCase{"FarBelowTripledPlusATenth", true, 20, 5, 2, 15.1, 2000},
                      FollowCase{"NeverBeyondTheTarget", true, 120, 70, 2, 150, 450},
                      FollowCase{"ZoomingOutGoesStraightToTheTarget", true, 300, 1000, 2, 20, 450},
                      FollowCase{"SlowMachineWaitsLonger", true, 120, 150, 4, 150, 1050},
                      FollowCase{"ConvergingWaitsTwoSecondsEvenWhenSlow", true, 0, 2, 6, 6.1,
                                 2000}),
    [](const auto& info) { return std::string(info.param.name); });

// The marker's side: slider x s / 3, with s the marker scale / 1.5 below 75, else 50.
struct MarkerSizeCase {
    const char* name;
    int level;
    int slider;
    // True where the view's marker scale reaches 75, so the side uses the fixed 50 instead of
    // scale / 1.5.
    bool expectCapped;
};

class MarkerSize : public ::testing::TestWithParam<MarkerSizeCase> {};

TEST_P(MarkerSize, FollowsTheScaleUpToItsCap) {
    const MarkerSizeCase& c = GetParam();
    MapView view;
    view.setWindowSize(1000, 800);
    view.setZoomFactor(zoomFactorForLevel(c.level));
    // The marker is placed at the view's centre, so its centre must be the window middle (500,
    // 400).
    view.centreOn(9.52, 47.14);
    const double scale = view.markerScale(9.52, 47.14);
    const double s = c.expectCapped ? 50 : scale / 1.5;
    EXPECT_EQ(c.expectCapped, scale >= 75);
    const MarkerPlacement m = markerPlacement(view, 9.52, 47.14, 30, c.slider);
    // The expected side is truncated toward zero, like the int conversion.
    EXPECT_EQ(m.side, static_cast<int>(c.slider * s / 3));
    EXPECT_DOUBLE_EQ(m.angleDeg, 30);
    EXPECT_NEAR(m.centre.x, 500, 0.5);
    EXPECT_NEAR(m.centre.y, 400, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkerSize,
                         ::testing::Values(MarkerSizeCase{"Level11", 11, 3, false},
                                           MarkerSizeCase{"Level14Capped", 14, 3, true},
                                           MarkerSizeCase{"Level8Slider10", 8, 10, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarkerNames, ListShowsNamesWithoutPosAndBmp) {
    // The 'pos_' part is removed without regard to case, even from the middle of a name ("mypos_x"
    // gives "myx"), and the '.bmp' ending is removed in either case.
    EXPECT_EQ(markerName("Pos_Arrow.bmp"), "Arrow");
    EXPECT_EQ(markerName("pos_car.BMP"), "car");
    EXPECT_EQ(markerName("mypos_x.bmp"), "myx");
}

} // namespace
} // namespace ortavis::map
