/*
 * Converts the headers and global data of downloaded fonts from received to working byte order,
 * finds segments in them, decodes run-length character rasters, and looks up character codes in
 * slot lists. Header fields read through Get_U16 must be swapped first, and a second swap would
 * undo the first; the segment walks read big-endian sizes straight from the received bytes. Raster
 * decoding keeps its position in FlFormats.fl_ConB between calls, so one character may arrive in
 * several pieces, with flClass2Start called before the first.
 */
#include "fonts/fl_formats.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/hooks.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/ss_mapping.hpp"

namespace {

// The 16-bit fields of the common header (bytes 0 to 67).
constexpr U32 kCommonWords[] = {0, 6, 8, 10, 14, 16, 18, 20, 32, 34, 36, 38, 42, 44, 46, 64, 66};

void SwapCommon(U8* h) {
    for (U32 at : kCommonWords) swapx(h + at);
}

constexpr U32 kMaxPitch = 33600, kMaxHeight = 33300;
constexpr U64 kCpiFactor = 61440000000ull;
constexpr U32 kCpiOfZeroWidth = 59883000;

// A segment walk: id and data of each segment while a whole header remains; stops (false) at a
// segment that runs past the data.
template <class Visit>
bool WalkSegments(const U8* data, U32 length, U32 header, Visit visit) {
    // `at` never passes `length`, because a segment's size is checked before stepping over it, so
    // the unsigned subtraction cannot wrap. Trailing bytes too few for a header end the walk with
    // true.
    U32 at = 0;
    while (length - at >= header) {
        const U8* s = data + at;
        const U32 size = header == 4 ? flBe16(s + 2) : flBe32(s + 2);
        if (U64(size) > length - at - header) return false;
        if (visit(s, s + header, size)) return true;
        at += header + size;
    }
    return true;
}

// Cleared first, so the complement is all zeros when no CC segment is found, and a body shorter
// than 8 bytes leaves the rest zero. `*ok` turns false only if a segment overruns the data before
// CC is reached.
void Complement(const U8* data, U32 length, U32 header, U8 complement[8], bool* ok) {
    std::memset(complement, 0, 8);
    *ok = WalkSegments(data, length, header, [&](const U8* s, const U8* body, U32 size) {
        if (s[0] != 'C' || s[1] != 'C') return false;
        std::memcpy(complement, body, std::min<U32>(size, 8));
        return true;
    });
}

// `*found` is written only on a match; with a nullptr result it keeps the caller's value.
const U8* Segment(const U8* data, U32 length, U32 header, char a, char b, U32* found) {
    const U8* result = nullptr;
    const bool whole = WalkSegments(data, length, header, [&](const U8* s, const U8* body, U32 size) {
        if (s[0] != U8(a) || s[1] != U8(b)) return false;
        result = body;
        *found = size;
        return true;
    });
    return whole ? result : nullptr;
}

// The first place of a byte string in the data, or nullptr.
const U8* Find(const U8* data, U32 length, const char* text, U32 n) {
    if (length < n) return nullptr;
    for (U32 at = 0; at + n <= length; ++at)
        if (std::memcmp(data + at, text, n) == 0) return data + at;
    return nullptr;
}

}  // namespace

void swapx(U8* p) { std::swap(p[0], p[1]); }

// With an odd `n` the last byte stays where it is.
void swabxx(U8* p, U32 n) {
    for (U32 i = 0; i + 1 < n; i += 2) swapx(p + i);
}

void swapBitmapFontHead(U8* header) { SwapCommon(header); }

void swapScalableFontHead(U8* header) {
    SwapCommon(header);
    swabxx(header + 68, 10);  // 68-69, 70-71 (one word), 72-77
    swapx(header + 78);
}

void swapUBScalableFontHead(U8* header) {
    SwapCommon(header);
    swabxx(header + 68, 10);
    swapx(header + 86);
}

void swapTrueTypeFontHead(U8* header) {
    SwapCommon(header);
    swapx(header + 68);
}

void swapGlobalIntellifontData(U8* data, U32 size) {
    if (size <= 2) return;
    U32 at = 0;
    // A block of a count and that many words, the words converted or left as received.
    auto words = [&](bool convert) -> U32 {
        if (at + 2 > size) return 0;
        // The count must be swapped before it is read, since it sets where the block ends. That
        // end is cut to `size`, so a count larger than the data converts only what is there.
        swapx(data + at);
        const U32 n = Get_U16(data + at);
        at += 2;
        const U32 end = std::min<U64>(size, at + 2ull * n);
        if (convert) swabxx(data + at, end - at);
        at = end;
        return n;
    };
    words(true);                   // the first block's words are converted
    words(false);                  // the second block's stay as received
    for (int k = 0; k < 2; ++k) {  // the third and fourth blocks: words, then as many bytes, then a pad
        const U32 n = words(true);
        at = std::min<U64>(size, U64(at) + n);
        if (at & 1) at = std::min(size, at + 1);
    }
    if (at + 16 <= size) swabxx(data + at + 10, 6);  // words 5, 6 and 7 of the last block
}

// Expects a header already swapped. `k` multiplies pitch and height, both capped after scaling.
void flBitmapSelection(FontSelection* sel, const U8* h, U8 k) {
    sel->symbolSet = Get_U16(h + fh::kSymbolSet);
    sel->spacing = h[fh::kSpacing] ? 1 : 0;
    sel->orientation = h[fh::kOrientation];
    const U32 pitch = Get_U16(h + fh::kPitch), height = Get_U16(h + fh::kHeight);
    sel->pitch = U16(std::min<U32>(k * pitch, kMaxPitch));
    sel->height = U16(std::min<U32>(k * height, kMaxHeight));
    sel->style = U16(h[fh::kStyleHigh] << 8 | h[fh::kStyleLow]);
    sel->strokeWeight = S8(h[fh::kStrokeWeight]);
    sel->typefaceLow = h[fh::kTypefaceLow];
    sel->typefaceHigh = h[fh::kTypefaceHigh];
    sel->width = U32(sel->pitch) * 256 + U32(k) * h[fh::kPitchExtended];
    // The extended height counts 1/256 of a height unit; adding 128 before the shift rounds to
    // nearest. With k = 1, height 100 and extended 128 this gives 300000 + 1500 = 301500.
    sel->height100k = U32(sel->height) * 3000 + ((U32(h[fh::kHeightExtended]) * 3000 * k + 128) >> 8);
    // Rounded to the nearest; a width so small that its pitch would pass a zero width's is taken as
    // zero width.
    const U64 cpi = sel->width ? (2 * kCpiFactor + sel->width) / (2 * U64(sel->width)) : kCpiOfZeroWidth;
    sel->cpi = U32(std::min<U64>(cpi, kCpiOfZeroWidth));
}

U8 tt_getcomplement(const U8* data, U32 length, U8 complement[8]) {
    bool ok = true;
    Complement(data, length, 4, complement, &ok);
    return ok ? 1 : 0;
}

// An overrun is not reported here; the complement is then all zeros, as when there is no CC
// segment.
void universal_getcomplement(const U8* data, U32 length, U8 complement[8]) {
    bool ok = true;
    Complement(data, length, 6, complement, &ok);
}

const U8* tt_getGTptr(const U8* data, U32 length, U32* gtLength) {
    return Segment(data, length, 4, 'G', 'T', gtLength);
}

const U8* universal_getGTptr(const U8* data, U32 length, U32* gtLength) {
    return Segment(data, length, 6, 'G', 'T', gtLength);
}

const U8* universal_getOSptr(const U8* data, U32 length) {
    const U8* os = Find(data, length, "OS/2", 4);
    if (os == nullptr || U64(os - data) + 12 > length) return nullptr;
    // Skips the tag and checksum of the TrueType table directory entry, so the result points at
    // the table's 32-bit offset, not at the table itself.
    return os + 8;
}

const U8* universal_getBRptr(const U8* data, U32 length) {
    const U8* br = Find(data, length, "BR", 2);
    // The segment header (id and a 32-bit length) comes before the resolutions.
    if (br == nullptr || U64(br - data) + 10 > length) return nullptr;
    return br + 6;
}

// Resets only the row state; glyph, width, raster size and `done` must be set separately.
void flClass2Start() {
    FlFormats.fl_ConB.repeat = kRowStart;
    FlFormats.fl_ConB.bit = 0;
    FlFormats.fl_ConB.black = 0;
}

// Each row is a repeat count, then run lengths alternating white and black, starting with white.
// With width 16, the bytes 1, 4, 8, 4 draw the row 0F F0 and copy it once, moving `done` from 0 to
// 4. Returns true once the raster is full, or at once when there is no glyph or width.
bool flClass2Decode(const U8* data, U32 n) {
    FlConB& c = FlFormats.fl_ConB;
    if (c.glyph == nullptr || c.width == 0) return true;
    U8* raster = c.glyph + kCharHeader;
    const U32 rowBytes = (c.width + 7u) / 8;
    for (U32 i = 0; i < n && c.done < c.raster; ++i) {
        const U8 b = data[i];
        if (c.repeat == kRowStart) {
            c.repeat = b;
            c.bit = 0;
            c.black = 0;
            continue;
        }
        // A run past the right edge is cut at the width. A zero run draws nothing but still flips
        // the colour, which is how a row begins in black.
        const U32 end = std::min<U32>(U32(c.bit) + b, c.width);
        // Black bits are only ORed in and white runs write nothing, so the raster must be zero
        // beforehand.
        if (c.black)
            for (U32 x = c.bit; x < end; ++x) raster[c.done + x / 8] |= U8(0x80 >> (x % 8));
        c.bit = U16(end);
        c.black ^= 1;
        if (c.bit < c.width) continue;
        // The row is complete: copy it `repeat` times while raster remains.
        const U8* row = raster + c.done;
        c.done += rowBytes;
        for (U32 k = 0; k < c.repeat && c.done < c.raster; ++k, c.done += rowBytes)
            std::memcpy(raster + c.done, row, rowBytes);
        c.repeat = kRowStart;
    }
    return c.done >= c.raster;
}

// The scan goes on past a free entry because the code may still follow. In the list 65, 0, 66, 0,
// code 66 gives 2, while 67 gives 1 with kMslNewSlot set. The list is not changed; storing the new
// code is left to the caller.
U32 MSL2Index(U16 code, const U8* list, U32 count) {
    if (code == 0 || count == 0) return kMslNone;
    U32 free = kMslNone;
    for (U32 i = 0; i < count; ++i) {
        const U16 at = Get_U16(list + 2 * i);
        if (at == code) return i;
        if (at == 0 && free == kMslNone) free = i;
    }
    return free == kMslNone ? kMslNone : (free | kMslNewSlot);
}

U32 UNI2Index(U16 code, const U8* list, U32 count) {
    if (code == 0 || count == 0) return kUniNone;
    U32 free = kUniNone;
    for (U32 i = 0; i < count; ++i) {
        const U16 at = Get_U16(list + 2 * i);
        if (at == code && code != 0xFFFF) return i;  // 0xFFFF: a composite's component, always new
        if (at == 0 && free == kUniNone) free = i;
    }
    return free == kUniNone ? kUniNone : (free | kUniNewSlot);
}

// A bound font gets a code, passed through the map only under a real user set. An unbound font
// gets a Unicode value, or kNoGlyph when the map has no entry or the translation fails.
U16 UNI2TextCode(U16 code, bool unbound) {
    const bool userSet = SsMapping.UserSymbol && !SsMapping.dummy_symbol;
    if (!unbound) return userSet ? fi_CodeMap()[code] : code;
    const U16 mapped = fi_CodeMap()[code];
    if (mapped == kNoGlyph) return kNoGlyph;
    // The user slot keeps a Unicode set's values as they are; every other map holds character IDs.
    if (userSet && SsMapping.UserSymbolSets.value >= 0) {
        SoftSymbolSet* set = fm_GetSymbolId(U16(SsMapping.UserSymbolSets.value));
        if (set && ss_MapSystem(ss_SoftSetMap(set)) != kMapSystemMsl) return mapped;
    }
    U16 unicode = kNoGlyph;
    return fi_CharCodeXLate(mapped, &unicode, kProtoCharId, kProtoUnicode) ? unicode : kNoGlyph;
}

bool flUnbound(const U8* header) { return Get_U16(header + fh::kSymbolSet) == kSymbolSetByComplement; }

void fl_MakeDummySymbolSet() {
    U32 first = FlFormats.defFirst, last = FlFormats.defLast;
    if (FlFormats.defType <= 1) {
        first = std::max<U32>(first, 32);
        last = std::min<U32>(last, 255);
    }
    // An empty range, possibly left so by the clamping above, creates no set.
    if (last < first) return;
    const U32 n = last - first + 1;
    constexpr U32 kMapHead = 6;
    auto* set = static_cast<SoftSymbolSet*>(rq_MAlloc(S32(sizeof(SoftSymbolSet) + kMapHead + 2 * n)));
    if (set == nullptr) {
        flFail(6);
        return;
    }
    set->value = FlFormats.defSymbolSet;
    set->kind = kSoftSetDummy;
    set->next = 0;
    U8* map = ss_SoftSetMap(set);
    map[0] = kMapSystemMsl;
    map[1] = FlFormats.defType;
    Put_U16(map + 2, U16(first));
    Put_U16(map + 4, U16(last));
    // Entries count from zero, not from `first`: for codes 33 to 40, code 33 maps to 0 and code 40
    // to 7.
    for (U32 i = 0; i < n; ++i) Put_U16(map + kMapHead + 2 * i, U16(i));
    fm_AppendSymbolSetEntry(set);
}

const ModuleHooks kHooks("fl_formats", {
    FRESH_HOOK(FlFormats),
});
