/*
 * Stateless helpers for following the position on the map: the timer step with autozoom, the
 * marker's place and size, the information box and its text lines, and the marker pictures a
 * folder offers.
 */
#include "map/map_follow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace ortavis::map {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

FollowStep followStep(bool autozoom, double speedKmh, double zoomFactor, int systemMode) {
    FollowStep step;
    step.zoomFactor = zoomFactor;
    if (autozoom) {
        const double target = zoomFactorForLevel(autozoomLevel(speedKmh));
        step.zoomFactor = autozoomStep(zoomFactor, target);
        step.converging = step.zoomFactor != target;
    }
    // Without autozoom converging stays false, so the machine setting alone picks 450 or 1050 ms;
    // until the stepped factor equals the target exactly, the timer waits 2000 ms.
    step.nextIntervalMs = step.converging ? 2000 : systemMode > 3 ? 1050 : 450;
    return step;
}

MarkerPlacement markerPlacement(const MapView& view, double lonDeg, double latDeg, double courseDeg,
                                int slider) {
    MarkerPlacement m;
    m.centre = view.toWindow(lonDeg, latDeg);
    m.angleDeg = courseDeg;
    // On a rotating view the view's rotation, in degrees, is added and a full turn taken off.
    if (view.rotating()) m.angleDeg = courseDeg + view.rotationRad() * 180 / std::numbers::pi - 360;
    const double scale = view.markerScale(lonDeg, latDeg);
    // The size grows as scale / 1.5 up to 50 at scale 75 and stays there; slider 6 at scale 30
    // gives floor(6 * 20 / 3) = 40 pixels.
    const double s = scale < 75 ? scale / 1.5 : 50;
    m.side = static_cast<int>(std::floor(slider * s / 3));
    return m;
}

InfoBoxPlacement infoBoxPlacement(PixelPoint point, std::size_t textLength, int windowWidth,
                                  double markerScale) {
    InfoBoxPlacement box;
    box.width = std::max(120.0, 4.0 * static_cast<double>(textLength));
    box.width = std::min({box.width, 400.0, std::max(0.0, windowWidth - 50.0)});
    box.left = point.x - box.width / 2;
    if (box.left + box.width > windowWidth - 5) box.left = windowWidth - 5 - box.width;
    // The left clamp runs last, so in a window narrower than the box the box still starts 5 pixels
    // in.
    if (box.left < 5) box.left = 5;
    box.bottom = point.y - (0.25 * markerScale + 5);
    return box;
}

std::vector<std::string> infoTextLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Micro sign, LF, CR and CRLF each end a line; there is always at least one line, and a
        // trailing break adds an empty last one.
        if (c == '\xB5' || c == '\n') {
            lines.emplace_back();
        } else if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

std::vector<std::string> markerFiles(const std::string& mapsFolder) {
    std::vector<std::string> files;
    std::error_code ec;
    // With the error_code overloads a missing folder yields no entries, and an entry whose type
    // cannot be read is skipped.
    for (const auto& entry : std::filesystem::directory_iterator(mapsFolder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        const std::string l = lower(name);
        if (l.find("pos_") != std::string::npos && l.find(".bmp") != std::string::npos)
            files.push_back(name);
    }
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    return files;
}

std::string markerName(const std::string& file) {
    std::string name = file;
    // Each piece is searched in a fresh lower-case copy, since the first erase shifts positions;
    // only its first occurrence goes, so "Pos_Arrow.bmp" becomes "Arrow".
    for (const char* part : {"pos_", ".bmp"}) {
        const std::string l = lower(name);
        if (const std::size_t at = l.find(part); at != std::string::npos)
            name.erase(at, std::string(part).size());
    }
    return name;
}

} // namespace ortavis::map
