// The print model: pattern lookups and selection with the page's turn, the transparency, ROP3 and
// pixel-placement commands, the display-list ROP3, and the resident tiles of each page.
#include "graphics/pm_printmodel.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <vector>

#include "band/dl_displist.hpp"
#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/mcvar.hpp"
#include "base/pattern.hpp"
#include "base/uev.hpp"
#include "graphics/pf_fill.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_eject.hpp"
#include "support/page_env.hpp"

namespace {

using testsupport::PageEnv;
using testsupport::RunCmd;

class PrintModelTest : public ::testing::Test {
protected:
    PageEnv env{{.paper = kPaperCustom, .customShortMm = 60, .customLongMm = 70}};
    void SetUp() override {
        // The tile table has to exist before pf_Initial, which writes the tiles into it.
        InitDramPatternArry();
        pm_Initial();
        pf_Initial();
        InitROP3();
    }
    // Returns a copy, because the table behind the tile goes away with its page and the tests
    // compare tiles across pages.
    static std::vector<U8> Tile(U16 id, U32 bytes = kResidentTileBytes) {
        const U8* p = ar_Ptr(pm_ResidentTile(id), bytes);
        return {p, p + bytes};
    }
};

TEST_F(PrintModelTest, ShadingAndCrossHatchLookups) {
    struct Case {
        U16 value;
        std::optional<U16> shade, hatch;
    };
    // The shading values are the two ends of each range: 1-2, 3-10, 11-20, 21-35, 36-55, 56-80,
    // 81-99, and 100 alone for solid black. Hatches exist for 1 to 6 only and map to patterns 7 to
    // 12.
    const Case kCases[] = {
        {0, {}, {}}, {1, 0, 7},   {2, 0, 8},   {3, 1, 9},     {10, 1, {}},   {11, 2, {}},     {20, 2, {}},
        {21, 3, {}}, {6, 1, 12},  {7, 1, {}},  {35, 3, {}},   {36, 4, {}},   {55, 4, {}},     {56, 5, {}},
        {80, 5, {}}, {81, 6, {}}, {99, 6, {}}, {100, 13, {}}, {101, {}, {}}, {65535, {}, {}},
    };
    for (const Case& c : kCases) {
        // 77 is no pattern id, so it shows that a failed lookup leaves the caller's variable as it
        // was.
        U16 id = 77;
        EXPECT_EQ(pm_GetShadePtn(&id, c.value), c.shade ? 1 : 0) << c.value;
        EXPECT_EQ(id, c.shade.value_or(77)) << c.value;
        id = 77;
        EXPECT_EQ(pm_GetXHatchPtn(&id, c.value), c.hatch ? 1 : 0) << c.value;
        EXPECT_EQ(id, c.hatch.value_or(77)) << c.value;
    }
}

TEST_F(PrintModelTest, SelectionTurnsHatchesWithThePage) {
    struct Case {
        U16 areaFill, kind;
        U32 orientation, direction, refMode;
        U16 want;       // pattern after the selection (it was 9)
        U8 wantSelect;  // SelectPattern (it was 4)
    };
    // Hatch 1 looks up pattern 7. Orientation and direction are added as quarter turns, and an odd
    // sum swaps 7 with 8 and 9 with 10; with reference mode 1 the direction is left out. Pattern
    // 11 stays itself on an odd turn, and so do shadings. A failed shading lookup keeps pattern 9
    // yet still sets SelectPattern to 0, while a missing user pattern or an unknown kind changes
    // neither.
    const Case kCases[] = {
        {25, 2, 0, 0, 0, 3, 0}, {100, 2, 0, 0, 0, 13, 0}, {0, 2, 0, 0, 0, 9, 0},   // failed lookup
        {1, 3, 1, 0, 0, 8, 0},  {1, 3, 1, 0, 1, 8, 0},    {1, 3, 0, 1, 0, 8, 0},   // odd turns swap
        {1, 3, 0, 1, 1, 7, 0},  {3, 3, 3, 0, 0, 10, 0},   {5, 3, 1, 0, 0, 11, 0},  // orientation only
        {2, 3, 1, 1, 0, 8, 0},  {50, 2, 1, 0, 0, 4, 0},   {0, 0, 1, 0, 0, 13, 0},  // even turn, shading
        {0, 1, 0, 0, 0, 14, 0}, {7, 4, 0, 0, 0, 9, 4},    {0, 7, 0, 0, 0, 9, 4},  // no user pattern 7; kind 7
    };
    for (const Case& c : kCases) {
        McVar.orientation = c.orientation;
        McVar.printDirection = c.direction;
        PmPrintmodel.pm_SetPtnRef = U8(c.refMode);
        McVar.patternId = 9;
        PmPrintmodel.SelectPattern = 4;
        McVar.areaFillId = c.areaFill;
        RunCmd(pm_CmdSelCurPtn, c.kind);
        EXPECT_EQ(McVar.patternId, c.want) << c.areaFill << " kind " << c.kind;
        EXPECT_EQ(GetSelectPattern(), c.wantSelect) << c.areaFill << " kind " << c.kind;
    }
}

TEST_F(PrintModelTest, CommandsKeepOnlyValuesInRange) {
    RunCmd(pm_CmdSrcTransparency, 1);
    RunCmd(pm_CmdPtnTransparency, 1);
    RunCmd(pm_CmdSrcTransparency, 2);
    RunCmd(pm_CmdPtnTransparency, 5);
    EXPECT_EQ(McVar.srcTransparency, 1u);
    EXPECT_EQ(McVar.ptnTransparency, 1u);
    // The code is cut to its low byte: 300 - 256 = 44. While raster graphics are active the
    // command is ignored, so the 0 sent next does not replace it.
    RunCmd(pm_CmdROP3, 300);
    EXPECT_EQ(GetCurrentROP3(), 44);
    McVar.rasterActive = 1;
    RunCmd(pm_CmdROP3, 0);
    EXPECT_EQ(GetCurrentROP3(), 44);
    McVar.rasterActive = 0;
    RunCmd(pm_CmdPixelPlace, 1);
    EXPECT_EQ(McVar.pixelPlacement, 1);
    // Unlike the transparency commands, which ignore a value out of range, this one falls back to
    // 0.
    RunCmd(pm_CmdPixelPlace, 2);
    EXPECT_EQ(McVar.pixelPlacement, 0);

    // The reference point is kept relative to the top margin, so y comes back as 2400. The refused
    // value 2 must leave the point at 0 as well as the mode.
    CrpCursor.crp__CAP = {1200, McVar.topMargin + 2400};
    RunCmd(pm_CmdSetPtnRef, 2);
    EXPECT_EQ(PmPrintmodel.pm_SetPtnRef, 0);
    EXPECT_EQ(PmPrintmodel.prp__CAP.x, 0);
    RunCmd(pm_CmdSetPtnRef, 1);
    EXPECT_EQ(PmPrintmodel.pm_SetPtnRef, 1);
    EXPECT_EQ(PmPrintmodel.prp__CAP.x, 1200);
    EXPECT_EQ(PmPrintmodel.prp__CAP.y, 2400);

    RunCmd(pm_CmdAreaFillId, 40);
    pm_McReset();
    EXPECT_EQ(McVar.areaFillId, 0);
    EXPECT_EQ(McVar.srcTransparency | McVar.ptnTransparency, 0u);
    EXPECT_EQ(PmPrintmodel.pm_SetPtnRef, 0);
    InitROP3();
    EXPECT_EQ(McVar.rop3, 252);
    EXPECT_EQ(McVar.hpglRop3, 234);
}

TEST_F(PrintModelTest, DisplayListRop3FoldsTheTransparencyModes) {
    struct Case {
        U8 rop;
        U32 source, pattern;
        U8 want;
    };
    // Reversing the bits and inverting them turns a code where 1 is white into one where 1 is
    // black: 0xFC becomes 0xC0. A transparent source then makes every bit with source 0 the
    // destination's, giving 0xE2. A transparent pattern does the same where the pattern is 0 and
    // the source 1, giving 0xC8, and both together give 0xEA.
    const Case kCases[] = {
        {252, 1, 1, 0xC0},  {252, 0, 0, 0xEA},  {252, 1, 0, 0xC8}, {252, 0, 1, 0xE2},
        {0xCC, 1, 1, 0xCC}, {0xF0, 1, 1, 0xF0}, {0, 1, 1, 0xFF},   {0xFF, 1, 1, 0x00},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(ConvertCmykRop3(c.rop, c.source, c.pattern), c.want) << int(c.rop) << c.source << c.pattern;
        // The print environment's ROP3 and source transparency, the caller's pattern transparency.
        McVar.rop3 = c.rop;
        McVar.srcTransparency = c.source;
        // The stored pattern transparency is set to the opposite of the argument, so a result that
        // used the stored one would differ.
        McVar.ptnTransparency = 1 - c.pattern;
        EXPECT_EQ(pm_DisplayListRop(c.pattern), c.want) << int(c.rop) << c.source << c.pattern;
    }
    McVar.rop3 = 0xB8;
    McVar.ptnTransparency = McVar.srcTransparency = 0;
    EXPECT_EQ(get_ROP3_for_image(), 0xA8);  // (0xB8 & 0xCF | 0x20) & 0x33 | 0x88
}

TEST_F(PrintModelTest, ResidentTilesAreTheSourcesDoubledWithTheirShareOfBlack) {
    // Black dots in each 16 x 16 source. Doubling both ways makes every dot four pixels, hence the
    // factor 4 below; pattern 13 is solid black and 14 is white.
    const int kBlackOf256[kResidentPatterns] = {4, 8, 32, 64, 112, 168, 216, 32, 32, 48, 48, 60, 88, 256, 0};
    for (U16 id = 0; id < kResidentPatterns; ++id) {
        const std::vector<U8> tile = Tile(id);
        int black = 0;
        for (U32 y = 0; y < 32; ++y)
            for (U32 x = 0; x < 32; ++x) {
                // Rows are 4 bytes with the leftmost pixel in the high bit. Tile pixel (5, 7) must
                // match column 2 of row 3 in the source.
                const bool bit = (tile[y * 4 + x / 8] >> (7 - x % 8)) & 1;
                black += bit;
                ASSERT_EQ(bit, bool((PM_PtnAry[id][y / 2] >> (15 - x / 2)) & 1))
                    << id << " " << x << "," << y;
            }
        EXPECT_EQ(black, kBlackOf256[id] * 4) << id;
    }
}

TEST_F(PrintModelTest, EveryPageGetsACopyOfTheTiles) {
    std::vector<std::vector<U8>> before;
    for (U16 id = 0; id < kResidentPatterns; ++id) before.push_back(Tile(id));
    const U32 first = PmPrintmodel.DRAM_PM_PtnAry;
    for (int page = 0; page < 3; ++page) {
        // The rectangle and its shading are set anew for each page, so every page carries a fill
        // and is delivered.
        McVar.rectWidth = McVar.rectHeight = 40;
        RunCmd(pm_CmdAreaFillId, 30);
        RunCmd(pf_CmdFillArea, 2);
        crp__FfPage();  // the old table goes with the page
    }
    EXPECT_EQ(env.pages().size(), 3u);
    EXPECT_NE(PmPrintmodel.DRAM_PM_PtnAry, first);
    // The named handles must move along with the table, or a fill would read a tile of a page
    // already gone.
    EXPECT_EQ(PmPrintmodel.DRAM_Shade1To2, pm_ResidentTile(0));
    EXPECT_EQ(PmPrintmodel.DRAM_WhitePtn, pm_ResidentTile(14));
    for (U16 id = 0; id < kResidentPatterns; ++id) EXPECT_EQ(Tile(id), before[id]) << id;
}

TEST_F(PrintModelTest, AMissingTileTableIsNeverWrittenAndIsAskedForAgain) {
    McVar.rectWidth = McVar.rectHeight = 40;
    RunCmd(pm_CmdAreaFillId, 50);
    crp__FfPage();
    // With the limit at what is already in use, no further allocation can succeed until 0 lifts it
    // below.
    ar_SetLimit(ar_InUse());
    crp__FfPage();  // a blank page ends; the next page's table can't be had
    EXPECT_EQ(PmPrintmodel.DRAM_PM_PtnAry, 0u);
    EXPECT_EQ(PmPrintmodel.DRAM_BlackPtn, 0u);
    EXPECT_EQ(pm_ResidentTile(13), 0u);
    pf_Initial();  // nothing to write into
    McVar.rectWidth = McVar.rectHeight = 40;
    RunCmd(pf_CmdFillArea, 2);
    EXPECT_EQ(SbBandstore.sb__DataExist, 0);  // nothing painted
    ar_SetLimit(0);
    RunCmd(pf_CmdFillArea, 2);  // the fill asks again
    EXPECT_NE(PmPrintmodel.DRAM_PM_PtnAry, 0u);
    crp__FfPage();
    ASSERT_FALSE(env.pages().empty());
    EXPECT_TRUE(testsupport::FindInkBox(env.pages().back().black));
}

TEST_F(PrintModelTest, ObjectListTilesAreGrey) {
    // The flag must be set before the table is made, since it decides the tile size: one byte a
    // pixel, 32 * 32, instead of one bit. A set source bit becomes 0 and a clear one 255.
    UevRecord.stUEV[kUevObjectList] = 1;
    InitDramPatternArry();
    pf_RGB_Initial();
    const std::vector<U8> tile = Tile(0, kResidentGreyTileBytes);
    for (U32 y = 0; y < 32; ++y)
        for (U32 x = 0; x < 32; ++x)
            ASSERT_EQ(tile[y * 32 + x], (PM_PtnAry[0][y / 2] >> (15 - x / 2)) & 1 ? 0 : 255) << x << "," << y;
    // The record is global, so the flag is cleared for the tests that follow in this process.
    UevRecord.stUEV[kUevObjectList] = 0;
}

}  // namespace
