/*
 * Builds the SQLite cache that drawing reads, from the map stores named by the ".dat" files of the
 * maps folder. buildOsmCache() reads the ways, places and POIs of each store inside a box. It
 * writes them into one level table per level, WayShapes, Ways, Nodes and POIData, writing each ID
 * once across all stores. It then adds the indexes and commits, and only then renames the new file
 * over the old cache. cacheBox() chooses that box around the view. loadStreets() refills only the
 * Ways table of an existing cache. installedMapsCentre() asks the stores for a main place.
 */
#include "map/osm_cache.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unordered_set>

#include "base/ini_file.h"
#include "platform/sqlite_db.h"

namespace ortavis::map {

using platform::SqliteDb;
using platform::SqliteStatement;
using platform::SqliteTransaction;

namespace {

// The sign is kept and the size limited. -1000 becomes -1500 and 25000 becomes 20000, while 1200
// to 20000 pass unchanged, so 1300 stays 1300.
std::int64_t clampMargin(std::int64_t m) {
    const std::int64_t size = std::abs(m);
    if (size < 1200) return m < 0 ? -1500 : 1500;
    if (size > 20000) return m < 0 ? -20000 : 20000;
    return m;
}

std::string cacheSchema() {
    std::string sql;
    // Level_1 to Level_15 get one row per point of a way.
    for (int n = 1; n <= 15; ++n) {
        const std::string t = "Level_" + std::to_string(n);
        sql += "CREATE TABLE " + t +
               "(TYPID TEXT, WayID INTEGER, POINTNR INTEGER, Lon INTEGER, Lat INTEGER);";
    }
    sql += "CREATE TABLE Ways(WayID INTEGER, Name TEXT, StreetTyp INTEGER, PLZ TEXT, "
           "Lon INTEGER, Lat INTEGER);"
           "CREATE INDEX WayID ON Ways(WayID);"
           "CREATE TABLE Nodes(TypID TEXT, Level INTEGER, Name TEXT, Pop INTEGER, Lon INTEGER, "
           "Lat INTEGER);"
           "CREATE TABLE POIData(POIID INTEGER, POIName TEXT, POIInfo TEXT, Lon INTEGER, "
           "Lat INTEGER);"
           "CREATE TABLE Nav(Number INTEGER, Status INTEGER, TypID TEXT, Strasse TEXT, "
           "StreetID INTEGER, Anweisung TEXT, NodeID INTEGER, Winkel INTEGER, Schild TEXT, "
           "PTime REAL, PDist REAL, Lon INTEGER, Lat INTEGER);"
           // The drawing's copy of the level tables: one row per way with its box and its points
           // as the store keeps them, so a drawing reads only the ways that meet its window.
           "CREATE TABLE WayShapes(WayID INTEGER, Level INTEGER, TYPID TEXT, West INTEGER, "
           "South INTEGER, East INTEGER, North INTEGER, Points BLOB);";
    return sql;
}

// The drawing order of the renderer, so its walk reads the index instead of sorting.
std::string cacheIndexes() {
    // Created by buildOsmCache() only after every row is in.
    std::string sql;
    for (int n = 1; n <= 15; ++n)
        sql += "CREATE INDEX Level_" + std::to_string(n) + "_Order ON Level_" + std::to_string(n) +
               "(TYPID, WayID, POINTNR);";
    // The drawing walks a level in this order and reads the box from the index itself.
    sql += "CREATE INDEX WayShapes_Order ON WayShapes(Level, TYPID, WayID, West, East, South, "
           "North);";
    return sql;
}

} // namespace

BoxE5 cacheBox(const CacheView& view, CacheMode mode, bool turning) {
    const BoxE5& v = view.box;
    // Three widths and heights on every side: a view 1000 wide gives a box 7000 wide.
    if (mode == CacheMode::Wide) {
        const std::int64_t w = v.east - v.west, h = v.north - v.south;
        return {v.west - 3 * w, v.south - 3 * h, v.east + 3 * w, v.north + 3 * h};
    }
    // west - east is minus the width, so the margin is made positive afterwards. Example: a view
    // 8000 × 6000 gives margins of 2000 and 1500, and when turning it gives 4000 and 4000.
    const std::int64_t mx =
        clampMargin(static_cast<std::int64_t>((v.west - v.east) * (turning ? 0.5 : 0.25)));
    const std::int64_t my = clampMargin(
        static_cast<std::int64_t>(turning ? (v.north - v.south) / 1.5 : (v.north - v.south) / 4.0));
    return {v.west - std::abs(mx), v.south - my, v.east + std::abs(mx), v.north + my};
}

namespace {

// The stores that the ".dat" files of the maps folder name, whether they exist or not.
std::vector<std::filesystem::path> listedStores(const std::string& mapsDir) {
    std::vector<std::filesystem::path> stores;
    std::error_code ec;
    // An unreadable folder ends the loop at once, leaving the list empty.
    for (const auto& entry : std::filesystem::directory_iterator(mapsDir, ec)) {
        if (entry.path().extension() != ".dat") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const auto store = core::IniFile(bytes).value("OSMMap", "Store");
        if (!store || store->empty() || store->find('/') != std::string::npos ||
            store->find('\\') != std::string::npos)
            continue; // a map of the original engine, or a path that leaves the folder
        stores.push_back(entry.path().parent_path() / *store);
    }
    // Sorted, so the stores are read in the same order every time.
    std::sort(stores.begin(), stores.end());
    return stores;
}

} // namespace

std::vector<std::string> installedStores(const std::string& mapsDir) {
    std::vector<std::string> stores;
    for (const auto& path : listedStores(mapsDir))
        if (std::filesystem::exists(path)) stores.push_back(path.string());
    return stores;
}

std::vector<std::string> missingStores(const std::string& mapsDir) {
    std::vector<std::string> names;
    for (const auto& path : listedStores(mapsDir))
        if (!std::filesystem::exists(path)) names.push_back(path.filename().string());
    return names;
}

CacheBuild buildOsmCache(const std::vector<std::string>& stores, const std::string& cacheFile,
                         const BoxE5& box, int maxLevel, const std::atomic<bool>* cancel) {
    CacheBuild result;
    // The cache is built under another name, with journal and sync off, and renamed over the old
    // one only after its commit. A leftover from an earlier build is removed first.
    const std::string newFile = cacheFile + ".new";
    std::error_code ec;
    std::filesystem::remove(newFile, ec);
    {
        SqliteDb db;
        if (!db.open(newFile, SqliteDb::Mode::ReadWrite) ||
            !db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;") ||
            !db.exec(cacheSchema())) {
            result.error = db.errorText();
            return result;
        }
        // All inserts go into one transaction.
        SqliteTransaction tx(db);
        std::vector<SqliteStatement> level;
        for (int n = 1; n <= 15; ++n)
            level.push_back(
                db.prepare("INSERT INTO Level_" + std::to_string(n) + " VALUES(?,?,?,?,?)"));
        SqliteStatement way = db.prepare("INSERT INTO Ways VALUES(?,?,?,?,?,?)");
        SqliteStatement node = db.prepare("INSERT INTO Nodes VALUES(?,?,?,?,?,?)");
        SqliteStatement poi = db.prepare("INSERT INTO POIData VALUES(?,?,?,?,?)");
        SqliteStatement shape = db.prepare("INSERT INTO WayShapes VALUES(?,?,?,?,?,?,?,?)");
        // Stores may overlap. A way, place or POI found in several stores is written from the
        // first store that yields it, in list order.
        std::unordered_set<std::int64_t> seenWays, seenPlaces, seenPois;
        bool failed = false;
        for (const std::string& path : stores) {
            if (cancel && cancel->load()) {
                result.cancelled = true;
                break;
            }
            // A damaged map does not keep the others from showing; the error names it.
            OsmStoreReader store;
            // Only the first error is kept, and the other stores are still read. The result can
            // therefore be ok and carry an error.
            const auto damaged = [&] {
                if (result.error.empty())
                    result.error =
                        std::filesystem::path(path).filename().string() + ": " + store.errorText();
            };
            if (!store.open(path)) {
                damaged();
                continue;
            }
            const bool waysRead = store.ways(box, maxLevel, [&](StoredWay&& w) {
                // Once cancelled, the rest of the store's ways are skipped here and the loop below
                // stops.
                if (!seenWays.insert(w.wayId).second || (cancel && cancel->load())) return;
                // Levels outside 1 to 15 go to the nearest table: 0 goes to Level_1 and 20 to
                // Level_15.
                const int n = std::clamp(w.level, 1, 15);
                SqliteStatement& st = level[n - 1];
                for (std::size_t i = 0; i < w.points.size(); ++i) {
                    // POINTNR is the point's position in the way, so the points can be read back
                    // in order.
                    st.bind(1, w.typId).bind(2, w.wayId).bind(3, static_cast<std::int64_t>(i));
                    st.bind(4, w.points[i].lonE5).bind(5, w.points[i].latE5);
                    failed |= !st.run();
                    st.reset();
                }
                const BoxE5 b = w.box();
                shape.bind(1, w.wayId).bind(2, n).bind(3, w.typId);
                shape.bind(4, b.west).bind(5, b.south).bind(6, b.east).bind(7, b.north);
                shape.bindBlob(8, encodePoints(w.points));
                failed |= !shape.run();
                shape.reset();
                // Areas get no Ways row; only other ways carry name, street type and postcode
                // there.
                if (!w.area) {
                    way.bind(1, w.wayId).bind(2, w.name).bind(3, w.streetTyp).bind(4, w.plz);
                    way.bind(5, w.middle.lonE5).bind(6, w.middle.latE5);
                    failed |= !way.run();
                    way.reset();
                }
                // Every accepted way counts, areas included.
                ++result.ways;
            });
            const bool placesRead = store.places(box, [&](StoredPlace&& p) {
                if (!seenPlaces.insert(p.id).second) return;
                node.bind(1, p.typId).bind(2, p.level).bind(3, p.name).bind(4, p.population);
                node.bind(5, p.at.lonE5).bind(6, p.at.latE5);
                failed |= !node.run();
                node.reset();
            });
            const bool poisRead = store.pois(box, [&](StoredPoi&& p) {
                if (!seenPois.insert(p.id).second) return;
                poi.bind(1, p.poiId).bind(2, p.name).bind(3, p.info);
                poi.bind(4, p.at.lonE5).bind(5, p.at.latE5);
                failed |= !poi.run();
                poi.reset();
            });
            if (!waysRead || !placesRead || !poisRead) damaged();
        }
        if (result.cancelled || (cancel && cancel->load())) {
            result.cancelled = true;
            level.clear();
            // Nothing is committed, and the ".new" file stays until the next build removes it at
            // its start.
            return result; // the transaction rolls back; the file is removed below next time
        }
        // A single failed insert leaves the build without a commit.
        if (failed || !db.exec(cacheIndexes())) {
            result.error = db.errorText();
            return result;
        }
        // Every prepared statement is released before the commit.
        level.clear();
        way = {};
        node = {};
        poi = {};
        shape = {};
        if (!tx.commit()) {
            result.error = db.errorText();
            return result;
        }
    }
    // The database is closed at the end of the block above before the file is moved. If the rename
    // fails, the old cache stays in place.
    std::filesystem::rename(newFile, cacheFile, ec);
    if (ec) {
        result.error = ec.message();
        return result;
    }
    result.ok = true;
    return result;
}

// Replaces the Ways rows of an existing cache inside one transaction, from all levels of the
// stores.
CacheBuild loadStreets(const std::vector<std::string>& stores, const std::string& cacheFile,
                       const BoxE5& box) {
    CacheBuild result;
    SqliteDb db;
    if (!db.open(cacheFile, SqliteDb::Mode::ReadWrite)) {
        result.error = db.errorText();
        return result;
    }
    SqliteTransaction tx(db);
    if (!db.exec("DELETE FROM Ways")) {
        result.error = db.errorText();
        return result;
    }
    SqliteStatement way = db.prepare("INSERT INTO Ways VALUES(?,?,?,?,?,?)");
    std::unordered_set<std::int64_t> seen;
    // If the insert could not be prepared, the build is failed from the start.
    bool failed = !way.valid();
    for (const std::string& path : stores) {
        OsmStoreReader store;
        // A store that does not open is skipped without an error.
        if (!store.open(path)) continue;
        store.ways(box, 15, [&](StoredWay&& w) {
            // Only non-area ways whose type ID starts with '3' or '4', each once.
            if (w.area || !(w.typId[0] == '3' || w.typId[0] == '4') || !seen.insert(w.wayId).second)
                return;
            way.bind(1, w.wayId).bind(2, w.name).bind(3, w.streetTyp).bind(4, w.plz);
            way.bind(5, w.middle.lonE5).bind(6, w.middle.latE5);
            failed |= !way.run();
            way.reset();
            ++result.ways;
        });
    }
    way = {};
    if (failed || !tx.commit()) {
        result.error = db.errorText();
        return result;
    }
    result.ok = true;
    return result;
}

std::optional<PointE5> installedMapsCentre(const std::string& mapsDir) {
    // The first installed store, in path order, that opens and names a main place gives the
    // answer.
    for (const std::string& store : installedStores(mapsDir)) {
        OsmStoreReader reader;
        if (!reader.open(store)) continue;
        if (auto at = reader.mainPlace()) return at;
    }
    return std::nullopt;
}

} // namespace ortavis::map
