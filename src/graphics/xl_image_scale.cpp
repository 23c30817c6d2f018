#include "graphics/xl_image_scale.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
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

// 0, 1, .. 63: each byte its lane's number.
struct alignas(64) LaneNumbers {
    U8 bytes[64];
    constexpr LaneNumbers() : bytes{} {
        for (U32 i = 0; i < 64; ++i) bytes[i] = U8(i);
    }
};
constexpr LaneNumbers kLaneNumbers;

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

// Tiles of 128 source rows by 64 source bytes, in two steps. First each group of 8 rows: the
// rows' bytes transposed so that a 64-bit lane holds one byte column's 8 rows, then the 8 x 8 bit
// block of each lane turned by one affine GF(2) product (the lane as the matrix, times the unit
// bytes 0x80 >> i, gives in byte i the column's pixel i down the 8 rows, the first row at the top).
// Then, for the lanes of one set of byte columns, the groups' turned bytes transposed so that they
// lie as the columns' result rows.
//
// The clockwise turn is the same with the source rows taken from the last up, the unit bytes in
// reverse order (byte i then holds pixel 7 - i, so that the column's pixels come out first to last)
// and the byte columns' result rows counted from the first rather than from the last.
constexpr U32 kGfniTileRows = 128;
constexpr U32 kGfniTileBytes = 64;
constexpr U64 kUnitBytes = 0x0102040810204080ull;          // byte i: 0x80 >> i
constexpr U64 kUnitBytesReversed = 0x8040201008040201ull;  // byte i: 1 << i

#define XL_GFNI_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni")))

// GCC 12's 512-bit dword and qword unpacks and lane shuffles pass an undefined vector it then
// warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// The 8 rows from `row` (only `rows` of them exist, `bytes` bytes of each) turned: vector k's lane
// (l, q) holds byte column 16 l + ColumnOfGfni(k, q), byte i its pixel i down the rows (by
// kUnitBytes; pixel 7 - i by kUnitBytesReversed).
XL_GFNI_TARGET inline void TurnGroup(const U8* row, ptrdiff_t pitch, U32 rows, __mmask64 bytes, U64 unitBytes,
                                     __m512i* out) {
    __m512i v[8], w[8];
#pragma GCC unroll 8
    for (U32 r = 0; r < 8; ++r)
        v[r] = r < rows ? _mm512_maskz_loadu_epi8(bytes, row + r * pitch) : _mm512_setzero_si512();
#pragma GCC unroll 4
    for (U32 i = 0; i < 4; ++i) {
        w[i] = _mm512_unpacklo_epi8(v[2 * i], v[2 * i + 1]);
        w[i + 4] = _mm512_unpackhi_epi8(v[2 * i], v[2 * i + 1]);
    }
#pragma GCC unroll 4
    for (U32 i = 0; i < 4; ++i) {
        v[i] = _mm512_unpacklo_epi16(w[2 * i], w[2 * i + 1]);
        v[i + 4] = _mm512_unpackhi_epi16(w[2 * i], w[2 * i + 1]);
    }
    const __m512i unit = _mm512_set1_epi64(S64(unitBytes));
#pragma GCC unroll 4
    for (U32 i = 0; i < 4; ++i) {
        out[i] = _mm512_gf2p8affine_epi64_epi8(unit, _mm512_unpacklo_epi32(v[2 * i], v[2 * i + 1]), 0);
        out[i + 4] = _mm512_gf2p8affine_epi64_epi8(unit, _mm512_unpackhi_epi32(v[2 * i], v[2 * i + 1]), 0);
    }
}

// The byte column within a 16-byte lane of vector k's lane q after TurnGroup: the three unpacks
// leave the column's bits 3, 2, 1 reversed in k and bit 0 in q.
constexpr U32 ColumnOfGfni(U32 k, U32 q) { return (k & 1) * 8 + (k >> 1 & 1) * 4 + (k >> 2 & 1) * 2 + q; }

// The second step lays each byte column's turned bytes out as its result rows: its 8 rows in
// ascending order (pixel 7 first), each the bytes of the tile's `Groups` groups of 8 source rows.
// `to` is where byte column 0 of the tile goes, column t at `to + t x step`.

// The pieces of each permute of the last stage: the qwords (or dwords) a result vector takes from
// the pair of vectors it joins, in its own order.
struct PermuteIndex {
    alignas(64) S64 qwords[2][8];
};

// How a tile's vectors of result rows are stored: whole (rows of as many bytes as the tile has groups,
// as the vectors hold them), or packed into rows of fewer bytes, each row's first bytes one after the
// other, by one byte permute (`index`) and a store of the bytes kept (`keep`).
struct RowStore {
    __m512i index;
    __mmask64 keep;
    bool packed;
};

// Vectors of `rows` rows of `rowBytes` bytes stored as rows of `pitch` bytes (fewer).
XL_GFNI_TARGET inline RowStore PackedRows(U32 rowBytes, U32 rows, U32 pitch) {
    alignas(64) U8 index[64] = {};
    U32 k = 0;
    for (U32 r = 0; r < rows; ++r)
        for (U32 b = 0; b < pitch; ++b) index[k++] = U8(r * rowBytes + b);
    return {_mm512_load_si512(index), (__mmask64(1) << k) - 1, true};
}

XL_GFNI_TARGET inline void StoreRows(U8* at, __m512i v, const RowStore& store) {
    if (store.packed)
        _mm512_mask_storeu_epi8(at, store.keep, _mm512_permutexvar_epi8(store.index, v));
    else
        _mm512_storeu_si512(at, v);
}

XL_GFNI_TARGET inline void StoreRows(U8* at, __m256i v, const RowStore& store) {
    if (store.packed)
        _mm256_mask_storeu_epi8(at, __mmask32(store.keep),
                                _mm256_permutexvar_epi8(_mm512_castsi512_si256(store.index), v));
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
}

// 16 groups: vector 8 x b2 + 4 x q + 2 x c5 + c4 of the unpacks below holds in its 128-bit lane l
// the bytes of pixel 4 x b2 + 3 - l of column 32 x c5 + 16 x c4 + ColumnOfGfni(k, q): four result
// rows of 16 bytes in ascending order, the column's first four or last four.
XL_GFNI_TARGET inline void Columns16(const __m512i (*turned)[8], U32 k, U8* to, ptrdiff_t step,
                                     const RowStore& store) {
    __m512i v[16], w[16];
#pragma GCC unroll 8
    for (U32 i = 0; i < 8; ++i) {
        w[i] = _mm512_unpacklo_epi8(turned[2 * i][k], turned[2 * i + 1][k]);
        w[i + 8] = _mm512_unpackhi_epi8(turned[2 * i][k], turned[2 * i + 1][k]);
    }
#pragma GCC unroll 8
    for (U32 i = 0; i < 8; ++i) {
        v[i] = _mm512_unpacklo_epi16(w[2 * i], w[2 * i + 1]);
        v[i + 8] = _mm512_unpackhi_epi16(w[2 * i], w[2 * i + 1]);
    }
#pragma GCC unroll 8
    for (U32 i = 0; i < 8; ++i) {
        w[i] = _mm512_unpacklo_epi32(v[2 * i], v[2 * i + 1]);
        w[i + 8] = _mm512_unpackhi_epi32(v[2 * i], v[2 * i + 1]);
    }
#pragma GCC unroll 8
    for (U32 i = 0; i < 8; ++i) {
        v[i] = _mm512_unpacklo_epi64(w[2 * i], w[2 * i + 1]);
        v[i + 8] = _mm512_unpackhi_epi64(w[2 * i], w[2 * i + 1]);
    }
    // Vector m now holds in lane l the bytes of pixel b of byte column 16 l + ColumnOfGfni(k, q),
    // where m's bit 3 is b's bit 0, bit 2 b's bit 1, bit 1 b's bit 2 and bit 0 q. The lanes trade
    // the column's bits 5 and 4 for b's bits 1 and 0, complemented.
    const __m512i evenLanes = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
    const __m512i oddLanes = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
#pragma GCC unroll 4
    for (U32 m = 0; m < 4; ++m) {  // m: b's bit 2, q
        const U32 b2 = m >> 1, q = m & 1;
        const __m512i b00 = v[m], b10 = v[m | 4], b01 = v[m | 8], b11 = v[m | 12];  // by b's bits 1, 0
        // Lanes 0, 1 of each (column bit 5 clear), then lanes 2, 3.
        const __m512i even[2] = {_mm512_shuffle_i64x2(b10, b00, 0x44), _mm512_shuffle_i64x2(b10, b00, 0xEE)};
        const __m512i odd[2] = {_mm512_shuffle_i64x2(b11, b01, 0x44), _mm512_shuffle_i64x2(b11, b01, 0xEE)};
        for (U32 c5 = 0; c5 < 2; ++c5) {
            // The column's 8 rows are |step| bytes: its last four start half way.
            U8* const at = to + ptrdiff_t(32 * c5 + ColumnOfGfni(k, q)) * step + std::abs(step) / 2 * (1 - b2);
            StoreRows(at, _mm512_permutex2var_epi64(odd[c5], evenLanes, even[c5]), store);
            StoreRows(at + 16 * step, _mm512_permutex2var_epi64(odd[c5], oddLanes, even[c5]), store);
        }
    }
}

// 8 groups: after three unpacks vector 4 x b1 + 2 x b2 + q holds in lane l, qword b0, the bytes of
// pixel b of column 16 l + ColumnOfGfni(k, q). Two permutes make each vector one column's 8 rows:
// the first takes column bit 5 out of the lanes for pixel bit 1 (slot 4 x b1 + 2 x c4 + b0), the
// second column bit 4 for pixel bit 2, in result row order (slot 7 - b).
constexpr PermuteIndex kColumns8First = [] {
    PermuteIndex x{};
    for (U32 c5 = 0; c5 < 2; ++c5)
        for (U32 s = 0; s < 8; ++s) x.qwords[c5][s] = 8 * (s >> 2) + 2 * (2 * c5 + (s >> 1 & 1)) + (s & 1);
    return x;
}();
constexpr PermuteIndex kColumns8Second = [] {
    PermuteIndex x{};
    for (U32 c4 = 0; c4 < 2; ++c4)
        for (U32 j = 0; j < 8; ++j) {
            const U32 b = 7 - j;
            x.qwords[c4][j] = 8 * (b >> 2) + 4 * (b >> 1 & 1) + 2 * c4 + (b & 1);
        }
    return x;
}();

XL_GFNI_TARGET inline void Columns8(const __m512i (*turned)[8], U32 k, U8* to, ptrdiff_t step,
                                    const RowStore& store) {
    __m512i v[8], w[8];
#pragma GCC unroll 4
    for (U32 i = 0; i < 4; ++i) {
        w[i] = _mm512_unpacklo_epi8(turned[2 * i][k], turned[2 * i + 1][k]);
        w[i + 4] = _mm512_unpackhi_epi8(turned[2 * i][k], turned[2 * i + 1][k]);
    }
#pragma GCC unroll 4
    for (U32 i = 0; i < 4; ++i) {
        v[i] = _mm512_unpacklo_epi16(w[2 * i], w[2 * i + 1]);
        v[i + 4] = _mm512_unpackhi_epi16(w[2 * i], w[2 * i + 1]);
    }
#pragma GCC unroll 4
    for (U32 i = 0; i < 4; ++i) {
        w[i] = _mm512_unpacklo_epi32(v[2 * i], v[2 * i + 1]);
        w[i + 4] = _mm512_unpackhi_epi32(v[2 * i], v[2 * i + 1]);
    }
    const __m512i first[2] = {_mm512_load_si512(kColumns8First.qwords[0]), _mm512_load_si512(kColumns8First.qwords[1])};
    const __m512i second[2] = {_mm512_load_si512(kColumns8Second.qwords[0]),
                               _mm512_load_si512(kColumns8Second.qwords[1])};
#pragma GCC unroll 2
    for (U32 q = 0; q < 2; ++q)
        for (U32 c5 = 0; c5 < 2; ++c5) {
            const __m512i low = _mm512_permutex2var_epi64(w[q], first[c5], w[4 | q]);        // pixel bit 2 clear
            const __m512i high = _mm512_permutex2var_epi64(w[2 | q], first[c5], w[6 | q]);   // pixel bit 2 set
            for (U32 c4 = 0; c4 < 2; ++c4)
                StoreRows(to + ptrdiff_t(32 * c5 + 16 * c4 + ColumnOfGfni(k, q)) * step,
                          _mm512_permutex2var_epi64(low, second[c4], high), store);
        }
}

// 4 groups: after two unpacks vector 2 x b2 + q holds in lane l, dword 2 x b1 + b0, the bytes of
// pixel b of column 16 l + ColumnOfGfni(k, q). One permute per column bit 5 makes a vector of two
// columns' 8 rows (slot 8 x c4 + 7 - b).
constexpr PermuteIndex kColumns4 = [] {
    PermuteIndex x{};
    for (U32 c5 = 0; c5 < 2; ++c5)
        for (U32 s = 0; s < 8; ++s) {  // two dword slots a qword: 2 s and 2 s + 1
            S64 pair = 0;
            for (U32 h = 0; h < 2; ++h) {
                const U32 t = 2 * s + h, c4 = t >> 3, b = 7 - (t & 7);
                pair |= S64(16 * (b >> 2) + 4 * (2 * c5 + c4) + (b & 3)) << (32 * h);
            }
            x.qwords[c5][s] = pair;
        }
    return x;
}();

XL_GFNI_TARGET inline void Columns4(const __m512i (*turned)[8], U32 k, U8* to, ptrdiff_t step,
                                    const RowStore& store) {
    __m512i v[4], w[4];
    for (U32 i = 0; i < 2; ++i) {
        w[i] = _mm512_unpacklo_epi8(turned[2 * i][k], turned[2 * i + 1][k]);
        w[i + 2] = _mm512_unpackhi_epi8(turned[2 * i][k], turned[2 * i + 1][k]);
    }
    for (U32 i = 0; i < 2; ++i) {
        v[i] = _mm512_unpacklo_epi16(w[2 * i], w[2 * i + 1]);
        v[i + 2] = _mm512_unpackhi_epi16(w[2 * i], w[2 * i + 1]);
    }
    for (U32 q = 0; q < 2; ++q)
        for (U32 c5 = 0; c5 < 2; ++c5) {
            const __m512i both = _mm512_permutex2var_epi32(v[q], _mm512_load_si512(kColumns4.qwords[c5]), v[2 | q]);
            U8* const at = to + ptrdiff_t(32 * c5 + ColumnOfGfni(k, q)) * step;
            StoreRows(at, _mm512_castsi512_si256(both), store);
            StoreRows(at + 16 * step, _mm512_extracti64x4_epi64(both, 1), store);
        }
}

// Each column's rows of `groups` bytes (in `pieces`, a column every 8 x groups bytes) into the
// result rows, `count` bytes of each from byte `first`: one load and one store a row, the store
// masked to the row's bytes (a call to copy a few bytes would cost more than the turn itself).
// Column t's 8 rows start at `to + t x step`.
template <U32 Groups>
XL_GFNI_TARGET void PlaceColumns(const U8* pieces, U8* to, ptrdiff_t step, U32 width, U32 first, U32 count,
                                 U32 outPitch) {
    static_assert(Groups == 4 || Groups == 8 || Groups == 16);
    const __mmask16 bytes = __mmask16((1u << count) - 1);  // count <= Groups
    for (U32 t = 0; t < width; ++t, pieces += 8 * Groups) {
        U8* row = to + ptrdiff_t(t) * step + first;
#pragma GCC unroll 8
        for (U32 j = 0; j < 8; ++j, row += outPitch) {
            const U8* piece = pieces + j * Groups;
            __m128i v;
            if constexpr (Groups == 16)
                v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece));
            else if constexpr (Groups == 8)
                v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(piece));
            else
                v = _mm_cvtsi32_si128(S32(Get_U32(piece)));
            _mm_mask_storeu_epi8(row, bytes, v);
        }
    }
}

// The quarter turn of source rows y .. y + 127 (those below `height`) by byte columns c .. c + 63
// (those below `columns`) into result bytes y / 8 .. (those below `outPitch`) of the tile's result
// rows, by 4, 8 or 16 groups of 8 rows as the rows need. Result rows of exactly that many bytes take
// the tile's columns whole, straight; rows of fewer (the image's only tile row, of rows short of its
// groups' last) take them packed, straight; other rows take theirs from a buffer. Source row y
// lies at `src + y x pitch`.
template <U32 Groups>
XL_GFNI_TARGET void TurnTileGfni(const U8* src, U8* dst, U32 c, U32 y, U32 columns, U32 height,
                                 ptrdiff_t pitch, U32 outPitch, bool clockwise) {
    alignas(64) __m512i turned[Groups][8];
    alignas(64) U8 pieces[kGfniTileBytes * 8 * Groups];
    const U32 width = std::min(columns - c, kGfniTileBytes);
    const __mmask64 bytes = width == 64 ? ~__mmask64(0) : (__mmask64(1) << width) - 1;
    const U32 rows = std::min(height - y, 8 * Groups);
    const U64 unitBytes = clockwise ? kUnitBytesReversed : kUnitBytes;
    for (U32 g = 0; g < Groups; ++g) {
        if (8 * g < rows)
            TurnGroup(src + ptrdiff_t(y + 8 * g) * pitch + c, pitch, rows - 8 * g, bytes, unitBytes,
                      turned[g]);
        else
            for (__m512i& v : turned[g]) v = _mm512_setzero_si512();
    }
    // Byte column c + t's 8 result rows start at `columnRows + t x rowsStep`: from the last byte
    // column's down for the counter-clockwise turn, from the first's up for the clockwise one.
    const ptrdiff_t rowsStep = clockwise ? ptrdiff_t(8 * outPitch) : -ptrdiff_t(8 * outPitch);
    U8* const columnRows = dst + ptrdiff_t(clockwise ? c : columns - 1 - c) * 8 * ptrdiff_t(outPitch);
    const bool packed = outPitch < Groups && y == 0;  // then the rows are the image's whole rows
    const bool straight = (outPitch == Groups || packed) && width == kGfniTileBytes;
    U8* const to = straight ? columnRows : pieces;
    const ptrdiff_t step = straight ? rowsStep : ptrdiff_t(8 * Groups);
    constexpr U32 kRowsStored = Groups == 16 ? 4 : 8;  // rows a store takes
    const RowStore store = straight && packed ? PackedRows(Groups, kRowsStored, outPitch) : RowStore{};
#pragma GCC unroll 8
    for (U32 k = 0; k < 8; ++k) {
        if constexpr (Groups == 16) Columns16(turned, k, to, step, store);
        if constexpr (Groups == 8) Columns8(turned, k, to, step, store);
        if constexpr (Groups == 4) Columns4(turned, k, to, step, store);
    }
    if (straight) return;
    const U32 first = y / 8;
    PlaceColumns<Groups>(pieces, columnRows, rowsStep, width, first, std::min(outPitch - first, Groups),
                         outPitch);
}

// The quarter turn of `columns` whole source bytes a row, counter-clockwise (byte column c into
// result rows 8 x (columns - 1 - c) ..) or clockwise (into rows 8 x c .., source rows taken from the
// last up: row y of the turn's source at `src + y x pitch`).
void TurnTilesGfni(const U8* src, U8* dst, U32 columns, U32 height, ptrdiff_t pitch, U32 outPitch,
                   bool clockwise) {
    for (U32 c = 0; c < columns; c += kGfniTileBytes)
        for (U32 y = 0; y < height; y += kGfniTileRows) {
            const U32 groups = (std::min(height - y, kGfniTileRows) + 7) / 8;
            if (groups > 8)
                TurnTileGfni<16>(src, dst, c, y, columns, height, pitch, outPitch, clockwise);
            else if (groups > 4)
                TurnTileGfni<8>(src, dst, c, y, columns, height, pitch, outPitch, clockwise);
            else
                TurnTileGfni<4>(src, dst, c, y, columns, height, pitch, outPitch, clockwise);
        }
}

#pragma GCC diagnostic pop

bool Avx2() { return __builtin_cpu_supports("avx2"); }
bool Gfni() { return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                     __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("gfni"); }
#else
void TurnTilesGfni(const U8*, U8*, U32, U32, ptrdiff_t, U32, bool) {}
bool Gfni() { return false; }
void TurnTile(const U8*, U8*, U32, U32, U32, U32, U32) {}
void TurnTile32(const U8*, U8*, U32, U32, U32, U32, U32) {}
void TurnTile64(const U8*, U8*, U32, U32, U32, U32, U32) {}
bool Avx2() { return false; }
#endif

// The first `rows` result rows of the counter-clockwise quarter turn, pixel by pixel.
void TurnQuarter(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, U32 rows) {
    const U32 outPitch = RowBytes(height);
    std::memset(dst, 0, size_t(rows) * outPitch);
    for (U32 j = 0; j < rows; ++j) {
        U8* out = dst + size_t(j) * outPitch;
        for (U32 i = 0; i < height; ++i)
            if (GetPixel(src + size_t(i) * pitch, width - 1 - j)) OrPixel(out, i);
    }
}

// Result rows `first` .. width - 1 of the clockwise quarter turn, pixel by pixel.
void TurnQuarterClockwise(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, U32 first) {
    const U32 outPitch = RowBytes(height);
    std::memset(dst + size_t(first) * outPitch, 0, size_t(width - first) * outPitch);
    for (U32 j = first; j < width; ++j) {
        U8* out = dst + size_t(j) * outPitch;
        for (U32 i = 0; i < height; ++i)
            if (GetPixel(src + size_t(height - 1 - i) * pitch, j)) OrPixel(out, i);
    }
}

// A word's eight bytes each with its bits reversed.
inline U64 ReverseBitsOfBytes(U64 x) {
    x = (x >> 1 & 0x5555555555555555ull) | (x & 0x5555555555555555ull) << 1;
    x = (x >> 2 & 0x3333333333333333ull) | (x & 0x3333333333333333ull) << 2;
    return (x >> 4 & 0x0F0F0F0F0F0F0F0Full) | (x & 0x0F0F0F0F0F0F0F0Full) << 4;
}

// A byte string's bits in reverse order: out[k] is in[bytes - 1 - k] with its bits reversed. `in`
// and `out` are the same string or apart; blocks are taken in pairs from both ends, read before
// either is written.
void ReverseBitsWords(const U8* in, U8* out, size_t lo, size_t hi) {
    for (; hi - lo >= 16; lo += 8, hi -= 8) {
        const U64 a = Get_BE64(in + lo), b = Get_BE64(in + hi - 8);
        Put_BE64(out + lo, ReverseBitsOfBytes(__builtin_bswap64(b)));
        Put_BE64(out + hi - 8, ReverseBitsOfBytes(__builtin_bswap64(a)));
    }
    for (; hi - lo >= 2; ++lo, --hi) {
        const U8 a = in[lo], b = in[hi - 1];
        out[lo] = kReversed[b];
        out[hi - 1] = kReversed[a];
    }
    if (lo < hi) out[lo] = kReversed[in[lo]];
}

// Bits of the rows' 64-byte blocks by AVX-512: bytes reversed in the lanes, the lanes reversed,
// each byte's bits reversed by one affine GF(2) product (the anti-diagonal matrix).
#if defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
XL_GFNI_TARGET inline __m512i ReverseBits64(__m512i v) {
    const __m512i lanesReversed = _mm512_set_epi64(0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607,
                                                   0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F,
                                                   0x0001020304050607, 0x08090A0B0C0D0E0F);
    const __m512i antiDiagonal = _mm512_set1_epi64(S64(0x8040201008040201ull));
    v = _mm512_shuffle_epi8(v, lanesReversed);
    return _mm512_gf2p8affine_epi64_epi8(_mm512_shuffle_i64x2(v, v, 0x1B), antiDiagonal, 0);
}

XL_GFNI_TARGET void ReverseBitsGfni(const U8* in, U8* out, size_t bytes) {
    size_t lo = 0, hi = bytes;
    for (; hi - lo >= 128; lo += 64, hi -= 64) {
        const __m512i a = _mm512_loadu_si512(in + lo), b = _mm512_loadu_si512(in + hi - 64);
        _mm512_storeu_si512(out + lo, ReverseBits64(b));
        _mm512_storeu_si512(out + hi - 64, ReverseBits64(a));
    }
    ReverseBitsWords(in, out, lo, hi);
}

// The GF(2) matrix of a map of a byte's bits for gf2p8affine: result bit i is source bit
// source(i) (none for -1); the matrix's byte 7 - i picks the bits result bit i takes.
template <class Source>
constexpr U64 ByteMatrix(Source source) {
    U64 m = 0;
    for (S32 i = 0; i < 8; ++i)
        if (const S32 j = source(i); j >= 0) m |= U64(1) << (8 * (7 - i) + j);
    return m;
}

// ReverseBitsShifted by 64 bytes at once: result byte k is the reversal of
// T[m] = in[m] >> shift | in[m - 1] << (8 - shift) for m = bytes - 1 - k (in[-1] is 0), both
// halves of T reversed by one affine product each, the bytes then put in reverse order by one
// byte permute. The last block, of the first bytes of `in`, takes each byte's lower neighbour from
// its own lanes.
XL_GFNI_TARGET void ReverseBitsShiftedGfni(const U8* in, U8* out, U32 bytes, U32 shift) {
    const S32 s = S32(shift);
    const __m512i high = _mm512_set1_epi64(S64(ByteMatrix([s](S32 i) { return i >= s ? 7 - i + s : -1; })));
    const __m512i low = _mm512_set1_epi64(S64(ByteMatrix([s](S32 i) { return i < s ? s - 1 - i : -1; })));
    const __m512i lane = _mm512_load_si512(kLaneNumbers.bytes);
    const __m512i backwards = _mm512_sub_epi8(_mm512_set1_epi8(63), lane);
    U32 k = 0;
    for (; k + 64 < bytes; k += 64) {
        const U8* at = in + (bytes - 64 - k);
        const __m512i t = _mm512_xor_si512(_mm512_gf2p8affine_epi64_epi8(_mm512_loadu_si512(at), high, 0),
                                           _mm512_gf2p8affine_epi64_epi8(_mm512_loadu_si512(at - 1), low, 0));
        _mm512_storeu_si512(out + k, _mm512_permutexvar_epi8(backwards, t));
    }
    const U32 n = bytes - k;  // 1 to 64: in[0 .. n - 1], to out[k ..] in reverse order
    const __mmask64 kept = n == 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
    const __m512i a = _mm512_maskz_loadu_epi8(kept, in);
    const __m512i before =
        _mm512_maskz_permutexvar_epi8(~__mmask64(1), _mm512_sub_epi8(lane, _mm512_set1_epi8(1)), a);
    const __m512i t = _mm512_xor_si512(_mm512_gf2p8affine_epi64_epi8(a, high, 0),
                                       _mm512_gf2p8affine_epi64_epi8(before, low, 0));
    _mm512_mask_storeu_epi8(out + k, kept,
                            _mm512_permutexvar_epi8(_mm512_sub_epi8(_mm512_set1_epi8(S8(n - 1)), lane), t));
}
#pragma GCC diagnostic pop
#endif

void ReverseBits(const U8* in, U8* out, size_t bytes) {
#if defined(__x86_64__)
    if (bytes >= 128 && Gfni()) return ReverseBitsGfni(in, out, bytes);
#endif
    ReverseBitsWords(in, out, 0, bytes);
}

// A row of `bytes` bytes moved `shift` pixels left, in place: its first `shift` pixels go, 0s
// come in last.
void ShiftLeft(U8* row, U32 bytes, U32 shift) {
    if (!shift || !bytes) return;
    U32 k = 0;
    for (; k + 9 <= bytes; k += 8) Put_BE64(row + k, Get_BE64(row + k) << shift | row[k + 8] >> (8 - shift));
    for (; k + 1 < bytes; ++k) row[k] = U8(row[k] << shift | row[k + 1] >> (8 - shift));
    row[bytes - 1] = U8(row[bytes - 1] << shift);
}

// `bytes` bytes of `in` into `out` (apart): its bits in reverse order, then moved `shift` pixels left
// (0 to 7; 0s come in last): the half turn of a row whose last byte had `shift` spare bits. Rows
// of 64 bytes and more go in one pass where the processor has the instructions.
void ReverseBitsShifted(const U8* in, U8* out, U32 bytes, U32 shift) {
#if defined(__x86_64__)
    if (bytes >= 64 && Gfni()) return ReverseBitsShiftedGfni(in, out, bytes, shift);
#endif
    ReverseBits(in, out, bytes);
    ShiftLeft(out, bytes, shift);
}

// The widest kernel of the block turn the processor has.
XlTurnKernel BestKernel() {
    return Gfni() ? XlTurnKernel::kGfni : Avx2() ? XlTurnKernel::kAvx2 : XlTurnKernel::kSse2;
}

}  // namespace

// The source's whole bytes turn by blocks into the result rows from width % 8 on (byte column c's
// pixels become rows 8 x (columns - 1 - c) + width % 8 ..); the pixels of a last, partial byte
// become the first width % 8 rows, pixel by pixel.
void rotate_090(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, U32) {
    const U32 whole = width / 8, rest = width % 8;
    if (whole) xl_Turn090Whole(BestKernel(), src, dst + size_t(rest) * RowBytes(height), 8 * whole, height, pitch);
    TurnQuarter(src, dst, width, height, pitch, rest);
}

// With the block turn's widest kernel, the clockwise turn of the whole bytes straight (byte column
// c's pixels become rows 8 x c ..), a partial last byte's pixels the last width % 8 rows. Otherwise
// the counter-clockwise turn, then its half turn in place: the image's bits in reverse order, then
// each row moved left over the spare bits its last byte had.
void rotate_270(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, U32) {
    if (!width || !height) return;
    if (BestKernel() == XlTurnKernel::kGfni) {
        const U32 whole = width / 8;
        const U8* lastRow = src + size_t(height - 1) * pitch;
        if (whole) TurnTilesGfni(lastRow, dst, whole, height, -ptrdiff_t(pitch), RowBytes(height), true);
        return TurnQuarterClockwise(src, dst, width, height, pitch, 8 * whole);
    }
    rotate_090(src, dst, width, height, pitch, 0);
    const U32 outPitch = RowBytes(height), shift = 8 * outPitch - height;
    U8* const end = dst + size_t(width) * outPitch;
    ReverseBits(dst, dst, size_t(width) * outPitch);
    for (U8* row = dst; shift && row < end; row += outPitch) ShiftLeft(row, outPitch, shift);
}

bool xl_TurnKernelAvailable(XlTurnKernel kernel) {
    switch (kernel) {
        case XlTurnKernel::kWords: return true;
#if defined(__x86_64__)
        case XlTurnKernel::kSse2: return true;
#endif
        case XlTurnKernel::kAvx2: return Avx2();
        case XlTurnKernel::kGfni: return Gfni();
        default: return false;
    }
}

void xl_Turn090Whole(XlTurnKernel kernel, const U8* src, U8* dst, U32 width, U32 height, U32 pitch) {
    if (!xl_TurnKernelAvailable(kernel)) kernel = XlTurnKernel::kWords;
    const U32 outPitch = RowBytes(height);
    const U32 columns = width / 8;  // whole source bytes a row
    if (kernel == XlTurnKernel::kGfni)
        return TurnTilesGfni(src, dst, columns, height, pitch, outPitch, false);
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
    xl_Turn090Whole(BestKernel(), src, dst, width, height, pitch);
}

// Each row's bits in reverse order, then moved left over the spare bits its last byte had.
void rotate_180(const U8* src, U8* dst, U32 width, U32 height, U32 pitch, U32) {
    const U32 bytes = RowBytes(width), shift = 8 * bytes - width;
    for (U32 y = 0; y < height; ++y) {
        const U8* in = src + size_t(height - 1 - y) * pitch;
        U8* out = dst + size_t(y) * pitch;
        ReverseBitsShifted(in, out, bytes, shift);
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
