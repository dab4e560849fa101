// The demo receiver is started as the real program, on a real pseudo-terminal, and read the
// way the program's port search reads a receiver.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/ini_file.h"
#include "base/text.h"
#include "gps/receive_buffer.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ortavis::test::TempDir;

// Waits for a condition in small steps, ten seconds at most.
bool waitFor(const std::function<bool()>& condition) {
    return ortavis::test::waitFor(condition, 10000, 5);
}

class Receiver {
public:
    explicit Receiver(std::vector<std::string> args) {
        args.insert(args.begin(), DEMO_RECEIVER_PROGRAM);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
    }
    ~Receiver() {
        if (m_pid > 0) stop();
    }
    bool running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // Ends it the way scripts/run does; its exit status.
    int stop() {
        ::kill(m_pid, SIGTERM);
        return exitCode();
    }
    int exitCode() {
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid) return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
};

// A reader of the published terminal, set up as the program sets up a serial port.
class Reader {
public:
    explicit Reader(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0) return;
        termios tio{};
        ::tcgetattr(m_fd, &tio);
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B38400); // any speed: a pseudo-terminal carries every one
        ::cfsetospeed(&tio, B38400);
        ::tcsetattr(m_fd, TCSANOW, &tio);
    }
    ~Reader() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void write(const std::string& bytes) {
        EXPECT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything that arrives within the time, or until `enough` holds.
    std::string raw(std::chrono::milliseconds within,
                    const std::function<bool(const std::string&)>& enough = {}) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline && !(enough && enough(got))) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // The next `count` whole lines; the line it joined in the middle of is left out.
    std::vector<std::string> lines(std::size_t count) {
        std::vector<std::string> out;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) continue;
            m_pending.append(buf, static_cast<std::size_t>(n));
            for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
                if (m_joined && out.size() < count) out.push_back(m_pending.substr(0, end + 1));
                m_joined = true;
                m_pending.erase(0, end + 1);
            }
        }
        return out;
    }

private:
    int m_fd = -1;
    std::string m_pending;
    bool m_joined = false;
};

void expectValidSentences(const std::vector<std::string>& lines, std::size_t count) {
    ASSERT_EQ(lines.size(), count);
    for (const std::string& line : lines) {
        ASSERT_GE(line.size(), 3u);
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << line;
        EXPECT_TRUE(ortavis::gps::checksumMatches(line.substr(0, line.size() - 2))) << line;
    }
}

struct DemoSetup {
    TempDir dir;
    std::string appDir = dir.file("app");
    std::string link = dir.file("run/demo-gps");

    std::vector<std::string> args(const std::string& file = DEMO_DRIVE_FILE,
                                  const std::string& speedup = "50") const {
        // A plain GPS receiver unless a test asks for the TMC tuner.
        return {"--appdir", appDir, "--link",    link,    "--com", "9",
                "--file",   file,   "--speedup", speedup, "--tmc", "none"};
    }
    bool published() const {
        std::error_code ec;
        return fs::is_symlink(link, ec) && fs::exists(appDir + "/Ortavis.ini", ec);
    }
};

TEST(DemoReceiver, PublishesItsTerminalMapsItToTheComNumberAndSendsValidSentences) {
    DemoSetup demo;
    Receiver receiver(demo.args());
    ASSERT_TRUE(waitFor([&] { return demo.published(); }));
    EXPECT_EQ(ortavis::core::IniRead(demo.appDir + "/Ortavis.ini", "Ports", "COM9", ""), demo.link);

    Reader reader(demo.link);
    ASSERT_TRUE(reader.isOpen());
    const std::vector<std::string> lines = reader.lines(30);
    expectValidSentences(lines, 30);
    bool gga = false, rmc = false;
    for (const std::string& line : lines) {
        gga = gga || line.compare(0, 6, "$GPGGA") == 0;
        rmc = rmc || line.compare(0, 6, "$GPRMC") == 0;
    }
    EXPECT_TRUE(gga && rmc);

    EXPECT_EQ(receiver.stop(), 0);
    EXPECT_FALSE(fs::is_symlink(demo.link)); // gone with the receiver
}

TEST(DemoReceiver, ChangesOnlyItsKeyOfTheProgramIni) {
    DemoSetup demo;
    demo.dir.write(
        "app/Ortavis.ini",
        "[Werte]\r\nX=1\r\n[ports]\r\ncom9=/dev/old\r\nCOM10=/dev/ttyUSB0\r\n[GPS_URL]\r\n");
    Receiver receiver(demo.args());
    ASSERT_TRUE(
        waitFor([&] { return demo.dir.read("app/Ortavis.ini").find("old") == std::string::npos; }));
    const std::string ini = ortavis::core::toLower(demo.dir.read("app/Ortavis.ini"));
    EXPECT_EQ(ini, ortavis::core::toLower("[Werte]\r\nX=1\r\n[ports]\r\ncom9=" + demo.link +
                                          "\r\nCOM10=/dev/ttyUSB0\r\n[GPS_URL]\r\n"));
}

TEST(DemoReceiver, IgnoresModemProbesAndServesReadersThatComeAndGo) {
    DemoSetup demo;
    Receiver receiver(demo.args());
    ASSERT_TRUE(waitFor([&] { return demo.published(); }));
    {
        Reader reader(demo.link);
        ASSERT_TRUE(reader.isOpen());
        reader.write("ATV1Q0\r");
        expectValidSentences(reader.lines(10), 10);
        reader.write("AT\r");
        // The program holds its ports exclusively; this reader leaves without giving that up.
        ASSERT_EQ(::ioctl(reader.fd(), TIOCEXCL), 0);
    }
    // A pseudo-terminal keeps the exclusive mode after the last close (without root, the next
    // open fails with EBUSY): the receiver clears it soon after, as a serial port forgets it.
    ASSERT_TRUE(waitFor([&] { return Reader(demo.link).isOpen(); }));
    // The port search opens and closes the port at one speed after the other, giving up its
    // exclusive mode before each close.
    for (int round = 0; round < 6; ++round) {
        Reader reader(demo.link);
        ASSERT_TRUE(reader.isOpen()) << "round " << round << ": " << std::strerror(errno);
        ::ioctl(reader.fd(), TIOCEXCL);
        ::ioctl(reader.fd(), TIOCNXCL);
    }
    std::this_thread::sleep_for(100ms); // nobody reads for a few seconds of the drive
    Reader reader(demo.link);
    ASSERT_TRUE(reader.isOpen());
    expectValidSentences(reader.lines(10), 10);
    EXPECT_TRUE(receiver.running());
}

// Seconds since 2000 of an RMC sentence's time and date.
long long rmcSeconds(const std::string& rmc) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t comma; (comma = rmc.find(',', start)) != std::string::npos; start = comma + 1)
        f.push_back(rmc.substr(start, comma - start));
    const std::string& t = f.at(1);
    const std::string& d = f.at(9);
    using namespace std::chrono;
    const sys_days day{year_month_day{year{2000 + std::stoi(d.substr(4, 2))},
                                      month(std::stoi(d.substr(2, 2))),
                                      std::chrono::day(std::stoi(d.substr(0, 2)))}};
    return day.time_since_epoch().count() * 86400LL + std::stoi(t.substr(0, 2)) * 3600 +
           std::stoi(t.substr(2, 2)) * 60 + std::stoi(t.substr(4, 2));
}

TEST(DemoReceiver, RepeatsTheDriveWithItsClockRunningOnOverMidnight) {
    DemoSetup demo;
    // Three seconds across New Year's night, repeated: the clock must run on into 2016.
    Receiver receiver(demo.args(std::string(TEST_DATA_DIR) + "/new-year.nmea", "100"));
    ASSERT_TRUE(waitFor([&] { return demo.published(); }));
    Reader reader(demo.link);
    ASSERT_TRUE(reader.isOpen());
    const std::vector<std::string> lines = reader.lines(40);
    expectValidSentences(lines, 40);
    std::vector<long long> times;
    for (const std::string& line : lines)
        if (line.compare(0, 6, "$GPRMC") == 0) times.push_back(rmcSeconds(line));
    ASSERT_GE(times.size(), 10u);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 1);
}

struct BadStart {
    const char* name;
    std::vector<std::string> extra; // after the usual options; "{dir}" is the test's folder
    int exitCode;
};

void PrintTo(const BadStart& start, std::ostream* out) {
    *out << start.name;
}

class DemoReceiverBadStart : public ::testing::TestWithParam<BadStart> {};

TEST_P(DemoReceiverBadStart, EndsWithAnErrorAndLeavesTheIniAlone) {
    DemoSetup demo;
    demo.dir.write("app/Ortavis.ini", "[Ports]\r\n");
    demo.dir.write("run/not-a-link", "keep me");
    std::vector<std::string> args = demo.args();
    for (std::string arg : GetParam().extra) {
        if (const auto at = arg.find("{dir}"); at != std::string::npos)
            arg.replace(at, 5, demo.dir.path());
        args.push_back(arg);
    }
    Receiver receiver(args);
    EXPECT_EQ(receiver.exitCode(), GetParam().exitCode);
    EXPECT_EQ(demo.dir.read("app/Ortavis.ini"), "[Ports]\r\n");
    EXPECT_EQ(demo.dir.read("run/not-a-link"), "keep me");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoReceiverBadStart,
    ::testing::Values(BadStart{"ComZero", {"--com", "0"}, 2},
                      BadStart{"ComNotANumber", {"--com", "9x"}, 2},
                      BadStart{"SpeedupZero", {"--speedup", "0"}, 2},
                      BadStart{"UnknownOption", {"--baud", "9600"}, 2},
                      BadStart{"OptionWithoutValue", {"--file"}, 2},
                      BadStart{"MissingDrive", {"--file", "{dir}/none.nmea"}, 1},
                      BadStart{"FileWhereTheLinkGoes", {"--link", "{dir}/run/not-a-link"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The frames and the sentences of a TMC receiver's stream, cut as the program cuts them.
struct CutStream {
    std::vector<std::string> frames;
    std::vector<std::string> sentences;
};
CutStream cut(std::string buffer) {
    CutStream out;
    for (;;) {
        for (std::string& f : ortavis::gps::cutTmcFrames(buffer)) out.frames.push_back(f);
        const ortavis::gps::Framing f = ortavis::gps::frameSentence(buffer);
        if (f.kind == ortavis::gps::Framing::None) break;
        if (f.kind == ortavis::gps::Framing::Sentence)
            out.sentences.emplace_back(f.sentence(buffer));
        buffer.erase(0, f.consumed);
    }
    return out;
}

} // namespace

TEST(DemoReceiver, AnswersAsATmcReceiverAndSendsTheTunedStationsGroupsBetweenSentences) {
    DemoSetup demo;
    std::vector<std::string> args = demo.args(DEMO_DRIVE_FILE, "20");
    args.back() = std::string(DEMO_TMC_DIR);
    Receiver receiver(args);
    ASSERT_TRUE(waitFor([&] { return demo.published(); }));
    Reader reader(demo.link);
    ASSERT_TRUE(reader.isOpen());

    // The program's modem probe: a TMC receiver answers what it does not know.
    reader.write("\rATV1Q0");
    const std::string answer = std::string("Err\0\0?", 6);
    EXPECT_NE(
        reader.raw(5s, [&](const std::string& s) { return s.find(answer) != std::string::npos; })
            .find(answer),
        std::string::npos);

    // Tuned to 101.4 MHz: the frequency report, then the German station's groups.
    reader.write(std::string("\xFF"
                             "F") +
                 static_cast<char>(1014 - 875) + "xF");
    const CutStream tuned = cut(reader.raw(
        10s, [](const std::string& s) { return std::count(s.begin(), s.end(), '\xD3') > 40; }));
    ASSERT_FALSE(tuned.frames.empty());
    int report = 0, german = 0;
    for (const std::string& f : tuned.frames) {
        ASSERT_EQ(f.size(), 10u);
        if (f[3] == 'F' && static_cast<unsigned char>(f[4]) == 1014 - 875) ++report;
        if (static_cast<unsigned char>(f[1]) == 0xD3 && static_cast<unsigned char>(f[2]) == 0xA1)
            ++german;
    }
    EXPECT_EQ(report, 1);
    EXPECT_GT(german, 20);
    // The sentences between the frames stay whole.
    ASSERT_GT(tuned.sentences.size(), 10u);
    for (std::size_t i = 1; i < tuned.sentences.size(); ++i)
        EXPECT_TRUE(ortavis::gps::checksumMatches(tuned.sentences[i])) << tuned.sentences[i];

    // An empty frequency carries no station.
    reader.write(std::string("\xFF"
                             "F") +
                 static_cast<char>(1000 - 875) + "xF");
    reader.raw(300ms);
    const CutStream empty = cut(reader.raw(1s));
    EXPECT_TRUE(empty.frames.empty());
    EXPECT_GT(empty.sentences.size(), 10u);
}
