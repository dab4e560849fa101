#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace ortavis::gps {

// The state of one text label of the dashboard (Uhrzeit, GPS_Status, GPS_Daten, ...).
struct DashboardLabel {
    std::string text;            // Windows-1252
    bool visible = true;
    bool hasForeColor = false;
    std::uint32_t foreColor = 0; // blue-green-red, like the settings' colours
};

// The labels by their control names. The domain code writes them; the dashboard widget shows
// them at its next repaint.
class DashboardLabels {
public:
    DashboardLabel& operator[](const std::string& name) { return m_labels[name]; }
    const DashboardLabel* find(const std::string& name) const {
        auto it = m_labels.find(name);
        return it == m_labels.end() ? nullptr : &it->second;
    }
    const std::map<std::string, DashboardLabel>& all() const { return m_labels; }

private:
    std::map<std::string, DashboardLabel> m_labels;
};

DashboardLabels& dashboardLabels();

// Where the display update after a sentence begins.
enum class DisplayStart {
    Begin,      // after an odometer leg: from the trip counter label
    Step2,      // after a position sentence without a leg: from step 2 (coordinates)
    Satellites, // after any other sentence: from the satellite label
    All,        // a redraw request: every label
};

// The display update after an evaluated sentence: fills the labels from the GPS state.
void DisplayUpdate(DisplayStart start);

} // namespace ortavis::gps
