/*
 * Turns the program's menu arrays into the touch menu's two-column button layout and carries out
 * its clicks. TouchMenuModel keeps the left and right pages and an auto-close countdown in its
 * state. build lays out buttons from that state, and click runs the chosen command and changes the
 * pages or the countdown. tick lowers the countdown while auto-close is on and reports when it is
 * below zero. Free functions look up pages, make quick-program captions and decide when the window
 * should come back to the front.
 */
#include "touch/touch_menu_model.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/language.h"
#include "core/menu_commands.h"
#include "platform/shell_open.h"
#include "core/settings_index.h"

namespace ortavis::touch {

namespace {

// The entries of the menu bar that open a page on the right, and those pages.
constexpr std::array<std::pair<int, int>, 8> kSubPages{
    {{2, 20}, {4, 30}, {5, 40}, {8, 50}, {9, 70}, {10, 130}, {13, 160}, {15, 170}}};

// Decides which elements of a page's array get a button; hidden elements and separators never do.
bool countsOnPage(int base, const core::MenuElement& e) {
    if (!e.visible || e.isSeparator()) return false;
    // The display menu shows only what can be used, never the sub-menu "Bilder".
    if (base == kPageDisplay) return e.enabled && e.index != 20;
    if (base == kPageSettings)
        return e.index == 0 || (e.index >= 7 && e.index <= 20 && e.index != 18);
    return true;
}

std::string menuText(const core::MenuModel& menus, const char* array, int index) {
    return menus.caption(array, index);
}

} // namespace

// A linear search of kMenuPages; a base without a page gives nullptr, and click then runs nothing.
const char* pageArray(int base) {
    for (const MenuPage& p : kMenuPages)
        if (p.base == base) return p.array;
    return nullptr;
}

// One state for the whole program, created on first use.
TouchMenuState& touchMenuState() {
    static TouchMenuState state;
    return state;
}

std::string programCaption(const std::string& command) {
    const platform::ShellCommand c = platform::splitShellCommand(command);
    // Only the program's file name is shown; when it has none, the whole program part is used.
    std::string name = std::filesystem::path(c.program).filename().string();
    if (name.empty()) name = c.program;
    // The trailing space counts toward the 25 characters: a 30-character name keeps its first 25
    // and loses the space.
    return (name + " ").substr(0, 25);
}

MenuFacts menuFacts(const core::SettingsTables& s, bool embedded, bool menuBarHidden,
                    bool sourceRunning) {
    MenuFacts f;
    f.embedded = embedded;
    f.menuBarHidden = menuBarHidden;
    f.sourceRunning = sourceRunning;
    for (int i = 0; i < 4; ++i) {
        const std::string& program = s.wert(werte::kQuickProgram1 + i);
        // An empty value or "X" leaves the slot's caption empty, so addQuickPage skips it.
        if (!program.empty() && program != "X")
            f.programs[static_cast<std::size_t>(i)] = programCaption(program);
    }
    return f;
}

TouchMenuContent TouchMenuModel::build(const core::MenuModel& menus, const MenuFacts& facts) {
    TouchMenuContent out;
    // When neither side has a page set, the menu starts with the menu bar on the left and the
    // quick page on the right.
    if (m_state.rightPage < 1 && m_state.leftPage <= 0) {
        m_state.leftPage = kPageMenuBar;
        m_state.rightPage = kPageQuick;
    }
    // This is taken before the swap below, so the main-menu marker stays on when the display menu
    // stands in for a hidden bar.
    out.mainMenuHighlighted = m_state.leftPage == kPageMenuBar;
    // Without a menu bar on screen the display menu takes its place.
    if (m_state.leftPage == kPageMenuBar && facts.menuBarHidden) m_state.leftPage = kPageDisplay;

    for (const MenuPage& page : kMenuPages) {
        for (int column = 0; column < 2; ++column) {
            // A page fills each column that shows it; the same page on both sides gets buttons in
            // both.
            if ((column == 0 ? m_state.leftPage : m_state.rightPage) != page.base) continue;
            const core::MenuArray* array = menus.array(page.array);
            // A page whose array the menus lack gives no buttons.
            if (!array) continue;
            int row = 0;
            for (const core::MenuElement& e : array->elements) {
                if (!countsOnPage(page.base, e)) continue;
                TouchButton b;
                // The button number is the page base plus the element index, so click recovers the
                // index as n - tag.
                b.n = page.base + e.index;
                b.tag = page.base;
                b.caption = e.caption + " ";
                b.enabled = e.enabled;
                b.highlighted = e.checked;
                b.column = column;
                // Rows count from 1 over the buttons actually added, so skipped elements leave no
                // gaps.
                b.row = ++row;
                out.buttons.push_back(std::move(b));
            }
        }
    }
    if (m_state.leftPage == kPageQuick) addQuickPage(out, 0, menus, facts);
    if (m_state.rightPage == kPageQuick) addQuickPage(out, 1, menus, facts);
    return out;
}

void TouchMenuModel::addQuickPage(TouchMenuContent& out, int column, const core::MenuModel& menus,
                                  const MenuFacts& facts) const {
    int row = 0;
    auto add = [&](int n, std::string caption, bool highlighted = false) {
        TouchButton b;
        b.n = n;
        b.tag = kPageQuick;
        b.caption = std::move(caption);
        b.highlighted = highlighted;
        b.column = column;
        b.row = ++row;
        out.buttons.push_back(std::move(b));
    };
    for (int i = 0; i < 4; ++i)
        if (!facts.programs[static_cast<std::size_t>(i)].empty())
            add(201 + i, facts.programs[static_cast<std::size_t>(i)]);
    // The gap uses up a row number, so the next button sits one row lower.
    ++row; // a gap below the programs
    // The caption uses MGPS element 3 while the source runs, else element 2; the button exists
    // only when the menu bar is hidden.
    if (facts.menuBarHidden) add(205, menuText(menus, "MGPS", facts.sourceRunning ? 3 : 2) + " ");
    add(206, core::language().text(80) + " ");
    const core::MenuElement* mini = menus.element("MPOI", 2);
    // The button is highlighted when MPOI element 2 is checked; a missing element counts as
    // unchecked.
    add(207, menuText(menus, "MPOI", 2) + " ", mini && mini->checked);
    add(208, menuText(menus, "MKarte", 2) + " ");
    // Outside embedded mode, button 209 sits one row lower.
    if (!facts.embedded) ++row;
    add(209, (facts.embedded ? menuText(menus, "MPOI", 3) : menuText(menus, "MTMaus", 2)) + " ");
    if (facts.embedded) add(210, menuText(menus, "MExtra", 5) + " ");
}

int TouchMenuModel::autoexitSeconds(const core::SettingsTables& s) {
    const double v = s.wertNumber(werte::kTouchMenuSeconds, 0);
    // The value is clamped to -1..86400 and truncated, so 30.7 gives 30; NaN or infinity gives 0,
    // which turns auto-close off.
    return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0, 86400.0)) : 0;
}

void TouchMenuModel::open(int leftPage, const core::SettingsTables& s, int rightPage) {
    // A negative rightPage keeps the current right page unless it is below 1 or isOpen is false,
    // in which case the quick page is used.
    if (rightPage >= 0)
        m_state.rightPage = rightPage;
    else if (m_state.rightPage < 1 || !isOpen())
        m_state.rightPage = kPageQuick;
    m_state.leftPage = leftPage;
    // Each opening restarts the countdown from the configured seconds.
    m_state.countdown = autoexitSeconds(s);
}

void TouchMenuModel::mainMenu(const core::SettingsTables& s) {
    m_state.leftPage = kPageMenuBar;
    m_state.rightPage = kPageQuick;
    m_state.countdown = autoexitSeconds(s);
}

bool TouchMenuModel::opensWindow(int n) {
    static constexpr std::array<int, 20> kOpeners{32, 33, 36, 37,  42,  57,  68,  74,  77,  80,
                                                  92, 93, 95, 150, 165, 176, 207, 208, 209, 210};
    if (n >= 132 && n <= 135) return true;
    return std::find(kOpeners.begin(), kOpeners.end(), n) != kOpeners.end();
}

ClickOutcome TouchMenuModel::click(int n, int tag, bool embedded, const core::SettingsTables& s) {
    ClickOutcome out;
    if (opensWindow(n)) {
        out.hideWindow = true;
        // A click that opens another window hides the menu and sets the countdown to -5, so tick
        // reports it due at once.
        m_state.countdown = -5;
    } else {
        // Any other click restarts the countdown.
        m_state.countdown = autoexitSeconds(s);
    }
    core::MenuCommands& commands = core::menuCommands();
    // Menu-bar buttons either switch the right column to a sub-page from kSubPages or run the
    // bar's own command n.
    if (tag == kPageMenuBar) {
        auto sub = std::find_if(kSubPages.begin(), kSubPages.end(),
                                [n](const auto& p) { return p.first == n; });
        if (sub != kSubPages.end())
            m_state.rightPage = sub->second;
        else
            commands.run("Menu", n);
    } else if (tag == kPageQuick) {
        switch (n) {
        case 205:
            commands.run("MGPS", 2);
            break;
        case 207:
            commands.run("MPOI", 2);
            break;
        case 208:
            commands.run("MKarte", 2);
            break;
        case 209:
            if (embedded)
                commands.run("MPOI", 3);
            else
                commands.run("MTMaus", 2);
            break;
        case 210:
            commands.run("MExtra", 5);
            break;
        default:
            // 201 to 204 and 206 are keys for the main window's keyboard handler, which has
            // nothing to do in this program.
            break;
        }
    } else if (const char* array = pageArray(tag)) {
        // Page buttons run element n - tag of their page's array, undoing the numbering used in
        // build.
        commands.run(array, n - tag);
    }
    // Button 16 of the menu bar returns with exitRan set, before the close check.
    if (n == 16 && tag == kPageMenuBar) {
        out.exitRan = true;
        return out;
    }
    // Button 71 asks the caller to close the menu window, whatever its tag.
    if (n == 71) out.closeWindow = true;
    return out;
}

bool TouchMenuModel::tick(const core::SettingsTables& s) {
    // With auto-close off the countdown stands still, so only a negative value already set, such
    // as -5 from click, reports due.
    if (autoexitSeconds(s) > 0) --m_state.countdown;
    return m_state.countdown < 0;
}

std::optional<double> TouchMenuModel::remaining(const core::SettingsTables& s) const {
    const int total = autoexitSeconds(s);
    if (total <= 0) return std::nullopt;
    // The fraction of time left, clamped to 0..1: 15 of 30 seconds gives 0.5.
    return std::clamp(static_cast<double>(m_state.countdown) / total, 0.0, 1.0);
}

std::string TouchMenuModel::closeCaption(const std::string& closeText,
                                         const core::SettingsTables& s) const {
    // The count shows only for its last values, 5 down to 0, for example "Close (3) ".
    if (autoexitSeconds(s) > 0 && m_state.countdown >= 0 && m_state.countdown <= 5)
        return closeText + " (" + std::to_string(m_state.countdown) + ") ";
    return closeText + " ";
}

void TouchMenuModel::closed() {
    // Both columns get kPageClosed, and bar mode ends.
    m_state.leftPage = kPageClosed;
    m_state.rightPage = kPageClosed;
    m_state.barMode = false;
}

bool reraiseDue(int secondOfMinute, bool embedded, bool barMode, bool check214, bool weAreInFront) {
    // This applies only in embedded or bar mode, on seconds divisible by 5, and never while the
    // window is already in front; outside embedded mode check214 must also be on. Example:
    // embedded at second 10 and not in front gives true, while second 12 gives false.
    if (!embedded && !barMode) return false;
    if (secondOfMinute % 5 != 0) return false;
    return (embedded || check214) && !weAreInFront;
}

} // namespace ortavis::touch
