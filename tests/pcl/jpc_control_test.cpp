// Job and page control commands.
#include "pcl/jpc_control.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>
#include <memory>
#include <utility>

#include "base/endcode.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/emu_entry.hpp"
#include "support/page_env.hpp"
#include "support/pcl_job.hpp"

namespace {

using testsupport::PageEnv;
using testsupport::Esc;
using testsupport::PclJobResult;
using testsupport::Rect;
using testsupport::RunCmd;
using testsupport::RunPclJob;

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
    EXPECT_EQ(crp__CAP.x, 7200);  // the CAP follows a margin that passes it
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
    EXPECT_EQ(crp__CAP.y, 4500);  // still floating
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
    crp__CAP = {3000, 50000};
    RunCmd(jpc_CmdPageLength, 3);
    EXPECT_EQ(McVar.leftMargin, 0);
    EXPECT_EQ(crp__CAP.x, 0);
    EXPECT_EQ(crp__CAP.y, McVar.firstBaseline);
    S32 length = 20000;
    EXPECT_EQ(PageLengthDetection(5, &length), 5u);  // beyond every paper: kept
    EXPECT_EQ(length, McVar.lpHeight);
    length = 4000;
    EXPECT_EQ(PageLengthDetection(0, &length), 7u);
}

TEST(JobControl, PageSizeCodesSelectPapers) {
    PageEnv env;
    RunCmd(jpc_CmdPageSize, 26);
    EXPECT_EQ(McVar.paperCode, 2u);
    EXPECT_EQ(ubEnablePaperSizeCommand, 1);
    RunCmd(jpc_CmdPageSize, 3);
    EXPECT_EQ(McVar.paperCode, 1u);
    RunCmd(jpc_CmdPageSize, 999);  // not a page size: the paper stays
    EXPECT_EQ(McVar.paperCode, 1u);
}

TEST(JobControl, DuplexAndSideSelection) {
    PageEnv env;
    RunCmd(jpc_CmdDupControl, 2);
    EXPECT_EQ(ulDuplexMode, 2u);
    EXPECT_EQ(PageCounter, 1u);
    RunCmd(jpc_CmdDupPagSideSel, 2);
    EXPECT_EQ(ulDuplexSide, 2u);
    RunCmd(jpc_CmdDupControl, 3);  // ignored
    EXPECT_EQ(ulDuplexMode, 2u);
    RunCmd(jpc_CmdBinSelect, 3);
    EXPECT_EQ(ulOutbinTray, 64u);
    RunCmd(jpc_CmdBinSelect, 9);
    EXPECT_EQ(ulOutbinTray, 255u);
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
                if (looks == c.cancelAtLook) slIntStatus = kCancelled;
                return c.printed[std::min<size_t>(size_t(looks), c.printed.size()) - 1];
            });
        const auto start = std::chrono::steady_clock::now();
        jpc_WaitPagesPrinted();
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(looks, c.looks) << c.what;
        // Between two looks it sleeps rather than asks again at once.
        EXPECT_GE(waited, std::chrono::nanoseconds(kPrintedPagePollNs) * (c.looks - 1)) << c.what;
        slIntStatus = 0;
    }
}

TEST(JobControl, FlushAllPagesEjectsOnlyForOne) {
    const PclJobResult flushed = RunPclJob(Rect(10, 10) + Esc("&r1F") + Rect(10, 10));
    EXPECT_EQ(flushed.pages.size(), 2u);
    EXPECT_EQ(crp__CAP.x, 0);  // homed after the eject (the last mark is drawn at the cursor)
    EXPECT_EQ(RunPclJob(Rect(10, 10) + Esc("&r0F") + Rect(10, 10)).pages.size(), 1u);
}

TEST(JobControl, MediaNamesCountEveryByte) {
    for (auto [job, type] : {std::pair<std::string, int>{Esc("&n6WdPlain"), 1},
                             {Esc("&n7WdPlain") + std::string(1, '\0'), 0},
                             {Esc("&n12WdHP Matte 90"), 1},
                             {Esc("&n11WdCard Stock"), 34},
                             {Esc("&n21WdPlainPlainPlainPl"), 0},
                             {Esc("&n6Wdplain"), 0}}) {
        RunPclJob(job);
        EXPECT_EQ(ubPaperType, type) << job.substr(1);
    }
}

}  // namespace
