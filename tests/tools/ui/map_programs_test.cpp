#include <filesystem>
#include <fstream>
#include <string>

#include <QImage>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace ortavis::test {
namespace {

// Runs a program to its end; false when it still runs after the guard (a hung program).
bool runToEnd(ChildProcess& child) {
    return waitFor([&] { return !child.running(); }, 120000);
}

TEST(MapPrograms, ImportInstallsIntoTheGivenAppDirAndScreenshotDrawsIt) {
    TempDir appDir;
    ChildProcess import({OSM_IMPORT_PROGRAM, "--appdir", appDir.path(),
                         std::string(OSM_EXTRACTS_DIR) + "/monaco.osm.pbf", "mc"});
    ASSERT_TRUE(runToEnd(import));
    EXPECT_TRUE(std::filesystem::exists(appDir.path() + "/Maps/OSM/mc.dat"));
    EXPECT_TRUE(std::filesystem::exists(appDir.path() + "/Maps/OSM/mc.store"));

    const std::string shot = appDir.file("monaco.png");
    ChildProcess map(
        {ORTAVIS_PROGRAM, "--map", "43.7384,7.4246,15", "--size", "800x480", "--screenshot", shot},
        {"ORTAVIS_APPDIR=" + appDir.path(), "QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(runToEnd(map));
    const QImage image(QString::fromStdString(shot));
    ASSERT_EQ(image.size(), QSize(800, 480));
    // Drawn, not the empty map colour all over.
    int drawn = 0;
    for (int y = 0; y < 480; y += 10)
        for (int x = 0; x < 800; x += 10) drawn += image.pixel(x, y) != qRgb(230, 230, 230);
    EXPECT_GT(drawn, 1000);
}

// The picture tool always ends with a picture: without any map (the window says "No Mapfile"),
// and with a failure when the map cache cannot be written.
struct ShotCase {
    const char* name;
    const char* blocked; // a folder in the way of the new cache file, or nothing
    int exitCode;
};

class MapScreenshot : public ::testing::TestWithParam<ShotCase> {};

TEST_P(MapScreenshot, EndsWithAPictureWhateverTheMapsFolderHolds) {
    TempDir appDir;
    if (GetParam().blocked)
        std::filesystem::create_directories(appDir.path() + "/Maps/OSM/" + GetParam().blocked);
    const std::string shot = appDir.file("shot.png");
    ChildProcess map(
        {ORTAVIS_PROGRAM, "--map", "47.14,9.52,14", "--size", "800x480", "--screenshot", shot},
        {"ORTAVIS_APPDIR=" + appDir.path(), "QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(runToEnd(map));
    EXPECT_EQ(map.exitCode(), GetParam().exitCode);
    EXPECT_EQ(QImage(QString::fromStdString(shot)).size(), QSize(800, 480));
}

INSTANTIATE_TEST_SUITE_P(MapPrograms, MapScreenshot,
                         ::testing::Values(ShotCase{"NoMapsFolder", nullptr, 0},
                                           ShotCase{"CacheCannotBeWritten",
                                                    "OSMCache.tmp.new/taken", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MapPrograms, ImportOfAMissingFileFailsAndInstallsNothing) {
    TempDir appDir;
    ChildProcess import({OSM_IMPORT_PROGRAM, "--appdir", appDir.path(), appDir.file("no.osm.pbf")});
    ASSERT_TRUE(runToEnd(import));
    EXPECT_FALSE(std::filesystem::exists(appDir.path() + "/Maps/OSM/no.dat"));
}

} // namespace
} // namespace ortavis::test
