#include "gps/dashboard_labels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string_view>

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

// Writes a label from its pieces into the string it already has, so that a label of the same
// length as before costs no new string.
void setLabel(Label label, std::initializer_list<std::string_view> pieces) {
    std::string& text = dashboardLabels()[label].text;
    text.clear();
    for (std::string_view piece : pieces) text += piece;
}

// A number in sign-blank form, formatted again only when it changed: the labels after each
// sentence mostly show what they showed before.
class SignBlankText {
public:
    std::string_view operator()(double value) {
        if (!m_known || value != m_value) {
            m_text = signBlank(value);
            m_value = value;
            m_known = true;
        }
        return m_text;
    }

private:
    double m_value = 0;
    bool m_known = false;
    std::string m_text;
};

struct SignBlankTexts {
    SignBlankText bufferFill;
    SignBlankText hdop;
    SignBlankText speed;
    SignBlankText speedFigure;
};

SignBlankTexts& signBlankTexts() {
    static SignBlankTexts texts;
    return texts;
}

// A clock text "h:mm:ss" as a fraction of a day; no value when it does not read as one.
std::optional<double> timeOfDayFromClockText(const std::string& clockText) {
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
    const double now = localDateTimeDays(core::clock().now());
    core::TrackPoint point;
    point.lonDeg = static_cast<float>(gps.Longitude);
    point.latDeg = static_cast<float>(gps.Latitude);
    // A garbled speed field must not overflow the whole km/h.
    point.kmh =
        std::isfinite(gps.KmhSpeed) ? static_cast<int>(std::clamp(gps.KmhSpeed, 0.0, 100000.0)) : 0;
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
    setLabel(Label::GPS_Empfang, {text(43), signBlankTexts().hdop(hdop), text(word)});
    auto& label = dashboardLabels()[Label::GPS_Empfang];
    label.hasForeColor = true;
    label.foreColor = colour;
    updateState().receptionColor = colour;
}

// A unit letter of the receiver in lower case; none when the receiver sent none.
std::string unitText(char unit) {
    return unit ? core::toLower(std::string(1, unit)) : std::string();
}

void showAltitude(const GpsState& gps) {
    const std::string altitude = formatNumber(gps.Altitude, "0.0");
    const std::string unit = unitText(gps.AltitudeUnit);
    if (!core::settings().checkOn(check::kShowGeoid)) {
        setLabel(Label::GPS_Hoehe, {text(50), altitude, " ", unit});
        return;
    }
    setLabel(Label::GPS_Hoehe,
             {text(50), altitude, " ", unit, " (GeoID ", formatNumber(gps.GeoidSeparation, "0.0"),
              " ", unitText(gps.GeoidUnit), ")"});
}

void showDifferential(const GpsState& gps) {
    if (gps.FixQuality != 2) {
        setLabel(Label::GPS_DGPS, {text(55)});
        return;
    }
    const std::string age = FillTemplate(text(51), gps.DgpsAge);
    auto station = core::parseDecimal(gps.DgpsStation);
    if (station && *station > 0)
        setLabel(Label::GPS_DGPS, {age, text(53), gps.DgpsStation});
    else
        setLabel(Label::GPS_DGPS, {age});
}

// Applies the calibration of this evaluation when the user asked for it everywhere (Check 62).
void calibrate(GpsState& gps) {
    auto& state = updateState();
    state.uncalibratedSpeed = gps.Speed;
    if (!core::settings().checkOn(check::kCalibratedEverywhere)) return;
    gps.Speed = static_cast<std::int16_t>(std::nearbyint(calibratedSpeed(gps.Speed)));
    gps.RawSpeed = calibratedSpeed(gps.RawSpeed);
    state.speedCalibrated = true;
}

void showSpeed(GpsState& gps) {
    auto& s = core::settings();
    const auto& state = updateState();
    setLabel(Label::Geschwindigkeit, {signBlankTexts().speed(state.uncalibratedSpeed), " ",
                                      text(s.checkOn(check::kMiles) ? 8 : 9)});
    // A whole number: its plain form is the sign-blank form without the blank.
    std::string_view figure = signBlankTexts().speedFigure(gps.Speed);
    if (figure.starts_with(' ')) figure.remove_prefix(1);
    setLabel(Label::Geschwindigkeit2, {figure});
    if (gps.FixQuality > 0) {
        const double kmh = s.checkOn(check::kMiles) ? gps.RawSpeed / 0.621 : gps.RawSpeed;
        const double now = localDateTimeDays(core::clock().now());
        const double timeOfDay = now - std::floor(now);
        const bool fixOld =
            gps.TimeToFix >= 0 && timeOfDay - (gps.FixWaitStart + gps.TimeToFix) > 0.00008;
        BeschleunigungMessen(kmh, timeOfDay * 86400, fixOld);
        SteigungPruefen(gps.Altitude);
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

namespace {
constexpr std::array<const char*, kLabels> kLabelNames = {
    "GPS_Daten",       "Uhrzeit",          "GPS_Status",     "GPS_FIX",       "GPS_Satelliten",
    "Geschwindigkeit", "Geschwindigkeit2", "GPS_Hoehe",      "Hoehenwerte",   "Kilometer",
    "GPS_Lgrad",       "GPS_Bgrad",        "GPS_DGPS",       "GPS_Empfang",   "RDS_Info",
    "Nav_Data",        "Nav_Destination",  "Buffer",         "Anzeige_Tacho", "Anzeige_Kompass",
    "Anzeige_Sats",    "Anzeige_Hoehe",    "Anzeige_Empfang"};
} // namespace

const char* labelName(Label label) {
    return kLabelNames[static_cast<std::size_t>(label)];
}

std::optional<Label> labelNamed(std::string_view name) {
    for (std::size_t i = 0; i < kLabelNames.size(); ++i)
        if (name == kLabelNames[i]) return static_cast<Label>(i);
    return std::nullopt;
}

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
    if (v <= 50) return v + v * ReadNumber(s.wert(werte::kCalibrationAt50)) / 50;
    if (v <= 100) return v + v * ReadNumber(s.wert(werte::kCalibrationAt100)) / 100;
    return v + v * ReadNumber(s.wert(werte::kCalibrationAt150)) / 150;
}

void restoreUncalibratedSpeed() {
    auto& state = updateState();
    if (!state.speedCalibrated) return;
    gpsState().Speed = state.uncalibratedSpeed;
    state.speedCalibrated = false;
}

void DisplayUpdate(DisplayStart start) {
    auto& gps = gpsState();
    auto& s = core::settings();
    const bool fromBegin = start == DisplayStart::Begin || start == DisplayStart::All;
    const bool position = fromBegin || start == DisplayStart::Step2;

    if (fromBegin) {
        setLabel(Label::Kilometer,
                 {formatNumber(gps.DayKm, "0.000"), " / ", formatNumber(gps.TotalKm, "0.0"), " ",
                  text(s.checkOn(check::kMiles) ? 38 : 39)});
    }
    if (position) {
        gps.OdometerArmed = true;
        gps.PreviousLongitudeText = gps.LongitudeText;
        gps.PreviousLatitudeText = gps.LatitudeText;
        ShowCoordinates(gps.LatitudeText, gps.LongitudeText, gps.NorthSouth, gps.EastWest);
        if (gps.FixQuality > 0 && core::app().trackingActive && core::app().trackStoreState == 1)
            addTrackPoint(gps);
        if (gps.FixQuality > 0 && positionFeed())
            positionFeed()(gps.LegKm, gps.KmhSpeed, gps.SmoothedAltitude);
    }
    if (s.checkOn(check::kSatelliteText)) {
        setLabel(Label::GPS_Satelliten,
                 {FillTemplate(text(40), std::to_string(gps.SatellitesShown),
                               std::to_string(gps.SatellitesInView), gps.SatellitesUsed)});
    }
    if (s.checkOn(check::kInfoLabel)) {
        const double fill = std::round(receiveState().ReceiveBuffer.size() / 50.0);
        setLabel(Label::Buffer, {text(42), signBlankTexts().bufferFill(fill), "%"});
    }
    showReception(gps.Hdop);
    if (s.checkOn(check::kAltitudeText)) showAltitude(gps);
    if (s.checkOn(check::kDgps)) showDifferential(gps);
    calibrate(gps);

    const bool speedCame = gps.VtgSeen;
    if (speedCame) showSpeed(gps);
    drawInstruments(speedCame);
    copyDriveFigures();
}

void applyDashboardVisibility() {
    struct Switch {
        int check;
        Label label;
    };
    static constexpr Switch kSwitches[] = {
        {check::kNavData, Label::Nav_Data},
        {check::kNavDestination, Label::Nav_Destination},
        {check::kReceptionBar, Label::Anzeige_Empfang},
        {check::kCoordinates, Label::GPS_Lgrad},
        {check::kCoordinates, Label::GPS_Bgrad},
        {check::kStationInfo, Label::RDS_Info},
        {check::kInfoLabel, Label::GPS_Daten},
        {check::kInfoLabel, Label::Buffer},
        {check::kGpsStatus, Label::GPS_Status},
        {check::kDgps, Label::GPS_DGPS},
        {check::kSatelliteText, Label::GPS_Satelliten},
        {check::kSpeedText, Label::Geschwindigkeit},
        {check::kFixTime, Label::GPS_FIX},
        {check::kClock, Label::Uhrzeit},
        {check::kReceptionText, Label::GPS_Empfang},
        {check::kAltitudeText, Label::GPS_Hoehe},
        {check::kAltitudeValues, Label::Hoehenwerte},
        {check::kOdometer, Label::Kilometer},
        {check::kSpeedometer, Label::Anzeige_Tacho},
        {check::kSpeedAsText, Label::Geschwindigkeit2},
        {check::kCompass, Label::Anzeige_Kompass},
        {check::kSatelliteView, Label::Anzeige_Sats},
    };
    auto& s = core::settings();
    auto& labels = dashboardLabels();
    for (const auto& sw : kSwitches) labels[sw.label].visible = s.checkOn(sw.check);
    labels[Label::Anzeige_Hoehe].visible =
        s.checkOn(check::kAltitudeProfile) || s.checkOn(check::kSpeedProfile);
}

} // namespace ortavis::gps
