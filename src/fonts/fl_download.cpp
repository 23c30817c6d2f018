#include "fonts/fl_download.hpp"

#include <algorithm>
#include <cstring>

#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "fonts/fd_control.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fl_formats.hpp"
#include "fonts/rq_alloc.hpp"
#include "fonts/ss_mapping.hpp"
#include "pcl/emu_entry.hpp"
#include "pcl/pa_actions.hpp"
#include "pcl/pa_parser.hpp"
#include "base/arena.hpp"
#include "base/font_selection.hpp"
#include "base/types.hpp"

namespace {

constexpr U8 kEsc = 27;
constexpr U32 kLeastCount = 3, kEscSkip = 36;
constexpr U32 kUnderlineShort = 31;
constexpr S8 kUnderlineDefault = -5;
constexpr U16 kDefaultResolution = 300;
constexpr U32 kSlotEmpty = 0, kSlotDeleted = 0xFFFFFFFF;
constexpr U16 kSetKnownKind = 0x2000;

// The soft range of a bitmap font type: first code, last code, slots.
struct SoftRange {
    U16 first, last, slots;
};
constexpr SoftRange FM_SOFT_RANGE[3] = {{0, 127, 128}, {0, 255, 256}, {0, 255, 256}};

// The payload of the command being handled: what is left of it.
struct Payload {
    U32 left;
    U8 Byte() {
        if (left) --left;
        return pi__GetC();
    }
    void Read(U8* into, U32 n) {
        n = std::min(n, left);
        pi__GetS(1, into, n);
        left -= n;
    }
    void Drop(U32 n) {
        n = std::min(n, left);
        pi__GetS(0, nullptr, n);
        left -= n;
    }
    void DropAll() { Drop(left); }
};

U8* DescOf(const FontTabEntry* font) { return ar_Ptr(font->descriptor, fh::kBitmapHeader); }
U32* SlotsOf(const FontTabEntry* font, U32 slots) {
    return ar_Ptr<U32>(font->descriptor + fh::kBitmapHeader, size_t(slots) * 4);
}

// A font of the current ID goes before a new bitmap header takes the ID (a permanent one lowers
// the permanent soft-font count first).
void DeleteFontOfCurrentId() {
    FontTabEntry* old = fm_GetFontId(McVar.fontId);
    if (old == nullptr || !fi_Has(old, kFontSoftOrCopy)) return;
    if (fi_Has(old, kFontPermanent)) fi_DecSoftCount(&old->sel.symbolSet);
    fd_DeleteFontF(old);
}

void BitmapHeader(Payload& p, const U8 head[3]) {
    U8 h[fh::kBitmapHeader] = {};
    std::memcpy(h, head, 3);
    const U32 count = p.left + 3;
    p.Read(h + 3, fh::kBitmapHeader - 3);
    p.DropAll();
    swapBitmapFontHead(h);
    h[fh::kFormat] = head[2];
    if (count < kUnderlineShort) h[fh::kUnderline] = U8(kUnderlineDefault);
    if (head[2] == 0) {
        Put_U16(h + fh::kXResolution, kDefaultResolution);
        Put_U16(h + fh::kYResolution, kDefaultResolution);
    }
    if (h[fh::kOrientation] > 3) return flFail(62);
    h[fh::kSpacing] = h[fh::kSpacing] ? 1 : 0;
    if (h[fh::kFontType] > 2) return flFail(33);
    const SoftRange range = FM_SOFT_RANGE[h[fh::kFontType]];
    Put_U16(h + fh::kFirstCode, range.first);
    Put_U16(h + fh::kLastCode, range.last);

    DeleteFontOfCurrentId();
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
    entry->flags = U16(kFontDownloaded | (head[2] == 0 ? kFontBitmap : kFontBitmapRes) | (ubCheckFMU ? kFontStorage : 0));
    entry->uniqueId = fi_NewUniqueId();
    if (fmCheckSymbolSetDir(kSetKnownKind, entry->sel.symbolSet) == nullptr) {
        defType = h[fh::kFontType];
        defSymbolSet = entry->sel.symbolSet;
        defFirst = range.first;
        defLast = range.last;
        fl_MakeDummySymbolSet();
    }
    fi_InsertFont(entry);
}

// ---- Bitmap characters ----

constexpr U32 kCharDesc = 16;  // descriptor bytes of a format 4 character
constexpr S32 kOffsetLimit = 16384;
constexpr U16 kSizeLimit = 16384;
constexpr U32 kClass2Chunk = 4096;

void ForgetPendingBitmap() { fl_ConB = FlConB{}; }

// Decodes what is left of the payload (at most `n` bytes) into the pending class-2 raster.
bool Class2(Payload& p, U32 n) {
    U8 chunk[kClass2Chunk];
    bool full = fl_ConB.done >= fl_ConB.raster;
    for (n = std::min(n, p.left); n > 0 && !full;) {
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
    if (code >= 256 && desc[fh::kFormat] != 16) return flFail(7);
    if (p.left + 2 < kCharDesc) return flFail(8);
    U8 d[kCharDesc] = {};
    p.Read(d + 2, kCharDesc - 2);
    const U16 first = Get_U16(desc + fh::kFirstCode), last = Get_U16(desc + fh::kLastCode);
    if (code < first || code > last) return flFail(10);
    fd_DeleteCharF(font);
    const U8 cls = d[3], size = d[2], orientation = d[4];
    if (cls != 1 && cls != 2) return flFail(43);
    if (size < kCharDesc - 2) return flFail(40);
    p.Drop(size - (kCharDesc - 2));
    if (orientation != desc[fh::kOrientation] && !(fi_Has(font, kFontCopy) && orientation <= 3)) return flFail(1);
    const S16 left = S16(flBe16(d + 6)), top = S16(flBe16(d + 8));
    const U16 width = flBe16(d + 10), height = flBe16(d + 12);
    const S16 deltaX = S16(flBe16(d + 14));
    if (left < -kOffsetLimit || left > kOffsetLimit || top < -kOffsetLimit || top > kOffsetLimit) return flFail(2);
    if (width < 1 || width > kSizeLimit || height < 1 || height > kSizeLimit) return flFail(3);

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
    Put_U16(record + 12, U16(std::max<S16>(deltaX, 0)));

    fl_ConB = FlConB{record, code, cls, width, raster, 0, 0, kRowStart, 0, 0};
    bool complete;
    if (cls == 1) {
        const U32 n = std::min(raster, p.left);
        p.Read(record + kCharHeader, n);
        fl_ConB.done = n;
        complete = n == raster;
    } else {
        flClass2Start();
        fl_ConB.received = p.left;
        complete = Class2(p, p.left);
    }
    if (complete) ForgetPendingBitmap();
    const U16 slots = U16(last - first + 1);
    SlotsOf(font, slots)[code - first] = ar_Addr(record);
}

void NextBitmap(Payload& p) {
    if (p.left == 0 || fl_ConB.glyph == nullptr) return flFail(112);
    McVar.charCode = fl_ConB.code;
    const U32 n = p.left;
    if (fl_ConB.cls == 1) {
        const U32 take = std::min(n, fl_ConB.raster - fl_ConB.done);
        p.Read(fl_ConB.glyph + kCharHeader + fl_ConB.done, take);
        fl_ConB.done += take;
        if (fl_ConB.done >= fl_ConB.raster) ForgetPendingBitmap();
        return;
    }
    fl_ConB.received += n;
    if (fl_ConB.received > fl_ConB.raster) {  // more compressed bytes than raster: closed as it is
        ForgetPendingBitmap();
        return;
    }
    if (Class2(p, n)) ForgetPendingBitmap();
}

}  // namespace

void fl_Init() {
    flFailId = kFailNone;
    ForgetPendingBitmap();
}

void fl_DownloadFont() {
    flFailId = kFailHeaderStart;
    Payload p{std::max<U32>(kLeastCount, pi__ValField.integer)};
    U8 head[3] = {p.Byte(), p.Byte(), p.Byte()};
    if (head[0] == kEsc && head[1] == kEsc && head[2] == kEsc) p.Drop(kEscSkip);
    switch (head[2]) {
        case 0:
        case 20: return BitmapHeader(p, head);
        case 10:
        case 11: return p.DropAll();  // scalable headers are not received yet: dropped
        case 15:
        case 16: {
            Payload whole{pa_PayloadCount(kEntryFontDesc) - kLeastCount};  // counted in 32 bits
            return whole.DropAll();
        }
        default:
            return flFail(55);  // the rest reaches the parser as ordinary input
    }
}

void fl_DownloadChar() {
    flFailId = kFailCharStart;
    Payload p{pi__ValField.integer};
    const bool counted = p.left >= 2;
    const U8 format = p.Byte(), continuation = p.Byte();
    if (!counted) return flFail(72);
    if (format == 4) {
        if (continuation)
            NextBitmap(p);
        else
            BitmapChar(p);
    } else if (format != 10 && format != 15) {
        flFail(39);
    }
    p.DropAll();
}

void fl_DownloadSymbolSet() { pi__GetS(0, nullptr, pa_PayloadCount(kEntrySymbSetDef)); }
