// Time to redraw the whole dashboard (all labels and instruments) offscreen, at 800x480 and
// 1280x800 in each graphics mode, from a state of a drive under way. Each frame is what a
// sentence with a new speed costs: the label update, a new profile sample and a full repaint.
// Prints the median and the 90th percentile of many frames in wall time and in processor time
// of this thread (the machine may be shared: processor time leaves the neighbours out); asserts
// nothing.
//   bench_dashboard [FRAMES [WIDTHxHEIGHT MODE]]
// One size and mode (fast, normal, best) alone, for instruction counts of the frames only:
//   valgrind --tool=callgrind --toggle-collect='*runFrames*' bench_dashboard 100 1280x800 best

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "base/app_state.h"
#include "base/ini_file.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "gps/dashboard_labels.h"
#include "gps/gps_state.h"
#include "gps/instruments.h"
#include "gps/nmea_parser.h"
#include "gps/ui/dashboard.h"
#include "ortavis_paths.h"

using namespace ortavis;
using Clock = std::chrono::steady_clock;

namespace {

// A drive at 87 km/h with nine satellites and a profile of a few minutes.
void prepareDrive() {
    auto& g = gps::gpsState();
    g.LatitudeText = "4707.8603";
    g.LongitudeText = "00931.3485";
    g.NorthSouth = 'N';
    g.EastWest = 'E';
    g.ClockText = "6:50:59";
    g.FixQuality = 1;
    g.SatellitesUsed = "09";
    g.SatellitesInView = 12;
    g.Hdop = 1.1;
    g.Altitude = 455;
    g.AltitudeUnit = 'M';
    g.Course = 335;
    g.DayKm = 8.163;
    g.TotalKm = 8.163;
    for (int n = 1; n <= 12; ++n) {
        auto& s = g.SatelliteTable[static_cast<std::size_t>(n * 2)];
        s.visible = 1;
        s.elevation = (n * 23) % 90;
        s.azimuth = (n * 71) % 360;
        s.snr = n < 10 ? 20 + n * 3 : 0;
    }
    for (int i = 0; i < 300; ++i) {
        gps::clearSentenceMarks(g);
        g.Speed = static_cast<std::int16_t>(60 + (i % 50));
        g.RawSpeed = g.Speed;
        g.Altitude = 450 + (i % 40);
        g.VtgSeen = g.GsvSeen = g.GgaSeen = true;
        gps::DisplayUpdate(gps::DisplayStart::Begin);
        gps::restoreUncalibratedSpeed();
    }
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Times {
    std::vector<double> wall;
    std::vector<double> cpu;
};

// Frames after a sentence with a new speed, course and profile sample; the first ten warm up.
[[gnu::noinline]] Times runFrames(gps::Dashboard& d, QImage& frame, int frames) {
    Times times;
    for (int i = 0; i < frames + 10; ++i) {
        auto& g = gps::gpsState();
        g.Speed = static_cast<std::int16_t>(40 + i % 90);
        g.RawSpeed = g.Speed;
        g.Course = static_cast<float>((i * 7) % 360);
        g.VtgSeen = g.GsvSeen = true;
        const auto t0 = Clock::now();
        const double c0 = cpuMs();
        gps::DisplayUpdate(gps::DisplayStart::Begin);
        gps::restoreUncalibratedSpeed();
        d.refresh();
        QPainter p(&frame);
        d.render(&p);
        p.end();
        const double c1 = cpuMs();
        const auto t1 = Clock::now();
        if (i < 10) continue;
        times.wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        times.cpu.push_back(c1 - c0);
    }
    return times;
}

struct Mode {
    core::GraphicsMode mode;
    const char* name;
};
constexpr Mode kModes[] = {{core::GraphicsMode::Fast, "fast"},
                           {core::GraphicsMode::Normal, "normal"},
                           {core::GraphicsMode::Best, "best"}};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    core::app().appDir = ORTAVIS_SOURCE_DATA_DIR;
    core::OpenLanguage(core::standardLanguageFile(), core::language(), core::menuModel());
    const std::string skin = core::appPath("\\Design\\Ortavis.vmd");
    core::loadSettingsDefaults(core::settings());
    if (auto file = core::cachedIniFile(skin)) core::applySkinTables(*file, core::settings());
    gps::applySpeedometerScale();
    gps::applyDashboardVisibility();

    gps::Dashboard d;
    d.resize(800, 480);
    d.applySkin(skin);
    d.show();
    prepareDrive();

    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    std::vector<std::pair<int, int>> sizes = {{800, 480}, {1280, 800}};
    std::vector<Mode> modes(std::begin(kModes), std::end(kModes));
    if (argc > 3) {
        int w = 0, h = 0;
        if (std::sscanf(argv[2], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
            std::fprintf(stderr,
                         "usage: bench_dashboard [FRAMES [WIDTHxHEIGHT fast|normal|best]]\n");
            return 2;
        }
        sizes = {{w, h}};
        std::erase_if(modes, [&](const Mode& m) { return std::string(m.name) != argv[3]; });
        if (modes.empty()) {
            std::fprintf(stderr, "bench_dashboard: unknown mode %s\n", argv[3]);
            return 2;
        }
    }
    std::printf("%-10s %-8s %10s %10s %10s %10s  (%d frames each)\n", "size", "mode", "median ms",
                "p90 ms", "cpu med ms", "cpu p90 ms", frames);
    for (const auto& [w, h] : sizes) {
        d.resize(w, h);
        QImage frame(w, h, QImage::Format_ARGB32_Premultiplied);
        for (const Mode& m : modes) {
            core::app().graphicsMode = m.mode;
            const Times t = runFrames(d, frame, frames);
            std::printf("%4dx%-5d %-8s %10.3f %10.3f %10.3f %10.3f\n", w, h, m.name,
                        percentile(t.wall, 0.5), percentile(t.wall, 0.9), percentile(t.cpu, 0.5),
                        percentile(t.cpu, 0.9));
        }
    }
    return 0;
}
