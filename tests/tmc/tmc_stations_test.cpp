#include "tmc/tmc_stations.h"

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language.h"
#include "gps/gps_test_state.h"
#include "support/process_records.h"

using namespace ortavis;

// The station commands that the RDS line's menu offers (the dashboard runs them).
namespace {
class StationCommands : public ::testing::Test {
protected:
    void SetUp() override {
        tmc::tmcStations() = tmc::TmcStations{};
        auto& lang = core::language();
        for (int n = 90; n <= 94; ++n)
            lang.setCell(core::LanguageTable::Messages, n, "M" + std::to_string(n) + " Slot #1");
        core::setClock(&m_clock);
    }
    // The newest notice in the information label.
    std::string lastNotice() const {
        const std::string& t = core::app().infoText;
        return t.substr(0, t.find('\n'));
    }
    test::ProcessRecords m_saved;
    core::ManualClock m_clock;
};
} // namespace

TEST_F(StationCommands, HoldTogglesBetweenHeldAndAutomatic) {
    auto& t = tmc::tmcStations();
    t.current = 2;
    t.stationSlots[2].state = 1;
    tmc::SenderHalten();
    EXPECT_EQ(t.stationSlots[2].state, 2);
    EXPECT_EQ(lastNotice(), "M91 Slot 2");
    tmc::SenderHalten();
    EXPECT_EQ(t.stationSlots[2].state, 1);
    EXPECT_EQ(lastNotice(), "M90 Slot 2");
}

TEST_F(StationCommands, NextStationSearchesOrReleasesAHeldOne) {
    auto& t = tmc::tmcStations();
    t.stationSlots[1].state = 1;
    tmc::NaechstenSenderSuchen();
    EXPECT_EQ(t.stationSlots[1].state, -1);
    t.stationSlots[1].state = 2;
    tmc::NaechstenSenderSuchen();
    EXPECT_EQ(t.stationSlots[1].state, 1);
    EXPECT_EQ(lastNotice(), "M90 Slot 1");
}

TEST_F(StationCommands, MemoryLockFillsFreeSlotsOnceFromSlotOne) {
    auto& t = tmc::tmcStations();
    tmc::MemSperren();
    for (int i = 2; i <= 4; ++i) {
        EXPECT_EQ(t.stationSlots[i].frequency, 875);
        EXPECT_EQ(t.stationSlots[i].state, 0);
        EXPECT_EQ(t.stationSlots[i].name, "________");
    }
    EXPECT_EQ(lastNotice(), "M93 Slot 1");
    tmc::MemSperren();
    EXPECT_EQ(lastNotice(), "M94 Slot 1");
}

TEST_F(StationCommands, MemoryLockFreesTheCurrentSlotAndMovesOn) {
    auto& t = tmc::tmcStations();
    t.current = 3;
    t.stationSlots[3].frequency = 1034;
    t.stationSlots[3].state = 1;
    t.stationSlots[3].ltn = 1;
    t.stationSlots[3].name = "OE3";
    tmc::MemSperren();
    EXPECT_EQ(t.stationSlots[3].frequency, 0);
    EXPECT_EQ(t.stationSlots[3].state, 0);
    EXPECT_EQ(t.stationSlots[3].ltn, 0);
    EXPECT_EQ(t.lastSwitchTick, m_clock.tickMs() - 14000);
    EXPECT_EQ(t.secondSearchDeadline, m_clock.tickMs() - 27000);
    EXPECT_EQ(lastNotice(), "M92 Slot 3");
}
