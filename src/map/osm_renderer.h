#pragma once

#include <map>
#include <optional>
#include <string>

#include <QImage>
#include <QPaintDevice>

#include "map/map_view.h"

namespace ortavis::map {

class CurrentStreetTracker;

// The map record's layer flags that the vector layer follows.
struct OsmDrawOptions {
    bool showStreets = true;
    bool showAreas = true;
    bool showOther = true;
    bool showCities = true;
    bool german = true; // program language: the German item of a "|" name list
    // The POI categories whose POIs are drawn (checked in the POI tree) with their icon names,
    // and the folder of the icons ("POI/OSM"). No POIs without them.
    const std::map<int, std::string>* poiShown = nullptr;
    std::string poiIconDir;
    // The street under the reference point (the GPS position, or the destination while the GPS
    // is not connected) at the speed given; no tracker: not looked for.
    CurrentStreetTracker* street = nullptr;
    std::optional<PointE5> reference;
    double speed = 0;
    // The Garmin map file of the settings: while it exists, a drawing of fewer than 5 ways
    // leaves the view to the Garmin map.
    std::string garminMapFile;
};

struct OsmDrawResult {
    bool drawn = false;        // enough ways were drawn (osmDrawn)
    bool cacheMissing = false; // no cache yet: the caller asks the engine for one ("Fast")
    bool cacheBroken = false;  // the cache cannot be read: the engine builds it again
    int ways = 0;
    int places = 0;
    int pois = 0;
    std::string error; // "OSM Error -> (" description ")" material
};

// The category, colour and drawing layer of a way type (TYPID and StreetTyp), as the renderer
// uses them; exposed for the tests of the colour table.
struct WayPaint {
    int category = 0;
    int typClass = 0;
    QRgb colour = 0xFF000000;
    int layer = 5;
    bool visible = true;
    bool area = false;
};
WayPaint wayPaint(const std::string& typId, int streetTyp, const OsmDrawOptions& options);

// The name a "|" list shows: the German item when German is the language and it is set, else
// item 1, else the road number.
std::string shownName(const std::string& nameList, bool german);

// Item `item` (from 0) of a "|" list: a way's name, road number, German name; empty when the
// list is shorter.
std::string nameItem(const std::string& nameList, int item);

// ZeichneOSM's result: at least one way drawn, at least 5 while a Garmin map is at hand.
bool osmDrawn(int ways, bool garminMapExists);

// The name drawn along a road: the shown name of its "|" list, for a track (class 33) in German
// followed by its surface (grade d1 of StreetTyp).
std::string wayLabelName(const std::string& nameList, int typClass, int streetTyp, bool german);

// The icon of a POI: the category's icon name with "#" replaced by its "cuisine" or "stars"
// value (a pizza place has its own), without the value when that icon does not exist, and the
// group's icon (POIID / 1000) when the category has none. Empty when there is no icon at all.
std::string poiIconFile(const std::string& iconDir, int poiId, const std::string& iconName,
                        const std::string& poiInfo);

// The ways of one display level whose box meets the drawing's frame, in drawing order (type,
// way), which the cache's index answers without sorting and without reading the ways outside:
// ?1 the level, ?2 to ?5 west, east, south, north in 1e-5 degree units.
extern const char* const kWayShapesInBoxSql;

// ZeichneOSM: draws the vector layer of the view from the map cache onto the surface. Every way
// of the cache whose box meets the window with its margin is drawn with all its points (the
// cache holds whole ways whose box meets the view); each layer is recorded and the layers are
// replayed in order onto the one surface.
// The surface is the window's picture, or any paint device that records the drawing.
OsmDrawResult ZeichneOSM(QPaintDevice& surface, const MapView& view, const std::string& cacheFile,
                         const OsmDrawOptions& options);

} // namespace ortavis::map
