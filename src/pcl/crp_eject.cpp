// Page eject and page end.
#include "pcl/crp_eject.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "base/uev.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/pm_userpattern.hpp"
#include "graphics/prb_blocks.hpp"
#include "graphics/prc_raster.hpp"
#include "hpgl/sl_output.hpp"
#include "objectlist/rgbr_render.hpp"
#include "objectlist/rgbr_store.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/job/emu_entry.hpp"
#include "pcl/job/jpc_control.hpp"
#include "pcl/job/mc_macro.hpp"
#include "pcl/job/pp_hexdump.hpp"

namespace {

constexpr U32 kObjectListPageBands = 84;  // the band count each object list is started with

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
    prb_Paint();

    if (!CheckDuplexSet() && !sb_DataExist() && Uev_Byte(kUevSkipBlankPage) != 0) {
        ++CrpEject.ul_skip_page;
        CrpEject.in_ffpage = 0;
        return;
    }

    mc_SetFMUMacroCall();
    if (mc_PageMacro()) {
        crp_EndUnderLine();
        prb_Paint();
    }

    if (Uev_ObjectList()) {
        ObjectList_Render_Sender(0);
        Objectlist_PageInit(kObjectListPageBands);
    } else {
        crp__EndPage();
    }
    CrpEject.in_ffpage = 0;
}

namespace {

// An object-list page renders into band buffers of its band width.
void PrepareObjectBands(U32 bandWidth) {
    if (bandWidth * 2 == CrpEject.g_objectBandWidth2) return;
    AllocateBandMemory_obj(ColorCommands.ubIsColor);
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
    if (!objectList)
        info.colorPage = Uev_Byte(kUevColorMode);
    else
        info.colorPage =
            Uev_Byte(kUevColorMode) == 1 && Uev_Byte(kUevMonoPrinting) != 1 ? ColorCommands.ubIsColor : 0;
    info.objectListPage = objectList ? 1 : 0;
    info.objectListByte = objectList ? 1 : 0;
    info.orientation = U8(McVar.orientation);
    info.printableWidth = McVar.printableWidth;
    info.printableHeight = McVar.printableHeight;
}

// The page's memory goes with it: its band lists and band images, its side allocations, the lists
// of what is freed with it, the callbacks that free it, and its band geometry.
void FillPageMemory(TY_PMEM& mem, U32 bandWidth) {
    mem.dl.displayList = SbBandstore.pubMultiBandList;
    mem.dl.bandAllocTable = Get_pstCurrent();
    mem.releaseBand = pcb_HandleOfBandRelease(sp_ReleaseBand);
    mem.releasePage = pcb_HandleOfPageRelease(sp_ReleasePage);
    mem.kcTable = pcb_HandleOfKcTable(Kcall.pfaOsCall);
    mem.planeTable[kPlaneBlack] = SbBandstore.pastPageImage;
    mem.dl.rasterRelease = CrpEject.crp_RasRlsPtr;
    mem.dl.compression = PrbBlocks.comp_infonew;
    mem.dl.patternRelease = PmUserpattern.crp_PtnRlsPtr;
    mem.dl.scanlineTables = PmPrintmodel.scantblptr;
    mem.dl.lineBuffer = PrbBlocks.linebuffer;
    mem.bandWidth = U16(bandWidth);
    mem.bandHeight = CrpPage.puwBandHeight ? *CrpPage.puwBandHeight : 0;
    mem.bandCount = SbBandstore.pulBandNumber ? *SbBandstore.pulBandNumber : 0;
}

// The next page keeps lists of its own: those handed over with this one are forgotten.
void StartNextPageLists() {
    SL_BeginPage();
    CrpEject.crp_RasRlsPtr = 0;
    PmUserpattern.crp_PtnRlsPtr = 0;
    PmPrintmodel.scantblptr = 0;
    InitDramPatternArry();
    InitMmVariable();
}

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
    PrbBlocks.comp_infonew = 0;
    PrbBlocks.linebuffer = 0;
    sb_InitPage();
    reset_CountOrder();  // the page's band images went with it
    CrpEject.pgSizeLast = paper;
    CrpEject.pgSrcLast = source;
    reset_allcount();
    ResetImageCountTable();
    MmMemory.CheckOverflow = 0;
}

}  // namespace

void crp__EndPage() {
    const bool objectList = Uev_ObjectList();
    const U32 bandWidth = CrpPage.puwBandWidth ? *CrpPage.puwBandWidth : 0;
    if (objectList) PrepareObjectBands(bandWidth);
    PrintFooter();
    if (!crp_AllocPageRecords()) return ReleaseUnrecordedPage();

    ClearPageRecords();
    TY_PINFO& info = *CrpEject.pstPInfo;
    const U32 paper = McVar.paperCode;
    FillJobInfo(info, paper);
    SL_EndPage();
    if (!objectList) sb_EndPage();
    FillPageMemory(*CrpEject.pstPMem, bandWidth);
    FillPaperInfo(info, paper, objectList);
    StartNextPageLists();
    HandOver(objectList);
    StartNextPage(paper, info.paperSource);
}

const ModuleHooks kHooks("crp_eject", {
    FRESH_HOOK(CrpEject),
    HOOK(kFresh, kFreshSetUp, crp_ForgetPageRecords),
});
