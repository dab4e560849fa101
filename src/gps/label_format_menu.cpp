/*
 * Keeps the dashboard's label format menu: which control is being formatted, where it was pressed,
 * and the visible, enabled and checked state of the nine entries. A press through press or
 * pressInstrument sets the formatted control and calls popFormat to prepare the entries, then
 * tells the widget what to show. choose then applies the entry to the control's appearance through
 * the dialogs and clears the formatted control. menuClosed hides the station entries again.
 * PointerWake is a two-flag state for hiding the pointer, and dragWindowAxis limits a window drag.
 */
#include "gps/label_format_menu.h"

#include "base/app_state.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/window_services.h"
#include "gps/receive_state.h"

namespace ortavis::gps {

namespace {

// rfind starting at position 0 only tests the prefix, so any name beginning with "Anzeige_" counts
// as a drawing area, whose font or text colour change requests a redraw.
bool isDrawingArea(const std::string& name) {
    return name.rfind("Anzeige_", 0) == 0;
}

} // namespace

// Entry 1 and entries 6 to 9 (a separator and three station commands) start hidden; entries 2 to 5
// are visible.
LabelFormatMenu::LabelFormatMenu()
    : m_entries{{{"Einteilung \xe4ndern", false},
                 {"Schriftart...", true},
                 {"Schriftfarbe...", true},
                 {"Hintergrund...", true},
                 {"Transparent", true},
                 {"-", false},
                 {"Sender halten / Automatik - H", false},
                 {"N\xe4"
                  "chsten Sender suchen - N",
                  false},
                 {"Mem sperren / Alle aktiv - M", false}}} {}

LabelFormatMenu::PressResult LabelFormatMenu::press(const std::string& control,
                                                    PointerButton button, int x, int y,
                                                    bool transparent,
                                                    const FormatWindowState& window) {
    PressResult result;
    const bool touch = core::settings().checkOn(check::kTouchscreen);
    // On a touchscreen any button opens the menu, not just the right one.
    const bool opens = button == PointerButton::Right || touch;
    m_formatting = control;

    // A left press on GPS_Daten drags the window unless it is maximised, or full screen outside
    // embedded mode; kWindow then replaces the control name.
    if (control == "GPS_Daten" && button == PointerButton::Left && !window.maximised &&
        (core::app().embedded || !window.fullScreen)) {
        m_formatting = kWindow;
        result.startWindowDrag = true;
        m_pressX = x;
        m_pressY = y;
    }
    if (control == "RDS_Info") {
        // The station commands belong to the RDS line only.
        m_pressX = x;
        m_pressY = y;
        // Only the RDS line reveals entries 6 to 9; menuClosed hides them again.
        if (opens)
            for (int n = 6; n <= 9; ++n) m_entries[static_cast<std::size_t>(n - 1)].visible = true;
    } else if (control == "Nav_Data" || control == "Nav_Destination") {
        m_pressX = x;
        m_pressY = y;
    } else if (!opens && control != "GPS_Daten") {
        m_pressX = x;
        m_pressY = y;
    }
    // A press that opens nothing leaves the entry states as they were.
    if (!opens) return result;

    // The shared label handler stops the hiding of the pointer while the menu is open; the
    // navigation labels and the RDS line leave it running.
    result.stopPointerTimer =
        control != "Nav_Data" && control != "Nav_Destination" && control != "RDS_Info";
    popFormat(transparent);
    const bool touchMenu = touch && core::settings().checkOn(check::kTouchMenu);
    result.show = touchMenu ? PressResult::Show::TouchMenu : PressResult::Show::ContextMenu;
    return result;
}

LabelFormatMenu::PressResult LabelFormatMenu::pressInstrument(const std::string& control,
                                                              PointerButton button,
                                                              bool transparent, bool skinAdjusting,
                                                              bool upperHalf) {
    PressResult result;
    const core::SettingsTables& s = core::settings();
    const bool touchMenu = s.checkOn(check::kTouchscreen) && s.checkOn(check::kTouchMenu);
    m_formatting = control;
    // While entry 1 is checked, a right press opens nothing and falls through to the return below.
    const bool sizing = m_entries[0].checked; // the label sizing mode of MTMaus 1
    if ((button == PointerButton::Right || (button == PointerButton::Left && skinAdjusting)) &&
        !sizing) {
        result.stopPointerTimer = true;
        popFormat(transparent);
        result.show = touchMenu ? PressResult::Show::TouchMenu : PressResult::Show::ContextMenu;
        return result;
    }
    if (button != PointerButton::Left) return result;
    // The quick start screen wins when its check is on and the press is in the upper half or there
    // is no touchscreen. A touchscreen press in the lower half gets the main touch menu instead.
    if (s.checkOn(check::kQuickStartMenu) && (upperHalf || !s.checkOn(check::kTouchscreen)))
        result.show = PressResult::Show::QuickStart;
    else if (touchMenu)
        result.show = PressResult::Show::TouchMenuMain;
    return result;
}

void LabelFormatMenu::mirrorInto(core::MenuModel& menus) const {
    for (int n = 1; n <= kEntries; ++n) {
        const Entry& e = entry(n);
        menus.setVisible("MTMaus", n, e.visible);
        menus.setEnabled("MTMaus", n, e.enabled);
        menus.setChecked("MTMaus", n, e.checked);
    }
}

void LabelFormatMenu::popFormat(bool transparent) {
    // Entries 2, 3 and 5 are re-enabled on every pop, while entry 4 depends on the background
    // style.
    for (int n : {2, 3, 5}) m_entries[static_cast<std::size_t>(n - 1)].enabled = true;
    m_entries[4].checked = transparent;
    // A background colour makes no sense without a background.
    m_entries[3].enabled = !transparent;
}

void LabelFormatMenu::menuClosed() {
    for (int n = 6; n <= 9; ++n) m_entries[static_cast<std::size_t>(n - 1)].visible = false;
}

void LabelFormatMenu::finishFormatting() {
    m_formatting.clear();
    // The dashboard is redrawn here only while a redraw request is pending and GPS is not running.
    if (receiveState().RedrawRequest == 1 && !core::app().gpsRunning)
        core::window().redrawDashboard();
}

bool LabelFormatMenu::choose(int n, ControlAppearance& c, FormatDialogs& dialogs,
                             double fontScale) {
    const bool drawingArea = isDrawingArea(m_formatting);
    bool changed = false;
    switch (n) {
    case 2: {
        core::window().processEvents();
        // A non-positive scale becomes 1 so the division below never divides by zero. With skin
        // size 9 and scale 1.5 the dialog shows 13.5, and a chosen 12 stores 8.
        if (fontScale <= 0) fontScale = 1;
        FontChoice current{c.fontName, c.fontSize * fontScale, c.bold,
                           c.italic,   c.strikethru,           c.underline};
        if (auto font = dialogs.chooseFont(current)) {
            c.fontName = font->name;
            // The layout scales the skin's size to the window; the chosen size holds for the
            // window as it is now.
            c.fontSize = font->size / fontScale;
            c.bold = font->bold;
            c.italic = font->italic;
            c.strikethru = font->strikethru;
            c.underline = font->underline;
            if (drawingArea) receiveState().RedrawRequest = 1;
            changed = true;
        }
        finishFormatting();
        break;
    }
    case 3:
    case 4: {
        core::window().processEvents();
        std::uint32_t& colour = n == 3 ? c.foreColor : c.backColor;
        if (auto chosen = dialogs.chooseColour(colour)) {
            // Only the low 24 colour bits are kept.
            colour = *chosen & 0xFFFFFF;
            if (n == 3 && drawingArea) receiveState().RedrawRequest = 1;
            changed = true;
        }
        // The background colour clears the control without the redraw check.
        if (n == 3)
            finishFormatting();
        else
            m_formatting.clear();
        break;
    }
    case 5:
        // Transparency toggles without a dialog and leaves the formatted control set.
        c.transparent = !c.transparent;
        changed = true;
        break;
    default: // 7 to 9, the station commands, are the window's (they go to the TMC receiver)
        break;
    }
    return changed;
}

// Example with keep 7: position 100, delta -200, size 80 gives -100. Then -100 + 80 < 0, so the
// result becomes 7 - 80 = -73, leaving 7 pixels on screen.
int dragWindowAxis(int position, int delta, int size, int screen, int keep) {
    int p = position + delta;
    if (p + size < 0) p = keep - size;
    if (p > screen) p = screen - keep;
    return p;
}

// A move shows a hidden pointer and stops the timer, then restarts it only while hiding is
// checked.
void PointerWake::moved() {
    if (m_hidden) {
        m_timer = false;
        m_hidden = false;
    }
    if (core::settings().checkOn(check::kHidePointer)) m_timer = true;
}

void PointerWake::timerElapsed() {
    // A stopped timer never hides the pointer, which is how stop keeps it visible while a menu is
    // open.
    if (!m_timer) return;
    m_hidden = true;
    m_timer = false;
}

void PointerWake::setHiding(bool on) {
    m_timer = on;
    // Turning hiding off also shows the pointer at once.
    if (!on) m_hidden = false;
}

void PointerWake::stop() {
    m_timer = false;
}

} // namespace ortavis::gps
