#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "base/app_state.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/track_store.h"
#include "core/ui/start_sequence.h"
#include "gps/dashboard_labels.h"
#include "platform/registry.h"
#include "support/case_names.h"
#include "support/process_records.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace ortavis;
using namespace ortavis::core;
using ortavis::test::ScopedEnv;
using ortavis::test::TempDir;

namespace {

// Records what the start sequence asks of the window, one line per call.
class RecordingWindow final : public StartWindow {
public:
    void setTitle(const std::string& cp1252) override { calls.push_back("title " + cp1252); }
    void disableMenu(const std::string& name) override { calls.push_back("disable " + name); }
    void bringToFront() override { calls.push_back("front"); }
    void centreOnDisplay() override { calls.push_back("centre"); }
    void applyMenuCaptions() override { calls.push_back("captions"); }
    void connectToSettings() override { calls.push_back("settings"); }
    AppearanceTarget* appearance() override { return nullptr; }
    void applyRegistryLayout() override { calls.push_back("layout"); }
    void showMainWindow() override {
        calls.push_back("show");
        // The window shows itself with the first texts and the skin's settings in place.
        labelAtShow = gps::dashboardLabels()["GPS_Status"].text;
    }
    void startTracking() override {
        calls.push_back("tracking");
        // Tracking starts with the settings this edition forces already in place.
        rawDataAtTracking = settings().checkOn(check::kRawData);
    }

    std::vector<std::string> calls;
    std::string labelAtShow;
    bool rawDataAtTracking = false;
};

class StartSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        app() = AppState{};
        settings() = SettingsTables{};
        setPrompts(&script);
        dir.write("Data/Language/Standard.lng",
                  "[General]\r\nVersion=2.45\r\n[Text]\r\n34=Kein GPS\r\n");
    }
    // The window's part before the language file: title, menus without their facility, centring.
    static std::vector<std::string> beforeLanguage() {
        std::vector<std::string> calls{"title Ortavis", "disable MEinst 5"};
        if (app().is64Bit) calls.push_back("disable MEinst 4");
        calls.push_back("centre");
        return calls;
    }

    test::ProcessRecords records;
    TempDir dir;
    ScopedEnv appDir{"ORTAVIS_APPDIR", dir.path().c_str()};
    ScopedEnv registry{"ORTAVIS_REGISTRY", dir.file("registry.ini").c_str()};
    ScopedEnv instance{"ORTAVIS_INSTANCE",
                       ("ortavis-start-test-" + std::to_string(::getpid())).c_str()};
    ScriptedPrompts script;
    RecordingWindow window;
};

} // namespace

TEST_F(StartSequenceTest, AsksTheWindowForItsStepsInTheirOrder) {
    StartSwitches switches;
    StartSequence start(switches, window);
    ASSERT_TRUE(start.run());
    EXPECT_EQ(start.exitCode(), 0);

    std::vector<std::string> expected = beforeLanguage();
    for (const char* call : {"captions", "settings", "layout", "show", "tracking", "disable Menu 2",
                             "disable Menu 4", "disable Menu 5", "disable Menu 7", "disable Menu 8",
                             "disable Menu 9", "disable Menu 10", "disable Menu 13"})
        expected.push_back(call);
    EXPECT_EQ(window.calls, expected);
    EXPECT_EQ(window.labelAtShow, "Kein GPS");
    EXPECT_TRUE(window.rawDataAtTracking);

    // What the start leaves for the run: the data folder, the track store, the forced settings.
    EXPECT_EQ(app().appDir, dir.path());
    ASSERT_NE(start.trackStore(), nullptr);
    EXPECT_EQ(mainTrackStore(), start.trackStore());
    EXPECT_EQ(app().trackStoreState, 1);
    EXPECT_TRUE(settings().checkOn(check::kSkipErrorMessages));
    EXPECT_FALSE(settings().checkOn(check::kQuickStartMenu));
    EXPECT_FALSE(settings().checkOn(check::kTouchscreen));
    EXPECT_TRUE(script.shown().empty());
}

// A second start without "/New" raises the running one and ends before its own window shows.
TEST_F(StartSequenceTest, SecondStartBringsTheFirstToTheFrontAndEnds) {
    StartSwitches switches;
    StartSequence first(switches, window);
    ASSERT_TRUE(first.run());
    window.calls.clear();

    RecordingWindow secondWindow;
    StartSequence second(switches, secondWindow);
    EXPECT_FALSE(second.run());
    EXPECT_EQ(second.exitCode(), 0);
    std::vector<std::string> expected = beforeLanguage();
    expected.pop_back(); // it ends at the guard, before centring
    expected.push_back("title Ortavis duplicate instance.");
    EXPECT_EQ(secondWindow.calls, expected);
    EXPECT_TRUE(second.otherInstanceAnswers());

    // The first instance hears of it through its event loop.
    QDeadlineTimer deadline(5000);
    while (window.calls.empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(window.calls, std::vector<std::string>{"front"});
}

namespace {

// A start that ends before the window shows: how it is set up, its exit code, the last thing it
// asked of the window.
struct EndingCase {
    std::string name;
    std::vector<std::string> arguments;
    std::function<void(TempDir&)> prepare;
    int exitCode;
    std::string lastCall;
};

class StartSequenceEnds : public StartSequenceTest,
                          public ::testing::WithParamInterface<EndingCase> {};

} // namespace

TEST_P(StartSequenceEnds, BeforeTheWindowShowsAndLeavesNoTrackStore) {
    const EndingCase& c = GetParam();
    if (c.prepare) c.prepare(dir);
    StartSequence start(parseStartSwitches(c.arguments), window);
    EXPECT_FALSE(start.run());
    EXPECT_EQ(start.exitCode(), c.exitCode);
    ASSERT_FALSE(window.calls.empty());
    EXPECT_EQ(window.calls.back(), c.lastCall);
    EXPECT_EQ(start.trackStore(), nullptr);
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "show"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartSequenceEnds,
    ::testing::Values(
        // An empty language file counts as missing; the remembered data folder is forgotten.
        EndingCase{"missing language file",
                   {},
                   [](TempDir& d) { d.write("Data/Language/Standard.lng", ""); },
                   1,
                   "centre"},
        // The settings are exported and deleted, and the user is asked to start again.
        EndingCase{"reset", {"/reset"}, nullptr, 0, "captions"}),
    [](const auto& info) { return ortavis::test::caseName(info.param.name); });
