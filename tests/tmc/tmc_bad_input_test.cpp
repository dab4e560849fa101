// Garbled receiver input through the live evaluation: no crash, no hang, sentences around the
// junk survive, and the buffer and the frames for the navigation program stay within bounds.
#include <string>

#include <gtest/gtest.h>

#include "gps/receive_buffer.h"
#include "gps/receive_loop.h"
#include "gps/receive_state.h"
#include "rds_log_generator.h"
#include "support/gps_rig.h"
#include "support/pty_peer.h"
#include "tmc/tmc_decoder.h"
#include "tmc/tmc_stations.h"

namespace ortavis {
namespace {

// Every case ends in this sentence, and the test appends one more after the input, so the count of
// evaluated sentences shows that parsing picks up again after the junk.
const std::string kGga =
    test::nmea("GPGGA,120000.00,4709.000,N,00931.000,E,1,5,1.2,450.0,M,47.0,M,,");

// Two whole frames of station 0xD301 that several cases put ahead of their later frames, so those
// frames reach a decoder that has already taken these two in.
const std::string kClock = test::rdsFrame(0xD301, 0x4001, 0xBF06, 0xC004);
const std::string kTable = test::rdsFrame(0xD301, 0x3410, 0x0040, 0xCD46);

struct BadCase {
    const char* name;
    std::string input;
    // A lower bound, checked with EXPECT_GE: junk may cost the sentences next to it, so a case may
    // ask for fewer than it holds.
    int sentences; // GGA sentences that must still be evaluated
};

class BadReceiverInput : public ::testing::TestWithParam<BadCase> {
protected:
    // Resets the station table and swaps the message sink for a check that each decoded message
    // has a positive location and at most seven free-format groups; both sentence ticks start at
    // the rig's time.
    void SetUp() override {
        core::settings().setCheck(217, true);
        tmc::tmcStations() = tmc::TmcStations{};
        tmc::tmcMessageSink().decode = [this](const tmc::TmcMessage& m) {
            ++m_messages;
            EXPECT_GT(m.location, 0);
            EXPECT_LE(m.freeFormat.size(), 7u);
            return std::string();
        };
        auto& rs = gps::receiveState();
        rs.LastSentenceTick = rs.PreviousSentenceTick = rig.clock.tickMs();
    }
    test::GpsRig rig; // puts every record back afterwards
    int m_messages = 0;
};

TEST_P(BadReceiverInput, NoHarmDone) {
    auto& rs = gps::receiveState();
    int evaluated = 0;
    const std::string& in = GetParam().input;
    // In reads of 37 characters, as a busy line delivers them.
    for (std::size_t at = 0; at < in.size(); at += 37) {
        rs.ReceiveBuffer += in.substr(at, 37);
        evaluated += gps::evaluateWaitingSentences(50);
        // 105 ms pass between reads, so time-based handling in the loop sees the input arrive over
        // time.
        rig.clock.advanceMs(105);
        // Allows one read of 37 over the cap, the most one append can add to a buffer that
        // evaluation left at the cap.
        EXPECT_LE(rs.ReceiveBuffer.size(), gps::kReceiveBufferCap + 37);
        // The frames waiting for the navigation program must stay at 1024 bytes or fewer whatever
        // the input.
        EXPECT_LE(rs.TmcForward.size(), 1024u);
    }
    // One more clean sentence after all the input, counted with the rest against the expected
    // minimum.
    rs.ReceiveBuffer += kGga;
    evaluated += gps::evaluateWaitingSentences(50);
    EXPECT_GE(evaluated, GetParam().sentences);
    const auto& st = tmc::tmcStations();
    // The current station slot must stay in 1 to 4, and at most 16 multi-group messages may be
    // pending.
    EXPECT_GE(st.current, 1);
    EXPECT_LE(st.current, 4);
    EXPECT_LE(st.multiGroup.pendingCount(), 16u);
}

// Joins n copies of s; n of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Worked count: StrayMarksEverywhere holds 20 GGA sentences from repeat, one after them and the
// one the test appends, 22 in all, and must keep at least 20; FloodOfMarks holds three and must
// keep one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadReceiverInput,
    ::testing::Values(
        BadCase{"UnclosedFrame", kGga + "?\x12\x34\x56" + kGga + kGga, 2},
        BadCase{"ShortFrame", kGga + "?\x12\x34?" + kGga + kGga, 2},
        BadCase{"MarksAndDollarAsData",
                kGga + test::rdsFrame(0x3F24, 0x3F24, 0x2447, 0x5047) + kGga + kGga, 3},
        BadCase{"SirfMarkersAsData",
                kGga + kClock + kTable + test::rdsFrame(0xD301, 0x800B, 0xB0B3, 0xA0A2) + kGga +
                    kGga,
                3},
        BadCase{"PiZero", kGga + test::rdsFrame(0, 0x0000, 0, 0x4142) + kGga + kGga, 2},
        BadCase{"StrayMarksEverywhere", repeat(kGga + "?", 20) + kGga, 20},
        BadCase{"FloodOfMarks", std::string(2500, '?') + kGga + kGga, 1},
        BadCase{"FloodOfFrames",
                repeat(test::rdsFrame(0xD301, 0x0000, 0, 0x4142), 300) + kGga + kGga, 1},
        BadCase{"FollowingGroupsBeforeTheFirst",
                kClock + kTable + repeat(test::rdsFrame(0xD301, 0x8003, 0x4123, 0x4567), 4) + kGga +
                    kGga,
                1},
        BadCase{"SequenceAboveCount",
                kClock + kTable + test::rdsFrame(0xD301, 0x8003, 0xC065, 0xA0A2) +
                    test::rdsFrame(0xD301, 0x8003, 0x4123, 0x4567) +
                    test::rdsFrame(0xD301, 0x8003, 0x3123, 0x4567) + kGga + kGga,
                1},
        BadCase{"TwoMessagesOnOneIndex",
                kClock + kTable + test::rdsFrame(0xD301, 0x8003, 0xC065, 0xA0A2) +
                    test::rdsFrame(0xD301, 0x8003, 0xC066, 0xA0A3) +
                    repeat(test::rdsFrame(0xD301, 0x8003, 0x4000, 0x0000), 3) + kGga + kGga,
                1},
        BadCase{"EventZeroAnd2047",
                kClock + kTable + test::rdsFrame(0xD301, 0x800B, 0x0000, 0x0001) +
                    test::rdsFrame(0xD301, 0x800B, 0x07FF, 0x0001) + kGga + kGga,
                1},
        BadCase{"ImpossibleClock",
                test::rdsFrame(0xD301, 0x4001, 0xBF07, 0xF000) +
                    test::rdsFrame(0xD301, 0x4003, 0xFFFF, 0xFFFF) + kGga + kGga,
                1},
        BadCase{"LabelsPastTheData",
                kClock + kTable + test::rdsFrame(0xD301, 0x8001, 0xC065, 0xA0A2) +
                    repeat(test::rdsFrame(0xD301, 0x8001, 0x4FFF, 0xFFFF), 3) + kGga + kGga,
                1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ortavis
