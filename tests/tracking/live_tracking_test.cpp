/*
 * Drives live tracking through a TrackingRig that has a fake clock, a fake transfer object and a
 * temporary directory, and checks the notices, files and requests each path leaves behind. A step
 * either sends the position online, appends it to the offline trail Log/Tracking.csv, or, in the
 * OsmAnd format, sends a query and queues the ones that fail. Tests trigger steps through workTick
 * after advancing the clock, or by calling GPS_Tracking directly. Offline mode copies the trail to
 * Log/<user>.trk, uploads it and registers the upload, and it deletes the trail only after an OK;
 * failed uploads are retried with a growing wait. The transfer object records each request and
 * lets a test answer it, fail it or ask whether one is still open.
 */
#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

#include "base/app_state.h"
#include "base/debug_log.h"
#include "core/settings.h"
#include "gps/gps_state.h"
#include "tracking/live_tracking.h"
#include "tracking_rig.h"
#include "tracking_test_support.h"

using namespace ortavis;
using namespace ortavis::tracking;
using platform::TransferRequest;
using test::TrackingRig;

namespace {

// Fully decodes each query value so that tests compare plain text. A repeated key keeps its last
// value.
std::map<std::string, std::string> queryOf(const std::string& url) {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : QUrlQuery(QUrl::fromEncoded(QByteArray::fromStdString(url)))
                                  .queryItems(QUrl::FullyDecoded))
        out[k.toStdString()] = v.toStdString();
    return out;
}

class Tracking : public ::testing::Test {
protected:
    // Runs n tracking steps as the WorkTimer would, one interval apart.
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            // 301 s is one millisecond past the 300 s interval; exactly 300 s would not yet step,
            // as FirstTickStepsAtOnceThenOnlyAfterTheInterval shows.
            rig.clock.advanceMs(301000);
            rig.tracking->workTick();
        }
    }
    TrackingRig rig;
};

// --- switching on
// ---------------------------------------------------------------------------------

struct SwitchCase {
    const char* name;
    std::string user;
    bool offlineBefore;
    bool offlineAfter;
};

// An empty user forces offline mode on, while a non-empty one leaves the previous choice alone in
// either direction.
const SwitchCase kSwitchCases[] = {
    {"EmptyUserTurnsOfflineModeOn", "", false, true},
    {"UserKeepsOnlineMode", "demo", false, false},
    {"OfflineModeStays", "", true, true},
    {"UserKeepsOfflineMode", "demo", true, true},
};

class SwitchingOn : public Tracking, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchingOn, OfflineModeWithoutUserAndTheSendingNotice) {
    const SwitchCase& c = GetParam();
    core::settings().setWert(256, c.user);
    core::settings().setCheck(155, c.offlineBefore);
    rig.make().switchOn();
    EXPECT_EQ(core::settings().checkOn(155), c.offlineAfter);
    EXPECT_TRUE(core::app().trackingActive);
    // Every case ends with tracking active and the same switch-on notice.
    EXPECT_EQ(rig.lastNotice(), "M47");
}

INSTANTIATE_TEST_SUITE_P(Users, SwitchingOn, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the WorkTimer tick
// -----------------------------------------------------------------------------

TEST_F(Tracking, FirstTickStepsAtOnceThenOnlyAfterTheInterval) {
    rig.offline(false);
    rig.make().switchOn();
    rig.tracking->workTick(); // the mark is empty: a step now, not after 300 s of uptime
    // Even with offline mode off, a workTick step appends a trail line, so counting lines counts
    // steps.
    EXPECT_EQ(countLines(rig.trail()), 1u);
    rig.clock.advanceMs(300000);
    rig.tracking->workTick(); // exactly 300 s: not more than the interval
    EXPECT_EQ(countLines(rig.trail()), 1u);
    rig.clock.advanceMs(1);
    rig.tracking->workTick();
    EXPECT_EQ(countLines(rig.trail()), 2u);
}

struct IdleCase {
    const char* name;
    std::string interval;
    bool active;
    int fix;
};

// Each of these stops every step: an interval of zero, a negative interval, a non-numeric
// interval, tracking switched off, or fix quality 0. Three full intervals then leave neither a
// trail file nor a request.
const IdleCase kIdleCases[] = {
    {"IntervalZero", "0", true, 1},
    {"IntervalNegative", "-5", true, 1},
    {"IntervalNotANumber", "abc", true, 1},
    {"SwitchedOff", "300", false, 1},
    {"NoFix", "300", true, 0},
};

class IdleTick : public Tracking, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleTick, NoStep) {
    const IdleCase& c = GetParam();
    rig.offline(false);
    core::settings().setWert(258, c.interval);
    rig.make();
    core::app().trackingActive = c.active;
    gps::gpsState().FixQuality = c.fix;
    steps(3);
    EXPECT_FALSE(rig.exists("Log/Tracking.csv"));
    EXPECT_TRUE(rig.transfer->requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, IdleTick, ::testing::ValuesIn(kIdleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- online mode --------------------------------------------------------------------------------

TEST_F(Tracking, OnlineStepSendsThePositionWithEncodedValues) {
    // The name and the default password hold &, space, # and non-ASCII bytes. Comparing the
    // decoded query shows they were percent-encoded, since a raw & would split the query and a raw
    // # would start a fragment.
    core::settings().setWert(256, "J\xFCrgen & Co");
    gps::gpsState().Latitude = -33.5;
    rig.make().switchOn();
    rig.tracking->GPS_Tracking(false, false);
    ASSERT_EQ(rig.transfer->requests.size(), 1u);
    const TransferRequest& rq = rig.transfer->requests[0];
    EXPECT_EQ(rq.target, 2);
    // Target 2 marks the position request; its URL begins with the tracking script, with the user
    // as the first parameter.
    EXPECT_EQ(rq.url.rfind("https://tracking.invalid/tracking/tracking.php?UserID=", 0), 0u);
    const auto q = queryOf(rq.url);
    EXPECT_EQ(q.at("UserID"), "J\xC3\xBCrgen & Co");
    EXPECT_EQ(q.at("PWD"), "p&ss w\xC3\xB6rt#1");
    EXPECT_EQ(q.at("Lat"), "-33.5");
    // The values other than Lat come from the rig's default GPS state.
    EXPECT_EQ(q.at("Lon"), "9.5213");
    EXPECT_EQ(q.at("Speed"), "50");
    EXPECT_EQ(q.at("Height"), "455");
    EXPECT_EQ(rig.lastNotice(), "M47");
}

TEST_F(Tracking, OnlineWithoutFixGivesTheNoFixNoticeAtEveryStep) {
    gps::gpsState().Latitude = 0; // a position on the equator counts as none
    rig.make().switchOn();
    for (int i = 0; i < 3; ++i) rig.tracking->GPS_Tracking(false, false);
    EXPECT_TRUE(rig.transfer->requests.empty());
    const auto n = rig.notices();
    // No request is made, and the no-fix notice comes again at every attempt rather than only
    // once.
    EXPECT_EQ(std::count(n.begin(), n.end(), "M49 (No Fix)"), 3);
}

struct AnswerNoticeCase {
    const char* name;
    std::string body;
    long status;
    std::string notice;
};

// An OK answer gives M48 with the clock's time, here 12:00:00 under UTC, and any text after OK
// goes on a new line. Any other body is quoted after M49, and an empty body with status 200 gives
// the no-response notice. A status other than 200 fails even with an OK body and shows the status
// with only the first body line. A password that the server echoes is masked as *** in both its
// plain and its percent-encoded form.
const AnswerNoticeCase kAnswerNotices[] = {
    {"Ok", "OK\r\n", 200, "M48 - 12:00:00"},
    {"OkWithInfo", "OK Info:Hallo\r\n", 200, "M48 - 12:00:00\r\nInfo:Hallo"},
    {"Refused", "Fehler\r\n", 200, "M49 - Fehler"},
    {"TokenExpired", "TOKEN EXPIRED", 200, "M49 - TOKEN EXPIRED"},
    {"NoAnswer", "", 200, "M49 (No Responce)"},
    {"ErrorPage", "OK\r\n<html>", 500, "M49 - HTTP 500 OK"},
    {"EmptyErrorPage", "", 503, "M49 - HTTP 503"},
    {"ServerRepeatsThePassword", "Fehler PWD=p&ss w\xC3\xB6rt#1 PWD=p%26ss%20w%C3%B6rt%231", 200,
     "M49 - Fehler PWD=*** PWD=***"},
};

class OnlineAnswer : public Tracking, public ::testing::WithParamInterface<AnswerNoticeCase> {};

TEST_P(OnlineAnswer, NoticeSaysWhatTheServerSaidAndTheAnswerFileGoes) {
    const AnswerNoticeCase& c = GetParam();
    test::ScopedTimeZone utc("UTC");
    rig.clock.setNow(std::chrono::system_clock::from_time_t(1796990400)); // 12:00:00 UTC
    rig.make().switchOn();
    rig.tracking->GPS_Tracking(false, false);
    rig.transfer->answer(c.body, c.status);
    EXPECT_EQ(rig.lastNotice(), c.notice);
    // The temporary answer file is removed whatever the answer was.
    EXPECT_FALSE(rig.exists("Data/Answer2.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Answers, OnlineAnswer, ::testing::ValuesIn(kAnswerNotices),
                         [](const auto& info) { return std::string(info.param.name); });

// An "OK" to a position request says nothing about the offline trail left from before.
TEST_F(Tracking, OnlineAnswerKeepsAnUnsentTrail) {
    // A semicolon-separated trail line left from an earlier offline session.
    rig.dir.write("Log/Tracking.csv",
                  "\"2026-12-11\";\"17:00:00\";\"9.5\";\"47.1\";\"0\";\"0\"\r\n");
    rig.make().switchOn();
    rig.tracking->GPS_Tracking(false, false);
    rig.transfer->answer("OK");
    EXPECT_EQ(countLines(rig.trail()), 1u);
}

TEST_F(Tracking, AStepDuringATransferStartsNoSecond) {
    rig.make().switchOn();
    rig.tracking->GPS_Tracking(false, false);
    // This call comes while the first request is still open, so no second request is queued.
    rig.tracking->GPS_Tracking(false, false);
    EXPECT_EQ(rig.transfer->requests.size(), 1u);
    rig.transfer->answer("OK");
    EXPECT_EQ(rig.lastNotice().rfind("M48", 0), 0u); // the first completion was not lost
    rig.tracking->GPS_Tracking(false, false);
    // Once the first request is answered, the next step may send again.
    EXPECT_EQ(rig.transfer->requests.size(), 2u);
}

struct BlockedCase {
    const char* name;
    std::string user;
    std::string server;
    std::string notice;
};

// User names with a slash or ".." are refused like an empty one, since the user also names the
// .trk file and could reach outside Log; so both Log/x.trk and x.trk are checked. A missing server
// gets a notice of its own.
const BlockedCase kBlockedCases[] = {
    {"EmptyUser", "", "https://tracking.invalid", "M49 (No User)"},
    {"UserLeavingLog", "../x", "https://tracking.invalid", "M49 (No User)"},
    {"UserWithSlash", "a/b", "https://tracking.invalid", "M49 (No User)"},
    {"UserDotDot", "..", "https://tracking.invalid", "M49 (No User)"},
    {"NoServer", "demo", "", "M49 (No Server)"},
};

class BlockedRequest : public Tracking, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedRequest, NoticeAndNothingSent) {
    const BlockedCase& c = GetParam();
    core::settings().setWert(256, c.user);
    auto setup = TrackingRig::defaultSetup();
    setup.server = c.server;
    rig.make(setup);
    // Tracking is made active without switchOn, whose empty-user rule would turn offline mode on.
    core::app().trackingActive = true;
    rig.tracking->GPS_Tracking(false, false);
    EXPECT_TRUE(rig.transfer->requests.empty());
    EXPECT_EQ(rig.lastNotice(), c.notice);
    EXPECT_FALSE(rig.exists("Log/x.trk"));
    EXPECT_FALSE(rig.exists("x.trk"));
}

INSTANTIATE_TEST_SUITE_P(Users, BlockedRequest, ::testing::ValuesIn(kBlockedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- offline mode -------------------------------------------------------------------------------

TEST_F(Tracking, EveryThirtiethLineUploadsAndAnOkRegistrationEndsTheTrail) {
    rig.offline();
    rig.make().switchOn();
    // 29 trail lines are below the count of 30, so nothing is sent yet.
    steps(29);
    EXPECT_TRUE(rig.transfer->requests.empty());
    steps(1);
    ASSERT_EQ(rig.transfer->requests.size(), 1u);
    const TransferRequest& up = rig.transfer->requests[0];
    EXPECT_EQ(up.kind, TransferRequest::Kind::Upload);
    // The upload goes to target 4 over FTP with the FTP credentials, and it sends a copy that
    // matches the trail byte for byte.
    EXPECT_EQ(up.target, 4);
    EXPECT_EQ(up.url, "ftp://upload.invalid/tracking/demo.trk");
    EXPECT_EQ(up.user, "ftpuser");
    EXPECT_EQ(up.password, "ftp secret&1");
    EXPECT_EQ(rig.read("Log/demo.trk"), rig.trail());
    // An empty body completes the upload; the copy is then deleted and the registration request
    // follows at once.
    rig.transfer->answer("");
    EXPECT_FALSE(rig.exists("Log/demo.trk"));
    ASSERT_EQ(rig.transfer->requests.size(), 2u);
    const auto q = queryOf(rig.transfer->requests[1].url);
    EXPECT_EQ(rig.transfer->requests[1].url.rfind(
                  "https://tracking.invalid/tracking/trackupload.php?", 0),
              0u);
    EXPECT_EQ(q.at("UserID"), "demo");
    EXPECT_EQ(q.at("PWD"), "p&ss w\xC3\xB6rt#1");
    // Only an OK to the registration deletes the trail; the next step then starts a new one-line
    // trail and sends nothing.
    rig.transfer->answer("OK");
    EXPECT_FALSE(rig.exists("Log/Tracking.csv"));
    steps(1);
    EXPECT_EQ(countLines(rig.trail()), 1u);
    EXPECT_EQ(rig.transfer->requests.size(), 2u);
}

TEST_F(Tracking, LinesAppendedDuringTheUploadStayAfterTheOk) {
    rig.offline();
    rig.make().switchOn();
    steps(30);
    steps(2); // the upload is still under way: these lines wait
    rig.transfer->answer("");
    rig.transfer->answer("OK");
    // The 30 uploaded lines are cut away after the OK, and only the 2 lines written meanwhile
    // remain.
    EXPECT_EQ(countLines(rig.trail()), 2u);
    steps(27);
    // 2 + 27 = 29 lines, still short of 30; the next step makes 30 and starts the second upload,
    // which is the third request.
    EXPECT_EQ(rig.transfer->requests.size(), 2u); // counting goes on from the kept lines
    steps(1);
    EXPECT_EQ(rig.transfer->requests.size(), 3u);
}

struct RefusalCase {
    const char* name;
    std::string body;
    long status;
    std::string notice;
};

const RefusalCase kRefusals[] = {
    {"Refused", "Fehler", 200, "M49 - Fehler"},
    {"TokenExpired", "TOKEN EXPIRED", 200, "M49 - TOKEN EXPIRED"},
    {"NoAnswer", "", 200, "M49 (No Responce)"},
    {"ErrorPageWithOk", "OK", 500, "M49 - HTTP 500 OK"},
};

class RefusedRegistration : public Tracking, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedRegistration, KeepsTheTrailAndItsOldCopy) {
    const RefusalCase& c = GetParam();
    rig.offline();
    rig.make().switchOn();
    steps(30);
    rig.transfer->answer("");
    rig.transfer->answer(c.body, c.status);
    EXPECT_EQ(rig.lastNotice(), c.notice);
    EXPECT_EQ(countLines(rig.trail()), 30u);
    EXPECT_EQ(rig.read("Log/Tracking.old"), rig.trail());
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusedRegistration, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tracking, FailedUploadIsRetriedAfterOneTwoFourStepsAtMostTheLineCount) {
    rig.offline();
    rig.make().switchOn();
    std::vector<std::size_t> uploadsAt;
    // Records the trail length at each upload. From 30 the waits of 1, 2, 4 and 8 steps give 31,
    // 33, 37 and 45. A wait of 16 would reach 61, but 60 is a multiple of 30 and comes first, and
    // 90 follows after a wait of 30.
    for (int line = 1; line <= 100; ++line) {
        steps(1);
        if (rig.transfer->busy()) {
            uploadsAt.push_back(countLines(rig.trail()));
            // Every failure gives the Ext notice and pushes the next attempt further off.
            rig.transfer->fail();
            EXPECT_EQ(rig.lastNotice(), "M49 (Ext)");
        }
    }
    // After 30: 1, 2, 4, 8 steps; then the multiple of 30 comes first, and the wait stays at 30.
    EXPECT_EQ(uploadsAt, (std::vector<std::size_t>{30, 31, 33, 37, 45, 60, 90}));
    // A failed upload leaves no copy behind.
    EXPECT_FALSE(rig.exists("Log/demo.trk"));
}

TEST_F(Tracking, LineCountBelowOneMeansNoAutomaticUpload) {
    // Zero, negative, non-numeric and fractional counts all turn the automatic upload off; the rig
    // is rebuilt for each value.
    for (const char* every : {"0", "-3", "x", "0.5"}) {
        rig.offline();
        core::settings().setWert(260, every);
        rig.make().switchOn();
        steps(40);
        EXPECT_TRUE(rig.transfer->requests.empty()) << every;
    }
}

TEST_F(Tracking, WithoutConnectionTheTrailGrowsAndALaterUploadSendsAllNewerLinesStay) {
    rig.offline();
    core::settings().setCheck(145, true);
    rig.online = false;
    rig.make().switchOn();
    steps(35);
    // With this check on and rig.online false, 35 steps send nothing even though the count of 30
    // was passed.
    EXPECT_TRUE(rig.transfer->requests.empty());
    rig.online = true;
    steps(1); // the upload skipped for the missing connection follows at once
    ASSERT_EQ(rig.transfer->requests.size(), 1u);
    // The copy holds all 36 lines written so far.
    EXPECT_EQ(countLines(rig.read("Log/demo.trk")), 36u);
    steps(1);
    rig.transfer->answer("");
    rig.transfer->answer("OK");
    EXPECT_EQ(countLines(rig.trail()), 1u);
}

TEST_F(Tracking, CopyThatCannotBeMadeEndsWithExtAndSendsNothing) {
    rig.offline();
    // A file inside Log/demo.trk makes that path a directory, so the copy cannot be written there.
    rig.dir.write("Log/demo.trk/blocks-the-copy", "");
    rig.make().switchOn();
    steps(30);
    EXPECT_TRUE(rig.transfer->requests.empty());
    EXPECT_EQ(rig.lastNotice(), "M49 (Ext)");
    EXPECT_EQ(countLines(rig.trail()), 30u);
}

TEST_F(Tracking, FailureIsLoggedWithoutTheServersSecrets) {
    core::app().debugMode = true;
    rig.make().switchOn();
    rig.tracking->GPS_Tracking(false, false);
    // The failure text carries a percent-encoded password that may reach the log only as ***.
    rig.transfer->fail("Failed for https://x/?PWD=p%26ss%20w%C3%B6rt%231");
    // Both debug log files are read together, so the check holds whichever one the message lands
    // in.
    const std::string log = rig.read("DebugLog.Txt") + rig.read("DebugTxt.Txt");
    EXPECT_NE(log.find("EXTERN Internetmodul: 2 / Failed for https://x/?PWD=***"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("p%26ss"), std::string::npos);
}

// --- at exit ------------------------------------------------------------------------------------

TEST_F(Tracking, FinalStepUploadsAndDeletesOnlyAfterOk) {
    rig.offline();
    rig.make().switchOn();
    steps(3);
    int pauses = 0;
    // Runs whenever finalStep pauses for the event loop; it answers the upload with an empty body
    // and the registration with OK.
    rig.window.duringPause = [&] {
        if (!rig.transfer->busy()) return;
        ++pauses;
        rig.transfer->answer(
            rig.transfer->requests.back().kind == TransferRequest::Kind::Upload ? "" : "OK");
    };
    rig.tracking->finalStep();
    EXPECT_EQ(rig.transfer->requests.size(), 2u);
    EXPECT_GT(pauses, 0); // the answers came while the event loop ran
    // Two requests were made, the upload and the registration, and the trail was deleted after the
    // OK.
    EXPECT_FALSE(rig.exists("Log/Tracking.csv"));
}

TEST_F(Tracking, FinalStepWithoutAnswerGivesUpAfterFifteenSecondsAndKeepsTheTrail) {
    rig.offline();
    rig.make().switchOn();
    steps(3);
    const auto before = rig.clock.tickMs();
    rig.tracking->finalStep();
    EXPECT_EQ(rig.transfer->requests.size(), 1u);
    // finalStep waits 15 s on the fake clock, with at most one second of slack, and then cancels
    // the open upload once.
    EXPECT_GE(rig.clock.tickMs() - before, 15000);
    EXPECT_LT(rig.clock.tickMs() - before, 16000);
    EXPECT_EQ(rig.transfer->cancels, 1);
    EXPECT_EQ(countLines(rig.trail()), 4u); // the final step's own position included
}

TEST_F(Tracking, FinalStepOnlyWithOfflineAndAutoUpload) {
    rig.offline(false);
    rig.make().switchOn();
    steps(3);
    rig.tracking->finalStep();
    // With offline mode off, finalStep sends nothing.
    EXPECT_TRUE(rig.transfer->requests.empty());
}

// --- OsmAnd -------------------------------------------------------------------------------------

TEST_F(Tracking, OsmAndSendsTheTraccarQueryAndQueuesFailuresForLater) {
    test::ScopedTimeZone utc("UTC");
    auto setup = TrackingRig::defaultSetup();
    // The OsmAnd format sends each position as a query holding id, position, UNIX timestamp,
    // speed, bearing, altitude and hdop.
    setup.format = ServerFormat::OsmAnd;
    rig.make(setup, "").switchOn();
    rig.clock.setNow(std::chrono::system_clock::from_time_t(1796990400));
    rig.tracking->GPS_Tracking(false, false);
    ASSERT_EQ(rig.transfer->requests.size(), 1u);
    EXPECT_EQ(rig.transfer->requests[0].url,
              "https://tracking.invalid/?id=demo&lat=47.1412&lon=9.5213&timestamp=1796990400"
              "&speed=27.0&bearing=270.0&altitude=455.4&hdop=0.9");
    // A transport failure and an answer with status 500 both queue their position, so the queue
    // file then holds two lines.
    rig.transfer->fail();
    rig.clock.setNow(std::chrono::system_clock::from_time_t(1796990460));
    rig.tracking->GPS_Tracking(false, false);
    rig.transfer->answer("", 500);
    EXPECT_EQ(countLines(rig.read("Log/Tracking.queue")), 2u);

    rig.clock.setNow(std::chrono::system_clock::from_time_t(1796990520));
    rig.tracking->GPS_Tracking(false, false);
    rig.transfer->answer("", 200);
    // After the success the waiting ones follow, oldest first, one at a time.
    ASSERT_EQ(rig.transfer->requests.size(), 4u);
    EXPECT_NE(rig.transfer->requests[3].url.find("timestamp=1796990400"), std::string::npos);
    rig.transfer->answer("", 200);
    ASSERT_EQ(rig.transfer->requests.size(), 5u);
    EXPECT_NE(rig.transfer->requests[4].url.find("timestamp=1796990460"), std::string::npos);
    rig.transfer->answer("", 200);
    // The queue is empty: no sixth request follows and the queue file is deleted.
    EXPECT_EQ(rig.transfer->requests.size(), 5u);
    EXPECT_FALSE(rig.exists("Log/Tracking.queue"));
}

} // namespace
