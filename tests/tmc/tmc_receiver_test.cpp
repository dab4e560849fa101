#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language.h"
#include "gps/dashboard_labels.h"
#include "gps/receive_state.h"
#include "rds_log_generator.h"
#include "support/process_records.h"
#include "tmc/tmc_decoder.h"
#include "tmc/tmc_receiver.h"

using namespace ortavis;
using namespace ortavis::tmc;

namespace {

constexpr std::uint16_t kGermanPi = 0xD301;
constexpr std::uint16_t kAustrianPi = 0xA201;
// 4A: 2015-07-16 12:00 UTC, +2 hours.
const std::string kClock = test::rdsFrame(kGermanPi, 0x4001, 0xBF06, 0xC004);
const std::string kTableOne = test::rdsFrame(kGermanPi, 0x3410, 0x0040, 0xCD46);
const std::string kEncrypted = test::rdsFrame(kGermanPi, 0x3410, 0x0000, 0xCD46);
// Single group: event 101 at location 41122, extent 2, duration 3.
const std::string kSingle = test::rdsFrame(kGermanPi, 0x800B, 0x1065, 0xA0A2);
const std::string kTuning = test::rdsFrame(kGermanPi, 0x8018, 0x1065, 0xA0A2);
const std::string kReport = std::string("?\0\0F\x8A\x01U\0\0?", 10); // 101.3 MHz

struct Step {
    std::string frame;
    int tickAfter = 100;
};

struct LiveCase {
    const char* name;
    std::vector<std::string> frames;
    int messages;
    TmcCaption caption; // of the last frame
    int ltn;
};

class LiveDecoding : public ::testing::TestWithParam<LiveCase> {
protected:
    void SetUp() override { core::language().setCell(core::LanguageTable::Messages, 169, "PTY"); }
};

TEST_P(LiveDecoding, MessagesOnlyFromGermanTableOneOnceTheClockIsKnown) {
    TmcStations st;
    st.slot(1).frequency = 1013;
    int messages = 0;
    FrameOutcome last;
    std::int64_t tick = 1000;
    for (const std::string& f : GetParam().frames) {
        last = decodeReceiverFrame(st, f, 0, tick += 88, 2030);
        messages += static_cast<int>(last.messages.size());
    }
    EXPECT_EQ(messages, GetParam().messages);
    EXPECT_EQ(last.caption, GetParam().caption);
    EXPECT_EQ(st.slot(1).ltn, GetParam().ltn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveDecoding,
    ::testing::Values(
        LiveCase{"Decoded", {kClock, kTableOne, kSingle, kSingle}, 2, TmcCaption::None, 1},
        LiveCase{
            "BeforeTheClockIgnored", {kTableOne, kSingle}, 0, TmcCaption::WaitingForMessages, 1},
        LiveCase{
            "WithoutTableNumberIgnored", {kClock, kSingle}, 0, TmcCaption::WaitingForMessages, 0},
        LiveCase{"EncryptedIgnored", {kClock, kEncrypted, kSingle}, 0, TmcCaption::Encrypted, 50},
        LiveCase{"TuningGroupsAreNoMessages", {kClock, kTableOne, kTuning}, 0, TmcCaption::None, 1},
        LiveCase{"AustrianStation",
                 {test::rdsFrame(kAustrianPi, 0x4001, 0xBF06, 0xC004),
                  test::rdsFrame(kAustrianPi, 0x3410, 0x0040, 0xCD46),
                  test::rdsFrame(kAustrianPi, 0x800B, 0x1065, 0xA0A2)},
                 0,
                 TmcCaption::Foreign,
                 50}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LiveDecoding, ForeignStationsAreNamed) {
    TmcStations st;
    const auto out =
        decodeReceiverFrame(st, test::rdsFrame(kAustrianPi, 0x800B, 0x1065, 0xA0A2), 0, 1, 2030);
    EXPECT_EQ(out.countryName, "\xD6sterreich");
    EXPECT_EQ(countryName(9, 0), "D\xE4nemark");
    EXPECT_EQ(countryName(15, 32), "Frankreich");
    EXPECT_EQ(countryName(15, 49), "Norwegen");
}

TEST(LiveDecoding, FrequencyReportSetsTheCurrentSlot) {
    TmcStations st;
    const auto out = decodeReceiverFrame(st, kReport, 0, 5000, 2030);
    EXPECT_TRUE(out.frequencyReport);
    EXPECT_EQ(st.slot(1).frequency, 1013);
    EXPECT_EQ(st.lastSwitchTick, 5000);
}

TEST(LiveDecoding, EncryptedTmcMarksTheStation) {
    TmcStations st;
    st.tmcFound = true;
    decodeReceiverFrame(st, kEncrypted, 0, 1, 2030);
    EXPECT_EQ(st.slot(1).ltn, kNoUsableTmc);
    EXPECT_FALSE(st.tmcFound);
}

TEST(LiveDecoding, ClockWithNegativeOffset) {
    TmcStations st;
    // 12:00 UTC, offset -2 half hours.
    decodeReceiverFrame(st, test::rdsFrame(kGermanPi, 0x4001, 0xBF06, 0xC022), 0, 1, 2030);
    ASSERT_TRUE(st.clock);
    const auto local = st.clock->local();
    EXPECT_EQ(
        std::chrono::floor<std::chrono::hours>(local - std::chrono::floor<std::chrono::days>(local))
            .count(),
        11);
    // An hour of 31 is refused and the clock kept.
    decodeReceiverFrame(st, test::rdsFrame(kGermanPi, 0x4001, 0xBF07, 0xF022), 0, 2, 2030);
    EXPECT_EQ(st.clock->local(), local);
}

TEST(LiveDecoding, NameAndNewStation) {
    TmcStations st;
    st.slot(1).frequency = 1013;
    const char* name = "ANTENNE ";
    FrameOutcome out;
    for (int i = 0; i < 4; ++i) {
        // Music/speech and decoder-information bits set: the position is bits 1..0 alone.
        const auto b = static_cast<std::uint16_t>(0x040C | i);
        const auto d = static_cast<std::uint16_t>(name[2 * i] << 8 | name[2 * i + 1]);
        out = decodeReceiverFrame(st, test::rdsFrame(kGermanPi, b, 0, d), 0, 1 + i, 2030);
    }
    EXPECT_EQ(st.slot(1).name, "ANTENNE ");
    EXPECT_TRUE(out.newStation);
    EXPECT_EQ(st.slot(1).state, 1);
    EXPECT_EQ(st.slot(1).pi, "D301");
    EXPECT_EQ(st.slot(1).piLow, "01");
    EXPECT_EQ(out.forward,
              std::string("?\0\0\x56\x04\x23\x21\x01\x01??\0\0\x46\x8A\x01\x55\0\0?", 20));
}

// --- Station search ---------------------------------------------------------------------------

TEST(StationSearch, WrapsAtTheTopOfTheBandAndMovesOn) {
    TmcStations st;
    st.slot(1).frequency = 1079;
    st.slot(1).state = 1;
    st.slot(2).frequency = 950;
    st.slot(2).state = 1;
    std::int64_t tick = 100000;
    st.lastSwitchTick = tick; // no slot switch yet
    noteTune(st, tick - 20000);
    auto step = stationPass(st, tick);
    ASSERT_EQ(step.status, StationStep::Searching);
    EXPECT_EQ(step.candidate, 1080);
    EXPECT_EQ(st.slot(1).name, "________");
    st.lastSwitchTick = tick += 20000;
    step = stationPass(st, tick);
    ASSERT_EQ(step.status, StationStep::Searching);
    EXPECT_EQ(st.slot(1).frequency, kLowestFrequency);
    EXPECT_EQ(st.slot(1).state, 0);
    EXPECT_EQ(st.current, 2);
    EXPECT_EQ(step.tune, 950);
}

TEST(StationSearch, CandidatesSkipOtherSlotsFrequencies) {
    TmcStations st;
    st.slot(1).frequency = 1000;
    st.slot(1).state = 1;
    st.slot(2).frequency = 1002;
    st.slot(2).state = 1;
    st.current = 1;
    st.lastSwitchTick = 100000;
    const auto step = stationPass(st, 100000);
    ASSERT_EQ(step.status, StationStep::Searching);
    EXPECT_EQ(step.candidate, 1005);
}

TEST(StationSearch, HeldStationIsNotLeftAndTmcHolds) {
    TmcStations st;
    st.slot(1).frequency = 1013;
    st.slot(1).state = 2;
    EXPECT_EQ(stationPass(st, 100000).status, StationStep::Waiting);
    st.slot(1).state = 1;
    st.firstSearchDeadline = 100000 + 40000;
    st.secondSearchDeadline = 100000 + 30000;
    EXPECT_EQ(stationPass(st, 100000).status, StationStep::Waiting);
    EXPECT_EQ(stationPass(st, 100000 + 36001).status, StationStep::Searching);
}

TEST(StationSearch, SixPassesGiveTheNotice) {
    TmcStations st;
    st.slot(1).frequency = 900;
    st.slot(1).state = -1;
    int notices = 0;
    std::int64_t tick = 0;
    for (int i = 0; i < 12; ++i) {
        st.slot(1).state = -1;
        notices += stationPass(st, tick += 10).passNotice ? 1 : 0;
    }
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(st.slot(1).frequency, 912);
}

TEST(StationSearch, TuneCommands) {
    EXPECT_EQ(tuneCommand(1013, false), std::string("\xFF"
                                                    "F\x8Ax"
                                                    "F"));
    EXPECT_EQ(tuneCommand(1013, true), std::string("\xFFs\x8A\x05s"));
    EXPECT_EQ(stopCommand(), "\xFFSxxS");
}

// --- The evaluation's side: status line, forwarded frames, messages --------------------------

class TmcAuswerten : public ::testing::Test {
protected:
    void SetUp() override {
        core::setClock(&m_clock);
        tmcStations() = TmcStations{};
        auto& lang = core::language();
        lang.setCell(core::LanguageTable::Messages, 136, "#1 #2 MHz [#3#4]");
        lang.setCell(core::LanguageTable::Messages, 135, "Warten: #1 #2 MHz [#3#4]");
        lang.setCell(core::LanguageTable::Messages, 169, "Kein Programmtyp");
        tmcMessageSink().decode = [this](const TmcMessage& m) {
            m_messages.push_back(m);
            return std::string();
        };
        gps::receiveState().TmcForward.clear();
    }
    test::ProcessRecords m_records;
    core::ManualClock m_clock;
    std::vector<TmcMessage> m_messages;
};

TEST_F(TmcAuswerten, StatusLineShowsStationAndSlots) {
    TMC_Auswerten(kReport, 0);
    for (int i = 0; i < 4; ++i) {
        const char* name = "SWR3    ";
        TMC_Auswerten(
            test::rdsFrame(kGermanPi, static_cast<std::uint16_t>(0x0000 | i), 0,
                           static_cast<std::uint16_t>(name[2 * i] << 8 | name[2 * i + 1])),
            0);
    }
    EXPECT_EQ(gps::dashboardLabels()["RDS_Info"].text,
              "SWR3     101.3 MHz [A1]\r\nSWR3     : Kein Programmtyp");
    TMC_Auswerten("Warten", 2);
    EXPECT_EQ(gps::dashboardLabels()["RDS_Info"].text.rfind("Warten: SWR3", 0), 0u);
    EXPECT_EQ(gps::receiveState().TmcForward.size(), 20u);
}

// The line is built again only when something it shows changed; every such change, and every
// other text that took the line's place, shows with the next frame.
TEST_F(TmcAuswerten, StatusLineFollowsEveryChangeItShows) {
    const auto status = [] { return gps::dashboardLabels()["RDS_Info"].text; };
    const auto name = [](const char* n) {
        for (int i = 0; i < 4; ++i)
            TMC_Auswerten(test::rdsFrame(kGermanPi, static_cast<std::uint16_t>(i), 0,
                                         static_cast<std::uint16_t>(n[2 * i] << 8 | n[2 * i + 1])),
                          0);
    };
    TMC_Auswerten(kReport, 0);
    name("SWR3    ");
    const std::string swr3 = status();
    ASSERT_EQ(swr3, "SWR3     101.3 MHz [A1]\r\nSWR3     : Kein Programmtyp");

    TMC_Auswerten("Warten", 2);
    name("SWR3    ");
    EXPECT_EQ(status(), swr3);
    gps::dashboardLabels()["RDS_Info"].text = "Suche 101.7 MHz";
    name("SWR3    ");
    EXPECT_EQ(status(), swr3);

    name("SWR4    ");
    EXPECT_EQ(status(), "SWR4     101.3 MHz [A1]\r\nSWR4     : Kein Programmtyp");
    TMC_Auswerten(kTableOne, 0);
    EXPECT_EQ(status(), "SWR4     101.3 MHz [A1] (TMC)\r\nSWR4     : Kein Programmtyp");
    tmcStations().slot(2).frequency = 1014;
    tmcStations().slot(2).name = "RHEIN FM";
    tmcStations().slot(2).radioText = "Rhein FM";
    TMC_Auswerten(kTableOne, 0);
    EXPECT_EQ(status(), "SWR4     101.3 MHz [A1] (TMC)\r\nSWR4     : Kein Programmtyp\r\n"
                        "RHEIN FM : Rhein FM");

    // Another language's text, and a text with the program's name, which can change alone.
    core::language().setCell(core::LanguageTable::Messages, 136, "#P: #1");
    core::app().programName = "Ortavis";
    TMC_Auswerten(kTableOne, 0);
    EXPECT_EQ(status().rfind("Ortavis: SWR4     (TMC)", 0), 0u) << status();
    core::app().programName = "Navi";
    TMC_Auswerten(kTableOne, 0);
    EXPECT_EQ(status().rfind("Navi: SWR4     (TMC)", 0), 0u) << status();
}

TEST_F(TmcAuswerten, MessagesReachTheDecoder) {
    for (const auto& f : {kClock, kTableOne, kSingle}) TMC_Auswerten(f, 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].event, 101);
    EXPECT_EQ(m_messages[0].location, 41122);
    EXPECT_EQ(m_messages[0].duration, 3);
    EXPECT_EQ(m_messages[0].station, "01");
    EXPECT_TRUE(tmcStations().tmcFound);
}

} // namespace
