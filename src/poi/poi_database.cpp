/*
 * Reads and maintains the SQLite POI file. It lists the category tables, inspects a table's
 * columns and R*Tree, drops and creates tables, and runs the box query that feeds the search.
 * query() builds its SELECT from the flags that layout() sets (danger, hasPoiId, rtree), so a
 * table's layout is read before it is queried. Every statement goes through the one SqliteDb
 * member, so errorText() and failed() describe whichever call failed last. Table names are always
 * passed through quoteIdentifier, and box bounds are bound as parameters.
 */
#include "poi/poi_database.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/ini_file.h"
#include "base/text.h"

namespace ortavis::poi {

using platform::SqliteDb;
using platform::SqliteStatement;

namespace {

// Folds both names the way the INI code does, so "danger" matches "DANGER"; layout() uses it for
// table and column names alike.
bool sameName(std::string_view a, std::string_view b) {
    return core::foldIniName(a) == core::foldIniName(b);
}

std::string rtreeName(const std::string& table) {
    return table + "_rtree";
}

// A position the search can use: numbers on the globe, not the 0/0 of an empty record.
bool validPosition(double lat, double lon) {
    // Only the exact origin is rejected as empty; a point at 0/10 passes.
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 &&
           std::fabs(lon) <= 180 && !(lat == 0 && lon == 0);
}

} // namespace

// Doubles every inner quote, so the result stays one identifier; for example, a"b becomes "a""b".
std::string quoteIdentifier(std::string_view name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

bool PoiDatabase::open(const std::string& path, bool writable) {
    // The warner runs on the main thread once a second: a locked file is reported, not awaited.
    return m_db.open(path, writable ? SqliteDb::Mode::ReadWrite : SqliteDb::Mode::ReadOnly,
                     writable ? 2000 : 0);
}

std::vector<std::string> PoiDatabase::categoryTables() {
    std::set<std::string> ordinary;
    SqliteStatement list = m_db.prepare("SELECT name FROM pragma_table_list "
                                        "WHERE schema = 'main' AND type = 'table'");
    while (list.step()) ordinary.insert(list.columnText(0));
    std::vector<std::string> tables;
    // If the first listing failed, the set may be partial, so an empty list is returned instead.
    if (list.failed()) return tables;
    SqliteStatement order =
        m_db.prepare("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid");
    while (order.step()) {
        std::string name = order.columnText(0);
        if (name.empty() || !ordinary.count(name)) continue;
        // A name shorter than seven characters yields itself whole and so cannot equal the prefix;
        // the comparison ignores case.
        if (core::toLower(name.substr(0, 7)) == "sqlite_") continue;
        tables.push_back(std::move(name));
    }
    return tables;
}

TableLayout PoiDatabase::layout(const std::string& table) {
    TableLayout t;
    t.name = table;
    t.danger = sameName(table, "DANGER");
    std::vector<std::string> columns;
    SqliteStatement info = m_db.prepare("SELECT name FROM pragma_table_info(?1)");
    info.bind(1, table);
    while (info.step()) columns.push_back(info.columnText(0));
    auto has = [&](std::string_view c) {
        return std::any_of(columns.begin(), columns.end(),
                           [&](const std::string& n) { return sameName(n, c); });
    };
    std::vector<std::string> missing;
    for (const char* c : {"ID", "Longitude", "Latitude", t.danger ? "Speed" : "Text"})
        if (!has(c)) missing.push_back(c);
    t.usable = missing.empty();
    for (const std::string& c : missing)
        t.problem += (t.problem.empty() ? "missing column " : ", ") + c;
    // POIID counts only in a non-DANGER table with at least seven columns; a five-column table
    // that has POIID still gets false.
    t.hasPoiId = !t.danger && columns.size() >= 7 && has("POIID");
    // The R*Tree is looked up by name among virtual tables, ignoring case. rtree is false when
    // none exists and also when the statement fails.
    SqliteStatement index = m_db.prepare("SELECT count(*) FROM pragma_table_list "
                                         "WHERE schema = 'main' AND type = 'virtual' "
                                         "AND name = ?1 COLLATE NOCASE");
    index.bind(1, rtreeName(table));
    t.rtree = index.step() && index.columnInt(0) > 0;
    return t;
}

// Both drops share one transaction and return false before commit if either fails. SQLite removes
// a table's triggers when the table is dropped.
bool PoiDatabase::drop(const std::string& table) {
    platform::SqliteTransaction tx(m_db);
    if (!m_db.exec("DROP TABLE IF EXISTS " + quoteIdentifier(rtreeName(table)))) return false;
    if (!m_db.exec("DROP TABLE IF EXISTS " + quoteIdentifier(table))) return false;
    return tx.commit();
}

// The SELECT returns four columns: longitude, latitude, Speed or Text, and POIID or the constant
// 0. ?1 to ?4 are lonMin, lonMax, latMin, latMax. With the index, the R*Tree join narrows the rows
// and the same exclusive range on t still applies, so both paths yield the same rows.
bool PoiDatabase::query(const TableLayout& table, const LonLatBox& box, bool useIndex,
                        const std::function<void(const PoiRecord&)>& onRecord) {
    const std::string t = quoteIdentifier(table.name);
    const std::string third = table.danger ? "t.Speed" : "t.Text";
    const std::string fourth = table.hasPoiId ? "t.POIID" : "0";
    std::string sql =
        "SELECT t.Longitude, t.Latitude, " + third + ", " + fourth + " FROM " + t + " AS t";
    if (useIndex && table.rtree)
        sql += " JOIN " + quoteIdentifier(rtreeName(table.name)) +
               " AS r ON r.id = t.ID WHERE r.maxLon > ?1 AND r.minLon < ?2 AND r.maxLat > ?3 "
               "AND r.minLat < ?4 AND";
    else
        sql += " WHERE";
    sql += " t.Longitude > ?1 AND t.Longitude < ?2 AND t.Latitude > ?3 AND t.Latitude < ?4";
    SqliteStatement stmt = m_db.prepare(sql);
    stmt.bind(1, box.lonMin).bind(2, box.lonMax).bind(3, box.latMin).bind(4, box.latMax);
    while (stmt.step()) {
        // Text or NULL coordinates are skipped before conversion, so they are never read as 0.
        if (!stmt.columnIsNumber(0) || !stmt.columnIsNumber(1)) continue;
        PoiRecord r;
        r.lonDeg = stmt.columnDouble(0);
        r.latDeg = stmt.columnDouble(1);
        if (!validPosition(r.latDeg, r.lonDeg)) continue;
        if (table.danger) {
            if (stmt.columnIsNumber(2)) {
                const double s = stmt.columnDouble(2);
                // Speeds are truncated toward zero, e.g. 50.7 gives 50. Values outside the int16
                // range, e.g. 40000, become 900, as does a Speed that is no number (the default is
                // kept).
                r.speed = s >= -32768 && s <= 32767 ? static_cast<int>(s) : 900;
            }
        } else {
            r.text = core::utf8ToCp1252(stmt.columnText(2));
        }
        const std::int64_t id = stmt.columnIsNumber(3) ? stmt.columnInt(3) : 0;
        // IDs outside 1..INT32_MAX, e.g. 3000000000, become 0, which readPoiDetails treats as "no
        // details".
        r.poiId = id > 0 && id <= INT32_MAX ? static_cast<std::int32_t>(id) : 0;
        onRecord(r);
    }
    // Records already handed to onRecord stay delivered even if the statement fails partway.
    return !stmt.failed();
}

std::string PoiDatabase::errorText() const {
    // There is no space before the parenthesis: message "x" with code 5 gives "x(5)".
    return m_db.errorMessage() + "(" + std::to_string(m_db.errorCode()) + ")";
}

// Builds one script for a single exec: the table, then with withIndex the R*Tree and three
// triggers. Each point is indexed as a box with min equal to max. The update trigger deletes the
// old entry and reinserts only a valid new position, so a row moved to 0/0 leaves the index.
// valid() matches validPosition except that its bounds are inclusive.
bool createCategoryTable(SqliteDb& db, const std::string& table, bool danger, bool withIndex) {
    const std::string t = quoteIdentifier(table);
    std::string sql = "CREATE TABLE " + t +
                      " (ID INTEGER PRIMARY KEY AUTOINCREMENT, Longitude REAL, Latitude REAL, " +
                      (danger ? "Speed INTEGER)" : "Text TEXT, PLZ TEXT, Ort TEXT)") + ";";
    if (withIndex) {
        const std::string r = quoteIdentifier(rtreeName(table));
        auto valid = [](const char* row) {
            const std::string x = row;
            return "typeof(" + x + ".Longitude) IN ('integer','real') AND typeof(" + x +
                   ".Latitude) IN ('integer','real') AND " + x +
                   ".Longitude BETWEEN -180 AND 180 AND " + x +
                   ".Latitude BETWEEN -90 AND 90 AND NOT (" + x + ".Longitude = 0 AND " + x +
                   ".Latitude = 0)";
        };
        // Trigger names are the table name plus a suffix, quoted as one identifier.
        auto trigger = [&](const char* suffix) { return quoteIdentifier(table + suffix); };
        sql += "CREATE VIRTUAL TABLE " + r + " USING rtree(id, minLon, maxLon, minLat, maxLat);";
        sql += "CREATE TRIGGER " + trigger("_rtree_insert") + " AFTER INSERT ON " + t + " WHEN " +
               valid("NEW") + " BEGIN INSERT INTO " + r +
               " VALUES (NEW.ID, NEW.Longitude, NEW.Longitude, NEW.Latitude, NEW.Latitude); END;";
        sql += "CREATE TRIGGER " + trigger("_rtree_update") + " AFTER UPDATE ON " + t +
               " BEGIN DELETE FROM " + r + " WHERE id = OLD.ID; INSERT INTO " + r +
               " SELECT NEW.ID, NEW.Longitude, NEW.Longitude, NEW.Latitude, NEW.Latitude WHERE " +
               valid("NEW") + "; END;";
        sql += "CREATE TRIGGER " + trigger("_rtree_delete") + " AFTER DELETE ON " + t +
               " BEGIN DELETE FROM " + r + " WHERE id = OLD.ID; END;";
    }
    return db.exec(sql);
}

} // namespace ortavis::poi
