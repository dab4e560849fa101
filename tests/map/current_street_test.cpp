#include "map/current_street.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "map/osm_cache.h"
#include "map/osm_import.h"
#include "map/osm_renderer.h"
#include "platform/sqlite_db.h"
#include "support/temp_dir.h"

namespace ortavis::map {
namespace {

// A second of the demo drive: where the receiver was and how fast it went.
struct DrivePoint {
    std::string time; // hhmmss
    PointE5 at;
    double kmh = 0;
};

double nmeaDegrees(const std::string& value, int degreeDigits) {
    return std::stod(value.substr(0, degreeDigits)) + std::stod(value.substr(degreeDigits)) / 60;
}

// The valid RMC positions of the shipped demo drive.
const std::vector<DrivePoint>& demoDrive() {
    static const std::vector<DrivePoint> drive = [] {
        std::vector<DrivePoint> d;
        std::ifstream in(DEMO_DRIVE_FILE, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("$GPRMC,", 0) != 0) continue;
            std::vector<std::string> f;
            std::size_t start = 0;
            const std::string body = line.substr(0, line.find('*'));
            for (;;) {
                const std::size_t comma = body.find(',', start);
                f.push_back(body.substr(start, comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            if (f.size() < 8 || f[2] != "A") continue;
            const double lat = nmeaDegrees(f[3], 2) * (f[4] == "S" ? -1 : 1);
            const double lon = nmeaDegrees(f[5], 3) * (f[6] == "W" ? -1 : 1);
            d.push_back({f[1].substr(0, 6),
                         {std::llround(lon * 1e5), std::llround(lat * 1e5)},
                         f[7].empty() ? 0 : std::stod(f[7]) * 1.852});
        }
        return d;
    }();
    return drive;
}

// Liechtenstein imported once; each drawing builds the cache for its view and draws it as the
// map window does, following the street under the reference point.
class CurrentStreetOnMap : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new test::TempDir();
        ImportRequest r;
        r.inputFile = std::string(OSM_EXTRACTS_DIR) + "/liechtenstein.osm.pbf";
        r.mapsDir = s_dir->path();
        const ImportResult imported = importOsm(r);
        ASSERT_TRUE(imported.ok) << imported.error;
        s_store = new std::string(imported.storeFile);
    }
    static void TearDownTestSuite() {
        delete s_store;
        delete s_dir;
    }

    std::string cacheFile() const { return s_dir->file("OSMCache.tmp"); }

    // The window's view centred on `centre` at zoom level 14, its cache built.
    void showAt(PointE5 centre, int level = 14) {
        view.setWindowSize(1280, 800);
        view.setZoomFactor(zoomFactorForLevel(level));
        view.centreOn(centre.lonE5 / 1e5, centre.latE5 / 1e5);
        const CacheView cv{level,
                           {view.northWest().lonE5, view.southEast().latE5,
                            view.southEast().lonE5, view.northWest().latE5}};
        ASSERT_TRUE(buildOsmCache({*s_store}, cacheFile(), cacheBox(cv, CacheMode::Fast, false),
                                  std::min(level + 1, 15))
                        .ok);
    }

    // One drawing of the current view with the reference point.
    OsmDrawResult drawWith(std::optional<PointE5> reference, double speed) {
        QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
        OsmDrawOptions options;
        options.street = &tracker;
        options.reference = reference;
        options.speed = speed;
        return ZeichneOSM(image, view, cacheFile(), options);
    }

    // Follows the position: the view centred on it, then drawn.
    const CurrentStreet& driveTo(PointE5 at, double speed) {
        showAt(at);
        drawWith(at, speed);
        return tracker.current();
    }

    MapView view;
    CurrentStreetTracker tracker;
    static test::TempDir* s_dir;
    static std::string* s_store;
};
test::TempDir* CurrentStreetOnMap::s_dir = nullptr;
std::string* CurrentStreetOnMap::s_store = nullptr;

TEST_F(CurrentStreetOnMap, Explore) {
    driveTo({951550, 4714480}, 50);
    {
        platform::SqliteDb db;
        db.open(cacheFile(), platform::SqliteDb::Mode::ReadOnly);
        auto q = db.prepare("SELECT WayID, Name, Lon, Lat FROM Ways WHERE Name LIKE 'Landstrasse%' OR Name LIKE '%|28|%'");
        while (q.step()) std::printf("W %lld %s %lld %lld\n", (long long)q.columnInt(0), q.columnText(1).c_str(), (long long)q.columnInt(2), (long long)q.columnInt(3));
    }
    return;
    for (const DrivePoint& p : demoDrive()) {
        if (p.time < "064200" || p.time > "065200") continue;
        if (std::stoi(p.time) % 5) continue;
        const CurrentStreet& s = driveTo(p.at, p.kmh);
        std::printf("%s %lld %lld %.0f way %lld '%s' '%s' sp %d st %d unc %d\n", p.time.c_str(),
                    (long long)p.at.lonE5, (long long)p.at.latE5, p.kmh, (long long)s.wayId,
                    s.name.c_str(), s.number.c_str(), s.speedCode, s.structure, s.uncertain);
    }
    for (const DrivePoint& p : demoDrive()) {
        if (p.time < "072200" || p.time > "072400") continue;
        if (std::stoi(p.time) % 5) continue;
        const CurrentStreet& s = driveTo(p.at, p.kmh);
        std::printf("%s %lld %lld %.0f way %lld '%s' '%s' sp %d st %d unc %d\n", p.time.c_str(),
                    (long long)p.at.lonE5, (long long)p.at.latE5, p.kmh, (long long)s.wayId,
                    s.name.c_str(), s.number.c_str(), s.speedCode, s.structure, s.uncertain);
    }
}

} // namespace
} // namespace ortavis::map
