#include "base/clock.h"

#include <clocale>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace ortavis::core {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;
using test::ScopedEnv;

// A time zone for one test; the process's own zone afterwards.
class Zone {
public:
    explicit Zone(const char* tz) : m_env("TZ", tz) { tzset(); }

private:
    struct TzsetAfterwards {
        ~TzsetAfterwards() { tzset(); }
    } m_tzset; // destroyed after the variable is back
    ScopedEnv m_env;
};

constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

struct LocalTimeCase {
    const char* name;
    const char* tz;
    std::int64_t second; // since 1970, UTC
    int hour;            // local
    int minute;
    int isDst;
};
class LocalTime : public ::testing::TestWithParam<LocalTimeCase> {};

// Every moment of a second gets the system's conversion of that second, also right at the
// change to summer time and before 1970.
TEST_P(LocalTime, IsTheSystemsConversionOfItsSecond) {
    const LocalTimeCase& c = GetParam();
    Zone zone(c.tz);
    const auto start = system_clock::time_point(seconds(c.second));
    const std::tm local = localTime(start);
    EXPECT_EQ(local.tm_hour, c.hour) << c.name;
    EXPECT_EQ(local.tm_min, c.minute) << c.name;
    EXPECT_EQ(local.tm_isdst, c.isDst) << c.name;
    for (int ms : {0, 1, 500, 999, 1000}) {
        const auto t = start + milliseconds(ms);
        const std::time_t second = system_clock::to_time_t(t);
        std::tm expected{};
        localtime_r(&second, &expected);
        const std::tm got = localTime(t);
        auto fields = [](const std::tm& x) {
            return std::vector<int>{x.tm_year, x.tm_mon,  x.tm_mday, x.tm_hour, x.tm_min,
                                    x.tm_sec,  x.tm_wday, x.tm_yday, x.tm_isdst};
        };
        EXPECT_EQ(fields(got), fields(expected)) << c.name << " +" << ms << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, LocalTime,
    ::testing::Values(LocalTimeCase{"NoonInUtc", "UTC0", 1437048000, 12, 0, 0},
                      LocalTimeCase{"BerlinInWinter", kBerlin, 1700000000, 23, 13, 0},
                      LocalTimeCase{"BerlinInSummer", kBerlin, 1690000000, 6, 26, 1},
                      // 26 March 2023: at 01:00 UTC the clocks go from 02:00 to 03:00.
                      LocalTimeCase{"LastSecondOfWinterTime", kBerlin, 1679792399, 1, 59, 0},
                      LocalTimeCase{"FirstSecondOfSummerTime", kBerlin, 1679792400, 3, 0, 1},
                      LocalTimeCase{"Before1970", "UTC0", -90061, 22, 58, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The same second in another zone is converted again, not taken from the last conversion.
TEST(LocalTime, FollowsAChangeOfZoneWithinTheSameSecond) {
    const auto t = system_clock::time_point(seconds(1437048000)); // 12:00 UTC
    {
        Zone utc("UTC0");
        EXPECT_EQ(localTime(t).tm_hour, 12);
    }
    {
        Zone athens("EET-2EEST,M3.5.0/3,M10.5.0/4");
        EXPECT_EQ(localTime(t).tm_hour, 15);
        EXPECT_EQ(localTime(t + milliseconds(300)).tm_hour, 15);
    }
    Zone utc("UTC0");
    EXPECT_EQ(localTime(t).tm_hour, 12);
}

// The short date follows the date, the zone and the system's date format, also within one
// second.
TEST(ShortDateText, FollowsTheDayTheZoneAndTheLocale) {
    const std::string before = std::setlocale(LC_TIME, nullptr);
    const auto t = system_clock::time_point(seconds(1437091199)); // 16 July 2015, 23:59:59 UTC
    {
        Zone utc("UTC0");
        std::setlocale(LC_TIME, "C");
        EXPECT_EQ(shortDateText(t), "07/16/15");
        EXPECT_EQ(shortDateText(t + seconds(1)), "07/17/15");
    }
    {
        Zone athens("EET-2EEST,M3.5.0/3,M10.5.0/4");
        EXPECT_EQ(shortDateText(t), "07/17/15");
        if (std::setlocale(LC_TIME, "de_DE.UTF-8")) {
            EXPECT_EQ(shortDateText(t), "17.07.2015");
        }
    }
    std::setlocale(LC_TIME, before.c_str());
}

} // namespace
} // namespace ortavis::core
