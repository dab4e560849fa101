#include <gtest/gtest.h>

#include <filesystem>

#include <QImage>

#include "base/app_state.h"
#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/prompts.h"
#include "core/settings_store.h"
#include "core/ui/gps_window.h"
#include "dialogs/settings_dialog_model.h"
#include "ortavis_paths.h"
#include "platform/registry.h"
#include "support/case_names.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/shipped_data.h"
#include "support/temp_dir.h"

using namespace ortavis::core;
using ortavis::dialogs::SettingsDialogModel;
using ortavis::test::ScopedEnv;
using ortavis::test::TempDir;
namespace fs = std::filesystem;

namespace {

using ortavis::test::shippedData;

constexpr std::uint32_t kMagenta = 0xFF00FF; // blue-green-red: no skin uses it
// The day skin's needle (Farben 5 = 210): pure red at 210.
const QColor kDayNeedle(210, 0, 0);
const QColor kStoredNeedle(255, 0, 255);

int pixelsOf(const QImage& image, const QColor& colour) {
    int n = 0;
    const QRgb wanted = colour.rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF)) ++n;
    return n;
}

// A data folder, registry file and secrets of the test's own; the program's ports lead nowhere,
// so neither this process nor the child probes the machine's receivers.
class RealRestart : public ::testing::Test {
protected:
    TempDir dir;
    std::string appDir = dir.file("app");
    ScopedEnv appEnv{"ORTAVIS_APPDIR", appDir.c_str()};
    ScopedEnv registry{"ORTAVIS_REGISTRY", dir.file("registry.ini").c_str()};
    ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config").c_str()};
    ScopedEnv instance{"ORTAVIS_INSTANCE",
                       ("ortavis-restart-" + std::to_string(::getpid())).c_str()};
    ScriptedPrompts script;
    AppState savedApp = app();
    LanguageTable savedLanguage = language();

    void SetUp() override {
        std::string ini = "[Ports]\r\n";
        for (int com = 1; com <= 30; ++com)
            ini += "COM" + std::to_string(com) + "=" + dir.file("no-such-port") + "\r\n";
        ini += "[gpsd]\r\nHost=127.0.0.1\r\nPort=1\r\n";
        dir.write("app/Ortavis.ini", ini + shippedData("Ortavis.ini"));
        dir.write("app/Data/Language/Standard.lng", shippedData("Data/Language/Standard.lng"));
        app().appDir = appDir;
        app().programName = "Ortavis";
        app().startupRunning = false;
        setPrompts(&script);
        OpenLanguage(standardLanguageFile(), language(), menuModel());
    }
    void TearDown() override {
        setPrompts(nullptr);
        app() = savedApp;
        language() = savedLanguage;
        settings() = SettingsTables{};
    }

    // The dialog of this run, opened on the tables of the given skin, saves one change.
    void saveInDialog(const char* skin, const std::function<void(SettingsDialogModel&)>& change) {
        loadSettingsDefaults(settings());
        if (skin) applySkinTables(IniFile(shippedData(std::string("Design/") + skin)), settings());
        forceStartSettings(settings()); // as the running program has them
        SettingsDialogModel model;
        IniFile lng(shippedData("Data/Language/Standard.lng"));
        model.load(settings(), language(), &lng, readWertLimits());
        change(model);
        ASSERT_FALSE(model.check(language()).has_value());
        ASSERT_TRUE(saveSettingsDialog(model.values()));
    }

    // Starts the program in a process of its own and returns the picture of its main window.
    QImage childScreenshot() {
        const std::string shot = dir.file("shot.png");
        std::error_code ec;
        fs::remove(shot, ec);
        ortavis::test::ChildProcess child({ORTAVIS_PROGRAM, "/New", "--screenshot", shot},
                                          {"QT_QPA_PLATFORM=offscreen"});
        EXPECT_TRUE(ortavis::test::waitFor([&] { return !child.running(); }, 60000));
        QImage image(QString::fromStdString(shot));
        EXPECT_FALSE(image.isNull());
        return image;
    }
};

struct RestartCase {
    const char* name;
    const char* skinWhileSaving; // the skin whose tables the dialog showed
    bool storeNeedle;            // Farben 5 = magenta
    bool hideSpeedometer;        // Check 60 off
    bool storeTouch;             // Check 201 on
};

class RestartWith : public RealRestart, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartWith, TheNextStartShowsWhatTheUserStored) {
    const RestartCase& c = GetParam();
    saveInDialog(c.skinWhileSaving, [&](SettingsDialogModel& m) {
        if (c.storeNeedle) m.setFarbe(5, kMagenta);
        if (c.hideSpeedometer) m.setCheck(60, false);
        if (c.storeTouch) m.setCheck(201, true);
    });
    const QImage shot = childScreenshot();
    const bool speedometer = !c.hideSpeedometer;
    EXPECT_EQ(pixelsOf(shot, kStoredNeedle) > 20, speedometer && c.storeNeedle);
    // A night skin's colours shown in the dialog are not stored: the day skin's needle returns.
    EXPECT_EQ(pixelsOf(shot, kDayNeedle) > 20, speedometer && !c.storeNeedle);

    // A second start, in this process: the stored touch operation is not forced off.
    settings() = SettingsTables{};
    {
        GPSWindow window({"ortavis", "/New"});
        ASSERT_TRUE(window.start());
        EXPECT_EQ(settings().checkOn(201), c.storeTouch);
        EXPECT_EQ(settings().checkOn(60), speedometer);
        EXPECT_TRUE(settings().checkOn(249));
        EXPECT_FALSE(settings().checkOn(150));
        window.exitCommand(false);
    }

    // "/reset" removes them: the defaults are back.
    {
        GPSWindow window({"ortavis", "/New", "/reset"});
        EXPECT_FALSE(window.start());
    }
    for (const char* table : {"Werte", "Farben", "Check", "Options"})
        EXPECT_TRUE(ortavis::platform::RegistryListValues(
                        ortavis::platform::RegistryRoot::HKEY_CURRENT_USER,
                        ortavis::platform::programKey(table))
                        .empty())
            << table;
    EXPECT_GT(pixelsOf(childScreenshot(), kDayNeedle), 20);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RestartWith,
    ::testing::Values(RestartCase{"DaySkinNeedleColour", "Ortavis.vmd", true, false, false},
                      RestartCase{"DaySkinSpeedometerHidden", "Ortavis.vmd", true, true, false},
                      RestartCase{"NightSkinTouchOnly", "Ortavis_Nacht.vmd", false, false, true},
                      RestartCase{"DefaultsTouchAndNeedle", nullptr, true, false, true}),
    ortavis::test::NameMember{});

} // namespace
