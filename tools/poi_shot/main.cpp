// poi_shot: pictures of the POI mini display (an ordinary entry and a danger point in both
// graphics modes, the strip when nothing is to be shown) and of the warning overlay, from the
// demo drive on the shipped POI data. Runs without a screen (QT_QPA_PLATFORM=offscreen).
//
//   poi_shot OUTPUT_DIR [DASHBOARD.png]
//
// The overlay is laid over the dashboard picture when one is given.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include "base/app_dir.h"
#include "base/app_state.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "gps/gps_state.h"
#include "gps/nmea_parser.h"
#include "gps/stream_decoder.h"
#include "ortavis_paths.h"
#include "poi/ui/warn_overlay.h"
#include "poi/ui/warnung.h"
#include "poi/warner.h"

using namespace ortavis;

namespace {

bool save(const QImage& image, const std::string& path) {
    const bool ok = image.save(QString::fromStdString(path));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
    return ok;
}

// The overlay as the screen shows it: the layer over whatever lies below, the picture window
// 50 pixels inside.
QImage overlayPicture(const poi::WarnOverlay& overlay, const QImage& below) {
    const QImage layer = overlay.layer()->grab().toImage();
    QImage screen(layer.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&screen);
    if (below.isNull())
        p.fillRect(screen.rect(), QColor(90, 90, 90));
    else
        p.drawImage(screen.rect(), below);
    p.drawImage(0, 0, layer);
    p.drawImage(overlay.picture()->geometry().topLeft() - overlay.layer()->geometry().topLeft(),
                overlay.picture()->grab().toImage());
    return screen;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: poi_shot OUTPUT_DIR [DASHBOARD.png]\n");
        return 2;
    }
    const std::string outDir = argv[1];
    const QImage below = argc > 2 ? QImage(argv[2]) : QImage();
    QDir().mkpath(QString::fromStdString(outDir));

    // A fresh AppDir filled with the shipped data, as a first start fills it.
    const std::string appDir = QDir::tempPath().toStdString() + "/ortavis-poi-shot";
    std::filesystem::remove_all(appDir);
    core::fillAppDir(appDir, ORTAVIS_SOURCE_DATA_DIR);
    core::app().appDir = appDir;
    core::app().gpsRunning = true;
    core::OpenLanguage(core::standardLanguageFile(), core::language(), core::menuModel());
    core::loadSettingsDefaults(core::settings());

    poi::Warnung mini;
    mini.move(20, 20);
    mini.show();
    poi::WarnOverlay overlay;
    int second = -1;
    bool ok = true, overlayTaken = false, stripTaken = false;
    std::string ordinaryTaken, dangerTaken;
    poi::PoiWarner warner(
        {[&](const std::string& picture, const std::string& text) {
             overlay.WarnShow(picture, text);
             if (!below.isNull()) {
                 // The screen of the dashboard picture.
                 const QRect screen(QPoint(0, 0), below.size());
                 overlay.layer()->setGeometry(screen);
                 overlay.picture()->setGeometry(screen.adjusted(50, 50, -50, -50));
             }
             QApplication::processEvents();
             if (!overlayTaken)
                 ok &= save(overlayPicture(overlay, below), outDir + "/poi-overlay.png");
             overlayTaken = true;
         },
         {},
         [&](int index) { mini.Anzeigen(index); },
         {}});

    auto shootMini = [&](const char* name) {
        for (const auto& [mode, tag] : {std::pair{7, "drawn"}, std::pair{10, "fast"}}) {
            core::app().graphicsMode = mode;
            ok &= save(mini.render(), outDir + "/poi-mini-" + name + "-" + tag + ".png");
        }
        core::app().graphicsMode = 7;
    };

    double startDays = -1;
    gps::StreamDecoder decoder([&](const gps::DecodedSentence& d) {
        if (!d.accepted || !d.hasTime) return;
        if (startDays < 0) startDays = d.gpsTime;
        if (gps::sentenceType(d.sentence) != "GGA") return;
        second = static_cast<int>(std::lround((d.gpsTime - startDays) * 86400));
        if (gps::gpsState().Latitude == 0) return;
        const int shown = warner.step();
        QApplication::processEvents();
        // The fuel station in Triesen, the Schaan cameras, and the drive up to Triesenberg
        // with nothing near.
        if (ordinaryTaken.empty() && second >= 480 && shown != 255) {
            ordinaryTaken = mini.view().infoText;
            shootMini("ordinary");
        }
        if (dangerTaken.empty() && mini.view().danger && second >= 2560) {
            dangerTaken = mini.view().infoText;
            shootMini("danger");
        }
        if (!stripTaken && second >= 900 && shown == 255) {
            stripTaken = true;
            ok &= save(mini.render(), outDir + "/poi-mini-strip.png");
        }
    });
    std::ifstream in(core::appPath("\\Demo\\demo-drive.nmea"), std::ios::binary);
    std::string chunk(512, '\0');
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0)
        decoder.feed(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
    std::filesystem::remove_all(appDir);
    if (ordinaryTaken.empty() || dangerTaken.empty() || !stripTaken || !overlayTaken) {
        std::fprintf(stderr, "poi_shot: the drive did not show every picture\n");
        return 1;
    }
    return ok ? 0 : 1;
}
