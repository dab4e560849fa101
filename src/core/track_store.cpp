#include "core/track_store.h"

namespace ortavis::core {

TrackStore::TrackStore() = default;
TrackStore::~TrackStore() = default;
bool TrackStore::addPoint(const TrackPoint&) {
    return false;
}

namespace {
TrackStore* g_store = nullptr;
}
TrackStore* mainTrackStore() {
    return g_store;
}
void setMainTrackStore(TrackStore* store) {
    g_store = store;
}

} // namespace ortavis::core
