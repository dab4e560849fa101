#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tracking/statistics_summary.h"
#include "tracking/trip_statistics.h"

namespace ortavis::map {
class cGraphics;
}

namespace ortavis::tracking {

// A value written with a format text of the language file's section "Statistic", the way the
// program's format texts are written: a number pattern of "0", "#" and "." ("0.00" two
// decimals with the system's separator), or date and time parts (dd, d, mm, m, yyyy, yy for the
// date; hh, h, nn, n, ss, s for the time: minutes are "nn"); text in double quotes or after a
// backslash stays as it is. An empty format gives the plain number, or for a date the short date
// and the time.
std::string formatStatValue(double value, bool isDate, std::string_view format);

// The texts the statistics window shows, from the language file (`Beschriftung`, `Wertelesen`).
struct StatTexts {
    std::string distanceUnit; // Text 38 (miles) or 39
    std::string speedUnit;    // Text 8 (mph) or 9
    std::string dailyCaption; // the caption of label 6 ("täglich"), for the months' caption
    std::string monthsTemplate = "#1 - #2 / #3 Monate - #4"; // key 80
    std::string daysTemplate = "#1 - #2 / #4 Tage";          // key 81
};

// The caption of value label i (`Wertelesen`): slot i with the format text of key 100 + i,
// then #1 the distance unit, #2 the speed unit, #4 the whole days of the spans 17, 18, 23 and
// 24 (n keeps the value last computed in this pass, empty before the first). Empty for an
// empty slot.
std::string valueLabelText(int i, const StatWerte& werte, std::string_view format,
                           const StatTexts& texts, std::string& n);

// The graph of the statistics window (`StatGrafik`): the last 7, 14 or 30 days or the monthly
// averages, as bars or lines, on a picture of W x H pixels.
enum class StatView { Days7, Days14, Days30, Months12 };

class StatGraph {
public:
    StatGraph(const StatSummary& summary, StatView view, bool bars, const StatTexts& texts);

    int columns() const { return static_cast<int>(m_shown.size()); }
    double distanceScale() const { return m_distanceMax; } // Dmax, a multiple of 50
    double timeScale() const { return m_timeMax; }         // Tmax in seconds, of 1800
    // The frame caption: first and last shown date, the number of columns.
    const std::string& caption() const { return m_caption; }
    const std::vector<DayRecord>& shown() const { return m_shown; }
    // The columns that carry a date label: every k-th, k = columns / 10 + 1.
    std::vector<int> labelledColumns() const;

    void draw(map::cGraphics& g, int width, int height) const;
    // The tip at a point of the picture; empty where there is none.
    std::string toolTip(double x, double y, int width) const;

private:
    std::vector<DayRecord> m_shown;
    bool m_bars;
    bool m_months;
    StatTexts m_texts;
    double m_distanceMax = 50;
    double m_timeMax = 1800;
    std::string m_caption;
};

} // namespace ortavis::tracking
