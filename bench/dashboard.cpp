// Time to redraw the whole dashboard (all labels and instruments) offscreen, at 800x480 and
// 1280x800 in each graphics mode, from a state of a drive under way. Prints the median and the
// 90th percentile of many frames; asserts nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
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
    // Writes straight into the state object that gpsState() returns, the same one that the
    // DisplayUpdate calls below and in main work on.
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
        // Only the even slots 2, 4, ... 24 get a satellite; for n = 4 the elevation is 92 % 90 = 2
        // and the azimuth 284 % 360 = 284.
        auto& s = g.SatelliteTable[static_cast<std::size_t>(n * 2)];
        s.visible = 1;
        s.elevation = (n * 23) % 90;
        s.azimuth = (n * 71) % 360;
        // Satellites 1 to 9 get a signal of 23 to 47 and the last three get 0, which matches nine
        // used out of twelve in view.
        s.snr = n < 10 ? 20 + n * 3 : 0;
    }
    // Three hundred updates run before any timing, with the speed cycling through 60 to 109 and
    // the altitude through 450 to 489.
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

// Takes the vector by value, so sorting leaves the caller's samples alone. The index is truncated,
// not interpolated: with 300 samples, p = 0.5 gives 149.5 and so element 149, and p = 0.9 gives
// element 269.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    // Sets the offscreen platform only when none is given, so a run can still choose a real
    // display.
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

    constexpr int kFrames = 300;
    const int sizes[][2] = {{800, 480}, {1280, 800}};
    const struct {
        int mode;
        const char* name;
    } modes[] = {{10, "fast"}, {0, "normal"}, {7, "best"}};
    std::printf("%-10s %-8s %10s %10s  (%d frames each)\n", "size", "mode", "median ms", "p90 ms",
                kFrames);
    for (const auto& size : sizes) {
        d.resize(size[0], size[1]);
        // One target image per size is reused by every mode and frame, which keeps its allocation
        // out of the timings.
        QImage frame(size[0], size[1], QImage::Format_ARGB32_Premultiplied);
        for (const auto& m : modes) {
            core::app().graphicsMode = m.mode;
            std::vector<double> ms;
            // Each series has ten extra frames, and the first ten are dropped below as warm-up.
            for (int i = 0; i < kFrames + 10; ++i) {
                // Each frame: a new speed and altitude as after a sentence, then a full repaint.
                auto& g = gps::gpsState();
                // The speed runs from 40 to 129 and repeats every 90 frames; the course steps 7
                // degrees, so frame 52 gives 364 % 360 = 4.
                g.Speed = static_cast<std::int16_t>(40 + i % 90);
                g.RawSpeed = g.Speed;
                g.Course = static_cast<float>((i * 7) % 360);
                g.VtgSeen = g.GsvSeen = true;
                // The timed span covers the state update, the dashboard's refresh and the full
                // render into the image.
                const auto t0 = Clock::now();
                gps::DisplayUpdate(gps::DisplayStart::Begin);
                gps::restoreUncalibratedSpeed();
                d.refresh();
                QPainter p(&frame);
                d.render(&p);
                // The painter is ended inside the timed span so that it finishes before t1 is
                // taken.
                p.end();
                const auto t1 = Clock::now();
                if (i >= 10)
                    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
            std::printf("%4dx%-5d %-8s %10.3f %10.3f\n", size[0], size[1], m.name,
                        percentile(ms, 0.5), percentile(ms, 0.9));
        }
    }
    return 0;
}
