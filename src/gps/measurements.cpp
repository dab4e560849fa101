// The acceleration timer and the gradient notice that run with the instruments.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/formats.h"
#include "gps/instruments.h"

namespace ortavis::gps {

namespace {

using core::settings;

constexpr std::size_t kAccelerationSamples = 180;
constexpr std::size_t kGradientSamples = 100;
constexpr double kDay = 86400;

std::string oneDecimal(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v); // the system's decimal separator
    return buffer;
}

std::string whole(double v) {
    return std::to_string(static_cast<long long>(std::lround(v)));
}

// The speed band in which a run counts as having reached `speed`: 47-53 for 50, 97-103 for
// 100, widening to 190-210 for 200.
double tolerance(double speed) {
    return speed <= 100 ? 3 : speed / 20;
}

// Longest plausible duration of a run: twice the upper time of the vehicle class for 0-100
// (4-8, 8-16, 16-32 seconds), in proportion to the run's width. Longer stretches are cruising,
// not acceleration.
double longestRun(const AccelerationTimer::Run& run) {
    double upper = 16;
    if (settings().option(options::kFastVehicle)) upper = 8;
    if (settings().option(options::kSlowVehicle)) upper = 32;
    return 2 * upper * (run.to - run.from) / 100;
}

AccelerationFeed& accelerationFeed() {
    static AccelerationFeed feed;
    return feed;
}

} // namespace

void setAccelerationFeed(AccelerationFeed feed) {
    accelerationFeed() = std::move(feed);
}

// --- Acceleration -----------------------------------------------------------------------------

double AccelerationTimer::measure(const Run& run) const {
    const std::size_t n = ring.size();
    if (n < 2) return -1;
    const Sample& end = ring[n - 1];
    const double entry = run.to - tolerance(run.to);
    if (!(end.speed >= entry && ring[n - 2].speed < entry)) return -1;
    // The moment the target speed was reached, on the line through the last two samples (the
    // newest may lie a little below the target, inside the band).
    double endTime = end.seconds;
    const Sample& before = ring[n - 2];
    if (end.speed > before.speed)
        endTime = before.seconds + (end.seconds - before.seconds) * (run.to - before.speed) /
                                       (end.speed - before.speed);

    for (std::size_t j = n - 1; j-- > 0;) {
        const Sample& s = ring[j];
        const Sample& next = ring[j + 1];
        if (next.speed + 2 < s.speed) return -1; // slowed down on the way: no clean run
        const bool start = run.from == 0 ? s.speed == 0 : s.speed <= run.from + tolerance(run.from);
        if (!start) continue;
        double startTime = s.seconds;
        if (run.from > 0 && next.speed > s.speed)
            startTime = s.seconds +
                        (next.seconds - s.seconds) * (run.from - s.speed) / (next.speed - s.speed);
        const double elapsed = std::max(0.0, endTime - startTime);
        return elapsed <= longestRun(run) ? elapsed : -1;
    }
    return -1;
}

std::string AccelerationTimer::add(double speed, double secondsOfDay) {
    if (speed < 0.5) speed = 0;
    double t = secondsOfDay;
    if (!ring.empty()) {
        const double last = ring.back().seconds;
        while (t < last - kDay / 2) t += kDay; // the drive went on past midnight
        if (t <= last) return "";              // the same sentence again, or an older one
    }
    ring.push_back({speed, t});
    if (ring.size() > kAccelerationSamples) ring.pop_front();

    std::vector<Run> runs;
    if (settings().checkOn(check::kMeasureAcceleration))
        runs = {{0, 50}, {0, 100}, {80, 120}, {100, 130}, {100, 150}};
    if (settings().checkOn(check::kMeasureOwnRun)) {
        const double from = settings().wertNumber(werte::kOwnRunFrom, -1),
                     to = settings().wertNumber(werte::kOwnRunTo, -1);
        if (from >= 0 && to > from) runs.push_back({from, to});
    }
    std::string line;
    std::string pattern = core::language().messages(11);
    if (pattern.empty()) pattern = "#1: #2 s";
    std::string unit = core::language().text(settings().checkOn(check::kMiles) ? 8 : 9);
    if (unit.empty()) unit = settings().checkOn(check::kMiles) ? "mph" : "km/h";
    for (const Run& run : runs) {
        const double seconds = measure(run);
        if (seconds < 0) continue;
        if (accelerationFeed()) accelerationFeed()(run.from, run.to, seconds);
        if (!line.empty()) line += " / ";
        line += FillTemplate(pattern, whole(run.from) + "-" + whole(run.to) + " " + unit,
                             oneDecimal(seconds));
    }
    return line;
}

// --- Gradient ---------------------------------------------------------------------------------

std::string GradientNotice::add(double altitudeM, double km) {
    ring.push_back({altitudeM, km});
    if (ring.size() > kGradientSamples) ring.pop_front();
    if (!settings().checkOn(check::kMeasureGradients) || ring.size() <= 6) return "";

    const Sample& newest = ring.back();
    const Sample& older = ring[ring.size() - 7];
    const double rise = newest.altitude - older.altitude;
    const double run = (newest.km - older.km) * 1000;
    if (rise == 0) return "";
    const double ratio = run != 0 ? rise / run : (rise > 0 ? 1e9 : -1e9);
    if (ratio > 1.5 || ratio < -1.5) { // an altitude jump, not a road
        ring.clear();
        return "";
    }
    if (std::abs(ratio) >= 1) return ""; // steeper than vertical: no grade to give
    const double grade = 100 * std::tan(std::asin(ratio));
    const double threshold = settings().wertNumber(werte::kLowestMeasurement, 7);
    if (std::abs(grade) <= threshold) return "";

    // The steepest climb and descent over stretches of more than 100 m.
    double climb = 0, climbLength = 0, descent = 0, descentLength = 0;
    // Of stretches equally steep (to a twentieth of a percent) the longest counts.
    auto steeper = [](double g, double best, double length, double bestLength) {
        return g > best + 0.05 || (g > best - 0.05 && length > bestLength);
    };
    for (std::size_t i = 0; i < ring.size(); ++i) {
        for (std::size_t j = i + 1; j < ring.size(); ++j) {
            const double length = (ring[j].km - ring[i].km) * 1000;
            if (length <= 100) continue;
            const double r = (ring[j].altitude - ring[i].altitude) / length;
            if (std::abs(r) >= 1) continue;
            const double g = 100 * std::tan(std::asin(r));
            if (g > 0 && steeper(g, climb, length, climbLength))
                climb = std::max(g, climb), climbLength = length;
            if (g < 0 && steeper(-g, -descent, length, descentLength))
                descent = std::min(g, descent), descentLength = length;
        }
    }
    const bool up = grade > 0;
    if ((up && climbLength == 0) || (!up && descentLength == 0)) return ""; // not 100 m yet
    std::string pattern = core::language().messages(up ? 12 : 13);
    if (pattern.empty()) pattern = up ? "Steigung #1 % auf #2 m" : "Gef\xE4lle #1 % auf #2 m";
    ring.clear();
    return up ? FillTemplate(pattern, whole(climb), whole(climbLength))
              : FillTemplate(pattern, whole(-descent), whole(descentLength));
}

} // namespace ortavis::gps
