/*
 * Turns the font of the active slot into the values text placement needs: code range, size, HMI
 * and underline distance. A full read takes the descriptor first, then the code range and
 * underline position, and last the metrics, which depend on both. Bitmap fonts get their advance
 * from the stored width; scalable ones load face parameters and work out size and advance from
 * them. The font's unique id decides whether the descriptor work can be skipped. Results go to
 * FmCurrent, McVar and CrpCursor, so callers see them as shared state.
 */
#include "fonts/fm_current.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/ss_mapping.hpp"
#include "pcl/crp_cursor.hpp"

namespace {

constexpr S32 kUnitsPerInch = 7200;
constexpr U16 kDefaultUnit = 300;
constexpr U16 kEmUnits = 1000;
// Twice the real factor, so that (pw + k) / (2 * pw) rounds to nearest: 2 x 4 quarter points x 72
// points x 1000 units x 100 for the pitch scale.
constexpr S64 kSizeConstant1000 = 57600000;  // pitch and advance to quarter points, 1000-unit faces
constexpr S64 kSizePerUnit = 57845;          // the same per outline unit for other faces
constexpr U16 kPluginResident = 9, kPluginTrueType = 11;
constexpr S32 kUnderlineResident = 117, kUnderlineOther = 75;
constexpr U16 kLastCodeAsIs[] = {620, 298};  // sets whose range is the map's last code itself

// The PCL unit of measure, never 0, and its grid step in 1/7200 inch, never 0.
S32 Unit() { return McVar.unitOfMeasure ? McVar.unitOfMeasure : kDefaultUnit; }
S32 Step() { return std::max<S32>(1, kUnitsPerInch / Unit()); }
// An advance in 1/7200 inch put on the unit grid.
S32 OnGrid(S64 advance) { return S32(Step() * ((advance + kUnitsPerInch / 2 / Unit()) / Step())); }

// Null without a descriptor; the two readers below turn that into 0, so callers need no check.
const U8* Descriptor(U32 offset, U32 bytes) {
    return FmCurrent.fm_Desc ? ar_Ptr(FmCurrent.fm_Desc + offset, bytes) : nullptr;
}
U16 DescU16(U32 offset) {
    const U8* p = Descriptor(offset, 2);
    return p ? Get_U16(p) : 0;
}
U8 DescByte(U32 offset) {
    const U8* p = Descriptor(offset, 1);
    return p ? *p : 0;
}

U16 ActiveSlot() { return McVar.activeSlot & 3; }

// The last code less the first, as fm_ChLast keeps it: -1 for a font or map whose last code
// comes before its first (it has no codes), and no more than the 16 bits hold (a code is a byte).
S16 CodeSpan(U32 first, U32 last) {
    // Codes 32 to 255 give 223; first 40 with last 32 gives -1.
    return last < first ? S16(-1) : S16(std::min<U32>(last - first, 0x7FFF));
}

// The code range of the slot's map (Roman-8's range when there is none).
void RangeFromMap() {
    U32 first = 32, last = 255;
    FmCurrent.fm_FontChType = 1;
    if (FmCurrent.fm_SSMap) {
        FmCurrent.fm_FontChType = ss_MapType(FmCurrent.fm_SSMap);
        first = ss_MapFirst(FmCurrent.fm_SSMap);
        last = ss_MapLast(FmCurrent.fm_SSMap);
    }
    FmCurrent.fm_ChFirst = U16(first);
    // For these sets the span is counted from 0 although fm_ChFirst keeps the map's first code: a
    // map of 32 to 255 gives 255 here and 223 otherwise.
    const bool asIs = std::find(std::begin(kLastCodeAsIs), std::end(kLastCodeAsIs), FmCurrent.fm_SymbolSet) !=
                      std::end(kLastCodeAsIs);
    FmCurrent.fm_ChLast = asIs ? CodeSpan(0, last) : CodeSpan(first, last);
}

// The flags pick the descriptor layout, as the same fields lie at other offsets in downloaded
// headers, resident bitmap headers and resident faces. The map must already be set, since resident
// faces take their range from it.
void ReadRange() {
    const U16 flags = FmCurrent.fm_Type;
    const bool bitmap = (flags & kFontScalable) == 0;
    if (flags & kFontSoftOrCopy) {
        FmCurrent.fm_FontChType = DescByte(3);
        if (bitmap) {
            FmCurrent.fm_ChUnderDisp = S8(DescByte(30));
            FmCurrent.fm_ChFirst = DescU16(36);
            FmCurrent.fm_ChLast = CodeSpan(FmCurrent.fm_ChFirst, DescU16(38));
        } else {
            FmCurrent.fm_ChUnderDisp = S16(DescU16(70));
            // Other scalable soft fonts have no range read from the header and accept codes 0 to
            // 255.
            const bool ranged = (flags & (kFontIfBound | kFontCopy)) != 0;
            FmCurrent.fm_ChFirst = ranged ? DescU16(36) : 0;
            FmCurrent.fm_ChLast = ranged ? CodeSpan(FmCurrent.fm_ChFirst, DescU16(38)) : S16(255);
        }
        return;
    }
    if (bitmap) {  // resident bitmap font: the ROM header
        FmCurrent.fm_ChUnderDisp = S8(DescByte(38));
        FmCurrent.fm_FontChType = DescByte(11);
        FmCurrent.fm_ChFirst = DescU16(44);
        FmCurrent.fm_ChLast = CodeSpan(FmCurrent.fm_ChFirst, DescU16(46));
        return;
    }
    // A resident face, or a dummy font that stands for one: the face's underline position.
    FmCurrent.fm_ChUnderDisp = S16(DescU16(78));
    RangeFromMap();
}

void BitmapMetrics() {
    const S32 hmi = OnGrid(fmComputeBitmapHMI());
    CrpCursor.crpLastChDx = McVar.hmi = McVar.cellWidth = FmCurrent.fm_ChDeltaX = hmi;
    CrpCursor.crpCapJustBSed = 0;
    McVar.underlineDistance = -12 * FmCurrent.fm_ChUnderDisp;
}

void SetupFace() {
    const U16 flags = FmCurrent.fm_Type;
    U16 plugin = kPluginResident;
    // Tested first because the next branch would also accept a resident copy, but would read its
    // words 8 bytes further on.
    if ((flags & (kFontResident | kFontCopy)) == (kFontResident | kFontCopy)) {
        fi_SetupRFS(FmCurrent.face_selected, Descriptor(0, 68));
    } else if (flags & (kFontResident | kFontPfr)) {
        fi_SetupRFS(FmCurrent.face_selected, Descriptor(8, 68));
    } else if (flags & kFontTrueType) {
        fi_SetupTTFace(FmCurrent.face_selected, Descriptor(0, 68));
        plugin = kPluginTrueType;
    } else {
        fi_SetupPclFace(FmCurrent.face_selected, Descriptor(0, 68));
        plugin = fi_GetLimitSensitiveIndex(DescByte(13), DescU16(16), DescByte(27), S8(DescByte(24)));
    }
    FmCurrent.fm_ActPlugin = FmCurrent.fi_SpeedoPlugins[std::min<U16>(plugin, kPluginSlots - 1)];
    const U16 c = FmCurrent.face_selected[2];
    // The underline divisor: the product of two descriptor words for Intellifont, otherwise units
    // per em times points per inch, so 1000 units give 72000.
    if (flags & (kFontIfBound | kFontIfUnbound))
        FmCurrent.fmTemp1 = S32(FmCurrent.face_selected[0]) * FmCurrent.face_selected[1];
    else
        FmCurrent.fmTemp1 = c == kEmUnits ? 72000 : S32(c * 72.307);
}

// Size, HMI and underline of a scalable font.
void ScalableMetrics() {
    const U16 slot = ActiveSlot();
    const FontSelection& sel = McVar.fontSel[slot];
    const U16 c = FmCurrent.face_selected[2] ? FmCurrent.face_selected[2] : kEmUnits;
    const S64 w = FmCurrent.fm_Fptr->sel.width;
    S64 pitch = 0;  // 1/100 character per inch
    if (FmCurrent.fm_Spacing == 0) {
        // The sign is a mark: negative means the height must be derived from this pitch, otherwise
        // fm_Height stands. These slots set it anew on each call, so their height is always
        // derived.
        if (slot >= kSlotHpglStandard) FmSelect.fm_CpiM[slot] = -S32(sel.cpi);
        pitch = std::max<S64>(1, std::abs(S64(FmSelect.fm_CpiM[slot])) / 1000);
        if (FmSelect.fm_CpiM[slot] < 0) {
            const S64 k = c == kEmUnits ? kSizeConstant1000 : S64(c) * kSizePerUnit;
            const S64 pw = pitch * w;
            // At 10 characters per inch pitch is 1000; with width 600 and 1000 units, (600000 +
            // 57600000) / 1200000 gives 48 quarter points, or 12 points. A zero width would divide
            // by zero and takes the maximum instead.
            FmCurrent.fm_Height = U16(pw > 0 ? std::min<S64>((pw + k) / (2 * pw), kMaxHeight) : kMaxHeight);
        }
    } else {
        if (slot >= kSlotHpglStandard) McVar.lastHeight[slot] = -S32(sel.height100k);
        const S64 mark = McVar.lastHeight[slot];
        // A mark of zero or less holds the negated height in 1/100000 point; 12500 is half a
        // quarter point. For 12 points, (12500 + 1200000) / 25000 = 48. A positive mark keeps the
        // present height.
        if (mark <= 0) FmCurrent.fm_Height = U16(std::min<S64>((12500 - mark) / 25000, kMaxHeight));
    }
    FmCurrent.fm_Height = std::clamp<U16>(FmCurrent.fm_Height, kMinHeight, kMaxHeight);

    S32 hmi;
    if (FmCurrent.fm_Spacing == 0) {
        hmi = OnGrid(720000 / pitch);
    } else {
        const double perPoint = c == kEmUnits ? 72.0 : 72.307;
        // Rounds twice, first the size and then the advance in units of measure. Height 48 at unit
        // 300 gives a = 200; width 600 of 1000 gives b = 30, hence an HMI of 720.
        const S32 a = S32(float(double(FmCurrent.fm_Height) / perPoint * Unit()) + 0.5f);
        const S32 b = S32(float(w) * (float(a) * 0.25f) / float(c) + 0.5f);
        hmi = S32(S64(b) * kUnitsPerInch / Unit());
    }
    McVar.hmi = McVar.cellWidth = CrpCursor.crpLastChDx = hmi;
    CrpCursor.crpCapJustBSed = 0;
    // Carries the underline's sign so that adding half of it rounds away from zero: position -110,
    // height 48, factor 75 and divisor 72000 give -5.5, which becomes -6 and a distance of 72.
    FmCurrent.fmTemp2 = FmCurrent.fm_ChUnderDisp <= 0 ? -FmCurrent.fmTemp1 : FmCurrent.fmTemp1;
    const S32 factor = (FmCurrent.fm_Type & kFontPfr) ? kUnderlineResident : kUnderlineOther;
    const S64 scaled =
        FmCurrent.fmTemp1
            ? (S64(FmCurrent.fm_ChUnderDisp) * FmCurrent.fm_Height * factor + FmCurrent.fmTemp2 / 2) /
                  FmCurrent.fmTemp1
            : 0;
    McVar.underlineDistance = S32(-12 * scaled);
}

// Relies on rotated copies following their base in the font table. The angle is one less than the
// turn, modulo 4: over a base of orientation 0, orientation 1 gives 0 and 3 gives 2.
void RotationOf(FontTabEntry* font) {
    FmCurrent.fm_ParentPtr = nullptr;
    FmCurrent.fm_RotationAngle = 0;
    if (!fi_Has(font, kFontRotated)) return;
    FontTabEntry* base = fi_Previous(font);
    while (base && fi_Has(base, kFontRotated)) base = fi_Previous(base);
    FmCurrent.fm_ParentPtr = base;
    if (base) FmCurrent.fm_RotationAngle = U16((font->sel.orientation - 1 - base->sel.orientation) & 3);
}

const U8* SlotMap(const FontSlotState& state) { return state.map ? ar_Ptr(state.map, 6) : nullptr; }

}  // namespace

// Scales the width by 3/256, rounded to nearest: 61440 gives 720. Without a font the result is 0.
S32 fmComputeBitmapHMI() {
    const U64 width = FmCurrent.fm_Fptr ? FmCurrent.fm_Fptr->sel.width : 0;
    return U16((width * 3 + 128) >> 8);
}

// Stroke weights below 2 take the lower index of each pair. Fixed spacing ignores the serif byte,
// and bit 0x80 wins over 0x40 when both are set; a proportional font with neither gets 0.
U16 fi_GetLimitSensitiveIndex(U8 spacing, U16 pitch, U8 serif, S8 stroke) {
    const bool light = stroke < 2;
    if (spacing == 0) {
        if (pitch == 5291) return light ? 6 : 7;
        return light ? 9 : 10;
    }
    if (serif & 0x80) return light ? 1 : 2;
    if (serif & 0x40) return light ? 3 : 4;
    return 0;
}

void fi_SetupPclFace(U16* out, const U8* d) {
    // The shift leaves at most 8191, so the product SetupFace forms with the second word fits in
    // 32 signed bits.
    out[0] = d ? U16(Get_U16(d + 18) >> 3) : 0;
    out[1] = d ? Get_U16(d + 66) : 0;
    out[2] = d ? Get_U16(d + 64) : 0;
}

void fi_SetupTTFace(U16* out, const U8* d) {
    out[0] = out[1] = 0;
    out[2] = d ? Get_U16(d + 64) : 0;
}

void fi_SetupRFS(U16* out, const U8* d) {
    out[0] = d ? Get_U16(d + 18) : 0;
    out[1] = d ? Get_U16(d + 66) : 0;
    out[2] = d ? Get_U16(d + 64) : 0;
}

void fm_ReadFontInfo() {
    const U16 slot = ActiveSlot();
    FontSlotState& state = McVar.activeFont[slot];
    FmCurrent.fm_ActPtr = &state;
    FmCurrent.fm_Fptr = fi_Entry(state.font);
    FmCurrent.fm_SymbolSet = state.romanFallback ? kSymbolSetRoman8 : McVar.fontSel[slot].symbolSet;
    FmCurrent.fm_Iso = state.isoVariant;
    if (!FmCurrent.fm_Fptr) {
        // Forgetting the id forces a full read when a font is next selected, even the same one.
        FmCurrent.fm_ActiveUniqueId = kNoActiveFont;
        FmCurrent.fm_Desc = 0;
        FmCurrent.fm_Type = 0;
        return;
    }
    // Same font: descriptor, flags and spacing still hold, but size, unit or symbol set may have
    // changed.
    if (FmCurrent.fm_Fptr->uniqueId == FmCurrent.fm_ActiveUniqueId) {
        fmUpdateFontInfo();
        return;
    }
    FmCurrent.fm_SSMap = SlotMap(state);
    FmCurrent.fm_Desc = FmCurrent.fm_Fptr->descriptor;
    FmCurrent.fm_Type = FmCurrent.fm_Fptr->flags;
    FmCurrent.fm_Spacing = FmCurrent.fm_Fptr->sel.spacing;
    FmCurrent.fm_Res = DescU16(64);
    FmCurrent.fm_ActiveUniqueId = FmCurrent.fm_Fptr->uniqueId;
    ReadRange();
    if (fi_IsBitmap(FmCurrent.fm_Fptr)) {
        BitmapMetrics();
    } else {
        // Must precede the metrics, which use the face parameters and the underline divisor it
        // sets.
        SetupFace();
        ScalableMetrics();
    }
    RotationOf(FmCurrent.fm_Fptr);
}

void fmUpdateFontInfo() {
    if (!FmCurrent.fm_Fptr) return;
    if (fi_IsBitmap(FmCurrent.fm_Fptr)) {
        BitmapMetrics();
        return;
    }
    FmCurrent.fm_SSMap = SlotMap(McVar.activeFont[ActiveSlot()]);
    // A resident face's range follows the slot's map, which can change under the same font; soft
    // fonts and copies keep the range already read.
    if (!(FmCurrent.fm_Type & kFontSoftOrCopy)) RangeFromMap();
    ScalableMetrics();
}

const ModuleHooks kHooks("fm_current", {
    FRESH_HOOK(FmCurrent),
});
