/*
 * Checks the number and coordinate helpers the dashboard uses, along with the template filler and
 * runningTimeText. The helpers are formatNumber with a pattern, the sign-blank and plain forms,
 * ReadNumber, ReadCoordinates and ShowCoordinates, which writes the two coordinate labels.
 * FillTemplate takes numbered and named placeholders. Most tests derive from UnderLocale, which
 * pairs each case with a locale name from kNumericLocales and holds that locale for the test, so
 * the same expectations run on a point and a comma system. Expected texts are written with a point
 * and converted by withSeparator, except where a form always keeps the point.
 */
#include <chrono>
#include <ctime>
#include <tuple>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language.h"
#include "core/settings.h"
#include "gps/dashboard_labels.h"
#include "gps/drive_figures.h"
#include "gps/formats.h"
#include "gps/gps_state.h"
#include "gps/receive_state.h"
#include "gps_test_state.h"
#include "support/case_names.h"
#include "support/process_records.h"

using namespace ortavis;
using namespace ortavis::gps;
using ortavis::test::kNumericLocales;
using ortavis::test::withSeparator;

namespace {

// A single-byte degree sign, in the same encoding as the other non-ASCII letters in the expected
// texts.
const std::string kDeg = "\xB0";

// Every test here runs once under a point locale and once under a comma locale.
template <typename Case>
class UnderLocale : public ::testing::TestWithParam<std::tuple<Case, const char*>> {
protected:
    void SetUp() override {
        // Stops the test when the system lacks the locale, rather than comparing under the wrong
        // separator.
        ASSERT_TRUE(m_locale.ok()) << "locale " << locale() << " missing: run scripts/install-deps";
    }
    const Case& c() const { return std::get<0>(this->GetParam()); }
    const char* locale() const { return std::get<1>(this->GetParam()); }

private:
    // Built from the case's locale name before SetUp runs, and held until the test ends.
    test::NumericLocale m_locale{std::get<1>(this->GetParam())};
};

void setHemisphereWords() {
    auto& lang = core::language();
    // Cells 12 to 19 in order; check 36 picks the words and otherwise the letters, as the
    // ShowCoordinates cases show.
    const char* words[] = {"N",
                           "Nord",
                           "S",
                           "S\xfc"
                           "d",
                           "O",
                           "Ost",
                           "W",
                           "West"};
    for (int i = 0; i < 8; ++i) lang.setCell(core::LanguageTable::Text, 12 + i, words[i]);
}

} // namespace

// --- Number forms -----------------------------------------------------------------------------

struct FormatCase {
    double value;
    const char* pattern;
    const char* expected; // written with a point; the comma locale gets a comma
};
using FormatNumber = UnderLocale<FormatCase>;
TEST_P(FormatNumber, UsesThePatternAndTheSystemSeparator) {
    EXPECT_EQ(formatNumber(c().value, c().pattern), withSeparator(c().expected, locale()));
}
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatNumber,
    ::testing::Combine(::testing::Values(FormatCase{48.50205, "00.00000", "48.50205"},
                                         FormatCase{9.20575, "00.00000", "09.20575"},
                                         FormatCase{30.12299999999982, "00.000", "30.123"},
                                         FormatCase{7.3799999999892, "00.00", "07.38"},
                                         FormatCase{2.25, "0.0", "2.3"}, // half away from zero
                                         FormatCase{-2.25, "0.0", "-2.3"},
                                         FormatCase{-0.04, "0.0", "0.0"},
                                         FormatCase{1234.5678, "0.000", "1234.568"},
                                         FormatCase{12.6, "0", "13"}, FormatCase{0.4, "00", "00"}),
                       ::testing::ValuesIn(kNumericLocales)),
    test::withText([](const FormatCase& c) {
        return test::numberName(c.value) + "_as_" + test::caseName(c.pattern);
    }));

struct FormCase {
    double value;
    const char* signBlank; // always with a point
    const char* plain;     // with the system's separator
};
using NumberForms = UnderLocale<FormCase>;
TEST_P(NumberForms, SignBlankKeepsThePointPlainFollowsTheSystem) {
    // signBlank puts a blank where a non-negative number would have its sign and always uses a
    // point; 0.1 + 0.2 shows as 0.3, without binary noise.
    EXPECT_EQ(signBlank(c().value), c().signBlank);
    EXPECT_EQ(plainNumber(c().value), withSeparator(c().plain, locale()));
}
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberForms,
    ::testing::Combine(::testing::Values(FormCase{1.5, " 1.5", "1.5"}, FormCase{-2, "-2", "-2"},
                                         FormCase{0, " 0", "0"}, FormCase{0.1 + 0.2, " 0.3", "0.3"},
                                         FormCase{20, " 20", "20"}, FormCase{2.04, " 2.04", "2.04"},
                                         FormCase{-3.5, "-3.5", "-3.5"}),
                       ::testing::ValuesIn(kNumericLocales)),
    test::withText([](const FormCase& c) { return test::numberName(c.value); }));

struct ReadCase {
    const char* text;
    double value;
};
using ReadNumberTest = UnderLocale<ReadCase>;
TEST_P(ReadNumberTest, ReadsPointAndCommaAlikeOnEverySystem) {
    EXPECT_DOUBLE_EQ(ReadNumber(c().text), c().value);
}
// A point and a comma both read as the decimal separator and surrounding blanks are allowed; an
// unknown character, trailing letters or a thousands separator gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumberTest,
    ::testing::Combine(::testing::Values(ReadCase{"12.5", 12.5}, ReadCase{"12,5", 12.5},
                                         ReadCase{" -3,25 ", -3.25}, ReadCase{"abc", 0},
                                         ReadCase{"0", 0}, ReadCase{"", 0}, ReadCase{"4x", 0},
                                         ReadCase{"1.000,5", 0}), // no thousands separators
                       ::testing::ValuesIn(kNumericLocales)),
    test::withText([](const ReadCase& c) { return test::textName(c.text); }));

// --- Coordinates ------------------------------------------------------------------------------

struct CoordinateReadCase {
    const char* name;
    std::string latitude;
    std::string longitude;
    double lat;
    double lon;
};
using ReadCoordinatesTest = UnderLocale<CoordinateReadCase>;
TEST_P(ReadCoordinatesTest, ReadsTheFormsTheLabelsShow) {
    // Degrees, minutes and seconds add up: 48 + 30 / 60 + 7.38 / 3600 = 48.50205. South and west
    // make the value negative, so 33 degrees 52.5 minutes south is -33.875. Unreadable text gives
    // 0.
    GeoPosition p = ReadCoordinates(c().latitude, c().longitude);
    EXPECT_NEAR(p.latDeg, c().lat, 1e-9);
    EXPECT_NEAR(p.lonDeg, c().lon, 1e-9);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCoordinatesTest,
    ::testing::Combine(
        ::testing::Values(
            // A hemisphere word before the number, as the labels of the map window show them.
            CoordinateReadCase{"HemisphereWordsFirst", "Nord 48" + kDeg + "30'07.38\"",
                               "Ost 9" + kDeg + "12'20.7\"", 48.50205, 9.20575},
            CoordinateReadCase{"PointAndCommaDecimals", "48.5", "-9,25", 48.5, -9.25},
            CoordinateReadCase{"SouthAndWestWords",
                               "S\xfc"
                               "d 33" +
                                   kDeg + "52.5'",
                               "West 151" + kDeg + "12'", -33.875, -151.2},
            // A leading letter glued to the number.
            CoordinateReadCase{"LetterGluedToTheNumber", "N48" + kDeg + "30'", "E9" + kDeg, 48.5,
                               9},
            CoordinateReadCase{"WordAfterDecimalDegrees", "48.50205" + kDeg + " Nord",
                               "09,20575" + kDeg, 48.50205, 9.20575},
            CoordinateReadCase{"Unreadable", "abc", "", 0, 0}),
        ::testing::ValuesIn(kNumericLocales)),
    test::withText(test::byName));

struct ShowCase {
    int option;     // 15..18
    bool longWords; // Check 36
    char ns;
    char ew;
    std::string bgrad; // with a point; the comma locale gets a comma
    std::string lgrad;
    bool asReceived = false; // the NMEA text unchanged, whatever the locale
};
class ShowCoordinatesTest : public UnderLocale<ShowCase> {
protected:
    test::ProcessRecords m_saved;
};
TEST_P(ShowCoordinatesTest, WritesBothLabelsInTheChosenFormat) {
    setHemisphereWords();
    core::settings().selectOption(c().option, 15, 18);
    core::settings().setCheck(36, c().longWords);
    // The minutes 30.1234 lose their last digit and become 30.123, which each form then uses:
    // 30.123 / 60 gives 48.50205 in option 18, and 0.123 minutes give 7.38 seconds in option 17.
    ShowCoordinates("4830.1234", "00912.3456", c().ns, c().ew);
    // Option 15 shows the NMEA text unchanged, so its numbers keep the point under every locale.
    const char* numbers = c().asReceived ? "C" : locale();
    EXPECT_EQ(dashboardLabels()["GPS_Bgrad"].text, withSeparator(c().bgrad, numbers));
    EXPECT_EQ(dashboardLabels()["GPS_Lgrad"].text, withSeparator(c().lgrad, numbers));
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowCoordinatesTest,
    ::testing::Combine(
        ::testing::Values(
            // The last digit of the minutes is not used.
            ShowCase{16, true, 'N', 'E', "48" + kDeg + "30.123' Nord", "9" + kDeg + "12.345' Ost"},
            ShowCase{18, true, 'N', 'E', "48.50205" + kDeg + " Nord", "09.20575" + kDeg + " Ost"},
            ShowCase{17, false, 'N', 'E', "48" + kDeg + "30'07.38\" N",
                     "9" + kDeg + "12'20.70\" O"},
            ShowCase{15, true, 'S', 'W',
                     "4830.1234 S\xfc"
                     "d",
                     "00912.3456 West", true},
            // Any letter but N is south, any letter but W is east.
            ShowCase{16, true, 'X', 'X',
                     "48" + kDeg +
                         "30.123' S\xfc"
                         "d",
                     "9" + kDeg + "12.345' Ost"}),
        ::testing::ValuesIn(kNumericLocales)),
    test::withText([](const ShowCase& c) {
        return "Option" + std::to_string(c.option) + (c.longWords ? "_words_" : "_letters_") +
               c.ns + c.ew;
    }));

TEST(ShowCoordinates, WithoutPositionShowsThePatternOnlyForARedraw) {
    test::ProcessRecords saved;
    setHemisphereWords();
    core::settings().selectOption(16, 15, 18);
    core::settings().setCheck(36, true);
    dashboardLabels()["GPS_Bgrad"].text = "old";
    // With neither a redraw request nor a position, the label keeps its old text.
    receiveState().RedrawRequest = 0;
    ShowCoordinates("", "", 0, 0);
    EXPECT_EQ(dashboardLabels()["GPS_Bgrad"].text, "old");
    receiveState().RedrawRequest = 1;
    ShowCoordinates("", "", 'N', 'E');
    // With a redraw request, the format's pattern is shown with the hemisphere words.
    EXPECT_EQ(dashboardLabels()["GPS_Bgrad"].text, "dd" + kDeg + "mm.m' Nord");
    EXPECT_EQ(dashboardLabels()["GPS_Lgrad"].text, "dd" + kDeg + "mm.m' Ost");
}

TEST(ShowCoordinates, UnreadableTextStaysAsReceived) {
    test::ProcessRecords saved;
    setHemisphereWords();
    core::settings().selectOption(18, 15, 18);
    core::settings().setCheck(36, true);
    // Option 18 cannot read "48xx.1" or a bare "9", so each keeps its text and only the hemisphere
    // word is added.
    ShowCoordinates("48xx.1", "9", 'N', 'E');
    EXPECT_EQ(dashboardLabels()["GPS_Bgrad"].text, "48xx.1 Nord");
    EXPECT_EQ(dashboardLabels()["GPS_Lgrad"].text, "9 Ost");
}

// --- Templates --------------------------------------------------------------------------------

namespace {

struct TemplateCase {
    const char* name;
    std::string text;
    std::string a1, a2;
    std::string expected;
};

// A state with known figures: 87 km/h, 455 m, 12.6 km today, connected 2 h 5 min ago.
class FillTemplateTest : public UnderLocale<TemplateCase> {
protected:
    void SetUp() override {
        // The base SetUp runs first, so a missing locale stops the test before any state is
        // touched.
        UnderLocale<TemplateCase>::SetUp();
        core::setClock(&m_clock);
        auto& lang = core::language();
        lang.setCell(core::LanguageTable::Text, 8, "mph");
        lang.setCell(core::LanguageTable::Text, 9, "km/h");
        lang.setCell(core::LanguageTable::SpeakMessages, 15, "#1 Stunden und #2 Minuten");
        lang.setCell(core::LanguageTable::SpeakMessages, 16, "#1 Tage");
        lang.setCell(core::LanguageTable::SpeakMessages, 18, "Meilen");
        lang.setCell(core::LanguageTable::SpeakMessages, 19, "Kilometer");
        core::app().programName = "Ortavis";
        auto& gps = gpsState();
        gps.Speed = 87;
        gps.SmoothedAltitude = 455;
        gps.DayKm = 12.6;
        gps.TotalKm = 1234.4;
        // StartTime is a local date-time in days: 125 minutes before now is (2 * 60 + 5) / 1440 of
        // a day.
        gps.StartTime = localDateTimeDays(m_clock.now()) - (2 * 60 + 5) / 1440.0;
        auto& stats = driveFigures();
        stats.maxSpeed = 123.7;
        stats.averageSpeed = 64;
        stats.highestAltitude = 1200;
        stats.lowestAltitude = 430;
        // The template cuts 800.9 to 800, while the day distance 12.6 is rounded to 13.
        stats.averageAltitude = 800.9;
    }

    core::ManualClock m_clock;
    test::ProcessRecords m_saved;
};

std::string localClock(std::chrono::system_clock::time_point t) {
    std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&s, &tm);
    char buf[8];
    // "HH:MM" fits the eight-byte buffer together with its terminating zero.
    std::strftime(buf, sizeof buf, "%H:%M", &tm);
    return buf;
}

} // namespace

TEST_P(FillTemplateTest, Expands) {
    EXPECT_EQ(FillTemplate(c().text, c().a1, c().a2), c().expected) << c().name;
}
// Placeholders are replaced in order, #1 before #10, so "#10" gives a1 followed by "0", and a "#2"
// brought in by a1 is then filled with a2. Named placeholders come after the numbered ones, so an
// argument may bring one. Speed and altitude figures are cut (123.7 gives 123), while distances
// are rounded (12.6 gives 13, 1234.4 gives 1234).
INSTANTIATE_TEST_SUITE_P(
    Cases, FillTemplateTest,
    ::testing::Combine(
        ::testing::Values(
            TemplateCase{"numbered", "Hallo #1 und #2", "A", "B", "Hallo A und B"},
            TemplateCase{"#1 first, so #10 is a1 and a 0", "#10", "x", "", "x0"},
            TemplateCase{"later placeholders see earlier results", "#1", "#2", "y", "y"},
            TemplateCase{"missing arguments are empty", "[#3#4#5]", "", "", "[]"},
            TemplateCase{"program name", "#P l\xe4uft", "", "", "Ortavis l\xe4uft"},
            TemplateCase{"an argument may bring a named one", "#1", "#spnow", "", "87 km/h"},
            TemplateCase{"speed now", "#spnow", "", "", "87 km/h"},
            TemplateCase{"speed figures", "#spmax / #spmid", "", "", "123 km/h / 64 km/h"},
            TemplateCase{"altitudes", "#hnow #hmax #hmid #hmin", "", "",
                         "455 m 1200 m 800 m 430 m"},
            TemplateCase{"distances rounded", "#kmday/#kmall #kmtxt", "", "", "13/1234 Kilometer"},
            TemplateCase{"running time", "seit #drivetime", "", "",
                         "seit 2 Stunden und 5 Minuten"}),
        ::testing::ValuesIn(kNumericLocales)),
    test::withText(test::byName));

TEST(FillTemplate, MilesChangeUnitWords) {
    test::ProcessRecords saved;
    core::language().setCell(core::LanguageTable::Text, 8, "mph");
    core::language().setCell(core::LanguageTable::SpeakMessages, 18, "Meilen");
    core::settings().setCheck(204, true);
    gpsState().Speed = 50;
    // Check 204 switches both the speed unit, text 8, and the distance word, speak message 18.
    EXPECT_EQ(FillTemplate("#spnow #kmtxt"), "50 mph Meilen");
}

TEST(FillTemplate, TimeIsTheLocalClock) {
    test::ProcessRecords saved;
    core::ManualClock clock;
    core::setClock(&clock);
    EXPECT_EQ(FillTemplate("#time"), localClock(clock.now()));
    EXPECT_FALSE(FillTemplate("#date").empty());
    // The date has no fixed expected text, so the test checks only that it was filled and that no
    // placeholder is left.
    EXPECT_EQ(FillTemplate("#date").find('#'), std::string::npos);
}

struct DriveTimeCase {
    const char* name;
    double startOffsetDays; // StartTime = now - this; 0 means never connected
    std::string expected;
};
class RunningTime : public ::testing::TestWithParam<DriveTimeCase> {
protected:
    test::ProcessRecords m_saved;
};
TEST_P(RunningTime, CountsHoursAndDays) {
    // 10:30 local time, so the hour and day boundaries below are where the names say.
    std::tm tm{};
    // tm_mon counts from 0, so 11 is December, and tm_isdst -1 lets mktime decide on daylight
    // saving time.
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 12;
    tm.tm_hour = 10;
    tm.tm_min = 30;
    tm.tm_isdst = -1;
    core::ManualClock clock(std::chrono::system_clock::from_time_t(std::mktime(&tm)));
    core::setClock(&clock);
    // Text 15 gives the hours and minutes, and text 16 the days written before them.
    core::language().setCell(core::LanguageTable::SpeakMessages, 15, "#1 h #2 min");
    core::language().setCell(core::LanguageTable::SpeakMessages, 16, "#1 Tage");
    const double now = localDateTimeDays(clock.now());
    gpsState().StartTime = GetParam().startOffsetDays == 0 ? 0 : now - GetParam().startOffsetDays;
    EXPECT_EQ(runningTimeText(), GetParam().expected) << GetParam().name;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, RunningTime,
    ::testing::Values(
        DriveTimeCase{"never connected", 0, "0 h 0 min"},
        DriveTimeCase{"two hours", (2 * 60 + 5) / 1440.0, "2 h 5 min"},
        DriveTimeCase{"a day and more", 1 + (3 * 60 + 10) / 1440.0, "1 Tage 3 h 10 min"},
        // 23:45 ago crosses 24 hour boundaries (10:45 yesterday to 10:30 today).
        DriveTimeCase{"hour boundaries counted", (23 * 60 + 45) / 1440.0, "1 Tage 23 h 45 min"}),
    test::NameMember());
