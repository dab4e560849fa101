/*
 * Tests the receiver port search and the connect setup against a GpsRig that maps COM numbers to
 * pseudo-terminal peers acting as a modem, an NMEA receiver at one speed, or a SiRF binary
 * receiver. ComPortAuto runs the search; NMEA_INIT runs the whole connect, opening a manual port
 * or searching, and NMEA_Auswertung afterwards reports the outcome as a prompt or a notice.
 * Results are read back from receiveState, the settings, GpsPort, the registry and the rig's
 * window, prompts and scan counts. Each test builds its own rig and peers before the call under
 * test.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "core/settings.h"
#include "gps/port_search.h"
#include "gps/ports.h"
#include "gps/receive_loop.h"
#include "gps/receive_state.h"
#include "platform/registry.h"
#include "support/gps_rig.h"
#include "support/pty_peer.h"

namespace ortavis {
namespace {

using gps::receiveState;
using test::PtyPeer;
namespace devices = test::devices;

// A current receiver speaks with the GN talker (GPS and GLONASS together).
const std::string kSentences =
    test::nmea("GNGGA,123519.00,4717.11399,N,00833.91590,E,1,08,0.9,545.4,M,46.9,M,,") +
    test::nmea("GNRMC,123519.00,A,4717.11399,N,00833.91590,E,022.4,084.4,230394,003.1,W");

// One rig per test, so port maps, settings and prompts start over in each.
class ComPortAuto : public ::testing::Test {
protected:
    test::GpsRig rig;
};

// COM 1 answers the probe as a modem, COM 2 is a receiver that only speaks at 38400.
TEST_F(ComPortAuto, SkipsModemAndFindsReceiverAt38400) {
    PtyPeer modem(devices::modem());
    PtyPeer receiver(devices::receiver(38400, kSentences));
    rig.map(1, modem.slavePath());
    rig.map(2, receiver.slavePath());

    gps::ComPortAuto();

    EXPECT_EQ(receiveState().ComPortNumber, 2);
    // The speed found is stored with its framing as text, the port number as text under 210.
    EXPECT_EQ(core::settings().wert(211), "38400,n,8,1");
    EXPECT_EQ(core::settings().wert(210), "2");
    EXPECT_EQ(rig.window.caption(), "Ortavis - COM 2");
    EXPECT_TRUE(gps::GpsPort.IsOpen);
    EXPECT_EQ(receiver.baud(), 38400);
    // The search reports its success in the GPS data log.
    EXPECT_NE(rig.gpsDaten().find("..OK!"), std::string::npos);
    // The probe string went out on the modem's port, which is how the modem was told apart.
    EXPECT_NE(modem.received().find("\rATV1Q0"), std::string::npos);
    // The modem is left alone for the rest of the search: asked once, at the first speed.
    EXPECT_EQ(gps::portSearch().status[1], gps::kPortExcluded);
    // The search itself leaves the Comm timer off.
    EXPECT_FALSE(rig.window.timerActive(core::MainTimer::Comm));
}

// Only COM 3 exists, at 57600; every other port fails to open.
TEST_F(ComPortAuto, PortThatCannotBeOpenedIsNotRetriedAtOtherSpeeds) {
    PtyPeer receiver(devices::receiver(57600, kSentences));
    rig.map(3, receiver.slavePath());

    gps::ComPortAuto();

    ASSERT_EQ(receiveState().ComPortNumber, 3);
    EXPECT_EQ(core::settings().wert(211), "57600,n,8,1"); // the fifth round
    // Ports 1 and 30 could not be opened, so each was scanned once in all rounds together.
    EXPECT_EQ(rig.timesScanned(1), 1);
    EXPECT_EQ(rig.timesScanned(30), 1);
    EXPECT_EQ(gps::portSearch().status[1], gps::kPortTried);
}

// Errors are shown as prompts here, so NMEA_Auswertung must raise one.
TEST_F(ComPortAuto, SirfBinaryReceiverGivesPortPlus80AndIsReported) {
    PtyPeer sirf(devices::sirfBinary());
    rig.map(1, sirf.slavePath());
    core::settings().setCheck(249, false);

    gps::NMEA_INIT();

    // The SiRF receiver on COM 1 gives 81, the port number plus 80.
    EXPECT_EQ(receiveState().ComPortNumber, 81);
    EXPECT_NE(rig.gpsDaten().find("..SIRF!"), std::string::npos);
    EXPECT_EQ(receiveState().EvalState, 1);
    // The binary receiver is reported but its port is not left open.
    EXPECT_FALSE(gps::GpsPort.IsOpen);

    EXPECT_FALSE(gps::NMEA_Auswertung());
    ASSERT_EQ(rig.prompts.shown().size(), 1u);
    // Exactly one prompt, carrying the message texts M106 and title M105.
    EXPECT_EQ(rig.prompts.shown()[0].text, "M106");
    EXPECT_EQ(rig.prompts.shown()[0].title, "M105");
}

// No device is mapped at all, so every port fails.
TEST_F(ComPortAuto, NoReceiverAnywhereIsReported) {
    core::settings().setCheck(249, false);
    gps::NMEA_INIT();
    EXPECT_EQ(receiveState().ComPortNumber, gps::kNoReceiverFound);
    // The caption gains no port part.
    EXPECT_EQ(rig.window.caption(), "Ortavis");
    gps::NMEA_Auswertung();
    ASSERT_EQ(rig.prompts.shown().size(), 1u);
    EXPECT_EQ(rig.prompts.shown()[0].text, "M108");
    // Reporting the failure also stops the GPS run.
    EXPECT_FALSE(core::app().gpsRunning);
}

// No device is mapped and the errors setting is left as it is, so the failed open becomes a notice
// in the info text instead of a prompt.
TEST_F(ComPortAuto, WithErrorsSkippedAFailedOpenIsOnlyANotice) {
    gps::NMEA_INIT();
    EXPECT_EQ(receiveState().EvalState, 1);
    EXPECT_FALSE(gps::NMEA_Auswertung());
    EXPECT_TRUE(rig.prompts.shown().empty());
    EXPECT_NE(core::app().infoText.find("M26"), std::string::npos);
    EXPECT_TRUE(core::app().gpsRunning);
    EXPECT_EQ(receiveState().EvalState, 0); // reported once; the silence supervision goes on
}

// The rig calls onEvents whenever the search lets events through; on the fourth call gpsRunning is
// cleared as a disconnect would.
TEST_F(ComPortAuto, DisconnectAbortsTheSearch) {
    PtyPeer modem(devices::modem());
    rig.map(1, modem.slavePath());
    int events = 0;
    rig.window.onEvents = [&] {
        if (++events == 4) core::app().gpsRunning = false;
    };

    gps::ComPortAuto();

    // The abort is reported in the port number, and no caption or open port remains.
    EXPECT_EQ(receiveState().ComPortNumber, gps::kSearchAborted);
    EXPECT_EQ(rig.window.caption(), "Ortavis");
    EXPECT_FALSE(gps::GpsPort.IsOpen);
}

// A port number already set is tried first and kept, and no probe string reaches the receiver.
TEST_F(ComPortAuto, KnownPortIsTakenWithoutAsking) {
    PtyPeer receiver(devices::receiver(4800, kSentences));
    rig.map(4, receiver.slavePath());
    receiveState().ComPortNumber = 4;

    gps::ComPortAuto();

    EXPECT_EQ(receiveState().ComPortNumber, 4);
    EXPECT_TRUE(gps::GpsPort.IsOpen);
    EXPECT_EQ(rig.window.caption(), "Ortavis - COM 4");
    EXPECT_EQ(receiver.received().find("ATV1Q0"), std::string::npos);
}

// Search off and port "3" select the manual path: the port opens directly, both timers run and no
// probe is sent.
TEST(NmeaInit, ManualPortIsOpenedWithoutProbe) {
    test::GpsRig rig;
    PtyPeer receiver(devices::receiver(4800, kSentences));
    rig.map(3, receiver.slavePath());
    core::settings().setCheck(200, false);
    core::settings().setWert(210, "3");

    gps::NMEA_INIT();

    EXPECT_EQ(receiveState().ComPortNumber, 3);
    EXPECT_EQ(receiveState().EvalState, 0);
    EXPECT_TRUE(gps::GpsPort.IsOpen);
    EXPECT_EQ(rig.window.caption(), "Ortavis - COM 3");
    EXPECT_TRUE(rig.window.timerActive(core::MainTimer::Comm));
    EXPECT_TRUE(rig.window.timerActive(core::MainTimer::Work));
    EXPECT_EQ(receiver.received().find("ATV1Q0"), std::string::npos);
}

// The port part of the old caption is replaced, not appended, even though no device is mapped at
// COM 12.
TEST(NmeaInit, ManualPortReplacesThePortInTheTitle) {
    test::GpsRig rig;
    core::settings().setCheck(200, false);
    core::settings().setWert(210, "12");
    rig.window.setCaption("Ortavis - COM 3");
    gps::NMEA_INIT();
    EXPECT_EQ(rig.window.caption(), "Ortavis - COM 12");
}

// Port "0" with the search off leaves nothing to connect, so the connect ends in state 2 with no
// connected caption.
TEST(NmeaInit, WithoutPortOrSearchItDisconnects) {
    test::GpsRig rig;
    core::settings().setCheck(200, false);
    core::settings().setWert(210, "0");
    gps::NMEA_INIT();
    EXPECT_EQ(receiveState().EvalState, 2);
    EXPECT_FALSE(rig.window.connectedCaptionShown());
}

// The virtual ports as the registry and the other instance show them at connect.
struct SecondInstanceCase {
    // Also used as the generated test name.
    std::string name;
    std::string xport;    // registry value "XPort"
    bool otherInstance;   // another instance of the program runs
    bool search;          // Check 200
    bool errorsAsNotices; // Check 249
    bool leavesThePorts;  // the search goes off and the connect ends
};

class SecondInstance : public ::testing::TestWithParam<SecondInstanceCase> {};

TEST_P(SecondInstance, LeavesTheVirtualPortsToTheInstanceThatHoldsThem) {
    const SecondInstanceCase& c = GetParam();
    test::GpsRig rig;
    auto& l = core::language();
    // The messages 33 to 35 are given their own ids as text, so the test can tell the notice from
    // the prompt.
    for (int m : {33, 34, 35}) l.setCell(core::LanguageTable::Messages, m, "M" + std::to_string(m));
    platform::RegistryWriteText(platform::RegistryRoot::HKEY_CURRENT_USER,
                                platform::programKey("Programm"), "XPort", c.xport);
    rig.window.otherInstance = c.otherInstance;
    auto& s = core::settings();
    s.setCheck(200, c.search);
    // A search connect uses port "0", a manual one port "3".
    s.setWert(210, c.search ? "0" : "3");
    s.setCheck(249, c.errorsAsNotices);

    gps::NMEA_INIT();

    const bool noticed = core::app().infoText.find("M33") != std::string::npos;
    const bool asked = !rig.prompts.shown().empty() && rig.prompts.shown()[0].text == "M35";
    // When the other instance holds the virtual ports, the search is switched off, the port reset
    // to "0" and the connect ends; exactly one of notice and critical prompt appears, chosen by
    // Check 249.
    if (c.leavesThePorts) {
        EXPECT_FALSE(s.checkOn(200));
        EXPECT_EQ(s.wert(210), "0");
        EXPECT_EQ(receiveState().EvalState, 2);
        EXPECT_FALSE(rig.window.connectedCaptionShown());
        EXPECT_EQ(noticed, c.errorsAsNotices);
        EXPECT_EQ(asked, !c.errorsAsNotices);
        if (asked) {
            EXPECT_EQ(rig.prompts.shown()[0].title, "M34");
            EXPECT_EQ(rig.prompts.shown()[0].icon, core::PromptIcon::Critical);
        }
    } else {
        // Otherwise the search setting stays as it was, no message appears, and a manual port
        // stays 3.
        EXPECT_EQ(s.checkOn(200), c.search);
        EXPECT_FALSE(noticed);
        EXPECT_FALSE(asked);
        if (!c.search) {
            EXPECT_EQ(receiveState().ComPortNumber, 3);
        }
    }
}

// A "TRUE" mark without a running instance is ignored, and a running instance with "FALSE" holds
// no virtual ports.
INSTANTIATE_TEST_SUITE_P(
    NmeaInit, SecondInstance,
    ::testing::Values(
        SecondInstanceCase{"InUseByAnotherInstanceGivesANotice", "TRUE", true, true, true, true},
        SecondInstanceCase{"InUseByAnotherInstanceAsksWithErrorsShown", "TRUE", true, true, false,
                           true},
        SecondInstanceCase{"MarkOfAnEndedInstanceIsIgnored", "TRUE", false, true, true, false},
        SecondInstanceCase{"OtherInstanceWithoutVirtualPorts", "FALSE", true, true, true, false},
        SecondInstanceCase{"ManualPortIsKept", "TRUE", true, false, true, false}),
    [](const auto& info) { return info.param.name; });

struct MarkCase {
    std::string name;
    std::string ini;      // more of the program INI
    bool secondPort;      // Check 215
    std::string expected; // the registry value "XPort" afterwards
};

class VirtualPortsInUse : public ::testing::TestWithParam<MarkCase> {};

// A connect that opens virtual ports marks them as used by a running instance.
TEST_P(VirtualPortsInUse, AreMarkedInTheRegistry) {
    // 41 and 42 are virtual ports behind "pty:" paths; 43 names a device file that does not exist.
    test::GpsRig rig;
    rig.map(41, "pty:" + rig.dir.file("ttyRaw"));
    rig.map(42, "pty:" + rig.dir.file("ttyNav"));
    rig.map(43, rig.dir.file("no-such-device"));
    rig.addIni(GetParam().ini);
    core::settings().setCheck(200, false);
    core::settings().setWert(210, "0");
    core::settings().setCheck(215, GetParam().secondPort);
    // After the connect "XPort" reads "TRUE" only if a virtual port was opened: port 42 with Check
    // 215 on, or splitter port 41; otherwise it stays empty.
    gps::NMEA_INIT();
    EXPECT_EQ(platform::RegistryReadText(platform::RegistryRoot::HKEY_CURRENT_USER,
                                         platform::programKey("Programm"), "XPort"),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    NmeaInit, VirtualPortsInUse,
    ::testing::Values(MarkCase{"NoVirtualPort", "", false, ""},
                      MarkCase{"SecondVirtualPort", "[XPort]\nPort0=42\n", true, "TRUE"},
                      MarkCase{"SecondPortWithoutItsSwitch", "[XPort]\nPort0=42\n", false, ""},
                      MarkCase{"SplittersVirtualPort", "[Splitter]\nPort1=40\nPort2=41\n", false,
                               "TRUE"},
                      // A splitter port on a device (a cable to another computer) is no virtual
                      // port, and one that cannot be opened is nobody's.
                      MarkCase{"SplitterOnADevice", "[Splitter]\nPort1=40\nPort2=43\n", false, ""}),
    [](const auto& info) { return info.param.name; });

// The search never opens a virtual port of the port map: it would publish it.
TEST_F(ComPortAuto, SkipsVirtualPorts) {
    // COM 2 is mapped to a virtual port whose link does not exist yet.
    const std::string link = rig.dir.file("ttyVirtual");
    rig.map(2, "pty:" + link);
    gps::ComPortAuto();
    // The search never scanned COM 2, and its link was not created.
    EXPECT_EQ(rig.timesScanned(2), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

} // namespace
} // namespace ortavis
