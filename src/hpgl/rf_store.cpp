/*
 * Reads the RF command into one of sixteen slots as a bit image, a pen grid with its halftoned
 * image, or grey bytes, depending on the object-list path and the colour mode. Drawing asks for a
 * slot at an angle and gets the address of a node. That node is reused when the slot's chain
 * already holds the angle, and otherwise built and put at the chain's head. Clearing a slot frees
 * its stored image at once but moves its chain to the trash list, since pages still in work may
 * refer to the copies. Page release then frees trashed nodes by comparing their stamps with the
 * count of completed pages. All of this state is in RfStore, linked by arena addresses, and a
 * slot's size and form must stay valid until its memory is released.
 */
#include "hpgl/rf_store.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "base/rq_alloc.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/pm_userpattern.hpp"
#include "graphics/prs_scale.hpp"
#include "hpgl/cpg_fill.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/rj_round.hpp"
#include "hpgl/sl_output.hpp"
#include "pcl/crp_eject.hpp"

namespace {

constexpr U32 kBlockBytes = 64;
constexpr U16 kGreyWhite = 255;
constexpr U8 kFormBits = 0, kFormGrey = 1;

// Rounds up to whole blocks: 64 bytes take 1 block, 65 take 2.
U32 BlocksOf(U64 bytes) { return U32((bytes + kBlockBytes - 1) / kBlockBytes); }
bool ColourMode() { return McVar.colorMode == 1; }
bool ObjectList() { return Uev_ObjectList(); }
// One more than the pages checked in so far. With 7 checked in, a copy used now gets stamp 8, and
// cpi_searchRFpage lets it go only once the completed count has reached 8.
U32 Stamp() { return U32(KcCall(KcMiscel::GetCheckInCount)) + 1; }
RFTrashNode* Node(U32 address) { return ar_Ptr<RFTrashNode>(address); }

// Bytes of an image of the given form: 1-bit images are one continuous bit string rounded up to
// whole words; a stored 1-bit image (rows) has whole words per row.
U64 TurnedBytes(U8 form, U32 w, U32 h) { return form == kFormGrey ? U64(w) * h : (U64(w) * h + 31) / 32 * 4; }
// Works from the slot's present width, height and grey flag, so it must be called before any of
// them is reset. A bit image 40 pixels wide takes 2 words, or 8 bytes, for each row.
U64 StoredBytes(S16 i) {
    if (RfStore.rf_SlotGrey[i]) return U64(RfStore.cpi_RFwidth[i]) * RfStore.cpi_RFheight[i];
    return (U64(RfStore.cpi_RFwidth[i]) + 31) / 32 * 4 * RfStore.cpi_RFheight[i];
}

// The block count is worked out again from form and size because the node's own count keeps only
// 16 bits. A grey copy of 4096 x 4096 has 262144 blocks, which would read back as 0.
void FreeNode(U32 address) {
    const RFTrashNode n = *Node(address);
    mm_RlsBlk(ar_Ptr(n.image), BlocksOf(TurnedBytes(n.form, n.width, n.height)));
    mm_RlsBlk(Node(address), 1);
}

// After RF: the raster-fill selections take the new size, the line type starts again.
void FollowUp() {
    cpg_set_RF_offset();
    cpg_reset_LT();
    rj_SetPattern();
}

// Memory for a stored image on the display-list path: an eject of a marked page gives memory back.
void* RequestStored(U32 blocks) {
    void* p = mm_ReqBlk(blocks);
    if (!p && sb_DataExist()) {
        crp__FfPage();
        p = mm_ReqBlk(blocks);
    }
    return p;
}

bool IndexOk(S16 n) { return n >= 1 && n <= kRFPatterns; }

// Index, width and height of RF; false when the command ends with nothing changed. `sized` says
// whether width and height were both given.
bool ReadHeader(S16* slot, U32* width, U32* height, bool* sized) {
    *sized = false;
    // The number of parameters selects the action: none gives slot -1, which empties the whole
    // store; an index alone, or an index and a width, leaves `sized` false, which empties that one
    // slot.
    if (cpi_nextIsTerm()) {
        *slot = -1;
        return true;
    }
    const S16 index = cpi_getci();
    if (CpiParams.cpi_ParserError || !IndexOk(index)) return false;
    *slot = S16(index - 1);
    if (cpi_nextIsTerm()) return true;
    const S32 w = cpi_getci();
    if (CpiParams.cpi_ParserError) return false;
    if (cpi_nextIsTerm()) return true;
    const S32 h = cpi_getci();
    // A side below 1 ends the command with the old pattern kept, while a side above kRFMaxSide is
    // cut to 4096 and the pattern is still read.
    if (CpiParams.cpi_ParserError || w < 1 || h < 1) return false;
    *width = U32(std::min<S32>(w, kRFMaxSide));
    *height = U32(std::min<S32>(h, kRFMaxSide));
    *sized = true;
    return true;
}

// The slot must already describe the block it owns, because cpi_clearRF computes the size to
// release from those fields. The readers therefore fill them in before they read the first pixel.
void FailSlot(S16 slot) {
    cpi_clearRF(slot);
    FollowUp();
}

// The pixels are packed as one bit string without row padding, although the block is sized for
// whole words per row. A 10 x 10 pattern fills 4 words of the 10 reserved; rf_Rot reads it back in
// the same packing.
void ReadMono(S16 slot, U32 w, U32 h) {
    const U32 words = (w + 31) / 32 * h;
    const U32 blocks = BlocksOf(U64(words) * 4);
    void* image = RequestStored(blocks);
    // The slot was emptied before the read and gets its fields only below, so a failed request
    // leaves it consistently empty.
    if (!image) return FollowUp();
    RfStore.cpi_RFsourcePtr[slot] = ar_Addr(image);
    RfStore.cpi_RFsourceSize[slot] = U16(blocks);
    RfStore.cpi_RFwidth[slot] = U16(w);
    RfStore.cpi_RFheight[slot] = U16(h);
    U32* out = static_cast<U32*>(image);
    std::memset(out, 0, size_t(blocks) * kBlockBytes);
    const U32 total = w * h;
    for (U32 done = 0, i = 0; done < total; done += 32, ++i) {
        if (cpi_nextIsTerm()) break;
        // The last word may be partial: for 100 pixels the fourth call asks for 4, and the
        // remaining bits stay 0.
        out[i] = cpi_getBitWord(std::min<U32>(32, total - done));
        if (CpiParams.cpi_ParserError) return FailSlot(slot);
    }
    FollowUp();
}

// A pen number of RF in colour mode, unsigned (a value of 32768 and more is no negative pen).
U32 ReadPen() { return U16(cpi_getColorRFi()); }

// The palette entry a pen stands for: a pen past the palette wraps.
U8 PenGrey(U32 pen, bool byRemainder) {
    // Without a palette, or with an empty one, each pen counts as white.
    const PalData* pal = ColorCommands.pActivePalData;
    if (!pal || pal->count == 0) return kGreyWhite;
    const U32 n = std::min<U32>(pal->count, kPaletteEntries);
    if (pen >= n) {
        if (byRemainder) {
            // Wraps over entries 1 to n - 1, so that a pen past the palette never lands on entry
            // 0. With 8 entries, pen 8 gives 1 and pen 14 gives 7. The plain remainder below would
            // give 0 and 6.
            pen = n > 1 ? pen % (n - 1) : 0;
            if (pen == 0) pen = n - 1;
        } else {
            pen %= n;
        }
    }
    return pal->entries[pen][3];
}

// Keeps pen numbers rather than greys, so that MakeRFPattern can build the image again from the
// same grid when the palette has changed.
void ReadColour(S16 slot, U32 w, U32 h) {
    U8* grid = static_cast<U8*>(MAlloc(w * h));
    if (!grid) return FollowUp();
    // Pixels the command leaves out stay pen 0.
    std::memset(grid, 0, size_t(w) * h);
    RfStore.cpi_RFPenNum[slot] = ar_Addr(grid);
    RfStore.cpi_RFOrgWidth[slot] = U16(w);
    RfStore.cpi_RFOrgHeight[slot] = U16(h);
    for (U32 i = 0; i < w * h; ++i) {
        if (cpi_nextIsTerm()) break;
        grid[i] = U8(ReadPen());
        if (CpiParams.cpi_ParserError) return FailSlot(slot);
    }
    // The result is not checked: on failure the slot keeps its grid but has width 0, and GetTurned
    // treats it as empty.
    MakeRFPattern(slot);
    FollowUp();
}

void ReadObject(S16 slot, U32 w, U32 h) {
    const U32 blocks = BlocksOf(U64(w) * h);
    U8* image = static_cast<U8*>(mm_ReqBlk(blocks));
    if (!image) return FollowUp();
    RfStore.cpi_RFsourcePtr[slot] = ar_Addr(image);
    RfStore.cpi_RFsourceSize[slot] = U16(blocks);
    RfStore.cpi_RFwidth[slot] = U16(w);
    RfStore.cpi_RFheight[slot] = U16(h);
    // Must be set before the pixels are read: a release after a parser error would otherwise count
    // the block as a bit image and give back too few blocks.
    RfStore.rf_SlotGrey[slot] = true;
    std::memset(image, 0, size_t(blocks) * kBlockBytes);
    const bool colour = ColourMode();
    for (U32 i = 0; i < w * h; ++i) {
        if (cpi_nextIsTerm()) break;
        const U32 pen = ReadPen();
        if (CpiParams.cpi_ParserError) return FailSlot(slot);
        // Without colour a used pixel becomes 0 and an unused one 255, the reverse of the bit
        // images, where a nonzero pen sets the bit.
        image[i] = colour ? PenGrey(pen, false) : (pen ? 0 : kGreyWhite);
    }
    FollowUp();
}

// Source pixel of the stored image for a destination pixel of a turn.
void SourceOf(S16 angle, U32 w, U32 h, U32 x, U32 y, U32* sx, U32* sy) {
    // Maps backwards, from destination to source, so that each destination pixel is written once.
    // For a 3 x 2 source turned by 90, destination (0, 0) takes source (2, 0), the top right
    // pixel, which makes the turn counter-clockwise. Case -2 stays inside the source only when it
    // is square.
    switch (angle) {
        case 90: *sx = w - 1 - y, *sy = x; break;
        case 180: *sx = w - 1 - x, *sy = h - 1 - y; break;
        case 270: *sx = y, *sy = h - 1 - x; break;
        case -1: *sx = w - 1 - x, *sy = y; break;
        case -2: *sx = y, *sy = x; break;
        default: *sx = x, *sy = y; break;
    }
}
bool Quarter(S16 angle) { return angle == 90 || angle == 270; }

// Turns a bit source (read by `bit`) into the continuous bit string at `out` (cleared).
template <class Bit>
void TurnBits(S16 angle, U32 w, U32 h, U8* out, Bit bit) {
    const U32 dw = Quarter(angle) ? h : w, dh = Quarter(angle) ? w : h;
    // The bit number runs on across rows, so the copy has no row padding. In the 2 x 3 result of a
    // 3 x 2 source turned by 90, pixel (1, 2) is bit 5, mask 0x04 of byte 0. Bits are only ever
    // set, hence the need for a cleared destination.
    U64 i = 0;
    for (U32 y = 0; y < dh; ++y)
        for (U32 x = 0; x < dw; ++x, ++i) {
            U32 sx, sy;
            SourceOf(angle, w, h, x, y, &sx, &sy);
            if (bit(sx, sy)) out[i / 8] |= U8(0x80u >> (i % 8));
        }
}

void TurnGrey(S16 angle, U32 w, U32 h, const U8* src, U8* out) {
    const U32 dw = Quarter(angle) ? h : w, dh = Quarter(angle) ? w : h;
    for (U32 y = 0; y < dh; ++y)
        for (U32 x = 0; x < dw; ++x) {
            U32 sx, sy;
            SourceOf(angle, w, h, x, y, &sx, &sy);
            out[size_t(y) * dw + x] = src[size_t(sy) * w + sx];
        }
}

// The newest copy of a chain with a new stamp, or 0: the fall-back when memory is short.
U32 Newest(S16 index) {
    // The copy may have another angle than the one asked for. It is stamped like a normal hit, so
    // that it outlives the current page if the slot is cleared.
    const U32 first = RfStore.cpi_RFnextPtr[index];
    if (first) Node(first)->stamp = Stamp();
    return first;
}

U32 GetTurned(U16 index, S16 angle, bool grey) {
    if (index >= kRFPatterns) return 0;
    const U32 w = RfStore.cpi_RFwidth[index], h = RfStore.cpi_RFheight[index];
    if (w == 0 || h == 0 || RfStore.cpi_RFsourcePtr[index] == 0) return 0;
    // A hit costs no memory and only renews the stamp, which must happen at each use, or the copy
    // could be freed while a later page still needs it.
    cpi_searchRFangle(RfStore.cpi_RFnextPtr[index], U16(angle));
    if (RfStore.cpi_searchRFstate == 0) {
        Node(RfStore.cpi_searchRFptr)->stamp = Stamp();
        return RfStore.cpi_searchRFptr;
    }
    const U8 form = grey ? kFormGrey : kFormBits;
    const U32 dw = Quarter(angle) ? h : w, dh = Quarter(angle) ? w : h;
    const U32 imageBlocks = BlocksOf(TurnedBytes(form, dw, dh));
    void* image = mm_ReqBlk(imageBlocks);
    void* node = image ? mm_ReqBlk(1) : nullptr;
    if (!node) {
        mm_RlsBlk(image, imageBlocks);
        return Newest(index);
    }
    // The requests may have ejected a page; the slot itself is not touched by an eject.
    RFTrashNode* n = static_cast<RFTrashNode*>(node);
    *n = {};
    n->angle = U16(angle);
    // The size after the turn is stored, not the slot's, because FreeNode computes the blocks to
    // release from it.
    n->width = U16(dw);
    n->height = U16(dh);
    n->image = ar_Addr(image);
    n->blocks = U16(imageBlocks);
    n->kind = RfStore.cpi_RFpattype[index];
    n->form = form;
    // Linking at the head keeps the chain newest first, which Newest relies on.
    n->next = RfStore.cpi_RFnextPtr[index];
    RfStore.cpi_RFnextPtr[index] = ar_Addr(node);
    n->stamp = Stamp();
    U8* out = static_cast<U8*>(image);
    std::memset(out, 0, size_t(imageBlocks) * kBlockBytes);
    const U64 srcBytes = grey ? U64(w) * h : StoredBytes(index);
    const U8* src = ar_Ptr(RfStore.cpi_RFsourcePtr[index], size_t(srcBytes));
    if (grey) {
        TurnGrey(angle, w, h, src, out);
    } else if (RfStore.cpi_RFPenNum[index]) {  // the halftoned image: rows of whole words, bytes in order
        // Matches the row length MakeRFPattern writes: its width is a multiple of 64 pixels, so
        // rows end on a word boundary.
        const U32 pitch = (w + 31) / 32 * 4;
        TurnBits(angle, w, h, out, [&](U32 x, U32 y) { return (src[size_t(y) * pitch + x / 8] >> (7 - x % 8)) & 1; });
    } else {
        RfStore.rf_SrcWidth = U16(w), RfStore.rf_SrcHeight = U16(h),
        RfStore.rf_SrcPtr = RfStore.cpi_RFsourcePtr[index];
        RfStore.rf_DataPtr = n->image, RfStore.rf_DataWidth = U16(dw), RfStore.rf_DataHeight = U16(dh);
        rf_Rot(angle);
    }
    return ar_Addr(node);
}

// Moves a slot's turned copies to the end of the trash list.
void TrashChain(S16 index) {
    const U32 chain = RfStore.cpi_RFnextPtr[index];
    if (!chain) return;
    // While this is set cpi_rlsRFpage returns at once, so it cannot free nodes while the list is
    // being joined.
    RfStore.cpi_stopTrashClean = 1;
    if (!RfStore.cpi_RFtrashPtr) {
        RfStore.cpi_RFtrashPtr = chain;
    } else {
        // The real end, however long the list: a chain left unattached would never be freed.
        U32 last = RfStore.cpi_RFtrashPtr;
        while (Node(last)->next) last = Node(last)->next;
        Node(last)->next = chain;
    }
    RfStore.cpi_RFnextPtr[index] = 0;
    RfStore.cpi_stopTrashClean = 0;
}

}  // namespace

U32 cpi_getBitWord(U32 count) {
    U32 word = 0;
    for (U32 i = 0; i < count && i < 32; ++i) {
        if (cpi_nextIsTerm()) break;
        const S16 v = cpi_getRFi();
        if (CpiParams.cpi_ParserError) return 0;
        // The first pixel goes to bit 31: pens 1, 0, 1 give 0xA0000000.
        if (v) word |= 0x80000000u >> i;
    }
    return word;
}

void cpi_RF_cmd() {
    if (HpglDb.db_PM_mode) return;
    S16 slot;
    U32 w = 0, h = 0;
    bool sized;
    if (!ReadHeader(&slot, &w, &h, &sized)) return;
    if (slot < 0) {
        cpi_RFdef();
        return FollowUp();
    }
    // Emptying comes before the new pattern is read, so the old image's memory is available to it.
    // If the new one then fails for lack of memory, the old one is gone too.
    cpi_clearRF(slot);
    if (!sized) return FollowUp();
    // Tested before the colour mode, because the object-list path stores grey bytes with and
    // without colour.
    if (ObjectList()) return ReadObject(slot, w, h);
    if (ColourMode()) return ReadColour(slot, w, h);
    ReadMono(slot, w, h);
}

void cpi_clearRF(U16 index) {
    if (index >= kRFPatterns) return;
    // Both fields are tested because a slot whose halftoning failed has width 0 but still owns a
    // pen grid.
    if (RfStore.cpi_RFwidth[index] == 0 && RfStore.cpi_RFPenNum[index] == 0) return;
    TrashChain(index);
    if (RfStore.cpi_RFsourcePtr[index])
        mm_RlsBlk(ar_Ptr(RfStore.cpi_RFsourcePtr[index]), BlocksOf(StoredBytes(index)));
    MFree(ar_Ptr(RfStore.cpi_RFPenNum[index]));
    RfStore.cpi_RFwidth[index] = RfStore.cpi_RFheight[index] = 0;
    RfStore.cpi_RFsourcePtr[index] = 0;
    RfStore.cpi_RFsourceSize[index] = 0;
    RfStore.cpi_RFOrgWidth[index] = RfStore.cpi_RFOrgHeight[index] = 0;
    RfStore.cpi_RFPenNum[index] = 0;
    RfStore.cpi_RFpattype[index] = 0;
    RfStore.rf_SlotGrey[index] = false;
}

void cpi_RFdef() {
    for (U16 i = 0; i < kRFPatterns; ++i) cpi_clearRF(i);
}

U16 MakeRFPattern(U16 index) {
    if (index >= kRFPatterns || RfStore.cpi_RFPenNum[index] == 0) return 0;
    const U32 w = RfStore.cpi_RFOrgWidth[index], h = RfStore.cpi_RFOrgHeight[index];
    // Repeats the pattern k times each way until its width is a multiple of 32. For w = 12 the
    // common divisor is 4, so k = 8 and W = 96; the doubled image is 192 pixels wide, 24 bytes a
    // row.
    const U32 k = 32 / std::gcd(w, 32u);
    const U64 W = U64(k) * w, H = U64(k) * h;
    // A copy made before stands for an older palette: it goes the way of a cleared pattern.
    TrashChain(index);
    if (RfStore.cpi_RFsourcePtr[index])
        mm_RlsBlk(ar_Ptr(RfStore.cpi_RFsourcePtr[index]), BlocksOf(StoredBytes(index)));
    // Reset before the checks below, so that each early return leaves a slot without an image but
    // with its pen grid. A width of 1025 ends that way: k = 32, W = 32800, and 2W = 65600 passes
    // 16 bits.
    RfStore.cpi_RFsourcePtr[index] = 0, RfStore.cpi_RFsourceSize[index] = 0,
    RfStore.cpi_RFwidth[index] = RfStore.cpi_RFheight[index] = 0;
    // The image is 2W x 2H: both must fit the 16-bit sizes and the grey image the memory.
    if (2 * W > 0xFFFF || 2 * H > 0xFFFF || W * H > 0x7FFFFFFFu) return 0;
    const U64 outPitch = 2 * W / 8, outBytes = outPitch * 2 * H;
    U8* grey = static_cast<U8*>(MAlloc(U32(W * H)));
    if (!grey) return 0;
    const U32 outBlocks = BlocksOf(outBytes);
    void* out = mm_TryReqBlk(outBlocks);
    if (!out) {
        MFree(grey);
        return 0;
    }
    const U8* pens = ar_Ptr(RfStore.cpi_RFPenNum[index], size_t(w) * h);
    for (U64 y = 0; y < H; ++y)
        for (U64 x = 0; x < W; ++x) grey[y * W + x] = PenGrey(pens[(y % h) * w + x % w], true);
    std::memset(out, 0, size_t(outBlocks) * kBlockBytes);
    prs_HalftoneUpright(ar_Addr(grey), U32(W), U32(H), U32(W), U32(2 * W), U32(2 * H), out);
    MFree(grey);
    RfStore.cpi_RFsourcePtr[index] = ar_Addr(out);
    RfStore.cpi_RFsourceSize[index] = U16(outBlocks);
    // From here on the slot's size is that of the halftoned image; the size of the pen grid stays
    // in cpi_RFOrgWidth and cpi_RFOrgHeight.
    RfStore.cpi_RFwidth[index] = U16(2 * W);
    RfStore.cpi_RFheight[index] = U16(2 * H);
    return 1;
}

// Takes its input from the work area in RfStore, which the caller fills, along with a cleared
// destination. An exchange of x and y on a source that is not square returns with the destination
// untouched.
void rf_Rot(S16 angle) {
    const U32 w = RfStore.rf_SrcWidth, h = RfStore.rf_SrcHeight;
    if (angle == -2 && w != h) return;
    const U32 dw = Quarter(angle) ? h : w, dh = Quarter(angle) ? w : h;
    const U32 pitch = (w + 31) / 32;
    const U32* src = ar_Ptr<U32>(RfStore.rf_SrcPtr, size_t(pitch) * 4 * h);
    U8* out = ar_Ptr(RfStore.rf_DataPtr, size_t(TurnedBytes(kFormBits, dw, dh)));
    // The stored rows are one continuous bit string: pixel i is bit 31 - i % 32 of word i / 32.
    TurnBits(angle, w, h, out, [&](U32 x, U32 y) {
        const U64 i = U64(y) * w + x;
        return (src[i / 32] >> (31 - i % 32)) & 1;
    });
}

U32 rf_getRFptr(U16 index, U16 angle) { return GetTurned(index, S16(angle), false); }
U32 rf_getRFptr_obj(U16 index, U16 angle) { return GetTurned(index, S16(angle), true); }

// On a hit cpi_prevRFptr is the node before the match, or 0 when the match is the first. Callers
// must go by cpi_searchRFstate: a search stopped by the limit leaves a nonzero pointer with state
// 1.
void cpi_searchRFangle(U32 chain, U16 angle) {
    RfStore.cpi_searchRFstate = 1;
    RfStore.cpi_prevRFptr = 0;
    RfStore.cpi_searchRFptr = chain;
    for (U32 n = 0; RfStore.cpi_searchRFptr && n < kRFSearchLimit; ++n) {
        if (Node(RfStore.cpi_searchRFptr)->angle == angle) {
            RfStore.cpi_searchRFstate = 0;
            return;
        }
        RfStore.cpi_prevRFptr = RfStore.cpi_searchRFptr;
        RfStore.cpi_searchRFptr = Node(RfStore.cpi_searchRFptr)->next;
    }
}

// Leaves cpi_prevRFptr alone at the start, unlike the angle search, so that cpi_rlsRFpage can
// resume in mid-list and still know the node before.
void cpi_searchRFpage(U32 node, U32 count) {
    RfStore.cpi_searchRFstate = 1;
    RfStore.cpi_searchRFptr = node;
    for (U32 n = 0; RfStore.cpi_searchRFptr && n < kRFSearchLimit; ++n) {
        if (Node(RfStore.cpi_searchRFptr)->stamp <= count) {
            RfStore.cpi_searchRFstate = 0;
            return;
        }
        RfStore.cpi_prevRFptr = RfStore.cpi_searchRFptr;
        RfStore.cpi_searchRFptr = Node(RfStore.cpi_searchRFptr)->next;
    }
}

// On success cpi_searchRFptr is the last node; an empty chain ends with state 1 and pointer 0.
void cpi_searchRFend(U32 node) {
    RfStore.cpi_searchRFstate = 1;
    RfStore.cpi_searchRFptr = node;
    for (U32 n = 0; RfStore.cpi_searchRFptr && n < kRFSearchLimit; ++n) {
        const U32 next = Node(RfStore.cpi_searchRFptr)->next;
        if (!next) {
            RfStore.cpi_searchRFstate = 0;
            return;
        }
        RfStore.cpi_searchRFptr = next;
    }
}

// The list is not sorted by stamp, so the walk goes on past nodes still in use. With stamps 5, 8,
// 6 and 6 pages completed, it frees 5 and makes 8 the head, steps over 8, then frees 6 and ends
// the list at 8.
void cpi_rlsRFpage() {
    if (RfStore.cpi_stopTrashClean || !RfStore.cpi_RFtrashPtr) return;
    const U32 completed = U32(KcCall(KcMiscel::GetCompleteCount));
    RfStore.cpi_prevRFptr = 0;
    U32 from = RfStore.cpi_RFtrashPtr;
    for (;;) {
        cpi_searchRFpage(from, completed);
        if (RfStore.cpi_searchRFstate != 0) return;
        // The link is read before FreeNode gives the node's block back. The previous node stays
        // valid, as it is one the search passed over.
        const U32 found = RfStore.cpi_searchRFptr, next = Node(found)->next;
        if (RfStore.cpi_prevRFptr)
            Node(RfStore.cpi_prevRFptr)->next = next;
        else
            RfStore.cpi_RFtrashPtr = next;
        FreeNode(found);
        from = next;
    }
}

U32 rf_getPCLRFptr(U16 id, U16 angle) {
    (void)id;
    UserDefPtn* r = pm_ActiveUserPattern();
    if (!r || r->width == 0 || r->height == 0) return 0;
    // The open order is closed before the tile is made again for another angle. The remembered
    // angle is in degrees here but in quarter turns in GetPCLUserDefPat, and both share the one
    // field.
    if (angle != RfStore.old_sort_angle) {
        CloseCurQpSLT();
        RfStore.old_sort_angle = angle;
    }
    switch (angle) {
        case 90: Degree90_pattern(r); break;
        case 180: Degree180_pattern(r); break;
        case 270: Degree270_pattern(r); break;
        default: Degree0_pattern(r); break;
    }
    return PmUserpattern.active_UDPdata;
}

U32 GetPCLUserDefPat(U16 turn) {
    UserDefPtn* r = pm_ActiveUserPattern();
    if (!r || r->width == 0 || r->height == 0) return 0;
    // Keeps whole turns out: 4 counts as 0 and 5 as 1.
    turn &= 3;
    if (turn != RfStore.old_sort_angle) {
        CloseCurQpSLT();
        RfStore.old_sort_angle = turn;
    }
    DegreeGrey_pattern(r, turn);
    return PmUserpattern.active_UDPdata;
}

namespace {

// The raster-fill patterns a printed page used are released after its user patterns.
constexpr S32 kRankReleaseFillPatterns = 300;

}  // namespace

// Nothing else in this module calls cpi_rlsRFpage, so trashed copies stay allocated until this
// hook runs.
const ModuleHooks kHooks("rf_store", {
    FRESH_HOOK(RfStore),
    HOOK(kPageRelease, kRankReleaseFillPatterns, cpi_rlsRFpage),
});
