// 1-bit images: quarter and half turns, nearest-neighbour scaling and single-bit access, shared
// by user patterns, raster graphics, text and labels.
//
// An image is rows of bytes, top row first, the most significant bit of a row's first byte its
// leftmost pixel, 1 black; the caller gives the row pitch. Bits past the width in a row's last
// byte are spare bits: the turns never read them and write them as 0.
#pragma once
#include "base/types.hpp"

// Counter-clockwise quarter turn of a width x height image: the result has `width` rows of
// ceil(height / 8) bytes; result pixel (i, j) is source pixel (width - 1 - j, i). The source's
// whole bytes turn by the block turn below, the pixels of a partial last byte one by one.
void rotate_090(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, U32 unused);
// The same turn for an image whose width is its whole pitch (width = 8 x pitch), by blocks.
void rotate_090img(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, U32 unused);
// The kernels of that turn: 8 x 8 blocks in words (any machine), tiles of 16 x 16 bytes (SSE2),
// tiles of 64 and 32 rows by 16 bytes (AVX2), tiles of 128 rows by 64 bytes (AVX-512 with the
// GF(2) affine instruction and the byte permute), each where the processor has it. rotate_090img
// takes the widest the processor has; every kernel gives the same bytes, one not available falls
// back to words.
enum class XlTurnKernel : U8 { kWords, kSse2, kAvx2, kGfni };
bool xl_TurnKernelAvailable(XlTurnKernel kernel);
void xl_Turn090Whole(XlTurnKernel kernel, const U8* src, U8* dst, U32 width, U32 height, U32 pitch);
// Half turn: `height` rows at the same pitch; result pixel (x, y) is source pixel
// (width - 1 - x, height - 1 - y).
void rotate_180(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, U32 unused);
// Clockwise quarter turn: `width` rows of ceil(height / 8) bytes; result pixel (i, j) is source
// pixel (j, height - 1 - i). The counter-clockwise turn, then a half turn of the result in place.
void rotate_270(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, U32 unused);

// Nearest-neighbour scaling of a source image to target width x height: source pixel c is
// written floor((c + 1) x tw / sw) - floor(c x tw / sw) times across, rows likewise. Target rows
// are `targetPitch` bytes, zero past the scaled pixels. Nothing is done when a size is 0 (or
// when a line of 11000 bytes or more finds no memory).
void ExpandBinImage(const U8* src, U8* dst, U32 srcWidth, U32 srcHeight, U32 targetWidth, U32 targetHeight,
                    U32 srcPitch, U32 targetPitch);

// Single bits of arena memory by bit address: arena address x 8 + bit number, bit 0 the most
// significant bit of its byte.
void EncodeBit(U64 bitAddress, U32 value);
U8 DecodeBit(U64 bitAddress);
