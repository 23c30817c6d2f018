#include "band/sb_bandstore.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "band/dl_displist.hpp"
#include "band/dl_orders.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/job_control.hpp"
#include "base/mm_memory.hpp"
#include "base/uev.hpp"
#include "platform/image_enhancer.hpp"

constexpr void* (*const kSbDefaultReqBlk)(U32 units) = mm_ReqBlk;
constinit SbBandstoreState SbBandstore;

namespace {

U8* Bytes(U32 address, U32 bytes) { return ar_Ptr(address, bytes); }

U32 ImageBytes() { return U32(SbBandstore.uwBandWidth) * (kBandLines / 8); }
U32 UnitsFor(U32 bytes) { return (bytes + kArenaUnit - 1) / kArenaUnit; }

// A request that never ejects the page: the band store's own images and prologue, which are
// asked for while a page is being executed or ended.
void* RequestNoEject(U32 units) { return reinterpret_cast<void*>(KcCall(KcCommon::AllocBlock, units, 1)); }

// A block request for an order of `band`. When it ejects the page, newPage is set, and the
// band's side memory of the old page comes with the block to the new page.
void* RequestForBand(U32 units, U32 band, bool& newPage) {
    const U32 epoch = SbBandstore.sb_ulPageEpoch;
    sp_BeginCarry(band);
    void* p = SbBandstore.sb_pfnReqBlk(units);
    const U32 kept = sp_EndCarry();
    newPage = epoch != SbBandstore.sb_ulPageEpoch;
    if (kept) {
        if (!(newPage && p)) {
            sp_FreeChain(kept);
        } else if (!sp_AttachChain(band, kept)) {
            mm_RlsBlk(p, units);
            return nullptr;
        }
    }
    return p;
}

void InstallBandList(void* p) {
    std::memset(p, 0, kSbListUnits * kArenaUnit);
    SbBandstore.pubMultiBandList = ar_Addr(p);
    std::memset(SbBandstore.sbEndBlockPtr, 0, sizeof SbBandstore.sbEndBlockPtr);
}

bool EnsureBandList(U32 band, bool& newPage) {
    newPage = false;
    if (SbBandstore.pubMultiBandList) return true;
    void* p = RequestForBand(kSbListUnits, band, newPage);
    if (!p) return false;
    if (SbBandstore.pubMultiBandList)  // the page started during the request has one
        mm_RlsBlk(p, kSbListUnits);
    else
        InstallBandList(p);
    return true;
}

void SetHead(U32 band, U32 block) {
    Put_U32(Bytes(SbBandstore.pubMultiBandList, kMaxBands * 4) + band * 4, block);
}

void CountBlock(U32 band) {
    SpSpool.AllocTable[band] += kSbBlockBytes;
    SpSpool.TotalAllocCount += kSbBlockBytes;
}

// A zero-filled command block with the end-of-chain mark, or 0.
U32 NewBlock(U32 band, bool& newPage) {
    void* p = RequestForBand(kSbBlockUnits, band, newPage);
    if (!p) return 0;
    U8* b = static_cast<U8*>(p);
    std::memset(b, 0, kSbBlockBytes);
    Put_U16(b + kSbBlockTrailer, kSbEndOfChain);
    Put_U16(b + kSbBlockFill, 0);
    return ar_Addr(p);
}

void CountOrder(U32 band, const U8* order, U32 size) {
    U32 factor = 0;
    switch (order[0]) {
        case 56: factor = 1; break;
        case 57:
        case 73: factor = 2; break;
        case 59:
        case 61:
        case 63:
        case 75:
        case 77:
        case 79: factor = 3; break;
        default: break;
    }
    if (factor)
        SbBandstore.ComplexCount[band][kCcBlitWork] +=
            (U32(Get_U16(order + 5)) + 31) / 32 * Get_U16(order + 7) * factor;
    SbBandstore.ComplexCount[band][kCcOrderWords] += (size + 3) / 4;
}

bool EnsureWorkImage() {
    if (SbBandstore.pubPreRender) return true;
    if (!SbBandstore.uwBandWidth) return false;
    const U32 units = UnitsFor(ImageBytes());
    void* p = RequestNoEject(units);
    if (!p) return false;
    SbBandstore.pubPreRender = ar_Addr(p);
    SbBandstore.g_workUnits = units;
    return true;
}

void FreeWorkImage() {
    if (SbBandstore.pubPreRender)
        mm_RlsBlk(Bytes(SbBandstore.pubPreRender, SbBandstore.g_workUnits * kArenaUnit),
                  SbBandstore.g_workUnits);
    SbBandstore.pubPreRender = 0;
    SbBandstore.g_workUnits = 0;
}

bool EnsurePrologue() {
    if (SbBandstore.g_prologue) return true;
    void* p = RequestNoEject(1);
    if (!p) return false;
    SbBandstore.g_prologue = ar_Addr(p);
    return true;
}

void FreeImage(U32 address, U32 size) {
    if (address) mm_RlsBlk(Bytes(address, size), UnitsFor(size));
}

void ClearPageImageTable() {
    if (!SbBandstore.pastPageImage) {
        void* p = SbBandstore.sb_pfnReqBlk(UnitsFor(kSbPageImageWords * 4));
        if (!p) return;
        SbBandstore.pastPageImage = ar_Addr(p);
    }
    std::memset(Bytes(SbBandstore.pastPageImage, kSbPageImageWords * 4), 0, kSbPageImageWords * 4);
}

void CloseObjectBuffer(int i) {
    if (!SbBandstore.g_pub_destination[i]) return;
    SbBandstore.objBufferRelease(KcToArg(SbBandstore.g_pub_destination[i]),
                                 KcToArg(SbBandstore.g_pstImageDataBlock[i]), 0, 0, 0);
    SbBandstore.g_pub_destination[i] = nullptr;
    SbBandstore.g_pstImageDataBlock[i] = nullptr;
    SbBandstore.pDataBlockKernVirtAddr[i] = nullptr;
}

}  // namespace

void sb_Initial() {
    // State kept from a job in an earlier arena names memory that is gone: start afresh.
    if (SbBandstore.g_stateGeneration != ar_Generation()) {
        const U16 width = SbBandstore.uwBandWidth;  // a value, not memory: it stays
        sb_ResetJobState();
        SbBandstore.uwBandWidth = width;
    }
    SbBandstore.sb__DataExist = 0;
    SbBandstore.g_jobFirstEpoch = ++SbBandstore.sb_ulPageEpoch;
    SbBandstore.g_lostMarksEpoch = 0;
    SbBandstore.sb_ulPagesLostMarks = SbBandstore.sb_ulFirstPageLostMarks = 0;
    dl_ResetBaseOrder(false);
    SbBandstore.pubMultiBandList = 0;
    std::memset(SbBandstore.sbEndBlockPtr, 0, sizeof SbBandstore.sbEndBlockPtr);
    if (void* p = SbBandstore.sb_pfnReqBlk(kSbListUnits)) InstallBandList(p);
    ClearPageImageTable();
}

void sb_InitPage() {
    ++SbBandstore.sb_ulPageEpoch;
    SbBandstore.sb__DataExist = 0;
    // A page started by an eject in the middle of storing an order keeps each band's last state,
    // so that the rest of the mark is drawn on the new page as it would have been on the old.
    dl_ResetBaseOrder(sp_CarryActive());
    SbBandstore.pubMultiBandList = 0;
    std::memset(SbBandstore.sbEndBlockPtr, 0, sizeof SbBandstore.sbEndBlockPtr);
    if (void* p = SbBandstore.sb_pfnReqBlk(kSbListUnits)) InstallBandList(p);
    ClearPageImageTable();
}

U32 GetMaxBandCount() { return SbBandstore.pulBandNumber ? *SbBandstore.pulBandNumber : 0; }

U16 sb_DataExist() { return SbBandstore.sb__DataExist; }

void sb_NoteLostMarks() {
    if (SbBandstore.g_lostMarksEpoch == SbBandstore.sb_ulPageEpoch) return;
    SbBandstore.g_lostMarksEpoch = SbBandstore.sb_ulPageEpoch;
    const U32 page = SbBandstore.sb_ulPageEpoch - SbBandstore.g_jobFirstEpoch + 1;
    if (SbBandstore.sb_ulPagesLostMarks++ == 0) SbBandstore.sb_ulFirstPageLostMarks = page;
    std::fprintf(stderr, "PCL5e : memory overflow: page %u loses marks\n", page);
}

U32 sb_BandHead(U32 band) {
    if (!SbBandstore.pubMultiBandList || band >= kMaxBands) return 0;
    return Get_U32(Bytes(SbBandstore.pubMultiBandList, kMaxBands * 4) + band * 4);
}

int sb_AppendOrder(const U8* order, U32 size, U32 band) {
    if (band >= kMaxBands || size == 0 || size > kDlMaxOrderBytes) return kSbFailed;
    const U8 op = order[0];
    const bool drawing = dl_IsDrawingOpcode(op);
    if (drawing && SbBandstore.uwBandWidth == 0) return kSbFailed;

    bool newPage = false;
    if (!EnsureBandList(band, newPage)) return sb_NoteLostMarks(), kSbFailed;
    if (newPage) return kSbNewPage;

    U32 tail = SbBandstore.sbEndBlockPtr[band];
    U32 fill = tail ? Get_U16(Bytes(tail, kSbBlockBytes) + kSbBlockFill) : 0;
    if (!tail || (op != kDlStop && fill + kSbBlockReserve + size > kSbBlockTrailer)) {
        const U32 block = NewBlock(band, newPage);
        if (!block) return sb_NoteLostMarks(), kSbFailed;
        if (newPage) {
            // The old page is gone (its list was executed and released): the block starts this
            // band's list on the new page, not a chain that no longer exists.
            bool again = false;
            if (!EnsureBandList(band, again) || SbBandstore.sbEndBlockPtr[band]) {
                mm_RlsBlk(Bytes(block, kSbBlockBytes), kSbBlockUnits);
                return SbBandstore.pubMultiBandList ? kSbNewPage : kSbFailed;
            }
            SetHead(band, block);
            SbBandstore.sbEndBlockPtr[band] = block;
            CountBlock(band);
            return kSbNewPage;
        }
        if (!tail) {
            SetHead(band, block);
        } else {
            U8* t = Bytes(tail, kSbBlockBytes);
            Put_U32(t + kSbBlockTrailer, block);
            t[fill] = kDlJump;
            Put_U32(t + fill + 1, block);
        }
        SbBandstore.sbEndBlockPtr[band] = tail = block;
        fill = 0;
        CountBlock(band);
    }

    U8* t = Bytes(tail, kSbBlockBytes);
    U8* at = t + fill;
    std::memcpy(at, order, size);
    if (drawing) Put_U32(at + 1, Get_U32(at + 1) % (U32(SbBandstore.uwBandWidth) * kBandLines));
    Put_U16(t + kSbBlockFill, U16(fill + size));
    CountOrder(band, at, size);
    SbBandstore.sb__DataExist = 1;
    return kSbStored;
}

U32 sb_PutCmd_org(U32 kind, U32 band, U32 band2, U32 size) {
    (void)kind;
    if (band != band2 || band >= kMaxBands || size == 0 || size > kDlMaxOrderBytes) return 0;
    U8 order[kDlMaxOrderBytes];
    std::memcpy(order, SbBandstore.sb_CmdBlkPutBuf, size);
    for (int attempt = 0; attempt < kSbStoreAttempts; ++attempt) {
        const int result = sb_AppendOrder(order, size, band);
        if (result != kSbNewPage) return result == kSbStored ? 1 : 0;
    }
    return 0;
}

U32 StatusAlloc(U32 band) {
    if (band >= kMaxBands) return 0;
    return SpSpool.TotalAllocCount >= SbBandstore.ulTotalMemoryThreshold &&
           SpSpool.AllocTable[band] >= SbBandstore.ulUsedMemoryThreshold;
}

void PreRender(U32 band) {
    if (band >= kMaxBands || MmMemory.CheckOverflow) return;
    // An order still open for the band (HP-GL/2's scanline buffer) is closed first: it may append
    // to the band, and execute it.
    HookArgs args;
    args.band = band;
    hk_Run(HookEvent::kBeforeBand, args);
    const U32 head = sb_BandHead(band);
    if (!head || !SbBandstore.uwBandWidth) return;
    if (!EnsureWorkImage() || !EnsurePrologue()) return;  // the list stays for the page assembly

    const U32 bytes = ImageBytes();
    U32* cc = SbBandstore.ComplexCount[band];
    const U32 stored = cc[kCcImage];
    const bool reuse = stored && cc[kCcImageKind] == 1 && cc[kCcImageSize] == bytes;
    U8* work = Bytes(SbBandstore.pubPreRender, bytes);
    if (reuse)
        std::memcpy(work, Bytes(stored, bytes), bytes);
    else
        std::memset(work, 0, bytes);

    sb_WriteExecPrologue(Bytes(SbBandstore.g_prologue, kSbPrologueBytes), SbBandstore.pubPreRender, bytes,
                         SbBandstore.uwBandWidth, head);
    KcCall(KcImT::RunGEU, SbBandstore.g_prologue);

    ReleaseDisplist(head, nullptr);
    SetHead(band, 0);
    SbBandstore.sbEndBlockPtr[band] = 0;
    BandLocalRelease(band);
    SpSpool.AllocTable[band] = 0;

    // The work image becomes the band's image; its previous image becomes the next work image.
    const U32 image = SbBandstore.pubPreRender;
    if (reuse) {
        SbBandstore.pubPreRender = stored;
    } else {
        if (stored) FreeImage(stored, cc[kCcImageSize]);
        SbBandstore.pubPreRender = 0;
        EnsureWorkImage();  // when none can be had, the next early execution waits for one
    }
    cc[kCcImage] = image;
    cc[kCcImageSize] = bytes;
    cc[kCcImageKind] = 1;
    dl_ResetBandState(band);
    cc[kCcScanWords] = cc[kCcBlitWork] = cc[kCcOrderWords] = 0;
    cc[kCcEarly] = 1;
}

U32 sb_EndPage() {
    // The tables hold kMaxBands bands: a page that claims more (a bad band geometry) is cut to
    // them.
    const U32 bands = std::min<U32>(GetMaxBandCount(), kMaxBands);
    ClearPageImageTable();
    for (U32 b = 0; b < bands; ++b) {
        PreRender(b);
        const U32* cc = SbBandstore.ComplexCount[b];
        Set_CompressedBand(b, cc[kCcImage], cc[kCcImageSize], cc[kCcImageKind]);
    }
    for (U32 b = bands; b < kMaxBands; ++b) {  // images of bands the page no longer has
        U32* cc = SbBandstore.ComplexCount[b];
        FreeImage(cc[kCcImage], cc[kCcImageSize]);
        cc[kCcImage] = cc[kCcImageSize] = cc[kCcImageKind] = 0;
    }
    SbBandstore.sb_CmdBlkPutBuf[0] = SbBandstore.sb_CmdBlkPutBuf[1] = 0;
    return bands;
}

U32 CheckDuplexSet() {
    return (Uev_Byte(kUevDuplex) != 0 || JpcControl.ulDuplexMode == 1 || JpcControl.ulDuplexMode == 2) ? 1
                                                                                                       : 0;
}

void sb_InitSmartBand(U32 memorySize) {
    const bool duplex = CheckDuplexSet() != 0;
    if (memorySize <= (4u << 20)) {
        SbBandstore.ulUsedMemoryThreshold = 60000, SbBandstore.ulTotalMemoryThreshold = 1200000;
    } else if (memorySize <= (8u << 20)) {
        SbBandstore.ulUsedMemoryThreshold = 100000,
        SbBandstore.ulTotalMemoryThreshold = duplex ? 2000000 : 3000000;
    } else if (memorySize <= (12u << 20)) {
        SbBandstore.ulUsedMemoryThreshold = duplex ? 100000 : 120000;
        SbBandstore.ulTotalMemoryThreshold = duplex ? 3000000 : 5000000;
    } else {
        SbBandstore.ulUsedMemoryThreshold = duplex ? 120000 : 150000;
        SbBandstore.ulTotalMemoryThreshold = duplex ? 5000000 : 7000000;
    }
    EnsureWorkImage();
    EnsurePrologue();
}

void sb_InitFlexBandWidth(U16 width) {
    if (width == SbBandstore.uwBandWidth) return;
    FreeWorkImage();
    SbBandstore.uwBandWidth = width;
    sb_InitSmartBand(MmMemory.hw_SysRamEnd);
}

void sb_RlsBandMemory() {
    FreeWorkImage();
    if (SbBandstore.g_prologue) mm_RlsBlk(Bytes(SbBandstore.g_prologue, kArenaUnit), 1);
    SbBandstore.g_prologue = 0;
}

void reset_CountOrder() { std::memset(SbBandstore.ComplexCount, 0, sizeof SbBandstore.ComplexCount); }

void ReleaseDisplist(U32 head, const KcGroup* table) {
    U32 block = head & ~1u;
    // A chain visits each block once; the bound only stops a damaged chain.
    for (U64 guard = 0; block && guard < (U64(1) << 20); ++guard) {
        const U8* b = Bytes(block, kSbBlockBytes);
        const bool last = Get_U16(b + kSbBlockTrailer) == kSbEndOfChain;
        const U32 next = Get_U32(b + kSbBlockTrailer);
        sp_FreeBlocks(table, block, kSbBlockUnits);
        if (last) break;
        block = next;
    }
}

void sb_WriteExecPrologue(U8* p, U32 image, U32 imageBytes, U16 bandWidth, U32 listHead) {
    // no operation; destination = the image; destination ROP 255; no operation; jump.
    p[0] = kDlNop;
    p[1] = kDlSetDbmap;
    Put_U16(p + 2, bandWidth);
    Put_U32(p + 4, (image + imageBytes) / 4);
    Put_U32(p + 8, image / 4);
    p[12] = kDlBoolD;
    p[13] = 255;
    p[14] = kDlNop;
    p[15] = kDlJump;
    Put_U32(p + 16, listHead & ~1u);
}

void AllocateBandMemory_obj(U8 isColor) {
    if (SbBandstore.g_objBufferBytes) IE_CheckIERStatus();
    const U32 pixelBytes =
        (Uev_Byte(kUevColorMode) == 1 && Uev_Byte(kUevMonoPrinting) != 1 && isColor) ? 4 : 2;
    const U32 size = U32(SbBandstore.uwBandWidth) * kBandLines * pixelBytes;
    for (int i = 0; i < kSbObjectBuffers; ++i) {
        CloseObjectBuffer(i);
        U8* address = nullptr;
        DataBlockHandle handle = nullptr;
        if (KcCall(KcCommon::CreateSMADataBuffer, size, &address, &handle) != 0) continue;
        SbBandstore.objBufferRelease = KcSlotFn(Kcall.pfaOsCall, KcCommon::ReleaseSMADataBuffer);
        SbBandstore.g_pub_destination[i] = address;
        SbBandstore.g_pstImageDataBlock[i] = handle;
        // A data block is seen by the image enhancer at its own address; heap memory at its own.
        SbBandstore.pDataBlockKernVirtAddr[i] =
            handle ? reinterpret_cast<U8*>(KcCall(KcCommon::GetKernVirtAddr, handle)) : address;
    }
    SbBandstore.g_objBufferBytes = size;
}

U32 sb_ObjectBufferBytes() { return SbBandstore.g_objBufferBytes; }

void ReleaseBandMemory_obj() {
    for (int i = 0; i < kSbObjectBuffers; ++i) CloseObjectBuffer(i);
    SbBandstore.g_objBufferBytes = 0;
}

void sb_ResetJobState() {
    SbBandstore.g_stateGeneration = ar_Generation();
    SbBandstore.uwBandWidth = 0;
    SbBandstore.pubMultiBandList = 0;
    std::memset(SbBandstore.sbEndBlockPtr, 0, sizeof SbBandstore.sbEndBlockPtr);
    reset_CountOrder();
    SbBandstore.ulUsedMemoryThreshold = SbBandstore.ulTotalMemoryThreshold = 0;
    SbBandstore.pubPreRender = 0;
    SbBandstore.pastPageImage = 0;
    SbBandstore.sb__DataExist = 0;
    SbBandstore.sb__OpaquePainted = 0;
    SbBandstore.ubEnableRLE = 0;
    std::memset(SbBandstore.sb_CmdBlkPutBuf, 0, sizeof SbBandstore.sb_CmdBlkPutBuf);
    SbBandstore.sb_pfnReqBlk = mm_ReqBlk;
    SbBandstore.g_prologue = SbBandstore.g_workUnits = 0;
    sp_ResetJobState();
    dl_ResetBaseOrder(false);
}

namespace {

// Power-up ranks: the band store after the font ROM's fonts, before the cursor; its count order
// after HP-GL/2, before duplex; its thresholds from the end of system memory after the ROP,
// before the span output begins the first page.
constexpr S32 kRankPowerUp = 1500;
constexpr S32 kRankPowerUpCountOrder = 3700;
constexpr S32 kRankPowerUpSmartBand = 4100;

// The job's end: band memory after the palettes, before the pattern lists; the page the job left
// unprinted right after it.
constexpr S32 kRankJobEnd = 200;
constexpr S32 kRankJobEndPage = 210;

// The page still being stored when the job ends (the empty page after the last eject, or the
// marks of a cancelled job): its display lists, its side allocations and their tables go.
void sb_ReleaseJobPage() {
    if (const U32 list = SbBandstore.pubMultiBandList) {
        for (U32 b = 0; b < kMaxBands; ++b) ReleaseDisplist(Get_U32(Bytes(list, kMaxBands * 4) + b * 4), nullptr);
        mm_RlsBlk(Bytes(list, kSbListUnits * kArenaUnit), kSbListUnits);
        SbBandstore.pubMultiBandList = 0;
        std::memset(SbBandstore.sbEndBlockPtr, 0, sizeof SbBandstore.sbEndBlockPtr);
    }
    sp_ReleaseCurrentPage();
    SbBandstore.sb__DataExist = 0;
}

void sb_PowerUpSmartBand() { sb_InitSmartBand(MmMemory.hw_SysRamEnd); }

// A fresh state names no arena's memory: generation 0 is no arena's, whatever arena is made or
// rewound after the restore (its own, recorded there, would differ from restore to restore).
void sb_FreshJobState() {
    sb_ResetJobState();
    SbBandstore.g_stateGeneration = 0;
}

}  // namespace

const ModuleHooks kHooks("sb_bandstore", {
    // The object-list band buffers are data blocks.
    HOOK(kFresh, kFreshRelease, ReleaseBandMemory_obj),
    FRESH_HOOK(SbBandstore),
    HOOK(kFresh, kFreshSetUp, sb_FreshJobState),
    HOOK(kPowerUp, kRankPowerUp, sb_Initial),
    HOOK(kPowerUp, kRankPowerUpCountOrder, reset_CountOrder),
    HOOK(kPowerUp, kRankPowerUpSmartBand, sb_PowerUpSmartBand),
    HOOK(kJobEnd, kRankJobEnd, sb_RlsBandMemory),
    HOOK(kJobEnd, kRankJobEndPage, sb_ReleaseJobPage),
});
