#include <gtest/gtest.h>

#include <QImage>

#include "map/drawing/graphics.h"
#include "tracking/statistics_view.h"
#include "tracking_test_support.h"

using namespace ortavis::tracking;
using ortavis::test::ScopedLocale;

namespace {

DayRecord day(int d, double km, std::int64_t run = 3600, std::int64_t stand = 1800) {
    DayRecord r;
    r.date = dayNumber(2026, 12, d);
    r.distance = km;
    r.runSeconds = run;
    r.standSeconds = stand;
    r.altitude = 400;
    r.steps = 100;
    return r;
}

StatSummary summaryOf(std::vector<DayRecord> days, std::vector<DayRecord> months = {}) {
    StatSummary s;
    s.days = std::move(days);
    s.months = std::move(months);
    return s;
}

StatTexts germanTexts() {
    StatTexts t;
    t.distanceUnit = "km";
    t.speedUnit = "km/h";
    t.dailyCaption = "t\xE4glich";
    return t;
}

struct ScaleCase {
    const char* name;
    std::vector<double> distances;
    std::int64_t longestRun;
    double distanceScale;
    double timeScale;
};

const ScaleCase kScales[] = {
    {"BelowOneFifty", {12.3, 80, 140}, 3600, 150, 5400},
    {"ExactlyOneFifty", {150}, 1799, 200, 1800},
    {"NothingDriven", {0}, 0, 50, 1800},
    {"HalfHourExactly", {49.99}, 1800, 50, 3600},
};

class GraphScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(GraphScale, NextMultipleStrictlyAboveTheLargestShownValue) {
    const ScaleCase& c = GetParam();
    std::vector<DayRecord> days;
    int d = 1;
    for (double km : c.distances) days.push_back(day(d++, km, c.longestRun, 0));
    const StatGraph g(summaryOf(days), StatView::Days7, true, germanTexts());
    EXPECT_DOUBLE_EQ(g.distanceScale(), c.distanceScale);
    EXPECT_DOUBLE_EQ(g.timeScale(), c.timeScale);
}

INSTANTIATE_TEST_SUITE_P(Days, GraphScale, ::testing::ValuesIn(kScales),
                         [](const auto& info) { return std::string(info.param.name); });

struct ColumnCase {
    const char* name;
    StatView view;
    int days;
    int months;
    int columns;
    std::vector<int> labelled;
};

const ColumnCase kColumns[] = {
    {"SevenDaysOfThree", StatView::Days7, 3, 0, 3, {0, 1, 2}},
    {"FourteenDaysOfTwenty", StatView::Days14, 20, 0, 14, {0, 2, 4, 6, 8, 10, 12}},
    {"ThirtyDaysEveryFourth", StatView::Days30, 31, 0, 30, {0, 4, 8, 12, 16, 20, 24, 28}},
    {"TwelveMonthsOfFive", StatView::Months12, 20, 5, 5, {0, 1, 2, 3, 4}},
    {"TwelveMonthsWithoutAny", StatView::Months12, 20, 0, 0, {}},
};

class GraphColumns : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(GraphColumns, ColumnsAndDateLabels) {
    const ColumnCase& c = GetParam();
    std::vector<DayRecord> days, months;
    for (int i = 0; i < c.days; ++i) days.push_back(day(i % 28 + 1, i));
    for (int i = 0; i < c.months; ++i) months.push_back(day(i + 1, i));
    const StatGraph g(summaryOf(days, months), c.view, true, germanTexts());
    EXPECT_EQ(g.columns(), c.columns);
    EXPECT_EQ(g.labelledColumns(), c.labelled);
    // A view without columns still draws its grid and gives no tip.
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    ortavis::map::cGraphics surface;
    ASSERT_EQ(surface.CreateFromDevice(&image), ortavis::map::kOk);
    g.draw(surface, 300, 200);
    if (c.columns == 0) {
        EXPECT_EQ(g.toolTip(10, 5, 300), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Views, GraphColumns, ::testing::ValuesIn(kColumns),
                         [](const auto& info) { return std::string(info.param.name); });

// The picture itself: every bar and line in its place and colour.
class GraphPixels : public ::testing::Test {
protected:
    // Day 1: `km`, one hour run of which half an hour standing; day 2: 50 km in half an hour.
    // Scales 150 km and 1.5 h.
    QImage render(bool bars, double km = 100) {
        const StatGraph g(summaryOf({day(1, km), day(2, 50, 1800, 0)}), StatView::Days7, bars,
                          germanTexts());
        QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        ortavis::map::cGraphics surface;
        surface.CreateFromDevice(&image);
        surface.SetQuality(10); // no smoothing: exact colours
        g.draw(surface, W, H);
        return image;
    }
    static QRgb rgb(int r, int g, int b) { return qRgb(r, g, b); }
    // y of a value on a scale whose full height stands for 1.1 times the scale.
    int y(double value, double scale) const {
        return static_cast<int>(H - value / (1.1 * scale) * H);
    }
    const int W = 600, H = 330;
    const int cw = 300;
};

TEST_F(GraphPixels, BarsForDistanceRunAndStandstill) {
    const QImage img = render(true);
    auto at = [&](int x, int yy) { return img.pixel(x, yy) & 0xFFFFFF; };
    // Column 0: distance bar in its left 40 %, up to 100 of 165.
    EXPECT_EQ(at(60, H - 3), rgb(255, 40, 40) & 0xFFFFFF);
    EXPECT_EQ(at(60, y(100, 150) + 3), rgb(255, 40, 40) & 0xFFFFFF);
    EXPECT_NE(at(60, y(100, 150) - 3), rgb(255, 40, 40) & 0xFFFFFF);
    // The run bar from 40 % to 80 %, the standstill over it from the bottom.
    EXPECT_EQ(at(180, H - 3), rgb(170, 170, 255) & 0xFFFFFF);
    EXPECT_EQ(at(180, (y(3600, 5400) + y(1800, 5400)) / 2), rgb(40, 40, 255) & 0xFFFFFF);
    EXPECT_NE(at(180, y(3600, 5400) - 3), rgb(40, 40, 255) & 0xFFFFFF);
    // Nothing in the last fifth of a column but the grid.
    EXPECT_EQ(at(280, H - 3), rgb(255, 255, 255) & 0xFFFFFF);
    EXPECT_EQ(at(280, 5 * H / 11), rgb(130, 130, 130) & 0xFFFFFF);
    // Column 1: 50 km, half an hour, no standstill.
    EXPECT_EQ(at(cw + 60, y(40, 150)), rgb(255, 40, 40) & 0xFFFFFF);
    EXPECT_EQ(at(cw + 180, H - 3), rgb(40, 40, 255) & 0xFFFFFF);
}

TEST_F(GraphPixels, LinesThroughTheColumnCentres) {
    const QImage img = render(false, 120); // 100 km would meet the run line on its point
    auto near = [&](int x, int yy, QRgb colour) {
        for (int dy = -2; dy <= 2; ++dy)
            if ((img.pixel(x, yy + dy) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
        return false;
    };
    EXPECT_TRUE(near(cw / 2, y(120, 150), rgb(255, 60, 60)));
    // the line ends on the last centre: a pixel before it
    EXPECT_TRUE(near(cw + cw / 2 - 2, y(1800, 5400), rgb(60, 60, 255)));
    EXPECT_TRUE(near(cw / 2, y(3600, 5400), rgb(60, 60, 255)));
    EXPECT_TRUE(near(cw / 2, y(1800, 5400), rgb(160, 160, 255)));
    EXPECT_FALSE(near(cw / 2, H - 40, rgb(255, 40, 40))); // no bars
}

TEST(GraphTip, PartsOfTheColumnAndTheRightEdge) {
    ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 missing";
    const StatGraph g(summaryOf({day(1, 100), day(2, 50, 1800, 0)}), StatView::Days7, true,
                      germanTexts());
    EXPECT_EQ(g.toolTip(10, 100, 600), "100,0 km (200 km/h)");
    EXPECT_EQ(g.toolTip(150, 100, 600), "01:00 (00:30)");
    EXPECT_EQ(g.toolTip(280, 5, 600), "01.12.2026 / 100,0 km (200 km/h) / 01:00 (00:30)");
    EXPECT_EQ(g.toolTip(280, 100, 600), "");
    // The right edge belongs to the last column, not to a record beyond it.
    EXPECT_EQ(g.toolTip(600, 5, 600), "02.12.2026 / 50,0 km (100 km/h) / 00:30 (00:00)");
}

TEST(GraphCaption, DaysAndMonthsTemplates) {
    ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 missing";
    const StatSummary s = summaryOf({day(1, 1), day(2, 2), day(3, 3)}, {day(1, 5), day(31, 6)});
    EXPECT_EQ(StatGraph(s, StatView::Days7, true, germanTexts()).caption(),
              "01.12.2026 - 03.12.2026 / 3 Tage");
    EXPECT_EQ(StatGraph(s, StatView::Months12, true, germanTexts()).caption(),
              "01.12.2026 - 31.12.2026 / 2 Monate - t\xE4glich");
}

// --- the value labels
// -----------------------------------------------------------------------------

struct FormatCase {
    const char* name;
    double value;
    bool date;
    std::string format;
    std::string text;
};

const FormatCase kFormats[] = {
    {"Distance", 123.456, false, "0.0 \"#1\"", "123,5 #1"},
    {"WholeNumber", 87.5, false, "0 \"#2\"", "88 #2"},
    {"LeadingZeros", 7.25, false, "000.00", "007,25"},
    {"DateAndTime", dayNumber(2026, 12, 11) + 0.5, true, "dd.mm.yy hh:nn", "11.12.26 12:00"},
    {"IsoDate", dayNumber(2026, 1, 2) + 0.75, true, "yyyy-mm-dd", "2026-01-02"},
    {"DurationAsTime", 1.5 / 24, false, "hh:nn:ss", "01:30:00"},
    {"MinutesAreNn", 0.5 + 5.0 / 1440, true, "h:nn", "12:05"},
    {"EscapedLetters", 0.5, false, "hh\\h", "12h"},
    {"EmptyNumber", 123.456, false, "", "123,456"},
};

class StatFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StatFormat, NumberPatternsAndDateParts) {
    ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 missing";
    const FormatCase& c = GetParam();
    EXPECT_EQ(formatStatValue(c.value, c.date, c.format), c.text);
}

INSTANTIATE_TEST_SUITE_P(Formats, StatFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ValueLabel, LongSpansCountTheirWholeDaysExactly) {
    ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 missing";
    StatWerte w;
    // 45 hours a month: one whole day and 21 hours (a 30-day month rule would say so too; at
    // 60 days of span it would say 59 + 30 = "89").
    w.set(17, 1 + 45.0 / 24);
    w.set(18, 1 + 62 + 3.0 / 24);
    w.set(19, 0.25);
    w.set(25, 48.2);
    std::string n;
    const StatTexts t = germanTexts();
    EXPECT_EQ(valueLabelText(17, w, "\"#4 Tage \"hh:nn", t, n), "1 Tage 21:00");
    EXPECT_EQ(valueLabelText(18, w, "\"#4 Tage \"hh:nn", t, n), "62 Tage 03:00");
    EXPECT_EQ(valueLabelText(19, w, "hh:nn \"(#4)\"", t, n), "06:00 (62)"); // n carries on
    EXPECT_EQ(valueLabelText(25, w, "0 \"#2\"", t, n), "48 km/h");
    EXPECT_EQ(valueLabelText(26, w, "0 \"#2\"", t, n), ""); // an empty slot shows nothing
}

} // namespace
