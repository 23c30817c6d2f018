// Band memory: memory owned by one band of the current page (`BandAlloc`), the memory counts
// that drive early execution, and the release callbacks through which the platform side frees
// a page after it has been handed over.
//
// Each side allocation is preceded by a 16-byte header: u32 size in 64-byte units, u32 the
// band's previous allocation (0 ends the chain), 8 bytes unused. The header table `pstCurrent`
// (kMaxBands u32 chain heads, 6 units) holds each band's most recent allocation.
#pragma once
#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/kcall.hpp"
#include "base/types.hpp"

inline constexpr U32 kSpHeaderBytes = 16;

struct SpSpoolState {
    U32 AllocTable[kMaxBands] = {};  // bytes of each band since its last early execution
    U32 TotalAllocCount = 0;         // bytes of the whole page

    // Module-private
    U32 pstCurrent = 0;  // header table of the current page (arena address), 0 none

    // The band whose order is being stored while a block is requested, its header table, and the
    // chain kept from a page released meanwhile.
    U32 g_carryBand = 0;  // band + 1, 0 none
    U32 g_carryTable = 0;
    U32 g_carryChain = 0;
};
inline constinit SpSpoolState SpSpool;

// Memory of size bytes owned by the band, as an arena address, or 0.
U32 BandAlloc(U32 size, U32 band);
// The units a BandAlloc of size bytes takes.
inline constexpr U32 BandAllocUnits(U32 size) {
    return (size + kSpHeaderBytes + kArenaUnit - 1) / kArenaUnit;
}
// As BandAlloc, the memory being `block` (`units` units requested earlier, at least the units
// BandAlloc would take, its first kSpHeaderBytes left for the header): the band's chain and counts
// end as BandAlloc would leave them, and the units past what it would take are given back. 0
// (nothing taken, the block still the caller's) when the page has no header table.
U32 BandAdopt(void* block, U32 units, U32 size, U32 band);
// The page record now owns the header table: forget it and zero the counts.
void InitMmVariable();
U32 Get_pstCurrent();
// Frees the band's side allocations of the current page.
void BandLocalRelease(U32 band);
// Frees every band's side allocations of the current page and its header table (a page the job
// never printed).
void sp_ReleaseCurrentPage();

// What the release callbacks read of a handed-over page's memory record.
struct SpPageMemory {
    const KcGroup* kcTable = nullptr;  // the kernel-call table (Rip_FreeBlock)
    U32 bandCount = 0;
    U32 bandList = 0;     // `DisplayListPtr`: kMaxBands chain heads
    U32 headerTable = 0;  // `Get_pstCurrent()` of the page
    U32 patternList = 0;  // deleted user patterns of the page
    U32 tableChain = 0;   // page-table chain
};

// The release callbacks stored in the page record: the page assembly calls the first for each
// band once it is placed, the second once at the end (nothing for a null page).
void sp_ReleaseBand(void* pageControlBlock, U32 band);
void sp_ReleasePage(void* pageControlBlock);
// The same, with the page memory record already read.
void sp_ReleaseBandOf(const SpPageMemory& page, U32 band, void* pageControlBlock);
void sp_ReleasePageOf(const SpPageMemory& page, void* pageControlBlock);

// While the band store asks for a block for an order of `band`, a page eject may end and
// release the page. The band's side allocations then hold the data the order points to (raster
// rows, scanline tables): instead of freeing them with the old page they are kept and given to
// the same band of the new page, where the order is written.
void sp_BeginCarry(U32 band);
// Ends the request; returns the kept chain (0 when nothing was kept).
U32 sp_EndCarry();
bool sp_CarryActive();
// Puts a kept chain in front of the band's chain on the current page; false when no header
// table can be had (the chain is then freed).
bool sp_AttachChain(U32 band, U32 chain);
void sp_FreeChain(U32 chain);

// Frees blocks through the table's block free call (`Rip_FreeBlock`), or `mm_RlsBlk` for null.
void sp_FreeBlocks(const KcGroup* table, U32 address, U32 units);

// Forgets all band-memory state without freeing anything (a new arena).
void sp_ResetJobState();
