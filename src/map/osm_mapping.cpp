#include "map/osm_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/text.h"

namespace ortavis::map {

namespace {

struct LineRule {
    const char* key;
    const char* value;
    int typClass;
    int speedKmh; // default when the way has no maxspeed
    int level;
    bool oneWayByDefault;
};

// Lines, first match wins. Category (first digit): 4 major roads and railways, 3 minor roads
// and paths, 5 waterways.
constexpr LineRule kLines[] = {
    {"highway", "motorway", 48, 130, 1, true},
    {"highway", "motorway_link", 42, 80, 6, true},
    {"highway", "trunk", 47, 100, 3, false},
    {"highway", "trunk_link", 47, 60, 7, false},
    {"highway", "primary", 45, 100, 5, false}, // 46 with a "B" road number, see below
    {"highway", "primary_link", 45, 60, 9, false},
    {"highway", "secondary", 44, 80, 7, false},
    {"highway", "secondary_link", 44, 50, 10, false},
    {"highway", "tertiary", 43, 70, 9, false},
    {"highway", "tertiary_link", 43, 50, 11, false},
    {"highway", "unclassified", 39, 50, 11, false},
    {"highway", "residential", 38, 50, 12, false},
    {"highway", "living_street", 37, 7, 13, false},
    {"highway", "road", 36, 50, 12, false},
    {"highway", "service", 35, 20, 13, false},
    {"highway", "pedestrian", 34, 5, 13, false},
    {"highway", "track", 33, 20, 13, false},
    {"highway", "cycleway", 31, 15, 14, false},
    {"highway", "footway", 30, 5, 14, false},
    {"highway", "path", 30, 5, 14, false},
    {"highway", "bridleway", 30, 5, 14, false},
    {"highway", "steps", 30, 3, 14, false},
    {"railway", "rail", 49, 0, 6, false},
    {"railway", "light_rail", 49, 0, 9, false},
    {"railway", "narrow_gauge", 49, 0, 9, false},
    {"railway", "subway", 49, 0, 11, false},
    {"railway", "tram", 49, 0, 12, false},
    {"waterway", "river", 52, 0, 5, false},
    {"waterway", "canal", 53, 0, 8, false},
    {"waterway", "stream", 51, 0, 12, false},
    {"waterway", "ditch", 51, 0, 14, false},
    {"waterway", "drain", 51, 0, 14, false},
};

struct AreaRule {
    const char* key;
    const char* value; // nullptr: any value
    int typClass;
    int level;
};

// Areas, first match wins. Category 6: woods and parks (green), water (blue); category 8: land
// use and buildings.
constexpr AreaRule kAreas[] = {
    {"natural", "water", 61, 5},
    {"waterway", "riverbank", 61, 5},
    {"landuse", "reservoir", 61, 6},
    {"landuse", "basin", 61, 9},
    {"natural", "glacier", 63, 5},
    {"natural", "wetland", 63, 9},
    {"landuse", "forest", 60, 6},
    {"natural", "wood", 60, 6},
    {"leisure", "park", 62, 10},
    {"leisure", "garden", 62, 12},
    {"leisure", "golf_course", 62, 10},
    {"natural", "scrub", 80, 9},
    {"natural", "heath", 80, 9},
    {"landuse", "meadow", 85, 10},
    {"landuse", "grass", 85, 11},
    {"landuse", "farmland", 85, 10},
    {"landuse", "orchard", 85, 10},
    {"landuse", "vineyard", 85, 10},
    {"landuse", "recreation_ground", 85, 11},
    {"landuse", "cemetery", 85, 11},
    {"leisure", "pitch", 85, 12},
    {"leisure", "sports_centre", 85, 12},
    {"landuse", "industrial", 86, 9},
    {"landuse", "commercial", 86, 10},
    {"landuse", "retail", 86, 10},
    {"landuse", "railway", 86, 10},
    {"landuse", "construction", 86, 11},
    {"amenity", "parking", 86, 13},
    {"landuse", "residential", 81, 9},
    {"building", nullptr, 88, 14},
};

bool tagIs(const osmium::TagList& tags, const char* key, const char* value) {
    const char* v = tags.get_value_by_key(key);
    return v && (!value || std::strcmp(v, value) == 0);
}

bool tagYes(const osmium::TagList& tags, const char* key) {
    const char* v = tags.get_value_by_key(key);
    return v && (!std::strcmp(v, "yes") || !std::strcmp(v, "true") || !std::strcmp(v, "1"));
}

// A number at the start of a tag value ("80", "50 mph", "-1"); nullopt when there is none.
std::optional<double> leadingNumber(const char* v) {
    if (!v) return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(v, &end);
    if (end == v || !std::isfinite(d)) return std::nullopt;
    return d;
}

int speedCode(int kmh) {
    kmh = std::clamp(kmh, 0, 190);
    return kmh >= 100 ? kmh / 10 : kmh; // 10..19 stand for 100..190
}

std::string cp1252(const char* utf8) {
    return utf8 ? core::utf8ToCp1252(utf8) : std::string();
}

} // namespace

std::string nameList(const osmium::TagList& tags) {
    const std::string name = cp1252(tags.get_value_by_key("name"));
    const std::string ref = cp1252(tags.get_value_by_key("ref"));
    std::string german = cp1252(tags.get_value_by_key("name:de"));
    if (german == name) german.clear();
    if (ref.empty() && german.empty()) return name;
    return name + "|" + ref + "|" + german;
}

std::optional<WayStyle> lineStyle(const osmium::TagList& tags) {
    const LineRule* rule = nullptr;
    for (const LineRule& r : kLines)
        if (tagIs(tags, r.key, r.value)) {
            rule = &r;
            break;
        }
    if (!rule) return std::nullopt;
    int typClass = rule->typClass;
    const char* ref = tags.get_value_by_key("ref");
    if (typClass == 45 && ref && ref[0] == 'B' && !std::strstr(tags["highway"], "_link"))
        typClass = 46; // German federal roads ("B 191") get their yellow number boxes

    const bool tunnel = tags.has_key("tunnel") && !tagIs(tags, "tunnel", "no");
    const bool bridge = tags.has_key("bridge") && !tagIs(tags, "bridge", "no");
    int oneWay = 0; // 1 forward, 2 backward
    if (tagIs(tags, "oneway", "-1"))
        oneWay = 2;
    else if (tagYes(tags, "oneway") || tagIs(tags, "junction", "roundabout") ||
             (rule->oneWayByDefault && !tagIs(tags, "oneway", "no")))
        oneWay = 1;
    if (rule->key != std::string_view("highway")) oneWay = 0;
    int subType = oneWay;
    if (tunnel)
        subType += 3; // light grey
    else if (tagIs(tags, "access", "private") || tagIs(tags, "access", "no") ||
             tagIs(tags, "motor_vehicle", "no"))
        subType += 6; // blue-grey

    int speed = rule->speedKmh;
    if (const char* ms = tags.get_value_by_key("maxspeed")) {
        if (auto v = leadingNumber(ms))
            speed = static_cast<int>(std::lround(std::strstr(ms, "mph") ? *v * 1.609344 : *v));
        else if (!std::strcmp(ms, "none"))
            speed = 130;
    }

    int grade = 0;
    if (const char* tt = tags.get_value_by_key("tracktype"))
        if (std::strlen(tt) == 6 && std::strncmp(tt, "grade", 5) == 0 && tt[5] >= '1' &&
            tt[5] <= '5')
            grade = tt[5] - '0';
    int layer = 5;
    if (auto l = leadingNumber(tags.get_value_by_key("layer")))
        layer = 5 + static_cast<int>(*l);
    else if (bridge)
        layer = 6;
    else if (tunnel)
        layer = 4;
    layer = std::clamp(layer, 1, 9);
    int lanes = 1;
    if (auto n = leadingNumber(tags.get_value_by_key("lanes")))
        lanes = std::clamp(static_cast<int>(*n), 1, 9);
    const int structure = bridge ? 1 : tunnel ? 2 : 0;

    WayStyle s;
    char typId[8];
    std::snprintf(typId, sizeof typId, "%02d%d%02d", typClass, subType, speedCode(speed));
    s.typId = typId;
    s.level = rule->level;
    s.streetTyp = grade * 1000 + layer * 100 + lanes * 10 + structure;
    s.name = nameList(tags);
    s.plz = cp1252(tags.get_value_by_key("postal_code"));
    return s;
}

bool hasAreaTags(const osmium::TagList& tags) {
    if (tagIs(tags, "area", "no")) return false;
    for (const AreaRule& r : kAreas)
        if (tagIs(tags, r.key, r.value)) return true;
    return false;
}

std::optional<WayStyle> areaStyle(const osmium::TagList& tags) {
    for (const AreaRule& r : kAreas)
        if (tagIs(tags, r.key, r.value)) {
            WayStyle s;
            char typId[8];
            std::snprintf(typId, sizeof typId, "%02d000", r.typClass);
            s.typId = typId;
            s.level = r.level;
            s.streetTyp = 500; // layer 5, no lanes
            s.name = nameList(tags);
            return s;
        }
    return std::nullopt;
}

std::optional<PlaceStyle> placeStyle(const osmium::TagList& tags) {
    struct PlaceRule {
        const char* value;
        int typClass;
        int level;
    };
    static constexpr PlaceRule kPlaces[] = {
        {"city", 10, 3},      {"town", 13, 7},    {"village", 16, 10},
        {"suburb", 17, 11},   {"hamlet", 18, 12}, {"isolated_dwelling", 20, 14},
        {"locality", 20, 14},
    };
    const char* place = tags.get_value_by_key("place");
    const char* name = tags.get_value_by_key("name");
    if (!place || !name) return std::nullopt;
    for (const PlaceRule& r : kPlaces)
        if (!std::strcmp(place, r.value)) {
            PlaceStyle p;
            p.typId = std::to_string(r.typClass) + "0";
            p.level = r.level;
            p.name = nameList(tags);
            if (auto pop = leadingNumber(tags.get_value_by_key("population")))
                p.population = std::max(0LL, static_cast<long long>(*pop));
            return p;
        }
    return std::nullopt;
}

std::optional<PoiStyle> poiStyle(const osmium::TagList& tags) {
    struct PoiRule {
        const char* key;
        const char* value;
        int poiId;
    };
    // Category numbers of the POI tree (group x 1000 + entry); the icons are named after them.
    static constexpr PoiRule kPois[] = {
        {"amenity", "fuel", 21100},
        {"amenity", "parking", 21110},
        {"amenity", "restaurant", 21235},
        {"amenity", "fast_food", 21240},
        {"amenity", "cafe", 21250},
        {"amenity", "pub", 21260},
        {"amenity", "bar", 21265},
        {"amenity", "hospital", 21300},
        {"amenity", "pharmacy", 21310},
        {"amenity", "doctors", 21320},
        {"amenity", "police", 21400},
        {"amenity", "post_office", 21410},
        {"amenity", "bank", 21420},
        {"amenity", "atm", 21425},
        {"amenity", "ice_cream", 21495},
        {"amenity", "school", 21500},
        {"amenity", "place_of_worship", 21600},
        {"amenity", "townhall", 21700},
        {"amenity", "toilets", 21800},
        {"tourism", "hotel", 30035},
        {"tourism", "guest_house", 30040},
        {"tourism", "camp_site", 30050},
        {"tourism", "museum", 30100},
        {"tourism", "viewpoint", 30110},
        {"tourism", "information", 30120},
        {"tourism", "attraction", 30130},
        {"shop", "supermarket", 40010},
        {"shop", "bakery", 40020},
        {"shop", "car_repair", 40100},
        {"shop", nullptr, 40900},
    };
    for (const PoiRule& r : kPois)
        if (tagIs(tags, r.key, r.value)) {
            PoiStyle p;
            p.poiId = r.poiId;
            p.name = nameList(tags);
            for (const char* key : {"cuisine", "stars", "opening_hours", "website", "phone"})
                if (const char* v = tags.get_value_by_key(key)) {
                    if (!p.info.empty()) p.info += "|";
                    p.info += std::string(key) + "|" + cp1252(v);
                }
            return p;
        }
    return std::nullopt;
}

} // namespace ortavis::map
