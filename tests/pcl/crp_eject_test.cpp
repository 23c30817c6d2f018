// Page eject and page end: blank pages, duplex sides, copies and the page information.
#include "pcl/crp_eject.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/job_control.hpp"
#include "base/mcvar.hpp"
#include "base/page_control.hpp"
#include "base/uev.hpp"
#include "host/rip_bridge.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/crp_paper.hpp"
#include "pcl/job/jpc_control.hpp"
#include "support/call_trace.hpp"
#include "support/page_env.hpp"

namespace {

using testsupport::PageEnv;

void MarkAndEject() {
    SbBandstore.sb__DataExist = 1;
    crp__FfPage();
}

TEST(PageEject, BlankPagesAreSkippedOnlyWhenAskedAndNotInDuplex) {
    PageEnv env;
    UevRecord.stUEV[53] = 1;
    crp__FfPage();
    EXPECT_EQ(env.pages().size(), 0u);
    EXPECT_EQ(RipBridge.ul_skip_page, 1u);
    EXPECT_EQ(CrpEject.in_ffpage, 0);
    MarkAndEject();
    EXPECT_EQ(env.pages().size(), 1u);
    UevRecord.stUEV[6] = 1;  // duplex: the blank page is produced
    crp__FfPage();
    EXPECT_EQ(env.pages().size(), 2u);
    EXPECT_EQ(RipBridge.ul_skip_page, 1u);
    UevRecord.stUEV[6] = 0;
    UevRecord.stUEV[53] = 0;
    crp__FfPage();
    EXPECT_EQ(env.pages().size(), 3u);
}

struct DuplexCase {
    U8 job;   // job record byte 6
    U32 pcl;  // PCL duplex mode
    std::vector<U32> flags;
};

TEST(PageEject, DuplexFlagsFollowTheSideCounter) {
    const DuplexCase cases[] = {
        {0, 255, {0, 0, 0}},
        {1, 255, {1, 3, 1}},
        {2, 255, {5, 7, 5}},
        {5, 255, {0x21, 0x23, 0x21}},
        {6, 255, {0x25, 0x27, 0x25}},
        {1, 0, {0, 0, 0}},  // PCL simplex overrides the job
        {0, 2, {5, 7, 5}},  // PCL short edge
        {0, 1, {1, 3, 1}},
        {4, 255, {5, 7, 5}},
    };
    for (const auto& c : cases) {
        PageEnv env;
        UevRecord.stUEV[6] = c.job;
        JpcControl.ulDuplexMode = c.pcl;
        for (size_t i = 0; i < c.flags.size(); ++i) MarkAndEject();
        ASSERT_EQ(env.pages().size(), c.flags.size());
        for (size_t i = 0; i < c.flags.size(); ++i)
            EXPECT_EQ(env.pages()[i].pageFlags, c.flags[i])
                << "job " << int(c.job) << " pcl " << c.pcl << " page " << i;
    }
}

TEST(PageEject, PaperChangeOnABackSideStartsANewSheet) {
    PageEnv env;
    UevRecord.stUEV[6] = 1;
    MarkAndEject();  // front
    crp_SetPage(1);  // Legal while the back side is due
    MarkAndEject();
    ASSERT_EQ(env.pages().size(), 2u);
    EXPECT_EQ(env.pages()[1].pageFlags, 1u);
    EXPECT_EQ(env.pages()[1].paperCode, 1u);
}

TEST(PageEject, CopiesCollateAndCustomSize) {
    {
        PageEnv env;
        UevRecord.stUEV[19] = 1;
        Put_U16(UevRecord.stUEV + 4, 3);
        McVar.copies = 3;
        MarkAndEject();
        EXPECT_EQ(env.pages()[0].copies, 1u);
        EXPECT_EQ(env.pages()[0].collatedCopies, 3u);
    }
    {
        PageEnv env;
        McVar.copies = 5;
        MarkAndEject();
        EXPECT_EQ(env.pages()[0].copies, 5u);
        EXPECT_EQ(env.pages()[0].collatedCopies, 1u);
    }
    PageEnv env({.paper = 21, .customShortMm = 100, .customLongMm = 200});
    MarkAndEject();
    const auto& page = env.pages()[0];
    EXPECT_EQ(page.paperCode, 21u);
    EXPECT_EQ(page.customWidth, 1000u);
    EXPECT_EQ(page.customHeight, 2000u);
    EXPECT_EQ(page.printableWidth, S32(MilliToDot(100)) - 200);
    EXPECT_EQ(page.bandHeight, 128u);
}

TEST(PageEject, PageInformationOfALetterPage) {
    PageEnv env({.orientation = 1});
    MarkAndEject();
    const auto& page = env.pages()[0];
    EXPECT_EQ(page.paperCode, 0u);
    EXPECT_EQ(page.printableWidth, 4900);
    EXPECT_EQ(page.printableHeight, 6400);
    EXPECT_EQ(page.bandWidth, 4928u);
    EXPECT_EQ(page.bandCount, 50u);
    EXPECT_EQ(page.orientation, 1);
    EXPECT_EQ(page.pageFlags, 0u);
    // The page end does not move the cursor; the form feed places it.
    CrpCursor.crp__CAP = {1234, 5678};
    crp__EndPage();
    EXPECT_EQ(CrpCursor.crp__CAP.x, 1234);
    EXPECT_EQ(CrpCursor.crp__CAP.y, 5678);
}

// The modules above the page end take part in it through the page events, in the order the page
// end has always called them: the pending marks, the overlay, the footer, the closing of HP-GL/2's
// orders, the lists each module hands over with the page, the next page's lists, and (once the
// page was handed over and released) the next page's counts.
TEST(PageEject, PageEventsRunTheModulesInTheirFixedOrder) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(hk_Order(HookEvent::kPagePaint), (Names{"prc_raster:prb_Paint:100"}));
    EXPECT_EQ(hk_Order(HookEvent::kPageOverlay), (Names{"mc_macro:mc_PageOverlay:100"}));
    EXPECT_EQ(hk_Order(HookEvent::kObjectListEject),
              (Names{"rgbr_render:ObjectList_EjectPage:100", "rgbr_store:RGB_Page_Initial:200"}));
    EXPECT_EQ(hk_Order(HookEvent::kPageEnd), (Names{"pp_hexdump:PrintFooter:100"}));
    EXPECT_EQ(hk_Order(HookEvent::kPageClose), (Names{"sl_output:SL_EndPage:100"}));
    EXPECT_EQ(hk_Order(HookEvent::kPageRecord),
              (Names{"prb_blocks:prb_RecordPage:100", "pm_userpattern:pm_RecordPatterns:200",
                     "pm_printmodel:pm_RecordTables:300", "color_commands:ColorRecordPage:400"}));
    EXPECT_EQ(hk_Order(HookEvent::kPageLists),
              (Names{"sl_output:SL_BeginPage:100", "sl_output:NoteResidentFill:150",
                     "crp_eject:ForgetRasterList:200", "pm_userpattern:pm_ForgetPatterns:300",
                     "pm_printmodel:pm_StartTables:400", "sl_output:RenewResidentFill:500"}));
    EXPECT_EQ(hk_Order(HookEvent::kPageStart), (Names{"prb_blocks:prb_StartPage:100"}));
    EXPECT_EQ(hk_Order(HookEvent::kAssemblyPrologue), (Names{"crp_eject:crp_AssemblyPrologue:100"}));

    PageEnv env;
    const std::set<std::string> pageHooks = {
        "prb_Paint",         "mc_PageOverlay",  "PrintFooter",     "SL_EndPage",    "prb_RecordPage",
        "pm_RecordPatterns", "pm_RecordTables", "ColorRecordPage", "SL_BeginPage",  "ForgetRasterList",
        "pm_ForgetPatterns", "pm_StartTables",  "pm_PatternRls",   "prb_StartPage", "ObjectList_EjectPage"};
    CallTrace trace;
    MarkAndEject();
    ASSERT_EQ(env.pages().size(), 1u);
    Names ran;
    for (const std::string& call : trace.calls())
        if (pageHooks.count(call)) ran.push_back(call);
    EXPECT_EQ(ran, (Names{"prb_Paint", "mc_PageOverlay", "PrintFooter", "SL_EndPage", "prb_RecordPage",
                          "pm_RecordPatterns", "pm_RecordTables", "ColorRecordPage", "SL_BeginPage",
                          "ForgetRasterList", "pm_ForgetPatterns", "pm_StartTables", "pm_PatternRls",
                          "prb_StartPage"}));
}

// The host's page assembly finds its prologue with the page records, through the page end.
TEST(PageEject, TheAssemblyPrologueLiesWithThePageRecords) {
    PageEnv env;
    U32 prologue = 0;
    hk_Run(HookEvent::kAssemblyPrologue, {.address = &prologue});
    ASSERT_NE(prologue, 0u);
    EXPECT_EQ(prologue, ar_Addr(CrpEject.pstDL) + U32(sizeof(TY_DL)));  // right after the records
    U32 again = 0;  // asked again (every band of every page), it needs no new memory
    hk_Run(HookEvent::kAssemblyPrologue, {.address = &again});
    EXPECT_EQ(again, prologue);
}

}  // namespace
