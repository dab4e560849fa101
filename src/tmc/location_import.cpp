/*
 * Reads the ";"-separated .DAT files of a TMC location table and flattens areas, roads, segments
 * and points into one row per location code in POINTS, plus the SUBTYPES table. readDatFile turns
 * each file into rows keyed by upper-case header name. Flattener holds the NAMES.DAT lookup and
 * fills the columns that all location rows share. importLocationTable first gathers every location
 * in memory in the order areas, roads, segments, points, so roads and segments are known before
 * points inherit their road number and name. Only then does it drop and recreate the tables and
 * insert everything in one transaction, where the first row for a location code wins.
 */
#include "tmc/location_import.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "base/text.h"
#include "tmc/tmc_database.h"

namespace ortavis::tmc {

namespace {

namespace fs = std::filesystem;
using Row = std::map<std::string, std::string>;

// Checks that each lead byte has a UTF-8 pattern and that the right number of 10xxxxxx bytes
// follow it. The result decides whether a file needs Windows-1252 conversion.
bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // more is the count of continuation bytes: 0xxxxxxx gives 0, 110xxxxx gives 1, 1110xxxx
        // gives 2 and 11110xxx gives 3. Anything else, such as a stray continuation byte, gives
        // -1. Example: 0xC3 >> 5 is 6, so one byte must follow.
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the text also fails the check.
        if (more < 0 || i + more >= s.size()) return false;
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += more + 1;
    }
    return true;
}

// Splits a line at ";" outside double quotes and trims each field. A quote opens a quoted field
// only when nothing but blanks precedes it in that field. Inside quotes a doubled quote yields one
// quote and ";" is kept. Example: 12; "a;""b""" ;x gives 12, a;"b" and x.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && core::trim(field).empty()) {
            field.clear();
            quoted = true;
        } else if (c == ';') {
            fields.push_back(core::trim(field));
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no ";" after it, so it is pushed here; an empty line still yields one
    // empty field.
    fields.push_back(core::trim(field));
    return fields;
}

// Upper-cases ASCII letters only, for header names and file name comparison; every other byte
// stays as it is.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Returns the first directory entry whose name matches when ASCII case is ignored. The error_code
// form makes a missing or unreadable directory yield no entries instead of throwing.
std::optional<fs::path> findFile(const std::string& dir, const std::string& name) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (upper(entry.path().filename().string()) == upper(name)) return entry.path();
    }
    return std::nullopt;
}

// A missing column reads as an empty string, which whole and coordinate turn into none.
std::string get(const Row& row, const char* column) {
    const auto it = row.find(column);
    return it == row.end() ? std::string() : it->second;
}

// A location code or another whole number; none for an empty or broken field.
std::optional<long long> whole(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const auto v = core::parseDecimal(text);
    // Rejects fractions and values beyond ±2e9, so only whole numbers become codes and the cast
    // below stays in range.
    if (!v || *v != std::floor(*v) || std::fabs(*v) > 2e9) return std::nullopt;
    return static_cast<long long>(*v);
}

// Coordinates are written in 1e-5 degrees with a sign ("+00952093"); a value with a decimal
// point is taken as degrees.
std::optional<long long> coordinate(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const auto v = core::parseDecimal(text);
    if (!v) return std::nullopt;
    // Any "." or "," in the text marks degrees, so "9.52093" becomes 952093, the same as
    // "+00952093".
    const bool degrees = text.find_first_of(".,") != std::string::npos;
    const double e5 = degrees ? *v * 100000.0 : *v;
    // 18,000,000 in 1e-5 degrees is 180 degrees; larger or non-finite values give none.
    if (!std::isfinite(e5) || std::fabs(e5) > 18000000.0) return std::nullopt;
    return std::llround(e5);
}

// One flattened POINTS row; every optional number left empty is bound as NULL.
struct Location {
    long long code = 0;
    std::string type, subtype, first, second, roadNumber, roadName;
    std::optional<long long> area, linear, negative, positive, x, y;
    bool urban = false;
    std::string diversionPositive, diversionNegative;
};

// Reads NAMES.DAT once and handles the columns that area, road, segment and point rows have in
// common.
class Flattener {
public:
    explicit Flattener(const std::string& dir) : m_dir(dir) {
        for (const Row& r : readDatFile(dir, "NAMES.DAT").rows) {
            const auto nid = whole(get(r, "NID"));
            if (nid) m_names.emplace(*nid, get(r, "NAME")); // the first name of a NID wins
        }
    }

    // Resolves the name id in the given column through NAMES.DAT. An unusable id, or one that
    // NAMES.DAT lacks, gives an empty name.
    std::string name(const Row& r, const char* column) const {
        const auto nid = whole(get(r, column));
        if (!nid) return {};
        const auto it = m_names.find(*nid);
        return it == m_names.end() ? std::string() : it->second;
    }

    // Rows whose LCD is missing, not whole, 0 or above 65535 give none, and the callers count them
    // as skipped. TYPE is CLASS and TCD joined, so "P" and "1" give "P1".
    std::optional<Location> base(const Row& r) {
        const auto code = whole(get(r, "LCD"));
        if (!code || *code <= 0 || *code > 65535) return std::nullopt;
        Location l;
        l.code = *code;
        l.type = get(r, "CLASS") + get(r, "TCD");
        l.subtype = get(r, "STCD");
        l.area = whole(get(r, "POL_LCD"));
        return l;
    }

    // Maps LCD to its negative and positive offset. emplace keeps the first row of a code, and
    // rows without a usable LCD are dropped.
    std::map<long long, std::pair<std::optional<long long>, std::optional<long long>>>
    offsets(const char* file) const {
        std::map<long long, std::pair<std::optional<long long>, std::optional<long long>>> out;
        for (const Row& r : readDatFile(m_dir, file).rows) {
            const auto code = whole(get(r, "LCD"));
            if (code)
                out.emplace(*code,
                            std::pair(whole(get(r, "NEG_OFF_LCD")), whole(get(r, "POS_OFF_LCD"))));
        }
        return out;
    }

    std::string m_dir;
    std::map<long long, std::string> m_names;
};

// Treats 0 as no reference, so a 0 in a reference or offset column ends up as NULL.
std::optional<long long> nonZero(std::optional<long long> v) {
    return v && *v != 0 ? v : std::nullopt;
}

} // namespace

// The file is read whole. A leading UTF-8 byte order mark is dropped, and text that is not valid
// UTF-8 is converted from Windows-1252 before it is split. found is set once the file opens, so an
// empty file is found with no rows.
DatFile readDatFile(const std::string& dir, const std::string& name) {
    DatFile out;
    const auto path = findFile(dir, name);
    if (!path) return out;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return out;
    std::string data((std::istreambuf_iterator<char>(in)), {});
    out.found = true;
    if (data.rfind("\xEF\xBB\xBF", 0) == 0) data.erase(0, 3);
    if (!validUtf8(data)) data = core::cp1252ToUtf8(data);
    std::istringstream lines(data);
    std::string line;
    std::vector<std::string> header;
    // getline splits at LF, and a trailing CR is removed, so files with CR LF line ends read the
    // same.
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (core::trim(line).empty()) continue;
        auto fields = splitFields(line);
        // The first non-blank line is the header; its names are upper-cased so that lookups such
        // as "LCD" work whatever case the file uses.
        if (header.empty()) {
            for (auto& f : fields) f = upper(f);
            header = std::move(fields);
            continue;
        }
        Row row;
        // A row shorter than the header lacks the remaining columns, and a longer one loses its
        // extra fields. A header name given twice keeps its first value.
        for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i)
            row.emplace(header[i], fields[i]);
        out.rows.push_back(std::move(row));
    }
    return out;
}

// POINTS.DAT is the only required file; each other file adds nothing when it is absent.
LocationImport importLocationTable(const std::string& dir, platform::SqliteDb& db) {
    LocationImport result;
    const DatFile pointsFile = readDatFile(dir, "POINTS.DAT");
    if (!pointsFile.found) {
        result.error = "no POINTS.DAT in " + dir;
        return result;
    }
    Flattener flat(dir);
    std::vector<Location> locations;

    // Administrative and other areas are handled alike: the shared fields plus the name from NID.
    auto areaRows = readDatFile(dir, "ADMINISTRATIVEAREA.DAT").rows;
    for (auto& r : readDatFile(dir, "OTHERAREAS.DAT").rows) areaRows.push_back(std::move(r));
    for (const Row& r : areaRows) {
        auto l = flat.base(r);
        if (!l) {
            ++result.skipped;
            continue;
        }
        l->first = flat.name(r, "NID");
        locations.push_back(*l);
        ++result.areas;
    }

    // Roads and segments: their names and numbers also go to the points on them.
    std::map<long long, std::pair<std::string, std::string>> roadOf; // number, name
    const auto segmentOffsets = flat.offsets("SOFFSETS.DAT");
    // A segment's linear reference is SEG_LCD, or ROA_LCD when that is missing or 0; its offsets
    // come from SOFFSETS.DAT.
    auto linear = [&](const Row& r, bool segment) {
        auto l = flat.base(r);
        if (!l) {
            ++result.skipped;
            return;
        }
        l->roadNumber = get(r, "ROADNUMBER");
        l->roadName = flat.name(r, "RNID");
        l->first = flat.name(r, "N1ID");
        l->second = flat.name(r, "N2ID");
        if (segment) {
            l->linear = nonZero(whole(get(r, "SEG_LCD")));
            if (!l->linear) l->linear = nonZero(whole(get(r, "ROA_LCD")));
            const auto it = segmentOffsets.find(l->code);
            if (it != segmentOffsets.end()) std::tie(l->negative, l->positive) = it->second;
            ++result.segments;
        } else {
            ++result.roads;
        }
        // Roads and segments are both recorded so that a point can take its road data from either.
        // A later row with the same code replaces the earlier entry.
        roadOf[l->code] = {l->roadNumber, l->roadName};
        locations.push_back(*l);
    };
    // These loops must run before the points loop, which looks roads and segments up in roadOf.
    for (const Row& r : readDatFile(dir, "ROADS.DAT").rows) linear(r, false);
    for (const Row& r : readDatFile(dir, "SEGMENTS.DAT").rows) linear(r, true);

    const auto pointOffsets = flat.offsets("POFFSETS.DAT");
    for (const Row& r : pointsFile.rows) {
        auto l = flat.base(r);
        if (!l) {
            ++result.skipped;
            continue;
        }
        l->first = flat.name(r, "N1ID");
        l->second = flat.name(r, "N2ID");
        const auto seg = nonZero(whole(get(r, "SEG_LCD")));
        const auto road = nonZero(whole(get(r, "ROA_LCD")));
        l->linear = seg ? seg : road;
        // The road is checked first, so its number and name win, and the segment only fills what
        // the road left empty. Example: a road "A1" with no name and a segment "A1" named "Ring"
        // give the point "A1" and "Ring".
        for (const auto& code : {road, seg}) {
            if (!code) continue;
            const auto it = roadOf.find(*code);
            if (it == roadOf.end()) continue;
            if (l->roadNumber.empty()) l->roadNumber = it->second.first;
            if (l->roadName.empty()) l->roadName = it->second.second;
        }
        const std::string ownRoad = flat.name(r, "RNID");
        // The point's own RNID name, when it resolves, overrides the inherited road name.
        if (!ownRoad.empty()) l->roadName = ownRoad;
        // Only a URBAN value of exactly 1 marks the point urban; an empty or other value gives
        // false.
        l->urban = whole(get(r, "URBAN")).value_or(0) == 1;
        l->x = coordinate(get(r, "XCOORD"));
        l->y = coordinate(get(r, "YCOORD"));
        l->diversionPositive = get(r, "DIVERSIONPOS");
        l->diversionNegative = get(r, "DIVERSIONNEG");
        const auto it = pointOffsets.find(l->code);
        if (it != pointOffsets.end()) std::tie(l->negative, l->positive) = it->second;
        locations.push_back(*l);
        ++result.points;
    }

    // Dropping and recreating both tables happens inside the transaction, and every failure below
    // returns before tx.commit(), so no part of the import is committed on error.
    platform::SqliteTransaction tx(db);
    if (!tx.active() || !db.exec("DROP TABLE IF EXISTS POINTS; DROP TABLE IF EXISTS SUBTYPES;") ||
        !db.exec(kLocationSchema)) {
        result.error = db.errorText();
        return result;
    }
    // INSERT OR IGNORE keeps the first location with a code. Because locations holds areas, then
    // roads, segments and points, a point whose code an area already used is the one dropped.
    auto insert = db.prepare(
        "INSERT OR IGNORE INTO POINTS (LOCATIONCODE, TYPE, SUBTYPE, FIRST_NAME, SECOND_NAME, "
        "ROADNUMBER, ROADNAME, AREA_REFERENCE, LINEAR_REFERENCE, NEGATIVE_OFFSET, "
        "POSITIVE_OFFSET, URBAN, X_KOORD, Y_KOORD, DIVERSION_POSITIVE, DIVERSION_NEGATIVE) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    auto bindOptional = [&](int i, const std::optional<long long>& v) {
        if (v)
            insert.bind(i, static_cast<std::int64_t>(*v));
        else
            insert.bindNull(i);
    };
    for (const Location& l : locations) {
        // reset lets the single prepared statement run again for each location.
        insert.reset();
        insert.bind(1, static_cast<std::int64_t>(l.code));
        insert.bind(2, l.type).bind(3, l.subtype).bind(4, l.first).bind(5, l.second);
        insert.bind(6, l.roadNumber).bind(7, l.roadName);
        bindOptional(8, l.area);
        bindOptional(9, l.linear);
        // Zero offsets become NULL here, just as zero references do.
        bindOptional(10, nonZero(l.negative));
        bindOptional(11, nonZero(l.positive));
        insert.bind(12, l.urban ? 1 : 0);
        bindOptional(13, l.x);
        bindOptional(14, l.y);
        insert.bind(15, l.diversionPositive).bind(16, l.diversionNegative);
        if (!insert.run()) {
            result.error = db.errorText();
            return result;
        }
        // A run that changes no row means the code was already inserted, so the duplicate counts
        // as skipped.
        if (db.changes() == 0) ++result.skipped;
    }
    auto subtype = db.prepare("INSERT OR IGNORE INTO SUBTYPES (CLASS, TCD, STCD, SDESC, SNATDESC) "
                              "VALUES (?1, ?2, ?3, ?4, ?5)");
    for (const Row& r : readDatFile(dir, "SUBTYPES.DAT").rows) {
        const auto tcd = whole(get(r, "TCD"));
        const auto stcd = whole(get(r, "STCD"));
        // Subtype rows without a whole TCD and STCD, or without a CLASS, are passed over without
        // being counted.
        if (!tcd || !stcd || get(r, "CLASS").empty()) continue;
        subtype.reset();
        subtype.bind(1, get(r, "CLASS"))
            .bind(2, static_cast<std::int64_t>(*tcd))
            .bind(3, static_cast<std::int64_t>(*stcd))
            .bind(4, get(r, "SDESC"))
            .bind(5, get(r, "SNATDESC"));
        if (!subtype.run()) {
            result.error = db.errorText();
            return result;
        }
        // changes() is 0 for a subtype that is already present, so only new rows are counted.
        result.subtypes += db.changes();
    }
    // Both prepared statements are replaced by empty ones before the commit, so none is still held
    // on the database when it commits.
    insert = {};
    subtype = {};
    if (!tx.commit()) {
        result.error = db.errorText();
        return result;
    }
    // ok is set only after the commit succeeds.
    result.ok = true;
    return result;
}

} // namespace ortavis::tmc
