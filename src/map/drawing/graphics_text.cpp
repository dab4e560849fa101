/*
 * Draws and measures text in several layouts: aligned boxes, text along a line at an angle,
 * word-wrapped boxes with optional backgrounds, styled labels with shadows, and free text at a
 * point. Domain text goes through surfaceText, and fonts go through surfaceFont before drawing.
 * textRect turns the center and heightCenter codes into a rectangle plus Qt alignment flags, and
 * path text uses it too. Methods that move or turn the painter wrap the change in save and
 * restore. Because each combine with order 0 acts first on a point, text is turned about the
 * origin and then moved to its anchor.
 */
#include "map/drawing/graphics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include "map/drawing/graphics_detail.h"

namespace ortavis::map {

using detail::combine;
using detail::surfaceText;

// --- cGraphics: text --------------------------------------------------------------------------

QRectF cGraphics::textRect(const QString& text, const QFont& font, int center, int heightCenter,
                           double left, double top, double width, double height, int& flags) const {
    const QFontMetricsF metrics(font);
    flags = 0;
    QRectF rect;
    switch (center) {
    // Code 1 sizes the box to the measured text and right-aligns within it; width is ignored.
    case 1: {
        // Measuring inside a huge box gives the text's natural size without wrapping.
        const QRectF measured = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), 0, text);
        rect = QRectF(left, top, measured.width(), measured.height());
        flags = Qt::AlignRight;
        break;
    }
    // Code 2 uses the caller's box as given, centring and word-wrapping the text inside it.
    case 2:
        rect = QRectF(left, top, width, height);
        flags = Qt::AlignHCenter | Qt::TextWordWrap;
        break;
    // Any other code left-aligns in a box one pixel wider than the measured text; width is ignored
    // here too.
    default: {
        const QRectF measured = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), 0, text);
        rect = QRectF(left, top, measured.width() + 1, measured.height());
        flags = Qt::AlignLeft;
        break;
    }
    }
    flags |= heightCenter == 1 ? Qt::AlignVCenter : Qt::AlignTop;
    // Vertical centring needs the caller's height, so a shorter measured box is stretched to it.
    // For example, text 14 high in a height of 30 gets a 30-high box and sits 8 below top. The box
    // is never shrunk.
    if (heightCenter == 1 && rect.height() < height) rect.setHeight(height);
    return rect;
}

int cGraphics::DrawString(std::string_view text, std::uint32_t color, const cFont& font, int center,
                          int heightCenter, double left, double top, double width, double height) {
    if (text.empty()) return done(kOk);
    if (!ready()) return m_curErr;
    const QString s = surfaceText(text);
    const QFont f = surfaceFont(font.font());
    int flags = 0;
    const QRectF rect = textRect(s, f, center, heightCenter, left, top, width, height, flags);
    m_painter->setFont(f);
    // Values above 0xFFFFFF are taken as ARGB as they stand; smaller values pass through RGBtoARGB
    // first.
    m_painter->setPen(qColor(color > 0xFFFFFFu ? color : RGBtoARGB(color)));
    m_painter->drawText(rect, flags, s);
    return done(kOk);
}

int cGraphics::GetWinkel(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    if (dx == 0 && dy == 0) return 0;
    // Direction in degrees from atan2, minus 90. For example, (0,0) to (0,1) gives 0, to (1,0)
    // gives -90, and to (-1,0) gives 90.
    double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi - 90.0;
    // For example, a direction of -135 becomes -225 after the shift, which wraps to 135.
    if (angle < -180.0) angle += 360.0;
    if (angle > 180.0) angle -= 360.0;
    return static_cast<int>(std::nearbyint(angle));
}

int cGraphics::DrawStringAngle(std::string_view text, std::uint32_t color, const cFont& font,
                               int /*center*/, double left, double top, double x1, double y1,
                               double x2, double y2) {
    if (text.empty()) return done(kOk);
    if (!ready()) return m_curErr;
    // The rotation is the direction minus 90 again. For a line from (0,0) to (10,0), r is -180;
    // since x1 < x2, this becomes 0 anchored at (0,0). From (10,0) to (0,0), r is 0 and the anchor
    // is (0,0) as well. Either way, the text reads left to right from the left end.
    int r = GetWinkel(x1, y1, x2, y2) - 90;
    QPointF anchor(x2, y2);
    if (r < 180 && x1 < x2) {
        r += 180;
        anchor = QPointF(x1, y1);
    }
    const QString s = surfaceText(text);
    const QFont f = surfaceFont(font.font());
    const QFontMetricsF metrics(f);
    const QRectF measured = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), 0, s);
    const int align = std::abs(x2 - x1) > measured.width() ? Qt::AlignRight : Qt::AlignLeft;
    m_painter->save();
    // The translation is combined first and the rotation after it, so each point is turned about
    // the origin and then moved, which turns the text about the anchor.
    combine(*m_painter, QTransform::fromTranslate(anchor.x(), anchor.y()), 0);
    combine(*m_painter, QTransform().rotate(r), 0);
    m_painter->setFont(f);
    m_painter->setPen(qColor(color > 0xFFFFFFu ? color : RGBtoARGB(color)));
    m_painter->drawText(QRectF(left, r > 180 ? -top : top, measured.width() + 1, measured.height()),
                        align | Qt::AlignTop, s);
    m_painter->restore();
    return done(kOk);
}

double cGraphics::DrawTextBox(std::string_view text, std::int64_t color, std::int64_t backColor,
                              const cFont& font, bool backBox, double left, double top,
                              double width, double height, bool topIsTop, bool argb, bool border,
                              bool center) {
    if (!ready()) return 0;
    const QString s = surfaceText(text);
    const QFont f = surfaceFont(font.font());
    const QFontMetricsF metrics(f);
    const int align = (center ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextWordWrap;
    // A width or height of zero or less means unbounded and is measured in a 1e6 box.
    const double layoutWidth = width > 0 ? width : 1e6;
    QRectF measured =
        metrics.boundingRect(QRectF(left, top, layoutWidth, height > 0 ? height : 1e6), align, s);
    // When topIsTop is false, top is the text's bottom edge, so the measured box moves up by its
    // own height.
    if (!topIsTop) measured.translate(0, -measured.height());
    if (backBox) {
        // The background is the measured box moved one pixel up and left, at the same size.
        const QRectF box = measured.translated(-1, -1);
        m_painter->fillRect(box, qColor(resolveColor(backColor, argb)));
        if (border) {
            m_painter->setPen(QPen(qColor(resolveColor(color, argb)), 1));
            m_painter->setBrush(Qt::NoBrush);
            m_painter->drawRect(box);
        }
    }
    m_painter->setFont(f);
    m_painter->setPen(qColor(resolveColor(color, argb)));
    // When centring in a given width, the text is laid out across the full width, so AlignHCenter
    // centres it in the caller's box rather than in the measured one.
    m_painter->drawText(center && width > 0 ? QRectF(left, measured.top(), width, measured.height())
                                            : measured,
                        align, s);
    done(kOk);
    // Height 0 returns the measured height. Otherwise, top 0 returns the box top after any
    // topIsTop shift; for example, a measured height of 20 with topIsTop false gives -20. Anything
    // else, or a painter that is not ready, returns 0.
    if (height == 0) return measured.height();
    if (top == 0) return measured.top();
    return 0;
}

int cGraphics::DrawLabel(const LabelLook& label, const cFont& font) {
    if (label.caption.empty()) return done(kOk);
    if (!ready()) return m_curErr;
    const double fontSize = font.size();
    const QString s = surfaceText(label.caption);
    const QFont f = surfaceFont(font.font());
    const QFontMetricsF metrics(f);
    // A label gets a bounded box only when it wraps or is not left-aligned (alignment 0).
    // Otherwise it lays out in a 1e6 box.
    const bool bounded = label.wordWrap || label.alignment != 0;
    // The width grows by 6% plus a third of the font size. For example, width 100 at size 12 gives
    // 110.
    const double width = bounded ? label.width * 1.06 + fontSize / 3 : 1e6;
    const double height = bounded ? label.height : 1e6;
    int align = label.alignment == 1   ? Qt::AlignRight
                : label.alignment == 2 ? Qt::AlignHCenter
                                       : Qt::AlignLeft;
    align |= Qt::AlignTop;
    if (label.wordWrap) align |= Qt::TextWordWrap;
    const QRectF layout(0, 0, width, height);

    m_painter->save();
    // The label shifts left by a third of the font size. The 96% horizontal squeeze applies before
    // that shift, so it squeezes about the label's own origin.
    combine(*m_painter, QTransform::fromTranslate(label.left - fontSize / 3, label.top), 0);
    combine(*m_painter, QTransform::fromScale(0.96, 1), 0);
    if (label.backStyle == 1) {
        QRectF back = metrics.boundingRect(layout, align, s);
        // Unwrapped text lowers its background by (label height - text height) / 1.3. For example,
        // heights 30 and 17 give a shift of 10.
        if (!label.wordWrap) back.translate(0, (label.height - back.height()) / 1.3);
        m_painter->fillRect(back, qColor(RGBtoARGB(label.backColor)));
    }
    m_painter->setFont(f);
    auto drawAt = [&](double dx, double dy, std::uint32_t argb) {
        m_painter->setPen(qColor(argb));
        m_painter->drawText(layout.translated(dx, dy), align, s);
    };
    // Tags "4" and "5" draw one or two semi-transparent black copies offset down-right, as a
    // shadow. "5" adds a fainter second copy two pixels away.
    if (label.tag == "4") {
        drawAt(1, 1, 0x44000000u);
    } else if (label.tag == "5") {
        drawAt(1, 1, 0x44000000u);
        drawAt(2, 2, 0x22000000u);
    } else if (label.tag == "6") {
        // A glow in the label's own colour, at a quarter strength.
        drawAt(1, 1, (RGBtoARGB(label.foreColor) & 0x00FFFFFFu) | 0x44000000u);
    }
    // The main text is drawn last, so it covers the offset copies.
    drawAt(0, 0, RGBtoARGB(label.foreColor));
    m_painter->restore();
    return done(kOk);
}

int cGraphics::MeasureString(std::string_view text, const cFont& font, QRectF& boundingBox,
                             int& characters, int& lines, int center, int heightCenter, double left,
                             double top, double width, double height) {
    const QString s = surfaceText(text);
    const QFont f = surfaceFont(font.font());
    const double layoutWidth = width > 0 ? width : 1e6;
    const double layoutHeight = height > 0 ? height : 1e6;
    QTextLayout layout(s, f);
    // These codes differ from textRect's: here 1 centres and 3 right-aligns, while textRect treats
    // 1 as right-aligned.
    QTextOption option(center == 1   ? Qt::AlignHCenter
                       : center == 3 ? Qt::AlignRight
                                     : Qt::AlignLeft);
    // With a width, words wrap and overlong words break anywhere. Without one, all the text stays
    // on one line.
    option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0, widest = 0;
    characters = 0;
    lines = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(layoutWidth);
        // Stops before the first line that would pass the height. The first line is always kept,
        // even if it is taller than the height.
        if (lines > 0 && y + line.height() > layoutHeight) break;
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        // The end of the last kept line, in QString units, is how many characters fit.
        characters = line.textStart() + line.textLength();
        ++lines;
    }
    layout.endLayout();
    double x = left;
    // Placement uses the widest line. For example, width 200 and widest 120, centred, start the
    // box at left + 40.
    if (width > 0 && center == 1) x = left + (width - widest) / 2;
    if (width > 0 && center == 3) x = left + width - widest;
    double boxTop = top;
    // Vertical centring uses the total height of the kept lines only.
    if (heightCenter == 1 && height > 0) boxTop = top + (height - y) / 2;
    boundingBox = QRectF(x, boxTop, widest, y);
    return done(kOk);
}

int cGraphics::TextOutput(double x, double y, double angleDeg, double sizePx, bool bold,
                          std::string_view text, std::string_view fontName) {
    if (!ready()) return m_curErr;
    if (sizePx <= 0) return done(kInvalidParameter);
    QFont f(surfaceText(fontName));
    // The pixel size is rounded to the nearest whole number; std::lround turns 12.5 into 13.
    f.setPixelSize(static_cast<int>(std::lround(sizePx)));
    f.setBold(bold);
    f = surfaceFont(f);
    m_painter->save();
    combine(*m_painter, QTransform::fromTranslate(x, y), 0);
    // The angle is negated because Qt turns positive angles clockwise on a y-down surface, so
    // positive angleDeg turns the text counter-clockwise.
    combine(*m_painter, QTransform().rotate(-angleDeg), 0);
    m_painter->setFont(f);
    const QFontMetricsF metrics(f);
    // Adding the ascent makes (x, y) the top of the text rather than its baseline.
    m_painter->drawText(QPointF(0, metrics.ascent()), surfaceText(text));
    m_painter->restore();
    return done(kOk);
}

} // namespace ortavis::map
