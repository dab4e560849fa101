#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "gps/gps_state.h"
#include "gps/port_search.h"
#include "gps/ports.h"
#include "gps/receive_loop.h"
#include "gps/receive_state.h"
#include "support/gps_rig.h"
#include "support/gpsd_process.h"
#include "support/pty_peer.h"

namespace ortavis {
namespace {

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
    s.setCheck(200, false);
    s.setWert(210, "1");
    s.setCheck(215, true);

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
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

} // namespace
} // namespace ortavis
