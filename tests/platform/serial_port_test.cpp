#include <fcntl.h>
#include <filesystem>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "gps/ports.h"
#include "platform/serial_port.h"
#include "support/pty_peer.h"
#include "support/temp_dir.h"

namespace ortavis {
namespace {

using gps::PortRecord;
using test::PtyPeer;
using test::TempDir;

// An AppDir whose port map points COM1 at a pseudo-terminal and COM2 at nothing.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldAppDir = core::app().appDir;
        core::app().appDir = m_dir.path();
        writeMap("COM1=" + m_peer.slavePath() + "\nCOM2=" + m_dir.file("none") + "\n");
    }
    void TearDown() override { core::app().appDir = m_oldAppDir; }
    void writeMap(const std::string& entries) { m_dir.write("Ortavis.ini", "[Ports]\n" + entries); }
    PortRecord portOn(int n, const std::string& settings) {
        PortRecord p;
        p.PortNumber = n;
        p.Settings = settings;
        return p;
    }

    TempDir m_dir;
    PtyPeer m_peer;
    std::string m_oldAppDir;
};

TEST_F(SerialPortTest, OpensAtTheBaudRateAndAlwaysEightNoneOne) {
    PortRecord p = portOn(1, "38400,e,7,2");
    gps::OpenPort(p);
    ASSERT_EQ(p.LastError, 0);
    EXPECT_TRUE(p.IsOpen);
    EXPECT_GE(p.Handle, 0);
    EXPECT_EQ(m_peer.baud(), 38400);
    termios t{};
    ASSERT_EQ(::tcgetattr(p.Handle, &t), 0);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    gps::ClosePort(p);
    EXPECT_FALSE(p.IsOpen);
    EXPECT_EQ(p.Handle, -1);
}

TEST_F(SerialPortTest, EmptySettingsMean4800) {
    PortRecord p = portOn(1, "");
    gps::OpenPort(p);
    EXPECT_EQ(p.LastError, 0);
    EXPECT_EQ(p.Settings, "4800,n,8,1");
    EXPECT_EQ(m_peer.baud(), 4800);
}

TEST_F(SerialPortTest, SettingsWithoutANumberFailWith253) {
    PortRecord p = portOn(1, "Reset");
    gps::OpenPort(p);
    EXPECT_EQ(p.LastError, gps::kBaudFailed);
    EXPECT_FALSE(p.IsOpen);
    EXPECT_EQ(p.Handle, -1);
}

TEST_F(SerialPortTest, MissingDeviceFailsWithMinusOne) {
    PortRecord p = portOn(2, "4800,n,8,1");
    gps::OpenPort(p);
    EXPECT_EQ(p.LastError, gps::kOpenFailed);
    EXPECT_FALSE(p.IsOpen);
}

TEST_F(SerialPortTest, APortIsExclusive) {
    PortRecord first = portOn(1, "4800,n,8,1");
    PortRecord second = portOn(1, "4800,n,8,1");
    gps::OpenPort(first);
    ASSERT_EQ(first.LastError, 0);
    gps::OpenPort(second);
    EXPECT_EQ(second.LastError, gps::kOpenFailed);
    gps::ClosePort(first);
    gps::OpenPort(second);
    EXPECT_EQ(second.LastError, 0);
}

TEST_F(SerialPortTest, ReopeningWithNewSettingsIsOneCall) {
    PortRecord p = portOn(1, "4800,n,8,1");
    gps::OpenPort(p);
    p.Settings = "9600,n,8,1";
    gps::OpenPort(p);
    EXPECT_EQ(p.LastError, 0);
    EXPECT_EQ(m_peer.baud(), 9600);
}

TEST_F(SerialPortTest, WritesAtMost512Bytes) {
    PortRecord p = portOn(1, "4800,n,8,1");
    gps::OpenPort(p);
    gps::WritePort(p, std::string(600, 'x'));
    EXPECT_EQ(p.LastError, 0);
    std::string got;
    for (int i = 0; i < 20 && got.size() < 512; ++i) got += m_peer.read(50);
    EXPECT_EQ(got, std::string(512, 'x'));
    EXPECT_EQ(m_peer.read(20), "");
}

TEST_F(SerialPortTest, EightBitBytesPassUnchanged) {
    PortRecord p = portOn(1, "4800,n,8,1");
    gps::OpenPort(p);
    std::string all;
    for (int b = 128; b < 256; ++b) all += static_cast<char>(b);
    m_peer.write(all);
    std::string got;
    for (int i = 0; i < 20 && got.size() < all.size(); ++i) got += gps::ReadPort(p);
    EXPECT_EQ(got, all);
    gps::WritePort(p, all);
    std::string back;
    for (int i = 0; i < 20 && back.size() < all.size(); ++i) back += m_peer.read(50);
    EXPECT_EQ(back, all);
}

TEST_F(SerialPortTest, ReadReturnsNothingWhileBusyOrClosed) {
    PortRecord p = portOn(1, "4800,n,8,1");
    EXPECT_EQ(gps::ReadPort(p), "");
    gps::OpenPort(p);
    m_peer.write("$GPGGA");
    p.Busy = true;
    EXPECT_EQ(gps::ReadPort(p), "");
    p.Busy = false;
    std::string got;
    for (int i = 0; i < 20 && got.size() < 6; ++i) got += gps::ReadPort(p);
    EXPECT_EQ(got, "$GPGGA");
}

TEST_F(SerialPortTest, AReadWaitsAtMostAMoment) {
    PortRecord p = portOn(1, "4800,n,8,1");
    gps::OpenPort(p);
    // Nothing waits: the read comes back empty instead of blocking the receive tick.
    EXPECT_EQ(gps::ReadPort(p), "");
}

TEST_F(SerialPortTest, WriteOnAClosedPortDoesNothing) {
    PortRecord p = portOn(1, "4800,n,8,1");
    p.LastError = 7;
    gps::WritePort(p, "x");
    EXPECT_EQ(p.LastError, 7);
}

TEST_F(SerialPortTest, VirtualPortIsPublishedAndRemovedOnClose) {
    const std::string link = m_dir.file("ttyNav");
    writeMap("COM40=pty:" + link + "\n");
    PortRecord p = portOn(40, "4800,n,8,1");
    gps::OpenPort(p);
    ASSERT_EQ(p.LastError, 0);
    ASSERT_TRUE(std::filesystem::is_symlink(link));

    // A navigation program opens the link as if it were the receiver.
    const int nav = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(nav, 0);
    termios t{};
    ::tcgetattr(nav, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(nav, TCSANOW, &t);
    gps::WritePort(p, "$GPGGA,1*00\r\n");
    char buf[64] = {};
    ssize_t n = 0;
    for (int i = 0; i < 50 && n <= 0; ++i) {
        n = ::read(nav, buf, sizeof buf);
        if (n <= 0) ::usleep(2000);
    }
    EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "$GPGGA,1*00\r\n");
    ASSERT_EQ(::write(nav, "\xFF\x53", 2), 2);
    std::string cmd;
    for (int i = 0; i < 20 && cmd.size() < 2; ++i) cmd += gps::ReadPort(p);
    EXPECT_EQ(cmd, "\xFF\x53");
    ::close(nav);

    gps::ClosePort(p);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST_F(SerialPortTest, VirtualPortNeverReplacesAFile) {
    m_dir.write("taken", "data");
    writeMap("COM40=pty:" + m_dir.file("taken") + "\n");
    PortRecord p = portOn(40, "4800,n,8,1");
    gps::OpenPort(p);
    EXPECT_EQ(p.LastError, gps::kOpenFailed);
    EXPECT_EQ(m_dir.read("taken"), "data");
}

TEST_F(SerialPortTest, VirtualPortWithoutFolderLiesInTheRuntimeFolder) {
    const std::string runtime = m_dir.file("run");
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    writeMap("COM41=pty:ttyOrtavisTest\n");
    PortRecord p = portOn(41, "4800,n,8,1");
    gps::OpenPort(p);
    EXPECT_EQ(p.LastError, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(runtime + "/ortavis/ttyOrtavisTest"));
    gps::ClosePort(p);
    if (old)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

struct MapCase {
    int com;
    std::string device;
};

class DefaultPortMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(DefaultPortMap, NamesTheLinuxDevice) {
    TempDir dir;
    dir.write("Ortavis.ini", "[Ports]\nCOM7=/dev/ttyGPS\n");
    EXPECT_EQ(platform::portMapTarget(dir.file("Ortavis.ini"), GetParam().com), GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(Ports, DefaultPortMap,
                         ::testing::Values(MapCase{1, "/dev/ttyS0"}, MapCase{4, "/dev/ttyS3"},
                                           MapCase{5, "/dev/ttyUSB0"}, MapCase{7, "/dev/ttyGPS"},
                                           MapCase{12, "/dev/ttyUSB7"}, MapCase{13, "/dev/ttyACM0"},
                                           MapCase{20, "/dev/ttyACM7"}, MapCase{21, "/dev/rfcomm0"},
                                           MapCase{30, "/dev/rfcomm9"}, MapCase{31, ""},
                                           MapCase{0, ""}));

} // namespace
} // namespace ortavis
