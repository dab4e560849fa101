#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "base/app_dir.h"
#include "base/app_state.h"
#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "gps/gps_state.h"
#include "map/osm_cache.h"
#include "map/osm_import.h"
#include "map/osm_store.h"
#include "map/raster_fixtures.h"
#include "map/ui/calibration_dialog.h"
#include "map/ui/zielfenster.h"
#include "support/case_names.h"
#include "support/process_records.h"
#include "support/temp_dir.h"

namespace ortavis::map::ui {
namespace {

namespace fs = std::filesystem;

// Runs the event loop until the window has drawn its base layer (the guard only ends a hung
// test; nothing here asserts time).
void waitForBaseLayer(Zielfenster& window) {
    QEventLoop loop;
    QObject::connect(&window, &Zielfenster::baseLayerDrawn, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (!window.baseLayerReady()) loop.exec();
}

// The magenta the pictures draw the Rhine's centre line in.
bool isPictureRhine(QRgb c) {
    return qRed(c) > 180 && qBlue(c) > 180 && qGreen(c) < 110;
}

// The Rhine's centre line as the installed map holds it (the vector Rhine).
std::vector<std::vector<PointE5>> vectorRhine(const std::string& mapsDir) {
    std::vector<std::vector<PointE5>> lines;
    for (const std::string& store : installedStores(mapsDir)) {
        OsmStoreReader reader;
        if (!reader.open(store)) continue;
        reader.ways(BoxE5{940000, 4700000, 960000, 4730000}, 15, [&](StoredWay&& way) {
            if (!way.area && way.typId.rfind("52", 0) == 0 &&
                way.name.find("Rhein") != std::string::npos)
                lines.push_back(std::move(way.points));
        });
    }
    return lines;
}

// Metres from a point to the nearest segment of the lines (locally flat).
double metresToLines(double lon, double lat, const std::vector<std::vector<PointE5>>& lines) {
    const double mLat = 111320, mLon = 111320 * std::cos(lat * std::numbers::pi / 180);
    double best = 1e12;
    for (const auto& line : lines)
        for (std::size_t i = 1; i < line.size(); ++i) {
            const double ax = (line[i - 1].lonE5 / 1e5 - lon) * mLon;
            const double ay = (line[i - 1].latE5 / 1e5 - lat) * mLat;
            const double bx = (line[i].lonE5 / 1e5 - lon) * mLon;
            const double by = (line[i].latE5 / 1e5 - lat) * mLat;
            const double dx = bx - ax, dy = by - ay;
            const double len = dx * dx + dy * dy;
            const double t = len > 0 ? std::clamp(-(ax * dx + ay * dy) / len, 0.0, 1.0) : 0;
            best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
        }
    return best;
}

// The middle of each row's run of picture-Rhine pixels in the grab of the map area. The line is 3
// picture pixels wide, about 7 window pixels at the zoom of the tests.
constexpr int kSteepRun = 12;
std::vector<QPointF> pictureRhine(const QImage& grab) {
    std::vector<QPointF> centres;
    for (int y = 0; y < grab.height(); ++y) {
        int start = -1;
        for (int x = 0; x <= grab.width(); ++x) {
            const bool on = x < grab.width() && isPictureRhine(grab.pixel(x, y));
            if (on && start < 0) start = x;
            if (!on && start >= 0) {
                // Where the river runs across the row the middle of a long run is no point of
                // its centre line: only rows that it crosses steeply count.
                if (x - start <= kSteepRun)
                    centres.emplace_back((start + x - 1) / 2.0 + 0.5, y + 0.5);
                start = -1;
            }
        }
    }
    return centres;
}

// How many of the picture's Rhine pixels, taken back through the view's inverse transform, lie
// more than `pixels` window pixels from the vector Rhine, and the farthest.
struct RhineProbe {
    int far = 0;
    double worst = 0;
};
RhineProbe probeRhine(const MapView& view, const std::vector<QPointF>& centres,
                      const std::vector<std::vector<PointE5>>& rhine, double pixels) {
    // The zoom factor is window pixels per 1/100 degree of latitude.
    const double metresPerPixel = 1113.2 / view.zoomFactor();
    RhineProbe probe;
    for (const QPointF& p : centres) {
        const PointE5 g = view.fromWindow(p.x(), p.y());
        const double d = metresToLines(g.lonE5 / 1e5, g.latE5 / 1e5, rhine) / metresPerPixel;
        probe.worst = std::max(probe.worst, d);
        probe.far += d > pixels;
    }
    return probe;
}

// An AppDir with the shipped marker pictures and the Liechtenstein extract installed once for
// all tests of the suite.
class RasterWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        appDir = new test::TempDir;
        fs::create_directories(fs::path(appDir->path()) / "Maps" / "OSM");
        ImportRequest r;
        r.inputFile = std::string(OSM_EXTRACTS_DIR) + "/liechtenstein.osm.pbf";
        r.mapsDir = appDir->path() + "/Maps/OSM";
        ASSERT_TRUE(importOsm(r).ok);
    }
    static void TearDownTestSuite() {
        delete appDir;
        appDir = nullptr;
    }
    void SetUp() override {
        // Each test starts with the markers and without pictures or a list file.
        const fs::path maps = fs::path(appDir->path()) / "Maps";
        for (const auto& entry : fs::directory_iterator(maps))
            if (entry.is_regular_file()) fs::remove(entry.path());
        for (const char* marker : {"Pos_Arrow.bmp", "Pos_Dot.bmp", "Pos_Navi.bmp"})
            fs::copy_file(fs::path(core::shippedDataDir()) / "Maps" / marker, maps / marker);
        core::settings().setWert(155, "");
        gps::gpsState() = gps::GpsState{};
    }
    static std::string maps() { return appDir->path() + "/Maps"; }
    static test::TempDir* appDir;
    test::ProcessRecords saved;
};

test::TempDir* RasterWindow::appDir = nullptr;

struct RhineCase {
    std::string name;
    std::string file;
    std::string section;
    std::string size = "2000x2944";
};

class RasterRhine : public RasterWindow, public ::testing::WithParamInterface<RhineCase> {};

// The imported picture lies where the vector map says: every row's Rhine pixel of the picture,
// taken back through the inverse transform, lies within 2 window pixels of the installed map's
// Rhine, at a zoom near the picture's own scale.
TEST_P(RasterRhine, PictureRhineLiesWithinTwoPixelsOfTheVectorRhine) {
    const RhineCase& c = GetParam();
    const auto rhine = vectorRhine(maps() + "/OSM");
    ASSERT_FALSE(rhine.empty());
    Zielfenster window(appDir->path());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(window.importCalibration(QString::fromStdString(kRasterData + "/" + c.file)));
    window.showAt(9.50818, 47.14073, 9);
    waitForBaseLayer(window);
    ASSERT_EQ(window.view().map().name, c.section);
    EXPECT_EQ(window.labelMapInfo()->text().toStdString(), "Size: " + c.size);

    const std::vector<QPointF> centres = pictureRhine(window.mapArea()->grab().toImage());
    ASSERT_GT(centres.size(), 500u);
    const RhineProbe probe = probeRhine(window.view(), centres, rhine, 2);
    EXPECT_EQ(probe.far, 0) << "worst " << probe.worst << " pixels";

    // The same probes with the latitude taken as linear miss on the Mercator picture (the river
    // runs mostly north here, so a shift in latitude moves it along itself in many rows).
    if (window.view().map().mercator) {
        MapView linear = window.view();
        MapRecord r = linear.map();
        r.mercator = false;
        r.finish();
        linear.setMap(r);
        EXPECT_GT(probeRhine(linear, centres, rhine, 2).far, static_cast<int>(centres.size()) / 4);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RasterRhine,
    ::testing::Values(RhineCase{"ozi_mercator", "rheintal-mercator.map", "rheintal-mercator"},
                      RhineCase{"ozi_latlon", "rheintal-latlon.map", "rheintal-latlon"},
                      RhineCase{"map_calibrator", "rheintal-latlon.gmi", "rheintal-latlon"},
                      RhineCase{"ozi_point_lines_only", "rheintal-points.map", "rheintal-mercator"},
                      RhineCase{"ozi_scan_turned_7_degrees", "rheintal-turned.map",
                                "rheintal-turned", "2344x3166"}),
    test::NameMember{});

// The list box shows the imported map checked; its layer boxes start cleared and write the
// list file at once; an unchecked map is no longer chosen.
TEST_F(RasterWindow, ListBoxAndLayerBoxesEditTheMapAndSaveIt) {
    Zielfenster window(appDir->path());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(
        window.importCalibration(QString::fromStdString(kRasterData + "/rheintal-mercator.map")));
    ASSERT_EQ(window.mapListBox()->count(), 1);
    QListWidgetItem* item = window.mapListBox()->item(0);
    EXPECT_TRUE(item->text().startsWith("rheintal-mercator"));
    EXPECT_EQ(item->checkState(), Qt::Checked);
    const char* captions[] = {"Show City names", "Show Streets", "Areas (Industrial..)",
                              "Other (Railway..)"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(window.layerBox(i)->text(), captions[i]);
        EXPECT_FALSE(window.layerBox(i)->isChecked());
    }
    window.layerBox(1)->setChecked(true);
    core::IniFile ini(readFile(maps() + "/Maps.ini"));
    EXPECT_EQ(ini.value("rheintal-mercator", "ShowStreet"), "1");
    EXPECT_EQ(ini.value("rheintal-mercator", "ShowCities"), "0");
    EXPECT_TRUE(window.view().map().showStreet);

    window.ShowKarte(9.5, 47.14);
    EXPECT_EQ(window.view().map().name, "rheintal-mercator");
    item->setCheckState(Qt::Unchecked);
    ini = core::IniFile(readFile(maps() + "/Maps.ini"));
    EXPECT_EQ(ini.value("rheintal-mercator", "ShowMap"), "0");
    window.ShowKarte(9.5, 47.14);
    EXPECT_TRUE(window.view().map().isWorldMap());
    EXPECT_FALSE(window.layerBox(1)->isEnabled());

    EXPECT_NE(window.findChild<QPushButton*>("MapImport"), nullptr);
    EXPECT_NE(window.findChild<QPushButton*>("NextMap"), nullptr);
}

// Two pictures cover the point: the smaller is shown, "Next Map" steps to the larger one.
TEST_F(RasterWindow, NextMapStepsFromTheSmallerToTheLargerPicture) {
    Zielfenster window(appDir->path());
    window.resize(1280, 800);
    window.show();
    for (const char* file : {"rheintal-mercator.map", "rheintal-latlon.map"})
        ASSERT_TRUE(window.importCalibration(QString::fromStdString(kRasterData + "/" + file)));
    EXPECT_EQ(window.mapListBox()->count(), 2);
    window.showAt(9.50818, 47.14073, 9);
    EXPECT_EQ(window.view().map().name, "rheintal-latlon");
    window.findChild<QPushButton*>("NextMap")->click();
    EXPECT_EQ(window.view().map().name, "rheintal-mercator");
    EXPECT_EQ(
        window.mapListBox()->currentItem()->text().toStdString().rfind("rheintal-mercator", 0), 0u);
    // Clicking an entry of the list shows that map.
    for (int i = 0; i < window.mapListBox()->count(); ++i)
        if (window.mapListBox()->item(i)->text().startsWith("rheintal-latlon"))
            emit window.mapListBox()->itemClicked(window.mapListBox()->item(i));
    EXPECT_EQ(window.view().map().name, "rheintal-latlon");
}

// With "Show Streets" checked the vector layer is drawn over the picture and the source label
// says so.
TEST_F(RasterWindow, StreetsOverThePictureComeFromTheVectorMap) {
    Zielfenster window(appDir->path());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(
        window.importCalibration(QString::fromStdString(kRasterData + "/rheintal-mercator.map")));
    window.showAt(9.5155, 47.1448, 12);
    waitForBaseLayer(window);
    EXPECT_FALSE(window.labelDaten()->text().contains("Int.+"));
    window.layerBox(1)->setChecked(true);
    window.showAt(9.5155, 47.1448, 12);
    waitForBaseLayer(window);
    EXPECT_EQ(window.view().map().name, "rheintal-mercator");
    EXPECT_TRUE(window.labelDaten()->text().contains("Int.+"))
        << window.labelDaten()->text().toStdString();
}

// An imported map's alias names the two places of the map cache nearest to its middle.
TEST_F(RasterWindow, ImportedMapIsNamedAfterTheNearestPlaces) {
    Zielfenster window(appDir->path());
    window.resize(1280, 800);
    window.show();
    window.showAt(9.5215, 47.1410, 12); // Vaduz: the cache holds the places around it
    waitForBaseLayer(window);
    ASSERT_TRUE(
        window.importCalibration(QString::fromStdString(kRasterData + "/rheintal-mercator.map")));
    const std::string alias = window.view().map().alias;
    EXPECT_EQ(alias.rfind("rheintal-mercator [", 0), 0u) << alias;
    EXPECT_EQ(alias.back(), ']');
    EXPECT_NE(alias.find('/'), std::string::npos);
    const core::IniFile ini(readFile(maps() + "/Maps.ini"));
    EXPECT_EQ(ini.value("rheintal-mercator", "MapAlias"), alias);
}

// A calibration file whose picture cannot be found adds nothing and says so.
TEST_F(RasterWindow, ImportWithoutThePictureLeavesTheListAlone) {
    test::TempDir elsewhere;
    fs::copy_file(kRasterData + "/rheintal-latlon.map", elsewhere.file("rheintal-latlon.map"));
    Zielfenster window(appDir->path());
    EXPECT_FALSE(
        window.importCalibration(QString::fromStdString(elsewhere.file("rheintal-latlon.map"))));
    EXPECT_EQ(window.mapListBox()->count(), 0);
    EXPECT_FALSE(fs::exists(maps() + "/Maps.ini"));
}

struct DrehenCase {
    std::string name;
    std::string file;
};

class RasterDrehen : public RasterWindow, public ::testing::WithParamInterface<DrehenCase> {};

// With "drehen" the picture is drawn turned and enlarged so the window's corners stay covered;
// a turned scan is turned by its own angle and the course together.
TEST_P(RasterDrehen, TurnedPictureCoversTheCorners) {
    Zielfenster window(appDir->path());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(
        window.importCalibration(QString::fromStdString(kRasterData + "/" + GetParam().file)));
    gps::gpsState().Course = 45;
    window.drehen()->setChecked(true);
    window.showAt(9.50818, 47.14073, 9);
    waitForBaseLayer(window);
    const QImage& base = window.baseLayer();
    const QRgb empty = QColor(230, 230, 230).rgba();
    for (const QPoint corner :
         {QPoint(1, 1), QPoint(base.width() - 2, 1), QPoint(1, base.height() - 2),
          QPoint(base.width() - 2, base.height() - 2)})
        EXPECT_NE(base.pixel(corner), empty) << corner.x() << "," << corner.y();
    // The Rhine, running north here, now runs from the upper left to the lower right, and the
    // turned picture still lies on the vector Rhine.
    const std::vector<QPointF> centres = pictureRhine(window.mapArea()->grab().toImage());
    ASSERT_GT(centres.size(), 300u);
    EXPECT_GT(centres.back().x() - centres.front().x(), 300);
    // Scaled and turned, the steps of the picture's pixels run diagonally: 3.5 pixels here.
    const RhineProbe probe = probeRhine(window.view(), centres, vectorRhine(maps() + "/OSM"), 3.5);
    EXPECT_EQ(probe.far, 0) << "worst " << probe.worst << " pixels";
}

INSTANTIATE_TEST_SUITE_P(Cases, RasterDrehen,
                         ::testing::Values(DrehenCase{"aligned_scan", "rheintal-mercator.map"},
                                           DrehenCase{"scan_turned_7_degrees",
                                                      "rheintal-turned.map"}),
                         test::NameMember{});

// --- Calibrating a picture ---------------------------------------------------------------------

// Clicks the calibration picture on a picture pixel.
void clickPicture(CalibrationPicture* picture, PixelPoint pixel) {
    const QPointF at = picture->widgetPoint(pixel);
    QMouseEvent press(QEvent::MouseButtonPress, at, picture->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &press);
}

// Presses and releases the left button on the map area, moving by `drag` in between.
void clickMap(Zielfenster& window, QPointF at, QPointF drag = {}) {
    QWidget* area = window.mapArea();
    QMouseEvent press(QEvent::MouseButtonPress, at, area->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &press);
    const QPointF to = at + drag;
    if (!drag.isNull()) {
        QMouseEvent move(QEvent::MouseMove, to, area->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(area, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, area->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area, &release);
}

// The window point of the middle of a scan pixel of the shown map.
QPointF windowPoint(const Zielfenster& window, PixelPoint scan) {
    const MapRecord& map = window.view().map();
    const PixelPoint w =
        window.view().pictureToWindow(map.framePixel({scan.x + 0.5, scan.y + 0.5}));
    return {w.x, w.y};
}

void type(QLineEdit* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    box->setText(text);
    emit box->editingFinished();
}

void chooseListed(Zielfenster& window, const QString& alias) {
    for (int i = 0; i < window.mapListBox()->count(); ++i)
        if (window.mapListBox()->item(i)->text().startsWith(alias))
            emit window.mapListBox()->itemClicked(window.mapListBox()->item(i));
}

// "Kalib / not show" keeps the map being calibrated while the view moves, opens the dialog on
// it, and the points edited there are written into the list file by "Save".
TEST_F(RasterWindow, KalibKeepsTheMapAndItsDialogSavesTheEditedPoints) {
    Zielfenster window(appDir->path());
    window.resize(1280, 800);
    window.show();
    for (const char* file : {"rheintal-mercator.map", "rheintal-latlon.map"})
        ASSERT_TRUE(window.importCalibration(QString::fromStdString(kRasterData + "/" + file)));
    chooseListed(window, "rheintal-mercator");
    ASSERT_EQ(window.maps().currentMap().name, "rheintal-mercator");
    EXPECT_EQ(window.kalib()->text(), "Kalib / not show");
    window.kalib()->setChecked(true);
    CalibrationDialog* dialog = window.calibrationDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    const auto* tabs = dialog->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), "Calibration ");
    EXPECT_TRUE(dialog->mapLabel()->text().startsWith("rheintal-mercator"));

    // The points as the list file holds them: the picture's corners.
    using C = CalibrationCorner;
    EXPECT_EQ(dialog->xBox(C::NorthEast)->value(), 2000);
    EXPECT_EQ(dialog->yBox(C::BottomMiddle)->value(), 2944);
    EXPECT_EQ(dialog->longitudeBox(C::NorthWest)->text(), "9.000000");
    EXPECT_EQ(dialog->latitudeBox(C::NorthEast)->text(), "47.700000");
    EXPECT_EQ(dialog->latitudeBox(C::NorthWest), nullptr);
    EXPECT_EQ(dialog->longitudeBox(C::BottomMiddle), nullptr);
    EXPECT_EQ(dialog->problemLabel()->text(), "");

    // The smaller map covers the point, yet the map being calibrated stays.
    window.showAt(9.50818, 47.14073, 9);
    EXPECT_EQ(window.view().map().name, "rheintal-mercator");

    // A click takes the pixel of the chosen point and chooses the next one.
    EXPECT_TRUE(dialog->pickButton(C::NorthWest)->isChecked());
    clickPicture(dialog->picture(), {250, 400});
    EXPECT_EQ(dialog->xBox(C::NorthWest)->value(), 250);
    EXPECT_EQ(dialog->yBox(C::NorthWest)->value(), 400);
    EXPECT_TRUE(dialog->pickButton(C::SouthWest)->isChecked());
    type(dialog->longitudeBox(C::NorthWest), "9 07.5 E");
    EXPECT_EQ(dialog->longitudeBox(C::NorthWest)->text(), "9.125000");
    type(dialog->latitudeBox(C::NorthEast), "siebenundvierzig");
    EXPECT_TRUE(dialog->problemLabel()->text().startsWith("Not a latitude"));
    const std::string before = readFile(maps() + "/Maps.ini");
    EXPECT_FALSE(dialog->save());
    EXPECT_EQ(readFile(maps() + "/Maps.ini"), before);
    EXPECT_EQ(dialog->latitudeBox(C::NorthEast)->text(), "siebenundvierzig");
    type(dialog->latitudeBox(C::NorthEast), "47.7");
    ASSERT_TRUE(dialog->save());
    const core::IniFile ini(readFile(maps() + "/Maps.ini"));
    EXPECT_EQ(ini.value("rheintal-mercator", "LeftTopX"), "250");
    EXPECT_EQ(ini.value("rheintal-mercator", "LeftTopY"), "400");
    EXPECT_EQ(ini.value("rheintal-mercator", "LeftTopLon"), "9.125");
    EXPECT_EQ(ini.value("rheintal-mercator", "RightTopLat"), "47.7");
    EXPECT_EQ(window.view().map().leftTopX, 250);

    // "Close" unchecks the box, and the choice follows the point again.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "Close") b->click();
    EXPECT_FALSE(window.kalib()->isChecked());
    EXPECT_FALSE(dialog->isVisible());
    window.showAt(9.50818, 47.14073, 9);
    EXPECT_EQ(window.view().map().name, "rheintal-latlon");
}

// A picture whose list entry was never calibrated is skipped by the choice; chosen in the list
// and calibrated by four clicks and typed coordinates, it is chosen and lies on the vector map.
TEST_F(RasterWindow, UncalibratedScanIsCalibratedByClicksAndThenLiesOnTheMap) {
    fs::copy_file(kRasterData + "/rheintal-latlon.png", maps() + "/scan.png");
    // Without vector layers over it, so that the picture's own Rhine shows.
    std::ofstream(maps() + "/Maps.ini") << "[scan]\nMapAlias=Scan\nLeftTopLon=0\nShowStreet=0\n"
                                           "ShowCities=0\nShowAreas=0\nShowOther=0\n";
    Zielfenster window(appDir->path());
    window.resize(1280, 800);
    window.show();
    ASSERT_EQ(window.mapListBox()->count(), 1);
    window.showAt(9.50818, 47.14073, 9);
    waitForBaseLayer(window);
    EXPECT_TRUE(window.view().map().isWorldMap());

    chooseListed(window, "Scan");
    EXPECT_EQ(window.maps().currentMap().name, "scan");
    EXPECT_TRUE(window.view().map().isWorldMap()); // nothing to place it by yet
    EXPECT_TRUE(std::isfinite(window.view().northWest().lonE5 + 0.0));
    window.kalib()->setChecked(true);
    CalibrationDialog* dialog = window.calibrationDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->problemLabel()->text(), "");
    EXPECT_EQ(dialog->picture()->pictureSize(), QSize(2000, 2944));

    // The calibration points of the picture, 100 pixels inside its corners.
    using C = CalibrationCorner;
    for (PixelPoint p : {PixelPoint{100, 100}, PixelPoint{100, 2844}, PixelPoint{1900, 100},
                         PixelPoint{1000, 2844}})
        clickPicture(dialog->picture(), p);
    type(dialog->longitudeBox(C::NorthWest), "9.05");
    type(dialog->latitudeBox(C::NorthEast), "47 39.96198 N");
    type(dialog->longitudeBox(C::NorthEast), "9,95");
    type(dialog->latitudeBox(C::BottomMiddle), "46\xC2\xB0"
                                               "44.03802'");
    EXPECT_EQ(dialog->problemLabel()->text(), "");
    ASSERT_TRUE(dialog->save());
    window.kalib()->setChecked(false);

    window.showAt(9.50818, 47.14073, 9);
    waitForBaseLayer(window);
    ASSERT_EQ(window.view().map().name, "scan");
    const std::vector<QPointF> centres = pictureRhine(window.mapArea()->grab().toImage());
    ASSERT_GT(centres.size(), 500u);
    const RhineProbe probe = probeRhine(window.view(), centres, vectorRhine(maps() + "/OSM"), 2);
    EXPECT_EQ(probe.far, 0) << "worst " << probe.worst << " pixels";
}

// A sheet in a projection we do not compute: read as Latitude/Longitude with a notice where its
// points agree, refused with the reason where they do not.
TEST_F(RasterWindow, ForeignProjectionIsReadWithANoticeOrRefused) {
    test::TempDir download;
    fs::copy_file(kRasterData + "/rheintal-latlon.png", download.file("rheintal-latlon.png"));
    std::string text = readFile(kRasterData + "/rheintal-latlon.map");
    const auto replace = [&](std::string& in, const std::string& from, const std::string& to) {
        const auto at = in.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        in.replace(at, from.size(), to);
    };
    replace(text, "Map Projection,Latitude/Longitude", "Map Projection,Transverse Mercator");
    std::string turned = text;
    // The top right corner 0.02 degree (59 pixels) south of the top left one.
    replace(turned, "MMPLL, 2,   9.950000,  47.666033", "MMPLL, 2,   9.950000,  47.646033");
    std::ofstream(download.file("sheet.map"), std::ios::binary) << text;
    std::ofstream(download.file("turned.map"), std::ios::binary) << turned;

    Zielfenster window(appDir->path());
    core::app().infoText.clear();
    EXPECT_FALSE(window.importCalibration(QString::fromStdString(download.file("turned.map"))));
    EXPECT_NE(core::app().infoText.find("Map import failed: turned.map (Map Projection Transverse "
                                        "Mercator cannot be placed as Latitude/Longitude"),
              std::string::npos)
        << core::app().infoText;
    EXPECT_EQ(window.mapListBox()->count(), 0);

    core::app().infoText.clear();
    ASSERT_TRUE(window.importCalibration(QString::fromStdString(download.file("sheet.map"))));
    EXPECT_NE(core::app().infoText.find(
                  "sheet.map: Map Projection Transverse Mercator is read as Latitude/Longitude"),
              std::string::npos)
        << core::app().infoText;
    EXPECT_FALSE(window.maps().currentMap().mercator);
}

// While the dialog is open, a click on the picture in the map window takes that picture pixel for
// the chosen point, as a click in the dialog's own view does; a drag still pans and takes
// nothing, and a click beside the picture takes nothing.
TEST_F(RasterWindow, ClickOnTheMapWindowTakesThePicturePixelForTheChosenPoint) {
    Zielfenster window(appDir->path());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(
        window.importCalibration(QString::fromStdString(kRasterData + "/rheintal-turned.map")));
    window.showAt(9.50818, 47.14073, 9);
    waitForBaseLayer(window);
    ASSERT_EQ(window.view().map().name, "rheintal-turned");
    window.kalib()->setChecked(true);
    CalibrationDialog* dialog = window.calibrationDialog();
    ASSERT_NE(dialog, nullptr);
    using C = CalibrationCorner;
    ASSERT_TRUE(dialog->pickButton(C::NorthWest)->isChecked());
    const QImage before = window.overlay();

    // The fifth point of the file lies on the map in the window.
    const PixelPoint point{1175, 1611};
    clickMap(window, windowPoint(window, point));
    EXPECT_EQ(dialog->xBox(C::NorthWest)->value(), 1175);
    EXPECT_EQ(dialog->yBox(C::NorthWest)->value(), 1611);
    EXPECT_TRUE(dialog->pickButton(C::SouthWest)->isChecked());
    // The same pixel clicked in the dialog's view takes the same numbers for the next point.
    clickPicture(dialog->picture(), point);
    EXPECT_EQ(dialog->xBox(C::SouthWest)->value(), 1175);
    EXPECT_EQ(dialog->yBox(C::SouthWest)->value(), 1611);
    EXPECT_TRUE(dialog->pickButton(C::NorthEast)->isChecked());

    // The map window marks the points where it shows them.
    const QPointF mark = windowPoint(window, point);
    int changed = 0;
    for (int dy = -10; dy <= 10; ++dy)
        for (int dx = -10; dx <= 10; ++dx)
            changed += window.overlay().pixel(int(mark.x()) + dx, int(mark.y()) + dy) !=
                       before.pixel(int(mark.x()) + dx, int(mark.y()) + dy);
    EXPECT_GT(changed, 20);

    // A drag pans and takes nothing.
    const PointE5 centre = window.view().centre();
    const PixelPoint northEast{dialog->xBox(C::NorthEast)->value(),
                               dialog->yBox(C::NorthEast)->value()};
    clickMap(window, QPointF(window.mapArea()->width() / 2.0, window.mapArea()->height() / 2.0),
             QPointF(60, 40));
    EXPECT_NE(window.view().centre(), centre);
    EXPECT_EQ(dialog->xBox(C::NorthEast)->value(), northEast.x);
    EXPECT_EQ(dialog->yBox(C::NorthEast)->value(), northEast.y);
    EXPECT_TRUE(dialog->pickButton(C::NorthEast)->isChecked());

    // Beside the picture (west of the sheet) nothing is taken.
    window.showAt(8.7, 47.2, 9);
    const PixelPoint west = window.view().toWindow(8.7, 47.2);
    clickMap(window, QPointF(west.x, west.y));
    EXPECT_EQ(dialog->xBox(C::NorthEast)->value(), northEast.x);
    EXPECT_TRUE(dialog->pickButton(C::NorthEast)->isChecked());

    // With the dialog closed (its edits discarded) a click on the map takes nothing.
    core::ScriptedPrompts script;
    core::setPrompts(&script);
    script.answer(core::PromptAnswer::No);
    window.showAt(9.50818, 47.14073, 9);
    const std::string list = readFile(maps() + "/Maps.ini");
    window.kalib()->setChecked(false);
    EXPECT_EQ(script.shown().size(), 1u);
    EXPECT_FALSE(dialog->isVisible());
    clickMap(window, windowPoint(window, {1000, 1000}));
    EXPECT_FALSE(dialog->hasUnsavedEdits());
    EXPECT_EQ(readFile(maps() + "/Maps.ini"), list);
}

// --- Unsaved calibration edits -------------------------------------------------------------------

struct LeaveCase {
    std::string name;
    core::PromptAnswer answer;
    bool leaves; // the map changes
    bool saved;  // the edit is in the list file
};

class RasterUnsavedEdits : public RasterWindow, public ::testing::WithParamInterface<LeaveCase> {
protected:
    // Both pictures imported, the smaller one shown and calibrated with its north-west point
    // moved and not saved.
    void editSmallerMap(Zielfenster& window) {
        core::setPrompts(&script);
        window.resize(1280, 800);
        window.show();
        for (const char* file : {"rheintal-mercator.map", "rheintal-latlon.map"})
            ASSERT_TRUE(window.importCalibration(QString::fromStdString(kRasterData + "/" + file)));
        window.showAt(9.50818, 47.14073, 9);
        ASSERT_EQ(window.view().map().name, "rheintal-latlon");
        window.kalib()->setChecked(true);
        ASSERT_NE(window.calibrationDialog(), nullptr);
        EXPECT_FALSE(window.calibrationDialog()->hasUnsavedEdits());
        clickPicture(window.calibrationDialog()->picture(), {250, 400});
        EXPECT_TRUE(window.calibrationDialog()->hasUnsavedEdits());
    }
    std::string savedLeftTopX() const {
        return core::IniFile(readFile(maps() + "/Maps.ini"))
            .value("rheintal-latlon", "LeftTopX")
            .value_or("");
    }
    core::ScriptedPrompts script;
};

// "Next Map" with unsaved edits asks "Save", "Discard" or "Cancel" before the map changes: the
// edits are saved, dropped, or kept with the map.
TEST_P(RasterUnsavedEdits, NextMapAsksBeforeTheEditsAreLeft) {
    const LeaveCase& c = GetParam();
    Zielfenster window(appDir->path());
    editSmallerMap(window);
    CalibrationDialog* dialog = window.calibrationDialog();
    script.answer(c.answer);
    window.findChild<QPushButton*>("NextMap")->click();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].buttons, core::PromptButtons::SaveDiscardCancel);
    EXPECT_EQ(script.shown()[0].title, "Calibration");
    // The alias may name the places around the map.
    EXPECT_EQ(script.shown()[0].text.rfind("The calibration of \"rheintal-latlon", 0), 0u);
    EXPECT_TRUE(script.shown()[0].text.ends_with("\" has changes that are not saved."));
    EXPECT_EQ(window.view().map().name, c.leaves ? "rheintal-mercator" : "rheintal-latlon");
    EXPECT_TRUE(
        dialog->mapLabel()->text().startsWith(c.leaves ? "rheintal-mercator" : "rheintal-latlon"));
    EXPECT_EQ(savedLeftTopX(), c.saved ? "250" : "100");
    using C = CalibrationCorner;
    if (!c.leaves) {
        // Still there to be saved.
        EXPECT_EQ(dialog->xBox(C::NorthWest)->value(), 250);
        EXPECT_TRUE(dialog->hasUnsavedEdits());
        return;
    }
    EXPECT_FALSE(dialog->hasUnsavedEdits());
    // Back on the first map the dialog shows what the list file holds.
    chooseListed(window, "rheintal-latlon");
    EXPECT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(dialog->xBox(C::NorthWest)->value(), c.saved ? 250 : 100);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RasterUnsavedEdits,
    ::testing::Values(LeaveCase{"save", core::PromptAnswer::Yes, true, true},
                      LeaveCase{"discard", core::PromptAnswer::No, true, false},
                      LeaveCase{"cancel", core::PromptAnswer::Cancel, false, false}),
    test::NameMember{});

// The same question comes before the list box chooses another map, before the dialog closes and
// before the map window closes; without edits, and where "Next Map" finds no other map, nothing
// is asked.
TEST_F(RasterUnsavedEdits, ListBoxAndCloseAskTooAndNothingIsAskedWithoutEdits) {
    Zielfenster window(appDir->path());
    editSmallerMap(window);
    CalibrationDialog* dialog = window.calibrationDialog();
    using C = CalibrationCorner;

    script.answer(core::PromptAnswer::Cancel);
    chooseListed(window, "rheintal-mercator");
    EXPECT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(window.maps().currentMap().name, "rheintal-latlon");
    EXPECT_EQ(window.mapListBox()->currentItem()->text().toStdString().rfind("rheintal-latlon", 0),
              0u);
    EXPECT_EQ(dialog->xBox(C::NorthWest)->value(), 250);

    script.answer(core::PromptAnswer::Cancel);
    dialog->reject();
    EXPECT_EQ(script.shown().size(), 2u);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(window.kalib()->isChecked());

    script.answer(core::PromptAnswer::Cancel);
    window.kalib()->setChecked(false);
    EXPECT_EQ(script.shown().size(), 3u);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(window.kalib()->isChecked());

    // Closing the map window asks as well.
    script.answer(core::PromptAnswer::Cancel);
    EXPECT_FALSE(window.close());
    EXPECT_EQ(script.shown().size(), 4u);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(dialog->isVisible());

    script.answer(core::PromptAnswer::No);
    dialog->reject();
    EXPECT_EQ(script.shown().size(), 5u);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(window.kalib()->isChecked());
    EXPECT_EQ(savedLeftTopX(), "100");

    // Opened again without edits: "Next Map" to the larger map and back asks nothing.
    window.kalib()->setChecked(true);
    EXPECT_FALSE(dialog->hasUnsavedEdits());
    window.findChild<QPushButton*>("NextMap")->click();
    EXPECT_EQ(window.view().map().name, "rheintal-mercator");
    // Edits on the largest map: "Next Map" stays there, so nothing is asked.
    clickPicture(dialog->picture(), {300, 300});
    window.findChild<QPushButton*>("NextMap")->click();
    EXPECT_EQ(window.view().map().name, "rheintal-mercator");
    EXPECT_EQ(script.shown().size(), 5u);
    EXPECT_TRUE(dialog->hasUnsavedEdits());
}

// --- The fast graphics mode ---------------------------------------------------------------------

struct FastModeCase {
    std::string name;
    core::GraphicsMode mode;
    bool jpeg;  // the picture saved as JPEG instead of PNG
    bool drawn; // the picture appears in the base layer
};

class RasterGraphicsMode : public RasterWindow,
                           public ::testing::WithParamInterface<FastModeCase> {};

// Mode 10 draws only pictures that are no PNG; the label says why a PNG map stays empty.
TEST_P(RasterGraphicsMode, FastModeDrawsNoPngPictures) {
    const FastModeCase& c = GetParam();
    {
        MapList list(maps());
        list.MapsLesen();
        ASSERT_TRUE(list.CalMapImport(kRasterData + "/rheintal-latlon.map").ok);
    }
    if (c.jpeg) {
        ASSERT_TRUE(QImage(QString::fromStdString(maps() + "/rheintal-latlon.png"))
                        .save(QString::fromStdString(maps() + "/rheintal-latlon.jpg"), "JPEG", 95));
        fs::remove(maps() + "/rheintal-latlon.png");
    }
    core::app().graphicsMode = c.mode;
    Zielfenster window(appDir->path());
    window.resize(1280, 800);
    window.show();
    window.showAt(9.50818, 47.14073, 9);
    waitForBaseLayer(window);
    ASSERT_EQ(window.view().map().name, "rheintal-latlon");
    const QImage& base = window.baseLayer();
    int painted = 0;
    for (int y = 0; y < base.height(); y += 8)
        for (int x = 0; x < base.width(); x += 8)
            painted += base.pixel(x, y) != QColor(230, 230, 230).rgba();
    EXPECT_EQ(painted > 0, c.drawn) << painted;
    EXPECT_EQ(window.labelMapInfo()->text().contains("not in Fast mode"), !c.drawn)
        << window.labelMapInfo()->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RasterGraphicsMode,
    ::testing::Values(FastModeCase{"png_in_normal_mode", core::GraphicsMode::Normal, false, true},
                      FastModeCase{"png_in_fast_mode", core::GraphicsMode::Fast, false, false},
                      FastModeCase{"jpeg_in_fast_mode", core::GraphicsMode::Fast, true, true}),
    test::NameMember{});

// A scan of 20000 x 20000 pixels (1.6 GB as a 32-bit bitmap) opens fitted and in detail while
// the picture cache stays within its bound.
TEST_F(RasterWindow, HugePictureOpensWithBoundedMemory) {
    const QRgb land = 0xFFF0EEE6, river = 0xFF2040E0;
    writeTwoColourPng(maps() + "/huge.png", 20000, 20000, land, river, 9900, 10100);
    std::ofstream(maps() + "/Maps.ini")
        << "[huge]\nLeftTopLon=9\nRightTopLat=47.7\nRightTopLon=10\nMiddleBotLat=46.7\n"
           "PicWidth=20000\nPicHeight=20000\nRightTopX=20000\nLeftBotY=20000\n"
           "MiddleBotX=10000\nMiddleBotY=20000\n";
    Zielfenster window(appDir->path());
    window.resize(1280, 800);
    window.show();
    for (int level : {1, 11, 14}) {
        window.showAt(9.5, 47.2, level);
        waitForBaseLayer(window);
        ASSERT_EQ(window.view().map().name, "huge");
        const QImage& base = window.baseLayer();
        const PixelPoint middle = window.view().toWindow(9.5, 47.2);
        EXPECT_EQ(base.pixel(int(middle.x), int(middle.y)), river) << level;
        const PixelPoint beside = window.view().toWindow(9.3, 47.2);
        if (beside.x >= 0) {
            EXPECT_EQ(base.pixel(int(beside.x), int(middle.y)), land) << level;
        }
        EXPECT_LE(window.pictureCache().bytes(), window.pictureCache().maxBytes());
        EXPECT_LE(window.pictureCache().peakReadBytes(), window.pictureCache().maxBytes());
    }
}

// The same scan turned by 5 degrees: only the part under the window is read, at the scale it is
// shown, however the turn sets it across the picture.
TEST_F(RasterWindow, HugeTurnedPictureOpensWithBoundedMemory) {
    const QRgb land = 0xFFF0EEE6, river = 0xFF2040E0;
    writeTwoColourPng(maps() + "/huge.png", 20000, 20000, land, river, 9900, 10100);
    const double a = 5 * std::numbers::pi / 180;
    // The points of a straight 20000 x 20000 sheet, the sheet turned about its middle.
    const auto turned = [&](double x, double y) {
        const double dx = x - 10000, dy = y - 10000;
        return QPointF(10000 + std::cos(a) * dx + std::sin(a) * dy,
                       10000 - std::sin(a) * dx + std::cos(a) * dy);
    };
    const QPointF nw = turned(0, 0), ne = turned(20000, 0), sw = turned(0, 20000),
                  bm = turned(10000, 20000);
    std::ostringstream ini;
    ini.precision(17);
    // Without vector layers over it: only the picture's own colours show.
    ini << "[huge]\nShowStreet=0\nShowCities=0\nShowAreas=0\nShowOther=0\n"
        << "LeftTopLon=9\nRightTopLat=47.7\nRightTopLon=10\nMiddleBotLat=46.7\n"
        << "PicWidth=20000\nPicHeight=20000\nLeftTopX=" << nw.x() << "\nLeftTopY=" << nw.y()
        << "\nRightTopX=" << ne.x() << "\nRightTopY=" << ne.y() << "\nLeftBotX=" << sw.x()
        << "\nLeftBotY=" << sw.y() << "\nMiddleBotX=" << bm.x() << "\nMiddleBotY=" << bm.y()
        << "\n";
    std::ofstream(maps() + "/Maps.ini") << ini.str();
    Zielfenster window(appDir->path());
    window.resize(1280, 800);
    window.show();
    for (int level : {1, 11, 14}) {
        window.showAt(9.5, 47.2, level);
        waitForBaseLayer(window);
        ASSERT_EQ(window.view().map().name, "huge");
        ASSERT_TRUE(window.view().map().turned);
        const QImage& base = window.baseLayer();
        const auto at = [&](double x, double y) {
            const PixelPoint w =
                window.view().pictureToWindow(window.view().map().framePixel({x, y}));
            return QPoint(int(w.x), int(w.y));
        };
        // The band runs down the middle columns of the scan, turned with it.
        int probes = 0;
        const auto expectAt = [&](double x, double y, QRgb colour) {
            const QPoint p = at(x, y);
            if (!base.rect().contains(p)) return;
            ++probes;
            EXPECT_EQ(base.pixel(p), colour) << level << ": " << x << "," << y;
        };
        for (double y : {9000.0, 9950.0, 10000.0, 10050.0, 11000.0}) {
            for (double x : {9950.0, 10000.0, 10050.0}) expectAt(x, y, river);
            for (double x : {8000.0, 9850.0, 10150.0}) expectAt(x, y, land);
        }
        EXPECT_GE(probes, 9) << level;
        EXPECT_LE(window.pictureCache().bytes(), window.pictureCache().maxBytes());
        EXPECT_LE(window.pictureCache().peakReadBytes(), window.pictureCache().maxBytes());
    }
}

} // namespace
} // namespace ortavis::map::ui
