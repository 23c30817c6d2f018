// Job and page control commands.
#include "pcl/job/jpc_control.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>
#include <memory>
#include <utility>

#include "base/endcode.hpp"
#include "base/hooks.hpp"
#include "base/job_control.hpp"
#include "base/job_entry.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/job/emu_entry.hpp"
#include "support/page_env.hpp"
#include "support/page_images.hpp"
#include "support/pcl_job.hpp"

namespace {

using testsupport::PageEnv;
using testsupport::Esc;
using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::PclJobResult;
using testsupport::Rect;
using testsupport::RunCmd;
using testsupport::RunPclJob;

// ESC E resets the modules in the order the page model needs: the cursor and print model before
// the fonts and raster graphics that read them, the job layer after the marks, colour last.
TEST(JobControl, ResetRunsTheModulesInTheirFixedOrder) {
    EXPECT_EQ(hk_Order(HookEvent::kReset),
              (std::vector<std::string>{"crp_cursor:crp_Initial:100", "jpc_control:jpc_PaperLandInitial:150",
                                        "pm_printmodel:pm_Initial:200",
                                        "fi_romscan:fi_Reset:300", "prc_raster:prc_Initial:400",
                                        "pf_fill:pf_PathInitial:500", "cx_exchange:cx_Reset:600",
                                        "mc_macro:mc_Reset:700", "rback_readback:rback_Initial:800",
                                        "sp_spool:InitMmVariable:900", "pm_printmodel:InitROP3:1000",
                                        "cpg_context:cpg_IN_cmd:1100", "color_commands:ColorFeature_Init:1200",
                                        "color_dither:HighAdd_Mask_Initialize:1300"}));
}

TEST(JobControl, CopiesAreHeldBetweenOneAnd32767) {
    PageEnv env;
    for (auto [value, copies] :
         {std::pair{0, 1}, {1, 1}, {5, 5}, {32767, 32767}, {40000, 32767}, {65535, 32767}}) {
        RunCmd(jpc_CmdCopies, U16(value));
        EXPECT_EQ(McVar.copies, copies) << value;
    }
}

TEST(JobControl, UnitOfMeasureSnapsToTheNearestSupportedUnit) {
    for (auto [value, unit] : {std::pair{50, 96},
                               {97, 96},
                               {99, 100},
                               {700, 720},
                               {300, 300},
                               {7200, 7200},
                               {9000, 7200},
                               {0, 96},
                               {650, 600},
                               {660, 720}}) {
        EXPECT_EQ(jpc_UnitOfMeasure(U32(value)), unit) << value;
    }
}

TEST(JobControl, LargeMarginAndLengthValuesNeverBecomeNegative) {
    PageEnv env;
    McVar.hmi = 720;
    const S32 right = McVar.rightMargin, top = McVar.topMargin, bottom = McVar.textBottom;
    RunCmd(jpc_CmdLeftMargin, 40000);  // far beyond the right margin: ignored
    EXPECT_EQ(McVar.leftMargin, 0);
    RunCmd(jpc_CmdRightMargin, 40000);  // capped at the page width
    EXPECT_EQ(McVar.rightMargin, right);
    RunCmd(jpc_CmdTopMargin, 65535);  // beyond the page: ignored
    EXPECT_EQ(McVar.topMargin, top);
    RunCmd(jpc_CmdTextLength, 65535);
    EXPECT_EQ(McVar.textBottom, bottom);
    RunCmd(jpc_CmdLeftMargin, 10);
    EXPECT_EQ(McVar.leftMargin, 7200);
    EXPECT_EQ(CrpCursor.crp__CAP.x, 7200);  // the CAP follows a margin that passes it
    RunCmd(jpc_CmdRightMargin, 19);
    EXPECT_EQ(McVar.rightMargin, 14400);
    RunCmd(jpc_CmdRightMargin, 5);  // not right of the left margin: ignored
    EXPECT_EQ(McVar.rightMargin, 14400);
    jpc_CmdClrHoriMargins();
    EXPECT_EQ(McVar.leftMargin, 0);
    EXPECT_EQ(McVar.rightMargin, right);
}

TEST(JobControl, TopMarginAndTextLengthInLines) {
    PageEnv env;
    McVar.vmi = 1200;
    McVar.vmi3q = 900;
    RunCmd(jpc_CmdTopMargin, 3);
    EXPECT_EQ(McVar.topMargin, 3600);
    EXPECT_EQ(McVar.firstBaseline, 4500);
    EXPECT_EQ(CrpCursor.crp__CAP.y, 4500);  // still floating
    RunCmd(jpc_CmdTextLength, 10);
    EXPECT_EQ(McVar.textBottom, 3600 + 12000);
}

TEST(JobControl, RegistrationOffsetsAreClampedNotWrapped) {
    PageEnv env;
    RunCmd(jpc_CmdLeftOffset, 720);  // 720 decipoints = 1 inch = 600 dots
    EXPECT_EQ(McVar.leftOffset, 600);
    RunCmd(jpc_CmdTopOffset, 360, 0, kSignMinus);
    EXPECT_EQ(McVar.topOffset, -300);
    RunCmd(jpc_CmdLeftOffset, 65535);
    EXPECT_EQ(McVar.leftOffset, kMaxRegistrationDots);
    RunCmd(jpc_CmdTopOffset, 65535, 0, kSignMinus);
    EXPECT_EQ(McVar.topOffset, -kMaxRegistrationDots);
}

TEST(JobControl, SpacingCommands) {
    PageEnv env;
    RunCmd(jpc_CmdLineSpacing, 4);
    EXPECT_EQ(McVar.vmi, 1800);
    RunCmd(jpc_CmdLineSpacing, 5);
    EXPECT_EQ(McVar.vmi, 1800);
    RunCmd(jpc_CmdLineSpacing, 0);
    EXPECT_EQ(McVar.vmi, 600);
    RunCmd(jpc_CmdVMI, 8);  // 8/48 inch
    EXPECT_EQ(McVar.vmi, 1200);
    RunCmd(jpc_CmdVMI, 65535);  // beyond the page: ignored
    EXPECT_EQ(McVar.vmi, 1200);
    RunCmd(jpc_CmdHMI, 12);  // 12/120 inch
    EXPECT_EQ(McVar.hmi, 720);
    RunCmd(jpc_CmdPerforation, 0);
    EXPECT_EQ(McVar.perfSkip, 0);
    RunCmd(jpc_CmdPerforation, 2);
    EXPECT_EQ(McVar.perfSkip, 0);
}

TEST(JobControl, OrientationAndPrintDirection) {
    PageEnv env;
    RunCmd(jpc_CmdOrientation, 1);
    EXPECT_EQ(McVar.orientation, 1u);
    EXPECT_EQ(McVar.lpWidth, 6360);
    EXPECT_EQ(McVar.vmi, 1125);     // the job's paper: the job's VMI
    RunCmd(jpc_CmdOrientation, 4);  // ignored
    EXPECT_EQ(McVar.orientation, 1u);
    McVar.hmi = 700;
    RunCmd(jpc_CmdPrintDir, 90);
    EXPECT_EQ(McVar.printDirection, 1u);
    EXPECT_EQ(McVar.hmi, 700);
    RunCmd(jpc_CmdPrintDir, 45);  // ignored
    EXPECT_EQ(McVar.printDirection, 1u);
    RunCmd(jpc_CmdPrintDir, 270);
    EXPECT_EQ(McVar.printDirection, 3u);
}

TEST(JobControl, PageLengthPicksThePaperAndInvalidLengthsResetTheMargins) {
    PageEnv env({.paper = 1});
    McVar.vmi = 1200;
    RunCmd(jpc_CmdPageLength, 66);  // 6600 dots: Letter
    EXPECT_EQ(McVar.paperCode, 0u);
    EXPECT_EQ(McVar.lpHeight, 6600);
    McVar.leftMargin = 1000;
    CrpCursor.crp__CAP = {3000, 50000};
    RunCmd(jpc_CmdPageLength, 3);
    EXPECT_EQ(McVar.leftMargin, 0);
    EXPECT_EQ(CrpCursor.crp__CAP.x, 0);
    EXPECT_EQ(CrpCursor.crp__CAP.y, McVar.firstBaseline);
    S32 length = 20000;
    EXPECT_EQ(PageLengthDetection(5, &length), 5u);  // beyond every paper: kept
    EXPECT_EQ(length, McVar.lpHeight);
    length = 4000;
    EXPECT_EQ(PageLengthDetection(0, &length), 7u);
    // Below every bound, a negative length too: the shortest paper, no read past the table.
    length = -11536;
    EXPECT_EQ(PageLengthDetection(0, &length), 10u);
}

TEST(JobControl, PageSizeCodesSelectPapers) {
    PageEnv env;
    RunCmd(jpc_CmdPageSize, 26);
    EXPECT_EQ(McVar.paperCode, 2u);
    EXPECT_EQ(CrpPage.ubEnablePaperSizeCommand, 1);
    RunCmd(jpc_CmdPageSize, 3);
    EXPECT_EQ(McVar.paperCode, 1u);
    RunCmd(jpc_CmdPageSize, 999);  // not a page size: the paper stays
    EXPECT_EQ(McVar.paperCode, 1u);
}

TEST(JobControl, DuplexAndSideSelection) {
    PageEnv env;
    RunCmd(jpc_CmdDupControl, 2);
    EXPECT_EQ(JpcControl.ulDuplexMode, 2u);
    EXPECT_EQ(CrpPage.PageCounter, 1u);
    RunCmd(jpc_CmdDupPagSideSel, 2);
    EXPECT_EQ(JpcControl.ulDuplexSide, 2u);
    RunCmd(jpc_CmdDupControl, 3);  // ignored
    EXPECT_EQ(JpcControl.ulDuplexMode, 2u);
    RunCmd(jpc_CmdBinSelect, 3);
    EXPECT_EQ(JpcControl.ulOutbinTray, 64u);
    RunCmd(jpc_CmdBinSelect, 9);
    EXPECT_EQ(JpcControl.ulOutbinTray, 255u);
}

TEST(JobControl, PageLengthsBeyondSixteenBitsKeepThePaper) {
    PageEnv env;
    RunCmd(jpc_CmdVMI, 48);  // one inch
    ASSERT_EQ(McVar.vmi, 7200);
    const S32 height = McVar.lpHeight;
    RunCmd(jpc_CmdPageLength, 200);  // 120000 dots: beyond every paper, not a wrapped length
    EXPECT_EQ(McVar.paperCode, 0u);
    EXPECT_EQ(McVar.lpHeight, height);
    EXPECT_GT(McVar.textBottom, McVar.topMargin);
}

// The wait for printed pages against a platform whose printed-page count moves as the script says.
struct WaitCase {
    const char* what;
    KcArg handedOver;
    std::vector<KcArg> printed;  // what each look finds; the last value repeats
    int cancelAtLook;            // the job is cancelled at this look (0 never)
    int looks;                   // looks until the wait ends
};

TEST(JobControl, WaitForPrintedPagesEndsWithoutSpinning) {
    const WaitCase cases[] = {
        {"no page outstanding", 0, {0}, 0, 1},
        {"every page printed already", 2, {2}, 0, 1},
        {"the platform counts more than were handed over", 2, {5}, 0, 1},
        {"printed pages catch up", 3, {0, 1, 1, 2, 3}, 0, 5},
        {"cancelled while pages never print", 3, {1}, 3, 3},
    };
    for (const WaitCase& c : cases) {
        PageEnv env;
        int looks = 0;
        KcDouble::Current()
            ->Override(KcMiscel::GetCheckInCount, [&](KcArg, KcArg, KcArg, KcArg, KcArg) { return c.handedOver; })
            .Override(KcMiscel::GetCompleteCount, [&](KcArg, KcArg, KcArg, KcArg, KcArg) {
                ++looks;
                if (looks == c.cancelAtLook) Endcode.slIntStatus = kCancelled;
                return c.printed[std::min<size_t>(size_t(looks), c.printed.size()) - 1];
            });
        const auto start = std::chrono::steady_clock::now();
        jpc_WaitPagesPrinted();
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(looks, c.looks) << c.what;
        // Between two looks it sleeps rather than asks again at once.
        EXPECT_GE(waited, std::chrono::nanoseconds(kPrintedPagePollNs) * (c.looks - 1)) << c.what;
        Endcode.slIntStatus = 0;
    }
}

TEST(JobControl, FlushAllPagesEjectsOnlyForOne) {
    const PclJobResult flushed = RunPclJob(Rect(10, 10) + Esc("&r1F") + Rect(10, 10));
    EXPECT_EQ(flushed.pages.size(), 2u);
    EXPECT_EQ(CrpCursor.crp__CAP.x, 0);  // homed after the eject (the last mark is drawn at the cursor)
    EXPECT_EQ(RunPclJob(Rect(10, 10) + Esc("&r0F") + Rect(10, 10)).pages.size(), 1u);
}

// Where the cursor lands after margin, spacing, unit and registration commands, seen on the page:
// a 1 x 1 unit mark at the cursor, in dots from the mark of ESC * p 0 x 0 Y (the left edge of the
// logical page, at the default top margin of half an inch).
struct PlacementCase {
    std::string commands;
    int x, y;
};

TEST(JobControl, CommandsMoveTheCursorOnThePage) {
    const auto markAt = [](const std::string& commands) -> std::optional<InkBox> {
        const PclJobResult run = RunPclJob(commands + Rect(1, 1));
        if (run.pages.size() != 1) return std::nullopt;
        return FindInkBox(run.pages[0]);
    };
    const std::optional<InkBox> corner = markAt(Esc("*p0x0Y"));
    ASSERT_TRUE(corner.has_value());
    const PlacementCase cases[] = {
        {Esc("&k12H") + Esc("&a5L") + "\r" + Esc("*p0Y"), 300, 0},              // 5 columns of 1/10 inch
        {Esc("&k12H") + Esc("&a5L") + Esc("9") + "\r" + Esc("*p0Y"), 0, 0},    // margins cleared again
        {Esc("&l6D") + Esc("&l2E"), 0, -25},          // two lines of top margin, then 3/4 of a line
        {Esc("&l6D") + Esc("&l2E") + "\n", 0, 75},   // and one line on
        {Esc("&l12D") + "\n\n", 0, 138},            // 12 lines per inch: 3/4 of a line and two lines
        {Esc("&l8C") + "\n", 0, 175},                // VMI 8/48 inch
        {Esc("&l720U") + Esc("*p0x0Y"), 600, 0},      // one inch to the right
        {Esc("&l360Z") + Esc("*p0x0Y"), 0, 300},      // half an inch down
        {Esc("&l-360U") + Esc("*p300x0Y"), 300, 0},   // half an inch back from one inch
        {Esc("&u600D") + Esc("*p600x0Y"), 600, 0},    // 600 units per inch
        {Esc("&u50D") + Esc("*p96x0Y"), 600, 0},      // 96 units per inch
    };
    for (const PlacementCase& c : cases) {
        const std::optional<InkBox> mark = markAt(c.commands);
        ASSERT_TRUE(mark.has_value()) << c.commands.substr(1);
        EXPECT_EQ(mark->x0 - corner->x0, c.x) << c.commands.substr(1);
        EXPECT_EQ(mark->y0 - corner->y0, c.y) << c.commands.substr(1);
    }
}

TEST(JobControl, MediaNamesCountEveryByte) {
    for (auto [job, type] : {std::pair<std::string, int>{Esc("&n6WdPlain"), 1},
                             {Esc("&n7WdPlain") + std::string(1, '\0'), 0},
                             {Esc("&n12WdHP Matte 90"), 1},
                             {Esc("&n11WdCard Stock"), 34},
                             {Esc("&n21WdPlainPlainPlainPl"), 0},
                             {Esc("&n6Wdplain"), 0}}) {
        RunPclJob(job);
        EXPECT_EQ(JpcControl.ubPaperType, type) << job.substr(1);
    }
}

}  // namespace
