/*
 * Formats numbers, coordinates and times for the dashboard and message templates, and reads them
 * back. Numbers are written with the C locale's decimal separator, except in signBlank, which
 * always uses a point. ReadNumber and ReadCoordinates turn texts into values and give 0 for what
 * does not read. ShowCoordinates converts the NMEA coordinate fields into the chosen format and
 * writes both coordinate labels. FillTemplate expands numbered and named placeholders from the GPS
 * state, the drive figures and the clock, and localDateTimeDays gives local time as fractional
 * days, the scale runningTimeText compares StartTime against.
 */
#include "gps/formats.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <optional>

#include <QDate>
#include <QLocale>

#include "base/app_state.h"
#include "base/clock.h"
#include "base/text.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/dashboard_labels.h"
#include "gps/drive_figures.h"
#include "gps/gps_state.h"
#include "gps/receive_state.h"

namespace ortavis::gps {

namespace {

constexpr char kDegree = '\xB0'; // "°" in Windows-1252

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    // An empty search text would match everywhere and never advance, so it is ignored.
    if (what.empty()) return;
    for (std::size_t pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
}

void useSystemSeparator(std::string& text) {
    const char sep = systemDecimalSeparator();
    if (sep == '.') return;
    // Every point in the text is changed, so this suits number texts only.
    for (char& c : text)
        if (c == '.') c = sep;
}

// The leading number of a text (blanks before it skipped), 0 when there is none: how much of
// "48°30" is a number.
double leadingNumber(std::string_view text) {
    // Only blanks are skipped before an optional sign. After them come digits with at most one
    // point or comma. "48°30" stops at the degree sign and reads 48, while "abc" reads 0.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t end = i;
    if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
    bool point = false;
    while (end < text.size()) {
        char c = text[end];
        if (c >= '0' && c <= '9') {
            ++end;
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
            ++end;
        } else {
            break;
        }
    }
    return ReadNumber(text.substr(i, end - i));
}

std::string hemisphereWord(bool positive, bool latitude) {
    // Text 12 north, 14 south, 16 east, 18 west; the long forms follow each.
    int n = latitude ? (positive ? 12 : 14) : (positive ? 16 : 18);
    if (core::settings().checkOn(check::kLongCoordinateText)) ++n;
    return core::language().text(n);
}

// The NMEA field as degrees: "ddmm.mmmm" with degreeDigits 2, "dddmm.mmmm" with 3. The last
// digit of the minutes is not used. No value when the text does not read as a coordinate.
std::optional<double> nmeaDegrees(const std::string& text, std::size_t degreeDigits) {
    // Needs the degree digits plus at least two more characters.
    if (text.size() < degreeDigits + 2) return std::nullopt;
    auto degrees = core::parseDecimal(text.substr(0, degreeDigits));
    // "4830.1234" with two degree digits reads 48 and 30.123, giving 48 + 30.123/60 = 48.50205.
    auto minutes = core::parseDecimal(text.substr(degreeDigits, text.size() - degreeDigits - 1));
    if (!degrees || !minutes) return std::nullopt;
    return *degrees + *minutes / 60;
}

std::string formatCoordinate(double value) {
    auto& s = core::settings();
    if (s.option(options::kCoordinatesDecimal)) return formatNumber(value, "00.00000") + kDegree;
    // Degrees are cut towards zero, so the minutes share the value's sign. For example, 48.5 in
    // degree-minute-second form gives 48°30'00.00".
    double d = std::trunc(value);
    double m = 60 * (value - d);
    if (s.option(options::kCoordinatesDegMin))
        return plainNumber(d) + kDegree + formatNumber(m, "00.000") + "'";
    double wholeMinutes = std::trunc(m);
    double sec = 60 * (m - wholeMinutes);
    return plainNumber(d) + kDegree + formatNumber(wholeMinutes, "00") + "'" +
           formatNumber(sec, "00.00") + "\"";
}

std::string examplePattern() {
    auto& s = core::settings();
    // The first chosen option in this order wins; with none chosen, the degree-minute-second
    // pattern is shown.
    if (s.option(options::kCoordinatesNmea)) return "ddmm.mmm";
    if (s.option(options::kCoordinatesDegMin)) return std::string("dd") + kDegree + "mm.m'";
    if (s.option(options::kCoordinatesDecimal)) return std::string("dd.ddddd") + kDegree;
    return std::string("dd") + kDegree + "mm'ss.s\"";
}

std::string speedUnit() {
    return core::language().text(core::settings().checkOn(check::kMiles) ? 8 : 9);
}

std::string numberWithUnit(double value, const std::string& unit) {
    return plainNumber(value) + " " + unit;
}

std::tm localTm(std::chrono::system_clock::time_point t) {
    std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&secs, &local);
    return local;
}

std::string twoDigits(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so February's leap day ends the year. For 1970-03-01 this
    // gives era 4, year of era 370, day of year 0 and day of era 135139, and 4·146097 + 135139 −
    // 719468 = 59.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Day 0 of the day count lies this many days before 1970-01-01.
constexpr std::int64_t kDays1899To1970 = 25569;

} // namespace

char systemDecimalSeparator() {
    const std::lconv* lc = std::localeconv();
    // Only a comma counts; any other locale separator is treated as a point.
    if (lc && lc->decimal_point && lc->decimal_point[0] == ',') return ',';
    return '.';
}

std::string formatNumber(double value, std::string_view pattern) {
    // Only the pattern's length and the place of its point matter. The characters before the point
    // set the minimum whole digits, and those after it set the decimals.
    std::size_t point = pattern.find('.');
    int intDigits = static_cast<int>(point == std::string_view::npos ? pattern.size() : point);
    int decimals =
        point == std::string_view::npos ? 0 : static_cast<int>(pattern.size() - point - 1);
    // A non-finite value gives back the pattern itself.
    if (!std::isfinite(value)) return std::string(pattern);
    double scale = std::pow(10.0, decimals);
    double scaled = std::round(std::fabs(value) * scale);
    // Values too large for 64-bit scaled units fall back to plainNumber.
    if (scaled > 9e17) return plainNumber(value);
    auto units = static_cast<std::int64_t>(scaled);
    auto p = static_cast<std::int64_t>(scale);
    std::string whole = std::to_string(units / p);
    if (static_cast<int>(whole.size()) < intDigits)
        whole.insert(0, static_cast<std::size_t>(intDigits) - whole.size(), '0');
    // A value that rounds to zero gets no minus sign, so -0.004 with "0.00" gives "0.00". For
    // example, 3.14159 with "00.00" scales to 314, which gives whole "03" and fraction "14", so
    // "03.14" with the system separator.
    std::string out = (value < 0 && units != 0) ? "-" + whole : whole;
    if (decimals > 0) {
        std::string frac = std::to_string(units % p);
        frac.insert(0, static_cast<std::size_t>(decimals) - frac.size(), '0');
        out += systemDecimalSeparator();
        out += frac;
    }
    return out;
}

std::string signBlank(double value) {
    // Zero and positive values start with a blank and negative ones with the minus sign. The text
    // has up to 15 significant digits and a point, so 2.50 gives " 2.5".
    if (value == 0) return " 0";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    if (ec != std::errc()) return " 0";
    std::string text(buf, end);
    // Trailing zeros of the fraction are not needed.
    std::size_t exp = text.find('e');
    std::string mantissa = text.substr(0, exp);
    std::string exponent = exp == std::string::npos ? "" : text.substr(exp);
    // Zeros are stripped only from a fraction, so 100 keeps its zeros. The exponent is kept apart
    // and added back afterwards.
    if (mantissa.find('.') != std::string::npos) {
        while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
        if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
    }
    text = mantissa + exponent;
    return value < 0 ? text : " " + text;
}

std::string plainNumber(double value) {
    std::string text = signBlank(value);
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    useSystemSeparator(text);
    return text;
}

double ReadNumber(std::string_view text) {
    auto v = core::parseDecimal(text);
    // A text that does not read, or reads as a non-finite value, gives 0.
    return v && std::isfinite(*v) ? *v : 0;
}

GeoPosition ReadCoordinates(std::string_view latitude, std::string_view longitude) {
    auto read = [](std::string_view text) -> double {
        // Positions below are 1-based, 0 = not found, as in the labels' own arithmetic.
        auto find = [&](char c) -> std::size_t {
            std::size_t pos = text.find(c);
            return pos == std::string_view::npos ? 0 : pos + 1;
        };
        auto mid = [&](std::size_t from, std::size_t count) -> std::string_view {
            if (from == 0 || from > text.size()) return {};
            return text.substr(from - 1, count);
        };
        std::size_t p = find(kDegree), q = find('\''), b = find(' ');
        // A text with no degree, minute or second sign reads as a plain decimal number.
        if (p == 0 && q == 0 && find('"') == 0) return ReadNumber(text);
        double degrees;
        // The degrees are found in one of three ways. They may come after a blank that lies before
        // the degree sign. They may come after the first character when the text reads as a larger
        // number from its second character, as with "N48°30'". Otherwise they are everything
        // before the degree sign.
        if (b > 0 && b < p) {
            degrees = ReadNumber(mid(b, p - b));
        } else if (leadingNumber(text.substr(text.empty() ? 0 : 1)) > leadingNumber(text)) {
            degrees = p > 2 ? ReadNumber(mid(2, p - 2)) : 0;
        } else {
            degrees = p > 0 ? ReadNumber(text.substr(0, p - 1)) : 0;
        }
        double minutes = 0, seconds = 0;
        // With a minute sign, the minutes lie between the degree and minute signs, and the seconds
        // between the minute and second signs. So "48°30'15\"" gives 48 + 30/60 + 15/3600 =
        // 48.50417. Without a minute sign, everything after the degree sign counts as minutes.
        if (q > 0) {
            if (q > p) minutes = ReadNumber(mid(p + 1, q - p - 1));
            std::string_view rest = text.substr(q);
            seconds = ReadNumber(rest.substr(0, rest.find('"')));
        } else {
            minutes = ReadNumber(mid(p + 1, std::string_view::npos));
        }
        return degrees + minutes / 60 + seconds / 3600;
    };
    auto contains = [](std::string_view text, char upper) {
        return text.find(upper) != std::string_view::npos ||
               text.find(static_cast<char>(upper - 'A' + 'a')) != std::string_view::npos;
    };
    GeoPosition pos{read(latitude), read(longitude)};
    // An S or s anywhere in the latitude text, or a W or w in the longitude text, makes that value
    // negative.
    if (contains(latitude, 'S')) pos.latDeg = -pos.latDeg;
    if (contains(longitude, 'W')) pos.lonDeg = -pos.lonDeg;
    return pos;
}

void ShowCoordinates(const std::string& latitude, const std::string& longitude, char northSouth,
                     char eastWest) {
    auto& s = core::settings();
    std::string lat = latitude, lon = longitude;
    if (latitude.empty()) {
        // Nothing received yet: a redraw shows what the user will see, otherwise the labels
        // keep their text.
        if (receiveState().RedrawRequest == 0) return;
        lat = lon = examplePattern();
    } else if (!s.option(options::kCoordinatesNmea) &&
               (s.option(options::kCoordinatesDegMin) || s.option(options::kCoordinatesDegMinSec) ||
                s.option(options::kCoordinatesDecimal))) {
        if (auto v = nmeaDegrees(latitude, 2)) lat = formatCoordinate(*v);
        if (auto v = nmeaDegrees(longitude, 3)) lon = formatCoordinate(*v);
    }
    // The latitude counts as north only for 'N', while the longitude counts as east for anything
    // but 'W'.
    dashboardLabels()["GPS_Bgrad"].text = lat + " " + hemisphereWord(northSouth == 'N', true);
    dashboardLabels()["GPS_Lgrad"].text = lon + " " + hemisphereWord(eastWest != 'W', false);
}

std::string FillTemplate(std::string_view text, std::string_view a1, std::string_view a2,
                         std::string_view a3, std::string_view a4, std::string_view a5) {
    std::string out(text);
    replaceAll(out, "#1", a1);
    replaceAll(out, "#2", a2);
    replaceAll(out, "#3", a3);
    replaceAll(out, "#4", a4);
    replaceAll(out, "#5", a5);
    replaceAll(out, "#P", core::app().programName);
    // Named placeholders are worked out only when a '#' is still left after the numbered ones and
    // #P.
    if (out.find('#') == std::string::npos) return out;

    auto& s = core::settings();
    auto& lang = core::language();
    const auto& gps = gpsState();
    const auto& stats = driveFigures();
    const std::string unit = speedUnit();
    auto has = [&](std::string_view name) { return out.find(name) != std::string::npos; };
    if (has("#kmtxt"))
        replaceAll(out, "#kmtxt", lang.speakMessages(s.checkOn(check::kMiles) ? 18 : 19));
    // Speeds are cut to whole units, while #kmday and #kmall are rounded by the "0" pattern.
    if (has("#spnow")) replaceAll(out, "#spnow", numberWithUnit(std::trunc(gps.Speed), unit));
    if (has("#spmax")) replaceAll(out, "#spmax", numberWithUnit(std::trunc(stats.maxSpeed), unit));
    if (has("#spmid")) replaceAll(out, "#spmid", numberWithUnit(stats.averageSpeed, unit));
    if (has("#hnow")) replaceAll(out, "#hnow", numberWithUnit(gps.SmoothedAltitude, "m"));
    if (has("#hmax")) replaceAll(out, "#hmax", numberWithUnit(stats.highestAltitude, "m"));
    if (has("#hmid"))
        replaceAll(out, "#hmid", numberWithUnit(std::trunc(stats.averageAltitude), "m"));
    if (has("#hmin")) replaceAll(out, "#hmin", numberWithUnit(stats.lowestAltitude, "m"));
    if (has("#kmday")) replaceAll(out, "#kmday", formatNumber(gps.DayKm, "0"));
    if (has("#kmall")) replaceAll(out, "#kmall", formatNumber(gps.TotalKm, "0"));
    if (has("#date") || has("#time")) {
        auto now = core::clock().now();
        if (has("#date")) {
            std::tm t = localTm(now);
            QDate date(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
            // The system locale's long date is converted to Windows-1252, like the other label
            // texts.
            replaceAll(out, "#date",
                       core::utf8ToCp1252(
                           QLocale::system().toString(date, QLocale::LongFormat).toStdString()));
        }
        if (has("#time")) {
            std::tm t = localTm(now);
            replaceAll(out, "#time", twoDigits(t.tm_hour) + ":" + twoDigits(t.tm_min));
        }
    }
    if (has("#drivetime")) replaceAll(out, "#drivetime", runningTimeText());
    return out;
}

std::string runningTimeText() {
    const auto& lang = core::language();
    const double start = gpsState().StartTime;
    // Without a start time, the template gets zero hours and zero minutes.
    if (start == 0) return FillTemplate(lang.speakMessages(15), "0", "0");
    const double now = localDateTimeDays(core::clock().now());
    const double span = now - start;
    // Hours and minutes come from the part of the span below one day, rounded to whole seconds.
    const auto secondsOfDay =
        static_cast<std::int64_t>(std::llround((span - std::floor(span)) * 86400)) % 86400;
    const std::string h = std::to_string(secondsOfDay / 3600);
    const std::string n = std::to_string(secondsOfDay / 60 % 60);
    // Clock hours and calendar days are counted by their boundaries, not by full spans.
    const double hourBoundaries = std::floor(now * 24 + 1e-9) - std::floor(start * 24 + 1e-9);
    const std::string hoursAndMinutes = FillTemplate(lang.speakMessages(15), h, n);
    if (hourBoundaries < 24) return hoursAndMinutes;
    const double days = std::floor(now) - std::floor(start);
    return FillTemplate(lang.speakMessages(16), plainNumber(days)) + " " + hoursAndMinutes;
}

double localDateTimeDays(std::chrono::system_clock::time_point t) {
    std::tm local = localTm(t);
    auto sinceSecond = t - std::chrono::time_point_cast<std::chrono::seconds>(t);
    double fraction = std::chrono::duration<double>(sinceSecond).count();
    if (fraction < 0) fraction += 1; // before 1970 the cast rounds towards zero
    // For example, 1970-01-02 06:00 local time gives 1 + 25569 days + 0.25 = 25570.25.
    std::int64_t days = daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                      static_cast<unsigned>(local.tm_mday)) +
                        kDays1899To1970;
    double secondsOfDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
    return static_cast<double>(days) + secondsOfDay / 86400;
}

} // namespace ortavis::gps
