/*
 * Fills the dashboard labels from the GPS state after each evaluated sentence and keeps the state
 * of one evaluation. DisplayUpdate runs its steps in a fixed order: trip counter, coordinates with
 * track point and position feed, then satellites, buffer, reception, altitude, differential
 * status, calibration, speed, instruments and the copy of the drive figures for templates.
 * calibrate overwrites the GPS speed for the rest of the evaluation, and restoreUncalibratedSpeed
 * puts the receiver's value back. The labels, the update state and the position feed are
 * function-local statics, reached through their accessors.
 */
#include "gps/dashboard_labels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "base/app_state.h"
#include "base/clock.h"
#include "base/text.h"
#include "core/language.h"
#include "core/notices.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/track_store.h"
#include "gps/drive_figures.h"
#include "gps/formats.h"
#include "gps/gps_state.h"
#include "gps/instruments.h"
#include "gps/receive_state.h"

namespace ortavis::gps {

namespace {

constexpr std::uint32_t kRed = 255;
constexpr std::uint32_t kGreen = 65280;
constexpr std::uint32_t kYellow = 65535;

PositionFeed& positionFeed() {
    static PositionFeed feed;
    return feed;
}

LabelUpdateState& updateState() {
    static LabelUpdateState state;
    return state;
}

const std::string& text(int n) {
    return core::language().text(n);
}

void setLabel(const char* name, std::string value) {
    dashboardLabels()[name].text = std::move(value);
}

// A clock text "h:mm:ss" as a fraction of a day; no value when it does not read as one.
std::optional<double> timeOfDayFromClockText(const std::string& clockText) {
    // Reads three numbers split by two colons, so "12:5:7" passes, while "12.05.07" and "25:00:00"
    // give no value. For example, "12:00:00" gives 43200 / 86400 = 0.5.
    int h = 0, m = 0, s = 0;
    char c1 = 0, c2 = 0;
    if (std::sscanf(clockText.c_str(), "%d%c%d%c%d", &h, &c1, &m, &c2, &s) != 5 || c1 != ':' ||
        c2 != ':')
        return std::nullopt;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return std::nullopt;
    return (h * 3600.0 + m * 60.0 + s) / 86400;
}

void addTrackPoint(const GpsState& gps) {
    core::TrackStore* store = core::mainTrackStore();
    if (!store) return;
    // The point's time is today's local date plus the receiver's clock time when that reads; now
    // 45000.9 with "12:00:00" gives 45000.5. Otherwise the local now is used.
    const double now = localDateTimeDays(core::clock().now());
    core::TrackPoint point;
    point.lonDeg = static_cast<float>(gps.Longitude);
    point.latDeg = static_cast<float>(gps.Latitude);
    // A garbled speed field must not overflow the whole km/h.
    point.kmh =
        std::isfinite(gps.KmhSpeed) ? static_cast<int>(std::clamp(gps.KmhSpeed, 0.0, 100000.0)) : 0;
    // Only the low byte of the shown satellite count is kept.
    point.satellites = gps.SatellitesShown & 0xFF;
    auto clockTime = timeOfDayFromClockText(gps.ClockText);
    point.time = clockTime ? std::floor(now) + *clockTime : now;
    point.altitudeM = gps.SmoothedAltitude;
    point.courseDeg = static_cast<int>(std::lround(gps.Course));
    core::mainTrackStore()->addPoint(point);
}

void showReception(double hdop) {
    std::uint32_t colour;
    int word;
    // HDOP above 4 is red (text 45) and strictly between 0 and 2 is green (46). Exactly 0 is red
    // (48). Everything else is yellow (47), which covers 2 to 4 as well as negative or NaN values.
    if (hdop > 4) {
        word = 45;
        colour = kRed;
    } else if (hdop > 0 && hdop < 2) {
        word = 46;
        colour = kGreen;
    } else if (hdop == 0) {
        word = 48;
        colour = kRed;
    } else {
        word = 47;
        colour = kYellow;
    }
    auto& label = dashboardLabels()["GPS_Empfang"];
    label.text = text(43) + signBlank(hdop) + text(word);
    label.hasForeColor = true;
    label.foreColor = colour;
    // Kept for the reception bar, which reads it through labelUpdateState.
    updateState().receptionColor = colour;
}

void showAltitude(const GpsState& gps) {
    // A zero unit character gives an empty unit text instead of an embedded NUL.
    std::string unit(1, gps.AltitudeUnit);
    std::string value = text(50) + formatNumber(gps.Altitude, "0.0") + " " +
                        core::toLower(gps.AltitudeUnit ? unit : std::string());
    if (core::settings().checkOn(check::kShowGeoid)) {
        std::string geoidUnit(1, gps.GeoidUnit);
        value += " (GeoID " + formatNumber(gps.GeoidSeparation, "0.0") + " " +
                 core::toLower(gps.GeoidUnit ? geoidUnit : std::string()) + ")";
    }
    setLabel("GPS_Hoehe", value);
}

void showDifferential(const GpsState& gps) {
    // Only fix quality 2 shows the correction age; any other quality shows text 55.
    if (gps.FixQuality != 2) {
        setLabel("GPS_DGPS", text(55));
        return;
    }
    std::string value = FillTemplate(text(51), gps.DgpsAge);
    auto station = core::parseDecimal(gps.DgpsStation);
    // The station is added only when its text reads as a number above 0.
    if (station && *station > 0) value += text(53) + gps.DgpsStation;
    setLabel("GPS_DGPS", value);
}

// Applies the calibration of this evaluation when the user asked for it everywhere (Check 62).
void calibrate(GpsState& gps) {
    auto& state = updateState();
    // Stored on every call, so the speed label and restoreUncalibratedSpeed have the receiver's
    // value even when no calibration is applied.
    state.uncalibratedSpeed = gps.Speed;
    if (!core::settings().checkOn(check::kCalibratedEverywhere)) return;
    // Speed is a whole number, so the calibrated value is rounded; RawSpeed keeps its fraction.
    gps.Speed = static_cast<std::int16_t>(std::nearbyint(calibratedSpeed(gps.Speed)));
    gps.RawSpeed = calibratedSpeed(gps.RawSpeed);
    state.speedCalibrated = true;
}

void showSpeed(GpsState& gps) {
    auto& s = core::settings();
    const auto& state = updateState();
    setLabel("Geschwindigkeit",
             signBlank(state.uncalibratedSpeed) + " " + text(s.checkOn(check::kMiles) ? 8 : 9));
    setLabel("Geschwindigkeit2", plainNumber(gps.Speed));
    if (gps.FixQuality > 0) {
        // In miles mode RawSpeed is turned back into km/h, so 31.05 / 0.621 = 50.
        const double kmh = s.checkOn(check::kMiles) ? gps.RawSpeed / 0.621 : gps.RawSpeed;
        const double now = localDateTimeDays(core::clock().now());
        const double timeOfDay = now - std::floor(now);
        // The fix counts as old once more than 0.00008 day, about 6.9 s, has passed since wait
        // start plus time to fix. A negative TimeToFix means there is no fix time yet.
        const bool fixOld =
            gps.TimeToFix >= 0 && timeOfDay - (gps.FixWaitStart + gps.TimeToFix) > 0.00008;
        // BeschleunigungMessen gets the time of day in seconds, so a timeOfDay of 0.5 gives 43200.
        BeschleunigungMessen(kmh, timeOfDay * 86400, fixOld);
        SteigungPruefen(gps.Altitude);
        // An empty text means there is nothing to report. Otherwise the notice kind depends on the
        // measurements-as-notice switch.
        std::string measurement = takeMeasurementText();
        if (!measurement.empty())
            core::Hinweis(measurement, s.checkOn(check::kMeasurementsAsNotice) ? 4 : 104);
    }
}

// The templates read the drive's figures without knowing the instruments.
void copyDriveFigures() {
    const Instruments& all = instruments();
    DriveFigures& f = driveFigures();
    f.maxSpeed = all.tacho.statistics.maximum;
    f.averageSpeed = all.tacho.statistics.average;
    f.highestAltitude = all.hoehe.highestAltitude;
    f.lowestAltitude = all.hoehe.lowestAltitude;
    f.averageAltitude = all.hoehe.averageAltitude;
}

} // namespace

DashboardLabels& dashboardLabels() {
    static DashboardLabels labels;
    return labels;
}

void setPositionFeed(PositionFeed feed) {
    positionFeed() = std::move(feed);
}

const LabelUpdateState& labelUpdateState() {
    return updateState();
}

double calibratedSpeed(double v) {
    // The correction term is used as computed. (Passing it through its text form and a reader
    // that only knows the point would cut it to a whole number on systems with a decimal comma.)
    const auto& s = core::settings();
    // The deviation of the band the speed falls in is scaled by that band's reference speed. For
    // example, v 40 with 2 at 50 gives 40 + 40·2/50 = 41.6, and v 120 with 3 at 150 gives 122.4.
    if (v <= 50) return v + v * ReadNumber(s.wert(werte::kCalibrationAt50)) / 50;
    if (v <= 100) return v + v * ReadNumber(s.wert(werte::kCalibrationAt100)) / 100;
    return v + v * ReadNumber(s.wert(werte::kCalibrationAt150)) / 150;
}

void restoreUncalibratedSpeed() {
    auto& state = updateState();
    // Nothing happens unless calibrate changed the speed in this evaluation, so a second call
    // changes nothing.
    if (!state.speedCalibrated) return;
    gpsState().Speed = state.uncalibratedSpeed;
    state.speedCalibrated = false;
}

void DisplayUpdate(DisplayStart start) {
    auto& gps = gpsState();
    auto& s = core::settings();
    // Begin and All start at the trip counter, and Step2 starts at the coordinates. Satellites
    // skips both, and every start runs all steps after its own.
    const bool fromBegin = start == DisplayStart::Begin || start == DisplayStart::All;
    const bool position = fromBegin || start == DisplayStart::Step2;

    if (fromBegin) {
        setLabel("Kilometer", formatNumber(gps.DayKm, "0.000") + " / " +
                                  formatNumber(gps.TotalKm, "0.0") + " " +
                                  text(s.checkOn(check::kMiles) ? 38 : 39));
    }
    if (position) {
        // Arms the odometer and stores the coordinate texts now shown as the previous ones.
        gps.OdometerArmed = true;
        gps.PreviousLongitudeText = gps.LongitudeText;
        gps.PreviousLatitudeText = gps.LatitudeText;
        ShowCoordinates(gps.LatitudeText, gps.LongitudeText, gps.NorthSouth, gps.EastWest);
        // A track point is added only with a fix, tracking on and the track store in state 1.
        if (gps.FixQuality > 0 && core::app().trackingActive && core::app().trackStoreState == 1)
            addTrackPoint(gps);
        if (gps.FixQuality > 0 && positionFeed())
            positionFeed()(gps.LegKm, gps.KmhSpeed, gps.SmoothedAltitude);
    }
    if (s.checkOn(check::kSatelliteText)) {
        setLabel("GPS_Satelliten",
                 FillTemplate(text(40), std::to_string(gps.SatellitesShown),
                              std::to_string(gps.SatellitesInView), gps.SatellitesUsed));
    }
    if (s.checkOn(check::kInfoLabel)) {
        // Shows the byte count divided by 50, rounded, so 2500 bytes show 50%.
        const double fill = std::round(receiveState().ReceiveBuffer.size() / 50.0);
        setLabel("Buffer", text(42) + signBlank(fill) + "%");
    }
    showReception(gps.Hdop);
    if (s.checkOn(check::kAltitudeText)) showAltitude(gps);
    if (s.checkOn(check::kDgps)) showDifferential(gps);
    calibrate(gps);

    // The speed labels and measurements run only when a speed sentence came, and drawInstruments
    // is told the same.
    const bool speedCame = gps.VtgSeen;
    if (speedCame) showSpeed(gps);
    drawInstruments(speedCame);
    // Runs last, so the templates read the figures of this pass.
    copyDriveFigures();
}

void applyDashboardVisibility() {
    struct Switch {
        int check;
        const char* name;
    };
    // Some switches drive two controls: the coordinates switch drives both coordinate labels, and
    // the info label switch drives GPS_Daten and Buffer.
    static constexpr Switch kSwitches[] = {
        {check::kNavData, "Nav_Data"},
        {check::kNavDestination, "Nav_Destination"},
        {check::kReceptionBar, "Anzeige_Empfang"},
        {check::kCoordinates, "GPS_Lgrad"},
        {check::kCoordinates, "GPS_Bgrad"},
        {check::kStationInfo, "RDS_Info"},
        {check::kInfoLabel, "GPS_Daten"},
        {check::kInfoLabel, "Buffer"},
        {check::kGpsStatus, "GPS_Status"},
        {check::kDgps, "GPS_DGPS"},
        {check::kSatelliteText, "GPS_Satelliten"},
        {check::kSpeedText, "Geschwindigkeit"},
        {check::kFixTime, "GPS_FIX"},
        {check::kClock, "Uhrzeit"},
        {check::kReceptionText, "GPS_Empfang"},
        {check::kAltitudeText, "GPS_Hoehe"},
        {check::kAltitudeValues, "Hoehenwerte"},
        {check::kOdometer, "Kilometer"},
        {check::kSpeedometer, "Anzeige_Tacho"},
        {check::kSpeedAsText, "Geschwindigkeit2"},
        {check::kCompass, "Anzeige_Kompass"},
        {check::kSatelliteView, "Anzeige_Sats"},
    };
    auto& s = core::settings();
    auto& labels = dashboardLabels();
    for (const auto& sw : kSwitches) labels[sw.name].visible = s.checkOn(sw.check);
    // The altitude drawing area has no switch of its own; it shows when either profile is on.
    labels["Anzeige_Hoehe"].visible =
        s.checkOn(check::kAltitudeProfile) || s.checkOn(check::kSpeedProfile);
}

} // namespace ortavis::gps
