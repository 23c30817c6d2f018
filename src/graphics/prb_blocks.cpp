#include "graphics/prb_blocks.hpp"

#include <algorithm>
#include <cstring>

#include "band/dl_displist.hpp"
#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/macro_state.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "base/page_control.hpp"
#include "base/pattern.hpp"
#include "base/uev.hpp"
#include "graphics/pf_fill.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/prc_decode.hpp"
#include "graphics/prc_raster.hpp"
#include "graphics/prs_scale.hpp"
#include "graphics/rgbr_raster.hpp"
#include "graphics/xl_image_scale.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/crp_paper.hpp"

namespace {

constexpr U32 kWideRowBytes = 200;  // wider unscaled rows form blocks of half a band
constexpr U32 kUnencodedRows = 0;   // the compression method of rows sent as they are

U32 Blocks(U64 bytes) { return U32((bytes + 63) / 64); }
// a mod n, 0 to n - 1 also for negative a, for n a power of two: the low bits of a (a check per
// row, where two divisions would cost more than the rest of it).
S32 FloorMod(S32 a, S32 n) { return S32(U32(a) & U32(n - 1)); }

// A request that ejects the page holding marks once more when the block request (which already
// ejected and asked again) still fails.
void* RequestAgain(U32 units) {
    if (void* p = mm_ReqBlk(units)) return p;
    if (!sb_DataExist() || CrpEject.in_ffpage) return nullptr;
    crp__FfPage();
    return mm_ReqBlk(units);
}

// Every row asks where its block's rows are built: these stay inline in the row's path.
#define PRB_INLINE inline __attribute__((always_inline))

PRB_INLINE U8* Record() {
    return PrbBlocks.linebuffer && PrbBlocks.g_recordGeneration == ar_Generation()
               ? ar_Ptr(PrbBlocks.linebuffer, kRowRecordBlocks * 64)
               : nullptr;
}

PRB_INLINE U8* RowBuffer(U32* bytes = nullptr) {
    const U8* r = Record();
    if (!r) return nullptr;
    const U32 units = Get_U32(r + kRowRecordBuffer), address = Get_U32(r + kRowRecordBuffer + 4);
    if (bytes) *bytes = units * 64;
    return address ? ar_Ptr(address, size_t(units) * 64) : nullptr;
}

// The band memory the open block's rows are built in, past its band header (nullptr when they are
// built in the row buffer), with its size in bytes.
PRB_INLINE U8* Reserve(U32* bytes = nullptr) {
    if (!PrbBlocks.g_reserve || PrbBlocks.g_reserveGeneration != ar_Generation()) return nullptr;
    const size_t whole = size_t(PrbBlocks.g_reserveUnits) * kArenaUnit;
    if (bytes) *bytes = U32(whole - kSpHeaderBytes);
    return ar_Ptr(PrbBlocks.g_reserve, whole) + kSpHeaderBytes;
}

// Where the open block's rows are built.
PRB_INLINE U8* Rows(U32* bytes = nullptr) {
    if (U8* reserve = Reserve(bytes)) return reserve;
    return RowBuffer(bytes);
}

// The open block's band memory goes back, the rows built in it moved to the same places of the row
// buffer: the block goes on there and is copied at its end. Also the memory's holder operation
// (ar_SetReserveRelease): an allocation that would fail with the memory held gets it first.
void GiveBackReserve() {
    U32 bytes = 0;
    U8* reserve = Reserve(&bytes);
    const U32 units = PrbBlocks.g_reserveUnits;
    PrbBlocks.g_reserve = PrbBlocks.g_reserveUnits = 0;
    if (!reserve) return;
    U32 capacity = 0;
    if (U8* buffer = RowBuffer(&capacity))
        std::memcpy(
            buffer, reserve,
            std::min({bytes, capacity, PrbBlocks.buf_index + kRowSlotSlack + PrbBlocks.raster_orgwidth}));
    mm_RlsBlk(reserve - kSpHeaderBytes, units);
}

// The holder operation of the band memory the open block's rows are built in: an allocation that
// would fail gets it back first, unless a row is being decoded into it.
void ReleaseReserveForAllocation() {
    if (!PrbBlocks.g_rowInFlight) GiveBackReserve();
}

// Where the open block's rows are built, for `bytes` more at buf_index: band memory made for fewer
// rows than the block came to take goes back, its rows moved to the row buffer.
U8* RowsWithRoom(U32 bytes, U32* capacity) {
    U8* rows = Rows(capacity);
    if (!PrbBlocks.g_reserve || U64(PrbBlocks.buf_index) + bytes <= *capacity) return rows;
    GiveBackReserve();
    return Rows(capacity);
}

// The part of a new row buffer cleared for blocks of rows of a given width (0: unknown, the whole
// buffer): rows are always written whole before a block is read, so the clear only keeps what the
// buffer's first blocks will use from holding another page's bytes; the rest is not touched.
constexpr U32 kClearedPastBlock = 64;
size_t ClearedBytes(U32 rowBytes, U32 units) {
    const size_t whole = size_t(units) * 64;
    return rowBytes ? std::min(whole, size_t(rowBytes) * kBlockRows + kClearedPastBlock) : whole;
}

// The row record and the row buffer of the page: 128 rows of a byte a pixel across the page,
// reserved whole (the job's memory counts it so), cleared as far as rows of `rowBytes` bytes use it.
bool EnsureRecords(U32 rowBytes = 0) {
    prc_SettleSeedRow();  // a block starts: the rows of the last may be overwritten
    if (RowBuffer()) return true;
    PrbBlocks.linebuffer = 0;
    const CrpPhySize& phy = CrpPaper.CRP_PhyPgTab[McVar.paperCode < U32(kPaperRows) ? McVar.paperCode : 0];
    // Rows of any direction of the page fit: rasters of one page may turn differently.
    const U32 extent = std::max({U32(phy.width), U32(phy.height), U32(std::max<S16>(McVar.printableWidth, 0)),
                                 U32(std::max<S16>(McVar.printableHeight, 0)),
                                 U32(std::max<S16>(PrcRaster.prcInNBytes, 0)) * 8});
    const U32 units = Blocks(U64(extent) * kBlockRows);
    void* record = RequestAgain(kRowRecordBlocks);
    void* buffer = record ? RequestAgain(units) : nullptr;
    if (!buffer) {
        mm_RlsBlk(record, kRowRecordBlocks);
        return false;
    }
    std::memset(record, 0, kRowRecordBlocks * 64);
    std::memset(buffer, 0, ClearedBytes(rowBytes, units));
    U8* r = static_cast<U8*>(record);
    for (U32 band = 0; band < kMaxBands; ++band)
        Put_U32(r + band * 4, U32(CrpPage.puwBandWidth ? *CrpPage.puwBandWidth : 0) / 8 * 128);
    Put_U32(r + kRowRecordBuffer, units);
    Put_U32(r + kRowRecordBuffer + 4, ar_Addr(buffer));
    PrbBlocks.linebuffer = ar_Addr(record);
    PrbBlocks.g_recordGeneration = ar_Generation();
    return true;
}

// Does a row of the open block's width still fit it?
bool JoinsBlock(U32 bytes) {
    if (!PrbBlocks.raster_exist || bytes != PrbBlocks.raster_orgwidth ||
        PrbBlocks.raster_rowcnt >= kBlockRows)
        return false;
    if (prc_Scale() != 1 || (PrcRaster.prb_PaintDir & 1)) return true;
    if (PrcRaster.prb_PaintDir == 0) {
        const S32 l = PrbBlocks.raster_orgwidth > kWideRowBytes ? 64 : 128;  // powers of two
        return PrbBlocks.raster_rowcnt + FloorMod(PrbBlocks.raster_sy, l) < l;
    }
    return PrbBlocks.raster_rowcnt < FloorMod(PrbBlocks.raster_sy, S32(kBlockRows)) + 1;
}

// Rows of an upright unscaled block are built where its image will lie, in its band's memory,
// when that memory is sure to be met at once: requested for the most rows the block can take
// without a page eject or anything given up for it (else the rows are built in the row buffer and
// copied at the block's end, as its image memory is requested then). The block's end takes what its
// image needs as the band's memory, in the band's chain and counts as the request made then would
// leave them, and gives back the rest; an allocation that would fail meanwhile gets it all back
// first (GiveBackReserve), so that holding it changes no outcome. A block opened by an unencoded row
// keeps its rows in the row buffer: rows moved whole from the payload into band memory no row has
// touched yet cost more than moved into the warm row buffer and copied with the whole block at its
// end (a row built by a decoder costs its decoding either way, and saves that copy).
void ReserveBlock(U32 bytes) {
    GiveBackReserve();
    if (!PrbBlocks.g_rowsInBand || McVar.compressionMethod == kUnencodedRows || PrcRaster.prb_PaintDir != 0 ||
        prc_Scale() != 1 || McVar.colorMode == 1 ||
        Uev_ObjectList() || McMacro.pi_McState != kMcIdle || !Get_pstCurrent() ||
        SbBandstore.sb_pfnReqBlk != mm_ReqBlk)
        return;
    const S32 l = bytes > kWideRowBytes ? 64 : 128;
    const U64 image = U64(l - FloorMod(PrbBlocks.raster_sy, l)) * bytes;
    U32 capacity = 0;
    if (!RowBuffer(&capacity) || image + kRowSlotSlack > capacity) return;
    const U32 units =
        std::max(BandAllocUnits(U32(image) + 1), Blocks(kSpHeaderBytes + image + kRowSlotSlack));
    ar_SetReserveRelease(ReleaseReserveForAllocation);
    void* block = mm_TryReqBlk(units);
    if (!block) {
        ++PrbBlocks.g_reservesRefused;
        return;
    }
    ++PrbBlocks.g_reservesMet;
    PrbBlocks.g_reserve = ar_Addr(block);
    PrbBlocks.g_reserveUnits = units;
    PrbBlocks.g_reserveGeneration = ar_Generation();
}

// The image of an upright unscaled block of `bytes` bytes at row y as band memory: the memory its
// rows were built in (nullptr when they were not built in band memory).
U8* AdoptReserve(U32 bytes, S32 y) {
    U8* reserve = Reserve();
    if (!reserve) return nullptr;
    const U32 band = U32(std::clamp<S32>(y, 0, S32(kMaxBands * kBlockRows) - 1)) / kBlockRows;
    const U32 address = BandAdopt(reserve - kSpHeaderBytes, PrbBlocks.g_reserveUnits, bytes, band);
    if (!address) return nullptr;
    PrbBlocks.g_reserve = PrbBlocks.g_reserveUnits = 0;
    return ar_Ptr(address, bytes);
}

// A physical image of iw x ih pixels at (x, y), each pixel s x s dots; the part before the page's
// left and top edges is skipped by the source offset and the scaling phases.
void DrawImage(S32 x, S32 y, S32 iw, S32 ih, U32 data, U32 pitchBits, S32 s) {
    S32 w = iw * s, h = ih * s;
    U32 bitOffset = 0, phaseX = 0, phaseY = 0;
    if (x < 0) {
        bitOffset += U32((-x) / s);
        phaseX = U32((-x) % s);
        w += x;
        x = 0;
    }
    if (y < 0) {
        bitOffset += U32((-y) / s) * pitchBits;
        phaseY = U32((-y) % s);
        h += y;
        y = 0;
    }
    if (w <= 0 || h <= 0) return;
    write_raster_dlist(x, y, w, h, data, bitOffset, pitchBits, U32(s - 1), phaseX, phaseY);
}

// Band memory for a piece of an image, with one page eject and retry.
U8* BandMemory(U32 bytes, U32 band) {
    U32 address = BandAlloc(bytes, band);
    if (!address && sb_DataExist() && !CrpEject.in_ffpage) {
        crp__FfPage();
        address = BandAlloc(bytes, band);
    }
    return address ? ar_Ptr(address, bytes) : nullptr;
}

// Memory for a block's image: band memory for unturned unscaled blocks (they lie in one band),
// a page table otherwise.
U8* ImageMemory(U32 bytes, bool inBand, S32 y) {
    if (inBand)
        return BandMemory(bytes, U32(std::clamp<S32>(y, 0, S32(kMaxBands * kBlockRows) - 1)) / kBlockRows);
    U32 address = get_table(bytes);
    if (!address && sb_DataExist() && !CrpEject.in_ffpage) {
        crp__FfPage();
        address = get_table(bytes);
    }
    return address ? ar_Ptr(address, bytes) : nullptr;
}

}  // namespace

bool prb_EnsureRows() { return EnsureRecords(); }
U8* prb_RowBuffer(U32* bytes) { return Rows(bytes); }

void prb_BuildRowsInBand(bool inBand) { PrbBlocks.g_rowsInBand = inBand; }

void prb_DropBlock() {
    GiveBackReserve();
    PrbBlocks.raster_exist = 0;
    PrbBlocks.raster_rowcnt = 0;
    PrbBlocks.buf_index = 0;
}

U8* prb_NextRowSlot(U32 bytes, U32 slack) {
    if (!PrbBlocks.raster_exist || bytes != PrbBlocks.raster_orgwidth || PrbBlocks.raster_rowcnt >= kBlockRows)
        return nullptr;
    U32 capacity = 0;
    U8* buffer = RowsWithRoom(bytes, &capacity);
    if (!buffer || U64(PrbBlocks.buf_index) + bytes + slack > capacity) return nullptr;
    return buffer + PrbBlocks.buf_index;
}

namespace {

// Does a zero source pixel leave the page as it is under the rows' ROP (the one the block's image is
// written with)? The ROP's results for a 0 source bit (bits 0, 1, 4, 5 of the code: pattern bit 4,
// source bit 2, destination bit 1) are then the destination's.
bool ZeroRowsPaintNothing() {
    constexpr U8 kSourceClear = 0x33, kDestinationKept = 0x22;
    return (pm_DisplayListRop(McVar.ptnTransparency) & kSourceClear) == kDestinationKept;
}

// Does a turned row of `bytes` bytes at the row position lie on the printable area?
bool TurnedRowOnPage(U32 bytes) {
    const S32 s = S32(prc_Scale()), along = S32(bytes) * 8 * s;
    const S32 x = PrcRaster.prcCurPaX;
    const S32 y = PrcRaster.prb_PaintDir == 1 ? PrcRaster.prcCurPaY + 1 - along : PrcRaster.prcCurPaY;
    return x < McVar.printableWidth && y < McVar.printableHeight && x + s > 0 && y + along > 0;
}

}  // namespace

bool prb_KeepBlankRow() {
    const U32 bytes = PrbBlocks.raster_orgwidth;
    if (!PrbBlocks.g_keepBlankRows || !(PrcRaster.prb_PaintDir & 1) || McVar.colorMode == 1 ||
        Uev_ObjectList() || !JoinsBlock(bytes) || !TurnedRowOnPage(bytes) || !ZeroRowsPaintNothing())
        return false;
    prc_SettleSeedRow();  // as writing the block out would: the row's slot may hold the seed row
    U32 capacity = 0;
    U8* buffer = RowsWithRoom(bytes, &capacity);
    if (!buffer || PrbBlocks.buf_index + bytes > capacity) return false;
    std::memset(buffer + PrbBlocks.buf_index, 0, bytes);
    PrbBlocks.buf_index += bytes;
    ++PrbBlocks.raster_rowcnt;
    ++PrbBlocks.g_blankRowsKept;
    return true;
}

void prb_KeepBlankRows(bool keep) { PrbBlocks.g_keepBlankRows = keep; }

void reset_allcount() {}
void ResetImageCountTable() {}

namespace {

// Does a row of `bytes` bytes at the row position touch the printable area?
bool RowOnPage(U32 bytes) {
    const S32 s = S32(prc_Scale());
    const S32 along = S32(bytes) * 8 * s;
    S32 x = PrcRaster.prcCurPaX, y = PrcRaster.prcCurPaY;
    S32 w = s, h = s;
    switch (PrcRaster.prb_PaintDir) {
        case 0: w = along; break;
        case 1: y += 1 - along, h = along; break;
        case 2: x += 1 - along, w = along; break;
        default: h = along; break;
    }
    return x < McVar.printableWidth && y < McVar.printableHeight && x + w > 0 && y + h > 0;
}

// A row copied into the open block, or into a block it opens (the row may lie in the open block's
// next slot).
[[gnu::noinline]] void CopyRowIntoBlock(const U8* row, U32 bytes) {
    if (!JoinsBlock(bytes)) {
        // A row built in the block's next slot that starts a block of its own: taken from the
        // seed row, as the block's rows may go.
        if (const U8* open = Rows(); open && row == open + PrbBlocks.buf_index) row = prc_SettleSeedRow();
        if (PrbBlocks.raster_exist) raster_displaylist_action();
        if (!EnsureRecords(bytes)) return;  // no memory: the row is dropped
        PrbBlocks.raster_sx = PrcRaster.prcCurPaX;
        PrbBlocks.raster_sy = PrcRaster.prcCurPaY;
        PrbBlocks.raster_orgwidth = U16(bytes);
        PrbBlocks.raster_rowcnt = 0;
        PrbBlocks.buf_index = 0;
        PrbBlocks.raster_exist = 1;
        if (McMacro.pi_McState != kMcIdle) PrcRaster.macro_raster_exist = 1;
        ReserveBlock(bytes);
    }
    U32 capacity = 0;
    U8* buffer = RowsWithRoom(bytes, &capacity);
    if (!buffer ||
        PrbBlocks.buf_index + bytes > capacity) {  // a row wider than the page the buffer was made for
        PrbBlocks.raster_exist = PrbBlocks.raster_rowcnt > 0;
        return;
    }
    if (row != buffer + PrbBlocks.buf_index) std::memcpy(buffer + PrbBlocks.buf_index, row, bytes);
    PrbBlocks.buf_index += bytes;
    ++PrbBlocks.raster_rowcnt;
}

}  // namespace

void prb_PlaceRow(const U8* row, U32 bytes, bool inSlot) {
    if (!bytes || !RowOnPage(bytes)) return;
    if (inSlot && JoinsBlock(bytes)) {  // the slot had room for the whole row: it stays where it was built
        PrbBlocks.buf_index += bytes;
        ++PrbBlocks.raster_rowcnt;
        return;
    }
    CopyRowIntoBlock(row, bytes);
}

void raster_displaylist_action() {
    prc_SettleSeedRow();  // the block's rows go: the seed row kept in them comes back first
    if (PrbBlocks.g_writing || !PrbBlocks.raster_exist) return;
    PrbBlocks.g_writing = true;
    struct Done {
        ~Done() { PrbBlocks.g_writing = false; }
    } done;
    // The block is taken out first: a page eject on the way finds nothing to paint.
    PrbBlocks.raster_exist = 0;
    const U32 rows = PrbBlocks.raster_rowcnt, width = PrbBlocks.raster_orgwidth;
    const S32 sx = PrbBlocks.raster_sx, sy = PrbBlocks.raster_sy;
    const U32 dir = PrcRaster.prb_PaintDir;
    const S32 s = S32(prc_Scale());
    // The rows built in band memory stay there only to become the image of an upright unscaled block.
    if (!rows || !width || McVar.colorMode == 1 || Uev_ObjectList() || dir != 0 || s != 1) GiveBackReserve();
    PrbBlocks.raster_rowcnt = 0;
    PrbBlocks.buf_index = 0;
    if (!rows || !width) return;
    if (McVar.colorMode == 1) {  // grey rows: scaled and halftoned by the scaler
        PrbBlocks.raster_exist = 1, PrbBlocks.raster_rowcnt = U16(rows),
        PrbBlocks.raster_orgwidth = U16(width);
        return prs_WriteGreyBlock();
    }
    if (Uev_ObjectList()) return raster_objlist_action(width, rows, sx, sy);  // image objects

    const U8* buffer = Rows();
    if (!buffer) return;
    U32 pixels = width * 8;
    if (McVar.rasterWidth != kRasterSizeNotGiven && PrcRaster.prcLOutNBytes != kWholeRowOff)
        pixels = U32(std::clamp<S32>(S32(McVar.rasterWidth) - 8 * PrcRaster.prcLOutNBytes, 0, S32(pixels)));
    if (!pixels) return GiveBackReserve();

    const bool turned = dir & 1;
    const U32 iw = turned ? rows : pixels, ih = turned ? pixels : rows;
    const U32 pitch = turned ? (rows + 7) / 8 : width;
    const U32 bytes = pitch * ih;
    S32 x = sx, y = sy;
    switch (dir) {
        case 0: break;
        case 1: y = sy + 1 - S32(pixels) * s; break;
        case 2: x = sx + 1 - S32(pixels) * s, y = sy + 1 - S32(rows) * s; break;
        default: x = sx + 1 - S32(rows) * s; break;
    }
    if (U8* built = AdoptReserve(bytes + 1, y))  // one spare byte: sizes stay even
        return DrawImage(x, y, S32(iw), S32(ih), ar_Addr(built), pitch * 8, s);
    GiveBackReserve();
    buffer = RowBuffer();
    if (!buffer) return;
    const U32 epoch = SbBandstore.sb_ulPageEpoch;
    const U32 record = PrbBlocks.linebuffer;
    U8* image = ImageMemory(bytes + 1, !turned && s == 1, y);  // one spare byte: sizes stay even
    // A page eject on the way took the row buffer with the page: the block is lost.
    if (!image || SbBandstore.sb_ulPageEpoch != epoch || PrbBlocks.linebuffer != record) return;
    switch (dir) {
        case 0: std::memcpy(image, buffer, bytes); break;
        case 1:
            if (pixels == width * 8)
                rotate_090img(buffer, image, pixels, rows, width, 0);
            else
                rotate_090(buffer, image, pixels, rows, width, 0);
            break;
        case 2: rotate_180(buffer, image, pixels, rows, width, 0); break;
        default: rotate_270(buffer, image, pixels, rows, width, 0); break;
    }
    DrawImage(x, y, S32(iw), S32(ih), ar_Addr(image), pitch * 8, s);
}

void compress_buffer(S32 x, S32 y, U32 band, U32 size, S32 w, S32 h, U32 pitch, const U8* data,
                     U32 bitOffset) {
    U8* copy = BandMemory(size + 1, band);  // one spare byte: sizes stay even
    if (!copy) return;
    std::memcpy(copy, data, size);
    write_raster_dlist(x, y, w, h, ar_Addr(copy), bitOffset, pitch, 0);
}

void write_raster_dlist(S32 x, S32 y, S32 w, S32 h, U32 data, U32 bitOffset, U32 pitch, U32 sc, U32 phaseX,
                        U32 phaseY) {
    const S32 b0 = y / S32(kBlockRows), b1 = (y + h - 1) / S32(kBlockRows);
    dl_SET_BOOL_SHD_Value(pm_DisplayListRop(McVar.ptnTransparency), b0, b1);
    const PatternTile tile = pm_PatternTile(McVar.patternId);
    if (!tile.address || !tile.width || !tile.height) return;
    dl_SET_HTBMAP(tile.width, tile.height, tile.address / 4, b0, b1);
    U16 px, py;
    const U16 id = McVar.patternId;
    if (id == kPatternBlack || id == kPatternWhite) {
        px = U16(x % tile.width);
        py = U16(y % tile.height);
    } else {
        set_ptnmod(x, y, &px, &py, tile.width, tile.height);
    }
    const U32 source = data + bitOffset / 8;
    const U8 firstBit = U8(bitOffset % 8);
    if (sc == 0) {
        dl_SET_SBMAP(U16(pitch), b0, b1);
        Blt2bb_shd_new(x, y, w, h, source, firstBit, U16(tile.width - px), U16(tile.height - py));
        return;
    }
    const U16 scale = U16(sc | (phaseY << 4) | (sc << 8) | (phaseX << 12));
    Blt2bb_xhd_new(x, y, w, h, source, firstBit, U16(pitch), scale, U16(tile.width - px),
                   U16(tile.height - py));
}

namespace {

// kPageRecord: the page takes the compression records and the line buffer with it.
void prb_RecordPage(const HookArgs& args) {
    prc_SettleSeedRow();
    GiveBackReserve();
    args.pageRecord->dl.compression = PrbBlocks.comp_infonew;
    args.pageRecord->dl.lineBuffer = PrbBlocks.linebuffer;
}

// kPageStart: the next page has none of them yet.
void prb_StartPage() {
    GiveBackReserve();
    PrbBlocks.comp_infonew = 0;
    PrbBlocks.linebuffer = 0;
    reset_allcount();
    ResetImageCountTable();
}

// kPageRecord rank: first of the graphics lists (then graphics/pm_userpattern, pm_printmodel,
// color_commands). kPageStart rank: its only hook.
constexpr S32 kRankRecordPage = 100;
constexpr S32 kRankStartPage = 100;

// Power-up: no compressed row and no line buffer yet, first of all the job's set-up.
void prb_PowerUp() {
    PrbBlocks.comp_infonew = 0;
    PrbBlocks.linebuffer = 0;
}
constexpr S32 kRankPowerUp = 100;

}  // namespace

const ModuleHooks kHooks("prb_blocks", {
    FRESH_HOOK(PrbBlocks),
    {HookEvent::kPageRecord, kRankRecordPage, "prb_RecordPage", prb_RecordPage},
    HOOK(kPageStart, kRankStartPage, prb_StartPage),
    HOOK(kPowerUp, kRankPowerUp, prb_PowerUp),
});
