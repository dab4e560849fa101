/*
 * Turns OpenStreetMap tags into the store's display codes. MappedTags picks the known keys out of
 * a tag list once, by binary search over kSortedKeys, so the style functions look tags up by
 * OsmKey. lineStyle and areaStyle walk kLines or kAreas in order and take the first matching rule.
 * From it they build a type code, a display level, a packed street-type number and a name list.
 * placeStyle and poiStyle do the same for places and points of interest from their own tables.
 * Every stored text passes through cp1252.
 */
#include "map/osm_mapping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/text.h"

namespace ortavis::map {

namespace {

using K = OsmKey;

// One row of kLines: typClass becomes the first two digits of the type code and level the stored
// display level.
struct LineRule {
    OsmKey key;
    const char* value;
    int typClass;
    int speedKmh; // default when the way has no maxspeed
    int level;
    bool oneWayByDefault;
};

// Lines, first match wins. Category (first digit): 4 major roads and railways, 3 minor roads
// and paths, 5 waterways.
constexpr LineRule kLines[] = {
    {K::Highway, "motorway", 48, 130, 1, true},
    {K::Highway, "motorway_link", 42, 80, 6, true},
    {K::Highway, "trunk", 47, 100, 3, false},
    {K::Highway, "trunk_link", 47, 60, 7, false},
    {K::Highway, "primary", 45, 100, 5, false}, // 46 with a "B" road number, see below
    {K::Highway, "primary_link", 45, 60, 9, false},
    {K::Highway, "secondary", 44, 80, 7, false},
    {K::Highway, "secondary_link", 44, 50, 10, false},
    {K::Highway, "tertiary", 43, 70, 9, false},
    {K::Highway, "tertiary_link", 43, 50, 11, false},
    {K::Highway, "unclassified", 39, 50, 11, false},
    {K::Highway, "residential", 38, 50, 12, false},
    {K::Highway, "living_street", 37, 7, 13, false},
    {K::Highway, "road", 36, 50, 12, false},
    {K::Highway, "service", 35, 20, 13, false},
    {K::Highway, "pedestrian", 34, 5, 13, false},
    {K::Highway, "track", 33, 20, 13, false},
    {K::Highway, "cycleway", 31, 15, 14, false},
    {K::Highway, "footway", 30, 5, 14, false},
    {K::Highway, "path", 30, 5, 14, false},
    {K::Highway, "bridleway", 30, 5, 14, false},
    {K::Highway, "steps", 30, 3, 14, false},
    {K::Railway, "rail", 49, 0, 6, false},
    {K::Railway, "light_rail", 49, 0, 9, false},
    {K::Railway, "narrow_gauge", 49, 0, 9, false},
    {K::Railway, "subway", 49, 0, 11, false},
    {K::Railway, "tram", 49, 0, 12, false},
    {K::Waterway, "river", 52, 0, 5, false},
    {K::Waterway, "canal", 53, 0, 8, false},
    {K::Waterway, "stream", 51, 0, 12, false},
    {K::Waterway, "ditch", 51, 0, 14, false},
    {K::Waterway, "drain", 51, 0, 14, false},
};

struct AreaRule {
    OsmKey key;
    const char* value; // nullptr: any value
    int typClass;
    int level;
};

// Areas, first match wins. Category 6: woods and parks (green), water (blue); category 8: land
// use and buildings.
constexpr AreaRule kAreas[] = {
    {K::Natural, "water", 61, 5},
    {K::Waterway, "riverbank", 61, 5},
    {K::Landuse, "reservoir", 61, 6},
    {K::Landuse, "basin", 61, 9},
    {K::Natural, "glacier", 63, 5},
    {K::Natural, "wetland", 63, 9},
    {K::Landuse, "forest", 60, 6},
    {K::Natural, "wood", 60, 6},
    {K::Leisure, "park", 62, 10},
    {K::Leisure, "garden", 62, 12},
    {K::Leisure, "golf_course", 62, 10},
    {K::Natural, "scrub", 80, 9},
    {K::Natural, "heath", 80, 9},
    {K::Landuse, "meadow", 85, 10},
    {K::Landuse, "grass", 85, 11},
    {K::Landuse, "farmland", 85, 10},
    {K::Landuse, "orchard", 85, 10},
    {K::Landuse, "vineyard", 85, 10},
    {K::Landuse, "recreation_ground", 85, 11},
    {K::Landuse, "cemetery", 85, 11},
    {K::Leisure, "pitch", 85, 12},
    {K::Leisure, "sports_centre", 85, 12},
    {K::Landuse, "industrial", 86, 9},
    {K::Landuse, "commercial", 86, 10},
    {K::Landuse, "retail", 86, 10},
    {K::Landuse, "railway", 86, 10},
    {K::Landuse, "construction", 86, 11},
    {K::Amenity, "parking", 86, 13},
    {K::Landuse, "residential", 81, 9},
    {K::Building, nullptr, 88, 14},
};

// The key names, in the order of OsmKey.
constexpr std::array<std::string_view, static_cast<std::size_t>(OsmKey::Count)> kKeyNames = {
    "highway", "railway",       "waterway", "natural",       "landuse",  "leisure",    "building",
    "amenity", "tourism",       "shop",     "area",          "ref",      "tunnel",     "bridge",
    "oneway",  "junction",      "access",   "motor_vehicle", "maxspeed", "tracktype",  "layer",
    "lanes",   "name",          "name:de",  "postal_code",   "place",    "population", "cuisine",
    "stars",   "opening_hours", "website",  "phone"};

struct KeyEntry {
    std::string_view name;
    OsmKey key;
};

// The key names sorted, for a binary search per tag.
constexpr auto kSortedKeys = [] {
    // Built at compile time from kKeyNames, whose position must match OsmKey because the index is
    // cast to the key. The lower_bound in MappedTags depends on this sort by name.
    std::array<KeyEntry, kKeyNames.size()> sorted{};
    for (std::size_t i = 0; i < kKeyNames.size(); ++i)
        sorted[i] = {kKeyNames[i], static_cast<OsmKey>(i)};
    std::sort(sorted.begin(), sorted.end(),
              [](const KeyEntry& a, const KeyEntry& b) { return a.name < b.name; });
    return sorted;
}();

// A null value matches any value of the key.
bool tagIs(const MappedTags& tags, OsmKey key, const char* value) {
    const char* v = tags[key];
    return v && (!value || std::strcmp(v, value) == 0);
}

// Only "yes", "true" and "1" count as yes.
bool tagYes(const MappedTags& tags, OsmKey key) {
    const char* v = tags[key];
    return v && (!std::strcmp(v, "yes") || !std::strcmp(v, "true") || !std::strcmp(v, "1"));
}

// A number at the start of a tag value ("80", "50 mph", "-1"); nullopt when there is none.
std::optional<double> leadingNumber(const char* v) {
    // strtod also reads "inf" and "nan", which the isfinite check refuses; a value such as "none"
    // gives nullopt.
    if (!v) return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(v, &end);
    if (end == v || !std::isfinite(d)) return std::nullopt;
    return d;
}

// Two digits: 0..9 and 20..99 are km/h, 10..19 stand for 100..190. Speeds of 10 to 19 km/h
// have no code of their own: they take the nearer of 9 and 20, so that a cycleway's 15 km/h or a
// "maxspeed=10" is not read back as 150 or 100.
int speedCode(int kmh) {
    // Examples: 130 gives 13, 50 gives 50, 12 gives 9, 15 gives 20, and 250 is clamped to 190 and
    // gives 19.
    kmh = std::clamp(kmh, 0, 190);
    if (kmh >= 100) return kmh / 10;
    if (kmh >= 10 && kmh < 20) return kmh < 15 ? 9 : 20;
    return kmh;
}

std::string cp1252(const char* utf8) {
    return utf8 ? core::utf8ToCp1252(utf8) : std::string();
}

} // namespace

// Holds the pointers from tag.value(), so it is only valid while the tag list it was built from
// lives. Keys not in kKeyNames are ignored.
MappedTags::MappedTags(const osmium::TagList& tags) {
    for (const osmium::Tag& tag : tags) {
        const std::string_view key = tag.key();
        const auto at =
            std::lower_bound(kSortedKeys.begin(), kSortedKeys.end(), key,
                             [](const KeyEntry& e, std::string_view k) { return e.name < k; });
        if (at == kSortedKeys.end() || at->name != key) continue;
        const char*& value = m_values[static_cast<std::size_t>(at->key)];
        if (!value) value = tag.value(); // the first of a repeated key, as a lookup by key gives
    }
}

// Example: name "Hauptstraße", ref "B 27" and no name:de give "Hauptstraße|B 27|". A name:de equal
// to name is dropped, so a plain name stays a single field.
std::string nameList(const MappedTags& tags) {
    const std::string name = cp1252(tags[K::Name]);
    const std::string ref = cp1252(tags[K::Ref]);
    std::string german = cp1252(tags[K::NameDe]);
    if (german == name) german.clear();
    if (ref.empty() && german.empty()) return name;
    return name + "|" + ref + "|" + german;
}

std::optional<WayStyle> lineStyle(const MappedTags& tags) {
    const LineRule* rule = nullptr;
    // First match wins, so a way with both highway and railway tags takes its highway rule.
    for (const LineRule& r : kLines)
        if (tagIs(tags, r.key, r.value)) {
            rule = &r;
            break;
        }
    if (!rule) return std::nullopt;
    int typClass = rule->typClass;
    const char* ref = tags[K::Ref];
    // typClass 45 only comes from the primary and primary_link rules, so the highway tag is
    // present here; the "_link" test keeps primary_link at 45.
    if (typClass == 45 && ref && ref[0] == 'B' && !std::strstr(tags[K::Highway], "_link"))
        typClass = 46; // German federal roads ("B 191") get their yellow number boxes

    const bool tunnel = tags[K::Tunnel] && !tagIs(tags, K::Tunnel, "no");
    const bool bridge = tags[K::Bridge] && !tagIs(tags, K::Bridge, "no");
    int oneWay = 0; // 1 forward, 2 backward
    // "-1" means backward. oneway yes, roundabouts and rules one-way by default (motorway and its
    // links) mean forward; on those default rules, oneway=no turns direction off. Lines that are
    // not highways never carry a direction.
    if (tagIs(tags, K::Oneway, "-1"))
        oneWay = 2;
    else if (tagYes(tags, K::Oneway) || tagIs(tags, K::Junction, "roundabout") ||
             (rule->oneWayByDefault && !tagIs(tags, K::Oneway, "no")))
        oneWay = 1;
    if (rule->key != K::Highway) oneWay = 0;
    // subType runs from 0 to 8: the direction, plus 3 for a tunnel or 6 for restricted access, and
    // a tunnel takes precedence.
    int subType = oneWay;
    if (tunnel)
        subType += 3; // light grey
    else if (tagIs(tags, K::Access, "private") || tagIs(tags, K::Access, "no") ||
             tagIs(tags, K::MotorVehicle, "no"))
        subType += 6; // blue-grey

    // Example: "30 mph" gives lround(48.28) = 48 and "none" gives 130; a value with no leading
    // number, other than "none", keeps the rule default.
    int speed = rule->speedKmh;
    if (const char* ms = tags[K::Maxspeed]) {
        if (auto v = leadingNumber(ms))
            speed = static_cast<int>(std::lround(std::strstr(ms, "mph") ? *v * 1.609344 : *v));
        else if (!std::strcmp(ms, "none"))
            speed = 130;
    }

    int grade = 0;
    // Only "grade1" to "grade5" set a grade; anything else keeps 0.
    if (const char* tt = tags[K::Tracktype])
        if (std::strlen(tt) == 6 && std::strncmp(tt, "grade", 5) == 0 && tt[5] >= '1' &&
            tt[5] <= '5')
            grade = tt[5] - '0';
    int layer = 5;
    // An explicit layer wins over bridge or tunnel: layer=-1 gives 4 and layer=2 gives 7. The
    // clamp keeps the layer to one digit from 1 to 9.
    if (auto l = leadingNumber(tags[K::Layer]))
        layer = 5 + static_cast<int>(*l);
    else if (bridge)
        layer = 6;
    else if (tunnel)
        layer = 4;
    layer = std::clamp(layer, 1, 9);
    int lanes = 1;
    if (auto n = leadingNumber(tags[K::Lanes])) lanes = std::clamp(static_cast<int>(*n), 1, 9);
    const int structure = bridge ? 1 : tunnel ? 2 : 0;

    WayStyle s;
    char typId[8];
    // Five digits, well inside typId's 8 bytes. A motorway with no maxspeed gives 48, 1 and
    // speedCode(130) = 13, that is "48113".
    std::snprintf(typId, sizeof typId, "%02d%d%02d", typClass, subType, speedCode(speed));
    s.typId = typId;
    s.level = rule->level;
    // Packed decimal digits: a grade2 track on a bridge with one lane and no layer tag gives 2000
    // + 600 + 10 + 1 = 2611.
    s.streetTyp = grade * 1000 + layer * 100 + lanes * 10 + structure;
    s.name = nameList(tags);
    s.plz = cp1252(tags[K::PostalCode]);
    return s;
}

bool hasAreaTags(const MappedTags& tags) {
    // area=no turns off every area rule here; areaStyle itself does not read the area key.
    if (tagIs(tags, K::Area, "no")) return false;
    for (const AreaRule& r : kAreas)
        if (tagIs(tags, r.key, r.value)) return true;
    return false;
}

std::optional<WayStyle> areaStyle(const MappedTags& tags) {
    // First match wins: landuse=forest beats a leisure=park on the same way, and the catch-all
    // building rule comes last, so land-use tags on a building take precedence.
    for (const AreaRule& r : kAreas)
        if (tagIs(tags, r.key, r.value)) {
            WayStyle s;
            char typId[8];
            // Example: natural=water gives "61000".
            std::snprintf(typId, sizeof typId, "%02d000", r.typClass);
            s.typId = typId;
            s.level = r.level;
            s.streetTyp = 500; // layer 5, no lanes
            s.name = nameList(tags);
            return s;
        }
    return std::nullopt;
}

std::optional<PlaceStyle> placeStyle(const MappedTags& tags) {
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
    // A place without a name is skipped.
    const char* place = tags[K::Place];
    const char* name = tags[K::Name];
    if (!place || !name) return std::nullopt;
    for (const PlaceRule& r : kPlaces)
        if (!std::strcmp(place, r.value)) {
            PlaceStyle p;
            // Example: a city gives "100".
            p.typId = std::to_string(r.typClass) + "0";
            p.level = r.level;
            p.name = nameList(tags);
            if (auto pop = leadingNumber(tags[K::Population]))
                p.population = std::max(0LL, static_cast<long long>(*pop));
            return p;
        }
    return std::nullopt;
}

std::optional<PoiStyle> poiStyle(const MappedTags& tags) {
    struct PoiRule {
        OsmKey key;
        const char* value;
        int poiId;
    };
    // Category numbers of the POI tree (group x 1000 + entry); the icons are named after them.
    static constexpr PoiRule kPois[] = {
        {K::Amenity, "fuel", 21100},
        {K::Amenity, "parking", 21110},
        {K::Amenity, "restaurant", 21235},
        {K::Amenity, "fast_food", 21240},
        {K::Amenity, "cafe", 21250},
        {K::Amenity, "pub", 21260},
        {K::Amenity, "bar", 21265},
        {K::Amenity, "hospital", 21300},
        {K::Amenity, "pharmacy", 21310},
        {K::Amenity, "doctors", 21320},
        {K::Amenity, "police", 21400},
        {K::Amenity, "post_office", 21410},
        {K::Amenity, "bank", 21420},
        {K::Amenity, "atm", 21425},
        {K::Amenity, "ice_cream", 21495},
        {K::Amenity, "school", 21500},
        {K::Amenity, "place_of_worship", 21600},
        {K::Amenity, "townhall", 21700},
        {K::Amenity, "toilets", 21800},
        {K::Tourism, "hotel", 30035},
        {K::Tourism, "guest_house", 30040},
        {K::Tourism, "camp_site", 30050},
        {K::Tourism, "museum", 30100},
        {K::Tourism, "viewpoint", 30110},
        {K::Tourism, "information", 30120},
        {K::Tourism, "attraction", 30130},
        {K::Shop, "supermarket", 40010},
        {K::Shop, "bakery", 40020},
        {K::Shop, "car_repair", 40100},
        {K::Shop, nullptr, 40900},
    };
    // The catch-all shop rule is last, so supermarket, bakery and car_repair get their own numbers
    // first.
    for (const PoiRule& r : kPois)
        if (tagIs(tags, r.key, r.value)) {
            PoiStyle p;
            p.poiId = r.poiId;
            p.name = nameList(tags);
            // Key and value pairs joined by "|" in this fixed key order, whatever the tag order.
            // Example: cuisine=pizza plus a phone tag gives "cuisine|pizza|phone|", followed by
            // the number.
            for (const OsmKey key : {K::Cuisine, K::Stars, K::OpeningHours, K::Website, K::Phone})
                if (const char* v = tags[key]) {
                    if (!p.info.empty()) p.info += "|";
                    p.info.append(kKeyNames[static_cast<std::size_t>(key)]).append("|");
                    p.info += cp1252(v);
                }
            return p;
        }
    return std::nullopt;
}

} // namespace ortavis::map
