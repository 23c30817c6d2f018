// Page eject and page end.
#include "pcl/crp_eject.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/color_job.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/job_control.hpp"
#include "base/kcall.hpp"
#include "base/macro_state.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "base/uev.hpp"
#include "host/rip_bridge.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_page.hpp"

namespace {

// The page's records and the page geometry values in one arena block, obtained once per arena.
struct PageRecords {
    U16 bandWidth;  // filled by the platform's page-info call
    U16 bandHeight;
    U32 bandCount;
    TY_PCB pcb;
    TY_PID pid;
    TY_PINFO pinfo;
    TY_PMEM pmem;
    TY_DL dl;
    U8 prologue[24];  // the page assembly's execution prologue
};

U32 PageFlags(U32 paper, U32 source) {
    const U32 D = JpcControl.ulDuplexMode;
    const U32 J = Uev_Byte(kUevDuplex);
    U32 flags = 0;
    if (D == 1 || D == 2 || (J >= 1 && J <= 6)) {
        // A back side that changes paper or source starts a new sheet.
        if (GetPageCounter() == 0 && (paper != CrpEject.pgSizeLast || source != CrpEject.pgSrcLast))
            IncPageCounter();
        flags = GetPageCounter() == 0 ? kPageFlagDuplex | kPageFlagBack : kPageFlagDuplex;
        if (J == 5 || J == 6) flags |= kPageFlagReversed;
        if (J == 3 || J == 4) {
            if (J == 4) flags |= kPageFlagShortEdge;
        } else if (D == 2) {
            flags |= kPageFlagShortEdge;
        } else if (D != 1) {
            if (J == 2 || J == 6) flags |= kPageFlagShortEdge;
            if (D == 0) flags = 0;
        }
        IncPageCounter();
    }
    if (CrpEject.OpcCleaningMode) flags |= kPageFlagCleaning;
    return flags;
}

}  // namespace

U32 crp_AssemblyPrologue() {
    if (!crp_AllocPageRecords()) return 0;
    return ar_Addr(CrpEject.pstPCB) - U32(offsetof(PageRecords, pcb)) + U32(offsetof(PageRecords, prologue));
}

void crp_ForgetPageRecords() {
    CrpEject.pstPCB = nullptr;
    CrpEject.pstPID = nullptr;
    CrpEject.pstPInfo = nullptr;
    CrpEject.pstPMem = nullptr;
    CrpEject.pstDL = nullptr;
    CrpPage.puwBandWidth = nullptr;
    CrpPage.puwBandHeight = nullptr;
    SbBandstore.pulBandNumber = nullptr;
    CrpPage.stBandInfo = {};
}

bool crp_AllocPageRecords() {
    if (CrpEject.pstPCB && CrpEject.g_recordsGeneration == ar_Generation()) return true;
    crp_ForgetPageRecords();
    const U32 address = ar_Alloc(sizeof(PageRecords));
    if (!address) return false;
    auto* records = ar_Ptr<PageRecords>(address);
    std::memset(static_cast<void*>(records), 0, sizeof(PageRecords));
    CrpEject.g_recordsGeneration = ar_Generation();
    CrpEject.pstPCB = &records->pcb;
    CrpEject.pstPID = &records->pid;
    CrpEject.pstPInfo = &records->pinfo;
    CrpEject.pstPMem = &records->pmem;
    CrpEject.pstDL = &records->dl;
    CrpPage.puwBandWidth = &records->bandWidth;
    CrpPage.puwBandHeight = &records->bandHeight;
    SbBandstore.pulBandNumber = &records->bandCount;
    CrpPage.stBandInfo.bandWidthAddress = ar_Addr(CrpPage.puwBandWidth);
    CrpPage.stBandInfo.bandHeightAddress = ar_Addr(CrpPage.puwBandHeight);
    CrpPage.stBandInfo.bandCountAddress = ar_Addr(SbBandstore.pulBandNumber);
    return true;
}

void crp__FfPage() {
    // The overlay is drawn on the page being ended: a page eject it asks for (a form feed, or a
    // memory shortage) does not end another page.
    if (McMacro.mc_PageMacExe) return;
    CrpEject.in_ffpage = 1;
    crp_EndUnderLine();
    hk_Run(HookEvent::kPagePaint);

    if (!CheckDuplexSet() && !sb_DataExist() && Uev_Byte(kUevSkipBlankPage) != 0) {
        ++RipBridge.ul_skip_page;
        CrpEject.in_ffpage = 0;
        return;
    }

    hk_Run(HookEvent::kPageOverlay);
    if (Uev_ObjectList()) {
        hk_Run(HookEvent::kObjectListEject);
    } else {
        crp__EndPage();
    }
    CrpEject.in_ffpage = 0;
}

namespace {

// An object-list page renders into band buffers of its band width.
void PrepareObjectBands(U32 bandWidth) {
    if (bandWidth * 2 == CrpEject.g_objectBandWidth2) return;
    AllocateBandMemory_obj(ColorJob.ubIsColor);
    CrpEject.g_objectBandWidth2 = bandWidth * 2;
}

// Without memory even for the page's records the page cannot be handed over: it is released.
void ReleaseUnrecordedPage() {
    std::fprintf(stderr, "PCL5e : no memory for the page records; the page is released unprinted\n");
    if (sb_DataExist()) sb_NoteLostMarks();
    sp_ReleasePage(nullptr);
    sb_InitPage();
    reset_CountOrder();
    MmMemory.CheckOverflow = 0;
}

// The page records, cleared and linked to each other.
void ClearPageRecords() {
    std::memset(static_cast<void*>(CrpEject.pstPCB), 0, sizeof *CrpEject.pstPCB);
    std::memset(static_cast<void*>(CrpEject.pstPID), 0, sizeof *CrpEject.pstPID);
    std::memset(static_cast<void*>(CrpEject.pstPInfo), 0, sizeof *CrpEject.pstPInfo);
    std::memset(static_cast<void*>(CrpEject.pstPMem), 0, sizeof *CrpEject.pstPMem);
    std::memset(static_cast<void*>(CrpEject.pstDL), 0, sizeof *CrpEject.pstDL);
    CrpEject.pstPCB->pid = ar_Addr(CrpEject.pstPID);
    CrpEject.pstPCB->pmem = ar_Addr(CrpEject.pstPMem);
    CrpEject.pstPCB->pinfo = ar_Addr(CrpEject.pstPInfo);
    CrpEject.pstPMem->dl = *CrpEject.pstDL;
}

// What the job says of every page: source, duplex side, media and finishing.
void FillJobInfo(TY_PINFO& info, U32 paper) {
    info.resolutionCode = kResolutionCode;
    info.fixedOne = 1;
    info.paperSource = JpcControl.ulPaperSource != 255 ? JpcControl.ulPaperSource : Uev_Byte(kUevSource);
    info.pageFlags = PageFlags(paper, info.paperSource);
    info.tonerSave = Uev_Byte(kUevTonerSave);
    info.jobByte8 = Uev_Byte(kUevPageInfoByte);
    info.mediaType = JpcControl.ubPaperType;
    info.density = Uev_Byte(kUevDensity);
    info.staple = Uev_Byte(kUevStaple);
    info.offset = Uev_Byte(kUevOffset);
    info.paperColor = Uev_Byte(kUevPaperColor);
}

// The paper (a custom size in tenths of millimetres), the output bin, the copies, whether the page
// is in colour, and its orientation and printable area.
void FillPaperInfo(TY_PINFO& info, U32 paper, bool objectList) {
    if (GetCheckCustomCommand() || paper == kPaperCustom) {
        info.paperCode = kPaperCustom;
        info.customWidth = U16(std::min<U32>(U32(Uev_U16(kUevCustomShortEdge)) * 10, 0xFFFF));
        info.customHeight = U16(std::min<U32>(U32(Uev_U16(kUevCustomLongEdge)) * 10, 0xFFFF));
    } else {
        info.paperCode = paper;
    }
    const bool collate = Uev_Byte(kUevCollate) != 0;
    info.outputBin = JpcControl.ulOutbinTray != 255 ? JpcControl.ulOutbinTray : Uev_Byte(kUevDestination);
    info.copies = collate ? 1 : McVar.copies;
    info.collatedCopies = collate ? Uev_U16(kUevCopies) : 1;
    info.reserved26 = 0;
    info.colorPage = objectList ? 0 : Uev_Byte(kUevColorMode);  // an object-list page's: kPageRecord
    info.objectListPage = objectList ? 1 : 0;
    info.objectListByte = objectList ? 1 : 0;
    info.orientation = U8(McVar.orientation);
    info.printableWidth = McVar.printableWidth;
    info.printableHeight = McVar.printableHeight;
}

// The page's memory goes with it: its band lists and band images, the list of what is freed with
// it, the callbacks that free it, and its band geometry (the modules that keep lists of their own
// add them in kPageRecord).
void FillPageMemory(TY_PMEM& mem, U32 bandWidth) {
    mem.dl.displayList = SbBandstore.pubMultiBandList;
    mem.dl.bandAllocTable = Get_pstCurrent();
    mem.releaseBand = pcb_HandleOfBandRelease(sp_ReleaseBand);
    mem.releasePage = pcb_HandleOfPageRelease(sp_ReleasePage);
    mem.kcTable = pcb_HandleOfKcTable(Kcall.pfaOsCall);
    mem.planeTable[kPlaneBlack] = SbBandstore.pastPageImage;
    mem.dl.rasterRelease = CrpEject.crp_RasRlsPtr;
    mem.bandWidth = U16(bandWidth);
    mem.bandHeight = CrpPage.puwBandHeight ? *CrpPage.puwBandHeight : 0;
    mem.bandCount = SbBandstore.pulBandNumber ? *SbBandstore.pulBandNumber : 0;
}

// The next page keeps lists of its own: those handed over with this one are forgotten.
void StartNextPageLists() {
    hk_Run(HookEvent::kPageLists);
    InitMmVariable();
}

// kPageLists: the raster release list handed over is forgotten.
void ForgetRasterList() { CrpEject.crp_RasRlsPtr = 0; }

// Hands the page to the platform: announced on the object-list path (its bands follow whatever
// its display list), checked in on the display-list path. A display-list page without a band
// list has nothing to hand over: it is lost, and says so.
void HandOver(bool objectList) {
    if (objectList) {
        KcCall(KcCommon::Zul_StartPage, CrpEject.pstPCB);
    } else if (CrpEject.pstPMem->dl.displayList == 0) {
        std::fprintf(stderr, "PCL5e : A page without a display list was released unprinted\n");
        sp_ReleasePage(CrpEject.pstPCB);
    } else {
        KcCall(KcCommon::PageCheckIn, CrpEject.pstPCB);
    }
}

// The page is gone: the counts of the next one start.
void StartNextPage(U32 paper, U32 source) {
    hk_Run(HookEvent::kPageStart);
    sb_InitPage();
    reset_CountOrder();  // the page's band images went with it
    CrpEject.pgSizeLast = paper;
    CrpEject.pgSrcLast = source;
    MmMemory.CheckOverflow = 0;
}

// kAssemblyPrologue: the page assembly's prologue lies with the page records.
void PutAssemblyPrologue(const HookArgs& args) { *args.address = crp_AssemblyPrologue(); }

// kPageLists rank: the raster list is forgotten after HP-GL/2 starts its page, before the user
// patterns and the print model forget theirs (hpgl/sl_output, graphics/pm_userpattern,
// graphics/pm_printmodel).
constexpr S32 kRankForgetRasterList = 200;

}  // namespace

void crp__EndPage() {
    const bool objectList = Uev_ObjectList();
    const U32 bandWidth = CrpPage.puwBandWidth ? *CrpPage.puwBandWidth : 0;
    if (objectList) PrepareObjectBands(bandWidth);
    hk_Run(HookEvent::kPageEnd);
    if (!crp_AllocPageRecords()) return ReleaseUnrecordedPage();

    ClearPageRecords();
    TY_PINFO& info = *CrpEject.pstPInfo;
    const U32 paper = McVar.paperCode;
    FillJobInfo(info, paper);
    hk_Run(HookEvent::kPageClose);
    if (!objectList) sb_EndPage();
    FillPageMemory(*CrpEject.pstPMem, bandWidth);
    FillPaperInfo(info, paper, objectList);
    hk_Run(HookEvent::kPageRecord, {.pageRecord = CrpEject.pstPMem, .pageInfo = &info});
    StartNextPageLists();
    HandOver(objectList);
    StartNextPage(paper, info.paperSource);
}

namespace {

// Power-up: the last page's paper and source are the job's, after the span output begins the
// first page, before the object list's page.
void crp_PowerUpLastPaper() {
    CrpEject.pgSizeLast = Uev_Byte(kUevPaperSize);
    CrpEject.pgSrcLast = Uev_Byte(kUevSource);
}
constexpr S32 kRankPowerUp = 4300;

}  // namespace

const ModuleHooks kHooks("crp_eject", {
    FRESH_HOOK(CrpEject),
    HOOK(kFresh, kFreshSetUp, crp_ForgetPageRecords),
    HOOK(kPageLists, kRankForgetRasterList, ForgetRasterList),
    {HookEvent::kAssemblyPrologue, 100, "crp_AssemblyPrologue", PutAssemblyPrologue},
    HOOK(kPowerUp, kRankPowerUp, crp_PowerUpLastPaper),
});
