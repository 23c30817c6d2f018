// Job and page control commands.
#include "pcl/jpc_control.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/emu_entry.hpp"
#include "support/page_env.hpp"

namespace {

using testsupport::PageEnv;
using testsupport::RunCmd;

// Zero is raised to 1. Values from 32768 up would be negative in a signed 16-bit count, so 40000
// and 65535 both give 32767.
TEST(JobControl, CopiesAreHeldBetweenOneAnd32767) {
    PageEnv env;
    for (auto [value, copies] :
         {std::pair{0, 1}, {1, 1}, {5, 5}, {32767, 32767}, {40000, 32767}, {65535, 32767}}) {
        RunCmd(jpc_CmdCopies, U16(value));
        EXPECT_EQ(McVar.copies, copies) << value;
    }
}

// Inputs outside the supported range go to its ends, 96 and 7200. Between units the smaller
// distance wins: 650 is 50 from 600 and 70 from 720. The tie at 660 goes up to 720.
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
    // One column is 720 units at 7200 units per inch, which the margin results below are multiples
    // of.
    McVar.hmi = 720;
    // The starting values stand for "unchanged" in the checks below. The right margin starts at
    // the page width, so it also serves as the cap.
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
    // The right margin is the far edge of the given column: (19 + 1) * 720 = 14400. The left
    // margin is the near edge, 10 * 720 = 7200.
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
    // The line height and its three quarters are separate fields, so a test that sets them
    // directly must keep them in step. The first baseline lies three quarters of a line below the
    // top margin: 3600 + 900.
    McVar.vmi = 1200;
    McVar.vmi3q = 900;
    RunCmd(jpc_CmdTopMargin, 3);
    EXPECT_EQ(McVar.topMargin, 3600);
    EXPECT_EQ(McVar.firstBaseline, 4500);
    EXPECT_EQ(crp__CAP.y, 4500);  // still floating
    // The text length counts from the top margin, not from the top of the page.
    RunCmd(jpc_CmdTextLength, 10);
    EXPECT_EQ(McVar.textBottom, 3600 + 12000);
}

TEST(JobControl, RegistrationOffsetsAreClampedNotWrapped) {
    PageEnv env;
    RunCmd(jpc_CmdLeftOffset, 720);  // 720 decipoints = 1 inch = 600 dots
    EXPECT_EQ(McVar.leftOffset, 600);
    RunCmd(jpc_CmdTopOffset, 360, 0, kSignMinus);
    EXPECT_EQ(McVar.topOffset, -300);
    // 65535 decipoints are about 54612 dots, which a signed 16-bit value would wrap to -10924. The
    // clamp has to come before any such narrowing.
    RunCmd(jpc_CmdLeftOffset, 65535);
    EXPECT_EQ(McVar.leftOffset, kMaxRegistrationDots);
    RunCmd(jpc_CmdTopOffset, 65535, 0, kSignMinus);
    EXPECT_EQ(McVar.topOffset, -kMaxRegistrationDots);
}

TEST(JobControl, SpacingCommands) {
    PageEnv env;
    // The value is lines per inch, so 7200 / 4 = 1800.
    RunCmd(jpc_CmdLineSpacing, 4);
    EXPECT_EQ(McVar.vmi, 1800);
    // Five lines per inch is not an accepted spacing, so the 1800 stays.
    RunCmd(jpc_CmdLineSpacing, 5);
    EXPECT_EQ(McVar.vmi, 1800);
    // Zero is a valid request here and gives 600, twelve lines per inch.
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
    // Neither 0 nor 1, so it must not switch the skip back on.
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
    // An arbitrary width, to show that turning the print direction leaves the column width alone.
    McVar.hmi = 700;
    // Degrees are stored as quarter turns: 90 becomes 1 and 270 becomes 3.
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
    // 66 * 1200 = 79200 units, at 12 units per dot. The job starts on paper 1, so code 0 proves a
    // change.
    RunCmd(jpc_CmdPageLength, 66);  // 6600 dots: Letter
    EXPECT_EQ(McVar.paperCode, 0u);
    EXPECT_EQ(McVar.lpHeight, 6600);
    McVar.leftMargin = 1000;
    crp__CAP = {3000, 50000};
    // Three lines are 300 dots, too short for a paper, yet the command still resets the left
    // margin and moves the CAP to the first baseline.
    RunCmd(jpc_CmdPageLength, 3);
    EXPECT_EQ(McVar.leftMargin, 0);
    EXPECT_EQ(crp__CAP.x, 0);
    EXPECT_EQ(crp__CAP.y, McVar.firstBaseline);
    // The length is passed by address: when the paper is kept, it is overwritten with the current
    // page height.
    S32 length = 20000;
    EXPECT_EQ(PageLengthDetection(5, &length), 5u);  // beyond every paper: kept
    EXPECT_EQ(length, McVar.lpHeight);
    length = 4000;
    EXPECT_EQ(PageLengthDetection(0, &length), 7u);
    // 90 lines of 1 inch wrap to a negative 16-bit length: the shortest paper, no read past
    // the table.
    length = -11536;
    // The length is 90 * 600 = 54000 dots, less 65536.
    EXPECT_EQ(PageLengthDetection(0, &length), 10u);
}

TEST(JobControl, PageSizeCodesSelectPapers) {
    PageEnv env;
    // Command values are not paper codes: 26 maps to 2 and 3 maps to 1.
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
    // Unlike an unknown duplex value, this bin number is not ignored: it replaces the 64 with 255.
    RunCmd(jpc_CmdBinSelect, 9);
    EXPECT_EQ(ulOutbinTray, 255u);
}

}  // namespace
