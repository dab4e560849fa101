// Time from process start to the first painted main window, and resident memory after start.
// Starts the program several times (offscreen unless a display is set) and prints the medians,
// first with no stored settings, then with a stored value for every control of the settings
// dialog.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "core/settings_store.h"
#include "dialogs/settings_dialog_model.h"
#include "platform/secret_store.h"

namespace {

double monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

template <typename T> T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Every entry of the dialog stored with its default value, as after a user who changed them all.
void storeFullSet() {
    using namespace ortavis;
    platform::setSecretServiceEnabled(false);
    core::loadSettingsDefaults(core::settings());
    std::vector<core::SettingRef> all;
    for (const dialogs::LayoutEntry& e : dialogs::settingsLayout()) {
        const auto table = e.kind == dialogs::ControlKind::Wert    ? core::SettingsTable::Werte
                           : e.kind == dialogs::ControlKind::Farb  ? core::SettingsTable::Farben
                           : e.kind == dialogs::ControlKind::Check ? core::SettingsTable::Check
                                                                   : core::SettingsTable::Options;
        if (e.kind == dialogs::ControlKind::Wert && (e.index == 200 || e.index == 257)) continue;
        all.push_back({table, e.index});
    }
    core::storeUserChanges(all);
    std::printf("startup: %zu stored values\n", all.size());
}

} // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : ORTAVIS_PROGRAM;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
    char appDirTemplate[] = "/tmp/ortavis-bench-XXXXXX";
    const std::string appDir = mkdtemp(appDirTemplate);
    const std::string report = appDir + "/startup.txt";
    const std::string shot = appDir + "/shot.png";
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ORTAVIS_APPDIR", appDir.c_str(), 1);
    setenv("ORTAVIS_REGISTRY", (appDir + "/registry.ini").c_str(), 1);
    setenv("ORTAVIS_INSTANCE", ("ortavis-bench-" + std::to_string(getpid())).c_str(), 1);
    setenv("ORTAVIS_STARTUP_REPORT", report.c_str(), 1);

    auto measure = [&](const char* label) {
        std::vector<double> startMs;
        std::vector<long> rssKb;
        for (int i = 0; i <= runs; ++i) {
            std::remove(report.c_str());
            const double before = monotonicMs();
            pid_t pid = fork();
            if (pid == 0) {
                execl(program.c_str(), program.c_str(), "--screenshot", shot.c_str(),
                      (char*)nullptr);
                _exit(127);
            }
            // A program that does not end within 30 s (a message box waiting offscreen) is
            // stopped.
            int status = 0;
            const double deadline = monotonicMs() + 30000;
            while (waitpid(pid, &status, WNOHANG) == 0) {
                if (monotonicMs() > deadline) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    break;
                }
                usleep(2000);
            }
            std::ifstream in(report);
            double paintedAt = 0;
            long rss = 0;
            if (!(in >> paintedAt >> rss)) {
                std::fprintf(stderr, "run %d: no start-up report (exit status %d)\n", i, status);
                continue;
            }
            if (i == 0) continue; // the first run fills AppDir and warms the file cache
            startMs.push_back(paintedAt - before);
            rssKb.push_back(rss);
        }
        if (startMs.empty()) return false;
        std::printf("startup%s: first painted main window after %.1f ms (median of %zu runs)\n",
                    label, median(startMs), startMs.size());
        std::printf("startup%s: resident memory %.1f MB after start (median)\n", label,
                    median(rssKb) / 1024.0);
        return true;
    };
    if (!measure("")) return 1;
    setenv("XDG_CONFIG_HOME", appDir.c_str(), 1);
    storeFullSet();
    if (!measure(" with stored settings")) return 1;
    std::string cleanup = "rm -rf '" + appDir + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
