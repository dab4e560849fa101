// Arbitrary bytes as a GPX file, imported into a track store as the track list's import does it
// (waypoints and routes included), then every imported day exported again and read back. Fails
// on a crash, a sanitizer report, an impossible position that got in, or an export that the
// program cannot read itself.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "base/atomic_file.h"
#include "core/gpx.h"
#include "core/track_store.h"

using namespace ortavis::core;
namespace fs = std::filesystem;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkPositions(const GpxFile& gpx) {
    auto possible = [](const GpxPoint& p) {
        return std::isfinite(p.lat) && std::isfinite(p.lon) && std::abs(p.lat) <= 90 &&
               std::abs(p.lon) <= 180;
    };
    for (const GpxRun& run : gpx.runs)
        for (const GpxPoint& p : run.points) check(possible(p));
    for (const GpxPoint& p : gpx.waypoints) check(possible(p));
}

// A folder in memory where there is one: the store commits every import to disk.
std::string folder() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path dir = base / ("ortavis-fuzz-gpx-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = folder();
    static TrackStore store;
    static const bool created = store.create(kTrackStoreStartValue, dir);
    check(created);
    const std::string in = dir + "/in.gpx";
    const std::string out = dir + "/out.gpx";
    check(ortavis::core::writeFileAtomic(
        in, std::string(reinterpret_cast<const char*>(data), size)));

    const GpxReadResult read = readGpx(in);
    if (read.file) checkPositions(*read.file);

    store.clearError();
    store.setWaypointOption(true);
    store.setRouteOption(true);
    const int imported = store.importFile(in);
    check(imported >= 0);
    for (const TrackListEntry& day : store.listTracks()) {
        store.loadTrack(day.id, "");
        (void)store.pieceDetails(day.id, "");
        (void)store.waypoints(day.id, "");
        if (store.exportTrack(out, day.id, "") > 0) {
            const GpxReadResult back = readGpx(out);
            check(back.file.has_value());
            checkPositions(*back.file);
        }
    }
    // The next input starts from an empty store.
    store.setResetFlag(true);
    store.reset(0);
    return 0;
}
