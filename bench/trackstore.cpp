// How cheap recording stays: every stored point is committed (and synced) before addPoint
// returns. Also times loading a long day and a GPX round trip of it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/gpx.h"
#include "core/track_store.h"

using namespace ortavis::core;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TrackPoint pointAt(int i) {
    TrackPoint p;
    p.time = oleDate(2024, 5, 1, 8) + i / 86400.0;
    p.latDeg = static_cast<float>(48.0 + i * 0.0002);
    p.lonDeg = static_cast<float>(11.0 + (i % 100) * 0.0001);
    p.kmh = 50 + i % 30;
    p.courseDeg = 10 + i % 3; // a straight road: GPS noise only
    p.altitudeM = 500 + i % 50;
    p.satellites = 8;
    return p;
}

} // namespace

int main(int argc, char** argv) {
    const int stored = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int offered = argc > 2 ? std::atoi(argv[2]) : 20000;
    std::string folder = (std::filesystem::temp_directory_path() / "ortavis-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 1;

    TrackStore store;
    if (!store.create(kTrackStoreStartValue, folder)) {
        std::printf("store failed: %s\n", store.errorText().c_str());
        return 1;
    }
    // Every point stored: one synced commit each.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < stored; ++i) store.addPoint(pointAt(i));
    double t = secondsSince(start);
    std::printf("add point, every point stored:  %8.0f points/s (%.2f ms each, %d points)\n",
                stored / t, t * 1000 / stored, stored);

    // The default sensitivity 5: most offered points are thinned out without a write.
    store.selectDatabase("thinned.res");
    store.setRecording({5, 5, 5});
    int kept = 0;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < offered; ++i) kept += store.addPoint(pointAt(i));
    t = secondsSince(start);
    std::printf("add point, sensitivity 5:       %8.0f points/s offered (%d of %d stored)\n",
                offered / t, kept, offered);

    // A long day: the import of a GPX of it, loading it thinned to 5000 points, exporting it.
    GpxFile day;
    day.runs.push_back({"day", "", 1, false, {}});
    for (int i = 0; i < offered; ++i) {
        const TrackPoint p = pointAt(i);
        GpxPoint g;
        g.lat = p.latDeg;
        g.lon = p.lonDeg;
        g.ele = p.altitudeM;
        g.time = 1714543200.0 + i;
        g.speedMs = p.kmh / 3.6;
        day.runs.back().points.push_back(g);
    }
    writeGpx(folder + "/day.gpx", day);
    store.selectDatabase("import.res");
    store.setRouteOption(true);
    store.setWaypointOption(true);
    start = std::chrono::steady_clock::now();
    const int imported = store.importFile(folder + "/day.gpx");
    std::printf("GPX import:                     %8.0f points/s (%d points)\n",
                imported / secondsSince(start), imported);
    start = std::chrono::steady_clock::now();
    const int loaded = store.loadTrack("2024-05-01", "", kMaxLoadedPoints);
    std::printf("load track:                     %8.1f ms (%d of %d points)\n",
                secondsSince(start) * 1000, loaded, imported);
    start = std::chrono::steady_clock::now();
    const int exported = store.exportTrack(folder + "/again.gpx", "2024-05-01", "");
    std::printf("GPX export:                     %8.0f points/s (%d points)\n",
                exported / secondsSince(start), exported);
    if (!store.errorText().empty()) std::printf("error: %s\n", store.errorText().c_str());

    store.close();
    std::filesystem::remove_all(folder);
    return 0;
}
