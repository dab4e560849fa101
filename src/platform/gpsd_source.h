#pragma once

#include <memory>
#include <optional>
#include <string>

namespace ortavis::platform {

// One position report of the location service.
struct LocationReport {
    double timeDays = 0;    // UTC date-time of the fix, days since 1899-12-30
    double latitude = 0;    // decimal degrees, south negative
    double longitude = 0;   // decimal degrees, west negative
    double altitude = 0;    // metres above sea level; 0 when unknown
    double errorRadius = 0; // metres (horizontal); 0 when unknown
    int status = 0;         // 4 while the service delivers fixes, 1 while it waits for one
};

// The location service: gpsd, read through libgps.
class GpsdSource {
public:
    GpsdSource();
    ~GpsdSource();
    GpsdSource(const GpsdSource&) = delete;
    GpsdSource& operator=(const GpsdSource&) = delete;

    // Connects and asks for reports; true once gpsd has answered (within waitMs).
    bool open(const std::string& host, const std::string& port, int waitMs = 3000);
    void close();
    bool isOpen() const;
    // Reads what gpsd has sent without waiting; the newest report among it, if any.
    std::optional<LocationReport> poll();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace ortavis::platform
