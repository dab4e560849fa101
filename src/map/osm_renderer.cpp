#include "map/osm_renderer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <unordered_map>
#include <vector>

#include <QPainter>
#include <QPainterPath>

#include "base/debug_log.h"
#include "base/text.h"
#include "map/current_street.h"
#include "map/drawing/graphics.h"
#include "map/drawing/line_stroke.h"
#include "map/osm_store.h"
#include "platform/sqlite_db.h"

namespace ortavis::map {

using platform::SqliteDb;
using platform::SqliteStatement;

namespace {

constexpr QRgb rgb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<QRgb>(r) << 16) | (static_cast<QRgb>(g) << 8) |
           static_cast<QRgb>(b);
}

struct LayerRange {
    int lowest, top, label;
};

LayerRange layerRange(int zoomLevel) {
    if (zoomLevel <= 8) return {5, 6, 5};
    if (zoomLevel <= 10) return {3, 6, 4};
    if (zoomLevel <= 12) return {3, 7, 4};
    return {2, 8, 4};
}

int digit(int value, int fromRight) {
    for (int i = 0; i < fromRight; ++i) value /= 10;
    return value % 10;
}

struct WayAttributes {
    std::string name;
    int streetTyp = 0;
};

// A named road waiting for its labels, drawn after all ways so no way covers them.
struct PendingLabel {
    std::vector<QPointF> points;
    std::string name;   // along the way
    std::string number; // road number box
    int typClass = 0;
};

// Points closer than this (pixels, along x plus along y) to the last point drawn change the
// picture by less than a pixel but cost the stroker a join each, and at levels 12 and 13 most
// points of a way are that close.
constexpr double kMinStep = 1.0;

// A point of a line may go when the line without it stays this close (pixels) to it: the
// stroke moves by less than the anti-aliased edge shows, and every join left out is work the
// stroker does not do.
constexpr double kTolerance = 0.5;

// Window coordinates rounded to 1/64 pixel, the grid the rasterizer of outlines works on: the
// same way seen from a view whose transform rounds differently in the last bits (a copy of the
// map shifted by whole degrees, whose pixel coordinates come out some 1e-8 pixel apart) gives
// the same pixels also where the flat-ended lines are filled more finely.
double snap(double v) {
    return std::nearbyint(v * 64) / 64;
}

bool farEnough(QPointF a, QPointF b) {
    return std::abs(a.x() - b.x()) + std::abs(a.y() - b.y()) >= kMinStep;
}

// A line's points without those too close to the last one kept; the first and last stay.
void thinOut(std::vector<QPointF>& points) {
    if (points.size() < 3) return;
    std::size_t kept = 0;
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
        if (farEnough(points[i], points[kept])) points[++kept] = points[i];
    if (!farEnough(points.back(), points[kept]) && kept > 0) --kept;
    points[++kept] = points.back();
    points.resize(kept + 1);
}

// Douglas-Peucker: keeps the points that the line would pass farther than the tolerance from
// without them; the first and last stay. `keep` and `stack` are scratch space reused per frame.
void simplify(std::vector<QPointF>& points, std::vector<char>& keep,
              std::vector<std::pair<std::size_t, std::size_t>>& stack) {
    if (points.size() < 3) return;
    keep.assign(points.size(), 0);
    keep.front() = keep.back() = 1;
    stack.clear();
    stack.emplace_back(0, points.size() - 1);
    constexpr double kTolerance2 = kTolerance * kTolerance;
    while (!stack.empty()) {
        const auto [first, last] = stack.back();
        stack.pop_back();
        double worst = kTolerance2;
        std::size_t at = 0;
        for (std::size_t i = first + 1; i < last; ++i) {
            const double d = segmentDistance2(points[i], points[first], points[last]);
            if (d > worst) worst = d, at = i;
        }
        if (at == 0) continue;
        keep[at] = 1;
        stack.emplace_back(first, at);
        stack.emplace_back(at, last);
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (keep[i]) points[n++] = points[i];
    points.resize(n);
}

// The part of the segment a-b inside the rectangle (Liang-Barsky); false when none is. An end
// inside stays exactly as it was.
bool clipSegment(QPointF& a, QPointF& b, const QRectF& r) {
    const QPointF d = b - a;
    double t0 = 0, t1 = 1;
    auto edge = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-d.x(), a.x() - r.left()) || !edge(d.x(), r.right() - a.x()) ||
        !edge(-d.y(), a.y() - r.top()) || !edge(d.y(), r.bottom() - a.y()))
        return false;
    const QPointF start = a;
    auto at = [&](double t) {
        return QPointF(snap(start.x() + d.x() * t), snap(start.y() + d.y() * t));
    };
    if (t1 < 1) b = at(t1);
    if (t0 > 0) a = at(t0);
    return true;
}

// Calls `piece` with each run of the line inside the rectangle (first point, count) in `out`.
// With a rectangle wider than the window by more than half the pen, the ends where a line is
// cut and their caps lie outside the window.
template <typename Piece>
void forEachClipped(const std::vector<QPointF>& points, const QRectF& clip,
                    std::vector<QPointF>& out, Piece piece) {
    std::size_t start = out.size();
    auto flush = [&] {
        if (out.size() - start >= 2) piece(start, out.size() - start);
        start = out.size();
    };
    bool open = false;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        QPointF a = points[i], b = points[i + 1];
        if (!clipSegment(a, b, clip)) {
            open = false;
            continue;
        }
        if (!open || a != points[i]) {
            flush();
            out.push_back(a);
        }
        out.push_back(b);
        open = b == points[i + 1];
    }
    flush();
}

// What one layer draws, in drawing order, replayed onto the surface when all ways are walked
// (a layer below must be complete before the next one is drawn over it). Lines go through the
// line stroker: the map's line colours are opaque, which it needs.
class LayerRecord {
public:
    // A polyline, cut to the window widened by more than half the pen.
    void line(const QPen& pen, const std::vector<QPointF>& points, const QRectF& window) {
        const double m = pen.widthF() / 2 + 4;
        forEachClipped(points, window.adjusted(-m, -m, m, m), m_points,
                       [&](std::size_t first, std::size_t count) {
                           m_ops.push_back({Op::Line, pen, {}, {}, first, count});
                       });
    }
    void strokePath(const QPen& pen, QPainterPath path) {
        m_ops.push_back({Op::Path, pen, {}, std::move(path), 0, 0});
    }
    void fill(const QColor& colour, QPainterPath path) {
        m_ops.push_back({Op::Fill, Qt::NoPen, colour, std::move(path), 0, 0});
    }
    void replay(QPainter& painter, LineStroker& stroker) const {
        for (const Op& op : m_ops) {
            switch (op.kind) {
            case Op::Fill:
                painter.fillPath(op.path, op.brush);
                break;
            case Op::Path:
                painter.strokePath(op.path, op.pen);
                break;
            case Op::Line:
                stroker.draw(painter, op.pen.color(), op.pen.widthF(),
                             {m_points.data() + op.first, op.count},
                             op.pen.capStyle() == Qt::RoundCap);
                break;
            }
        }
    }

private:
    struct Op {
        enum Kind { Line, Path, Fill } kind;
        QPen pen;
        QBrush brush;
        QPainterPath path;
        std::size_t first, count; // points of a line in m_points
    };
    std::vector<Op> m_ops;
    std::vector<QPointF> m_points;
};

// A one-way arrow: a short line with a round start and an arrow head, in the middle of the
// segment from `from` to `to`, pointing towards `to`.
void drawOneWayArrow(LayerRecord& layer, QPointF from, QPointF to, const QRectF& window) {
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    if (len < 12) return;
    const QPointF u = d / len;
    const double half = std::min(len * 0.3, 15.0);
    const QPointF mid = (from + to) / 2;
    const QPointF a = mid - u * half, b = mid + u * half;
    const QColor grey(180, 180, 180);
    layer.line(QPen(grey, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin), {a, b - u * 4}, window);
    const QPointF n(-u.y(), u.x());
    QPainterPath head;
    head.addPolygon(QPolygonF({b + u * 3, b - u * 6 + n * 5, b - u * 6 - n * 5}));
    head.closeSubpath();
    layer.fill(grey, std::move(head));
}

// The width of a name in the label font. The same names come back in every frame of a drive
// (and for every piece of a street), and measuring one shapes its text anew each time; the
// widths are kept, up to a bound, for as long as the program runs.
double textWidth(const QFontMetricsF& metrics, double fontSize, const std::string& name) {
    thread_local std::unordered_map<std::string, double> widths;
    constexpr std::size_t kMaxWidths = 8192;
    std::string key = std::to_string(fontSize) + '|' + name;
    if (auto it = widths.find(key); it != widths.end()) return it->second;
    if (widths.size() >= kMaxWidths) widths.clear();
    const double width =
        metrics.horizontalAdvance(QString::fromStdString(core::cp1252ToUtf8(name)));
    widths.emplace(std::move(key), width);
    return width;
}

// True when the box of the points meets the window.
bool meetsWindow(const std::vector<QPointF>& points, const QRectF& window) {
    double left = points[0].x(), right = left, top = points[0].y(), bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return right >= window.left() && left <= window.right() && bottom >= window.top() &&
           top <= window.bottom();
}

// Street names along their segments: on segments long enough for the text, then every 30
// points further; road numbers in boxes at the middle of a segment, not repeated close by.
void drawLabels(QPainter& painter, const std::vector<PendingLabel>& labels, int zoom,
                const QRectF& window) {
    cGraphics g;
    g.CreateFromPainter(&painter);
    const cFont font("Arial", zoom >= 14 ? 9 : 8);
    const QFontMetricsF metrics(font.font());
    const cFont numberFont("Arial", 8, true);
    std::vector<std::pair<std::string, QPointF>> numbers;
    constexpr double kNumberSpacing = 200; // pixels between two boxes of the same number
    for (const PendingLabel& l : labels) {
        if (!l.name.empty() && meetsWindow(l.points, window)) {
            const double width = textWidth(metrics, font.size(), l.name);
            // A "segment" is a straight run of points: OSM draws straight streets with many
            // short pieces, none of which would be long enough for a name.
            const double need = width + 8;
            for (std::size_t i = 0; i + 1 < l.points.size();) {
                std::size_t j = i + 1;
                while (j + 1 < l.points.size() &&
                       QPointF::dotProduct(l.points[j] - l.points[i], l.points[j] - l.points[i]) <
                           need * need)
                    ++j;
                const QPointF a = l.points[i], b = l.points[j];
                const QPointF d = b - a;
                const double len = std::hypot(d.x(), d.y());
                bool straight = len >= need;
                for (std::size_t k = i + 1; straight && k < j; ++k) {
                    const QPointF p = l.points[k] - a;
                    straight = std::abs(p.x() * d.y() - p.y() * d.x()) / len < 3;
                }
                const QPointF mid = (a + b) / 2;
                if (!straight || !window.contains(mid)) {
                    ++i;
                    continue;
                }
                const QPointF u = d / len;
                const QPointF s = mid - u * (width / 2), e = mid + u * (width / 2);
                g.DrawStringAngle(l.name, 0x787878, font, 1, 0, -metrics.height() / 2, s.x(), s.y(),
                                  e.x(), e.y());
                i = j + 30;
            }
        }
        if (l.number.empty() || l.points.size() < 2) continue;
        std::string number = l.number;
        if (static_cast<int>(number.size()) > zoom) number = number.substr(0, zoom) + "..";
        const std::size_t seg = l.points.size() / 2;
        const QPointF at = (l.points[seg - 1] + l.points[seg]) / 2;
        if (!window.contains(at)) continue;
        const bool near = std::any_of(numbers.begin(), numbers.end(), [&](const auto& n) {
            const QPointF d = n.second - at;
            return n.first == number && std::hypot(d.x(), d.y()) < kNumberSpacing;
        });
        if (near) continue;
        numbers.emplace_back(number, at);
        const QRectF box = QFontMetricsF(numberFont.font())
                               .boundingRect(QString::fromStdString(core::cp1252ToUtf8(number)));
        const double left = at.x() - box.width() / 2, top = at.y() - box.height() / 2;
        if (l.typClass == 48)
            g.DrawTextBox(number, 0xFFFFFF, 0xFF0000, numberFont, true, left, top, 0, 0, true,
                          false, false, false);
        else if (l.typClass == 46)
            g.DrawTextBox(number, 0, 0xFFFF, numberFont, true, left, top, 0, 0, true, false, false,
                          false);
        else
            g.DrawTextBox(number, 0, 0, numberFont, false, left, top, 0, 0, true, false, false,
                          false);
    }
    g.Dispose();
}

std::string infoValue(const std::string& info, const std::string& key) {
    for (int i = 0;; i += 2) {
        const std::string k = nameItem(info, i);
        if (k.empty()) return {};
        if (k == key) return nameItem(info, i + 1);
    }
}

} // namespace

std::string nameItem(const std::string& nameList, int item) {
    std::size_t start = 0;
    for (int i = 0; i < item; ++i) {
        const std::size_t bar = nameList.find('|', start);
        if (bar == std::string::npos) return {};
        start = bar + 1;
    }
    const std::size_t bar = nameList.find('|', start);
    return nameList.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
}

std::string poiIconFile(const std::string& iconDir, int poiId, const std::string& iconName,
                        const std::string& poiInfo) {
    namespace fs = std::filesystem;
    auto file = [&](const std::string& name) {
        return (fs::path(iconDir) / (name + ".png")).string();
    };
    if (!iconName.empty()) {
        if (infoValue(poiInfo, "cuisine") == "pizza" && fs::exists(file("pizza")))
            return file("pizza");
        std::string name = iconName;
        if (const std::size_t hash = name.find('#'); hash != std::string::npos) {
            std::string value = infoValue(poiInfo, "cuisine");
            if (value.empty()) value = infoValue(poiInfo, "stars");
            std::string filled = name;
            filled.replace(hash, 1, value);
            // Only letters, digits and '_' from outside go into a file name.
            const bool plain = std::all_of(value.begin(), value.end(), [](unsigned char c) {
                return std::isalnum(c) || c == '_';
            });
            if (!value.empty() && plain && fs::exists(file(filled))) return file(filled);
            name.erase(hash, 1);
        }
        if (fs::exists(file(name))) return file(name);
    }
    const std::string group = file(std::to_string(poiId / 1000));
    return fs::exists(group) ? group : std::string();
}

bool osmDrawn(int ways, bool garminMapExists) {
    return ways >= (garminMapExists ? 5 : 1);
}

std::string wayLabelName(const std::string& nameList, int typClass, int streetTyp, bool german) {
    const std::string germanName = nameItem(nameList, 2);
    std::string name = german && !germanName.empty() ? germanName : nameItem(nameList, 0);
    if (typClass == 33 && german) {
        static constexpr const char* kSurface[] = {
            " (Befestigter Weg - Asphalt) ",
            " (Befestigter Weg - Asphalt) ",
            " (Befestigter Weg - Schotter) ",
            " (Feinschotter-, Sand- oder Erdweg)",
            " (Unbefestigter Weg - Pflanzenwuchs in Spurmitte)",
            " (Unbefestigter Weg - schwer erkennbar)",
        };
        name += kSurface[std::clamp(digit(streetTyp, 3), 0, 5)];
    }
    return name;
}

const char* const kWayShapesInBoxSql =
    "SELECT TYPID, WayID, Points FROM WayShapes WHERE Level = ?1 AND West <= ?3 AND East >= ?2 "
    "AND South <= ?5 AND North >= ?4 ORDER BY TYPID, WayID";

std::string shownName(const std::string& nameList, bool german) {
    if (nameList.find('|') == std::string::npos) return nameList;
    std::array<std::string, 3> items;
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t bar = nameList.find('|', start);
        items[i] =
            nameList.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    if (german && !items[2].empty()) return items[2];
    return !items[0].empty() ? items[0] : items[1];
}

WayPaint wayPaint(const std::string& typId, int streetTyp, const OsmDrawOptions& options) {
    WayPaint p;
    if (typId.size() < 2 || typId[0] < '0' || typId[0] > '9' || typId[1] < '0' || typId[1] > '9')
        return p;
    p.category = typId[0] - '0';
    p.typClass = p.category * 10 + (typId[1] - '0');
    p.area = p.typClass > 55;
    switch (p.category) {
    case 2:
        p.colour = rgb(240, 190, 190);
        p.layer = 3;
        p.visible = options.showAreas;
        break;
    case 3:
    case 4: {
        const int c = p.typClass;
        if (c == 49)
            p.colour = rgb(100, 100, 100);
        else if (c == 42 || c == 48)
            p.colour = rgb(250, 150, 0);
        else if (c >= 40 && c <= 46)
            p.colour = rgb(250, 250, 0);
        else if (c == 34)
            p.colour = rgb(250, 200, 200);
        else if (c == 33)
            p.colour = rgb(200, 200, 110);
        else
            p.colour = rgb(250, 250, 250);
        const int d2 = digit(streetTyp, 2);
        p.layer = d2 == 0 ? 5 : d2;
        p.visible = (c == 33 || c == 49) ? options.showOther : options.showStreets;
        break;
    }
    case 5:
        p.colour = rgb(30, 40, 220);
        p.layer = 4;
        p.visible = options.showStreets;
        break;
    case 6:
        if (p.typClass == 60 || p.typClass == 62) {
            p.colour = rgb(20, 180, 30);
            p.layer = 3;
        } else {
            p.colour = rgb(30, 40, 220);
            p.layer = 4;
        }
        p.visible = options.showAreas;
        break;
    case 8:
        p.colour = p.typClass == 86   ? rgb(220, 220, 220)
                   : p.typClass == 85 ? rgb(20, 180, 50)
                   : p.typClass == 80 ? rgb(20, 180, 20)
                                      : rgb(200, 160, 160);
        p.layer = 3;
        p.visible = options.showAreas;
        break;
    default:
        p.colour = rgb(0, 0, 0);
        break;
    }
    return p;
}

OsmDrawResult ZeichneOSM(QPaintDevice& surface, const MapView& view, const std::string& cacheFile,
                         const OsmDrawOptions& options) {
    OsmDrawResult result;
    if (options.street) options.street->beginDrawing(view, options.reference, options.speed);
    if (!std::filesystem::exists(cacheFile)) {
        result.cacheMissing = true;
        return result;
    }
    SqliteDb db;
    if (!db.open(cacheFile, SqliteDb::Mode::ReadOnly)) {
        result.error = db.errorText();
        result.cacheBroken = true;
        return result;
    }
    core::debugCheckpoint("SHOW OSM DB: " + cacheFile);
    const int zoom = view.zoomLevel();
    const LayerRange range = layerRange(zoom);
    const double s = view.markerScale(view.centre().lonE5 / 1e5, view.centre().latE5 / 1e5);
    const QRectF frame(-view.width() * 0.5, -view.height() * 0.5, view.width() * 2.0,
                       view.height() * 2.0);

    // Road attributes for the whole cache in one query.
    std::unordered_map<std::int64_t, WayAttributes> attributes;
    {
        SqliteStatement q = db.prepare("SELECT WayID, Name, StreetTyp FROM Ways");
        if (!q.valid()) {
            // Not a database, or not a cache: nothing here can be drawn.
            result.error = db.errorText();
            result.cacheBroken = true;
            return result;
        }
        while (q.step())
            attributes[q.columnInt(0)] = {q.columnText(1), static_cast<int>(q.columnInt(2))};
    }
    SqliteStatement shapes = db.prepare(kWayShapesInBoxSql);
    if (!shapes.valid()) {
        // A cache of an earlier version, without the drawing's table: the engine builds it anew.
        result.cacheBroken = true;
        return result;
    }
    // The ways whose box meets the frame, in 1e-5 degree units (the corners of a turned view).
    BoxE5 box{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
              std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()};
    for (const QPointF corner :
         {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
        const PointE5 at = view.fromWindow(corner.x(), corner.y());
        box = {std::min(box.west, at.lonE5), std::min(box.south, at.latE5),
               std::max(box.east, at.lonE5), std::max(box.north, at.latE5)};
    }

    std::array<LayerRecord, 10> layers;
    auto layerOn = [&](int layer) -> LayerRecord& {
        return layers[std::clamp(layer, range.lowest, range.top)];
    };
    const QRectF window(0, 0, view.width(), view.height());
    // Widths follow the marker scale, which a shifted copy of the view gives in other last bits.
    auto pen = [](QRgb colour, double width, Qt::PenCapStyle cap) {
        return QPen{QColor::fromRgba(colour), snap(std::max(width, 1.0)), Qt::SolidLine, cap,
                    Qt::RoundJoin};
    };

    std::vector<PendingLabel> labels;
    std::vector<QPointF> stroke;
    std::vector<char> keep;
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    const int firstLevel = zoom == 15 ? 15 : zoom + 1;
    core::debugCheckpoint("SHOW OSM Streets: " + std::to_string(zoom));
    for (int n = firstLevel; n >= 1; --n) {
        shapes.reset();
        shapes.bind(1, n).bind(2, box.west).bind(3, box.east).bind(4, box.south).bind(5, box.north);
        std::string typId;
        std::int64_t wayId = -1;
        std::vector<QPointF> points;
        std::vector<PointE5> raw;
        auto finishWay = [&] {
            if (points.size() < 2) return;
            const WayAttributes* attr = nullptr;
            if (auto it = attributes.find(wayId); it != attributes.end()) attr = &it->second;
            const int streetTyp = attr ? attr->streetTyp : 0;
            if (options.street)
                options.street->offerWay(wayId, typId, attr ? attr->name : std::string(), streetTyp,
                                         options.german, n, points, raw);
            WayPaint paint = wayPaint(typId, streetTyp, options);
            if (!paint.visible) return;
            if (!meetsWindow(points, frame)) return;
            ++result.ways;
            LayerRecord& layer = layerOn(paint.layer);
            if (paint.area) {
                // Rings end where their first point repeats; holes stay open (even-odd fill).
                QPainterPath path;
                path.setFillRule(Qt::OddEvenFill);
                std::size_t start = 0;
                auto addRing = [&](std::size_t end) {
                    stroke.assign(points.begin() + start, points.begin() + end);
                    simplify(stroke, keep, stack);
                    path.moveTo(stroke[0]);
                    for (std::size_t i = 1; i < stroke.size(); ++i) path.lineTo(stroke[i]);
                    start = end;
                };
                for (std::size_t i = 1; i < points.size(); ++i) {
                    if (i > start && raw[i] == raw[start]) {
                        addRing(i + 1);
                        path.closeSubpath();
                    }
                }
                if (start < points.size()) addRing(points.size());
                layer.fill(QColor::fromRgba(paint.colour), path);
                if (paint.typClass == 61)
                    layer.strokePath(pen(rgb(30, 40, 220), 1, Qt::FlatCap), path);
                return;
            }
            thinOut(points);
            // The stroke follows the simplified line; arrows and names keep the way's segments.
            stroke.assign(points.begin(), points.end());
            simplify(stroke, keep, stack);
            const int lanes = std::max(1, digit(streetTyp, 1));
            double w;
            if (zoom >= 12)
                w = s / (n + 1) + 2 * lanes - 1;
            else if (n == firstLevel || (zoom > 6 && n < 2))
                w = 1;
            else
                w = s / (n + 1) + 1;
            if (paint.typClass == 49) w -= 7;
            const int structure = digit(streetTyp, 0);
            const int subType = typId.size() > 2 ? typId[2] - '0' : 0;
            const bool road = paint.category == 3 || paint.category == 4;
            if (zoom >= 12 && road) {
                if (subType >= 3 && subType <= 5)
                    paint.colour = rgb(220, 220, 220);
                else if (subType >= 6 && subType <= 8)
                    paint.colour = rgb(200, 200, 250);
                else if (subType == 9 && paint.typClass != 47)
                    paint.colour = rgb(250, 220, 220);
            }
            if (road && zoom >= 12 && (structure == 1 || structure == 5)) {
                layerOn(paint.layer - 1)
                    .line(pen(rgb(150, 120, 120), w + 4, Qt::FlatCap), stroke, window);
            } else if (road && zoom >= 12 && (structure == 2 || structure == 6)) {
                layer.line(pen(rgb(140, 140, 140), w + 1, Qt::FlatCap), stroke, window);
            } else if (paint.typClass == 33) {
                if (zoom < 13) {
                    paint.colour = rgb(190, 190, 190);
                    w /= 2;
                } else {
                    static constexpr double kDivisor[] = {1.25, 1.25, 1.5, 1.75, 2, 3};
                    w /= kDivisor[std::clamp(digit(streetTyp, 3), 0, 5)];
                    paint.colour =
                        (subType >= 3 && subType <= 5) ? rgb(220, 150, 120) : rgb(200, 200, 110);
                }
            } else if (road && zoom >= 8 && paint.layer > 3 && paint.typClass != 30) {
                layerOn(4).line(pen(rgb(120, 120, 120), w + 2, Qt::RoundCap), stroke, window);
            }
            layer.line(pen(paint.colour, w, Qt::RoundCap), stroke, window);
            // One-way arrows at level 15, on the layer above the way.
            if (road && zoom == 15 && paint.layer < range.top && points.size() >= 2) {
                LayerRecord& above = layerOn(paint.layer + 1);
                if (subType == 1 || subType == 4 || subType == 7)
                    drawOneWayArrow(above, points[0], points[1], window);
                else if (subType == 2 || subType == 5 || subType == 8)
                    drawOneWayArrow(above, points[points.size() - 1], points[points.size() - 2],
                                    window);
            }
            const bool named = zoom >= 12 || (paint.typClass == 48 && zoom >= 5) ||
                               (paint.typClass == 46 && zoom >= 7);
            if (road && named && attr) {
                PendingLabel l;
                l.typClass = paint.typClass;
                l.name = zoom >= 12
                             ? wayLabelName(attr->name, paint.typClass, streetTyp, options.german)
                             : std::string();
                l.number = nameItem(attr->name, 1);
                if (!l.name.empty() || !l.number.empty()) {
                    l.points = points;
                    labels.push_back(std::move(l));
                }
            }
        };
        while (shapes.step()) {
            typId = shapes.columnText(0);
            wayId = shapes.columnInt(1);
            raw = decodePoints(shapes.columnBlob(2));
            points.clear();
            for (const PointE5& p : raw) {
                const PixelPoint w = view.toWindow(p.lonE5 / 1e5, p.latE5 / 1e5);
                points.emplace_back(snap(w.x), snap(w.y));
            }
            finishWay();
        }
        if (shapes.failed()) result.error = db.errorText();
    }

    // The layers in order; the street labels go on the layer below the top one, after its ways.
    QPainter out(&surface);
    out.setRenderHint(QPainter::Antialiasing, true);
    const int labelLayer = std::max(range.top - 1, range.lowest);
    LineStroker stroker(window);
    for (int l = range.lowest; l <= range.top; ++l) {
        layers[l].replay(out, stroker);
        if (l != labelLayer) continue;
        out.save();
        drawLabels(out, labels, zoom, window);
        out.restore();
    }

    // Places on the top layer, outlined text.
    core::debugCheckpoint("SHOW OSM Cities: " + std::to_string(result.ways));
    if (options.showCities) {
        const int limit = std::min(zoom > 10 ? zoom + 1 : zoom, 14);
        SqliteStatement q =
            db.prepare("SELECT TypID, Level, Name, Pop, Lon, Lat FROM Nodes WHERE Level <= ?");
        if (q.valid()) {
            q.bind(1, limit);
            QPainter& painter = out;
            while (q.step()) {
                const std::string name = shownName(q.columnText(2), options.german);
                if (name.empty()) continue;
                const int level = std::max<int>(1, static_cast<int>(q.columnInt(1)));
                const std::int64_t pop = q.columnInt(3);
                double size = pop > 1000000  ? s / 5 + 12
                              : pop > 500000 ? s / 5 + 11
                              : pop > 250000 ? s / 5 + 10
                              : pop > 100000 ? s / 5 + 9
                              : pop > 20000  ? s / 5 + 8
                              : pop > 1000   ? s / 5 + 6
                                             : s / level + 7;
                if (level > zoom) size -= 2;
                const PixelPoint at = view.toWindow(q.columnInt(4) / 1e5, q.columnInt(5) / 1e5);
                if (!frame.contains(at.x, at.y)) continue;
                QFont font("Arial");
                font.setPixelSize(std::max(4, static_cast<int>(size * 1.35)));
                QPainterPath text;
                const QString label = QString::fromStdString(core::cp1252ToUtf8(name));
                const double width = QFontMetricsF(font).horizontalAdvance(label);
                text.addText(at.x - width / 2, at.y - 1.75 * size / 2, font, label);
                // The halo first, then the glyphs filled over it, so small names stay dark.
                painter.strokePath(text, QPen(QColor(240, 240, 240, 0xBF), 4));
                const int cls = std::atoi(q.columnText(0).substr(0, 2).c_str());
                QColor colour(0, 0, 0, pop > 10000 || zoom > 11 ? 0xBF : 0xEF);
                if (cls < 16)
                    colour = QColor(70, 0, 0, 0xCF);
                else if (cls == 20 || (cls < 20 && zoom >= 14))
                    colour = QColor(0, 0, 0, cls == 20 ? 0x7F : 0x5F);
                painter.fillPath(text, colour);
                ++result.places;
            }
        }
    }

    // POIs of the checked categories inside the view, icons standing on their point.
    if (options.poiShown && zoom > 11) {
        SqliteStatement q = db.prepare("SELECT POIID, POIName, POIInfo, Lon, Lat FROM POIData "
                                       "WHERE Lon BETWEEN ?1 AND ?2 AND Lat BETWEEN ?3 AND ?4");
        if (q.valid()) {
            q.bind(1, view.northWest().lonE5).bind(2, view.southEast().lonE5);
            q.bind(3, view.southEast().latE5).bind(4, view.northWest().latE5);
            QPainter& painter = out;
            std::unordered_map<std::string, QImage> icons;
            const double iw = 0.24 * s, ih = 0.2775 * s;
            QFont font("Arial");
            font.setPixelSize(std::max(6, static_cast<int>(s / 20 * 1.33)));
            while (q.step()) {
                const int poiId = static_cast<int>(q.columnInt(0));
                auto shown = options.poiShown->find(poiId);
                if (shown == options.poiShown->end()) continue;
                const std::string file =
                    poiIconFile(options.poiIconDir, poiId, shown->second, q.columnText(2));
                if (file.empty()) continue;
                auto icon = icons.find(file);
                if (icon == icons.end())
                    icon = icons.emplace(file, QImage(QString::fromStdString(file))).first;
                if (icon->second.isNull()) continue;
                const PixelPoint at = view.toWindow(q.columnInt(3) / 1e5, q.columnInt(4) / 1e5);
                const QRectF box(at.x - iw / 2, at.y - ih, iw, ih);
                painter.drawImage(box, icon->second);
                ++result.pois;
                if (view.zoomFactor() > 1000) {
                    const std::string name = shownName(q.columnText(1), options.german);
                    painter.setFont(font);
                    painter.setPen(QColor(0, 0, 255));
                    painter.drawText(QPointF(box.left(), box.top() - 2),
                                     QString::fromStdString(core::cp1252ToUtf8(name)));
                }
            }
        }
    }

    out.end();
    if (options.street) options.street->endDrawing(db);
    std::error_code ec;
    const bool garmin = !options.garminMapFile.empty() &&
                        std::filesystem::is_regular_file(options.garminMapFile, ec);
    result.drawn = osmDrawn(result.ways, garmin);
    core::debugCheckpoint("SHOW OSM End / DB: " + std::to_string(result.ways) + " / " +
                          std::to_string(result.places));
    return result;
}

} // namespace ortavis::map
