// HP-GL/2 span output: spans become scanline orders whose run tables hold the short and long
// words the executor reads; orders break where the rules say; the packer merges neighbours.
#include "hpgl/sl_output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "band/dl_orders.hpp"
#include "base/arena.hpp"
#include "base/mcvar.hpp"
#include "hpgl/db_state.hpp"
#include "support/band_fixture.hpp"
#include "support/entry_job.hpp"

namespace {

using bandtest::At;

struct Span {
    S16 x1, x2, y;
};

// A trapezoid's corners as the scan converter takes them (16.16), and the trapezoids both its rows
// and the trapezoid entries' rows are checked on.
struct Trap {
    S32 xa1, y1, xa2, y2, xb1, xb2;
};
constexpr Trap kTraps[] = {
        {10 << 16, 5 << 16, 40 << 16, 45 << 16, 60 << 16, 61 << 16},      // shallow and steep
        {300 << 16, 7 << 16, 100 << 16, 20 << 16, 310 << 16, 900 << 16},  // wide, both ways
        {0x123456, 0x2ABCD, 0x654321, 0x1F0000, 0x700000, 0x3F1234},      // fractions everywhere
        {50 << 16, 100 << 16, 50 << 16, 103 << 16, 70 << 16, 70 << 16},   // vertical, few rows
        {0x500000, 0x10000, 0x500001, 0x2E0000, 0x510000, 0x50FFFF},      // almost vertical
        {20 << 16, 40 << 16, 90 << 16, 10 << 16, 120 << 16, 95 << 16},    // given bottom up
};

// The spans the scan converter draws for `t`.
std::vector<Span> ConverterSpans(const Trap& t) {
    static std::vector<Span> got;
    got.clear();
    SlOutput.stStrokePacker.span = [](S16 x1, S16 x2, S16 y) { got.push_back({x1, x2, y}); };
    sort_TrapPCLUser(t.xa1, t.y1, t.xa2, t.y2, t.xb1, t.xb2);
    SlOutput.stStrokePacker.span = draw_scanline_to;
    return got;
}

// `t` with its corners in the order the converter puts them: left before right, top before bottom.
Trap Ordered(Trap t) {
    if (t.xa1 > t.xb1) std::swap(t.xa1, t.xb1);
    if (t.xa2 > t.xb2) std::swap(t.xa2, t.xb2);
    if (t.y1 > t.y2) std::swap(t.y1, t.y2), std::swap(t.xa1, t.xa2), std::swap(t.xb1, t.xb2);
    return t;
}

class SpanOutputTest : public bandtest::BandTest {
protected:
    void SetUp() override {
        BandTest::SetUp();
        SetPage(12288, 12288, 10 * 128, 10);
        sb_Initial();
        SL_BeginPage();
        const U32 tile = ar_Alloc(128);
        SetPatternParam(tile, 32, 32, 0, 0, 0);
    }
    // The run tables of the scanline orders of band 0, word by word up to each end word.
    static std::vector<std::vector<U16>> Tables() {
        std::vector<std::vector<U16>> tables;
        for (const auto& o : DrawingOrders(0)) {
            if (o[0] != kDlSl2bPD) continue;
            U32 at = Get_U32(o.data() + 9) * 2;
            std::vector<U16> words;
            for (U16 w; (w = Get_U16(At(at, 2))) != 0; at += 2) words.push_back(w);
            tables.push_back(words);
        }
        return tables;
    }
};

TEST_F(SpanOutputTest, RunTableWords) {
    struct Case {
        const char* what;
        std::vector<Span> spans;
        std::vector<std::vector<U16>> tables;
    };
    const Case kCases[] = {
        {"short words", {{10, 20, 5}, {12, 30, 6}}, {{0x000A, 0x7E12}}},
        {"a first run of 100 is a pair", {{0, 100, 0}}, {{0x8000, 0x0064}}},
        {"a run of 10000 is two pairs", {{0, 10000, 0}}, {{0x8000, 0x1FFF, 0x8000, 0x0711}}},
        {"dx -8, dy 2, run 100", {{50, 60, 5}, {52, 152, 7}}, {{0x000A, 0xBFF8, 0x4064}}},
        {"dx 127 takes the long form", {{0, 10, 0}, {137, 140, 0}}, {{0x000A, 0x807F, 0x0003}}},
        {"three rows below goes on with a pair", {{0, 10, 0}, {0, 10, 3}}, {{0x000A, 0xBFF6, 0x600A}}},
        {"four rows below starts a new order", {{0, 10, 0}, {0, 10, 4}}, {{0x000A}, {0x000A}}},
        {"a row above starts a new order", {{0, 10, 5}, {0, 10, 4}}, {{0x000A}, {0x000A}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        sb_Initial();
        SL_BeginPage();
        for (const Span& s : c.spans) draw_scanline_to(s.x1, s.x2, s.y);
        CloseCurQpSLT();
        EXPECT_EQ(Tables(), c.tables);
    }
}

TEST_F(SpanOutputTest, ABandChangeOrAPatternChangeClosesTheOrder) {
    draw_scanline_to(0, 10, 5);
    draw_scanline_to(0, 10, 130);  // band 1
    draw_scanline_to(0, 10, 6);
    SetPatternParam(SlOutput.pstFillSource->bits, 32, 32, 0, 0, 0);
    draw_scanline_to(0, 10, 7);
    CloseCurQpSLT();
    EXPECT_EQ(Tables().size(), 3u);
    EXPECT_EQ(DrawingOrders(1).size(), 1u);
}

TEST_F(SpanOutputTest, RowsPastThePageAndColumnsPastTheBandAreDropped) {
    draw_scanline_to(0, 10, 10 * 128);  // the printable height
    draw_scanline_to(12280, 12300, 3);  // cut at the band width
    CloseCurQpSLT();
    EXPECT_EQ(Tables(), (std::vector<std::vector<U16>>{{8}}));
}

TEST_F(SpanOutputTest, APatternWithoutSizeGivesPhaseZero) {
    SetPatternParam(SlOutput.pstFillSource->bits, 0, 0, 5, 5, 0);
    EXPECT_EQ(MOD_SL(7, 0), 0);
    EXPECT_EQ(MOD_SL(-7, 5), 3);
    draw_scanline_to(0, 100, 3);  // a long word writes phases too
    CloseCurQpSLT();
    EXPECT_EQ(Tables().size(), 1u);
}

// A trapezoid of height 0 is one row: no edge steps, no division by its height.
TEST_F(SpanOutputTest, AFlatTrapezoidIsOneRow) {
    HpglDb.db_win_Ixmin = HpglDb.db_win_Iymin = 0;
    HpglDb.db_win_Ixmax = HpglDb.db_win_Iymax = 1000;
    sort_TrapPCLUser(10 << 16, 5 << 16, 12 << 16, 5 << 16, 20 << 16, 25 << 16);
    CloseCurQpSLT();
    EXPECT_EQ(Tables(), (std::vector<std::vector<U16>>{{11}}));
}

// The scan converter's edges step by the quotient and remainder of their slope by the height: for
// slopes steep and shallow, left and right, whole and fractional, every row's span is the one the
// slope accumulated row by row and divided by the height each time gives.
TEST_F(SpanOutputTest, TrapezoidRowsFollowTheAccumulatedSlope) {
    HpglDb.db_win_Ixmin = HpglDb.db_win_Iymin = 0;
    HpglDb.db_win_Ixmax = HpglDb.db_win_Iymax = 1000;
    for (const Trap& t : kTraps) {
        const std::vector<Span> got = ConverterSpans(t);
        // The reference: the order the converter puts its corners in, then one division a row.
        const auto [xa1, y1, xa2, y2, xb1, xb2] = Ordered(t);
        const S64 height = y2 - y1;
        std::vector<Span> want;
        S64 l = xa1, r = xb1, accL = 0, accR = 0;
        for (S32 i = 0, row = S32((S64(y1) + 0x8000) >> 16); i <= (height >> 16); ++i, ++row) {
            const S32 pl = S32((l + 0x8000) >> 16), pr = S32((r + 0x8000) >> 16);
            if (pr >= pl) want.push_back({S16(pl), S16(pr + 1), S16(row)});
            accL += std::llabs(S64(xa2) - xa1), accR += std::llabs(S64(xb2) - xb1);
            l += (xa2 >= xa1 ? 1 : -1) * (accL / height) * 65536, accL %= height;
            r += (xb2 >= xb1 ? 1 : -1) * (accR / height) * 65536, accR %= height;
        }
        ASSERT_EQ(got.size(), want.size()) << "trapezoid from x " << t.xa1;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].x1, want[i].x1) << "row " << want[i].y;
            EXPECT_EQ(got[i].x2, want[i].x2) << "row " << want[i].y;
            EXPECT_EQ(got[i].y, want[i].y);
        }
    }
}

// A line entry draws each row of a one-pixel line where the scan converter's walk puts it: every
// slope of lines up to 40 pixels each way and long lines near the diagonal, left and right.
TEST_F(SpanOutputTest, LineEntryRowsAreTheScanConvertersWalk) {
    HpglDb.db_win_Ixmin = HpglDb.db_win_Iymin = 0;
    HpglDb.db_win_Ixmax = HpglDb.db_win_Iymax = 3000;
    static std::vector<Span> got;
    SlOutput.stStrokePacker.span = [](S16 x1, S16 x2, S16 y) { got.push_back({x1, x2, y}); };
    std::vector<std::pair<S32, S32>> extents;
    for (S32 adx = 0; adx <= 40; ++adx)
        for (S32 dy = 0; dy <= 40; ++dy) extents.push_back({adx, dy});
    for (const auto& e : {std::pair{1000, 7}, {7, 1000}, {999, 1000}, {1000, 999}, {333, 1000}, {1000, 333}})
        extents.push_back(e);
    for (const auto& [adx, dy] : extents) {
        for (const S32 direction : {1, -1}) {
            const S32 x1 = 1500, y1 = 20, x2 = x1 + direction * adx, y2 = y1 + dy;
            got.clear();
            sort_LinePCLUser(x1 << 16, y1 << 16, x2 << 16, y2 << 16);
            std::vector<Span> want;
            for (S32 y = y1; y <= y2; ++y) {
                S64 lo, hi;
                if (DlLineRow(x1, y1, x2, y2, y, lo, hi)) want.push_back({S16(lo), S16(hi + 1), S16(y)});
            }
            ASSERT_EQ(got.size(), want.size()) << adx << " by " << dy << " dir " << direction;
            for (size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(got[i].x1, want[i].x1) << adx << " by " << dy << " row " << want[i].y;
                ASSERT_EQ(got[i].x2, want[i].x2) << adx << " by " << dy << " row " << want[i].y;
                ASSERT_EQ(got[i].y, want[i].y);
            }
        }
    }
    SlOutput.stStrokePacker.span = draw_scanline_to;
}

// The painter steps a line entry's rows one after another from its first row: the same columns
// as each row taken at once, from every first row, for lines steep, shallow, flat and too wide.
TEST(LineEntryRows, SteppedRowsAreTheRowsTakenAtOnce) {
    const S64 kExtents[][2] = {{0, 0},      {5, 0},      {0, 9},      {7, 3},    {3, 7},
                               {40, 40},    {41, 40},    {40, 41},    {1000, 7}, {7, 1000},
                               {999, 1000}, {333, 1000}, {1000, 333}, {32768, 5}};
    for (const auto& [adx, dy] : kExtents) {
        for (const S64 direction : {1, -1}) {
            const S64 x1 = 40000, y1 = -3, x2 = x1 + direction * adx, y2 = y1 + dy;
            for (S64 first = y1; first <= y2; first += 1 + dy / 50) {
                DlLineRows rows(x1, y1, x2, y2, first);
                for (S64 y = first; y <= y2; ++y, rows.Advance()) {
                    S64 lo = 0, hi = 0, wantLo = 0, wantHi = 0;
                    const bool want = DlLineRow(x1, y1, x2, y2, y, wantLo, wantHi);
                    ASSERT_EQ(rows.Row(lo, hi), want) << adx << " by " << dy << " row " << y;
                    if (!want) continue;
                    ASSERT_EQ(lo, wantLo) << adx << " by " << dy << " from " << first << " row " << y;
                    ASSERT_EQ(hi, wantHi) << adx << " by " << dy << " from " << first << " row " << y;
                }
            }
        }
    }
}

// A trapezoid entry draws each row of a trapezoid where the scan converter puts it, its edges
// stepped from any first row: trapezoids steep and shallow, fractional, cut by the window's
// columns and rows.
TEST_F(SpanOutputTest, TrapezoidEntryRowsAreTheScanConvertersRows) {
    std::vector<Trap> traps(std::begin(kTraps), std::end(kTraps));
    traps.insert(traps.end(), {
        {-900 << 16, 30 << 16, 1400 << 16, 300 << 16, 1500 << 16, 1600 << 16},  // past the window
        {200 << 16, 250 << 16, 210 << 16, 250 << 16, 230 << 16, 220 << 16},     // flat: one row
    });
    struct Window {
        S16 xmin, ymin, xmax, ymax;
    };
    for (const Window w : {Window{0, 0, 1000, 1000}, Window{35, 12, 300, 60}}) {
        HpglDb.db_win_Ixmin = w.xmin, HpglDb.db_win_Iymin = w.ymin;
        HpglDb.db_win_Ixmax = w.xmax, HpglDb.db_win_Iymax = w.ymax;
        for (const Trap& t : traps) {
            const std::vector<Span> got = ConverterSpans(t);
            // The entry from the converter's own ordering of the corners and its clips.
            const auto [xa1, y1, xa2, y2, xb1, xb2] = Ordered(t);
            const S32 top = S32((S64(y1) + 0x8000) >> 16), rows = ((y2 - y1) >> 16) + 1;
            const S32 colMax = std::min<S32>(LastWindowColumn(), 12288 - 1);
            constexpr S32 kBandTop = 3;
            const DlTrap d = DlTrap::From(xa1, xa2, xb1, xb2, y2 - y1, top, kBandTop, U16(w.xmin), U16(colMax));
            for (const S32 from : {0, rows / 3}) {
                std::vector<Span> want;
                DlTrapEdge left(d.xa, d.da, d.negA, d.height, U64(from));
                DlTrapEdge right(d.xb, d.db, d.negB, d.height, U64(from));
                for (S32 i = from; i < rows; ++i, left.Advance(), right.Advance()) {
                    const S32 row = kBandTop + d.top + i;
                    const S64 lo = std::max<S64>(left.Pixel(), d.colMin), hi = std::min<S64>(right.Pixel(), d.colMax);
                    if (row < w.ymin || row > LastWindowRow() || hi < lo) continue;
                    want.push_back({S16(lo), S16(hi + 1), S16(row)});
                }
                std::vector<Span> reference;
                for (const Span& s : got)
                    if (s.y >= top + from) reference.push_back(s);
                ASSERT_EQ(reference.size(), want.size()) << "trapezoid from x " << t.xa1 << " row " << from;
                for (size_t i = 0; i < want.size(); ++i) {
                    EXPECT_EQ(reference[i].x1, want[i].x1) << "row " << want[i].y;
                    EXPECT_EQ(reference[i].x2, want[i].x2) << "row " << want[i].y;
                    EXPECT_EQ(reference[i].y, want[i].y);
                }
            }
        }
    }
}

TEST_F(SpanOutputTest, ThePackerMergesNeighboursInArrivalOrder) {
    BeginPackStroke();
    sl_Span(10, 20, 4);
    sl_Span(15, 30, 4);  // overlaps: one span 10..30
    sl_Span(40, 50, 5);
    sl_Span(60, 70, 5);
    sl_Span(45, 65, 5);  // overlaps both, merged only with the one it follows
    EndPackStroke();
    CloseCurQpSLT();
    // Row 4: 10..30 (short word 20); row 5: 40..50 alone, then 60..70 and 45..65 as 45..70.
    EXPECT_EQ(
        Tables(),
        (std::vector<std::vector<U16>>{{20, U16(0x4000 | (10 << 6) | 10), U16(((-5 & 0xFF) << 6) | 25)}}));
}

// Hatch lines held whole and sent to the bands as line and trapezoid entries print the pages their
// rows walked one by one print: one-pixel, narrow and wide pens, every kind of angle, dashes and
// dots, cross-hatching, a clip window, and a quadrilateral crossing every band of the page.
TEST(HeldHatchLines, PrintThePagesOfTheirWalkedRows) {
    const char* const kCases[] = {
        "PW0;FT3,10,0;",          "PW0;FT3,8,30;",          "PW0;FT3,9,89;",         "PW0;FT3,10,137;",
        "PW0;FT4,12,45;",         "PW0.05;FT3,10,60;",      "PW0.4;FT3,25,30;",      "PW0.4;LA1,2;FT3,25,160;",
        "PW0;LT2,4,1;FT3,10,30;", "PW0;LT0;FT3,10,30;",     "PW0;LT-3,6,1;FT4,15,20;",
        "PW0;IW300,300,1800,2100;FT3,7,30;",                "PW0;AC37,91;FT3,11,300;",
    };
    testsupport::EntryJobs jobs;
    for (const char* commands : kCases) {
        const std::string job = std::string("\x1b" "E\x1b%1BIN;SP1;") + commands +
                                "PA200,150;PM0;PD2300,400,2100,2400,350,2200,200,150;PM2;FP;\x1b%1A";
        const std::vector<std::vector<U8>> held = jobs.Run(job);
        SlOutput.sl_lineEntries = false;
        const std::vector<std::vector<U8>> walked = jobs.Run(job);
        SlOutput.sl_lineEntries = true;
        ASSERT_EQ(held.size(), 1u) << commands;
        ASSERT_EQ(walked.size(), 1u) << commands;
        EXPECT_TRUE(std::any_of(walked[0].begin(), walked[0].end(), [](U8 b) { return b != 0; })) << commands;
        EXPECT_TRUE(held[0] == walked[0]) << commands;
    }
}

}  // namespace
