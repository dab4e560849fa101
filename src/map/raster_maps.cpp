/*
 * Reads the calibrations of map pictures and keeps the list of raster maps. OziExplorer .map text
 * and .gmi text are parsed into a CalibrationFile whose MapRecord holds the map's bounding degrees
 * and four calibration pixels (left top, right top, left bottom, middle bottom). importRecord
 * finds the picture, copies it into the maps folder, saves the record into the list's ini file and
 * rereads the whole list. MapList counts from 1, keeps the world map as its first record and falls
 * back to it for any index out of range. SelectMap picks among the maps that contain a position,
 * smallest first, and steps to larger ones on request.
 */
#include "map/raster_maps.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QImageReader>
#include <QString>

#include "base/debug_log.h"
#include "base/ini_file.h"
#include "base/text.h"
#include "gps/formats.h"
#include "gps/nmea_parser.h"

namespace ortavis::map {

namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// A trailing \r is dropped, so CRLF and LF files read alike; blank lines in the middle are kept,
// so each line keeps its position in the file.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(at, end - at));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        at = end + 1;
    }
    return out;
}

// Every separator starts a field, so empty fields are kept: "a,,b" gives "a", "", "b", and
// pointLine relies on those positions.
std::vector<std::string> fields(std::string_view line, char separator) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = line.find(separator, at);
        out.push_back(trimmed(line.substr(at, end == std::string_view::npos ? end : end - at)));
        if (end == std::string_view::npos) return out;
        at = end + 1;
    }
}

// A field past the end reads as 0.
double number(const std::vector<std::string>& f, std::size_t i) {
    return i < f.size() ? gps::ReadNumber(f[i]) : 0;
}

std::string lowerExtension(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : core::toLower(fileName.substr(dot + 1));
}

std::string stem(const std::string& fileName) {
    return fs::path(fileName).stem().string();
}

// std::to_chars without a precision writes the shortest text that reads back to the same double,
// so a saved record reloads unchanged.
std::string numberText(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A failed size query yields the largest value and so also fails the 1 MB test.
std::optional<std::string> readSmallFile(const std::string& path) {
    std::error_code ec;
    // A calibration file is a few KB; anything beyond 1 MB is not one.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > (1u << 20)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The picture corners in the record's calibration points: north-west at (x1, y1), south-east
// at (x3, y3); the edges follow the meridians and parallels.
void setCorners(MapRecord& r, double x1, double y1, double x3, double y3) {
    // Right top shares the top row, left bottom the left column; middle bottom is truncated
    // halfway, e.g. x1 10 and x3 1001 give 10 + 495 = 505.
    r.leftTopX = x1;
    r.leftTopY = y1;
    r.rightTopX = x3;
    r.rightTopY = y1;
    r.leftBottomX = x1;
    r.leftBottomY = y3;
    r.middleBottomX = x1 + std::trunc((x3 - x1) / 2);
    r.middleBottomY = y3;
}

// One calibration point of an OziExplorer file: its picture pixel and position.
struct GeoPixel {
    double x = 0, y = 0;
    double lon = 0, lat = 0;
};

// A "PointNN" line: "PointNN,xy, x, y,in, deg, lat deg, lat min,N|S, lon deg, lon min,E|W,
// grid, ...". Unused points leave the pixel or the degrees blank; points given only in grid
// coordinates are not read.
std::optional<GeoPixel> pointLine(const std::vector<std::string>& f) {
    // Degrees and minutes are added, e.g. 47 and 30 give 47.5; "S" or "W", in either case, makes
    // the value negative.
    if (f.size() < 12 || f[1] != "xy") return {};
    for (std::size_t i : {2, 3, 6, 7, 9, 10})
        if (f[i].empty()) return {};
    GeoPixel p;
    p.x = gps::ReadNumber(f[2]);
    p.y = gps::ReadNumber(f[3]);
    p.lat = gps::ReadNumber(f[6]) + gps::ReadNumber(f[7]) / 60;
    p.lon = gps::ReadNumber(f[9]) + gps::ReadNumber(f[10]) / 60;
    if (core::toLower(f[8]) == "s") p.lat = -p.lat;
    if (core::toLower(f[11]) == "w") p.lon = -p.lon;
    return p;
}

// value = a + b * t, fitted by least squares. Nothing when the t values do not spread.
std::optional<std::pair<double, double>> lineFit(const std::vector<std::pair<double, double>>& tv) {
    // Means first, then the spread of t and its covariance with v; e.g. (0, 5) and (10, 25) give
    // mt 5, mv 15, stt 50, stv 100, so b 2 and a 5.
    double mt = 0, mv = 0;
    for (const auto& [t, v] : tv) {
        mt += t;
        mv += v;
    }
    mt /= tv.size();
    mv /= tv.size();
    double stt = 0, stv = 0;
    for (const auto& [t, v] : tv) {
        stt += (t - mt) * (t - mt);
        stv += (t - mt) * (v - mv);
    }
    // The negated test also rejects NaN, which empty input produces.
    if (!(stt > 1e-18)) return {};
    const double b = stv / stt;
    return std::pair{mv - b * mt, b};
}

// The corners of a map from its calibration points: pixel columns fitted to longitude, rows to
// latitude (in Mercator y for a Mercator map); the calibration lines run through the outermost
// points. False when the points span no width or height.
bool cornersFromPoints(MapRecord& r, const std::vector<GeoPixel>& points) {
    if (points.size() < 2) return false;
    std::vector<std::pair<double, double>> xs, ys;
    for (const GeoPixel& p : points) {
        // Pixel column is fitted as a function of longitude, so a longitude is recovered as (x -
        // a) / b.
        xs.emplace_back(p.lon, p.x);
        ys.emplace_back(rowCoordinate(p.lat, r.mercator), p.y);
    }
    const auto fx = lineFit(xs), fy = lineFit(ys);
    // A zero slope would divide by zero in the inversions below.
    if (!fx || !fy || fx->second == 0 || fy->second == 0) return false;
    const auto [minX, maxX] = std::minmax_element(
        points.begin(), points.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    const auto [minY, maxY] = std::minmax_element(
        points.begin(), points.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
    // The extremes are taken per axis and may come from different points.
    const double x1 = minX->x, x3 = maxX->x, y1 = minY->y, y3 = maxY->y;
    if (x3 - x1 < 1 || y3 - y1 < 1) return false;
    r.west = (x1 - fx->first) / fx->second;
    r.east = (x3 - fx->first) / fx->second;
    const auto latAt = [&](double y) {
        const double t = (y - fy->first) / fy->second;
        return r.mercator ? inverseMercatorY(t) : t;
    };
    r.north = latAt(y1);
    r.south = latAt(y3);
    setCorners(r, x1, y1, x3, y3);
    return true;
}

// A scan turned or sheared against the meridians and parallels (a photographed or scanned paper
// map, a grid whose north is not true north): pixel -> longitude and row coordinate fitted over
// all its points by least squares.
struct TurnFit {
    Plane lon, row;
};

// The fit of points that say the scan is turned: three or more points not on one line, whose
// columns depend on the latitude or whose rows depend on the longitude by half a pixel or more
// across the picture. Nothing for points that follow the meridians and parallels: those keep
// the fit of columns to longitude and rows to latitude alone.
std::optional<TurnFit> turnedFit(const std::vector<GeoPixel>& points, bool mercator, double width,
                                 double height) {
    // Each plane gives a value as p0 + p1 * x + p2 * y over the pixel, as setTurned's inversion
    // uses it.
    std::vector<std::array<double, 3>> lons, rows;
    double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
    for (const GeoPixel& p : points) {
        lons.push_back({p.x, p.y, p.lon});
        rows.push_back({p.x, p.y, rowCoordinate(p.lat, mercator)});
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const std::optional<Plane> lon = fitPlane(lons), row = fitPlane(rows);
    if (!lon || !row) return std::nullopt;
    // The picture's size when known, else the span of the points.
    const double across = width > 0 ? width : maxX - minX;
    const double down = height > 0 ? height : maxY - minY;
    // Turned when the longitude change down the picture is at least half a column's worth, e.g.
    // |c2| 1e-7 over 6000 rows is 6e-4 against half of |c1| 0.001, 5e-4; rows are tested the same
    // way across the width.
    const bool turned = std::abs((*lon)[2]) * down >= 0.5 * std::abs((*lon)[1]) ||
                        std::abs((*row)[1]) * across >= 0.5 * std::abs((*row)[2]);
    if (!turned) return std::nullopt;
    return TurnFit{*lon, *row};
}

// The record of a turned scan: the calibration lines run through the outermost points, and each
// of the four points is the scan's pixel of its position. False when the fit places nothing.
bool setTurned(MapRecord& r, const TurnFit& fit, const std::vector<GeoPixel>& points) {
    // Plain names rather than structured bindings: the lambda below captures them.
    const double c0 = fit.lon[0], c1 = fit.lon[1], c2 = fit.lon[2];
    const double d0 = fit.row[0], d1 = fit.row[1], d2 = fit.row[2];
    // A zero or non-finite determinant leaves no single pixel for a position.
    const double det = c1 * d2 - c2 * d1;
    if (!std::isfinite(det) || det == 0) return false;
    // Solves c1 x + c2 y = lon - c0 and d1 x + d2 y = row - d0 by Cramer's rule.
    const auto pixel = [&](double lon, double lat) {
        const double u = lon - c0, v = rowCoordinate(lat, r.mercator) - d0;
        return PixelPoint{(d2 * u - c2 * v) / det, (c1 * v - d1 * u) / det};
    };
    const auto [minLon, maxLon] = std::minmax_element(
        points.begin(), points.end(), [](const auto& a, const auto& b) { return a.lon < b.lon; });
    const auto [minLat, maxLat] = std::minmax_element(
        points.begin(), points.end(), [](const auto& a, const auto& b) { return a.lat < b.lat; });
    // The bounds come from the extreme points' degrees, not from pixels.
    r.west = minLon->lon;
    r.east = maxLon->lon;
    r.north = maxLat->lat;
    r.south = minLat->lat;
    const PixelPoint nw = pixel(r.west, r.north), ne = pixel(r.east, r.north);
    const PixelPoint sw = pixel(r.west, r.south), bm = pixel((r.west + r.east) / 2, r.south);
    r.leftTopX = nw.x;
    r.leftTopY = nw.y;
    r.rightTopX = ne.x;
    r.rightTopY = ne.y;
    r.leftBottomX = sw.x;
    r.leftBottomY = sw.y;
    r.middleBottomX = bm.x;
    r.middleBottomY = bm.y;
    return true;
}

// A map in a projection we do not compute (Transverse Mercator, UTM, Lambert, national grids) is
// read as Latitude/Longitude when that places every calibration point the file gives within
// kMaxOffPixels of its pixel: over a small sheet the difference stays below what one sees, and
// the user is told. Farther off, the map is refused rather than drawn where it does not belong.
void placeAsLatitudeLongitude(CalibrationFile& cal, const std::string& projection,
                              const std::vector<GeoPixel>& given) {
    // Works on a copy, so cal.record stays as parsed; only cal.error or cal.notice changes.
    MapRecord r = cal.record;
    r.finish();
    double worst = 0;
    if (r.usable())
        for (const GeoPixel& p : given) {
            // Each given point goes through the record to a scan pixel and is measured against the
            // pixel the file gives.
            const PixelPoint q = r.scanPixel(r.toPicture(p.lon, p.lat));
            worst = std::max(worst, std::hypot(q.x - p.x, q.y - p.y));
        }
    if (worst > kMaxOffPixels) {
        cal.error = "Map Projection " + projection +
                    " cannot be placed as Latitude/Longitude: a calibration point lies " +
                    std::to_string(static_cast<long long>(std::lround(worst))) + " pixels off";
        return;
    }
    cal.notice = "Map Projection " + projection + " is read as Latitude/Longitude";
}

} // namespace

bool isMapPictureName(const std::string& fileName) {
    const std::string l = core::toLower(fileName);
    // Any name containing both "pos_" and ".bmp", e.g. "Pos_1.bmp", is never a map picture.
    if (l.find("pos_") != std::string::npos && l.find(".bmp") != std::string::npos) return false;
    static const char* const kExtensions[] = {"jpg", "jpeg", "gif", "bmp", "png", "tif", "tiff"};
    const std::string ext = lowerExtension(fileName);
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [&](const char* e) { return ext == e; });
}

// --- Calibration files ------------------------------------------------------------------------

CalibrationFile parseOziMap(std::string_view text) {
    CalibrationFile cal;
    const std::vector<std::string> l = lines(text);
    if (l.size() > 1) cal.title = trimmed(l[1]);
    // Line 3 names the picture; files of old writers name it on line 2 (then line 3 is empty or
    // the first header line, which never names an existing file).
    for (std::size_t i : {std::size_t{2}, std::size_t{1}})
        if (i < l.size() && !trimmed(l[i]).empty()) cal.pictureNames.push_back(trimmed(l[i]));

    // Entries 1 to 4 are used and entry 0 stays empty, so a corner's number indexes the array
    // directly.
    struct Corner {
        std::optional<double> lon, lat, x, y;
    };
    Corner corners[5];
    std::vector<GeoPixel> points;
    std::string projection;
    double width = 0, height = 0;
    for (std::size_t i = 3; i < l.size(); ++i) {
        const std::vector<std::string> f = fields(l[i], ',');
        if (f.empty()) continue;
        const std::string& key = f[0];
        // Corner numbers outside 1 to 4 are ignored.
        if ((key == "MMPLL" || key == "MMPXY") && f.size() >= 4) {
            const int n = static_cast<int>(number(f, 1));
            if (n < 1 || n > 4) continue;
            if (key == "MMPLL") {
                corners[n].lon = number(f, 2);
                corners[n].lat = number(f, 3);
            } else {
                corners[n].x = number(f, 2);
                corners[n].y = number(f, 3);
            }
        } else if (key.size() == 7 && key.rfind("Point", 0) == 0) {
            if (const auto p = pointLine(f)) points.push_back(*p);
        } else if (key == "IWH" && f.size() >= 4 && f[1] == "Map Image Width/Height") {
            width = number(f, 2);
            height = number(f, 3);
        } else if (key == "Map Projection" && f.size() >= 2) {
            projection = f[1];
        }
    }
    MapRecord& r = cal.record;
    r.picWidth = width;
    r.picHeight = height;
    const std::string kind = core::toLower(projection);
    // Compared in lower case, so only the projection "Mercator" in any case counts.
    r.mercator = kind == "mercator";
    // The points whose pixel and position the file gives: they show how well the map is placed.
    std::vector<GeoPixel> given;
    // The points that may show a turned scan: corners whose pixel the file gives (a corner
    // without its MMPXY line is only taken to be the picture's corner).
    std::vector<GeoPixel> measured;
    // Only the longitude is tested; the latitude is set by the same line.
    const bool twoCorners = corners[1].lon && corners[3].lon;
    if (twoCorners) {
        r.west = *corners[1].lon;
        r.north = *corners[1].lat;
        r.east = *corners[3].lon;
        r.south = *corners[3].lat;
        // Without MMPXY lines the corners are the picture's own corners (1 top left, then
        // clockwise).
        const double defaultX[] = {0, 0, width, width, 0}, defaultY[] = {0, 0, 0, height, height};
        bool anyPixel = false;
        for (int n = 1; n <= 4; ++n) {
            // A corner counts as given when it has its pixel, or when the picture size is known so
            // its default pixel applies.
            if (!corners[n].lon || !(corners[n].x || (width > 0 && height > 0))) continue;
            given.push_back({corners[n].x.value_or(defaultX[n]), corners[n].y.value_or(defaultY[n]),
                             *corners[n].lon, *corners[n].lat});
            if (corners[n].x) {
                anyPixel = true;
                measured.push_back(given.back());
            }
        }
        // When no corner has its pixel, the defaulted corners still feed the turn test.
        if (!anyPixel) measured = given;
        setCorners(r, corners[1].x.value_or(0), corners[1].y.value_or(0),
                   corners[3].x.value_or(width), corners[3].y.value_or(height));
    } else {
        // Many writers calibrate by "PointNN" lines alone and leave out the MMPLL corners.
        given = measured = points;
    }
    const std::optional<TurnFit> turn = turnedFit(measured, r.mercator, width, height);
    // A turn found replaces the corners; otherwise two corners keep setCorners' result, and
    // without them cornersFromPoints must succeed.
    if (turn ? !setTurned(r, *turn, measured) : !twoCorners && !cornersFromPoints(r, points)) {
        cal.error = given.size() < 2 ? "no MMPLL corners 1 and 3 and fewer than two points"
                                     : "the calibration points span nothing";
        return cal;
    }
    // An empty projection is taken as Latitude/Longitude without a notice.
    if (!kind.empty() && !r.mercator && kind != "latitude/longitude")
        placeAsLatitudeLongitude(cal, projection, given);
    return cal;
}

CalibrationFile parseGmi(std::string_view text) {
    CalibrationFile cal;
    const std::vector<std::string> l = lines(text);
    if (l.size() > 1 && !trimmed(l[1]).empty()) cal.pictureNames.push_back(trimmed(l[1]));
    if (l.size() < 6) {
        cal.error = "too short";
        return cal;
    }
    const std::vector<std::string> first = fields(l[4], ';');
    // E.g. "Border and Scale" at index 8 gives index 7, and blank lines step further back.
    std::size_t before = l.size() - 1;
    for (std::size_t i = 5; i < l.size(); ++i)
        if (trimmed(l[i]) == "Border and Scale") {
            before = i - 1;
            break;
        }
    while (before > 4 && trimmed(l[before]).empty()) --before;
    if (first.size() < 4 || before <= 4) {
        cal.error = "no second calibration point";
        return cal;
    }
    const std::vector<std::string> second = fields(l[before], ';');
    if (second.size() < 4) {
        cal.error = "no second calibration point";
        return cal;
    }
    MapRecord& r = cal.record;
    r.west = number(first, 2);
    r.north = number(first, 3);
    r.east = number(second, 2);
    r.south = number(second, 3);
    setCorners(r, number(first, 0), number(first, 1), number(second, 0), number(second, 1));
    // Replaces setCorners' midpoint with half the second point's column, e.g. 1000 gives 500.
    r.middleBottomX = r.rightTopX / 2;
    return cal;
}

std::string findPicture(const std::string& named, const std::string& calibrationFolder) {
    std::error_code ec;
    if (named.empty()) return {};
    // A name without a backslash is first tried as a path in the folder; an absolute name replaces
    // the folder.
    if (named.find('\\') == std::string::npos) {
        const fs::path given = fs::path(calibrationFolder) / named; // absolute stays absolute
        if (fs::is_regular_file(given, ec)) return given.string();
    }
    // Otherwise the bare file name is matched in the folder regardless of case.
    const auto cut = named.find_last_of("\\/");
    const std::string base = cut == std::string::npos ? named : named.substr(cut + 1);
    const std::string wanted = core::toLower(base);
    for (const auto& entry : fs::directory_iterator(calibrationFolder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        if (core::toLower(entry.path().filename().string()) == wanted) return entry.path().string();
    }
    return {};
}

// --- Map list ---------------------------------------------------------------------------------

MapList::MapList(std::string mapsFolder) : m_folder(std::move(mapsFolder)) {
    // The world map is always present, so record's fallback has a target.
    m_maps.push_back(worldMap());
}

std::string MapList::listFile() const {
    return (fs::path(m_folder) / kMapListFile).string();
}

const MapRecord& MapList::record(int index) const {
    if (index < 1 || index > count()) return m_maps.front();
    return m_maps[static_cast<std::size_t>(index - 1)];
}

MapRecord& MapList::record(int index) {
    if (index < 1 || index > count()) return m_maps.front();
    return m_maps[static_cast<std::size_t>(index - 1)];
}

int MapList::indexOf(const std::string& name) const {
    for (int i = 1; i <= count(); ++i)
        if (core::toLower(record(i).name) == core::toLower(name)) return i;
    return 0;
}

bool MapList::setCurrent(int index) {
    if (index < 1 || index > count()) return false;
    m_current = index;
    return true;
}

void MapList::MapsLesen() {
    // Taken before the rebuild, so the current map is found again by name after the list is
    // reordered.
    const std::string currentName = currentMap().name;
    m_maps.assign(1, worldMap());
    ++m_generation;
    std::vector<std::string> pictures;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && isMapPictureName(name)) pictures.push_back(name);
    }
    // Sorted so the list order is the same on every read.
    std::sort(pictures.begin(), pictures.end());
    // Without a readable ini no picture is added; only an ini file that exists but cannot be read
    // is logged.
    const std::shared_ptr<const core::IniFile> ini = core::cachedIniFile(listFile());
    if (!ini && fs::exists(listFile(), ec))
        core::debugCheckpoint("Maps Read Config (Error: " + listFile() + " cannot be read)");
    for (const std::string& picture : pictures) {
        if (!ini) break;
        const std::string section = stem(picture);
        const auto value = [&](const char* key) { return ini->value(section, key); };
        const auto num = [&](const char* key) { return gps::ReadNumber(value(key).value_or("")); };
        const auto flag = [&](const char* key) {
            const auto v = value(key);
            // A missing flag counts as on; a present one as nonzero.
            return !v || gps::ReadNumber(*v) != 0;
        };
        const auto west = value("LeftTopLon");
        // A picture without LeftTopLon in its section is skipped.
        if (!west || trimmed(*west).empty()) continue;
        MapRecord r;
        r.file = (fs::path(m_folder) / picture).string();
        r.name = section;
        r.alias = value("MapAlias").value_or("");
        if (r.alias.empty()) r.alias = section;
        r.showStreet = flag("ShowStreet");
        r.showCities = flag("ShowCities");
        r.showAreas = flag("ShowAreas");
        r.showOther = flag("ShowOther");
        r.showMap = flag("ShowMap");
        r.picWidth = num("PicWidth");
        r.picHeight = num("PicHeight");
        r.west = num("LeftTopLon");
        r.leftTopX = num("LeftTopX");
        r.leftTopY = num("LeftTopY");
        r.leftBottomX = num("LeftBotX");
        r.leftBottomY = num("LeftBotY");
        r.north = num("RightTopLat");
        r.east = num("RightTopLon");
        r.rightTopX = num("RightTopX");
        r.rightTopY = num("RightTopY");
        r.south = num("MiddleBotLat");
        r.middleBottomX = num("MiddleBotX");
        r.middleBottomY = num("MiddleBotY");
        r.mercator = core::toLower(value(kProjectionKey).value_or("")) == "mercator";
        r.finish();
        m_maps.push_back(std::move(r));
    }
    // The previous map is kept by name, else the world map is current.
    m_current = std::max(indexOf(currentName), kWorldMap);
    core::debugCheckpoint("Maps Read Config All End - Maps: " + std::to_string(count()));
}

bool MapList::MapSave(int index) {
    // 0 means the current map.
    if (index == 0) index = m_current;
    const MapRecord& r = record(index);
    // The world map and indexes out of range are never saved.
    if (index <= kWorldMap || index > count()) return false;
    std::optional<core::IniFile> ini = core::iniFileForChange(listFile());
    if (!ini) return false;
    const std::string& s = r.name;
    const auto flag = [](bool on) { return on ? "1" : "0"; };
    const std::pair<const char*, std::string> keys[] = {
        {"MapAlias", r.alias},
        {"ShowStreet", flag(r.showStreet)},
        {"ShowCities", flag(r.showCities)},
        {"ShowAreas", flag(r.showAreas)},
        {"ShowOther", flag(r.showOther)},
        {"ShowMap", flag(r.showMap)},
        {"PicWidth", numberText(r.picWidth)},
        {"PicHeight", numberText(r.picHeight)},
        {"LeftTopLon", numberText(r.west)},
        {"LeftTopX", numberText(r.leftTopX)},
        {"LeftTopY", numberText(r.leftTopY)},
        {"LeftBotX", numberText(r.leftBottomX)},
        {"LeftBotY", numberText(r.leftBottomY)},
        {"RightTopLat", numberText(r.north)},
        {"RightTopLon", numberText(r.east)},
        {"RightTopX", numberText(r.rightTopX)},
        {"RightTopY", numberText(r.rightTopY)},
        {"MiddleBotLat", numberText(r.south)},
        {"MiddleBotX", numberText(r.middleBottomX)},
        {"MiddleBotY", numberText(r.middleBottomY)},
        {kProjectionKey, r.mercator ? "Mercator" : "Latitude/Longitude"},
    };
    for (const auto& [key, text] : keys)
        if (!ini->set(s, key, text)) return false;
    return core::saveIniFile(listFile(), std::move(*ini), 0644);
}

void MapList::appendToAlias(int index, const std::string& text) {
    if (index <= kWorldMap || index > count()) return;
    record(index).alias += text;
    MapSave(index);
}

bool MapList::saveCalibration(int index, const MapCalibration& calibration) {
    if (index <= kWorldMap || index > count()) return false;
    calibration.applyTo(record(index));
    ++m_generation; // the view's key changes: the base layer is built anew
    return MapSave(index);
}

void MapList::setPictureSize(int index, int width, int height) {
    if (index <= kWorldMap || index > count()) return;
    MapRecord& r = record(index);
    r.picWidth = width;
    r.picHeight = height;
    r.finish();
    MapSave(index);
}

namespace {

MapList::ImportResult importFailed(std::string error) {
    MapList::ImportResult r;
    r.error = std::move(error);
    return r;
}

} // namespace

MapList::ImportResult MapList::CalMapImport(const std::string& mapFile) {
    const std::optional<std::string> text = readSmallFile(mapFile);
    if (!text) return importFailed("cannot read " + mapFile);
    return importRecord(parseOziMap(*text), mapFile);
}

MapList::ImportResult MapList::CalGMIImport(const std::string& gmiFile) {
    const std::optional<std::string> text = readSmallFile(gmiFile);
    if (!text) return importFailed("cannot read " + gmiFile);
    return importRecord(parseGmi(*text), gmiFile);
}

MapList::ImportResult MapList::importRecord(CalibrationFile cal,
                                            const std::string& calibrationFile) {
    if (!cal.error.empty()) return importFailed(cal.error);
    const std::string folder = fs::path(calibrationFile).parent_path().string();
    std::string picture;
    std::string named;
    for (const std::string& name : cal.pictureNames) {
        // Names are tried in order; named keeps the last one tried, for the log.
        picture = findPicture(name, folder.empty() ? "." : folder);
        named = name;
        if (!picture.empty()) break;
    }
    if (picture.empty()) return importFailed("picture not found");
    std::error_code ec;
    const std::string fileName = fs::path(picture).filename().string();
    if (!isMapPictureName(fileName)) return importFailed("not a map picture: " + fileName);
    const fs::path target = fs::path(m_folder) / fileName;
    // The picture is copied only when it is not already in the maps folder; an old target is
    // removed first.
    if (!fs::equivalent(fs::path(picture).parent_path(), m_folder, ec)) {
        fs::create_directories(m_folder, ec);
        fs::remove(target, ec);
        if (!fs::copy_file(picture, target, ec) || ec)
            return importFailed("cannot copy the picture into the maps folder");
    }
    MapRecord& r = cal.record;
    r.name = stem(fileName);
    r.alias = r.name;
    r.file = target.string();
    const QSize size = QImageReader(QString::fromStdString(r.file)).size();
    // The picture's own size fills only sizes the calibration left at zero or below.
    if (size.isValid()) {
        if (r.picWidth <= 0) r.picWidth = size.width();
        if (r.picHeight <= 0) r.picHeight = size.height();
    }
    // An imported map shows its picture and no overlays.
    r.showStreet = r.showCities = r.showAreas = r.showOther = false;
    r.showMap = true;
    r.finish();
    // An unusable record is refused before it enters the list.
    if (!r.usable()) return importFailed("the calibration spans nothing");
    // The record is saved under its new index; MapsLesen then rereads from disk, where the map
    // takes its sorted place, so its index is looked up again by name.
    m_maps.push_back(r);
    if (!MapSave(count())) return importFailed("cannot write " + listFile());
    m_current = count();
    MapsLesen();
    m_current = std::max(indexOf(r.name), kWorldMap);
    core::debugCheckpoint("Map imported: " + r.name + " from " + named);
    if (!cal.notice.empty()) core::debugCheckpoint("Map import: " + cal.notice);
    return {true, {}, m_current, cal.notice};
}

// --- Map choice -------------------------------------------------------------------------------

std::vector<MapCandidate> MapList::candidates(double lonDeg, double latDeg) const {
    std::vector<MapCandidate> out;
    for (int i = kWorldMap + 1; i <= count(); ++i) {
        const MapRecord& r = record(i);
        if (!r.showMap || !r.usable()) continue;
        // Strictly inside: a position on a map's edge does not choose it.
        if (r.south < latDeg && latDeg < r.north && r.west < lonDeg && lonDeg < r.east)
            out.push_back({i, r.size});
    }
    // Smallest first; stable, so equal sizes keep list order.
    std::stable_sort(out.begin(), out.end(),
                     [](const MapCandidate& a, const MapCandidate& b) { return a.size < b.size; });
    return out;
}

bool MapList::SelectMap(double lonDeg, double latDeg, bool nextMap, const MapChoiceView& view) {
    // Keeping the current map blocks the automatic choice, not a step request.
    if (m_keepCurrent && !nextMap) return false;
    const int before = m_current;
    // A step request moves one map larger and records that step as requested.
    if (nextMap) m_requestedStep = ++m_step;
    const std::vector<MapCandidate> found = candidates(lonDeg, latDeg);
    const int last = static_cast<int>(found.size()) - 1;
    // Steps back one when the view is wider than the map, e.g. view 10 km gives 12 against a map
    // of 11.
    if (m_step > 0 && view.zoomFactor > 0 && m_step <= last &&
        1.2 * view.viewKm > found[static_cast<std::size_t>(m_step)].size)
        --m_step;
    int chosen = kWorldMap;
    if (!found.empty()) {
        // The smaller of the current and requested step, clamped into the candidates.
        const int at = std::clamp(std::min(m_step, m_requestedStep), 0, last);
        chosen = found[static_cast<std::size_t>(at)].index;
    }
    if (chosen != kWorldMap && view.zoomFactor > 0) {
        const MapRecord& r = record(chosen);
        const double k = view.threeD ? 2.5 : 1.0;
        // E.g. width 800, nativeScale 0.01, zoom 2 in 2D gives 4 and keeps the map; zoom 4 gives 2
        // and falls back to the world map.
        if (view.windowWidth * r.nativeScale / (view.zoomFactor * k) < 3) chosen = kWorldMap;
    }
    m_current = chosen;
    // True only when the current map changed.
    return m_current != before;
}

} // namespace ortavis::map
