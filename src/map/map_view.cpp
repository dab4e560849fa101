#include "map/map_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "gps/formats.h"
#include "gps/nmea_parser.h"

namespace ortavis::map {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

} // namespace

double mercatorY(double latDeg) {
    const double clamped = std::clamp(latDeg, -85.0, 85.0);
    return std::log(std::tan(std::numbers::pi / 4 + clamped * kDegToRad / 2));
}

double inverseMercatorY(double y) {
    return (2 * std::atan(std::exp(y)) - std::numbers::pi / 2) / kDegToRad;
}

// --- Map record -------------------------------------------------------------------------------

void MapRecord::finish() {
    latSpan = north - south;
    pixelHeight = middleBottomY - leftTopY;
    lonSpan = east - west;
    pixelWidth = rightTopX - leftTopX;
    skewX = leftTopX - leftBottomX;
    skewY = middleBottomY - leftBottomY;
    skewWidth = 2 * skewX + pixelWidth;
    size = gps::GreatCircleKm(north, west, south, east);
    if (!usable()) {
        nativeScale = 0;
        boundsWest = boundsNorth = boundsEast = boundsSouth = 0;
        return;
    }
    nativeScale = pixelHeight / latSpan / 100;
    double lon = 0, lat = 0;
    pictureToGeoLinear({0, 0}, lon, lat);
    boundsWest = lon * 100000;
    boundsNorth = lat * 100000;
    pictureToGeoLinear({picWidth, picHeight}, lon, lat);
    boundsEast = lon * 100000;
    boundsSouth = lat * 100000;
}

bool MapRecord::usable() const {
    auto nonZero = [](double v) { return std::isfinite(v) && v != 0; };
    return nonZero(north - south) && nonZero(east - west) && nonZero(middleBottomY - leftTopY) &&
           nonZero(rightTopX - leftTopX);
}

PixelPoint MapRecord::toPicture(double lonDeg, double latDeg, double lonScale) const {
    PixelPoint p;
    const double dLat = latDeg - south;
    const double dLon = lonDeg - west;
    if (mercator) {
        const double s = mercatorY(south);
        p.y = pixelHeight - pixelHeight * (mercatorY(latDeg) - s) / (mercatorY(north) - s);
    } else {
        p.y = pixelHeight - pixelHeight / latSpan * dLat;
    }
    if (lonScale > 0)
        p.x = pixelWidth / 2 + (dLon - lonSpan / 2) * lonScale;
    else
        p.x = pixelWidth / lonSpan * dLon;
    if (skewX + skewY != 0) {
        // A crooked scan: the left edge leans by skew x and the bottom line tilts by skew y. The
        // shift grows linearly from the top line towards the bottom, so the picture's own
        // calibration points land where they were measured and the transform stays continuous
        // (a shift that flips its sign at the middle meridian tears the map apart there).
        const double fromTop = 1 - dLat / latSpan;
        p.y -= skewY * fromTop * (1 - dLon / lonSpan);
        p.x -= skewX * fromTop * (lonSpan / 2 - dLon) / (lonSpan / 2);
    }
    p.x += leftTopX;
    p.y += leftTopY;
    return p;
}

void MapRecord::pictureToGeoLinear(PixelPoint p, double& lonDeg, double& latDeg,
                                   double lonScale) const {
    const double fy = (p.y - leftTopY) / pixelHeight; // 0 at the north line, 1 at the south
    if (mercator) {
        const double n = mercatorY(north);
        latDeg = inverseMercatorY(n - fy * (n - mercatorY(south)));
    } else {
        latDeg = north - fy * latSpan;
    }
    if (lonScale > 0)
        lonDeg = west + lonSpan / 2 + (p.x - leftTopX - pixelWidth / 2) / lonScale;
    else
        lonDeg = west + (p.x - leftTopX) * lonSpan / pixelWidth;
}

MapRecord worldMap() {
    MapRecord m;
    m.name = MapRecord::kWorldMapName;
    m.alias = "Global intern 1";
    m.picWidth = 800;
    m.picHeight = 616;
    m.north = 90;
    m.south = -90;
    m.west = -180;
    m.east = 180;
    m.rightTopX = 800;
    m.leftBottomY = 616;
    m.middleBottomX = 800;
    m.middleBottomY = 616;
    m.finish();
    return m;
}

// --- Zoom -------------------------------------------------------------------------------------

namespace {
constexpr std::array<double, 15> kZoomTable = {0,  0.25, 0.5, 1,   2,   5,   10,  20,
                                               40, 70,   150, 250, 500, 750, 1000};
constexpr std::array<double, 14> kZoomUpperBounds = {0.15, 0.25, 0.5, 1,   2,   5,   10,
                                                     20,   40,   70,  150, 250, 500, 750};
} // namespace

double zoomFactorForLevel(int level) {
    return kZoomTable[std::clamp(level, 1, 15) - 1];
}

int zoomLevelForFactor(double factor) {
    for (std::size_t i = 0; i < kZoomUpperBounds.size(); ++i)
        if (factor <= kZoomUpperBounds[i]) return static_cast<int>(i) + 1;
    return 15;
}

double zoomInFactor(double factor) {
    const int level = zoomLevelForFactor(factor);
    if (level < 15) return zoomFactorForLevel(level + 1);
    return std::min(std::max(factor, zoomFactorForLevel(15)) * 1.5, kMaxZoomFactor);
}

double wrapLongitude(double lonDeg) {
    if (lonDeg >= -180 && lonDeg <= 180) return lonDeg;
    const double wrapped = std::fmod(lonDeg + 180, 360);
    return (wrapped < 0 ? wrapped + 360 : wrapped) - 180;
}

int autozoomLevel(double speedKmh) {
    struct Step {
        double below;
        int level;
    };
    static constexpr Step kSteps[] = {{35, 15},  {60, 14}, {80, 13}, {100, 12}, {130, 11},
                                      {160, 10}, {250, 9}, {500, 8}, {800, 7}};
    for (const Step& s : kSteps)
        if (speedKmh < s.below) return s.level;
    return 6;
}

double autozoomStep(double currentFactor, double targetFactor) {
    if (std::abs(targetFactor - currentFactor) > 30)
        return std::min(3 * currentFactor + 0.1, targetFactor);
    return targetFactor;
}

// --- View -------------------------------------------------------------------------------------

MapView::MapView() : m_map(worldMap()) {}

void MapView::setMap(const MapRecord& map) {
    m_map = map;
}

void MapView::setWindowSize(int width, int height) {
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
}

void MapView::setRotation(bool on, double courseDeg) {
    m_rotate = on;
    m_angle = on ? (360 - courseDeg) * kDegToRad : 0;
    m_sin = std::sin(m_angle);
    m_cos = std::cos(m_angle);
}

double MapView::worldLonScale() const {
    if (!m_map.isWorldMap() || m_zoomFactor == 0) return 0;
    return m_map.pixelHeight / m_map.latSpan * m_cosCentreLat;
}

void MapView::centreOn(double lonDeg, double latDeg) {
    m_centreLatDeg = std::clamp(latDeg, -85.0, 85.0);
    m_cosCentreLat = std::cos(m_centreLatDeg * kDegToRad);
    const PixelPoint c = toPicture(lonDeg, latDeg);
    if (m_zoomFactor == 0) {
        m_fitScale = std::min(m_width / m_map.picWidth, m_height / m_map.picHeight);
        m_fitLeft = (m_width - m_map.picWidth * m_fitScale) / 2;
        m_fitTop = (m_height - m_map.picHeight * m_fitScale) / 2;
        m_visLeft = 0;
        m_visTop = 0;
        m_visWidth = m_map.picWidth;
        m_visHeight = m_map.picHeight;
    } else {
        const double k = m_threeD ? 2.5 : 1.0;
        m_visWidth = m_width * m_map.nativeScale / (m_zoomFactor * k);
        m_visHeight = m_height * m_map.nativeScale / m_zoomFactor;
        m_visLeft = c.x - m_visWidth / 2;
        m_visTop = c.y - m_visHeight / 2;
    }
    updateCorners();
}

PixelPoint MapView::toPicture(double lonDeg, double latDeg) const {
    return m_map.toPicture(lonDeg, latDeg, worldLonScale());
}

PixelPoint MapView::pictureToWindow(PixelPoint p) const {
    PixelPoint w;
    if (m_zoomFactor == 0) {
        // One factor for both axes: the picture is stretched into the window between the margins.
        w.x = m_fitLeft + p.x * m_fitScale;
        w.y = m_fitTop + p.y * m_fitScale;
    } else {
        w.x = (p.x - m_visLeft) * m_width / m_visWidth;
        w.y = (p.y - m_visTop) * m_height / m_visHeight;
    }
    if (m_rotate) {
        const double dx = w.x - m_width / 2.0;
        const double dy = w.y - m_height / 2.0;
        w.x = m_width / 2.0 + m_cos * dx - m_sin * dy;
        w.y = m_height / 2.0 + m_cos * dy + m_sin * dx;
    }
    return w;
}

PixelPoint MapView::windowToPicture(PixelPoint w) const {
    if (m_rotate) {
        const double dx = w.x - m_width / 2.0;
        const double dy = w.y - m_height / 2.0;
        w.x = m_width / 2.0 + m_cos * dx + m_sin * dy;
        w.y = m_height / 2.0 + m_cos * dy - m_sin * dx;
    }
    if (m_zoomFactor == 0) return {(w.x - m_fitLeft) / m_fitScale, (w.y - m_fitTop) / m_fitScale};
    return {m_visLeft + w.x * m_visWidth / m_width, m_visTop + w.y * m_visHeight / m_height};
}

PixelPoint MapView::toWindow(double lonDeg, double latDeg) const {
    return pictureToWindow(toPicture(lonDeg, latDeg));
}

void MapView::pictureToGeo(PixelPoint p, double& lonDeg, double& latDeg) const {
    const double lonScale = worldLonScale();
    m_map.pictureToGeoLinear(p, lonDeg, latDeg, lonScale);
    if (m_map.skewX + m_map.skewY == 0) return;
    // Skewed pictures have no closed inverse: Newton steps on mode 0 from the linear guess.
    for (int i = 0; i < 8; ++i) {
        const PixelPoint f = m_map.toPicture(lonDeg, latDeg, lonScale);
        const double ex = p.x - f.x, ey = p.y - f.y;
        if (std::abs(ex) < 1e-9 && std::abs(ey) < 1e-9) return;
        const double h = 1e-6;
        const PixelPoint fx = m_map.toPicture(lonDeg + h, latDeg, lonScale);
        const PixelPoint fy = m_map.toPicture(lonDeg, latDeg + h, lonScale);
        const double a = (fx.x - f.x) / h, b = (fy.x - f.x) / h;
        const double c = (fx.y - f.y) / h, d = (fy.y - f.y) / h;
        const double det = a * d - b * c;
        if (det == 0 || !std::isfinite(det)) return;
        lonDeg += (d * ex - b * ey) / det;
        latDeg += (a * ey - c * ex) / det;
    }
}

PointE5 MapView::fromWindow(double x, double y) const {
    double lon = 0, lat = 0;
    pictureToGeo(windowToPicture({x, y}), lon, lat);
    return {std::llround(lon * 100000), std::llround(lat * 100000)};
}

void MapView::updateCorners() {
    const double lonScale = worldLonScale();
    PixelPoint nw{m_visLeft, m_visTop};
    PixelPoint se{m_visLeft + m_visWidth, m_visTop + m_visHeight};
    if (m_zoomFactor == 0) {
        nw = {-m_fitLeft / m_fitScale, -m_fitTop / m_fitScale};
        se = {(m_width - m_fitLeft) / m_fitScale, (m_height - m_fitTop) / m_fitScale};
    }
    double lon = 0, lat = 0;
    m_map.pictureToGeoLinear(nw, lon, lat, lonScale);
    m_northWest = {std::llround(lon * 100000), std::llround(lat * 100000)};
    m_map.pictureToGeoLinear(se, lon, lat, lonScale);
    m_southEast = {std::llround(lon * 100000), std::llround(lat * 100000)};
    m_centre = {(m_northWest.lonE5 + m_southEast.lonE5) / 2,
                (m_northWest.latE5 + m_southEast.latE5) / 2};
}

bool MapView::KoordImBild(double lonDeg, double latDeg, double marginE5) const {
    const double lon = lonDeg * 100000, lat = latDeg * 100000;
    return lon >= m_northWest.lonE5 + marginE5 && lon <= m_southEast.lonE5 - marginE5 &&
           lat <= m_northWest.latE5 - marginE5 && lat >= m_southEast.latE5 + marginE5;
}

double MapView::markerScale(double lonDeg, double latDeg) const {
    const PixelPoint a = toWindow(lonDeg, latDeg);
    const PixelPoint b = toWindow(lonDeg + 0.1, latDeg + 0.1);
    return std::sqrt(std::hypot(b.x - a.x, b.y - a.y));
}

bool baseLayerStale(const RedrawKey& built, const RedrawKey& now, PointE5 builtCentre,
                    PointE5 nowCentre, PointE5 northWest, PointE5 southEast) {
    if (built.zoomFactor != now.zoomFactor || built.width != now.width ||
        built.height != now.height || built.mapIndex != now.mapIndex ||
        built.mapCount != now.mapCount || built.rotate != now.rotate || built.threeD != now.threeD)
        return true;
    if (now.rotate) {
        double turn = std::fmod(std::abs(now.courseDeg - built.courseDeg), 360.0);
        if (std::min(turn, 360 - turn) > 5) return true;
    }
    const double spanLon = static_cast<double>(southEast.lonE5 - northWest.lonE5);
    const double spanLat = static_cast<double>(northWest.latE5 - southEast.latE5);
    return std::abs(static_cast<double>(nowCentre.lonE5 - builtCentre.lonE5)) > 0.12 * spanLon ||
           std::abs(static_cast<double>(nowCentre.latE5 - builtCentre.latE5)) > 0.12 * spanLat;
}

// --- Coordinate boxes -------------------------------------------------------------------------

std::string MakeCoordinates(double value, bool isLongitude, CoordinateFormat format,
                            const std::string& north, const std::string& south,
                            const std::string& east, const std::string& west) {
    const std::string& word = isLongitude ? (value < 0 ? west : east) : (value < 0 ? south : north);
    const double a = std::abs(value);
    const std::string deg = "\xB0"; // Windows-1252 degree sign
    std::string text;
    // Rounds to the shown decimals first, so 59.9999' becomes the next whole degree, not 60'.
    auto split = [](double v, double unitsPerDegree, int decimals, long long& whole, double& rest) {
        const double scale = std::pow(10.0, decimals);
        double r = std::round(v * unitsPerDegree * scale) / scale;
        whole = static_cast<long long>(std::floor(r / unitsPerDegree + 1e-12));
        rest = r - whole * unitsPerDegree;
        if (rest < 0) rest = 0;
    };
    long long d = 0;
    double rest = 0;
    switch (format) {
    case CoordinateFormat::Decimal:
        text = gps::formatNumber(a, "00.00000") + deg;
        break;
    case CoordinateFormat::DegreesMinutes:
        split(a, 60, 3, d, rest);
        text = std::to_string(d) + deg + gps::formatNumber(rest, "00.000") + "'";
        break;
    case CoordinateFormat::DegreesMinutesSeconds: {
        split(a, 3600, 2, d, rest);
        const long long minutes = static_cast<long long>(std::floor(rest / 60 + 1e-12));
        const double seconds = std::max(0.0, rest - minutes * 60.0);
        text = std::to_string(d) + deg + gps::formatNumber(static_cast<double>(minutes), "00") +
               "'" + gps::formatNumber(seconds, "00.00") + "\"";
        break;
    }
    case CoordinateFormat::DegreesMinutesCompact:
        split(a, 60, 4, d, rest);
        text = std::to_string(d) + gps::formatNumber(rest, "00.0000");
        break;
    }
    return word + " " + text;
}

} // namespace ortavis::map
