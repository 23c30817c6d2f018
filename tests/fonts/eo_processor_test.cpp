// The Intellifont processor: synthesised bound fonts of squares (lines), circles (arcs) and
// compound characters, downloaded and printed by in-process jobs and checked on the page; damaged
// records and refused characters; the specs refusals and the fixed-point helpers of the arcs.
#include "fonts/engine/eo_processor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/rq_callbacks.hpp"
#include "support/font_env.hpp"
#include "support/intellifont_softfont.hpp"
#include "support/page_images.hpp"
#include "support/pcl_job.hpp"

namespace {

using testsupport::CountInk;
using testsupport::Esc;
using testsupport::FindInkBox;
using testsupport::IfComponent;
using testsupport::IfContour;
using testsupport::IfSegment;
using testsupport::IntellifontChar;
using testsupport::IntellifontCharData;
using testsupport::IntellifontCompoundData;
using testsupport::IntellifontFontHeader;
using testsupport::kIfOriginX;
using testsupport::kIfOriginY;
using testsupport::PclJobResult;
using testsupport::PowerUpFonts;
using testsupport::RunPclJob;

constexpr int kSide = 4391;                 // half an em
// The circle's left and lowest points lie 400 units (2000 - 1600) inside the origin, so in the
// compound the square alone sets the left and bottom edges.
constexpr int kRadius = 1600, kCx = kIfOriginX + 2000, kCy = kIfOriginY + 2000;
// About 298.7 pixels for the 8782 units of an em, or 0.034 pixel a unit.
constexpr double kPixelsPerEm = 135954.0 * 144 / 65536;  // 36 points

// The contour runs from the origin corner along x first, and its last segment returns to the start
// point to close it.
std::string Square() {
    const int x = kIfOriginX, y = kIfOriginY;
    const IfContour c{x, y, {{x + kSide, y}, {x + kSide, y + kSide}, {x, y + kSide}, {x, y}}};
    return IntellifontCharData({c}, x, y, x + kSide, y + kSide, 5000);
}

// A circle of eight arcs (each a displacement of the midpoint of its 45-degree chord).
std::string Circle() {
    // sag is the distance from a chord's midpoint to the arc: 1600 * (1 - cos 22.5°), about 121.8
    // units.
    const double pi = std::acos(-1.0), sag = kRadius * (1 - std::cos(pi / 8));
    IfContour c{kCx + kRadius, kCy, {}};
    for (int i = 1; i <= 8; ++i) {
        // t is the angle of the arc's end and m that of its middle, along which the midpoint is
        // pushed out. For i = 1 the arc ends at 45°, 1131 units right of and above the centre,
        // with a displacement of (113, 47).
        const double t = i * pi / 4, m = t - pi / 8;
        // The last arc takes the start point itself, so that the contour closes exactly whatever
        // the rounding does.
        const int x = i == 8 ? kCx + kRadius : int(std::lround(kCx + kRadius * std::cos(t)));
        const int y = i == 8 ? kCy : int(std::lround(kCy + kRadius * std::sin(t)));
        c.segments.push_back({x, y, true, int(std::lround(sag * std::cos(m))), int(std::lround(sag * std::sin(m)))});
    }
    return IntellifontCharData({c}, kCx - kRadius, kCy - kRadius, kCx + kRadius, kCy + kRadius, 5000);
}

// The checksum byte of a character payload made right after a change.
std::string Resum(std::string data) {
    // Bytes 0 to 3 are left out of the sum. The last byte is set so that everything from byte 4 on
    // adds up to 0 modulo 256: a sum of 0x2C gives 0xD4.
    uint8_t sum = 0;
    for (size_t i = 4; i + 1 < data.size(); ++i) sum = uint8_t(sum + uint8_t(data[i]));
    data.back() = char(uint8_t(0 - sum));
    return data;
}

// Overwrites one 16-bit word, high byte first, and renews the checksum, so that the patched word
// is the only damage in the record. Both at and at + 1 must lie inside data.
std::string Patched(std::string data, size_t at, uint16_t word) {
    data[at] = char(word >> 8), data[at + 1] = char(word);
    return Resum(data);
}

// The font (ID 5): "A" square, "B" circle, "C" compound of both, and the characters given.
std::string Font(const std::string& more = "") {
    // The extra characters come last, so a compound among them can refer to "A", "B" or "C", which
    // are already downloaded.
    return IntellifontFontHeader(5) + IntellifontChar('A', Square()) + IntellifontChar('B', Circle()) +
           IntellifontChar('C', IntellifontCompoundData(10000, {{'A', 0, 0}, {'B', 5000, 0}})) + more;
}

// Each character of `text` on its own page at 36 points.
PclJobResult Print(const std::string& font, const std::string& text) {
    // The font is downloaded before it is selected by its ID, and the size then holds for all
    // pages.
    std::string job = font + Esc("(5X") + Esc("(s36V");
    // The cursor returns to the same spot on each page, which lets a test compare ink positions
    // across pages directly.
    for (char c : text) job += Esc("*p100x500Y") + std::string(1, c) + "\f";
    return RunPclJob(job, PowerUpFonts);
}

TEST(Intellifont, SquaresCirclesAndCompoundsRenderAsDesigned) {
    const PclJobResult run = Print(Font(), "ABC");
    ASSERT_EQ(run.pages.size(), 3u);
    const auto square = FindInkBox(run.pages[0]), circle = FindInkBox(run.pages[1]), both = FindInkBox(run.pages[2]);
    ASSERT_TRUE(square && circle && both);
    // side is about 149.4 pixels and r about 54.4. Ink boxes include their last row and column,
    // hence the + 1 in the comparisons.
    const double side = kSide * kPixelsPerEm / 8782, r = kRadius * kPixelsPerEm / 8782;
    EXPECT_NEAR(square->x1 - square->x0 + 1, side, 1.0);
    EXPECT_NEAR(square->y1 - square->y0 + 1, side, 1.0);
    // The box alone would not notice holes or ragged edges; this does.
    EXPECT_TRUE(testsupport::IsExactlyRectangle(run.pages[0], *square));
    // Arcs, not chords: an octagon would hold a tenth less ink.
    EXPECT_NEAR(circle->x1 - circle->x0 + 1, 2 * r, 1.5);
    EXPECT_NEAR(circle->y1 - circle->y0 + 1, 2 * r, 1.5);
    // About 9306 pixels, with 140 allowed either way. The inscribed octagon has only about 8378,
    // so arcs flattened to their chords fail.
    const double disc = std::acos(-1.0) * r * r;
    EXPECT_NEAR(double(CountInk(run.pages[1], *circle)), disc, disc * 0.015);
    // The compound: the square where "A" prints, the circle 5000 units to the right.
    EXPECT_EQ(both->x0, square->x0);
    EXPECT_EQ(both->y1, square->y1);
    // 5000 units are about 170 pixels. The circle is the rightmost part of the compound, so its
    // right edge is the compound's.
    EXPECT_NEAR(both->x1 - circle->x1, 5000 * kPixelsPerEm / 8782, 1.0);
    // Both shapes, the circle at another phase of the pixel grid.
    const double parts = double(CountInk(run.pages[0], *square) + CountInk(run.pages[1], *circle));
    // The inks may simply be added because the parts do not overlap: the square ends at 4391 units
    // from the origin and the shifted circle starts at 5400.
    EXPECT_NEAR(double(CountInk(run.pages[2], *both)), parts, parts * 0.005);
}

TEST(Intellifont, DamagedOrRefusedCharactersPrintNothing) {
    const std::string square = Square();
    struct Case {
        const char* name;
        std::string data;
        // Whether the character must still print. Only the damaged metric block leaves a drawable
        // outline; the other cases must leave the page blank.
        bool ink;
    } cases[] = {
        {"a compound whose component is compound", IntellifontCompoundData(5000, {{'C', 0, 0}}), false},
        {"a compound of an absent character", IntellifontCompoundData(5000, {{'Z', 0, 0}}), false},
        {"the contour tree past the record", Patched(square, 10, 0x7000), false},
        {"a metric block past the record", Patched(square, 6, 0x7000), true},
        {"ten thousand contours", Patched(square, 32, 10000), false},
        {"point data past the record", Patched(square, 36, 0x7000), false},
        {"more points than the record holds", Patched(square, 44, 5000), false},
        {"no outline: an empty glyph", Patched(square, 10, 0xFFFF), false},
        {"a contour drawing nothing but its end", Patched(square, 44, 0x8004), false},
    };
    for (const Case& c : cases) {
        const PclJobResult run = Print(Font(IntellifontChar('D', c.data)), "D");
        // A character that prints nothing may yield a blank page or no page at all, so both are
        // accepted and the ink check guards against an empty list.
        ASSERT_LE(run.pages.size(), 1u) << c.name;
        EXPECT_EQ(!run.pages.empty() && FindInkBox(run.pages[0]).has_value(), c.ink) << c.name;
    }
}

TEST(Intellifont, ArcsWithoutABulgeToFindDrawThroughTheirMidpoint) {
    // P0 - M is perpendicular to P1 - P0: the bulge's divisor is 0.
    const int x = kIfOriginX, y = kIfOriginY;
    // The chord runs from (x, y) to (x + 200, y), with its midpoint at (x + 100, y). The
    // displacement (-100, 100) puts M at (x, y + 100), so P0 - M is (0, -100), whose dot product
    // with the chord (200, 0) is 0.
    const IfContour c{x, y, {{x + 200, y, true, -100, 100}, {x + 200, y + 2000}, {x, y + 2000}, {x, y}}};
    const PclJobResult run = Print(Font(IntellifontChar('D', IntellifontCharData({c}, x, y, x + 200, y + 2000, 500))), "D");
    ASSERT_EQ(run.pages.size(), 1u);
    EXPECT_TRUE(FindInkBox(run.pages[0]));
}

TEST(Intellifont, SpecsRefusals) {
    // The processor's global state is set up by hand and eo_set_specs called directly, with no
    // font or job involved.
    EoProcessor.eo_pfont = {kEoResolution, 1, 0};
    SpSpecs specs{};
    // 16.16 fixed point: a scale of 100 in both directions.
    specs.xx = specs.yy = 100 << 16;
    specs.flags = kSpecsLinear | kOutputBlack;
    EXPECT_EQ(eo_set_specs(&specs), 1);
    EXPECT_EQ(EoProcessor.eo_state.eo_scale_sum, 101);
    EXPECT_EQ(EoProcessor.eo_state.eo_bulge_limit, 21);
    EXPECT_NEAR(EoProcessor.eo_state.eo_flat_limit / 65536.0, 43.5, 0.1);
    // Added to specs that were just accepted, so this bit alone causes the refusal. rqError is
    // cleared first, so the code read afterwards comes from this call.
    specs.flags |= 0x200;
    RqCallbacks.rqError = 0;
    EXPECT_EQ(eo_set_specs(&specs), 0);
    EXPECT_EQ(RqCallbacks.rqError, -10000 - kEoErrFlags);
    // Takes the refused bit out again, leaving the zero resolution to be reported.
    specs.flags = kOutputBlack;
    EoProcessor.eo_pfont.resolution = 0;
    EXPECT_EQ(eo_set_specs(&specs), 0);
    EXPECT_EQ(RqCallbacks.rqError, -10000 - kEoErrPrecision);
    // A refusal also withdraws the earlier acceptance: the specs no longer count as valid.
    EXPECT_EQ(ScalableFrontend.sp_globals.specs_valid, 0);
}

TEST(Intellifont, FixedPointHelpers) {
    // gg(t) is tan(atan(t) / 2) in 16.16 fixed point: for 1.0 it gives 27146 / 65536 = 0.4142, the
    // tangent of 22.5°. Negative input and input just above 2.0 give 0.
    EXPECT_EQ(gg(65536), 54292 / 2);
    EXPECT_EQ(gg(131073), 0);
    EXPECT_EQ(gg(-1), 0);
    EXPECT_EQ(gg(0), 0);
    EXPECT_NEAR(gg(32768) / 65536.0, std::tan(std::atan(0.5) / 2), 0.001);
    struct DistCase {
        S32 a, b;
    } dists[] = {{3 << 16, 4 << 16}, {-5 << 16, 12 << 16}, {1000, 0}, {0x10000000, 0x10000000}, {7, 7}};
    // The tolerance is 0.2 percent plus one unit, the unit being for small values such as (7, 7),
    // where rounding outweighs the percentage. The pairs also cover a negative side, a zero side
    // and values whose squares do not fit in 32 bits.
    for (const DistCase& d : dists)
        EXPECT_NEAR(dist(d.a, d.b), std::hypot(double(d.a), double(d.b)), std::hypot(double(d.a), double(d.b)) * 0.002 + 1)
            << d.a << " " << d.b;
    U32 out = 0;
    // Shifts right until the value fits in 16 bits and returns the count: 0x30000 becomes 0x18000,
    // still too wide, then 0xC000.
    EXPECT_EQ(shift_16(0x30000, &out), 2);
    EXPECT_EQ(out, 0xC000u);
    // The opposite direction: shifts left until the top bit is set, so 1 needs 31 steps.
    EXPECT_EQ(shift_left_32(1, &out), 31);
    EXPECT_EQ(out, 0x80000000u);
    // The width of the magnitude, not the number of set bits: 5 is 101 in binary, three bits wide
    // with two set.
    EXPECT_EQ(bit_count(-5), 3);
    // The product divided by 65536, with its sign kept: in 16.16, -0.5 times 2.0 is -1.0, and
    // below 0.25 times -2.0 is -0.5.
    EXPECT_EQ(mult_122(-0x8000, 0x20000), -0x10000);
    EXPECT_EQ(mult_122(0x4000, -0x20000), -0x8000);
}

}  // namespace
