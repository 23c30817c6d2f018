// The page model: paper tables, logical pages, print direction, margins, transforms.
#include "pcl/crp_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "band/sb_bandstore.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "base/geometry.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_paper.hpp"
#include "support/kc_script.hpp"
#include "support/page_env.hpp"

namespace {

using testsupport::PageEnv;
using testsupport::PageEnvOptions;

// Checks how paper, orientation and print direction become the logical page, the margins, the line
// spacing (VMI) and the transforms that place the CAP and paint positions. Most tests build a
// PageEnv, which sets up the page from its options, and then read the results from the globals
// McVar, CrpPage, CrpPaper and CrpCursor. Changing paper, direction or VMI updates values derived
// from it, so tests copy old values first where they need them. Page sizes and offsets are in
// dots, while margins, VMI and the CAP are in twelfths of a dot.
struct LogicalPageCase {
    U8 paper, orientation;
    S16 x, y, width, height;  // logical page
    S16 printableW, printableH;
    S16 originX, originY;  // where position (0, 0) paints
};

// Offsets and printable size stay on the physical axes, while logical width follows the text.
// Letter landscape is therefore 6360 wide with its x running up the page, and position 0 paints on
// the last row of that span, 20 + 6360 - 1 = 6379. The printable size is the same in all four
// orientations.
const LogicalPageCase kLogicalPages[] = {
    {0, 0, 50, -100, 4800, 6600, 4900, 6400, 50, -100},
    {0, 1, -100, 20, 6360, 5100, 4900, 6400, -100, 20 + 6360 - 1},
    {0, 2, 50, -100, 4800, 6600, 4900, 6400, 50 + 4800 - 1, -100 + 6600 - 1},
    {0, 3, -100, 20, 6360, 5100, 4900, 6400, -100 + 5100 - 1, 20},
    {1, 0, 50, -100, 4800, 8400, 4900, 8200, 50, -100},
    {2, 0, 42, -100, 4676, 7014, 4760, 6814, 42, -100},
    {2, 1, -100, 18, 6778, 4960, 4760, 6814, -100, 18 + 6778 - 1},
    {22, 0, 20, -100, 6360, 5100, 6400, 4900, 20, -100},
};

TEST(PageModel, LogicalPageAndOriginByPaperAndOrientation) {
    for (const auto& c : kLogicalPages) {
        SCOPED_TRACE(testing::Message() << "paper " << int(c.paper) << " orientation " << int(c.orientation));
        PageEnv env({.paper = c.paper, .orientation = c.orientation});
        EXPECT_EQ(McVar.paperCode, c.paper);
        EXPECT_EQ(McVar.orientation, c.orientation);
        EXPECT_EQ(McVar.lpXOffset, c.x);
        EXPECT_EQ(McVar.lpYOffset, c.y);
        EXPECT_EQ(McVar.lpWidth, c.width);
        EXPECT_EQ(McVar.lpHeight, c.height);
        EXPECT_EQ(McVar.dirWidth, c.width);
        EXPECT_EQ(McVar.dirHeight, c.height);
        EXPECT_EQ(McVar.printableWidth, c.printableW);
        EXPECT_EQ(McVar.printableHeight, c.printableH);
        crpPaintTxRpToPa(0, 0);
        EXPECT_EQ(CrpPage.crp_PaintPaX, c.originX);
        EXPECT_EQ(CrpPage.crp_PaintPaY, c.originY);
    }
}

// The first baseline lies three quarters of a line below the top margin, with the division
// rounding down: 1125 * 9 / 12 = 843, so 3600 + 843 = 4443.
TEST(PageModel, MarginsAndCursorAfterPowerUp) {
    PageEnv env;
    EXPECT_EQ(McVar.topMargin, 3600);
    EXPECT_EQ(McVar.vmi, 1125);
    EXPECT_EQ(McVar.vmi3q, 1125 * 9 / 12);
    EXPECT_EQ(McVar.firstBaseline, 3600 + 843);
    EXPECT_EQ(McVar.textBottom, 6600 * 12 - 3600);
    EXPECT_EQ(McVar.leftMargin, 0);
    EXPECT_EQ(McVar.rightMargin, 4800 * 12);
    EXPECT_EQ(McVar.perfSkip, 1);
    EXPECT_EQ(McVar.unitOfMeasure, 300);
    EXPECT_EQ(CrpCursor.crp__CAP.x, 0);
    EXPECT_EQ(CrpCursor.crp__CAP.y, McVar.firstBaseline);
    EXPECT_EQ(CrpPage.crp__CapYIsFloat, 1);
    // A floating CAP follows the first baseline when the VMI changes.
    crp_SetVMI(1200);
    EXPECT_EQ(CrpCursor.crp__CAP.y, 3600 + 900);
}

// The arguments are dots, top before left. 46 dots become 552 units, and the CAP starts at that
// left margin instead of 0.
TEST(PageModel, PlatformMarginsMoveTheTopAndLeftMargins) {
    PageEnv env;
    crp_SetMargin(23, 46);
    crp__SetupLP(0, 0);
    EXPECT_EQ(McVar.topMargin, 3600 + 23 * 12);
    EXPECT_EQ(McVar.leftMargin, 46 * 12);
    EXPECT_EQ(CrpCursor.crp__CAP.x, 46 * 12);
}

struct VmiCase {
    U8 paper, orientation, formLines;
    S32 vmi;
};
// The VMI is the text length in units divided by the form lines. Letter portrait has 6000 dots of
// text: 72000 / 64 = 1125, and 72000 / 60 = 1200.
const VmiCase kVmis[] = {
    {0, 0, 64, 1125},
    {2, 0, 64, 1200},
    {0, 1, 64, 843},
    {0, 0, 60, 1200},
    // Reverse portrait and reverse landscape use the portrait and landscape text lengths.
    {0, 2, 64, 1125},
    {0, 3, 64, 843},
    // A form length of 0 counts as the default 64 lines.
    {0, 0, 0, 1125},
};

TEST(PageModel, DefaultVmiFromTextLengthAndFormLines) {
    for (const auto& c : kVmis) {
        SCOPED_TRACE(testing::Message() << "paper " << int(c.paper) << " orientation " << int(c.orientation)
                                        << " lines " << int(c.formLines));
        PageEnv env({.paper = c.paper, .orientation = c.orientation, .formLines = c.formLines});
        EXPECT_EQ(CrpPage.nvr_SysVMI, c.vmi);
        EXPECT_EQ(McVar.vmi, c.vmi);
    }
}

// A quarter turn makes the old left margin the top and the old right margin the text bottom. The
// other two are measured from the opposite edge: the new left margin is 79200 - 75600 = 3600. The
// uneven values 600 and 50000 make exchanged margins show up.
TEST(PageModel, PrintDirectionRotatesMarginsAndExtents) {
    PageEnv env;
    McVar.leftMargin = 600;
    McVar.rightMargin = 50000;
    const S32 top = McVar.topMargin, bottom = McVar.textBottom;
    CrpCursor.crp__CAP = {1200, 2400};
    crp_SetRpDir(1);
    EXPECT_EQ(McVar.printDirection, 1u);
    EXPECT_EQ(McVar.dirWidth, 6600);
    EXPECT_EQ(McVar.dirHeight, 4800);
    EXPECT_EQ(McVar.topMargin, 600);
    EXPECT_EQ(McVar.leftMargin, 6600 * 12 - bottom);
    EXPECT_EQ(McVar.textBottom, 50000);
    EXPECT_EQ(McVar.rightMargin, 6600 * 12 - top);
    EXPECT_EQ(McVar.firstBaseline, 600 + McVar.vmi3q);
    // The CAP keeps its place on the logical page: (1200, 2400) becomes (W - 2400, 1200).
    EXPECT_EQ(CrpCursor.crp__CAP.x, 6600 * 12 - 2400);
    EXPECT_EQ(CrpCursor.crp__CAP.y, 1200);
    // Turning back restores every value.
    crp_SetRpDir(0);
    EXPECT_EQ(McVar.leftMargin, 600);
    EXPECT_EQ(McVar.rightMargin, 50000);
    EXPECT_EQ(McVar.topMargin, top);
    EXPECT_EQ(McVar.textBottom, bottom);
    EXPECT_EQ(CrpCursor.crp__CAP.x, 1200);
    EXPECT_EQ(CrpCursor.crp__CAP.y, 2400);
}

// In directions 1 and 3 the point (57600, 79200) lies outside the turned page, so the round trip
// holds only if neither transform clamps.
TEST(PageModel, RpAndLpTransformsAreInverseInEveryDirection) {
    PageEnv env;
    for (U32 d = 0; d < 4; ++d) {
        crp_SetRpDir(d);
        for (const CrpPoint p : {CrpPoint{0, 0}, CrpPoint{1234, 5678}, CrpPoint{57600, 79200}}) {
            CrpPoint lp, back;
            crpTxRpToLp(&lp, p.x, p.y);
            crpITxLpToRp(&back, lp.x, lp.y);
            EXPECT_EQ(back.x, p.x) << "direction " << d;
            EXPECT_EQ(back.y, p.y) << "direction " << d;
        }
    }
}

// The left and top offsets are added on the physical axes, unturned, in every direction. In
// direction 1 the point (10, 20) paints at x = 50 + 3 + 20 = 73 and y = -102 + 6599 - 10 = 6487.
TEST(PageModel, PaintTransformOfEachQuarterTurn) {
    PageEnv env;  // Letter portrait: logical page 4800 x 6600 at (50, -100)
    McVar.leftOffset = 3;
    McVar.topOffset = -2;
    struct {
        U32 direction;
        S16 x, y, px, py;
    } cases[] = {
        {0, 10, 20, 50 + 3 + 10, -100 - 2 + 20},
        {1, 10, 20, 50 + 3 + 20, -100 - 2 + 6600 - 1 - 10},
        {2, 10, 20, 50 + 3 + 4800 - 1 - 10, -100 - 2 + 6600 - 1 - 20},
        {3, 10, 20, 50 + 3 + 4800 - 1 - 20, -100 - 2 + 10},
    };
    for (const auto& c : cases) {
        McVar.printDirection = c.direction;
        crpPaintTxRpToPa(c.x, c.y);
        EXPECT_EQ(CrpPage.crp_PaintPaX, c.px) << "direction " << c.direction;
        EXPECT_EQ(CrpPage.crp_PaintPaY, c.py) << "direction " << c.direction;
    }
}

TEST(PageModel, ContextExchangeTransformsRoundTripAndClampTheCap) {
    for (U8 orientation = 0; orientation < 4; ++orientation) {
        PageEnv env({.orientation = orientation});
        CrpCursor.crp__CAP = {3000, 4000};
        CrpPoint pa;
        crp_CxGetPaCap(&pa);
        // The CAP is cleared so that the check below can pass only if crp_CxSetCap restores it
        // from the physical position.
        CrpCursor.crp__CAP = {0, 0};
        crp_CxSetCap(pa.x, pa.y);
        EXPECT_EQ(CrpCursor.crp__CAP.x, 3000) << "orientation " << int(orientation);
        EXPECT_EQ(CrpCursor.crp__CAP.y, 4000) << "orientation " << int(orientation);
        crp_CxSetCap(-100000, 1000000);
        CrpPoint lp;
        crp_CxGetLpCap(&lp);
        EXPECT_GE(CrpCursor.crp__CAP.x, 0);
        EXPECT_LE(CrpCursor.crp__CAP.x, crp_W());
        EXPECT_GE(CrpCursor.crp__CAP.y, 0);
        EXPECT_LE(CrpCursor.crp__CAP.y, crp_H());
    }
    PageEnv env;
    CrpPoint pa;
    crp_CxTxLpToPa(&pa, 0, 0);
    EXPECT_EQ(pa.x, 50 * 12);
    EXPECT_EQ(pa.y, -100 * 12);
}

// One decipoint is 10 units, one HMI step 60 and one VMI step 150. Decipoints drop the remainder
// while HMI and VMI round: 0.9999 gives 9, but 60 and 150. The largest input, 65535, must come
// through without a limit or a 32-bit overflow on the way.
TEST(PageModel, ParameterConversions) {
    struct {
        U16 i, f;
        S32 deci, hmi, vmi;
    } cases[] = {
        {12, 0, 120, 720, 1800},
        {72, 5000, 725, 4320 + 30, 10800 + 75},
        {0, 9999, 9, 60, 150},
        {65535, 0, 655350, 3932100, 9830250},
    };
    for (const auto& c : cases) {
        testsupport::SetValue(c.i, c.f);
        EXPECT_EQ(crp_GetDeciPtParm(), c.deci);
        EXPECT_EQ(crp_GetHMIParm(), c.hmi);
        EXPECT_EQ(crp_GetVMIParm(), c.vmi);
    }
    EXPECT_EQ(MilliToDot(216), 5102u);
    EXPECT_EQ(MilliToDot(0), 0u);
}

// 100 x 200 mm becomes 2362 x 4724 dots, which gives a logical width of 2062 and a portrait text
// length of 4124. One zero edge is enough to replace both edges with Letter's.
TEST(PageModel, CustomPaperFromTheJobOrLetterWhenAnEdgeIsZero) {
    {
        PageEnv env({.paper = 21, .customShortMm = 100, .customLongMm = 200});
        const U32 w = MilliToDot(100), h = MilliToDot(200);
        EXPECT_EQ(CrpPaper.CRP_PhyPgTab[21].width, w);
        EXPECT_EQ(CrpPaper.CRP_PhyPgTab[21].height, h);
        EXPECT_EQ(McVar.printableWidth, S16(w - 200));
        EXPECT_EQ(McVar.printableHeight, S16(h - 200));
        EXPECT_EQ(McVar.lpXOffset, 50);
        EXPECT_EQ(McVar.lpWidth, S16(w - 300));
        EXPECT_EQ(CrpPaper.nvr_VmiTable[21].portrait, h - 600);
        EXPECT_EQ(CrpPaper.nvr_VmiTable[21].landscape, w - 600);
    }
    PageEnv env({.paper = 21, .customShortMm = 0, .customLongMm = 200});
    EXPECT_EQ(CrpPaper.CRP_PhyPgTab[21].width, 5100);
    EXPECT_EQ(CrpPaper.CRP_PhyPgTab[21].height, 6600);
    EXPECT_EQ(CrpPaper.nvr_VmiTable[21].portrait, 6000);
    EXPECT_EQ(McVar.vmi, 1125);
}

// The printable width of 4820 leaves 10 dots on each side of the 4800-dot logical page; without
// the option A4 has 4676 dots at offset 42.
TEST(PageModel, WideA4GivesAnEightInchLogicalPage) {
    PageEnv env({.paper = 2, .wideA4 = 1});
    EXPECT_EQ(McVar.lpXOffset, 10);
    EXPECT_EQ(McVar.lpWidth, 4800);
    EXPECT_EQ(CrpPaper.CRP_PaTab[2].width, 4960 - 140);
}

TEST(PageModel, PapersWithoutImageRowsGetTheirPaperOrLetterAndRefusedPapers) {
    // Rows the images leave empty get the paper the code names, Letter when it names none; the
    // code stays.
    const struct {
        U8 paper;
        S16 lpWidth, printableHeight;
    } cases[] = {
        {20, 3496 - 300, 4724 - 200},
        {44, 4606 - 300, 6378 - 200},
        {46, 5412 - 300, 7632 - 200},
        {48, 4606 - 300, 6378 - 200},
        {45, 7200 - 300, 10600},
        {51, 4800, 6400},
        {40, 4800, 6400},
    };
    for (const auto& c : cases) {
        PageEnv env({.paper = c.paper});
        EXPECT_EQ(McVar.paperCode, c.paper);
        EXPECT_EQ(McVar.lpWidth, c.lpWidth) << int(c.paper);
        // The printable height cannot exceed the bands that hold it, each 128 dots high.
        EXPECT_EQ(McVar.printableHeight, std::min<S16>(c.printableHeight, S16(GetMaxBandCount() * 128)))
            << int(c.paper);
        // A text length of 0 would make the default VMI 0, so each of these codes needs a real
        // length.
        EXPECT_GT(crp_TextLength(c.paper, 0), 0u) << int(c.paper);
    }
    PageEnv env({.paper = 1});
    // This falls back to Letter, not to the job's Legal. It also moves the paper away from Legal,
    // so the refusal below has to bring code 1 back and cannot pass by leaving the paper
    // unchanged.
    crp_SetPage(200);  // beyond the tables
    EXPECT_EQ(McVar.paperCode, 0u);
    PageEnv::RefusePaper(2);
    crp_SetPage(2);  // refused: the job's paper (Legal)
    EXPECT_EQ(McVar.paperCode, 1u);
}

TEST(PageModel, PageGeometryRequestAndPrintableAreaInsideTheBands) {
    PageEnv env;
    EXPECT_EQ(CrpPage.stBandInfo.paperCode, 0u);
    EXPECT_EQ(CrpPage.stBandInfo.resolutionCode, 20u);
    EXPECT_EQ(*CrpPage.puwBandWidth, 4928);
    EXPECT_EQ(*CrpPage.puwBandHeight, 128);
    EXPECT_EQ(GetMaxBandCount(), 50u);
    EXPECT_NE(CrpPage.stBandInfo.bandWidthAddress, 0u);
}

// A new page size adds the print direction to the orientation and sets the direction back to 0, so
// the page stays turned as Letter landscape, 6360 wide.
TEST(PageModel, PageSizeChangeFoldsTheDirectionIntoTheOrientation) {
    PageEnv env;
    crp_SetRpDir(1);
    crp_SetPage(0);
    EXPECT_EQ(McVar.orientation, 1u);
    EXPECT_EQ(McVar.printDirection, 0u);
    EXPECT_EQ(McVar.lpWidth, 6360);
}

// Paper 0 is replaced by 22 and the orientation becomes 3, yet the logical width remains the 4800
// of portrait Letter.
TEST(PageModel, LongEdgeFeedTurnsAPortraitJobAcrossTheFeed) {
    PageEnv env({.paper = 0, .orientation = 0, .feedLongEdge = 1});
    EXPECT_EQ(McVar.paperCode, 22u);
    EXPECT_EQ(CrpPage.ubEnablePaperLand, 1);
    EXPECT_EQ(McVar.orientation, 3u);
    EXPECT_EQ(McVar.lpWidth, 4800);  // landscape row of LetterR: portrait text across the feed
    EXPECT_EQ(crp_PaintPaperDirLandOrRLand(), 0u);
}

// Multiplying by 12 has to come before dividing: 6000 * 12 / 64 is 1125, whereas 6000 / 64 cut to
// 93 first would give 1116. Zero lines count as 64, and 5 * 12 / 255 rounds down to 0.
TEST(PageModel, SystemVmiIsTheExactFloorAndSurvivesAZeroFormLength) {
    struct Case {
        U32 textLength, formLines;
        U16 vmi;
    };
    const Case kCases[] = {
        {6000, 64, 1125}, {6400, 64, 1200}, {6000, 7, 10285}, {6000, 0, 1125}, {0, 64, 0}, {5, 255, 0},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(crp_SysVmi(c.textLength, c.formLines), c.vmi) << c.textLength << "/" << c.formLines;
}

// There is no PageEnv here, so the test sets the globals that its checks depend on itself.
TEST(PageModel, PaperFeedTestsAndPageCounter) {
    U8 record[64] = {};
    UevRecord.pstUEV = record;
    CrpPage.ubMediaSourceOrientation = 0;
    EXPECT_EQ(CheckNvrPaperLand(), 0);
    CrpPage.ubMediaSourceOrientation = 1;
    EXPECT_EQ(CheckNvrPaperLand(), 1);
    // A set byte 32 in the job record overrules the media source's orientation.
    record[32] = 1;
    EXPECT_EQ(CheckNvrPaperLand(), 0);

    CrpPage.ubEnablePaperSizeCommand = 0;
    // While the paper size command flag is 0 the answer is 1 even with ubEnablePaperLand at 0;
    // once it is 1, the answer follows ubEnablePaperLand.
    CrpPage.ubEnablePaperLand = 0;
    EXPECT_EQ(CheckDrvPaperLand(), 1);
    CrpPage.ubEnablePaperSizeCommand = 1;
    EXPECT_EQ(CheckDrvPaperLand(), 0);
    CrpPage.ubEnablePaperLand = 1;
    EXPECT_EQ(CheckDrvPaperLand(), 1);
    McVar.paperCode = 21;
    EXPECT_EQ(CheckCustomPaperLand(), 1);
    McVar.paperCode = 0;
    EXPECT_EQ(CheckCustomPaperLand(), 0);
    CrpPage.ubEnablePaperSizeCommand = CrpPage.ubEnablePaperLand = 0;

    ResetPageCounter();
    // The result is 0 or 1, not the count itself: it alternates from page to page, and a counter
    // set to 7 gives 1.
    EXPECT_EQ(GetPageCounter(), 1u);
    IncPageCounter();
    EXPECT_EQ(GetPageCounter(), 0u);
    SetPageCounter(7);
    EXPECT_EQ(GetPageCounter(), 1u);

    KcScript kc;
    kc.Install();
    CrpPage.ubMediaSourceOrientation = 0;
    kc.feedOrientation = 1;
    // The first call differs from the stored orientation 0 and raises the change flag. It also
    // stores the new value, so the same answer a second time clears the flag.
    EXPECT_EQ(GetMediaSourceOrientation(2, 1, 0), 1);
    EXPECT_EQ(CrpPage.ubIsChangeFeedOrg, 1);
    EXPECT_EQ(GetMediaSourceOrientation(2, 1, 0), 1);
    EXPECT_EQ(CrpPage.ubIsChangeFeedOrg, 0);
    Kcall.pfaOsCall = nullptr;
    // The record is a local array, so the global pointer to it must not outlive this test.
    UevRecord.pstUEV = nullptr;
}

}  // namespace
