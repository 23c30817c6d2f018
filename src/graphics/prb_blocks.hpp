// Raster blocks: decoded rows collected into blocks of consecutive rows of one width, each written
// as one image into the display list, turned for the paint direction and scaled.
#pragma once
#include "base/geometry.hpp"
#include "base/types.hpp"

inline constexpr U32 kRowRecordBlocks = 6;
inline constexpr U32 kRowRecordBuffer = kMaxBands * 4;  // byte of the row buffer's size, then its address
static_assert(kRowRecordBuffer + 16 <= kRowRecordBlocks * 64, "the row record holds both buffers");
inline constexpr U32 kBlockRows = 128;
// Bytes past a row's slot that a row built there may write (prb_NextRowSlot's slack at most).
inline constexpr U32 kRowSlotSlack = 64;

struct PrbBlocksState {
    // The page's raster block table and raster row record (arena addresses, 0 none): handed to the
    // page at its end, freed with it. The row record holds a room counter per band (kMaxBands), then
    // the row buffer's size in blocks and address, then the rotation work buffer's.
    U32 comp_infonew = 0;
    U32 linebuffer = 0;

    // The open block.
    S32 raster_sx = 0, raster_sy = 0;  // physical position of its first row's first kept byte
    U16 raster_rowcnt = 0;
    U16 raster_orgwidth = 0;  // bytes a row
    U32 buf_index = 0;        // bytes of the row buffer in use
    U8 raster_exist = 0;

    // Module-private
    U32 g_recordGeneration = 0;
    bool g_writing = false;  // a block is being written out
    // Band memory the open block's rows are built in, where its image will lie (see ReserveBlock):
    // arena address of the units requested, the band header's bytes first; 0 when the rows are
    // built in the row buffer. The units, and the arena generation of the request.
    U32 g_reserve = 0;
    U32 g_reserveUnits = 0;
    U32 g_reserveGeneration = 0;
    bool g_rowsInBand = true;  // prb_BuildRowsInBand
    bool g_rowInFlight = false;  // a row is being decoded into the open block (prb_RowInFlight)
    // Blocks whose band memory was met when they opened, and refused (their rows copied at the end).
    U32 g_reservesMet = 0, g_reservesRefused = 0;
    bool g_keepBlankRows = true;  // prb_KeepBlankRows
    U32 g_blankRowsKept = 0;      // blank rows kept in turned blocks as zeros (prb_KeepBlankRow)
};
inline constinit PrbBlocksState PrbBlocks;

// Every page end: the per-page counts of orders, scanlines and raster blocks start again.
void reset_allcount();
void ResetImageCountTable();
// The page's row record and row buffer, made when missing: false without memory.
bool prb_EnsureRows();
// Where the open block's rows are built (the row buffer, or the band memory its image will take),
// nullptr when none, with its size in bytes.
U8* prb_RowBuffer(U32* bytes);
// Whether upright unscaled blocks build their rows in their band's memory when it is sure to be met
// (else always in the row buffer, copied at the block's end): tests compare the two.
void prb_BuildRowsInBand(bool inBand);
// A row is (true) or no longer (false) being decoded into the open block's next slot: while it is,
// an allocation that fails elsewhere does not take the memory the rows are built in (the decoder
// holds a pointer into it), and fails as it would without it.
inline void prb_RowInFlight(bool inFlight) { PrbBlocks.g_rowInFlight = inFlight; }
// The open block is dropped unwritten; the memory its rows were built in goes back (its rows kept
// in the row buffer).
void prb_DropBlock();
// Where the open block would keep its next row of `bytes` bytes, with `slack` (kRowSlotSlack at
// most) bytes of room past it:
// a row may be built there. nullptr when no block is open, its rows are another width or it is full.
U8* prb_NextRowSlot(U32 bytes, U32 slack);
// Places a completed row of `bytes` bytes at the row position (prcCurPaX, prcCurPaY); a row built
// in the block's next slot (`inSlot`: the one prb_NextRowSlot gave for this row, for at least
// `bytes` bytes) is kept there.
void prb_PlaceRow(const U8* row, U32 bytes, bool inSlot = false);
// A blank row (one that decoded to no bytes: skipped, it paints nothing and writes the open block
// out) kept instead in the open turned block as a row of zeros at the row position, when the block
// takes a row there and zeros paint nothing (a source pixel 0 leaves the page as it is under the
// rows' ROP and transparency modes, which cannot change while monochrome raster graphics are
// active). False when it is not kept: the caller skips it.
bool prb_KeepBlankRow();
// Whether blank rows are kept in turned blocks (else always skipped): tests compare the two.
void prb_KeepBlankRows(bool keep);
// Writes the open block out and empties it.
void raster_displaylist_action();
// Stores a piece of an image that lies in one band, `size` bytes of rows `pitch` bits apart, in
// that band's memory and writes its orders: corner (x, y), w x h dots, the first pixel of each row
// `bitOffset` bits into it. Without band memory (after one page eject) the piece is dropped.
void compress_buffer(S32 x, S32 y, U32 band, U32 size, S32 w, S32 h, U32 pitch, const U8* data,
                     U32 bitOffset);
// The orders of one raster image: corner (x, y), w x h dots, source address and bit offset,
// pitch in bits, scale factor less 1 (scaled images: x and y phases of the first dot).
void write_raster_dlist(S32 x, S32 y, S32 w, S32 h, U32 data, U32 bitOffset, U32 pitch, U32 sc,
                        U32 phaseX = 0, U32 phaseY = 0);
