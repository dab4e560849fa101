// Live tracking and trip statistics, measured (nothing asserted):
//  1. an hour of the demo drive evaluated with offline tracking (a step every second) and the
//     statistics, against the same hour with both off: the extra CPU seconds and resident memory
//     (aims: 0.5 s, 2 MiB);
//  2. the upload of a 10,000-line trail by FTP and its registration by HTTP, to the tests'
//     servers on 127.0.0.1: wall time and the longest stall of the event loop meanwhile
//     (aims: 1 s, 20 ms);
//  3. the statistics window from its creation to its first paint, over one and over ten years
//     of day files (aims: 100 ms, 300 ms).
//   bench_tracking
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/settings.h"
#include "gps/after_sentence.h"
#include "gps/dashboard_labels.h"
#include "gps/gps_state.h"
#include "gps/nmea_parser.h"
#include "ortavis_paths.h"
#include "platform/transfer.h"
#include "support/temp_dir.h"
#include "support/test_servers.h"
#include "tracking/day_files.h"
#include "tracking/live_tracking.h"
#include "tracking/trip_statistics.h"
#include "tracking/ui/statistik.h"

using namespace ortavis;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// User and system CPU seconds so far (the system part holds the disk syncs of every line).
struct Cpu {
    double user, system;
};
// Covers the whole process. Microseconds become a fraction, so 2 s and 500000 µs read as 2.5.
Cpu cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec) / 1e6,
            static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) / 1e6};
}

// atol skips the spaces after "VmRSS:" and stops at " kB", so the value is in KiB. It is 0 when
// the line is not found.
long rssKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Drops a trailing CR so CRLF files read the same. Only lines with a '*' are kept, cut just before
// it, and lines without one are left out.
std::vector<std::string> demoDrive() {
    std::ifstream in(std::string(ORTAVIS_SOURCE_DATA_DIR) + "/Demo/demo-drive.nmea");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        const auto star = l.find('*');
        if (star != std::string::npos) lines.push_back(l.substr(0, star));
    }
    return lines;
}

// One hour of the drive in a child process, so that both runs start from the same memory.
// Prints "cpu rssGrowthKb" to the pipe.
void hourOfDriving(bool tracking, int out) {
    // Files written during the hour land in the temporary folder, which goes away with dir.
    test::TempDir dir;
    core::app().appDir = dir.path();
    // The clock moves only by the 1000 ms added for each GGA sentence, so an hour means 3600 GGA
    // sentences, whatever the wall time.
    core::ManualClock clock;
    core::setClock(&clock);
    auto& s = core::settings();
    s.setWert(256, "bench");
    s.setWert(258, "1");
    s.setCheck(155, true);
    s.setCheck(156, false);
    s.setCheck(39, false);
    core::app().trackingActive = tracking;
    std::unique_ptr<tracking::LiveTracking> live;
    std::unique_ptr<tracking::TripStatistics> stats;
    if (tracking) {
        live = std::make_unique<tracking::LiveTracking>(tracking::TrackingSetup{}, "", nullptr,
                                                        nullptr);
        stats = std::make_unique<tracking::TripStatistics>();
        stats->start();
        // The lambda holds stats by reference. The feed is cleared again before stats is destroyed
        // at the end of this function.
        gps::setPositionFeed([&](double leg, double speed, double altitude) {
            stats->StatErfassen(leg, speed, altitude);
        });
    }
    const std::vector<std::string> drive = demoDrive();
    const long rssBefore = rssKb();
    const Cpu cpuBefore = cpuSeconds();
    int seconds = 0;
    // The index wraps around, so the drive repeats until 3600 GGA sentences have been counted.
    for (std::size_t i = 0; seconds < 3600; i = (i + 1) % drive.size()) {
        gps::clearSentenceMarks(gps::gpsState());
        gps::evaluateSentence(gps::gpsState(), drive[i]);
        // Only GGA sentences move the clock and trigger a tracking step. Other sentences cost just
        // their evaluation.
        if (gps::sentenceType(drive[i]) != "GGA") continue;
        ++seconds;
        clock.advanceMs(1000);
        if (live) live->workTick();
    }
    const Cpu cpuAfter = cpuSeconds();
    // Growth is measured across the loop only, so the setup above is not counted.
    const long rss = rssKb() - rssBefore;
    gps::setPositionFeed(nullptr);
    char buf[96];
    // Writes three numbers, user seconds, system seconds and RSS growth in KiB, in the order
    // measureHour parses them.
    const int n = std::snprintf(buf, sizeof buf, "%.3f %.3f %ld", cpuAfter.user - cpuBefore.user,
                                cpuAfter.system - cpuBefore.system, rss);
    // _exit keeps a failing child from running the parent's cleanup.
    if (write(out, buf, static_cast<std::size_t>(n)) < 0) _exit(1);
}

void measureHour(int argc, char** argv) {
    double user[2] = {0, 0}, system[2] = {0, 0};
    long rss[2] = {0, 0};
    // The first child runs with tracking off, the second with it on. Each child is forked from the
    // same parent state, so both start from the same memory.
    for (int on = 0; on < 2; ++on) {
        int p[2];
        if (pipe(p) != 0) return;
        const pid_t child = fork();
        if (child == 0) {
            close(p[0]);
            // The QApplication exists only in the child. The parent creates its own in main after
            // both hours, so neither fork copies a running application.
            QApplication app(argc, argv);
            hourOfDriving(on == 1, p[1]);
            _exit(0);
        }
        close(p[1]);
        char buf[96] = {};
        // A single read into a zeroed buffer keeps the text terminated. On a failed read sscanf
        // matches nothing, and that run's figures stay 0.
        if (read(p[0], buf, sizeof buf - 1) < 0) buf[0] = 0;
        close(p[0]);
        waitpid(child, nullptr, 0);
        std::sscanf(buf, "%lf %lf %ld", &user[on], &system[on], &rss[on]);
    }
    for (int on = 0; on < 2; ++on)
        std::printf("hour of driving%-40s %.3f s CPU (user %.3f, system %.3f), RSS +%ld KiB\n",
                    on ? ", offline tracking every second, statistics:" : ", evaluation only:",
                    user[on] + system[on], user[on], system[on], rss[on]);
    // The extra cost is the tracking run minus the evaluation-only run, for CPU and for RSS.
    std::printf("extra for tracking and statistics: %.3f s CPU (user %.3f, system %.3f: the disk "
                "sync of each line), %+ld KiB (aims 0.5 s, 2048 KiB)\n",
                user[1] + system[1] - user[0] - system[0], user[1] - user[0], system[1] - system[0],
                rss[1] - rss[0]);
}

void measureUpload() {
    // The password holds characters that need escaping in a URL (&, space, #) as well as non-ASCII
    // bytes.
    test::LocalFtpServer ftp("bench", "p&ss w\xC3\xB6rt#1");
    test::LocalHttpServer http(false);
    if (!ftp.running() || !http.running()) {
        std::printf("upload: the test servers did not start (python3-pyftpdlib?)\n");
        return;
    }
    test::TempDir dir;
    core::app().appDir = dir.path();
    // No manual clock is installed here, because wall time is measured.
    core::setClock(nullptr);
    auto& s = core::settings();
    s.setWert(256, "bench");
    s.setWert(260, "100000");
    s.setCheck(155, true);
    s.setCheck(156, true);
    s.setCheck(39, false);
    std::string trail;
    // 10,000 CRLF lines whose fifth field cycles from 0 to 199.
    for (int i = 0; i < 10000; ++i)
        trail += "\"2026-12-11\";\"18:00:01\";\"9.5213\";\"47.1412\";\"" + std::to_string(i % 200) +
                 "\";\"455\"\r\n";
    dir.write("Log/Tracking.csv", trail);
    tracking::TrackingSetup setup;
    setup.server = http.baseUrl();
    setup.upload = ftp.uploadUrl();
    setup.uploadUser = "bench";
    setup.uploadPassword = "p&ss w\xC3\xB6rt#1";
    setup.uploadTls = false;
    tracking::LiveTracking live(setup, "", platform::makeCurlTransfer(), nullptr);
    gps::gpsState().FixQuality = 0;
    core::app().trackingActive = true;

    // The event loop's longest pause between two turns while the transfer runs.
    Steady::time_point last = Steady::now();
    double longestMs = 0;
    // A timer asking to fire every millisecond. The longest gap between two firings shows the
    // longest stall of the event loop.
    QTimer beat;
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const auto now = Steady::now();
        longestMs =
            std::max(longestMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    beat.start();
    const auto start = Steady::now();
    // Reset just before the transfer starts, so the setup above is not counted as a stall.
    last = start;
    live.GPS_Tracking(true, false);
    while (live.busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double wallMs = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
    std::printf("10,000-line upload (FTP) and registration (HTTP): %.0f ms wall, longest event "
                "loop stall %.1f ms, trail %s (aims 1000 ms, 20 ms)\n",
                wallMs, longestMs, fs::exists(dir.file("Log/Tracking.csv")) ? "kept" : "done");
}

void measureWindow(int years) {
    test::TempDir dir;
    core::app().appDir = dir.path();
    core::setClock(nullptr);
    fs::create_directories(dir.file("Log/Statistic"));
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    const std::chrono::year_month_day ymd(today);
    int y = static_cast<int>(ymd.year()), m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    // 12 files for each year, one per month, counted back from the current month. After January
    // the month rolls over to December of the year before, so March 2025 gives March, February,
    // January 2025, then December 2024.
    for (int k = 0; k < 12 * years; ++k) {
        std::string lines;
        for (int d = 1; d <= 28; ++d) {
            tracking::DayRecord r;
            r.date = tracking::dayNumber(y, m, d);
            r.runSeconds = 3600 + d * 60;
            r.standSeconds = 600;
            r.distance = 40 + d;
            r.altitude = 450;
            r.steps = 3000;
            lines += tracking::dayLine(r);
        }
        std::ofstream(dir.file("Log/Statistic/" + tracking::dayFileName(y, m))) << lines;
        if (--m == 0) m = 12, --y;
    }
    // The statistics are started before the timer runs, so only the window's creation, showing and
    // first paint are timed.
    tracking::TripStatistics stats;
    stats.start();
    QElapsedTimer t;
    t.start();
    bool painted = false;
    tracking::Statistik w(stats);
    struct Watch : QObject {
        bool* painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) *painted = true;
            return false;
        }
    } watch;
    watch.painted = &painted;
    // Watches the picture widget only, so the time runs to the picture's first paint.
    w.picture()->installEventFilter(&watch);
    w.show();
    while (!painted && t.elapsed() < 10000) QCoreApplication::processEvents();
    std::printf("statistics window to first paint, %2d year%s of day files: %lld ms (aim %d ms)\n",
                years, years == 1 ? " " : "s", static_cast<long long>(t.elapsed()),
                years == 1 ? 100 : 300);
    w.close();
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen is used only when there is neither an X nor a Wayland display.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Runs before the parent has a QApplication, since it forks children that create their own.
    measureHour(argc, argv);
    QApplication app(argc, argv);
    measureUpload();
    measureWindow(1);
    measureWindow(10);
    return 0;
}
