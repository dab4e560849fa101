#include "gps/nmea_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "core/app_state.h"
#include "core/clock.h"
#include "core/language.h"
#include "core/notices.h"
#include "core/settings.h"
#include "core/window_services.h"
#include "gps/coordinate_link.h"
#include "gps/dashboard_labels.h"
#include "gps/formats.h"
#include "gps/receive_buffer.h"
#include "gps/receive_state.h"
#include "platform/shell_open.h"

namespace ortavis::gps {

namespace {

constexpr double kKnotsToKmh = 1.852;
constexpr double kKmToMiles = 0.6213712;

// The fields of one sentence by their comma-separated position; field 0 is "$GPGGA". The
// checksum is not part of the last field. Views into the sentence, nothing is copied.
struct Fields {
    static constexpr std::size_t kMax = 40;
    std::array<std::string_view, kMax> f;
    std::size_t n = 0;

    explicit Fields(std::string_view sentence) {
        const std::size_t star = sentence.find('*');
        if (star != std::string_view::npos) sentence = sentence.substr(0, star);
        std::size_t begin = 0;
        while (n < kMax) {
            const std::size_t comma = sentence.find(',', begin);
            if (comma == std::string_view::npos) {
                f[n++] = sentence.substr(begin);
                break;
            }
            f[n++] = sentence.substr(begin, comma - begin);
            begin = comma + 1;
        }
    }
    std::string_view operator[](std::size_t i) const { return i < n ? f[i] : std::string_view(); }
    bool has(std::size_t i) const { return i < n; }
};

// The longest leading number of a text; 0 for an empty or non-numeric text. The receiver's
// decimal point is always a point.
double number(std::string_view text) {
    constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    const std::size_t from = i;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        mantissa = mantissa * 10 + static_cast<unsigned>(text[i++] - '0');
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            mantissa = mantissa * 10 + static_cast<unsigned>(text[i++] - '0');
            ++digits;
            ++decimals;
        }
    }
    if (digits == 0) return 0;
    double value;
    if (digits <= 15) {
        // Both numbers are exact doubles, so one division rounds as a full conversion does.
        value = static_cast<double>(mantissa) / kPow10[decimals];
    } else {
        value = 0;
        std::from_chars(text.data() + from, text.data() + i, value);
    }
    return negative ? -value : value;
}

// Rounds like an assignment to a 16-bit integer: halves to the even neighbour, clamped to the
// range so that an absurd value cannot overflow.
std::int16_t toInt16(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::nearbyint(v);
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<std::int16_t>(v);
}

char firstChar(std::string_view field) {
    return field.empty() ? 0 : field[0];
}

// Degrees outside any sensible range cannot become single precision; they stand for nothing.
float toFloat(double v) {
    return std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<float>(v) : 0.0F;
}

// The time-of-day part of a span, in whole seconds (spans are shown without their days).
long secondsOfDay(double span) {
    span = std::fabs(span);
    if (!std::isfinite(span)) return 0;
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
    std::string out = std::to_string(s / 60 % 60);
    out += ':';
    appendTwoDigits(out, s % 60);
    return out;
}

// "000.0" with a point, as the VTG fields are written.
std::string format000_0(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%05.1f", std::isfinite(v) ? v : 0.0);
    // NMEA numbers take a point whatever the system's separator is.
    std::string text = buf;
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// "hhmmss" at the start of a time field, with hours, minutes and seconds a clock can show.
bool isTimeField(std::string_view time) {
    if (time.size() < 6) return false;
    for (std::size_t i = 0; i < 6; ++i)
        if (time[i] < '0' || time[i] > '9') return false;
    return number(time.substr(0, 2)) < 24 && number(time.substr(2, 2)) < 60 &&
           number(time.substr(4, 2)) <= 60;
}

// The time field "hhmmss.ss" as the clock text "h:mm:ss" in local hours. A garbled field
// ("12", "ab0000") counts as a missing time, so the clock never shows "12::".
void readClock(GpsState& s, std::string_view time) {
    const bool clockShown = !dashboardLabels()[Label::Uhrzeit].text.empty();
    if (!time.empty() && !isTimeField(time)) time = {};
    if (!time.empty()) {
        int hours = static_cast<int>(number(time.substr(0, 2))) + s.TimeZoneHours;
        hours %= 24;
        if (hours < 0) hours += 24;
        std::string text = std::to_string(hours);
        text += ':';
        text += time.substr(std::min<std::size_t>(2, time.size()), 2);
        text += ':';
        text += time.substr(std::min<std::size_t>(4, time.size()), 2);
        s.ClockText = std::move(text);
        s.StaleCount = clockShown ? 0 : s.StaleCount + 1;
    } else {
        ++s.StaleCount;
    }
    if (s.StaleCount == 3) s.ClockText = "no receive";
}

// "ddmm.mmmm" (two degree digits) or "dddmm.mmmm" (three) to decimal degrees.
double toDegrees(std::string_view text, std::size_t degreeDigits, bool negative) {
    if (text.size() <= degreeDigits) return 0;
    const double v = number(text.substr(0, degreeDigits)) + number(text.substr(degreeDigits)) / 60;
    return negative ? -v : v;
}

// Latitude, hemisphere, longitude, hemisphere from four fields. A position off the globe
// (latitude beyond 90 degrees, longitude beyond 180) is receiver garbage: the last one stays.
void readPosition(GpsState& s, const Fields& f, std::size_t first) {
    if (std::fabs(toDegrees(f[first], 2, false)) > 90 ||
        std::fabs(toDegrees(f[first + 2], 3, false)) > 180)
        return;
    s.LatitudeText = f[first];
    s.NorthSouth = firstChar(f[first + 1]);
    s.LongitudeText = f[first + 2];
    s.EastWest = firstChar(f[first + 3]);
}

// A count of satellites as the receiver's field says it, within 0 to 99. A garbled field
// becomes the nearest count (a 4294967296 shows as 99; found by the fuzzer:
// tests/gps/data/fuzz/garbled-satellite-count.nmea).
std::string satelliteCount(std::string_view field) {
    if (field.empty()) return "0";
    const bool digits = field.size() <= 2 && std::all_of(field.begin(), field.end(), [](char c) {
                            return c >= '0' && c <= '9';
                        });
    if (digits) return std::string(field);
    return std::to_string(static_cast<int>(std::clamp(number(field), 0.0, 99.0)));
}

void parseGga(GpsState& s, const Fields& f) {
    s.GgaSeen = true;
    s.PositionSeen = true;
    readClock(s, f[1]);
    readPosition(s, f, 2);
    s.FixQuality = static_cast<int>(number(f[6].substr(0, 1)));
    s.SatellitesUsed = satelliteCount(f[7]);
    s.Hdop = number(f[8]);
    const bool enoughSatellites = number(s.SatellitesUsed) > 3;
    if (enoughSatellites) s.Altitude = number(f[9]);
    if (f.has(10)) s.AltitudeUnit = firstChar(f[10]);
    s.GeoidSeparation = number(f[11]);
    if (f.has(12)) s.GeoidUnit = firstChar(f[12]);
    if (s.GeoidSeparation == 0 || s.GeoidOverride != 0) {
        s.GeoidSeparation = s.GeoidOverride != 0 ? s.GeoidOverride : 48;
    }
    if (core::settings().checkOn(210) && enoughSatellites) s.Altitude -= s.GeoidSeparation;
    if (s.SmoothedAltitude == 0) {
        s.SmoothedAltitude = toInt16(s.Altitude);
    } else {
        // A poor HDOP makes the altitude follow slowly.
        const double w = std::floor(s.Hdop + 1);
        if (w + 2 != 0)
            s.SmoothedAltitude = toInt16((w * s.SmoothedAltitude + 2 * s.Altitude) / (w + 2));
    }
    s.DgpsAge = !f[13].empty() && number(f[13]) != 0 ? std::string(f[13]) : std::string("1");
    s.DgpsStation = !f[14].empty() && number(f[14]) != 0 ? std::string(f[14]) : std::string();
}

void parseVtg(GpsState& s, const Fields& f) {
    const bool miles = core::settings().checkOn(204);
    s.VtgEverSeen = true;
    s.VtgSeen = true;
    const double course = number(f[1]);
    double knotsSpeed = 0;
    if (f.has(5)) {
        knotsSpeed = number(f[5]) * kKnotsToKmh;
        if (miles) knotsSpeed *= kKmToMiles;
    }
    s.KmhSpeed = number(f[7]);
    if (miles) s.KmhSpeed *= kKmToMiles;
    if (s.KmhSpeed < 1) s.KmhSpeed = 0;
    if (s.Speed == 0) s.Speed = toInt16(s.KmhSpeed);
    // Some receivers fill only the knots field; then it is the better value.
    if (s.KmhSpeed >= knotsSpeed - 1) {
        s.RawSpeed = s.KmhSpeed;
        s.SpeedFromKnots = false;
    } else {
        s.RawSpeed = knotsSpeed;
        s.SpeedFromKnots = true;
    }
    s.Speed = toInt16((s.Speed + 4 * s.RawSpeed) / 5);
    if (s.Speed > 3) s.Course = toFloat(course);
}

void parseRmc(GpsState& s, const Fields& f) {
    const bool miles = core::settings().checkOn(204);
    s.RmcSeen = true;
    s.PositionSeen = true;
    readClock(s, f[1]);
    if (!s.GgaSeen) s.FixQuality = f[2] == "A" ? 1 : 0;
    readPosition(s, f, 3);
    const double knots = number(f[7]);
    if (s.KmhSpeed == 0 && !s.VtgSeen) {
        double speed = std::nearbyint(knots * kKnotsToKmh);
        if (speed < 1) speed = 0;
        if (miles) speed = std::nearbyint(speed * kKmToMiles);
        s.Speed = toInt16(speed);
        s.RawSpeed = knots * kKnotsToKmh;
        s.VtgSeen = true;
    }
    if (s.Speed > 3) s.Course = toFloat(number(f[8]));
    if (!s.VtgEverSeen) {
        // A navigation program that needs VTG gets one built from this sentence.
        std::string vtg = "$GPVTG," + format000_0(s.Course) + ",T," + format000_0(s.Course) +
                          ",M," + format000_0(knots) + ",N," + format000_0(s.RawSpeed) + ",K,D";
        vtg += '*';
        vtg += NmeaChecksum(vtg);
        s.SplitterVtg = std::move(vtg);
    }
}

// GLL: position, time, status "A" and (from NMEA 2.3 on) a mode indicator, "N" for no fix.
// Receivers of boats and hand-held units report their position only here.
void parseGll(GpsState& s, const Fields& f) {
    s.PositionSeen = true;
    readPosition(s, f, 1);
    readClock(s, f[5]);
    if (!s.GgaSeen) {
        const char mode = firstChar(f[7]);
        s.FixQuality = f[6] != "A" || mode == 'N' ? 0 : (mode == 'D' ? 2 : 1);
    }
}

// GNS: time, position and one mode letter per satellite system ("AANN": GPS and GLONASS
// autonomous, Galileo and BeiDou without a fix). Altitude and satellites come from GGA alone.
void parseGns(GpsState& s, const Fields& f) {
    s.PositionSeen = true;
    readClock(s, f[1]);
    readPosition(s, f, 2);
    if (!s.GgaSeen) {
        const std::string_view modes = f[6];
        const bool fix = modes.find_first_not_of('N') != std::string_view::npos;
        const bool differential = modes.find_first_of("DPRF") != std::string_view::npos;
        s.FixQuality = !fix ? 0 : (differential ? 2 : 1);
    }
}

void parseGsv(GpsState& s, const Fields& f) {
    s.GsvSeen = true;
    ++s.CycleStamp;
    for (auto& e : s.SatelliteTable) {
        if (e.cycleStamp == s.CycleStamp) e.visible = 0;
    }
    s.SatellitesInView = toInt16(std::clamp(number(f[3]), 0.0, 99.0));
    // Blocks of number, elevation, azimuth and SNR; a newer receiver appends a signal field,
    // which belongs to no block.
    constexpr std::size_t kMaxBlocks = 11;
    for (std::size_t b = 0; b < kMaxBlocks && f.has(4 + 4 * b + 3); ++b) {
        const std::size_t i = 4 + 4 * b;
        const double prn = number(f[i]);
        if (prn < 1 || prn > 36) continue;
        SatelliteEntry& e = s.SatelliteTable[static_cast<std::size_t>(prn)];
        e.visible = 1;
        e.cycleStamp = s.CycleStamp;
        e.elevation = toInt16(number(f[i + 1]));
        e.azimuth = toInt16(number(f[i + 2]));
        e.snr = toInt16(std::clamp(number(f[i + 3]), 0.0, 99.0));
    }
}

void startProgramsAfterFix() {
    auto& set = core::settings();
    for (int i = 1; i <= 4; ++i) {
        const int w = 250 + i;
        if (set.wert(w).empty() || set.wertRuntime(w) == "1" || !set.option(218 + 3 * i)) continue;
        platform::shellOpen(set.wert(w));
        set.setWertRuntime(w, "1");
    }
}

void postProcess(GpsState& s) {
    auto& lang = core::language();
    auto& set = core::settings();
    auto& labels = dashboardLabels();
    core::window().processEvents();

    const auto now = core::clock().now();
    const double nowDays = localDateTimeDays(now);
    const double nowTod = nowDays - std::floor(nowDays);
    if (nowTod < s.LastEvalTime) s.FixWaitStart -= 1; // midnight has passed
    if (set.option(212)) {
        const std::string today = core::shortDateText(now);
        if (set.wert(220) != today) {
            s.DayKm = 0;
            set.setWert(220, today);
            core::Hinweis(lang.messages(10), 2, true);
        }
    }
    s.LastEvalTime = nowTod;

    const std::size_t colon = s.ClockText.rfind(':');
    const std::string_view seconds = colon == std::string::npos
                                         ? std::string_view()
                                         : std::string_view(s.ClockText).substr(colon + 1);
    if (seconds == "30" || seconds == "31" || seconds == "32") {
        labels[Label::Uhrzeit].text = "- " + formatHhNn(nowDays - s.StartTime) + " -";
    } else {
        labels[Label::Uhrzeit].text = s.ClockText;
    }

    const bool fix = s.FixQuality == 1 || s.FixQuality == 2;
    if (!core::app().gpsRunning) {
        labels[Label::GPS_Status].text = "no GPS connect";
    } else if (fix) {
        labels[Label::GPS_Status].text = lang.text(s.FixQuality == 1 ? 30 : 31);
        if (s.TimeToFix == -1) s.TimeToFix = nowTod - s.FixWaitStart;
        // Setting the computer's clock (Check 209) is left to the system's time service: it
        // needs privileges the program does not have.
    } else {
        labels[Label::GPS_Status].text = lang.text(32);
        if (s.TimeToFix >= 0) {
            s.FixWaitStart = nowTod;
            s.TimeToFix = -1;
        }
    }

    if (fix) {
        labels[Label::GPS_FIX].text =
            FillTemplate(lang.text(33), formatHhNnSs(nowTod - (s.FixWaitStart + s.TimeToFix)),
                         formatNSs(s.TimeToFix));
        startProgramsAfterFix();
    } else {
        const double waiting = nowTod - s.FixWaitStart;
        const long minutes = secondsOfDay(waiting) / 60 % 60;
        if (s.SatellitesShown == 0) {
            labels[Label::GPS_FIX].text = FillTemplate(lang.text(36), formatNSs(waiting));
            if (minutes > 2) s.StaleCount = 1000;
        } else {
            labels[Label::GPS_FIX].text = FillTemplate(lang.text(37), formatNSs(waiting));
            if (minutes > 4) s.StaleCount = 1000;
        }
    }

    if (!s.PositionSeen) {
        DisplayUpdate(DisplayStart::Satellites);
        return;
    }
    if (s.FixQuality > 0) {
        s.Latitude = toDegrees(s.LatitudeText, 2, s.NorthSouth == 'S');
        s.Longitude = toDegrees(s.LongitudeText, 3, s.EastWest == 'W');
        writeCoordinateLink(s);
    }
    s.LegKm = 0;
    if (s.OdometerArmed && s.Speed > 0 && s.FixQuality > 0 && !s.PreviousLatitudeText.empty() &&
        !s.PreviousLongitudeText.empty()) {
        const double lat0 = toDegrees(s.PreviousLatitudeText, 2, s.NorthSouth == 'S');
        const double lon0 = toDegrees(s.PreviousLongitudeText, 3, s.EastWest == 'W');
        double d = GreatCircleKm(lat0, lon0, s.Latitude, s.Longitude);
        // A jump is a receiver glitch, not a drive; with few satellites even a short one.
        if (!std::isfinite(d) || d > 5 || (d > 0.5 && number(s.SatellitesUsed) < 4)) d = 0;
        if (set.checkOn(204)) d *= kKmToMiles;
        const double correction = set.wertNumber(202);
        if (correction > 0) d *= 1 + correction / 100000;
        s.TotalKm += d;
        s.DayKm += d;
        s.LegKm = d;
        DisplayUpdate(DisplayStart::Begin);
    } else {
        DisplayUpdate(DisplayStart::Step2);
    }
}

// A wait for a fix that lasts too long: start a new wait, or give up the connection.
void superviseNoFix(GpsState& s) {
    auto& rs = receiveState();
    const std::int64_t tick = core::clock().tickMs();
    if (s.StaleCount <= 180 || tick - rs.PreviousSentenceTick >= 300000) return;
    if (core::settings().checkOn(249)) {
        core::Hinweis(core::language().messages(25), 3, true);
        rs.PreviousSentenceTick = rs.LastSentenceTick = tick;
        s.StaleCount = 0;
        s.CycleStamp = 0;
        s.TimeToFix = -1;
        const double nowDays = localDateTimeDays(core::clock().now());
        s.FixWaitStart = nowDays - std::floor(nowDays);
    } else {
        core::window().stopTimer(core::MainTimer::Ablauf);
        if (core::window().connectedCaptionShown()) core::window().toggleConnection();
    }
}

} // namespace

std::string_view sentenceType(std::string_view sentence) {
    if (sentence.size() < 6 || sentence[0] != '$') return {};
    return sentence.substr(3, 3);
}

void evaluateSentence(GpsState& state, std::string_view sentence) {
    state.SplitterVtg.clear();
    if (state.CycleStamp > 5) state.CycleStamp = 0;
    const std::string_view type = sentenceType(sentence);
    if (type == "GGA" || type == "VTG" || type == "RMC" || type == "GSV" || type == "GLL" ||
        type == "GNS") {
        const Fields f(sentence);
        if (type == "GGA") {
            parseGga(state, f);
        } else if (type == "VTG") {
            parseVtg(state, f);
        } else if (type == "RMC") {
            parseRmc(state, f);
        } else if (type == "GLL") {
            parseGll(state, f);
        } else if (type == "GNS") {
            parseGns(state, f);
        } else {
            parseGsv(state, f);
        }
    }
    if (!state.GsvSeen) {
        state.SatellitesShown = toInt16(number(state.SatellitesUsed));
    } else {
        int shown = 0;
        for (std::size_t i = 1; i <= 36; ++i) {
            const auto& e = state.SatelliteTable[i];
            if (e.visible == 1 && e.snr > 0) ++shown;
        }
        state.SatellitesShown = shown;
    }
    postProcess(state);
    superviseNoFix(state);
}

void clearSentenceMarks(GpsState& state) {
    state.GgaSeen = false;
    state.VtgSeen = false;
    state.RmcSeen = false;
    state.GsvSeen = false;
    state.PositionSeen = false;
}

double GreatCircleKm(double lat1, double lon1, double lat2, double lon2) {
    // The radians are rounded to single precision, so short legs come out as the trip counters
    // have always counted them.
    constexpr double kRad = 0.01745329251994;
    for (double v : {lat1, lon1, lat2, lon2}) {
        if (!std::isfinite(v) || std::fabs(v) > 1e6) return 0;
    }
    const double la1 = static_cast<float>(lat1 * kRad);
    const double lo1 = static_cast<float>(lon1 * kRad);
    const double la2 = static_cast<float>(lat2 * kRad);
    const double lo2 = static_cast<float>(lon2 * kRad);
    const double x = std::sin(la1) * std::sin(la2) +
                     std::cos(std::fabs(lo1 - lo2)) * std::cos(la1) * std::cos(la2);
    if (!std::isfinite(x) || x * x >= 1 || -std::log10(std::fabs(x - 1)) > 15) return 0;
    const double d = (std::atan(-x / std::sqrt(1 - x * x)) + 1.5707963267949) * 6378.388;
    return std::isfinite(d) ? d : 0;
}

} // namespace ortavis::gps
