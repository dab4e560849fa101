/*
 * Converts between the ten-byte receiver frame and RdsGroup, and takes the fields of the group
 * types the program uses out of blocks B, C and D. Each decode function first checks the group
 * type, the version and the blocks it reads, and returns none otherwise. A caller can therefore
 * try them one after another on the same group. hex4 and hex2 format words and bytes as upper-case
 * hex digits.
 */
#include "tmc/rds_group.h"

namespace ortavis::tmc {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

unsigned byteAt(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// Reads two raw bytes, high byte first, as blocks are laid out in a frame.
std::uint16_t wordAt(std::string_view s, std::size_t i) {
    return static_cast<std::uint16_t>(byteAt(s, i) << 8 | byteAt(s, i + 1));
}

void putWord(std::string& s, std::uint16_t w) {
    s += static_cast<char>(w >> 8);
    s += static_cast<char>(w & 0xFF);
}

constexpr std::uint16_t kTmcAid = 0xCD46;
constexpr std::uint16_t kTmcAidAlternative = 0xCD47;

} // namespace

std::string RdsGroup::typeName() const {
    return std::to_string(type()) + (versionB() ? "B" : "A");
}

// The eight bytes between the marks are PI, B, C and D as raw bytes, two each. The has flags keep
// their default true, because a frame carries every block.
std::optional<RdsGroup> groupFromFrame(std::string_view frame) {
    if (frame.size() != 10 || frame.front() != '?' || frame.back() != '?') return std::nullopt;
    RdsGroup g;
    g.pi = wordAt(frame, 1);
    g.b = wordAt(frame, 3);
    g.c = wordAt(frame, 5);
    g.d = wordAt(frame, 7);
    return g;
}

std::string frameFromGroup(const RdsGroup& g) {
    std::string s = "?";
    putWord(s, g.pi);
    putWord(s, g.b);
    putWord(s, g.c);
    putWord(s, g.d);
    s += '?';
    return s;
}

// Only the form is checked: at least five characters, PI bytes 0 or blank, and b4 one of "F", "f"
// or "s".
bool isFrequencyReport(std::string_view frame) {
    auto noPi = [](char c) { return c == 0 || c == ' '; };
    if (frame.size() < 5 || !noPi(frame[1]) || !noPi(frame[2])) return false;
    const char b4 = frame[3];
    return b4 == 'F' || b4 == 'f' || b4 == 's';
}

// Example: a byte of 100 gives 975, that is 97.5 MHz.
int reportedFrequency(std::string_view frame) {
    return 875 + static_cast<int>(byteAt(frame, 4));
}

std::optional<RdsClock> decodeClock(const RdsGroup& g, int latestYear) {
    if (g.type() != 4 || g.versionB() || !g.hasB || !g.hasC || !g.hasD) return std::nullopt;
    // The Modified Julian Day has 17 bits: the two low bits of B above C bits 15..1. The hour is C
    // bit 0 above D bits 15..12, and the minute is D bits 11..6.
    const long mjd = static_cast<long>(g.b & 3) << 15 | g.c >> 1;
    const int hour = (g.c & 1) << 4 | g.d >> 12;
    const int minute = (g.d >> 6) & 63;
    if (hour > 23 || minute > 59) return std::nullopt;
    using namespace std::chrono;
    // MJD 0 is 17 November 1858, so the date is that day plus mjd days.
    const sys_days day = sys_days(year(1858) / November / 17) + days(mjd);
    const int y = static_cast<int>(year_month_day(day).year());
    if (y <= 1990 || y >= latestYear) return std::nullopt;
    RdsClock clock;
    clock.utc = sys_seconds(day) + hours(hour) + minutes(minute);
    const int halfHours = g.d & 31;
    // D bit 5 is the sign and bits 4..0 the size in half hours. Example: d & 63 = 0b100010 gives
    // -2, one hour behind UTC.
    clock.offsetHalfHours = (g.d & 32) ? -halfHours : halfHours;
    return clock;
}

std::optional<int> decodeTmcSystemInfo(const RdsGroup& g) {
    if (g.type() != 3 || g.versionB() || !g.hasC || !g.hasD) return std::nullopt;
    if (g.d != kTmcAid && g.d != kTmcAidAlternative) return std::nullopt;
    if ((g.c >> 14) != 0) return std::nullopt; // variants 1 to 3 carry other TMC parameters
    // The location table number is C bits 11..6.
    return (g.c >> 6) & 63;
}

std::optional<PsSegment> decodePsSegment(const RdsGroup& g) {
    if (g.type() != 0 || !g.hasB || !g.hasD) return std::nullopt;
    PsSegment s;
    // The two low bits of B select the pair, so 2 gives position 4. Both 0A and 0B are accepted,
    // since D carries the characters in each.
    s.position = 2 * (g.b & 3);
    s.chars[0] = static_cast<char>(g.d >> 8);
    s.chars[1] = static_cast<char>(g.d & 0xFF);
    return s;
}

std::optional<RadioTextSegment> decodeRadioTextSegment(const RdsGroup& g) {
    if (g.type() != 2 || g.versionB() || !g.hasB || !g.hasC || !g.hasD) return std::nullopt;
    RadioTextSegment s;
    s.address = g.b & 15;
    s.abFlag = (g.b >> 4) & 1;
    s.chars[0] = static_cast<char>(g.c >> 8);
    s.chars[1] = static_cast<char>(g.c & 0xFF);
    s.chars[2] = static_cast<char>(g.d >> 8);
    s.chars[3] = static_cast<char>(g.d & 0xFF);
    return s;
}

std::optional<TmcGroup> decodeTmcGroup(const RdsGroup& g) {
    if (g.type() != 8 || g.versionB() || !g.hasB || !g.hasC || !g.hasD) return std::nullopt;
    TmcGroup t;
    // T bit (B bit 4) set: the group is returned as Tuning, with every other field at its default.
    if ((g.b >> 4) & 1) return t; // tuning information
    const bool single = (g.b >> 3) & 1;
    t.continuityIndex = g.b & 7;
    const bool firstFlag = (g.c >> 15) & 1;
    // B bit 3 marks a single-group message; otherwise C bit 15 marks a first group. In a single
    // group C bit 15 is the diversion bit instead, which is why diversion needs both.
    if (single || firstFlag) {
        t.kind = single ? TmcGroup::Single : TmcGroup::First;
        // A single group carries its duration in the three bits that other groups use for the
        // continuity index.
        t.duration = single ? t.continuityIndex : 0;
        t.diversion = single && firstFlag;
        t.direction = (g.c >> 14) & 1;
        t.extent = (g.c >> 11) & 7;
        t.event = g.c & 0x7FF;
        t.location = g.d;
        return t;
    }
    t.kind = TmcGroup::Subsequent;
    t.secondGroup = (g.c >> 14) & 1;
    t.sequence = (g.c >> 12) & 3;
    // The 12 low bits of C followed by the 16 bits of D give the 28 free-format bits.
    t.data = static_cast<std::uint32_t>(g.c & 0x0FFF) << 16 | g.d;
    return t;
}

// Only the low 16 bits are shown here, and only the low 8 in hex2.
std::string hex4(unsigned value) {
    return {kHex[(value >> 12) & 15], kHex[(value >> 8) & 15], kHex[(value >> 4) & 15],
            kHex[value & 15]};
}

std::string hex2(unsigned value) {
    return {kHex[(value >> 4) & 15], kHex[value & 15]};
}

} // namespace ortavis::tmc
