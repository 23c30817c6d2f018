// Intellifont soft fonts for tests, synthesised: a bound font header (format 10) and characters
// made of contours whose segments are straight lines or circular arcs (given by the displacement
// of the arc's midpoint from the chord's), and compound characters of such characters.
// Coordinates are design units (8782 to the em); the character's reference point lies at
// (2980, 5380). Checksums are made as the format asks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline constexpr int kIfOriginX = 2980, kIfOriginY = 5380, kIfEm = 8782;

// A segment from the previous point to (x, y): a line, or an arc bulging by (a, b).
struct IfSegment {
    int x, y;
    bool arc = false;
    int a = 0, b = 0;
};
// A contour from its first point; its last segment must end there again.
struct IfContour {
    int x0, y0;
    std::vector<IfSegment> segments;
};

// The bytes of a class 3 character (the ESC ( s # W payload) with its box and escapement.
std::string IntellifontCharData(const std::vector<IfContour>& contours, int xMin, int yMin, int xMax, int yMax,
                                int escapement);
// The bytes of a class 4 (compound) character: components {code, x offset, y offset}.
struct IfComponent {
    uint16_t code;
    int dx, dy;
};
std::string IntellifontCompoundData(int escapement, const std::vector<IfComponent>& components);
// ESC * c # D and the format 10 font header (symbol set Roman-8, codes 0 to 255).
std::string IntellifontFontHeader(uint16_t fontId);
// ESC * c # E and ESC ( s # W of one character payload.
std::string IntellifontChar(uint16_t code, const std::string& data);

}  // namespace testsupport
