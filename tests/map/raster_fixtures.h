#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <gtest/gtest.h>
#include <png.h>

#include "base/atomic_file.h"

namespace ortavis::map {

// The calibrated pictures of the Rhine valley and their calibration files (make-raster-maps).
inline const std::string kRasterData = std::string(TEST_DATA_DIR) + "/raster";

inline std::string readFile(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(core::readWholeFile(path, bytes)) << path;
    return bytes;
}

// Writes a PNG of two palette colours row by row (1 bit per pixel), so a picture of 20000 x 20000
// pixels costs a few MB of compressed data and no memory of its size. Every row shows the second
// colour in the columns [from, to) and, when rows is set, all of the rows [rows->first,
// rows->second) do.
inline void writeTwoColourPng(const std::string& path, int width, int height, QRgb first,
                              QRgb second, int from, int to, std::pair<int, int> rows = {0, 0}) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {
        {png_byte(qRed(first)), png_byte(qGreen(first)), png_byte(qBlue(first))},
        {png_byte(qRed(second)), png_byte(qGreen(second)), png_byte(qBlue(second))}};
    png_set_PLTE(png, info, palette, 2);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>((width + 7) / 8);
    std::vector<png_byte> columns(rowBytes, 0), full(rowBytes, 0xFF);
    for (int x = from; x < to; ++x)
        columns[static_cast<std::size_t>(x / 8)] |= png_byte(0x80 >> (x % 8));
    for (int y = 0; y < height; ++y)
        png_write_row(png, (y >= rows.first && y < rows.second ? full : columns).data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

} // namespace ortavis::map
