/*
 * Produces synthetic RDS input for TMC tests. stationGroups turns a StationScript into the group
 * sequence a station would send: clock, PS, radio text, TMC system information, tuning and message
 * groups, built through make and messageGroups. FreeFormatWriter packs labelled free-format fields
 * into the 28-bit words that multi-group messages carry, and spyLog turns a group list into a text
 * log with reproducible reception faults. rdsFrame builds a single framed group.
 */
#include "rds_log_generator.h"

#include <random>

#include "tmc/rds_stream.h"

namespace ortavis::test {

namespace {

using tmc::RdsGroup;

// B = type in bits 15..12, version A (bit 11 clear), bit 10 always set, PTY at bit 5 and the low
// five bits. Type 8 with PTY 0 and low 0x0B gives 0x840B.
RdsGroup make(const StationScript& s, int type, std::uint16_t low5, std::uint16_t c,
              std::uint16_t d) {
    RdsGroup g;
    g.pi = s.pi;
    g.b = static_cast<std::uint16_t>(type << 12 | 0x0400 | s.pty << 5 | (low5 & 31));
    g.c = c;
    g.d = d;
    return g;
}

// Two characters, the first in the high byte, with spaces past the end: chars("AB", 1) gives 'B'
// << 8 | ' '.
std::uint16_t chars(const std::string& text, std::size_t at) {
    auto ch = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i])
                               : static_cast<unsigned char>(' ');
    };
    return static_cast<std::uint16_t>(ch(at) << 8 | ch(at + 1));
}

// The MJD counts days since 17 November 1858, so 2015-07-16 gives 57219. The part above 15 bits
// reaches B's low bits through make's & 31.
RdsGroup clockGroup(const StationScript& s, std::chrono::sys_seconds t) {
    using namespace std::chrono;
    const auto day = floor<days>(t);
    const long mjd = (day - sys_days(year(1858) / November / 17)).count();
    const hh_mm_ss hms(t - day);
    const int hour = static_cast<int>(hms.hours().count());
    const int minute = static_cast<int>(hms.minutes().count());
    const int off = s.offsetHalfHours;
    return make(s, 4, static_cast<std::uint16_t>(mjd >> 15),
                static_cast<std::uint16_t>((mjd & 0x7FFF) << 1 | hour >> 4),
                static_cast<std::uint16_t>((hour & 15) << 12 | minute << 6 | (off < 0 ? 32 : 0) |
                                           std::abs(off)));
}

// A single group sets F (8) with the duration in B and diversion in C bit 15. A multi-group
// message puts its continuity index in B, sends a first group with C bit 15 set, and then one
// group per 28-bit word. In those groups C carries bit 14 only in the second group, a count from
// n-1 down to 0 at bit 12, and the word's top 12 bits; D carries its low 16 bits. Two words give
// counts 1, then 0.
void messageGroups(const StationScript& s, const ScriptedMessage& m, std::vector<RdsGroup>& out) {
    const auto c =
        static_cast<std::uint16_t>(m.direction << 14 | (m.extent & 7) << 11 | (m.event & 0x7FF));
    const auto d = static_cast<std::uint16_t>(m.location);
    if (m.freeFormat.empty()) {
        const auto low = static_cast<std::uint16_t>(8 | (m.duration & 7));
        out.push_back(
            make(s, 8, low, static_cast<std::uint16_t>(c | (m.diversion ? 0x8000 : 0)), d));
        return;
    }
    const auto ci = static_cast<std::uint16_t>(m.continuityIndex & 7);
    out.push_back(make(s, 8, ci, static_cast<std::uint16_t>(c | 0x8000), d));
    const int n = static_cast<int>(m.freeFormat.size());
    for (int i = 0; i < n; ++i) {
        const std::uint32_t bits = m.freeFormat[static_cast<std::size_t>(i)];
        const int sequence = n - 1 - i;
        const auto gc = static_cast<std::uint16_t>((i == 0 ? 0x4000 : 0) | sequence << 12 |
                                                   (bits >> 16 & 0x0FFF));
        out.push_back(make(s, 8, ci, gc, static_cast<std::uint16_t>(bits & 0xFFFF)));
    }
}

} // namespace

// Writes a 4-bit label, then the value in the width the table gives for that label. Labels 14 and
// 15 have width 0, so only the label is written. Returning *this lets calls be chained.
FreeFormatWriter& FreeFormatWriter::label(int label, int value) {
    static constexpr int kBits[16] = {3, 3, 5, 5, 5, 8, 8, 8, 8, 11, 16, 16, 16, 16, 0, 0};
    put(label, 4);
    put(value, kBits[label & 15]);
    return *this;
}

// Packs 28 bits per word, earliest bit most significant, and pads the last word with zeros: 30
// bits give two words, the second holding 2 bits and then 26 zeros. No bits give no words.
std::vector<std::uint32_t> FreeFormatWriter::groups() const {
    std::vector<std::uint32_t> out;
    for (std::size_t at = 0; at < m_bits.size(); at += 28) {
        std::uint32_t v = 0;
        for (std::size_t b = 0; b < 28; ++b)
            v = v << 1 | (at + b < m_bits.size() ? m_bits[at + b] : 0u);
        out.push_back(v);
    }
    return out;
}

// Most significant bit first; value bits above the width are dropped.
void FreeFormatWriter::put(int value, int bits) {
    for (int b = bits - 1; b >= 0; --b) m_bits.push_back((value >> b) & 1);
}

std::string rdsFrame(std::uint16_t pi, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    RdsGroup g;
    g.pi = pi;
    g.b = b;
    g.c = c;
    g.d = d;
    return tmc::frameFromGroup(g);
}

std::vector<RdsGroup> stationGroups(const StationScript& s, int seconds) {
    std::vector<RdsGroup> out;
    // 11.4 groups per second: 10 s gives 114 groups. The check runs only at the start of a cycle,
    // so the last cycle can push the list past total.
    const int total = seconds * 114 / 10;
    int ps = 0, rt = 0, message = 0, clockMinute = -1;
    std::string rt64 = s.rt;
    // A text shorter than 64 characters is ended with '\r', and the segments are rounded up:
    // "Radio" becomes "Radio\r", which takes 2 segments. An empty text sends no radio-text groups
    // at all.
    if (rt64.size() < 64) rt64 += '\r';
    const int rtSegments = s.rt.empty() ? 0 : static_cast<int>((rt64.size() + 3) / 4);
    for (int i = 0; static_cast<int>(out.size()) < total; ++i) {
        // The time comes from the group count: group 684 is second 60, which is minute 1, so one
        // clock group goes out per generated minute, counted from clockUtc.
        const int second = static_cast<int>(out.size()) * 10 / 114;
        if (s.clockUtc && second / 60 != clockMinute) {
            clockMinute = second / 60;
            out.push_back(clockGroup(s, *s.clockUtc + std::chrono::minutes(clockMinute)));
        }
        // Four PS groups, two radio-text groups, then system information or a message.
        for (int k = 0; k < 4; ++k, ps = (ps + 1) % 4)
            out.push_back(make(s, 0, static_cast<std::uint16_t>(ps), 0xE0CD,
                               chars(s.ps, static_cast<std::size_t>(2 * ps))));
        // rt carries on across cycles, so successive cycles send successive segments and wrap
        // around.
        for (int k = 0; k < 2 && rtSegments > 0; ++k, rt = (rt + 1) % rtSegments) {
            const std::size_t at = static_cast<std::size_t>(4 * rt);
            out.push_back(
                make(s, 2, static_cast<std::uint16_t>(rt), chars(rt64, at), chars(rt64, at + 2)));
        }
        // Every fourth cycle; the table number sits at C bit 6, where decodeTmcSystemInfo reads
        // it.
        if (s.ltn && i % 4 == 0)
            out.push_back(make(s, 3, 0x10, static_cast<std::uint16_t>(*s.ltn << 6), 0xCD46));
        // 0x10 | 4 sets B's T bit, which makes these tuning groups.
        if (s.tuningGroups && i % 5 == 2) out.push_back(make(s, 8, 0x10 | 4, 0x1234, 0x5678));
        if (!s.messages.empty()) {
            // Each message goes out twice in a row, as stations send them.
            const auto& m = s.messages[static_cast<std::size_t>(message++ / 2 % s.messages.size())];
            messageGroups(s, m, out);
        }
    }
    return out;
}

std::string spyLog(const std::vector<RdsGroup>& groups, const Reception& r, int frequency) {
    // Seeded from the Reception, so the same seed and groups always give the same log.
    std::mt19937 random(r.seed);
    std::uniform_real_distribution<double> chance(0, 1);
    std::vector<RdsGroup> received;
    for (const RdsGroup& g : groups) {
        RdsGroup got = g;
        // A faulty group loses one of B, C or D, chosen with equal chance.
        if (chance(random) < r.missingBlock) {
            switch (random() % 3) {
            case 0:
                got.hasB = false;
                break;
            case 1:
                got.hasC = false;
                break;
            default:
                got.hasD = false;
                break;
            }
        }
        received.push_back(got);
        if (chance(random) < r.repeated) received.push_back(got);
    }
    // The swaps run after the losses and repeats. Swaps at neighbouring positions can carry one
    // group several places forward.
    for (std::size_t i = 1; i < received.size(); ++i)
        if (chance(random) < r.swapped) std::swap(received[i - 1], received[i]);
    // The frequency is multiplied by 100: 1013 is written as "101300".
    std::string log = "<recorder=\"ortavis-test\" date=\"2015-07-16\">\n% Freq " +
                      std::to_string(frequency * 100) + ", generated\n";
    for (const RdsGroup& g : received) log += tmc::spyLine(g) + "\n";
    return log;
}

} // namespace ortavis::test
