#include "tmc/tmc_stations.h"

#include "base/clock.h"
#include "core/language.h"
#include "core/notices.h"
#include "gps/formats.h"

namespace ortavis::tmc {

namespace {

void notice(int message) {
    const std::string slot = std::to_string(tmcStations().current);
    core::Hinweis(gps::FillTemplate(core::language().messages(message), slot), 2, true, 120);
}

StationSlot& currentSlot() {
    auto& t = tmcStations();
    if (t.current < 1 || t.current > 4) t.current = 1;
    return t.stationSlots[static_cast<std::size_t>(t.current)];
}

} // namespace

TmcStations& tmcStations() {
    static TmcStations stations;
    return stations;
}

void SenderHalten() {
    StationSlot& slot = currentSlot();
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
    if (slot.state == 2) {
        slot.state = 1;
        notice(90);
    } else {
        slot.state = -1;
    }
}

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
