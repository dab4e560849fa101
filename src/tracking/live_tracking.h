#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/transfer.h"
#include "tracking/track_file.h"
#include "tracking/tracking_setup.h"

namespace ortavis::tracking {

// Live tracking: the tracking step that the WorkTimer runs, the transfers it starts and their
// completion, and the final upload at exit. Lives on the main window's thread; the transfers run
// on the component's worker thread and report back here.
//
// Files under AppDir: Log/Tracking.csv (the local trail of the offline mode), Log/Tracking.old
// (its copy after a refused upload), Log/<user>.trk (the upload copy), Data/Answer2.tmp (the
// server's last answer), Log/Tracking.queue (OsmAnd requests that wait to be sent again) and
// Log/Tracking.sent (the mark of an accepted upload whose lines are being removed).
class LiveTracking {
public:
    using OnlineCheck = std::function<bool()>;
    // password: the tracking password (UTF-8) from the secret store; Werte 257 when empty.
    LiveTracking(TrackingSetup setup, std::string password,
                 std::unique_ptr<platform::Transfer> transfer, OnlineCheck online);
    ~LiveTracking();
    LiveTracking(const LiveTracking&) = delete;
    LiveTracking& operator=(const LiveTracking&) = delete;

    // Menu "Tracking aktiv" (MExtra 2): switches tracking on; it stays on until the program ends.
    void switchOn();
    // The WorkTimer tick: a step when the interval (Werte 258) has passed since the last one.
    void workTick();
    // The tracking step. forceUpload: upload whatever the trail holds; forceDownload: the
    // final step at exit.
    void GPS_Tracking(bool forceUpload, bool forceDownload);
    // At exit (Check 155 and 156 on): uploads and registers the trail, waiting at most
    // exitBudgetMs while the event loop runs; the trail is deleted only after an "OK".
    void finalStep();

    bool busy() const;
    const TrackingSetup& setup() const { return m_setup; }

    static std::string trackFilePath();
    static std::string oldFilePath();
    static std::string answerFilePath();
    static std::string queueFilePath();
    static std::string markerFilePath();
    static std::string uploadCopyPath(const std::string& user);

private:
    enum class Phase { Idle, Upload, Registration, Position, Resend };

    bool uploadsTrail() const;
    bool appendPoint();
    bool uploadDue(std::size_t lines);
    void uploadFailed();
    void startUpload(const std::string& user);
    platform::TransferRequest newRequest(platform::TransferRequest::Kind kind, int target) const;
    bool startRequest(Phase phase, const std::string& url);
    void reportStart(bool started);
    void onDone(const platform::TransferResult& result);
    void onAnswer(Phase phase, long httpStatus);
    void onOsmAndAnswer(Phase phase, long httpStatus);
    void resendQueued();
    void queuePosition(const std::string& query);
    void keepOldCopy();
    void waitWhileBusy(std::int64_t deadlineTick);
    std::string positionQuery() const;
    std::string osmAndQuery() const;
    std::string registrationUrl() const;
    std::string password() const;
    std::string withoutSecrets(std::string text) const;
    void notice(int message, const std::string& suffix, int kind);

    TrackingSetup m_setup;
    std::string m_password;
    std::unique_ptr<platform::Transfer> m_transfer;
    OnlineCheck m_online;
    Phase m_phase = Phase::Idle;
    std::string m_acceptedCopy; // what the running upload sends
    std::string m_pendingQuery; // the OsmAnd request under way
    LineCounter m_lines;
    int m_retryAfter = 0; // steps between retries of a failed upload; 0 none failed
    int m_stepsSinceFailure = 0;
};

// Percent-encodes a query value (RFC 3986: everything but letters, digits and "-._~").
std::string percentEncode(std::string_view value);

} // namespace ortavis::tracking
