#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <osmium/osm/tag.hpp>

namespace ortavis::map {

// The keys the mapping reads.
enum class OsmKey : std::uint8_t {
    Highway,
    Railway,
    Waterway,
    Natural,
    Landuse,
    Leisure,
    Building,
    Amenity,
    Tourism,
    Shop,
    Area,
    Ref,
    Tunnel,
    Bridge,
    Oneway,
    Junction,
    Access,
    MotorVehicle,
    Maxspeed,
    Tracktype,
    Layer,
    Lanes,
    Name,
    NameDe,
    PostalCode,
    Place,
    Population,
    Cuisine,
    Stars,
    OpeningHours,
    Website,
    Phone,
    Count
};

// An object's tags as the mapping reads them: one pass over the tag list looks each key up once
// and keeps the value of every key that the rules name (the first, should a key repeat), so a
// rule costs an array read instead of a scan of the list.
class MappedTags {
public:
    explicit MappedTags(const osmium::TagList& tags);
    // The value of the key, or nullptr when the object does not have it.
    const char* operator[](OsmKey key) const { return m_values[static_cast<std::size_t>(key)]; }

private:
    std::array<const char*, static_cast<std::size_t>(OsmKey::Count)> m_values{};
};

// What the map shows of one OSM way or area: the type code TYPID (class, sub-type, speed code),
// the display level from which it is drawn, the StreetTyp digits and the "|" name list.
// The whole table is in osm_mapping.cpp and documented in docs/osm-mapping.md.
struct WayStyle {
    std::string typId; // class (2 digits), sub-type (1 digit), speed code (2 digits)
    int level = 15;    // display level 1..15 (Level_n of the cache)
    int streetTyp = 0; // d1 surface grade, d2 drawing layer, d3 lanes, d4 structure
    std::string name;  // plain name, or "local|road number|German name"
    std::string plz;
    int typClass() const { return std::stoi(typId.substr(0, 2)); }
    bool isRoad() const { return typId[0] == '3' || typId[0] == '4'; }
};

// A line feature of a way (roads, railways, waterways); nullopt when the map does not show it.
std::optional<WayStyle> lineStyle(const MappedTags& tags);
inline std::optional<WayStyle> lineStyle(const osmium::TagList& tags) {
    return lineStyle(MappedTags(tags));
}
// An area (closed way or multipolygon relation): water, woods, land use, buildings.
std::optional<WayStyle> areaStyle(const MappedTags& tags);
inline std::optional<WayStyle> areaStyle(const osmium::TagList& tags) {
    return areaStyle(MappedTags(tags));
}
// True when a closed way with these tags is an area and not a line (a roundabout is a line).
bool hasAreaTags(const MappedTags& tags);
inline bool hasAreaTags(const osmium::TagList& tags) {
    return hasAreaTags(MappedTags(tags));
}

struct PlaceStyle {
    std::string typId; // class (2 digits) and a trailing 0
    int level = 15;
    std::string name;
    long long population = 0;
};
std::optional<PlaceStyle> placeStyle(const MappedTags& tags);
inline std::optional<PlaceStyle> placeStyle(const osmium::TagList& tags) {
    return placeStyle(MappedTags(tags));
}

struct PoiStyle {
    int poiId = 0;    // category number (group x 1000 + entry)
    std::string name; // "|" list like a way's name
    std::string info; // "key|value|key|value"
};
std::optional<PoiStyle> poiStyle(const MappedTags& tags);
inline std::optional<PoiStyle> poiStyle(const osmium::TagList& tags) {
    return poiStyle(MappedTags(tags));
}

// "local|ref|German" when ref or a German name exist, else the plain name. Blank when none.
std::string nameList(const MappedTags& tags);
inline std::string nameList(const osmium::TagList& tags) {
    return nameList(MappedTags(tags));
}

} // namespace ortavis::map
