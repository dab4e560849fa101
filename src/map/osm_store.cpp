#include "map/osm_store.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "platform/sqlite_db.h"

namespace ortavis::map {

using platform::SqliteDb;
using platform::SqliteStatement;

// --- Point codec ------------------------------------------------------------------------------

namespace {

void putVarint(std::vector<std::uint8_t>& out, std::int64_t v) {
    auto z = (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
    while (z >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(z | 0x80));
        z >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(z));
}

bool getVarint(std::span<const std::uint8_t> bytes, std::size_t& pos, std::int64_t& v) {
    std::uint64_t z = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (pos >= bytes.size()) return false;
        const std::uint8_t b = bytes[pos++];
        z |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            v = static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
            return true;
        }
    }
    return false;
}

constexpr const char* kSchema = R"(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE ways(WayID INTEGER PRIMARY KEY, TYPID TEXT NOT NULL, Level INTEGER NOT NULL,
                  Name TEXT, StreetTyp INTEGER, PLZ TEXT, Lon INTEGER, Lat INTEGER,
                  Area INTEGER NOT NULL, Points BLOB NOT NULL);
CREATE VIRTUAL TABLE way_box USING rtree_i32(id, minLon, maxLon, minLat, maxLat);
CREATE TABLE places(id INTEGER PRIMARY KEY, TypID TEXT, Level INTEGER, Name TEXT, Pop INTEGER,
                    Lon INTEGER, Lat INTEGER);
CREATE VIRTUAL TABLE place_box USING rtree_i32(id, minLon, maxLon, minLat, maxLat);
CREATE TABLE pois(id INTEGER PRIMARY KEY, POIID INTEGER, POIName TEXT, POIInfo TEXT,
                  Lon INTEGER, Lat INTEGER);
CREATE VIRTUAL TABLE poi_box USING rtree_i32(id, minLon, maxLon, minLat, maxLat);
)";

// rtree_i32 holds 32-bit values; 1e-5 degree coordinates fit (at most 18 000 000).
int i32(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

} // namespace

std::vector<std::uint8_t> encodePoints(std::span<const PointE5> points) {
    std::vector<std::uint8_t> out;
    out.reserve(points.size() * 4);
    PointE5 prev;
    for (const PointE5& p : points) {
        putVarint(out, p.lonE5 - prev.lonE5);
        putVarint(out, p.latE5 - prev.latE5);
        prev = p;
    }
    return out;
}

std::vector<PointE5> decodePoints(std::span<const std::uint8_t> bytes) {
    std::vector<PointE5> out;
    out.reserve(bytes.size() / 3);
    std::size_t pos = 0;
    PointE5 cur;
    while (pos < bytes.size()) {
        std::int64_t dLon = 0, dLat = 0;
        if (!getVarint(bytes, pos, dLon) || !getVarint(bytes, pos, dLat)) return {};
        cur.lonE5 += dLon;
        cur.latE5 += dLat;
        out.push_back(cur);
    }
    return out;
}

std::vector<std::vector<PointE5>> splitRings(std::span<const PointE5> points) {
    std::vector<std::vector<PointE5>> rings;
    std::size_t start = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i] == points[start] && i > start) {
            rings.emplace_back(points.begin() + start, points.begin() + i + 1);
            start = i + 1;
            ++i;
        }
    if (start < points.size()) rings.emplace_back(points.begin() + start, points.end());
    return rings;
}

BoxE5 StoredWay::box() const {
    BoxE5 b{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
            std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()};
    for (const PointE5& p : points) {
        b.west = std::min(b.west, p.lonE5);
        b.east = std::max(b.east, p.lonE5);
        b.south = std::min(b.south, p.latE5);
        b.north = std::max(b.north, p.latE5);
    }
    return b;
}

// --- Writer -----------------------------------------------------------------------------------

struct OsmStoreWriter::Statements {
    SqliteStatement way, wayBox, place, placeBox, poi, poiBox, meta;
};

OsmStoreWriter::OsmStoreWriter(std::string path)
    : m_path(std::move(path)), m_tmpPath(m_path + ".tmp"), m_db(std::make_unique<SqliteDb>()) {}

OsmStoreWriter::~OsmStoreWriter() {
    if (m_db->isOpen()) {
        m_st.reset();
        m_db->close();
        std::error_code ec;
        std::filesystem::remove(m_tmpPath, ec);
    }
}

bool OsmStoreWriter::open() {
    std::error_code ec;
    std::filesystem::remove(m_tmpPath, ec);
    if (!m_db->open(m_tmpPath, SqliteDb::Mode::ReadWrite) ||
        !m_db->exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;") || !m_db->exec(kSchema) ||
        !m_db->begin()) {
        m_error = m_db->errorText();
        return false;
    }
    m_st = std::make_unique<Statements>();
    m_st->way = m_db->prepare("INSERT OR REPLACE INTO ways VALUES(?,?,?,?,?,?,?,?,?,?)");
    m_st->wayBox = m_db->prepare("INSERT OR REPLACE INTO way_box VALUES(?,?,?,?,?)");
    m_st->place = m_db->prepare("INSERT OR REPLACE INTO places VALUES(?,?,?,?,?,?,?)");
    m_st->placeBox = m_db->prepare("INSERT OR REPLACE INTO place_box VALUES(?,?,?,?,?)");
    m_st->poi = m_db->prepare("INSERT OR REPLACE INTO pois VALUES(?,?,?,?,?,?)");
    m_st->poiBox = m_db->prepare("INSERT OR REPLACE INTO poi_box VALUES(?,?,?,?,?)");
    m_st->meta = m_db->prepare("INSERT OR REPLACE INTO meta VALUES(?,?)");
    if (!m_st->way.valid() || !m_st->wayBox.valid() || !m_st->meta.valid()) {
        m_error = m_db->errorText();
        return false;
    }
    return true;
}

void OsmStoreWriter::addWay(const StoredWay& w) {
    if (!m_st || w.points.size() < 2) return;
    const BoxE5 b = w.box();
    const auto blob = encodePoints(w.points);
    m_st->way.bind(1, w.wayId).bind(2, w.typId).bind(3, w.level).bind(4, w.name);
    m_st->way.bind(5, w.streetTyp).bind(6, w.plz).bind(7, w.middle.lonE5).bind(8, w.middle.latE5);
    m_st->way.bind(9, w.area ? 1 : 0).bindBlob(10, blob);
    m_st->way.run();
    m_st->way.reset();
    m_st->wayBox.bind(1, w.wayId).bind(2, i32(b.west)).bind(3, i32(b.east));
    m_st->wayBox.bind(4, i32(b.south)).bind(5, i32(b.north));
    m_st->wayBox.run();
    m_st->wayBox.reset();
    ++m_ways;
}

void OsmStoreWriter::addPlace(const StoredPlace& p) {
    if (!m_st) return;
    m_st->place.bind(1, p.id).bind(2, p.typId).bind(3, p.level).bind(4, p.name);
    m_st->place.bind(5, p.population).bind(6, p.at.lonE5).bind(7, p.at.latE5);
    m_st->place.run();
    m_st->place.reset();
    m_st->placeBox.bind(1, p.id).bind(2, i32(p.at.lonE5)).bind(3, i32(p.at.lonE5));
    m_st->placeBox.bind(4, i32(p.at.latE5)).bind(5, i32(p.at.latE5));
    m_st->placeBox.run();
    m_st->placeBox.reset();
}

void OsmStoreWriter::addPoi(const StoredPoi& p) {
    if (!m_st) return;
    m_st->poi.bind(1, p.id).bind(2, p.poiId).bind(3, p.name).bind(4, p.info);
    m_st->poi.bind(5, p.at.lonE5).bind(6, p.at.latE5);
    m_st->poi.run();
    m_st->poi.reset();
    m_st->poiBox.bind(1, p.id).bind(2, i32(p.at.lonE5)).bind(3, i32(p.at.lonE5));
    m_st->poiBox.bind(4, i32(p.at.latE5)).bind(5, i32(p.at.latE5));
    m_st->poiBox.run();
    m_st->poiBox.reset();
}

void OsmStoreWriter::setMeta(const std::string& key, const std::string& value) {
    if (!m_st) return;
    m_st->meta.bind(1, key).bind(2, value);
    m_st->meta.run();
    m_st->meta.reset();
}

bool OsmStoreWriter::finish() {
    if (!m_st) return false;
    const bool failed = m_st->way.failed() || m_st->wayBox.failed() || m_st->place.failed() ||
                        m_st->poi.failed() || m_st->meta.failed();
    m_st.reset();
    if (failed || !m_db->commit()) {
        m_error = m_db->errorText().empty() ? "writing the map store failed" : m_db->errorText();
        m_db->close();
        return false;
    }
    m_db->close();
    std::error_code ec;
    std::filesystem::rename(m_tmpPath, m_path, ec);
    if (ec) {
        m_error = ec.message();
        return false;
    }
    return true;
}

// --- Reader -----------------------------------------------------------------------------------

const char* const kWaysInBoxSql =
    "SELECT w.WayID, w.TYPID, w.Level, w.Name, w.StreetTyp, w.PLZ, w.Lon, w.Lat, w.Area, "
    "w.Points FROM way_box b JOIN ways w ON w.WayID = b.id "
    "WHERE b.maxLon >= ?1 AND b.minLon <= ?2 AND b.maxLat >= ?3 AND b.minLat <= ?4 "
    "AND w.Level <= ?5";
const char* const kPlacesInBoxSql =
    "SELECT p.id, p.TypID, p.Level, p.Name, p.Pop, p.Lon, p.Lat FROM place_box b "
    "JOIN places p ON p.id = b.id "
    "WHERE b.maxLon >= ?1 AND b.minLon <= ?2 AND b.maxLat >= ?3 AND b.minLat <= ?4";
const char* const kPoisInBoxSql =
    "SELECT p.id, p.POIID, p.POIName, p.POIInfo, p.Lon, p.Lat FROM poi_box b "
    "JOIN pois p ON p.id = b.id "
    "WHERE b.maxLon >= ?1 AND b.minLon <= ?2 AND b.maxLat >= ?3 AND b.minLat <= ?4";

OsmStoreReader::OsmStoreReader() : m_db(std::make_unique<SqliteDb>()) {}
OsmStoreReader::~OsmStoreReader() = default;

bool OsmStoreReader::open(const std::string& path) {
    return m_db->open(path, SqliteDb::Mode::ReadOnly);
}

const std::string& OsmStoreReader::errorText() const {
    return m_db->errorText();
}

bool OsmStoreReader::ways(const BoxE5& box, int maxLevel,
                          const std::function<void(StoredWay&&)>& sink) {
    SqliteStatement q = m_db->prepare(kWaysInBoxSql);
    if (!q.valid()) return false;
    q.bind(1, i32(box.west)).bind(2, i32(box.east)).bind(3, i32(box.south));
    q.bind(4, i32(box.north)).bind(5, maxLevel);
    while (q.step()) {
        StoredWay w;
        w.wayId = q.columnInt(0);
        w.typId = q.columnText(1);
        w.level = static_cast<int>(q.columnInt(2));
        w.name = q.columnText(3);
        w.streetTyp = static_cast<int>(q.columnInt(4));
        w.plz = q.columnText(5);
        w.middle = {q.columnInt(6), q.columnInt(7)};
        w.area = q.columnInt(8) != 0;
        w.points = decodePoints(q.columnBlob(9));
        if (!w.points.empty()) sink(std::move(w));
    }
    return !q.failed();
}

bool OsmStoreReader::places(const BoxE5& box, const std::function<void(StoredPlace&&)>& sink) {
    SqliteStatement q = m_db->prepare(kPlacesInBoxSql);
    if (!q.valid()) return false;
    q.bind(1, i32(box.west)).bind(2, i32(box.east)).bind(3, i32(box.south)).bind(4, i32(box.north));
    while (q.step())
        sink(StoredPlace{q.columnInt(0),
                         q.columnText(1),
                         static_cast<int>(q.columnInt(2)),
                         q.columnText(3),
                         q.columnInt(4),
                         {q.columnInt(5), q.columnInt(6)}});
    return !q.failed();
}

bool OsmStoreReader::pois(const BoxE5& box, const std::function<void(StoredPoi&&)>& sink) {
    SqliteStatement q = m_db->prepare(kPoisInBoxSql);
    if (!q.valid()) return false;
    q.bind(1, i32(box.west)).bind(2, i32(box.east)).bind(3, i32(box.south)).bind(4, i32(box.north));
    while (q.step())
        sink(StoredPoi{q.columnInt(0),
                       static_cast<int>(q.columnInt(1)),
                       q.columnText(2),
                       q.columnText(3),
                       {q.columnInt(4), q.columnInt(5)}});
    return !q.failed();
}

std::string OsmStoreReader::meta(const std::string& key) {
    SqliteStatement q = m_db->prepare("SELECT value FROM meta WHERE key = ?");
    if (!q.valid()) return {};
    q.bind(1, key);
    return q.step() ? q.columnText(0) : std::string();
}

std::optional<PointE5> OsmStoreReader::mainPlace() {
    SqliteStatement q = m_db->prepare("SELECT Lon, Lat FROM places ORDER BY Pop DESC LIMIT 1");
    if (!q.valid() || !q.step()) return std::nullopt;
    return PointE5{q.columnInt(0), q.columnInt(1)};
}

} // namespace ortavis::map
