/*
 * Replays recorded receiver bytes through the live framing, checksum and parsing steps, hands each
 * framed sentence to a sink, and formats one JSON line per sentence. The constructor resets the
 * process-wide GPS state and installs the decoder's manual clock as the program's clock; the
 * destructor removes it again, so the decoder holds that global clock for its lifetime. feed
 * appends bytes and loops through capping, the SiRF check, TMC cutting, framing and the checksum.
 * An accepted sentence first moves the clock to its own time, then updates the tick marks and is
 * evaluated into the GPS state. Dates and times are kept as days since 1899-12-30, with the time
 * of day as the fraction.
 */
#include "gps/stream_decoder.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "base/app_state.h"
#include "gps/after_sentence.h"
#include "gps/nmea_parser.h"
#include "gps/receive_buffer.h"
#include "gps/receive_state.h"

namespace ortavis::gps {

namespace {

// The days from 1899-12-30 to 1970-01-01, the offset between std::chrono's day count and the
// program's day numbering.
constexpr double kDays1899To1970 = 25569;

// The n-th comma-separated field (0 = "$GPRMC").
std::string_view field(std::string_view sentence, int n) {
    // Skips n commas and returns an empty field when the sentence has fewer; the field ends at the
    // next comma, at the '*' before the checksum, or at the end. Example:
    // field("$GPRMC,123519,A*6A", 2) is "A".
    std::size_t begin = 0;
    for (int i = 0; i < n; ++i) {
        begin = sentence.find(',', begin);
        if (begin == std::string_view::npos) return {};
        ++begin;
    }
    std::size_t end = sentence.find_first_of(",*", begin);
    return sentence.substr(begin,
                           end == std::string_view::npos ? std::string_view::npos : end - begin);
}

// Reads count decimal digits starting at from; a non-digit, or text too short, gives -1. Example:
// digits("0931", 2, 2) is 31.
int digits(std::string_view text, std::size_t from, std::size_t count) {
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

// "hhmmss.sss" as a time of day in days; negative when it is no time.
double timeOfDay(std::string_view t) {
    const int h = digits(t, 0, 2), m = digits(t, 2, 2), s = digits(t, 4, 2);
    // Second 60 is accepted, as a leap second.
    if (h < 0 || m < 0 || s < 0 || h > 23 || m > 59 || s > 60) return -1;
    double fraction = 0;
    // Fractional seconds need a dot at index 6 and at least one character after it, and are read
    // up to the first non-digit. Example: "123519.25" gives (12 * 3600 + 35 * 60 + 19.25) / 86400,
    // about 0.524528.
    if (t.size() > 7 && t[6] == '.') {
        double scale = 0.1;
        for (std::size_t i = 7; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, scale /= 10) {
            fraction += (t[i] - '0') * scale;
        }
    }
    return (h * 3600 + m * 60 + s + fraction) / 86400;
}

double civilDays(int year, int month, int day) {
    const std::chrono::year_month_day ymd{std::chrono::year(year),
                                          std::chrono::month(static_cast<unsigned>(month)),
                                          std::chrono::day(static_cast<unsigned>(day))};
    // An impossible date such as 31 February gives 0, which the callers treat as no date.
    if (!ymd.ok()) return 0;
    // Example: 2000-01-01 is day 10957 of sys_days, and 10957 + 25569 = 36526.
    return std::chrono::sys_days(ymd).time_since_epoch().count() + kDays1899To1970;
}

} // namespace

StreamDecoder::StreamDecoder(Sink sink) : m_sink(std::move(sink)) {
    // The manual clock becomes the program-wide clock before anything below reads a tick.
    core::setClock(&m_clock);
    // A fresh connection to a receiver that has just been found.
    GpsState& g = gpsState();
    // The fresh GpsState drops whatever an earlier stream left; TimeToFix then starts at -1 rather
    // than the struct's default.
    g = GpsState{};
    g.TimeToFix = -1;
    ReceiveState& rs = receiveState();
    // Both tick marks start at the same tick, so the first difference between them is zero.
    rs.PreviousSentenceTick = rs.LastSentenceTick = m_clock.tickMs();
    core::app().gpsRunning = true;
}

StreamDecoder::~StreamDecoder() {
    core::setClock(nullptr);
}

const GpsState& StreamDecoder::state() const {
    return gpsState();
}

void StreamDecoder::followStreamTime(std::string_view sentence) {
    const std::string_view type = sentenceType(sentence);
    std::string_view time;
    if (type == "GGA" || type == "RMC" || type == "GNS" || type == "ZDA" || type == "GBS" ||
        type == "GST") {
        time = field(sentence, 1);
    } else if (type == "GLL") {
        time = field(sentence, 5);
    }
    if (type == "RMC") {
        const std::string_view d = field(sentence, 9);
        const int day = digits(d, 0, 2), month = digits(d, 2, 2), year = digits(d, 4, 2);
        // Two-digit years: receivers of this century, and the oldest logs of the last one.
        if (day > 0 && day <= 31 && month > 0 && month <= 12 && year >= 0) {
            // civilDays gives 0 for an impossible date, which the if skips, so m_date keeps the
            // last valid date.
            if (const double days = civilDays(year < 80 ? 2000 + year : 1900 + year, month, day)) {
                m_date = days;
            }
        }
    } else if (type == "ZDA") {
        // ZDA carries day, month and four-digit year in fields 2, 3 and 4.
        const int day = digits(field(sentence, 2), 0, 2), month = digits(field(sentence, 3), 0, 2),
                  year = digits(field(sentence, 4), 0, 4);
        // A year outside what a receiver can mean would push the clock beyond its range
        // (found by the fuzzer: tests/gps/data/fuzz/zda-year-2423.nmea).
        if (day > 0 && day <= 31 && month > 0 && month <= 12 && year >= 1980 && year <= 2199) {
            if (const double days = civilDays(year, month, day)) m_date = days;
        }
    }
    // Sentence types without a time field, and a time that does not parse, leave the clock
    // untouched.
    const double tod = time.empty() ? -1 : timeOfDay(time);
    if (tod < 0) return;
    // The millisecond tick moves on with the receiver's time of day (also across midnight and
    // when the first date arrives) and never backwards.
    if (m_hasTime) {
        // A step below -0.5 days counts as passing midnight: 23:59:59 to 00:00:01 gives about
        // -0.99998 + 1, which is 2000 ms. A backwards step of less than half a day, or none,
        // leaves the tick where it is.
        double step = tod - m_time;
        if (step < -0.5) step += 1;
        if (step > 0) m_clock.advanceMs(static_cast<std::int64_t>(std::llround(step * 86400000)));
    }
    m_time = tod;
    m_hasTime = true;
    // Before any date is known, the time of day is placed on 1970-01-01.
    const double stamp = (m_date != 0 ? m_date : kDays1899To1970) + m_time;
    // Example: m_date 36526 and m_time 0.5 give (36526.5 - 25569) * 86400000 = 946728000000 ms,
    // which is 2000-01-01 12:00 UTC.
    const auto ms = static_cast<std::int64_t>(std::llround((stamp - kDays1899To1970) * 86400000));
    m_clock.setNow(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
}

void StreamDecoder::feed(std::string_view chunk) {
    m_buffer.append(chunk);
    GpsState& g = gpsState();
    ReceiveState& rs = receiveState();
    // Each pass erases from the front of the buffer or breaks out when no frame is complete.
    while (m_buffer.size() >= kMinFramableLength) {
        capReceiveBuffer(m_buffer);
        if (containsSirfBinary(m_buffer)) {
            // SiRF binary is not NMEA; the live program would search the port again.
            m_sirfBinary = true;
            m_buffer.erase(0, m_buffer.find("\xB0\xB3\xA0\xA2") + 4);
            continue;
        }
        // TMC frames are cut out of the buffer and only counted here.
        m_tmcFrames += cutTmcFrames(m_buffer).size();
        const Framing f = frameSentence(m_buffer);
        if (f.kind == Framing::None) break;
        if (f.kind == Framing::Overlong) {
            m_buffer.erase(0, f.consumed);
            continue;
        }
        DecodedSentence d;
        // The view points into m_buffer, so the sink must finish with it before the erase below;
        // it is invalid once the sink returns.
        d.sentence = f.sentence(m_buffer);
        d.accepted = checksumMatches(d.sentence);
        if (d.accepted) {
            // The clock follows the sentence first, so the tick stored next and everything
            // evaluateSentence reads carry this sentence's time.
            followStreamTime(d.sentence);
            rs.PreviousSentenceTick = rs.LastSentenceTick;
            rs.LastSentenceTick = m_clock.tickMs();
            clearSentenceMarks(g);
            evaluateSentence(g, d.sentence);
        }
        // A rejected sentence still reaches the sink, with the time the stream reached so far.
        d.hasTime = m_hasTime;
        d.hasDate = m_date != 0;
        // While m_date is 0, gpsTime is only the time of day.
        d.gpsTime = m_date + m_time;
        m_sink(d);
        m_buffer.erase(0, f.consumed);
    }
}

namespace {

// A small appender: the decoder writes tens of thousands of these lines, and printf's number
// formatting would cost more than the whole evaluation of a sentence.
class JsonLine {
public:
    JsonLine() { m_out.reserve(256); }
    void raw(std::string_view text) { m_out.append(text); }
    void number(double v, int decimals) {
        char buf[64];
        // JSON has no NaN or infinity, so these print as 0.
        if (!std::isfinite(v)) v = 0;
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        m_out.append(buf, r.ec == std::errc() ? r.ptr : buf);
    }
    void integer(long v) {
        char buf[24];
        m_out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    }
    // Writes exactly width digits, zero-padded from the right, and drops higher digits; width must
    // not exceed the 8 characters of buf. Example: digits(7, 2) appends "07".
    void digits(long v, int width) {
        char buf[8];
        for (int i = width - 1; i >= 0; --i, v /= 10) buf[i] = static_cast<char>('0' + v % 10);
        m_out.append(buf, static_cast<std::size_t>(width));
    }
    std::string take() { return std::move(m_out); }

private:
    std::string m_out;
};

} // namespace

std::string decodedSentenceJson(const DecodedSentence& d, const GpsState& s) {
    JsonLine j;
    j.raw("{\"type\":\"");
    j.raw(sentenceType(d.sentence));
    j.raw("\",\"talker\":\"");
    // Characters 1 and 2 are the talker, as "GP" in "$GPRMC".
    j.raw(d.sentence.substr(1, 2));
    j.raw("\",\"time\":");
    if (d.hasTime) {
        // gpsTime is never negative, so ms / 86400000 is the day number since 1899-12-30 and ms %
        // 86400000 the milliseconds of that day.
        const auto ms = static_cast<std::int64_t>(std::llround(d.gpsTime * 86400000));
        const std::int64_t msOfDay = ms % 86400000;
        j.raw("\"");
        if (d.hasDate) {
            const std::chrono::year_month_day ymd{std::chrono::sys_days(
                std::chrono::days(ms / 86400000 - static_cast<std::int64_t>(kDays1899To1970)))};
            j.digits(static_cast<int>(ymd.year()), 4);
            j.raw("-");
            j.digits(static_cast<unsigned>(ymd.month()), 2);
            j.raw("-");
            j.digits(static_cast<unsigned>(ymd.day()), 2);
            j.raw("T");
        }
        j.digits(msOfDay / 3600000, 2);
        j.raw(":");
        j.digits(msOfDay / 60000 % 60, 2);
        j.raw(":");
        j.digits(msOfDay / 1000 % 60, 2);
        j.raw(".");
        j.digits(msOfDay % 1000, 3);
        // The Z for UTC follows only a full date; a bare time of day goes without it.
        j.raw(d.hasDate ? "Z\"" : "\"");
    } else {
        j.raw("null");
    }
    j.raw(",\"fix\":");
    j.integer(s.FixQuality);
    j.raw(",\"lat\":");
    j.number(s.Latitude, 9);
    j.raw(",\"lon\":");
    j.number(s.Longitude, 9);
    j.raw(",\"alt\":");
    j.number(s.Altitude, 1);
    j.raw(",\"speed\":");
    j.integer(s.Speed);
    j.raw(",\"rawSpeed\":");
    j.number(s.RawSpeed, 3);
    j.raw(",\"course\":");
    j.number(s.Course, 1);
    j.raw(",\"used\":");
    // atoi gives 0 for an empty or non-numeric satellite count.
    j.integer(std::atoi(s.SatellitesUsed.c_str()));
    j.raw(",\"shown\":");
    j.integer(s.SatellitesShown);
    j.raw(",\"hdop\":");
    j.number(s.Hdop, 2);
    j.raw("}");
    return j.take();
}

} // namespace ortavis::gps
