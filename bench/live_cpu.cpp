// CPU time of the program per minute of live reception: the demo receiver replays the recorded
// drive at its real pace, the program finds it through its own port search and shows the
// dashboard (offscreen unless a display is set). Two cases:
//   gps  plain GPS reception: the demo receiver without its FM stations
//   tmc  the TMC demo as scripts/run starts it (the receiver with its stations, the program's
//        TMC receiver on, the station search from 100.6 MHz) with the message list open
// Prints CPU seconds per minute of each run with the load average beside it, and the lowest.
//   bench_live_cpu [SECONDS] [--seconds N] [--case gps|tmc|both] [--runs N]
//     SECONDS  measured per run after 15 s of start (default 60)
//     --runs   runs of each case (default 1)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "base/ini_file.h"

namespace {

struct Case {
    const char* name;
    const char* caption;
    bool tmc;
};

constexpr Case kCases[] = {
    {"gps", "plain GPS reception", false},
    {"tmc", "TMC demo, message list open", true},
};

// Starts a program whose messages (Qt's notes on the offscreen platform) stay out of the
// figures.
pid_t spawn(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// User plus system CPU seconds of a process so far.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoul(f);
        if (i == 15) stime = std::stoul(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The one-minute load average of the machine, the noise beside each figure.
double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = -1;
    in >> one;
    return one;
}

struct Run {
    double perMinute = -1; // CPU seconds per minute; negative when the program ended early
    double load = 0;       // the load average at the end of the measured time
};

Run measure(const Case& c, int seconds) {
    char appDirTemplate[] = "/tmp/ortavis-live-XXXXXX";
    const std::string appDir = mkdtemp(appDirTemplate);
    const std::string link = appDir + "/demo-gps";
    setenv("ORTAVIS_APPDIR", appDir.c_str(), 1);
    setenv("ORTAVIS_REGISTRY", (appDir + "/registry.ini").c_str(), 1);
    setenv("ORTAVIS_INSTANCE", ("ortavis-live-" + std::to_string(getpid())).c_str(), 1);

    std::vector<std::string> receiverArgs = {
        ORTAVIS_DEMO_RECEIVER, "--appdir", appDir, "--com", "9", "--link", link};
    if (!c.tmc) receiverArgs.insert(receiverArgs.end(), {"--tmc", "none"});
    const pid_t receiver = spawn(receiverArgs);
    for (int i = 0; i < 200 && access(link.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> programArgs = {ORTAVIS_PROGRAM, "/New"};
    if (c.tmc) {
        // As scripts/run: the TMC receiver on, the search from 100.6 MHz, which reaches the
        // German station within a minute; the message list as a double-click opens it.
        const std::string ini = appDir + "/Ortavis.ini";
        ortavis::core::IniWrite(ini, "TMC", "Receiver", "1");
        ortavis::core::IniWrite(ini, "TMC", "Frequency", "100.6");
        programArgs.push_back("--open-messages");
    }
    const pid_t program = spawn(programArgs);

    // The port search and the first fix are not the steady state that this measures.
    std::this_thread::sleep_for(std::chrono::seconds(15));
    const double before = cpuSeconds(program);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double after = cpuSeconds(program);
    const double load = loadAverage();

    kill(program, SIGKILL);
    kill(receiver, SIGTERM);
    waitpid(program, nullptr, 0);
    waitpid(receiver, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(appDir, ec);
    if (before < 0 || after < 0) return {};
    return {(after - before) * 60.0 / seconds, load};
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    int runs = 1;
    std::string which = "both";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--case" && i + 1 < argc) {
            which = argv[++i];
        } else if (!arg.empty() && arg[0] != '-') {
            seconds = std::atoi(arg.c_str());
        } else {
            std::fprintf(stderr, "usage: bench_live_cpu [SECONDS] [--case gps|tmc|both] "
                                 "[--runs N]\n");
            return 2;
        }
    }
    if (seconds < 1 || runs < 1 || (which != "gps" && which != "tmc" && which != "both")) {
        std::fprintf(stderr, "bench_live_cpu: seconds and runs above 0, case gps, tmc or both\n");
        return 2;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    bool failed = false;
    for (const Case& c : kCases) {
        if (which != "both" && which != c.name) continue;
        Run lowest;
        for (int run = 1; run <= runs; ++run) {
            const Run r = measure(c, seconds);
            if (r.perMinute < 0) {
                std::fprintf(stderr, "%s: the program ended early\n", c.caption);
                failed = true;
                continue;
            }
            std::printf("%s: %.3f s CPU per minute (run %d, %d s after 15 s of start, "
                        "load %.2f)\n",
                        c.caption, r.perMinute, run, seconds, r.load);
            std::fflush(stdout);
            if (lowest.perMinute < 0 || r.perMinute < lowest.perMinute) lowest = r;
        }
        if (runs > 1 && lowest.perMinute >= 0)
            std::printf("%s: lowest %.3f s CPU per minute (load %.2f)\n", c.caption,
                        lowest.perMinute, lowest.load);
    }
    return failed ? 1 : 0;
}
