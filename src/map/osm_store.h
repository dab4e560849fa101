#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "map/map_view.h"

namespace ortavis::platform {
class SqliteDb;
class SqliteStatement;
} // namespace ortavis::platform

namespace ortavis::map {

// Points as stored: zigzag varints of the differences to the previous point in 1e-5 degree,
// longitude first. An area's rings follow each other; a ring ends where its first point repeats.
std::vector<std::uint8_t> encodePoints(std::span<const PointE5> points);
// Empty when the bytes are damaged (a varint runs past the end).
std::vector<PointE5> decodePoints(std::span<const std::uint8_t> bytes);
// Splits an area's point list into its closed rings.
std::vector<std::vector<PointE5>> splitRings(std::span<const PointE5> points);

struct BoxE5 {
    std::int64_t west = 0, south = 0, east = 0, north = 0;
    bool meets(const BoxE5& o) const {
        return west <= o.east && o.west <= east && south <= o.north && o.south <= north;
    }
};

// One way of an installed map: WayID = OSM id x 4 + kind (0 line, 1 area of a closed way, 2 area
// of a multipolygon relation), so two overlapping extracts give the same id.
struct StoredWay {
    std::int64_t wayId = 0;
    std::string typId;
    int level = 15;
    std::string name;
    int streetTyp = 0;
    std::string plz;
    PointE5 middle;
    bool area = false;
    std::vector<PointE5> points;
    BoxE5 box() const;
};

struct StoredPlace {
    std::int64_t id = 0;
    std::string typId;
    int level = 15;
    std::string name;
    std::int64_t population = 0;
    PointE5 at;
};

struct StoredPoi {
    std::int64_t id = 0;
    int poiId = 0;
    std::string name;
    std::string info;
    PointE5 at;
};

// Writes an installed map's store: one SQLite file, written under a temporary name in one
// transaction and renamed into place by finish(), so a reader never sees half a map. The box
// indexes are packed once all rows are in: boxes sorted along a Hilbert curve fill the R-tree's
// nodes level by level, far cheaper than an insert per box. Sorting spills to a nameless scratch
// file in the store's folder, so memory stays bounded whatever the size of the map. An object
// written twice (a broken extract) replaces the first. A write that fails (a full disk) fails
// the whole store: finish() reports the first failure and removes what was written.
class OsmStoreWriter {
public:
    // maxPages: the store may grow to this many pages of 4 KB and no further, as on a disk that
    // fills up (0: as far as the disk allows).
    explicit OsmStoreWriter(std::string path, std::int64_t maxPages = 0);
    ~OsmStoreWriter();
    OsmStoreWriter(const OsmStoreWriter&) = delete;
    OsmStoreWriter& operator=(const OsmStoreWriter&) = delete;

    bool open();
    void addWay(const StoredWay& way);
    void addPlace(const StoredPlace& place);
    void addPoi(const StoredPoi& poi);
    void setMeta(const std::string& key, const std::string& value);
    bool finish();
    const std::string& errorText() const { return m_error; }
    std::int64_t wayCount() const { return m_wayCount; }

private:
    struct Table;
    bool insert(Table& table, std::int64_t id, const BoxE5& box,
                const std::function<void(platform::SqliteStatement&)>& bind);
    void fail();
    void discard();

    std::string m_path;
    std::string m_tmpPath;
    std::int64_t m_maxPages;
    std::unique_ptr<platform::SqliteDb> m_db;
    std::unique_ptr<Table> m_ways, m_places, m_pois;
    std::unique_ptr<platform::SqliteStatement> m_meta;
    std::string m_error;
    std::int64_t m_wayCount = 0;
    bool m_failed = false;
};

namespace detail {
// The position of a point along a Hilbert curve over a 2^20 x 2^20 grid of the world.
std::uint64_t hilbertOrder(std::int64_t lonE5, std::int64_t latE5);
} // namespace detail

// The reader's box queries: the R-tree finds the boxes, the rows follow by their key, so a query
// costs the same in a small map as in a country's. Named here so that their plans can be checked.
extern const char* const kWaysInBoxSql;   // ?1..?4 west, east, south, north; ?5 highest level
extern const char* const kPlacesInBoxSql; // ?1..?4 as above
extern const char* const kPoisInBoxSql;   // ?1..?4 as above

// Reads an installed map's store (read-only).
class OsmStoreReader {
public:
    OsmStoreReader();
    ~OsmStoreReader();
    bool open(const std::string& path);
    const std::string& errorText() const;
    // Whole ways whose box meets the request, up to display level maxLevel.
    bool ways(const BoxE5& box, int maxLevel, const std::function<void(StoredWay&&)>& sink);
    bool places(const BoxE5& box, const std::function<void(StoredPlace&&)>& sink);
    bool pois(const BoxE5& box, const std::function<void(StoredPoi&&)>& sink);
    std::string meta(const std::string& key);
    // The most populous place of the map (where a window without a position opens).
    std::optional<PointE5> mainPlace();

private:
    std::unique_ptr<platform::SqliteDb> m_db;
};

} // namespace ortavis::map
