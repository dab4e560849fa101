#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

#include "base/app_state.h"
#include "base/clock.h"
#include "gps/formats.h"
#include "gps/gps_test_state.h"
#include "support/process_records.h"
#include "support/temp_dir.h"
#include "tracking/day_files.h"
#include "tracking/statistics_summary.h"
#include "tracking/trip_statistics.h"
#include "tracking_test_support.h"

using namespace ortavis;
using namespace ortavis::tracking;
using test::localTime;
using test::TempDir;

namespace {

using namespace std::chrono;

// Statistics in a temporary AppDir, on a manual clock, in Berlin time, on a German system.
class Statistics : public ::testing::Test {
protected:
    void SetUp() override {
        if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 missing (scripts/install-deps makes it)";
        core::app().appDir = dir.path();
        core::setClock(&clock);
    }
    void at(system_clock::time_point t) {
        // The tick moves with the wall clock, as on a running machine.
        const auto step = duration_cast<milliseconds>(t - clock.now()).count();
        if (step > 0) clock.advanceMs(step);
        clock.setNow(t);
    }
    // A drive: one step every `every` seconds from `from` for `count` steps at `speed`.
    void drive(TripStatistics& s, system_clock::time_point from, int count, int every = 1,
               double speed = 50, double altitude = 455) {
        for (int i = 0; i < count; ++i) {
            at(from + seconds(i * every));
            s.StatErfassen(speed > 0 ? speed / 3600.0 * every : 0, speed, altitude);
        }
    }
    std::string file(const std::string& name) const {
        const std::string path = dir.file("Log/Statistic/" + name);
        return ::access(path.c_str(), F_OK) == 0 ? dir.read("Log/Statistic/" + name) : "";
    }
    std::vector<DayRecord> days(int year, int month) const {
        return readDayFile(dir.file("Log/Statistic/" + dayFileName(year, month)), year, month);
    }

    test::ProcessRecords saved;
    test::ScopedTimeZone berlin{"Europe/Berlin"};
    test::ScopedLocale german{"de_DE.UTF-8"};
    TempDir dir;
    core::ManualClock clock;
};

struct DayChangeCase {
    const char* name;
    int y0, m0, d0, h0, min0; // the last step of the old day
    int y1, m1, d1, h1, min1; // the first step after it
    const char* file;         // where the old day's line goes
    int oldYear, oldMonth, oldDay;
};

const DayChangeCase kDayChanges[] = {
    {"Midnight", 2026, 12, 11, 23, 59, 2026, 12, 12, 0, 1, "Stat_1226.txt", 2026, 12, 11},
    {"MonthEnd", 2026, 1, 31, 23, 59, 2026, 2, 1, 0, 1, "Stat_0126.txt", 2026, 1, 31},
    {"YearEnd", 2026, 12, 31, 23, 59, 2027, 1, 1, 0, 1, "Stat_1226.txt", 2026, 12, 31},
    // No position between the two dates (the computer slept): the day of the month is the same,
    // the date is not.
    {"FifthOfNovemberToFifthOfDecember", 2026, 11, 5, 18, 0, 2026, 12, 5, 8, 0, "Stat_1126.txt",
     2026, 11, 5},
    {"MidnightInSummerTime", 2026, 7, 1, 23, 59, 2026, 7, 2, 0, 1, "Stat_0726.txt", 2026, 7, 1},
};

class DayChange : public Statistics, public ::testing::WithParamInterface<DayChangeCase> {};

TEST_P(DayChange, TheOldDaysLineGoesToItsOwnMonthAndTheNewDayStartsAtZero) {
    const DayChangeCase& c = GetParam();
    TripStatistics s;
    s.start();
    const auto end = localTime(c.y0, c.m0, c.d0, c.h0, c.min0);
    drive(s, end - minutes(30), 31, 60); // half an hour to the last step
    s.StatErfassen(0, 0, 455);
    EXPECT_EQ(file(c.file), "");
    at(localTime(c.y1, c.m1, c.d1, c.h1, c.min1));
    s.StatErfassen(0.1, 30, 460);
    const auto lines = days(c.oldYear, c.oldMonth);
    ASSERT_EQ(lines.size(), 1u) << file(c.file);
    EXPECT_EQ(lines[0].date, dayNumber(c.oldYear, c.oldMonth, c.oldDay));
    EXPECT_EQ(lines[0].runSeconds, 30 * 60);
    EXPECT_NEAR(lines[0].distance, 31 * 50 / 60.0, 0.01);
    EXPECT_EQ(lines[0].steps, 32);
    // The new day.
    EXPECT_NEAR(s.werte()[20], 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(s.werte()[19], 0);
    EXPECT_DOUBLE_EQ(s.werte()[35], 1);
    EXPECT_DOUBLE_EQ(s.werte()[34], 460);
}

INSTANTIATE_TEST_SUITE_P(Dates, DayChange, ::testing::ValuesIn(kDayChanges),
                         [](const auto& info) { return std::string(info.param.name); });

class SummerTime : public Statistics, public ::testing::WithParamInterface<int> {};

// An hour of driving across a change of the clocks is an hour of run time.
TEST_P(SummerTime, ClockChangeAddsOrLosesNoHour) {
    // 29 March 2026 the clocks go from 2:00 to 3:00, 25 October from 3:00 back to 2:00.
    const auto start = GetParam() == 0 ? localTime(2026, 3, 29, 1, 30, 0, 0)
                                       : localTime(2026, 10, 25, 2, 30, 0, 1);
    TripStatistics s;
    s.start();
    drive(s, start, 61, 60);
    EXPECT_NEAR(s.werte()[19] * 86400, 3600, 0.5);
    EXPECT_NEAR(s.werte()[12] * 86400, 3600, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Changes, SummerTime, ::testing::Values(0, 1), [](const auto& info) {
    return std::string(info.param == 0 ? "Spring" : "Autumn");
});

TEST_F(Statistics, StandstillIsTheGapBetweenMovingSteps) {
    TripStatistics s;
    s.start();
    const auto t0 = localTime(2026, 12, 11, 8, 0);
    drive(s, t0, 10, 60);                             // moving until 8:09
    drive(s, t0 + minutes(10), 10, 60, 0);            // standing 8:10 .. 8:19
    drive(s, t0 + minutes(20), 5, 60);                // moving again at 8:20
    EXPECT_NEAR(s.werte()[21] * 86400, 11 * 60, 0.5); // from the last moving step, 8:09
    EXPECT_NEAR(s.werte()[19] * 86400, 24 * 60, 0.5);
    EXPECT_NEAR(s.nonStopDays() * 86400, 5 * 60, 0.5); // since the last standing step
}

TEST_F(Statistics, AltitudesAboveSeaLevelSetTheLowestToo) {
    TripStatistics s;
    s.start();
    const auto t0 = localTime(2026, 12, 11, 8, 0);
    drive(s, t0, 1, 1, 50, 455);
    drive(s, t0 + seconds(1), 1, 1, 50, 512);
    drive(s, t0 + seconds(2), 1, 1, 50, 470);
    EXPECT_DOUBLE_EQ(s.werte()[33], 455);
    EXPECT_DOUBLE_EQ(s.werte()[31], 512);
    drive(s, t0 + seconds(3), 1, 1, 50, -3);
    EXPECT_DOUBLE_EQ(s.werte()[33], -3);
}

TEST_F(Statistics, RestartTheSameDayContinuesTheDay) {
    const auto t0 = localTime(2026, 12, 11, 8, 0);
    {
        TripStatistics s;
        s.start();
        drive(s, t0, 61, 60); // an hour
        ASSERT_TRUE(s.save());
    }
    at(t0 + hours(3));
    TripStatistics again;
    again.start();
    drive(again, t0 + hours(3), 31, 60); // half an hour more
    EXPECT_NEAR(again.werte()[19] * 86400, 90 * 60, 0.5);
    EXPECT_NEAR(again.werte()[20], 92 * 50 / 60.0, 0.01);
    EXPECT_DOUBLE_EQ(again.werte()[35], 92);
    EXPECT_EQ(file("Stat_1226.txt"), "");
}

TEST_F(Statistics, RestartTheNextDayWritesYesterdaysLineAtStartOnce) {
    const auto t0 = localTime(2026, 12, 11, 8, 0);
    {
        TripStatistics s;
        s.start();
        drive(s, t0, 61, 60);
        // No save at exit: a car PC whose power went. The last minute's save holds the day.
    }
    at(localTime(2026, 12, 12, 7, 0));
    TripStatistics next;
    next.start();
    auto lines = days(2026, 12);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].date, dayNumber(2026, 12, 11));
    EXPECT_NEAR(lines[0].runSeconds, 3600, 60);
    drive(next, localTime(2026, 12, 12, 7, 1), 5, 60);
    TripStatistics third; // and another start the same morning
    third.start();
    EXPECT_EQ(days(2026, 12).size(), 1u);
}

TEST_F(Statistics, RecordIsSavedEveryMinuteAtomically) {
    TripStatistics s;
    s.start();
    const auto t0 = localTime(2026, 12, 11, 8, 0);
    drive(s, t0, 1);
    const std::string first = file("Current.ini");
    drive(s, t0 + seconds(1), 30);
    EXPECT_EQ(file("Current.ini"), first); // not yet a minute
    drive(s, t0 + seconds(61), 1);
    EXPECT_NE(file("Current.ini"), first);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("Log/Statistic/Current.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(Statistics, ResetArchivesEveryMonthAndAppendsToAnOlderArchive) {
    dir.write("Log/Statistic/Stat_1126.txt",
              "\"05.11.2026\",\"01:00:00\",\"00:00:00\",\"5\",\"4\",\"3\"\r\n");
    dir.write("Log/Statistic/Stat_1226.txt",
              "\"11.12.2026\",\"01:00:00\",\"00:00:00\",\"5\",\"4\",\"3\"\r\n");
    dir.write("Log/Statistic/A_Stat_1226.txt", "old archive\r\n");
    TripStatistics s;
    s.start();
    drive(s, localTime(2026, 12, 11, 8, 0), 3);
    s.Reset();
    EXPECT_EQ(file("Stat_1126.txt"), "");
    EXPECT_EQ(file("Stat_1226.txt"), "");
    EXPECT_NE(file("A_Stat_1126.txt").find("05.11.2026"), std::string::npos);
    EXPECT_EQ(file("A_Stat_1226.txt"),
              "old archive\r\n\"11.12.2026\",\"01:00:00\",\"00:00:00\",\"5\",\"4\",\"3\"\r\n");
    EXPECT_TRUE(s.werte().empty(5));
    EXPECT_TRUE(s.werte().empty(35));
}

TEST_F(Statistics, BestAccelerationTimesKeepTheirMoment) {
    TripStatistics s;
    s.start();
    at(localTime(2026, 12, 11, 8, 0));
    s.accelerationRun(0, 100, 9.5);
    s.accelerationRun(0, 100, 10.5); // slower: kept out
    s.accelerationRun(100, 150, 7);  // no row for it
    EXPECT_DOUBLE_EQ(s.werte()[43], 9.5);
    EXPECT_DOUBLE_EQ(s.werte()[44], gps::localDateTimeDays(clock.now()));
    s.accelerationRun(0, 100, 8.9);
    EXPECT_DOUBLE_EQ(s.werte()[43], 8.9);
    for (int i : {41, 45, 47, 49}) EXPECT_TRUE(s.werte().empty(i));
}

// --- reading the files
// ----------------------------------------------------------------------------

std::string line(int y, int m, int d, double km, const char* run = "01:00:00",
                 const char* stand = "00:10:00") {
    char buf[160];
    std::snprintf(buf, sizeof buf, "\"%02d.%02d.%04d\",\"%s\",\"%s\",\"%.2f\",\"400\",\"100\"\r\n",
                  d, m, y, run, stand, km);
    std::string s = buf;
    for (std::size_t i = s.find('.', 20); i != std::string::npos; i = std::string::npos)
        s[i] = ','; // the distance with a decimal comma, as a German system writes it
    return s;
}

TEST_F(Statistics, ScanStopsAfterThreeMissingMonths) {
    // Current month present, the one before missing, the one before that present, then three
    // missing, then one more that is not found any more.
    dir.write("Log/Statistic/Stat_1226.txt", line(2026, 12, 1, 10));
    dir.write("Log/Statistic/Stat_1026.txt", line(2026, 10, 1, 20));
    dir.write("Log/Statistic/Stat_0626.txt", line(2026, 6, 1, 40));
    StatWerte w;
    const StatSummary sum = StatLesen(dir.file("Log/Statistic"), dayNumber(2026, 12, 11), w, false);
    EXPECT_EQ(sum.monthsFound, 2);
    EXPECT_EQ(sum.days.size(), 2u);
    EXPECT_EQ(sum.months.size(), 2u);
    EXPECT_NEAR(sum.distanceSum, 30, 1e-9);
}

TEST_F(Statistics, FortyLinesStayApartFromTheMonthlyRecords) {
    std::string many;
    for (int i = 0; i < 40; ++i) many += line(2026, 12, i % 31 + 1, i + 1);
    dir.write("Log/Statistic/Stat_1226.txt", many);
    dir.write("Log/Statistic/Stat_1126.txt", line(2026, 11, 3, 7));
    StatWerte w;
    const StatSummary sum = StatLesen(dir.file("Log/Statistic"), dayNumber(2026, 12, 31), w, false);
    EXPECT_EQ(sum.days.size(), 32u);
    ASSERT_EQ(sum.months.size(), 2u);
    EXPECT_EQ(sum.months[0].date, dayNumber(2026, 11, 3));
    EXPECT_NEAR(sum.months[0].distance, 7, 1e-9);
    EXPECT_EQ(sum.months[1].date, dayNumber(2026, 12, 31)); // the newest: its last day
    EXPECT_NEAR(sum.months[1].distance, 820.0 / 31, 1e-9);
}

TEST_F(Statistics, AMonthOfUnreadableLinesDividesByNothing) {
    dir.write("Log/Statistic/Stat_1226.txt", "junk\r\nmore junk\r\n");
    dir.write("Log/Statistic/Stat_1126.txt", line(2026, 11, 3, 7));
    StatWerte w;
    const StatSummary sum = StatLesen(dir.file("Log/Statistic"), dayNumber(2026, 12, 11), w, false);
    EXPECT_EQ(sum.monthsFound, 2);
    ASSERT_EQ(sum.months.size(), 1u);
    EXPECT_TRUE(std::isfinite(sum.months[0].distance));
    EXPECT_EQ(sum.dayCount, 1);
}

TEST_F(Statistics, AveragesPerDayMonthAndYearAndTheWholePeriod) {
    dir.write("Log/Statistic/Stat_1226.txt", line(2026, 12, 1, 100, "02:00:00", "00:30:00") +
                                                 line(2026, 12, 10, 50, "01:00:00", "00:00:00"));
    StatWerte w;
    StatLesen(dir.file("Log/Statistic"), dayNumber(2026, 12, 11), w, false);
    EXPECT_DOUBLE_EQ(w[6], 75);
    EXPECT_DOUBLE_EQ(w[7], 30 * 75);
    EXPECT_DOUBLE_EQ(w[8], 12 * 30 * 75);
    EXPECT_NEAR(w[16] * 86400, 90 * 60, 1e-6);
    EXPECT_NEAR(w[25], 50, 1e-9); // 75 km in 1.5 h a day
    // 30 days of 1.5 h: 45 h, the whole days of which are 1 (and 21 h).
    EXPECT_EQ(static_cast<int>(std::floor(w[17] - 1)), 1);
    const StatSummary whole =
        StatLesen(dir.file("Log/Statistic"), dayNumber(2026, 12, 11), w, true);
    EXPECT_EQ(whole.dayCount, 10);
    EXPECT_DOUBLE_EQ(w[6], 15);
}

TEST_F(Statistics, TodayJoinsTheDaysFromTheRecord) {
    dir.write("Log/Statistic/Stat_1226.txt", line(2026, 12, 10, 50));
    TripStatistics s;
    s.start();
    drive(s, localTime(2026, 12, 11, 8, 0), 61, 60);
    const StatSummary sum =
        StatLesen(dir.file("Log/Statistic"), dayNumber(2026, 12, 11), s.werte(), false);
    ASSERT_EQ(sum.days.size(), 2u);
    EXPECT_EQ(sum.days[1].date, dayNumber(2026, 12, 11));
    EXPECT_NEAR(sum.days[1].distance, 61 * 50 / 60.0, 0.01);
    EXPECT_EQ(sum.days[1].runSeconds, 3600);
}

} // namespace
