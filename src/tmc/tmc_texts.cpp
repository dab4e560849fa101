/*
 * Turns the numeric start, stop and duration labels of a traffic message into German phrases and
 * picks a picture name from the event text. Every time is computed from the RdsClock: its UTC
 * instant, the UTC day floored from it, and the local offset in half hours. Start and stop values
 * 0 to 95 count quarter hours from that day. Values 96 to 200 count whole hours from the next
 * midnight, 201 to 231 name a vague span, and 232 to 255 name a date in the middle or at the end
 * of a month. The stop and duration functions also return the instant at which the message lapses.
 * pictureName tests keyword groups in a fixed order, and the first matching group decides.
 */
#include "tmc/tmc_texts.h"

#include <array>
#include <cstdio>
#include <initializer_list>

namespace ortavis::tmc {

namespace {

using namespace std::chrono;

// Only the time since the start of t's own day is written, seconds dropped, so a moment past
// midnight wraps to the next day's clock time.
std::string hhmm(sys_seconds t) {
    const auto day = floor<days>(t);
    const hh_mm_ss hms(t - day);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()));
    return buf;
}

// The short date of a German system.
std::string dateText(sys_days d) {
    // Writes the day as DD.MM.YYYY with leading zeros.
    const year_month_day ymd(d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u.%02u.%04d", static_cast<unsigned>(ymd.day()),
                  static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()));
    return buf;
}

// Example: offsetHalfHours 2 gives 60 minutes; a negative count gives a negative offset.
seconds offsetOf(const RdsClock& c) {
    return minutes(30 * c.offsetHalfHours);
}

sys_days rdsDate(const RdsClock& c) {
    return floor<days>(c.utc);
}

seconds timeOfDay(const RdsClock& c) {
    return c.utc - rdsDate(c);
}

// Values 232 to 255: the 15th (even) or the last day (odd) of month (v - 230) / 2, this year
// while still ahead of the clock, else next year.
sys_days monthDate(int value, const RdsClock& c) {
    // Example: 233 gives month (233 − 230) / 2 = 1 and is odd, so 31 January. 232 gives 15
    // January, and 255 gives 31 December. The date counts from its midnight, so today's date
    // already counts as past and moves to next year.
    const month m(static_cast<unsigned>((value - 230) / 2));
    auto build = [&](year y) {
        return value % 2 == 0 ? sys_days(y / m / 15) : sys_days(y / m / last);
    };
    const year y = year_month_day(rdsDate(c)).year();
    const sys_days d = build(y);
    return d > c.utc ? d : build(y + years(1));
}

// The Monday that starts the week after the one of the day.
sys_days nextMonday(sys_days d) {
    const weekday w(d);
    // c_encoding counts Sunday as 0, so this maps Monday to 0 through Sunday to 6. A Monday then
    // yields the Monday a week later, and a Sunday yields the next day.
    const unsigned fromMonday = (w.c_encoding() + 6) % 7;
    return d + days(7 - fromMonday);
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (text.find(w) != std::string_view::npos) return true;
    return false;
}

} // namespace

std::string weekdayName(sys_days day) {
    static const std::array<const char*, 7> kNames = {
        "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    // The table starts with Sunday to match c_encoding.
    return kNames[weekday(day).c_encoding()];
}

TimeText startTimeText(int v, const RdsClock& c) {
    TimeText t;
    // Out-of-range values return an empty text that replaces nothing.
    if (v < 0 || v > 255) return t;
    if (v <= 95) {
        // Example: v = 32 with offsetHalfHours 2 gives 8:00 plus 1 hour, written "09:00". That
        // local value is compared with the clock's UTC time of day to choose " ab " or " seit ".
        const auto at = seconds(minutes(15 * v)) + offsetOf(c);
        const auto ofDay = sys_seconds(rdsDate(c)) + at;
        t.text = std::string(at > timeOfDay(c) ? " ab " : " seit ") + hhmm(ofDay) + " Uhr";
        t.replaces = true;
    } else if (v <= 200) {
        // v = 96 is the next midnight plus the offset; each step adds one hour, so 200 lies 104
        // hours later.
        const sys_seconds at = sys_seconds(rdsDate(c) + days(1)) + hours(v - 96) + offsetOf(c);
        t.text = std::string(at > c.utc ? " ab " : " seit ") + weekdayName(floor<days>(at)) + " " +
                 hhmm(at) + " Uhr";
        t.replaces = true;
    } else if (v <= 231) {
        // Only this range leaves replaces false, so the phrase is added to what earlier labels
        // wrote.
        t.text = " in einigen Tagen";
    } else {
        t.text = " ab " + dateText(monthDate(v, c));
        t.replaces = true;
    }
    return t;
}

TimeText stopTimeText(int v, const RdsClock& c) {
    TimeText t;
    if (v < 0 || v > 255) return t;
    if (v <= 95) {
        const sys_seconds at = sys_seconds(rdsDate(c)) + minutes(15 * v) + offsetOf(c);
        // A later date, not a later day of the month: the 1st after the 31st is tomorrow too.
        if (floor<days>(at) > rdsDate(c)) {
            t.text = " bis morgen";
            t.replaces = true;
        } else {
            t.text = " bis " + hhmm(at) + " Uhr";
        }
        t.stop = at;
    } else if (v <= 200) {
        const sys_seconds at = sys_seconds(rdsDate(c) + days(1)) + hours(v - 96) + offsetOf(c);
        t.text = " bis " + weekdayName(floor<days>(at));
        // A stop exactly at local midnight names only the weekday.
        if (hhmm(at) != "00:00") t.text += " " + hhmm(at) + " Uhr";
        t.stop = at;
    } else if (v <= 231) {
        t.text = " f\xFCr mehrere Tage";
        // Several days means five days from today's midnight plus the current time of day.
        t.stop = sys_seconds(rdsDate(c) + days(5)) + timeOfDay(c);
    } else {
        const sys_days d = monthDate(v, c);
        t.text = " bis " + dateText(d);
        // The month date gets the current time of day, so the stop falls on that date at the same
        // hour as now.
        t.stop = sys_seconds(d) + timeOfDay(c);
    }
    return t;
}

DurationText durationText(int code, std::string_view nature, std::string_view type,
                          const RdsClock& c) {
    DurationText r;
    // No text for codes outside 1 to 7, a silent nature "S", or a missing duration type. Any type
    // other than the four listed also yields nothing.
    if (code < 1 || code > 7 || nature == "S" || type.empty()) return r;
    const bool dynamic = type == "D" || type == "(D)";
    const bool lasting = type == "L" || type == "(L)";
    if (!dynamic && !lasting) return r;
    const bool forecast = nature == "F";
    const sys_days today = rdsDate(c);
    const sys_seconds now = c.utc;
    const sys_seconds midnight = sys_seconds(today + days(1));
    struct Cell {
        const char* words;
        sys_seconds expiry;
    };
    Cell cell{};
    if (dynamic) {
        static constexpr std::array<int, 6> kMinutes = {15, 30, 60, 120, 180, 240};
        static constexpr std::array<const char*, 6> kWords = {
            "15 Minuten", "30 Minuten", "1 Stunde", "2 Stunden", "3 Stunden", "4 Stunden"};
        // Example: a dynamic code 3 reads "1 Stunde" and expires 60 minutes from now. Code 7 lasts
        // until the next UTC midnight.
        if (code <= 6) {
            cell = {kWords[static_cast<std::size_t>(code - 1)],
                    now + minutes(kMinutes[static_cast<std::size_t>(code - 1)])};
        } else {
            cell = {forecast ? "im Laufe des Tages" : "f\xFCr den Rest des Tages", midnight};
        }
    } else {
        // "Day 31" of the original means the month's last day.
        const year_month_day ymd(today);
        // monthEnd and nextMonthEnd are the last days of this and the next month. Codes 6 and 7
        // add the current time of day to them.
        const sys_days monthEnd = sys_days(ymd.year() / ymd.month() / last);
        const auto next = ymd.year() / ymd.month() + months(1);
        const sys_days nextMonthEnd = sys_days(next.year() / next.month() / last);
        const sys_days monday = nextMonday(today);
        // Each lasting code has a forecast wording (nature "F") and a current wording, each with
        // its own expiry. Hours after midnight are counted in UTC, so 17 hours is the next day at
        // 17:00 UTC.
        switch (code) {
        case 1:
            cell = forecast ? Cell{"in den n\xE4"
                                   "chsten Stunden",
                                   now + hours(5)}
                            : Cell{"f\xFCr die n\xE4"
                                   "chsten paar Stunden",
                                   now + hours(2)};
            break;
        case 2:
            cell = {forecast ? "im Laufe des Tages" : "f\xFCr den Rest des Tages", midnight};
            break;
        case 3:
            cell = forecast ? Cell{"Morgen", midnight + hours(17)}
                            : Cell{"bis morgen Abend", midnight + hours(19)};
            break;
        case 4:
            cell = forecast ? Cell{"\xDC"
                                   "bermorgen",
                                   midnight + days(1) + hours(17)}
                            : Cell{"f\xFCr den Rest der Woche", sys_seconds(monday)};
            break;
        case 5:
            cell = forecast ? Cell{"dieses Wochenende", sys_seconds(monday)}
                            : Cell{"bis Ende n\xE4"
                                   "chster Woche",
                                   sys_seconds(monday + days(7))};
            break;
        case 6:
            cell = forecast ? Cell{"sp\xE4ter in dieser Woche", sys_seconds(monday)}
                            : Cell{"bis Ende des Monats", sys_seconds(monthEnd) + timeOfDay(c)};
            break;
        default:
            cell = forecast ? Cell{"n\xE4"
                                   "chste Woche",
                                   sys_seconds(monday + days(7))}
                            : Cell{"f\xFCr lange Zeit", sys_seconds(nextMonthEnd) + timeOfDay(c)};
            break;
        }
    }
    // Forecasts always end in " eintreten.", whatever their type; otherwise the type picks the
    // verb.
    const char* ending = forecast ? " eintreten." : dynamic ? " andauern." : " anhalten.";
    r.text = std::string("Die Situation wird voraussichtlich ") + cell.words + ending;
    r.expiry = cell.expiry;
    return r;
}

std::string pictureName(std::string_view e, std::string_view urgency) {
    // Closures of a single lane or strip are left to TMC_Spur. Urgency "X" or a danger word gives
    // TMC_Gefahr unless the text says "Staugefahr", which falls through to TMC_Stau.
    if (containsAny(e, {"gesperrt", "blockiert"}) && !containsAny(e, {"Fahrstreifen", "spur"}))
        return "TMC_Sperrung";
    if ((urgency == "X" || containsAny(e, {"Achtung", "Gefahr", "gef\xE4hrlich", "gefahr"})) &&
        !containsAny(e, {"Staugefahr"}))
        return "TMC_Gefahr";
    if (containsAny(e, {"Unfall", "umgest\xFCrzt"})) return "TMC_Unfall";
    if (containsAny(e, {"Stau", "stockender", "dichter Verkehr"})) return "TMC_Stau";
    if (containsAny(e, {"Baustelle", "baustelle", "erneuerung"})) return "TMC_Baustelle";
    if (containsAny(e, {"Fahrbahn", "fahrbahn", "Fahrstreifen"})) return "TMC_Spur";
    // Because this test comes first, "Sturm" ends up here rather than at TMC_Wind. Likewise
    // "Eisbildung" is taken by TMC_Glaette, and "Frost" and "Reif" by TMC_Frost.
    if (containsAny(e, {"wasser", "Sturm", "schwemmung", "Hitze", "K\xE4lte", "Gewitter", "Hagel",
                        "Regen", "Sicht", "Wetter"}))
        return "TMC_Wetter";
    if (containsAny(e, {"gl\xE4tte", "Glatteis", "Eisbildung", "vereiste"})) return "TMC_Glaette";
    if (containsAny(e, {"schnee", "Schnee", "Eisbildung", "Frost", "Reif"})) return "TMC_Frost";
    if (containsAny(e, {"Wind", "wind", "Sturm", "Frost", "Reif"})) return "TMC_Wind";
    return "TMC_Info";
}

} // namespace ortavis::tmc
