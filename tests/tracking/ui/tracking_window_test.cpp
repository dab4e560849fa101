/*
 * Tests the main GPSWindow with live tracking on and an AppDir, registry file, XDG config and
 * instance name redirected per process. SetUp writes a small language file and an ini that points
 * all 30 COM ports at a missing path, sets gpsd to port 1, names the local HTTPS test server with
 * its CA file as the tracking server, and sets user demo with AutoStart. Each test starts the
 * window with scripted prompts and ends with exitCommand(false). The tests check AutoStart, that a
 * password in the ini is refused, that positions feed the statistics saved at exit, the map
 * window's Extras menu, and that the password appears only in the request and the secrets file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include "base/app_state.h"
#include "base/atomic_file.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/ui/gps_window.h"
#include "dialogs/ui/feinst.h"
#include "gps/after_sentence.h"
#include "gps/gps_state.h"
#include "gps/gps_test_state.h"
#include "gps/nmea_parser.h"
#include "map/ui/zielfenster.h"
#include "platform/registry.h"
#include "platform/secret_store.h"
#include "support/process_records.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_servers.h"
#include "tracking/live_tracking.h"
#include "tracking/trip_statistics.h"
#include "tracking/ui/statistik.h"

using namespace ortavis;
using test::ScopedEnv;
using test::TempDir;

namespace {

namespace fs = std::filesystem;

// The password mixes '&', a space, '#' and a non-ASCII character, so each encoding on the way to a
// query, a file or a notice writes it differently.
const std::string kPassword = "p&ss w\xC3\xB6rt#1";

// Every form a password could take on its way into a file or a notice.
std::vector<std::string> passwordForms() {
    // Each form is searched for in the notice text and in every file after the upload; finding any
    // one of them fails the test.
    return {kPassword, "p%26ss%20w%C3%B6rt%231", "p&ss w\xF6rt#1", "p%26ss+w%C3%B6rt%231",
            "cCUcbxG4c5ApkLPb" /* base64, the secrets file's own */};
}

class TrackingWindow : public ::testing::Test {
protected:
    // The server check comes first, and the app state is reset so nothing from an earlier test
    // carries over.
    void SetUp() override {
        ASSERT_TRUE(server.running());
        core::app() = core::AppState{};
        dir.write("Data/Language/Standard.lng", "[General]\r\nVersion=2.45\r\n"
                                                "[Messages]\r\n47=Tracking...\r\n"
                                                "48=Tracking OK\r\n49=Tracking failed\r\n");
        std::string ini = "[Ports]\r\n";
        // With every port pointing at a missing path and gpsd on port 1, the window can reach no
        // real GPS source.
        for (int com = 1; com <= 30; ++com)
            ini += "COM" + std::to_string(com) + "=" + dir.file("no-such-port") + "\r\n";
        ini += "[gpsd]\r\nHost=127.0.0.1\r\nPort=1\r\n[Tracking]\r\nServer=" + server.baseUrl() +
               "\r\nCAFile=" + server.caFile() + "\r\nUser=demo\r\nAutoStart=1\r\n";
        dir.write("Ortavis.ini", ini);
    }
    // Prompts are unhooked before the fixture's script member is destroyed, so no dangling pointer
    // is left behind.
    void TearDown() override {
        core::setPrompts(nullptr);
        core::app() = core::AppState{};
    }

    test::ProcessRecords saved;
    TempDir dir;
    TempDir config;
    // These members follow dir and config, so the paths they export already exist when they are
    // constructed.
    ScopedEnv appDir{"ORTAVIS_APPDIR", dir.path().c_str()};
    ScopedEnv registry{"ORTAVIS_REGISTRY", dir.file("registry.ini").c_str()};
    ScopedEnv xdgConfig{"XDG_CONFIG_HOME", config.path().c_str()};
    ScopedEnv instance{"ORTAVIS_INSTANCE",
                       ("ortavis-tracking-test-" + std::to_string(::getpid())).c_str()};
    core::ScriptedPrompts script;
    test::LocalHttpServer server{true};
};

TEST_F(TrackingWindow, AutoStartSwitchesTrackingOnWithTheUserOfTheIni) {
    core::setPrompts(&script);
    core::GPSWindow w({"ortavis"});
    ASSERT_TRUE(w.start());
    EXPECT_TRUE(core::app().trackingActive);
    EXPECT_TRUE(w.menuAction("MExtra 2")->isChecked());
    EXPECT_EQ(core::settings().wert(ortavis::werte::kTrackingUser), "demo");
    // The check mark stays: tracking runs until the program ends.
    w.menuAction("MExtra 2")->setChecked(false);
    EXPECT_TRUE(w.menuAction("MExtra 2")->isChecked());
    EXPECT_TRUE(core::app().trackingActive);
    w.exitCommand(false);
}

TEST_F(TrackingWindow, APasswordInTheIniIsNotTakenAndTheNoticeSaysWhy) {
    dir.write("Ortavis.ini", dir.read("Ortavis.ini") + "UploadPassword=geheim\r\n");
    core::setPrompts(&script);
    core::GPSWindow w({"ortavis"});
    ASSERT_TRUE(w.start());
    EXPECT_TRUE(w.liveTracking()->setup().uploadPassword.empty());
    EXPECT_NE(core::app().infoText.find("Password in Ortavis.ini ignored"), std::string::npos);
    w.exitCommand(false);
}

TEST_F(TrackingWindow, PositionsFeedTheStatisticsKeptAtExitAndTheMenuShowsThem) {
    core::setPrompts(&script);
    core::GPSWindow w({"ortavis"});
    ASSERT_TRUE(w.start());
    ASSERT_NE(w.tripStatistics(), nullptr);
    // A GGA fix of quality 1 counts as one step in the statistics, field 35.
    gps::evaluateSentence(gps::gpsState(),
                          "$GPGGA,120000.00,4708.472,N,00931.278,E,1,08,0.9,455.0,M,47.0,M,,");
    EXPECT_DOUBLE_EQ(w.tripStatistics()->werte()[35], 1);
    w.menuAction("MExtra 5")->trigger();
    auto* statistik = w.findChild<tracking::Statistik*>();
    ASSERT_NE(statistik, nullptr);
    EXPECT_TRUE(statistik->isVisible());
    w.exitCommand(false);
    // Field 35 reaches Current.ini only through the save at exit.
    EXPECT_NE(dir.read("Log/Statistic/Current.ini").find("35=1"), std::string::npos);
}

// The reduced menu bar hides Extras; the map window's own Extras menu reaches tracking and the
// statistics window.
TEST_F(TrackingWindow, MapWindowOpensFromItsMenuEntryAndItsExtrasReachTrackingAndStatistics) {
    core::setPrompts(&script);
    core::GPSWindow w({"ortavis"});
    ASSERT_TRUE(w.start());
    w.menuAction("MKarte 2")->trigger();
    auto* karte = w.findChild<map::ui::Zielfenster*>();
    ASSERT_NE(karte, nullptr);
    EXPECT_TRUE(karte->isVisible());
    // The second trigger must reuse the open map window and not make another.
    w.menuAction("MKarte 2")->trigger(); // a second time brings the same window to the front
    EXPECT_EQ(w.findChildren<map::ui::Zielfenster*>().size(), 1);
    const QList<QAction*> extras = karte->extrasMenu()->actions();
    ASSERT_EQ(extras.size(), 2);
    EXPECT_EQ(extras[0]->text(), "Tracking aktiv");
    EXPECT_TRUE(extras[0]->isChecked()); // AutoStart switched it on
    EXPECT_TRUE(extras[0]->isEnabled() && extras[1]->isEnabled());
    extras[1]->trigger();
    auto* statistik = w.findChild<tracking::Statistik*>();
    ASSERT_NE(statistik, nullptr);
    EXPECT_TRUE(statistik->isVisible());
    // Its picture menu opens the settings dialog.
    auto* pictureMenu = karte->findChild<QMenu*>("MenuPicture");
    ASSERT_NE(pictureMenu, nullptr);
    auto* settingsEntry = karte->findChild<QAction*>("Einstellungen");
    ASSERT_NE(settingsEntry, nullptr);
    EXPECT_TRUE(pictureMenu->actions().contains(settingsEntry));
    EXPECT_EQ(settingsEntry->text(), "Einstellungen...");
    settingsEntry->trigger();
    EXPECT_NE(w.findChild<dialogs::FEinst*>(), nullptr);
    w.exitCommand(false);
}

// With the debug log on and a server that repeats what it got, the password still appears
// nowhere but in the request and the 0600 secrets file.
TEST_F(TrackingWindow, PasswordReachesTheServerExactlyAndNoFileOrNotice) {
    // In the test environment there is no secret service, so the secret goes to the file, whose
    // mode must be 0600.
    const platform::SecretWrite stored = platform::writeSecret("tracking", kPassword);
    ASSERT_TRUE(stored.ok);
    EXPECT_TRUE(stored.toFile);
    struct stat st {};
    ASSERT_EQ(::stat(platform::secretsFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    core::setPrompts(&script);
    // "/debug" turns on DebugLog.Txt, which is then searched for the password too.
    core::GPSWindow w({"ortavis", "/debug"});
    ASSERT_TRUE(w.start());
    core::settings().setCheck(ortavis::check::kRawData, false); // no 1.5 s pause after each notice
    auto& g = gps::gpsState();
    // A valid fix with a position gives GPS_Tracking a point to upload.
    g.FixQuality = 1;
    g.Latitude = 47.1412;
    g.Longitude = 9.5213;
    server.answer("echo");
    w.liveTracking()->GPS_Tracking(false, false);
    // Events are processed while polling, so the upload can finish; the loop gives up after about
    // 20000 waits of 1 ms.
    for (int i = 0; i < 20000 && w.liveTracking()->busy(); ++i) {
        QCoreApplication::processEvents();
        ::usleep(1000);
    }
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The server must receive the exact password, while the notice shows it masked.
    EXPECT_EQ(seen[0].query.at("PWD"), kPassword);
    EXPECT_NE(core::app().infoText.find("PWD=***"), std::string::npos) << core::app().infoText;
    w.exitCommand(false);

    const std::string debugLog = dir.read("DebugLog.Txt");
    EXPECT_NE(debugLog.find("No secret service"), std::string::npos);
    // The file list is the registry file plus every regular file under the app folder, the debug
    // log included.
    std::vector<std::string> files = {platform::registryFilePath()};
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file()) files.push_back(e.path());
    for (const std::string& form : passwordForms()) {
        EXPECT_EQ(core::app().infoText.find(form), std::string::npos) << form;
        for (const std::string& file : files) {
            // A file that was never written cannot hold the password, so it is skipped.
            if (!fs::exists(file)) continue;
            std::string bytes;
            core::readWholeFile(file, bytes);
            EXPECT_EQ(bytes.find(form), std::string::npos) << form << " in " << file;
        }
    }
}

} // namespace
