#include "map/map_picture_cache.h"

#include <cstdio>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "map/raster_fixtures.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

namespace ortavis::map {
namespace {

constexpr QRgb kLand = 0xFFF0EEE6;
constexpr QRgb kRiver = 0xFF2040E0;

// A scan of 20000 x 20000 pixels (1.6 GB as a 32-bit bitmap) is shown whole and in detail with
// memory that stays within the cache's bound, and the parts show what the picture holds there.
TEST(MapPictureCache, HugePictureIsReadPartByPartWithinTheBound) {
    test::TempDir dir;
    const std::string file = dir.file("huge.png");
    // One colour, with a river 200 pixels wide down the middle.
    writeTwoColourPng(file, 20000, 20000, kLand, kRiver, 9900, 10100);
    MapPictureCache cache;
    ASSERT_TRUE(cache.open(file)) << cache.lastError();
    EXPECT_EQ(cache.size(), QSize(20000, 20000));

    // The whole picture fitted into a 1280 x 800 window.
    const QImage whole = cache.region(QRect(0, 0, 20000, 20000), QSize(800, 800));
    ASSERT_EQ(whole.size(), QSize(800, 800)) << cache.lastError();
    EXPECT_EQ(whole.pixel(100, 400), kLand);
    EXPECT_EQ(whole.pixel(400, 400), kRiver);

    // Panning along the river at full detail: small steps are cut from the part read before,
    // long ones read the picture again.
    for (const QPoint at :
         {QPoint(9400, 9000), QPoint(9500, 9100), QPoint(8800, 4000), QPoint(9300, 1000)}) {
        const QRect part(at, QSize(1280, 800));
        const QImage detail = cache.region(part, part.size());
        ASSERT_EQ(detail.size(), part.size()) << cache.lastError();
        const int riverX = 10000 - part.left();
        if (riverX >= 0 && riverX < part.width()) {
            EXPECT_EQ(detail.pixel(riverX, 400), kRiver);
        }
        EXPECT_EQ(detail.pixel(10, 400), kLand);
        EXPECT_LE(cache.bytes(), cache.maxBytes());
    }
    EXPECT_LE(cache.peakReadBytes(), cache.maxBytes());
    EXPECT_LT(cache.maxBytes(), std::size_t{20000} * 20000 * 4 / 10);
}

// A part asked for larger than the bound allows comes back smaller (the painter enlarges it),
// never larger than the picture part itself.
TEST(MapPictureCache, PartsNeverExceedTheBoundNorThePicture) {
    test::TempDir dir;
    const std::string file = dir.file("wide.png");
    writeTwoColourPng(file, 6000, 4000, kLand, kRiver, 0, 0, {0, 2000});
    MapPictureCache cache(4u << 20);
    ASSERT_TRUE(cache.open(file));
    const QImage big = cache.region(QRect(0, 0, 6000, 4000), QSize(6000, 4000));
    ASSERT_FALSE(big.isNull());
    EXPECT_LE(static_cast<std::size_t>(big.sizeInBytes()), cache.maxBytes() / 4);
    EXPECT_NEAR(double(big.width()) / big.height(), 1.5, 0.01);
    EXPECT_EQ(cache.region(QRect(10, 10, 50, 40), QSize(500, 400)).size(), QSize(50, 40));
    EXPECT_EQ(cache.region(QRect(7000, 0, 10, 10), QSize(10, 10)).isNull(), true);
    EXPECT_LE(cache.bytes(), cache.maxBytes());
}

struct StreamCase {
    std::string name;
    QRect clip;
    QSize scaled;
    QImage::Format stored = QImage::Format_ARGB32; // how the PNG stores its pixels
};

class PngStreaming : public ::testing::TestWithParam<StreamCase> {};

// The row-by-row reader gives the same picture as Qt's reader cut and scaled afterwards (colour
// order, alpha, the box filter): a picture of coloured squares with a translucent corner.
TEST_P(PngStreaming, MatchesTheWholePictureCutAndScaled) {
    const StreamCase& c = GetParam();
    test::TempDir dir;
    QImage source(640, 480, QImage::Format_ARGB32);
    source.fill(QColor(250, 240, 230));
    QPainter p(&source);
    p.fillRect(40, 40, 200, 120, QColor(200, 20, 30));
    p.fillRect(300, 200, 160, 200, QColor(10, 150, 40));
    p.fillRect(500, 0, 140, 100, QColor(20, 30, 220, 128));
    p.end();
    if (c.stored != QImage::Format_ARGB32)
        source = source.convertToFormat(c.stored, Qt::AvoidDither | Qt::ThresholdDither);
    const std::string file = dir.file("squares.png");
    ASSERT_TRUE(source.save(QString::fromStdString(file)));
    source = source.convertToFormat(QImage::Format_ARGB32);

    const PngRegion r = readPngRegion(file, c.clip, c.scaled);
    ASSERT_FALSE(r.image.isNull()) << r.error;
    ASSERT_EQ(r.image.size(), c.scaled);
    const QImage expected =
        source.copy(c.clip).scaled(c.scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int off = 0;
    for (int y = 0; y < c.scaled.height(); ++y)
        for (int x = 0; x < c.scaled.width(); ++x) {
            const QRgb a = r.image.pixel(x, y), b = expected.pixel(x, y);
            // Edges of the squares fall differently between a box filter and Qt's filter.
            off += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                       std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b)) >
                   60;
        }
    EXPECT_LT(off, c.scaled.width() * c.scaled.height() / 20);
    // Inside the red square every pixel is red.
    const QPointF red((140.0 - c.clip.left()) * c.scaled.width() / c.clip.width(),
                      (100.0 - c.clip.top()) * c.scaled.height() / c.clip.height());
    if (QRect(QPoint(0, 0), c.scaled).contains(red.toPoint())) {
        EXPECT_EQ(r.image.pixel(red.toPoint()), source.pixel(140, 100));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PngStreaming,
    ::testing::Values(
        StreamCase{"whole_at_full_size", QRect(0, 0, 640, 480), QSize(640, 480)},
        StreamCase{"whole_at_a_quarter", QRect(0, 0, 640, 480), QSize(160, 120)},
        StreamCase{"part_at_full_size", QRect(100, 50, 300, 200), QSize(300, 200)},
        StreamCase{"part_at_a_third", QRect(30, 30, 600, 300), QSize(200, 100)},
        StreamCase{"translucent_corner", QRect(480, 0, 160, 120), QSize(80, 60)},
        StreamCase{"rgb_8_bit", QRect(0, 0, 640, 480), QSize(320, 240), QImage::Format_RGB888},
        StreamCase{"grey_8_bit", QRect(20, 20, 400, 400), QSize(100, 100),
                   QImage::Format_Grayscale8},
        StreamCase{"rgba_16_bit", QRect(0, 0, 640, 480), QSize(200, 150), QImage::Format_RGBA64},
        StreamCase{"palette_8_bit", QRect(0, 0, 640, 480), QSize(320, 240),
                   QImage::Format_Indexed8}),
    test::NameMember{});

} // namespace
} // namespace ortavis::map
