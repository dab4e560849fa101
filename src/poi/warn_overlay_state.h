#pragma once

#include <cstdint>
#include <string>

namespace ortavis::poi {

// The warning overlay's own state: shown or not, the close time on the program's millisecond
// tick, and the mouse position at the moment it was shown. The windows ask it what to do.
class WarnOverlayState {
public:
    struct Point {
        int x = 0, y = 0;
    };

    // WarnShow: shown, closing "All" after the given seconds from now.
    void show(std::int64_t nowMs, Point mouse, int seconds);
    // The close timer: true when the overlay is to close now (it is then hidden).
    bool closeDue(std::int64_t nowMs);
    // A mouse movement dismisses the overlay only when it moved in both x and y.
    bool dismissByMouse(Point mouse);
    // The space bar dismisses it.
    bool dismissByKey(bool space);

    bool shown() const { return m_shown; }
    const std::string& tag() const { return m_tag; }
    std::int64_t closeAtMs() const { return m_closeAt; }

private:
    void hide();

    bool m_shown = false;
    std::string m_tag;
    std::int64_t m_closeAt = 0;
    Point m_mouse;
};

} // namespace ortavis::poi
