/*
 * Writes the current position to a file named in the settings, at most once per configured
 * interval, for other programs to read. Each position is formatted by coordinateLinkText, written
 * to a ".tmp" sibling and renamed over the target. A last-write tick shared in this file throttles
 * the writes, and resetCoordinateLinkInterval clears it. Writing is off while the file name is
 * empty or the interval is not positive.
 */
#include "gps/coordinate_link.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/clock.h"
#include "base/debug_log.h"

namespace ortavis::gps {

namespace {
// Tick of the last write attempt in milliseconds; -1 means none yet, so the next call writes at
// once.
std::int64_t g_lastWriteTick = -1;

std::string degrees(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    // The search resumes after the inserted text, so a replacement that itself contains the
    // placeholder is not expanded again.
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
    // With values 1 and a URL template, "#1" takes the latitude and "#2" the longitude. Otherwise
    // the line is "lat,lon", for example 48.500000,11.250000. Either form ends with CR LF.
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
    // Skips while less than the interval has passed, as with a 5 s interval, the last write at
    // 10000 ms and now 13000 ms. A tick below the last one writes at once; the tick is set before
    // writing, so a failed write waits for the next interval.
    if (g_lastWriteTick >= 0 && tick - g_lastWriteTick < settings.intervalSeconds * 1000LL &&
        tick >= g_lastWriteTick) {
        return;
    }
    g_lastWriteTick = tick;
    // The position is the user's own: the file is readable by the user alone. It is written
    // every few seconds, so it goes without the disk syncs of the settings files.
    const std::string temp = settings.file + ".tmp";
    const std::string text = coordinateLinkText(settings, state.Latitude, state.Longitude);
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // fchmod enforces 0600 even when the temporary file already existed with other rights, because
    // the open mode only applies to a new file. A short write counts as a failure.
    bool written = fd >= 0 && ::fchmod(fd, 0600) == 0 &&
                   ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) written = ::close(fd) == 0 && written;
    if (!written) {
        core::debugCheckpoint("Coordinate link file " + settings.file, 1);
        std::remove(temp.c_str());
        return;
    }
    // The rename replaces the target in one step; on failure the old file stays and the temporary
    // one is removed.
    if (std::rename(temp.c_str(), settings.file.c_str()) != 0) {
        core::debugCheckpoint("Coordinate link file " + settings.file, 2);
        std::remove(temp.c_str());
    }
}

void resetCoordinateLinkInterval() {
    g_lastWriteTick = -1;
}

} // namespace ortavis::gps
