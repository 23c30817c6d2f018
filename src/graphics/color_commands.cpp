/*
 * Carries out the commands that set up palettes, colour spaces and the foreground colour. Colour
 * commands edit CurPalData, reached mostly through pActivePalData; PalStore keeps copies of
 * palettes by id and PalStack keeps pushed copies, both as growing arrays of arena addresses.
 * Primaries gather in PalTempValue until an assign command converts them into an entry with a gray
 * level, and that gray is what SetForeColor dithers into a tile. While raster data is being
 * received, commands that would change the palette or image format are ignored. Hooks set the
 * state up at power-up, reset it, and free the palettes at the job's end.
 */
#include "graphics/color_commands.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "base/arena.hpp"
#include "base/color_job.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/page_control.hpp"
#include "base/pattern.hpp"
#include "base/rq_alloc.hpp"
#include "base/uev.hpp"
#include "graphics/color_dither.hpp"
#include "graphics/prc_decode.hpp"
#include "graphics/prc_raster.hpp"
#include "pcl/pa_parser.hpp"

namespace {

constexpr U32 kHeaderBytes = 6;
constexpr U32 kSlotGrowth = 10;
constexpr U32 kPaletteStackDepth = 64;  // pushed palettes kept at most: deeper pushes are dropped
constexpr U8 kSpaceRgb = 0, kSpaceCmy = 1, kSpaceColorimetric = 2, kSpaceLab = 3;
constexpr U8 kEncodingIndexedByPlane = 0, kEncodingIndexedByPixel = 1, kEncodingDirectByPixel = 3;
constexpr U32 kMaxGamma = 32767;

bool InRaster() { return McVar.rasterActive != 0; }
void DropPayload(U16 entry) { PaValue.pi__GetS(0, nullptr, pa_PayloadCount(entry)); }
// The fraction counts ten-thousandths: integer 12 with fraction 5000 and a minus sign gives -12.5,
// or 12.5 when the caller asks for an unsigned value.
float ValueAsFloat(bool signedValue) {
    const float v = float(PaValue.pi__ValField.integer) + float(PaValue.pi__ValField.fraction) / 10000.0f;
    return signedValue && PaValue.pi__ValField.sign == kSignMinus ? -v : v;
}

struct Rgb {
    U8 r, g, b;
};
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};

// The count becomes the number of colours given; entries past it keep their old bytes.
void SetEntries(PalData& p, std::initializer_list<Rgb> entries) {
    U32 i = 0;
    for (const Rgb& e : entries) SetPalValue(e.r, e.g, e.b, p.entries[i++]);
    p.count = i;
}

void WhiteBlack(PalData& p) { SetEntries(p, {kWhite, kBlack}); }

// ---- Palette storage -----------------------------------------------------------------------

U32* Slots(const PalStorage& s) {
    return s.palettes ? ar_Ptr<U32>(s.palettes, size_t(s.capacity) * 4) : nullptr;
}
PalData* Palette(U32 address) { return address ? ar_Ptr<PalData>(address) : nullptr; }

// The old array is released after the copy, so a failed allocation leaves the storage as it was.
// Unused slots are zero, the address Palette reads as none.
bool ResizeStorage(PalStorage& s) {
    const U32 capacity = s.capacity + kSlotGrowth;
    void* array = MAlloc(capacity * 4);
    if (!array) return false;
    std::memset(array, 0, capacity * 4);
    if (U32* old = Slots(s)) {
        std::memcpy(array, old, size_t(s.count) * 4);
        MFree(old);
    }
    s.palettes = ar_Addr(array);
    s.capacity = capacity;
    return true;
}

// A copy of the palette with the id into the next slot.
bool SavePalData(PalStorage& s, const PalData& palette, U32 id) {
    if (s.count >= s.capacity && !ResizeStorage(s)) return false;
    void* copy = MAlloc(sizeof(PalData));
    if (!copy) return false;
    std::memcpy(copy, &palette, sizeof(PalData));
    static_cast<PalData*>(copy)->id = id;
    // The count rises once the copy exists, so a false return leaves no half-made slot. Slots is
    // read again here because ResizeStorage may have moved the array.
    Slots(s)[s.count++] = ar_Addr(copy);
    return true;
}

int SearchPalID(const PalStorage& s, U32 id) {
    const U32* slots = Slots(s);
    for (U32 i = 0; i < s.count; ++i)
        if (Palette(slots[i])->id == id) return int(i);
    return -1;
}

// Stores under an id, replacing a stored palette with that id.
void StorePalette(const PalData& palette, U32 id) {
    const int at = SearchPalID(ColorCommands.PalStore, id);
    if (at >= 0) {
        PalData* stored = Palette(Slots(ColorCommands.PalStore)[at]);
        *stored = palette;
        // The assignment above brought the source palette's own id along, so the id it is stored
        // under is put back.
        stored->id = id;
        return;
    }
    SavePalData(ColorCommands.PalStore, palette, id);
}

void DeleteSlot(PalStorage& s, U32 at) {
    U32* slots = Slots(s);
    MFree(Palette(slots[at]));
    // Closes the gap so that the slots below count stay filled: with 4 palettes, deleting slot 1
    // moves 2 addresses down and clears slot 3.
    std::memmove(slots + at, slots + at + 1, size_t(s.count - at - 1) * 4);
    slots[--s.count] = 0;
}

void DefaultPalette(PalData& p) {
    p.id = 0;
    p.pixelEncoding = 0;
    p.bitsPerIndex = 1;
    WhiteBlack(p);
}

// The control id matters for cases 2 and 6 alone. Case 0 empties the store and resets the current
// palette, case 1 empties the stack, case 2 deletes the stored palette with the id, and case 6
// stores a copy of the current palette under it. The current palette is a copy of its own, so
// deleting a stored one does not change it.
void PaletteControl(U8 v) {
    const U32 c = ColorCommands.ColorInfo.paletteControlId;
    switch (v) {
        case 0:
            while (ColorCommands.PalStore.count)
                DeleteSlot(ColorCommands.PalStore, ColorCommands.PalStore.count - 1);
            DefaultPalette(ColorCommands.CurPalData);
            ColorCommands.ColorInfo.colorSpace = 0;
            break;
        case 1:
            while (ColorCommands.PalStack.count)
                DeleteSlot(ColorCommands.PalStack, ColorCommands.PalStack.count - 1);
            break;
        case 2:
            if (const int at = SearchPalID(ColorCommands.PalStore, c); at >= 0)
                DeleteSlot(ColorCommands.PalStore, U32(at));
            break;
        case 6:
            if (ColorCommands.CurPalData.id != c) StorePalette(ColorCommands.CurPalData, c);
            break;
        default: break;
    }
}

// ---- Configure image data --------------------------------------------------------------------

U32 SwapWord(U32 v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// The payload arrives with its high byte first. RGB and CMY carry six 16-bit references, so bytes
// 0x01 0x2C become 300; they are gathered in v because the result is written over the same
// storage. The other spaces carry 32-bit values, swapped word by word.
void ChangeWordOrder(U32 bytes) {
    if (ColorCommands.CommonCID.colorSpace == kSpaceRgb || ColorCommands.CommonCID.colorSpace == kSpaceCmy) {
        U16 v[6];
        const U8* raw = reinterpret_cast<const U8*>(ColorCommands.CidData.words);
        for (int i = 0; i < 6; ++i) v[i] = U16((raw[2 * i] << 8) | raw[2 * i + 1]);
        std::memcpy(&ColorCommands.CidData.refs, v, sizeof v);
        return;
    }
    // Rounds up to whole words, so 18 bytes swap 5 words; the limit of 29 keeps the loop inside
    // the array.
    for (U32 i = 0; i < (bytes + 3) / 4 && i < 29; ++i)
        ColorCommands.CidData.words[i] = SwapWord(ColorCommands.CidData.words[i]);
    if (ColorCommands.CommonCID.colorSpace == kSpaceLab)  // non-finite ranges never reach a conversion
        for (float& f : ColorCommands.CidData.lab)
            if (!std::isfinite(f)) f = 0;
}

// With 3 bits, index bit 0 is red, bit 1 green and bit 2 blue, so index 3 is yellow; with 2 bits
// index 3 is white instead. Spaces other than RGB and colorimetric get the complement at each
// index, with white first. Any depth other than 1 or 2 gets the 8 entries, also the 0 that direct
// encodings may send.
void DefaultEntries(PalData& p, U8 space, U8 bits) {
    const bool rgb = space == kSpaceRgb || space == kSpaceColorimetric;
    if (bits == 1) return SetEntries(p, {kWhite, kBlack});
    if (rgb) {
        if (bits == 2) return SetEntries(p, {kBlack, {255, 0, 0}, {0, 255, 0}, kWhite});
        return SetEntries(p, {kBlack,
                              {255, 0, 0},
                              {0, 255, 0},
                              {255, 255, 0},
                              {0, 0, 255},
                              {255, 0, 255},
                              {0, 255, 255},
                              kWhite});
    }
    if (bits == 2) return SetEntries(p, {kWhite, {0, 255, 255}, {255, 0, 255}, kBlack});
    SetEntries(
        p,
        {kWhite, {0, 255, 255}, {255, 0, 255}, {0, 0, 255}, {255, 255, 0}, {0, 255, 0}, {255, 0, 0}, kBlack});
}

void ColourModeOn() {
    McVar.colorMode = 1;
    ColorJob.ubIsColor = 1;
    ActivePalette(&ColorCommands.CurPalData);
}

// ---- Foreground --------------------------------------------------------------------------

HatchPtnInfo* Entry(U32 address) { return address ? ar_Ptr<HatchPtnInfo>(address) : nullptr; }

}  // namespace

// ---- Palettes ----------------------------------------------------------------------------------

U8 ConvertRGB2Gray(const U8* e) { return U8((30 * U32(e[0]) + 59 * U32(e[1]) + 11 * U32(e[2])) / 100); }

void SetPalValue(U8 r, U8 g, U8 b, U8* entry) {
    entry[0] = r, entry[1] = g, entry[2] = b;
    entry[3] = ConvertRGB2Gray(entry);
}

// An index past the end raises the count to index + 1, and entries skipped on the way keep what
// they held. An index outside the table is dropped.
void AddColorID(U32 index, const U8* entry) {
    if (index >= kPaletteEntries || !ColorCommands.pActivePalData) return;
    std::memcpy(ColorCommands.pActivePalData->entries[index], entry, 4);
    if (index >= ColorCommands.pActivePalData->count) ColorCommands.pActivePalData->count = index + 1;
}

void AssignColorID(U32 index) {
    U8 rgb[3];
    ConvertColor(rgb, ColorCommands.PalTempValue);
    if (ColorCommands.ColorInfo.paletteMode == 2)
        for (int k = 0; k < 3; ++k) {
            const U32 b = ColorCommands.CommonCID.primaryBits[k];
            if (b < 1 || b > 7) continue;
            const U32 top = (1u << b) - 1;
            // Spreads a component of fewer than 8 bits over the whole byte: with 4 bits top is 15,
            // so 8 becomes 136 and 15 becomes 255.
            const U32 v = U32(std::trunc(double(rgb[k]) * 255.0 / top + 0.5));
            rgb[k] = U8(v > 255 ? top : v);
        }
    U8 entry[4];
    SetPalValue(rgb[0], rgb[1], rgb[2], entry);
    AddColorID(index, entry);
    // A primary that is not sent again before the next assignment therefore counts as 0.
    std::fill(std::begin(ColorCommands.PalTempValue), std::end(ColorCommands.PalTempValue), 0.0f);
}

void ActivePalette(PalData* palette) { ColorCommands.pActivePalData = palette; }

U8 GetPixelEncoding() {
    return ColorCommands.ColorInfo.paletteMode == 2 && ColorCommands.pActivePalData
               ? ColorCommands.pActivePalData->pixelEncoding
               : 0;
}

U32 GetJobDPI() { return Uev_Byte(kUevResolution) ? 600 : 300; }

void PaletteInitial(PalStorage* s) {
    if (s->palettes && s->capacity) return;
    *s = {};
    ResizeStorage(*s);
}

// The palettes are released before the array that holds their addresses. Zeroing the storage makes
// a second call harmless, and the next SavePalData allocates an array again.
void PalStorageFree(PalStorage* s) {
    if (U32* slots = Slots(*s)) {
        for (U32 i = 0; i < s->count; ++i) MFree(Palette(slots[i]));
        MFree(slots);
    }
    *s = {};
}

void ColorFeature_Init() {
    ColorCommands.CommonCID = {};
    PrcRaster.stRasterInfo = {};
    PalStorageFree(&ColorCommands.PalStore);
    PalStorageFree(&ColorCommands.PalStack);
    ColorCommands.ColorInfo = {};
    ColorCommands.pActivePalData = nullptr;
    ColorCommands.CurPalData = {};
    DefaultPalette(ColorCommands.CurPalData);
    ColorCommands.CurPalData.paletteMode = 0;
    ActivePalette(&ColorCommands.CurPalData);
    InitPattern();
    // Comes after the reset of ColorInfo, from which SetForeColor takes its mono flag, and after
    // InitPattern, since it may add to the pattern list.
    SetForeColor(0, 0);
    // The current hatch tile: solid black.
    if (Uev_ObjectList())
        SetRGBHatchPtn(0, 0, kPatternBlack);
    else
        SetHatchPtn(0, 0, kPatternBlack);
}

// ---- Foreground ------------------------------------------------------------------------------

void SetForeColor(U32 index, U32 color) {
    const U16 mono = ColorCommands.ColorInfo.paletteMode == 0 ? 1 : 0;
    // Head and tail are end markers, so the walk starts behind the head and stops at the tail. An
    // entry with the same index, gray and mono flag already has its tile, which is reused rather
    // than dithered again.
    if (PmPrintmodel.pPtnHead && PmPrintmodel.pPtnTail) {
        const U32 tail = ar_Addr(PmPrintmodel.pPtnTail);
        for (U32 a = static_cast<HatchPtnInfo*>(PmPrintmodel.pPtnHead)->next; a && a != tail;
             a = Entry(a)->next) {
            const HatchPtnInfo* e = Entry(a);
            if (e->colorIndex == index && e->color == color && e->mono == mono) {
                ColorCommands.CurPtnInfo = *e;
                return;
            }
        }
    }
    ColorCommands.CurPtnInfo.colorIndex = index;
    ColorCommands.CurPtnInfo.color = color;
    ColorCommands.CurPtnInfo.mono = mono;
    ColorCommands.CurPtnInfo.next = 0;
    ColorCommands.CurPtnInfo.data = 0;  // no tile of another colour is kept
    if (Uev_ObjectList()) {
        ColorCommands.CurPtnInfo.width = ColorCommands.CurPtnInfo.height = 1;
    } else {
        if (!ColorCommands.CurPtnInfo.width || !ColorCommands.CurPtnInfo.height)
            return;  // no dither method yet
        // One bit per dot, so the width counts in whole bytes: a 16 by 16 tile takes 2 * 16 = 32
        // bytes.
        const U32 bytes = ColorCommands.CurPtnInfo.width / 8 * ColorCommands.CurPtnInfo.height;
        void* tile = MAlloc(bytes);
        if (!tile) return;  // not cached; pattern 13 prints with the resident black tile
        ColorCommands.CurPtnInfo.data = ar_Addr(tile);
        ExpandGrayToDither(U8(color), ColorCommands.CurPtnInfo.data, 1, 1, ColorCommands.CurPtnInfo.width,
                           ColorCommands.CurPtnInfo.height);
    }
    // Reached once the tile is filled or none is needed, so an entry whose allocation failed does
    // not get into the list for later searches to find.
    if (PmPrintmodel.pPtnHead) AddPattern(0, PmPrintmodel.pPtnHead, &ColorCommands.CurPtnInfo);
}

U32 color_ForegroundTile() {
    if (McVar.colorMode != 1 || ColorCommands.ColorInfo.paletteMode == 0) return 0;
    return ColorCommands.CurPtnInfo.data;
}

// ---- Commands ---------------------------------------------------------------------------------

void color_ConfigImageData() {
    // n is the number of payload bytes still unread. Each way out has to take or skip exactly that
    // many, so it drops by 6 once the header is read: of 18 bytes, 12 remain.
    U32 n = pa_PayloadCount(kEntryConfigImageData);
    if (InRaster() || n < kHeaderBytes) return PaValue.pi__GetS(0, nullptr, n);
    U8 h[kHeaderBytes];
    PaValue.pi__GetS(1, h, kHeaderBytes);
    n -= kHeaderBytes;
    // Indexed encodings read pixels of bits-per-index bits: 0 or above 8 would divide by zero or
    // shift past a byte, and encodings above 3 name no pixel layout. The direct encodings (2 and
    // 3) take no index, so their bits per index is not looked at: image programs send 0 there.
    const bool indexed = h[1] == kEncodingIndexedByPlane || h[1] == kEncodingIndexedByPixel;
    if (h[1] > kEncodingDirectByPixel || (indexed && (h[2] == 0 || h[2] > 8))) return PaValue.pi__GetS(0, nullptr, n);
    ColorCommands.CommonCID = {1, h[0], h[1], h[2], {h[3], h[4], h[5]}};
    ColorCommands.ColorInfo.colorSpace = h[0];
    ColorCommands.CurPalData.pixelEncoding = h[1];
    ColorCommands.CurPalData.bitsPerIndex = h[2];
    ColorCommands.CurPalData.paletteMode = 2;
    ColorCommands.ColorInfo.paletteMode = 2;
    // For these spaces the header values above are kept, but the entries stay as they are and
    // colour mode is not switched on.
    if (h[0] >= 5) return PaValue.pi__GetS(0, nullptr, n);
    DefaultEntries(ColorCommands.CurPalData, h[0], h[2]);
    ColourModeOn();
    if (n == 0) {
        ColorCommands.ColorInfo.longForm = 0;
        return;
    }
    // A payload longer than CidData is cut to its size and the rest skipped; a shorter one leaves
    // zeros behind it, because CidData is cleared first.
    const U32 kept = std::min<U32>(n, sizeof ColorCommands.CidData);
    ColorCommands.CidData = {};
    PaValue.pi__GetS(1, reinterpret_cast<U8*>(ColorCommands.CidData.words), kept);
    PaValue.pi__GetS(0, nullptr, n - kept);
    ChangeWordOrder(kept);
    ColorCommands.ColorInfo.longForm = 1;
}

// Values 1 and -1 select palette mode 0 with white and black, 3 gives the 8 RGB colours and -3 the
// 8 CMY ones. Other values select mode 1 and keep the entries. The sign comes apart from the
// number, so -3 arrives as 3 with a minus sign.
void color_CmdSetColorMode() {
    if (InRaster()) return;
    S8 v = S8(U8(PaValue.pi__ValField.integer));
    if (PaValue.pi__ValField.sign == kSignMinus) v = S8(-v);
    const U8 mode = v == 1 || v == -1 ? 0 : 1;
    ColorCommands.ColorInfo.paletteMode = mode;
    ColorCommands.CurPalData.paletteMode = mode;
    if (v == 3 || v == -3 || v == 1 || v == -1) {  // the default palette of the space and depth
        const U8 space = v == -3 ? kSpaceCmy : kSpaceRgb, bits = v == 1 || v == -1 ? 1 : 3;
        ColorCommands.CurPalData.bitsPerIndex = bits;
        DefaultEntries(ColorCommands.CurPalData, space, bits);
        ColorCommands.ColorInfo.colorSpace = space;
    }
    ColourModeOn();
}

// The value waits in PalTempValue until color_CmdAssignColorIdx uses all three primaries. The
// palette-change hook runs even when raster data is active and the value is ignored.
void color_CmdSetPrimary1() {
    if (!InRaster()) ColorCommands.PalTempValue[0] = ValueAsFloat(true);
    hk_Run(HookEvent::kPaletteChange);
}
void color_CmdSetPrimary2() {
    if (!InRaster()) ColorCommands.PalTempValue[1] = ValueAsFloat(true);
    hk_Run(HookEvent::kPaletteChange);
}
void color_CmdSetPrimary3() {
    if (!InRaster()) ColorCommands.PalTempValue[2] = ValueAsFloat(true);
    hk_Run(HookEvent::kPaletteChange);
}

void color_CmdAssignColorIdx() {
    if (!InRaster()) AssignColorID(PaValue.pi__ValField.integer);
}

void color_CmdSetForecolor() {
    // The count is tested for 0 because the index is reduced modulo it below.
    if (InRaster() || !ColorCommands.pActivePalData || !ColorCommands.pActivePalData->count) return;
    U32 i = PaValue.pi__ValField.integer;
    const U32 n = ColorCommands.pActivePalData->count,
              b = std::clamp<U32>(ColorCommands.pActivePalData->bitsPerIndex, 1, 8);
    if (i >= n) i %= n;
    // With 8 entries of 3 bits, index 10 wraps to 2 and the mask 255 >> 5 = 7 keeps it. The mask
    // can only lower the index, so it stays below the count. The clamp above keeps the shift in
    // range when bits per index is 0.
    i &= 255u >> (8 - b);
    SetForeColor(i, ColorCommands.pActivePalData->entries[i][3]);
}

void color_CmdSetPaletteId() {
    if (!InRaster()) ColorCommands.ColorInfo.paletteControlId = PaValue.pi__ValField.integer;
}

void color_CmdSelectPalette() {
    const U32 id = PaValue.pi__ValField.integer;
    ColorCommands.ColorInfo.paletteControlId = id;
    if (!InRaster() && ColorCommands.pActivePalData && ColorCommands.pActivePalData->id != id) {
        // The active palette is stored under its own id before it is overwritten, or its edits
        // would be lost. When no palette is stored under the new id, the active one stays in place
        // with its old id.
        StorePalette(*ColorCommands.pActivePalData, ColorCommands.pActivePalData->id);
        if (const int at = SearchPalID(ColorCommands.PalStore, id); at >= 0)
            *ColorCommands.pActivePalData = *Palette(Slots(ColorCommands.PalStore)[at]);
        // The mode belongs to the palette and has to follow it, since GetPixelEncoding and the
        // foreground code read it from ColorInfo.
        ColorCommands.ColorInfo.paletteMode = ColorCommands.pActivePalData->paletteMode;
    }
    hk_Run(HookEvent::kPaletteChange);
}

void color_CmdPalettecontrol() {
    if (!InRaster()) PaletteControl(U8(PaValue.pi__ValField.integer));
}

void color_CmdPushPopPalette() {
    if (InRaster()) return hk_Run(HookEvent::kPaletteChange);
    switch (U8(PaValue.pi__ValField.integer)) {
        case 0:
            if (ColorCommands.PalStack.count >= kPaletteStackDepth) break;  // a push past the deepest level is dropped
            if (SavePalData(ColorCommands.PalStack, ColorCommands.CurPalData, ColorCommands.CurPalData.id)) hk_Run(HookEvent::kPaletteChange);
            break;
        case 1:
            if (!ColorCommands.PalStack.count) break;
            // Copied before DeleteSlot frees the pushed palette. The id comes back with it, as
            // does the mode set below.
            ColorCommands.CurPalData =
                *Palette(Slots(ColorCommands.PalStack)[ColorCommands.PalStack.count - 1]);
            DeleteSlot(ColorCommands.PalStack, ColorCommands.PalStack.count - 1);
            ColorCommands.ColorInfo.paletteMode = ColorCommands.CurPalData.paletteMode;
            hk_Run(HookEvent::kPaletteChange);
            break;
        default: break;
    }
}

void color_CmdTxferDataByPlane() {
    // The payload is still read past when there is no raster width, so that its bytes are not left
    // for the parser.
    if (McVar.rasterWidth == 0) return DropPayload(kEntryTxferDataByPlane);
    PrcRaster.u8IsTxferRaster = 1;
    ColorCommands.ColorInfo.lastPlane = 0;
    ++ColorCommands.ColorInfo.planeCounter;
    prc_CmdTxferRasterData1();
}

void color_CmdDestRasWidth() {
    if (InRaster()) return;
    // The value is in 1/720 inch and is rounded to the nearest dot: 720 gives 300 dots at 300 dpi,
    // and 1441 at 600 dpi gives 1201. The sign is ignored.
    PrcRaster.stRasterInfo.destWidth = U32(ValueAsFloat(false) * float(GetJobDPI()) / 720.0f + 0.5f);
}

void color_CmdDestRasHeight() {
    if (InRaster()) return;
    PrcRaster.stRasterInfo.destHeight = U32(ValueAsFloat(false) * float(GetJobDPI()) / 720.0f + 0.5f);
}

void color_CmdGammaCorrection() {
    // The limit looks at the integer part alone; a larger value leaves the previous gamma in
    // force.
    if (InRaster() || PaValue.pi__ValField.integer > kMaxGamma) return;
    ColorCommands.ColorInfo.gamma = ValueAsFloat(false);
}

void color_CmdColorLookupTbl() { DropPayload(kEntryColorLookupTbl); }
void color_CmdDitherMatrix() { DropPayload(kEntryDitherMatrix); }
void color_CmdViewingIllum() { DropPayload(kEntryViewingIllum); }
void color_DriverFunctionConfig() { DropPayload(kEntryDriverFunctionConfig); }
void color_CmdRenderAlgorithm() {}
void color_CmdMonoPrintMode() {}

// ESC E resets the colour features after HP-GL/2, before the dither masks.
constexpr S32 kRankReset = 1200;

namespace {

// kPageRecord: an object-list page is in colour when the job prints colour and it holds a colour
// mark (a display-list page's colour is the job's: the page end sets it).
void ColorRecordPage(const HookArgs& args) {
    TY_PINFO& info = *args.pageInfo;
    if (!info.objectListPage) return;
    info.colorPage =
        Uev_Byte(kUevColorMode) == 1 && Uev_Byte(kUevMonoPrinting) != 1 ? ColorJob.ubIsColor : 0;
}
// kPageRecord rank: last (after graphics/prb_blocks, pm_userpattern, pm_printmodel).
constexpr S32 kRankRecordColor = 400;

// Power-up: the job starts monochrome, after the raster blocks, before the paper code is checked.
void ColorPowerUp() { ColorJob.ubIsColor = 0; }
constexpr S32 kRankPowerUpMono = 200;

// Power-up: the palette store and stack start empty, after the job layer's modules (readback),
// before the print model forgets its pattern lists.
void ColorPowerUpPalettes() {
    PaletteInitial(&ColorCommands.PalStore);
    PaletteInitial(&ColorCommands.PalStack);
}
constexpr S32 kRankPowerUpPalettes = 2900;

// Power-up: no colour command yet and the colour features at their defaults, after the pattern
// lists, before the stores are replayed.
void ColorPowerUpFeature() {
    // Cleared here because ColorFeature_Init does not touch it, so the reset hook alone leaves
    // colour mode on. Until a colour command sets it, color_ForegroundTile returns 0.
    McVar.colorMode = 0;
    ColorFeature_Init();
}
constexpr S32 kRankPowerUpFeature = 3100;

// The job's end: the palette store and stack are freed first of the job's memory.
void ColorReleasePalettes() {
    PalStorageFree(&ColorCommands.PalStore);
    PalStorageFree(&ColorCommands.PalStack);
}
constexpr S32 kRankJobEnd = 100;

}  // namespace

const ModuleHooks kHooks("color_commands", {
    FRESH_HOOK(ColorCommands),
    FRESH_HOOK(ColorJob),
    HOOK(kReset, kRankReset, ColorFeature_Init),
    {HookEvent::kPageRecord, kRankRecordColor, "ColorRecordPage", ColorRecordPage},
    HOOK(kPowerUp, kRankPowerUpMono, ColorPowerUp),
    HOOK(kPowerUp, kRankPowerUpPalettes, ColorPowerUpPalettes),
    HOOK(kPowerUp, kRankPowerUpFeature, ColorPowerUpFeature),
    HOOK(kJobEnd, kRankJobEnd, ColorReleasePalettes),
});
