#pragma once

#include <cstdint>
#include <string>

namespace ortavis::map {

// Where the importer keeps the node locations while it joins ways to their nodes.
enum class NodeLocations {
    Automatic, // in memory for a small extract, in a scratch file for a large one
    Memory,    // fastest; grows with the extract
    File,      // a scratch file beside the map, read through a small cache: bounded memory
};

// Extracts up to this size keep their node locations in memory (16 bytes a node, some 60 MB).
inline constexpr std::uintmax_t kMemoryNodeLocationsUpTo = 16u << 20;

struct ImportRequest {
    std::string inputFile;            // .osm.pbf or .osm
    std::string mapsDir;              // AppDir/Maps/OSM
    std::string name;                 // map name; the input's base name when empty
    std::string importKind = "Setup"; // the Import key: how the map was obtained
    NodeLocations nodeLocations = NodeLocations::Automatic;
    std::int64_t storeMaxPages = 0; // the store stops growing here, as on a full disk (0: no limit)
};

struct ImportResult {
    bool ok = false;
    std::string error;
    std::string name;
    std::string datFile;
    std::string storeFile;
    std::int64_t ways = 0;
    std::int64_t places = 0;
    std::int64_t pois = 0;
};

// The map name of an extract: its file name without ".osm.pbf", ".pbf" or ".osm".
std::string mapNameOf(const std::string& inputFile);

// Reads the extract with libosmium (relations first, then nodes and ways) and installs it:
// "NAME.store" and "NAME.dat" (section OSMMap: Name, Date, Import, Version, Store) in mapsDir.
// Errors come back in the result; nothing half written is left behind.
ImportResult importOsm(const ImportRequest& request);

} // namespace ortavis::map
