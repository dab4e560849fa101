// Time to draw the five instruments, as a dashboard of 800 x 480 and of 1280 x 800 holds them,
// in each graphics mode: median and 90th percentile of many frames, in processor time of this
// thread (the machine is shared; wall time would measure the neighbours). With a folder argument
// the last frame of each instrument is also written there as a PNG.
//
//   bench_instruments [folder]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include "base/app_state.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "gps/gps_state.h"
#include "gps/instruments.h"

using namespace ortavis;

namespace {

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Area {
    gps::InstrumentKind kind;
    double w, h; // share of the dashboard's width and height
};
// Roughly where a car skin puts them: two dials, the sky plot, a wide profile, the bar.
constexpr Area kAreas[] = {{gps::InstrumentKind::Anzeige_Tacho, 0.30, 0.48},
                           {gps::InstrumentKind::Anzeige_Kompass, 0.22, 0.35},
                           {gps::InstrumentKind::Anzeige_Sats, 0.22, 0.35},
                           {gps::InstrumentKind::Anzeige_Hoehe, 0.55, 0.22},
                           {gps::InstrumentKind::Anzeige_Empfang, 0.04, 0.35}};

void setUpDrive() {
    auto& s = core::settings();
    core::loadSettingsDefaults(s);
    s.setFarbe(5, "255"); // a red needle
    s.setFarbe(8, "255");
    s.setCheck(71, true); // the full sky grid with labels
    s.setCheck(72, true);
    s.selectOption(2, 0, 2);
    s.selectOption(11, 10, 11);
    gps::applySpeedometerScale();

    gps::GpsState state;
    state.VtgSeen = state.GsvSeen = true;
    const int sats[][3] = {{3, 70, 40},  {6, 45, 300},  {9, 20, 120},  {12, 55, 200}, {17, 10, 30},
                           {19, 35, 80}, {22, 80, 250}, {25, 15, 170}, {28, 5, 340}};
    for (auto [n, el, az] : sats)
        state.SatelliteTable[static_cast<std::size_t>(n)] = {el, az, 20 + n, 1, 0};
    state.Hdop = 1.3;
    state.SatellitesUsed = "7";
    for (int i = 0; i < 6000; ++i) {
        state.Speed = static_cast<std::int16_t>(60 + 40 * std::sin(i / 90.0));
        state.Altitude = 450 + 120 * std::sin(i / 600.0) + 15 * std::sin(i / 37.0);
        state.Course = static_cast<float>(std::fmod(i * 0.7, 360.0));
        gps::instruments().update(state, true);
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string folder = argc > 1 ? argv[1] : "";
    setUpDrive();
    const std::pair<int, int> sizes[] = {{800, 480}, {1280, 800}};
    const std::pair<int, const char*> modes[] = {{10, "fast"}, {0, "normal"}, {7, "best"}};
    std::printf("%-11s %-7s %10s %10s\n", "dashboard", "mode", "median ms", "p90 ms");
    for (auto [w, h] : sizes) {
        for (auto [mode, name] : modes) {
            core::app().graphicsMode = mode;
            std::vector<QImage> images;
            for (const Area& a : kAreas) {
                images.emplace_back(static_cast<int>(a.w * w), static_cast<int>(a.h * h),
                                    QImage::Format_ARGB32_Premultiplied);
            }
            std::vector<double> frames;
            std::vector<std::vector<double>> each(std::size(kAreas));
            for (int frame = 0; frame < 300; ++frame) {
                gps::instruments().tacho.speed = frame % 200;
                gps::instruments().kompass.course = static_cast<float>(frame % 360);
                const double start = cpuMs();
                for (std::size_t i = 0; i < std::size(kAreas); ++i) {
                    const double t0 = cpuMs();
                    images[i].fill(0xFF202830u);
                    gps::InstrumentLook look = gps::defaultInstrumentLook(kAreas[i].kind);
                    look.fontSize = std::max(8.0, h / 48.0);
                    gps::instruments().render(kAreas[i].kind, images[i], look);
                    each[i].push_back(cpuMs() - t0);
                }
                frames.push_back(cpuMs() - start);
            }
            std::sort(frames.begin(), frames.end());
            std::printf("%4d x %-4d %-7s %10.3f %10.3f  (", w, h, name, frames[frames.size() / 2],
                        frames[frames.size() * 9 / 10]);
            for (std::size_t i = 0; i < std::size(kAreas); ++i) {
                std::sort(each[i].begin(), each[i].end());
                std::printf(" %s %.3f", gps::instrumentName(kAreas[i].kind) + 8,
                            each[i][each[i].size() / 2]);
            }
            std::printf(" )\n");
            if (!folder.empty())
                for (std::size_t i = 0; i < std::size(kAreas); ++i)
                    images[i].save(
                        QString::fromStdString(folder + "/" + std::to_string(w) + "_" + name + "_" +
                                               gps::instrumentName(kAreas[i].kind) + ".png"));
        }
    }
    return 0;
}
