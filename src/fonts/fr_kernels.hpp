// The turning kernels of 1-bit glyphs: exact quarter turns about the glyph's reference point,
// counter-clockwise numbering. They serve the rotated bitmap fonts, the glyph cache (which turns
// a cached glyph instead of rendering it again) and the landscape text of the report pages.
//
// The kernels read and write the working state below. Source rows are (width + 7) >> 3 bytes,
// or 16-bit padded; destination rows are `fr_DestScanAddrAdd` bytes and the destination must be
// cleared by the caller. A pixel at column i and row j of a glyph with left L and top T sits at
// x = L + i, y = T - j (y upwards); bits are most significant first.
#pragma once
#include "base/types.hpp"

struct FrKernelsState {
    U16 fr_ByteWidth = 0;  // (width + 7) >> 3
    U8* fr_DestImage = nullptr;
    U16 fr_DestScanAddrAdd = 0;  // destination row length in bytes

    // Module-private
    const U8* fr_SourceImage = nullptr;
    U16 fr_SourceWidth = 0, fr_SourceHeight = 0;
    U16 fr_SourceHoriRes = 0;  // width mod 8
};
inline constinit FrKernelsState FrKernels;

// Sets the source of the next turn (width, height, byte width and remainder).
void fr_SetSource(const U8* image, U16 width, U16 height);

// 90 degrees: destination row r is source column W - 1 - r, destination column c source row c.
// 270 degrees: destination row r is source column r, destination column c source row H - 1 - c.
// `odd` 1: source rows carry one pad byte (16-bit rows whose byte count is odd).
void fr90_8(U8 odd);
void fr270_8(U8 odd);
// 180 degrees; the variants differ in the source and destination row pads:
//   fr180                    width a multiple of 8, rows without pad byte (as one run)
//   fr180_Skip1              width a multiple of 8, 16-bit source rows of odd byte count, byte rows out
//   fr180_SkipScalable       width a multiple of 8, 16-bit rows of odd byte count in and out
//   fr180_ShiftByte          other widths, byte rows in and out
//   fr180_ShiftSkip1         other widths, 16-bit rows in, byte rows out
//   fr180_ShiftSkipScalable  other widths, 16-bit rows in and out
void fr180();
void fr180_Skip1();
void fr180_SkipScalable();
void fr180_ShiftByte();
void fr180_ShiftSkip1();
void fr180_ShiftSkipScalable();

// The box of a glyph turned by `turn` quarter turns (1 = 90, 2 = 180, 3 = 270 degrees).
struct FrBox {
    S16 left, top;
    U16 width, height;
};
FrBox fr_TurnBox(U8 turn, FrBox source);

// The built-in line-printer glyph (i16 left, i16 top, u16 width, u16 height, byte rows from byte
// 8) turned by 270 degrees into a new rq_MAlloc block of the same layout; nullptr without memory.
U8* LinePrinter_rotate270(const U8* glyph);
