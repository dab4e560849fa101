/*
 * Holds the overlay's show, timed close and dismiss decisions without any window, so that the
 * clock and input can be passed in. Every path out of the shown state goes through hide, which
 * clears the tag and the close time.
 */
#include "poi/warn_overlay_state.h"

#include <algorithm>

namespace ortavis::poi {

void WarnOverlayState::show(std::int64_t nowMs, Point mouse, int seconds) {
    m_shown = true;
    m_tag = "All";
    m_mouse = mouse;
    // A stay of 0 seconds or less would close the warning before anyone saw it.
    m_closeAt = nowMs + std::max(seconds, 1) * std::int64_t{1000};
}

bool WarnOverlayState::closeDue(std::int64_t nowMs) {
    if (!m_shown || nowMs < m_closeAt) return false;
    hide();
    return true;
}

bool WarnOverlayState::dismissByMouse(Point mouse) {
    // Equality in either coordinate keeps the overlay, so a move along one axis alone does not
    // dismiss it.
    if (!m_shown || mouse.x == m_mouse.x || mouse.y == m_mouse.y) return false;
    hide();
    return true;
}

bool WarnOverlayState::dismissByKey(bool space) {
    if (!m_shown || !space) return false;
    hide();
    return true;
}

void WarnOverlayState::hide() {
    m_shown = false;
    m_tag.clear();
    m_closeAt = 0;
}

} // namespace ortavis::poi
