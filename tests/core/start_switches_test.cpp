/*
 * Checks how command-line arguments become start switches and how clock speed and processor count
 * pick a system mode. Each case passes a list of arguments to parseStartSwitches and reads back
 * the flags, the screenshot fields and the optional system mode. The parameterised suite feeds
 * systemModeFor pairs of values that sit on either side of each threshold.
 */
#include <gtest/gtest.h>

#include "core/start_switches.h"
#include "support/case_names.h"

using namespace ortavis::core;

TEST(StartSwitches, SearchesTheLowerCasedCommandLine) {
    // One argument "/navigon/sirf" sets both navigon and sirf, and "/DEBUG" and "/Emb" match
    // despite their case, so switches are found by searching the lower-cased text rather than by
    // matching whole arguments.
    auto s = parseStartSwitches({"/DEBUG", "/Emb", "/tdbreset", "/navigon/sirf"});
    EXPECT_TRUE(s.debug);
    EXPECT_TRUE(s.embedded);
    EXPECT_TRUE(s.trackDbReset);
    EXPECT_TRUE(s.navigon);
    EXPECT_TRUE(s.sirf);
    EXPECT_FALSE(s.evermore);
    EXPECT_FALSE(s.reset);
    EXPECT_FALSE(s.newInstance);
}

// "/New" is the exception to the lower-casing: "/new" leaves newInstance false.
TEST(StartSwitches, NewIsTestedWithItsExactCase) {
    EXPECT_TRUE(parseStartSwitches({"/New"}).newInstance);
    EXPECT_FALSE(parseStartSwitches({"/new"}).newInstance);
}

TEST(StartSwitches, ScreenshotTakesTheNextArgumentAsFileName) {
    // The argument after --screenshot is used as the file name, so the "Debug" inside the path
    // does not set debug.
    auto s =
        parseStartSwitches({"--screenshot", "/tmp/Debug/shot.png", "--screenshot-delay", "2500"});
    EXPECT_EQ(s.screenshotFile, "/tmp/Debug/shot.png");
    EXPECT_EQ(s.screenshotDelayMs, 2500);
    EXPECT_FALSE(s.debug); // the file name is not searched for switches
}

TEST(StartSwitches, WindowsToOpenAtStartAreOptionsOfTheirOwn) {
    auto s = parseStartSwitches({"--open-messages", "--open-map", "/New"});
    EXPECT_TRUE(s.openMessages);
    EXPECT_TRUE(s.openMap);
    EXPECT_TRUE(s.newInstance);
    EXPECT_FALSE(parseStartSwitches({"/New"}).openMessages);
}

TEST(StartSwitches, SystemClassSwitches) {
    // Each system switch sets a fixed mode (high 0, normal 2, low 6), and with no switch the
    // optional stays empty.
    EXPECT_EQ(parseStartSwitches({"/systemhigh"}).systemMode, 0);
    EXPECT_EQ(parseStartSwitches({"/systemnormal"}).systemMode, 2);
    EXPECT_EQ(parseStartSwitches({"/systemlow"}).systemMode, 6);
    EXPECT_FALSE(parseStartSwitches({}).systemMode.has_value());
}

struct ModeCase {
    double mhz;
    int processors;
    int mode;
};
class SystemMode : public ::testing::TestWithParam<ModeCase> {};
TEST_P(SystemMode, FollowsClockAndProcessorCount) {
    EXPECT_EQ(systemModeFor(GetParam().mhz, GetParam().processors), GetParam().mode);
}
// Each threshold is strict, so a value exactly on it gets the higher number. With two processors,
// 1201 MHz gives 0 and 1200 gives 1. With one processor, the limits are 2400 for mode 1, 1600 for
// mode 2, 1200 for mode 5 and 800 for mode 8.
INSTANTIATE_TEST_SUITE_P(Cases, SystemMode,
                         ::testing::Values(ModeCase{1201, 2, 0}, ModeCase{1200, 2, 1},
                                           ModeCase{2401, 1, 0}, ModeCase{2400, 1, 1},
                                           ModeCase{1601, 1, 1}, ModeCase{1600, 1, 2},
                                           ModeCase{1201, 1, 2}, ModeCase{1200, 1, 5},
                                           ModeCase{801, 1, 5}, ModeCase{800, 1, 8}),
                         [](const auto& info) {
                             // The case name joins the clock and the processor count, so every
                             // case gets its own name.
                             return ortavis::test::numberName(info.param.mhz) + "MHz_" +
                                    std::to_string(info.param.processors) + "Processors";
                         });
