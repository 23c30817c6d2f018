/*
 * Builds Intellifont soft fonts as byte strings, from contours up to complete escape sequences.
 * Words go high byte first, and checksums are added last, over bytes that are already final.
 * IntellifontChar wraps the data made by either character builder, and its code is what a
 * compound's components refer to.
 */
#include "support/intellifont_softfont.hpp"

namespace testsupport {

namespace {

std::string Put16(int v) { return {char(uint16_t(v) >> 8), char(uint16_t(v))}; }

uint8_t ByteSum(const std::string& s, size_t from = 0) {
    uint8_t n = 0;
    for (size_t i = from; i < s.size(); ++i) n = uint8_t(n + uint8_t(s[i]));
    return n;
}

std::string Escape(const std::string& seq, size_t value, char end) { return "\x1b" + seq + std::to_string(value) + end; }

// The point data of a contour walked forward: k points, the arc pairs of its arc segments in
// order; a point reached by a line carries the line marker (bit 15 of its x word).
std::string PointData(const IfContour& c) {
    // Segment i ends at point i + 1, and the last one wraps to point 0, so three segments fill
    // points 1, 2 and 0. The contour's x0 and y0 are not read: the closing segment supplies them.
    // An x must stay below 0x8000 to leave the marker bit free.
    const size_t k = c.segments.size();
    std::vector<int> xs(k), ys(k);
    std::vector<bool> line(k);
    std::string ax, ay;
    for (size_t i = 0; i < k; ++i) {
        const IfSegment& s = c.segments[i];
        const size_t p = (i + 1) % k;  // the point the segment reaches
        xs[p] = s.x, ys[p] = s.y, line[p] = !s.arc;
        if (s.arc) ax += char(int8_t(s.a)), ay += char(int8_t(s.b));
    }
    std::string out = Put16(int(k)) + Put16(int(ax.size()));
    for (size_t i = 0; i < k; ++i) out += Put16(xs[i] | (line[i] ? 0x8000 : 0));
    for (size_t i = 0; i < k; ++i) out += Put16(ys[i]);
    return out + ax + ay;
}

}  // namespace

std::string IntellifontCharData(const std::vector<IfContour>& contours, int xMin, int yMin, int xMax, int yMax,
                                int escapement) {
    constexpr int kMetrics = 14, kTree = 32;
    // "SS" holds the place of the size word, which is known only when all the data has been
    // joined.
    std::string r = std::string{char(10), 0, char(2), char(3)} + "SS" + Put16(kMetrics) + Put16(0) + Put16(kTree - 4) +
                    Put16(0);
    r += Put16(0) + Put16(0) + Put16(xMin) + Put16(yMin) + Put16(xMax) + Put16(yMax) + Put16(0) + Put16(0) +
         Put16(escapement);
    std::string tree = Put16(int(contours.size())) + Put16(0), points;
    // The points follow the tree's 4-byte head and its 8 bytes per contour, so with one contour
    // they start at byte 44. Their offsets count from byte 4, giving 40.
    const size_t first = kTree + 4 + 8 * contours.size();
    for (const IfContour& c : contours) {
        // The entry is written before its points are added, while points.size() is still the
        // contour's start.
        tree += Put16(int(first + points.size() - 4)) + std::string{0, 1} + std::string(4, '\0');
        points += PointData(c);
    }
    r += tree + points;
    r.replace(4, 2, Put16(int(r.size() - 4)));
    r += '\0';
    // The last byte brings the sum from byte 4 on to 0 modulo 256: a sum of 0x3A needs 0xC6.
    return r + char(uint8_t(0 - ByteSum(r, 4)));
}

std::string IntellifontCompoundData(int escapement, const std::vector<IfComponent>& components) {
    // The component count is a single byte, so at most 255 fit.
    std::string body = Put16(escapement) + char(components.size()) + '\0';
    for (const IfComponent& c : components) body += Put16(c.code) + Put16(c.dx) + Put16(c.dy);
    return std::string{char(10), 0, char(2), char(4)} + body + '\0' + char(uint8_t(0 - ByteSum(body)));
}

std::string IntellifontFontHeader(uint16_t fontId) {
    std::string h(80, '\0');
    h[1] = 80, h[2] = 10, h[3] = 2, h[13] = 1;
    // Each replacement is as long as the field it covers, or the later offsets would shift.
    h.replace(14, 6, Put16(277) + Put16(kIfEm / 2) + Put16(kIfEm));  // Roman-8, pitch, height
    h.replace(38, 2, Put16(255));                                    // last code
    h.replace(42, 2, Put16(kIfEm * 7 / 10));                         // cap height
    h.replace(48, 16, "TestIntellifont ");
    h.replace(64, 2, Put16(kIfEm));  // scale factor
    h.replace(78, 2, Put16(2));      // global data: 2 bytes
    std::string data = std::string(2, '\0') + '\0';
    // The sum starts at byte 64: 0x22 + 0x4E + 2 is 0x72, so the checksum is 0x8E.
    const uint8_t sum = uint8_t(ByteSum(h, 64) + ByteSum(data));
    const std::string payload = h + data + char(uint8_t(0 - sum));
    return Escape("*c", fontId, 'D') + Escape(")s", payload.size(), 'W') + payload;
}

std::string IntellifontChar(uint16_t code, const std::string& data) {
    return Escape("*c", code, 'E') + Escape("(s", data.size(), 'W') + data;
}

}  // namespace testsupport
