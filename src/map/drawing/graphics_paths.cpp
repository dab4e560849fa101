/*
 * Keeps numbered painter paths in a growable table of optional slots, and builds, draws, hit-tests
 * and reads back those paths. Slot numbers start at 1. pathAt fetches a slot, or creates it, for
 * the builders, while the const path lookup never creates and serves the readers. New paths use
 * the odd-even fill rule. PathAddString places its text with the same textRect rules as
 * DrawString, then offsets it to a baseline, because painter paths take text by baseline.
 */
#include "map/drawing/graphics.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>

#include "map/drawing/graphics_detail.h"

namespace ortavis::map {

using detail::qtCap;
using detail::surfaceText;

// --- cGraphics: paths -------------------------------------------------------------------------

QPainterPath* cGraphics::pathAt(int path, bool create) {
    // Slot 0 and negative numbers never name a path.
    if (path < 1) return nullptr;
    const auto index = static_cast<std::size_t>(path);
    if (index >= m_paths.size()) {
        if (!create) return nullptr;
        // Growing to index + 1 makes the index valid. For example, path 5 on a table of size 3
        // resizes it to 6; slots 3 and 4 stay empty rather than created.
        m_paths.resize(index + 1);
    }
    if (!m_paths[index]) {
        if (!create) return nullptr;
        m_paths[index].emplace();
        // Under odd-even fill, a figure nested inside another becomes a hole when the path is
        // filled.
        m_paths[index]->setFillRule(Qt::OddEvenFill);
    }
    return &*m_paths[index];
}

// Returns null for a number outside the table or for an empty slot, and never grows the table.
const QPainterPath* cGraphics::path(int path) const {
    if (path < 1 || static_cast<std::size_t>(path) >= m_paths.size() || !m_paths[path])
        return nullptr;
    return &*m_paths[static_cast<std::size_t>(path)];
}

int cGraphics::PathCreate(int path) {
    if (path < 1) return done(kInvalidParameter);
    pathAt(path, true);
    return done(kOk);
}

int cGraphics::PathClear(int path) {
    // Zero or a negative number drops every path at once. A number beyond the table is ignored and
    // still reports kOk.
    if (path <= 0) {
        m_paths.clear();
    } else if (static_cast<std::size_t>(path) < m_paths.size()) {
        m_paths[static_cast<std::size_t>(path)].reset();
    }
    return done(kOk);
}

int cGraphics::PathAddPath(int path, int addPath, bool connect) {
    QPainterPath* target = pathAt(path, false);
    const QPainterPath* source = this->path(addPath);
    if (!target || !source) return kOk;
    if (connect)
        target->connectPath(*source);
    else
        target->addPath(*source);
    return done(kOk);
}

int cGraphics::PathAddLines(int path, std::span<const QPointF> pt, int count, bool closeFig) {
    if (count < 1 || static_cast<std::size_t>(count) > pt.size()) return done(kInvalidParameter);
    QPainterPath* target = pathAt(path, true);
    if (!target) return done(kInvalidParameter);
    // If the path already ends at the first point, the lines continue the current figure instead
    // of opening a new one, so successive calls can build one figure piece by piece.
    const bool continues = target->elementCount() > 0 && target->currentPosition() == pt[0];
    if (!continues) target->moveTo(pt[0]);
    for (int i = 1; i < count; ++i) target->lineTo(pt[i]);
    if (closeFig) target->closeSubpath();
    return done(kOk);
}

int cGraphics::PathAddString(int path, std::string_view text, const cFont& font, int center,
                             int heightCenter, double left, double top, double width,
                             double height) {
    QPainterPath* target = pathAt(path, true);
    if (!target) return done(kInvalidParameter);
    if (text.empty()) return done(kOk);
    const QString s = surfaceText(text);
    const QFont& f = font.font();
    const QFontMetricsF metrics(f);
    int flags = 0;
    // textRect gives only a box and alignment flags. addText needs a start point, so both
    // alignments are applied by hand below.
    const QRectF rect = textRect(s, f, center, heightCenter, left, top, width, height, flags);
    const double textWidth = metrics.horizontalAdvance(s);
    double x = rect.left();
    if (flags & Qt::AlignRight) x = rect.right() - textWidth;
    // For example, a box 100 wide and text 40 wide start the text at left + 30.
    if (flags & Qt::AlignHCenter) x = rect.left() + (rect.width() - textWidth) / 2;
    double y = rect.top();
    if (flags & Qt::AlignVCenter) y = rect.top() + (rect.height() - metrics.height()) / 2;
    QPainterPath text_path;
    // addText places text by its baseline, so adding the ascent puts the glyph tops at y.
    text_path.addText(QPointF(x, y + metrics.ascent()), f, s);
    target->addPath(text_path);
    target->moveTo(target->currentPosition()); // the next lines start a new figure
    return done(kOk);
}

int cGraphics::PathDraw(int path, std::int64_t color, std::int64_t fillColor, double width,
                        int fillOut, int caps, bool argb) {
    const QPainterPath* p = this->path(path);
    if (!p) return kOk;
    if (!ready()) return m_curErr;
    // fillOut picks the mode: 1 or more fills, 1 or less strokes, so 1 does both. The fill comes
    // first, so the outline stays on top of it.
    if (fillOut >= 1) m_painter->fillPath(*p, qColor(resolveColor(fillColor, argb)));
    if (fillOut <= 1) {
        QPen pen(qColor(resolveColor(color, argb)), width);
        // Cap 0 means flat ends; other numbers go through qtCap.
        pen.setCapStyle(caps != 0 ? qtCap(caps) : Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        m_painter->strokePath(*p, pen);
    }
    return done(kOk);
}

bool cGraphics::PathPtAtPath(int path, double x, double y, double width) const {
    const QPainterPath* p = this->path(path);
    if (!p) return false;
    // A width of zero or less tests the filled area under the odd-even rule. Otherwise the point
    // must lie within width / 2 of the outline, with flat ends so nothing reaches past the path's
    // end points.
    if (width <= 0) return p->contains(QPointF(x, y));
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    QPainterPath outline = stroker.createStroke(*p);
    // Winding fill makes overlapping parts of the stroke outline count as inside instead of
    // cancelling each other out.
    outline.setFillRule(Qt::WindingFill);
    return outline.contains(QPointF(x, y));
}

int cGraphics::PathGetPath(int path, std::vector<QPointF>& pt) {
    QPainterPath* p = pathAt(path, false);
    pt.clear();
    if (!p) return 0;
    // This closes the open figure in the stored path itself. Qt may add a line element back to the
    // figure's start, which then appears in the returned points.
    p->closeSubpath();
    pt.reserve(static_cast<std::size_t>(p->elementCount()));
    for (int i = 0; i < p->elementCount(); ++i) {
        const QPainterPath::Element e = p->elementAt(i);
        // Every element is copied whatever its type, so curve control points come out as ordinary
        // points.
        pt.emplace_back(e.x, e.y);
    }
    done(kOk);
    // Returns the index of the last point, so a path with n elements gives n - 1. An empty path
    // gives -1; a missing path gives 0 with the vector cleared.
    return static_cast<int>(pt.size()) - 1;
}

} // namespace ortavis::map
