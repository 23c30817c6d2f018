#include "fonts/fd_control.hpp"

#include <cstring>

#include "base/arena.hpp"
#include "base/font_selection.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/cache_glyphs.hpp"
#include "fonts/fc_commands.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fl_download.hpp"
#include "fonts/fl_formats.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/perm_store.hpp"
#include "fonts/ptx_text.hpp"
#include "fonts/rq_request.hpp"
#include "fonts/ss_mapping.hpp"

namespace {

constexpr U32 kFirstCode = 36, kLastCode = 38, kSlots = 68;
constexpr U32 kNoRecord = 0xFFFFFFFF;
constexpr U32 kRecordHeader = 14;
constexpr U32 kMaxFonts = 1u << 20;  // walks over the font list stop here at the latest

enum FontControl : U16 {
    kDeleteAll = 0, kDeleteTemp = 1, kDeleteFont = 2, kDeleteChar = 3, kMakeTemp = 4, kMakePerm = 5, kCopyAssign = 6
};

// The glyph slots of a downloaded, copied or rotated bitmap font and their first code.
U32* BitmapSlots(const FontTabEntry* font, U32* count, U16* first) {
    const U8* desc = ar_Ptr(font->descriptor, kSlots);
    *first = Get_U16(desc + kFirstCode);
    const U16 last = Get_U16(desc + kLastCode);
    *count = last >= *first ? U32(last - *first + 1) : 0;
    return ar_Ptr<U32>(font->descriptor + kSlots, size_t(*count) * 4);
}

bool IsSoft(const FontTabEntry* e) { return fi_Has(e, kFontDownOrCopy); }

U32 PrintedPages() { return U32(KcCall(KcMiscel::GetCompleteCount)); }

// Releases one bitmap character record: a record shared with copies loses an owner; one that a
// page still waiting to print may use goes on the deleted-glyph list.
void ReleaseBitmapRecord(U32 address) {
    U8* record = ar_Ptr(address, kRecordHeader);
    if (Get_U16(record) > 0) {
        Put_U16(record, U16(Get_U16(record) - 1));
        return;
    }
    if (record == FlFormats.fl_ConB.glyph) FlFormats.fl_ConB = FlConB{};
    const U16 stamp = Get_U16(record + 2);
    const U32 size = (Get_U16(record + 8) + 7u) / 8 * Get_U16(record + 10) + kRecordHeader;
    if (PrintedPages() < stamp && !CacheGlyphs.ub_do_force_prerend) {
        Put_U32(record, FdControl.fdDeletedCharHead);
        Put_U32(record + 4, size);
        Put_U16(record + 8, stamp);
        FdControl.fdDeletedCharHead = address;
        return;
    }
    rq_MFree(record);
}

// Clears the font slots of McVar bound to the font.
void fdFontDeleted(const FontTabEntry* font) {
    const U32 address = fi_Addr(font);
    for (FontSlotState& slot : McVar.activeFont)
        if (slot.font == address) slot.font = 0;
}

void ReselectEmptySlots() {
    for (U16 slot = 0; slot < kFontSlots; ++slot)
        if (McVar.activeFont[slot].font == 0) fm_SelNewFont(slot);
}

void fdDeleteChars(FontTabEntry* font) {
    U32 count = 0;
    U16 first = 0;
    BitmapSlots(font, &count, &first);
    for (U32 i = 0; i < count; ++i) fdDeleteBitmapChar(font, U16(first + i));
}

void fdDeleteSoftBitmapFont(FontTabEntry* font) {
    fdFontDeleted(font);
    fdDeleteChars(font);
    fm_DeleteFontTabEntry(font);
    rq_MFree(font);
}

void fdDeleteSoftScalableFont(FontTabEntry* font) {
    cache_DelFont(font);
    fl_ReleaseScalableChars(font);
    fm_DeleteFontTabEntry(font);
    rq_MFree(font);
}

}  // namespace

void fd_Init() { FdControl.fdDeletedCharHead = 0; }

void fdDeleteBitmapChar(FontTabEntry* font, U16 code) {
    U32 count = 0;
    U16 first = 0;
    U32* slots = BitmapSlots(font, &count, &first);
    if (code < first || U32(code - first) >= count) return;
    U32& slot = slots[code - first];
    if (slot != 0 && slot != kNoRecord) ReleaseBitmapRecord(slot);
    slot = fi_Has(font, kFontResident) ? kNoRecord : 0;
}

void fdCheckDeletedChar() {
    CacheGlyphs.ssp_PrintedPageCount = PrintedPages();
    U32* link = &FdControl.fdDeletedCharHead;
    for (U32 n = 0; *link != 0 && n < kMaxFonts; ++n) {
        U8* record = ar_Ptr(*link, 10);
        if (Get_U16(record + 8) > CacheGlyphs.ssp_PrintedPageCount && !CacheGlyphs.ub_do_force_prerend) {
            link = reinterpret_cast<U32*>(record);  // kept: the next link is its first word
            continue;
        }
        *link = Get_U32(record);
        rq_MFree(record);
    }
}

void fdDeleteFontF(FontTabEntry* font) {
    if (fi_Has(font, kFontPermanent)) {
        fc_DeletePIT(kPitFont, fi_Addr(font));
        font->flags = U16(font->flags & ~kFontPermanent);
    }
    if (fi_IsScalable(font)) {
        fdFontDeleted(font);
        const bool residentCopy = !fi_Has(font, kFontIfBound | kFontIfUnbound | kFontTrueType);
        if (!residentCopy) return fdDeleteSoftScalableFont(font);
        if (fi_HasAll(font, kFontResident | kFontCopy)) {
            cache_DelFont(font);
            fm_DeleteFontTabEntry(font);
            rq_MFree(font);
        }
        return;
    }
    for (U32 n = 0; n < kMaxFonts; ++n) {  // its rotated copies follow it
        FontTabEntry* next = fi_Next(font);
        if (next == nullptr || !fi_Has(next, kFontRotated)) break;
        fdDeleteSoftBitmapFont(next);
    }
    fdDeleteSoftBitmapFont(font);
}

void fd_DeleteFontF(FontTabEntry* font) {
    if (RqRequest.rq_Font.font == font) RqRequest.rq_Font.font = nullptr;
    fdDeleteFontF(font);
    ReselectEmptySlots();
}

void fd_DeleteCharF(FontTabEntry* font) {
    if (!IsSoft(font)) return;
    const U16 code = McVar.charCode;
    if (fi_IsBitmap(font)) {
        fdDeleteBitmapChar(font, code);
        for (FontTabEntry* e = fi_Next(font); e && fi_Has(e, kFontRotated); e = fi_Next(e)) fdDeleteBitmapChar(e, code);
        return;
    }
    fl_ReleaseScalableChar(font, code);
}

namespace {

// Deletes every soft font (they lead the font table, behind the dummy fonts that go first).
void DeleteSoftFonts() {
    fd_DeleteDummyFont();
    for (U32 n = 0; FiFonttab.fi_FirstFont && IsSoft(FiFonttab.fi_FirstFont) && n < kMaxFonts; ++n) {
        if (RqRequest.rq_Font.font == FiFonttab.fi_FirstFont) RqRequest.rq_Font.font = nullptr;
        fdDeleteFontF(FiFonttab.fi_FirstFont);
    }
    fi_ResetSoftCount();
}

}  // namespace

void fd_DeleteAllFont() {
    DeleteSoftFonts();
    ReselectEmptySlots();
}

void fd_DeleteTempFont() {
    FontTabEntry* e = FiFonttab.fi_FirstFont;
    for (U32 n = 0; e && IsSoft(e) && n < kMaxFonts; ++n) {
        FontTabEntry* next = fi_Next(e);
        while (next && fi_Has(next, kFontRotated)) next = fi_Next(next);
        if (!fi_Has(e, kFontRotated) && !fi_Has(e, kFontPermanent | kFontStorage)) {
            if (RqRequest.rq_Font.font == e) RqRequest.rq_Font.font = nullptr;
            fdDeleteFontF(e);
        }
        e = next;
    }
    ReselectEmptySlots();
}

void fd_DeleteFont() {
    FontTabEntry* font = fm_GetFontId(McVar.fontId);
    if (font == nullptr || !IsSoft(font)) return;
    if (fi_Has(font, kFontPermanent)) fi_DecSoftCount(&font->sel.symbolSet);
    fd_DeleteFontF(font);
}

void fd_DeleteChar() {
    FontTabEntry* font = fm_GetFontId(McVar.fontId);
    if (font && !fi_Has(font, kFontStorage)) fd_DeleteCharF(font);
}

void fc_CmdFontControl() {
    FontTabEntry* font = fm_GetFontId(McVar.fontId);
    switch (PaValue.pi__ValField.integer) {
        case kDeleteAll: return fd_DeleteAllFont();
        case kDeleteTemp: return fd_DeleteTempFont();
        case kDeleteFont: return fd_DeleteFont();
        case kDeleteChar: return fd_DeleteChar();
        case kMakeTemp:
            if (font && fi_Has(font, kFontPermanent)) {
                fc_DeletePIT(kPitFont, fi_Addr(font));
                fi_DecSoftCount(&font->sel.symbolSet);
                font->flags = U16(font->flags & ~kFontPermanent);
            }
            return;
        case kMakePerm:
            if (font && IsSoft(font) && !fi_Has(font, kFontStorage | kFontPermanent)) {
                fi_IncSoftCount(&font->sel.symbolSet);
                font->flags = U16(font->flags | kFontPermanent);
                fc_SetPermFont(font);
            }
            return;
        case kCopyAssign: return fa_CopyAssignFont();
        default: return;
    }
}

// The code of the source whose glyph a copy takes for a code: under an ISO national variant the
// national characters come from their replacements.
U16 SourceCode(U16 code) { return FmCurrent.fm_Iso ? ptx_IsoCode(FmCurrent.fm_Iso, code) : code; }

// The bitmap glyphs of a soft source shared with its copy (the copy count of each record rises);
// a record still receiving continuation blocks is duplicated instead; without memory for a
// duplicate the remaining slots stay empty.
void faCopySoftChars(const FontTabEntry* source, FontTabEntry* copy) {
    U32 sourceCount = 0, copyCount = 0;
    U16 sourceFirst = 0, copyFirst = 0;
    U32* from = BitmapSlots(source, &sourceCount, &sourceFirst);
    U32* to = BitmapSlots(copy, &copyCount, &copyFirst);
    for (U32 i = 0; i < copyCount; ++i) {
        const U32 code = SourceCode(U16(copyFirst + i));
        if (code < sourceFirst || code - sourceFirst >= sourceCount) continue;
        const U32 slot = from[code - sourceFirst];
        if (slot == 0 || slot == kNoRecord) continue;
        U8* record = ar_Ptr(slot, kRecordHeader);
        if (record != FlFormats.fl_ConB.glyph) {
            Put_U16(record, U16(Get_U16(record) + 1));
            to[i] = slot;
            continue;
        }
        const U32 size = (Get_U16(record + 8) + 7u) / 8 * Get_U16(record + 10) + kRecordHeader;
        auto* duplicate = static_cast<U8*>(rq_MAlloc(S32(size)));
        if (duplicate == nullptr) return;
        std::memcpy(duplicate, record, size);
        Put_U16(duplicate, 0);
        Put_U16(duplicate + 2, 0);
        to[i] = ar_Addr(duplicate);
    }
}

namespace {

constexpr U8 kClassPending = 0xFE, kClassInvalid = 0xFF;
constexpr U32 kResidentHeaderAt = 8;  // a resident face's header in its descriptor
constexpr U16 kBoundCopyDrop = kFontPermanent | kFontCopy | kFontIfBound;
constexpr U16 kUnboundCopyDrop = kFontPermanent | kFontCopy | kFontIfUnbound;
constexpr U16 kTrueTypeCopyDrop = kFontPermanent | kFontCopy | kFontTrueType;

// The code range of a font type; types above 2 have no row of their own and take 0 to 255.
struct TypeRange {
    U16 first, last;
};
TypeRange RangeOfType(U8 type) { return type == 0 ? TypeRange{0, 127} : TypeRange{0, 255}; }

// A record of a scalable slot that a copy may share: present, complete and valid.
bool Shareable(U32 slot) {
    if (slot == 0 || slot == kNoRecord) return false;
    const U8 cls = ar_Ptr(slot, 4)[3];
    return cls != kClassPending && cls != kClassInvalid;
}
void Share(U32 slot) {
    U8* record = ar_Ptr(slot, 2);
    Put_U16(record, U16(Get_U16(record) + 1));
}

}  // namespace

void faCopyScalableFont(FontTabEntry* source) {
    using fh::kIfHeader, fh::kUbHeader, fh::kTtData, fh::kTtLength, fh::kIfGlobalSize, fh::kUbGlobalSize, fh::kFontType;
    const bool unbound = fi_Has(source, kFontIfUnbound), trueType = fi_Has(source, kFontTrueType);
    // A resident face, or a copy of one (which draws on the same face).
    const bool resident = !fi_Has(source, kFontIfBound | kFontIfUnbound | kFontTrueType);
    const bool residentCopy = resident && fi_Has(source, kFontCopy);
    const U32 headerBytes = trueType ? kTtData : unbound ? kUbHeader : kIfHeader;
    const U32 headerAt = resident && !residentCopy ? kResidentHeaderAt : 0;
    const U8* sourceDesc = ar_Ptr(source->descriptor + headerAt, headerBytes);
    U32 padded = 0;
    U8 type = 0;
    U16 flags = 0;
    FlScalableSlots from{};
    if (resident) {
        type = FmCurrent.fm_SSMap ? ss_MapType(FmCurrent.fm_SSMap) : 1;
        flags = U16((source->flags | kFontCopy) & ~kFontPermanent);
    } else {
        from = fl_ScalableSlots(source);
        if (trueType) {
            padded = Get_U32(sourceDesc + kTtLength);
            flags = U16((source->flags & ~kTrueTypeCopyDrop) | kFontCopy | kFontTrueType);
        } else if (unbound) {
            padded = Get_U16(sourceDesc + kUbGlobalSize);
            flags = U16((source->flags & ~kUnboundCopyDrop) | kFontCopy | kFontIfUnbound);
        } else {
            padded = Get_U16(sourceDesc + kIfGlobalSize);
            type = FmCurrent.fm_Iso ? 0 : sourceDesc[kFontType];
            flags = U16((source->flags & ~kBoundCopyDrop) | kFontCopy | kFontIfBound);
        }
    }
    const bool ranged = !unbound && !trueType;
    const TypeRange range = RangeOfType(type);
    const U32 slots = ranged ? U32(range.last - range.first + 1) : from.count;
    const U64 descBytes = U64(headerBytes) + padded + (ranged ? 4ull * slots : 6ull * slots + 2);
    if (sizeof(FontTabEntry) + descBytes > 0x7FFFFFFF) return;
    auto* copy = static_cast<FontTabEntry*>(rq_MAlloc(S32(sizeof(FontTabEntry) + descBytes)));
    if (copy == nullptr) return;
    std::memset(copy, 0, sizeof(FontTabEntry) + size_t(descBytes));
    U8* desc = reinterpret_cast<U8*>(copy + 1);
    copy->sel = source->sel;
    copy->sel.symbolSet = FmCurrent.fm_SymbolSet;
    copy->fontId = S16(McVar.fontId);
    copy->uniqueId = fi_NewUniqueId();
    copy->descriptor = ar_Addr(desc);
    copy->flags = flags;
    std::memcpy(desc, sourceDesc, headerBytes);
    if (padded) std::memcpy(desc + headerBytes, ar_Ptr(source->descriptor + headerBytes, padded), padded);
    U32* to = ar_Ptr<U32>(copy->descriptor + headerBytes + padded, size_t(slots) * 4);
    if (ranged) {
        desc[kFontType] = type;
        Put_U16(desc + fh::kFirstCode, range.first);
        Put_U16(desc + fh::kLastCode, range.last);
        Put_U16(desc + kIfGlobalSize, U16(padded));
    }
    if (resident) {
        copy->base = residentCopy ? source->base : fi_Addr(source);
    } else if (ranged) {
        copy->base = source->base;
        for (U32 i = 0; i < slots; ++i) {
            const U32 code = SourceCode(U16(range.first + i));
            if (code < from.count && Shareable(from.slots[code])) Share(to[i] = from.slots[code]);
        }
    } else {
        // Slots and code list index for index: each code stays with its record.
        copy->base = source->base;
        for (U32 i = 0; i < slots; ++i)
            if (Shareable(from.slots[i])) Share(to[i] = from.slots[i]);
        std::memcpy(to + slots, from.codes, size_t(slots) * 2);
    }
    fi_InsertFont(copy);
}

void fa_CopyAssignFont() {
    FontTabEntry* active = FmCurrent.fm_Fptr;
    if (active == nullptr) return;
    FontTabEntry* source = active;
    for (U32 n = 0; source && fi_Has(source, kFontRotated) && n < kMaxFonts; ++n) source = fi_Previous(source);
    if (source == nullptr) return;
    if (FontTabEntry* old = fm_GetFontId(McVar.fontId)) {
        if (old == active || old == source) return;  // the active font itself: nothing at all
        if (!IsSoft(old)) return;
        if (fi_Has(old, kFontPermanent)) fi_DecSoftCount(&old->sel.symbolSet);
        fd_DeleteFontF(old);
    }
    if (fi_IsScalable(source)) return faCopyScalableFont(active);
    const U16 flags = U16((source->flags | kFontCopy) & ~kFontPermanent);
    FontTabEntry* copy = fm_CopyFontTabAndDesc(source, source->sel.orientation, flags, S16(McVar.fontId));
    if (copy == nullptr) return;
    if (IsSoft(source)) faCopySoftChars(source, copy);
    fi_InsertFont(copy);
}

// ---- Symbol sets ----

namespace {

enum SymbolSetControl : U16 { kSetsAll = 0, kSetsTemp = 1, kSetsOfId = 2, kSetMakeTemp = 4, kSetMakePerm = 5 };

bool IsDummySet(const SoftSymbolSet* set) { return set->kind == kSoftSetDummy; }

// Clears the slots that print through the set's map.
void fdSymbSetDeleted(SoftSymbolSet* set) {
    const U32 map = ar_Addr(ss_SoftSetMap(set));
    for (FontSlotState& slot : McVar.activeFont)
        if (slot.map == map) slot = FontSlotState{};
}

// Unlinks and deletes every soft symbol set the test picks that no bound Intellifont font uses.
template <typename Victim>
void DeleteSymbolSets(Victim victim) {
    U32* link = &SsMapping.fi_FirstSoftSym;
    for (U32 n = 0; *link != 0 && n < kMaxFonts; ++n) {
        SoftSymbolSet* set = ar_Ptr<SoftSymbolSet>(*link);
        if (!victim(set) || fd_CheckSymbolSet(set)) {
            link = &set->next;
            continue;
        }
        *link = set->next;
        fdDeleteSymbolSet(set);
    }
}

// The slots that lost their map (and font) or print through a dummy set choose their font again;
// a bitmap font, which prints without a map, stays.
void ReselectAfterSymbolSets() {
    for (U16 slot = 0; slot < kFontSlots; ++slot) {
        const FontSlotState& state = McVar.activeFont[slot];
        bool dummyMap = false;
        for (U32 a = SsMapping.fi_FirstSoftSym, n = 0; a != 0 && n < kMaxFonts && !dummyMap; ++n) {
            SoftSymbolSet* set = ar_Ptr<SoftSymbolSet>(a);
            dummyMap = IsDummySet(set) && ar_Addr(ss_SoftSetMap(set)) == state.map;
            a = set->next;
        }
        if (state.font == 0 || dummyMap) fm_SelNewFont(slot);
    }
}

}  // namespace

U8 fd_CheckSymbolSet(const SoftSymbolSet* set) {
    for (const FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e))
        if (fi_Has(e, kFontIfBound) && e->sel.symbolSet == set->value) return 1;
    return 0;
}

void fdDeleteSymbolSet(SoftSymbolSet* set) {
    // A dummy set carries the permanent bit but is never recorded.
    if ((set->kind & kSoftSetPermanent) && !IsDummySet(set)) fc_DeletePIT(kPitSymbolSet, ar_Addr(set));
    fdSymbSetDeleted(set);
    if (SsMapping.UserSymbolSets.value == S16(set->value)) SsMapping.UserSymbolSets.value = -1;
    RqRequest.rq_Font.font = nullptr;  // the glyph requests fill their code map again
    rq_MFree(set);
}

void fd_DeleteAllSymbolSet() {
    DeleteSymbolSets([](const SoftSymbolSet*) { return true; });
}
void fd_DeleteTempSymbolSet() {
    DeleteSymbolSets([](const SoftSymbolSet* set) { return (set->kind & kSoftSetPermanent) == 0; });
}
void fd_DeleteSymbolSet() {
    DeleteSymbolSets([](const SoftSymbolSet* set) { return set->value == FcCommands.fm_SymbolSetS; });
}

void fd_ReselectEmptySlots() { ReselectEmptySlots(); }

void fc_CmdSymbSetControl() {
    SoftSymbolSet* set = fm_GetSymbolId(FcCommands.fm_SymbolSetS);
    switch (PaValue.pi__ValField.integer) {
        case kSetsAll: fd_DeleteAllSymbolSet(); break;
        case kSetsTemp: fd_DeleteTempSymbolSet(); break;
        case kSetsOfId: fd_DeleteSymbolSet(); break;
        // A dummy set belongs to its font: it is made neither temporary nor permanent.
        case kSetMakeTemp:
            if (set && !IsDummySet(set) && (set->kind & kSoftSetPermanent)) {
                set->kind = U16(set->kind & ~kSoftSetPermanent);
                fc_DeletePIT(kPitSymbolSet, ar_Addr(set));
            }
            return;
        case kSetMakePerm:
            if (set && !IsDummySet(set) && !fc_CheckPermSymbol(ar_Addr(set))) {
                set->kind = U16(set->kind | kSoftSetPermanent);
                fc_SetPermSymset(ar_Addr(set));
            }
            return;
        default: return;
    }
    ReselectAfterSymbolSets();
}

void fd_DeleteRotateFont() {
    FontTabEntry* e = FiFonttab.fi_FirstFont;
    for (U32 n = 0; e && n < kMaxFonts; ++n) {
        FontTabEntry* next = fi_Next(e);
        if (fi_Has(e, kFontRotated)) {
            fdDeleteChars(e);
            if (e != FmCurrent.fm_Fptr) fdDeleteSoftBitmapFont(e);  // the active one rebuilds its glyphs
        }
        e = next;
    }
}

namespace {

FontTabEntry* SlotDummy(const FontSlotState& slot) {
    FontTabEntry* e = fi_Entry(slot.dummy);
    return e && fi_Has(e, kFontDummy) ? e : nullptr;
}

bool IsLinked(const FontTabEntry* entry) {
    for (const FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e))
        if (e == entry) return true;
    return false;
}

// Removes the run of dummy fonts behind the soft fonts and rotated copies: each one's face forgets
// it, and it is unlinked and freed.
void RemoveDummyRun() {
    FontTabEntry* e = FiFonttab.fi_FirstFont;
    while (e && fi_Has(e, kFontSoftOrCopy)) e = fi_Next(e);
    for (U32 n = 0; e && fi_Has(e, kFontDummy) && n < kMaxFonts; ++n) {
        FontTabEntry* next = fi_Next(e);
        if (FontTabEntry* face = fi_Entry(e->dummyLink)) {
            face->matchMask = 0;
            face->dummyLink = 0;
        }
        fm_DeleteFontTabEntry(e);
        rq_MFree(e);
        e = next;
    }
}

}  // namespace

void fd_DeleteDummyFont() {
    for (FontSlotState& slot : McVar.activeFont)
        if (SlotDummy(slot)) slot.font = slot.dummy = 0;
    RemoveDummyRun();
}

void fd_DeleteCache() {
    if (FiFonttab.fi_FirstFont == nullptr) return;
    rq_FreeBuf();
    cache_Close();
    fd_DeleteRotateFont();
    // The dummy fonts that slots hold are kept out of the run that goes, then put back.
    FontTabEntry* held[kFontSlots] = {};
    for (U16 i = 0; i < kFontSlots; ++i) {
        FontTabEntry* dummy = SlotDummy(McVar.activeFont[i]);
        if (dummy == nullptr) continue;
        if (IsLinked(dummy)) fm_DeleteFontTabEntry(dummy);
        held[i] = dummy;
    }
    RemoveDummyRun();
    fdCheckDeletedChar();
    for (U16 i = 0; i < kFontSlots; ++i) {
        FontTabEntry* dummy = held[i];
        if (dummy == nullptr || IsLinked(dummy)) continue;
        fi_InsertFont(dummy);
        if (FontTabEntry* face = fi_Entry(dummy->dummyLink); face && face->dummyLink == 0)
            face->dummyLink = fi_Addr(dummy);
    }
    ReselectEmptySlots();
}

namespace {

// The job's end: every soft font and soft symbol set the job downloaded gives its memory back,
// temporary or permanent. A permanent one lives on in the permanent store, from which the next
// job's power-up loads it again: its record there stays, so its permanent mark goes first.
void fd_ReleaseSoftFonts() {
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e && IsSoft(e); e = fi_Next(e))
        e->flags = U16(e->flags & ~kFontPermanent);
    DeleteSoftFonts();
    for (FontSlotState& slot : McVar.activeFont)  // a slot that printed in one names it still as dummy
        if (slot.font == 0) slot = FontSlotState{};
    for (U32 n = 0; SsMapping.fi_FirstSoftSym != 0 && n < kMaxFonts; ++n) {
        SoftSymbolSet* set = ar_Ptr<SoftSymbolSet>(SsMapping.fi_FirstSoftSym);
        SsMapping.fi_FirstSoftSym = set->next;
        set->kind = U16(set->kind & ~kSoftSetPermanent);
        fdDeleteSymbolSet(set);
    }
}

}  // namespace

// The job's end: the soft fonts go after the glyph cache is told, before the font cache is
// deleted; the font cache before the seed row.
constexpr S32 kRankJobEndSoftFonts = 450;
constexpr S32 kRankJobEnd = 500;

const ModuleHooks kHooks("fd_control", {
    FRESH_HOOK(FdControl),
    HOOK(kJobEnd, kRankJobEndSoftFonts, fd_ReleaseSoftFonts),
    HOOK(kJobEnd, kRankJobEnd, fd_DeleteCache),
});
