#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QStringList>

class QPainter;

namespace ortavis::map {

// The nearest place of the map cache to a point, with its distance.
struct NearPlace {
    std::string name; // Windows-1252, the shown item of a "|" list
    double km = 0;
};
std::optional<NearPlace> nearestPlace(const std::string& cacheFile, double lonDeg, double latDeg,
                                      bool german);
// The places of the map cache nearest to a point, nearest first, at most count of them.
std::vector<NearPlace> nearestPlaces(const std::string& cacheFile, double lonDeg, double latDeg,
                                     bool german, std::size_t count);

// The file name "Save..." proposes: the nearest place when the map shows detail (marker scale
// above 10) and that place lies within 25 km; otherwise empty.
std::string proposedPictureName(const std::string& cacheFile, double lonDeg, double latDeg,
                                double markerScale, bool german);

// The save dialog's filter: the picture formats of the list that this system can write (Qt has
// no GIF writer; TIFF needs the image formats plug-in).
QString pictureSaveFilter();

// What the printed page shows besides the picture.
struct PrintTexts {
    QString placeName;        // printed in 12 pt bold underlined above the picture; may be empty
    QString programName;      // "Ortavis"
    QString date;             // "YYYY-MM-DD"
    QString latitudeCaption;  // Text 56
    QString longitudeCaption; // Text 57
    double centreLat = 0, centreLon = 0;
};
// The licence line under every printed map.
constexpr const char* kOsmLicenceLine = "\u00A9 OpenStreetMap contributors, ODbL";

// The picture scaled to at most 700 pixels wide and 1200 high, keeping its proportions.
QImage printScaled(const QImage& picture);

// Lays out the printed page on a painter whose device has the given resolution (dots per
// inch): the place name at (500, 500) twips, the picture below it from x = 1000 twips, a line,
// the program name and date in 7 pt, the centre coordinates in 6 pt and the licence line.
void printMapPage(QPainter& painter, double dpi, const QImage& picture, const PrintTexts& texts);

} // namespace ortavis::map
