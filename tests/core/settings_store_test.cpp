/*
 * Tests the settings store. It covers the four default tables (Werte texts, Farben colours, Check
 * flags, Options choices), INILaden and DesignLaden loading skins with a version-dependent index
 * limit and refusing malformed values, RegEinlesen restoring the window, controls and link
 * settings from the registry file and Ortavis.ini, and EinstUmsetzen pushing settings into hooks,
 * GPS state and the registry. Most tests use the SettingsStore fixture, so each test reads and
 * writes only its own temp AppDir and registry file. Results are observed through FakeWindow,
 * lambdas placed in settingsHooks(), the ScriptedPrompts answers and the debug log, whose
 * checkpoint lines are often searched in order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "base/app_state.h"
#include "base/atomic_file.h"
#include "core/language.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/settings_store.h"
#include "core/settings_store_fixture.h"
#include "core/window_services.h"
#include "gps/coordinate_link.h"
#include "gps/dashboard_labels.h"
#include "gps/gps_state.h"
#include "gps/receive_state.h"
#include "gps/settings_link.h"
#include "ortavis_paths.h"
#include "platform/registry.h"
#include "platform/secret_store.h"
#include "support/case_names.h"
#include "support/process_records.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace ortavis::core;
using ortavis::platform::programKey;
using ortavis::platform::RegistryReadText;
using ortavis::platform::RegistryRoot;
using ortavis::platform::RegistryWriteText;
using ortavis::test::ScopedEnv;
using ortavis::test::TempDir;
namespace gps = ortavis::gps;
using ortavis::test::SettingsStore;
// Shorthand for the current-user root; in these tests the registry is the file named by
// ORTAVIS_REGISTRY, which the fixture places in its temp folder.
constexpr auto HKCU = RegistryRoot::HKEY_CURRENT_USER;

namespace {

// Resolves a name under TEST_DATA_DIR, the folder of sample files such as skin_v26.vmd and
// skin_v27.vmd.
std::string fixture(const std::string& name) {
    return std::string(TEST_DATA_DIR) + "/" + name;
}

// ---- defaults -------------------------------------------------------------------------------

TEST(SettingsDefaults, TablesHoldEveryListedEntryAndTheirHighestIndexes) {
    // The default lists hold only their listed entries (73, 14, 112 and 43). A loaded table is
    // sized to its highest index plus one: 261 Werte entries means index 260 is the top, which is
    // the /260 shown by the A2 checkpoint further down.
    EXPECT_EQ(werteDefaults().size(), 73u);
    EXPECT_EQ(farbenDefaults().size(), 14u);
    EXPECT_EQ(checkDefaults().size(), 112u);
    EXPECT_EQ(optionsDefaults().size(), 43u);
    SettingsTables t;
    loadSettingsDefaults(t);
    EXPECT_EQ(t.werte.size(), 261u);
    EXPECT_EQ(t.farben.size(), 152u);
    EXPECT_EQ(t.check.size(), 258u);
    EXPECT_EQ(t.options.size(), 232u);
}

struct DefaultCase {
    char table; // W Werte, F Farben, C Check, O Options
    int index;
    std::string expected; // text, or "on"/"off"
};
void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.table << c.index;
}

class SettingsDefault : public ::testing::TestWithParam<DefaultCase> {};
TEST_P(SettingsDefault, HasTheListedDefault) {
    SettingsTables t;
    loadSettingsDefaults(t);
    const DefaultCase& c = GetParam();
    // Only the letters W, F, C and O run a comparison; a case with any other letter would pass
    // without checking anything, so every case must use one of the four.
    switch (c.table) {
    case 'W':
        EXPECT_EQ(t.wert(c.index), c.expected);
        break;
    case 'F':
        EXPECT_EQ(t.farbeText(c.index), c.expected);
        break;
    case 'C':
        // Check flags and Options are booleans, so they are turned into "on"/"off" to compare with
        // the expected text.
        EXPECT_EQ(t.checkOn(c.index) ? "on" : "off", c.expected);
        break;
    case 'O':
        EXPECT_EQ(t.option(c.index) ? "on" : "off", c.expected);
        break;
    }
}
// Some entries default to an empty text, such as Werte 36 and 259 and Farben 2; the cases check
// the empty string just as strictly as the numbers.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsDefault,
    ::testing::Values(
        DefaultCase{'W', 0, "2"}, DefaultCase{'W', 11, "720"}, DefaultCase{'W', 14, "135"},
        DefaultCase{'W', 29, "Dummy"}, DefaultCase{'W', 30, "255"}, DefaultCase{'W', 36, ""},
        DefaultCase{'W', 103, "160"}, DefaultCase{'W', 106, "10"}, DefaultCase{'W', 157, "5"},
        DefaultCase{'W', 200, "000000"}, DefaultCase{'W', 211, "4800,n,8,1"},
        DefaultCase{'W', 214, "X"}, DefaultCase{'W', 215, "X"}, DefaultCase{'W', 236, "220"},
        DefaultCase{'W', 239, "{F2}"}, DefaultCase{'W', 242, "210"}, DefaultCase{'W', 245, "87,5"},
        DefaultCase{'W', 249, "1"}, DefaultCase{'W', 258, "300"}, DefaultCase{'W', 259, ""},
        DefaultCase{'W', 260, "30"}, DefaultCase{'F', 0, "32768"}, DefaultCase{'F', 2, ""},
        DefaultCase{'F', 12, "255"}, DefaultCase{'F', 13, "16711680"},
        DefaultCase{'F', 20, "1361940"}, DefaultCase{'F', 150, "0"}, DefaultCase{'F', 151, "65535"},
        DefaultCase{'C', 0, "on"}, DefaultCase{'C', 4, "off"}, DefaultCase{'C', 39, "on"},
        DefaultCase{'C', 49, "off"}, DefaultCase{'C', 63, "on"}, DefaultCase{'C', 107, "off"},
        DefaultCase{'C', 150, "on"}, DefaultCase{'C', 206, "off"}, DefaultCase{'C', 214, "on"},
        DefaultCase{'C', 218, "on"}, DefaultCase{'C', 237, "off"}, DefaultCase{'C', 249, "off"},
        DefaultCase{'C', 254, "on"}, DefaultCase{'C', 257, "off"}, DefaultCase{'O', 0, "on"},
        DefaultCase{'O', 10, "on"}, DefaultCase{'O', 17, "on"}, DefaultCase{'O', 18, "off"},
        DefaultCase{'O', 25, "on"}, DefaultCase{'O', 30, "on"}, DefaultCase{'O', 151, "on"},
        DefaultCase{'O', 202, "on"}, DefaultCase{'O', 203, "on"}, DefaultCase{'O', 207, "off"},
        DefaultCase{'O', 212, "on"}, DefaultCase{'O', 216, "on"}, DefaultCase{'O', 221, "on"},
        DefaultCase{'O', 225, "on"}, DefaultCase{'O', 228, "on"}, DefaultCase{'O', 231, "on"}),
    [](const auto& info) {
        // Gives names such as Werte211 or Options231; any letter other than W, F or C falls
        // through to "Options".
        const char table = info.param.table;
        return std::string(table == 'W'   ? "Werte"
                           : table == 'F' ? "Farben"
                           : table == 'C' ? "Check"
                                          : "Options") +
               std::to_string(info.param.index);
    });

TEST(SettingsDefaults, EveryOptionGroupHasExactlyOneChoice) {
    // Each inner list is one group of options where exactly one should be chosen. A group with
    // none or with two chosen fails, and the message names the group by its first index. Index 207
    // is in no group; its default is checked on its own above.
    const std::vector<std::vector<int>> groups = {{0, 1, 2},
                                                  {10, 11},
                                                  {15, 16, 17, 18},
                                                  {25, 26},
                                                  {30, 31},
                                                  {150, 151, 152},
                                                  {200, 201, 202},
                                                  {203, 204, 205, 206, 208},
                                                  {210, 211, 212, 213},
                                                  {215, 216, 217},
                                                  {220, 221, 222},
                                                  {223, 224, 225},
                                                  {226, 227, 228},
                                                  {229, 230, 231}};
    SettingsTables t;
    loadSettingsDefaults(t);
    for (const auto& g : groups) {
        int selected = 0;
        for (int i : g) selected += t.option(i) ? 1 : 0;
        EXPECT_EQ(selected, 1) << "group of " << g.front();
    }
}

// Mode 0 with an empty path starts again from the defaults. The leftovers set first (Werte 259,
// Check 206, a 9600 port setting and Werte 300 beyond the table) must all be gone, and Werte must
// shrink back to 261 entries. Debug mode is on so the checkpoints reach DebugLog.Txt.
TEST_F(SettingsStore, ModeZeroStartsFromTheDefaultsAndWritesItsCheckpoints) {
    settings().setWert(259, "left over");
    settings().setCheck(206, true);
    settings().setWert(ortavis::werte::kPortSettings, "9600,n,8,1");
    settings().setWert(300, "beyond");
    app().debugMode = true;
    INILaden("", 0);
    EXPECT_EQ(settings().wert(259), "");
    EXPECT_FALSE(settings().checkOn(206));
    EXPECT_EQ(settings().wert(ortavis::werte::kPortSettings), "4800,n,8,1");
    EXPECT_EQ(settings().werte.size(), 261u);
    const std::string log = debugLog();
    // Each A2 checkpoint names the top index of one table: 260 for Werte, 151 for Farben (152
    // entries), 257 for Check (258) and 231 for Options (232). These lines are searched anywhere
    // in the log, not in order.
    for (const char* line :
         {":Err: 0 / Code A1\r\n", ":Err: 0 / Code A2 /260\r\n", ":Err: 0 / Code A2.1 /151\r\n",
          ":Err: 0 / Code A2.2 /257\r\n", ":Err: 0 / Code A2.3 /231\r\n", ":Err: 0 / Code A3 \r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// Outside debug mode the same load must not even create the log file.
TEST_F(SettingsStore, ModeZeroWritesNothingOutsideDebugMode) {
    INILaden("", 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("DebugLog.Txt")));
}

// ---- skins ----------------------------------------------------------------------------------

class SkinTables : public SettingsStore {
protected:
    // Seeds entries 36, 37 and 40 with marker texts so a test can tell an entry the skin emptied
    // (36, 37) from one it left untouched (40).
    void applySkin(const std::string& name) {
        settings().setWert(36, "old36");
        settings().setWert(37, "old37");
        settings().setWert(40, "old40");
        DesignLaden(fixture(name));
    }
};

// A skin without a Version key, or older than 2.7, may set entries up to 199. So Werte 199 takes
// the skin's "last", while kManualPort keeps its default "0". Texts like "true" or "yes" are not
// taken as flag or option values, so those entries keep what they had.
TEST_F(SkinTables, Version26SkinSetsEntriesUpTo199) {
    applySkin("skin_v26.vmd");
    const SettingsTables& t = settings();
    EXPECT_EQ(t.wert(ortavis::werte::kSpeedometerMax), "180");
    EXPECT_EQ(t.wert(ortavis::werte::kWarnPicture), "12");
    EXPECT_EQ(t.wert(199), "last");
    EXPECT_EQ(t.wert(ortavis::werte::kManualPort), "0") << "no skin touches 200 and above";
    EXPECT_EQ(t.wert(ortavis::werte::kSkinPictureFirst), "Tacho.png");
    EXPECT_EQ(t.wert(36), "") << "a skin without its picture key empties it";
    EXPECT_EQ(t.wert(37), "");
    EXPECT_EQ(t.wert(40), "old40") << "other missing keys leave the entry";
    EXPECT_EQ(t.farbeText(ortavis::farben::kAltitudeProfile), "255");
    EXPECT_EQ(t.farbeText(ortavis::farben::kSpeedometerNeedle), "16777215")
        << "a colour that is no number is refused";
    EXPECT_EQ(t.farbeText(ortavis::farben::kSpeedometerHub), "-2147483643")
        << "system colours are negative numbers";
    EXPECT_FALSE(t.checkOn(ortavis::check::kAltitudeProfile));
    EXPECT_TRUE(t.checkOn(ortavis::check::kAltitudeProfileMax)) << "\"true\" leaves the flag";
    EXPECT_TRUE(t.checkOn(ortavis::check::kSpeedometerNeedleOnly));
    EXPECT_FALSE(t.option(ortavis::options::kSatellitesAsDigits));
    EXPECT_TRUE(t.option(ortavis::options::kSatellitesAsBars));
    EXPECT_TRUE(t.option(ortavis::options::kCoordinatesDegMinSec)) << "\"yes\" leaves the option";
    EXPECT_FALSE(t.option(ortavis::options::kGraphicsFast)) << "the graphics mode is the user's";
}

// From version 2.7 the limit is 99, so kWarnPicture keeps its default while lower entries such as
// kSpeedometerMax still take the skin's value.
TEST_F(SkinTables, Version27SkinLeavesEntriesFrom100On) {
    applySkin("skin_v27.vmd");
    const SettingsTables& t = settings();
    EXPECT_EQ(t.wert(ortavis::werte::kSpeedometerMax), "180");
    EXPECT_EQ(t.wert(ortavis::werte::kWarnPicture), "8") << "unchanged default";
    EXPECT_TRUE(t.checkOn(ortavis::check::kQuickStartMenu));
    EXPECT_TRUE(t.checkOn(ortavis::check::kSpeedometerNeedleOnly));
    EXPECT_EQ(t.wert(37), "") << "NULL reads as missing, so the picture entry is emptied";
    EXPECT_EQ(t.wert(36), "");
    EXPECT_EQ(t.wert(40), "old40");
}

// version is the text written after "Version=", or nullptr to write no Version line at all.
struct LimitCase {
    const char* version;
    int limit;
};
class SkinLimit : public ::testing::TestWithParam<LimitCase> {};
TEST_P(SkinLimit, FollowsTheSkinVersion) {
    // Builds the skin in memory with only a [Programm] section and the optional Version line, so
    // skinIndexLimit sees nothing else.
    IniFile skin(std::string("[Programm]\r\n") +
                 (GetParam().version ? std::string("Version=") + GetParam().version + "\r\n" : ""));
    EXPECT_EQ(skinIndexLimit(skin), GetParam().limit);
}
// 2.7 and later give 99 with either decimal sign, since "2,7" counts like "2.7". "2.69" gives 199,
// so the version is compared as a number, not by text prefix. A missing or unreadable version also
// gives 199.
INSTANTIATE_TEST_SUITE_P(Versions, SkinLimit,
                         ::testing::Values(LimitCase{"2.7", 99}, LimitCase{"2,7", 99},
                                           LimitCase{"3.0", 99}, LimitCase{"2.69", 199},
                                           LimitCase{"2.6", 199}, LimitCase{nullptr, 199},
                                           LimitCase{"junk", 199}),
                         [](const auto& info) {
                             // Cases are named by textName of the version text, or NoVersion when
                             // there is no Version line.
                             const char* v = info.param.version;
                             return v ? "Version_" + ortavis::test::textName(v)
                                      : std::string("NoVersion");
                         });

// A skin that cannot be read at all must leave Werte and Check exactly as the defaults. The damage
// line is expected even though the fixture leaves debug mode off.
TEST_F(SkinTables, BinaryJunkSkinKeepsTheDefaultsAndIsLogged) {
    std::string junk;
    // 64 KiB of bytes, each the top byte of i times a fixed constant, so the junk is the same on
    // every run.
    for (int i = 0; i < 65536; ++i) junk += static_cast<char>((i * 2654435761u) >> 24);
    dir.write("junk.vmd", junk);
    DesignLaden(dir.file("junk.vmd"));
    SettingsTables defaults;
    loadSettingsDefaults(defaults);
    EXPECT_EQ(settings().werte, defaults.werte);
    EXPECT_EQ(settings().check, defaults.check);
    EXPECT_NE(debugLog().find("Settings file damaged -> " + dir.file("junk.vmd")),
              std::string::npos);
}

// A line of 3 MB, as long as the size limit of settings files lets a line be.
TEST_F(SkinTables, TruncatedAndHugeLinesDoNoHarm) {
    // 3 << 20 is 3,145,728 sevens on key 11, and the file ends in the middle of a section header.
    // Key 10, before the long line, still applies as 190. Key 11 is cut to kIniValueMax
    // characters, and the damage is logged.
    dir.write("cut.vmd", "[Programm]\r\nVersion=2.6\r\n[Werte]\r\n10=190\r\n11=" +
                             std::string(3 << 20, '7') + "\r\n[Che");
    DesignLaden(dir.file("cut.vmd"));
    EXPECT_EQ(settings().wert(ortavis::werte::kSpeedometerMax), "190");
    EXPECT_EQ(settings().wert(ortavis::werte::kNeedleLength).size(), kIniValueMax);
    EXPECT_NE(debugLog().find("Settings file damaged"), std::string::npos);
}

// "maybe" is no flag and "blue" is no colour number, so Check 0 stays on and Farben 1 stays at
// 16777215. In debug mode each refusal is logged with its table, index and text.
TEST_F(SkinTables, WrongTypesAreRefusedWithACheckpointInDebugMode) {
    app().debugMode = true;
    dir.write("types.vmd", "[Check]\r\n0=maybe\r\n[Farben]\r\n1=blue\r\n");
    DesignLaden(dir.file("types.vmd"));
    EXPECT_TRUE(settings().checkOn(ortavis::check::kAltitudeProfile));
    EXPECT_EQ(settings().farbeText(ortavis::farben::kSpeedProfile), "16777215");
    EXPECT_NE(debugLog().find(" / Settings value refused -> Check 0 = maybe"), std::string::npos);
    EXPECT_NE(debugLog().find(" / Settings value refused -> Farben 1 = blue"), std::string::npos);
}

// A file that does not exist is not reported as damaged and changes nothing: Werte 36 keeps its
// empty default and kSpeedometerMax stays at 200.
TEST_F(SkinTables, MissingSkinChangesNothing) {
    DesignLaden(dir.file("none.vmd"));
    EXPECT_EQ(settings().wert(36), "");
    EXPECT_EQ(settings().wert(ortavis::werte::kSpeedometerMax), "200");
}

// Mode 3 with a skin path applies the whole skin. The skin folder's Touchmenu.ini replaces the one
// in AppDir, the replaced text moves to Touchmenu.old (the earlier Touchmenu.old is overwritten),
// and the skin's Menu pictures are copied to Data/Menu.
TEST_F(SettingsStore, ApplyingASkinTakesItsMenusPicturesAndTitle) {
    std::filesystem::create_directories(dir.file("Design/Night/Menu"));
    dir.write("Design/Night.vmd", "[Programm]\r\nVersion=2.7\r\n");
    dir.write("Design/Night/Touchmenu.ini", "[Touch]\r\nnew=1\r\n");
    dir.write("Design/Night/Menu/a.png", "png");
    dir.write("Touchmenu.ini", "[Touch]\r\nold=1\r\n");
    dir.write("Touchmenu.old", "older");
    settings().setWert(ortavis::werte::kLogFileName, "drive.nmea");
    // Each hook appends its name, so the comparison below fixes both which hooks run and their
    // order: unload, scale, pictures, surface.
    std::vector<std::string> calls;
    SettingsHooks& h = settingsHooks();
    h.unloadTouchMenu = [&] { calls.push_back("unload"); };
    h.applySpeedometerScale = [&] { calls.push_back("scale"); };
    // The returned names stand for missing pictures; they are listed in the single prompt checked
    // below.
    h.loadSkinPictures = [&](const std::string& f) {
        calls.push_back("pictures " + f);
        return std::vector<std::string>{"Tacho.png"};
    };
    h.initDrawingSurface = [&] { calls.push_back("surface"); };
    // Messages 100 to 102 become the prompt title, the line before the missing names and the
    // closing line, all joined by CRLF.
    language().setCell(LanguageTable::Messages, 100, "Skin");
    language().setCell(LanguageTable::Messages, 101, "Fehlende Bilder:");
    language().setCell(LanguageTable::Messages, 102, "Ende");

    app().debugMode = true;
    INILaden(dir.file("Design/Night.vmd"), 3);

    EXPECT_EQ(dir.read("Touchmenu.ini"), "[Touch]\r\nnew=1\r\n");
    EXPECT_EQ(dir.read("Touchmenu.old"), "[Touch]\r\nold=1\r\n");
    EXPECT_EQ(dir.read("Data/Menu/a.png"), "png");
    EXPECT_EQ(calls,
              (std::vector<std::string>{"unload", "scale",
                                        "pictures " + dir.file("Design/Night.vmd"), "surface"}));
    // The caption is built from the program name and the kLogFileName entry set above.
    EXPECT_EQ(window().caption(), "Ortavis - Log: drive.nmea");
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "Fehlende Bilder:\r\nTacho.png\r\nEnde");
    EXPECT_EQ(answers.shown()[0].title, "Skin");
    const std::string log = debugLog();
    // at carries over from one find to the next, so each checkpoint must come after the one before
    // it. The last line shows the apply step ending with an empty error text.
    std::size_t at = 0;
    for (const char* line : {" / Code A1.1", " / Code A10", " / Code A11", " / Code A12",
                             "Einstellungen gesetzt (Error:)"}) {
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line;
    }
    // The window caption is process-wide, so it is emptied again for later tests.
    window().setCaption("");
}

// DesignLaden only loads the skin, which switches the speech style from 203 to 205. INILaden mode
// 3 then applies it, and afterwards the kReloadSpeech mark must be off again.
TEST_F(SettingsStore, ApplyingASkinWithOtherSpeechStyleReloadsItOnce) {
    dir.write("s.vmd", "[Options]\r\n203=0\r\n205=1\r\n");
    DesignLaden(dir.file("s.vmd"));
    INILaden(dir.file("s.vmd"), 3);
    EXPECT_FALSE(settings().option(ortavis::options::kReloadSpeech))
        << "the reload mark is cleared once done";
}

// ---- registry and program INI ----------------------------------------------------------------

struct KeepCase {
    // name becomes the test name through NameMember; a ScreenRect is given as left, top, width,
    // height.
    const char* name;
    ScreenRect window;
    ScreenRect expected;
};
class KeepOnScreen : public ::testing::TestWithParam<KeepCase> {};
TEST_P(KeepOnScreen, BringsTheWindowBack) {
    // The display is 12000 by 9000 twips. A window showing 400 twips or less on the right, such as
    // left 11600 with width 6000, moves to left 12000 - 6000 = 6000, while one showing 600 (left
    // 11400) stays. A window far to the left also ends at 6000. One below, at top 8600 with height
    // 4000, moves up to 9000 - 4000 = 5000.
    ScreenRect r = keepOnScreen(GetParam().window, 12000, 9000);
    EXPECT_EQ(r.left, GetParam().expected.left);
    EXPECT_EQ(r.top, GetParam().expected.top);
    EXPECT_EQ(r.width, GetParam().window.width);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepOnScreen,
    ::testing::Values(
        KeepCase{"OffToTheRight", {14000, 1000, 6000, 4000}, {6000, 1000, 0, 0}},
        KeepCase{"FourHundredTwipsShowing", {11600, 1000, 6000, 4000}, {6000, 1000, 0, 0}},
        KeepCase{"SixHundredTwipsShowing", {11400, 1000, 6000, 4000}, {11400, 1000, 0, 0}},
        KeepCase{"OffToTheLeft", {-5700, 1000, 6000, 4000}, {6000, 1000, 0, 0}},
        KeepCase{"Below", {1000, 8600, 6000, 4000}, {1000, 5000, 0, 0}},
        KeepCase{"OnTheScreen", {0, 0, 6000, 4000}, {0, 0, 0, 0}}),
    ortavis::test::NameMember());

// Stands in for the main window and records everything RegEinlesen applies. nonClient 570 and
// frame 90 are the current caption height and frame width, which are compared with the stored
// OrgCapHeight and BorderWidth.
class FakeWindow : public AppearanceTarget {
public:
    int nonClient = 570, frame = 90;
    // -1 means setWindowState was never called.
    int state = -1;
    bool shown = false;
    Appearance window;
    // The rectangle the window has before RegEinlesen; tests with nothing stored expect it back
    // unchanged.
    ScreenRect rect{1000, 1000, 9000, 6000};
    std::vector<ControlAppearance> labels;
    std::map<std::string, Appearance> applied;
    std::vector<std::string> tmcApplied;

    int nonClientHeightTwips() const override { return nonClient; }
    int frameWidthTwips() const override { return frame; }
    void setWindowState(int s) override { state = s; }
    void showWindow() override { shown = true; }
    Appearance windowAppearance() const override { return window; }
    ScreenRect windowRect() const override { return rect; }
    void applyWindowAppearance(const Appearance& a) override { window = a; }
    void setWindowRect(const ScreenRect& r) override { rect = r; }
    int displayWidthTwips() const override { return 12000; }
    int displayHeightTwips() const override { return 9000; }
    std::vector<ControlAppearance> controls() const override { return labels; }
    void applyControlAppearance(const std::string& name, const Appearance& a) override {
        applied[name] = a;
    }
    std::vector<ControlAppearance> tmcControls() const override {
        // The third field is the control's tag; TMCHidden carries "X" and must get no appearance.
        return {{"TMCText", ControlKind::Label, "", {}},
                {"TMCHidden", ControlKind::Label, "X", {}},
                {"TMCAnzeige", ControlKind::TreeView, "", {}}};
    }
    void applyTmcAppearance(const std::string& name, const Appearance&) override {
        tmcApplied.push_back(name);
    }
};

// Writes one text value under the Programm key of the test's own registry file.
void writeProgramValue(const char* name, const std::string& text) {
    RegistryWriteText(HKCU, programKey("Programm"), name, text);
}

// The stored values are a 450 caption, a 60 border and an 8000 by 5000 size at 14000,300. The
// frame correction counts on both sides, adding 60 to width and height. The left edge of 14000 is
// off the 12000 display, so it becomes 12000 - 8060 = 3940. "14,25" reads with a comma decimal as
// 14.25, and "True" turns bold on.
TEST_F(SettingsStore, RestoresWindowAndControlsAndWritesItsCheckpoints) {
    writeProgramValue("OrgCapHeight", "450");
    writeProgramValue("BorderWidth", "60");
    writeProgramValue("Version", "1.1.5");
    RegistryWriteText(HKCU, programKey("GPSWindow"), "WinWidth", "8000");
    RegistryWriteText(HKCU, programKey("GPSWindow"), "WinHeight", "5000");
    RegistryWriteText(HKCU, programKey("GPSWindow"), "PosLeft", "14000");
    RegistryWriteText(HKCU, programKey("GPSWindow"), "PosTop", "300");
    RegistryWriteText(HKCU, programKey("GPSWindow"), "BackColor", "255");
    RegistryWriteText(HKCU, programKey("Uhrzeit"), "FontName", "DejaVu Sans");
    RegistryWriteText(HKCU, programKey("Uhrzeit"), "FontSize", "14,25");
    RegistryWriteText(HKCU, programKey("Uhrzeit"), "FontBold", "True");
    RegistryWriteText(HKCU, programKey("Uhrzeit"), "ForeColor", "blue");
    RegistryWriteText(HKCU, programKey("Bild"), "PosTop", "10");
    FakeWindow w;
    // Only Uhrzeit and Bild have stored values. Tacho has none yet is still applied, which shows
    // that every untagged control gets an appearance while the one tagged X keeps its layout.
    w.labels = {{"Uhrzeit", ControlKind::Label, "", {}},
                {"Bild", ControlKind::Picture, "X", {}},
                {"Tacho", ControlKind::Picture, "", {}}};
    w.labels[0].current.foreColor = 65280;
    app().debugMode = true;

    RegEinlesen(&w);

    EXPECT_EQ(w.state, 0);
    EXPECT_EQ(w.window.backColor, 255u);
    // Inner size kept: frame correction 90 - 60 = 30, caption grew by 570 - 450.
    EXPECT_EQ(w.rect.width, 8000 + 60);
    EXPECT_EQ(w.rect.height, 5000 + 120 + 60);
    EXPECT_EQ(w.rect.left, 12000 - 8060) << "moved back onto the display";
    EXPECT_EQ(w.rect.top, 300);
    ASSERT_TRUE(w.applied.count("Uhrzeit"));
    const Appearance& u = w.applied["Uhrzeit"];
    EXPECT_EQ(u.fontName, "DejaVu Sans");
    EXPECT_DOUBLE_EQ(u.fontSize, 14.25);
    EXPECT_TRUE(u.fontBold);
    EXPECT_EQ(u.foreColor, 65280u) << "an unreadable colour keeps the current one";
    EXPECT_FALSE(w.applied.count("Bild")) << "pictures tagged X keep their layout";
    EXPECT_TRUE(w.applied.count("Tacho"));
    // TMCHidden is tagged X and is skipped, so only the other two TMC controls get an appearance.
    EXPECT_EQ(w.tmcApplied, (std::vector<std::string>{"TMCText", "TMCAnzeige"}));
    const std::string log = debugLog();
    std::size_t at = 0;
    // R1 carries the stored version text. The four checkpoints must appear in this order.
    for (const char* line :
         {" / Code R1 /1.1.5\r\n", " / Code R2\r\n", " / Code R3\r\n", " / Code R4\r\n"}) {
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line;
    }
}

// With nothing stored the rectangle stays as it was, and the registry settings fall back to
// version "2.4" and border width 60.
TEST_F(SettingsStore, MissingStoredSizeKeepsTheWindowAsItIs) {
    FakeWindow w;
    w.rect = {1000, 1000, 9000, 6000};
    RegEinlesen(&w);
    EXPECT_EQ(w.rect.width, 9000);
    EXPECT_EQ(w.rect.height, 6000);
    EXPECT_EQ(w.rect.left, 1000) << "no stored position: the window stays where it is";
    EXPECT_EQ(w.rect.top, 1000);
    EXPECT_EQ(registrySettings().version, "2.4");
    EXPECT_EQ(registrySettings().borderWidth, 60);
}

// WindowState 2 is passed on as it is, and the window is shown. The stored BackColor of 255 is not
// applied, so backColor stays at 16777215.
TEST_F(SettingsStore, MaximisedWindowSkipsItsOwnAppearance) {
    writeProgramValue("WindowState", "2");
    RegistryWriteText(HKCU, programKey("GPSWindow"), "BackColor", "255");
    FakeWindow w;
    RegEinlesen(&w);
    EXPECT_EQ(w.state, 2);
    EXPECT_TRUE(w.shown);
    EXPECT_EQ(w.window.backColor, 16777215u);
}

// Each text that is not a number falls back: WindowState to 0, BorderWidth to 60, NavigationID to
// 0. A WinWidth made of control characters leaves the width at 9000. The refusal is logged with
// its key and text.
TEST_F(SettingsStore, WrongTypesInTheRegistryGiveDefaults) {
    writeProgramValue("WindowState", "maximised");
    writeProgramValue("BorderWidth", "wide");
    writeProgramValue("NavigationID", "X");
    RegistryWriteText(HKCU, programKey("GPSWindow"), "WinWidth", "\x01\x02");
    app().debugMode = true;
    FakeWindow w;
    RegEinlesen(&w);
    EXPECT_EQ(w.state, 0);
    EXPECT_EQ(registrySettings().borderWidth, 60);
    EXPECT_EQ(registrySettings().navigationId, 0);
    EXPECT_EQ(w.rect.width, 9000);
    EXPECT_NE(debugLog().find("Settings value refused -> Programm WindowState = maximised"),
              std::string::npos);
}

TEST_F(SettingsStore, BrokenRegistryFileStartsWithDefaults) {
    // 4 KiB of bytes i * 131 + 7, the same on every run, then a valid section whose value has an
    // unclosed quote. The window state stays 0, and the damage line names registry.ini.
    std::string junk(4096, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 131 + 7);
    dir.write("registry.ini", junk + "\n[Software\\Ortavis\\Programm]\nWindowState=\"1");
    FakeWindow w;
    RegEinlesen(&w);
    EXPECT_EQ(w.state, 0);
    EXPECT_NE(debugLog().find("Settings file damaged -> " + dir.file("registry.ini")),
              std::string::npos);
}

// For each program path only its folder is kept, up to and including the last backslash or slash.
// NavigationEXE is kept whole and counts as set. In Ortavis.ini, File's #1 becomes AppDir and its
// backslashes become slashes, while the URL keeps its #1 and #2. Key 2Title fills
// audioPrograms[1], so the numbering starts at 1.
TEST_F(SettingsStore, ReadsNavigationProgramsAndTheProgramIni) {
    writeProgramValue("NavigonPfad", "C:\\Navigon\\Navigon.exe");
    writeProgramValue("MapFactorPfad", "/opt/navigator/navigator");
    writeProgramValue("NavigationEXE", "/usr/bin/navit");
    writeProgramValue("NavigationID", "3");
    dir.write("Ortavis.ini", "[GPS_URL]\r\nInterval=10\r\nValues=2\r\nFile=#1\\sub\\pos.txt\r\n"
                             "URL=http://map.test/?#1,#2\r\n[Audio_Programs]\r\n2Title=Player\r\n"
                             "2KeyPause={F3}\r\n[Night]\r\n1=17:00\r\n2=\r\n3=25:00\r\n"
                             "[Day]\r\n1=9:15\r\n");
    RegEinlesen();
    const RegistrySettings& r = registrySettings();
    EXPECT_EQ(r.navigonFolder, "C:\\Navigon\\");
    EXPECT_EQ(r.mapFactorFolder, "/opt/navigator/");
    EXPECT_EQ(r.navigationExe, "/usr/bin/navit");
    EXPECT_TRUE(r.navigationExeSet());
    EXPECT_EQ(r.navigationId, 3);
    const gps::CoordinateLinkSettings& link = gps::coordinateLinkSettings();
    EXPECT_EQ(link.intervalSeconds, 10);
    EXPECT_EQ(link.values, 2);
    EXPECT_EQ(link.file, dir.path() + "/sub/pos.txt");
    EXPECT_EQ(link.url, "http://map.test/?#1,#2");
    EXPECT_EQ(r.audioPrograms[1].title, "Player");
    EXPECT_EQ(r.audioPrograms[1].keyPause, "{F3}");
    EXPECT_EQ(r.audioPrograms[1].keyPlay, "");
    // Night key 1 is present, so the night and day times come from the INI. An empty value and
    // 25:00 both fall back to 20:00, and the missing Day key 2 gives 8:00.
    EXPECT_TRUE(r.nightDayFromIni);
    EXPECT_EQ(r.nightFrom[0], "17:00");
    EXPECT_EQ(r.nightFrom[1], "20:00") << "empty value";
    EXPECT_EQ(r.nightFrom[2], "20:00") << "no time of day";
    EXPECT_EQ(r.dayFrom[0], "9:15");
    EXPECT_EQ(r.dayFrom[1], "8:00");
}

// A missing file and a file with unreadable values give the same defaults: interval 5, one value,
// AppDir/koordlnk.txt and kDefaultMapUrl. With no Night key 1, the Day 1=7:00 is ignored and
// dayFrom[0] stays 8:00.
TEST_F(SettingsStore, ProgramIniDefaultsWhenMissingOrBroken) {
    for (const std::string& content :
         {std::string(), std::string("[GPS_URL]\r\nInterval=often\r\n"
                                     "Values=\x01\r\n[Day]\r\n1=7:00\r\n")}) {
        // The empty text means no file is written, so the first pass reads with Ortavis.ini
        // absent.
        if (!content.empty()) dir.write("Ortavis.ini", content);
        RegEinlesen();
        const gps::CoordinateLinkSettings& link = gps::coordinateLinkSettings();
        EXPECT_EQ(link.intervalSeconds, 5);
        EXPECT_EQ(link.values, 1);
        EXPECT_EQ(link.file, dir.path() + "/koordlnk.txt");
        EXPECT_EQ(link.url, kDefaultMapUrl);
        EXPECT_FALSE(registrySettings().nightDayFromIni) << "no Night key 1";
        EXPECT_EQ(registrySettings().dayFrom[0], "8:00");
        EXPECT_EQ(registrySettings().navigationExe, "X");
        EXPECT_FALSE(registrySettings().navigationExeSet());
    }
}

// The Ortavis.ini shipped with the sources must read without damage and give the same link
// settings as the built-in defaults. It also carries gpsd host and port and per-entry Min_Werte
// and Max_Werte values; 245 is written "87.5" there, with a dot.
TEST_F(SettingsStore, ShippedProgramIniReadsItsOwnDefaults) {
    std::filesystem::copy_file(std::string(ORTAVIS_SOURCE_DATA_DIR) + "/Ortavis.ini",
                               dir.file("Ortavis.ini"));
    RegEinlesen();
    EXPECT_EQ(gps::coordinateLinkSettings().intervalSeconds, 5);
    EXPECT_EQ(gps::coordinateLinkSettings().url, kDefaultMapUrl);
    EXPECT_EQ(gps::coordinateLinkSettings().file, dir.path() + "/koordlnk.txt");
    EXPECT_FALSE(registrySettings().nightDayFromIni);
    // cachedIniFile gives the parsed file, and damage() reports whether any part of it could not
    // be read.
    auto ini = cachedIniFile(dir.file("Ortavis.ini"));
    ASSERT_TRUE(ini);
    EXPECT_FALSE(ini->damage().any());
    EXPECT_EQ(IniRead(dir.file("Ortavis.ini"), "gpsd", "Host", ""), "127.0.0.1");
    EXPECT_EQ(IniRead(dir.file("Ortavis.ini"), "gpsd", "Port", ""), "2947");
    EXPECT_EQ(IniRead(dir.file("Ortavis.ini"), "Min_Werte", "245", ""), "87.5");
    EXPECT_EQ(IniRead(dir.file("Ortavis.ini"), "Max_Werte", "10", ""), "400");
}

// ---- applying the settings ------------------------------------------------------------------

TEST_F(SettingsStore, FlagsShowAndHideDashboardElements) {
    // The clock and the compass follow their own flags. Anzeige_Hoehe stays visible while the
    // speed profile is still on and hides only once both profile flags are off.
    settings().setCheck(ortavis::check::kClock, false);
    settings().setCheck(ortavis::check::kAltitudeProfile, false);
    settings().setCheck(ortavis::check::kCompass, false);
    EinstUmsetzen();
    auto& labels = gps::dashboardLabels();
    EXPECT_FALSE(labels["Uhrzeit"].visible);
    EXPECT_TRUE(labels["GPS_Status"].visible);
    EXPECT_TRUE(labels["Anzeige_Hoehe"].visible) << "the speed profile still shows";
    EXPECT_FALSE(labels["Anzeige_Kompass"].visible);
    settings().setCheck(ortavis::check::kSpeedProfile, false);
    EinstUmsetzen();
    EXPECT_FALSE(labels["Anzeige_Hoehe"].visible);
}

// option is the graphics choice selected, before the mode set beforehand, and mode the value
// expected afterwards.
struct ModeCase {
    int option;
    int before;
    bool startup;
    bool german;
    int mode;
    const char* message; // nullptr: no message
};
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.option << " from " << c.before << (c.startup ? " at start" : "");
}
class GraphicsModeOption : public SettingsStore, public ::testing::WithParamInterface<ModeCase> {};
TEST_P(GraphicsModeOption, FollowsTheOptionAndAsksForARestart) {
    const ModeCase& c = GetParam();
    app().graphicsMode = static_cast<GraphicsMode>(c.before);
    app().startupRunning = c.startup;
    language().languageName = c.german ? "german" : "english";
    // Selects c.option within the group running from kGraphicsFast to kGraphicsBest.
    settings().selectOption(c.option, ortavis::options::kGraphicsFast,
                            ortavis::options::kGraphicsBest);
    EinstUmsetzen();
    EXPECT_EQ(static_cast<int>(app().graphicsMode), c.mode);
    if (!c.message) {
        EXPECT_TRUE(answers.shown().empty());
    } else {
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, c.message);
    }
}
// The cases: 202 leaves mode 7 as it is, 201 moves 7 to 0 with no prompt, and 200 moves 7 to 10.
// That last change asks for a restart only outside start-up. Going from 10 back to 7 asks too, in
// English here, since the language name picks the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphicsModeOption,
    ::testing::Values(ModeCase{202, 7, false, true, 7, nullptr},
                      ModeCase{201, 7, false, true, 0, nullptr},
                      ModeCase{200, 7, true, true, 10, nullptr},
                      ModeCase{200, 7, false, true, 10,
                               "Bitte starten sie das Programm neu, um die \xc4nderung zu \xfc"
                               "bernehmen."},
                      ModeCase{202, 10, false, false, 7,
                               "Please restart the program, to make changes activ."}),
    [](const auto& info) {
        const ModeCase& c = info.param;
        return "Option" + std::to_string(c.option) + "_from" + std::to_string(c.before) +
               (c.startup ? "_atStart" : "") + (c.german ? "_german" : "_english");
    });

// At start-up with drawingSurfaceFailed returning true, the choice moves from Fast to Best in the
// options table, and the mode follows.
TEST_F(SettingsStore, FailedDrawingSurfaceSelectsTheBestMode) {
    settings().selectOption(ortavis::options::kGraphicsFast, ortavis::options::kGraphicsFast,
                            ortavis::options::kGraphicsBest);
    app().startupRunning = true;
    settingsHooks().drawingSurfaceFailed = [] { return true; };
    EinstUmsetzen();
    EXPECT_TRUE(settings().option(ortavis::options::kGraphicsBest));
    EXPECT_FALSE(settings().option(ortavis::options::kGraphicsFast));
    EXPECT_EQ(app().graphicsMode, GraphicsMode::Best);
}

// kManualPort becomes ComPortNumber only while sourceOpen reports false. Once the source is open,
// the port already in use (7) is kept.
TEST_F(SettingsStore, ManualPortBecomesThePortWhileTheSourceIsClosed) {
    settings().setWert(ortavis::werte::kManualPort, "3");
    EinstUmsetzen();
    EXPECT_EQ(gps::receiveState().ComPortNumber, 3);

    gps::receiveState().ComPortNumber = 7;
    settingsHooks().sourceOpen = [] { return true; };
    EinstUmsetzen();
    EXPECT_EQ(gps::receiveState().ComPortNumber, 7);
}

// Gamma=1 records that the program changed the gamma ramp. Applying once restores identity gamma,
// closes the dimming window and writes Gamma back as 0, so a second apply calls neither hook
// again.
TEST_F(SettingsStore, GammaIsPutBackWhenTheProgramHadChangedIt) {
    writeProgramValue("Gamma", "1");
    int identity = 0, closed = 0;
    settingsHooks().setIdentityGamma = [&] { ++identity; };
    settingsHooks().closeDimmingWindow = [&] { ++closed; };
    EinstUmsetzen();
    EXPECT_EQ(identity, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(RegistryReadText(HKCU, programKey("Programm"), "Gamma"), "0");
    EinstUmsetzen();
    EXPECT_EQ(identity, 1);
}

// While the flag is on, ScreenSaveActive goes from 1 to 0 and stays 0 on a second apply. Clearing
// the flag puts back the 1. The fixture's destructor also calls restoreScreenSaver.
TEST_F(SettingsStore, ScreenSaverStaysOffWhileTheFlagIsOn) {
    const char* key = "Control Panel\\Desktop";
    RegistryWriteText(HKCU, key, "ScreenSaveActive", "1");
    settings().setCheck(ortavis::check::kScreenSaverOff, true);
    EinstUmsetzen();
    EXPECT_EQ(RegistryReadText(HKCU, key, "ScreenSaveActive"), "0");
    EinstUmsetzen();
    EXPECT_EQ(RegistryReadText(HKCU, key, "ScreenSaveActive"), "0");
    settings().setCheck(ortavis::check::kScreenSaverOff, false);
    EinstUmsetzen();
    EXPECT_EQ(RegistryReadText(HKCU, key, "ScreenSaveActive"), "1");
}

// With one style chosen among 203 to 206, the number is that style's position, 1 to 4. With
// shuffle chosen, the second argument picks the style in steps of 15: 0 and 14 give 1, 15 gives 2,
// 59 gives 4. With no style chosen at all the result is 0.
TEST(SpeechStyle, NumberOfTheSelectedStyle) {
    SettingsTables t;
    loadSettingsDefaults(t);
    EXPECT_EQ(speechStyleNumber(t, 0), 1);
    t.selectOption(206, 203, 206);
    EXPECT_EQ(speechStyleNumber(t, 0), 4);
    t.selectOption(ortavis::options::kSpeechShuffle, ortavis::options::kSpeechStandard,
                   ortavis::options::kSpeechShuffle);
    EXPECT_EQ(speechStyleNumber(t, 0), 1);
    EXPECT_EQ(speechStyleNumber(t, 14), 1);
    EXPECT_EQ(speechStyleNumber(t, 15), 2);
    EXPECT_EQ(speechStyleNumber(t, 59), 4);
    t.setOption(ortavis::options::kSpeechShuffle, false);
    EXPECT_EQ(speechStyleNumber(t, 0), 0);
}

// The POSIX TZ rule gives an offset of 2 hours in winter and 3 in summer. With the default
// kTimeZone, timeZoneHoursFor follows the system zone for the given time; once kTimeZone is set,
// it wins, and "5,5" reads with a comma decimal as 5.5. tzset is called after each change of TZ so
// the C library sees it.
TEST(TimeZone, SettingOrTheSystemsZone) {
    SettingsTables t;
    loadSettingsDefaults(t);
    ScopedEnv tz("TZ", "EET-2EEST,M3.5.0/3,M10.5.0/4");
    tzset();
    const std::int64_t winter = 1700000000; // November 2023
    const std::int64_t summer = 1690000000; // July 2023
    EXPECT_DOUBLE_EQ(timeZoneHoursFor(t, winter), 2);
    EXPECT_DOUBLE_EQ(timeZoneHoursFor(t, summer), 3);
    t.setWert(ortavis::werte::kTimeZone, "-5");
    EXPECT_DOUBLE_EQ(timeZoneHoursFor(t, summer), -5);
    t.setWert(ortavis::werte::kTimeZone, "5,5");
    EXPECT_DOUBLE_EQ(timeZoneHoursFor(t, summer), 5.5);
    ::unsetenv("TZ");
    tzset();
}

// Both values are copied into the GPS state on apply; a geoid text that is no number gives 0.
TEST_F(SettingsStore, TimeZoneAndGeoidReachTheGpsState) {
    settings().setWert(ortavis::werte::kTimeZone, "2");
    settings().setWert(ortavis::werte::kGeoid, "47,5");
    EinstUmsetzen();
    EXPECT_EQ(gps::gpsState().TimeZoneHours, 2);
    EXPECT_DOUBLE_EQ(gps::gpsState().GeoidOverride, 47.5);
    settings().setWert(ortavis::werte::kGeoid, "X");
    EinstUmsetzen();
    EXPECT_DOUBLE_EQ(gps::gpsState().GeoidOverride, 0);
}

// The cases show how Werte 157 fills the three slots. Values below 10 fill all three, 10 zeroes
// the first, and 15 zeroes the first two. The second argument of trackStoreSettingsFor becomes
// timeZoneHours.
struct SensitivityCase {
    const char* werte157;
    std::array<int, 3> expected;
};
class TrackSensitivity : public ::testing::TestWithParam<SensitivityCase> {};
TEST_P(TrackSensitivity, FollowsWerte157) {
    SettingsTables t;
    loadSettingsDefaults(t);
    t.setWert(ortavis::werte::kTrackingSensitivity, GetParam().werte157);
    EXPECT_EQ(trackStoreSettingsFor(t, 1).sensitivity, GetParam().expected);
    EXPECT_EQ(trackStoreSettingsFor(t, 1).timeZoneHours, 1);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackSensitivity,
    ::testing::Values(SensitivityCase{"5", {5, 5, 5}}, SensitivityCase{"9", {9, 9, 9}},
                      SensitivityCase{"10", {0, 10, 10}}, SensitivityCase{"15", {0, 0, 15}}),
    [](const auto& info) { return "Werte157_" + ortavis::test::caseName(info.param.werte157); });

// The track store hook is called only when trackStoreState is 1; state 2 skips it.
TEST_F(SettingsStore, TrackStoreGetsItsSettingsOnlyWhenHealthy) {
    int calls = 0;
    settingsHooks().trackStoreSettings = [&](const TrackStoreSettings&) { ++calls; };
    app().trackStoreState = 2;
    EinstUmsetzen();
    EXPECT_EQ(calls, 0);
    app().trackStoreState = 1;
    EinstUmsetzen();
    EXPECT_EQ(calls, 1);
}

// Every apply sets RedrawRequest to 1. The ablauf hook runs only while gpsRunning is set.
TEST_F(SettingsStore, RequestsARedrawAndRunsTheConnectSequenceWhileRunning) {
    int ablauf = 0;
    settingsHooks().ablauf = [&] { ++ablauf; };
    EinstUmsetzen();
    EXPECT_EQ(gps::receiveState().RedrawRequest, 1);
    EXPECT_EQ(ablauf, 0);
    app().gpsRunning = true;
    EinstUmsetzen();
    EXPECT_EQ(ablauf, 1);
}

// setIdentityGamma throws during the gamma step. EinstUmsetzen catches it, runs the later steps
// anyway and puts the exception text into its final checkpoint line. With a navigation program set
// and a night skin present, two menu entries are enabled, in this order.
TEST_F(SettingsStore, FailingStepIsSkippedAndNamedInTheDebugLog) {
    app().debugMode = true;
    std::vector<std::string> menus;
    settingsHooks().enableMenu = [&](const std::string& menu, int index, bool enabled) {
        menus.push_back(menu + " " + std::to_string(index) + (enabled ? " on" : " off"));
    };
    settingsHooks().setIdentityGamma = [] { throw std::runtime_error("no gamma ramp"); };
    writeProgramValue("Gamma", "1");
    registrySettings().navigationExe = "/usr/bin/navit";
    settings().setWert(ortavis::werte::kNightSkin, "Nacht.vmd");
    dir.write("Design/Nacht.vmd", "[Programm]\r\n");
    EinstUmsetzen();
    EXPECT_EQ(menus, (std::vector<std::string>{"MOber 6 on", "MKarte 3 on"}));
    EXPECT_EQ(gps::receiveState().RedrawRequest, 1) << "later steps still ran";
    EXPECT_NE(debugLog().find(":Einstellungen gesetzt (Error:no gamma ramp)\r\n"),
              std::string::npos);
}

// ---- settings dialog ---------------------------------------------------------------------------

} // namespace
