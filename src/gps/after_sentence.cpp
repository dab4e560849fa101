/*
 * Runs after each decoded NMEA sentence: it updates the dashboard labels for clock, GPS status and
 * time to fix, performs the daily distance reset, adds the odometer leg and starts the configured
 * programs once a fix exists. evaluateSentence decodes with options taken from the settings, then
 * afterSentence runs postProcess followed by superviseNoFix. Times in GpsState are fractions of a
 * day: FixWaitStart is the start of the current wait, TimeToFix is -1 while no fix has been timed,
 * and StaleCount reaches 1000 when the wait grows too long. superviseNoFix reads that count to
 * restart the wait or drop the connection.
 */
#include "gps/after_sentence.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language.h"
#include "core/notices.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/window_services.h"
#include "gps/coordinate_link.h"
#include "gps/dashboard_labels.h"
#include "gps/formats.h"
#include "gps/receive_state.h"
#include "platform/shell_open.h"

namespace ortavis::gps {

namespace {

constexpr double kKmToMiles = 0.6213712;

// The time-of-day part of a span, in whole seconds (spans are shown without their days).
long secondsOfDay(double span) {
    span = std::fabs(span);
    if (!std::isfinite(span)) return 0;
    // Keeps only the fraction of a day, e.g. 1.5 days gives 43200 s and "12:00:00"; the modulo
    // turns a round-up to 86400 into 0.
    return std::lround((span - std::floor(span)) * 86400) % 86400;
}

void appendTwoDigits(std::string& out, long v) {
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
}

std::string formatHhNnSs(double span) {
    const long s = secondsOfDay(span);
    std::string out;
    appendTwoDigits(out, s / 3600);
    out += ':';
    appendTwoDigits(out, s / 60 % 60);
    out += ':';
    appendTwoDigits(out, s % 60);
    return out;
}

std::string formatHhNn(double span) {
    return formatHhNnSs(span).substr(0, 5);
}

std::string formatNSs(double span) {
    const long s = secondsOfDay(span);
    // Minutes are taken within the hour only, e.g. 3725 s shows as "2:05".
    std::string out = std::to_string(s / 60 % 60);
    out += ':';
    appendTwoDigits(out, s % 60);
    return out;
}

void startProgramsAfterFix() {
    auto& set = core::settings();
    for (int n = 1; n <= 4; ++n) {
        const int w = werte::programPath(n);
        // A program starts only if its path is set, it is not marked as started and its after-fix
        // option is on; the runtime mark "1" stops it from starting again on later sentences.
        if (set.wert(w).empty() || set.wertRuntime(w) == "1" ||
            !set.option(options::programAfterFix(n)))
            continue;
        platform::shellOpen(set.wert(w));
        set.setWertRuntime(w, "1");
    }
}

// The distance of the leg from the previous display update to this position; 0 when it is no
// plausible drive.
double odometerLegKm(const GpsState& s) {
    const double lat0 = nmeaDegrees(s.PreviousLatitudeText, 2, s.NorthSouth == 'S');
    const double lon0 = nmeaDegrees(s.PreviousLongitudeText, 3, s.EastWest == 'W');
    double d = GreatCircleKm(lat0, lon0, s.Latitude, s.Longitude);
    // A jump is a receiver glitch, not a drive; with few satellites even a short one.
    if (!std::isfinite(d) || d > 5 || (d > 0.5 && leadingNumber(s.SatellitesUsed) < 4)) d = 0;
    const auto& set = core::settings();
    if (set.checkOn(check::kMiles)) d *= kKmToMiles;
    const double correction = set.wertNumber(werte::kOdometerCorrection);
    // The correction scales the leg, e.g. 500 gives a factor of 1.005.
    if (correction > 0) d *= 1 + correction / 100000;
    return d;
}

void postProcess(GpsState& s) {
    auto& lang = core::language();
    auto& set = core::settings();
    auto& labels = dashboardLabels();
    core::window().processEvents();

    const auto now = core::clock().now();
    const double nowDays = localDateTimeDays(now);
    const double nowTod = nowDays - std::floor(nowDays);
    // The time of day went backwards, so the wait's start is moved back one day, e.g. 0.99 becomes
    // -0.01, and the waiting time stays positive.
    if (nowTod < s.LastEvalTime) s.FixWaitStart -= 1; // midnight has passed
    if (set.option(options::kResetDaily)) {
        const std::string today = core::shortDateText(now);
        // Resets the day distance at most once per date, because the stored date is updated
        // straight away.
        if (set.wert(werte::kLastResetDate) != today) {
            s.DayKm = 0;
            set.setWert(werte::kLastResetDate, today);
            core::Hinweis(lang.messages(10), 2, true);
        }
    }
    s.LastEvalTime = nowTod;

    const std::size_t colon = s.ClockText.rfind(':');
    const std::string_view seconds = colon == std::string::npos
                                         ? std::string_view()
                                         : std::string_view(s.ClockText).substr(colon + 1);
    // For the seconds 30 to 32 of the receiver clock, the label shows the time elapsed since
    // StartTime instead of the clock.
    if (seconds == "30" || seconds == "31" || seconds == "32") {
        labels["Uhrzeit"].text = "- " + formatHhNn(nowDays - s.StartTime) + " -";
    } else {
        labels["Uhrzeit"].text = s.ClockText;
    }

    const bool fix = s.FixQuality == 1 || s.FixQuality == 2;
    if (!core::app().gpsRunning) {
        labels["GPS_Status"].text = "no GPS connect";
    } else if (fix) {
        labels["GPS_Status"].text = lang.text(s.FixQuality == 1 ? 30 : 31);
        // The time to fix is measured once per wait; later sentences keep the value until the fix
        // is lost.
        if (s.TimeToFix == -1) s.TimeToFix = nowTod - s.FixWaitStart;
        // Setting the computer's clock (Check 209) is left to the system's time service: it
        // needs privileges the program does not have.
    } else {
        labels["GPS_Status"].text = lang.text(32);
        // Losing the fix starts a new wait from now and clears the measured time.
        if (s.TimeToFix >= 0) {
            s.FixWaitStart = nowTod;
            s.TimeToFix = -1;
        }
    }

    if (fix) {
        labels["GPS_FIX"].text =
            FillTemplate(lang.text(33), formatHhNnSs(nowTod - (s.FixWaitStart + s.TimeToFix)),
                         formatNSs(s.TimeToFix));
        startProgramsAfterFix();
    } else {
        const double waiting = nowTod - s.FixWaitStart;
        const long minutes = secondsOfDay(waiting) / 60 % 60;
        if (s.SatellitesShown == 0) {
            labels["GPS_FIX"].text = FillTemplate(lang.text(36), formatNSs(waiting));
            // Without satellites shown, a wait beyond 2 minutes marks the fix as stale; with
            // satellites, the limit is 4 minutes.
            if (minutes > 2) s.StaleCount = 1000;
        } else {
            labels["GPS_FIX"].text = FillTemplate(lang.text(37), formatNSs(waiting));
            if (minutes > 4) s.StaleCount = 1000;
        }
    }

    // Until a position has been seen, only the satellite part of the display is updated.
    if (!s.PositionSeen) {
        DisplayUpdate(DisplayStart::Satellites);
        return;
    }
    if (s.FixQuality > 0) writeCoordinateLink(s);
    // Distance accumulates only while moving with a fix and with a previous position to measure
    // from.
    if (s.OdometerArmed && s.Speed > 0 && s.FixQuality > 0 && !s.PreviousLatitudeText.empty() &&
        !s.PreviousLongitudeText.empty()) {
        const double d = odometerLegKm(s);
        s.TotalKm += d;
        s.DayKm += d;
        DisplayUpdate(DisplayStart::Begin);
    } else {
        DisplayUpdate(DisplayStart::Step2);
    }
}

// A wait for a fix that lasts too long: start a new wait, or give up the connection.
void superviseNoFix(GpsState& s) {
    auto& rs = receiveState();
    const std::int64_t tick = core::clock().tickMs();
    // Acts only when the count is above 180 and the last two sentences arrived less than 300000 ms
    // apart.
    if (s.StaleCount <= 180 || tick - rs.PreviousSentenceTick >= 300000) return;
    if (core::settings().checkOn(check::kSkipErrorMessages)) {
        core::Hinweis(core::language().messages(25), 3, true);
        // With error messages skipped, a new wait starts from now instead of dropping the
        // connection.
        rs.PreviousSentenceTick = rs.LastSentenceTick = tick;
        s.StaleCount = 0;
        s.CycleStamp = 0;
        s.TimeToFix = -1;
        const double nowDays = localDateTimeDays(core::clock().now());
        s.FixWaitStart = nowDays - std::floor(nowDays);
    } else {
        core::window().stopTimer(core::MainTimer::Ablauf);
        // The connection is toggled off only while the window shows it as connected.
        if (core::window().connectedCaptionShown()) core::window().toggleConnection();
    }
}

} // namespace

DecodeOptions currentDecodeOptions() {
    const auto& set = core::settings();
    DecodeOptions options;
    options.miles = set.checkOn(check::kMiles);
    options.subtractGeoid = set.checkOn(check::kSubtractGeoid);
    // The decoder is told the clock is shown whenever the clock label has any text.
    options.clockShown = !dashboardLabels()["Uhrzeit"].text.empty();
    return options;
}

void afterSentence(GpsState& state) {
    postProcess(state);
    superviseNoFix(state);
}

void evaluateSentence(GpsState& state, std::string_view sentence) {
    decodeSentence(state, sentence, currentDecodeOptions());
    afterSentence(state);
}

} // namespace ortavis::gps
