/*
 * Holds the font and image types used by drawing. cFont wraps a QFont built from domain settings.
 * cBitmap holds an image in premultiplied ARGB: Create, FromImage and MakeTransparent put it in
 * that format, and Load and FromGraphics pass through FromImage or Create. cBitmap returns status
 * codes and, through fail, reports failures to its owning graphics object when one is set.
 * cPicture24 edits its image in place and reads and writes pixels in platform colour order.
 */
#include "map/drawing/graphics.h"

#include <QImageReader>
#include <QPainter>

#include "base/qt_text.h"
#include "map/drawing/graphics_detail.h"

namespace ortavis::map {

using detail::surfaceText;

// --- cFont ------------------------------------------------------------------------------------

cFont::cFont(std::string_view name, double sizePt, bool bold, bool italic) {
    // An empty name or a size of zero or less keeps the QFont default.
    if (!name.empty()) m_font.setFamily(surfaceText(name));
    if (sizePt > 0) m_font.setPointSizeF(sizePt);
    m_font.setBold(bold);
    m_font.setItalic(italic);
}

std::string cFont::family() const {
    // Qt's family name is taken as UTF-8 and passed through utf8ToCp1252 for domain callers.
    return core::utf8ToCp1252(m_font.family().toStdString());
}

// --- cBitmap ----------------------------------------------------------------------------------

int cBitmap::fail(int status) const {
    // The status passes through unchanged, so callers can write return fail(...).
    if (m_gdip) m_gdip->report("cBitmap", status);
    return status;
}

int cBitmap::Create(int width, int height) {
    if (width <= 0 || height <= 0) return fail(kInvalidParameter);
    m_image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    // QImage comes back null when the pixels cannot be allocated.
    if (m_image.isNull()) return fail(kOutOfMemory);
    // New bitmaps start fully transparent.
    m_image.fill(Qt::transparent);
    return kOk;
}

int cBitmap::Load(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    QImage image = reader.read();
    if (image.isNull()) {
        // A missing file is reported on its own; any other read failure counts as an unknown
        // format.
        return fail(reader.error() == QImageReader::FileNotFoundError ? kFileNotFound
                                                                      : kUnknownImageFormat);
    }
    return FromImage(image);
}

int cBitmap::FromImage(const QImage& image) {
    if (image.isNull()) return fail(kInvalidParameter);
    // Converts only when the format differs; otherwise the image is assigned as is.
    m_image = image.format() == QImage::Format_ARGB32_Premultiplied
                  ? image
                  : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return kOk;
}

int cBitmap::FromGraphics(const QPaintDevice& surface, int width, int height) {
    // Only an image surface can be copied from. For any other device, a blank transparent bitmap
    // of that size is made instead.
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
    // The key is forced opaque, so only fully opaque pixels of exactly that colour match. An
    // opaque premultiplied pixel equals its plain ARGB value, which lets the raw words be compared
    // directly.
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
    // Normalises any count, negatives included, to 0 to 3. For example, -1 becomes 3 and 5 becomes
    // 1.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (turns != 0) m_image = m_image.transformed(QTransform().rotate(90.0 * turns));
}

void cPicture24::Flip(bool horizontal, bool vertical) {
    m_image = m_image.mirrored(horizontal, vertical);
}

std::uint32_t cPicture24::Pixel(int x, int y) const {
    if (!m_image.valid(x, y)) return 0;
    const QRgb c = m_image.pixel(x, y);
    // Packs red in the low byte, then green, then blue. An out-of-range point gives 0, the same as
    // black.
    return static_cast<std::uint32_t>(qRed(c)) | (static_cast<std::uint32_t>(qGreen(c)) << 8) |
           (static_cast<std::uint32_t>(qBlue(c)) << 16);
}

void cPicture24::SetPixel(int x, int y, std::uint32_t platformColor) {
    // Points outside the image are ignored.
    if (m_image.valid(x, y)) m_image.setPixel(x, y, RGBtoARGB(platformColor));
}

} // namespace ortavis::map
