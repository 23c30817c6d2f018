/*
 * Turns drawing calls into encoded orders and appends them to the lists of the page bands they
 * touch. The drawing writers build an order in the shared staging buffer and pass it with a band
 * range to sb_PutCmd, which copies it and stores it per band or cuts a blit at band boundaries.
 * Raster operation, tile and source pitch travel as separate state orders that must precede the
 * drawing using them. Two records per band track these: BaseOrder for what the band's present list
 * holds, dl_stLastState for what the band last had, from which lost state is written again.
 */
#include "band/dl_displist.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

#include "band/dl_orders.hpp"
#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"

namespace {

// `cmy_rop`: a PCL code (1 is white) in the display list's sense (1 is black): the three inputs
// and the output complemented, which is the complement of the code with its bits reversed.
constexpr std::array<U8, 256> cmy_rop = [] {
    std::array<U8, 256> t{};
    for (U32 c = 0; c < 256; ++c) {
        U32 reversed = 0;
        for (U32 bit = 0; bit < 8; ++bit)
            if (c & (1u << bit)) reversed |= 0x80u >> bit;
        // Code 252 is 11111100 in binary; reversed it is 00111111, and the complement of that is
        // 0xC0. Reversing the bits complements the three inputs, since bit n moves to bit 7 - n.
        t[c] = U8(~reversed);
    }
    return t;
}();
static_assert(cmy_rop[252] == 0xC0 && cmy_rop[0xF0] == 0xF0 && cmy_rop[0xCC] == 0xCC && cmy_rop[0] == 0xFF);

U32 BandLimit() { return std::min<U32>(GetMaxBandCount(), kMaxBands); }

// The % operator keeps the sign of its left operand, so a negative remainder is lifted into 0 to b
// - 1: -3 modulo 16 gives 13. b must be positive.
inline S64 FloorMod(S64 a, S64 b) {
    const S64 r = a % b;
    return r < 0 ? r + b : r;
}

// ---- State cache -----------------------------------------------------------------------------

// Assembles the state order of one cache field with the values in v; returns its size.
U32 AssembleState(U16 field, const TY_BASE_ORDER& v, U8* out) {
    switch (field) {
        case kBoBoolD: out[0] = kDlBoolD, out[1] = U8(v.uwBoolD); return 2;
        case kBoBoolSD: out[0] = kDlBoolSD, out[1] = U8(v.uwBoolSD); return 2;
        case kBoBoolPD: out[0] = kDlBoolPD, out[1] = U8(v.uwBoolPD); return 2;
        case kBoBoolSPD: out[0] = kDlBoolSPD, out[1] = U8(v.uwBoolSPD); return 2;
        case kBoTile:
            out[0] = kDlSetPbmap;
            Put_U16(out + 1, v.uwTileWidth);
            Put_U16(out + 3, v.uwTileHeight);
            Put_U32(out + 5, v.ulTileAddress);
            return 9;
        default:
            out[0] = kDlSetSbmap;
            Put_U16(out + 1, v.uwSourcePitch);
            return 3;
    }
}

bool SameState(const TY_BASE_ORDER& a, U16 field, const TY_BASE_ORDER& v) {
    // The values count only while the field's bit is set in uwStored; after a reset they are
    // filler and must not suppress a store.
    if (!(a.uwStored & field)) return false;
    switch (field) {
        case kBoBoolD: return a.uwBoolD == v.uwBoolD;
        case kBoBoolSD: return a.uwBoolSD == v.uwBoolSD;
        case kBoBoolPD: return a.uwBoolPD == v.uwBoolPD;
        case kBoBoolSPD: return a.uwBoolSPD == v.uwBoolSPD;
        case kBoTile:
            return a.uwTileWidth == v.uwTileWidth && a.uwTileHeight == v.uwTileHeight &&
                   a.ulTileAddress == v.ulTileAddress;
        default: return a.uwSourcePitch == v.uwSourcePitch;
    }
}

void RecordState(TY_BASE_ORDER& a, U16 field, const TY_BASE_ORDER& v) {
    switch (field) {
        case kBoBoolD: a.uwBoolD = v.uwBoolD; break;
        case kBoBoolSD: a.uwBoolSD = v.uwBoolSD; break;
        case kBoBoolPD: a.uwBoolPD = v.uwBoolPD; break;
        case kBoBoolSPD: a.uwBoolSPD = v.uwBoolSPD; break;
        case kBoTile:
            a.uwTileWidth = v.uwTileWidth;
            a.uwTileHeight = v.uwTileHeight;
            a.ulTileAddress = v.ulTileAddress;
            break;
        default: a.uwSourcePitch = v.uwSourcePitch; break;
    }
    a.uwStored = U16(a.uwStored | field);
}

// Stores one state order into one band; the cache records it only once it is stored.
bool StoreState(U32 band, U16 field, const TY_BASE_ORDER& v) {
    // Nine bytes hold the largest state order, the tile with its opcode, two 16-bit sizes and
    // 32-bit address.
    U8 order[9];
    const U32 size = AssembleState(field, v, order);
    for (int attempt = 0; attempt < kSbStoreAttempts; ++attempt) {
        const int result = sb_AppendOrder(order, size, band);
        if (result == kSbFailed) return false;
        if (result == kSbStored) {
            // Recording a value whose order never reached the list would make SameState skip later
            // writes of it, and drawings would run with the wrong state.
            RecordState(DlDisplist.BaseOrder[band], field, v);
            RecordState(DlDisplist.dl_stLastState[band], field, v);
            return true;
        }
    }
    return false;
}

void WriteState(U16 field, const TY_BASE_ORDER& v, S32 first, S32 last) {
    first = std::max<S32>(first, 0);
    last = std::min<S32>(last, S32(kMaxBands) - 1);
    // Bands that already hold the value get no second order. A failed store leaves the cache
    // unchanged, so the next write of the same value tries that band again.
    for (S32 b = first; b <= last; ++b)
        if (!SameState(DlDisplist.BaseOrder[b], field, v)) StoreState(U32(b), field, v);
}

// The state fields a drawing order uses.
U16 StateUsedBy(U8 op) {
    switch (op) {
        case kDlSl2bD:
        case kDlBlt2bD: return kBoBoolD;
        case kDlBlt2bSD:
        case kDlBlt2bXD: return kBoBoolSD;
        case kDlSl2bPD:
        case kDlBlt2bPD: return kBoBoolPD | kBoTile;
        case kDlBlt2bSPD: return kBoBoolSPD | kBoTile | kBoPitch;
        // A scaled blit carries its source pitch in the order itself, so the pitch state is not
        // asked for here.
        case kDlBlt2bXPD: return kBoBoolSPD | kBoTile;
        default: return 0;
    }
}

// Writes again the state the order uses that the band's list lacks but the band had.
bool EnsureState(U32 band, U8 op) {
    const TY_BASE_ORDER& last = DlDisplist.dl_stLastState[band];
    // A field is rewritten only if the order uses it, the present list lacks it and an earlier
    // value is known. If the list has the tile but lost the raster operation, just the latter is
    // stored; state the band never had is passed over.
    const U16 missing = U16(StateUsedBy(op) & ~DlDisplist.BaseOrder[band].uwStored & last.uwStored);
    for (U16 field : {kBoBoolD, kBoBoolSD, kBoBoolPD, kBoBoolSPD, kBoTile, kBoPitch})
        if ((missing & field) && !StoreState(band, field, last)) return false;
    return true;
}

// Stores a drawing order into one band, after the state it uses.
bool StoreDrawing(const U8* order, U32 size, U32 band) {
    for (int attempt = 0; attempt < kSbStoreAttempts; ++attempt) {
        // The check is repeated on every attempt, because after kSbNewPage the band may have a
        // fresh list in which the state has to come before the drawing again.
        if (!EnsureState(band, order[0])) return false;
        const int result = sb_AppendOrder(order, size, band);
        if (result != kSbNewPage) return result == kSbStored;
    }
    return false;
}

// The source pitch and tile height the executor will have for the band's next order.
U32 BandSourcePitch(U32 band) {
    // Read from the last state rather than BaseOrder, so that the value is still known after the
    // band's list was reset; EnsureState puts the same value back before the drawing. 0 means no
    // pitch was ever recorded.
    const TY_BASE_ORDER& s = DlDisplist.dl_stLastState[band];
    return (s.uwStored & kBoPitch) ? s.uwSourcePitch : 0;
}
U32 BandTileHeight(U32 band) {
    const TY_BASE_ORDER& s = DlDisplist.dl_stLastState[band];
    return (s.uwStored & kBoTile) ? s.uwTileHeight : 0;
}

// ---- Splitter ---------------------------------------------------------------------------------

bool IsBlit(U8 op) { return op >= kDlBlt2bD && op <= kDlBlt2bXPD && uwaByteSizeGpOd[op] >= 9; }

// Byte offset of the 16-bit pattern row in each patterned blit, 0 for blits without one. It must
// match where the writers below put py.
int PatternYAt(U8 op) {
    switch (op) {
        case kDlBlt2bPD: return 11;
        case kDlBlt2bSPD: return 16;
        case kDlBlt2bXPD: return 20;
        default: return 0;
    }
}

// The position is a byte address plus a bit from 0 to 7. Starting at bit 5 and moving 20 bits
// gives 25: three bytes on, at bit 1.
void AdvanceSource(U32& source, U32& firstBit, U64 bits) {
    const U64 at = firstBit + bits;
    source = U32(source + (at >> 3));
    firstBit = U32(at & 7);
}

// Cuts a blit at every band boundary it crosses; each piece goes to its band.
void SplitBlit(U8* order, U32 size, S32 last) {
    // The order is edited in place from piece to piece, so it must be the caller's own copy. A
    // band width of 0 would divide by zero when the destination is taken apart into x and y.
    const U32 bw = SbBandstore.uwBandWidth;
    if (!bw) return;
    const U8 op = order[0];
    const U32 limit = BandLimit();
    const U32 dest = Get_U32(order + 1);
    const U64 x = dest % bw;
    U64 y = dest / bw;
    const U32 width = Get_U16(order + 5);
    U32 remaining = Get_U16(order + 7);
    const bool source = op == kDlBlt2bSD || op == kDlBlt2bSPD || op == kDlBlt2bXD || op == kDlBlt2bXPD;
    const bool scaled = op == kDlBlt2bXD || op == kDlBlt2bXPD;
    const int pyAt = PatternYAt(op);
    U32 src = source ? Get_U32(order + 10) : 0;
    U32 firstBit = order[9];
    S64 py = pyAt ? Get_U16(order + pyAt) : 0;
    const U16 desc = scaled ? Get_U16(order + 16) : 0;
    const U32 yRepeat = (desc >> 4) & 15;
    U32 yPhase = desc & 15;
    const U64 scaledPitch = scaled ? Get_U16(order + 14) : 0;

    for (U32 prevH = 0; remaining > 0;) {
        const U32 band = U32(y / kBandLines);
        // Rows beyond the given range or the page's last band are dropped.
        if (band > U32(last) || band >= limit) break;
        // A piece ends at the band boundary: a blit of 30 rows starting 10 rows above one first
        // gets a piece of 10 rows.
        const U32 h = std::min<U32>(remaining, kBandLines - U32(y % kBandLines));
        if (prevH) {
            // Move on by the previous piece's rows: its source rows and its tile rows.
            if (scaled && yPhase <= yRepeat) {  // (a phase beyond its repeat draws nothing)
                // Each source row serves yRepeat + 1 rows; the row phase carries the rows a
                // source row has already served into the next piece.
                const U32 r = yRepeat + 1;
                // With yRepeat 2 each source row serves 3 rows. From phase 1, a piece of 10 rows
                // moves the source (1 + 10) / 3 = 3 rows on and leaves phase 2 for the next piece.
                AdvanceSource(src, firstBit, scaledPitch * ((yPhase + prevH) / r));
                yPhase = (yPhase + prevH) % r;
            } else if (source) {
                const U32 pitch = BandSourcePitch(band);
                // Pitches count bits. Without a recorded pitch the rows are taken as packed at the
                // blit's width.
                AdvanceSource(src, firstBit, U64(pitch ? pitch : width) * prevH);
            }
            if (pyAt) {
                const S64 th = BandTileHeight(band);
                // py counts down the rows left in the tile, from th to 1. With height 16, py 5 and
                // 10 rows drawn, the tile ends after 5 rows and 5 of the next are used: 16 - (21
                // mod 16) = 11 are left. An exact end gives th, not 0.
                if (th) py = th - FloorMod(S64(prevH) + th - py, th);
            }
            Put_U32(order + 1, U32(x + y * bw));
            if (source) {
                order[9] = U8(firstBit);
                Put_U32(order + 10, src);
            }
            // Only the row phase in the low four bits changes; the repeat and the x scale stay.
            if (scaled) Put_U16(order + 16, U16((desc & 0xFFF0) | yPhase));
            if (pyAt) Put_U16(order + pyAt, U16(py));
        }
        Put_U16(order + 7, U16(h));
        StoreDrawing(order, size, band);
        y += h;
        remaining -= h;
        prevH = h;
    }
}

void EarlyCheck(S32 first, S32 last) {
    first = std::max<S32>(first, 0);
    last = std::min<S32>(last, S32(kMaxBands) - 1);
    for (S32 b = first; b <= last; ++b)
        if (StatusAlloc(U32(b))) PreRender(U32(b));
}

// ---- Drawing writers ----------------------------------------------------------------------------

// Cuts a mark at the page's right and bottom edge; false when nothing of it is on the page.
bool ClipToPage(S32 x, S32 y, S32& w, S32& h) {
    // A mark starting left of or above the page is dropped whole, not cut; only the right and
    // bottom edges trim it. On a page 100 dots wide, x 90 with width 20 becomes width 10.
    if (w <= 0 || h <= 0 || x < 0 || y < 0) return false;
    const S32 pw = McVar.printableWidth, ph = McVar.printableHeight;
    if (x >= pw || y >= ph) return false;
    w = std::min(w, pw - x);
    h = std::min(h, ph - y);
    return true;
}

// A dot index from the page's origin, which SplitBlit divides back into x and y; this needs x
// below the band width. At a width of 4800, x 100 and y 2 give 9700.
U32 Destination(S32 x, S32 y) { return U32(U64(U32(x)) + U64(U32(y)) * SbBandstore.uwBandWidth); }

// Bytes 0-8 of a blit, then its band range to the splitter.
U8* StartBlit(U8 op, S32 x, S32 y, S32 w, S32 h) {
    U8* o = SbBandstore.sb_CmdBlkPutBuf;
    o[0] = op;
    Put_U32(o + 1, Destination(x, y));
    Put_U16(o + 5, U16(w));
    Put_U16(o + 7, U16(h));
    return o;
}

// The last band comes from the last row, y + h - 1, so a blit ending exactly on a boundary does
// not claim the band below.
void PutBlit(U32 size, S32 y, S32 h) { sb_PutCmd(size, y / S32(kBandLines), (y + h - 1) / S32(kBandLines)); }

void PutSource(U8* o, U32 source, U8 firstBit) {
    o[9] = firstBit;
    Put_U32(o + 10, source);
}

// Stored descriptor: bits 12-15 x code, 8-11 x phase, 4-7 y repeat, 0-3 y phase.
U16 StoredScale(U16 scale) { return U16(((scale & 0x0F0F) << 4) | ((scale & 0xF0F0) >> 4)); }

}  // namespace

// The two masks share no bits, so the order of the steps does not matter. PCL code 252 starts as
// 0xC0; source transparency 0 alone makes it 0xE2, which keeps the destination wherever the source
// is 0.
U8 ConvertCmykRop3(U8 rop3, U32 sourceTransparency, U32 patternTransparency) {
    U32 code = cmy_rop[rop3];
    if (patternTransparency == 0) code = (code & ~0x0Cu) | 0x08u;
    if (sourceTransparency == 0) code = (code & ~0x33u) | 0x22u;
    return U8(code);
}

// ---- State writers ----------------------------------------------------------------------------

void dl_SET_BOOL_D(U32 flag, S32 first, S32 last) {
    TY_BASE_ORDER v{};
    v.uwBoolD = flag ? 255 : 0;
    WriteState(kBoBoolD, v, first, last);
}

void dl_SET_BOOL_SD(U8 rop, S32 first, S32 last) {
    TY_BASE_ORDER v{};
    v.uwBoolSD = rop;
    WriteState(kBoBoolSD, v, first, last);
}

void dl_SET_BOOL_HD_Value(U8 rop, S32 first, S32 last) {
    TY_BASE_ORDER v{};
    v.uwBoolPD = rop;
    WriteState(kBoBoolPD, v, first, last);
}

void dl_SET_BOOL_SHD_Value(U8 rop, S32 first, S32 last) {
    TY_BASE_ORDER v{};
    v.uwBoolSPD = rop;
    WriteState(kBoBoolSPD, v, first, last);
}

void dl_SET_SBMAP(U16 pitch, S32 first, S32 last) {
    TY_BASE_ORDER v{};
    v.uwSourcePitch = pitch;
    WriteState(kBoPitch, v, first, last);
}

void dl_SET_HTBMAP(U16 width, U16 height, U32 address4, S32 first, S32 last) {
    TY_BASE_ORDER v{};
    v.uwTileWidth = width;
    v.uwTileHeight = height;
    v.ulTileAddress = address4;
    WriteState(kBoTile, v, first, last);
}

void dl_SET_HTB_SBMAP(U16 width, U16 height, U32 address4, S32 first, S32 last, U16 pitch, U32 noPitch,
                      U8 rop) {
    dl_SET_HTBMAP(width, height, address4, first, last);
    dl_SET_BOOL_SHD_Value(rop, first, last);
    // A non-zero noPitch leaves each band's recorded pitch as it was.
    if (!noPitch) dl_SET_SBMAP(pitch, first, last);
}

// Takes a single band and stores the order even if the cache already holds the value, unlike the
// dl_SET writers. Returns 0 for a band range, a band outside the table, another opcode or a failed
// store.
U32 Set_BoolCode(U8 opcode, U8 rop, S32 band, S32 band2) {
    if (band != band2 || band < 0 || band >= S32(kMaxBands)) return 0;
    TY_BASE_ORDER v{};
    U16 field;
    switch (opcode) {
        case kDlBoolD: field = kBoBoolD, v.uwBoolD = rop; break;
        case kDlBoolSD: field = kBoBoolSD, v.uwBoolSD = rop; break;
        case kDlBoolPD: field = kBoBoolPD, v.uwBoolPD = rop; break;
        case kDlBoolSPD: field = kBoBoolSPD, v.uwBoolSPD = rop; break;
        default: return 0;
    }
    return StoreState(U32(band), field, v) ? 1 : 0;
}

// ---- Drawing writers ----------------------------------------------------------------------------

void Blt2bb_d(S32 x, S32 y, S32 width, S32 height) {
    if (!ClipToPage(x, y, width, height)) return;
    StartBlit(kDlBlt2bD, x, y, width, height);
    PutBlit(uwaByteSizeGpOd[kDlBlt2bD], y, height);
}

void Blt2bb_shd_new(S32 x, S32 y, S32 width, S32 height, U32 source, U8 firstBit, U16 px, U16 py) {
    if (!ClipToPage(x, y, width, height)) return;
    U8* o = StartBlit(kDlBlt2bSPD, x, y, width, height);
    PutSource(o, source, firstBit);
    // The order has no pitch field; the source pitch comes from the band's state, so dl_SET_SBMAP
    // has to come first.
    Put_U16(o + 14, px);
    Put_U16(o + 16, py);
    PutBlit(uwaByteSizeGpOd[kDlBlt2bSPD], y, height);
}

void Blt2bb_xd_new(S32 x, S32 y, S32 width, S32 height, U32 source, U8 firstBit, U16 pitch, U16 scale) {
    if (!ClipToPage(x, y, width, height)) return;
    U8* o = StartBlit(kDlBlt2bXD, x, y, width, height);
    PutSource(o, source, firstBit);
    Put_U16(o + 14, pitch);
    Put_U16(o + 16, StoredScale(scale));
    PutBlit(uwaByteSizeGpOd[kDlBlt2bXD], y, height);
}

void Blt2bb_xhd_new(S32 x, S32 y, S32 width, S32 height, U32 source, U8 firstBit, U16 pitch, U16 scale,
                    U16 px, U16 py) {
    if (!ClipToPage(x, y, width, height)) return;
    U8* o = StartBlit(kDlBlt2bXPD, x, y, width, height);
    PutSource(o, source, firstBit);
    Put_U16(o + 14, pitch);
    Put_U16(o + 16, StoredScale(scale));
    Put_U16(o + 18, px);
    Put_U16(o + 20, py);
    PutBlit(uwaByteSizeGpOd[kDlBlt2bXPD], y, height);
}

// The order goes whole to the band of row y and is never cut at a boundary. The table address is
// stored halved, so an odd one would lose its lowest bit.
void Sl2bb_d(S32 x, S32 y, U32 table) {
    if (x < 0 || y < 0) return;
    U8* o = SbBandstore.sb_CmdBlkPutBuf;
    o[0] = kDlSl2bD;
    Put_U32(o + 1, Destination(x, y));
    Put_U32(o + 5, table / 2);
    const S32 band = y / S32(kBandLines);
    sb_PutCmd(uwaByteSizeGpOd[kDlSl2bD], band, band);
}

void Sl2bb_hd(S32 x, S32 y, U16 px, U16 py, U32 patternStart, U32 halftoneTable, U32 table) {
    (void)patternStart;
    (void)halftoneTable;
    if (x < 0 || y < 0) return;
    U8* o = SbBandstore.sb_CmdBlkPutBuf;
    o[0] = kDlSl2bPD;
    Put_U32(o + 1, Destination(x, y));
    Put_U16(o + 5, px);
    Put_U16(o + 7, py);
    Put_U32(o + 9, table / 2);
    const S32 band = y / S32(kBandLines);
    sb_PutCmd(uwaByteSizeGpOd[kDlSl2bPD], band, band);
}

void sb_PutCmd(U32 size, S32 first, S32 last) {
    // The size bound protects the local copy below. A range wholly above the page is refused,
    // while one that only starts above it is clamped to band 0.
    if (size == 0 || size > kDlMaxOrderBytes || last < first || last < 0) return;
    // The order is taken out of the staging buffer: a page eject while it is stored clears it.
    U8 order[kDlMaxOrderBytes];
    std::memcpy(order, SbBandstore.sb_CmdBlkPutBuf, size);
    const U8 op = order[0];
    const bool drawing = dl_IsDrawingOpcode(op);
    first = std::max<S32>(first, 0);
    if (first != last && IsBlit(op)) {
        SplitBlit(order, size, last);
    } else {
        // With no bands on the page the end is -1 and nothing is stored.
        const S32 end = std::min<S32>(last, S32(BandLimit()) - 1);
        for (S32 b = first; b <= end; ++b) {
            if (drawing) {
                StoreDrawing(order, size, U32(b));
            } else {
                // Orders that draw nothing go in without touching the state cache; only kSbNewPage
                // leads to another attempt.
                for (int attempt = 0; attempt < kSbStoreAttempts; ++attempt)
                    if (sb_AppendOrder(order, size, U32(b)) != kSbNewPage) break;
            }
        }
    }
    if (drawing) EarlyCheck(first, last);
}

// ---- Other operations -----------------------------------------------------------------------------

void Set_CompressedBand(U32 band, U32 address, U32 size, U32 kind) {
    if (band >= kMaxBands || !SbBandstore.pastPageImage) return;
    // The block holds separate tables of 32-bit words for kind, size and address, each indexed by
    // band, hence the factor 4.
    U8* t = ar_Ptr(SbBandstore.pastPageImage, kSbPageImageWords * 4);
    Put_U32(t + 4 * (kPiKind + band), kind);
    Put_U32(t + 4 * (kPiSize + band), size);
    Put_U32(t + 4 * (kPiAddress + band), address);
}

void rgp_TableRls(U32 chain, const KcGroup* table) {
    // The guard ends the walk after 2^26 nodes, so a chain that loops back on itself cannot hang
    // the release.
    for (U64 guard = 0; chain && guard < (U64(1) << 26); ++guard) {
        const U8* node = ar_Ptr(chain, 12);
        const U32 units = Get_U16(node);
        // The link is read before the node's blocks are freed, as the node lies in them. A unit
        // count of 0 frees one block.
        const U32 next = Get_U32(node + 8);
        sp_FreeBlocks(table, chain, units ? units : 1);
        chain = next;
    }
}

// Clearing uwStored is what makes every field count as absent. With keepLast the last states
// survive, so the next drawing into a band writes its state again; without it nothing is left to
// restore.
void dl_ResetBaseOrder(bool keepLast) {
    std::memset(DlDisplist.BaseOrder, 0xFF, sizeof DlDisplist.BaseOrder);
    for (TY_BASE_ORDER& r : DlDisplist.BaseOrder) r.uwStored = 0;
    if (keepLast) return;
    std::memset(DlDisplist.dl_stLastState, 0xFF, sizeof DlDisplist.dl_stLastState);
    for (TY_BASE_ORDER& r : DlDisplist.dl_stLastState) r.uwStored = 0;
}

// Forgets what one band's list holds but leaves dl_stLastState alone, from which EnsureState
// refills the new list.
void dl_ResetBandState(U32 band) {
    if (band >= kMaxBands) return;
    TY_BASE_ORDER& r = DlDisplist.BaseOrder[band];
    r.uwBoolD = r.uwBoolSD = r.uwBoolPD = r.uwBoolSPD = 0xFFFF;
    r.uwTileWidth = r.uwTileHeight = r.uwSourcePitch = 0xFFFF;
    r.uwStored = 0;
}

const ModuleHooks kHooks("dl_displist", {
    FRESH_HOOK(DlDisplist),
});
