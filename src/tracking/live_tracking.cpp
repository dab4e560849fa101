/*
 * Runs the live-tracking step and routes its transfers. workTick limits steps to the configured
 * interval and calls GPS_Tracking. In the offline Ortavis mode, GPS_Tracking appends each position
 * to a local trail and uploads a copy of the trail when enough lines have built up; otherwise it
 * sends each position as a GET request. Only one transfer runs at a time, and m_phase records
 * which kind was started, so onDone can send an upload on to its registration and an OsmAnd result
 * on to the resend queue. m_retryAfter and m_stepsSinceFailure carry the retry backoff between
 * appendPoint, uploadDue, uploadFailed and the answer handlers.
 */
#include "tracking/live_tracking.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "base/app_state.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "base/text.h"
#include "core/language.h"
#include "core/notices.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/window_services.h"
#include "gps/gps_state.h"
#include "tracking/tracking_answer.h"

namespace ortavis::tracking {

namespace {

using core::settings;

using check::kAutoUpload;
using check::kOnlyWhenOnline;
using check::kTrackingOffline;
using werte::kLinesPerUpload;
using werte::kTrackingInterval;
using werte::kTrackingPassword;
using werte::kTrackingUser;
// Message numbers that notice looks up through language().messages.
constexpr int kSending = 47, kDone = 48, kFailed = 49; // Messages
// Target values set on requests; a failed transfer's result.target goes into the debug log line.
constexpr int kTargetRequest = 2, kTargetUpload = 4;

// A missing file and an empty one both count as having nothing to upload.
bool fileHasBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// to_chars ignores the locale, so the separator is always '.'. For example, number(3.14159, 1)
// gives "3.1", while a value too long for 64 characters in fixed notation, such as 1e100, gives
// "0".
std::string number(double v, int decimals) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buf, end) : "0";
}

// Local wall-clock time in 24-hour form, used for the "done" notices.
std::string timeText(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&tt, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
    return buf;
}

// Creates the folder part before the last '/' and leaves an existing folder alone; a path without
// '/' creates nothing.
void ensureFolder(const std::string& file) {
    const auto slash = file.rfind('/');
    if (slash != std::string::npos)
        core::makePrivateFolder(file.substr(0, slash), core::ExistingFolder::Leave);
}

} // namespace

// Each byte outside the unreserved set becomes %XX with uppercase hex digits, so a space gives
// "%20" and the UTF-8 bytes C3 A4 of "ä" give "%C3%A4".
std::string percentEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Every path is resolved through core::appPath.
std::string LiveTracking::trackFilePath() {
    return core::appPath("\\Log\\Tracking.csv");
}
std::string LiveTracking::oldFilePath() {
    return core::appPath("\\Log\\Tracking.old");
}
std::string LiveTracking::answerFilePath() {
    return core::appPath("\\Data\\Answer2.tmp");
}
std::string LiveTracking::queueFilePath() {
    return core::appPath("\\Log\\Tracking.queue");
}
std::string LiveTracking::markerFilePath() {
    return core::appPath("\\Log\\Tracking.sent");
}
// The copy is named after the user; onDone rebuilds this path from the current user setting to
// delete it.
std::string LiveTracking::uploadCopyPath(const std::string& user) {
    return core::appPath("\\Log\\" + user + ".trk");
}

LiveTracking::LiveTracking(TrackingSetup setup, std::string password,
                           std::unique_ptr<platform::Transfer> transfer, OnlineCheck online)
    : m_setup(std::move(setup)), m_password(std::move(password)), m_transfer(std::move(transfer)),
      m_online(std::move(online)) {
    // An accepted upload whose lines were being removed when the program was stopped.
    finishInterruptedDrop(trackFilePath(), markerFilePath());
}

LiveTracking::~LiveTracking() = default;

// Without a transfer component this is never busy, and every start fails.
bool LiveTracking::busy() const {
    return m_transfer && m_transfer->busy();
}

// The OsmAnd protocol has no upload: its positions go out one by one in either mode.
bool LiveTracking::uploadsTrail() const {
    // Only this combination keeps a trail and uploads it; every other setup sends each position on
    // its own.
    return settings().checkOn(kTrackingOffline) && m_setup.format == ServerFormat::Ortavis;
}

// An empty constructor password falls back to the setting, which is read and converted to UTF-8 on
// each call.
std::string LiveTracking::password() const {
    return m_password.empty() ? core::cp1252ToUtf8(settings().wert(kTrackingPassword)) : m_password;
}

void LiveTracking::notice(int message, const std::string& suffix, int kind) {
    core::Hinweis(core::language().messages(message) + suffix, kind, true);
}

// Server texts and error texts may repeat what was sent; passwords never reach a notice or log.
std::string LiveTracking::withoutSecrets(std::string text) const {
    // Each non-empty secret is masked in three encodings (UTF-8, percent-encoded and cp1252),
    // because the server or the transfer layer may echo any of them.
    for (const std::string& secret : {password(), m_setup.uploadPassword}) {
        if (secret.empty()) continue;
        for (const std::string& form : {secret, percentEncode(secret), core::utf8ToCp1252(secret)})
            for (auto at = text.find(form); at != std::string::npos; at = text.find(form, at))
                text.replace(at, form.size(), "***");
    }
    return text;
}

// Does nothing when tracking is already active. With no tracking user set, it turns on offline
// mode, so positions go into the local trail.
void LiveTracking::switchOn() {
    core::AppState& a = core::app();
    if (a.trackingActive) return;
    if (settings().wert(kTrackingUser).empty() && !settings().checkOn(kTrackingOffline))
        settings().setCheck(kTrackingOffline, true);
    notice(kSending, "", 2);
    a.trackingActive = true;
}

// The last step's tick is stored as the runtime value of the interval setting. For example, with
// an interval of 30 and a mark of 100000, a tick of 130000 gives 30000 ≤ 30000, so the step is
// skipped; 130001 runs it.
void LiveTracking::workTick() {
    auto& s = settings();
    const double interval = s.wertNumber(kTrackingInterval, 0);
    if (interval <= 0 || !core::app().trackingActive || gps::gpsState().FixQuality <= 0) return;
    const std::int64_t tick = core::clock().tickMs();
    // An empty mark means no step yet: the first one runs at once.
    if (auto last = core::parseDecimal(s.wertRuntime(kTrackingInterval))) {
        if (static_cast<double>(tick) - *last <= interval * 1000) return;
    }
    s.setWertRuntime(kTrackingInterval, std::to_string(tick));
    GPS_Tracking(false, false);
}

// Altitude is rounded to whole metres, and NaN or infinity becomes 0. The counter is told about
// the line only after a durable append.
bool LiveTracking::appendPoint() {
    const gps::GpsState& g = gps::gpsState();
    const std::string path = trackFilePath();
    ensureFolder(path);
    const std::string line =
        trackLine(core::clock().now(), g.Latitude, g.Longitude, g.Speed,
                  static_cast<int>(std::lround(std::isfinite(g.Altitude) ? g.Altitude : 0)));
    if (!core::appendRecordDurable(path, line)) {
        notice(kFailed, " (File)", 3);
        m_lines.forget();
        return false;
    }
    m_lines.appended(path);
    // During a backoff, each stored point counts as one step towards the next retry.
    if (m_retryAfter > 0) ++m_stepsSinceFailure;
    return true;
}

// Every Werte 260 lines; after a failed upload sooner: 1, 2, 4 ... steps later, at most
// Werte 260 (the next multiple could be hours away).
bool LiveTracking::uploadDue(std::size_t lines) {
    // The line count is floored, and a value below 1 turns auto-upload off. With 10, a trail of 20
    // lines is due and one of 23 is not, unless a backoff has reached its step count.
    const double every = std::floor(settings().wertNumber(kLinesPerUpload, 0));
    if (every < 1 || lines == 0) return false;
    if (m_retryAfter > 0 && m_stepsSinceFailure >= m_retryAfter) return true;
    return std::fmod(static_cast<double>(lines), every) == 0;
}

void LiveTracking::uploadFailed() {
    // An unset or out-of-range count is clamped to between 1 and 1e6.
    const int every = static_cast<int>(
        std::clamp(std::floor(settings().wertNumber(kLinesPerUpload, 1)), 1.0, 1e6));
    // The gap doubles from 1 and is capped at the line count: with 5 the gaps are 1, 2, 4, 5, 5.
    m_retryAfter = m_retryAfter == 0 ? 1 : std::min(m_retryAfter * 2, every);
    m_stepsSinceFailure = 0;
}

void LiveTracking::GPS_Tracking(bool forceUpload, bool forceDownload) {
    auto& s = settings();
    const gps::GpsState& g = gps::gpsState();
    const bool uploads = uploadsTrail();
    const std::string path = trackFilePath();
    std::size_t lines = 0;
    bool due = false;

    // 1, 2. The position: into the trail, or as a request.
    if (g.FixQuality > 0 && g.Latitude != 0 && g.Longitude != 0 && std::isfinite(g.Latitude) &&
        std::isfinite(g.Longitude)) {
        // A position counts only with a fix and finite, non-zero coordinates.
        if (s.checkOn(kTrackingOffline)) appendPoint();
        if (uploads) {
            if (const std::size_t n = m_lines.lines(path); n > 0) {
                // Without auto-upload, lines is just non-zero and due stays false, so only a
                // forced step uploads.
                lines = s.checkOn(kAutoUpload) ? n : 1;
                due = s.checkOn(kAutoUpload) && uploadDue(n);
            }
        } else {
            // Without a trail, every valid position is sent.
            due = true;
        }
    } else if (!uploads || !fileHasBytes(path)) {
        // There is nothing to send, so clearing forceUpload makes step 3 return.
        notice(kFailed, " (No Fix)", 3);
        forceUpload = false;
    } else {
        // There is no fix, but a trail is on disk, so a forced step can still upload it.
        lines = 1;
    }

    // 3. Anything to do?
    if (!forceUpload && !(core::app().trackingActive && due)) return;

    // 4. No Internet connection: the trail keeps growing, an OsmAnd position waits.
    if (s.checkOn(kOnlyWhenOnline) && !forceUpload && !forceDownload && m_online && !m_online()) {
        if (uploads) {
            // Checked at every step: the upload follows as soon as the connection is back.
            m_retryAfter = 1;
            m_stepsSinceFailure = 0;
        } else if (m_setup.format == ServerFormat::OsmAnd)
            queuePosition(osmAndQuery());
        return;
    }

    // 5. Who, and where to.
    const std::string& user = s.wert(kTrackingUser);
    if (!usableUserName(user)) {
        notice(kFailed, " (No User)", 3);
        return;
    }
    const bool upload = uploads && lines > 0;
    // A server is always needed, and an upload folder only when the trail is uploaded.
    if (m_setup.server.empty() || (upload && m_setup.upload.empty())) {
        notice(kFailed, " (No Server)", 3);
        return;
    }
    // One transfer at a time: a step while one runs starts nothing (it would lose the other's
    // completion).
    if (busy()) {
        // An OsmAnd position goes into the queue instead of being lost.
        if (!uploads && m_setup.format == ServerFormat::OsmAnd) queuePosition(osmAndQuery());
        core::debugNote(" / Tracking: transfer under way, step skipped");
        return;
    }

    // 6. Upload of the trail, then (in the completion) its registration.
    if (upload) {
        // The trail is shortened only after the registration that onDone starts has been accepted.
        startUpload(user);
        return;
    }
    // 7 - 9. The position request.
    if (m_setup.format == ServerFormat::OsmAnd) {
        // The exact query is kept, timestamp included, so a failed answer can queue what was
        // actually sent.
        m_pendingQuery = osmAndQuery();
        reportStart(startRequest(Phase::Position, m_setup.server + "/" + m_pendingQuery));
    } else {
        reportStart(startRequest(Phase::Position, m_setup.server + positionQuery()));
    }
}

void LiveTracking::startUpload(const std::string& user) {
    std::string copy;
    const std::string copyPath = uploadCopyPath(user);
    // The copy is made again for every upload: it need not wait for the disk.
    if (!core::readWholeFile(trackFilePath(), copy) || !core::writeFileQuick(copyPath, copy)) {
        // Without its copy the upload would send a stale trail that the server then accepts.
        ::unlink(copyPath.c_str());
        notice(kFailed, " (Ext)", 3);
        uploadFailed();
        return;
    }
    // These bytes are what dropAcceptedPrefix later removes, so lines appended during the transfer
    // stay in the trail.
    m_acceptedCopy = std::move(copy);
    notice(kSending, "", 2);
    std::string folder = m_setup.upload;
    // back() relies on GPS_Tracking having refused an empty upload folder.
    if (folder.back() != '/') folder += '/';
    platform::TransferRequest rq =
        newRequest(platform::TransferRequest::Kind::Upload, kTargetUpload);
    // For example, the user "Max Müller" gives "Max%20M%C3%BCller.trk".
    rq.url = folder + percentEncode(core::cp1252ToUtf8(user) + ".trk");
    rq.sourceFile = copyPath;
    rq.user = m_setup.uploadUser;
    rq.password = m_setup.uploadPassword;
    rq.requireTls = m_setup.uploadTls;
    const bool started =
        m_transfer &&
        m_transfer->start(rq, [this](const platform::TransferResult& r) { onDone(r); });
    if (started) {
        m_phase = Phase::Upload;
    } else {
        ::unlink(copyPath.c_str());
        uploadFailed();
        reportStart(false);
    }
}

// Fields shared by uploads and GET requests: CA file and both timeouts.
platform::TransferRequest LiveTracking::newRequest(platform::TransferRequest::Kind kind,
                                                   int target) const {
    platform::TransferRequest rq;
    rq.kind = kind;
    rq.target = target;
    rq.caFile = m_setup.caFile;
    rq.connectTimeoutMs = m_setup.connectTimeoutMs;
    rq.transferTimeoutMs = m_setup.transferTimeoutMs;
    return rq;
}

// m_phase is set only when the start succeeds, so a failed start leaves it unchanged.
bool LiveTracking::startRequest(Phase phase, const std::string& url) {
    platform::TransferRequest rq = newRequest(platform::TransferRequest::Kind::Get, kTargetRequest);
    rq.url = url;
    rq.answerFile = answerFilePath();
    ensureFolder(rq.answerFile);
    if (!m_transfer ||
        !m_transfer->start(rq, [this](const platform::TransferResult& r) { onDone(r); }))
        return false;
    m_phase = phase;
    return true;
}

// The failure suffix follows the online check: " (DLL)" when it reports online, otherwise, or with
// no check, " (no connect)".
void LiveTracking::reportStart(bool started) {
    if (started)
        notice(kSending, "", 2);
    else
        notice(kFailed, m_online && m_online() ? " (DLL)" : " (no connect)", 3);
}

std::string LiveTracking::positionQuery() const {
    const gps::GpsState& g = gps::gpsState();
    // Altitude is rounded the same way as in appendPoint.
    const int altitude = static_cast<int>(std::lround(std::isfinite(g.Altitude) ? g.Altitude : 0));
    return "/tracking/tracking.php?UserID=" +
           percentEncode(core::cp1252ToUtf8(settings().wert(kTrackingUser))) +
           "&PWD=" + percentEncode(password()) + "&Lat=" + percentEncode(positionText(g.Latitude)) +
           "&Lon=" + percentEncode(positionText(g.Longitude)) +
           "&Speed=" + std::to_string(g.Speed) + "&Height=" + std::to_string(altitude);
}

std::string LiveTracking::registrationUrl() const {
    return m_setup.server + "/tracking/trackupload.php?UserID=" +
           percentEncode(core::cp1252ToUtf8(settings().wert(kTrackingUser))) +
           "&PWD=" + percentEncode(password());
}

// The OsmAnd protocol (Traccar's port 5055): speed in knots, time in Unix seconds.
std::string LiveTracking::osmAndQuery() const {
    // With the miles check set, KmhSpeed is taken as miles per hour: 60 gives 60·1.609344/1.852 ≈
    // 52.1 knots, and without the check 60/1.852 ≈ 32.4. Latitude and longitude are inserted
    // without percent-encoding.
    const gps::GpsState& g = gps::gpsState();
    const double knots =
        settings().checkOn(check::kMiles) ? g.KmhSpeed * 1.609344 / 1.852 : g.KmhSpeed / 1.852;
    const auto unix =
        std::chrono::duration_cast<std::chrono::seconds>(core::clock().now().time_since_epoch())
            .count();
    return "?id=" + percentEncode(core::cp1252ToUtf8(settings().wert(kTrackingUser))) +
           "&lat=" + positionText(g.Latitude) + "&lon=" + positionText(g.Longitude) +
           "&timestamp=" + std::to_string(unix) + "&speed=" + number(knots, 1) +
           "&bearing=" + number(g.Course, 1) + "&altitude=" + number(g.Altitude, 1) +
           "&hdop=" + number(g.Hdop, 1);
}

void LiveTracking::onDone(const platform::TransferResult& result) {
    // The phase is read and reset first, so a request started from this completion sets its own
    // phase.
    const Phase phase = m_phase;
    m_phase = Phase::Idle;
    const std::string copyPath = uploadCopyPath(settings().wert(kTrackingUser));
    if (result.result != 1) {
        notice(kFailed, " (Ext)", 3);
        if (core::app().debugMode)
            core::WriteDebug("", "EXTERN Internetmodul: " + std::to_string(result.target) + " / " +
                                     withoutSecrets(result.errorText));
        // A failed Resend is not dropped: its line stays at the head of the queue until the next
        // success.
        if (phase == Phase::Upload || phase == Phase::Registration) uploadFailed();
        if (phase == Phase::Upload) ::unlink(copyPath.c_str());
        if (phase == Phase::Position && m_setup.format == ServerFormat::OsmAnd)
            queuePosition(m_pendingQuery);
        return;
    }
    // A stored upload leads to the registration request; the trail stays untouched until that is
    // accepted.
    if (phase == Phase::Upload) {
        ::unlink(copyPath.c_str());
        if (!startRequest(Phase::Registration, registrationUrl())) {
            uploadFailed();
            reportStart(false);
        }
        return;
    }
    if (m_setup.format == ServerFormat::OsmAnd)
        onOsmAndAnswer(phase, result.httpStatus);
    else
        onAnswer(phase, result.httpStatus);
}

// The answer file is read and then deleted, so the next request never sees an old answer.
void LiveTracking::onAnswer(Phase phase, long httpStatus) {
    std::string body;
    core::readWholeFile(answerFilePath(), body);
    ::unlink(answerFilePath().c_str());
    const AnswerVerdict v = evaluateAnswer(httpStatus, body);
    if (v.empty && httpStatus >= 200 && httpStatus <= 299) {
        notice(kFailed, " (No Responce)", 3);
        keepOldCopy();
        if (phase == Phase::Registration) uploadFailed();
        return;
    }
    if (!v.accepted) {
        std::string said = v.firstLine;
        if (httpStatus < 200 || httpStatus > 299)
            said = "HTTP " + std::to_string(httpStatus) + (said.empty() ? "" : " " + said);
        notice(kFailed, " - " + withoutSecrets(said), 3);
        keepOldCopy();
        // A refused Position answer keeps Tracking.old but does not start a backoff.
        if (phase == Phase::Registration) uploadFailed();
        return;
    }
    std::string text = " - " + timeText(core::clock().now());
    if (!v.info.empty()) text += "\r\n" + withoutSecrets(v.info);
    notice(kDone, text, 2);
    // Only a registration ends the trail, and only the lines that went with its upload.
    if (phase == Phase::Registration) {
        if (!dropAcceptedPrefix(trackFilePath(), markerFilePath(), m_acceptedCopy))
            core::debugNote(" / Tracking: uploaded lines stay in the trail");
        m_acceptedCopy.clear();
        m_lines.forget();
        m_retryAfter = 0;
        m_stepsSinceFailure = 0;
    }
}

// Only the HTTP status counts; the body is ignored.
void LiveTracking::onOsmAndAnswer(Phase phase, long httpStatus) {
    ::unlink(answerFilePath().c_str());
    if (httpStatus < 200 || httpStatus > 299) {
        notice(kFailed, " - HTTP " + std::to_string(httpStatus), 3);
        if (phase == Phase::Position) queuePosition(m_pendingQuery);
        return;
    }
    // Each success sends the next queued line, so the queue drains one request per answer; a
    // failed Resend ends the chain.
    if (phase == Phase::Resend)
        dropFirstLine(queueFilePath());
    else
        notice(kDone, " - " + timeText(core::clock().now()), 2);
    resendQueued();
}

// After a success the waiting requests follow, oldest first, one at a time.
void LiveTracking::resendQueued() {
    std::string bytes;
    if (!core::readWholeFile(queueFilePath(), bytes) || bytes.empty()) return;
    // The first line ends at CR or LF. An empty first line is dropped without sending, and the
    // chain waits for the next success.
    std::string query = bytes.substr(0, bytes.find_first_of("\r\n"));
    if (query.empty()) {
        dropFirstLine(queueFilePath());
        return;
    }
    m_pendingQuery = query;
    // If the start fails, the line stays queued for a later success.
    startRequest(Phase::Resend, m_setup.server + "/" + query);
}

void LiveTracking::queuePosition(const std::string& query) {
    ensureFolder(queueFilePath());
    // Each query is written as one CR LF line, the format resendQueued reads.
    if (!core::appendRecordDurable(queueFilePath(), query + "\r\n"))
        core::debugNote(" / Tracking: position not queued");
}

void LiveTracking::keepOldCopy() {
    std::string bytes;
    // If the trail cannot be read, Tracking.old is left as it was.
    if (core::readWholeFile(trackFilePath(), bytes) && !core::writeFileAtomic(oldFilePath(), bytes))
        core::debugNote(" / Tracking: Tracking.old not written");
}

// Checks every 20 ms and returns at the deadline even while a transfer still runs.
void LiveTracking::waitWhileBusy(std::int64_t deadlineTick) {
    while (busy() && core::clock().tickMs() < deadlineTick) core::window().Pause(20);
}

// Only the offline Ortavis mode with auto-upload has a trail to hand over at exit.
void LiveTracking::finalStep() {
    auto& s = settings();
    if (!s.checkOn(kTrackingOffline) || !s.checkOn(kAutoUpload) ||
        m_setup.format != ServerFormat::Ortavis)
        return;
    const std::int64_t deadline = core::clock().tickMs() + m_setup.exitBudgetMs;
    // A running transfer is waited for first, because a step while busy would start nothing.
    waitWhileBusy(deadline);
    if (!busy()) {
        // forceUpload sends the trail even without a fix or an online connection, and one deadline
        // bounds both waits.
        GPS_Tracking(true, true);
        waitWhileBusy(deadline);
    }
    if (busy()) {
        // No network, no answer: the trail stays for the next run.
        m_transfer->cancel();
        core::debugNote(" / Tracking: final upload cut off");
    }
}

} // namespace ortavis::tracking
