/*
 * Turns the TMC groups of one station into complete messages and reads the free-format data they
 * carry. BitReader treats the 28-bit groups as one bit string, readLabels walks it as 4-bit labels
 * each followed by as many data bits as kLabelBits gives, and parseFreeFormat files those values
 * into FreeFormat. MultiGroupAssembler keeps open messages keyed by continuity index and station:
 * first() opens or refreshes one, and subsequent() puts each following group into its slot and
 * hands the message back once, when every slot has been received twice with the same data.
 */
#include "tmc/tmc_message.h"

#include <algorithm>

namespace ortavis::tmc {

namespace {

// Following groups find their message only within this time of its first group's latest arrival;
// first() also drops unfinished messages older than this.
constexpr std::int64_t kFollowWindowMs = 10000;
// More open messages than a station interleaves; the oldest go first.
constexpr std::size_t kMaxPending = 16;
constexpr int kGroupBits = 28;

// The data bits of each label; label 15 has none defined.
constexpr std::array<int, 16> kLabelBits = {3, 3, 5, 5, 5, 8, 8, 8, 8, 11, 16, 16, 16, 16, 0, -1};

// Reads most significant bit first, so position 30 is group 1, bit 25. It holds a reference, so
// the vector must outlive it, and read() does not check the end: callers compare left() first.
class BitReader {
public:
    explicit BitReader(const std::vector<std::uint32_t>& groups) : m_groups(groups) {}
    std::size_t left() const { return m_groups.size() * kGroupBits - m_pos; }
    int read(int bits) {
        int v = 0;
        for (int i = 0; i < bits; ++i, ++m_pos) {
            const std::uint32_t word = m_groups[m_pos / kGroupBits];
            const int bit = kGroupBits - 1 - static_cast<int>(m_pos % kGroupBits);
            v = v << 1 | static_cast<int>((word >> bit) & 1);
        }
        return v;
    }

private:
    const std::vector<std::uint32_t>& m_groups;
    std::size_t m_pos = 0;
};

} // namespace

// Counts each occurrence, so codes {6, 7} give 24 and two 6s give 16.
int FreeFormat::extentIncrement() const {
    int inc = 0;
    for (int c : controlCodes) {
        if (c == 6) inc += 8;
        if (c == 7) inc += 16;
    }
    return inc;
}

bool FreeFormat::diversionAdvised() const {
    return std::find(controlCodes.begin(), controlCodes.end(), 5) != controlCodes.end();
}

std::vector<FreeFormatLabel> readLabels(const std::vector<std::uint32_t>& groups) {
    std::vector<FreeFormatLabel> labels;
    BitReader r(groups);
    while (r.left() >= 4) {
        const int label = r.read(4);
        const int bits = kLabelBits[static_cast<std::size_t>(label)];
        if (bits < 0 || r.left() < static_cast<std::size_t>(bits)) break;
        const int v = r.read(bits);
        // Label 14 has no data bits and is kept with the value 0.
        if (label == 0 && v == 0) break;
        labels.push_back({label, v});
    }
    return labels;
}

// Optional fields keep the last value when a label repeats, list fields keep all of them. Label 3
// comes in steps of 5 km/h: value 16 is 80 km/h.
FreeFormat parseFreeFormat(const std::vector<std::uint32_t>& groups) {
    FreeFormat f;
    for (const auto [label, v] : readLabels(groups)) {
        switch (label) {
        case 0:
            f.duration = v;
            break;
        case 1:
            f.controlCodes.push_back(v);
            break;
        case 2:
            f.length = v;
            break;
        case 3:
            f.speedLimit = v * 5;
            break;
        case 4:
        case 5:
            f.quantifiers.push_back(v);
            break;
        case 6:
            f.supplementary.push_back(v);
            break;
        case 7:
            f.startTime = v;
            break;
        case 8:
            f.stopTime = v;
            break;
        case 9:
            f.additionalEvents.push_back(v);
            break;
        case 10:
            f.diversionRoutes.push_back(v);
            break;
        case 11:
            f.destinations.push_back(v);
            break;
        case 13:
            f.crossLinks.push_back(v);
            break;
        default:
            break; // 12 reserved, 14 separator
        }
    }
    return f;
}

void MultiGroupAssembler::first(const TmcGroup& g, const std::string& station, int countryCode,
                                std::int64_t tickMs) {
    // Only unfinished messages expire; a finished one stays until its index is reused or the cap
    // pushes it out.
    std::erase_if(m_pending, [&](const Pending& p) {
        return tickMs - p.receivedAt >= kFollowWindowMs && !p.done;
    });
    for (Pending& p : m_pending) {
        const TmcMessage& m = p.message;
        if (m.duration == g.continuityIndex && m.station == station && m.event == g.event &&
            m.location == g.location && m.extent == g.extent && m.direction == g.direction) {
            // Stations repeat every message; the groups collected so far stay.
            p.receivedAt = tickMs;
            // Moving the match to the end makes it the newest for subsequent()'s backward search
            // and the last to fall to the cap; p must not be used after this.
            std::rotate(&p, &p + 1, m_pending.data() + m_pending.size());
            return;
        }
    }
    // A new message on this index replaces what the index carried before.
    std::erase_if(m_pending, [&](const Pending& p) {
        return p.message.duration == g.continuityIndex && p.message.station == station;
    });
    if (m_pending.size() >= kMaxPending) m_pending.erase(m_pending.begin());
    Pending p;
    p.message.countryCode = countryCode;
    p.message.location = g.location;
    p.message.event = g.event;
    p.message.direction = g.direction;
    p.message.extent = g.extent;
    p.message.duration = g.continuityIndex;
    p.message.singleGroup = false;
    p.message.station = station;
    p.receivedAt = tickMs;
    m_pending.push_back(std::move(p));
}

std::optional<TmcMessage> MultiGroupAssembler::subsequent(const TmcGroup& g,
                                                          const std::string& station,
                                                          std::int64_t tickMs) {
    if (g.continuityIndex == 0) return std::nullopt;
    Pending* owner = nullptr;
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) {
        if (it->message.duration == g.continuityIndex && it->message.station == station &&
            tickMs - it->receivedAt < kFollowWindowMs) {
            owner = &*it;
            break;
        }
    }
    if (owner == nullptr) return std::nullopt;
    Pending& p = *owner;
    // The second group's sequence indicator becomes the count; a changed count voids all repeats,
    // and slots above it are cleared.
    if (g.secondGroup) {
        if (g.sequence != p.count) {
            p.count = g.sequence;
            p.repeats.fill(0);
        }
        for (int i = p.count + 1; i < kSlots; ++i) p.groups[static_cast<std::size_t>(i)].reset();
    }
    // A sequence indicator above the count belongs to no slot of this message.
    if (g.sequence > p.count) return std::nullopt;
    // The second group goes to slot 0 and the one with indicator 0 to slot count: with count 2,
    // indicators 2, 1, 0 fill slots 0, 1, 2. Until the second group arrives the count is 6.
    const auto slot = static_cast<std::size_t>(p.count - g.sequence);
    if (p.groups[slot] == g.data) {
        ++p.repeats[slot];
    } else {
        p.groups[slot] = g.data;
        p.repeats[slot] = 0;
    }
    // A finished message still takes groups but is returned only once.
    if (p.done) return std::nullopt;
    // Each slot up to count needs one repeat, that is, two identical receptions; repeats only rise
    // on equal data, so every slot read below holds a value.
    for (int i = 0; i <= p.count; ++i)
        if (p.repeats[static_cast<std::size_t>(i)] < 1) return std::nullopt;
    p.done = true;
    TmcMessage m = p.message;
    for (int i = 0; i <= p.count; ++i)
        m.freeFormat.push_back(*p.groups[static_cast<std::size_t>(i)]);
    return m;
}

} // namespace ortavis::tmc
