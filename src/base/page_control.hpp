// The page control block `stPCB` with its page information `stPInfo` and page memory `stPMem`:
// what the page end hands the platform with every page, and what the page hand-over and the
// page's release callbacks read of it.
//
// The records live in the job arena, because the page control block names them by 32-bit
// address; native code addresses (the release callbacks, the kernel-call table) are stored in
// them as handles (`pcb_HandleOf...`), which only this process can resolve.
#pragma once
#include <cstddef>

#include "base/kcall.hpp"
#include "base/types.hpp"

// Page control block: ten 32-bit fields.
struct TY_PCB {
    U32 reserved0;
    U32 pid;    // arena address of stPID
    U32 pmem;   // arena address of stPMem
    U32 pinfo;  // arena address of stPInfo
    U32 reserved[6];
};
static_assert(sizeof(TY_PCB) == 40);

struct TY_PID {
    U32 field[6];
};
static_assert(sizeof(TY_PID) == 24);

// Page information.
struct TY_PINFO {
    S32 printableWidth;  // dots
    S32 printableHeight;
    U32 fixedOne;  // 1
    S32 copies;
    U32 pageFlags;  // kPageFlag...
    U32 paperCode;
    U32 paperSource;
    U32 mediaType;
    U32 outputBin;
    U32 paperColor;
    U16 customWidth;  // tenths of millimetres, custom page only
    U16 customHeight;
    U32 tonerSave;
    U32 jobByte8;
    U32 resolutionCode;  // 20
    U32 reserved16[4];
    U32 objectListPage;  // 1 on the object-list path
    U32 reserved21[2];
    U32 colorPage;
    U32 reserved24;
    U32 collatedCopies;
    U32 reserved26;
    U8 staple;
    U8 offset;
    U8 reserved29;
    U8 density;
    U8 reserved31[34];
    U8 orientation;
    U8 reserved33;
    U8 objectListByte;
    U8 reserved35[3];
};
static_assert(sizeof(TY_PINFO) == 144);
static_assert(offsetof(TY_PINFO, customWidth) == 40 && offsetof(TY_PINFO, resolutionCode) == 52);
static_assert(offsetof(TY_PINFO, objectListPage) == 72 && offsetof(TY_PINFO, colorPage) == 84);
static_assert(offsetof(TY_PINFO, staple) == 100 && offsetof(TY_PINFO, orientation) == 138);

inline constexpr U32 kPageFlagDuplex = 1u << 0;
inline constexpr U32 kPageFlagBack = 1u << 1;
inline constexpr U32 kPageFlagShortEdge = 1u << 2;
inline constexpr U32 kPageFlagReversed = 1u << 5;
inline constexpr U32 kPageFlagCleaning = 1u << 16;

// The display-list record of the page memory: what the page's release needs.
struct TY_DL {
    U32 reserved0[3];
    U32 displayList;     // the band list (kMaxBands chain heads)
    U32 bandAllocTable;  // header table of the bands' side allocations
    U32 rasterRelease;   // raster release list (always empty)
    U32 compression;     // raster compression record
    U32 patternRelease;  // user patterns deleted during the page
    U32 scanlineTables;  // HP-GL/2 scanline tables
    U32 lineBuffer;      // raster line buffer
    U32 reserved10[3];
};
static_assert(sizeof(TY_DL) == 52);

// Page memory.
struct TY_PMEM {
    U32 planeTable[4];  // band tables of cyan, magenta, yellow (none) and black
    U8 reserved5[10];
    U16 bandWidth;   // pixels
    U16 bandHeight;  // lines
    U16 reserved8;
    U32 bandCount;
    TY_DL dl;
    U32 releaseBand;  // handle of the band release callback
    U32 releasePage;  // handle of the page release callback
    U32 kcTable;      // handle of the kernel-call table
    U32 reserved14;
};
static_assert(sizeof(TY_PMEM) == 104);
static_assert(offsetof(TY_PMEM, bandWidth) == 26 && offsetof(TY_PMEM, bandCount) == 32);
static_assert(offsetof(TY_PMEM, dl) == 36 && offsetof(TY_PMEM, releaseBand) == 88);

// The planes of a page, in the order of the page memory's plane tables.
inline constexpr int kPlaneCount = 4;
inline constexpr int kPlaneCyan = 0;
inline constexpr int kPlaneMagenta = 1;
inline constexpr int kPlaneYellow = 2;
inline constexpr int kPlaneBlack = 3;

// Accessors for the platform side.
TY_PINFO* pcb_PInfoOf(const void* pageControlBlock);
TY_PMEM* pcb_PMemOf(const void* pageControlBlock);

// Handles of native code addresses held in the records.
using TY_BAND_RELEASE = void (*)(void* pageControlBlock, U32 band);
using TY_PAGE_RELEASE = void (*)(void* pageControlBlock);
U32 pcb_HandleOfBandRelease(TY_BAND_RELEASE fn);
U32 pcb_HandleOfPageRelease(TY_PAGE_RELEASE fn);
U32 pcb_HandleOfKcTable(const KcGroup* table);
TY_BAND_RELEASE pcb_BandReleaseOf(U32 handle);
TY_PAGE_RELEASE pcb_PageReleaseOf(U32 handle);
const KcGroup* pcb_KcTableOf(U32 handle);
