#include "map/ui/zielfenster.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include "map/osm_import.h"
#include "support/temp_dir.h"

namespace ortavis::map::ui {
namespace {

bool isWater(QRgb c) {
    return qBlue(c) > qRed(c) + 80 && qBlue(c) > qGreen(c) + 80;
}

// Runs the event loop until the window has drawn its base layer (the guard only ends a hung
// test; nothing here asserts time).
void waitForBaseLayer(Zielfenster& window) {
    QEventLoop loop;
    QObject::connect(&window, &Zielfenster::baseLayerDrawn, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (!window.baseLayerReady()) loop.exec();
}

TEST(Zielfenster, OffscreenGrabShowsTheRhineBlueAndLandBesideItNot) {
    test::TempDir dir;
    ImportRequest r;
    r.inputFile = std::string(OSM_EXTRACTS_DIR) + "/liechtenstein.osm.pbf";
    r.mapsDir = dir.path();
    ASSERT_TRUE(importOsm(r).ok);

    Zielfenster window(dir.path());
    window.resize(1280, 800);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Kartenansicht");
    window.showAt(9.50818, 47.14073, 14);
    waitForBaseLayer(window);
    ASSERT_TRUE(window.baseLayerReady());
    const QImage grab = window.grab().toImage();
    ASSERT_EQ(grab.size(), QSize(1280, 800));
    const PixelPoint rhine = window.view().toWindow(9.50818, 47.14073);
    const PixelPoint land = window.view().toWindow(9.50818 + 0.00396, 47.14073);
    EXPECT_TRUE(isWater(grab.pixel(int(rhine.x), int(rhine.y))));
    EXPECT_FALSE(isWater(grab.pixel(int(land.x), int(land.y))));
}

TEST(Zielfenster, WithoutAnyMapTheWindowSaysNoMapfile) {
    test::TempDir dir;
    Zielfenster window(dir.path() + "/none");
    window.resize(400, 300);
    window.show();
    window.ShowKarte(9.5, 47.1);
    // Something dark is written at the top left, the rest stays the empty map colour.
    const QImage& base = window.baseLayer();
    int dark = 0;
    for (int y = 8; y < 24; ++y)
        for (int x = 5; x < 80; ++x) dark += qGray(base.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10);
    EXPECT_EQ(base.pixel(300, 200), QColor(230, 230, 230).rgba());
}

} // namespace
} // namespace ortavis::map::ui
