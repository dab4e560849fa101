// ortavis-osm-import: installs an OpenStreetMap extract (.osm.pbf or .osm) as a map of the
// program: AppDir/Maps/OSM/NAME.dat and NAME.store.
//   ortavis-osm-import [--appdir DIR] [--locations memory|file] FILE [NAME]
// --locations: where node locations are kept while ways are joined to them (default: in memory
// for an extract up to 16 MB, in a scratch file beside the map above that)

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/app_dir.h"
#include "map/osm_import.h"

int main(int argc, char** argv) {
    std::string appDir;
    auto locations = ortavis::map::NodeLocations::Automatic;
    bool usage = false;
    int i = 1;
    while (!usage && i + 1 < argc && argv[i][0] == '-') {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--appdir")
            appDir = value;
        else if (option == "--locations" && (value == "memory" || value == "file"))
            locations = value == "memory" ? ortavis::map::NodeLocations::Memory
                                          : ortavis::map::NodeLocations::File;
        else
            usage = true;
        i += 2;
    }
    if (usage || i >= argc || argc - i > 2 || argv[i][0] == '-') {
        std::fprintf(stderr, "usage: ortavis-osm-import [--appdir DIR] [--locations memory|file] "
                             "FILE [NAME]\n");
        return 2;
    }
    if (appDir.empty()) appDir = ortavis::core::defaultAppDir();
    ortavis::map::ImportRequest request;
    request.inputFile = argv[i];
    request.nodeLocations = locations;
    if (i + 1 < argc) request.name = argv[i + 1];
    request.mapsDir = (std::filesystem::path(appDir) / "Maps" / "OSM").string();

    const auto start = std::chrono::steady_clock::now();
    const auto result = ortavis::map::importOsm(request);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok) {
        std::fprintf(stderr, "ortavis-osm-import: %s: %s\n", request.inputFile.c_str(),
                     result.error.c_str());
        return 1;
    }
    std::printf("%s: %lld ways, %lld places, %lld POIs in %.1f s -> %s\n", result.name.c_str(),
                static_cast<long long>(result.ways), static_cast<long long>(result.places),
                static_cast<long long>(result.pois), seconds, result.storeFile.c_str());
    return 0;
}
