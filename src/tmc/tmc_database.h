#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/sqlite_db.h"

// The TMC database: the ALERT-C event list with German texts (EVENTLIST), the supplementary
// information texts (INFORMATION), and a location table flattened into POINTS with the subtype
// names in SUBTYPES. Texts are stored as UTF-8 and handed out as Windows-1252.
namespace ortavis::tmc {

struct EventRecord {
    int code = 0;
    std::string text; // "Text (German)"
    std::string C;    // update class
    std::string D;    // directionality: "1" one direction, "2" both
    std::string N;    // nature: "", "F" forecast, "S" silent
    std::string T;    // duration type: "D", "(D)", "L", "(L)"
    std::string U;    // urgency: "X" extremely urgent
};

// One location of the table: an area, a road, a segment or a point. A field the table leaves
// empty is empty text, or 0 for codes and coordinates.
struct LocationRecord {
    int code = 0;
    std::string type;    // class letter and type number, "P1"
    std::string subtype; // subtype number, "11"
    std::string firstName;
    std::string secondName;
    std::string roadNumber;
    std::string roadName;
    int areaReference = 0;
    int linearReference = 0;
    int negativeOffset = 0;
    int positiveOffset = 0;
    bool urban = false;
    std::int32_t lonE5 = 0; // X_KOORD
    std::int32_t latE5 = 0; // Y_KOORD
    std::string diversionPositive;
    std::string diversionNegative;
    bool hasPosition() const { return lonE5 != 0 || latE5 != 0; }
    // The type followed by the subtype, "P111".
    std::string typeCode() const { return type + subtype; }
};

// The schema that the importer writes and the decoder reads; fixed SQL.
extern const char* const kLocationSchema;

// The open database. Every look-up is a prepared statement with bound values, prepared once.
class TmcDatabase {
public:
    // Opens the file read-only; false (with errorText) when it is missing or no TMC database.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return m_db.isOpen(); }
    const std::string& errorText() const { return m_error.empty() ? m_db.errorText() : m_error; }

    std::optional<EventRecord> event(int code);
    std::optional<std::string> information(int code);
    std::optional<LocationRecord> location(int code);
    // A location whose AREA_REFERENCE is the code: the lowest code among those with a position,
    // else the lowest code.
    std::optional<LocationRecord> locationInArea(int areaCode);
    // SNATDESC of a type ("P1") and subtype; empty when the table has none.
    std::string subtypeName(const std::string& type, const std::string& subtype);

    platform::SqliteDb& db() { return m_db; }

private:
    platform::SqliteDb m_db;
    std::string m_error;
    platform::SqliteStatement m_event, m_information, m_location, m_inArea, m_inAreaLocated,
        m_subtype;
};

// The process-wide database of the traffic messages, opened at the first message.
enum class TmcDbState { NotOpened = 0, Open = 1, Failed = 2 };
struct TmcDatabaseHolder {
    TmcDatabase db;
    TmcDbState state = TmcDbState::NotOpened;
};
TmcDatabaseHolder& tmcDatabase();

} // namespace ortavis::tmc
