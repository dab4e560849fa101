/*
 * Opens the traffic-message SQLite file read-only and answers single-row look-ups through
 * statements prepared once in open. Each public look-up passes its statement to lookUp, which
 * resets, binds, steps once and resets again, so the next call can reuse the same statement.
 * readLocation and the text and number helpers turn a row into records with Windows-1252 text, and
 * 0 for null or out-of-range numbers. close releases every statement before closing the
 * connection, and open calls close first. tmcDatabase returns one holder that every caller in the
 * process shares.
 */
#include "tmc/tmc_database.h"

#include <utility>

#include "base/text.h"

namespace ortavis::tmc {

// The unique index makes a LOCATIONCODE look-up match at most one row. The index on
// (AREA_REFERENCE, LOCATIONCODE) serves the area queries, which filter by area and sort by code.
const char* const kLocationSchema = R"sql(
CREATE TABLE POINTS (
  LOCATIONCODE INTEGER, TYPE TEXT, SUBTYPE TEXT, FIRST_NAME TEXT, SECOND_NAME TEXT,
  ROADNUMBER TEXT, ROADNAME TEXT, AREA_REFERENCE INTEGER, LINEAR_REFERENCE INTEGER,
  NEGATIVE_OFFSET INTEGER, POSITIVE_OFFSET INTEGER, URBAN INTEGER, X_KOORD INTEGER,
  Y_KOORD INTEGER, DIVERSION_POSITIVE TEXT, DIVERSION_NEGATIVE TEXT);
CREATE UNIQUE INDEX POINTS_LOCATIONCODE ON POINTS (LOCATIONCODE);
CREATE INDEX POINTS_AREA_REFERENCE ON POINTS (AREA_REFERENCE, LOCATIONCODE);
CREATE TABLE SUBTYPES (CLASS TEXT, TCD INTEGER, STCD INTEGER, SDESC TEXT, SNATDESC TEXT);
CREATE UNIQUE INDEX SUBTYPES_CLASS ON SUBTYPES (CLASS, TCD, STCD);
)sql";

namespace {

// The column order fixes the indexes that readLocation reads, so changing one means changing the
// other.
constexpr const char* kPointColumns =
    "LOCATIONCODE, TYPE, SUBTYPE, FIRST_NAME, SECOND_NAME, ROADNUMBER, ROADNAME, "
    "AREA_REFERENCE, LINEAR_REFERENCE, NEGATIVE_OFFSET, POSITIVE_OFFSET, URBAN, X_KOORD, "
    "Y_KOORD, DIVERSION_POSITIVE, DIVERSION_NEGATIVE";

// SQLite returns text columns as UTF-8; they are converted to Windows-1252, the encoding the
// records hand out.
std::string text(const platform::SqliteStatement& s, int column) {
    return core::utf8ToCp1252(s.columnText(column));
}

// Null and any value outside the 32-bit range both read as 0, matching the record rule that an
// empty field is 0. For example, 5000000000 gives 0.
int number(const platform::SqliteStatement& s, int column) {
    if (s.columnIsNull(column)) return 0;
    const std::int64_t v = s.columnInt(column);
    return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int>(v);
}

// Expects a row in kPointColumns order. Type, subtype and the diversion columns are trimmed, names
// are kept as stored, and URBAN counts as true only when it is exactly 1.
LocationRecord readLocation(const platform::SqliteStatement& s) {
    LocationRecord r;
    r.code = number(s, 0);
    r.type = core::trim(text(s, 1));
    r.subtype = core::trim(text(s, 2));
    r.firstName = text(s, 3);
    r.secondName = text(s, 4);
    r.roadNumber = text(s, 5);
    r.roadName = text(s, 6);
    r.areaReference = number(s, 7);
    r.linearReference = number(s, 8);
    r.negativeOffset = number(s, 9);
    r.positiveOffset = number(s, 10);
    r.urban = number(s, 11) == 1;
    r.lonE5 = number(s, 12);
    r.latE5 = number(s, 13);
    r.diversionPositive = core::trim(text(s, 14));
    r.diversionNegative = core::trim(text(s, 15));
    return r;
}

// Runs a prepared look-up with its one bound value; the statement is left reset.
template <typename Bind, typename Read>
auto lookUp(platform::SqliteStatement& s, Bind bind, Read read) -> std::optional<decltype(read())> {
    // A statement that open did not prepare gives no result instead of being stepped.
    if (!s.valid()) return std::nullopt;
    // Resetting before binding clears whatever an earlier step left behind, so the query starts
    // again from its first row.
    s.reset();
    bind();
    std::optional<decltype(read())> out;
    // Only the first row is read; a second matching row would be ignored.
    if (s.step()) out = read();
    s.reset();
    return out;
}

} // namespace

bool TmcDatabase::open(const std::string& path) {
    // Any earlier connection and its statements are dropped first, so a failed open leaves the
    // object closed.
    close();
    m_error.clear();
    if (!m_db.open(path, platform::SqliteDb::Mode::ReadOnly)) return false;
    // Shared prefix of the three POINTS queries; each one adds its own WHERE clause.
    const std::string select = std::string("SELECT ") + kPointColumns + " FROM POINTS ";
    const std::pair<platform::SqliteStatement*, std::string> statements[] = {
        {&m_event, "SELECT Code, \"Text (German)\", C, D, N, T, U FROM EVENTLIST WHERE Code = ?1"},
        {&m_information, "SELECT Bezeichnung FROM INFORMATION WHERE Event = ?1"},
        {&m_location, select + "WHERE LOCATIONCODE = ?1"},
        // A child with a position first, so the descent into an area ends at a place.
        {&m_inAreaLocated, select + "WHERE AREA_REFERENCE = ?1 AND X_KOORD IS NOT NULL AND "
                                    "Y_KOORD IS NOT NULL ORDER BY LOCATIONCODE LIMIT 1"},
        {&m_inArea, select + "WHERE AREA_REFERENCE = ?1 ORDER BY LOCATIONCODE LIMIT 1"},
        {&m_subtype, "SELECT SNATDESC FROM SUBTYPES WHERE CLASS = ?1 AND TCD = ?2 AND STCD = ?3"},
    };
    // Preparing fails when a table or column is missing, which is how a SQLite file of another
    // kind is told apart.
    for (const auto& [statement, sql] : statements) {
        *statement = m_db.prepare(sql);
        if (statement->valid()) continue;
        // The file is a database, but not one of traffic messages: keep the reason.
        const std::string error = m_db.errorText();
        // The error text is read before close and kept in m_error, which errorText returns ahead
        // of the connection's own text.
        close();
        m_error = error;
        return false;
    }
    return true;
}

// The statements are released before the connection they were prepared on is closed.
void TmcDatabase::close() {
    m_event = {};
    m_information = {};
    m_location = {};
    m_inArea = {};
    m_inAreaLocated = {};
    m_subtype = {};
    m_db.close();
}

// Columns C, D, N, T and U are trimmed so that padding cannot spoil later comparisons such as D ==
// "2".
std::optional<EventRecord> TmcDatabase::event(int code) {
    auto& s = m_event;
    return lookUp(
        s, [&] { s.bind(1, code); },
        [&] {
            EventRecord r;
            r.code = number(s, 0);
            r.text = text(s, 1);
            r.C = core::trim(text(s, 2));
            r.D = core::trim(text(s, 3));
            r.N = core::trim(text(s, 4));
            r.T = core::trim(text(s, 5));
            r.U = core::trim(text(s, 6));
            return r;
        });
}

std::optional<std::string> TmcDatabase::information(int code) {
    auto& s = m_information;
    return lookUp(
        s, [&] { s.bind(1, code); }, [&] { return text(s, 0); });
}

std::optional<LocationRecord> TmcDatabase::location(int code) {
    auto& s = m_location;
    return lookUp(
        s, [&] { s.bind(1, code); }, [&] { return readLocation(s); });
}

// Tries the query limited to children with both coordinates first. Only when no child of the area
// has a position is the lowest-coded child of any kind returned.
std::optional<LocationRecord> TmcDatabase::locationInArea(int areaCode) {
    for (auto* s : {&m_inAreaLocated, &m_inArea}) {
        auto found = lookUp(
            *s, [&] { s->bind(1, areaCode); }, [&] { return readLocation(*s); });
        if (found) return found;
    }
    return std::nullopt;
}

// The type is a class letter followed by a number: "P1" binds CLASS "P" and TCD 1, and subtype
// "11" binds STCD 11. A type shorter than two characters, or a part that is not a number, gives
// empty text without running the query.
std::string TmcDatabase::subtypeName(const std::string& type, const std::string& subtype) {
    if (type.size() < 2) return {};
    const auto tcd = core::parseDecimal(type.substr(1));
    const auto stcd = core::parseDecimal(subtype);
    if (!tcd || !stcd) return {};
    auto& s = m_subtype;
    const auto name = lookUp(
        s,
        [&] {
            s.bind(1, type.substr(0, 1));
            s.bind(2, static_cast<std::int64_t>(*tcd));
            s.bind(3, static_cast<std::int64_t>(*stcd));
        },
        [&] { return core::trim(text(s, 0)); });
    return name.value_or("");
}

// Function-local static, created at the first call; its state starts as NotOpened until TMC_Daten
// opens it.
TmcDatabaseHolder& tmcDatabase() {
    static TmcDatabaseHolder holder;
    return holder;
}

} // namespace ortavis::tmc
