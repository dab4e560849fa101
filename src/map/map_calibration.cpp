/*
 * Keeps the calibration of one picture map while it is edited. A table indexed by
 * CalibrationCorner tells which corners carry a latitude or a longitude, and parseCoordinate turns
 * typed text into signed degrees. MapCalibration holds pixels and degrees in its own MapRecord
 * copy; pick() fills the corners in a cycle. applyTo() and applied() pass on the twelve
 * calibration fields with their derived fields, and problem() names the zero spans of an unusable
 * result.
 */
#include "map/map_calibration.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

namespace ortavis::map {

namespace {

struct CornerKeys {
    CalibrationCorner corner;
    const char* caption;
    bool latitude;
    bool longitude;
};

// Indexed by the enum's value, so the rows must stay in the order NorthWest, SouthWest, NorthEast,
// BottomMiddle; the two flags match what latitude() and longitude() below return a value for.
constexpr CornerKeys kCorners[] = {
    {CalibrationCorner::NorthWest, "North-west", false, true},
    {CalibrationCorner::SouthWest, "South-west", false, false},
    {CalibrationCorner::NorthEast, "North-east", true, true},
    {CalibrationCorner::BottomMiddle, "Bottom middle", true, false},
};

const CornerKeys& keys(CalibrationCorner corner) {
    return kCorners[static_cast<int>(corner)];
}

// Reads one digit group: a comma counts as the decimal point and the whole text must be consumed,
// so "1.2.3" or an empty group give nothing.
std::optional<double> number(std::string text) {
    for (char& c : text)
        if (c == ',') c = '.';
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return {};
    return v;
}

} // namespace

const char* cornerCaption(CalibrationCorner corner) {
    return keys(corner).caption;
}

bool cornerHasLatitude(CalibrationCorner corner) {
    return keys(corner).latitude;
}

bool cornerHasLongitude(CalibrationCorner corner) {
    return keys(corner).longitude;
}

std::optional<double> parseCoordinate(std::string_view text, bool isLongitude) {
    // The hemisphere: a letter at either end ("O" is the German east).
    const std::string positive = isLongitude ? "EO" : "N";
    const std::string negative = isLongitude ? "W" : "S";
    // south is set by an S or W letter and hemisphere once any letter is taken; parts collects the
    // digit groups for degrees, minutes and seconds.
    bool south = false, hemisphere = false, minus = false;
    std::vector<std::string> parts(1);
    std::string_view rest = text;
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())))
        rest.remove_prefix(1);
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
        rest.remove_suffix(1);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const bool atEnd = i == 0 || i + 1 == rest.size();
        if (std::isalpha(static_cast<unsigned char>(c))) {
            const bool pos = positive.find(upper) != std::string::npos;
            const bool neg = negative.find(upper) != std::string::npos;
            // A letter must be the first or last character, the only letter, and belong to this
            // axis: "N47" and "47.5W" pass, "47N30" and "NS47" do not.
            if (!atEnd || hemisphere || (!pos && !neg)) return {};
            hemisphere = true;
            south = neg;
        } else if (c == '-' && parts.size() == 1 && parts[0].empty() && !minus) {
            minus = true;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ',') {
            parts.back() += c;
        } else if (!parts.back().empty()) {
            // Blanks, degree, minute and second signs (in any code page) end a number.
            parts.emplace_back();
        }
    }
    // A trailing separator, such as a closing second sign, leaves one empty group, dropped here;
    // runs of separators never add more than one.
    if (parts.back().empty()) parts.pop_back();
    if (parts.empty() || parts.size() > 3 || (minus && hemisphere)) return {};
    double value = 0;
    double unit = 1;
    // Each group is divided by the next power of 60, so "47°30'30\"" gives 47 + 30/60 + 30/3600 =
    // 47.5083; only the last group may carry a fraction, and minutes and seconds must stay below
    // 60.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::optional<double> v = number(parts[i]);
        if (!v) return {};
        const bool fraction = parts[i].find_first_of(".,") != std::string::npos;
        if (fraction && i + 1 < parts.size()) return {};
        if (i > 0 && *v >= 60) return {};
        value += *v / unit;
        unit *= 60;
    }
    // The limit is checked on the unsigned value, so 180 and -180 both pass as longitude while
    // 180.5 does not.
    if (value > (isLongitude ? 180 : 90)) return {};
    return (south || minus) ? -value : value;
}

MapCalibration::MapCalibration(const MapRecord& map) : m_map(map) {}

// BottomMiddle breaks out to the final return, which also serves any value outside the four
// enumerators.
PixelPoint MapCalibration::pixel(CalibrationCorner corner) const {
    switch (corner) {
    case CalibrationCorner::NorthWest:
        return {m_map.leftTopX, m_map.leftTopY};
    case CalibrationCorner::SouthWest:
        return {m_map.leftBottomX, m_map.leftBottomY};
    case CalibrationCorner::NorthEast:
        return {m_map.rightTopX, m_map.rightTopY};
    case CalibrationCorner::BottomMiddle:
        break;
    }
    return {m_map.middleBottomX, m_map.middleBottomY};
}

void MapCalibration::setPixel(CalibrationCorner corner, PixelPoint p) {
    double* x = &m_map.middleBottomX;
    double* y = &m_map.middleBottomY;
    if (corner == CalibrationCorner::NorthWest) {
        x = &m_map.leftTopX;
        y = &m_map.leftTopY;
    } else if (corner == CalibrationCorner::SouthWest) {
        x = &m_map.leftBottomX;
        y = &m_map.leftBottomY;
    } else if (corner == CalibrationCorner::NorthEast) {
        x = &m_map.rightTopX;
        y = &m_map.rightTopY;
    }
    *x = p.x;
    *y = p.y;
}

// Only north-east and bottom middle hold a latitude, matching cornerHasLatitude; the other corners
// give nothing rather than zero.
std::optional<double> MapCalibration::latitude(CalibrationCorner corner) const {
    if (corner == CalibrationCorner::NorthEast) return m_map.north;
    if (corner == CalibrationCorner::BottomMiddle) return m_map.south;
    return {};
}

std::optional<double> MapCalibration::longitude(CalibrationCorner corner) const {
    if (corner == CalibrationCorner::NorthWest) return m_map.west;
    if (corner == CalibrationCorner::NorthEast) return m_map.east;
    return {};
}

// The text is parsed before the corner is checked, and nothing is written unless both succeed; a
// corner that passes is north-east or bottom middle, hence the choice between north and south.
bool MapCalibration::setLatitude(CalibrationCorner corner, std::string_view text) {
    const std::optional<double> v = parseCoordinate(text, false);
    if (!v || !cornerHasLatitude(corner)) return false;
    (corner == CalibrationCorner::NorthEast ? m_map.north : m_map.south) = *v;
    return true;
}

bool MapCalibration::setLongitude(CalibrationCorner corner, std::string_view text) {
    const std::optional<double> v = parseCoordinate(text, true);
    if (!v || !cornerHasLongitude(corner)) return false;
    (corner == CalibrationCorner::NorthWest ? m_map.west : m_map.east) = *v;
    return true;
}

// Stepping to enum value + 1 modulo 4 and indexing kCalibrationCorners relies on that array
// listing the corners in declaration order; after bottom middle, picking wraps to north-west.
void MapCalibration::pick(PixelPoint p) {
    setPixel(m_picking, p);
    const int next =
        (static_cast<int>(m_picking) + 1) % static_cast<int>(kCalibrationCorners.size());
    m_picking = kCalibrationCorners[static_cast<std::size_t>(next)];
}

// Only the twelve calibration fields are copied; every other field of r keeps its value before
// finish() derives the rest.
void MapCalibration::applyTo(MapRecord& r) const {
    r.leftTopX = m_map.leftTopX;
    r.leftTopY = m_map.leftTopY;
    r.leftBottomX = m_map.leftBottomX;
    r.leftBottomY = m_map.leftBottomY;
    r.rightTopX = m_map.rightTopX;
    r.rightTopY = m_map.rightTopY;
    r.middleBottomX = m_map.middleBottomX;
    r.middleBottomY = m_map.middleBottomY;
    r.north = m_map.north;
    r.south = m_map.south;
    r.west = m_map.west;
    r.east = m_map.east;
    r.finish();
}

bool MapCalibration::sameAs(const MapRecord& r) const {
    const MapRecord& m = m_map;
    return m.leftTopX == r.leftTopX && m.leftTopY == r.leftTopY && m.leftBottomX == r.leftBottomX &&
           m.leftBottomY == r.leftBottomY && m.rightTopX == r.rightTopX &&
           m.rightTopY == r.rightTopY && m.middleBottomX == r.middleBottomX &&
           m.middleBottomY == r.middleBottomY && m.north == r.north && m.south == r.south &&
           m.west == r.west && m.east == r.east;
}

MapRecord MapCalibration::applied() const {
    MapRecord r = m_map;
    r.finish();
    return r;
}

// Messages are joined with "; "; a span counts as zero when its difference is exactly 0 or not
// finite.
std::string MapCalibration::problem() const {
    const MapRecord r = applied();
    if (r.usable()) return {};
    std::string text;
    const auto add = [&](bool zero, const char* what) {
        if (!zero) return;
        if (!text.empty()) text += "; ";
        text += what;
    };
    const auto zero = [](double v) { return !std::isfinite(v) || v == 0; };
    add(zero(r.north - r.south), "north and south latitude are equal");
    add(zero(r.east - r.west), "west and east longitude are equal");
    // For a turned map the collinear message appears only when no degree message was added and the
    // turn fit failed, and the pixel row and column checks are skipped.
    if (r.turned) {
        // With equal degrees no fit can succeed; that is said above already.
        add(text.empty() && !r.turnFitted, "north-west, north-east and south-west lie on one line");
        return text;
    }
    // The vertical pixel span runs from north-west down to bottom middle, the horizontal one from
    // north-west to north-east.
    add(zero(r.middleBottomY - r.leftTopY), "north-west and bottom middle lie in one row");
    add(zero(r.rightTopX - r.leftTopX), "north-west and north-east lie in one column");
    return text;
}

} // namespace ortavis::map
