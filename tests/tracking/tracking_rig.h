#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>

#include "base/app_state.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/window_services.h"
#include "gps/gps_state.h"
#include "gps/gps_test_state.h"
#include "platform/transfer.h"
#include "support/process_records.h"
#include "support/temp_dir.h"
#include "tracking/live_tracking.h"

namespace ortavis::test {

inline std::size_t countLinesOf(const std::string& text) {
    return tracking::countLines(text);
}

// The download component as a script: it keeps what it was asked to do, and the test decides
// when and how each transfer ends.
class ScriptedTransfer final : public platform::Transfer {
public:
    bool start(const platform::TransferRequest& request, Done done) override {
        if (m_done) return false;
        requests.push_back(request);
        m_done = std::move(done);
        return true;
    }
    bool busy() const override { return static_cast<bool>(m_done); }
    void cancel() override { ++cancels; }

    // Ends the transfer under way: success with an HTTP status and answer, or failure.
    void answer(const std::string& body, long status = 200) {
        const platform::TransferRequest& rq = requests.back();
        if (rq.kind == platform::TransferRequest::Kind::Get)
            core::writeFileAtomic(rq.answerFile, body);
        finish({1, rq.target, status, ""});
    }
    void fail(const std::string& why = "Couldn't connect to server") {
        finish({2, requests.back().target, 0, why});
    }
    void finish(const platform::TransferResult& r) {
        Done done = std::move(m_done);
        m_done = nullptr;
        done(r);
    }

    std::vector<platform::TransferRequest> requests;
    int cancels = 0;

private:
    Done m_done;
};

// The main window as the tracking step sees it: a pause lets the manual clock pass and the
// queued events (the transfers' completions) run; a test may act during it.
class PausingWindow : public core::WindowServices {
public:
    void Pause(int ms) override {
        core::clock().sleepMs(ms);
        QCoreApplication::processEvents();
        if (duringPause) duringPause();
    }
    void processEvents() override { QCoreApplication::processEvents(); }
    std::function<void()> duringPause;
};

// AppDir in a temporary folder, a manual clock, the tracking settings of a user "demo" with a
// fix over Liechtenstein, notices numbered "M47", "M48", "M49".
class TrackingRig {
public:
    TrackingRig() {
        core::app().appDir = dir.path();
        core::app().debugMode = false;
        core::app().trackingActive = false;
        core::setClock(&clock);
        core::setWindowServices(&window);
        auto& s = core::settings();
        s.setWert(256, "demo");
        s.setWert(258, "300");
        s.setWertRuntime(258, "");
        s.setWert(260, "30");
        s.setCheck(39, false); // no pause after every notice
        s.setCheck(145, false);
        s.setCheck(155, false);
        s.setCheck(156, false);
        s.setCheck(204, false);
        for (int m : {47, 48, 49})
            core::language().setCell(core::LanguageTable::Messages, m, "M" + std::to_string(m));
        core::app().infoText.clear();
        auto& g = gps::gpsState();
        g = gps::GpsState{};
        g.FixQuality = 1;
        g.Latitude = 47.1412;
        g.Longitude = 9.5213;
        g.Speed = 50;
        g.KmhSpeed = 50;
        g.Altitude = 455.4;
        g.Course = 270;
        g.Hdop = 0.9;
    }
    ~TrackingRig() {
        tracking.reset();
        core::setWindowServices(nullptr);
    }

    // Creates the tracking with the given [Tracking] section (server defaults to a local one).
    tracking::LiveTracking& make(tracking::TrackingSetup setup = defaultSetup(),
                                 std::string password = "p&ss w\xC3\xB6rt#1") {
        auto t = std::make_unique<ScriptedTransfer>();
        transfer = t.get();
        tracking = std::make_unique<tracking::LiveTracking>(
            std::move(setup), std::move(password), std::move(t), [this] { return online; });
        return *tracking;
    }
    // The same with the real download component (libcurl on its worker thread).
    tracking::LiveTracking& makeReal(tracking::TrackingSetup setup,
                                     std::string password = "p&ss w\xC3\xB6rt#1") {
        transfer = nullptr;
        tracking = std::make_unique<tracking::LiveTracking>(std::move(setup), std::move(password),
                                                            platform::makeCurlTransfer(),
                                                            [this] { return online; });
        return *tracking;
    }
    // Lets the event loop run until no transfer is under way (a real server answers within
    // moments; the limit only keeps a broken test from hanging).
    bool waitIdle() {
        for (int i = 0; i < 20000 && tracking->busy(); ++i) {
            QCoreApplication::processEvents();
            if (tracking->busy()) ::usleep(1000);
        }
        return !tracking->busy();
    }
    // One tracking step with the real download component while tracking is on; true when its
    // transfers have ended.
    bool uploadNow(const tracking::TrackingSetup& setup) {
        makeReal(setup);
        core::app().trackingActive = true;
        tracking->GPS_Tracking(true, false);
        return waitIdle();
    }
    static tracking::TrackingSetup defaultSetup() {
        tracking::TrackingSetup s;
        s.server = "https://tracking.invalid";
        s.upload = "ftp://upload.invalid/tracking/";
        s.uploadUser = "ftpuser";
        s.uploadPassword = "ftp secret&1";
        return s;
    }

    void offline(bool autoUpload = true) {
        core::settings().setCheck(155, true);
        core::settings().setCheck(156, autoUpload);
    }
    std::string trail() const { return read("Log/Tracking.csv"); }
    bool exists(const std::string& name) const {
        return ::access(dir.file(name).c_str(), F_OK) == 0;
    }
    std::string read(const std::string& name) const {
        return exists(name) ? dir.read(name) : std::string();
    }
    // The newest notice.
    std::string lastNotice() const {
        const std::string& t = core::app().infoText;
        return t.substr(0, t.find("\n--------------\n"));
    }
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        const std::string sep = "\n--------------\n";
        std::string t = core::app().infoText;
        for (std::size_t at; (at = t.find(sep)) != std::string::npos; t.erase(0, at + sep.size()))
            out.insert(out.begin(), t.substr(0, at));
        return out;
    }

    ProcessRecords saved; // first, so that it puts everything back last
    TempDir dir;
    core::ManualClock clock;
    PausingWindow window;
    bool online = true;
    ScriptedTransfer* transfer = nullptr;
    std::unique_ptr<tracking::LiveTracking> tracking;
};

} // namespace ortavis::test
