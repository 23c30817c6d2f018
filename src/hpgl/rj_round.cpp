/*
 * Turns a pen width into a disc bitmap and hands it to the text painter as a character placed
 * around the stroke's end point. Small diameters are looked up in a table that copy_rjBitmapArray
 * must have built in the arena, while larger ones come from a linked list that rj_PutRoundEnd
 * searches, extends and stamps with a page number. Both hold arena addresses, so each has a
 * generation number that tells when they have gone stale. The pattern code is kept apart:
 * rj_SetPattern derives it from the fill state, and painting a disc does not change it.
 */
#include "hpgl/rj_round.hpp"

#include <cstring>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/mm_memory.hpp"
#include "base/rq_alloc.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "fonts/ptx_text.hpp"
#include "fonts/rq_request.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/lb_glyphs.hpp"
#include "hpgl/rf_store.hpp"
#include "hpgl/rj_disc.hpp"
#include "hpgl/sort_text.hpp"
#include "pcl/hc_input.hpp"

namespace {

constexpr U16 kMaxRomDisc = 64;
constexpr U32 kTableBytes = kRomDiscs * 4;
static_assert(kTableBytes + kRomDiscBytes <= kDiscTableUnits * 64);

U32 Words(U32 d) { return (d + 15) / 16; }
// Diameter 0 still takes one word, and 17 takes 17 rows of 2 words, 68 bytes. The sizes for 0 to
// 64 add up to 12962, which is kRomDiscBytes, so the addresses built from them stay inside the
// copied block.
U32 DiscBytes(U32 d) { return d == 0 ? 2 : d * Words(d) * 2; }

// turnOn[k] sets pixels k to 15 of a 16-pixel word, turnOff[k] pixels 0 to k; the first byte of a
// word holds pixels 0 to 7, its highest bit first.
constexpr U16 WordOf(U32 pixels) {  // pixels as a 16-bit mask, pixel 0 the highest bit
    return U16(((pixels >> 8) & 0xFF) | ((pixels & 0xFF) << 8));
}
constexpr U16 TurnOn(U32 k) { return WordOf(0xFFFFu >> k); }
constexpr U16 TurnOff(U32 k) { return WordOf(U16(0xFFFFu << (15 - k))); }
static_assert(TurnOn(0) == 0xFFFF && TurnOn(1) == 0xFF7F);
static_assert(TurnOff(0) == 0x0080 && TurnOff(7) == 0x00FF && TurnOff(8) == 0x80FF && TurnOff(15) == 0xFFFF);

void OrWord(U8* w, U16 mask) { Put_U16(w, U16(Get_U16(w) | mask)); }

// The disc table from the ROM block: its offset and its bitmaps read only inside the ROM.
void InitRjArry() {
    // Cleared first, so that every early return leaves no table and rj_PutRoundEnd skips the small
    // discs.
    RjRound.DRAM_rj = RjRound.DRAM_ci00 = 0;
    if (RjRound.rj == 0 || !hc_InFontRom(RjRound.rj, 4)) return;
    const U32 offset = Get_U32(ar_Ptr(RjRound.rj, 4));
    // The offset counts from the start of the ROM block. The sum is taken in 64 bits so that a
    // large offset cannot wrap round to a low address and pass the check.
    const U64 data = U64(RjRound.rj) + offset;
    if (data > 0xFFFFFFFFu || !hc_InFontRom(U32(data), kRomDiscBytes)) return;
    U8* block = static_cast<U8*>(mm_ReqBlk(kDiscTableUnits));
    if (!block) return;
    RjRound.DRAM_rj = ar_Addr(block);
    RjRound.DRAM_ci00 = RjRound.DRAM_rj + kTableBytes;
    std::memcpy(block + kTableBytes, ar_Ptr(U32(data), kRomDiscBytes), kRomDiscBytes);
    U32 at = RjRound.DRAM_ci00;
    for (U32 d = 0; d <= kMaxRomDisc; ++d) {
        Put_U32(block + 4 * d, at);
        at += DiscBytes(d);
    }
    RjRound.tableGeneration = ar_Generation();
}

// With 7 pages checked in the stamp is 8, and the disc counts as pending until the completed count
// reaches 8.
U16 PageStamp() { return U16(KcCall(KcMiscel::GetCheckInCount) + 1); }
U32 PrintedPages() { return U32(KcCall(KcMiscel::GetCompleteCount)); }

// Entry fields.
U32 Link(U32 e) { return Get_U32(ar_Ptr(e, kDiscEntryHeader)); }
void SetLink(U32 e, U32 next) { Put_U32(ar_Ptr(e, kDiscEntryHeader), next); }
U16 Stamp(U32 e) { return Get_U16(ar_Ptr(e, kDiscEntryHeader) + 4); }
U16 Diameter(U32 e) { return Get_U16(ar_Ptr(e, kDiscEntryHeader) + 6); }

// A disc still waits for its page: the stamp is ahead of the printed count, compared modulo 2^16
// as a signed distance so that the 16-bit stamp keeps working past 65535 pages.
bool Pending(U32 e) { return S16(U16(Stamp(e) - U16(PrintedPages()))) > 0; }

U32 NewDisc(U16 d) {
    const U32 w = Words(d);
    // For d 65, w is 5 and the request is 660 bytes: 650 of rows, and five words that cover the
    // four of the header.
    const U64 bytes = (U64(d) * w + 5) * 2;  // link, stamp, diameter, then d rows of w words
    if (bytes > 0x7FFFFFFF) return 0;
    U8* e = static_cast<U8*>(rq_MAlloc(S32(bytes)));
    if (!e) return 0;
    // The rows must start clear because setBitmapBits ORs its end words into them.
    std::memset(e, 0, size_t(bytes));
    Put_U16(e + 6, d);
    RjRound.scanWidth = U16(w);
    rj_ComputeDisc(e + kDiscEntryHeader, d);
    return ar_Addr(e);
}

}  // namespace

void copy_rjBitmapArray() {
    RjRound.rj = GetRJOffset();
    // The address above is refreshed on every call, but the table is rebuilt only when it is
    // absent or the arena's generation has changed.
    if (RjRound.DRAM_rj == 0 || RjRound.tableGeneration != ar_Generation()) InitRjArry();
}

void rj_Init() {
    RjRound.rjBufList = 0;
    RjRound.listGeneration = RqRequest.rq_Generation;
}

namespace {

void ForgetStaleDiscs() {
    // The entries are dropped without rq_MFree, since their addresses belong to an earlier
    // generation of the allocator.
    if (RjRound.listGeneration != RqRequest.rq_Generation) rj_Init();
}

}  // namespace

U32 rj_FreeBuf(U16 d) {
    ForgetStaleDiscs();
    // A match at the head returns at once, so no printed disc is freed on that path.
    if (RjRound.rjBufList == 0 || Diameter(RjRound.rjBufList) == d) return RjRound.rjBufList;
    U32 prev = 0, e = RjRound.rjBufList;
    while (e != 0) {
        // Read before the entry can be freed below.
        const U32 next = Link(e);
        // Tested before Pending, so a disc of the wanted diameter is reused even when its pages
        // have been printed.
        if (Diameter(e) == d) {
            // With no predecessor the entry is already the head, because any entries before it
            // were freed and the head moved on.
            if (prev != 0) {  // to the front
                SetLink(prev, next);
                SetLink(e, RjRound.rjBufList);
                RjRound.rjBufList = e;
            }
            return e;
        }
        if (Pending(e)) {
            prev = e;
        } else {
            if (prev != 0)
                SetLink(prev, next);
            else
                RjRound.rjBufList = next;
            rq_MFree(ar_Ptr(e, kDiscEntryHeader));
        }
        e = next;
    }
    return 0;
}

void setBitmapBits(U8* bitmap, U16 row, U16 x1, U16 x2) {
    U8* r = bitmap + U32(row) * RjRound.scanWidth * 2;
    const U32 w1 = x1 / 16, w2 = x2 / 16;
    // Both ends fall in one word, so the masks are intersected: pixels 3 to 5 are those set by
    // TurnOn(3) and also by TurnOff(5).
    if (w1 == w2) {
        OrWord(r + 2 * w1, U16(TurnOff(x2 % 16) & TurnOn(x1 % 16)));
        return;
    }
    OrWord(r + 2 * w1, TurnOn(x1 % 16));
    for (U32 w = w1 + 1; w < w2; ++w) Put_U16(r + 2 * w, 0xFFFF);
    OrWord(r + 2 * w2, TurnOff(x2 % 16));
}

void rj_ComputeDisc(U8* bitmap, U16 d) {
    if (d == 0) return;
    // setBitmapBits takes its row stride from this field, so it must be set before the walk.
    RjRound.scanWidth = U16(Words(d));
    rj_WalkDisc(d, [bitmap](int row, int x1, int x2) { setBitmapBits(bitmap, U16(row), U16(x1), U16(x2)); });
}

void rj_PutRoundEnd(S32 x, S32 y) {
    const S64 twice = 2 * S64(HpglDb.db_pen_fixwidth);
    // The doubled 16.16 value is cut to whole pixels: 0x28000 becomes 0x50000, which gives d 5.
    const S64 d64 = twice >> 16;
    if (d64 < 1 || d64 > 0xFFFF) return;
    const U16 d = U16(d64);
    U32 bits;
    if (d <= kMaxRomDisc) {
        if (RjRound.DRAM_rj == 0 || RjRound.tableGeneration != ar_Generation()) return;
        bits = Get_U32(ar_Ptr(RjRound.DRAM_rj + 4 * d, 4));
    } else {
        ForgetStaleDiscs();
        U32 e =
            RjRound.rjBufList != 0 && Diameter(RjRound.rjBufList) == d ? RjRound.rjBufList : rj_FreeBuf(d);
        if (e == 0) {
            e = NewDisc(d);
            if (e == 0) return;
            SetLink(e, RjRound.rjBufList);
            RjRound.rjBufList = e;
        }
        // Stamped anew on each use, so a reused disc is kept until the latest page that needs it
        // has been printed.
        Put_U16(ar_Ptr(e, kDiscEntryHeader) + 4, PageStamp());
        bits = e + kDiscEntryHeader;
    }
    // An odd disc is centred on a pixel, so the point is floored to the pixel containing it; an
    // even one is centred on a pixel boundary, so the point is rounded to the nearest. A
    // coordinate of 10.75 gives 10 for d 5, with columns from -2 to 2 around it, and 11 for d 4,
    // with columns from -2 to 1.
    if (d & 1) {
        SortText.cpf_ptx_strx = x >> 16;
        SortText.cpf_ptx_stry = y >> 16;
    } else {
        SortText.cpf_ptx_strx = S32((S64(x) + 0x8000) >> 16);
        SortText.cpf_ptx_stry = S32((S64(y) + 0x8000) >> 16);
    }
    const U32 rowBytes = Words(d) * 2;
    // The largest d, 65535, halves to 32767, so both offsets fit an S16.
    PtxText.ptxChLeft = S16(-(d / 2));
    PtxText.ptxChTop = S16(d / 2);
    PtxText.ptxChWidth = d;
    PtxText.ptxChHeight = d;
    PtxText.ptxILPCh = ar_Ptr(bits, size_t(rowBytes) * d);
    PtxText.ptxByteOrWord = kRows16;
    SortText.sort_RoundTag = 1;
    ptx_HPGLRoundJoin();
    SortText.sort_RoundTag = 0;
}

void rj_SetPattern() {
    switch (HpglDb.db_SV_type) {
        case 0: RjRound.cpf_Pattern = 0xFFFE; break;
        case 1:
        case 2: RjRound.cpf_Pattern = 0xFFFF; break;
        case 3:
        case 4: RjRound.cpf_Pattern = McHpgl16(kMcPenSelected) == 1 ? 0xFFFF : 0xFFFE; break;
        case 10:
        case 21: {
            const U16 n = HpglDb.db_SV_patNum;
            // Numbers 14 and 13 stand for white and solid here; any other number passes through as
            // the pattern code.
            RjRound.cpf_Pattern = n == 14 ? 0xFFFE : n == 13 ? 0xFFFF : n;
            break;
        }
        case 11: {  // the raster-fill pattern, when it exists at the page's turn
            const U16 index = U16(HpglDb.db_SV_patNum - 1), angle = HpglDb.db_ROwithOrient;
            const U32 turned = Uev_ObjectList() ? rf_getRFptr_obj(index, angle) : rf_getRFptr(index, angle);
            RjRound.cpf_Pattern = turned != 0 ? 99 : 0xFFFF;
            break;
        }
        case 22: {  // the active PCL user pattern, when it exists at the page's turn
            const U16 angle = HpglDb.db_ROwithOrient;
            // The object-list lookup takes quarter turns, so an angle of 270 goes in as 3, while
            // the other takes the angle itself.
            const U32 pattern = Uev_ObjectList() ? GetPCLUserDefPat(U16(angle / 90))
                                                 : rf_getPCLRFptr(HpglDb.db_SV_patNum, angle);
            RjRound.cpf_Pattern = pattern != 0 ? 0xFFFD : 0xFFFF;
            break;
        }
        // Any other fill type leaves the previous pattern code in force.
        default: break;
    }
}

const ModuleHooks kHooks("rj_round", {
    FRESH_HOOK(RjRound),
});
