/*
 * Turns strips of byte-per-pixel rows into 1-bit rows through requests that share one control
 * block. A dither request stores the matrix description, which stays in force for later strips; a
 * halftone request stores the strip's parameters and runs at once. Each source row is scaled
 * across into a line buffer, then thresholded once for each destination row it yields.
 */
#include "host/rsh/rsh_driver.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/arena.hpp"
#include "base/fatal.hpp"
#include "base/hooks.hpp"

namespace {

constexpr U32 kStaticLine = 11000;
struct RshDriverState {
    RSHControlBlock stRSHDCB = {};
    U8 ubaExpLine[kStaticLine] = {};
};
constinit RshDriverState RshDriver;

// Scales one source row across into the line: each pixel repeated as the accumulator says; the
// line is at most `room` bytes.
U32 ScaleRow(const U8* src, const RSHParam& p, U8* line, U32 room) {
    // With a source scale of 2, a destination scale of 3 and a start of 0, the first pixel brings
    // 3 and is written once, leaving 1; the second brings 4 and is written twice. Two pixels
    // become three.
    U32 acc = p.accX, n = 0;
    for (U32 i = 0; i < p.srcPixels; ++i) {
        acc += p.dstScaleX;
        const U8 v = src[i];
        while (acc >= p.srcScaleX) {
            if (n < room) line[n] = v;
            ++n;
            acc -= p.srcScaleX;
        }
    }
    return std::min(n, room);
}

void HalftoneRow(const U8* line, U32 used, const RSHParam& p, const RSHDither& d, U32 matrixRow, U8* out) {
    const U8* t = ar_Ptr(d.thresholds, size_t(d.width) * d.height) + size_t(matrixRow) * d.width;
    const U32 words = (U32(p.dstPixels) + 31) / 32;
    const U8 below = p.polarity ? 1 : 0, otherwise = p.polarity ? 0 : 1;
    // Starts from the background value, so the loop flips only the differing bits and the padding
    // up to the 32-bit boundary stays background.
    std::memset(out, otherwise ? 0xFF : 0, size_t(words) * 4);
    U32 column = p.ditherPhaseX % d.width;
    for (U32 k = 0; k < p.dstPixels; ++k) {
        const U8 v = k < used ? line[k] : 255;  // past the scaled pixels: white
        const U8 bit = v < t[column] ? below : otherwise;
        if (bit != otherwise) out[k >> 3] = U8(out[k >> 3] ^ (0x80u >> (k & 7)));
        if (++column == d.width) column = 0;
    }
}

}  // namespace

U32 RSH_SW_Halftone(RSHControlBlock* block, U8* buffer) {
    const RSHParam& p = block->param;
    const RSHDither& d = block->dither;
    FATAL_ASSERT(p.srcScaleX && p.srcScaleY && p.dstScaleX && p.dstScaleY &&
                 "pst_exp->uwxy_sscale.x && pst_exp->uwxy_sscale.y && pst_exp->uwxy_dscale.x && "
                 "pst_exp->uwxy_dscale.y");
    // These cases count as success and leave the buffer untouched. They also keep the row count
    // below from wrapping at zero and the matrix remainders from dividing by zero.
    if (p.srcRows == 0 || !buffer || !d.width || !d.height || !d.thresholds || !p.srcAddress) return 1;
    // The scaled row: at most srcPixels x ceil(dx / sx) bytes; the destination row may be longer.
    const U32 scaled = U32((U64(p.srcPixels) * p.dstScaleX + p.accX) / p.srcScaleX + 1);
    const U32 room = std::max(scaled, U32(p.dstPixels));
    std::vector<U8> wide;
    U8* line = RshDriver.ubaExpLine;
    if (room > kStaticLine) {
        wide.resize(room);
        line = wide.data();
    }
    const U32 rowBytes = (U32(p.dstPixels) + 31) / 32 * 4;
    U8* out = buffer;
    U32 ditherRow = p.destY, acc = p.accY, budget = p.dstRows;
    const U8* src = ar_Ptr(p.srcAddress, size_t(p.srcStride) * (p.srcRows - 1) + p.srcPixels);
    for (U32 s = 0; s < p.srcRows && budget; ++s, src += p.srcStride) {
        // A carried start that already holds a full row is used up before more is added. With a
        // source scale of 4 and a destination scale of 2, the first row reaches 2 and is skipped,
        // the second reaches 4 and gives one row.
        if (acc < p.srcScaleY) acc += p.dstScaleY;
        if (acc < p.srcScaleY) continue;
        const U32 used = ScaleRow(src, p, line, room);
        while (acc >= p.srcScaleY && budget) {
            HalftoneRow(line, used, p, d, ditherRow % d.height, out);
            out += rowBytes;
            ++ditherRow;
            --budget;
            acc -= p.srcScaleY;
        }
    }
    return 1;
}

U32 RSH_ControlDriver(RSHControlBlock* block, KcArg code, const void* record, KcArg, U8* buffer) {
    if (code < kRshSetDither || code > kRshHalftone || !record) return 0;
    if (code == kRshSetDither) {
        std::memcpy(&block->dither, record, sizeof(RSHDither));
        return 1;
    }
    // Codes 1 and 2 only store the parameters; code 3 also halftones.
    std::memcpy(&block->param, record, sizeof(RSHParam));
    if (code == kRshHalftone) return RSH_SW_Halftone(block, buffer);
    return 1;  // scaling of 1-bit strips is requested by no caller
}

// Calls share one control block, so a halftone request before any dither request finds a zero
// matrix width and writes nothing, yet returns 1.
KcArg Rip_RunRSH(KcArg code, KcArg record, KcArg buffer, KcArg, KcArg) {
    return RSH_ControlDriver(&RshDriver.stRSHDCB, code, reinterpret_cast<const void*>(record), 0,
                             reinterpret_cast<U8*>(buffer));
}

const ModuleHooks kHooks("rsh_driver", {
    FRESH_HOOK(RshDriver),
});
