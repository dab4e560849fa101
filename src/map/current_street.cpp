#include "map/current_street.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "map/drawing/graphics.h"
#include "map/drawing/line_stroke.h"
#include "map/osm_renderer.h"
#include "platform/sqlite_db.h"

namespace ortavis::map {

namespace {

constexpr int kStreetPath = 1; // the drawing surface's path that holds the way followed

// Whether the point lies on the line drawn with a pen of twice the tolerance: within the
// tolerance of it, on either side.
bool onLine(std::span<const QPointF> line, QPointF point, double tolerance) {
    if (line.size() < 2) return false;
    cGraphics surface;
    surface.PathAddLines(kStreetPath, line, static_cast<int>(line.size()), false);
    return surface.PathPtAtPath(kStreetPath, point.x(), point.y(), 2 * tolerance);
}

// Pixels from the point to the nearest segment of the line.
double lineDistance(std::span<const QPointF> line, QPointF p) {
    double best = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, segmentDistance2(p, line[i], line[i + 1]));
    return std::sqrt(best);
}

int typDigits(const std::string& typId, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count && i < typId.size(); ++i) {
        if (typId[i] < '0' || typId[i] > '9') break;
        value = value * 10 + (typId[i] - '0');
    }
    return value;
}

} // namespace

std::optional<PointE5> streetReference(bool gpsConnected, std::optional<PointE5> position,
                                       std::optional<PointE5> destination) {
    return gpsConnected ? position : destination;
}

void CurrentStreetTracker::beginDrawing(const MapView& view, std::optional<PointE5> reference,
                                        double speed) {
    m_found.reset();
    m_tolerance = 6 + std::max(speed, 0.0) / 3;
    m_reference.reset();
    if (reference) {
        const PixelPoint p = view.toWindow(reference->lonE5 / 1e5, reference->latE5 / 1e5);
        m_reference = QPointF(p.x, p.y);
    }
    if (m_street.known() && m_reference) {
        std::vector<QPointF> line;
        line.reserve(m_street.path.size());
        for (const PointE5& p : m_street.path) {
            const PixelPoint w = view.toWindow(p.lonE5 / 1e5, p.latE5 / 1e5);
            line.emplace_back(w.x, w.y);
        }
        if (onLine(line, *m_reference, m_tolerance)) return;
    }
    m_leftEnds.clear();
    if (m_street.known() && !m_street.path.empty())
        m_leftEnds = {m_street.path.front(), m_street.path.back()};
    m_street = CurrentStreet{};
}

void CurrentStreetTracker::offerWay(std::int64_t wayId, const std::string& typId,
                                    const std::string& nameList, int streetTyp, bool german,
                                    int level, std::span<const QPointF> window,
                                    std::span<const PointE5> points) {
    if (!m_reference || window.size() < 2 || window.size() != points.size()) return;
    if (typId.empty() || (typId[0] != '3' && typId[0] != '4')) return; // roads only
    if (m_street.known() && wayId != m_street.wayId) return;           // the way followed stays
    // Most ways lie far from the point: their box says so before any outline is made.
    const QPointF r = *m_reference;
    const double t = m_tolerance;
    const auto [minX, maxX] = std::minmax_element(
        window.begin(), window.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
    const auto [minY, maxY] = std::minmax_element(
        window.begin(), window.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
    if (r.x() < minX->x() - t || r.x() > maxX->x() + t || r.y() < minY->y() - t ||
        r.y() > maxY->y() + t)
        return;
    double distance = 0;
    bool continues = false;
    if (!m_street.known()) {
        if (!onLine(window, r, t)) return;
        // Where ways meet, the point lies on each of them: the way that goes on from the one just
        // left is the street, else the nearest one.
        distance = lineDistance(window, r);
        for (const PointE5& end : m_leftEnds)
            continues |= points.front() == end || points.back() == end;
        if (m_found &&
            std::pair(!m_found->continues, m_found->distance) <= std::pair(!continues, distance))
            return;
    }
    Candidate c;
    c.street.wayId = wayId;
    c.street.name = wayLabelName(nameList, 0, 0, german);
    c.street.number = nameItem(nameList, 1);
    c.street.speedCode = typDigits(typId, 3, 2);
    c.street.structure = streetTyp % 10;
    c.street.path.assign(points.begin(), points.end());
    c.typId = typId;
    c.level = level;
    c.distance = distance;
    c.continues = continues;
    m_found = std::move(c);
}

void CurrentStreetTracker::endDrawing(platform::SqliteDb& cache) {
    if (!m_found) return;
    Candidate& c = *m_found;
    // The cache table numbers a way's points from 0 on; a way cut short misses some of them.
    bool complete = false;
    platform::SqliteStatement q = cache.prepare(
        "SELECT COUNT(*), MIN(POINTNR), MAX(POINTNR) FROM Level_" +
        std::to_string(std::clamp(c.level, 1, 15)) + " WHERE TYPID = ? AND WayID = ?");
    if (q.valid()) {
        q.bind(1, c.typId).bind(2, c.street.wayId);
        if (q.step())
            complete = q.columnInt(1) == 0 && q.columnInt(2) + 1 == q.columnInt(0) &&
                       q.columnInt(0) == static_cast<std::int64_t>(c.street.path.size());
    }
    c.street.uncertain = !complete;
    if (c.street.wayId == m_street.wayId) {
        c.street.distance = m_street.distance;
        c.street.angle = m_street.angle;
    }
    m_street = std::move(c.street);
    m_found.reset();
}

} // namespace ortavis::map
