#include "fonts/fr_rotate.hpp"

#include <cstring>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/pa_value.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fr_kernels.hpp"
#include "pcl/hc_input.hpp"

namespace {

using Source = FrRotateState::Source;

constexpr U32 kGlyphTable = 68;       // glyph entries from this header byte, one per code
constexpr U32 kRecordHeader = 14;     // downloaded-character record: u16, stamp, box, escapement
constexpr U32 kResidentHeader = 8;    // resident glyph: box, then byte rows
constexpr U32 kNoGlyph = 0xFFFFFFFF;
constexpr U32 kMaxWalk = 4096;        // rotated copies passed walking back to the source
enum Row { kRowResident = 0, kRowOther = 2, kRowSoft = 3 };
enum Result : U8 { kNoMemory = 0, kTurned = 1, kEmpty = 2 };

// The resident substitution of a glyph-table entry (the Euro glyph's is text placement's).
constexpr U32 kSubstitutedEntry = 25228, kSubstitutedGlyph = 1612, kCodeSubstituted = 140;
constexpr U32 kBitmapArea = 30984;

const U8* ResidentGlyph(U32 entry, U32 index) {
    if (entry == kSubstitutedEntry && index == kCodeSubstituted) entry = kSubstitutedGlyph;
    if (entry == 0 || FiRomscan.BitFontPointer == 0 || entry + kResidentHeader > kBitmapArea) return nullptr;
    return ar_Ptr(FiRomscan.BitFontPointer + entry, kResidentHeader);
}

// Makes the turned record for `turn` (1, 2, 3 quarter turns) and runs its kernel.
U8 Turn(U8 turn, Row row) {
    const Source& s = FrRotate.gSource;
    if (s.width == 0 || s.height == 0) return kEmpty;
    const FrBox box = fr_TurnBox(turn, {s.left, s.top, s.width, s.height});
    const U32 rowBytes = (box.width + 7u) / 8, bytes = rowBytes * box.height + kRecordHeader;
    auto* record = static_cast<U8*>(rq_MAlloc(S32(bytes)));
    if (record == nullptr) return kNoMemory;
    std::memset(record, 0, bytes);
    Put_U16(record + 4, U16(box.left));
    Put_U16(record + 6, U16(box.top));
    Put_U16(record + 8, box.width);
    Put_U16(record + 10, box.height);
    Put_U16(record + 12, row == kRowResident ? 0 : s.escapement);
    fr_SetSource(s.rows, s.width, s.height);
    FrKernels.fr_DestImage = record + kRecordHeader;
    FrKernels.fr_DestScanAddrAdd = U16(rowBytes);
    const bool oddBytes = (FrKernels.fr_ByteWidth & 1) != 0;
    const U8 odd = s.wordRows && oddBytes ? 1 : 0;
    if (turn == 1) fr90_8(odd);
    if (turn == 3) fr270_8(odd);
    if (turn == 2) {
        if (s.width % 8 != 0)
            s.wordRows ? fr180_ShiftSkip1() : fr180_ShiftByte();
        else if (s.wordRows && oddBytes)
            fr180_Skip1();
        else
            fr180();
    }
    FrRotate.fr_DestChar = record;
    return kTurned;
}

// The source glyph of each row, from fr_SourceChar.
void FromResident() {
    const U8* g = FrRotate.fr_SourceChar;
    FrRotate.gSource = {
        S16(Get_U16(g)), S16(Get_U16(g + 2)), Get_U16(g + 4), Get_U16(g + 6), 0, g + kResidentHeader, false};
    // A glyph whose rows would run past the bitmap area (a damaged ROM) is turned as empty.
    const U32 entry = ar_Addr(g) - FiRomscan.BitFontPointer;
    const U64 rowBytes = (U64(FrRotate.gSource.width) + 7) / 8;
    if (entry + kResidentHeader + rowBytes * FrRotate.gSource.height > kBitmapArea)
        FrRotate.gSource.width = FrRotate.gSource.height = 0;
}
void FromSoft() {
    const U8* g = FrRotate.fr_SourceChar;
    FrRotate.gSource = {S16(Get_U16(g + 4)), S16(Get_U16(g + 6)), Get_U16(g + 8), Get_U16(g + 10),
                        Get_U16(g + 12),     g + kRecordHeader,   false};
}
void FromOther() {
    const U8* g = FrRotate.fr_SourceChar;
    const bool noEscapement = g[4] == 10;
    FrRotate.gSource = {S16(Get_U16(g)), S16(Get_U16(g + 2)), Get_U16(g + 8), Get_U16(g + 6),
               noEscapement ? U16(0) : Get_U16(g + 10), g + (noEscapement ? 10 : 12), true};
}

U8 frRes90() { return FromResident(), Turn(1, kRowResident); }
U8 frRes180() { return FromResident(), Turn(2, kRowResident); }
U8 frRes270() { return FromResident(), Turn(3, kRowResident); }
U8 frFont90() { return kEmpty; }  // no font kind selects row 1
U8 frFont180() { return kEmpty; }
U8 frFont270() { return kEmpty; }
U8 frHead90() { return FromOther(), Turn(1, kRowOther); }
U8 frHead180() { return FromOther(), Turn(2, kRowOther); }
U8 frHead270() { return FromOther(), Turn(3, kRowOther); }

}  // namespace

U8 frSoft90() { return FromSoft(), Turn(1, kRowSoft); }
U8 frSoft180() { return FromSoft(), Turn(2, kRowSoft); }
U8 frSoft270() { return FromSoft(), Turn(3, kRowSoft); }

const FrRoutine frFunction[12] = {frRes90,  frRes180,  frRes270,  frFont90, frFont180, frFont270,
                                  frHead90, frHead180, frHead270, frSoft90, frSoft180, frSoft270};

void fr_Init() { FrRotate.frError = 0; }
void fr_Continue(U8 code) { FrRotate.frError = code; }

FontTabEntry* fr_Font(FontTabEntry* font, U8 orientation) {
    FontTabEntry* source = font;
    for (U32 n = 0; source && fi_Has(source, kFontRotated) && n < kMaxWalk; ++n) source = fi_Previous(source);
    if (source == nullptr || fi_Has(source, kFontRotated)) return nullptr;
    const U16 flags = U16((source->flags & ~(kFontPermanent | kFontRotated)) | kFontRotated);
    // One attempt: the allocator has already ejected the page and tried again.
    FontTabEntry* copy = fm_CopyFontTabAndDesc(source, orientation, flags, -1);
    if (copy == nullptr) {
        fr_Continue(1);
        return nullptr;
    }
    // Linked right behind its source; with no font ID (-1) it changes nothing of the font list's
    // index (a copy of a run's entry is of that run).
    copy->previous = fi_Addr(source);
    copy->next = source->next;
    if (FontTabEntry* after = fi_Next(source)) after->previous = fi_Addr(copy);
    source->next = fi_Addr(copy);
    return copy;
}

U8 fr_Ch() {
    const FontTabEntry* font = FmCurrent.fm_ParentPtr;
    if (font == nullptr || FmCurrent.fm_RotationAngle > 2) return 0;
    const U32 index = PaValue.pi_Ch;
    Row row = kRowOther;
    if (fi_Has(font, kFontResident)) {
        // A glyph table that the end of the ROM cuts short holds no entry for the code.
        if (!hc_InFontRom(font->descriptor + kRomBitmapHeader + kGlyphTable + 4 * index, 4)) return 0;
        FrRotate.frSourceDesc = ar_Ptr(font->descriptor + kRomBitmapHeader, kGlyphTable + 4 * (index + 1));
        FrRotate.fr_SourceChar =
            ResidentGlyph(Get_U32(FrRotate.frSourceDesc + kGlyphTable + 4 * index), index);
        if (FrRotate.fr_SourceChar == nullptr) return 0;
        row = kRowResident;
    } else if (fi_Has(font, kFontDownOrCopy)) {
        FrRotate.frSourceDesc = ar_Ptr(font->descriptor, kGlyphTable + 4 * (index + 1));
        const U32 slot = Get_U32(FrRotate.frSourceDesc + kGlyphTable + 4 * index);
        if (slot == 0) return fi_Has(font, kFontCopy) ? 3 : 0;
        if (slot == kNoGlyph) return 0;
        FrRotate.fr_SourceChar = ar_Ptr(slot, kRecordHeader);
        row = kRowSoft;
    } else {
        FrRotate.frSourceDesc = ar_Ptr(font->descriptor, 10 + 4 * (index + 1));
        const U32 at = Get_U16(FrRotate.frSourceDesc + 8) + 4 * index;
        const U32 offset = U32(Get_U16(ar_Ptr(font->descriptor + at, 4))) << 16 | Get_U16(ar_Ptr(font->descriptor + at + 2, 2));
        if (offset == 0) return 0;
        FrRotate.fr_SourceChar = ar_Ptr(font->descriptor + offset, 12);
    }
    const U8 result = frFunction[row * 3 + FmCurrent.fm_RotationAngle]();
    if (result == kNoMemory) {
        fr_Continue(2);
        return 0;
    }
    if (result == kEmpty) return 0;
    Put_U16(FrRotate.fr_DestChar, 0);
    Put_U16(FrRotate.fr_DestChar + 2, U16(KcCall(KcMiscel::GetCheckInCount) + 1));
    return 1;
}

const ModuleHooks kHooks("fr_rotate", {
    FRESH_HOOK(FrRotate),
});
