#include "host/band_painter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <ios>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "band/dl_orders.hpp"
#include "base/arena.hpp"
#include "support/band_fixture.hpp"

namespace {

using namespace bandtest;

class RenderTest : public BandTest {
protected:
    // Runs orders (after a prologue that sets the image) on img with the fast executor and
    // checks that the reference executor gives the same bytes.
    // Returns whether the orders changed the image.
    bool Run(const TestImage& img, const Orders& body) {
        Orders list;
        list.Dbmap(img.pitch, img.start, img.End());
        list.b.insert(list.b.end(), body.b.begin(), body.b.end());
        const U32 address = list.Commit();
        const std::vector<U8> before = img.Copy();
        IRSWGEU_RenderReference(address);
        const std::vector<U8> reference = img.Copy();
        img.Load(before);
        IRSWGEU_Render(address);
        EXPECT_EQ(img.Copy(), reference);
        EXPECT_TRUE(img.GuardsIntact());
        return reference != before;
    }
};

TEST_F(RenderTest, StopAndOpcodesWithoutAnOrderEndTheList) {
    struct Case {
        U8 first;
        bool drawn;
    };
    for (const Case c :
         {Case{kDlNop, true}, Case{kDlStop, false}, Case{57, false}, Case{81, false}, Case{3, false}}) {
        TestImage img(64, 4);
        Orders o;
        o.Op(c.first).Rop(kDlBoolD, 0xFF).B56(0, 8, 1);
        Run(img, o);
        EXPECT_EQ(img.Pixel(0, 0), c.drawn ? 1u : 0u) << int(c.first);
    }
    IRSWGEU_Render(0);  // nothing for a null list
}

TEST_F(RenderTest, RectangleByDestinationRop) {
    struct Case {
        U8 rop;
        const char* row;
    };
    // The image row starts as 00001111; the rectangle covers pixels 2 to 5.
    for (const Case c : {Case{0xFF, "00111111"}, Case{0x00, "00000011"}, Case{0x55, "00110011"},
                         Case{0xAA, "00001111"}, Case{0xCC, "00001111"}}) {
        TestImage img(64, 2);
        img.Data()[8] = 0x0F;
        Orders o;
        o.Rop(kDlBoolD, c.rop).B56(64 + 2, 4, 1);
        Run(img, o);
        EXPECT_EQ(img.Row(1, 0, 8), c.row) << std::hex << int(c.rop);
    }
}

TEST_F(RenderTest, PatternBlitTakesTheTileWithItsPhase) {
    std::mt19937 rng(1);
    std::vector<U8> tile(128);
    for (U8& b : tile) b = U8(rng());
    const U32 tileAt = Place(tile);
    auto tileBit = [&](U32 col, U32 row) { return (tile[(row * 32 + col) / 8] >> (7 - (col % 8))) & 1u; };
    struct Case {
        U32 px, py, col, row;
    };
    for (const Case c : {Case{32, 32, 0, 0}, Case{5, 1, 27, 31}, Case{1, 32, 31, 0}}) {
        TestImage img(128, 40);
        Orders o;
        o.Pbmap(32, 32, tileAt).Rop(kDlBoolSPD, 0xF0).B75(3 * 128 + 9, 40, 33, 0, 0, c.px, c.py);
        Run(img, o);
        for (U32 r = 0; r < 33; ++r)
            for (U32 i = 0; i < 40; ++i)
                ASSERT_EQ(img.Pixel(9 + i, 3 + r), tileBit((c.col + i) % 32, (c.row + r) % 32));
    }
}

TEST_F(RenderTest, ScaledSourceRepeatsPixelsAndRows) {
    // Source rows 1011 and 0110, 16 bits apart; x code 1, y repeat 1 (descriptor 0x1010).
    const U32 src =
        Place(BitsToBytes("1011000000000000"
                          "0110000000000000"));
    TestImage img(64, 4);
    Orders o;
    o.Rop(kDlBoolSD, 0xCC).B77(0, 8, 4, 0, src, 16, 0x1010);
    Run(img, o);
    EXPECT_EQ(img.Row(0, 0, 8), "11001111");
    EXPECT_EQ(img.Row(1, 0, 8), "11001111");
    EXPECT_EQ(img.Row(2, 0, 8), "00111100");
    EXPECT_EQ(img.Row(3, 0, 8), "00111100");

    // A first bit of 3 starts at the fourth source pixel; x phase 1 skips one repeated pixel.
    const U32 src2 =
        Place(BitsToBytes("1011011000000000"
                          "0110101000000000"));
    TestImage img2(64, 4);
    Orders o2;
    o2.Rop(kDlBoolSD, 0xCC).B77(0, 8, 2, 3, src2, 16, 0x1010).B77(128, 7, 2, 0, src2, 16, 0x1110);
    Run(img2, o2);
    EXPECT_EQ(img2.Row(0, 0, 8), "11001111");  // pixels 1011 of "1011011" from bit 3
    EXPECT_EQ(img2.Row(2, 0, 7), "1001111");   // 1011 doubled, the first copy skipped
}

TEST_F(RenderTest, ScaledBlitWithPatternStepsTileRowsPerDestinationRow) {
    std::vector<U8> tile(8);
    for (U32 t = 0; t < 8; ++t) tile[t] = U8(0x80 >> t | 1);
    const U32 tileAt = Place(tile);
    const U32 src = Place(std::vector<U8>(16, 0x00));  // a white source
    for (U8 rop : {0xF0, 0x5A, 0xFC, 0xF8}) {
        TestImage img(32, 16);
        Orders o;
        o.Pbmap(8, 8, tileAt).Rop(kDlBoolSPD, rop).B79(0, 8, 8, 0, src, 8, 0x1010, 8, 8);
        Run(img, o);
        for (U32 r = 0; r < 8; ++r)
            EXPECT_EQ(img.Data()[r * 4], tile[r]) << std::hex << int(rop) << " row " << r;
    }
}

TEST_F(RenderTest, ScanlineRunsFollowTheirSteps) {
    struct Case {
        std::vector<U16> words;
        std::vector<std::pair<U32, U32>> painted;
    };  // (x, y) spans of one
    const Case cases[] = {
        // run 5, no step; then dy 1, dx 0, run 3 (starts where the first run ended).
        {{5, (1 << 14) | 3, 0}, {{10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 1}, {16, 1}, {17, 1}}},
        // dx = -1 before a run of 2; then the two-word form: dx -3, dy 2, run 1.
        {{(0xFF << 6) | 2, 0x8000 | (0x3FFF & U16(-3)), (2 << 13) | 1, 0}, {{9, 0}, {10, 0}, {8, 2}}},
        // three words: a displacement of one row and one pixel, run 2.
        {{0xC000, 129, 2, 0}, {{11, 1}, {12, 1}}},
        // a line entry from (0, 0) to (5, 2): rows 0..2 run 0..2, 2..4, 4..5.
        {{0xC000, 0, 0x8000, 0, 0, 5, 2, 0, 2, 0},
         {{10, 0}, {11, 0}, {12, 0}, {12, 1}, {13, 1}, {14, 1}, {14, 2}, {15, 2}}},
        // its row 1 alone, then a run of 2 from where the runs stood before it.
        {{0xC000, 0, 0x8000, 0, 0, 5, 2, 1, 1, 2, 0}, {{12, 1}, {13, 1}, {14, 1}, {10, 0}, {11, 0}}},
        // from (3, -1) to (-2, 2), rows 1 to 9: rows past the line's end are left out.
        {{0xC000, 0, 0x8000, 3, U16(-1), U16(-2), 2, 1, 9, 0}, {{8, 1}, {9, 1}, {10, 1}, {8, 2}}},
    };
    for (const Case& c : cases) {
        std::vector<U8> bytes;
        for (U16 w : c.words) bytes.push_back(U8(w)), bytes.push_back(U8(w >> 8));
        const U32 table = Place(bytes);
        TestImage img(128, 4);
        Orders o;
        o.S20(10, table);
        Run(img, o);
        U32 ones = 0;
        for (U32 y = 0; y < 4; ++y)
            for (U32 x = 0; x < 128; ++x) ones += img.Pixel(x, y);
        EXPECT_EQ(ones, c.painted.size());
        for (auto [x, y] : c.painted) EXPECT_EQ(img.Pixel(x, y), 1u) << x << "," << y;
    }
}

// A ROP that ignores the source reads none of it: rectangles pass a small tile as their source,
// far smaller than the rectangle, or no valid address at all.
TEST_F(RenderTest, SourceIsNotReadWhenTheRopIgnoresIt) {
    const U32 smallTile = ar_Alloc(128);  // a 128-byte source under a 200 x 100 mark
    std::memset(At(smallTile, 128), 0xFF, 128);
    const U32 tile = Place(std::vector<U8>(128, 0xFF));
    for (U32 source : {smallTile, 0xFFFFFFF0u, 0u}) {
        TestImage img(256, 110);
        Orders o;
        o.Sbmap(1).Pbmap(32, 32, tile).Rop(kDlBoolSPD, 0xF0).B75(256 * 5, 200, 100, 0, source, 32, 32);
        o.Rop(kDlBoolSD, 0xFF).B73(256 * 106, 200, 2, 0, source);
        o.Rop(kDlBoolSD, 0x00).B77(256 * 108, 200, 2, 0, source, 200, 0x0000);
        Run(img, o);
        EXPECT_EQ(img.Pixel(0, 5), 1u);
        EXPECT_EQ(img.Pixel(199, 104), 1u);
        EXPECT_EQ(img.Pixel(199, 107), 1u);
    }
    // A ROP that needs the source and has none draws nothing.
    TestImage img(256, 4);
    Orders o;
    o.Rop(kDlBoolSD, 0xCC).B73(0, 16, 2, 0, 0xFFFFFFF0u).Rop(kDlBoolD, 0xFF).B56(256 * 3, 1, 1);
    Run(img, o);
    EXPECT_EQ(img.Pixel(0, 0), 0u);
    EXPECT_EQ(img.Pixel(0, 3), 1u);  // and the list goes on
}

// Scanline runs are bound to the band: a step back from position 0 or a run past the end
// paints only the pixels inside.
TEST_F(RenderTest, ScanlineRunsNeverLeaveTheBand) {
    struct Case {
        U32 dest;
        std::vector<U16> words;
        U32 inside;
    };
    const Case cases[] = {
        {0, {(0xFF << 6) | 5, 0}, 4},                               // dx -1 at position 0: 4 of 5 pixels
        {0, {0x8000 | (0x3FFF & U16(-100)), 200, 0}, 100},          // 100 pixels before the band start
        {64 * 4 - 3, {10, 0}, 3},                                   // the last 3 pixels of the band
        {64 * 3, {(3 << 13) | 0, 0x8000, (3 << 13) | 8191, 0}, 0},  // rows below the band
        {0, {0xE000, 0, 5, 0}, 0},                                  // a step of -2^29 bits
        {0, {0xDFFF, 0xFFFF, 7, 0}, 0},                             // a step of 2^29 - 1 bits
    };
    for (const Case& c : cases) {
        std::vector<U8> bytes;
        for (U16 w : c.words) bytes.push_back(U8(w)), bytes.push_back(U8(w >> 8));
        const U32 table = Place(bytes);
        const U32 tile = Place(std::vector<U8>(8, 0xFF));
        for (U8 op : {kDlSl2bD, kDlSl2bPD}) {
            TestImage img(64, 4);
            Orders o;
            o.Rop(kDlBoolD, 0xFF).Rop(kDlBoolPD, 0xF0).Pbmap(8, 8, tile);
            if (op == kDlSl2bD)
                o.S20(c.dest, table);
            else
                o.S22(c.dest, 3, 5, table);
            Run(img, o);
            U32 ones = 0;
            for (U32 i = 0; i < img.bytes; ++i) ones += __builtin_popcount(img.Data()[i]);
            EXPECT_EQ(ones, c.inside);
        }
    }
}

// The destination registers bound every write, whatever the orders say.
TEST_F(RenderTest, WritesStayInsideTheDestination) {
    const U32 src = Place(std::vector<U8>(4096, 0xFF));
    const U32 tile = Place(std::vector<U8>(512, 0xFF));
    TestImage img(100, 10);  // 1000 bits, 128 bytes with padding
    Orders o;
    o.Rop(kDlBoolD, 0xFF)
        .Rop(kDlBoolSD, 0xFF)
        .Rop(kDlBoolPD, 0xFF)
        .Rop(kDlBoolSPD, 0x5A)
        .Sbmap(0)
        .Pbmap(64, 64, tile);
    o.B56(950, 100, 60).B56(0xFFFFFF00u, 100, 3).B58(990, 99, 99, 1, 1).B73(995, 100, 9, 5, src);
    o.B75(900, 90, 50, 7, src, 1, 2)
        .B77(999, 100, 9, 0, src, 64, 0x3030)
        .B79(980, 100, 40, 1, src, 64, 0x1101, 0, 0);
    Run(img, o);
    EXPECT_EQ(img.Pixel(99, 9), 1u);
    // An image register that is not arena memory, or empty, draws nothing.
    Orders bad;
    bad.Dbmap(64, 0xFFFFFF00u, 0xFFFFFFFCu)
        .Rop(kDlBoolD, 0xFF)
        .B56(0, 8, 1)
        .Dbmap(64, img.End(), img.start)
        .B56(0, 8, 1);
    IRSWGEU_Render(bad.Commit());
    EXPECT_TRUE(img.GuardsIntact());
}

TEST_F(RenderTest, AListThatLoopsEnds) {
    const U32 self = ar_Alloc(64);
    Orders o;
    o.Op(kDlJump).P32(self);
    std::memcpy(At(self, 5), o.b.data(), 5);
    IRSWGEU_Render(self);  // returns
    Orders away;
    away.Op(kDlJump).P32(0xFFFFFFF0u);
    IRSWGEU_Render(away.Commit());
    SUCCEED();
}

// The word-wise executor against the reference: random lists of every order, all 256 ROP3
// codes in every ROP register, random alignments, phases, scales, widths, pitches and tiles.
// A trapezoid entry is counted from the image's first pixel: the same words draw the same pixels
// from orders at any destination, on the rows of the image they name and none above the
// trapezoid's top. Rows 0 to 3 are named; the top is row 1 and the right edge moves a pixel a row.
TEST_F(RenderTest, TrapezoidEntriesAreCountedFromTheImageNotTheOrder) {
    const DlTrap t = DlTrap::From(2 << 16, 2 << 16, 5 << 16, 9 << 16, 4 << 16, 1, 0, 0, 63);
    U16 w[kDlTrapEntryWords];
    DlPutTrapEntry(w, t, 0, 3);
    std::vector<U8> words;
    for (U16 v : w) words.push_back(U8(v)), words.push_back(U8(v >> 8));
    words.insert(words.end(), {0, 0});
    const U32 table = Place(words);
    for (const U32 d : {0u, 64u + 7u, 3 * 64u + 40u}) {
        TestImage img(64, 6);
        Orders o;
        o.Rop(kDlBoolD, 0xFF).S20(d, table);
        Run(img, o);
        const char* const kRows[] = {"000000000000", "001111000000", "001111100000",
                                     "001111110000", "000000000000"};
        for (U32 row = 0; row < std::size(kRows); ++row)
            EXPECT_EQ(img.Row(row, 0, 12), kRows[row]) << "destination " << d << " row " << row;
    }
}

// Trapezoid entries drawn by a destination-only code have their rows written in place, apart
// from the plain runs the reference takes: hatch lines (edges that move alike, one stepper for
// both) and trapezoids whose edges part or cross, steep, shallow and flat, running right and
// left, at fractional positions, cut by their columns, with runs inside one word, across two and
// longer than a word, and rows that end at the image's last bytes or past them, by set, clear and
// invert, on pitches that are and are not whole words.
TEST_F(RenderTest, TrapezoidRowsWrittenInPlaceAgreeWithTheReference) {
    struct Case {
        double xa1, xa2, xb1, xb2, height;  // pixels
        U16 colMin, colMax;
    };
    const Case kCases[] = {
        {10, 231.7, 14.6, 236.3, 127.4, 0, 4000},     // a 30-degree hatch line
        {300.2, 78.5, 304.8, 83.1, 127.4, 0, 4000},    // the same running left
        {40.5, 43.5, 41.5, 44.5, 120, 0, 4000},        // steep
        {5, 2005, 7.25, 2007.25, 9.5, 0, 4000},        // shallow: rows far apart along the row
        {20, 25, 150, 157.75, 31, 0, 4000},            // wide runs, across and beyond a word
        {60, 10, 62, 140, 30, 0, 4000},                // edges parting, the left one running left
        {10, 90, 80, 20, 40, 0, 4000},                 // edges crossing: rows left empty
        {30.49, 30.49, 95.51, 95.51, 0, 0, 4000},      // flat: every row the same run
        {0, 200, 6, 206, 64, 45, 70},                  // cut by the columns
        {20, 200, 26, 206, 64, 10, 70},                // inside the columns at the top, not below
        {150, 0, 156, 6, 64, 40, 200},                 // the same running left
        {50, 120, 45, 115, 70, 0, 4000},               // alike, the right edge left of the left one
        {250, 420, 256.5, 426.5, 50, 0, 4000},         // runs to the row's end and past it
        {0x7FFF / 65536.0, 33 + 0x8000 / 65536.0, 3.5, 36.5, 77.25, 2, 4000},  // rounding at half a pixel
        {10.5, 200.5, 14.5, 204.5, 100, 0, 4000},      // moving alike, at half a pixel
        {3.25, 40.75, 58.2, 95.7, 90, 0, 4000},        // alike, just under a word apart
        {3.25, 40.75, 58.3, 95.8, 90, 0, 4000},        // alike, just over
        {3.25, 40.75, 61.15, 98.65, 90, 0, 4000},      // alike, runs of 58 and 59 pixels
        {300, 340, 305, 345, 60, 0, 330},              // cut at a column past the row's end
    };
    auto fixed = [](double v) { return S32(std::lround(v * 65536)); };
    std::mt19937 rng(7);
    for (const U32 pitch : {320u, 333u, 64u}) {
        for (const U8 rop : {0xFF, 0x00, 0x55}) {
            for (const Case& c : kCases) {
                for (const S32 top : {-3, 4}) {
                    TestImage img(pitch, 40);
                    for (U32 i = 0; i < img.bytes; ++i) img.Data()[i] = U8(rng());
                    const DlTrap t = DlTrap::From(fixed(c.xa1), fixed(c.xa2), fixed(c.xb1), fixed(c.xb2),
                                                  fixed(c.height), top, 0, c.colMin, c.colMax);
                    U16 w[kDlTrapEntryWords];
                    DlPutTrapEntry(w, t, 1, kDlTrapEntryRows - 1);
                    std::vector<U8> words;
                    for (U16 v : w) words.push_back(U8(v)), words.push_back(U8(v >> 8));
                    words.insert(words.end(), {0, 0});
                    Orders o;
                    o.Rop(kDlBoolD, rop).S20(0, Place(words));
                    Run(img, o);
                    if (HasFailure()) {
                        ADD_FAILURE() << "pitch " << pitch << " rop " << int(rop) << " trapezoid from " << c.xa1
                                      << " top " << top;
                        return;
                    }
                }
            }
        }
    }
}

TEST_F(RenderTest, FastExecutorAgreesWithTheReference) {
    std::mt19937 rng(20240611);
    auto rnd = [&](U32 n) { return U32(rng() % n); };
    // Noise, and every other 512 bytes long runs of clear and set pixels (across whole words, and
    // ending inside a byte), which scaled sources expand a run at a time.
    std::vector<U8> noise(1 << 16);
    for (U8& b : noise) b = U8(rng());
    for (size_t at = 512; at < noise.size(); at += 1024) {
        for (size_t i = at, end = at + 512; i < end;) {
            const U8 fill = rng() % 2 ? 0xFF : 0x00;
            for (size_t n = 1 + rng() % 40; n > 0 && i < end; --n) noise[i++] = fill;
            if (i < end) noise[i++] = U8(fill ^ (0xFF >> (rng() % 8)));
        }
    }
    const U32 source = Place(noise);
    const U32 sourceBytes = U32(noise.size());

    // Each list draws with one kind of order, so that every kind is seen to draw.
    static const U8 kKinds[] = {kDlBlt2bD,  kDlBlt2bPD,  kDlBlt2bSD, kDlBlt2bSPD,
                                kDlBlt2bXD, kDlBlt2bXPD, kDlSl2bD,   kDlSl2bPD};
    std::map<U8, int> lists, changed;
    for (int iteration = 0; iteration < 4096; ++iteration) {
        const U8 kind = kKinds[iteration % 8];
        U8 rop = U8(iteration / 8 % 256);
        // Rectangles draw only with destination codes, source blits only with source codes,
        // pattern rectangles only with pattern codes: half of their lists use such a code.
        if (iteration / 8 % 2) {
            if (kind == kDlBlt2bD) rop = U8((rop & 1 ? 0x55 : 0) | (rop & 2 ? 0xAA : 0));
            if (kind == kDlBlt2bSD) rop = U8((rop & 0x0F) * 0x11);
            if (kind == kDlBlt2bPD) rop = U8((rop & 0x33) | ((rop & 0x33) << 2));
        }
        const U32 pitch = rnd(4) == 0 ? 32 * (1 + rnd(12)) : 1 + rnd(400);
        const U32 rows = 1 + rnd(48);
        TestImage img(pitch, rows);
        for (U32 i = 0; i < img.bytes; ++i) img.Data()[i] = U8(rng());
        static const U32 kTileWidths[] = {1,  2,  3,  4,  5,  7,  8,  12,  16, 24,
                                          31, 32, 33, 48, 63, 64, 65, 100, 130};
        const U32 tw = kTileWidths[rnd(std::size(kTileWidths))], th = 1 + rnd(40);
        const U32 tile = source + 4 * rnd(1000);

        Orders o;
        o.Pbmap(tw, th, tile).Sbmap(rnd(4) ? 1 + rnd(300) : 0);
        for (int n = 0; n < 6; ++n) {
            const U8 r = rnd(5) ? rop : U8(rng());
            switch (rnd(6)) {
                case 0: o.Sbmap(rnd(4) ? 1 + rnd(300) : 0); break;
                case 1: o.Pbmap(tw, th, tile + 4 * rnd(8)); break;
                default: break;
            }
            o.Rop(kDlBoolD, r).Rop(kDlBoolSD, r).Rop(kDlBoolPD, r).Rop(kDlBoolSPD, r);
            const U32 area = pitch * rows;
            const U32 d = rnd(8) ? rnd(area) : rnd(area + 500);
            const U32 w = rnd(10) ? 1 + rnd(pitch) : 1 + rnd(pitch + 20);
            const U32 h = rnd(16) ? 1 + rnd(rows + 4) : 0;
            const U8 fb = U8(rnd(8));
            const U32 px = rnd(2 * tw + 2), py = rnd(2 * th + 2);
            const U32 srcPitch = w + rnd(64);
            // Stored scale descriptor: x code, x phase, y repeat, y phase; now and then a phase
            // above its repeat count, which draws nothing.
            const U32 xc = rnd(16), yr = rnd(6);
            const U32 xp = rnd(8) ? rnd(xc + 1) : rnd(16), yp = rnd(8) ? rnd(yr + 1) : rnd(16);
            const U32 desc = (xc << 12) | (xp << 8) | (yr << 4) | yp;
            // Sources lie inside the noise block for most orders; some run past its end.
            const U32 srcAt = source + rnd(rnd(6) ? sourceBytes / 2 : sourceBytes);
            switch (kind) {
                case kDlBlt2bD: o.B56(d, w, h); break;
                case kDlBlt2bPD: o.B58(d, w, h, px, py); break;
                case kDlBlt2bSD: o.B73(d, w, h, fb, srcAt); break;
                case kDlBlt2bSPD: o.B75(d, w, h, fb, srcAt, px, py); break;
                case kDlBlt2bXD: o.B77(d, w, h, fb, srcAt, srcPitch, desc); break;
                case kDlBlt2bXPD: o.B79(d, w, h, fb, srcAt, srcPitch, desc, px, py); break;
                default: {
                    std::vector<U8> words;
                    auto put = [&](U32 v) { words.push_back(U8(v)), words.push_back(U8(v >> 8)); };
                    for (U32 e = 0, count = 1 + rnd(12); e < count; ++e) {
                        switch (rnd(6)) {
                            case 0:
                            case 1: put((rnd(2) << 14) | (rnd(256) << 6) | rnd(64)); break;
                            case 2:
                                put(0x8000 | rnd(0x4000)), put((rnd(4) << 13) | rnd(rnd(4) ? 300 : 8192));
                                break;
                            case 3:  // a line entry, its rows partly off the line and the image
                                for (U16 w : kDlLineEntry) put(w);
                                for (int k = 0; k < 6; ++k)
                                    put(U16(S16(k % 2 ? S32(rnd(rows + 8)) - 4 : S32(rnd(pitch + 40)) - 20)));
                                break;
                            case 4: {  // a trapezoid entry, its edges and rows partly off the image and
                                       // above its top; half of them with edges that move alike
                                const S32 a1 = S32(rnd(pitch + 40) << 16) - (20 << 16) + S32(rnd(1 << 16)),
                                          b1 = a1 + S32(rnd(pitch << 16));
                                const S32 height = rnd(4) ? S32(rnd(rows + 4) << 16) + S32(rnd(1 << 16)) : 0;
                                const S32 a2 = a1 + S32(rnd(80 << 16)) - (40 << 16);
                                const S32 b2 = rnd(2) ? b1 + (a2 - a1) : b1 + S32(rnd(80 << 16)) - (40 << 16);
                                const DlTrap t = DlTrap::From(a1, a2, b1, b2, height,
                                                              S32(rnd(rows + 8)) - 4, 0, U16(rnd(20)),
                                                              U16(rnd(pitch + 20)));
                                U16 w[kDlTrapEntryWords];
                                DlPutTrapEntry(w, t, rnd(std::min<U32>(rows + 3, kDlTrapEntryRows)),
                                               rnd(std::min<U32>(rows + 6, kDlTrapEntryRows)));
                                for (U16 v : w) put(v);
                                break;
                            }
                            default: {
                                const U32 v = U32(S32(rnd(4 * pitch)) - S32(2 * pitch)) & 0x3FFFFFFF;
                                put(0xC000 | (v >> 16)), put(v & 0xFFFF), put(rnd(400));
                            }
                        }
                    }
                    put(0);
                    const U32 table = Place(words);
                    if (kind == kDlSl2bD)
                        o.S20(d, table);
                    else
                        o.S22(d, px, py, table);
                }
            }
        }
        ++lists[kind];
        if (Run(img, o)) ++changed[kind];
        if (HasFailure()) {
            ADD_FAILURE() << "iteration " << iteration << " opcode " << int(kind) << " rop " << int(rop);
            return;
        }
    }
    for (U8 kind : kKinds)
        EXPECT_GT(changed[kind] * 3, lists[kind]) << "opcode " << int(kind) << " rarely draws";
}

TEST(BigToLittleTest, ReversesBytes) { EXPECT_EQ(BigToLittle(0x11223344u), 0x44332211u); }

}  // namespace
