#include "graphics/xl_image_scale.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/mm_memory.hpp"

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

// An 8 x 8 bit block turned in a word: bit 8 x r + c of the input is bit 8 x c + r of the result.
// Eight source bytes loaded first-row-in-the-top-byte come out as the eight result rows' bytes,
// row k of the result in byte k.
inline U64 Transpose8x8(U64 x) {
    U64 t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    return x ^ t ^ (t << 28);
}

// Eight source bytes `pitch` apart in a word, the first in the top byte.
inline U64 Gather8(const U8* in, size_t pitch) {
    return U64(in[0]) << 56 | U64(in[pitch]) << 48 | U64(in[2 * pitch]) << 40 | U64(in[3 * pitch]) << 32 |
           U64(in[4 * pitch]) << 24 | U64(in[5 * pitch]) << 16 | U64(in[6 * pitch]) << 8 | U64(in[7 * pitch]);
}

// The same for the last, short group of `rows` bytes (missing rows are 0).
inline U64 GatherShort(const U8* in, size_t pitch, U32 rows) {
    U64 x = 0;
    for (U32 r = 0; r < rows; ++r) x |= U64(in[r * pitch]) << (56 - 8 * r);
    return x;
}

// A word's eight bytes down a column of result rows, byte k in row k.
inline void Scatter(U8* out, size_t outPitch, U64 x) {
    out[0] = U8(x), out[outPitch] = U8(x >> 8), out[2 * outPitch] = U8(x >> 16);
    out[3 * outPitch] = U8(x >> 24), out[4 * outPitch] = U8(x >> 32), out[5 * outPitch] = U8(x >> 40);
    out[6 * outPitch] = U8(x >> 48), out[7 * outPitch] = U8(x >> 56);
}

#if defined(__x86_64__)
// The byte transpose of a tile's 16 vectors: byte column k of the 16 vectors' bytes ends in
// vector kColumnOf[k] (the four stages leave it with its four bits reversed). Each 128-bit lane is
// transposed on its own.
constexpr U8 kColumnOf[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// Vector byte i of a tile's vector holds source row 7 - i, and 23 - i from byte 8 on: the first row
// lands in the top bit of the result's first byte.
constexpr U32 TileRow(U32 i) { return i < 8 ? 7 - i : 23 - i; }

// The quarter turn of a tile of 16 source rows from y (a multiple of 16) by 16 source bytes from
// byte column c: the rows' bytes transposed into one vector a column, then each column's bits
// taken from the most significant down, a 16-bit result piece each.
void TurnTile(const U8* src, U8* dst, U32 c, U32 y, U32 columns, U32 pitch, U32 outPitch) {
    __m128i v[16], w[16];
    for (U32 i = 0; i < 16; ++i)
        v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(y + TileRow(i)) * pitch + c));
    for (U32 i = 0; i < 8; ++i) {
        w[i] = _mm_unpacklo_epi8(v[2 * i], v[2 * i + 1]);
        w[i + 8] = _mm_unpackhi_epi8(v[2 * i], v[2 * i + 1]);
    }
    for (U32 i = 0; i < 8; ++i) {
        v[i] = _mm_unpacklo_epi16(w[2 * i], w[2 * i + 1]);
        v[i + 8] = _mm_unpackhi_epi16(w[2 * i], w[2 * i + 1]);
    }
    for (U32 i = 0; i < 8; ++i) {
        w[i] = _mm_unpacklo_epi32(v[2 * i], v[2 * i + 1]);
        w[i + 8] = _mm_unpackhi_epi32(v[2 * i], v[2 * i + 1]);
    }
    for (U32 i = 0; i < 8; ++i) {
        v[i] = _mm_unpacklo_epi64(w[2 * i], w[2 * i + 1]);
        v[i + 8] = _mm_unpackhi_epi64(w[2 * i], w[2 * i + 1]);
    }
    for (U32 k = 0; k < 16; ++k) {
        __m128i bits = v[kColumnOf[k]];
        // Pixel 8 x (c + k) + b becomes result row 8 x (columns - 1 - c - k) + 7 - b.
        U8* out = dst + (size_t(columns - 1 - c - k) * 8 + 7) * outPitch + y / 8;
        for (U32 b = 0; b < 8; ++b, out -= outPitch) {
            const U16 piece = U16(_mm_movemask_epi8(bits));
            std::memcpy(out, &piece, 2);
            bits = _mm_add_epi8(bits, bits);
        }
    }
}

// The byte transpose of 32 source rows from y by 16 bytes from byte column c: rows y to y + 15 in
// the low lanes, the next 16 in the high lanes.
__attribute__((target("avx2"), always_inline)) inline void Transpose32(const U8* src, U32 c, U32 y, U32 pitch,
                                                                       __m256i* v) {
    __m256i w[16];
    for (U32 i = 0; i < 16; ++i) {
        const U8* in = src + size_t(y + TileRow(i)) * pitch + c;
        v[i] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + size_t(16) * pitch),
                                   reinterpret_cast<const __m128i*>(in));
    }
    for (U32 i = 0; i < 8; ++i) {
        w[i] = _mm256_unpacklo_epi8(v[2 * i], v[2 * i + 1]);
        w[i + 8] = _mm256_unpackhi_epi8(v[2 * i], v[2 * i + 1]);
    }
    for (U32 i = 0; i < 8; ++i) {
        v[i] = _mm256_unpacklo_epi16(w[2 * i], w[2 * i + 1]);
        v[i + 8] = _mm256_unpackhi_epi16(w[2 * i], w[2 * i + 1]);
    }
    for (U32 i = 0; i < 8; ++i) {
        w[i] = _mm256_unpacklo_epi32(v[2 * i], v[2 * i + 1]);
        w[i + 8] = _mm256_unpackhi_epi32(v[2 * i], v[2 * i + 1]);
    }
    for (U32 i = 0; i < 8; ++i) {
        v[i] = _mm256_unpacklo_epi64(w[2 * i], w[2 * i + 1]);
        v[i + 8] = _mm256_unpackhi_epi64(w[2 * i], w[2 * i + 1]);
    }
}

// The quarter turn of 32 source rows from y (a multiple of 32), a 32-bit result piece for each
// column's bit.
__attribute__((target("avx2"))) void TurnTile32(const U8* src, U8* dst, U32 c, U32 y, U32 columns, U32 pitch,
                                                U32 outPitch) {
    __m256i v[16];
    Transpose32(src, c, y, pitch, v);
    for (U32 k = 0; k < 16; ++k) {
        __m256i bits = v[kColumnOf[k]];
        U8* out = dst + (size_t(columns - 1 - c - k) * 8 + 7) * outPitch + y / 8;
        for (U32 b = 0; b < 8; ++b, out -= outPitch) {
            const U32 piece = U32(_mm256_movemask_epi8(bits));
            std::memcpy(out, &piece, 4);
            bits = _mm256_add_epi8(bits, bits);
        }
    }
}

// The same for 64 source rows from y (a multiple of 64): one 64-bit result piece for each column's
// bit, a store each.
__attribute__((target("avx2"))) void TurnTile64(const U8* src, U8* dst, U32 c, U32 y, U32 columns, U32 pitch,
                                                U32 outPitch) {
    __m256i top[16], bottom[16];
    Transpose32(src, c, y, pitch, top);
    Transpose32(src, c, y + 32, pitch, bottom);
    for (U32 k = 0; k < 16; ++k) {
        __m256i high = top[kColumnOf[k]], low = bottom[kColumnOf[k]];
        U8* out = dst + (size_t(columns - 1 - c - k) * 8 + 7) * outPitch + y / 8;
        for (U32 b = 0; b < 8; ++b, out -= outPitch) {
            const U64 piece = U64(U32(_mm256_movemask_epi8(high))) | U64(U32(_mm256_movemask_epi8(low))) << 32;
            std::memcpy(out, &piece, 8);
            high = _mm256_add_epi8(high, high);
            low = _mm256_add_epi8(low, low);
        }
    }
}

bool Avx2() { return __builtin_cpu_supports("avx2"); }
#else
void TurnTile(const U8*, U8*, U32, U32, U32, U32, U32) {}
void TurnTile32(const U8*, U8*, U32, U32, U32, U32, U32) {}
void TurnTile64(const U8*, U8*, U32, U32, U32, U32, U32) {}
bool Avx2() { return false; }
#endif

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

bool xl_TurnKernelAvailable(XlTurnKernel kernel) {
    switch (kernel) {
        case XlTurnKernel::kWords: return true;
#if defined(__x86_64__)
        case XlTurnKernel::kSse2: return true;
#endif
        case XlTurnKernel::kAvx2: return Avx2();
        default: return false;
    }
}

void xl_Turn090Whole(XlTurnKernel kernel, const U8* src, U8* dst, U32 width, U32 height, U32 pitch) {
    if (!xl_TurnKernelAvailable(kernel)) kernel = XlTurnKernel::kWords;
    const U32 outPitch = RowBytes(height);
    const U32 columns = width / 8;  // whole source bytes a row
    // Tiles of 32 or 16 rows by 16 bytes by vectors where they can; the rest by words.
    const bool vectors = kernel != XlTurnKernel::kWords;
    const U32 tiledColumns = vectors ? columns / 16 * 16 : 0;
    const U32 tiledRows = vectors ? height / 16 * 16 : 0;
    const U32 tallerRows = kernel == XlTurnKernel::kAvx2 ? height / 64 * 64 : 0;
    const U32 tallRows = kernel == XlTurnKernel::kAvx2 ? height / 32 * 32 : 0;
    for (U32 y = 0; y < tallerRows; y += 64)
        for (U32 c = 0; c < tiledColumns; c += 16) TurnTile64(src, dst, c, y, columns, pitch, outPitch);
    for (U32 y = tallerRows; y < tallRows; y += 32)
        for (U32 c = 0; c < tiledColumns; c += 16) TurnTile32(src, dst, c, y, columns, pitch, outPitch);
    for (U32 y = tallRows; y < tiledRows; y += 16)
        for (U32 c = 0; c < tiledColumns; c += 16) TurnTile(src, dst, c, y, columns, pitch, outPitch);
    const U32 tiledGroups = tiledRows / 8;
    const U32 whole = height / 8;  // result bytes whose eight source rows all exist
    for (U32 c = 0; c < columns; ++c) {
        // Source byte column c holds result rows 8 x (columns - 1 - c) .. + 7, bit 0 first.
        U8* out = dst + size_t(columns - 1 - c) * 8 * outPitch;
        const U32 first = c < tiledColumns ? tiledGroups : 0;
        const U8* in = src + size_t(first) * 8 * pitch + c;
        for (U32 g = first; g < whole; ++g, in += size_t(8) * pitch)
            Scatter(out + g, outPitch, Transpose8x8(Gather8(in, pitch)));
        if (whole < outPitch)
            Scatter(out + whole, outPitch, Transpose8x8(GatherShort(in, pitch, height - 8 * whole)));
    }
}

void rotate_090img(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, U32) {
    xl_Turn090Whole(Avx2() ? XlTurnKernel::kAvx2 : XlTurnKernel::kSse2, src, dst, width, height, pitch);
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
