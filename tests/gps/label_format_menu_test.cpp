/*
 * Tests how LabelFormatMenu reacts to presses on labels and on an instrument, and how its choose
 * step applies font, colour and transparency answers to a ControlAppearance. The tests also cover
 * dragWindowAxis, which limits a window drag on one axis, and PointerWake, which hides the pointer
 * after a timer. Each press first records which control is being formatted, and a later choose
 * call works on that control. ScriptedDialogs stands in for the font and colour dialogs. Tests
 * that change settings first create a test::ProcessRecords object.
 */
#include <deque>
#include <optional>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/label_format_menu.h"
#include "gps/receive_state.h"
#include "gps_test_state.h"
#include "support/case_names.h"
#include "support/process_records.h"
#include "tmc/tmc_stations.h"

using namespace ortavis;
using namespace ortavis::gps;
using Show = LabelFormatMenu::PressResult::Show;

namespace {

// Answers the dialogs from a script; an empty answer is a cancel.
struct ScriptedDialogs : FormatDialogs {
    // Each chooseFont call takes the front answer, so a test must queue one answer for every font
    // dialog the menu will open, in call order.
    std::deque<std::optional<FontChoice>> fonts;
    std::deque<std::optional<std::uint32_t>> colours;
    // Holds the font the menu passed to the dialog, so a test can check the size it was shown at.
    FontChoice lastFontShown;
    std::uint32_t lastColourShown = 0;
    std::optional<FontChoice> chooseFont(const FontChoice& current) override {
        lastFontShown = current;
        auto f = fonts.front();
        fonts.pop_front();
        return f;
    }
    std::optional<std::uint32_t> chooseColour(std::uint32_t current) override {
        lastColourShown = current;
        auto c = colours.front();
        colours.pop_front();
        return c;
    }
};

// One press scenario: the control and button pressed, the two touch checks, and the expected show
// result, timer stop and visibility of entries 6 to 9.
struct PressCase {
    const char* name;
    const char* control;
    PointerButton button;
    bool touch;     // Check 201
    bool touchMenu; // Check 212
    Show show;
    bool stopsPointerTimer;
    bool stationEntries; // MTMaus 6 to 9 shown
};

class LabelPress : public ::testing::TestWithParam<PressCase> {
protected:
    test::ProcessRecords m_saved;
};

} // namespace

// Presses at (10, 5) on a label that is not transparent. formatting() must name the pressed
// control even when nothing opens, and closing the menu must hide entries 6 to 9 again.
TEST_P(LabelPress, OpensWhatTheButtonAndTheTouchSwitchSay) {
    const PressCase& c = GetParam();
    core::settings().setCheck(ortavis::check::kTouchscreen, c.touch);
    core::settings().setCheck(ortavis::check::kTouchMenu, c.touchMenu);
    LabelFormatMenu menu;
    auto r = menu.press(c.control, c.button, 10, 5, false);
    EXPECT_EQ(r.show, c.show) << c.name;
    EXPECT_EQ(r.stopPointerTimer, c.stopsPointerTimer) << c.name;
    EXPECT_EQ(menu.formatting(), c.control) << c.name;
    for (int n = 6; n <= 9; ++n) EXPECT_EQ(menu.entry(n).visible, c.stationEntries) << c.name;
    menu.menuClosed();
    for (int n = 6; n <= 9; ++n) EXPECT_FALSE(menu.entry(n).visible) << c.name;
}

// Traced cases: a left click on "Uhrzeit" opens nothing without touch but opens the context menu
// with touch. Adding the touch-menu check changes that to TouchMenu. "Nav_Data" opens the menu but
// leaves the pointer timer running. A right click on "RDS_Info" is the only case that shows
// entries 6 to 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelPress,
    ::testing::Values(PressCase{"left click opens nothing", "Uhrzeit", PointerButton::Left, false,
                                false, Show::Nothing, false, false},
                      PressCase{"right click opens the menu", "Uhrzeit", PointerButton::Right,
                                false, false, Show::ContextMenu, true, false},
                      PressCase{"touch: any click opens it", "Kilometer", PointerButton::Left, true,
                                false, Show::ContextMenu, true, false},
                      PressCase{"touch menu instead", "Kilometer", PointerButton::Left, true, true,
                                Show::TouchMenu, true, false},
                      PressCase{"navigation label keeps the pointer timer", "Nav_Data",
                                PointerButton::Right, false, false, Show::ContextMenu, false,
                                false},
                      PressCase{"RDS line with station commands", "RDS_Info", PointerButton::Right,
                                false, false, Show::ContextMenu, false, true},
                      PressCase{"RDS line left click", "RDS_Info", PointerButton::Left, false,
                                false, Show::Nothing, false, false}),
    test::NameMember());

// One instrument press: button, the three checks, the skin-adjust state, whether the press is in
// the upper half, and the expected screen.
struct InstrumentCase {
    const char* name;
    PointerButton button;
    bool touch, touchMenu, quickStart; // Check 201, 212, 150
    bool skinAdjusting;                // MOber 26 carries its check mark
    bool upperHalf;
    Show show;
};

class InstrumentPress : public ::testing::TestWithParam<InstrumentCase> {
protected:
    test::ProcessRecords m_saved;
};

// The third argument to pressInstrument is always true here. The entry checks therefore expect the
// transparent state whenever a menu actually opens.
TEST_P(InstrumentPress, OpensTheTouchMenuTheLabelMenuOrTheQuickStartScreen) {
    const InstrumentCase& c = GetParam();
    core::settings().setCheck(201, c.touch);
    core::settings().setCheck(212, c.touchMenu);
    core::settings().setCheck(150, c.quickStart);
    LabelFormatMenu menu;
    auto r = menu.pressInstrument("Anzeige_Tacho", c.button, true, c.skinAdjusting, c.upperHalf);
    EXPECT_EQ(r.show, c.show);
    EXPECT_EQ(menu.formatting(), "Anzeige_Tacho");
    // Entries are only checked when a menu is shown. QuickStart and TouchMenuMain results leave
    // them unexamined.
    if (c.show == Show::TouchMenu || c.show == Show::ContextMenu) {
        EXPECT_TRUE(menu.entry(5).checked); // the speedometer is transparent
        EXPECT_FALSE(menu.entry(4).enabled);
    }
}

// Traced cases: with quick start on, touch plus the upper half gives QuickStart, while the lower
// half falls back to TouchMenuMain. Without touch, quick start wins wherever the press lands. Skin
// adjusting lets a left click open the context menu even with both touch checks off.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstrumentPress,
    ::testing::Values(InstrumentCase{"touch left opens the menu bar", PointerButton::Left, true,
                                     true, false, false, false, Show::TouchMenuMain},
                      InstrumentCase{"touch right opens the label page", PointerButton::Right, true,
                                     true, false, false, false, Show::TouchMenu},
                      InstrumentCase{"no touch right opens the context menu", PointerButton::Right,
                                     false, true, false, false, false, Show::ContextMenu},
                      InstrumentCase{"no touch left opens nothing", PointerButton::Left, false,
                                     true, false, false, false, Show::Nothing},
                      InstrumentCase{"touch without the menu left opens nothing",
                                     PointerButton::Left, true, false, false, false, false,
                                     Show::Nothing},
                      InstrumentCase{"skin adjusting left formats", PointerButton::Left, false,
                                     false, false, true, false, Show::ContextMenu},
                      InstrumentCase{"quick start in the upper half", PointerButton::Left, true,
                                     true, true, false, true, Show::QuickStart},
                      InstrumentCase{"quick start lower half opens the touch menu",
                                     PointerButton::Left, true, true, true, false, false,
                                     Show::TouchMenuMain},
                      InstrumentCase{"quick start without touch anywhere", PointerButton::Left,
                                     false, true, true, false, false, Show::QuickStart}),
    test::NameMember());

// The last press argument is the label's transparency. True checks entry 5 and disables entry 4
// while entry 2 stays enabled. Pressing again with false undoes both, and entry 1 stays hidden for
// this label.
TEST(LabelFormatMenu, TransparentLabelChecksTransparentAndDisablesBackground) {
    test::ProcessRecords saved;
    LabelFormatMenu menu;
    menu.press("GPS_Hoehe", PointerButton::Right, 0, 0, true);
    EXPECT_TRUE(menu.entry(5).checked);
    EXPECT_FALSE(menu.entry(4).enabled);
    EXPECT_TRUE(menu.entry(2).enabled);
    menu.press("GPS_Hoehe", PointerButton::Right, 0, 0, false);
    EXPECT_FALSE(menu.entry(5).checked);
    EXPECT_TRUE(menu.entry(4).enabled);
    EXPECT_FALSE(menu.entry(1).visible);
}

// A left press on "GPS_Daten" starts a window drag, switches formatting to kWindow and stores the
// press point (30, 12).
TEST(LabelFormatMenu, LeftPressOnTheInformationLabelDragsTheWindow) {
    test::ProcessRecords saved;
    LabelFormatMenu menu;
    auto r = menu.press("GPS_Daten", PointerButton::Left, 30, 12, false);
    EXPECT_TRUE(r.startWindowDrag);
    EXPECT_EQ(menu.formatting(), LabelFormatMenu::kWindow);
    EXPECT_EQ(menu.pressX(), 30);
    EXPECT_EQ(menu.pressY(), 12);
    // The extra pair is maximised, then full screen. Either flag set stops the drag unless the app
    // is embedded, as the last press shows.
    EXPECT_FALSE(menu.press("GPS_Daten", PointerButton::Left, 0, 0, false, {true, false})
                     .startWindowDrag); // maximised
    EXPECT_FALSE(menu.press("GPS_Daten", PointerButton::Left, 0, 0, false, {false, true})
                     .startWindowDrag); // full screen
    core::app().embedded = true;
    EXPECT_TRUE(
        menu.press("GPS_Daten", PointerButton::Left, 0, 0, false, {false, true}).startWindowDrag);
}

// choose(2) is the font entry. The window scale factor 2.0 multiplies the stored size for the
// dialog and divides the chosen size back.
TEST(LabelFormatMenu, CancelledFontKeepsTheLabelConfirmedFontIsCopied) {
    test::ProcessRecords saved;
    LabelFormatMenu menu;
    ScriptedDialogs dialogs;
    ControlAppearance c;
    c.fontName = "DejaVu Sans";
    c.fontSize = 10;
    menu.press("Uhrzeit", PointerButton::Right, 0, 0, true);
    dialogs.fonts.push_back(std::nullopt);
    EXPECT_FALSE(menu.choose(2, c, dialogs, 2.0));
    // 10 stored times 2.0 gives 20 in the dialog.
    EXPECT_DOUBLE_EQ(dialogs.lastFontShown.size, 20); // shown at the window's size
    EXPECT_DOUBLE_EQ(c.fontSize, 10);
    // Even a cancelled choice clears formatting, so the next choose needs a fresh press.
    EXPECT_TRUE(menu.formatting().empty());

    menu.press("Uhrzeit", PointerButton::Right, 0, 0, true);
    dialogs.fonts.push_back(FontChoice{"DejaVu Serif", 30, true, true, false, true});
    EXPECT_TRUE(menu.choose(2, c, dialogs, 2.0));
    EXPECT_EQ(c.fontName, "DejaVu Serif");
    // 30 chosen divided by 2.0 stores 15.
    EXPECT_DOUBLE_EQ(c.fontSize, 15); // the skin's size, so the layout scales it on
    EXPECT_TRUE(c.bold);
    EXPECT_TRUE(c.italic);
    EXPECT_TRUE(c.underline);
    EXPECT_EQ(gps::receiveState().RedrawRequest, 0); // a label, not a drawing area
}

// choose(3) sets the foreground colour, choose(4) the background colour, and choose(5) toggles
// transparency. Each returns false only when a dialog is cancelled.
TEST(LabelFormatMenu, ColoursAndTransparency) {
    test::ProcessRecords saved;
    LabelFormatMenu menu;
    ScriptedDialogs dialogs;
    ControlAppearance c;
    c.foreColor = 255;
    c.backColor = 0;
    menu.press("Anzeige_Tacho", PointerButton::Right, 0, 0, false);
    // Answers are consumed in call order: 65280 for the foreground dialog, then a cancel for the
    // background dialog.
    dialogs.colours = {65280, std::nullopt};
    EXPECT_TRUE(menu.choose(3, c, dialogs));
    EXPECT_EQ(dialogs.lastColourShown, 255u);
    EXPECT_EQ(c.foreColor, 65280u);
    EXPECT_EQ(gps::receiveState().RedrawRequest, 1); // a drawing area is redrawn
    EXPECT_FALSE(menu.choose(4, c, dialogs));
    EXPECT_EQ(c.backColor, 0u);
    // Two calls in a row flip transparency: the first leaves it false and the second sets it true.
    EXPECT_TRUE(menu.choose(5, c, dialogs));
    EXPECT_FALSE(c.transparent);
    EXPECT_TRUE(menu.choose(5, c, dialogs));
    EXPECT_TRUE(c.transparent);
}

// Screen width is fixed at 800 in every case.
struct DragCase {
    const char* name;
    int position, delta, size, expected; // on a screen 800 pixels wide
};
class WindowDrag : public ::testing::TestWithParam<DragCase> {};
// Traced cases: 100 + 50 = 150 stays as is. 100 − 2000 is clamped to 7 − 400 = −393 and 100 + 2000
// to 800 − 7 = 793, so 7 pixels always stay visible. −300 − 50 = −350 is kept because 50 pixels
// remain on screen.
TEST_P(WindowDrag, KeepsSomeOfTheWindowOnTheScreen) {
    const DragCase& c = GetParam();
    EXPECT_EQ(dragWindowAxis(c.position, c.delta, c.size, 800), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowDrag,
    ::testing::Values(DragCase{"OnTheScreen", 100, 50, 400, 150},
                      DragCase{"FarLeftKeepsSevenPixels", 100, -2000, 400, 7 - 400},
                      DragCase{"FarRightKeepsSevenPixels", 100, 2000, 400, 800 - 7},
                      DragCase{"HalfOffTheLeftEdge", -300, -50, 400, -350}),
    test::NameMember());

// With the hide-pointer check on, setHiding starts the timer, expiry hides the pointer, and
// movement shows it and restarts the timer. Once the check is off, movement shows the pointer and
// the timer stays stopped.
TEST(PointerWake, HidesAfterTheTimerAndWakesOnMovement) {
    test::ProcessRecords saved;
    core::settings().setCheck(ortavis::check::kHidePointer, true);
    PointerWake p;
    p.setHiding(true);
    EXPECT_TRUE(p.timerRunning());
    p.timerElapsed();
    EXPECT_TRUE(p.hidden());
    p.moved();
    EXPECT_FALSE(p.hidden());
    EXPECT_TRUE(p.timerRunning()); // hides again after a while
    core::settings().setCheck(ortavis::check::kHidePointer, false);
    p.timerElapsed();
    p.moved();
    EXPECT_FALSE(p.hidden());
    EXPECT_FALSE(p.timerRunning());
}
