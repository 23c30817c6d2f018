// The display-list executor (rules in the header).
//
// Both executors share the walk through the list and the decoding of each drawing order into a
// mark: what it draws, with which operands, each operand area checked to be arena memory. They
// differ only in how a mark's pixels are set. The reference sets one pixel at a time by the ROP3
// rule. The fast executor works on 64-bit big-endian words (pixel 0 of a word in bit 63): a row
// of a mark is a run of words with masks for the first and the last, source and tile bits are
// fetched already shifted to the destination's bit alignment, and the ROP3 is evaluated on whole
// words, with special cases for the common codes and memset spans for solid fills. Scanline runs
// by a destination-only code are written in place, a short one as the one unaligned word from its
// first byte with a mask from a table; a trapezoid entry's rows are stepped and written in one
// loop, without a call a run.
#include "host/band_painter.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "band/dl_orders.hpp"
#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/rop3.hpp"

namespace {

constexpr U64 kAll = ~U64(0);

#define GEU_INLINE inline __attribute__((always_inline))

// ---------------------------------------------------------------------------------------------
// Bits and words

inline U64 LoadBEBytes(const U8* p, U32 n) {
    U64 v = 0;
    for (U32 i = 0; i < n; ++i) v |= U64(p[i]) << (56 - 8 * i);
    return v;
}
inline void StoreBEBytes(U8* p, U32 n, U64 v) {
    for (U32 i = 0; i < n; ++i) p[i] = U8(v >> (56 - 8 * i));
}
// The top n bits set (n from 0 to 64).
inline U64 TopBits(U64 n) { return n >= 64 ? kAll : ~(kAll >> n); }
inline U64 Rotl(U64 v, U64 c) { return c ? (v << c) | (v >> (64 - c)) : v; }

inline S64 FloorDiv(S64 a, S64 b) {
    const S64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline S64 FloorMod(S64 a, S64 b) {  // b > 0; phases are mostly within one period
    if (a >= 0) {
        if (a < b) return a;
        if (a - b < b) return a - b;
    } else if (a >= -b) {
        return a + b;
    }
    const S64 r = a % b;
    return r < 0 ? r + b : r;
}

inline U32 GetBit(const U8* p, U64 bit) { return (p[bit >> 3] >> (7 - (bit & 7))) & 1u; }
inline void SetBit(U8* p, U64 bit, U32 value) {
    const U8 m = U8(0x80u >> (bit & 7));
    p[bit >> 3] = value ? U8(p[bit >> 3] | m) : U8(p[bit >> 3] & ~m);
}

// A 1-bit area (source bitmap or tile) checked to be arena memory. Bits outside it read as 0.
struct BitArea {
    const U8* base = nullptr;
    U64 bytes = 0;

    // The 64 bits that start at bit position pos (relative to base), pos's bit in bit 63.
    GEU_INLINE U64 Get64(S64 pos) const {
        if (pos >= 0) {
            const U64 q = U64(pos) >> 3;
            const U32 sh = U32(pos) & 7;
            if (q + 9 <= bytes) {
                const U64 v = Get_BE64(base + q);
                return sh ? (v << sh) | (base[q + 8] >> (8 - sh)) : v;
            }
            if (sh == 0 && q + 8 <= bytes) return Get_BE64(base + q);
        }
        return Get64Edge(pos);
    }
    __attribute__((noinline)) U64 Get64Edge(S64 pos) const {
        if (pos >= 0 && U64(pos >> 3) < bytes) {  // the end of the area: the bytes that are left
            const U64 q = U64(pos) >> 3;
            const U32 sh = U32(pos) & 7, n = U32(std::min<U64>(bytes - q, 9));
            const U64 v = LoadBEBytes(base + q, std::min<U32>(n, 8));
            return sh ? (v << sh) | (n == 9 ? base[q + 8] >> (8 - sh) : 0) : v;
        }
        const S64 q = FloorDiv(pos, 8);
        const U32 sh = U32(pos - q * 8);
        U64 v = 0;
        U8 ninth = 0;
        for (S64 i = 0; i < 9; ++i) {
            const S64 b = q + i;
            if (b < 0 || U64(b) >= bytes) continue;
            if (i < 8)
                v |= U64(base[b]) << (56 - 8 * i);
            else
                ninth = base[b];
        }
        return sh ? (v << sh) | (ninth >> (8 - sh)) : v;
    }
};

// Writes bit strings one after another into words, most significant bit first.
struct BitWriter {
    U64* out;
    U64 acc = 0;
    U32 n = 0;  // bits pending at the top of acc, 0 to 63

    // Appends the top k bits of v (1 <= k <= 64; the bits below them must be 0).
    void Put(U64 v, U32 k) {
        acc |= v >> n;
        if (n + k >= 64) {
            *out++ = acc;
            acc = n ? v << (64 - n) : 0;
            n = n + k - 64;
        } else {
            n += k;
        }
    }
    void Zeros(U64 k) {
        for (; k >= 64; k -= 64) Put(0, 64);
        if (k) Put(0, U32(k));
    }
    void Ones(U64 k) {
        for (; k >= 64; k -= 64) Put(kAll, 64);
        if (k) Put(TopBits(k), U32(k));
    }
    void Flush() {
        if (n) *out++ = acc;
    }
};

// Work rows: the tile row of the current destination row laid out along the row
// (`pulHftArray`) and the scaled source row expanded across (`pulSrcArray`), word k holding the
// pixels of the row's word k.
constexpr U32 kWorkWords = (7 + 65535 + 63) / 64 + 2;

// The rows of the last tile that fits a word, repeated over 64 bits, for the orders of one run
// that share it (a text page uses one tile for all its glyphs).
struct TileWords {
    const U8* base = nullptr;
    U32 tw = 0, th = 0;
    U64 words[256];
    const U64* For(const BitArea& tile, U32 width, U32 height);
};

struct BandPainterState {
    U64 g_arenaSize = 0;  // ar_Reserved() of the current run
    U64 pulHftArray[kWorkWords] = {};
    U64 pulSrcArray[kWorkWords] = {};
    TileWords g_tileWords = {};
};
constinit BandPainterState BandPainter;

// ---------------------------------------------------------------------------------------------
// Arena access

// The bytes [address, address + bytes) when they are arena memory, else nullptr.
U8* ArenaBytes(U64 address, U64 bytes) {
    if (address < kArenaUnit || bytes > BandPainter.g_arenaSize ||
        address > BandPainter.g_arenaSize - bytes)
        return nullptr;
    return ar_Ptr(U32(address), bytes);
}

// ---------------------------------------------------------------------------------------------
// Registers and marks

struct Image {
    U8* bytes = nullptr;
    U64 size = 0;  // bytes
};

// `GeuRegisters`: the state of one run. Every register has a start value: the ROPs 255, the
// others 0 (no destination image, no tile, source pitch = the order's width).
struct GeuRegisters {
    U32 orderPtr = 0;
    U8 stop = 0;
    U8 ropD = 255, ropSD = 255, ropPD = 255, ropSPD = 255;
    U16 dstPitch = 0;
    U64 dstEnd = 0, dstStart = 0;
    Image image;  // [dstStart, dstEnd) when it is arena memory
    U16 srcPitch = 0;
    U16 tileW = 0, tileH = 0;
    U64 tileAddr = 0;
    U32 tileSize = 0;
};

// A blit order decoded: rows of w pixels at bit d + r * pitch of the image.
struct BlitMark {
    U8 op = 0;
    U8 rop = 0;      // the ROP register the order uses
    U8 reduced = 0;  // the same function with the operands not used taken as 0
    bool useS = false, useP = false;
    Image img;
    U64 d = 0;
    U32 pitch = 0, w = 0, h = 0;
    BitArea src;
    U64 srcBit = 0;    // bit of source pixel (0, 0) relative to src.base
    U64 srcPitch = 0;  // bits
    bool scaled = false;
    U32 f = 1, xp = 0, yr = 0, yp = 0;  // x factor and phase, y repeat and phase
    BitArea tile;
    U32 tw = 0, th = 0;
    S64 px = 0, py = 0;
};

// A scanline order decoded: runs read from a table, starting at bit d of the image.
struct ScanMark {
    U8 rop = 0, reduced = 0;
    bool useP = false;
    Image img;
    U32 pitch = 0;
    U64 d = 0;
    BitArea tile;
    U32 tw = 0, th = 0;
    S64 px = 0, py = 0;
    const U8* table = nullptr;
    U64 tableBytes = 0;  // readable bytes from table to the end of the arena
};

bool LoadTile(const GeuRegisters& g, BitArea& tile, U32& tw, U32& th) {
    tw = g.tileW;
    th = g.tileH;
    if (tw == 0 || th == 0) return false;
    const U64 bytes = (U64(tw) * th + 7) / 8;
    tile.base = ArenaBytes(g.tileAddr, bytes);
    tile.bytes = bytes;
    return tile.base != nullptr;
}

// Decodes a blit order (56, 58, 73, 75, 77, 79); false when it draws nothing.
bool DecodeBlit(const GeuRegisters& g, const U8* o, BlitMark& m) {
    m.op = o[0];
    m.d = Get_U32(o + 1);
    m.w = Get_U16(o + 5);
    m.h = Get_U16(o + 7);
    m.pitch = g.dstPitch;
    if (m.h == 0 || m.w == 0 || m.w > m.pitch) return false;

    bool fetchS = false, fetchP = false;
    switch (m.op) {
        case kDlBlt2bD:  // blt2b_d_cmd
            m.rop = g.ropD;
            if (Rop3Kind(m.rop) != 0) return false;
            break;
        case kDlBlt2bPD:  // blt2b_pd_cmd
            m.rop = g.ropPD;
            if (Rop3Kind(m.rop) & 1) return false;
            fetchP = true;
            break;
        case kDlBlt2bSD:  // blt2b_sd_cmd_byte
            m.rop = g.ropSD;
            if (Rop3Kind(m.rop) & 2) return false;
            fetchS = true;
            break;
        case kDlBlt2bSPD:  // blt2b_spd_cmd_byte
            m.rop = g.ropSPD;
            fetchS = fetchP = true;
            break;
        case kDlBlt2bXD:  // blt2b_xd_cmd_byte
            m.rop = g.ropSD;
            fetchS = true;
            break;
        case kDlBlt2bXPD:  // blt2b_xpd_cmd_byte
            m.rop = g.ropSPD;
            fetchS = fetchP = true;
            break;
        default: return false;
    }

    m.scaled = m.op == kDlBlt2bXD || m.op == kDlBlt2bXPD;
    if (m.scaled) {
        const U16 desc = Get_U16(o + 16);
        U32 xc = desc >> 12;
        switch (xc) {
            case 4:
            case 6:
            case 8:
            case 9:
            case 10:
            case 12:
            case 13:
            case 14: xc = 0; break;
            default: break;
        }
        m.xp = (desc >> 8) & 15;
        m.yr = (desc >> 4) & 15;
        m.yp = desc & 15;
        if (xc < m.xp || m.yr < m.yp) return false;
        m.f = xc + 1;
    }

    const U8 folded = Rop3Fold(m.rop, fetchS, fetchP);
    m.useS = fetchS && Rop3UsesSource(folded);
    m.useP = fetchP && Rop3UsesPattern(folded);
    m.reduced = Rop3Fold(m.rop, m.useS, m.useP);

    m.img = g.image;
    if (!m.img.bytes || m.d >= m.img.size * 8) return false;

    if (m.useS) {
        const U64 address = Get_U32(o + 10);
        const U64 firstBit = o[9];
        U64 spanBits;
        if (m.scaled) {
            m.srcPitch = Get_U16(o + 14);
            const U64 lastRow = (U64(m.yp) + m.h - 1) / (m.yr + 1);
            const U64 lastBit = (U64(m.xp) + m.w - 1) / m.f;
            spanBits = m.srcPitch * lastRow + lastBit + 1;
        } else {
            m.srcPitch = g.srcPitch ? g.srcPitch : m.w;
            spanBits = m.srcPitch * (m.h - 1) + m.w;
        }
        const U64 bytes = (firstBit + spanBits + 7) / 8;
        m.src.base = ArenaBytes(address, bytes);
        m.src.bytes = bytes;
        m.srcBit = firstBit;
        if (!m.src.base) return false;
    }
    if (m.useP) {
        if (!LoadTile(g, m.tile, m.tw, m.th)) return false;
        const int at = m.op == kDlBlt2bPD ? 9 : m.op == kDlBlt2bSPD ? 14 : 18;
        m.px = Get_U16(o + at);
        m.py = Get_U16(o + at + 2);
    }
    return true;
}

// Decodes a scanline order (20, 22); false when it draws nothing.
bool DecodeScan(const GeuRegisters& g, const U8* o, ScanMark& m) {
    m.d = Get_U32(o + 1);
    m.pitch = g.dstPitch;
    U64 tableAddress;
    bool fetchP;
    if (o[0] == kDlSl2bD) {  // sl2b_d_cmd
        m.rop = g.ropD;
        fetchP = false;
        tableAddress = U64(Get_U32(o + 5)) * 2;
    } else {  // sl2b_pd_cmd
        m.rop = g.ropPD;
        fetchP = true;
        m.px = Get_U16(o + 5);
        m.py = Get_U16(o + 7);
        tableAddress = U64(Get_U32(o + 9)) * 2;
    }
    m.img = g.image;
    if (m.pitch == 0 || !m.img.bytes) return false;

    const U8 folded = Rop3Fold(m.rop, false, fetchP);
    m.useP = fetchP && Rop3UsesPattern(folded);
    m.reduced = Rop3Fold(m.rop, false, m.useP);
    if (!m.useP && (m.reduced & 3) == 2) return false;  // leaves D as it is
    if (m.useP && !LoadTile(g, m.tile, m.tw, m.th)) return false;

    if (!ArenaBytes(tableAddress, 2)) return false;
    m.tableBytes = BandPainter.g_arenaSize - tableAddress;
    m.table = ar_Ptr(U32(tableAddress), m.tableBytes);
    return true;
}

// The runs of a trapezoid entry's rows from to last (0 <= from), one a row:
// paint(position, run, dx, dy) as WalkScanTable gives them. Rows and columns are counted from the
// image's first pixel, the tile phase from the order's destination pixel.
template <class F>
void TrapRuns(const ScanMark& m, const DlTrap& t, S64 from, S64 last, F&& paint) {
    const S64 pitch = m.pitch;
    const S64 ox = FloorMod(S64(m.d), pitch), oy = FloorDiv(S64(m.d), pitch);
    const U64 i0 = U64(from - t.top);
    DlTrapEdge left(t.xa, t.da, t.negA, t.height, i0), right(t.xb, t.db, t.negB, t.height, i0);
    for (S64 row = from; row <= last; ++row, left.Advance(), right.Advance()) {
        const S64 lo = std::max<S64>(left.Pixel(), t.colMin), hi = std::min<S64>(right.Pixel(), t.colMax);
        if (hi >= lo) paint(row * pitch + lo, U64(hi - lo + 1), lo - ox, row - oy);
    }
}

// Walks a scanline table: paint(position, run, dx, dy) for every run, the position being a bit
// index into the image (it may lie outside it) and dx, dy the column and row of the run's first
// pixel counted from the order's destination pixel, as the entries accumulate them; trap(t, from,
// last) for the rows from to last of a trapezoid entry (0 <= from <= last), which TrapRuns turns
// into the runs paint takes.
template <class F, class T>
void WalkScanTable(const ScanMark& m, F&& paint, T&& trap) {
    const S64 pitch = m.pitch;
    S64 pos = S64(m.d), dxSum = 0, dySum = 0;
    U64 at = 0;
    auto next = [&](U32& w) {
        if (at + 2 > m.tableBytes) return false;
        w = Get_U16(m.table + at);
        at += 2;
        return true;
    };
    for (;;) {
        U32 w, run;
        if (!next(w) || w == 0) return;
        if (!(w & 0x8000)) {  // one word: run, dx -128..127, dy 0..1
            run = w & 0x3F;
            const S64 dx = S8(U8(w >> 6));
            const S64 dy = (w >> 14) & 1;
            pos += dy * pitch + dx;
            dxSum += dx;
            dySum += dy;
        } else if (!(w & 0x4000)) {  // two words: dx 14 bits; run 13 bits, dy 0..3
            S64 dx = w & 0x3FFF;
            if (dx & 0x2000) dx -= 0x4000;
            U32 v;
            if (!next(v)) return;
            run = v & 0x1FFF;
            const S64 dy = (v >> 13) & 3;
            pos += dy * pitch + dx;
            dxSum += dx;
            dySum += dy;
        } else {  // three words: a 30-bit displacement in bits; run 14 bits
            U32 w2, w3;
            if (!next(w2) || !next(w3)) return;
            if ((w3 & 0xC000) == kDlTrapEntryMark) {  // a trapezoid entry: one run a row of the band image
                U16 e[kDlTrapEntryWords] = {U16(w), U16(w2), U16(w3)};
                for (U16& word : std::span(e).subspan(3)) {
                    U32 v;
                    if (!next(v)) return;
                    word = U16(v);
                }
                DlTrap t{};
                U32 first, last;
                DlGetTrapEntry(e, t, first, last);
                const S64 from = std::max<S64>(first, t.top);
                if (from <= S64(last)) trap(t, from, S64(last));
                continue;
            }
            if (w3 & 0x8000) {  // a line entry: one run a row, from the destination pixel
                S64 v[6];
                for (S64& value : v) {
                    U32 word;
                    if (!next(word)) return;
                    value = S16(U16(word));
                }
                const S64 first = std::max(v[4], v[1]), last = std::min(v[5], v[3]);
                if (first > last) continue;
                DlLineRows line(v[0], v[1], v[2], v[3], first);
                for (S64 row = first; row <= last; ++row, line.Advance()) {
                    S64 lo, hi;
                    if (line.Row(lo, hi)) paint(S64(m.d) + row * pitch + lo, U64(hi - lo + 1), lo, row);
                }
                continue;
            }
            S64 step = S64((U64(w & 0x3FFF) << 16) | w2);
            if (step & (S64(1) << 29)) step -= S64(1) << 30;
            pos += step;
            // The tile phase follows the position's place on the page.
            dySum = FloorDiv(pos, pitch) - FloorDiv(S64(m.d), pitch);
            dxSum = FloorMod(pos, pitch) - FloorMod(S64(m.d), pitch);
            run = w3 & 0x3FFF;
        }
        if (run) paint(pos, U64(run), dxSum, dySum);
        pos += run;
        dxSum += run;
    }
}

// The same walk with every trapezoid entry's rows painted as runs.
template <class F>
void WalkScanTable(const ScanMark& m, F&& paint) {
    WalkScanTable(m, paint, [&](const DlTrap& t, S64 from, S64 last) { TrapRuns(m, t, from, last, paint); });
}

// ---------------------------------------------------------------------------------------------
// The run loop, shared by both executors

template <class Painter>
void RunList(U32 list, Painter& painter) {
    if (list == 0 || !ar_Exists()) return;
    BandPainter.g_arenaSize = ar_Reserved();
    GeuRegisters g;
    g.orderPtr = list;
    // A chain visits each command block once; more jumps than blocks means the list loops.
    const U64 maxJumps = BandPainter.g_arenaSize / kSbBlockBytes + 16;
    U64 jumps = 0;
    BlitMark blit;
    ScanMark scan;

    // The orders are read through a window of arena memory converted once, the command block
    // (or what is left of the arena) from the order pointer on; a jump or the window's end
    // opens a new one.
    U64 windowStart = 0, windowEnd = 0;
    const U8* window = nullptr;
    auto order = [&](U32 bytes) -> const U8* {
        if (g.orderPtr < windowStart || U64(g.orderPtr) + bytes > windowEnd) {
            windowStart = g.orderPtr;
            windowEnd = std::min<U64>(windowStart + kSbBlockBytes, BandPainter.g_arenaSize);
            window = windowEnd > windowStart ? ArenaBytes(windowStart, windowEnd - windowStart) : nullptr;
            if (!window || U64(g.orderPtr) + bytes > windowEnd) {
                windowStart = windowEnd = 0;
                return nullptr;
            }
        }
        return window + (g.orderPtr - windowStart);
    };

    while (!g.stop) {
        const U8* head = order(1);
        if (!head) break;
        const U8 op = *head;
        switch (op) {
            case kDlJump:
            case kDlNop:
            case kDlSetDbmap:
            case kDlSetSbmap:
            case kDlSetPbmap:
            case kDlBoolD:
            case kDlBoolSD:
            case kDlBoolPD:
            case kDlBoolSPD:
            case kDlSl2bD:
            case kDlSl2bPD:
            case kDlBlt2bD:
            case kDlBlt2bPD:
            case kDlBlt2bSD:
            case kDlBlt2bSPD:
            case kDlBlt2bXD:
            case kDlBlt2bXPD: break;
            default:  // stop_cmd, bad_order_cmd
                g.stop = 1;
                continue;
        }
        const U32 size = uwaByteSizeGpOd[op];
        const U8* o = order(size);
        if (!o) break;
        g.orderPtr += size;

        switch (op) {
            case kDlJump:  // jump_cmd
                if (++jumps > maxJumps)
                    g.stop = 1;
                else
                    g.orderPtr = Get_U32(o + 1) & ~1u;
                break;
            case kDlNop:  // nop_cmd
                break;
            case kDlSetDbmap: {  // set_dbmap_cmd
                g.dstPitch = Get_U16(o + 1);
                g.dstEnd = U64(Get_U32(o + 3)) * 4;
                g.dstStart = U64(Get_U32(o + 7)) * 4;
                g.image = {};
                if (g.dstEnd > g.dstStart) {
                    g.image.bytes = ArenaBytes(g.dstStart, g.dstEnd - g.dstStart);
                    if (g.image.bytes) g.image.size = g.dstEnd - g.dstStart;
                }
                break;
            }
            case kDlSetSbmap:  // set_sbmap_cmd
                g.srcPitch = Get_U16(o + 1);
                break;
            case kDlSetPbmap:  // set_pbmap_cmd
                g.tileW = Get_U16(o + 1);
                g.tileH = Get_U16(o + 3);
                g.tileAddr = U64(Get_U32(o + 5)) * 4;
                g.tileSize = U32(g.tileW) * g.tileH;
                break;
            case kDlBoolD: g.ropD = o[1]; break;      // set_bool_d_cmd
            case kDlBoolSD: g.ropSD = o[1]; break;    // set_bool_sd_cmd
            case kDlBoolPD: g.ropPD = o[1]; break;    // set_bool_pd_cmd
            case kDlBoolSPD: g.ropSPD = o[1]; break;  // set_bool_spd_cmd
            case kDlSl2bD:
            case kDlSl2bPD:
                scan = ScanMark{};
                if (DecodeScan(g, o, scan)) painter.Scan(scan);
                break;
            default:
                blit = BlitMark{};
                if (DecodeBlit(g, o, blit)) painter.Blit(blit);
                break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The reference: one pixel at a time

struct ReferencePainter {
    void Blit(const BlitMark& m) {
        const U64 imageBits = m.img.size * 8;
        for (U64 r = 0; r < m.h; ++r) {
            const U64 rowBit = m.d + r * m.pitch;
            if (rowBit >= imageBits) break;
            for (U64 i = 0; i < m.w; ++i) {
                const U64 bit = rowBit + i;
                if (bit >= imageBits) break;
                U32 s = 0, p = 0;
                if (m.useS) {
                    const U64 at = m.scaled
                                       ? m.srcBit + (m.yp + r) / (m.yr + 1) * m.srcPitch + (m.xp + i) / m.f
                                       : m.srcBit + r * m.srcPitch + i;
                    s = GetBit(m.src.base, at);
                }
                if (m.useP) {
                    const U64 t = U64(FloorMod(S64(m.th) - m.py + S64(r), m.th));
                    const U64 c = U64(FloorMod(S64(m.tw) - m.px + S64(i), m.tw));
                    p = GetBit(m.tile.base, t * m.tw + c);
                }
                SetBit(m.img.bytes, bit, Rop3Bit(m.rop, p, s, GetBit(m.img.bytes, bit)));
            }
        }
    }

    void Scan(const ScanMark& m) {
        const S64 imageBits = S64(m.img.size * 8);
        WalkScanTable(m, [&](S64 pos, U64 run, S64 dx, S64 dy) {
            for (U64 k = 0; k < run; ++k) {
                const S64 bit = pos + S64(k);
                if (bit < 0 || bit >= imageBits) continue;
                U32 p = 0;
                if (m.useP) {
                    const U64 t = U64(FloorMod(S64(m.th) - m.py + dy, m.th));
                    const U64 c = U64(FloorMod(S64(m.tw) - m.px + dx + S64(k), m.tw));
                    p = GetBit(m.tile.base, t * m.tw + c);
                }
                SetBit(m.img.bytes, U64(bit), Rop3Bit(m.rop, p, 0, GetBit(m.img.bytes, U64(bit))));
            }
        });
    }
};

// ---------------------------------------------------------------------------------------------
// The fast executor

// Doubles every bit of a byte (`mulPatternOne`): the expansion of factor-2 sources.
constexpr std::array<U16, 256> MakeDoublingTable() {
    std::array<U16, 256> t{};
    for (U32 b = 0; b < 256; ++b) {
        U32 v = 0;
        for (U32 k = 0; k < 8; ++k)
            if (b & (1u << k)) v |= 3u << (2 * k);
        t[b] = U16(v);
    }
    return t;
}
constexpr std::array<U16, 256> mulPatternOne = MakeDoublingTable();

inline U64 Spread2(U32 x) {
    return (U64(mulPatternOne[x >> 24]) << 48) | (U64(mulPatternOne[(x >> 16) & 255]) << 32) |
           (U64(mulPatternOne[(x >> 8) & 255]) << 16) | U64(mulPatternOne[x & 255]);
}

// Expands nBits pixels of a scaled source row into out: bit j takes source bit
// rowBit + (e0 + j) / f; bits with e0 + j < 0 are 0.
void ExpandScaled(const BitArea& src, S64 rowBit, U32 f, S64 e0, U64 nBits, U64* out) {
    BitWriter bw{out};
    U64 left = nBits;
    if (e0 < 0) {
        const U64 z = std::min<U64>(U64(-e0), left);
        bw.Zeros(z);
        left -= z;
        e0 = 0;
    }
    S64 s = rowBit + e0 / f;
    U32 skip = U32(e0 % f);
    if (f == 2) {
        if (skip && left) {
            bw.Put(src.Get64(s) & TopBits(1), 1);
            --left;
            ++s;
        }
        skip = 0;
        for (; left >= 64; left -= 64, s += 32) bw.Put(Spread2(U32(src.Get64(s) >> 32)), 64);
    }
    // A run of equal source bits at a time: f bits for each of them (the first one less skip).
    while (left > 0) {
        U64 chunk = src.Get64(s);
        for (U32 avail = 64; avail > 0 && left > 0;) {
            const bool set = chunk >> 63;
            const U32 run = std::min<U32>(U32(std::countl_zero(set ? ~chunk : chunk)), avail);
            const U64 count = std::min<U64>(U64(run) * f - skip, left);
            skip = 0;
            if (set)
                bw.Ones(count);
            else
                bw.Zeros(count);
            left -= count;
            chunk = run < 64 ? chunk << run : 0;
            avail -= run;
        }
        s += 64;
    }
    bw.Flush();
}

// Tile row t repeated over 64 bits, column 0 in bit 63 (the tile width divides 64).
GEU_INLINE U64 TileRowWord(const BitArea& tile, U32 tw, U64 t) {
    const U64 bit = t * tw;
    U64 v;
    if ((bit & 7) == 0) {  // tiles 8 to 64 wide: whole bytes, the row inside the tile
        const U64 q = bit >> 3;
        v = q + 8 <= tile.bytes ? Get_BE64(tile.base + q) : LoadBEBytes(tile.base + q, U32(tile.bytes - q));
    } else {
        v = tile.Get64(S64(bit));
    }
    v &= TopBits(tw);
    for (U32 s = tw; s < 64; s <<= 1) v |= v >> s;
    return v;
}

inline const U64* TileWords::For(const BitArea& tile, U32 width, U32 height) {
    if (height > 256) return nullptr;
    if (tile.base != base || width != tw || height != th) {
        for (U32 t = 0; t < height; ++t) words[t] = TileRowWord(tile, width, t);
        base = tile.base, tw = width, th = height;
    }
    return words;
}

// Lays tile row t along nWords words, word 0 starting at tile column c0.
void BuildPatternWork(const BitArea& tile, U32 tw, U64 t, U64 c0, U64 nWords, U64* out) {
    const S64 rowPos = S64(t * tw);
    if (tw >= 64) {
        U64 c = c0;
        for (U64 j = 0; j < nWords; ++j) {
            if (c + 64 <= tw) {
                out[j] = tile.Get64(rowPos + S64(c));
            } else {
                const U64 first = tw - c;  // 1 to 63 columns before the wrap
                out[j] = (tile.Get64(rowPos + S64(c)) & TopBits(first)) | (tile.Get64(rowPos) >> first);
            }
            c = (c + 64) % tw;
        }
        return;
    }
    // A narrow tile: the row repeated over 192 bits, so any 64 bits from a column < tw are in it.
    U64 strip[4] = {};
    BitWriter bw{strip};
    const U64 row = tile.Get64(rowPos) & TopBits(tw);
    for (U32 filled = 0; filled < 192; filled += tw) bw.Put(row, tw);
    bw.Flush();
    for (U64 j = 0; j < nWords; ++j) {
        const U64 c = (c0 + 64 * j) % tw;
        const U64 w = c >> 6, sh = c & 63;
        out[j] = sh ? (strip[w] << sh) | (strip[w + 1] >> (64 - sh)) : strip[w];
    }
}

// ROP3 on words. The generic form multiplexes the code's eight bits by D, then S, then P.
struct RopMasks {
    U64 m0 = 0, x01 = 0, m2 = 0, x23 = 0, m4 = 0, x45 = 0, m6 = 0, x67 = 0;
    explicit RopMasks(U8 rop) {
        auto b = [rop](int k) { return ((rop >> k) & 1) ? kAll : U64(0); };
        m0 = b(0), x01 = b(0) ^ b(1), m2 = b(2), x23 = b(2) ^ b(3);
        m4 = b(4), x45 = b(4) ^ b(5), m6 = b(6), x67 = b(6) ^ b(7);
    }
    U64 operator()(U64 p, U64 s, U64 d) const {
        const U64 a0 = m0 ^ (d & x01), a1 = m2 ^ (d & x23), a2 = m4 ^ (d & x45), a3 = m6 ^ (d & x67);
        const U64 b0 = a0 ^ (s & (a0 ^ a1)), b1 = a2 ^ (s & (a2 ^ a3));
        return b0 ^ (p & (b0 ^ b1));
    }
};
struct OpS {
    U64 operator()(U64, U64 s, U64) const { return s; }
};  // 0xCC
struct OpSOrD {
    U64 operator()(U64, U64 s, U64 d) const { return s | d; }
};  // 0xEE
struct OpSAndD {
    U64 operator()(U64, U64 s, U64 d) const { return s & d; }
};  // 0x88
struct OpSXorD {
    U64 operator()(U64, U64 s, U64 d) const { return s ^ d; }
};  // 0x66
struct OpNotSAndD {
    U64 operator()(U64, U64 s, U64 d) const { return ~s & d; }
};  // 0x22
struct OpNotS {
    U64 operator()(U64, U64 s, U64) const { return ~s; }
};  // 0x33
struct OpP {
    U64 operator()(U64 p, U64, U64) const { return p; }
};  // 0xF0
struct OpPOrD {
    U64 operator()(U64 p, U64, U64 d) const { return p | d; }
};  // 0xFA
struct OpPAndD {
    U64 operator()(U64 p, U64, U64 d) const { return p & d; }
};  // 0xA0
struct OpPXorD {
    U64 operator()(U64 p, U64, U64 d) const { return p ^ d; }
};  // 0x5A
struct OpNotPAndD {
    U64 operator()(U64 p, U64, U64 d) const { return ~p & d; }
};  // 0x0A
struct OpPSOrD {
    U64 operator()(U64 p, U64 s, U64 d) const { return (p & s) | d; }
};  // 0xEA
struct OpPS {
    U64 operator()(U64 p, U64 s, U64) const { return p & s; }
};  // 0xC0

enum SrcMode { kSNone, kSDirect, kSWork };
enum PatMode { kPNone, kPConst, kPWork };

// One row span of a mark: bits [x0, x0 + w) of the image, w > 0, inside the image. Word k of
// the span starts at image bit (x0 & ~7) + 64 k.
struct Row {
    U8* img = nullptr;
    U64 imgBytes = 0;
    U64 x0 = 0, w = 0;
    BitArea src;
    S64 srcPos = 0;  // source bit that lines up with word 0's first bit (kSDirect)
    const U64* srcWork = BandPainter.pulSrcArray;
    U64 pat = 0;  // kPConst
    const U64* patWork = BandPainter.pulHftArray;
};

template <int SM, int PM, class Op>
GEU_INLINE void RowKernel(const Row& a, const Op& op) {
    U8* const first = a.img + (a.x0 >> 3);
    const U8* const end = a.img + a.imgBytes;
    const U32 o = U32(a.x0 & 7);
    const U64 total = o + a.w;
    const U64 words = (total + 63) >> 6;
    auto S = [&](U64 k) __attribute__((always_inline))->U64 {
        if constexpr (SM == kSDirect)
            return a.src.Get64(a.srcPos + S64(64 * k));
        else if constexpr (SM == kSWork)
            return a.srcWork[k];
        else
            return 0;
    };
    auto P = [&](U64 k) __attribute__((always_inline))->U64 {
        if constexpr (PM == kPConst)
            return a.pat;
        else if constexpr (PM == kPWork)
            return a.patWork[k];
        else
            return 0;
    };
    if (words == 1 && first + 8 <= end) {  // a narrow span: one word, read and written whole
        const U64 mask = (kAll >> o) & TopBits(total);
        const U64 d = Get_BE64(first);
        Put_BE64(first, (op(P(0), S(0), d) & mask) | (d & ~mask));
        return;
    }
    auto masked = [&](U64 k, U64 mask) __attribute__((always_inline)) {
        U8* q = first + 8 * k;
        const U32 n = U32((std::min<U64>(total - 64 * k, 64) + 7) >> 3);
        const bool wide = q + 8 <= end;
        const U64 d = wide ? Get_BE64(q) : LoadBEBytes(q, n);
        const U64 r = (op(P(k), S(k), d) & mask) | (d & ~mask);
        if (wide)
            Put_BE64(q, r);
        else
            StoreBEBytes(q, n, r);
    };
    U64 k = 0;
    if (o) masked(k++, (kAll >> o) & TopBits(total));
    const U64 full = total >> 6;  // words [k, full) are whole words of the span
    if constexpr (SM == kSDirect) {
        const S64 pos = a.srcPos + S64(64 * k);
        if (pos >= 0 && k < full) {
            // The source bits of every whole word start at the same bit of a byte: read the
            // source a word at a time, each word shifted in from the next (or, at bit 0, as is).
            const U8* src = a.src.base + (U64(pos) >> 3);
            const U8* const srcEnd = a.src.base + a.src.bytes;
            const U32 sh = U32(pos & 7);
            if (sh == 0) {
                for (; k < full && src + 8 <= srcEnd; ++k, src += 8) {
                    U8* q = first + 8 * k;
                    U64 d, v;
                    std::memcpy(&d, q, 8);
                    std::memcpy(&v, src, 8);
                    d = op(PM == kPNone ? 0 : __builtin_bswap64(P(k)), v, d);
                    std::memcpy(q, &d, 8);
                }
            } else if (src + 16 <= srcEnd) {
                U64 cur = Get_BE64(src);
                for (; k < full && src + 16 <= srcEnd; ++k, src += 8) {
                    const U64 next = Get_BE64(src + 8);
                    U8* q = first + 8 * k;
                    Put_BE64(q, op(P(k), (cur << sh) | (next >> (64 - sh)), Get_BE64(q)));
                    cur = next;
                }
            }
        }
        for (; k < full; ++k) {
            U8* q = first + 8 * k;
            Put_BE64(q, op(P(k), S(k), Get_BE64(q)));
        }
    } else {
        // The operations are bitwise: whole words need no byte swap, and the loop vectorises.
        const U64 pattern = PM == kPConst ? __builtin_bswap64(a.pat) : 0;
        for (; k < full; ++k) {
            U8* q = first + 8 * k;
            U64 d, s = 0, p = pattern;
            std::memcpy(&d, q, 8);
            if constexpr (SM == kSWork) s = __builtin_bswap64(a.srcWork[k]);
            if constexpr (PM == kPWork) p = __builtin_bswap64(a.patWork[k]);
            d = op(p, s, d);
            std::memcpy(q, &d, 8);
        }
    }
    if (k < words) masked(k, TopBits(total - 64 * k));
}

// The rows of a narrow mark: one word a row at a fixed bit offset (mask), a source row every
// `repeat` rows, the tile row stepping by one.
template <int PM, bool Scaled, class Op>
void NarrowRows(U8* q, U64 step, U64 h, U64 mask, BitArea src, S64 pos, U64 srcPitch, U64 repeat, U64 served,
                const U64* tileWords, U64 th, U64 t, U64 c0, const Op& op) {
    for (U8* const end = q + h * step; q != end; q += step) {
        const U64 d = Get_BE64(q);
        U64 p = 0;
        if constexpr (PM == kPConst) {
            p = Rotl(tileWords[t], c0);
            if (++t == th) t = 0;
        }
        Put_BE64(q, (op(p, src.Get64(pos), d) & mask) | (d & ~mask));
        if constexpr (Scaled) {
            if (++served != repeat) continue;
            served = 0;
        }
        pos += S64(srcPitch);
    }
}

// The rows of a blit that lie in the image, with the source row, the tile row and the tile
// phase followed from row to row. The mark's fields are copied into locals: the image writes
// would otherwise make the compiler read them again for every row.
template <int SM, int PM, class Op>
void BlitRows(const BlitMark& m, const Op& op) {
    const U64 imageBits = m.img.size * 8, h = m.h, pitch = m.pitch, width = m.w;
    const U64 srcPitch = m.srcPitch, yRepeat = m.yr, th = m.th;
    const bool scaled = m.scaled;
    Row row;
    row.img = m.img.bytes;
    row.imgBytes = m.img.size;
    row.src = m.src;
    S64 rowBit = S64(m.srcBit);
    U64 served = m.yp;  // destination rows the current source row has served
    U64 expandedAt = ~U64(0), expandedO = 0, expandedW = 0;
    U64 t = PM != kPNone ? U64(FloorMod(S64(th) - m.py, S64(th))) : 0;
    const U64* tileWords = PM == kPConst ? BandPainter.g_tileWords.For(m.tile, m.tw, m.th) : nullptr;
    U64 phaseO = 8, c0 = 0;
    U64 a = m.d;

    if constexpr (SM == kSDirect && PM != kPWork) {
        // A narrow mark (a glyph): every row is one word at the same bit offset, the whole mark
        // and the word under its last row inside the image.
        const U64 o = a & 7;
        const U64 lastRow = a + (h - 1) * pitch;
        if (o + width <= 64 && pitch % 8 == 0 && lastRow + width <= imageBits &&
            (lastRow >> 3) + 8 <= row.imgBytes && (PM == kPNone || tileWords)) {
            if constexpr (PM != kPNone) c0 = U64(FloorMod(S64(m.tw) - m.px - S64(o), m.tw));
            U8* const first = row.img + (a >> 3);
            const U64 mask = (kAll >> o) & TopBits(o + width);
            if (scaled)
                NarrowRows<PM, true>(first, pitch >> 3, h, mask, row.src, rowBit - S64(o), srcPitch,
                                     yRepeat + 1, served, tileWords, th, t, c0, op);
            else
                NarrowRows<PM, false>(first, pitch >> 3, h, mask, row.src, rowBit - S64(o), srcPitch, 1, 0,
                                      tileWords, th, t, c0, op);
            return;
        }
    }

    // A pattern copied over the destination (0xF0, 0x0F) repeats every tile height rows: below
    // the first tile of rows, each row is the row one tile height above.
    const bool repeatsRows = SM == kSNone && PM == kPConst && !(((m.reduced >> 1) ^ m.reduced) & 0x55) &&
                             pitch % 8 == 0 && th * pitch / 8 <= row.imgBytes;
    const U64 back = th * pitch / 8;
    for (U64 r = 0; r < h && a < imageBits; ++r, a += pitch) {
        const U64 w = std::min<U64>(width, imageBits - a);
        const U64 o = a & 7;
        if (repeatsRows && r >= th && w == width) {
            U8* cur = row.img + (a >> 3);
            const U8* above = cur - back;
            const U64 n = ((a + w + 7) >> 3) - (a >> 3);
            const U8 head = U8(0xFF >> o), tail = U8(0xFF << ((8 - ((a + w) & 7)) & 7));
            if (n == 1) {
                const U8 mask = head & tail;
                cur[0] = U8((above[0] & mask) | (cur[0] & ~mask));
            } else {
                cur[0] = U8((above[0] & head) | (cur[0] & ~head));
                cur[n - 1] = U8((above[n - 1] & tail) | (cur[n - 1] & ~tail));
                std::memcpy(cur + 1, above + 1, n - 2);
            }
            if (++t == th) t = 0;
            continue;
        }
        row.x0 = a;
        row.w = w;
        if constexpr (SM == kSDirect) {
            row.srcPos = rowBit - S64(o);
        } else if constexpr (SM == kSWork) {
            if (U64(rowBit) != expandedAt || o != expandedO || w != expandedW) {
                ExpandScaled(m.src, rowBit, m.f, S64(m.xp) - S64(o), o + w, BandPainter.pulSrcArray);
                expandedAt = U64(rowBit), expandedO = o, expandedW = w;
            }
        }
        if constexpr (PM != kPNone) {
            if (o != phaseO) {
                c0 = U64(FloorMod(S64(m.tw) - m.px - S64(o), m.tw));
                phaseO = o;
            }
            if constexpr (PM == kPConst)
                row.pat = Rotl(tileWords ? tileWords[t] : TileRowWord(m.tile, m.tw, t), c0);
            else
                BuildPatternWork(m.tile, m.tw, t, c0, (o + w + 63) >> 6, BandPainter.pulHftArray);
            if (++t == th) t = 0;
        }
        RowKernel<SM, PM>(row, op);
        if constexpr (SM != kSNone) {
            if (!scaled || ++served > yRepeat) {
                rowBit += S64(srcPitch);
                served = 0;
            }
        }
    }
}

using RowFn = void (*)(const Row&, const RopMasks&);
using BlitFn = void (*)(const BlitMark&, const RopMasks&);

template <class Op, int SM, int PM>
struct RowEntry {
    static void Run(const Row& a, const RopMasks& generic) {
        if constexpr (std::is_same_v<Op, RopMasks>)
            RowKernel<SM, PM>(a, generic);
        else
            RowKernel<SM, PM>(a, Op{});
    }
};

template <class Op, int SM, int PM>
struct BlitEntry {
    static void Run(const BlitMark& m, const RopMasks& generic) {
        if constexpr (std::is_same_v<Op, RopMasks>)
            BlitRows<SM, PM>(m, generic);
        else
            BlitRows<SM, PM>(m, Op{});
    }
};

// The kernel for a ROP3 code and the operand modes: special cases for the common codes, the
// generic word evaluation for the others.
template <template <class, int, int> class Entry, class Fn, int SM, int PM>
Fn PickKernel(U8 rop) {
    if constexpr (SM != kSNone && PM == kPNone) {
        switch (rop) {
            case 0xCC: return Entry<OpS, SM, PM>::Run;
            case 0xEE: return Entry<OpSOrD, SM, PM>::Run;
            case 0x88: return Entry<OpSAndD, SM, PM>::Run;
            case 0x66: return Entry<OpSXorD, SM, PM>::Run;
            case 0x22: return Entry<OpNotSAndD, SM, PM>::Run;
            case 0x33: return Entry<OpNotS, SM, PM>::Run;
            default: return Entry<RopMasks, SM, PM>::Run;
        }
    } else if constexpr (SM == kSNone && PM != kPNone) {
        switch (rop) {
            case 0xF0: return Entry<OpP, SM, PM>::Run;
            case 0xFA: return Entry<OpPOrD, SM, PM>::Run;
            case 0xA0: return Entry<OpPAndD, SM, PM>::Run;
            case 0x5A: return Entry<OpPXorD, SM, PM>::Run;
            case 0x0A: return Entry<OpNotPAndD, SM, PM>::Run;
            default: return Entry<RopMasks, SM, PM>::Run;
        }
    } else {
        switch (rop) {
            case 0xEA: return Entry<OpPSOrD, SM, PM>::Run;
            case 0xC0: return Entry<OpPS, SM, PM>::Run;
            default: return Entry<RopMasks, SM, PM>::Run;
        }
    }
}

template <template <class, int, int> class Entry, class Fn>
Fn SelectKernel(U8 rop, int sm, int pm) {
    switch (sm * 3 + pm) {
        case kSDirect * 3 + kPNone: return PickKernel<Entry, Fn, kSDirect, kPNone>(rop);
        case kSWork * 3 + kPNone: return PickKernel<Entry, Fn, kSWork, kPNone>(rop);
        case kSNone * 3 + kPConst: return PickKernel<Entry, Fn, kSNone, kPConst>(rop);
        case kSNone * 3 + kPWork: return PickKernel<Entry, Fn, kSNone, kPWork>(rop);
        case kSDirect * 3 + kPConst: return PickKernel<Entry, Fn, kSDirect, kPConst>(rop);
        case kSDirect * 3 + kPWork: return PickKernel<Entry, Fn, kSDirect, kPWork>(rop);
        case kSWork * 3 + kPConst: return PickKernel<Entry, Fn, kSWork, kPConst>(rop);
        default: return PickKernel<Entry, Fn, kSWork, kPWork>(rop);
    }
}

// Destination-only operations by the code's two low bits (d = 0 result, d = 1 result).
enum DOnly { kDClear = 0, kDInvert = 1, kDKeep = 2, kDSet = 3 };

// Sets, clears or inverts the bits [x0, x0 + w) of the image (w > 0).
template <U32 kMode>
void SpanDOf(U8* img, U64 x0, U64 w) {
    const U64 b0 = x0 >> 3, b1 = (x0 + w - 1) >> 3;
    const U8 head = U8(0xFF >> (x0 & 7));
    const U8 tail = U8(0xFF << (7 - ((x0 + w - 1) & 7)));
    auto apply = [](U8& byte, U8 m) {
        if constexpr (kMode == kDSet)
            byte = U8(byte | m);
        else if constexpr (kMode == kDClear)
            byte = U8(byte & ~m);
        else
            byte = U8(byte ^ m);
    };
    if (b0 == b1) {
        apply(img[b0], U8(head & tail));
        return;
    }
    apply(img[b0], head);
    apply(img[b1], tail);
    U8* mid = img + b0 + 1;
    const U64 n = b1 - b0 - 1;
    if (n == 0) return;  // short runs: two bytes
    if constexpr (kMode == kDSet) {
        std::memset(mid, 0xFF, n);
    } else if constexpr (kMode == kDClear) {
        std::memset(mid, 0, n);
    } else {
        U64 i = 0;
        for (; i + 8 <= n; i += 8) {
            U64 v;
            std::memcpy(&v, mid + i, 8);
            v = ~v;
            std::memcpy(mid + i, &v, 8);
        }
        for (; i < n; ++i) mid[i] = U8(~mid[i]);
    }
}

void SpanD(U8* img, U64 x0, U64 w, U32 mode) {
    if (mode == kDSet) return SpanDOf<kDSet>(img, x0, w);
    if (mode == kDClear) return SpanDOf<kDClear>(img, x0, w);
    SpanDOf<kDInvert>(img, x0, w);
}

// Sets, clears or inverts the bits of the eight bytes at p that a mask in the image's byte order
// selects.
template <U32 kMode>
GEU_INLINE void ApplyD(U8* p, U64 mask) {
    U64 d;
    std::memcpy(&d, p, 8);
    if constexpr (kMode == kDSet)
        d |= mask;
    else if constexpr (kMode == kDClear)
        d &= ~mask;
    else
        d ^= mask;
    std::memcpy(p, &d, 8);
}

// The masks of w bits from bit o of eight bytes (o < 8, o + w < 64) in the image's byte order, at
// o * 64 + w: one load a run, and the image itself never byte-swapped.
constexpr std::array<U64, 8 * 64> MakeShortMasks() {
    std::array<U64, 8 * 64> t{};
    for (U64 o = 0; o < 8; ++o)
        for (U64 w = 0; o + w < 64; ++w) t[o * 64 + w] = __builtin_bswap64((kAll >> o) & ~(kAll >> (o + w)));
    return t;
}
constexpr std::array<U64, 8 * 64> kShortMasks = MakeShortMasks();
GEU_INLINE U64 ShortMask(U64 o, U64 w) { return kShortMasks[o * 64 + w]; }

// Sets, clears or inverts the bits [x0, x0 + w) of the image (w > 0) in place: a span that lies
// in the eight bytes from its first one (up to 57 bits) is one unaligned word read and written
// back; a longer span, or one at the image's end, goes to SpanDOf.
template <U32 kMode>
GEU_INLINE void RunD(U8* img, U64 imgBytes, U64 x0, U64 w) {
    const U64 q = x0 >> 3, o = x0 & 7, end = o + w;
    if (end >= 64 || q + 8 > imgBytes) return SpanDOf<kMode>(img, x0, w);
    ApplyD<kMode>(img + q, ShortMask(o, w));
}

// One edge of a trapezoid entry stepped row by row as DlTrapEdge steps it, with its fixed-point
// position kept whole (x, the steps taken and the half pixel that rounds it) and its remainder
// kept less the height (from -height to -1): a row is an add, a sign test and, on a carry, a
// subtract, with no multiply. The carry of a straight edge comes as regularly as its slope, and
// a branch on it measured faster here than conditional moves. A one-row trapezoid (height 0)
// never carries.
struct TrapStep {
    S64 at = 0;                                     // 16.16, half a pixel added
    S64 whole = 0, carried = 0;                     // per row without and with a carry
    S64 rest = -(S64(1) << 62), extra = 0, height = 0;  // rest less the height

    TrapStep(S64 x, U32 delta, bool negative, U32 h, U64 i) : at(x + 0x8000) {
        if (h == 0) return;
        const S64 unit = negative ? -65536 : 65536;
        const U64 run = i * delta;
        at += unit * S64(run / h);
        rest = S64(run % h) - S64(h);
        whole = unit * S64(delta / h);
        carried = whole + unit;
        extra = S64(delta % h);
        height = h;
    }
    GEU_INLINE S64 Pixel() const { return at >> 16; }
    GEU_INLINE void Advance() {
        const S64 over = rest + extra;  // the remainder less the height after this row's add
        const bool carry = over >= 0;
        rest = carry ? over - height : over;
        at += carry ? carried : whole;
    }
};

// Rows of a narrow trapezoid whose edges move alike, the right one not left of the left one, and
// stay inside its columns and 64 bits before the image's end: each row's run is the one word
// from its first byte, with nothing to cut. The edge is left at the row after the last one.
template <U32 kMode>
__attribute__((noinline)) void NarrowRowsD(U8* img, U64 rowBit, U64 pitch, U64 rows, TrapStep& edge, S64 apart) {
    TrapStep e = edge;
    for (; rows; --rows, rowBit += pitch) {
        const S64 lo = e.Pixel(), w = ((e.at + apart) >> 16) - lo + 1;
        e.Advance();
        const U64 a = rowBit + U64(lo);
        ApplyD<kMode>(img + (a >> 3), ShortMask(a & 7, U64(w)));
    }
    edge = e;
}

// The rows from to last of a trapezoid entry (0 <= from) by a destination-only operation: the
// edges stepped and each row's run written in place, with no call a run. kShared: the edges move
// alike (the same run over the same height, the same way), so that they take the same whole
// steps and one stepper gives both, the right edge a fixed distance from the left. kNarrow (with
// kShared): the edges are so close that every run lies in the eight bytes from its first one. Kept
// out of the table walk, whose state would crowd the row loop out of registers.
template <U32 kMode, bool kShared, bool kNarrow>
__attribute__((noinline)) void TrapRowsDOf(const ScanMark& m, const DlTrap& t, S64 from, S64 last) {
    U8* const img = m.img.bytes;
    const U64 imgBytes = m.img.size, imageBits = imgBytes * 8, pitch = m.pitch;
    const S64 colMin = t.colMin, colMax = t.colMax;
    last = std::min<S64>(last, S64((imageBits - 1) / pitch));  // rows that start in the image
    const U64 i0 = U64(from - t.top);
    TrapStep left(t.xa, t.da, t.negA, t.height, i0);
    TrapStep right = kShared ? left : TrapStep(t.xb, t.db, t.negB, t.height, i0);
    const S64 apart = S64(t.xb) - S64(t.xa);
    auto next = [&](S64& lo, S64& hi) __attribute__((always_inline)) {
        lo = std::max(left.Pixel(), colMin);
        hi = std::min(kShared ? (left.at + apart) >> 16 : right.Pixel(), colMax);
        left.Advance();
        if constexpr (!kShared) right.Advance();
    };
    // Rows whose runs all end 64 bits before the image's end: no run is cut, and the eight bytes
    // from a run's first byte lie in the image.
    const U64 margin = U64(colMax) + 64;
    const S64 open = imageBits >= margin ? std::min<S64>(last, S64((imageBits - margin) / pitch)) : from - 1;
    S64 row = from;
    U64 rowBit = U64(from) * pitch;
    if constexpr (kNarrow) {
        // An edge moves one way, so that when both edges lie inside the columns on the first and
        // the last of these rows they do on every row between.
        auto inside = [&](const TrapStep& e) { return e.Pixel() >= colMin && (e.at + apart) >> 16 <= colMax; };
        if (apart >= 0 && open >= from && inside(left) &&
            inside(TrapStep(t.xa, t.da, t.negA, t.height, U64(open - t.top)))) {
            NarrowRowsD<kMode>(img, rowBit, pitch, U64(open - from) + 1, left, apart);
            rowBit += U64(open - from + 1) * pitch;
            row = open + 1;
        }
    }
    for (; row <= open; ++row, rowBit += pitch) {
        S64 lo, hi;
        next(lo, hi);
        if (hi < lo) continue;
        const U64 a = rowBit + U64(lo), w = U64(hi - lo) + 1, end = (a & 7) + w;
        if (kNarrow || end < 64)
            ApplyD<kMode>(img + (a >> 3), ShortMask(a & 7, w));
        else
            SpanDOf<kMode>(img, a, w);
    }
    for (; row <= last; ++row, rowBit += pitch) {
        S64 lo, hi;
        next(lo, hi);
        if (hi < lo) continue;
        const U64 a = rowBit + U64(lo), b = std::min(rowBit + U64(hi) + 1, imageBits);
        if (a < b) RunD<kMode>(img, imgBytes, a, b - a);
    }
}

// Edges that move alike and lie less than this apart (16.16) draw runs of at most 56 pixels (the
// whole pixels between them and two), which with up to 7 bits before them fit eight bytes.
inline constexpr S64 kNarrowApart = S64(55) << 16;

template <U32 kMode>
void TrapRowsD(const ScanMark& m, const DlTrap& t, S64 from, S64 last) {
    if (t.da != t.db || t.negA != t.negB) return TrapRowsDOf<kMode, false, false>(m, t, from, last);
    if (S64(t.xb) - S64(t.xa) < kNarrowApart) return TrapRowsDOf<kMode, true, true>(m, t, from, last);
    TrapRowsDOf<kMode, true, false>(m, t, from, last);
}

// The runs of a scanline order without a pattern, by the code's destination-only operation.
template <U32 kMode>
void ScanD(const ScanMark& m) {
    const S64 imageBits = S64(m.img.size * 8);
    WalkScanTable(
        m,
        [&](S64 pos, U64 run, S64, S64) {
            const S64 a = std::max<S64>(pos, 0), b = std::min<S64>(pos + S64(run), imageBits);
            if (a < b) RunD<kMode>(m.img.bytes, m.img.size, U64(a), U64(b - a));
        },
        [&](const DlTrap& t, S64 from, S64 last) { TrapRowsD<kMode>(m, t, from, last); });
}

inline bool TileFitsWord(U32 tw) { return tw <= 64 && (tw & (tw - 1)) == 0; }

struct FastPainter {
    void Blit(const BlitMark& m) {
        if (!m.useS && !m.useP) {
            const U64 imageBits = m.img.size * 8;
            const U32 mode = m.reduced & 3;
            if (mode == kDKeep) return;
            for (U64 r = 0; r < m.h; ++r) {
                const U64 a = m.d + r * m.pitch;
                if (a >= imageBits) break;
                SpanD(m.img.bytes, a, std::min<U64>(m.w, imageBits - a), mode);
            }
            return;
        }
        const int sm = !m.useS ? kSNone : (m.scaled && m.f > 1) ? kSWork : kSDirect;
        const int pm = !m.useP ? kPNone : TileFitsWord(m.tw) ? kPConst : kPWork;
        SelectKernel<BlitEntry, BlitFn>(m.reduced, sm, pm)(m, RopMasks(m.reduced));
    }

    void Scan(const ScanMark& m) {
        const S64 imageBits = S64(m.img.size * 8);
        if (!m.useP) {
            const U32 mode = m.reduced & 3;
            if (mode == kDKeep) return;
            if (mode == kDSet) return ScanD<kDSet>(m);
            if (mode == kDClear) return ScanD<kDClear>(m);
            return ScanD<kDInvert>(m);
        }
        const int pm = TileFitsWord(m.tw) ? kPConst : kPWork;
        const RowFn fn = SelectKernel<RowEntry, RowFn>(m.reduced, kSNone, pm);
        const RopMasks generic(m.reduced);
        Row row;
        row.img = m.img.bytes;
        row.imgBytes = m.img.size;
        WalkScanTable(m, [&](S64 pos, U64 run, S64 dx, S64 dy) {
            const S64 a = std::max<S64>(pos, 0), b = std::min<S64>(pos + S64(run), imageBits);
            if (a >= b) return;
            const S64 o = a & 7;
            const U64 t = U64(FloorMod(S64(m.th) - m.py + dy, m.th));
            const U64 c0 = U64(FloorMod(S64(m.tw) - m.px + dx + (a - pos) - o, m.tw));
            row.x0 = U64(a);
            row.w = U64(b - a);
            if (pm == kPConst)
                row.pat = Rotl(TileRowWord(m.tile, m.tw, t), c0);
            else
                BuildPatternWork(m.tile, m.tw, t, c0, (U64(o) + row.w + 63) >> 6, BandPainter.pulHftArray);
            fn(row, generic);
        });
    }
};

}  // namespace

void IRSWGEU_Render(U32 listAddress) {
    BandPainter.g_tileWords.base = nullptr;  // tiles may have been rewritten since the last run
    FastPainter painter;
    RunList(listAddress, painter);
}

void IRSWGEU_RenderReference(U32 listAddress) {
    ReferencePainter painter;
    RunList(listAddress, painter);
}

U32 BigToLittle(U32 word) { return __builtin_bswap32(word); }

const ModuleHooks kHooks("band_painter", {
    FRESH_HOOK(BandPainter),
});
