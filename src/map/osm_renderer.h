#pragma once

#include <string>

#include <QImage>

#include "map/map_view.h"

namespace ortavis::map {

// The map record's layer flags that the vector layer follows.
struct OsmDrawOptions {
    bool showStreets = true;
    bool showAreas = true;
    bool showOther = true;
    bool showCities = true;
    bool german = true; // program language: the German item of a "|" name list
};

struct OsmDrawResult {
    bool drawn = false;        // at least one way or place was drawn
    bool cacheMissing = false; // no cache yet: the caller asks the engine for one ("Fast")
    int ways = 0;
    int places = 0;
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

// ZeichneOSM: draws the vector layer of the view from the map cache onto the surface. Every way
// of the cache is drawn with all its points (the cache holds whole ways whose box meets the
// view); each layer is recorded and the layers are replayed in order onto the one surface.
OsmDrawResult ZeichneOSM(QImage& surface, const MapView& view, const std::string& cacheFile,
                         const OsmDrawOptions& options);

} // namespace ortavis::map
