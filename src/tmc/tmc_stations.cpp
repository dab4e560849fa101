/*
 * Keeps the receiver's station slots in one function-local instance and runs the station menu
 * commands on the current slot. It also assembles radio text from 4-character segments. The
 * commands reach the slot through tmcStations().currentSlot() and change its state, frequency or
 * location table number. Each then posts a notice whose template is filled with the current slot
 * number. RadioTextBuffer::add files each segment by address into a 64-character string until the
 * text counts as complete, then returns the text and starts afresh, keeping only the A/B flag.
 */
#include "tmc/tmc_stations.h"

#include "base/clock.h"
#include "core/language.h"
#include "core/notices.h"
#include "gps/formats.h"

namespace ortavis::tmc {

namespace {

// Reads the current slot number at call time, so call it after any change to current that the
// notice should show.
void notice(int message) {
    const std::string slot = std::to_string(tmcStations().current);
    core::Hinweis(gps::FillTemplate(core::language().messages(message), slot), 2, true, 120);
}

StationSlot& currentSlot() {
    return tmcStations().currentSlot();
}

} // namespace

StationSlot& TmcStations::slot(int number) {
    // Any number outside 1 to 4 falls back to slot 1 and also resets current to 1, so neither
    // currentSlot() nor any caller ever gets the unused element 0 or reads past the array.
    if (number < 1 || number > 4) number = current = 1;
    return stationSlots[static_cast<std::size_t>(number)];
}

std::optional<std::string> RadioTextBuffer::add(const RadioTextSegment& s) {
    // A changed A/B flag means the station began a new text, so everything collected so far is
    // dropped. The starting value -1 never matches a real flag and so never triggers this.
    if (abFlag != -1 && abFlag != static_cast<int>(s.abFlag)) *this = RadioTextBuffer{};
    abFlag = s.abFlag;
    // groupsSinceHighest counts the segments that arrived without raising the highest address; the
    // completion test below uses it when no carriage return has been seen.
    if (s.address > highest) {
        highest = s.address;
        groupsSinceHighest = 0;
    } else {
        ++groupsSinceHighest;
    }
    // The address indexes both received (16 entries) and chars at 4 × address (64 characters), so
    // it must lie in 0 to 15.
    ++received[static_cast<std::size_t>(s.address)];
    const auto at = static_cast<std::size_t>(4 * s.address);
    const std::string_view seg(s.chars, 4);
    // Four spaces mean the segment is not filled yet, so it is taken as it is. An equal repeat
    // changes nothing. A differing one is the first conflict, and the buffer keeps the older
    // characters.
    if (chars.compare(at, 4, "    ") == 0) {
        chars.replace(at, 4, seg);
    } else if (chars.compare(at, 4, seg) != 0) {
        // A changed text without a new A/B flag: the second conflict starts afresh.
        if (conflict) {
            const int ab = abFlag;
            *this = RadioTextBuffer{};
            abFlag = ab;
            return std::nullopt;
        }
        conflict = true;
    }
    // A carriage return anywhere in the segment fixes the last segment of the text, whatever
    // higher addresses were seen.
    const std::size_t cr = seg.find('\r');
    if (cr != std::string_view::npos) end = s.address;

    // Worked example without a carriage return: highest = 3 needs segments 0 to 3 received and
    // more than 3 later groups with no higher address. With a carriage return in segment 2,
    // segments 0 to 2 are enough at once.
    const int last = end >= 0 ? end : highest;
    const bool allSeen = [&] {
        for (int a = 0; a <= last; ++a)
            if (received[static_cast<std::size_t>(a)] == 0) return false;
        return true;
    }();
    const bool complete = allSeen && (end >= 0 || (highest > 0 && groupsSinceHighest > highest));
    if (!complete) return std::nullopt;
    // With last = 2 the first 12 characters are taken and then cut at the carriage return, so the
    // returned text never contains it.
    std::string text = chars.substr(0, static_cast<std::size_t>(4 * (last + 1)));
    if (const std::size_t stop = text.find('\r'); stop != std::string::npos) text.resize(stop);
    // The flag survives the reset so that a later flag change is still noticed as a new text.
    const int ab = abFlag;
    *this = RadioTextBuffer{};
    abFlag = ab;
    return text;
}

TmcStations& tmcStations() {
    static TmcStations stations;
    return stations;
}

void SenderHalten() {
    StationSlot& slot = currentSlot();
    // Toggles between held (2) and RDS received (1); the notice differs for each direction.
    if (slot.state == 2) {
        slot.state = 1;
        notice(90);
    } else {
        slot.state = 2;
        notice(91);
    }
}

void NaechstenSenderSuchen() {
    StationSlot& slot = currentSlot();
    // A held station is released exactly as SenderHalten does. Otherwise state -1 marks the slot
    // for searching.
    if (slot.state == 2) {
        slot.state = 1;
        notice(90);
    } else {
        slot.state = -1;
    }
}

// The current slot's frequency and location table number are cleared only on slots 2 to 4. On slot
// 1, nothing changes while slot 2 still has a frequency. Otherwise slots 2 to 4 are reset and
// given 87.5 MHz.
void MemSperren() {
    auto& t = tmcStations();
    StationSlot& slot = currentSlot();
    if (t.current > 1) {
        slot.frequency = 0;
        slot.state = 0;
        slot.ltn = 0;
        notice(92);
        // Move on at once: the switch and the second search look overdue.
        const std::int64_t now = core::clock().tickMs();
        // Both times are set back by 14000 and 27000 ms from now.
        t.lastSwitchTick = now - 14000;
        t.secondSearchDeadline = now - 27000;
        return;
    }
    if (t.stationSlots[2].frequency != 0) {
        notice(94);
        return;
    }
    for (std::size_t i = 2; i <= 4; ++i) {
        t.stationSlots[i] = StationSlot{};
        t.stationSlots[i].frequency = 875;
    }
    notice(93);
}

} // namespace ortavis::tmc
