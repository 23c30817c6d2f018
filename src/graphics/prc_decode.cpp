#include "graphics/prc_decode.hpp"

#include <stdint.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "base/pa_value.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/prb_blocks.hpp"
#include "graphics/prc_raster.hpp"
#include "graphics/prs_scale.hpp"
#include "pcl/crp_cursor.hpp"

namespace {

constexpr U32 kSeedBlocks = (kSeedRowBytes + 63) / 64;
constexpr U32 kMaxPayload = 32767;
constexpr U32 kZeroTail = 3;  // bytes after a row that are always zero

enum Method : U32 {
    kUnencoded = 0,
    kRunLength = 1,
    kPackBits = 2,
    kDeltaRow = 3,
    kEmptyRows = 4,
    kAdaptive = 5
};

U8* Plane(U32 plane) {
    if (plane >= kSeedPlanes || !PrcDecode.prcSeedRowPlane[plane] ||
        PrcDecode.g_seedGeneration != ar_Generation())
        return nullptr;
    return ar_Ptr(PrcDecode.prcSeedRowPlane[plane], kSeedRowBytes);
}


U8 GetByte() { return PrcDecode.g_in.Byte(); }
void Drop(U32 n) { PrcDecode.g_in.Take(nullptr, n); }

// Short moves, the common case of every method (literals of a few bytes), as a pair of overlapping
// word moves instead of a call: exactly the n bytes, for n up to 16.
constexpr U32 kShortMove = 16;

#define PRC_INLINE inline __attribute__((always_inline))

template <size_t N>
PRC_INLINE void MoveEnds(U8* to, const U8* from, U32 n) {
    U8 head[N], tail[N];
    std::memcpy(head, from, N);
    std::memcpy(tail, from + n - N, N);
    std::memcpy(to, head, N);
    std::memcpy(to + n - N, tail, N);
}

PRC_INLINE void CopyShort(U8* to, const U8* from, U32 n) {
    if (n >= 8) return MoveEnds<8>(to, from, n);
    if (n >= 4) return MoveEnds<4>(to, from, n);
    if (n >= 2) return MoveEnds<2>(to, from, n);
    if (n) *to = *from;
}

// Runs are filled by 32-byte stores (16-byte ones past 32 bytes) that may run up to kOverFill - 1
// bytes past the run: every later run or literal of the row overwrites them, and the row's decoder
// clears what lies past its last byte (Window::ClearOver). A row's window ends within the plane,
// kOverFill bytes before its end at the latest.
constexpr U32 kOverFill = 32;
static_assert(kSeedRowBytes >= 32767 + kOverFill, "a window's fills stay inside the plane");
static_assert(kOverFill + kZeroTail <= kRowSlotSlack, "a row built in a block's slot stays in its room");

// 16 bytes moved as one: a vector register's worth, loaded and stored unaligned.
using Bytes16 = U64 __attribute__((vector_size(16)));
PRC_INLINE Bytes16 Load16(const U8* from) {
    Bytes16 v;
    std::memcpy(&v, from, 16);
    return v;
}
PRC_INLINE void Store16(U8* to, Bytes16 v) { std::memcpy(to, &v, 16); }
PRC_INLINE Bytes16 Splat16(U8 v) {
    const U64 w = 0x0101010101010101ull * v;
    return Bytes16{w, w};
}

PRC_INLINE void FillOver(U8* to, U8 v, U32 n) {
    const Bytes16 w = Splat16(v);
    Store16(to, w), Store16(to + 16, w);
    if (n <= 32) [[likely]]
        return;
    for (U32 k = 32; k < n; k += 16) Store16(to + k, w);
}

// The first n bytes (1 to 8) of an 8-byte word laid out in memory order.
PRC_INLINE U64 LeadingBytes(U32 n) {
    if constexpr (std::endian::native == std::endian::little) return ~0ull >> (64 - 8 * n);
    return ~0ull << (64 - 8 * n);
}

// n bytes (1 to 8) moved by one 8-byte load and store each side: the 8 bytes at `from` are
// readable, and the bytes of `to` past the n keep their value.
PRC_INLINE void MergeShort(U8* to, const U8* from, U32 n) {
    U64 a, b;
    std::memcpy(&a, to, 8);
    std::memcpy(&b, from, 8);
    const U64 mask = LeadingBytes(n);
    a = (a & ~mask) | (b & mask);
    std::memcpy(to, &a, 8);
}

// Decoded bytes land in the plane only inside the kept window of the row.
struct Window {
    U8* plane;
    U32 lo, hi;  // source byte positions kept: lo <= p < hi
    Window(U8* p)
        : plane(p),
          lo(U32(PrcRaster.prcLOutNBytes)),
          hi(U32(PrcRaster.prcLOutNBytes) + U32(std::max<S16>(PrcRaster.prcInNBytes, 0))) {}
    void Put(U32 p, U8 v) const {
        if (p >= lo && p < hi) plane[p - lo] = v;
    }
    // A run; the bytes past it may be overwritten (see kOverFill).
    void Fill(U32 p, U32 n, U8 v) const {
        if (p >= lo && p + n <= hi) return FillOver(plane + (p - lo), v, n);
        const U32 a = std::max(p, lo), b = std::min(p + n, hi);
        if (a < b) std::memset(plane + (a - lo), v, b - a);
    }
    void Copy(U32 p, const U8* bytes, U32 n) const {
        if (n <= kShortMove && p >= lo && p + n <= hi) return CopyShort(plane + (p - lo), bytes, n);
        const U32 a = std::max(p, lo), b = std::min(p + n, hi);
        if (a < b) std::memcpy(plane + (a - lo), bytes + (a - p), b - a);
    }
    // n bytes (1 to 8) from a source with 8 bytes readable.
    void CopyWord(U32 p, const U8* bytes, U32 n) const {
        if (p >= lo && p + n <= hi) return MergeShort(plane + (p - lo), bytes, n);
        Copy(p, bytes, n);
    }
    U32 Stored(U32 end) const { return end > lo ? std::min(end, hi) - lo : 0; }
    // After the last run of a row ending at `end`: the bytes its fills stored past it are zero again.
    void ClearOver(U32 end) const { std::memset(plane + Stored(end), 0, kOverFill); }
};

// A row's payload read from the input as it comes (the general form).
struct StreamPayload {
    U8 Byte() { return GetByte(); }
    void Drop(U32 n) { ::Drop(n); }
    // n payload bytes for positions p onward: read straight into the plane where they land in it.
    void Read(const Window& w, U32 p, U32 n) {
        const U32 a = std::max(p, w.lo), b = std::min(p + n, w.hi);
        if (a >= b) return Drop(n);
        Drop(a - p);
        PrcDecode.g_in.Take(w.plane + (a - w.lo), b - a);
        Drop(p + n - b);
    }
    // Codes taken in bulk: none, the bytes come one by one.
    void RunLengthCodes(const Window&, U32&, U32&) {}
    void PackBitsCodes(const Window&, U32&, U32&) {}
    void DeltaCodes(const Window&, U16&, U32&, U32&) {}
};

// The bulk decoders below read up to this many bytes from a code's first byte on, whichever code
// it is: the payload lies in memory with at least that many readable bytes after each code they
// take (DecodeRow pads a payload that ends the bytes the input lends).
constexpr U32 kReadAhead = 33;

// The next code's bytes follow `in` by `step`, most often by the constant kLikely: when the branch
// is predicted the next code's load does not wait for this code's (a chain of short codes runs at
// the speed of their stores, not of a load each).
template <U32 kLikely>
PRC_INLINE const U8* Advance(const U8* in, U32 step) {
    if (step == kLikely) [[likely]]
        return in + kLikely;
    asm volatile("");  // keeps the branch: `in + step` would make every code wait for the last
    return in + step;
}

// What a PackBits control byte stands for, looked up rather than worked out (a chain of short
// codes waits on every instruction between a control byte and the next).
struct PackBitsCode {
    U8 bytes;  // of the row: a literal's or a run's length (129 for the no-op: never bulk)
    U8 taken;  // of the payload, the control byte included
};
struct PackBitsCodeTable {
    PackBitsCode code[256];
    constexpr PackBitsCodeTable() : code{} {
        for (U32 c = 0; c < 256; ++c) {
            const bool run = c > 128;
            const U32 bytes = run ? 257 - c : c == 128 ? 129 : c + 1;
            code[c] = {U8(bytes), U8(run ? 2 : c == 128 ? 1 : bytes + 1)};
        }
    }
};
constexpr PackBitsCodeTable kPackBitsCodes;

// Does a delta command of n bytes at row position p land wholly outside the window [lo, hi), short
// of the 16-bit position's wrap? Then it is only taken: a row clipped by the page's edge has most
// of its commands past it.
PRC_INLINE bool LandsOutside(U32 p, U32 n, U32 lo, U32 hi) {
    return (p >= hi || p + n <= lo) && p + n <= 0x10000;
}

// A delta command at row position `at` whose offset takes at most one extension byte (below 255,
// as a row's first command under a left margin past 30 bytes does) and whose bytes the payload's `k`
// left hold: its length n, its row position p and the payload bytes it takes (10 bytes readable at
// `in` for one with an extension). False for any other command.
PRC_INLINE bool ShortDeltaCode(const U8* in, const U8* end, U32 at, U32 k, U32& n, U32& p, U32& taken) {
    const U32 cmd = in[0];
    n = (cmd >> 5) + 1u;
    p = at + (cmd & 31u);
    taken = n + 1;
    if ((cmd & 31) == 31) {
        if (in[1] == 255 || end - in < 10) return false;
        p += in[1];
        ++taken;
    }
    return taken <= k;
}

// One delta command as ShortDeltaCode finds it that lands in the window (the 16-bit position does
// not wrap): its bytes moved by one 8-byte move, merged into the seed row when shorter; or one that
// lands wholly outside it (LandsOutside), only taken. False, nothing taken, for any other command.
// Locals throughout: the row's byte stores may alias anything.
PRC_INLINE bool DeltaCode(U8* row, U32 lo, U32 hi, const U8*& in, const U8* end, U32& at, U32& k) {
    U32 n, p, taken;
    if (!ShortDeltaCode(in, end, at, k, n, p, taken)) return false;
    if (p < lo || p + n > hi) [[unlikely]] {
        if (!LandsOutside(p, n, lo, hi)) return false;
        in += taken;
        at = p + n;
        k -= taken;
        return true;
    }
    U8* to = row + (p - lo);
    if (n == 8 && taken == 9) [[likely]] {  // the longest command: its bytes replace the seed's
        std::memcpy(to, in + 1, 8);
        in += 9;
    } else {
        MergeShort(to, in + taken - n, n);
        in += taken;
        asm volatile("");  // see Advance
    }
    at = p + n;
    k -= taken;
    return true;
}

// Delta commands one after the other while DeltaCode takes them (9 bytes readable at each).
void DeltaCodesSerial(U8* row, U32 lo, U32 hi, const U8*& in, const U8* end, U32& at, U32& k) {
    const U8* i = in;
    U32 a = at, left = k;
    while (end - i >= 9 && DeltaCode(row, lo, hi, i, end, a, left)) {
    }
    in = i, at = a, k = left;
}

// A stretch of a row whose every byte differs from the seed row's is a run of whole commands:
// control byte 0xE0 (8 bytes, offset 0) and 8 bytes each. Fourteen of them fill 126 payload bytes,
// two 64-byte loads, and two-table byte permutes (AVX-512 VBMI) gather their control bytes and
// their 112 row bytes.
constexpr U8 kWholeCommand = 0xE0;
constexpr U32 kWholeCommands = 14;
constexpr U32 kWholeTaken = 9 * kWholeCommands;  // payload bytes of fourteen whole commands
constexpr U32 kWholeBytes = 8 * kWholeCommands;  // their row bytes
constexpr U32 kLane = 64;                        // bytes of one load, one permute, one store
static_assert(kWholeTaken <= 2 * kLane && kWholeBytes <= 2 * kLane, "two loads, two stores");

#if defined(__x86_64__)
#define PRC_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2")))

// The permutes' byte indices into the 128 payload bytes from a command on: the control bytes of
// fourteen commands, and their row bytes in order, the first 64 and the rest.
struct alignas(64) WholeCommandLanes {
    U8 controls[kLane];
    U8 bytes[2][kLane];
    constexpr WholeCommandLanes() : controls{}, bytes{} {
        for (U32 i = 0; i < kWholeCommands; ++i) controls[i] = U8(9 * i);
        for (U32 i = 0; i < kWholeBytes; ++i) bytes[i / kLane][i % kLane] = U8(9 * (i / 8) + 1 + i % 8);
    }
};
constexpr WholeCommandLanes kWholeLanes;

// The first n lanes of a mask (all 64 for n of 64 or more).
PRC_VBMI inline U64 FirstLanes(U32 n) { return _bzhi_u64(~0ull, n); }

// One delta command as DeltaCode takes it, its bytes stored by one masked store whatever their
// number (9 bytes readable at `in`): no branch on the command's length.
PRC_VBMI inline bool DeltaCodeMasked(U8* row, U32 lo, U32 hi, const U8*& in, const U8* end, U32& at, U32& k) {
    U32 n, p, taken;
    if (!ShortDeltaCode(in, end, at, k, n, p, taken)) return false;
    if (p < lo || p + n > hi) [[unlikely]] {
        if (!LandsOutside(p, n, lo, hi)) return false;
    } else {
        _mm_mask_storeu_epi8(row + (p - lo), __mmask16(FirstLanes(n)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + taken - n)));
    }
    in += taken;
    at = p + n;
    k -= taken;
    return true;
}

// Delta commands as DeltaCodesSerial takes them, the same bytes stored and taken. A run of 8-byte
// commands, the first at any offset, the others whole, that lie in the payload and land in the
// window is moved at once, up to fourteen commands by two masked stores (a run wholly past the
// window is only taken); the command that ends a shorter run is taken straight after it. Most
// stretches of changed bytes are such runs broken by a byte that did not change: a short command,
// then an 8-byte one a byte on.
PRC_VBMI void DeltaCodesPermuted(U8* row, U32 lo, U32 hi, const U8*& in, const U8* end, U32& at, U32& k) {
    const __m512i controls = _mm512_load_si512(kWholeLanes.controls);
    const __m512i low = _mm512_load_si512(kWholeLanes.bytes[0]);
    const __m512i high = _mm512_load_si512(kWholeLanes.bytes[1]);
    const __m512i whole = _mm512_set1_epi8(S8(kWholeCommand));
    constexpr __mmask64 kAllCommands = (1ull << kWholeCommands) - 1;
    const U8* i = in;
    U32 a = at, left = k;
    while (end - i >= 9) {
        const U32 cmd = i[0];
        const U32 start = a + (cmd & 31u);
        // 8 bytes, no extension, landing in the window or wholly past it (then only taken, short of
        // the 16-bit position's wrap)
        const bool past = start >= hi;
        if (cmd >= kWholeCommand && cmd != 0xFF && start >= lo && (!past || start + kWholeBytes <= 0x10000)) {
            // Fourteen commands' room in the payload, the window and the readable bytes: then the
            // run's length waits on its bytes only, not on the last run's length.
            const bool roomy =
                left >= kWholeTaken && (past || start + kWholeBytes <= hi) && end - i >= S32(2 * kLane);
            const U32 lanes =
                roomy ? kWholeCommands
                      : std::min({kWholeCommands, left / 9, past ? kWholeCommands : (hi - start) / 8});
            if (lanes) {
                __m512i first, second;
                __mmask64 commands = kAllCommands;
                if (roomy) [[likely]] {
                    first = _mm512_loadu_si512(i);
                    second = _mm512_loadu_si512(i + kLane);
                } else {
                    const U32 readable = U32(std::min<S64>(end - i, 2 * kLane));
                    first = _mm512_maskz_loadu_epi8(FirstLanes(readable), i);
                    second = _mm512_maskz_loadu_epi8(FirstLanes(readable > kLane ? readable - kLane : 0),
                                                     i + kLane);
                    commands = FirstLanes(lanes);
                }
                const __m512i control = _mm512_permutex2var_epi8(first, controls, second);
                const U64 wholes = _mm512_mask_cmpeq_epi8_mask(commands, control, whole) | 1;
                const U32 n = U32(std::countr_one(wholes));  // 1 to 14
                if (!past) [[likely]] {
                    U8* to = row + (start - lo);
                    _mm512_mask_storeu_epi8(to, FirstLanes(8 * n),
                                            _mm512_permutex2var_epi8(first, low, second));
                    _mm512_mask_storeu_epi8(to + kLane, FirstLanes(8 * n > kLane ? 8 * n - kLane : 0),
                                            _mm512_permutex2var_epi8(first, high, second));
                }
                a = start + 8 * n;
                left -= 9 * n;
                if (n == kWholeCommands) [[likely]] {  // the next load need not wait for this one's
                    i += kWholeTaken;
                    continue;
                }
                i += 9 * n;
                asm volatile("");  // see Advance
                if (end - i < 9) break;
            }
        }
        if (!DeltaCodeMasked(row, lo, hi, i, end, a, left)) break;
    }
    in = i, at = a, k = left;
}

// Asked for every row: worked out once.
bool PermuteAvailable() {
    static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512vl") &&
                                  __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2");
    return available;
}
#endif

// PackBits codes by windows of 32 payload bytes. A window's two-byte codes (a run, control 129 to
// 255, or a literal of one byte, control 0) that follow each other from its first byte are found
// at once: one compare of the control bytes (every second byte) up to the first other code. Their
// row bytes are the byte after each control byte spread over 32 bytes, stored at offsets summed
// across the window, one store for each of the window's 16 code places whatever their number (the
// places past the last code store at its end, over bytes the next code overwrites): the input moves
// on by a mask, not by a branch per code. A run of more than 32 bytes (most white space of a page
// of line art) then gets the rest of its bytes. The literal after them, of up to 128 bytes, is
// taken with them by four 32-byte stores: a scanned photo's rows are mostly literals of 128 bytes,
// which the window then takes one after the other without leaving it.
constexpr U32 kWindowReadAhead = 160;  // the window, and the 129 bytes of a code starting at most 30 bytes in

#if defined(__x86_64__)
#define PRC_AVX2 __attribute__((target("avx2,bmi,bmi2")))

constexpr U32 kWindowBytes = 32;
constexpr U32 kWindowCodes = kWindowBytes / 2;
constexpr U32 kFillStores = 4;  // 32-byte stores of a run or a literal of up to 128 bytes
constexpr U32 kEvenLanes = 0x55555555u;

// 32 bytes read from `bytes + 32 - n` keep the first n lanes of a vector.
struct alignas(64) LeadingLanes {
    U8 bytes[2 * kWindowBytes];
    constexpr LeadingLanes() : bytes{} {
        for (U32 i = 0; i < kWindowBytes; ++i) bytes[i] = 0xFF;
    }
};
constexpr LeadingLanes kLeadingLanes;

// The lanes of a vector's first `lead` bytes kept, the rest cleared.
PRC_AVX2 inline __m256i KeepLeading(__m256i v, U32 lead) {
    return _mm256_and_si256(
        v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLeadingLanes.bytes + kWindowBytes - lead)));
}

// Each 16-bit lane summed with every lane before it, across both halves: from the row bytes of each
// of a window's codes, the row offset where each ends.
PRC_AVX2 inline __m256i RunningSums(__m256i v) {
    const __m256i lastTotal = _mm256_set1_epi16(0x0F0E);  // the last 16-bit lane of each half
    __m256i sum = _mm256_add_epi16(v, _mm256_slli_si256(v, 2));
    sum = _mm256_add_epi16(sum, _mm256_slli_si256(sum, 4));
    sum = _mm256_add_epi16(sum, _mm256_slli_si256(sum, 8));
    const __m256i halves = _mm256_shuffle_epi8(sum, lastTotal);
    return _mm256_add_epi16(sum, _mm256_permute2x128_si256(halves, halves, 0x08));
}

// A window's 16 code places stored from `out`: the byte after each control byte spread over 32
// bytes where its code starts (its end less its row bytes, kept in `offset`), whatever the number
// of codes.
PRC_AVX2 inline void StoreSpreadValues(U8* out, const U8* in, __m256i ends, __m256i bytesOf, U16* offset) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(offset), _mm256_sub_epi16(ends, bytesOf));
#pragma GCC unroll 16
    for (U32 i = 0; i < kWindowCodes; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + offset[i]), _mm256_set1_epi8(S8(in[2 * i + 1])));
}

// The rest of each run of a window's codes longer than one spread store (its row bytes in
// `bytesOf`, a 16-bit lane a code), after every spread store: kStores - 1 stores each, the last
// ending with the run.
template <U32 kStores>
PRC_AVX2 inline void FillLongerRuns(U8* out, const U8* in, __m256i bytesOf, const U16* offset) {
    U32 longer =
        U32(_mm256_movemask_epi8(_mm256_cmpgt_epi16(bytesOf, _mm256_set1_epi16(kWindowBytes)))) & kEvenLanes;
    if (!longer) return;
    alignas(32) U16 size[kWindowCodes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(size), bytesOf);
    for (; longer; longer &= longer - 1) {
        const U32 i = U32(std::countr_zero(longer)) / 2;
        const __m256i value = _mm256_set1_epi8(S8(in[2 * i + 1]));
        U8* const to = out + offset[i];
        const U32 over = size[i] - kWindowBytes;
        for (U32 j = 1; j < kStores; ++j)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + std::min(j * kWindowBytes, over)), value);
    }
}

// The codes taken as SpanPayload::PackBitsCodes takes them, the same row bytes stored (what lies
// past the last code may differ: see kOverFill), up to the first code a window cannot take: the
// payload has kWindowReadAhead readable bytes at each window, and a window's codes land in the room.
PRC_AVX2 void PackBitsWindows(U8* row, U32 room, const U8*& from, const U8* end, U32& at, U32& k) {
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i shortest = _mm256_set1_epi8(S8(128));  // control - 1 at least 128: control 0 or 129 up
    const __m256i controls = _mm256_set1_epi16(0x00FF);
    const U8* in = from;
    U32 q = at, left = k;
    while (left >= 2 && end - in >= S32(kWindowReadAhead)) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i less = _mm256_sub_epi8(bytes, one);
        const U32 shortCodes =
            U32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(less, shortest), less)));
        const U32 whole = _bzhi_u32(~0u, std::min(left - 1, kWindowBytes));  // codes the payload holds whole
        const U32 lead =
            U32(std::countr_zero(~(shortCodes & whole) & kEvenLanes));  // 0 to 32: bytes of two-byte codes
        // Row bytes of each two-byte code (257 - control, 1 for control 0: 1 - control in a byte) in
        // 16-bit lanes, summed across the window.
        const __m256i bytesOf = KeepLeading(_mm256_and_si256(_mm256_sub_epi8(one, bytes), controls), lead);
        const __m256i ends = RunningSums(bytesOf);
        const U32 total = U32(_mm256_extract_epi16(ends, kWindowCodes - 1));
        if (q + total > room) break;
        if (lead) {  // none between two literals
            alignas(32) U16 offset[kWindowCodes];
            StoreSpreadValues(row + q, in, ends, bytesOf, offset);
            FillLongerRuns<kFillStores>(row + q, in, bytesOf, offset);
        }
        in += lead;
        left -= lead;
        q += total;
        if (lead == kWindowBytes) continue;  // sixteen two-byte codes: the next window starts after them
        const U32 c = in[0];
        const U32 n = c + 1u, taken = c + 2u;
        if (c >= 128 || taken > left || q + n > room) break;  // the no-op, a code cut off or past the room
        // The literal's last store ends with it; a shorter one's four stores store its first 32
        // bytes (see kOverFill).
        const U32 over = std::max(n, kWindowBytes) - kWindowBytes;
        U8* const to = row + q;
        for (U32 j = 0; j < kFillStores; ++j) {
            const U32 part = std::min(j * kWindowBytes, over);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + part),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1 + part)));
        }
        in += taken;
        left -= taken;
        q += n;
    }
    from = in, at = q, k = left;
}

constexpr U32 kLongestRunStores = 8;  // 32-byte stores of a run of up to 256 bytes

// Run-length pairs by windows of 32 payload bytes, as PackBitsWindows takes PackBits codes: every
// pair is two bytes, so a window takes sixteen pairs at once, their values spread over 32 bytes and
// stored at offsets summed across the window, one store for each of its 16 places, and the rest of
// each run of more than 32 bytes after them. The runs taken as SpanPayload::RunLengthCodes takes
// them, the same row bytes stored (see kOverFill past the last), up to the first window that does
// not land in the room: the payload has 32 readable bytes at each window, and `k` is even.
PRC_AVX2 void RunLengthWindows(U8* row, U32 room, const U8*& from, const U8* end, U32& at, U32& k) {
    const __m256i counts = _mm256_set1_epi16(0x00FF);
    const __m256i one = _mm256_set1_epi16(1);
    const U8* in = from;
    U32 q = at, left = k;
    while (left >= 2 && end - in >= S32(kWindowBytes)) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const U32 lead = std::min(left, kWindowBytes);  // bytes of the pairs the payload holds
        // Row bytes of each run (count + 1) in 16-bit lanes, summed across the window.
        const __m256i bytesOf = KeepLeading(_mm256_add_epi16(_mm256_and_si256(bytes, counts), one), lead);
        const __m256i ends = RunningSums(bytesOf);
        const U32 total = U32(_mm256_extract_epi16(ends, kWindowCodes - 1));
        if (q + total > room) break;
        alignas(32) U16 offset[kWindowCodes];
        StoreSpreadValues(row + q, in, ends, bytesOf, offset);
        FillLongerRuns<kLongestRunStores>(row + q, in, bytesOf, offset);
        left -= lead;
        q += total;
        in = Advance<kWindowBytes>(in, lead);  // most often sixteen pairs: the next load need not wait
    }
    from = in, at = q, k = left;
}

bool WindowsAvailable() {
    static const bool available =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    return available;
}
#else
void DeltaCodesPermuted(U8* row, U32 lo, U32 hi, const U8*& in, const U8* end, U32& at, U32& k) {
    DeltaCodesSerial(row, lo, hi, in, end, at, k);
}
bool PermuteAvailable() { return false; }
void PackBitsWindows(U8*, U32, const U8*&, const U8*, U32&, U32&) {}
void RunLengthWindows(U8*, U32, const U8*&, const U8*, U32&, U32&) {}
bool WindowsAvailable() { return false; }
#endif

// Whether this row's lent delta commands go through DeltaCodesPermuted.
bool UsePermutedDelta() { return PrcDecode.g_deltaKernel != PrcDeltaKernel::kSerial && PermuteAvailable(); }
// Whether this row's lent PackBits codes go through PackBitsWindows.
bool UseWindowedPackBits() {
    return PrcDecode.g_packBitsKernel != PrcPackBitsKernel::kSerial && WindowsAvailable();
}
// Whether this row's lent run-length pairs go through RunLengthWindows.
bool UseWindowedRunLength() {
    return PrcDecode.g_runLengthKernel != PrcRunLengthKernel::kSerial && WindowsAvailable();
}

// A row's payload lent whole by the input: decoded straight from memory. Bytes from `next` up to
// `limit` are readable (the payload ends at or before it).
struct SpanPayload {
    const U8* next;
    const U8* limit;
    U8 Byte() { return *next++; }
    void Drop(U32 n) { next += n; }
    void Read(const Window& w, U32 p, U32 n) {
        if (n - 1 < 8 && limit - next >= 8)
            w.CopyWord(p, next, n);
        else
            w.Copy(p, next, n);
        next += n;
    }
    // Run-length pairs while the runs land in the window: one 32-byte fill each (see kOverFill);
    // where the processor has it, by windows of 16 pairs (RunLengthWindows).
    void RunLengthCodes(const Window& w, U32& p, U32& left) {
        if (p < w.lo) return;
        // Locals throughout: the row's byte stores may alias any member.
        U8* const row = w.plane;
        const U8* in = next;
        U32 q = p - w.lo, k = left;
        const U32 room = w.hi - w.lo;
        if (UseWindowedRunLength()) RunLengthWindows(row, room, in, limit, q, k);
        while (k >= 2) {
            const U32 n = in[0] + 1u;
            if (q + n > room) break;
            FillOver(row + q, in[1], n);
            q += n;
            in += 2;
            k -= 2;
        }
        next = in, p = q + w.lo, left = k;
    }
    // PackBits codes of up to 32 bytes at position p while they land in the window: a literal's
    // bytes or a run's value stored 32 bytes at once (see kOverFill). The two-byte codes, runs and
    // literals of one byte alike, are the byte after the control byte spread: one predicted branch
    // picks them. Longer codes, the no-op (its 129 bytes) and a code cut off by the payload's end
    // are left to the byte-by-byte form.
    void PackBitsCodes(const Window& w, U32& p, U32& left) {
        if (p < w.lo) return;
        U8* const row = w.plane;
        const U8* in = next;
        const U8* const end = limit;
        U32 q = p - w.lo, k = left;
        const U32 room = w.hi - w.lo;
        if (UseWindowedPackBits()) PackBitsWindows(row, room, in, end, q, k);
        while (end - in >= S32(kReadAhead)) {
            const PackBitsCode code = kPackBitsCodes.code[in[0]];
            const U32 n = code.bytes, taken = code.taken;
            if (n > 32 || taken > k || q + n > room) break;
            U8* to = row + q;
            q += n;
            k -= taken;
            if (taken == 2) [[likely]] {  // a run, or a literal of one byte: the byte after, spread
                const Bytes16 value = Splat16(in[1]);
                Store16(to, value), Store16(to + 16, value);
                in += 2;
            } else {
                Store16(to, Load16(in + 1)), Store16(to + 16, Load16(in + 17));
                in += taken;
                asm volatile("");  // see Advance
            }
        }
        next = in, p = q + w.lo, left = k;
    }
    // Delta commands without an offset extension while they land in the window (so the 16-bit
    // position does not wrap): one 8-byte move each, merged into the seed row when shorter; where
    // the processor has it, runs of 8-byte commands up to fourteen at a time and the others by one
    // masked store each (DeltaCodesPermuted).
    void DeltaCodes(const Window& w, U16& pos, U32& last, U32& left) {
        const U8* in = next;
        U32 at = pos, k = left;
        if (UsePermutedDelta())
            DeltaCodesPermuted(w.plane, w.lo, w.hi, in, limit, at, k);
        else
            DeltaCodesSerial(w.plane, w.lo, w.hi, in, limit, at, k);
        if (in == next) return;
        next = in, pos = U16(at), last = at, left = k;
    }
};

template <class Payload>
U32 DecodeUnencoded(Payload& in, const Window& w, U32 count) {
    const U32 skip = std::min(count, w.lo);
    const U32 n = std::min(count - skip, w.hi - w.lo);
    in.Drop(skip);
    in.Read(w, w.lo, n);
    in.Drop(count - skip - n);
    return n;
}

template <class Payload>
U32 DecodeRunLength(Payload& in, const Window& w, U32 count) {
    if (count & 1) {  // a lone last byte: the row is empty
        in.Drop(count);
        return 0;
    }
    U32 p = 0, left = count;
    while (left) {
        in.RunLengthCodes(w, p, left);
        if (!left) break;
        const U32 repeat = in.Byte() + 1u;
        const U8 value = in.Byte();
        left -= 2;
        w.Fill(p, repeat, value);
        p += repeat;
    }
    w.ClearOver(p);
    return w.Stored(p);
}

template <class Payload>
U32 DecodePackBits(Payload& in, const Window& w, U32 count) {
    U32 p = 0, left = count;
    while (left) {
        in.PackBitsCodes(w, p, left);
        if (!left) break;
        const U8 c = in.Byte();
        --left;
        if (c == 128 || !left) continue;  // a no-op, or a control byte without its data
        if (c < 128) {
            const U32 n = std::min<U32>(c + 1u, left);
            in.Read(w, p, n);
            p += n;
            left -= n;
        } else {
            const U8 value = in.Byte();
            --left;
            w.Fill(p, 257u - c, value);
            p += 257u - c;
        }
    }
    w.ClearOver(p);
    return w.Stored(p);
}

template <class Payload>
U32 DecodeDeltaRow(Payload& in, const Window& w, U32 count, U32 used) {
    U16 pos = 0;
    U32 end = 0;
    U32 left = count;
    while (left) {
        in.DeltaCodes(w, pos, end, left);
        if (!left) break;
        const U8 cmd = in.Byte();
        --left;
        const U32 n = (cmd >> 5) + 1u;
        pos = U16(pos + (cmd & 31));
        end = U32(pos) + 1;  // when the payload ends here
        if ((cmd & 31) == 31) {
            for (;;) {
                if (!left) break;
                const U8 more = in.Byte();
                --left;
                pos = U16(pos + more);
                end = U32(pos) + 1;
                if (more != 255) break;
            }
        }
        const U32 take = std::min(n, left);
        if (take && U32(pos) + take <= 0x10000) {  // no wrap of the 16-bit position
            in.Read(w, pos, take);
            left -= take;
            pos = U16(pos + take);
            end = U32(pos ? pos : 0x10000);
        } else {
            for (U32 k = 0; k < take; ++k) {
                w.Put(pos, in.Byte());
                --left;
                pos = U16(pos + 1);
                end = pos;
            }
        }
    }
    const U32 stored = end > w.lo ? end - w.lo : 0;
    return std::min(std::max(stored, used), w.hi - w.lo);
}

// The decoded length of a row of a method from its payload; the payload is read whole.
template <class Payload>
U32 DecodeMethod(Payload& in, U32 method, const Window& w, U32 count, U32 used) {
    switch (method) {
        case kUnencoded: return DecodeUnencoded(in, w, count);
        case kRunLength: return DecodeRunLength(in, w, count);
        case kPackBits: return DecodePackBits(in, w, count);
        case kDeltaRow: return DecodeDeltaRow(in, w, count, used);
        case kEmptyRows: return std::min<U32>(count, w.hi - w.lo);
        default: in.Drop(count); return 0;
    }
}

// A lent payload this long at most that ends the lent bytes is decoded from a padded copy, so that
// the bulk decoders take it whole.
constexpr U32 kPaddedPayload = 2048;
constexpr U32 kPadding = std::max(kReadAhead, kWindowReadAhead);  // readable bytes after its end

struct RowResult {
    U32 length;      // decoded bytes of the row
    U32 valueCount;  // the payload bytes of the row
};

constexpr U8 kKeepAll = 255;

// The edge bytes of a monochrome row of `length` bytes masked to the page's edges. A mask that
// keeps every bit is not applied: reading back a byte the decoder has just stored waits for that
// store, and most rows have whole bytes at both edges.
void MaskEdges(U8* row, U32 length) {
    if (McVar.colorMode == 1) return;  // colour rows are not masked
    const U8 left = PrcRaster.prcLMask, right = PrcRaster.prcRMask;
    if (length && left != kKeepAll) row[0] &= left;
    if (PrcRaster.prcInNBytes > 0 && right != kKeepAll) row[PrcRaster.prcInNBytes - 1] &= right;
}

// The seed row kept: bytes past the new length zero, the edge bytes masked.
void Upkeep(U8* plane, U32 plane0, U32 length) {
    U16& used = PrcDecode.prcSeedRowUsedNBytes[plane0];
    if (length < used) std::memset(plane + length, 0, used - length);
    std::memset(plane + length, 0, kZeroTail);
    used = U16(length);
    MaskEdges(plane, length);
}

bool BothOpaque() { return McVar.srcTransparency == 1 && McVar.ptnTransparency == 1; }
bool HeightDeclared() { return McVar.rasterHeight != kRasterSizeNotGiven; }

// Can no later row of this raster land on the page?
bool NoMoreRowsLand(U32 length) {
    if (length == 0 || PrcRaster.prcInNBytes <= 0 || PrcRaster.prcCurRowCnt >= PrcRaster.prcBotRow)
        return true;
    if (HeightDeclared() && PrcRaster.prcCurRowCnt >= S32(McVar.rasterHeight)) return true;
    return !PrcRaster.prcWdLayOnRpY && (CrpCursor.crp__CAP.y + 6) / 12 >= McVar.dirHeight;
}

void StepRows(int64_t rows) {
    PrcRaster.prcCurRowCnt = S16(std::min<int64_t>(PrcRaster.prcCurRowCnt + rows, kRowCountLimit));
    PrcRaster.prcCurPaX = S32(
        std::clamp<int64_t>(PrcRaster.prcCurPaX + int64_t(PrcRaster.prcPaDx) * rows, INT32_MIN, INT32_MAX));
    PrcRaster.prcCurPaY = S32(
        std::clamp<int64_t>(PrcRaster.prcCurPaY + int64_t(PrcRaster.prcPaDy) * rows, INT32_MIN, INT32_MAX));
}

// a + b, held at the ends of the 32-bit range.
PRC_INLINE S32 SaturatingAdd(S32 a, S32 b) {
    S32 sum;
    return __builtin_add_overflow(a, b, &sum) ? (b > 0 ? INT32_MAX : INT32_MIN) : sum;
}

// StepRows(1), as every row takes it: the count held at its limit, the position at the ends of its
// range, by a compare each rather than 64-bit sums clamped both ways.
PRC_INLINE void StepOneRow() {
    if (PrcRaster.prcCurRowCnt < kRowCountLimit) ++PrcRaster.prcCurRowCnt;
    PrcRaster.prcCurPaX = SaturatingAdd(PrcRaster.prcCurPaX, PrcRaster.prcPaDx);
    PrcRaster.prcCurPaY = SaturatingAdd(PrcRaster.prcCurPaY, PrcRaster.prcPaDy);
}

// Rows passed without a mark: the cursor moves as each of them would move it, all at once.
void PassRows(U32 rows) {
    int64_t moving = rows;
    if (HeightDeclared())
        moving = std::clamp<int64_t>(S32(McVar.rasterHeight) - PrcRaster.prcCurRowCnt, 0, rows);
    if (moving > 0) {
        if (PrcRaster.prcWdLayOnRpY)
            CrpCursor.crp__CAP = {
                S32(std::clamp<int64_t>(CrpCursor.crp__CAP.x + int64_t(PrcRaster.prcRpXDx) * moving,
                                        INT32_MIN, INT32_MAX)),
                PrcRaster.prcRpYDy};
        else
            CrpCursor.crp__CAP = {
                PrcRaster.prcRpXDx,
                S32(std::clamp<int64_t>(CrpCursor.crp__CAP.y + int64_t(PrcRaster.prcRpYDy) * moving,
                                        INT32_MIN, INT32_MAX))};
        CrpCursor.crpCapJustBSed = 0;
    }
    StepRows(rows);
}

// Rows that cannot land: the open block is written out, the rows passed.
void SkipRows(U32 rows) {
    if (PrbBlocks.raster_exist) raster_displaylist_action();
    PassRows(rows);
}

// A blank row (no bytes decoded) where a row of bytes would land: kept in the open block as zeros
// where they paint nothing (prb_KeepBlankRow), else skipped; the cursor moves as the skip moves it.
bool KeepBlankRow(const RowResult& row) {
    if (row.length || NoMoreRowsLand(1) || PrcRaster.prcCurRowCnt < PrcRaster.prcTopRow || !prb_KeepBlankRow())
        return false;
    PassRows(1);
    return true;
}

// Completes `rows` rows of the plane's current content (only the last plane of a row completes it);
// `inSlot`: the plane is the open block's next slot (see BlockSlot).
void CompleteRows(U32 rows, const RowResult& row, const U8* plane, bool inSlot = false) {
    while (rows) {
        if (NoMoreRowsLand(row.length)) {
            if (!KeepBlankRow(row)) return SkipRows(rows);
            --rows;
            continue;
        }
        if (PrcRaster.prcCurRowCnt < PrcRaster.prcTopRow) {  // rows above the page: skipped together
            const U32 n = std::min<U32>(rows, U32(PrcRaster.prcTopRow - PrcRaster.prcCurRowCnt));
            SkipRows(n);
            rows -= n;
            continue;
        }
        const bool inside = prc_MoveCapOneRow() != 0;
        if (inside && McVar.colorMode == 1) {
            const U32 declared = McVar.rasterWidth == kRasterSizeNotGiven ? 0 : McVar.rasterWidth;
            prs_PlaceGreyRow(declared ? declared : CalRasterWidth(row.length, prs_BitsPerPixel()));
        } else if (inside) {
            U32 len = row.length;
            if (row.valueCount > len && row.valueCount < ((len + 3) & ~3u)) len = row.valueCount;
            if (McVar.rasterWidth == kRasterSizeNotGiven)
                len = McVar.srcTransparency == 1 ? U32(PrcRaster.prcInNBytes) : len;
            else
                len = U32(PrcRaster.prcInNBytes);
            prb_PlaceRow(plane, std::min<U32>(len, U32(PrcRaster.prcInNBytes)), inSlot);
        } else if (PrbBlocks.raster_exist) {
            raster_displaylist_action();
        }
        StepOneRow();
        --rows;
    }
}

// The decoded length of a row's payload of a method: read in bulk from the bytes the input lends
// when it lends them all, else as they come.
U32 DecodePayload(U32 method, const Window& w, U32 count, U32 used) {
    const U32 payload = method == kEmptyRows ? 0 : count;
    const U8* lent = PrcDecode.g_in.Span(payload);
    if (!lent) {
        StreamPayload in;
        return DecodeMethod(in, method, w, count, used);
    }
    const U8* limit = lent + payload + PrcDecode.g_in.left;
    U8 padded[kPaddedPayload + kPadding];
    if (limit - (lent + payload) < S32(kPadding) && payload <= kPaddedPayload) {
        std::memcpy(padded, lent, payload);
        std::memset(padded + payload, 0, kPadding);
        lent = padded;
        limit = padded + payload + kPadding;
    }
    SpanPayload in{lent, limit};
    return DecodeMethod(in, method, w, count, used);
}

// A row of one plane that replaces the seed row whole (methods 0 to 2) and is stored as every
// kept byte of the row (a declared width, or an opaque source) may be built where the open block
// keeps its next row: the block takes it without a copy, and the seed row follows it there (see
// PrcDecodeState::g_blockSeed). The slot to build it in, or nullptr.
U8* BlockSlot(U32 method, U32 count, U32 rows) {
    if (method > kPackBits || !count || rows != 1 || !ColorCommands.ColorInfo.lastPlane ||
        ColorCommands.ColorInfo.planeCounter != 1 || McVar.colorMode == 1 || PrcRaster.prcInNBytes <= 0 || !Plane(0))
        return nullptr;
    if (McVar.rasterWidth == kRasterSizeNotGiven && McVar.srcTransparency != 1) return nullptr;
    return prb_NextRowSlot(U32(PrcRaster.prcInNBytes), kOverFill + kZeroTail);
}

// A row of `length` bytes built in a block's slot of `width`: its bytes past the length and its zero
// tail cleared. Most rows fill the width: their tail is one 8-byte store into the slot's room (a
// call to clear three bytes would cost more than the store).
constexpr U32 kTailStore = 8;
static_assert(kTailStore >= kZeroTail && kTailStore <= kOverFill + kZeroTail, "the tail store stays in the room");
void ClearPast(U8* slot, U32 length, U32 width) {
    if (length != width) return void(std::memset(slot + length, 0, width - length + kZeroTail));
    const U64 zero = 0;
    std::memcpy(slot + width, &zero, kTailStore);
}

// The payload decoded into the block's next slot, the block's memory held for it meanwhile (an input
// that allocates cannot take it away under the decoder): the row's length.
U32 DecodeInFlight(U8* slot, U32 method, U32 count) {
    struct InFlight {
        InFlight() { prb_RowInFlight(true); }
        ~InFlight() { prb_RowInFlight(false); }
    } inFlight;
    return DecodePayload(method, Window(slot), count, 0);
}

// The row built in the block's next slot; the seed row now lives there.
void DecodeIntoBlock(U8* slot, U32 method, U32 count) {
    const U32 width = U32(PrcRaster.prcInNBytes);
    const RowResult row{DecodeInFlight(slot, method, count), count};
    ClearPast(slot, row.length, width);
    MaskEdges(slot, row.length);
    PrcDecode.g_blockSeed = {PrbBlocks.buf_index, row.length, PrbBlocks.linebuffer, ar_Generation(), true};
    PrcDecode.g_in.Finish();
    CompleteRows(1, row, slot, true);
}

// One row of the current plane by a method; completes it when the plane is the row's last.
void DecodeRow(U32 method, U32 count, U32 rows = 1) {
    count = std::min(count, kMaxPayload);
    if (U8* slot = BlockSlot(method, count, rows)) return DecodeIntoBlock(slot, method, count);
    if (PrcDecode.g_blockSeed.inBlock) prc_SettleSeedRow();  // most rows find it in its memory
    const U32 index = ColorCommands.ColorInfo.planeCounter ? ColorCommands.ColorInfo.planeCounter - 1u : 0;
    U8* plane = Plane(std::min<U32>(index, kSeedPlanes - 1));
    RowResult row{0, count};
    if (ColorCommands.ColorInfo.planeCounter >= kSeedPlanes || !plane) {
        if (ColorCommands.ColorInfo.planeCounter >= kSeedPlanes)
            ColorCommands.ColorInfo.planeCounter = kSeedPlanes - 1;
        if (method != kEmptyRows) Drop(count);
        row.length = plane ? U32(std::max<S16>(PrcRaster.prcInNBytes, 0)) : 0;
    } else if (count == 0 && method != kEmptyRows) {
        U16& used = PrcDecode.prcSeedRowUsedNBytes[index];
        if (method == kDeltaRow) {
            row.length = used;
        } else {
            std::memset(plane, 0, used);
            row.length = BothOpaque() ? used : 0;
            used = 0;
        }
    } else {
        row.length = DecodePayload(method, Window(plane), count, PrcDecode.prcSeedRowUsedNBytes[index]);
        Upkeep(plane, index, row.length);
    }
    PrcDecode.g_in.Finish();
    if (ColorCommands.ColorInfo.lastPlane) CompleteRows(rows, row, plane);
}

void ClearCurrentPlane() {
    prc_ClearSeedRow(ColorCommands.ColorInfo.planeCounter ? ColorCommands.ColorInfo.planeCounter - 1u : 0);
}

// A blank row of methods 1 and 2 inside an adaptive block: counted, not drawn. The open block is
// written out first: its rows lie one after another, so a row after the blank one would otherwise
// join it where the blank row belongs, and the rest of the image would move up a row.
void BlankRow(bool keepSeed) {
    if (PrbBlocks.raster_exist) raster_displaylist_action();
    StepRows(1);
    if (!keepSeed) ClearCurrentPlane();
}

U16 ReadBigEndian16() {
    const U8 hi = GetByte();
    return U16((hi << 8) | GetByte());
}

void DecodeAdaptive(U32 count) {
    U32 left = std::min(count, kMaxPayload);
    ClearCurrentPlane();
    while (left) {
        const U8 method = GetByte();
        --left;
        if (left < 2) {
            Drop(left);
            break;
        }
        U32 n = ReadBigEndian16();
        left -= 2;
        if (method != kEmptyRows && method != kAdaptive) n = std::min(n, left);
        switch (method) {
            case kUnencoded:
            case kDeltaRow:
                DecodeRow(method, n);
                left -= n;
                break;
            case kRunLength:
                if (n == 0) {
                    BlankRow(false);
                } else if (n & 1) {
                    Drop(n);
                    BlankRow(true);
                } else {
                    DecodeRow(method, n);
                }
                left -= n;
                break;
            case kPackBits:
                if (n == 1) {
                    Drop(1);
                    BlankRow(false);
                } else {
                    DecodeRow(method, n);
                }
                left -= std::max<U32>(n, n == 1 ? 1 : 0);
                break;
            case kEmptyRows: {
                const U32 in = U32(std::max<S16>(PrcRaster.prcInNBytes, 0));
                const U32 len = McVar.rasterWidth != kRasterSizeNotGiven
                                    ? std::min<U32>((McVar.rasterWidth + 7u) / 8, in)
                                    : in;
                ClearCurrentPlane();
                if (n) DecodeRow(kEmptyRows, len, n);
                ClearCurrentPlane();
                break;
            }
            case kAdaptive:
                if (n == 0)
                    ClearCurrentPlane();
                else
                    DecodeRow(kDeltaRow, 0, n);
                break;
            default:
                Drop(left);
                left = 0;
                break;
        }
    }
    PrcDecode.g_in.Finish();
    McVar.compressionMethod = kAdaptive;
    ClearCurrentPlane();
}

}  // namespace

void Alloc_SeedRow() {
    if (PrcDecode.g_seedGeneration != ar_Generation())
        std::fill(std::begin(PrcDecode.prcSeedRowPlane), std::end(PrcDecode.prcSeedRowPlane), 0u);
    PrcDecode.g_seedGeneration = ar_Generation();
    for (U32 p = 0; p < kSeedPlanes; ++p) {
        if (PrcDecode.prcSeedRowPlane[p]) continue;
        void* memory = mm_TryReqBlk(kSeedBlocks);
        if (!memory) continue;  // rows of this plane are dropped
        std::memset(memory, 0, kSeedRowBytes);
        PrcDecode.prcSeedRowPlane[p] = ar_Addr(memory);
        PrcDecode.prcSeedRowUsedNBytes[p] = 0;
    }
}

const U8* prc_SettleSeedRow() {
    U8* plane = Plane(0);
    PrcBlockSeed& seed = PrcDecode.g_blockSeed;
    if (!seed.inBlock) return plane;
    seed.inBlock = false;
    U32 bytes = 0;
    const U8* buffer = prb_RowBuffer(&bytes);
    const bool kept = buffer && PrbBlocks.linebuffer == seed.record && ar_Generation() == seed.generation &&
                      seed.at + seed.length <= bytes;
    if (!plane) return nullptr;
    U16& used = PrcDecode.prcSeedRowUsedNBytes[0];
    const U32 length = kept ? seed.length : 0;  // a row lost with its block: an empty seed row
    if (length) std::memcpy(plane, buffer + seed.at, length);
    if (length < used) std::memset(plane + length, 0, used - length);
    std::memset(plane + length, 0, kZeroTail);
    used = U16(length);
    return plane;
}

void Free_SeedRow() {
    PrcDecode.g_blockSeed.inBlock = false;
    for (U32 p = 0; p < kSeedPlanes; ++p) {
        if (Plane(p)) mm_RlsBlk(Plane(p), kSeedBlocks);
        PrcDecode.prcSeedRowPlane[p] = 0;
        PrcDecode.prcSeedRowUsedNBytes[p] = 0;
    }
}

void prc_ClearSeedRow(U32 plane) {
    if (plane == 0) PrcDecode.g_blockSeed.inBlock = false;  // the stale plane is cleared below
    if (U8* p = Plane(plane)) std::memset(p, 0, PrcDecode.prcSeedRowUsedNBytes[plane]);
    if (plane < kSeedPlanes) PrcDecode.prcSeedRowUsedNBytes[plane] = 0;
}

void prc_CmdTxferRasterData1() {
    const U32 count = PaValue.pi__ValField.integer;
    if (!McVar.rasterActive) {
        prcEnterRasterMode();
        ++ColorCommands.ColorInfo.planeCounter;
    }
    PrcDecode.g_in = {};
    if (McVar.compressionMethod == kAdaptive)
        DecodeAdaptive(count);
    else
        DecodeRow(McVar.compressionMethod, count);
}

bool prc_DeltaKernelAvailable(PrcDeltaKernel kernel) {
    return kernel != PrcDeltaKernel::kPermuted || PermuteAvailable();
}

void prc_UseDeltaKernel(PrcDeltaKernel kernel) { PrcDecode.g_deltaKernel = kernel; }

bool prc_PackBitsKernelAvailable(PrcPackBitsKernel kernel) {
    return kernel != PrcPackBitsKernel::kWindowed || WindowsAvailable();
}

void prc_UsePackBitsKernel(PrcPackBitsKernel kernel) { PrcDecode.g_packBitsKernel = kernel; }

bool prc_RunLengthKernelAvailable(PrcRunLengthKernel kernel) {
    return kernel != PrcRunLengthKernel::kWindowed || WindowsAvailable();
}

void prc_UseRunLengthKernel(PrcRunLengthKernel kernel) { PrcDecode.g_runLengthKernel = kernel; }

U32 CalRasterWidthByte(U32 pixels, U32 bitsPerPixel) {
    return bitsPerPixel % 8 == 0 ? bitsPerPixel / 8 * pixels : (pixels + 7) / 8 * bitsPerPixel;
}

U32 CalRasterWidth(U32 bytes, U32 bitsPerPixel) { return bitsPerPixel ? bytes * 8 / bitsPerPixel : 0; }

U8 GetBits(U8 byte, U32 bits, U32 shift) { return U8((byte >> (8 - bits - shift)) & ((1u << bits) - 1)); }

// Power-up: the seed row after the fill, before raster graphics.
constexpr S32 kRankPowerUp = 2400;

// The job's end: the seed row is freed after the font cache, before the user exception list.
constexpr S32 kRankJobEnd = 600;

const ModuleHooks kHooks("prc_decode", {
    FRESH_HOOK(PrcDecode),
    HOOK(kPowerUp, kRankPowerUp, Alloc_SeedRow),
    HOOK(kJobEnd, kRankJobEnd, Free_SeedRow),
});
