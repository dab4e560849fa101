#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/track_rules.h"

namespace ortavis::core {

// What the store knows of one piece of a day, or of the whole day.
struct PieceDetails {
    int piece = 0;           // 0 for the whole day
    std::string start;       // the first point's time, "YYYY-MM-DD hh:nn:ss"; empty without points
    std::string end;         // the last point's time
    std::string title;       // Windows-1252
    std::int64_t points = 0; // how many points it holds
    std::string day;         // the day's identifier, "YYYY-MM-DD"
    std::string remark;      // Windows-1252
};

// One recorded position, as the position evaluation hands it over.
struct TrackPoint {
    float lonDeg = 0;
    float latDeg = 0;
    int altitudeM = 0;
    int satellites = 0;
    int kmh = 0;
    int courseDeg = 0;
    double time = 0; // local date-time (see oleDate)
    std::string text;
};

// A point read back from a store. Text fields are Windows-1252.
struct StoredPoint {
    double X = 0;    // longitude, degrees
    double Y = 0;    // latitude, degrees
    double Zeit = 0; // local date-time (see oleDate)
    int kmh = 0;
    int TrackNr = 0; // piece within the day, from 1; 0 for a waypoint of the whole day
    int altitudeM = 0;
    int courseDeg = 0;
    int satellites = 0;
    std::string Name; // waypoints only
    std::string Bemerkung;
    std::string Link;
};

// One stored day. Title and remark are Windows-1252.
struct TrackListEntry {
    std::string id; // "YYYY-MM-DD"
    std::string title;
    std::string remark;
    int waypoints = 0;
};

enum class TrackOrder {
    ById,    // by date
    ByTitle, // by title, then date (the import list)
};

struct TrackBounds {
    double minLon = 0;
    double minLat = 0;
    double maxLon = 0;
    double maxLat = 0;
};

// How densely the recording keeps points. A point is stored when it starts a piece, when the
// vehicle stops or starts moving (so standing times stay measurable), or when it lies at least
// minDistanceM metres and minSeconds seconds after the last stored point; while moving, a turn
// of at least courseChangeDeg degrees is also kept. 0 switches a rule off; all 0 keeps every
// point (except a second point within the same second).
struct RecordingSettings {
    int minDistanceM = 0;
    int minSeconds = 0;
    int courseChangeDeg = 0;
};

// The start value that create() expects: the layout of the databases this program writes.
constexpr int kTrackStoreStartValue = 1;
// Default database of the store's folder, and the database of imported tracks.
inline constexpr char kDefaultTrackDatabase[] = "Tracks.res";
inline constexpr char kImportTrackDatabase[] = "Track_Import.res";
// A recording pause longer than this starts a new piece of the day.
constexpr double kPieceGapMinutes = 5;
constexpr int kMaxLoadedPoints = 5000;
constexpr int kMaxWaypoints = 200;

// The track store: track databases (SQLite) under AppDir/Log/Tracking/. A day is a track,
// identified by its date "YYYY-MM-DD"; its pieces are numbered from 1 in the order recorded.
// A piece key is the piece number as text ("2", also "2A"); an empty key or "0" means the day.
//
// Every call reports failures through errorText() (empty = healthy) and goes on; the caller
// decides when to show and clear it. Every point that addPoint() stored is committed to disk
// before the call returns, so a crash of the program loses none of them.
class TrackStore {
public:
    TrackStore();
    ~TrackStore();
    TrackStore(const TrackStore&) = delete;
    TrackStore& operator=(const TrackStore&) = delete;

    // Opens (creates) the default database in appDir/Log/Tracking. False, with an error text,
    // when that fails; the store can still be asked, every call then fails the same way.
    bool create(int startValue, const std::string& appDir);
    const std::string& folder() const { return m_folder; }

    const std::string& errorText() const { return m_error; }
    // Clears the error text and the status text.
    void clearError();
    // The result of the last import, export, reset or maintenance, for the user.
    const std::string& statusText() const { return m_status; }

    // Empty name: the default database. A bare file name lives in the store's folder.
    void selectDatabase(const std::string& name);
    const std::string& currentDatabase() const { return m_database; }
    // Closes the database file. Every stored point is already on disk; the next call opens it
    // again.
    void close();
    // reset(0) empties the current database, but only after setResetFlag(true), so a stray
    // call cannot wipe the recordings. The flag falls back to false afterwards.
    void setResetFlag(bool on) { m_resetFlag = on; }
    void reset(int scope);
    // Housekeeping: integrity check, removal of empty days, compaction.
    void maintenance();

    // Hours added to UTC times of imported files and taken off on export. Default: the
    // system's offset at creation.
    void setTimeZone(double hours) { m_timeZoneHours = hours; }
    double timeZone() const { return m_timeZoneHours; }
    void setRecording(const RecordingSettings& settings) { m_recording = settings; }
    const RecordingSettings& recording() const { return m_recording; }
    // Import reads waypoints, waypoints() answers (first option); import turns routes into
    // pieces (second option).
    void setWaypointOption(bool on) { m_waypointOption = on; }
    void setRouteOption(bool on) { m_routeOption = on; }

    // Appends the point to the current track. True when it was stored (and is on disk); false
    // when the recording settings thinned it out or the position is impossible (error text
    // stays empty), or when storing failed (error text).
    bool addPoint(const TrackPoint& point);
    // True while a piece is being recorded; finishTrack() closes it, the next point starts a
    // new piece.
    bool trackOpen() const { return m_open; }
    void finishTrack();
    // The points of the piece being recorded, oldest first.
    const std::vector<StoredPoint>& currentPoints() const { return m_current; }

    std::vector<TrackListEntry> listTracks(TrackOrder order = TrackOrder::ById);
    // Loads the day or piece, evenly thinned to at most maxPoints points; returns how many.
    int loadTrack(const std::string& id, const std::string& key, int maxPoints = kMaxLoadedPoints);
    const std::vector<StoredPoint>& loadedPoints() const { return m_loaded; }
    // Of every point of the loaded day or piece, not only the thinned ones. None when empty.
    std::optional<TrackBounds> loadedBounds() const { return m_loadedBounds; }
    // Pieces of the loaded day (or 1 for a loaded piece).
    int loadedPieceCount() const { return m_loadedPieces; }
    // The piece of the day, or for the day key ("" or "0") the whole day. None when there is no
    // such piece.
    std::optional<PieceDetails> pieceDetails(const std::string& id, const std::string& key);
    // The day's waypoints (fields X, Y, Zeit, Name, Bemerkung, Link), at most maxCount.
    std::vector<StoredPoint> waypoints(const std::string& id, const std::string& key,
                                       int maxCount = kMaxWaypoints);

    // attribute "Titel" or "Bemerkung"; text in Windows-1252. Empty key: the day's.
    bool setTrackAttribute(const std::string& id, const std::string& key,
                           const std::string& attribute, const std::string& text);
    // Removes a day or one piece; the later pieces of the day move up one number.
    bool deleteTrack(const std::string& id, const std::string& key);

    // GPX 1.0/1.1 (tracks, routes, waypoints) into the current database, all or nothing.
    // Returns the number of points imported.
    int importFile(const std::string& path);
    // The day or piece as GPX 1.1, written atomically. Returns the number of points written.
    int exportTrack(const std::string& path, const std::string& id, const std::string& key);

private:
    struct Db;
    struct Piece;
    bool ensureOpen();
    std::string databasePath() const;
    void setError(const std::string& text);
    void resetRecording();
    bool startPiece(const TrackPoint& point, const std::string& day);
    bool keepPoint(const TrackPoint& point) const;

    std::unique_ptr<Db> m_db;
    std::string m_folder;
    std::string m_database;
    std::string m_error;
    std::string m_status;
    bool m_created = false;
    bool m_resetFlag = false;
    bool m_waypointOption = false;
    bool m_routeOption = false;
    double m_timeZoneHours = 0;
    RecordingSettings m_recording;

    // The piece being recorded.
    bool m_open = false;
    bool m_finished = false; // finishTrack() was called: never continue the last stored piece
    std::string m_openDay;
    int m_openPiece = 0;
    double m_lastOffered = 0;
    std::vector<StoredPoint> m_current;

    std::vector<StoredPoint> m_loaded;
    std::optional<TrackBounds> m_loadedBounds;
    int m_loadedPieces = 0;
};

// The main window's store; null while not created.
TrackStore* mainTrackStore();
void setMainTrackStore(TrackStore* store);

} // namespace ortavis::core
