/*
 * Reads parts of a raster map picture at the scale they are shown, keeping memory under a byte
 * bound. `MapPictureCache::region` first clamps the requested size, then tries three sources in
 * turn: the whole picture (decoded once when its bitmap fits in half the bound), a cached entry
 * that covers the part at no smaller scale, and finally a fresh read with a margin that is then
 * stored. Fresh PNG reads stream rows through libpng in `readPngRegion` and box-average them into
 * the result. Interlaced PNGs, and other formats, go to Qt's reader, which must be able to clip
 * and scale while decoding. `open()` must succeed before `region()` returns anything; `close()`
 * drops every cached image.
 */
#include "map/map_picture_cache.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <QImageReader>
#include <QString>
#include <png.h>

namespace ortavis::map {

namespace {

// Bytes of a 32-bit bitmap of that size, with negative sides counted as 0; 20000 x 20000 gives
// 1.6e9.
std::size_t imageBytes(QSize s) {
    return static_cast<std::size_t>(std::max(0, s.width())) *
           static_cast<std::size_t>(std::max(0, s.height())) * 4;
}

// Handed to libpng as its error pointer, so `pngError` can reach both the jump target and the
// message buffer.
struct PngErrorState {
    std::jmp_buf jump;
    char message[200] = {};
};

// libpng must not get control back from an error handler, so this copies the message (cut to 199
// characters) and jumps back to the `setjmp` in `readPngRegion`.
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(state->jump, 1);
}

// Warnings are dropped; only errors end a read.
void pngWarning(png_structp, png_const_charp) {}

// One pixel of a PNG row as the file stores it: palette indices and grey of 1 to 8 bits, grey,
// grey with alpha, RGB and RGBA of 8 or 16 bits (the high byte counts).
struct RawPixels {
    int colourType = 0;
    int bitDepth = 8;
    int channels = 1;
    std::vector<QRgb> palette;

    // For depths below 8, samples are packed high bits first: with depth 2 and x = 5, bit = 10, so
    // the value is in byte 1 shifted right by 4 and masked with 3. A grey value there is spread
    // over 0..255, so 2 becomes 170. For 8 and 16 bits only the first byte of each sample is read,
    // and `bytes` steps over the rest.
    QRgb pixel(const png_byte* row, int x) const {
        if (bitDepth < 8) {
            const int bit = x * bitDepth;
            const int max = (1 << bitDepth) - 1;
            const int v = (row[bit / 8] >> (8 - bitDepth - bit % 8)) & max;
            if (colourType == PNG_COLOR_TYPE_PALETTE) return palette[static_cast<std::size_t>(v)];
            const int g = v * 255 / max;
            return qRgb(g, g, g);
        }
        const int bytes = bitDepth / 8;
        const png_byte* p = row + static_cast<std::size_t>(x) * channels * bytes;
        const auto sample = [&](int c) { return int(p[c * bytes]); };
        switch (colourType) {
        case PNG_COLOR_TYPE_PALETTE:
            return palette[p[0]];
        case PNG_COLOR_TYPE_GRAY:
            return qRgb(sample(0), sample(0), sample(0));
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return qRgba(sample(0), sample(0), sample(0), sample(1));
        case PNG_COLOR_TYPE_RGB:
            return qRgb(sample(0), sample(1), sample(2));
        default:
            return qRgba(sample(0), sample(1), sample(2), sample(3));
        }
    }
};

// Lets the `unique_ptr` close the file on every return from `readPngRegion`, the error returns
// included.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

// The decoder keeps one row of the picture and one row of sums of the result; every other row
// is decoded, added in and dropped.
PngRegion readPngRegion(const std::string& file, const QRect& clip, QSize scaled) {
    PngRegion out;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "rb"));
    if (!f) {
        out.error = "cannot open the picture";
        return out;
    }
    PngErrorState errors;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        out.error = "out of memory";
        return out;
    }
    std::vector<png_byte> row;
    std::vector<std::uint64_t> sums;
    std::vector<int> column; // target column of each clip column
    // `setjmp` returns nonzero only when `pngError` jumps here; any libpng failure after this
    // point lands in this branch, which frees the structs, drops a partly filled image and returns
    // the message.
    if (setjmp(errors.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        out.image = QImage();
        out.error = errors.message;
        return out;
    }
    png_init_io(png, f.get());
    png_read_info(png, info);
    const auto width = static_cast<int>(png_get_image_width(png, info));
    const auto height = static_cast<int>(png_get_image_height(png, info));
    // Interlaced rows arrive in several passes, so single rows are not final pixels; the flag
    // tells `read()` to hand the file to Qt instead.
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        out.interlaced = true;
        out.error = "interlaced";
        return out;
    }
    const QRect part = clip.intersected(QRect(0, 0, width, height));
    if (part.isEmpty() || scaled.isEmpty()) {
        png_destroy_read_struct(&png, &info, nullptr);
        out.error = "empty part";
        return out;
    }
    // The rows are read as they are stored and only the pixels of the part are converted: the
    // rows above it cost no more than their decompression.
    RawPixels raw;
    raw.colourType = png_get_color_type(png, info);
    raw.bitDepth = png_get_bit_depth(png, info);
    raw.channels = png_get_channels(png, info);
    // The palette is filled to 256 entries so that any 8-bit index lands on an entry. Indices past
    // the file's palette stay opaque black; tRNS supplies alpha for the first `alphas` entries,
    // and the rest are 255.
    if (raw.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        png_bytep alpha = nullptr;
        int alphas = 0;
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_get_tRNS(png, info, &alpha, &alphas, nullptr);
        raw.palette.assign(256, qRgb(0, 0, 0));
        for (int i = 0; i < count && i < 256; ++i)
            raw.palette[static_cast<std::size_t>(i)] = qRgba(
                colours[i].red, colours[i].green, colours[i].blue, i < alphas ? alpha[i] : 255);
    }
    // No transformations are requested, so the row size below is that of the stored format that
    // `RawPixels` decodes.
    png_read_update_info(png, info);

    const int tw = scaled.width(), th = scaled.height();
    out.image = QImage(tw, th, QImage::Format_ARGB32);
    row.resize(png_get_rowbytes(png, info));
    // Four 64-bit sums (red, green, blue, alpha) per result column, for the result row being
    // built.
    sums.assign(static_cast<std::size_t>(tw) * 4, 0);
    // Shrinking by more than 4, every stride-th column and row is enough for the average: four
    // samples or more per result pixel each way.
    const int stride = std::max(1, std::min(part.width() / tw, part.height() / th) / 4);
    // `column` maps each sampled part column to its result column, and `perColumn` counts the
    // sampled columns per result column. For a part 10 wide, tw 4 and stride 1, columns map to
    // 0,0,0,1,1,2,2,2,3,3 and the counts are 3,2,3,2. With a part of 8000 x 6000 to 500 x 400,
    // stride is min(16, 15) / 4 = 3.
    column.resize(static_cast<std::size_t>(part.width()));
    std::vector<std::uint32_t> perColumn(static_cast<std::size_t>(tw), 0);
    for (int x = 0; x < part.width(); x += stride) {
        column[static_cast<std::size_t>(x)] =
            static_cast<int>(static_cast<long long>(x) * tw / part.width());
        ++perColumn[static_cast<std::size_t>(column[static_cast<std::size_t>(x)])];
    }
    // An estimate of what this read holds at once, which `read()` folds into `peakReadBytes`.
    out.heldBytes = row.size() + sums.size() * sizeof(std::uint64_t) + imageBytes(scaled) +
                    column.size() * sizeof(int) + perColumn.size() * sizeof(std::uint32_t);

    int target = 0;
    std::uint64_t rowsIn = 0;
    // Writes result row `target` as the rounded mean of its sums: n = sampled rows times sampled
    // columns, so 510 over n = 4 gives 128. A pixel with no samples becomes 0 in every channel. It
    // then clears the sums and the row count for the next result row.
    auto flush = [&] {
        auto* line = reinterpret_cast<QRgb*>(out.image.scanLine(target));
        for (int t = 0; t < tw; ++t) {
            const std::uint64_t n = rowsIn * perColumn[static_cast<std::size_t>(t)];
            std::uint64_t* c = &sums[static_cast<std::size_t>(t) * 4];
            const auto mean = [n](std::uint64_t v) { return n ? int((v + n / 2) / n) : 0; };
            line[t] = qRgba(mean(c[0]), mean(c[1]), mean(c[2]), mean(c[3]));
            std::fill(c, c + 4, 0);
        }
        rowsIn = 0;
    };
    // PNG rows can only be read in order, so the rows above the part are decoded and skipped; rows
    // below the part are never read.
    for (int y = 0; y < part.bottom() + 1; ++y) {
        png_read_row(png, row.data(), nullptr);
        if (y < part.top()) continue;
        // The result row of this picture row; for a part 6000 high and th 400, offset 29 maps to
        // row 1. A change of row first flushes the finished one.
        const int t = static_cast<int>(static_cast<long long>(y - part.top()) * th / part.height());
        if (t != target) {
            flush();
            target = t;
        }
        // Rows off the stride are skipped only after the flush check, so a result row is still
        // written when its first rows are all unsampled.
        if ((y - part.top()) % stride != 0) continue;
        for (int x = 0; x < part.width(); x += stride) {
            const QRgb px = raw.pixel(row.data(), part.left() + x);
            std::uint64_t* c =
                &sums[static_cast<std::size_t>(column[static_cast<std::size_t>(x)]) * 4];
            c[0] += qRed(px);
            c[1] += qGreen(px);
            c[2] += qBlue(px);
            c[3] += qAlpha(px);
        }
        ++rowsIn;
    }
    // Writes the last result row, which the loop leaves unflushed.
    flush();
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

MapPictureCache::MapPictureCache(std::size_t maxBytes) : m_maxBytes(maxBytes) {}

// Reopening the file already open keeps its cache. Otherwise only the header is read, for the
// size, and `m_png` follows the format Qt's reader reports.
bool MapPictureCache::open(const std::string& file) {
    if (file == m_file && isOpen()) return true;
    close();
    QImageReader reader(QString::fromStdString(file));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        m_error = "cannot read the picture " + file + ": " + reader.errorString().toStdString();
        return false;
    }
    m_file = file;
    m_size = size;
    m_png = reader.format() == "png";
    return true;
}

// `m_png`, `m_error` and `m_peakReadBytes` keep their values.
void MapPictureCache::close() {
    m_file.clear();
    m_size = {};
    m_whole = QImage();
    m_entries.clear();
}

// A null image reports a size of 0, so the whole picture counts only once it has been read.
std::size_t MapPictureCache::bytes() const {
    std::size_t total =
        m_whole.sizeInBytes() > 0 ? static_cast<std::size_t>(m_whole.sizeInBytes()) : 0;
    for (const Entry& e : m_entries) total += static_cast<std::size_t>(e.image.sizeInBytes());
    return total;
}

// Sources are tried in order: the whole picture, a cached entry, then a fresh read with a margin,
// which is then kept.
QImage MapPictureCache::region(const QRect& wanted, QSize scaled) {
    if (!isOpen()) return {};
    const QRect clip = wanted.intersected(QRect(QPoint(0, 0), m_size));
    if (clip.isEmpty() || scaled.isEmpty()) return {};
    // Never more pixels than the picture part has, nor more than a quarter of the bound.
    scaled = scaled.boundedTo(clip.size());
    // Bytes grow with area, so each side is divided by the square root. With a 64 MiB bound the
    // cap is 16 MiB, so 4096 x 2048 (32 MiB) has `over` ≈ 1.414 and becomes 2896 x 1448.
    const double over = std::sqrt(static_cast<double>(imageBytes(scaled)) / (m_maxBytes / 4.0));
    if (over > 1)
        scaled = QSize(std::max(1, static_cast<int>(scaled.width() / over)),
                       std::max(1, static_cast<int>(scaled.height() / over)));

    // Result pixels per picture pixel on each axis; used to judge entries and to cut from wider
    // reads.
    const double sx = static_cast<double>(scaled.width()) / clip.width();
    const double sy = static_cast<double>(scaled.height()) / clip.height();
    // With the default bound, a picture up to 32 MiB as a bitmap (for example 4096 x 2048) is read
    // once, and every later part is cut from it.
    if (m_whole.isNull() && imageBytes(m_size) <= m_maxBytes / 2) {
        QImageReader reader(QString::fromStdString(m_file));
        m_whole = reader.read();
        if (m_whole.isNull()) {
            m_error = "cannot read the picture: " + reader.errorString().toStdString();
            return {};
        }
        m_peakReadBytes =
            std::max(m_peakReadBytes, static_cast<std::size_t>(m_whole.sizeInBytes()));
    }
    if (!m_whole.isNull())
        return m_whole.copy(clip).scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // An entry serves when it contains the clip at no smaller scale; 0.1% is allowed for rounding.
    // The first such entry wins, and its use number is refreshed for eviction.
    for (Entry& e : m_entries) {
        const double ex = static_cast<double>(e.scaled.width()) / e.clip.width();
        const double ey = static_cast<double>(e.scaled.height()) / e.clip.height();
        if (!e.clip.contains(clip) || ex < sx * 0.999 || ey < sy * 0.999) continue;
        e.used = ++m_uses;
        // The clip's offset and size in the entry's pixels, with at least 1 pixel per side; the
        // cut is rescaled when the entry's scale gives another size.
        const QRect inEntry(static_cast<int>((clip.left() - e.clip.left()) * ex),
                            static_cast<int>((clip.top() - e.clip.top()) * ey),
                            std::max(1, static_cast<int>(clip.width() * ex)),
                            std::max(1, static_cast<int>(clip.height() * ey)));
        const QImage part = e.image.copy(inEntry);
        return part.size() == scaled
                   ? part
                   : part.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // Read a margin around the part at the same scale when the bound allows it, so that a small
    // pan is cut from the cache instead of decoding the picture again.
    QRect wide =
        clip.adjusted(-clip.width() / 4, -clip.height() / 4, clip.width() / 4, clip.height() / 4)
            .intersected(QRect(QPoint(0, 0), m_size));
    QSize wideScaled(std::max(1, static_cast<int>(wide.width() * sx)),
                     std::max(1, static_cast<int>(wide.height() * sy)));
    // When the margin would exceed half the bound, only the clip itself is read.
    if (imageBytes(wideScaled) > m_maxBytes / 2) {
        wide = clip;
        wideScaled = scaled;
    }
    const QImage image = read(wide, wideScaled);
    if (image.isNull()) return {};
    keep(wide, wideScaled, image);
    if (wide == clip) return image;
    // The clip's place in the wider image at the same scale; its size is taken as `scaled` itself.
    const QRect inWide(static_cast<int>((clip.left() - wide.left()) * sx),
                       static_cast<int>((clip.top() - wide.top()) * sy), scaled.width(),
                       scaled.height());
    return image.copy(inWide);
}

// PNGs stream through libpng first. An interlaced PNG, and any other format, goes to Qt. Any other
// PNG failure ends the read with its reason. The held bytes are recorded even when the read fails.
QImage MapPictureCache::read(const QRect& clip, QSize scaled) {
    if (m_png) {
        PngRegion r = readPngRegion(m_file, clip, scaled);
        m_peakReadBytes = std::max(m_peakReadBytes, r.heldBytes);
        if (!r.image.isNull()) return r.image;
        if (!r.interlaced) {
            m_error = "cannot read the picture " + m_file + ": " + r.error;
            return {};
        }
    }
    return readWithQt(clip, scaled);
}

// Formats whose reader cuts and scales while decoding (JPEG) are read part by part; the others
// only when the whole picture fits in the bound.
QImage MapPictureCache::readWithQt(const QRect& clip, QSize scaled) {
    // Both options are needed so that only the part is decoded, at the result size. Called from
    // `region()`, this is reached only for pictures over half the bound, since smaller ones are
    // read whole; the peak counts only the scaled result.
    QImageReader reader(QString::fromStdString(m_file));
    if (reader.supportsOption(QImageIOHandler::ClipRect) &&
        reader.supportsOption(QImageIOHandler::ScaledSize)) {
        reader.setClipRect(clip);
        reader.setScaledSize(scaled);
        QImage image = reader.read();
        if (image.isNull())
            m_error =
                "cannot read the picture " + m_file + ": " + reader.errorString().toStdString();
        m_peakReadBytes = std::max(m_peakReadBytes, imageBytes(scaled));
        return image;
    }
    m_error = "the picture " + m_file + " is too large for its format; save it as PNG or JPEG";
    return {};
}

// Images over half the bound are not kept. The least recently used entries (lowest `used`) are
// removed until the new image fits or none are left, and the new entry gets the next use number.
void MapPictureCache::keep(const QRect& clip, QSize scaled, const QImage& image) {
    const std::size_t size = static_cast<std::size_t>(image.sizeInBytes());
    if (size > m_maxBytes / 2) return;
    while (!m_entries.empty() && bytes() + size > m_maxBytes) {
        auto oldest =
            std::min_element(m_entries.begin(), m_entries.end(),
                             [](const Entry& a, const Entry& b) { return a.used < b.used; });
        m_entries.erase(oldest);
    }
    m_entries.push_back({clip, scaled, image, ++m_uses});
}

} // namespace ortavis::map
