#include "gps/nmea_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "gps/receive_buffer.h"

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
    return leadingNumber(time.substr(0, 2)) < 24 && leadingNumber(time.substr(2, 2)) < 60 &&
           leadingNumber(time.substr(4, 2)) <= 60;
}

// The time field "hhmmss.ss" as the clock text "h:mm:ss" in local hours. A garbled field
// ("12", "ab0000") counts as a missing time, so the clock never shows "12::".
void readClock(GpsState& s, std::string_view time, bool clockShown) {
    if (!time.empty() && !isTimeField(time)) time = {};
    if (!time.empty()) {
        int hours = static_cast<int>(leadingNumber(time.substr(0, 2))) + s.TimeZoneHours;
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

// A coordinate field as receivers write it: digits with one decimal point, or nothing (no fix).
bool isCoordinateField(std::string_view field) {
    if (field.empty()) return true;
    if (field.find_first_not_of("0123456789.") != std::string_view::npos) return false;
    return field.find('.') == field.rfind('.') && field.find_first_of("0123456789") != field.npos;
}

// Latitude, hemisphere, longitude, hemisphere from four fields; false when they were refused. A
// position off the globe (latitude beyond 90 degrees, longitude beyond 180) or a coordinate that
// is no number at all is receiver garbage: the last position stays.
bool readPosition(GpsState& s, const Fields& f, std::size_t first) {
    if (!isCoordinateField(f[first]) || !isCoordinateField(f[first + 2]) ||
        std::fabs(nmeaDegrees(f[first], 2, false)) > 90 ||
        std::fabs(nmeaDegrees(f[first + 2], 3, false)) > 180)
        return false;
    s.LatitudeText = f[first];
    s.NorthSouth = firstChar(f[first + 1]);
    s.LongitudeText = f[first + 2];
    s.EastWest = firstChar(f[first + 3]);
    return true;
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
    return std::to_string(static_cast<int>(std::clamp(leadingNumber(field), 0.0, 99.0)));
}

bool parseGga(GpsState& s, const Fields& f, const DecodeOptions& options) {
    s.GgaSeen = true;
    s.PositionSeen = true;
    readClock(s, f[1], options.clockShown);
    const bool position = readPosition(s, f, 2);
    s.FixQuality = static_cast<int>(leadingNumber(f[6].substr(0, 1)));
    s.SatellitesUsed = satelliteCount(f[7]);
    s.Hdop = leadingNumber(f[8]);
    const bool enoughSatellites = leadingNumber(s.SatellitesUsed) > 3;
    if (enoughSatellites) s.Altitude = leadingNumber(f[9]);
    if (f.has(10)) s.AltitudeUnit = firstChar(f[10]);
    s.GeoidSeparation = leadingNumber(f[11]);
    if (f.has(12)) s.GeoidUnit = firstChar(f[12]);
    if (s.GeoidSeparation == 0 || s.GeoidOverride != 0) {
        s.GeoidSeparation = s.GeoidOverride != 0 ? s.GeoidOverride : 48;
    }
    if (options.subtractGeoid && enoughSatellites) s.Altitude -= s.GeoidSeparation;
    if (s.SmoothedAltitude == 0) {
        s.SmoothedAltitude = toInt16(s.Altitude);
    } else {
        // A poor HDOP makes the altitude follow slowly.
        const double w = std::floor(s.Hdop + 1);
        if (w + 2 != 0)
            s.SmoothedAltitude = toInt16((w * s.SmoothedAltitude + 2 * s.Altitude) / (w + 2));
    }
    s.DgpsAge = !f[13].empty() && leadingNumber(f[13]) != 0 ? std::string(f[13]) : std::string("1");
    s.DgpsStation =
        !f[14].empty() && leadingNumber(f[14]) != 0 ? std::string(f[14]) : std::string();
    return position;
}

void parseVtg(GpsState& s, const Fields& f, bool miles) {
    s.VtgEverSeen = true;
    s.VtgSeen = true;
    const double course = leadingNumber(f[1]);
    double knotsSpeed = 0;
    if (f.has(5)) {
        knotsSpeed = leadingNumber(f[5]) * kKnotsToKmh;
        if (miles) knotsSpeed *= kKmToMiles;
    }
    s.KmhSpeed = leadingNumber(f[7]);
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

bool parseRmc(GpsState& s, const Fields& f, const DecodeOptions& options) {
    const bool miles = options.miles;
    s.RmcSeen = true;
    s.PositionSeen = true;
    readClock(s, f[1], options.clockShown);
    if (!s.GgaSeen) s.FixQuality = f[2] == "A" ? 1 : 0;
    const bool position = readPosition(s, f, 3);
    const double knots = leadingNumber(f[7]);
    if (s.KmhSpeed == 0 && !s.VtgSeen) {
        double speed = std::nearbyint(knots * kKnotsToKmh);
        if (speed < 1) speed = 0;
        if (miles) speed = std::nearbyint(speed * kKmToMiles);
        s.Speed = toInt16(speed);
        s.RawSpeed = knots * kKnotsToKmh;
        s.VtgSeen = true;
    }
    if (s.Speed > 3) s.Course = toFloat(leadingNumber(f[8]));
    if (!s.VtgEverSeen) {
        // A navigation program that needs VTG gets one built from this sentence.
        std::string vtg = "$GPVTG," + format000_0(s.Course) + ",T," + format000_0(s.Course) +
                          ",M," + format000_0(knots) + ",N," + format000_0(s.RawSpeed) + ",K,D";
        vtg += '*';
        vtg += NmeaChecksum(vtg);
        s.SplitterVtg = std::move(vtg);
    }
    return position;
}

// GLL: position, time, status "A" and (from NMEA 2.3 on) a mode indicator, "N" for no fix.
// Receivers of boats and hand-held units report their position only here.
bool parseGll(GpsState& s, const Fields& f, bool clockShown) {
    s.PositionSeen = true;
    const bool position = readPosition(s, f, 1);
    readClock(s, f[5], clockShown);
    if (!s.GgaSeen) {
        const char mode = firstChar(f[7]);
        s.FixQuality = f[6] != "A" || mode == 'N' ? 0 : (mode == 'D' ? 2 : 1);
    }
    return position;
}

// GNS: time, position and one mode letter per satellite system ("AANN": GPS and GLONASS
// autonomous, Galileo and BeiDou without a fix). Altitude and satellites come from GGA alone.
bool parseGns(GpsState& s, const Fields& f, bool clockShown) {
    s.PositionSeen = true;
    readClock(s, f[1], clockShown);
    const bool position = readPosition(s, f, 2);
    if (!s.GgaSeen) {
        const std::string_view modes = f[6];
        const bool fix = modes.find_first_not_of('N') != std::string_view::npos;
        const bool differential = modes.find_first_of("DPRF") != std::string_view::npos;
        s.FixQuality = !fix ? 0 : (differential ? 2 : 1);
    }
    return position;
}

void parseGsv(GpsState& s, const Fields& f) {
    s.GsvSeen = true;
    ++s.CycleStamp;
    for (auto& e : s.SatelliteTable) {
        if (e.cycleStamp == s.CycleStamp) e.visible = 0;
    }
    s.SatellitesInView = toInt16(std::clamp(leadingNumber(f[3]), 0.0, 99.0));
    // Blocks of number, elevation, azimuth and SNR; a newer receiver appends a signal field,
    // which belongs to no block.
    constexpr std::size_t kMaxBlocks = 11;
    for (std::size_t b = 0; b < kMaxBlocks && f.has(4 + 4 * b + 3); ++b) {
        const std::size_t i = 4 + 4 * b;
        const double prn = leadingNumber(f[i]);
        if (prn < 1 || prn > 36) continue;
        SatelliteEntry& e = s.SatelliteTable[static_cast<std::size_t>(prn)];
        e.visible = 1;
        e.cycleStamp = s.CycleStamp;
        e.elevation = toInt16(leadingNumber(f[i + 1]));
        e.azimuth = toInt16(leadingNumber(f[i + 2]));
        e.snr = toInt16(std::clamp(leadingNumber(f[i + 3]), 0.0, 99.0));
    }
}

} // namespace

std::string_view sentenceType(std::string_view sentence) {
    if (sentence.size() < 6 || sentence[0] != '$') return {};
    return sentence.substr(3, 3);
}

void decodeSentence(GpsState& state, std::string_view sentence, const DecodeOptions& options) {
    state.SplitterVtg.clear();
    if (state.CycleStamp > 5) state.CycleStamp = 0;
    const std::string_view type = sentenceType(sentence);
    bool positionRead = false;
    if (type == "GGA" || type == "VTG" || type == "RMC" || type == "GSV" || type == "GLL" ||
        type == "GNS") {
        const Fields f(sentence);
        if (type == "GGA") {
            positionRead = parseGga(state, f, options);
        } else if (type == "VTG") {
            parseVtg(state, f, options.miles);
        } else if (type == "RMC") {
            positionRead = parseRmc(state, f, options);
        } else if (type == "GLL") {
            positionRead = parseGll(state, f, options.clockShown);
        } else if (type == "GNS") {
            positionRead = parseGns(state, f, options.clockShown);
        } else {
            parseGsv(state, f);
        }
    }
    if (!state.GsvSeen) {
        state.SatellitesShown = toInt16(leadingNumber(state.SatellitesUsed));
    } else {
        int shown = 0;
        for (std::size_t i = 1; i <= 36; ++i) {
            const auto& e = state.SatelliteTable[i];
            if (e.visible == 1 && e.snr > 0) ++shown;
        }
        state.SatellitesShown = shown;
    }
    // A position sentence with a fix gives the position in degrees; one whose position was
    // refused leaves the last one, whatever fix it claims.
    if (positionRead && state.FixQuality > 0) {
        state.Latitude = nmeaDegrees(state.LatitudeText, 2, state.NorthSouth == 'S');
        state.Longitude = nmeaDegrees(state.LongitudeText, 3, state.EastWest == 'W');
    }
}

double leadingNumber(std::string_view text) {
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

double nmeaDegrees(std::string_view text, std::size_t degreeDigits, bool negative) {
    if (text.size() <= degreeDigits) return 0;
    const double v =
        leadingNumber(text.substr(0, degreeDigits)) + leadingNumber(text.substr(degreeDigits)) / 60;
    return negative ? -v : v;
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
