// dashboard_shot: pictures of the dashboard in both skins, at the usual car screens and in each
// graphics mode, from a recorded drive. Runs without a screen (QT_QPA_PLATFORM=offscreen).
//
//   dashboard_shot OUTPUT_DIR [DRIVE.nmea [SECONDS]]
//
// The drive (default: the demo drive) is replayed through the parser and the label update for
// SECONDS seconds of receiver time (default 540), with the program's clock following it.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <QApplication>
#include <QDir>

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
#include "gps/ui/dashboard.h"
#include "ortavis_paths.h"

using namespace ortavis;

namespace {

struct Skin {
    const char* file;
    const char* tag;
};
constexpr Skin kSkins[] = {{"Ortavis.vmd", "day"}, {"Ortavis_Nacht.vmd", "night"}};
constexpr int kSizes[][2] = {{800, 480}, {1024, 600}, {1280, 800}};
struct Mode {
    int graphicsMode;
    const char* tag;
};
constexpr Mode kModes[] = {{10, "fast"}, {0, "normal"}, {7, "best"}};

std::string skinPath(const char* file) {
    return core::appPath(std::string("\\Design\\") + file);
}

// The skin's tables and appearance, as the start of the program applies them.
void applySkin(gps::Dashboard& d, const Skin& skin) {
    core::loadSettingsDefaults(core::settings());
    if (auto file = core::cachedIniFile(skinPath(skin.file)))
        core::applySkinTables(*file, core::settings());
    core::settings().setCheck(39, true); // the start sequence shows the raw data
    gps::applySpeedometerScale();
    gps::applyDashboardVisibility();
    gps::requestFullRedraw();
    d.applySkin(skinPath(skin.file));
}

// Replays the drive; the clock follows the receiver's seconds. Returns the sentences evaluated.
int replay(const std::string& drivePath, int seconds, core::ManualClock& clock) {
    std::ifstream in(drivePath, std::ios::binary);
    std::string line;
    int rmcSeen = 0, evaluated = 0;
    std::string recent; // the newest sentences, as the information label shows them
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.size() < 7 || line[0] != '$') continue;
        if (gps::sentenceType(line) == "RMC") {
            if (++rmcSeen > seconds) break;
            clock.advanceMs(1000);
        }
        gps::clearSentenceMarks(gps::gpsState());
        gps::evaluateSentence(gps::gpsState(), line);
        gps::restoreUncalibratedSpeed();
        recent = line + "\n" + recent.substr(0, 400);
        ++evaluated;
    }
    gps::dashboardLabels()["GPS_Daten"].text = recent;
    return evaluated;
}

bool shoot(gps::Dashboard& d, int w, int h, const std::string& path) {
    d.resize(w, h);
    gps::requestFullRedraw();
    gps::drawInstruments(true);
    d.refresh();
    QApplication::processEvents();
    const bool ok = d.grab().save(QString::fromStdString(path));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: dashboard_shot OUTPUT_DIR [DRIVE.nmea [SECONDS]]\n");
        return 2;
    }
    const std::string outDir = argv[1];
    QDir().mkpath(QString::fromStdString(outDir));
    core::app().appDir = ORTAVIS_SOURCE_DATA_DIR;
    const std::string drive = argc > 2 ? argv[2] : core::appPath("\\Demo\\demo-drive.nmea");
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 540;

    core::OpenLanguage(core::standardLanguageFile(), core::language(), core::menuModel());
    // 16 July 2015, 06:42 UTC: when the demo drive was recorded.
    core::ManualClock clock(
        std::chrono::system_clock::time_point(std::chrono::seconds(1437028920)));
    core::setClock(&clock);

    gps::Dashboard dashboard;
    dashboard.resize(800, 480);
    applySkin(dashboard, kSkins[0]);
    dashboard.show();

    core::app().gpsRunning = true;
    auto& gps = gps::gpsState();
    gps.StartTime = gps::localDateTimeDays(clock.now());
    const double now = gps.StartTime;
    gps.FixWaitStart = now - std::floor(now);
    gps.TimeToFix = -1;
    const int evaluated = replay(drive, seconds, clock);
    std::printf("replayed %d sentences (%d s of %s)\n", evaluated, seconds, drive.c_str());
    if (evaluated == 0) return 1;

    bool ok = true;
    for (const Skin& skin : kSkins) {
        applySkin(dashboard, skin);
        for (const auto& size : kSizes)
            ok &= shoot(dashboard, size[0], size[1],
                        outDir + "/dashboard-" + skin.tag + "-" + std::to_string(size[0]) + "x" +
                            std::to_string(size[1]) + ".png");
    }
    applySkin(dashboard, kSkins[0]);
    for (const Mode& mode : kModes) {
        core::app().graphicsMode = mode.graphicsMode;
        ok &= shoot(dashboard, 800, 480, outDir + "/dashboard-mode-" + mode.tag + "-800x480.png");
    }
    core::setClock(nullptr);
    return ok ? 0 : 1;
}
