#include "fonts/fi_fonttab.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/rq_alloc.hpp"
#include "base/uev.hpp"
#include "fonts/fl_formats.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/ss_mapping.hpp"
#include "pcl/hc_input.hpp"

namespace {

constexpr U16 kGroupOther = 7;

bool IsBitmapSoftOrCopy(const FontTabEntry* e);

// ---- The index of the font list -----------------------------------------------------------------
//
// A job may download tens of thousands of fonts; looking one up by its ID, and finding where a
// new one goes, must not walk the whole list each time. The two functions that link and unlink
// entries keep, beside the list:
// - the entries that carry each font ID (0 and up), in no order: the first of them in list order
//   is the font of that ID (one entry is the rule; with several, the list is walked);
// - two runs at the head of the list: the bitmap run (soft and copied bitmap fonts, the list's
//   head up to its first other entry, `bitmapEnd`) and the scalable run behind it (entries that
//   are downloads or copies, up to `scalableEnd`), each with an upper bound of the font IDs in it.
//   An insertion walks a run only to the first ID past its own; a font whose ID is at least the
//   run's bound goes to the run's end directly. Where a change leaves a run's end uncertain, the
//   runs are found again by a walk when next needed.
// The list is emptied by setting its head to none (power-up, tests): the index is dropped when an
// entry is linked into an empty list.
// The index is `FiFonttab.g_index`.
using FontIndex = FiFonttabState::FontIndex;

bool InScalableRun(const FontTabEntry* e) { return fi_Has(e, kFontSoftOrCopy); }

void FindRuns() {
    FontIndex& x = FiFonttab.g_index;
    x.bitmapMax = x.scalableMax = -1;
    FontTabEntry* e = FiFonttab.fi_FirstFont;
    for (; e && IsBitmapSoftOrCopy(e); e = fi_Next(e)) x.bitmapMax = std::max<S32>(x.bitmapMax, e->fontId);
    x.bitmapEnd = e;
    for (; e && InScalableRun(e); e = fi_Next(e)) x.scalableMax = std::max<S32>(x.scalableMax, e->fontId);
    x.scalableEnd = e;
    x.runsKnown = true;
}

FontIndex& Runs() {
    if (!FiFonttab.g_index.runsKnown) FindRuns();
    return FiFonttab.g_index;
}

void IndexLinked(FontTabEntry* entry, FontTabEntry* before, bool wasEmpty) {
    FontIndex& x = FiFonttab.g_index;
    if (wasEmpty) x = {};
    if (entry->fontId >= 0) x.byId[entry->fontId].push_back(fi_Addr(entry));
    if (wasEmpty || !x.runsKnown) {
        x.runsKnown = false;
        return;
    }
    const S32 id = entry->fontId;
    if (before == x.bitmapEnd) {  // at the bitmap run's end: in it, or the scalable run's start
        if (IsBitmapSoftOrCopy(entry))
            x.bitmapMax = std::max(x.bitmapMax, id);
        else
            x.runsKnown = false;
    } else if (before == x.scalableEnd) {  // at the scalable run's end (behind the bitmap run)
        if (InScalableRun(entry))
            x.scalableMax = std::max(x.scalableMax, id);
        else
            x.scalableEnd = entry;
    } else if (!before || !InScalableRun(before)) {
        // Behind both runs (both ends are entries, so the list's end lies behind them): neither
        // changes.
    } else {
        x.runsKnown = false;  // inside a run: which one, and whether it is cut, is not known here
    }
}

void IndexUnlinked(FontTabEntry* entry, FontTabEntry* next) {
    FontIndex& x = FiFonttab.g_index;
    if (entry->fontId >= 0) {
        const auto it = x.byId.find(entry->fontId);
        if (it != x.byId.end()) {
            std::erase(it->second, fi_Addr(entry));
            if (it->second.empty()) x.byId.erase(it);
        }
    }
    // An entry inside a run leaves its bound an upper bound still; an end that goes moves on.
    if (x.runsKnown && (entry == x.bitmapEnd || entry == x.scalableEnd)) x.runsKnown = false;
    (void)next;
}

bool PanelSymbolInRomanRange() {
    const U8 index = Uev_Byte(kUevSymbol);
    return index >= 6 && index <= 24;
}

bool IsBitmapSoftOrCopy(const FontTabEntry* e) { return fi_IsBitmap(e) && fi_Has(e, kFontSoftOrCopy); }

// Negative, 0 or positive as a sorts before, with or after b among resident entries.
int CompareResident(const FontTabEntry* a, const FontTabEntry* b) {
    const FontSelection& x = a->sel;
    const FontSelection& y = b->sel;
    const int keys[][2] = {
        {fiSymbolGroup(x.symbolSet), fiSymbolGroup(y.symbolSet)},
        {x.spacing, y.spacing},
        {x.orientation, y.orientation},
        {x.typefaceHigh, y.typefaceHigh},
        {x.typefaceLow, y.typefaceLow},
    };
    for (const auto& k : keys)
        if (k[0] != k[1]) return k[0] - k[1];
    if (fi_IsBitmap(a)) {
        if (x.pitch != y.pitch) return int(x.pitch) - int(y.pitch);
        if (x.height != y.height) return int(x.height) - int(y.height);
    }
    if (x.style != y.style) return int(x.style) - int(y.style);
    return int(x.strokeWeight) - int(y.strokeWeight);
}

bool TwinsOf(const FontSelection& a, const FontSelection& b) {
    return a.symbolSet == b.symbolSet && a.spacing == b.spacing && a.pitch == b.pitch && a.height == b.height &&
           a.style == b.style && a.strokeWeight == b.strokeWeight && a.typefaceLow == b.typefaceLow &&
           a.typefaceHigh == b.typefaceHigh && a.width == b.width && a.height100k == b.height100k && a.cpi == b.cpi;
}

bool ResidentScalable(const FontTabEntry* e) { return fi_HasAll(e, kFontResident | kFontPfr); }

bool ComplementIs(const FontTabEntry* e, U32 c0, U32 c1) { return e->complement[0] == c0 && e->complement[1] == c1; }

// The passes that number the resident entries; see fiSetPriority.
bool InPass(const FontTabEntry* e, int pass) {
    if (!fi_Has(e, kFontResident) || fi_Has(e, kFontSoftSection)) return false;
    const U16 ss = e->sel.symbolSet;
    const U16 typeface = U16(e->sel.typefaceHigh << 8 | e->sel.typefaceLow);
    switch (pass) {
        case 1:
            if (!ResidentScalable(e) || ss == kSymbolSetByComplement) return false;
            if (HcInput.ArabicExist && ss == 0 && ComplementIs(e, 0xFFFFFFFF, 0x86FFBFFE)) return false;
            if (HcInput.GreekExist && ss == 0 && ComplementIs(e, 0xAFF7FFF9, 0xFFFFFFFF)) return false;
            if (HcInput.OcrExist && ss == 47) return false;
            if (HcInput.OcrAExist && ss == 15) return false;
            if (HcInput.HebrewSecExist && typeface == 5 && ss == 0) return false;
            return true;
        case 2: return fi_HasAll(e, kFontResidentBitmap) && fi_IsBitmap(e);
        case 3: return (HcInput.OcrExist && ss == 47) || (HcInput.OcrAExist && ss == 15);
        case 4:
            return ResidentScalable(e) &&
                   ((HcInput.HebrewExist && e->sel.typefaceLow == 39) ||
                    (ss == kSymbolSetByComplement && (typeface == 16584 || typeface == 16585 || typeface == 16587)));
        case 5: return HcInput.HebrewSecExist && ResidentScalable(e) && typeface == 5 && ss == 0;
        default: return false;
    }
}

// The first entry outside the soft section that is resident.
FontTabEntry* FirstResident() {
    FontTabEntry* e = FiFonttab.fi_FirstFont;
    while (e && fi_Has(e, kFontSoftSection)) e = fi_Next(e);
    while (e && !fi_Has(e, kFontResident)) e = fi_Next(e);
    return e;
}

U16 HeaderSymbolSet(const void* header) { return Get_U16(header); }

// Soft fonts for panel numbering: permanent, not rotated.
bool CountsAsPanelSoft(const FontTabEntry* e) { return fi_Has(e, kFontPermanent) && !fi_Has(e, kFontRotated); }

FontTabEntry* GetSoftFont(U16 number, U16* alternate) {
    const S32 wanted = S32(number) - FiFonttab.fi_LocInfo[kSourceSoft].firstPanel + 1;
    const bool doubled = PanelSymbolInRomanRange();
    S32 position = 0;
    auto take = [&](FontTabEntry* e) -> bool {
        position += 1;
        if (position == wanted) return true;
        if (doubled && e->sel.symbolSet == kSymbolSetRoman8) {
            position += 1;
            if (position == wanted) {
                *alternate = 1;
                return true;
            }
        }
        return false;
    };
    // The bitmap run and the scalable run of the soft section, merged by ascending font ID.
    FontTabEntry* bitmap = FiFonttab.fi_FirstFont;
    FontTabEntry* scalable = FiFonttab.fi_FirstFont;
    while (scalable && IsBitmapSoftOrCopy(scalable)) scalable = fi_Next(scalable);
    auto inScalableRun = [](const FontTabEntry* e) { return e && fi_IsScalable(e) && fi_Has(e, kFontSoftSection); };
    auto inBitmapRun = [](const FontTabEntry* e) { return e && IsBitmapSoftOrCopy(e); };
    auto skipToCounted = [&](FontTabEntry* e, auto inRun) {
        while (inRun(e) && !CountsAsPanelSoft(e)) e = fi_Next(e);
        return inRun(e) ? e : nullptr;
    };
    for (;;) {
        FontTabEntry* b = skipToCounted(bitmap, inBitmapRun);
        FontTabEntry* s = skipToCounted(scalable, inScalableRun);
        if (!b && !s) break;
        FontTabEntry* next = (b && (!s || b->fontId <= s->fontId)) ? b : s;
        if (take(next)) return next;
        if (next == b)
            bitmap = fi_Next(b);
        else
            scalable = fi_Next(s);
    }
    // The count ran out: the entry where the walk stopped.
    FontTabEntry* e = FiFonttab.fi_FirstFont;
    while (e && fi_Has(e, kFontSoftSection)) e = fi_Next(e);
    return e;
}

FontTabEntry* GetSourceFont(U16 number, U8 source) {
    if (source == kSourceRightCart || source == kSourceLeftCart) return nullptr;
    const U16 wanted = U16(kFirstInternalNumber | U16(number - FiFonttab.fi_LocInfo[source].firstPanel));
    for (FontTabEntry* e = FirstResident(); e; e = fi_Next(e)) {
        if (!fi_Has(e, fiType[source])) continue;
        if (fi_Has(e, kFontRotated)) continue;
        if (fi_Has(e, kFontDownOrCopy) && !fi_Has(e, kFontPermanent)) continue;
        if (U16(e->fontId) == wanted) return e;
    }
    return nullptr;
}

}  // namespace

FontTabEntry* fi_NewEntry() {
    void* memory = rq_MAlloc(sizeof(FontTabEntry));
    if (!memory) return nullptr;
    std::memset(memory, 0, sizeof(FontTabEntry));
    FontTabEntry* e = static_cast<FontTabEntry*>(memory);
    e->uniqueId = fi_NewUniqueId();
    return e;
}

void fm_InsertFontTabEntry(FontTabEntry* entry, FontTabEntry* before) {
    const U32 self = fi_Addr(entry);
    if (!FiFonttab.fi_FirstFont) {
        entry->next = entry->previous = 0;
        FiFonttab.fi_FirstFont = entry;
        IndexLinked(entry, nullptr, true);
        return;
    }
    IndexLinked(entry, before, false);
    if (!before) {
        FontTabEntry* last = FiFonttab.fi_FirstFont;
        while (last->next) last = fi_Next(last);
        last->next = self;
        entry->previous = fi_Addr(last);
        entry->next = 0;
        return;
    }
    entry->next = fi_Addr(before);
    entry->previous = before->previous;
    if (FontTabEntry* prev = fi_Previous(before))
        prev->next = self;
    else
        FiFonttab.fi_FirstFont = entry;
    before->previous = self;
}

void fm_DeleteFontTabEntry(FontTabEntry* entry) {
    FontTabEntry* prev = fi_Previous(entry);
    FontTabEntry* next = fi_Next(entry);
    IndexUnlinked(entry, next);
    if (prev)
        prev->next = entry->next;
    else if (FiFonttab.fi_FirstFont == entry)
        FiFonttab.fi_FirstFont = next;
    if (next) next->previous = entry->previous;
    entry->next = entry->previous = 0;
    for (FontTabEntry*& slot : FmSelect.fmFptrStack)
        if (slot == entry) slot = nullptr;
}

U16 fiSymbolGroup(U16 symbolSet) {
    switch (symbolSet) {
        case 277: return 1;
        case 14: return 2;
        case 341: return 3;
        case 373: return 4;
        case 405: return 5;
        case 53: return 6;
        case 0: return PanelSymbolInRomanRange() ? 1 : 0;
        default: return kGroupOther;
    }
}

void fiInsertRes(FontTabEntry* entry) {
    FontTabEntry* e = FirstResident();
    for (; e; e = fi_Next(e)) {
        if (fi_Has(e, kFontRotated)) continue;
        if (CompareResident(entry, e) < 0) break;
    }
    fm_InsertFontTabEntry(entry, e);
}

void fi_InsertFont(FontTabEntry* entry) {
    FontTabEntry* head = FiFonttab.fi_FirstFont;
    if (!head || !fi_Has(head, kFontSoftSection)) {
        fm_InsertFontTabEntry(entry, head);
        return;
    }
    // Each walk below passes a run whole when the new font's ID is past every ID in it: the
    // run's end is then taken from the index.
    FontTabEntry* e = head;
    const FontIndex& runs = Runs();
    if (fi_IsBitmap(entry)) {
        if (IsBitmapSoftOrCopy(head)) {
            if (entry->fontId >= runs.bitmapMax)
                e = runs.bitmapEnd;
            else
                while (e && IsBitmapSoftOrCopy(e) && entry->fontId >= e->fontId) e = fi_Next(e);
        }
        fm_InsertFontTabEntry(entry, e);
        return;
    }
    e = runs.bitmapEnd;  // the bitmap run passed
    if (fi_Has(entry, kFontDummy)) {
        while (e && fi_IsScalable(e) && fi_Has(e, kFontDownOrCopy)) e = fi_Next(e);
        while (e && fi_Has(e, kFontDummy) && e->fontId < entry->fontId) e = fi_Next(e);
    } else if (e && fi_Has(e, kFontSoftOrCopy)) {
        if (entry->fontId > runs.scalableMax)
            e = runs.scalableEnd;
        else
            while (e && fi_Has(e, kFontSoftOrCopy) && e->fontId < entry->fontId) e = fi_Next(e);
    }
    fm_InsertFontTabEntry(entry, e);
}

FontTabEntry* fm_GetFontId(U16 id) {
    if (S16(id) < 0 || !FiFonttab.fi_FirstFont) return nullptr;
    const auto it = FiFonttab.g_index.byId.find(S16(id));
    if (it == FiFonttab.g_index.byId.end() || it->second.empty()) return nullptr;
    if (it->second.size() == 1) return fi_Entry(it->second[0]);
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e))  // several: the first in list order
        if (e->fontId == S16(id)) return e;
    return nullptr;
}

void fiRLink() {
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e)) {
        if (!fi_IsBitmap(e) || e->twin) continue;
        for (FontTabEntry* t = fi_Next(e); t; t = fi_Next(t)) {
            if (!fi_IsBitmap(t) || t->twin || !TwinsOf(e->sel, t->sel)) continue;
            e->twin = fi_Addr(t);
            t->twin = fi_Addr(e);
            break;
        }
    }
}

void fiSetPriority(U8 source) {
    U16 number = FiFonttab.fi_LocInfo[source].firstInternal;
    for (int pass = 1; pass <= 5; ++pass)
        for (FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e))
            if (InPass(e, pass)) e->fontId = S16(number++);
    // The IDs of linked entries changed: the index is made again.
    FiFonttab.g_index = {};
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e))
        if (e->fontId >= 0) FiFonttab.g_index.byId[e->fontId].push_back(fi_Addr(e));
}

FontTabEntry* fiGetFontNumber(U16 number, U8 source, U16* alternate) {
    *alternate = 0;
    if (source == kSourceSoft) return GetSoftFont(number, alternate);
    // The storage device's fonts come from the resource store's list; sources past it name none.
    if (source >= kSourceStorage) return nullptr;
    return GetSourceFont(number, source);
}

void fi_SetFontNoRange() {
    FontSourceInfo& soft = FiFonttab.fi_LocInfo[kSourceSoft];
    soft.count = soft.count277 = 0;
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e && fi_Has(e, kFontSoftOrCopy); e = fi_Next(e)) {
        if (!CountsAsPanelSoft(e)) continue;
        soft.count += 1;
        if (e->sel.symbolSet == kSymbolSetRoman8) soft.count277 += 1;
    }
    soft.firstPanel = soft.count != 0 ? 1 : 0;
    FiFonttab.fi_LocInfo[kSourceResident].firstPanel = 0;
}

U8 fi_IncSoftCount(const void* header) {
    FontSourceInfo& soft = FiFonttab.fi_LocInfo[kSourceSoft];
    if (soft.count++ == 0) soft.firstPanel = 1;
    if (HeaderSymbolSet(header) == kSymbolSetRoman8) soft.count277 += 1;
    return 1;
}

void fi_DecSoftCount(const void* header) {
    FontSourceInfo& soft = FiFonttab.fi_LocInfo[kSourceSoft];
    if (soft.count > 0) soft.count -= 1;
    if (HeaderSymbolSet(header) == kSymbolSetRoman8 && soft.count277 > 0) soft.count277 -= 1;
    if (soft.count == 0) fi_ResetSoftCount();
}

void fi_ResetSoftCount() {
    FontSourceInfo& soft = FiFonttab.fi_LocInfo[kSourceSoft];
    soft.count = soft.count277 = soft.firstPanel = 0;
}

FontTabEntry* fm_CopyFontTabAndDesc(FontTabEntry* source, U8 orientation, U16 flags, S16 fontId) {
    namespace h = bitmap_header;
    const bool soft = fi_Has(source, kFontDownOrCopy);
    const U8* from = ar_Ptr(source->descriptor + (soft ? 0 : kRomBitmapHeader), h::kSize);
    const bool rotated = (flags & kFontRotated) != 0;

    // Code range: a rotated copy keeps its source's (a source whose last code comes before its
    // first has no codes, nor slots: nor has the copy), other copies take their font type's.
    U8 type = from[h::kFontType];
    U16 first = 0, last = 0;
    if (rotated) {
        first = Get_U16(from + h::kFirstCode);
        last = Get_U16(from + h::kLastCode);
    } else {
        if (FmCurrent.fm_Iso) type = 0;
        last = type == 0 ? 127 : 255;
    }
    const S32 slots = std::max(S32(last) - first + 1, 0);
    const S32 bytes = S32(sizeof(FontTabEntry) + h::kSize) + 4 * slots;
    void* memory = rq_MAlloc(bytes);
    if (!memory) return nullptr;
    std::memset(memory, 0, size_t(bytes));

    FontTabEntry* copy = static_cast<FontTabEntry*>(memory);
    copy->sel = source->sel;
    copy->sel.symbolSet = rotated ? source->sel.symbolSet : FmCurrent.fm_SymbolSet;
    copy->sel.orientation = orientation;
    copy->matchMask = rotated ? kMatchNever : 0;
    copy->fontId = fontId;
    copy->uniqueId = fi_NewUniqueId();
    copy->flags = flags;
    copy->base = source->base ? source->base : fi_Has(source, kFontDownloaded) ? 0 : fi_Addr(source);
    U8* header = reinterpret_cast<U8*>(copy + 1);
    copy->descriptor = ar_Addr(header);

    header[h::kFontType] = type;
    header[h::kOrientation] = orientation;
    for (U32 byte : {h::kSpacing, h::kStyleLow, h::kStrokeWeight, h::kTypefaceLow, h::kTypefaceHigh, h::kUnderline,
                     h::kUnderlineThickness, h::kPitchExtended, h::kHeightExtended})
        header[byte] = from[byte];
    for (U32 word : {h::kBaseline, h::kCellWidth, h::kCellHeight, h::kPitch, h::kHeight, h::kCapHeight})
        Put_U16(header + word, Get_U16(from + word));
    if (fi_Has(source, kFontDownloaded))
        for (U32 word : {h::kXResolution, h::kYResolution}) Put_U16(header + word, Get_U16(from + word));
    Put_U16(header + h::kFirstCode, first);
    Put_U16(header + h::kLastCode, last);

    const bool sourceIsCopy = fi_Has(source, kFontCopy);
    const U16 sourceField = Get_U16(from + h::kSymbolSet);
    U16 set;
    if (rotated)
        set = sourceIsCopy ? sourceField : source->sel.symbolSet;
    else if (copy->base == 0)
        set = 0;
    else if (sourceIsCopy && sourceField != 0)
        set = sourceField;
    else
        set = FmCurrent.fm_Iso;
    Put_U16(header + h::kSymbolSet, set);
    return copy;
}

void fm_MakeDummyFont() {
    FontTabEntry* face = FmCurrent.fm_Fptr;
    if (!face) return;
    FontSlotState& slot = McVar.activeFont[McVar.activeSlot & 3];
    // A dummy of this face for the current set already exists: the dummies follow each other in
    // the list and link back to their face.
    for (FontTabEntry* d = fi_Entry(face->dummyLink); d && fi_Has(d, kFontDummy) && d->dummyLink == fi_Addr(face);
         d = fi_Next(d)) {
        if (d->sel.symbolSet == FmCurrent.fm_SymbolSet) {
            slot.dummy = fi_Addr(d);
            return;
        }
    }
    FontTabEntry* dummy = fi_NewEntry();
    if (!dummy) return;
    dummy->sel = face->sel;
    dummy->sel.symbolSet = FmCurrent.fm_SymbolSet;
    dummy->flags = U16((face->flags & ~(kFontResident | kFontDummy)) | kFontDummy);
    dummy->dummyLink = fi_Addr(face);
    dummy->fontId = face->fontId;
    dummy->descriptor = face->descriptor;
    dummy->complement[0] = face->complement[0];
    dummy->complement[1] = face->complement[1];
    if (face->dummyLink == 0)
        fi_InsertFont(dummy);
    else
        fm_InsertFontTabEntry(dummy, fi_Entry(face->dummyLink));
    face->dummyLink = fi_Addr(dummy);
    face->matchMask = 0;
    slot.dummy = fi_Addr(dummy);
}

bool check_Complement_fonttype(const FontTabEntry* entry, U32 complement[2]) {
    if (fi_Has(entry, kFontPfr)) {
        complement[0] = entry->complement[0];
        complement[1] = entry->complement[1];
        return true;
    }
    // Unbound Intellifont and TrueType fonts (and their copies) keep the eight bytes of their
    // header as received, most significant first.
    U32 at = 0;
    if (fi_Has(entry, kFontTrueType))
        at = fh::kTtComplement;
    else if (fi_Has(entry, kFontIfUnbound))
        at = fh::kUbComplement;
    else
        return false;
    if (entry->descriptor == 0) return false;
    const U8* c = ar_Ptr(entry->descriptor + at, 8);
    complement[0] = flBe32(c);
    complement[1] = flBe32(c + 4);
    return true;
}

const ModuleHooks kHooks("fi_fonttab", {
    FRESH_HOOK(FiFonttab),
});
