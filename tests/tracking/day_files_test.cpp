/*
 * Checks the monthly day-statistics files. Each DayRecord is written as one line of six quoted,
 * comma-separated fields ending in CRLF. The date and number format of that line follow the
 * current locale, while times stay in 24 hours, and parsing reads the line back to the same
 * values. Parameterised suites run the format test under several locales and run a table of
 * damaged file contents under two locales. For those files, readDayFile must keep the sound days,
 * merge repeats of one date and return the days in ascending date order. Smaller tests cover the
 * file name, the step-weighted merge and the quoted-field splitter.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tracking/day_files.h"
#include "tracking_test_support.h"

using namespace ortavis::tracking;
using ortavis::test::ScopedLocale;
using ortavis::test::TempDir;

namespace {

// A machine may lack some of these locales; ScopedLocale reports that through ok(), and the tests
// then skip instead of failing.
const char* const kLocales[] = {"C", "de_DE.UTF-8", "en_US.UTF-8"};

std::string localeName(const std::string& l) {
    // gtest allows only letters, digits and underscores in parameter names, so "de_DE.UTF-8" is
    // cut to "de_DE" while "C" stays as it is.
    return l == "C" ? "C" : l.substr(0, 5);
}

DayRecord sampleDay() {
    DayRecord d;
    d.date = dayNumber(2026, 12, 11);
    // 2 * 3600 + 13 * 60 + 45 = 8025 s, which the line shows as 02:13:45.
    d.runSeconds = 2 * 3600 + 13 * 60 + 45;
    d.standSeconds = 40 * 60 + 12;
    d.distance = 123.45;
    d.altitude = 431.5;
    d.steps = 3601;
    return d;
}

class DayLineFormat : public ::testing::TestWithParam<const char*> {};

TEST_P(DayLineFormat, SixQuotedFieldsAndTwentyFourHourTimesReadBackTheSame) {
    ScopedLocale locale(GetParam());
    if (!locale.ok()) GTEST_SKIP() << GetParam() << " missing (scripts/install-deps makes it)";
    const std::string line = dayLine(sampleDay());
    const std::string l = GetParam();
    // Exact bytes are pinned for two locales only, and en_US is checked just by the round trip
    // below. In de_DE the date is day.month.four-digit year with decimal commas; in C it is
    // month/day/two-digit year with decimal points.
    if (l == "de_DE.UTF-8") {
        EXPECT_EQ(line,
                  "\"11.12.2026\",\"02:13:45\",\"00:40:12\",\"123,45\",\"431,5\",\"3601\"\r\n");
    } else if (l == "C") {
        EXPECT_EQ(line, "\"12/11/26\",\"02:13:45\",\"00:40:12\",\"123.45\",\"431.5\",\"3601\"\r\n");
    }
    // A 12-hour system writes the times in 24 hours too, so 13:05 reads back as 13:05.
    DayRecord afternoon = sampleDay();
    afternoon.runSeconds = 13 * 3600 + 5 * 60;
    const auto back = parseDayLine(dayLine(afternoon));
    ASSERT_TRUE(back) << dayLine(afternoon);
    EXPECT_EQ(back->runSeconds, afternoon.runSeconds);
    // The locale-formatted line must parse in the same locale it was written in, with no loss in
    // the doubles.
    const auto same = parseDayLine(line);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->date, sampleDay().date);
    EXPECT_EQ(same->standSeconds, sampleDay().standSeconds);
    EXPECT_DOUBLE_EQ(same->distance, 123.45);
    EXPECT_DOUBLE_EQ(same->altitude, 431.5);
    EXPECT_EQ(same->steps, 3601);
}

INSTANTIATE_TEST_SUITE_P(Locales, DayLineFormat, ::testing::ValuesIn(kLocales),
                         [](const auto& info) { return localeName(info.param); });

TEST(DayFileName, MonthAndTwoDigitYear) {
    // The name is "Stat_", then the two-digit month, then the last two digits of the year, so 2100
    // gives the year part 00.
    EXPECT_EQ(dayFileName(2026, 12), "Stat_1226.txt");
    EXPECT_EQ(dayFileName(2026, 1), "Stat_0126.txt");
    EXPECT_EQ(dayFileName(2100, 3), "Stat_0300.txt");
}

// --- damaged files ------------------------------------------------------------------------------

const std::string kGood = "\"11.12.2026\",\"02:13:45\",\"00:40:12\",\"123,45\",\"431,5\",\"3601\"";
// An ISO date with a decimal point; the damage cases also read it under de_DE, so the parser takes
// both date forms and both decimal marks.
const std::string kGoodIso = "\"2026-12-12\",\"01:00:00\",\"00:10:00\",\"10.5\",\"400\",\"900\"";

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The day of month runs 1..31 and then wraps to 1..9 for i = 31..39, while the distance is i + 1.
// Nine dates get two lines each, which gives 31 days whose distances add up to 1 + 2 + ... + 40 =
// 820.
std::string fortyLines() {
    std::string out;
    for (int i = 0; i < 40; ++i) {
        char buf[128];
        std::snprintf(buf, sizeof buf,
                      "\"%02d.12.2026\",\"01:00:00\",\"00:00:00\",\"%d\",\"400\",\"10\"\r\n",
                      i % 31 + 1, i + 1);
        out += buf;
    }
    return out;
}

struct DamageCase {
    const char* name;
    std::string bytes;
    std::size_t days;
    double distance; // sum
};

// The sums are traced from the lines: the two good lines give 123.45 + 10.5 = 133.95, and a second
// 11.12. line merged into the first gives 123.45 + 10 = 133.45. ZeroBytes uses an explicit length
// of 5 so that the leading NULs stay in the string. The junk is 5 * 1024 lines of 1024 bytes each,
// so 5 MiB.
const DamageCase kDamage[] = {
    {"WholeLines", kGood + "\r\n" + kGoodIso + "\r\n", 2, 133.95},
    {"LfOnly", kGood + "\n" + kGoodIso + "\n", 2, 133.95},
    {"LastLineWithoutEnd", kGood + "\r\n" + kGoodIso, 2, 133.95},
    {"Empty", "", 0, 0},
    {"TooFewFields", "\"11.12.2026\",\"02:13:45\",\"00:40:12\",\"123,45\",\"431,5\"\r\n", 0, 0},
    {"TooManyFields", kGood + ",\"7\"\r\n", 0, 0},
    {"QuoteWithoutEnd", "\"11.12.2026\",\"02:13:45,\"00:40:12\",\"1\",\"4\",\"3\"\r\n", 0, 0},
    {"DistanceNotANumber", "\"11.12.2026\",\"02:13:45\",\"00:40:12\",\"viel\",\"431\",\"3\"\r\n", 0,
     0},
    {"NegativeDistance", "\"11.12.2026\",\"02:13:45\",\"00:40:12\",\"-5\",\"431\",\"3\"\r\n", 0, 0},
    {"StepsNotWhole", "\"11.12.2026\",\"02:13:45\",\"00:40:12\",\"5\",\"431\",\"3,5\"\r\n", 0, 0},
    {"TimeOutOfRange", "\"11.12.2026\",\"02:61:45\",\"00:40:12\",\"5\",\"431\",\"3\"\r\n", 0, 0},
    {"StandstillLongerThanRun", "\"11.12.2026\",\"01:00:00\",\"02:00:00\",\"5\",\"431\",\"3\"\r\n",
     0, 0},
    {"NoSuchDate", "\"31.02.2026\",\"01:00:00\",\"00:00:00\",\"5\",\"431\",\"3\"\r\n", 0, 0},
    {"DateOfAnotherMonth", "\"11.01.2026\",\"01:00:00\",\"00:00:00\",\"5\",\"431\",\"3\"\r\n", 0,
     0},
    {"TwelveHourTimeOfOlderFiles",
     "\"11.12.2026\",\"01:05:00 PM\",\"12:05:00 AM\",\"5\",\"431\",\"3\"\r\n", 1, 5},
    {"EightBitJunkBetween", kGood + "\r\n\xE4\xF6\xFC\xDF\x80\x81\xFF\r\n" + kGoodIso + "\r\n", 2,
     133.95},
    {"ZeroBytes", std::string("\0\0\0\r\n", 5) + kGood + "\r\n", 1, 123.45},
    {"SameLineTwiceCountsOnce", kGood + "\r\n" + kGood + "\r\n", 1, 123.45},
    {"TwoLinesOfOneDateAddUp",
     kGood + "\r\n\"11.12.2026\",\"01:00:00\",\"00:00:00\",\"10\",\"400\",\"100\"\r\n", 1, 133.45},
    {"FortyLinesGiveThirtyOneDays", fortyLines(), 31, 820},
    {"FiveMegabytesOfJunkAfterTheDays",
     kGood + "\r\n" + kGoodIso + "\r\n" + repeat(std::string(1023, 'x') + "\n", 5 * 1024), 2,
     133.95},
};

class DamagedDayFile : public ::testing::TestWithParam<std::tuple<DamageCase, const char*>> {};

TEST_P(DamagedDayFile, ReadsTheSoundDaysAndSkipsTheRest) {
    const auto& [c, l] = GetParam();
    ScopedLocale locale(l);
    if (!locale.ok()) GTEST_SKIP() << l << " missing";
    TempDir dir;
    dir.write("Stat_1226.txt", c.bytes);
    // The file is read as December 2026, which is why a January date counts as another month and
    // is skipped.
    const std::vector<DayRecord> days = readDayFile(dir.file("Stat_1226.txt"), 2026, 12);
    EXPECT_EQ(days.size(), c.days);
    double sum = 0;
    for (const DayRecord& d : days) sum += d.distance;
    EXPECT_NEAR(sum, c.distance, 1e-9);
    // Dates must rise strictly, so a repeated date may never come back twice.
    for (std::size_t i = 1; i < days.size(); ++i) EXPECT_LT(days[i - 1].date, days[i].date);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedDayFile,
                         ::testing::Combine(::testing::ValuesIn(kDamage),
                                            ::testing::Values("C", "de_DE.UTF-8")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    localeName(std::get<1>(info.param));
                         });

TEST(MergedDay, AltitudeIsWeightedBySteps) {
    DayRecord a = sampleDay(), b = sampleDay();
    a.altitude = 400;
    a.steps = 300;
    b.altitude = 500;
    b.steps = 100;
    mergeDay(a, b);
    // (400 * 300 + 500 * 100) / 400 = 425; the steps and run times simply add up.
    EXPECT_DOUBLE_EQ(a.altitude, 425);
    EXPECT_EQ(a.steps, 400);
    EXPECT_EQ(a.runSeconds, 2 * sampleDay().runSeconds);
}

TEST(QuotedFields, TheCommaInAQuotedNumberIsData) {
    EXPECT_EQ(splitQuotedFields("\"123,45\",\"7\""), (std::vector<std::string>{"123,45", "7"}));
    // Unquoted fields are trimmed of the spaces around them.
    EXPECT_EQ(splitQuotedFields("a, b ,\"c\""), (std::vector<std::string>{"a", "b", "c"}));
    // A trailing comma still opens an empty last field.
    EXPECT_EQ(splitQuotedFields("\"a\",").size(), 2u);
    // An unclosed quote yields an empty result rather than a partial list of fields.
    EXPECT_TRUE(splitQuotedFields("\"a").empty());
}

} // namespace
