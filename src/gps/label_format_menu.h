#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/menu_model.h"
#include "gps/skin_layout.h"

namespace ortavis::gps {

enum class PointerButton { Left, Right, Other };

// The font values the font dialog shows and returns.
struct FontChoice {
    std::string name;
    double size = 9; // points, as shown in the window
    bool bold = false;
    bool italic = false;
    bool strikethru = false;
    bool underline = false;
};

// The dialogs behind the menu entries; the window shows real ones, tests answer them.
class FormatDialogs {
public:
    virtual ~FormatDialogs() = default;
    // No value: the user cancelled.
    virtual std::optional<FontChoice> chooseFont(const FontChoice& current) = 0;
    virtual std::optional<std::uint32_t> chooseColour(std::uint32_t currentBgr) = 0;
};

// The main window as the press on the information label needs to know it.
struct FormatWindowState {
    bool maximised = false;
    bool fullScreen = false; // MOber 4 carries its check mark
};

// The label format menu ("Labelformat") of the dashboard: which control is being formatted, the
// entries MTMaus 1 to 9 with their state, what a press on a label opens, and the effect of each
// entry. The dashboard widget shows the menu and the dialogs; the logic lives here.
class LabelFormatMenu {
public:
    static constexpr int kEntries = 9;
    static constexpr const char* kWindow = "GPSWindow"; // the window itself is being dragged

    struct Entry {
        const char* caption;
        bool visible;
        bool enabled = true;
        bool checked = false;
    };

    // What the widget has to do after a press.
    struct PressResult {
        // TouchMenu: the touch menu on its label page; TouchMenuMain: on the menu bar;
        // QuickStart: the quick start screen.
        enum class Show {
            Nothing,
            ContextMenu,
            TouchMenu,
            TouchMenuMain,
            QuickStart
        } show = Show::Nothing;
        bool stopPointerTimer = false;
        bool startWindowDrag = false; // the pointer becomes the four-way arrow
    };

    LabelFormatMenu();

    // A press on a dashboard label or drawing area (name of the control), at x, y in the
    // control's own pixels. `transparent`: the control's background style.
    PressResult press(const std::string& control, PointerButton button, int x, int y,
                      bool transparent, const FormatWindowState& window = {});

    // A press on an instrument (Anzeige_Tacho, ...). The right button, or the left one while
    // the skin is being adjusted (MOber 26), formats the instrument like a label; the left
    // button opens the touch menu on the menu bar when touch operation is on, or the quick
    // start screen. upperHalf: the press lies in the upper half of the main window.
    PressResult pressInstrument(const std::string& control, PointerButton button, bool transparent,
                                bool skinAdjusting, bool upperHalf);

    // The entries' states into the menu model, where the touch menu reads them.
    void mirrorInto(core::MenuModel& menus) const;
    // After an entry ran from the touch menu: the entries follow the control's background.
    void refresh(bool transparent) { popFormat(transparent); }

    const Entry& entry(int n) const { return m_entries[static_cast<std::size_t>(n - 1)]; }
    const std::string& formatting() const { return m_formatting; }
    int pressX() const { return m_pressX; }
    int pressY() const { return m_pressY; }

    // Runs entry n (1 to 5) on the control being formatted. `fontScale` converts the skin's
    // font size to the window's (the proportional layout). Returns whether the control's look
    // changed. Entries 7 to 9 are the TMC receiver's station commands, which the window runs.
    bool choose(int n, ControlAppearance& control, FormatDialogs& dialogs, double fontScale = 1);

    // Called when the context menu has closed: the RDS line's station entries hide again.
    void menuClosed();

private:
    void popFormat(bool transparent);
    void finishFormatting();

    std::array<Entry, kEntries> m_entries;
    std::string m_formatting;
    int m_pressX = 0;
    int m_pressY = 0;
};

// The new position of the window along one axis while it is dragged by the information label:
// moved by delta, but at least `keep` pixels of it stay on the screen.
int dragWindowAxis(int position, int delta, int size, int screen, int keep = 7);

// The pointer that hides after a while without movement (Check 251) and wakes up when moved.
class PointerWake {
public:
    // A movement: shows a hidden pointer, and restarts the hiding timer when hiding is on.
    void moved();
    // The hiding timer elapsed.
    void timerElapsed();
    void setHiding(bool on); // Check 251 as applied by the settings
    void stop();             // the timer stops (a menu opens), the pointer stays as it is
    bool hidden() const { return m_hidden; }
    bool timerRunning() const { return m_timer; }

private:
    bool m_hidden = false;
    bool m_timer = false;
};

} // namespace ortavis::gps
