#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QPointF>

#include "map/map_view.h"

namespace ortavis::platform {
class SqliteDb;
}

namespace ortavis::map {

// The street the vehicle is on, as the vector map last saw it; the navigation display reads it.
struct CurrentStreet {
    std::int64_t wayId = 0;    // the way followed; 0 when none is known
    std::string name;          // the shown name of its "|" list
    std::string number;        // road number (item 2 of the list)
    int speedCode = 0;         // characters 4-5 of the way's TYPID
    int structure = 0;         // structure code d4 of its StreetTyp
    bool uncertain = false;    // the cache held only part of the way's points
    double distance = 1000;    // set by the navigation display; 1000 when no street is known
    double angle = 360;        // set by the navigation display; 360 when no street is known
    std::vector<PointE5> path; // the way's points, longitude first

    bool known() const { return wayId != 0; }
    // The speed the code stands for: 10 to 19 mean ten times as much.
    int speedKmh() const { return speedCode >= 10 && speedCode <= 19 ? speedCode * 10 : speedCode; }
};

// The point whose street the map follows: the position while the GPS is connected (none before
// its first fix), else the destination.
std::optional<PointE5> streetReference(bool gpsConnected, std::optional<PointE5> position,
                                       std::optional<PointE5> destination);

// Follows the street under a reference point through the drawings of the vector map. The record
// survives between drawings: a way stays the current street as long as the point lies on it.
class CurrentStreetTracker {
public:
    // Before a drawing: the reference point (the GPS position, or the destination while the GPS
    // is not connected; none when neither is known) and the speed in the program's unit. The way
    // followed is kept when the point lies on its path within 6 + speed / 3 pixels of this view;
    // otherwise the record is cleared and the drawing looks for the way under the point.
    void beginDrawing(const MapView& view, std::optional<PointE5> reference, double speed);

    // While drawing: a road way as the renderer read it, its points in window pixels of the view
    // (`window`) and in map units (`points`), from the cache table of display level `level`.
    void offerWay(std::int64_t wayId, const std::string& typId, const std::string& nameList,
                  int streetTyp, bool german, int level, std::span<const QPointF> window,
                  std::span<const PointE5> points);

    // After the ways: the street chosen in this drawing becomes the current one; it is marked
    // uncertain when the cache holds its points with gaps or not from the first one on.
    void endDrawing(platform::SqliteDb& cache);

    const CurrentStreet& current() const { return m_street; }
    // The tolerance of the last drawing, in pixels.
    double tolerance() const { return m_tolerance; }

private:
    struct Candidate {
        CurrentStreet street;
        std::string typId;
        int level = 0;
        double distance = 0;    // pixels from the reference point
        bool continues = false; // begins or ends where the way just left did
    };

    CurrentStreet m_street;
    std::optional<QPointF> m_reference; // in window pixels of the drawing under way
    double m_tolerance = 6;
    std::optional<Candidate> m_found;
    std::vector<PointE5> m_leftEnds; // the ends of the way the point has just left
};

} // namespace ortavis::map
