#pragma once
// HP-GL/2 stroke fonts (stick and arc) from the Hershey simplex Roman font, and the round
// line-end discs.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fontrom {

// Hershey glyph: strokes of points in Hershey units (y down, baseline at +9, caps at -12).
struct HersheyGlyph {
    int left = 0, right = 0;
    std::vector<std::vector<std::pair<double, double>>> strokes;
};

// Reads a .jhf file: glyphs in file order.
std::vector<HersheyGlyph> ReadHershey(const std::string& path);

// The 190 stroke glyphs of the index order (codes 0x20..0x7F, then Roman-8 0xA0..0xFE).
std::vector<HersheyGlyph> StrokeRepertoire(const std::vector<HersheyGlyph>& ascii);

// Stick font data: 190 u32 offsets then byte-pair glyphs; at most `limit` bytes.
std::vector<uint8_t> BuildStickFont(const std::vector<HersheyGlyph>& glyphs, uint32_t limit);
// Arc font data: 190 u32 offsets then i16 word records; at most `limit` bytes.
std::vector<uint8_t> BuildArcFont(const std::vector<HersheyGlyph>& glyphs, uint32_t limit);
// Disc block: u32 offset 4, then the discs of diameters 0 to 64.
std::vector<uint8_t> BuildDiscBlock();
// One disc of diameter d (1 to 64 and beyond): d rows of ceil(d/16) 16-bit words.
std::vector<uint8_t> MakeDisc(int d);

}  // namespace fontrom
