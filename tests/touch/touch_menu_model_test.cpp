/*
 * Drives TouchMenuModel, the free functions beside it and readTouchAppearance against the built-in
 * menus, with the expectations given as tables of cases. The fixture points app().appDir at a
 * temporary folder, so Touchmenu.ini and DebugLog.Txt belong to each test alone, and it loads the
 * settings defaults. The model keeps a reference to a TouchMenuState that tests set before a call
 * and inspect after it. build turns menus and MenuFacts into buttons, and click runs commands
 * looked up in the process-wide table that RecordedCommands fills. open, tick, remaining and
 * closeCaption share the countdown taken from Werte 213.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "core/menu_commands.h"
#include "core/menu_model.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "support/case_names.h"
#include "support/process_records.h"
#include "support/temp_dir.h"
#include "touch/touch_appearance.h"
#include "touch/touch_menu_model.h"

using namespace ortavis;
using namespace ortavis::touch;

namespace {

// The menus as the start sequence leaves them: the menu bar reduced to "Info" and "Ende".
core::MenuModel startMenus() {
    core::MenuModel m = core::builtInMenus();
    for (int i : {2, 4, 5, 7, 8, 9, 10, 13}) m.setEnabled("Menu", i, false);
    return m;
}

// Every command of the table, recorded instead of run.
class RecordedCommands {
public:
    // Registers a recorder for indexes 0 to 30 of every page's array, so any click in the tables
    // finds a command. Each run is logged as "array index", for instance "MKarte 2".
    RecordedCommands() {
        for (const MenuPage& p : kMenuPages)
            for (int i = 0; i <= 30; ++i)
                m_scope.add(p.array, i, [this, a = std::string(p.array), i] {
                    ran.push_back(a + " " + std::to_string(i));
                });
    }
    std::vector<std::string> ran;

private:
    // The recorders exist only as long as this scope, as ScopeTakesItsCommandsAlong checks, so
    // they never answer clicks outside the test that made them.
    core::MenuCommandScope m_scope;
};

class TouchMenuTest : public ::testing::Test {
protected:
    test::ProcessRecords m_records; // every process-wide record comes back after the test
    void SetUp() override {
        // The real folder is saved before redirecting so TearDown can put it back. The defaults
        // are then loaded so a Werte value set by an earlier test does not carry over.
        m_appDir = core::app().appDir;
        core::app().appDir = m_dir.path();
        core::loadSettingsDefaults(core::settings());
    }
    void TearDown() override { core::app().appDir = m_appDir; }

    std::string debugLog() const { return m_dir.read("DebugLog.Txt"); }

    test::TempDir m_dir;
    std::string m_appDir;
    // Declared before m_model, which is built from a reference to it. Members initialise in
    // declaration order, so swapping these lines would hand the model a state not yet constructed.
    TouchMenuState m_state;
    TouchMenuModel m_model{m_state};
};

// "n@column.row" for each button, "-" marking a disabled one and "*" a highlighted one.
std::string layout(const TouchMenuContent& c) {
    std::string out;
    for (const TouchButton& b : c.buttons) {
        if (!out.empty()) out += ' ';
        out += std::to_string(b.n) + "@" + std::to_string(b.column) + "." + std::to_string(b.row);
        if (!b.enabled) out += '-';
        if (b.highlighted) out += '*';
    }
    return out;
}

// left and right are the pages set before build, with -1 standing for a closed page. leftAfter is
// the left page build leaves behind; it differs from left when the menu bar is hidden and the
// expected page becomes 70.
struct PageCase {
    const char* name;
    int left, right;
    MenuFacts facts;
    void (*tweak)(core::MenuModel&);
    const char* expected;
    int leftAfter;
};

void none(core::MenuModel&) {}
// In LabelPageOfTheRdsLine these show as 194 disabled and 195 highlighted, next to the shown
// entries 197 to 199.
void rdsLine(core::MenuModel& m) {
    for (int i = 6; i <= 9; ++i) m.setVisible("MTMaus", i, true);
    m.setChecked("MTMaus", 5, true);
    m.setEnabled("MTMaus", 4, false);
}
void miniDisplayOn(core::MenuModel& m) {
    m.setChecked("MPOI", 2, true);
}
void displayMenu(core::MenuModel& m) {
    m.setEnabled("MOber", 22, false);
    m.setChecked("MOber", 4, true);
}

// The programs default to four empty names, which add no program buttons.
MenuFacts facts(bool embedded, bool barHidden, std::array<std::string, 4> programs = {}) {
    MenuFacts f;
    f.embedded = embedded;
    f.menuBarHidden = barHidden;
    f.programs = programs;
    return f;
}

// Worked case ProgramsFillTheFirstRows: programs in slots 0 and 2 give buttons 201 and 203 in rows
// 1 and 2 of column 1. The quick page entries then start two rows lower than in the first case,
// with 206 moving from row 2 to row 4.
const PageCase kPages[] = {
    {"MenuBarWithOnlyInfoAndEndeEnabled", 0, 200, facts(false, false), none,
     "2@0.1- 4@0.2- 5@0.3- 7@0.4- 8@0.5- 9@0.6- 10@0.7- 13@0.8- 15@0.9 16@0.10 "
     "206@1.2 207@1.3 208@1.4 209@1.6",
     0},
    {"ClosedPagesOpenOnMenuBarAndQuickPage", -1, -1, facts(false, false), none,
     "2@0.1- 4@0.2- 5@0.3- 7@0.4- 8@0.5- 9@0.6- 10@0.7- 13@0.8- 15@0.9 16@0.10 "
     "206@1.2 207@1.3 208@1.4 209@1.6",
     0},
    {"InfoPageOnTheRight", 0, 170, facts(false, false), none,
     "2@0.1- 4@0.2- 5@0.3- 7@0.4- 8@0.5- 9@0.6- 10@0.7- 13@0.8- 15@0.9 16@0.10 "
     "171@1.1 172@1.2 176@1.3 179@1.4",
     0},
    {"HiddenMenuBarShowsEnabledDisplayEntriesWithoutPictures", 0, 200, facts(false, true),
     displayMenu,
     "74@0.1* 77@0.2 80@0.3 93@0.4 95@0.5 96@0.6 205@1.2 206@1.3 207@1.4 208@1.5 "
     "209@1.7",
     70},
    {"EmbeddedQuickPageOpensListAndStatistics", 0, 200, facts(true, false), miniDisplayOn,
     "2@0.1- 4@0.2- 5@0.3- 7@0.4- 8@0.5- 9@0.6- 10@0.7- 13@0.8- 15@0.9 16@0.10 "
     "206@1.2 207@1.3* 208@1.4 209@1.5 210@1.6",
     0},
    {"ProgramsFillTheFirstRows", 190, 200, facts(false, false, {"a ", "", "c ", ""}), none,
     "192@0.1 193@0.2 194@0.3 195@0.4 201@1.1 203@1.2 206@1.4 207@1.5 208@1.6 209@1.8", 190},
    {"LabelPageOfTheRdsLine", 190, 200, facts(false, false), rdsLine,
     "192@0.1 193@0.2 194@0.3- 195@0.4* 197@0.5 198@0.6 199@0.7 206@1.2 207@1.3 208@1.4 "
     "209@1.6",
     190},
    {"SettingsPageKeepsOnlyItsTouchEntries", 0, 130, facts(false, false), none,
     "2@0.1- 4@0.2- 5@0.3- 7@0.4- 8@0.5- 9@0.6- 10@0.7- 13@0.8- 15@0.9 16@0.10 "
     "138@1.1 139@1.2 150@1.3",
     0},
};

class TouchMenuPages : public TouchMenuTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(TouchMenuPages, BuildsTheButtonsOfBothPages) {
    const PageCase& c = GetParam();
    core::MenuModel menus = startMenus();
    c.tweak(menus);
    m_state.leftPage = c.left;
    m_state.rightPage = c.right;
    const TouchMenuContent content = m_model.build(menus, c.facts);
    EXPECT_EQ(layout(content), c.expected);
    EXPECT_EQ(m_state.leftPage, c.leftAfter);
    // Both a closed left page (-1) and page 0 count as the main menu being shown.
    EXPECT_EQ(content.mainMenuHighlighted, c.left <= 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, TouchMenuPages, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TouchMenuTest, QuickPageCaptionsFollowTheConnectState) {
    core::MenuModel menus = startMenus();
    m_state.leftPage = 0;
    m_state.rightPage = 200;
    MenuFacts f = facts(false, true);
    f.sourceRunning = true;
    // Rebuilds on each call so a change to f shows in the next caption; "(none)" marks a missing
    // button.
    auto captionOf = [&](int n) {
        for (const TouchButton& b : m_model.build(menus, f).buttons)
            if (b.n == n) return b.caption;
        return std::string("(none)");
    };
    EXPECT_EQ(captionOf(205), "&Trennen ");
    f.sourceRunning = false;
    EXPECT_EQ(captionOf(205), "&Verbinden ");
}

// Only the file name of the first word is kept, with its arguments dropped, plus a blank. The 25
// characters include that blank, so a long name is cut to 25 characters and loses the blank, as
// "very-long-program-name-fo" shows.
TEST(TouchMenuProgramCaption, IsTheFileNameCutTo25CharactersWithTheBlank) {
    EXPECT_EQ(programCaption("/usr/bin/navit -c /etc/navit.xml"), "navit ");
    EXPECT_EQ(programCaption("/opt/a/very-long-program-name-for-cars"),
              "very-long-program-name-fo");
}

// In every case below, a click that hides the window leaves the countdown at -5, and every other
// click restarts it at 8.
struct ClickCase {
    const char* name;
    int n, tag;
    bool embedded;
    const char* ran; // the command run, "" none
    int countdown;   // after the click (Werte 213 = 8)
    bool hide, close, exit;
    int rightAfter;
};

const ClickCase kClicks[] = {
    {"InfoOpensItsPage", 15, 0, false, "", 8, false, false, false, 170},
    {"GpsOpensItsPage", 2, 0, false, "", 8, false, false, false, 20},
    {"EndeRunsTheExitSequence", 16, 0, false, "Menu 16", 8, false, false, true, 200},
    {"MapHidesTheWindowAtOnce", 208, 200, false, "MKarte 2", -5, true, false, false, 200},
    {"ConnectKeepsTheWindow", 205, 200, false, "MGPS 2", 8, false, false, false, 200},
    {"MiniDisplay", 207, 200, false, "MPOI 2", -5, true, false, false, 200},
    {"LabelFontWhenNotEmbedded", 209, 200, false, "MTMaus 2", -5, true, false, false, 200},
    {"MessageListWhenEmbedded", 209, 200, true, "MPOI 3", -5, true, false, false, 200},
    {"Statistics", 210, 200, true, "MExtra 5", -5, true, false, false, 200},
    {"InfoWindow", 176, 170, false, "Minfo 6", -5, true, false, false, 200},
    {"LabelTransparency", 195, 190, false, "MTMaus 5", 8, false, false, false, 200},
    {"DisplayEntryOneClosesTheMenu", 71, 70, false, "MOber 1", 8, false, true, false, 200},
    {"ProgramKeyDoesNothing", 201, 200, false, "", 8, false, false, false, 200},
};

class TouchMenuClicks : public TouchMenuTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(TouchMenuClicks, DispatchesThroughTheCommandTable) {
    const ClickCase& c = GetParam();
    RecordedCommands commands;
    core::settings().setWert(213, "8");
    m_model.open(0, core::settings());
    // Set to 3 so that a countdown of 8 afterwards proves the click restarted it from Werte 213.
    m_state.countdown = 3;
    const ClickOutcome out = m_model.click(c.n, c.tag, c.embedded, core::settings());
    // An empty ran string means no command may run, and the size check below fails on more than
    // one run.
    EXPECT_EQ(commands.ran.empty() ? std::string() : commands.ran.front(), c.ran);
    EXPECT_LE(commands.ran.size(), 1u);
    EXPECT_EQ(m_state.countdown, c.countdown);
    EXPECT_EQ(out.hideWindow, c.hide);
    EXPECT_EQ(out.closeWindow, c.close);
    EXPECT_EQ(out.exitRan, c.exit);
    EXPECT_EQ(m_state.rightPage, c.rightAfter);
}

INSTANTIATE_TEST_SUITE_P(Clicks, TouchMenuClicks, ::testing::ValuesIn(kClicks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TouchMenuTest, CommandWithoutAWindowWritesACheckpoint) {
    // Outside a RecordedCommands scope the table has no MKarte 2, so the click finds nothing and
    // must log a checkpoint naming the command.
    ASSERT_FALSE(core::menuCommands().has("MKarte", 2));
    m_model.open(0, core::settings());
    m_model.click(208, 200, false, core::settings());
    EXPECT_NE(debugLog().find("No command for MKarte 2"), std::string::npos) << debugLog();
}

TEST_F(TouchMenuTest, ScopeTakesItsCommandsAlong) {
    {
        core::MenuCommandScope scope;
        scope.add("MKarte", 2, [] {});
        EXPECT_TRUE(core::menuCommands().has("MKarte", 2));
    }
    EXPECT_FALSE(core::menuCommands().has("MKarte", 2));
}

struct CountdownCase {
    const char* name;
    const char* seconds; // Werte 213
    int closesAtTick;    // 0: never within 100 ticks
};

// With "8" the countdown reaches zero after the eighth tick and closes when it passes zero at the
// ninth; "1" closes at the second tick by the same count.
const CountdownCase kCountdowns[] = {
    {"EightSecondsCloseAtTheNinthTick", "8", 9},
    {"ZeroNeverCloses", "0", 0},
    {"OneSecond", "1", 2},
    {"NotANumberNeverCloses", "abc", 0},
};

class TouchMenuCountdown : public TouchMenuTest,
                           public ::testing::WithParamInterface<CountdownCase> {};

TEST_P(TouchMenuCountdown, ClosesAfterTheCountdownPassesZero) {
    const CountdownCase& c = GetParam();
    core::settings().setWert(213, c.seconds);
    m_model.open(0, core::settings());
    int closedAt = 0;
    // Stops at the first tick that reports closing; the 100 ticks bound the cases that never
    // close.
    for (int tick = 1; tick <= 100 && !closedAt; ++tick)
        if (m_model.tick(core::settings())) closedAt = tick;
    EXPECT_EQ(closedAt, c.closesAtTick);
}

INSTANTIATE_TEST_SUITE_P(Countdown, TouchMenuCountdown, ::testing::ValuesIn(kCountdowns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TouchMenuTest, CommandThatOpensAWindowClosesAtTheNextTick) {
    // Even with "0", which otherwise never closes, the map command's hidden window makes the very
    // next tick close the menu.
    for (const char* seconds : {"8", "0"}) {
        core::settings().setWert(213, seconds);
        m_model.open(0, core::settings());
        m_model.click(208, 200, false, core::settings());
        EXPECT_TRUE(m_model.tick(core::settings())) << seconds;
    }
}

TEST_F(TouchMenuTest, CountdownShowsInTheLineAndInTheFastCaption) {
    core::settings().setWert(213, "8");
    m_model.open(0, core::settings());
    // remaining is the share of the countdown left. It is 8 of 8, giving 1.0, right after open;
    // after four ticks it is 4 of 8, giving 0.5, and the caption shows the count "(4)".
    EXPECT_DOUBLE_EQ(*m_model.remaining(core::settings()), 1.0);
    // The literal is split because a hex escape takes in every hex digit that follows it, and "e"
    // is one; the adjacent pieces still form a single string.
    EXPECT_EQ(m_model.closeCaption("Schlie\xdf"
                                   "en",
                                   core::settings()),
              "Schlie\xdf"
              "en ");
    for (int i = 0; i < 4; ++i) m_model.tick(core::settings());
    EXPECT_DOUBLE_EQ(*m_model.remaining(core::settings()), 0.5);
    EXPECT_EQ(m_model.closeCaption("Schlie\xdf"
                                   "en",
                                   core::settings()),
              "Schlie\xdf"
              "en (4) ");
    core::settings().setWert(213, "0");
    // With Werte 213 at 0 there is no countdown, so remaining returns an empty value.
    EXPECT_FALSE(m_model.remaining(core::settings()));
}

TEST_F(TouchMenuTest, LabelPageKeepsTheOpenRightPage) {
    // The first open of the label page sets the right page to 200, and a second open keeps the
    // right page already set. Only after closed() does the next open start over at 200.
    m_model.open(190, core::settings());
    EXPECT_EQ(m_state.rightPage, 200);
    m_state.rightPage = 170;
    m_model.open(190, core::settings());
    EXPECT_EQ(m_state.rightPage, 170);
    m_model.closed();
    m_model.open(190, core::settings());
    EXPECT_EQ(m_state.rightPage, 200);
}

struct ReraiseCase {
    const char* name;
    // The fields are passed to reraiseDue in this order: second, embedded, bar, check214, front.
    int second;
    bool embedded, bar, check214, front, due;
};

// Embedded mode raises at second 15 but not at 16, and bar mode raises only with check214 set. A
// window already in front, and full mode outside embedding, never raise.
const ReraiseCase kReraise[] = {
    {"EmbeddedEveryFifthSecond", 15, true, false, false, false, true},
    {"EmbeddedOtherSeconds", 16, true, false, false, false, false},
    {"BarNeedsCheck214", 20, false, true, false, false, false},
    {"BarWithCheck214", 20, false, true, true, false, true},
    {"AlreadyInFront", 20, true, true, true, true, false},
    {"FullModeNotEmbedded", 20, false, false, true, false, false},
};

class TouchMenuReraise : public ::testing::TestWithParam<ReraiseCase> {};

TEST_P(TouchMenuReraise, RaisesOnlyInBarModeOrEmbedded) {
    const ReraiseCase& c = GetParam();
    EXPECT_EQ(reraiseDue(c.second, c.embedded, c.bar, c.check214, c.front), c.due);
}

INSTANTIATE_TEST_SUITE_P(Reraise, TouchMenuReraise, ::testing::ValuesIn(kReraise),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the appearance file ----------------------------------------------------------------

struct AppearanceCase {
    const char* name;
    const char* file; // contents of Touchmenu.ini; nullptr: no file
    // The values expected after reading; with no file they are the defaults 220, 20 and 12, with
    // iniActive off.
    int transparency, fontSize, entries;
    bool iniActive;
    int checkpoints; // debug lines written while reading
};

// Each bad value keeps its default and writes one checkpoint, except out-of-range values that are
// clamped: 1000 entries become 40 and transparency 999 becomes 255. JunkValues has three bad
// values and so three checkpoints. In JunkLines the broken section header leaves the entries at 12
// despite Entrys=6.
const AppearanceCase kAppearance[] = {
    {"NoFileGivesTheDefaults", nullptr, 220, 20, 12, false, 0},
    {"ShippedValues", "[Touchscreen]\nTransparency=180\nFontsize=24\nEntrys=8\nINIActive=1\n", 180,
     24, 8, true, 0},
    {"EntriesZeroWouldDivideByZero", "[Touchscreen]\nEntrys=0\n", 220, 20, 12, false, 1},
    {"EntriesNegative", "[Touchscreen]\nEntrys=-3\n", 220, 20, 12, false, 1},
    {"EntriesThousandAreClamped", "[Touchscreen]\nEntrys=1000\n", 220, 20, 40, false, 1},
    {"TransparencyAboveOpaque", "[Touchscreen]\nTransparency=999\n", 255, 20, 12, false, 1},
    {"FontSizeZero", "[Touchscreen]\nFontsize=0\n", 220, 20, 12, false, 1},
    {"JunkValues", "[Touchscreen]\nTransparency=viel\nEntrys=zw\xf6lf\nFontsize=1e999\n", 220, 20,
     12, false, 3},
    {"JunkLines", "\x01\x02garbage\n[Touchscreen\nEntrys=6\n", 220, 20, 12, false, 1},
};

class TouchAppearanceFile : public TouchMenuTest,
                            public ::testing::WithParamInterface<AppearanceCase> {};

TEST_P(TouchAppearanceFile, BadValuesFallBackWithOneCheckpointEach) {
    const AppearanceCase& c = GetParam();
    if (c.file) m_dir.write("Touchmenu.ini", c.file);
    // touchMenuIniPath follows the redirected appDir, so it names the file written into m_dir
    // above.
    const TouchAppearance a = readTouchAppearance(touchMenuIniPath());
    EXPECT_EQ(a.transparency, c.transparency);
    EXPECT_EQ(a.fontSize, c.fontSize);
    EXPECT_EQ(a.entries, c.entries);
    EXPECT_EQ(a.iniActive, c.iniActive);
    const std::string log = debugLog();
    // Each checkpoint is one line of DebugLog.Txt, so counting line ends counts checkpoints.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.checkpoints) << log;
}

INSTANTIATE_TEST_SUITE_P(Appearance, TouchAppearanceFile, ::testing::ValuesIn(kAppearance),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TouchMenuTest, ControlSectionsStyleTheWindowOnlyWhenActive) {
    m_dir.write("pic.png", "not really a picture");
    m_dir.write("Touchmenu.ini", "[Touchscreen]\nINIActive=1\nActivColor=255\n"
                                 "[Beenden]\nFontName=DejaVu Sans\nFontSize=30\nFontBold=1\n"
                                 "ForeColor=65280\nPicture=#1\\pic.png\n"
                                 "[HauptMenu]\nPicture=#1\\gone.png\nFontSize=0\n"
                                 "[T_Extra1]\nFunction=START\nProgram=/usr/bin/true\nGoBack=1\n"
                                 "[T_Extra2]\nFunction=SENDKEYS\nKeyorValue=abc\n");
    TouchAppearance a = readTouchAppearance(touchMenuIniPath());
    // ActivColor takes effect only while INIActive is set, as the final checks show by clearing
    // it.
    EXPECT_EQ(a.activColor(), 255u);
    auto close = a.style("Beenden");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->fontName, "DejaVu Sans");
    EXPECT_EQ(close->fontSize, 30);
    EXPECT_EQ(close->fontBold, true);
    EXPECT_EQ(close->foreColor, 65280u);
    // The "#1\" prefix resolves into the app folder, which gives the path of the file written
    // above.
    EXPECT_EQ(close->picture, m_dir.file("pic.png"));
    auto main = a.style("HauptMenu");
    ASSERT_TRUE(main);
    // A picture file that does not exist and a font size of 0 both leave their fields unset.
    EXPECT_FALSE(main->picture);
    EXPECT_FALSE(main->fontSize);
    EXPECT_EQ(a.freeButtons[0].function, FreeButton::Function::Start);
    EXPECT_TRUE(a.freeButtons[0].goBack);
    EXPECT_EQ(a.freeButtons[1].function, FreeButton::Function::SendKeys);
    // T_Extra3 is absent from the file, so its free button has no function.
    EXPECT_EQ(a.freeButtons[2].function, FreeButton::Function::No);
    // With iniActive cleared, the styles are gone and activColor falls back to kDefaultActivColor.
    a.iniActive = false;
    EXPECT_FALSE(a.style("Beenden"));
    EXPECT_EQ(a.activColor(), kDefaultActivColor);
}

} // namespace
