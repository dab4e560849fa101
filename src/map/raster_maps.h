#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map/map_calibration.h"
#include "map/map_view.h"

namespace ortavis::map {

// The list file of the calibrated pictures, "Maps.ini" in the maps folder.
constexpr const char* kMapListFile = "Maps.ini";
// Our key for the projection of a picture: "Mercator" or "Latitude/Longitude" (the default).
constexpr const char* kProjectionKey = "Projection";

// True for a file name the maps folder holds as a picture: a picture extension, and not one of
// the position markers ("pos_" ... ".bmp").
bool isMapPictureName(const std::string& fileName);

// A calibration file read into a map record (picture size, corners, projection) and the picture
// names it gives, in the order they are tried.
struct CalibrationFile {
    MapRecord record;
    std::vector<std::string> pictureNames;
    std::string title;
    std::string error;  // empty when the file gave both corners
    std::string notice; // what the user should know of an accepted file (its projection)
};

// How far (picture pixels) a calibration point of a map in a projection we do not compute may
// lie from where Latitude/Longitude puts it.
constexpr double kMaxOffPixels = 2.0;

// OziExplorer ".map": line 2 the title, line 3 the picture (line 2 in old files), "MMPXY" n the
// pixel of "MMPLL" n (1 the north-west, 3 the south-east corner), without MMPLL lines the
// "PointNN" calibration points (two or more), "IWH" the picture size, "Map Projection"
// Mercator or Latitude/Longitude; other projections are read as Latitude/Longitude (with a
// notice) only where that places the points given. Fields are compared trimmed.
CalibrationFile parseOziMap(std::string_view text);
// Map Calibrator ".gmi": line 2 the picture, line 5 "x;y;west;north", the line before "Border
// and Scale" (or the last line) "x;y;east;south".
CalibrationFile parseGmi(std::string_view text);

// Looks a picture named in a calibration file up: as given, else its base name (after the last
// "\" or "/") in the calibration file's folder, without regard to case. Empty when not found.
std::string findPicture(const std::string& named, const std::string& calibrationFolder);

// The candidate maps of a point in the map choice.
struct MapCandidate {
    int index = 0;
    double size = 0;
};

// What the map choice needs of the window's view.
struct MapChoiceView {
    double zoomFactor = 0; // 0: the whole picture is fitted
    int windowWidth = 800;
    bool threeD = false;
    double viewKm = 0; // GreatCircleKm across the current view
};

// The map list of the map window: entry 1 the world map, entries 2... the calibrated pictures of
// the maps folder, and the current map.
class MapList {
public:
    static constexpr int kWorldMap = 1;

    explicit MapList(std::string mapsFolder);

    // MapsLesen: reads the folder and the list file anew. The current map stays current when it
    // is still listed (by name), else the world map is.
    void MapsLesen();
    // MapSave: writes every key of the map (0 = the current map) into the list file.
    bool MapSave(int index = 0);
    // Imports a calibration file: the picture is copied into the maps folder when it lies
    // elsewhere, the record is saved with its layer flags cleared, the list read again and the
    // new map made current.
    struct ImportResult {
        bool ok = false;
        std::string error;
        int index = 0;
        std::string notice; // of an accepted file: how it was read
    };
    ImportResult CalMapImport(const std::string& mapFile);
    ImportResult CalGMIImport(const std::string& gmiFile);
    // Appends text to a map's alias and saves it (the places around an imported map).
    void appendToAlias(int index, const std::string& text);

    // "Kalib / not show": while on, the map choice keeps the current map unless the next map is
    // requested (the user calibrates it).
    void setKeepCurrent(bool on) { m_keepCurrent = on; }
    bool keepCurrent() const { return m_keepCurrent; }
    // Writes a map's edited calibration into its record and the list file. A map whose spans
    // are still zero is kept (the choice skips it).
    bool saveCalibration(int index, const MapCalibration& calibration);

    // SelectMap: chooses the map for a point; true when the current map changed.
    bool SelectMap(double lonDeg, double latDeg, bool nextMap, const MapChoiceView& view);
    // The active maps that strictly contain the point, smallest first. Entries whose
    // calibration spans nothing are never candidates.
    std::vector<MapCandidate> candidates(double lonDeg, double latDeg) const;

    // Sets the current map directly (the list box). False for an index not in the list.
    bool setCurrent(int index);
    int current() const { return m_current; }
    const MapRecord& currentMap() const { return record(m_current); }
    const MapRecord& record(int index) const;
    MapRecord& record(int index);
    int count() const { return static_cast<int>(m_maps.size()); }
    // The index of a map by its name (section), 0 when not listed.
    int indexOf(const std::string& name) const;
    // Records the size of a picture that the list file does not know yet, and saves it.
    void setPictureSize(int index, int width, int height);

    const std::string& folder() const { return m_folder; }
    std::string listFile() const;
    // How many times the list was read: part of the redraw key.
    int generation() const { return m_generation; }

private:
    ImportResult importRecord(CalibrationFile cal, const std::string& calibrationFile);

    std::string m_folder;
    std::vector<MapRecord> m_maps; // [0] is map 1, the world map
    int m_current = kWorldMap;
    int m_step = 0;
    int m_requestedStep = 0;
    int m_generation = 0;
    bool m_keepCurrent = false;
};

} // namespace ortavis::map
