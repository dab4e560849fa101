#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "base/app_state.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/track_store.h"
#include "core/ui/gps_window.h"
#include "core/ui/info_window.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

using namespace ortavis::core;
using ortavis::test::TempDir;

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        app() = AppState{};
        settings() = SettingsTables{};
        dir.write("Data/Language/Standard.lng", "[General]\r\nVersion=2.45\r\n");
        // The port search at connect must not probe this machine's serial ports.
        std::string ports = "[Ports]\r\n";
        for (int com = 1; com <= 30; ++com)
            ports += "COM" + std::to_string(com) + "=" + dir.file("no-such-port") + "\r\n";
        dir.write("Ortavis.ini", ports + "[gpsd]\r\nHost=127.0.0.1\r\nPort=1\r\n");
        ::setenv("ORTAVIS_APPDIR", dir.path().c_str(), 1);
        ::setenv("ORTAVIS_REGISTRY", dir.file("registry.ini").c_str(), 1);
        ::setenv("ORTAVIS_INSTANCE", ("ortavis-test-" + std::to_string(::getpid())).c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("ORTAVIS_APPDIR");
        ::unsetenv("ORTAVIS_REGISTRY");
        ::unsetenv("ORTAVIS_INSTANCE");
        setPrompts(nullptr);
        app() = AppState{};
        settings() = SettingsTables{};
    }
    // Starts a window whose message boxes are answered by the script.
    std::unique_ptr<GPSWindow> startWindow(QStringList args = {"ortavis"}) {
        setPrompts(&script);
        auto w = std::make_unique<GPSWindow>(args);
        started = w->start();
        return w;
    }
    TempDir dir;
    ScriptedPrompts script;
    bool started = false;
};

QStringList enabledMenus(GPSWindow& w) {
    QStringList names;
    for (QAction* a : w.menuBar()->actions())
        if (a->isEnabled()) names << a->text();
    return names;
}

} // namespace

TEST_F(MainWindow, StartsWithReducedMenuBarAndInformationWindow) {
    auto w = startWindow();
    ASSERT_TRUE(started);
    EXPECT_EQ(enabledMenus(*w), (QStringList{"&Info", "E&nde"}));
    ASSERT_NE(w->infoWindow(), nullptr);
    EXPECT_TRUE(w->infoWindow()->isVisible());
    EXPECT_EQ(w->infoWindow()->title(), "Ortavis 1.15");
    EXPECT_TRUE(settings().checkOn(249));
    EXPECT_TRUE(settings().checkOn(39));
    EXPECT_FALSE(settings().checkOn(150));
    EXPECT_FALSE(settings().checkOn(201));
    EXPECT_EQ(app().appDir, dir.path());
}

TEST_F(MainWindow, VersionTitleJoinsMinorAndRevision) {
    EXPECT_EQ(Form2::titleLine("Ortavis", 1, 1, 5), "Ortavis 1.15");
    EXPECT_EQ(Form2::titleLine("Ortavis", 2, 0, 12), "Ortavis 2.012");
}

TEST_F(MainWindow, MissingLanguageFileShowsTheMessageAndEnds) {
    std::filesystem::remove(dir.file("Data/Language/Standard.lng"));
    dir.write("Data/Language/Standard.lng", ""); // an empty file counts as missing
    auto w = startWindow();
    EXPECT_FALSE(started);
    EXPECT_NE(w->exitCode(), 0);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].title, "Language file failed");
    EXPECT_EQ(script.shown()[0].text,
              "Please make sure that exist a Standard.lng file.\r\nRename your Languagefile to "
              "Standard.lng\r\nor you can reinstall Ortavis over Setup.");
}

TEST_F(MainWindow, ConnectAndDisconnectSwapTheCaption) {
    auto w = startWindow();
    QAction* connectAction = w->menuAction("MGPS 2");
    EXPECT_EQ(connectAction->text(), "&Trennen"); // the start connects
    EXPECT_TRUE(w->connectedCaptionShown());
    w->connectCommand();
    EXPECT_EQ(connectAction->text(), "&Verbinden");
    EXPECT_FALSE(app().gpsRunning);
    EXPECT_EQ(w->windowTitle(), "Ortavis");
}

TEST_F(MainWindow, PauseAddsAndResumeRemovesTheTitleSuffix) {
    auto w = startWindow();
    w->setCaption("Ortavis");
    w->pauseCommand();
    EXPECT_TRUE(app().paused);
    EXPECT_EQ(w->windowTitle(), "Ortavis * Pause");
    EXPECT_EQ(w->menuAction("MGPS 4")->text(), "&Weiter");
    EXPECT_FALSE(w->timerActive(MainTimer::Ablauf));
    w->pauseCommand();
    EXPECT_FALSE(app().paused);
    EXPECT_EQ(w->windowTitle(), "Ortavis");
    EXPECT_TRUE(w->timerActive(MainTimer::Ablauf));
}

TEST_F(MainWindow, ExitAsksAndNoKeepsRunning) {
    auto w = startWindow();
    script.answer(PromptAnswer::No);
    EXPECT_FALSE(w->exitCommand());
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].icon, PromptIcon::Critical);
    EXPECT_TRUE(w->isVisible());
    script.answer(PromptAnswer::Yes);
    EXPECT_TRUE(w->exitCommand());
    EXPECT_FALSE(w->timerActive(MainTimer::Comm));
    EXPECT_FALSE(app().gpsRunning);
}

TEST_F(MainWindow, SecondInstanceRaisesTheFirstAndEndsUnlessNew) {
    auto first = startWindow();
    ASSERT_TRUE(started);
    GPSWindow second({"ortavis"});
    EXPECT_FALSE(second.start());
    EXPECT_EQ(second.windowTitle(), "Ortavis duplicate instance.");
    GPSWindow third({"ortavis", "/New"});
    EXPECT_TRUE(third.start());
}

TEST_F(MainWindow, ResetExportsTheSettingsAndDeletesTheProgramsRegistryTree) {
    using namespace ortavis::platform;
    RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, programKey("Werte"), "211", "9600,n,8,1");
    RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, programKey("GPSWindow"), "PosTop", "1200");
    auto w = startWindow({"ortavis", "/reset"});
    EXPECT_FALSE(started);
    const std::string exported = dir.read("Settings.reg");
    EXPECT_NE(exported.find("9600,n,8,1"), std::string::npos);
    EXPECT_NE(exported.find("PosTop"), std::string::npos);
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::HKEY_CURRENT_USER, kProgramKey));
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_NE(script.shown()[0].text.find(dir.file("Settings.reg")), std::string::npos);
    EXPECT_EQ(script.shown()[1].title, "Reset");
}

TEST_F(MainWindow, RemembersTheDataFolderAndWhetherItIsTheOnlyInstance) {
    using namespace ortavis::platform;
    RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), "Directory",
                      "/somewhere/old");
    auto w = startWindow();
    EXPECT_EQ(
        RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), "Directory"),
        dir.path());
    EXPECT_EQ(RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), "XPort"),
              "FALSE");
}

TEST_F(MainWindow, TrackStoreIsCreatedInTheDataFolder) {
    auto w = startWindow();
    EXPECT_EQ(app().trackStoreState, 1);
    ASSERT_NE(mainTrackStore(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir.file("Log/Tracking/Tracks.res")));
}

TEST_F(MainWindow, BrokenTrackDatabaseIsReportedAndTheProgramRunsOn) {
    dir.write("Log/Tracking/Tracks.res", std::string(4096, '\x5a') + "not a database");
    auto w = startWindow();
    EXPECT_TRUE(started);
    EXPECT_EQ(app().trackStoreState, 2);
    EXPECT_NE(app().infoText.find("Tracking-Error. Please run Setup again!"), std::string::npos);
    // The junk stays where it was: nothing the user had is overwritten.
    EXPECT_NE(dir.read("Log/Tracking/Tracks.res").find("not a database"), std::string::npos);
}
