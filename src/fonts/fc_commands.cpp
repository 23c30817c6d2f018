// Font selection commands.
#include "fonts/fc_commands.hpp"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "base/arena.hpp"
#include "base/font_selection.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "fonts/engine/ss_tables.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/fl_download.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/rq_request.hpp"
#include "fonts/ss_mapping.hpp"
#include "pcl/hc_input.hpp"

namespace {

// Pitch in 1/100 character per inch, and the character width it gives in 1/614400 inch.
constexpr S32 kMinPitch = 10, kMaxPitch = 59883;
constexpr U32 kWidthAtMinPitch = 15360000, kWidthAtMaxPitch = 513;
// Dividing this by a pitch gives the width: 10 cpi is 1000, and 61440000 / 1000 = 61440, a tenth
// of an inch.
constexpr U32 kWidthPerPitch = 61440000;  // width x pitch, 1/614400 inch x 1/100 cpi
constexpr U32 kCpiPerPitch = 1000;        // 1/100000 cpi per 1/100 cpi

constexpr U32 kMaxHeight100k = 99975000;  // 999.75 point
constexpr S8 kMaxStroke = 7;

// Width in 1/2400 inch to cpi in 1/100000 character per inch; a zero width counts as the densest.
constexpr U32 kCpiPerWidth2400 = 240000000;
// Equal to kMaxPitch * kCpiPerPitch, the cpi that fcPitchSelect gives at its upper limit.
constexpr U32 kCpiOfZeroWidth = 59883000;
constexpr U8 kFormatUniversal = 16;  // header format byte of a universal soft font

bool OneOf(U16 v, std::initializer_list<U16> values) { return std::find(values.begin(), values.end(), v) != values.end(); }

FontSelection& Sel(U16 slot) { return McVar.fontSel[slot]; }

// A symbol set number is 32 times its numeric part plus the letter's place in the alphabet: 15H is
// 15 * 32 + 8 = 488 and 15Q is 497. The replaced sets are never stored, so font matching sees only
// their substitutes.
void fcSymbSelect(U16 slot) {
    U16 set = PaValue.pi__ValField.integer;
    if (set == 12) set = 2;          // 0L -> 0B
    else if (set == 13) set = 1;     // 0M -> 0A
    else if (set == 488) set = 497;  // 15H -> 15Q
    Sel(slot).symbolSet = set;
    fm_SelNewFont(slot);
}

void fcSpaceSelect(U16 slot) {
    // Other values leave the spacing as it was, yet the font is still selected anew.
    if (PaValue.pi__ValField.integer <= 1) Sel(slot).spacing = U8(PaValue.pi__ValField.integer);
    fm_SelNewFont(slot);
}

void fcPitchSelect(U16 slot) {
    // The fraction is in 1/10000, so 16.5 arrives as 16 and 5000 and becomes 1650. Digits beyond
    // hundredths are dropped.
    S32 p = S32(PaValue.pi__ValField.integer) * 100 + PaValue.pi__ValField.fraction / 100;
    U32 width;
    if (p > kMaxPitch) {
        width = kWidthAtMaxPitch;
        p = kMaxPitch;
    } else if (p >= kMinPitch) {
        // Adding half the pitch rounds the quotient to the nearest. The range test above also
        // keeps a zero pitch from being the divisor.
        width = (U32(p) / 2 + kWidthPerPitch) / U32(p);
    } else {
        width = kWidthAtMinPitch;
        p = kMinPitch;
    }
    Sel(slot).width = width;
    Sel(slot).cpi = U32(p) * kCpiPerPitch;
    // The negative sign marks a value set by a selection; MakeActive restores it when the slot
    // becomes active.
    FmSelect.fm_CpiM[slot] = -S32(Sel(slot).cpi);
    fm_SelNewFont(slot);
}

void fcHeightSelect(U16 slot) {
    // Heights are in 1/100000 point, cut to hundredths: 10.25 becomes 1000000 + 25 * 1000 =
    // 1025000.
    const U32 h =
        U32(PaValue.pi__ValField.integer) * 100000 + U32(PaValue.pi__ValField.fraction / 100) * 1000;
    Sel(slot).height100k = std::min(h, kMaxHeight100k);
    McVar.lastHeight[slot] = -S32(Sel(slot).height100k);
    fm_SelNewFont(slot);
}

void fcStyleSelect(U16 slot) {
    const U16 style = PaValue.pi__ValField.integer;
    // Only the listed styles are taken; with another value the old style stays and the selection
    // still runs.
    if (OneOf(style, {0, 1, 4, 5, 8, 24, 32, 64, 128, 160, 992})) Sel(slot).style = style;
    fm_SelNewFont(slot);
}

void fcStrokeSelect(U16 slot) {
    // Limited before the cast, so that a large number cannot wrap in S8. The sign is kept apart
    // from the digits and is applied afterwards.
    const S8 magnitude = S8(std::min<U16>(PaValue.pi__ValField.integer, kMaxStroke));
    Sel(slot).strokeWeight = PaValue.pi__ValField.sign == kSignMinus ? S8(-magnitude) : magnitude;
    fm_SelNewFont(slot);
}

// The master symbol-set table follows the typeface asked for (Arabic and Hebrew variants).
void SelectMasterTable(U16 typeface) {
    // These typefaces take the new Arabic table whether or not a Hebrew section exists. The table
    // is shared by both slots, so the latest typeface command decides it for either.
    if (OneOf(typeface, {4264, 4124, 4859}))
        SsMapping.gMasterSymbolSets = gMasternewSymbolSets_newArabic;
    else if (HcInput.HebrewSecExist && !OneOf(typeface, {16584, 16585, 16587}))
        SsMapping.gMasterSymbolSets = gMasternewSymbolSets_oldArabic_hebrewsec;
    else
        SsMapping.gMasterSymbolSets = gMasternewSymbolSets_oldArabic;
}

void fcTypfacSelect(U16 slot) {
    U16 typeface = PaValue.pi__ValField.integer;
    // Runs on the number as given, before the substitutions below change it.
    SelectMasterTable(typeface);
    // Both substitutions keep the low byte and change the high one: 4106 is 16 * 256 + 10 and 4362
    // is 17 * 256 + 10.
    if (typeface == 4106) typeface = 4362;
    else if (typeface == 4314) typeface = 16602;
    Sel(slot).typefaceLow = U8(typeface & 0xFF);
    Sel(slot).typefaceHigh = U8(typeface >> 8);
    fm_SelNewFont(slot);
}

// Resets part or all of a slot's selection by the command's value; values above 3 return without
// selecting a font.
void fcActDefault(U16 slot) {
    FontSelection& sel = Sel(slot);
    const FontSelection& def = FiRomscan.fi_DefaultSelection;
    switch (PaValue.pi__ValField.integer) {
        case 0:
        case 1: {
            // The default symbol set is taken only when the active font is resident. The mask
            // keeps the index within 0 to 3.
            const FontTabEntry* active = fi_Entry(McVar.activeFont[McVar.activeSlot & 3].font);
            if (active && fi_Has(active, kFontResident)) sel.symbolSet = def.symbolSet;
            break;
        }
        case 2:
            if (const FontTabEntry* primary = fi_Entry(McVar.activeFont[kSlotPrimary].font))
                sel.symbolSet = primary->sel.symbolSet;
            break;
        case 3:
            // With a default of spacing 1, the slot's width and cpi are left alone, as is its
            // orientation.
            if (def.spacing == 1) {
                sel.symbolSet = def.symbolSet;
                sel.spacing = def.spacing;
                sel.style = def.style;
                sel.strokeWeight = def.strokeWeight;
                sel.typefaceLow = def.typefaceLow;
                sel.typefaceHigh = def.typefaceHigh;
                sel.height100k = def.height100k;
            } else {
                // The whole record is copied, so the slot's orientation is saved first and put
                // back. The cpi changes too, hence the update of fm_CpiM.
                const U8 orientation = sel.orientation;
                sel = def;
                sel.orientation = orientation;
                FmSelect.fm_CpiM[slot] = -S32(sel.cpi);
            }
            McVar.lastHeight[slot] = -S32(sel.height100k);
            break;
        default: return;
    }
    fm_SelNewFont(slot);
}

// A bitmap font, or a universal soft font that carries bitmaps: its size is its own.
bool SizedByItsBitmaps(const FontTabEntry* font) {
    // Decides whether fc_TakeFontAttributes copies height and pitch from the font. A font without
    // a descriptor cannot be checked for its format and counts as not sized.
    if (fi_IsBitmap(font)) return true;
    if (!fi_Has(font, kFontBitmapRes) || !font->descriptor) return false;
    return ar_Ptr(font->descriptor, 3)[2] == kFormatUniversal;
}

// SO and SI: the slot becomes the active one and the current font is derived from it.
void MakeActive(U16 slot) {
    // Repeating the same shift does nothing, so the font information is not read again.
    if (McVar.activeSlot == slot) return;
    McVar.activeSlot = slot;
    if (McVar.lastHeight[slot] > 0) McVar.lastHeight[slot] = -McVar.lastHeight[slot];
    if (FmSelect.fm_CpiM[slot] > 0) FmSelect.fm_CpiM[slot] = -FmSelect.fm_CpiM[slot];
    fm_ReadFontInfo();
    if (RqRequest.finding_idx) RqRequest.backup_tbl_idx = 1;
}

// The pitch modes of ESC & k # S: {integer, fraction}; a fraction of -1 keeps the one given.
struct PitchMode {
    U16 integer;
    S32 fraction;
};
// Indexed by the command's value: 2 gives 16.5 and 3 gives 8.25 characters per inch.
constexpr PitchMode kPitchModes[] = {{10, -1}, {5, -1}, {16, 5000}, {8, 2500}, {12, -1}};

}  // namespace

// Copies a font's own attributes into the slot, so later commands start from that font. An unknown
// id returns null and leaves the selection untouched.
FontTabEntry* fc_TakeFontAttributes(U16 slot, U16 fontId) {
    FontTabEntry* font = fm_GetFontId(fontId);
    if (!font) return nullptr;
    FontSelection& sel = Sel(slot);
    const FontSelection& f = font->sel;
    // A font with no set of its own leaves the requested symbol set in force.
    if (f.symbolSet != kSymbolSetUnbound && f.symbolSet != kSymbolSetByComplement) sel.symbolSet = f.symbolSet;
    sel.spacing = f.spacing;
    // For other fonts the height and pitch already requested stay, since the font does not dictate
    // them.
    if (SizedByItsBitmaps(font)) {
        if (f.spacing == 0) {
            // One unit of 1/2400 inch is 256 of 1/614400. A width of 51200 gives w = 200 and a cpi
            // of 1200000, or 12 characters per inch.
            const U16 w = U16(f.width >> 8);  // 1/2400 inch
            sel.width = U32(w) * 256;
            sel.cpi = w ? (w / 2 + kCpiPerWidth2400) / w : kCpiOfZeroWidth;
            FmSelect.fm_CpiM[slot] = -S32(sel.cpi);
        }
        sel.height100k = f.height100k;
        McVar.lastHeight[slot] = -S32(sel.height100k);
    }
    sel.style = f.style;
    sel.strokeWeight = f.strokeWeight;
    sel.typefaceLow = f.typefaceLow;
    sel.typefaceHigh = f.typefaceHigh;
    return font;
}

// Sets the named font directly instead of having fm_SelNewFont look for a match.
U8 fc_AssignFont(U16 slot, U16 fontId) {
    FontTabEntry* font = fc_TakeFontAttributes(slot, fontId);
    if (!font) return 0;
    fm_SetFontM(slot, font);
    return 1;
}

U8 Get_CheckSelectFontID() { return FcCommands.CheckSelectFontID; }
U16 Get_SavedFontID() { return FcCommands.SavedFontID; }
void Clear_CheckSelectFontID() { FcCommands.CheckSelectFontID = 0; }

void fc_CmdShiftOut() { MakeActive(kSlotSecondary); }
void fc_CmdShiftIn() { MakeActive(kSlotPrimary); }

void fc_CmdBothPitchAct() {
    // Values without an entry in the table are ignored and neither slot changes.
    if (PaValue.pi__ValField.integer >= std::size(kPitchModes)) return;
    const PitchMode mode = kPitchModes[PaValue.pi__ValField.integer];
    // fcPitchSelect reads its number from PaValue, so the mode is written there; the command's own
    // value has been used by then.
    PaValue.pi__ValField.integer = mode.integer;
    if (mode.fraction >= 0) PaValue.pi__ValField.fraction = U16(mode.fraction);
    fcPitchSelect(kSlotPrimary);
    fcPitchSelect(kSlotSecondary);
}

void fc_CmdPrimSymbAct() { fcSymbSelect(kSlotPrimary); }
void fc_CmdAssFontPrim() {
    // The flag and the id are recorded before the lookup, so they are set even if no such font
    // exists.
    FcCommands.CheckSelectFontID = 1;
    FcCommands.SavedFontID = PaValue.pi__ValField.integer;
    fc_AssignFont(kSlotPrimary, PaValue.pi__ValField.integer);
}
void fc_CmdPrimFontDef() { fcActDefault(kSlotPrimary); }
void fc_CmdSymbSetDef() { fl_DownloadSymbolSet(); }
// The two forms of each attribute command, with and without Act, do the same work.
void fc_CmdActPrimStroke() { fcStrokeSelect(kSlotPrimary); }
void fc_CmdPrimStroke() { fcStrokeSelect(kSlotPrimary); }
void fc_CmdActPrimPitch() { fcPitchSelect(kSlotPrimary); }
void fc_CmdPrimPitch() { fcPitchSelect(kSlotPrimary); }
void fc_CmdActPrimSpace() { fcSpaceSelect(kSlotPrimary); }
void fc_CmdPrimSpace() { fcSpaceSelect(kSlotPrimary); }
void fc_CmdActPrimStyle() { fcStyleSelect(kSlotPrimary); }
void fc_CmdPrimStyle() { fcStyleSelect(kSlotPrimary); }
void fc_CmdActPrimTypeface() {
    // A typeface request for the primary slot cancels the remembered font id; the secondary
    // command leaves it.
    Clear_CheckSelectFontID();
    fcTypfacSelect(kSlotPrimary);
}
void fc_CmdPrimTypeface() { fc_CmdActPrimTypeface(); }
void fc_CmdActPrimHeight() { fcHeightSelect(kSlotPrimary); }
void fc_CmdPrimHeight() { fcHeightSelect(kSlotPrimary); }
void fc_CmdCharDesc() { fl_DownloadChar(); }

void fc_CmdSecSymbAct() { fcSymbSelect(kSlotSecondary); }
// Unlike the primary command, this does not touch CheckSelectFontID or SavedFontID.
void fc_CmdAssFontSec() { fc_AssignFont(kSlotSecondary, PaValue.pi__ValField.integer); }
void fc_CmdSecFontDef() { fcActDefault(kSlotSecondary); }
void fc_CmdActSecStroke() { fcStrokeSelect(kSlotSecondary); }
void fc_CmdSecStroke() { fcStrokeSelect(kSlotSecondary); }
void fc_CmdActSecPitch() { fcPitchSelect(kSlotSecondary); }
void fc_CmdSecPitch() { fcPitchSelect(kSlotSecondary); }
void fc_CmdActSecSpace() { fcSpaceSelect(kSlotSecondary); }
void fc_CmdSecSpace() { fcSpaceSelect(kSlotSecondary); }
void fc_CmdActSecStyle() { fcStyleSelect(kSlotSecondary); }
void fc_CmdSecStyle() { fcStyleSelect(kSlotSecondary); }
void fc_CmdActSecTypeface() { fcTypfacSelect(kSlotSecondary); }
void fc_CmdSecTypeface() { fcTypfacSelect(kSlotSecondary); }
void fc_CmdActSecHeight() { fcHeightSelect(kSlotSecondary); }
void fc_CmdSecHeight() { fcHeightSelect(kSlotSecondary); }
void fc_CmdFontDesc() { fl_DownloadFont(); }

// This and the two commands below only store the number; they look up no font and select nothing.
void fc_CmdSymbSetID() { FcCommands.fm_SymbolSetS = PaValue.pi__ValField.integer; }
void fc_CmdFontId() { McVar.fontId = PaValue.pi__ValField.integer; }
void fc_CmdCharId() { McVar.charCode = PaValue.pi__ValField.integer; }

const ModuleHooks kHooks("fc_commands", {
    FRESH_HOOK(FcCommands),
});
