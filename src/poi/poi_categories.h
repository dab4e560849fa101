#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "poi/poi_database.h"

namespace ortavis::poi {

// The settings of one category table (section of POI_Settings.ini named like the table), with
// the defaults filled in and the paths expanded. Values that make no sense are replaced by the
// default and reported.
struct CategorySettings {
    std::string displayName;
    bool active = false;
    std::string index;       // sort key as text
    std::string category;    // user group number as text
    std::string picture;     // expanded; empty when the file is missing
    std::string warnPicture; // expanded
    std::string sound;       // expanded
    bool voice = false;
    std::string sayFor;
    bool sayText = false;
    int warnTime = 20;   // seconds, 0..255
    int warnAngle = 120; // degrees, 0..250
    double radiusM = 2000;
    bool deleteDue = false; // DelPOIinTab
};

// One row of the category table. The six columns are the ones every reader of the table sees;
// settings and layout travel with the row for the search.
struct CategoryRow {
    std::string DisplayName;
    std::string Active;    // "1" or "0"
    std::string TableName; // "Traffic" and "WayPoints" for the pseudo-categories; "" = empty row
    std::string Picture;   // expanded path, "" when the file is missing
    std::string Index;
    std::string Category;

    CategorySettings settings; // POI categories only
    TableLayout layout;        // POI categories only
    bool isPoiCategory() const {
        return !TableName.empty() && TableName != "Traffic" && TableName != "WayPoints";
    }
};

// The category table and the search state the message window shares with the search.
struct PoiState {
    std::vector<CategoryRow> rows;
    int searchCategory = -1; // row selected for a widening search, -1 none
};
PoiState& poiState();

// Reports a text once until forget() (the warner forgets when one of its files changes), so a
// broken file gives one notice and not one every second.
class NoticeOnce {
public:
    explicit NoticeOnce(std::function<void(const std::string&)> show) : m_show(std::move(show)) {}
    void operator()(const std::string& text) {
        if (m_shown.insert(text).second && m_show) m_show(text);
    }
    void forget() { m_shown.clear(); }

private:
    std::function<void(const std::string&)> m_show;
    std::set<std::string> m_shown;
};

// The notice of the POI warner: category 0, with sound, 120 seconds.
void poiNotice(const std::string& text);

// Paths the program uses, below AppDir.
std::string poiFolder();
std::string poiDatabasePath();
std::string poiSettingsPath();
std::string trafficDatabasePath();

// A file counts as present when it can be found and, for a name with a ".", is not empty.
bool filePresent(const std::string& cp1252Path);

// A path value of the settings: "#1" and the other placeholders expanded, backslashes as
// slashes, relative paths below AppDir.
std::string expandPath(const std::string& value);

// Reads a category's section. report gets a notice text for each value replaced by its default.
CategorySettings readCategorySettings(const std::string& settingsFile, const std::string& table,
                                      int position,
                                      const std::function<void(const std::string&)>& report);

// The picture name and display text of a DANGER record's Speed code.
struct DangerSign {
    std::string pictureName; // "Bl50", "BlAmpel", ... or "DANGER" when the picture is missing
    std::string displayText; // Windows-1252, CR LF between lines
    int speedCode = 0;       // the code made positive
};
DangerSign dangerSign(int speed, bool miles,
                      const std::function<bool(const std::string& pictureName)>& pictureExists);

// What building the category table found.
enum class BuildResult { Built, WarnerOff, DatabaseMissing, DatabaseError };

// The first half of POIAnzeige: rebuilds poiState().rows from the database and the settings
// file (deleting the categories whose DelPOIinTab is 1). Notices go to report.
BuildResult buildCategoryTable(const std::function<void(const std::string&)>& report);

// The bubble sort of the category table: by the numeric Index, rows without a display name last,
// equal keys in their order.
void sortCategoryRows(std::vector<CategoryRow>& rows);

} // namespace ortavis::poi
