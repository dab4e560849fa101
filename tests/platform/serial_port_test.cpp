/*
 * Tests the serial port layer that the GPS code reaches through PortRecord. COM numbers map to
 * devices through the [Ports] section of Ortavis.ini in the app folder, and a pseudo-terminal peer
 * plays the receiver. Entries starting with "pty:" make virtual ports, whose symlink to a fresh
 * pseudo-terminal is published for other programs to open. The fixtures point core::app().appDir
 * at a temporary folder in SetUp and restore it in TearDown, since OpenPort reads the map and
 * writes DebugLog.Txt there. The tests cover speed parsing and error codes, exclusive opening,
 * write limits, reads that do not block, the lifetime of links and lock files, checks on the
 * folder that holds them, and group and mode options.
 */
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "gps/ports.h"
#include "platform/serial_port.h"
#include "support/pty_peer.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ortavis {
namespace {

namespace fs = std::filesystem;
using gps::PortRecord;
using test::PtyPeer;
using test::ScopedEnv;
using test::TempDir;

// The error_code overload returns an empty path on failure, so a missing link or a path that is
// not a symlink gives "".
std::string linkTarget(const std::string& link) {
    std::error_code ec;
    return fs::read_symlink(link, ec).string();
}

// An AppDir whose port map points COM1 at a pseudo-terminal and COM2 at nothing.
class SerialPortTest : public ::testing::Test {
protected:
    // COM1 maps to the peer's slave side and COM2 to a path that does not exist. m_peer is already
    // built as a member, so slavePath is valid here.
    void SetUp() override {
        m_oldAppDir = core::app().appDir;
        core::app().appDir = m_dir.path();
        writeMap("COM1=" + m_peer.slavePath() + "\nCOM2=" + m_dir.file("none") + "\n");
    }
    void TearDown() override { core::app().appDir = m_oldAppDir; }
    // Each call replaces the whole file, so a later map drops COM1 and COM2.
    void writeMap(const std::string& entries) { m_dir.write("Ortavis.ini", "[Ports]\n" + entries); }
    PortRecord portOn(int n, const std::string& settings) {
        PortRecord p;
        p.PortNumber = n;
        p.Settings = settings;
        return p;
    }
    // COM40 as a virtual port published at link, opened.
    PortRecord openVirtualPort(const std::string& link) {
        // The pty: prefix with a full path makes COM40 a virtual port published at that path.
        writeMap("COM40=pty:" + link + "\n");
        PortRecord p = portOn(40, "4800,n,8,1");
        gps::OpenPort(p);
        return p;
    }

    TempDir m_dir;
    PtyPeer m_peer;
    std::string m_oldAppDir;
};

// Parity, data bits and stop bits in the settings are ignored: the line is always 8N1 and only the
// speed is taken.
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
    // Closing clears IsOpen and sets Handle back to -1.
    gps::ClosePort(p);
    EXPECT_FALSE(p.IsOpen);
    EXPECT_EQ(p.Handle, -1);
}

// Empty settings are replaced by the default text, which is written back into the record.
TEST_F(SerialPortTest, EmptySettingsMean4800) {
    PortRecord p = portOn(1, "");
    gps::OpenPort(p);
    EXPECT_EQ(p.LastError, 0);
    EXPECT_EQ(p.Settings, "4800,n,8,1");
    EXPECT_EQ(m_peer.baud(), 4800);
}

// A settings text with no leading number fails with kBaudFailed and leaves nothing open.
TEST_F(SerialPortTest, SettingsWithoutANumberFailWith253) {
    PortRecord p = portOn(1, "Reset");
    gps::OpenPort(p);
    EXPECT_EQ(p.LastError, gps::kBaudFailed);
    EXPECT_FALSE(p.IsOpen);
    EXPECT_EQ(p.Handle, -1);
}

// COM2 maps to a path that does not exist, so the open fails with kOpenFailed.
TEST_F(SerialPortTest, MissingDeviceFailsWithMinusOne) {
    PortRecord p = portOn(2, "4800,n,8,1");
    gps::OpenPort(p);
    EXPECT_EQ(p.LastError, gps::kOpenFailed);
    EXPECT_FALSE(p.IsOpen);
}

// A second record on the same COM fails while the first holds it, and succeeds once the first is
// closed.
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

// OpenPort on a port that is already open reopens it with the new settings; no ClosePort is needed
// in between.
TEST_F(SerialPortTest, ReopeningWithNewSettingsIsOneCall) {
    PortRecord p = portOn(1, "4800,n,8,1");
    gps::OpenPort(p);
    p.Settings = "9600,n,8,1";
    gps::OpenPort(p);
    EXPECT_EQ(p.LastError, 0);
    EXPECT_EQ(m_peer.baud(), 9600);
}

// Of 600 bytes only the first 512 arrive; the rest is dropped. Up to 20 reads gather them, and one
// more read finds nothing left.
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

// Bytes 128 to 255 travel both ways, so neither side strips the high bit or translates bytes.
TEST_F(SerialPortTest, EightBitBytesPassUnchanged) {
    PortRecord p = portOn(1, "4800,n,8,1");
    gps::OpenPort(p);
    std::string all;
    for (int b = 128; b < 256; ++b) all += static_cast<char>(b);
    m_peer.write(all);
    std::string got;
    // A single ReadPort may return only part of the data, hence the loop of up to 20 reads.
    for (int i = 0; i < 20 && got.size() < all.size(); ++i) got += gps::ReadPort(p);
    EXPECT_EQ(got, all);
    gps::WritePort(p, all);
    std::string back;
    for (int i = 0; i < 20 && back.size() < all.size(); ++i) back += m_peer.read(50);
    EXPECT_EQ(back, all);
}

// A closed port reads as empty. While Busy is set, waiting data stays unread and comes on the
// first read after Busy is cleared.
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

// A write on a closed port leaves LastError as it was (7 here).
TEST_F(SerialPortTest, WriteOnAClosedPortDoesNothing) {
    PortRecord p = portOn(1, "4800,n,8,1");
    p.LastError = 7;
    gps::WritePort(p, "x");
    EXPECT_EQ(p.LastError, 7);
}

// A virtual port is a symlink to a pseudo-terminal that carries data both ways. ReleasePort
// removes both the link and its .lock file.
TEST_F(SerialPortTest, VirtualPortIsPublishedAndRemovedOnRelease) {
    const std::string link = m_dir.file("ttyNav");
    PortRecord p = openVirtualPort(link);
    ASSERT_EQ(p.LastError, 0);
    ASSERT_TRUE(std::filesystem::is_symlink(link));

    // A navigation program opens the link as if it were the receiver.
    const int nav = test::openAsNavigationProgram(link);
    ASSERT_GE(nav, 0);
    gps::WritePort(p, "$GPGGA,1*00\r\n");
    EXPECT_EQ(test::readFd(nav, 13), "$GPGGA,1*00\r\n");
    // Bytes the navigation program writes reach ReadPort unchanged.
    ASSERT_EQ(::write(nav, "\xFF\x53", 2), 2);
    std::string cmd;
    for (int i = 0; i < 20 && cmd.size() < 2; ++i) cmd += gps::ReadPort(p);
    EXPECT_EQ(cmd, "\xFF\x53");
    ::close(nav);

    gps::ReleasePort(p);
    EXPECT_FALSE(p.IsOpen);
    // symlink_status also catches a dangling link, which exists() on the path would miss.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_FALSE(std::filesystem::exists(link + ".lock"));
}

// Connect, the silence supervision and the stuck-port reset close and open the splitter's port
// again; the navigation program that opened the link keeps reading the same line throughout.
TEST_F(SerialPortTest, VirtualPortKeepsItsLineThroughCloseAndReopen) {
    const std::string link = m_dir.file("ttyNav");
    PortRecord p = openVirtualPort(link);
    ASSERT_EQ(p.LastError, 0);
    // The pseudo-terminal behind the link; every later step must leave the link pointing to it.
    const std::string pts = linkTarget(link);
    const int nav = test::openAsNavigationProgram(link);
    ASSERT_GE(nav, 0);

    p.Settings = "9600,n,8,1";
    gps::OpenPort(p); // re-open with new settings: only the speed changes
    ASSERT_EQ(p.LastError, 0);
    EXPECT_EQ(linkTarget(link), pts);
    termios t{};
    ASSERT_EQ(::tcgetattr(nav, &t), 0);
    // The new speed is visible from the reader's side of the line.
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
    gps::WritePort(p, "$GPGGA,1*00\r\n");
    EXPECT_EQ(test::readFd(nav, 13), "$GPGGA,1*00\r\n");

    gps::ClosePort(p); // closing only stops the writing
    EXPECT_FALSE(p.IsOpen);
    EXPECT_EQ(p.Handle, -1);
    EXPECT_EQ(linkTarget(link), pts);
    // Written while closed. The next 13 bytes read are exactly $GPRMC,2*00\r\n, so "lost" was not
    // queued; had it been, the read would start with it.
    gps::WritePort(p, "lost");
    gps::OpenPort(p);
    ASSERT_EQ(p.LastError, 0);
    EXPECT_EQ(linkTarget(link), pts);
    gps::WritePort(p, "$GPRMC,2*00\r\n");
    EXPECT_EQ(test::readFd(nav, 13), "$GPRMC,2*00\r\n");

    // A settings text without a speed fails, and still the line stays for the next open.
    p.Settings = "Reset";
    gps::OpenPort(p);
    EXPECT_EQ(p.LastError, gps::kBaudFailed);
    EXPECT_EQ(linkTarget(link), pts);
    ::close(nav);
}

// SplitterPort is a global record. ReleaseVirtualPorts ends its line even after ClosePort, and the
// open reader then gets end of file or EIO.
TEST_F(SerialPortTest, ReleasingTheVirtualPortsEndsTheLine) {
    const std::string link = m_dir.file("ttyNav");
    writeMap("COM40=pty:" + link + "\n");
    gps::SplitterPort.PortNumber = 40;
    gps::OpenPort(gps::SplitterPort);
    ASSERT_EQ(gps::SplitterPort.LastError, 0);
    gps::ClosePort(gps::SplitterPort);
    const int nav = test::openAsNavigationProgram(link);
    ASSERT_GE(nav, 0);

    gps::ReleaseVirtualPorts();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    // The reader sees the line hang up.
    char c;
    const ssize_t n = ::read(nav, &c, 1);
    EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << n << " " << errno;
    ::close(nav);
    // Resets the global so later tests start from a fresh record.
    gps::SplitterPort = PortRecord{};
}

// Two instances (here two ports of one process) on the same link: the second never takes the
// link of the first, however often it tries; when the first ends, the second gets it.
TEST_F(SerialPortTest, ALiveLinkIsNeverReplaced) {
    const std::string link = m_dir.file("ttyNav");
    platform::SerialPort first, second;
    // first holds the link, and its target is saved to prove it never changes.
    ASSERT_EQ(first.open("pty:" + link, 4800), platform::SerialOpen::Ok);
    const std::string pts = linkTarget(link);
    // Two attempts show that retrying does not take over a live link.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(second.open("pty:" + link, 4800), platform::SerialOpen::OpenFailed);
        EXPECT_NE(second.problem().find("in use by another running instance"), std::string::npos)
            << second.problem();
        EXPECT_EQ(linkTarget(link), pts);
    }
    first.close();
    // Once first is closed, second takes the link.
    EXPECT_EQ(second.open("pty:" + link, 4800), platform::SerialOpen::Ok);
    EXPECT_NE(linkTarget(link), "");
}

// A regular file at the link's path makes the open fail and keeps the file's content.
TEST_F(SerialPortTest, VirtualPortNeverReplacesAFile) {
    m_dir.write("taken", "data");
    writeMap("COM40=pty:" + m_dir.file("taken") + "\n");
    PortRecord p = portOn(40, "4800,n,8,1");
    gps::OpenPort(p);
    EXPECT_EQ(p.LastError, gps::kOpenFailed);
    EXPECT_EQ(m_dir.read("taken"), "data");
}

// A bare name with no folder is published in $XDG_RUNTIME_DIR/ortavis. The variable is restored by
// hand at the end, because EXPECT failures do not leave the test early.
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

// The default folder of virtual ports, as the runtime folder of a session holds it.
class VirtualPortFolder : public ::testing::Test {
protected:
    // XDG_RUNTIME_DIR points at m_dir (see m_runtime), so the default folder is m_dir/ortavis and
    // the link is ttyNav inside it.
    void SetUp() override {
        m_oldAppDir = core::app().appDir;
        core::app().appDir = m_dir.path();
        m_dir.write("Ortavis.ini", "[Ports]\nCOM41=pty:ttyNav\n");
    }
    void TearDown() override { core::app().appDir = m_oldAppDir; }
    std::string folder() const { return m_dir.file("ortavis"); }
    std::string link() const { return folder() + "/ttyNav"; }
    PortRecord open() {
        PortRecord p;
        p.PortNumber = 41;
        p.Settings = "4800,n,8,1";
        gps::OpenPort(p);
        return p;
    }

    TempDir m_dir;
    // Declared after m_dir, so its path exists when the variable is set.
    ScopedEnv m_runtime{"XDG_RUNTIME_DIR", m_dir.path().c_str()};
    std::string m_oldAppDir;
};

// An unset or an empty XDG_RUNTIME_DIR both fall back to /tmp/ortavis-<uid>.
TEST_F(VirtualPortFolder, WithoutRuntimeFolderItIsTmpOrtavisUid) {
    const std::string expected = "/tmp/ortavis-" + std::to_string(::getuid());
    {
        ScopedEnv unset("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(platform::virtualPortFolder(), expected);
    }
    ScopedEnv empty("XDG_RUNTIME_DIR", "");
    EXPECT_EQ(platform::virtualPortFolder(), expected);
}

// A missing folder is made with exactly mode 0700 and is owned by the effective user. lstat is
// used so that a symlink in place of the folder would not pass.
TEST_F(VirtualPortFolder, AMissingFolderIsMadePrivate) {
    PortRecord p = open();
    ASSERT_EQ(p.LastError, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(folder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_TRUE(fs::is_symlink(link()));
    gps::ReleasePort(p);
}

// A folder state set up before the open, and what the open must do with it.
struct FolderCase {
    std::string name;
    // Prepares the folder (and what lies in it) the way someone left it.
    std::function<void(const std::string& folder, const std::string& elsewhere)> prepare;
    bool opens;
    std::string reason;    // part of the reason in the debug log
    std::string linkAfter; // where the link points afterwards ("pts" = a pseudo-terminal)
};

class VirtualPortFolderCases : public VirtualPortFolder,
                               public ::testing::WithParamInterface<FolderCase> {};

// elsewhere is a private folder, so a symlinked folder has a real place to point to.
TEST_P(VirtualPortFolderCases, IsUsedOnlyWhenItIsOurs) {
    const FolderCase& c = GetParam();
    const std::string elsewhere = m_dir.file("elsewhere");
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    c.prepare(folder(), elsewhere);

    PortRecord p = open();
    // Refusals are logged as "Virtual Port Refused -> " plus the problem text.
    const std::string log = m_dir.read("DebugLog.Txt");
    if (c.opens) {
        EXPECT_EQ(p.LastError, 0);
        EXPECT_TRUE(p.IsOpen);
        EXPECT_EQ(log.find("Virtual Port Refused"), std::string::npos) << log;
    } else {
        EXPECT_EQ(p.LastError, gps::kOpenFailed);
        EXPECT_FALSE(p.IsOpen);
        EXPECT_NE(p.device.problem().find(c.reason), std::string::npos) << p.device.problem();
        EXPECT_NE(log.find("Virtual Port Refused -> " + p.device.problem()), std::string::npos)
            << log;
        // Nothing was published in a folder that is not ours.
        EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere + "/ttyNav")));
    }
    // linkAfter "pts" means the link points into /dev/pts and the target exists; any other value
    // is the exact target, and "" means no link.
    const std::string target = linkTarget(link());
    if (c.linkAfter == "pts") {
        // rfind with position 0 tests for a prefix.
        EXPECT_EQ(target.rfind("/dev/pts/", 0), 0u) << target;
        EXPECT_TRUE(fs::exists(target)) << target;
    } else
        EXPECT_EQ(target, c.linkAfter);
    gps::ReleasePort(p);
}

// chmod after the creation, because the mode given at creation is narrowed by the umask.
void makeFolder(const std::string& folder, mode_t mode) {
    fs::create_directory(folder);
    ::chmod(folder.c_str(), mode);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, VirtualPortFolderCases,
    ::testing::Values(
        FolderCase{"OursIsUsed", [](auto& f, auto&) { makeFolder(f, 0700); }, true, "", "pts"},
        // Another user made the folder first (root in the tests can give it away).
        FolderCase{"ForeignOwnedIsRefused",
                   [](auto& f, auto&) {
                       makeFolder(f, 0700);
                       // chown to a user id other than the test's own needs root.
                       ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
                   },
                   false, "belongs to user 65534", ""},
        FolderCase{"WrongModeIsRefused", [](auto& f, auto&) { makeFolder(f, 0755); }, false,
                   "has mode 0755, not 0700", ""},
        FolderCase{"SymlinkedIsRefused",
                   [](auto& f, auto& elsewhere) { fs::create_directory_symlink(elsewhere, f); },
                   false, "is not a real folder", ""},
        // A user's own symlink at the link's path stays as it is.
        FolderCase{"UsersOwnLinkIsKept",
                   [](auto& f, auto&) {
                       makeFolder(f, 0700);
                       // The link's path already holds a symlink not made by the program; it is
                       // refused and kept.
                       fs::create_symlink("/dev/null", f + "/ttyNav");
                   },
                   false, "points to /dev/null", "/dev/null"},
        FolderCase{"FileAtTheLinkIsKept",
                   [](auto& f, auto&) {
                       makeFolder(f, 0700);
                       std::ofstream(f + "/ttyNav") << "mine";
                   },
                   false, "is not a link", ""},
        // An instance that ended without closing left its link and its lock file behind.
        FolderCase{"StaleLinkIntoDevPtsIsReplaced",
                   [](auto& f, auto&) {
                       makeFolder(f, 0700);
                       // A link into a pseudo-terminal that does not exist, with its lock file,
                       // counts as stale and is replaced.
                       fs::create_symlink("/dev/pts/4242", f + "/ttyNav");
                       std::ofstream(f + "/ttyNav.lock");
                   },
                   true, "", "pts"}),
    [](const auto& info) { return info.param.name; });

// The group of this process, by name: a group that the program may give its port to.
std::string ownGroupName() {
    // Falls back to the numeric group id when the group has no name entry.
    const group* g = ::getgrgid(::getegid());
    return g ? g->gr_name : std::to_string(::getegid());
}

// Options for a virtual port and the owner group and mode the pseudo-terminal must end with.
struct AccessCase {
    std::string name;
    std::string options; // "{group}" stands for ownGroupName()
    bool ownGroup;       // the port belongs to that group afterwards (else the system's default)
    mode_t mode;         // 0: the system's default
};

class VirtualPortAccess : public ::testing::TestWithParam<AccessCase> {};

// The system's default for a new pseudo-terminal (0620 root:tty on Debian; containers differ).
struct stat defaultPseudoTerminal() {
    // A new PtyPeer shows what the system gives a pseudo-terminal when no option changes it.
    PtyPeer fresh;
    struct stat st {};
    ::stat(fresh.slavePath().c_str(), &st);
    return st;
}

// Replaces the first {group} (7 characters) with the process's group name.
std::string withGroup(std::string options) {
    if (auto at = options.find("{group}"); at != std::string::npos)
        options.replace(at, 7, ownGroupName());
    return options;
}

// stat follows the link to the pseudo-terminal. Its owner is always the effective user; group and
// mode follow the options or else the system default.
TEST_P(VirtualPortAccess, PortMapGivesGroupAndMode) {
    const AccessCase& c = GetParam();
    TempDir dir;
    const std::string link = dir.file("nav");
    platform::SerialPort port;
    ASSERT_EQ(port.open("pty:" + link + " " + withGroup(c.options), 4800), platform::SerialOpen::Ok)
        << port.problem();
    struct stat st {};
    ASSERT_EQ(::stat(link.c_str(), &st), 0);
    const struct stat system = defaultPseudoTerminal();
    EXPECT_EQ(st.st_gid, c.ownGroup ? ::getegid() : system.st_gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode ? c.mode : system.st_mode & 07777);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

// A group alone gives mode 0660; a mode alone leaves the group at the system default; a group can
// be named by number.
INSTANTIATE_TEST_SUITE_P(
    Options, VirtualPortAccess,
    ::testing::Values(AccessCase{"NoneKeepTheSystemsPrivateDefault", "", false, 0},
                      AccessCase{"GroupAloneLetsItReadAndWrite", "group={group}", true, 0660},
                      AccessCase{"GroupAndMode", "group={group} mode=0640", true, 0640},
                      AccessCase{"ModeAlone", "mode=0600", false, 0600},
                      AccessCase{"GroupByNumber", "group=" + std::to_string(::getegid()), true,
                                 0660}),
    [](const auto& info) { return info.param.name; });

struct BadOptionCase {
    std::string name;
    std::string options;
    std::string reason;
};

class VirtualPortBadOption : public ::testing::TestWithParam<BadOptionCase> {};

// A bad option fails the open with its reason, and leaves neither link nor lock file behind.
TEST_P(VirtualPortBadOption, IsRefusedWithTheReason) {
    TempDir dir;
    platform::SerialPort port;
    EXPECT_EQ(port.open("pty:" + dir.file("nav") + " " + GetParam().options, 4800),
              platform::SerialOpen::OpenFailed);
    EXPECT_NE(port.problem().find(GetParam().reason), std::string::npos) << port.problem();
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("nav"))));
    EXPECT_FALSE(fs::exists(dir.file("nav.lock")));
}

// 0999 has digits that are not octal; 4660 sets a bit above the permission bits.
INSTANTIATE_TEST_SUITE_P(
    Options, VirtualPortBadOption,
    ::testing::Values(BadOptionCase{"UnknownGroup", "group=no-such-group-here", "no group"},
                      BadOptionCase{"ModeNotOctal", "mode=0999", "not a permission"},
                      BadOptionCase{"ModeWithSetId", "mode=4660", "not a permission"},
                      BadOptionCase{"UnknownWord", "owner=me", "not understood"}),
    [](const auto& info) { return info.param.name; });

// Debian's gpsd runs as its own user in group dialout. Played here by a child process with
// another user id in the port's group: it can open the link only when the port map gives the
// port to its group.
TEST(VirtualPortReader, OfAnotherUserInTheGroupOpensIt) {
    // Only root can switch the child to another user id.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0750); // the group may pass through to the port's folder
    const std::string shared = dir.file("shared");
    const std::string group = ownGroupName();
    // Opens a port with the options, then forks a child that keeps only the parent's group,
    // switches to another user id and tries to open the link.
    auto childOpens = [&](const std::string& options) {
        platform::SerialPort port;
        if (port.open("pty:" + shared + "/nav " + options, 4800) != platform::SerialOpen::Ok)
            return false;
        const gid_t gid = ::getegid();
        const std::string link = shared + "/nav";
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only system calls between fork and _exit.
            if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(65534) != 0) ::_exit(2);
            const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            ::_exit(fd >= 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2);
        // Counts as opened only when the child exited with 0.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    // The folder that the program makes for a port of a group lets the group in.
    EXPECT_TRUE(childOpens("group=" + group + " mode=0660"));
    // The shared folder, made by the program for a port with a group, gets mode 0750 and that
    // group.
    struct stat st {};
    ASSERT_EQ(::lstat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_gid, ::getegid());
    // Without options, the other user cannot open the port.
    EXPECT_FALSE(childOpens(""));
}

// A COM number and the device it should map to.
struct MapCase {
    int com;
    std::string device;
};

class DefaultPortMap : public ::testing::TestWithParam<MapCase> {};

// An entry in the map wins: COM7 gives /dev/ttyGPS. Other numbers follow the default scheme: 1 to
// 4 give ttyS0 to ttyS3, 5 to 12 give ttyUSB0 to ttyUSB7 (COM12 is 12 - 5 = ttyUSB7), 13 to 20
// give ttyACM0 to ttyACM7, and 21 to 30 give rfcomm0 to rfcomm9. COM0 and numbers from 31 up give
// "".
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
                                           MapCase{0, ""}),
                         [](const auto& info) { return "COM" + std::to_string(info.param.com); });

} // namespace
} // namespace ortavis
