// Round line ends and joins of wide pens: discs whose diameter is the pen's width, painted as
// characters through the label sorter with the stroke's pattern. Discs up to 64 pixels across
// come from the font ROM's disc block; larger ones are computed on first use and kept, most
// recent first, until the pages that use them have been printed.
#pragma once
#include "base/types.hpp"

inline constexpr int kRomDiscs = 65;                 // diameters 0 to 64
inline constexpr U32 kRomDiscBytes = 12962;          // their bitmaps in the disc block
inline constexpr U32 kDiscTableUnits = 207;          // 64-byte units of the disc table
inline constexpr U32 kDiscEntryHeader = 8;           // link, page stamp, diameter

struct RjRoundState {
    // Computed discs: a list of rq_MAlloc entries {u32 link, u16 page stamp, u16 diameter, rows}.
    U32 rjBufList = 0;

    // The pattern code of labels and discs: 0xFFFF solid, 0xFFFE white, 0xFFFD the PCL user pattern,
    // 99 a raster-fill pattern, else a shading or hatch pattern number.
    U16 cpf_Pattern = 0xFFFF;

    // Module-private
    // The disc table (built once): kRomDiscs u32 arena addresses of the discs of diameter 0 to 64,
    // then the copy of the ROM's disc bitmaps. Rows of ceil(d/16) 16-bit words, the first pixel in the
    // first byte's highest bit.
    U32 DRAM_rj = 0;    // arena address of the table
    U32 DRAM_ci00 = 0;  // arena address of the copied bitmaps
    U32 rj = 0;         // the ROM disc block

    U32 tableGeneration = 0;  // the arena the disc table was built in
    U16 scanWidth = 0;        // words per row of the disc being computed
};
inline constinit RjRoundState RjRound;

// Power-up: the ROM disc block and, the first time, the disc table.
void copy_rjBitmapArray();
// Paints the current pen's disc centred on a 16.16 page point.
void rj_PutRoundEnd(S32 x, S32 y);
// Frees the computed discs whose pages have all been printed, walking up to the first disc of
// diameter d, which moves to the front and is returned (arena address, 0 none).
U32 rj_FreeBuf(U16 d);
// Forgets every computed disc (the glyph layer's start).
void rj_Init();
// The pattern code from the screened-vector fill.
void rj_SetPattern();
// Sets pixels x1 to x2 (inclusive) of a row of the disc being computed.
void setBitmapBits(U8* bitmap, U16 row, U16 x1, U16 x2);
// The disc of diameter d computed into rows of ceil(d/16) words (the bitmap cleared by the caller).
void rj_ComputeDisc(U8* bitmap, U16 d);
