// Page eject and page end.
#include "pcl/crp_eject.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/arena.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_mcvar.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/crp_paper.hpp"
#include "pcl/crp_pending.hpp"
#include "pcl/crp_uev.hpp"
#include "pcl/jpc_control.hpp"
#include "pcl/mm_memory.hpp"

namespace {

constexpr int kSlotPageCheckIn = 2;
constexpr int kSlotStartPage = 10;
constexpr U32 kObjectListBands = 84;

// The page's records and the page geometry values in one arena block, obtained once per arena.
struct PageRecords {
    U16 bandWidth;      // filled by the platform's page-info call
    U16 bandHeight;
    U32 bandCount;
    TY_PCB pcb;
    TY_PID pid;
    TY_PINFO pinfo;
    TY_PMEM pmem;
    TY_DL dl;
    U8 prologue[24];    // the page assembly's execution prologue
};

U32 g_objectBandWidth2 = 0;
U32 g_recordsGeneration = 0;   // band width x 2 at the last object-list band allocation

enum HandleKind : U32 { kBandRelease, kPageRelease, kKcTable };
struct HandleEntry {
    HandleKind kind;
    const void* data;
    TY_BAND_RELEASE band;
    TY_PAGE_RELEASE page;
};
std::vector<HandleEntry>& Handles() {
    static std::vector<HandleEntry> handles;
    return handles;
}

template <class Match>
U32 FindOrAdd(const HandleEntry& entry, Match match) {
    auto& handles = Handles();
    for (size_t i = 0; i < handles.size(); ++i)
        if (handles[i].kind == entry.kind && match(handles[i])) return U32(i + 1);
    handles.push_back(entry);
    return U32(handles.size());
}

const HandleEntry* Lookup(U32 handle, HandleKind kind) {
    const auto& handles = Handles();
    if (handle == 0 || handle > handles.size() || handles[handle - 1].kind != kind) return nullptr;
    return &handles[handle - 1];
}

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

U32 crp_HandleOfBandRelease(TY_BAND_RELEASE fn) {
    if (!fn) return 0;
    return FindOrAdd({kBandRelease, nullptr, fn, nullptr}, [fn](const HandleEntry& e) { return e.band == fn; });
}
U32 crp_HandleOfPageRelease(TY_PAGE_RELEASE fn) {
    if (!fn) return 0;
    return FindOrAdd({kPageRelease, nullptr, nullptr, fn}, [fn](const HandleEntry& e) { return e.page == fn; });
}
U32 crp_HandleOfKcTable(const KcGroup* table) {
    if (!table) return 0;
    return FindOrAdd({kKcTable, table, nullptr, nullptr}, [table](const HandleEntry& e) { return e.data == table; });
}
TY_BAND_RELEASE crp_BandReleaseOf(U32 handle) {
    const HandleEntry* e = Lookup(handle, kBandRelease);
    return e ? e->band : nullptr;
}
TY_PAGE_RELEASE crp_PageReleaseOf(U32 handle) {
    const HandleEntry* e = Lookup(handle, kPageRelease);
    return e ? e->page : nullptr;
}
const KcGroup* crp_KcTableOf(U32 handle) {
    const HandleEntry* e = Lookup(handle, kKcTable);
    return e ? static_cast<const KcGroup*>(e->data) : nullptr;
}

TY_PINFO* crp_PInfoOf(const void* pageControlBlock) {
    if (!pageControlBlock) return nullptr;
    return ar_Ptr<TY_PINFO>(static_cast<const TY_PCB*>(pageControlBlock)->pinfo);
}

TY_PMEM* crp_PMemOf(const void* pageControlBlock) {
    if (!pageControlBlock) return nullptr;
    return ar_Ptr<TY_PMEM>(static_cast<const TY_PCB*>(pageControlBlock)->pmem);
}

U32 crp_AssemblyPrologue() {
    if (!crp_AllocPageRecords()) return 0;
    return ar_Addr(pstPCB) - U32(offsetof(PageRecords, pcb)) + U32(offsetof(PageRecords, prologue));
}

bool crp_AllocPageRecords() {
    if (pstPCB && g_recordsGeneration == ar_Generation()) return true;
    pstPCB = nullptr;
    pstPID = nullptr;
    pstPInfo = nullptr;
    pstPMem = nullptr;
    pstDL = nullptr;
    puwBandWidth = nullptr;
    puwBandHeight = nullptr;
    pulBandNumber = nullptr;
    stBandInfo = {};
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
    in_ffpage = 1;
    crp_EndUnderLine();
    prb_Paint();

    if (!CheckDuplexSet() && !sb_DataExist() && Uev_Byte(kUevSkipBlankPage) != 0) {
        ++ul_skip_page;
        in_ffpage = 0;
        return;
    }

    if (!mc_OverlayEnabled()) mc_SetFMUMacroCall(S16(Uev_U16(kUevMacroId)));
    if (mc_PageMacro()) {
        crp_EndUnderLine();
        prb_Paint();
    }

    if (Uev_Byte(kUevObjectList) != 0) {
        ObjectList_Render_Sender(0);
        Objectlist_PageInit(kObjectListBands);
    } else {
        crp__EndPage();
    }
    in_ffpage = 0;
}

void crp__EndPage() {
    const bool objectList = Uev_Byte(kUevObjectList) != 0;
    const U32 bandWidth = puwBandWidth ? *puwBandWidth : 0;
    if (objectList && bandWidth * 2 != g_objectBandWidth2) {
        AllocateBandMemory_obj();
        g_objectBandWidth2 = bandWidth * 2;
    }
    PrintFooter();

    if (!crp_AllocPageRecords()) {
        // No memory even for the page's records: the page cannot be handed over.
        std::fprintf(stderr, "PCL5e : no memory for the page records; the page is released unprinted\n");
        sp_ReleasePage(nullptr);
        sb_InitPage();
        reset_CountOrder();
        CheckOverflow = 0;
        return;
    }
    std::memset(static_cast<void*>(pstPCB), 0, sizeof *pstPCB);
    std::memset(static_cast<void*>(pstPID), 0, sizeof *pstPID);
    std::memset(static_cast<void*>(pstPInfo), 0, sizeof *pstPInfo);
    std::memset(static_cast<void*>(pstPMem), 0, sizeof *pstPMem);
    std::memset(static_cast<void*>(pstDL), 0, sizeof *pstDL);
    pstPCB->pid = ar_Addr(pstPID);
    pstPCB->pmem = ar_Addr(pstPMem);
    pstPCB->pinfo = ar_Addr(pstPInfo);
    pstPMem->dl = *pstDL;
    TY_PINFO& info = *pstPInfo;
    TY_PMEM& mem = *pstPMem;
    info.resolutionCode = kResolutionCode;
    info.fixedOne = 1;

    const U32 paper = McVar.paperCode;
    info.paperSource = ulPaperSource != 255 ? ulPaperSource : Uev_Byte(kUevSource);
    info.pageFlags = PageFlags(paper, info.paperSource);

    info.tonerSave = Uev_Byte(kUevTonerSave);
    info.jobByte8 = Uev_Byte(kUevPageInfoByte);
    info.mediaType = ubPaperType;
    info.density = Uev_Byte(kUevDensity);
    info.staple = Uev_Byte(kUevStaple);
    info.offset = Uev_Byte(kUevOffset);
    info.paperColor = Uev_Byte(kUevPaperColor);

    SL_EndPage();
    if (!objectList) sb_EndPage();

    mem.dl.displayList = pubMultiBandList;
    mem.dl.bandAllocTable = Get_pstCurrent();
    mem.releaseBand = crp_HandleOfBandRelease(sp_ReleaseBand);
    mem.releasePage = crp_HandleOfPageRelease(sp_ReleasePage);
    mem.kcTable = crp_HandleOfKcTable(pfaOsCall);
    mem.planeTable[kPlaneBlack] = pastPageImage;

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

    mem.dl.rasterRelease = crp_RasRlsPtr;
    mem.dl.compression = comp_infonew;
    mem.dl.patternRelease = crp_PtnRlsPtr;
    mem.dl.scanlineTables = scantblptr;
    mem.dl.lineBuffer = linebuffer;
    info.objectListPage = objectList ? 1 : 0;
    info.objectListByte = objectList ? 1 : 0;

    mem.bandWidth = U16(bandWidth);
    mem.bandHeight = puwBandHeight ? *puwBandHeight : 0;
    mem.bandCount = pulBandNumber ? *pulBandNumber : 0;

    SL_BeginPage();
    crp_RasRlsPtr = 0;
    crp_PtnRlsPtr = 0;
    scantblptr = 0;
    InitDramPatternArry();
    InitMmVariable();

    info.orientation = U8(McVar.orientation);
    info.printableWidth = McVar.printableWidth;
    info.printableHeight = McVar.printableHeight;

    if (mem.dl.displayList == 0) {
        // Without a band list there is nothing to hand over: the page is lost, and says so.
        std::fprintf(stderr, "PCL5e : A page without a display list was released unprinted\n");
        sp_ReleasePage(pstPCB);
    } else if (objectList) {
        KcCall(kKcCommon, kSlotStartPage, pstPCB);
    } else {
        KcCall(kKcCommon, kSlotPageCheckIn, pstPCB);
    }

    comp_infonew = 0;
    linebuffer = 0;
    sb_InitPage();
    reset_CountOrder();   // the page's band images went with it
    pgSizeLast = paper;
    pgSrcLast = info.paperSource;
    reset_allcount();
    ResetImageCountTable();
    CheckOverflow = 0;
}
