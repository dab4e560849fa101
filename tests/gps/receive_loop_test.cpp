/*
 * Tests the receive loop: it frames and evaluates waiting NMEA sentences, passes raw receiver
 * bytes on to a navigation program on a virtual port, and passes that program's commands back to
 * the receiver. When the receiver is silent, the program answers TMC commands itself. The unplug
 * test drives the supervision through a manual clock to port closing, reopening and search.
 * Location reports are turned into GGA and VTG sentences and put in the same receive buffer. Each
 * test starts from a fresh GpsRig, and SetUp resets the sentence ticks to that rig's clock.
 */
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/dashboard_labels.h"
#include "gps/gps_state.h"
#include "gps/gps_test_state.h"
#include "gps/port_search.h"
#include "gps/ports.h"
#include "gps/receive_loop.h"
#include "gps/receive_state.h"
#include "support/child_process.h"
#include "support/gps_rig.h"
#include "support/pty_peer.h"

namespace ortavis {
namespace {

using gps::receiveState;
using test::openAsNavigationProgram;
using test::PtyPeer;
using test::readFd;
namespace devices = test::devices;
namespace fs = std::filesystem;

// A complete GGA sentence; one evaluation takes one such sentence from the front of the receive
// buffer.
const std::string kGga =
    test::nmea("GNGGA,123519.00,4717.11399,N,00833.91590,E,1,5,4.87,545.4,M,46.9,M,,");
const std::string kRmc =
    test::nmea("GNRMC,123519.00,A,4717.11399,N,00833.91590,E,022.4,084.4,230394,003.1,W");

class ReceiveLoop : public ::testing::Test {
protected:
    void SetUp() override {
        // Both sentence ticks start at the rig's clock, so any silence the supervision measures
        // begins at the start of the test.
        receiveState().LastSentenceTick = receiveState().PreviousSentenceTick = rig.clock.tickMs();
    }
    // A receiver on COM1 and a navigation program on the virtual port COM40; returns the
    // navigation program's end.
    int connectReceiverAndNavigationProgram(PtyPeer& receiver) {
        // The receiver's pty becomes COM1, and GpsPort opens that number before the splitter's
        // virtual port is made.
        rig.map(1, receiver.slavePath());
        gps::GpsPort.PortNumber = 1;
        gps::OpenPort(gps::GpsPort);
        openVirtualPort(gps::SplitterPort, 40, "ttyNav");
        return openAsNavigationProgram(rig.dir.file("ttyNav"));
    }
    // Runs receive ticks until done() holds. The bytes on the lines travel in real time, so the
    // limit is generous: it only ends a hung test.
    static bool tickUntil(const std::function<bool()>& done) {
        // The done() check runs after each CommTimerTick, so the condition sees the state that
        // tick left.
        return test::waitFor(
            [&] {
                gps::CommTimerTick();
                return done();
            },
            10000, 1);
    }
    void openVirtualPort(gps::PortRecord& port, int com, const std::string& name) {
        // A "pty:" mapping makes the port itself create a pseudo-terminal under that name in the
        // rig's directory; the navigation program opens it there.
        rig.map(com, "pty:" + rig.dir.file(name));
        port.PortNumber = com;
        gps::OpenPort(port);
        ASSERT_EQ(port.LastError, 0);
    }
    test::GpsRig rig;
};

TEST_F(ReceiveLoop, EvaluatesEveryCompleteSentenceOfATick) {
    std::string burst;
    // Five GGA+RMC pairs give ten complete sentences, and the GSA fragment has no end yet.
    for (int i = 0; i < 5; ++i) burst += kGga + kRmc;
    receiveState().ReceiveBuffer = burst + "$GNGSA,A,3";

    EXPECT_EQ(gps::evaluateWaitingSentences(), 10);
    // Only the sentence still arriving is left, so the dashboard shows the newest data.
    EXPECT_EQ(receiveState().ReceiveBuffer, "$GNGSA,A,3");
    EXPECT_FALSE(gps::sentenceWaiting());
}

TEST_F(ReceiveLoop, ATickEvaluatesABoundedNumberOfSentences) {
    const std::string s = test::nmea("GPZDA,1");
    std::string burst;
    // Forty sentences against a limit of 25: 25 are evaluated and 15 stay waiting for the next
    // tick.
    for (int i = 0; i < 40; ++i) burst += s;
    receiveState().ReceiveBuffer = burst;
    EXPECT_EQ(gps::evaluateWaitingSentences(25), 25);
    EXPECT_TRUE(gps::sentenceWaiting());
}

TEST_F(ReceiveLoop, OneCallEvaluatesOneSentence) {
    receiveState().ReceiveBuffer = kGga + kRmc + kGga;
    EXPECT_TRUE(gps::NMEA_Auswertung());
    EXPECT_EQ(receiveState().ReceiveBuffer, kRmc + kGga);
    // After one evaluated sentence the main timer runs at 250 ms and EvalState is back at 0.
    EXPECT_EQ(rig.window.timerInterval(core::MainTimer::Ablauf), 250);
    EXPECT_EQ(receiveState().EvalState, 0);
}

TEST_F(ReceiveLoop, WrongChecksumIsDroppedWithANotice) {
    // The checksum *00 does not match the sentence, so it is dropped, notice M50 is added, and RMC
    // is left at the front.
    receiveState().ReceiveBuffer =
        "$GNGGA,123519.00,4717.11399,N,00833.91590,E,1,5,4.87,545.4,M,46.9,M,,*00\r\n" + kRmc;
    EXPECT_FALSE(gps::NMEA_Auswertung());
    EXPECT_EQ(receiveState().ReceiveBuffer, kRmc);
    EXPECT_NE(core::app().infoText.find("M50"), std::string::npos);

    // With checksum verification off, the same sentence is accepted.
    core::settings().setCheck(ortavis::check::kVerifyChecksum, false);
    receiveState().ReceiveBuffer =
        "$GNGGA,123519.00,4717.11399,N,00833.91590,E,1,5,4.87,545.4,M,46.9,M,,*00\r\n" + kRmc;
    EXPECT_TRUE(gps::NMEA_Auswertung());
}

TEST_F(ReceiveLoop, TmcFramesGoToTheSplitterCollection) {
    // A ten-byte frame ahead of the NMEA data; it is moved whole into TmcForward before GGA is
    // evaluated.
    const std::string frame("?\x01\x02\x03\x04\x05\x06\x07\x08?", 10);
    receiveState().ReceiveBuffer = frame + kGga + kRmc;
    EXPECT_TRUE(gps::NMEA_Auswertung());
    EXPECT_EQ(receiveState().TmcForward, frame);
    EXPECT_EQ(receiveState().ReceiveBuffer, kRmc);
}

TEST_F(ReceiveLoop, RawDataGoesOnToTheNavigationProgram) {
    PtyPeer receiver;
    const int nav = connectReceiverAndNavigationProgram(receiver);
    ASSERT_GE(nav, 0);

    receiver.write(kGga);
    EXPECT_TRUE(tickUntil([] { return receiveState().ReceiveBuffer.size() >= kGga.size(); }));
    EXPECT_EQ(receiveState().ReceiveBuffer, kGga);
    // The navigation program gets the same bytes that the receive buffer holds.
    EXPECT_EQ(readFd(nav, kGga.size()), kGga);
    ::close(nav);
}

// Under "/debug" the debug log lets window events run between reading the receiver and writing
// to the virtual port. Time spent there says nothing about the port: only the write counts.
TEST_F(ReceiveLoop, SlowWindowEventsAreNoStuckVirtualPort) {
    PtyPeer receiver;
    const int nav = connectReceiverAndNavigationProgram(receiver);
    ASSERT_GE(nav, 0);
    // The pty's target before the ticks; if the port were reset, a new device node would show up
    // under the same name.
    const auto line = fs::read_symlink(rig.dir.file("ttyNav"));
    core::app().debugMode = true;
    // Each window event moves the clock 600 ms ahead, time that would look like a stalled write if
    // it were counted.
    rig.window.onEvents = [&] { rig.clock.advanceMs(600); };

    receiver.write(kGga);
    EXPECT_TRUE(tickUntil([] { return receiveState().ReceiveBuffer.size() >= kGga.size(); }));
    EXPECT_EQ(readFd(nav, kGga.size()), kGga);
    const std::string log = rig.dir.read("DebugLog.Txt");
    EXPECT_NE(log.find("GPS Input Handle"), std::string::npos);
    EXPECT_EQ(log.find("Virtual Port Error - Reset"), std::string::npos) << log;
    EXPECT_TRUE(gps::SplitterPort.IsOpen);
    EXPECT_EQ(fs::read_symlink(rig.dir.file("ttyNav")), line);
    ::close(nav);
}

TEST_F(ReceiveLoop, CommandsReachTheLiveReceiver) {
    PtyPeer receiver;
    const int nav = connectReceiverAndNavigationProgram(receiver);
    ASSERT_GE(nav, 0);

    // Bytes written by the navigation program have to come out unchanged at the receiver's end.
    const std::string command("\xFF\x53\x78\x78\x53", 5);
    ASSERT_EQ(::write(nav, command.data(), command.size()), 5);
    std::string got;
    EXPECT_TRUE(tickUntil([&] {
        got += receiver.read(0);
        return got.size() >= command.size();
    }));
    EXPECT_EQ(got, command);
    ::close(nav);
}

TEST_F(ReceiveLoop, WithoutAReceiverTheProgramAnswersAsATmcModule) {
    openVirtualPort(gps::SplitterPort, 40, "ttyNav");
    const int nav = openAsNavigationProgram(rig.dir.file("ttyNav"));
    ASSERT_GE(nav, 0);
    // Twenty seconds with no sentence, going from the tick set in SetUp, put the program into TMC
    // emulation.
    rig.clock.advanceMs(20000); // the receiver has been silent for longer than 15 s

    ASSERT_EQ(::write(nav, "\xFF\x46\x07\x78\x46", 5), 5);
    std::string answer;
    EXPECT_TRUE(tickUntil([&] {
        answer += readFd(nav, 10, 0);
        return answer.size() >= 10;
    }));
    EXPECT_EQ(answer, std::string("\x3F\x00\x00\x46\x07\x01\x55\x00\x00\x3F", 10));
    ::close(nav);
}

struct EmulationCase {
    std::string name;
    std::string command;
    std::string answer;
};

class EmulatedTmcAnswer : public ::testing::TestWithParam<EmulationCase> {};

TEST_P(EmulatedTmcAnswer, AnswersAsTheReceiverWould) {
    // The rig provides the state that emulatedTmcAnswer reads.
    test::GpsRig rig;
    EXPECT_EQ(gps::emulatedTmcAnswer(GetParam().command), GetParam().answer);
}

// Turns byte values into a string; the initializer_list<int> keeps values above 0x7F out of
// narrowing errors.
std::string b(std::initializer_list<int> bytes) {
    std::string s;
    for (int x : bytes) s += static_cast<char>(x);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, EmulatedTmcAnswer,
    ::testing::Values(EmulationCase{"Stop", b({0xFF, 0x53, 0x78, 0x78, 0x53}),
                                    b({0x3F, 0, 0, 0x53, 0, 0x6F, 0x6B, 0, 0, 0x3F})},
                      EmulationCase{"Version", b({0xFF, 0x56, 0x78, 0x78, 0x56}),
                                    b({0x3F, 0, 0, 0x56, 0x04, 0x23, 0x21, 0x01, 0x01, 0x3F})},
                      EmulationCase{"Frequency", b({0xFF, 0x46, 0x2A, 0x78, 0x46}),
                                    b({0x3F, 0, 0, 0x46, 0x2A, 0x01, 0x55, 0, 0, 0x3F})},
                      EmulationCase{"Tune", b({0xFF, 0x79, 0x10, 0x01, 0x79}),
                                    b({0x3F, 0, 0, 0x79, 0,    0x6F, 0x6B, 0, 0, 0x3F,
                                       0x3F, 0, 0, 0x66, 0x10, 0x01, 0x55, 0, 0, 0x3F})},
                      EmulationCase{"Search", b({0xFF, 0x78, 0x00, 0x01, 0x78}),
                                    b({0x3F, 0, 0, 0x78, 0, 0x6F, 0x6B, 0, 0, 0x3F})},
                      EmulationCase{"InsideOtherBytes",
                                    b({0x0D, 0x0A, 0xFF, 0x53, 0x78, 0x78, 0x53, 0x00}),
                                    b({0x3F, 0, 0, 0x53, 0, 0x6F, 0x6B, 0, 0, 0x3F})},
                      EmulationCase{"FirstOfTwoWins",
                                    b({0xFF, 0x78, 0, 0x01, 0x78, 0xFF, 0x53, 0x78, 0x78, 0x53}),
                                    b({0x3F, 0, 0, 0x53, 0, 0x6F, 0x6B, 0, 0, 0x3F})},
                      EmulationCase{"Unknown", b({0xFF, 0x41, 0x78, 0x78, 0x41}), ""},
                      EmulationCase{"Nmea", "$PSRF103,00,00,01,01*25\r\n", ""}),
    [](const auto& info) { return info.param.name; });

// The receiver sends on its own thread, and a read of the program waits only a few milliseconds.
// So wherever the program lets window events run (the port search does) and before the read of
// every tick, the test waits until the receiver's bytes have crossed the line: the program sees
// them however busy the machine is, and the supervision's time is the manual clock's alone.
TEST_F(ReceiveLoop, UnpluggedReceiverIsFoundAgainAfterTheSilence) {
    const std::string link = rig.dir.file("ttyGPS");
    auto receiver = std::make_unique<PtyPeer>(devices::receiver(4800, kGga + kRmc));
    fs::create_symlink(receiver->slavePath(), link);
    rig.map(2, link);
    bool plugged = true;
    // Before each read, waits for the receiver's bytes to reach the port handle, but only while a
    // receiver is plugged in and the port is open; with no receiver there is nothing to wait for.
    auto receiverSent = [&] {
        if (plugged && gps::GpsPort.IsOpen) {
            ASSERT_TRUE(test::waitForInput(gps::GpsPort.Handle));
        }
    };
    rig.window.onEvents = receiverSent;

    // The port search has to find the receiver on COM2 and leave the evaluation idle.
    gps::NMEA_INIT();
    ASSERT_EQ(receiveState().ComPortNumber, 2);
    ASSERT_EQ(receiveState().EvalState, 0);

    // One receive tick: the clock moves first, so the supervision sees the elapsed time before the
    // read.
    auto tick = [&](int ms) {
        rig.clock.advanceMs(ms);
        receiverSent();
        gps::CommTimerTick();
        return gps::evaluateWaitingSentences();
    };
    int evaluated = 0;
    for (int i = 0; i < 10; ++i) evaluated += tick(250);
    // Ten ticks of 250 ms must evaluate more than ten sentences, so data is flowing.
    EXPECT_GT(evaluated, 10);

    plugged = false;
    receiver->unplug();
    receiver.reset();
    std::vector<int> steps;
    bool labelsReset = false, portClosed = false, replugged = false;
    // At most 60 ticks of 500 ms, 30 s on the manual clock; the loop ends once the replugged
    // receiver's port is open.
    for (int i = 0; i < 60 && !(replugged && gps::GpsPort.IsOpen); ++i) {
        tick(500);
        steps.push_back(gps::gpsState().CycleStamp);
        const int step = gps::gpsState().CycleStamp;
        // CycleStamp gives the supervision step: by step 7 the dashboard shows "---", and by step
        // 9 the port is closed.
        if (step == 7) labelsReset = gps::dashboardLabels()["Geschwindigkeit"].text == "---";
        if (step == 9) portClosed = !gps::GpsPort.IsOpen;
        // The receiver comes back at step 15, once only, after the closing and a failed reopen
        // (M26).
        if (step == 15 && !replugged) {
            // Plugged in again (a new device node, as after a real replug).
            receiver = std::make_unique<PtyPeer>(devices::receiver(4800, kGga + kRmc));
            fs::remove(link);
            fs::create_symlink(receiver->slavePath(), link);
            replugged = plugged = true;
        }
    }
    EXPECT_TRUE(labelsReset);
    EXPECT_TRUE(portClosed);
    EXPECT_TRUE(replugged);
    const std::string& notices = core::app().infoText;
    EXPECT_NE(notices.find("M6"), std::string::npos);  // port closed
    EXPECT_NE(notices.find("M8"), std::string::npos);  // reopening
    EXPECT_NE(notices.find("M26"), std::string::npos); // it could not be opened
    // While the program is recovering, the main timer runs at 500 ms; it goes back to 250 ms once
    // sentences arrive again.
    EXPECT_EQ(rig.window.timerInterval(core::MainTimer::Ablauf), 500);
    ASSERT_TRUE(gps::GpsPort.IsOpen);
    EXPECT_EQ(receiveState().ComPortNumber, 2);

    evaluated = 0;
    for (int i = 0; i < 10; ++i) evaluated += tick(250);
    EXPECT_GT(evaluated, 10);
    EXPECT_EQ(rig.window.timerInterval(core::MainTimer::Ablauf), 250);
}

TEST_F(ReceiveLoop, SilentReceiverWithoutSearchOnErrorsDisconnects) {
    PtyPeer silent; // plugged in, but says nothing
    rig.map(1, silent.slavePath());
    receiveState().ComPortNumber = 1;
    gps::GpsPort.PortNumber = 1;
    gps::OpenPort(gps::GpsPort);
    // With error messages shown, the program asks before it stops GPS; the prompt's text and title
    // are checked.
    core::settings().setCheck(ortavis::check::kSkipErrorMessages, false);
    // Forty half-second steps give 20 s, and the loop stops early once GPS is no longer running.
    for (int i = 0; i < 40 && core::app().gpsRunning; ++i) {
        rig.clock.advanceMs(500);
        gps::NMEA_Auswertung();
    }
    EXPECT_FALSE(core::app().gpsRunning);
    ASSERT_FALSE(rig.prompts.shown().empty());
    EXPECT_EQ(rig.prompts.shown().back().text, "M104");
    EXPECT_EQ(rig.prompts.shown().back().title, "M103");
}

// Days since 1899-12-30 for a UTC time of 2024-05-01.
double utcDays(int h, int m, int s) {
    // The time of day as a fraction of a day: 12:34:56 is 45296 s, or 0.52426 days.
    return 45413.0 + (h * 3600 + m * 60 + s) / 86400.0;
}

TEST_F(ReceiveLoop, LocationReportBecomesGgaAndVtg) {
    platform::LocationReport r;
    r.timeDays = utcDays(12, 34, 56);
    r.latitude = -33.5;
    r.longitude = 151.25;
    r.errorRadius = 57;
    r.status = 4;
    gps::locationServiceStep(r);

    // -33.5° becomes 33°30.000' S and 151.25° becomes 151°15.0000' E.
    const std::string gga = test::nmea("GPGGA,123456,3330.000,S,15115.0000,E,1,02,6,000,M,0,0,0,0");
    const std::string vtg = test::nmea("GPVTG,000.0,T,000.0,M,000.0,N,000.0,K,D");
    // An empty buffer gets the first GGA three times, so framing has a sentence to cut at.
    EXPECT_EQ(receiveState().ReceiveBuffer, gga + gga + gga + vtg);

    // Sentences count as coming from the location service only when ComPortNumber names that port.
    receiveState().ComPortNumber = gps::kLocationServicePort;
    EXPECT_EQ(gps::evaluateWaitingSentences(), 4);
    // The four sentences are evaluated, and only a line end is left in the buffer.
    EXPECT_EQ(receiveState().ReceiveBuffer, "\r\n");
}

TEST_F(ReceiveLoop, LocationSentencesKeepTheDecimalPointUnderACommaLocale) {
    test::NumericLocale german("de_DE.UTF-8");
    // Without the locale the comma case cannot be set up, so the test is skipped rather than
    // failed.
    if (!german.ok()) GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/install-deps makes it)";
    platform::LocationReport r;
    r.timeDays = utcDays(8, 0, 0);
    r.latitude = 47.25;
    r.longitude = 9.5;
    r.altitude = 455.6;
    r.status = 4;
    gps::locationServiceStep(r);
    // Under a comma locale the fields keep '.' as the decimal point; altitude 455.6 becomes 456.
    EXPECT_NE(receiveState().ReceiveBuffer.find(",4715.000,N,00930.0000,E,1,04,0,456,M,"),
              std::string::npos)
        << receiveState().ReceiveBuffer;
    EXPECT_NE(receiveState().ReceiveBuffer.find("$GPVTG,000.0,T,000.0,M,000.0,N,000.0,K,D*"),
              std::string::npos);
}

TEST_F(ReceiveLoop, LocationReportsGiveSpeedAndCourse) {
    platform::LocationReport r;
    r.latitude = 47.0;
    r.altitude = 450;
    r.errorRadius = 8;
    r.status = 4;
    for (int i = 0; i < 4; ++i) {
        receiveState().ReceiveBuffer.clear();
        r.timeDays = utcDays(10, 0, i);
        // Each second the position moves 0.0002° east: 0.0002 × 111.32 km × cos 47° ≈ 15.2 m, so
        // about 54.6 km/h and a course of 090.0.
        r.longitude = 9.5 + 0.0002 * i; // east, about 54.6 km/h
        gps::locationServiceStep(r);
    }
    const std::string& buffer = receiveState().ReceiveBuffer;
    // The fourth report, longitude 9.5006°, gives 9°0.0360' with time 100003.
    EXPECT_NE(buffer.find("$GPGGA,100003,4700.000,N,00930.0360,E,1,04,1,450,M,0,0,0,0*"),
              std::string::npos)
        << buffer;
    const auto vtg = buffer.find("$GPVTG,090.0,T,090.0,M,");
    ASSERT_NE(vtg, std::string::npos) << buffer;
    // The km/h field comes after the knots field, which ends in ",N,".
    const auto kmh = buffer.find(",N,", vtg) + 3;
    EXPECT_NEAR(std::stod(buffer.substr(kmh)), 54.6, 3.0);

    // The same report again brings nothing new.
    receiveState().ReceiveBuffer.clear();
    // A report with the same time and position as the last one adds no sentence.
    gps::locationServiceStep(r);
    EXPECT_EQ(receiveState().ReceiveBuffer, "");
}

} // namespace
} // namespace ortavis
