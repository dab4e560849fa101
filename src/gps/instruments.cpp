/*
 * Keeps the state of the dashboard's five instruments and works out which of their pictures need a
 * repaint. drawInstruments runs Instruments::update on the single instruments() object. update
 * feeds in speed statistics, course, satellites, profile samples and HDOP. It then takes a
 * PictureInputs snapshot and compares it with the previous pass's snapshot to get the set of
 * changed instruments. repaint asks each registered, shown surface of those kinds to repaint, and
 * draw or render paint one instrument. The other free functions reset state on connect, on opening
 * a source or on skin changes; measurement results queue up in measurementText until
 * takeMeasurementText takes them.
 */
#include "gps/instruments.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/app_state.h"
#include "base/clock.h"
#include "base/text.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/dashboard_labels.h"
#include "gps/formats.h"

namespace ortavis::gps {

using core::settings;

// --- Names and defaults -----------------------------------------------------------------------

const char* instrumentName(InstrumentKind kind) {
    switch (kind) {
    case InstrumentKind::Anzeige_Tacho:
        return "Anzeige_Tacho";
    case InstrumentKind::Anzeige_Kompass:
        return "Anzeige_Kompass";
    case InstrumentKind::Anzeige_Sats:
        return "Anzeige_Sats";
    case InstrumentKind::Anzeige_Hoehe:
        return "Anzeige_Hoehe";
    case InstrumentKind::Anzeige_Empfang:
        return "Anzeige_Empfang";
    }
    // A value outside the five enumerators, such as a cast integer, gets an empty name.
    return "";
}

TwipSize defaultInstrumentSize(InstrumentKind kind) {
    switch (kind) {
    case InstrumentKind::Anzeige_Tacho:
        return {825, 780};
    case InstrumentKind::Anzeige_Kompass:
        return {825, 780};
    case InstrumentKind::Anzeige_Sats:
        return {825, 690};
    case InstrumentKind::Anzeige_Hoehe:
        return {870, 690};
    case InstrumentKind::Anzeige_Empfang:
        return {465, 1605};
    }
    // Any other value falls back to the speedometer's size.
    return {825, 780};
}

InstrumentLook defaultInstrumentLook(InstrumentKind kind) {
    InstrumentLook look;
    switch (kind) {
    case InstrumentKind::Anzeige_Tacho:
        look.fontName = "Tahoma", look.fontSize = 9;
        break;
    case InstrumentKind::Anzeige_Kompass:
        look.fontName = "Arial", look.fontSize = 9;
        break;
    case InstrumentKind::Anzeige_Hoehe:
        look.fontName = "MS Sans Serif", look.fontSize = 8.25;
        break;
    // Sats and Empfang keep an empty font name, which means the default font, and only get 8.25
    // points.
    default:
        look.fontSize = 8.25;
        break; // the window's font
    }
    return look;
}

// --- Speed statistics -------------------------------------------------------------------------

void SpeedStatistics::add(double v) {
    // The counter stops at 3000, so a new sample always weighs at least 1/3001 of the average.
    // Example: average 50 with the counter going from 1 to 2 and a speed of 80 gives (80 + 2·50)/3
    // = 60.
    if (counter < 3000) ++counter;
    // An average of 0 counts as no average yet, so the sample replaces it outright; this also
    // happens when a real average has rounded to 0.
    if (average == 0) {
        average = static_cast<std::int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
    } else {
        const double next = (v + counter * static_cast<double>(average)) / (counter + 1);
        average = static_cast<std::int16_t>(std::clamp(std::nearbyint(next), -32768.0, 32767.0));
    }
    if (v > maximum) maximum = v;
}

// --- Reception bar ----------------------------------------------------------------------------

void ReceptionBar::update(double newHdop, int used) {
    hdop = newHdop;
    // A sentence without HDOP (0) leaves the bar's top where it was, while hdop itself shows no
    // value.
    if (newHdop > 0) topHdop = newHdop;
    satellitesUsed = used;
}

double ReceptionBar::topTwips(double heightTwips) const {
    // Below 1.5 the bar fills the whole height.
    if (topHdop < 1.5) return 0;
    // Each HDOP unit above 1 lowers the top by a tenth of the height. Example: height 1600 and
    // topHdop 3 give 320.
    const double top = heightTwips * (topHdop - 1) / 10;
    // The top is capped at nine tenths, so at least a tenth of the bar stays visible. Example:
    // height 1600 with topHdop 20 gives 3040, which is capped to 1440.
    return std::min(top, std::nearbyint(heightTwips / 10 * 9));
}

// --- Profile buffers --------------------------------------------------------------------------

std::uint64_t ProfileBuffer::nextStamp() {
    // One counter is shared by every buffer, so no two buffers or restarts share a stamp; the
    // first stamp is 1.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

void ProfileBuffer::add(double value, int step, int columns) {
    // At least 2 columns, so the last column, columns−1, is never column 0.
    columns = std::max(columns, 2);
    const auto clampValue = [](double v) {
        return static_cast<std::int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
    };
    // values holds columns+1 entries and is only ever grown, never shrunk.
    if (values.size() < static_cast<std::size_t>(columns) + 1)
        values.resize(static_cast<std::size_t>(columns) + 1, 0);
    changed = nextStamp();
    if (valid > columns) { // the area became narrower: keep the newest columns
        const int excess = valid - columns;
        std::copy(values.begin() + excess, values.begin() + valid, values.begin());
        valid = columns;
        writePos = valid - 1;
        moved = nextStamp();
    }
    // The first sample goes into column 0 with nothing to interpolate from.
    if (valid == 0) {
        values[0] = clampValue(value);
        writePos = 0;
        valid = 1;
        return;
    }
    step = std::max(step, 1);
    const double previous = values[static_cast<std::size_t>(writePos)];
    // The write position moves by step columns; the columns it passes over are filled in by the
    // loop below.
    int target = writePos + step;
    if (target >= columns) {
        // Shifts left so that the target lands on the last column. Example: columns 870, writePos
        // 869, step 3 give target 872, excess 3 and keep 867. values[3..870) moves to the front,
        // writePos becomes 866 and the target becomes 869.
        const int excess = target - (columns - 1);
        const int keep = std::max(0, writePos + 1 - excess);
        std::copy(values.begin() + (writePos + 1 - keep), values.begin() + writePos + 1,
                  values.begin());
        // When the step exceeds writePos+1, keep is 0 and writePos becomes −1. The loop below then
        // fills columns 0..target with this value, because there is no previous sample left.
        writePos = keep - 1;
        moved = nextStamp();
        target = columns - 1;
    }
    // Columns skipped over get the straight line from the previous sample to this one.
    const int from = writePos;
    for (int c = from + 1; c <= target; ++c) {
        // f runs from 1/(target−from) up to 1. Example: previous 100, value 130 and a step of 3
        // fill the columns with 110, 120 and 130.
        const double f = static_cast<double>(c - from) / (target - from);
        const double v = from >= 0 ? previous + (value - previous) * f : value;
        values[static_cast<std::size_t>(c)] = clampValue(v);
    }
    writePos = target;
    // Every column up to target now holds a sample.
    valid = target + 1;
}

void Profiles::addSample(double altitudeM, double speedUnits) {
    // A step wider than the area is no sampling at all; a tiny factor gives huge steps.
    constexpr int kMaxStep = 1 << 20;
    // By distance, the step is floor(speed/factor + 1): factor 10 and speed 35 give 4 columns. By
    // time, it is round(50/factor): factor 10 gives 5. When wholeInRange gives no value the step
    // is kMaxStep, and the whole plot is flattened to the new sample.
    int step = 1;
    const double factor = settings().wertNumber(werte::kProfileFactor, 1);
    if (settings().option(options::kProfileByDistance) && factor > 0)
        step =
            core::wholeInRange(std::floor(speedUnits / factor + 1), 1, kMaxStep).value_or(kMaxStep);
    else if (settings().option(options::kProfileByTime) && factor > 0)
        step = core::wholeInRange(std::nearbyint(50 / factor), 1, kMaxStep).value_or(kMaxStep);
    // A garbled altitude must not overflow the whole metres.
    if (!std::isfinite(altitudeM)) altitudeM = 0;
    // The clamp keeps the lround results below within int and the buffer within int16.
    altitudeM = std::clamp(altitudeM, -32768.0, 32767.0);
    altitude.add(altitudeM, step, columns);
    // An unweighted running mean over every sample since restart.
    averageAltitude = (averageAltitude * averageCount + altitudeM) / (averageCount + 1);
    ++averageCount;
    highestAltitude = std::max(highestAltitude, static_cast<int>(std::lround(altitudeM)));
    lowestAltitude = std::min(lowestAltitude, static_cast<int>(std::lround(altitudeM)));
    // The label is rewritten with every sample, so it follows highest, lowest and average.
    dashboardLabels()[Label::Hoehenwerte].text = hoehenwerteText();
    speed.add(speedUnits, step, columns);
    lastSpeed = speedUnits;
}

void Profiles::restart() {
    altitude = {};
    speed = {};
    lastSpeed = 0;
    averageAltitude = 0;
    averageCount = 0;
    // −99999 lets any first sample become the highest. forgetLowestAltitude then sets kNoAltitude,
    // so the label shows text 11 until a sample arrives.
    highestAltitude = -99999;
    forgetLowestAltitude();
}

void Profiles::forgetLowestAltitude() {
    lowestAltitude = kNoAltitude;
    dashboardLabels()[Label::Hoehenwerte].text = hoehenwerteText();
}

std::string Profiles::hoehenwerteText() const {
    const auto& lang = core::language();
    // Above 9999, that is kNoAltitude, no sample has come since the reset.
    if (lowestAltitude > 9999) return lang.text(11);
    std::string text = lang.text(10);
    if (text.empty()) text = "#1 m / #2 m / #3 m";
    // The arguments go in the order highest, lowest, rounded average.
    return FillTemplate(text, std::to_string(highestAltitude), std::to_string(lowestAltitude),
                        std::to_string(std::lround(averageAltitude)));
}

// --- All instruments --------------------------------------------------------------------------

InstrumentSet Instruments::update(const GpsState& state, bool withSpeed) {
    const bool full = fullRedrawPending;
    if (withSpeed) {
        // A measured speed ends the skin adjustment's mid-scale needle.
        tacho.midScale = false;
        tacho.speed = state.Speed;
        tacho.statistics.add(state.Speed);
    }
    // The course is taken only above speed 2 with a VTG or RMC sentence, so the compass keeps its
    // last course while standing still; a full pass takes it regardless.
    if (((state.VtgSeen || state.RmcSeen) && state.Speed > 2) || full)
        kompass.course = state.Course;
    if (settings().checkOn(check::kSatelliteView) && (state.GsvSeen || full))
        sats.satellites = state.SatelliteTable;
    // Both profiles shown, or kept up to date while hidden.
    const bool profiles =
        (settings().checkOn(check::kAltitudeProfile) && settings().checkOn(check::kSpeedProfile)) ||
        settings().checkOn(check::kAltitudeValues);
    // A full pass adds no sample. While both the current and the last speed are 0, sampling stops
    // after the first zero-speed sample.
    if (profiles && !full && (state.Speed > 0 || hoehe.lastSpeed > 0))
        hoehe.addSample(state.Altitude, state.Speed);
    // A garbled satellite field must not overflow the count (found by the fuzzer:
    // tests/gps/data/fuzz/garbled-satellite-count.nmea).
    const double used =
        std::clamp(core::parseDecimal(state.SatellitesUsed).value_or(0), 0.0, 999.0);
    empfang.update(state.Hdop, static_cast<int>(used));
    fullRedrawPending = false;
    // Against the pictures of the last pass, so that what changed in between (a measurement,
    // the statistics started again at connect, a new scale) is drawn too.
    PictureInputs now(*this);
    const InstrumentSet changed =
        full || !lastPass ? InstrumentSet().set() : now.changedFrom(*lastPass);
    lastPass = std::move(now);
    return changed;
}

bool Instruments::measurementShown() const {
    const double seconds = settings().wertNumber(werte::kMeasurementSeconds, 10);
    // With the default of 10 seconds, a result stays on the profile for 10000 ms after
    // measurementTick.
    return settings().checkOn(check::kMeasurementsInProfile) && !shownMeasurement.empty() &&
           core::clock().tickMs() - measurementTick < seconds * 1000;
}

// --- What the pictures are drawn from ----------------------------------------------------------

PictureInputs::PictureInputs(const Instruments& i)
    : speed(i.tacho.speed), averageSpeed(i.tacho.statistics.average),
      maximumSpeed(i.tacho.statistics.maximum), midScale(i.tacho.midScale), scale(i.tacho.scale),
      course(i.kompass.course), satellites(i.sats.satellites),
      altitudeStamp(i.hoehe.altitude.changed), speedStamp(i.hoehe.speed.changed),
      columns(i.hoehe.columns), measurement(i.measurementShown() ? i.shownMeasurement : ""),
      hdop(i.empfang.hdop), topHdop(i.empfang.topHdop), satellitesUsed(i.empfang.satellitesUsed) {}

namespace {
// The sky plot shows where a satellite stands and how well it is heard, not when.
bool sameOnSkyPlot(const SatelliteEntry& a, const SatelliteEntry& b) {
    return a.visible == b.visible && a.elevation == b.elevation && a.azimuth == b.azimuth &&
           a.snr == b.snr;
}
} // namespace

// The profiles are compared by stamp, not by value, so any added sample marks Hoehe as changed,
// even one equal to the last.
InstrumentSet PictureInputs::changedFrom(const PictureInputs& b) const {
    InstrumentSet changed;
    changed[bitOf(InstrumentKind::Anzeige_Tacho)] =
        speed != b.speed || averageSpeed != b.averageSpeed || maximumSpeed != b.maximumSpeed ||
        midScale != b.midScale || scale.k != b.scale.k || scale.s != b.scale.s ||
        scale.L != b.scale.L || scale.M != b.scale.M;
    changed[bitOf(InstrumentKind::Anzeige_Kompass)] = course != b.course;
    // All 37 entries are compared, field by field, through sameOnSkyPlot.
    changed[bitOf(InstrumentKind::Anzeige_Sats)] =
        !std::equal(satellites.begin(), satellites.end(), b.satellites.begin(), sameOnSkyPlot);
    changed[bitOf(InstrumentKind::Anzeige_Hoehe)] =
        altitudeStamp != b.altitudeStamp || speedStamp != b.speedStamp || columns != b.columns ||
        measurement != b.measurement;
    changed[bitOf(InstrumentKind::Anzeige_Empfang)] =
        hdop != b.hdop || topHdop != b.topHdop || satellitesUsed != b.satellitesUsed;
    return changed;
}

void Instruments::draw(InstrumentKind kind, map::cGraphics& g, int w, int h,
                       const InstrumentLook& look) {
    // An empty or negative size draws nothing.
    if (w <= 0 || h <= 0) return;
    g.SetQuality(core::app().graphicsMode);
    switch (kind) {
    case InstrumentKind::Anzeige_Tacho:
        tacho.draw(g, w, h, look);
        break;
    case InstrumentKind::Anzeige_Kompass:
        kompass.draw(g, w, h, look);
        break;
    case InstrumentKind::Anzeige_Sats:
        if (settings().checkOn(check::kSatelliteView)) sats.draw(g, w, h, look);
        break;
    case InstrumentKind::Anzeige_Hoehe:
        hoehe.draw(g, w, h, look);
        break;
    case InstrumentKind::Anzeige_Empfang:
        if (settings().checkOn(check::kReceptionBar)) empfang.draw(g, w, h, look);
        break;
    }
}

void Instruments::render(InstrumentKind kind, QImage& image, const InstrumentLook& look) {
    map::cGraphics g(&instrumentGdip());
    // If the graphics object cannot be made on the image, the image stays as it was.
    if (g.CreateFromDevice(&image) != map::kOk) return;
    draw(kind, g, image.width(), image.height(), look);
}

Instruments& instruments() {
    // Created on first call and shared by every entry point below.
    static Instruments all;
    return all;
}

// --- Entry points for the main window ---------------------------------------------------------

namespace {

class ErrorCounter final : public map::GraphicsErrorHandler {
public:
    // Only counts errors; the texts and code are ignored.
    void graphicsError(std::string_view, std::string_view, int) override { ++count; }
    int count = 0;
};

ErrorCounter& errorCounter() {
    static ErrorCounter counter;
    return counter;
}

// The pointers are not owned. A surface must be removed before it is destroyed, because repaint
// calls through every pointer still listed.
std::vector<InstrumentSurface*>& surfaces() {
    static std::vector<InstrumentSurface*> all;
    return all;
}

void repaint(InstrumentSet which) {
    // Only surfaces that are shown and whose kind is in the set are asked to repaint.
    for (InstrumentSurface* surface : surfaces())
        if (surface->shown() && which[bitOf(surface->instrumentKind())]) surface->requestRepaint();
}

void repaintSpeedometer() {
    repaint(InstrumentSet().set(bitOf(InstrumentKind::Anzeige_Tacho)));
}

} // namespace

void addInstrumentSurface(InstrumentSurface* surface) {
    surfaces().push_back(surface);
}

void removeInstrumentSurface(InstrumentSurface* surface) {
    // Removes every occurrence, so a surface added twice goes with one call.
    std::erase(surfaces(), surface);
}

const std::vector<InstrumentSurface*>& instrumentSurfaces() {
    return surfaces();
}

map::cGDIP& instrumentGdip() {
    // Made on first use, with the error counter as its error handler.
    static map::cGDIP gdip(&errorCounter());
    return gdip;
}

int instrumentDrawingErrors() {
    return errorCounter().count;
}

void drawInstruments(bool withSpeed) {
    repaint(instruments().update(gpsState(), withSpeed));
}

void requestFullRedraw() {
    // The next update marks everything for repaint and adds no profile sample.
    instruments().fullRedrawPending = true;
}

void resetSpeedStatistics() {
    // The average becomes 0 again, so the next speed becomes the average outright.
    instruments().tacho.statistics = SpeedStatistics{};
}

void restartProfiles() {
    instruments().hoehe.restart();
}

void resetForOpenedSource() {
    Instruments& all = instruments();
    // Only the counter restarts and the average is kept. The next sample then weighs a half: an
    // average of 80 and a speed of 40 give 60.
    all.tacho.statistics.counter = 0;
    all.hoehe.forgetLowestAltitude();
    clearInstrumentEditMode();
}

void applySpeedometerScale() {
    SpeedometerScale& sc = instruments().tacho.scale;
    // A value far beyond any dial (a skin can write any number) keeps the scale as it is.
    const auto value = [](int index, double current) {
        const double v = settings().wertNumber(index, current);
        return std::isfinite(v) && std::fabs(v) <= 1e6 ? v : current;
    };
    // Indexes 13 to 16 are the Werte of k, s, L and M.
    const double k = value(13, sc.k);
    if (k != 0) sc.k = k; // a zero divisor would put every speed at infinity
    sc.s = value(14, sc.s);
    sc.L = value(15, sc.L);
    // M is taken only when wholeInRange gives a value; otherwise it stays.
    sc.M = core::wholeInRange(value(16, sc.M)).value_or(sc.M);
}

void TachoDarstellen() {
    // Repaints only the speedometer, without an update pass. The next update that brings a speed
    // clears midScale again.
    instruments().tacho.midScale = true;
    repaintSpeedometer();
}

void setInstrumentEditMode(bool on) {
    instruments().editMode = on;
    // Leaving edit mode brings the needle back from mid-scale and repaints the speedometer.
    if (!on && instruments().tacho.midScale) {
        instruments().tacho.midScale = false;
        repaintSpeedometer();
    }
}

bool instrumentEditMode() {
    return instruments().editMode;
}

void clearInstrumentEditMode() {
    setInstrumentEditMode(false);
}

void BeschleunigungMessen(double speed, double secondsOfDay, bool settled) {
    if (!settings().checkOn(check::kMeasureAcceleration) &&
        !settings().checkOn(check::kMeasureOwnRun))
        return;
    if (!settled) return; // the first seconds of a fix give jumping speeds
    Instruments& all = instruments();
    const std::string line = all.acceleration.add(speed, secondsOfDay);
    if (line.empty()) return;
    // Results build up, joined by " / ", until takeMeasurementText takes them; the profile shows
    // only the newest one.
    all.measurementText = all.measurementText.empty() ? line : all.measurementText + " / " + line;
    all.shownMeasurement = line;
    all.measurementTick = core::clock().tickMs();
}

void SteigungPruefen(double altitudeM) {
    Instruments& all = instruments();
    // The distance comes from the GPS state's TotalKm.
    const std::string text = all.gradient.add(altitudeM, gpsState().TotalKm);
    if (text.empty()) return;
    all.measurementText = all.measurementText.empty() ? text : all.measurementText + " / " + text;
    all.shownMeasurement = text;
    all.measurementTick = core::clock().tickMs();
}

std::string takeMeasurementText() {
    std::string text;
    // The swap hands over the text and leaves measurementText empty for the next results.
    std::swap(text, instruments().measurementText);
    return text;
}

} // namespace ortavis::gps
