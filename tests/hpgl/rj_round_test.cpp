// Round ends: computed discs against the font ROM's, discs past 16384 pixels across, the cache of
// computed discs with the platform's page counts; the chord rules of arcs and wedges; the fitting
// and walking of dash patterns.
#include "hpgl/rj_round.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/arena.hpp"
#include "base/fontrom_layout.hpp"
#include "base/kcall.hpp"
#include "base/types.hpp"
#include "fonts/rq_request.hpp"
#include "hpgl/cpg_arcs.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gx_dash.hpp"
#include "support/font_rom.hpp"
#include "support/kc_double.hpp"

namespace {

U32 Words(int d) { return U32((d + 15) / 16); }

std::vector<U8> RomDisc(int d) {
    const auto& rom = FontRomBytes();
    size_t at = fontrom::kDiscOffset + 4;
    for (int k = 0; k < d; ++k) at += k == 0 ? 2 : size_t(k) * Words(k) * 2;
    const size_t bytes = size_t(d) * Words(d) * 2;
    return {rom.begin() + long(at), rom.begin() + long(at + bytes)};
}

std::vector<U8> Computed(int d) {
    std::vector<U8> bits(size_t(d) * Words(d) * 2, 0);
    rj_ComputeDisc(bits.data(), U16(d));
    return bits;
}

bool Pixel(const std::vector<U8>& bits, int d, int row, int x) {
    return (bits[size_t(row) * Words(d) * 2 + size_t(x) / 8] >> (7 - x % 8)) & 1;
}

TEST(RoundDiscs, ComputedDiscsAreTheRomDiscs) {
    for (int d = 1; d <= 64; ++d) EXPECT_EQ(Computed(d), RomDisc(d)) << "diameter " << d;
}

TEST(RoundDiscs, LargeDiscsAreRoundAndSymmetric) {
    // 65: the first computed one; 16500: past the width where 32-bit products overflowed.
    for (const int d : {65, 16500}) {
        SCOPED_TRACE(d);
        const auto bits = Computed(d);
        const double r = d / 2.0;
        for (int row : {0, d / 8, d / 4, d / 2 - 1, d / 2}) {
            int first = -1, last = -1;
            for (int x = 0; x < d; ++x)
                if (Pixel(bits, d, row, x)) last = x, first = first < 0 ? x : first;
            ASSERT_GE(first, 0) << row;
            EXPECT_EQ(first + last, d - 1) << row;  // centred
            const double y = r - 0.5 - row;
            // Near the top the boundary's chords between half-degree samples run inside the circle.
            if (row > 0) {
                EXPECT_NEAR((last - first + 1) / 2.0, std::sqrt(r * r - y * y), 1.5) << row;
            }
            for (int x = first; x <= last; x += std::max(1, d / 64))
                EXPECT_EQ(Pixel(bits, d, row, x), Pixel(bits, d, d - 1 - row, x)) << row << "," << x;
        }
    }
}

// The cache of computed discs: a disc painted outside the window is still made and stamped.
class DiscCache : public ::testing::Test {
protected:
    void SetUp() override {
        ar_Create();
        kc.Override(KcMiscel::GetCheckInCount, [this](KcArg, KcArg, KcArg, KcArg, KcArg) { return KcArg(checkedIn); })
            .Override(KcMiscel::GetCompleteCount, [this](KcArg, KcArg, KcArg, KcArg, KcArg) { return KcArg(printed); })
            .Install();
        rj_Init();
        HpglDb.db_win_Ixmin = HpglDb.db_win_Iymin = 1000;
        HpglDb.db_win_Ixmax = HpglDb.db_win_Iymax = 2000;
    }
    void Paint(int diameter) {
        HpglDb.db_pen_fixwidth = diameter << 15;
        rj_PutRoundEnd(0, 0);
    }
    KcDouble kc;
    U32 checkedIn = 0, printed = 0;
};

TEST_F(DiscCache, AComputedDiscLivesUntilItsPageIsPrinted) {
    const size_t empty = ar_InUse();
    Paint(100);
    ASSERT_NE(RjRound.rjBufList, 0u);
    const U32 first = RjRound.rjBufList;
    const size_t one = ar_InUse();
    Paint(100);  // reused
    EXPECT_EQ(RjRound.rjBufList, first);
    EXPECT_EQ(ar_InUse(), one);
    Paint(64);  // from the ROM table: nothing computed
    EXPECT_EQ(ar_InUse(), one);

    EXPECT_EQ(rj_FreeBuf(0), 0u);  // its page (1) is not printed yet: it stays
    EXPECT_EQ(RjRound.rjBufList, first);
    checkedIn = printed = 1;
    EXPECT_EQ(rj_FreeBuf(0), 0u);
    EXPECT_EQ(RjRound.rjBufList, 0u);
    EXPECT_EQ(ar_InUse(), empty);

    // The 16-bit stamp past 65535 pages: a disc of a page still pending stays, then goes.
    checkedIn = 70000, printed = 69999;
    Paint(100);
    Paint(120);  // the most recent first; the search moves a found disc to the front
    EXPECT_NE(rj_FreeBuf(100), 0u);
    EXPECT_NE(rj_FreeBuf(120), 0u);
    printed = 70001;
    EXPECT_EQ(rj_FreeBuf(0), 0u);
    EXPECT_EQ(RjRound.rjBufList, 0u);
    EXPECT_EQ(ar_InUse(), empty);
}

// The discs live in glyph memory: once the glyph layer starts again (rq_Init), the list is not
// followed into the memory that start made anew.
TEST_F(DiscCache, AGlyphLayerRestartForgetsTheComputedDiscs) {
    Paint(100);
    ASSERT_NE(RjRound.rjBufList, 0u);
    ++RqRequest.rq_Generation;
    EXPECT_EQ(rj_FreeBuf(100), 0u);
    EXPECT_EQ(RjRound.rjBufList, 0u);
    Paint(100);  // computed anew
    EXPECT_NE(RjRound.rjBufList, 0u);
    EXPECT_EQ(rj_FreeBuf(100), RjRound.rjBufList);
}

// ---- Chords ----

TEST(Chords, AngleRuleAndCounts) {
    struct Angle {
        float in, out;
    };
    for (const Angle a : {Angle{0, 0.5f}, Angle{-10, 10}, Angle{190, 170}, Angle{540, 180}, Angle{0.2f, 0.5f},
                          Angle{725, 5}}) {
        EXPECT_FLOAT_EQ(check_chord(a.in), a.out) << a.in;
    }
    struct Count {
        float sweep, angle;
        S32 chords;
        float chord;
    };
    const Count kCounts[] = {
        {90, 7, 13, 90.0f / 13}, {90, 9, 10, 9}, {3, 5, 1, 3}, {360, 5, 72, 5},
        {32767, 0.5f, 65534, 0.5f},  // a count past 16 bits
    };
    for (const Count& c : kCounts) {
        calc_ChordNum(c.sweep, c.angle, false);
        EXPECT_EQ(CpgArcs.ChordNum, c.chords) << c.sweep << "/" << c.angle;
        EXPECT_FLOAT_EQ(CpgArcs.chord, c.chord) << c.sweep << "/" << c.angle;
    }
    calc_ChordNum(90, 9, true);
    EXPECT_FLOAT_EQ(CpgArcs.chord, -9);
}

// ---- Dash patterns ----

class DashPhase : public ::testing::Test {
protected:
    void SetUp() override {
        HpglDb.db_LT_noType = 0;
        TY_LINE_STATE& l = CpiPens.cpi_Line;
        l.db_LT_type = 2;
        l.db_LT_typeTag = 1;
        l.db_LT_Act_length = 2;
        l.db_LT_length_PF = 100 << 16;
        l.db_LT_FltLen_PF = 100.0f;
        l.db_LT_Act_array[0] = l.db_LT_Act_array[1] = 50 << 16;
        reset_LT_data(l.db_LT_Act_array);
    }
};

TEST_F(DashPhase, WalkingWithoutDrawing) {
    const S32* p = CpiPens.cpi_Line.db_LT_Act_array;
    gx_pseudoDraw(p, 0, 0, 30, 40);  // 50 pixels: the end of the dash
    EXPECT_EQ(GxDash.gx_LT_patResidue, 50 << 16);
    EXPECT_EQ(GxDash.gx_LT_gapPtr, 1);
    EXPECT_EQ(GxDash.db_DashPenType, 0);
    gx_pseudoDraw(p, 0, 0, 0, 275);  // 50 to finish, two repetitions, 25 into the next dash
    EXPECT_EQ(GxDash.gx_LT_gapPtr, 0);
    EXPECT_EQ(GxDash.gx_LT_gapResidue, 25 << 16);
    EXPECT_EQ(GxDash.gx_LT_patResidue, 75 << 16);
    EXPECT_EQ(GxDash.db_DashPenType, 1);
    gx_pseudoDraw(p, 5, 5, 5, 5);  // no distance
    EXPECT_EQ(GxDash.gx_LT_gapResidue, 25 << 16);

    gx_save_LT_residue();
    reset_LT_data(p);
    gx_restore_LT_residue();
    EXPECT_EQ(GxDash.gx_LT_gapResidue, 25 << 16);
    EXPECT_EQ(GxDash.gx_LT_patResidue, 75 << 16);
}

TEST_F(DashPhase, PatternsShorterThanAPixelAreNotWalked) {
    // LT 2 with a length of a few 1/65536 pixel: no walk over elements of no length.
    TY_LINE_STATE& l = CpiPens.cpi_Line;
    l.db_LT_length_PF = 3;
    l.db_LT_Act_array[0] = l.db_LT_Act_array[1] = 0;
    reset_LT_data(l.db_LT_Act_array);
    EXPECT_FALSE(gx_Dashed());
    gx_pseudoDraw(l.db_LT_Act_array, 0, 0, 5000, 0);
    EXPECT_EQ(GxDash.gx_LT_gapPtr, 0);
    l.db_LT_FltLen_PF = 0.0f;
    l.db_LT_typeTag = 0;
    calc_length_Neg(1000.0f);  // nothing to fit: the segment is one repetition
    EXPECT_FLOAT_EQ(l.db_LT_FltLen_PF, 1000.0f);
}

TEST_F(DashPhase, AdaptiveFitting) {
    TY_LINE_STATE& l = CpiPens.cpi_Line;
    l.db_LT_typeTag = 0;
    l.db_LT_Act_length = 3;
    l.db_LT_Act_array2[0] = l.db_LT_Act_array2[2] = 0x4000;
    l.db_LT_Act_array2[1] = 0x8000;
    struct Fit {
        float length, fitted;
    };
    for (const Fit f : {Fit{250, 250.0f / 3}, Fit{300, 100}, Fit{300.5f, 300.5f / 4}, Fit{60, 60}}) {
        l.db_LT_FltLen_PF = 100.0f;
        l.db_LT_length_PF = 100 << 16;
        calc_length_Neg(f.length);
        EXPECT_FLOAT_EQ(l.db_LT_FltLen_PF, f.fitted) << f.length;
        EXPECT_EQ(GxDash.db_LT_NegLen_PF, 100 << 16);
        EXPECT_NEAR(l.db_LT_Act_array[1], l.db_LT_length_PF / 2, 1) << f.length;
    }
}

}  // namespace
