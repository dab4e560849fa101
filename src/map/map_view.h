#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ortavis::map {

// Geographic coordinates in whole 1e-5 degree units, as the map databases and the view corners
// hold them (longitude first, the x coordinate).
struct PointE5 {
    std::int64_t lonE5 = 0;
    std::int64_t latE5 = 0;
    bool operator==(const PointE5&) const = default;
};

struct PixelPoint {
    double x = 0;
    double y = 0;
};

// The Mercator y of a latitude (radians of the sphere's equator, latitudes held within 85
// degrees) and back.
double mercatorY(double latDeg);
double inverseMercatorY(double y);
// The coordinate a picture's rows are spaced in: the latitude, or its Mercator y.
double rowCoordinate(double latDeg, bool mercator);

// value = c[0] + c[1] x + c[2] y.
using Plane = std::array<double, 3>;
// The plane through samples (x, y, value) by least squares: exact through three. Nothing when
// the samples' (x, y) lie on one line.
std::optional<Plane> fitPlane(const std::vector<std::array<double, 3>>& samples);

// An affine map of pixels: (x, y) -> (m11 x + m21 y + dx, m12 x + m22 y + dy), the order in
// which QTransform takes it.
struct Affine {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    PixelPoint apply(PixelPoint p) const;
    std::optional<Affine> inverted() const;
};

// One map the window can draw on: a calibrated picture or the built-in world map. The
// calibration points are picture pixels; north/south/west/east the degrees of the calibration
// lines: north-west lies at (west, north), north-east at (east, north), south-west at (west,
// south), and bottom middle on the south line. finish() derives the spans and the frame the
// transforms read.
//
// A scan whose rows and columns follow the parallels and meridians is its own frame: mode 0
// gives its pixels. A scan turned or sheared against them (a photographed or scanned paper
// map: its calibration points leave a row or a column) is fitted by an affine transform from
// its points, and mode 0 gives the pixels of a frame that follows the parallels and meridians
// at the scan's own scale, through the north-west point; scanPixel() and framePixel() lead
// between the frame and the scan.
struct MapRecord {
    std::string file;
    std::string name;
    std::string alias;
    bool showStreet = true;
    bool showCities = true;
    bool showAreas = true;
    bool showOther = true;
    bool showMap = true;
    double picHeight = 0;
    double picWidth = 0;
    double north = 0; // RightTopLat
    double south = 0; // MiddleBotLat
    double west = 0;  // LeftTopLon
    double east = 0;  // RightTopLon
    double leftTopX = 0, leftTopY = 0;
    double rightTopX = 0, rightTopY = 0;
    double leftBottomX = 0, leftBottomY = 0;
    double middleBottomX = 0, middleBottomY = 0;
    // Downloaded pictures are mostly Mercator: latitude is then linear in Mercator y between the
    // calibration lines, not in degrees (a map 1 degree high is 260 m off in the middle).
    bool mercator = false;

    // Derived by finish().
    double size = 0;        // km between the north-west and south-east corners
    double nativeScale = 0; // picture pixels per 1/100 degree of latitude
    double latSpan = 0, pixelHeight = 0;
    double lonSpan = 0, pixelWidth = 0;
    double skewX = 0, skewY = 0, skewWidth = 0;
    double boundsWest = 0, boundsNorth = 0, boundsEast = 0, boundsSouth = 0; // x 100000
    // The scan is turned or sheared; pixelWidth and pixelHeight are then the frame's.
    bool turned = false;
    bool turnFitted = false; // the turned scan's points gave a transform
    Affine frameToScan, scanToFrame;

    void finish();
    // Mode 0 for this picture (frame pixels). lonScale, when above 0, replaces the picture's
    // own pixels per degree of longitude (the world map as vector base).
    PixelPoint toPicture(double lonDeg, double latDeg, double lonScale = 0) const;
    // The inverse of mode 0.
    void pictureToGeoLinear(PixelPoint p, double& lonDeg, double& latDeg,
                            double lonScale = 0) const;
    // The scan's own pixel of a frame pixel, and back (the same pixel unless the scan is turned).
    PixelPoint scanPixel(PixelPoint frame) const;
    PixelPoint framePixel(PixelPoint scan) const;
    // False for an entry whose calibration spans nothing (it would divide by zero).
    bool usable() const;
    bool isWorldMap() const { return name == kWorldMapName; }

    static constexpr const char* kWorldMapName = "#Global#";

private:
    void fitTurn();
};

// The built-in world map: a virtual 800 x 616 picture of the whole globe.
MapRecord worldMap();

// Zoom table: level 1..15 <-> window pixels per 1/100 degree of latitude (0 fits the picture).
double zoomFactorForLevel(int level);
int zoomLevelForFactor(double factor);
// "Zoom +" beyond level 15 multiplies by 1.5 up to this, so window coordinates stay far inside
// the range of the raster engine and of int.
constexpr double kMaxZoomFactor = 1000.0 * 1.5 * 1.5 * 1.5 * 1.5;
double zoomInFactor(double factor);

// A longitude brought into -180 to 180 degrees: a view panned across the antimeridian comes out
// on its other side, where the maps of that side lie.
double wrapLongitude(double lonDeg);

// The level that the speed asks for with "Autozoom", and one step of the factor towards it.
int autozoomLevel(double speedKmh);
double autozoomStep(double currentFactor, double targetFactor);

// The view state of the map window and the chain of transforms between geographic coordinates,
// picture pixels and window pixels.
class MapView {
public:
    MapView();

    void setMap(const MapRecord& map);
    const MapRecord& map() const { return m_map; }
    void setWindowSize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    void setZoomFactor(double factor) { m_zoomFactor = factor; }
    double zoomFactor() const { return m_zoomFactor; }
    int zoomLevel() const { return zoomLevelForFactor(m_zoomFactor); }
    void setThreeD(bool on) { m_threeD = on; }
    // "drehen": the map turns so the course points up.
    void setRotation(bool on, double courseDeg);
    bool rotating() const { return m_rotate; }
    double rotationRad() const { return m_angle; }

    // Lays the view out around a point (ShowKarte steps 3 and 5): visible rectangle or fit
    // margins, then the view corners.
    void centreOn(double lonDeg, double latDeg);

    // Mode 0: geographic -> picture pixels of the current map.
    PixelPoint toPicture(double lonDeg, double latDeg) const;
    // Mode 1: geographic -> window pixels.
    PixelPoint toWindow(double lonDeg, double latDeg) const;
    // Mode 2: the view corners from the visible rectangle.
    void updateCorners();
    // The inverse of mode 1: window pixels -> geographic, in 1e-5 degree units.
    PointE5 fromWindow(double x, double y) const;
    PixelPoint pictureToWindow(PixelPoint p) const;
    PixelPoint windowToPicture(PixelPoint w) const;
    // Picture (frame) pixels -> degrees (the inverse of mode 0).
    void pictureToGeo(PixelPoint p, double& lonDeg, double& latDeg) const;

    // True when the point lies inside the view corners shrunk by margin (1e-5 degree) each side.
    bool KoordImBild(double lonDeg, double latDeg, double marginE5) const;

    PointE5 northWest() const { return m_northWest; }
    PointE5 southEast() const { return m_southEast; }
    PointE5 centre() const { return m_centre; }
    double visibleLeft() const { return m_visLeft; }
    double visibleTop() const { return m_visTop; }
    double visibleWidth() const { return m_visWidth; }
    double visibleHeight() const { return m_visHeight; }
    double fitLeft() const { return m_fitLeft; }
    double fitTop() const { return m_fitTop; }
    // The pixel length measure at a position: square root of the window distance to the point
    // 0.1 degree north-east of it.
    double markerScale(double lonDeg, double latDeg) const;

private:
    // Picture pixels per degree of longitude for the world map used as vector base: the
    // latitude scale times cos(latitude of the view centre), so a map is true to shape
    // wherever it is (the fixed 800 x 616 proportion is right only near 49.5 degrees north).
    double worldLonScale() const;

    MapRecord m_map;
    int m_width = 800;
    int m_height = 600;
    double m_zoomFactor = 0;
    bool m_threeD = false;
    bool m_rotate = false;
    double m_angle = 0, m_sin = 0, m_cos = 1;
    double m_centreLatDeg = 0;
    double m_cosCentreLat = 1; // every point of a drawing needs it
    double m_visLeft = 0, m_visTop = 0, m_visWidth = 0, m_visHeight = 0;
    double m_fitLeft = 0, m_fitTop = 0, m_fitScale = 1;
    PointE5 m_northWest, m_southEast, m_centre;
};

// The coordinate formats of the map window's coordinate boxes (Options 15 to 18).
enum class CoordinateFormat {
    DegreesMinutesCompact = 15,
    DegreesMinutes = 16,
    DegreesMinutesSeconds = 17,
    Decimal = 18
};
// Hemisphere word (north/south or east/west), a blank, the value in the format.
std::string MakeCoordinates(double value, bool isLongitude, CoordinateFormat format,
                            const std::string& north, const std::string& south,
                            const std::string& east, const std::string& west);

// The view's redraw key: the fields whose change forces the base layer to be rebuilt,
// compared field by field (a sum lets zoom +1 and width -1 cancel out).
struct RedrawKey {
    double zoomFactor = -1;
    int width = 0, height = 0;
    int mapIndex = -1;
    int mapCount = 0;
    bool rotate = false;
    bool threeD = false;
    double courseDeg = 0;
};
// True when the base layer must be rebuilt: a field changed, the course turned by more than 5
// degrees while the map turns with it, or the centre moved by more than 12 % of the window.
bool baseLayerStale(const RedrawKey& built, const RedrawKey& now, PointE5 builtCentre,
                    PointE5 nowCentre, PointE5 northWest, PointE5 southEast);

} // namespace ortavis::map
