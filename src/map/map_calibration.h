#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "map/map_view.h"

namespace ortavis::map {

// The four calibration points of a picture map, as the keys of "Maps.ini" hold them: every point
// has its picture pixel; north-west carries the west longitude (LeftTopLon), north-east the north
// latitude and the east longitude (RightTopLat, RightTopLon), bottom-middle the south latitude
// (MiddleBotLat). South-west only gives the lean of a crooked scan.
enum class CalibrationCorner { NorthWest, SouthWest, NorthEast, BottomMiddle };
constexpr std::array<CalibrationCorner, 4> kCalibrationCorners = {
    CalibrationCorner::NorthWest, CalibrationCorner::SouthWest, CalibrationCorner::NorthEast,
    CalibrationCorner::BottomMiddle};

const char* cornerCaption(CalibrationCorner corner);
bool cornerHasLatitude(CalibrationCorner corner);
bool cornerHasLongitude(CalibrationCorner corner);

// Reads a coordinate as a user types it: decimal degrees with either decimal separator
// ("47.5", "47,5", "-9.25"), degrees and minutes or degrees, minutes and seconds ("47 30.5",
// "47°30'30\""), a hemisphere letter before or after it (N/S, E/W; S and W are negative).
// Nothing for a text that is no coordinate or lies beyond 90 (latitude) or 180 degrees.
std::optional<double> parseCoordinate(std::string_view text, bool isLongitude);

// The calibration of one picture map while the user edits it. Picking a pixel on the picture
// sets the point being picked and moves on to the next one.
class MapCalibration {
public:
    explicit MapCalibration(const MapRecord& map);

    PixelPoint pixel(CalibrationCorner corner) const;
    void setPixel(CalibrationCorner corner, PixelPoint p);
    // The coordinate a corner holds (only where the list file has a key for it).
    std::optional<double> latitude(CalibrationCorner corner) const;
    std::optional<double> longitude(CalibrationCorner corner) const;
    // False, with the value kept, for a text that is no coordinate or a corner without that key.
    bool setLatitude(CalibrationCorner corner, std::string_view text);
    bool setLongitude(CalibrationCorner corner, std::string_view text);

    CalibrationCorner picking() const { return m_picking; }
    void setPicking(CalibrationCorner corner) { m_picking = corner; }
    // The pixel clicked on the picture: taken for the point being picked, then the next point.
    void pick(PixelPoint p);

    // Writes the edited points into a record (the same map; its alias and layer flags stay as
    // they are there) and derives its fields.
    void applyTo(MapRecord& r) const;
    // The record with the edited points (and its derived fields).
    MapRecord applied() const;
    // Why the map cannot be placed yet (its spans are zero); empty when it can.
    std::string problem() const;
    // The map being calibrated (its section in the list file).
    const std::string& mapName() const { return m_map.name; }
    // True when the points and coordinates are those the record holds.
    bool sameAs(const MapRecord& r) const;

private:
    MapRecord m_map;
    CalibrationCorner m_picking = CalibrationCorner::NorthWest;
};

} // namespace ortavis::map
