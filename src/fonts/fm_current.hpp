// The current font state: what the glyph requests and text placement read of the font of the
// active slot (the font, its kind, code range and character type, its size in quarter points,
// the HMI it implies, its underline distance, the plug-in face for missing characters), derived
// whenever that font or its size may have changed. Also writes the HMI, the font cell width and
// the underline distance into the print environment.
#pragma once
#include "base/font_selection.hpp"
#include "base/types.hpp"
#include "fonts/fi_fonttab.hpp"

// The Farsi symbol set (its text is shaped a word at a time).
inline constexpr U16 kFarsiSymbolSet = 374;

inline constexpr U32 kNoActiveFont = 0xFFFFFFFF;

// Plug-in faces that supply missing characters (slots 0 .. 10 from the ROM; 11 never filled).
inline constexpr int kPluginSlots = 12;
struct FmCurrentState {
    FontSlotState* fm_ActPtr = nullptr;     // the active slot's state
    FontTabEntry* fm_Fptr = nullptr;        // the current font, nullptr none
    U16 fm_SymbolSet = 0;                   // 277 when the slot prints in Roman-8, else its set
    U16 fm_Iso = 0;                         // ISO 7-bit variant of the slot
    const U8* fm_SSMap = nullptr;           // the slot's code map (scalable fonts)
    U32 fm_Desc = 0;                        // the font's descriptor (arena address)
    U16 fm_Type = 0;                        // the font's kind flags
    U16 fm_Spacing = 0;                     // 0 fixed, 1 proportional
    U16 fm_Res = 0;                         // resolution word of the descriptor
    U16 fm_ChFirst = 0;                     // first character code
    S16 fm_ChLast = 0;                      // last code minus first code
    U8 fm_FontChType = 0;                   // 0 7-bit, 1 8-bit, 2 PC-8
    U16 fm_Height = 0;                      // size in quarter points, 1 .. 3999 (scalable)
    S32 fm_ChDeltaX = 0;                    // advance of a bitmap font, units
    U32 fm_ActiveUniqueId = kNoActiveFont;  // unique id the variables were computed for
    FontTabEntry* fm_ActPlugin = nullptr;   // plug-in face for characters missing in the font
    U16 fm_RotationAngle = 0;               // rotated copy: quarter turns relative to its base
    FontTabEntry* fm_ParentPtr = nullptr;   // rotated copy: its base
    FontTabEntry* fi_SpeedoPlugins[kPluginSlots] = {};

    // Module-private
    S16 fm_ChUnderDisp = 0;        // underline position, in the font's units
    U16 face_selected[3] = {};     // face parameters a, b, c (c outline units per em)
    S32 fmTemp1 = 0, fmTemp2 = 0;  // underline scale, and with the underline's sign
};
inline constinit FmCurrentState FmCurrent;

inline constexpr U16 kMinHeight = 1, kMaxHeight = 3999;  // quarter points

// Recomputes everything for the active slot (only the size-dependent part when its font is the
// current one already).
void fm_ReadFontInfo();
// The size-dependent part only (the size or the unit of measure changed).
void fmUpdateFontInfo();
// The advance of the current bitmap font in 1/7200 inch, kept to 16 bits.
S32 fmComputeBitmapHMI();
// Plug-in slot for an Intellifont font.
U16 fi_GetLimitSensitiveIndex(U8 spacing, U16 pitch, U8 serif, S8 stroke);
// face_selected from a descriptor's u16 words: Intellifont, TrueType, resident face.
void fi_SetupPclFace(U16* out, const U8* descriptor);
void fi_SetupTTFace(U16* out, const U8* descriptor);
void fi_SetupRFS(U16* out, const U8* descriptor);
