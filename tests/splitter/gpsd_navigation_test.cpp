#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/gps_state.h"
#include "gps/port_search.h"
#include "gps/ports.h"
#include "gps/receive_loop.h"
#include "gps/receive_state.h"
#include "support/gps_rig.h"
#include "support/gpsd_process.h"
#include "support/pty_peer.h"
#include "support/temp_dir.h"

namespace ortavis {
namespace {

namespace fs = std::filesystem;

// The receiver's position number i as RMC and GGA of a GN receiver.
std::string positionSentences(int i) {
    char lat[32], time[16];
    std::snprintf(lat, sizeof lat, "%.5f", 4717.11399 + 0.01 * i);
    std::snprintf(time, sizeof time, "%02d%02d%02d.00", 10 + i / 3600 % 12, i / 60 % 60, i % 60);
    return test::nmea(std::string("GNRMC,") + time + ",A," + lat +
                      ",N,00833.91590,E,012.0,045.0,010524,,,A") +
           test::nmea(std::string("GNGGA,") + time + "," + lat +
                      ",N,00833.91590,E,1,08,0.9,545.4,M,46.9,M,,");
}

// The latitude (decimal degrees) of position number i.
double positionLatitude(int i) {
    const double ddmm = 4717.11399 + 0.01 * i;
    return std::floor(ddmm / 100) + std::fmod(ddmm, 100) / 60;
}

// The fixes gpsd reported, by the device it read them from.
std::map<std::string, std::vector<double>> reportedLatitudes(test::GpsdWatch& watch, int waitMs) {
    std::map<std::string, std::vector<double>> out;
    for (const std::string& line : watch.lines(waitMs)) {
        double lat = 0, mode = 0;
        if (test::jsonString(line, "class") == "TPV" && test::jsonNumber(line, "mode", mode) &&
            mode >= 2 && test::jsonNumber(line, "lat", lat))
            out[test::jsonString(line, "device")].push_back(lat);
    }
    return out;
}

// A receiver that answers the port search with position 0; once found, it sends only what the
// test drives.
class SearchedReceiver {
public:
    void found() { m_answering = false; }
    const std::string& path() const { return m_peer.slavePath(); }
    void send(int position) { m_peer.write(positionSentences(position)); }

private:
    std::atomic<bool> m_answering{true};
    const std::string m_answer = positionSentences(0);
    test::PtyPeer m_peer{[this](const std::string&, long baud) {
        return m_answering && baud == 4800 ? m_answer : std::string();
    }};
};

// Sends positions from first on, one per receive and evaluation tick, and collects what gpsd
// reported meanwhile, until each of the devices reported three fixes (or count positions went).
std::map<std::string, std::vector<double>> drive(test::GpsRig& rig, SearchedReceiver& receiver,
                                                 test::GpsdWatch& watch, int first, int count,
                                                 const std::vector<std::string>& devices) {
    std::map<std::string, std::vector<double>> reported;
    auto enough = [&] {
        for (const std::string& d : devices)
            if (reported[d].size() < 3) return false;
        return true;
    };
    for (int i = first; i < first + count && !enough(); ++i) {
        receiver.send(i);
        test::waitForInput(gps::GpsPort.Handle); // the sentences have crossed the line
        rig.clock.advanceMs(250);
        gps::CommTimerTick();
        gps::evaluateWaitingSentences();
        for (auto& [device, lats] : reportedLatitudes(watch, 30))
            reported[device].insert(reported[device].end(), lats.begin(), lats.end());
    }
    return reported;
}

// gpsd as the navigation program: it reads the splitter's virtual port as its receiver and
// must see the positions that the program itself parsed.
TEST(GpsdNavigation, ReadsTheSplitterPortAndReportsTheParsedPositions) {
    if (!test::GpsdProcess::available())
        GTEST_SKIP() << "gpsd is not installed (scripts/install-deps installs it)";
    test::GpsRig rig;
    test::PtyPeer receiver;
    rig.map(1, receiver.slavePath());
    rig.map(41, "pty:" + rig.dir.file("ttyNav"));
    rig.addIni("[XPort]\nPort0=41\n");
    auto& s = core::settings();
    s.setCheck(ortavis::check::kSearchPort, false);
    s.setWert(ortavis::werte::kManualPort, "1");
    s.setCheck(ortavis::check::kSplitterSecondPort, true);

    gps::NMEA_INIT();
    ASSERT_EQ(gps::receiveState().EvalState, 0);
    ASSERT_TRUE(gps::SplitterPort2.IsOpen);

    test::GpsdProcess gpsd(rig.dir.file("ttyNav"));
    ASSERT_TRUE(gpsd.waitUntilListening(5000)) << "gpsd did not start";
    test::GpsdWatch watch(gpsd.port());
    ASSERT_TRUE(watch.connected());

    std::vector<std::pair<double, double>> parsed;
    std::vector<std::pair<double, double>> reported;
    for (int i = 0; i < 150 && reported.size() < 5; ++i) {
        char lat[32], time[16];
        std::snprintf(lat, sizeof lat, "%.5f", 4717.11399 + 0.01 * i);
        std::snprintf(time, sizeof time, "10%02d%02d.00", i / 60 % 60, i % 60);
        // A GN receiver; the sentences reach gpsd through the program.
        receiver.write(test::nmea(std::string("GNRMC,") + time + "," + "A," + lat +
                                  ",N,00833.91590,E,012.0,045.0,010524,,,A") +
                       test::nmea(std::string("GNGGA,") + time + "," + lat +
                                  ",N,00833.91590,E,1,08,0.9,545.4,M,46.9,M,,"));
        ASSERT_TRUE(test::waitForInput(gps::GpsPort.Handle)); // they have crossed the line
        rig.clock.advanceMs(250);
        gps::CommTimerTick();
        gps::evaluateWaitingSentences();
        parsed.emplace_back(gps::gpsState().Latitude, gps::gpsState().Longitude);
        for (const std::string& line : watch.lines(30)) {
            double la = 0, lo = 0, mode = 0;
            if (test::jsonString(line, "class") == "TPV" && test::jsonNumber(line, "mode", mode) &&
                mode >= 2 && test::jsonNumber(line, "lat", la) && test::jsonNumber(line, "lon", lo))
                reported.emplace_back(la, lo);
        }
    }
    ASSERT_GE(reported.size(), 3u) << "gpsd reported no fixes";
    for (const auto& [la, lo] : reported) {
        bool seen = false;
        for (const auto& [pla, plo] : parsed)
            seen = seen || (std::fabs(la - pla) < 1e-6 && std::fabs(lo - plo) < 1e-6);
        EXPECT_TRUE(seen) << "gpsd reported " << la << ", " << lo
                          << " which the program never parsed";
    }
}

// A gpsd that the system starts as soon as the links appear opens them while the connect is still
// searching the receiver. It reads the same lines through the rest of the connect (which opens
// the splitter's ports again with the receiver's settings) and through a silence supervision
// (which closes them and opens them again), on the raw route and on the sentence route.
TEST(GpsdNavigation, KeepsReadingBothLinksThroughConnectAndSilence) {
    if (!test::GpsdProcess::available())
        GTEST_SKIP() << "gpsd is not installed (scripts/install-deps installs it)";
    test::GpsRig rig;
    SearchedReceiver receiver;
    const std::string raw = rig.dir.file("ttyRaw"), nav = rig.dir.file("ttyNav");
    rig.map(1, receiver.path());
    rig.map(41, "pty:" + raw);
    rig.map(42, "pty:" + nav);
    rig.addIni("[Splitter]\nPort1=40\nPort2=41\n[XPort]\nPort0=42\n");
    core::settings().setCheck(ortavis::check::kSplitterSecondPort, true);

    std::unique_ptr<test::GpsdProcess> gpsd;
    std::string rawLine, navLine;
    rig.window.onEvents = [&] {
        if (gpsd || !fs::is_symlink(raw) || !fs::is_symlink(nav)) return;
        rawLine = fs::read_symlink(raw).string();
        navLine = fs::read_symlink(nav).string();
        gpsd = std::make_unique<test::GpsdProcess>(
            std::vector<std::string>{"-N", "-n", "-b", raw, nav});
        ASSERT_TRUE(gpsd->waitUntilListening(5000)) << "gpsd did not start";
        ASSERT_TRUE(test::waitFor([&] { return gpsd->holds(raw) && gpsd->holds(nav); }, 5000))
            << "gpsd did not open the links";
    };

    gps::NMEA_INIT();
    ASSERT_TRUE(gpsd) << "the connect let no window events run while the links existed";
    ASSERT_EQ(gps::receiveState().EvalState, 0);
    ASSERT_EQ(gps::receiveState().ComPortNumber, 1);
    receiver.found();
    EXPECT_EQ(fs::read_symlink(raw).string(), rawLine);
    EXPECT_EQ(fs::read_symlink(nav).string(), navLine);
    test::GpsdWatch watch(gpsd->port());
    ASSERT_TRUE(watch.connected());

    auto before = drive(rig, receiver, watch, 1, 150, {raw, nav});
    EXPECT_GE(before[raw].size(), 3u) << "nothing came through the raw route";
    EXPECT_GE(before[nav].size(), 3u) << "nothing came through the sentence route";

    // The receiver falls silent: the supervision closes the ports at step 8 and opens them
    // again at step 13.
    bool closedMeanwhile = false;
    for (int i = 0; i < 80 && !(closedMeanwhile && gps::SplitterPort.IsOpen); ++i) {
        rig.clock.advanceMs(500);
        gps::CommTimerTick();
        gps::evaluateWaitingSentences();
        closedMeanwhile = closedMeanwhile || !gps::SplitterPort.IsOpen;
    }
    ASSERT_TRUE(closedMeanwhile) << "the supervision never closed the ports";
    ASSERT_TRUE(gps::SplitterPort.IsOpen);
    EXPECT_EQ(fs::read_symlink(raw).string(), rawLine);
    EXPECT_TRUE(gpsd->holds(raw));
    EXPECT_TRUE(gpsd->holds(nav));
    reportedLatitudes(watch, 50); // what gpsd still had to say about the time before

    auto after = drive(rig, receiver, watch, 1000, 150, {raw, nav});
    ASSERT_GE(after[raw].size(), 3u) << "the raw route went dead after the silence";
    ASSERT_GE(after[nav].size(), 3u) << "the sentence route went dead after the silence";
    // What gpsd reports now are the positions sent after the silence.
    for (const std::string& device : {raw, nav})
        for (double lat : after[device]) EXPECT_GE(lat, positionLatitude(999)) << device;
}

// The user a process runs as now (gpsd gives up root after its start); root when unknown.
uid_t processUser(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0) return static_cast<uid_t>(std::stoul(line.substr(4)));
    return 0;
}

// The worked example of docs/configuration.md, from its heading to the end.
std::string workedExample() {
    std::ifstream in(DOCS_DIR "/configuration.md", std::ios::binary);
    const std::string guide((std::istreambuf_iterator<char>(in)), {});
    const auto at = guide.find("## Worked example");
    return at == std::string::npos ? std::string() : guide.substr(at);
}

// The first fenced block of that kind ("ini", "sh") that contains the text.
std::string fencedBlock(const std::string& text, const std::string& kind,
                        const std::string& containing) {
    const std::string open = "```" + kind + "\n";
    for (auto at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const auto begin = at + open.size();
        const std::string block = text.substr(begin, text.find("```", begin) - begin);
        if (block.find(containing) != std::string::npos) return block;
    }
    return {};
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Follows the guide's worked example step by step, with its lines; only /run/ortavis becomes a
// folder of the test and gpsd listens on a port of its own.
TEST(GpsdNavigation, WorkedExampleOfTheConfigurationGuide) {
    if (!test::GpsdProcess::available())
        GTEST_SKIP() << "gpsd is not installed (scripts/install-deps installs it)";
    const group* dialout = ::getgrnam("dialout");
    if (!dialout || ::geteuid() != 0) GTEST_SKIP() << "needs root and the group dialout";
    const gid_t dialoutGid = dialout->gr_gid;
    const std::string guide = workedExample();
    ASSERT_FALSE(guide.empty()) << "docs/configuration.md has no worked example";
    test::GpsRig rig;
    // /run: a folder of its own that everybody may pass through (the program keeps its data
    // folder and the folder of its registry file private).
    test::TempDir run;
    ASSERT_EQ(::chmod(run.path().c_str(), 0755), 0);
    const std::string folder = run.file("ortavis");
    auto here = [&](std::string text) {
        for (auto at = text.find("/run/ortavis"); at != std::string::npos;
             at = text.find("/run/ortavis", at + folder.size()))
            text.replace(at, 12, folder);
        return text;
    };

    // 1. The folder: install -d -o "$USER" -g dialout -m 0750 /run/ortavis
    const auto install = words(fencedBlock(guide, "sh", "install -d"));
    ASSERT_EQ(install, (std::vector<std::string>{"sudo", "install", "-d", "-o", "\"$USER\"", "-g",
                                                 "dialout", "-m", "0750", "/run/ortavis"}));
    ASSERT_EQ(::mkdir(folder.c_str(), 0750), 0);
    ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), dialoutGid), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);

    // 2. The lines of the program INI.
    const std::string ini = here(fencedBlock(guide, "ini", "pty:"));
    ASSERT_FALSE(ini.empty());
    std::istringstream lines(ini);
    std::string section, others;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[", 0) == 0) section = line;
        if (section == "[Ports]" && line.rfind("COM", 0) == 0) {
            const auto eq = line.find('=');
            rig.map(std::stoi(line.substr(3, eq - 3)), line.substr(eq + 1));
        } else if (section != "[Ports]") {
            others += line + "\n";
        }
    }
    rig.addIni(others);

    // 3. Ortavis starts, finds the receiver and publishes the link.
    SearchedReceiver receiver;
    rig.map(1, receiver.path());
    gps::NMEA_INIT();
    ASSERT_EQ(gps::receiveState().EvalState, 0);
    receiver.found();
    const std::string link = folder + "/nav";
    ASSERT_TRUE(fs::is_symlink(link)) << gps::SplitterPort.device.problem();
    struct stat st {};
    ASSERT_EQ(::stat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, dialoutGid);
    EXPECT_EQ(st.st_mode & 07777, 0660u);

    // 4. gpsd on the link: sudo gpsd -N -b /run/ortavis/nav
    std::string gpsdLine;
    {
        std::istringstream sh(fencedBlock(guide, "sh", "gpsd "));
        for (std::string line; std::getline(sh, line);)
            if (line.rfind("sudo gpsd ", 0) == 0) gpsdLine = line;
    }
    auto args = words(here(gpsdLine));
    ASSERT_GE(args.size(), 3u) << "no gpsd command in the guide";
    args.erase(args.begin(), args.begin() + 2); // "sudo gpsd"
    ASSERT_EQ(args.back(), link);
    test::GpsdProcess gpsd(args);
    ASSERT_TRUE(gpsd.waitUntilListening(5000)) << "gpsd did not start";
    // Debian's gpsd gives up root for user gpsd in group dialout before it opens the link.
    ASSERT_TRUE(test::waitFor([&] { return processUser(gpsd.pid()) != 0; }, 5000))
        << "gpsd still runs as root";

    // 5. A navigation program asks gpsd for positions, as gpspipe -w does; gpsd opens the link
    // for it, as its own user.
    test::GpsdWatch watch(gpsd.port());
    ASSERT_TRUE(watch.connected());
    const std::vector<double> reported = drive(rig, receiver, watch, 1, 150, {link})[link];
    EXPECT_TRUE(gpsd.holds(link)) << "gpsd could not open the link as its own user";
    ASSERT_GE(reported.size(), 3u) << "gpsd reported no positions";
    for (double lat : reported) {
        bool sent = false;
        for (int i = 0; i < 150; ++i) sent = sent || std::fabs(lat - positionLatitude(i)) < 1e-6;
        EXPECT_TRUE(sent) << lat;
    }
}

} // namespace
} // namespace ortavis
