#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tmc/tmc_texts.h"

using namespace ortavis::tmc;
using namespace std::chrono;

namespace {

RdsClock clockAt(sys_days day, minutes timeOfDay, int offsetHalfHours) {
    return RdsClock{sys_seconds(day) + timeOfDay, offsetHalfHours};
}

struct TimeCase {
    const char* name;
    int label; // 7 or 8
    int value;
    RdsClock clock;
    std::string text;
    std::optional<sys_seconds> stop;
};

class LabelTimes : public ::testing::TestWithParam<TimeCase> {};
TEST_P(LabelTimes, WriteTheSentenceAndTheStop) {
    const auto& c = GetParam();
    const TimeText t =
        c.label == 7 ? startTimeText(c.value, c.clock) : stopTimeText(c.value, c.clock);
    EXPECT_EQ(t.text, c.text);
    EXPECT_EQ(t.stop, c.stop);
}

constexpr sys_days kThursday = sys_days(2015y / July / 16);
constexpr sys_days kJanuary31 = sys_days(2015y / January / 31);

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelTimes,
    ::testing::Values(
        // 40 x 15 minutes = 10:00, with one hour of offset 11:00.
        TimeCase{
            "StartAheadOfTheClock", 7, 40, clockAt(kThursday, 10h + 30min, 2), " ab 11:00 Uhr", {}},
        TimeCase{"StartBehindTheClock",
                 7,
                 40,
                 clockAt(kThursday, 11h + 30min, 2),
                 " seit 11:00 Uhr",
                 {}},
        TimeCase{"StartNextDay", 7, 100, clockAt(kThursday, 12h, 2), " ab Freitag 05:00 Uhr", {}},
        TimeCase{"StartInSomeDays", 7, 210, clockAt(kThursday, 12h, 0), " in einigen Tagen", {}},
        TimeCase{"StopToday", 8, 60, clockAt(kThursday, 12h, 4), " bis 17:00 Uhr",
                 sys_seconds(kThursday) + 17h},
        // 23:30 + 1 hour is the 1st of February: tomorrow, though the day of the month is lower.
        TimeCase{"StopTomorrowAcrossTheMonth", 8, 94, clockAt(kJanuary31, 20h, 2), " bis morgen",
                 sys_seconds(kJanuary31) + 24h + 30min},
        TimeCase{"StopNextDayAtMidnight", 8, 96, clockAt(kThursday, 12h, 0), " bis Freitag",
                 sys_seconds(kThursday + days(1))},
        TimeCase{"StopForSeveralDays", 8, 220, clockAt(kThursday, 12h, 0), " f\xFCr mehrere Tage",
                 sys_seconds(kThursday + days(5)) + 12h},
        // 233: the last day of January, next year once this year's has passed.
        TimeCase{"StopEndOfJanuary", 8, 233, clockAt(kThursday, 12h, 0), " bis 31.01.2016",
                 sys_seconds(sys_days(2016y / January / 31)) + 12h},
        TimeCase{"StopMidNovember", 8, 252, clockAt(kThursday, 12h, 0), " bis 15.11.2015",
                 sys_seconds(sys_days(2015y / November / 15)) + 12h}),
    [](const auto& info) { return std::string(info.param.name); });

struct DurationCase {
    const char* name;
    int code;
    const char* nature;
    const char* type;
    RdsClock clock;
    std::string text;
    std::optional<sys_seconds> expiry;
};

class Durations : public ::testing::TestWithParam<DurationCase> {};
TEST_P(Durations, SentenceAndExpiry) {
    const auto& c = GetParam();
    const DurationText d = durationText(c.code, c.nature, c.type, c.clock);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.expiry, c.expiry);
}

const RdsClock kNoon = clockAt(kThursday, 12h, 4);
const std::string kIntro = "Die Situation wird voraussichtlich ";

INSTANTIATE_TEST_SUITE_P(
    Cases, Durations,
    ::testing::Values(DurationCase{"FifteenMinutes", 1, "", "D", kNoon,
                                   kIntro + "15 Minuten andauern.", kNoon.utc + 15min},
                      DurationCase{"ForecastTwoHours", 4, "F", "(D)", kNoon,
                                   kIntro + "2 Stunden eintreten.", kNoon.utc + 2h},
                      DurationCase{"RestOfTheDay", 2, "", "L", kNoon,
                                   kIntro + "f\xFCr den Rest des Tages anhalten.",
                                   sys_seconds(kThursday + days(1))},
                      DurationCase{"TomorrowEvening", 3, "", "(L)", kNoon,
                                   kIntro + "bis morgen Abend anhalten.",
                                   sys_seconds(kThursday + days(1)) + 19h},
                      DurationCase{"RestOfTheWeek", 4, "", "L", kNoon,
                                   kIntro + "f\xFCr den Rest der Woche anhalten.",
                                   sys_seconds(sys_days(2015y / July / 20))},
                      // "Day 31" is the last day: February has 28 of them in 2015.
                      DurationCase{"EndOfFebruary", 6, "", "L",
                                   clockAt(sys_days(2015y / February / 10), 12h, 2),
                                   kIntro + "bis Ende des Monats anhalten.",
                                   sys_seconds(sys_days(2015y / February / 28)) + 12h},
                      DurationCase{"LongTimeFromJanuary", 7, "", "L", clockAt(kJanuary31, 8h, 2),
                                   kIntro + "f\xFCr lange Zeit anhalten.",
                                   sys_seconds(sys_days(2015y / February / 28)) + 8h},
                      DurationCase{"NoCode", 0, "", "D", kNoon, "", std::nullopt},
                      DurationCase{"Silent", 1, "S", "D", kNoon, "", std::nullopt},
                      DurationCase{"NoType", 1, "", "", kNoon, "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct PictureCase {
    const char* name;
    const char* text;
    const char* urgency;
    const char* picture;
};
class Pictures : public ::testing::TestWithParam<PictureCase> {};
TEST_P(Pictures, FirstMatchingRow) {
    EXPECT_EQ(pictureName(GetParam().text, GetParam().urgency), GetParam().picture);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Pictures,
    ::testing::Values(PictureCase{"Closed", "gesperrt", "", "TMC_Sperrung"},
                      PictureCase{"LaneClosed", "Fahrstreifen gesperrt", "", "TMC_Spur"},
                      PictureCase{"Urgent", "Stau", "X", "TMC_Gefahr"},
                      PictureCase{"DangerOfJam", "Staugefahr", "", "TMC_Stau"},
                      PictureCase{"Accident", "Unfall", "", "TMC_Unfall"},
                      PictureCase{"Roadworks", "Baustelle", "", "TMC_Baustelle"},
                      PictureCase{"Fog", "schlechte Sicht durch Nebel", "", "TMC_Wetter"},
                      PictureCase{"Ice", "Glatteis", "", "TMC_Glaette"},
                      PictureCase{"Snow", "Schneefall", "", "TMC_Frost"},
                      PictureCase{"Wind", "Seitenwind", "", "TMC_Wind"},
                      PictureCase{"Cleared", "Meldung aufgehoben", "", "TMC_Info"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
