#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/menu_model.h"
#include "core/settings.h"

namespace ortavis::touch {

// Page numbers: the base of a menu array in the touch numbering. A button Lab n of a page shows
// element n - base of that array.
constexpr int kPageClosed = -1;
constexpr int kPageMenuBar = 0;
constexpr int kPageSettings = 130; // MEinst
constexpr int kPageDisplay = 70;   // MOber
constexpr int kPageLabel = 190;    // MTMaus, the label format menu
constexpr int kPageQuick = 200;

struct MenuPage {
    int base;
    const char* array;
};
// In the order the buttons are built.
inline constexpr std::array<MenuPage, 10> kMenuPages{{{0, "Menu"},
                                                      {20, "MGPS"},
                                                      {30, "MPOI"},
                                                      {40, "MKarte"},
                                                      {50, "MLog"},
                                                      {70, "MOber"},
                                                      {130, "MEinst"},
                                                      {160, "MExtra"},
                                                      {170, "Minfo"},
                                                      {190, "MTMaus"}}};
// The menu array of a page base; null for the quick page and unknown numbers.
const char* pageArray(int base);

// The menu state shared with the main window.
struct TouchMenuState {
    int leftPage = kPageClosed; // kPageClosed: the window is closed
    int rightPage = kPageClosed;
    int countdown = 0; // whole seconds until the window closes; -5 closes at the next tick
    bool barMode = false;
};
TouchMenuState& touchMenuState();

// What building the buttons needs to know of the main window.
struct MenuFacts {
    bool embedded = false;
    bool menuBarHidden = false; // Check 221 with the bar hidden, or full-screen mode
    bool sourceRunning = false;
    // Captions of the programs Werte 251 to 254; empty when not set.
    std::array<std::string, 4> programs;
};

// One button of the window, Lab n.
struct TouchButton {
    int n = 0;
    int tag = 0;         // the page base
    std::string caption; // Windows-1252 with its "&" marks and the trailing blank
    bool enabled = true;
    bool highlighted = false; // the element carries a check mark
    int column = 0;           // 0 left, 1 right
    int row = 1;              // 1-based, counted per page
};

// The result of Menu_Anzeigen's rules.
struct TouchMenuContent {
    std::vector<TouchButton> buttons;
    bool mainMenuHighlighted = false; // HauptMenu in the highlight colour
};

// What the window has to do after a button click.
struct ClickOutcome {
    bool hideWindow =
        false; // a command that opens another window: hidden now, closed at the next tick
    bool closeWindow = false; // MOber 1 (Lab 71)
    bool exitRan = false;     // "E&nde": nothing more to do
};

// The caption of a program button: its file name, at most 25 characters with the blank.
std::string programCaption(const std::string& command);

// The facts of the main window and the settings tables, as the quick page needs them.
MenuFacts menuFacts(const core::SettingsTables& s, bool embedded, bool menuBarHidden,
                    bool sourceRunning);

// The rules of the touch menu without a window: which buttons a page shows, what a click does,
// the countdown of Autoexit. The window places and paints what this returns.
class TouchMenuModel {
public:
    explicit TouchMenuModel(TouchMenuState& state = touchMenuState()) : m_state(state) {}

    // Steps 3 to 6 of Menu_Anzeigen for the current pages (the pages may change on the way).
    TouchMenuContent build(const core::MenuModel& menus, const MenuFacts& facts);

    // Opening by an instrument or label: the given left page; the right page stays when the
    // window is open, else the quick page. The countdown starts at Werte 213.
    void open(int leftPage, const core::SettingsTables& s, int rightPage = -1);
    // HauptMenu: back to the menu bar and the quick page, countdown restarted.
    void mainMenu(const core::SettingsTables& s);
    // Lab n with tag t: the countdown rule, then the command through the command table.
    ClickOutcome click(int n, int tag, bool embedded, const core::SettingsTables& s);
    // Step 4 and 5 of the Autoexit tick in full mode: true when the window must close now.
    bool tick(const core::SettingsTables& s);
    // What is left of the countdown, 0..1, for the line below Beenden; no value when the
    // countdown does not run.
    std::optional<double> remaining(const core::SettingsTables& s) const;
    // Beenden's caption in the fast graphics mode ("Schließen (3) " during the last five
    // seconds).
    std::string closeCaption(const std::string& closeText, const core::SettingsTables& s) const;
    // After closing.
    void closed();
    bool isOpen() const { return m_state.leftPage != kPageClosed; }
    const TouchMenuState& state() const { return m_state; }

    // Commands that open another window: the touch window hides at once.
    static bool opensWindow(int n);
    // Werte 213 as whole seconds; a value that is no number counts as 0 (no countdown).
    static int autoexitSeconds(const core::SettingsTables& s);

private:
    void addQuickPage(TouchMenuContent& out, int column, const core::MenuModel& menus,
                      const MenuFacts& facts) const;

    TouchMenuState& m_state;
};

// Step 2 of the Autoexit tick: the touch window comes back on top every fifth second when it
// runs embedded or shrunk to the bar, and it is not in front.
bool reraiseDue(int secondOfMinute, bool embedded, bool barMode, bool check214, bool weAreInFront);

} // namespace ortavis::touch
