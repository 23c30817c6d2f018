#include "graphics/xl_image_scale.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "pcl/mm_memory.hpp"

namespace {

constexpr U32 kStaticLineBytes = 11000;
struct XlImageScaleState {
    U8 uba_exp_line[kStaticLineBytes] = {};
};
constinit XlImageScaleState XlImageScale;

inline U32 RowBytes(U32 pixels) { return (pixels + 7) / 8; }
inline U32 GetPixel(const U8* row, U32 x) { return (row[x >> 3] >> (7 - (x & 7))) & 1u; }
inline void OrPixel(U8* row, U32 x) { row[x >> 3] = U8(row[x >> 3] | (0x80u >> (x & 7))); }

// `prbRevTable`: each byte with its bits in reverse order.
constexpr std::array<U8, 256> kReversed = [] {
    std::array<U8, 256> t{};
    for (U32 b = 0; b < 256; ++b) {
        U32 r = 0;
        for (U32 k = 0; k < 8; ++k)
            if (b & (1u << k)) r |= 0x80u >> k;
        t[b] = U8(r);
    }
    return t;
}();

// `hightab` spreads bits 0 to 3 of a byte to the lowest bit of bytes 0 to 3 of a word, `lowtab`
// bits 4 to 7 likewise: eight source rows shifted in one by one give eight result rows.
constexpr std::array<U32, 256> Spread(U32 firstBit) {
    std::array<U32, 256> t{};
    for (U32 b = 0; b < 256; ++b)
        for (U32 k = 0; k < 4; ++k)
            if (b & (1u << (firstBit + k))) t[b] |= 1u << (8 * k);
    return t;
}
constexpr std::array<U32, 256> hightab = Spread(0);
constexpr std::array<U32, 256> lowtab = Spread(4);

// A quarter turn pixel by pixel; `clockwise` picks the direction.
void TurnQuarter(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, bool clockwise) {
    const U32 outPitch = RowBytes(height);
    std::memset(dst, 0, size_t(width) * outPitch);
    for (U32 j = 0; j < width; ++j) {
        U8* out = dst + size_t(j) * outPitch;
        const U32 x = clockwise ? j : width - 1 - j;
        for (U32 i = 0; i < height; ++i) {
            const U32 y = clockwise ? height - 1 - i : i;
            if (GetPixel(src + size_t(y) * pitch, x)) OrPixel(out, i);
        }
    }
}

}  // namespace

void rotate_090(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, U32) {
    TurnQuarter(src, dst, width, height, pitch, false);
}

void rotate_270(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, U32) {
    TurnQuarter(src, dst, width, height, pitch, true);
}

void rotate_090img(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, U32) {
    const U32 outPitch = RowBytes(height);
    const U32 columns = width / 8;  // whole source bytes a row
    for (U32 c = 0; c < columns; ++c) {
        // Source byte column c holds result rows 8 x (columns - 1 - c) .. + 7, bit 0 first.
        U8* out = dst + size_t(columns - 1 - c) * 8 * outPitch;
        for (U32 g = 0; g < outPitch; ++g) {
            U8 b[8];
            U32 any = 0;
            for (U32 r = 0; r < 8; ++r) {
                const U32 y = g * 8 + r;
                b[r] = y < height ? src[size_t(y) * pitch + c] : 0;
                any |= b[r];
            }
            if (!any) {
                for (U32 k = 0; k < 8; ++k) out[size_t(k) * outPitch + g] = 0;
                continue;
            }
            U32 hi = 0, lo = 0;
            for (U32 r = 0; r < 8; ++r) {
                hi = (hi << 1) | hightab[b[r]];
                lo = (lo << 1) | lowtab[b[r]];
            }
            for (U32 k = 0; k < 4; ++k) {
                out[size_t(k) * outPitch + g] = U8(hi >> (8 * k));
                out[size_t(k + 4) * outPitch + g] = U8(lo >> (8 * k));
            }
        }
    }
}

void rotate_180(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, U32) {
    const U32 bytes = RowBytes(width);
    for (U32 y = 0; y < height; ++y) {
        const U8* in = src + size_t(height - 1 - y) * pitch;
        U8* out = dst + size_t(y) * pitch;
        if (width == pitch * 8) {
            for (U32 k = 0; k < pitch; ++k) out[k] = kReversed[in[pitch - 1 - k]];
            continue;
        }
        std::memset(out, 0, bytes);
        for (U32 x = 0; x < width; ++x)
            if (GetPixel(in, width - 1 - x)) OrPixel(out, x);
    }
}

void ExpandBinImage(const U8* src, U8* dst, U32 srcWidth, U32 srcHeight, U32 targetWidth, U32 targetHeight,
                    U32 srcPitch, U32 targetPitch) {
    if (!srcWidth || !srcHeight || !targetWidth || !targetHeight) return;
    // The scaled pixels, filled up to 16 bits, must fit the line.
    const U32 lineBytes = std::max(targetPitch, (targetWidth + 15) / 16 * 2);
    U8* line = XlImageScale.uba_exp_line;
    U32 blocks = 0;
    if (lineBytes >= kStaticLineBytes) {
        blocks = (lineBytes + 63) / 64;
        line = static_cast<U8*>(mm_ReqBlk(blocks));
        if (!line) return;
    }
    U32 rowAcc = 0;
    U32 written = 0;
    for (U32 y = 0; y < srcHeight && written < targetHeight; ++y, src += srcPitch) {
        rowAcc += targetHeight;
        if (rowAcc < srcHeight) continue;  // this source row is dropped
        std::memset(line, 0, lineBytes);
        U32 colAcc = 0, at = 0;
        for (U32 x = 0; x < srcWidth; ++x) {
            colAcc += targetWidth;
            const U32 bit = GetPixel(src, x);
            while (colAcc >= srcWidth) {
                if (bit) OrPixel(line, at);
                ++at;
                colAcc -= srcWidth;
            }
        }
        while (rowAcc >= srcHeight && written < targetHeight) {
            std::memcpy(dst + size_t(written) * targetPitch, line, targetPitch);
            ++written;
            rowAcc -= srcHeight;
        }
    }
    if (blocks) mm_RlsBlk(line, blocks);
}

void EncodeBit(U64 bitAddress, U32 value) {
    U8* p = ar_BytePtr(U32(bitAddress >> 3), 1);
    const U8 mask = U8(0x80u >> (bitAddress & 7));
    *p = value ? U8(*p | mask) : U8(*p & ~mask);
}

U8 DecodeBit(U64 bitAddress) {
    const U8* p = ar_BytePtr(U32(bitAddress >> 3), 1);
    return U8(*p & (0x80u >> (bitAddress & 7)));
}

const ModuleHooks kHooks("xl_image_scale", {
    FRESH_HOOK(XlImageScale),
});
