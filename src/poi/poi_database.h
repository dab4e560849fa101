#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlite_db.h"
#include "poi/geometry.h"

namespace ortavis::poi {

// What the search needs to know of one category table.
struct TableLayout {
    std::string name;
    bool danger = false;   // the DANGER table (name compared without regard to case)
    bool usable = false;   // has Longitude, Latitude and Text (DANGER: Speed)
    bool hasPoiId = false; // a seventh column POIID
    bool rtree = false;    // an R*Tree "<name>_rtree" indexes it
    std::string problem;   // why it is not usable
};

// One record of a category table as the search reads it. Records whose coordinates are not
// numbers, lie outside the globe or are 0/0 never come out of a query.
struct PoiRecord {
    double lonDeg = 0;
    double latDeg = 0;
    std::string text; // Windows-1252; other tables only
    int speed = 900;  // DANGER only; a value that is no number counts as an unknown danger
    std::int32_t poiId = 0;
};

// The POI database POI/POI_DB.res: one table per category, each with an optional R*Tree
// "<table>_rtree"(id, minLon, maxLon, minLat, maxLat) that triggers keep in step. Table names
// come from the file itself, so they are quoted as identifiers; bounds are bound parameters.
class PoiDatabase {
public:
    bool open(const std::string& path, bool writable);
    void close() { m_db.close(); }
    bool isOpen() const { return m_db.isOpen(); }

    // The category tables in the order they were created: ordinary tables, without SQLite's own
    // tables and without the R*Tree's virtual and shadow tables.
    std::vector<std::string> categoryTables();
    TableLayout layout(const std::string& table);
    // Drops a category table with its index and the index's triggers.
    bool drop(const std::string& table);

    // Records inside the box (bounds exclusive). With useIndex and an R*Tree, the index finds
    // them; otherwise the plain range query. False on a database error.
    bool query(const TableLayout& table, const LonLatBox& box, bool useIndex,
               const std::function<void(const PoiRecord&)>& onRecord);

    // The last failure as the notice words it: the text and, in parentheses, SQLite's code.
    std::string errorText() const;
    bool failed() const { return !m_db.errorMessage().empty(); }
    platform::SqliteDb& db() { return m_db; }

private:
    platform::SqliteDb m_db;
};

// A name written as an SQL identifier: in double quotes, inner quotes doubled.
std::string quoteIdentifier(std::string_view name);

// Creates a category table in the file's layout, with its R*Tree and triggers unless
// withIndex is false. The triggers skip records without a valid position.
bool createCategoryTable(platform::SqliteDb& db, const std::string& table, bool danger,
                         bool withIndex = true);

} // namespace ortavis::poi
