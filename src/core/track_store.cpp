/*
 * Records, reads, imports and exports GPS tracks in an SQLite database of four tables: Tracks
 * holds one row per day, Pieces optional piece texts, Points the fixes and Waypoints the
 * waypoints. Rows are keyed by a "YYYY-MM-DD" day and a piece number counting 1..n within the day,
 * where 0 means the whole day. create must succeed first; every other operation then opens the
 * database on demand through ensureOpen and reports failure as a Windows-1252 message in m_error.
 * Live recording runs through addPoint, which continues or starts a piece with startPiece, filters
 * with keepPoint and mirrors each stored row in m_current. Reading, GPX import and export,
 * maintenance and reset share the one connection and its prepared insertPoint statement.
 */
#include "core/track_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "base/clock.h"
#include "base/text.h"
#include "core/gpx.h"
#include "platform/sqlite_db.h"

namespace ortavis::core {

using platform::SqliteDb;
using platform::SqliteStatement;
using platform::SqliteTransaction;

namespace {

constexpr double kUnixEpochOle = 25569.0; // 1970-01-01 in days since 1899-12-30
constexpr double kSecondsPerDay = 86400.0;
constexpr int kSchemaVersion = 1;
// dbText cuts the Windows-1252 text to this many bytes before conversion, so the stored UTF-8 can
// be longer when it holds non-ASCII characters.
constexpr std::size_t kMaxTextBytes = 4000;
// The largest time gap that still continues a piece, turned from minutes into days (1440 minutes
// per day) because Zeit values count days.
constexpr double kPieceGapDays = kPieceGapMinutes / 1440.0;

// Texts are kept as UTF-8 in the database, so other SQLite tools read them correctly.
constexpr char kSchema[] = R"(
CREATE TABLE IF NOT EXISTS Tracks(
  Tag TEXT PRIMARY KEY,
  Titel TEXT NOT NULL DEFAULT '',
  Bemerkung TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS Pieces(
  Tag TEXT NOT NULL,
  TrackNr INTEGER NOT NULL,
  Titel TEXT NOT NULL DEFAULT '',
  Bemerkung TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(Tag, TrackNr));
CREATE TABLE IF NOT EXISTS Points(
  Tag TEXT NOT NULL,
  TrackNr INTEGER NOT NULL,
  Zeit REAL NOT NULL,
  X REAL NOT NULL,
  Y REAL NOT NULL,
  Hoehe INTEGER NOT NULL DEFAULT 0,
  kmh INTEGER NOT NULL DEFAULT 0,
  Kurs INTEGER NOT NULL DEFAULT 0,
  Sats INTEGER NOT NULL DEFAULT 0,
  Text TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS PointsByPiece ON Points(Tag, TrackNr);
CREATE TABLE IF NOT EXISTS Waypoints(
  Tag TEXT NOT NULL,
  TrackNr INTEGER NOT NULL DEFAULT 0,
  Zeit REAL NOT NULL,
  X REAL NOT NULL,
  Y REAL NOT NULL,
  Hoehe INTEGER NOT NULL DEFAULT 0,
  Name TEXT NOT NULL DEFAULT '',
  Bemerkung TEXT NOT NULL DEFAULT '',
  Link TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS WaypointsByDay ON Waypoints(Tag);
)";

// Fixed column order for pointRow, which reads these eight columns by index 0..7; exportTrack
// appends two more columns at 8 and 9.
constexpr char kPointColumns[] = "X, Y, Zeit, kmh, TrackNr, Hoehe, Kurs, Sats";

struct Civil {
    int year, month, day, hour, minute, second;
};

// Splits a day count into calendar fields after rounding to whole seconds, moving a negative
// remainder into the previous day. Example: 25569.5 is 1970-01-01 12:00:00.
Civil civil(double zeit) {
    const auto total = static_cast<std::int64_t>(std::llround(zeit * kSecondsPerDay));
    std::int64_t days = total / 86400;
    std::int64_t secs = total % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    const std::chrono::year_month_day date{
        std::chrono::sys_days{std::chrono::days{days - static_cast<std::int64_t>(kUnixEpochOle)}}};
    Civil c{};
    c.year = static_cast<int>(date.year());
    c.month = static_cast<int>(static_cast<unsigned>(date.month()));
    c.day = static_cast<int>(static_cast<unsigned>(date.day()));
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

double utcToLocal(double utcSeconds, double zoneHours) {
    return utcSeconds / kSecondsPerDay + kUnixEpochOle + zoneHours / 24.0;
}

double localToUtc(double zeit, double zoneHours) {
    return (zeit - kUnixEpochOle - zoneHours / 24.0) * kSecondsPerDay;
}

// The local zone's UTC offset at the clock's present moment, taken from localtime_r's tm_gmtoff
// and given in hours; for example 7200 s gives 2.0. If the conversion fails, 0 (UTC) is used.
double systemZoneHours() {
    std::time_t now = std::chrono::system_clock::to_time_t(clock().now());
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    return static_cast<double>(local.tm_gmtoff) / 3600.0;
}

// The present moment as a local day count; importFile uses it as the fallback time.
double nowLocal() {
    auto now = std::chrono::system_clock::to_time_t(clock().now());
    return utcToLocal(static_cast<double>(now), systemZoneHours());
}

// Metres between two positions (sphere of 6378.388 km, as the rest of the program measures).
double distanceM(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double dLat = (lat2 - lat1) * kRad;
    const double dLon = (lon2 - lon1) * kRad;
    const double a =
        std::sin(dLat / 2) * std::sin(dLat / 2) +
        std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * 6378388.0 * std::asin(std::min(1.0, std::sqrt(a)));
}

// The smallest angle between two courses in degrees. Example: 350 and 10 give 340 % 360 = 340,
// folded to 20.
int courseDifference(int a, int b) {
    int d = std::abs(a - b) % 360;
    return d > 180 ? 360 - d : d;
}

// Checks only the shape dddd-dd-dd, with a digit in each of the eight number places; the value is
// not checked against the calendar.
bool isDayId(const std::string& id) {
    if (id.size() != 10 || id[4] != '-' || id[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (id[i] < '0' || id[i] > '9') return false;
    return true;
}

// "3", "3A" -> 3; "" or "0" -> 0 (the whole day); anything else -> -1.
int pieceOf(const std::string& key) {
    const std::string k = trim(key);
    if (k.empty()) return 0;
    int piece = -1;
    // from_chars stops at the first non-digit, which is why "3A" reads as 3. It accepts no leading
    // '+', and the piece < 0 test refuses a negative number, so "+3" and "-3" both give -1.
    auto [end, ec] = std::from_chars(k.data(), k.data() + k.size(), piece);
    if (ec != std::errc() || end == k.data() || piece < 0) return -1;
    return piece;
}

// Domain text (Windows-1252) to the database's UTF-8, cut to a sane length.
std::string dbText(const std::string& cp1252) {
    return cp1252ToUtf8(cp1252.substr(0, kMaxTextBytes));
}

// Reverses dbText for texts read back from the database, with no length cut.
std::string domainText(const std::string& utf8) {
    return utf8ToCp1252(utf8);
}

// Reads one row selected with kPointColumns; the index of each column must match its place in that
// list.
StoredPoint pointRow(const SqliteStatement& s) {
    StoredPoint p;
    p.X = s.columnDouble(0);
    p.Y = s.columnDouble(1);
    p.Zeit = s.columnDouble(2);
    p.kmh = static_cast<int>(s.columnInt(3));
    p.TrackNr = static_cast<int>(s.columnInt(4));
    p.altitudeM = static_cast<int>(s.columnInt(5));
    p.courseDeg = static_cast<int>(s.columnInt(6));
    p.satellites = static_cast<int>(s.columnInt(7));
    return p;
}

} // namespace

double oleDate(int year, int month, int day, int hour, int minute, double second) {
    const std::chrono::sys_days date{std::chrono::year{year} / month / day};
    return static_cast<double>(date.time_since_epoch().count()) + kUnixEpochOle +
           (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
}

std::string trackDayId(double zeit) {
    Civil c = civil(zeit);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
    return buf;
}

std::string zeitText(double zeit) {
    Civil c = civil(zeit);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return buf;
}

std::optional<double> parseZeitText(std::string_view text) {
    int v[6] = {0, 0, 0, 0, 0, 0};
    const char seps[] = {'-', '-', ' ', ':', ':'};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 6; ++i) {
        auto [next, ec] = std::from_chars(p, end, v[i]);
        if (ec != std::errc() || next == p) return std::nullopt;
        p = next;
        if (i == 2 && p == end) break;
        if (i == 5) break;
        if (p == end) return std::nullopt;
        const bool ok = *p == seps[i] || (i == 2 && *p == 'T');
        if (!ok) return std::nullopt;
        ++p;
    }
    if (p != end) return std::nullopt;
    if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59)
        return std::nullopt;
    return oleDate(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// The open database and the statement that runs for every recorded point.
struct TrackStore::Db {
    // Closing the store means dropping this connection, which ends the statement below together
    // with it.
    SqliteDb sql;
    // Prepared once per connection and reused by addPoint and importFile, which reset it before
    // each new binding.
    SqliteStatement insertPoint;
};

// Defined here, where Db is a complete type, so the member that holds it can be created and
// destroyed.
TrackStore::TrackStore() = default;
TrackStore::~TrackStore() = default;

// Clears all earlier state first, so a second create starts over on the default database file;
// only kTrackStoreStartValue is accepted. The Log/Tracking folder under appDir is made if it is
// missing. The zone offset is fixed here once and used by every later import and export
// conversion. m_created must be true before ensureOpen will open anything.
bool TrackStore::create(int startValue, const std::string& appDir) {
    close();
    resetRecording();
    m_error.clear();
    m_status.clear();
    m_database.clear();
    m_created = false;
    if (startValue != kTrackStoreStartValue) {
        setError("Track store: unknown start value " + std::to_string(startValue));
        return false;
    }
    m_folder = appDir + "/Log/Tracking";
    std::error_code ec;
    // This overload reports failure through ec instead of throwing, and an existing folder is not
    // an error.
    std::filesystem::create_directories(m_folder, ec);
    if (ec) {
        setError("Track folder " + m_folder + " cannot be created: " + ec.message());
        return false;
    }
    m_timeZoneHours = systemZoneHours();
    m_created = true;
    return ensureOpen();
}

void TrackStore::clearError() {
    m_error.clear();
    m_status.clear();
}

// Messages are built in UTF-8 and kept in Windows-1252, like the other domain texts.
void TrackStore::setError(const std::string& text) {
    m_error = utf8ToCp1252(text);
}

// Examples: an empty name gives the folder plus kDefaultTrackDatabase, and "a.db" gives the folder
// plus "/a.db". "C:\x\a.db" becomes "C:/x/a.db" and is used as it stands, because it contains a
// slash.
std::string TrackStore::databasePath() const {
    if (m_database.empty()) return m_folder + "/" + kDefaultTrackDatabase;
    std::string name = m_database;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.find('/') != std::string::npos) return name;
    return m_folder + "/" + name;
}

// Opens lazily and stores the connection in m_db only after every step has succeeded. On failure
// the half-prepared Db goes with the local pointer and m_db stays empty, so the next call tries
// again.
bool TrackStore::ensureOpen() {
    if (m_db) return true;
    if (!m_created) {
        setError("Track store not created");
        return false;
    }
    auto db = std::make_unique<Db>();
    const std::string path = databasePath();
    if (!db->sql.open(path, SqliteDb::Mode::ReadWrite)) {
        setError("Track database cannot be opened: " + db->sql.errorText());
        return false;
    }
    // The version is read before anything is written, so a file from a newer schema is refused
    // without being changed.
    auto version = db->sql.queryText("PRAGMA user_version");
    if (version && std::atoi(version->c_str()) > kSchemaVersion) {
        setError("Track database " + path + " was written by a newer program version");
        return false;
    }
    // WAL: a commit appends to the log; a crash in the middle of one loses only that commit.
    // FULL: the log is synced at every commit, so a stored point outlives a power cut too.
    db->sql.queryText("PRAGMA journal_mode=WAL");
    // kSchema uses IF NOT EXISTS throughout, so an existing database keeps its tables and rows;
    // the version is stamped only after the schema is in place.
    if (!db->sql.exec("PRAGMA synchronous=FULL") || !db->sql.exec(kSchema) ||
        !db->sql.exec("PRAGMA user_version=" + std::to_string(kSchemaVersion))) {
        setError("Track database cannot be prepared: " + db->sql.errorText());
        return false;
    }
    db->insertPoint = db->sql.prepare("INSERT INTO Points(Tag, TrackNr, Zeit, X, Y, Hoehe, kmh, "
                                      "Kurs, Sats, Text) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!db->insertPoint.valid()) {
        setError("Track database cannot be prepared: " + db->sql.errorText());
        return false;
    }
    m_db = std::move(db);
    return true;
}

// Only records the name; the next ensureOpen opens the file. The loaded view and the recording
// state are dropped because they belong to the old file.
void TrackStore::selectDatabase(const std::string& name) {
    close();
    resetRecording();
    m_loaded.clear();
    m_loadedBounds.reset();
    m_loadedPieces = 0;
    m_database = name;
}

void TrackStore::close() {
    m_db.reset();
}

// Forgets the open piece and its cached points, so the next addPoint goes through startPiece
// again.
void TrackStore::resetRecording() {
    m_open = false;
    m_finished = false;
    m_openDay.clear();
    m_openPiece = 0;
    m_lastOffered = 0;
    m_current.clear();
}

// After this the next point never continues the day's last piece, even within the gap, because
// startPiece skips that search while m_finished is set.
void TrackStore::finishTrack() {
    resetRecording();
    m_finished = true;
}

// Continues the day's last piece when the program was restarted within the gap, else opens a
// new piece with the next number of the day.
bool TrackStore::startPiece(const TrackPoint& point, const std::string& day) {
    // Precondition: ensureOpen has succeeded, because m_db is used here without a check.
    SqliteDb& db = m_db->sql;
    // m_current is either rebuilt from the database or left empty, so keepPoint compares only with
    // points of the piece that the new point joins.
    m_current.clear();
    if (!m_finished) {
        auto last = db.prepare("SELECT TrackNr, Zeit FROM Points WHERE Tag = ? "
                               "ORDER BY rowid DESC LIMIT 1");
        last.bind(1, day);
        // Only the day's most recently inserted row counts, and the gap is measured from the new
        // point's time in either direction. Example with kPieceGapMinutes 30: a last row at 10:00
        // and a point at 10:20 continue that row's piece.
        if (last.step() && std::abs(point.time - last.columnDouble(1)) <= kPieceGapDays) {
            m_openPiece = static_cast<int>(last.columnInt(0));
            auto points = db.prepare(std::string("SELECT ") + kPointColumns +
                                     " FROM Points WHERE Tag = ? AND TrackNr = ? ORDER BY rowid");
            points.bind(1, day).bind(2, m_openPiece);
            while (points.step()) m_current.push_back(pointRow(points));
            m_open = true;
            m_openDay = day;
            return true;
        }
    }
    // The next number lies above the highest used in Points and in Pieces alike, so a piece that
    // only has a title row keeps its number. Example: points in pieces 1 and 2 plus a Pieces row
    // for 3 give piece 4.
    auto next =
        db.prepare("SELECT max(n) FROM (SELECT max(TrackNr) AS n FROM Points WHERE Tag = ?1 "
                   "UNION ALL SELECT max(TrackNr) FROM Pieces WHERE Tag = ?1)");
    next.bind(1, day);
    if (!next.step()) {
        setError("Track database: " + db.errorText());
        return false;
    }
    const int piece = static_cast<int>(next.columnInt(0)) + 1;
    // OR IGNORE leaves an existing day row and its texts untouched; a new day starts with an empty
    // title and remark.
    if (!db.prepare("INSERT OR IGNORE INTO Tracks(Tag) VALUES(?)").bind(1, day).run()) {
        setError("Track database: " + db.errorText());
        return false;
    }
    m_open = true;
    m_finished = false;
    m_openDay = day;
    m_openPiece = piece;
    return true;
}

// Decides whether a point adds anything to the stored piece; m_current must not be empty. The
// tests run in order: a point in the same whole second is always dropped, and a change between
// standing (0 km/h) and moving is always kept. Otherwise the distance and time thresholds must
// both be reached: with minDistanceM 10 and minSeconds 5, a point 12 m away after 6 s is kept, but
// 12 m after 3 s is not.
bool TrackStore::keepPoint(const TrackPoint& p) const {
    const StoredPoint& last = m_current.back();
    // Whole milliseconds: day fractions do not hold seconds exactly.
    const double seconds = static_cast<double>(std::llround(p.time * kSecondsPerDay * 1000) -
                                               std::llround(last.Zeit * kSecondsPerDay * 1000)) /
                           1000;
    // A second fix of the same second (GGA and RMC of one epoch) adds nothing.
    if (std::llround(p.time * kSecondsPerDay) == std::llround(last.Zeit * kSecondsPerDay))
        return false;
    if ((p.kmh == 0) != (last.kmh == 0)) return true;
    // Y is latitude and X longitude, as they are stored.
    const double metres = distanceM(last.Y, last.X, p.latDeg, p.lonDeg);
    if (metres >= m_recording.minDistanceM && seconds >= m_recording.minSeconds) return true;
    // Keeps a turn made while moving: both points must be at 10 km/h or more, and their courses
    // must differ by at least courseChangeDeg. For example, 350 and 20 differ by 30. A setting of
    // 0 turns this test off.
    return m_recording.courseChangeDeg > 0 && p.kmh >= 10 && last.kmh >= 10 &&
           courseDifference(p.courseDeg, last.courseDeg) >= m_recording.courseChangeDeg;
}

// Returns false both on failure, with m_error set, and when the point is rejected or filtered out,
// with m_error unchanged, so false alone does not mean an error.
bool TrackStore::addPoint(const TrackPoint& p) {
    // Longitude and latitude must be finite and within ±180 and ±90. The time test is written as
    // !(time >= 1.0) so that NaN fails it too; isfinite then catches infinity.
    if (!std::isfinite(p.lonDeg) || !std::isfinite(p.latDeg) || std::abs(p.latDeg) > 90 ||
        std::abs(p.lonDeg) > 180 || !(p.time >= 1.0) || !std::isfinite(p.time))
        return false;
    if (!ensureOpen()) return false;
    const std::string day = trackDayId(p.time);
    // A point continues the open piece only on the same day and within the gap of the previously
    // offered point; crossing midnight always starts a new piece under the new day.
    const bool continuing =
        m_open && day == m_openDay && std::abs(p.time - m_lastOffered) <= kPieceGapDays;
    // Set before filtering, so points that keepPoint drops still keep the piece going while the
    // receiver stands still.
    m_lastOffered = p.time;
    if (!continuing && !startPiece(p, day)) return false;
    // The first point of a new piece has nothing to compare with and is always stored.
    if (!m_current.empty() && !keepPoint(p)) return false;

    SqliteStatement& insert = m_db->insertPoint;
    // Makes the shared statement runnable again after its last run; all ten parameters are bound
    // anew below.
    insert.reset();
    insert.bind(1, day)
        .bind(2, m_openPiece)
        .bind(3, p.time)
        .bind(4, static_cast<double>(p.lonDeg))
        .bind(5, static_cast<double>(p.latDeg))
        .bind(6, p.altitudeM)
        .bind(7, p.kmh)
        .bind(8, p.courseDeg)
        .bind(9, p.satellites)
        .bind(10, dbText(p.text));
    // Autocommit: the point is in the synced log when run() returns.
    if (!insert.run()) {
        setError("Track point not stored: " + m_db->sql.errorText());
        return false;
    }
    // The cache receives only rows that reached the database, so it matches the piece's stored
    // points that keepPoint compares with.
    StoredPoint stored;
    stored.X = p.lonDeg;
    stored.Y = p.latDeg;
    stored.Zeit = p.time;
    stored.kmh = p.kmh;
    stored.TrackNr = m_openPiece;
    stored.altitudeM = p.altitudeM;
    stored.courseDeg = p.courseDeg;
    stored.satellites = p.satellites;
    m_current.push_back(stored);
    return true;
}

// One entry per Tracks row, with the day's waypoint count. Ordering by title sorts without regard
// to case and breaks ties by day. failed() tells a query error apart from the normal end of the
// rows.
std::vector<TrackListEntry> TrackStore::listTracks(TrackOrder order) {
    std::vector<TrackListEntry> out;
    if (!ensureOpen()) return out;
    auto list = m_db->sql.prepare(
        std::string("SELECT t.Tag, t.Titel, t.Bemerkung, "
                    "(SELECT count(*) FROM Waypoints w WHERE w.Tag = t.Tag) FROM Tracks t ") +
        (order == TrackOrder::ByTitle ? "ORDER BY t.Titel COLLATE NOCASE, t.Tag"
                                      : "ORDER BY t.Tag"));
    while (list.step())
        out.push_back({list.columnText(0), domainText(list.columnText(1)),
                       domainText(list.columnText(2)), static_cast<int>(list.columnInt(3))});
    if (list.failed()) setError("Track list: " + m_db->sql.errorText());
    return out;
}

// Fills m_loaded, m_loadedBounds and m_loadedPieces for one piece, or for the whole day when the
// key gives 0, and returns the number of points kept. The old view is cleared first, so any
// failure leaves an empty view. A maxPoints of 0 or less loads nothing and sets no error.
int TrackStore::loadTrack(const std::string& id, const std::string& key, int maxPoints) {
    m_loaded.clear();
    m_loadedBounds.reset();
    m_loadedPieces = 0;
    const int piece = pieceOf(key);
    if (!isDayId(id) || piece < 0) {
        setError("No track " + id + " / " + key);
        return 0;
    }
    if (!ensureOpen() || maxPoints <= 0) return 0;
    SqliteDb& db = m_db->sql;
    // ?2 = 0 turns the piece filter off, so one statement serves both the whole day and a single
    // piece.
    const std::string where = " FROM Points WHERE Tag = ?1 AND (?2 = 0 OR TrackNr = ?2)";
    auto summary = db.prepare("SELECT count(*), min(X), min(Y), max(X), max(Y), "
                              "count(DISTINCT TrackNr)" +
                              where);
    summary.bind(1, id).bind(2, piece);
    if (!summary.step()) {
        setError("Track " + id + ": " + db.errorText());
        return 0;
    }
    const std::int64_t count = summary.columnInt(0);
    if (count == 0) return 0;
    // The bounds are min X, min Y, max X and max Y over all matching points, not only over the
    // kept ones.
    m_loadedBounds = TrackBounds{summary.columnDouble(1), summary.columnDouble(2),
                                 summary.columnDouble(3), summary.columnDouble(4)};
    m_loadedPieces = static_cast<int>(summary.columnInt(5));

    // Evenly thinned with first and last point kept, so a long day still shows its whole way:
    // the k-th kept row is row round(k * (count - 1) / (keep - 1)).
    const std::int64_t keep = std::min<std::int64_t>(count, maxPoints);
    auto rowOf = [&](std::int64_t k) {
        // With only one row to keep, row 0 is taken, which also avoids dividing by keep - 1 = 0.
        return keep < 2 ? 0 : std::llround(static_cast<double>(k) * (count - 1) / (keep - 1));
    };
    auto points =
        db.prepare(std::string("SELECT ") + kPointColumns + where + " ORDER BY TrackNr, rowid");
    points.bind(1, id).bind(2, piece);
    std::int64_t next = 0;
    // Stepping stops as soon as keep rows are taken, so the query is not read past the last kept
    // row.
    for (std::int64_t i = 0; next < keep && points.step(); ++i) {
        if (i == rowOf(next)) {
            m_loaded.push_back(pointRow(points));
            ++next;
        }
    }
    if (points.failed()) setError("Track " + id + ": " + db.errorText());
    return static_cast<int>(m_loaded.size());
}

// Answers seven texts: piece number, first and last time, title, point count, day and remark, in
// places 0 to 6. A whole day with a Tracks row is described even without points, for example a day
// holding only waypoints; otherwise a piece without points gives an empty answer.
std::vector<std::string> TrackStore::pieceDetails(const std::string& id, const std::string& key) {
    const int piece = pieceOf(key);
    if (!isDayId(id) || piece < 0) {
        setError("No track " + id + " / " + key);
        return {};
    }
    if (!ensureOpen()) return {};
    SqliteDb& db = m_db->sql;
    auto times = db.prepare("SELECT count(*), min(Zeit), max(Zeit) FROM Points "
                            "WHERE Tag = ?1 AND (?2 = 0 OR TrackNr = ?2)");
    times.bind(1, id).bind(2, piece);
    // Piece 0 takes its texts from the day row, and any other piece from its Pieces row, which may
    // be missing.
    auto texts = db.prepare(piece == 0 ? "SELECT Titel, Bemerkung FROM Tracks WHERE Tag = ?1"
                                       : "SELECT Titel, Bemerkung FROM Pieces "
                                         "WHERE Tag = ?1 AND TrackNr = ?2");
    texts.bind(1, id);
    if (piece != 0) texts.bind(2, piece);
    if (!times.step()) {
        setError("Track " + id + ": " + db.errorText());
        return {};
    }
    const std::int64_t count = times.columnInt(0);
    const bool hasTexts = texts.step();
    if (count == 0 && !(piece == 0 && hasTexts)) return {};
    std::vector<std::string> items(7);
    items[0] = std::to_string(piece);
    if (count > 0) {
        items[1] = zeitText(times.columnDouble(1));
        items[2] = zeitText(times.columnDouble(2));
    }
    if (hasTexts) {
        items[3] = domainText(texts.columnText(0));
        items[6] = domainText(texts.columnText(1));
    }
    items[4] = std::to_string(count);
    items[5] = id;
    return items;
}

// Returns up to maxCount waypoints of the day in insertion order; waypoints are selected by day
// alone.
std::vector<StoredPoint> TrackStore::waypoints(const std::string& id, const std::string&,
                                               int maxCount) {
    std::vector<StoredPoint> out;
    if (!isDayId(id)) {
        setError("No track " + id);
        return out;
    }
    if (!ensureOpen() || maxCount <= 0) return out;
    auto list = m_db->sql.prepare("SELECT X, Y, Zeit, Hoehe, Name, Bemerkung, Link, TrackNr "
                                  "FROM Waypoints WHERE Tag = ? ORDER BY rowid LIMIT ?");
    list.bind(1, id).bind(2, maxCount);
    while (list.step()) {
        StoredPoint p;
        p.X = list.columnDouble(0);
        p.Y = list.columnDouble(1);
        p.Zeit = list.columnDouble(2);
        p.altitudeM = static_cast<int>(list.columnInt(3));
        p.Name = domainText(list.columnText(4));
        p.Bemerkung = domainText(list.columnText(5));
        p.Link = domainText(list.columnText(6));
        p.TrackNr = static_cast<int>(list.columnInt(7));
        out.push_back(std::move(p));
    }
    if (list.failed()) setError("Waypoints " + id + ": " + m_db->sql.errorText());
    return out;
}

// Sets the title or remark of a day (key 0) or of one piece; attribute must be exactly "Titel" or
// "Bemerkung". The target must already exist: a day needs its Tracks row, and a piece needs at
// least one point.
bool TrackStore::setTrackAttribute(const std::string& id, const std::string& key,
                                   const std::string& attribute, const std::string& text) {
    const int piece = pieceOf(key);
    const bool title = attribute == "Titel";
    if (!title && attribute != "Bemerkung") {
        setError("Unknown track attribute " + attribute);
        return false;
    }
    if (!isDayId(id) || piece < 0) {
        setError("No track " + id + " / " + key);
        return false;
    }
    if (!ensureOpen()) return false;
    SqliteDb& db = m_db->sql;
    bool exists;
    if (piece == 0) {
        auto day = db.prepare("SELECT 1 FROM Tracks WHERE Tag = ?");
        exists = day.bind(1, id).step();
    } else {
        auto points = db.prepare("SELECT 1 FROM Points WHERE Tag = ? AND TrackNr = ? LIMIT 1");
        exists = points.bind(1, id).bind(2, piece).step();
    }
    if (!exists) {
        setError("No track " + id + " / " + key);
        return false;
    }
    // The column comes from our own two names, never from the caller's text.
    const char* sql =
        piece == 0 ? (title ? "UPDATE Tracks SET Titel = ?3 WHERE Tag = ?1"
                            : "UPDATE Tracks SET Bemerkung = ?3 WHERE Tag = ?1")
                   : (title ? "INSERT INTO Pieces(Tag, TrackNr, Titel) VALUES(?1, ?2, ?3) "
                              "ON CONFLICT(Tag, TrackNr) DO UPDATE SET Titel = excluded.Titel"
                            : "INSERT INTO Pieces(Tag, TrackNr, Bemerkung) VALUES(?1, ?2, ?3) "
                              "ON CONFLICT(Tag, TrackNr) DO UPDATE SET Bemerkung = "
                              "excluded.Bemerkung");
    // A piece's text is written as an upsert, so its first text creates the Pieces row and a later
    // one changes only the named column; dbText cuts and converts the text.
    auto update = db.prepare(sql);
    update.bind(1, id).bind(3, dbText(text));
    if (piece != 0) update.bind(2, piece);
    if (!update.run()) {
        setError("Track " + id + ": " + db.errorText());
        return false;
    }
    return true;
}

// Deletes either a whole day (key 0) with its points, piece texts, waypoints and day row, or one
// piece. Everything runs in one transaction, committed only when every statement has succeeded.
bool TrackStore::deleteTrack(const std::string& id, const std::string& key) {
    const int piece = pieceOf(key);
    if (!isDayId(id) || piece < 0) {
        setError("No track " + id + " / " + key);
        return false;
    }
    if (!ensureOpen()) return false;
    SqliteDb& db = m_db->sql;
    SqliteTransaction tx(db);
    auto run = [&](const char* sql) {
        auto s = db.prepare(sql);
        s.bind(1, id);
        // Statements that use only ?1 get only the day bound; ?2 is bound only where the statement
        // has it.
        if (s.parameterCount() >= 2) s.bind(2, piece);
        return s.run();
    };
    bool ok;
    int removed = 0;
    if (piece == 0) {
        ok = run("DELETE FROM Points WHERE Tag = ?1");
        // removed counts the deleted points and, after the chain below, the deleted day row;
        // changes() reports only the most recent statement, so the Pieces and Waypoints deletions
        // are not counted.
        removed = db.changes();
        ok = ok && run("DELETE FROM Pieces WHERE Tag = ?1") &&
             run("DELETE FROM Waypoints WHERE Tag = ?1") &&
             run("DELETE FROM Tracks WHERE Tag = ?1");
        removed += db.changes();
    } else {
        // Later pieces move up, so a day's pieces are always numbered 1..n.
        ok = run("DELETE FROM Points WHERE Tag = ?1 AND TrackNr = ?2");
        removed = db.changes();
        // Pieces has a primary key on (Tag, TrackNr), so its rows are shifted in two steps through
        // negative numbers to avoid a clash during the update. Deleting piece 2 of 1..4 turns 3
        // and 4 into -2 and -3, then into 2 and 3. Points has no such key and is shifted directly.
        // Last, a day left without points, waypoints or texts loses its Tracks row.
        ok = ok && run("DELETE FROM Pieces WHERE Tag = ?1 AND TrackNr = ?2") &&
             run("UPDATE Points SET TrackNr = TrackNr - 1 WHERE Tag = ?1 AND TrackNr > ?2") &&
             run("UPDATE Pieces SET TrackNr = 1 - TrackNr WHERE Tag = ?1 AND TrackNr > ?2") &&
             run("UPDATE Pieces SET TrackNr = -TrackNr WHERE Tag = ?1 AND TrackNr < 0") &&
             run("DELETE FROM Tracks WHERE Tag = ?1 AND Titel = '' AND Bemerkung = '' AND NOT "
                 "EXISTS (SELECT 1 FROM Points WHERE Tag = ?1) AND NOT EXISTS (SELECT 1 FROM "
                 "Waypoints WHERE Tag = ?1)");
    }
    if (!ok || !tx.commit()) {
        setError("Track " + id + " not deleted: " + db.errorText());
        return false;
    }
    // Checked after the commit: an id and key that name nothing give an error even though the
    // transaction ran.
    if (removed == 0) {
        setError("No track " + id + " / " + key);
        return false;
    }
    if (m_openDay == id) resetRecording(); // its piece numbers may have moved
    return true;
}

// Imports a GPX file in one transaction and returns the number of points stored; 0 also comes back
// when nothing new was stored or only waypoints were. Each run becomes a new piece on the day of
// its first point's local time. Days get the file's name and description only where their texts
// are still empty. A run or waypoint that is already present counts as a duplicate and is not
// stored again.
int TrackStore::importFile(const std::string& path) {
    m_status.clear();
    GpxReadResult read = readGpx(path);
    if (!read.file) {
        setError("GPX import: " + read.error);
        return 0;
    }
    if (!ensureOpen()) return 0;
    const GpxFile& gpx = *read.file;
    SqliteDb& db = m_db->sql;
    SqliteTransaction tx(db);
    auto addDay = db.prepare("INSERT OR IGNORE INTO Tracks(Tag) VALUES(?)");
    auto dayTexts = db.prepare("UPDATE Tracks SET Titel = CASE WHEN Titel = '' THEN ?2 ELSE "
                               "Titel END, Bemerkung = CASE WHEN Bemerkung = '' THEN ?3 ELSE "
                               "Bemerkung END WHERE Tag = ?1");
    auto nextPiece =
        db.prepare("SELECT max(n) FROM (SELECT max(TrackNr) AS n FROM Points WHERE "
                   "Tag = ?1 UNION ALL SELECT max(TrackNr) FROM Pieces WHERE Tag = ?1)");
    auto pieceTexts = db.prepare("INSERT OR REPLACE INTO Pieces(Tag, TrackNr, Titel, Bemerkung) "
                                 "VALUES(?, ?, ?, ?)");
    auto known = db.prepare("SELECT 1 FROM Points WHERE Tag = ? AND Zeit = ? AND X = ? AND Y = ? "
                            "LIMIT 1");
    SqliteStatement& insert = m_db->insertPoint;
    // If the transaction could not begin, ok is false and every statement below is skipped.
    bool ok = tx.active();
    // Makes sure the day row exists and fills in its empty title and remark; the CASE keeps texts
    // that are already set, so a later import never overwrites them.
    auto day = [&](const std::string& tag, const std::string& title, const std::string& remark) {
        addDay.reset();
        dayTexts.reset();
        ok = ok && addDay.bind(1, tag).run() &&
             dayTexts.bind(1, tag).bind(2, title).bind(3, remark).run();
    };

    // Points without any time fall back to the file's own time, or to the present moment when the
    // file has none.
    const double fallback = gpx.time ? utcToLocal(*gpx.time, m_timeZoneHours) : nowLocal();
    std::string firstDay;
    int runs = 0, points = 0, duplicates = 0, wpts = 0;
    for (const GpxRun& run : gpx.runs) {
        if (!ok) break;
        // Routes are imported only while m_routeOption is set.
        if (run.route && !m_routeOption) continue;
        // Local times; a point without one takes its predecessor's (or the run's first).
        std::vector<double> zeit(run.points.size(), fallback);
        double known_time = fallback;
        for (const GpxPoint& p : run.points)
            if (p.time) {
                known_time = utcToLocal(*p.time, m_timeZoneHours);
                break;
            }
        for (std::size_t i = 0; i < run.points.size(); ++i) {
            if (run.points[i].time) known_time = utcToLocal(*run.points[i].time, m_timeZoneHours);
            zeit[i] = known_time;
        }
        // The whole run goes to the day of its first point, even when it runs past midnight.
        const std::string tag = trackDayId(zeit.front());
        // A run whose first and last points are already stored was imported before.
        auto stored = [&](std::size_t i) {
            known.reset();
            return known.bind(1, tag)
                .bind(2, zeit[i])
                .bind(3, run.points[i].lon)
                .bind(4, run.points[i].lat)
                .step();
        };
        // A run counts as already imported when its first and its last point are both found under
        // the same day, time and position; only these two points are checked.
        if (stored(0) && stored(run.points.size() - 1)) {
            ++duplicates;
            continue;
        }
        if (firstDay.empty()) firstDay = tag;
        day(tag, gpx.name.empty() ? run.name : gpx.name, gpx.desc);
        nextPiece.reset();
        // A failed day write or lookup ends the import, and the commit test below then reports the
        // error.
        if (!ok || !nextPiece.bind(1, tag).step()) {
            ok = false;
            break;
        }
        const int piece = static_cast<int>(nextPiece.columnInt(0)) + 1;
        if (!run.name.empty() || !run.desc.empty()) {
            pieceTexts.reset();
            // The Pieces row is written only when the run has a name or description; OR REPLACE
            // overwrites an older row with the same number.
            ok = pieceTexts.bind(1, tag).bind(2, piece).bind(3, run.name).bind(4, run.desc).run();
        }
        for (std::size_t i = 0; ok && i < run.points.size(); ++i) {
            const GpxPoint& p = run.points[i];
            // The point's own speed in m/s times 3.6, or else the distance from the predecessor
            // over the time between them; it stays 0 when no time passed.
            double kmh = p.speedMs ? *p.speedMs * 3.6 : 0;
            if (!p.speedMs && i > 0) {
                const double seconds = (zeit[i] - zeit[i - 1]) * kSecondsPerDay;
                const GpxPoint& q = run.points[i - 1];
                if (seconds > 0) kmh = distanceM(q.lat, q.lon, p.lat, p.lon) / seconds * 3.6;
            }
            insert.reset();
            // Altitude, speed and course are rounded to whole numbers for the INTEGER columns, and
            // speed is capped at 100,000 km/h before rounding.
            ok = insert.bind(1, tag)
                     .bind(2, piece)
                     .bind(3, zeit[i])
                     .bind(4, p.lon)
                     .bind(5, p.lat)
                     .bind(6, static_cast<std::int64_t>(std::llround(p.ele.value_or(0))))
                     .bind(7, static_cast<std::int64_t>(std::llround(std::min(kmh, 100000.0))))
                     .bind(8, static_cast<std::int64_t>(std::llround(p.courseDeg.value_or(0))))
                     .bind(9, p.satellites.value_or(0))
                     .bind(10, "")
                     .run();
            ++points;
        }
        ++runs;
    }
    if (m_waypointOption) {
        auto addWpt = db.prepare("INSERT INTO Waypoints(Tag, Zeit, X, Y, Hoehe, Name, Bemerkung, "
                                 "Link) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        auto knownWpt = db.prepare(
            "SELECT 1 FROM Waypoints WHERE Tag = ? AND X = ? AND Y = ? AND Name = ? LIMIT 1");
        for (const GpxPoint& w : gpx.waypoints) {
            if (!ok) break;
            // An untimed waypoint takes the fallback time, but it is filed under the first
            // imported run's day when there is one, so it stays with that track.
            const double zeit = w.time ? utcToLocal(*w.time, m_timeZoneHours) : fallback;
            const std::string tag = !w.time && !firstDay.empty() ? firstDay : trackDayId(zeit);
            knownWpt.reset();
            // A waypoint counts as known when its day already has one at the same position with
            // the same name.
            if (knownWpt.bind(1, tag).bind(2, w.lon).bind(3, w.lat).bind(4, w.name).step()) {
                ++duplicates;
                continue;
            }
            day(tag, gpx.name, gpx.desc);
            addWpt.reset();
            ok = ok && addWpt.bind(1, tag)
                           .bind(2, zeit)
                           .bind(3, w.lon)
                           .bind(4, w.lat)
                           .bind(5, static_cast<std::int64_t>(std::llround(w.ele.value_or(0))))
                           .bind(6, w.name)
                           .bind(7, w.desc)
                           .bind(8, w.link)
                           .run();
            ++wpts;
        }
    }
    if (!ok || !tx.commit()) {
        setError("GPX import of " + path + " failed: " + db.errorText());
        return 0;
    }
    // A file with nothing to import is an error, while a file holding only duplicates just gets a
    // status.
    if (runs == 0 && wpts == 0 && duplicates == 0) {
        setError("GPX import: no track points in " + path);
        return 0;
    }
    // The status is assembled in UTF-8 and converted once at the end, like setError's messages.
    m_status = "GPX import: " + std::to_string(runs) + " tracks, " + std::to_string(points) +
               " points, " + std::to_string(wpts) + " waypoints";
    if (duplicates > 0) m_status += ", " + std::to_string(duplicates) + " already imported";
    if (gpx.skippedPoints > 0)
        m_status += ", " + std::to_string(gpx.skippedPoints) + " points without a valid position";
    m_status = utf8ToCp1252(m_status);
    return points;
}

// Writes one day (key 0) or one piece to a GPX file and returns the point count; a status text is
// set on success.
int TrackStore::exportTrack(const std::string& path, const std::string& id,
                            const std::string& key) {
    m_status.clear();
    const int piece = pieceOf(key);
    if (!isDayId(id) || piece < 0) {
        setError("No track " + id + " / " + key);
        return 0;
    }
    if (!ensureOpen()) return 0;
    SqliteDb& db = m_db->sql;
    GpxFile gpx;
    auto day = db.prepare("SELECT Titel, Bemerkung FROM Tracks WHERE Tag = ?");
    if (day.bind(1, id).step()) {
        gpx.name = day.columnText(0);
        gpx.desc = day.columnText(1);
    }
    // The file's own time is the moment of export.
    gpx.time = static_cast<double>(std::chrono::system_clock::to_time_t(clock().now()));

    // Rows come ordered by piece, so each change of TrackNr opens the next run. The run's name and
    // description come from its Pieces row through columns 8 and 9.
    auto rows = db.prepare(std::string("SELECT ") + kPointColumns +
                           ", (SELECT Titel FROM Pieces c WHERE c.Tag = p.Tag AND c.TrackNr = "
                           "p.TrackNr), (SELECT Bemerkung FROM Pieces c WHERE c.Tag = p.Tag AND "
                           "c.TrackNr = p.TrackNr) FROM Points p WHERE Tag = ?1 AND (?2 = 0 OR "
                           "TrackNr = ?2) ORDER BY TrackNr, rowid");
    rows.bind(1, id).bind(2, piece);
    int points = 0;
    while (rows.step()) {
        StoredPoint s = pointRow(rows);
        if (gpx.runs.empty() || gpx.runs.back().number != s.TrackNr)
            gpx.runs.push_back({rows.columnText(8), rows.columnText(9), s.TrackNr, false, {}});
        GpxPoint p;
        p.lat = s.Y;
        p.lon = s.X;
        p.ele = s.altitudeM;
        // Stored local times go back to UTC with the zone fixed at create, reversing importFile's
        // conversion.
        p.time = localToUtc(s.Zeit, m_timeZoneHours);
        // Speed goes back to m/s; for example, 36 km/h gives 10.
        p.speedMs = s.kmh / 3.6;
        p.courseDeg = s.courseDeg;
        // Zero satellites are left out of the file.
        if (s.satellites > 0) p.satellites = s.satellites;
        gpx.runs.back().points.push_back(std::move(p));
        ++points;
    }
    // The day's waypoints are exported even when only one piece is asked for.
    auto wpts = db.prepare("SELECT X, Y, Zeit, Hoehe, Name, Bemerkung, Link FROM Waypoints "
                           "WHERE Tag = ? ORDER BY rowid");
    wpts.bind(1, id);
    while (wpts.step()) {
        GpxPoint w;
        w.lon = wpts.columnDouble(0);
        w.lat = wpts.columnDouble(1);
        w.time = localToUtc(wpts.columnDouble(2), m_timeZoneHours);
        w.ele = static_cast<double>(wpts.columnInt(3));
        w.name = wpts.columnText(4);
        w.desc = wpts.columnText(5);
        w.link = wpts.columnText(6);
        gpx.waypoints.push_back(std::move(w));
    }
    if (rows.failed() || wpts.failed()) {
        setError("GPX export: " + db.errorText());
        return 0;
    }
    if (gpx.runs.empty() && gpx.waypoints.empty()) {
        setError("GPX export: no track " + id + " / " + key);
        return 0;
    }
    if (std::string error = writeGpx(path, gpx); !error.empty()) {
        setError("GPX export: " + error);
        return 0;
    }
    m_status = utf8ToCp1252("GPX export: " + std::to_string(points) + " points to " + path);
    return points;
}

// Checks the file, removes leftover rows, shrinks the log and, when worthwhile, the file itself,
// then sets a status; any failure leaves an error instead.
void TrackStore::maintenance() {
    m_status.clear();
    if (!ensureOpen()) return;
    SqliteDb& db = m_db->sql;
    auto check = db.queryText("PRAGMA quick_check");
    // quick_check answers the single text "ok" for a sound file; any other answer is reported as
    // the damage.
    if (!check || *check != "ok") {
        setError("Track database damaged: " + (check ? *check : db.errorText()));
        return;
    }
    // Removes Pieces rows whose piece has no points, and days with no points, no waypoints and no
    // texts; this is the same rule deleteTrack applies to a single day.
    bool ok = db.exec("DELETE FROM Pieces WHERE NOT EXISTS (SELECT 1 FROM Points p WHERE "
                      "p.Tag = Pieces.Tag AND p.TrackNr = Pieces.TrackNr);"
                      "DELETE FROM Tracks WHERE Titel = '' AND Bemerkung = '' AND NOT EXISTS "
                      "(SELECT 1 FROM Points p WHERE p.Tag = Tracks.Tag) AND NOT EXISTS "
                      "(SELECT 1 FROM Waypoints w WHERE w.Tag = Tracks.Tag)");
    // Copies the log into the database file and truncates the log; the result is not checked.
    db.queryText("PRAGMA wal_checkpoint(TRUNCATE)");
    auto freePages = db.queryText("PRAGMA freelist_count");
    auto pages = db.queryText("PRAGMA page_count");
    // VACUUM runs only when more than a quarter of the pages are free: 260 free of 1000 gives 1040
    // > 1000 and rebuilds, while 250 of 1000 does not.
    if (ok && freePages && pages && std::atoll(freePages->c_str()) * 4 > std::atoll(pages->c_str()))
        ok = db.exec("VACUUM");
    ok = ok && db.exec("PRAGMA optimize");
    if (!ok) {
        setError("Track database maintenance: " + db.errorText());
        return;
    }
    m_status = "Track database maintained";
}

// Empties the whole database, but only when m_resetFlag was set beforehand and scope is 0. Every
// call consumes the flag, even a refused one, so each reset needs its own permission.
void TrackStore::reset(int scope) {
    m_status.clear();
    const bool allowed = m_resetFlag;
    m_resetFlag = false;
    if (!allowed || scope != 0) return;
    if (!ensureOpen()) return;
    SqliteDb& db = m_db->sql;
    {
        SqliteTransaction tx(db);
        if (!tx.active() ||
            !db.exec("DELETE FROM Points; DELETE FROM Pieces; DELETE FROM Waypoints; "
                     "DELETE FROM Tracks") ||
            !tx.commit()) {
            setError("Track database not reset: " + db.errorText());
            return;
        }
    }
    // VACUUM runs after the commit because SQLite does not allow it inside a transaction; its
    // result is ignored.
    db.exec("VACUUM");
    resetRecording();
    m_loaded.clear();
    m_loadedBounds.reset();
    m_loadedPieces = 0;
    m_status = "Track database emptied";
}

namespace {
// The main store is kept as a plain pointer: setMainTrackStore neither takes ownership nor checks
// it, and mainTrackStore gives nullptr until one is set.
TrackStore* g_store = nullptr;
}
TrackStore* mainTrackStore() {
    return g_store;
}
void setMainTrackStore(TrackStore* store) {
    g_store = store;
}

} // namespace ortavis::core
