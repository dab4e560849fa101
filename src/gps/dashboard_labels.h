#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ortavis::gps {

// The state of one text label of the dashboard (Uhrzeit, GPS_Status, GPS_Daten, ...).
struct DashboardLabel {
    std::string text; // Windows-1252
    bool visible = true;
    bool hasForeColor = false;
    std::uint32_t foreColor = 0; // blue-green-red, like the settings' colours
};

// The dashboard's labels and drawing areas, numbered in the order the dashboard creates them.
// What is written after every sentence is addressed by number; everything else may use the
// control name.
enum class Label : std::uint8_t {
    GPS_Daten,
    Uhrzeit,
    GPS_Status,
    GPS_FIX,
    GPS_Satelliten,
    Geschwindigkeit,
    Geschwindigkeit2,
    GPS_Hoehe,
    Hoehenwerte,
    Kilometer,
    GPS_Lgrad,
    GPS_Bgrad,
    GPS_DGPS,
    GPS_Empfang,
    RDS_Info,
    Nav_Data,
    Nav_Destination,
    Buffer,
    Anzeige_Tacho, // the drawing areas
    Anzeige_Kompass,
    Anzeige_Sats,
    Anzeige_Hoehe,
    Anzeige_Empfang,
};
constexpr int kTextLabels = 18; // GPS_Daten to Buffer
constexpr int kLabels = 23;
// The control name ("Uhrzeit"); a name that is none of them gives no number.
const char* labelName(Label label);
std::optional<Label> labelNamed(std::string_view name);

// The labels' state. The domain code writes them; the dashboard widget shows them at its next
// repaint. The drawing areas keep only their visibility here. Names that are no control of the
// dashboard are kept as well, by name.
class DashboardLabels {
public:
    DashboardLabel& operator[](Label label) { return m_labels[static_cast<std::size_t>(label)]; }
    const DashboardLabel& operator[](Label label) const {
        return m_labels[static_cast<std::size_t>(label)];
    }
    DashboardLabel& operator[](const std::string& name) {
        if (auto label = labelNamed(name)) return (*this)[*label];
        return m_others[name];
    }
    const DashboardLabel* find(const std::string& name) const {
        if (auto label = labelNamed(name)) return &(*this)[*label];
        auto it = m_others.find(name);
        return it == m_others.end() ? nullptr : &it->second;
    }

private:
    std::array<DashboardLabel, kLabels> m_labels{};
    std::map<std::string, DashboardLabel> m_others;
};

DashboardLabels& dashboardLabels();

// Where the display update after a sentence begins.
enum class DisplayStart {
    Begin,      // after an odometer leg: from the trip counter label
    Step2,      // after a position sentence without a leg: from step 2 (coordinates)
    Satellites, // after any other sentence: from the satellite label
    All,        // a redraw request: every label
};

// The display update after an evaluated sentence: fills the labels from the GPS state in a fixed
// order (trip counter, coordinates, track point, satellites, buffer, reception, altitude,
// differential status, speedometer calibration, speed), then hands on to the instruments.
void DisplayUpdate(DisplayStart start);

// Hears of every evaluated position sentence with a fix, during the display update: the odometer
// leg of that sentence (GpsState LegKm, 0 when none), KmhSpeed and SmoothedAltitude. The trip
// statistics listen here; the window installs them.
using PositionFeed = std::function<void(double legKm, double speed, double altitudeM)>;
void setPositionFeed(PositionFeed feed);

// What the display update keeps for the rest of one evaluation.
struct LabelUpdateState {
    std::int16_t uncalibratedSpeed = 0; // Speed before the calibration of this evaluation
    bool speedCalibrated = false;       // Speed holds the calibrated value until restored
    std::uint32_t receptionColor = 255; // colour of the reception quality, for the bar
};
const LabelUpdateState& labelUpdateState();

// Puts the uncalibrated speed back at the end of an evaluation, so the next smoothing step works
// on what the receiver said.
void restoreUncalibratedSpeed();

// The calibrated speed for the speedometer deviations in Werte 205, 206 and 207 (speed units at
// 50, 100 and 150). The same on every system, whatever its decimal separator.
double calibratedSpeed(double speed);

// Shows or hides the labels and instruments by their switches (Check 0/2, 20, 21, 30, 35 ...).
void applyDashboardVisibility();

} // namespace ortavis::gps
