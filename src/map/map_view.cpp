/*
 * Ties geographic coordinates to the pixels of a raster map and to the window that shows it.
 * `MapRecord` holds a map's control points: `finish()` derives spans, scale and bounds from them,
 * and for a turned scan it fits an affine frame in which the scan reads as an upright rectangle.
 * The linear or Mercator conversions between degrees and picture pixels work on that frame.
 * `MapView` picks the visible picture rectangle from the zoom factor, window size and centre, maps
 * picture to window with an optional turn about the window centre, and keeps the geographic
 * corners in 1e-5 degrees. `centreOn()` must run after changes to the map, size, zoom or rotation,
 * for the rectangle and corners to follow. Zoom tables, autozoom by speed, the base-layer
 * staleness test and coordinate text complete the file.
 */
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

// Latitude is held to ±85° because the projection runs to infinity at the poles; 0° gives 0 and
// 45° gives ≈ 0.881.
double mercatorY(double latDeg) {
    const double clamped = std::clamp(latDeg, -85.0, 85.0);
    return std::log(std::tan(std::numbers::pi / 4 + clamped * kDegToRad / 2));
}

// Unclamped inverse of `mercatorY`: 0.881 gives back about 45°.
double inverseMercatorY(double y) {
    return (2 * std::atan(std::exp(y)) - std::numbers::pi / 2) / kDegToRad;
}

double rowCoordinate(double latDeg, bool mercator) {
    return mercator ? mercatorY(latDeg) : latDeg;
}

// Least-squares plane v = c0 + c1·x + c2·y, with the 2x2 normal equations on centred values solved
// by Cramer's rule; with three points off one line it passes through all of them. For (0,0,1),
// (1,0,3), (0,1,5): det = 1/3, c1 = 2, c2 = 4, c0 = 1.
std::optional<Plane> fitPlane(const std::vector<std::array<double, 3>>& samples) {
    if (samples.size() < 3) return std::nullopt;
    const double n = static_cast<double>(samples.size());
    double mx = 0, my = 0, mv = 0;
    for (const auto& [x, y, v] : samples) {
        mx += x / n;
        my += y / n;
        mv += v / n;
    }
    double sxx = 0, sxy = 0, syy = 0, sxv = 0, syv = 0;
    for (const auto& [x, y, v] : samples) {
        const double dx = x - mx, dy = y - my, dv = v - mv;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
        sxv += dx * dv;
        syv += dy * dv;
    }
    // The test is relative: it fails when sxy² exceeds (1 − 1e-9)·sxx·syy, in any pixel units, and
    // a NaN fails `det > …` as well.
    const double det = sxx * syy - sxy * sxy;
    // Points on one line leave only rounding in the determinant.
    if (!std::isfinite(det) || !(det > 1e-9 * sxx * syy)) return std::nullopt;
    const double c1 = (sxv * syy - syv * sxy) / det;
    const double c2 = (syv * sxx - sxv * sxy) / det;
    return Plane{mv - c1 * mx - c2 * my, c1, c2};
}

// x' = m11·x + m21·y + dx, so (m11, m12) is the image of a unit step in x.
PixelPoint Affine::apply(PixelPoint p) const {
    return {m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy};
}

// The inverse of the 2x2 part, with the new translation being minus that inverse applied to (dx,
// dy); a zero or non-finite determinant has no inverse.
std::optional<Affine> Affine::inverted() const {
    const double det = m11 * m22 - m12 * m21;
    if (!std::isfinite(det) || det == 0) return std::nullopt;
    Affine i;
    i.m11 = m22 / det;
    i.m12 = -m12 / det;
    i.m21 = -m21 / det;
    i.m22 = m11 / det;
    i.dx = -(i.m11 * dx + i.m21 * dy);
    i.dy = -(i.m12 * dx + i.m22 * dy);
    return i;
}

// --- Map record -------------------------------------------------------------------------------

// A turned scan: longitude fitted over its pixels from the three points that carry one
// (north-west, north-east, south-west), the row coordinate from all four (bottom middle lies on
// the south line wherever its column is, so its x never decides a longitude). The frame runs
// east and south at the scan's own pixels per degree, through the scan's pixel of (west, north).
void MapRecord::fitTurn() {
    const double yn = rowCoordinate(north, mercator), ys = rowCoordinate(south, mercator);
    const std::optional<Plane> lon = fitPlane({{leftTopX, leftTopY, west},
                                               {rightTopX, rightTopY, east},
                                               {leftBottomX, leftBottomY, west}});
    const std::optional<Plane> row = fitPlane({{leftTopX, leftTopY, yn},
                                               {rightTopX, rightTopY, yn},
                                               {leftBottomX, leftBottomY, ys},
                                               {middleBottomX, middleBottomY, ys}});
    if (!lon || !row) return;
    const auto [c0, c1, c2] = *lon;
    const auto [d0, d1, d2] = *row;
    // Determinant of the Jacobian of (longitude, row coordinate) over scan pixels; zero means the
    // two fitted planes do not pin down a pixel.
    const double det = c1 * d2 - c2 * d1;
    if (!std::isfinite(det) || det == 0) return;
    // Scan pixels per degree east and per unit of the row coordinate south.
    const PixelPoint east{d2 / det, -d1 / det};
    const PixelPoint south{c2 / det, -c1 / det};
    const double eastScale = std::hypot(east.x, east.y), southScale = std::hypot(south.x, south.y);
    // Cramer's rule on c0 + c1·x + c2·y = west and d0 + d1·x + d2·y = yn gives the scan pixel of
    // the north-west corner.
    const double u = west - c0, v = yn - d0;
    const PixelPoint origin{(d2 * u - c2 * v) / det, (c1 * v - d1 * u) / det};
    // Spans are remeasured along the fitted axes, so frame pixels have the scan's own pixel
    // density.
    pixelWidth = eastScale * lonSpan;
    pixelHeight = southScale * (yn - ys);
    // The frame's axes are unit vectors along east and south, so the frame is not stretched. The
    // translation puts frame point (leftTopX, leftTopY) on the scan's north-west pixel, so frame
    // coordinates start where an upright scan's would.
    frameToScan.m11 = east.x / eastScale;
    frameToScan.m12 = east.y / eastScale;
    frameToScan.m21 = south.x / southScale;
    frameToScan.m22 = south.y / southScale;
    frameToScan.dx = origin.x - frameToScan.m11 * leftTopX - frameToScan.m21 * leftTopY;
    frameToScan.dy = origin.y - frameToScan.m12 * leftTopX - frameToScan.m22 * leftTopY;
    // `turnFitted` stays false unless the frame can be inverted, which makes `usable()` false.
    const std::optional<Affine> back = frameToScan.inverted();
    if (!back) return;
    scanToFrame = *back;
    turnFitted = true;
}

// Must run after the control points change. For a turned scan, `fitTurn()` replaces the pixel
// spans set here before `nativeScale` uses them.
void MapRecord::finish() {
    latSpan = north - south;
    pixelHeight = middleBottomY - leftTopY;
    lonSpan = east - west;
    pixelWidth = rightTopX - leftTopX;
    skewX = leftTopX - leftBottomX;
    skewY = middleBottomY - leftBottomY;
    skewWidth = 2 * skewX + pixelWidth;
    size = gps::GreatCircleKm(north, west, south, east);
    // Turned when the top edge is not level, the left edge is not upright, or the two bottom
    // points are on different rows.
    turned = rightTopY != leftTopY || leftBottomX != leftTopX || leftBottomY != middleBottomY;
    turnFitted = false;
    // Reset before refitting, so that no earlier turn survives on an upright map.
    frameToScan = scanToFrame = Affine{};
    if (turned) fitTurn();
    if (!usable()) {
        nativeScale = 0;
        boundsWest = boundsNorth = boundsEast = boundsSouth = 0;
        return;
    }
    // Picture pixels per 0.01° of latitude; for the built-in world map, 616 / 180 / 100 ≈ 0.0342.
    nativeScale = pixelHeight / latSpan / 100;
    double lon = 0, lat = 0;
    if (turned) {
        // A turned scan's bounds are the box around its four picture corners, taken through the
        // frame, in 1e-5 degrees.
        double w = 1e9, e = -1e9, n = -1e9, s = 1e9;
        for (const PixelPoint corner :
             {PixelPoint{0, 0}, {picWidth, 0}, {0, picHeight}, {picWidth, picHeight}}) {
            pictureToGeoLinear(framePixel(corner), lon, lat);
            w = std::min(w, lon);
            e = std::max(e, lon);
            n = std::max(n, lat);
            s = std::min(s, lat);
        }
        boundsWest = w * 100000;
        boundsNorth = n * 100000;
        boundsEast = e * 100000;
        boundsSouth = s * 100000;
        return;
    }
    // Taken at the picture's own corners, not at the control points, so a margin outside the
    // control points widens the bounds.
    pictureToGeoLinear({0, 0}, lon, lat);
    boundsWest = lon * 100000;
    boundsNorth = lat * 100000;
    pictureToGeoLinear({picWidth, picHeight}, lon, lat);
    boundsEast = lon * 100000;
    boundsSouth = lat * 100000;
}

// Checks the raw control points rather than the derived spans, so it holds before and after
// `finish()`.
bool MapRecord::usable() const {
    auto nonZero = [](double v) { return std::isfinite(v) && v != 0; };
    if (!nonZero(north - south) || !nonZero(east - west)) return false;
    if (turned) return turnFitted;
    return nonZero(middleBottomY - leftTopY) && nonZero(rightTopX - leftTopX);
}

// Rows count up from the south line: `south` gives `pixelHeight` and `north` gives 0, before the
// `leftTop` offset. A positive `lonScale` is pixels per degree about the picture's middle;
// otherwise longitude is linear, which on the world map is 800 / 360 ≈ 2.22 px per degree, so 0°
// lands at x = 400.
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
    p.x += leftTopX;
    p.y += leftTopY;
    return p;
}

// Both directions are the identity for a scan that is not turned.
PixelPoint MapRecord::scanPixel(PixelPoint frame) const {
    return turned ? frameToScan.apply(frame) : frame;
}

PixelPoint MapRecord::framePixel(PixelPoint scan) const {
    return turned ? scanToFrame.apply(scan) : scan;
}

// Inverse of `toPicture` for the same `lonScale`, turning a frame pixel back into degrees.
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

// A picture of 800 x 616 spanning the whole globe; `finish()` derives its spans from these points.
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
// Factors for levels 1 to 15; level 1 is 0, which views use as fit the whole picture. A factor
// belongs to the first level whose upper bound it does not pass: 0.2 is level 2 and 3 is level 6.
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

// One level up from the level of `factor`: 3 is level 6, so the result is 10. From level 15, the
// factor is multiplied by 1.5, starting from at least 1000 and capped at `kMaxZoomFactor`.
double zoomInFactor(double factor) {
    const int level = zoomLevelForFactor(factor);
    if (level < 15) return zoomFactorForLevel(level + 1);
    return std::min(std::max(factor, zoomFactorForLevel(15)) * 1.5, kMaxZoomFactor);
}

// 190 gives fmod(370, 360) − 180 = −170; −190 gives fmod(−10, 360) = −10, which becomes 350 − 180
// = 170.
double wrapLongitude(double lonDeg) {
    if (lonDeg >= -180 && lonDeg <= 180) return lonDeg;
    const double wrapped = std::fmod(lonDeg + 180, 360);
    return (wrapped < 0 ? wrapped + 360 : wrapped) - 180;
}

// Faster means a lower, wider level: 90 km/h gives 12, and 800 km/h or more gives 6.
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

// Zooming in by more than 30 goes in steps of 3·f + 0.1: from 10 toward 500 the steps are 30.1,
// 90.4, 271.3, then 500. A target below the current factor is always smaller than 3·f + 0.1, so
// zooming out takes a single step.
double autozoomStep(double currentFactor, double targetFactor) {
    if (std::abs(targetFactor - currentFactor) > 30)
        return std::min(3 * currentFactor + 0.1, targetFactor);
    return targetFactor;
}

// --- View -------------------------------------------------------------------------------------

MapView::MapView() : m_map(worldMap()) {}

// Nothing is recomputed here; `centreOn()` must follow.
void MapView::setMap(const MapRecord& map) {
    m_map = map;
}

// At least 1 pixel each way, since both sides are divided by in the window mappings.
void MapView::setWindowSize(int width, int height) {
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
}

// Turns the map by 360° minus the course, so that the course points up; sine and cosine are kept
// for the window mappings.
void MapView::setRotation(bool on, double courseDeg) {
    m_rotate = on;
    m_angle = on ? (360 - courseDeg) * kDegToRad : 0;
    m_sin = std::sin(m_angle);
    m_cos = std::cos(m_angle);
}

// Nonzero only for the world map when zoomed in: picture pixels per degree of latitude times
// cos(centre latitude), for example 616 / 180 · cos 60° ≈ 1.71. Zero selects the linear longitude.
double MapView::worldLonScale() const {
    if (!m_map.isWorldMap() || m_zoomFactor == 0) return 0;
    return m_map.pixelHeight / m_map.latSpan * m_cosCentreLat;
}

// The cosine must be set before `toPicture`, because `worldLonScale` reads it.
void MapView::centreOn(double lonDeg, double latDeg) {
    m_centreLatDeg = std::clamp(latDeg, -85.0, 85.0);
    m_cosCentreLat = std::cos(m_centreLatDeg * kDegToRad);
    const PixelPoint c = toPicture(lonDeg, latDeg);
    if (m_zoomFactor == 0 && m_map.turned) {
        // The whole turned scan: its corners' box in the frame is fitted.
        double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
        for (const PixelPoint corner :
             {PixelPoint{0, 0}, PixelPoint{m_map.picWidth, 0}, PixelPoint{0, m_map.picHeight},
              PixelPoint{m_map.picWidth, m_map.picHeight}}) {
            const PixelPoint f = m_map.framePixel(corner);
            left = std::min(left, f.x);
            top = std::min(top, f.y);
            right = std::max(right, f.x);
            bottom = std::max(bottom, f.y);
        }
        m_visLeft = left;
        m_visTop = top;
        m_visWidth = right - left;
        m_visHeight = bottom - top;
        // One factor for both axes keeps the box's shape; the margins centre it, and `left ·
        // m_fitScale` moves its left edge onto the margin.
        m_fitScale = std::min(m_width / m_visWidth, m_height / m_visHeight);
        m_fitLeft = (m_width - m_visWidth * m_fitScale) / 2 - left * m_fitScale;
        m_fitTop = (m_height - m_visHeight * m_fitScale) / 2 - top * m_fitScale;
    } else if (m_zoomFactor == 0) {
        // For a window of 1000 x 600 and a picture of 800 x 616: scale = min(1.25, 0.974) = 0.974,
        // margins ≈ 110 left and 0 top.
        m_fitScale = std::min(m_width / m_map.picWidth, m_height / m_map.picHeight);
        m_fitLeft = (m_width - m_map.picWidth * m_fitScale) / 2;
        m_fitTop = (m_height - m_map.picHeight * m_fitScale) / 2;
        m_visLeft = 0;
        m_visTop = 0;
        m_visWidth = m_map.picWidth;
        m_visHeight = m_map.picHeight;
    } else {
        // The visible span is window pixels times `nativeScale` over the factor, so a window 800
        // wide with `nativeScale` 2 at factor 4 shows 400 picture pixels. 3D divides the width by
        // another 2.5.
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

// Zoomed in, the visible rectangle is stretched onto the window. A turn is then applied about the
// window centre.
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

// Undoes the turn with the angle negated, then the stretch, in the reverse order of
// `pictureToWindow`.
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
    m_map.pictureToGeoLinear(p, lonDeg, latDeg, worldLonScale());
}

// Rounded to whole 1e-5 degrees, the unit of `PointE5`.
PointE5 MapView::fromWindow(double x, double y) const {
    double lon = 0, lat = 0;
    pictureToGeo(windowToPicture({x, y}), lon, lat);
    return {std::llround(lon * 100000), std::llround(lat * 100000)};
}

// In fit mode, the corners are the window edges mapped back to the picture, margins included. The
// centre is the integer mean of the two corners.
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

// Inside the corner box shrunk by `marginE5` (1e-5 degrees) on every side; a negative margin
// widens it.
bool MapView::KoordImBild(double lonDeg, double latDeg, double marginE5) const {
    const double lon = lonDeg * 100000, lat = latDeg * 100000;
    return lon >= m_northWest.lonE5 + marginE5 && lon <= m_southEast.lonE5 - marginE5 &&
           lat <= m_northWest.latE5 - marginE5 && lat >= m_southEast.latE5 + marginE5;
}

// Square root of the window distance that a 0.1° diagonal step covers, so markers grow with zoom
// but slowly: 100 px gives 10.
double MapView::markerScale(double lonDeg, double latDeg) const {
    const PixelPoint a = toWindow(lonDeg, latDeg);
    const PixelPoint b = toWindow(lonDeg + 0.1, latDeg + 0.1);
    return std::sqrt(std::hypot(b.x - a.x, b.y - a.y));
}

// Any change of zoom, size, map, rotation mode or 3D forces a rebuild. Course turns count the
// short way round: 358° against 2° gives fmod 356, then min(356, 4) = 4, which is not stale. The
// centre may move up to 12% of the visible span on each axis.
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
    // The hemisphere word follows the sign, with 0 counting as north or east; only the absolute
    // value is formatted.
    const std::string& word = isLongitude ? (value < 0 ? west : east) : (value < 0 ? south : north);
    const double a = std::abs(value);
    const std::string deg = "\xB0"; // Windows-1252 degree sign
    std::string text;
    // Rounds to the shown decimals first, so 59.9999' becomes the next whole degree, not 60'.
    auto split = [](double v, double unitsPerDegree, int decimals, long long& whole, double& rest) {
        // 10.999999° in minutes with 3 decimals is 659.99994, which rounds to 660.000, so whole =
        // 11 and rest = 0. The 1e-12 guards the floor against a quotient just under a whole
        // number.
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
        // Seconds with 2 decimals: 12.5° is 45000 s, so d = 12 and rest = 1800 s, which gives 30
        // minutes and 0 seconds.
        split(a, 3600, 2, d, rest);
        const long long minutes = static_cast<long long>(std::floor(rest / 60 + 1e-12));
        const double seconds = std::max(0.0, rest - minutes * 60.0);
        text = std::to_string(d) + deg + gps::formatNumber(static_cast<double>(minutes), "00") +
               "'" + gps::formatNumber(seconds, "00.00") + "\"";
        break;
    }
    case CoordinateFormat::DegreesMinutesCompact:
        // No degree sign: the minutes, at 4 decimals, follow the degrees directly.
        split(a, 60, 4, d, rest);
        text = std::to_string(d) + gps::formatNumber(rest, "00.0000");
        break;
    }
    return word + " " + text;
}

} // namespace ortavis::map
