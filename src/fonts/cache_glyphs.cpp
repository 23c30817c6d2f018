#include "fonts/cache_glyphs.hpp"

#include <algorithm>
#include <cstring>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/job_control.hpp"
#include "base/kcall.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/fl_download.hpp"
#include "fonts/fl_formats.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/ptx_text.hpp"
#include "fonts/rq_request.hpp"
#include "fonts/ss_mapping.hpp"
#include "platform/csp_player.hpp"

namespace {

constexpr U32 kSlotAbsent = 0xFFFFFFFF;
constexpr U16 kGlyphIndexGiven = 0x8000;
constexpr U32 kOrientationMask = 3;
constexpr U32 kSameExceptTurn = ~(kOrientationMask | kKeyRotated);

U16 PageStamp() { return U16(KcCall(KcMiscel::GetCheckInCount) + 1); }
U32 PrintedPages() { return U32(KcCall(KcMiscel::GetCompleteCount)); }

ResPhyFont* PhyFont(U32 face) {
    return ar_Ptr<ResPhyFont>(CacheGlyphs.resPhyFontTab + face * sizeof(ResPhyFont));
}

// ---- Cache indexes ----

U16 IndexCount(U32 desc) { return Get_U16(ar_Ptr(desc, 2)); }
U8* ListHead(U32 desc, U32 index) { return ar_Ptr(desc + kCacheDescHead + 4 * index, 4); }

U32 NewIndex(U16 count, U32 codeTable) {
    const S32 bytes = S32(kCacheDescHead + 4 * U32(count));
    U8* desc = static_cast<U8*>(rq_MAlloc(bytes));
    if (!desc) return 0;
    std::memset(desc, 0, size_t(bytes));
    Put_U16(desc, count);
    Put_U32(desc + 4, codeTable);
    return ar_Addr(desc);
}

void FreeIndex(U32 desc) {
    // The chain of extra blocks first: each block's first word links the next.
    for (U32 block = Get_U32(ar_Ptr(desc + 8, 4)); block;) {
        U8* b = ar_Ptr(block, 4);
        block = Get_U32(b);
        rq_MFree(b);
    }
    rq_MFree(ar_Ptr(desc, kCacheDescHead));
}

bool MayGo(const CachedChar* e, U32 printed) {
    return CacheGlyphs.ub_do_force_prerend || e->stamp <= printed;
}

void FreeEntry(CachedChar* e) {
    ++CacheGlyphs.cache_Counters.freed;
    if (CacheGlyphs.cache_CharCached == e) CacheGlyphs.cache_CharCached = nullptr;
    rq_MFree(e);
}

// The platform's count of pages printed, noted for the cache: read once for a whole sweep of the
// lists (a sweep prints no page, and a font may have thousands of lists).
U32 NotePrintedPages() { return CacheGlyphs.ssp_PrintedPageCount = PrintedPages(); }

// Frees the entries of a list that no waiting page uses (printed: the pages printed so far); true
// when the list ends empty.
bool FreeCharList(U8* head, U32 printed) {
    bool empty = true;
    U8* link = head;
    for (U32 a = Get_U32(link); a;) {
        CachedChar* e = ar_Ptr<CachedChar>(a);
        const U32 next = e->next;
        if (MayGo(e, printed)) {
            Put_U32(link, next);
            FreeEntry(e);
        } else {
            empty = false;
            link = reinterpret_cast<U8*>(&e->next);
        }
        a = next;
    }
    return empty;
}

// Moves the entries of a detached list to the deleted list, freeing those no page waits for.
void DropList(U32 first) {
    const U32 printed = PrintedPages();
    for (U32 a = first; a;) {
        CachedChar* e = ar_Ptr<CachedChar>(a);
        a = e->next;
        if (MayGo(e, printed)) {
            FreeEntry(e);
        } else {
            e->next = CacheGlyphs.cache_DelList;
            CacheGlyphs.cache_DelList = ar_Addr(e);
        }
    }
}

U8* DelListHead() { return reinterpret_cast<U8*>(&CacheGlyphs.cache_DelList); }

// Frees a font's lists from the last index down; true when every list ended empty. The heads lie
// one after another and most lists of a font are empty: a run of heads that are all 0 is passed
// over at once, the others are checked one by one in place.
bool FreeIndexLists(U32 desc, U32 printed) {
    constexpr U32 kHeadRun = 64;
    static constexpr U8 kEmptyRun[4 * kHeadRun] = {};
    const U32 count = IndexCount(desc);
    if (count == 0) return true;
    U8* const heads = ar_Ptr(desc + kCacheDescHead, 4 * count);
    bool empty = true;
    for (U32 end = count; end > 0;) {
        const U32 start = end > kHeadRun ? end - kHeadRun : 0;
        if (std::memcmp(heads + 4 * start, kEmptyRun, 4 * (end - start)) != 0)
            for (U32 i = end; i-- > start;) {
                U8* const head = heads + 4 * i;
                if (Get_U32(head) != 0 && !FreeCharList(head, printed)) empty = false;
            }
        end = start;
    }
    return empty;
}

// ---- Rotation of a cached bitmap by quarter turns ----

bool BitAt(const U8* rows, U32 rowBytes, U32 x, U32 y) { return (rows[y * rowBytes + x / 8] >> (7 - x % 8)) & 1; }

CachedChar* Turn(const CachedChar* from, U32 turn, U32 key) {
    const U32 w = from->width, h = from->height;
    const U32 nw = turn == 2 ? w : h, nh = turn == 2 ? h : w;
    const U32 srcRow = ((w + 15) >> 4) * 2, dstRow = ((nw + 15) >> 4) * 2;
    const S32 bytes = S32(kCachedCharHeader + dstRow * nh + kBitmapSlack);
    void* memory = rq_MAlloc(bytes);
    if (!memory) return nullptr;
    std::memset(memory, 0, size_t(bytes));
    CachedChar* to = static_cast<CachedChar*>(memory);
    const U8* src = reinterpret_cast<const U8*>(from) + kCachedCharHeader;
    U8* dst = static_cast<U8*>(memory) + kCachedCharHeader;
    for (U32 y = 0; y < h; ++y)
        for (U32 x = 0; x < w; ++x) {
            if (!BitAt(src, srcRow, x, y)) continue;
            U32 tx = x, ty = y;
            if (turn == 1) {
                tx = y;
                ty = w - 1 - x;
            } else if (turn == 2) {
                tx = w - 1 - x;
                ty = h - 1 - y;
            } else if (turn == 3) {
                tx = h - 1 - y;
                ty = x;
            }
            dst[ty * dstRow + tx / 8] |= U8(0x80 >> (tx % 8));
        }
    to->width = U16(nw);
    to->height = U16(nh);
    if (turn == 1) {
        to->left = S16(-from->top);
        to->top = S16(S32(w) - 1 + from->left);
    } else if (turn == 2) {
        to->left = S16(1 - from->left - S32(w));
        to->top = S16(S32(h) - 1 - from->top);
    } else {
        to->left = S16(from->top - S32(h) + 1);
        to->top = S16(-from->left);
    }
    to->key = key | kKeyRotated;
    to->escapement = from->escapement;
    to->escapement16 = from->escapement16;
    return to;
}

void Use(CachedChar* e) {
    CacheGlyphs.cache_CharCached = e;
    PtxText.ptx_CharPagePtr = reinterpret_cast<U8*>(&e->stamp);
    e->stamp = PageStamp();
}

// ---- Which font holds a character ----

bool KnownPresent(U16 face, U16 glyph) {
    if (face >= kCacheMaxFaces || !CacheGlyphs.g_present[face] || glyph >= PhyFont(face)->chars) return false;
    return (ar_Ptr(CacheGlyphs.g_present[face] + glyph / 8, 1)[0] >> (glyph % 8)) & 1;
}

void MarkPresent(U16 face, U16 glyph) {
    if (face >= kCacheMaxFaces || glyph >= PhyFont(face)->chars) return;
    const U32 bytes = (U32(PhyFont(face)->chars) + 7) / 8;
    if (!CacheGlyphs.g_present[face]) {
        void* bits = rq_MAlloc(S32(bytes));
        if (!bits) return;
        std::memset(bits, 0, bytes);
        CacheGlyphs.g_present[face] = ar_Addr(bits);
    }
    ar_Ptr(CacheGlyphs.g_present[face] + glyph / 8, 1)[0] |= U8(1 << (glyph % 8));
}

// A physical index of the resident face table: the glyph of a code of the current symbol set.
S16 SearchPhyFont(FontTabEntry* font, U16 code, U16 mode) {
    if (!font) return kCacheNoFont;
    if (RqRequest.rq_Font.font != font || RqRequest.rq_Font.symbolSet != FmCurrent.fm_SymbolSet) {
        const S16 r = rq_SelectFont(mode, font);
        if (r < 1) return r;
    }
    const U16 glyph = JpcControl.ubTextParsingMethod != 0 ? fiUnicodIdToBCId(RqRequest.unicode_id) : rq_CodeGlyph(U16(code + FmCurrent.fm_ChFirst));
    U16 face = RqCallbacks.rq_Font_Index, index = glyph;
    if (RqRequest.finding_idx || RqRequest.backup_tbl_idx || CacheGlyphs.resPhyFontTab == 0 || face >= CacheGlyphs.resPhyFontCount || !KnownPresent(face, glyph)) {
        if (!sfi_get_phys_char_index(glyph, &face, &index)) return kCacheNoGlyph;
        if (CacheGlyphs.resPhyFontTab == 0 || face >= CacheGlyphs.resPhyFontCount) return kCacheNoGlyph;
        if (!RqRequest.finding_idx && face == RqCallbacks.rq_Font_Index && index == glyph)
            MarkPresent(face, glyph);
    }
    ResPhyFont* rec = PhyFont(face);
    if (rec->font == 0) return kCacheNoGlyph;  // a face the table does not list
    if (!rec->cacheDesc) {
        rec->cacheDesc = NewIndex(rec->chars, 0);
        if (!rec->cacheDesc) return kCacheNoMemory;
    }
    CacheGlyphs.cacheCacheDesc = rec->cacheDesc;
    CacheGlyphs.cache_FontTab = fi_Entry(rec->font);
    return S16(index);
}

// Multi-byte PCL text: the character that starts with the byte of the code (the font's first code
// added back), its following bytes read from the input. A TrueType font of format 15 reads UTF-8,
// one of another format two-byte text; resident faces read UTF-8.
void DecodeCharacter(const FontTabEntry* font, U16 code) {
    const U8 lead = U8(FmCurrent.fm_ChFirst + code);
    const bool twoByte = fi_Has(font, kFontTrueType) && ar_Ptr(font->descriptor + fh::kFormat, 1)[0] != 15;
    RqRequest.unicode_id = twoByte ? fiGetTwoByte(lead) : fiUTF8decoding(lead);
}

// The plug-in face's physical index of a code (less the current font's first code) that the
// current font lacks; the face becomes the font that holds it.
S16 SearchPlugin(U16 code, U16 mode) { return SearchPhyFont(FmCurrent.fm_ActPlugin, code, mode); }

// Whether the current symbol set's map gives a glyph for a character code.
bool MapHasGlyph(U32 c) {
    if (!FmCurrent.fm_SSMap || c < ss_MapFirst(FmCurrent.fm_SSMap) || c > ss_MapLast(FmCurrent.fm_SSMap))
        return false;
    return ss_MapCode(FmCurrent.fm_SSMap, c - ss_MapFirst(FmCurrent.fm_SSMap)) != kNoGlyph;
}

// The slot of a code of a downloaded TrueType or Intellifont font. Unless a glyph index is given
// (a component of a compound character), the code of an unbound or TrueType font goes through
// the engine's lookup first, and a character the font lacks comes from the plug-in face: a bound
// font's empty slot of a code the symbol set maps, an unbound font's code without a slot or with
// an empty one, a TrueType font's empty slot. A missing component is absent. Multi-byte text in a
// TrueType font is looked up by its decoded character.
S32 ResolveDownloaded(FontTabEntry* font, U16 code, U16 mode, bool indexGiven, U16 op) {
    const FlScalableSlots t = fl_ScalableSlots(font);
    const bool bound = fi_Has(font, kFontIfBound);
    const bool trueType = fi_Has(font, kFontTrueType);
    U16 first = FmCurrent.fm_ChFirst;
    if (trueType && rq_MultiByteText() && !indexGiven) {
        if (op == 0) DecodeCharacter(font, code);
        code = RqRequest.unicode_id;
        first = 0;
    }
    if (!indexGiven && !bound) {
        CacheGlyphs.pluginIndex = code;
        const U16 full = U16(first + code);
        U16 face = 0, glyph = 0;
        if (!fi_get_phys_char_index(&full, &face, &glyph)) return kCacheNoGlyph;
        code = glyph;
    }
    U32 index = code;
    if (trueType) {
        // Multi-byte text and components give their codes as they are.
        const bool unbound = !indexGiven && !JpcControl.ubTextParsingMethod &&
                             flUnbound(ar_Ptr(font->descriptor, fh::kTtHeader));
        index = UNI2Index(UNI2TextCode(code, unbound), t.codes, t.search);
        if (index & kUniNewSlot) return kCacheAbsent;
    } else if (!bound) {
        index = MSL2Index(code, t.codes, t.search);
        if (index & kMslNewSlot)
            return indexGiven ? S32(kCacheAbsent) : SearchPlugin(CacheGlyphs.pluginIndex, mode);
    }
    if (index >= t.count) return kCacheAbsent;
    const U32 slot = t.slots[index];
    if (slot == kSlotAbsent) return kCacheDeleted;
    if (slot == 0) {
        if (indexGiven) return kCacheAbsent;
        if (!bound) return SearchPlugin(CacheGlyphs.pluginIndex, mode);
        const U32 c = code + Get_U16(ar_Ptr(font->descriptor + fh::kFirstCode, 2));
        return MapHasGlyph(c) ? SearchPlugin(U16(c - FmCurrent.fm_ChFirst), mode) : S32(kCacheAbsent);
    }
    CacheGlyphs.cache_FontTab = font;
    return S32(index);
}

// The font and physical index of a code of the current font; negative when none holds it.
S32 Resolve(U16 code, U16 mode, bool indexGiven, U16 op) {
    FontTabEntry* font = FmCurrent.fm_Fptr;
    const bool decode = op == 0 && rq_MultiByteText();
    if (fi_HasAll(font, kFontResident) && !fi_Has(font, kFontCopy)) {
        if (decode) DecodeCharacter(font, code);
        return SearchPhyFont(font, code, mode);
    }
    if ((font->flags & (kFontCopy | kFontIfUnbound)) == kFontCopy && !fi_Has(font, kFontTrueType)) {
        FontTabEntry* link = fi_Entry(font->base);
        if (indexGiven) return link ? kCacheSourceNotResident : kCacheNoSource;
        const U32 slot = Get_U32(ar_Ptr(Get_U32(ar_Ptr(font->cache + 4, 4)) + 4 * U32(code), 4));
        if (slot == kSlotAbsent) return kCacheDeleted;
        if (slot) {
            CacheGlyphs.cache_FontTab = font;
            return code;
        }
        if (link && fi_Has(link, kFontResident)) {
            if (decode) DecodeCharacter(link, code);
            return SearchPhyFont(link, code, mode);
        }
        if (link) return kCacheSourceNotResident;
        return MapHasGlyph(U32(code) + FmCurrent.fm_ChFirst) ? SearchPlugin(code, mode) : S32(kCacheAbsent);
    }
    if (fi_Has(font, kFontIfBound | kFontIfUnbound | kFontTrueType))
        return ResolveDownloaded(font, code, mode, indexGiven, op);
    return kCacheOtherKind;
}

void ReleaseUnused() { cache_ReleaseUnused(); }

}  // namespace

S16 cache_Init(U32) {
    for (U32& bits : CacheGlyphs.g_present) bits = 0;
    CacheGlyphs.resPhyFontCount = ScalableFrontend.resLogFontCount;
    CacheGlyphs.resPhyFontTab = 0;
    if (CacheGlyphs.resPhyFontCount == 0) return 1;
    const S32 bytes = S32(CacheGlyphs.resPhyFontCount * sizeof(ResPhyFont));
    void* table = rq_MAlloc(bytes);
    if (!table) return kCacheNoTableMemory;
    std::memset(table, 0, size_t(bytes));
    CacheGlyphs.resPhyFontTab = ar_Addr(table);
    for (U16 face = 0; face < CacheGlyphs.resPhyFontCount; ++face) {
        U32 ref = 0;
        CspFontInfo info{};
        CspFontSpecs specs{};
        CspSetFont(face);
        const S16 e = CspGetFontSpecs(&ref, &info, &specs);
        if (e)
            sp_report_error(S16(e + 1000));
        else
            PhyFont(face)->chars = info.charCount;
    }
    return 1;
}

S16 cache_InitFont(FontTabEntry* font) {
    if (fi_Has(font, kFontResident) && !fi_Has(font, kFontCopy)) {
        font->cache = CacheGlyphs.resPhyFontTab;
        return 1;
    }
    if (!fi_IsScalable(font)) return kCacheNotScalable;
    const U8* d = ar_Ptr(font->descriptor, 88);
    U32 table = 0;
    U16 count = 0;
    if (fi_Has(font, kFontIfUnbound | kFontTrueType)) {
        // One list per character slot (a TrueType font's slots outnumber its last code).
        const FlScalableSlots t = fl_ScalableSlots(font);
        table = ar_Addr(t.slots);
        count = U16(std::min<U32>(t.count, 0xFFFF));
    } else if (fi_Has(font, kFontIfBound | kFontCopy)) {
        table = font->descriptor + 80 + Get_U16(d + 78);
        count = U16(Get_U16(d + 38) - Get_U16(d + 36) + 1);
    } else {
        return kCacheOtherKind;
    }
    const U32 desc = NewIndex(count, table);
    if (!desc) return kCacheNoMemory;
    font->cache = desc;
    return 1;
}

S16 cache_GetPutChar(U16 code, U16 mode, U16 op) {
    FontTabEntry* font = FmCurrent.fm_Fptr;
    if (!font) return kCacheNoFont;
    if (!font->cache) {
        const S16 r = cache_InitFont(font);
        if (r < 1) return r;
    }
    // Under a multi-byte method the text's codes use all 16 bits; only the component data
    // requests give glyph indexes.
    const bool indexGiven =
        (code & kGlyphIndexGiven) != 0 && (op == 2 || JpcControl.ubTextParsingMethod == 0);
    if (indexGiven) code = U16(code & ~kGlyphIndexGiven);
    CacheGlyphs.cacheCacheDesc = 0;
    const S32 index = Resolve(code, mode, indexGiven, op);
    if (index < 0) return S16(index);
    if (!CacheGlyphs.cacheCacheDesc) CacheGlyphs.cacheCacheDesc = CacheGlyphs.cache_FontTab->cache;
    if (!CacheGlyphs.cacheCacheDesc || U32(index) >= IndexCount(CacheGlyphs.cacheCacheDesc))
        return kCacheAbsent;

    if (op == 2) {
        if (fi_Has(CacheGlyphs.cache_FontTab, kFontDownOrCopy)) {
            CacheGlyphs.cache_HqData =
                Get_U32(ar_Ptr(Get_U32(ar_Ptr(CacheGlyphs.cacheCacheDesc + 4, 4)) + 4 * U32(index), 4)) + 2;
            return 1;
        }
        return fi_Has(CacheGlyphs.cache_FontTab, kFontResident) ? kCacheResidentData : kCacheOtherKind;
    }
    if (mode != 2 && mode != 3) return kCacheBadMode;
    if (RqRequest.rq_Orientation > 3) return kCacheBadOrientation;
    const U32 key = RqRequest.rq_Orientation | U32(RqRequest.rq_Pointsize) << 2 |
                    (mode == 3 ? kKeyOutline : 0) | U32(RqRequest.rq_Setsize) << 16;
    U8* head = ListHead(CacheGlyphs.cacheCacheDesc, U32(index));

    if (op == 1) {
        if (!RqCallbacks.rq_Buf) return kCacheNoMemory;
        RqCallbacks.rq_Buf->key = key;
        RqCallbacks.rq_Buf->next = Get_U32(head);
        Put_U32(head, ar_Addr(RqCallbacks.rq_Buf));
        Use(RqCallbacks.rq_Buf);
        ++CacheGlyphs.cache_Counters.inserts;
        if (mode == 3)
            rq_ConvOutline(RqRequest.rq_Set_Width, RqCallbacks.rq_Buf);
        else
            rq_ConvBitmap(RqRequest.rq_Set_Width, RqCallbacks.rq_Buf);
        return kCacheInserted;
    }

    CachedChar* hit = nullptr;
    CachedChar* candidate = nullptr;
    for (U32 a = Get_U32(head); a && !hit;) {
        CachedChar* e = ar_Ptr<CachedChar>(a);
        a = e->next;
        if ((e->key & ~kKeyRotated) == key) {
            hit = e;
        } else if ((e->key & kSameExceptTurn) == (key & kSameExceptTurn)) {
            if (!candidate || ((e->key ^ key) & 1) == 0) candidate = e;
        }
    }
    if (!hit && candidate && mode == 2 && U32(candidate->width) * candidate->height <= kMaxRotatedPixels) {
        const U32 turn = (RqRequest.rq_Orientation - (candidate->key & kOrientationMask)) & kOrientationMask;
        if (turn == 0) {
            hit = candidate;
        } else {
            // A page end inside the allocation must not free the glyph being turned.
            const U16 stamp = candidate->stamp;
            candidate->stamp = PageStamp();
            hit = Turn(candidate, turn, key);
            candidate->stamp = stamp;
            if (hit) {
                hit->next = Get_U32(head);
                Put_U32(head, ar_Addr(hit));
                ++CacheGlyphs.cache_Counters.rotations;
            }
        }
    }
    if (hit) {
        Use(hit);
        ++CacheGlyphs.cache_Counters.hits;
        return kCacheFound;
    }
    if (fi_Has(CacheGlyphs.cache_FontTab, kFontDownOrCopy)) {
        CacheGlyphs.cache_HqData =
            Get_U32(ar_Ptr(Get_U32(ar_Ptr(CacheGlyphs.cacheCacheDesc + 4, 4)) + 4 * U32(index), 4)) + 2;
        return kCacheMiss;
    }
    return fi_Has(CacheGlyphs.cache_FontTab, kFontResident) ? kCacheMiss : kCacheOtherKind;
}

void cache_DelChar(FontTabEntry* font, U16 index) {
    if (!font->cache || font->cache == CacheGlyphs.resPhyFontTab || index >= IndexCount(font->cache)) return;
    U8* head = ListHead(font->cache, index);
    const U32 first = Get_U32(head);
    Put_U32(head, 0);
    DropList(first);
}

void cache_DelFont(FontTabEntry* font) {
    const U32 desc = font->cache;
    font->cache = 0;
    if (!desc || desc == CacheGlyphs.resPhyFontTab) return;
    FreeCharList(DelListHead(), NotePrintedPages());
    for (U32 i = 0; i < IndexCount(desc); ++i) DropList(Get_U32(ListHead(desc, i)));
    FreeIndex(desc);
}

void cache_FreeCache() {
    const U32 printed = NotePrintedPages();
    FreeCharList(DelListHead(), printed);
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e)) {
        if (!e->cache || e->cache == CacheGlyphs.resPhyFontTab) continue;
        if (FreeIndexLists(e->cache, printed) && e != CacheGlyphs.cache_FontTab) {
            FreeIndex(e->cache);
            e->cache = 0;
        }
    }
    // The resident faces' records lie one after another: the table is checked once, not each face.
    const U32 faces = CacheGlyphs.resPhyFontTab ? CacheGlyphs.resPhyFontCount : 0;
    ResPhyFont* const records =
        faces ? ar_Ptr<ResPhyFont>(CacheGlyphs.resPhyFontTab, faces * sizeof(ResPhyFont)) : nullptr;
    for (U32 face = 0; face < faces; ++face) {
        ResPhyFont* rec = records + face;
        if (!rec->cacheDesc) continue;
        if (FreeIndexLists(rec->cacheDesc, printed) && rec->cacheDesc != CacheGlyphs.cacheCacheDesc) {
            FreeIndex(rec->cacheDesc);
            rec->cacheDesc = 0;
        }
    }
}

bool cache_ReleaseUnused() {
    // The glyph being placed may have been carried over a page eject inside its placement: it
    // belongs to the page being built now.
    if (CacheGlyphs.cache_CharCached) CacheGlyphs.cache_CharCached->stamp = PageStamp();
    const U32 before = CacheGlyphs.cache_Counters.freed;
    cache_FreeCache();
    return CacheGlyphs.cache_Counters.freed != before;
}

void cache_Close() {
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e)) cache_DelFont(e);
    cache_FreeCache();
}

void cache_Release() {
    CacheGlyphs.cache_FontTab = nullptr;
    CacheGlyphs.cacheCacheDesc = 0;
    CacheGlyphs.cache_CharCached = nullptr;
    cache_FreeCache();
    for (U32& bits : CacheGlyphs.g_present) {
        if (bits) rq_MFree(ar_Ptr(bits));
        bits = 0;
    }
    if (CacheGlyphs.resPhyFontTab) rq_MFree(ar_Ptr(CacheGlyphs.resPhyFontTab));
    CacheGlyphs.resPhyFontTab = 0;
    CacheGlyphs.resPhyFontCount = 0;
}

namespace {

// Power-up: glyphs are not pre-rendered by force (the job end sets it), after the margins, before
// the system VMI.
void PowerUpPrerender() { CacheGlyphs.ub_do_force_prerend = 0; }
constexpr S32 kRankPowerUp = 700;

// The job's end: glyphs are pre-rendered by force from now on, after the pattern lists, before
// the font cache is deleted.
void ForcePrerender() { CacheGlyphs.ub_do_force_prerend = 1; }
constexpr S32 kRankJobEnd = 400;

}  // namespace

const ModuleHooks kHooks("cache_glyphs", {
    HOOK(kMemoryShort, 100, ReleaseUnused),
    FRESH_HOOK(CacheGlyphs),
    HOOK(kPowerUp, kRankPowerUp, PowerUpPrerender),
    HOOK(kJobEnd, kRankJobEnd, ForcePrerender),
});
