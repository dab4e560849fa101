/*
 * Turns a stream of RDS groups, from receiver frames or text spy lines, into DecodedGroup records
 * handed to a sink, and renders them as JSON. RdsStreamDecoder keeps per-station state: the PI,
 * the programme service name built from two-character segments, the radio text buffer and the
 * multi-group TMC assembler. A group with a new PI resets the name and text. Every group gets a
 * millisecond tick, taken from spy line stamps relative to the first stamp, or advanced by a fixed
 * step otherwise. toJson writes only the fields a group produced.
 */
#include "tmc/rds_stream.h"

#include <chrono>
#include <cstdio>

#include "base/text.h"
#include "tmc/rds_charset.h"

namespace ortavis::tmc {

namespace {

// The tick step, in milliseconds, for a group that brings no time stamp.
constexpr std::int64_t kGroupMs = 88;

// Accepts exactly four hex digits of either case; anything else, including "----", gives none.
std::optional<std::uint16_t> hexBlock(std::string_view s) {
    if (s.size() != 4) return std::nullopt;
    unsigned v = 0;
    for (char c : s) {
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            v |= static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            v |= static_cast<unsigned>(c - 'a' + 10);
        else
            return std::nullopt;
    }
    return static_cast<std::uint16_t>(v);
}

// "@2015/07/16 14:03:22.35"
std::optional<std::int64_t> parseStamp(std::string_view s) {
    int y, mo, d, h, mi;
    double sec;
    const std::string text(s);
    // sscanf must fill all six fields; any text after the seconds is ignored.
    if (std::sscanf(text.c_str(), "@%d/%d/%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &sec) != 6)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)),
                             day(static_cast<unsigned>(d))};
    // ymd.ok() rejects dates such as 31 February; seconds below 61 leave room for a leap second.
    if (!ymd.ok() || h > 23 || mi > 59 || sec < 0 || sec >= 61) return std::nullopt;
    const auto t = sys_days(ymd) + hours(h) + minutes(mi);
    // Milliseconds since the Unix epoch, with the seconds rounded to the nearest millisecond, so
    // 22.35 s adds 22350.
    return duration_cast<milliseconds>(t.time_since_epoch()).count() +
           static_cast<std::int64_t>(sec * 1000 + 0.5);
}

std::string jsonString(const std::string& cp1252) {
    std::string out = "\"";
    for (char c : core::cp1252ToUtf8(cp1252)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string isoClock(const RdsClock& c) {
    using namespace std::chrono;
    const auto local = c.local();
    // The printed date and time are local. Seconds are written as 00, because decodeClock sets
    // only hours and minutes.
    const auto day = floor<days>(local);
    const year_month_day ymd(day);
    const hh_mm_ss hms(local - day);
    // The offset in minutes, so -3 half hours print as "-01:30".
    const int offset = c.offsetHalfHours * 30;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:00%c%02d:%02d",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<long>(hms.hours().count()),
                  static_cast<long>(hms.minutes().count()), offset < 0 ? '-' : '+',
                  std::abs(offset) / 60, std::abs(offset) % 60);
    return buf;
}

std::string tmcJson(const TmcMessage& m, const MessageDescriber& describe) {
    std::string events = std::to_string(m.event);
    int extent = m.extent;
    bool diversion = m.diversion;
    int duration = m.duration;
    // A multi-group message takes its extra events, extent increment, diversion and duration from
    // the free-format bits. A duration absent there becomes 0.
    if (!m.singleGroup) {
        const FreeFormat f = parseFreeFormat(m.freeFormat);
        for (int e : f.additionalEvents) events += "," + std::to_string(e);
        extent += f.extentIncrement();
        diversion = f.diversionAdvised();
        duration = f.duration.value_or(0);
    }
    std::string s = "{\"events\":[" + events + "],\"location\":" + std::to_string(m.location) +
                    ",\"extent\":" + std::to_string(extent) +
                    ",\"direction\":" + std::to_string(m.direction) +
                    ",\"diversion\":" + (diversion ? "true" : "false");
    if (!m.singleGroup) s += ",\"ci\":" + std::to_string(m.duration);
    s += ",\"duration\":" + std::to_string(duration);
    if (describe) s += ",\"text\":" + jsonString(describe(m));
    return s + "}";
}

} // namespace

// Trailing CR, LF and blanks are cut first. Lines starting with "%" or "<", and lines shorter than
// "PPPP BBBB CCCC DDDD" (19 characters), give none.
std::optional<SpyLine> parseSpyLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    if (line.size() < 19 || line.front() == '%' || line.front() == '<') return std::nullopt;
    SpyLine s;
    std::array<std::optional<std::uint16_t>, 4> blocks;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string_view b = line.substr(i * 5, 4);
        // Each of the first three blocks must be followed by a blank.
        if (i < 3 && line[i * 5 + 4] != ' ') return std::nullopt;
        // "----" marks a block the capture missed; it stays none and reads as 0 below.
        if (b == "----") continue;
        blocks[i] = hexBlock(b);
        if (!blocks[i]) return std::nullopt;
    }
    s.hasPi = blocks[0].has_value();
    s.group.pi = blocks[0].value_or(0);
    s.group.b = blocks[1].value_or(0);
    s.group.c = blocks[2].value_or(0);
    s.group.d = blocks[3].value_or(0);
    s.group.hasB = blocks[1].has_value();
    s.group.hasC = blocks[2].has_value();
    s.group.hasD = blocks[3].has_value();
    // A time stamp is looked for only after the four blocks. A stamp that does not parse leaves
    // stampMs none but keeps the line.
    const std::size_t at = line.find('@', 19);
    if (at != std::string_view::npos) s.stampMs = parseStamp(line.substr(at));
    return s;
}

std::string spyLine(const RdsGroup& g) {
    // Missing blocks are written as "----" so that parseSpyLine reads the line back; the PI is
    // always written.
    auto block = [](bool has, std::uint16_t v) { return has ? hex4(v) : std::string("----"); };
    return hex4(g.pi) + " " + block(g.hasB, g.b) + " " + block(g.hasC, g.c) + " " +
           block(g.hasD, g.d);
}

// Clears the name and text so that characters of the previous station do not mix into the new one.
// The multi-group assembler is not touched here.
void RdsStreamDecoder::newStation(std::uint16_t pi) {
    m_pi = pi;
    m_ps = std::string(8, ' ');
    m_psSegments = 0;
    m_text = RadioTextBuffer{};
}

void RdsStreamDecoder::group(const RdsGroup& g, bool hasPi, std::optional<std::int64_t> tickMs) {
    // Without a stamp the tick advances by kGroupMs from the last tick, so unstamped groups still
    // keep their order.
    m_tick = tickMs ? *tickMs : m_tick + kGroupMs;
    DecodedGroup d;
    d.group = g;
    d.hasPi = hasPi;
    d.tickMs = m_tick;
    // Only a group that has a PI can change the station; a capture line with the PI missing counts
    // as the current station.
    if (hasPi && g.pi != m_pi) newStation(g.pi);
    if (g.hasB) {
        // The station id is the low byte of the PI in two hex digits; PI D3A2 gives "A2".
        const std::string station = hex2(m_pi);
        // Each decoder rejects the other group types, so at most one branch applies. A tuning
        // group takes this first branch and yields nothing.
        if (auto t = decodeTmcGroup(g)) {
            if (t->kind == TmcGroup::Single) {
                TmcMessage m;
                m.countryCode = m_pi >> 12;
                m.location = t->location;
                m.event = t->event;
                m.direction = t->direction;
                m.extent = t->extent;
                m.diversion = t->diversion;
                m.duration = t->duration;
                m.station = station;
                d.message = m;
            } else if (t->kind == TmcGroup::First) {
                // A first group only starts assembly; a message comes out of subsequent() once the
                // parts are complete.
                m_multiGroup.first(*t, station, m_pi >> 12, m_tick);
            } else if (t->kind == TmcGroup::Subsequent) {
                d.message = m_multiGroup.subsequent(*t, station, m_tick);
            }
        } else if (auto clock = decodeClock(g, m_latestYear)) {
            d.clock = clock;
        } else if (auto ltn = decodeTmcSystemInfo(g)) {
            d.ltn = ltn;
        } else if (auto rt = decodeRadioTextSegment(g)) {
            // add returns text only when a whole radio text is ready, and that text is then
            // converted from the RDS character set.
            if (auto text = m_text.add(*rt)) d.rt = rdsToCp1252(*text);
        } else if (auto ps = decodePsSegment(g)) {
            m_ps.replace(static_cast<std::size_t>(ps->position), 2,
                         rdsToCp1252(std::string_view(ps->chars, 2)));
            // One bit per pair of characters. Once all four are set (15), the name is reported
            // with every later segment until the station changes.
            m_psSegments |= 1u << (ps->position / 2);
            if (m_psSegments == 15) d.ps = m_ps;
        }
    }
    // The sink gets every group, including those without block B or without any decoded field.
    m_sink(d);
}

// Lines that do not parse are dropped. Ticks are the stamp minus the first stamp this decoder has
// seen, so the first stamped line gets 0.
void RdsStreamDecoder::spyLine(std::string_view line) {
    const auto s = parseSpyLine(line);
    if (!s) return;
    std::optional<std::int64_t> tick;
    if (s->stampMs) {
        if (!m_firstStamp) m_firstStamp = *s->stampMs;
        tick = *s->stampMs - *m_firstStamp;
    }
    group(s->group, s->hasPi, tick);
}

// Frequency reports are dropped before parsing, and any other text that is not ten characters
// between marks is ignored.
void RdsStreamDecoder::frame(std::string_view frame) {
    if (isFrequencyReport(frame)) return;
    if (auto g = groupFromFrame(frame)) group(*g);
}

std::string toJson(const DecodedGroup& d, const MessageDescriber& describe) {
    std::string s = "{";
    // add puts a comma before every pair except the first.
    auto add = [&](const std::string& key, const std::string& value) {
        if (s.size() > 1) s += ",";
        s += "\"" + key + "\":" + value;
    };
    if (d.hasPi) add("pi", "\"" + hex4(d.group.pi) + "\"");
    if (d.group.hasB) add("group", "\"" + d.group.typeName() + "\"");
    if (d.ps) add("ps", jsonString(*d.ps));
    if (d.rt) add("rt", jsonString(*d.rt));
    if (d.clock) add("clock", "\"" + isoClock(*d.clock) + "\"");
    if (d.ltn) {
        add("ltn", std::to_string(*d.ltn));
        // A location table number of 0 means the messages are encrypted.
        add("encrypted", *d.ltn == 0 ? "true" : "false");
    }
    if (d.message) add("tmc", tmcJson(*d.message, describe));
    return s + "}";
}

} // namespace ortavis::tmc
