#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>
#include <QSize>

namespace ortavis::map {

// The picture of the current raster map, read part by part at the scale it is shown. A scan of
// 20000 x 20000 pixels is 1.6 GB as a 32-bit bitmap: only the visible part is decoded, scaled
// while it is read, and the parts read are kept in a cache whose size never exceeds its bound.
// A picture small enough is read once whole and cut from then on.
class MapPictureCache {
public:
    static constexpr std::size_t kDefaultMaxBytes = 64u << 20;

    explicit MapPictureCache(std::size_t maxBytes = kDefaultMaxBytes);

    // LoadMapPicture: reads the picture's header (its size). False when it cannot be read.
    bool open(const std::string& file);
    void close();
    bool isOpen() const { return !m_file.empty(); }
    const std::string& file() const { return m_file; }
    QSize size() const { return m_size; }
    // The picture is a PNG file (by its content, whatever its name says).
    bool isPng() const { return m_png; }

    // The part clip (picture pixels, cut to the picture) scaled to at most `scaled` pixels; no
    // larger than the clip itself (the painter enlarges) nor than the bound allows. A null
    // image when the part cannot be read (lastError() says why).
    QImage region(const QRect& clip, QSize scaled);

    std::size_t bytes() const;
    std::size_t maxBytes() const { return m_maxBytes; }
    // The most memory one read held at once (decoded rows, sums and the result).
    std::size_t peakReadBytes() const { return m_peakReadBytes; }
    const std::string& lastError() const { return m_error; }

private:
    struct Entry {
        QRect clip;
        QSize scaled;
        QImage image;
        std::uint64_t used = 0;
    };
    QImage read(const QRect& clip, QSize scaled);
    QImage readWithQt(const QRect& clip, QSize scaled);
    void keep(const QRect& clip, QSize scaled, const QImage& image);

    std::size_t m_maxBytes;
    std::string m_file;
    QSize m_size;
    bool m_png = false;
    QImage m_whole; // the whole picture when it fits in half the bound
    std::vector<Entry> m_entries;
    std::uint64_t m_uses = 0;
    std::size_t m_peakReadBytes = 0;
    std::string m_error;
};

// Decodes the rows of a PNG file down to the bottom of clip, one row at a time, and averages them
// into an image of the scaled size (box filter). Returns a null image and the reason when the
// file is no PNG it can stream (interlaced files are read whole by Qt instead).
struct PngRegion {
    QImage image;
    std::string error;
    bool interlaced = false;
    std::size_t heldBytes = 0;
};
PngRegion readPngRegion(const std::string& file, const QRect& clip, QSize scaled);

} // namespace ortavis::map
