#include "platform/gpsd_source.h"

#include <cmath>

#include <gps.h>

namespace ortavis::platform {

namespace {
// Days from 1899-12-30 (the date-time epoch of the program) to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;
} // namespace

struct GpsdSource::Impl {
    gps_data_t data{};
    bool open = false;
};

GpsdSource::GpsdSource() : m(std::make_unique<Impl>()) {}
GpsdSource::~GpsdSource() {
    close();
}

bool GpsdSource::isOpen() const {
    return m->open;
}

bool GpsdSource::open(const std::string& host, const std::string& port, int waitMs) {
    close();
    if (::gps_open(host.c_str(), port.c_str(), &m->data) != 0) return false;
    m->open = true;
    // gpsd greets every client with its version; without that greeting it is not gpsd.
    if (::gps_stream(&m->data, WATCH_ENABLE | WATCH_JSON, nullptr) != 0 ||
        !::gps_waiting(&m->data, waitMs * 1000) || ::gps_read(&m->data, nullptr, 0) <= 0) {
        close();
        return false;
    }
    return true;
}

void GpsdSource::close() {
    if (!m->open) return;
    ::gps_close(&m->data);
    m->data = gps_data_t{};
    m->open = false;
}

std::optional<LocationReport> GpsdSource::poll() {
    std::optional<LocationReport> newest;
    // A bounded number of messages per call, so a flood cannot hold the receive tick.
    for (int i = 0; m->open && i < 50 && ::gps_waiting(&m->data, 0); ++i) {
        if (::gps_read(&m->data, nullptr, 0) < 0) {
            close();
            break;
        }
        const gps_fix_t& fix = m->data.fix;
        if (!(m->data.set & MODE_SET) || !(m->data.set & TIME_SET) || fix.time.tv_sec == 0)
            continue;
        LocationReport r;
        r.timeDays = kUnixEpochDays +
                     (static_cast<double>(fix.time.tv_sec) + fix.time.tv_nsec * 1e-9) / 86400.0;
        r.status = fix.mode >= MODE_2D ? 4 : 1;
        if (fix.mode >= MODE_2D && std::isfinite(fix.latitude) && std::isfinite(fix.longitude)) {
            r.latitude = fix.latitude;
            r.longitude = fix.longitude;
        }
        if (fix.mode >= MODE_3D && std::isfinite(fix.altMSL)) r.altitude = fix.altMSL;
        if (std::isfinite(fix.eph)) r.errorRadius = fix.eph;
        newest = r;
    }
    return newest;
}

} // namespace ortavis::platform
