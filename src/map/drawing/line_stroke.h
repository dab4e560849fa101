#pragma once

#include <span>
#include <vector>

#include <QColor>
#include <QLineF>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace ortavis::map {

// Squared distance (pixels squared) of p from the segment a-b.
double segmentDistance2(QPointF p, QPointF a, QPointF b);

// Draws wide lines with round joins the way the painter's stroker draws them, at a fraction of
// its cost. The stroker turns every round end and join into curves and hands the outline to the
// general rasterizer, which costs more the more edges a shape has. Here each segment is a
// flat-ended line, which the rasterizer fills as a plain quadrilateral; where two segments meet,
// both reach on a little beyond the joint, which fills the notch between their ends; sharp
// turns and round ends get a small polygon disc. With anti-aliasing and an opaque colour the
// picture is the stroker's to within a tenth of a pixel along the outline, and the joints leave
// no seam across the line, since each lies well inside a shape that covers it whole.
class LineStroker {
public:
    // `visible`: the part of the surface that shows; joints and ends farther outside it than
    // the pen's half width are left out.
    explicit LineStroker(const QRectF& visible) : m_visible(visible) {}

    // A polyline of the given opaque colour and width (pixels), with round ends or flat ones.
    void draw(QPainter& painter, const QColor& colour, double width,
              std::span<const QPointF> points, bool roundEnds);

private:
    void addDisc(QPointF centre, double radius);
    bool shows(QPointF p, double radius) const;

    QRectF m_visible;
    std::vector<QLineF> m_lines;
    QPainterPath m_discs;
    std::vector<QPointF> m_unitCircle;
    int m_circleCorners = 0;
};

} // namespace ortavis::map
