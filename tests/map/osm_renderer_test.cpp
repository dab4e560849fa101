#include "map/osm_renderer.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/app_dir.h"
#include "map/drawing/graphics.h"
#include "map/osm_cache.h"
#include "map/osm_fixtures.h"
#include "map/osm_store.h"
#include "platform/sqlite_db.h"
#include "support/temp_dir.h"

namespace ortavis::map {
namespace {

namespace fs = std::filesystem;

// Even-odd ray test and distance to the ring's edges, in 1e-5 degree units.
bool insideRing(const std::vector<PointE5>& ring, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const double xi = ring[i].lonE5, yi = ring[i].latE5, xj = ring[j].lonE5, yj = ring[j].latE5;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

double edgeDistance(const std::vector<PointE5>& ring, double x, double y) {
    double best = 1e18;
    for (std::size_t i = 1; i < ring.size(); ++i) {
        const double ax = ring[i - 1].lonE5, ay = ring[i - 1].latE5;
        const double dx = ring[i].lonE5 - ax, dy = ring[i].latE5 - ay;
        const double len = dx * dx + dy * dy;
        const double t = len > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return best;
}

bool isWater(QRgb c) {
    return qBlue(c) > qRed(c) + 80 && qBlue(c) > qGreen(c) + 80;
}

// Liechtenstein imported once; each test draws a view through the real cache.
class OsmRenderer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new test::TempDir();
        ASSERT_FALSE(liechtensteinStore().empty());
        s_store = new std::string(liechtensteinStore());
    }
    static void TearDownTestSuite() {
        delete s_store;
        delete s_dir;
    }

    // Draws a 1280 x 800 view centred on the point, as the map window does, and keeps the view
    // for the inverse probes.
    QImage draw(double lon, double lat, int level, double course = -1,
                const OsmDrawOptions& options = {}, const std::string& store = {}) {
        m_view.setWindowSize(1280, 800);
        m_view.setZoomFactor(zoomFactorForLevel(level));
        m_view.setRotation(course >= 0, std::max(course, 0.0));
        m_view.centreOn(lon, lat);
        const CacheView cv{level,
                           {m_view.northWest().lonE5, m_view.southEast().latE5,
                            m_view.southEast().lonE5, m_view.northWest().latE5}};
        const std::string cache = s_dir->file("OSMCache.tmp");
        EXPECT_TRUE(buildOsmCache({store.empty() ? *s_store : store}, cache,
                                  cacheBox(cv, CacheMode::Fast, course >= 0),
                                  std::min(level + 1, 15))
                        .ok);
        QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(230, 230, 230));
        const OsmDrawResult r = ZeichneOSM(image, m_view, cache, options);
        EXPECT_TRUE(r.drawn);
        EXPECT_TRUE(r.error.empty()) << r.error;
        return image;
    }
    QRgb at(const QImage& image, double lon, double lat) const {
        const PixelPoint p = m_view.toWindow(lon, lat);
        return image.pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }

    MapView m_view;
    static test::TempDir* s_dir;
    static std::string* s_store;
};
test::TempDir* OsmRenderer::s_dir = nullptr;
std::string* OsmRenderer::s_store = nullptr;

TEST_F(OsmRenderer, RhineIsBlueAndLand300mEastIsNot) {
    const QImage image = draw(9.50818, 47.14073, 14);
    EXPECT_TRUE(isWater(at(image, 9.50818, 47.14073))) << std::hex << at(image, 9.50818, 47.14073);
    EXPECT_FALSE(isWater(at(image, 9.50818 + 0.00396, 47.14073)));
}

TEST_F(OsmRenderer, LandstrasseHasItsRoadColourAtLevel14) {
    const QImage image = draw(9.5155, 47.1448, 14);
    const QRgb c = at(image, 9.5155, 47.1448);
    EXPECT_EQ(qRed(c), 250);
    EXPECT_EQ(qGreen(c), 250);
    EXPECT_EQ(qBlue(c), 0);
}

TEST_F(OsmRenderer, TurnedWithCourse90TheRhineLiesAcrossTheWindow) {
    // The spread along x and along y of the water connected to the window centre (the river
    // and its bank, not the canal beside it): the river's direction.
    auto spread = [](const QImage& image) {
        const int step = 4, w = image.width() / step, h = image.height() / step;
        std::vector<char> seen(static_cast<std::size_t>(w * h), 0);
        std::vector<std::pair<int, int>> todo{{w / 2, h / 2}};
        double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            if (x < 0 || y < 0 || x >= w || y >= h || seen[y * w + x] ||
                !isWater(image.pixel(x * step, y * step)))
                continue;
            seen[y * w + x] = 1;
            n += 1;
            sx += x;
            sy += y;
            sxx += double(x) * x;
            syy += double(y) * y;
            todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
        }
        return std::pair{sxx / n - (sx / n) * (sx / n), syy / n - (sy / n) * (sy / n)};
    };
    // Running north there: along the window's height.
    const auto [northUpX, northUpY] = spread(draw(9.50818, 47.14073, 14));
    EXPECT_GT(northUpY, 2 * northUpX);
    // Course 90 turns east up: the river lies across the window.
    const QImage turned = draw(9.50818, 47.14073, 14, 90);
    const auto [turnedX, turnedY] = spread(turned);
    EXPECT_GT(turnedX, 2 * turnedY);
    EXPECT_TRUE(isWater(at(turned, 9.50818, 47.14073)));
}

TEST_F(OsmRenderer, BankAreaBeyondTheViewIsWaterAcrossTheRiverAndNowhereOnLand) {
    const QImage image = draw(9.50818, 47.14073, 15);
    // Across the river from the centre line to both banks, at the centre row.
    const PixelPoint c = m_view.toWindow(9.50818, 47.14073);
    const int y = static_cast<int>(c.y);
    int west = static_cast<int>(c.x), east = west;
    ASSERT_TRUE(isWater(image.pixel(west, y)));
    while (west > 0 && isWater(image.pixel(west - 1, y))) --west;
    while (east < 1279 && isWater(image.pixel(east + 1, y))) ++east;
    // Wider than the river line (about 20 pixels here): the bank area filled the river, and
    // land lies on both sides inside the window.
    EXPECT_GT(east - west, 40);
    EXPECT_GT(west, 0);
    EXPECT_LT(east, 1279);
}

TEST_F(OsmRenderer, RiverbankRelationLeavesItsFourIslandsOpen) {
    OsmStoreReader reader;
    ASSERT_TRUE(reader.open(*s_store));
    StoredWay bank;
    reader.ways({-18000000, -9000000, 18000000, 9000000}, 15, [&](StoredWay&& w) {
        if (w.wayId == 3999171LL * 4 + 2) bank = std::move(w);
    });
    const auto rings = splitRings(bank.points);
    ASSERT_EQ(rings.size(), 5u);
    // A map of this relation alone: other water and the streams over the islands stay out.
    const std::string bankOnly = s_dir->file("bank.store");
    {
        OsmStoreWriter writer(bankOnly);
        ASSERT_TRUE(writer.open());
        writer.addWay(bank);
        ASSERT_TRUE(writer.finish());
    }
    for (std::size_t i = 1; i < rings.size(); ++i) {
        // The point of the island farthest from its shore, drawn at the highest level.
        StoredWay island;
        island.points = rings[i];
        const BoxE5 b = island.box();
        double bestX = 0, bestY = 0, bestDistance = -1;
        for (int gx = 1; gx < 40; ++gx)
            for (int gy = 1; gy < 40; ++gy) {
                const double x = b.west + (b.east - b.west) * gx / 40.0;
                const double y = b.south + (b.north - b.south) * gy / 40.0;
                const double d = edgeDistance(rings[i], x, y);
                if (insideRing(rings[i], x, y) && d > bestDistance) {
                    bestDistance = d;
                    bestX = x;
                    bestY = y;
                }
            }
        ASSERT_GT(bestDistance, 0) << "island " << i;
        const double lon = bestX / 1e5, lat = bestY / 1e5;
        const QImage image = draw(lon, lat, 15, -1, {}, bankOnly);
        EXPECT_FALSE(isWater(at(image, lon, lat))) << "island " << i;
        // The channel around the island is water: a point just outside its shore.
        const PixelPoint shore = m_view.toWindow(rings[i][0].lonE5 / 1e5, rings[i][0].latE5 / 1e5);
        int water = 0;
        for (int dx = -12; dx <= 12; dx += 3)
            for (int dy = -12; dy <= 12; dy += 3)
                water += isWater(
                    image.pixel(static_cast<int>(shore.x) + dx, static_cast<int>(shore.y) + dy));
        EXPECT_GT(water, 0) << "island " << i;
    }
}

// A cache that an earlier version wrote has no table of way shapes: it is built again, quietly
// (no notice, the window only asks the engine).
TEST_F(OsmRenderer, CacheOfAnEarlierVersionIsBuiltAgainWithoutANotice) {
    draw(9.5155, 47.1448, 14);
    const std::string cache = s_dir->file("OSMCache.tmp");
    {
        platform::SqliteDb db;
        ASSERT_TRUE(db.open(cache, platform::SqliteDb::Mode::ReadWrite));
        ASSERT_TRUE(db.exec("DROP TABLE WayShapes"));
    }
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const OsmDrawResult r = ZeichneOSM(image, m_view, cache, {});
    EXPECT_TRUE(r.cacheBroken);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_FALSE(r.drawn);
}

TEST(OsmRendererNoCache, MissingCacheDrawsNothingAndAsksForOne) {
    test::TempDir dir;
    MapView view;
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const OsmDrawResult r = ZeichneOSM(image, view, dir.file("OSMCache.tmp"), {});
    EXPECT_TRUE(r.cacheMissing);
    EXPECT_FALSE(r.drawn);
    EXPECT_EQ(image.pixel(50, 50), QColor(Qt::white).rgba());
}

struct PaintCase {
    std::string name;
    std::string typId;
    int streetTyp;
    QRgb colour;
    int layer;
};
class WayPaintTable : public ::testing::TestWithParam<PaintCase> {};

TEST_P(WayPaintTable, CategoryGivesColourAndLayer) {
    const WayPaint p = wayPaint(GetParam().typId, GetParam().streetTyp, {});
    EXPECT_EQ(p.colour, GetParam().colour);
    EXPECT_EQ(p.layer, GetParam().layer);
}

INSTANTIATE_TEST_SUITE_P(
    Osm, WayPaintTable,
    ::testing::Values(PaintCase{"Motorway", "48113", 510, qRgb(250, 150, 0), 5},
                      PaintCase{"BRoadOnBridge", "46010", 621, qRgb(250, 250, 0), 6},
                      PaintCase{"Residential", "38050", 510, qRgb(250, 250, 250), 5},
                      PaintCase{"Pedestrian", "34005", 410, qRgb(250, 200, 200), 4},
                      PaintCase{"Railway", "49000", 510, qRgb(100, 100, 100), 5},
                      PaintCase{"River", "52000", 500, qRgb(30, 40, 220), 4},
                      PaintCase{"Forest", "60000", 500, qRgb(20, 180, 30), 3},
                      PaintCase{"Water", "61000", 500, qRgb(30, 40, 220), 4},
                      PaintCase{"Industrial", "86000", 500, qRgb(220, 220, 220), 3},
                      PaintCase{"Building", "88000", 500, qRgb(200, 160, 160), 3},
                      PaintCase{"Unknown", "9", 0, qRgb(0, 0, 0), 5}),
    [](const auto& info) { return info.param.name; });

TEST(ShownName, GermanItemThenLocalThenRoadNumber) {
    EXPECT_EQ(shownName("Via Roma||Romstrasse", true), "Romstrasse");
    EXPECT_EQ(shownName("Via Roma||Romstrasse", false), "Via Roma");
    EXPECT_EQ(shownName("|A 13|", true), "A 13");
    EXPECT_EQ(shownName("Landstrasse", true), "Landstrasse");
}

// Roads of a store written here, each five points along a parallel at level 15 (1 pixel per
// 1e-5 degree of latitude): a first segment of 600 pixels, a second of 400 (where the number
// box goes) and two more.
class SyntheticRoads : public ::testing::Test {
protected:
    static constexpr std::int64_t kLon = 900000, kLat = 4700000;

    StoredWay road(std::int64_t id, const std::string& typId, const std::string& name,
                   std::int64_t dLat) {
        StoredWay w;
        w.wayId = id;
        w.typId = typId;
        w.level = 5;
        w.name = name;
        w.streetTyp = 510; // drawing layer 5, one lane
        const std::int64_t lat = kLat + dLat;
        // Longitude units per pixel at this latitude: 1 / cos(47 degrees).
        auto x = [](double px) { return kLon + static_cast<std::int64_t>(px * 1.4663); };
        w.points = {{x(-700), lat}, {x(-100), lat}, {x(300), lat}, {x(500), lat}, {x(700), lat}};
        w.middle = w.points[2];
        return w;
    }

    QImage draw(const std::vector<StoredWay>& ways, const OsmDrawOptions& options = {},
                const std::vector<StoredPoi>& pois = {}) {
        const std::string store = dir.file("roads.store");
        fs::remove(store);
        OsmStoreWriter writer(store);
        EXPECT_TRUE(writer.open());
        for (const StoredWay& w : ways) writer.addWay(w);
        for (const StoredPoi& p : pois) writer.addPoi(p);
        EXPECT_TRUE(writer.finish()) << writer.errorText();
        view.setWindowSize(1600, 800);
        view.setZoomFactor(zoomFactorForLevel(15));
        view.centreOn(kLon / 1e5, kLat / 1e5);
        const std::string cache = dir.file("OSMCache.tmp");
        EXPECT_TRUE(
            buildOsmCache({store}, cache, {kLon - 3000, kLat - 1000, kLon + 3000, kLat + 1000}, 15)
                .ok);
        QImage image(1600, 800, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(230, 230, 230));
        const OsmDrawResult r = ZeichneOSM(image, view, cache, options);
        EXPECT_EQ(r.ways, static_cast<int>(ways.size()));
        pois_ = r.pois;
        return image;
    }

    // Pixels matching a test within 4 pixels of the road's centre line between two points of
    // its parallel (pixel offsets from the window centre).
    template <typename Test>
    int count(const QImage& image, std::int64_t dLat, double fromPx, double toPx, Test test,
              double* meanX = nullptr) const {
        const PixelPoint c = view.toWindow(kLon / 1e5, (kLat + dLat) / 1e5);
        int n = 0;
        double sx = 0;
        for (int y = int(c.y) - 4; y <= int(c.y) + 4; ++y)
            for (int x = int(c.x + fromPx); x <= int(c.x + toPx); ++x)
                if (test(image.pixel(x, y))) {
                    ++n;
                    sx += x - c.x;
                }
        if (meanX) *meanX = n ? sx / n : 0;
        return n;
    }

    test::TempDir dir;
    MapView view;
    int pois_ = 0;
};

bool arrowGrey(QRgb c) {
    return std::abs(qRed(c) - 180) < 8 && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
}
bool textGrey(QRgb c) {
    return qRed(c) < 200 && std::abs(qRed(c) - qGreen(c)) < 12 &&
           std::abs(qGreen(c) - qBlue(c)) < 12;
}

TEST_F(SyntheticRoads, OneWayArrowsSitOnTheFirstOrLastSegmentAndPointTheWay) {
    const QImage image = draw({road(4, "31100", "", 150), road(8, "31200", "", -150)});
    double mean = 0;
    // Forward: on the first segment (-700..-100), pointing east.
    EXPECT_GT(count(image, 150, -700, -100, arrowGrey, &mean), 20);
    EXPECT_GT(mean, -400);
    EXPECT_EQ(count(image, 150, 500, 700, arrowGrey), 0);
    // Backward: on the last segment (500..700), pointing west.
    EXPECT_GT(count(image, -150, 500, 700, arrowGrey, &mean), 20);
    EXPECT_LT(mean, 600);
    EXPECT_EQ(count(image, -150, -700, -100, arrowGrey), 0);
}

TEST_F(SyntheticRoads, NamesRunAlongTheWayAndNumbersSitInTheirBoxes) {
    const QImage image =
        draw({road(12, "46000", "Landstrasse|B1|", 150), road(16, "48000", "|A13|", -150)});
    auto blue = [](QRgb c) { return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) > 215; };
    // The B road: its name on the first segment, its number (black on its yellow box) on the
    // middle segment.
    EXPECT_GT(count(image, 150, -650, -150, textGrey), 10);
    EXPECT_GT(count(image, 150, -100, 300, [](QRgb c) { return qGray(c) < 60; }), 10);
    // The motorway has only a number: no text along it, a blue box with white letters.
    EXPECT_EQ(count(image, -150, -650, -150, textGrey), 0);
    EXPECT_GT(count(image, -150, -100, 300, blue), 30);
    EXPECT_EQ(count(image, 150, -100, 300, blue), 0);
}

TEST_F(SyntheticRoads, PoisOfCheckedCategoriesStandOnTheirPointWithTheirIcon) {
    const std::string icons = (fs::path(core::shippedDataDir()) / "POI" / "OSM").string();
    const StoredPoi fuel{1, 21100, "Tankstelle Test", "", {kLon, kLat}};
    const StoredPoi school{2, 21500, "Schule", "", {kLon + 300, kLat}};
    const std::map<int, std::string> shown{{21100, "fuel"}};
    OsmDrawOptions options;
    options.poiShown = &shown;
    options.poiIconDir = icons;
    const QImage image = draw({road(4, "31000", "", 300)}, options, {fuel, school});
    EXPECT_EQ(pois_, 1);
    auto iconBlue = [](QRgb c) {
        return std::abs(qRed(c) - 40) < 10 && std::abs(qGreen(c) - 90) < 10 &&
               std::abs(qBlue(c) - 200) < 10;
    };
    const PixelPoint at = view.toWindow(kLon / 1e5, kLat / 1e5);
    int above = 0, below = 0;
    for (int y = int(at.y) - 40; y < int(at.y) + 40; ++y)
        for (int x = int(at.x) - 20; x < int(at.x) + 20; ++x)
            (y < at.y ? above : below) += iconBlue(image.pixel(x, y));
    EXPECT_GT(above, 50);
    EXPECT_EQ(below, 0);
    // Unchecked, or without the tree, no POI is drawn.
    const std::map<int, std::string> none;
    options.poiShown = &none;
    draw({road(4, "31000", "", 300)}, options, {fuel, school});
    EXPECT_EQ(pois_, 0);
}

// A motorway of the given shape, its points as pixel offsets from the window centre (x to the
// right, y down), at display level 15 (about 8 pixels wide), and probes along it and beside it.
struct ShapeCase {
    const char* name;
    std::vector<QPointF> points;
    std::vector<QPointF> onLine;  // the road's own colour
    std::vector<QPointF> offLine; // no road colour: more than the road's half width away
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<QPointF> arc(double radius, double fromDeg, double toDeg, double stepDeg) {
    std::vector<QPointF> p;
    for (double a = fromDeg; a <= toDeg + 1e-9; a += stepDeg)
        p.emplace_back(radius * std::cos(a * M_PI / 180), radius * std::sin(a * M_PI / 180));
    return p;
}

std::vector<QPointF> around(double radius, double stepDeg) {
    return arc(radius, 0, 360 - stepDeg, stepDeg);
}

// The points of a straight line from a to b, `n` of them.
std::vector<QPointF> straight(QPointF a, QPointF b, int n) {
    std::vector<QPointF> p;
    for (int i = 0; i < n; ++i) p.push_back(a + (b - a) * (double(i) / (n - 1)));
    return p;
}

std::vector<QPointF> joined(std::vector<QPointF> a, const std::vector<QPointF>& b) {
    a.insert(a.end(), b.begin() + 1, b.end());
    return a;
}

class RoadShapes : public SyntheticRoads, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(RoadShapes, LinesAreDrawnWhereTheirPointsRun) {
    const ShapeCase& c = GetParam();
    StoredWay w = road(20, "48000", "", 0);
    w.level = 15;
    w.points.clear();
    for (const QPointF& p : c.points)
        w.points.push_back({kLon + static_cast<std::int64_t>(std::lround(p.x() * 1.4663)),
                            kLat - static_cast<std::int64_t>(std::lround(p.y()))});
    w.middle = w.points[w.points.size() / 2];
    const QImage image = draw({w});
    const PixelPoint centre = view.toWindow(kLon / 1e5, kLat / 1e5);
    auto orange = [&](QPointF p) {
        const QRgb c = image.pixel(int(centre.x + p.x()), int(centre.y + p.y()));
        return qRed(c) > 235 && std::abs(qGreen(c) - 150) < 15 && qBlue(c) < 30;
    };
    for (const QPointF& p : c.onLine) EXPECT_TRUE(orange(p)) << p.x() << ", " << p.y();
    for (const QPointF& p : c.offLine) EXPECT_FALSE(orange(p)) << p.x() << ", " << p.y();
}

INSTANTIATE_TEST_SUITE_P(
    Osm, RoadShapes,
    ::testing::Values(
        // Points every half degree: the drawn circle keeps to them all the way round.
        ShapeCase{"CircleKeepsItsCurve", around(300, 0.5), around(300, 15),
                  joined(around(292, 15), around(308, 15))},
        // Many points along two legs meeting at a sharp corner: the corner stays.
        ShapeCase{"SharpBendKeepsItsCorner",
                  joined(straight({-400, 0}, {0, 300}, 80), straight({0, 300}, {400, 0}, 80)),
                  {{0, 297}, {-200, 150}, {200, 150}},
                  {{0, 308}, {0, 250}}},
        // Both ends far beyond the window: the part across the window is drawn.
        ShapeCase{"LineFarBeyondTheWindowCrossesIt",
                  {{-200000, -20000}, {200000, 20000}},
                  {{-780, -78}, {-400, -40}, {0, 0}, {400, 40}, {780, 78}},
                  {{0, -10}, {0, 10}, {-780, -90}}},
        // A long diagonal with a bend outside the window, whose first segment never enters it.
        ShapeCase{"PiecesOutsideTheWindowLeaveTheRestInPlace",
                  {{-5000, -5000}, {-5000, 5000}, {5000, -5000}},
                  {{0, 0}, {-300, 300}, {300, -300}},
                  {{-10, -10}, {10, 10}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ortavis::map
