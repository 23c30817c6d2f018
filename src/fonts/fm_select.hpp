// Font selection by attributes: the four font slots of the print environment (PCL primary and
// secondary, HP-GL/2 standard and alternate), the search of the font table for the best font of
// a slot's FontSelection (symbol set, spacing, pitch, height, style, stroke weight, typeface,
// orientation, in that order of priority), the binding of the chosen font to its slot, and the
// slots across macros, print-direction changes and resets.
#pragma once
#include "base/types.hpp"
#include "fonts/fi_fonttab.hpp"

enum FontSlot : U16 { kSlotPrimary = 0, kSlotSecondary = 1, kSlotHpglStandard = 2, kSlotHpglAlternate = 3 };
inline constexpr int kFontSlots = 4;

// Match mask bits.
enum MatchBit : U16 {
    kMatchSymbolSet = 0x80,
    kMatchSpacing = 0x40,
    kMatchPitch = 0x20,
    kMatchHeight = 0x10,
    kMatchStyle = 0x08,
    kMatchStroke = 0x04,
    kMatchTypeface = 0x02,
    kMatchOrientation = 0x01,
    kMatchAll = 0xFF,
};

// The font-pointer stack of macro levels: filled downward from its top, two per level.
inline constexpr int kFptrStackSize = 32;
struct FmSelectState {
    // Pitch marks per slot: the negated cpi while the size of a fixed-pitch scalable font is to be
    // derived from the pitch.
    S32 fm_CpiM[kFontSlots] = {};
    // 1 normally; 0 restricts every search to scalable fonts.
    U8 fm_SBmode = 1;
    FontTabEntry* fmFptrStack[kFptrStackSize] = {};
    int fmFptrTop = kFptrStackSize;

    // Module-private
    // 1 when an HP-GL/2 slot had to fall back to Roman-8.
    U8 fmGL2DefaultToRoman = 0;
    // The code map found by the last search.
    const U8* fmSSMap = nullptr;

    FontTabEntry fmSelDummy{};  // the placeholder best a walk starts with
};
inline constinit FmSelectState FmSelect;

// Searches the slot and binds the result.
void fm_SelNewFont(U16 slot);
// The font to print the slot in (bitmap fonts in the slot's orientation), or nullptr.
FontTabEntry* fm_SearchFont(U16 slot);
// The attribute search.
FontTabEntry* fmSearchAttr(U16 slot);
// Binds a font to a slot; refreshes the current font when the slot is the active one.
void fmUpdateAct(U16 slot, FontTabEntry* font);
// Marks the slot's height and pitch for re-derivation and binds the font.
void fm_SetFont(U16 slot, FontTabEntry* font);
void fm_SetFontM(U16 slot, FontTabEntry* font);
// Macro call, overlay start and return.
void fm_McSave();
void fm_McReset();
void fm_McRestore();
// The print direction or orientation changed: both PCL slots follow.
void fm_ChangePclDir();
// ESC E part: font ID and character code registers cleared, primary slot active.
void fm_Reset();
// Power-up: no unique id drawn yet, no current font, empty font-pointer stack.
void fm_Init();
