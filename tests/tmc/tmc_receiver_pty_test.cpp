// A TMC receiver on a pseudo-terminal plays the stations of a band among its NMEA sentences
// and answers tune commands; the program searches the band, names foreign and encrypted
// stations, decodes the German one's messages and passes the frames on to the navigation port.
#include <atomic>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/settings_index.h"
#include "gps/ports.h"
#include "gps/receive_loop.h"
#include "gps/receive_state.h"
#include "rds_log_generator.h"
#include "support/child_process.h"
#include "support/gps_rig.h"
#include "support/pty_peer.h"
#include "tmc/tmc_decoder.h"
#include "tmc/tmc_stations.h"

namespace ortavis {
namespace {

using test::PtyPeer;
using namespace std::chrono;

const std::string kGga =
    test::nmea("GPGGA,120000.00,4709.000,N,00931.000,E,1,5,1.2,450.0,M,47.0,M,,");

test::StationScript station(std::uint16_t pi, const char* ps, std::optional<int> ltn) {
    test::StationScript s;
    s.pi = pi;
    s.ps = ps;
    s.ltn = ltn;
    s.clockUtc = sys_days(2015y / July / 16) + hours(12);
    test::ScriptedMessage m;
    m.event = 101;
    m.location = 41122;
    m.extent = 2;
    m.duration = 3;
    s.messages.push_back(m);
    return s;
}

// The band: which station each frequency carries (0.1 MHz), as frames in sending order.
std::map<int, std::vector<std::string>> band() {
    std::map<int, std::vector<std::string>> b;
    auto add = [&](int frequency, const test::StationScript& s) {
        for (const auto& g : test::stationGroups(s, 30))
            b[frequency].push_back(tmc::frameFromGroup(g));
    };
    add(1077, station(0x9602, "DR P4   ", 9)); // Denmark
    add(876, station(0xA201, "OE3     ", 1));  // Austria
    add(878, station(0xD3A7, "VERKEHR ", 0));  // German, encrypted
    add(880, station(0xD301, "ANTENNE ", 1));  // German, table 1
    return b;
}

// The receiver (or the RDS module): one chunk per evaluation tick of the test, a frequency
// report after each tune command.
class BandReceiver {
public:
    explicit BandReceiver(bool rdsModule, bool withSentences)
        : m_band(band()), m_rdsModule(rdsModule), m_sentences(withSentences) {}

    PtyPeer::Behaviour behaviour() {
        return [this](const std::string& in, long) { return answer(in); };
    }
    // Lets one more chunk go out.
    void release() { ++m_released; }
    bool caughtUp() const { return m_sent.load() == m_released.load(); }
    int released() const { return m_released.load(); }
    std::vector<std::string> sentFramesOf(int frequency) {
        std::lock_guard lock(m_mutex);
        return m_sentFrames[frequency];
    }

private:
    std::string answer(const std::string& in) {
        std::lock_guard lock(m_mutex);
        m_pending += in;
        const char mark = m_rdsModule ? 's' : 'F';
        std::string out;
        for (std::size_t at = m_pending.find('\xFF');
             at != std::string::npos && at + 5 <= m_pending.size();
             at = m_pending.find('\xFF', at + 1)) {
            if (m_pending[at + 1] == mark && m_pending[at + 4] == mark) {
                m_tuned = 875 + static_cast<unsigned char>(m_pending[at + 2]);
                m_position = 0;
                out += std::string("?\0\0", 3) + mark + m_pending[at + 2] +
                       std::string("\x01U\0\0?", 5);
            }
        }
        if (const std::size_t keep = m_pending.rfind('\xFF');
            keep != std::string::npos && keep + 5 > m_pending.size())
            m_pending.erase(0, keep);
        else
            m_pending.clear();
        if (m_sent.load() == m_released.load()) return out;
        ++m_sent;
        if (auto it = m_band.find(m_tuned); it != m_band.end()) {
            for (int i = 0; i < 3; ++i) {
                const std::string& f = it->second[m_position++ % it->second.size()];
                out += f;
                m_sentFrames[m_tuned].push_back(f);
            }
        }
        if (m_sentences) out += kGga;
        return out;
    }

    std::map<int, std::vector<std::string>> m_band;
    bool m_rdsModule;
    bool m_sentences;
    std::mutex m_mutex;
    std::string m_pending;
    int m_tuned = 0;
    std::size_t m_position = 0;
    std::atomic<int> m_released{0};
    std::atomic<int> m_sent{0};
    std::map<int, std::vector<std::string>> m_sentFrames;
};

struct ReceiverCase {
    const char* name;
    bool rdsModule; // a separate RDS module on its own port (Check 247 and 248)
};

class TmcReceiverOnALine : public ::testing::TestWithParam<ReceiverCase> {
protected:
    void SetUp() override {
        auto& s = core::settings();
        s.setCheck(ortavis::check::kTmcReceiver, true);
        s.setCheck(ortavis::check::kSplitterSecondPort,
                   true); // the second virtual port carries the sentences
        s.setCheck(ortavis::check::kTmcToSplitter, true); // with the TMC frames after each GGA
        s.setCheck(ortavis::check::kRdsModule, GetParam().rdsModule);
        s.setCheck(ortavis::check::kTmcOwnPort, GetParam().rdsModule);
        s.setWert(ortavis::werte::kTmcFrequency, "107,6");
        for (int m : {134, 135, 136, 138, 169})
            core::language().setCell(core::LanguageTable::Messages, m, "#1 #2 #3 #4");
        core::language().setCell(core::LanguageTable::Messages, 83, "Sender aus #1");
        tmc::tmcStations() = tmc::TmcStations{};
        tmc::tmcWindowCaption().clear();
        tmc::tmcMessageSink().decode = [this](const tmc::TmcMessage& m) {
            m_messages.push_back(m);
            return std::string();
        };
    }

    test::GpsRig rig; // puts every record back afterwards
    std::vector<tmc::TmcMessage> m_messages;
};

TEST_P(TmcReceiverOnALine, SearchesTheBandNamesStationsAndDecodesMessages) {
    const bool module = GetParam().rdsModule;
    BandReceiver radio(module, !module);
    PtyPeer radioLine(radio.behaviour());
    // Beside the module, the GPS receiver sends one sentence per tick, as at 9600 baud.
    std::atomic<int> gpsSent{0};
    PtyPeer gpsLine([&](const std::string&, long) -> std::string {
        if (gpsSent.load() >= radio.released()) return {};
        ++gpsSent;
        return kGga;
    });
    if (module) {
        rig.map(1, gpsLine.slavePath());
        rig.map(2, radioLine.slavePath());
        gps::TmcPort.PortNumber = 2;
        gps::TmcPort.Settings = "38400,n,8,1";
        gps::OpenPort(gps::TmcPort);
        ASSERT_EQ(gps::TmcPort.LastError, 0);
    } else {
        rig.map(1, radioLine.slavePath());
    }
    gps::GpsPort.PortNumber = 1;
    gps::GpsPort.Settings = "9600,n,8,1";
    gps::OpenPort(gps::GpsPort);
    ASSERT_EQ(gps::GpsPort.LastError, 0);
    rig.map(41, "pty:" + rig.dir.file("ttyNav2"));
    gps::SplitterPort2.PortNumber = 41;
    gps::OpenPort(gps::SplitterPort2);
    ASSERT_EQ(gps::SplitterPort2.LastError, 0);
    const int nav = test::openAsNavigationProgram(rig.dir.file("ttyNav2"));
    ASSERT_GE(nav, 0);
    auto& rs = gps::receiveState();
    rs.LastSentenceTick = rs.PreviousSentenceTick = rig.clock.tickMs();

    tmc::startTmcReceiver();
    std::set<std::string> captions;
    bool wrapped = false;
    std::string navigation;
    // Until the German station's messages arrive, and a few ticks more.
    for (int tick = 0, after = 0; tick < 600 && after < 8; ++tick) {
        if (!m_messages.empty()) ++after;
        radio.release();
        // The lines' threads send what was released; the limit only ends a hung test.
        ASSERT_TRUE(test::waitFor(
            [&] { return radio.caughtUp() && (!module || gpsSent.load() == radio.released()); },
            10000, 1));
        for (int i = 0; i < 3; ++i) gps::CommTimerTick();
        gps::evaluateWaitingSentences(10);
        rig.clock.advanceMs(250);
        if (!tmc::tmcWindowCaption().empty()) captions.insert(tmc::tmcWindowCaption());
        if (tmc::tmcStations().slot(1).frequency == 875) wrapped = true;
        char buf[4096];
        for (ssize_t n; (n = ::read(nav, buf, sizeof buf)) > 0;)
            navigation.append(buf, static_cast<std::size_t>(n));
    }
    ::close(nav);

    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(captions.count("Sender aus D\xE4nemark"));
    EXPECT_TRUE(captions.count("Sender aus \xD6sterreich"));
    bool encrypted = false;
    for (const auto& c : captions)
        encrypted = encrypted || c.find("hat nur verschl\xFCsseltes TMC") != std::string::npos;
    EXPECT_TRUE(encrypted);
    ASSERT_FALSE(m_messages.empty());
    EXPECT_EQ(m_messages[0].event, 101);
    EXPECT_EQ(m_messages[0].location, 41122);
    EXPECT_EQ(tmc::tmcStations().slot(1).frequency, 880);
    // The German station's frames went on after GGA sentences, byte for byte. (Frames that
    // come while the buffer is over its cap are lost, so not every one has to arrive.)
    const auto frames = radio.sentFramesOf(880);
    ASSERT_FALSE(frames.empty());
    std::size_t passed = 0;
    for (const std::string& f : frames) {
        const std::size_t at = navigation.find(f);
        if (at == std::string::npos) continue;
        ++passed;
        EXPECT_NE(navigation.rfind("$GPGGA", at), std::string::npos);
    }
    EXPECT_GT(passed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Receivers, TmcReceiverOnALine,
                         ::testing::Values(ReceiverCase{"TmcReceiverInTheGps", false},
                                           ReceiverCase{"RdsModuleOnItsOwnPort", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ortavis
