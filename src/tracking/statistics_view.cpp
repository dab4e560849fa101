/*
 * Turns the trip statistics into text and a picture. formatStatValue treats a format as a number
 * pattern when it has an unquoted 0 or #, and as a date and time pattern otherwise. valueLabelText
 * fills a label template with one formatted slot. StatGraph copies the columns to show from the
 * summary when it is built, and fixes the two scales and the caption at the same time. draw() and
 * toolTip() both split the width into equal columns over that copy, with the same 40% and 80%
 * bands, so the bar layout and the tip areas must change together.
 */
#include "tracking/statistics_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <QPointF>

#include "gps/formats.h"
#include "map/drawing/graphics.h"

namespace ortavis::tracking {

namespace {

// Offsets below are given in twips and divided by this to get pixels, e.g. 200 / 15 = 13.3 px.
constexpr double kTwipsPerPixel = 15;
constexpr double kSecondsPerDay = 86400;

std::uint32_t argb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) |
           (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

// The fixed colours of the graph.
const std::uint32_t kGrid = argb(130, 130, 130);
const std::uint32_t kDistanceText = argb(255, 60, 60);
const std::uint32_t kTimeText = argb(60, 60, 255);
const std::uint32_t kDistanceBar = argb(255, 40, 40);
const std::uint32_t kRunBar = argb(40, 40, 255);
const std::uint32_t kStandBar = argb(170, 170, 255);
const std::uint32_t kDistanceLine = argb(255, 60, 60);
const std::uint32_t kRunLine = argb(60, 60, 255);
const std::uint32_t kStandLine = argb(160, 160, 255);
const std::uint32_t kDateText = argb(0, 0, 0);

struct DateTime {
    int year, month, day, hour, minute, second;
};

// The fraction is rounded to whole seconds, so a value just below the next day gives 86400 s. That
// rolls over to the next day at 00:00:00 instead of showing 24:00:00, e.g. 1000.999999 becomes day
// 1001, 0:00:00.
DateTime split(double value) {
    const double whole = std::floor(value);
    long long secs = std::llround((value - whole) * kSecondsPerDay);
    DayNumber day = static_cast<DayNumber>(whole);
    if (secs >= 86400) {
        secs -= 86400;
        ++day;
    }
    const CalendarDate c = calendarDate(day);
    return {c.year,
            c.month,
            c.day,
            static_cast<int>(secs / 3600),
            static_cast<int>(secs / 60 % 60),
            static_cast<int>(secs % 60)};
}

std::string two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Hours are not wrapped at 24: 90000 s gives "25:00".
std::string hhmm(std::int64_t seconds) {
    return two(static_cast<int>(seconds / 3600)) + ":" + two(static_cast<int>(seconds / 60 % 60));
}

// The first run of a number pattern ("0.00", "#,##0.0") as a number; the rest stays text.
std::string formatNumberPattern(double value, std::string_view format) {
    std::string out;
    bool done = false;
    // Quoted text is copied without its quotes, and an unclosed quote takes the rest of the
    // format. A backslash copies the next character. Only the first run of pattern characters
    // becomes the number; later ones stay literal.
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '"') {
            const std::size_t close = format.find('"', i + 1);
            out += format.substr(i + 1, close == std::string_view::npos ? close : close - i - 1);
            i = close == std::string_view::npos ? format.size() : close + 1;
        } else if (c == '\\' && i + 1 < format.size()) {
            out += format[i + 1];
            i += 2;
        } else if (!done && (c == '0' || c == '#' || c == '.' || c == ',')) {
            std::size_t j = i;
            int whole = 0, decimals = 0;
            bool point = false;
            // Zeros before the point set the minimum whole digits, and zeros or # after it set the
            // decimals. A leading # and ',' are consumed but not counted, so grouping is dropped.
            // For example, "#,##0.0#" gives whole 1, decimals 2, pattern "0.00".
            while (j < format.size() &&
                   std::string_view("0#.,").find(format[j]) != std::string_view::npos) {
                if (format[j] == '.')
                    point = true;
                else if (format[j] == '0' && !point)
                    ++whole;
                else if ((format[j] == '0' || format[j] == '#') && point)
                    ++decimals;
                ++j;
            }
            // At least one whole digit is kept, so "#.##" becomes "0.00".
            std::string pattern(static_cast<std::size_t>(std::max(whole, 1)), '0');
            if (decimals > 0) pattern += "." + std::string(static_cast<std::size_t>(decimals), '0');
            out += gps::formatNumber(value, pattern);
            done = true;
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string formatDatePattern(double value, std::string_view format) {
    const DateTime t = split(value);
    std::string out;
    // Counts how many characters from i repeat the one at i, ignoring case. The count picks the
    // width: four or more y give the full year and fewer give two digits; two or more of the other
    // letters pad to two digits.
    auto run = [&](std::size_t i) {
        std::size_t j = i;
        while (j < format.size() && std::tolower(format[j]) == std::tolower(format[i])) ++j;
        return j - i;
    };
    for (std::size_t i = 0; i < format.size();) {
        const char c = static_cast<char>(std::tolower(format[i]));
        if (format[i] == '"') {
            const std::size_t close = format.find('"', i + 1);
            out += format.substr(i + 1, close == std::string_view::npos ? close : close - i - 1);
            i = close == std::string_view::npos ? format.size() : close + 1;
            continue;
        }
        if (format[i] == '\\' && i + 1 < format.size()) {
            out += format[i + 1];
            i += 2;
            continue;
        }
        const std::size_t n = run(i);
        switch (c) {
        case 'y':
            out += n >= 4 ? std::to_string(t.year) : two(t.year % 100);
            break;
        case 'm':
            out += n >= 2 ? two(t.month) : std::to_string(t.month);
            break;
        case 'd':
            out += n >= 2 ? two(t.day) : std::to_string(t.day);
            break;
        case 'h':
            out += n >= 2 ? two(t.hour) : std::to_string(t.hour);
            break;
        case 'n':
            out += n >= 2 ? two(t.minute) : std::to_string(t.minute);
            break;
        case 's':
            out += n >= 2 ? two(t.second) : std::to_string(t.second);
            break;
        // Any other run, such as ".", ":" or spaces, is copied unchanged.
        default:
            out.append(format.substr(i, n));
        }
        i += n;
    }
    return out;
}

// Quoted text and the character after a backslash are skipped. So "0.0 km" is a number pattern,
// while "dd.mm." or "\"0\" dd" are date patterns.
bool isNumberPattern(std::string_view format) {
    bool quoted = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '"')
            quoted = !quoted;
        else if (format[i] == '\\')
            ++i;
        else if (!quoted && (format[i] == '0' || format[i] == '#'))
            return true;
    }
    return false;
}

std::string shortDate(DayNumber d) {
    return shortDateOf(d);
}

} // namespace

std::string formatStatValue(double value, bool isDate, std::string_view format) {
    if (format.empty()) {
        if (!isDate) return gps::plainNumber(value);
        return shortDateOf(static_cast<DayNumber>(std::floor(value))) + " " +
               formatDatePattern(value, "hh:nn:ss");
    }
    return isNumberPattern(format) ? formatNumberPattern(value, format)
                                   : formatDatePattern(value, format);
}

std::string valueLabelText(int i, const StatWerte& w, std::string_view format,
                           const StatTexts& texts, std::string& n) {
    // An empty slot gives no text and leaves n unchanged.
    if (w.empty(i)) return "";
    // Only the span slots set n. A span of 3.25 gives floor(2.25) = 2, and values below 1 give 0.
    // Other slots leave n as it was, so their #4 repeats the last span's days.
    if (i == 17 || i == 18 || i == 23 || i == 24) {
        // The whole days of the span (1 + days); the time of day shows the rest.
        n = std::to_string(static_cast<long long>(std::max(0.0, std::floor(w[i] - 1))));
    }
    return gps::FillTemplate(formatStatValue(w[i], isDateSlot(i), format), texts.distanceUnit,
                             texts.speedUnit, "", n);
}

// --- the graph ----------------------------------------------------------------------------------

StatGraph::StatGraph(const StatSummary& s, StatView view, bool bars, const StatTexts& texts)
    : m_bars(bars), m_months(view == StatView::Months12), m_texts(texts) {
    // Months take every month average of the summary. The day views take the last c days, fewer
    // when the summary holds fewer.
    if (m_months) {
        m_shown = s.months;
    } else {
        const std::size_t want = view == StatView::Days7 ? 7 : view == StatView::Days14 ? 14 : 30;
        const std::size_t c = std::min(want, s.days.size());
        m_shown.assign(s.days.end() - static_cast<std::ptrdiff_t>(c), s.days.end());
    }
    double maxDistance = 0, maxRun = 0;
    for (const DayRecord& d : m_shown) {
        maxDistance = std::max(maxDistance, d.distance);
        maxRun = std::max(maxRun, static_cast<double>(d.runSeconds));
    }
    // The next multiple strictly above the largest value.
    m_distanceMax = 50 * (1 + std::floor(maxDistance / 50));
    m_timeMax = 1800 * (1 + std::floor(maxRun / 1800));
    // With nothing to show, the caption stays empty and the scales keep their minimum values.
    if (m_shown.empty()) return;
    const std::string first = shortDate(m_shown.front().date);
    const std::string last = shortDate(m_shown.back().date);
    const std::string count = std::to_string(m_shown.size());
    // The months template gets the daily caption as #4. The days template gets the count as both
    // #3 and #4.
    m_caption =
        m_months ? gps::FillTemplate(texts.monthsTemplate, first, last, count, texts.dailyCaption)
                 : gps::FillTemplate(texts.daysTemplate, first, last, count, count);
}

void StatGraph::draw(map::cGraphics& g, int width, int height) const {
    const double W = width, H = height;
    const map::cFont font("DejaVu Sans", 7);
    // The grid and the scales, the full height standing for 1.1 times the scale.
    for (int k = 1; k <= 11; ++k) g.DrawLineI(kGrid, 1, 0, k * H / 11, W, k * H / 11, true);
    // The scale labels sit 70 twips above the top line and 60 twips in from the edges. The hours
    // label is measured so that it ends at the right inset.
    const double textTop = H / 11 - 70 / kTwipsPerPixel;
    const double edge = 60 / kTwipsPerPixel;
    g.DrawString(" " + gps::plainNumber(m_distanceMax) + " " + m_texts.distanceUnit + " ",
                 kDistanceText, font, 0, 0, edge, textTop);
    QRectF box;
    int chars = 0, lines = 0;
    const std::string hours = " " + gps::formatNumber(m_timeMax / 3600, "0.0") + " h ";
    g.MeasureString(hours, font, box, chars, lines);
    g.DrawString(hours, kTimeText, font, 0, 0, W - edge - box.width(), textTop);
    if (m_shown.empty()) return;

    // columns() is at least 1 here because of the return above.
    const double cw = W / columns();
    auto yDistance = [&](double v) { return H - v / (1.1 * m_distanceMax) * H; };
    auto yTime = [&](double seconds) { return H - seconds / (1.1 * m_timeMax) * H; };
    auto bar = [&](std::uint32_t colour, double left, double right, double top) {
        const QPointF pts[] = {{left, top}, {right, top}, {right, H}, {left, H}};
        g.DrawPolygon(colour, 1, pts, 4, true);
    };
    // Distance fills the first 40% of a column, and run and stand time share the next 40%. The
    // stand bar is drawn after the run bar, so it lies over it. The last 20% stays as a gap.
    if (m_bars) {
        for (int v = 0; v < columns(); ++v) {
            const DayRecord& d = m_shown[static_cast<std::size_t>(v)];
            const double x = v * cw;
            bar(kDistanceBar, x, x + 0.4 * cw, yDistance(d.distance));
            bar(kRunBar, x + 0.4 * cw, x + 0.8 * cw, yTime(static_cast<double>(d.runSeconds)));
            bar(kStandBar, x + 0.4 * cw, x + 0.8 * cw, yTime(static_cast<double>(d.standSeconds)));
        }
    } else {
        auto line = [&](std::uint32_t colour, auto y) {
            // Each line starts at the bottom-left corner and then passes through the column
            // centres.
            std::vector<QPointF> pts{{0, H}};
            for (int v = 0; v < columns(); ++v)
                pts.push_back({v * cw + cw / 2, y(m_shown[static_cast<std::size_t>(v)])});
            g.DrawLines(colour, 2, pts, static_cast<int>(pts.size()), map::kCapFlat, true);
        };
        line(kDistanceLine, [&](const DayRecord& d) { return yDistance(d.distance); });
        line(kRunLine,
             [&](const DayRecord& d) { return yTime(static_cast<double>(d.runSeconds)); });
        line(kStandLine,
             [&](const DayRecord& d) { return yTime(static_cast<double>(d.standSeconds)); });
    }
    // Month bars are labelled "mm.yy"; every other view is labelled "dd.mm.".
    for (int v : labelledColumns()) {
        const CalendarDate c = calendarDate(m_shown[static_cast<std::size_t>(v)].date);
        const std::string text = m_months && m_bars ? two(c.month) + "." + two(c.year % 100)
                                                    : two(c.day) + "." + two(c.month) + ".";
        g.DrawString(text, kDateText, font, 2, 0, v * cw, 20 / kTwipsPerPixel, cw,
                     font.font().pointSizeF() * 2);
    }
}

std::vector<int> StatGraph::labelledColumns() const {
    std::vector<int> out;
    // With 7 columns, every column is labelled; 14 gives k = 2 (0, 2, …, 12); 30 gives k = 4 (0,
    // 4, …, 28).
    const int k = columns() / 10 + 1;
    for (int v = 0; v < columns(); v += k) out.push_back(v);
    return out;
}

std::string StatGraph::toolTip(double x, double y, int width) const {
    // Negative x is refused because the int cast truncates towards zero and would put it in column
    // 0.
    if (m_shown.empty() || width <= 0 || x < 0) return "";
    const double cw = static_cast<double>(width) / columns();
    // The last column ends at the right edge: a point on it belongs to the last record.
    const int column = std::min(static_cast<int>(x / cw), columns() - 1);
    const DayRecord& d = m_shown[static_cast<std::size_t>(column)];
    const double within = x - column * cw;
    // Speed is shown only for positive moving time, which avoids dividing by zero. For example, 30
    // over 3600 s run with 1800 s stand gives 1800 s moving and a speed of 60.
    const std::int64_t moving = d.runSeconds - d.standSeconds;
    std::string speed;
    if (moving > 0)
        speed = " (" + gps::formatNumber(d.distance / (static_cast<double>(moving) / 3600), "0") +
                " " + m_texts.speedUnit + ")";
    const std::string distance =
        gps::formatNumber(d.distance, "0.0") + " " + m_texts.distanceUnit + speed;
    const std::string times = hhmm(d.runSeconds) + " (" + hhmm(d.standSeconds) + ")";
    // These bands match the bars. The gap on the right gives the combined text only within 200
    // twips of the top, and nothing below that.
    if (within < 0.4 * cw) return distance;
    if (within < 0.8 * cw) return times;
    if (y < 200 / kTwipsPerPixel) return shortDate(d.date) + " / " + distance + " / " + times;
    return "";
}

} // namespace ortavis::tracking
