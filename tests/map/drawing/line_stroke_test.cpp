#include "map/drawing/line_stroke.h"

#include <cmath>
#include <string>
#include <vector>

#include <QPainter>
#include <gtest/gtest.h>

namespace ortavis::map {
namespace {

constexpr int kSize = 200;
const QColor kRoad(250, 150, 0);
const QColor kGround(230, 230, 230);

QImage ground() {
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(kGround);
    return image;
}

// The same line drawn by the painter's own stroker, with round joins and the given ends.
QImage byQt(const std::vector<QPointF>& points, double width, bool roundEnds) {
    QImage image = ground();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(
        QPen(kRoad, width, Qt::SolidLine, roundEnds ? Qt::RoundCap : Qt::FlatCap, Qt::RoundJoin));
    p.drawPolyline(points.data(), static_cast<int>(points.size()));
    return image;
}

QImage byStroker(const std::vector<QPointF>& points, double width, bool roundEnds,
                 QRectF visible = QRectF(0, 0, kSize, kSize)) {
    QImage image = ground();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    LineStroker(visible).draw(p, kRoad, width, points, roundEnds);
    return image;
}

// How much of a pixel the road covers, 0 to 1, read from its green channel (ground 230, road
// 150).
double coverage(QRgb c) {
    return std::clamp((230.0 - qGreen(c)) / 80.0, 0.0, 1.0);
}

struct StrokeCase {
    const char* name;
    std::vector<QPointF> points;
    double width;
    bool roundEnds;
};

void PrintTo(const StrokeCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<QPointF> arcPoints(QPointF centre, double radius, double fromDeg, double toDeg,
                               double stepDeg) {
    std::vector<QPointF> p;
    for (double a = fromDeg; a <= toDeg + 1e-9; a += stepDeg)
        p.push_back(centre + radius * QPointF(std::cos(a * M_PI / 180), std::sin(a * M_PI / 180)));
    return p;
}

class LineStrokeShapes : public ::testing::TestWithParam<StrokeCase> {};

// Pixel by pixel, the picture is the stroker's to within what anti-aliasing rounds: along the
// whole outline the edge moves by less than a twentieth of a pixel on average, and no pixel's
// coverage differs by a third.
TEST_P(LineStrokeShapes, CoversWhatTheRoundJoinStrokerCovers) {
    const StrokeCase& c = GetParam();
    const QImage expected = byQt(c.points, c.width, c.roundEnds);
    const QImage drawn = byStroker(c.points, c.width, c.roundEnds);
    double area = 0, moved = 0, worst = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double e = coverage(expected.pixel(x, y)), d = coverage(drawn.pixel(x, y));
            area += e;
            moved += std::abs(d - e);
            worst = std::max(worst, std::abs(d - e));
        }
    ASSERT_GT(area, 50);
    double outline = M_PI * c.width;
    for (std::size_t i = 1; i < c.points.size(); ++i)
        outline += 2 * std::hypot(c.points[i].x() - c.points[i - 1].x(),
                                  c.points[i].y() - c.points[i - 1].y());
    EXPECT_LT(moved / outline, 0.05) << "area " << area << ", " << moved << " pixels moved";
    EXPECT_LT(worst, 0.34);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LineStrokeShapes,
    ::testing::Values(
        StrokeCase{"StraightWithRoundEnds", {{30, 40}, {170, 160}}, 10, true},
        StrokeCase{"StraightWithFlatEnds", {{30, 40}, {170, 160}}, 14, false},
        // Many points on a gentle curve: each joint is covered by its bisector line.
        StrokeCase{"GentleCurve", arcPoints({100, 260}, 200, 235, 305, 3), 9, true},
        StrokeCase{"TightCircleArc", arcPoints({100, 100}, 50, 0, 270, 15), 12, true},
        // Sharp turns get a disc: a zigzag and a hairpin.
        StrokeCase{"Zigzag", {{20, 100}, {60, 40}, {100, 160}, {140, 40}, {180, 100}}, 10, true},
        StrokeCase{"Hairpin", {{40, 60}, {160, 100}, {40, 140}}, 12, false},
        StrokeCase{"RightAngles", {{30, 30}, {170, 30}, {170, 170}, {30, 170}}, 16, true},
        StrokeCase{"ThinLine", arcPoints({100, 100}, 70, 10, 200, 20), 2, true},
        // Points repeated and very close together, as simplified map ways have them.
        StrokeCase{"RepeatedAndClosePoints",
                   {{20, 20}, {20, 20}, {60, 60}, {60.3, 60.2}, {60.6, 60.1}, {120, 80}, {180, 80}},
                   8,
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// A straight road of many points: every pixel along its middle is the road's colour. Segments
// with flat ends meeting there would each cover the pixels on a joint only in part, which shows
// as a line across the road.
TEST(LineStroke, JointsLeaveNoSeamAcrossTheLine) {
    std::vector<QPointF> points;
    for (int i = 0; i <= 40; ++i) points.emplace_back(10 + i * 4.37, 97.3 + i * 0.11);
    const QImage drawn = byStroker(points, 9, true);
    for (int x = 12; x < 180; ++x) {
        const double y = 97.3 + (x - 10) / 4.37 * 0.11;
        EXPECT_EQ(drawn.pixel(x, static_cast<int>(std::floor(y))), kRoad.rgb()) << "x " << x;
    }
}

// Ends and joints far outside the visible part are left out; what shows stays the same.
TEST(LineStroke, LeavesOutWhatLiesOutsideTheVisiblePart) {
    const std::vector<QPointF> points = {{-400, 100}, {-200, 60}, {100, 100}, {300, 140}};
    const QImage all = byStroker(points, 10, true, QRectF(-1000, -1000, 3000, 3000));
    const QImage visible = byStroker(points, 10, true);
    EXPECT_EQ(all, visible);
}

// Nothing is drawn for a line without length.
TEST(LineStroke, DrawsNothingForALineWithoutLength) {
    EXPECT_EQ(byStroker({{50, 50}, {50, 50}}, 10, true), ground());
    EXPECT_EQ(byStroker({{50, 50}}, 10, true), ground());
}

} // namespace
} // namespace ortavis::map
