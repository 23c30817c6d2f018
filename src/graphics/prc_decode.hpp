// Raster row decoding in every compression method, against a seed row per plane that keeps the
// previous row; rows are cut to the bytes that fall on the page and completed rows are placed.
#pragma once
#include "base/types.hpp"

inline constexpr U32 kSeedPlanes = 8;
inline constexpr U32 kSeedRowBytes = 43200;

struct PrcDecodeState {
    // The seed rows (arena addresses of the planes) and their used lengths: plane bytes at and past
    // the used length are zero. Index 0 is plane 1, the only plane of a monochrome row.
    U32 prcSeedRowPlane[kSeedPlanes] = {};
    U16 prcSeedRowUsedNBytes[kSeedPlanes] = {};

    // Module-private
    U32 g_seedGeneration = 0;
};
inline constinit PrcDecodeState PrcDecode;

// Power-up: the seed rows (a plane already present is kept); the end of the job frees them.
void Alloc_SeedRow();
void Free_SeedRow();
// Clears a plane (0 to 7) over its used length.
void prc_ClearSeedRow(U32 plane);
// One ESC * b # W or ESC * b # V payload of the command's value in bytes.
void prc_CmdTxferRasterData1();
// The bytes of n pixels at b bits a pixel, and the pixels of n bytes.
U32 CalRasterWidthByte(U32 pixels, U32 bitsPerPixel);
U32 CalRasterWidth(U32 bytes, U32 bitsPerPixel);
// The b-bit field of a byte starting s bits after its most significant bit.
U8 GetBits(U8 byte, U32 bits, U32 shift);
