// The scaling and halftoning driver: scales strips of contone rows (a byte a pixel) to their
// destination size and thresholds them against the dither matrix into 1-bit rows (kernel call
// ImT 2). Requests come in two calls: control code 0 with the dither method, then code 3 with the
// strip's parameters and the output buffer.
#pragma once
#include "base/kcall.hpp"
#include "base/types.hpp"

// One strip's parameters (48 bytes).
struct RSHParam {
    U32 destX;  // not read by the software path
    U32 destY;  // page row of the first destination row: the first matrix row
    U16 srcScaleX, srcScaleY, dstScaleX, dstScaleY;
    U16 accX, accY;  // accumulator starts carried from the previous strip
    U16 srcPixels, srcRows;
    U16 dstPixels, dstRows;  // destination rows: the most rows the request writes
    U16 ditherPhaseX, ditherPhaseY;
    U32 srcStride;       // bytes
    U32 dstBytesPerRow;  // not read by halftoning
    U32 srcAddress;      // arena address
    U8 rop;
    U8 polarity;  // 1: black below the threshold
    U8 spare[2];
};
static_assert(sizeof(RSHParam) == 48);

// The dither method as the driver keeps it (the layout of the colour code's record, 36 bytes).
struct RSHDither {
    U32 zero0, zero4;
    U16 width, height;
    U32 thresholds;  // arena address
    U32 transfer;
    U32 size;
    U8 spare[10];
    U8 bitsPerPixel;
    U8 zero35;
};
static_assert(sizeof(RSHDither) == 36);

struct RSHControlBlock {
    U32 unused0;
    RSHParam param;
    RSHDither dither;
    U32 unused1;
};

enum RshCode : KcArg { kRshSetDither = 0, kRshSetParameters = 1, kRshScale = 2, kRshHalftone = 3 };

// 1 on success, 0 for an unknown code.
U32 RSH_ControlDriver(RSHControlBlock* block, KcArg code, const void* record, KcArg unused, U8* buffer);
// Scales and halftones the strip of the control block into the buffer: rows of
// (destination pixels + 31) / 32 x 4 bytes.
U32 RSH_SW_Halftone(RSHControlBlock* block, U8* buffer);
KcArg Rip_RunRSH(KcArg code, KcArg record, KcArg buffer, KcArg, KcArg);
