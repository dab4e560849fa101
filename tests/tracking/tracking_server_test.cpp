#include <gtest/gtest.h>

#include <QCoreApplication>

#include "base/app_state.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/gps_state.h"
#include "support/test_servers.h"
#include "tracking/live_tracking.h"
#include "tracking_rig.h"

using namespace ortavis;
using namespace ortavis::tracking;
using test::LocalFtpServer;
using test::LocalFtpsServer;
using test::LocalHttpServer;
using test::TrackingRig;

namespace {

const std::string kPassword = "p&ss w\xC3\xB6rt#1"; // UTF-8, as the secret store holds it

class ServerTracking : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "the test server did not start";
        setup.server = server.baseUrl();
        setup.upload = server.baseUrl() + "/upload/";
        setup.uploadUser = "ortavis";
        setup.uploadPassword = kPassword;
        setup.caFile = server.caFile();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            rig.clock.advanceMs(301000);
            rig.tracking->workTick();
            ASSERT_TRUE(rig.waitIdle());
        }
    }
    TrackingRig rig;
    LocalHttpServer server{true};
    TrackingSetup setup;
};

struct ServerAnswer {
    const char* name;
    const char* word; // the test server's answer (tests/support/http_test_server.py)
    std::string notice;
    bool trailEnds;
};

const ServerAnswer kServerAnswers[] = {
    {"Ok", "ok", "M48 - ", true},
    {"OkWithInfo", "info", "M48 - ", true},
    {"Refused", "fehler", "M49 - Fehler", false},
    {"TokenExpired", "token", "M49 - TOKEN EXPIRED", false},
    {"Empty", "empty", "M49 (No Responce)", false},
    {"ServerErrorPageWithOk", "error500", "M49 - HTTP 500 OK", false},
    {"TenMegabytes", "big", "M49 (Ext)", false},
    {"Stall", "stall", "M49 (Ext)", false},
    {"CutAnswer", "cut", "M49 (Ext)", false},
};

class RegistrationAnswer : public ServerTracking,
                           public ::testing::WithParamInterface<ServerAnswer> {};

// The whole offline round over HTTPS: the trail goes up by PUT, the registration's answer decides.
TEST_P(RegistrationAnswer, OnlyAnOkEndsTheTrail) {
    const ServerAnswer& c = GetParam();
    rig.offline();
    core::settings().setWert(ortavis::werte::kLinesPerUpload, "3");
    server.answer(c.word);
    // The stalled answer ends in a moment instead of after a minute.
    if (std::string(c.word) == "stall") setup.transferTimeoutMs = 500;
    rig.makeReal(setup).switchOn();
    steps(3);
    const std::string sent = server.uploaded("demo.trk");
    EXPECT_EQ(test::countLinesOf(sent), 3u);
    EXPECT_EQ(rig.lastNotice().rfind(c.notice, 0), 0u) << rig.lastNotice();
    if (std::string(c.word) == "info") {
        EXPECT_NE(rig.lastNotice().find("\r\nInfo:Hallo"), std::string::npos);
    }
    EXPECT_EQ(rig.exists("Log/Tracking.csv"), !c.trailEnds);
    EXPECT_FALSE(rig.exists("Log/demo.trk"));
    EXPECT_FALSE(rig.exists("Data/Answer2.tmp"));

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "PUT");
    EXPECT_EQ(seen[0].account, "ortavis:" + kPassword);
    EXPECT_EQ(seen[1].path.rfind("/tracking/trackupload.php?", 0), 0u);
    EXPECT_EQ(seen[1].query.at("UserID"), "demo");
    EXPECT_EQ(seen[1].query.at("PWD"), kPassword);
}

INSTANTIATE_TEST_SUITE_P(Answers, RegistrationAnswer, ::testing::ValuesIn(kServerAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerTracking, PositionRequestCarriesThePasswordExactly) {
    rig.makeReal(setup).switchOn();
    rig.tracking->GPS_Tracking(false, false);
    ASSERT_TRUE(rig.waitIdle());
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].query.at("PWD"), kPassword);
    EXPECT_EQ(seen[0].query.at("Lat"), "47.1412");
    EXPECT_EQ(rig.lastNotice().rfind("M48 - ", 0), 0u);
}

TEST_F(ServerTracking, UntrustedCertificateFails) {
    setup.caFile.clear();
    rig.makeReal(setup).switchOn();
    rig.tracking->GPS_Tracking(false, false);
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.lastNotice(), "M49 (Ext)");
}

TEST_F(ServerTracking, StoppedServerLetsTheTrailGrowAndALaterUploadSendsAll) {
    rig.offline();
    core::settings().setWert(ortavis::werte::kLinesPerUpload, "5");
    rig.makeReal(setup).switchOn();
    server.stop();
    steps(7); // the upload at 5 and its retry at 6 fail; the trail keeps every line
    EXPECT_EQ(test::countLinesOf(rig.trail()), 7u);
    EXPECT_EQ(rig.lastNotice(), "M49 (Ext)");

    ASSERT_TRUE(server.restart());
    steps(1); // line 8: the retry two steps after the last failure
    EXPECT_EQ(test::countLinesOf(server.uploaded("demo.trk")), 8u);
    EXPECT_FALSE(rig.exists("Log/Tracking.csv"));
}

// The OsmAnd protocol against the test server: what it says of Traccar's port (any 2xx is a
// success) and the queue of what failed, sent again oldest first after the next success.
TEST_F(ServerTracking, OsmAndQueueGoesOutAfterTheNextSuccess) {
    setup.format = ServerFormat::OsmAnd;
    rig.makeReal(setup, "").switchOn();
    server.answer("notfound");
    for (int i = 0; i < 2; ++i) {
        rig.clock.advanceMs(60000);
        rig.tracking->GPS_Tracking(false, false);
        ASSERT_TRUE(rig.waitIdle());
    }
    EXPECT_EQ(test::countLinesOf(rig.read("Log/Tracking.queue")), 2u);
    server.answer("empty"); // 200 without a body
    rig.clock.advanceMs(60000);
    rig.tracking->GPS_Tracking(false, false);
    for (int i = 0; i < 10 && rig.exists("Log/Tracking.queue"); ++i) ASSERT_TRUE(rig.waitIdle());
    EXPECT_FALSE(rig.exists("Log/Tracking.queue"));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 5u);
    for (const auto& r : seen) {
        EXPECT_EQ(r.path.rfind("/?id=demo&lat=47.1412&lon=9.5213&timestamp=", 0), 0u) << r.path;
        EXPECT_EQ(r.query.count("PWD"), 0u);
    }
    // The two that failed went again, in their order, after the one that got through.
    EXPECT_EQ(seen[3].query.at("timestamp"), seen[0].query.at("timestamp"));
    EXPECT_EQ(seen[4].query.at("timestamp"), seen[1].query.at("timestamp"));
}

// --- FTP ----------------------------------------------------------------------------------------

// The trail goes by FTP (pyftpdlib, passive mode) to an account with a password that holds "&",
// a blank and an umlaut; the registration goes to a plain HTTP server.
class FtpUpload : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LocalFtpServer::available()) GTEST_SKIP() << "python3-pyftpdlib missing";
        ftp = std::make_unique<LocalFtpServer>("ortavis", kPassword);
        ASSERT_TRUE(ftp->running());
        setup.server = http.baseUrl();
        setup.upload = ftp->uploadUrl();
        setup.uploadUser = "ortavis";
        setup.uploadPassword = kPassword;
        rig.offline();
        gps::gpsState().FixQuality = 0; // only the trail goes
    }
    TrackingRig rig;
    LocalHttpServer http{false};
    std::unique_ptr<LocalFtpServer> ftp;
    TrackingSetup setup;
};

TEST_F(FtpUpload, TenThousandLinesArriveWholeWithAnAwkwardPassword) {
    setup.uploadTls = false; // pyftpdlib's TLS handler breaks libcurl's data channel
    std::string trail;
    for (int i = 0; i < 10000; ++i)
        trail += "\"2026-12-11\";\"18:00:01\";\"9.5213\";\"47.1412\";\"" + std::to_string(i % 200) +
                 "\";\"455\"\r\n";
    rig.dir.write("Log/Tracking.csv", trail);
    core::settings().setWert(ortavis::werte::kLinesPerUpload, "10001");
    ASSERT_TRUE(rig.uploadNow(setup));
    EXPECT_EQ(ftp->uploaded("demo.trk"), trail);
    EXPECT_FALSE(rig.exists("Log/Tracking.csv")); // registered with "OK"
}

TEST_F(FtpUpload, TlsRequiredButNotOfferedFails) {
    rig.dir.write("Log/Tracking.csv",
                  "\"2026-12-11\";\"18:00:01\";\"9.5\";\"47.1\";\"5\";\"4\"\r\n");
    ASSERT_TRUE(rig.uploadNow(setup));
    EXPECT_EQ(rig.lastNotice(), "M49 (Ext)");
    EXPECT_EQ(ftp->uploaded("demo.trk"), "");
    EXPECT_EQ(test::countLinesOf(rig.trail()), 1u);
}

// FTPS against proftpd with mod_tls: the login and the data go through AUTH TLS.
class FtpsUpload : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LocalFtpsServer::available()) GTEST_SKIP() << "proftpd with mod_tls missing";
        ftps = std::make_unique<LocalFtpsServer>("ortavis", kPassword);
        ASSERT_TRUE(ftps->running()) << "proftpd did not start";
        setup.server = http.baseUrl();
        setup.upload = ftps->uploadUrl();
        setup.uploadUser = "ortavis";
        setup.uploadPassword = kPassword;
        setup.uploadTls = true;
        setup.caFile = ftps->caFile();
        for (int i = 0; i < 100; ++i)
            trail += "\"2026-12-11\";\"18:00:01\";\"9.5213\";\"47.1412\";\"50\";\"455\"\r\n";
        rig.dir.write("Log/Tracking.csv", trail);
        rig.offline();
        gps::gpsState().FixQuality = 0;
    }
    TrackingRig rig;
    LocalHttpServer http{false};
    std::unique_ptr<LocalFtpsServer> ftps;
    TrackingSetup setup;
    std::string trail;
};

TEST_F(FtpsUpload, TrailGoesThroughAuthTls) {
    ASSERT_TRUE(rig.uploadNow(setup));
    EXPECT_EQ(ftps->uploaded("demo.trk"), trail);
    EXPECT_FALSE(rig.exists("Log/Tracking.csv"));
}

TEST_F(FtpsUpload, UntrustedCertificateSendsNothing) {
    setup.caFile.clear();
    ASSERT_TRUE(rig.uploadNow(setup));
    EXPECT_EQ(rig.lastNotice(), "M49 (Ext)");
    EXPECT_EQ(ftps->uploaded("demo.trk"), "");
    EXPECT_EQ(rig.trail(), trail);
}

} // namespace
