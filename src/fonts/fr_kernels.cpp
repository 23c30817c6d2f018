#include "fonts/fr_kernels.hpp"

#include <array>
#include <cstring>

#include "base/hooks.hpp"
#include "fonts/rq_alloc.hpp"

namespace {

// Entry b is b with its eight bits in reverse order.
constexpr std::array<U8, 256> FR180_MIRROR = [] {
    std::array<U8, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (unsigned k = 0; k < 8; ++k) r |= ((b >> k) & 1u) << (7 - k);
        t[b] = U8(r);
    }
    return t;
}();

// Transposes an 8 x 8 bit block: in[row] bit (7 - col) becomes out[col] bit (7 - row).
void Transpose8(const U8 in[8], U8 out[8]) {
    U64 x = 0;
    for (int r = 0; r < 8; ++r) x |= U64(in[r]) << (56 - 8 * r);
    // Swap 1x1, 2x2 and 4x4 blocks across the diagonal.
    U64 t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    for (int c = 0; c < 8; ++c) out[c] = U8(x >> (56 - 8 * c));
}

// ORs the eight bits of v (most significant first) into row from bit `at` on; at may be
// negative, and the bits before the row's start are dropped.
void PutBits(U8* row, int at, U8 v) {
    if (at < 0) {
        v = U8(v << -at);
        at = 0;
    }
    const int byte = at >> 3, shift = at & 7;
    row[byte] |= U8(v >> shift);
    if (shift && U8(v << (8 - shift))) row[byte + 1] |= U8(v << (8 - shift));
}

// The quarter turns: 8 source rows by 8 source columns at a time through a transposed block.
void TurnQuarter(U8 odd, bool clockwise) {
    const int w = FrKernels.fr_SourceWidth, h = FrKernels.fr_SourceHeight;
    const int srcStride = FrKernels.fr_ByteWidth + odd;
    for (int j0 = 0; j0 < h; j0 += 8) {
        const int rows = h - j0 < 8 ? h - j0 : 8;
        for (int b = 0; b < FrKernels.fr_ByteWidth; ++b) {
            U8 in[8] = {}, out[8];
            for (int r = 0; r < rows; ++r) in[r] = FrKernels.fr_SourceImage[(j0 + r) * srcStride + b];
            Transpose8(in, out);  // out[k]: source column 8b + k down rows j0 .. j0 + 7
            for (int k = 0; k < 8 && 8 * b + k < w; ++k) {
                const int i = 8 * b + k;
                if (!clockwise) {
                    FrKernels.fr_DestImage[(w - 1 - i) * FrKernels.fr_DestScanAddrAdd + (j0 >> 3)] |= out[k];
                } else {
                    // Destination column H - 1 - j: the block's bits in reverse order.
                    U8* row = FrKernels.fr_DestImage + i * FrKernels.fr_DestScanAddrAdd;
                    PutBits(row, h - j0 - 8, FR180_MIRROR[out[k]]);
                }
            }
        }
    }
}

// 180 degrees with the given source and destination row lengths.
void Turn180(int srcStride, int destStride) {
    const int w = FrKernels.fr_SourceWidth, h = FrKernels.fr_SourceHeight, bytes = FrKernels.fr_ByteWidth;
    const int pad = bytes * 8 - w;
    for (int y = 0; y < h; ++y) {
        const U8* src = FrKernels.fr_SourceImage + (h - 1 - y) * srcStride;
        U8* dst = FrKernels.fr_DestImage + y * destStride;
        for (int k = 0; k < bytes; ++k) {
            const U8 r = FR180_MIRROR[src[bytes - 1 - k]];
            const U8 next = k + 1 < bytes ? FR180_MIRROR[src[bytes - 2 - k]] : 0;
            dst[k] = pad ? U8((r << pad) | (next >> (8 - pad))) : r;
        }
    }
}

int Padded16(int bytes) { return (bytes + 1) & ~1; }

}  // namespace

void fr_SetSource(const U8* image, U16 width, U16 height) {
    FrKernels.fr_SourceImage = image;
    FrKernels.fr_SourceWidth = width;
    FrKernels.fr_SourceHeight = height;
    FrKernels.fr_ByteWidth = U16((width + 7) >> 3);
    FrKernels.fr_SourceHoriRes = U16(width & 7);
}

void fr90_8(U8 odd) { TurnQuarter(odd, false); }
void fr270_8(U8 odd) { TurnQuarter(odd, true); }

void fr180() {
    // Rows without pad bytes: the image is one run, read backwards and bit-reversed.
    const size_t n = size_t(FrKernels.fr_ByteWidth) * FrKernels.fr_SourceHeight;
    for (size_t k = 0; k < n; ++k)
        FrKernels.fr_DestImage[k] = FR180_MIRROR[FrKernels.fr_SourceImage[n - 1 - k]];
}
void fr180_Skip1() { Turn180(FrKernels.fr_ByteWidth + 1, FrKernels.fr_ByteWidth); }
void fr180_SkipScalable() { Turn180(FrKernels.fr_ByteWidth + 1, FrKernels.fr_DestScanAddrAdd); }
void fr180_ShiftByte() { Turn180(FrKernels.fr_ByteWidth, FrKernels.fr_ByteWidth); }
void fr180_ShiftSkip1() { Turn180(Padded16(FrKernels.fr_ByteWidth), FrKernels.fr_ByteWidth); }
void fr180_ShiftSkipScalable() { Turn180(Padded16(FrKernels.fr_ByteWidth), FrKernels.fr_DestScanAddrAdd); }

FrBox fr_TurnBox(U8 turn, FrBox s) {
    const S16 w = S16(s.width), h = S16(s.height);
    switch (turn & 3) {
        case 1: return {S16(-s.top), S16(w - 1 + s.left), s.height, s.width};
        case 2: return {S16(1 - s.left - w), S16(h - 1 - s.top), s.width, s.height};
        case 3: return {S16(s.top - h + 1), S16(-s.left), s.height, s.width};
        default: return s;
    }
}

U8* LinePrinter_rotate270(const U8* glyph) {
    const FrBox source{S16(Get_U16(glyph)), S16(Get_U16(glyph + 2)), Get_U16(glyph + 4), Get_U16(glyph + 6)};
    const FrBox turned = fr_TurnBox(3, source);
    const U32 rowBytes = (U32(source.height) + 7) / 8;
    const U32 bytes = rowBytes * source.width + 10;
    auto* block = static_cast<U8*>(rq_MAlloc(S32(bytes)));
    if (block == nullptr) return nullptr;
    std::memset(block, 0, bytes);
    Put_U16(block, U16(turned.left));
    Put_U16(block + 2, U16(turned.top));
    Put_U16(block + 4, turned.width);
    Put_U16(block + 6, turned.height);
    fr_SetSource(glyph + 8, source.width, source.height);
    FrKernels.fr_DestImage = block + 8;
    FrKernels.fr_DestScanAddrAdd = U16(rowBytes);
    fr270_8(0);
    return block;
}

const ModuleHooks kHooks("fr_kernels", {
    FRESH_HOOK(FrKernels),
});
