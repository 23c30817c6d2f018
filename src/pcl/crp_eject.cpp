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
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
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
#include "pcl/emu_entry.hpp"
#include "pcl/jpc_control.hpp"
#include "pcl/mc_macro.hpp"
#include "pcl/mm_memory.hpp"
#include "pcl/pp_hexdump.hpp"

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

U32 g_objectBandWidth2 = 0;   // band width x 2 at the last object-list band allocation
U32 g_recordsGeneration = 0;  // the arena the page records were obtained in

U32 PageFlags(U32 paper, U32 source) {
    const U32 D = ulDuplexMode;
    const U32 J = Uev_Byte(kUevDuplex);
    U32 flags = 0;
    if (D == 1 || D == 2 || (J >= 1 && J <= 6)) {
        // A back side that changes paper or source starts a new sheet.
        if (GetPageCounter() == 0 && (paper != pgSizeLast || source != pgSrcLast)) IncPageCounter();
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
    if (OpcCleaningMode) flags |= kPageFlagCleaning;
    return flags;
}

}  // namespace

U32 crp_AssemblyPrologue() {
    if (!crp_AllocPageRecords()) return 0;
    return ar_Addr(pstPCB) - U32(offsetof(PageRecords, pcb)) + U32(offsetof(PageRecords, prologue));
}

void crp_ForgetPageRecords() {
    pstPCB = nullptr;
    pstPID = nullptr;
    pstPInfo = nullptr;
    pstPMem = nullptr;
    pstDL = nullptr;
    puwBandWidth = nullptr;
    puwBandHeight = nullptr;
    pulBandNumber = nullptr;
    stBandInfo = {};
}

bool crp_AllocPageRecords() {
    if (pstPCB && g_recordsGeneration == ar_Generation()) return true;
    crp_ForgetPageRecords();
    const U32 address = ar_Alloc(sizeof(PageRecords));
    if (!address) return false;
    auto* records = ar_Ptr<PageRecords>(address);
    std::memset(static_cast<void*>(records), 0, sizeof(PageRecords));
    g_recordsGeneration = ar_Generation();
    pstPCB = &records->pcb;
    pstPID = &records->pid;
    pstPInfo = &records->pinfo;
    pstPMem = &records->pmem;
    pstDL = &records->dl;
    puwBandWidth = &records->bandWidth;
    puwBandHeight = &records->bandHeight;
    pulBandNumber = &records->bandCount;
    stBandInfo.bandWidthAddress = ar_Addr(puwBandWidth);
    stBandInfo.bandHeightAddress = ar_Addr(puwBandHeight);
    stBandInfo.bandCountAddress = ar_Addr(pulBandNumber);
    return true;
}

void crp__FfPage() {
    // The overlay is drawn on the page being ended: a page eject it asks for (a form feed, or a
    // memory shortage) does not end another page.
    if (mc_PageMacExe) return;
    in_ffpage = 1;
    crp_EndUnderLine();
    prb_Paint();

    if (!CheckDuplexSet() && !sb_DataExist() && Uev_Byte(kUevSkipBlankPage) != 0) {
        ++ul_skip_page;
        in_ffpage = 0;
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
    in_ffpage = 0;
}

namespace {

// An object-list page renders into band buffers of its band width.
void PrepareObjectBands(U32 bandWidth) {
    if (bandWidth * 2 == g_objectBandWidth2) return;
    AllocateBandMemory_obj();
    g_objectBandWidth2 = bandWidth * 2;
}

// Without memory even for the page's records the page cannot be handed over: it is released.
void ReleaseUnrecordedPage() {
    std::fprintf(stderr, "PCL5e : no memory for the page records; the page is released unprinted\n");
    if (sb_DataExist()) sb_NoteLostMarks();
    sp_ReleasePage(nullptr);
    sb_InitPage();
    reset_CountOrder();
    CheckOverflow = 0;
}

// The page records, cleared and linked to each other.
void ClearPageRecords() {
    std::memset(static_cast<void*>(pstPCB), 0, sizeof *pstPCB);
    std::memset(static_cast<void*>(pstPID), 0, sizeof *pstPID);
    std::memset(static_cast<void*>(pstPInfo), 0, sizeof *pstPInfo);
    std::memset(static_cast<void*>(pstPMem), 0, sizeof *pstPMem);
    std::memset(static_cast<void*>(pstDL), 0, sizeof *pstDL);
    pstPCB->pid = ar_Addr(pstPID);
    pstPCB->pmem = ar_Addr(pstPMem);
    pstPCB->pinfo = ar_Addr(pstPInfo);
    pstPMem->dl = *pstDL;
}

// What the job says of every page: source, duplex side, media and finishing.
void FillJobInfo(TY_PINFO& info, U32 paper) {
    info.resolutionCode = kResolutionCode;
    info.fixedOne = 1;
    info.paperSource = ulPaperSource != 255 ? ulPaperSource : Uev_Byte(kUevSource);
    info.pageFlags = PageFlags(paper, info.paperSource);
    info.tonerSave = Uev_Byte(kUevTonerSave);
    info.jobByte8 = Uev_Byte(kUevPageInfoByte);
    info.mediaType = ubPaperType;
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
    info.outputBin = ulOutbinTray != 255 ? ulOutbinTray : Uev_Byte(kUevDestination);
    info.copies = collate ? 1 : McVar.copies;
    info.collatedCopies = collate ? Uev_U16(kUevCopies) : 1;
    info.reserved26 = 0;
    if (!objectList)
        info.colorPage = Uev_Byte(kUevColorMode);
    else
        info.colorPage = Uev_Byte(kUevColorMode) == 1 && Uev_Byte(kUevMonoPrinting) != 1 ? ubIsColor : 0;
    info.objectListPage = objectList ? 1 : 0;
    info.objectListByte = objectList ? 1 : 0;
    info.orientation = U8(McVar.orientation);
    info.printableWidth = McVar.printableWidth;
    info.printableHeight = McVar.printableHeight;
}

// The page's memory goes with it: its band lists and band images, its side allocations, the lists
// of what is freed with it, the callbacks that free it, and its band geometry.
void FillPageMemory(TY_PMEM& mem, U32 bandWidth) {
    mem.dl.displayList = pubMultiBandList;
    mem.dl.bandAllocTable = Get_pstCurrent();
    mem.releaseBand = pcb_HandleOfBandRelease(sp_ReleaseBand);
    mem.releasePage = pcb_HandleOfPageRelease(sp_ReleasePage);
    mem.kcTable = pcb_HandleOfKcTable(pfaOsCall);
    mem.planeTable[kPlaneBlack] = pastPageImage;
    mem.dl.rasterRelease = crp_RasRlsPtr;
    mem.dl.compression = comp_infonew;
    mem.dl.patternRelease = crp_PtnRlsPtr;
    mem.dl.scanlineTables = scantblptr;
    mem.dl.lineBuffer = linebuffer;
    mem.bandWidth = U16(bandWidth);
    mem.bandHeight = puwBandHeight ? *puwBandHeight : 0;
    mem.bandCount = pulBandNumber ? *pulBandNumber : 0;
}

// The next page keeps lists of its own: those handed over with this one are forgotten.
void StartNextPageLists() {
    SL_BeginPage();
    crp_RasRlsPtr = 0;
    crp_PtnRlsPtr = 0;
    scantblptr = 0;
    InitDramPatternArry();
    InitMmVariable();
}

// Hands the page to the platform: announced on the object-list path (its bands follow whatever
// its display list), checked in on the display-list path. A display-list page without a band
// list has nothing to hand over: it is lost, and says so.
void HandOver(bool objectList) {
    if (objectList) {
        KcCall(KcCommon::Zul_StartPage, pstPCB);
    } else if (pstPMem->dl.displayList == 0) {
        std::fprintf(stderr, "PCL5e : A page without a display list was released unprinted\n");
        sp_ReleasePage(pstPCB);
    } else {
        KcCall(KcCommon::PageCheckIn, pstPCB);
    }
}

// The page is gone: the counts of the next one start.
void StartNextPage(U32 paper, U32 source) {
    comp_infonew = 0;
    linebuffer = 0;
    sb_InitPage();
    reset_CountOrder();  // the page's band images went with it
    pgSizeLast = paper;
    pgSrcLast = source;
    reset_allcount();
    ResetImageCountTable();
    CheckOverflow = 0;
}

}  // namespace

void crp__EndPage() {
    const bool objectList = Uev_ObjectList();
    const U32 bandWidth = puwBandWidth ? *puwBandWidth : 0;
    if (objectList) PrepareObjectBands(bandWidth);
    PrintFooter();
    if (!crp_AllocPageRecords()) return ReleaseUnrecordedPage();

    ClearPageRecords();
    TY_PINFO& info = *pstPInfo;
    const U32 paper = McVar.paperCode;
    FillJobInfo(info, paper);
    SL_EndPage();
    if (!objectList) sb_EndPage();
    FillPageMemory(*pstPMem, bandWidth);
    FillPaperInfo(info, paper, objectList);
    StartNextPageLists();
    HandOver(objectList);
    StartNextPage(paper, info.paperSource);
}
