/*
 * Tests the cGraphics drawing surface and its helpers (cFont, cBitmap, cPicture24, cGDIP) by
 * drawing onto QImages and reading back pixels, transforms, paths and error codes. A test attaches
 * a surface with CreateFromDevice, CreateFromPainter or GetGraphicsContext, draws, then calls
 * Dispose (or ends the painter) before it reads pixels. Colours are mostly platform blue-green-red
 * integers, which RGBtoARGB turns into opaque ARGB; an ARGB flag, or a DrawString colour above 24
 * bits, passes the value through as it is. Two parameterised suites compare strip-wise line
 * drawing and point-wise image drawing with Qt's one-pass painter under shifts, clips and device
 * pixel ratios. Failures travel through the GraphicsErrorHandler that a cGDIP is given.
 */
#include "map/drawing/graphics.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <QPainter>
#include <gtest/gtest.h>

#include "support/case_names.h"

namespace ortavis::map {
namespace {

// Fully transparent premultiplied ARGB, which is what blank() fills with, so a pixel still equal
// to this was never touched.
constexpr QRgb kClear = 0;
// What platform colour 255 becomes once drawn: alpha FF and red FF, as QImage::pixel reports it.
constexpr QRgb kOpaqueRed = 0xFFFF0000u;

// Premultiplied ARGB cleared to transparent, 60 by 60 unless sizes are given.
QImage blank(int w = 60, int h = 60) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Records each report as "class|description|status", so one EXPECT_EQ can check the whole sequence
// and its order.
struct ErrorLog final : GraphicsErrorHandler {
    void graphicsError(std::string_view cls, std::string_view description, int status) override {
        entries.push_back(std::string(cls) + "|" + std::string(description) + "|" +
                          std::to_string(status));
    }
    std::vector<std::string> entries;
};

// --- Colours ----------------------------------------------------------------------------------

struct ColourCase {
    // A signed 64-bit input, so negative values and values past 24 bits can be passed in.
    std::int64_t platform;
    std::uint32_t argb;
};
class RGBtoARGBTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(RGBtoARGBTest, SwapsRedAndBlueAndMakesOpaque) {
    EXPECT_EQ(RGBtoARGB(GetParam().platform), GetParam().argb) << GetParam().platform;
}

// The platform value keeps red in its low byte. 0x123456 has blue 0x12, green 0x34 and red 0x56,
// and becomes 0xFF563412. Zero, negative values and anything from 0x1000000 up give opaque black.
INSTANTIATE_TEST_SUITE_P(
    Colours, RGBtoARGBTest,
    ::testing::Values(ColourCase{255, 0xFFFF0000u},       // platform red
                      ColourCase{65280, 0xFF00FF00u},     // green
                      ColourCase{16711680, 0xFF0000FFu},  // blue
                      ColourCase{65535, 0xFFFFFF00u},     // yellow
                      ColourCase{0x123456, 0xFF563412u},  // bytes swapped, green kept
                      ColourCase{0xFFFFFF, 0xFFFFFFFFu},  // white
                      ColourCase{0, 0xFF000000u},         // zero: black
                      ColourCase{-5, 0xFF000000u},        // negative: black
                      ColourCase{0x1000000, 0xFF000000u}, // above 24 bits: black
                      ColourCase{0xFF00FF00, 0xFF000000u}),
    [](const auto& info) {
        // The platform's blue-green-red value in hex, as a colour picker writes it.
        const std::int64_t v = info.param.platform;
        // Large enough for any 64-bit value in hex.
        char hex[32];
        // Test names may hold only letters, digits and underscores, so a minus sign becomes a
        // "minus" word. -5 gives "Bgr_minus000005" and 255 gives "Bgr_0000FF".
        std::snprintf(hex, sizeof hex, "%06llX", static_cast<unsigned long long>(v < 0 ? -v : v));
        return std::string(v < 0 ? "Bgr_minus" : "Bgr_") + hex;
    });

TEST(Graphics, RedLineIsRedWhereItIsDrawnAndNowhereElse) {
    QImage image = blank();
    cGraphics g;
    ASSERT_EQ(g.CreateFromDevice(&image), kOk);
    // Colour, pen width, then the two end points (5,30) and (55,30); the pixel checks below depend
    // on this order.
    EXPECT_EQ(g.DrawLineI(255, 3, 5, 30, 55, 30), kOk); // platform red
    g.Dispose();
    EXPECT_EQ(image.pixel(30, 30), kOpaqueRed);
    EXPECT_EQ(image.pixel(5, 30), kOpaqueRed);
    // Five pixels above the line, well outside a pen 3 pixels wide.
    EXPECT_EQ(image.pixel(30, 25), kClear);
    // Three pixels past the end point at x 55. A round or square cap would reach only 1.5 pixels
    // beyond it, so this checks that no drawing spills out there.
    EXPECT_EQ(image.pixel(58, 30), kClear); // flat ends stop at the end point
}

// A profile's line: several points per pixel column, with the steps back of its lowest and
// highest point, and now and then a spike whose mitre reaches out to the pen's limit.
std::vector<QPointF> profileLine(int widthPx, double heightPx) {
    // Each column gets three points whose x goes 0.8, 0.3, 0.6, so the line steps back within a
    // column. Every 37th column adds a downward spike of a third of the height.
    std::vector<QPointF> pts;
    for (int x = 0; x < widthPx; ++x) {
        const double y = heightPx / 2 + heightPx / 3 * std::sin(x / 17.0);
        pts.emplace_back(x + 0.8, y);
        pts.emplace_back(x + 0.3, y - 4 * std::cos(x / 5.0));
        pts.emplace_back(x + 0.6, y + (x % 37 == 0 ? heightPx / 3 : 3));
    }
    return pts;
}

struct LeftToRightCase {
    const char* name;
    double width;
    // The image holds dpr squared device pixels per logical pixel.
    double dpr;      // pixels per unit of the image
    QPointF shift;   // a translation of the surface
    bool clipBefore; // a clip the painter had before
};
class LinesLeftToRight : public ::testing::TestWithParam<LeftToRightCase> {};

// Drawn in strips or in one pass, a line gives the same pixels, and the surface keeps its clip.
TEST_P(LinesLeftToRight, SamePixelsAsOnePass) {
    const LeftToRightCase& c = GetParam();
    const std::vector<QPointF> pts = profileLine(400, 120);
    auto draw = [&](bool strips) {
        // Sized in device pixels, a 420 by 130 logical area times dpr.
        QImage image(static_cast<int>(420 * c.dpr), static_cast<int>(130 * c.dpr),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(c.dpr);
        image.fill(Qt::transparent);
        cGraphics g;
        g.CreateFromDevice(&image);
        // Quality 7 turns on antialiasing (see QualityPresets), the mode where strip seams would
        // show.
        g.SetQuality(7);
        g.TranslateTransform(c.shift.x(), c.shift.y());
        // Set on the underlying QPainter, so the surface starts with a clip it did not make
        // itself.
        if (c.clipBefore) g.handle()->setClipRect(QRectF(50, 0, 250, 130));
        const int n = static_cast<int>(pts.size());
        EXPECT_EQ(strips ? g.DrawLinesLeftToRight(255, c.width, pts, n)
                         : g.DrawLines(255, c.width, pts, n),
                  kOk);
        // The box is drawn after the line across the full width. If strip drawing left its own
        // clip behind, this box would come out differently in the two passes and the image
        // comparison would fail.
        g.DrawBox(65280, 0, 120, 420, 10); // after the line: the clip is still the one before
        g.Dispose();
        return image;
    };
    const QImage onePass = draw(false);
    const QImage strips = draw(true);
    // Pixel-for-pixel equality, the green box included.
    EXPECT_EQ(strips, onePass) << c.name;
    int red = 0;
    for (int y = 0; y < onePass.height(); ++y)
        for (int x = 0; x < onePass.width(); ++x) red += qRed(onePass.pixel(x, y)) > 128;
    // A lower bound: 400 columns times the pen width, scaled by dpr squared. TwoPixelPen needs
    // more than 800 pixels with red above 128.
    EXPECT_GT(red, 400 * c.dpr * c.dpr * c.width) << c.name; // the line is there
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinesLeftToRight,
    ::testing::Values(LeftToRightCase{"TwoPixelPen", 2, 1, {0, 0}, false},
                      LeftToRightCase{"WidePen", 6.5, 1, {0, 0}, false},
                      LeftToRightCase{"MovedByWholePixels", 3, 1, {7, 3}, false},
                      LeftToRightCase{"MovedByHalfAPixel", 3, 1, {7.5, 0}, false},
                      LeftToRightCase{"DenseScreen", 3, 2, {0, 0}, false},
                      LeftToRightCase{"ClippedBefore", 3, 1, {0, 0}, true},
                      LeftToRightCase{"HairlinePen", 1, 1, {0, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An instrument's cached layer: smooth lines in colours of every opacity on a clear ground.
QImage translucentLayer(double dpr) {
    // Sized in device pixels. The pen widths and points below are logical, so the same lines cover
    // more pixels at dpr 2.
    QImage layer(static_cast<int>(180 * dpr), static_cast<int>(140 * dpr),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 60; ++i) {
        // Alpha steps through (i * 29) % 256, which gives many opacities including zero, and the
        // pen widths run from 1 to 5.
        p.setPen(QPen(QColor((i * 37) % 256, (i * 91) % 256, (i * 53) % 256, (i * 29) % 256),
                      1 + i % 5));
        p.drawLine(QPointF(i * 3 % 180, i * 7 % 140), QPointF(i * 11 % 180, i * 5 % 140));
    }
    return layer;
}

struct ImageCase {
    const char* name;
    QImage::Format target; // the window's backing store or an image
    double dpr;
    QPointF shift; // a translation of the surface
    QPointF at;    // where the image goes
    // 1 uses a rectangle, 2 a region of two separate rectangles, so the clip cannot be a single
    // box.
    int clip;      // 0 none, 1 a rectangle, 2 a region of two rectangles
};
class DrawImageAtPoint : public ::testing::TestWithParam<ImageCase> {};

// Drawn pixel for pixel, an image gives the pixels that the smoothing painter gives, and the
// surface keeps its hints.
TEST_P(DrawImageAtPoint, SamePixelsAsTheSmoothingPainter) {
    const ImageCase& c = GetParam();
    const QImage layer = translucentLayer(c.dpr);
    auto draw = [&](bool throughSurface) {
        QImage image(static_cast<int>(240 * c.dpr), static_cast<int>(200 * c.dpr), c.target);
        image.setDevicePixelRatio(c.dpr);
        QPainter p(&image);
        // A gradient ground means a translucent layer blends with a different colour in each row,
        // so any error in blending shows as changed pixels.
        QLinearGradient ground(0, 0, 0, 200);
        ground.setColorAt(0, QColor(40, 60, 120));
        ground.setColorAt(1, QColor(10, 10, 10));
        p.fillRect(QRectF(0, 0, 240, 200), ground);
        p.translate(c.shift);
        if (c.clip == 1) p.setClipRect(QRectF(10, 5, 150, 120));
        if (c.clip == 2) p.setClipRegion(QRegion(10, 5, 60, 60) + QRegion(90, 70, 80, 60));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        // Goes through the same painter, so its translation, clip and hints are the ones the
        // surface draws with.
        if (throughSurface) {
            cGraphics g;
            EXPECT_EQ(g.CreateFromPainter(&p), kOk);
            EXPECT_EQ(g.DrawImageI(layer, c.at.x(), c.at.y()), kOk);
            // DrawImageI must leave the painter's smoothing hint set for whoever draws next.
            EXPECT_TRUE(p.testRenderHint(QPainter::SmoothPixmapTransform));
        } else {
            p.drawImage(c.at, layer);
        }
        p.end();
        return image;
    };
    // The surface's pixel-for-pixel path must match the smoothing painter exactly, at fractional
    // shifts and positions as well.
    EXPECT_EQ(draw(true), draw(false)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawImageAtPoint,
    ::testing::Values(
        ImageCase{"AtTheOrigin", QImage::Format_ARGB32_Premultiplied, 1, {0, 0}, {0, 0}, 0},
        ImageCase{"OnAnOpaqueWindow", QImage::Format_RGB32, 1, {0, 0}, {0, 0}, 0},
        ImageCase{"MovedByWholePixels", QImage::Format_RGB32, 1, {17, 23}, {5, 9}, 1},
        ImageCase{"MovedByHalfAPixel", QImage::Format_ARGB32_Premultiplied, 1, {7.5, 0}, {0, 0}, 1},
        ImageCase{"AtHalfAPixel", QImage::Format_ARGB32_Premultiplied, 1, {0, 0}, {3, 2.5}, 0},
        ImageCase{"ClippedToARegion", QImage::Format_RGB32, 1, {4, 4}, {0, 0}, 2},
        ImageCase{"DenseScreen", QImage::Format_ARGB32_Premultiplied, 2, {0, 0}, {0, 0}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Graphics, ArgbFlagUsesTheValueAsItIs) {
    QImage image = blank();
    cGraphics g;
    g.CreateFromDevice(&image);
    // The trailing true marks the value as ARGB, so it is used as it is.
    g.DrawBox(0xFF0000FFu, 0, 0, 10, 10, true); // ARGB blue
    // Without the flag, 0xFF0000FF is read as a platform colour above 24 bits, and RGBtoARGB makes
    // that black.
    g.DrawBox(0xFF0000FFu, 20, 0, 10, 10);      // not a platform colour: black
    g.DrawBox(0x800000FFu, 40, 0, 10, 10, true);
    g.Dispose();
    EXPECT_EQ(image.pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(25, 5), 0xFF000000u);
    // Half alpha survives the draw onto a transparent ground.
    EXPECT_EQ(qAlpha(image.pixel(45, 5)), 0x80);
}

TEST(Graphics, DrawStringTakesColoursAboveTwentyFourBitsAsArgb) {
    cFont font("DejaVu Sans", 20, true);
    auto colours = [&](std::uint32_t colour) {
        QImage image = blank(80, 40);
        cGraphics g;
        // Quality 10 draws text without blended edges, so each colour appears as exactly one pixel
        // value.
        g.SetQuality(10);
        g.CreateFromDevice(&image);
        g.DrawString("HH", colour, font, 0, 0, 2, 2);
        g.Dispose();
        std::set<QRgb> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != kClear) seen.insert(image.pixel(x, y));
        return seen;
    };
    // 255 fits in 24 bits and is read as platform red; 0xFF0000FF does not, so DrawString takes it
    // as ARGB blue.
    EXPECT_EQ(colours(255), std::set<QRgb>{kOpaqueRed});          // platform red
    EXPECT_EQ(colours(0xFF0000FFu), std::set<QRgb>{0xFF0000FFu}); // ARGB blue
}

TEST(Graphics, CircleParameterIsTheDiameter) {
    QImage image = blank();
    cGraphics g;
    g.SetQuality(10);
    g.CreateFromDevice(&image);
    // The diameter is 20, so the radius is 10. (40,30) and (30,20) lie on the outline, (43,30)
    // lies outside it, and the centre stays empty because the circle is not filled.
    g.DrawCircle(30, 30, 1, 20, 255);
    // The diameter is 6, so the radius is 3. (10,15) is 5 pixels from the centre and stays clear.
    g.DrawSolidCircle(10, 10, 6, 65280);
    g.Dispose();
    EXPECT_EQ(image.pixel(40, 30), kOpaqueRed);
    EXPECT_EQ(image.pixel(30, 20), kOpaqueRed);
    EXPECT_EQ(image.pixel(30, 30), kClear);
    EXPECT_EQ(image.pixel(43, 30), kClear);
    EXPECT_EQ(image.pixel(10, 10), 0xFF00FF00u);
    EXPECT_EQ(image.pixel(10, 15), kClear);
}

TEST(Graphics, PolygonUsesTheAlternateFillRule) {
    // A five-pointed star drawn in one stroke: its centre is crossed twice and stays empty.
    QImage image = blank(100, 100);
    std::vector<QPointF> star;
    for (int i = 0; i < 5; ++i) {
        // Starting at -90 degrees (the top) and stepping 144 degrees, each vertex skips one point,
        // which traces a pentagram in one stroke.
        const double a = (-90 + i * 144) * 3.14159265358979 / 180;
        star.emplace_back(50 + 45 * std::cos(a), 50 + 45 * std::sin(a));
    }
    cGraphics g;
    g.CreateFromDevice(&image);
    EXPECT_EQ(g.DrawPolygon(255, 1, star, 5), kOk);
    g.Dispose();
    // Near the centre, in the inner pentagon that the stroke covers twice, so odd-even filling
    // leaves it unpainted.
    EXPECT_EQ(image.pixel(50, 52), kClear);
    // The top vertex is at (50,5), so (50,12) lies inside its tip, where the stroke covers the
    // point once.
    EXPECT_EQ(image.pixel(50, 12), kOpaqueRed); // inside the top point
}

TEST(Graphics, HatchedLineShowsForegroundAndBackground) {
    QImage image = blank();
    const std::array<QPointF, 2> line{QPointF(0, 30), QPointF(60, 30)};
    cGraphics g;
    g.CreateFromDevice(&image);
    // Foreground platform red and background 16711680, which is platform blue, then a style and a
    // pen width.
    EXPECT_EQ(g.DrawMusterLines(255, 16711680, 16, 4, line, 2), kOk); // cross hatch
    g.Dispose();
    std::set<QRgb> seen;
    for (int y = 24; y < 36; ++y)
        for (int x = 10; x < 50; ++x) seen.insert(image.pixel(x, y));
    EXPECT_TRUE(seen.count(kOpaqueRed));
    EXPECT_TRUE(seen.count(0xFF0000FFu));
    // Twenty-five pixels above the line: the hatch stays inside the pen.
    EXPECT_EQ(image.pixel(30, 5), kClear);
}

// --- Angles and text along a segment ----------------------------------------------------------

struct AngleCase {
    double x1, y1, x2, y2;
    int degrees;
};
class GetWinkelTest : public ::testing::TestWithParam<AngleCase> {};

// The angle is measured from the downward window direction, so left is +90, right is -90, and
// straight up gives -180 rather than 180. For example dx 10, dy 10 gives -45, and a segment with
// no length gives 0.
TEST_P(GetWinkelTest, MeasuresFromStraightDown) {
    const AngleCase& c = GetParam();
    EXPECT_EQ(cGraphics::GetWinkel(c.x1, c.y1, c.x2, c.y2), c.degrees);
}

INSTANTIATE_TEST_SUITE_P(Directions, GetWinkelTest,
                         ::testing::Values(AngleCase{5, 5, 5, 5, 0},      // no length
                                           AngleCase{0, 0, 0, 10, 0},     // down
                                           AngleCase{0, 0, 10, 0, -90},   // right
                                           AngleCase{0, 0, -10, 0, 90},   // left
                                           AngleCase{0, 0, 0, -10, -180}, // up
                                           AngleCase{0, 0, 10, 10, -45},
                                           AngleCase{0, 0, -10, -10, 135},
                                           AngleCase{0, 0, 10, -10, -135}),
                         [](const auto& info) {
                             const AngleCase& c = info.param;
                             // Each case is named after its dx and dy, not its end points, since
                             // the start point differs only in the zero-length case.
                             return "dx" + test::numberName(c.x2 - c.x1) + "_dy" +
                                    test::numberName(c.y2 - c.y1);
                         });

// Rows of non-transparent pixels: their first and last row and the centre of mass.
struct Ink {
    // Sentinels: top and left start large and bottom and right at -1, so the first ink pixel sets
    // all four. With no ink, count stays 0 and meanY stays 0.
    int top = 1 << 20, bottom = -1, left = 1 << 20, right = -1;
    double meanY = 0;
    int count = 0;
};
Ink inkOf(const QImage& image) {
    Ink ink;
    double sumY = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                sumY += y, ++ink.count;
            }
    ink.meanY = ink.count ? sumY / ink.count : 0;
    return ink;
}

QImage textAlong(double x1, double y1, double x2, double y2) {
    QImage image = blank(160, 120);
    cGraphics g;
    g.SetQuality(10);
    g.CreateFromDevice(&image);
    // White text (platform 0xFFFFFF) laid along the segment from (x1,y1) to (x2,y2).
    g.DrawStringAngle("TTT", 0xFFFFFF, cFont("DejaVu Sans", 20, true), 0, 0, 0, x1, y1, x2, y2);
    g.Dispose();
    return image;
}

TEST(Graphics, TextAlongASegmentReadsTheSameInBothDirections) {
    const QImage forward = textAlong(20, 40, 150, 40);
    const QImage backward = textAlong(150, 40, 20, 40);
    // The surface turns the text so that it reads left to right whichever end the segment starts
    // from.
    EXPECT_EQ(forward, backward);
    // Upright "T"s carry their bars on top: more ink in the upper half of the text.
    const Ink ink = inkOf(backward);
    ASSERT_GT(ink.count, 0);
    // The text's top row is no higher than the segment at y 40. The plain DrawString check below
    // shows that the start point is the text's upper left corner.
    EXPECT_GE(ink.top, 40);
    // A mean row above the middle of the box means the bars are at the top, so the text is upright
    // and not upside down.
    EXPECT_LT(ink.meanY, (ink.top + ink.bottom) / 2.0);
    EXPECT_GE(ink.left, 20);

    // Same as plain text at the left end.
    QImage plain = blank(160, 120);
    cGraphics g;
    g.SetQuality(10);
    g.CreateFromDevice(&plain);
    g.DrawString("TTT", 0xFFFFFF, cFont("DejaVu Sans", 20, true), 0, 0, 20, 40);
    g.Dispose();
    EXPECT_EQ(inkOf(plain).top, ink.top);
    EXPECT_NEAR(inkOf(plain).left, ink.left, 3);
}

TEST(Graphics, TextAlongASlopeRisesFromItsLowerLeftEnd) {
    // The segment runs from upper right to lower left; the one below runs the other way, and both
    // must give the same image.
    const QImage down = textAlong(100, 10, 20, 100); // drawn from the upper right
    const QImage up = textAlong(20, 100, 100, 10);
    EXPECT_EQ(down, up);
    const Ink ink = inkOf(up);
    ASSERT_GT(ink.count, 0);
    EXPECT_LT(ink.top, 75); // the text climbs towards the upper right
    EXPECT_GT(ink.right, 55);
    EXPECT_GT(ink.bottom, 85);
}

// --- Quality ----------------------------------------------------------------------------------

std::set<QRgb> coloursOfShapes(int mode) {
    QImage image = blank(80, 80);
    // An opaque black ground makes every pixel either untouched black or a drawn colour, so the
    // set of colours shows whether any edges were blended.
    image.fill(0xFF000000u);
    cGraphics g;
    g.CreateFromDevice(&image);
    g.SetQuality(mode);
    g.DrawLineI(255, 3, 3, 5, 75, 61);
    g.DrawCircle(40, 40, 2, 50, 255);
    g.DrawString("Abc 47", 255, cFont("DejaVu Sans", 14), 0, 0, 5, 50);
    g.Dispose();
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
    return seen;
}

TEST(Graphics, FastModeDrawsOnlyPureColours) {
    const std::set<QRgb> pure{0xFF000000u, kOpaqueRed};
    // Quality 10 yields exactly two colours. Under quality 7, the same shapes add blended tones.
    EXPECT_EQ(coloursOfShapes(10), pure);
    EXPECT_GT(coloursOfShapes(7).size(), 4u); // the best mode blends edges
}

TEST(Graphics, QualityPresets) {
    QImage image = blank();
    cGraphics g;
    g.CreateFromDevice(&image);
    // Called after CreateFromDevice, so each preset acts on the attached painter at once, as the
    // render hint checks show.
    g.SetQuality(0);
    EXPECT_FALSE(g.antialiased());
    EXPECT_TRUE(g.textAntialiased());
    g.SetQuality(7);
    EXPECT_TRUE(g.antialiased());
    EXPECT_TRUE(g.handle()->testRenderHint(QPainter::Antialiasing));
    // Antialiasing stays as quality 7 left it.
    g.SetQuality(3); // changes the interpolation only
    EXPECT_TRUE(g.antialiased());
    g.SetQuality(10);
    EXPECT_FALSE(g.antialiased());
    EXPECT_FALSE(g.textAntialiased());
    EXPECT_FALSE(g.handle()->testRenderHint(QPainter::TextAntialiasing));
}

// --- Transforms -------------------------------------------------------------------------------

TEST(Graphics, TransformOrderPrependsOrAppends) {
    QImage image = blank();
    cGraphics g;
    g.CreateFromDevice(&image);
    g.TranslateTransform(10, 0);
    // A third argument of 0 puts the scale before the translation: 5 becomes 10, then 20.
    g.ScaleTransform(2, 2, 0); // before the translation: scale, then move
    EXPECT_EQ(g.handle()->worldTransform().map(QPointF(5, 0)), QPointF(20, 0));
    g.ResetTransform();
    g.TranslateTransform(10, 0);
    // A third argument of 1 puts it after: 5 becomes 15, then 30.
    g.ScaleTransform(2, 2, 1); // after: move, then scale
    EXPECT_EQ(g.handle()->worldTransform().map(QPointF(5, 0)), QPointF(30, 0));

    int state = 0;
    g.ResetTransform();
    // Save hands back a state token, and Restore with that token undoes the rotation made in
    // between.
    g.Save(state);
    g.RotateTransform(90);
    g.Restore(state);
    EXPECT_TRUE(g.handle()->worldTransform().isIdentity());
}

// --- Paths ------------------------------------------------------------------------------------

TEST(Graphics, PathHitTestFollowsThePenWidthToTheEdge) {
    cGraphics g;
    const std::array<QPointF, 2> street{QPointF(10, 50), QPointF(90, 50)};
    // Works without a device: path 3 exists once lines are first added to it.
    ASSERT_EQ(g.PathAddLines(3, street, 2, false), kOk); // created on first use
    EXPECT_TRUE(g.PathPtAtPath(3, 50, 50, 10));
    // A width of 10 means 5 pixels on each side of y 50, so 54.8 is inside and 55.3 is outside.
    EXPECT_TRUE(g.PathPtAtPath(3, 50, 54.8, 10));  // just inside the 10-pixel band
    EXPECT_FALSE(g.PathPtAtPath(3, 50, 55.3, 10)); // just outside
    // Two pixels past the end at x 90. A round or square cap of 5 would still cover it, so the
    // ends are flat.
    EXPECT_FALSE(g.PathPtAtPath(3, 92, 50, 10));   // past the flat end
    EXPECT_FALSE(g.PathPtAtPath(2, 50, 50, 10));   // no path 2

    const std::array<QPointF, 4> square{QPointF(0, 0), QPointF(20, 0), QPointF(20, 20),
                                        QPointF(0, 20)};
    g.PathAddLines(5, square, 4, true);
    // A width of 0 tests whether the point lies inside the closed figure rather than near its
    // outline.
    EXPECT_TRUE(g.PathPtAtPath(5, 10, 10, 0)); // width 0: inside
    EXPECT_FALSE(g.PathPtAtPath(5, 25, 10, 0));
}

TEST(Graphics, PathLinesContinueAFigureThatEndsWhereTheyStart) {
    cGraphics g;
    const std::array<QPointF, 2> a{QPointF(0, 0), QPointF(10, 0)};
    const std::array<QPointF, 2> b{QPointF(10, 0), QPointF(10, 10)};
    const std::array<QPointF, 2> c{QPointF(30, 30), QPointF(40, 30)};
    g.PathAddLines(1, a, 2, false);
    // Starts at (10,0), where a ended, so it joins the same figure.
    g.PathAddLines(1, b, 2, false);
    EXPECT_EQ(g.path(1)->toSubpathPolygons().size(), 1u);
    // Starts elsewhere, so it opens a second figure.
    g.PathAddLines(1, c, 2, false);
    EXPECT_EQ(g.path(1)->toSubpathPolygons().size(), 2u);

    std::vector<QPointF> points;
    // Returns the index of the last point, one less than the count.
    const int last = g.PathGetPath(1, points);
    EXPECT_EQ(last, static_cast<int>(points.size()) - 1);
    EXPECT_EQ(points.front(), QPointF(0, 0));

    g.PathClear(1);
    EXPECT_EQ(g.path(1), nullptr);
    // Drawing an id that has no path returns kOk and draws nothing.
    EXPECT_EQ(g.PathDraw(1, 255, 255, 1, 0), kOk); // no path: nothing, no error
}

TEST(Graphics, PathDrawFillsAndOutlinesTextAndLines) {
    QImage image = blank(100, 60);
    cGraphics g;
    g.SetQuality(10);
    g.CreateFromDevice(&image);
    // Adds the outline of the glyph "W" to path 2, placed at (10,5).
    g.PathAddString(2, "W", cFont("DejaVu Sans", 30, true), 0, 0, 10, 5);
    ASSERT_NE(g.path(2), nullptr);
    EXPECT_FALSE(g.path(2)->isEmpty());
    // With the arguments shown, white and then 255, the checks find a white outline around a
    // platform red fill.
    g.PathDraw(2, 0xFFFFFF, 255, 2, 1);
    g.Dispose();
    std::set<QRgb> seen;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) seen.insert(image.pixel(x, y));
    EXPECT_TRUE(seen.count(kOpaqueRed));  // the fill
    EXPECT_TRUE(seen.count(0xFFFFFFFFu)); // the outline
}

// --- Text boxes and labels --------------------------------------------------------------------

TEST(Graphics, TextBoxReturnsItsHeightAndSitsAboveItsBaseline) {
    QImage image = blank(120, 80);
    cGraphics g;
    g.SetQuality(10);
    g.CreateFromDevice(&image);
    const cFont font("DejaVu Sans", 12);
    // The text is white and 16711680 is platform blue for the box. The box runs from x 10 to the
    // baseline side at y 60, with a width of 100. The return value is the box's height.
    const double height = g.DrawTextBox("Vaduz", 0xFFFFFF, 16711680, font, true, 10, 60, 100, 0,
                                        false, false, true, false);
    g.Dispose();
    EXPECT_GT(height, 10);
    EXPECT_LT(height, 30);
    // The box ends at the baseline side (60) and starts one pixel up and left of the text.
    EXPECT_EQ(image.pixel(12, 60 - static_cast<int>(height) + 2), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(12, 62), kClear);
    // One pixel left of x 10, on the border drawn in the text colour.
    EXPECT_EQ(image.pixel(9, 50), 0xFFFFFFFFu); // the border in the text colour
}

TEST(Graphics, LabelShadowsFollowTheTag) {
    auto shadowPixels = [](const std::string& tag) {
        QImage image = blank(160, 60);
        cGraphics g;
        g.CreateFromDevice(&image);
        LabelLook label;
        label.caption = "88:88";
        label.left = 10, label.top = 5, label.width = 140, label.height = 40;
        label.foreColor = 0xFFFFFF;
        label.tag = tag;
        g.DrawLabel(label, cFont("DejaVu Sans", 24, true));
        g.Dispose();
        int count = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 160; ++x) {
                const QRgb c = image.pixel(x, y);
                // Counts translucent pixels with no red. The white caption has red 255 and the
                // clear ground has alpha 0, so only dark translucent shadow pixels are counted.
                if (qAlpha(c) > 0x20 && qAlpha(c) < 0x50 && qRed(c) == 0) ++count;
            }
        return count;
    };
    EXPECT_EQ(shadowPixels(""), 0);
    EXPECT_GT(shadowPixels("4"), 20);
    // Tag "5" adds a second shadow to the one tag "4" draws, so more pixels fall in the counted
    // alpha band.
    EXPECT_GT(shadowPixels("5"), shadowPixels("4")); // a second, fainter copy
}

TEST(Graphics, EmptyLabelDrawsNothing) {
    QImage image = blank();
    cGraphics g;
    g.CreateFromDevice(&image);
    LabelLook label;
    // Background style 1 and a platform red background, but no caption: nothing is painted, not
    // even the background.
    label.width = 50, label.height = 20, label.backStyle = 1, label.backColor = 255;
    EXPECT_EQ(g.DrawLabel(label, cFont("DejaVu Sans", 10)), kOk);
    g.Dispose();
    EXPECT_EQ(image.pixel(10, 10), kClear);
}

TEST(Graphics, MeasureStringCountsLinesThatFit) {
    cGraphics g;
    QRectF box;
    int characters = 0, lines = 0;
    const cFont font("DejaVu Sans", 10);
    // Inside a box 40 pixels wide the text wraps onto more than one line, yet all 19 characters
    // are counted as fitting.
    g.MeasureString("eins zwei drei vier", font, box, characters, lines, 2, 0, 0, 0, 40, 0);
    EXPECT_GT(lines, 1);
    EXPECT_EQ(characters, 19);
    EXPECT_LE(box.width(), 40);
    g.MeasureString("eins", font, box, characters, lines);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(characters, 4);
}

// --- Errors -----------------------------------------------------------------------------------

TEST(Graphics, FailuresAreReportedToTheOwningWindow) {
    ErrorLog log;
    // Surfaces and bitmaps built with this cGDIP send their failures to log.
    cGDIP gdip(&log);
    QImage image = blank();
    cGraphics g(&gdip);
    // With no device attached, drawing fails with kWrongState, and CurErr keeps that code.
    EXPECT_EQ(g.DrawLineI(255, 1, 0, 0, 5, 5), kWrongState); // not attached
    EXPECT_EQ(g.CurErr(), kWrongState);
    g.CreateFromDevice(&image);
    const std::array<QPointF, 1> one{QPointF(1, 1)};
    // A line needs at least two points, so one point is rejected.
    EXPECT_EQ(g.DrawLines(255, 1, one, 1), kInvalidParameter);
    EXPECT_EQ(g.DrawLineI(255, 1, 0, 0, 5, 5), kOk);
    // A successful call resets CurErr to kOk and adds nothing to the log.
    EXPECT_EQ(g.CurErr(), kOk);
    cBitmap bitmap(&gdip);
    EXPECT_EQ(bitmap.Load("/nonexistent/picture.png"), kFileNotFound);
    // Each entry holds the class, the status description and its numeric code: 8, 2 and 10 here.
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"cGraphics|Wrong State|8", "cGraphics|Invalid Parameter|2",
                                        "cBitmap|File Not Found|10"}));
}

TEST(Graphics, StatusDescriptions) {
    EXPECT_EQ(statusDescription(1), "Generic Error");
    EXPECT_EQ(statusDescription(14), "FontFamily Not Found");
    EXPECT_EQ(statusDescription(20), "Property Not Supported");
    // Codes outside the known range, 21 and above or negative, fall back to one generic text.
    EXPECT_EQ(statusDescription(21), "Unknown GDI+ Error");
    EXPECT_EQ(statusDescription(-3), "Unknown GDI+ Error");
}

TEST(Graphics, BitmapTransparentColourAndSurface) {
    cBitmap bitmap;
    ASSERT_EQ(bitmap.Create(10, 10), kOk);
    // Filled as ARGB, not through RGBtoARGB.
    bitmap.image().fill(0xFFFF00FFu); // magenta, the usual key colour
    bitmap.image().setPixel(1, 1, 0xFF00FF00u);
    // 0xFF00FF has blue FF and red FF, so it is magenta. Only pixels of exactly that colour become
    // transparent, and the green pixel keeps its value.
    EXPECT_EQ(bitmap.MakeTransparent(0xFF00FF), kOk); // magenta as a platform colour
    EXPECT_EQ(bitmap.image().pixel(5, 5), kClear);
    EXPECT_EQ(bitmap.image().pixel(1, 1), 0xFF00FF00u);

    cGraphics g;
    // Attaches the surface to the bitmap's own image, so drawing changes the bitmap.
    ASSERT_EQ(g.GetGraphicsContext(bitmap), kOk);
    // A 3 by 3 platform red box at the origin, which covers (2,2).
    g.DrawBox(255, 0, 0, 3, 3);
    g.Dispose();
    EXPECT_EQ(bitmap.image().pixel(2, 2), kOpaqueRed);
}

TEST(Graphics, Picture24KeepsPlatformColours) {
    cPicture24 picture(QImage(4, 2, QImage::Format_RGB32));
    picture.SetPixel(0, 0, 255);
    // The pixel reads back as the platform value 255, not as ARGB.
    EXPECT_EQ(picture.Pixel(0, 0), 255u);
    // Rotate(1) turns 4 by 2 into 2 by 4, and the pixel at (0,0) moves to (1,0).
    picture.Rotate(1);
    EXPECT_EQ(picture.Width(), 2);
    EXPECT_EQ(picture.Pixel(1, 0), 255u); // the top left corner went to the top right
    // A horizontal mirror of the 2-wide picture moves (1,0) back to (0,0).
    picture.Flip(true, false);
    EXPECT_EQ(picture.Pixel(0, 0), 255u);
}

} // namespace
} // namespace ortavis::map
