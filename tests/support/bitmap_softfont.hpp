// Bitmap soft fonts for tests, made as a driver downloads them: the font header (600 dpi, format
// 20, or 300 dpi, format 0), character descriptors of class 1 (raster) and class 2 (compressed
// rows), and the counted commands that carry them. Glyphs are kept as rows of pixels so that a
// test can say which pixels a page should show.
#pragma once
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A big-endian 16-bit number.
std::string Be16(unsigned v);

// ESC, the command (for example ")s" or "(s"), the payload's size, "W", the payload.
std::string Counted(const std::string& command, const std::string& payload);

// A proportional bitmap font header (type 1): 600 dpi (format 20) or 300 dpi (format 0), height
// in quarter dots, stroke weight and typeface as given.
std::string BitmapFontHeader(int dpi, unsigned symbolSet, unsigned heightQuarterDots, int weight = 0,
                             unsigned typeface = 0);

struct Glyph {
    int left, top, width, height, deltaX;  // deltaX in quarter dots
    std::vector<std::vector<bool>> rows;
    bool at(int x, int y) const { return rows[size_t(y)][size_t(x)]; }
};

// The character descriptor of a glyph (class 1 or 2, orientation 0).
std::string CharHead(const Glyph& g, int cls);

// Class-1 data: the rows as bytes, most significant bit first.
std::string Raster(const Glyph& g);

// Class-2 data: each row once (repeat 0) as alternating white and black runs.
std::string Compressed(const Glyph& g);

// Pixels as (x, y) pairs, and the same moved so that the smallest x and y are 0.
using Pixels = std::set<std::pair<int, int>>;
Pixels AtOrigin(const Pixels& in);

}  // namespace testsupport
