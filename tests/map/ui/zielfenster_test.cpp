/*
 * Drives the map window through Google Test in a running Qt event loop. Each fixture builds a
 * temporary application folder, copies the shipped marker pictures and POI database into it, and
 * can import the Liechtenstein extract so that a real map can be drawn. Tests create a Zielfenster
 * on that folder and place the view with showAt, the timer ticks or synthetic key, mouse and wheel
 * events. They then read back pixels, view geometry, timers, widgets and the process-wide app,
 * settings and GPS state. Asynchronous drawing is awaited through baseLayerDrawn, and
 * flushZoomRedraw makes the delayed zoom redraw happen at once.
 */
#include "map/ui/zielfenster.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "base/app_dir.h"
#include "base/app_state.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/window_services.h"
#include "gps/gps_state.h"
#include "map/map_follow.h"
#include "map/map_picture.h"
#include "map/osm_import.h"
#include "support/case_names.h"
#include "support/process_records.h"
#include "support/temp_dir.h"

namespace ortavis::map::ui {
namespace {

namespace fs = std::filesystem;

// Treats a pixel as water when its blue exceeds both red and green by more than 80. For example
// (100, 120, 220) passes, since 220 > 180 and 220 > 200, while a grey (200, 200, 200) does not.
bool isWater(QRgb c) {
    return qBlue(c) > qRed(c) + 80 && qBlue(c) > qGreen(c) + 80;
}

// The red of the arrow marker.
bool isMarkerRed(QRgb c) {
    // The strict thresholds keep the arrow's red apart from map colours: red must be above 150
    // with green and blue both below 90. So (200, 40, 40) counts and an orange (230, 140, 40) does
    // not.
    return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90;
}

// Something dark is written at the top left of the map ("No Mapfile" at (5, 20)).
bool writtenAtTopLeft(const QImage& base) {
    // Counts pixels darker than grey 100 in the band x 5..79, y 8..23, which is 1200 pixels. More
    // than 10 of them counts as written text, so a few stray dark dots are not enough.
    int dark = 0;
    for (int y = 8; y < 24; ++y)
        for (int x = 5; x < 80; ++x) dark += qGray(base.pixel(x, y)) < 100;
    return dark > 10;
}

// Runs the event loop until the window has drawn its base layer (the guard only ends a hung
// test; nothing here asserts time).
void waitForBaseLayer(Zielfenster& window) {
    QEventLoop loop;
    // The connection is made before baseLayerReady is checked, and exec runs only when the layer
    // is not ready yet. A layer that finished before this call therefore does not leave the loop
    // waiting for a signal that has already been sent.
    QObject::connect(&window, &Zielfenster::baseLayerDrawn, &loop, &QEventLoop::quit);
    // The guard is two minutes at most; after it the caller's check of baseLayerReady reports the
    // failure.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (!window.baseLayerReady()) loop.exec();
}

// An AppDir with the shipped marker pictures and, when asked, the Liechtenstein extract
// installed.
class MapWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own TempDir, so Maps/OSM starts empty and only installLiechtenstein
        // puts a map there.
        fs::create_directories(fs::path(dir.path()) / "Maps" / "OSM");
        // Only these three marker pictures are copied, and the marker combo lists what it finds in
        // this Maps folder.
        for (const char* marker : {"Pos_Arrow.bmp", "Pos_Dot.bmp", "Pos_Navi.bmp"})
            fs::copy_file(fs::path(core::shippedDataDir()) / "Maps" / marker,
                          fs::path(dir.path()) / "Maps" / marker);
        fs::create_directories(fs::path(dir.path()) / "POI" / "OSM");
        // Copies the shipped POI files into the new POI/OSM folder, where the window reads
        // POIData.mdb.
        fs::copy(fs::path(core::shippedDataDir()) / "POI" / "OSM",
                 fs::path(dir.path()) / "POI" / "OSM");
        // Setting 155 holds the chosen marker picture's file name, which the combo writes in the
        // marker test. Emptying it, and resetting the GPS state, keeps a choice, position or
        // course from carrying over between tests.
        core::settings().setWert(155, "");
        gps::gpsState() = gps::GpsState{};
    }
    // Imports the extract from OSM_EXTRACTS_DIR through importOsm. ASSERT_TRUE in a void helper
    // returns only from the helper, so a failed import is reported but the calling test carries
    // on.
    void installLiechtenstein() {
        ImportRequest r;
        r.inputFile = std::string(OSM_EXTRACTS_DIR) + "/liechtenstein.osm.pbf";
        r.mapsDir = dir.path() + "/Maps/OSM";
        ASSERT_TRUE(importOsm(r).ok);
    }
    // Root of the application folder each window is built on; every path the tests write or check
    // lies below dir.path().
    test::TempDir dir;
    test::ProcessRecords saved;
};

TEST_F(MapWindow, OffscreenGrabShowsTheRhineBlueAndLandBesideItNot) {
    installLiechtenstein();
    Zielfenster window(dir.path());
    window.resize(1280, 800);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Kartenansicht");
    // Centres on a point in the Rhine at level 14; the drawing then finishes asynchronously, hence
    // the wait.
    window.showAt(9.50818, 47.14073, 14);
    waitForBaseLayer(window);
    ASSERT_TRUE(window.baseLayerReady());
    // Grabbing the map widget reads what is painted on screen, not only the window's base layer
    // image, so the whole path to the widget is checked.
    const QImage grab = window.mapArea()->grab().toImage();
    ASSERT_EQ(grab.size(), window.mapArea()->size());
    const PixelPoint rhine = window.view().toWindow(9.50818, 47.14073);
    // 0.00396 degrees east is a short step onto the bank beside the river, and the test expects it
    // to be off the water at this level.
    const PixelPoint land = window.view().toWindow(9.50818 + 0.00396, 47.14073);
    EXPECT_TRUE(isWater(grab.pixel(int(rhine.x), int(rhine.y))));
    EXPECT_FALSE(isWater(grab.pixel(int(land.x), int(land.y))));
}

TEST_F(MapWindow, WithoutAnyMapTheWindowSaysNoMapfile) {
    Zielfenster window(dir.path());
    window.resize(600, 400);
    window.show();
    // With no installed map, the base layer is read straight after ShowKarte, without waiting for
    // the drawing signal.
    window.ShowKarte(9.5, 47.1);
    // Something dark is written at the top left, the rest stays the empty map colour.
    const QImage& base = window.baseLayer();
    EXPECT_TRUE(writtenAtTopLeft(base));
    // (230, 230, 230) is the empty map colour; the pixel 20 in from the lower right corner lies
    // far from the text.
    EXPECT_EQ(base.pixel(base.width() - 20, base.height() - 20), QColor(230, 230, 230).rgba());
}

// Without the maps folder the engine makes it and an empty cache: the view is complete.
TEST_F(MapWindow, WithoutTheMapsFolderTheViewIsCompleteAndSaysNoMapfile) {
    // Removing only Maps/OSM keeps the marker pictures in Maps, so only the engine's creation of
    // the map folder and cache is tested.
    fs::remove_all(fs::path(dir.path()) / "Maps" / "OSM");
    Zielfenster window(dir.path());
    window.resize(600, 400);
    window.show();
    window.showAt(9.52, 47.14, 14);
    waitForBaseLayer(window);
    ASSERT_TRUE(window.baseLayerReady());
    EXPECT_TRUE(writtenAtTopLeft(window.baseLayer()));
}

// An installed map whose store is gone is named once; the map beside it still draws.
TEST_F(MapWindow, AnInstalledMapThatCannotBeReadIsANoticeOnceAndTheOthersDraw) {
    installLiechtenstein();
    // A .dat entry names a store file that was never written, so monaco is listed as installed but
    // cannot be opened.
    std::ofstream(dir.path() + "/Maps/OSM/monaco.dat")
        << "[OSMMap]\r\nName=monaco\r\nStore=monaco.store\r\n";
    // infoText collects notices for the whole process, so it is cleared first so that only this
    // window's notices are counted.
    core::app().infoText.clear();
    Zielfenster window(dir.path());
    window.resize(800, 500);
    window.show();
    window.showAt(9.50818, 47.14073, 14);
    waitForBaseLayer(window);
    ASSERT_TRUE(window.baseLayerReady());
    const PixelPoint rhine = window.view().toWindow(9.50818, 47.14073);
    EXPECT_TRUE(isWater(window.baseLayer().pixel(int(rhine.x), int(rhine.y))));
    const std::string notice = "OSM Error -> (monaco.store: the map store is missing)";
    const std::string& info = core::app().infoText;
    const std::size_t first = info.find(notice);
    ASSERT_NE(first, std::string::npos) << info;
    // Panning causes a second drawing. Searching from just past the first hit must find nothing,
    // which shows the notice was not appended again.
    window.panBy(300, 0);
    waitForBaseLayer(window);
    EXPECT_EQ(info.find(notice, first + 1), std::string::npos);
}

// The "OSM" tab lists the installed maps; an import through the engine shows how it ended in the
// caption and adds its map to the list.
TEST_F(MapWindow, OsmListShowsTheInstalledMapsAndAnImportAddsItsMap) {
    // The empty-list text follows the language set when the window is built, so each language
    // needs a fresh window.
    core::language().languageName = "english";
    auto window = std::make_unique<Zielfenster>(dir.path());
    ASSERT_EQ(window->osmMapList()->count(), 1);
    EXPECT_EQ(window->osmMapList()->item(0)->text(), "No installed OSM-Maps found");
    core::language().languageName = "german";
    window = std::make_unique<Zielfenster>(dir.path());
    EXPECT_EQ(window->osmMapList()->item(0)->text(), "Keine installierten OSM-Karten gefunden");

    installLiechtenstein();
    window = std::make_unique<Zielfenster>(dir.path());
    // The list entry carries the install date as dd.MM.yyyy, which is today for a map imported by
    // this test.
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    ASSERT_EQ(window->osmMapList()->count(), 1);
    // A map added by installLiechtenstein is labelled Setup, while one imported through the
    // window's engine below is labelled Download.
    EXPECT_EQ(window->osmMapList()->item(0)->text(), "Setup (liechtenstein - " + today + ")");

    const auto importEnds = [&](const std::string& file, const std::string& name) {
        QEventLoop loop;
        // Only WorkEnde with result 2 ends the wait and other results are ignored. Both the good
        // and the failed import below are expected to end that way before the two-minute guard.
        QObject::connect(&window->engine(), &OsmEngine::WorkEnde, &loop, [&](int result) {
            if (result == 2) loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        // The import is started only after the connection exists, so its end cannot be missed.
        window->engine().ImportOSM(file, name);
        loop.exec();
    };
    importEnds(std::string(OSM_EXTRACTS_DIR) + "/monaco.osm.pbf", "monaco");
    EXPECT_EQ(window->windowTitle(), "OK - OSM Import monaco");
    ASSERT_EQ(window->osmMapList()->count(), 2);
    EXPECT_EQ(window->osmMapList()->item(1)->text(), "Download (monaco - " + today + ")");

    // An input file that does not exist: the caption still names the import but without OK, and
    // the list keeps its two entries.
    importEnds(dir.file("missing.osm.pbf"), "missing");
    EXPECT_TRUE(window->windowTitle().endsWith(" - OSM Import missing"))
        << qPrintable(window->windowTitle());
    EXPECT_FALSE(window->windowTitle().contains("OK")) << qPrintable(window->windowTitle());
    EXPECT_EQ(window->osmMapList()->count(), 2);
}

TEST_F(MapWindow, MarkerListShowsThePosPicturesAndTheChoiceIsKept) {
    // A BMP without the Pos_ prefix, which the combo must leave out.
    fs::copy_file(fs::path(dir.path()) / "Maps" / "Pos_Dot.bmp",
                  fs::path(dir.path()) / "Maps" / "notpos.bmp");
    Zielfenster window(dir.path());
    QStringList names;
    for (int i = 0; i < window.comboPfeil()->count(); ++i)
        names << window.comboPfeil()->itemText(i);
    // The entries drop the Pos_ prefix and the .bmp ending, and the copied notpos.bmp is absent.
    EXPECT_EQ(names, QStringList({"Arrow", "Dot", "Navi"}));
    EXPECT_EQ(window.comboPfeil()->currentText(), "Arrow");
    EXPECT_FALSE(window.marker().isNull());
    // The transparent colour is gone from the picture, the arrow's red is there.
    EXPECT_EQ(qAlpha(window.marker().pixel(1, 1)), 0);
    EXPECT_TRUE(isMarkerRed(window.marker().pixel(32, 30)));
    window.comboPfeil()->setCurrentIndex(1);
    // Choosing index 1 stores the full file name in setting 155 straight away.
    EXPECT_EQ(core::settings().wert(155), "Pos_Dot.bmp");
}

TEST_F(MapWindow, AMissingMarkerPictureIsANoticeAndTheMapStillDraws) {
    // Names a marker that does not exist and removes the whole Maps folder, so loading the picture
    // must fail.
    core::settings().setWert(155, "Pos_Gone.bmp");
    fs::remove_all(fs::path(dir.path()) / "Maps");
    core::app().infoText.clear();
    Zielfenster window(dir.path());
    EXPECT_TRUE(window.marker().isNull());
    EXPECT_NE(core::app().infoText.find("Error by loading position bitmap."), std::string::npos);
    window.resize(400, 300);
    window.show();
    gps::gpsState().Longitude = 9.5;
    gps::gpsState().Latitude = 47.1;
    window.ShowKarte(9.5, 47.1);
    // The overlay is still produced at the GPS position without any marker picture.
    EXPECT_FALSE(window.overlay().isNull());
}

TEST_F(MapWindow, PoiViewShowsTheTreeAndCheckingWritesTheDatabase) {
    core::language().languageName = "german";
    Zielfenster window(dir.path());
    QTreeWidget* tree = window.poiView();
    // The shipped database has three top-level groups, and the first one is expanded when the
    // window opens.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    QTreeWidgetItem* services = tree->topLevelItem(0);
    EXPECT_EQ(services->text(0), "Versorgung");
    EXPECT_TRUE(services->isExpanded());
    EXPECT_FALSE(services->font(0).bold()); // schools are hidden below it
    // The second group is bold while the first is not, so the tests tie boldness to whether
    // anything below a group is hidden.
    EXPECT_TRUE(tree->topLevelItem(1)->font(0).bold());
    QTreeWidgetItem* group = services->child(0);
    QTreeWidgetItem* fuel = nullptr;
    for (int i = 0; i < group->childCount(); ++i)
        if (group->child(i)->text(0) == "Tankstelle") fuel = group->child(i);
    ASSERT_NE(fuel, nullptr);
    // Unchecking in the widget updates the in-memory tree, the category set used for drawing and
    // the POI database file. stored reloads that file to prove the write happened.
    fuel->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(window.poiTree().find("C21100")->checked);
    EXPECT_EQ(window.poiTree().shownCategories().count(21100), 0u);
    PoiTree stored;
    ASSERT_TRUE(stored.load(dir.path() + "/POI/OSM/POIData.mdb", "german"));
    EXPECT_FALSE(stored.find("C21100")->checked);
    // A click shows the category's icon.
    window.poiView()->setCurrentItem(fuel);
    // setCurrentItem alone emits no itemClicked, so the signal is emitted by hand to reach the
    // handler that shows the icon.
    emit window.poiView()->itemClicked(fuel, 0);
    EXPECT_FALSE(window.poiImage()->pixmap().isNull());
}

TEST_F(MapWindow, WithoutThePoiDatabaseThePoiViewIsHiddenWithANotice) {
    // Without the POI folder there is no database; isVisible is only meaningful because the window
    // is shown.
    fs::remove_all(fs::path(dir.path()) / "POI");
    core::app().infoText.clear();
    Zielfenster window(dir.path());
    window.show();
    EXPECT_FALSE(window.poiView()->isVisible());
    EXPECT_NE(core::app().infoText.find("OSM POI-Database not found. Please run setup again."),
              std::string::npos);
}

// The marker's heading on the overlay: the arrow's area lies mostly behind its tip, so the
// heading points from the centroid of its red pixels to the position.
struct MarkerCase {
    const char* name;
    // Course in degrees, written into the GPS state before drawing.
    double course;
    // Whether the map turns with the course; when it does, the arrow is expected to point up
    // whatever the course.
    bool drehen;
    double headingDeg; // clockwise from up on the screen
};

// Reuses the MapWindow set-up, so each case gets a fresh folder and a reset GPS state.
class MarkerHeading : public MapWindow, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(MarkerHeading, ArrowPointsAlongTheCourseOrUpWhenTheMapTurns) {
    const MarkerCase& c = GetParam();
    Zielfenster window(dir.path());
    window.resize(700, 500);
    window.show();
    window.drehen()->setChecked(c.drehen);
    window.slidePfeil()->setValue(10);
    gps::gpsState().Longitude = 9.52;
    gps::gpsState().Latitude = 47.14;
    gps::gpsState().Course = static_cast<float>(c.course);
    window.showAt(9.52, 47.14, 13);
    const QImage& overlay = window.overlay();
    const PixelPoint at = window.view().toWindow(9.52, 47.14);
    double sx = 0, sy = 0;
    int n = 0;
    // Sums the coordinates of every red pixel on the overlay to find the arrow's centroid. No map
    // is installed here, so nothing else on the layer is that red.
    for (int y = 0; y < overlay.height(); ++y)
        for (int x = 0; x < overlay.width(); ++x)
            if (isMarkerRed(overlay.pixel(x, y))) {
                sx += x;
                sy += y;
                ++n;
            }
    // More than 200 red pixels rules out an absent marker, for which the centroid would mean
    // nothing.
    ASSERT_GT(n, 200);
    const double dx = at.x - sx / n, dy = at.y - sy / n;
    // atan2(dx, -dy) measures clockwise from screen up, because y grows downward. For an arrow
    // pointing east the centroid lies west of the tip, so dx > 0 and dy is about 0, which gives
    // 90.
    double heading = std::atan2(dx, -dy) * 180 / M_PI;
    // Folds the difference into 0..360 and then takes the shorter way round. A heading of -179
    // against 180 gives |-359| = 359, and min(359, 1) = 1 degree, within the 6 allowed.
    double diff = std::fmod(std::abs(heading - c.headingDeg) + 360, 360);
    EXPECT_LT(std::min(diff, 360 - diff), 6) << "heading " << heading;
}

// The turning cases include a course that is not a right angle, which must also come out pointing
// up.
INSTANTIATE_TEST_SUITE_P(Course, MarkerHeading,
                         ::testing::Values(MarkerCase{"North", 0, false, 0},
                                           MarkerCase{"East", 90, false, 90},
                                           MarkerCase{"South", 180, false, 180},
                                           MarkerCase{"EastTurning", 90, true, 0},
                                           MarkerCase{"SouthWestTurning", 225, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapWindow, StartFollowsThePositionAndStopGivesThePanelBack) {
    // The receiver is marked running and the position set before the window is built, so the
    // window starts with both.
    core::app().gpsRunning = true;
    gps::gpsState().Longitude = 9.52;
    gps::gpsState().Latitude = 47.14;
    Zielfenster window(dir.path());
    window.resize(800, 500);
    window.show();
    EXPECT_TRUE(window.timerStart().isActive());
    EXPECT_EQ(window.timerStart().interval(), 13000);
    // Starting stops the start timer, runs the three following timers and hides the side panel so
    // that the map takes the window.
    window.Starten_Click();
    EXPECT_TRUE(window.started());
    EXPECT_FALSE(window.timerStart().isActive());
    EXPECT_TRUE(window.timerShowMap().isActive());
    EXPECT_TRUE(window.timerZoom().isActive());
    EXPECT_TRUE(window.timerFokus().isActive());
    EXPECT_FALSE(window.sidePanel()->isVisible());
    EXPECT_EQ(window.startButton()->text(), "Stop");

    // Standing still with "Autozoom": level 15 at once; the view is centred on the position.
    window.Timer_ShowMap_Tick();
    // Zoom factor 1000 goes with level 15, and once the target is reached the update interval
    // drops to 450 ms.
    EXPECT_DOUBLE_EQ(window.view().zoomFactor(), 1000);
    EXPECT_EQ(window.timerShowMap().interval(), 450);
    // The centre is held in units of 1e-5 degree, so 9.52 gives 952000 and 47.14 gives 4714000,
    // within 2 units of rounding.
    EXPECT_NEAR(window.view().centre().lonE5, 952000, 2);
    EXPECT_NEAR(window.view().centre().latE5, 4714000, 2);
    EXPECT_TRUE(window.latitudeBox().contains("47.14000"));

    // A small move keeps the base layer and moves the marker; a large one rebuilds it.
    const int builds = window.baseLayerBuilds();
    // 9.5201 is 10 units east, a small move that leaves the centre at 952000. 9.53 below is 1000
    // units away, which re-centres the view and rebuilds the layer.
    gps::gpsState().Longitude = 9.5201;
    window.Timer_ShowMap_Tick();
    EXPECT_EQ(window.baseLayerBuilds(), builds);
    EXPECT_NEAR(window.view().centre().lonE5, 952000, 2);
    gps::gpsState().Longitude = 9.53;
    window.Timer_ShowMap_Tick();
    EXPECT_EQ(window.baseLayerBuilds(), builds + 1);
    EXPECT_NEAR(window.view().centre().lonE5, 953000, 2);

    // A slow machine waits longer; a disconnected receiver stops the following.
    core::app().systemMode = 6;
    window.Timer_ShowMap_Tick();
    EXPECT_EQ(window.timerShowMap().interval(), 1050);
    core::app().gpsRunning = false;
    // With gpsRunning false, the next tick stops the show-map timer instead of moving the view.
    window.Timer_ShowMap_Tick();
    EXPECT_FALSE(window.timerShowMap().isActive());

    // A second click toggles back, so the panel returns and the button reads Start.
    window.Starten_Click();
    EXPECT_FALSE(window.started());
    EXPECT_TRUE(window.sidePanel()->isVisible());
    EXPECT_EQ(window.startButton()->text(), "Start");
}

TEST_F(MapWindow, AutozoomConvergesFromFarOutInSteps) {
    core::app().gpsRunning = true;
    gps::gpsState().Longitude = 9.52;
    gps::gpsState().Latitude = 47.14;
    gps::gpsState().Speed = 120;
    Zielfenster window(dir.path());
    window.resize(800, 500);
    window.show();
    // Level 5 starts the view at factor 2, far below the 150 that the speed of 120 leads to.
    window.showAt(9.52, 47.14, 5); // factor 2
    window.Timer_ShowMap_Tick();
    // Autozoom moves in steps, not at once. Factor 2 becomes 6.1 on the first tick, and each step
    // is about threefold until 150 is reached on the fourth tick, at level 11.
    EXPECT_DOUBLE_EQ(window.view().zoomFactor(), 6.1);
    // While the zoom is still converging the timer runs every 2000 ms; at the target it returns to
    // 450.
    EXPECT_EQ(window.timerShowMap().interval(), 2000);
    window.Timer_ShowMap_Tick();
    window.Timer_ShowMap_Tick();
    window.Timer_ShowMap_Tick(); // 18.4, 55.3, then 150 reached
    EXPECT_DOUBLE_EQ(window.view().zoomFactor(), 150);
    EXPECT_EQ(window.view().zoomLevel(), 11);
    EXPECT_EQ(window.timerShowMap().interval(), 450);
}

TEST_F(MapWindow, ManualZoomAndPanPauseFollowingUntilTheTimersCheckItAgain) {
    Zielfenster window(dir.path());
    window.resize(900, 600);
    window.show();
    window.showAt(9.52, 47.14, 12);
    // A manual zoom unchecks autozoom and scrollMap, which pauses following. It restarts the two
    // timers that turn them back on after 17 and 12 seconds.
    window.zoomIn();
    EXPECT_FALSE(window.autozoom()->isChecked());
    EXPECT_FALSE(window.scrollMap()->isChecked());
    EXPECT_EQ(window.timerZoom().interval(), 17000);
    EXPECT_EQ(window.timerFokus().interval(), 12000);
    EXPECT_TRUE(window.timerZoom().isActive() && window.timerFokus().isActive());
    // The zoom is redrawn 250 ms later, once for several steps.
    EXPECT_TRUE(window.zoomRedrawTimer().isActive());
    EXPECT_EQ(window.zoomRedrawTimer().interval(), 250);
    // A second zoomIn arrives before the redraw fires, so the level goes from 12 to 14 with a
    // single redraw. flushZoomRedraw runs that redraw now instead of after 250 ms.
    window.zoomIn();
    window.flushZoomRedraw();
    EXPECT_EQ(window.view().zoomLevel(), 14);
    // The standard button's tooltip names the standard factor 750, which zoomStandard returns to
    // at level 14.
    EXPECT_EQ(window.standardButton()->toolTip(), "750");
    // Firing each timer by hand shows that it turns its own box back on: the focus timer checks
    // scrollMap and the zoom timer checks autozoom.
    window.Timer_Fokus_Tick();
    EXPECT_TRUE(window.scrollMap()->isChecked());
    window.Timer_Zoom_Tick();
    EXPECT_TRUE(window.autozoom()->isChecked());
    // The view is already at level 14, so zoomStandard leaves the level unchanged.
    window.zoomStandard();
    window.flushZoomRedraw();
    EXPECT_EQ(window.view().zoomLevel(), 14);
}

// Arrow keys pan by a third of the map area, page keys step the level within 1 to 15.
struct KeyCase {
    const char* name;
    // Qt key code sent to the map area.
    int key;
    // Expected pan in thirds of the width and height; the sign gives the direction, with y growing
    // downward.
    double dxThirds, dyThirds;
    // Expected change of level, +1 for PageUp and -1 for PageDown.
    int levelStep;
};

class MapKeys : public MapWindow, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MapKeys, MoveTheViewOrStepTheLevel) {
    const KeyCase& c = GetParam();
    Zielfenster window(dir.path());
    window.resize(900, 600);
    window.show();
    window.showAt(9.52, 47.14, 13);
    const MapView before = window.view();
    // Converts the thirds into the new centre's pixel. For Right in a 900-pixel width, 450 * (1 +
    // 2/3) = 750, which is 300 pixels right of the old centre at 450, a third of the width.
    const PointE5 expected = before.fromWindow(before.width() / 2.0 * (1 + 2 * c.dxThirds / 3),
                                               before.height() / 2.0 * (1 + 2 * c.dyThirds / 3));
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    // The key goes to the map area; page keys change the level through the delayed zoom redraw,
    // hence the flush.
    QApplication::sendEvent(window.mapArea(), &press);
    window.flushZoomRedraw();
    EXPECT_NEAR(window.view().centre().lonE5, expected.lonE5, 3);
    EXPECT_NEAR(window.view().centre().latE5, expected.latE5, 3);
    EXPECT_EQ(window.view().zoomLevel(), 13 + c.levelStep);
}

INSTANTIATE_TEST_SUITE_P(Keys, MapKeys,
                         ::testing::Values(KeyCase{"Left", Qt::Key_Left, -1, 0, 0},
                                           KeyCase{"Right", Qt::Key_Right, 1, 0, 0},
                                           KeyCase{"Up", Qt::Key_Up, 0, -1, 0},
                                           KeyCase{"Down", Qt::Key_Down, 0, 1, 0},
                                           KeyCase{"PageUp", Qt::Key_PageUp, 0, 0, 1},
                                           KeyCase{"PageDown", Qt::Key_PageDown, 0, 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapWindow, DraggingMovesTheCentreByTheDragVectorOnRelease) {
    Zielfenster window(dir.path());
    window.resize(900, 600);
    window.show();
    window.showAt(9.52, 47.14, 13);
    // The press at (300, 300) and release at (420, 380) make a drag of (120, 80). The map follows
    // the pointer, so the new centre is the point that was at (450 - 120, 300 - 80) = (330, 220).
    const PointE5 expected = window.view().fromWindow(window.view().width() / 2.0 - 120,
                                                      window.view().height() / 2.0 - 80);
    const int builds = window.baseLayerBuilds();
    QWidget* area = window.mapArea();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 300),
                      area->mapToGlobal(QPointF(300, 300)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(area, &press);
    // An intermediate move; only the release position decides where the view ends.
    QMouseEvent move(QEvent::MouseMove, QPointF(400, 350), area->mapToGlobal(QPointF(400, 350)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    EXPECT_EQ(window.baseLayerBuilds(), builds); // nothing is drawn while dragging
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(420, 380),
                        area->mapToGlobal(QPointF(420, 380)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(area, &release);
    EXPECT_EQ(window.baseLayerBuilds(), builds + 1);
    EXPECT_NEAR(window.view().centre().lonE5, expected.lonE5, 3);
    EXPECT_NEAR(window.view().centre().latE5, expected.latE5, 3);
    // Dragging also pauses following by unchecking scrollMap.
    EXPECT_FALSE(window.scrollMap()->isChecked());
}

// Panning east across the antimeridian comes out in the far west, where the maps of that side
// lie; panning north stops at the pole.
TEST_F(MapWindow, PanningGoesRoundTheAntimeridianAndStopsAtThePole) {
    Zielfenster window(dir.path());
    window.resize(900, 600);
    window.show();
    window.showAt(179.95, 0, 8);
    // step is the longitude from the left edge to the centre, half the window's width in degrees,
    // which panBy(width / 2) moves the centre by.
    const double step = 179.95 - window.view().fromWindow(0, 0).lonE5 / 1e5;
    window.panBy(window.view().width() / 2.0, 0);
    // 179.95 + step would pass 180, so 360 is taken off and the centre lands near -180.05 + step.
    EXPECT_NEAR(window.view().centre().lonE5 / 1e5, 179.95 + step - 360, 0.001);
    window.showAt(10, 89.9, 8);
    // Three pans north of a third of the height each would pass 90 when starting from 89.9. The
    // centre stays at exactly 9000000, with the longitude untouched.
    for (int i = 0; i < 3; ++i) window.panBy(0, -window.view().height() / 3.0);
    EXPECT_EQ(window.view().centre().latE5, 9000000);
    EXPECT_EQ(window.view().centre().lonE5, 1000000);
}

TEST_F(MapWindow, WheelStepsTheZoomLikeTheButtons) {
    Zielfenster window(dir.path());
    window.resize(900, 600);
    window.show();
    window.showAt(9.52, 47.14, 12);
    QWidget* area = window.mapArea();
    // An angleDelta of 240 is two notches of 120, so this one event steps the level twice, from 12
    // to 14.
    QWheelEvent up(QPointF(100, 100), area->mapToGlobal(QPointF(100, 100)), QPoint(),
                   QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &up);
    window.flushZoomRedraw();
    EXPECT_EQ(window.view().zoomLevel(), 14);
    QWheelEvent down(QPointF(100, 100), area->mapToGlobal(QPointF(100, 100)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &down);
    window.flushZoomRedraw();
    EXPECT_EQ(window.view().zoomLevel(), 13);
    // A touchpad sends a notch in parts of 15: eight of them make one step, seven none.
    const auto touchpad = [&](int delta, int times) {
        for (int i = 0; i < times; ++i) {
            QWheelEvent part(QPointF(100, 100), area->mapToGlobal(QPointF(100, 100)), QPoint(),
                             QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate,
                             false);
            QApplication::sendEvent(area, &part);
        }
        window.flushZoomRedraw();
    };
    touchpad(15, 7);
    EXPECT_EQ(window.view().zoomLevel(), 13);
    touchpad(15, 1);
    EXPECT_EQ(window.view().zoomLevel(), 14);
    // Turning back starts afresh: what was turned up does not count against it.
    touchpad(15, 7);
    touchpad(-15, 8);
    EXPECT_EQ(window.view().zoomLevel(), 13);
}

// "3D" and "drehen" redraw the base layer at once: "3D" shows 2.5 times less longitude across the
// same window, "drehen" turns the map by the course; unchecked, the view is as before.
struct ViewBoxCase {
    const char* name;
    bool threeD;
    // Longitude span after checking the box divided by the span before: 1/2.5 for 3D and 1 for
    // drehen.
    double lonSpanRatio;
    bool rotating;
};

class ViewBoxes : public MapWindow, public ::testing::WithParamInterface<ViewBoxCase> {};

TEST_P(ViewBoxes, RedrawTheBaseLayerAndChangeTheView) {
    const ViewBoxCase& c = GetParam();
    // A course of 90 gives the turning box a course to turn the map by.
    gps::gpsState().Course = 90;
    Zielfenster window(dir.path());
    window.resize(900, 600);
    window.show();
    window.showAt(9.52, 47.14, 13);
    const MapView before = window.view();
    // Spans are taken from the view's corners in 1e-5 degree; the latitude span must stay
    // unchanged in both cases.
    const auto lonSpan = [](const MapView& v) { return v.southEast().lonE5 - v.northWest().lonE5; };
    const auto latSpan = [](const MapView& v) { return v.northWest().latE5 - v.southEast().latE5; };
    const int builds = window.baseLayerBuilds();
    QCheckBox* box = c.threeD ? window.threeD() : window.drehen();
    box->setChecked(true);
    // Checking a box redraws at once, one build per toggle, without waiting for a timer.
    EXPECT_EQ(window.baseLayerBuilds(), builds + 1);
    EXPECT_NEAR(double(lonSpan(window.view())) / lonSpan(before), c.lonSpanRatio, 0.01);
    EXPECT_NEAR(double(latSpan(window.view())) / latSpan(before), 1, 0.01);
    EXPECT_EQ(window.view().rotating(), c.rotating);
    // Neither box moves the centre of the view.
    EXPECT_EQ(window.view().centre(), before.centre());
    box->setChecked(false);
    EXPECT_EQ(window.baseLayerBuilds(), builds + 2);
    EXPECT_EQ(lonSpan(window.view()), lonSpan(before));
    EXPECT_FALSE(window.view().rotating());
}

INSTANTIATE_TEST_SUITE_P(MapWindow, ViewBoxes,
                         ::testing::Values(ViewBoxCase{"ThreeD", true, 1 / 2.5, false},
                                           ViewBoxCase{"Drehen", false, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Beyond level 15 "Zoom +" multiplies by 1.5 up to its cap; "Zoom -" comes back the same way.
TEST_F(MapWindow, ZoomBeyondLevelFifteenIsCappedAndComesBack) {
    Zielfenster window(dir.path());
    window.resize(600, 400);
    window.show();
    // Level 15 is the last level. Beyond it each zoomIn multiplies the factor by 1.5, and eight
    // steps reach kMaxZoomFactor.
    window.showAt(9.52, 47.14, 15);
    for (int i = 0; i < 8; ++i) window.zoomIn();
    window.flushZoomRedraw();
    EXPECT_DOUBLE_EQ(window.view().zoomFactor(), kMaxZoomFactor);
    window.zoomOut();
    // One step out divides the capped factor by 1.5, not the factor that eight uncapped steps
    // would have reached.
    EXPECT_DOUBLE_EQ(window.view().zoomFactor(), kMaxZoomFactor / 1.5);
    for (int i = 0; i < 4; ++i) window.zoomOut();
    // Four more steps out end exactly at 750, the factor the standard button names.
    EXPECT_DOUBLE_EQ(window.view().zoomFactor(), 750);
}

// --- Picture menu -----------------------------------------------------------------------------

class MapPicture : public MapWindow {
protected:
    // Every picture test needs a drawn map, so the set-up installs Liechtenstein and waits for the
    // first base layer at Vaduz. A fatal failure in SetUp skips the test body.
    void SetUp() override {
        MapWindow::SetUp();
        installLiechtenstein();
        window = std::make_unique<Zielfenster>(dir.path());
        window->resize(1000, 700);
        window->show();
        window->showAt(9.5209, 47.1410, 14); // Vaduz
        waitForBaseLayer(*window);
        ASSERT_TRUE(window->baseLayerReady());
    }
    std::unique_ptr<Zielfenster> window;
};

TEST_F(MapPicture, MenuOffersTheEntriesAndSetsTheClickedPointAsDestination) {
    // Separators are skipped, so only the entry texts are compared, in menu order.
    QStringList entries;
    for (QAction* a : window->pictureMenu()->actions())
        if (!a->isSeparator()) entries << a->text();
    EXPECT_EQ(entries,
              QStringList({"Zielpunkt setzen", "Startpunkt setzen", "Save...", "Print..."}));
    QWidget* area = window->mapArea();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 150),
                      area->mapToGlobal(QPointF(200, 150)), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    // The right-click records the clicked point, which the first menu action then uses.
    QApplication::sendEvent(area, &press);
    window->pictureMenu()->actions()[0]->trigger();
    window->pictureMenu()->hide();
    ASSERT_TRUE(window->destination().has_value());
    // The destination is exactly the clicked pixel as converted by the view, and the start point
    // stays unset.
    EXPECT_EQ(*window->destination(), window->view().fromWindow(200, 150));
    EXPECT_FALSE(window->startPoint().has_value());
}

TEST_F(MapPicture, CurrentStreetIsTheDestinationsWithoutGpsAndThePositionsWithIt) {
    EXPECT_FALSE(window->currentStreet().known()); // no receiver, no destination
    // "Zielpunkt setzen" on the Fuerst-Franz-Josef-Strasse.
    const PixelPoint street = window->view().toWindow(9.51899, 47.14580);
    QWidget* area = window->mapArea();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(street.x, street.y),
                      area->mapToGlobal(QPointF(street.x, street.y)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(area, &press);
    window->pictureMenu()->actions()[0]->trigger();
    window->pictureMenu()->hide();
    // The redraw at level 13 works out the current street; the destination's street is used
    // because no receiver is running.
    window->showAt(9.5209, 47.1410, 13);
    waitForBaseLayer(*window);
    EXPECT_EQ(window->currentStreet().name, "F\xfcrst-Franz-Josef-Strasse");
    // The receiver connected, its position on the Landstrasse: the position counts.
    core::app().gpsRunning = true;
    gps::gpsState().Longitude = 9.51529;
    gps::gpsState().Latitude = 47.14497;
    // Once gpsRunning is set, the position near the Landstrasse decides, even though a destination
    // is still set.
    window->showAt(9.5209, 47.1410, 14);
    waitForBaseLayer(*window);
    EXPECT_EQ(window->currentStreet().name, "Landstrasse");
    EXPECT_FALSE(window->currentStreet().uncertain);
}

TEST_F(MapPicture, SaveWritesTheBaseLayerAndProposesTheNearbyPlace) {
    // At level 14 near Vaduz there is a nearby place to name the picture after.
    EXPECT_FALSE(window->proposedPictureName().isEmpty());
    // Both formats are written at the base layer's size; the file ending chooses the format.
    for (const char* name : {"vaduz.png", "vaduz.jpg"}) {
        const QString file = QString::fromStdString(dir.file(name));
        ASSERT_TRUE(window->savePicture(file)) << name;
        const QImage saved(file);
        EXPECT_EQ(saved.size(), window->baseLayer().size()) << name;
    }
    core::app().infoText.clear();
    // A folder that does not exist makes savePicture return false and leave a notice.
    EXPECT_FALSE(window->savePicture(QString::fromStdString(dir.file("no/such/folder/x.png"))));
    EXPECT_NE(core::app().infoText.find("Map picture not saved"), std::string::npos);
    // Far out the map shows no detail worth a place name.
    window->showAt(9.5209, 47.1410, 4);
    EXPECT_TRUE(window->proposedPictureName().isEmpty());
}

TEST_F(MapPicture, PrintedPageNamesPlaceDateCentreAndTheOdblLicence) {
    const std::string pdf = dir.file("map.pdf");
    {
        // The printer lives only in this block, so it is gone before the file is read.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        window->printPicture(printer);
    }
    QProcess text;
    // pdftotext with -layout and the output "-" writes the page's text to standard output, which
    // is read back as UTF-8.
    text.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(page.contains(QString::fromUtf8("\u00A9 OpenStreetMap contributors, ODbL")))
        << qPrintable(page);
    EXPECT_FALSE(page.contains("CC Attribution"));
    EXPECT_TRUE(page.contains("Ortavis - " + QDate::currentDate().toString(Qt::ISODate)));
    // The centre is rounded to two decimals, so 47.1410 gives 47.14 and 9.5209 gives 9.52.
    EXPECT_TRUE(page.contains(QString::fromUtf8("Breite : 47.14 - L\u00e4nge : 9.52")))
        << qPrintable(page);
    // The proposed place name appears on the printed page as well.
    EXPECT_TRUE(page.contains(window->proposedPictureName()));
}

TEST_F(MapPicture, AnUnreadableCacheIsANoticeOnceAndIsBuiltAgain) {
    // The drawing that ended the set-up may have asked for a wider cache, which the engine is
    // still writing: its rename would replace the broken file. Once the window and its engine
    // have gone, nothing writes the cache but this test.
    const std::string cache = window->engine().cacheFile();
    window.reset();
    ASSERT_TRUE(fs::exists(cache));
    {
        std::ofstream broken(cache, std::ios::binary | std::ios::trunc);
        // 4096 bytes of 'x' replace the cache file with content that cannot be read as a cache.
        broken << std::string(4096, 'x');
    }
    core::app().infoText.clear();
    window = std::make_unique<Zielfenster>(dir.path());
    window->resize(1000, 700);
    window->show();
    // The new window must use the same cache file, or the broken file would not be exercised.
    ASSERT_EQ(window->engine().cacheFile(), cache);
    window->showAt(9.50818, 47.14073, 14); // the Rhine
    // The one-pixel pan causes a second drawing, so the check below shows the notice is given once
    // across two drawings.
    window->panBy(1, 0);
    const std::string& info = core::app().infoText;
    const std::size_t first = info.find("OSM Exit -> (");
    ASSERT_NE(first, std::string::npos) << info;
    EXPECT_EQ(info.find("OSM Exit -> (", first + 1), std::string::npos);
    // The engine builds the cache again and the window draws from it.
    waitForBaseLayer(*window);
    ASSERT_TRUE(window->baseLayerReady());
    const PixelPoint rhine = window->view().toWindow(9.50818, 47.14073);
    // The Rhine point must lie inside the window before its pixel is read.
    ASSERT_GT(rhine.x, 0);
    ASSERT_LT(rhine.x, window->view().width());
    EXPECT_TRUE(isWater(window->baseLayer().pixel(int(rhine.x), int(rhine.y))))
        << std::hex << window->baseLayer().pixel(int(rhine.x), int(rhine.y)) << " "
        << window->baseLayerReady() << " " << std::dec << rhine.x << "," << rhine.y << " "
        << window->view().zoomLevel();
}

// A notice shown while the view is drawn lets the event loop run, where another redraw may be
// asked for (here the main window's information line asks for one): it is kept and drawn after
// the running one, at its point.
TEST_F(MapPicture, ARedrawAskedForWhileOneRunsIsDrawnAfterIt) {
    const std::string cache = window->engine().cacheFile();
    window.reset();
    {
        std::ofstream broken(cache, std::ios::binary | std::ios::trunc);
        broken << std::string(4096, 'x');
    }
    // Replaces the window services so that the first notice shown asks the map to redraw at
    // another point from inside the running drawing.
    struct Reentering : core::WindowServices {
        Zielfenster* map = nullptr;
        int redraws = 0;
        void showInfoText(const std::string&) override {
            // redraws++ == 0 lets only the first notice re-enter, so the nested drawing cannot
            // keep starting itself.
            if (map && redraws++ == 0) map->ShowKarte(9.5500, 47.1650, false);
        }
        // Clears the global hook when the object ends, so nothing calls into it afterwards.
        ~Reentering() override { core::setWindowServices(nullptr); }
    } services;
    // The hook is installed before the window is built, because the notice comes from the window's
    // first drawing.
    core::setWindowServices(&services);
    window = std::make_unique<Zielfenster>(dir.path());
    services.map = window.get();
    window->resize(1000, 700);
    window->show(); // its first drawing finds the broken cache: a notice
    // There is exactly one nested request, and the view ends at its point (9.55, 47.165) rather
    // than at Vaduz, so the kept redraw ran after the first one.
    EXPECT_EQ(services.redraws, 1);
    EXPECT_NEAR(window->view().centre().lonE5, 955000, 2);
    EXPECT_NEAR(window->view().centre().latE5, 4716500, 2);
}

struct ScaleCase {
    const char* name;
    // in is the picture's size; out is the size printScaled must return.
    QSize in, out;
};

class PrintScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(PrintScale, AtMost700WideAnd1200HighInProportion) {
    QImage picture(GetParam().in, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    // In the Wide case, 700 / 1280 scales 800 to 437.5, which becomes 437. In the Tall case, 1200
    // / 2000 = 0.6 gives 300 by 1200. A picture within both limits keeps its size.
    EXPECT_EQ(printScaled(picture).size(), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PrintScale,
                         ::testing::Values(ScaleCase{"Wide", {1280, 800}, {700, 437}},
                                           ScaleCase{"Tall", {500, 2000}, {300, 1200}},
                                           ScaleCase{"SmallStays", {400, 300}, {400, 300}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MapPictureFormats, SaveFilterListsWritableFormatsInTheMenuOrder) {
    // Only the ends of the filter are fixed: JPG comes first and PNG last, whatever lies between.
    const QString filter = pictureSaveFilter();
    EXPECT_TRUE(filter.startsWith("Map JPG-Format (*.jpg)")) << qPrintable(filter);
    EXPECT_TRUE(filter.endsWith("Map PNG-Format (*.png)")) << qPrintable(filter);
}

// Another window shows a traffic message: the view stops following and centres on the point,
// at least at a street level; the point is a red ring with the text above it, until following
// moves the view on.
TEST_F(MapWindow, PointFromAnotherWindowIsShownWithItsTextUntilFollowingMovesOn) {
    Zielfenster window(dir.path());
    window.resize(900, 600);
    window.show();
    window.showAt(9.52, 47.14, 9);
    // scrollMap is checked first, so the test can see ShowFromExtern uncheck it.
    window.scrollMap()->setChecked(true);
    // The \xB5 in the text separates lines of the info box, as MapInfoText below checks.
    window.ShowFromExtern(9.5093, 47.1660, "16 Zollstrasse\xB5Schaan: Unfall", true);
    EXPECT_FALSE(window.scrollMap()->isChecked());
    EXPECT_TRUE(window.timerFokus().isActive());
    // Shown from level 9, the point is brought in to level 13.
    EXPECT_EQ(window.view().zoomLevel(), 13);
    ASSERT_TRUE(window.infoPoint().has_value());
    EXPECT_EQ(window.infoPoint()->text, "16 Zollstrasse\xB5Schaan: Unfall");
    EXPECT_FALSE(window.latitudeBox().isEmpty());

    const PixelPoint at = window.view().toWindow(9.5093, 47.1660);
    const QImage& overlay = window.overlay();
    // The ring: red 10 pixels left and right of the point, not at its centre.
    EXPECT_TRUE(isMarkerRed(overlay.pixel(static_cast<int>(at.x) - 10, static_cast<int>(at.y))));
    EXPECT_TRUE(isMarkerRed(overlay.pixel(static_cast<int>(at.x) + 10, static_cast<int>(at.y))));
    EXPECT_FALSE(isMarkerRed(overlay.pixel(static_cast<int>(at.x), static_cast<int>(at.y))));
    // The box above it is light blue; below the point there is none.
    const QRgb box = overlay.pixel(static_cast<int>(at.x), static_cast<int>(at.y) - 30);
    // Blue above red by more than 40 marks the box's light blue, 30 pixels above the point.
    EXPECT_GT(qBlue(box), qRed(box) + 40);
    // Below the point the overlay equals the base layer, which shows nothing was drawn there.
    EXPECT_EQ(overlay.pixel(static_cast<int>(at.x), static_cast<int>(at.y) + 30),
              window.baseLayer().pixel(static_cast<int>(at.x), static_cast<int>(at.y) + 30));

    // A closer view stays as close as it was.
    window.showAt(9.52, 47.14, 15);
    // From level 15 the view is not zoomed out, and an empty text is accepted.
    window.ShowFromExtern(9.5093, 47.1660, "", true);
    EXPECT_EQ(window.view().zoomLevel(), 15);

    // The focus timer turns following back on, and the next ShowDaten drops the info point.
    window.Timer_Fokus_Tick(); // following again
    window.ShowDaten(9.52, 47.14);
    EXPECT_FALSE(window.infoPoint().has_value());
}

// Width by the text's length within 120 and 400 (and the window), kept 5 pixels inside the
// window, the lower edge 0.25 x s + 5 above the point.
struct InfoBoxCase {
    const char* name;
    double x;
    std::size_t length;
    // Width of the window the box must stay inside.
    int windowWidth;
    // Expected left edge and width of the box.
    double left, width;
};

class InfoBox : public ::testing::TestWithParam<InfoBoxCase> {};

TEST_P(InfoBox, StandsCentredAboveThePointInsideTheWindow) {
    const InfoBoxCase& c = GetParam();
    // s is 40 here, so the lower edge stands 0.25 * 40 + 5 = 15 above y 300.
    const InfoBoxPlacement box = infoBoxPlacement({c.x, 300}, c.length, c.windowWidth, 40);
    EXPECT_DOUBLE_EQ(box.width, c.width);
    EXPECT_DOUBLE_EQ(box.left, c.left);
    EXPECT_DOUBLE_EQ(box.bottom, 300 - 15);
}

// The width is four pixels per character, kept within 120..400: 10 characters give 40, raised to
// 120, and 300 give 1200, cut to 400. The left edge is x minus half the width, kept 5 inside each
// edge. So x 20 would give -80 and becomes 5, and x 890 would end at 990 and moves to 900 - 5 -
// 200 = 695. A 300-pixel window limits the width to 250, giving left 150 - 125 = 25.
INSTANTIATE_TEST_SUITE_P(
    MapWindow, InfoBox,
    ::testing::Values(InfoBoxCase{"ShortTextAtLeast120", 450, 10, 900, 390, 120},
                      InfoBoxCase{"FourPixelsACharacter", 450, 50, 900, 350, 200},
                      InfoBoxCase{"AtMost400", 450, 300, 900, 250, 400},
                      InfoBoxCase{"NarrowWindow", 150, 300, 300, 25, 250},
                      InfoBoxCase{"KeptInsideTheLeftEdge", 20, 50, 900, 5, 200},
                      InfoBoxCase{"KeptInsideTheRightEdge", 890, 50, 900, 695, 200}),
    test::NameMember());

TEST(MapInfoText, MicroSignAndLineEndsBreakTheLines) {
    // The literal is split after \xB5 because a hex escape takes every following hex digit.
    // Written as one string, \xB5B would be read as a single escape and the B would be lost.
    EXPECT_EQ(infoTextLines("A\xB5"
                            "B\r\nC\nD"),
              (std::vector<std::string>{"A", "B", "C", "D"}));
    // An empty text gives one empty line, not an empty vector.
    EXPECT_EQ(infoTextLines(""), std::vector<std::string>{""});
}

} // namespace
} // namespace ortavis::map::ui
