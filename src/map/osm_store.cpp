/*
 * Builds and reads the SQLite map store, where ways, places and POIs each have a table plus an
 * rtree_i32 box index keyed by the same id. OsmStoreWriter fills a ".tmp" file in one transaction:
 * open, then any number of addWay/addPlace/addPoi/setMeta calls, then finish. finish writes the
 * box indexes, commits and renames the file over the installed one; any failure removes the
 * temporary file instead. Boxes pass through external sorters and, unless an id repeated, are
 * packed bottom-up in Hilbert order straight into the R-tree's node, parent and rowid tables. Way
 * points are stored as delta varints, and OsmStoreReader streams the rows meeting a box to a sink.
 */
#include "map/osm_store.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <span>
#include <utility>

#include "map/external_sort.h"
#include "platform/sqlite_db.h"

namespace ortavis::map {

using platform::SqliteDb;
using platform::SqliteStatement;

// --- Point codec ------------------------------------------------------------------------------

namespace {

// Zigzag first turns signed values into unsigned ones so small magnitudes stay short (-1 to 1, 1
// to 2, -2 to 3). It then writes 7 bits per byte, low bits first, with the high bit set on every
// byte but the last. Example: 100 zigzags to 200, written as 0xC8 then 0x01.
void putVarint(std::vector<std::uint8_t>& out, std::int64_t v) {
    auto z = (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
    while (z >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(z | 0x80));
        z >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(z));
}

// Reverses putVarint and advances pos past the bytes it read. Fails when the bytes end inside a
// value, or when ten bytes pass without one whose high bit is clear.
bool getVarint(std::span<const std::uint8_t> bytes, std::size_t& pos, std::int64_t& v) {
    std::uint64_t z = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (pos >= bytes.size()) return false;
        const std::uint8_t b = bytes[pos++];
        z |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            // Undoes the zigzag: z = 3 gives 1 ^ -1 = -2, and z = 4 gives 2 ^ 0 = 2.
            v = static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
            return true;
        }
    }
    return false;
}

// Every box row's id equals the id of its ways, places or pois row, which the readers' joins
// depend on. All coordinates are integers in 1e-5 degrees.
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
    // Out-of-range values stop at the int limits instead of wrapping to the opposite sign.
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

} // namespace

// Each point is stored as its difference from the point before; the first is taken from a default
// PointE5, which decodePoints also starts from. Neighbouring points differ little, so each delta
// usually takes one or two bytes: deltas of 3 and -2 become the single bytes 6 and 3.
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

// Adds the deltas back up. A truncated or malformed blob yields an empty vector rather than a
// partial way, and OsmStoreReader::ways then skips that row.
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

// Cuts a point list into rings, each closed where a point repeats the ring's first point; the
// closing point stays in the ring and the next ring starts after it. An unclosed tail becomes a
// ring of its own. Example: A B C A D E D gives A B C A and D E D; one point gives one
// single-point ring, and no points give none.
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

// With no points the box stays inverted (west above east). The writer only calls this for ways of
// at least two points.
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

namespace detail {

// Maps a point to its index along a Hilbert curve over a 2^20 by 2^20 grid of the world, so nearby
// points tend to get nearby indices. Sorting boxes by it keeps the packed R-tree's leaves compact.
// cell scales -half..half onto 0..n-1; longitude 0 gives 18000000 * 1048576 / 36000001 = 524287.
std::uint64_t hilbertOrder(std::int64_t lonE5, std::int64_t latE5) {
    constexpr std::uint64_t n = std::uint64_t{1} << 20;
    const auto cell = [](std::int64_t v, std::int64_t half) {
        return static_cast<std::uint64_t>(
            std::clamp<std::int64_t>((v + half) * static_cast<std::int64_t>(n) / (2 * half + 1), 0,
                                     static_cast<std::int64_t>(n) - 1));
    };
    std::uint64_t x = cell(lonE5, 18000000), y = cell(latE5, 9000000), d = 0;
    // From the top bit down, each step adds s*s times the quadrant's place on the curve; (3*rx)^ry
    // gives 0, 1, 2, 3 for (0,0), (0,1), (1,1), (1,0). It then rotates the lower quadrants so
    // consecutive indices stay adjacent.
    for (std::uint64_t s = n / 2; s > 0; s /= 2) {
        const std::uint64_t rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = n - 1 - x;
                y = n - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

} // namespace detail

namespace {

// insert compares this against the extended error code masked with 0xFF.
constexpr int kConstraint = 19; // SQLite's primary result code of a key written twice

// Records held in memory per sorted batch before they spill to the scratch file.
constexpr std::size_t kSortBatch = std::size_t{1} << 20;

// A box shrunk to 32-bit coordinates, with the Hilbert index of its centre as the sort key.
struct BoxRecord {
    std::uint64_t order;
    std::int32_t west, east, south, north;
    std::int64_t id;
};
struct ByOrder {
    bool operator()(const BoxRecord& a, const BoxRecord& b) const { return a.order < b.order; }
};
// The leaf node holding each entry, sorted by entry id before it goes to the rowid table.
struct RowidRecord {
    std::int64_t id;
    std::int64_t node;
};
struct ById {
    bool operator()(const RowidRecord& a, const RowidRecord& b) const { return a.id < b.id; }
};

// Writes the low `bytes` bytes of v, most significant first, as the R-tree node format requires.
void putBigEndian(std::uint8_t* at, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) at[i] = static_cast<std::uint8_t>(v);
}

// One rtree_i32 table of two dimensions, filled once all its boxes are known. SQLite keeps an
// R-tree in three tables: NAME_node (node number, the node's bytes), NAME_parent (node number,
// its parent) and NAME_rowid (entry id, its leaf). Node 1 is the root and starts with the depth of
// the tree; every node holds a 2-byte depth field, a 2-byte cell count and its cells, each an
// 8-byte id (a child's node number in inner nodes) and minLon, maxLon, minLat, maxLat as 4-byte
// integers, all big-endian, the node padded to the table's node size.
class RtreeFill {
public:
    // Both sorters keep kSortBatch records in memory and spill to files in the folder.
    RtreeFill(std::string table, const std::string& folder)
        : m_table(std::move(table)), m_boxes(folder, kSortBatch), m_rowids(folder, kSortBatch) {}

    // Each side is halved before adding, so the sum of two large coordinates cannot overflow.
    void add(std::int64_t id, const BoxE5& b) {
        m_boxes.add({detail::hilbertOrder(b.west / 2 + b.east / 2, b.south / 2 + b.north / 2),
                     i32(b.west), i32(b.east), i32(b.south), i32(b.north), id});
    }
    // An id came twice: the table is then filled by SQLite's own inserts, which replace.
    void sawDuplicate() { m_packable = false; }

    // The node size is taken from the length of root node 1's blob. When that row is missing, too
    // short for two cells, or an id repeated, the boxes go through ordinary inserts instead of
    // packing. With no boxes, nothing is written.
    bool write(SqliteDb& db) {
        if (m_boxes.size() == 0) return true;
        const auto nodeSize =
            db.queryText("SELECT length(data) FROM " + m_table + "_node WHERE nodeno = 1");
        const std::size_t size = nodeSize ? std::strtoul(nodeSize->c_str(), nullptr, 10) : 0;
        if (!m_packable || size < 4 + 2 * kCell) return insertEach(db);
        return pack(db, size);
    }

private:
    // An 8-byte id plus four 4-byte coordinates: 24 bytes.
    static constexpr std::size_t kCell = 8 + 4 * 4;

    struct Entry {
        std::int64_t id;
        BoxE5 box;
    };

    // Inserts in Hilbert order and keeps draining after a failed insert, so the sorter is emptied
    // either way. Returns false if any insert or the sorter's read failed.
    bool insertEach(SqliteDb& db) {
        SqliteStatement st = db.prepare("INSERT OR REPLACE INTO " + m_table + " VALUES(?,?,?,?,?)");
        bool ok = st.valid();
        const bool read = m_boxes.drain([&](const BoxRecord& r) {
            st.bind(1, r.id).bind(2, r.west).bind(3, r.east).bind(4, r.south).bind(5, r.north);
            ok &= st.run();
            st.reset();
        });
        return ok && read;
    }

    // Example: a 1228-byte node holds (1228 - 4) / 24 = 51 cells. For 3000 boxes, count is {59, 2,
    // 1}: the root is node 1, the leaves are 2 to 60 and the inner nodes 61 and 62. With a single
    // leaf, that leaf is the root.
    bool pack(SqliteDb& db, std::size_t nodeSize) {
        const std::size_t perNode = (nodeSize - 4) / kCell;
        // Nodes per level, leaves first; the single node of the top level is the root, node 1.
        std::vector<std::size_t> count{(m_boxes.size() + perNode - 1) / perNode};
        while (count.back() > 1) count.push_back((count.back() + perNode - 1) / perNode);
        std::vector<std::int64_t> first(count.size());
        first.back() = 1;
        std::int64_t next = 2;
        for (std::size_t level = 0; level + 1 < count.size(); ++level) {
            first[level] = next;
            next += static_cast<std::int64_t>(count[level]);
        }

        SqliteStatement node =
            db.prepare("INSERT OR REPLACE INTO " + m_table + "_node(nodeno, data) VALUES(?,?)");
        SqliteStatement parent =
            db.prepare("INSERT INTO " + m_table + "_parent(nodeno, parentnode) VALUES(?,?)");
        SqliteStatement rowid =
            db.prepare("INSERT INTO " + m_table + "_rowid(rowid, nodeno) VALUES(?,?)");
        bool ok = node.valid() && parent.valid() && rowid.valid();
        // The number of levels above the leaves; only the root stores it.
        const int depth = static_cast<int>(count.size()) - 1;

        // Writes node `index` of a level from its cells and returns the node as a cell of the
        // level above.
        std::vector<std::uint8_t> data(nodeSize);
        // Zeroing the buffer first leaves the padding and the depth field of non-root nodes at
        // zero. The returned box is the union of the cells, which the level above stores. The
        // parent is found by grouping perNode consecutive nodes, the same grouping the inner-level
        // loop uses. The root gets no parent row.
        auto writeNode = [&](std::size_t level, std::size_t index, std::span<const Entry> cells) {
            std::fill(data.begin(), data.end(), 0);
            const std::int64_t number = first[level] + static_cast<std::int64_t>(index);
            if (number == 1) putBigEndian(data.data(), static_cast<std::uint64_t>(depth), 2);
            putBigEndian(data.data() + 2, cells.size(), 2);
            // cells is never empty here: leaves close only with at least one entry, and inner
            // spans start below below.size().
            BoxE5 box = cells.front().box;
            std::uint8_t* at = data.data() + 4;
            for (const Entry& c : cells) {
                putBigEndian(at, static_cast<std::uint64_t>(c.id), 8);
                int k = 0;
                for (const std::int64_t v : {c.box.west, c.box.east, c.box.south, c.box.north})
                    putBigEndian(at + 8 + 4 * k++, static_cast<std::uint32_t>(i32(v)), 4);
                at += kCell;
                box.west = std::min(box.west, c.box.west);
                box.east = std::max(box.east, c.box.east);
                box.south = std::min(box.south, c.box.south);
                box.north = std::max(box.north, c.box.north);
            }
            node.bind(1, number).bindBlob(2, data);
            ok &= node.run();
            node.reset();
            if (level + 1 < count.size()) {
                parent.bind(1, number);
                parent.bind(2, first[level + 1] + static_cast<std::int64_t>(index / perNode));
                ok &= parent.run();
                parent.reset();
            }
            return Entry{number, box};
        };

        // The leaves, straight from the sorted boxes; each entry's leaf goes to the rowid table.
        std::vector<Entry> cells, above;
        cells.reserve(perNode);
        // The leaf's index within level 0 is the number of leaves already written. Each of its
        // entries records that leaf's node number for the rowid table.
        auto closeLeaf = [&] {
            const Entry leaf = writeNode(0, above.size(), cells);
            for (const Entry& c : cells) m_rowids.add({c.id, leaf.id});
            above.push_back(leaf);
            cells.clear();
        };
        ok &= m_boxes.drain([&](const BoxRecord& r) {
            cells.push_back({r.id, {r.west, r.south, r.east, r.north}});
            if (cells.size() == perNode) closeLeaf();
        });
        if (!cells.empty()) closeLeaf();
        // The inner levels, from the boxes of the level below (a fiftieth of the entries).
        for (std::size_t level = 1; level < count.size(); ++level) {
            // Consecutive nodes of the level below are grouped perNode at a time. The loop ends
            // with a single node, the root.
            std::vector<Entry> below = std::exchange(above, {});
            for (std::size_t i = 0; i < below.size(); i += perNode)
                above.push_back(
                    writeNode(level, i / perNode,
                              std::span(below).subspan(i, std::min(perNode, below.size() - i))));
        }
        // The rowid rows go in by ascending entry id.
        ok &= m_rowids.drain([&](const RowidRecord& r) {
            rowid.bind(1, r.id).bind(2, r.node);
            ok &= rowid.run();
            rowid.reset();
        });
        return ok;
    }

    std::string m_table;
    detail::ExternalSorter<BoxRecord, ByOrder> m_boxes;
    detail::ExternalSorter<RowidRecord, ById> m_rowids;
    bool m_packable = true;
};

} // namespace

// The plain and replacing insert of one table, and its box index fill.
struct OsmStoreWriter::Table {
    Table(SqliteStatement i, SqliteStatement r, std::string boxTable, const std::string& folder)
        : insert(std::move(i)), replace(std::move(r)), boxes(std::move(boxTable), folder) {}
    SqliteStatement insert, replace;
    RtreeFill boxes;
};

// All writing goes to path + ".tmp". A positive maxPages caps the file at that many 4096-byte
// pages, and writes beyond the cap fail.
OsmStoreWriter::OsmStoreWriter(std::string path, std::int64_t maxPages)
    : m_path(std::move(path)), m_tmpPath(m_path + ".tmp"), m_maxPages(maxPages),
      m_db(std::make_unique<SqliteDb>()) {}

// A writer destroyed with its connection still open, never finished or never installed, removes
// its temporary file.
OsmStoreWriter::~OsmStoreWriter() {
    if (m_db->isOpen()) discard();
}

// Closes the half-written file and removes it.
void OsmStoreWriter::discard() {
    // The statements belong to the connection and are released before it closes.
    m_ways.reset();
    m_places.reset();
    m_pois.reset();
    m_meta.reset();
    m_db->close();
    std::error_code ec;
    std::filesystem::remove(m_tmpPath, ec);
}

// A write failed: the store is lost. The first failure is the one reported, whatever follows.
void OsmStoreWriter::fail() {
    // The database's own text is used when it has one. An error already set, for example by open
    // or a failed install, is kept.
    if (!m_failed && m_error.empty())
        m_error = m_db->errorText().empty() ? "writing the map store failed" : m_db->errorText();
    m_failed = true;
}

// A leftover temporary file from an earlier run is removed first. With no journal and no syncing,
// a crash leaves only that file, which this removal handles next time. page_size is set before the
// schema, since SQLite applies it only before the first table is written. The transaction begun
// here is committed in finish.
bool OsmStoreWriter::open() {
    std::error_code ec;
    std::filesystem::remove(m_tmpPath, ec);
    if (!m_db->open(m_tmpPath, SqliteDb::Mode::ReadWrite) ||
        !m_db->exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;") ||
        (m_maxPages > 0 && !m_db->exec("PRAGMA page_size=4096; PRAGMA max_page_count=" +
                                       std::to_string(m_maxPages))) ||
        !m_db->exec(kSchema) || !m_db->begin()) {
        m_error = m_db->errorText();
        discard();
        return false;
    }
    // The sorters' scratch files go beside the temporary file, or in "." when its path has no
    // folder.
    const std::filesystem::path parent = std::filesystem::path(m_tmpPath).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    // Both statements of a table share one VALUES list and differ only in INSERT versus INSERT OR
    // REPLACE.
    auto table = [&](std::string_view name, std::string_view values, std::string_view box) {
        std::string rest{name};
        rest.append(" VALUES(").append(values).append(")");
        return std::make_unique<Table>(
            m_db->prepare(std::string("INSERT INTO ").append(rest)),
            m_db->prepare(std::string("INSERT OR REPLACE INTO ").append(rest)), std::string(box),
            folder);
    };
    m_ways = table("ways", "?,?,?,?,?,?,?,?,?,?", "way_box");
    m_places = table("places", "?,?,?,?,?,?,?", "place_box");
    m_pois = table("pois", "?,?,?,?,?,?", "poi_box");
    m_meta =
        std::make_unique<SqliteStatement>(m_db->prepare("INSERT OR REPLACE INTO meta VALUES(?,?)"));
    for (const Table* t : {m_ways.get(), m_places.get(), m_pois.get()})
        if (!t->insert.valid() || !t->replace.valid()) m_failed = true;
    if (m_failed || !m_meta->valid()) {
        m_error = m_db->errorText();
        discard();
        return false;
    }
    return true;
}

// A null m_ways means the writer is not open or already finished. A key written twice is retried
// as a replace, and the box index then stops packing. After a failure, later adds still run, but
// finish discards the store.
bool OsmStoreWriter::insert(Table& t, std::int64_t id, const BoxE5& box,
                            const std::function<void(SqliteStatement&)>& bind) {
    if (!m_ways) return false;
    bind(t.insert);
    bool ok = t.insert.run();
    t.insert.reset();
    if (!ok && (m_db->errorCode() & 0xFF) == kConstraint) {
        // Written before: the later object wins, and the box index takes SQLite's own inserts.
        m_db->clearError();
        bind(t.replace);
        ok = t.replace.run();
        t.replace.reset();
        t.boxes.sawDuplicate();
    }
    if (!ok) {
        fail();
        return false;
    }
    t.boxes.add(id, box);
    return true;
}

// Ways of fewer than two points are skipped without error. m_wayCount counts every successful add,
// replacing ones included.
void OsmStoreWriter::addWay(const StoredWay& w) {
    if (w.points.size() < 2) return;
    const auto blob = encodePoints(w.points);
    const bool added = insert(*m_ways, w.wayId, w.box(), [&](SqliteStatement& st) {
        st.bind(1, w.wayId).bind(2, w.typId).bind(3, w.level).bind(4, w.name);
        st.bind(5, w.streetTyp).bind(6, w.plz).bind(7, w.middle.lonE5).bind(8, w.middle.latE5);
        st.bind(9, w.area ? 1 : 0).bindBlob(10, blob);
    });
    if (added) ++m_wayCount;
}

// A place's box is its own point.
void OsmStoreWriter::addPlace(const StoredPlace& p) {
    insert(*m_places, p.id, {p.at.lonE5, p.at.latE5, p.at.lonE5, p.at.latE5},
           [&](SqliteStatement& st) {
               st.bind(1, p.id).bind(2, p.typId).bind(3, p.level).bind(4, p.name);
               st.bind(5, p.population).bind(6, p.at.lonE5).bind(7, p.at.latE5);
           });
}

void OsmStoreWriter::addPoi(const StoredPoi& p) {
    insert(*m_pois, p.id, {p.at.lonE5, p.at.latE5, p.at.lonE5, p.at.latE5},
           [&](SqliteStatement& st) {
               st.bind(1, p.id).bind(2, p.poiId).bind(3, p.name).bind(4, p.info);
               st.bind(5, p.at.lonE5).bind(6, p.at.latE5);
           });
}

// A key set twice keeps its last value.
void OsmStoreWriter::setMeta(const std::string& key, const std::string& value) {
    if (!m_meta) return;
    m_meta->bind(1, key).bind(2, value);
    if (!m_meta->run()) fail();
    m_meta->reset();
}

// The order matters: box indexes are written inside the transaction, statements are released, then
// commit, close and rename. The rename replaces any file at m_path. Returns false when not open or
// called again after finishing.
bool OsmStoreWriter::finish() {
    if (!m_ways) return false;
    for (Table* t : {m_ways.get(), m_places.get(), m_pois.get()})
        if (!m_failed && !t->boxes.write(*m_db)) fail();
    m_ways.reset();
    m_places.reset();
    m_pois.reset();
    m_meta.reset();
    if (!m_failed && !m_db->commit()) fail();
    if (m_failed) {
        discard(); // the map installed before, if any, stays as it was
        return false;
    }
    m_db->close();
    std::error_code ec;
    std::filesystem::rename(m_tmpPath, m_path, ec);
    if (ec) {
        m_error = "cannot install " + m_path + ": " + ec.message();
        // The installed file is left as it was; only the committed temporary file is removed.
        std::filesystem::remove(m_tmpPath, ec);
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
// A place whose point lies inside the box, edges included.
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

// Read-only; a missing or unreadable file shows in errorText.
bool OsmStoreReader::open(const std::string& path) {
    return m_db->open(path, SqliteDb::Mode::ReadOnly);
}

const std::string& OsmStoreReader::errorText() const {
    return m_db->errorText();
}

// Passes each way whose stored box overlaps the given one, edges included, and whose Level is at
// most maxLevel. Coordinates are clamped as the writer clamped them. Returns false if the query
// cannot be prepared or a step fails; rows already passed to the sink stay passed.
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

// POIs match like places: their point inside the box, edges included.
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

// Empty both for a key that is missing and for a query that fails.
std::string OsmStoreReader::meta(const std::string& key) {
    SqliteStatement q = m_db->prepare("SELECT value FROM meta WHERE key = ?");
    if (!q.valid()) return {};
    q.bind(1, key);
    return q.step() ? q.columnText(0) : std::string();
}

// The most populous place's point, or nullopt when the store has no places or the query fails.
std::optional<PointE5> OsmStoreReader::mainPlace() {
    SqliteStatement q = m_db->prepare("SELECT Lon, Lat FROM places ORDER BY Pop DESC LIMIT 1");
    if (!q.valid() || !q.step()) return std::nullopt;
    return PointE5{q.columnInt(0), q.columnInt(1)};
}

} // namespace ortavis::map
