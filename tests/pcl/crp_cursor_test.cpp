// Cursor movement, control codes, push and pop, wrap and the underline.
#include "pcl/crp_cursor.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "pcl/crp_page.hpp"
#include "support/page_env.hpp"

namespace {

using testsupport::PageEnv;
using testsupport::PageEnvOptions;
using testsupport::RunCmd;

// Runs the control codes and command handlers and checks where the cursor position (CAP) ends,
// which pages are ejected and where marks are painted. The tested code works on the globals McVar,
// CrpCursor and CrpPage, so each test and each table row starts from a new PageEnv. A test adjusts
// those globals after building it, calls a code directly or a command through RunCmd, and reads
// the globals back. The CAP is in twelfths of a dot, paint positions are in dots.
constexpr S32 kLetterW = 4800 * 12;
constexpr S32 kLetterH = 6600 * 12;

// Stops lie 8 * HMI apart, counted from the left margin: with HMI 720 that is 5760, so from x =
// 40000 the next one is 7 * 5760 = 40320. A right margin of 30000 does not hold back a CAP already
// past it.
TEST(Cursor, TabStopsEveryEightColumnsUpToTheLimit) {
    struct {
        S32 left, x, right, expected;
    } cases[] = {
        {0, 0, kLetterW, 8 * 720},
        {0, 7 * 720, kLetterW, 8 * 720},
        {0, 8 * 720, kLetterW, 16 * 720},
        {1000, 1000 + 3 * 720, kLetterW, 1000 + 8 * 720},
        {1000, 500, kLetterW, 1000},  // left of the left margin: to the margin
        {0, 0, 4000, 4000},           // stops at the right margin
        {0, 40000, 30000, 56 * 720},  // beyond the right margin: up to W
        {0, 56000, 30000, kLetterW},
    };
    for (const auto& c : cases) {
        PageEnv env;
        McVar.hmi = 720;
        McVar.leftMargin = c.left;
        McVar.rightMargin = c.right;
        CrpCursor.crp__CAP.x = c.x;
        crp_CodeHt();
        EXPECT_EQ(CrpCursor.crp__CAP.x, c.expected) << "from " << c.x;
    }
    PageEnv env;
    McVar.hmi = 0;
    CrpCursor.crp__CAP.x = 100;
    crp_CodeHt();
    EXPECT_EQ(CrpCursor.crp__CAP.x, 100);
}

// The feed would reach 75600 - 100 + 1125 = 76625, below the text bottom. With perforation skip
// on, as after power up, that ejects the page; x stays as it was.
TEST(Cursor, LineFeedPastTheTextBottomWithPerforationSkip) {
    PageEnv env;
    CrpCursor.crp__CAP = {2400, McVar.textBottom - 100};
    crp_CodeLf();
    ASSERT_EQ(env.pages().size(), 1u);
    EXPECT_EQ(CrpCursor.crp__CAP.x, 2400);
    EXPECT_EQ(CrpCursor.crp__CAP.y, McVar.firstBaseline);
}

TEST(Cursor, LineFeedWithoutPerforationSkipRunsToThePageEnd) {
    PageEnv env;
    McVar.perfSkip = 0;
    CrpCursor.crp__CAP = {2400, McVar.textBottom - 100};
    crp_CodeLf();
    EXPECT_EQ(env.pages().size(), 0u);
    EXPECT_EQ(CrpCursor.crp__CAP.y, McVar.textBottom - 100 + McVar.vmi);
    // This feed crosses the page end itself. The overshoot carries over to the new page: 79100 +
    // 1125 - 79200 = 1025.
    CrpCursor.crp__CAP.y = kLetterH - 100;
    crp_CodeLf();
    ASSERT_EQ(env.pages().size(), 1u);
    EXPECT_EQ(CrpCursor.crp__CAP.y, kLetterH - 100 + McVar.vmi - kLetterH);
}

// Mode 1 adds a feed to CR, 2 adds a return to LF and 3 does both. Mode 4 has no effect, so the
// new environment's plain behaviour remains.
TEST(Cursor, CarriageReturnLineFeedAndLineTermination) {
    struct {
        U16 mode;
        bool crFeeds, lfReturns;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {4, false, false}};
    for (const auto& c : cases) {
        PageEnv env;
        RunCmd(crp_CmdLineTerm, c.mode);
        const S32 y = CrpCursor.crp__CAP.y;
        CrpCursor.crp__CAP.x = 5000;
        crp_CodeCr();
        EXPECT_EQ(CrpCursor.crp__CAP.x, 0) << c.mode;
        EXPECT_EQ(CrpCursor.crp__CAP.y, c.crFeeds ? y + McVar.vmi : y) << c.mode;
        CrpCursor.crp__CAP.x = 5000;
        crp_CodeLf();
        EXPECT_EQ(CrpCursor.crp__CAP.x, c.lfReturns ? 0 : 5000) << c.mode;
    }
    PageEnv env({.autoCr = 1});
    CrpCursor.crp__CAP.x = 5000;
    crp_CodeLf();
    EXPECT_EQ(CrpCursor.crp__CAP.x, 0);
}

TEST(Cursor, FormFeedEjectsAndStartsAtTheFirstBaseline) {
    PageEnv env;
    CrpCursor.crp__CAP = {3000, 40000};
    crp_CodeFf();
    EXPECT_EQ(env.pages().size(), 1u);
    EXPECT_EQ(CrpCursor.crp__CAP.x, 3000);
    EXPECT_EQ(CrpCursor.crp__CAP.y, McVar.firstBaseline);
    crp_CmdHalfLf();
    EXPECT_EQ(CrpCursor.crp__CAP.y, McVar.firstBaseline + (McVar.vmi >> 1));
}

// The fraction counts ten-thousandths, so 2 and 5000 mean 2.5. kSignNone asks for an absolute
// position, kSignPlus and kSignMinus for a move from (fromX, fromY).
struct MoveCase {
    void (*handler)();
    U16 integer, fraction;
    U32 sign;
    S32 fromX, fromY, toX, toY;
};

// A decipoint is 10 units, a PCL unit 24, a column one HMI and a row one VMI. Absolute vertical
// moves count from the top margin, but rows count from the first baseline: row 2 is 4443 + 2 *
// 1125 = 6693. Results are held inside the page: 50 - 1000 ends at 0.
TEST(Cursor, MovesInEveryUnitWithClamping) {
    const S32 fb = 3600 + 843, top = 3600;
    const MoveCase cases[] = {
        {crp_CmdHMoveDeciPts, 100, 0, kSignMinus, 50, fb, 0, fb},
        {crp_CmdHMoveDeciPts, 65535, 0, kSignNone, 0, fb, kLetterW, fb},
        {crp_CmdHMoveDeciPts, 72, 5000, kSignPlus, 100, fb, 100 + 725, fb},
        {crp_CmdHMovePUs, 300, 0, kSignNone, 0, fb, 7200, fb},
        {crp_CmdHMovePUs, 10, 9999, kSignPlus, 0, fb, 240, fb},  // the fraction is not used
        {crp_CmdHMoveCols, 2, 5000, kSignNone, 0, fb, 2 * 720 + 360, fb},
        {crp_CmdVMoveRows, 2, 0, kSignNone, 0, 0, 0, fb + 2 * 1125},
        {crp_CmdVMoveRows, 1, 5000, kSignMinus, 0, 20000, 0, 20000 - 1125 - 562},
        {crp_CmdVMoveDeciPts, 100, 0, kSignNone, 0, 0, 0, top + 1000},
        {crp_CmdVMoveDeciPts, 65535, 0, kSignMinus, 0, 20000, 0, 0},
        {crp_CmdVMovePUs, 600, 0, kSignNone, 0, 0, 0, top + 14400},
        {crp_CmdVMovePUs, 65535, 0, kSignNone, 0, 0, 0, kLetterH},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        PageEnv env;
        McVar.hmi = 720;
        CrpCursor.crp__CAP = {c.fromX, c.fromY};
        RunCmd(c.handler, c.integer, c.fraction, c.sign);
        EXPECT_EQ(CrpCursor.crp__CAP.x, c.toX) << "case " << i;
        EXPECT_EQ(CrpCursor.crp__CAP.y, c.toY) << "case " << i;
        // The flag is 1 after power up. Horizontal moves must clear it too, or a later VMI change
        // would pull the CAP to the new first baseline.
        EXPECT_EQ(CrpPage.crp__CapYIsFloat, 0) << "case " << i;
    }
}

// Five rows from 78200 reach 83825, which is y = 4625 on the next page. 200 rows from 1000 reach
// 226000; less one page that is 146800, still past the end, so a second page is ejected and the
// CAP goes to the first baseline without the remainder.
TEST(Cursor, RelativeRowsPastThePageEjectOnceOrTwice) {
    {
        PageEnv env;
        CrpCursor.crp__CAP = {100, kLetterH - 1000};
        RunCmd(crp_CmdVMoveRows, 5, 0, kSignPlus);
        EXPECT_EQ(env.pages().size(), 1u);
        EXPECT_EQ(CrpCursor.crp__CAP.y, kLetterH - 1000 + 5 * 1125 - kLetterH);
        EXPECT_EQ(CrpCursor.crp__CAP.x, 100);
    }
    PageEnv env;
    CrpCursor.crp__CAP = {100, 1000};
    RunCmd(crp_CmdVMoveRows, 200, 0, kSignPlus);  // more than a page beyond
    EXPECT_EQ(env.pages().size(), 2u);
    EXPECT_EQ(CrpCursor.crp__CAP.y, McVar.firstBaseline);
}

// The stack holds 20 positions and a push onto a full stack is dropped, so the first pop returns
// the entry with i = 19.
TEST(Cursor, PushAndPopKeepTwentyPositionsAcrossDirections) {
    PageEnv env;
    for (int i = 0; i < 21; ++i) {
        CrpCursor.crp__CAP = {i * 100, i * 200};
        RunCmd(crp_CmdPushPop, 0);
    }
    EXPECT_EQ(CrpCursor.crpPosStackIx, 20);
    RunCmd(crp_CmdPushPop, 1);
    EXPECT_EQ(CrpCursor.crp__CAP.x, 1900);  // the 21st push was lost
    EXPECT_EQ(CrpCursor.crp__CAP.y, 3800);
    CrpCursor.crpPosStackIx = 0;
    CrpCursor.crp__CAP = {1200, 2400};
    RunCmd(crp_CmdPushPop, 0);
    // A saved position stands for a place on the logical page, not for raw coordinates. After the
    // half turn, (1200, 2400) reads as (56400, 76800).
    crp_SetRpDir(2);
    CrpCursor.crp__CAP = {0, 0};
    RunCmd(crp_CmdPushPop, 1);
    EXPECT_EQ(CrpCursor.crp__CAP.x, kLetterW - 1200);
    EXPECT_EQ(CrpCursor.crp__CAP.y, kLetterH - 2400);
    CrpCursor.crp__CAP = {7, 8};
    RunCmd(crp_CmdPushPop, 1);  // empty: nothing
    RunCmd(crp_CmdPushPop, 2);  // not a push or pop: nothing
    EXPECT_EQ(CrpCursor.crp__CAP.x, 7);
    EXPECT_EQ(CrpCursor.crpPosStackIx, 0);
}

TEST(Cursor, BackspaceCentresTheNextCharacterInTheCell) {
    PageEnv env;
    McVar.hmi = 720;
    CrpCursor.crp__CAP.x = 720;
    crp_PtxBsCapX(0);
    EXPECT_EQ(CrpCursor.crp__CAP.x, 0);
    // The 360-unit character is centred in the 720-unit cell that was backed over: (720 - 360) / 2
    // = 180 units, or 15 dots, right of the logical page's offset of 50.
    EXPECT_EQ(crp_PtxGetChkMoveCap(360, 360), 1);
    EXPECT_EQ(CrpPage.crp_PaintPaX, 50 + (180 + 6) / 12);
    EXPECT_EQ(CrpCursor.crp__CAP.x, 720);  // advanced by the backspace width
    // Proportional backspace uses the last character's advance; not below the left margin.
    McVar.leftMargin = 500;
    CrpCursor.crp__CAP.x = 700;
    crp_PtxBsCapX(1);
    EXPECT_EQ(CrpCursor.crp__CAP.x, 500);
}

TEST(Cursor, CharactersWrapOrAreDroppedAtTheRightMargin) {
    PageEnv env;
    McVar.rightMargin = 30000;
    CrpCursor.crp__CAP.x = 30000;
    EXPECT_EQ(crp_PtxGetChkMoveCap(720, 720), 0);  // wrap off, on the margin
    EXPECT_EQ(CrpCursor.crp__CAP.x, 30000);
    CrpCursor.crp__CAP.x = 29500;
    EXPECT_EQ(crp_PtxGetChkMoveCap(720, 720), 1);  // fits partly: CAP stops at the margin
    EXPECT_EQ(CrpCursor.crp__CAP.x, 30000);

    // Parameter 0 turns wrap on and 1 turns it off, the reverse of the eolWrap flag. From 29500
    // the character would end at 30220, so it moves whole to the next line.
    RunCmd(crp_CmdEolWrap, 0);
    const S32 y = CrpCursor.crp__CAP.y;
    CrpCursor.crp__CAP.x = 29500;
    EXPECT_EQ(crp_PtxGetChkMoveCap(720, 720), 1);
    EXPECT_EQ(CrpCursor.crp__CAP.y, y + McVar.vmi);
    EXPECT_EQ(CrpCursor.crp__CAP.x, 720);
    EXPECT_EQ(CrpPage.crp_PaintPaX, 50);
    // A wrapped line below the text bottom ejects the page.
    CrpCursor.crp__CAP = {29500, McVar.textBottom};
    crp_PtxGetChkMoveCap(720, 720);
    EXPECT_EQ(env.pages().size(), 1u);
    RunCmd(crp_CmdEolWrap, 7);  // ignored
    EXPECT_EQ(McVar.eolWrap, 1);
    RunCmd(crp_CmdEolWrap, 1);
    EXPECT_EQ(McVar.eolWrap, 0);
}

TEST(Cursor, UnderlineIsPaintedBelowTheLineItEnds) {
    PageEnv env;
    RunCmd(crp_CmdEnableUnderLine, 0);
    EXPECT_EQ(McVar.underlineMode, 1u);
    CrpCursor.crp__CAP = {1200, 12000};
    // The CAP was assigned directly, so the start of the underline has to be set to it before text
    // is placed.
    crp_ResetUnderLineStart();
    crp_PtxGetChkMoveCap(1200, 1200);
    EXPECT_TRUE(crp_UnderLinePending());
    crp_CodeCr();
    EXPECT_FALSE(crp_UnderLinePending());
    // Fixed underline: 120 units below the baseline, 6 dots thick, as long as the text.
    EXPECT_EQ(McVar.fillPattern, 13);
    EXPECT_EQ(McVar.spare[0], 100);
    EXPECT_EQ(McVar.spare[1], 6);
    EXPECT_EQ(CrpPage.crp_PaintPaX, 50 + 100);
    EXPECT_EQ(CrpPage.crp_PaintPaY, -100 + (12000 + 120 + 6) / 12);
}

TEST(Cursor, WhiteTransparentPatternSuppressesTheUnderline) {
    PageEnv env;
    McVar.patternId = 14;
    RunCmd(crp_CmdEnableUnderLine, 0);
    crp_PtxGetChkMoveCap(1200, 1200);
    // A painted underline leaves its width here. Clearing it between the character and the CR
    // makes a remaining 0 show that nothing was painted.
    McVar.spare[0] = 0;
    crp_CodeCr();
    EXPECT_EQ(McVar.spare[0], 0);
}

TEST(Cursor, FloatingUnderlineKeepsTheLargestDistanceOfItsLine) {
    PageEnv env;
    RunCmd(crp_CmdEnableUnderLine, 3);
    EXPECT_EQ(McVar.underlineMode, 2u);
    CrpCursor.crp__CAP = {0, 12000};
    crp_ResetUnderLineStart();
    McVar.underlineDistance = 100;
    crp_PtxGetChkMoveCap(600, 600);
    McVar.underlineDistance = 300;
    crp_PtxGetChkMoveCap(600, 600);
    McVar.underlineDistance = 200;
    crp_PtxGetChkMoveCap(600, 600);
    EXPECT_EQ(CrpCursor.crpTxUndLnDY, 300);
    // A move left paints the first segment; the next segment on the line keeps 300.
    RunCmd(crp_CmdHMoveDeciPts, 0);
    EXPECT_EQ(CrpPage.crp_PaintPaY, -100 + (12000 + 300 + 6) / 12);
    McVar.underlineDistance = 100;
    crp_PtxGetChkMoveCap(600, 600);
    // With its own distance of 100 this segment would be painted at -100 + 1008 = 908. The
    // expected 925 comes from the 300 kept for the line.
    crp_CodeCr();
    EXPECT_EQ(CrpPage.crp_PaintPaY, -100 + (12000 + 300 + 6) / 12);
    RunCmd(crp_CmdDisableUnderLine, 0);
    EXPECT_EQ(McVar.underlineMode, 0u);
}

// w and h are the size before clipping, along the text's axes. pw and ph are what is left of it
// along the physical page's axes, with the upper left corner at (px, py), all in dots.
struct ClipCase {
    U32 orientation, direction;
    S32 capX, capY;  // units
    U16 w, h;
    S16 px, py;
    U16 pw, ph;
};

// The CAP corner need not be the physical upper left one. In landscape x = 100 falls on row 20 +
// 6360 - 1 - 100 = 6279, the lowest row covered, so 300 rows begin at 5980, and width and height
// change places.
TEST(Cursor, RectangleClipTurnsTheRectangleOntoThePhysicalPage) {
    const ClipCase cases[] = {
        // Portrait, direction 0: corner at the CAP.
        {0, 0, 1200, 2400, 300, 200, 50 + 100, -100 + 200, 300, 200},
        // Off the top of the physical page (logical page starts 100 dots above it).
        {0, 0, 0, 0, 300, 300, 50, 0, 300, 200},
        // Beyond the logical page: cut at the direction extents.
        {0, 0, 4700 * 12, 0, 300, 300, 50 + 4700, 0, 100, 200},
        // Landscape: logical x runs up the page.
        {1, 0, 1200, 2400, 300, 200, -100 + 200, 20 + 6360 - 1 - 100 + 1 - 300, 200, 300},
        // Portrait turned by the print direction 180.
        {0, 2, 1200, 2400, 300, 200, 50 + 4800 - 1 - 100 + 1 - 300, -100 + 6600 - 1 - 200 + 1 - 200, 300,
         200},
        // Print direction 270.
        {0, 3, 1200, 2400, 300, 200, 50 + 4800 - 1 - 200 + 1 - 200, -100 + 100, 200, 300},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        PageEnv env({.orientation = U8(c.orientation)});
        // Turning moves the CAP along with the direction, so the case's own CAP must be assigned
        // afterwards.
        if (c.direction) crp_SetRpDir(c.direction);
        CrpCursor.crp__CAP = {c.capX, c.capY};
        U16 w = c.w, h = c.h;
        ASSERT_EQ(crp_PfChkCapClipRect(&w, &h), 1) << "case " << i;
        EXPECT_EQ(CrpPage.crp_PaintPaX, c.px) << "case " << i;
        EXPECT_EQ(CrpPage.crp_PaintPaY, c.py) << "case " << i;
        EXPECT_EQ(w, c.pw) << "case " << i;
        EXPECT_EQ(h, c.ph) << "case " << i;
    }
    PageEnv env;
    // At x = W no column is left to paint, which the clip reports by returning 0.
    CrpCursor.crp__CAP = {kLetterW, 0};
    U16 w = 10, h = 10;
    EXPECT_EQ(crp_PfChkCapClipRect(&w, &h), 0);
}

}  // namespace
