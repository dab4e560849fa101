// What one received sentence costs the dashboard: the recorded demo drive is evaluated sentence
// by sentence, as the receive loop does, on a dashboard shown without a screen, and after each
// sentence the window repaints what changed (the dashboard itself is refreshed once a second,
// as its timer does). Prints processor time of this thread per sentence and per second of the
// drive; asserts nothing. The repeatable figure is the instruction count:
//   valgrind --tool=callgrind --toggle-collect='*replay*' bench_drive 600 800x480 best
//   bench_drive [SECONDS [WIDTHxHEIGHT fast|normal|best]]   (default: 300 s, 800x480, best)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include <QApplication>

#include "base/app_state.h"
#include "base/clock.h"
#include "base/ini_file.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "gps/after_sentence.h"
#include "gps/dashboard_labels.h"
#include "gps/formats.h"
#include "gps/gps_state.h"
#include "gps/instruments.h"
#include "gps/nmea_parser.h"
#include "gps/ui/dashboard.h"
#include "ortavis_paths.h"

using namespace ortavis;

namespace {

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Replayed {
    int sentences = 0;
    int seconds = 0;
};

// The drive from its start for `seconds` seconds of receiver time; the clock follows the
// receiver, the window repaints after every sentence.
[[gnu::noinline]] Replayed replay(gps::Dashboard& d, std::ifstream& drive, int seconds,
                                  core::ManualClock& clock) {
    Replayed r;
    std::string line;
    while (std::getline(drive, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.size() < 7 || line[0] != '$') continue;
        if (gps::sentenceType(line) == "RMC") {
            if (++r.seconds > seconds) break;
            clock.advanceMs(1000);
            d.refresh();
        }
        gps::clearSentenceMarks(gps::gpsState());
        gps::evaluateSentence(gps::gpsState(), line);
        gps::restoreUncalibratedSpeed();
        QApplication::processEvents();
        ++r.sentences;
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    int w = 800, h = 480;
    std::string mode = argc > 3 ? argv[3] : "best";
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &w, &h) != 2) {
        std::fprintf(stderr, "usage: bench_drive [SECONDS [WIDTHxHEIGHT fast|normal|best]]\n");
        return 2;
    }
    core::app().appDir = ORTAVIS_SOURCE_DATA_DIR;
    core::OpenLanguage(core::standardLanguageFile(), core::language(), core::menuModel());
    const std::string skin = core::appPath("\\Design\\Ortavis.vmd");
    core::loadSettingsDefaults(core::settings());
    if (auto file = core::cachedIniFile(skin)) core::applySkinTables(*file, core::settings());
    core::settings().setCheck(39, true); // the raw data in the information label, as at start
    gps::applySpeedometerScale();
    gps::applyDashboardVisibility();
    core::app().graphicsMode = mode == "fast"     ? core::GraphicsMode::Fast
                               : mode == "normal" ? core::GraphicsMode::Normal
                                                  : core::GraphicsMode::Best;

    // 16 July 2015, 06:42 UTC: when the demo drive was recorded.
    core::ManualClock clock(
        std::chrono::system_clock::time_point(std::chrono::seconds(1437028920)));
    core::setClock(&clock);
    core::app().gpsRunning = true;
    auto& gps = gps::gpsState();
    gps.StartTime = gps::localDateTimeDays(clock.now());
    gps.FixWaitStart = gps.StartTime - static_cast<long>(gps.StartTime);
    gps.TimeToFix = -1;

    gps::Dashboard d;
    d.resize(w, h);
    d.applySkin(skin);
    d.show();
    QApplication::processEvents();

    std::ifstream drive(core::appPath("\\Demo\\demo-drive.nmea"), std::ios::binary);
    const double start = cpuMs();
    const Replayed r = replay(d, drive, seconds, clock);
    const double ms = cpuMs() - start;
    core::setClock(nullptr);
    if (r.sentences == 0) {
        std::fprintf(stderr, "bench_drive: no sentences in the demo drive\n");
        return 1;
    }
    std::printf("%dx%d %s: %d sentences in %d s of the drive: %.3f ms per sentence, "
                "%.1f ms per second of the drive\n",
                w, h, mode.c_str(), r.sentences, std::min(r.seconds, seconds), ms / r.sentences,
                ms / std::min(r.seconds, seconds));
    return 0;
}
