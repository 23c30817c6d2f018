/*
 * Plays the platform while the page code runs. The constructor fills the job record and brings the
 * paper table, cursor and page model to a start state, and the overridden kernel calls answer from
 * file-level variables it has set. When a page is checked in, its black plane is rendered at once
 * and stored with the page's parameters, so a test reads finished pages through pages(). Those
 * variables belong to no single environment, so only one should be in use at a time.
 */
#include "support/page_env.hpp"

#include <cstring>
#include <set>
#include <utility>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/job_control.hpp"
#include "base/job_entry.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/page_control.hpp"
#include "base/pattern.hpp"
#include "base/uev.hpp"
#include "graphics/pf_fill.hpp"
#include "host/kc_table.hpp"
#include "host/page_handover.hpp"
#include "host/rip_bridge.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/crp_paper.hpp"
#include "pcl/job/emu_entry.hpp"
#include "pcl/job/jpc_control.hpp"

namespace testsupport {
namespace {

U8 g_feed = 0;
U8 g_planeFill = 0;
bool g_planesClear = false;
std::vector<CheckedInPage> g_pages;
std::set<U32> g_refused;

// A refused paper has its code overwritten in place with 99; any other record comes back
// unchanged. The status is 0 both ways, so the caller can learn of a refusal only from the record.
KcArg SupportInfo(KcArg record, KcArg, KcArg, KcArg, KcArg) {
    U32* r = reinterpret_cast<U32*>(record);
    if (g_refused.count(r[0])) r[0] = 99;
    return 0;
}
// Band geometry at 600 dpi from the physical page: 100-dot margins, width rounded up to a multiple of 32
// pixels.
KcArg PageInfo(KcArg paper, KcArg, KcArg width, KcArg height, KcArg count) {
    // Width and height are in-out arguments: custom paper brings its size in through them, other
    // papers take it from the table. A page of 5100 x 6600 dots has 4900 printable across, rounded
    // up to 4928, and 6400 lines, which make 50 bands of 128.
    U16* w = reinterpret_cast<U16*>(width);
    U16* h = reinterpret_cast<U16*>(height);
    U32 pw = CrpPaper.CRP_PhyPgTab[paper].width, ph = CrpPaper.CRP_PhyPgTab[paper].height;
    if (paper == kPaperCustom) pw = *w, ph = *h;
    const U32 printable = pw - 200, length = ph - 200;
    *w = U16((printable + 31) / 32 * 32);
    *h = kBandLines;
    *reinterpret_cast<U32*>(count) = (length + kBandLines - 1) / kBandLines;
    return 0;
}
KcArg PaperInfo(KcArg, KcArg, KcArg, KcArg, KcArg) { return g_feed; }
KcArg CheckIn(KcArg pcb, KcArg, KcArg, KcArg, KcArg) {
    ++KcTable.ulCheckInCount;  // handed over (and printed) at once, as the platform counts it
    void* block = reinterpret_cast<void*>(pcb);
    const TY_PINFO* info = pcb_PInfoOf(block);
    const TY_PMEM* mem = pcb_PMemOf(block);
    CheckedInPage page{info->pageFlags,
                       info->paperCode,
                       U32(info->copies),
                       info->collatedCopies,
                       info->customWidth,
                       info->customHeight,
                       info->printableWidth,
                       info->printableHeight,
                       mem->bandWidth,
                       mem->bandHeight,
                       mem->bandCount,
                       info->orientation,
                       {},
                       {}};
    // One bit a dot, so a line takes width / 8 bytes, exact because PageInfo gives multiples of
    // 32. Only the last of the four planes gets a buffer; the others are passed as null.
    const U32 width = mem->bandWidth, lines = U32(mem->bandHeight) * mem->bandCount;
    std::vector<U8> plane(size_t(width / 8) * lines, g_planeFill);
    U8* planes[kPlaneCount] = {nullptr, nullptr, nullptr, plane.data()};
    U8 drawn[kMaxBands];
    RenderPage(block, planes, g_planesClear, drawn);
    page.black = FromPackedRows(plane.data(), int(width), int(lines), width / 8);
    for (U32 b = 0; b < kMaxBands; ++b)
        if (drawn[b]) page.drawnBands.push_back(b);
    RecordPage("checkin", page.black);
    g_pages.push_back(std::move(page));
    return 0;
}

}  // namespace

PageEnv::PageEnv(const PageEnvOptions& o) {
    // The arena and the kernel-call double come before the initialisers below, so that those
    // asking for memory or a platform answer find them ready.
    ar_Create(size_t(256) << 20);
    kc_.Override(KcCommon::PageCheckIn, CheckIn)
        .Override(KcCommon::PageInfo, PageInfo)
        .Override(KcCommon::GetSupportInfo, SupportInfo)
        .Override(KcSysInfoRunTime::InstalledPaperInfo, PaperInfo);
    kc_.Install();
    // Emptied here and not in the destructor: the pages of an environment stay readable until the
    // next one is made.
    g_pages.clear();
    g_feed = o.feedLongEdge;
    g_planeFill = o.planeFill;
    g_planesClear = o.planesClear;
    std::memset(UevRecord.stUEV, 0, sizeof UevRecord.stUEV);
    UevRecord.pstUEV = UevRecord.stUEV;
    UevRecord.stUEV[0] = o.paper;
    Put_U16(UevRecord.stUEV + 4, 1);
    Put_U16(UevRecord.stUEV + 10, o.customShortMm);
    Put_U16(UevRecord.stUEV + 12, o.customLongMm);
    UevRecord.stUEV[32] = o.orientation;
    UevRecord.stUEV[35] = o.autoCr;
    UevRecord.stUEV[43] = o.formLines;
    UevRecord.stUEV[51] = o.wideA4;
    McVar = {};
    McVar.patternId = kPatternBlack;
    InitDuplexVar();
    JpcControl.ubPaperType = 0;
    CrpPage.ubMediaSourceOrientation = g_feed;
    CrpPage.ubEnablePaperLand = CrpPage.ubEnablePaperSizeCommand = CrpPage.ubEnableOrientCommand = 0;
    ResetPageCounter();
    RipBridge.ul_skip_page = 0;
    CrpEject.pgSizeLast = o.paper;
    CrpEject.pgSrcLast = 0;
    SbBandstore.sb__DataExist = 0;
    sb_ResetJobState();
    sb_Initial();
    InitPaperTable(o.customShortMm, o.customLongMm);
    crp_SetMargin(0, 0);
    pf_Initial();
    crp_Initial();
    jpc_PaperLandInitial();
}

// Refusals are dropped at the end and not at the start, so RefusePaper can be called before an
// environment is made and still hold while it starts up.
PageEnv::~PageEnv() { g_refused.clear(); }

const std::vector<CheckedInPage>& PageEnv::pages() const { return g_pages; }

void PageEnv::RefusePaper(U32 paper) { g_refused.insert(paper); }

// The record is filled sign first, unlike the order of the parameters.
void SetValue(U16 integer, U16 fraction, U32 sign) { PaValue.pi__ValField = {sign, integer, fraction}; }

}  // namespace testsupport
