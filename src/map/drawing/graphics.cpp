#include "map/drawing/graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTextLayout>

#include "base/qt_text.h"

namespace ortavis::map {

// --- Colours ----------------------------------------------------------------------------------

std::uint32_t RGBtoARGB(std::int64_t platformColor) {
    if (platformColor <= 0 || platformColor > 0xFFFFFF) return 0xFF000000u;
    const auto c = static_cast<std::uint32_t>(platformColor);
    const std::uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

std::uint32_t resolveColor(std::int64_t color, bool isArgb) {
    return isArgb ? static_cast<std::uint32_t>(color) : RGBtoARGB(color);
}

QColor qColor(std::uint32_t argb) {
    return QColor::fromRgba(argb);
}

namespace {
QString surfaceText(std::string_view cp1252) {
    return core::toQt(std::string(cp1252));
}
} // namespace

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
    if (status < 1 || status >= static_cast<int>(kTexts.size())) return "Unknown GDI+ Error";
    return kTexts[static_cast<std::size_t>(status)];
}

void cGDIP::report(std::string_view className, int status) const {
    if (status != kOk && m_handler)
        m_handler->graphicsError(className, statusDescription(status), status);
}

// --- cFont ------------------------------------------------------------------------------------

cFont::cFont(std::string_view name, double sizePt, bool bold, bool italic) {
    if (!name.empty()) m_font.setFamily(surfaceText(name));
    if (sizePt > 0) m_font.setPointSizeF(sizePt);
    m_font.setBold(bold);
    m_font.setItalic(italic);
}

std::string cFont::family() const {
    return core::utf8ToCp1252(m_font.family().toStdString());
}

// --- cBitmap ----------------------------------------------------------------------------------

int cBitmap::fail(int status) const {
    if (m_gdip) m_gdip->report("cBitmap", status);
    return status;
}

int cBitmap::Create(int width, int height) {
    if (width <= 0 || height <= 0) return fail(kInvalidParameter);
    m_image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (m_image.isNull()) return fail(kOutOfMemory);
    m_image.fill(Qt::transparent);
    return kOk;
}

int cBitmap::Load(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    QImage image = reader.read();
    if (image.isNull()) {
        return fail(reader.error() == QImageReader::FileNotFoundError ? kFileNotFound
                                                                      : kUnknownImageFormat);
    }
    return FromImage(image);
}

int cBitmap::FromImage(const QImage& image) {
    if (image.isNull()) return fail(kInvalidParameter);
    m_image = image.format() == QImage::Format_ARGB32_Premultiplied
                  ? image
                  : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return kOk;
}

int cBitmap::FromGraphics(const QPaintDevice& surface, int width, int height) {
    if (const auto* image = dynamic_cast<const QImage*>(&surface)) {
        return FromImage(image->copy(0, 0, width, height));
    }
    return Create(width, height);
}

cBitmap cBitmap::Clone(int x, int y, int width, int height) const {
    cBitmap copy(m_gdip);
    copy.m_image = m_image.copy(x, y, width, height);
    return copy;
}

int cBitmap::MakeTransparent(std::uint32_t platformColor) {
    if (m_image.isNull()) return fail(kWrongState);
    const QRgb key = RGBtoARGB(platformColor) | 0xFF000000u;
    if (m_image.format() != QImage::Format_ARGB32_Premultiplied)
        m_image = m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < m_image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        for (int x = 0; x < m_image.width(); ++x)
            if (line[x] == key) line[x] = 0;
    }
    return kOk;
}

// --- cPicture24 -------------------------------------------------------------------------------

bool cPicture24::Load(const std::string& path) {
    QImage image(QString::fromStdString(path));
    if (image.isNull()) return false;
    setImage(image);
    return true;
}

void cPicture24::Resize(int width, int height) {
    if (width > 0 && height > 0)
        m_image = m_image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void cPicture24::Crop(int x, int y, int width, int height) {
    m_image = m_image.copy(x, y, width, height);
}

void cPicture24::Fit(int maxWidth, int maxHeight) {
    if (maxWidth > 0 && maxHeight > 0)
        m_image =
            m_image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void cPicture24::Rotate(int quarterTurns) {
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (turns != 0) m_image = m_image.transformed(QTransform().rotate(90.0 * turns));
}

void cPicture24::Flip(bool horizontal, bool vertical) {
    m_image = m_image.mirrored(horizontal, vertical);
}

std::uint32_t cPicture24::Pixel(int x, int y) const {
    if (!m_image.valid(x, y)) return 0;
    const QRgb c = m_image.pixel(x, y);
    return static_cast<std::uint32_t>(qRed(c)) | (static_cast<std::uint32_t>(qGreen(c)) << 8) |
           (static_cast<std::uint32_t>(qBlue(c)) << 16);
}

void cPicture24::SetPixel(int x, int y, std::uint32_t platformColor) {
    if (m_image.valid(x, y)) m_image.setPixel(x, y, RGBtoARGB(platformColor));
}

// --- cGraphics: helpers -----------------------------------------------------------------------

namespace {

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

// Caps that a pen cannot draw itself: drawn as small shapes at the line's end. `dir` is the
// unit direction out of the line at that end.
void drawExtraCap(QPainter& p, QPointF end, QPointF dir, int cap, double width, const QColor& c) {
    const double w = std::max(width, 1.0);
    const QPointF n(-dir.y(), dir.x());
    QPolygonF shape;
    switch (cap) {
    case kCapTriangle:
        shape << end + n * (w / 2) << end + dir * (w / 2) << end - n * (w / 2);
        break;
    case kCapArrowAnchor:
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
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(end, w, w);
        p.restore();
        return;
    }
    default:
        return;
    }
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(shape);
    p.restore();
}

bool penDrawsCap(int cap) {
    return cap == kCapFlat || cap == kCapSquare || cap == kCapRound;
}

QPointF unit(QPointF v) {
    const double len = std::hypot(v.x(), v.y());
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
    if (muster < 0 || muster >= static_cast<int>(kStyles.size())) return Qt::Dense4Pattern;
    return kStyles[static_cast<std::size_t>(muster)];
}

bool inKey(QRgb c, std::uint32_t low, std::uint32_t high) {
    auto between = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    return between(qAlpha(c), qAlpha(low), qAlpha(high)) &&
           between(qRed(c), qRed(low), qRed(high)) &&
           between(qGreen(c), qGreen(low), qGreen(high)) &&
           between(qBlue(c), qBlue(low), qBlue(high));
}

} // namespace

// --- cGraphics: set-up ------------------------------------------------------------------------

cGraphics::cGraphics(const cGDIP* gdip) : m_gdip(gdip) {}

cGraphics::~cGraphics() {
    Dispose();
}

int cGraphics::done(int status) {
    m_curErr = status;
    if (status != kOk && m_gdip) m_gdip->report("cGraphics", status);
    return status;
}

bool cGraphics::ready() {
    if (m_painter && m_painter->isActive()) return true;
    done(kWrongState);
    return false;
}

int cGraphics::CreateFromDevice(QPaintDevice* device) {
    Dispose();
    if (!device) return done(kInvalidParameter);
    auto* painter = new QPainter;
    if (!painter->begin(device)) {
        delete painter;
        return done(kGenericError);
    }
    m_painter = painter;
    m_ownsPainter = true;
    applyHints();
    return done(kOk);
}

int cGraphics::CreateFromPainter(QPainter* painter) {
    Dispose();
    if (!painter || !painter->isActive()) return done(kInvalidParameter);
    m_painter = painter;
    m_ownsPainter = false;
    applyHints();
    return done(kOk);
}

int cGraphics::GetGraphicsContext(cBitmap& bitmap) {
    if (bitmap.isNull()) return done(kInvalidParameter);
    if (bitmap.image().format() != QImage::Format_ARGB32_Premultiplied)
        bitmap.FromImage(bitmap.image());
    return CreateFromDevice(&bitmap.image());
}

void cGraphics::Dispose() {
    if (m_painter) {
        while (m_saveDepth > 0) {
            m_painter->restore();
            --m_saveDepth;
        }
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
    if (m_smoothText) return font;
    QFont plain(font);
    plain.setStyleStrategy(QFont::NoAntialias);
    return plain;
}

int cGraphics::Clear(std::uint32_t argb) {
    if (!ready()) return m_curErr;
    m_painter->save();
    m_painter->resetTransform();
    m_painter->setCompositionMode(QPainter::CompositionMode_Source);
    const QPaintDevice* device = m_painter->device();
    m_painter->fillRect(QRect(0, 0, device->width(), device->height()), qColor(argb));
    m_painter->restore();
    return done(kOk);
}

int cGraphics::Save(int& state) {
    if (!ready()) return m_curErr;
    m_painter->save();
    state = ++m_saveDepth;
    return done(kOk);
}

int cGraphics::Restore(int state) {
    if (!ready()) return m_curErr;
    if (state < 1 || state > m_saveDepth) return done(kInvalidParameter);
    while (m_saveDepth >= state) {
        m_painter->restore();
        --m_saveDepth;
    }
    applyHints();
    return done(kOk);
}

int cGraphics::ResetTransform() {
    if (!ready()) return m_curErr;
    m_painter->resetTransform();
    return done(kOk);
}

namespace {
void combine(QPainter& p, const QTransform& step, int order) {
    // Qt maps a point through step first when step stands on the left.
    if (order == 0)
        p.setWorldTransform(step * p.worldTransform());
    else
        p.setWorldTransform(p.worldTransform() * step);
}
} // namespace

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
    m_smoothText = !(hint == 1 || hint == 2);
    applyHints();
    return done(kOk);
}

int cGraphics::SetQuality(int mode) {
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
    pen.setCapStyle(startCap == endCap && penDrawsCap(startCap) ? qtCap(startCap) : Qt::FlatCap);
    m_painter->setPen(pen);
    m_painter->drawLine(a, b);
    const QPointF dir = unit(b - a);
    if (startCap != endCap || !penDrawsCap(startCap)) {
        if (startCap == kCapSquare || startCap == kCapRound) {
            QPen capPen(c, width);
            capPen.setCapStyle(qtCap(startCap));
            m_painter->setPen(capPen);
            m_painter->drawLine(a, a + dir * 0.01);
        } else {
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
    if (count < 2 || static_cast<std::size_t>(count) > pt.size()) return done(kInvalidParameter);
    const QColor c = qColor(resolveColor(color, argb));
    QPen pen(c, width);
    pen.setCapStyle(penDrawsCap(caps) ? qtCap(caps) : Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter->setPen(pen);
    m_painter->drawPolyline(pt.data(), count);
    if (!penDrawsCap(caps)) {
        drawExtraCap(*m_painter, pt[0], unit(pt[0] - pt[1]), caps, width, c);
        drawExtraCap(*m_painter, pt[count - 1], unit(pt[count - 1] - pt[count - 2]), caps, width,
                     c);
    }
    return done(kOk);
}

int cGraphics::DrawMusterLines(std::int64_t color, std::int64_t backColor, double width, int muster,
                               std::span<const QPointF> pt, int count, int caps, bool argb) {
    if (!ready()) return m_curErr;
    if (count < 2 || static_cast<std::size_t>(count) > pt.size()) return done(kInvalidParameter);
    // The pen's outline is filled twice: the background colour, then the hatch over it.
    QPainterPath line;
    line.addPolygon(QPolygonF(QList<QPointF>(pt.begin(), pt.begin() + count)));
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(qtCap(caps));
    stroker.setJoinStyle(Qt::MiterJoin);
    QPainterPath outline = stroker.createStroke(line);
    outline.setFillRule(Qt::WindingFill);
    m_painter->fillPath(outline, qColor(resolveColor(backColor, argb)));
    m_painter->fillPath(outline, QBrush(qColor(resolveColor(color, argb)), hatchStyle(muster)));
    return done(kOk);
}

int cGraphics::DrawPolygon(std::int64_t color, double /*width*/, std::span<const QPointF> pt,
                           int count, bool argb) {
    if (!ready()) return m_curErr;
    if (count < 1 || static_cast<std::size_t>(count) > pt.size()) return done(kInvalidParameter);
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(qColor(resolveColor(color, argb)));
    m_painter->drawPolygon(pt.data(), count, Qt::OddEvenFill);
    m_painter->setBrush(Qt::NoBrush);
    return done(kOk);
}

int cGraphics::DrawBox(std::int64_t color, double left, double top, double width, double height,
                       bool argb) {
    if (!ready()) return m_curErr;
    m_painter->fillRect(QRectF(left, top, width, height), qColor(resolveColor(color, argb)));
    return done(kOk);
}

int cGraphics::DrawCircle(double x, double y, double width, double diameter, std::int64_t color,
                          bool argb) {
    if (!ready()) return m_curErr;
    m_painter->setPen(QPen(qColor(resolveColor(color, argb)), width));
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawEllipse(QPointF(x, y), diameter / 2, diameter / 2);
    return done(kOk);
}

int cGraphics::DrawSolidCircle(double x, double y, double diameter, std::int64_t color) {
    if (!ready()) return m_curErr;
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(qColor(RGBtoARGB(color)));
    m_painter->drawEllipse(QPointF(x, y), diameter / 2, diameter / 2);
    m_painter->setBrush(Qt::NoBrush);
    return done(kOk);
}

// --- cGraphics: pictures ----------------------------------------------------------------------

int cGraphics::DrawImageI(const QImage& image, double x, double y) {
    if (!ready()) return m_curErr;
    if (image.isNull()) return done(kInvalidParameter);
    m_painter->drawImage(QPointF(x, y), image);
    return done(kOk);
}

int cGraphics::DrawImageRectI(const QImage& image, double x, double y, double width,
                              double height) {
    return DrawImageRectRectI(image, x, y, width, height, 0, 0, image.width(), image.height());
}

int cGraphics::DrawImageRectRectI(const QImage& image, double dstX, double dstY, double dstWidth,
                                  double dstHeight, double srcX, double srcY, double srcWidth,
                                  double srcHeight) {
    if (!ready()) return m_curErr;
    if (image.isNull()) return done(kInvalidParameter);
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
    if (image.isNull()) return done(kInvalidParameter);
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            if (inKey(line[x], attributes.keyLow, attributes.keyHigh)) line[x] = 0;
    }
    return DrawImageRectRectI(keyed, dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth,
                              srcHeight);
}

// --- cGraphics: text --------------------------------------------------------------------------

QRectF cGraphics::textRect(const QString& text, const QFont& font, int center, int heightCenter,
                           double left, double top, double width, double height, int& flags) const {
    const QFontMetricsF metrics(font);
    flags = 0;
    QRectF rect;
    switch (center) {
    case 1: {
        const QRectF measured = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), 0, text);
        rect = QRectF(left, top, measured.width(), measured.height());
        flags = Qt::AlignRight;
        break;
    }
    case 2:
        rect = QRectF(left, top, width, height);
        flags = Qt::AlignHCenter | Qt::TextWordWrap;
        break;
    default: {
        const QRectF measured = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), 0, text);
        rect = QRectF(left, top, measured.width() + 1, measured.height());
        flags = Qt::AlignLeft;
        break;
    }
    }
    flags |= heightCenter == 1 ? Qt::AlignVCenter : Qt::AlignTop;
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
    m_painter->setPen(qColor(color > 0xFFFFFFu ? color : RGBtoARGB(color)));
    m_painter->drawText(rect, flags, s);
    return done(kOk);
}

int cGraphics::GetWinkel(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    if (dx == 0 && dy == 0) return 0;
    double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi - 90.0;
    if (angle < -180.0) angle += 360.0;
    if (angle > 180.0) angle -= 360.0;
    return static_cast<int>(std::nearbyint(angle));
}

int cGraphics::DrawStringAngle(std::string_view text, std::uint32_t color, const cFont& font,
                               int /*center*/, double left, double top, double x1, double y1,
                               double x2, double y2) {
    if (text.empty()) return done(kOk);
    if (!ready()) return m_curErr;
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
    const double layoutWidth = width > 0 ? width : 1e6;
    QRectF measured =
        metrics.boundingRect(QRectF(left, top, layoutWidth, height > 0 ? height : 1e6), align, s);
    if (!topIsTop) measured.translate(0, -measured.height());
    if (backBox) {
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
    m_painter->drawText(center && width > 0 ? QRectF(left, measured.top(), width, measured.height())
                                            : measured,
                        align, s);
    done(kOk);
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
    const bool bounded = label.wordWrap || label.alignment != 0;
    const double width = bounded ? label.width * 1.06 + fontSize / 3 : 1e6;
    const double height = bounded ? label.height : 1e6;
    int align = label.alignment == 1   ? Qt::AlignRight
                : label.alignment == 2 ? Qt::AlignHCenter
                                       : Qt::AlignLeft;
    align |= Qt::AlignTop;
    if (label.wordWrap) align |= Qt::TextWordWrap;
    const QRectF layout(0, 0, width, height);

    m_painter->save();
    combine(*m_painter, QTransform::fromTranslate(label.left - fontSize / 3, label.top), 0);
    combine(*m_painter, QTransform::fromScale(0.96, 1), 0);
    if (label.backStyle == 1) {
        QRectF back = metrics.boundingRect(layout, align, s);
        if (!label.wordWrap) back.translate(0, (label.height - back.height()) / 1.3);
        m_painter->fillRect(back, qColor(RGBtoARGB(label.backColor)));
    }
    m_painter->setFont(f);
    auto drawAt = [&](double dx, double dy, std::uint32_t argb) {
        m_painter->setPen(qColor(argb));
        m_painter->drawText(layout.translated(dx, dy), align, s);
    };
    if (label.tag == "4") {
        drawAt(1, 1, 0x44000000u);
    } else if (label.tag == "5") {
        drawAt(1, 1, 0x44000000u);
        drawAt(2, 2, 0x22000000u);
    } else if (label.tag == "6") {
        // A glow in the label's own colour, at a quarter strength.
        drawAt(1, 1, (RGBtoARGB(label.foreColor) & 0x00FFFFFFu) | 0x44000000u);
    }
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
    QTextOption option(center == 1   ? Qt::AlignHCenter
                       : center == 3 ? Qt::AlignRight
                                     : Qt::AlignLeft);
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
        if (lines > 0 && y + line.height() > layoutHeight) break;
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        characters = line.textStart() + line.textLength();
        ++lines;
    }
    layout.endLayout();
    double x = left;
    if (width > 0 && center == 1) x = left + (width - widest) / 2;
    if (width > 0 && center == 3) x = left + width - widest;
    double boxTop = top;
    if (heightCenter == 1 && height > 0) boxTop = top + (height - y) / 2;
    boundingBox = QRectF(x, boxTop, widest, y);
    return done(kOk);
}

int cGraphics::TextOutput(double x, double y, double angleDeg, double sizePx, bool bold,
                          std::string_view text, std::string_view fontName) {
    if (!ready()) return m_curErr;
    if (sizePx <= 0) return done(kInvalidParameter);
    QFont f(surfaceText(fontName));
    f.setPixelSize(static_cast<int>(std::lround(sizePx)));
    f.setBold(bold);
    f = surfaceFont(f);
    m_painter->save();
    combine(*m_painter, QTransform::fromTranslate(x, y), 0);
    combine(*m_painter, QTransform().rotate(-angleDeg), 0);
    m_painter->setFont(f);
    const QFontMetricsF metrics(f);
    m_painter->drawText(QPointF(0, metrics.ascent()), surfaceText(text));
    m_painter->restore();
    return done(kOk);
}

// --- cGraphics: paths -------------------------------------------------------------------------

QPainterPath* cGraphics::pathAt(int path, bool create) {
    if (path < 1) return nullptr;
    const auto index = static_cast<std::size_t>(path);
    if (index >= m_paths.size()) {
        if (!create) return nullptr;
        m_paths.resize(index + 1);
    }
    if (!m_paths[index]) {
        if (!create) return nullptr;
        m_paths[index].emplace();
        m_paths[index]->setFillRule(Qt::OddEvenFill);
    }
    return &*m_paths[index];
}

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
    const QRectF rect = textRect(s, f, center, heightCenter, left, top, width, height, flags);
    const double textWidth = metrics.horizontalAdvance(s);
    double x = rect.left();
    if (flags & Qt::AlignRight) x = rect.right() - textWidth;
    if (flags & Qt::AlignHCenter) x = rect.left() + (rect.width() - textWidth) / 2;
    double y = rect.top();
    if (flags & Qt::AlignVCenter) y = rect.top() + (rect.height() - metrics.height()) / 2;
    QPainterPath text_path;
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
    if (fillOut >= 1) m_painter->fillPath(*p, qColor(resolveColor(fillColor, argb)));
    if (fillOut <= 1) {
        QPen pen(qColor(resolveColor(color, argb)), width);
        pen.setCapStyle(caps != 0 ? qtCap(caps) : Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        m_painter->strokePath(*p, pen);
    }
    return done(kOk);
}

bool cGraphics::PathPtAtPath(int path, double x, double y, double width) const {
    const QPainterPath* p = this->path(path);
    if (!p) return false;
    if (width <= 0) return p->contains(QPointF(x, y));
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    QPainterPath outline = stroker.createStroke(*p);
    outline.setFillRule(Qt::WindingFill);
    return outline.contains(QPointF(x, y));
}

int cGraphics::PathGetPath(int path, std::vector<QPointF>& pt) {
    QPainterPath* p = pathAt(path, false);
    pt.clear();
    if (!p) return 0;
    p->closeSubpath();
    pt.reserve(static_cast<std::size_t>(p->elementCount()));
    for (int i = 0; i < p->elementCount(); ++i) {
        const QPainterPath::Element e = p->elementAt(i);
        pt.emplace_back(e.x, e.y);
    }
    done(kOk);
    return static_cast<int>(pt.size()) - 1;
}

} // namespace ortavis::map
