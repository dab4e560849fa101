#include "gps/coordinate_link.h"

#include <cstdint>
#include <cstdio>
#include <fstream>

#include "base/clock.h"
#include "base/debug_log.h"

namespace ortavis::gps {

namespace {
std::int64_t g_lastWriteTick = -1;

std::string degrees(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += with.size()) {
        text.replace(p, what.size(), with);
    }
}
} // namespace

CoordinateLinkSettings& coordinateLinkSettings() {
    return core::registrySettings().coordinateLink;
}

std::string coordinateLinkText(const CoordinateLinkSettings& settings, double latDeg,
                               double lonDeg) {
    if (settings.values == 1 && !settings.url.empty()) {
        std::string text = settings.url;
        replaceAll(text, "#1", degrees(latDeg));
        replaceAll(text, "#2", degrees(lonDeg));
        return text + "\r\n";
    }
    return degrees(latDeg) + "," + degrees(lonDeg) + "\r\n";
}

void writeCoordinateLink(const GpsState& state) {
    const CoordinateLinkSettings& settings = coordinateLinkSettings();
    if (settings.file.empty() || settings.intervalSeconds <= 0) return;
    const std::int64_t tick = core::clock().tickMs();
    if (g_lastWriteTick >= 0 && tick - g_lastWriteTick < settings.intervalSeconds * 1000LL &&
        tick >= g_lastWriteTick) {
        return;
    }
    g_lastWriteTick = tick;
    const std::string temp = settings.file + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << coordinateLinkText(settings, state.Latitude, state.Longitude);
        if (!out.flush()) {
            core::debugCheckpoint("Coordinate link file " + settings.file, 1);
            std::remove(temp.c_str());
            return;
        }
    }
    if (std::rename(temp.c_str(), settings.file.c_str()) != 0) {
        core::debugCheckpoint("Coordinate link file " + settings.file, 2);
        std::remove(temp.c_str());
    }
}

void resetCoordinateLinkInterval() {
    g_lastWriteTick = -1;
}

} // namespace ortavis::gps
