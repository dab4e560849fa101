#include "map/current_street.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "map/osm_cache.h"
#include "map/osm_fixtures.h"
#include "map/osm_renderer.h"
#include "map/osm_store.h"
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
    void SetUp() override { ASSERT_FALSE(liechtensteinStore().empty()); }

    std::string cacheFile() const { return dir.file("OSMCache.tmp"); }

    // The window's view centred on `centre` at zoom level 14, its cache built.
    void showAt(PointE5 centre, int level = 14) {
        view.setWindowSize(1280, 800);
        view.setZoomFactor(zoomFactorForLevel(level));
        view.centreOn(centre.lonE5 / 1e5, centre.latE5 / 1e5);
        const CacheView cv{level,
                           {view.northWest().lonE5, view.southEast().latE5, view.southEast().lonE5,
                            view.northWest().latE5}};
        ASSERT_TRUE(buildOsmCache({liechtensteinStore()}, cacheFile(),
                                  cacheBox(cv, CacheMode::Fast, false), std::min(level + 1, 15))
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

    test::TempDir dir;
    MapView view;
    CurrentStreetTracker tracker;
};

// Metres from the point to the nearest road (a way of category 3 or 4) of the cache.
double nearestRoadMetres(const std::string& cache, PointE5 p) {
    platform::SqliteDb db;
    EXPECT_TRUE(db.open(cache, platform::SqliteDb::Mode::ReadOnly));
    const double kx = 1.11195 * std::cos(p.latE5 / 1e5 * M_PI / 180), ky = 1.11195; // m per unit
    double best = 1e12;
    for (int n = 1; n <= 15; ++n) {
        platform::SqliteStatement q =
            db.prepare("SELECT WayID, Lon, Lat FROM Level_" + std::to_string(n) +
                       " WHERE substr(TYPID, 1, 1) IN ('3', '4') ORDER BY WayID, POINTNR");
        std::int64_t way = -1;
        double ax = 0, ay = 0;
        while (q.step()) {
            const double x = (q.columnInt(1) - p.lonE5) * kx, y = (q.columnInt(2) - p.latE5) * ky;
            if (q.columnInt(0) == way) {
                const double dx = x - ax, dy = y - ay, len2 = dx * dx + dy * dy;
                const double t = len2 > 0 ? std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0) : 0.0;
                best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
            }
            way = q.columnInt(0);
            ax = x;
            ay = y;
        }
    }
    return best;
}

// The drive's seconds between two times of day (hhmmss).
std::vector<DrivePoint> driveBetween(const std::string& from, const std::string& to) {
    std::vector<DrivePoint> points;
    for (const DrivePoint& p : demoDrive())
        if (p.time >= from && p.time <= to) points.push_back(p);
    return points;
}

const DrivePoint& driveAt(const std::string& time) {
    for (const DrivePoint& p : demoDrive())
        if (p.time == time) return p;
    ADD_FAILURE() << "no position at " << time;
    return demoDrive().front();
}

// On the Landstrasse north of Triesen, where it runs north into Vaduz.
constexpr const char* kOnLandstrasse = "064935";
// The roundabout at the Landtag, part of road 28.
constexpr const char* kOnKreiselLandtag = "065145";
// In the forest above Vaduz, more than 300 m from any road or track of the map.
constexpr PointE5 kInTheForest{956500, 4715000};

TEST_F(CurrentStreetOnMap, DemoDriveAlongTheLandstrasseIntoVaduzGivesItsName) {
    const std::vector<DrivePoint> drive = driveBetween("064900", "065000");
    ASSERT_EQ(drive.size(), 61u);
    int changes = 0;
    std::int64_t way = 0;
    for (const DrivePoint& p : drive) {
        const CurrentStreet& street = driveTo(p.at, p.kmh);
        ASSERT_TRUE(street.known()) << p.time;
        EXPECT_EQ(street.name, "Landstrasse") << p.time;
        EXPECT_EQ(street.number, "") << p.time; // the map gives this road no number
        EXPECT_FALSE(street.uncertain) << p.time;
        EXPECT_EQ(street.distance, 1000);
        EXPECT_EQ(street.angle, 360);
        changes += street.wayId != way;
        way = street.wayId;
        EXPECT_EQ(street.path.empty(), false);
    }
    // The Landstrasse is four ways of the map there: the record follows each way while the car is
    // on it and changes only where the next one begins.
    EXPECT_LE(changes, 5);
    // Its speed code as the map has it north of the Triesen boundary.
    EXPECT_EQ(driveTo(driveAt(kOnLandstrasse).at, 0).speedKmh(), 60);
}

TEST_F(CurrentStreetOnMap, RoundaboutOfRoad28GivesNameAndNumber) {
    const DrivePoint& p = driveAt(kOnKreiselLandtag);
    const CurrentStreet& street = driveTo(p.at, p.kmh);
    EXPECT_EQ(street.name, "Kreisel Landtag");
    EXPECT_EQ(street.number, "28");
}

TEST_F(CurrentStreetOnMap, PointFarFromAnyRoadClearsTheStreet) {
    const DrivePoint& p = driveAt(kOnLandstrasse);
    ASSERT_TRUE(driveTo(p.at, p.kmh).known());
    showAt(kInTheForest);
    ASSERT_GT(nearestRoadMetres(cacheFile(), kInTheForest), 300);
    drawWith(kInTheForest, 50);
    const CurrentStreet& street = tracker.current();
    EXPECT_FALSE(street.known());
    EXPECT_EQ(street.name, "");
    EXPECT_EQ(street.number, "");
    EXPECT_TRUE(street.path.empty());
    EXPECT_EQ(street.distance, 1000);
    EXPECT_EQ(street.angle, 360);
}

TEST_F(CurrentStreetOnMap, NoReferencePointFindsNoStreet) {
    const DrivePoint& p = driveAt(kOnLandstrasse);
    ASSERT_TRUE(driveTo(p.at, p.kmh).known());
    drawWith(std::nullopt, 0);
    EXPECT_FALSE(tracker.current().known());
}

// A point 15 pixels beside the way followed: off it at a standstill (6 pixels), still on it at
// 60 km/h (6 + 60 / 3 pixels).
struct ToleranceCase {
    const char* name;
    double speed;
    bool kept;
};

class CurrentStreetTolerance : public CurrentStreetOnMap,
                               public ::testing::WithParamInterface<ToleranceCase> {};

TEST_P(CurrentStreetTolerance, SpeedWidensThePathTheWayIsKeptOn) {
    const DrivePoint& p = driveAt(kOnLandstrasse);
    const std::int64_t followed = driveTo(p.at, p.kmh).wayId;
    ASSERT_NE(followed, 0);
    // The Landstrasse runs north there: 15 pixels east is 15 pixels beside it.
    const PixelPoint at = view.toWindow(p.at.lonE5 / 1e5, p.at.latE5 / 1e5);
    const PointE5 beside = view.fromWindow(at.x + 15, at.y);
    drawWith(beside, GetParam().speed);
    EXPECT_EQ(tracker.tolerance(), 6 + GetParam().speed / 3);
    EXPECT_EQ(tracker.current().wayId == followed, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Speeds, CurrentStreetTolerance,
                         ::testing::Values(ToleranceCase{"Standstill", 0, false},
                                           ToleranceCase{"At60", 60, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The GPS position while the receiver is connected, else the destination.
struct ReferenceCase {
    const char* name;
    bool gpsConnected;
    const char* street;
};

class CurrentStreetReference : public CurrentStreetOnMap,
                               public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(CurrentStreetReference, FollowsThePositionOrTheDestination) {
    const PointE5 position = driveAt(kOnLandstrasse).at;
    const PointE5 destination = driveAt("065025").at; // on the Austrasse, 700 m further north
    showAt({(position.lonE5 + destination.lonE5) / 2, (position.latE5 + destination.latE5) / 2});
    drawWith(streetReference(GetParam().gpsConnected, position, destination), 0);
    EXPECT_EQ(tracker.current().name, GetParam().street);
}

INSTANTIATE_TEST_SUITE_P(Sources, CurrentStreetReference,
                         ::testing::Values(ReferenceCase{"GpsConnected", true, "Landstrasse"},
                                           ReferenceCase{"GpsNotConnected", false, "Austrasse"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CurrentStreetReferencePoint, GpsConnectedBeforeItsFirstFixHasNone) {
    EXPECT_EQ(streetReference(true, std::nullopt, PointE5{952377, 4712497}), std::nullopt);
}

TEST_F(CurrentStreetOnMap, WayWhosePointsTheCacheCutIsUncertain) {
    const DrivePoint& p = driveAt(kOnLandstrasse);
    const CurrentStreet& street = driveTo(p.at, p.kmh);
    ASSERT_TRUE(street.known());
    ASSERT_FALSE(street.uncertain);
    const std::int64_t way = street.wayId;
    {
        // A cache whose box ends inside the way: its first point is missing.
        platform::SqliteDb db;
        ASSERT_TRUE(db.open(cacheFile(), platform::SqliteDb::Mode::ReadWrite));
        for (int n = 1; n <= 15; ++n) {
            platform::SqliteStatement q = db.prepare("DELETE FROM Level_" + std::to_string(n) +
                                                     " WHERE WayID = ? AND POINTNR = 0");
            ASSERT_TRUE(q.valid());
            q.bind(1, way);
            ASSERT_TRUE(q.run());
        }
    }
    drawWith(p.at, p.kmh);
    EXPECT_EQ(tracker.current().wayId, way);
    EXPECT_TRUE(tracker.current().uncertain);
}

// Two roads crossing at the window centre at level 15: "Querweg" along the parallel, "Hochweg"
// along the meridian.
class CrossingRoads : public ::testing::Test {
protected:
    static constexpr std::int64_t kLon = 900000, kLat = 4700000;

    void SetUp() override {
        const std::string store = dir.file("roads.store");
        OsmStoreWriter writer(store);
        ASSERT_TRUE(writer.open());
        auto road = [&](std::int64_t id, const char* name, std::vector<PointE5> points) {
            StoredWay w;
            w.wayId = id;
            w.typId = "41050";
            w.level = 5;
            w.name = name;
            w.streetTyp = 510;
            w.points = std::move(points);
            w.middle = w.points[1];
            writer.addWay(w);
        };
        road(4, "Querweg", {{kLon - 800, kLat}, {kLon, kLat}, {kLon + 800, kLat}});
        road(8, "Hochweg", {{kLon, kLat - 500}, {kLon, kLat}, {kLon, kLat + 500}});
        ASSERT_TRUE(writer.finish()) << writer.errorText();
        view.setWindowSize(1280, 800);
        view.setZoomFactor(zoomFactorForLevel(15));
        view.centreOn(kLon / 1e5, kLat / 1e5);
        ASSERT_TRUE(buildOsmCache({store}, cache(),
                                  {kLon - 3000, kLat - 1000, kLon + 3000, kLat + 1000}, 15)
                        .ok);
    }
    std::string cache() const { return dir.file("OSMCache.tmp"); }

    // The street after a drawing with the reference point that many pixels from the crossing.
    const CurrentStreet& drawAt(CurrentStreetTracker& tracker, double dx, double dy) {
        const PixelPoint c = view.toWindow(kLon / 1e5, kLat / 1e5);
        QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
        OsmDrawOptions options;
        options.street = &tracker;
        options.reference = view.fromWindow(c.x + dx, c.y + dy);
        ZeichneOSM(image, view, cache(), options);
        return tracker.current();
    }

    test::TempDir dir;
    MapView view;
};

TEST_F(CrossingRoads, WayFollowedIsKeptWhereAnotherOneIsNearer) {
    // 4 pixels beside the Querweg, on the Hochweg: found afresh, the nearer Hochweg.
    CurrentStreetTracker fresh;
    EXPECT_EQ(drawAt(fresh, 0, 4).name, "Hochweg");
    // Coming along the Querweg, the car stays on it.
    CurrentStreetTracker following;
    EXPECT_EQ(drawAt(following, -100, 0).name, "Querweg");
    EXPECT_EQ(drawAt(following, -40, 1).name, "Querweg");
    EXPECT_EQ(drawAt(following, 0, 4).name, "Querweg");
    // Turned into the Hochweg: off the Querweg, the Hochweg is the street.
    EXPECT_EQ(drawAt(following, 1, 60).name, "Hochweg");
}

} // namespace
} // namespace ortavis::map
