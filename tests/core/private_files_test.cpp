// What the program writes tells where the user drove and what the machine holds: each file is
// readable by its user alone, whatever the umask lets others read.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "base/app_state.h"
#include "base/debug_log.h"
#include "base/ini_file.h"
#include "core/gpx.h"
#include "core/track_store.h"
#include "gps/coordinate_link.h"
#include "gps/gps_state.h"
#include "platform/registry.h"
#include "support/process_records.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ortavis {
namespace {

using test::TempDir;

// Keeps only the permission bits (mask 0777, so the file-type and setuid bits drop out) of the
// file at path. It gives -1 when stat fails, so a file that was never written fails the 0600
// comparison instead of matching by chance.
int modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// One parameter of the suite. name becomes the gtest case name through the last argument of
// INSTANTIATE_TEST_SUITE_P. write does the real work in a fresh TempDir and hands back the path
// whose mode the test body checks.
struct WrittenFileCase {
    const char* name;
    // Writes the file into the folder; returns its path.
    std::function<std::string(const TempDir&)> write;
};

// Every case runs under umask 022 and puts the earlier mask back afterwards. The coordinate-link
// interval is reset too, so later tests in the same process see neither change.
class WrittenFiles : public ::testing::TestWithParam<WrittenFileCase> {
protected:
    void SetUp() override {
        // ::umask returns the mask it replaces, so the value kept here is the one in force before
        // the case and goes back in TearDown. Under 022 a writer that leaves the mode to the
        // default would create 0644 and fail the check.
        m_umask = ::umask(022); // the usual one, which lets everybody read a new file
    }
    void TearDown() override {
        ::umask(m_umask);
        // The coordinate-link case changes this process-wide interval state; resetting it again
        // after every case keeps that state from reaching other tests.
        gps::resetCoordinateLinkInterval();
    }

private:
    // Held only for its lifetime: as a member it is built before SetUp and destroyed after
    // TearDown, so it brackets each case.
    test::ProcessRecords m_records;
    // Starts at 022 only so the field has a value; SetUp overwrites it with the mask that was
    // really in force.
    mode_t m_umask = 022;
};

// Each case writes into its own TempDir, and the returned path must exist with exactly 0600: read
// and write for the owner, nothing for group or others.
TEST_P(WrittenFiles, AreReadableByTheirUserAlone) {
    TempDir dir;
    const std::string path = GetParam().write(dir);
    EXPECT_EQ(modeOf(path), 0600) << path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenFiles,
    ::testing::Values(WrittenFileCase{"DebugLog",
                                      [](const TempDir& dir) {
                                          // Pointing appDir at the temp folder makes the debug
                                          // files land there and not in the program's own folder.
                                          core::app().appDir = dir.path();
                                          // This one call leads to two files in appDir:
                                          // DebugTxt.Txt is checked right here, and DebugLog.Txt
                                          // is returned for the test body to check.
                                          core::WriteDebug("detail", " / Code 1");
                                          EXPECT_EQ(modeOf(dir.file("DebugTxt.Txt")), 0600);
                                          return dir.file("DebugLog.Txt");
                                      }},
                      WrittenFileCase{"CoordinateLinkFile",
                                      [](const TempDir& dir) {
                                          // The link settings are process-wide; this case sets the
                                          // file, an interval of 5 seconds and 2 values, then
                                          // resets the interval before writing.
                                          auto& link = gps::coordinateLinkSettings();
                                          link.file = dir.file("koordlnk.txt");
                                          link.intervalSeconds = 5;
                                          link.values = 2;
                                          gps::resetCoordinateLinkInterval();
                                          gps::GpsState state;
                                          state.Latitude = 48.1;
                                          state.Longitude = 11.5;
                                          gps::writeCoordinateLink(state);
                                          // With values = 2 the file holds latitude and longitude
                                          // with six decimals each, comma-separated and ending in
                                          // CRLF.
                                          EXPECT_EQ(dir.read("koordlnk.txt"),
                                                    "48.100000,11.500000\r\n");
                                          return link.file;
                                      }},
                      WrittenFileCase{"ExportedTrack",
                                      [](const TempDir& dir) {
                                          core::GpxPoint point;
                                          point.lat = 48.1;
                                          point.lon = 11.5;
                                          core::GpxRun run;
                                          run.points.push_back(point);
                                          core::GpxFile gpx;
                                          gpx.runs.push_back(run);
                                          // writeGpx returns an error text that is empty on
                                          // success; one run with a single point is enough to
                                          // create the file.
                                          EXPECT_EQ(core::writeGpx(dir.file("track.gpx"), gpx), "");
                                          return dir.file("track.gpx");
                                      }},
                      WrittenFileCase{"TrackDatabase",
                                      [](const TempDir& dir) {
                                          core::TrackStore store;
                                          // create lays out its files beneath dir.path(); the file
                                          // whose mode is checked is Log/Tracking/Tracks.res under
                                          // it.
                                          EXPECT_TRUE(store.create(core::kTrackStoreStartValue,
                                                                   dir.path()));
                                          return dir.file("Log/Tracking/Tracks.res");
                                      }},
                      WrittenFileCase{"NewIniFile",
                                      [](const TempDir& dir) {
                                          // The INI file does not exist yet, so this checks that
                                          // creating a new file gives 0600, not only rewriting an
                                          // existing one.
                                          EXPECT_TRUE(core::IniWrite(dir.file("POI_Settings.ini"),
                                                                     "POI", "Radius", "5"));
                                          return dir.file("POI_Settings.ini");
                                      }},
                      WrittenFileCase{"RegistryInANewFolder",
                                      [](const TempDir& dir) {
                                          // ORTAVIS_REGISTRY points two folders deep at paths that
                                          // do not exist yet, and the variable is restored when
                                          // the lambda returns. Writing one value must create
                                          // config/Ortavis with mode 0700 as well as the file
                                          // itself.
                                          test::ScopedEnv registry(
                                              "ORTAVIS_REGISTRY",
                                              dir.file("config/Ortavis/registry.ini").c_str());
                                          EXPECT_TRUE(platform::RegistryWriteText(
                                              platform::RegistryRoot::HKEY_CURRENT_USER,
                                              platform::programKey("Programm"), "XPort", "FALSE"));
                                          EXPECT_EQ(modeOf(dir.file("config/Ortavis")), 0700);
                                          return dir.file("config/Ortavis/registry.ini");
                                      }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ortavis
