/*
 * Turns the program's drawing calls (platform colour numbers, status codes, cap and hatch numbers)
 * into QPainter work on one attached device. A cGraphics either creates and owns a painter on a
 * device or bitmap, or borrows an active painter, and must be attached before any drawing call;
 * otherwise that call fails with kWrongState. Each operation ends in done(), which stores the
 * status for CurErr() and reports any non-zero status through the shared cGDIP to its handler. The
 * three smoothing flags are the surface's own record of quality; applyHints copies them onto the
 * painter after attaching, restoring and every quality change.
 */
#include "map/drawing/graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPathStroker>

#include "base/qt_text.h"
#include "map/drawing/graphics_detail.h"

namespace ortavis::map {

using detail::combine;
using detail::qtCap;
using detail::surfaceText;

// --- Colours ----------------------------------------------------------------------------------

std::uint32_t RGBtoARGB(std::int64_t platformColor) {
    // Zero, negative and out-of-range values all give opaque black, so a missing setting draws
    // black rather than transparent.
    if (platformColor <= 0 || platformColor > 0xFFFFFF) return 0xFF000000u;
    const auto c = static_cast<std::uint32_t>(platformColor);
    // The low byte is red. For example, 0x123456 gives red 0x56, green 0x34 and blue 0x12, so the
    // result is 0xFF563412; 255 gives 0xFFFF0000.
    const std::uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

std::uint32_t resolveColor(std::int64_t color, bool isArgb) {
    // An ARGB value is passed through unchanged, alpha included; only platform colours are forced
    // opaque.
    return isArgb ? static_cast<std::uint32_t>(color) : RGBtoARGB(color);
}

QColor qColor(std::uint32_t argb) {
    return QColor::fromRgba(argb);
}

namespace detail {
QString surfaceText(std::string_view cp1252) {
    return core::toQt(std::string(cp1252));
}
} // namespace detail

// --- Status -----------------------------------------------------------------------------------

std::string_view statusDescription(int status) {
    static constexpr std::array<std::string_view, 21> kTexts{"Ok",
                                                             "Generic Error",
                                                             "Invalid Parameter",
                                                             "Out Of Memory",
                                                             "Object Busy",
                                                             "Insufficient Buffer",
                                                             "Not Implemented",
                                                             "Win32 Error",
                                                             "Wrong State",
                                                             "Aborted",
                                                             "File Not Found",
                                                             "Value Overflow",
                                                             "Access Denied",
                                                             "Unknown Image Format",
                                                             "FontFamily Not Found",
                                                             "FontStyle Not Found",
                                                             "Not TrueType Font",
                                                             "Unsupported Gdiplus Version",
                                                             "Gdiplus Not Initialized",
                                                             "Property Not Found",
                                                             "Property Not Supported"};
    // Only 1 to 20 index the table. Zero, negatives and 21 or more get the fallback text.
    if (status < 1 || status >= static_cast<int>(kTexts.size())) return "Unknown GDI+ Error";
    return kTexts[static_cast<std::size_t>(status)];
}

void cGDIP::report(std::string_view className, int status) const {
    // Does nothing for status 0 or when no handler is set, so a surface without a handler fails
    // silently apart from CurErr().
    if (status != kOk && m_handler)
        m_handler->graphicsError(className, statusDescription(status), status);
}

// --- cGraphics: helpers -----------------------------------------------------------------------

namespace detail {

// Triangle and anchor caps fall to FlatCap here. Their shapes are added afterwards by
// drawExtraCap, so the pen itself must not extend the line.
Qt::PenCapStyle qtCap(int cap) {
    switch (cap) {
    case kCapSquare:
        return Qt::SquareCap;
    case kCapRound:
        return Qt::RoundCap;
    default:
        return Qt::FlatCap;
    }
}

} // namespace detail

namespace {

// Caps that a pen cannot draw itself: drawn as small shapes at the line's end. `dir` is the
// unit direction out of the line at that end.
void drawExtraCap(QPainter& p, QPointF end, QPointF dir, int cap, double width, const QColor& c) {
    // Widths below one pixel still get one-pixel shapes so that the cap stays visible. n is dir
    // turned a quarter turn.
    const double w = std::max(width, 1.0);
    const QPointF n(-dir.y(), dir.x());
    QPolygonF shape;
    switch (cap) {
    case kCapTriangle:
        // Base across the line's width, apex half a width beyond the end. With width 4: end±2n and
        // end+2·dir.
        shape << end + n * (w / 2) << end + dir * (w / 2) << end - n * (w / 2);
        break;
    case kCapArrowAnchor:
        // Arrowhead: its tip lies a width beyond the end, and its base a width behind it, spanning
        // two widths.
        shape << end + dir * w << end - dir * w + n * w << end - dir * w - n * w;
        break;
    case kCapDiamondAnchor:
        shape << end + dir * w << end + n * w << end - dir * w << end - n * w;
        break;
    case kCapSquareAnchor:
        shape << end + (dir + n) * w << end + (n - dir) * w << end - (dir + n) * w
              << end + (dir - n) * w;
        break;
    case kCapRoundAnchor: {
        // Filled with the line colour and no pen, so the shape adds no outline of its own;
        // save/restore keeps the caller's pen and brush.
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(end, w, w);
        p.restore();
        return;
    }
    default:
        // Flat, square, round and unknown numbers add nothing here.
        return;
    }
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(shape);
    p.restore();
}

bool penDrawsCap(int cap) {
    // The three caps QPainter can draw with a pen alone.
    return cap == kCapFlat || cap == kCapSquare || cap == kCapRound;
}

QPointF unit(QPointF v) {
    const double len = std::hypot(v.x(), v.y());
    // A zero-length segment gets the direction (1, 0), so caps of a degenerate line point right
    // instead of dividing by zero.
    return len > 0 ? v / len : QPointF(1, 0);
}

// Hatch styles 0..52 of the platform library on Qt's patterns (Qt has fewer; each maps to the
// nearest look).
Qt::BrushStyle hatchStyle(int muster) {
    static constexpr std::array<Qt::BrushStyle, 53> kStyles{
        Qt::HorPattern,       Qt::VerPattern,       Qt::FDiagPattern,  Qt::BDiagPattern,
        Qt::CrossPattern,     Qt::DiagCrossPattern, Qt::Dense7Pattern, Qt::Dense6Pattern,
        Qt::Dense6Pattern,    Qt::Dense5Pattern,    Qt::Dense5Pattern, Qt::Dense4Pattern,
        Qt::Dense4Pattern,    Qt::Dense3Pattern,    Qt::Dense3Pattern, Qt::Dense2Pattern,
        Qt::Dense2Pattern,    Qt::Dense1Pattern,    Qt::FDiagPattern,  Qt::BDiagPattern,
        Qt::FDiagPattern,     Qt::BDiagPattern,     Qt::FDiagPattern,  Qt::BDiagPattern,
        Qt::VerPattern,       Qt::HorPattern,       Qt::VerPattern,    Qt::HorPattern,
        Qt::VerPattern,       Qt::HorPattern,       Qt::FDiagPattern,  Qt::BDiagPattern,
        Qt::HorPattern,       Qt::VerPattern,       Qt::Dense5Pattern, Qt::Dense4Pattern,
        Qt::HorPattern,       Qt::HorPattern,       Qt::BDiagPattern,  Qt::CrossPattern,
        Qt::DiagCrossPattern, Qt::CrossPattern,     Qt::Dense6Pattern, Qt::CrossPattern,
        Qt::DiagCrossPattern, Qt::BDiagPattern,     Qt::Dense3Pattern, Qt::Dense4Pattern,
        Qt::CrossPattern,     Qt::Dense4Pattern,    Qt::Dense4Pattern, Qt::DiagCrossPattern,
        Qt::DiagCrossPattern};
    // Numbers outside 0 to 52 fall back to Dense4Pattern instead of failing.
    if (muster < 0 || muster >= static_cast<int>(kStyles.size())) return Qt::Dense4Pattern;
    return kStyles[static_cast<std::size_t>(muster)];
}

bool inKey(QRgb c, std::uint32_t low, std::uint32_t high) {
    auto between = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    // Every channel is tested separately and inclusively. With low 0xFF000000 and high 0xFF101010,
    // only opaque pixels whose red, green and blue are all at most 0x10 match.
    return between(qAlpha(c), qAlpha(low), qAlpha(high)) &&
           between(qRed(c), qRed(low), qRed(high)) &&
           between(qGreen(c), qGreen(low), qGreen(high)) &&
           between(qBlue(c), qBlue(low), qBlue(high));
}

} // namespace

// --- cGraphics: set-up ------------------------------------------------------------------------

cGraphics::cGraphics(const cGDIP* gdip) : m_gdip(gdip) {}

cGraphics::~cGraphics() {
    // Releases an owned painter and unwinds any Save levels still open.
    Dispose();
}

int cGraphics::done(int status) {
    // The stored status is what early returns hand back: a failed ready() leaves kWrongState here
    // for the caller to return.
    m_curErr = status;
    if (status != kOk && m_gdip) m_gdip->report("cGraphics", status);
    return status;
}

bool cGraphics::ready() {
    // Attached but with a painter that has since ended counts as not ready too.
    if (m_painter && m_painter->isActive()) return true;
    done(kWrongState);
    return false;
}

int cGraphics::CreateFromDevice(QPaintDevice* device) {
    // Detaches first, so an earlier painter is ended and its saves are unwound before the new one
    // begins.
    Dispose();
    if (!device) return done(kInvalidParameter);
    auto* painter = new QPainter;
    if (!painter->begin(device)) {
        delete painter;
        // begin() failing, for example on a null image, leaves the surface detached with
        // kGenericError.
        return done(kGenericError);
    }
    m_painter = painter;
    m_ownsPainter = true;
    // A fresh painter has default hints; the surface's flags are applied so that quality chosen
    // before attaching takes effect.
    applyHints();
    return done(kOk);
}

int cGraphics::CreateFromPainter(QPainter* painter) {
    Dispose();
    // Only an active painter is accepted, since the surface never calls begin() on one it does not
    // own.
    if (!painter || !painter->isActive()) return done(kInvalidParameter);
    m_painter = painter;
    m_ownsPainter = false;
    applyHints();
    return done(kOk);
}

int cGraphics::GetGraphicsContext(cBitmap& bitmap) {
    if (bitmap.isNull()) return done(kInvalidParameter);
    // The bitmap is re-read through FromImage when it is not premultiplied ARGB32. The painter
    // then works on the bitmap's own image, so drawing changes its pixels.
    if (bitmap.image().format() != QImage::Format_ARGB32_Premultiplied)
        bitmap.FromImage(bitmap.image());
    return CreateFromDevice(&bitmap.image());
}

void cGraphics::Dispose() {
    if (m_painter) {
        // Each level opened with Save is restored, so a borrowed painter goes back to its owner in
        // the state it came in.
        while (m_saveDepth > 0) {
            m_painter->restore();
            --m_saveDepth;
        }
        // A borrowed painter is left active; only one this surface created is ended and deleted.
        if (m_ownsPainter) {
            m_painter->end();
            delete m_painter;
        }
    }
    m_painter = nullptr;
    m_ownsPainter = false;
    m_saveDepth = 0;
}

QPaintDevice* cGraphics::DC() const {
    // Null while detached.
    return m_painter ? m_painter->device() : nullptr;
}

void cGraphics::applyHints() {
    if (!m_painter) return;
    m_painter->setRenderHint(QPainter::Antialiasing, m_smoothShapes);
    m_painter->setRenderHint(QPainter::TextAntialiasing, m_smoothText);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, m_smoothPixmaps);
}

// Fonts follow the text hint: without smooth text the glyphs themselves are drawn without
// anti-aliasing (the painter hint alone does not reach every font engine).
QFont cGraphics::surfaceFont(const QFont& font) const {
    // With smooth text on, the caller's font is used unchanged.
    if (m_smoothText) return font;
    QFont plain(font);
    plain.setStyleStrategy(QFont::NoAntialias);
    return plain;
}

int cGraphics::Clear(std::uint32_t argb) {
    if (!ready()) return m_curErr;
    m_painter->save();
    // Without the transform the rectangle covers the whole device whatever scaling or rotation is
    // in force.
    m_painter->resetTransform();
    // Source mode replaces pixels, alpha included, so Clear(0) leaves an image fully transparent
    // instead of blending nothing onto it.
    m_painter->setCompositionMode(QPainter::CompositionMode_Source);
    const QPaintDevice* device = m_painter->device();
    m_painter->fillRect(QRect(0, 0, device->width(), device->height()), qColor(argb));
    // The paired save/restore also undoes the composition mode; m_saveDepth is not involved.
    m_painter->restore();
    return done(kOk);
}

int cGraphics::Save(int& state) {
    if (!ready()) return m_curErr;
    m_painter->save();
    // The number handed out is the depth after saving: 1 for the first level, 2 for a nested one.
    state = ++m_saveDepth;
    return done(kOk);
}

int cGraphics::Restore(int state) {
    if (!ready()) return m_curErr;
    // Zero, negatives and numbers deeper than the open levels are rejected without restoring
    // anything.
    if (state < 1 || state > m_saveDepth) return done(kInvalidParameter);
    // Restores every level down to and including state. At depth 3, Restore(2) restores twice and
    // leaves depth 1.
    while (m_saveDepth >= state) {
        m_painter->restore();
        --m_saveDepth;
    }
    // A restored painter may carry the hints of its save time; the flags decide, so they are
    // applied again.
    applyHints();
    return done(kOk);
}

int cGraphics::ResetTransform() {
    if (!ready()) return m_curErr;
    m_painter->resetTransform();
    return done(kOk);
}

namespace detail {
// Example on a scale of 2: translate 10 with order 0 maps (1, 0) to (11, 0) and then (22, 0); with
// order 1 it maps to (2, 0) and then (12, 0).
void combine(QPainter& p, const QTransform& step, int order) {
    // Qt maps a point through step first when step stands on the left.
    if (order == 0)
        p.setWorldTransform(step * p.worldTransform());
    else
        p.setWorldTransform(p.worldTransform() * step);
}
} // namespace detail

int cGraphics::TranslateTransform(double dx, double dy, int order) {
    if (!ready()) return m_curErr;
    combine(*m_painter, QTransform::fromTranslate(dx, dy), order);
    return done(kOk);
}

int cGraphics::RotateTransform(double angleDeg, int order) {
    if (!ready()) return m_curErr;
    combine(*m_painter, QTransform().rotate(angleDeg), order);
    return done(kOk);
}

int cGraphics::ScaleTransform(double sx, double sy, int order) {
    if (!ready()) return m_curErr;
    combine(*m_painter, QTransform::fromScale(sx, sy), order);
    return done(kOk);
}

int cGraphics::SetInterpolationMode(int mode) {
    // 1 low quality and 5 nearest neighbour pick pixels; the others interpolate.
    m_smoothPixmaps = !(mode == 1 || mode == 5);
    applyHints();
    return done(kOk);
}

int cGraphics::SetTextRenderingHint(int hint) {
    // Hints 1 and 2 turn text smoothing off; every other number turns it on.
    m_smoothText = !(hint == 1 || hint == 2);
    applyHints();
    return done(kOk);
}

int cGraphics::SetQuality(int mode) {
    // Sets pixmap smoothing from the same number first, since quality modes share the
    // interpolation numbering; modes 10 and above then turn it off again below.
    SetInterpolationMode(mode);
    switch (mode) {
    case 0:
        m_smoothText = true, m_smoothShapes = false;
        break;
    case 4:
        m_smoothText = true, m_smoothShapes = false;
        break;
    case 7:
        m_smoothText = true, m_smoothShapes = true;
        break;
    // Modes 1 to 3, 5, 6 and 8 to 9 change only the pixmap flag; text and shape smoothing stay as
    // they were.
    default:
        if (mode >= 10) m_smoothText = false, m_smoothShapes = false, m_smoothPixmaps = false;
        break;
    }
    applyHints();
    return done(kOk);
}

// --- cGraphics: lines and shapes --------------------------------------------------------------

int cGraphics::DrawLineI(std::int64_t color, double width, double x1, double y1, double x2,
                         double y2, bool argb) {
    if (!ready()) return m_curErr;
    QPen pen(qColor(resolveColor(color, argb)), width);
    // Flat caps end the stroke exactly at the two points.
    pen.setCapStyle(Qt::FlatCap);
    m_painter->setPen(pen);
    m_painter->drawLine(QPointF(x1, y1), QPointF(x2, y2));
    return done(kOk);
}

int cGraphics::DrawLineCaps(std::int64_t color, int startCap, int endCap, double width, double x1,
                            double y1, double x2, double y2, bool argb) {
    if (!ready()) return m_curErr;
    const QColor c = qColor(resolveColor(color, argb));
    const QPointF a(x1, y1), b(x2, y2);
    QPen pen(c, width);
    // When both ends ask for the same pen-drawable cap, the pen draws it. Otherwise the line is
    // drawn flat and each end is capped on its own below.
    pen.setCapStyle(startCap == endCap && penDrawsCap(startCap) ? qtCap(startCap) : Qt::FlatCap);
    m_painter->setPen(pen);
    m_painter->drawLine(a, b);
    const QPointF dir = unit(b - a);
    if (startCap != endCap || !penDrawsCap(startCap)) {
        // A square or round cap at one end only comes from a 0.01-pixel stub drawn with that cap,
        // which puts the pen's cap at that end alone.
        if (startCap == kCapSquare || startCap == kCapRound) {
            QPen capPen(c, width);
            capPen.setCapStyle(qtCap(startCap));
            m_painter->setPen(capPen);
            m_painter->drawLine(a, a + dir * 0.01);
        } else {
            // At the start the outward direction is -dir. Flat and unknown caps make drawExtraCap
            // draw nothing.
            drawExtraCap(*m_painter, a, -dir, startCap, width, c);
        }
        if (endCap == kCapSquare || endCap == kCapRound) {
            QPen capPen(c, width);
            capPen.setCapStyle(qtCap(endCap));
            m_painter->setPen(capPen);
            m_painter->drawLine(b - dir * 0.01, b);
        } else {
            drawExtraCap(*m_painter, b, dir, endCap, width, c);
        }
    }
    return done(kOk);
}

int cGraphics::DrawLines(std::int64_t color, double width, std::span<const QPointF> pt, int count,
                         int caps, bool argb) {
    if (!ready()) return m_curErr;
    // At least two points are needed, and count may not exceed the span, so drawPolyline never
    // reads past it.
    if (count < 2 || static_cast<std::size_t>(count) > pt.size()) return done(kInvalidParameter);
    const QColor c = qColor(resolveColor(color, argb));
    QPen pen(c, width);
    pen.setCapStyle(penDrawsCap(caps) ? qtCap(caps) : Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter->setPen(pen);
    m_painter->drawPolyline(pt.data(), count);
    if (!penDrawsCap(caps)) {
        // The outward direction at the start runs from the second point to the first, at the end
        // from the second-last point to the last.
        drawExtraCap(*m_painter, pt[0], unit(pt[0] - pt[1]), caps, width, c);
        drawExtraCap(*m_painter, pt[count - 1], unit(pt[count - 1] - pt[count - 2]), caps, width,
                     c);
    }
    return done(kOk);
}

int cGraphics::DrawLinesLeftToRight(std::int64_t color, double width, std::span<const QPointF> pt,
                                    int count, bool argb) {
    if (!ready()) return m_curErr;
    if (count < 2 || static_cast<std::size_t>(count) > pt.size()) return done(kInvalidParameter);
    // The rasteriser keeps the cells of a pixel row in one list and goes through the whole
    // outline again for each band of rows, so a wide pen along a long line costs far more than
    // the same line in strips (of a width that suits both a recorded drive and steep profiles).
    // Each strip gets the points whose pen can reach it (a mitre reaches out up to the pen's limit
    // in pen widths, a step back up to a pixel) and is clipped to its own whole pixels, so every
    // pixel is drawn once from the same outline.
    constexpr int kStripPx = 64;
    const QTransform t = m_painter->deviceTransform();
    // Strip clips fall on pixel boundaries only when the device transform is a plain scale or
    // translation with a whole x scale and a whole x offset.
    const bool wholePixels = t.type() <= QTransform::TxScale && t.m11() == std::round(t.m11()) &&
                             t.dx() == std::round(t.dx());
    // The extent is taken from the first and last points, so the strips assume points ordered by
    // rising x.
    const double left = pt[0].x(), right = pt[static_cast<std::size_t>(count - 1)].x();
    // Thin pens, fractional device positions and runs of 128 pixels or less go through DrawLines
    // in one piece.
    if (width <= 1 || !wholePixels || right - left <= 2 * kStripPx)
        return DrawLines(color, width, pt, count, kCapFlat, argb);
    QPen pen(qColor(resolveColor(color, argb)), width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    // With Qt's default mitre limit of 2 and width 4, reach is 2·4 + 2 = 10 pixels.
    const double reach = pen.miterLimit() * width + 2;
    double top = pt[0].y(), bottom = top;
    for (const QPointF& p : pt.first(static_cast<std::size_t>(count))) {
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // One height serves every strip: all points plus the reach above and below, rounded down to a
    // whole pixel at the top.
    const double stripTop = std::floor(top - reach), stripHeight = bottom + reach + 1 - stripTop;
    // The outer save keeps the pen set here from outliving the call.
    m_painter->save();
    m_painter->setPen(pen);
    int first = 0;
    // Strips start a reach left of the first point and continue until a reach past the last. With
    // left 0 and reach 10 they begin at -10, 54, 118 and so on.
    for (double x0 = std::floor(left - reach); x0 < right + reach; x0 += kStripPx) {
        const double x1 = x0 + kStripPx;
        // first only moves forward, so the loop over strips stays linear in the number of points.
        while (first + 1 < count && pt[static_cast<std::size_t>(first + 1)].x() < x0 - reach)
            ++first;
        int last = first;
        while (last + 1 < count && pt[static_cast<std::size_t>(last)].x() <= x1 + reach) ++last;
        // Strips that no segment reaches are skipped.
        if (last == first) continue;
        // The inner save undoes each strip's clip, so every new clip intersects only with the
        // caller's clip.
        m_painter->save();
        m_painter->setClipRect(QRectF(x0, stripTop, kStripPx, stripHeight), Qt::IntersectClip);
        m_painter->drawPolyline(pt.data() + first, last - first + 1);
        m_painter->restore();
    }
    m_painter->restore();
    return done(kOk);
}

int cGraphics::DrawMusterLines(std::int64_t color, std::int64_t backColor, double width, int muster,
                               std::span<const QPointF> pt, int count, int caps, bool argb) {
    if (!ready()) return m_curErr;
    if (count < 2 || static_cast<std::size_t>(count) > pt.size()) return done(kInvalidParameter);
    // The pen's outline is filled twice: the background colour, then the hatch over it.
    QPainterPath line;
    // The points form an open polyline; the stroker outlines it like a pen of this width with
    // these caps and joins.
    line.addPolygon(QPolygonF(QList<QPointF>(pt.begin(), pt.begin() + count)));
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    // Triangle and anchor caps become flat here, since no extra shapes are added.
    stroker.setCapStyle(qtCap(caps));
    stroker.setJoinStyle(Qt::MiterJoin);
    QPainterPath outline = stroker.createStroke(line);
    // Winding fill keeps places where the line crosses itself filled; odd-even would leave holes
    // there.
    outline.setFillRule(Qt::WindingFill);
    m_painter->fillPath(outline, qColor(resolveColor(backColor, argb)));
    // The hatch is drawn over the background in the line colour; pixels between the hatch lines
    // keep the background.
    m_painter->fillPath(outline, QBrush(qColor(resolveColor(color, argb)), hatchStyle(muster)));
    return done(kOk);
}

int cGraphics::DrawPolygon(std::int64_t color, double /*width*/, std::span<const QPointF> pt,
                           int count, bool argb) {
    if (!ready()) return m_curErr;
    // One point is accepted; Qt draws nothing visible for it.
    if (count < 1 || static_cast<std::size_t>(count) > pt.size()) return done(kInvalidParameter);
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(qColor(resolveColor(color, argb)));
    // The odd-even rule turns regions covered twice by a self-crossing outline into holes.
    m_painter->drawPolygon(pt.data(), count, Qt::OddEvenFill);
    // Resetting the brush keeps later ellipses and paths drawn by this surface from being filled
    // by accident.
    m_painter->setBrush(Qt::NoBrush);
    return done(kOk);
}

int cGraphics::DrawBox(std::int64_t color, double left, double top, double width, double height,
                       bool argb) {
    if (!ready()) return m_curErr;
    // fillRect uses the colour directly and neither needs nor changes the painter's pen or brush.
    m_painter->fillRect(QRectF(left, top, width, height), qColor(resolveColor(color, argb)));
    return done(kOk);
}

int cGraphics::DrawCircle(double x, double y, double width, double diameter, std::int64_t color,
                          bool argb) {
    if (!ready()) return m_curErr;
    m_painter->setPen(QPen(qColor(resolveColor(color, argb)), width));
    m_painter->setBrush(Qt::NoBrush);
    // The pen is centred on the circle, so half its width lies inside the diameter and half
    // outside.
    m_painter->drawEllipse(QPointF(x, y), diameter / 2, diameter / 2);
    return done(kOk);
}

int cGraphics::DrawSolidCircle(double x, double y, double diameter, std::int64_t color) {
    if (!ready()) return m_curErr;
    m_painter->setPen(Qt::NoPen);
    // Always converted as a platform colour; there is no ARGB switch here.
    m_painter->setBrush(qColor(RGBtoARGB(color)));
    m_painter->drawEllipse(QPointF(x, y), diameter / 2, diameter / 2);
    m_painter->setBrush(Qt::NoBrush);
    return done(kOk);
}

// --- cGraphics: pictures ----------------------------------------------------------------------

int cGraphics::DrawImageI(const QImage& image, double x, double y) {
    if (!ready()) return m_curErr;
    if (image.isNull()) return done(kInvalidParameter);
    // An image drawn pixel for pixel at a whole pixel is the same picture with or without
    // smoothing. Without the hint the raster engine blends it in one pass; with it, it goes
    // the general way, which hands the rows to a thread pool: on a small machine waking those
    // threads costs more than the blending.
    const QTransform t = m_painter->combinedTransform();
    const QPaintDevice* device = m_painter->device();
    const bool pixelForPixel =
        m_painter->testRenderHint(QPainter::SmoothPixmapTransform) &&
        t.type() <= QTransform::TxTranslate && image.devicePixelRatio() == 1 && device &&
        device->devicePixelRatio() == 1 && x == std::floor(x) && y == std::floor(y) &&
        t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
    // Smoothing is turned back on only when this call turned it off, so a hint the caller switched
    // off stays off.
    if (pixelForPixel) m_painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_painter->drawImage(QPointF(x, y), image);
    if (pixelForPixel) m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    return done(kOk);
}

int cGraphics::DrawImageRectI(const QImage& image, double x, double y, double width,
                              double height) {
    // The whole image is scaled into the destination rectangle.
    return DrawImageRectRectI(image, x, y, width, height, 0, 0, image.width(), image.height());
}

int cGraphics::DrawImageRectRectI(const QImage& image, double dstX, double dstY, double dstWidth,
                                  double dstHeight, double srcX, double srcY, double srcWidth,
                                  double srcHeight) {
    if (!ready()) return m_curErr;
    if (image.isNull()) return done(kInvalidParameter);
    // The source rectangle is scaled to fill the destination; a source of 10×10 into 20×20 doubles
    // each pixel.
    m_painter->drawImage(QRectF(dstX, dstY, dstWidth, dstHeight), image,
                         QRectF(srcX, srcY, srcWidth, srcHeight));
    return done(kOk);
}

int cGraphics::DrawImageRectRectIAttr(const QImage& image, double dstX, double dstY,
                                      double dstWidth, double dstHeight, double srcX, double srcY,
                                      double srcWidth, double srcHeight,
                                      const ImageAttributes& attributes) {
    if (!attributes.hasColorKey)
        return DrawImageRectRectI(image, dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth,
                                  srcHeight);
    // Checked before converting; ready() is checked in the call below, after keying.
    if (image.isNull()) return done(kInvalidParameter);
    // Unpremultiplied ARGB32 keeps each stored channel as the colour itself, so the key compares
    // true values and not values scaled by alpha.
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
    // The whole image is keyed, not only the source rectangle.
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            if (inKey(line[x], attributes.keyLow, attributes.keyHigh)) line[x] = 0;
    }
    return DrawImageRectRectI(keyed, dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth,
                              srcHeight);
}

} // namespace ortavis::map
