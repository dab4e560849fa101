#include "map/drawing/line_stroke.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace ortavis::map {

namespace {

// How far (pixels) a disc's polygon may fall inside its circle: less than the anti-aliased
// edge shows.
constexpr double kDiscTolerance = 0.1;

// How far (pixels) the segments reaching on beyond a joint may stick out of the round join they
// stand for; a sharper turn gets a disc.
constexpr double kJointOvershoot = 0.25;

// Segments reach at least this far (pixels) beyond a joint, so that each covers the joint whole:
// two flat ends meeting there would each cover the pixels on the joint only in part, which
// shows as a faint seam across the line.
constexpr double kSeamCover = 1.0;

double dot(QPointF a, QPointF b) {
    return a.x() * b.x() + a.y() * b.y();
}

} // namespace

bool LineStroker::shows(QPointF p, double radius) const {
    const double m = radius + 1;
    return p.x() >= m_visible.left() - m && p.x() <= m_visible.right() + m &&
           p.y() >= m_visible.top() - m && p.y() <= m_visible.bottom() + m;
}

void LineStroker::addDisc(QPointF centre, double radius) {
    // Corners so that each side stays within the tolerance of the circle.
    const double half = radius > kDiscTolerance ? std::acos(1 - kDiscTolerance / radius) : M_PI;
    const int corners = std::clamp(static_cast<int>(std::ceil(M_PI / half)), 8, 64);
    if (corners != m_circleCorners) {
        m_unitCircle.resize(corners);
        for (int k = 0; k < corners; ++k)
            m_unitCircle[k] = {std::cos(2 * M_PI * k / corners), std::sin(2 * M_PI * k / corners)};
        m_circleCorners = corners;
    }
    m_discs.moveTo(centre + m_unitCircle[0] * radius);
    for (int k = 1; k < corners; ++k) m_discs.lineTo(centre + m_unitCircle[k] * radius);
    m_discs.closeSubpath();
}

void LineStroker::draw(QPainter& painter, const QColor& colour, double width,
                       std::span<const QPointF> points, bool roundEnds) {
    const double r = width / 2;
    m_lines.clear();
    m_discs.clear();
    m_discs.setFillRule(Qt::WindingFill);
    QPointF first, last, direction;
    bool started = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF p = points[i];
        if (i == 0) {
            first = last = p;
            continue;
        }
        const QPointF step = p - last;
        const double length = std::hypot(step.x(), step.y());
        if (length == 0) continue;
        const QPointF d = step / length;
        QLineF segment(last, p);
        if (started) {
            // The notch between the two flat ends on the outer side of the turn: both
            // segments reach on beyond the joint as far as the notch is wide, which covers it;
            // the round join bulges beyond their corners by r * sin^2(turn / 2) / 2 at most.
            const QPointF diff = d - direction;
            const double sinHalf2 = dot(diff, diff) / 4;
            if (dot(d, direction) < -0.5 || r * sinHalf2 / 2 > kJointOvershoot) {
                if (shows(last, r)) addDisc(last, r);
            } else {
                const double reach = std::max(r * std::sqrt(sinHalf2), std::min(kSeamCover, r));
                m_lines.back().setP2(m_lines.back().p2() + direction * reach);
                segment.setP1(last - d * reach);
            }
        }
        m_lines.push_back(segment);
        direction = d;
        started = true;
        last = p;
    }
    if (!started) return;
    if (roundEnds) {
        if (shows(first, r)) addDisc(first, r);
        if (shows(last, r)) addDisc(last, r);
    }
    const QPen& pen = painter.pen();
    if (pen.color() != colour || pen.widthF() != width || pen.capStyle() != Qt::FlatCap ||
        pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern)
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawLines(m_lines.data(), static_cast<int>(m_lines.size()));
    if (!m_discs.isEmpty()) painter.fillPath(m_discs, colour);
}

double segmentDistance2(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double len2 = QPointF::dotProduct(d, d);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0;
    const QPointF q = a + d * t - p;
    return QPointF::dotProduct(q, q);
}

} // namespace ortavis::map
