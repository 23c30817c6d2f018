// Page eject and page end: the page control block handed to the platform with the page's
// information and memory, the duplex side counter and blank-page skipping.
//
// The records live in the job arena, because the page control block names them by 32-bit
// address; native code addresses (the release callbacks, the kernel-call table) are stored in
// them as handles (`crp_Handle...`).
#pragma once
#include <cstddef>

#include "host/kc_table.hpp"
#include "host/std_types.hpp"

// Page control block: ten 32-bit fields.
struct TY_PCB {
    U32 reserved0;
    U32 pid;            // arena address of stPID
    U32 pmem;           // arena address of stPMem
    U32 pinfo;          // arena address of stPInfo
    U32 reserved[6];
};
static_assert(sizeof(TY_PCB) == 40);

struct TY_PID {
    U32 field[6];
};
static_assert(sizeof(TY_PID) == 24);

// Page information.
struct TY_PINFO {
    S32 printableWidth;     // dots
    S32 printableHeight;
    U32 fixedOne;           // 1
    S32 copies;
    U32 pageFlags;          // kPageFlag...
    U32 paperCode;
    U32 paperSource;
    U32 mediaType;
    U32 outputBin;
    U32 paperColor;
    U16 customWidth;        // tenths of millimetres, custom page only
    U16 customHeight;
    U32 tonerSave;
    U32 jobByte8;
    U32 resolutionCode;     // 20
    U32 reserved16[4];
    U32 objectListPage;     // 1 on the object-list path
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
    U32 displayList;        // the band list (84 chain heads)
    U32 bandAllocTable;     // header table of the bands' side allocations
    U32 rasterRelease;      // raster release list (always empty)
    U32 compression;        // raster compression record
    U32 patternRelease;     // user patterns deleted during the page
    U32 scanlineTables;     // HP-GL/2 scanline tables
    U32 lineBuffer;         // raster line buffer
    U32 reserved10[3];
};
static_assert(sizeof(TY_DL) == 52);

// Page memory.
struct TY_PMEM {
    U32 planeTable[4];      // band tables of cyan, magenta, yellow (none) and black
    U8 reserved5[10];
    U16 bandWidth;          // pixels
    U16 bandHeight;         // lines
    U16 reserved8;
    U32 bandCount;
    TY_DL dl;
    U32 releaseBand;        // handle of the band release callback
    U32 releasePage;        // handle of the page release callback
    U32 kcTable;            // handle of the kernel-call table
    U32 reserved14;
};
static_assert(sizeof(TY_PMEM) == 104);
static_assert(offsetof(TY_PMEM, bandWidth) == 26 && offsetof(TY_PMEM, bandCount) == 32);
static_assert(offsetof(TY_PMEM, dl) == 36 && offsetof(TY_PMEM, releaseBand) == 88);

inline constexpr int kPlaneBlack = 3;

// The records of the page being ended (arena memory, obtained once per job).
inline TY_PCB* pstPCB = nullptr;
inline TY_PID* pstPID = nullptr;
inline TY_PINFO* pstPInfo = nullptr;
inline TY_PMEM* pstPMem = nullptr;
inline TY_DL* pstDL = nullptr;

// Accessors for the platform side.
TY_PINFO* crp_PInfoOf(const void* pageControlBlock);
TY_PMEM* crp_PMemOf(const void* pageControlBlock);

// Handles of native code addresses held in the records.
using TY_BAND_RELEASE = void (*)(void* pageControlBlock, U32 band);
using TY_PAGE_RELEASE = void (*)(void* pageControlBlock);
U32 crp_HandleOfBandRelease(TY_BAND_RELEASE fn);
U32 crp_HandleOfPageRelease(TY_PAGE_RELEASE fn);
U32 crp_HandleOfKcTable(const KcGroup* table);
TY_BAND_RELEASE crp_BandReleaseOf(U32 handle);
TY_PAGE_RELEASE crp_PageReleaseOf(U32 handle);
const KcGroup* crp_KcTableOf(U32 handle);

// Page-end state (the duplex side counter is kept by the job entry).
inline U32 ul_skip_page = 0;        // blank pages skipped in the job; 0 at job start
inline U32 pgSizeLast = 0;          // paper and source of the last page ended
inline U32 pgSrcLast = 0;
inline U8 in_ffpage = 0;            // 1 while a page eject runs
inline U32 OpcCleaningMode = 0;     // 1 while the cleaning page is printed
inline U32 crp_RasRlsPtr = 0;       // raster release list (always empty)


// Ejects the current page: paints what is pending, skips a blank page when the job asks for it,
// plays the overlay and ends the page.
void crp__FfPage();
// Ends the page: fills the page control block and hands it to the platform.
void crp__EndPage();
// Obtains the page records and the page geometry values (once per arena); false when no memory
// can be had.
bool crp_AllocPageRecords();
// Arena address of 24 bytes kept with the page records for the page assembly's prologue (so that
// handing a page over never needs new memory); 0 when the records could not be had.
U32 crp_AssemblyPrologue();
