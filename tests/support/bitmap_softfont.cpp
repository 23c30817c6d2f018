/*
 * Builds PCL soft-font downloads byte by byte. A font header, or a CharHead with its glyph data,
 * forms the payload that Counted wraps with its length. Raster and Compressed encode the same rows
 * in two ways, and the class given to CharHead must match the one used. AtOrigin makes pixel sets
 * comparable wherever they were drawn.
 */
#include "support/bitmap_softfont.hpp"

#include <algorithm>

namespace testsupport {

std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }

std::string Counted(const std::string& command, const std::string& payload) {
    return "\x1b" + command + std::to_string(payload.size()) + "W" + payload;
}

std::string BitmapFontHeader(int dpi, unsigned symbolSet, unsigned heightQuarterDots, int weight, unsigned typeface) {
    std::string s = Be16(64) + char(dpi == 600 ? 20 : 0) + char(1) + std::string(2, '\0') + Be16(50) + Be16(40) +
                    Be16(60) + char(0) + char(1) + Be16(symbolSet) + Be16(64) + Be16(heightQuarterDots);
    s.resize(24, '\0');
    // The resize puts this at offset 24; the typeface follows low byte first, unlike the
    // big-endian fields before it.
    s += char(weight);
    s += char(typeface);
    s += char(typeface >> 8);
    s.resize(64, '\0');
    return dpi == 600 ? s + Be16(600) + Be16(600) : s;
}

std::string CharHead(const Glyph& g, int cls) {
    return std::string{char(4), char(0), char(14), char(cls), char(0), char(0)} + Be16(unsigned(g.left)) +
           Be16(unsigned(g.top)) + Be16(unsigned(g.width)) + Be16(unsigned(g.height)) + Be16(unsigned(g.deltaX));
}

std::string Raster(const Glyph& g) {
    std::string bytes;
    for (const auto& row : g.rows)
        for (int x = 0; x < g.width; x += 8) {
            int b = 0;
            // Bits past the width become 0 without reading beyond the row.
            for (int k = 0; k < 8; ++k) b = b << 1 | (x + k < g.width && row[size_t(x + k)]);
            bytes += char(b);
        }
    return bytes;
}

std::string Compressed(const Glyph& g) {
    std::string bytes;
    for (const auto& row : g.rows) {
        bytes += '\0';
        // Rows start with a white run, of length 0 if the first pixel is black: pixels 1 1 0 give
        // 0, 2, 1.
        bool black = false;
        for (int x = 0; x < g.width;) {
            int run = 0;
            while (x + run < g.width && row[size_t(x + run)] == black) ++run;
            bytes += char(run);
            x += run;
            black = !black;
        }
    }
    return bytes;
}

Pixels AtOrigin(const Pixels& in) {
    int minX = 1 << 30, minY = 1 << 30;
    for (auto [x, y] : in) minX = std::min(minX, x), minY = std::min(minY, y);
    Pixels out;
    for (auto [x, y] : in) out.insert({x - minX, y - minY});
    return out;
}

}  // namespace testsupport
