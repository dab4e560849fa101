#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "map/osm_store.h"

namespace ortavis::map {

// What SetZielBild passes: the zoom level and the view corners (1e-5 degree units).
struct CacheView {
    int level = 1;
    BoxE5 box;
};

enum class CacheMode {
    Wide = 0, // three views each way, so panning stays inside the cache
    Fast = 2, // the view with the renderer's margins
};

// The box a cache request covers: the renderer's query margins for "Fast" (a quarter of the
// view, at least 1500 and at most 20000 units each side; half the width and two thirds of the
// height while the map turns), three views each way otherwise.
BoxE5 cacheBox(const CacheView& view, CacheMode mode, bool turning);

// The installed maps: the stores named by the ".dat" files of the maps folder.
std::vector<std::string> installedStores(const std::string& mapsDir);
// The file names of stores that a ".dat" file names but that are not there.
std::vector<std::string> missingStores(const std::string& mapsDir);
// The most populous place of the first installed map that has places.
std::optional<PointE5> installedMapsCentre(const std::string& mapsDir);

struct CacheBuild {
    bool ok = false;
    bool cancelled = false;
    // Why the build failed; with ok, the first installed map that could not be read (the cache
    // holds the others).
    std::string error;
    std::int64_t ways = 0;
};

// Writes the map cache for a box and level from all installed stores: the tables Level_1 to
// Level_15 (one row per point, whole ways whose box meets the request), Ways, Nodes, POIData and
// an empty Nav, each way once even when two extracts overlap; and for the drawing WayShapes, the
// same ways one row each with their display level, box and points (kWayShapesInBoxSql). Written to
// a new file and renamed over cacheFile, so a drawing that has the old file open keeps reading it.
CacheBuild buildOsmCache(const std::vector<std::string>& stores, const std::string& cacheFile,
                         const BoxE5& box, int maxLevel, const std::atomic<bool>* cancel = nullptr);

// StartLoadStreets: every road of the box into the cache's Ways table (replacing its rows).
CacheBuild loadStreets(const std::vector<std::string>& stores, const std::string& cacheFile,
                       const BoxE5& box);

} // namespace ortavis::map
