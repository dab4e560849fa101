/*
 * Converts between Windows-1252 bytes and UTF-8, and parses short numeric text. cp1252ToUtf8 maps
 * each byte to a code point, using kHigh for 0x80..0x9F, and encodes that code point. utf8ToCp1252
 * decodes each sequence and maps it back through the same table, writing "?" for whatever the code
 * page cannot hold. parseDecimal and wholeInRange together turn typed text into a bounded integer.
 * trim and toLower touch ASCII characters only.
 */
#include "base/text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace ortavis::core {

namespace {
// Code points of the bytes 0x80..0x9F in Windows-1252; 0 where the code page has a hole.
constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The encoded length follows the size of the code point: for example, 0x20AC is below 0x10000 and
// becomes the three bytes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
} // namespace

std::string cp1252ToUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size() + in.size() / 8);
    for (unsigned char b : in) {
        char32_t c = b;
        // A byte that falls in one of the table's holes is written as the code point of its own
        // value, so 0x81 becomes U+0081.
        if (b >= 0x80 && b < 0xA0) c = kHigh[b - 0x80] ? kHigh[b - 0x80] : b;
        appendUtf8(out, c);
    }
    return out;
}

std::string utf8ToCp1252(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        auto b = static_cast<unsigned char>(in[i]);
        char32_t c;
        std::size_t len;
        // The lead byte sets the sequence length, and only the low six bits of each following byte
        // are used.
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            len = 4;
        } else {
            // A byte that cannot start a sequence, such as a stray continuation byte, gives one
            // "?", and decoding goes on at the next byte.
            out += '?';
            ++i;
            continue;
        }
        if (i + len > in.size()) {
            // A sequence cut off by the end of the input gives one "?" and ends the conversion.
            out += '?';
            break;
        }
        for (std::size_t k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
        i += len;
        // Code points below 0x80 and from 0xA0 to 0xFF are the same in both, so each is written as
        // one byte: C3 A4 decodes to 0xE4 and is written as 0xE4.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        char mapped = '?';
        // Any other code point is searched for in kHigh, and the byte at its position is written;
        // when nothing matches, "?" is written.
        for (int k = 0; k < 32; ++k)
            if (kHigh[k] == c) mapped = static_cast<char>(0x80 + k);
        out += mapped;
    }
    return out;
}

std::optional<double> parseDecimal(std::string_view text) {
    std::string t = trim(text);
    if (t.empty()) return std::nullopt;
    // A decimal comma is accepted by turning every comma into a point, and one leading plus is
    // dropped because from_chars does not accept it.
    for (char& ch : t)
        if (ch == ',') ch = '.';
    if (t.front() == '+') t.erase(t.begin());
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be consumed: " 3,5 " gives 3.5, "3,5km" gives no value, and "+2" gives
    // 2.
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

std::optional<int> wholeInRange(double value, int lo, int hi) {
    if (!std::isfinite(value)) return std::nullopt;
    // The value is cut toward zero before the range check: with a range of 0..7, 7.9 gives 7 and
    // -0.5 gives 0, while NaN and the infinities give no value.
    const double whole = std::trunc(value);
    if (whole < lo || whole > hi) return std::nullopt;
    return static_cast<int>(whole);
}

std::string toLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' ||
                     text[e - 1] == '\n'))
        --e;
    return std::string(text.substr(b, e - b));
}

} // namespace ortavis::core
