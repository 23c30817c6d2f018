// The band store: the display list of the current page, one chain of 4096-byte command blocks
// per 128-line band (at most kMaxBands bands), the memory counts and thresholds that make a band be
// executed early into a raw band image, the page end that executes every band into the page
// image table, and the object-list band buffers.
//
// Command block (64 units, zero-filled): orders packed from byte 0; the byte after the last
// order is 0 (a stop). The last block of a chain holds u16 0xFFFF at byte 4092 and the u16 fill
// count at 4094; a block with a successor holds the successor's address at 4092 and ends its
// orders with a jump to it.
#pragma once
#include "base/geometry.hpp"
#include "base/kcall.hpp"
#include "base/types.hpp"
#include "platform/datablock.hpp"

inline constexpr U32 kSbBlockBytes = 4096;
inline constexpr U32 kSbBlockUnits = 64;
inline constexpr U32 kSbBlockTrailer = 4092;  // end mark 0xFFFF, or the next block's address
inline constexpr U32 kSbBlockFill = 4094;     // fill count of the last block
inline constexpr U32 kSbBlockReserve = 15;    // kept free for the jump order and the stop byte
inline constexpr U16 kSbEndOfChain = 0xFFFF;
inline constexpr U32 kSbListUnits = 6;  // a table of u32 band heads (band list, header table)
inline constexpr U32 kSbPageImageWords = 430;
inline constexpr U32 kSbPrologueBytes = 20;

// `ComplexCount` fields (seven u32 per band).
enum SbComplexField : int {
    kCcScanWords = 0,   // scanline-table words (added by the HP-GL/2 span output)
    kCcBlitWork = 1,    // (width + 31) / 32 x height x factor of the blits appended
    kCcOrderWords = 2,  // (order size + 3) / 4 of every order appended
    kCcEarly = 3,       // 1 once the band was executed early
    kCcImage = 4,       // address of the band's stored image, 0 none
    kCcImageSize = 5,   // its size in bytes
    kCcImageKind = 6,   // 0 none, 1 raw band image
    kCcFieldCount = 7,
};

// Page image table words for band b: storage kind, size in bytes, block address.
inline constexpr U32 kPiKind = 1, kPiSize = 133, kPiAddress = 265;
static_assert(kMaxBands * 4 <= kSbListUnits * 64, "a band list holds every band's head");
static_assert(kPiKind + kMaxBands <= kPiSize && kPiSize + kMaxBands <= kPiAddress &&
                  kPiAddress + kMaxBands <= kSbPageImageWords,
              "the page image table holds every band");

// Object-list band buffers.
inline constexpr int kSbObjectBuffers = 4;  // the image enhancer reads three while one is filled
// The production block request, `mm_ReqBlk` (defined where the band store names block memory).
extern void* (*const kSbDefaultReqBlk)(U32 units);

struct SbBandstoreState {
    U16 uwBandWidth = 0;                // pixels, a multiple of 32
    U32* pulBandNumber = nullptr;       // the page's band count in its records (set by the page set-up)
    U32 pubMultiBandList = 0;           // band list (`DisplayListPtr`), arena address
    U32 sbEndBlockPtr[kMaxBands] = {};  // block receiving each band's next order
    U32 ComplexCount[kMaxBands][kCcFieldCount] = {};
    U32 ulUsedMemoryThreshold = 0;   // per band, bytes
    U32 ulTotalMemoryThreshold = 0;  // per page, bytes
    U32 pubPreRender = 0;            // the work image: one band, arena address
    U32 pastPageImage = 0;           // page image table (430 u32), arena address
    U16 sb__DataExist = 0;           // 1 once the page holds an order
    U16 sb__OpaquePainted = 0;       // set by the rectangle painter
    U8 sb_CmdBlkPutBuf[32] = {};     // the order being assembled

    // Counts page starts: an order that sees it change while its block was requested was cut off
    // from its page by a page eject.
    U32 sb_ulPageEpoch = 0;

    // Pages of the job that lost marks for want of memory (an order no block could be had for, a page
    // released unprinted), and the first of them (1 = the job's first page; 0 none). The job's end
    // reports them on an error page: marks are never dropped silently.
    U32 sb_ulPagesLostMarks = 0;
    U32 sb_ulFirstPageLostMarks = 0;

    U8* g_pub_destination[kSbObjectBuffers] = {};
    DataBlockHandle g_pstImageDataBlock[kSbObjectBuffers] = {};
    U8* pDataBlockKernVirtAddr[kSbObjectBuffers] = {};
    // The platform's release of those buffers (`KcCommon::ReleaseSMADataBuffer` of the table they
    // were made through): a fresh start releases them when no table may be installed any more.
    KcFn objBufferRelease = nullptr;

    // Block memory requests of the band store and band memory (`mm_ReqBlk`). A request that finds the
    // memory used up ejects the page being built and tries again: this is where the band store calls
    // back into the page eject, and every caller of it checks `CheckOverflow` (or `sb_ulPageEpoch`)
    // afterwards. Tests replace it to drive that eject.
    void* (*sb_pfnReqBlk)(U32 units) = kSbDefaultReqBlk;

    // Module-private
    U8 ubEnableRLE = 0;

    U32 g_stateGeneration = 0;  // the arena whose memory the state names
    U32 g_jobFirstEpoch = 0;    // the page epoch of the job's first page
    U32 g_lostMarksEpoch = 0;   // the page epoch whose loss was counted last (0 none yet)

    U32 g_prologue = 0;        // one unit holding the prologue of an early execution
    U32 g_workUnits = 0;       // units of the work image
    U32 g_objBufferBytes = 0;  // size of the object-list band buffers, 0 when there are none
};
extern SbBandstoreState SbBandstore;  // sb_bandstore.cpp, where its default request is known

// Records that the page being built lost marks (counted once a page, with a notice).
void sb_NoteLostMarks();

void sb_Initial();
void sb_InitPage();
U16 sb_DataExist();
// The page's band count (0 before the page records exist).
U32 GetMaxBandCount();

// Appends the order in `sb_CmdBlkPutBuf` to the band: 1 when stored, 0 when not (band beyond
// the tables, the two bands differ, or no block). The kind has no effect.
U32 sb_PutCmd_org(U32 kind, U32 band, U32 band2, U32 size);

// How often a store is tried: it restarts after each page eject it runs into (kSbNewPage).
inline constexpr int kSbStoreAttempts = 4;

enum SbAppendResult : int {
    kSbFailed = 0,  // not stored
    kSbStored = 1,
    kSbNewPage = 2,  // a page eject ended the page while a block was requested; the block now
                     // starts the band's list on the new page and the order is not yet written
};
// Appends one order to one band's chain.
int sb_AppendOrder(const U8* order, U32 size, U32 band);

// 1 when the page total has reached the page threshold and the band's count the band threshold.
U32 StatusAlloc(U32 band);
// Executes the band's orders now into its stored image and frees its list and side memory.
void PreRender(U32 band);
// Writes the prologue (kSbPrologueBytes) that runs a band's list onto an image: the image as the
// destination, every pixel kept (destination ROP 255), then a jump to the list.
void sb_WriteExecPrologue(U8* prologue, U32 image, U32 imageBytes, U16 bandWidth, U32 listHead);
// Executes every band and fills the page image table; returns the band count (at most kMaxBands).
U32 sb_EndPage();

void sb_InitSmartBand(U32 memorySize);
void sb_InitFlexBandWidth(U16 width);
void sb_RlsBandMemory();
U32 CheckDuplexSet();
void reset_CountOrder();

// Frees a chain of command blocks through the table's block free call (null: `mm_RlsBlk`).
void ReleaseDisplist(U32 head, const KcGroup* table);

// Head of a band's chain in the current band list (0 none).
U32 sb_BandHead(U32 band);

// The object-list band buffers for the band width, four bytes a pixel for a colour page (isColor:
// the page drew in colour) of a colour job, else two.
void AllocateBandMemory_obj(U8 isColor);
void ReleaseBandMemory_obj();
// Bytes of each object-list band buffer (0 when there are none).
U32 sb_ObjectBufferBytes();

// Forgets all band-store state without freeing anything (a new arena).
void sb_ResetJobState();
