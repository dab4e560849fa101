#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/track_rules.h"
#include "support/case_names.h"

using namespace ortavis::core;

namespace {

constexpr double kZoneHours = 2;
// 2024-05-01 10:00:00 UTC in seconds since 1970.
constexpr double kTen = 1714557600;

GpxPoint point(double lat, std::optional<double> time, std::optional<double> speedMs = {}) {
    GpxPoint p;
    p.lat = lat;
    p.lon = 9.5;
    p.time = time;
    p.speedMs = speedMs;
    return p;
}

// The stored text of a filled-in time, local in the zone.
std::vector<std::string> texts(const std::vector<double>& times) {
    std::vector<std::string> out;
    for (double t : times) out.push_back(zeitText(t));
    return out;
}

struct TimeCase {
    std::string name;
    std::vector<GpxPoint> points;
    std::vector<std::string> expected; // local, two hours east of UTC
};

class FilledInTimes : public ::testing::TestWithParam<TimeCase> {};

} // namespace

TEST_P(FilledInTimes, FollowTheKnownTimes) {
    GpxRun run;
    run.points = GetParam().points;
    const double fallback = oleDate(2024, 1, 1, 12, 0, 0);
    EXPECT_EQ(texts(fillInTimes(run, fallback, kZoneHours)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FilledInTimes,
    ::testing::Values(
        TimeCase{"every point has its time",
                 {point(47, kTen), point(47, kTen + 1), point(47, kTen + 61)},
                 {"2024-05-01 12:00:00", "2024-05-01 12:00:01", "2024-05-01 12:01:01"}},
        TimeCase{"no point has a time",
                 {point(47, {}), point(47, {})},
                 {"2024-01-01 12:00:00", "2024-01-01 12:00:00"}},
        // The points before the first time take that one, a later gap the predecessor's.
        TimeCase{"gaps before and between",
                 {point(47, {}), point(47, kTen + 5), point(47, {}), point(47, kTen + 9)},
                 {"2024-05-01 12:00:05", "2024-05-01 12:00:05", "2024-05-01 12:00:05",
                  "2024-05-01 12:00:09"}},
        // Past midnight locally: the point belongs to the next day.
        TimeCase{"local day after UTC", {point(47, kTen + 13 * 3600)}, {"2024-05-02 01:00:00"}}),
    [](const auto& info) { return ortavis::test::caseName(info.param.name); });

namespace {

struct SpeedCase {
    std::string name;
    std::vector<GpxPoint> points;
    std::vector<double> expectedKmh;
};

class FilledInSpeeds : public ::testing::TestWithParam<SpeedCase> {};

} // namespace

TEST_P(FilledInSpeeds, ComeFromTheFileOrFromDistanceAndTime) {
    GpxRun run;
    run.points = GetParam().points;
    const std::vector<double> kmh = fillInSpeeds(run, fillInTimes(run, 45000, 0));
    ASSERT_EQ(kmh.size(), GetParam().expectedKmh.size());
    for (std::size_t i = 0; i < kmh.size(); ++i)
        EXPECT_NEAR(kmh[i], GetParam().expectedKmh[i], 0.01) << "point " << i;
}

// 0.001 degrees of latitude are 111.33 m on the program's sphere of 6378.388 km.
INSTANTIATE_TEST_SUITE_P(
    Runs, FilledInSpeeds,
    ::testing::Values(
        SpeedCase{"own speeds in metres per second",
                  {point(47, kTen, 10.0), point(47.001, kTen + 10, 12.5)},
                  {36.0, 45.0}},
        SpeedCase{
            "from distance and time", {point(47, kTen), point(47.001, kTen + 10)}, {0.0, 40.08}},
        // A point with the time of its predecessor (or none at all) has no speed of its own.
        SpeedCase{"no time passed",
                  {point(47, kTen), point(47.001, kTen), point(47.002, {})},
                  {0.0, 0.0, 0.0}},
        SpeedCase{"jump in a broken file is capped",
                  {point(0, kTen), point(80, kTen + 1)},
                  {0.0, 100000.0}}),
    [](const auto& info) { return ortavis::test::caseName(info.param.name); });

TEST(TrackTimes, LocalTimeAndBackAreTheSameInstant) {
    const double zeit = utcToLocal(kTen, kZoneHours);
    EXPECT_EQ(zeitText(zeit), "2024-05-01 12:00:00");
    EXPECT_EQ(trackDayId(zeit), "2024-05-01");
    EXPECT_NEAR(localToUtc(zeit, kZoneHours), kTen, 1e-3);
    EXPECT_EQ(parseZeitText("2024-05-01 12:00:00"), oleDate(2024, 5, 1, 12, 0, 0));
}
