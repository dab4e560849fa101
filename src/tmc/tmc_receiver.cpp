/*
 * Decodes the TMC receiver's frames into the station slots and runs the station search over slots
 * 1 to 4. decodeReceiverFrame takes a frequency report or an RDS group, passes TMC groups through
 * decodeTmc to the multi-group assembler, and keeps the current slot's PI, LTN, PS name and
 * RadioText plus the shared clock; once a full name arrives with a new PI it marks the station as
 * new. stationPass runs after the frames: it switches to the next used slot at most every 15 s, or
 * steps the current slot up the band when its deadlines lapse, and noteTune resets those deadlines
 * after each tune. statusLine and StatusLineMemo build the status text from the same slots.
 */
#include "tmc/tmc_receiver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/language.h"
#include "gps/formats.h"
#include "tmc/rds_charset.h"

namespace ortavis::tmc {

namespace {

// Least time between two slot switches, counted from lastSwitchTick.
constexpr std::int64_t kSwitchAfterMs = 15000;
constexpr std::int64_t kTuneWaitMs = 4000;
// While no TMC is found, every decoded group moves the first deadline this far on.
constexpr std::int64_t kNoTmcWaitMs = 6000;
// After each TMC group from the receiver the two deadlines move 40 s and 30 s on.
constexpr std::int64_t kTmcHoldMs = 40000;
constexpr std::int64_t kTmcSecondHoldMs = 30000;
constexpr std::int64_t kTmcFoundSecondMs = 20000;
constexpr std::int64_t kSecondOverdueMs = 6000;
// searchPass runs from 1 to 5; reaching this value raises the pass notice and starts again at 1.
constexpr int kPasses = 6;
constexpr int kProgrammeTypeTexts = 169;
constexpr int kWaitingText = 135;
constexpr int kStatusText = 136;

// Placeholders other than #1 to #4 (the program name, the time of day, ...) can change without
// the slots changing.
bool onlySlotPlaceholders(const std::string& tpl) {
    // Any '#' not followed by 1 to 4, including one at the very end, fails: "#1 #5" does.
    for (std::size_t at = tpl.find('#'); at != std::string::npos; at = tpl.find('#', at + 1))
        if (at + 1 >= tpl.size() || tpl[at + 1] < '1' || tpl[at + 1] > '4') return false;
    return true;
}

bool used(const StationSlot& s) {
    return s.frequency != 0;
}

// Falls back to slot 1 when no used slot follows, whether or not slot 1 is used: from slot 4 the
// next is always 1.
int nextUsedSlot(TmcStations& st) {
    for (int i = st.current + 1; i <= 4; ++i)
        if (used(st.slot(i))) return i;
    return 1;
}

void clearStation(StationSlot& s) {
    // Eight underscores: a name still holding any '_' counts as incomplete, so decodeReceiverFrame
    // waits for every PS segment before announcing the station.
    s.name = "________";
    s.radioText.clear();
    s.pi.clear();
    s.piLow.clear();
    s.text = RadioTextBuffer{};
}

// Another used slot within 0.1 MHz of the frequency.
bool nearOtherSlot(TmcStations& st, int number, int frequency, bool onlyReceiving) {
    for (int i = 1; i <= 4; ++i) {
        const StationSlot& s = st.slot(i);
        if (i == number || !used(s) || (onlyReceiving && s.state == 0)) continue;
        if (std::abs(s.frequency - frequency) <= 1) return true;
    }
    return false;
}

void decodeTmc(TmcStations& st, const RdsGroup& g, const TmcGroup& t, int source,
               std::int64_t tickMs, FrameOutcome& out) {
    StationSlot& slot = st.currentSlot();
    const int country = g.countryCode();
    const std::string station = hex2(g.pi);
    // A station outside Germany gets kNoUsableTmc, so none of its groups hold the search below and
    // no message is produced.
    if (country != kGermany) {
        slot.ltn = kNoUsableTmc;
        out.caption = TmcCaption::Foreign;
        out.countryName = countryName(country, slot.ltn);
        return;
    }
    // Messages need the RDS clock and location table 1; otherwise only the caption tells why.
    if (!st.clock || slot.ltn != 1) {
        out.caption =
            slot.ltn == kNoUsableTmc ? TmcCaption::Encrypted : TmcCaption::WaitingForMessages;
    } else if (t.kind == TmcGroup::Single || t.kind == TmcGroup::First) {
        // A first group goes out at once as an incomplete message with diversion set and its
        // continuity index as duration, while the assembler opens it; the full message comes later
        // from subsequent().
        if (t.location > 0 && t.event > 0) {
            TmcMessage m;
            m.countryCode = country;
            m.location = t.location;
            m.event = t.event;
            m.direction = t.direction;
            m.extent = t.extent;
            m.station = station;
            m.singleGroup = t.kind == TmcGroup::Single;
            // A first group stands for the whole message until its other groups are in.
            m.diversion = m.singleGroup ? t.diversion : true;
            m.duration = m.singleGroup ? t.duration : t.continuityIndex;
            m.complete = m.singleGroup;
            if (!m.singleGroup) st.multiGroup.first(t, station, country, tickMs);
            out.messages.push_back(std::move(m));
        }
    } else if (t.kind == TmcGroup::Subsequent) {
        if (auto m = st.multiGroup.subsequent(t, station, tickMs))
            out.messages.push_back(std::move(*m));
    }
    // Only groups from the receiver with a usable LTN keep the search on this station.
    if (source == 0 && slot.ltn < kNoUsableTmc) {
        st.tmcFound = true;
        st.firstSearchDeadline = tickMs + kTmcHoldMs;
        st.secondSearchDeadline = tickMs + kTmcSecondHoldMs;
        st.lastTmcTick = tickMs;
    }
}

std::string byteFrame(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

} // namespace

std::string countryName(int countryCode, int ltn) {
    switch (countryCode) {
    case 2:
        return "Tschechien";
    case 4:
        return "Schweiz";
    case 5:
        return "Italien";
    case 6:
        // Codes shared by two countries are told apart by LTN; an unknown LTN names both.
        return ltn == 1 ? "Belgien" : ltn == 17 ? "Finnland" : "Finnland / Belgien";
    case 8:
        return "Niederlande";
    case 9:
        return "D\xE4nemark";
    case 10:
        return "\xD6sterreich";
    case 12:
        return "England";
    case 13:
        return "Deutschland";
    case 14:
        return ltn == 17 ? "Spanien" : ltn == 33 ? "Schweden" : "Spanien / Schweden";
    case 15:
        return ltn == 32 ? "Frankreich" : ltn == 49 ? "Norwegen" : "Norwegen / Frankreich";
    default:
        return "?";
    }
}

FrameOutcome decodeReceiverFrame(TmcStations& st, std::string_view frame, int source,
                                 std::int64_t tickMs, int latestYear) {
    FrameOutcome out;
    StationSlot& slot = st.currentSlot();
    if (isFrequencyReport(frame)) {
        slot.frequency = reportedFrequency(frame);
        st.lastSwitchTick = tickMs;
        out.frequencyReport = true;
        return out;
    }
    const auto group = groupFromFrame(frame);
    if (!group) return out;
    const RdsGroup& g = *group;
    out.group = g;
    // A slot whose PI text is "-" keeps it.
    if (g.pi != 0 && slot.pi != "-") slot.pi = hex4(g.pi);
    if (!st.tmcFound) st.firstSearchDeadline = tickMs + kNoTmcWaitMs;

    if (auto t = decodeTmcGroup(g)) {
        decodeTmc(st, g, *t, source, tickMs, out);
    } else if (auto clock = decodeClock(g, latestYear)) {
        st.clock = clock;
    } else if (auto ltn = decodeTmcSystemInfo(g)) {
        if (*ltn == 0) {
            slot.ltn = kNoUsableTmc;
            st.tmcFound = false;
        } else {
            st.tmcFound = true;
            slot.ltn = *ltn;
            if (st.searchPass > 3) st.searchPass = 1;
        }
    } else if (auto rt = decodeRadioTextSegment(g)) {
        // RadioText is taken only while the slot receives (state above 0, or -5); a complete text
        // gives a station without TMC 4 s more.
        if (slot.state > 0 || slot.state == -5) {
            if (auto text = slot.text.add(*rt)) {
                slot.radioText = rdsToCp1252(*text);
                if (!st.tmcFound) st.firstSearchDeadline = tickMs + kTuneWaitMs;
            }
        }
    } else if (auto ps = decodePsSegment(g)) {
        // Each PS segment replaces two characters of the name at its position.
        slot.name.replace(static_cast<std::size_t>(ps->position), 2,
                          rdsToCp1252(std::string_view(ps->chars, 2)));
    }

    const std::string piLow = hex2(g.pi);
    // A new PI low byte counts only once the name has no '_' left. The programme type text stands
    // in for RadioText until one arrives, and a slot not in state 2 or -5 gets state 1.
    if (piLow != slot.piLow && slot.name.find('_') == std::string::npos) {
        if (slot.radioText.empty())
            slot.radioText = core::language().messages(kProgrammeTypeTexts + g.programmeType());
        if (slot.state != 2 && slot.state != -5) slot.state = 1;
        slot.piLow = piLow;
        // The second forwarded frame carries the frequency as a one-byte offset from 87.5 MHz:
        // 101.3 MHz gives 138.
        out.newStation = true;
        // Tell a navigation program behind the splitter that a station was tuned.
        out.forward = byteFrame({'?', 0, 0, 86, 4, 35, 33, 1, 1, '?'}) +
                      byteFrame({'?', 0, 0, 70, (slot.frequency - kLowestFrequency) & 0xFF, 1, 85,
                                 0, 0, '?'});
    }
    return out;
}

void noteTune(TmcStations& st, std::int64_t tickMs) {
    st.lastTuneTick = tickMs;
    st.firstSearchDeadline = tickMs + kTuneWaitMs;
    // With TMC found the second deadline lies 20 s on; without, it is now, so the slot is overdue
    // once more than 6 s pass.
    st.secondSearchDeadline = st.tmcFound ? tickMs + kTmcFoundSecondMs : tickMs;
}

StationStep stationPass(TmcStations& st, std::int64_t tickMs) {
    StationStep step;
    const int next = nextUsedSlot(st);
    // Switching needs another used slot and more than 15 s since the last switch or frequency
    // report.
    if (next != st.current && tickMs - st.lastSwitchTick > kSwitchAfterMs) {
        // Before leaving, a slot with TMC swaps its station into slot 1; otherwise, if the slot
        // before is idle (state 0), the station moves down into it. st.current still names the
        // same index, which now holds the other content.
        if (st.current != 1 && st.tmcFound) {
            std::swap(st.stationSlots[1], st.currentSlot());
        } else if (st.current > 1 && st.slot(st.current - 1).state == 0) {
            std::swap(st.stationSlots[static_cast<std::size_t>(st.current - 1)], st.currentSlot());
        }
        st.current = next;
        StationSlot& slot = st.currentSlot();
        // A slot within 0.1 MHz of another used slot is moved 0.4 MHz up.
        if (nearOtherSlot(st, st.current, slot.frequency, false)) slot.frequency += 4;
        st.tmcFound = false;
        step.status = StationStep::Refresh;
        step.tune = slot.frequency;
        step.tuneTwice = true;
        st.lastSwitchTick = tickMs;
        noteTune(st, tickMs);
        return step;
    }
    StationSlot& slot = st.currentSlot();
    // States 2 and -5 hold the frequency and -1 forces a step; otherwise the first deadline gets
    // more slack each pass: pass 3 steps only 250 ms past it.
    const bool searching = slot.state != 2 && slot.state != -5;
    const bool overdue = slot.state == -1 || tickMs - st.secondSearchDeadline > kSecondOverdueMs ||
                         tickMs - st.firstSearchDeadline > st.searchPass * 100 - 50;
    if (!used(slot) || !searching || !overdue) return step; // waiting

    // The next step is 0.1 MHz up, jumping 0.4 MHz on while a receiving slot is within 0.1 MHz.
    int candidate = slot.frequency + 1;
    while (nearOtherSlot(st, st.current, candidate, true)) candidate += 4;
    clearStation(slot);
    st.tmcFound = false;
    step.slot = st.current;
    // Past 108.0 MHz the slot returns idle to 87.5 MHz and the slot nextUsedSlot gave is tuned at
    // its own frequency; step.slot still names the slot that wrapped.
    if (candidate > kHighestFrequency || slot.state == -5) {
        // Round the band once: this slot starts again at its bottom, the next slot searches.
        slot.frequency = kLowestFrequency;
        slot.state = 0;
        st.current = next;
        candidate = st.currentSlot().frequency;
    } else {
        slot.frequency = candidate;
        if (slot.state == -1) slot.state = 0;
    }
    if (++st.searchPass >= kPasses) {
        step.passNotice = true;
        st.searchPass = 1;
    }
    step.status = StationStep::Searching;
    step.candidate = candidate;
    step.pass = st.searchPass;
    step.tune = candidate;
    noteTune(st, tickMs);
    return step;
}

std::string tuneCommand(int frequency, bool rdsModule) {
    // One byte holds the offset from 87.5 MHz, 0 to 205 over the band: 101.3 MHz gives 138.
    const char f = static_cast<char>((frequency - kLowestFrequency) & 0xFF);
    if (rdsModule) return std::string("\xFF") + 's' + f + '\x05' + 's';
    return std::string("\xFF") + 'F' + f + 'x' + 'F';
}

std::string stopCommand() {
    return "\xFFSxxS";
}

std::string megahertz(int frequency) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d.%d", frequency / 10, frequency % 10);
    return buf;
}

std::string statusLine(const TmcStations& st, bool waiting, const std::string& mediaTitle) {
    // A current slot outside 1 to 4 shows slot 1.
    const int current = st.current >= 1 && st.current <= 4 ? st.current : 1;
    const StationSlot& slot = st.stationSlots[static_cast<std::size_t>(current)];
    std::string line = gps::FillTemplate(
        core::language().messages(waiting ? kWaitingText : kStatusText), slot.name,
        megahertz(slot.frequency), slot.state == 2 ? "H" : "A", std::to_string(current));
    if (st.tmcFound) line += " (TMC)";
    for (int i = 1; i <= 4; ++i) {
        const StationSlot& s = st.stationSlots[static_cast<std::size_t>(i)];
        if (!used(s)) continue;
        std::string name = s.name;
        // Names are padded to eight characters so the colons line up; longer names stay whole.
        name.resize(std::max<std::size_t>(name.size(), 8), ' ');
        line += "\r\n" + name + " : " + s.radioText;
    }
    if (!mediaTitle.empty()) line += "\r\nWinamp   : " + mediaTitle;
    return line;
}

bool StatusLineMemo::unchanged(const TmcStations& st, const std::string& shown) const {
    // Any change in the label's text, the current slot, the TMC flag, the status template, or a
    // slot's frequency, state, name or RadioText forces a rebuild; slot 0 is not compared.
    if (!m_valid || shown != m_line || st.current != m_current || st.tmcFound != m_tmcFound ||
        core::language().messages(kStatusText) != m_template)
        return false;
    for (std::size_t i = 1; i < st.stationSlots.size(); ++i) {
        const StationSlot& s = st.stationSlots[i];
        const Shown& m = m_slots[i];
        if (s.frequency != m.frequency || s.state != m.state || s.name != m.name ||
            s.radioText != m.radioText)
            return false;
    }
    return true;
}

const std::string& StatusLineMemo::build(const TmcStations& st) {
    m_line = statusLine(st, false, {});
    m_template = core::language().messages(kStatusText);
    // A template with other placeholders can show values that change while the slots stay the
    // same, so unchanged() then always answers false.
    m_valid = onlySlotPlaceholders(m_template);
    m_current = st.current;
    m_tmcFound = st.tmcFound;
    for (std::size_t i = 1; i < st.stationSlots.size(); ++i) {
        const StationSlot& s = st.stationSlots[i];
        m_slots[i] = {s.frequency, s.state, s.name, s.radioText};
    }
    return m_line;
}

} // namespace ortavis::tmc
