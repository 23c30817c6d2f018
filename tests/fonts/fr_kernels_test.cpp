// The quarter-turn kernels against a plain per-pixel turn, over random glyphs of every small
// size and both row paddings; the turned boxes; the landscape line-printer glyph.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/fr_kernels.hpp"
#include "support/kc_double.hpp"

namespace {

struct Image {
    int w, h, stride;
    std::vector<U8> bits;
    bool At(int x, int y) const { return bits[size_t(y * stride + x / 8)] & (0x80 >> (x % 8)); }
};

Image Random(std::mt19937& rng, int w, int h, int stride) {
    Image g{w, h, stride, std::vector<U8>(size_t(stride * h), 0)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rng() & 1) g.bits[size_t(y * stride + x / 8)] |= U8(0x80 >> (x % 8));
    return g;
}

// The source pixel that a turn brings to destination column c, row r.
bool Expected(const Image& s, int turn, int c, int r) {
    switch (turn) {
        case 1: return s.At(s.w - 1 - r, c);
        case 2: return s.At(s.w - 1 - c, s.h - 1 - r);
        default: return s.At(r, s.h - 1 - c);
    }
}

int Bytes(int pixels) { return (pixels + 7) / 8; }
int Words(int pixels) { return (pixels + 15) / 16 * 2; }

// Turns `s` with the kernel the rules pick for its row layout; `destWords`: 16-bit destination rows.
Image Turn(const Image& s, int turn, bool sourceWords, bool destWords) {
    const int dw = turn == 2 ? s.w : s.h, dh = turn == 2 ? s.h : s.w;
    // fr180 keeps the source's rows: 16-bit rows of an even byte count are byte rows.
    Image d{dw, dh, destWords ? Words(dw) : Bytes(dw), {}};
    d.bits.assign(size_t(d.stride * dh) + 1, 0);
    fr_SetSource(s.bits.data(), U16(s.w), U16(s.h));
    FrKernels.fr_DestImage = d.bits.data();
    FrKernels.fr_DestScanAddrAdd = U16(d.stride);
    const bool oddBytes = Bytes(s.w) % 2 == 1;
    const U8 odd = sourceWords && oddBytes ? 1 : 0;
    if (turn == 1) fr90_8(odd);
    if (turn == 3) fr270_8(odd);
    if (turn == 2) {
        if (s.w % 8 == 0) {
            if (!sourceWords || !oddBytes) fr180();
            else if (destWords) fr180_SkipScalable();
            else fr180_Skip1();
        } else if (!sourceWords) {
            fr180_ShiftByte();
        } else if (destWords) {
            fr180_ShiftSkipScalable();
        } else {
            fr180_ShiftSkip1();
        }
    }
    return d;
}

TEST(GlyphTurn, KernelsMatchThePlainTurnAtEverySmallSize) {
    std::mt19937 rng(13);
    for (int w = 1; w <= 40; ++w)
        for (int h = 1; h <= 40; ++h)
            for (bool words : {false, true})
                for (int turn = 1; turn <= 3; ++turn) {
                    const Image s = Random(rng, w, h, words ? Words(w) : Bytes(w));
                    for (bool destWords : {false, true}) {
                        if (!words && destWords && turn == 2) continue;  // byte rows stay byte rows
                        const Image d = Turn(s, turn, words, destWords);
                        const std::string where = std::to_string(w) + "x" + std::to_string(h) + " turn " +
                                                  std::to_string(turn) + (words ? " words" : " bytes");
                        int wrong = 0, padInk = 0;
                        for (int r = 0; r < d.h; ++r)
                            for (int c = 0; c < d.stride * 8; ++c) {
                                if (c < d.w)
                                    wrong += d.At(c, r) != Expected(s, turn, c, r);
                                else
                                    padInk += d.At(c, r);
                            }
                        ASSERT_EQ(wrong, 0) << where;
                        ASSERT_EQ(padInk, 0) << where;  // pad bits stay at the right, clear
                    }
                }
}

TEST(GlyphTurn, BoxesTurnAboutTheReferencePoint) {
    struct Case {
        U8 turn;
        FrBox in, out;
    };
    const Case cases[] = {
        {1, {1, 8, 5, 9}, {-8, 5, 9, 5}},
        {2, {1, 8, 5, 9}, {-5, 0, 5, 9}},
        {3, {1, 8, 5, 9}, {0, -1, 9, 5}},
        {0, {-2, 3, 4, 4}, {-2, 3, 4, 4}},
    };
    for (const Case& c : cases) {
        const FrBox b = fr_TurnBox(c.turn, c.in);
        EXPECT_EQ(b.left, c.out.left) << int(c.turn);
        EXPECT_EQ(b.top, c.out.top) << int(c.turn);
        EXPECT_EQ(b.width, c.out.width) << int(c.turn);
        EXPECT_EQ(b.height, c.out.height) << int(c.turn);
        // Four turns of a quarter come back to the start.
        FrBox r = c.in;
        for (int k = 0; k < 4; ++k) r = fr_TurnBox(1, r);
        EXPECT_EQ(r.left, c.in.left);
        EXPECT_EQ(r.top, c.in.top);
    }
}

TEST(GlyphTurn, LinePrinterGlyphTurnsClockwiseForLandscapeText) {
    ar_Create(size_t(16) << 20);
    KcDouble kc;
    kc.Install();
    // An L: 3 wide, 4 high, left 1, top 3.
    U8 glyph[8 + 4] = {};
    Put_U16(glyph, 1);
    Put_U16(glyph + 2, 3);
    Put_U16(glyph + 4, 3);
    Put_U16(glyph + 6, 4);
    glyph[8] = 0x80, glyph[9] = 0x80, glyph[10] = 0x80, glyph[11] = 0xE0;
    U8* turned = LinePrinter_rotate270(glyph);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(S16(Get_U16(turned)), 0);      // top + 1 - height
    EXPECT_EQ(S16(Get_U16(turned + 2)), -1); // -left
    EXPECT_EQ(Get_U16(turned + 4), 4);
    EXPECT_EQ(Get_U16(turned + 6), 3);
    // Turned clockwise, the L's stem is the top row and its foot the left column.
    EXPECT_EQ(turned[8], 0xF0);
    EXPECT_EQ(turned[9], 0x80);
    EXPECT_EQ(turned[10], 0x80);
    rq_MFree(turned);
    Kcall.pfaOsCall = nullptr;
    ar_Destroy();
}

}  // namespace
