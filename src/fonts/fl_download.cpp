/*
 * Turns the payloads of the PCL download commands for fonts, characters and symbol sets into font
 * table entries, character records and soft symbol sets. A font header becomes one block holding
 * the entry, its descriptor and a slot table; character commands then look that font up by the
 * current ID and hang a record on a slot. A payload is read through a small counter that holds a
 * handler to the bytes its command announced, and refusals are reported as numbers through flFail.
 * Characters may arrive in several blocks, so one unfinished bitmap character and one unfinished
 * scalable character are remembered between commands. The header therefore has to come before its
 * characters, and a first block before its continuations.
 */
#include "fonts/fl_download.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/arena.hpp"
#include "base/font_selection.hpp"
#include "base/hooks.hpp"
#include "base/job_entry.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/rq_alloc.hpp"
#include "base/types.hpp"
#include "fonts/cache_glyphs.hpp"
#include "fonts/fc_commands.hpp"
#include "fonts/fd_control.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fl_formats.hpp"
#include "fonts/fr_rotate.hpp"
#include "fonts/perm_store.hpp"
#include "fonts/ss_mapping.hpp"
#include "pcl/pa_parser.hpp"

namespace {

constexpr U8 kEsc = 27;
// Three header bytes are taken before the format is known, so a font header is counted as 3 bytes
// at the least.
constexpr U32 kLeastCount = 3, kEscSkip = 36;
constexpr U32 kUnderlineShort = 31;
constexpr S8 kUnderlineDefault = -5;
constexpr U16 kDefaultResolution = 300;
// Slot values of scalable fonts: 0 was not filled since the block was cleared, 0xFFFFFFFF holds no
// record now, and anything else is the arena address of a character record.
constexpr U32 kSlotEmpty = 0, kSlotDeleted = 0xFFFFFFFF;
constexpr U16 kSetKnownKind = 0x2000;

// The soft range of a bitmap font type: first code, last code, slots.
struct SoftRange {
    U16 first, last, slots;
};
// Indexed by the header's font type, which BitmapHeader limits to 2 beforehand. The slot number is
// last - first + 1, so codes 0 to 127 need 128 slots.
constexpr SoftRange FM_SOFT_RANGE[3] = {{0, 127, 128}, {0, 255, 256}, {0, 255, 256}};

// The payload of the command being handled: what is left of it.
struct Payload {
    U32 left;
    // The test keeps the unsigned count from wrapping below 0; a byte is fetched from the parser
    // either way.
    U8 Byte() {
        if (left) --left;
        return PaValue.pi__GetC();
    }
    // A request past the end is cut to what is left and the remainder of the buffer stays as it
    // was, which is why callers clear their header buffers first.
    void Read(U8* into, U32 n) {
        n = std::min(n, left);
        PaValue.pi__GetS(1, into, n);
        left -= n;
    }
    void Drop(U32 n) {
        n = std::min(n, left);
        PaValue.pi__GetS(0, nullptr, n);
        left -= n;
    }
    void DropAll() { Drop(left); }
};

U8* DescOf(const FontTabEntry* font) { return ar_Ptr(font->descriptor, fh::kBitmapHeader); }
// The slots of a bitmap font lie directly behind its descriptor, one 32-bit record address per
// code, starting at the font's first code.
U32* SlotsOf(const FontTabEntry* font, U32 slots) {
    return ar_Ptr<U32>(font->descriptor + fh::kBitmapHeader, size_t(slots) * 4);
}

// A font of the current ID goes before a new bitmap header takes the ID (a permanent one lowers
// the permanent soft-font count first).
void DeleteFontOfCurrentId() {
    FontTabEntry* old = fm_GetFontId(McVar.fontId);
    // An entry that is neither downloaded nor a copy stays, even when it answers to the same ID.
    if (old == nullptr || !fi_Has(old, kFontSoftOrCopy)) return;
    // The count is lowered through a pointer into the entry, so this has to happen before the
    // entry is deleted.
    if (fi_Has(old, kFontPermanent)) fi_DecSoftCount(&old->sel.symbolSet);
    fd_DeleteFontF(old);
}

// A new font enters the font table; one that the resource-store replay makes is recorded in the
// storage-device table first.
void InsertNewFont(FontTabEntry* entry) {
    // The entry needs its descriptor address and symbol set by now, because the storage record
    // copies both.
    if (EmuEntry.ubCheckFMU) insert_fmu_font_object(entry, McVar.fontId);
    fi_InsertFont(entry);
}

// The header is read into a cleared fixed buffer, converted and checked in full before the old
// font of the ID is touched, so a refused header leaves that font usable. Only a failed allocation
// comes after the delete.
void BitmapHeader(Payload& p, const U8 head[3]) {
    U8 h[fh::kBitmapHeader] = {};
    std::memcpy(h, head, 3);
    // The three bytes the dispatcher already took are added back to get the count the command
    // announced.
    const U32 count = p.left + 3;
    p.Read(h + 3, fh::kBitmapHeader - 3);
    p.DropAll();
    swapBitmapFontHead(h);
    // Set again from the raw third byte, so that the stored format does not depend on what the
    // conversion left there.
    h[fh::kFormat] = head[2];
    // A header of fewer than 31 bytes gets the underline value -5, stored as the byte 251.
    if (count < kUnderlineShort) h[fh::kUnderline] = U8(kUnderlineDefault);
    // Format 0 is given 300 in both directions, whatever its bytes said; format 20 keeps the
    // resolutions from its header.
    if (head[2] == 0) {
        Put_U16(h + fh::kXResolution, kDefaultResolution);
        Put_U16(h + fh::kYResolution, kDefaultResolution);
    }
    if (h[fh::kOrientation] > 3) return flFail(62);
    h[fh::kSpacing] = h[fh::kSpacing] ? 1 : 0;
    // This check also guards the table lookup on the next line, which has entries for types 0 to
    // 2.
    if (h[fh::kFontType] > 2) return flFail(33);
    const SoftRange range = FM_SOFT_RANGE[h[fh::kFontType]];
    // BitmapChar works out its slot index from these two codes, so they must agree with the table
    // allocated below: 0 and 255 go with 256 slots.
    Put_U16(h + fh::kFirstCode, range.first);
    Put_U16(h + fh::kLastCode, range.last);

    DeleteFontOfCurrentId();
    // Entry, descriptor and slots share one allocation and are freed together. A font with 256
    // slots spends 1024 bytes on them.
    const U32 bytes = sizeof(FontTabEntry) + fh::kBitmapHeader + 4u * range.slots;
    auto* entry = static_cast<FontTabEntry*>(rq_MAlloc(S32(bytes)));
    if (entry == nullptr) return flFail(36);
    std::memset(entry, 0, bytes);
    U8* desc = reinterpret_cast<U8*>(entry + 1);
    std::memcpy(desc, h, fh::kBitmapHeader);

    const U8 k = Get_U16(h + fh::kXResolution) == kDefaultResolution ? 2 : 1;
    flBitmapSelection(&entry->sel, h, k);
    entry->fontId = S16(McVar.fontId);
    entry->descriptor = ar_Addr(desc);
    entry->flags = U16(kFontDownloaded | (head[2] == 0 ? kFontBitmap : kFontBitmapRes) |
                       (EmuEntry.ubCheckFMU ? kFontStorage : 0));
    entry->uniqueId = fi_NewUniqueId();
    // A symbol set that the lookup does not find gets a dummy one spanning the font type's codes.
    // The four values must be set first, since the maker takes no arguments.
    if (fmCheckSymbolSetDir(kSetKnownKind, entry->sel.symbolSet) == nullptr) {
        FlFormats.defType = h[fh::kFontType];
        FlFormats.defSymbolSet = entry->sel.symbolSet;
        FlFormats.defFirst = range.first;
        FlFormats.defLast = range.last;
        fl_MakeDummySymbolSet();
    }
    InsertNewFont(entry);
}

// ---- Scalable headers ----

using fh::kIfHeader, fh::kUbHeader, fh::kTtHeader, fh::kTtComplement, fh::kTtLength, fh::kTtData;
constexpr U16 kUnboundSet = 56;
constexpr U32 kMaxLast = 65535;

// The sum is kept modulo 256, so 200 + 100 gives 44.
U8 Sum(const U8* p, U32 n) {
    U8 s = 0;
    for (U32 i = 0; i < n; ++i) s = U8(s + p[i]);
    return s;
}

// Reads up to n payload bytes into `into` (nullptr: only summed); returns their 8-bit sum.
U8 ReadSummed(Payload& p, U8* into, U32 n) {
    // Bytes wanted only for their sum pass through this buffer, so a long tail needs no
    // allocation.
    U8 chunk[4096];
    U8 sum = 0;
    // Cutting the request to the payload first means that each pass really consumes its piece and
    // the loop ends.
    for (n = std::min(n, p.left); n > 0;) {
        const U32 piece = std::min<U32>(n, sizeof chunk);
        U8* at = into ? into : chunk;
        p.Read(at, piece);
        sum = U8(sum + Sum(at, piece));
        if (into) into += piece;
        n -= piece;
    }
    return sum;
}

// The selection values of a scalable font from its converted header.
void ScalableSelection(FontSelection* sel, const U8* h) {
    sel->symbolSet = Get_U16(h + fh::kSymbolSet);
    sel->spacing = h[fh::kSpacing];
    sel->orientation = h[fh::kOrientation];
    sel->pitch = Get_U16(h + fh::kPitch);
    sel->height = Get_U16(h + fh::kCapHeight);
    sel->style = U16(h[fh::kStyleHigh] << 8 | h[fh::kStyleLow]);
    sel->strokeWeight = S8(h[fh::kStrokeWeight]);
    sel->typefaceLow = h[fh::kTypefaceLow];
    sel->typefaceHigh = h[fh::kTypefaceHigh];
    // Width and the finer height start as plain copies of pitch and height. TrueTypeHeader may
    // later replace pitch and width for a proportional font.
    sel->width = sel->pitch;
    sel->height100k = sel->height;
    sel->cpi = 0;
}

// A new cleared block of an entry and its FontDesc; nullptr without memory.
FontTabEntry* NewFontBlock(U64 descBytes) {
    // The size is summed in 64 bits and then held to the largest signed 32-bit value, because the
    // allocator takes an S32. Clearing the block also makes the slots read as empty.
    const U64 bytes = sizeof(FontTabEntry) + descBytes;
    if (bytes > 0x7FFFFFFF) return nullptr;
    auto* entry = static_cast<FontTabEntry*>(rq_MAlloc(S32(bytes)));
    if (entry) std::memset(entry, 0, size_t(bytes));
    return entry;
}
U8* DescBytes(FontTabEntry* entry) { return reinterpret_cast<U8*>(entry + 1); }

// Callers run this once the old font of the ID is gone and nothing can refuse the new one any
// more; it fills in what makes the entry findable by ID.
void FinishEntry(FontTabEntry* entry, U16 flags) {
    entry->fontId = S16(McVar.fontId);
    entry->descriptor = ar_Addr(DescBytes(entry));
    entry->flags = U16(flags | (EmuEntry.ubCheckFMU ? kFontStorage : 0));
    entry->uniqueId = fi_NewUniqueId();
}

// The end of the range is cut to 65535 because the field has 16 bits; a format 16 font passes
// twice its last code, which can be more.
void DummySetIfUnknown(U8 type, U16 symbolSet, U16 first, U32 last) {
    if (fmCheckSymbolSetDir(kSetKnownKind, symbolSet) != nullptr) return;
    FlFormats.defType = type;
    FlFormats.defSymbolSet = symbolSet;
    FlFormats.defFirst = first;
    FlFormats.defLast = U16(std::min<U32>(last, kMaxLast));
    fl_MakeDummySymbolSet();
}

// Formats 10 (bound) and 11 (unbound) Intellifont headers.
void IntellifontHeader(Payload& p, const U8 head[3], bool unbound) {
    const U32 size = unbound ? kUbHeader : kIfHeader;
    const U32 count = p.left + 3;
    // A refusal here also drops the rest of the payload, which the parser would otherwise take as
    // ordinary input.
    if (flBe16(head) != size) return flFail(63), p.DropAll();
    if (count < size + 3) return flFail(49), p.DropAll();
    U8 h[kUbHeader] = {};
    std::memcpy(h, head, 3);
    p.Read(h + 3, size - 3);
    if (unbound)
        swapUBScalableFontHead(h);
    else
        swapScalableFontHead(h);
    Put_U16(h, U16(size));
    h[fh::kSpacing] = h[fh::kSpacing] ? 1 : 0;
    if (h[fh::kFontType] > 11 || (unbound && Get_U16(h + fh::kSymbolSet) != kUnboundSet)) return flFail(50), p.DropAll();
    // Slots are counted from code 0, so in a bound font the character code is itself the slot
    // index.
    Put_U16(h + fh::kFirstCode, 0);
    // Offset of the 16-bit length of the global data, which depends on the header kind.
    // SlotsOfScalable uses the same two offsets to find the slots.
    const U32 globalAt = unbound ? 86 : 78;
    const U32 g = Get_U16(h + globalAt);
    // The count must cover the header, the global data and two bytes more behind them.
    if (count < g + size + 2) return flFail(51), p.DropAll();
    // The global data is rounded up to a multiple of 4, 10 bytes taking 12, and the slot table
    // begins after the rounded length.
    const U32 padded = (g + 3) & ~3u, last = Get_U16(h + fh::kLastCode);
    // Behind header and global data come 4 bytes per slot, and for an unbound font 2 more for the
    // slot's character code. With a last code of 99, that is 400 bytes bound and 600 unbound.
    const U64 desc = U64(size) + padded + 4ull * (last + 1) + (unbound ? 2ull * (last + 1) : 0);
    FontTabEntry* entry = NewFontBlock(desc);
    if (entry == nullptr) return flFail(52), p.DropAll();
    ScalableSelection(&entry->sel, h);
    if (!unbound) DummySetIfUnknown(h[fh::kFontType], entry->sel.symbolSet, 0, last);
    U8* d = DescBytes(entry);
    std::memcpy(d, h, size);
    // The sum runs from header byte 64 through the global data to the end of the payload and must
    // come out as 0 modulo 256. If the data adds up to 0x30, the closing bytes have to add 0xD0.
    U8 sum = U8(Sum(h + 64, size - 64) + ReadSummed(p, d + size, g));
    sum = U8(sum + ReadSummed(p, nullptr, p.left));
    if (sum != 0) {
        rq_MFree(entry);
        return flFail(53);
    }
    // The rounded length replaces the original one because the slot table is found through it
    // later; the conversion below still gets the true length.
    Put_U16(d + globalAt, U16(padded));
    // The old font goes only after the sum was right, so a damaged download does not cost the user
    // the font already loaded.
    DeleteFontOfCurrentId();
    swapGlobalIntellifontData(d + size, g);
    FinishEntry(entry, U16(kFontDownloaded | (unbound ? kFontIfUnbound : kFontIfBound)));
    InsertNewFont(entry);
}

// Reads the header of formats 15 and 16: the whole descriptor is read (its bytes from 64 on
// summed), the first 72 bytes kept and converted. False after a refusal (recorded).
bool ReadWideHeader(Payload& p, const U8 head[3], U8 h[], U8* sum) {
    const U32 size = flBe16(head), count = p.left + 3;
    // The conversion works on a full fixed header, so a shorter descriptor is refused; a longer
    // one is accepted and its extra bytes count only towards the sum.
    if (size < kTtHeader) return flFail(63), p.DropAll(), false;
    if (count < kTtHeader + 3 || count < size) return flFail(49), p.DropAll(), false;
    std::memcpy(h, head, 3);
    p.Read(h + 3, kTtHeader - 3);
    *sum = U8(Sum(h + 64, kTtHeader - 64) + ReadSummed(p, nullptr, size - kTtHeader));
    swapTrueTypeFontHead(h);
    Put_U16(h, U16(size));
    return true;
}

// Formats 15 and 16 (scalable): the header, its segment data and the character slots.
void TrueTypeHeader(Payload& p, U8 h[], U8 sum, bool universal) {
    h[fh::kSpacing] = h[fh::kSpacing] ? 1 : 0;
    const U8 type = h[fh::kFontType];
    const U16 symbolSet = Get_U16(h + fh::kSymbolSet);
    // Font type 11 is accepted only together with symbol set 56, the mark of an unbound font.
    if (type > 11 || (type == 11 && symbolSet != kUnboundSet)) return flFail(50), p.DropAll();
    // Everything left of the payload is stored as segment data, closing bytes included. The length
    // is rounded up to 4, so 1001 bytes take 1004 and the padding stays zero from the cleared
    // block.
    const U32 dataBytes = p.left, length = (dataBytes + 3) & ~3u;
    U32 last = Get_U16(h + fh::kLastCode), slots = 0;
    if (universal) {
        // Format 16 leaves the last code as sent and reserves 2 * last + 1 slots: 255 gives 511.
        slots = 2 * last + 1;
    } else {
        // Format 15 stores the doubled last code back into the header, so 255 becomes 510 with 511
        // slots, and 40000 is cut to 65535. SlotsOfScalable derives its counts from the stored
        // value and has to follow the same two rules.
        last = std::min<U32>(2 * last, kMaxLast);
        Put_U16(h + fh::kLastCode, U16(last));
        slots = last + 1;
    }
    // A slot costs 6 bytes: 4 for the record address and 2 for the character code in the list
    // behind the addresses.
    FontTabEntry* entry = NewFontBlock(U64(kTtData) + length + 6ull * slots + 2);
    if (entry == nullptr) return flFail(52), p.DropAll();
    ScalableSelection(&entry->sel, h);
    DummySetIfUnknown(type, symbolSet, Get_U16(h + fh::kFirstCode), universal ? 2 * last : last);
    U8* d = DescBytes(entry);
    std::memcpy(d, h, kTtHeader);
    U8* data = d + kTtData;
    sum = U8(sum + ReadSummed(p, data, dataBytes));
    Put_U32(d + kTtLength, length);
    bool segmentsFit = true;
    if (universal)
        universal_getcomplement(data, length, d + kTtComplement);
    else
        segmentsFit = tt_getcomplement(data, length, d + kTtComplement) != 0;
    // Nothing of the old font has been touched yet, so freeing the new block is all the undoing
    // the font table needs.
    if (sum != 0 || !segmentsFit) {
        rq_MFree(entry);
        return flFail(53);
    }
    if (entry->sel.spacing == 1) {
        // Proportional: the pitch is the OS/2 table's average character width.
        U32 gtLength = 0;
        const U8* gt = universal ? universal_getGTptr(data, length, &gtLength) : tt_getGTptr(data, length, &gtLength);
        const U8* os = universal_getOSptr(data, length);
        if (gt && os) {
            // The directory entry gives the table's offset inside the font data, and the signed
            // average width lies 2 bytes into the table. The 64-bit comparison keeps a huge offset
            // from wrapping past the bound; without a usable table the header's pitch stands.
            const U32 table = flBe32(os);
            if (U64(table) + 4 <= gtLength) {
                const S16 average = S16(flBe16(gt + table + 2));
                entry->sel.pitch = U16(average);
                entry->sel.width = U32(S32(average));
            }
        }
    }
    DeleteFontOfCurrentId();
    FinishEntry(entry, U16(kFontDownloaded | kFontTrueType));
    InsertNewFont(entry);
}

// Format 16 with scale factor 0: a bitmap font whose resolution comes from its "BR" segment.
void UniversalBitmapHeader(Payload& p, U8 h[]) {
    DeleteFontOfCurrentId();
    const U32 first = Get_U16(h + fh::kFirstCode), last = Get_U16(h + fh::kLastCode);
    // A reversed range yields no slots instead of a wrapped count; codes 32 to 126 yield 95.
    const U32 slots = last >= first ? last - first + 1 : 0;
    FontTabEntry* entry = NewFontBlock(U64(fh::kBitmapHeader) + 4ull * slots);
    if (entry == nullptr) return flFail(36), p.DropAll();
    // The segment data is needed only to find the resolution and is not kept with the font.
    std::vector<U8> data(p.left);
    p.Read(data.data(), U32(data.size()));
    const U8* br = universal_getBRptr(data.data(), U32(data.size()));
    // The segment starts with the X and then the Y resolution; without it both become 600. They go
    // into the header before it is copied into the block, because the descriptor kept there is
    // what later code reads.
    Put_U16(h + fh::kXResolution, br ? flBe16(br) : 600);
    Put_U16(h + fh::kYResolution, br ? flBe16(br + 2) : 600);
    flBitmapSelection(&entry->sel, h, 1);
    entry->sel.spacing = h[fh::kSpacing];
    std::memcpy(DescBytes(entry), h, fh::kBitmapHeader);
    DummySetIfUnknown(h[fh::kFontType], entry->sel.symbolSet, U16(first), last);
    FinishEntry(entry, U16(kFontDownloaded | kFontBitmapRes));
    InsertNewFont(entry);
}

void WideHeader(Payload& p, const U8 head[3]) {
    U8 h[kTtHeader] = {};
    U8 sum = 0;
    if (!ReadWideHeader(p, head, h, &sum)) return;
    // In format 16 the scale factor sits where other headers have the X resolution, so a zero
    // there sends the font down the bitmap path.
    if (head[2] == 16 && Get_U16(h + fh::kXResolution) == 0) return UniversalBitmapHeader(p, h);
    TrueTypeHeader(p, h, sum, head[2] == 16);
}

// ---- Scalable characters ----

constexpr U8 kClassContour = 3, kClassCompound = 4, kClassTrueType = 15, kClassPending = 0xFE, kClassInvalid = 0xFF;
constexpr U32 kScalableDesc = 8;  // payload bytes 0 to 7

// A scalable character waiting for continuation blocks.
struct FlConS {
    // Borrowed from the font's slot, not owned. ReleaseScalable clears this state when it gives up
    // the same record, so a later continuation finds nothing to write into.
    U8* record;
    U16 code;
    U32 size;      // S: data bytes from record byte 4
    // Counted from record byte 4, so the next block's data goes to record + 4 + received.
    U32 received;  // data bytes received
    U8 cls;        // the class the record has once complete
};
struct FlDownloadState {
    FlConS fl_ConS{};
};
constinit FlDownloadState FlDownload;

// Recomputes from the stored descriptor where the header functions put the slot table. A change to
// a block's layout there must be repeated here.
FlScalableSlots SlotsOfScalable(const FontTabEntry* font) {
    U8* d = ar_Ptr(font->descriptor, kTtData);
    const U32 last = Get_U16(d + fh::kLastCode);
    FlScalableSlots t{};
    if (fi_Has(font, kFontTrueType)) {
        const U32 length = Get_U32(d + kTtLength);
        t.count = d[fh::kFormat] == 16 ? 2 * last + 1 : last + 1;
        t.search = last + 1;
        t.slots = ar_Ptr<U32>(font->descriptor + kTtData + length, size_t(t.count) * 6);
    } else {
        const bool unbound = fi_Has(font, kFontIfUnbound);
        const U32 at = unbound ? kUbHeader : kIfHeader;
        const U32 padded = Get_U16(d + (unbound ? 86 : 78));
        t.count = last + 1;
        t.search = last;
        t.slots = ar_Ptr<U32>(font->descriptor + at + padded, size_t(t.count) * (unbound ? 6 : 4));
        // A bound font has no code list; the null pointer tells callers to use the character code
        // as the index.
        if (!unbound) return t;
    }
    t.codes = reinterpret_cast<U8*>(t.slots + t.count);
    return t;
}

// Frees a scalable character record of a slot (a shared one loses an owner); the slot is -1.
void ReleaseScalable(U32& slot) {
    if (slot != kSlotEmpty && slot != kSlotDeleted) {
        U8* record = ar_Ptr(slot, 4);
        // The wait for continuation blocks ends before the record may be freed.
        if (record == FlDownload.fl_ConS.record) FlDownload.fl_ConS = FlConS{};
        // The first two bytes of a record count its further owners: at 2 the count drops to 1 and
        // the record stays, at 0 this slot was the last owner and the record is freed.
        if (Get_U16(record) > 0)
            Put_U16(record, U16(Get_U16(record) - 1));
        else
            rq_MFree(record);
    }
    slot = kSlotDeleted;
}

void ConvertTrueTypeRecord(U8* record) {
    swapx(record + 4);
    swapx(record + 6);
}

void flScalableChar(Payload& p) {
    // A new first block ends the wait for an earlier character; that character's record keeps its
    // pending class in its slot.
    FlDownload.fl_ConS = FlConS{};
    // The format and continuation bytes, already taken, are counted again so that the sizes below
    // refer to the whole block.
    const U32 count = p.left + 2;
    if (count < 9) return flFail(64);
    FontTabEntry* font = fm_GetFontId(McVar.fontId);
    if (font == nullptr) return flFail(65);
    if (!fi_Has(font, kFontIfBound | kFontIfUnbound | kFontTrueType) || !fi_Has(font, kFontDownloaded)) return flFail(71);
    const bool trueType = fi_Has(font, kFontTrueType);
    const U16 code = McVar.charCode;
    FlScalableSlots t = SlotsOfScalable(font);
    U32 index = 0;
    if (t.codes) {
        // The search gives the code's slot, or a slot for a new code marked by an extra bit. The
        // bit is masked off to get the index, and a result that names no slot is refused.
        const U32 found = trueType ? UNI2Index(code, t.codes, t.search) : MSL2Index(code, t.codes, t.search);
        const U32 none = trueType ? kUniNone : kMslNone, mark = trueType ? kUniNewSlot : kMslNewSlot;
        if (found == none || (found & ~mark) >= t.count) return flFail(66);
        index = found & ~mark;
        Put_U16(t.codes + 2 * index, code);
    } else {
        if (code >= t.count) return flFail(66);
        index = code;
    }
    // Read from byte 2 on, so that offsets in this buffer equal offsets in the payload.
    U8 d[kScalableDesc] = {};
    p.Read(d + 2, kScalableDesc - 2);
    const U8 cls = d[3];
    U32 size = 0, record = 0, block = 0;
    if (trueType) {
        if (cls != kClassTrueType) return flFail(70);
        size = flBe16(d + 4);
        // The count must exceed this value by 4: size 100 expects 106 bytes, made of 4 leading
        // bytes, 100 of data and 2 closing ones. The minimum of 6 covers small sizes, as the 8
        // fixed bytes and 2 closing bytes are sent regardless.
        record = std::max<U32>(size + 2, 6);
        block = size + 22;
    } else if (cls == kClassContour) {
        size = flBe16(d + 4);
        record = std::max<U32>(size + 2, 6);
        block = record + 2;
    } else if (cls == kClassCompound) {
        // A compound character has 6 bytes per component. Three components give size 22, record
        // 24, and a count that must be exactly 28; it cannot be continued in a later block.
        size = 6u * d[6] + 4;
        record = 6u * d[6] + 6;
        if (count != record + 4) return flFail(72);
        block = record + 2;
    } else {
        return flFail(70);
    }
    // The character passed its checks: only now does it replace the one in the slot.
    U32& slot = t.slots[index];
    if (slot == kSlotEmpty) {
        slot = kSlotDeleted;
    } else {
        // The cached glyph goes along with the record it was made from, or the old shape could
        // still be printed.
        cache_DelChar(font, U16(index));
        ReleaseScalable(slot);
    }
    // The record needs room for its 4 leading bytes and all the data, since the sum is later taken
    // over that whole stretch.
    block = std::max(block, size + 4);
    auto* r = static_cast<U8*>(rq_MAlloc(S32(block)));
    if (r == nullptr) {
        // Without memory for the character the whole font is given up, and a permanent one leaves
        // the count first.
        if (fi_Has(font, kFontPermanent)) fi_DecSoftCount(&font->sel.symbolSet);
        fd_DeleteFontF(font);
        return flFail(70);
    }
    std::memset(r, 0, block);
    // Bytes 0 and 1 stay zero: they are the count of further owners, and a new record has just
    // this slot.
    std::memcpy(r + 2, d + 2, kScalableDesc - 2);
    slot = ar_Addr(r);
    if (fi_Has(font, kFontPermanent)) rq_SetPermBlk(r);
    // Too few data bytes means that more blocks follow. With size 100 and a count of 54, 50 bytes
    // count as received and 50 are awaited; the pending class marks the record until then.
    if (cls != kClassCompound && count - 4 < size) {
        // Continues in later blocks.
        const U32 have = p.left;
        p.Read(r + kScalableDesc, have);
        FlDownload.fl_ConS = FlConS{r, code, size, count - 4, cls};
        r[3] = kClassPending;
        return;
    }
    if (size > 4) p.Read(r + kScalableDesc, size - 4);  // a data size below 4 brings no data
    if (count - 4 != record) {
        // The record stays in its slot under the negated class, 3 becoming 253 and 15 becoming
        // 241, so it no longer carries a valid class.
        r[3] = U8(-S8(cls));
        return flFail(80);
    }
    U8 trailer[2] = {};
    p.Read(trailer, 2);
    // The data from byte 4 on and the two closing bytes must add up to 0 modulo 256.
    if (U8(Sum(r + 4, size) + trailer[0] + trailer[1]) != 0) {
        flFail(81);
        if (cls == kClassContour) {
            r[3] = U8(-S8(cls));
            return;
        }
        rq_MFree(r);  // a TrueType or compound record no slot keeps
        slot = kSlotDeleted;
        return;
    }
    if (trueType) ConvertTrueTypeRecord(r);
}

void flNextScalable(Payload& p) {
    if (p.left == 0 || FlDownload.fl_ConS.record == nullptr) return flFail(96);
    // The block carries no code of its own, so the current character code is set back to that of
    // the waiting character.
    McVar.charCode = FlDownload.fl_ConS.code;
    U8* r = FlDownload.fl_ConS.record;
    // A shorter block is appended and the wait goes on; one with exactly the missing bytes plus 2
    // closes the character; another length spoils it. With 50 missing, a block of 30 leaves 20,
    // and then 22 bytes finish it.
    const U32 n = p.left, need = FlDownload.fl_ConS.size - FlDownload.fl_ConS.received;
    if (n < need) {
        p.Read(r + 4 + FlDownload.fl_ConS.received, n);
        FlDownload.fl_ConS.received += n;
        return;
    }
    if (n == need + 2) {
        p.Read(r + 4 + FlDownload.fl_ConS.received, need);
        U8 trailer[2] = {};
        p.Read(trailer, 2);
        if (U8(Sum(r + 4, FlDownload.fl_ConS.size) + trailer[0] + trailer[1]) == 0) {
            // The true class replaces the pending mark only now that the sum has been checked over
            // the joined data.
            r[3] = FlDownload.fl_ConS.cls;
            if (FlDownload.fl_ConS.cls == kClassTrueType) ConvertTrueTypeRecord(r);
        } else {
            r[3] = kClassInvalid;
            flFail(97);
        }
        FlDownload.fl_ConS = FlConS{};
        return;
    }
    // Marked invalid before the wait is dropped, since no later block will be matched to this
    // record.
    r[3] = kClassInvalid;
    p.Read(r + 4 + FlDownload.fl_ConS.received, need);
    FlDownload.fl_ConS = FlConS{};
    flFail(98);
}

// ---- Bitmap characters ----

constexpr U32 kCharDesc = 16;  // descriptor bytes of a format 4 character
constexpr S32 kOffsetLimit = 16384;
constexpr U16 kSizeLimit = 16384;
constexpr U32 kClass2Chunk = 4096;

void ForgetPendingBitmap() { FlFormats.fl_ConB = FlConB{}; }

// A character whose raster is complete (only then: continuation blocks write into the record)
// is turned to its font's orientation when it differs; the turned record takes the slot. Without
// memory for the turn the character stays as received.
void CompleteBitmap() {
    // Copied first, because the shared state is cleared before the turn and the copy still
    // supplies the glyph and its slot.
    const FlConB c = FlFormats.fl_ConB;
    ForgetPendingBitmap();
    if (c.turn == 0 || c.glyph == nullptr) return;
    FrRotate.fr_SourceChar = c.glyph;
    // Turns 1 to 3 select entries 9 to 11 of the rotation table.
    if (frFunction[9 + c.turn - 1]() != 1) return;
    U8* turned = FrRotate.fr_DestChar;
    Put_U16(turned, 0);
    Put_U16(turned + 2, 0);
    // The slot is pointed at the turned record before the source is freed, so it does not name
    // freed memory in between.
    Put_U32(ar_Ptr(c.slot, 4), ar_Addr(turned));
    rq_MFree(c.glyph);
}

// Decodes what is left of the payload (at most `n` bytes) into the pending class-2 raster.
bool flClass2(Payload& p, U32 n) {
    U8 chunk[kClass2Chunk];
    bool full = FlFormats.fl_ConB.done >= FlFormats.fl_ConB.raster;
    for (n = std::min(n, p.left); n > 0 && !full;) {
        // Pieces are cut without regard to the compressed data, so the decoder must carry its
        // position from one call to the next. It stops once the raster is full and leaves the
        // surplus to the caller.
        const U32 piece = std::min(n, kClass2Chunk);
        p.Read(chunk, piece);
        n -= piece;
        full = flClass2Decode(chunk, piece);
    }
    return full;
}

void BitmapChar(Payload& p) {
    FontTabEntry* font = fm_GetFontId(McVar.fontId);
    if (font == nullptr) return flFail(9);
    if (fi_IsScalable(font)) return flFail(41);
    ForgetPendingBitmap();
    const U8* desc = DescOf(font);
    const U16 code = McVar.charCode;
    // Codes from 256 on exist only in fonts of format 16.
    if (code >= 256 && desc[fh::kFormat] != 16) return flFail(7);
    if (p.left + 2 < kCharDesc) return flFail(8);
    U8 d[kCharDesc] = {};
    p.Read(d + 2, kCharDesc - 2);
    const U16 first = Get_U16(desc + fh::kFirstCode), last = Get_U16(desc + fh::kLastCode);
    if (code < first || code > last) return flFail(10);
    const U8 cls = d[3], size = d[2], orientation = d[4];
    if (cls != 1 && cls != 2) return flFail(43);
    if (size < kCharDesc - 2) return flFail(40);
    // The descriptor's size byte does not count its first two bytes, so 14 is the least. A
    // descriptor of size 20 has 6 further bytes, which are skipped to reach the raster.
    p.Drop(size - (kCharDesc - 2));
    // The character must have its font's orientation; a copied font also takes the other
    // orientations, and CompleteBitmap turns them.
    if (orientation != desc[fh::kOrientation] && !(fi_Has(font, kFontCopy) && orientation <= 3)) return flFail(1);
    const S16 left = S16(flBe16(d + 6)), top = S16(flBe16(d + 8));
    const U16 width = flBe16(d + 10), height = flBe16(d + 12);
    const S16 deltaX = S16(flBe16(d + 14));
    if (left < -kOffsetLimit || left > kOffsetLimit || top < -kOffsetLimit || top > kOffsetLimit) return flFail(2);
    if (width < 1 || width > kSizeLimit || height < 1 || height > kSizeLimit) return flFail(3);
    // The character passed every check: only now does it replace the one under its code.
    fd_DeleteCharF(font);

    // Rows are padded to whole bytes: 17 dots take 3 bytes, and 10 such rows 30. At the limits
    // checked above this is 32 MiB, well inside 32 bits.
    const U32 raster = U32(height) * ((width + 7u) / 8);
    auto* record = static_cast<U8*>(rq_MAlloc(S32(raster + kCharHeader)));
    if (record == nullptr) {
        if (fi_Has(font, kFontPermanent)) fi_DecSoftCount(&font->sel.symbolSet);
        fd_DeleteFontF(font);
        return flFail(6);
    }
    std::memset(record, 0, raster + kCharHeader);
    Put_U16(record + 4, U16(left));
    Put_U16(record + 6, U16(top));
    Put_U16(record + 8, width);
    Put_U16(record + 10, height);
    // A negative advance is stored as 0.
    Put_U16(record + 12, U16(std::max<S16>(deltaX, 0)));

    const U16 slots = U16(last - first + 1);
    U32* slot = SlotsOf(font, slots) + (code - first);
    *slot = ar_Addr(record);
    // Quarter turns from the character's orientation to the font's, modulo 4: font 0 and character
    // 3 give 1.
    const U8 turn = U8((desc[fh::kOrientation] - orientation) & 3);
    FlFormats.fl_ConB = FlConB{record, code, cls, width, raster, 0, 0, kRowStart, 0, 0, ar_Addr(slot), turn};
    bool complete;
    if (cls == 1) {
        // An uncompressed raster may be shorter than announced; the bytes present are stored and
        // the rest is left to continuation blocks.
        const U32 n = std::min(raster, p.left);
        p.Read(record + kCharHeader, n);
        FlFormats.fl_ConB.done = n;
        complete = n == raster;
    } else {
        flClass2Start();
        FlFormats.fl_ConB.received = p.left;
        complete = flClass2(p, p.left);
    }
    if (complete) CompleteBitmap();
    // The address is read from the slot again because completing the character may have replaced
    // and freed the record allocated above.
    if (fi_Has(font, kFontPermanent)) rq_SetPermBlk(ar_Ptr(*slot, kCharHeader));
}

void flNextBitmap(Payload& p) {
    if (p.left == 0 || FlFormats.fl_ConB.glyph == nullptr) return flFail(112);
    McVar.charCode = FlFormats.fl_ConB.code;
    const U32 n = p.left;
    if (FlFormats.fl_ConB.cls == 1) {
        // Cut to the room left in the raster, so a block that is too long cannot write past the
        // record; the caller drops the surplus.
        const U32 take = std::min(n, FlFormats.fl_ConB.raster - FlFormats.fl_ConB.done);
        p.Read(FlFormats.fl_ConB.glyph + kCharHeader + FlFormats.fl_ConB.done, take);
        FlFormats.fl_ConB.done += take;
        if (FlFormats.fl_ConB.done >= FlFormats.fl_ConB.raster) CompleteBitmap();
        return;
    }
    // This counts compressed input, the first block's included, whereas the class 1 branch counts
    // raster bytes stored.
    FlFormats.fl_ConB.received += n;
    if (FlFormats.fl_ConB.received >
        FlFormats.fl_ConB.raster) {  // more compressed bytes than raster: closed as it is
        CompleteBitmap();
        return;
    }
    if (flClass2(p, n)) CompleteBitmap();
}

}  // namespace

// Both waiting characters are forgotten, so a continuation block that arrives after a reset is
// refused.
void fl_Init() {
    FlFormats.flFailId = kFailNone;
    ForgetPendingBitmap();
    FlDownload.fl_ConS = FlConS{};
}

void fl_DownloadFont() {
    FlFormats.flFailId = kFailHeaderStart;
    Payload p{std::max<U32>(kLeastCount, PaValue.pi__ValField.integer)};
    // Braced initialisers are evaluated left to right, so the three bytes are taken in payload
    // order.
    U8 head[3] = {p.Byte(), p.Byte(), p.Byte()};
    // After three ESC bytes another 36 are skipped; the third byte is then 27, which the switch
    // below refuses as an unknown format.
    if (head[0] == kEsc && head[1] == kEsc && head[2] == kEsc) p.Drop(kEscSkip);
    switch (head[2]) {
        case 0:
        case 20: return BitmapHeader(p, head);
        case 10: return IntellifontHeader(p, head, false);
        case 11: return IntellifontHeader(p, head, true);
        case 15:
        case 16: {
            // Counted in 32 bits, so that the data may pass 65535 bytes.
            Payload wide{pa_PayloadCount(kEntryFontDesc) - kLeastCount};
            return WideHeader(wide, head);
        }
        default:
            return flFail(55);  // the rest reaches the parser as ordinary input
    }
}

void fl_DownloadChar() {
    FlFormats.flFailId = kFailCharStart;
    Payload p{PaValue.pi__ValField.integer};
    // Tested before the two reads lower the count; afterwards a full block and a short one could
    // look alike.
    const bool counted = p.left >= 2;
    const U8 format = p.Byte(), continuation = p.Byte();
    if (!counted) return flFail(72);
    if (format == 4) {
        if (continuation)
            flNextBitmap(p);
        else
            BitmapChar(p);
    } else if (format == 10 || format == 15) {
        if (continuation)
            flNextScalable(p);
        else
            flScalableChar(p);
    } else {
        flFail(39);
    }
    // The handlers may return early on a refusal or leave surplus bytes; dropping them here keeps
    // them from being read as commands.
    p.DropAll();
}

FlScalableSlots fl_ScalableSlots(const FontTabEntry* font) { return SlotsOfScalable(font); }

void fl_ReleaseScalableChars(FontTabEntry* font) {
    // Only downloaded fonts are emptied here, while the release of a single character below also
    // accepts copies.
    if (!fi_Has(font, kFontIfBound | kFontIfUnbound | kFontTrueType) || !fi_Has(font, kFontDownloaded)) return;
    const FlScalableSlots t = SlotsOfScalable(font);
    for (U32 i = 0; i < t.count; ++i) ReleaseScalable(t.slots[i]);
}

void fl_ReleaseScalableChar(FontTabEntry* font, U16 code) {
    if (!fi_Has(font, kFontIfBound | kFontIfUnbound | kFontTrueType) || !fi_Has(font, kFontDownOrCopy)) return;
    const FlScalableSlots t = SlotsOfScalable(font);
    U32 index = code;
    if (t.codes) {
        const bool trueType = fi_Has(font, kFontTrueType);
        index = trueType ? UNI2Index(code, t.codes, t.search) : MSL2Index(code, t.codes, t.search);
        // The marker bit means that the code has no slot yet, so there is nothing to release.
        if ((trueType && (index & kUniNewSlot)) || (!trueType && (index & kMslNewSlot))) return;
    }
    if (index >= t.count) return;
    cache_DelChar(font, U16(index));
    ReleaseScalable(t.slots[index]);
}

namespace {

// The definition's map after the header: a new soft symbol set, or false when nothing is made.
bool ReadSymbolSetMap(Payload& p, U8 format, U8 type, U32 first, U32 last) {
    constexpr U32 kMostCodes = 0x7FFF, kMapHead = 6;
    if (type <= 1 && first < 32) {
        // Types 0 and 1 start no lower than code 32, and the map values for lower codes are
        // skipped. A range of 0 to 255 drops 64 bytes; one of 10 to 20 drops 22 and then proves
        // empty.
        p.Drop(2 * (std::min<U32>(last + 1, 32) - first));
        first = 32;
    }
    if (type <= 2 && last > 255) last = 255;
    if (last < first) return false;  // nothing left of a range below 32
    const U32 n = std::min(last - first + 1, kMostCodes);
    last = first + n - 1;
    // One block for the set, the 6-byte map head and 2 bytes per code: codes 32 to 255 take 448
    // bytes of map values.
    auto* set = static_cast<SoftSymbolSet*>(rq_MAlloc(S32(sizeof(SoftSymbolSet) + kMapHead + 2 * n)));
    if (set == nullptr) return flFail(6), false;
    set->value = FcCommands.fm_SymbolSetS;
    set->kind = 0;
    set->next = 0;
    U8* map = ss_SoftSetMap(set);
    map[0] = format;
    map[1] = type;
    Put_U16(map + 2, U16(first));
    Put_U16(map + 4, U16(last));
    // Codes that a short definition does not carry map to no glyph.
    for (U32 i = 0; i < n; ++i) {
        U8 code[2] = {0xFF, 0xFF};
        if (p.left >= 2) p.Read(code, 2);
        Put_U16(map + kMapHead + 2 * i, flBe16(code));
    }
    fm_AppendSymbolSetEntry(set);
    return true;
}

}  // namespace

void fl_DownloadSymbolSet() {
    constexpr U32 kLeast = 4, kMost = 32766, kHead = 18;
    constexpr U8 kFormatMsl = 1, kFormatUnicode = 3;
    FlFormats.flFailId = kFailCharStart;
    Payload p{PaValue.pi__ValField.integer};
    const U32 count = p.left;
    if (count < kLeast || count > kMost) return flFail(72), p.DropAll();
    U8 h[kHead] = {};
    p.Read(h, kLeast);
    const U32 headerSize = flBe16(h);
    // The definition must name the symbol set ID that is currently selected.
    if (flBe16(h + 2) != FcCommands.fm_SymbolSetS || headerSize < kHead) return flFail(72), p.DropAll();
    if (count < kHead) return flFail(7), p.DropAll();
    p.Read(h + kLeast, kHead - kLeast);
    const U8 format = h[4], type = h[5];
    const U32 first = flBe16(h + 6), last = flBe16(h + 8);
    if (format == kFormatMsl || format == kFormatUnicode) {
        // A reversed range maps nothing: refused before anything of the current ID goes.
        if (last < first) return flFail(72), p.DropAll();
        // Header bytes beyond the 18 understood here are skipped, so the map starts where the
        // header says: size 20 skips 2.
        p.Drop(headerSize - kHead);
        fd_DeleteSymbolSet();
        ReadSymbolSetMap(p, format, type, first, last);
    } else {
        // Another format defines nothing, yet the current set is still deleted.
        fd_DeleteSymbolSet();
    }
    p.DropAll();
    fd_ReselectEmptySlots();  // the slots that printed through a deleted set
}

U32 get_free_fmu_index() {
    if (PermStore.pub_FMUInfoTablePtr == nullptr) return 0;
    // Entry 0 is left out because 0 is the answer for a missing or full table; a kind of 0 marks
    // an entry as free.
    for (U32 i = 1; i < PermStore.ulMaxFMUList; ++i)
        if (PermStore.pub_FMUInfoTablePtr[i].kind == 0) return i;
    return 0;
}

void insert_fmu_font_object(FontTabEntry* font, U16 fontId) {
    constexpr U16 kKindFont = 1;
    constexpr U32 kFontName = 48;
    const U32 index = get_free_fmu_index();
    if (index == 0) return;  // a full table: the font stays a storage-device font all the same
    FmuTableEntry& e = PermStore.pub_FMUInfoTablePtr[index];
    e.kind = kKindFont;
    e.fontId = fontId;
    e.object = fi_Addr(font);
    // An address inside the font's own block, so it is good only as long as the font exists.
    e.fontName = font->descriptor + kFontName;
    e.symbolSet = font->sel.symbolSet;
}

const ModuleHooks kHooks("fl_download", {
    FRESH_HOOK(FlDownload),
});
