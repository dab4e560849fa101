#pragma once

#include <string>
#include <vector>

#include "map/map_view.h"

namespace ortavis::map {

// One tick of the map window's following timer: the zoom factor after the autozoom step and
// the interval until the next tick.
struct FollowStep {
    double zoomFactor = 0;
    int nextIntervalMs = 450;
    bool converging = false; // the autozoom has not reached the level the speed asks for
};
// autozoom: "Autozoom" is checked; systemMode: the performance setting (above 3 a slow machine).
FollowStep followStep(bool autozoom, double speedKmh, double zoomFactor, int systemMode);

// Where and how the position marker is drawn: centred on the position's window point, turned
// clockwise by angleDeg, side pixels on each side.
struct MarkerPlacement {
    PixelPoint centre;
    double angleDeg = 0;
    int side = 0;
};
// slider: the marker size slider (SlidePfeil). With "drehen" the marker points up.
MarkerPlacement markerPlacement(const MapView& view, double lonDeg, double latDeg, double courseDeg,
                                int slider);

// The information box above a point of the map: width by the text's length (4 pixels a
// character, at least 120, at most 400 and at most the window width - 50), centred over the
// point but kept 5 pixels inside the window's left and right edges; its lower edge stands
// 0.25 x markerScale + 5 pixels above the point.
struct InfoBoxPlacement {
    double left = 0;
    double bottom = 0;
    double width = 0;
};
InfoBoxPlacement infoBoxPlacement(PixelPoint point, std::size_t textLength, int windowWidth,
                                  double markerScale);

// A text handed to the map with "\xB5" (the micro sign) for its line breaks, as lines.
std::vector<std::string> infoTextLines(const std::string& text);

// The marker pictures of the maps folder: file names whose lower-case form contains "pos_" and
// ".bmp", sorted without regard to case.
std::vector<std::string> markerFiles(const std::string& mapsFolder);
// The name the marker list shows: the file name without "pos_" and ".bmp".
std::string markerName(const std::string& file);
constexpr const char* kDefaultMarker = "Pos_Arrow.bmp";

// The manual-interaction timers: a manual zoom or pan unchecks "Autozoom" and "Karte scrollen";
// Timer_Zoom checks "Autozoom" again after 17 s, Timer_Fokus "Karte scrollen" after 12 s.
constexpr int kTimerZoomMs = 17000;
constexpr int kTimerFokusMs = 12000;
constexpr int kTimerStartMs = 13000;
constexpr int kManualZoomRedrawMs = 250;
constexpr int kTimerShowMapFirstMs = 3000;
constexpr int kTimerLoadCacheMs = 50;

} // namespace ortavis::map
