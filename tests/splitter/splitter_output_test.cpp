/*
 * Checks what the evaluation of received sentences writes to the splitter's second virtual port
 * under each combination of three settings and a pending TMC collection. Each case opens
 * SplitterPort2 on a pseudo-terminal link in the rig's folder and opens that link's far end as the
 * navigation program. It then sets the checks, fills ReceiveBuffer and runs
 * evaluateWaitingSentences once. A mark written afterwards tells the reader when it has drained
 * everything the evaluation sent.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/port_search.h"
#include "gps/ports.h"
#include "gps/receive_loop.h"
#include "gps/receive_state.h"
#include "support/child_process.h"
#include "support/gps_rig.h"
#include "support/pty_peer.h"

namespace ortavis {
namespace {

using test::nmea;

// Ready-made received sentences, each ending in the line end that nmea() appends, which out()
// removes.
const std::string kGga =
    nmea("GNGGA,123519.00,4717.11399,N,00833.91590,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string kRmc =
    nmea("GNRMC,123519.00,A,4717.11399,N,00833.91590,E,022.4,084.4,230394,003.1,W");
const std::string kVtg = nmea("GNVTG,084.4,T,081.3,M,022.4,N,041.5,K,A");
const std::string kGsv = nmea("GLGSV,1,1,02,65,45,120,38,66,30,200,35");
// Ten bytes standing for a collected TMC frame; the cases expect them verbatim on the line.
const std::string kFrame("?\x01\x02\x03\x04\x05\x06\x07\x08?", 10);

// What a navigation program reads: the sentence as evaluated (without its own line end), then
// CR LF LF.
std::string out(const std::string& line) {
    // Worked example: "…*hh\r\n" loses its last two characters and becomes "…*hh\r\n\n".
    return line.substr(0, line.size() - 2) + "\r\n\n";
}

struct SplitterCase {
    std::string name;
    bool onlyGgaVtg;     // Check 216
    bool tmcToSplitter;  // Check 218
    bool splitterActive; // Check 215 (the second virtual port)
    // Copied into receiveState().TmcForward before the evaluation runs.
    std::string tmcForward;
    std::string input;
    // The bytes the navigation side must read, without the mark.
    std::string expected;
};

// Lets googletest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const SplitterCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitterOutput : public ::testing::TestWithParam<SplitterCase> {};

TEST_P(SplitterOutput, SendsWhatTheSettingsAsk) {
    const SplitterCase& c = GetParam();
    test::GpsRig rig;
    rig.map(41, "pty:" + rig.dir.file("xport2"));
    gps::SplitterPort2.PortNumber = 41;
    gps::OpenPort(gps::SplitterPort2);
    ASSERT_EQ(gps::SplitterPort2.LastError, 0);
    // Non-blocking, so that read() returns at once when the line is empty and the polling loop
    // below can end; O_NOCTTY keeps the terminal from becoming the test's controlling terminal.
    const int nav = ::open(rig.dir.file("xport2").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(nav, 0);
    // Raw mode, so that the line discipline passes CR and LF through unchanged; otherwise the
    // "\r\n\n" endings compared below could be altered.
    termios t{};
    ::tcgetattr(nav, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(nav, TCSANOW, &t);

    auto& s = core::settings();
    s.setCheck(ortavis::check::kSplitterSecondPort, c.splitterActive);
    s.setCheck(ortavis::check::kSplitterGgaVtgOnly, c.onlyGgaVtg);
    s.setCheck(ortavis::check::kTmcToSplitter, c.tmcToSplitter);
    gps::receiveState().TmcForward = c.tmcForward;
    // The input is followed by a sentence start with no line end.
    gps::receiveState().ReceiveBuffer = c.input + "$GNZDA,";
    gps::receiveState().LastSentenceTick = rig.clock.tickMs();
    gps::receiveState().PreviousSentenceTick = rig.clock.tickMs();
    gps::evaluateWaitingSentences();

    // Everything the evaluation sent is on the line before a mark written after it, so the
    // reader knows when it has seen all (and that nothing came when nothing should).
    const std::string mark = "<mark>";
    gps::WritePort(gps::SplitterPort2, mark);
    std::string got;
    char buf[2048];
    EXPECT_TRUE(test::waitFor(
        [&] {
            // Drains everything available until read() returns 0 or -1 on the empty non-blocking
            // line.
            for (ssize_t n; (n = ::read(nav, buf, sizeof buf)) > 0;)
                got.append(buf, static_cast<std::size_t>(n));
            return got.ends_with(mark);
        },
        10000, 1))
        << got;
    ::close(nav);
    if (got.ends_with(mark)) got.erase(got.size() - mark.size());
    EXPECT_EQ(got, c.expected);
    // Every GGA that goes out empties the collection, whether the frames went with it or not.
    if (c.splitterActive) {
        EXPECT_EQ(gps::receiveState().TmcForward, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SplitterOutput,
    ::testing::Values(
        SplitterCase{"EverySentenceAsReceived", false, false, true, "", kGga + kRmc + kGsv,
                     out(kGga) + out(kRmc) + out(kGsv)},
        SplitterCase{"RmcBecomesVtgWhenTheReceiverHasNone", true, false, true, "",
                     kGga + kRmc + kGsv,
                     out(kGga) + out(nmea("GPVTG,084.4,T,084.4,M,022.4,N,041.5,K,D"))},
        SplitterCase{"RmcDroppedWhenTheReceiverSendsVtg", true, false, true, "", kVtg + kRmc + kGga,
                     out(kVtg) + out(kGga)},
        SplitterCase{"TmcFramesFollowGga", false, true, true, kFrame, kGga + kRmc,
                     kGga.substr(0, kGga.size() - 2) + kFrame + "\r\n\n" + out(kRmc)},
        SplitterCase{"TmcFramesDroppedAtGgaWhenNotWanted", false, false, true, kFrame, kGga,
                     out(kGga)},
        SplitterCase{"NothingWithoutASplitter", false, true, false, kFrame, kGga + kRmc, ""}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace ortavis
