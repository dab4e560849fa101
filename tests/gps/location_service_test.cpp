#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/port_search.h"
#include "gps/receive_loop.h"
#include "gps/receive_state.h"
#include "support/child_process.h"
#include "support/gps_rig.h"
#include "support/gpsd_process.h"
#include "support/pty_peer.h"

namespace ortavis {
namespace {

using gps::receiveState;

// gpsd as the location service: a receiver on a pseudo-terminal feeds gpsd, gpsd reports to
// the program through libgps.
class LocationService : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GpsdProcess::available())
            GTEST_SKIP() << "gpsd is not installed (scripts/install-deps installs it)";
        m_gpsd = std::make_unique<test::GpsdProcess>(m_feed.slavePath());
        ASSERT_TRUE(m_gpsd->waitUntilListening(5000)) << "gpsd did not start";
        rig.setGpsdPort(m_gpsd->port());
    }

    // Feeds gpsd one second of receiver output.
    void feedSecond(int second) {
        char time[16];
        std::snprintf(time, sizeof time, "1012%02d.00", second);
        m_feed.write(test::nmea(std::string("GPRMC,") + time +
                                ",A,4717.11399,N,00833.91590,E,000.0,000.0,010524,,,A") +
                     test::nmea(std::string("GPGGA,") + time +
                                ",4717.11399,N,00833.91590,E,1,08,0.9,545.4,M,46.9,M,,"));
    }

    // Runs receive ticks while gpsd delivers, until a GGA sentence is in the buffer. The feed
    // sends a second of the drive every 50 ms; the limit only ends a hung test.
    bool receiveUntilGga() {
        int second = 0;
        return test::waitFor(
            [&] {
                feedSecond(second++ % 60);
                gps::CommTimerTick();
                return receiveState().ReceiveBuffer.find("$GPGGA,1012") != std::string::npos;
            },
            20000, 50);
    }

    test::GpsRig rig;
    test::PtyPeer m_feed;
    std::unique_ptr<test::GpsdProcess> m_gpsd;
};

TEST_F(LocationService, LocationApiSettingUsesGpsdWithoutScanning) {
    core::settings().setWert(ortavis::werte::kPortSettings, "LocationAPI");
    gps::NMEA_INIT();

    ASSERT_EQ(receiveState().ComPortNumber, gps::kLocationServicePort);
    EXPECT_EQ(receiveState().EvalState, 0);
    EXPECT_EQ(rig.window.caption(), "Ortavis - Location API");
    EXPECT_NE(rig.gpsDaten().find("Found..Location API"), std::string::npos);
    EXPECT_EQ(rig.timesScanned(1), 0);

    ASSERT_TRUE(receiveUntilGga());
    const std::string& buffer = receiveState().ReceiveBuffer;
    // Minutes rounded to three decimals, written with four for the longitude.
    EXPECT_NE(buffer.find(",4717.114,N,00833.9160,E,1,04,"), std::string::npos) << buffer;
    EXPECT_NE(buffer.find("$GPVTG,"), std::string::npos) << buffer;
    EXPECT_GT(gps::evaluateWaitingSentences(), 0);
}

TEST_F(LocationService, TakenWhenNoPortAnswers) {
    gps::ComPortAuto();
    EXPECT_EQ(receiveState().ComPortNumber, gps::kLocationServicePort);
    EXPECT_EQ(core::settings().wert(ortavis::werte::kPortSettings), "LocationAPI");
    EXPECT_EQ(rig.window.caption(), "Ortavis - Location API");
}

} // namespace
} // namespace ortavis
