// The rasteriser callbacks and the glyph output modules that deliver to them: bitmap records
// built from runs, outline records built from contours, their limits and allocation failures;
// the label side: glyph boxes turned back for labels, label metrics and the sizing calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "base/arena.hpp"
#include "base/mcvar.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/engine/glyph_output.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/rq_callbacks.hpp"
#include "platform/csp_player.hpp"
#include "support/kc_double.hpp"

namespace {

// Fixture for calling the callbacks directly or through an output module. Both leave their result
// in the global RqCallbacks.rq_Buf, and the helpers read that record byte by byte, so a test
// checks the stored layout itself.
class CallbackTest : public ::testing::Test {
protected:
    // The globals outlive a test, so each one starts by clearing what the last may have left,
    // above all rq_Buf, which would point into a destroyed arena.
    void SetUp() override {
        ar_Create(size_t(64) << 20);
        kc_.Install();
        RqCallbacks.rq_Buf = nullptr;
        RqCallbacks.rqError = 0;
        RqCallbacks.rq_EjectWanted = 0;
        // This wipes the shifts too, so it has to come before SetPixelShift.
        ScalableFrontend.sp_globals = {};
        SetPixelShift(8);
    }
    void TearDown() override { ar_Destroy(); }

    // pixel_shift is the number of fraction bits in a module's coordinates, and pos_shift the rest
    // of the way to 16.16: with 8, a pixel is 256 units and another shift by 8 makes it 0x10000.
    static void SetPixelShift(U16 shift) {
        ScalableFrontend.sp_globals.pixel_shift = shift;
        ScalableFrontend.sp_globals.pos_shift = U16(16 - shift);
    }
    const U8* Rows() const { return reinterpret_cast<const U8*>(RqCallbacks.rq_Buf) + kCachedCharHeader; }
    // Rows are padded to 16-bit words: 5 pixels take 2 bytes, 17 take 4. The leftmost pixel is the
    // high bit. x and y must lie inside the bitmap, as nothing here checks them.
    bool Pixel(int x, int y) const {
        const int rowBytes = ((RqCallbacks.rq_Buf->width + 15) >> 4) * 2;
        return Rows()[y * rowBytes + x / 8] & (0x80 >> (x % 8));
    }
    // The bitmap as text, one line per row, '#' black.
    std::string Picture() const {
        std::string s;
        for (int y = 0; y < RqCallbacks.rq_Buf->height; ++y) {
            for (int x = 0; x < RqCallbacks.rq_Buf->width; ++x) s += Pixel(x, y) ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    const U8* Record() const { return reinterpret_cast<const U8*>(RqCallbacks.rq_Buf); }
    // Offsets count from the start of the record, not from Rows(). The result is signed because
    // outline coordinates can be negative.
    S16 Word(U32 byte) const { return S16(Get_U16(Record() + byte)); }

    KcDouble kc_;
};

// A half and a whole pixel in 16.16 fixed point.
constexpr S32 kHalf = 0x8000, kOne = 0x10000;

// The y origin is the bottom edge, and top is the number of the highest row: rounded origin +
// ySize - 1. For -2.5 and 4 rows that is -3 + 4 - 1 = 0; for no rows at origin 0 it is -1.
TEST_F(CallbackTest, BitmapOriginRoundsHalvesAwayFromZero) {
    struct Case {
        S32 xOrigin, yOrigin, xSize, ySize;
        S16 left, top;
        U16 rowBytes;
    };
    const Case cases[] = {
        {-kHalf, 0, 5, 3, -1, 2, 2},
        {kHalf, 0, 16, 1, 1, 0, 2},
        {-3 * kOne, -2 * kOne - kHalf, 17, 4, -3, 0, 4},
        {kHalf - 1, kHalf - 1, 0, 0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        sp_open_bitmap(0, 0, c.xOrigin, c.yOrigin, c.xSize, c.ySize);
        ASSERT_NE(RqCallbacks.rq_Buf, nullptr);
        EXPECT_EQ(RqCallbacks.rq_Buf->left, c.left) << c.xOrigin;
        EXPECT_EQ(RqCallbacks.rq_Buf->top, c.top) << c.yOrigin;
        EXPECT_EQ(RqCallbacks.rq_Buf->width, c.xSize);
        EXPECT_EQ(RqCallbacks.rq_Buf->height, c.ySize);
        EXPECT_EQ(RqCallbacks.scanWidth, c.rowBytes);
        // The <= takes in one byte beyond the last row, which must be zero as well; with no rows
        // it is the one byte checked.
        for (U32 i = 0; i <= U32(c.ySize) * RqCallbacks.scanWidth; ++i) EXPECT_EQ(Rows()[i], 0) << i;
    }
}

// A run covers x1 up to but not including x2: 3 to 5 sets pixels 3 and 4, giving 0x18, and 9 to 9
// sets none.
TEST_F(CallbackTest, RunsSetTheirBitsMostSignificantFirst) {
    struct Case {
        S32 x1, x2;
        std::vector<U8> bytes;
    };
    const Case cases[] = {
        {3, 5, {0x18, 0, 0, 0}},
        {6, 18, {0x03, 0xFF, 0xC0, 0}},
        {0, 32, {0xFF, 0xFF, 0xFF, 0xFF}},
        {-5, 2, {0xC0, 0, 0, 0}},     // clipped at the left column
        {30, 40, {0, 0, 0, 0x03}},   // and at the right
        {9, 9, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // 32 pixels by 2 rows make 4 bytes a row. The runs under test go into row 0.
        sp_open_bitmap(0, 0, 0, 0, 32, 2);
        sp_set_bitmap_bits(0, c.x1, c.x2);
        sp_set_bitmap_bits(5, 0, 32);   // rows outside the record are ignored
        sp_set_bitmap_bits(-1, 0, 32);
        EXPECT_EQ(std::vector<U8>(Rows(), Rows() + 4), c.bytes) << c.x1 << ".." << c.x2;
        // Row 1 and the byte after it must stay zero, which shows that neither the clipped runs
        // nor the rows outside spilled over.
        EXPECT_EQ(std::vector<U8>(Rows() + 4, Rows() + 9), std::vector<U8>(5, 0));
    }
}

TEST_F(CallbackTest, NoMemoryForARecordFailsCleanlyWithoutAnEject) {
    // Makes sure that ar_InUse() is not 0, so that the limit set from it takes effect and the next
    // request fails.
    ar_Alloc(kArenaUnit);  // (a limit of 0 is no limit)
    ar_SetLimit(ar_InUse());
    sp_open_bitmap(0, 0, 0, 0, 100, 100);
    EXPECT_EQ(RqCallbacks.rq_Buf, nullptr);
    EXPECT_EQ(RqCallbacks.rqError, kRqNoBitmapMemory);
    EXPECT_EQ(ScalableFrontend.spOpenBitmapFail, 1);
    // Running out of arena memory asks for an eject; a bitmap over the largest size, in the next
    // test, does not.
    EXPECT_EQ(RqCallbacks.rq_EjectWanted, 1);
    sp_set_bitmap_bits(0, 0, 10);  // ignored

    // Cleared so that the code checked at the end can only come from the outline calls.
    RqCallbacks.rqError = 0;
    sp_open_outline(0, 0, 0, 0, 0, 0);
    // The contour calls go on after the failure, as a caller that does not look at the result
    // would make them. They must leave rq_Buf null.
    sp_start_contour(0, 0, 1);
    sp_line_to(kOne, 0);
    sp_close_contour();
    sp_close_outline();
    EXPECT_EQ(RqCallbacks.rq_Buf, nullptr);
    EXPECT_EQ(RqCallbacks.rqError, kRqNoOutlineMemory);
    ar_SetLimit(0);
}

TEST_F(CallbackTest, ABitmapOverTheLargestFailsWithoutAnEject) {
    // 65535 pixels square (the clamp), and 47,987 by 48,000 (a glyph whose points lie near the
    // limits of its units, at 150 points): refused before any memory is asked for.
    for (const auto& [xSize, ySize] : {std::pair{0x10000, 0x10000}, std::pair{47987, 48000}, std::pair{8208, 65535}}) {
        // Compared after the call to show that the refused bitmap took nothing from the arena. The
        // third case needs 1026 bytes a row times 65535 rows, 67,238,910 bytes, a little over 64
        // MiB.
        const size_t inUse = ar_InUse();
        sp_open_bitmap(0, 0, 0, 0, xSize, ySize);
        EXPECT_EQ(RqCallbacks.rq_Buf, nullptr) << xSize << "x" << ySize;
        EXPECT_EQ(RqCallbacks.rqError, kRqNoBitmapMemory);
        EXPECT_EQ(ScalableFrontend.spOpenBitmapFail, 1);
        EXPECT_EQ(RqCallbacks.rq_EjectWanted, 0);
        EXPECT_EQ(ar_InUse(), inUse);
        // Otherwise the code of this case would let the next one pass without setting its own.
        RqCallbacks.rqError = 0;
    }
    // The largest there is room for in the test's arena, and a wide one of few rows, are made.
    for (const auto& [xSize, ySize] : {std::pair{16000, 16000}, std::pair{65535, 64}}) {
        sp_open_bitmap(0, 0, 0, 0, xSize, ySize);
        ASSERT_NE(RqCallbacks.rq_Buf, nullptr) << xSize << "x" << ySize;
        // The refused cases left this at 1, so a bitmap that succeeds has to clear it itself.
        EXPECT_EQ(ScalableFrontend.spOpenBitmapFail, 0);
        EXPECT_EQ(RqCallbacks.rq_Buf->width, xSize);
        rq_MFree(RqCallbacks.rq_Buf);
    }
}

// Follows one record from end to end: metric words from byte 28, the contour count at 54, 14-byte
// contour headers from 58, then the points and codes of each contour in turn.
TEST_F(CallbackTest, OutlineRecordHoldsMetricsContoursPointsAndCodes) {
    // A triangle (outside) and a two-point contour with a curve, in 16.16 pixels.
    sp_open_outline(10 * kOne, 0, 0, 0, -2 * kOne, 8 * kOne);
    sp_start_new_char();
    sp_start_contour(kOne, 0, 1);
    sp_line_to(5 * kOne, 0);
    sp_line_to(3 * kOne, 8 * kOne);
    sp_close_contour();
    sp_start_contour(2 * kOne, -2 * kOne, 0);
    sp_curve_to(2 * kOne, kOne, 4 * kOne, kOne, 4 * kOne + kHalf, -kOne);
    sp_close_contour();
    sp_close_outline();
    ASSERT_NE(RqCallbacks.rq_Buf, nullptr);
    // 13 metric words (16 units a pixel)
    const S16 metrics[13] = {0, 0, 16, 0, 160, 0, 128, 16, -32, 80, 16, 16, 3};
    // Words 7 and 9, 16 and 80, are the least and greatest x of the points, 1 and 5 pixels.
    // Neither value is passed to sp_open_outline, so they are gathered from the contour calls.
    for (int i = 0; i < 13; ++i) EXPECT_EQ(Word(28 + 2 * i), metrics[i]) << i;
    EXPECT_EQ(Word(54), 2);  // contours
    // Contour 1: 3 segments (padded to 4), 3 points; contour 2: 2 segments, 4 points.
    const U32 c1 = 58, c2 = 72;
    EXPECT_EQ(Word(c1), 3);
    EXPECT_EQ(Word(c1 + 2), 3);
    EXPECT_EQ(Word(c1 + 6), 3);  // outside
    EXPECT_EQ(Word(c2), 2);
    EXPECT_EQ(Word(c2 + 2), 4);
    EXPECT_EQ(Word(c2 + 6), 0);
    // The offsets in a contour header count from byte 54, where the contour count is, not from the
    // start of the record.
    const U32 points1 = 54 + U32(Word(c1 + 10)), codes1 = 54 + U32(Word(c1 + 8));
    const U32 points2 = 54 + U32(Word(c2 + 10)), codes2 = 54 + U32(Word(c2 + 8));
    // Two headers of 14 bytes from 58 end at 86. Three points of 4 bytes put the codes at 98, and
    // four bytes of codes put the second contour's points at 102.
    EXPECT_EQ(points1, 86u);
    EXPECT_EQ(codes1, points1 + 12);
    EXPECT_EQ(points2, codes1 + 4);
    EXPECT_EQ(codes2, points2 + 16);
    const S16 p1[6] = {16, 0, 80, 0, 48, 128};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Word(points1 + 2 * U32(i)), p1[i]) << i;
    const S16 p2[8] = {32, -32, 32, 16, 64, 16, 72, -16};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Word(points2 + 2 * U32(i)), p2[i]) << i;
    EXPECT_EQ(std::vector<U8>(Record() + codes1, Record() + codes1 + 4), (std::vector<U8>{0, 1, 1, 0}));
    // The curve is one segment but adds three points, hence 2 codes for 4 points.
    EXPECT_EQ(std::vector<U8>(Record() + codes2, Record() + codes2 + 2), (std::vector<U8>{0, 3}));
    // The record's size: segments + 4 (points + 19) + 14 (contours - 1), less 32 in the width field.
    EXPECT_EQ(RqCallbacks.rq_Buf->width, 6 + 4 * (7 + 19) + 14 - 32);
    EXPECT_LE(codes2 + 2, 6u + 4 * (7 + 19) + 14);
}

// 1 << 26 is 1024 pixels in 16.16. One step below it the record still has 16 units a pixel, and
// the escapement rounds to 16384; at it the scale drops to 4 and the word to 4096. The size counts
// without its sign and in either direction, as the last case shows.
TEST_F(CallbackTest, OutlineBeyond1024PixelsUsesFourUnitsAPixel) {
    struct Case {
        S32 xEscapement, yEscapement;
        S16 unitsPerPixel, escapementWord;
    };
    const Case cases[] = {
        {1023 * kOne, 0, 16, 1023 * 16},
        {(1 << 26) - 1, 0, 16, 16384},
        {1 << 26, 0, 4, 4096},
        {0, -(1 << 26), 4, 0},
    };
    for (const Case& c : cases) {
        sp_open_outline(c.xEscapement, c.yEscapement, 0, 0, 0, 0);
        sp_close_outline();
        ASSERT_NE(RqCallbacks.rq_Buf, nullptr);
        EXPECT_EQ(Word(28 + 2 * 10), c.unitsPerPixel) << c.xEscapement;
        EXPECT_EQ(Word(28 + 2 * 11), c.unitsPerPixel);
        EXPECT_EQ(Word(28 + 2 * 4), c.escapementWord);
    }
}

// A contour has one point more than its lines, the starting one: 100 contours of 48 lines make
// 4900 points. The limit holds for the whole character, so two contours of 2601 points are refused
// although either would fit alone.
TEST_F(CallbackTest, OutlinePastItsLimitsIsRefusedNotWrittenPast) {
    struct Case {
        int contours, linesEach;
        bool fits;
    };
    const Case cases[] = {
        {100, 48, true},    // 100 contours, 4900 points and segments
        {101, 1, false},    // one contour too many
        {1, 4999, true},    // 5000 points
        {1, 5000, false},   // 5001 points
        {2, 2600, false},
    };
    for (const Case& c : cases) {
        RqCallbacks.rqError = 0;
        sp_open_outline(kOne, 0, 0, 0, 0, 0);
        for (int k = 0; k < c.contours; ++k) {
            sp_start_contour(0, 0, 1);
            for (int i = 0; i < c.linesEach; ++i) sp_line_to(i * 256, k * 256);
            sp_close_contour();
        }
        sp_close_outline();
        EXPECT_EQ(RqCallbacks.rq_Buf != nullptr, c.fits) << c.contours << " x " << c.linesEach;
        EXPECT_EQ(RqCallbacks.rqError, c.fits ? 0 : kRqNoOutlineMemory);
        if (c.fits) {
            // Only read when there is a record, since Word goes through rq_Buf, which is null
            // after a refusal.
            EXPECT_EQ(Word(54), c.contours);
        }
    }
}

// rqError is not cleared between the calls, so the second also shows that a later error replaces
// an earlier one: -10000 - 8 = -10008.
TEST_F(CallbackTest, EngineErrorsAreRecordedAsMinus10000LessTheCode) {
    sp_report_error(1003);
    EXPECT_EQ(RqCallbacks.rqError, -11003);
    sp_report_error(8);
    EXPECT_EQ(RqCallbacks.rqError, -10008);
}

// ---- The output modules ----

CspPoint P(double x, double y) {
    // Uses the pixel_shift of the moment, so SetPixelShift must come first. The result has to fit
    // 16 signed bits: with a shift of 8 that is just under 128 pixels either way.
    const double scale = 1 << ScalableFrontend.sp_globals.pixel_shift;
    return CspPack(S16(std::lround(x * scale)), S16(std::lround(y * scale)));
}

// Walks rectangles (x0, y0, x1, y1 in pixels) through a module as its engine would, repeating
// the walk while end_char asks; returns the number of walks.
int Walk(U16 mode, const std::vector<std::array<double, 4>>& boxes, double setWidth, bool clockwise = false) {
    ScalableFrontend.sp_globals.output_mode = mode;
    // The mode must be one that has a module; for 5 to 7 sp_OutputModule returns null.
    const SpOutputOps& ops = *sp_OutputModule(mode);
    double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
    for (const auto& b : boxes) {
        lo[0] = std::min(lo[0], b[0]), lo[1] = std::min(lo[1], b[1]);
        hi[0] = std::max(hi[0], b[2]), hi[1] = std::max(hi[1], b[3]);
    }
    // Without boxes the limits would still be 1e9, far outside what P can pack.
    if (boxes.empty()) lo[0] = lo[1] = hi[0] = hi[1] = 0;
    // Called once, before the first walk; a repeated walk sends the contours again but not the
    // box.
    EXPECT_EQ(ops.begin_char(P(setWidth, 0), P(lo[0], lo[1]), P(hi[0], hi[1])), 1);
    // The bound keeps a module that never finishes from hanging the test; 100 then comes back as a
    // count that no test expects.
    for (int walks = 1; walks < 100; ++walks) {
        for (const auto& b : boxes) {
            ops.begin_contour(P(b[0], b[1]), 1);
            if (clockwise) {
                ops.line(P(b[0], b[3])), ops.line(P(b[2], b[3])), ops.line(P(b[2], b[1]));
            } else {
                ops.line(P(b[2], b[1])), ops.line(P(b[2], b[3])), ops.line(P(b[0], b[3]));
            }
            // The last side is drawn explicitly, back to the starting point.
            ops.line(P(b[0], b[1]));
            ops.end_contour();
        }
        // Zero from end_char means that the module needs the same contours once more, as it does
        // when it works in bands.
        if (ops.end_char()) return walks;
    }
    return 100;
}

TEST_F(CallbackTest, ModulesAcceptOrRefuseSpecsByTheirFlags) {
    struct Case {
        U16 mode;
        U32 flags;
        U8 accepted;
    };
    const Case cases[] = {
        {kOutputBlack, 0, 1},      {kOutputBlack, kSpecsCurves, 0},   {kOutputBlack, 0xF000, 1},
        {kOutputScreen, 0, 1},     {kOutputScreen, kSpecsCurves | 0xF000, 1},
        {kOutputOutline, 0, 1},    {kOutputOutline, kSpecsCurves, 1}, {kOutputOutline, 0x1000, 0},
        {kOutput2d, kSpecsLinear, 1}, {kOutput2d, kSpecsCurves, 0},
        {kOutputQuick, 0, 1},      {kOutputQuick, kSpecsCurves, 0},   {kOutputQuick, 0x8000, 0},
    };
    for (const Case& c : cases) {
        SpSpecs specs{};
        // The module's mode and the flags share one word.
        specs.flags = c.mode | c.flags;
        EXPECT_EQ(sp_OutputModule(c.mode)->init(&specs), c.accepted) << c.mode << " " << c.flags;
    }
    for (U16 mode = 5; mode < 8; ++mode) EXPECT_EQ(sp_OutputModule(mode), nullptr);
}

// The outline module is left out because it delivers contours, not pixels. The other four must
// give the same picture whichever way the contour runs and whether or not bbox_exact is set.
TEST_F(CallbackTest, BitmapModulesFillRectanglesExactlyInEitherDirection) {
    for (U16 mode : {kOutputBlack, kOutputScreen, kOutput2d, kOutputQuick})
        for (bool clockwise : {false, true}) {
            for (U8 exact : {0, 1}) {
                ScalableFrontend.sp_globals.bbox_exact = exact;
                // The boxes span x 1 to 8 and y -1 to 2, so the bitmap has 7 columns and 3 rows
                // with its top row at 2 - 1 = 1. The second box is the single pixel in column 6 of
                // the middle row.
                EXPECT_EQ(Walk(mode, {{1, -1, 5, 2}, {7, 0, 8, 1}}, 9.5, clockwise), 1);
                ASSERT_NE(RqCallbacks.rq_Buf, nullptr);
                EXPECT_EQ(RqCallbacks.rq_Buf->left, 1);
                EXPECT_EQ(RqCallbacks.rq_Buf->top, 1);
                EXPECT_EQ(Picture(), "####...\n####..#\n####...\n") << mode << clockwise;
            }
        }
}

TEST_F(CallbackTest, EmptyCharacterStillDeliversABitmap) {
    // One walk is enough, and the record exists with no rows, so a caller can tell an empty
    // character from a failure, which leaves rq_Buf null.
    EXPECT_EQ(Walk(kOutputBlack, {}, 12), 1);
    ASSERT_NE(RqCallbacks.rq_Buf, nullptr);
    EXPECT_EQ(RqCallbacks.rq_Buf->width, 0);
    EXPECT_EQ(RqCallbacks.rq_Buf->height, 0);
}

TEST_F(CallbackTest, TallGlyphsAreRenderedInBands) {
    // With the usual shift of 8, 1300 pixels would be 332,800 units and overflow 16 bits; with 4
    // they are 20,800.
    SetPixelShift(4);
    const U32 bandRows = kSpBandBytes / 128;  // 1024 pixels wide: 128 bytes a row
    const int walks = Walk(kOutputBlack, {{0, 0, 1024, 1300}}, 1024);
    // One walk for each band, the last of which may be partly filled, hence the rounding up.
    EXPECT_EQ(walks, int((1300 + bandRows - 1) / bandRows));
    ASSERT_NE(RqCallbacks.rq_Buf, nullptr);
    ASSERT_EQ(RqCallbacks.rq_Buf->height, 1300);
    const U8* rows = Rows();
    size_t black = 0;
    // Only fully black bytes count, so a gap or a shifted row where two bands meet lowers the sum
    // below 1300 * 128.
    for (size_t i = 0; i < size_t(1300) * 128; ++i) black += rows[i] == 0xFF;
    EXPECT_EQ(black, size_t(1300) * 128);
}

TEST_F(CallbackTest, ScreenModuleSplitsCurvesItReceives) {
    // A disc of radius 20 as four cubic curves.
    ScalableFrontend.sp_globals.output_mode = kOutputScreen;
    const SpOutputOps& ops = *sp_OutputModule(kOutputScreen);
    // k is the handle length with which a cubic curve follows a quarter circle closely, about
    // 11.05 for a radius of 20.
    const double r = 20, k = 0.5523 * r;
    ASSERT_EQ(ops.begin_char(P(40, 0), P(-r, -r), P(r, r)), 1);
    ops.begin_contour(P(r, 0), 1);
    ops.curve(P(r, k), P(k, r), P(0, r), 5);
    ops.curve(P(-k, r), P(-r, k), P(-r, 0), 5);
    ops.curve(P(-r, -k), P(-k, -r), P(0, -r), 5);
    ops.curve(P(k, -r), P(r, -k), P(r, 0), 5);
    ops.end_contour();
    ASSERT_EQ(ops.end_char(), 1);
    ASSERT_NE(RqCallbacks.rq_Buf, nullptr);
    int black = 0;
    for (int y = 0; y < RqCallbacks.rq_Buf->height; ++y)
        for (int x = 0; x < RqCallbacks.rq_Buf->width; ++x) black += Pixel(x, y);
    // The area is about 1257 pixels. The tolerance is half a pixel along the circumference, about
    // 63, for pixels the edge cuts through.
    EXPECT_NEAR(black, std::numbers::pi * r * r, 2 * std::numbers::pi * r * 0.5);
}

TEST_F(CallbackTest, OutlineModulePassesContoursClampedToTheBox) {
    ScalableFrontend.sp_globals.output_mode = kOutputOutline;
    const SpOutputOps& ops = *sp_OutputModule(kOutputOutline);
    ASSERT_EQ(ops.begin_char(P(10, 0), P(0, 0), P(4, 4)), 1);
    ops.begin_contour(P(0, 0), 1);
    ops.line(P(4, 0));
    ops.line(P(6, 5));  // outside the box: clamped to (4, 4)
    ops.end_contour();
    ASSERT_EQ(ops.end_char(), 1);
    ASSERT_NE(RqCallbacks.rq_Buf, nullptr);
    EXPECT_EQ(Word(54), 1);
    // 58 is the first contour header, and its word at 10 is the offset of the points, counted from
    // byte 54.
    const U32 points = 54 + U32(Word(58 + 10));
    // 4 pixels are 64 units. Three points are stored, the start and one for each line.
    const S16 expected[6] = {0, 0, 64, 0, 64, 64};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Word(points + 2 * U32(i)), expected[i]) << i;
    EXPECT_EQ(Word(28 + 2 * 4), 160);  // the escapement, 16 units a pixel
}

}  // namespace

namespace {

// The label side of glyph requests on a downloaded font whose entry and header live in the
// arena: the box turned back to the label's frame, the label metrics, and the sizing calls.
class LabelGlyphTest : public ::testing::Test {
protected:
    // Entry and 80-byte header lie in one arena block, with the descriptor address pointing just
    // behind the entry. fm_Res starts at 0, so a test that wants a 600-dpi font has to say so.
    void SetUp() override {
        ar_Create(size_t(1) << 20);
        std::memset(&McVar, 0, sizeof McVar);
        entry_ = ar_Ptr<FontTabEntry>(ar_Alloc(sizeof(FontTabEntry) + 80));
        *entry_ = {};
        entry_->descriptor = ar_Addr(entry_) + sizeof(FontTabEntry);
        header_ = ar_Ptr(entry_->descriptor, 80);
        std::memset(header_, 0, 80);
        FmCurrent.fm_Fptr = entry_;
        FmCurrent.fm_Res = 0;
        McVar.activeSlot = kSlotHpglStandard;
    }
    // The font pointer refers to arena memory, so it is cleared before the arena goes, and no
    // later test finds it dangling.
    void TearDown() override {
        FmCurrent.fm_Fptr = nullptr;
        FmCurrent.fm_Type = 0;
        ar_Destroy();
    }
    // The flags are kept in the font entry and in FmCurrent; setting both together stops a test
    // from describing two different fonts.
    void Kind(U16 flags) { entry_->flags = FmCurrent.fm_Type = flags; }
    FontTabEntry* entry_ = nullptr;
    U8* header_ = nullptr;
};

// The box covers columns 1 to 3 and rows 4 down to 0. Turned by 1, left is the lowest row, 0, and
// top is minus the left column, -1; by 2, they are -3 and 0; by 3, -4 and 3. All are then
// multiplied by 16, and the odd turns swap width and height.
TEST_F(LabelGlyphTest, GlyphBoxTurnsBackByOrientationAndDoublesFor300Dpi) {
    struct Case {
        U16 flags, orientation;
        S32 width, height, left, top, deltaX;  // sixteenths
    };
    // A glyph 3 wide and 5 high, left 1 and top 4, escapement 40, rendered in each quarter turn.
    const Case kCases[] = {
        {kFontDownloaded | 0x20, 0, 48, 80, 16, 64, 40},
        {kFontDownloaded | 0x20, 1, 80, 48, 0, -16, 40},
        {kFontDownloaded | 0x20, 2, 48, 80, -48, 0, 40},
        {kFontDownloaded | 0x20, 3, 80, 48, -64, 48, 40},
        {kFontDownloaded, 0, 96, 160, 32, 128, 80},                   // 300 dpi: doubled
        {kFontDownloaded | kFontBitmapRes, 0, 96, 160, 32, 128, 80},  // no 600 in the resolution
    };
    for (const Case& c : kCases) {
        Kind(c.flags);
        transformCharDesc(1, 4, 3, 5, 40, c.orientation);
        EXPECT_EQ(RqCallbacks.cpf_charWidth, c.width) << c.orientation;
        EXPECT_EQ(RqCallbacks.cpf_charHeight, c.height) << c.orientation;
        EXPECT_EQ(RqCallbacks.cpf_leftOffset, c.left) << c.orientation;
        EXPECT_EQ(RqCallbacks.cpf_topOffset, c.top) << c.orientation;
        EXPECT_EQ(RqCallbacks.cpf_deltaX, c.deltaX) << c.orientation;
    }
    // With the flag and a resolution of 600 together the box is no longer doubled: 3 * 16 = 48.
    Kind(kFontDownloaded | kFontBitmapRes);
    FmCurrent.fm_Res = 600;
    transformCharDesc(1, 4, 3, 5, 40, 0);
    EXPECT_EQ(RqCallbacks.cpf_charWidth, 48);
}

TEST_F(LabelGlyphTest, FontInfoOfScalableAndBitmapFonts) {
    LabelFontInfo info{};
    // 12 points, HMI of 10 characters an inch.
    Kind(kFontDownloaded | 0x20);
    // Heights are in quarter points, so 48 is 12 points. Results are in sixteenths of a 600-dpi
    // dot, 9600 an inch: 12/72 inch is 1600 and the HMI of 720/7200 inch is 960. Cap height is 0.7
    // and line spacing 1.2 of the height.
    FmCurrent.fm_Height = 48;
    McVar.hmi = 720;
    FmCurrent.fm_Spacing = 0;
    ASSERT_EQ(rq_GetFontInfo(&info), 1);
    EXPECT_EQ(info.width, 960);
    EXPECT_EQ(info.height, 1600);
    EXPECT_EQ(info.capHeight, 1120);
    EXPECT_EQ(info.lineSpacing, 1920);
    EXPECT_EQ(info.spaceWidth, 960);
    FmCurrent.fm_Spacing = 1;
    ASSERT_EQ(rq_GetFontInfo(&info), 1);
    // With proportional spacing the space no longer follows the HMI: the quotient is 50 dots, 800
    // sixteenths, half the height.
    EXPECT_EQ(info.spaceWidth, (28800 + 288) / 576 * 16);
    // A 300-dpi bitmap font: pitch and height words in quarter dots.
    Kind(kFontDownloaded);
    // 120 quarter dots are 30 dots at 300 dpi, 60 at 600, and so 960 sixteenths; 200 give 1600 in
    // the same way.
    Put_U16(header_ + bitmap_header::kPitch, 120);
    Put_U16(header_ + bitmap_header::kHeight, 200);
    header_[bitmap_header::kSpacing] = 1;
    ASSERT_EQ(rq_GetFontInfo(&info), 1);
    EXPECT_EQ(info.width, 960);
    EXPECT_EQ(info.height, 1600);
    EXPECT_EQ(info.capHeight, 1120);
    EXPECT_EQ(info.spaceWidth, 800);
    EXPECT_EQ(info.lineSpacing, 1920);
    // A font of no known source cannot be measured and leaves the fields.
    Kind(0x20);
    // A marker value: it must survive the failed call.
    info.width = 7;
    EXPECT_EQ(rq_GetFontInfo(&info), -8);
    EXPECT_EQ(info.width, 7);
}

TEST_F(LabelGlyphTest, SizingByHeightAndByPitch) {
    Kind(kFontDownloaded | 0x20);
    // The return value and height100k hold the size in 1/100000 point, fm_Height in quarter
    // points.
    EXPECT_EQ(rq_SetHeight(12.0f), 1200000);
    EXPECT_EQ(FmCurrent.fm_Height, 48);
    EXPECT_EQ(McVar.fontSel[kSlotHpglStandard].height100k, 1200000u);
    rq_SetHeight(5000.0f);
    // The largest size, 999.75 points in quarter points; a larger request is cut to it.
    EXPECT_EQ(FmCurrent.fm_Height, 3999);
    // Design pitch 600 units of an em of 8782: 10 characters an inch is a 105.38-point font.
    Put_U16(header_ + 16, 600);
    Put_U16(header_ + 64, 8782);
    rq_SetWidth(10.0f);
    // In tenths of a quarter point the size is 4215.36; cut to 4215, plus 5 and divided by 10, it
    // gives 422, or 105.5 points.
    EXPECT_EQ(FmCurrent.fm_Height, (S32(8782.0f * 72.0f / 6000.0f * 40.0f) + 5) / 10);
    EXPECT_EQ(McVar.fontSel[kSlotHpglStandard].cpi, 1000000u);
    // The same pitch as in fontSel, kept here with its sign reversed.
    EXPECT_EQ(FmSelect.fm_CpiM[kSlotHpglStandard], -1000000);
    // A header without pitch or em (and a pitch of 0) leaves the size as it was.
    const U16 before = FmCurrent.fm_Height;
    // The design pitch and the requested pitch are both divisors in the size, so a zero in either
    // has to be caught before the division.
    Put_U16(header_ + 16, 0);
    Put_U16(header_ + 64, 0);
    rq_SetWidth(10.0f);
    EXPECT_EQ(FmCurrent.fm_Height, before);
    // The header is made valid again, so that only the requested pitch of 0 can be what leaves the
    // size alone.
    Put_U16(header_ + 16, 600);
    Put_U16(header_ + 64, 8782);
    rq_SetWidth(0.0f);
    EXPECT_EQ(FmCurrent.fm_Height, before);
}

}  // namespace
