/*
 * Tests the statistics window Statistik on a fixture that writes one month file with two days into
 * a temporary app folder, fixes the clock at noon on 11 December 2026 in Berlin time under the
 * German locale, and installs the shipped language file named by the parameter as Standard.lng. A
 * TripStatistics is started and seeded with a total distance, a top speed and that speed's moment.
 * Each test builds a window over this same TripStatistics and checks caption and value texts, the
 * title and graph caption, clearing by double click, reset archiving and graph painting. Each test
 * runs once per language file, and expectations branch on englishFile() where the two files
 * differ.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QCoreApplication>
#include <QMouseEvent>

#include "base/app_state.h"
#include "base/clock.h"
#include "base/qt_text.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/gps_test_state.h"
#include "support/process_records.h"
#include "support/temp_dir.h"
#include "tracking/tracking_test_support.h"
#include "tracking/trip_statistics.h"
#include "tracking/ui/statistik.h"

using namespace ortavis;
using namespace ortavis::tracking;
using test::localTime;
using test::TempDir;

namespace {

namespace fs = std::filesystem;

// The shipped language files (the test's own data folder need not exist for the path to work).
const std::string kShipped =
    fs::path(TEST_DATA_DIR "/../../../data/Data/Language/").lexically_normal().string();

// sendEvent delivers the event at once, so the window's handler has run before the next assertion;
// the point (2, 2) lies inside any label.
void doubleClick(QWidget* w) {
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The window over a statistics folder with two days, on a German system, with the shipped
// language file of the parameter.
class StatistikWindow : public ::testing::TestWithParam<const char*> {
protected:
    // The skip comes first, so nothing in the app state is changed when the locale is missing.
    void SetUp() override {
        if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 missing (scripts/install-deps makes it)";
        core::app().appDir = dir.path();
        core::app().embedded = false;
        core::setClock(&clock);
        clock.setNow(localTime(2026, 12, 11, 12, 0));
        fs::create_directories(dir.file("Data/Language"));
        // fs::copy_file throws when the shipped file is not found, which fails the test here and
        // not later in a text check.
        fs::copy_file(kShipped + GetParam(), dir.file("Data/Language/Standard.lng"));
        // These cells are set after the file is loaded, so units and the day count read the same
        // under both files; that is why the title expects "2 Tage" even for English.
        auto& l = core::language();
        l.setCell(core::LanguageTable::Text, 39, "km");
        l.setCell(core::LanguageTable::Text, 9, "km/h");
        l.setCell(core::LanguageTable::SpeakMessages, 16, "#1 Tage");
        // Miles off keeps every distance in km, the unit the expected texts use.
        core::settings().setCheck(ortavis::check::kMiles, false);
        // Day 1 has 100 km in 2 h and day 10 has 50 km in 1 h, which averages 75 km and 1.5 h a
        // day; 30 such days make 45 h, shown as "1 days 21:00 h".
        dir.write("Log/Statistic/Stat_1226.txt",
                  "\"01.12.2026\",\"02:00:00\",\"00:30:00\",\"100,00\",\"400\",\"7200\"\r\n"
                  "\"10.12.2026\",\"01:00:00\",\"00:00:00\",\"50,00\",\"420\",\"3600\"\r\n");
        stats.start();
        stats.werte().set(5, 1234.5);
        stats.werte().set(26, 142);
        // Field 27 is the moment of the top speed in field 26: the day number of 10 December plus
        // half a day, so it shows as 12:00.
        stats.werte().set(27, dayNumber(2026, 12, 10) + 0.5);
    }
    bool englishFile() const { return std::string(GetParam()) == "English.lng"; }

    test::ProcessRecords saved;
    test::ScopedTimeZone berlin{"Europe/Berlin"};
    test::ScopedLocale german{"de_DE.UTF-8"};
    TempDir dir;
    core::ManualClock clock;
    TripStatistics stats;
};

TEST_P(StatistikWindow, TextsFromTheStatisticSectionAndValuesInTheirFormats) {
    Statistik w(stats);
    EXPECT_EQ(core::fromQt(w.captionText(6)), englishFile() ? "daily" : "t\xE4glich");
    EXPECT_EQ(w.captionText(41), "0-50 km/h");
    EXPECT_EQ(w.valueText(5), "1234,5 km");
    EXPECT_EQ(w.valueText(26), "142 km/h");
    EXPECT_EQ(w.valueText(27), englishFile() ? "2026-12-10 12:00" : "10.12.26 12:00");
    // Two days of the files: 75 km and 1.5 h a day, 30 days of it 45 h.
    EXPECT_EQ(w.valueText(6), "75,0 km");
    EXPECT_EQ(w.valueText(17), englishFile() ? "1 days 21:00 h" : "1 Tage 21:00 h");
    EXPECT_EQ(w.windowTitle().toStdString(),
              std::string(englishFile() ? "Statistics" : "Statistik") +
                  " 01.12.2026 - 10.12.2026 / 2 Tage");
    EXPECT_EQ(w.graphCaption().toStdString(), englishFile() ? "01.12.2026 - 10.12.2026 / 2 days"
                                                            : "01.12.2026 - 10.12.2026 / 2 Tage");
    // With a single month of data, the twelve-month view has one column.
    w.setView(StatView::Months12);
    EXPECT_EQ(w.picture()->graph()->columns(), 1);
}

TEST_P(StatistikWindow, DoubleClickClearsTheValueAndItsMoment) {
    Statistik w(stats);
    // Clearing the top speed also clears its moment in 27, and its value text becomes empty.
    doubleClick(w.valueLabel(26));
    EXPECT_TRUE(stats.werte().empty(26));
    EXPECT_TRUE(stats.werte().empty(27));
    EXPECT_EQ(w.valueText(27), "");
    doubleClick(w.valueLabel(5));
    EXPECT_TRUE(stats.werte().empty(5));
    // Clearing the total in 5 leaves the daily average in 6 untouched.
    EXPECT_FALSE(stats.werte().empty(6)); // only the total
}

TEST_P(StatistikWindow, ResetArchivesTheDaysAndEmptiesTheGraph) {
    Statistik w(stats);
    // After a reset, the month file survives only under its A_ name, and the graph has no columns.
    w.resetCommand();
    EXPECT_TRUE(fs::exists(dir.file("Log/Statistic/A_Stat_1226.txt")));
    EXPECT_FALSE(fs::exists(dir.file("Log/Statistic/Stat_1226.txt")));
    EXPECT_EQ(w.picture()->graph()->columns(), 0);
    EXPECT_EQ(w.valueText(5), "");
    w.show();
    // The render comes after show(), so the painted picture exists even with nothing to draw.
    EXPECT_FALSE(w.picture()->render().isNull()); // an empty view still paints
}

TEST_P(StatistikWindow, GraphRepaintsWithTheChosenView) {
    Statistik w(stats);
    w.resize(800, 600);
    w.show();
    // The bar picture and the line picture must differ, or the view switch did nothing.
    w.setBars(true);
    const QImage bars = w.picture()->render();
    w.setBars(false);
    EXPECT_NE(w.picture()->render(), bars);
    // The left edge at mid height is the first day: 100 km, and 67 km/h equals 100 km over 1.5 h.
    EXPECT_EQ(w.picture()->toolTipAt(QPoint(2, w.picture()->height() / 2)).toStdString(),
              "100,0 km (67 km/h)");
}

INSTANTIATE_TEST_SUITE_P(LanguageFiles, StatistikWindow,
                         ::testing::Values("Standard.lng", "English.lng"), [](const auto& info) {
                             return std::string(info.param) == "English.lng" ? "English" : "German";
                         });

} // namespace
