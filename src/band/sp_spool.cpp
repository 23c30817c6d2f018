#include "band/sp_spool.hpp"

#include <cstring>

#include "band/dl_displist.hpp"
#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/mm_memory.hpp"
#include "base/page_control.hpp"

namespace {

U8* Bytes(U32 address, U32 bytes) { return ar_Ptr(address, bytes); }

U32 HeadOf(U32 table, U32 band) { return Get_U32(Bytes(table, kMaxBands * 4) + band * 4); }
void SetHeadOf(U32 table, U32 band, U32 value) { Put_U32(Bytes(table, kMaxBands * 4) + band * 4, value); }

// Frees a chain of side allocations, newest first. A chain can only be as long as the arena
// has units, which bounds the walk of a damaged one.
void FreeSideChain(const KcGroup* table, U32 block) {
    for (U64 guard = 0; block && guard < (U64(1) << 26); ++guard) {
        const U8* header = Bytes(block, kSpHeaderBytes);
        const U32 units = Get_U32(header);
        const U32 previous = Get_U32(header + 4);
        sp_FreeBlocks(table, block, units ? units : 1);
        block = previous;
    }
}

// Frees (or, for the band of an order being stored, keeps) one band's side allocations.
void ReleaseBandSide(const KcGroup* kc, U32 table, U32 band) {
    if (!table || band >= kMaxBands) return;
    const U32 head = HeadOf(table, band);
    SetHeadOf(table, band, 0);
    if (!head) return;
    if (SpSpool.g_carryBand == band + 1 && SpSpool.g_carryTable == table && !SpSpool.g_carryChain) {
        SpSpool.g_carryChain = head;
        return;
    }
    FreeSideChain(kc, head);
}

bool ObtainHeaderTable() {
    void* p = SbBandstore.sb_pfnReqBlk(kSbListUnits);
    if (!p) return false;
    std::memset(p, 0, kSbListUnits * kArenaUnit);
    if (SpSpool.pstCurrent) {  // a page eject during the request gave the new page a table already
        mm_RlsBlk(p, kSbListUnits);
        return true;
    }
    SpSpool.pstCurrent = ar_Addr(p);
    return true;
}

// What the release reads of a handed-over page's memory record.
SpPageMemory PageMemoryOf(void* pageControlBlock) {
    SpPageMemory page;
    const TY_PMEM* mem = pcb_PMemOf(pageControlBlock);
    if (!mem) return page;
    page.kcTable = pcb_KcTableOf(mem->kcTable);
    page.bandCount = mem->bandCount;
    page.bandList = mem->dl.displayList;
    page.headerTable = mem->dl.bandAllocTable;
    page.patternList = mem->dl.patternRelease;
    page.tableChain = mem->dl.scanlineTables;
    return page;
}

void Count(U32 band, U32 bytes) {
    SpSpool.AllocTable[band] += bytes;
    SpSpool.TotalAllocCount += bytes;
}

// A block of `units` becomes band memory of `band`: its header written, the block put at the head
// of the band's chain and its `size` bytes counted. The address of its bytes past the header.
U32 LinkBlock(void* block, U32 units, U32 size, U32 band) {
    const U32 address = ar_Addr(block);
    U8* header = static_cast<U8*>(block);
    Put_U32(header, units);
    Put_U32(header + 4, HeadOf(SpSpool.pstCurrent, band));
    std::memset(header + 8, 0, 8);
    SetHeadOf(SpSpool.pstCurrent, band, address);
    Count(band, size + kSpHeaderBytes);
    return address + kSpHeaderBytes;
}

}  // namespace

U32 BandAlloc(U32 size, U32 band) {
    if (band >= kMaxBands || size > 0xFFFFFFFFu - 79 - kArenaUnit) return 0;
    if (!SpSpool.pstCurrent && !ObtainHeaderTable()) return 0;
    const U32 units = BandAllocUnits(size);
    void* p = SbBandstore.sb_pfnReqBlk(units);
    if (!p) return 0;
    if (MmMemory.CheckOverflow) {
        // The request ejected the page that owned the header table: the block is the band's
        // first allocation on the new page.
        if (!SpSpool.pstCurrent && !ObtainHeaderTable()) {
            mm_RlsBlk(p, units);
            return 0;
        }
        MmMemory.CheckOverflow = 0;
    }
    return LinkBlock(p, units, size, band);
}

U32 BandAdopt(void* block, U32 units, U32 size, U32 band) {
    const U32 need = BandAllocUnits(size);
    if (!block || band >= kMaxBands || need > units || !SpSpool.pstCurrent) return 0;
    U8* header = static_cast<U8*>(block);
    if (units > need) mm_RlsBlk(header + size_t(need) * kArenaUnit, units - need);
    MmMemory.CheckOverflow = 0;  // as the request BandAlloc makes, met at once
    return LinkBlock(block, need, size, band);
}

void InitMmVariable() {
    SpSpool.pstCurrent = 0;
    std::memset(SpSpool.AllocTable, 0, sizeof SpSpool.AllocTable);
    SpSpool.TotalAllocCount = 0;
}

U32 Get_pstCurrent() { return SpSpool.pstCurrent; }

void BandLocalRelease(U32 band) { ReleaseBandSide(nullptr, SpSpool.pstCurrent, band); }

void sp_ReleaseCurrentPage() {
    if (!SpSpool.pstCurrent) return;
    for (U32 b = 0; b < kMaxBands; ++b) ReleaseBandSide(nullptr, SpSpool.pstCurrent, b);
    sp_FreeBlocks(nullptr, SpSpool.pstCurrent, kSbListUnits);
    InitMmVariable();
}

void sp_ReleaseBandOf(const SpPageMemory& page, U32 band, void* pageControlBlock) {
    if (band >= kMaxBands) return;
    ReleaseBandSide(page.kcTable, page.headerTable, band);
    HookArgs args;
    args.pageControl = pageControlBlock;
    args.band = band;
    hk_Run(HookEvent::kBandRelease, args);
    if (page.bandList) {
        const U32 head = HeadOf(page.bandList, band);
        SetHeadOf(page.bandList, band, 0);
        ReleaseDisplist(head, page.kcTable);
    }
}

void sp_ReleasePageOf(const SpPageMemory& page, void* pageControlBlock) {
    if (page.headerTable) {
        for (U32 b = 0; b < kMaxBands; ++b) ReleaseBandSide(page.kcTable, page.headerTable, b);
        sp_FreeBlocks(page.kcTable, page.headerTable, kSbListUnits);
    }
    // What the page's raster graphics, user patterns and raster-fill patterns hold.
    HookArgs args;
    args.pageControl = pageControlBlock;
    args.pageMemory = &page;
    hk_Run(HookEvent::kPageRelease, args);
    rgp_TableRls(page.tableChain, page.kcTable);
    if (page.bandList) {
        // Every band, not only those below the page's band count: a band list never holds
        // more than kMaxBands chains, and released bands have head 0.
        for (U32 b = 0; b < kMaxBands; ++b) {
            const U32 head = HeadOf(page.bandList, b);
            SetHeadOf(page.bandList, b, 0);
            ReleaseDisplist(head, page.kcTable);
        }
        sp_FreeBlocks(page.kcTable, page.bandList, kSbListUnits);
    }
}

void sp_ReleaseBand(void* pageControlBlock, U32 band) {
    if (!pageControlBlock) return;
    sp_ReleaseBandOf(PageMemoryOf(pageControlBlock), band, pageControlBlock);
}

void sp_ReleasePage(void* pageControlBlock) {
    if (!pageControlBlock) return;
    sp_ReleasePageOf(PageMemoryOf(pageControlBlock), pageControlBlock);
}

void sp_BeginCarry(U32 band) {
    SpSpool.g_carryBand = band < kMaxBands ? band + 1 : 0;
    SpSpool.g_carryTable = SpSpool.pstCurrent;
    SpSpool.g_carryChain = 0;
}

U32 sp_EndCarry() {
    const U32 chain = SpSpool.g_carryChain;
    SpSpool.g_carryBand = SpSpool.g_carryTable = SpSpool.g_carryChain = 0;
    return chain;
}

bool sp_CarryActive() { return SpSpool.g_carryBand != 0; }

bool sp_AttachChain(U32 band, U32 chain) {
    if (!chain) return true;
    if (band >= kMaxBands || (!SpSpool.pstCurrent && !ObtainHeaderTable())) {
        sp_FreeChain(chain);
        return false;
    }
    U32 last = chain;
    for (U64 guard = 0; guard < (U64(1) << 26); ++guard) {
        const U8* header = Bytes(last, kSpHeaderBytes);
        Count(band, Get_U32(header) * kArenaUnit);
        const U32 previous = Get_U32(header + 4);
        if (!previous) break;
        last = previous;
    }
    Put_U32(Bytes(last, kSpHeaderBytes) + 4, HeadOf(SpSpool.pstCurrent, band));
    SetHeadOf(SpSpool.pstCurrent, band, chain);
    return true;
}

void sp_FreeChain(U32 chain) { FreeSideChain(nullptr, chain); }

void sp_FreeBlocks(const KcGroup* table, U32 address, U32 units) {
    if (!address) return;
    void* p = Bytes(address, units * kArenaUnit);
    if (table)
        KcCallIn(table, KcCommon::FreeBlock, p, units);
    else
        mm_RlsBlk(p, units);
}

void sp_ResetJobState() {
    InitMmVariable();
    SpSpool.g_carryBand = SpSpool.g_carryTable = SpSpool.g_carryChain = 0;
}

// ESC E forgets the spool's page lists after the PCL modules, before the ROP.
constexpr S32 kRankReset = 900;

const ModuleHooks kHooks("sp_spool", {
    FRESH_HOOK(SpSpool),
    HOOK(kReset, kRankReset, InitMmVariable),
});
