#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>

#include "base/app_state.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/settings_store.h"
#include "core/track_store.h"
#include "core/ui/gps_window.h"
#include "core/ui/info_window.h"
#include "gps/after_sentence.h"
#include "gps/dashboard_labels.h"
#include "gps/gps_state.h"
#include "gps/instruments.h"
#include "gps/nmea_parser.h"
#include "gps/port_search.h"
#include "gps/ports.h"
#include "gps/receive_buffer.h"
#include "map/ui/zielfenster.h"
#include "platform/registry.h"
#include "poi/message_list.h"
#include "poi/poi_categories.h"
#include "support/child_process.h"
#include "support/process_records.h"
#include "support/pty_peer.h"
#include "support/temp_dir.h"
#include "tmc/ui/tmc_info.h"

using namespace ortavis::core;
using ortavis::test::TempDir;
namespace fs = std::filesystem;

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
    }
    // Starts a window whose message boxes are answered by the script.
    std::unique_ptr<GPSWindow> startWindow(QStringList args = {"ortavis"}) {
        setPrompts(&script);
        auto w = std::make_unique<GPSWindow>(args);
        started = w->start();
        return w;
    }
    ortavis::test::ProcessRecords records;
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
    EXPECT_TRUE(settings().checkOn(ortavis::check::kSkipErrorMessages));
    EXPECT_TRUE(settings().checkOn(ortavis::check::kRawData));
    EXPECT_FALSE(settings().checkOn(ortavis::check::kQuickStartMenu));
    EXPECT_FALSE(settings().checkOn(ortavis::check::kTouchscreen));
    EXPECT_EQ(app().appDir, dir.path());
}

// Applying the settings after the window is gone (found by AddressSanitizer: a later test's
// EinstUmsetzen called into a destroyed window).
TEST_F(MainWindow, ClosedWindowLeavesNoSettingsHooksBehind) {
    {
        auto w = startWindow();
        ASSERT_TRUE(started);
        EXPECT_TRUE(settingsHooks().enableMenu);
        EXPECT_TRUE(settingsHooks().ablauf);
    }
    const SettingsHooks& h = settingsHooks();
    EXPECT_FALSE(h.enableMenu);
    EXPECT_FALSE(h.mousePointerTimer);
    EXPECT_FALSE(h.ablauf);
    EXPECT_FALSE(h.loadSkinPictures);
    EXPECT_FALSE(h.trackStoreSettings);
    EinstUmsetzen();
}

// "--open-messages" does what a double-click on the RDS line does once the start has finished.
TEST_F(MainWindow, OpenMessagesSwitchShowsTheMessageListAtStart) {
    auto plain = startWindow();
    ASSERT_TRUE(started);
    EXPECT_EQ(plain->messageWindow(), nullptr);
    plain.reset();
    auto w = startWindow({"ortavis", "--open-messages"});
    ASSERT_TRUE(started);
    ASSERT_NE(w->messageWindow(), nullptr);
    EXPECT_TRUE(w->messageWindow()->isVisible());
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

// The navigation program's line lives from connect to disconnect.
TEST_F(MainWindow, DisconnectEndsTheVirtualPorts) {
    const std::string link = dir.file("ttyNav");
    std::string ports = "[Ports]\r\nCOM41=pty:" + link + "\r\n";
    for (int com = 1; com <= 30; ++com)
        ports += "COM" + std::to_string(com) + "=" + dir.file("no-such-port") + "\r\n";
    dir.write("Ortavis.ini", ports + "[Splitter]\r\nPort1=40\r\nPort2=41\r\n[gpsd]\r\nPort=1\r\n");
    auto w = startWindow();
    ASSERT_TRUE(fs::is_symlink(link));
    w->connectCommand();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_FALSE(ortavis::gps::SplitterPort.device.isOpen());
}

namespace {

// An instance of the program in a process of its own, on the same data folder, registry file
// and instance socket as the window of the test.
ortavis::test::ChildProcess runningInstance() {
    return ortavis::test::ChildProcess({ORTAVIS_PROGRAM});
}

std::string readLink(const std::string& link) {
    std::error_code ec;
    return fs::read_symlink(link, ec).string();
}

// What a navigation program reads from the link, until it holds a whole GGA sentence.
bool readsGga(int fd) {
    std::string got;
    return ortavis::test::waitFor(
        [&] {
            char buf[512];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
            const auto at = got.find("GGA,");
            return at != std::string::npos && got.find('\n', at) != std::string::npos;
        },
        20000);
}

} // namespace

// The first instance found the receiver and feeds a navigation program through its virtual
// port. A second instance started with "/New" finds the port in use: it leaves the link,
// the receiver and the search to the first and says so.
TEST_F(MainWindow, SecondInstanceWithNewLeavesTheFirstInstancesPorts) {
    using namespace ortavis::platform;
    ortavis::test::PtyPeer receiver(ortavis::test::devices::receiver(
        4800, ortavis::test::nmea("GNGGA,123519.00,4717.11399,N,00833.91590,E,1,08,0.9,545.4,M,"
                                  "46.9,M,,")));
    const std::string link = dir.file("ttyNav");
    std::string ports =
        "[Ports]\r\nCOM1=" + receiver.slavePath() + "\r\nCOM41=pty:" + link + "\r\n";
    for (int com = 2; com <= 30; ++com)
        ports += "COM" + std::to_string(com) + "=" + dir.file("no-such-port") + "\r\n";
    dir.write("Ortavis.ini", ports + "[Splitter]\r\nPort1=40\r\nPort2=41\r\n[gpsd]\r\nPort=1\r\n");
    dir.write("Data/Language/Standard.lng",
              "[General]\r\nVersion=2.45\r\n[Messages]\r\n27=\"M27 \"\r\n33=M33\r\n");
    // The instance socket lies in the test's folder, so that nothing is left elsewhere.
    ::setenv("ORTAVIS_INSTANCE", dir.file("instance").c_str(), 1);

    auto first = runningInstance();
    ASSERT_TRUE(ortavis::test::waitFor(
        [&] {
            return fs::is_symlink(link) &&
                   RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"),
                                    "XPort") == "TRUE";
        },
        20000))
        << "the first instance did not publish its virtual port";
    const std::string line = readLink(link);
    const int nav = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(nav, 0);
    ASSERT_TRUE(readsGga(nav)) << "the first instance sends nothing on its virtual port";

    auto second = startWindow({"ortavis", "/New"});
    ASSERT_TRUE(started);
    EXPECT_FALSE(settings().checkOn(ortavis::check::kSearchPort));
    EXPECT_EQ(settings().wert(ortavis::werte::kManualPort), "0");
    EXPECT_NE(app().infoText.find("M33"), std::string::npos) << app().infoText;
    EXPECT_NE(app().infoText.find("M27 " + link + " is in use by another running instance"),
              std::string::npos);
    EXPECT_EQ(ortavis::gps::SplitterPort.LastError, -1);
    EXPECT_FALSE(ortavis::gps::GpsPort.IsOpen);
    // The navigation program still reads the first instance, on the same line.
    EXPECT_EQ(readLink(link), line);
    EXPECT_TRUE(readsGga(nav));
    EXPECT_TRUE(first.running());
    ::close(nav);
}

// The first texts of the dashboard come from the language file in every language; the RDS line
// has no text of the window's own to fall back on.
struct FirstTextsCase {
    const char* name;
    const char* language;
    const char* clock; // the clock label before the first sentence
};
class FirstTexts : public MainWindow, public ::testing::WithParamInterface<FirstTextsCase> {};
TEST_P(FirstTexts, ComeFromTheLanguageFile) {
    dir.write("Data/Language/Standard.lng", std::string("[General]\r\nVersion=2.45\r\nLanguage=") +
                                                GetParam().language +
                                                "\r\n[Text]\r\n15=S\xFC"
                                                "d #P\r\n34=Warte\r\n49=Uhr\r\n137=TMC/RDS\r\n");
    auto w = startWindow();
    ASSERT_TRUE(started);
    auto& labels = ortavis::gps::dashboardLabels();
    EXPECT_EQ(labels["RDS_Info"].text, "TMC/RDS\r\nS\xFC"
                                       "d Ortavis");
    EXPECT_EQ(labels["Uhrzeit"].text, GetParam().clock);
}
INSTANTIATE_TEST_SUITE_P(Languages, FirstTexts,
                         ::testing::Values(FirstTextsCase{"German", "german", ""},
                                           FirstTextsCase{"English", "english", "Uhr"}),
                         [](const auto& info) { return std::string(info.param.name); });

// After a drive, connecting again and a new search for the source (as the silence supervision
// runs it) show the fresh state: no lowest altitude (the altitude label waits for a sample
// again), the speed statistics counting anew, the skin editing mode off. Connecting also starts
// the profiles and the altitudes of the drive again.
struct FreshStartCase {
    const char* name;
    std::function<void(GPSWindow&)> reopen;
    bool newDrive; // profiles, highest and average altitude, maximum speed start again too
};
class FreshStart : public MainWindow, public ::testing::WithParamInterface<FreshStartCase> {};
TEST_P(FreshStart, AfterADriveShowsNoOldValues) {
    namespace gps = ortavis::gps;
    dir.write("Data/Language/Standard.lng",
              "[General]\r\nVersion=2.45\r\n[Text]\r\n10=max #1 / min #2 / avg #3\r\n"
              "11=noch keine Werte\r\n");
    auto w = startWindow();
    ASSERT_TRUE(started);
    gps::GpsState& g = gps::gpsState();
    auto eval = [&g](const std::string& body) {
        std::string sentence = "$" + body + "*";
        sentence += gps::NmeaChecksum(sentence);
        gps::clearSentenceMarks(g);
        gps::evaluateSentence(g, sentence);
    };
    for (int i = 0; i < 5; ++i) {
        const std::string altitude = std::to_string(400 + 30 * i) + ".0";
        eval("GPGGA,12000" + std::to_string(i) + ",4807.038,N,01131.000,E,1,08,0.9," + altitude +
             ",M,46.9,M,,");
        eval("GPVTG,054.7,T,034.4,M,027.0,N,050.0,K");
    }
    gps::setInstrumentEditMode(true);
    gps::Instruments& all = gps::instruments();
    ASSERT_EQ(all.hoehe.lowestAltitude, 400);
    ASSERT_EQ(gps::dashboardLabels()["Hoehenwerte"].text.rfind("max 520 / min 400 / avg ", 0), 0u);
    ASSERT_GT(all.tacho.statistics.counter, 0);

    GetParam().reopen(*w);

    EXPECT_EQ(all.hoehe.lowestAltitude, gps::Profiles::kNoAltitude);
    EXPECT_EQ(gps::dashboardLabels()["Hoehenwerte"].text, "noch keine Werte");
    EXPECT_EQ(all.tacho.statistics.counter, 0);
    EXPECT_FALSE(gps::instrumentEditMode());
    if (GetParam().newDrive) {
        EXPECT_EQ(all.hoehe.altitude.valid, 0);
        EXPECT_EQ(all.hoehe.speed.valid, 0);
        EXPECT_EQ(all.hoehe.averageCount, 0);
        EXPECT_EQ(all.hoehe.averageAltitude, 0);
        EXPECT_LT(all.hoehe.highestAltitude, 0);
        EXPECT_EQ(all.tacho.statistics.maximum, 0);
        EXPECT_EQ(all.tacho.statistics.average, 0);
    }
    // The next sample of the new drive is the lowest altitude so far.
    eval("GPGGA,120100,4807.038,N,01131.000,E,1,08,0.9,300.0,M,46.9,M,,");
    eval("GPVTG,054.7,T,034.4,M,027.0,N,050.0,K");
    EXPECT_EQ(all.hoehe.lowestAltitude, 300);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, FreshStart,
    ::testing::Values(FreshStartCase{"Reconnect",
                                     [](GPSWindow& w) {
                                         w.connectCommand(); // disconnect
                                         w.connectCommand(); // connect
                                     },
                                     true},
                      FreshStartCase{"NewSearch", [](GPSWindow&) { ortavis::gps::NMEA_INIT(); },
                                     false}),
    [](const auto& info) { return std::string(info.param.name); });

// The data folder and what the program writes into it are the user's alone, and a write that
// was killed before its rename leaves nothing behind after the next start.
TEST_F(MainWindow, DataFolderIsPrivateAndStaleTemporaryFilesGo) {
    const std::string appDir = dir.file("fresh");
    ::setenv("ORTAVIS_APPDIR", appDir.c_str(), 1);
    std::filesystem::create_directories(appDir);
    ::chmod(appDir.c_str(), 0755);
    std::filesystem::copy_file(dir.file("Ortavis.ini"), appDir + "/Ortavis.ini");
    std::filesystem::create_directories(appDir + "/Data/Language");
    std::filesystem::copy_file(dir.file("Data/Language/Standard.lng"),
                               appDir + "/Data/Language/Standard.lng");
    auto leave = [](const std::string& path, int ageSeconds) {
        std::ofstream(path) << "half a write";
        timeval times[2];
        ::gettimeofday(&times[0], nullptr);
        times[0].tv_sec -= ageSeconds;
        times[1] = times[0];
        ::utimes(path.c_str(), times);
    };
    const std::string staleIni = appDir + "/.Ortavis.ini.tmpAb3xYz";
    const std::string staleTrack = appDir + "/Log/.Track.gpx.tmp0a1B2c";
    const std::string freshIni = appDir + "/.Ortavis.ini.tmpQwErTy"; // another instance writes
    const std::string staleRegistry = dir.file(".registry.ini.tmpZZ9zz9");
    std::filesystem::create_directories(appDir + "/Log");
    leave(staleIni, 3600);
    leave(staleTrack, 86400);
    leave(freshIni, 5);
    leave(staleRegistry, 3600);
    leave(dir.file(".other.tmpZZ9zz9"), 3600); // not ours: beside the registry, of another file

    auto w = startWindow();
    ASSERT_TRUE(started);

    auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(appDir), 0700);
    EXPECT_EQ(mode(appDir + "/Log/Tracking/Tracks.res"), 0600);
    EXPECT_EQ(mode(dir.file("registry.ini")), 0600);
    EXPECT_FALSE(std::filesystem::exists(staleIni));
    EXPECT_FALSE(std::filesystem::exists(staleTrack));
    EXPECT_FALSE(std::filesystem::exists(staleRegistry));
    EXPECT_TRUE(std::filesystem::exists(freshIni));
    EXPECT_TRUE(std::filesystem::exists(dir.file(".other.tmpZZ9zz9")));
}

// The message window's map button: with an entry selected the map window shows that entry's
// point with its text; without one it opens the map window as it is.
TEST_F(MainWindow, MessageWindowsMapButtonShowsTheSelectedEntryOnTheMap) {
    auto w = startWindow();
    ASSERT_TRUE(started);
    ortavis::poi::poiState().rows.resize(1);
    ortavis::poi::poiState().rows[0].TableName = "Traffic";
    ortavis::poi::poiState().rows[0].DisplayName = "Verkehr";
    ortavis::poi::poiState().rows[0].Active = "1";
    ortavis::poi::Meldungen& list = ortavis::poi::meldungen();
    list.clear();
    ortavis::poi::Meldung& m = list[list.append()];
    m.Code = 101;
    m.TableName = "16 Zollstrasse";
    m.SpokenName = "Unfall";
    m.DisplayText = "16 Zollstrasse Schaan -> Buchs\r\nKreuzung Schaan: Unfall";
    m.Latitude = 47.166;
    m.Longitude = 9.5093;
    w->showMessageWindow();
    ortavis::tmc::TMCInfo* messages = w->messageWindow();
    ASSERT_NE(messages, nullptr);
    QTreeWidget* tree = messages->messageTree();
    ASSERT_GE(tree->topLevelItemCount(), 1);
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    messages->findChild<QPushButton*>("BShowKarte")->click();
    ortavis::map::ui::Zielfenster* map = w->findChild<ortavis::map::ui::Zielfenster*>();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->isVisible());
    ASSERT_TRUE(map->infoPoint().has_value());
    EXPECT_EQ(map->infoPoint()->lonDeg, 9.5093);
    EXPECT_EQ(map->infoPoint()->text, "16 Zollstrasse Schaan -> Buchs\xB5Kreuzung Schaan: Unfall");
    list.clear();
}
