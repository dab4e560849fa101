#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/sqlite_db.h"

// Loads a location table in the exchange format of TMC location tables (ISO 14819-3): a folder
// of ";"-separated ".DAT" files with a header line (NAMES, ADMINISTRATIVEAREA, OTHERAREAS,
// ROADS, SEGMENTS, SOFFSETS, POINTS, POFFSETS, SUBTYPES, ...). Columns are found by their
// header names, files may be Windows-1252 or UTF-8. The table is flattened into the POINTS and
// SUBTYPES tables of the TMC database, replacing those the database held.
namespace ortavis::tmc {

// One ".DAT" file: the rows as header name (upper case) to value.
struct DatFile {
    bool found = false;
    std::vector<std::map<std::string, std::string>> rows;
};
// Reads DIR/NAME, the name compared without regard to case. The values come back as UTF-8.
DatFile readDatFile(const std::string& dir, const std::string& name);

struct LocationImport {
    bool ok = false;
    std::string error; // why nothing was imported
    int areas = 0;
    int roads = 0;
    int segments = 0;
    int points = 0;
    int subtypes = 0;
    int skipped = 0; // rows without a usable location code, or a code given twice
};

// Imports the table in dir into the open database, in one transaction: on any failure the
// database keeps what it had.
LocationImport importLocationTable(const std::string& dir, platform::SqliteDb& db);

} // namespace ortavis::tmc
