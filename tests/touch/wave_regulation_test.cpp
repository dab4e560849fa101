/*
 * Tests the volume regulation that follows speed. It covers the conversion between percent and
 * 16-bit channel words, ReadWaveVolume on the left channel, targetPercent's two speed segments,
 * and WaveRegulator's SoundVol fades, tick() decisions and restore(). Most tests use
 * FakeWaveDevice, which keeps one 32-bit word with the left channel in the low half and records
 * each write, and inject the pause callback so fades are seen without waiting. The last test
 * starts a private PulseAudio server with a null sink, reaches it through ALSA's pulse device, and
 * checks the same regulation through pactl's view of the sink.
 */
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/settings_store.h"
#include "platform/wave_volume.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "touch/wave_regulation.h"

using namespace ortavis;
using namespace ortavis::touch;

namespace {

// A wave device in memory that records every word written.
class FakeWaveDevice final : public platform::WaveDevice {
public:
    explicit FakeWaveDevice(std::uint32_t word) : m_word(word) {}
    // While broken, reads yield no value, and writes fail without changing the word or the record.
    std::optional<std::uint32_t> readWord() override {
        if (broken) return std::nullopt;
        return m_word;
    }
    bool writeWord(std::uint32_t word) override {
        if (broken) return false;
        m_word = word;
        written.push_back(word);
        return true;
    }
    // Turns each recorded word into a whole percent of its low, left-channel half, so fades can be
    // compared as short lists.
    std::vector<int> writtenPercents() const {
        std::vector<int> p;
        for (std::uint32_t w : written)
            p.push_back(static_cast<int>(std::lround(percentFromWord(w & 0xFFFF))));
        return p;
    }
    std::vector<std::uint32_t> written;
    bool broken = false;

private:
    std::uint32_t m_word;
};

// The same channel word in both halves, left in the low 16 bits and right in the high 16, matching
// the words the regulator is expected to write.
std::uint32_t both(int percent) {
    const std::uint32_t c = wordFromPercent(percent);
    return c | c << 16;
}

// Resets the shared settings tables to their defaults on construction and gives short access to
// them. Each test that reads settings makes one first, so changes made by earlier tests do not
// leak in.
struct Defaults {
    Defaults() { core::loadSettingsDefaults(core::settings()); }
    core::SettingsTables& s = core::settings();
};

} // namespace

struct WordCase {
    const char* name;
    int percent;
    std::uint16_t word;
};

class WaveWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(WaveWords, PercentWritesItsChannelWordAndReadsBack) {
    const WordCase& c = GetParam();
    EXPECT_EQ(wordFromPercent(c.percent), c.word);
    // Reading back need only land within 0.002 points, since one word step is about 0.0015 %.
    EXPECT_NEAR(percentFromWord(c.word), c.percent, 0.002);
}

INSTANTIATE_TEST_SUITE_P(Words, WaveWords,
                         ::testing::Values(WordCase{"Silent", 0, 0}, WordCase{"Twenty", 20, 13106},
                                           WordCase{"Half", 50, 32767},
                                           WordCase{"FiftyOne", 51, 33422},
                                           WordCase{"Full", 100, 65535}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveWords, ReadingTheUpperHalf) {
    // Reading is not an exact inverse of writing: 32768 reads slightly above 50 and 13106 slightly
    // below 20.
    EXPECT_NEAR(percentFromWord(32768), 50.0015, 0.0001);
    EXPECT_NEAR(percentFromWord(13106), 19.9988, 0.0001);
    EXPECT_EQ(wordFromPercent(150), 65535); // clamped
    EXPECT_EQ(wordFromPercent(-3), 0);
}

TEST(WaveVolume, ReadsTheLeftChannel) {
    // The right channel is set to full, so a reader of the high half would get 100 instead of 30.
    FakeWaveDevice device(wordFromPercent(30) | std::uint32_t{65535} << 16);
    EXPECT_NEAR(*ReadWaveVolume(device), 30, 0.01);
    device.broken = true;
    // A failed read gives an empty optional rather than a percent.
    EXPECT_FALSE(ReadWaveVolume(device));
}

struct TargetCase {
    const char* name;
    double speed;
    double target;
};

class WaveTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(WaveTarget, FollowsTheTwoSegments) {
    Defaults d;
    // The tolerance is 1e-9 because the targets are exact points on straight lines.
    EXPECT_NEAR(targetPercent(GetParam().speed, d.s), GetParam().target, 1e-9);
}

// The upper segment rises 45 points over 50 speed units, from 50 at 110 to 95 at 160, so 111 gives
// 50 + 0.9 = 50.9. At 200 the volume is held at 100, and 220 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Speeds, WaveTarget,
    ::testing::Values(TargetCase{"At70", 70, 37.5}, TargetCase{"At110", 110, 50},
                      TargetCase{"At111", 111, 50.9}, TargetCase{"At160", 160, 95},
                      TargetCase{"At200Held", 200, 100}, TargetCase{"At220Silent", 220, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaveTarget, EmptySegmentJumpsToItsEndVolume) {
    Defaults d;
    d.s.setWert(234, "110"); // the upper segment has no length
    EXPECT_EQ(targetPercent(130, d.s), 95);
    d.s.setWert(230, "110"); // nor the lower one
    EXPECT_EQ(targetPercent(110, d.s), 50);
}

TEST(SoundVol, LargeChangeFadesInNineStepsThroughThePause) {
    FakeWaveDevice device(both(20)); // reads 19.9988
    std::vector<int> pauses;
    // The pause callback records each requested wait instead of sleeping.
    WaveRegulator r(device, [&](int ms) { pauses.push_back(ms); });
    r.SoundVol(80);
    // Ten writes with nine 50 ms pauses between them, rising about 6 points each from the read
    // 19.9988 and ending exactly on 80.
    EXPECT_EQ(device.writtenPercents(), (std::vector<int>{25, 31, 37, 43, 49, 55, 61, 67, 73, 80}));
    EXPECT_EQ(pauses, std::vector<int>(9, 50));
    EXPECT_EQ(device.written.back(), both(80));
}

TEST(SoundVol, SmallChangeIsSetAtOnceAndClamped) {
    FakeWaveDevice device(both(40));
    // An empty callback is enough here, as the expected result is a single write of 60 with no
    // pause.
    WaveRegulator r(device, {});
    r.SoundVol(60);
    EXPECT_EQ(device.written, std::vector<std::uint32_t>{both(60)});
    device.written.clear();
    // 130 is written as 100, the largest value.
    r.SoundVol(130);
    EXPECT_EQ(device.written.back(), both(100));
}

TEST(WaveRegulation, TickDuringAFadeDoesNothing) {
    Defaults d;
    FakeWaveDevice device(both(20));
    // The callback needs the regulator, which does not exist yet when the lambda is built, so it
    // goes through this pointer, set just after construction.
    WaveRegulator* regulator = nullptr;
    std::size_t writesInPause = 0;
    WaveRegulator r(device, [&](int) {
        const std::size_t before = device.written.size();
        regulator->tick(200, true, d.s); // the timer fires while the fade waits
        writesInPause += device.written.size() - before;
    });
    regulator = &r;
    r.SoundVol(80);
    // No tick may write while the fade waits in its pauses.
    EXPECT_EQ(writesInPause, 0u);
    // fading() is cleared once SoundVol has finished.
    EXPECT_FALSE(r.fading());
}

TEST(WaveRegulation, SetsTheRoundedTargetOnlyWhenItDiffers) {
    Defaults d;
    FakeWaveDevice device(both(38));
    WaveRegulator r(device, {});
    r.tick(70, true, d.s); // 37.5 rounds to 38: unchanged
    EXPECT_TRUE(device.written.empty());
    // 50.9 rounds to 51, which differs from 38, so one write covering both channels follows.
    r.tick(111, true, d.s);
    EXPECT_EQ(device.written, std::vector<std::uint32_t>{both(51)});
}

TEST(WaveRegulation, SlowBeforeTheFirstDisplayUpdateSetsTheBaseVolume) {
    Defaults d;
    FakeWaveDevice device(both(60));
    WaveRegulator r(device, {});
    // Speed 10 with the second argument false sets the base volume of 25 at once.
    r.tick(10, false, d.s);
    EXPECT_EQ(device.written.back(), both(25));
    device.written.clear();
    r.tick(10, true, d.s); // armed: left alone
    EXPECT_TRUE(device.written.empty());
}

TEST(WaveRegulation, SwitchedOffChangesNothingAndRestorePutsBackTheFirstVolume) {
    Defaults d;
    FakeWaveDevice device(both(44));
    WaveRegulator r(device, {});
    // With Check 205 off, nothing is written even at a speed whose target is far from the current
    // 44.
    d.s.setCheck(205, false);
    r.tick(150, true, d.s);
    EXPECT_TRUE(device.written.empty());
    d.s.setCheck(205, true);
    // The first regulated ticks change the volume, and restore() must bring back the 44 found
    // before them.
    r.tick(150, true, d.s);
    r.tick(200, true, d.s);
    r.restore();
    EXPECT_EQ(device.written.back(), both(44));
}

TEST(WaveRegulation, BrokenDeviceEndsSilently) {
    Defaults d;
    FakeWaveDevice device(both(44));
    device.broken = true;
    WaveRegulator r(device, {});
    // Every call meets the broken device, and none of them may throw or write.
    r.tick(150, false, d.s);
    r.SoundVol(10);
    r.restore();
    EXPECT_TRUE(device.written.empty());
}

namespace {

// A PulseAudio server of the test's own with one null sink, reached through its socket; the
// machine's own sound server and mixer are never touched.
class NullSinkServer {
public:
    NullSinkServer() {
        const std::string socket = dir.file("native");
        m_pid = ::fork();
        // In the child, HOME and XDG_RUNTIME_DIR point into the temporary directory, so the server
        // keeps its runtime files there. The process then replaces itself with pulseaudio.
        if (m_pid == 0) {
            ::setenv("HOME", dir.path().c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
            // Output goes to /dev/null and errors go to pulse.log, which the test prints when the
            // server does not come up.
            std::freopen("/dev/null", "w", stdout);
            std::freopen(dir.file("pulse.log").c_str(), "w", stderr);
            // The native protocol listens on the test's own socket and accepts any client without
            // a cookie.
            const std::string native =
                "module-native-protocol-unix socket=" + socket + " auth-anonymous=1";
            ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                     "--disable-shm", "--use-pid-file=no", "-L",
                     "module-null-sink sink_name=ortavis_test", "-L", native.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Clients reach the server through this address in PULSE_SERVER.
        server = "unix:" + socket;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls every 10 ms for the socket. It stops after 20 s, or as soon as the child has
        // exited, as happens when exec fails and the child ends with 127.
        while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline &&
               ::waitpid(m_pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // ready is true only if the socket exists, so a server that died leaves it false.
        ready = std::filesystem::exists(socket);
    }
    // Stops the server and reaps it, so no child outlives the test. Nothing is done when fork
    // failed and m_pid stayed -1.
    ~NullSinkServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // The sink's volume as pactl reports it (0..65536 per channel).
    std::string pactl(const std::string& args) const {
        // PULSE_SERVER is set for this one shell command, and stderr is merged so that error text
        // shows in the returned output.
        const std::string command = "PULSE_SERVER='" + server + "' pactl " + args + " 2>&1";
        std::string out;
        // When popen fails, the result is an empty string.
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
        return out;
    }
    std::string sinkVolume() const { return pactl("get-sink-volume ortavis_test"); }
    // One channel of the sink: 0..65536 (PulseAudio's 100 %), -1 when unreadable.
    long channel(const std::string& name) const {
        // atol reads the digits right after "name: " and stops at the next non-digit.
        const std::string v = sinkVolume();
        const std::size_t at = v.find(name + ": ");
        return at == std::string::npos ? -1 : std::atol(v.c_str() + at + name.size() + 2);
    }

    test::TempDir dir;
    std::string server;
    bool ready = false;

private:
    pid_t m_pid = -1;
};

} // namespace

TEST(WaveVolumeOnPulseAudio, RegulationSetsAndRestoresTheNullSink) {
    NullSinkServer pulse;
    ASSERT_TRUE(pulse.ready) << "pulseaudio did not start (scripts/install-deps installs it): "
                             << pulse.dir.read("pulse.log");
    test::ScopedEnv env("PULSE_SERVER", pulse.server.c_str());
    pulse.pactl("set-sink-volume ortavis_test 32768"); // half of PulseAudio's 100 %
    // ALSA's pulse device and its Master control, routed to this server by the PULSE_SERVER set
    // above.
    platform::AlsaWaveDevice device("pulse", "Master");
    ASSERT_TRUE(ReadWaveVolume(device)) << "ALSA's pulse plugin (libasound2-plugins)";
    EXPECT_NEAR(*ReadWaveVolume(device), 50, 0.01);

    Defaults d;
    WaveRegulator r(device, {});
    // The channel word maps linearly onto the control's range (PulseAudio's 0..65536).
    auto onSink = [](int percent) {
        return std::lround(wordFromPercent(percent) / 65535.0 * 65536.0);
    };
    r.tick(70, true, d.s); // 37.5 -> 38 %
    EXPECT_EQ(pulse.channel("front-left"), onSink(38)) << pulse.sinkVolume();
    EXPECT_EQ(pulse.channel("front-right"), onSink(38));
    r.tick(200, true, d.s); // held at 100 %: fades up through nine steps
    EXPECT_EQ(pulse.channel("front-left"), 65536);
    // Another program turns it down; the next tick reads it afresh and sets it again.
    // PulseAudio tells the mixer of the change a moment later.
    pulse.pactl("set-sink-volume ortavis_test 6554");
    // Polls for up to 5 s (500 x 10 ms) until the mixer reports the lowered volume. A failed read
    // counts as 100 and keeps the loop waiting.
    for (int i = 0; i < 500 && ReadWaveVolume(device).value_or(100) > 50; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_LT(ReadWaveVolume(device).value_or(100), 50);
    r.tick(200, true, d.s);
    EXPECT_EQ(pulse.channel("front-right"), 65536);
    // Back to the volume found at the first regulation, to the channel word's precision
    // (PulseAudio's range has one step more than a 16-bit word).
    r.restore();
    EXPECT_NEAR(pulse.channel("front-left"), 32768, 1) << pulse.sinkVolume();
}
