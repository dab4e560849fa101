/*
 * Installs an OpenStreetMap extract as a map store plus its ".dat" description. importOsm checks
 * the name and the input and opens an OsmStoreWriter. It then reads the file twice with libosmium.
 * The first pass collects relations whose tags can form areas. The second pass, over nodes and
 * ways only, fills a node-location index, gives way nodes their coordinates and passes nodes, ways
 * and assembled areas to StoreHandler, which maps tags to styles and writes places, points of
 * interest and ways. The store is finished, and the ".dat" written, only after the read found
 * something to show; each failure returns early with its error text.
 */
#include "map/osm_import.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <type_traits>

// The area builder's user-name copy trips GCC 12's overread check after inlining; the name
// is never set here. Clang has no such check.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/relations/relations_manager.hpp>
#include <osmium/visitor.hpp>

#include "base/ini_file.h"
#include "map/node_location_file.h"
#include "map/osm_mapping.h"
#include "map/osm_store.h"

namespace ortavis::map {

namespace {

// Example: a longitude stored as 134051234 becomes lround(1340512.34) = 1340512.
PointE5 toE5(const osmium::Location& l) {
    // Locations are 1e-7 degree fixed point.
    return {std::lround(l.x() / 100.0), std::lround(l.y() / 100.0)};
}

class StoreHandler : public osmium::handler::Handler {
public:
    explicit StoreHandler(OsmStoreWriter& writer) : m_writer(writer) {}

    // Nodes without tags or without a location are skipped. One node can give both a place and a
    // point of interest.
    void node(const osmium::Node& node) {
        if (node.tags().empty() || !node.location().valid()) return;
        const MappedTags tags(node.tags());
        if (auto p = placeStyle(tags)) {
            m_writer.addPlace({static_cast<std::int64_t>(node.positive_id()), p->typId, p->level,
                               p->name, p->population, toE5(node.location())});
            ++places;
        }
        if (auto p = poiStyle(tags)) {
            m_writer.addPoi({static_cast<std::int64_t>(node.positive_id()), p->poiId, p->name,
                             p->info, toE5(node.location())});
            ++pois;
        }
    }

    void way(const osmium::Way& way) {
        auto s = lineStyle(way.tags());
        if (!s) return;
        // Way ids are multiplied by 4, so lines end in remainder 0, areas from ways in 1 and areas
        // from relations in 2. Way 123 gives 492 as a line and 493 as an area, so the two never
        // collide in the store.
        StoredWay w = fromStyle(*s, static_cast<std::int64_t>(way.positive_id()) * 4);
        // The INT64_MIN sentinel equals no rounded point, so the first point is always kept. Later
        // points that round to the same 1e-5 position as the one before are dropped.
        PointE5 prev{INT64_MIN, INT64_MIN};
        for (const osmium::NodeRef& n : way.nodes()) {
            if (!n.location().valid()) continue; // a node cut off at the extract's edge
            const PointE5 p = toE5(n.location());
            if (p != prev) w.points.push_back(p);
            prev = p;
        }
        // A way left with fewer than two distinct points has no line to draw.
        if (w.points.size() < 2) return;
        // The point in the middle by index, e.g. index 2 of 5 points.
        w.middle = w.points[w.points.size() / 2];
        m_writer.addWay(w);
    }

    void area(const osmium::Area& area) {
        auto s = areaStyle(area.tags());
        if (!s) return;
        const std::int64_t kind = area.from_way() ? 1 : 2;
        StoredWay w = fromStyle(*s, static_cast<std::int64_t>(area.orig_id()) * 4 + kind);
        w.area = true;
        // Outer ring first, then its holes; each ring closed by repeating its first point.
        auto addRing = [&w](const osmium::NodeRefList& ring) {
            const std::size_t start = w.points.size();
            PointE5 prev{INT64_MIN, INT64_MIN};
            for (const osmium::NodeRef& n : ring) {
                const PointE5 p = toE5(n.location());
                if (p != prev) w.points.push_back(p);
                prev = p;
            }
            // Example: a small building whose closed ring A,B,C,A rounds to A,B,A keeps only 3
            // points and is removed. A kept ring must also end where it starts.
            if (w.points.size() - start < 4 || w.points[start] != w.points.back())
                w.points.resize(start); // a ring that collapsed at 1e-5 degree
        };
        for (const osmium::OuterRing& outer : area.outer_rings()) {
            addRing(outer);
            for (const osmium::InnerRing& inner : area.inner_rings(outer)) addRing(inner);
        }
        // At least one closed ring of four points, a triangle, must remain.
        if (w.points.size() < 4) return;
        w.middle = w.points[w.points.size() / 2];
        m_writer.addWay(w);
    }

    std::int64_t places = 0;
    std::int64_t pois = 0;

private:
    static StoredWay fromStyle(const WayStyle& s, std::int64_t wayId) {
        StoredWay w;
        w.wayId = wayId;
        w.typId = s.typId;
        w.level = s.level;
        w.name = s.name;
        w.streetTyp = s.streetTyp;
        w.plz = s.plz;
        return w;
    }

    OsmStoreWriter& m_writer;
};

// An explicit Memory or File choice wins. Automatic uses the file for inputs larger than
// kMemoryNodeLocationsUpTo (16 MiB). A size that cannot be read, as for a pipe, keeps the
// locations in memory.
bool keepLocationsInFile(const ImportRequest& request) {
    if (request.nodeLocations != NodeLocations::Automatic)
        return request.nodeLocations == NodeLocations::File;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(request.inputFile, ec);
    return !ec && size > kMemoryNodeLocationsUpTo;
}

// The local date in the given strftime format, used for Date and Version in the ".dat" file.
std::string today(const char* format) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

} // namespace

// Example: "/data/berlin.osm.pbf" gives "berlin". ".osm.pbf" is tried before ".pbf", so both parts
// go; only the first matching suffix is cut, and a name that is only a suffix stays whole.
std::string mapNameOf(const std::string& inputFile) {
    std::string name = std::filesystem::path(inputFile).filename().string();
    for (const char* ext : {".osm.pbf", ".pbf", ".osm"}) {
        const std::string e = ext;
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
            name.resize(name.size() - e.size());
            break;
        }
    }
    return name;
}

ImportResult importOsm(const ImportRequest& request) {
    ImportResult result;
    result.name = request.name.empty() ? mapNameOf(request.inputFile) : request.name;
    // Names with a path separator, and "." or "..", are refused, so the store and ".dat" files
    // land directly in mapsDir.
    if (result.name.empty() || result.name.find_first_of("/\\") != std::string::npos ||
        result.name == "." || result.name == "..") {
        result.error = "invalid map name";
        return result;
    }
    // What cannot be an extract at all is refused before anything is written. (A pipe is read
    // as it comes.)
    std::error_code ec;
    const auto input = std::filesystem::status(request.inputFile, ec);
    if (!std::filesystem::exists(input)) {
        result.error =
            "cannot open " + request.inputFile + ": " + (ec ? ec.message() : "no such file");
        return result;
    }
    if (std::filesystem::is_directory(input)) {
        result.error = request.inputFile + " is a folder, not an extract";
        return result;
    }
    // Only a regular file can be measured; a pipe passes on to the reader.
    if (std::filesystem::is_regular_file(input) &&
        std::filesystem::file_size(request.inputFile, ec) == 0 && !ec) {
        result.error = request.inputFile + " is empty";
        return result;
    }
    std::filesystem::create_directories(request.mapsDir, ec);
    const std::filesystem::path dir(request.mapsDir);
    result.storeFile = (dir / (result.name + ".store")).string();
    result.datFile = (dir / (result.name + ".dat")).string();

    OsmStoreWriter writer(result.storeFile, request.storeMaxPages);
    if (!writer.open()) {
        result.error = writer.errorText();
        return result;
    }
    try {
        const osmium::io::File input(request.inputFile);
        osmium::area::Assembler::config_type config;
        // The filter rejects by default, so only relations carrying one of these keys go to the
        // multipolygon assembler.
        osmium::TagsFilter filter{false};
        for (const char* key : {"natural", "waterway", "landuse", "leisure", "building", "amenity"})
            filter.add_rule(true, osmium::TagMatcher{key});
        osmium::area::MultipolygonManager<osmium::area::Assembler> areas{config, filter};
        // The relations must be known before the second pass, so that the manager can collect
        // their member ways while the ways stream by.
        osmium::relations::read_relations(input, areas);

        StoreHandler handler(writer);
        auto readWays = [&](auto& index) {
            using Index = std::remove_reference_t<decltype(index)>;
            // With ignore_errors, a way node whose location is unknown keeps an invalid location
            // instead of throwing; StoreHandler::way skips those nodes.
            osmium::handler::NodeLocationsForWays<Index> locations{index};
            locations.ignore_errors();
            // Nodes and ways only: the relations were read before, and their blocks at the end
            // of the file would only pile up, decoded, while the ways are still written.
            osmium::io::Reader reader{input,
                                      osmium::osm_entity_bits::node | osmium::osm_entity_bits::way,
                                      osmium::io::read_meta::no};
            // The location handler must come first, so ways carry coordinates when StoreHandler
            // and the area manager see them. Areas the manager completes reach StoreHandler::area
            // through this callback.
            osmium::apply(reader, locations, handler,
                          areas.handler([&handler](osmium::memory::Buffer&& buffer) {
                              osmium::apply(buffer, handler);
                          }));
            reader.close();
        };
        if (keepLocationsInFile(request)) {
            NodeLocationFile index(request.mapsDir);
            readWays(index);
            // A scratch-file failure shows only after the read and returns its own error.
            if (!index.ok()) {
                result.error = index.errorText();
                return result;
            }
        } else {
            osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location> index;
            readWays(index);
        }
        result.places = handler.places;
        result.pois = handler.pois;
    } catch (const std::exception& e) {
        // libosmium's words: "Unknown top-level element: html", "PBF error: ...", "XML parsing
        // error at line 1200 ..."
        result.error = "cannot read " + request.inputFile + " as OpenStreetMap data: " + e.what();
        return result;
    }
    // An extract with nothing mappable is refused before the store is finished.
    result.ways = writer.wayCount();
    if (result.ways == 0 && result.places == 0 && result.pois == 0) {
        result.error = request.inputFile + " holds no ways, places or points of interest to show";
        return result;
    }
    writer.setMeta("name", result.name);
    writer.setMeta("source", std::filesystem::path(request.inputFile).filename().string());
    if (!writer.finish()) {
        result.error = writer.errorText();
        return result;
    }

    core::IniFile dat;
    dat.set("OSMMap", "Name", result.name);
    dat.set("OSMMap", "Date", today("%d.%m.%Y"));
    dat.set("OSMMap", "Import", request.importKind);
    dat.set("OSMMap", "Version", today("%Y%m"));
    dat.set("OSMMap", "Store", result.name + ".store");
    // The ".dat" is written last, after the store is finished, with mode 0644.
    if (!dat.save(result.datFile, 0644)) {
        result.error = "cannot write " + result.datFile;
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace ortavis::map
