// The PCL / HP-GL/2 context exchange: the picture frame, anchor and plot size commands, what
// ESC % # B hands HP-GL/2 in physical-page units in every orientation, and what ESC % # A gives
// back to PCL.
#include "pcl/job/cx_exchange.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/context_exchange.hpp"
#include "base/geometry.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "hpgl/cpg_context.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_page.hpp"
#include "support/pcl_job.hpp"

namespace {

using testsupport::Esc;
using testsupport::MoveTo;
using testsupport::PclJobResult;
using testsupport::Rect;
using testsupport::RunPclJob;
using testsupport::SamePixels;

std::string Text(const CrpPoint& p) { return '(' + std::to_string(p.x) + ", " + std::to_string(p.y) + ')'; }

TEST(ContextExchange, FrameAndPlotSizeCommands) {
    RunPclJob("");
    const U32 defaultWidth = U32(McVar.lpWidth) * 12, defaultHeight = U32(McVar.textBottom - McVar.topMargin);
    EXPECT_EQ(McVar.pictureFrameWidth, defaultWidth);
    EXPECT_EQ(McVar.pictureFrameHeight, defaultHeight);
    EXPECT_EQ(McVar.anchorX, 0u);
    EXPECT_EQ(McVar.anchorY, U32(McVar.topMargin));

    RunPclJob(Esc("*c1440.5x720Y") + Esc("*c2.5k1L"));
    EXPECT_EQ(McVar.pictureFrameWidth, 14405u);  // decipoints x 10
    EXPECT_EQ(McVar.pictureFrameHeight, 7200u);
    EXPECT_EQ(CxExchange.HPlotSize, 2.5f);
    EXPECT_EQ(CxExchange.VPlotSize, 1.0f);

    RunPclJob(Esc("*c1440x720Y") + Esc("*c0x0Y"));
    EXPECT_EQ(McVar.pictureFrameWidth, defaultWidth);
    EXPECT_EQ(McVar.pictureFrameHeight, defaultHeight);
    RunPclJob(Esc("&l1O") + Esc("&a90P") + Esc("*c0Y"));  // across the print direction: the margins
    EXPECT_EQ(McVar.pictureFrameHeight, U32(McVar.rightMargin - McVar.leftMargin));

    // The change levels: the exchange's own, and HP-GL/2's, cleared when PCL is entered again.
    const struct {
        std::string commands;
        U32 change;
        U8 hpgl;
    } levels[] = {
        {"", 0, 0},
        {Esc("*c2K"), 1, 2},
        {Esc("*c2K") + Esc("*c720X"), 2, 3},
        {Esc("*c5T"), 0, 3},  // the anchor stays
        {Esc("*c0T"), 3, 3},
        {Esc("*c0T") + Esc("*c2L"), 3, 3},
        {Esc("&l1O"), 4, 4},
        {Esc("E"), 5, 5},
    };
    for (const auto& c : levels) {
        RunPclJob(MoveTo(30, 40) + Esc("%0B") + Esc("%0A") + c.commands);
        EXPECT_EQ(CxExchange.cx_Change, c.change) << c.commands;
        EXPECT_EQ(GetPCLEnvironmentValue(), c.hpgl) << c.commands;
        if (c.commands == Esc("*c5T")) {
            EXPECT_EQ(McVar.anchorX, 0u);
            EXPECT_EQ(McVar.anchorY, U32(McVar.topMargin));
        }
    }
}

TEST(ContextExchange, PlotSizeIsTheFrameSizeUnlessGiven) {
    RunPclJob(Esc("*c1440x720Y") + Esc("%0B"));
    EXPECT_EQ(CxExchange.cx_Mode, 1u);
    EXPECT_EQ(CxExchange.cx_HPlotSize, 2.0f);
    EXPECT_EQ(CxExchange.cx_VPlotSize, 1.0f);
    RunPclJob(Esc("*c1440x720Y") + Esc("*c2.5K") + Esc("%0B"));
    EXPECT_EQ(CxExchange.cx_HPlotSize, 2.5f);
    EXPECT_EQ(CxExchange.cx_VPlotSize, 1.0f);
}

// In each orientation: the frame anchored at the cursor, handed over with the cursor; the corners
// lie where the orientation turns the logical page, and the cursor comes back unchanged.
TEST(ContextExchange, FrameAndCursorHandedOverInEveryOrientation) {
    for (U32 orientation = 0; orientation < 4; ++orientation) {
        const std::string setUp = Esc("&l" + std::to_string(orientation) + "O") + MoveTo(60, 90) +
                                  Esc("*c0T") + Esc("*c1440x720Y");  // 2 x 1 inch
        RunPclJob(setUp + Esc("%1B"));
        const std::string o = "orientation " + std::to_string(orientation);
        const S32 FW = 14400, FH = 7200, W = McVar.lpWidth * 12, H = McVar.lpHeight * 12;
        const CrpPoint A = {CxExchange.cx_CapX, CxExchange.cx_CapY};  // the anchor is where the cursor was
        EXPECT_EQ(CxExchange.cx_TxferCap, 0u) << o;        // taken over by HP-GL/2
        EXPECT_EQ(CxExchange.cx_Orient, orientation);
        EXPECT_EQ(CxExchange.cx_PaXmax, U16(McVar.printableWidth));
        EXPECT_EQ(CxExchange.cx_PaYmax, U16(McVar.printableHeight));
        const bool across = orientation & 1;
        EXPECT_EQ(CxExchange.cx_PaPf2.x - CxExchange.cx_PaPf1.x, across ? FH : FW) << o;
        EXPECT_EQ(CxExchange.cx_PaPf2.y - CxExchange.cx_PaPf1.y, across ? FW : FH) << o;
        EXPECT_EQ(CxExchange.cx_PaLp2.x - CxExchange.cx_PaLp1.x, across ? H : W) << o;
        EXPECT_EQ(CxExchange.cx_PaLp2.y - CxExchange.cx_PaLp1.y, across ? W : H) << o;
        const CrpPoint frameAnchorCorner[4] = {CxExchange.cx_PaPf1,
                                               {CxExchange.cx_PaPf1.x, CxExchange.cx_PaPf2.y},
                                               CxExchange.cx_PaPf2,
                                               {CxExchange.cx_PaPf2.x, CxExchange.cx_PaPf1.y}};
        EXPECT_EQ(Text(frameAnchorCorner[orientation]), Text(A)) << o;
        const CrpPoint pageOriginCorner[4] = {CxExchange.cx_PaLp1,
                                              {CxExchange.cx_PaLp1.x, CxExchange.cx_PaLp2.y},
                                              CxExchange.cx_PaLp2,
                                              {CxExchange.cx_PaLp2.x, CxExchange.cx_PaLp1.y}};
        EXPECT_EQ(Text(pageOriginCorner[orientation]), Text(CxExchange.cxLogicalOrigin)) << o;

        // Back with the cursor: where it was. Back without: where it was. Entered without it and
        // back with it: HP-GL/2's pen, at the frame's lower-left corner, becomes the cursor.
        for (const char* sequence : {"%1B\x1b%1A", "%1B\x1b%0A", "%0B\x1b%1A"}) {
            RunPclJob(setUp + Esc(sequence));
            EXPECT_EQ(CxExchange.cx_Mode, 0u);
            const bool toFrameOrigin = sequence[1] == '0';
            EXPECT_EQ(CrpCursor.crp__CAP.x, 60 * 24) << o << " " << sequence;
            EXPECT_EQ(CrpCursor.crp__CAP.y, McVar.topMargin + 90 * 24 + (toFrameOrigin ? FH : 0))
                << o << " " << sequence;
        }
    }
}

TEST(ContextExchange, EnteringWithoutTheCursorLeavesTheHandedCursorAlone) {
    RunPclJob(MoveTo(60, 90) + Esc("%0B"), [] { CxExchange.cx_CapX = 123, CxExchange.cx_CapY = 456; });
    EXPECT_EQ(CxExchange.cx_Mode, 1u);
    EXPECT_EQ(CxExchange.cx_CapX, 123);
    EXPECT_EQ(CxExchange.cx_CapY, 456);

    const CrpPoint before = {240, 360 + CRP_PuDefTaVMarg};
    RunPclJob(MoveTo(10, 15) + Esc("%1A") + Esc("%0A") + Esc("%1B") + Esc("%1B"));  // PCL ignores ESC % # A
    EXPECT_EQ(CxExchange.cx_Mode, 1u);
    EXPECT_EQ(CrpCursor.crp__CAP.x, before.x);
    EXPECT_EQ(CrpCursor.crp__CAP.y, before.y);
}

TEST(ContextExchange, LeavingHpglRestoresThePclSettingsItKept) {
    RunPclJob("");
    McVar.hmi = 720;
    McVar.activeSlot = 1;
    McVar.srcTransparency = 1;
    McVar.ptnTransparency = 1;
    PaValue.pi__ValField = {};
    cx_CmdEnterHPGL();
    McVar.hmi = 100;
    McVar.activeSlot = 0;
    McVar.srcTransparency = McVar.ptnTransparency = 0;
    CxExchange.cx_TxferCap = 0;
    cx_CmdEnterPCL();
    EXPECT_EQ(McVar.hmi, 720);
    EXPECT_EQ(McVar.activeSlot, 1);
    EXPECT_EQ(McVar.srcTransparency, 1u);
    EXPECT_EQ(McVar.ptnTransparency, 1u);
    EXPECT_EQ(CxHpglMode(), 0u);
}

// A plot entered and left between two rectangles (the pen not moved) leaves the
// second where it would be without it.
TEST(ContextExchange, TextAroundAPlotLandsAsWithoutIt) {
    for (U32 orientation = 0; orientation < 4; ++orientation) {
        const std::string turn = Esc("&l" + std::to_string(orientation) + "O");
        const PclJobResult job = RunPclJob(turn + MoveTo(50, 70) + Rect(10, 10) + Esc("%1B") +
                                           "PU;SP1;" + Esc("%1A") + Rect(20, 5));
        const PclJobResult want = RunPclJob(turn + MoveTo(50, 70) + Rect(10, 10) + Rect(20, 5));
        ASSERT_EQ(job.pages.size(), 1u);
        EXPECT_TRUE(SamePixels(job.pages[0], want.pages.at(0))) << orientation;
    }
}

}  // namespace
