// Raster row decoding in every compression method, against a seed row per plane that keeps the
// previous row; rows are cut to the bytes that fall on the page and completed rows are placed.
#pragma once
#include <algorithm>
#include <cstring>

#include "base/pa_value.hpp"
#include "base/types.hpp"

inline constexpr U32 kSeedPlanes = 8;
inline constexpr U32 kSeedRowBytes = 43200;

// The payload of a transfer: taken in bulk from the bytes the input lends (pi_Peek) where it lends
// them, else read through the input hooks. Bytes taken from a lent span are read from the input
// (pi__GetS, dropping them) before the input is used any other way, so that the input moves on
// exactly as reading byte by byte would move it. Each transfer starts it afresh.
struct PrcPayloadReader {
    const U8* next = nullptr;
    U32 left = 0;   // lent bytes not yet taken
    U32 taken = 0;  // bytes taken from the span, not yet read from the input

    void Settle() {
        const U32 n = taken;
        taken = 0;
        if (n) PaValue.pi__GetS(0, nullptr, n);
    }
    bool Lend() {
        Settle();
        left = pi_Peek(&next);
        return left != 0;
    }
    // Hands the input back: everything taken is read from it, nothing more is lent.
    void Finish() {
        Settle();
        left = 0;
    }
    U8 Byte() {
        if (left || Lend()) {
            --left;
            ++taken;
            return *next++;
        }
        return PaValue.pi__GetC();
    }
    // The next n bytes, taken, when the input lends them all at once; else nullptr (nothing taken).
    const U8* Span(U32 n) {
        if (left < n && !(Lend() && left >= n)) return nullptr;
        const U8* bytes = next;
        next += n;
        left -= n;
        taken += n;
        return bytes;
    }
    // n bytes into `to`, or dropped when `to` is nullptr.
    void Take(U8* to, U32 n) {
        while (n) {
            if (!left && !Lend()) return PaValue.pi__GetS(to ? 1 : 0, to, n);
            const U32 k = std::min(n, left);
            if (to) {
                std::memcpy(to, next, k);
                to += k;
            }
            next += k;
            left -= k;
            taken += k;
            n -= k;
        }
    }
};

// Where plane 1's seed row lives when a row was built in a raster block's row buffer: `length`
// bytes at byte `at` of the row buffer of the row record `record` (arena generation `generation`),
// zero past them.
struct PrcBlockSeed {
    U32 at = 0;
    U32 length = 0;
    U32 record = 0;
    U32 generation = 0;
    bool inBlock = false;
};

// How the delta commands of a lent payload are taken: one after the other, or with runs of whole
// commands (every byte of the stretch changed) moved up to fourteen at a time by byte permutes and
// every other command by one masked store (AVX-512 VBMI). kBest: the fastest the processor has.
enum class PrcDeltaKernel : U8 { kBest, kSerial, kPermuted };

// How the PackBits codes of a lent payload are taken: one after the other, or by windows of 32
// payload bytes whose two-byte codes (runs, literals of one byte) are found by one compare and
// stored without a branch each, with the literal after them (AVX2). kBest: the fastest the
// processor has.
enum class PrcPackBitsKernel : U8 { kBest, kSerial, kWindowed };

// How the run-length pairs of a lent payload are taken: one after the other, or by windows of 16
// pairs stored without a branch each, the rest of the runs over 32 bytes after them (AVX2). kBest:
// the fastest the processor has.
enum class PrcRunLengthKernel : U8 { kBest, kSerial, kWindowed };

struct PrcDecodeState {
    // The seed rows (arena addresses of the planes) and their used lengths: plane bytes at and past
    // the used length are zero. Index 0 is plane 1, the only plane of a monochrome row.
    U32 prcSeedRowPlane[kSeedPlanes] = {};
    U16 prcSeedRowUsedNBytes[kSeedPlanes] = {};

    // Module-private
    U32 g_seedGeneration = 0;
    PrcPayloadReader g_in;
    // Plane 1's seed row while it lives in the open block (the last row built there, placed or
    // not): its own memory is stale until prc_SettleSeedRow brings the row back. Every reader of
    // the seed row settles it first, and the block settles it before its rows go.
    PrcBlockSeed g_blockSeed;
    PrcDeltaKernel g_deltaKernel = PrcDeltaKernel::kBest;
    PrcPackBitsKernel g_packBitsKernel = PrcPackBitsKernel::kBest;
    PrcRunLengthKernel g_runLengthKernel = PrcRunLengthKernel::kBest;
};
inline constinit PrcDecodeState PrcDecode;

// Power-up: the seed rows (a plane already present is kept); the end of the job frees them.
void Alloc_SeedRow();
void Free_SeedRow();
// Clears a plane (0 to 7) over its used length.
void prc_ClearSeedRow(U32 plane);
// Plane 1's seed row brought back into its own memory from the raster block it was built in (when
// it was); returns that memory (nullptr when the plane has none).
const U8* prc_SettleSeedRow();
// Whether the processor has a delta, PackBits or run-length kernel, and the kernel the next rows use
// (tests check every kernel against a plain reference decoder).
bool prc_DeltaKernelAvailable(PrcDeltaKernel kernel);
void prc_UseDeltaKernel(PrcDeltaKernel kernel);
bool prc_PackBitsKernelAvailable(PrcPackBitsKernel kernel);
void prc_UsePackBitsKernel(PrcPackBitsKernel kernel);
bool prc_RunLengthKernelAvailable(PrcRunLengthKernel kernel);
void prc_UseRunLengthKernel(PrcRunLengthKernel kernel);
// One ESC * b # W or ESC * b # V payload of the command's value in bytes.
void prc_CmdTxferRasterData1();
// The bytes of n pixels at b bits a pixel, and the pixels of n bytes.
U32 CalRasterWidthByte(U32 pixels, U32 bitsPerPixel);
U32 CalRasterWidth(U32 bytes, U32 bitsPerPixel);
// The b-bit field of a byte starting s bits after its most significant bit.
U8 GetBits(U8 byte, U32 bits, U32 shift);
