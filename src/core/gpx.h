#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ortavis::core {

// GPX, the exchange format of GPS programs. Texts here are UTF-8, as in the file; times are
// UTC seconds since 1970.
struct GpxPoint {
    double lat = 0;
    double lon = 0;
    std::optional<double> ele;
    std::optional<double> time;
    std::optional<double> speedMs;
    std::optional<double> courseDeg;
    std::optional<int> satellites;
    std::string name; // waypoints
    std::string desc;
    std::string link;
};

// A track segment or a route: one run of points.
struct GpxRun {
    std::string name;
    std::string desc;
    int number = 0;
    bool route = false;
    std::vector<GpxPoint> points;
};

struct GpxFile {
    std::string name;
    std::string desc;
    std::optional<double> time;
    std::vector<GpxRun> runs;
    std::vector<GpxPoint> waypoints;
    int skippedPoints = 0; // points with missing or impossible coordinates
};

struct GpxReadResult {
    std::optional<GpxFile> file;
    std::string error; // why there is no file
};

// Reads GPX 1.0 and 1.1 as other programs write them: namespaces and unknown elements are
// ignored, routes count as runs, every segment of a track is a run of its own. A document type
// declaration is refused (GPX needs none, and entities are the way to hostile files).
GpxReadResult readGpx(const std::string& path);

// Writes GPX 1.1 (tracks with segments, waypoints) through a temporary file that replaces the
// target only when complete (a new file readable by the user alone). Speed and course go into
// Garmin's TrackPointExtension, which other programs read. Empty on success, else the error.
std::string writeGpx(const std::string& path, const GpxFile& file);

// "2024-05-01T10:00:00Z", also with fractions and offsets; no zone counts as UTC.
std::optional<double> parseGpxTime(const std::string& text);
std::string gpxTimeText(double utcSeconds);

} // namespace ortavis::core
