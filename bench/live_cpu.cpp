// CPU time of the program per minute of live reception: the demo receiver replays the recorded
// drive at its real pace, the program finds it through its own port search and shows the
// dashboard (offscreen unless a display is set). Prints CPU seconds per minute.
//   bench_live_cpu [seconds to measure, default 60]
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

pid_t spawn(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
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

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    char appDirTemplate[] = "/tmp/ortavis-live-XXXXXX";
    const std::string appDir = mkdtemp(appDirTemplate);
    const std::string link = appDir + "/demo-gps";
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ORTAVIS_APPDIR", appDir.c_str(), 1);
    setenv("ORTAVIS_REGISTRY", (appDir + "/registry.ini").c_str(), 1);
    setenv("ORTAVIS_INSTANCE", ("ortavis-live-" + std::to_string(getpid())).c_str(), 1);

    const pid_t receiver =
        spawn({ORTAVIS_DEMO_RECEIVER, "--appdir", appDir, "--com", "9", "--link", link});
    for (int i = 0; i < 200 && access(link.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const pid_t program = spawn({ORTAVIS_PROGRAM, "/New"});

    // The port search and the first fix are not the steady state that this measures.
    std::this_thread::sleep_for(std::chrono::seconds(15));
    const double before = cpuSeconds(program);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double after = cpuSeconds(program);

    kill(program, SIGKILL);
    kill(receiver, SIGTERM);
    waitpid(program, nullptr, 0);
    waitpid(receiver, nullptr, 0);
    std::system(("rm -rf '" + appDir + "'").c_str());
    if (before < 0 || after < 0) {
        std::fprintf(stderr, "the program ended early\n");
        return 1;
    }
    std::printf("live reception: %.3f s CPU per minute (measured over %d s, after 15 s of start)\n",
                (after - before) * 60.0 / seconds, seconds);
    return 0;
}
