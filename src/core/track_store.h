#pragma once

#include <string>

namespace ortavis::core {

// One recorded position.
struct TrackPoint {
    float lonDeg = 0;
    float latDeg = 0;
    int altitudeM = 0;
    int satellites = 0;
    int kmh = 0;
    int courseDeg = 0;
    double time = 0; // local date-time, days since 1899-12-30
    std::string text;
};

// The track store: durable track databases under AppDir/Log/Tracking/.
class TrackStore {
public:
    TrackStore();
    ~TrackStore();
    // Appends the point to the current track. False (and an error text) when it was not stored.
    bool addPoint(const TrackPoint& point);
    const std::string& errorText() const { return m_error; }

private:
    std::string m_error;
};

// The main window's store; null while not created.
TrackStore* mainTrackStore();
void setMainTrackStore(TrackStore* store);

} // namespace ortavis::core
